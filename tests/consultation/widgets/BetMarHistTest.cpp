// The grazing history: its files, the year groups and the stepping through them, the record
// window's checks and writing, and the editor's date filter.
#include "consultation/widgets/FBetMarHist.h"
#include "consultation/widgets/zkBetMarHist.h"
#include "consultation/zkBMHItems.h"
#include "consultation/zkBetMarHistLayerCheck.h"
#include "core/zkDefs.h"
#include "editing/zkEditingHooks.h"
#include "plan/zkRBPDefs.h"
#include "core/zkSplash.h"
#include "kit/GisFilter.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "plan/zkPlanFields.h"
#include "plan/zkPlanHooks.h"
#include "platform/Registry.h"
#include "TestSupport.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

using mirvalo::test::ScopedScriptedQuestions;

namespace {

// Tests the grazing history on polygon layers built in memory, and its file check on an empty
// temporary folder. Before a test runs, SetUp stores that folder as the data root, installs the
// plan hooks and creates the defs object with its user name and coordinate system. The helpers
// historyLayer and record make the input, and days gives the day number expected inside a filter
// text. The tests then compare what the item list, the record window and the date scope return
// with texts, ids and field values written out by hand.
struct GrazingHistory : ::testing::Test {
  // Declared first, so it copies the hook table before SetUp can change it, and being destroyed
  // last it puts the table back after defs and the folder are gone.
  mirvalo::test::ScopedRestore<TzkEditLayersHooks> keepHooks{zkEditLayersHooks()};
  mirvalo::test::TempDir data;
  std::unique_ptr<TzkRBPDefs> defs;

  void SetUp() override {
    {
      // Stored before defs is created, so this test's own folder is in place whenever the root is
      // read.
      TRegistry reg;
      reg.OpenKey(QStringLiteral("\\Software\\Mirvalo"), true);
      reg.WriteString(QStringLiteral("DataRoot"), data.path());
    }
    zkPlanHooksInstall();
    defs = std::make_unique<TzkRBPDefs>(nullptr);
    defs->SetUserName("Ante");
    defs->SetRefSysEPSG(3006);
  }
  void TearDown() override { defs.reset(); }

  // The field list is the program's own FldsBetMarHist, so the records have the same fields as the
  // ones the tested classes work with.
  static std::unique_ptr<TGIS_LayerVector> historyLayer() {
    auto lay = std::make_unique<TGIS_LayerVector>();
    lay->Build({}, GisNoWorld(), TGIS_ShapeType::Polygon);
    zkAddFlds(*lay, FldsBetMarHist);
    return lay;
  }
  // Adds a closed 50 by 50 square with its lower left corner at (x, 0); the fifth point repeats
  // the first. The end date is ten days after the start, so 2021-09-01 gives 2021-09-11. The
  // creator and changer fields stay unset, which the window test relies on.
  static TGIS_Shape *record(TGIS_LayerVector &lay, const QDate &start, int arsTid, double x = 0) {
    TGIS_Shape *shp = lay.CreateShape(TGIS_ShapeType::Polygon);
    for (const TGIS_Point &p : {TGIS_Point{x, 0}, {x, 50}, {x + 50, 50}, {x + 50, 0}, {x, 0}}) shp->AddPoint(p);
    shp->SetField("StartDat", start);
    shp->SetField("SlutDat", start.addDays(10));
    shp->SetField("ArsTid", arsTid);
    shp->SetField("VinterGrp", "Norr");
    return shp;
  }
  // The cast drops any fraction, so the day prints as a whole number, as the filter text has it.
  static QString days(const QDate &d) { return QString::number(qlonglong(TGIS_Filter::DateToDays(d))); }
};

}  // namespace

