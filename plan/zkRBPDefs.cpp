/*
 * Holds the state the plan works from: the chosen sameby, the run mode and the tables, and
 * recognises the plan's layers by their fields, names and kinds. The constructor reads the run
 * mode from the registry; tables, samebyar and calendars are built when first asked for and then
 * kept. SameBy() restores the stored choice through SameByar() and names the home area after it,
 * and MinaAr() finds its calendar by that area's external id, so the order of these first calls
 * matters. New server ids come from a layer's records together with its deletion log.
 */
#include "plan/zkRBPDefs.h"

#include "core/zkEnvM.h"
#include "core/zkMessages.h"
#include "core/zkROI.h"
#include "kit/GisLayerVector.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisParams.h"
#include "kit/GisShape.h"
#include "plan/zkArstider.h"
#include "plan/zkCodeTables.h"
#include "plan/zkLayersCheck.h"
#include "plan/zkMinaAr.h"
#include "plan/zkSameByar.h"
#include "platform/Registry.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <initializer_list>

TzkRBPDefs *zkRBPDefs = nullptr;

ZK_HOOK_SET(TzkRBPDefsHooks, zkRBPDefsHooks);

QStringList TzkRBPDefsHooks::Missing() const {
  static_assert(zkHooksCount<TzkRBPDefsHooks>(2), "name every hook below");
  const TzkRBPDefsHooks &h = *this;
  return zkHooksMissing({ZK_HOOK(h, GPSCollarStatusMCreate), ZK_HOOK(h, OmvarldCreate)});
}

TzkRBPDefs::TzkRBPDefs(QObject *Owner) : TzkRBPDefsBase(Owner) {
  // The newest object becomes the global one; the destructor clears the pointer only when it still
  // names the object being destroyed.
  zkRBPDefs = this;
  FSameBy = nullptr;
  // The map program's registry of its editing and theme windows, made when first asked for.
  SetFormsOwn(true);
  // Extended mode stands when nothing usable is stored. A "RunMode" of 0 to 3 is taken; 7 would be
  // ignored, even with a "SameBy" value present, since that is looked at only when "RunMode" is
  // missing.
  FRunMode = rmExtended;
  TRegistry reg(TRegistryHive::CurrentUser);
  if (reg.OpenKeyReadOnly(KeyAppSettings())) {
    if (reg.ValueExists(QStringLiteral("RunMode"))) {
      const int v = reg.ReadInteger(QStringLiteral("RunMode"));
      if (v >= rmStandard && v <= rmExtendedWithSameBy) FRunMode = TzkRunMode(v);
    } else if (reg.ValueExists(QStringLiteral("SameBy"))) {
      FRunMode = rmStandardWithSameBy;
    }
  }
  // Found ignoring case, as the legend finds the samebyar in it.
  FbSameByarDataExists = Env() && !Env()->DataRoot().isEmpty() &&
                         QFileInfo(zkPathIgnoringCase(Env()->DataRoot(), QStringLiteral("ByarData"))).isDir();
}

TzkRBPDefs::~TzkRBPDefs() {
  // The tables go in a fixed order.
  FArstider.reset();
  FBetesLandsTyper.reset();
  FBeteForHM.reset();
  FBetesTyper.reset();
  FMarkLavar.reset();
  FStorningar.reset();
  FHangLavar.reset();
  FHangLavAndelar.reset();
  FBuskBladLavar.reset();
  FHKLer.reset();
  FTypOrsaker.reset();
  FAtgarderSkog.reset();
  FAtgTidPunkter.reset();
  FRisTyper.reset();
  FOrter.reset();
  FOvrArter.reset();
  FGPSCollarStatusM.reset();
  FTradslagM.reset();
  SetForms(nullptr);
  if (zkRBPDefs == this) zkRBPDefs = nullptr;
  // The registry and its windows go now, before the definitions' shared objects.
  FormsRelease();
  // The samebyar and their calendars go after the windows that show them.
  FMinaAr = nullptr;
  // FMinaAr may point into FSameByarAr's list or at FMinaArOwned, so it is cleared before either
  // owner lets go.
  FMinaArOwned.reset();
  FSameByarAr.reset();
  FSameByar.reset();
}

