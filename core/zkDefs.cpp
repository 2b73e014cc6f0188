/*
 * Holds the state one program run shares: settings read from and written to the registry under
 * keys derived from the application name, a few cached values, and the helper objects other code
 * reaches through the global zkDefs. The constructor builds these helpers in dependency order and
 * the destructor takes them down explicitly, with the windows last. Windows and the window
 * registry come from hooks on first use, while questions about the main window go through
 * callbacks that may be unset. Most setters write straight to the registry, so a value without a
 * cache is seen by the next read.
 */
#include "core/zkDefs.h"

#include "core/zkControlsTexts.h"
#include "core/zkCoordinateSystem.h"
#include "core/zkEnvM.h"
#include "core/zkHooks.h"
#include "core/zkLanguage.h"
#include "core/zkProjectMyClasses.h"
#include "core/zkROI.h"
#include "core/zkSplash.h"
#include "kit/GisLayer.h"
#include "kit/GisMetadata.h"
#include "kit/GisTopology.h"
#include "kit/GisViewerBase.h"
#include "platform/Exception.h"
#include "platform/Registry.h"
#include "platform/Secrets.h"

#include <QLocale>
#include <QRegularExpression>


TzkDefs *zkDefs = nullptr;

const std::array<QString, 4> TzkInvTypNames = {
    QStringLiteral("Inventering ..."), QStringLiteral("Skog"), QStringLiteral("Fjäll/Myr"), QStringLiteral("Lav")};

ZK_HOOK_SET(TzkDefsHooks, zkDefsHooks);

QStringList TzkDefsHooks::Missing() const {
  // The count and the list below must change together when a hook is added, otherwise Missing
  // would not report the new one.
  static_assert(zkHooksCount<TzkDefsHooks>(5), "name every hook below");
  return zkHooksMissing({ZK_HOOK(*this, VideoFramesCreate),
                         ZK_HOOK(*this, VideoFramesShowModal), ZK_HOOK(*this, SplashCreate),
                         ZK_HOOK(*this, FormsCreate), ZK_HOOK(*this, MainFormVisible)});
}

namespace {

const QString kCopyRightMapsTextDefault =
    QStringLiteral("Bakgrundskartor: © Lantmäteriet");

}  // namespace

// The derived class is not constructed yet while this runs, so virtual calls made from here reach
// the versions in TzkDefs, and the pure virtual ones must not be called.
TzkDefs::TzkDefs(QObject *Owner, const QString &sAppString, TzkLanguage *Lang) : QObject(Owner) {
  FLang.reset(Lang);
  FsInstanceGUID = GUIDGetNew();
  FlstBaseMapLayers.reset();

  // Every layer import from now on keeps the source row's uid in "ORIG_ID".
  GisSetMetadata(GIS_METADATA_WRITE_ORIGINAL_UID, QStringLiteral("YES"));

  // Must come before the first Key function, since they all build their path from this name.
  FsAppString = sAppString;
  // Set this early so that the objects built below can already find the definitions object, though
  // only the members assigned so far are usable.
  zkDefs = this;
  FsPathvAzaVeza.clear();
  FForms = nullptr;
  FbCopyRightMapsShowInMem = false;

  FRegAppCurrentUser = std::make_unique<TRegistry>(TRegistryHive::CurrentUser);
  // True creates the key when it is missing, as on a first start.
  FRegAppCurrentUser->OpenKey(KeyAppMainForm(), true);

  FControls = std::make_unique<TzkControlsTexts>();

  // A language object handed in by the caller is kept; without one it is made here, which needs
  // the registry key opened above.
  if (!FLang) FLang = std::make_unique<TzkLanguage>(FRegAppCurrentUser.get());
  const TzkLang id = FLang->LangId();
  // Texts are loaded only for these two languages; with another id the language object stays as it
  // was constructed.
  if (id == blSwedish || id == blEnglish) FLang->LanguageSet(id, TzkLanguage::Texts(id), true);
  FLang->LocalizeFormzkControls(FControls.get());

  FEnv = std::make_unique<TzkEnvM>(sAppString);

  FiRefSysEPSG = -1;

  FCoordinateSystems = std::make_unique<TzkCoordinateSystem>(nullptr);
  // Asks for the reference system when it is needed, so a later SetRefSysEPSG takes effect. The
  // lambda captures this, so the coordinate systems must not outlive the object; the destructor
  // resets them.
  FCoordinateSystems->OnRefSysEPSG = [this] { return RefSysEPSG(); };

  FGISDataSet = nullptr;
  OnShapeSelectedSet = nullptr;

  FMyClasses = std::make_unique<TzkProjectMyClasses>();

  // Date and time texts of the program are "yyyy-MM-dd" and "hh:mm:ss" whatever the locale; the
  // date-time services format with these patterns themselves.

  FZoomMode = zmNone;

  // Topology objects made from now on repair their shapes before an operation.
  GisTopologySetDefaultForceShapeFixing(true);
}

