#pragma once
// The reindeer-husbandry plan's definitions: the chosen sameby, the samebyar and their season
// calendars, the code tables, the run mode and the start mode.
#include "core/zkHooks.h"
#include "core/zkRBPEnv.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TGIS_Layer;
class TGIS_LayerVector;
class TGIS_Shape;
class TzkArstid;
class TzkArstider;
class TzkBetesLandsTyp;
class TzkAtgarderSkog;
class TzkAtgTidpunkter;
class TzkBeteForHM;
class TzkBetesLandsTyper;
class TzkBetesTyper;
class TzkGPSCollarStatusM;
class TzkHangLavAndelar;
class TzkHKLer;
class TzkMarkLavar;
class TzkOmvarldsfaktorer;
class TzkOrter;
class TzkOvrArter;
class TzkRisTyper;
class TzkROI;
class TzkSameBy;
class TzkSameByar;
class TzkSameByarAr;
class TzkMinaAr;
class TzkSplash;
class TzkStorningar;
class TzkTradLavar;
class TzkTradslagM;
class TzkTypOrsaker;

// The kind of a plan module's layer, asked of the layer itself so that the plan tells the module
// layers apart without linking the modules.
enum TzkModuleLayerKind { mlkNone, mlkMOF, mlkMIR, mlkTKP, mlkRBPIS };
class TzkModuleLayerIntf {
public:
  virtual ~TzkModuleLayerIntf() = default;
  virtual TzkModuleLayerKind ModuleLayerKind() const = 0;
};

// The plan's file check for one sameby (made by the plan).
class TzkLayersCheckIntf {
public:
  virtual ~TzkLayersCheckIntf() = default;
  // The plan's files need work.
  virtual bool Required() = 0;
  // Asks the user; false when the user refuses.
  virtual bool Prepare() = 0;
  // Shows its steps in Progress.
  virtual bool Execute(TzkSplash &Progress) = 0;
  virtual QStringList Log() const = 0;
};

enum TzkStartMode : int { smBlank = 0, smMinBy = 1, smLastProject = 2, smQuery = 3, smPublicData = 4 };
enum TzkRunMode : int { rmStandard = 0, rmStandardWithSameBy = 1, rmExtended = 2, rmExtendedWithSameBy = 3 };

// The plan's code tables the plan definitions own: X(class, name, arguments of its constructor)
// for each, read through name() and made on first use.
#define ZK_RBP_CODE_TABLES(X)                                                                       \
  X(TzkArstider, Arstider)                                                                         \
  X(TzkBetesLandsTyper, BetesLandsTyper)                                                           \
  X(TzkAtgarderSkog, AtgarderSkog)                                                                 \
  X(TzkAtgTidpunkter, AtgTidPunkter)                                                               \
  X(TzkBeteForHM, BeteForHM)                                                                       \
  X(TzkBetesTyper, BetesTyper)                                                                     \
  /* the lichen tables of the bush and leaf kinds, and of the hanging kinds */                     \
  X(TzkTradLavar, BuskBladLavar, std::initializer_list<TzkTradLavTyp>{tltBuskBlad})               \
  X(TzkTradLavar, HangLavar, std::initializer_list<TzkTradLavTyp>{tltHang})                       \
  X(TzkHangLavAndelar, HangLavAndelar)                                                             \
  X(TzkHKLer, HKLer)                                                                               \
  X(TzkMarkLavar, MarkLavar)                                                                       \
  X(TzkStorningar, Storningar)                                                                     \
  X(TzkOrter, Orter)                                                                               \
  X(TzkOvrArter, OvrArter)                                                                         \
  X(TzkRisTyper, RisTyper)                                                                         \
  X(TzkTradslagM, TradslagM)                                                                       \
  X(TzkTypOrsaker, TypOrsaker)

// What the plan definitions need of later folders (the collars' status table, the
// public surrounding-factor themes), filled in by the program like the definitions hooks; one that
// is needed and not set throws.
struct TzkRBPDefsHooks {
  // The collars' status table, owned by the definitions object (made once, on first use).
  std::function<std::shared_ptr<TzkGPSCollarStatusM>()> GPSCollarStatusMCreate;
  // The public surrounding-factor themes, a child of Owner.
  std::function<TzkOmvarldsfaktorer *(QObject *Owner)> OmvarldCreate;

  // The names of the hooks that are not set.
  QStringList Missing() const;
};
TzkRBPDefsHooks &zkRBPDefsHooks();

class TzkRBPDefs : public TzkRBPDefsBase {
  Q_OBJECT
public:
  explicit TzkRBPDefs(QObject *Owner);
  ~TzkRBPDefs() override;

  QString MyMainFormName() const override { return QStringLiteral("TfrmVelmora"); }
  // The terrain model; without an existing file the plan data's default grid path, whether that
  // file exists or not.
  QString DTM() override;

  TzkSameBy *SameBy();
  void SetSameBy(TzkSameBy *Value);
  TzkRunMode RunMode() const { return FRunMode; }
  // Applies the mode to the main window through OnRunModeChange, when a main window listens.
  void SetRunMode(TzkRunMode Value);
  // Set by the main window while it lives: brings its commands and caption in line with the mode.
  std::function<void(TzkRunMode)> OnRunModeChange;
  TzkStartMode StartMode();
  void SetStartMode(TzkStartMode Value);

