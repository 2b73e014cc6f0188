// The export window: the pages each mode goes through, the choices it stores and the ones a mode
// only forces for its own run, and the refusals that keep the user on a page.
#include "../OutputTestSupport.h"
#include "core/zkCDDVD.h"
#include "core/zkDefs.h"
#include "output/widgets/FRBPExport.h"
#include "output/zkRBPStat.h"
#include "plan/zkSameByar.h"
#include "platform/Registry.h"
#include "TestSupport.h"
#include "kit/formats/GisLayerSHP.h"
#include "tools/demodata/zkDemoData.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStatusBar>

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

// Joins a list into one text because the test framework prints a line by line difference for
// strings of several lines, which makes a wrong page order easy to read.
std::string joinLines(const QStringList &lst) { return lst.join(u'\n').toStdString(); }

// Starts each test from a window with no stored export settings and one sameby whose set is empty.
// Tests drive the window through ModeSet and btnClick, then compare the page shown, the status
// text and the values in FExport. Since settings live in the registry and the hooks and drive
// source are shared by the whole process, the fixture clears the first and puts the other two
// back.
class RBPExportWizardTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Cleared before as well as after each test: the window reads this key when it is built, so a
    // leftover mode or choice would change what the first page shows.
    TRegistry().DeleteKey(zkDefs->KeyAppExport());
    // The lambda holds a pointer to the fixture. keep_ saved the earlier hooks when the fixture
    // was built and puts them back when it goes, so the lambda is not left behind.
    zkOutputHooks().PosDBLocalDefaultPath = [this] { return data_.file(QStringLiteral("Positioner/Positions.sqlite")); };
  }
  void TearDown() override { TRegistry().DeleteKey(zkDefs->KeyAppExport()); }

  // A window over one sameby's (empty) export set.
  std::unique_ptr<TfrmRBPExport> window() {
    auto frm = std::make_unique<TfrmRBPExport>();
    auto set = std::make_unique<TzkRBPExportSameBy>();
    set->SetBy(&by_);
    frm->FExport->SameByar()->Add(std::move(set));
    // Called by hand after the set is in place, so that the window fills its pages with a sameby
    // already there.
    frm->FormShow();
    return frm;
  }
  // Lists pages in the order of the page stack, by object name. It asks which pages the mode uses
  // and does not press any button, so it says nothing about a page being passed over on the way.
  QStringList pagesInUse(const TfrmRBPExport &frm) const {
    QStringList lst;
    for (int i = 0; i < frm.pcExport->count(); ++i)
      if (frm.PageInUse(frm.pcExport->widget(i))) lst << frm.pcExport->widget(i)->objectName();
    return lst;
  }

  // Must come before defs_, whose initialiser uses its path.
  TempDir data_;
  PlanDefs defs_{data_.path(), 3006};
  ScopedRestore<TzkOutputHooks, TzkDriveSource> keep_{zkOutputHooks(), TzkCDDVD::Source()};
  TzkSameBy by_{QStringLiteral("Exempelby"), QStringLiteral("X1"), 12};
};

TEST_F(RBPExportWizardTest, FirstStartShowsTheInternalExportWithAllSeasonsAndBurning) {
  // What is checked here are the defaults, which hold only because SetUp deleted the stored
  // settings.
  auto frm = window();
  EXPECT_EQ(frm->PageCur(), frm->tsExportMode);
  EXPECT_TRUE(frm->rbExportInternal->isChecked());
  EXPECT_EQ(frm->FExport->Mode(), emInternal);
  for (QCheckBox *cb : frm->cbArstid) EXPECT_TRUE(cb->isChecked()) << cb->text().toStdString();
  EXPECT_TRUE(frm->cbBurnResult->isChecked());
  EXPECT_EQ(frm->windowTitle(), QStringLiteral("Export av renbruksplaner: Export av alla data"));
  EXPECT_FALSE(frm->btnPrev->isEnabled());
  // Export is out of reach on the first page; the user has to go through the mode's pages first.
  EXPECT_FALSE(frm->btnExport->isEnabled());
}

