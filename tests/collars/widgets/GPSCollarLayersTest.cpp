// The window "Halsbandsfiler": gathering and sorting collar files, importing vendor files per
// collar, adding layers as they are or by season, and the WRAM guide with a scripted fetch program.
#include "../CollarFilesTestSupport.h"
#include "../WorkbookFixture.h"
#include "MapTestSupport.h"
#include "PosDBWindowsTestSupport.h"

#include "collars/widgets/FGPSCollarLayers.h"
#include "collars/widgets/FPosDBLayerExport.h"
#include "collars/widgets/FWRAMInfo.h"
#include "collars/zkPosDB.h"
#include "collars/zkFITPos.h"
#include "collars/zkWRAMIni.h"
#include "kit/formats/GisLayerSQLite.h"
#include "core/zkSplash.h"
#include "platform/Exception.h"
#include "platform/Questions.h"
#include "platform/widgets/ModalRun.h"
#include "tools/demodata/zkDemoData.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

using namespace mirvalo::test;

namespace {

// Keeps every message of the progress window.
class RecordingSplash : public TzkSplash {
public:
  // Messages pile up over a fixture's whole life, so a test that checks one run out of several has
  // to clear Msgs first.
  void ShowMsg(const QString &sMsg) override { Msgs << sMsg; }
  // A quit request is never reported and SetQuitRequested drops what it is given, so no run in
  // these tests is cut short from here.
  bool QuitRequested() override { return false; }
  void SetQuitRequested(bool) override {}
  // show and hide only flip the flag. The tests read it afterwards to see that the progress window
  // was closed again.
  void show() override { Visible = true; }
  void hide() override { Visible = false; }
  void raise() override {}
  bool isVisible() const override { return Visible; }
  QStringList Msgs;
  bool Visible = false;
};

// Fifteen columns: the collar stands in the 4th, longitude, latitude and time in the 9th to 11th,
// temperature in the last. The two rows are two collars with one fix each, so an import of this
// text gives two files of one shape. Rows added in other tests must keep the same number of
// separators, unless a short row is what they test.
const QByteArray kTelespor = "Nr;A;B;Telespornr;C;D;E;F;Lon;Lat;Tid;G;H;I;Temp\n"
                             "1;;;Ren6;;;;;18.25;66.5;2021-03-14 06:05:00;;;;-7\n"
                             "2;;;Ren7;;;;;18.30;66.6;2021-03-14 06:10:00;;;;-6\n";

// Sets up a map with a legend, a season calendar and a recorded progress window for each test. The
// order of the members matters: they are destroyed from the last to the first, so the hooks are
// put back before the splash they point at is gone, and the map goes before the calendars it
// refers to.
class CollarFiles : public ::testing::Test {
protected:
  CollarFiles() {
    // Hands out the fixture's own splash instead of a new object, so its messages and visibility
    // can still be read when the window under test is done with it. The body runs after keepHooks
    // is initialised, so the change comes after the earlier hooks were taken.
    zkDefsHooks().SplashCreate = [this](TzkDefs *) -> TzkSplash * { return &splash; };
    TzkSameByarAr *cal = calendars.get();
    cal->Add(std::make_unique<TzkMinaAr>());
    // The deleter does nothing because the unique_ptr member owns the calendars. With an ordinary
    // deleter they would be freed twice.
    map.Defs->SetSameByarAr(std::shared_ptr<TzkSameByarAr>(cal, [](TzkSameByarAr *) {}));
  }
  // Gives null when no node has the text. The database export test uses that to show that a group
  // was not made.
  QTreeWidgetItem *group(const QString &sText) {
    for (QTreeWidgetItem *node : map.Legend->Nodes())
      if (node->text(0) == sText) return node;
    return nullptr;
  }
  // Takes null as an empty group. It looks at direct children only and skips those without a
  // layer, so layers in deeper groups do not show up here.
  QStringList layerFiles(const QTreeWidgetItem *node) {
    QStringList out;
    for (int i = 0; node && i < node->childCount(); ++i)
      if (TGIS_Layer *lay = TzkLegend::NodeLayer(node->child(i))) out << QFileInfo(lay->Path()).fileName();
    return out;
  }
  static QStringList lines(const QListWidget *lb) {
    QStringList out;
    for (int i = 0; i < lb->count(); ++i) out << lb->item(i)->text();
    return out;
  }

  TempDir dir;
  DataRootOf root{dir};
  MapHooks hooks;
  RecordingSplash splash;
  // Must stand before map, which is given a pointer to it that does not own it.
  std::unique_ptr<TzkSameByarAr> calendars = std::make_unique<TzkSameByarAr>();
  LegendMap map;
  ScopedRestore<TzkDefsHooks> keepHooks{zkDefsHooks()};
};

}  // namespace