  // The plan's shapefile check at start-up; true without a chosen sameby. A failed run shows the
  // check's log; a refusal gives false without a message.
  bool CheckRBPFiles(TzkSplash &Progress);
  // Runs a given check: a failed run shows its log, a refusal gives false.
  bool CheckRBPFiles(TzkLayersCheckIntf &Check, TzkSplash &Progress);

  // The samebyar, their season calendars and the calendar of the home area's sameby (else one of
  // its own), made on first use.
  TzkSameByar *SameByar();
  TzkSameByarAr *SameByarAr();
  TzkMinaAr *MinaAr();
  // A list of the caller's own (a test's) instead, given before the first use.
  void SetSameByar(std::shared_ptr<TzkSameByar> Value) { FSameByar = std::move(Value); }
  void SetSameByarAr(std::shared_ptr<TzkSameByarAr> Value) { FSameByarAr = std::move(Value); }

  // The code tables, owned by this object and made on first use.
#define ZK_RBP_CODE_TABLE_READ(Type, Name, ...) Type *Name();
  ZK_RBP_CODE_TABLES(ZK_RBP_CODE_TABLE_READ)
#undef ZK_RBP_CODE_TABLE_READ
  // The collars' status table, made on first use by its maker.
  TzkGPSCollarStatusM *GPSCollarStatusM() {
    return made(FGPSCollarStatusM, zkRBPDefsHooks().GPSCollarStatusMCreate, "GPSCollarStatusMCreate");
  }
  // The public surrounding-factor themes, made on first use as this object's child.
  TzkOmvarldsfaktorer *Omvarld();

  // The folder of compiled samebyar (DataRoot/ByarData) existed at creation.
  bool SameByarDataExists() const { return FbSameByarDataExists; }
  // Version stamp of the plan's shapefile layout ("DBVersion"); empty when missing.
  QString BetesLandDBVersion() const;
  void SetBetesLandDBVersion(const QString &Value);

  // The server id of a new feature of the layer: -999 off the server, else one more than the
  // largest id the layer (its unsaved deletions included) and its family's deletion log hold.
  int ServerIdNew(TGIS_LayerVector *layBetesL);
  static int ServerIdNew(std::vector<int> ids);

  // The main window's commands (object names) and whether the mode shows them.
  static std::vector<std::pair<QString, bool>> RunModeCommands(TzkRunMode mode, bool bSameByarDataExists,
                                                               bool bBetesLandsIndelning);
  // The main window's caption: the title, the program's file version (ExeVersion of Env) and the
  // chosen sameby, or that none is chosen.
  QString MainFormCaption(const QString &sTitle);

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
  // Styles a grazing-land layer of a type.
  void AssignBetesLandProp(TGIS_LayerVector *layVec, const TzkBetesLandsTyp &BLTyp);
  // The four sections of the inventory points (Skog, Fjäll/myr, Lav, Preliminär).
  static void AssignInvPktProp(TGIS_LayerVector *layVec);
  // ---- end of plan layer styling

private:
  template <typename T>
  static T *made(std::shared_ptr<T> &field, const std::function<std::shared_ptr<T>()> &create, const char *sHook) {
    if (!field) field = zkHook(create, sHook)();
    return field.get();
  }

  bool FbSameByarDataExists = false;
  TzkRunMode FRunMode = rmExtended;
  // Code tables; shared pointers carry their deleters, so this header needs no complete type.
#define ZK_RBP_CODE_TABLE_MEMBER(Type, Name, ...) std::shared_ptr<Type> F##Name;
  ZK_RBP_CODE_TABLES(ZK_RBP_CODE_TABLE_MEMBER)
#undef ZK_RBP_CODE_TABLE_MEMBER
  std::shared_ptr<TzkGPSCollarStatusM> FGPSCollarStatusM;
  std::shared_ptr<TzkSameByar> FSameByar;
  std::shared_ptr<TzkSameByarAr> FSameByarAr;
  TzkMinaAr *FMinaAr = nullptr;
  std::shared_ptr<TzkMinaAr> FMinaArOwned;
  TzkSameBy *FSameBy = nullptr;
  TzkOmvarldsfaktorer *FOmvarld = nullptr;
};

// A vector layer with "Sameby_Id" that is named "$SameBy=..." or is a polygon layer with a scope
// or a style query (a sameby's share of a plan).
bool LayerIsSameBy(const TGIS_Layer *lay);
// A polygon layer with "SamradRef" and "SamradDok" (consultation areas).
bool LayerIsSamrad(const TGIS_Layer *lay);
// A polygon layer with "StartDat" and "SlutDat" (grazing history).
bool LayerIsBetMarHist(const TGIS_Layer *lay);
// Layers of the plan modules: own surrounding factors, own land-use themes, off-road driving plan,
// facilities.
bool LayerIsMOF(const TGIS_Layer *lay);
bool LayerIsMIR(const TGIS_Layer *lay);
bool LayerIsTKP(const TGIS_Layer *lay);
bool LayerIsRBPIS(const TGIS_Layer *lay);

// The map program's definitions object (the same object as zkDefs).
extern TzkRBPDefs *zkRBPDefs;