// Spelled out instead of left to member order, because the temporary folder and the windows have
// to go at set points in the sequence.
TzkDefs::~TzkDefs() {
  FlstBaseMapLayers.reset();
  FHomeROI.reset();
  if (FRegAppCurrentUser) FRegAppCurrentUser->CloseKey();
  FRegAppCurrentUser.reset();
  FMyClasses.reset();
  FCoordinateSystems.reset();
  FEnv.reset();
  FLang.reset();
  FControls.reset();
  TempDir4InstanceDelete();
  // The windows made for this object go last, as owned components; its children go with it.
  FfrmVideoFrames = nullptr;
  FfrmSplash = nullptr;
  // Window destructors run while zkDefs still points here and can still reach this object, but the
  // helpers reset above are already null by then.
  FWindows.reset();
  // A global left pointing at a freed object would be used by the next one's windows.
  if (zkDefs == this) zkDefs = nullptr;
}

// --- Keys ------------------------------------------------------------------------------------------

QString TzkDefs::KeyApp() const { return QStringLiteral("\\Software\\") + FsAppString; }
QString TzkDefs::KeyAppSettings() const { return KeyApp() + QStringLiteral("\\Settings"); }
QString TzkDefs::KeyAppForms() const { return QStringLiteral("\\Software\\") + FsAppString + QStringLiteral("\\Forms"); }
// The application name occurs twice: for an application called Demo this gives
// \Software\Demo\Forms\Demo.
QString TzkDefs::KeyAppMainForm() const { return KeyAppForms() + QStringLiteral("\\") + FsAppString; }
QString TzkDefs::KeyAppExport() const { return KeyApp() + QStringLiteral("\\Forms\\Export"); }
QString TzkDefs::KeyAppSettingsForm() const { return KeyAppForms() + QStringLiteral("\\Settings"); }

// --- Typed access ----------------------------------------------------------------------------------

bool TzkDefs::ValueGet(const QString &sKey, const QString &sValue, bool bDefault) const {
  TRegistry reg(TRegistryHive::CurrentUser);
  // A key that cannot be opened and a value that is absent both end in the default, so callers
  // cannot tell the two apart.
  if (reg.OpenKeyReadOnly(sKey) && reg.ValueExists(sValue)) return reg.ReadInteger(sValue) != 0;
  return bDefault;
}

int TzkDefs::ValueGet(const QString &sKey, const QString &sValue, int iDefault) const {
  TRegistry reg(TRegistryHive::CurrentUser);
  if (reg.OpenKeyReadOnly(sKey) && reg.ValueExists(sValue)) return reg.ReadInteger(sValue);
  return iDefault;
}

QString TzkDefs::ValueGet(const QString &sKey, const QString &sValue, const QString &sDefault) const {
  TRegistry reg(TRegistryHive::CurrentUser);
  if (reg.OpenKeyReadOnly(sKey) && reg.ValueExists(sValue)) {
    const QString s = reg.ReadString(sValue);
    // Because an empty text falls through to the default, storing an empty string through ValueSet
    // works as a reset to the default.
    if (!s.isEmpty()) return s;
  }
  return sDefault;
}

void TzkDefs::ValueSet(const QString &sKey, const QString &sValue, bool bBool) const {
  TRegistry reg(TRegistryHive::CurrentUser);
  if (reg.OpenKey(sKey, true)) reg.WriteInteger(sValue, bBool ? 1 : 0);
}