// The folder holds one file of each kind, some of them one level down, so the search has to go
// into subfolders. Six files end up as two import entries and one layer: the Followit pair counts
// once, and notes.txt and plain.shp are dropped.
TEST_F(CollarFiles, AFolderIsSortedIntoImportFilesAndTimeStampedPointLayersTheRestIsLeftOut) {
  const QString in = dir.file("in");
  dir.write("in/Export Objects.csv", "ObjectID;Name;IMEI;MSISDN\n123;Ren B;352;47\n12;Ren A;351;46\n");
  dir.write("in/Export Positions.csv", "ObjectID;Timestamp;Lat;Lng\n123;2021-03-14 06:05:00;66.5;18.25\n"
                                       "12;2021-03-14 06:06:00;66.6;18.3\n");
  dir.write("in/sub/tele.csv", kTelespor);
  dir.write("in/notes.txt", "nothing a collar wrote\n");
  writeCollarShape(in + "/sub/stamped.shp", {{"Ren A", "SB", "2021-03-14 06:05:00"}});
  // Differs from stamped.shp in its empty time and the last argument. It is a point file too, but
  // must not turn up among the layers.
  writeCollarShape(in + "/plain.shp", {{"Ren A", "SB", ""}}, false);

  TfrmGPSCollarLayers frm;
  frm.SetLegend(map.Defs->LegendSteps());
  // The introduction tab shows only as long as nothing is listed. It is checked on both sides of
  // AddStrings.
  EXPECT_TRUE(frm.pcMain->isTabVisible(frm.pcMain->indexOf(frm.tsIntro)));
  frm.AddStrings({in});
  // The pair shows once, by its first file; its partner counts as handled.
  EXPECT_EQ(lines(frm.lbFiles4Import), (QStringList{"Followit (Object Positions): Export Objects.csv", "Telespor: tele.csv"}));
  EXPECT_EQ(lines(frm.lbFiles), QStringList{"stamped.shp"});
  EXPECT_FALSE(frm.pcMain->isTabVisible(frm.pcMain->indexOf(frm.tsIntro)));
  // The clear buttons double as counters: their captions carry the number of files and, once
  // something is selected, the number selected.
  EXPECT_EQ(frm.btnClearFiles->text(), QStringLiteral("Antal teman: 1"));
  EXPECT_EQ(frm.btnClearFiles4Import->text(), QStringLiteral("Antal importfiler: 2"));
  // A file or folder given again adds nothing.
  frm.AddStrings({in, in + "/sub/stamped.shp"});
  EXPECT_EQ(frm.Files().size(), 1);
  EXPECT_EQ(frm.Files4Import().size(), 2);

  frm.lbFiles4Import->item(1)->setSelected(true);
  EXPECT_EQ(frm.btnClearFiles4Import->text(), QStringLiteral("Antal importfiler: 2 (1 valda)"));
  // One of two files is selected, yet the click takes the whole import tab away and leaves the
  // layer tab in front.
  frm.btnClearFiles4ImportClick();
  EXPECT_FALSE(frm.pcMain->isTabVisible(frm.pcMain->indexOf(frm.tsFiles4Import)));
  EXPECT_EQ(frm.pcMain->currentWidget(), frm.tsFiles);
}

TEST_F(CollarFiles, AWorkbookThatUnpacksBeyondItsBoundIsRefusedOnceAndNotListed) {
  // A collar name, a heading row and one fix, so the content is that of a collar workbook and the
  // padding below is what sets this file apart.
  const WorkbookRows rows{{"Halsband", "FIT-1"}, {"Datum", "Tid", "Latitud", "Longitud"},
                          {"@2021-07-01", "@12:00:00", "#66.5", "#18.25"}};
  const QString book = dir.file("in/stor.xlsx");
  QDir().mkpath(dir.file("in"));
  writeWorkbook(book, {{"Blad1", rows}});
  padSheet(book, qint64(TzkFITPosM::MaxWorkbookBytes));
  TfrmGPSCollarLayers frm;
  frm.SetLegend(map.Defs->LegendSteps());
  ScopedScriptedQuestions questions;
  // The expected text ends at the colon, where the reason follows. Only one message is scripted,
  // which is how the test holds the window to telling it once.
  questions->ExpectMessage(mrOk, "Kan ej läsa arbetsboken " + QDir::toNativeSeparators(book) + ": ");
  frm.AddStrings({book});
  EXPECT_TRUE(frm.Files().isEmpty());
  EXPECT_TRUE(frm.Files4Import().isEmpty());
}

