// The program entry and the main window's life cycle: installer outcomes, the first idle with files
// or a start mode, the close query's order, and the layout values.
#include "core/widgets/zkDefsWindows.h"
#include "editing/widgets/FPreviewSettings.h"
#include "arcgis/zkArcGISDefs.h"
#include "core/widgets/zkForms.h"
#include "core/zkEnvM.h"
#include "core/zkProjectMyClasses.h"
#include "core/zkSplash.h"
#include "plan/zkRBPDefs.h"
#include "core/widgets/zkStatusBar.h"
#include "kit/GisCS.h"
#include "kit/GisDataSet.h"
#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"
#include "editing/widgets/zkGISCursor.h"
#include "kit/widgets/GisControlLegend.h"
#include "mainwindow/FStartMode.h"
#include "mainwindow/FVelmora.h"
#include "mainwindow/zkInstall.h"
#include "mainwindow/zkProgram.h"
#include "map/widgets/zkProject.h"
#include "map/widgets/rbpLegend.h"
#include "map/zkExtents.h"
#include "plan/zkSameByar.h"
#include "platform/Registry.h"
#include "platform/widgets/ModalRun.h"
#include "HttpFixture.h"
#include "ProgramHooksTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QWindow>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QPointer>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>

#include <optional>

using mirvalo::test::TempDir;

namespace {

// Holds StartMode, SameBy and the tile host, which the program reads at start-up. The window's own
// placement and layout sizes sit apart under kMainForm, so a test can prepare one without touching
// the other.
const QString kSettings = QStringLiteral("\\Software\\Mirvalo\\Settings");
const QString kMainForm = QStringLiteral("\\Software\\Mirvalo\\Forms\\Mirvalo");

// An ASSERT macro returns from the function it stands in, so a key that cannot be opened marks the
// test as failed but lets the caller run on. For the same reason the function has to return void.
void storeInt(const QString &key, const QString &name, int value) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(key, true));
  reg.WriteInteger(name, value);
}

// A key or value that is not there comes back as nullopt and not as 0, so a test can tell "never
// written" from a stored zero. The command-line test relies on this when it checks that StartMode
// was left untouched.
std::optional<int> storedInt(const QString &key, const QString &name) {
  TRegistry reg;
  if (!reg.OpenKeyReadOnly(key) || !reg.ValueExists(name)) return std::nullopt;
  return reg.ReadInteger(name);
}

// A window that refuses to close and notes that it was asked.
class RefusingWindow : public QWidget, public TzkCloseQuery {
public:
  // The log is held by reference, so the caller's list must outlive the window. Several windows
  // can share one list, and its order then shows who was asked first. Without a parent the window
  // belongs to the test, which must delete it.
  RefusingWindow(QStringList &log, QString name, bool agree, QWidget *parent = nullptr)
      : QWidget(parent, Qt::Window), log_(log), name_(std::move(name)), agree_(agree) {}
  // Notes the question before answering, so a refusal still leaves its name in the log. The
  // incoming CanClose is overwritten, not combined with.
  void FormCloseQuery(bool &CanClose) override {
    log_ << name_;
    CanClose = agree_;
  }

private:
  QStringList &log_;
  QString name_;
  bool agree_;
};

// A tool component of the legend that owns a window.
class ToolWithWindow : public QObject, public TzkWindowOwner {
public:
  // The legend passed as owner becomes the QObject parent and deletes this tool, while the window
  // stays the caller's. The QPointer turns null once that window is deleted; OwnedWindows then
  // gives a list with one null entry, not an empty list, and whoever walks it has to allow for
  // that.
  ToolWithWindow(QObject *owner, QWidget *frm) : QObject(owner), frm_(frm) {}
  std::vector<QWidget *> OwnedWindows() const override { return {frm_.data()}; }

private:
  QPointer<QWidget> frm_;
};

// Gives each test fresh definitions and a scripted start-mode chooser in place of a modal window
// that would wait for a user. A test steers the chooser through answerItem_ and reads shown_ and
// shownWith_ afterwards.
class MainWindowTest : public ::testing::Test {
protected:
  // The script does what a user's visit to the window would do: activation selects the preset
  // item, which is noted before an answer can change it, then the answer is given. A negative
  // answerItem_ cancels; 2, for example, chooses the third item and closes with Ok.
  void SetUp() override {
    defs_ = std::make_unique<TzkRBPDefs>(nullptr);
    startMode_.Set([this](TfrmStartMode &frm) {
      frm.FormActivate();
      shownWith_ = frm.ItemIndex();
      ++shown_;
      if (answerItem_ < 0) return int(mrCancel);
      frm.SetItemIndex(answerItem_);
      bool canClose = true;
      // The close query is where the selected item is turned into a start mode. Without this call
      // the window would return mrOk while still carrying the mode it was opened with.
      frm.FormCloseQuery(canClose);
      return int(mrOk);
    });
  }
  // Runs after the test body, so a window made there is already gone when the definitions go. It
  // may also be called by hand in the middle of a test, since resetting an empty pointer does
  // nothing.
  void TearDown() override { defs_.reset(); }

  // Makes a layer file with a single point. The coordinates are metres in a projected system, in
  // keeping with the EPSG 3006 that the map is expected to start with, not degrees.
  QString geoJson(const QString &name) {
    return files_.write(name, R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{"Namn":"a"},)"
                              R"("geometry":{"type":"Point","coordinates":[700000,7300000]}}]})");
  }

  // Members are destroyed in reverse order, so the hooks, declared first, stay in place until the
  // definitions, the temporary files and the chooser script are gone. Keep them first when adding
  // members.
  mirvalo::test::ScopedProgramHooks hooks_;
  TzkModalScript<TfrmStartMode> startMode_;
  TempDir files_;
  std::unique_ptr<TzkRBPDefs> defs_;
  int shown_ = 0;
  // Stays -1 as long as the chooser has not been shown, which keeps that apart from item 0, the
  // preselection at a first start.
  int shownWith_ = -1;
  int answerItem_ = -1;
};

// Stands in for the installer's outcome without installing anything: the restart program and its
// arguments are set at construction, and Execute does no more than return the scripted answer.
class FakeInstall : public TzkInstall {
public:
  FakeInstall(bool goOn, QString exe, QStringList args) : goOn_(goOn) {
    FsRestartExe = std::move(exe);
    FlstRestartArgs = std::move(args);
  }
  bool Execute() override { return goOn_; }

private:
  bool goOn_;
};

}  // namespace

