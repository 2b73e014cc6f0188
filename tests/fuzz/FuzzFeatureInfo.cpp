// Feature information as a map service answers it: asked through an open WMS layer from a
// loopback server whose answer is the input, and shown in the information window.
#include "FuzzSupport.h"

#include "HttpFixture.h"
#include "kit/formats/GisLayerWMS.h"
#include "map/widgets/zkWMSFeatureInfo.h"

#include <cstdlib>
#include <mutex>

namespace {

// Created once in FuzzTargetInit and kept for the whole run, so each input meets the same open
// layer and the same window.
mirvalo::test::HttpFixture *server = nullptr;
TGIS_LayerWMS *wms = nullptr;
TfrmWMSFeatureInfo *window = nullptr;
// Held both where an input is stored and where the /info route copies it out, so a reply never
// pairs one input's type with another's bytes.
std::mutex answerMutex;
QByteArray answer;
QByteArray answerType;

// Both %1 marks take the same base, so the GetFeatureInfo address leads to the /info route of the
// loopback server.
QByteArray capabilities(const QString &base) {
  return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<WMS_Capabilities version="1.3.0" xmlns="http://www.opengis.net/wms" xmlns:xlink="http://www.w3.org/1999/xlink">
 <Service><Name>WMS</Name><Title>Test</Title></Service>
 <Capability><Request>
  <GetMap><Format>image/png</Format><DCPType><HTTP><Get><OnlineResource xlink:href="%1/map?"/></Get></HTTP></DCPType></GetMap>
  <GetFeatureInfo><Format>text/xml</Format><Format>text/plain</Format>
   <DCPType><HTTP><Get><OnlineResource xlink:href="%1/info?"/></Get></HTTP></DCPType></GetFeatureInfo></Request>
  <Layer><Title>Rot</Title><CRS>EPSG:3006</CRS>
   <EX_GeographicBoundingBox><westBoundLongitude>10</westBoundLongitude><eastBoundLongitude>25</eastBoundLongitude>
    <southBoundLatitude>55</southBoundLatitude><northBoundLatitude>69</northBoundLatitude></EX_GeographicBoundingBox>
   <Layer queryable="1"><Name>renbete</Name><Title>Renbete</Title></Layer>
  </Layer>
 </Capability>
</WMS_Capabilities>)")
      .arg(base)
      .toUtf8();
}

}  // namespace

void FuzzTargetInit() {
  server = new mirvalo::test::HttpFixture();
  server->Route(QStringLiteral("/wms"), [](const mirvalo::test::HttpFixture::Request &) {
    return mirvalo::test::HttpFixture::Response{200, "text/xml", capabilities(server->BaseUrl())};
  });
  server->Route(QStringLiteral("/info"), [](const mirvalo::test::HttpFixture::Request &) {
    std::lock_guard<std::mutex> lock(answerMutex);
    return mirvalo::test::HttpFixture::Response{200, answerType, answer};
  });
  // The routes stand before Open, which needs the /wms answer; CRS=EPSG:3006 matches the one CRS
  // that the capabilities offer.
  wms = new TGIS_LayerWMS();
  wms->SetPath(server->BaseUrl() + QStringLiteral("/wms?SERVICE=WMS&FORMAT=image/png&CRS=EPSG:3006"));
  wms->Open();
  window = new TfrmWMSFeatureInfo();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray bytes = mirvalo::fuzz::Bytes(data, size);
  {
    std::lock_guard<std::mutex> lock(answerMutex);
    answer = bytes;
    // The answer's kind as the server names it: XML unless it starts like plain text.
    answerType = bytes.startsWith("Text:") ? "text/plain" : "text/xml";
  }
  QString text;
  try {
    // In EPSG:3006 metres this is roughly 66° N, 18° E, inside the bounding box that the
    // capabilities give (10 to 25 east, 55 to 69 north).
    text = wms->GetFeatureInfo(TGIS_Point{650000, 7300000});
  } catch (const Exception &) {
    // A refused answer still goes to the window as raw text, so the window's own parsing meets
    // those bytes too.
    text = QString::fromUtf8(bytes);
  }
  window->Clear();
  window->SetFeatureInfo(text);
  // Pages count from 1, so PageCount itself is included.
  for (int n = 1; n <= TfrmWMSFeatureInfo::PageCount; ++n) {
    window->PageText(n);
    window->PageLinks(n);
  }
  mirvalo::fuzz::DrainEvents();
  return 0;
}
