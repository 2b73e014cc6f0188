// The definitions object's settings: defaults, caches, what reading and writing do to the store.
#include "core/zkControlsTexts.h"
#include "core/zkDefs.h"
#include "core/zkHooks.h"
#include "core/zkProjectMyClasses.h"
#include "core/zkSplash.h"
#include "kit/GisLayerVector.h"
#include "kit/GisMetadata.h"
#include "kit/GisTopology.h"
#include "platform/Registry.h"
#include "platform/Secrets.h"

#include <gtest/gtest.h>

#include "ModelViewerTestSupport.h"
#include "PathsTestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <functional>

namespace {

using mirvalo::test::ScopedSetting;
using BareDefs = mirvalo::test::PathsTestDefs;

// Writes to the store past the definitions object, so neither its setters nor its caches see the
// change. A failed ASSERT here leaves only this helper; the calling test goes on.
void store(const QString &key, const std::function<void(TRegistry &)> &write) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(key, true));
  write(reg);
}

const QString kSettings = QStringLiteral("\\Software\\Mirvalo\\Settings");

}  // namespace

TEST(DefsTest, KeysFollowTheProductString) {
  // The kit's switches the definitions object turns on, off before it (an earlier object in this
  // process may have turned them on) and back as they were after the test.
  ScopedSetting<QString> originalUid([] { return GisMetadataValue(GIS_METADATA_WRITE_ORIGINAL_UID); },
                                     [](const QString &v) { GisSetMetadata(GIS_METADATA_WRITE_ORIGINAL_UID, v); });
  ScopedSetting<bool> fixing(GisTopologyDefaultForceShapeFixing, GisTopologySetDefaultForceShapeFixing);
  // Both switches are put off first, so that finding them on at the end proves that the
  // constructor did it.
  GisSetMetadata(GIS_METADATA_WRITE_ORIGINAL_UID, QString());
  GisTopologySetDefaultForceShapeFixing(false);
  BareDefs defs;
  EXPECT_EQ(defs.KeyApp(), "\\Software\\Mirvalo");
  EXPECT_EQ(defs.KeyAppSettings(), kSettings);
  EXPECT_EQ(defs.KeyAppForms(), "\\Software\\Mirvalo\\Forms");
  EXPECT_EQ(defs.KeyAppMainForm(), "\\Software\\Mirvalo\\Forms\\Mirvalo");
  EXPECT_EQ(defs.KeyAppExport(), "\\Software\\Mirvalo\\Forms\\Export");
  EXPECT_EQ(defs.KeyAppSettingsForm(), "\\Software\\Mirvalo\\Forms\\Settings");
  EXPECT_EQ(zkDefs, &defs);
  // The main window's key is kept open for the whole run.
  EXPECT_TRUE(TRegistry().KeyExists(defs.KeyAppMainForm()));
  // The registry object gives its path without the leading backslash, and the comparison ignores
  // case.
  EXPECT_EQ(defs.RegAppCurrentUser()->CurrentPath().toLower(), "software\\mirvalo\\forms\\mirvalo");
  // A braced upper-case GUID names this run.
  EXPECT_TRUE(QRegularExpression("^\\{[0-9A-F-]{36}\\}$").match(defs.InstanceGUID()).hasMatch()) << defs.InstanceGUID().toStdString();
  // Layer imports keep the source uid, topology repairs shapes first.
  EXPECT_TRUE(GisMetadataAsBoolean(GIS_METADATA_WRITE_ORIGINAL_UID));
  EXPECT_TRUE(GisTopologyDefaultForceShapeFixing());
  // The message texts are filled in the current language.
  EXPECT_FALSE(defs.zkControls()->TxtDlgError.isEmpty());
}