TEST(ProgramEntryTest, TheInstallersAnswerDecidesBetweenRestartNoWindowAndMainWindow) {
  struct Case {
    bool goOn;
    QString exe;
    TzkEntryResult result;
  };
  // A restart needs both a go-ahead and a program to start. The third row shows that a program
  // path alone is not enough: with goOn false the result is Ended. The main window comes when the
  // installer agrees and names no program.
  const Case cases[] = {
      {true, "/opt/Mirvalo Ny/Mirvalo20", TzkEntryResult::Restarted},
      {false, "", TzkEntryResult::Ended},
      {false, "/opt/Mirvalo Ny/Mirvalo20", TzkEntryResult::Ended},
      {true, "", TzkEntryResult::MainWindow},
  };
  // The display name belongs to the whole application and the entry changes it, so it is put back
  // at the end for the tests that follow.
  mirvalo::test::ScopedSetting<QString> displayName(QApplication::applicationDisplayName,
                                                    QApplication::setApplicationDisplayName);
  for (const Case &c : cases) {
    // Set anew for each row, so that finding "Mirvalo" afterwards can only come from this row's
    // call.
    QApplication::setApplicationDisplayName("tests");
    FakeInstall install(c.goOn, c.exe, {"/update", "a b"});
    QString started;
    QStringList startedArgs;
    bool window = false;
    const TzkEntryResult r = zkProgramEntry(
        install,
        [&](const QString &p, const QStringList &a) {
          started = p;
          startedArgs = a;
          return false;  // a failed start still ends the program
        },
        [&] { window = true; });
    EXPECT_EQ(r, c.result) << c.exe.toStdString();
    EXPECT_EQ(window, c.result == TzkEntryResult::MainWindow);
    // Compares two truths, so it checks both directions: the name is set when the main window
    // opens and is left as "tests" when the program ends or restarts.
    EXPECT_EQ(QApplication::applicationDisplayName() == "Mirvalo", c.result == TzkEntryResult::MainWindow);
    if (c.result == TzkEntryResult::Restarted) {
      // The program and its arguments go apart: a path with a blank stays one program.
      EXPECT_EQ(started, c.exe);
      EXPECT_EQ(startedArgs, (QStringList{"/update", "a b"}));
    } else {
      EXPECT_TRUE(started.isEmpty());
    }
  }
}

// Checks the state right after construction. MyEventsIdle is not called, so the start-up has not
// run: FirstTime is still true and the map is empty although no start mode was ever stored.
TEST_F(MainWindowTest, CreationHandsTheWindowsPartsToTheDefinitions) {
  TfrmVelmora frm({});
  EXPECT_EQ(zkDefs->ViewerWnd(), frm.gisMap);
  EXPECT_NE(zkDefsWindows(zkDefs).StatusBar(), nullptr);
  EXPECT_EQ(zkDefs->LegendObject(), frm.Legend());
  EXPECT_EQ(zkDefsWindows(zkDefs).Tree(), frm.Legend()->Tree());
  ASSERT_NE(zkDefsWindows(zkDefs).LegendPanel(), nullptr);
  EXPECT_EQ(zkDefsWindows(zkDefs).LegendPanel()->objectName(), "panLegend1");
  ASSERT_NE(zkDefsWindows(zkDefs).LayersPanel(), nullptr);
  EXPECT_EQ(zkDefsWindows(zkDefs).LayersPanel()->objectName(), "panLayers");
  ASSERT_NE(zkDefsWindows(zkDefs).LegendSplitter(), nullptr);
  EXPECT_EQ(zkDefsWindows(zkDefs).LegendSplitter()->objectName(), "splLegend");
  ASSERT_NE(zkDefs->GISDataSet(), nullptr);
  ASSERT_NE(zkDefsWindows(zkDefs).Grid(), nullptr);
  EXPECT_EQ(zkDefsWindows(zkDefs).Grid()->model(), static_cast<QAbstractItemModel *>(zkDefs->GISDataSet()));
  ASSERT_NE(zkDefsWindows(zkDefs).LayersSplitter(), nullptr);
  EXPECT_EQ(zkDefsWindows(zkDefs).LayersSplitter()->objectName(), "splLayers");
  EXPECT_FALSE(zkDefs->MapGridVisible());
  EXPECT_EQ(frm.gisMap->Mode(), TGIS_ViewerMode::ZoomEx);
  // A map without a coordinate system counts as 0 here, so that case shows as a failed comparison
  // and not as a null access.
  EXPECT_EQ(frm.gisMap->CS() ? frm.gisMap->CS()->EPSG() : 0, 3006);
  // The four modules were registered; closing all themes at the end of the creation frees the two
  // own-theme modules and registers fresh ones, so that a project opened next finds their layers.
  EXPECT_EQ(zkDefs->MyClasses()->Count(), 4);
  EXPECT_NE(zkDefs->MyClasses()->MOFDefsObject(), nullptr);
  EXPECT_NE(zkDefs->MyClasses()->MIRDefsObject(), nullptr);
  EXPECT_NE(zkDefs->MyClasses()->TKPDefsObject(), nullptr);
  EXPECT_NE(zkDefs->MyClasses()->RBPISDefsObject(), nullptr);
  // An empty map with the tree's root only.
  EXPECT_EQ(frm.gisMap->Count(), 0);
  ASSERT_NE(zkDefsWindows(zkDefs).Tree(), nullptr);
  EXPECT_EQ(zkDefsWindows(zkDefs).Tree()->topLevelItemCount(), 1);
  EXPECT_TRUE(frm.FirstTime());
  // These object names are a contract: other tests find buttons, splitters and timers by them, so
  // renaming one in the window breaks lookups that the compiler cannot see. Searching for QObject
  // also finds the entries that are not widgets, such as the timer.
  for (const char *name : {"pcMain", "shtMap", "panMap", "tbMain", "panObjSelected", "labObjSelected", "gisObj",
                           "panMapGrid", "panViewer", "gisScaleBar", "panLeft", "panCollar", "lblCollar",
                           "imgMainMenu", "tbExplore", "panLegend", "legGIS", "panLegend1", "panLayers",
                           "gbBackgroundLayers", "gbOtherLayers", "barStat", "swMain", "catbMap", "catbMisc",
                           "timerMapServices", "rbBackgroundLMHistOrto60", "tbMapZoom"})
    EXPECT_NE(frm.findChild<QObject *>(QString::fromLatin1(name)), nullptr) << name;
  // The layer-properties window finds the legend as the window's first legend control.
  auto *legend = frm.findChild<TGIS_ControlLegend *>();
  ASSERT_NE(legend, nullptr);
  EXPECT_EQ(legend->objectName(), "legGIS");
  EXPECT_EQ(legend->Viewer(), frm.gisMap);
  auto *bar = frm.findChild<TStatusBar *>("barStat");
  ASSERT_NE(bar, nullptr);
  // The count is asserted before the text at index 3 is read, so a bar with too few panels stops
  // the test here.
  ASSERT_EQ(bar->PanelCount(), 7);
  EXPECT_EQ(bar->PanelText(3), "Mirvalo uppdatering");
}

