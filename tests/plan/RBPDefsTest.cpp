// The plan definitions: run and start modes from the settings, the server flag, new server ids,
// the commands of each run mode and the start-up file check.
#include "core/zkROI.h"
#include "plan/zkArstider.h"
#include "plan/zkRBPDefs.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkSameByar.h"
#include "core/zkSplash.h"
#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"
#include "kit/GisShape.h"
#include "kit/formats/GisLayerSHP.h"
#include "platform/Registry.h"
#include "TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <optional>

using mirvalo::test::ScopedRestore;
using mirvalo::test::ScopedScriptedQuestions;

namespace {

// Holds the modes, the server flag and the chosen sameby. DataRoot lies one level up, in the
// parent key.
const QString kSettings = QStringLiteral("\\Software\\Mirvalo\\Settings");

// Writes past any TzkRBPDefs object, so a test can change what is stored without the object
// knowing. A failed ASSERT leaves only this helper; the calling test goes on.
void storeSetting(const QString &key, const QString &name, const QString &value) {
  TRegistry reg(TRegistryHive::CurrentUser);
  ASSERT_TRUE(reg.OpenKey(key, true));
  reg.WriteString(name, value);
}

void storeInt(const QString &name, int value) {
  TRegistry reg(TRegistryHive::CurrentUser);
  ASSERT_TRUE(reg.OpenKey(kSettings, true));
  reg.WriteInteger(name, value);
}

// An empty optional leaves the value out of the settings, which is not the same as storing 0, so
// the defaults can be tested as well.
struct ModeCase {
  const char *label;
  std::optional<int> runMode, startMode;
  const char *sameBy;  // null: none stored
  TzkRunMode wantRun;
  TzkStartMode wantStart;
};

} // namespace

namespace {
// Answers each step of the check as its flag says, and passes by default. The log always has a
// line, so when no message appears it is because CheckRBPFiles chose not to show it, not because
// there was nothing to show.
class FakeCheck : public TzkLayersCheckIntf {
public:
  bool required = true, prepare = true, execute = true;
  bool Required() override { return required; }
  bool Prepare() override { return prepare; }
  bool Execute(TzkSplash &) override { return execute; }
  QStringList Log() const override { return {QStringLiteral("Kärn saknas")}; }
};
} // namespace

TEST(RBPDefs, RunAndStartModesFromTheSettings) {
  // Without a stored run mode, any stored sameby text gives rmStandardWithSameBy, even "XX" which
  // matches no sameby. An unknown mode, 17, falls back to rmExtended. Start mode smMinBy needs a
  // sameby that is found, and otherwise becomes smBlank.
  const ModeCase cases[] = {
      {"nothing stored", {}, {}, nullptr, rmExtended, smQuery},
      {"a sameby without a run mode", {}, {}, "XX", rmStandardWithSameBy, smQuery},
      {"a stored run mode wins over the sameby", rmExtendedWithSameBy, {}, "XX", rmExtendedWithSameBy, smQuery},
      {"standard", rmStandard, smLastProject, nullptr, rmStandard, smLastProject},
      {"my sameby without a matching sameby", {}, smMinBy, "NoSuchBy", rmStandardWithSameBy, smBlank},
      {"an unknown run mode", 17, smPublicData, nullptr, rmExtended, smPublicData},
  };
  for (const ModeCase &c : cases) {
    SCOPED_TRACE(c.label);
    {
      // Clears what the case before stored; a leftover RunMode would win over the sameby of the
      // next case.
      TRegistry reg(TRegistryHive::CurrentUser);
      reg.DeleteKey(kSettings);
    }
    if (c.runMode) storeInt(QStringLiteral("RunMode"), *c.runMode);
    if (c.startMode) storeInt(QStringLiteral("StartMode"), *c.startMode);
    if (c.sameBy) storeSetting(kSettings, QStringLiteral("SameBy"), QString::fromUtf8(c.sameBy));
    TzkRBPDefs defs(nullptr);
    EXPECT_EQ(defs.RunMode(), c.wantRun);
    EXPECT_EQ(defs.StartMode(), c.wantStart);
    // None of the stored names is found, so the run modes above rest on the stored text alone.
    EXPECT_EQ(defs.SameBy(), nullptr);
  }
}

