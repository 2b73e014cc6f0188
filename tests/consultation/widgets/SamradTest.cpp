// The consultation areas' files and window: the table check on disk, the deletion logs of both
// families and the plan log's search, the window's areas, documents and form links, and the
// consultation undo history beside the plan's.
#include "consultation/widgets/FSamrad.h"
#include "consultation/zkFamilyPaths.h"
#include "consultation/zkRBPReplicaShp.h"
#include "consultation/zkBetMarHistHistory.h"
#include "consultation/zkSamradHistory.h"
#include "consultation/zkSamradLayerCheck.h"
#include "consultation/zkSamradReplicaShp.h"
#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "plan/zkRBPDefs.h"
#include "core/zkSplash.h"
#include "editing/zkEditHistory.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisShape.h"
#include "plan/zkPlanFields.h"
#include "platform/DesktopOpen.h"
#include "platform/Registry.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStatusBar>

#include <gtest/gtest.h>

#include <cmath>

using mirvalo::test::ScopedRestore;
using mirvalo::test::ScopedScriptedQuestions;

namespace {

// Fixture for the tests of files, window and history. SetUp gives each test an empty data folder,
// with the user "Ante" and EPSG 3006. The static helpers either write real shapefiles and read
// them back through a newly opened layer, or build layers in memory for the window and the
// history.
struct Consultation : ::testing::Test {
  mirvalo::test::TempDir data;
  std::unique_ptr<TzkRBPDefs> defs;
  QString home;

  void SetUp() override {
    {
      TRegistry reg;
      reg.OpenKey(QStringLiteral("\\Software\\Mirvalo"), true);
      reg.WriteString(QStringLiteral("DataRoot"), data.path());
    }
    defs = std::make_unique<TzkRBPDefs>(nullptr);
    defs->SetUserName("Ante");
    defs->SetRefSysEPSG(3006);
    // Only the path is set here. The folder is not created, so the first test can see the check
    // make it.
    home = data.path() + "/RenNaring/Samrad";
  }
  void TearDown() override { defs.reset(); }

