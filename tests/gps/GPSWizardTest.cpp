// The GPS transfer wizard: its page sequence and checks, and transfers through a GPX file into the
// table of contents and out of a point layer.
#include "TestSupport.h"
#include "QuietSplash.h"
#include "../core/PathsTestSupport.h"

#include "core/widgets/zkCSSelect.h"
#include "core/zkCDDVD.h"
#include "core/zkDefs.h"
#include "core/zkLegendSteps.h"
#include "gps/widgets/FGPS.h"
#include "gps/zkG7ToWin.h"
#include "gps/zkGPX.h"
#include "kit/GisShape.h"
#include "kit/GisViewerBmp.h"
#include "kit/formats/GisLayerGPX.h"
#include "kit/formats/GisLayerSHP.h"
#include "output/zkOutputHooks.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using mirvalo::test::ScopedRestore;
using mirvalo::test::TempDir;

namespace {

// The transfer program the unit's import runs, for one scope; the setting it had comes back.
struct TransferProgram {
  // The member saved is initialised before this body runs, so it reads the old program before set
  // overwrites it.
  explicit TransferProgram(const QString &program) { set(program); }
  // Static, so that saved can be given get and set as plain functions while the object is still
  // being built.
  static QString get() { return zkDefs->ValueGet(zkDefs->KeyAppSettings(), TG7ToWin::SettingProgram(), QString()); }
  static void set(const QString &program) { zkDefs->ValueSet(zkDefs->KeyAppSettings(), TG7ToWin::SettingProgram(), program); }
  mirvalo::test::ScopedSetting<QString> saved{get, set};
};

// The table of contents as the wizard reaches it; the files it is given enter the map when one is
// set.
struct FakeLegend : TzkLegendSteps {
  // FindNode, AddGroup and AddGroupAt work on this real tree, so the tests can check where a group
  // was placed as well as that it was made.
  QTreeWidget tree;
  // One entry per AddThemeSingle call, in call order, as the parent's text, a bar and the file
  // name, for example "Archive|y.gpx".
  QStringList themes;
  TGIS_ViewerBmp *viewer = nullptr;
  // Owns the layers that the viewer merely borrows, so they must stay here for as long as the
  // viewer draws on them.
  std::vector<std::unique_ptr<TGIS_LayerVector>> layers;
  QTreeWidgetItem *FindNode(const QString &sText) override {
    // Searches at any depth, so a group nested in another is found too. With several nodes of the
    // same text the first match is returned.
    const auto found = tree.findItems(sText, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
  }
  QTreeWidgetItem *AddGroup(const QString &sText) override { return new QTreeWidgetItem(&tree, {sText}); }
  QTreeWidgetItem *AddGroupAt(QTreeWidgetItem *ParentNode, const QString &sText) override {
    return new QTreeWidgetItem(ParentNode, {sText});
  }
  // ParentNode must not be null, as its text goes into the record. With a viewer set, the file is
  // also opened as a layer, which lets a test check the labels given to it afterwards.
  QTreeWidgetItem *AddThemeSingle(const QString &sPath, QTreeWidgetItem *ParentNode, const QString &) override {
    themes << ParentNode->text(0) + QLatin1Char('|') + QFileInfo(sPath).fileName();
    if (viewer) {
      std::unique_ptr<TGIS_LayerVector> lay;
      // The ending is compared with case, so a path ending in ".gpx" becomes a GPX layer and
      // anything else is taken as a shapefile.
      if (sPath.endsWith(QLatin1String(".gpx"))) lay = std::make_unique<TGIS_LayerGPX>();
      else lay = std::make_unique<TGIS_LayerSHP>();
      lay->SetPath(sPath);
      lay->SetName(QFileInfo(sPath).completeBaseName());
      // The viewer gets a reference to the layer itself. Moving the unique_ptr into layers
      // afterwards leaves the layer at the same address, so that reference stays valid.
      viewer->AddBorrowed(*lay);
      layers.push_back(std::move(lay));
    }
    return new QTreeWidgetItem(ParentNode, {sPath});
  }
  // The layer passed in is destroyed on return and no node is made, so a test cannot follow layers
  // that arrive this way.
  QTreeWidgetItem *AddLayer(std::unique_ptr<TGIS_Layer>, QTreeWidgetItem *) override { return nullptr; }
  void DeleteFromLegend(const QString &) override {}
  void Refresh() override {}
};

// Gives each test a fresh wizard wired to the fake legend. Tests either walk the pages with next()
// or jump straight to the confirmation page with ShowPage.
class GPSWizard : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_NE(zkDefs, nullptr);
    // Answers 0 for any point, so no elevation data is needed. keep_ took its copy of the hooks at
    // construction, before this line, and puts them back.
    zkOutputHooks().DTMHOH = [](const TGIS_Point &) { return 0; };
    zkDefs->SetLegendSteps(&legend_);
    // Created last, so the legend and the hook are already in place when the form's constructor
    // runs.
    frm_ = std::make_unique<TfrmGPS>();
  }
  void TearDown() override {
    // The form goes first, while the legend and definitions it may use when closing are still set.
    // The pointers to the legend and viewer are cleared after it.
    frm_.reset();
    zkDefs->SetLegendSteps(nullptr);
    zkDefs->SetViewer(nullptr, nullptr);
  }
  void next() { frm_->btnNext->click(); }
  // An import from a unit by USB into wp.shp and t.shp of the test folder, run from the
  // confirmation page; the result page's text.
  QString unitImport() {
    // A form of its own, apart from frm_, so repeated imports in one test do not inherit the page
    // or texts of the one before.
    TfrmGPS f;
    f.SetMode(TzkGPSMode::gmImport);
    f.SetCommun(TzkGPSCom::gcGarminUSBG7ToWin);
    f.SetPathWPIn(dir_.file(QStringLiteral("wp.shp")));
    f.SetPathTracksIn(dir_.file(QStringLiteral("t.shp")));
    f.ShowPage(TfrmGPS::pgConfirm);
    f.btnOk->click();
    // EXPECT rather than ASSERT, since the fatal form returns without a value and cannot be used
    // in a function that returns a QString.
    EXPECT_EQ(f.CurrentPage(), TfrmGPS::pgResult);
    return f.memResult->toPlainText();
  }
  // Members are destroyed in reverse order, so defs_ outlives the form, the legend and the
  // temporary folder declared below it.
  mirvalo::test::PathsTestDefs defs_;
  ScopedRestore<TzkOutputHooks> keep_{zkOutputHooks()};
  TempDir dir_;
  FakeLegend legend_;
  std::unique_ptr<TfrmGPS> frm_;
};