TEST_F(CollarFiles, AWorkbookThatCannotBeOpenedIsToldOnceAndNotListed) {
  const QString damaged = dir.file("in/trasig.xls");
  QDir().mkpath(dir.file("in"));
  QFile f(damaged);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("inte en arbetsbok");
  // Closed before AddStrings, so that the text is on disk and not still in the buffer when the
  // file is examined.
  f.close();
  TfrmGPSCollarLayers frm;
  frm.SetLegend(map.Defs->LegendSteps());
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, "Kan inte öppna " + QDir::toNativeSeparators(damaged) + ": filen är skadad");
  frm.AddStrings({damaged});
  EXPECT_TRUE(frm.Files().isEmpty());
  EXPECT_TRUE(frm.Files4Import().isEmpty());
}

TEST_F(CollarFiles, ChosenFilesAndAChosenFolderAreGatheredAndTheChoicesRemembered) {
  const QString a = writeCollarShape(dir.file("in/a.shp"), {{"Ren", "SB", "2021-03-14 06:05:00"}});
  const QString b = writeCollarShape(dir.file("tree/deep/b.shp"), {{"Ren", "SB", "2021-03-14 06:05:00"}});
  TfrmGPSCollarLayers frm;
  frm.SetLegend(map.Defs->LegendSteps());
  {
    ScopedScriptedQuestions questions;
    questions->ExpectOpenFile({a});
    frm.OpenFiles();
    questions->ExpectFolder(dir.file("tree"));
    frm.OpenDir();
    questions->ExpectFolder(QString());  // cancelled
    frm.OpenDir();
    // The first folder dialog starts where the chosen file lay, the next one beside the chosen folder.
    QStringList starts;
    // Asked also holds the file dialog, so only the folder questions are picked out. There are
    // two, the second being the cancelled one, which is asked and recorded all the same.
    for (const TAskedQuestion &q : questions->Asked())
      if (q.Kind == TQuestionKind::Folder) starts << QDir::cleanPath(q.Text);
    EXPECT_EQ(starts, (QStringList{QDir::cleanPath(dir.file("in")), QDir::cleanPath(dir.path())}));
  }
  // The files lie in the order they were gathered, and the cancelled dialog changed nothing.
  EXPECT_EQ(frm.Files(), (QStringList{a, b}));
  // The remembered path is still the chosen file, although a folder was chosen after it.
  EXPECT_EQ(map.Defs->ValueGet(map.Defs->KeyAppMainForm(), QStringLiteral("ThemePath"), QString()), a);
  EXPECT_FALSE(splash.Visible);
}

TEST_F(CollarFiles, ImportWritesOneFilePerCollarIntoTheCollarFolderAndListsItForTheMap) {
  TfrmGPSCollarLayers frm;
  frm.SetLegend(map.Defs->LegendSteps());
  frm.AddStrings({dir.write("in/tele.csv", kTelespor)});
  ASSERT_EQ(frm.Files4Import().size(), 1);
  frm.btnImportClick();
  // Imported files go to the collar root, then a folder named by the vendor, then one named by the
  // day of the import, not by the day of the fixes.
  const QString out = map.Defs->MyAppFiles4Collars() + "/Telespor/" + QDate::currentDate().toString("yyyy-MM-dd");
  // Ren6 and Ren7 give one file each. The splash messages are printed on failure because they tell
  // how far the import came.
  ASSERT_EQ(frm.Files().size(), 2) << splash.Msgs.join(" | ").toStdString();
  for (const QString &f : frm.Files()) {
    EXPECT_EQ(QFileInfo(f).absolutePath(), QFileInfo(out).absoluteFilePath());
    EXPECT_EQ(shapeCount(f), 1);
  }
  EXPECT_TRUE(splash.Msgs.contains("Förbereder tele.csv"));
  EXPECT_TRUE(splash.Msgs.contains("tele.csv: 2 / 2"));
  EXPECT_FALSE(splash.Visible);
  EXPECT_EQ(frm.pcMain->currentWidget(), frm.tsFiles);
}

