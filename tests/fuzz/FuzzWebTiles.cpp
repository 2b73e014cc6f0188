// Web-tile layer definitions (".ttkwp"), as a file and as an inline definition text, opened as
// the legend opens them and drawn once (a WMTS definition asks its address, which only the
// loopback answers).
#include "FuzzSupport.h"

#include "kit/GisException.h"
#include "kit/formats/GisLayerWebTiles.h"

void FuzzTargetInit() {}

namespace {

void open(const QString &path) {
  std::unique_ptr<TGIS_Layer> layer = GisCreateWebLayer(QString(), path);
  if (!layer) return;
  try {
    layer->Open();
  } catch (const Exception &) {
    return;
  }
  // One small view drawn: the tiles it asks for come later, if ever, and are not waited for.
  if (auto *web = dynamic_cast<TGIS_LayerWeb *>(layer.get()))
    web->Render(layer->Extent().IsEmpty() ? TGIS_Extent{-1e5, -1e5, 1e5, 1e5} : layer->Extent(), nullptr, QSize(64, 64));
  if (auto *tiles = dynamic_cast<TGIS_LayerWebTiles *>(layer.get())) {
    tiles->TileUrl(0, 0, 0);
    tiles->TileUrl(30, (qint64(1) << 30) - 1, (qint64(1) << 30) - 1);
    tiles->ExportUrl(TGIS_Extent{-1, -1, 1, 1}, QSize(256, 256));
  }
  layer->Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray bytes = mirvalo::fuzz::Bytes(data, size);
  open(mirvalo::fuzz::WriteFile(QStringLiteral("layer.ttkwp"), bytes));
  // The inline form: the lines themselves, ending in ".ttkwp".
  open(QString::fromUtf8(bytes) + QStringLiteral("\r\n.ttkwp"));
  mirvalo::fuzz::DrainEvents();
  return 0;
}