// Shown by the field, left-justified, up and to the right.
void expectLabels(const TGIS_LayerVector &lay, const char *field, bool every) {
  const TGIS_ParamsLabels &l = lay.Params()->Labels;
  EXPECT_TRUE(l.Visible) << lay.Path().toStdString();
  EXPECT_EQ(l.Field, QString::fromLatin1(field));
  EXPECT_EQ(l.Alignment, TGIS_LabelAlignment::LeftJustify);
  EXPECT_EQ(l.Position, TGIS_LabelPosition::UpRight);
  EXPECT_EQ(l.Duplicates, every);
  EXPECT_EQ(l.Overlap, every);
}

// Keeps every message the progress window is given.
struct RecordingSplash : mirvalo::test::TQuietSplash {
  QStringList Msgs;
  void ShowMsg(const QString &sMsg) override { Msgs << sMsg; }
};

} // namespace

// Walks all five import pages by the buttons, with a rejected entry on two of them, then checks
// the result text, the legend entries and the labels.
TEST_F(GPSWizard, ImportFromAGPXFileAddsItsLayersUnderTheGPSGroup) {
  TGIS_ViewerBmp viewer(QSize(100, 100));
  zkDefs->SetViewer(nullptr, &viewer);
  legend_.viewer = &viewer;
  TfrmGPS &f = *frm_;
  f.SetMode(TzkGPSMode::gmImport);
  EXPECT_EQ(f.lblStep->text(), QStringLiteral("    Sida 1/5: Välj i vilken riktning överföringen ska göras"));
  next();
  ASSERT_EQ(f.CurrentPage(), TfrmGPS::pgCommun);
  f.SetCommun(TzkGPSCom::gcGPX);
  // A path to a file that was not written. The page must refuse it with a message and stay, so the
  // same next() can be tried again below.
  f.SetPathGPXIn(dir_.file(QStringLiteral("missing.gpx")));
  next();
  EXPECT_EQ(f.lblStatus->text(), QStringLiteral("Aktuell GPX-fil måste finnas"));
  EXPECT_EQ(f.CurrentPage(), TfrmGPS::pgCommun);
  // One waypoint and a track of two points, which makes the three points that the result page has
  // to report.
  f.SetPathGPXIn(dir_.write(QStringLiteral("in.gpx"),
                            "<gpx><wpt lat=\"67.85\" lon=\"20.22\"><name>A</name></wpt>"
                            "<trk><trkseg><trkpt lat=\"67.85\" lon=\"20.22\"/><trkpt lat=\"67.86\" lon=\"20.22\"/></trkseg></trk></gpx>"));
  next();
  ASSERT_EQ(f.CurrentPage(), TfrmGPS::pgPaths);
  f.SetPathWPIn(dir_.file(QStringLiteral("a.shp")));
  // The two paths differ only in the case of one letter, and the wizard still has to treat them as
  // the same file.
  f.SetPathTracksIn(dir_.file(QStringLiteral("A.shp")));
  next();
  EXPECT_EQ(f.lblStatus->text(), QStringLiteral("Sökväg för vägpunkter och spår får ej vara samma"));
  f.SetPathTracksIn(dir_.file(QStringLiteral("t.shp")));
  next();
  ASSERT_EQ(f.CurrentPage(), TfrmGPS::pgRefSys);
  // The panel may be absent, and then the page is passed with whatever system it already has.
  if (TzkCSSelectPanel *cs = zkCSSelectPanel(zkDefs)) cs->SetCSSelectEPSG(3006);
  next();
  ASSERT_EQ(f.CurrentPage(), TfrmGPS::pgConfirm) << f.lblStatus->text().toStdString();
  // The confirmation page is the last before the transfer: the way forward is now OK, and Next is
  // shut off.
  EXPECT_TRUE(f.btnOk->isEnabled());
  EXPECT_FALSE(f.btnNext->isEnabled());
  EXPECT_TRUE(f.memConfirm->toPlainText().startsWith(QStringLiteral("Överföring från GPX-fil: ") + f.PathGPXIn()));
  f.btnOk->click();
  ASSERT_EQ(f.CurrentPage(), TfrmGPS::pgResult);
  EXPECT_TRUE(f.memResult->toPlainText().endsWith(QStringLiteral("Överföring klar"))) << f.memResult->toPlainText().toStdString();
  // The text is split into lines, so each of these must stand as a whole line and not just as part
  // of another.
  for (const QString &line : {TfrmGPS::TxtResultWPs().arg(f.PathWPIn()), TfrmGPS::TxtResultTracks().arg(f.PathTracksIn()),
                              QStringLiteral("Inlästa punkter: 3")})
    EXPECT_TRUE(f.memResult->toPlainText().split('\n').contains(line)) << line.toStdString();
  // The line about skipped points appears only when there are some, so a full read must leave it
  // out.
  EXPECT_FALSE(f.memResult->toPlainText().contains(QStringLiteral("överhoppade")));
  const QString group = zkDefs->AppString() + QStringLiteral(" - GPS");
  // The order matters here: the tracks are added to the legend before the waypoints.
  EXPECT_EQ(legend_.themes, (QStringList{group + QStringLiteral("|t.shp"), group + QStringLiteral("|a.shp")}));
  ASSERT_EQ(legend_.layers.size(), 2u);
  for (const auto &lay : legend_.layers) expectLabels(*lay, "Namn", false);
}

