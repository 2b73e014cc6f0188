// The facilities window's edit instance over a main map: its tree of groups, the facility page's
// checks, a facility drawn with a click and saved, deleting measures and facilities, zooming to
// a facility and the window's size around the digitising page.
#include "TKPMapSupport.h"
#include "MapMouseTestSupport.h"

#include "core/zkDefs.h"
#include "editing/widgets/zkDigit.h"
#include "editing/zkEditHistory.h"
#include "kit/GisShape.h"
#include "modules/tkp_rbpis/widgets/FRBPIS.h"
#include "modules/tkp_rbpis/widgets/zkTKP.h"
#include "modules/tkp_rbpis/zkRBPISDefs.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

// Table names, then fixed GUIDs that tie the rows together: the stretch names kGuidLed as its
// Parent and the measures name kGuidStr. kGuidHagen also names the folder that holds that
// facility's documents.
const QString kAnl = QStringLiteral("Anlaggning");
const QString kLed = QStringLiteral("FlyttLed");
const QString kStr = QStringLiteral("FlyttStracka");
const QString kAtg = QStringLiteral("FlyttAtgard");
const QString kGuidHagen = QStringLiteral("{00000000-0000-0000-0000-0000000000C0}");
const QString kGuidLed = QStringLiteral("{00000000-0000-0000-0000-0000000000C1}");
const QString kGuidStr = QStringLiteral("{00000000-0000-0000-0000-0000000000C2}");

// Opens the table as a layer of its own and writes the rows straight to the database, past any
// form. The callers create the database with TKPFixture::Created first, and a form sees the rows
// when it is prepared afterwards.
void write(const QString &table, const std::vector<TKPRow> &rows) {
  auto lay = TKPFixture::Table(TzkRBPISDefs::DBPath(), table);
  TKPFixture::Write(*lay, rows);
}

// A point row for sameby TA, with x and y as offsets from (100000, 7000000): 200, 200 lands at
// (100200, 7000200). SamebyId has to stay the first value, since the test with another sameby
// overwrites Values[0] by position.
TKPRow facility(const QString &name, int iTyp, const QString &guid, double x, double y) {
  return {TGIS_ShapeType::Point,
          {{100000 + x, 7000000 + y}},
          {{"SamebyId", "TA"}, {"GUID", guid}, {"Borttag", 1}, {"Namn", name}, {"AnlTyp", iTyp}, {"AnlDiam", 40}}};
}

// A measure on the stretch kGuidStr. It runs along the same x, 100105, between two y offsets, so
// 10 and 20 give a line from (100105, 7000010) to (100105, 7000020), inside the stretch's 0 to
// 100. All measures share one AtgKod and therefore one text in the tree.
TKPRow measure(const QString &guid, double y0, double y1) {
  return {TGIS_ShapeType::Arc,
          line(100105, 7000000 + y0, 100105, 7000000 + y1),
          {{"SamebyId", "TA"}, {"GUID", guid}, {"Parent", kGuidStr}, {"Borttag", 1}, {"BreddM", 10}, {"AtgKod", 10}}};
}

// The facilities of TA: two rest enclosures and a hut, and a route with one stretch.
struct FacilitiesMap : ::testing::Test, ModuleMap {
  // Held by pointer so that a test can destroy the form and open a new one on the stored data.
  std::unique_ptr<TfrmRBPIS> frm;
  // Tick count handed to the digitiser in place of the real clock; tap() moves it on, so no test
  // has to wait.
  quint32 now = 1000;
  // This and withRoute are read in SetUp. A derived fixture sets them in its constructor, which
  // googletest runs before SetUp.
  std::vector<TKPRow> measures;
  bool withRoute = true;

