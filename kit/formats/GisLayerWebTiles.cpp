/*
 * Reads web layer definitions and draws the tile services they describe. Read turns a file, or
 * definition text passed in place of a path, into keys; GisCreateWebLayer picks the layer class
 * from them, and the layer reads them again when it opens. The placeholders of the first address
 * decide between a grid of tiles through TileUrl and one image per view through ExportUrl. Both
 * fill their address with GisFillUrlTemplate, and Render follows the mode that doOpen stored.
 */
#include "kit/formats/GisLayerWebTiles.h"

#include "kit/GisCS.h"
#include "kit/GisException.h"
#include "kit/formats/GisLayerWMTS.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {
// Half the side of the EPSG:3857 square in metres, pi times 6378137.
constexpr double kMercatorHalf = 20037508.342789244;
const QString kSuffix = QStringLiteral(".ttkwp");

// Fixed notation keeps exponents out of addresses: 20037508.342789244 becomes "20037508.342789".
QString number(double v) { return QString::number(v, 'f', 6); }

bool isWebAddress(const QString &url) {
  return url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
         url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}
} // namespace

bool GisIsWebLayerDefinition(const QString &path) { return path.endsWith(kSuffix, Qt::CaseInsensitive); }

// Keys of an earlier read are dropped first, so a failed read leaves none behind. Returns false
// with error set when the suffix is wrong, the file cannot be read or no key is found.
bool TGIS_WebLayerDefinition::Read(const QString &path, QString &error) {
  keys_.clear();
  if (!GisIsWebLayerDefinition(path)) {
    error = QStringLiteral("Not a web layer definition: %1").arg(path);
    return false;
  }
  QString text;
  const QString body = path.left(path.size() - kSuffix.size());
  // A line break before the suffix means that the path is itself the definition's text, and no
  // file is opened.
  if (!body.contains('\n') && !body.contains('\r')) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      error = QStringLiteral("Cannot read the layer definition %1").arg(path);
      return false;
    }
    const QByteArray bytes = file.readAll();
    auto utf8 = QStringDecoder(QStringDecoder::Utf8);
    text = utf8(bytes);
    if (utf8.hasError()) text = QString::fromLatin1(bytes);   // older definitions are ANSI
  } else {
    text = body;
  }
  for (QString line : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith('[') || line.startsWith(';') || line.startsWith('#')) continue;
    const int eq = line.indexOf('=');
    if (eq <= 0) continue;
    keys_.insert(line.left(eq).trimmed().toUpper(), line.mid(eq + 1).trimmed());
  }
  if (keys_.isEmpty()) {
    // Shortened because the body may be a whole definition rather than a file name.
    error = QStringLiteral("The layer definition is empty: %1").arg(body.left(200));
    return false;
  }
  return true;
}

void TGIS_WebLayerDefinition::ReadStorage(const QString &path, const QString &storage) {
  QString error;
  if (!Read(path, error)) throw EGIS_Exception(error);
  const QString actual = Value(QStringLiteral("Storage"));
  if (actual.compare(storage, Qt::CaseInsensitive) != 0)
    throw EGIS_Exception(QStringLiteral("Not a %1 layer definition (Storage=%2)").arg(storage, actual));
}

// A missing value, or one that is not wholly a number such as "12px", gives def.
int TGIS_WebLayerDefinition::IntValue(const QString &key, int def) const {
  bool ok = false;
  const int v = Value(key).toInt(&ok);
  return ok ? v : def;
}

// Replaces {name} placeholders in one pass, so braces inside an inserted value are not expanded
// again. The keys of values must be lower case. Unknown placeholders stay as written: with level 3
// and col 5, "/{level}/{Col}.{x}" becomes "/3/5.{x}".
QString GisFillUrlTemplate(const QString &templ, const QMap<QString, QString> &values) {
  static const QRegularExpression re(QStringLiteral("\\{([A-Za-z_]+)\\}"));
  QString out;
  qsizetype last = 0;
  for (auto it = re.globalMatch(templ); it.hasNext();) {
    const auto m = it.next();
    out += templ.mid(last, m.capturedStart() - last);
    const QString key = m.captured(1).toLower();
    out += values.contains(key) ? values.value(key) : m.captured(0);
    last = m.capturedEnd();
  }
  return out + templ.mid(last);
}

