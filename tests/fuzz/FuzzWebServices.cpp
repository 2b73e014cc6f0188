// Capabilities of map services as a server answers them: a WMS layer and a WMTS layer opened
// against a loopback server whose answer is the input.
#include "FuzzSupport.h"

#include "HttpFixture.h"
#include "kit/formats/GisLayerWMS.h"
#include "kit/formats/GisLayerWMTS.h"

#include <mutex>

namespace {

mirvalo::test::HttpFixture *server = nullptr;
std::mutex answerMutex;
QByteArray answer;

mirvalo::test::HttpFixture::Response answered(const mirvalo::test::HttpFixture::Request &) {
  std::lock_guard<std::mutex> lock(answerMutex);
  return {200, "text/xml", answer};
}

// What the map does with an open service: the addresses it asks and one small view drawn (the
// tiles or image it asks for come later, if ever, and are not waited for).
void use(TGIS_LayerWeb &layer) {
  const TGIS_Extent extent = layer.Extent().IsEmpty() ? TGIS_Extent{0, 0, 1, 1} : layer.Extent();
  layer.Render(extent, nullptr, QSize(64, 64));
  layer.Render(TGIS_Extent{extent.XMin, extent.YMin, extent.XMin + extent.Width() / 1000, extent.YMin + extent.Height() / 1000},
               nullptr, QSize(64, 64));
  if (auto *wms = dynamic_cast<TGIS_LayerWMS *>(&layer)) {
    wms->RequestedLayers();
    wms->GetMapUrl(extent, QSize(256, 256));
  } else if (auto *wmts = dynamic_cast<TGIS_LayerWMTS *>(&layer)) {
    const auto &m = wmts->TileMatrices();
    if (!m.empty()) {
      wmts->TileUrl(0, 0, 0);
      wmts->TileUrl(int(m.size()) - 1, 1, 1);
    }
  }
}

}  // namespace

void FuzzTargetInit() {
  server = new mirvalo::test::HttpFixture();
  server->Route(QStringLiteral("/wms"), answered);
  server->Route(QStringLiteral("/wmts"), answered);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  {
    std::lock_guard<std::mutex> lock(answerMutex);
    answer = mirvalo::fuzz::Bytes(data, size);
  }
  TGIS_LayerWMS wms;
  wms.SetPath(server->BaseUrl() + QStringLiteral("/wms?SERVICE=WMS&FORMAT=image/png"));
  TGIS_LayerWMTS wmts;
  wmts.SetPath(QStringLiteral("[WMTS]\r\nStorage=WMTS\r\nLayer=topowebb\r\nUrl=%1/wmts?SERVICE=WMTS&REQUEST=GetCapabilities\r\n.ttkwp")
                   .arg(server->BaseUrl()));
  for (TGIS_LayerWeb *layer : {static_cast<TGIS_LayerWeb *>(&wms), static_cast<TGIS_LayerWeb *>(&wmts)}) {
    try {
      layer->Open();
      use(*layer);
    } catch (const Exception &) {
    }
    layer->Close();
  }
  mirvalo::fuzz::DrainEvents();
  return 0;
}
