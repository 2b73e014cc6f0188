#include "kit/formats/GisLayerPixel.h"
#include "kit/formats/GisLayerOGR.h"

#include "kit/GisCS.h"
#include "kit/GisDraw.h"
#include "kit/GisException.h"
#include "kit/GisFileSet.h"
#include "kit/GisGdalCopy.h"
#include "kit/GisViewerBmp.h"
#include "kit/GisVirtualPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QtEndian>

#include <gdal.h>
#include <gdal_priv.h>
#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

namespace {

void gdalInit() { GisGdalRegister(); }

QString gdalError() { return GisGdalLastMessage(QStringLiteral("unknown reason")); }

QString lowerSuffix(const QString &path) { return QFileInfo(path).suffix().toLower(); }

// The names GDAL may read beside an image (.aux.xml, .aux, .ovr, .msk, world files, ...), each of
// which begins with the image's name up to its last dot: those names of its folder, in any
// letter case, as GDAL's sibling list, so that GDAL does not read the folder for every image of a
// catalogue. Empty (GDAL reads the folder itself) outside a folder listing scope.
CPLStringList pixelSiblings(const QString &path) {
  CPLStringList out;
  if (!TGIS_FolderListingScope::Active()) return out;
  const QFileInfo info(path);
  for (const std::string &name : GisFolderNamesStartingWith(info.path(), QFile::encodeName(info.completeBaseName())))
    out.AddString(name.c_str());
  // Not empty: the image is among them.
  return out;
}

// The GDAL drivers of a raster kind, by the file's extension: only its own, so that a file of
// another kind under its name (a VRT, which takes its pixels from any file or server it names)
// is no raster of this kind. Null for a kind the kit does not read.
const char *const *rasterDrivers(const QString &ext) {
  static const char *const tiff[] = {"GTiff", nullptr};
  static const char *const jpeg[] = {"JPEG", nullptr};
  static const char *const png[] = {"PNG", nullptr};
  static const char *const bmp[] = {"BMP", nullptr};
  static const char *const gif[] = {"GIF", "BIGGIF", nullptr};
  // Whichever JPEG 2000 driver this GDAL has; names it lacks are passed over.
  static const char *const jp2[] = {"JP2OpenJPEG", "JP2KAK", "JP2ECW", "JP2MrSID", "JPEG2000", nullptr};
  static const char *const pdf[] = {"PDF", nullptr};
  static const std::pair<const char *, const char *const *> kinds[] = {
      {"tif", tiff}, {"tiff", tiff}, {"jpg", jpeg}, {"jpeg", jpeg}, {"png", png}, {"bmp", bmp},
      {"gif", gif},  {"jp2", jp2},   {"j2k", jp2},  {"pdf", pdf}};
  for (const auto &[e, drivers] : kinds)
    if (ext == QLatin1String(e)) return drivers;
  return nullptr;
}

// GDAL opens an image's overviews (".ovr") and mask (".msk") with whichever driver takes them, a
// VRT's too; it writes them as TIFF files. Another kind of file there is refused with the image.
void requireTiffBeside(const QString &path) {
  const QFileInfo info(path);
  for (const std::string &name : GisFolderNamesStartingWith(info.path(), QFile::encodeName(info.fileName()))) {
    const QString side = info.path() + u'/' + QFile::decodeName(QByteArray::fromStdString(name));
    if (!side.endsWith(QLatin1String(".ovr"), Qt::CaseInsensitive) && !side.endsWith(QLatin1String(".msk"), Qt::CaseInsensitive))
      continue;
    QFile f(side);
    const QByteArray head = f.open(QIODevice::ReadOnly) ? f.read(4) : QByteArray();
    if (head != QByteArray("II*\0", 4) && head != QByteArray("MM\0*", 4) && head != QByteArray("II+\0", 4) &&
        head != QByteArray("MM\0+", 4))
      throw EGIS_Exception(QStringLiteral("Cannot read the raster %1: %2 beside it is no TIFF file, as overviews and masks are")
                               .arg(path, side));
  }
}

// An image may name a file of overviews anywhere (the "OVERVIEW_FILE" of its "OVERVIEWS"
// metadata, in its own tags or its .aux.xml), which GDAL would open, a server's too: such an
// image is not read.
bool namesOverviewsElsewhere(GDALDatasetH ds) { return GDALGetMetadataItem(ds, "OVERVIEW_FILE", "OVERVIEWS") != nullptr; }

bool hasSibling(const CPLStringList &siblings, const QString &name) {
  return siblings.FindString(QFile::encodeName(name).constData()) >= 0;
}

// What a GeoTIFF's first image tells of its place, read from its tags: the raw GeoTIFF keys (key
// directory, double and text parameters) with the byte order, and the pixel-to-map transform of
// its pixel scale and tie point or of its transformation matrix.
struct TiffGeo {
  // Equal keys define the same system, so they name it without GDAL decoding them through
  // PROJ's database for every image of a catalogue. Empty when the file is no TIFF, has no key
  // directory or has ground control points.
  QByteArray keys;
  // Set only where GDAL would take the same transform from the file: no side file that can carry
  // one (.aux.xml, .aux, .tab, world files) and none of GDAL's settings that change the reading.
  bool hasTransform = false;
  double transform[6] = {0, 1, 0, 0, 0, -1};
  // Set only where the first image's directory is one GDAL opens as it stands, with these sizes
  // and bands: the usual sample layouts, codecs and colour kinds, and strips or tiles that cover
  // the image. Anything else is left to GDAL to open (and to refuse).
  bool plain = false;
  int width = 0, height = 0, bands = 0;
};

// The side files by which GDAL may place or describe an image before or instead of its own tags.
bool hasGeoSideFile(const QString &path, const CPLStringList &siblings) {
  const QFileInfo info(path);
  // Mostly the image is the only name of its stem in the folder.
  if (siblings.Count() == 1 && QFile::decodeName(siblings[0]) == info.fileName()) return false;
  const QString stem = info.completeBaseName(), ext = info.suffix();
  QStringList names{info.fileName() + QLatin1String(".aux.xml"), info.fileName() + QLatin1String(".aux"),
                    stem + QLatin1String(".aux"), stem + QLatin1String(".tab"), stem + QLatin1String(".wld"),
                    stem + u'.' + ext + u'w'};
  if (ext.size() >= 2) names << stem + u'.' + ext.front() + ext.back() + u'w';
  for (const QString &name : names) {
    if (siblings.Count() == 0 ? QFileInfo::exists(info.path() + u'/' + name) : hasSibling(siblings, name)) return true;
  }
  return false;
}

// The first image's structure tags, and whether GDAL opens that directory as it stands.
struct TiffLayout {
  struct Tag {
    quint64 id;
    bool values = true;   // false: only the count is asked (offsets, a colour map)
    bool seen = false, ok = false, uniform = true;
    quint64 count = 0, value = 0;   // value: the first one
  };
  Tag width{256}, height{257}, bits{258}, compression{259}, photometric{262}, stripOffsets{273, false}, samples{277},
      rowsPerStrip{278}, stripCounts{279, false}, planar{284}, colourMap{320, false}, tileWidth{322}, tileHeight{323},
      tileOffsets{324, false}, tileCounts{325, false}, sampleFormat{339}, subfileType{254};
  Tag *find(quint64 id) {
    for (Tag *t : {&width, &height, &bits, &compression, &photometric, &stripOffsets, &samples, &rowsPerStrip,
                   &stripCounts, &planar, &colourMap, &tileWidth, &tileHeight, &tileOffsets, &tileCounts, &sampleFormat,
                   &subfileType})
      if (t->id == id) return t;
    return nullptr;
  }
  // A tag that is absent, or one whole value the same for every sample.
  static bool single(const Tag &t, quint64 fallback, quint64 &v) {
    if (!t.seen) return (v = fallback), true;
    v = t.value;
    return t.ok && t.uniform;
  }
  bool plain(int &w, int &h, int &bands) const {
    quint64 bps, comp, photo, spp, planarConfig, format, rps, subfile;
    if (!width.ok || !height.ok || !photometric.ok || width.count != 1 || height.count != 1) return false;
    // The first image is the full one: no overview, page or mask.
    if (!single(subfileType, 0, subfile) || subfile != 0) return false;
    if (!single(bits, 1, bps) || !single(compression, 1, comp) || !single(samples, 1, spp) ||
        !single(planar, 1, planarConfig) || !single(sampleFormat, 1, format) || !single(rowsPerStrip, height.value, rps))
      return false;
    photo = photometric.value;
    const quint64 cols = width.value, rows = height.value;
    if (cols < 1 || rows < 1 || cols > quint64(std::numeric_limits<int>::max()) ||
        rows > quint64(std::numeric_limits<int>::max()) || spp < 1 || spp > 256)
      return false;
    if ((bits.seen && bits.count != spp) || (sampleFormat.seen && sampleFormat.count != spp)) return false;
    const bool integer = (format == 1 || format == 2) && (bps == 8 || bps == 16 || bps == 32);
    const bool real = format == 3 && (bps == 32 || bps == 64);
    if (!integer && !real) return false;
    // No compression, LZW, deflate, PackBits, JPEG.
    if (comp != 1 && comp != 5 && comp != 8 && comp != 32946 && comp != 32773 && !(comp == 7 && bps == 8 && format == 1))
      return false;
    if (planarConfig != 1 && planarConfig != 2) return false;
    // Grey, RGB, a palette, or YCbCr in JPEG: the bands are the samples.
    const bool colours = photo <= 1 || (photo == 2 && spp >= 3) ||
                         (photo == 3 && spp == 1 && colourMap.seen && bps <= 16 && format == 1) ||
                         (photo == 6 && comp == 7 && spp == 3);
    if (!colours) return false;
    const quint64 planes = planarConfig == 2 ? spp : 1;
    const bool tiled = tileWidth.seen || tileHeight.seen || tileOffsets.seen || tileCounts.seen;
    quint64 pieces;
    const Tag *offsets, *counts;
    if (tiled) {
      if (stripOffsets.seen || !tileWidth.ok || !tileHeight.ok || tileWidth.value < 1 || tileHeight.value < 1 ||
          tileWidth.value % 16 || tileHeight.value % 16)
        return false;
      pieces = ((cols + tileWidth.value - 1) / tileWidth.value) * ((rows + tileHeight.value - 1) / tileHeight.value);
      offsets = &tileOffsets;
      counts = &tileCounts;
    } else {
      if (rps < 1) return false;
      pieces = (rows + std::min(rps, rows) - 1) / std::min(rps, rows);
      offsets = &stripOffsets;
      counts = &stripCounts;
    }
    if (!offsets->ok || !counts->ok || offsets->count != pieces * planes || counts->count != pieces * planes) return false;
    w = int(cols);
    h = int(rows);
    bands = int(spp);
    return true;
  }
};

TiffGeo readTiffGeo(const QString &path, const CPLStringList &siblings) {
  TiffGeo out;
  if (hasGeoSideFile(path, siblings)) return out;
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // The directory and its values mostly lie in the file's first few kilobytes: one read.
  char start[4096];
  const qint64 startSize = ::pread(fd, start, sizeof start, 0);
  auto readAt = [fd, &start, startSize](quint64 offset, qint64 size) {
    if (offset + quint64(size) <= quint64(std::max<qint64>(startSize, 0))) return QByteArray(start + offset, size);
    QByteArray data(size, Qt::Uninitialized);
    return ::pread(fd, data.data(), size_t(size), off_t(offset)) == size ? data : QByteArray();
  };
  const QByteArray head = readAt(0, 16);
  if (head.size() < 16) return out;
  const bool le = head.startsWith("II");
  if (!le && !head.startsWith("MM")) return out;
  auto u16 = [le](const char *p) -> quint64 { return le ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p); };
  auto u32 = [le](const char *p) -> quint64 { return le ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p); };
  auto u64 = [le](const char *p) -> quint64 { return le ? qFromLittleEndian<quint64>(p) : qFromBigEndian<quint64>(p); };
  auto f64 = [&](const char *p) {
    const quint64 bits = u64(p);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  };
  const quint64 magic = u16(head.constData() + 2);
  const bool big = magic == 43;
  if (magic != 42 && !(big && head.size() == 16)) return out;
  const qint64 countSize = big ? 8 : 2, entrySize = big ? 20 : 12, inlineSize = big ? 8 : 4;
  const quint64 ifd = big ? u64(head.constData() + 8) : u32(head.constData() + 4);
  const QByteArray countBytes = readAt(ifd, countSize);
  if (countBytes.size() != countSize) return out;
  const quint64 count = big ? u64(countBytes.constData()) : u16(countBytes.constData());
  if (count == 0 || count > 4096) return out;
  const QByteArray entries = readAt(ifd + quint64(countSize), qint64(count) * entrySize);
  if (entries.size() != qint64(count) * entrySize) return out;
  QByteArray key(le ? "GTIFF:II" : "GTIFF:MM");
  bool directory = false;
  QByteArray keyDirectory, scale, tie, matrix;
  TiffLayout layout;
  for (quint64 i = 0; i < count; ++i) {
    const char *e = entries.constData() + i * entrySize;
    const quint64 tag = u16(e);
    const quint64 type = u16(e + 2);
    const quint64 n = big ? u64(e + 4) : u32(e + 4);
    if (TiffLayout::Tag *t = layout.find(tag)) {
      // Whole numbers (SHORT, LONG, LONG8); a value of several samples is read whole.
      const quint64 size = type == 3 ? 2 : type == 4 ? 4 : type == 16 ? 8 : 0;
      const char *value = e + 4 + (big ? 8 : 4);
      const qint64 bytes = t->values ? qint64(std::min<quint64>(n, 1024) * size) : 0;
      const QByteArray data = bytes <= inlineSize ? QByteArray(value, bytes) : readAt(big ? u64(value) : u32(value), bytes);
      t->seen = true;
      t->count = n;
      t->ok = size != 0 && n >= 1 && data.size() == bytes;
      for (qint64 k = 0; t->ok && k < bytes / qint64(size); ++k) {
        const char *v = data.constData() + k * qint64(size);
        const quint64 x = size == 2 ? u16(v) : size == 4 ? u32(v) : u64(v);
        if (k == 0) t->value = x;
        t->uniform = t->uniform && x == t->value;
      }
      continue;
    }
    const bool geo = tag == 34735 || tag == 34736 || tag == 34737;   // key directory, doubles, texts
    const bool place = tag == 33550 || tag == 33922 || tag == 34264;   // pixel scale, tie points, matrix
    if (!geo && !place) continue;
    const quint64 typeSize = type == 3 ? 2 : type == 12 ? 8 : type == 2 ? 1 : 0;   // SHORT, DOUBLE, ASCII
    if (typeSize == 0 || n > (1u << 20) || (place && type != 12)) return {};
    const qint64 bytes = qint64(n * typeSize);
    const char *value = e + 4 + (big ? 8 : 4);
    const QByteArray data = bytes <= inlineSize ? QByteArray(value, bytes) : readAt(big ? u64(value) : u32(value), bytes);
    if (data.size() != bytes) return {};
    if (tag == 33550) scale = data;
    else if (tag == 33922) tie = data;
    else if (tag == 34264) matrix = data;
    if (!geo) continue;
    if (tag == 34735) keyDirectory = data;
    key += '|' + QByteArray::number(tag) + ':' + QByteArray::number(bytes) + ':' + data;
    directory = directory || tag == 34735;
  }
  // Tie points without a scale or matrix are ground control points, which GDAL reads itself.
  if (tie.size() > 6 * 8 && scale.isEmpty() && matrix.isEmpty()) return out;
  if (directory) out.keys = key;
  out.plain = layout.plain(out.width, out.height, out.bands);

  // The raster type key: a pixel's corner or its centre at the tie point.
  bool pixelIsPoint = false;
  if (keyDirectory.size() >= 8) {
    const quint64 keys = u16(keyDirectory.constData() + 6);
    for (quint64 k = 0; k < keys && qint64(8 + k * 8 + 8) <= keyDirectory.size(); ++k) {
      const char *entry = keyDirectory.constData() + 8 + k * 8;
      if (u16(entry) == 1025 && u16(entry + 2) == 0) pixelIsPoint = u16(entry + 6) == 2;
    }
  }
  // GDAL's settings that change the reading of these tags leave it to GDAL.
  for (const char *option : {"GTIFF_GEOREF_SOURCES", "GTIFF_POINT_GEO_IGNORE", "GTIFF_HONOUR_NEGATIVE_SCALEY",
                             "GDAL_GEOREF_SOURCES", "GDAL_PAM_ENABLED", "GDAL_PAM_PROXY_DIR"})
    if (CPLGetConfigOption(option, nullptr)) return out;
  double *gt = out.transform;
  if (scale.size() >= 16 && tie.size() == 6 * 8) {
    const double sx = f64(scale.constData()), sy = f64(scale.constData() + 8);
    // A negative or zero scale is one GDAL reads its own way.
    if (!(sx > 0) || !(sy > 0)) return out;
    const char *t = tie.constData();
    gt[1] = sx;
    gt[2] = 0;
    gt[4] = 0;
    gt[5] = -sy;
    gt[0] = f64(t + 24) - f64(t) * gt[1];
    gt[3] = f64(t + 32) - f64(t + 8) * gt[5];
  } else if (scale.isEmpty() && tie.isEmpty() && matrix.size() == 16 * 8) {
    const char *m = matrix.constData();
    const double g[6] = {f64(m + 3 * 8), f64(m), f64(m + 8), f64(m + 7 * 8), f64(m + 4 * 8), f64(m + 5 * 8)};
    std::copy(g, g + 6, gt);
  } else {
    return out;
  }
  if (pixelIsPoint) {
    gt[0] -= gt[1] * 0.5 + gt[2] * 0.5;
    gt[3] -= gt[4] * 0.5 + gt[5] * 0.5;
  }
  out.hasTransform = std::all_of(gt, gt + 6, [](double v) { return std::isfinite(v); });
  return out;
}

