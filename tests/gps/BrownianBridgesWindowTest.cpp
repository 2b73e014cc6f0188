/*
 * Drives the home range window as a user would, through its fields, buttons and menus, and reads
 * the outcome from its status text, its log and the files it writes. Collar shapefiles are put in
 * a viewer, the window lists them once it has its legend, and the chosen layer fills in the name,
 * period and grid of the component behind BB(). Batch orders travel through a text file of
 * sections that the window both writes and runs. The legend used here records what the window adds
 * to the map, and scripted questions answer its message boxes, which have to be announced before
 * the click that raises them.
 */
#include "TestSupport.h"
#include "TimeSerieSupport.h"
#include "WindowSupport.h"
#include "gps/widgets/FBrownianBridges.h"
#include "gps/widgets/FLandUse.h"
#include "gps/zkIniSections.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/widgets/GisViewer.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cmath>

using mirvalo::test::ScopedScriptedQuestions;

namespace {

using gps_window_test::TreeLegend;

// Writes an hourly track from 06:00 that changes between two places 3 km apart after every sixth
// fix. With 12 fixes the last one is at 17:00, with 6 at 11:00, which the tests use as the layer's
// period.
QString rivoWindowCollar(const QString &dir, const QString &name, int fixes, double hoursStep = 1) {
  QDir().mkpath(dir);
  const QString path = QDir(dir).filePath(name + QStringLiteral(".shp"));
  TGIS_LayerSHP lay;
  lay.Build(path, GisNoWorld(), TGIS_ShapeType::Point);
  lay.AddField(QStringLiteral("TimeStamp"), TGIS_FieldType::String, 24);
  const TDateTime t0 = timeserie_test::at("2021-01-01 06:00:00");
  for (int i = 0; i < fixes; ++i) {
    const double cx = (i / 6) % 2 ? 503000 : 500000;
    timeserie_test::point(lay, cx + 300 * std::sin(i * 1.7), 7000000 + 300 * std::cos(i * 2.3),
                          QStringLiteral("TimeStamp"), zkDateTime::TimeAsString(t0 + i * hoursStep / 24));
  }
  lay.SaveAll();
  return path;
}

// Gives the same closed triangle at every call, whatever the input, so tests of the window's own
// steps need no R.
QString rivoWindowFake(const QString &dir) {
  const QString path = QDir(dir).filePath(QStringLiteral("fake-rscript"));
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write("#!/bin/sh\nprintf 'Sig1=4.5\\n\"E\" \"N\"\\n500000 7000000\\n500000 7001000\\n501000 7001000\\n500000 7000000\\n' "
          "> R_RIVO_OutData.txt\n");
  // The text has to leave the buffer before the file is started as a program.
  f.close();
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return path;
}

// Sets up a viewer and legend for the window without the main program. The members' order matters:
// they are destroyed from the last to the first, so the legend goes before defs_, which points to
// it.
class BrownianBridgesWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    window_.resize(500, 500);
    // The parent widget owns the viewer and deletes it, so viewer_ is a plain pointer.
    viewer_ = new TGIS_ViewerWnd(&window_);
    viewer_->setGeometry(0, 0, 500, 500);
    defs_.SetViewer(viewer_, viewer_);
    defs_.SetLegendSteps(&legend_);
  }
  // Takes the pointer back while legend_ still exists.
  void TearDown() override { defs_.SetLegendSteps(nullptr); }
  // The viewer takes over the layer. Tests call this before SetLegend, after which the layer is
  // expected in the window's list.
  void collarInMap(const QString &path) {
    auto lay = std::make_unique<TGIS_LayerSHP>();
    lay->SetPath(path);
    lay->Open();
    viewer_->Add(std::move(lay));
  }
  // Compares whole lines, leading spaces included, as the lines of a part begin with two.
  static bool logHas(const TfrmBrownianBridges &frm, const QString &line) {
    return frm.memoLog->toPlainText().split(QLatin1Char('\n')).contains(line);
  }

  mirvalo::test::TempDir tmp_;
  gps_window_test::WindowDefs defs_;
  QWidget window_;
  TGIS_ViewerWnd *viewer_ = nullptr;
  TreeLegend legend_;
};

}  // namespace

