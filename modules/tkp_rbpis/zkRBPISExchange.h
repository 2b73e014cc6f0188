#pragma once
// The facilities' exchange packages: "FlyttLed" (polygons), "FlyttStracka" and "FlyttAtgard"
// (lines) and "Anlaggning" (points), or the module database "Anlaggningar.sqlite", written for one
// sameby and read into the own sameby object by object or replacing other samebyar whole. A
// package holds a sameby's routes with everything below them, then its facilities.
#include "modules/tkp_rbpis/zkPlanModuleExchange.h"
#include "modules/tkp_rbpis/zkRBPISDefs.h"

#include <vector>

using TzkRBPISImpExpReceiver = TzkImpExpReceiver;
using TzkRBPISImpExpMode = TzkImpExpMode;
enum TzkRBPISImpMode { imImportMyRBPIS, imImportOtherRBPIS };

class TzkRBPISExchange : public TzkPlanModuleExchangeOf<TzkRBPISPlan, TzkRBPISSameBy> {
public:
  // The kinds in the order of the module database's tables: facilities, routes, stretches,
  // measures.
  static TzkExchangeDescription RBPISDescription();

  explicit TzkRBPISExchange(TzkSplash &Progress);
  ~TzkRBPISExchange() override;

  // The rows of the own sameby sExtId that differ from the local plan: its routes, stretches and
  // measures ("Flyttled: " before a route's name), then its facilities ("Fast anläggning: " +
  // the name); Status receives the status-bar text when the package lacks the sameby.
  std::vector<TzkExchangeRow> CompareOwn(TzkRBPISPlan *Local, const QString &sExtId, QString &Status);

  // A plan's display layers in the kinds' order.
  static std::vector<TGIS_LayerVector *> LayersOf(const TzkRBPISPlan *Plan);

protected:
  std::vector<TzkFeature *> rootsOf(TzkRBPISSameBy *By) const override { return {By->FlyttLeder(), By->Anlaggningar()}; }
  std::vector<TGIS_LayerVector *> layersOf(const TzkRBPISPlan *P) const override { return LayersOf(P); }
  TzkPlanModuleLayer *makePreview(size_t i) const override;
  TGIS_LayerVector *linkPreview() override;
  bool addSameBy(TzkRBPISPlan *Local, TzkRBPISSameBy *By, const QString &sExtId) override;
};