uint8_t clampByte(double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

// The colours of a zone text; false when it is no zone.
bool parseZone(const QString &zone, TGIS_Color &from, TGIS_Color &to) {
  QStringList parts = zone.split(',', Qt::SkipEmptyParts);
  for (auto &p : parts) p = p.trimmed();
  bool rgb = false;
  if (!parts.isEmpty()) {
    const QString last = parts.last().toLower();
    if (last == QLatin1String("rgb") || last == QLatin1String("bgr")) {
      rgb = last == QLatin1String("rgb");
      parts.removeLast();
    }
  }
  if (parts.isEmpty() || parts.size() > 2) return false;
  if (!GisParseZoneColor(parts[0], rgb, from)) return false;
  to = from;
  return parts.size() == 1 || GisParseZoneColor(parts[1], rgb, to);
}

// Affine geotransform of a raster, pixel <-> map.
struct GeoTransform {
  double gt[6] = {0, 1, 0, 0, 0, -1};
  double inv[6] = {0, 1, 0, 0, 0, -1};
  bool set(const double *g) {
    std::copy(g, g + 6, gt);
    return GDALInvGeoTransform(gt, inv) != 0;
  }
  void toPixel(double x, double y, double &col, double &row) const {
    col = inv[0] + inv[1] * x + inv[2] * y;
    row = inv[3] + inv[4] * x + inv[5] * y;
  }
  void toMap(double col, double row, double &x, double &y) const {
    x = gt[0] + gt[1] * col + gt[2] * row;
    y = gt[3] + gt[4] * col + gt[5] * row;
  }
};

// Pixel and web layers draw themselves whole into the frame; the renderer applies the layer's
// opacity.
class PixelDrawJob : public TGIS_LayerDrawJob {
public:
  explicit PixelDrawJob(TGIS_LayerPixel &layer) : layer_(layer) {}
  bool Step(TGIS_DrawContext &ctx, const QDeadlineTimer &) override {
    if (ctx.Cancelled() || !ctx.Painter) return true;
    const QImage img = layer_.Render(ctx.Extent, ctx.CS.get(), ctx.PixelSize);
    ctx.Painter->drawImage(0, 0, img);
    return true;
  }

private:
  TGIS_LayerPixel &layer_;
};

} // namespace

