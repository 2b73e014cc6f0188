// The conversion window: a vendor file to one point shapefile per collar, in the map's group and
// the position database.
#include "PosDBWindowsTestSupport.h"
#include "RbpLegendFixture.h"

#include "collars/widgets/FFITExp2Shape.h"
#include "collars/widgets/FPosDB.h"
#include "collars/widgets/zkCollarsWidgetsHooks.h"
#include "collars/zkFITPos.h"
#include "core/zkLanguage.h"
#include "core/zkROI.h"
#include "kit/formats/GisLayerSHP.h"
#include "platform/XLSFile.h"
#include "platform/widgets/ModalRun.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>

using namespace mirvalo::test;

namespace {

// Drives the conversion window through its buttons with scripted dialogs, and judges it by its
// status text, the files on disk, the map's group and what the database hook receives. SetUp has
// to store the output pattern and replace the hook before a test makes its window. From there,
// open() fills the window's item list, OK turns the list into one shapefile per collar, and
// timeStamps() reads such a file back. The hooks are global, so guards in the fixture put them
// back after the test.
class FITExp2ShapeWindow : public RbpLegendFixture {
protected:
  void SetUp() override {
    start(3006);
    defs_->HomeROI()->SetExtId(QStringLiteral("2581"));
    // The recorder holds a pointer to this fixture, so it must be gone from the global hook before
    // the fixture is. The guard keepAdd2DB_ sees to that.
    zkFITPosHooks().Add2DB = [this](const QString &sFile) { added_ << sFile; };
    // The outputs go beside the inputs, not into the program's own folder.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(TfrmFITExp2Shape::Key(), true));
    // The window takes its output folder from this stored pattern when it is made, so the value
    // has to be there first.
    reg.WriteString(QStringLiteral("Shape"), in_.file("*.shp"));
  }
  void TearDown() override {
    RbpLegendFixture::TearDown();
    // Settings of the window stay out of the next test.
    TRegistry reg;
    reg.DeleteKey(TfrmFITExp2Shape::Key());
  }

  // Opens files in the window as the user does through the open dialog.
  void open(TfrmFITExp2Shape &frm, const QStringList &files) {
    // The script lives for this one call. A test that expects a message from the opening itself
    // needs its own script and calls btnXLSClick directly.
    ScopedScriptedQuestions questions;
    questions->ExpectOpenFile(files);
    frm.btnXLSClick();
  }

  // Looked up anew at each call, so a group that a conversion has just made is found.
  QTreeWidgetItem *group() const { return defs_->LegendSteps()->FindNode(QStringLiteral("Importerade GPS-halsband")); }

  // The time stamps of a written shapefile, in its order.
  static QStringList timeStamps(const QString &sPath) {
    // A layer of its own reads what is on disk, not what the map's layer holds in memory.
    TGIS_LayerSHP lay;
    lay.SetPath(sPath);
    lay.Open();
    QStringList out;
    for (TGIS_Shape *shp : lay.Loop(GisWholeWorld())) out << shp->GetField(QStringLiteral("TimeStamp")).toString();
    return out;
  }

  QStringList added_;
  TempDir in_;

private:
  // Members are set up before SetUp runs, so both guards hold the hooks as they were before the
  // test changed them. They are declared after added_ and therefore destroyed first: the recorder
  // is out of the hook before its list goes.
  ScopedRestore<std::function<void(const QString &)>> keepAdd2DB_{zkFITPosHooks().Add2DB};
  ScopedRestore<TzkMirvaloFormsHooks> keepForms_{zkMirvaloFormsHooks()};
};

}  // namespace