// Rows the reader passes over and a file that gives no position (here emptied after it was
// listed) are told per file in one message at the end; the good positions are still written.
// Rows that give no fix at all (no position, a short time, too few fields, no collar) are counted
// too, a line of separators is none.
TEST_F(CollarFiles, ImportTellsEachFilesPassedOverRowsAndAFileWithoutPositionsInOneMessage) {
  TfrmGPSCollarLayers frm;
  frm.SetLegend(map.Defs->LegendSteps());
  // Rows 1 and 2 are good. Row 3 has x and y for a position and is the one unreadable position.
  // Row 4 has no position, row 5 no time of day, row 6 too few fields and row 7 no collar: the
  // four unreadable rows. The last line is only separators and is not counted.
  const QString tele = dir.write("in/tele.csv", kTelespor + "3;;;Ren8;;;;;x;y;2021-03-14 06:15:00;;;;-5\n"
                                                            "4;;;Ren8;;;;;;;2021-03-14 06:20:00;;;;-5\n"
                                                            "5;;;Ren8;;;;;18.2;66.5;2021-03-14;;;;-5\n"
                                                            "6;;;Ren8\n"
                                                            "7;;;;;;;;18.2;66.5;2021-03-14 06:25:00;;;;-5\n"
                                                            ";;;;;;;;;;;;;;\n");
  const QString gone = dir.write("in/tom.csv", kTelespor);
  frm.AddStrings({tele, gone});
  ASSERT_EQ(frm.Files4Import().size(), 2);
  // Emptied after AddStrings on purpose: the file was listed for its content, so the import is
  // what has to discover that only the heading is left.
  dir.write("in/tom.csv", "Nr;A;B;Telespornr;C;D;E;F;Lon;Lat;Tid;G;H;I;Temp\n");
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk);
    frm.btnImportClick();
    ASSERT_EQ(questions->Asked().size(), 1u);
    EXPECT_EQ(questions->Asked()[0].Text.split('\n'),
              (QStringList{"tele.csv: 1 position utan läsbar position lästes inte in", "tele.csv: 4 rader kunde inte läsas",
                           "tom.csv: filen saknar positioner"}));
  }
  // Only Ren6 and Ren7 get files. Ren8 occurs in bad rows alone, so no empty file is written for
  // it.
  EXPECT_EQ(frm.Files().size(), 2);
}

// The message of many files shows the first twenty of their lines and how many more there are.
TEST_F(CollarFiles, ImportOfManyFilesWithPassedOverRowsShowsTheFirstTwentyLinesAndACount) {
  TfrmGPSCollarLayers frm;
  frm.SetLegend(map.Defs->LegendSteps());
  QStringList files;
  for (int i = 1; i <= 25; ++i)
    files << dir.write(QStringLiteral("in/t%1.csv").arg(i, 2, 10, QLatin1Char('0')),
                       "Nr;A;B;Telespornr;C;D;E;F;Lon;Lat;Tid;G;H;I;Temp\n"
                       "1;;;Ren6;;;;;18.25;66.5;2021-03-14 06:05:00;;;;-7\n"
                       "2;;;Ren6;;;;;x;y;2021-03-14 06:15:00;;;;-5\n");
  frm.AddStrings(files);
  ASSERT_EQ(frm.Files4Import().size(), 25);
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk);
  frm.btnImportClick();
  ASSERT_EQ(questions->Asked().size(), 1u);
  const QStringList lines = questions->Asked()[0].Text.split('\n');
  // Each file has one bad row and so gives one line: 25 lines, of which 20 are shown, and a last
  // one for the remaining 5.
  ASSERT_EQ(lines.size(), 21);
  EXPECT_EQ(lines[0], "t01.csv: 1 position utan läsbar position lästes inte in");
  EXPECT_EQ(lines[19], "t20.csv: 1 position utan läsbar position lästes inte in");
  EXPECT_EQ(lines[20], "… och 5 till");
}

// A collar folder that cannot be made, or a collar's file that cannot be written, is told in the
// one message with its reason, never in a box of its own per collar.
TEST_F(CollarFiles, ImportThatCannotWriteTellsWhyInItsOneMessage) {
  const QString day = QDate::currentDate().toString("yyyy-MM-dd");
  const QString folder = map.Defs->MyAppFiles4Collars() + "/Telespor";
  {
    SCOPED_TRACE("no folder");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).path()));
    // A plain file takes the name of the vendor folder, so the day's folder cannot be made below
    // it. The parent has to exist first, or this file could not be created either.
    QFile stand(folder);
    ASSERT_TRUE(stand.open(QIODevice::WriteOnly));
    stand.close();
    TfrmGPSCollarLayers frm;
    frm.SetLegend(map.Defs->LegendSteps());
    frm.AddStrings({dir.write("in/tele.csv", kTelespor)});
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk);
    frm.btnImportClick();
    ASSERT_EQ(questions->Asked().size(), 1u);
    EXPECT_EQ(questions->Asked()[0].Text, "tele.csv: kunde ej skapa mappen " + QDir::toNativeSeparators(folder + "/" + day));
    EXPECT_TRUE(frm.Files().isEmpty());
    // The next block needs a real folder under this name.
    QFile::remove(folder);
  }
  {
    SCOPED_TRACE("saved, not added to the position database");
    // The hook is global, so it is put back when the block ends, even if an ASSERT leaves early.
    ScopedRestore<std::function<void(const QString &)>> keepAdd2DB{zkFITPosHooks().Add2DB};
    zkFITPosHooks().Add2DB = [](const QString &sFile) {
      // Throws for Ren6 only. Ren7 then shows that one collar's failure does not stop the next.
      if (QFileInfo(sFile).fileName().startsWith("Ren6")) throw Exception("positionsdatabasen är låst");
    };
    TfrmGPSCollarLayers frm;
    frm.SetLegend(map.Defs->LegendSteps());
    // Without this box ticked the positions are not meant for the database and the failing hook
    // would prove nothing.
    frm.cbDBAddPos->setChecked(true);
    frm.AddStrings({dir.write("in/tele.csv", kTelespor)});
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk);
    frm.btnImportClick();
    ASSERT_EQ(questions->Asked().size(), 1u);
    // The file name is made of the collar and two dates, here both the day of its single fix.
    const QString ren6 = folder + "/" + day + "/Ren6 2021-03-14 2021-03-14.shp";
    EXPECT_EQ(questions->Asked()[0].Text, "tele.csv: " + QDir::toNativeSeparators(ren6) +
                                              " sparad men kunde ej läggas i positionsdatabasen: positionsdatabasen är låst");
    // Its file is written and listed, as is the other collar's.
    ASSERT_EQ(frm.Files().size(), 2);
    EXPECT_TRUE(frm.Files().contains(ren6));
    EXPECT_TRUE(QFileInfo::exists(ren6));
  }
}

