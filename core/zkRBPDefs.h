#pragma once
// The reindeer-husbandry plan's definitions: the chosen sameby, the run mode and the start mode.
#include "zkForms.h"
#include "zkRBPEnv.h"

#include <memory>

class TzkSameBy;

enum TzkStartMode : int { smBlank = 0, smMinBy = 1, smLastProject = 2, smQuery = 3, smPublicData = 4 };
enum TzkRunMode : int { rmStandard = 0, rmStandardWithSameBy = 1, rmExtended = 2, rmExtendedWithSameBy = 3 };

// What the plan definitions need of the samebyar and of the plan's file check, filled in by the
// program like the definitions hooks.
struct TzkRBPDefsHooks {
  // The sameby of the list with this id (external id ignoring case, else internal id), or null.
  std::function<TzkSameBy *(TzkSameByar *, const QString &sId)> SameByarFind;
  std::function<QString(TzkSameBy *)> SameByExtId;
  // Gives the home area the sameby's name and external id.
  std::function<void(TzkROI *, TzkSameBy *)> HomeROIAssign;
  // The plan's shapefile check for the chosen sameby; true when nothing failed.
  std::function<bool(TzkSameBy *)> LayersCheck;
  // Brings the main window's commands and caption in line with the run mode.
  std::function<void(TzkRunMode)> RunModeApply;
};
TzkRBPDefsHooks &zkRBPDefsHooks();

class TzkRBPDefs : public TzkRBPDefsBase {
  Q_OBJECT
public:
  explicit TzkRBPDefs(QObject *Owner);
  ~TzkRBPDefs() override;

  QString MyMainFormName() const override { return QStringLiteral("TfrmVelmora"); }

  TzkSameBy *SameBy();
  void SetSameBy(TzkSameBy *Value);
  TzkRunMode RunMode() const { return FRunMode; }
  void SetRunMode(TzkRunMode Value);
  TzkStartMode StartMode();
  void SetStartMode(TzkStartMode Value);

  // The plan's shapefile check at start-up; true without a chosen sameby.
  bool CheckRBPFiles();

private:
  TzkRunMode FRunMode = rmExtended;
  TzkSameBy *FSameBy = nullptr;
  std::unique_ptr<TzkMirvaloForms> FFormsOwned;
};

// The map program's definitions object (the same object as zkDefs).
extern TzkRBPDefs *zkRBPDefs;