// Without a layer the window still opens and tells why its list is empty. Its order file is then
// R_RIVO_Arg.txt in the program's own file folder, until SetCmdPath names another.
TEST_F(BrownianBridgesWindowTest, AMapWithoutCollarLayersListsNothingAndSaysSo) {
  TfrmBrownianBridges frm;
  frm.SetLegend(&legend_);
  EXPECT_EQ(frm.cmbLayerIn->count(), 0);
  EXPECT_EQ(frm.StatusText(), QStringLiteral("Inga aktiva teman med positioner funna i innehållsförteckningen ..."));
  EXPECT_EQ(frm.lblCmdPath->text(), QDir::toNativeSeparators(QDir(defs_.MyAppFiles()).filePath(QStringLiteral("R_RIVO_Arg.txt"))));
}

// Choosing the layer fills the period from its first and last fix, 06:00 and 17:00 for twelve
// hourly ones. CheckInput then stops at the first fault it meets and puts that message in the
// status text, so each fault is tried with the other fields in order.
TEST_F(BrownianBridgesWindowTest, TheChosenLayerSetsPeriodNameAndGridAndEveryCheckStopsAtItsField) {
  collarInMap(rivoWindowCollar(tmp_.file(QStringLiteral("data")), QStringLiteral("Ren 1"), 12));
  TfrmBrownianBridges frm;
  frm.SetLegend(&legend_);
  ASSERT_EQ(frm.cmbLayerIn->count(), 1);
  EXPECT_EQ(frm.edtName->text(), QStringLiteral("Ren 1"));
  EXPECT_EQ(frm.dtpFrom->dateTime(), QDateTime(QDate(2021, 1, 1), QTime(6, 0)));
  EXPECT_EQ(frm.dtpTo->dateTime(), QDateTime(QDate(2021, 1, 1), QTime(17, 0)));
  EXPECT_TRUE(frm.btnArstidFromTo->isEnabled());
  // Rows come before columns, so the Y size is printed first.
  EXPECT_EQ(frm.hdrGridSize->text(), QString::asprintf("Gridstorlek: %d rader * %d kolumner", frm.BB().GridSizeY(), frm.BB().GridSizeX()));
  frm.edtCellSize->setText(QStringLiteral("100"));
  // A changed text reaches the component at once, without any button or check in between.
  EXPECT_EQ(frm.BB().CellSize(), 100);
  EXPECT_EQ(frm.edtSigma1->text(), QStringLiteral("Auto"));
  EXPECT_FALSE(frm.edtSigma1->isEnabled());
  ASSERT_TRUE(frm.CheckInput()) << frm.StatusText().toStdString();
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, QStringLiteral("Körningen uppdelad i 1 delsteg (maximalt avstånd)"));
    frm.btnDistMaxTestClick();
  }

  struct Case {
    QLineEdit *Field;
    const char *Text;
    const char *Message;
  };
  frm.cbSigmaAuto->setChecked(false);
  // In Qt setChecked does not emit clicked, so the click handler is called by hand. It replaces
  // "Auto" with the component's own sigma1.
  frm.cbSigmaAutoClick();
  EXPECT_EQ(frm.edtSigma1->text(), QStringLiteral("4.5"));
  const Case cases[] = {
      {frm.edtCellSize, "0", "Cellstorlek måste minst vara 1"},
      {frm.edtLevel, "4", "Konturnivå måste minst vara i intervallet 5 - 100"},
      {frm.edtTimeDistMax, "0", "Maximalt tidavstånd måste anges"},
      {frm.edtDistMax, "-5", "Maximalt avstånd måste anges"},
      {frm.edtSigma1, "x", "Sigma1 måste vara större än 0"},
      {frm.edtSigma2, "0,0", "Sigma2 måste vara större än 0"},
  };
  // The field gets its old text back after each case, or the next message could come from the
  // previous fault.
  for (const Case &c : cases) {
    const QString before = c.Field->text();
    c.Field->setText(QString::fromUtf8(c.Text));
    EXPECT_FALSE(frm.CheckInput()) << c.Message;
    EXPECT_EQ(frm.StatusText(), QString::fromUtf8(c.Message));
    c.Field->setText(before);
  }
  // Spaces around a number are removed in the field itself, and a decimal comma is read like a
  // point: " 2,5 " is shown as "2,5" and reaches the component as 2.5.
  frm.edtSigma1->setText(QStringLiteral(" 2,5 "));
  ASSERT_TRUE(frm.CheckInput());
  EXPECT_EQ(frm.edtSigma1->text(), QStringLiteral("2,5"));
  EXPECT_DOUBLE_EQ(frm.BB().Sigma1, 2.5);
  frm.dtpTo->setDateTime(frm.dtpFrom->dateTime().addSecs(-1));
  EXPECT_FALSE(frm.CheckInput());
  EXPECT_EQ(frm.StatusText(), QStringLiteral("Tid fr o m tid måste vara före tid t o m"));
  // The period is still the wrong one set above, yet the message is about R: the program is looked
  // for before the period is checked.
  frm.BB().Path2Exe.clear();
  EXPECT_FALSE(frm.CheckInput());
  EXPECT_EQ(frm.StatusText(), QStringLiteral("Hittar ingen installation av R. Installera R eller ange programmet i "
                                             "Inställningar → Externa program → R-program (Rscript)."));
}