TGIS_WarpGrid::TGIS_WarpGrid(const TGIS_Extent &view, QSize size, const TGIS_CSCoordinateSystem *viewCS,
                             const TGIS_CSCoordinateSystem *sourceCS, const ToSource &toSource)
    : w_(std::max(1, size.width())), h_(std::max(1, size.height())) {
  gw_ = (w_ + step_ - 1) / step_ + 1;
  gh_ = (h_ + step_ - 1) / step_ + 1;
  col_.resize(size_t(gw_ * gh_));
  row_.resize(size_t(gw_ * gh_));
  ok_.assign(size_t(gw_ * gh_), 0);
  const bool reproject = !GisIsSameCS(viewCS, sourceCS);
  const double xres = view.Width() / w_, yres = view.Height() / h_;
  for (int j = 0; j < gh_; ++j) {
    for (int i = 0; i < gw_; ++i) {
      const TGIS_Point vp{view.XMin + std::min(i * step_, w_) * xres, view.YMax - std::min(j * step_, h_) * yres};
      TGIS_Point sp = vp;
      if (reproject && !sourceCS->TryFromCS(*viewCS, vp, sp)) continue;
      double col, row;
      toSource(sp.X, sp.Y, col, row);
      if (!std::isfinite(col) || !std::isfinite(row)) continue;
      const size_t k = size_t(j * gw_ + i);
      col_[k] = col;
      row_[k] = row;
      ok_[k] = 1;
      c0_ = std::min(c0_, col);
      c1_ = std::max(c1_, col);
      r0_ = std::min(r0_, row);
      r1_ = std::max(r1_, row);
    }
  }
  double sum = 0;
  int n = 0;
  for (int j = 0; j < gh_; ++j)
    for (int i = 0; i + 1 < gw_; ++i) {
      const size_t k = size_t(j * gw_ + i);
      const double span = std::min(step_, w_ - i * step_);
      if (!ok_[k] || !ok_[k + 1] || span <= 0) continue;
      sum += std::hypot(col_[k + 1] - col_[k], row_[k + 1] - row_[k]) / span;
      ++n;
    }
  perPixel_ = n ? sum / n : 1.0;
}

bool TGIS_WarpGrid::At(int x, int y, double &col, double &row) const {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return false;
  const int i = x / step_, j = y / step_;
  const size_t k00 = size_t(j * gw_ + i), k10 = k00 + 1, k01 = k00 + size_t(gw_), k11 = k01 + 1;
  if (!ok_[k00] || !ok_[k10] || !ok_[k01] || !ok_[k11]) return false;
  const double fx = (x + 0.5 - i * step_) / std::min(step_, w_ - i * step_);
  const double fy = (y + 0.5 - j * step_) / std::min(step_, h_ - j * step_);
  col = (col_[k00] * (1 - fx) + col_[k10] * fx) * (1 - fy) + (col_[k01] * (1 - fx) + col_[k11] * fx) * fy;
  row = (row_[k00] * (1 - fx) + row_[k10] * fx) * (1 - fy) + (row_[k01] * (1 - fx) + row_[k11] * fx) * fy;
  return true;
}

