/*
 * Fits the shared package exchange to the driving plan by supplying its file description, layers,
 * previews and the way a sameby is added. The order base route, sub-stretch, measure is the same
 * in TKPDescription, layersOf and makePreview, and linkPreview relies on it, so an index must mean
 * the same kind in all four.
 */
#include "modules/tkp_rbpis/zkTKPExchange.h"

#include "modules/tkp_rbpis/zkTKPDB.h"
#include "modules/tkp_rbpis/zkTKPLayer.h"

TzkExchangeDescription TzkTKPExchange::TKPDescription() {
  return {QStringLiteral("TKP"),
          QStringLiteral("TKP.sqlite"),
          {{QStringLiteral("BasLed"), TGIS_ShapeType::Polygon},
           {QStringLiteral("DelStracka"), TGIS_ShapeType::Arc},
           {QStringLiteral("AtgardsStracka"), TGIS_ShapeType::Arc}}};
}

TzkTKPExchange::TzkTKPExchange(TzkSplash &Progress) : TzkPlanModuleExchangeOf(TKPDescription(), Progress) {}

TzkTKPExchange::~TzkTKPExchange() { ClearPackage(); }

std::vector<TGIS_LayerVector *> TzkTKPExchange::layersOf(const TzkTKPPlan *P) const {
  return {P->LayerBasLed(), P->LayerStracka(), P->LayerAtgard()};
}

TzkPlanModuleLayer *TzkTKPExchange::makePreview(size_t i) const {
  if (i == 0) return new TzkTKPLayerBasLed();
  if (i == 1) return new TzkTKPLayerStracka();
  return new TzkTKPLayerAtgard();
}

TGIS_LayerVector *TzkTKPExchange::linkPreview() {
  // The casts hold because makePreview makes nothing but driving plan layers; all three previews
  // must exist by now.
  auto *led = static_cast<TzkTKPLayer *>(FlayPreview[0].get());
  auto *str = static_cast<TzkTKPLayer *>(FlayPreview[1].get());
  auto *atg = static_cast<TzkTKPLayer *>(FlayPreview[2].get());
  for (TzkTKPLayer *l : {led, str, atg}) l->SetSiblings(led, str, atg);
  return led;
}

bool TzkTKPExchange::addSameBy(TzkTKPPlan *Local, TzkTKPSameBy *By, const QString &sExtId) {
  // The empty folder means that SameByAdd brings no documents along.
  return Local->DB()->SameByAdd(By, sExtId, QString());
}

std::vector<TzkExchangeRow> TzkTKPExchange::CompareOwn(TzkTKPPlan *Local, const QString &sExtId, QString &Status) {
  TzkTKPSameBy *imp = impSameBy(sExtId, Status);
  if (!imp) return {};
  // Without a local plan the imported sameby is compared with null.
  return Compare(imp, Local ? Local->Find(sExtId) : nullptr, 3);
}