TEST_F(RBPExportWizardTest, EachModeGoesThroughItsOwnPages) {
  // These two pages end every mode's sequence, so the table lists just what comes before them.
  const QStringList end = {QStringLiteral("tsConfirm"), QStringLiteral("tsResult")};
  // The header tells what the mode writes: the internal and external exports make a folder, the
  // other four a single file.
  const struct {
    TRBPExportMode Mode;
    QStringList Pages;
    const char *Header;
  } cases[] = {
      {emInternal, {"tsExportMode", "tsOptions", "tsOutDirName"}, "Mappnamn:"},
      {emExternal, {"tsExportMode", "tsOptions", "tsOutDirName"}, "Mappnamn:"},
      {emKML, {"tsExportMode", "tsOptions", "tsOutDirName"}, "Filnamn:"},
      {emReport, {"tsExportMode", "tsOutDirName", "tsExportSummarySettings", "tsGPS"}, "Filnamn:"},
      {emBetesSyn, {"tsExportMode", "tsOutDirName", "tsBetesSyn", "tsBurnResult"}, "Filnamn:"},
      {emLavInv, {"tsExportMode", "tsOutDirName"}, "Filnamn:"},
  };
  // One window serves all the modes, so anything a mode leaves behind would show up in the next
  // case.
  auto frm = window();
  for (const auto &c : cases) {
    SCOPED_TRACE(int(c.Mode));
    frm->ModeSet(c.Mode);
    EXPECT_EQ(joinLines(pagesInUse(*frm)), joinLines(c.Pages + end));
    // With a single sameby in the export, its own output name and the one of the whole export must
    // agree.
    EXPECT_EQ(frm->FExport->OutDirName(), frm->FExport->SameByar()->ByGet(0)->OutDirName());
    EXPECT_FALSE(frm->FExport->OutDirName().isEmpty());
    // The case before ended on the folder page, so the walk is taken back to the first page.
    frm->btnClick(frm->btnStart);
    frm->btnClick(frm->btnNext);
    while (frm->PageCur() != frm->tsOutDirName) frm->btnClick(frm->btnNext);
    EXPECT_EQ(frm->lblOutDirNameHeader->text(), QString::fromLatin1(c.Header));
    EXPECT_EQ(frm->lblOutDirName->text(), frm->FExport->OutDirName());
  }
}

// A mode that always clips or always drops images does so for its run only: the stored choices
// stay the user's.
TEST_F(RBPExportWizardTest, LookingAtAModeNeverOverwritesTheStoredChoices) {
  {
    // The window lives in its own block, so the stored values are read after it is gone.
    auto frm = window();
    frm->ModeSet(emReport);
    // Going from report back to internal must bring back the user's values, not keep those the
    // report forced.
    frm->ModeSet(emInternal);
    EXPECT_FALSE(frm->FExport->DoClip);
    EXPECT_TRUE(frm->FExport->InvPktAddImg);
    // Ends in report mode, the one that forces clipping. The stored mode must then say report
    // while the stored DoClip stays false.
    frm->ModeSet(emReport);
  }
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(zkDefs->KeyAppExport()));
  EXPECT_FALSE(reg.ReadBool(QStringLiteral("DoClip")));
  EXPECT_TRUE(reg.ReadBool(QStringLiteral("InvPktAddImg")));
  EXPECT_EQ(reg.ReadInteger(QStringLiteral("ExportMode")), int(emReport));
  auto again = window();
  EXPECT_EQ(again->FExport->Mode(), emReport);
  EXPECT_TRUE(again->rbExportReport->isChecked());
  // The reopened window is in report mode again, yet the box shows the user's choice and not what
  // the report will do.
  EXPECT_FALSE(again->cbClip->isChecked());
}

// The legend turns the topographic web background on before the window shows: its box says so,
// and unticking it turns the background off again.
TEST_F(RBPExportWizardTest, TheTopographicBackgroundTheLegendChoseShowsTicked) {
  // Built by hand and not with window(), because the flag has to be set before FormShow runs.
  TfrmRBPExport frm;
  auto set = std::make_unique<TzkRBPExportSameBy>();
  set->SetBy(&by_);
  frm.FExport->SameByar()->Add(std::move(set));
  frm.FbBackgroundLMTopoWeb = true;
  frm.FormShow();
  EXPECT_TRUE(frm.cbLMTopoWeb->isChecked());
  frm.cbLMTopoWeb->setChecked(false);
  EXPECT_FALSE(frm.FbBackgroundLMTopoWeb);
}