TEST_F(MainWindowTest, FilesOnTheCommandLineComeAsThemesAndTheStartModeIsLeftAlone) {
  const QString a = geoJson("punkter.geojson");
  const QString b = geoJson("fler.geojson");
  mirvalo::test::ScopedScriptedQuestions questions;
  // The middle one of the three paths does not exist. The user is told its name and the start goes
  // on, so two layers are expected from three arguments and the files after the missing one are
  // not lost.
  questions->ExpectMessage(mrOk, "saknas.geojson");
  TfrmVelmora frm({a, files_.file("saknas.geojson"), b});
  frm.MyEventsIdle();
  EXPECT_FALSE(frm.FirstTime());
  EXPECT_EQ(frm.gisMap->Count(), 2);
  ASSERT_NE(zkDefsWindows(zkDefs).Tree(), nullptr);
  QTreeWidgetItem *root = zkDefsWindows(zkDefs).Tree()->topLevelItem(0);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->childCount(), 2);
  EXPECT_EQ(root->child(0)->text(0), "punkter.geojson");  // the file name with extension
  // Files on the command line take the place of the start mode: the chooser is not shown even
  // though no mode is stored, and no mode is written either.
  EXPECT_EQ(shown_, 0);
  EXPECT_FALSE(storedInt(kSettings, "StartMode").has_value());
  // A second idle does not run the start-up again.
  frm.MyEventsIdle();
  EXPECT_EQ(frm.gisMap->Count(), 2);
}

TEST_F(MainWindowTest, FirstStartAsksForTheStartModeAndStoresQuery) {
  answerItem_ = 2;  // "Öppna föregående projekt" with no last project: an empty map, and why
  TfrmVelmora frm({});
  mirvalo::test::ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, TfrmVelmora::TxtNoLastProject());
  frm.MyEventsIdle();
  EXPECT_EQ(questions->PendingCount(), 0);
  EXPECT_EQ(shown_, 1);
  EXPECT_EQ(shownWith_, 0);
  // The chosen item was 2, the last project, yet smQuery is what gets stored. The choice holds for
  // this start and the next one asks again.
  EXPECT_EQ(storedInt(kSettings, "StartMode"), std::optional<int>(smQuery));
  EXPECT_EQ(frm.gisMap->Count(), 0);
}

TEST_F(MainWindowTest, EachStartModeDoesItsOwnStartOnly) {
  // One row is one start: stored is the StartMode found in the registry, answer the item picked if
  // the chooser opens (-1 cancels), storedAfter the StartMode expected once the start is done. The
  // remaining fields say how often the chooser was shown and which groups and message the start
  // gives.
  struct Case {
    int stored;
    bool withSameBy;
    int answer;
    int storedAfter;
    int shown;
    bool byn;
    const char *told;  // the information the start gives, or none
    bool publicData;   // the public data set's groups (the backgrounds come with "Min by" too)
  };
  // Compare the two ways to ask for a sameby when none is chosen. A stored smMinBy is rewritten as
  // smBlank, while item 1 picked in the chooser gives the same message but leaves smQuery in
  // place, because a choice for one start does not alter the stored mode.
  const Case cases[] = {
      {smBlank, false, -1, smBlank, 0, false, nullptr, false},
      // No sameby chosen: stored back as blank, and the user is told why the map is empty.
      {smMinBy, false, -1, smBlank, 0, false, "ingen sameby är vald", false},
      {smMinBy, true, -1, smMinBy, 0, true, nullptr, false},
      {smPublicData, false, -1, smPublicData, 0, false, nullptr, true},
      // No map was saved at the last close: the map stays empty, and the user is told so.
      {smLastProject, false, -1, smLastProject, 0, false, "inget sparat föregående projekt", false},
      {smQuery, false, -1, smQuery, 1, false, nullptr, false},  // the chooser cancelled: nothing
      {smQuery, false, 1, smQuery, 1, false, "ingen sameby är vald", false},
      {smQuery, false, 3, smQuery, 1, false, nullptr, true},  // this start only
  };
  for (const Case &c : cases) {
    if (c.withSameBy) {  // a plan folder, so that the sameby's group can be added
      // The folder and DataRoot are put in place before the definitions are made anew below, so
      // the new ones start with them already there.
      QDir().mkpath(files_.file("data/rennaring/proj_rbrplan/betesl_indeln"));
      TRegistry reg;
      ASSERT_TRUE(reg.OpenKey("\\Software\\Mirvalo", true));
      reg.WriteString("DataRoot", files_.file("data"));
    }
    // The fixture is set up once for the whole test, not once per row, so the rows renew the
    // definitions by hand. SetUp does not reset the counter or the answer, hence the two
    // assignments after it.
    TearDown();
    SetUp();
    shown_ = 0;
    answerItem_ = c.answer;
    storeInt(kSettings, "StartMode", c.stored);
    if (c.withSameBy) {
      // The stored code is "vn" and the sameby's own is "VN"; the caption expected below,
      // "Vilhelmina norra (VN 12)", shows that the match ignores case. The loop does not remove
      // the stored code again, but later rows add no sameby to their new definitions, so none is
      // chosen there.
      defs_->SameByar()->Add(std::make_unique<TzkSameBy>("Vilhelmina norra", "VN", 12));
      TRegistry reg;
      ASSERT_TRUE(reg.OpenKey(kSettings, true));
      reg.WriteString("SameBy", "vn");
    }
    TfrmVelmora frm({});
    mirvalo::test::ScopedScriptedQuestions questions;
    // With a sameby the plan's file check asks first; refused, the start goes on.
    if (c.withSameBy) questions->ExpectMessage(mrNo, "Vill du skapa filerna nu?");
    // Messages are scripted before the idle that raises them, and the pending count afterwards
    // proves that the expected one really came.
    if (c.told) questions->ExpectMessage(mrOk, QString::fromUtf8(c.told));
    frm.MyEventsIdle();
    EXPECT_EQ(questions->PendingCount(), 0) << c.stored;
    EXPECT_EQ(storedInt(kSettings, "StartMode"), std::optional<int>(c.storedAfter)) << c.stored;
    EXPECT_EQ(shown_, c.shown) << c.stored;
    EXPECT_EQ(zkDefsWindows(zkDefs).FindNode(nullptr, "Min by") != nullptr, c.byn) << c.stored;
    EXPECT_EQ(zkDefsWindows(zkDefs).FindNode(nullptr, "Bakgrunder") != nullptr, c.byn || c.publicData) << c.stored;
    // The caption carries the program's file version and the chosen sameby, or that none is.
    const QString version = zkDefs->Env()->ExeVersion();
    EXPECT_FALSE(version.isEmpty());
    EXPECT_EQ(frm.windowTitle().toStdString(),
              (QApplication::applicationDisplayName() + ", version " + version +
               (c.withSameBy ? ", Vilhelmina norra (VN 12)" : ", ingen sameby vald"))
                  .toStdString())
        << c.stored;
  }
}