  // The order matters: the database is created, the rows are written, and only then is the form
  // prepared, so that its plan and tree are built from them. The history is emptied before the
  // form starts, so an earlier test's edits can't be undone or saved here.
  void SetUp() override {
    TKPFixture::Created<TzkRBPISDB, TzkRBPISLayersCheck>(TzkRBPISDefs::DBPath());
    write(kAnl, {facility("Hagen", 30, kGuidHagen, 200, 200),
                 facility("Stugan", 21, "{00000000-0000-0000-0000-0000000000C3}", 300, 300),
                 facility("Vid sjön", 30, "{00000000-0000-0000-0000-0000000000C4}", 250, 100)});
    if (withRoute) {
      write(kLed, {{TGIS_ShapeType::Polygon,
                    rect(100100, 7000000, 100110, 7000100),
                    {{"SamebyId", "TA"}, {"GUID", kGuidLed}, {"Borttag", 1}, {"Namn", "Leden"}, {"LedTyp", 30}}}});
      write(kStr, {{TGIS_ShapeType::Arc,
                    line(100105, 7000000, 100105, 7000100),
                    {{"SamebyId", "TA"}, {"GUID", kGuidStr}, {"Parent", kGuidLed}, {"Borttag", 1}, {"BreddM", 10},
                     {"Namn", "Sträckan"}}}});
    }
    // Empty unless a derived fixture has filled the list.
    write(kAtg, measures);
    // A view of 400 by 400 map units that holds every point the tests tap, so MapToScreen gives
    // pixels inside the map.
    viewer.SetVisibleExtent(GisExtent(100000, 7000000, 100400, 7000400));
    EditHistory()->Clear();
    frm = std::make_unique<TfrmRBPIS>();
    ASSERT_TRUE(frm->Prepare4Edit());
    frm->show();
    frm->cbSnap->click();  // off: the points go where they are clicked
    // The lambda reads the fixture's member through this, so the form must not outlive the
    // fixture; TearDown destroys it first.
    frm->zkRBPIS()->Digit()->SetTickClock([this] { return now; });
  }
  // The form goes before the history is emptied, so nothing the form records while closing is left
  // for the next test.
  void TearDown() override {
    frm.reset();
    EditHistory()->Clear();
  }
  QTreeWidgetItem *node(const QString &text) const { return treeNode(frm->tvFlyttLed, text); }
  // Makes the item current and then calls NodeShow directly, so the page and the selection follow
  // without relying on the tree's own signals. The ASSERT leaves only this helper, not the calling
  // test, and guards against passing a null item on.
  void select(const QString &text) {
    ASSERT_NE(node(text), nullptr) << text.toStdString();
    frm->tvFlyttLed->setCurrentItem(node(text));
    frm->NodeShow(node(text));
  }
  // Pages are compared by object name, which makes a failure readable.
  QString page() const { return frm->pcPlan->currentWidget()->objectName(); }
  // Sends a press and a release to the tool the main map would use. The position becomes whole
  // pixels, so a drawn point can differ slightly from the one asked for. Afterwards the clock
  // passes the double-click time: with a limit of 500, now goes from 1000 to 1501, and the next
  // tap counts as a new click.
  void tap(double x, double y) {
    const QPoint p = viewer.MapToScreen(GisPoint(100000 + x, 7000000 + y));
    ASSERT_NE(zkDefs->DigitTool(), nullptr);
    zkDefs->DigitTool()->MapMouseDown(mirvalo::test::MapMouseAt(viewer, p));
    zkDefs->DigitTool()->MapMouseUp(mirvalo::test::MapMouseAt(viewer, p));
    now += frm->zkRBPIS()->Digit()->MouseDoubleClickTime() + 1;
  }
  // The facility page filled as given, with a type and a description.
  void fill(const QString &name, const QString &year, const QString &diam) {
    frm->edtAnlaggningName->setText(name);
    frm->edtAnlaggAkt->setText(year);
    frm->edtAnlaggDiam->setText(diam);
    frm->cmbAnlaggTyp->setCurrentIndex(1);
    frm->memoAnlaggBeskr->setPlainText("Vid bäcken");
  }
};

