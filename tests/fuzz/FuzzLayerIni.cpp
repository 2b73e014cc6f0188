// Layer display settings (the ".ini" beside a layer's data), read by a vector and a raster layer
// as opening them reads it, and written back.
#include "FuzzSupport.h"

#include "kit/GisConfig.h"
#include "kit/GisException.h"
#include "kit/formats/GisLayerPixel.h"
#include "kit/GisLayerVector.h"

void FuzzTargetInit() {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString path = mirvalo::fuzz::WriteFile(QStringLiteral("layer.shp.ini"), mirvalo::fuzz::Bytes(data, size));
  TGIS_LayerVector vector;
  TGIS_LayerPixel pixel;
  for (TGIS_Layer *layer : {static_cast<TGIS_Layer *>(&vector), static_cast<TGIS_Layer *>(&pixel)}) {
    layer->SetConfigName(path);
    try {
      layer->ReadConfig();
      TGIS_ConfigIni again;
      layer->WriteConfigTo(again);
      layer->ReadConfigFrom(again);
    } catch (const EGIS_Exception &) {
    }
  }
  TGIS_ConfigIni cfg;
  try {
    cfg.Load(path);
  } catch (const EGIS_Exception &) {
    return 0;
  }
  for (int i = 0; i < std::min(cfg.SectionCount(), 4); ++i) {
    cfg.SetSection(i);
    cfg.ReadList(QStringLiteral("Pixel.TransparentZone"));
    cfg.ReadColor(QStringLiteral("Area.Color"), TGIS_Color());
  }
  cfg.Text();
  return 0;
}