// Returns null instead of throwing when the path is no definition, cannot be read or names another
// storage. The layer comes back named but not opened.
std::unique_ptr<TGIS_Layer> GisCreateWebLayer(const QString &name, const QString &path) {
  if (!GisIsWebLayerDefinition(path)) return nullptr;
  TGIS_WebLayerDefinition def;
  QString error;
  if (!def.Read(path, error)) return nullptr;
  const QString storage = def.Value(QStringLiteral("Storage")).toUpper();
  std::unique_ptr<TGIS_Layer> layer;
  if (storage == QLatin1String("WEBTILES")) layer = std::make_unique<TGIS_LayerWebTiles>();
  else if (storage == QLatin1String("WMTS")) layer = std::make_unique<TGIS_LayerWMTS>();
  else return nullptr;
  layer->SetName(name);
  layer->SetPath(path);
  return layer;
}

TGIS_LayerWebTiles::TGIS_LayerWebTiles() = default;
TGIS_LayerWebTiles::~TGIS_LayerWebTiles() = default;

void TGIS_LayerWebTiles::doOpen() {
  TGIS_WebLayerDefinition def;
  def.ReadStorage(Path(), QStringLiteral("WEBTILES"));
  QStringList urls;
  // Gaps in the numbering are allowed; Url1 and Url3 alone give two addresses.
  for (int i = 1; i <= 4; ++i) {
    const QString u = def.Value(QStringLiteral("Url%1").arg(i));
    if (u.isEmpty()) continue;
    if (!isWebAddress(u)) throw EGIS_Exception(QStringLiteral("A tile address must be http or https: Url%1").arg(i));
    urls << u;
  }
  if (urls.isEmpty()) throw EGIS_Exception(QStringLiteral("The web tiles definition names no address (Url1)"));
  const int epsg = def.IntValue(QStringLiteral("EPSG"), 3857);
  auto cs = TGIS_CSFactory::ByEPSG(epsg);
  if (cs->Error()) throw EGIS_Exception(QStringLiteral("Unknown reference system EPSG:%1 in the web tiles definition").arg(epsg));

  // Only the first address is examined, so the others are expected to be of the same kind.
  const QString first = urls.first().toLower();
  const bool tiled = first.contains(QLatin1String("{col}")) || first.contains(QLatin1String("{row}")) ||
                     first.contains(QLatin1String("{level}"));
  // Tiled addresses rely on GisWebMercatorMatrix for their grid, which is in this one system.
  if (tiled && epsg != 3857)
    throw EGIS_Exception(QStringLiteral("Web tiles are read in EPSG:3857 only, not EPSG:%1").arg(epsg));

  // The definition's checks are all done by now, so a rejected definition leaves these fields as
  // they were.
  urls_ = urls;
  epsg_ = epsg;
  perView_ = !tiled;
  tms_ = def.Value(QStringLiteral("Type")).toUpper() == QLatin1String("TMS");
  format_ = def.Value(QStringLiteral("Format"), QStringLiteral("png"));
  startLevel_ = std::clamp(def.IntValue(QStringLiteral("StartLevel"), 0), 0, 30);
  // The end level cannot fall below the start level: StartLevel=5 with EndLevel=3 gives the single
  // level 5.
  endLevel_ = std::clamp(def.IntValue(QStringLiteral("EndLevel"), 20), startLevel_, 30);
  info_ = def.Value(QStringLiteral("Info"));
  copyright_ = def.Value(QStringLiteral("Copyright"));
  if (Name().isEmpty()) SetName(def.Value(QStringLiteral("Name")));
  if (const QString caption = def.Value(QStringLiteral("Caption")); !caption.isEmpty()) SetCaption(caption);
  SetCS(cs);
  matrices_.clear();
  // matrices_[0] belongs to startLevel_, not to level 0, and Render depends on that offset. A
  // per-view service in a system other than EPSG:3857 gets no extent here.
  if (tiled) {
    for (int z = startLevel_; z <= endLevel_; ++z) matrices_.push_back(GisWebMercatorMatrix(z));
    SetExtent({-kMercatorHalf, -kMercatorHalf, kMercatorHalf, kMercatorHalf});
  } else if (epsg == 3857) {
    SetExtent({-kMercatorHalf, -kMercatorHalf, kMercatorHalf, kMercatorHalf});
  }
  // Images made for one view stay in memory; tiles also go to the disk cache.
  openFetcher(!perView_);
  view_.Clear();
}