TEST_F(GrazingHistory, TheCheckCreatesTheFifteenFieldFileAndItsStamp) {
  TzkBetMarHistLayersCheck check;
  EXPECT_EQ(check.HomeDir(), data.path() + "/RenNaring/BetesmarksHistorik");
  EXPECT_TRUE(check.Required());
  {
    ScopedScriptedQuestions questions;
    // The answer must be used before this block ends, which proves that the question comes from
    // Prepare and not from Execute.
    questions->ExpectMessage(mrYes, "Filer för betesmarkshistorik saknas och kommer att skapas.");
    EXPECT_TRUE(check.Prepare());
  }
  ASSERT_TRUE(check.Execute(zkSplashNone())) << check.Log().join('\n').toStdString();
  EXPECT_FALSE(check.Required());
  EXPECT_EQ(defs->ValueGet(defs->KeyAppSettings(), "DBVersionBetMarHist", QString()), "2013-01-01");
  TGIS_LayerVector lay;
  // A separate layer opens the file, so the names come from disk. They are compared as an ordered
  // list: a missing, extra or moved field fails the test.
  auto shp = std::make_unique<TGIS_LayerSHP>();
  shp->SetPath(check.HomeDir() + "/BetMarHist.shp");
  shp->Open();
  QStringList names;
  for (int i = 0; i < shp->FieldCount(); ++i) names << shp->FieldInfo(i).Name;
  EXPECT_EQ(names, QStringList({"ID", "VinterGrp", "ArsTid", "StartDat", "SlutDat", "Beskr_Bete", "Beskr_RenS",
                                "Beskr_Vadr", "Beskr_Sno", "HjordProc", "Sameby_Id", "SkapAv", "SkapDatum", "AndrAv",
                                "AndrDatum"}));
}

TEST_F(GrazingHistory, YearGroupsCountBareGroundByCalendarYearAndSnowFromJuly) {
  struct Case {
    QDate start;
    int arsTid;
    const char *caption;
    // Both bounds lie just outside the group, since the filter compares with > and <. Bare ground
    // of 2021 runs from 1 January to 31 December, so they are 2020-12-31 and 2022-01-01. Snow of
    // 2021 runs from 1 July 2020 to 30 June 2021, which is why a record of 2020-11-15 gets the
    // caption of 2021.
    QDate lower, upper;
    const char *season;
  };
  const std::vector<Case> cases = {
      {{2021, 5, 20}, 50, "2021, barmark", {2020, 12, 31}, {2022, 1, 1}, "[ArsTid] > 40"},
      {{2021, 9, 1}, 80, "2021, barmark", {2020, 12, 31}, {2022, 1, 1}, "[ArsTid] > 40"},
      {{2020, 11, 15}, 20, "2021, snö", {2020, 6, 30}, {2021, 7, 1}, "[ArsTid] < 50"},
      {{2021, 3, 15}, 30, "2021, snö", {2020, 6, 30}, {2021, 7, 1}, "[ArsTid] < 50"},
      // A snow record of June is still found under the caption it carries.
      {{2021, 6, 10}, 40, "2021, snö", {2020, 6, 30}, {2021, 7, 1}, "[ArsTid] < 50"},
  };
  for (const Case &c : cases) {
    const TBMHItem item = TBMHItems::ItemFor(c.start.startOfDay(), c.arsTid);
    EXPECT_EQ(item.Caption, QString::fromUtf8(c.caption)) << c.start.toString().toStdString();
    EXPECT_EQ(item.Query, QStringLiteral("([StartDat] > %1) and ([StartDat] < %2) and (%3)")
                              .arg(days(c.lower), days(c.upper), QString::fromLatin1(c.season)));
  }
  // The June record passes its own group's filter.
  auto lay = historyLayer();
  // Season code 40 is the highest snow code tried here: it passes [ArsTid] < 50 but fails [ArsTid]
  // > 40, so the record can't turn up under bare ground.
  TGIS_Shape *june = record(*lay, {2021, 6, 10}, 40);
  const TBMHItem item = TBMHItems::ItemFor(june->GetFieldAsDateTime("StartDat"), 40);
  lay->SetScope(item.Query);
  int shown = 0;
  for (TGIS_Shape *shp : lay->Loop()) shown += shp ? 1 : 0;
  EXPECT_EQ(shown, 1);
}