TEST_F(FITExp2ShapeWindow, ATextExportBecomesOneShapefilePerCollarInTheMapsGroupAndThePositionDatabase) {
  // The program's own import, through the hidden position-database window.
  zkCollarsWidgetsHooksInstall();
  // This puts the real import in place of SetUp's recorder. With the recorder left in, the fixes
  // would end up in added_ and not in the database counted below.
  auto *posDB = new TfrmPosDB();
  forms_.SetForm(mfPosDB, posDB);
  // The import shows a modal progress window. The script runs it until the worker ends, as no user
  // is there to close it.
  TzkModalScript<TzkPosDBProgressForm> keepRunner(runUntilWorkerEnds);

  const QString csv = in_.write("geo.csv", "Name;Serial no;Event Date;Lat;Lng\n"
                                           "Ren1;S1;2021-03-14 06:05:00;66.5;18.25\n"
                                           "Ren2;S2;2021-03-15 07:00:00;66.6;18.35\n"
                                           "Ren1;S1;2021-03-16 06:05:00;66.7;18.45\n");
  TfrmFITExp2Shape frm;
  frm.SetLegend(defs_->LegendSteps());
  EXPECT_TRUE(frm.cbAdd2DB->isChecked());
  // Ticked by hand first, so that finding it clear after opening proves the text export cleared
  // it.
  frm.cbLocal2GMT->setChecked(true);
  open(frm, {csv});
  EXPECT_EQ(frm.Items().Count(), 3);
  EXPECT_FALSE(frm.cbLocal2GMT->isChecked());  // a text export is not in local time
  // The name shown is the first collar's, with the dates of its own first and last fix: rows one
  // and three give 14 and 16 March, while the row of the 15th belongs to Ren2.
  EXPECT_EQ(QFileInfo(frm.Shape()).fileName(), "Ren1 2021-03-14 2021-03-16.shp");

  frm.btnOkClick();
  const QString dir = QFileInfo(frm.Shape()).path();
  const QString out1 = QDir(dir).filePath("Ren1 2021-03-14 2021-03-16.shp");
  const QString out2 = QDir(dir).filePath("Ren2 2021-03-15 2021-03-15.shp");
  // Ren1's two rows are apart in the input but come together, in their order, in one file.
  EXPECT_EQ(timeStamps(out1), (QStringList{"2021-03-14 06:05:00", "2021-03-16 06:05:00"}));
  EXPECT_EQ(timeStamps(out2), QStringList{"2021-03-15 07:00:00"});
  // The status gives the collar's place in the run and the last file written.
  EXPECT_EQ(frm.StatusText(), "2/2 klar: " + QDir::toNativeSeparators(out2));
  QTreeWidgetItem *g = group();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(texts(g), (QStringList{"Ren1 2021-03-14 2021-03-16", "Ren2 2021-03-15 2021-03-15"}));
  int inDB = 0;
  for (TGIS_Shape *shp : posDB->DB().LayerPosServer()->Loop(GisWholeWorld(), {})) inDB += shp ? 1 : 0;
  EXPECT_EQ(inDB, 3);
  EXPECT_TRUE(posDB->isHidden());

  // Again without overwriting: the first collar's existing output stops that collar only.
  frm.cbAdd2DB->setChecked(false);
  // With Ren2's file gone and Ren1's still there, OK has one collar to refuse and one to write.
  ASSERT_TRUE(QFile::remove(out2));
  frm.btnOkClick();
  EXPECT_TRUE(QFileInfo::exists(out2));
  // Execute saves the single output that Shape() names, by now Ren2's file, which the OK above has
  // just written again. OK goes through the collars.
  EXPECT_FALSE(frm.Execute());
  EXPECT_EQ(frm.StatusText(), "Angiven shape finns redan");
  // Overwriting replaces the map's layer of the file instead of adding a second one.
  frm.cbDeleteExistant->setChecked(true);
  EXPECT_TRUE(frm.Execute());
  EXPECT_EQ(frm.StatusText(), "Punkter sparade i " + QDir::toNativeSeparators(out2));
  // Still two nodes: the rewritten file took over its existing one.
  EXPECT_EQ(group()->childCount(), 2);
}

