/*
 * Keeps layers, features and attachments in memory and answers HTTP requests from them. Routes are
 * registered as the data is made: addLayer() makes those of a layer, featureRoutes() those of a
 * feature's attachments and attachLocked() the download of one attachment. The handlers capture
 * ids, not data, and look in the maps at each request, so a change made by a test shows in the
 * next answer. Service and layer paths all pass through answer(), while the attachment paths have
 * handlers of their own. Handlers and test-facing methods share one mutex, and failNext() or
 * failWhen() can put a prepared answer in place of the regular one.
 */
#pragma once
// A feature service on the loopback host that speaks the server's JSON: the service and layer
// descriptions, queries, added, updated and deleted features, the attachments of features, and an
// error answer on demand. Enough of the plan's layers for the client's login and its data sets.
#include "ArcGISTestSupport.h"
#include "HttpFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QUrlQuery>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <optional>

namespace mirvalo::test {

// The route handlers hold a pointer to this object, so it must stay at its address; the QMutex
// member already keeps it from being copied or moved.
class MockFeatureService {
public:
  // Table decides two things in the answers: whether the layer is listed under "tables" or
  // "layers", and whether a query may carry geometry.
  struct Layer {
    int Id = 0;
    QString Name;
    QJsonArray Fields;
    bool Table = false;
    QString GeometryType = QStringLiteral("esriGeometryPoint");
    // The map's order matters: queries answer in rising OBJECTID, and the last key gives the next
    // free one.
    std::map<qint64, QJsonObject> Features;  // by OBJECTID: {"attributes", "geometry"}
  };

  static QJsonObject field(const char *name, const char *type, int length = 0) {
    QJsonObject f{{"name", QString::fromUtf8(name)}, {"type", QString::fromUtf8(type)}, {"alias", QString::fromUtf8(name)}};
    // A length of 0 means the member is left out, as for an integer or date field.
    if (length) f.insert("length", length);
    return f;
  }

  // The grazing tracts (0), the inventory points (1) with feature 7 and its two attachments, the
  // season table (2).
  MockFeatureService() {
    addLayer(0, QStringLiteral("Betestrakter"),
             {field("OBJECTID", "esriFieldTypeOID"), field("BetTraktGUID", "esriFieldTypeGUID", 38),
              field("Namn", "esriFieldTypeString", 50), field("Yta", "esriFieldTypeDouble"),
              field("SameBy_Id", "esriFieldTypeInteger"), field("Borttag", "esriFieldTypeString", 1),
              field("AndradAv", "esriFieldTypeString", 50), field("AndradDen", "esriFieldTypeDate"),
              field("Shape", "esriFieldTypeGeometry")});
    addLayer(1, QStringLiteral("Inventeringspunkter"),
             {field("OBJECTID", "esriFieldTypeOID"), field("InvPktGUID", "esriFieldTypeGUID", 38),
              field("Namn", "esriFieldTypeString", 50), field("SameBy_Id", "esriFieldTypeInteger")});
    addLayer(2, QStringLiteral("Årstid"), {field("OBJECTID", "esriFieldTypeOID"), field("GlobalId", "esriFieldTypeGlobalID")},
             true);
    // The feature is stored directly, without routes; the attach() below makes them. With 7 as the
    // highest OBJECTID, the next feature added to this layer becomes 8.
    layers_[1].Features[7] = QJsonObject{
        {"attributes", QJsonObject{{"OBJECTID", 7}, {"InvPktGUID", "{P7}"}, {"Namn", "P"}, {"SameBy_Id", 3}}},
        {"geometry", QJsonObject{{"x", 510000.0}, {"y", 7010000.0}}}};
    // The name is kept percent-encoded as written here, so the attachment list shows
    // "bild%201.jpg" and not a space. It is the first attachment and gets id 1.
    attach(1, 7, QStringLiteral("bild%201.jpg"), jpeg());
    // The id -1 marks the service root, which answer() takes as a request for the list of layers
    // and tables.
    http.Route(servicePath(), [this](const HttpFixture::Request &r) { return answer(r, -1, QString()); });
  }