  // Keeps the order of the fields in the layer, so comparisons with it also test the column order.
  static QStringList fieldNames(const TGIS_LayerVector &lay) {
    QStringList names;
    for (int i = 0; i < lay.FieldCount(); ++i) names << lay.FieldInfo(i).Name;
    return names;
  }
  static std::unique_ptr<TGIS_LayerSHP> open(const QString &path) {
    auto lay = std::make_unique<TGIS_LayerSHP>();
    lay->SetPath(path);
    lay->Open();
    return lay;
  }
  // Opens the file again for the count, so only what has been saved is seen, not changes pending
  // in another layer object.
  static int count(const QString &path) {
    int n = 0;
    const auto lay = open(path);
    for (TGIS_Shape *shp : lay->Loop()) n += shp ? 1 : 0;
    return n;
  }
  // A saved point or polygon shapefile with the named text fields (and "ID" as a number).
  static void shapefile(const QString &path, TGIS_ShapeType type, const QStringList &fields,
                        const std::vector<TGIS_Point> &points = {}) {
    // Building the file needs its folder, which the tests leave out on purpose.
    QDir().mkpath(QFileInfo(path).absolutePath());
    TGIS_LayerSHP lay;
    lay.SetUseConfig(false);
    lay.Build(path, GisNoWorld(), type);
    for (const QString &f : fields)
      lay.AddField(f, f == "ID" || f == "Change" ? TGIS_FieldType::Number : TGIS_FieldType::String, 20);
    int i = 0;
    // Makes one shape per point. Without points the result is a file with fields and no rows,
    // which the repacking test uses.
    for (const TGIS_Point &p : points) {
      TGIS_Shape *shp = lay.CreateShape(type);
      shp->AddPoint(p);
      // For a polygon the point is the lower left corner of a 10 x 10 square: {0, 0} gives a ring
      // through (0, 10), (10, 10) and (10, 0) back to (0, 0), with its middle at (5, 5).
      if (type == TGIS_ShapeType::Polygon)
        for (const TGIS_Point &q : {TGIS_Point{p.X, p.Y + 10}, {p.X + 10, p.Y + 10}, {p.X + 10, p.Y}, p}) shp->AddPoint(q);
      ++i;
      // The numbers start at 41, so an ID cannot be mistaken for a record number, which starts at
      // 1.
      if (fields.contains("ID")) shp->SetField("ID", 40 + i);
      if (fields.contains("Change")) shp->SetField("Change", 2);
      if (fields.contains("File")) shp->SetField("File", QStringLiteral("bete_%1.shp").arg(i));
      if (fields.contains("Namn")) shp->SetField("Namn", QStringLiteral("yta %1").arg(i));
    }
    lay.RecalcExtent();
    lay.SaveAll();
  }
  // A square of the given area in square metres on an in-memory layer of the consultation fields.
  static TGIS_Shape *square(TGIS_LayerVector &lay, double dArea, double x = 0) {
    // The side is the root of the area: 2500 m² gives a side of 50 m. The x argument moves the
    // square sideways.
    const double side = std::sqrt(dArea);
    TGIS_Shape *shp = lay.CreateShape(TGIS_ShapeType::Polygon);
    for (const TGIS_Point &p : {TGIS_Point{x, 0}, {x, side}, {x + side, side}, {x + side, 0}, {x, 0}}) shp->AddPoint(p);
    return shp;
  }
  // The empty path makes a layer without a file, so the window and history tests write nothing to
  // disk through it.
  static std::unique_ptr<TGIS_LayerVector> samradLayer() {
    auto lay = std::make_unique<TGIS_LayerVector>();
    lay->Build({}, GisNoWorld(), TGIS_ShapeType::Polygon);
    zkAddFlds(*lay, FldsSamrad);
    return lay;
  }
};

}  // namespace

TEST_F(Consultation, TheCheckCreatesBothFilesAndTheStampInAnEmptyFolder) {
  TzkSamradLayersCheck check;
  EXPECT_EQ(check.HomeDir(), home);
  EXPECT_TRUE(check.Required());
  {
    ScopedScriptedQuestions questions;
    // Answering No makes Prepare return false. Execute is called directly afterwards and does not
    // depend on that answer.
    questions->ExpectMessage(mrNo, "Filer för samråd saknas och kommer att skapas.");
    EXPECT_FALSE(check.Prepare());
  }
  ASSERT_TRUE(check.Execute(zkSplashNone())) << check.Log().join('\n').toStdString();
  // The same object is asked again, so Required has to look at the state on disk and the stamp
  // anew.
  EXPECT_FALSE(check.Required());
  EXPECT_EQ(defs->ValueGet(defs->KeyAppSettings(), "DBVersionSamrad", QString()), "2013-01-01");

  struct Case {
    QString file;
    QStringList fields;
    const char *geometry;
  };
  const std::vector<Case> cases = {
      {"SamradYtor.shp",
       {"ID", "Namn", "Beskr_Fri", "Beskr_Fri1", "Beskr_Fri2", "Beskr_Fri3", "SamradRef", "SamradDok", "Sameby_Id",
        "SkapAv", "SkapDatum", "AndrAv", "AndrDatum"},
       "Polygon"},
      {"Replica.shp", {"ID", "Change", "FileName", "Date"}, "Point"},
  };
  for (const Case &c : cases) {
    const QString path = home + "/" + c.file;
    EXPECT_EQ(fieldNames(*open(path)), c.fields) << c.file.toStdString();
    EXPECT_TRUE(QFileInfo::exists(QFileInfo(path).absolutePath() + "/" + QFileInfo(path).completeBaseName() + ".prj"))
        << c.file.toStdString();
    // This part runs only where the ogrinfo tool could be started. Elsewhere the checks above must
    // do.
    const auto info = mirvalo::test::ogrinfoSummary(path);
    if (info.Ran) {
      EXPECT_EQ(info.ExitCode, 0) << info.Err.toStdString();
      EXPECT_TRUE(info.Out.contains(QStringLiteral("Geometry: %1").arg(c.geometry))) << info.Out.toStdString();
      EXPECT_TRUE(info.Out.contains("SWEREF99 TM")) << info.Out.toStdString();
    }
  }
  // An outdated stamp asks for the upgrade, and nothing else does.
  defs->ValueSet(defs->KeyAppSettings(), "DBVersionSamrad", "2012-01-01");
  // Both files are in place and complete by now, so the old date alone must make the check
  // required.
  EXPECT_TRUE(check.Required());
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrYes, "kommer att kontrolleras och vid behov uppdateras");
  EXPECT_TRUE(check.Prepare());
}