TEST_F(MainWindowTest, CloseQueryAsksRegisteredWindowsThenTheLegendsAndSavesTheLastProject) {
  // smQuery is one of the modes under which a close saves the map, since the user may pick the
  // last project at the next start. With smBlank the file expected at the end would not be
  // written.
  storeInt(kSettings, "StartMode", smQuery);
  TfrmVelmora frm({geoJson("punkter.geojson")});
  answerItem_ = -1;
  frm.MyEventsIdle();
  ASSERT_EQ(frm.gisMap->Count(), 1);
  QStringList log;
  // Made without a parent, so the test has to delete it. The same holds for the second window: the
  // legend's tool merely points at it.
  auto *registered = new RefusingWindow(log, "registered", false);
  zkDefs->Forms()->Add(registered);
  auto *owned = new RefusingWindow(log, "legend", false);
  new ToolWithWindow(frm.Legend(), owned);

  const QString lastProj = TzkProject::FileName4LastProj();
  bool canClose = true;
  frm.FormCloseQuery(canClose);
  EXPECT_FALSE(canClose);
  // The second window is missing from the log: the first refusal ends the query, so the legend's
  // windows are not bothered and nothing is saved or closed.
  EXPECT_EQ(log, QStringList{"registered"});
  EXPECT_EQ(frm.gisMap->Count(), 1);  // the map stays as it was

  // Taken off the list before it is deleted, so that the next close query cannot reach a dead
  // window.
  zkDefs->Forms()->Delete(registered);
  delete registered;
  log.clear();
  frm.FormCloseQuery(canClose);
  EXPECT_FALSE(canClose);
  EXPECT_EQ(log, QStringList{"legend"});
  // Neither refusal has left a file behind, so saving comes after all the questions. A save placed
  // earlier would replace the last project although the window stays open.
  EXPECT_FALSE(QFile::exists(lastProj));

  delete owned;
  // canClose is still false from the refusal before. That it comes out true shows that the query
  // sets its own answer and does not merely clear one that came in as true.
  frm.FormCloseQuery(canClose);
  EXPECT_TRUE(canClose);
  ASSERT_TRUE(QFile::exists(lastProj));
  QFile f(lastProj);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().contains("punkter.geojson"));
  // An agreed query also empties the map, and the saved file still names the layer, so the save
  // has to come before the emptying.
  EXPECT_EQ(frm.gisMap->Count(), 0);
}

// An update whose fetcher does not start keeps the window; its next close asks the registered
// windows as any close does and saves the last project.
TEST_F(MainWindowTest, AfterAnUpdateWhoseFetcherDidNotStartTheNextCloseAsksAndSavesAsUsual) {
  TempDir app;
  const QString fetcher = app.write("MirvaloFTP", "not a program");  // cannot be started
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Mirvalo", true));
    reg.WriteString("AppPath", app.path());
  }
  // The old definitions must be gone before the new ones are made. Assigning straight away would
  // build the second object while the first still lives and destroy the first one last.
  defs_.reset();
  defs_ = std::make_unique<TzkRBPDefs>(nullptr);
  storeInt(kSettings, "StartMode", smQuery);
  TfrmVelmora frm({geoJson("punkter.geojson")});
  frm.MyEventsIdle();
  // The window has to be shown, because the checks below tell a refused close from an accepted one
  // by its visibility.
  frm.show();
  {
    mirvalo::test::ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, TzkDefs::TxtLiveUpdateNotStarted().arg(fetcher));
    zkDefs->LiveUpdate();
    EXPECT_EQ(questions->PendingCount(), 0);
  }
  ASSERT_TRUE(frm.isVisible());
  // One layer is expected after this addition, although the start had already loaded
  // punkter.geojson: the update attempt emptied the map while the window stayed. A new layer is
  // needed, since an empty map would not be saved at the close.
  frm.Legend()->AddThemesFromList({geoJson("igen.geojson")}, nullptr);
  ASSERT_EQ(frm.gisMap->Count(), 1);

  QStringList log;
  auto *registered = new RefusingWindow(log, "registered", false);
  zkDefs->Forms()->Add(registered);
  // Uses the real close of the widget and not FormCloseQuery, so the whole path from the close
  // event to the query is covered.
  frm.close();
  EXPECT_EQ(log, QStringList{"registered"});
  EXPECT_TRUE(frm.isVisible());
  EXPECT_EQ(frm.gisMap->Count(), 1);

  zkDefs->Forms()->Delete(registered);
  delete registered;
  const QString lastProj = TzkProject::FileName4LastProj();
  // A file from an earlier save would make the check below meaningless, so it is removed first.
  // What is found afterwards was written by this close.
  QFile::remove(lastProj);
  frm.close();
  EXPECT_FALSE(frm.isVisible());
  QFile f(lastProj);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().contains("igen.geojson"));
}

