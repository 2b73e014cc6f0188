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

#include <map>
#include <optional>

namespace mirvalo::test {

class MockFeatureService {
public:
  struct Layer {
    int Id = 0;
    QString Name;
    QJsonArray Fields;
    bool Table = false;
    std::map<qint64, QJsonObject> Features;  // by OBJECTID: {"attributes", "geometry"}
  };

  static QJsonObject field(const char *name, const char *type, int length = 0) {
    QJsonObject f{{"name", QString::fromUtf8(name)}, {"type", QString::fromUtf8(type)}, {"alias", QString::fromUtf8(name)}};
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
    layers_[1].Features[7] = QJsonObject{
        {"attributes", QJsonObject{{"OBJECTID", 7}, {"InvPktGUID", "{P7}"}, {"Namn", "P"}, {"SameBy_Id", 3}}},
        {"geometry", QJsonObject{{"x", 510000.0}, {"y", 7010000.0}}}};
    const QString att = servicePath() + QStringLiteral("/1/7/attachments");
    http.Route(att, HttpFixture::Response{200, "application/json",
                                          "{\"attachmentInfos\":[{\"id\":1,\"contentType\":\"image/jpeg\",\"size\":10,"
                                          "\"name\":\"bild%201.jpg\"}]}"});
    http.Route(att + QStringLiteral("/1"), HttpFixture::Response{200, "image/jpeg", jpeg()});
    http.Route(servicePath(), [this](const HttpFixture::Request &r) { return answer(r, -1, QString()); });
  }

  void addLayer(int id, const QString &name, const QList<QJsonObject> &fields, bool table = false) {
    QMutexLocker lock(&mutex_);
    Layer l;
    l.Id = id;
    l.Name = name;
    for (const QJsonObject &f : fields) l.Fields.append(f);
    l.Table = table;
    layers_[id] = l;
    const QString base = servicePath() + QStringLiteral("/%1").arg(id);
    for (const QString &op : {QString(), QStringLiteral("/query"), QStringLiteral("/addFeatures"),
                             QStringLiteral("/updateFeatures"), QStringLiteral("/deleteFeatures")})
      http.Route(base + op, [this, id, op](const HttpFixture::Request &r) { return answer(r, id, op); });
  }
  void removeLayer(int id) {
    QMutexLocker lock(&mutex_);
    layers_.erase(id);
  }

  // The next answer, to any path, is this one.
  void failNext(const HttpFixture::Response &r) {
    QMutexLocker lock(&mutex_);
    next_ = r;
  }
  static HttpFixture::Response error(int code, const char *message = "Fel") {
    return {200, "application/json",
            QJsonDocument(QJsonObject{{"error", QJsonObject{{"code", code}, {"message", message},
                                                            {"details", QJsonArray{"rad 1", "rad 2"}}}}})
                .toJson(QJsonDocument::Compact)};
  }

  QString servicePath() const { return QStringLiteral("/arcgis/rest/services/Plan/FeatureServer"); }
  QString server() const { return http.BaseUrl() + QStringLiteral("/arcgis/rest/services/"); }
  QString serviceDir() const { return QStringLiteral("Plan/FeatureServer"); }
  QString layerURL(int id) const { return http.BaseUrl() + servicePath() + QStringLiteral("/%1").arg(id); }

  std::map<qint64, QJsonObject> features(int id) {
    QMutexLocker lock(&mutex_);
    return layers_[id].Features;
  }
  // The last request to a path.
  HttpFixture::Request last(const QString &path) const {
    HttpFixture::Request found;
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
    static const QRegularExpression eq(QStringLiteral("^(\\w+) = '((?:[^']|'')*)'$"));
    static const QRegularExpression num(QStringLiteral("^\\(?(\\w+) ([=>]) (-?\\d+)\\)?(?: and \\((\\w+) = (\\d+)\\))?$"));
    if (const auto m = eq.match(where); m.hasMatch())
      return attrs.value(m.captured(1)).toString() == m.captured(2).replace(QStringLiteral("''"), QStringLiteral("'"));
    if (const auto m = num.match(where); m.hasMatch()) {
      const qint64 v = attrs.value(m.captured(1)).toInteger(), n = m.captured(3).toLongLong();
      if (m.captured(2) == u'=' ? v != n : v <= n) return false;
      return m.captured(4).isEmpty() || attrs.value(m.captured(4)).toInteger() == m.captured(5).toLongLong();
    }
    return false;
  }