TEST_F(Consultation, TheCheckUpgradesAnOlderFileKeepingItsRowsAndRepacksAnEmptyOne) {
  const QString path = home + "/SamradYtor.shp";
  // The older file lacks most of the fields, SamradRef among them, and has one, Extra, that is no
  // longer in the list. The upgrade has to add the former and drop the latter without losing the
  // two rows.
  shapefile(path, TGIS_ShapeType::Polygon, {"ID", "Namn", "SamradDok", "Extra"}, {{100, 100}, {200, 100}});
  TzkSamradLayersCheck check;
  ASSERT_TRUE(check.Execute(zkSplashNone())) << check.Log().join('\n').toStdString();
  auto lay = open(path);
  const QStringList names = fieldNames(*lay);
  EXPECT_FALSE(names.contains("Extra"));
  ASSERT_TRUE(names.contains("SamradRef"));
  EXPECT_EQ(lay->FieldInfo(lay->FindField("SamradRef")).Width, 40);
  EXPECT_EQ(count(path), 2);
  // The second row is read because a row shifted or lost in the rewriting would show there.
  EXPECT_EQ(lay->GetShape(2)->GetFieldAsString("Namn"), "yta 2");
  // The layer is let go before its files are deleted and written anew under the same path.
  lay.reset();

  TGIS_LayerSHP::DeleteFiles(path);
  shapefile(path, TGIS_ShapeType::Polygon, {"ID", "Namn"});
  ASSERT_TRUE(check.Execute(zkSplashNone())) << check.Log().join('\n').toStdString();
  // A minimum of 1 above a maximum of -1 is an extent that holds nothing. The repacked file must
  // carry it, since it has no rows to take an extent from.
  const TGIS_Extent ext = open(path)->Extent();
  EXPECT_EQ(ext.XMin, 1);
  EXPECT_EQ(ext.YMin, 1);
  EXPECT_EQ(ext.XMax, -1);
  EXPECT_EQ(ext.YMax, -1);
}

