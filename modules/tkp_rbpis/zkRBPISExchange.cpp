#include "modules/tkp_rbpis/zkRBPISExchange.h"

#include "core/zkDefs.h"
#include "modules/tkp_rbpis/zkRBPISDB.h"
#include "modules/tkp_rbpis/zkTKPLayer.h"

TzkExchangeDescription TzkRBPISExchange::RBPISDescription() {
  return {TzkRBPISDB::Caption(),
          QStringLiteral("Anlaggningar.sqlite"),
          {{QStringLiteral("Anlaggning"), TGIS_ShapeType::Point},
           {QStringLiteral("FlyttLed"), TGIS_ShapeType::Polygon},
           {QStringLiteral("FlyttStracka"), TGIS_ShapeType::Arc},
           {QStringLiteral("FlyttAtgard"), TGIS_ShapeType::Arc}},
          QStringLiteral("RBPISImpExp")};
}

TzkRBPISExchange::TzkRBPISExchange() : TzkPlanModuleExchange(RBPISDescription()) {}

TzkRBPISExchange::~TzkRBPISExchange() { ClearPackage(); }

std::vector<TGIS_LayerVector *> TzkRBPISExchange::LayersOf(const TzkRBPISPlan *Plan) {
  if (!Plan) return {};
  return {Plan->LayerAnlaggning(), Plan->LayerFlyttLed(), Plan->LayerFlyttStracka(), Plan->LayerAtgard()};
}

QString TzkRBPISExchange::DefaultPackageName(TzkRBPISSameBy *By) const {
  return DefaultFileName(zkDefs->ExportDir(), By ? By->DisplayName() : QString(), QStringLiteral(".zip"));
}

void TzkRBPISExchange::ExportSameBy(TzkRBPISPlan *Plan, TzkRBPISSameBy *By, TzkRBPISImpExpReceiver Receiver, int iEPSG,
                                    const QString &sZip) {
  Log().clear();
  if (!Plan || !By) return;
  logExportStart(By->DisplayName(), sZip);
  Export({By->FlyttLeder(), By->Anlaggningar()}, By->ExtId(), LayersOf(Plan), Receiver, iEPSG, Plan->DocsDir(), sZip);
  Log() << QStringLiteral("Export klar ...");
}

void TzkRBPISExchange::ClearPackage() {
  FImpPlan.Clear();
  // The plan holds the layers only by pointer; it is rebuilt over nothing before they go.
  FImpPlan.Build(nullptr, QString());
  FlayPreview.clear();
}

bool TzkRBPISExchange::LoadPackage(const QString &sZip) {
  Log().clear();
  ClearPackage();
  FlayPreview = Load(sZip, [](size_t i) -> TzkPlanModuleLayer * {
    if (i == 0) return new TzkRBPISLayerAnlaggning();
    if (i == 1) return new TzkRBPISLayerFlyttLed();
    if (i == 2) return new TzkRBPISLayerFlyttStracka();
    return new TzkRBPISLayerFlyttAtgard();
  });
  if (FlayPreview.size() != 4) {
    FlayPreview.clear();
    return false;
  }
  std::vector<TzkRBPISLayer *> l;
  for (const auto &p : FlayPreview) l.push_back(static_cast<TzkRBPISLayer *>(p.get()));
  for (TzkRBPISLayer *lay : l) lay->SetSiblings(l[0], l[1], l[2], l[3]);
  FImpPlan.Build(l[1], TempDir());
  return true;
}

std::vector<TzkExchangeRow> TzkRBPISExchange::CompareOwn(TzkRBPISPlan *Local, const QString &sExtId, QString &Status) {
  Status.clear();
  TzkRBPISSameBy *imp = FImpPlan.Find(sExtId);
  if (!imp) {
    Status = QStringLiteral("Aktuell fil innehåller inga data för samebyn");
    return {};
  }
  TzkRBPISSameBy *local = Local ? Local->Find(sExtId) : nullptr;
  std::vector<TzkExchangeRow> rows = Compare(imp->FlyttLeder(), local ? local->FlyttLeder() : nullptr, 3);
  for (TzkExchangeRow &r : rows)
    if (r.Imported->Parent() == imp->FlyttLeder()) r.Cells[0] = QStringLiteral("Flyttled: ") + r.Cells[0];
  for (TzkExchangeRow &r : Compare(imp->Anlaggningar(), local ? local->Anlaggningar() : nullptr, 3)) {
    r.Cells[0] = QStringLiteral("Fast anläggning: ") + r.Cells[0];
    rows.push_back(std::move(r));
  }
  return rows;
}

bool TzkRBPISExchange::ImportOwnObjects(TzkRBPISPlan *Local, const QString &sExtId,
                                        const std::vector<TzkFeature *> &Objects) {
  if (!Local) return false;
  const bool ok = ImportOwn(Objects, PreviewLayers(), LayersOf(Local), sExtId, FImpPlan.DocsDir(), Local->DocsDir());
  Local->ReBuild();
  return ok;
}

bool TzkRBPISExchange::ReplaceOther(TzkRBPISPlan *Local, const std::vector<TzkRBPISSameBy *> &SameByar) {
  Log().clear();
  TzkRBPISDB *db = Local ? Local->DB() : nullptr;
  if (!db) return false;
  bool all = true;
  for (TzkRBPISSameBy *by : SameByar) {
    const QString extId = by->ExtId();
    all = Replace(db, {by->FlyttLeder(), by->Anlaggningar()}, FImpPlan.DocsDir(), extId, by->DisplayName(),
                  Local->DocsDir(),
                  [db, by, extId] { return db->SameByAdd(by->FlyttLeder(), by->Anlaggningar(), extId, QString()); }) &&
          all;
  }
  RefillFromTables(db, LayersOf(Local));
  Local->ReBuild();
  return all;
}