// A pasted time is taken when it lies inside the picker's limits; one outside them, or text that
// is no time, leaves the picker as it was.
TEST_F(BrownianBridgesWindowTest, PastedTimesInsideThePickersLimitsAreTaken) {
  collarInMap(rivoWindowCollar(tmp_.file(QStringLiteral("data")), QStringLiteral("Ren 1"), 6));
  TfrmBrownianBridges frm;
  frm.SetLegend(&legend_);
  QClipboard *clip = QApplication::clipboard();
  const QString saved = clip->text();
  // The clipboard is shared with the whole desktop session, so its text is put back however the
  // test ends, also after a failed ASSERT.
  mirvalo::test::AtScopeEnd restore([clip, saved] { clip->setText(saved); });
  const std::pair<const char *, QDateTime> cases[] = {
      {"2021-01-01 08:30:00", QDateTime(QDate(2021, 1, 1), QTime(8, 30))},
      {"2025-01-01 08:30:00", QDateTime(QDate(2021, 1, 1), QTime(6, 0))},  // outside: unchanged
      {"ingen tid", QDateTime(QDate(2021, 1, 1), QTime(6, 0))},
  };
  for (const auto &[text, expected] : cases) {
    // Every case starts from 06:00, so an unchanged picker shows that value and not the previous
    // case's.
    frm.dtpFrom->setDateTime(QDateTime(QDate(2021, 1, 1), QTime(6, 0)));
    clip->setText(QString::fromLatin1(text));
    // The menu shows the clipboard's text, which is therefore set before the menu is made. The
    // caller owns the menu and deletes it.
    QMenu *menu = frm.PasteMenu(frm.dtpFrom);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Klistra in: ") + QString::fromLatin1(text));
    menu->actions()[0]->trigger();
    EXPECT_EQ(frm.dtpFrom->dateTime(), expected) << text;
    delete menu;
  }
  clip->clear();
  // With an empty clipboard the menu keeps its one entry, but disabled.
  std::unique_ptr<QMenu> empty(frm.PasteMenu(frm.dtpTo));
  EXPECT_EQ(empty->actions()[0]->text(), QStringLiteral("Klistra in: <>"));
  EXPECT_FALSE(empty->actions()[0]->isEnabled());
}

// A season counts whole days: it begins at midnight and ends at the last millisecond of its final
// day. The pickers refuse times outside their limits, so the limits must be widened before the
// season's times can be set.
TEST_F(BrownianBridgesWindowTest, ASeasonSetsWholeDaysAndWidensThePickersLimits) {
  collarInMap(rivoWindowCollar(tmp_.file(QStringLiteral("data")), QStringLiteral("Ren 1"), 6));
  TfrmBrownianBridges frm;
  frm.SetLegend(&legend_);
  TzkMinPeriod season;
  season.Start() = TzkMittDatum(2020, 12, 20);
  season.Stopp() = TzkMittDatum(2021, 1, 1);
  frm.ArstidPeriodSelect(&season);
  EXPECT_EQ(frm.dtpFrom->dateTime(), QDateTime(QDate(2020, 12, 20), QTime(0, 0)));
  EXPECT_EQ(frm.dtpTo->dateTime(), QDateTime(QDate(2021, 1, 1), QTime(23, 59, 59, 999)));
  EXPECT_EQ(frm.dtpFrom->minimumDateTime(), QDateTime(QDate(2020, 12, 20), QTime(0, 0)));
  // The upper limit lies a day after the last fix at 11:00. The season ends before that, so only
  // the lower limit had to move.
  EXPECT_EQ(frm.dtpTo->maximumDateTime(), QDateTime(QDate(2021, 1, 2), QTime(11, 0)));
  // The period change took the new period: the run covers it.
  EXPECT_DOUBLE_EQ(frm.BB().Start, timeserie_test::at("2020-12-20"));
}