TEST_F(MainWindowTest, AMapSavedAtExitReturnsAtTheNextStartWithItsTreeLooksAndExtent) {
  storeInt(kSettings, "StartMode", smLastProject);
  // Two points give the layer a real extent, 700000 to 710000 by 7300000 to 7310000, with its
  // centre at 705000, 7305000. The view set below is centred elsewhere, so a start that merely
  // zoomed to the whole layer would be caught.
  const QString points = files_.write(
      "tva.geojson", R"({"type":"FeatureCollection","features":[)"
                     R"({"type":"Feature","properties":{"Namn":"a"},"geometry":{"type":"Point","coordinates":[700000,7300000]}},)"
                     R"({"type":"Feature","properties":{"Namn":"b"},"geometry":{"type":"Point","coordinates":[710000,7310000]}}]})");
  TGIS_Point centre;
  {
    TfrmVelmora frm({points});
    frm.MyEventsIdle();
    ASSERT_EQ(frm.gisMap->Count(), 1);
    ASSERT_NE(zkDefsWindows(zkDefs).Tree(), nullptr);
    QTreeWidgetItem *root = zkDefsWindows(zkDefs).Tree()->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->childCount(), 1);
    // The new group is appended after the layer's node, so the node is still child 0 when it is
    // taken out and put into the group. The group then moves up to be the root's single child,
    // which is the shape expected after the restart.
    auto *group = new QTreeWidgetItem(root, QStringList{QStringLiteral("Mina punkter")});
    group->addChild(root->takeChild(0));
    root->setExpanded(true);
    group->setExpanded(true);
    TGIS_Layer *layer = frm.gisMap->Items(0);
    layer->SetTransparency(40);
    ASSERT_NE(dynamic_cast<TGIS_LayerVector *>(layer), nullptr);
    dynamic_cast<TGIS_LayerVector *>(layer)->Params()->Marker.Color = TGIS_Color(0xFF123456u);
    // The centre is 703000, 7303000. It is read back from the viewer and not computed, because the
    // viewer may fit the extent to the shape of its window.
    frm.gisMap->SetVisibleExtent(TGIS_Extent{702000, 7302000, 704000, 7304000});
    centre = frm.gisMap->VisibleExtent().Center();
    bool canClose = false;
    frm.FormCloseQuery(canClose);
    ASSERT_TRUE(canClose);
  }
  TfrmVelmora frm({});
  frm.MyEventsIdle();
  ASSERT_EQ(frm.gisMap->Count(), 1);
  ASSERT_NE(zkDefsWindows(zkDefs).Tree(), nullptr);
  QTreeWidgetItem *root = zkDefsWindows(zkDefs).Tree()->topLevelItem(0);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->childCount(), 1);
  QTreeWidgetItem *group = root->child(0);
  EXPECT_EQ(group->text(0), "Mina punkter");
  EXPECT_TRUE(group->isExpanded());
  ASSERT_EQ(group->childCount(), 1);
  TGIS_Layer *layer = frm.gisMap->Items(0);
  // The restored node must point at the very layer in the viewer. Matching texts alone would pass
  // even if the tree and the map had lost their connection.
  EXPECT_EQ(TzkLegend::NodeLayer(group->child(0)), layer);
  EXPECT_EQ(layer->Transparency(), 40);
  ASSERT_NE(dynamic_cast<TGIS_LayerVector *>(layer), nullptr);
  EXPECT_EQ(dynamic_cast<TGIS_LayerVector *>(layer)->Params()->Marker.Color, TGIS_Color(0xFF123456u));
  // The second window need not show exactly the same extent, so the centres are compared, within
  // one map unit.
  EXPECT_NEAR(frm.gisMap->VisibleExtent().Center().X, centre.X, 1);
  EXPECT_NEAR(frm.gisMap->VisibleExtent().Center().Y, centre.Y, 1);
}

TEST_F(MainWindowTest, ALastProjectWithAnItemThatCannotBeReadIsReported) {
  storeInt(kSettings, "StartMode", smLastProject);
  QFile f(TzkProject::FileName4LastProj());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The file has an item, but its layer number is the letter x where an integer is needed. The
  // message must name both the item and the bad value, and no layer is added for it.
  f.write("<Document>\r\n<Item>\r\n<Name>X</Name>\r\n<ViewerIndex>x</ViewerIndex>\r\n</Item>\r\n</Document>\r\n");
  f.close();
  mirvalo::test::ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, QString::fromUtf8("X: lagrets nummer \"x\" är inget heltal"));
  TfrmVelmora frm({});
  frm.MyEventsIdle();
  EXPECT_EQ(questions->PendingCount(), 0);
  EXPECT_EQ(frm.gisMap->Count(), 0);
}

// A last-project file that holds no item (emptied or cut short by an outside hand) is no saved
// map: the start says so instead of leaving an empty map without a word.
TEST_F(MainWindowTest, ALastProjectFileWithNoItemIsToldAsNoneSaved) {
  storeInt(kSettings, "StartMode", smLastProject);
  // The four contents are an empty file, a blank line, a well-formed document without items and
  // plain text. They all lead to the same message as a file that does not exist, unlike the
  // unreadable item in the test before, which gets its own.
  for (const char *content : {"", "\r\n", "<Document>\r\n</Document>\r\n", "inget projekt"}) {
    QFile f(TzkProject::FileName4LastProj());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    f.close();
    mirvalo::test::ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, TfrmVelmora::TxtNoLastProject());
    TfrmVelmora frm({});
    frm.MyEventsIdle();
    EXPECT_EQ(questions->PendingCount(), 0) << '"' << content << '"';
    EXPECT_EQ(frm.gisMap->Count(), 0);
  }
}

TEST_F(MainWindowTest, ClosingWithAStartModeThatDoesNotReopenWritesNoProject) {
  // The map holds a layer in all three rounds, so it is the mode alone that keeps the project from
  // being written.
  for (int mode : {smBlank, smMinBy, smPublicData}) {
    storeInt(kSettings, "StartMode", mode);
    TfrmVelmora frm({geoJson("punkter.geojson")});
    frm.MyEventsIdle();
    bool canClose = false;
    frm.FormCloseQuery(canClose);
    EXPECT_TRUE(canClose);
    EXPECT_FALSE(QFile::exists(TzkProject::FileName4LastProj())) << mode;
  }
  // An empty map is not saved either, nor does it take the place of the map saved at an earlier
  // close: that one is what comes back.
  storeInt(kSettings, "StartMode", smLastProject);
  TfrmVelmora frm({});
  bool canClose = false;
  // No idle has run, so the map is empty while the mode is one that would otherwise save. The
  // query may agree but must not create the file.
  frm.FormCloseQuery(canClose);
  EXPECT_FALSE(QFile::exists(TzkProject::FileName4LastProj()));
  QFile earlier(TzkProject::FileName4LastProj());
  ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
  // Serves as a marker and need not be a complete project. The comparison after the query is on
  // the exact bytes, since checking that the file exists would also pass if it had been
  // overwritten.
  earlier.write("<Document>\r\n");
  earlier.close();
  frm.FormCloseQuery(canClose);
  ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
  EXPECT_EQ(earlier.readAll(), QByteArray("<Document>\r\n"));
}