  // One attachment of a feature, its name as the server lists it.
  struct Attachment {
    qint64 Id = 0;
    QString Name;
    QByteArray Data;
  };
  // Adds an attachment to a feature; its id.
  qint64 attach(int layer, qint64 oid, const QString &name, const QByteArray &data) {
    // The lock is taken here and not in attachLocked(), because the addAttachment handler calls
    // that one with the mutex already held and a QMutex can't be locked twice by one thread.
    QMutexLocker lock(&mutex_);
    return attachLocked(layer, oid, name, data);
  }
  // The feature lists no attachment any more.
  void removeAttachments(int layer, qint64 oid) {
    QMutexLocker lock(&mutex_);
    // The download routes stay registered; a removed attachment's id then answers 404, or 500 if
    // it is among the failing ones.
    attachments_[{layer, oid}].clear();
  }
  std::vector<Attachment> attachments(int layer, qint64 oid) {
    // The list is returned as a copy, so the caller can walk it while requests change the stored
    // one.
    QMutexLocker lock(&mutex_);
    return attachments_[{layer, oid}];
  }
  // Downloads of these attachment ids fail with 500.
  void failDownload(qint64 id) {
    QMutexLocker lock(&mutex_);
    failingDownloads_.push_back(id);
  }
  void failDownloadsClear() {
    QMutexLocker lock(&mutex_);
    failingDownloads_.clear();
  }
  QJsonObject attributes(int layer, qint64 oid) {
    QMutexLocker lock(&mutex_);
    return layers_[layer].Features[oid].value("attributes").toObject();
  }