void TzkDefs::ValueSet(const QString &sKey, const QString &sValue, const QString &sString) const {
  TRegistry reg(TRegistryHive::CurrentUser);
  if (reg.OpenKey(sKey, true)) reg.WriteString(sValue, sString);
}

void TzkDefs::ValueSet(const QString &sKey, const QString &sValue, int iInteger) const {
  TRegistry reg(TRegistryHive::CurrentUser);
  if (reg.OpenKey(sKey, true)) reg.WriteInteger(sValue, iInteger);
}

// --- Settings --------------------------------------------------------------------------------------

bool TzkDefs::KeptSetting(bool &Kept, bool &Read, const QString &sValue, bool bDefault) const {
  // After the first read the registry is not asked again, so a change made there by another
  // process stays unseen for the rest of the run.
  if (!Read) {
    Kept = ValueGet(KeyAppSettings(), sValue, bDefault);
    Read = true;
  }
  return Kept;
}

void TzkDefs::KeptSettingSet(bool &Kept, bool &Read, const QString &sValue, bool Value) const {
  Kept = Value;
  // Marking the value as read keeps a later KeptSetting from replacing it with the stored one,
  // even when the write below could not open the key.
  Read = true;
  ValueSet(KeyAppSettings(), sValue, Value);
}

bool TzkDefs::CopyRightMapsShow() {
  return KeptSetting(FbCopyRightMapsShow, FbCopyRightMapsShowInMem, QStringLiteral("CopyRightMapsShow"), true);
}

void TzkDefs::SetCopyRightMapsShow(bool Value) {
  KeptSettingSet(FbCopyRightMapsShow, FbCopyRightMapsShowInMem, QStringLiteral("CopyRightMapsShow"), Value);
}

QString TzkDefs::CopyRightMapsTextDefault() { return kCopyRightMapsTextDefault; }

QString TzkDefs::CopyRightMapsText() const {
  return ValueGet(KeyAppSettings(), QStringLiteral("CopyRightMapsText"), kCopyRightMapsTextDefault);
}

void TzkDefs::SetCopyRightMapsText(const QString &Value) {
  ValueSet(KeyAppSettings(), QStringLiteral("CopyRightMapsText"), Value);
}

QString TzkDefs::UserName() const {
  // The logon name is looked up on every call, also when a stored name then takes precedence over
  // it.
  return ValueGet(KeyAppSettings(), QStringLiteral("UserName"), UserLogonName());
}

void TzkDefs::SetUserName(const QString &Value) { ValueSet(KeyAppSettings(), QStringLiteral("UserName"), Value); }

bool TzkDefs::Is3DSupported() const { return ValueGet(KeyAppSettings(), QStringLiteral("3DSupported"), false); }
void TzkDefs::SetIs3DSupported(bool Value) { ValueSet(KeyAppSettings(), QStringLiteral("3DSupported"), Value); }

int TzkDefs::RefSysEPSG() {
  // A negative number means not read yet. On a fresh installation the first call finds no stored
  // value, returns 3006 and keeps it, and later calls return here without opening the registry.
  if (FiRefSysEPSG >= 0) return FiRefSysEPSG;
  const int value = ValueGet(KeyAppSettings(), QStringLiteral("RefSys"), 3006);
  if (FiRefSysEPSG < 1) FiRefSysEPSG = value;
  return value;
}

void TzkDefs::SetRefSysEPSG(int Value) {
  // The cache is updated along with the store, as RefSysEPSG would otherwise go on returning the
  // old code.
  FiRefSysEPSG = Value;
  ValueSet(KeyAppSettings(), QStringLiteral("RefSys"), Value);
}