TEST_F(Consultation, Search4PathFindsEachCandidateAndMigratesAnOldLogOnce) {
  const QString chosen = data.file("vald");
  struct Case {
    const char *name;
    QStringList files;  // made below the chosen folder
    QString found;      // expected, relative; empty: nothing
  };
  // The longest path that the search tries below the chosen folder. The cases before it start one
  // or more folders further down.
  const QString deep = "rennaring/proj_rbrplan/betesl_indeln/Replica/";
  const std::vector<Case> cases = {
      {"the log's own folder", {"Replica.shp"}, "Replica.shp"},
      {"its Replica folder", {"Replica/Replica.shp"}, "Replica/Replica.shp"},
      {"the plan folder", {"betesl_indeln/Replica/Replica.shp"}, "betesl_indeln/Replica/Replica.shp"},
      {"above the plan folder", {"proj_rbrplan/betesl_indeln/Replica/Replica.shp"}, "proj_rbrplan/betesl_indeln/Replica/Replica.shp"},
      {"the data folder", {deep + "Replica.shp"}, deep + "Replica.shp"},
      {"both files: the log, no migration", {"Replica/Replica.shp", "Replica/Polygon.shp"}, "Replica/Replica.shp"},
      {"neither", {"Replica/Annat.shp"}, ""},
  };
  for (const Case &c : cases) {
    // Each case starts from an empty folder, as a log left by the previous one could be found
    // instead.
    QDir(chosen).removeRecursively();
    for (const QString &f : c.files)
      shapefile(chosen + "/" + f, TGIS_ShapeType::Point, {"ID", "Change", "File", "Datum"}, {{1, 2}});
    // The search returns a full path, or an empty string when there is no candidate, so the
    // relative expectation is completed only when there is one.
    EXPECT_EQ(TzkRBPReplicaShp::Search4Path(chosen), c.found.isEmpty() ? QString() : chosen + "/" + c.found) << c.name;
  }

  QDir(chosen).removeRecursively();
  const QString old = chosen + "/" + deep + "Polygon.shp";
  // Only the old Polygon.shp exists now, and it holds points in spite of its name. The three
  // points get the IDs 41 to 43 and the files bete_1.shp to bete_3.shp.
  shapefile(old, TGIS_ShapeType::Point, {"ID", "Change", "File", "Datum"}, {{10, 20}, {30, 40}, {50, 60}});
  const QString path = TzkRBPReplicaShp::Search4Path(chosen);
  ASSERT_EQ(path, chosen + "/" + deep + "Replica.shp");
  auto log = open(path);
  // The migrated log has the new columns: File has become FileName, and GUID, AndradAv and
  // AndradDen are added, while Datum is gone.
  EXPECT_EQ(fieldNames(*log), QStringList({"ID", "GUID", "Change", "FileName", "AndradAv", "AndradDen"}));
  ASSERT_EQ(count(path), 3);
  for (int i = 1; i <= 3; ++i) {
    const TGIS_Shape *p = log->GetShape(i);
    ASSERT_NE(p, nullptr);
    // For i = 2 this is (30, 40), the second point of the old file, so both the order and the
    // coordinates survive.
    EXPECT_EQ(p->GetFirstPoint(), GisPoint(10 + 20 * (i - 1), 20 + 20 * (i - 1)));
    EXPECT_EQ(p->GetFieldAsInteger("ID"), 40 + i);
    EXPECT_EQ(p->GetFieldAsInteger("Change"), 2);
    EXPECT_EQ(p->GetFieldAsString("FileName"), QStringLiteral("bete_%1.shp").arg(i));
    // The old file has no GUID field and its Datum was never filled in, so both columns stay empty
    // instead of getting invented values.
    EXPECT_EQ(p->GetFieldAsString("GUID"), "");
    EXPECT_EQ(p->GetFieldAsString("AndradDen"), "");
  }
  log.reset();
  // The old log is left in place by the migration. The next search must therefore prefer
  // Replica.shp, or the three points would be added again.
  EXPECT_TRUE(QFileInfo::exists(old));
  EXPECT_EQ(TzkRBPReplicaShp::Search4Path(chosen), path);
  EXPECT_EQ(count(path), 3) << "found again, nothing migrated twice";
}