TEST(RBPDefs, ServerFlagIsCachedAndStored) {
  {
    TzkRBPDefs defs(nullptr);
    EXPECT_FALSE(defs.IsServer());
    // Stored behind the object's back after its first read, so the next answer shows whether it
    // reads again.
    storeInt(QStringLiteral("IsServer"), 1);
    EXPECT_FALSE(defs.IsServer()) << "the first read is kept";
    // The object already answers false, but the settings now hold 1. This call must write all the
    // same, or the next object would read true.
    defs.SetIsServer(false);
  }
  TzkRBPDefs defs(nullptr);
  EXPECT_FALSE(defs.IsServer());
  defs.SetIsServer(true);
  // Shares nothing with the object above but the settings, so a true answer proves that the flag
  // was stored.
  TzkRBPDefs again(nullptr);
  EXPECT_TRUE(again.IsServer());
}

// An id once given is never given again, also when its record is gone: a client's copy or
// deletion log may still name it, and would then name the new record.
TEST(RBPDefs, ServerIdNewIsNoIdGivenBefore) {
  // The new id is one above the highest, never below 1, and gaps are not filled: 0, 1, 2, 5 gives
  // 6, not 3. The list need not be sorted, and -999 alone counts as no id at all.
  struct {
    std::vector<int> ids;
    int want;
  } cases[] = {
      {{-999, 0, 1, 2, 5}, 6}, {{4, 7}, 8}, {{0}, 1}, {{}, 1}, {{-999}, 1}, {{5, 1, 3, 2}, 6}, {{1, 2, 3}, 4}, {{2}, 3},
  };
  for (const auto &c : cases) EXPECT_EQ(TzkRBPDefs::ServerIdNew(c.ids), c.want) << ::testing::PrintToString(c.ids);

  TzkRBPDefs defs(nullptr);
  defs.SetIsServer(false);
  // A machine that is not the server gives no real ids but -999 each time; the server starts at 1
  // when there is no layer to look in.
  EXPECT_EQ(defs.ServerIdNew(nullptr), -999);
  defs.SetIsServer(true);
  EXPECT_EQ(defs.ServerIdNew(nullptr), 1);

  // A plan file whose records 1, 2 and 5 remain; 5 is deleted but not yet saved, and the
  // deletion log names 9 of this file and 20 of another.
  mirvalo::test::TempDir dir;
  // Writes both the plan file and the deletion log, which need the same two fields here. FileName
  // is empty in the plan file and names the file a deleted record came from in the log.
  auto shapefile = [](const QString &path, TGIS_ShapeType type, const std::vector<std::pair<int, QString>> &rows) {
    TGIS_LayerSHP lay;
    lay.Build(path, GisNoWorld(), type);
    lay.AddField(QStringLiteral("ID"), TGIS_FieldType::Float, 10);
    lay.AddField(QStringLiteral("FileName"), TGIS_FieldType::String, 32);
    for (const auto &[id, file] : rows) {
      TGIS_Shape *p = lay.CreateShape(TGIS_ShapeType::Point);
      p->AddPoint(TGIS_Point{double(id), 0});
      p->SetField(QStringLiteral("ID"), id);
      p->SetField(QStringLiteral("FileName"), file);
    }
    lay.SaveAll();
  };
  // Writing comes later and needs the folders to exist. The log's folder lies beside the folder of
  // the plan file, which is how the log is found from the layer's path.
  QDir().mkpath(dir.file("bete"));
  QDir().mkpath(dir.file("Replica"));
  shapefile(dir.file("bete/bete_vinter.shp"), TGIS_ShapeType::Point, {{-999, {}}, {1, {}}, {2, {}}, {5, {}}});
  TGIS_LayerSHP lay;
  lay.SetPath(dir.file("bete/bete_vinter.shp"));
  lay.Open();
  EXPECT_EQ(defs.ServerIdNew(&lay), 6);
  for (TGIS_Shape *shp : lay.Loop())
    if (shp->GetFieldAsInteger(QStringLiteral("ID")) == 5) lay.Delete(shp->Uid());
  // Counting only the records left would give 2 + 1 = 3, an id that lies below one already given.
  EXPECT_EQ(defs.ServerIdNew(&lay), 6) << "the unsaved deletion";
  // Written after the layer was opened, so the log must be read at the call. Bete_Vinter.shp has
  // to match bete_vinter.shp in spite of its case, giving 9 + 1 = 10; counting the other file's 20
  // as well would give 21.
  shapefile(dir.file("Replica/Replica.shp"), TGIS_ShapeType::Point, {{9, "Bete_Vinter.shp"}, {20, "karn_vinter.shp"}});
  EXPECT_EQ(defs.ServerIdNew(&lay), 10) << "the logged deletion";
}

