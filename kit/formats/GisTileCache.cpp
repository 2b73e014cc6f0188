/*
 * Fetches web images through a memory and a disk cache and draws them, warped, into a view.
 * Drawing does not wait for the network: Get answers Ready, Pending or Failed at once, a render
 * draws what is ready and returns whether the picture is complete, and OnArrived tells the owner
 * when another render is worthwhile. GisRenderTiles picks a level, joins its tiles into a mosaic
 * and warps that; TGIS_ViewImage does the same with one image per view and keeps the last one to
 * show meanwhile. The pending and failed tables, shared by Get and finished, keep repeated paints
 * from repeating requests.
 */
#include "kit/formats/GisTileCache.h"

#include "kit/GisCS.h"
#include "kit/formats/GisLayerPixel.h"
#include "kit/formats/GisLayerWeb.h"
#include "kit/formats/GisLayerWMS.h"
#include "kit/GisResource.h"
#include "platform/HttpClient.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {
// An address that failed less than this many milliseconds ago is answered Failed without a new
// request.
constexpr qint64 kRetryAfterMs = 60 * 1000;
// Half the side of the EPSG 3857 square in metres; the tile grid's top left corner is at (-half,
// +half).
constexpr double kMercatorHalf = 20037508.342789244;

// One key for the memory cache, the pending and failed tables and the file name: 64 hex digits
// whatever the address's length, with no character a file name cannot hold.
QString keyOf(const QUrl &url) {
  return QString::fromLatin1(QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Sha256).toHex());
}

// The media type of an answer as it may be shown: no parameters, only the characters a type has.
QString mediaTypeText(const QByteArray &contentType) {
  // "Text/HTML; charset=utf-8" becomes "text/html".
  const QByteArray type = contentType.split(';').first().trimmed().toLower().left(80);
  for (char c : type)
    if (!std::isalnum(static_cast<unsigned char>(c)) && !QByteArray("/+.-_").contains(c)) return QStringLiteral("an unknown kind");
  return type.isEmpty() ? QStringLiteral("no content type") : QString::fromLatin1(type);
}
} // namespace

TGIS_TileCache::TGIS_TileCache(const QString &folder, QObject *parent)
    : QObject(parent), folder_(folder), client_(std::make_unique<THttpClient>(nullptr, 4)) {
  // Costs are given as image bytes / 1024, so this is 64 MiB: room for 256 tiles of 256 x 256
  // pixels at four bytes each.
  memory_.setMaxCost(64 * 1024);   // in KiB
  connect(client_.get(), &THttpClient::Finished, this,
          [this](quint64 id, const THttpResponse &r) { finished(id, r); });
}

// The client goes first, while the tables that finished() uses still exist.
TGIS_TileCache::~TGIS_TileCache() {
  client_->CancelAll();
  client_.reset();
}

QString TGIS_TileCache::DefaultFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Mirvalo/webmaps");
}

// The first two hex digits name a subfolder, which spreads the files over at most 256 of them.
QString TGIS_TileCache::diskPath(const QString &key) const {
  return folder_ + '/' + key.left(2) + '/' + key + QStringLiteral(".img");
}

// Looks in memory, then on disk, then at requests under way and recent failures, and sends a
// request if none of these answers. The image is set for Ready alone.
TGIS_TileCache::State TGIS_TileCache::Get(const QUrl &url, QImage &image, bool useDisk) {
  const QString key = keyOf(url);
  if (const QImage *hit = memory_.object(key)) {
    image = *hit;
    return State::Ready;
  }
  const bool disk = useDisk && !folder_.isEmpty();
  if (disk) {
    const QString path = diskPath(key);
    const QFileInfo fi(path);
    // daysTo counts changes of date, not spans of 24 hours: a file written at 23:55 is one day old
    // ten minutes later.
    if (fi.exists() && fi.lastModified().daysTo(QDateTime::currentDateTime()) < maxAgeDays_) {
      QImage img;
      if (img.load(path)) {
        // The cost is at least 1, as an 8 x 8 image of 256 bytes would otherwise round to 0 and
        // not count towards the limit.
        memory_.insert(key, new QImage(img), int(std::max<qsizetype>(1, img.sizeInBytes() / 1024)));
        image = img;
        return State::Ready;
      }
      QFile::remove(path);   // a damaged entry is fetched again
    }
  }
  // Counts each call that neither cache answered, so a tile still pending counts again at every
  // paint.
  ++misses_;
  if (pendingKeys_.contains(key)) return State::Pending;
  const auto f = failed_.constFind(key);
  if (f != failed_.constEnd() && QDateTime::currentMSecsSinceEpoch() - f.value() < kRetryAfterMs) return State::Failed;
  THttpRequest req;
  req.Url = url;
  req.TimeoutMs = timeoutMs_;
  req.MaxBytes = 64ll * 1024 * 1024;
  // finished() finds its entry by this id and ignores ids it does not know, so the answer has to
  // arrive after Get has returned.
  pending_.insert(client_->Get(req), {key, disk, url});
  pendingKeys_.insert(key);
  return State::Pending;
}

