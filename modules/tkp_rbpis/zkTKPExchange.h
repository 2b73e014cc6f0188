#pragma once
// The off-road driving plan's exchange packages: "BasLed" (polygons), "DelStracka" and
// "AtgardsStracka" (lines), or the module database "TKP.sqlite", written for one sameby and read
// into the own sameby object by object or replacing other samebyar whole.
#include "modules/tkp_rbpis/zkPlanModuleExchange.h"
#include "modules/tkp_rbpis/zkTKPPlan.h"

#include <memory>
#include <vector>

using TzkTKPImpExpReceiver = TzkImpExpReceiver;
using TzkTKPImpExpMode = TzkImpExpMode;
enum TzkTKPImpMode { imImportMyTKP, imImportOtherTKP };

class TzkTKPExchange : public TzkPlanModuleExchange {
public:
  static TzkExchangeDescription TKPDescription();

  TzkTKPExchange();
  ~TzkTKPExchange() override;

  // "TKP " + the sameby's name + " " + the time stamp + ".zip" in the export folder.
  QString DefaultPackageName(TzkTKPSameBy *By) const;
  // Writes the sameby's package from the plan's display layers and documents.
  void ExportSameBy(TzkTKPPlan *Plan, TzkTKPSameBy *By, TzkTKPImpExpReceiver Receiver, int iEPSG, const QString &sZip);

  // Reads a package into the import plan (its documents folder the working folder); false, the
  // import plan empty, when the package holds no readable plan. Zip failures throw.
  bool LoadPackage(const QString &sZip);
  // Empties the import plan and frees the preview layers.
  void ClearPackage();
  TzkTKPPlan *ImpPlan() { return &FImpPlan; }

  // The rows of the own sameby sExtId that differ from the local plan; Status receives the
  // status-bar text when there are none to choose from.
  std::vector<TzkExchangeRow> CompareOwn(TzkTKPPlan *Local, const QString &sExtId, QString &Status);
  // Imports the objects into the local plan's layers in one undo step and rebuilds it.
  bool ImportOwnObjects(TzkTKPPlan *Local, const QString &sExtId, const std::vector<TzkFeature *> &Objects);
  // Replaces each sameby's plan in the local database by the package's; the local plan's layers
  // are filled again from the file and the plan rebuilt. True when all came in.
  bool ReplaceOther(TzkTKPPlan *Local, const std::vector<TzkTKPSameBy *> &SameByar);

private:
  TzkTKPPlan FImpPlan;
};