  // Puts a layer in place, replacing one with the same id together with its features. After
  // addPlanLayers() layer 1 thus no longer holds feature 7, and its OBJECTIDs start again at 1.
  void addLayer(int id, const QString &name, const QList<QJsonObject> &fields, bool table = false,
                const QString &geometryType = QStringLiteral("esriGeometryPoint")) {
    QMutexLocker lock(&mutex_);
    Layer l;
    l.Id = id;
    l.Name = name;
    l.GeometryType = geometryType;
    for (const QJsonObject &f : fields) l.Fields.append(f);
    l.Table = table;
    layers_[id] = l;
    // A layer put in place of another holds none of the other's attachments.
    for (auto it = attachments_.begin(); it != attachments_.end();)
      it = it->first.first == id ? attachments_.erase(it) : std::next(it);
    // The empty operation is the layer's own description. For id 2 the paths end in /2, /2/query,
    // /2/addFeatures and so on; id and op are captured by value because the loop's variables are
    // gone when a request comes.
    const QString base = servicePath() + QStringLiteral("/%1").arg(id);
    for (const QString &op : {QString(), QStringLiteral("/query"), QStringLiteral("/addFeatures"),
                             QStringLiteral("/updateFeatures"), QStringLiteral("/deleteFeatures")})
      http.Route(base + op, [this, id, op](const HttpFixture::Request &r) { return answer(r, id, op); });
  }
  // The plan's ten kinds as the sameby's service holds them, as layers 0 and 1 (grazing tracts and
  // inventory points, in place of the small ones) and 3 to 10.
  void addPlanLayers() {
    // The fields shared by the plan's layers; guid is the name of the layer's own key field, the
    // one part that differs.
    const auto common = [](const char *guid) {
      return QList<QJsonObject>{field("OBJECTID", "esriFieldTypeOID"), field(guid, "esriFieldTypeGUID", 38),
                                field("GlobalId", "esriFieldTypeGlobalID", 38), field("SameBy_Id", "esriFieldTypeInteger"),
                                field("Namn", "esriFieldTypeString", 100), field("SkapadAv", "esriFieldTypeString", 50),
                                field("SkapadDen", "esriFieldTypeDate"), field("AndradAv", "esriFieldTypeString", 50),
                                field("AndradDen", "esriFieldTypeDate"), field("ArcGIS_SkapadAv", "esriFieldTypeString", 50),
                                field("ArcGIS_SkapadDen", "esriFieldTypeDate"), field("ArcGIS_AndradAv", "esriFieldTypeString", 50),
                                field("ArcGIS_AndradDen", "esriFieldTypeDate"), field("Beskrivning", "esriFieldTypeString", 2000),
                                field("Borttag", "esriFieldTypeString", 1)};
    };
    // Adds four text fields for one base name: "BetesTyp" gives BetesTyp, BetesTyp1, BetesTyp2 and
    // BetesTyp3. The list comes in and goes out by value, so calls can be nested to add several
    // groups.
    const auto codes = [](QList<QJsonObject> f, const char *base) {
      for (const char *suffix : {"", "1", "2", "3"})
        f << field((QByteArray(base) + suffix).constData(), "esriFieldTypeString", 10);
      return f;
    };
    const QString polygon = QStringLiteral("esriGeometryPolygon"), line = QStringLiteral("esriGeometryPolyline");
    const QJsonObject arstid = field("Arstid", "esriFieldTypeInteger");
    // The order of these calls has no effect on the service's list, which follows the layer ids.
    // Layer 2 is not touched and stays as it was.
    addLayer(0, QStringLiteral("Betestrakter"), common("BetTraktGUID") << arstid, false, polygon);
    addLayer(3, QStringLiteral("Kärnområden"),
             codes(codes(common("KarnGUID") << arstid << field("BetTraktGUID", "esriFieldTypeGUID", 38), "OrsKarn"), "BetesTyp"),
             false, polygon);
    // Layers refer to each other by key field: this one carries KarnGUID, the key of layer 3,
    // which in turn carries BetTraktGUID, the key of layer 0. Layers 9, 8 and 7 are linked the
    // same way by StrGUID and LedGUID.
    addLayer(4, QStringLiteral("Nyckelområden"),
             codes(codes(common("NyckelGUID") << arstid << field("KarnGUID", "esriFieldTypeGUID", 38)
                                              << field("HanglavAnd", "esriFieldTypeInteger"), "OrsNyckel"), "BetesTyp"),
             false, polygon);
    addLayer(5, QStringLiteral("Lågutnyttjade områden"), codes(codes(common("LagUtnGUID"), "OrsLagUtn"), "BetesTyp"), false, polygon);
    addLayer(6, QStringLiteral("Åtgärdsområden"), common("AtgGUID"), false, polygon);
    // No geometry type is given here or for layer 10, so both get the default, points.
    addLayer(1, QStringLiteral("Inventeringspunkter"),
             codes(common("InvPktGUID") << field("Yta", "esriFieldTypeString", 10) << field("InvTyp", "esriFieldTypeInteger")
                                        << field("InvDen", "esriFieldTypeString", 20) << field("Tall", "esriFieldTypeInteger")
                                        << field("Text", "esriFieldTypeString", 20), "BetesTyp"));
    addLayer(7, QStringLiteral("Flyttleder"),
             common("LedGUID") << field("AktAr", "esriFieldTypeInteger") << field("LedTyp", "esriFieldTypeInteger")
                               << field("LedStatus", "esriFieldTypeInteger"), false, polygon);
    addLayer(8, QStringLiteral("Flyttsträcka"),
             common("StrGUID") << field("LedGUID", "esriFieldTypeGUID", 38) << field("AktAr", "esriFieldTypeInteger")
                               << field("BreddM", "esriFieldTypeInteger") << field("StrStatus", "esriFieldTypeInteger"),
             false, line);
    addLayer(9, QStringLiteral("Flyttåtgärder"),
             common("AtgGUID") << field("StrGUID", "esriFieldTypeGUID", 38) << field("AtgKod", "esriFieldTypeInteger")
                               << field("UtfordDen", "esriFieldTypeString", 20), false, line);
    addLayer(10, QStringLiteral("Anläggningar"),
             common("AnlGUID") << field("AktAr", "esriFieldTypeInteger") << field("AnlTyp", "esriFieldTypeInteger")
                               << field("AnlDiam", "esriFieldTypeInteger"));
  }
  // Sets attributes of a stored feature.
  void setAttributes(int layer, qint64 oid, const QJsonObject &values) {
    QMutexLocker lock(&mutex_);
    // The attributes are copied out, merged and written back, since QJsonObject hands out values
    // and not references into itself. Attributes not named in values keep what they had.
    QJsonObject attrs = layers_[layer].Features[oid].value("attributes").toObject();
    for (auto it = values.begin(); it != values.end(); ++it) attrs.insert(it.key(), it.value());
    layers_[layer].Features[oid].insert("attributes", attrs);
  }
  // A feature of the server's own, with its attachment routes; its OBJECTID.
  qint64 putFeature(int layer, QJsonObject attrs, const QJsonObject &geometry) {
    QMutexLocker lock(&mutex_);
    Layer &l = layers_[layer];
    // One above the highest OBJECTID in use: 8 when the last is 7, and 1 in an empty layer. An
    // OBJECTID already in attrs is overwritten by it.
    const qint64 oid = l.Features.empty() ? 1 : l.Features.rbegin()->first + 1;
    attrs.insert("OBJECTID", oid);
    l.Features[oid] = QJsonObject{{"attributes", attrs}, {"geometry", geometry}};
    // Made along with the feature, so that its attachment list answers with an empty list before
    // anything is attached.
    featureRoutes(layer, oid);
    return oid;
  }
  // The OBJECTID of the feature whose attribute has the value; -1 when none.
  qint64 find(int layer, const QString &attr, const QString &value) {
    QMutexLocker lock(&mutex_);
    // Compares as text, and toString() of a JSON number is empty, so an integer attribute such as
    // SameBy_Id can't be found by its digits. When several features match, the lowest OBJECTID is
    // returned.
    for (const auto &[oid, f] : layers_[layer].Features)
      if (f.value("attributes").toObject().value(attr).toString() == value) return oid;
    return -1;
  }