TEST(DefsTest, WithoutAnyKeyEverySettingReadsItsDefaultAndNothingIsCreated) {
  BareDefs defs;
  EXPECT_TRUE(defs.CopyRightMapsShow());
  EXPECT_TRUE(defs.CopyRightMapsText().contains("Lantmäteriet"));
  EXPECT_FALSE(defs.UserName().isEmpty());
  EXPECT_FALSE(defs.Is3DSupported());
  EXPECT_EQ(defs.RefSysEPSG(), 3006);
  EXPECT_FALSE(defs.UseGoogleMaps());
  EXPECT_TRUE(defs.UseVidezizozaWMS());
  EXPECT_FALSE(defs.UseOSM());
  EXPECT_TRUE(defs.UseLMTopoWeb());
  EXPECT_TRUE(defs.UseLMHistorto60());
  EXPECT_EQ(defs.VCLStyle(), "Windows");
  EXPECT_EQ(defs.ZFact(), 500);
  EXPECT_EQ(defs.ZoomMode(), zmDrag);
  EXPECT_EQ(defs.LMApiToken(), "0a1c3e5f7a9c0e2f4a6c8e0f2a4c6e8");  // the published default
  EXPECT_FALSE(SecretIsSet(TzkDefs::LMApiTokenName()));  // which is not the user's own
  // The type of the default picks the kind of value read, a number here and a text on the next
  // line.
  EXPECT_EQ(defs.ValueGet(kSettings, "Missing", 7), 7);
  EXPECT_EQ(defs.ValueGet(kSettings, "Missing", "x"), "x");

  TRegistry reg;
  // Reading must leave no trace: a getter that opened its key for writing would create it and fail
  // here. The first setter call below is what creates the key.
  EXPECT_FALSE(reg.KeyExists(kSettings));
  EXPECT_FALSE(reg.KeyExists(defs.KeyAppExport()));

  defs.SetZFact(250);
  EXPECT_TRUE(reg.KeyExists(kSettings));
  EXPECT_EQ(defs.ZFact(), 250);
}

TEST(DefsTest, EmptyStoredTextsReadAsTheirDefaults) {
  BareDefs defs;
  // An empty text counts as no setting at all, so a user who clears the field gets the default
  // back and not a blank.
  defs.SetUserName("");
  defs.SetCopyRightMapsText("");
  defs.SetVCLStyle("");
  EXPECT_FALSE(defs.UserName().isEmpty());
  EXPECT_TRUE(defs.CopyRightMapsText().contains("Lantmäteriet"));
  EXPECT_EQ(defs.VCLStyle(), "Windows");
  defs.SetUserName("Ristin");
  EXPECT_EQ(defs.UserName(), "Ristin");
}

TEST(DefsTest, BooleansAreStoredAsIntegersAndAValueOfAnotherTypeThrows) {
  BareDefs defs;
  // Any non-zero integer reads as true, here 5. A text where an integer is expected throws instead
  // of falling back to the default.
  store(kSettings, [](TRegistry &r) { r.WriteInteger("UseOSM", 5); r.WriteString("3DSupported", "ja"); });
  EXPECT_TRUE(defs.UseOSM());
  EXPECT_THROW(defs.Is3DSupported(), ERegistryException);
  defs.SetUseGoogleMaps(true);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(kSettings));
  EXPECT_EQ(reg.GetDataType("UseGoogleMaps"), TRegDataType::rdInteger);
  EXPECT_EQ(reg.ReadInteger("UseGoogleMaps"), 1);
  // The value name differs in case from the property name.
  defs.SetUseLMHistorto60(false);
  // The filter is case-sensitive, so this fixes the exact spelling written to the store, which
  // differs from the setter's name in one letter.
  EXPECT_EQ(reg.GetValueNames().filter("UseLMHistOrto60", Qt::CaseSensitive).size(), 1);
}

namespace {

// Reads the raw settings file and not the registry objects, so it sees what is really left on
// disk. A file that cannot be opened counts as not holding the text.
bool plainFileHolds(const QString &text) {
  QFile f(TRegistry::HiveFileName(TRegistryHive::CurrentUser));
  return f.open(QIODevice::ReadOnly) && f.readAll().contains(text.toUtf8());
}

}  // namespace

TEST(DefsTest, TheLandSurveyTokenIsASecretAndAnOlderPlainCopyMovesIntoTheSecretsFile) {
  BareDefs defs;
  const QString token = QStringLiteral("5e6f7a8b9c0d1e2f3a4b5c6d7e8f901");
  defs.SetLMApiToken(token);
  EXPECT_EQ(SecretGet(TzkDefs::LMApiTokenName()), token);
  EXPECT_EQ(defs.LMApiToken(), token);
  EXPECT_FALSE(plainFileHolds(token));
  // Setting an empty token removes the secret, after which the getter gives the default again.
  defs.SetLMApiToken("");
  EXPECT_FALSE(SecretIsSet(TzkDefs::LMApiTokenName()));
  EXPECT_EQ(defs.LMApiToken(), TzkDefs::LMApiTokenDefault());

  // An older build kept it among the plain settings.
  store(kSettings, [&](TRegistry &r) { r.WriteString("LMApiToken", token); });
  // The getter does the move itself: reading the token writes it to the secrets file and deletes
  // the plain copy. The two checks below therefore have to follow this read.
  EXPECT_EQ(defs.LMApiToken(), token);
  EXPECT_EQ(SecretGet(TzkDefs::LMApiTokenName()), token);
  EXPECT_FALSE(plainFileHolds(token));
  // Once moved, clearing it leaves nothing to come back but the default.
  defs.SetLMApiToken("");
  EXPECT_EQ(defs.LMApiToken(), TzkDefs::LMApiTokenDefault());

  // The secrets file wins over a stale plain copy, which goes.
  defs.SetLMApiToken("feedbeef42");
  store(kSettings, [&](TRegistry &r) { r.WriteString("LMApiToken", token); });
  // Reading also deletes the stale copy, though its value is not used; otherwise it would come
  // back once the secret was cleared.
  EXPECT_EQ(defs.LMApiToken(), "feedbeef42");
  EXPECT_FALSE(plainFileHolds(token));
}