TEST_F(GrazingHistory, SteppingKeepsTheEndsAndNeedsASelection) {
  auto lay = historyLayer();
  // Added out of date order, so the stepping below comes out right only if Sort orders by start
  // date and not by the order of creation.
  const TGIS_Uid late = record(*lay, {2022, 1, 5}, 20)->Uid();
  const TGIS_Uid early = record(*lay, {2020, 1, 5}, 20)->Uid();
  const TGIS_Uid middle = record(*lay, {2021, 1, 5}, 20)->Uid();
  TBMHItems items;
  items.Build(lay.get(), -1);
  items.Sort();
  EXPECT_EQ(items.Prev(), -1) << "nothing selected";
  EXPECT_EQ(items.Next(), -1);
  EXPECT_EQ(items.First(), early);
  EXPECT_EQ(items.Prev(), early) << "the first stays";
  EXPECT_EQ(items.Next(), middle);
  EXPECT_EQ(items.Last(), late);
  EXPECT_EQ(items.Next(), late) << "the last stays";
  EXPECT_EQ(items.Prev(), middle);
  // The last Prev left the middle record selected, so this also checks that selecting one item
  // clears the one before.
  items.SelectUId(early);
  EXPECT_TRUE(items.ItemsGet(0)->Selected);
  EXPECT_FALSE(items.ItemsGet(1)->Selected);
  TBMHItems none;
  EXPECT_EQ(none.First(), -1);
  EXPECT_EQ(none.Last(), -1);
}

TEST_F(GrazingHistory, TheWindowStepsByDateAndRefusesBadValuesBeforeWriting) {
  auto lay = historyLayer();
  TGIS_Shape *a = record(*lay, {2021, 9, 1}, 60);
  TGIS_Shape *b = record(*lay, {2020, 9, 1}, 60, 100);
  TfrmBetMarHist frm;
  EXPECT_EQ(frm.windowTitle(), QString::fromUtf8("Mirvalo - betesmarkshistorik"));
  // The window starts on the later record, so one step back reaches b and a second step has
  // nowhere to go.
  frm.SetShape(a);
  EXPECT_TRUE(frm.IsReadOnly());
  EXPECT_FALSE(frm.btnFirst->isHidden());
  EXPECT_EQ(frm.cmbArsTid->currentData().toInt(), 60);
  EXPECT_EQ(frm.dtpFrom->date(), QDate(2021, 9, 1));
  frm.btnPrev->click();
  EXPECT_EQ(frm.CurrentUId(), b->Uid());
  EXPECT_EQ(frm.dtpFrom->date(), QDate(2020, 9, 1));
  frm.btnPrev->click();
  EXPECT_EQ(frm.CurrentUId(), b->Uid()) << "the first stays";
  frm.btnLast->click();
  EXPECT_EQ(frm.CurrentUId(), a->Uid());

  frm.SetShape(a);
  frm.SetIsReadOnly(false);
  EXPECT_TRUE(frm.btnFirst->isHidden()) << "stepping only while reading";
  frm.show();
  struct Case {
    const char *vinterGrp;
    int arsTidIndex;
    QDate to;
    const char *herd;
    const char *message;
  };
  // Each row breaks a single rule and keeps the other values valid, so the message can come from
  // that rule alone. A winter group of blanks counts as empty, index -1 means that no season is
  // chosen, and 2021-08-31 is one day before the from date.
  const std::vector<Case> cases = {
      {"  ", 0, {2021, 9, 5}, "10", "Vintergrupp måste anges"},
      {"Norr", -1, {2021, 9, 5}, "10", "Årstid måste anges"},
      {"Norr", 0, {2021, 8, 31}, "10", "Datum fr o m får ej vara efter datum t o m"},
      {"Norr", 0, {2021, 9, 5}, "101", "Andel av hjorden ska vara i intervallet 0 - 100"},
      {"Norr", 0, {2021, 9, 5}, "-1", "Andel av hjorden ska vara i intervallet 0 - 100"},
      {"Norr", 0, {2021, 9, 5}, "12a", "Andel av hjorden ska vara i intervallet 0 - 100"},
  };
  for (const Case &c : cases) {
    frm.edtVinterGrupp->setText(QString::fromUtf8(c.vinterGrp));
    frm.cmbArsTid->setCurrentIndex(c.arsTidIndex);
    frm.dtpFrom->setDate({2021, 9, 1});
    frm.dtpTo->setDate(c.to);
    frm.edtHjordProc->setText(QString::fromLatin1(c.herd));
    EXPECT_FALSE(frm.SaveToShape()) << c.message;
    EXPECT_EQ(frm.StatusText(), QString::fromUtf8(c.message));
    // A successful save fills AndrAv with the user name, so an empty value shows that the refused
    // save stopped before writing.
    EXPECT_EQ(frm.Shape()->GetFieldAsString("AndrAv"), "") << "nothing written";
  }
  // One character over the limit of 240. The herd share is cleared as well, because the loop left
  // "12a" there and that would be refused too.
  frm.memoSnow->setPlainText(QString(241, u'a'));
  frm.edtHjordProc->setText("");
  EXPECT_FALSE(frm.SaveToShape());
  EXPECT_EQ(frm.StatusText(), QString::fromUtf8("Maximalt 240 (241 angivna) tecken kan anges för snön ..."));
  frm.memoSnow->setPlainText("Skare");
  frm.dtpTo->setDate({2021, 9, 1});  // equal dates pass
  ASSERT_TRUE(frm.SaveToShape()) << frm.StatusText().toStdString();
  TGIS_Shape *s = frm.Shape();
  EXPECT_EQ(s->GetFieldAsInteger("HjordProc"), 0) << "empty is 0";
  EXPECT_EQ(s->GetFieldAsString("Beskr_Sno"), "Skare");
  EXPECT_EQ(s->GetFieldAsInteger("ArsTid"), frm.cmbArsTid->itemData(0).toInt());
  EXPECT_EQ(s->GetFieldAsDateTime("SlutDat").date(), QDate(2021, 9, 1));
  EXPECT_EQ(s->GetFieldAsString("SkapAv"), "Ante");
  EXPECT_EQ(s->GetFieldAsString("AndrAv"), "Ante");
  frm.hide();
}