// The tables are left alone here; finished() removes an entry when its cancelled answer comes in.
void TGIS_TileCache::CancelAll() { client_->CancelAll(); }

void TGIS_TileCache::finished(quint64 id, const THttpResponse &r) {
  const auto it = pending_.constFind(id);
  if (it == pending_.constEnd()) return;
  // Copied out of the entry, because the erase that follows invalidates the iterator.
  const auto [key, disk, url] = it.value();
  pending_.erase(it);
  pendingKeys_.remove(key);
  // Leaves before the failure table is touched, so the next Get may send the request without the
  // retry delay.
  if (r.Cancelled) return;   // asked again by the next paint
  QImage img;
  if (r.Ok && !img.loadFromData(r.Body)) {
    // Map servers report errors as XML, HTML or text with a success status. Only an exception
    // report's message is told, and that without addresses: a page may repeat the address with
    // its key.
    const QString reported = GisServiceErrorText(r.Body, url);
    lastError_ = reported.isEmpty()
                     ? GisRSArgs(u"GIS_RS_ERR_NO_IMAGE", {QString::number(r.Status), mediaTypeText(r.ContentType)})
                     : GisRSArgs(u"GIS_RS_ERR_NO_IMAGE_REPORTED", {reported});
  } else if (!r.Ok) {
    // The transport's own (English) words stay out of what the user reads.
    lastError_ = GisServiceUnreachableText(r, url);
  }
  // A null image stands for both failures, no answer and an answer that is not an image; either
  // starts the retry delay.
  if (img.isNull()) {
    failed_.insert(key, QDateTime::currentMSecsSinceEpoch());
  } else {
    lastError_.clear();
    failed_.remove(key);
    memory_.insert(key, new QImage(img), int(std::max<qsizetype>(1, img.sizeInBytes() / 1024)));
    if (disk) {
      const QString path = diskPath(key);
      QDir().mkpath(QFileInfo(path).path());
      // The received bytes are stored, not a re-encoded image. QSaveFile writes to a temporary
      // file that commit renames, so an interrupted write leaves no partial entry at this path.
      QSaveFile file(path);
      if (file.open(QIODevice::WriteOnly)) {
        file.write(r.Body);
        file.commit();
      }
    }
  }
  // Called after failures too, and last, so that a render started from the callback finds the
  // tables and caches up to date.
  if (OnArrived) OnArrived();
}

// Draws src over dst, keeping what dst has wherever src is transparent or does not reach. Between
// different systems it works backwards: for each target pixel it finds the source position, which
// leaves no gaps.
void GisWarpImage(const QImage &src, const TGIS_Extent &srcExtent, const TGIS_CSCoordinateSystem *srcCS,
                  QImage &dst, const TGIS_Extent &dstExtent, const TGIS_CSCoordinateSystem *dstCS, bool smooth) {
  if (src.isNull() || dst.isNull() || srcExtent.IsEmpty() || dstExtent.IsEmpty()) return;
  const QImage in = src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (GisIsSameCS(srcCS, dstCS)) {
    // Same system: a plain scaled draw.
    QPainter p(&dst);
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    // Pixels per map unit; rows run down from YMax. With 100 units on 200 pixels, a source
    // starting 10 units right of the left edge lands at x = 20.
    const double sx = dst.width() / dstExtent.Width(), sy = dst.height() / dstExtent.Height();
    const QRectF target((srcExtent.XMin - dstExtent.XMin) * sx, (dstExtent.YMax - srcExtent.YMax) * sy,
                        srcExtent.Width() * sx, srcExtent.Height() * sy);
    p.drawImage(target, in);
    return;
  }
  const double kx = in.width() / srcExtent.Width(), ky = in.height() / srcExtent.Height();
  // Turns a position in the source's system into fractional source columns and rows, with row 0 at
  // YMax.
  const TGIS_WarpGrid grid(dstExtent, dst.size(), dstCS, srcCS, [&](double x, double y, double &col, double &row) {
    col = (x - srcExtent.XMin) * kx;
    row = (srcExtent.YMax - y) * ky;
  });
  QImage out = dst.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int w = in.width(), h = in.height();
  for (int y = 0; y < out.height(); ++y) {
    auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      double col, row;
      if (!grid.At(x, y, col, row) || col < 0 || row < 0 || col >= w || row >= h) continue;
      QRgb c;
      if (smooth) {
        // Pixel centres lie at .5, hence the shift: col 10.5 gives pixel 10 alone, col 11.0 an
        // even mix of 10 and 11. The limits repeat the border pixels at the edges.
        const double fx = std::max(0.0, col - 0.5), fy = std::max(0.0, row - 0.5);
        const int x0 = std::min(int(fx), w - 1), y0 = std::min(int(fy), h - 1);
        const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
        const double ax = fx - x0, ay = fy - y0;
        const QRgb p00 = in.pixel(x0, y0), p10 = in.pixel(x1, y0), p01 = in.pixel(x0, y1), p11 = in.pixel(x1, y1);
        auto mix = [&](int (*ch)(QRgb)) {
          return int(std::lround((ch(p00) * (1 - ax) + ch(p10) * ax) * (1 - ay) + (ch(p01) * (1 - ax) + ch(p11) * ax) * ay));
        };
        c = qRgba(mix(qRed), mix(qGreen), mix(qBlue), mix(qAlpha));
      } else {
        c = reinterpret_cast<const QRgb *>(in.constScanLine(int(row)))[int(col)];
      }
      if (qAlpha(c) == 0) continue;
      // Source over the destination (premultiplied).
      const QRgb d = line[x];
      // With premultiplied colours the source is added as it is and the target is weighted by the
      // remaining alpha: red 100 at alpha 128 over red 200 gives 100 + 200 * 127 / 255 = 199.
      const int ia = 255 - qAlpha(c);
      line[x] = qRgba(qRed(c) + qRed(d) * ia / 255, qGreen(c) + qGreen(d) * ia / 255, qBlue(c) + qBlue(d) * ia / 255,
                      qAlpha(c) + qAlpha(d) * ia / 255);
    }
  }
  dst = out.convertToFormat(dst.format());
}