TEST(DefsTest, APlainTokenStaysWhereItIsWhileTheSecretsFileCannotBeWritten) {
  BareDefs defs;
  // With a folder under that name the secrets file cannot be opened for writing, which makes the
  // move fail.
  ASSERT_TRUE(QDir().mkpath(SecretsFileName()));  // a folder in the file's place
  store(kSettings, [](TRegistry &r) { r.WriteString("LMApiToken", "abc123"); });
  EXPECT_EQ(defs.LMApiToken(), "abc123");
  // The plain copy may be deleted only after the secret has been written, or a failed move would
  // lose the token.
  EXPECT_TRUE(plainFileHolds("abc123"));
  // A setter that cannot store the secret must say so and not fall back to the plain settings; the
  // token from before stays in force.
  EXPECT_THROW(defs.SetLMApiToken("feedbeef42"), Exception);
  EXPECT_EQ(defs.LMApiToken(), "abc123");
}

TEST(DefsTest, ATokenIsLettersDigitsAndDashesOnly) {
  const std::pair<const char *, bool> cases[] = {
      {"0a1c3e5f7a9c0e2f4a6c8e0f2a4c6e8", true}, {"AB-12", true},  {"", false},         {"ab/../x", false},
      {"ab?y", false},                           {"a b", false},    {"ab\r\nStorage=x", false}, {"åäö", false}};
  // The empty text is not a valid token, although the setter takes it as the order to clear.
  // Letters outside ASCII are refused too, which is why the cases are decoded as UTF-8.
  for (const auto &[token, valid] : cases) EXPECT_EQ(TzkDefs::LMApiTokenIsValid(QString::fromUtf8(token)), valid) << token;
}

TEST(DefsTest, CachedSettingsKeepTheirFirstValue) {
  BareDefs defs;
  // RefSys stored as 0: the first read gives 0 and caches it.
  store(kSettings, [](TRegistry &r) { r.WriteInteger("RefSys", 0); r.WriteInteger("CopyRightMapsShow", 0); });
  // 0 is cached like any other number and not taken for "not read yet", so the 3021 stored next is
  // not seen. Only the setter replaces the cached value.
  EXPECT_EQ(defs.RefSysEPSG(), 0);
  store(kSettings, [](TRegistry &r) { r.WriteInteger("RefSys", 3021); });
  EXPECT_EQ(defs.RefSysEPSG(), 0);
  defs.SetRefSysEPSG(3021);
  EXPECT_EQ(defs.RefSysEPSG(), 3021);

  EXPECT_FALSE(defs.CopyRightMapsShow());
  store(kSettings, [](TRegistry &r) { r.WriteInteger("CopyRightMapsShow", 1); });
  EXPECT_FALSE(defs.CopyRightMapsShow());

  EXPECT_EQ(defs.ZoomMode(), zmDrag);
  // The default read just before is cached as well, so a value stored afterwards comes too late.
  store(kSettings, [](TRegistry &r) { r.WriteInteger("ZoomMode", int(zmRectangle)); });
  EXPECT_EQ(defs.ZoomMode(), zmDrag);
  // zmNone is the empty cache: the next read goes to the store again.
  defs.SetZoomMode(zmNone);
  // Written after the setter call, so that whatever that call stored cannot hide the new value.
  store(kSettings, [](TRegistry &r) { r.WriteInteger("ZoomMode", int(zmRectangle)); });
  EXPECT_EQ(defs.ZoomMode(), zmRectangle);
}

