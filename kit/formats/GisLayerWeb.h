#pragma once
// The common part of the web map layers (tiles, WMS, WMTS): their background fetcher with its
// cache, the repaint when more of the map arrived, and what went wrong last.
#include "kit/GisLayerFetching.h"
#include "kit/formats/GisLayerPixel.h"
#include "kit/formats/GisTileCache.h"

#include <functional>
#include <memory>

struct THttpResponse;
class QUrl;

// "The map service cannot be reached: ..." for a failed request of a service, in the language
// handed to the kit, the server named by its host.
QString GisServiceUnreachableText(const THttpResponse &response, const QUrl &request);

class TGIS_LayerWeb : public TGIS_LayerPixel, public TGIS_LayerFetching {
public:
  TGIS_LayerWeb();
  ~TGIS_LayerWeb() override;

  QString LastError() const override { return cache_ ? cache_->LastError() : QString(); }
  int PendingRequests() const override { return cache_ ? cache_->Pending() : 0; }
  int Missed() const override { return cache_ ? cache_->Misses() : 0; }
  void ResetMissed() override {
    if (cache_) cache_->ResetMisses();
  }
  // Called when more of the map arrived, after the layer's viewer was asked to repaint.
  std::function<void()> OnDataArrived;
  // The disk cache folder of tiles (default: TGIS_TileCache::DefaultFolder()); set before opening.
  void SetCacheFolder(const QString &folder) { cacheFolder_ = folder; }

protected:
  // Makes the fetcher at opening: with the disk cache for tiles, in memory only for per-view maps.
  void openFetcher(bool diskCache);
  void doClose() override;
  // An answer arrived (the default repaints the viewer and calls OnDataArrived).
  virtual void arrived();

  std::unique_ptr<TGIS_TileCache> cache_;

private:
  QString cacheFolder_;
};