// Another sameby's facilities go after a question that names the module as its users know it.
TEST(FacilitiesForm, AnotherSamebysFacilitiesAreRemovedAfterAQuestionNamingTheModule) {
  // Builds its own map instead of using the fixture, because it needs a second sameby's row and a
  // form opened for reading.
  ModuleMap map;
  TKPFixture::Created<TzkRBPISDB, TzkRBPISLayersCheck>(TzkRBPISDefs::DBPath());
  TKPRow other = facility("Malås hage", 30, "{00000000-0000-0000-0000-0000000000D0}", 100, 100);
  // Replaces SamebyId, the first value, so the row belongs to RG, which the tree shows as Malå
  // sameby.
  other.Values[0].second = QStringLiteral("RG");
  write(kAnl, {facility("Hagen", 30, kGuidHagen, 200, 200), other});
  TfrmRBPIS frm;
  ASSERT_TRUE(frm.Prepare4Read());
  QTreeWidgetItem *by = treeNode(frm.tvFlyttLed, "Malå sameby");
  ASSERT_NE(by, nullptr) << treeNodes(frm.tvFlyttLed).join(u'|').toStdString();
  frm.tvFlyttLed->setCurrentItem(by);
  frm.NodeShow(by);
  ASSERT_TRUE(frm.btnSameByDelete->isEnabled());
  {
    // Each expected question is scripted just before the click that raises it. No must leave both
    // rows in the table. Yes removes RG's row from the database at once, with no save in between,
    // which is why the table is read again right after.
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrNo, "Ta bort Mina anläggningar för Malå sameby");
    frm.btnSameByDelete->click();
    EXPECT_EQ(map.fx.Values(kAnl, "SamebyId", TzkRBPISDefs::DBPath()), (QStringList{"TA", "RG"}));
    questions->ExpectMessage(mrYes, "Ta bort Mina anläggningar för Malå sameby");
    frm.btnSameByDelete->click();
  }
  EXPECT_EQ(frm.StatusText(), "Malå sameby borttagen ok");
  EXPECT_EQ(map.fx.Values(kAnl, "SamebyId", TzkRBPISDefs::DBPath()), QStringList{"TA"});
}

// treeNodes puts one blank per level before each text, so the list checks nesting as well as
// order. Hagen and Vid sjön are both of AnlTyp 30 and share the node Rasthage; Stugan, of type 21,
// stands under Renvaktarstuga.
TEST_F(FacilitiesMap, TheTreeGroupsRoutesAndFacilitiesByTypeAndAGroupSelectsNothing) {
  const QStringList expected = {
      "Mina anläggningar", " Muonio sameby",       "  Flyttleder",   "   Leden", "    Sträckan", "  Fasta anläggningar",
      "   Rasthage",       "    Hagen",            "    Vid sjön",   "   Renvaktarstuga",        "    Stugan"};
  EXPECT_EQ(treeNodes(frm->tvFlyttLed), expected);
  // A group node shows a page but stands for no object, so even the sameby above it must not count
  // as selected.
  for (const auto &[text, pageName] : {std::pair{"Flyttleder", "tsFlyttleder"}, std::pair{"Fasta anläggningar", "tsAnlaggningar"},
                                       std::pair{"Rasthage", "tsAnlaggningar"}}) {
    select(text);
    EXPECT_EQ(page(), pageName) << text;
    EXPECT_EQ(frm->SameBySelected(), nullptr) << text;
    EXPECT_EQ(frm->AnlaggningSelected(), nullptr) << text;
    EXPECT_EQ(frm->FlyttLedSelected(), nullptr) << text;
  }
  // A facility's own node, by contrast, selects both the facility and its sameby.
  select("Stugan");
  EXPECT_EQ(page(), "tsAnlaggning");
  EXPECT_EQ(frm->windowTitle(), "Mina anläggningar: Fast anläggning");
  ASSERT_NE(frm->SameBySelected(), nullptr);
  EXPECT_EQ(frm->AnlaggningSelected()->Name(), "Stugan");
}

TEST_F(FacilitiesMap, FacilitiesWithoutATypeShareOneTypeNodeAndTheTreeHidesItsSelectionWithoutFocus) {
  TzkRBPISAnlaggningar *anls = frm->Plan()->Find("TA")->Anlaggningar();
  // Indexes 0 and 2 are Hagen and Vid sjön, in the order SetUp wrote them. The tree shows the
  // change only after TreeBuild.
  for (int i : {0, 2}) anls->AnlaggningarGet(i)->SetTyp(nullptr);
  frm->TreeBuild();
  // The entry of four blanks is the shared node without a type: three blanks for its level and one
  // as its text. Its two facilities stand one level below, and Rasthage is gone because nothing
  // has that type any more.
  const QStringList expected = {"Mina anläggningar", " Muonio sameby", "  Flyttleder", "   Leden", "    Sträckan",
                                "  Fasta anläggningar", "    ", "    Hagen", "    Vid sjön", "   Renvaktarstuga",
                                "    Stugan"};
  EXPECT_EQ(treeNodes(frm->tvFlyttLed), expected);
  // Without the focus the tree shows no selection.
  const QPalette pal = frm->tvFlyttLed->palette();
  EXPECT_EQ(pal.color(QPalette::Inactive, QPalette::Highlight), pal.color(QPalette::Inactive, QPalette::Base));
  EXPECT_NE(pal.color(QPalette::Active, QPalette::Highlight), pal.color(QPalette::Active, QPalette::Base));
}

