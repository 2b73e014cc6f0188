#pragma once
// The reindeer-husbandry plan's definitions: the chosen sameby, the run mode and the start mode.
#include "zkMirvaloForms.h"
#include "zkRBPEnv.h"

#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

class TGIS_Layer;
class TGIS_LayerVector;
class TzkArstider;
class TzkBetesLandsTyp;
class TzkBetesLandsTyper;
class TzkSameBy;

// The plan's file check for one sameby (made by the plan).
class TzkLayersCheckIntf {
public:
  virtual ~TzkLayersCheckIntf() = default;
  // The plan's files need work.
  virtual bool Required() = 0;
  // Asks the user; false when the user refuses.
  virtual bool Prepare() = 0;
  virtual bool Execute() = 0;
  virtual QStringList Log() const = 0;
};

// A grazing-land type as the plan definitions see it: the plan's type (opaque here), its folder
// token and its short name.
struct TzkBetesLandsTypRef {
  const TzkBetesLandsTyp *Typ = nullptr;
  QString DirNamn;
  QString Namn;
};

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
  // The plan's shapefile check for the chosen sameby.
  std::function<std::unique_ptr<TzkLayersCheckIntf>(TzkSameBy *)> LayersCheckCreate;
  // The plan's shared code tables (not owned by the definitions object).
  std::function<TzkArstider *()> Arstider;
  std::function<TzkBetesLandsTyper *()> BetesLandsTyper;
  // Brings the main window's commands and caption in line with the run mode.
  std::function<void(TzkRunMode)> RunModeApply;
  // The plan's grazing-land styling: the types in list order, the test of a grazing-land layer
  // and the style of a type.
  std::function<std::vector<TzkBetesLandsTypRef>()> BetesLandsTypRefs;
  std::function<bool(const TGIS_Layer *)> LayerIsBetesland;
  std::function<void(TGIS_LayerVector *, const TzkBetesLandsTyp &)> AssignBetesLandProp;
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

  // The plan's shapefile check at start-up; true without a chosen sameby. A failed run shows the
  // check's log; a refusal gives false without a message.
  bool CheckRBPFiles();

  // Code tables, made on first use by the plan; null when the plan is not tied to the program.
  TzkArstider *Arstider();
  TzkBetesLandsTyper *BetesLandsTyper();

  // The folder of compiled samebyar (DataRoot/ByarData) existed at creation.
  bool SameByarDataExists() const { return FbSameByarDataExists; }
  // Version stamp of the plan's shapefile layout ("DBVersion"); empty when missing.
  QString BetesLandDBVersion() const;
  void SetBetesLandDBVersion(const QString &Value);

  // The server id of a new grazing-land feature: -999 off the server, else the first free
  // positive id among the layer's "ID" values.
  int ServerIdNew(TGIS_LayerVector *layBetesL);
  static int ServerIdNew(std::vector<int> ids);

  // The main window's commands (object names) and whether the mode shows them.
  static std::vector<std::pair<QString, bool>> RunModeCommands(TzkRunMode mode, bool bSameByarDataExists,
                                                               bool bBetesLandsIndelning);

  // ---- plan layer styling (zkRBPDefsStyles.cpp)
  // The inherited display settings first; else the fixed looks of the inventory points, the
  // inventory layers (" invpkt") and the grazing-land layers by type. False when none applies.
  bool AssignLayerProp(const QString &sPath, TGIS_Layer *lay) override;
  // Adds one print-legend section per grazing-land type to the legend layer and keeps them in
  // AppDefinedArrParams (any earlier ones are dropped).
  void AppDefinedParamsInitiate(TGIS_LayerVector *LayerVector) override;
  // The kept section of the type the layer's file name begins with ("karn_...") takes the
  // layer's current look; false for no type or before AppDefinedParamsInitiate.
  bool AppDefinedParamsAssign(TGIS_LayerVector *LayerVector) override;
  // Styles a grazing-land layer of a type (the plan's style; nothing without the plan).
  void AssignBetesLandProp(TGIS_LayerVector *layVec, const TzkBetesLandsTyp &BLTyp);
  // The four sections of the inventory points (Skog, Fjäll/myr, Lav, Preliminär).
  static void AssignInvPktProp(TGIS_LayerVector *layVec);
  // ---- end of plan layer styling

private:
  bool FbSameByarDataExists = false;
  TzkRunMode FRunMode = rmExtended;
  TzkSameBy *FSameBy = nullptr;
  std::unique_ptr<TzkMirvaloForms> FFormsOwned;
};

// A polygon layer with "SamradRef" and "SamradDok" (consultation areas).
bool LayerIsSamrad(const TGIS_Layer *lay);

// The map program's definitions object (the same object as zkDefs).
extern TzkRBPDefs *zkRBPDefs;