TEST_F(Consultation, TheFamilyLogRecordsClientDeletionsAndDropsThemOnRollBack) {
  const QString areas = home + "/SamradYtor.shp";
  shapefile(areas, TGIS_ShapeType::Polygon, {"ID", "Namn"}, {{0, 0}, {100, 0}});
  auto lay = open(areas);
  // The change is made in memory only. It turns the second area into one the server has not seen,
  // while the first keeps ID 41.
  lay->GetShape(2)->MakeEditable()->SetField("ID", -999);

  TzkSamradReplicaShp log(zkSamradDir());
  // Making the object does not open or create the log; that waits for the first deletion that has
  // to be recorded.
  EXPECT_FALSE(log.IsOpened());
  const QString path = TzkSamradReplicaShp::LogPath(home);
  // The server installation logs nothing.
  defs->SetIsServer(true);
  // This area has a real server ID, so the server setting alone keeps it out of the log.
  log.DoDelete(lay->GetShape(1));
  EXPECT_FALSE(QFileInfo::exists(path));
  defs->SetIsServer(false);

  log.DoDelete(lay->GetShape(2));  // never replicated: nothing
  EXPECT_FALSE(QFileInfo::exists(path));
  log.DoDelete(lay->GetShape(1));
  ASSERT_TRUE(log.IsOpened()) << "a missing log is made";
  EXPECT_EQ(fieldNames(log), QStringList({"ID", "Change", "FileName", "Date"}));
  // RollBack drops the point before Commit saves. The file itself exists by now, so the count of 0
  // comes from a log without points.
  log.RollBack();
  log.Commit();
  EXPECT_EQ(count(path), 0) << "delete, then revert: no point";

  // The same area is deleted again after the rollback, which shows that the log can still be used,
  // and this time the point is kept.
  log.DoDelete(lay->GetShape(1));
  log.Commit();
  ASSERT_EQ(count(path), 1);
  auto saved = open(path);
  const TGIS_Shape *p = saved->GetShape(1);
  ASSERT_NE(p, nullptr);
  // The log stores a point in place of the area: the square from (0, 0) to (10, 10) gives (5, 5).
  EXPECT_EQ(p->GetFirstPoint(), GisPoint(5, 5));
  EXPECT_EQ(p->GetFieldAsInteger("ID"), 41);
  EXPECT_EQ(p->GetFieldAsInteger("Change"), 2);
  // Only the file name of the layer is stored, without its folder.
  EXPECT_EQ(p->GetFieldAsString("FileName"), "SamradYtor.shp");
  EXPECT_EQ(p->GetFieldAsDateTime("Date").date(), QDate::currentDate());
}

TEST_F(Consultation, TheWindowShowsTheAreaAndAsksAServerIdThatOnlyASaveWrites) {
  auto lay = samradLayer();
  struct Case {
    double area;
    const char *text;
  };
  // The values lie at the changes of unit: 999 is still in square metres, 1000 becomes 1000 /
  // 10000 = 0.1 ha, and 1e7 is 10 km². The number of decimals differs between the units too.
  const std::vector<Case> cases = {{999, "999 m²"}, {1000, "0.1 ha"}, {1e7, "10.00 km²"}};
  TfrmSamrad frm;
  for (const Case &c : cases) {
    frm.SetShape(square(*lay, c.area));
    EXPECT_EQ(frm.lblArea->text(), QString::fromUtf8(c.text)) << c.area;
  }
  EXPECT_EQ(frm.windowTitle(), "Mirvalo - samrådsyta");
  // A new window is read-only until told otherwise, so the save button is off and the name cannot
  // be edited.
  EXPECT_TRUE(frm.IsReadOnly());
  EXPECT_TRUE(frm.edtNamn->isReadOnly());
  EXPECT_FALSE(frm.btnSave->isEnabled());
  EXPECT_EQ(frm.lblServerID->text(), "Ej replikerad");
  // The squares have no ID of their own. The window offers -999 without writing it to the shape.
  EXPECT_EQ(frm.ServerId(), -999) << "a client's new area";

  TGIS_Shape *shp = square(*lay, 2500, 100);
  // An explicit 0 makes it possible to see whether the ID has been written: it must still be 0
  // after Cancel and -999 after a save.
  shp->SetField("ID", 0);
  frm.SetShape(shp);
  frm.SetIsReadOnly(false);
  frm.show();
  frm.edtNamn->setText("  Björkliden ");
  frm.btnCancel->click();
  EXPECT_EQ(frm.Shape()->GetFieldAsInteger("ID"), 0) << "cancel writes nothing";
  // The window is shown again after Cancel and the name typed anew, so the test does not rely on
  // what the edit field kept.
  frm.show();
  frm.edtNamn->setText("  Björkliden ");
  // One character over the limit. The description is spread over Beskr_Fri and Beskr_Fri1 to
  // Beskr_Fri3, four fields of 240 characters, which makes 960.
  frm.memoBeskr->setPlainText(QString(961, u'a'));
  EXPECT_FALSE(frm.ShapeSave());
  EXPECT_EQ(frm.StatusText(), "Maximalt 960 (961 angivna) tecken kan anges som beskrivning ...");
  frm.memoBeskr->setPlainText(QString(960, u'a'));
  EXPECT_TRUE(frm.ShapeSave()) << frm.StatusText().toStdString();
  EXPECT_EQ(frm.Shape()->GetFieldAsInteger("ID"), -999);
  // The spaces around the name are trimmed on saving.
  EXPECT_EQ(frm.Shape()->GetFieldAsString("Namn"), "Björkliden");
  EXPECT_EQ(frm.Shape()->GetFieldAsString("SkapAv"), "Ante");
  // With 960 characters the last of the four fields is filled to its end, so nothing was cut off
  // on the way.
  EXPECT_EQ(frm.Shape()->GetFieldAsString("Beskr_Fri3").size(), 240);
  frm.hide();
}

