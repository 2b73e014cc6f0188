/*
 * Shows maps from a WMS service as a layer and answers point queries against it. Opening splits
 * the path's query into parameters the layer manages itself and items passed on untouched, fetches
 * the capabilities and reads from them the version, formats, request addresses, sub-layers,
 * reference system and extent. GetMapUrl builds each map address from that state; Render hands it
 * to the view as a callback, and GetFeatureInfo rewrites its query into a point request. The
 * version therefore has to be known before sub-layers are read, and the layer must be open before
 * requests are made.
 */
#include "kit/formats/GisLayerWMS.h"

#include "kit/GisCS.h"
#include "kit/GisException.h"
#include "kit/GisResource.h"
#include "platform/HttpClient.h"

#include <QRegularExpression>
#include <QUrlQuery>
#include <QXmlStreamReader>

#include <ogr_srs_api.h>

#include <algorithm>
#include <set>

namespace {

// Limits for GisReadRemoteXml. The walks over the finished tree (exceptionText, addLayer) recurse
// once per level, so the depth limit also bounds their use of the call stack.
constexpr int kMaxDepth = 64;
constexpr int kMaxNodes = 200000;

// An empty address is not a valid QUrl, so a service that advertises no address fails this test
// and readCapabilities takes its fallback.
bool isWebUrl(const QUrl &u) {
  const QString s = u.scheme().toLower();
  return u.isValid() && (s == QLatin1String("http") || s == QLatin1String("https"));
}

// Commas, colons and slashes stay readable, as in "image/png" or a layer list, while "&", "=", "+"
// and spaces are encoded so that they cannot end or alter the parameter: "a b&c" gives
// "a%20b%26c".
QString encodeValue(const QString &v) { return QString::fromLatin1(QUrl::toPercentEncoding(v, ",:/")); }

// Fifteen significant digits keep projected coordinates exact enough; with the default six,
// 6580822.5 would be sent as 6.58082e+06.
QString num(double v) { return QString::number(v, 'g', 15); }

// The error text of an exception report, if the document is one.
QString exceptionText(const TGIS_XmlNode &root) {
  // A part of the name is enough, so both "ServiceExceptionReport" and "ExceptionReport" count. An
  // empty result means "not an error report"; a report without any text gets a fixed sentence
  // below, so callers can test for empty.
  if (!root.Name.contains(QLatin1String("Exception"), Qt::CaseInsensitive)) return {};
  QStringList parts;
  std::function<void(const TGIS_XmlNode &)> walk = [&](const TGIS_XmlNode &n) {
    if (!n.Text.isEmpty()) parts << n.Text;
    if (n.Attributes.contains(QStringLiteral("code"))) parts << n.Attributes.value(QStringLiteral("code"));
    for (const auto &c : n.Children) walk(*c);
  };
  walk(root);
  return parts.isEmpty() ? QStringLiteral("the service reported an error") : parts.join(QStringLiteral("; "));
}

// The text without addresses, query strings or the values the address brought beyond the
// service's own parameters (a key in it may come back in the server's words), and not longer
// than a message line.
QString withoutAddresses(QString text, const QUrl &request) {
  // Matches either a scheme with "://" up to the next space, or a "?" with what follows it: "GET
  // /wms?map=a failed" becomes "GET /wms… failed". A question mark that ends a sentence stays, as
  // at least one character must follow.
  static const QRegularExpression address(QStringLiteral(R"([A-Za-z][A-Za-z0-9+.-]*://\S*|\?\S+)"));
  static const QSet<QString> service{"SERVICE", "REQUEST", "VERSION", "LAYERS", "STYLES", "SRS", "CRS", "FORMAT",
                                     "TRANSPARENT", "BBOX", "WIDTH", "HEIGHT", "QUERY_LAYERS", "INFO_FORMAT",
                                     "FEATURE_COUNT", "I", "J", "X", "Y"};
  text.replace(address, QStringLiteral("…"));
  // The server may quote a value decoded or still percent-encoded, so both spellings are replaced.
  // Values under four characters are left, since replacing something like "1" everywhere would
  // make the message unreadable.
  for (const auto encoding : {QUrl::FullyDecoded, QUrl::FullyEncoded})
    for (const auto &[key, value] : QUrlQuery(request).queryItems(encoding))
      if (!service.contains(key.toUpper()) && value.size() >= 4) text.replace(value, QStringLiteral("…"), Qt::CaseInsensitive);
  text = text.simplified();
  return text.size() > 300 ? text.left(300) + QStringLiteral("…") : text;
}

// Any missing step on the way gives an empty string. The attribute is written xlink:href in the
// document, but GisReadRemoteXml stores names without their prefix, hence plain "href".
QString onlineResource(const TGIS_XmlNode *request) {
  if (!request) return {};
  const TGIS_XmlNode *dcp = request->Child(QStringLiteral("DCPType"));
  const TGIS_XmlNode *http = dcp ? dcp->Child(QStringLiteral("HTTP")) : nullptr;
  const TGIS_XmlNode *get = http ? http->Child(QStringLiteral("Get")) : nullptr;
  const TGIS_XmlNode *res = get ? get->Child(QStringLiteral("OnlineResource")) : nullptr;
  return res ? res->Attributes.value(QStringLiteral("href")) : QString();
}

// Keeps the service's order, because the first entry is the fallback when no preferred format is
// offered.
QStringList formatsOf(const TGIS_XmlNode *request) {
  QStringList out;
  if (!request) return out;
  for (const TGIS_XmlNode *f : request->ChildrenNamed(QStringLiteral("Format"))) out << f->Text;
  return out;
}

} // namespace