TEST(DefsTest, Search4LayerFromPathCountsAndReturnsTheLastLayer) {
  BareDefs defs;
  TModelViewer viewer;
  defs.SetViewer(nullptr, &viewer);
  for (const char *name : {"a", "b", "c"}) {
    auto lay = std::make_unique<TGIS_LayerVector>();
    lay->SetName(QString::fromLatin1(name));
    // Layers "a" and "c" share a path and "b" has another, so the search counts 2 and returns "c",
    // the last one added. The search text differs in case, which must not matter.
    lay->SetPath(QString::fromLatin1(name) == "b" ? "/data/Other.shp" : "/data/Punkter.shp");
    viewer.Add(std::move(lay));
  }
  int count = -1;
  TGIS_Layer *found = defs.Search4LayerFromPath("/DATA/punkter.shp", count);
  EXPECT_EQ(count, 2);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->Name(), "c");
  EXPECT_EQ(defs.Search4LayerFromPath("/data/none.shp", count), nullptr);
  EXPECT_EQ(count, 0);
  // The viewer is declared after the definitions object and so destroyed before it; detaching it
  // avoids leaving a dangling pointer there.
  defs.SetViewer(nullptr, nullptr);
}

namespace {

// A module that reports its own destruction through a counter in the test, since the object cannot
// be asked once it is gone. The referenced counter must outlive the registry, which is why the
// test declares it first.
class CountedModule : public TzkProjectMyClass {
public:
  explicit CountedModule(int &freed, QStringList names = {}) : freed_(freed) { FlstClassNames = names; }
  ~CountedModule() override { ++freed_; }
  // Counts every call, also when the list already exists, and returns an empty list, so that a
  // lookup can reach the module without finding a layer.
  const std::vector<TGIS_Layer *> *GetLayers(TzkSplash &) override {
    ++made;
    if (!FlstLayers) FlstLayers = std::make_unique<std::vector<TGIS_Layer *>>();
    return FlstLayers.get();
  }
  int made = 0;

private:
  int &freed_;
};

}  // namespace

TEST(DefsTest, ModuleRegistryFreesReplacedObjectsOnly) {
  int freed = 0;
  TzkProjectMyClasses reg;
  auto *tkp = new CountedModule(freed, {"TzkTKPLayer"});
  reg.SetTKPDefsObject(tkp);
  // Setting the same object again must not free it, or the registry would hold a dead pointer.
  reg.SetTKPDefsObject(tkp);
  EXPECT_EQ(freed, 0);
  EXPECT_EQ(reg.Count(), 1);

  reg.SetMOFDefsObject(new CountedModule(freed));
  reg.SetMOFDefsObject(new CountedModule(freed));
  // The second object takes the place of the first, which is freed at once; the count stays at one
  // per kind of module.
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(reg.Count(), 2);

  EXPECT_EQ(reg.FindClassName("tzktkplayer"), tkp);
  EXPECT_EQ(reg.FindLayer("TzkUnknown", "", nullptr, zkSplashNone()).Layer, nullptr);
  // No module lists the unknown class, so none is asked to make its layers. The known class on the
  // next line does cause the call, though its empty list still gives no layer.
  EXPECT_EQ(tkp->made, 0);
  EXPECT_EQ(reg.FindLayer("TzkTKPLayer", "", nullptr, zkSplashNone()).Layer, nullptr);
  EXPECT_EQ(tkp->made, 1);

  reg.Clear();
  // One was freed when it was replaced and two more by Clear, 1 + 2 = 3. The pointer tkp is dead
  // from here on.
  EXPECT_EQ(freed, 3);
  EXPECT_EQ(reg.Count(), 0);
}

TEST(DefsTest, TheWindowsComeFromTheWidgetsSideAndWithoutItTheirFirstUseNamesTheHook) {
  mirvalo::test::ScopedRestore keep(zkDefsHooks());
  // The hooks are shared by the whole process, so they are emptied only while the object above
  // keeps the old ones for restoring. It is declared before the definitions object and therefore
  // outlives it.
  zkDefsHooks() = {};
  BareDefs defs;
  // Construction succeeds without hooks; the exception comes only when a window is first needed.
  EXPECT_THROW(defs.SplashForm(), EzkHookMissing);
  EXPECT_THROW(defs.VideoFramesFormCreate(), EzkHookMissing);
  // The failed creation above leaves no window behind, and this getter answers null instead of
  // throwing.
  EXPECT_EQ(defs.VideoFramesForm(), nullptr);
  EXPECT_EQ(defs.Windows(), nullptr);
  // A program without a registry of its own has none until one is set.
  EXPECT_EQ(defs.Forms(), nullptr);
  // The texts are the model's own, filled at construction.
  ASSERT_NE(defs.zkControls(), nullptr);
  EXPECT_EQ(defs.zkControls()->TxtDlgCancel, "Avbryt");
}
