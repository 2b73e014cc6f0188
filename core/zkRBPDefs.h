#pragma once
// The reindeer-husbandry plan's definitions: the chosen sameby, the run mode and the start mode.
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
class TzkSameBy;
class TzkSplash;
class TzkStorningar;
class TzkTradLavar;
class TzkTradslagM;
class TzkTypOrsaker;

// The kind of a plan module's layer, asked of the layer itself so that core tells the module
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

// A grazing-land type as the plan definitions see it: the plan's type (opaque here), its folder
// token and its short name.
struct TzkBetesLandsTypRef {
  const TzkBetesLandsTyp *Typ = nullptr;
  QString DirNamn;
  QString Namn;
};

enum TzkStartMode : int { smBlank = 0, smMinBy = 1, smLastProject = 2, smQuery = 3, smPublicData = 4 };
enum TzkRunMode : int { rmStandard = 0, rmStandardWithSameBy = 1, rmExtended = 2, rmExtendedWithSameBy = 3 };

// The code tables the plan definitions own: X(class, name) for each, read through name() and
// made on first use by the hook name##Create.
#define ZK_RBP_CODE_TABLES(X)                                                                       \
  X(TzkArstider, Arstider)                                                                         \
  X(TzkBetesLandsTyper, BetesLandsTyper)                                                           \
  X(TzkAtgarderSkog, AtgarderSkog)                                                                 \
  X(TzkAtgTidpunkter, AtgTidPunkter)                                                               \
  X(TzkBeteForHM, BeteForHM)                                                                       \
  X(TzkBetesTyper, BetesTyper)                                                                     \
  X(TzkGPSCollarStatusM, GPSCollarStatusM)                                                         \
  /* the lichen tables of the bush and leaf kinds, and of the hanging kinds */                     \
  X(TzkTradLavar, BuskBladLavar)                                                                   \
  X(TzkTradLavar, HangLavar)                                                                       \
  X(TzkHangLavAndelar, HangLavAndelar)                                                             \
  X(TzkHKLer, HKLer)                                                                               \
  X(TzkMarkLavar, MarkLavar)                                                                       \
  X(TzkStorningar, Storningar)                                                                     \
  X(TzkOrter, Orter)                                                                               \
  X(TzkOvrArter, OvrArter)                                                                         \
  X(TzkRisTyper, RisTyper)                                                                         \
  X(TzkTradslagM, TradslagM)                                                                       \
  X(TzkTypOrsaker, TypOrsaker)

// What the plan definitions need of the samebyar, the code tables and the plan's file check, filled
// in by the program like the definitions hooks; one that is needed and not set throws.
struct TzkRBPDefsHooks {
  // The sameby of the list with this id (external id ignoring case, else internal id), or null.
  std::function<TzkSameBy *(TzkSameByar *, const QString &sId)> SameByarFind;
  std::function<QString(TzkSameBy *)> SameByExtId;
  // Gives the home area the sameby's name and external id.
  std::function<void(TzkROI *, TzkSameBy *)> HomeROIAssign;
  // The plan's shapefile check for the chosen sameby.
  std::function<std::unique_ptr<TzkLayersCheckIntf>(TzkSameBy *)> LayersCheckCreate;
  // Makers of the code tables the definitions object owns (each made once, on first use).
#define ZK_RBP_CODE_TABLE_HOOK(Type, Name) std::function<std::shared_ptr<Type>()> Name##Create;
  ZK_RBP_CODE_TABLES(ZK_RBP_CODE_TABLE_HOOK)
#undef ZK_RBP_CODE_TABLE_HOOK
  // The public surrounding-factor themes, a child of Owner.
  std::function<TzkOmvarldsfaktorer *(QObject *Owner)> OmvarldCreate;
  // The plan's grazing-land styling: the types in list order, the test of a grazing-land layer
  // and the style of a type.
  std::function<std::vector<TzkBetesLandsTypRef>()> BetesLandsTypRefs;
  std::function<bool(const TGIS_Layer *)> LayerIsBetesland;
  std::function<void(TGIS_LayerVector *, const TzkBetesLandsTyp &)> AssignBetesLandProp;
  // The season a layer belongs to (a grazing-land layer by its file name), or null.
  std::function<TzkArstid *(TzkArstider *, const TGIS_Layer *)> ArstiderFind;
  // The sameby's polygon in the list's polygon layer, or null when the list has no polygon
  // layer or the sameby has no polygon in it.
  std::function<TGIS_Shape *(TzkSameByar *, TzkSameBy *)> SameByPolygon;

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

  // The code tables, owned by this object and made on first use by their makers.
#define ZK_RBP_CODE_TABLE_READ(Type, Name)                                                          \
  Type *Name() { return made(F##Name, zkRBPDefsHooks().Name##Create, #Name "Create"); }
  ZK_RBP_CODE_TABLES(ZK_RBP_CODE_TABLE_READ)
#undef ZK_RBP_CODE_TABLE_READ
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
  template <typename T>
  static T *made(std::shared_ptr<T> &field, const std::function<std::shared_ptr<T>()> &create, const char *sHook) {
    if (!field) field = zkHook(create, sHook)();
    return field.get();
  }

  bool FbSameByarDataExists = false;
  TzkRunMode FRunMode = rmExtended;
  // Code tables; the maker's deleter frees them, so core needs no complete type.
#define ZK_RBP_CODE_TABLE_MEMBER(Type, Name) std::shared_ptr<Type> F##Name;
  ZK_RBP_CODE_TABLES(ZK_RBP_CODE_TABLE_MEMBER)
#undef ZK_RBP_CODE_TABLE_MEMBER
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