// ---- remote XML

const TGIS_XmlNode *TGIS_XmlNode::Child(const QString &name) const {
  // The pointer returned belongs to the tree and is valid only as long as this node and its list
  // of children are.
  for (const auto &c : Children)
    if (c->Name.compare(name, Qt::CaseInsensitive) == 0) return c.get();
  return nullptr;
}

std::vector<const TGIS_XmlNode *> TGIS_XmlNode::ChildrenNamed(const QString &name) const {
  std::vector<const TGIS_XmlNode *> out;
  for (const auto &c : Children)
    if (c->Name.compare(name, Qt::CaseInsensitive) == 0) out.push_back(c.get());
  return out;
}

// A missing child and an empty one look the same to the caller.
QString TGIS_XmlNode::ChildText(const QString &name) const {
  const TGIS_XmlNode *c = Child(name);
  return c ? c->Text : QString();
}

// Builds the tree with a stack of the elements now open, the innermost last. On failure root may
// hold a part of the document, so callers must check the result before using it.
bool GisReadRemoteXml(const QByteArray &xml, TGIS_XmlNode &root, QString &error) {
  QXmlStreamReader reader(xml);
  std::vector<TGIS_XmlNode *> stack;
  int nodes = 0;
  bool haveRoot = false;
  root = TGIS_XmlNode();
  while (!reader.atEnd()) {
    const auto token = reader.readNext();
    // Entities are refused before any content that could expand them is read. A DOCTYPE without
    // declarations passes, since WMS 1.1.1 capabilities normally carry one.
    if (token == QXmlStreamReader::DTD && !reader.entityDeclarations().isEmpty()) {
      error = QStringLiteral("The document declares entities, which are not accepted");
      return false;
    }
    if (token == QXmlStreamReader::EntityReference) {
      error = QStringLiteral("The document refers to an entity, which is not accepted");
      return false;
    }
    if (token == QXmlStreamReader::StartElement) {
      // Tested before the node is made: 64 nested elements are accepted and the 65th is refused,
      // whatever the total count.
      if (++nodes > kMaxNodes || int(stack.size()) >= kMaxDepth) {
        error = QStringLiteral("The document is too large or too deep");
        return false;
      }
      TGIS_XmlNode *node;
      if (stack.empty()) {
        if (haveRoot) break;
        haveRoot = true;
        node = &root;
      } else {
        // Each child is allocated on its own, so the raw pointers on the stack stay valid when a
        // list of children grows.
        stack.back()->Children.push_back(std::make_unique<TGIS_XmlNode>());
        node = stack.back()->Children.back().get();
      }
      // name() is the local name, so "wms:Layer" and "Layer" read alike; the same holds for
      // attributes.
      node->Name = reader.name().toString();
      for (const auto &a : reader.attributes()) node->Attributes.insert(a.name().toString(), a.value().toString());
      stack.push_back(node);
    } else if (token == QXmlStreamReader::EndElement) {
      if (!stack.empty()) {
        // Text can arrive in several pieces, so it is trimmed only when the element ends; trimming
        // each piece would run words together.
        stack.back()->Text = stack.back()->Text.trimmed();
        stack.pop_back();
      }
    } else if (token == QXmlStreamReader::Characters && !stack.empty()) {
      stack.back()->Text += reader.text();
    }
  }
  // The reader also reports atEnd() after an error, so a broken or cut-off document leaves the
  // loop normally and is only told apart here.
  if (reader.hasError()) {
    error = QStringLiteral("The document is not well-formed XML (line %1): %2")
                .arg(reader.lineNumber())
                .arg(reader.errorString());
    return false;
  }
  if (!haveRoot) {
    error = QStringLiteral("The document is empty");
    return false;
  }
  return true;
}

