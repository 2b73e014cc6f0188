/*
 * Ties a web layer to a tile cache: opening builds the cache, an arrival repaints the whole map
 * before notifying the listener, and closing frees the cache before the base closes.
 */
#include "kit/GisLayerWeb.h"

#include "kit/GisViewerBase.h"

TGIS_LayerWeb::TGIS_LayerWeb() = default;
TGIS_LayerWeb::~TGIS_LayerWeb() = default;

void TGIS_LayerWeb::openFetcher(bool diskCache) {
  cache_ = std::make_unique<TGIS_TileCache>(
      diskCache ? (cacheFolder_.isEmpty() ? TGIS_TileCache::DefaultFolder() : cacheFolder_) : QString());
  cache_->OnArrived = [this] { arrived(); };
}

void TGIS_LayerWeb::doClose() {
  cache_.reset();
  TGIS_LayerPixel::doClose();
}

void TGIS_LayerWeb::arrived() {
  if (TGIS_ViewerBase *viewer = Viewer()) viewer->InvalidateWholeMap();
  if (OnDataArrived) OnDataArrived();
}