bool TGIS_WarpGrid::SourceBounds(double &c0, double &r0, double &c1, double &r1) const {
  if (c0_ > c1_ || r0_ > r1_) return false;
  c0 = c0_;
  r0 = r0_;
  c1 = c1_;
  r1 = r1_;
  return true;
}

struct TGIS_LayerPixel::Gdal {
  // GDAL opens the file from the first read of pixels or band details on; before that only
  // where the layer's open could not read the file's own tags: a catalogue holds hundreds of
  // images it mostly never draws.
  QByteArray file;
  const char *const *drivers = nullptr;   // rasterDrivers of its kind
  int width = 0, height = 0, bands = 0;   // as the layer's open found them
  mutable GDALDatasetH ds = nullptr;
  mutable std::once_flag reopened;
  std::once_flag bandsRead;
  GeoTransform geo;
  std::vector<GDALDataType> types;
  std::vector<double> minv, maxv;   // display range of non-byte bands
  int red = -1, green = -1, blue = -1, alpha = -1;   // band indices (0-based); grey = red
  bool hasNoData = false;
  ~Gdal() {
    if (ds) GDALClose(ds);
  }
  // Null when the file no longer opens, or no longer holds the raster the layer opened.
  GDALDatasetH dataset() const {
    std::call_once(reopened, [this] {
      if (ds) return;
      CPLErrorReset();
      ds = GDALOpenEx(file.constData(), GDAL_OF_RASTER | GDAL_OF_READONLY, drivers, nullptr, nullptr);
      if (!ds) {
        qWarning("Cannot read the raster %s: %s", file.constData(), qUtf8Printable(gdalError()));
      } else if (namesOverviewsElsewhere(ds)) {
        qWarning("The raster %s names overviews in another file and is not read", file.constData());
        GDALClose(ds);
        ds = nullptr;
      } else if (GDALGetRasterXSize(ds) != width || GDALGetRasterYSize(ds) != height || GDALGetRasterCount(ds) != bands) {
        qWarning("The raster %s is no longer the one opened: %dx%d pixels in %d bands", file.constData(),
                 GDALGetRasterXSize(ds), GDALGetRasterYSize(ds), GDALGetRasterCount(ds));
        GDALClose(ds);
        ds = nullptr;
      }
    });
    return ds;
  }
  double toByte(int band, double v) const {
    if (types[size_t(band)] == GDT_Byte) return v;
    const double lo = minv[size_t(band)], hi = maxv[size_t(band)];
    return hi > lo ? (v - lo) * 255.0 / (hi - lo) : 0;
  }
  // Reads all bands at one pixel.
  bool readPixel(int col, int row, std::vector<double> &values) const {
    GDALDatasetH ds = dataset();
    if (!ds) return false;
    const int n = GDALGetRasterCount(ds);
    values.assign(size_t(n), 0);
    for (int b = 0; b < n; ++b) {
      if (GDALRasterIO(GDALGetRasterBand(ds, b + 1), GF_Read, col, row, 1, 1, &values[size_t(b)], 1, 1,
                       GDT_Float64, 0, 0) != CE_None)
        return false;
    }
    return true;
  }
};

bool GisIsSameCS(const TGIS_CSCoordinateSystem *a, const TGIS_CSCoordinateSystem *b) {
  if (!a || !b || a->IsNone() || b->IsNone() || a->Error() || b->Error()) return true;
  return a == b || a->IsSame(*b);
}

void GisRegisterPixelDrawer() {
  GisRegisterLayerDrawer(
      [](const TGIS_Layer &l) { return dynamic_cast<const TGIS_LayerPixel *>(&l) != nullptr; },
      [](TGIS_Layer &l, TGIS_DrawContext &) -> std::unique_ptr<TGIS_LayerDrawJob> {
        return std::make_unique<PixelDrawJob>(static_cast<TGIS_LayerPixel &>(l));
      });
}

// Its sections are made pixel ones at once, not vector ones first: a catalogue makes hundreds.
TGIS_LayerPixel::TGIS_LayerPixel() : TGIS_Layer(TGIS_ParamsList::CreatePixel()) { PrepareZones(); }
TGIS_LayerPixel::~TGIS_LayerPixel() = default;

int TGIS_LayerPixel::RealBitCount() const {
  loadBands();
  return realBitCount_;
}

std::array<TGIS_Color, 256> &TGIS_LayerPixel::Palette() {
  loadBands();
  return palette_;
}

const std::array<TGIS_Color, 256> &TGIS_LayerPixel::Palette() const {
  loadBands();
  return palette_;
}

bool TGIS_LayerPixel::HasPalette() const {
  loadBands();
  return hasPalette_;
}

double TGIS_LayerPixel::NoDataValue() const {
  loadBands();
  return noData_;
}

TGIS_ParamsPixel &TGIS_LayerPixel::PixelParams() { return ParamsList()->ParamsPixel()->Pixel; }
const TGIS_ParamsPixel &TGIS_LayerPixel::PixelParams() const { return ParamsList()->ParamsPixel()->Pixel; }

void TGIS_LayerPixel::SetBrightness(int percent) { PixelParams().Brightness = std::clamp(percent, -100, 100); }

bool GisParseZoneColor(const QString &text, bool rgbOrder, TGIS_Color &color) {
  QString t = text.trimmed();
  if (t.startsWith('$') || t.startsWith('#')) t = t.mid(1);
  else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) t = t.mid(2);
  if (t.isEmpty() || t.size() > 8) return false;
  bool ok = false;
  const uint32_t v = t.toUInt(&ok, 16);
  if (!ok) return false;
  const uint8_t lo = uint8_t(v), mid = uint8_t(v >> 8), hi = uint8_t(v >> 16);
  color = rgbOrder ? TGIS_Color::FromRGB(hi, mid, lo) : TGIS_Color::FromRGB(lo, mid, hi);
  return true;
}

QString GisTransparentZoneText(const TGIS_Color &c) {
  const QString one = QStringLiteral("$FF%1%2%3")
                          .arg(c.B(), 2, 16, QChar('0'))
                          .arg(c.G(), 2, 16, QChar('0'))
                          .arg(c.R(), 2, 16, QChar('0'))
                          .toUpper();
  return one + ',' + one;
}

void TGIS_LayerPixel::PrepareZones() {
  const TGIS_ParamsPixel &params = PixelParams();
  brightness_ = std::clamp(params.Brightness, -100, 100);
  contrast_ = std::clamp(params.Contrast, -100, 100);
  redTransp_.fill(0);
  greenTransp_.fill(0);
  blueTransp_.fill(0);
  int bit = 0;
  for (const QString &zone : params.TransparentZones) {
    if (bit >= 64) break;
    TGIS_Color a, b;
    if (!parseZone(zone, a, b)) continue;
    const uint64_t mask = uint64_t(1) << bit++;
    auto mark = [mask](TGIS_TransparencyTable &t, int x, int y) {
      for (int v = std::min(x, y); v <= std::max(x, y); ++v) t[size_t(v)] |= mask;
    };
    mark(redTransp_, a.R(), b.R());
    mark(greenTransp_, a.G(), b.G());
    mark(blueTransp_, a.B(), b.B());
  }
  auto buildMap = [](std::array<uint8_t, 256> &map, const QStringList &zones) {
    for (int v = 0; v < 256; ++v) map[size_t(v)] = uint8_t(v);
    for (const QString &zone : zones) {
      const QStringList p = zone.split(',');
      if (p.size() != 4) continue;
      int n[4];
      bool ok = true;
      for (int i = 0; i < 4 && ok; ++i) {
        n[i] = p[i].trimmed().toInt(&ok);
        ok = ok && n[i] >= 0 && n[i] <= 255;
      }
      if (!ok) continue;
      const int a1 = std::min(n[0], n[1]), a2 = std::max(n[0], n[1]);
      for (int v = a1; v <= a2; ++v)
        map[size_t(v)] = a1 == a2 ? uint8_t(n[2]) : clampByte(n[2] + double(v - a1) * (n[3] - n[2]) / (a2 - a1));
    }
  };
  buildMap(redMap_, params.RedMapZones);
  buildMap(greenMap_, params.GreenMapZones);
  buildMap(blueMap_, params.BlueMapZones);
}