  HttpFixture::Response answer(const HttpFixture::Request &r, int id, const QString &op) {
    QMutexLocker lock(&mutex_);
    if (next_) {
      const HttpFixture::Response n = *next_;
      next_.reset();
      return n;
    }
    if (id < 0) {
      QJsonArray layers, tables;
      for (const auto &[lid, l] : layers_) (l.Table ? tables : layers).append(QJsonObject{{"id", lid}, {"name", l.Name}});
      return json({{"layers", layers}, {"tables", tables}});
    }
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
        if (!l.Table && r.FormValue(QStringLiteral("returnGeometry")).compare(QStringLiteral("False"), Qt::CaseInsensitive) != 0)
          out.insert("geometry", f.value("geometry"));
        features.append(out);
      }
      if (r.FormValue(QStringLiteral("returnIdsOnly")) == QStringLiteral("True"))
        return json({{"objectIdFieldName", "OBJECTID"}, {"objectIds", ids}});
      QJsonArray fields;
      for (const QJsonValue &f : std::as_const(l.Fields))
        if (f.toObject().value("type") != QStringLiteral("esriFieldTypeGeometry")) fields.append(f);
      // In the server's order of members, which readers of the answer look for.
      const auto text = [](const QJsonValue &v) {
        return v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
      };
      return {200, "application/json",
              "{\"objectIdFieldName\":\"OBJECTID\",\"geometryType\":\"esriGeometryPoint\","
              "\"spatialReference\":{\"wkid\":3006},\"fields\":" + text(fields) + ",\"features\":" + text(features) + "}"};
    }
    if (op == QStringLiteral("/deleteFeatures")) {
      for (auto it = l.Features.begin(); it != l.Features.end();)
        it = matches(r.FormValue(QStringLiteral("where")), it->second.value("attributes").toObject()) ? l.Features.erase(it)
                                                                                                     : std::next(it);
      return json({{"deleteResults", QJsonArray{}}});
    }
    QJsonParseError err;
    const QJsonArray sent = QJsonDocument::fromJson(r.FormValue(QStringLiteral("features")).toUtf8(), &err).array();
    if (err.error != QJsonParseError::NoError) return error(400, "Unable to parse features");
    QJsonArray results;
    for (const QJsonValue &v : sent) {
      QJsonObject attrs = v.toObject().value("attributes").toObject();
      qint64 oid = attrs.value("OBJECTID").toInteger();
      if (op == QStringLiteral("/addFeatures")) {
        oid = l.Features.empty() ? 1 : l.Features.rbegin()->first + 1;
        attrs.insert("OBJECTID", oid);
        l.Features[oid] = QJsonObject{{"attributes", attrs}, {"geometry", v.toObject().value("geometry")}};
      } else {
        if (!l.Features.count(oid)) return error(404, "Ingen sådan");
        QJsonObject stored = l.Features[oid].value("attributes").toObject();
        for (auto it = attrs.begin(); it != attrs.end(); ++it) stored.insert(it.key(), it.value());
        l.Features[oid].insert("attributes", stored);
      }
      results.append(QJsonObject{{"objectId", oid}, {"success", true}});
    }
    return json({{op == QStringLiteral("/addFeatures") ? "addResults" : "updateResults", results}});
  }

  mutable QMutex mutex_;
  std::map<int, Layer> layers_;
  std::optional<HttpFixture::Response> next_;
};

} // namespace mirvalo::test