// Collars whose names give one file name (quotes and å, ä, ö are changed in it) each keep their
// own file and their own fixes.
TEST_F(CollarFiles, CollarsWhoseNamesMakeOneFileNameEachKeepTheirFile) {
  const QByteArray head = "Nr;A;B;Telespornr;C;D;E;F;Lon;Lat;Tid;G;H;I;Temp\n";
  // Ren "a" and Ren 'a' both become "Ren _a_", and Renä and Rena both become "Rena": two clashes,
  // each between two different collars.
  const QByteArray quoted = "1;;;Ren \"a\";;;;;18.25;66.5;2021-03-14 06:05:00;;;;-7\n";
  const QByteArray single = "2;;;Ren 'a';;;;;18.30;66.6;2021-03-14 06:10:00;;;;-6\n"
                            "3;;;Ren 'a';;;;;18.35;66.7;2021-03-14 06:15:00;;;;-6\n";
  const QByteArray others = "4;;;Renä;;;;;18.30;66.6;2021-03-14 06:10:00;;;;-6\n"
                            "5;;;Rena;;;;;18.30;66.6;2021-03-14 06:10:00;;;;-6\n";
  // The collars in one file, and spread over two files of one import.
  for (const QList<QByteArray> &files : {QList<QByteArray>{head + quoted + single + others},
                                         QList<QByteArray>{head + quoted + "5;;;Rena;;;;;18.30;66.6;2021-03-14 06:10:00;;;;-6\n",
                                                           head + single + "4;;;Renä;;;;;18.30;66.6;2021-03-14 06:10:00;;;;-6\n"}}) {
    SCOPED_TRACE(files.size());
    TfrmGPSCollarLayers frm;
    frm.SetLegend(map.Defs->LegendSteps());
    QStringList paths;
    // The folder name holds the number of files, in1 and in2, so the two rounds do not write over
    // each other's sources.
    for (qsizetype i = 0; i < files.size(); ++i) paths << dir.write(QStringLiteral("in%1/tele%2.csv").arg(files.size()).arg(i), files[i]);
    frm.AddStrings(paths);
    frm.btnImportClick();
    QStringList names;
    for (const QString &f : frm.Files()) {
      // Each written file is opened again to read the collar name on its fixes. The field keeps
      // the name unchanged, so a fix that landed in the other collar's file would show.
      TGIS_LayerSHP lay;
      lay.SetPath(f);
      lay.Open();
      QStringList fixes;
      for (TGIS_Shape *shp : lay.Loop()) fixes << shp->GetField("Namn").toString();
      names << QFileInfo(f).completeBaseName() + " = " + fixes.join(", ");
    }
    // Sorted so the order of writing does not matter. " (2)" comes before " =" because "(" sorts
    // before "=".
    names.sort();
    // The number does not follow the order of rows: in the single file Renä stands before Rena,
    // yet Renä gets "(2)". The second round expects the same names, so numbers do not carry over
    // from one import to the next.
    EXPECT_EQ(names, (QStringList{"Ren _a_ 2021-03-14 2021-03-14 (2) = Ren 'a', Ren 'a'", "Ren _a_ 2021-03-14 2021-03-14 = Ren \"a\"",
                                  "Rena 2021-03-14 2021-03-14 (2) = Renä", "Rena 2021-03-14 2021-03-14 = Rena"}))
        << names.join(" | ").toStdString();
  }
}