TGIS_Color TGIS_LayerPixel::lookColor(TGIS_Color c, bool &transparent) const {
  const uint8_t r = redMap_[c.R()], g = greenMap_[c.G()], b = blueMap_[c.B()];
  transparent = (redTransp_[r] & greenTransp_[g] & blueTransp_[b]) != 0;
  if (brightness_ == 0 && contrast_ == 0) return TGIS_Color::FromARGB(c.A(), r, g, b);
  // Contrast stretches about the middle grey, brightness shifts.
  const double k = 1.0 + contrast_ / 100.0, add = brightness_ * 255.0 / 100.0;
  auto tone = [&](uint8_t v) { return clampByte((v - 127.5) * k + 127.5 + add); };
  return TGIS_Color::FromARGB(c.A(), tone(r), tone(g), tone(b));
}

void TGIS_LayerPixel::ApplyLook(QImage &image) {
  PrepareZones();
  const QImage::Format format = image.format();
  if (format != QImage::Format_ARGB32) image = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      bool transparent = false;
      const TGIS_Color c = lookColor(TGIS_Color(line[x]), transparent);
      line[x] = qRgba(c.R(), c.G(), c.B(), transparent ? 0 : c.A());
    }
  }
  if (format != QImage::Format_ARGB32) image = image.convertToFormat(format);
}

bool TGIS_LayerPixel::pixelColor(const double *values, TGIS_Color &color) const {
  const Gdal &g = *gdal_;
  if (g.hasNoData && (values[0] == noData_ || (std::isnan(values[0]) && std::isnan(noData_)))) return false;
  if (std::isnan(values[0])) return false;
  uint8_t a = 255;
  if (g.alpha >= 0) a = clampByte(g.toByte(g.alpha, values[g.alpha]));
  if (hasPalette_) {
    const int idx = std::clamp(int(values[0]), 0, 255);
    const TGIS_Color p = palette_[size_t(idx)];
    color = TGIS_Color::FromARGB(uint8_t(p.A() * a / 255), p.R(), p.G(), p.B());
  } else if (g.green < 0) {
    const uint8_t v = clampByte(g.toByte(g.red, values[g.red]));
    color = TGIS_Color::FromARGB(a, v, v, v);
  } else {
    color = TGIS_Color::FromARGB(a, clampByte(g.toByte(g.red, values[g.red])),
                                 clampByte(g.toByte(g.green, values[g.green])),
                                 clampByte(g.toByte(g.blue, values[g.blue])));
  }
  return true;
}

void TGIS_LayerPixel::doOpen() {
  gdalInit();
  const QString path = FilePath();
  // A save a crash interrupted is finished before the picture is read.
  GisRecoverFileSet(path, {});
  const QString ext = lowerSuffix(path);
  if (ext == QLatin1String("ecw") || ext == QLatin1String("sid"))
    throw EGIS_Exception(QStringLiteral("%1 images cannot be read on this system: %2")
                             .arg(ext == QLatin1String("ecw") ? QStringLiteral("ECW") : QStringLiteral("MrSID"), path));
  if (ext == QLatin1String("ttkps"))
    throw EGIS_Exception(QStringLiteral("Pixel stores (.ttkps) cannot be read on this system: %1").arg(path));
  // A file written since the folder's names were read is still opened.
  if (!GisFileExists(path) && !QFileInfo::exists(path) && !path.contains(QChar::ReplacementCharacter))
    throw EGIS_Exception(QStringLiteral("The raster file does not exist: %1").arg(path));
  GisRequireDataFile(path);
  const char *const *drivers = rasterDrivers(ext);
  if (!drivers) throw EGIS_Exception(QStringLiteral("Cannot read the raster %1: the kit reads no raster of this kind").arg(path));
  requireTiffBeside(path);

  const CPLStringList siblings = pixelSiblings(path);
  // The file's own tags give the size, transform and system without GDAL reading all of the
  // file's directory, georeference and side files (that reading is most of the time an image
  // takes to open); GDAL opens it where they do not, or only in part.
  const TiffGeo tiff = readTiffGeo(path, siblings);
  auto g = std::make_unique<Gdal>();
  g->file = QFile::encodeName(path);
  g->drivers = drivers;
  struct Closer {
    GDALDatasetH &ds;
    ~Closer() {
      if (ds) GDALClose(ds);
      ds = nullptr;
    }
  } closer{g->ds};
  const auto openGdal = [&]() -> GDALDatasetH {
    if (g->ds) return g->ds;
    CPLErrorReset();
    g->ds = GDALOpenEx(g->file.constData(), GDAL_OF_RASTER | GDAL_OF_READONLY, g->drivers, nullptr,
                       siblings.Count() == 0 ? nullptr : siblings.List());
    if (!g->ds) {
      // No driver of the kind took the file: no reason from GDAL, and the user's text says why.
      if (GisGdalLastMessage({}).isEmpty()) throw EGIS_Exception(GisUnreadableFileText(path));
      throw EGIS_Exception(QStringLiteral("Cannot read the raster %1: %2").arg(path, gdalError()));
    }
    if (namesOverviewsElsewhere(g->ds))
      throw EGIS_Exception(QStringLiteral("Cannot read the raster %1: it names overviews in another file").arg(path));
    return g->ds;
  };
  if (tiff.plain && tiff.hasTransform && !tiff.keys.isEmpty()) {
    width_ = tiff.width;
    height_ = tiff.height;
    bandsCount_ = tiff.bands;
  } else {
    GDALDatasetH ds = openGdal();
    width_ = GDALGetRasterXSize(ds);
    height_ = GDALGetRasterYSize(ds);
    bandsCount_ = GDALGetRasterCount(ds);
    if (bandsCount_ < 1) throw EGIS_Exception(QStringLiteral("The file holds no raster: %1").arg(path));
  }
  g->width = width_;
  g->height = height_;
  g->bands = bandsCount_;
  double gt[6];
  if (tiff.hasTransform) std::copy(tiff.transform, tiff.transform + 6, gt);
  if (!(tiff.hasTransform || GDALGetGeoTransform(openGdal(), gt) == CE_None) || !g->geo.set(gt)) {
    // No georeference: pixel units, origin at the lower left.
    const double plain[6] = {0, 1, 0, double(height_), 0, -1};
    g->geo.set(plain);
  }
  TGIS_Extent box;
  for (auto [c, r] : {std::pair{0, 0}, {width_, 0}, {0, height_}, {width_, height_}}) {
    double x, y;
    g->geo.toMap(c, r, x, y);
    box = GisExtentAdd(box, {x, y});
  }
  SetExtent(box);

  // The system: the file's own, else a .prj beside it, else what the caller set.
  auto fileCS = [&openGdal]() -> TGIS_CSCoordinateSystemPtr {
    GDALDatasetH ds = openGdal();
    const char *wkt = GDALGetProjectionRef(ds);
    if (!wkt || !*wkt) return nullptr;
    TGIS_CSCoordinateSystemPtr cs;
    if (OGRSpatialReferenceH srs = GDALGetSpatialRef(ds)) {
      const char *auth = OSRGetAuthorityName(srs, nullptr);
      const char *code = OSRGetAuthorityCode(srs, nullptr);
      if (auth && code && QByteArray(auth).toUpper() == "EPSG") cs = TGIS_CSFactory::ByEPSG(atoi(code));
    }
    if (!cs || cs->Error()) cs = TGIS_CSFactory::ByWKT(QString::fromUtf8(wkt));
    return cs;
  };
  // Ground control points give GDAL no system of the image, whatever the keys say. Keys are only
  // taken where GDAL reads the system from them: no PAM side file, whose system comes first.
  const QByteArray keys = tiff.keys.isEmpty() || (!tiff.hasTransform && GDALGetGCPCount(openGdal()) != 0) ? QByteArray() : tiff.keys;
  const TGIS_CSCoordinateSystemPtr own = keys.isEmpty() ? fileCS() : TGIS_CSFactory::ByDefinitionKey(keys, fileCS);
  if (own) {
    if (!own->Error()) SetCS(own);
  } else if (const QString prj = QFileInfo(path).path() + '/' + QFileInfo(path).completeBaseName() + ".prj";
             GisFileExists(prj)) {
    auto cs = TGIS_CSFactory::ByWKTFile(prj);
    if (!cs->Error()) SetCS(cs);
  }

  gdal_ = std::move(g);
  built_ = false;
}