TEST_F(Consultation, DocumentsStayInTheDocumentFolderAndAnOutsideOneIsCopiedInAfterTheQuestion) {
  const QString dok = zkSamradDokDir();
  QDir().mkpath(dok);
  mirvalo::test::TempDir outside;
  QStringList opened;
  // Puts the original function back when the test ends, also when an ASSERT leaves it early.
  mirvalo::test::ScopedSetting<TDesktopOpenFunction> keep([] { return DesktopOpenFunction(); },
                                                          [](const TDesktopOpenFunction &f) { DesktopOpenFunction() = f; });
  // Records the path and reports success, so no program is started and the test can tell exactly
  // what would have been opened.
  DesktopOpenFunction() = [&](const QString &p) {
    opened << p;
    return TDesktopOpened(true);
  };
  auto lay = samradLayer();
  TfrmSamrad frm;
  frm.SetShape(square(*lay, 5000));

  // A replicated text that climbs out of the folder names only its file inside it.
  QFile escaped(data.path() + "/RenNaring/x");
  // The file really exists outside the document folder. If the window followed the path it would
  // open it, so the message that the document is missing shows that the path was cut down to the
  // file name.
  ASSERT_TRUE(escaped.open(QIODevice::WriteOnly));
  escaped.close();
  frm.DocumentSet("$Home\\..\\..\\x");
  EXPECT_EQ(frm.Document(), dok + "/x");
  frm.btnOpenDocClick();
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_TRUE(frm.StatusText().startsWith("Dokumentet finns inte")) << frm.StatusText().toStdString();

  struct Case {
    const char *stored;
    QString file;  // written in the folder; empty: none
    bool opens;
  };
  // Both kinds of slash after $Home must lead to the same file. The script exists as well, so it
  // is held back for being a program and not for being absent.
  const std::vector<Case> cases = {
      {"$Home\\Protokoll.pdf", "Protokoll.pdf", true},
      {"$Home/Protokoll.pdf", "Protokoll.pdf", true},
      {"$Home\\start.sh", "start.sh", false},
  };
  for (const Case &c : cases) {
    QFile f(dok + "/" + c.file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(c.file.endsWith(".sh") ? "#!/bin/sh\necho\n" : "%PDF-1.4\n"));
    f.close();
    opened.clear();
    frm.DocumentSet(c.stored);
    ScopedScriptedQuestions questions;
    // The message is expected only for the script. For the documents no question is scripted.
    if (!c.opens) questions->ExpectMessage(mrOk, "är ett program och öppnas inte");
    frm.btnOpenDocClick();
    EXPECT_EQ(opened, c.opens ? QStringList{dok + "/" + c.file} : QStringList{}) << c.stored;
  }

  // A link in the folder that leads out of it opens nothing.
  ASSERT_TRUE(QFile::link(escaped.fileName(), dok + "/lank.pdf"));
  opened.clear();
  frm.DocumentSet("$Home\\lank.pdf");
  frm.btnOpenDocClick();
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_TRUE(frm.StatusText().startsWith("Dokumentet leder utanför mappen")) << frm.StatusText().toStdString();

  // An outside document: No keeps the window open with nothing written, Yes copies it in.
  const QString src = outside.write("Samråd 2025.pdf", "%PDF-1.4\n");
  frm.SetIsReadOnly(false);
  frm.show();
  frm.edtNamn->setText("Tjärnmyren");
  frm.DocumentChoose(src);
  {
    ScopedScriptedQuestions questions;
    // No stops the whole save. The name is still empty afterwards, so the question has to come
    // before any field is written.
    questions->ExpectMessage(mrNo, "Aktuellt dokument kommer att kopieras till mappen:");
    EXPECT_FALSE(frm.ShapeSave());
  }
  EXPECT_EQ(frm.StatusText(), "Sparning avbruten");
  EXPECT_EQ(frm.Shape()->GetFieldAsString("Namn"), "");
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrYes, "Vill du fortsätta och genomföra kopieringen?");
    EXPECT_TRUE(frm.ShapeSave()) << frm.StatusText().toStdString();
  }
  EXPECT_TRUE(QFileInfo::exists(dok + "/Samråd 2025.pdf"));
  // The stored text is relative to $Home with a backslash, so it does not carry this computer's
  // folder. Document() turns it back into a full path.
  EXPECT_EQ(frm.Shape()->GetFieldAsString("SamradDok"), "$Home\\Samråd 2025.pdf");
  EXPECT_EQ(frm.Document(), dok + "/Samråd 2025.pdf");
  // In the folder already: stored without a question.
  EXPECT_TRUE(frm.ShapeSave()) << frm.StatusText().toStdString();
  frm.hide();
}