TEST_F(CollarFiles, TwoOfFiveSelectedGoUnderAllaOnceEachWithTheirProgress) {
  QStringList files;
  for (int i = 1; i <= 5; ++i)
    files << writeCollarShape(dir.file(QStringLiteral("in/c%1.shp").arg(i)), {{"Ren", "SB", "2021-03-14 06:05:00"}});
  TfrmGPSCollarLayers frm;
  frm.SetLegend(map.Defs->LegendSteps());
  frm.AddStrings(files);
  ASSERT_EQ(frm.lbFiles->count(), 5);
  // Items 1 and 3 count from zero, so these are c2.shp and c4.shp.
  frm.lbFiles->item(1)->setSelected(true);
  frm.lbFiles->item(3)->setSelected(true);
  EXPECT_EQ(frm.btnClearFiles->text(), QStringLiteral("Antal teman: 5 (2 valda)"));
  // The selection is left alone between the runs. The second one therefore goes through the same
  // two files and counts to 2 again, but must add no nodes.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    splash.Msgs.clear();
    frm.btnAdd2ViewerUnSortedClick();
    EXPECT_EQ(splash.Msgs.filter("Lägger till"), (QStringList{"Lägger till 1/2", "Lägger till 2/2"}));
    QTreeWidgetItem *collars = group("GPS-halsband");
    ASSERT_NE(collars, nullptr);
    EXPECT_EQ(texts(collars), QStringList{"Alla"});
    // The second run finds both already in the group.
    EXPECT_EQ(layerFiles(child(collars, "Alla")), (QStringList{"c2.shp", "c4.shp"}));
  }
}

TEST_F(CollarFiles, TheDemoCollarsGoOnTheMapBySeasonEachRunInAFolderOfItsOwn) {
  ASSERT_EQ(TzkDemoData::WriteCollars(dir.path()), 3);
  TfrmGPSCollarLayers frm;
  frm.SetLegend(map.Defs->LegendSteps());
  frm.AddStrings({TzkDemoData::CollarFolder(dir.path())});
  ASSERT_EQ(frm.Files().size(), 3);
  // Nothing is selected here, so all three collars are added. The next call has one selected and
  // takes that one only.
  frm.btnAdd2ViewerSortedClick();
  frm.lbFiles->item(0)->setSelected(true);
  frm.btnAdd2ViewerSortedClick();

  // The setting is a stem, not a folder: each run adds a dot and its own stamp to it. The entries
  // come sorted by name, which puts the earlier run first.
  const QFileInfo base(map.Defs->TempLayerSortedShpDirectory());
  const QStringList runs = base.dir().entryList({base.fileName() + ".*"}, QDir::Dirs);
  ASSERT_EQ(runs.size(), 2) << runs.join(", ").toStdString();
  const QStringList all = shapeFilesUnder(base.dir().filePath(runs[0]));
  const QStringList one = shapeFilesUnder(base.dir().filePath(runs[1]));
  // A year of fixes of three collars: every season of each, and a third of them the second time.
  EXPECT_GE(all.size(), 3 * 8);
  // Holds because the three collars have equally many seasons, so one collar's files are exactly a
  // third.
  EXPECT_EQ(all.size(), 3 * one.size());
  EXPECT_TRUE(all.first().contains(" 1 Vinter ")) << all.first().toStdString();

  QTreeWidgetItem *seasons = child(group("GPS-halsband"), "Säsongsvis");
  ASSERT_NE(seasons, nullptr);
  int layers = 0;
  // The iterator starts at the season node but runs on to the end of the tree, not just through
  // its children. Layers placed after this node would be counted too.
  for (QTreeWidgetItemIterator it(seasons); *it; ++it) layers += TzkLegend::NodeLayer(*it) ? 1 : 0;
  // The second run adds to the first on the map and does not replace it, even for the collar they
  // share.
  EXPECT_EQ(layers, all.size() + one.size());
}

TEST(CollarFilesSortedRoot, ARunNamesItsFolderByTheSecondAndTwoRunsInOneSecondStillGetTheirOwn) {
  TempDir dir;
  const QString base = dir.file("Sorted");
  const QDateTime t(QDate(2021, 3, 14), QTime(6, 5, 9));
  const QString first = TfrmGPSCollarLayers::SortedRoot(base, t);
  // The time is passed in, so the name is fixed: 14 March 2021 at 06:05:09 gives
  // ".20210314.060509".
  EXPECT_EQ(first, base + ".20210314.060509");
  // With the first folder on disk the name is taken, and the same base and time now give the one
  // ending in "-2".
  QDir().mkpath(first);
  const QString second = TfrmGPSCollarLayers::SortedRoot(base, t);
  EXPECT_EQ(second, first + "-2");
}