void TGIS_LayerPixel::loadBands() const {
  if (!gdal_) return;
  // Band details are read on first need, not at open: GDAL reads the file's whole georeference and
  // side files for them, which a catalogue of images mostly never needs. Once, from whichever
  // thread comes first (drawing runs on a worker).
  std::call_once(gdal_->bandsRead, [this] {
    Gdal *g = gdal_.get();
    GDALDatasetH ds = g->dataset();
    if (!ds) return;   // nothing is drawn from a file that no longer opens
    const int bands = bandsCount_;
    int bits = 0;
    for (int b = 0; b < bands; ++b) {
      GDALRasterBandH band = GDALGetRasterBand(ds, b + 1);
      const GDALDataType t = GDALGetRasterDataType(band);
      g->types.push_back(t);
      bits += GDALGetDataTypeSizeBits(t);
      double mm[2] = {0, 255};
      if (t != GDT_Byte) GDALComputeRasterMinMax(band, TRUE, mm);
      g->minv.push_back(mm[0]);
      g->maxv.push_back(mm[1]);
      switch (GDALGetRasterColorInterpretation(band)) {
      case GCI_RedBand: g->red = b; break;
      case GCI_GreenBand: g->green = b; break;
      case GCI_BlueBand: g->blue = b; break;
      case GCI_AlphaBand: g->alpha = b; break;
      default: break;
      }
    }
    if (bands >= 3 && (g->red < 0 || g->green < 0 || g->blue < 0)) {
      g->red = 0;
      g->green = 1;
      g->blue = 2;
    } else if (bands < 3) {
      g->red = 0;
      g->green = g->blue = -1;
    }
    realBitCount_ = bits;

    GDALRasterBandH first = GDALGetRasterBand(ds, 1);
    hasPalette_ = false;
    palette_.fill(TGIS_Color(0xFF000000u));
    if (GDALColorTableH ct = GDALGetRasterColorTable(first);
        ct && GDALGetPaletteInterpretation(ct) == GPI_RGB && g->types[0] == GDT_Byte) {
      hasPalette_ = true;
      realBitCount_ = 8;
      const int n = std::min(256, GDALGetColorEntryCount(ct));
      for (int i = 0; i < n; ++i) {
        const GDALColorEntry *e = GDALGetColorEntry(ct, i);
        palette_[size_t(i)] = TGIS_Color::FromARGB(uint8_t(e->c4), uint8_t(e->c1), uint8_t(e->c2), uint8_t(e->c3));
      }
    }
    int hasNoData = 0;
    const double nd = GDALGetRasterNoDataValue(first, &hasNoData);
    g->hasNoData = hasNoData != 0;
    noData_ = g->hasNoData ? nd : GIS_GRID_NOVALUE;
  });
}

void TGIS_LayerPixel::doClose() {
  gdal_.reset();
  bitmap_ = QImage();
  built_ = false;
  width_ = height_ = bandsCount_ = realBitCount_ = 0;
  hasPalette_ = false;
  TGIS_Layer::doClose();
}