// Ny karta leaves a map of no file: the status bar names none and no silent save finds the old one.
TEST_F(MainWindowTest, ANewMapBelongsToNoProjectFile) {
  storeInt(kSettings, "StartMode", smBlank);
  TfrmVelmora frm({geoJson("punkter.geojson")});
  frm.MyEventsIdle();
  ASSERT_EQ(frm.gisMap->Count(), 1);
  TzkProject *project = frm.Legend()->Project();
  const QString file = files_.file(QStringLiteral("mitt.mvp"));
  project->SetFileName(file);
  project->SaveAs(frm.Legend()->Tree(), file);
  TStatusBar *bar = zkDefsWindows(zkDefs).StatusBar();
  ASSERT_NE(bar, nullptr);
  // The panel shows the file name in angle brackets, without its folder. Asserting it first proves
  // that the empty text after the command is a change and not the state from the start.
  ASSERT_EQ(bar->PanelText(1), "<mitt.mvp>");
  frm.RunCommand(TzkCommand::Close, QStringLiteral("Ny karta"));
  EXPECT_EQ(frm.gisMap->Count(), 0);
  EXPECT_EQ(bar->PanelText(1), QString());
  EXPECT_EQ(project->FileName(), QString());
}

TEST_F(MainWindowTest, LayoutValuesAreWrittenAndRestored) {
  {
    // No close is called here: the values must be in the registry once the window has been
    // destroyed at the end of this block.
    TfrmVelmora frm({});
    frm.show();
    frm.SetMapGridVisible(true);  // the object panel shows with the grid
    // Lets the pending layout run before the sizes are set, so that it does not undo them
    // afterwards.
    QApplication::processEvents();
    for (const char *name : {"splLeft", "splObjSelected", "splLegend"})
      ASSERT_NE(frm.findChild<QSplitter *>(name), nullptr) << name;
    frm.findChild<QSplitter *>("splLeft")->setSizes({300, 574});
    frm.findChild<QSplitter *>("splObjSelected")->setSizes({400, 150});
    frm.findChild<QSplitter *>("splLegend")->setSizes({120, 100});
  }
  EXPECT_EQ(storedInt(kMainForm, "LegendWidth"), std::optional<int>(300));
  // The panel is the second part of splObjSelected, so 150 comes from {400, 150}, while the
  // legend's width and the tree's height are the first parts of their splitters. The 150 for
  // MapGridHeight below is a separate value that the test does not set.
  EXPECT_EQ(storedInt(kMainForm, "ObjSelectedWidth"), std::optional<int>(150));
  EXPECT_EQ(storedInt(kMainForm, "TreeHeight"), std::optional<int>(120));
  EXPECT_EQ(storedInt(kMainForm, "MapGridHeight"), std::optional<int>(150));
  // For these two just the presence is checked, because the test sets no size they could be
  // compared with.
  EXPECT_TRUE(storedInt(kMainForm, "BackgroundLayersHeight").has_value());
  EXPECT_TRUE(storedInt(kMainForm, "Width").has_value());

  TfrmVelmora frm({});
  frm.show();
  frm.SetMapGridVisible(true);
  QApplication::processEvents();
  ASSERT_NE(frm.findChild<QWidget *>("panLeft"), nullptr);
  ASSERT_NE(frm.findChild<QWidget *>("panObjSelected"), nullptr);
  ASSERT_NE(frm.findChild<QTreeWidget *>(), nullptr);
  EXPECT_EQ(frm.findChild<QWidget *>("panLeft")->width(), 300);
  EXPECT_EQ(frm.findChild<QWidget *>("panObjSelected")->width(), 150);
  EXPECT_EQ(frm.findChild<QTreeWidget *>()->height(), 120);
}

TEST_F(MainWindowTest, APlacementKeyWithoutLayoutValuesKeepsTheDesignedSizes) {
  // The form's key exists and has a placement, but LegendWidth and ObjSelectedWidth are absent.
  // Reading a missing value as 0 would collapse the panels; the designed 250 and 180 must stay.
  for (auto [name, value] : {std::pair{"WindowState", 0}, {"Top", 20}, {"Left", 20}, {"Width", 900}, {"Height", 500}})
    storeInt(kMainForm, name, value);
  TfrmVelmora frm({});
  frm.show();
  frm.SetMapGridVisible(true);
  QApplication::processEvents();
  ASSERT_NE(frm.findChild<QWidget *>("panLeft"), nullptr);
  ASSERT_NE(frm.findChild<QWidget *>("panObjSelected"), nullptr);
  EXPECT_EQ(frm.findChild<QWidget *>("panLeft")->width(), 250);
  EXPECT_EQ(frm.findChild<QWidget *>("panObjSelected")->width(), 180);
}

TEST_F(MainWindowTest, TheHomeCalendarIsMadeOnceWhenNoCalendarMatches) {
  // Works without a main window. With no sameby chosen the call still gives a calendar, one whose
  // SameBy is null, and a second call must return the same object, since callers may hold on to
  // the pointer.
  TzkMinaAr *ar = zkRBPDefs->MinaAr();
  ASSERT_NE(ar, nullptr);
  EXPECT_EQ(ar->SameBy(), nullptr);
  EXPECT_EQ(zkRBPDefs->MinaAr(), ar);
  EXPECT_NE(zkDefs->HomeROI(), nullptr);
  EXPECT_NE(zkGISCursor(zkDefs), nullptr);
}