// Four clicks raise three questions, as the first order's name is still free. Two answers of no
// add "Ren 1#1" and "Ren 1#2"; the final yes writes over "Ren 1" with the new cell size of 75 and
// leaves the numbered ones at 50.
TEST_F(BrownianBridgesWindowTest, ABatchOrderOfAKnownNameIsReplacedOrNumbered) {
  const QString collar = rivoWindowCollar(tmp_.file(QStringLiteral("data")), QStringLiteral("Ren 1"), 6);
  collarInMap(collar);
  TfrmBrownianBridges frm;
  frm.SetLegend(&legend_);
  frm.SetCmdPath(tmp_.file(QStringLiteral("batch/orders.txt")));
  const QString ask = QStringLiteral("Ren 1 finns upplagt redan. Ska det ersättas (om inte skapas ytterligare en beställning)?");
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrNo, ask).ExpectMessage(mrNo, ask).ExpectMessage(mrYes, ask);
    frm.btnCmdAddClick();
    frm.btnCmdAddClick();
    frm.btnCmdAddClick();
    frm.edtCellSize->setText(QStringLiteral("75"));
    frm.btnCmdAddClick();
  }
  TzkIniSections ini;
  ASSERT_TRUE(ini.Load(frm.CmdPath()));
  EXPECT_EQ(ini.Sections(), (QStringList{"Ren 1", "Ren 1#1", "Ren 1#2"}));
  EXPECT_EQ(ini.Value(QStringLiteral("Ren 1"), QStringLiteral("CellSize")), QStringLiteral("75"));
  EXPECT_EQ(ini.Value(QStringLiteral("Ren 1#1"), QStringLiteral("CellSize")), QStringLiteral("50"));
  // The period is that of the six fixes, 06:00 to 11:00. Sigma1 is stored as the word "Auto" while
  // it is to be estimated, beside the SigmaAuto key.
  const std::pair<const char *, const char *> keys[] = {
      {"From", "2021-01-01 06:00:00"}, {"Tom", "2021-01-01 11:00:00"}, {"ContourLevel", "95"}, {"SigmaAuto", "1"},
      {"Sigma1", "Auto"}, {"Sigma2", "10.0"}, {"Add2Viewer", "1"}};
  for (const auto &[key, value] : keys)
    EXPECT_EQ(ini.Value(QStringLiteral("Ren 1#2"), QLatin1String(key)), QString::fromLatin1(value)) << key;
  EXPECT_EQ(ini.Value(QStringLiteral("Ren 1#2"), QStringLiteral("Path")), collar);
}

