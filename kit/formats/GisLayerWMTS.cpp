/*
 * Turns a WMTS definition and the service's capabilities document into tile addresses and paints
 * the tiles behind them. Opening reads the definition, fetches the capabilities, settles format,
 * style, address form and matrix set, and creates the fetcher last. Render then gives
 * GisRenderTiles the matrix list and a callback into TileUrl, so the matrix number passed there is
 * a position in matrices_. Closing drops the matrices and the fetcher, after which Render returns
 * a transparent image.
 */
#include "kit/formats/GisLayerWMTS.h"

#include "kit/GisCS.h"
#include "kit/GisException.h"
#include "kit/formats/GisLayerWebTiles.h"
#include "kit/formats/GisLayerWMS.h"
#include "kit/GisResource.h"
#include "platform/HttpClient.h"

#include <QRegularExpression>

namespace {

// Metres per degree as the WMTS standard counts them for geographic systems.
constexpr double kMetresPerDegree = 6378137.0 * 2 * 3.14159265358979323846 / 360.0;

// Looks at the scheme alone, in any case. It guards the definition's address and also those found
// in the remote document, where a relative or file address is passed over.
bool isWebUrl(const QString &u) {
  return u.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
         u.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// Walks from OperationsMetadata down to the Get element of GetTile, through the first DCP and its
// HTTP element. An operation that lacks one of these levels is skipped; the result is empty when
// none is complete.
QString getTileHref(const TGIS_XmlNode &root) {
  const TGIS_XmlNode *ops = root.Child(QStringLiteral("OperationsMetadata"));
  if (!ops) return {};
  for (const TGIS_XmlNode *op : ops->ChildrenNamed(QStringLiteral("Operation"))) {
    if (op->Attributes.value(QStringLiteral("name")) != QLatin1String("GetTile")) continue;
    const TGIS_XmlNode *dcp = op->Child(QStringLiteral("DCP"));
    const TGIS_XmlNode *http = dcp ? dcp->Child(QStringLiteral("HTTP")) : nullptr;
    const TGIS_XmlNode *get = http ? http->Child(QStringLiteral("Get")) : nullptr;
    if (get) return get->Attributes.value(QStringLiteral("href"));
  }
  return {};
}

} // namespace

TGIS_LayerWMTS::TGIS_LayerWMTS() = default;
TGIS_LayerWMTS::~TGIS_LayerWMTS() = default;

void TGIS_LayerWMTS::doOpen() {
  TGIS_WebLayerDefinition def;
  def.ReadStorage(Path(), QStringLiteral("WMTS"));
  const QString url = def.Value(QStringLiteral("Url"));
  if (!isWebUrl(url)) throw EGIS_Exception(QStringLiteral("The WMTS address must be http or https"));
  layerId_ = def.Value(QStringLiteral("Layer"));
  if (layerId_.isEmpty()) throw EGIS_Exception(QStringLiteral("The WMTS definition names no layer"));
  if (Name().isEmpty()) SetName(def.Value(QStringLiteral("Name"), layerId_));
  if (const QString caption = def.Value(QStringLiteral("Caption")); !caption.isEmpty()) SetCaption(caption);

  THttpRequest req;
  req.Url = QUrl(url);
  req.TimeoutMs = 30000;
  const THttpResponse r = HttpGetWaiting(req);
  if (!r.Ok) throw EGIS_Exception(GisServiceUnreachableText(r, req.Url));
  // The query asked for the capabilities, so it is cut off before the address serves for tiles.
  // This has to precede readCapabilities, which may replace kvp_ by the GetTile address the
  // service announces.
  kvp_ = req.Url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
  readCapabilities(r.Body, def.Value(QStringLiteral("TileMatrixSet")), def.Value(QStringLiteral("Style")),
                   def.Value(QStringLiteral("Format")));
  // Comes last, so an opening that throws above creates no fetcher. Tiles go to the disk cache.
  openFetcher(true);
}

void TGIS_LayerWMTS::doClose() {
  matrices_.clear();
  TGIS_LayerWeb::doClose();
}

// Fills the format, style, template, matrix set and extent from the document. layerId_ must be set
// before the call. Throws when the document cannot be used, when the layer or the wanted set is
// missing, or when no set has a known system and a usable matrix.
void TGIS_LayerWMTS::readCapabilities(const QByteArray &xml, const QString &wantedSet, const QString &wantedStyle,
                                      const QString &wantedFormat) {
  TGIS_XmlNode root;
  QString error;
  if (!GisReadRemoteXml(xml, root, error))
    throw EGIS_Exception(GisRSArgs(u"GIS_RS_ERR_CAPABILITIES", {error}));
  if (root.Name != QLatin1String("Capabilities"))
    throw EGIS_Exception(QStringLiteral("The answer is no WMTS capabilities document (%1)").arg(root.Name));
  const TGIS_XmlNode *contents = root.Child(QStringLiteral("Contents"));
  const TGIS_XmlNode *layer = nullptr;
  if (contents)
    for (const TGIS_XmlNode *l : contents->ChildrenNamed(QStringLiteral("Layer")))
      if (l->ChildText(QStringLiteral("Identifier")) == layerId_) layer = l;
  if (!layer) throw EGIS_Exception(QStringLiteral("The WMTS service has no layer %1").arg(layerId_));

  // Format, style and matrix set: as the definition asks, else the layer's first.
  QStringList formats;
  for (const TGIS_XmlNode *f : layer->ChildrenNamed(QStringLiteral("Format"))) formats << f->Text;
  // A wanted format is taken without checking the layer's list. Otherwise PNG wins if it is listed
  // or if nothing is listed; a layer offering image/jpeg and then image/webp gets image/jpeg.
  format_ = !wantedFormat.isEmpty() ? wantedFormat
            : formats.contains(QStringLiteral("image/png")) || formats.isEmpty() ? QStringLiteral("image/png")
                                                                                 : formats.first();
  style_ = wantedStyle;
  // The first style stands in until one marked isDefault="true" replaces it.
  if (style_.isEmpty()) {
    for (const TGIS_XmlNode *s : layer->ChildrenNamed(QStringLiteral("Style")))
      if (style_.isEmpty() || s->Attributes.value(QStringLiteral("isDefault")) == QLatin1String("true"))
        style_ = s->ChildText(QStringLiteral("Identifier"));
    if (style_.isEmpty()) style_ = QStringLiteral("default");
  }
  QStringList sets;
  for (const TGIS_XmlNode *l : layer->ChildrenNamed(QStringLiteral("TileMatrixSetLink")))
    sets << l->ChildText(QStringLiteral("TileMatrixSet"));
  if (!wantedSet.isEmpty() && !sets.contains(wantedSet))
    throw EGIS_Exception(QStringLiteral("The WMTS layer %1 has no tile matrix set %2").arg(layerId_, wantedSet));
  template_.clear();
  for (const TGIS_XmlNode *res : layer->ChildrenNamed(QStringLiteral("ResourceURL"))) {
    if (res->Attributes.value(QStringLiteral("resourceType")) != QLatin1String("tile")) continue;
    const QString t = res->Attributes.value(QStringLiteral("template"));
    if (!isWebUrl(t)) continue;
    // The first web template is kept as a fallback, and one in the chosen format replaces it,
    // which is why format_ is settled earlier. With image/png chosen, a JPEG template followed by
    // a PNG one leaves the PNG one.
    if (template_.isEmpty() || res->Attributes.value(QStringLiteral("format")) == format_) template_ = t;
  }
  if (template_.isEmpty()) {
    const QString href = getTileHref(root);
    // An empty template_ makes TileUrl build KVP requests. Without a usable GetTile address they
    // go to the capabilities address set in doOpen.
    if (isWebUrl(href)) kvp_ = QUrl(href);
  }

  // The first matrix set of the layer whose system the kit knows.
  matrices_.clear();
  for (const TGIS_XmlNode *set : contents->ChildrenNamed(QStringLiteral("TileMatrixSet"))) {
    const QString id = set->ChildText(QStringLiteral("Identifier"));
    if (!(wantedSet.isEmpty() ? sets.contains(id) : id == wantedSet)) continue;
    const int epsg = GisEpsgOfCrsName(set->ChildText(QStringLiteral("SupportedCRS")));
    auto cs = TGIS_CSFactory::ByEPSG(epsg);
    // The code is tested first, so the system object is not looked at when the name gave no EPSG
    // code.
    if (epsg <= 0 || cs->Error()) continue;
    // CRS84 puts longitude first, whatever the official axis order of the EPSG code found for it.
    const bool northFirst = GisEpsgNorthFirst(epsg) && !set->ChildText(QStringLiteral("SupportedCRS")).contains(QLatin1String("CRS84"));
    const double metresPerUnit = cs->IsGeographic() ? kMetresPerDegree : 1.0;
    std::vector<TGIS_TileMatrix> list;
    for (const TGIS_XmlNode *tm : set->ChildrenNamed(QStringLiteral("TileMatrix"))) {
      TGIS_TileMatrix m;
      m.Id = tm->ChildText(QStringLiteral("Identifier"));
      // The standard defines scale by a pixel of 0.28 mm. A denominator of 559082264.0287 gives
      // about 156543.034 metres per pixel, or 1.40625 degrees per pixel in a geographic system.
      m.Resolution = tm->ChildText(QStringLiteral("ScaleDenominator")).toDouble() * 0.00028 / metresPerUnit;
      const QStringList corner = tm->ChildText(QStringLiteral("TopLeftCorner")).split(' ', Qt::SkipEmptyParts);
      if (corner.size() != 2 || m.Resolution <= 0) continue;
      // With north first, "90 -180" becomes OriginX -180 and OriginY 90.
      m.OriginX = corner[northFirst ? 1 : 0].toDouble();
      m.OriginY = corner[northFirst ? 0 : 1].toDouble();
      // Missing or unreadable numbers convert to 0 and are raised to 1, so tile and matrix sizes
      // stay positive for later arithmetic.
      m.TileWidth = std::clamp(tm->ChildText(QStringLiteral("TileWidth")).toInt(), 1, 4096);
      m.TileHeight = std::clamp(tm->ChildText(QStringLiteral("TileHeight")).toInt(), 1, 4096);
      m.MatrixWidth = std::max<qint64>(1, tm->ChildText(QStringLiteral("MatrixWidth")).toLongLong());
      m.MatrixHeight = std::max<qint64>(1, tm->ChildText(QStringLiteral("MatrixHeight")).toLongLong());
      list.push_back(m);
    }
    if (list.empty()) continue;
    matrixSet_ = id;
    matrices_ = std::move(list);
    SetCS(cs);
    break;
  }
  if (matrices_.empty())
    throw EGIS_Exception(QStringLiteral("The WMTS layer %1 has no tile matrix set in a known reference system").arg(layerId_));

  // The extent: the layer's WGS 84 box, else what the coarsest matrix covers.
  TGIS_Extent ext;
  if (const TGIS_XmlNode *box = layer->Child(QStringLiteral("WGS84BoundingBox"))) {
    const QStringList lo = box->ChildText(QStringLiteral("LowerCorner")).split(' ', Qt::SkipEmptyParts);
    const QStringList hi = box->ChildText(QStringLiteral("UpperCorner")).split(' ', Qt::SkipEmptyParts);
    if (lo.size() == 2 && hi.size() == 2) {
      try {
        // Needs the system set with the matrix set above. A box that cannot be converted leaves
        // ext empty, and the matrix below supplies the extent instead of the opening failing.
        ext = CS()->ExtentFromCS(*TGIS_CSFactory::ByEPSG(4326),
                                 {lo[0].toDouble(), lo[1].toDouble(), hi[0].toDouble(), hi[1].toDouble()});
      } catch (const std::exception &) {
      }
    }
  }
  if (ext.IsEmpty()) {
    const TGIS_TileMatrix &m = matrices_.front();
    // The origin is the top left corner, so the height is subtracted. From -180, 90 with 2 by 1
    // tiles of 256 pixels at 0.703125 degrees, the extent is -180 to 180 and -90 to 90.
    ext = {m.OriginX, m.OriginY - double(m.MatrixHeight) * m.TileHeight * m.Resolution,
           m.OriginX + double(m.MatrixWidth) * m.TileWidth * m.Resolution, m.OriginY};
  }
  SetExtent(ext);
}

// Gives an empty address for a matrix outside the list. Column and row are not checked against the
// matrix size.
QUrl TGIS_LayerWMTS::TileUrl(int matrix, qint64 col, qint64 row) const {
  if (matrix < 0 || matrix >= int(matrices_.size())) return {};
  const QString id = matrices_[size_t(matrix)].Id;
  if (!template_.isEmpty()) {
    // Keys are lower case because GisFillUrlTemplate lowers the placeholder's name before looking
    // it up, so {TileMatrix} finds "tilematrix".
    QMap<QString, QString> v;
    v.insert(QStringLiteral("tilematrixset"), matrixSet_);
    v.insert(QStringLiteral("tilematrix"), id);
    v.insert(QStringLiteral("tilerow"), QString::number(row));
    v.insert(QStringLiteral("tilecol"), QString::number(col));
    v.insert(QStringLiteral("style"), style_);
    return QUrl(GisFillUrlTemplate(template_, v));
  }
  QUrl u = kvp_.adjusted(QUrl::RemoveFragment);
  QString q = u.query(QUrl::FullyEncoded);
  // Query items the service put into its GetTile address are kept and the request's own are
  // appended.
  if (!q.isEmpty() && !q.endsWith('&')) q += '&';
  auto enc = [](const QString &s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); };
  // All values go into one arg call on purpose: encoded text such as "image%2Fpng" contains "%2",
  // which a chain of separate calls would take for a place marker.
  q += QStringLiteral("SERVICE=WMTS&REQUEST=GetTile&VERSION=1.0.0&LAYER=%1&STYLE=%2&FORMAT=%3&TILEMATRIXSET=%4&TILEMATRIX=%5&TILEROW=%6&TILECOL=%7")
           .arg(enc(layerId_), enc(style_), enc(format_), enc(matrixSet_), enc(id), QString::number(row),
                QString::number(col));
  u.setQuery(q, QUrl::StrictMode);
  return u;
}

QImage TGIS_LayerWMTS::Render(const TGIS_Extent &extent, const TGIS_CSCoordinateSystem *cs, QSize size) {
  QImage out(size, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  // cache_ is null until opening has finished and again after closing.
  if (!IsOpened() || !cache_ || size.isEmpty() || extent.IsEmpty()) return out;
  GisRenderTiles(*cache_, matrices_, [this](int m, qint64 c, qint64 r) { return TileUrl(m, c, r); }, CS().get(), extent,
                 cs, out, Antialias());
  ApplyLook(out);
  return out;
}