TEST_F(MainWindowTest, VisibleExtentChangesAreRecordedAndTheButtonsStepThroughThem) {
  TfrmVelmora frm({});
  // A square viewer suits the square extents used below.
  frm.gisMap->resize(200, 200);
  TzkExtents *h = zkExtents();
  // The history is shared and not owned by this window, so it is cleared at both ends of the test
  // to keep steps from leaking in or out.
  h->Clear();
  auto *prev = frm.findChild<QToolButton *>("tbExtPrev");
  auto *next = frm.findChild<QToolButton *>("tbExtNext");
  ASSERT_TRUE(prev && next);
  // An empty map keeps no history.
  frm.gisMap->SetVisibleExtent(TGIS_Extent{0, 0, 100, 100});
  EXPECT_EQ(h->Count(), 0);
  auto layer = std::make_unique<TGIS_LayerVector>();
  layer->SetName("a");
  frm.gisMap->Add(std::move(layer));
  frm.gisMap->SetVisibleExtent(TGIS_Extent{0, 0, 100, 100});
  // Read back from the viewer, because the history stores what is really shown, which can differ
  // from the extent asked for.
  const TGIS_Extent first = frm.gisMap->VisibleExtent();
  frm.gisMap->SetVisibleExtent(TGIS_Extent{0, 0, 50, 50});
  const TGIS_Extent second = frm.gisMap->VisibleExtent();
  ASSERT_EQ(h->Count(), 2);
  EXPECT_TRUE(prev->isEnabled());
  EXPECT_FALSE(next->isEnabled());
  // Two entries are recorded and the second is current. Going back makes index 0 current, where
  // the back button has nowhere left to go and is disabled; going forward returns to index 1. If
  // stepping were recorded like an ordinary change, the count would grow to 3.
  prev->click();
  EXPECT_EQ(h->Current(), 0);
  EXPECT_EQ(h->Count(), 2);  // stepping adds nothing
  EXPECT_EQ(frm.gisMap->VisibleExtent(), first);
  EXPECT_FALSE(prev->isEnabled());
  EXPECT_TRUE(next->isEnabled());
  next->click();
  EXPECT_EQ(h->Current(), 1);
  EXPECT_EQ(frm.gisMap->VisibleExtent(), second);

  // A pan is one step, recorded where it ends, however many moves it took.
  frm.gisMap->SetMode(TGIS_ViewerMode::Drag);
  // Qt tells the button that caused an event from the buttons held during it. A move therefore has
  // no cause but the left button held, and the release names the left button with none held;
  // mixing them up would not be seen as a drag.
  auto send = [&](QEvent::Type type, Qt::MouseButton button, QPoint pos, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(pos), QPointF(frm.gisMap->mapToGlobal(pos)), button, held, Qt::NoModifier);
    QApplication::sendEvent(frm.gisMap, &e);
  };
  send(QEvent::MouseButtonPress, Qt::LeftButton, {100, 100}, Qt::LeftButton);
  send(QEvent::MouseMove, Qt::NoButton, {120, 90}, Qt::LeftButton);
  send(QEvent::MouseMove, Qt::NoButton, {150, 80}, Qt::LeftButton);
  // Two moves have already shifted the map and the count is still 2. Recording each move would
  // give 4 by now and make the back button step through a single pan in pieces.
  EXPECT_EQ(h->Count(), 2);
  send(QEvent::MouseButtonRelease, Qt::LeftButton, {150, 80}, Qt::NoButton);
  QApplication::processEvents();
  ASSERT_EQ(h->Count(), 3);
  EXPECT_EQ(h->ItemsGet(2), frm.gisMap->VisibleExtent());
  EXPECT_NE(frm.gisMap->VisibleExtent(), second);
  h->Clear();
}

TEST_F(MainWindowTest, ABackgroundClickDisablesThePanelUntilTheTimersSwitchAndAnErrorLeavesItUsable) {
  // Declared before the window, so the local server outlives the layer that asks it for tiles.
  mirvalo::test::HttpFixture http;
  http.Route(QStringLiteral("/vt"), mirvalo::test::HttpFixture::Response{200, "image/png", QByteArray()});
  TfrmVelmora frm({});
  zkDefs->ValueSet(kSettings, QStringLiteral("HostGoogleMapsTiles"), http.BaseUrl());
  zkDefs->SetUseGoogleMaps(true);
  zkDefs->SetUseVidezizozaWMS(true);
  // The switches set above reach the panel's buttons through this call, so it has to come before
  // the buttons are looked up and clicked.
  frm.ApplyViewSettings();
  auto *gb = frm.findChild<QGroupBox *>("gbBackgroundLayers");
  auto *other = frm.findChild<QGroupBox *>("gbOtherLayers");
  auto *timer = frm.findChild<QTimer *>("timerMapServices");
  auto *rb = frm.findChild<QRadioButton *>("rbBackgroundGMMap");
  ASSERT_TRUE(gb && other && timer && rb);
  EXPECT_EQ(rb->text(), QStringLiteral("Google Maps karta"));
  EXPECT_EQ(timer->interval(), 1000);

  // The click just locks both groups, marks them in italics and starts the timer; the layer is
  // added at the tick, one second later. The lock keeps a second click from coming in between.
  rb->click();
  EXPECT_FALSE(gb->isEnabled());
  EXPECT_FALSE(other->isEnabled());
  EXPECT_TRUE(gb->font().italic());
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(frm.gisMap->Count(), 0);  // not before the tick
  // Waits for the timer to stop instead of sleeping for a fixed time, so a slow machine does not
  // fail the test.
  ASSERT_TRUE(mirvalo::test::WaitUntil([&] { return !timer->isActive(); }));
  EXPECT_EQ(frm.gisMap->Count(), 1);
  EXPECT_TRUE(frm.Legend()->LayerBackgrounds().AmIBackgroundLayer(frm.gisMap->Items(0)));
  EXPECT_TRUE(gb->isEnabled());
  EXPECT_FALSE(gb->font().italic());

  // The overlay's server is not set: told once, and the panel is usable again.
  TzkArcGISDefs *arc = GetArcGISDefs();
  // The login state is set back at the end, because the object that holds it is not the test's
  // own.
  mirvalo::test::ScopedSetting<bool> active{[arc] { return arc->LoginActive(); }, [arc](bool v) { arc->SetLoginActive(v); }};
  arc->SetLoginActive(true);
  mirvalo::test::ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, QStringLiteral("inte inställd"));
  auto *cb = frm.findChild<QCheckBox *>("cbBackgroundSTFastighet");
  ASSERT_NE(cb, nullptr);
  cb->click();
  ASSERT_TRUE(mirvalo::test::WaitUntil([&] { return !timer->isActive(); }));
  EXPECT_TRUE(other->isEnabled());
  EXPECT_FALSE(other->font().italic());
  // The box the user ticked is cleared again, so the panel does not claim an overlay that the map
  // lacks.
  EXPECT_FALSE(cb->isChecked());
  EXPECT_EQ(frm.Legend()->LayerWMSVidezizozaFastLM(), nullptr);
  frm.Legend()->LayerBackgrounds().AddTheme(lbtNone);
}