TEST(RBPDefs, RunModeCommands) {
  auto visible = [](TzkRunMode mode, bool byar, const QString &name) {
    for (const auto &[n, v] : TzkRBPDefs::RunModeCommands(mode, byar, false))
      if (n == name) return v;
    // An unknown name must fail by itself, since the false returned below would satisfy every
    // EXPECT_FALSE and hide a misspelt command.
    ADD_FAILURE() << name.toStdString();
    return false;
  };
  EXPECT_FALSE(visible(rmStandard, false, QStringLiteral("mnuAddMinBy")));
  EXPECT_TRUE(visible(rmStandardWithSameBy, false, QStringLiteral("mnuAddMinBy")));
  EXPECT_FALSE(visible(rmStandardWithSameBy, false, QStringLiteral("mnuAddThemeWMS")));
  EXPECT_TRUE(visible(rmExtended, false, QStringLiteral("mnuAddThemeWMS")));
  EXPECT_FALSE(visible(rmExtended, false, QStringLiteral("mnuSpecial")));
  EXPECT_TRUE(visible(rmExtendedWithSameBy, false, QStringLiteral("mnuSpecial")));
  // The mode is the same in this check and the next, so the samebyar flag alone turns the export
  // command on.
  EXPECT_FALSE(visible(rmExtended, false, QStringLiteral("mnuExport")));
  EXPECT_TRUE(visible(rmExtended, true, QStringLiteral("mnuExport")));
  EXPECT_TRUE(visible(rmStandard, true, QStringLiteral("mnuAddByar")));
}


TEST(RBPDefs, CheckRBPFilesShowsTheLogOnlyWhenTheRunFails) {
  {
    TzkRBPDefs defs(nullptr);
    ASSERT_EQ(defs.SameBy(), nullptr);
    ScopedScriptedQuestions questions;
    EXPECT_TRUE(defs.CheckRBPFiles(zkSplashNone())) << "without a sameby there is nothing to check";
    EXPECT_TRUE(questions->Asked().empty());
  }
  FakeCheck ok;
  FakeCheck refused;
  refused.prepare = false;
  FakeCheck failed;
  failed.execute = false;
  FakeCheck notNeeded;
  // Prepare would refuse too, so the true result expected shows that its answer does not count
  // when no check is required.
  notNeeded.required = false;
  notNeeded.prepare = false;
  // A refusal in Prepare gives false without a message; only a failed Execute, tested further
  // down, shows the log. Each pair is copied out of the list, which gives the call a check it may
  // change.
  for (auto [check, want] : {std::pair{ok, true}, {refused, false}, {notNeeded, true}}) {
    TzkRBPDefs defs(nullptr);
    ScopedScriptedQuestions questions;
    EXPECT_EQ(defs.CheckRBPFiles(check, zkSplashNone()), want);
    EXPECT_TRUE(questions->Asked().empty());
  }
  TzkRBPDefs defs(nullptr);
  ScopedScriptedQuestions questions;
  // Has to be set up before the call that shows it. The text is the heading, a line break and then
  // the line from the fake's log.
  questions->ExpectMessage(mrOk, QStringLiteral("Fel vid kontroll av betesland (shapefiler):\nKärn saknas"));
  EXPECT_FALSE(defs.CheckRBPFiles(failed, zkSplashNone()));
  // Nothing pending means that the message was really shown, not only that the call answered
  // false.
  EXPECT_EQ(questions->PendingCount(), 0);
}