TEST_F(RBPExportWizardTest, ReportPassesOverTheGpsPageUnlessPositionsAreAsked) {
  auto frm = window();
  frm->ModeSet(emReport);
  frm->cbDoGPS->setChecked(false);
  QStringList seen;
  // Records each page after the press, so the starting page is not in the list and the
  // confirmation page is its last entry.
  while (frm->PageCur() != frm->tsConfirm) {
    frm->btnClick(frm->btnNext);
    seen << frm->PageCur()->objectName();
  }
  EXPECT_EQ(joinLines(seen), joinLines({"tsOutDirName", "tsExportSummarySettings", "tsConfirm"}));
  // Going back must pass over the GPS page too, or the user would land on a page never seen on the
  // way forward.
  frm->btnClick(frm->btnPrev);
  EXPECT_EQ(frm->PageCur(), frm->tsExportSummarySettings);
  // The report always clips, and says so.
  frm->btnClick(frm->btnNext);
  EXPECT_TRUE(frm->memoConfirm->toPlainText().contains(QStringLiteral("Kärnområden kommer att klippas mot betestrakter")));

  // With positions asked the page is shown, and refuses to go on without a source.
  QDir().mkpath(data_.file(QStringLiteral("Positioner")));
  // Two databases and one text file: the count of 2 further down shows that only the .sqlite files
  // are offered. They are made after the window was built, so the list cannot have been read at
  // that time.
  for (const char *f : {"Positions.sqlite", "Andra.sqlite", "annat.txt"}) {
    QFile file(data_.file(QStringLiteral("Positioner/%1").arg(QString::fromLatin1(f))));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  frm->cbDoStat->setChecked(true);
  frm->cbDoGPS->setChecked(true);
  frm->btnClick(frm->btnStart);
  while (frm->PageCur() != frm->tsGPS) frm->btnClick(frm->btnNext);
  EXPECT_EQ(frm->clbGPS->count(), 2);
  // Nothing is selected yet, so the page must refuse even though sources are listed.
  frm->btnClick(frm->btnNext);
  EXPECT_EQ(frm->PageCur(), frm->tsGPS);
  EXPECT_EQ(frm->StatusText().toStdString(), QString(QStringLiteral("Välj någon källa för positioner ...")).toStdString());
  frm->btnGPSSelectAllClick();
  frm->btnClick(frm->btnNext);
  EXPECT_EQ(frm->PageCur(), frm->tsConfirm);
  EXPECT_TRUE(frm->FExport->DoGPSFromDB);
  // Both selected files are carried over to the export, not just the default one.
  EXPECT_EQ(frm->FExport->ListGPSDB.size(), 2);
}

// "Sida k/n" counts the pages the chosen mode goes through: a passed-over page is no step.
TEST_F(RBPExportWizardTest, TheStepCounterCountsThePagesOfTheChosenMode) {
  // A source has to exist, otherwise the GPS page would have nothing to select and would keep the
  // walk from reaching the confirmation page.
  QDir().mkpath(data_.file(QStringLiteral("Positioner")));
  QFile db(data_.file(QStringLiteral("Positioner/Positions.sqlite")));
  ASSERT_TRUE(db.open(QIODevice::WriteOnly));
  db.close();
  // The counts leave out tsResult. Report has mode, folder, settings and confirmation, 4 in all,
  // and 5 with the GPS page. Betessyn has 5 because its disc page stays in the sequence even with
  // burning unticked.
  const struct {
    TRBPExportMode Mode;
    bool GPS;
    int Pages;
  } cases[] = {
      {emInternal, false, 4}, {emExternal, false, 4}, {emKML, false, 4},  {emReport, false, 4},
      {emReport, true, 5},    {emBetesSyn, false, 5}, {emLavInv, false, 3},
  };
  auto frm = window();
  frm->cbBurnResult->setChecked(false);
  frm->cbDoStat->setChecked(true);
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.Mode) << (c.GPS ? " with GPS" : ""));
    frm->cbDoGPS->setChecked(c.GPS);
    frm->ModeSet(c.Mode);
    frm->btnClick(frm->btnStart);
    QStringList want, seen;
    // For a count of 4 this builds "Sida 1/4" to "Sida 4/4", so both the running number and the
    // total are checked on each page.
    for (int i = 1; i <= c.Pages; ++i) want << QStringLiteral("Sida %1/%2").arg(i).arg(c.Pages);
    // At most five pages are expected, so eight rounds are plenty. If a page refuses, the loop
    // still ends and the two lists differ.
    for (int guard = 0; guard < 8; ++guard) {
      // Takes the part before the colon and trims the leading spaces. It is read before the check
      // for the confirmation page, so that page's step is recorded too.
      seen << frm->panStep->text().section(u':', 0, 0).trimmed();
      if (frm->PageCur() == frm->tsConfirm) break;
      // Without a selected source the GPS page would refuse the Next that follows.
      if (frm->PageCur() == frm->tsGPS) frm->btnGPSSelectAllClick();
      frm->btnClick(frm->btnNext);
    }
    EXPECT_EQ(joinLines(seen), joinLines(want));
  }
  // Asking for positions on the settings page adds their page to the count at once.
  frm->ModeSet(emReport);
  frm->btnClick(frm->btnStart);
  while (frm->PageCur() != frm->tsExportSummarySettings) frm->btnClick(frm->btnNext);
  frm->cbDoGPS->setChecked(false);
  // The page shown stays the third while the total goes from 4 to 5: the text is renewed by the
  // tick itself, without a change of page.
  EXPECT_TRUE(frm->panStep->text().startsWith(QStringLiteral("    Sida 3/4:"))) << frm->panStep->text().toStdString();
  frm->cbDoGPS->setChecked(true);
  EXPECT_TRUE(frm->panStep->text().startsWith(QStringLiteral("    Sida 3/5:"))) << frm->panStep->text().toStdString();
}

