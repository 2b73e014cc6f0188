#include "modules/tkp_rbpis/zkTKPExchange.h"

#include "core/zkDefs.h"
#include "editing/zkLayerSQLite.h"
#include "modules/tkp_rbpis/zkTKPDB.h"
#include "modules/tkp_rbpis/zkTKPLayer.h"

TzkExchangeDescription TzkTKPExchange::TKPDescription() {
  return {QStringLiteral("TKP"),
          QStringLiteral("TKP.sqlite"),
          {{QStringLiteral("BasLed"), TGIS_ShapeType::Polygon},
           {QStringLiteral("DelStracka"), TGIS_ShapeType::Arc},
           {QStringLiteral("AtgardsStracka"), TGIS_ShapeType::Arc}}};
}

TzkTKPExchange::TzkTKPExchange() : TzkPlanModuleExchange(TKPDescription()) {}

TzkTKPExchange::~TzkTKPExchange() { ClearPackage(); }

QString TzkTKPExchange::DefaultPackageName(TzkTKPSameBy *By) const {
  return DefaultFileName(zkDefs->ExportDir(), By ? By->DisplayName() : QString(), QStringLiteral(".zip"));
}

void TzkTKPExchange::ExportSameBy(TzkTKPPlan *Plan, TzkTKPSameBy *By, TzkTKPImpExpReceiver Receiver, int iEPSG,
                                  const QString &sZip) {
  Log().clear();
  if (!Plan || !By) return;
  logExportStart(By->DisplayName(), sZip);
  Export({By}, By->ExtId(), {Plan->LayerBasLed(), Plan->LayerStracka(), Plan->LayerAtgard()}, Receiver, iEPSG,
         Plan->DocsDir(), sZip);
  Log() << QStringLiteral("Export klar ...");
}

void TzkTKPExchange::ClearPackage() {
  FImpPlan.Clear();
  // The plan holds the layers only by pointer; it is rebuilt over nothing before they go.
  FImpPlan.Build(nullptr, QString());
  FlayPreview.clear();
}

bool TzkTKPExchange::LoadPackage(const QString &sZip) {
  Log().clear();
  ClearPackage();
  FlayPreview = Load(sZip, [](size_t i) -> TzkPlanModuleLayer * {
    if (i == 0) return new TzkTKPLayerBasLed();
    if (i == 1) return new TzkTKPLayerStracka();
    return new TzkTKPLayerAtgard();
  });
  if (FlayPreview.size() != 3) {
    FlayPreview.clear();
    return false;
  }
  auto *led = static_cast<TzkTKPLayer *>(FlayPreview[0].get());
  auto *str = static_cast<TzkTKPLayer *>(FlayPreview[1].get());
  auto *atg = static_cast<TzkTKPLayer *>(FlayPreview[2].get());
  for (TzkTKPLayer *l : {led, str, atg}) l->SetSiblings(led, str, atg);
  FImpPlan.Build(led, TempDir());
  return true;
}

std::vector<TzkExchangeRow> TzkTKPExchange::CompareOwn(TzkTKPPlan *Local, const QString &sExtId, QString &Status) {
  Status.clear();
  TzkTKPSameBy *imp = FImpPlan.Find(sExtId);
  if (!imp) {
    Status = QStringLiteral("Aktuell fil innehåller inga data för samebyn");
    return {};
  }
  return Compare(imp, Local ? Local->Find(sExtId) : nullptr, 3);
}

bool TzkTKPExchange::ImportOwnObjects(TzkTKPPlan *Local, const QString &sExtId, const std::vector<TzkFeature *> &Objects) {
  if (!Local) return false;
  const bool ok = ImportOwn(Objects, PreviewLayers(), {Local->LayerBasLed(), Local->LayerStracka(), Local->LayerAtgard()},
                            sExtId, FImpPlan.DocsDir(), Local->DocsDir());
  Local->ReBuild();
  return ok;
}

bool TzkTKPExchange::ReplaceOther(TzkTKPPlan *Local, const std::vector<TzkTKPSameBy *> &SameByar) {
  Log().clear();
  TzkTKPDB *db = Local ? Local->DB() : nullptr;
  if (!db) return false;
  bool all = true;
  for (TzkTKPSameBy *by : SameByar) {
    const QString extId = by->ExtId();
    all = Replace(db, {by}, by->DocsDir(), extId, by->DisplayName(), Local->DocsDir(),
                  [db, by, extId] { return db->SameByAdd(by, extId, QString()); }) &&
          all;
  }
  RefillFromTables(db, {Local->LayerBasLed(), Local->LayerStracka(), Local->LayerAtgard()});
  Local->ReBuild();
  return all;
}