TEST_F(FacilitiesMap, TheFacilityPageChecksItsYearAndDiameter) {
  select("Hagen");
  frm->btnAnlaggAndra->click();
  ASSERT_EQ(frm->EditMode(), TfrmRBPIS::emAnlaggningEdit);
  // Finishing without a tap keeps the stored point and leads from the digitising page to the
  // facility page, where the checks apply.
  frm->panFinishSketch->click();
  ASSERT_EQ(page(), "tsAnlaggning");
  struct Case {
    const char *year;
    const char *diam;
    const char *msg;  // empty: accepted
  };
  // Outer blanks are ignored and a missing year is accepted, while a missing diameter is not.
  // "-201" has four characters but only three digits, so it fails as a year. An empty diameter and
  // an unusable one, such as 0 or 4x, give different messages.
  const Case cases[] = {
      {"2019", "40", ""},
      {"0000", "40", ""},
      {"", "40", ""},
      {" 2019 ", " 12 ", ""},
      {"201", "40", "Aktualitet anges som ett årtal med fyra siffror"},
      {"20190", "40", "Aktualitet anges som ett årtal med fyra siffror"},
      {"-201", "40", "Aktualitet anges som ett årtal med fyra siffror"},
      {"2019", "", "Anläggningens ungefärliga diameter måste anges"},
      {"2019", "0", "Felaktig ungefärlig diameter för anläggningen angiven"},
      {"2019", "4x", "Felaktig ungefärlig diameter för anläggningen angiven"},
  };
  for (const Case &c : cases) {
    fill("Hagen", c.year, c.diam);
    // An accepted case expects an empty label, so the message of the case before must not linger.
    frm->lblMsg->clear();
    EXPECT_EQ(frm->AnlaggningCheck(), QString(c.msg).isEmpty()) << c.year << "/" << c.diam;
    EXPECT_EQ(frm->lblMsg->text(), c.msg) << c.year << "/" << c.diam;
  }
  // The same input through the Ok button: four zeros pass the check, are kept as year 0, and come
  // back to the page as an empty field.
  fill("Hagen", "0000", "40");
  frm->btnAnlaggOk->click();
  EXPECT_EQ(frm->lblMsg->text(), "Aktuell fast anläggning ändrad");
  ASSERT_NE(frm->AnlaggningSelected(), nullptr);
  EXPECT_EQ(frm->AnlaggningSelected()->AktAr(), 0);
  EXPECT_EQ(frm->edtAnlaggAkt->text(), "") << "a year of four zeros is shown empty";
}

