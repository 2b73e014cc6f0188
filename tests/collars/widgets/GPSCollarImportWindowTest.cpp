// The window "GPS-halsband import" over a vendor database of the test's own: the checks of the
// save settings, listing, preview, saving every collar per year into files and the SQLite
// collar database, and sorting per sameby.
#include "../CollarDBFake.h"
#include "../PosDBTestSupport.h"

#include "collars/widgets/FGPSCollarImport.h"
#include "collars/zkGPSCollarsDB.h"
#include "core/widgets/zkCSSelect.h"
#include "kit/widgets/GisViewer.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStatusBar>
#include <QTreeWidget>

using namespace mirvalo::test;

namespace {

// Runs the collar import window against a fake vendor database while its outputs go to real files
// in a temporary folder. open() answers the file dialog and the window lists the collars; the
// selection then feeds the preview and SaveSelected, while SaveAll takes the whole list and
// GroupBySameBy sorts the saved files afterwards. The status bar is where most outcomes are read.
// Windows store their settings, so tests that depend on the save boxes call defaults() first.
class CollarImportWindow : public ::testing::Test {
protected:
  // K2 goes in before K1 to show that the list is sorted by name and not by insertion. K3 has a
  // blank name and is listed by its key. K1 has one fix in each of two years, which the saving per
  // year splits.
  CollarImportWindow() {
    file.VendorTables(false);
    file.Collar(QStringLiteral("K2"), QStringLiteral("Beta"), QStringLiteral("Vaja"));
    file.Collar(QStringLiteral("K1"), QStringLiteral("Alfa"));
    file.Collar(QStringLiteral("K3"), QStringLiteral(" "), QString());
    file.Fix(QStringLiteral("K1"), QStringLiteral("2019-10-01 10:00:00"));
    file.Fix(QStringLiteral("K1"), QStringLiteral("2020-01-01 10:00:00"));
    file.Fix(QStringLiteral("K2"), QStringLiteral("2019-11-01 10:00:00"));
    file.Fix(QStringLiteral("K3"), QStringLiteral("2020-02-01 10:00:00"));
  }
  void open(TfrmGPSCollarImport &frm, const QString &db) {
    // The script checks the dialog's title as well as giving the file.
    ScopedScriptedQuestions questions;
    questions->ExpectOpenFile({db}, QStringLiteral("Ange databas med GPS-positioner"));
    frm.OpenDB();
  }
  QStringList listed(TfrmGPSCollarImport &frm) {
    QStringList out;
    for (int i = 0; i < frm.lvRD->topLevelItemCount(); ++i)
      out << frm.lvRD->topLevelItem(i)->text(0) + QLatin1Char('|') + frm.lvRD->topLevelItem(i)->text(1);
    return out;
  }
  QString status(TfrmGPSCollarImport &frm) { return frm.barStat->currentMessage(); }
  // The window's own defaults, whatever an earlier window stored.
  void defaults(TfrmGPSCollarImport &frm) {
    for (QCheckBox *c : {frm.cbGPSCollarsSaveYear, frm.cbGPSCollarsSaveRD, frm.cbDoPoints, frm.cbDoLines})
      c->setChecked(true);
  }