TEST_F(CollarFiles, RemovingTheTemporaryFilesAsksThenTakesTheSeasonGroupAndItsFolders) {
  TfrmGPSCollarLayers frm;
  frm.SetLegend(map.Defs->LegendSteps());
  frm.AddStrings({writeCollarShape(dir.file("in/c.shp"), {{"Ren", "SB", "2021-03-14 06:05:00"}})});
  frm.btnAdd2ViewerSortedClick();
  const QString temp = map.Defs->TempLayerShpDirectory();
  ASSERT_EQ(shapeFilesUnder(temp).size(), 1);
  ASSERT_NE(child(group("GPS-halsband"), "Säsongsvis"), nullptr);
  const QString question = QStringLiteral("Ska temporära halsbands-filer rensas från hårddisken?");
  {
    ScopedScriptedQuestions questions;
    // Answering no must leave the files in place. The yes below is then what removes them.
    questions->ExpectMessage(mrNo, question);
    frm.btnDeleteTempClick();
  }
  EXPECT_EQ(shapeFilesUnder(temp).size(), 1);
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrYes, question);
    frm.btnDeleteTempClick();
  }
  // The folder itself is gone, not only the files in it.
  EXPECT_FALSE(QFileInfo::exists(temp));
  EXPECT_EQ(texts(group("GPS-halsband")), QStringList{});
}

TEST_F(CollarFiles, ThePositionExportAddsItsFilesBySeasonThroughAHiddenWindow) {
  TzkPosDB db;
  db.Dialect = TzkPosDB::LocalDefaultDialect();
  db.Path = dir.file("Positions.sqlite");
  db.Open(zkSplashNone());
  TGIS_LayerSQLite &lay = *db.LayerPosServer();
  // One collar with fixes in two seasons, so sorting has to split what grouping by name alone
  // would keep together.
  for (const char *t : {"2021-03-14 07:00:00", "2021-07-01 12:00:00"}) {
    TGIS_Shape *shp = lay.CreateShape(TGIS_ShapeType::Point);
    // A part has to be opened before a point can be put in it.
    shp->AddPart();
    shp->AddPoint(GisPoint(600000, 7300000));
    shp->SetField("Namn", "A1");
    shp->SetField("TimeStamp", QString::fromLatin1(t));
  }
  lay.SaveAll();

  // Set before Execute, since the progress form runs modally and nobody is there to close it. The
  // script lets it run until its worker ends.
  TzkModalScript<TzkPosDBProgressForm> keepRunner(runUntilWorkerEnds);
  TzkPosDBLayerExportForm frm;
  frm.Legend = map.Defs->LegendSteps();
  frm.Options.GroupBy = QStringLiteral("Namn");
  frm.Options.SaveToDir = dir.file("Export");
  frm.Options.Sorted = true;
  QDir().mkpath(frm.Options.SaveToDir);
  ASSERT_TRUE(frm.Execute(lay, QStringLiteral("Alla positioner"))) << frm.memoExport->toPlainText().toStdString();
  EXPECT_TRUE(frm.memoExport->toPlainText().endsWith(QStringLiteral("Hämtning klar ...")));
  // With sorting on, the layers go to the season group of the collar window and the export's own
  // group is not made.
  EXPECT_EQ(group("Positioner från DB"), nullptr);
  QTreeWidgetItem *seasons = child(group("GPS-halsband"), "Säsongsvis");
  QStringList files;
  for (QTreeWidgetItemIterator it(seasons); seasons && *it; ++it)
    if (TGIS_Layer *l = TzkLegend::NodeLayer(*it)) files << QFileInfo(l->Path()).fileName();
  files.sort();
  // The name is year, season number, season name and collar: 14 March falls in "2 Vårvinter" and 1
  // July in "5 Sommar".
  EXPECT_EQ(files, (QStringList{"2021 2 Vårvinter A1.shp", "2021 5 Sommar A1.shp"}));
  EXPECT_TRUE(splash.Msgs.filter("Lägger till").isEmpty()) << "no progress window of its own";
}

