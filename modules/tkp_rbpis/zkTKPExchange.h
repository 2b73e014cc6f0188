#pragma once
// The off-road driving plan's exchange packages: "BasLed" (polygons), "DelStracka" and
// "AtgardsStracka" (lines), or the module database "TKP.sqlite", written for one sameby and read
// into the own sameby object by object or replacing other samebyar whole.
#include "modules/tkp_rbpis/zkPlanModuleExchange.h"
#include "modules/tkp_rbpis/zkTKPPlan.h"

#include <vector>

using TzkTKPImpExpReceiver = TzkImpExpReceiver;
using TzkTKPImpExpMode = TzkImpExpMode;
enum TzkTKPImpMode { imImportMyTKP, imImportOtherTKP };

class TzkTKPExchange : public TzkPlanModuleExchangeOf<TzkTKPPlan, TzkTKPSameBy> {
public:
  static TzkExchangeDescription TKPDescription();

  explicit TzkTKPExchange(TzkSplash &Progress);
  ~TzkTKPExchange() override;

  // The rows of the own sameby sExtId that differ from the local plan; Status receives the
  // status-bar text when there are none to choose from.
  std::vector<TzkExchangeRow> CompareOwn(TzkTKPPlan *Local, const QString &sExtId, QString &Status);

protected:
  std::vector<TzkFeature *> rootsOf(TzkTKPSameBy *By) const override { return {By}; }
  std::vector<TGIS_LayerVector *> layersOf(const TzkTKPPlan *P) const override;
  TzkPlanModuleLayer *makePreview(size_t i) const override;
  TGIS_LayerVector *linkPreview() override;
  QString importDocsOf(TzkTKPSameBy *By) const override { return By->DocsDir(); }
  bool addSameBy(TzkTKPPlan *Local, TzkTKPSameBy *By, const QString &sExtId) override;
};