// Follows one facility from the action through the sketch, the page and the save to a second form,
// which can know it only from the database.
TEST_F(FacilitiesMap, AFacilityDrawnAndSavedShowsAfterReopening) {
  select("Muonio sameby");
  frm->actAnlaggningNy->trigger();
  ASSERT_EQ(frm->pcMain->currentWidget(), frm->tsDigit);
  EXPECT_EQ(frm->zkRBPIS()->Digit()->DigitMode(), dmNewPoint);
  // One tap is enough for a point; it lands at about (100150, 7000350).
  tap(150, 350);
  frm->panFinishSketch->click();
  ASSERT_EQ(page(), "tsAnlaggning");
  EXPECT_EQ(frm->lblMsg->text(), "Ange uppgifter för aktuell fast anläggning");
  fill("Nya hagen", "2024", "25");
  frm->btnAnlaggOk->click();
  EXPECT_EQ(frm->lblMsg->text(), "Ny fast anläggning skapad");
  ASSERT_NE(frm->AnlaggningSelected(), nullptr);
  EXPECT_EQ(frm->AnlaggningSelected()->Name(), "Nya hagen");
  frm->btnSave->click();
  EXPECT_EQ(frm->lblMsg->text(), "Redigeringar sparade");

  // No answer is scripted here, as closing right after a save is expected to raise no question.
  bool can = true;
  frm->FormCloseQuery(can);
  ASSERT_TRUE(can);
  // The first form and its plan are destroyed before the second is made, so the values below are
  // read from storage and not from memory.
  frm.reset();
  frm = std::make_unique<TfrmRBPIS>();
  ASSERT_TRUE(frm->Prepare4Read());
  ASSERT_NE(node("Nya hagen"), nullptr);
  select("Nya hagen");
  EXPECT_EQ(frm->edtAnlaggDiam->text(), "25");
  EXPECT_EQ(frm->edtAnlaggAkt->text(), "2024");
  const TGIS_Shape *shp = frm->Plan()->LayerAnlaggning()->GetShape(frm->AnlaggningSelected()->UId());
  ASSERT_NE(shp, nullptr);
  // One map unit of slack, because the tap was rounded to a whole pixel.
  EXPECT_NEAR(shp->Centroid().X, 100150, 1);
  EXPECT_NEAR(shp->Centroid().Y, 7000350, 1);
}

// Three measures along the stretch.
struct MeasuresMap : FacilitiesMap {
  // Set in the constructor because SetUp writes the list to the table. The three lie apart on the
  // stretch, at 10–20, 30–40 and 50–60.
  MeasuresMap() {
    measures = {measure("{00000000-0000-0000-0000-0000000000D1}", 10, 20),
                measure("{00000000-0000-0000-0000-0000000000D2}", 30, 40),
                measure("{00000000-0000-0000-0000-0000000000D3}", 50, 60)};
  }
};

// The own sameby has facilities only.
struct FacilitiesOnlyMap : FacilitiesMap {
  // SetUp then writes neither the route nor its stretch, only the three facilities.
  FacilitiesOnlyMap() { withRoute = false; }
};

// Checks the state right after Prepare4Edit, with no node selected by the test.
TEST_F(FacilitiesOnlyMap, ASamebyWithFacilitiesOnlyOpensOnItsPage) {
  EXPECT_EQ(page(), "tsSameBy");
  EXPECT_EQ(treeSelected(frm->tvFlyttLed), "Muonio sameby");
  EXPECT_EQ(frm->windowTitle(), "Mina anläggningar: Muonio sameby");
}

// The three measures are deleted one by one, and the selection is checked after each.
TEST_F(MeasuresMap, DeletingAMeasureSelectsTheNearestEarlierOneElseTheLaterElseItsStretch) {
  const TzkRBPISFlyttStracka *stracka = nullptr;
  // All measures carry the text Röjning, so they are told apart by their place among the matches.
  // value(i) gives null for a place that doesn't exist, and a deleted measure has no node, so the
  // index counts live ones.
  auto measureNode = [this](int i) {
    return frm->tvFlyttLed->findItems("Röjning", Qt::MatchRecursive).value(i);
  };
  struct Step {
    int at;        // the measure node deleted, among the live ones
    int selected;  // the live measure selected afterwards; -1 for the stretch
  };
  // With measures 1, 2 and 3: deleting the middle one selects 1, the earlier neighbour. Deleting 1
  // leaves nothing earlier and selects 3. Deleting 3 leaves none, so the stretch is selected.
  for (const Step s : {Step{1, 0}, Step{0, 0}, Step{0, -1}}) {
    ASSERT_NE(measureNode(s.at), nullptr);
    frm->tvFlyttLed->setCurrentItem(measureNode(s.at));
    frm->NodeShow(measureNode(s.at));
    ASSERT_NE(frm->AtgSelected(), nullptr);
    stracka = frm->AtgSelected()->FlyttStracka();
    const TzkFeature *expected = nullptr;
    if (s.selected >= 0) {
      // The expected measure is found before the click, while AtgSelected is still the one to be
      // deleted. Deleted measures stay in the container, so they are skipped, as is the selected
      // one. live++ stands last in the condition, so it counts only those that passed the other
      // tests.
      int live = 0;
      for (int i = 0; i < stracka->AtgCount(); ++i)
        if (!stracka->AtgarderGet(i)->Deleted() && stracka->AtgarderGet(i) != frm->AtgSelected() && live++ == s.selected)
          expected = stracka->AtgarderGet(i);
    }
    frm->btnAtgTabort->click();
    if (s.selected >= 0) {
      EXPECT_EQ(frm->AtgSelected(), expected) << s.at;
    } else {
      EXPECT_EQ(frm->AtgSelected(), nullptr);
      EXPECT_EQ(frm->StrackaSelected(), stracka) << "the only measure gone: its stretch";
      EXPECT_EQ(page(), "tsFlyttStracka");
    }
  }
}