// Empty both for a body that is not well-formed XML and for XML that is no exception report, so
// callers can treat such a body as an ordinary answer.
QString GisServiceErrorText(const QByteArray &body, const QUrl &request) {
  TGIS_XmlNode root;
  QString error;
  if (!GisReadRemoteXml(body, root, error)) return {};
  const QString ex = exceptionText(root);
  return ex.isEmpty() ? QString() : withoutAddresses(ex, request);
}

// Takes the digits at the end of the name, so "EPSG:3006" and "urn:ogc:def:crs:EPSG:6.9:3006" both
// give 3006. Zero means no usable code.
int GisEpsgOfCrsName(const QString &name) {
  const QString n = name.trimmed();
  if (n.compare(QLatin1String("CRS:84"), Qt::CaseInsensitive) == 0 || n.endsWith(QLatin1String("CRS84"), Qt::CaseInsensitive))
    return 4326;
  if (!n.contains(QLatin1String("EPSG"), Qt::CaseInsensitive)) return 0;
  static const QRegularExpression digits(QStringLiteral("(\\d+)\\s*$"));
  const auto m = digits.match(n);
  return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// True for systems whose EPSG definition puts latitude or northing first, such as 4326. A code
// that is not positive or that GDAL cannot import gives false, which leaves the axes unswapped.
bool GisEpsgNorthFirst(int epsg) {
  if (epsg <= 0) return false;
  OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
  bool north = false;
  if (OSRImportFromEPSG(srs, epsg) == OGRERR_NONE)
    north = OSREPSGTreatsAsLatLong(srs) || OSREPSGTreatsAsNorthingEasting(srs);
  OSRDestroySpatialReference(srs);
  return north;
}

// ---- the layer

TGIS_LayerWMS::TGIS_LayerWMS() = default;
TGIS_LayerWMS::~TGIS_LayerWMS() = default;

// alive_ becomes true only after the capabilities have been read, so a failed request or an
// unusable document leaves it false when the exception goes out.
void TGIS_LayerWMS::doOpen() {
  const QUrl url(Path().trimmed());
  if (!isWebUrl(url)) throw EGIS_Exception(QStringLiteral("A map service address must be http or https: %1").arg(HttpDisplayUrl(url)));
  service_ = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
  passOn_.clear();
  preset_.clear();
  static const QSet<QString> known{"SERVICE", "REQUEST", "VERSION", "LAYERS", "STYLES", "SRS", "CRS", "FORMAT", "TRANSPARENT", "BBOX", "WIDTH", "HEIGHT"};
  // The query is split while still encoded, so an encoded "&" (%26) inside a value does not cut it
  // in two. Items passed on keep that encoding, whereas preset_ holds decoded values.
  for (const QString &item : url.query(QUrl::FullyEncoded).split('&', Qt::SkipEmptyParts)) {
    const int eq = item.indexOf('=');
    const QString key = QUrl::fromPercentEncoding((eq < 0 ? item : item.left(eq)).toLatin1());
    // "+" becomes a space before decoding; done afterwards, a real plus sign sent as %2B would be
    // lost as well.
    const QString value = eq < 0 ? QString() : QUrl::fromPercentEncoding(item.mid(eq + 1).toLatin1().replace('+', ' '));
    // Parameters the layer writes itself must not be passed on too, or they would appear twice in
    // the map address.
    if (known.contains(key.toUpper())) preset_.insert(key.toUpper(), value);
    else passOn_.append(item);
  }

  THttpRequest req;
  QString query;
  for (const QString &p : passOn_) query += p + '&';
  query += QStringLiteral("SERVICE=WMS&REQUEST=GetCapabilities");
  // Without a version in the path the service chooses one, and readCapabilities goes by the
  // version the answer states.
  if (preset_.contains(QStringLiteral("VERSION"))) query += QStringLiteral("&VERSION=") + encodeValue(preset_.value(QStringLiteral("VERSION")));
  req.Url = service_;
  req.Url.setQuery(query, QUrl::StrictMode);
  req.TimeoutMs = 30000;
  const THttpResponse r = HttpGetWaiting(req);
  alive_ = false;
  if (!r.Ok) throw EGIS_Exception(GisServiceUnreachableText(r, req.Url));
  readCapabilities(r.Body);
  alive_ = true;
  openFetcher(false);
  view_.Clear();
}

// The sub-layers are destroyed here, so pointers to them must not be kept past closing.
void TGIS_LayerWMS::doClose() {
  view_.Clear();
  subLayers_.clear();
  alive_ = false;
  TGIS_LayerWeb::doClose();
}

// Set before the base class runs, so that whatever it sets off already sees the new state.
void TGIS_LayerWMS::arrived() {
  alive_ = cache_->LastError().isEmpty();
  TGIS_LayerWeb::arrived();
}

void TGIS_LayerWMS::readCapabilities(const QByteArray &xml) {
  TGIS_XmlNode root;
  QString error;
  if (!GisReadRemoteXml(xml, root, error))
    throw EGIS_Exception(GisRSArgs(u"GIS_RS_ERR_CAPABILITIES", {error}));
  // Checked before the root name, so that the user gets the service's own explanation rather than
  // the message that this is no capabilities document.
  if (const QString ex = exceptionText(root); !ex.isEmpty())
    throw EGIS_Exception(GisRSArgs(u"GIS_RS_ERR_SERVICE_REPORTED", {withoutAddresses(ex, QUrl(Path().trimmed()))}));
  if (root.Name != QLatin1String("WMT_MS_Capabilities") && root.Name != QLatin1String("WMS_Capabilities"))
    throw EGIS_Exception(QStringLiteral("The answer is no WMS capabilities document (%1)").arg(root.Name));
  version_ = root.Attributes.value(QStringLiteral("version"),
                                   root.Name == QLatin1String("WMS_Capabilities") ? QStringLiteral("1.3.0") : QStringLiteral("1.1.1"));
  // Every version but 1.3.0 is handled as 1.1.1, which decides the parameter names (SRS, X, Y) and
  // leaves the axes in x, y order. addLayer reads version_, so this has to come first.
  if (version_ != QLatin1String("1.3.0")) version_ = QStringLiteral("1.1.1");
  const TGIS_XmlNode *service = root.Child(QStringLiteral("Service"));
  title_ = service ? service->ChildText(QStringLiteral("Title")) : QString();
  const TGIS_XmlNode *cap = root.Child(QStringLiteral("Capability"));
  if (!cap) throw EGIS_Exception(QStringLiteral("The capabilities of the map service name no layers"));
  const TGIS_XmlNode *request = cap->Child(QStringLiteral("Request"));
  const TGIS_XmlNode *getMap = request ? request->Child(QStringLiteral("GetMap")) : nullptr;
  const TGIS_XmlNode *getInfo = request ? request->Child(QStringLiteral("GetFeatureInfo")) : nullptr;
  formats_ = formatsOf(getMap);
  infoFormats_ = formatsOf(getInfo);
  // The advertised addresses are used only when they are web addresses.
  const QUrl mapHref(onlineResource(getMap)), infoHref(onlineResource(getInfo));
  // GetMap falls back to the path's own address, and GetFeatureInfo to whatever GetMap uses.
  getMap_ = isWebUrl(mapHref) ? mapHref : service_;
  getFeatureInfo_ = isWebUrl(infoHref) ? infoHref : getMap_;

  subLayers_.clear();
  for (const TGIS_XmlNode *l : cap->ChildrenNamed(QStringLiteral("Layer"))) addLayer(*l, nullptr, {}, 0);
  if (subLayers_.empty()) throw EGIS_Exception(QStringLiteral("The capabilities of the map service name no layers"));

  // Which sub-layers are shown.
  const QStringList wanted = preset_.value(QStringLiteral("LAYERS")).split(',', Qt::SkipEmptyParts);
  // With LAYERS in the path exactly those names are shown, and a name the service lacks has no
  // effect. Otherwise the topmost named layers are shown: under an unnamed root, "roads" is on and
  // its child "roads_main" off, as the map of "roads" covers it.
  for (auto &s : subLayers_) {
    if (!wanted.isEmpty()) {
      s->active_ = !s->name_.isEmpty() && wanted.contains(s->name_);
    } else {
      bool namedAbove = false;
      for (auto *p = s->parent_; p && !namedAbove; p = p->parent_) namedAbove = !p->name_.isEmpty();
      s->active_ = !s->name_.isEmpty() && !namedAbove;
    }
  }

  // The layer's system: the path's, else EPSG:4326 when offered, else the first offered.
  int epsg = GisEpsgOfCrsName(preset_.value(QStringLiteral("SRS"), preset_.value(QStringLiteral("CRS"))));
  const std::vector<int> &offered = subLayers_.front()->epsgs_;
  if (epsg <= 0) {
    if (std::find(offered.begin(), offered.end(), 4326) != offered.end()) epsg = 4326;
    else if (!offered.empty()) epsg = offered.front();
    else epsg = 4326;
  }
  epsg_ = epsg;
  SetCSByEPSG(epsg);
  if (CS()->Error()) throw EGIS_Exception(QStringLiteral("The map service's reference system EPSG:%1 is unknown").arg(epsg));

  TGIS_Extent ext;
  for (const auto &s : subLayers_) {
    // Only top-level layers count towards the extent. A box stated in the chosen system is
    // preferred, as a converted geographic box is only approximate.
    if (s->depth_ != 0) continue;
    if (s->boxes_.contains(epsg)) {
      ext = GisMaxExtent(ext, s->boxes_.value(epsg));
    } else if (!s->wgs84_.IsEmpty()) {
      // A box that cannot be converted is left out instead of making the whole layer fail to open.
      try {
        ext = GisMaxExtent(ext, CS()->ExtentFromCS(*TGIS_CSFactory::ByEPSG(4326), s->wgs84_));
      } catch (const std::exception &) {
      }
    }
  }
  SetExtent(ext);
}

// epsgs is passed by value: a layer adds its own systems to its parent's without affecting its
// siblings. If the parent has 4326 and one child adds 3006, that child offers both and the next
// child still only 4326.
void TGIS_LayerWMS::addLayer(const TGIS_XmlNode &node, TGIS_LayerWMSSubLayer *parent, std::vector<int> epsgs, int depth) {
  auto sub = std::make_unique<TGIS_LayerWMSSubLayer>();
  TGIS_LayerWMSSubLayer *s = sub.get();
  s->owner_ = this;
  s->parent_ = parent;
  s->depth_ = depth;
  s->name_ = node.ChildText(QStringLiteral("Name"));
  s->caption_ = node.ChildText(QStringLiteral("Title"));
  if (s->caption_.isEmpty()) s->caption_ = s->name_;
  s->queryable_ = node.Attributes.value(QStringLiteral("queryable")) == QLatin1String("1");
  const bool v13 = version_ == QLatin1String("1.3.0");
  for (const auto &c : node.Children) {
    if (c->Name == QLatin1String("SRS") || c->Name == QLatin1String("CRS")) {
      // One element may list several systems separated by spaces; those inherited or already seen
      // are not added again.
      for (const QString &n : c->Text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        if (const int e = GisEpsgOfCrsName(n); e > 0 && std::find(epsgs.begin(), epsgs.end(), e) == epsgs.end())
          epsgs.push_back(e);
    } else if (c->Name == QLatin1String("LatLonBoundingBox")) {
      s->wgs84_ = {c->Attributes.value("minx").toDouble(), c->Attributes.value("miny").toDouble(),
                   c->Attributes.value("maxx").toDouble(), c->Attributes.value("maxy").toDouble()};
    } else if (c->Name == QLatin1String("EX_GeographicBoundingBox")) {
      s->wgs84_ = {c->ChildText("westBoundLongitude").toDouble(), c->ChildText("southBoundLatitude").toDouble(),
                   c->ChildText("eastBoundLongitude").toDouble(), c->ChildText("northBoundLatitude").toDouble()};
    } else if (c->Name == QLatin1String("BoundingBox")) {
      const int e = GisEpsgOfCrsName(c->Attributes.value(v13 ? "CRS" : "SRS"));
      if (e <= 0) continue;
      TGIS_Extent b{c->Attributes.value("minx").toDouble(), c->Attributes.value("miny").toDouble(),
                    c->Attributes.value("maxx").toDouble(), c->Attributes.value("maxy").toDouble()};
      // WMS 1.3.0 gives boxes in the system's own axis order, while extents here are east first.
      // For 3006, minx=6100000, miny=200000, maxx=7700000, maxy=1000000 becomes XMin=200000,
      // YMin=6100000, XMax=1000000, YMax=7700000.
      if (v13 && GisEpsgNorthFirst(e)) b = {b.YMin, b.XMin, b.YMax, b.XMax};
      s->boxes_.insert(e, b);
    }
  }
  s->epsgs_ = epsgs;
  // The parent is stored before its children are visited, so every layer is followed directly by
  // its descendants; RequestedLayers depends on this order.
  subLayers_.push_back(std::move(sub));
  for (const TGIS_XmlNode *child : node.ChildrenNamed(QStringLiteral("Layer"))) addLayer(*child, s, epsgs, depth + 1);
}

// Leaves out the descendants of a requested layer, since the parent's map already contains them.
// They follow it directly in the list, so the first layer not under it ends the skipping and is
// then considered itself.
QStringList TGIS_LayerWMS::RequestedLayers() const {
  QStringList out;
  const TGIS_LayerWMSSubLayer *skipUnder = nullptr;
  for (const auto &s : subLayers_) {
    if (skipUnder) {
      bool under = false;
      for (auto *p = s->parent_; p && !under; p = p->parent_) under = p == skipUnder;
      if (under) continue;
      skipUnder = nullptr;
    }
    if (s->active_ && !s->name_.isEmpty()) {
      out << s->name_;
      skipUnder = s.get();
    }
  }
  return out;
}

QString TGIS_LayerWMS::bboxText(const TGIS_Extent &b) const { return num(b.XMin) + ',' + num(b.YMin) + ',' + num(b.XMax) + ',' + num(b.YMax); }

QUrl TGIS_LayerWMS::GetMapUrl(const TGIS_Extent &bbox, QSize size) const {
  const int epsg = epsg_;
  const bool v13 = version_ == QLatin1String("1.3.0");
  TGIS_Extent b = bbox;
  if (v13 && GisEpsgNorthFirst(epsg)) b = {bbox.YMin, bbox.XMin, bbox.YMax, bbox.XMax};
  QString format = preset_.value(QStringLiteral("FORMAT"));
  // PNG is used when the service offers it or names no formats at all, otherwise the first format
  // offered.
  if (format.isEmpty()) format = formats_.isEmpty() || formats_.contains(QStringLiteral("image/png")) ? QStringLiteral("image/png") : formats_.first();
  QString q;
  for (const QString &p : passOn_) q += p + '&';
  q += QStringLiteral("SERVICE=WMS&VERSION=%1&REQUEST=GetMap").arg(version_);
  q += QStringLiteral("&LAYERS=") + encodeValue(RequestedLayers().join(','));
  // Sent even when empty: GetMap requires the parameter, and an empty value asks for the default
  // styles.
  q += QStringLiteral("&STYLES=") + encodeValue(preset_.value(QStringLiteral("STYLES")).trimmed());
  q += (v13 ? QStringLiteral("&CRS=EPSG:") : QStringLiteral("&SRS=EPSG:")) + QString::number(epsg);
  q += QStringLiteral("&BBOX=") + bboxText(b);
  q += QStringLiteral("&WIDTH=%1&HEIGHT=%2").arg(size.width()).arg(size.height());
  q += QStringLiteral("&FORMAT=") + encodeValue(format);
  q += QStringLiteral("&TRANSPARENT=") + encodeValue(preset_.value(QStringLiteral("TRANSPARENT"), QStringLiteral("TRUE")).toUpper());
  QUrl u = getMap_.adjusted(QUrl::RemoveFragment);
  // The advertised address may carry parameters the service needs, so they are kept in front of
  // the new ones.
  const QString existing = u.query(QUrl::FullyEncoded);
  u.setQuery(existing.isEmpty() ? q : existing + '&' + q, QUrl::StrictMode);
  return u;
}

// Gives an image of the requested size in every case, fully transparent when the layer is closed,
// the extent is empty or no layer is active.
QImage TGIS_LayerWMS::Render(const TGIS_Extent &extent, const TGIS_CSCoordinateSystem *cs, QSize size) {
  QImage out(size, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  if (!IsOpened() || !cache_ || size.isEmpty() || extent.IsEmpty() || RequestedLayers().isEmpty()) return out;
  view_.Render(*cache_, [this](const TGIS_Extent &bbox, QSize s) { return GetMapUrl(bbox, s); }, CS().get(), extent, cs,
               out);
  // Applied to the finished picture, after the view has drawn into it.
  ApplyLook(out);
  return out;
}

QString TGIS_LayerWMS::GetFeatureInfo(const TGIS_Point &pt, const TGIS_CSCoordinateSystem *cs) {
  if (!IsOpened()) throw EGIS_Exception(QStringLiteral("The map service layer is not open"));
  TGIS_Point lp = pt;
  // When both systems are the same the point is used as given; otherwise a failed conversion ends
  // the query.
  if (!GisIsSameCS(CS().get(), cs) && !CS()->TryFromCS(*cs, pt, lp))
    throw EGIS_Exception(QStringLiteral("The point lies outside the map service's reference system"));
  // The last drawn view, or a small one about the point.
  TGIS_Extent bbox = view_.LastRequestExtent();
  QSize size = view_.LastRequestSize();
  // WMS asks about a pixel of a map, not a coordinate, so a map is needed even for one point. The
  // last drawn one is reused if it contains the point. Otherwise a 101 by 101 map is centred on
  // it: in metres, 50 / 100 * 101 = 50.5 gives pixel 50, the middle of 0 to 100.
  if (bbox.IsEmpty() || size.isEmpty() || !GisIsPointInsideExtent(lp, bbox)) {
    const double half = CS()->IsGeographic() ? 0.0005 : 50;
    bbox = {lp.X - half, lp.Y - half, lp.X + half, lp.Y + half};
    size = QSize(101, 101);
  }
  // A point on the right or bottom edge would give the full width or height, one past the last
  // pixel, hence the clamp. Rows count from the top, so j is measured down from YMax.
  const int i = std::clamp(int((lp.X - bbox.XMin) / bbox.Width() * size.width()), 0, size.width() - 1);
  const int j = std::clamp(int((bbox.YMax - lp.Y) / bbox.Height() * size.height()), 0, size.height() - 1);
  QStringList queryLayers;
  for (const auto &s : subLayers_)
    if (s->active_ && s->queryable_ && !s->name_.isEmpty()) queryLayers << s->name_;
  // When no active layer is marked queryable, the shown layers are asked anyway and the service
  // decides.
  if (queryLayers.isEmpty()) queryLayers = RequestedLayers();
  QString infoFormat = QStringLiteral("text/plain");
  if (!infoFormats_.isEmpty() && !infoFormats_.contains(infoFormat))
    infoFormat = infoFormats_.contains(QStringLiteral("text/html")) ? QStringLiteral("text/html") : infoFormats_.first();

  QUrl u = GetMapUrl(bbox, size);
  // Relies on GetMapUrl writing exactly "REQUEST=GetMap"; change both together. The box in this
  // query already has the axis order the version needs.
  QString q = u.query(QUrl::FullyEncoded).replace(QStringLiteral("REQUEST=GetMap"), QStringLiteral("REQUEST=GetFeatureInfo"));
  const bool v13 = version_ == QLatin1String("1.3.0");
  q += QStringLiteral("&QUERY_LAYERS=") + encodeValue(queryLayers.join(','));
  q += QStringLiteral("&INFO_FORMAT=") + encodeValue(infoFormat);
  q += QStringLiteral("&FEATURE_COUNT=10");
  q += (v13 ? QStringLiteral("&I=%1&J=%2") : QStringLiteral("&X=%1&Y=%2")).arg(i).arg(j);
  QUrl info = getFeatureInfo_;
  info.setQuery(q, QUrl::StrictMode);
  THttpRequest req;
  req.Url = info;
  const THttpResponse r = HttpGetWaiting(req);
  alive_ = r.Ok;
  if (!r.Ok) throw EGIS_Exception(GisServiceUnreachableText(r, info));
  // Feature information may itself be XML, so only an exception report is raised as an error;
  // other XML is returned as the answer.
  if (r.ContentType.contains("xml"))
    if (const QString ex = GisServiceErrorText(r.Body, info); !ex.isEmpty())
      throw EGIS_Exception(GisRSArgs(u"GIS_RS_ERR_SERVICE_REPORTED", {ex}));
  return QString::fromUtf8(r.Body);
}