// The window keeps the last document chosen with its placement: a window made later starts its
// document question there.
TEST_F(Consultation, TheNextWindowsDocumentQuestionStartsWhereTheLastDocumentWasChosen) {
  const mirvalo::test::TempDir outside;
  const QString doc = outside.write("samrad/Samråd 2025.pdf", "%PDF-1.4\n");
  {
    // The first window is destroyed at the end of this block, so what the second one knows must
    // have been kept outside the window object.
    TfrmSamrad frm;
    ScopedScriptedQuestions questions;
    questions->ExpectOpenFile({doc}, "Ange dokument för aktuellt samråd");
    frm.btnSearchDocClick();
    EXPECT_EQ(frm.Document(), doc);
  }
  TfrmSamrad frm;
  // Only the folder is remembered. The document itself must not follow into a new window, where it
  // could be saved on another area.
  EXPECT_EQ(frm.Document(), QString());
  ScopedScriptedQuestions questions;
  // An empty list answers the question as a user who cancels; the test only needs the folder the
  // question started in.
  questions->ExpectOpenFile({}, "Ange dokument för aktuellt samråd");
  frm.btnSearchDocClick();
  ASSERT_EQ(questions->Asked().size(), 1u);
  EXPECT_EQ(questions->Asked().front().File.Folder, QFileInfo(doc).absolutePath());
}