TEST_F(RBPExportWizardTest, RefusalsKeepTheUserOnThePage) {
  auto frm = window();
  frm->ModeSet(emKML);
  frm->btnClick(frm->btnNext);
  frm->btnClick(frm->btnNext);
  ASSERT_EQ(frm->PageCur(), frm->tsOutDirName);
  // Only the label is emptied, so the refusal comes from what the page shows.
  frm->lblOutDirName->clear();
  frm->btnClick(frm->btnNext);
  EXPECT_EQ(frm->PageCur(), frm->tsOutDirName);
  EXPECT_EQ(frm->StatusText().toStdString(), QString(QStringLiteral("Filnamn måste anges ...")).toStdString());

  // The disc page: no drive, a drive without a disc, then no staging folder at all.
  struct Case {
    std::vector<TzkDriveInfo> Drives;
    bool Select;
    // An empty text means that the case is accepted and leads to the confirmation page.
    QString Refusal;
  };
  // The second case has no drives but selects row 0. The list still holds a row then, and choosing
  // it counts as a drive that is not ready. The first case selects nothing and gets the other
  // message.
  const Case cases[] = {
      {{}, false, QStringLiteral("Enhet för bränning måste anges ...")},
      {{}, true, QStringLiteral("Angiven enhet ej klar för bränning ...")},
      {{{QStringLiteral("/dev/sr0"), true, true, false}}, true, QStringLiteral("Angiven enhet ej klar för bränning ...")},
      {{{QStringLiteral("/media/skiva"), true, true, true}}, true, QString()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Refusal.toStdString());
    // The case is captured by copy, because the drive source outlives this round of the loop.
    TzkCDDVD::Source() = {[c] { return c.Drives; }, [] { return std::vector<TzkDriveInfo>{}; }};
    frm->ModeSet(emBetesSyn);
    frm->btnClick(frm->btnStart);
    while (frm->PageCur() != frm->tsBurnResult) frm->btnClick(frm->btnNext);
    // The drives have changed under an open window, and the search button makes it read them
    // again.
    frm->btnCDDVDSearch->click();
    ASSERT_GT(frm->lbDrives->count(), 0);
    // Row -1 clears the selection, which could otherwise remain from the case before.
    frm->lbDrives->setCurrentRow(c.Select ? 0 : -1);
    frm->btnClick(frm->btnNext);
    EXPECT_EQ(frm->StatusText().toStdString(), QString(c.Refusal).toStdString());
    EXPECT_EQ(frm->PageCur(), c.Refusal.isEmpty() ? frm->tsConfirm : frm->tsBurnResult);
  }
  // The last case was the accepted one, so its drive is the one stored.
  EXPECT_EQ(frm->FExport->BurnUnit, QStringLiteral("/media/skiva"));
  EXPECT_TRUE(frm->memoConfirm->toPlainText().contains(QStringLiteral("Resultat ska skickas till CD/DVD för bränning")));

  // A staging folder that cannot be made (a file stands where it should be).
  QFile blocker(data_.file(QStringLiteral("fil")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(zkDefs->KeyAppSettings(), true));
  // The path leads through "fil", which is a plain file, so no folder can be created beneath it.
  reg.WriteString(QStringLiteral("CDBurnArea"), data_.file(QStringLiteral("fil/Brännmapp")));
  // The page was accepted before. Going back and forward runs its check again with the new
  // setting, which shows that the staging folder is looked for on each Next.
  frm->btnClick(frm->btnPrev);
  frm->btnClick(frm->btnNext);
  EXPECT_EQ(frm->PageCur(), frm->tsBurnResult);
  EXPECT_EQ(frm->StatusText().toStdString(), QString(QStringLiteral("Hittar ingen mapp att skicka filer för bränning till ...")).toStdString());
  // TearDown deletes the export key only, so this value from the settings key is removed here.
  reg.DeleteValue(QStringLiteral("CDBurnArea"));
}

}  // namespace