  void removeLayer(int id) {
    QMutexLocker lock(&mutex_);
    // The layer's routes remain; answer() finds no entry for the id and gives a 404 page.
    layers_.erase(id);
  }

  // The next answer, to any path, is this one.
  void failNext(const HttpFixture::Response &r) {
    QMutexLocker lock(&mutex_);
    // Used up by the first service, layer or addAttachment request that reaches it; attachment
    // lists, attachment deletions and downloads leave it waiting. A second call before that
    // replaces the first answer.
    next_ = r;
  }
  // Every request the rule picks (a layer's operations and features' attachment lists) gets this
  // answer, until the rule is cleared.
  using Rule = std::function<bool(const HttpFixture::Request &)>;
  // The rule runs inside a handler with the mutex held, so it must not call methods of this class
  // that lock. It is tested before the answer of failNext(), which therefore stays in place when
  // the rule picks a request.
  void failWhen(Rule rule, const HttpFixture::Response &r) {
    QMutexLocker lock(&mutex_);
    rule_ = std::move(rule);
    ruleAnswer_ = r;
  }
  void failWhenClear() {
    QMutexLocker lock(&mutex_);
    rule_ = {};
  }
  // The attachment list of a feature.
  Rule attachmentList(int layer, qint64 oid) const {
    // The path is built now and captured as text, so the rule needs nothing from the mock while
    // the handler holds the lock.
    const QString path = featurePath(layer, oid) + QStringLiteral("/attachments");
    return [path](const HttpFixture::Request &r) { return r.Url.path() == path; };
  }
  // The HTTP status stays 200 and the code stands in the body alone, so a client has to read the
  // JSON to notice the error.
  static HttpFixture::Response error(int code, const char *message = "Fel") {
    return {200, "application/json",
            QJsonDocument(QJsonObject{{"error", QJsonObject{{"code", code}, {"message", message},
                                                            {"details", QJsonArray{"rad 1", "rad 2"}}}}})
                .toJson(QJsonDocument::Compact)};
  }

  QString servicePath() const { return QStringLiteral("/arcgis/rest/services/Plan/FeatureServer"); }
  // server() followed by serviceDir() must give the same address as servicePath() on the host,
  // since the routes are registered under servicePath(). Change the three together.
  QString server() const { return http.BaseUrl() + QStringLiteral("/arcgis/rest/services/"); }
  QString serviceDir() const { return QStringLiteral("Plan/FeatureServer"); }
  QString layerURL(int id) const { return http.BaseUrl() + servicePath() + QStringLiteral("/%1").arg(id); }

  std::map<qint64, QJsonObject> features(int id) {
    // The copy is taken under the lock and does not follow later changes; call again after a
    // request to see its effect.
    QMutexLocker lock(&mutex_);
    return layers_[id].Features;
  }
  // The last request to a path.
  HttpFixture::Request last(const QString &path) const {
    HttpFixture::Request found;
    // Walks all requests so that a later one to the same path replaces an earlier one. With no
    // match the result is a default-made Request.
    for (const HttpFixture::Request &r : http.Requests())
      if (r.Url.path() == path) found = r;
    return found;
  }

  HttpFixture http;

private:
  static HttpFixture::Response json(const QJsonObject &o) {
    return {200, "application/json", QJsonDocument(o).toJson(QJsonDocument::Compact)};
  }