TGIS_TileMatrix GisWebMercatorMatrix(int level) {
  TGIS_TileMatrix m;
  m.Id = QString::number(level);
  // Each level doubles the tiles per side: level 0 has one tile at about 156543 m per pixel, level
  // 3 has 8 by 8 at about 19568. The clamp keeps the shift and the resolution in range.
  const qint64 n = qint64(1) << std::clamp(level, 0, 30);
  m.Resolution = 2 * kMercatorHalf / (256.0 * double(n));
  m.OriginX = -kMercatorHalf;
  m.OriginY = kMercatorHalf;
  m.MatrixWidth = m.MatrixHeight = n;
  return m;
}

int GisPickTileMatrix(const std::vector<TGIS_TileMatrix> &matrices, double wanted) {
  int best = -1;
  // The coarsest level that is still at least as fine as wanted (a little slack avoids
  // fetching four times the tiles for a hair of sharpness).
  for (int i = 0; i < int(matrices.size()); ++i)
    if (matrices[size_t(i)].Resolution <= wanted * 1.2 &&
        (best < 0 || matrices[size_t(i)].Resolution > matrices[size_t(best)].Resolution))
      best = i;
  if (best >= 0) return best;
  // No level is fine enough, so the finest one is taken and enlarged.
  for (int i = 0; i < int(matrices.size()); ++i)
    if (best < 0 || matrices[size_t(i)].Resolution < matrices[size_t(best)].Resolution) best = i;
  return best;
}