TEST_F(FITExp2ShapeWindow, ChecksComeInOrderAndAnEmptyListIsReportedOnce) {
  TfrmFITExp2Shape frm;
  // No file has been opened yet, so the first check stops the run before positions are looked at.
  frm.btnOkClick();  // the default input is a pattern, no file
  EXPECT_EQ(frm.StatusText(), "Befintlig fil med positioner måste anges");
  const QString empty = in_.write("empty.csv", "Name;Serial no;Event Date;Lat;Lng\n");
  open(frm, {empty});
  // The header alone is a readable file with no rows, which gets a message of its own, different
  // from a missing file.
  ASSERT_EQ(frm.Items().Count(), 0);
  frm.btnOkClick();
  EXPECT_EQ(frm.StatusText(), "Angiven positions-fil saknar positioner");
  // A file of another kind is not read: the list keeps what it held, and the status says so.
  const QString csv = in_.write("one.csv", "Name;Serial no;Event Date;Lat;Lng\nRen1;S1;2021-03-14 06:05:00;66.5;18.25\n");
  open(frm, {csv});
  // Opening a good file also clears the message left by the one before it.
  EXPECT_EQ(frm.StatusText(), "");
  open(frm, {in_.write("notes.doc", "x")});
  EXPECT_EQ(frm.StatusText(), "Filtypen kan inte läsas: notes.doc");
  EXPECT_EQ(frm.Items().Count(), 1);
  // The output name still comes from one.csv, as the refused file changed neither the list nor the
  // name.
  EXPECT_EQ(QFileInfo(frm.Shape()).fileName(), "Ren1 2021-03-14 2021-03-14.shp");
  // OK converts nothing while the input shown is that file.
  frm.btnOkClick();
  // The list still holds a fix from one.csv. If OK went by the list alone, it would write
  // positions that do not belong to the input shown.
  EXPECT_EQ(frm.StatusText(), "Filtypen kan inte läsas: notes.doc");
  EXPECT_FALSE(QFileInfo::exists(frm.Shape()));
  // The save dialog names the output; an unreadable date is left out and counted in the status.
  {
    ScopedScriptedQuestions questions;
    questions->ExpectSaveFile(in_.file("out/chosen.shp"));
    frm.btnShapeClick();
  }
  EXPECT_EQ(frm.Shape(), in_.file("out/chosen.shp"));
  open(frm, {in_.write("Ren.csv", "date;time;lat;lon;additional\n20210314;06:05:00;66.5;18.25\n"
                                  "2021-03-14;06:05:00;66.5;18.25\n")});
  // Of the two rows the first is dropped because its date is written 20210314; the one with
  // 2021-03-14 stays.
  EXPECT_EQ(frm.Items().Count(), 1);
  EXPECT_EQ(frm.StatusText(), frm.Items().Log().join(' '));
  EXPECT_FALSE(frm.StatusText().isEmpty());
  // The folder chosen in the save dialog is kept for the next input, while the file name is made
  // anew.
  EXPECT_EQ(QFileInfo(frm.Shape()).path(), in_.file("out"));
}

// After a converted file, a file without positions or collars says so, not that the earlier
// file's output exists, and does not keep that output's name.
TEST_F(FITExp2ShapeWindow, AFileWithoutPositionsAfterAConvertedOneSaysSoAndKeepsNoOutputName) {
  const QString csv = in_.write("one.csv", "Name;Serial no;Event Date;Lat;Lng\nRen1;S1;2021-03-14 06:05:00;66.5;18.25\n");
  // Two ways to have no positions: a table with its header and no rows, and a text file of zero
  // bytes.
  for (const QString &empty : {in_.write("empty.csv", "Name;Serial no;Event Date;Lat;Lng\n"), in_.write("empty.txt", "")}) {
    SCOPED_TRACE(empty.toStdString());
    TfrmFITExp2Shape frm;
    frm.cbAdd2DB->setChecked(false);
    open(frm, {csv});
    frm.btnOkClick();
    // The earlier output must really exist, or the old complaint about an existing file could not
    // come up and the test would prove nothing.
    ASSERT_TRUE(QFileInfo::exists(frm.Shape())) << frm.StatusText().toStdString();
    const QString folder = QFileInfo(frm.Shape()).path();
    open(frm, {empty});
    // The folder stays, but the name goes back to the bare pattern, so OK has no old output to
    // stumble on.
    EXPECT_EQ(frm.Shape(), QDir(folder).filePath("*.shp"));
    // The earlier OK's "klar" goes as soon as the file is opened.
    EXPECT_EQ(frm.StatusText(), "Angiven positions-fil saknar positioner");
    // OK must end in the same message as opening did, since there is still nothing to convert.
    frm.btnOkClick();
    EXPECT_EQ(frm.StatusText(), "Angiven positions-fil saknar positioner");
  }
}