  // Whether a feature passes the where clauses the client writes.
  static bool matches(const QString &where, const QJsonObject &attrs) {
    // A text comparison, such as InvPktGUID = '{P7}'. A quote inside the text is written doubled,
    // so 'a''b' is compared as a'b.
    static const QRegularExpression eq(QStringLiteral("^(\\w+) = '((?:[^']|'')*)'$"));
    // An integer comparison, alone or with a second condition, such as (AndradDen > 1000) and
    // (SameBy_Id = 3). The brackets round the first part may be missing; those round the second
    // may not.
    static const QRegularExpression num(QStringLiteral("^\\(?(\\w+) ([=>]) (-?\\d+)\\)?(?: and \\((\\w+) = (\\d+)\\))?$"));
    if (const auto m = eq.match(where); m.hasMatch())
      return attrs.value(m.captured(1)).toString() == m.captured(2).replace(QStringLiteral("''"), QStringLiteral("'"));
    if (const auto m = num.match(where); m.hasMatch()) {
      const qint64 v = attrs.value(m.captured(1)).toInteger(), n = m.captured(3).toLongLong();
      // With "AndradDen > 1000" a value of 1000 fails and 1001 passes. A missing attribute reads
      // as 0.
      if (m.captured(2) == u'=' ? v != n : v <= n) return false;
      return m.captured(4).isEmpty() || attrs.value(m.captured(4)).toInteger() == m.captured(5).toLongLong();
    }
    // A clause of another form, an empty one included, matches nothing, so a query gives no
    // features and a delete removes none. A new form of clause in the client needs a pattern here.
    return false;
  }

  HttpFixture::Response answer(const HttpFixture::Request &r, int id, const QString &op) {
    // Held for the whole answer, so what is called from here, such as featureRoutes(), must not
    // lock again.
    QMutexLocker lock(&mutex_);
    if (rule_ && rule_(r)) return ruleAnswer_;
    if (next_) {
      // Copied before the reset, which destroys the stored answer.
      const HttpFixture::Response n = *next_;
      next_.reset();
      return n;
    }
    if (id < 0) {
      QJsonArray layers, tables;
      for (const auto &[lid, l] : layers_) (l.Table ? tables : layers).append(QJsonObject{{"id", lid}, {"name", l.Name}});
      return json({{"layers", layers}, {"tables", tables}});
    }
    // Checked before layers_[id], which would otherwise create an empty layer for an unknown id.
    if (!layers_.count(id)) return {404, "text/html", "<html>404</html>"};
    Layer &l = layers_[id];
    if (op.isEmpty()) return json({{"id", id}, {"name", l.Name}, {"fields", l.Fields}});
    if (op == QStringLiteral("/query")) {
      const QString where = r.FormValue(QStringLiteral("where"));
      QJsonArray features, ids;
      for (const auto &[oid, f] : l.Features) {
        if (!matches(where, f.value("attributes").toObject())) continue;
        ids.append(oid);
        QJsonObject out{{"attributes", f.value("attributes")}};
        // Geometry is sent unless the request says False in any case of letters, so a request
        // without the parameter gets it. returnIdsOnly below, however, must be exactly "True".
        if (!l.Table && r.FormValue(QStringLiteral("returnGeometry")).compare(QStringLiteral("False"), Qt::CaseInsensitive) != 0)
          out.insert("geometry", f.value("geometry"));
        features.append(out);
      }
      if (r.FormValue(QStringLiteral("returnIdsOnly")) == QStringLiteral("True"))
        return json({{"objectIdFieldName", "OBJECTID"}, {"objectIds", ids}});
      QJsonArray fields;
      // The description of a layer lists its geometry field, while a query's field list leaves it
      // out; the shape travels in each feature's own "geometry".
      for (const QJsonValue &f : std::as_const(l.Fields))
        if (f.toObject().value("type") != QStringLiteral("esriFieldTypeGeometry")) fields.append(f);
      // In the server's order of members, which readers of the answer look for.
      const auto text = [](const QJsonValue &v) {
        return v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
      };
      // Put together as text because QJsonObject sorts its keys, which would place "features"
      // ahead of "fields" and "objectIdFieldName".
      return {200, "application/json",
              "{\"objectIdFieldName\":\"OBJECTID\",\"geometryType\":\"" + l.GeometryType.toUtf8() + "\","
              "\"spatialReference\":{\"wkid\":3006},\"fields\":" + text(fields) + ",\"features\":" + text(features) + "}"};
    }
    if (op == QStringLiteral("/deleteFeatures")) {
      // erase() gives the iterator after the removed feature, so the loop must not advance it
      // again. The answer's result list is left empty; what was deleted shows in features().
      for (auto it = l.Features.begin(); it != l.Features.end();)
        it = matches(r.FormValue(QStringLiteral("where")), it->second.value("attributes").toObject()) ? l.Features.erase(it)
                                                                                                     : std::next(it);
      return json({{"deleteResults", QJsonArray{}}});
    }
    QJsonParseError err;
    // Adding and updating share the code from here on. Text that can't be parsed, a missing value
    // included, gives error 400, while valid JSON other than an array counts as no features.
    const QJsonArray sent = QJsonDocument::fromJson(r.FormValue(QStringLiteral("features")).toUtf8(), &err).array();
    if (err.error != QJsonParseError::NoError) return error(400, "Unable to parse features");
    QJsonArray results;
    for (const QJsonValue &v : sent) {
      QJsonObject attrs = v.toObject().value("attributes").toObject();
      qint64 oid = attrs.value("OBJECTID").toInteger();
      if (op == QStringLiteral("/addFeatures")) {
        // Worked out anew for each feature after the one before is stored: with 7 as the highest,
        // two sent features become 8 and 9. The client learns the ids from the results, which
        // follow the order sent.
        oid = l.Features.empty() ? 1 : l.Features.rbegin()->first + 1;
        attrs.insert("OBJECTID", oid);
        l.Features[oid] = QJsonObject{{"attributes", attrs}, {"geometry", v.toObject().value("geometry")}};
        featureRoutes(id, oid);
      } else {
        // An unknown OBJECTID ends the whole request with an error; features earlier in the same
        // request are already changed by then.
        if (!l.Features.count(oid)) return error(404, "Ingen sådan");
        QJsonObject stored = l.Features[oid].value("attributes").toObject();
        // Merges the sent attributes into the stored ones, so an update may name just the changed
        // fields. The stored geometry is left as it is.
        for (auto it = attrs.begin(); it != attrs.end(); ++it) stored.insert(it.key(), it.value());
        l.Features[oid].insert("attributes", stored);
      }
      results.append(QJsonObject{{"objectId", oid}, {"success", true}});
    }
    return json({{op == QStringLiteral("/addFeatures") ? "addResults" : "updateResults", results}});
  }