TEST_F(GrazingHistory, TheScopeBindsItsDatesAndJoinsOnlyActiveBounds) {
  struct Case {
    bool from, to;
    const char *text;
  };
  const std::vector<Case> cases = {
      {false, false, ""},
      {true, false, "[StartDat] >= '2021-01-01'"},
      {false, true, "[SlutDat] <= '2021-12-31'"},
      {true, true, "[StartDat] >= '2021-01-01' and [SlutDat] <= '2021-12-31'"},
  };
  TzkBetMarHist bmh;
  // The dates are set once and the loop switches only the active flags, so a bound must keep its
  // date while it is off.
  bmh.SetScopeFrom(QDate(2021, 1, 1).startOfDay());
  bmh.SetScopeTo(QDate(2021, 12, 31).startOfDay());
  for (const Case &c : cases) {
    bmh.SetScopeFromActive(c.from);
    bmh.SetScopeToActive(c.to);
    EXPECT_EQ(bmh.ScopeText(), QString::fromLatin1(c.text));
  }
  auto lay = historyLayer();
  record(*lay, {2020, 12, 1}, 20);
  record(*lay, {2021, 3, 1}, 30);
  // The loop ended with both bounds on. With the upper one off, the text is [StartDat] >=
  // '2021-01-01', which drops the record of 2020-12-01 and keeps that of 2021-03-01.
  bmh.SetScopeToActive(false);
  lay->SetScope(bmh.ScopeText());
  int shown = 0;
  for (TGIS_Shape *shp : lay->Loop()) shown += shp ? 1 : 0;
  EXPECT_EQ(shown, 1);
}