TEST(RBPDefs, SameByIsKeptOnceFoundButANilResultIsAskedAgain) {
  // Lower case on purpose: it must find the sameby added below with the id "GA".
  storeSetting(kSettings, QStringLiteral("SameBy"), QStringLiteral("ga"));
  {
    TzkRBPDefs defs(nullptr);
    // Asked before the list holds a match, and twice, so that a kept nil would show up as a
    // failure once the sameby has been added.
    EXPECT_EQ(defs.SameBy(), nullptr);
    EXPECT_EQ(defs.SameBy(), nullptr);
    defs.SameByar()->Add(std::make_unique<TzkSameBy>(QStringLiteral("Gabna"), QStringLiteral("GA"), 999));
    TzkSameBy *found = defs.SameBy();
    ASSERT_NE(found, nullptr) << "a nil result is not kept";
    EXPECT_EQ(found->ExtId(), QStringLiteral("GA"));
    EXPECT_EQ(defs.HomeROI()->Name(), QStringLiteral("Gabna")) << "the home area takes the sameby found";
    EXPECT_EQ(defs.HomeROI()->ExtId(), QStringLiteral("GA"));
    storeSetting(kSettings, QStringLiteral("SameBy"), QStringLiteral("RG"));
    EXPECT_EQ(defs.SameBy(), found) << "a found sameby is kept";

    // The settings hold "RG" by now, so reading "GA" back proves that the id was written even
    // though the sameby is the one already in use.
    defs.SetSameBy(found);
    EXPECT_EQ(defs.ValueGet(kSettings, QStringLiteral("SameBy"), QString()), QStringLiteral("GA"));
    defs.SetSameBy(nullptr);
    TRegistry reg(TRegistryHive::CurrentUser);
    ASSERT_TRUE(reg.OpenKeyReadOnly(kSettings));
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("SameBy"))) << "writing nil deletes the stored value";
    // The found sameby was kept until now, so setting nil must drop it from the object as well as
    // from the settings.
    EXPECT_EQ(defs.SameBy(), nullptr);
  }
}

namespace {
// A module layer as the modules make them, seen only through its kind.
class KindLayer : public TGIS_LayerVector, public TzkModuleLayerIntf {
public:
  // The layer gets no fields, name or shapes, so nothing but the kind can decide the tests it is
  // used in.
  explicit KindLayer(TzkModuleLayerKind kind) : kind_(kind) {}
  TzkModuleLayerKind ModuleLayerKind() const override { return kind_; }

private:
  TzkModuleLayerKind kind_;
};

// Name and scope are set only when given. A scope of blanks is not empty and is set, which the
// blank scope case depends on.
std::unique_ptr<TGIS_LayerVector> vectorLayer(TGIS_ShapeType type, const QStringList &fields, const QString &name = {},
                                              const QString &scope = {}) {
  auto lay = std::make_unique<TGIS_LayerVector>();
  lay->Build(QString(), GisNoWorld(), type);
  for (const QString &f : fields) lay->AddField(f, TGIS_FieldType::String, 10);
  if (!name.isEmpty()) lay->SetName(name);
  if (!scope.isEmpty()) lay->SetScope(scope);
  return lay;
}
} // namespace