TEST_F(FITExp2ShapeWindow, AFollowitWorkbookIsTakenAsLocalTimeAndSettingsComeBack) {
  const QString xlsx = in_.file("ren.xlsx");
  {
    TXLSFile book(xlsx);
    book.AddSheet("Blad1");
    book.WriteText(0, 0, "Halsband");
    book.WriteText(0, 1, "FIT-77");
    const char *header[] = {"Datum", "Tid", "Latitud", "Longitud", "Sats", "H-DOP", "Temperature", "Info"};
    // Row numbers start at 0: the collar's name is in the first row, the second is left out, the
    // headings are in the third and the one fix is in the fourth. Latitude, longitude and H-DOP
    // use a decimal comma.
    for (int c = 0; c < 8; ++c) book.WriteText(2, c, header[c]);
    const char *row[] = {"2021-07-01", "12:00:00", "66,5", "18,25", "7", "2,5", "-3", "ok"};
    for (int c = 0; c < 8; ++c) book.WriteText(3, c, row[c]);
    book.Save();
  }
  {
    TfrmFITExp2Shape frm;
    frm.cbAdd2DB->setChecked(false);
    open(frm, {xlsx});
    ASSERT_EQ(frm.Items().Count(), 1);
    EXPECT_EQ(frm.Items().Source(), "Followit");
    EXPECT_TRUE(frm.cbLocal2GMT->isChecked());
    frm.btnOkClick();
    // The expected time goes through the program's own conversion, so the test holds in whatever
    // time zone it runs.
    EXPECT_EQ(timeStamps(frm.Shape()),
              QStringList{TzkDefs::TimeAsString(TzkDefs::TimeLocal2GMT(TzkDefs::StringToDateTime("2021-07-01 12:00:00")))});
    // The user may take the times as they are.
    frm.cbLocal2GMT->setChecked(false);
    // The first OK left a file behind; without overwriting, the second could be refused.
    frm.cbDeleteExistant->setChecked(true);
    frm.btnOkClick();
    EXPECT_EQ(timeStamps(frm.Shape()), QStringList{"2021-07-01 12:00:00"});
    // The database box is clear, so neither OK may have called the hook.
    EXPECT_TRUE(added_.isEmpty());
  }
  // The first window has been destroyed by now, so what this one shows comes from the stored
  // settings.
  TfrmFITExp2Shape again;
  // The folder and the file type are remembered, not the file: ren.xlsx comes back as *.xlsx.
  EXPECT_EQ(again.FileIn(), QDir(in_.path()).filePath("*.xlsx"));
  EXPECT_FALSE(again.cbAdd2DB->isChecked());
  EXPECT_TRUE(again.cbDeleteExistant->isChecked());
  // The user's last choice is what is stored, not the tick that opening the workbook had set.
  EXPECT_FALSE(again.cbLocal2GMT->isChecked());
}

TEST_F(FITExp2ShapeWindow, ARefusedWorkbookIsToldOnceThoughBothReadersMayTakeIt) {
  const QString book = in_.file("liten.xlsx");
  // The sample has no file extension, and the window goes by the extension to choose a reader, so
  // the copy is named .xlsx.
  ASSERT_TRUE(QFile::copy(QStringLiteral(MIRVALO_TEST_DATA "/../fuzz/workbooks/regress-understated-sheet"), book));
  TfrmFITExp2Shape frm;
  ScopedScriptedQuestions questions;
  questions->ExpectOpenFile({book});
  // One message is scripted, so a second reader reporting the same workbook again would find no
  // answer waiting. The expected text stops before the reason.
  questions->ExpectMessage(mrOk, "Kan ej läsa arbetsboken " + QDir::toNativeSeparators(book) + ": ");
  frm.btnXLSClick();
  EXPECT_EQ(frm.Items().Count(), 0);
}