  // For layer 1 and feature 7 the path ends in /1/7. Routes and attachmentList() both build on it,
  // so a rule's path and the registered one agree.
  QString featurePath(int layer, qint64 oid) const { return servicePath() + QStringLiteral("/%1/%2").arg(layer).arg(oid); }

  // The attachment routes of a feature, made once.
  void featureRoutes(int layer, qint64 oid) {
    // insert() reports whether the pair is new. An OBJECTID that comes back after a delete or a
    // replaced layer keeps its routes, which look up the current data anyway. The caller holds the
    // mutex.
    if (!routed_.insert({layer, oid}).second) return;
    const QString base = featurePath(layer, oid);
    http.Route(base + QStringLiteral("/attachments"), [this, layer, oid](const HttpFixture::Request &r) {
      QMutexLocker lock(&mutex_);
      // Of the attachment handlers, this is the one that asks the rule, which is what
      // attachmentList() relies on.
      if (rule_ && rule_(r)) return ruleAnswer_;
      QJsonArray infos;
      for (const Attachment &a : attachments_[{layer, oid}])
        infos.append(QJsonObject{{"id", a.Id}, {"contentType", "application/octet-stream"}, {"size", a.Data.size()}, {"name", a.Name}});
      return json({{"attachmentInfos", infos}});
    });
    http.Route(base + QStringLiteral("/addAttachment"), [this, layer, oid](const HttpFixture::Request &r) {
      QMutexLocker lock(&mutex_);
      // Lets a test make an upload fail with failNext(); nothing is stored then.
      if (next_) {
        const HttpFixture::Response n = *next_;
        next_.reset();
        return n;
      }
      QString fileName;
      QByteArray data;
      if (!multipartFile(r, "attachment", fileName, data)) return error(400, "Ingen fil");
      const qint64 id = attachLocked(layer, oid, fileName, data);
      return json({{"addAttachmentResult", QJsonObject{{"objectId", id}, {"success", true}}}});
    });
    http.Route(base + QStringLiteral("/deleteAttachments"), [this, layer, oid](const HttpFixture::Request &r) {
      QMutexLocker lock(&mutex_);
      // The ids come separated by commas, and "3,,5" is read as 3 and 5. Each id is reported as
      // deleted, whether or not the feature had it.
      const QStringList ids = r.FormValue(QStringLiteral("attachmentIds")).split(u',', Qt::SkipEmptyParts);
      std::vector<Attachment> &list = attachments_[{layer, oid}];
      QJsonArray results;
      for (const QString &id : ids) {
        std::erase_if(list, [&](const Attachment &a) { return a.Id == id.toLongLong(); });
        results.append(QJsonObject{{"objectId", id.toLongLong()}, {"success", true}});
      }
      return json({{"deleteAttachmentResults", results}});
    });
  }
  // The caller must hold the mutex. The routes of the feature are made first, so attaching also
  // works for a feature stored without them.
  qint64 attachLocked(int layer, qint64 oid, const QString &name, const QByteArray &data) {
    featureRoutes(layer, oid);
    // Ids are counted over all features and not used again, so each download path belongs to a
    // single attachment.
    const qint64 id = nextAttachment_++;
    attachments_[{layer, oid}].push_back({id, name, data});
    http.Route(featurePath(layer, oid) + QStringLiteral("/attachments/%1").arg(id), [this, layer, oid, id](const HttpFixture::Request &) {
      QMutexLocker lock(&mutex_);
      // Tested before the attachment is looked up, so a failing id gives 500 even after its
      // removal.
      if (std::find(failingDownloads_.begin(), failingDownloads_.end(), id) != failingDownloads_.end())
        return HttpFixture::Response{500, "text/plain", "fel"};
      for (const Attachment &a : attachments_[{layer, oid}])
        if (a.Id == id) return HttpFixture::Response{200, "application/octet-stream", a.Data};
      return HttpFixture::Response{404, "text/plain", "saknas"};
    });
    return id;
  }
  // The file part of a multipart form: its file name as sent and its content.
  static bool multipartFile(const HttpFixture::Request &r, const QByteArray &part, QString &fileName, QByteArray &data) {
    const QByteArray type = r.Headers.value("content-type");
    const int b = type.indexOf("boundary=");
    if (b < 0) return false;
    // In the body each boundary is preceded by two hyphens. The name is taken to the end of the
    // header, so it must be the last parameter there; 9 is the length of "boundary=". A quoted
    // "abc" becomes --abc once the quotes are removed.
    QByteArray boundary = "--" + type.mid(b + 9);
    if (boundary.endsWith('"')) boundary.chop(1);
    boundary.replace("\"", "");
    qsizetype pos = 0;
    while ((pos = r.Body.indexOf(boundary, pos)) >= 0) {
      pos += boundary.size();
      // A part's headers end at the first blank line, and its content ends before the line break
      // that precedes the next boundary. After the closing boundary neither is found, and the loop
      // ends without a file.
      const qsizetype head = r.Body.indexOf("\r\n\r\n", pos);
      const qsizetype next = r.Body.indexOf("\r\n" + boundary, pos);
      if (head < 0 || next < 0) break;
      const QByteArray headers = r.Body.mid(pos, head - pos);
      // Another field of the form: pos is already past its boundary, so the search goes on to the
      // next part.
      if (!headers.contains("name=\"" + part + "\"")) continue;
      const int fn = headers.indexOf("filename=\"");
      if (fn < 0) return false;
      const qsizetype fnEnd = headers.indexOf('"', fn + 10);
      // 10 is the length of filename=" up to and including the quote; the name runs to the closing
      // quote.
      fileName = QString::fromUtf8(headers.mid(fn + 10, fnEnd - fn - 10));
      // Skips the four bytes of the blank line and stops before the closing line break, so the
      // content is byte for byte what was sent, zero bytes included.
      data = r.Body.mid(head + 4, next - head - 4);
      return true;
    }
    return false;
  }

  // Guards the members below. It is not recursive, hence the split between methods that lock and
  // helpers that expect it held.
  mutable QMutex mutex_;
  std::map<int, Layer> layers_;
  std::map<std::pair<int, qint64>, std::vector<Attachment>> attachments_;
  // Features whose attachment routes exist. Nothing is taken out, as the routes stay registered
  // too.
  std::set<std::pair<int, qint64>> routed_;
  std::vector<qint64> failingDownloads_;
  qint64 nextAttachment_ = 1;
  std::optional<HttpFixture::Response> next_;
  // Empty when no rule is set; ruleAnswer_ has a meaning only while this holds one.
  Rule rule_;
  HttpFixture::Response ruleAnswer_;
};

} // namespace mirvalo::test