QImage TGIS_LayerPixel::Render(const TGIS_Extent &extent, const TGIS_CSCoordinateSystem *cs, QSize size) {
  QImage out(size, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  if (!IsOpened() || !gdal_ || size.isEmpty() || extent.IsEmpty()) return out;
  loadBands();
  PrepareZones();
  const Gdal &g = *gdal_;
  const TGIS_CSCoordinateSystem *lcs = CS().get();
  const bool reproject = !GisIsSameCS(lcs, cs);
  const int w = size.width(), h = size.height();

  const TGIS_WarpGrid grid(extent, size, reproject ? cs : nullptr, reproject ? lcs : nullptr,
                           [&g](double x, double y, double &col, double &row) { g.geo.toPixel(x, y, col, row); });
  double c0, r0, c1, r1;
  if (!grid.SourceBounds(c0, r0, c1, r1)) return out;
  const int wx0 = std::max(0, int(std::floor(c0)) - 1), wy0 = std::max(0, int(std::floor(r0)) - 1);
  const int wx1 = std::min(width_, int(std::ceil(c1)) + 1), wy1 = std::min(height_, int(std::ceil(r1)) + 1);
  if (wx1 <= wx0 || wy1 <= wy0) return out;
  const int winW = wx1 - wx0, winH = wy1 - wy0;

  // Read at about the output's resolution (GDAL uses overviews where the file has them).
  const double perOut = std::max(1.0, grid.SourcePerPixel());
  const int bufW = std::clamp(int(std::ceil(winW / perOut)), 1, std::min(winW, 8192));
  const int bufH = std::clamp(int(std::ceil(winH / perOut)), 1, std::min(winH, 8192));
  const int bands = bandsCount_;
  std::vector<float> buf(size_t(bufW) * size_t(bufH) * size_t(bands));
  GDALRasterIOExtraArg extra;
  INIT_RASTERIO_EXTRA_ARG(extra);
  extra.eResampleAlg = Antialias() && !hasPalette_ ? GRIORA_Bilinear : GRIORA_NearestNeighbour;
  for (int b = 0; b < bands; ++b) {
    if (!g.dataset() || GDALRasterIOEx(GDALGetRasterBand(g.dataset(), b + 1), GF_Read, wx0, wy0, winW, winH,
                       buf.data() + size_t(b) * size_t(bufW) * size_t(bufH), bufW, bufH, GDT_Float32, 0, 0,
                       &extra) != CE_None)
      return out;
  }
  const double sx = double(bufW) / winW, sy = double(bufH) / winH;
  const size_t plane = size_t(bufW) * size_t(bufH);

  std::vector<double> values(static_cast<size_t>(bands), 0.0);
  auto colorAt = [&](int bx, int by, TGIS_Color &c, bool &visible) {
    for (int b = 0; b < bands; ++b) values[size_t(b)] = buf[size_t(b) * plane + size_t(by) * size_t(bufW) + size_t(bx)];
    visible = pixelColor(values.data(), c);
    if (!visible) return;
    bool transparent = false;
    c = lookColor(c, transparent);
    visible = !transparent;
  };

  for (int y = 0; y < h; ++y) {
    auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
    for (int x = 0; x < w; ++x) {
      double col, row;
      if (!grid.At(x, y, col, row)) continue;
      if (col < 0 || row < 0 || col >= width_ || row >= height_) continue;
      const double bx = (col - wx0) * sx, by = (row - wy0) * sy;
      const int ix = std::clamp(int(bx), 0, bufW - 1), iy = std::clamp(int(by), 0, bufH - 1);
      TGIS_Color c;
      bool visible = false;
      colorAt(ix, iy, c, visible);
      if (!visible) continue;
      line[x] = qPremultiply(qRgba(c.R(), c.G(), c.B(), c.A()));
    }
  }
  return out;
}

bool TGIS_LayerPixel::Locate(const TGIS_Point &pt, TGIS_Color &color, std::vector<double> &values,
                             const TGIS_CSCoordinateSystem *cs) {
  values.assign(size_t(std::max(0, bandsCount_)), 0);
  if (!IsOpened() || !gdal_) return false;
  loadBands();
  TGIS_Point lp = pt;
  if (!GisIsSameCS(CS().get(), cs) && !CS()->TryFromCS(*cs, pt, lp)) return false;
  double col, row;
  gdal_->geo.toPixel(lp.X, lp.Y, col, row);
  if (col < 0 || row < 0 || col >= width_ || row >= height_) return false;
  if (!gdal_->readPixel(int(col), int(row), values)) return false;
  TGIS_Color c;
  if (!pixelColor(values.data(), c)) return false;
  PrepareZones();
  bool transparent = false;
  color = lookColor(c, transparent);
  return true;
}

bool TGIS_LayerPixel::GetGrid(const TGIS_Extent &extent, TGIS_GridArray &grid, const TGIS_CSCoordinateSystem *cs) {
  if (!IsOpened() || !gdal_ || grid.empty() || grid[0].empty() || extent.IsEmpty()) return false;
  loadBands();
  const bool reproject = !GisIsSameCS(CS().get(), cs);
  const TGIS_Extent lext = reproject ? CS()->ExtentFromCS(*cs, extent) : extent;
  if (!GisIsCommonExtent(lext, Extent())) return false;
  const size_t rows = grid.size(), cols = grid[0].size();
  const double dx = extent.Width() / double(cols), dy = extent.Height() / double(rows);
  std::vector<double> values;
  for (size_t r = 0; r < rows; ++r) {
    grid[r].assign(cols, float(noData_));
    for (size_t c = 0; c < cols; ++c) {
      TGIS_Point p{extent.XMin + (double(c) + 0.5) * dx, extent.YMax - (double(r) + 0.5) * dy};
      if (reproject && !CS()->TryFromCS(*cs, p, p)) continue;
      double col, row;
      gdal_->geo.toPixel(p.X, p.Y, col, row);
      if (col < 0 || row < 0 || col >= width_ || row >= height_) continue;
      if (!gdal_->readPixel(int(col), int(row), values)) continue;
      grid[r][c] = float(values[0]);
    }
  }
  return true;
}

bool TGIS_LayerPixel::ReadDecimated(int cols, int rows, std::vector<float> &values, std::pair<float, float> *range) const {
  if (!IsOpened() || !gdal_ || !gdal_->dataset() || cols <= 0 || rows <= 0 || bandsCount_ < 1) return false;
  loadBands();
  GDALRasterBandH band = GDALGetRasterBand(gdal_->dataset(), 1);
  values.assign(size_t(cols) * size_t(rows), 0.0f);
  // No data and values that are not finite become NaN, four at a time: a terrain grid read for
  // the 3D view has a million of them.
  using F4 = float __attribute__((vector_size(16)));
  using I4 = int __attribute__((vector_size(16)));
  const float nd = float(noData_);
  const I4 ndMask = I4{} + (gdal_->hasNoData ? -1 : 0);
  const F4 ndv = F4{} + nd, nan = F4{} + std::numeric_limits<float>::quiet_NaN(),
           inf = F4{} + std::numeric_limits<float>::infinity();
  // The range is taken as the values are marked, while they are at hand; NaN compares false, so
  // it takes no part.
  float lo = std::numeric_limits<float>::max(), hi = std::numeric_limits<float>::lowest();
  F4 lo4 = F4{} + lo, hi4 = F4{} + hi;
  auto mark = [&](float *p, size_t n) {
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
      F4 v;
      std::memcpy(&v, p + i, sizeof v);
      I4 bits;
      std::memcpy(&bits, &v, sizeof v);
      F4 magnitude;
      const I4 absBits = bits & 0x7fffffff;
      std::memcpy(&magnitude, &absBits, sizeof magnitude);
      const I4 bad = ((v == ndv) & ndMask) | ~(magnitude < inf);
      v = bad ? nan : v;
      std::memcpy(p + i, &v, sizeof v);
      lo4 = v < lo4 ? v : lo4;
      hi4 = v > hi4 ? v : hi4;
    }
    for (; i < n; ++i) {
      if ((gdal_->hasNoData && p[i] == nd) || !std::isfinite(p[i])) p[i] = std::numeric_limits<float>::quiet_NaN();
      lo = p[i] < lo ? p[i] : lo;
      hi = p[i] > hi ? p[i] : hi;
    }
  };
  // The lanes' range joined; one by one, the first of equal values would be kept, which tells
  // only for a zero: its sign is that of the first zero.
  auto done = [&] {
    if (!range) return true;
    for (int k = 0; k < 4; ++k) {
      lo = lo4[k] < lo ? lo4[k] : lo;
      hi = hi4[k] > hi ? hi4[k] : hi;
    }
    if (lo == 0) lo = *std::find(values.begin(), values.end(), 0.0f);
    if (hi == 0) hi = *std::find(values.begin(), values.end(), 0.0f);
    if (lo > hi) lo = hi = 0;
    *range = {lo, hi};
    return true;
  };
  if (GDALGetOverviewCount(band) > 0 || cols > width_ || rows > height_) {
    GDALRasterIOExtraArg extra;
    INIT_RASTERIO_EXTRA_ARG(extra);
    // Nearest keeps no-data cells as they are instead of blending them into heights.
    extra.eResampleAlg = GRIORA_NearestNeighbour;
    if (GDALRasterIOEx(band, GF_Read, 0, 0, width_, height_, values.data(), cols, rows, GDT_Float32, 0, 0, &extra) != CE_None)
      return false;
    mark(values.data(), values.size());
    return done();
  }
  // Without overviews GDAL's nearest read takes the pixel under each cell's centre one by one;
  // picking them from the source rows gives the same values at a fraction of the cost. The
  // picks are GDAL's own: centre plus a small epsilon, clamped to the raster.
  auto pick = [](int source, int count) {
    std::vector<int> at(static_cast<size_t>(count));
    const double step = source / double(count);
    for (int i = 0; i < count; ++i) at[size_t(i)] = std::clamp(int((i + 0.5) * step + 1e-10), 0, source - 1);
    return at;
  };
  const std::vector<int> xs = pick(width_, cols), ys = pick(height_, rows);
  GDALRasterBand *source = GDALRasterBand::FromHandle(band);
  int blockW = 0, blockH = 0;
  source->GetBlockSize(&blockW, &blockH);
  // Heights stored as floats are picked from the band's cached blocks as they are; other types
  // are converted by reading their rows whole.
  const bool direct = source->GetRasterDataType() == GDT_Float32 && blockW > 0 && blockH > 0;
  std::vector<float> line(direct ? 0 : static_cast<size_t>(width_));
  for (int r = 0; r < rows; ++r) {
    float *out = values.data() + size_t(r) * size_t(cols);
    const int y = ys[size_t(r)];
    if (!direct) {
      if (GDALRasterIO(band, GF_Read, 0, y, width_, 1, line.data(), width_, 1, GDT_Float32, 0, 0) != CE_None) return false;
      for (size_t c = 0; c < size_t(cols); ++c) out[c] = line[size_t(xs[c])];
    } else {
      for (size_t c = 0; c < size_t(cols);) {
        const int bx = xs[c] / blockW;
        GDALRasterBlock *block = source->GetLockedBlockRef(bx, y / blockH);
        if (!block) return false;
        const float *row = static_cast<const float *>(block->GetDataRef()) + size_t(y % blockH) * size_t(blockW);
        const int x0 = bx * blockW;
        for (; c < size_t(cols) && xs[c] < x0 + blockW; ++c) out[c] = row[xs[c] - x0];
        block->DropLock();
      }
    }
    mark(out, size_t(cols));
  }
  return done();
}