TEST_F(Consultation, TheFormLinksOpenOnlyWebAddressesSetInTheSettings) {
  QList<QUrl> opened;
  mirvalo::test::ScopedSetting<TDesktopOpenUrlFunction> keep(
      [] { return DesktopOpenUrlFunction(); }, [](const TDesktopOpenUrlFunction &f) { DesktopOpenUrlFunction() = f; });
  // Collects the addresses instead of starting a browser.
  DesktopOpenUrlFunction() = [&](const QUrl &u) {
    opened << u;
    return true;
  };
  TfrmSamrad frm;
  // The name of a setting, not an address: the test stores each address under it and then asks the
  // window to open the link by the same name.
  const QString value = TfrmSamrad::FormDocValue();
  struct Case {
    QString address;
    const char *message;  // expected; empty: it opens
  };
  // An address opens only as a web address. A local file and a script address each give a message,
  // and so does an empty setting, with its own text.
  const std::vector<Case> cases = {
      {"", "inte angiven"},
      {"file:///etc/passwd", "endast webbadresser"},
      {"javascript:alert(1)", "endast webbadresser"},
      {"https://skogsstyrelsen.example/samrad.pdf", ""},
  };
  for (const Case &c : cases) {
    defs->ValueSet(defs->KeyAppSettings(), value, c.address);
    opened.clear();
    ScopedScriptedQuestions questions;
    if (*c.message) questions->ExpectMessage(mrOk, QString::fromUtf8(c.message));
    frm.FormLinkOpen(value);
    EXPECT_EQ(opened.size(), *c.message ? 0 : 1) << c.address.toStdString();
  }
  defs->ValueSet(defs->KeyAppSettings(), value, QString());
}

TEST_F(Consultation, TheConsultationHistoryUndoesAndRedoesApartFromThePlans) {
  auto lay = samradLayer();
  TzkSamradHistory *hist = SamradHistory();
  ASSERT_NE(hist, EditHistory());
  // This fixture does not clear the plan's history, so the count is compared with its starting
  // value and not with 0.
  const int planCount = EditHistory()->Count();
  TGIS_Shape *shp = square(*lay, 100);
  // The shape is looked up by its Uid from here on, since the pointer need not be valid after an
  // undo.
  const TGIS_Uid uid = shp->Uid();
  // The square is entered only among the shapes after the edit, so the transaction stands for a
  // newly made area: undo removes it and redo brings it back.
  hist->TransactionInitialize()->ShapesPost()->Add(shp);
  hist->TransactionFinalize();
  hist->UnDoCurrent();
  // The layer may either drop the shape or keep it marked as deleted; both count as undone.
  EXPECT_TRUE(lay->GetShape(uid) == nullptr || lay->GetShape(uid)->IsDeleted());
  EXPECT_TRUE(hist->ReDoPossible());
  hist->ReDoCurrent();
  ASSERT_NE(lay->GetShape(uid), nullptr);
  EXPECT_FALSE(lay->GetShape(uid)->IsDeleted());
  EXPECT_EQ(EditHistory()->Count(), planCount);
  // The history outlives the test but the layer does not, so the transaction on its shape is
  // removed while the layer still exists.
  hist->Clear();
}

// Unlike the plan's, the consultation and grazing-history histories let go of the program's
// selected shape at every new transaction, whatever layer it belongs to and with no grid open.
TEST_F(Consultation, ANewConsultationOrGrazingHistoryTransactionReleasesAnySelectedShape) {
  // The casts give the list one element type, so both histories go through the same steps.
  for (TzkEditHistory *hist : {static_cast<TzkEditHistory *>(SamradHistory()), static_cast<TzkEditHistory *>(BetMarHistHistory())}) {
    int released = 0;
    // Declared after the counter and therefore destroyed before it, so the callback that refers to
    // the counter is replaced while the counter still exists.
    ScopedRestore keep(defs->OnShapeSelectedSet);
    // Only a call with null counts as a release; selecting a shape would not.
    defs->OnShapeSelectedSet = [&](TGIS_Shape *shp) { released += shp == nullptr ? 1 : 0; };
    hist->TransactionInitialize();
    hist->TransactionFinalize();
    // Exactly one: starting the transaction releases the shape, and finishing it must not do so
    // again.
    EXPECT_EQ(released, 1);
    hist->Clear();
  }
}