namespace {

// The demonstration plan exported in every mode through the window, as a user clicks through it.
class RBPExportWizardDemoTest : public RBPExportWizardTest {
protected:
  // The base class part comes first. It sets up the registry and hooks, and this class then fills
  // the same temporary folder with the demonstration plan and reads the boundary layer from it.
  void SetUp() override {
    RBPExportWizardTest::SetUp();
    ASSERT_TRUE(demo_.Write(data_.path())) << demo_.ErrorText().toStdString();
    zkDefs->SetExportDir(data_.file(QStringLiteral("Export")));
    // Answers 0 for each point, so results do not depend on terrain data. The base class puts the
    // earlier hook back.
    zkOutputHooks().DTMHOH = [](const TGIS_Point &) { return 0; };
    byLay_ = openShapes(TzkDemoData::BoundaryFolder(data_.path()) + QStringLiteral("/sameby.shp"));
  }
  // The window over the demonstration sameby's set, shown.
  void showWithDemoSet(TfrmRBPExport &frm) {
    auto set = std::make_unique<TzkRBPExportSameBy>();
    // A failed assertion leaves only this helper, not the test, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(set->Search4Layers(TzkDemoData::PlanRoot(data_.path())));
    // The set gets a bare pointer, and the fixture keeps ownership of the layer. EnumBy is called
    // after both the plan's layers and this one are in place.
    set->SetlayBy(byLay_.get());
    set->EnumBy();
    set->SetBy(&by_);
    frm.FExport->SameByar()->Add(std::move(set));
    frm.FormShow();
  }
  // "Nästa" up to the confirmation page, each page taking the user on.
  static void nextToConfirm(TfrmRBPExport &frm) {
    while (frm.PageCur() != frm.tsConfirm) {
      QWidget *before = frm.PageCur();
      frm.btnClick(frm.btnNext);
      // Compares the page before and after the press, so a refusal ends the walk at once and
      // reports the status text, where the loop would otherwise not end.
      ASSERT_NE(frm.PageCur(), before) << frm.StatusText().toStdString();
    }
  }
  TzkDemoData demo_;
  // Members of this class are destroyed before those of the base class, so the layer is closed
  // while its folder still exists.
  std::unique_ptr<TGIS_LayerSHP> byLay_;
};

TEST_F(RBPExportWizardDemoTest, EveryModeMakesItsPackageThroughTheWindow) {
  ReportStandIns report;
  const struct {
    TRBPExportMode Mode;
    const char *LastLine;
  } cases[] = {{emInternal, "Export klar"}, {emExternal, "Export klar"},  {emKML, "Export klar"},
               {emReport, "Sammanställningsrapport ok"}, {emBetesSyn, "Export klar"}, {emLavInv, "Export klar"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(int(c.Mode));
    // A new window for each mode, with its own set, so no layers or result text carry over from
    // the mode before.
    TfrmRBPExport frm;
    ASSERT_NO_FATAL_FAILURE(showWithDemoSet(frm));
    frm.ModeSet(c.Mode);
    // Burning is ticked on a first start, and would ask for a drive with a disc in the modes that
    // have the disc page.
    frm.cbBurnResult->setChecked(false);
    ASSERT_NO_FATAL_FAILURE(nextToConfirm(frm));
    frm.btnClick(frm.btnExport);
    EXPECT_EQ(frm.PageCur(), frm.tsResult);
    const QStringList lines = frm.memoResult->toPlainText().split(u'\n');
    EXPECT_EQ(lines.first(), frm.windowTitle());
    const QString out = frm.FExport->OutDirName();
    if (c.Mode == emReport) {
      // The report's line, then the files written.
      ASSERT_EQ(report.saved.size(), 2u);
      // The report adds a line for each saved file after its closing message, so its last three
      // lines are compared and not just the last one.
      const QStringList told{QString::fromUtf8(c.LastLine), TzkRBPStatBetesTrakt::TxtReportSaved(report.saved[0]),
                             TzkRBPStatBetesTrakt::TxtReportSaved(report.saved[1])};
      EXPECT_EQ(lines.mid(lines.size() - 3).join(u'\n').toStdString(), told.join(u'\n').toStdString());
    } else {
      EXPECT_EQ(lines.last().toStdString(), std::string(c.LastLine)) << lines.join(u'\n').toStdString();
    }
    // These modes leave two things: the folder itself and a zip beside it with the same name plus
    // ".zip".
    if (c.Mode == emInternal || c.Mode == emExternal) {
      EXPECT_TRUE(QFileInfo(out).isDir());
      EXPECT_TRUE(QFileInfo(out + QStringLiteral(".zip")).isFile());
    } else if (c.Mode == emReport) {
      EXPECT_FALSE(report.saved.empty());
    } else {
      EXPECT_TRUE(QFileInfo(out).isFile()) << out.toStdString();
    }
    frm.FExport->SameByar()->ByGet(0)->ResetLayers();
  }
}

// After a run, "<< Börja om" proposes a name of its own, so that the next run in the window does
// not replace the package just made; a run in the same second takes a number after its stamp.
TEST_F(RBPExportWizardDemoTest, StartingOverAfterARunProposesAFreshName) {
  ScopedRestore<TzkRBPExport::TClock> clock{TzkRBPExport::Clock()};
  // The time stands still at 2021-03-05 08:07:09, so both runs get the same stamp and only an
  // added number can keep their names apart.
  TzkRBPExport::Clock() = [] { return QDateTime(QDate(2021, 3, 5), QTime(8, 7, 9)); };
  TfrmRBPExport frm;
  ASSERT_NO_FATAL_FAILURE(showWithDemoSet(frm));
  // One mode that writes a folder and one that writes a file, since both kinds of name have to be
  // found taken.
  for (TRBPExportMode mode : {emExternal, emKML}) {
    SCOPED_TRACE(int(mode));
    frm.ModeSet(mode);
    QStringList used;
    for (int run = 0; run < 2; ++run) {
      while (frm.PageCur() != frm.tsConfirm) frm.btnClick(frm.btnNext);
      frm.btnClick(frm.btnExport);
      ASSERT_EQ(frm.memoResult->toPlainText().split(u'\n').last(), QStringLiteral("Export klar"));
      used << frm.FExport->OutDirName();
      frm.btnClick(frm.btnStart);
      while (frm.PageCur() != frm.tsOutDirName) frm.btnClick(frm.btnNext);
      EXPECT_EQ(frm.lblOutDirName->text(), frm.FExport->OutDirName());
      // The new proposal is compared with all names used so far in this mode. After the second run
      // it must therefore avoid two taken names, not just the latest.
      EXPECT_FALSE(used.contains(frm.FExport->OutDirName())) << frm.FExport->OutDirName().toStdString();
      EXPECT_FALSE(QFileInfo::exists(frm.FExport->OutDirName())) << frm.FExport->OutDirName().toStdString();
      // Only the name may change; the new package goes in the same folder as the one before.
      EXPECT_EQ(QFileInfo(frm.FExport->OutDirName()).absolutePath(), QFileInfo(used.last()).absolutePath());
    }
    // Each earlier package must still be there after the later run.
    for (const QString &u : used) EXPECT_TRUE(QFileInfo::exists(u)) << u.toStdString();
    frm.btnClick(frm.btnStart);
  }
  frm.FExport->SameByar()->ByGet(0)->ResetLayers();
}

}  // namespace

namespace {

// Every season unticked: no button takes the user off the options page, so the empty choice never
// reaches a mode without one. A caller that leaves no season anyway gets no betessyn export, while
// the lichen export, which never reads the seasons, is made.
TEST_F(RBPExportWizardDemoTest, NoSeasonChosenExportsNothing) {
  TfrmRBPExport frm;
  ASSERT_NO_FATAL_FAILURE(showWithDemoSet(frm));
  frm.ModeSet(emKML);
  frm.btnClick(frm.btnNext);
  ASSERT_EQ(frm.PageCur(), frm.tsOptions);
  for (QCheckBox *cb : frm.cbArstid) cb->setChecked(false);
  for (QPushButton *button : {frm.btnNext, frm.btnPrev, frm.btnStart}) {
    SCOPED_TRACE(button->text().toStdString());
    // All three buttons give the same message, so the text from the button before has to be
    // cleared, or a silent refusal would pass.
    frm.barStat->clearMessage();
    frm.btnClick(button);
    EXPECT_EQ(frm.PageCur(), frm.tsOptions);
    EXPECT_EQ(frm.StatusText(), QStringLiteral("Välj minst en årstid"));
  }
  // One season is enough to leave the page. The box at index 1 sets bit 1, so Arstider() gives 1
  // << 1, which is 2.
  frm.cbArstid[1]->setChecked(true);
  frm.btnClick(frm.btnPrev);
  ASSERT_EQ(frm.PageCur(), frm.tsExportMode);
  EXPECT_EQ(frm.FExport->Arstider(), 1 << 1);

  // Cleared on the export object itself, past the boxes, as the options page would not let the
  // user leave with none ticked.
  for (bool *flag : {&frm.FExport->ExportForVinter, &frm.FExport->ExportVinter, &frm.FExport->ExportVarVinter,
                     &frm.FExport->ExportVar, &frm.FExport->ExportForSommar, &frm.FExport->ExportSommar,
                     &frm.FExport->ExportSenSommar, &frm.FExport->ExportHost})
    *flag = false;
  // Neither mode has the options page, so the walk to the confirmation page does not meet the
  // season check and the decision falls to the export run.
  const struct {
    TRBPExportMode Mode;
    const char *LastLine;
    bool Written;
  } cases[] = {{emBetesSyn, "Välj minst en årstid", false}, {emLavInv, "Export klar", true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(int(c.Mode));
    // Returns to the first page before the mode is changed, since the case before ended on the
    // result page.
    frm.btnClick(frm.btnStart);
    frm.ModeSet(c.Mode);
    frm.cbBurnResult->setChecked(false);
    ASSERT_NO_FATAL_FAILURE(nextToConfirm(frm));
    frm.btnClick(frm.btnExport);
    const QStringList lines = frm.memoResult->toPlainText().split(u'\n');
    EXPECT_EQ(lines.last().toStdString(), std::string(c.LastLine)) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.contains(QStringLiteral("Export klar")), c.Written);
    // The lichen points are read, not an empty file made.
    EXPECT_EQ(!lines.filter(QStringLiteral("Bearbetar punkter för")).isEmpty(), c.Written) << lines.join(u'\n').toStdString();
    // The refused export must leave no file under its proposed name, not even an empty one.
    EXPECT_EQ(QFileInfo(frm.FExport->OutDirName()).isFile(), c.Written) << frm.FExport->OutDirName().toStdString();
    frm.FExport->SameByar()->ByGet(0)->ResetLayers();
  }
}

}  // namespace
