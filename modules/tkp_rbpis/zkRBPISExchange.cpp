/*
 * Binds the generic plan-module exchange to the RBPIS plan: it describes the database and its four
 * kinds, makes and links a preview layer for each kind, and compares an imported sameby with the
 * local one. The order of the kinds is shared by position: LayersOf, makePreview and linkPreview
 * rely on the order in RBPISDescription, so they have to change together.
 */
#include "modules/tkp_rbpis/zkRBPISExchange.h"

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

TzkRBPISExchange::TzkRBPISExchange(TzkSplash &Progress) : TzkPlanModuleExchangeOf(RBPISDescription(), Progress) {}

TzkRBPISExchange::~TzkRBPISExchange() { ClearPackage(); }

std::vector<TGIS_LayerVector *> TzkRBPISExchange::LayersOf(const TzkRBPISPlan *Plan) {
  if (!Plan) return {};
  return {Plan->LayerAnlaggning(), Plan->LayerFlyttLed(), Plan->LayerFlyttStracka(), Plan->LayerAtgard()};
}

// Every index from 3 up gives a measure layer, so a fifth kind would need a branch of its own.
TzkPlanModuleLayer *TzkRBPISExchange::makePreview(size_t i) const {
  if (i == 0) return new TzkRBPISLayerAnlaggning();
  if (i == 1) return new TzkRBPISLayerFlyttLed();
  if (i == 2) return new TzkRBPISLayerFlyttStracka();
  return new TzkRBPISLayerFlyttAtgard();
}

// Needs all four previews in FlayPreview, in the kinds' order, because l[0] to l[3] are read
// unchecked.
TGIS_LayerVector *TzkRBPISExchange::linkPreview() {
  std::vector<TzkRBPISLayer *> l;
  for (const auto &p : FlayPreview) l.push_back(static_cast<TzkRBPISLayer *>(p.get()));
  for (TzkRBPISLayer *lay : l) lay->SetSiblings(l[0], l[1], l[2], l[3]);
  return l[1];
}

bool TzkRBPISExchange::addSameBy(TzkRBPISPlan *Local, TzkRBPISSameBy *By, const QString &sExtId) {
  return Local->DB()->SameByAdd(By->FlyttLeder(), By->Anlaggningar(), sExtId, QString());
}

std::vector<TzkExchangeRow> TzkRBPISExchange::CompareOwn(TzkRBPISPlan *Local, const QString &sExtId, QString &Status) {
  TzkRBPISSameBy *imp = impSameBy(sExtId, Status);
  if (!imp) return {};
  // Without a local plan or a local sameby, Compare gets null as the counterpart.
  TzkRBPISSameBy *local = Local ? Local->Find(sExtId) : nullptr;
  std::vector<TzkExchangeRow> rows = Compare(imp->FlyttLeder(), local ? local->FlyttLeder() : nullptr, 3);
  // Only routes hang directly below the root; stretches and measures keep their first cell as it
  // is.
  for (TzkExchangeRow &r : rows)
    if (r.Imported->Parent() == imp->FlyttLeder()) r.Cells[0] = QStringLiteral("Flyttled: ") + r.Cells[0];
  for (TzkExchangeRow &r : Compare(imp->Anlaggningar(), local ? local->Anlaggningar() : nullptr, 3)) {
    r.Cells[0] = QStringLiteral("Fast anläggning: ") + r.Cells[0];
    rows.push_back(std::move(r));
  }
  return rows;
}
