/*
 * Holds what map layers share: a name stamped from a program-wide rename count, the open and close
 * cycle, and the anchor behind the handles. Open runs the subclass's doOpen, reports the outcome
 * through openFinished and, on success, goes on to the settings. The destructor empties the
 * anchor, so handles that outlive the layer can tell it is gone.
 */
#include "kit/GisLayer.h"

#include "kit/GisCS.h"
#include "kit/GisParams.h"

#include <algorithm>
#include <atomic>

namespace {
std::atomic<uint64_t> layerRenames{0};
}

uint64_t GisLayerRenames() { return layerRenames.load(std::memory_order_relaxed); }

void TGIS_Layer::SetName(const QString &name) {
  name_ = name;
  // fetch_add gives the count before this rename, so the first one gets stamp 1; 0 means no name
  // was set.
  nameStamp_ = layerRenames.fetch_add(1, std::memory_order_relaxed) + 1;
}

TGIS_Layer::TGIS_Layer() : paramsList_(TGIS_ParamsList::CreateVector()) {}
TGIS_Layer::TGIS_Layer(std::unique_ptr<TGIS_ParamsList> params) : paramsList_(std::move(params)) {}
TGIS_Layer::~TGIS_Layer() {
  if (anchor_) anchor_->layer = nullptr;
}

TGIS_LayerHandle::TGIS_LayerHandle(TGIS_Layer *layer) {
  if (!layer) return;
  if (!layer->anchor_) layer->anchor_ = std::make_shared<TGIS_LayerAnchor>(TGIS_LayerAnchor{layer});
  anchor_ = layer->anchor_;
}

QString TGIS_Layer::FilePath() const {
  QString path = Path();
  if (path.endsWith(QLatin1String("?gdal"), Qt::CaseInsensitive)) path.chop(5);
  return path;
}

void TGIS_Layer::SetCSByEPSG(int epsg) { SetCS(TGIS_CSFactory::ByEPSG(epsg)); }

void TGIS_Layer::SetTransparency(int percent) { transparency_ = std::clamp(percent, 0, 100); }

void TGIS_Layer::Open() {
  if (opened_) return;
  try {
    doOpen();
  } catch (...) {
    openFinished(false);
    throw;
  }
  opened_ = true;
  openFinished(true);
  readConfigOnOpen();
}

void TGIS_Layer::Close() {
  doClose();
  opened_ = false;
}