  // The order of these members matters: path is built from dir, and file refers to an entry that
  // dbs owns, so each must come after what it uses.
  TempDir dir;
  PlanDefs defs{dir.path()};
  FakeCollarDBs dbs;
  QString path = dir.file(QStringLiteral("halsband.mdb"));
  FakeCollarDBFile &file = dbs.Add(path);
};

TEST_F(CollarImportWindow, TheSaveSettingsAreCheckedInOrder) {
  TfrmGPSCollarImport frm;
  defaults(frm);
  // A path to a file that does not exist counts as no database given.
  frm.GPSCollars().SetDBPath(dir.file(QStringLiteral("saknas.mdb")));
  frm.PointsDirSet(QString());
  frm.LinesDirSet(QString());
  // The steps build on each other. Each change cures what the step before reported, so the next
  // check in line is the one that speaks.
  const struct Step {
    std::function<void()> change;
    QString message;
  } steps[] = {
      {[] {}, "Databas med positioner måste anges"},
      {[&] {
         frm.GPSCollars().SetDBPath(path);
         frm.cbGPSCollarsSaveRD->setChecked(false);
         frm.edtFileName->setText("  ");
       },
       "Filnamn måste anges om en fil per halsband ej är valt"},
      {[&] { frm.edtFileName->setText(" Ren "); }, "Mappnamn för punkter måste anges"},
      {[&] { frm.PointsDirSet(dir.file("p")); }, "Mappnamn för linjer måste anges"},
      {[&] {
         frm.cbDoPoints->setChecked(false);
         frm.cbDoLines->setChecked(false);
       },
       "Något måste skapas"},
      {[&] { frm.cbDoPoints->setChecked(true); }, "Databasen är ej öppnad"},
      {[&] { open(frm, path); }, ""},
  };
  for (const Step &s : steps) {
    s.change();
    // The check passes exactly when it leaves no message.
    EXPECT_EQ(frm.SaveSettingsCheck(), s.message.isEmpty()) << s.message.toStdString();
    EXPECT_EQ(status(frm), s.message);
  }
  // The blanks around the name typed in an earlier step are gone, which is also why a name of two
  // blanks was refused.
  EXPECT_EQ(frm.GPSCollars().FileName(), QStringLiteral("Ren"));
  EXPECT_FALSE(frm.GPSCollars().DoLines());
  // The SQLite format makes its collar database in the point folder.
  frm.cmbFormat->setCurrentText(QStringLiteral("SQLite databas"));
  // Setting the text from code does not send activated, which Qt keeps for a user's choice, so the
  // test sends it.
  emit frm.cmbFormat->activated(0);
  EXPECT_TRUE(frm.SaveSettingsCheck());
  EXPECT_TRUE(QFileInfo::exists(QDir(dir.file("p")).filePath("GPSPos.Mirvalodb")));
}

TEST_F(CollarImportWindow, SavesEveryCollarPerYearIntoFilesAndTheCollarDatabase) {
  TfrmGPSCollarImport frm;
  defaults(frm);
  open(frm, path);
  EXPECT_EQ(listed(frm), (QStringList{"Alfa|", "Beta|Vaja", "K3|<Namn ej angivet>"}));
  // The text keys of the selection are quoted, so the preview finds them.
  frm.lvRD->topLevelItem(0)->setSelected(true);
  frm.lvRD->topLevelItem(2)->setSelected(true);
  // Rows 0 and 2 are Alfa and K3, so the keys are K1 and K3, not the names shown.
  EXPECT_EQ(frm.SelectedIds(), QStringLiteral("'K1','K3'"));
  frm.ShowSelected();
  // Two fixes of K1 and one of K3; K2 is not selected.
  EXPECT_EQ(ShapeCount(*frm.GPSCollars().CoordLayer()), 3);
  EXPECT_FALSE(frm.gisGPSCollars->Extent().IsEmpty());
  // A forward wheel turn zooms by 0.7 about the pointer.
  const double zoom = frm.gisGPSCollars->Zoom();
  const QPoint px(20, 30);
  // The map point under the pointer is noted before the turn, as it must lie under the same pixel
  // afterwards.
  const TGIS_Point under = frm.gisGPSCollars->ScreenToMap(px);
  bool handled = false;
  frm.gisGPSCollars->OnMouseWheel(*frm.gisGPSCollars, 120, px, handled);
  EXPECT_TRUE(handled);
  // The tolerance is relative to the zoom, because the scale depends on the extent shown.
  EXPECT_NEAR(frm.gisGPSCollars->Zoom(), zoom * 0.7, zoom * 1e-9);
  EXPECT_NEAR(frm.gisGPSCollars->ScreenToMap(px).X, under.X, 1e-6);
  EXPECT_NEAR(frm.gisGPSCollars->ScreenToMap(px).Y, under.Y, 1e-6);

  // One file for all collars, so the name is required and becomes the start of the file names.
  frm.cbGPSCollarsSaveRD->setChecked(false);
  frm.edtFileName->setText(QStringLiteral("Ren"));
  frm.PointsDirSet(dir.file("ut"));
  frm.LinesDirSet(dir.file("ut"));
  frm.cmbFormat->setCurrentText(QStringLiteral("SQLite databas"));
  emit frm.cmbFormat->activated(0);
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrYes, QStringLiteral("Ska filer skapas för samtliga halsband?"));
    frm.SaveAll();
  }
  // Two years times two kinds, points and lines. The line files come even though no collar has
  // more than one fix in a year.
  EXPECT_EQ(status(frm), QStringLiteral("4 shapefiler skapade"));
  EXPECT_EQ(QDir(dir.file("ut")).entryList({"*.shp"}, QDir::Files, QDir::Name),
            (QStringList{"Ren_2019_L.shp", "Ren_2019_P.shp", "Ren_2020_L.shp", "Ren_2020_P.shp"}));
  TzkSQLiteLayerGPSPos stored;
  stored.SetConnectionString(QDir(dir.file("ut")).filePath("GPSPos.Mirvalodb"));
  stored.Open();
  // The database holds all four fixes together, not split by year as the files are.
  EXPECT_EQ(ShapeCount(stored), 4);

  // One folder for points and lines: one question. The fixes lie in the sameby "Alfa".
  writeShapes(dir.file(QStringLiteral("vAzaVeza/LstGIS.1/sameby.shp")), TGIS_ShapeType::Polygon,
              {{"Sameby_Id", TGIS_FieldType::Number, 6, 0}, {"Namn", TGIS_FieldType::String, 60, 0}}, 3006,
              {{rect(600000, 7100000, 700000, 7150000), {{"Sameby_Id", 105}, {"Namn", QStringLiteral("Alfa")}}}});
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrYes, QStringLiteral("Ska shapefilerna i mappen"));
    frm.GroupBySameBy();
  }
  EXPECT_EQ(status(frm), QStringLiteral("Sortering klar"));
  // The subfolder takes its name from the polygon's Namn, not from its number 105.
  EXPECT_EQ(QDir(dir.file("ut/Alfa")).entryList({"*.shp"}, QDir::Files, QDir::Name),
            (QStringList{"Ren_2019_L.shp", "Ren_2019_P.shp", "Ren_2020_L.shp", "Ren_2020_P.shp"}));
  // With a second folder the question comes once per folder.
  frm.LinesDirSet(dir.file("linjer"));
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrNo, QStringLiteral("Ska shapefilerna i mappen"));
    questions->ExpectMessage(mrNo, QStringLiteral("linjer"));
    // Clears the earlier message, so an empty status afterwards shows that two refusals sorted
    // nothing.
    frm.StatusMsg(QString());
    frm.GroupBySameBy();
  }
  EXPECT_EQ(status(frm), QString());

  // A second database lists only its own collars.
  const QString other = dir.file(QStringLiteral("annan.mdb"));
  FakeCollarDBFile &f2 = dbs.Add(other);
  // This database uses other table names and numeric keys, where the first one has text keys.
  f2.VendorTables(true, QStringLiteral("ReindeerLocator"), QStringLiteral("RDT Positioner"));
  f2.Collar(5, QStringLiteral("Gamma"));
  open(frm, other);
  EXPECT_EQ(listed(frm), (QStringList{"Gamma|"}));
  EXPECT_EQ(status(frm), QString());
  // A file that cannot be read at all is named in the status bar; one without the tables is not.
  open(frm, dir.file(QStringLiteral("trasig.mdb")));
  EXPECT_TRUE(status(frm).startsWith(QStringLiteral("Databasen kunde inte öppnas: "))) << status(frm).toStdString();
  const QString collarsOnly = dir.file(QStringLiteral("bara.mdb"));
  // It has the collar table but none for positions.
  dbs.Add(collarsOnly).Table(QStringLiteral("ReindeerLocator"), {{"CMP_PK", QMetaType::LongLong}});
  open(frm, collarsOnly);
  EXPECT_EQ(status(frm), QString());
}