// False means tiles are still missing or the view needs too many. A view with nothing to draw,
// including one that cannot be converted to the layer's system, returns true.
bool GisRenderTiles(TGIS_TileCache &cache, const std::vector<TGIS_TileMatrix> &matrices, const TGIS_TileUrl &url,
                    const TGIS_CSCoordinateSystem *layerCS, const TGIS_Extent &view,
                    const TGIS_CSCoordinateSystem *viewCS, QImage &out, bool smooth) {
  if (matrices.empty() || view.IsEmpty() || out.isNull()) return true;
  const bool same = GisIsSameCS(layerCS, viewCS);
  TGIS_Extent area = view;
  if (!same) {
    try {
      area = layerCS->ExtentFromCS(*viewCS, view);
    } catch (const std::exception &) {
      return true;
    }
  }
  if (area.IsEmpty()) return true;
  // The resolution the view needs in the layer's units.
  const double wanted = std::max(area.Width() / out.width(), area.Height() / out.height());
  const int level = GisPickTileMatrix(matrices, wanted);
  const TGIS_TileMatrix &m = matrices[size_t(level)];
  const double tw = m.TileWidth * m.Resolution, th = m.TileHeight * m.Resolution;
  // A view edge on a tile edge (within rounding) needs no tile beyond it.
  constexpr double eps = 1e-6;
  // With tiles 100 units wide and a view from 200 to 400 past the origin, c0 is 2 and c1 is ceil(4
  // - eps) - 1 = 3, so tile 4 is not fetched. Both ends are limited to the grid, and a view beside
  // it gives c1 < c0.
  const qint64 c0 = std::max<qint64>(0, qint64(std::floor((area.XMin - m.OriginX) / tw + eps)));
  const qint64 c1 = std::min<qint64>(m.MatrixWidth - 1, qint64(std::ceil((area.XMax - m.OriginX) / tw - eps)) - 1);
  const qint64 r0 = std::max<qint64>(0, qint64(std::floor((m.OriginY - area.YMax) / th + eps)));
  const qint64 r1 = std::min<qint64>(m.MatrixHeight - 1, qint64(std::ceil((m.OriginY - area.YMin) / th - eps)) - 1);
  if (c1 < c0 || r1 < r0) return true;
  // Tested before the mosaic is allocated; 400 tiles of 256 x 256 pixels already take 100 MiB.
  if ((c1 - c0 + 1) * (r1 - r0 + 1) > 400) return false;   // a view this large is not tiled at this level

  // The tiles into one mosaic in the layer's system, then warped into the view.
  QImage mosaic(int(c1 - c0 + 1) * m.TileWidth, int(r1 - r0 + 1) * m.TileHeight, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels; cleared, the places of missing tiles let the view show
  // through.
  mosaic.fill(Qt::transparent);
  bool complete = true;
  {
    QPainter p(&mosaic);
    for (qint64 r = r0; r <= r1; ++r)
      for (qint64 c = c0; c <= c1; ++c) {
        QImage tile;
        if (cache.Get(url(level, c, r), tile) != TGIS_TileCache::State::Ready) {
          // The loop goes on after a missing tile, so that one pass requests all the tiles the
          // view needs.
          complete = false;
          continue;
        }
        p.drawImage(QRect(int(c - c0) * m.TileWidth, int(r - r0) * m.TileHeight, m.TileWidth, m.TileHeight), tile);
      }
  }
  // Rows count downwards, so the lower edge comes from r1 + 1 and the upper one from r0.
  const TGIS_Extent mext{m.OriginX + double(c0) * tw, m.OriginY - double(r1 + 1) * th, m.OriginX + double(c1 + 1) * tw,
                         m.OriginY - double(r0) * th};
  GisWarpImage(mosaic, mext, layerCS, out, view, viewCS, smooth);
  return complete;
}

void TGIS_ViewImage::Clear() {
  last_ = QImage();
  lastExtent_ = requestExtent_ = TGIS_Extent();
  requestSize_ = QSize();
}

bool TGIS_ViewImage::Render(TGIS_TileCache &cache, const MakeUrl &makeUrl, const TGIS_CSCoordinateSystem *layerCS,
                            const TGIS_Extent &view, const TGIS_CSCoordinateSystem *viewCS, QImage &out, int maxSize) {
  if (view.IsEmpty() || out.isNull()) return true;
  TGIS_Extent bbox = view;
  QSize size = out.size();
  if (!GisIsSameCS(layerCS, viewCS)) {
    try {
      bbox = layerCS->ExtentFromCS(*viewCS, view);
    } catch (const std::exception &) {
      return true;
    }
    if (bbox.IsEmpty()) return true;
    // About as many pixels as the view, in the proportions of the request.
    const double px = double(out.width()) * out.height();
    // The pixel count stays and the shape follows the box: an 800 x 600 view with a box three
    // times as wide as high asks for 1200 x 400.
    const double ratio = bbox.Width() / bbox.Height();
    size = QSize(std::max(1, int(std::lround(std::sqrt(px * ratio)))), std::max(1, int(std::lround(std::sqrt(px / ratio)))));
  }
  if (size.width() > maxSize || size.height() > maxSize) size.scale(maxSize, maxSize, Qt::KeepAspectRatio);
  requestExtent_ = bbox;
  requestSize_ = size;
  QImage img;
  // Kept off the disk, since the address changes with every move of the view.
  const TGIS_TileCache::State state = cache.Get(makeUrl(bbox, size), img, false);
  if (state == TGIS_TileCache::State::Ready) {
    // Image and extent change together, because the warp below places the image by that extent.
    // While a request is pending, the previous image is drawn at its own place in the new view; a
    // failure drops it.
    last_ = img;
    lastExtent_ = bbox;
  } else if (state == TGIS_TileCache::State::Failed) {
    last_ = QImage();
  }
  if (!last_.isNull()) GisWarpImage(last_, lastExtent_, layerCS, out, view, viewCS);
  return state == TGIS_TileCache::State::Ready;
}