TEST_F(CollarFiles, AScriptedFetchLeavesAVendorFileInTodaysFolderAndTheWindowListsIt) {
  // The script reads the target folder from the ini file given as its first argument and copies
  // the second argument there. It copies to "part" and then renames, so tele.csv is complete from
  // the moment it exists, which is all the wait below looks for.
  const QString script = dir.write("bin/fetch.sh",
                                   "#!/bin/sh\n"
                                   "dest=$(sed -n 's/^DestDir=//p' \"$1\")\n"
                                   "mkdir -p \"$dest\"\n"
                                   "cp \"$2\" \"$dest/part\" && mv \"$dest/part\" \"$dest/tele.csv\"\n");
  // The script is started as a program of its own and needs the right to execute.
  QFile(script).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const QString vendor = dir.write("vendor/tele.csv", kTelespor);
  map.Defs->ValueSet(map.Defs->KeyAppSettings(), TzkWRAMIni::SettingProgram(), script);
  // Both paths are quoted so that a space in one does not split it into two arguments.
  map.Defs->ValueSet(map.Defs->KeyAppSettings(), TzkWRAMIni::SettingProgramArgs(),
                     QStringLiteral("\"%1\" \"%2\"").arg(TzkWRAMIni::FileName(), vendor));

  TzkModalScript<TfrmWRAMInfo, void> keepRunner;
  QString fetched;
  // Runs while btnWRAMClick holds the guide open. It returns nothing, as ASSERT_TRUE needs, and
  // passes the path out through the captured string.
  keepRunner.Set([&fetched](TfrmWRAMInfo &w) {
    w.btnWRAMStartClick();
    // Read back from the ini after the start click, so the test follows the folder the program was
    // really given.
    fetched = TzkWRAMIni().DestDir() + "/tele.csv";
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(fetched); }));
  });
  TfrmGPSCollarLayers frm;
  frm.SetLegend(map.Defs->LegendSteps());
  frm.btnWRAMClick();
  // The test never calls AddStrings: the window picks the file up by itself when the guide closes.
  EXPECT_EQ(frm.Files4Import(), QStringList{fetched});
  EXPECT_TRUE(fetched.startsWith(map.Defs->MyAppFiles4Collars() + "/WRAM/" + QDate::currentDate().toString("yyyy-MM-dd")));

  // The day's folder holds data now: the next fetch goes to ".1".
  TzkWRAMIni ini;
  EXPECT_EQ(ini.DestDirSet4RBP(), QFileInfo(fetched).absolutePath() + ".1");
}

TEST_F(CollarFiles, WithoutAFetchProgramGoingToWRAMSaysSoAndTheWindowClosesWithCancel) {
  {
    TzkWRAMIni ini;
    // Points at a folder that was never made, so there is nothing fetched for CloseResult to find.
    ini.SetDestDir(dir.file("nothing-here"));
  }
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, QStringLiteral("Inget program för hämtning från WRAM är angivet. Ange det i "
                                                "Inställningar → Externa program → Program för hämtning från WRAM."));
  TfrmWRAMInfo frm;
  frm.btnWRAMStartClick();
  EXPECT_EQ(TfrmWRAMInfo::CloseResult(), mrCancel);
  // The install pages of outside clients are not offered.
  QStringList captions;
  for (int i = 0; i < frm.pcMain->count(); ++i) captions << frm.pcMain->tabText(i);
  // The captions keep their numbers and jump from 3 to 6 where pages are left out.
  EXPECT_EQ(captions, (QStringList{"1 - SLU-konto med lösenord", "2 - installation av VPN", "3 - Starta VPN", "6 - Gå till WRAM"}));
  // No address is built in: the links stay in view and a click says where the address is set.
  const struct {
    QPushButton *Button;
    void (TfrmWRAMInfo::*Click)();
    const char *Said;
  } links[] = {
      {frm.btnVPNDownLoad, &TfrmWRAMInfo::btnVPNDownLoadClick,
       "Adressen till VPN-portalens inloggningssida är inte angiven (inställningen \"WRAMVPNUrl\")."},
      {frm.btnPassWord, &TfrmWRAMInfo::btnPassWordClick,
       "Adressen till sidan för lösenordsbyte är inte angiven (inställningen \"WRAMPasswordUrl\")."},
  };
  for (const auto &l : links) {
    SCOPED_TRACE(l.Said);
    // isHidden tells whether the button itself was hidden. The window is never shown here, so
    // isVisible would be false for every button.
    EXPECT_FALSE(l.Button->isHidden());
    EXPECT_FALSE(l.Button->text().isEmpty());
    questions->ExpectMessage(mrOk, QString::fromUtf8(l.Said));
    (frm.*l.Click)();
  }
  EXPECT_EQ(frm.edUserName->toolTip(),
            "Om du skriver ditt kontonamn kan du klistra in det i inloggningsdialogen som visas.");
  // Without the pages the window keeps only the row of controls below them.
  const QSize withPages = frm.size();
  frm.cbInfo->setChecked(false);
  // Asked relative to the window, for the same reason that the buttons are asked with isHidden.
  EXPECT_FALSE(frm.pcMain->isVisibleTo(&frm));
  EXPECT_EQ(frm.width(), 480);
  EXPECT_LT(frm.height(), withPages.height() / 2) << "the pages took most of the window";
  frm.cbInfo->setChecked(true);
  EXPECT_EQ(frm.size(), withPages);
}