// Each reader builds its table on the first call and returns the same object afterwards; the extra
// arguments, such as the lichen kinds, go to the constructor.
#define ZK_RBP_CODE_TABLE_READ(Type, Name, ...)                                                    \
  Type *TzkRBPDefs::Name() {                                                                       \
    if (!F##Name) F##Name = std::make_shared<Type>(__VA_ARGS__);                                   \
    return F##Name.get();                                                                          \
  }
ZK_RBP_CODE_TABLES(ZK_RBP_CODE_TABLE_READ)
#undef ZK_RBP_CODE_TABLE_READ

TzkSameByar *TzkRBPDefs::SameByar() {
  if (!FSameByar) FSameByar = std::make_shared<TzkSameByar>();
  return FSameByar.get();
}

TzkSameByarAr *TzkRBPDefs::SameByarAr() {
  if (!FSameByarAr) FSameByarAr = TzkSameByarAr::Create();
  return FSameByarAr.get();
}

TzkMinaAr *TzkRBPDefs::MinaAr() {
  // The calendar is picked once. A later change of the home area's external id does not move it,
  // so SameBy() has to restore a stored choice before the first call for its calendar to be found.
  if (FMinaAr) return FMinaAr;
  const QString extId = HomeROI()->ExtId();
  FMinaAr = SameByarAr()->Find(extId);
  if (!FMinaAr) {
    FMinaArOwned = std::make_shared<TzkMinaAr>();
    FMinaAr = FMinaArOwned.get();
  }
  return FMinaAr;
}

TzkSameBy *TzkRBPDefs::SameBy() {
  // A missing or unknown id leaves the field null, and the next call looks it up again.
  if (!FSameBy) {
    const QString id = ValueGet(KeyAppSettings(), QStringLiteral("SameBy"), QString());
    if (!id.isEmpty()) {
      FSameBy = SameByar()->Find(id);
      if (FSameBy) {
        // The home area takes the sameby's name and external id.
        HomeROI()->SetName(FSameBy->Namn());
        HomeROI()->SetExtId(FSameBy->ExtId());
      }
    }
  }
  return FSameBy;
}

void TzkRBPDefs::SetSameBy(TzkSameBy *Value) {
  FSameBy = Value;
  if (Value) {
    ValueSet(KeyAppSettings(), QStringLiteral("SameBy"), Value->ExtId());
  } else {
    // The value is deleted, not blanked: the constructor takes its mere existence as a sign of
    // sameby mode, and SameBy() would otherwise restore the old choice on its next call. The false
    // keeps OpenKey from creating the key.
    TRegistry reg(TRegistryHive::CurrentUser);
    if (reg.OpenKey(KeyAppSettings(), false) && reg.ValueExists(QStringLiteral("SameBy")))
      reg.DeleteValue(QStringLiteral("SameBy"));
  }
}

void TzkRBPDefs::SetRunMode(TzkRunMode Value) {
  FRunMode = Value;
  if (OnRunModeChange) OnRunModeChange(Value);
}

TzkStartMode TzkRBPDefs::StartMode() {
  const int v = ValueGet(KeyAppSettings(), QStringLiteral("StartMode"), int(smQuery));
  // A stored 9 falls back to smQuery. smMinBy without a sameby to open becomes smBlank for this
  // call only; the stored mode stays.
  TzkStartMode mode = (v >= smBlank && v <= smPublicData) ? TzkStartMode(v) : smQuery;
  if (mode == smMinBy && !SameBy()) mode = smBlank;
  return mode;
}

void TzkRBPDefs::SetStartMode(TzkStartMode Value) {
  ValueSet(KeyAppSettings(), QStringLiteral("StartMode"), int(Value));
}

bool TzkRBPDefs::CheckRBPFiles(TzkSplash &Progress) {
  if (!SameBy()) return true;
  TzkLayersCheck check;
  return CheckRBPFiles(check, Progress);
}

bool TzkRBPDefs::CheckRBPFiles(TzkLayersCheckIntf &Check, TzkSplash &Progress) {
  // The steps run in this order: a check that is not required passes without asking the user, and
  // Execute runs only after consent. The log is read only after a failed run.
  if (!Check.Required()) return true;
  if (!Check.Prepare()) return false;
  if (Check.Execute(Progress)) return true;
  MessageDlgLocalized(QStringLiteral("Fel vid kontroll av betesland (shapefiler):\n") + Check.Log().join(QLatin1Char('\n')),
                      mtInformation, {mbOK});
  return false;
}

QString TzkRBPDefs::DTM() {
  const QString dtm = TzkRBPDefsBase::DTM();
  if (!dtm.isEmpty()) return dtm;
  return zkNativePath((Env() ? Env()->DataRoot() : QString()) + QStringLiteral("/KartData/HojdKurv/Hojd.tif"));
}

TzkOmvarldsfaktorer *TzkRBPDefs::Omvarld() {
  // The object is made with this as its owner, so it is held by a plain pointer and the destructor
  // does not reset it.
  if (!FOmvarld) FOmvarld = zkHook(zkRBPDefsHooks().OmvarldCreate, "OmvarldCreate")(this);
  return FOmvarld;
}

QString TzkRBPDefs::BetesLandDBVersion() const {
  return ValueGet(KeyAppSettings(), QStringLiteral("DBVersion"), QString());
}

void TzkRBPDefs::SetBetesLandDBVersion(const QString &Value) {
  ValueSet(KeyAppSettings(), QStringLiteral("DBVersion"), Value);
}

namespace {

// The ids in the deletion log of a layer's family (beside it, or the plan's "Replica" folder above
// it) that name the layer's file.
void loggedIds(const TGIS_LayerVector &lay, std::vector<int> &ids) {
  const QFileInfo fi(lay.Path());
  if (lay.Path().isEmpty()) return;
  // For plan/karn/karn_1.shp the places tried are plan/karn/Replica.shp and then
  // plan/Replica/Replica.shp.
  for (const QString &log : {zkPathIgnoringCase(fi.absolutePath(), QStringLiteral("Replica.shp")),
                             zkPathIgnoringCase(QFileInfo(fi.absolutePath()).absolutePath(), QStringLiteral("Replica/Replica.shp"))}) {
    // A layer that is itself the log is not read as its own log. The first other log that exists
    // ends the search, even when it lacks the fields or cannot be read; ids collected by then stay
    // in the list.
    if (!QFileInfo(log).isFile() || QFileInfo(log) == fi) continue;
    try {
      TGIS_LayerSHP points;
      points.SetPath(log);
      points.Open();
      if (points.FindField(QStringLiteral("ID")) < 0 || points.FindField(QStringLiteral("FileName")) < 0) return;
      // One log can serve several layers, so only points naming this file count, whatever the case
      // or surrounding blanks.
      for (TGIS_Shape *pt : points.Loop())
        if (pt->GetFieldAsString(QStringLiteral("FileName")).trimmed().compare(fi.fileName(), Qt::CaseInsensitive) == 0)
          ids.push_back(pt->GetFieldAsInteger(QStringLiteral("ID")));
    } catch (const std::exception &e) {
      qWarning("The deletion log %s cannot be read: %s", qUtf8Printable(log), e.what());
    }
    return;
  }
}

}  // namespace

int TzkRBPDefs::ServerIdNew(TGIS_LayerVector *layBetesL) {
  if (!IsServer()) return -999;
  std::vector<int> ids;
  if (layBetesL && layBetesL->FindField(QStringLiteral("ID")) >= 0) {
    // A record deleted but not yet saved still holds its id.
    for (TGIS_Uid uid = 1; uid <= layBetesL->GetLastUid(); ++uid)
      if (const TGIS_Shape *shp = layBetesL->GetShape(uid); shp && !shp->GetField(QStringLiteral("ID")).isNull())
        ids.push_back(shp->GetFieldAsInteger(QStringLiteral("ID")));
    loggedIds(*layBetesL, ids);
  }
  return ServerIdNew(std::move(ids));
}

// One above every id given out so far: an id freed by a deletion is never given again, since a
// client's copy or deletion log may still name it.
int TzkRBPDefs::ServerIdNew(std::vector<int> ids) {
  // Starting from 0 makes an empty list give 1 and drops negative ids: -999, 4 and 7 give 8.
  int largest = 0;
  for (int id : ids) largest = std::max(largest, id);
  return largest + 1;
}

std::vector<std::pair<QString, bool>> TzkRBPDefs::RunModeCommands(TzkRunMode mode, bool bSameByarDataExists,
                                                                  bool bBetesLandsIndelning) {
  const bool withSameBy = mode == rmStandardWithSameBy || mode == rmExtendedWithSameBy;
  const bool extended = mode == rmExtended || mode == rmExtendedWithSameBy;
  // With rmExtended and compiled samebyar present, mnuLayerRefSys and mnuExport are shown while
  // tbEditFunctions and mnuSpecial are not; mnuSpecial needs both halves of the mode. mnuAddByar
  // and mnuAddBetesLandsIndelning follow their arguments alone.
  return {
      {QStringLiteral("tbEditFunctions"), withSameBy},
      {QStringLiteral("mnuSpecial"), mode == rmExtendedWithSameBy},
      {QStringLiteral("mnuAddMinBy"), withSameBy},
      {QStringLiteral("mnuAddByar"), bSameByarDataExists},
      {QStringLiteral("mnuAddBetesLandsIndelning"), bBetesLandsIndelning},
      {QStringLiteral("mnuAddByaGrans"), withSameBy},
      {QStringLiteral("mnuvAzaVezaBynAdd"), withSameBy},
      {QStringLiteral("mnuLayerRefSys"), extended},
      {QStringLiteral("mnuBackUp"), withSameBy},
      {QStringLiteral("mnuReplica"), withSameBy},
      {QStringLiteral("mnuReplicaSamrad"), withSameBy},
      {QStringLiteral("mnuReplicaBetMarHist"), withSameBy},
      {QStringLiteral("mnuExport"), withSameBy || bSameByarDataExists},
      {QStringLiteral("mnuAddThemeWMS"), extended},
      {QStringLiteral("mnuAddThemeSQLite"), extended},
      {QStringLiteral("mnuGPSCollarDescribe"), extended},
      {QStringLiteral("mnuGPSTimeSerie"), extended},
      {QStringLiteral("mnuFITExp2Shape"), extended},
      {QStringLiteral("mnuBrownianBridges"), extended},
      {QStringLiteral("mnuSaveInstallation"), extended},
  };
}

QString TzkRBPDefs::MainFormCaption(const QString &sTitle) {
  const QString version = Env() ? Env()->ExeVersion() : QString();
  const TzkSameBy *by = SameBy();
  if (!by) return sTitle + QStringLiteral(", version ") + version + QStringLiteral(", ingen sameby vald");
  // All texts go in with one arg call, so a "%1" inside a title or a name is not taken as a
  // placeholder.
  return QStringLiteral("%1, version %2, %3 (%4 %5)")
      .arg(sTitle, version, by->Namn(), by->ExtId(), QString::number(by->IntId()));
}

namespace {

bool polygonsWith(const TGIS_Layer *lay, const char *f1, const char *f2) {
  const auto *lv = dynamic_cast<const TGIS_LayerVector *>(lay);
  return lv && lv->DefaultShapeType() == TGIS_ShapeType::Polygon && lv->FindField(QString::fromLatin1(f1)) >= 0 &&
         lv->FindField(QString::fromLatin1(f2)) >= 0;
}

TzkModuleLayerKind moduleKind(const TGIS_Layer *lay) {
  // A cast across to the interface: a layer that does not implement it, or a null one, counts as
  // mlkNone.
  const auto *m = dynamic_cast<const TzkModuleLayerIntf *>(lay);
  return m ? m->ModuleLayerKind() : mlkNone;
}

}  // namespace

bool LayerIsSameBy(const TGIS_Layer *lay) {
  const auto *lv = dynamic_cast<const TGIS_LayerVector *>(lay);
  if (!lv || lv->FindField(QStringLiteral("Sameby_Id")) < 0) return false;
  // The prefix is eight characters long, so left(8) compares it whole; with it, the shape type
  // does not matter.
  if (lv->Name().left(8).compare(QStringLiteral("$SameBy="), Qt::CaseInsensitive) == 0) return true;
  if (lv->DefaultShapeType() != TGIS_ShapeType::Polygon) return false;
  return !lv->Scope().trimmed().isEmpty() || (lv->Params() && !lv->Params()->Query.trimmed().isEmpty());
}

bool LayerIsSamrad(const TGIS_Layer *lay) { return polygonsWith(lay, "SamradRef", "SamradDok"); }
bool LayerIsBetMarHist(const TGIS_Layer *lay) { return polygonsWith(lay, "StartDat", "SlutDat"); }
bool LayerIsMOF(const TGIS_Layer *lay) { return moduleKind(lay) == mlkMOF; }
bool LayerIsMIR(const TGIS_Layer *lay) { return moduleKind(lay) == mlkMIR; }
bool LayerIsTKP(const TGIS_Layer *lay) { return moduleKind(lay) == mlkTKP; }
bool LayerIsRBPIS(const TGIS_Layer *lay) { return moduleKind(lay) == mlkRBPIS; }