// What a unit writes without a fix (latitude or longitude 0) is passed over and counted; a file of
// only such points names no file, adds nothing and is no finished transfer.
TEST_F(GPSWizard, AGPXFileWithoutAValidPositionNamesNoFileAndIsNotFinished) {
  TfrmGPS &f = *frm_;
  f.SetMode(TzkGPSMode::gmImport);
  f.SetCommun(TzkGPSCom::gcGPX);
  // Three points, each invalid in its own way: both coordinates 0, latitude 0 alone, and longitude
  // 0 alone. One zero is enough, so the skipped count is 3.
  f.SetPathGPXIn(dir_.write(QStringLiteral("nofix.gpx"),
                            "<gpx><wpt lat=\"0\" lon=\"0\"><name>A</name></wpt>"
                            "<trk><trkseg><trkpt lat=\"0\" lon=\"20.2\"/><trkpt lat=\"67.8\" lon=\"0\"/></trkseg></trk></gpx>"));
  f.SetPathWPIn(dir_.file(QStringLiteral("wp.shp")));
  f.SetPathTracksIn(dir_.file(QStringLiteral("t.shp")));
  f.ShowPage(TfrmGPS::pgConfirm);
  // The confirmation page does announce the waypoint file, which shows that its absence from the
  // result below comes from the outcome and not from an unset path.
  ASSERT_TRUE(f.memConfirm->toPlainText().contains(TfrmGPS::TxtResultWPs().arg(f.PathWPIn())));
  f.btnOk->click();
  ASSERT_EQ(f.CurrentPage(), TfrmGPS::pgResult);
  const QString result = f.memResult->toPlainText();
  EXPECT_TRUE(result.endsWith(QStringLiteral("Överföring felaktig"))) << result.toStdString();
  EXPECT_FALSE(result.contains(QStringLiteral("Överföring klar")));
  const QStringList lines = result.split('\n');
  EXPECT_TRUE(lines.contains(QStringLiteral("Inlästa punkter: 0"))) << result.toStdString();
  EXPECT_TRUE(lines.contains(QStringLiteral("Punkter utan giltig position, överhoppade: 3"))) << result.toStdString();
  EXPECT_FALSE(result.contains(QStringLiteral(" - vägpunkter: "))) << result.toStdString();
  EXPECT_FALSE(result.contains(QStringLiteral(" - spår: "))) << result.toStdString();
  EXPECT_FALSE(QFile::exists(f.PathWPIn()));
  EXPECT_FALSE(QFile::exists(f.PathTracksIn()));
  EXPECT_TRUE(legend_.themes.isEmpty());
}