TEST_F(FITExp2ShapeWindow, SeveralShapefilesAreEachWrittenPerCollarWithTheWholeFilesDates) {
  // Two earlier conversions read back as shapefiles with a date field.
  QStringList files;
  for (const char *name : {"a", "b"}) {
    TGIS_LayerSHP lay;
    const QString path = in_.file(QString::fromLatin1(name) + ".shp");
    lay.Build(path, GisNoWorld(), TGIS_ShapeType::Point);
    lay.AddField("Date_", TGIS_FieldType::String, 10, 0);
    lay.AddField("Hour", TGIS_FieldType::String, 2, 0);
    lay.AddField("Ren", TGIS_FieldType::String, 10, 0);
    // Two points, each a collar of its own and a day apart: file a gives a0 on the 14th and a1 on
    // the 15th.
    for (int i = 0; i < 2; ++i) {
      TGIS_Shape *shp = lay.CreateShape(TGIS_ShapeType::Point);
      shp->AddPart();
      shp->AddPoint(GisPoint(700000 + i, 7300000));
      shp->SetField("Date_", i == 0 ? "2021/03/14" : "2021/03/15");
      shp->SetField("Hour", "06");
      shp->SetField("Ren", QString::fromLatin1(name) + QString::number(i));
    }
    lay.SetCSByEPSG(3006);
    lay.SaveAll();
    files << path;
  }
  TfrmFITExp2Shape frm;
  frm.SetLegend(defs_->LegendSteps());
  open(frm, files);
  frm.btnOkClick();
  const QString dir = QFileInfo(frm.Shape()).path();
  QStringList outs;
  // The dates in the names span the whole input file. a0 has its single fix on the 14th, yet its
  // name runs to the 15th.
  for (const char *out : {"a0 2021-03-14 2021-03-15.shp", "a1 2021-03-14 2021-03-15.shp", "b0 2021-03-14 2021-03-15.shp",
                          "b1 2021-03-14 2021-03-15.shp"}) {
    outs << QDir(dir).filePath(out);
    EXPECT_EQ(timeStamps(outs.last()).size(), 1) << out;
  }
  // The hook is called once per written file, in the order of writing, and the lists must match in
  // that order too.
  EXPECT_EQ(added_, outs);
  ASSERT_NE(group(), nullptr);
  EXPECT_EQ(group()->childCount(), 4);
}

TEST_F(FITExp2ShapeWindow, InEnglishTheWindowAndItsMessagesAreEnglishBesideTheDatabaseBox) {
  TzkLanguage *lang = defs_->Language();
  ASSERT_NE(lang, nullptr);
  // Puts the language back however the test ends, a failed assertion included. It is declared
  // before the window and so runs after the window is gone.
  struct LangBack {
    TzkLanguage *Lang;
    TzkLang Id;
    ~LangBack() { Lang->SetLangId(Id); }
  } back{lang, lang->LangId()};
  // Set before the window is made, as its title and captions are read straight after construction.
  lang->SetLangId(blEnglish);
  TfrmFITExp2Shape frm;
  EXPECT_EQ(frm.windowTitle(), "Import file with collar positions into a shapefile");
  EXPECT_EQ(frm.cbAdd2Viewer->text(), "Add created shapefile to map");
  // This caption is expected in Swedish even when the language is English.
  EXPECT_EQ(frm.cbAdd2DB->text(), "Lägg till positioner i aktuell positionsdatabas");
  frm.btnOkClick();
  EXPECT_EQ(frm.StatusText(), "Existing file with med positions required");
}

TEST_F(FITExp2ShapeWindow, WithoutTheProgramsDatabaseImportTheSaveSaysSoAndFails) {
  // An empty function stands for a program that has installed no import. The fixture's guard puts
  // the former hook back.
  zkFITPosHooks().Add2DB = nullptr;
  TfrmFITExp2Shape frm;
  open(frm, {in_.write("one.csv", "Name;Serial no;Event Date;Lat;Lng\nRen1;S1;2021-03-14 06:05:00;66.5;18.25\n")});
  // Made after open(), which uses a script of its own for the file dialog.
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, "Add2DB");
  // The database box is ticked by default, so the missing import makes the whole save fail.
  EXPECT_FALSE(frm.Execute());
  EXPECT_EQ(frm.StatusText(), "Kunde ej spara punkter i " + QDir::toNativeSeparators(frm.Shape()));
}

