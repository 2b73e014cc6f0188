// Answers of the plan server as the client reads them: a login against a loopback feature service
// whose service description, layer descriptions, query answers and attachment list are parts of
// the input, then the reads into tables and map layers, and the answer judged on its own.
#include "FuzzSupport.h"

#include "HttpFixture.h"
#include "arcgis/zkArcGISDataSet.h"
#include "arcgis/zkArcGISDefs.h"
#include "kit/formats/GisLayerJSON.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <mutex>

namespace {

mirvalo::test::HttpFixture *server = nullptr;
std::mutex partsMutex;
QList<QByteArray> parts;

const QString kService = QStringLiteral("/arcgis/rest/services/Plan/FeatureServer");

void route(const QString &path, int part) {
  server->Route(path, [part](const mirvalo::test::HttpFixture::Request &) {
    std::lock_guard<std::mutex> lock(partsMutex);
    return mirvalo::test::HttpFixture::Response{200, "application/json", parts.value(part)};
  });
}

}  // namespace

void FuzzTargetInit() {
  server = new mirvalo::test::HttpFixture();
  route(kService, 0);
  for (int id = 0; id < 4; ++id) {
    const QString layer = kService + QStringLiteral("/%1").arg(id);
    route(layer, 1);
    route(layer + QStringLiteral("/query"), 2);
    route(layer + QStringLiteral("/1/attachments"), 3);
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QList<QByteArray> input = mirvalo::fuzz::SplitParts(mirvalo::fuzz::Bytes(data, size), 4);
  {
    std::lock_guard<std::mutex> lock(partsMutex);
    parts = input;
  }
  TzkArcGISDefs defs;
  defs.RestResponseParse(input.value(2), 200);
  TzkJSONString::EscapeValue(QString::fromUtf8(input.value(3)));
  TzkArcGISDataSet::ArcGISDateTimeFrom(QString::fromUtf8(input.value(3)));
  defs.LoginDo(server->BaseUrl() + QStringLiteral("/arcgis/rest/services/"), QStringLiteral("Plan/FeatureServer"),
               QStringLiteral("ren"), QStringLiteral("pw"), true);
  for (const auto &service : defs.Services()) {
    for (const auto &lay : service->Layers()) {
      if (auto cds = lay->OpenTable(false)) cds->Find(QStringLiteral("{x}"));
      lay->IdsOnlyGet(false);
      lay->GUID2ObjectId(QStringLiteral("{x}"));
      std::unique_ptr<TGIS_LayerJSON> map = lay->OpenLayer(false);
      lay->Attachments().Load(lay->URL() + QStringLiteral("/1"));
      auto cds = lay->DataSetBuild();
      lay->DataSetPopulate(*cds, QJsonDocument::fromJson(input.value(2)).array());
    }
    for (const auto &tab : service->Tables())
      if (auto cds = tab->OpenTable(true)) cds->RecordCount();
  }
  mirvalo::fuzz::DrainEvents();
  return 0;
}