TEST_F(CollarImportWindow, SavingTheSelectionNeedsOneAndAFileThatCannotBeReplacedIsReported) {
  TfrmGPSCollarImport frm;
  defaults(frm);
  open(frm, path);
  frm.cbGPSCollarsSaveYear->setChecked(false);
  frm.edtFileName->setText(QString());
  frm.PointsDirSet(dir.file("ut"));
  frm.LinesDirSet(dir.file("ut"));
  // Nothing is selected yet, and the run must stop there instead of falling back to all collars.
  frm.SaveSelected();
  EXPECT_EQ(status(frm), QStringLiteral("Inget halsband är markerat"));

  // Per collar the name may be empty: the files are named by the collar alone.
  frm.lvRD->topLevelItem(0)->setSelected(true);
  const QString blocked = dir.file("ut/Alfa_L.shp");
  // A folder with the output's name cannot be deleted as a file, so replacing it is sure to fail.
  ASSERT_TRUE(QDir().mkpath(blocked));
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, QStringLiteral("Kunde ej radera"));
    frm.SaveSelected();
  }
  EXPECT_EQ(status(frm), QStringLiteral("Kunde ej radera ") + QDir::toNativeSeparators(blocked));
  ASSERT_TRUE(QDir().rmdir(blocked));
  frm.SaveSelected();
  // One point file and one line file for the single collar. No year is in the names, as saving per
  // year is off.
  EXPECT_EQ(status(frm), QStringLiteral("2 shapefiler skapade"));
  EXPECT_EQ(QDir(dir.file("ut")).entryList({"*.shp"}, QDir::Files, QDir::Name),
            (QStringList{"Alfa_L.shp", "Alfa_P.shp"}));
  frm.cbDoLines->setChecked(false);
  frm.SaveSelected();
  EXPECT_EQ(status(frm), QStringLiteral("1 shapefil skapad"));
}