void TGIS_LayerWebTiles::doClose() {
  view_.Clear();
  matrices_.clear();
  TGIS_LayerWeb::doClose();
}

// Column and row count from the top left and must not be negative, since their sum picks the
// address below.
QUrl TGIS_LayerWebTiles::TileUrl(int level, qint64 col, qint64 row) const {
  if (urls_.isEmpty()) return {};
  const TGIS_TileMatrix m = GisWebMercatorMatrix(level);
  const double tw = m.TileWidth * m.Resolution;
  QMap<QString, QString> v;
  v.insert(QStringLiteral("col"), QString::number(col));
  // TMS counts rows from the bottom: in a matrix 4 tiles high, row 0 becomes 3. The bounds below
  // keep using the unflipped row, because the ground covered is the same.
  v.insert(QStringLiteral("row"), QString::number(tms_ ? m.MatrixHeight - 1 - row : row));
  v.insert(QStringLiteral("level"), QString::number(level));
  v.insert(QStringLiteral("ext"), format_);
  v.insert(QStringLiteral("epsg"), QString::number(epsg_));
  v.insert(QStringLiteral("width"), QString::number(m.TileWidth));
  v.insert(QStringLiteral("height"), QString::number(m.TileHeight));
  // With 256 pixel tiles at resolution 10, tw is 2560, so column 2 runs from OriginX + 5120 to
  // OriginX + 7680. The same width serves for the rows.
  v.insert(QStringLiteral("xmin"), number(m.OriginX + double(col) * tw));
  v.insert(QStringLiteral("xmax"), number(m.OriginX + double(col + 1) * tw));
  v.insert(QStringLiteral("ymax"), number(m.OriginY - double(row) * tw));
  v.insert(QStringLiteral("ymin"), number(m.OriginY - double(row + 1) * tw));
  // Spreads neighbouring tiles over the addresses while a given tile keeps the same one: with four
  // addresses, column 5 and row 6 use index 3.
  const QString &templ = urls_[int((col + row) % urls_.size())];
  return QUrl(GisFillUrlTemplate(templ, v));
}

// The box has to be in the layer's own system, whose code fills {epsg}. Further addresses are not
// used for per-view images.
QUrl TGIS_LayerWebTiles::ExportUrl(const TGIS_Extent &bbox, QSize size) const {
  if (urls_.isEmpty()) return {};
  QMap<QString, QString> v;
  v.insert(QStringLiteral("xmin"), number(bbox.XMin));
  v.insert(QStringLiteral("ymin"), number(bbox.YMin));
  v.insert(QStringLiteral("xmax"), number(bbox.XMax));
  v.insert(QStringLiteral("ymax"), number(bbox.YMax));
  v.insert(QStringLiteral("epsg"), QString::number(epsg_));
  v.insert(QStringLiteral("width"), QString::number(size.width()));
  v.insert(QStringLiteral("height"), QString::number(size.height()));
  v.insert(QStringLiteral("ext"), format_);
  return QUrl(GisFillUrlTemplate(urls_.first(), v));
}

QImage TGIS_LayerWebTiles::Render(const TGIS_Extent &extent, const TGIS_CSCoordinateSystem *cs, QSize size) {
  QImage out(size, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  // Before opening, after closing or for an empty view, the transparent image is the answer.
  if (!IsOpened() || !cache_ || size.isEmpty() || extent.IsEmpty()) return out;
  if (perView_) {
    view_.Render(*cache_, [this](const TGIS_Extent &bbox, QSize s) { return ExportUrl(bbox, s); }, CS().get(), extent,
                 cs, out);
  } else {
    const int start = startLevel_;
    // The index is a position in matrices_, so the start level is added: with StartLevel=3, index
    // 2 asks for level 5.
    GisRenderTiles(*cache_, matrices_, [this, start](int index, qint64 c, qint64 r) { return TileUrl(start + index, c, r); },
                   CS().get(), extent, cs, out, Antialias());
  }
  ApplyLook(out);
  return out;
}
