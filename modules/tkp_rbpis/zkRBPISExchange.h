#pragma once
// The facilities' exchange packages: "FlyttLed" (polygons), "FlyttStracka" and "FlyttAtgard"
// (lines) and "Anlaggning" (points), or the module database "Anlaggningar.sqlite", written for one
// sameby and read into the own sameby object by object or replacing other samebyar whole.
#include "modules/tkp_rbpis/zkPlanModuleExchange.h"
#include "modules/tkp_rbpis/zkRBPISDefs.h"

#include <vector>

using TzkRBPISImpExpReceiver = TzkImpExpReceiver;
using TzkRBPISImpExpMode = TzkImpExpMode;
enum TzkRBPISImpMode { imImportMyRBPIS, imImportOtherRBPIS };

class TzkRBPISExchange : public TzkPlanModuleExchange {
public:
  // The kinds in the order of the module database's tables: facilities, routes, stretches,
  // measures.
  static TzkExchangeDescription RBPISDescription();

  TzkRBPISExchange();
  ~TzkRBPISExchange() override;

  // "Mina anläggningar " + the sameby's name + " " + the time stamp + ".zip" in the export folder.
  QString DefaultPackageName(TzkRBPISSameBy *By) const;
  // Writes the sameby's package from the plan's display layers and documents: the routes with
  // everything below them, then the facilities.
  void ExportSameBy(TzkRBPISPlan *Plan, TzkRBPISSameBy *By, TzkRBPISImpExpReceiver Receiver, int iEPSG,
                    const QString &sZip);

  // Reads a package into the import plan (its documents folder the working folder); false, the
  // import plan empty, when the package holds no readable set of all four kinds. Zip failures
  // throw.
  bool LoadPackage(const QString &sZip);
  // Empties the import plan and frees the preview layers.
  void ClearPackage();
  TzkRBPISPlan *ImpPlan() { return &FImpPlan; }

  // The rows of the own sameby sExtId that differ from the local plan: its routes, stretches and
  // measures ("Flyttled: " before a route's name), then its facilities ("Fast anläggning: " +
  // the name); Status receives the status-bar text when the package lacks the sameby.
  std::vector<TzkExchangeRow> CompareOwn(TzkRBPISPlan *Local, const QString &sExtId, QString &Status);
  // Imports the objects into the local plan's layers in one undo step and rebuilds it.
  bool ImportOwnObjects(TzkRBPISPlan *Local, const QString &sExtId, const std::vector<TzkFeature *> &Objects);
  // Replaces each sameby's routes and facilities in the local database by the package's; the
  // local plan's layers are filled again from the file and the plan rebuilt. True when all came in.
  bool ReplaceOther(TzkRBPISPlan *Local, const std::vector<TzkRBPISSameBy *> &SameByar);

  // A plan's display layers in the kinds' order.
  static std::vector<TGIS_LayerVector *> LayersOf(const TzkRBPISPlan *Plan);

private:
  TzkRBPISPlan FImpPlan;
};