// The orders give only some of their keys, and the rest must fall back to the layer's times and
// the window's settings. "Ren 2" points to a file that does not exist; it is logged and the batch
// goes on with the third order.
TEST_F(BrownianBridgesWindowTest, ABatchRunGoesOnPastAMissingFileAndTakesTheLayersTimesByDefault) {
  const QString a = rivoWindowCollar(tmp_.file(QStringLiteral("a")), QStringLiteral("Ren 1"), 6);
  const QString c = rivoWindowCollar(tmp_.file(QStringLiteral("c")), QStringLiteral("Ren 3"), 6);
  const QString missing = tmp_.file(QStringLiteral("b/Ren 2.shp"));
  TzkIniSections ini;
  ini.SetValue(QStringLiteral("Ren 1"), QStringLiteral("Path"), a);
  ini.SetValue(QStringLiteral("Ren 2"), QStringLiteral("Path"), missing);
  ini.SetValue(QStringLiteral("Ren 3"), QStringLiteral("Path"), c);
  ini.SetValue(QStringLiteral("Ren 3"), QStringLiteral("From"), QStringLiteral("2021-01-01 08:00:00"));
  ini.SetValue(QStringLiteral("Ren 3"), QStringLiteral("CellSize"), QStringLiteral("100"));
  const QString orders = tmp_.file(QStringLiteral("orders.txt"));
  ini.Save(orders);

  TfrmBrownianBridges frm;
  frm.SetLegend(&legend_);
  frm.SetCmdPath(orders);
  // Replaces the program the window found by itself, so the batch also runs where R is not
  // installed.
  frm.BB().Path2Exe = rivoWindowFake(tmp_.path());
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrYes, QStringLiteral("Ska RIVO beräknas enligt masskörning?"));
    frm.btnCmdRunClick();
  }
  const QStringList log = frm.memoLog->toPlainText().split(QLatin1Char('\n'));
  const int gone = int(log.indexOf(QStringLiteral("Sökvägen saknas: ") + missing));
  // The lines after this one are looked up from its index, so the test ends here when it was not
  // found.
  ASSERT_GE(gone, 0) << frm.memoLog->toPlainText().toStdString();
  EXPECT_EQ(log.value(gone + 1), QString());
  // The closing line is written for the missing file too, which makes three of them for three
  // orders.
  EXPECT_EQ(log.value(gone + 2), QStringLiteral("Masskörning klar"));
  EXPECT_TRUE(log.contains(QStringLiteral("Masskörning för (3/3): Ren 3.shp")));
  EXPECT_EQ(log.count(QStringLiteral("Masskörning klar")), 3);
  // Both home ranges entered the map under "RIVO", each with its points.
  ASSERT_EQ(legend_.Added.size(), 4) << legend_.Added.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(QFileInfo(legend_.Added[0]).fileName(),
            QStringLiteral("Ren 1 2021-01-01 06_00_00 2021-01-01 11_00_00 Sigma(4,50 10,00) Level(95) Cell(50,0).shp"));
  // The order's own From and cell size show in the name, while the end at 11:00 comes from the
  // layer.
  EXPECT_EQ(QFileInfo(legend_.Added[2]).fileName(),
            QStringLiteral("Ren 3 2021-01-01 08_00_00 2021-01-01 11_00_00 Sigma(4,50 10,00) Level(95) Cell(100,0).shp"));
  EXPECT_NE(legend_.FindNode(QStringLiteral("RIVO")), nullptr);
  // Two collar files were run, yet the list ends with one entry.
  EXPECT_EQ(frm.cmbLayerIn->count(), 1);
}

// An order keeps its own period even where it reaches past the layer's days, as a season chosen
// by hand does; one whose period holds no position of the layer is told and skipped.
TEST_F(BrownianBridgesWindowTest, ABatchOrderRunsWithItsOwnPeriodOrIsSkippedWhenTheLayerHasNoneThere) {
  const QString a = rivoWindowCollar(tmp_.file(QStringLiteral("a")), QStringLiteral("Ren 1"), 6);
  TzkIniSections ini;
  // Both orders use the same collar file, whose fixes all lie on 2021-01-01. The first period
  // reaches past that day on both sides, the second lies a year later.
  const struct {
    const char *Section, *From, *Tom;
  } orders[] = {{"vid", "2020-12-20 00:00:00", "2021-01-05 23:59:59"}, {"utanför", "2022-01-01 00:00:00", "2022-02-01 00:00:00"}};
  for (const auto &o : orders) {
    // The section names may have Swedish letters and are read as UTF-8; the times are plain ASCII.
    const QString s = QString::fromUtf8(o.Section);
    ini.SetValue(s, QStringLiteral("Path"), a);
    ini.SetValue(s, QStringLiteral("From"), QLatin1String(o.From));
    ini.SetValue(s, QStringLiteral("Tom"), QLatin1String(o.Tom));
  }
  const QString path = tmp_.file(QStringLiteral("orders.txt"));
  ini.Save(path);
  TfrmBrownianBridges frm;
  frm.SetLegend(&legend_);
  frm.SetCmdPath(path);
  frm.BB().Path2Exe = rivoWindowFake(tmp_.path());
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrYes, QStringLiteral("Ska RIVO beräknas enligt masskörning?"));
    frm.btnCmdRunClick();
  }
  // A run adds its home range and its points, so two entries mean that only the first order ran.
  ASSERT_EQ(legend_.Added.size(), 2) << frm.memoLog->toPlainText().toStdString();
  // The name has the order's period and not the layer's. Midnight is written as the date alone,
  // while 23:59:59 keeps its clock time.
  EXPECT_TRUE(QFileInfo(legend_.Added[0]).fileName().startsWith(QStringLiteral("Ren 1 2020-12-20 2021-01-05 23_59_59 ")))
      << legend_.Added[0].toStdString();
  EXPECT_TRUE(logHas(frm, QStringLiteral("Fel: Ren 1.shp har inga positioner mellan 2022-01-01 och 2022-02-01")))
      << frm.memoLog->toPlainText().toStdString();
}