// A sameby layer needs the field Sameby_Id and also a name, scope or style query that picks a
// sameby; a blank scope does not count. Consultations and grazing history are known by polygons
// with both their fields, and module layers by their kind.
TEST(RBPDefs, LayerKindTests) {
  using P = TGIS_ShapeType;
  const QStringList by{QStringLiteral("Sameby_Id")};
  std::unique_ptr<TGIS_LayerVector> query = vectorLayer(P::Polygon, by);
  // A style query has no parameter in the helper, so this layer is made ahead and moved into the
  // table.
  query->Params()->Query = QStringLiteral("Sameby_Id = 5");
  struct {
    const char *label;
    std::unique_ptr<TGIS_Layer> lay;
    bool (*test)(const TGIS_Layer *);
    bool want;
  } cases[] = {
      {"no layer", nullptr, LayerIsSameBy, false},
      {"points named as a sameby", vectorLayer(P::Point, by, QStringLiteral("$sameby=12")), LayerIsSameBy, true},
      {"polygons with a scope", vectorLayer(P::Polygon, by, {}, QStringLiteral("Sameby_Id = 5")), LayerIsSameBy, true},
      {"polygons with a style query", std::move(query), LayerIsSameBy, true},
      {"polygons with a blank scope", vectorLayer(P::Polygon, by, QStringLiteral("Gränser"), QStringLiteral("  ")), LayerIsSameBy, false},
      {"named as a sameby without the field", vectorLayer(P::Point, {}, QStringLiteral("$SameBy=1")), LayerIsSameBy, false},
      {"consultations", vectorLayer(P::Polygon, {QStringLiteral("SamradRef"), QStringLiteral("SamradDok")}), LayerIsSamrad, true},
      {"consultation fields on lines", vectorLayer(P::Arc, {QStringLiteral("SamradRef"), QStringLiteral("SamradDok")}), LayerIsSamrad, false},
      {"grazing history", vectorLayer(P::Polygon, {QStringLiteral("StartDat"), QStringLiteral("SlutDat")}), LayerIsBetMarHist, true},
      {"half the history fields", vectorLayer(P::Polygon, {QStringLiteral("StartDat")}), LayerIsBetMarHist, false},
      {"own factors", std::make_unique<KindLayer>(mlkMOF), LayerIsMOF, true},
      {"own factors are not own land use", std::make_unique<KindLayer>(mlkMOF), LayerIsMIR, false},
      {"own land use", std::make_unique<KindLayer>(mlkMIR), LayerIsMIR, true},
      {"a module layer without a module", std::make_unique<KindLayer>(mlkNone), LayerIsMOF, false},
      {"driving plan", std::make_unique<KindLayer>(mlkTKP), LayerIsTKP, true},
      {"facilities", std::make_unique<KindLayer>(mlkRBPIS), LayerIsRBPIS, true},
      {"a plain layer is no module layer", vectorLayer(P::Polygon, {}), LayerIsTKP, false},
  };
  // By reference, as the cases own their layers and cannot be copied. The first one passes a null
  // pointer, which must give false.
  for (const auto &c : cases) EXPECT_EQ(c.test(c.lay.get()), c.want) << c.label;
}

// No such file is made here, so the path comes back without a test that it exists. Only its end is
// compared, because the folder in front depends on the data root.
TEST(RBPDefs, TerrainModelFallsBackToThePlanDefaultPathEvenWhenMissing) {
  TzkRBPDefs defs(nullptr);
  EXPECT_TRUE(defs.DTM().endsWith(QStringLiteral("/KartData/HojdKurv/Hojd.tif"))) << defs.DTM().toStdString();
}

TEST(RBPDefs, PlanPathsAndTheCompiledSamebyarFolderWhateverItsCase) {
  mirvalo::test::TempDir data;
  QDir().mkpath(data.file("byardata/VN"));  // as copied from a system that ignores case
  // Stored before the object is made, as PlanDefs does it, so that the object finds the test's
  // folder.
  storeSetting(QStringLiteral("\\Software\\Mirvalo"), QStringLiteral("DataRoot"), data.path());
  TzkRBPDefs defs(nullptr);
  EXPECT_TRUE(defs.SameByarDataExists());
  // The land type names the folder and the first half of the file name, the season the second
  // half.
  EXPECT_EQ(TzkRBPDefsPlan::BetesLandPath(QStringLiteral("/plan/"), bltNyckel, atVinter),
            QStringLiteral("/plan/nyckel/nyckel_vinter.shp"));
}