bool TzkDefs::UseGoogleMaps() const { return ValueGet(KeyAppSettings(), QStringLiteral("UseGoogleMaps"), false); }
void TzkDefs::SetUseGoogleMaps(bool Value) { ValueSet(KeyAppSettings(), QStringLiteral("UseGoogleMaps"), Value); }
bool TzkDefs::UseVidezizozaWMS() const {
  return ValueGet(KeyAppSettings(), QStringLiteral("UseVidezizozaWMS"), true);
}
void TzkDefs::SetUseVidezizozaWMS(bool Value) {
  ValueSet(KeyAppSettings(), QStringLiteral("UseVidezizozaWMS"), Value);
}
bool TzkDefs::UseOSM() const { return ValueGet(KeyAppSettings(), QStringLiteral("UseOSM"), false); }
void TzkDefs::SetUseOSM(bool Value) { ValueSet(KeyAppSettings(), QStringLiteral("UseOSM"), Value); }
bool TzkDefs::UseLMTopoWeb() const { return ValueGet(KeyAppSettings(), QStringLiteral("UseLMTopoWeb"), true); }
void TzkDefs::SetUseLMTopoWeb(bool Value) { ValueSet(KeyAppSettings(), QStringLiteral("UseLMTopoWeb"), Value); }
bool TzkDefs::UseLMHistorto60() const {
  return ValueGet(KeyAppSettings(), QStringLiteral("UseLMHistOrto60"), true);
}
void TzkDefs::SetUseLMHistorto60(bool Value) {
  ValueSet(KeyAppSettings(), QStringLiteral("UseLMHistOrto60"), Value);
}

// The plain literal selects the const char * overload of ValueGet; without that overload it would
// convert to bool before QString.
QString TzkDefs::VCLStyle() const { return ValueGet(KeyAppSettings(), QStringLiteral("VCLStyle"), "Windows"); }
void TzkDefs::SetVCLStyle(const QString &Value) { ValueSet(KeyAppSettings(), QStringLiteral("VCLStyle"), Value); }
QString TzkDefs::HostCAFile() const { return ValueGet(KeyAppSettings(), QStringLiteral("HostCAFile"), QString()).trimmed(); }
void TzkDefs::SetHostCAFile(const QString &Value) { ValueSet(KeyAppSettings(), QStringLiteral("HostCAFile"), Value); }

int TzkDefs::ZFact() const { return ValueGet(KeyAppSettings(), QStringLiteral("3DZFact"), 500); }
void TzkDefs::SetZFact(int Value) { ValueSet(KeyAppSettings(), QStringLiteral("3DZFact"), Value); }

TzkZoomMode TzkDefs::ZoomMode() {
  // zmNone doubles as the mark for not read yet, so a stored zmNone is returned correctly but read
  // again on each call.
  if (FZoomMode == zmNone) {
    const int v = ValueGet(KeyAppSettings(), QStringLiteral("ZoomMode"), int(zmDrag));
    // A number outside the enumeration falls back to dragging: a stored 2 gives zmRectangle, a
    // stored 7 gives zmDrag.
    FZoomMode = (v >= zmNone && v <= zmRectangle) ? TzkZoomMode(v) : zmDrag;
  }
  return FZoomMode;
}

void TzkDefs::SetZoomMode(TzkZoomMode Value) {
  FZoomMode = Value;
  ValueSet(KeyAppSettings(), QStringLiteral("ZoomMode"), int(Value));
}

// First moves a token found in the plain settings to the secrets, then answers from the secrets,
// with the default as the last resort. Reading can therefore write to both stores.
QString TzkDefs::LMApiToken() const {
  TRegistry reg(TRegistryHive::CurrentUser);
  if (reg.OpenKeyReadOnly(KeyAppSettings()) && reg.ValueExists(LMApiTokenName())) {
    const QString plain = reg.ReadString(LMApiTokenName());
    try {
      // A token already among the secrets wins; the plain copy is then dropped without being used.
      if (!plain.isEmpty() && !SecretIsSet(LMApiTokenName())) SecretSet(LMApiTokenName(), plain);
      // Opened again because the key was opened read-only above. The deletion comes after
      // SecretSet, so a failure to store the secret throws past it and the plain copy survives.
      if (reg.OpenKey(KeyAppSettings(), false)) reg.DeleteValue(LMApiTokenName());
    } catch (const Exception &) {
      // Left where it is until the secrets file can take it.
      if (!SecretIsSet(LMApiTokenName())) return plain;
    }
  }
  const QString own = SecretGet(LMApiTokenName());
  return own.isEmpty() ? LMApiTokenDefault() : own;
}

void TzkDefs::SetLMApiToken(const QString &Value) {
  // Stored first: if this throws, the plain copy below has not been touched.
  SecretSet(LMApiTokenName(), Value);
  // A copy in the plain settings would otherwise come back when read.
  TRegistry reg(TRegistryHive::CurrentUser);
  if (reg.OpenKey(KeyAppSettings(), false) && reg.ValueExists(LMApiTokenName())) reg.DeleteValue(LMApiTokenName());
}