// ---- writing

void TGIS_LayerPixel::Build(const QString &path, std::shared_ptr<TGIS_CSCoordinateSystem> cs,
                            const TGIS_Extent &extent, int width, int height,
                            const TGIS_LayerPixelSubFormat &subFormat) {
  if (width <= 0 || height <= 0 || extent.IsEmpty())
    throw EGIS_Exception(QStringLiteral("A raster needs a size and an extent: %1").arg(path));
  Close();
  SetPath(path);
  SetCS(std::move(cs));
  SetExtent(extent);
  bitmap_ = QImage(width, height, QImage::Format_RGB888);
  bitmap_.fill(Qt::white);
  subFormat_ = subFormat;
  width_ = width;
  height_ = height;
  bandsCount_ = 3;
  realBitCount_ = 24;
  built_ = true;
  setOpened(true);
}

void TGIS_LayerPixel::SaveData() {
  if (!built_) return;
  gdalInit();
  const QString path = Path();
  const QString ext = lowerSuffix(path);
  const char *driverName = nullptr;
  CPLStringList options;
  if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) {
    driverName = "JPEG";
    options.SetNameValue("QUALITY", QByteArray::number(std::clamp(subFormat_.CompressionLevel, 1, 100)).constData());
  } else if (ext == QLatin1String("png")) {
    driverName = "PNG";
    const int level = subFormat_.CompressionLevel;
    options.SetNameValue("ZLEVEL", QByteArray::number(level >= 1 && level <= 9 ? level : 6).constData());
  } else if (ext == QLatin1String("tif") || ext == QLatin1String("tiff")) {
    driverName = "GTiff";
    switch (subFormat_.Compression) {
    case TGIS_CompressionType::LZW: options.SetNameValue("COMPRESS", "LZW"); break;
    case TGIS_CompressionType::JPEG: options.SetNameValue("COMPRESS", "JPEG"); break;
    case TGIS_CompressionType::PNG: options.SetNameValue("COMPRESS", "DEFLATE"); break;
    case TGIS_CompressionType::None: break;
    }
  } else if (ext == QLatin1String("bmp")) {
    driverName = "BMP";
  } else {
    throw EGIS_Exception(QStringLiteral("Rasters cannot be written in this format: %1").arg(path));
  }
  GDALDriverH mem = GDALGetDriverByName("MEM");
  GDALDriverH drv = GDALGetDriverByName(driverName);
  if (!mem || !drv) throw EGIS_Exception(QStringLiteral("No raster writer for %1").arg(path));
  QDir().mkpath(QFileInfo(path).absolutePath());

  const int w = bitmap_.width(), h = bitmap_.height();
  const QImage img = bitmap_.convertToFormat(QImage::Format_RGB888);
  GDALDatasetH src = GDALCreate(mem, "", w, h, 3, GDT_Byte, nullptr);
  if (!src) throw EGIS_Exception(QStringLiteral("Cannot prepare the raster %1: %2").arg(path, gdalError()));
  const TGIS_Extent e = Extent();
  double gt[6] = {e.XMin, e.Width() / w, 0, e.YMax, 0, -e.Height() / h};
  GDALSetGeoTransform(src, gt);
  const auto cs = CS();
  const bool hasCS = cs && !cs->IsNone() && !cs->Error();
  if (hasCS) {
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    const bool byCode = cs->EPSG() > 0 && OSRImportFromEPSG(srs, cs->EPSG()) == OGRERR_NONE;
    if (byCode || OSRSetFromUserInput(srs, cs->FullWKT().toUtf8().constData()) == OGRERR_NONE)
      GDALSetSpatialRef(src, srs);
    OSRDestroySpatialReference(srs);
  }
  bool ok = true;
  for (int b = 0; b < 3 && ok; ++b) {
    GDALRasterBandH band = GDALGetRasterBand(src, b + 1);
    GDALSetRasterColorInterpretation(band, GDALColorInterp(GCI_RedBand + b));
    ok = GDALRasterIO(band, GF_Write, 0, 0, w, h, const_cast<uchar *>(img.constBits()) + b, w, h, GDT_Byte, 3,
                      int(img.bytesPerLine())) == CE_None;
  }
  // The system goes to a .prj (and inside a GeoTIFF); no .aux.xml side files.
  // The image, its world file and .prj are written beside the target first and replace the old
  // ones as one set, so a failed or interrupted save leaves the old picture whole and in place.
  const QFileInfo fi(path);
  const QString tempBase = GisTempBesideBase(path);
  const QString imageExt = QStringLiteral(".") + fi.suffix();
  const QString worldExt = QStringLiteral(".") + QFileInfo(GisWorldFilePath(path)).suffix();
  QStringList exts{imageExt, worldExt};
  if (hasCS) exts << QStringLiteral(".prj");
  const QString temp = tempBase + imageExt;
  QString why;
  bool closed = GisGdalCopyAndClose(src, drv, temp, options.List(), ok, QStringLiteral("unknown reason"), why);
  if (closed && !GDALWriteWorldFile(QFile::encodeName(temp).constData(), worldExt.mid(1).toLatin1().constData(), gt)) {
    closed = false;
    why = QStringLiteral("the world file cannot be written");
  }
  if (closed && hasCS && !cs->SaveAsWKTFile(tempBase + QStringLiteral(".prj"))) {
    closed = false;
    why = QStringLiteral("the .prj cannot be written");
  }
  if (!closed) {
    GisRemoveFileSet(tempBase, exts);
    throw EGIS_Exception(QStringLiteral("Cannot write the raster %1: %2").arg(path, why));
  }
  GisReplaceFileSet(fi.dir().filePath(fi.completeBaseName()), tempBase, exts);
}

void TGIS_LayerPixel::ImportLayer(TGIS_LayerPixel &src, const TGIS_Extent &extent,
                                  std::shared_ptr<TGIS_CSCoordinateSystem> cs,
                                  const TGIS_LayerPixelSubFormat &subFormat) {
  if (!src.IsOpened()) src.Open();
  const std::shared_ptr<TGIS_CSCoordinateSystem> srcCS = src.CS();
  if (!cs) cs = srcCS;
  const TGIS_Extent own = src.Extent();
  if (extent.IsEmpty() || own.IsEmpty() || src.BitWidth() <= 0 || src.BitHeight() <= 0)
    throw EGIS_Exception(QStringLiteral("Nothing to write into %1").arg(Path()));
  // The extent as the source sees it gives the pixel count at the source's own resolution.
  TGIS_Extent inSource = extent;
  if (!GisIsSameCS(cs.get(), srcCS.get())) inSource = srcCS->ExtentFromCS(*cs, extent);
  if (inSource.IsEmpty()) throw EGIS_Exception(QStringLiteral("Nothing to write into %1").arg(Path()));
  double w = inSource.Width() / (own.Width() / src.BitWidth());
  double h = inSource.Height() / (own.Height() / src.BitHeight());
  constexpr double kMaxSide = 16384;
  const double shrink = std::max({1.0, w / kMaxSide, h / kMaxSide});
  w /= shrink;
  h /= shrink;
  const int width = std::max(1, int(std::lround(w))), height = std::max(1, int(std::lround(h)));
  const QImage image = src.Render(extent, cs.get(), QSize(width, height));
  Build(Path(), cs, extent, width, height, subFormat);
  {
    QPainter painter(&bitmap_);
    painter.drawImage(0, 0, image);
  }
  SaveData();
}