// The first window stands in a block of its own, so it is gone, with its settings stored, before
// the second one reads them. The stored sigma1 must reach the component as well as the field.
TEST_F(BrownianBridgesWindowTest, ASavedSigma1ComesBackAsTheComponentsValue) {
  {
    TfrmBrownianBridges frm;
    frm.cbSigmaAuto->setChecked(false);
    // The handler fills the field with the component's value, so the new text has to be entered
    // after it.
    frm.cbSigmaAutoClick();
    frm.edtSigma1->setText(QStringLiteral("7.5"));
    frm.edtLevel->setText(QStringLiteral("80"));
  }
  TfrmBrownianBridges frm;
  EXPECT_FALSE(frm.cbSigmaAuto->isChecked());
  EXPECT_EQ(frm.edtSigma1->text(), QStringLiteral("7.5"));
  EXPECT_DOUBLE_EQ(frm.BB().Sigma1, 7.5);
  EXPECT_EQ(frm.edtLevel->text(), QStringLiteral("80"));
}

// The whole way with the real Rscript: a run from the map's layer, the result placed in the map,
// then statistics written into that result and read back from disk.
TEST_F(BrownianBridgesWindowTest, ACollarLayerGivesAHomeRangeInTheMapWhoseStatisticsReadBack) {
  if (QStandardPaths::findExecutable(QStringLiteral("Rscript")).isEmpty()) GTEST_SKIP() << "Rscript is not installed";
  collarInMap(rivoWindowCollar(tmp_.file(QStringLiteral("data")), QStringLiteral("Ren 9"), 48));
  TfrmBrownianBridges frm;
  frm.SetLegend(&legend_);
  frm.edtCellSize->setText(QStringLiteral("100"));
  frm.btnExecuteClick();
  ASSERT_EQ(legend_.Added.size(), 2) << frm.memoLog->toPlainText().toStdString();
  const QString rivo = legend_.Added[0];
  EXPECT_TRUE(legend_.Added[1].endsWith(QLatin1String("_P.shp")));
  EXPECT_TRUE(logHas(frm, QStringLiteral("  1/1: R avslutat på ett korrekt sätt")));

  // The home range shown in the map gets the statistics' look before the map is drawn again.
  auto rivoLayer = std::make_unique<TGIS_LayerSHP>();
  rivoLayer->SetName(QStringLiteral("RIVO"));
  rivoLayer->SetPath(rivo);
  rivoLayer->Open();
  // The viewer takes over the layer in the next step, so a plain pointer is kept for reading its
  // look later.
  TGIS_LayerVector *shown = rivoLayer.get();
  viewer_->Add(std::move(rivoLayer));
  // Stays -1 if the map is never refreshed, which the check for 50 then shows.
  int drawnTransparency = -1;
  TGIS_Color drawnColour;
  // Notes the look at the moment the map is drawn again; reading it after the click could not tell
  // whether it was set in time.
  legend_.OnRefresh = [&] {
    drawnTransparency = shown->Transparency();
    drawnColour = shown->Params()->Area.Color;
  };
  frm.btnStat->click();
  // The function refers to local variables of this test, while legend_ lives on after them.
  legend_.OnRefresh = nullptr;
  EXPECT_EQ(drawnTransparency, 50);
  EXPECT_EQ(drawnColour.ARGB, TGIS_Color::FromRGB(128, 0, 128).ARGB);
  EXPECT_TRUE(logHas(frm, QStringLiteral("Statistik ok: ") + QDir::toNativeSeparators(rivo)))
      << frm.memoLog->toPlainText().toStdString();
  // The statistics add one entry of their own to the home range and its points.
  EXPECT_EQ(legend_.Added.size(), 3);
  // A fresh layer reads the file, so the figures checked are those that were saved, not those held
  // by the layer in the map.
  TGIS_LayerSHP lay;
  lay.SetPath(rivo);
  lay.Open();
  int positions = 0;
  double ha = 0;
  for (TGIS_Shape *s : lay.Loop()) {
    positions += s->GetFieldAsInteger(QStringLiteral("AntPos"));
    ha += s->GetField(QStringLiteral("ArelHA")).toDouble();
    EXPECT_GT(s->GetField(QStringLiteral("RenTimKM2")).toDouble(), 0);
  }
  // The level of 95 % may leave a few positions outside, hence more than 40 and not all 48. More
  // than 48 would mean that a position was counted in two polygons.
  EXPECT_GT(ha, 10);
  EXPECT_GT(positions, 40);
  EXPECT_LE(positions, 48);
}