TEST_F(CollarImportWindow, ShowingTakesTheUsersSystemAndTheBorrowedChooserSetsTheOutput) {
  // Set before the window is made, so that showing it can pick the system up.
  defs->SetRefSysEPSG(2400);
  TfrmGPSCollarImport frm;
  {
    ScopedScriptedQuestions questions;
    // Showing the window asks for a database at once; the empty list stands for a cancelled
    // dialog.
    questions->ExpectOpenFile({}, QStringLiteral("Ange databas med GPS-positioner"));
    frm.show();
  }
  EXPECT_EQ(frm.GPSCollars().EPSG(), 2400);
  TzkCSSelectPanel *cs = zkCSSelectPanel(zkDefs);
  ASSERT_NE(cs, nullptr);
  // The chooser is one shared panel that moves into the window while it is shown and leaves again
  // when it is hidden.
  EXPECT_EQ(cs->parentWidget(), frm.panCSSelect);
  cs->rbCSSelectSweRef99->click();
  EXPECT_EQ(frm.GPSCollars().EPSG(), 3006);
  frm.hide();
  EXPECT_NE(cs->parentWidget(), frm.panCSSelect);
  // The click still works on the panel itself, but must no longer reach this window, which stays
  // at 3006.
  cs->rbCSSelectRT90->click();
  EXPECT_EQ(frm.GPSCollars().EPSG(), 3006) << "a chooser given back no longer sets the window's system";
}

TEST_F(CollarImportWindow, TheSettingsComeBackInTheNextWindow) {
  {
    TfrmGPSCollarImport frm;
    frm.GPSCollars().SetDBPath(path);
    frm.cbGPSCollarsSaveYear->setChecked(false);
    frm.edtFileName->setText(QStringLiteral("Ren"));
    frm.cbDoLines->setChecked(false);
    frm.PointsDirSet(dir.file("p"));
    frm.LinesDirSet(dir.file("l"));
  }
  // Made after the first window is destroyed, so its values can come only from the stored
  // settings.
  TfrmGPSCollarImport frm;
  EXPECT_EQ(frm.GPSCollars().DBPath(), path);
  EXPECT_FALSE(frm.cbGPSCollarsSaveYear->isChecked());
  // The box the first window left alone keeps its default.
  EXPECT_TRUE(frm.cbGPSCollarsSaveRD->isChecked());
  EXPECT_EQ(frm.edtFileName->text(), QStringLiteral("Ren"));
  EXPECT_FALSE(frm.GPSCollars().DoLines());
  EXPECT_TRUE(frm.GPSCollars().DoPoints());
  EXPECT_EQ(frm.GPSCollars().PointsDir(), dir.file("p"));
  EXPECT_EQ(frm.lblLinesDir->text(), QDir::toNativeSeparators(dir.file("l")));
  frm.PointsDirSet(QString());
  EXPECT_EQ(frm.lblPointsDir->text(), QStringLiteral("Ingen mapp vald"));
  // A folder's name is shown as written, whatever it holds.
  frm.PointsDirSet(dir.file("<b>fet</b>"));
  // Qt's automatic format would take the tags in this name as markup and show bold text instead of
  // the name.
  EXPECT_EQ(frm.lblPointsDir->textFormat(), Qt::PlainText);
}

}  // namespace