TEST_F(FITExp2ShapeWindow, OnlyWrittenFilesCountAsDoneAndARefusalOrAFileWithoutPositionsSaysWhy) {
  const QString two = in_.write("two.csv", "Name;Serial no;Event Date;Lat;Lng\n"
                                           "Ren1;S1;2021-03-14 06:05:00;66.5;18.25\n"
                                           "Ren2;S2;2021-03-15 07:00:00;66.6;18.35\n");
  const QString out1 = in_.file("Ren1 2021-03-14 2021-03-14.shp"), out2 = in_.file("Ren2 2021-03-15 2021-03-15.shp");
  // Two collars whose names clean to one file name: the second gets a file of its own.
  const QString one = in_.write("one.csv", "Name;Serial no;Event Date;Lat;Lng\n"
                                           "Ren:1;S1;2021-03-14 06:05:00;66.5;18.25\n"
                                           "Ren/1;S2;2021-03-14 07:00:00;66.6;18.35\n");
  // Both ':' and '/' become '_', so the two collars share name and dates. The number in brackets
  // keeps the second from overwriting the first.
  const QString outOne = in_.file("Ren_1 2021-03-14 2021-03-14.shp"), outOwn = in_.file("Ren_1 2021-03-14 2021-03-14 (2).shp");
  // Point shapefiles without the date field of earlier conversions.
  QStringList undated;
  for (const char *name : {"u1.shp", "u2.shp"}) {
    TGIS_LayerSHP lay;
    undated << in_.file(QString::fromLatin1(name));
    lay.Build(undated.last(), GisNoWorld(), TGIS_ShapeType::Point);
    lay.AddField("Ren", TGIS_FieldType::String, 10, 0);
    TGIS_Shape *shp = lay.CreateShape(TGIS_ShapeType::Point);
    shp->AddPart();
    shp->AddPoint(GisPoint(700000, 7300000));
    lay.SaveAll();
  }
  const QString noFixes = "Angiven positions-fil saknar positioner";
  struct Case {
    const char *Name;
    QStringList Files, Existing;
    QString Status;
    QStringList Written;
  } cases[] = {
      {"a file without positions", {in_.write("empty.txt", "header\n")}, {}, noFixes, {}},
      {"every output exists", {two}, {out1, out2}, "Angiven shape finns redan", {}},
      {"the first output exists", {two}, {out1}, "2/2 klar: " + QDir::toNativeSeparators(out2), {out2}},
      {"shapefiles without positions", undated, {}, noFixes, {}},
      {"names that make one file name", {one}, {}, "2/2 klar: " + QDir::toNativeSeparators(outOwn), {outOne, outOwn}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    // Clears the former case's outputs with their companion files. The inputs survive because none
    // of their names begins with Ren.
    for (const QString &f : QDir(in_.path()).entryList({"Ren*"})) QFile::remove(in_.file(f));
    for (const QString &f : c.Existing) in_.write(QFileInfo(f).fileName(), "kept");
    TfrmFITExp2Shape frm;
    frm.cbAdd2DB->setChecked(false);
    open(frm, c.Files);
    // Taken before OK, to compare with afterwards where nothing could be written.
    const QString shape = frm.Shape();
    frm.btnOkClick();
    // The count is of collars gone through, not of files written: with the first output already
    // there, one new file still ends in 2/2.
    EXPECT_EQ(frm.StatusText(), c.Status);
    QStringList written;
    // Files placed beforehand are left out, so the list holds just what this run made.
    for (const QString &f : QDir(in_.path()).entryList({"Ren*.shp"}))
      if (!c.Existing.contains(in_.file(f))) written << in_.file(f);
    QStringList expected = c.Written;
    expected.sort();
    written.sort();
    EXPECT_EQ(written, expected);
    for (const QString &f : written) EXPECT_EQ(timeStamps(f).size(), 1) << f.toStdString();
    for (const QString &f : c.Existing) EXPECT_EQ(QFileInfo(f).size(), 4) << f.toStdString();
    // Cases with existing outputs are exempt, as there OK moves on to other collars' names.
    if (c.Written.isEmpty() && c.Existing.isEmpty()) {
      EXPECT_EQ(frm.Shape(), shape) << "no output named after empty dates";
    }
  }
}
