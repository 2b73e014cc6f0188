#pragma once
// What the web layers share: images fetched in the background with a memory and disk cache, the
// warping of a fetched image into the viewer's system, tile grids, and the one-image-per-view
// request of map services.
//
// Everything here lives on the thread that owns the layer (the UI thread); only the HTTP
// transfers run on worker threads. A request that is not answered yet leaves a hole that the
// layer fills on the next paint, once OnArrived has asked for it.
#include "kit/GisTypes.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class THttpClient;
struct THttpResponse;
class TGIS_CSCoordinateSystem;

class TGIS_TileCache : public QObject {
  Q_OBJECT
public:
  enum class State { Ready, Pending, Failed };

  // Tiles are kept on disk under folder (empty: no disk cache); answers are never stored with
  // their address, only under its hash, so tokens in addresses stay out of the cache.
  explicit TGIS_TileCache(const QString &folder = {}, QObject *parent = nullptr);
  ~TGIS_TileCache() override;

  // The image of an address: Ready with the image from memory or disk; Pending while it is
  // fetched (started here once); Failed when the last fetch failed (retried after a while).
  State Get(const QUrl &url, QImage &image, bool useDisk = true);
  // Why the last fetch failed (no query or user info); empty after a success.
  QString LastError() const { return lastError_; }
  int Pending() const { return int(pending_.size()); }
  // How often Get gave no image (pending or failed) since the last ResetMisses: a frame drawn in
  // between lacks that many parts of its map.
  int Misses() const { return misses_; }
  void ResetMisses() { misses_ = 0; }
  void CancelAll();
  void SetTimeoutMs(int ms) { timeoutMs_ = ms; }
  // Disk entries older than this are fetched again.
  void SetMaxAgeDays(int days) { maxAgeDays_ = days; }
  QString Folder() const { return folder_; }
  // Called when an answer arrived (image or failure), on the owner's thread.
  std::function<void()> OnArrived;

  // The default disk cache folder of web maps (under the user's cache location).
  static QString DefaultFolder();

private:
  void finished(quint64 id, const THttpResponse &response);
  QString diskPath(const QString &key) const;

  QString folder_;
  std::unique_ptr<THttpClient> client_;
  QCache<QString, QImage> memory_;
  struct Request {
    QString key;
    bool disk = false;   // store on disk
    QUrl url;            // for the error text, never shown whole
  };
  QHash<quint64, Request> pending_;
  QSet<QString> pendingKeys_;
  QHash<QString, qint64> failed_;                      // key -> when (ms since epoch)
  QString lastError_;
  int timeoutMs_ = 30000;
  int maxAgeDays_ = 30;
  int misses_ = 0;
};

// Draws src, covering srcExtent in srcCS (north up), into dst over dstExtent in dstCS (null or
// none: no conversion), resampled pixel by pixel; smooth picks bilinear sampling.
void GisWarpImage(const QImage &src, const TGIS_Extent &srcExtent, const TGIS_CSCoordinateSystem *srcCS,
                  QImage &dst, const TGIS_Extent &dstExtent, const TGIS_CSCoordinateSystem *dstCS,
                  bool smooth = false);

// One level of a tile grid in the layer's system: tile (col, row) covers
// [OriginX + col·w·res, OriginY − row·h·res] to the right and down.
struct TGIS_TileMatrix {
  QString Id;
  double Resolution = 1;     // map units per pixel
  double OriginX = 0;        // top-left corner
  double OriginY = 0;
  int TileWidth = 256;
  int TileHeight = 256;
  qint64 MatrixWidth = 1;    // tiles across and down
  qint64 MatrixHeight = 1;
};

// The tiles of a level for web mercator (EPSG 3857), level 0 being one tile for the world.
TGIS_TileMatrix GisWebMercatorMatrix(int level);
// The index of the matrix whose resolution best serves a wanted one: the coarsest that is not
// coarser than it, else the finest.
int GisPickTileMatrix(const std::vector<TGIS_TileMatrix> &matrices, double wantedResolution);

using TGIS_TileUrl = std::function<QUrl(int level, qint64 col, qint64 row)>;

// Draws the tiles that cover a view into out (sized to the view): tiles come from the cache
// (fetched when missing); tiles not there yet stay empty. Returns true when every tile was drawn.
bool GisRenderTiles(TGIS_TileCache &cache, const std::vector<TGIS_TileMatrix> &matrices, const TGIS_TileUrl &url,
                    const TGIS_CSCoordinateSystem *layerCS, const TGIS_Extent &view,
                    const TGIS_CSCoordinateSystem *viewCS, QImage &out, bool smooth = false);

// Map services that draw one image per view (WMS GetMap, map exports): asks for the view's
// extent in the layer's system and shows the last image that arrived until the new one is there.
class TGIS_ViewImage {
public:
  using MakeUrl = std::function<QUrl(const TGIS_Extent &bbox, QSize size)>;
  // Draws into out (sized to the view); true when the image of this very view was drawn.
  bool Render(TGIS_TileCache &cache, const MakeUrl &makeUrl, const TGIS_CSCoordinateSystem *layerCS,
              const TGIS_Extent &view, const TGIS_CSCoordinateSystem *viewCS, QImage &out, int maxSize = 4096);
  // The request of the last view: its extent in the layer's system and its size.
  TGIS_Extent LastRequestExtent() const { return requestExtent_; }
  QSize LastRequestSize() const { return requestSize_; }
  void Clear();

private:
  QImage last_;
  TGIS_Extent lastExtent_;
  TGIS_Extent requestExtent_;
  QSize requestSize_;
};