TEST_F(FacilitiesMap, ADeletedFacilitysDocumentsGoOnlyWithTheSave) {
  // A facility's documents lie beside the database, in a folder named by its GUID with the braces.
  const QString folder = QFileInfo(TzkRBPISDefs::DBPath()).absolutePath() + "/" + kGuidHagen;
  touch(folder + "/karta.pdf");
  select("Hagen");
  frm->btnAnlaggTaBort->click();
  EXPECT_EQ(node("Hagen"), nullptr);
  ASSERT_NE(frm->AnlaggningSelected(), nullptr) << "the type's other facility";
  // The container holds Hagen, Stugan and Vid sjön in that order, so the neighbour Stugan is
  // chosen although Vid sjön shares Hagen's type.
  EXPECT_EQ(frm->AnlaggningSelected()->Name(), "Stugan") << "the next live facility of the container";
  EXPECT_TRUE(QFileInfo::exists(folder + "/karta.pdf")) << "undo can still bring them back";
  // Undo brings the facility back while its file is still in place. The second delete is followed
  // by a save, and only then may the file be gone.
  frm->btnUnDo->click();
  EXPECT_NE(node("Hagen"), nullptr);
  select("Hagen");
  frm->btnAnlaggTaBort->click();
  frm->btnSave->click();
  EXPECT_EQ(frm->lblMsg->text(), "Redigeringar sparade");
  EXPECT_FALSE(QFileInfo::exists(folder + "/karta.pdf"));
}

TEST_F(FacilitiesMap, ZoomingToAFacilityCentresItAndKeepsTheScale) {
  // A wider view than SetUp's, centred on (100500, 7000500), so Stugan at (100300, 7000300) starts
  // away from the centre and the zoom has to move the map.
  viewer.SetVisibleExtent(GisExtent(100000, 7000000, 101000, 7001000));
  // Read back instead of taken as 1000, since the viewer may fit the extent to its own
  // proportions. The scale counts as kept if the width changes by at most five per cent.
  const double width = viewer.VisibleExtent().Width();
  select("Stugan");
  frm->btnZoomToSelected->click();
  const TGIS_Extent after = viewer.VisibleExtent();
  EXPECT_NEAR(after.Center().X, 100300, 1);
  EXPECT_NEAR(after.Center().Y, 7000300, 1);
  EXPECT_NEAR(after.Width() / width, 1.0, 0.05);
}

TEST_F(FacilitiesMap, ThePlanPageKeepsItsSizeOverThreeSwitches) {
  frm->resize(700, 500);
  const QSize plan = frm->size();
  // Several rounds, so that a small error in restoring the size would add up and show. The
  // digitising page is 180 high, and cancelling must give back exactly the size from before.
  for (int i = 0; i < 3; ++i) {
    select("Muonio sameby");
    frm->actAnlaggningNy->trigger();
    EXPECT_EQ(frm->height(), 180);
    frm->btnMapEditCancel->click();
    EXPECT_EQ(frm->EditMode(), TfrmRBPIS::emNone);
    EXPECT_EQ(frm->size(), plan) << "switch " << i;
  }
  // Each round began a new facility and cancelled it, so only the three written by SetUp may
  // remain. Deleted shapes can still be in the layer and are not counted.
  int facilities = 0;
  for (TGIS_Shape *s : frm->Plan()->LayerAnlaggning()->Loop()) facilities += s && !s->IsDeleted() ? 1 : 0;
  EXPECT_EQ(facilities, 3) << "no empty facility stays";
}

}  // namespace