// A unit that gives no readable point writes no file: no layers and no finished transfer. What
// it gives is counted either way.
TEST_F(GPSWizard, AnImportFromAUnitThatGaveNothingIsNotFinished) {
  // A shell script plays the transfer program. When its first argument is "GPSwtr,," followed by a
  // path, it cuts off that prefix and copies the records.csv lying beside it to the path. For
  // other arguments it does nothing and still succeeds.
  const QString program = dir_.write(QStringLiteral("pgm/G7ToWin"),
                                     "#!/bin/sh\ncase \"$1\" in GPSwtr,,*) cat \"$(dirname \"$0\")/records.csv\" > \"${1#GPSwtr,,}\" ;; esac\n");
  // Without the execute permission the script could not be started, and the cases would fail for
  // another reason than the one tested.
  QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const TransferProgram setting(program);
  struct Case {
    const char *records;
    // A null skipped means that the result must not mention skipped points at all.
    const char *read, *skipped, *end;
  };
  // Nothing read gives 0 and no skipped line. A W record cut short after its position counts as
  // skipped. Adding a complete record beside the short one gives 1 read and 1 skipped, and that
  // single point is enough for a finished transfer.
  for (const Case &c : {Case{"", "Inlästa punkter: 0", nullptr, "Överföring felaktig"},
                        Case{"W,kort,67.9,20.3\r\n", "Inlästa punkter: 0", "Punkter utan giltig position, överhoppade: 1",
                             "Överföring felaktig"},
                        Case{"W,kort,67.9,20.3\r\nW,Stuga,67.85,20.22,6,7,2021,8,9,10,,,,,420\r\n", "Inlästa punkter: 1",
                             "Punkter utan giltig position, överhoppade: 1", "Överföring klar"},
                        // Impossible positions, and 0 where a unit had no fix; a type in lower case.
                        Case{"W,Stuga,95,200,6,7,2021,8,9,10,,,,,420\r\nN,t,0,0,6,7,2021,8,9,10,400\r\n"
                             "T,t,67.85,999,6,7,2021,8,9,11,400\r\nw,Liten,67.85,20.22,6,7,2021,8,9,10,,,,,420\r\n",
                             "Inlästa punkter: 0", "Punkter utan giltig position, överhoppade: 4", "Överföring felaktig"}}) {
    SCOPED_TRACE(c.records);
    // The script reads this file when it runs, so replacing the contents changes what the unit
    // gives without touching the program.
    dir_.write(QStringLiteral("pgm/records.csv"), c.records);
    // The legend is shared by all the cases, so entries from a finished one would otherwise be
    // taken for the next one's.
    legend_.themes.clear();
    const QString result = unitImport();
    const QStringList lines = result.split('\n');
    EXPECT_TRUE(lines.contains(QString::fromUtf8(c.read))) << result.toStdString();
    if (c.skipped) EXPECT_TRUE(lines.contains(QString::fromUtf8(c.skipped))) << result.toStdString();
    else EXPECT_FALSE(result.contains(QStringLiteral("överhoppade"))) << result.toStdString();
    EXPECT_TRUE(result.endsWith(QString::fromUtf8(c.end))) << result.toStdString();
    // Layers are expected exactly when the transfer is reported as finished.
    EXPECT_EQ(legend_.themes.isEmpty(), QString::fromUtf8(c.end) != QStringLiteral("Överföring klar"));
  }
}