bool TzkDefs::LMApiTokenIsValid(const QString &Value) {
  // The plus requires at least one character, so an empty token does not match.
  static const QRegularExpression kToken(QStringLiteral("^[A-Za-z0-9-]+$"));
  return kToken.match(Value).hasMatch();
}

// --- Plan hooks ------------------------------------------------------------------------------------

bool TzkDefs::AppDefinedParamsAssign(TGIS_LayerVector *) { return false; }
// The plan definitions build the printed legend's entries; the plain definitions have none.
void TzkDefs::AppDefinedParamsInitiate(TGIS_LayerVector *) {}
QString TzkDefs::ExeFileNamePrev() const { return {}; }

// --- Shared objects --------------------------------------------------------------------------------

TzkSplash *TzkDefs::SplashForm() {
  // Only a plain pointer is kept here; the window belongs to the object in FWindows, so callers
  // must not delete it.
  if (!FfrmSplash) FfrmSplash = zkHook(zkDefsHooks().SplashCreate, "SplashCreate")(this);
  return FfrmSplash;
}

TzkForms *TzkDefs::Forms() const {
  // A registry set with SetForms takes precedence over an own one. With neither a set registry nor
  // SetFormsOwn the result is null, which callers have to expect.
  if (FForms) return FForms;
  if (FbFormsOwn && !FFormsOwned)
    FFormsOwned = zkHook(zkDefsHooks().FormsCreate, "FormsCreate")(const_cast<TzkDefs *>(this));
  return FFormsOwned.get();
}

void TzkDefs::FormsRelease() {
  // Cleared before the registry is freed, so that a call to Forms during its destruction returns
  // null instead of making a new one.
  FbFormsOwn = false;
  FForms = nullptr;
  FFormsOwned.reset();
}

TzkROI *TzkDefs::HomeROI() const {
  // Made inside a const getter, which is why the member is mutable. The pointer stays valid until
  // the destructor resets it.
  if (!FHomeROI) FHomeROI = std::make_unique<TzkROI>();
  return FHomeROI.get();
}

void TzkDefs::VideoFramesFormCreate() {
  if (!FfrmVideoFrames) FfrmVideoFrames = zkHook(zkDefsHooks().VideoFramesCreate, "VideoFramesCreate")(this);
}

void TzkDefs::VideoFramesFormShow() {
  // Makes sure the window exists, so callers may show it without a separate call to create it.
  VideoFramesFormCreate();
  zkHook(zkDefsHooks().VideoFramesShowModal, "VideoFramesShowModal")(FfrmVideoFrames);
}

// --- Over the main window's state ------------------------------------------------------------------

bool TzkDefs::MapGridVisible() const { return OnMapGridVisibleGet ? OnMapGridVisibleGet() : false; }

TGIS_Shape *TzkDefs::ShapeSelected() const { return OnShapeSelectedGet ? OnShapeSelectedGet() : nullptr; }

void TzkDefs::SetShapeSelected(TGIS_Shape *Shape) {
  // Without a callback the selection request is dropped silently, and ShapeSelected does not
  // reflect it.
  if (OnShapeSelectedSet) OnShapeSelectedSet(Shape);
}

void TzkDefs::DeleteFromLegend(const QString &Path) {
  if (OnDeleteFromLegend) OnDeleteFromLegend(Path);
}

// Compares paths without regard to case and goes through all layers instead of stopping at the
// first match. With three layers on the same path iCount becomes 3 and the last of them is
// returned, so a caller that needs a unique layer must check the count. The viewer keeps the
// layer.
TGIS_Layer *TzkDefs::Search4LayerFromPath(const QString &Path, int &iCount) const {
  iCount = 0;
  TGIS_Layer *found = nullptr;
  // iCount is already 0 here, so having no viewer looks the same to the caller as finding no
  // match.
  if (!FViewer) return nullptr;
  for (TGIS_Layer *lay : FViewer->Layers()) {
    if (lay && lay->Path().compare(Path, Qt::CaseInsensitive) == 0) {
      ++iCount;
      found = lay;
    }
  }
  return found;
}