TEST_F(MainWindowTest, ClosingTheStartModeWindowByItsTitleBarStartsAnEmptyMapAndAsksAgainNextTime) {
  // Replaces the fixture's script for this test, as the point here is how the window is closed and
  // not which item is chosen.
  startMode_.Set([](TfrmStartMode &frm) {
    EXPECT_TRUE(frm.windowFlags() & Qt::WindowCloseButtonHint);
    // Shown, then closed as the window manager's close button does it.
    frm.show();
    // The event goes to the window's native handle, as it does when the platform asks for a close.
    // The handle exists only after the window has been shown, hence the show above.
    QCloseEvent e;
    QCoreApplication::sendEvent(frm.windowHandle(), &e);
    EXPECT_FALSE(frm.isVisible());
    return frm.result() == QDialog::Accepted ? int(mrOk) : int(mrCancel);
  });
  // Qt by default quits the application when the last window closes. Closing the chooser must not
  // count as that while the main window is visible, or the program would end instead of starting
  // with an empty map.
  bool lastClosed = false;
  const QMetaObject::Connection c =
      QObject::connect(qApp, &QGuiApplication::lastWindowClosed, [&lastClosed] { lastClosed = true; });
  TfrmVelmora frm({});
  frm.show();
  frm.MyEventsIdle();
  // The slot writes to a local variable, so it is disconnected as soon as the start-up is over.
  QObject::disconnect(c);
  EXPECT_FALSE(lastClosed);
  EXPECT_TRUE(frm.isVisible());
  EXPECT_EQ(frm.gisMap->Count(), 0);
  EXPECT_EQ(storedInt(kSettings, "StartMode"), std::optional<int>(smQuery));
}

TEST_F(MainWindowTest, EveryLaterIdleHidesAVisibleProgressWindowAndGivesTheCursorBack) {
  TfrmVelmora frm({});
  frm.MyEventsIdle();  // the start-up
  TzkSplash *splash = zkDefs->SplashForm();
  ASSERT_NE(splash, nullptr);
  splash->show();
  // Qt keeps override cursors on a stack. Two are pushed so that an idle which restored just one
  // would leave the wait cursor and fail below.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Empties the stack even if an assertion ends the test early; a cursor left behind would disturb
  // later tests.
  const mirvalo::test::AtScopeEnd restore([] {
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  });
  ASSERT_TRUE(splash->isVisible());
  frm.MyEventsIdle();
  EXPECT_FALSE(splash->isVisible());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The print-preview area window: made once, owned by the main window, headed by the sameby's name
// and giving the zoom tool back.
TEST_F(MainWindowTest, ThePreviewAreaWindowIsMadeOnceWithTheSamebysNameInItsHeader) {
  // The sameby and its stored code are in place before the window is made, so the preview's header
  // can take the name from the chosen one.
  defs_->SameByar()->Add(std::make_unique<TzkSameBy>("Vilhelmina norra", "VN", 12));
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kSettings, true));
    reg.WriteString("SameBy", "vn");
  }
  TfrmVelmora frm({});
  TfrmPreviewSettings *preview = frm.PreviewSettings();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(frm.PreviewSettings(), preview);
  // The main window is the parent and therefore deletes the preview; the test must not.
  EXPECT_EQ(preview->parent(), &frm);
  ASSERT_NE(preview->edtHeaderCenter, nullptr);
  EXPECT_EQ(preview->edtHeaderCenter->text(), "Vilhelmina norra");
  // The preview keeps the zoom tool's button so that it can be made active again after the area
  // has been picked.
  EXPECT_EQ(preview->FbtnButton2Restore.data(), frm.findChild<QAbstractButton *>("tbMapZoom"));
}

// Each preset start mode selects its item ("Visa tom karta" for any other), and the item chosen
// gives its start mode; with no item chosen the mode stays.
TEST(StartModeWindowTest, ThePresetModeSelectsItsItemAndTheChosenItemGivesItsMode) {
  TfrmStartMode frm;
  EXPECT_EQ(frm.windowTitle(), QString::fromUtf8("Hur ska Mirvalo starta denna gång?"));
  auto *group = frm.findChild<QGroupBox *>("rgStartMode");
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->title(), QString::fromUtf8(" Ange hur Mirvalo ska startas denna gång "));
  // findChildren gives the buttons in the order they were added, so comparing the texts also fixes
  // which index belongs to which item. Moving an item would change the meaning of the indexes used
  // throughout these tests.
  const QList<QRadioButton *> items = group->findChildren<QRadioButton *>();
  QStringList texts;
  for (const QRadioButton *rb : items) texts << rb->text();
  EXPECT_EQ(texts, QStringList({"Visa tom karta", "Lägg till Min Sameby", QString::fromUtf8("Öppna föregående projekt"),
                                "Lägg till publika data"}));
  auto *ok = frm.findChild<QPushButton *>("btnOk");
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->text(), "Ok");

  bool canClose = false;
  frm.SetStartMode(smQuery);
  frm.FormCloseQuery(canClose);  // nothing selected yet
  EXPECT_TRUE(canClose);
  EXPECT_EQ(frm.StartMode(), smQuery);

  // smQuery has no item of its own and falls back to item 0, which is why a first start opens with
  // the empty map preselected.
  const std::pair<TzkStartMode, int> presets[] = {
      {smBlank, 0}, {smMinBy, 1}, {smLastProject, 2}, {smQuery, 0}, {smPublicData, 3}};
  for (const auto &[mode, item] : presets) {
    frm.SetStartMode(mode);
    frm.FormActivate();
    EXPECT_EQ(frm.ItemIndex(), item) << mode;
  }
  const TzkStartMode chosen[] = {smBlank, smMinBy, smLastProject, smPublicData};
  for (int i = 0; i < 4; ++i) {
    // Reset to smQuery before each choice, a mode that none of the four items gives. If an item
    // failed to set its mode, the old value would show and not pass for the right answer.
    frm.SetStartMode(smQuery);
    frm.SetItemIndex(i);
    canClose = false;
    frm.FormCloseQuery(canClose);
    EXPECT_TRUE(canClose);
    EXPECT_EQ(frm.StartMode(), chosen[i]) << i;
  }
}