// A unit transfer whose program is missing, does not start, leaves no exchange file or gives no
// point says why, writes and names no file, and leaves an earlier transfer's files at those paths
// with what they held.
TEST_F(GPSWizard, AUnitTransferThatGotNothingFromItsProgramSaysWhyAndLeavesEarlierFilesAsTheyWere) {
  // Builds a script that writes fixed records to the exchange file. The records go through printf,
  // so the line ends are passed as backslash sequences, doubled in the C++ text, and printf turns
  // them into real ones. Passing an empty extra leaves the file without execute permission.
  const auto script = [&](const char *name, const char *records, QFile::Permissions extra = QFile::ExeOwner) {
    const QString path = dir_.write(QStringLiteral("pgm/") + QString::fromUtf8(name),
                                    QByteArray("#!/bin/sh\ncase \"$1\" in GPSwtr,,*) printf '") + records +
                                        "' > \"${1#GPSwtr,,}\" ;; esac\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | extra);
    return path;
  };
  const QString good = script("good", "W,Stuga,67.85,20.22,6,7,2021,8,9,10,,,,,420\\r\\n"
                                      "N,t,67.85,20.22,6,7,2021,8,9,10,400\\r\\nT,t,67.86,20.22,6,7,2021,8,9,11,400\\r\\n");
  const QString impossible = script("impossible", "W,Stuga,95,200,6,7,2021,8,9,10,,,,,420\\r\\n");
  const QString empty = script("empty", "");
  const QString notRunnable = script("plain", "", {});
  // Starts and ends with success but writes nothing, which differs from the script named empty,
  // whose exchange file exists with no records in it.
  const QString leavesNothing = dir_.write(QStringLiteral("pgm/nothing"), "#!/bin/sh\nexit 0\n");
  QFile::setPermissions(leavesNothing, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString missing = dir_.file(QStringLiteral("pgm/missing"));
  const QString wp = dir_.file(QStringLiteral("wp.shp")), t = dir_.file(QStringLiteral("t.shp"));
  // Counts the shapes by opening the file anew from disk, so it shows what was really stored and
  // not what a form holds in memory.
  const auto features = [](const QString &path) {
    TGIS_LayerSHP lay;
    lay.SetPath(path);
    lay.Open();
    int n = 0;
    for (TGIS_Shape *shp : lay.Loop()) n += shp != nullptr;
    return n;
  };
  struct Case {
    QString program, why;
    // Whether a good transfer to the same two paths comes first.
    bool earlier;
  };
  // With the program missing or not startable, both states are tried: no files may appear where
  // there were none, and existing ones must survive. The other three run over an earlier transfer.
  for (const Case &c : {Case{missing, QStringLiteral("Hittar inte överföringsprogrammet G7ToWin"), false},
                        Case{missing, QStringLiteral("Hittar inte överföringsprogrammet G7ToWin"), true},
                        Case{notRunnable, QStringLiteral("Överföringsprogrammet %1 kunde inte startas").arg(notRunnable), false},
                        Case{notRunnable, QStringLiteral("Överföringsprogrammet %1 kunde inte startas").arg(notRunnable), true},
                        Case{leavesNothing, QStringLiteral("Överföringsprogrammet lämnade ingen fil med punkter"), true},
                        Case{impossible, QStringLiteral("Punkter utan giltig position, överhoppade: 1"), true},
                        Case{empty, QStringLiteral("Inlästa punkter: 0"), true}}) {
    SCOPED_TRACE(c.program.toStdString() + (c.earlier ? " after a good transfer" : ""));
    // Each case starts without files. The second case leaves wp.shp and t.shp behind, for example,
    // and the third, which expects none, would fail if they stayed. The companion files go too, so
    // no half shapefile remains.
    for (const char *name : {"wp", "t"})
      for (const char *ext : {".shp", ".shx", ".dbf", ".prj"}) QFile::remove(dir_.file(QString::fromUtf8(name) + QString::fromUtf8(ext)));
    if (c.earlier) {
      // Lives only inside this block, so the setting is back to its old value before the case's
      // own program is set below.
      const TransferProgram setting(good);
      ASSERT_TRUE(unitImport().endsWith(QStringLiteral("Överföring klar")));
      ASSERT_EQ(features(wp), 1);
      // The N and T records together make one track, hence one shape although two points were
      // read.
      ASSERT_EQ(features(t), 1);
    }
    // The good transfer has just added its layers, and only what the tested one adds should count.
    legend_.themes.clear();
    const TransferProgram setting(c.program);
    const QString result = unitImport();
    EXPECT_TRUE(result.contains(c.why)) << result.toStdString();
    EXPECT_TRUE(result.endsWith(QStringLiteral("Överföring felaktig"))) << result.toStdString();
    for (const QString &path : {wp, t}) {
      // Neither path may be named, even when an earlier file exists there, since this transfer did
      // not write it.
      EXPECT_FALSE(result.contains(path)) << result.toStdString();
      EXPECT_EQ(QFile::exists(path), c.earlier) << path.toStdString();
      if (c.earlier) {
        // Existing is not enough: an emptied or half-written file would pass the check above, so
        // the single shape must still be readable.
        EXPECT_EQ(features(path), 1) << path.toStdString();
      }
    }
    EXPECT_TRUE(legend_.themes.isEmpty());
  }
}

// Follows the export pages, which differ from import in choosing layers and points before the way
// of communication, then reads the written file back.
TEST_F(GPSWizard, ExportSendsTheChosenPointsToAGPXFile) {
  // Declared before the viewer, so it is destroyed after it. The viewer borrows the layer and must
  // not outlive it.
  auto owned = std::make_unique<TGIS_LayerVector>();
  TGIS_LayerVector *lay = owned.get();
  lay->SetName(QStringLiteral("Punkter"));
  lay->Build(QString(), GisNoWorld(), TGIS_ShapeType::Point);
  lay->AddField(QStringLiteral("Namn"), TGIS_FieldType::String, 20);
  for (const char *name : {"Ett", "Två", "Tre"}) {
    TGIS_Shape *shp = lay->CreateShape(TGIS_ShapeType::Point);
    shp->AddPart();
    // The new shape already has its number here, so the points lie at x 720100, 720200 and 720300.
    // The click further down at 720200 therefore hits the second, "Två".
    shp->AddPoint(GisPoint(720000 + lay->GetLastUid() * 100, 7540000));
    shp->SetField(QStringLiteral("Namn"), QString::fromUtf8(name));
  }
  TGIS_ViewerBmp viewer(QSize(100, 100));
  viewer.AddBorrowed(*lay);
  zkDefs->SetViewer(nullptr, &viewer);

  TfrmGPS &f = *frm_;
  f.SetMode(TzkGPSMode::gmExport);
  next();
  ASSERT_EQ(f.CurrentPage(), TfrmGPS::pgLayers);
  ASSERT_EQ(f.lvLayers->topLevelItemCount(), 1);
  // Points outside the current map view must be offered as well, so the limit to the visible area
  // is turned off.
  f.cbVisibleArea->setChecked(false);
  next();
  ASSERT_EQ(f.CurrentPage(), TfrmGPS::pgPoints) << f.lblStatus->text().toStdString();
  ASSERT_EQ(f.lvPoints->topLevelItemCount(), 3);
  // The points are all chosen from the start, so the test has to clear the list before it can pick
  // a single one.
  EXPECT_EQ(f.lblSelectedPointCount->text(), QStringLiteral("3/3 punkter"));
  // The naming column is shown on the map.
  expectLabels(*lay, "Namn", false);
  // Only the second chosen, by a click on the map.
  f.lvPoints->clearSelection();
  f.show();
  EXPECT_TRUE(f.DoSelectWP(GisPoint(720200, 7540000)));
  EXPECT_EQ(f.lblSelectedPointCount->text(), QStringLiteral("1/3 punkter"));
  // The choice in the list and the selection on the map go together: the click marks the shape in
  // the layer too.
  EXPECT_TRUE(lay->GetShape(2)->IsSelected());
  next();
  ASSERT_EQ(f.CurrentPage(), TfrmGPS::pgCommun) << f.lblStatus->text().toStdString();
  f.SetCommun(TzkGPSCom::gcGPX);
  f.SetPathGPXOut(dir_.file(QStringLiteral("out.gpx")));
  next();
  ASSERT_EQ(f.CurrentPage(), TfrmGPS::pgConfirm);
  EXPECT_TRUE(f.memConfirm->toPlainText().endsWith(QStringLiteral(" - antalet punkter att föra över: 1")));
  f.btnOk->click();
  EXPECT_TRUE(f.memResult->toPlainText().endsWith(QStringLiteral("Överföring klar"))) << f.memResult->toPlainText().toStdString();
  TzkGPX back;
  // Read back with the program's own GPX reader. A count of 1 shows that the two points not chosen
  // were left out, and the name shows that the right one was sent.
  ASSERT_TRUE(back.LoadFromFile(dir_.file(QStringLiteral("out.gpx"))));
  ASSERT_EQ(back.WPs().Count(), 1);
  EXPECT_EQ(back.WPs().ItemsGet(0)->FsName, QStringLiteral("Två"));
  f.hide();
}

// The port keeps its last valid value when a number beyond the list is given.
TEST_F(GPSWizard, PortsOutsideTheListAreIgnored) {
  TfrmGPS &f = *frm_;
  f.SetCommun(TzkGPSCom::gcGarminCOMG7ToWin);
  EXPECT_TRUE(f.cbComPort->isEnabled());
  // Signals a choice in the list as a user would make it. The index starts at 0 and the ports at
  // 1, so index 29 is port 30.
  emit f.cbComPort->activated(29);
  EXPECT_EQ(f.ComPort(), 30);
  f.SetComPort(31);
  EXPECT_EQ(f.ComPort(), 30);
}

// A folder in the test directory stands in for the unit's drive. Photos and GPX files are copied
// from it, and then its GPX folder is proposed as a path.
TEST_F(GPSWizard, AConnectedUnitsPhotosAndGPXFilesAreCopied) {
  // The same GPX text is written to all of them, photos too, since copying goes by place and name.
  // The GPX files need it because they are opened as layers.
  for (const char *f : {"unit/DCIM/100A/a.jpg", "unit/DCIM/101B/b.JPG", "unit/DCIM/101B/note.txt", "unit/DCIM/c.jpg",
                        "unit/Garmin/GarminDevice.xml", "unit/Garmin/GPX/x.gpx", "unit/Garmin/GPX/Archive/y.gpx"})
    dir_.write(QString::fromLatin1(f), "<gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\">"
                                       "<wpt lat=\"67\" lon=\"20\"><name>P</name></wpt></gpx>");
  TGIS_ViewerBmp viewer(QSize(100, 100));
  zkDefs->SetViewer(nullptr, &viewer);
  legend_.viewer = &viewer;
  ScopedRestore<TzkDriveSource> drives(TzkCDDVD::Source());
  const QString root = dir_.file(QStringLiteral("unit"));
  // The lambda holds its own copy of root, as it is stored in the drive source and called later.
  TzkCDDVD::Source().Volumes = [root] { return std::vector<TzkDriveInfo>{{root, true, true, true}}; };

  // With nothing connected nothing is copied and no folder made.
  {
    ScopedRestore<TzkDriveSource> none(TzkCDDVD::Source());
    TzkCDDVD::Source().Volumes = [] { return std::vector<TzkDriveInfo>{}; };
    EXPECT_EQ(frm_->CopyPhotos(dir_.file(QStringLiteral("none"))), 0);
    EXPECT_FALSE(QFileInfo::exists(dir_.file(QStringLiteral("none"))));
  }
  const QString photos = dir_.file(QStringLiteral("Bilder/20210101_000000"));
  // The two are a.jpg and b.JPG, so the ending is matched in either case. The text file is passed
  // over, and so is c.jpg, which lies directly in DCIM and not in a subfolder.
  EXPECT_EQ(frm_->CopyPhotos(photos), 2);
  EXPECT_TRUE(QFile::exists(photos + QStringLiteral("/100A/a.jpg")));
  EXPECT_TRUE(QFile::exists(photos + QStringLiteral("/101B/b.JPG")));
  EXPECT_FALSE(QFile::exists(photos + QStringLiteral("/c.jpg")));
  // Again: the same files are replaced, and still counted once each.
  EXPECT_EQ(frm_->CopyPhotos(photos), 2);
  // A photo that cannot be copied (a folder holds its name) is not counted.
  const QString blocked = photos + QStringLiteral("/100A/a.jpg");
  // The file has to go before a folder can take its name. The copy of a.jpg then fails while b.JPG
  // still goes through, which gives 1.
  ASSERT_TRUE(QFile::remove(blocked));
  ASSERT_TRUE(QDir().mkpath(blocked));
  EXPECT_EQ(frm_->CopyPhotos(photos), 1);
  ASSERT_TRUE(QDir(blocked).removeRecursively());

  const QString gpx = dir_.file(QStringLiteral("GPS/20210101_000000"));
  EXPECT_EQ(frm_->CopyGPXFiles(gpx), 2);
  EXPECT_TRUE(QFile::exists(gpx + QStringLiteral("/x.gpx")));
  EXPECT_TRUE(QFile::exists(gpx + QStringLiteral("/Archive/y.gpx")));
  ASSERT_EQ(legend_.themes.size(), 2);
  // The group name carries something more after "GPS ", so only its beginning is compared.
  EXPECT_TRUE(legend_.themes[0].startsWith(zkDefs->AppString() + QStringLiteral(" - GPS ")));
  // The subfolder's files in a group of its name inside the unit's group.
  EXPECT_EQ(legend_.themes[0].section(QLatin1Char('|'), 1), QStringLiteral("x.gpx"));
  EXPECT_EQ(legend_.themes[1], QStringLiteral("Archive|y.gpx"));
  const QList<QTreeWidgetItem *> archive = legend_.tree.findItems(QStringLiteral("Archive"), Qt::MatchExactly | Qt::MatchRecursive);
  ASSERT_EQ(archive.size(), 1);
  EXPECT_EQ(archive[0]->parent()->text(0), legend_.themes[0].section(QLatin1Char('|'), 0, 0));
  // Every waypoint's name on the map, even where names repeat or overlap.
  ASSERT_EQ(legend_.layers.size(), 2u);
  // The field is "Name" for GPX files opened directly, unlike the "Namn" of the shapefiles that an
  // import writes.
  for (const auto &lay : legend_.layers) expectLabels(*lay, "Name", true);

  // The unit's GPX folder is proposed for both directions.
  frm_->SearchUnit();
  // The proposed input is a pattern for all GPX files in the folder, while the proposed output is
  // a single file name beginning with "WP_".
  EXPECT_EQ(frm_->PathGPXIn(), root + QStringLiteral("/Garmin/GPX/*.gpx"));
  EXPECT_TRUE(frm_->PathGPXOut().startsWith(root + QStringLiteral("/Garmin/GPX/WP_")));
}

TEST_F(GPSWizard, TheCopyFromAUnitTellsWhatItDoesInTheProgressWindow) {
  // The definitions keep the window they were first given, so it outlives the test.
  static RecordingSplash splash;
  // A static object keeps its messages if the test is run again in the same process.
  splash.Msgs.clear();
  ScopedRestore<decltype(zkDefsHooks().SplashCreate)> hook(zkDefsHooks().SplashCreate);
  zkDefsHooks().SplashCreate = [](TzkDefs *) -> TzkSplash * { return &splash; };
  dir_.write(QStringLiteral("unit/DCIM/100A/a.jpg"), "jpg");
  ScopedRestore<TzkDriveSource> drives(TzkCDDVD::Source());
  const QString root = dir_.file(QStringLiteral("unit"));
  TzkCDDVD::Source().Volumes = [root] { return std::vector<TzkDriveInfo>{{root, true, true, true}}; };
  mirvalo::test::ScopedScriptedQuestions questions;
  // The click reports through a message box, so the answer and the expected text must be in place
  // before it.
  questions->ExpectMessage(mrOk, QStringLiteral("Antal kopierade bilder: 1"));
  frm_->btnGPSBackupClick();
  // The whole list is compared, so order counts. The unit has one photo and no GPX file, so one
  // line about copying appears and the search for GPX files is the last message.
  const QStringList expected{QStringLiteral("Söker bilder på extern enhet ..."),
                             QStringLiteral("Kopierar: ") + root + QStringLiteral("/DCIM/100A/a.jpg"),
                             QStringLiteral("Söker GPX-filer på extern enhet ...")};
  EXPECT_EQ(splash.Msgs, expected);
  // The progress window must be hidden again once the copy is over.
  EXPECT_FALSE(splash.Visible);
}

TEST_F(GPSWizard, TheWindowKeepsItsPlaceWithItsChoices) {
  frm_->SetCommun(TzkGPSCom::gcGarminCOMG7ToWin);
  frm_->SetComPort(7);
  // Closing stores the choices, so the old form has to be gone before the new one is made and
  // reads them.
  frm_.reset();
  // The default of -1 comes back only if nothing was stored, so 0 or more shows that the window
  // state was written.
  EXPECT_GE(zkDefs->ValueGet(TzkGPS::KeyGPSForm(), QStringLiteral("WindowState"), -1), 0);
  frm_ = std::make_unique<TfrmGPS>();
  EXPECT_EQ(frm_->Commun(), TzkGPSCom::gcGarminCOMG7ToWin);
  EXPECT_EQ(frm_->ComPort(), 7);
}

TEST_F(GPSWizard, TheReferenceSystemChooserStartsFromTheProgramsSystem) {
  TzkCSSelectPanel *cs = zkCSSelectPanel(zkDefs);
  ASSERT_NE(cs, nullptr);
  const int program = zkDefs->RefSysEPSG();
  ASSERT_GT(program, 0);
  // Picks a system other than the program's: 3006 if that is 4326, otherwise 4326. The panel then
  // cannot hold the right answer already, and only the new form can have set it.
  cs->SetCSSelectEPSG(program == 4326 ? 3006 : 4326);
  // The new form is fully built before the assignment destroys the old one, so both exist for a
  // moment.
  frm_ = std::make_unique<TfrmGPS>();
  EXPECT_EQ(cs->CSSelectEPSG(), program);
}
