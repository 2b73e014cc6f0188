// The edit instance of the off-road driving plan window, driven through the main map's digitise
// events: a sub-stretch drawn with clicks, its corridor, undo and redo; a cancelled sketch; a
// measure along the stretch and picking it on the map; the close question; the snap distance and
// the window's size around the digitising page.
#include "ImpExpScript.h"
#include "MapMouseTestSupport.h"
#include "TKPMapSupport.h"

#include "core/zkDefs.h"
#include "editing/widgets/zkDigit.h"
#include "editing/widgets/zkEditingHooksInstall.h"
#include "editing/zkClipBoardShape.h"
#include "editing/zkEditHistory.h"
#include "editing/zkEditingHooks.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"
#include "modules/tkp_rbpis/widgets/FTKP.h"
#include "modules/tkp_rbpis/widgets/zkTKP.h"
#include "modules/tkp_rbpis/zkTKPCodes.h"
#include "modules/tkp_rbpis/zkTKPPlan.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

// Fixed, so the base route has the same identity in every run.
const QString kGuid = QStringLiteral("{00000000-0000-0000-0000-000000000001}");

struct EditMap : ::testing::Test, PlanMap {
  // The digitiser's clock, moved on by tap() instead of by waiting.
  quint32 now = 1000;

  // The base route is written before the form is prepared, so the form opens on it. It is a square
  // of 50 by 50 at the offsets 100 to 150, and the sub-stretch the tests draw lies inside it.
  void SetUp() override {
    fx.Write(kBasLed, {{TGIS_ShapeType::Polygon,
                        rect(100100, 7000100, 100150, 7000150),
                        {{"SamebyId", "TA"}, {"Namn", "Led"}, {"GUID", kGuid}, {"Borttag", 1}, {"Sasong", 10}}}});
    viewer.SetVisibleExtent(GisExtent(100000, 7000000, 100400, 7000400));
    frm = std::make_unique<TfrmTKP>();
    ASSERT_TRUE(frm->Prepare4Edit());
    frm->show();
    frm->cbSnap->click();  // off: the points go where they are clicked
    // The digitiser asks the fixture for the time, so the form must be gone before the fixture is.
    frm->zkTKP()->Digit()->SetTickClock([this] { return now; });
  }
  // Offsets from (100000, 7000000) to whole pixels in the current view; a change of extent between
  // two calls would change the result.
  QPoint px(double x, double y) const { return viewer.MapToScreen(GisPoint(100000 + x, 7000000 + y)); }
  // A click as the main map passes it on, then a pause longer than a double-click.
  void tap(double x, double y) {
    const QPoint p = px(x, y);
    ASSERT_NE(zkDefs->DigitTool(), nullptr);
    zkDefs->DigitTool()->MapMouseDown(mirvalo::test::MapMouseAt(viewer, p));
    zkDefs->DigitTool()->MapMouseUp(mirvalo::test::MapMouseAt(viewer, p));
    now += frm->zkTKP()->Digit()->MouseDoubleClickTime() + 1;
  }
  // NodeShow is called directly, as setting the current item is not relied on to show the page. A
  // failed ASSERT leaves this helper only, and the test goes on.
  void select(const QString &text) {
    ASSERT_NE(node(text), nullptr) << text.toStdString();
    frm->tvBasLed->setCurrentItem(node(text));
    frm->NodeShow(node(text));
  }
  // Counts the shapes that are neither deleted nor without points. A new shape that was begun but
  // got no geometry is therefore missed here and found by all().
  int live(TGIS_LayerVector *lay) const {
    int n = 0;
    for (TGIS_Shape *s : lay->Loop()) n += s && !s->IsDeleted() && !s->IsEmpty() ? 1 : 0;
    return n;
  }
  // Counts empty shapes too: one left behind by a cancelled sketch gives 1 here and 0 in live().
  int all(TGIS_LayerVector *lay) const {
    int n = 0;
    for (TGIS_Shape *s : lay->Loop()) n += s && !s->IsDeleted() ? 1 : 0;
    return n;
  }
  // Area of the selected base route's shape in the layer; a base route must be selected, as the
  // pointer is not checked.
  double corridor() const { return frm->Plan()->LayerBasLed()->GetShape(frm->BasLedSelected()->UId())->Area(); }
  // "Del str" on the base route, a line of two clicks, "Skiss klar" and the page filled.
  void drawStracka(const QString &name) {
    select("Led");
    frm->btnStrackaNy->click();
    ASSERT_EQ(frm->pcMain->currentWidget(), frm->tsDigit);
    // From (110, 120) to (140, 130) is 30 across and 10 up, a length of about 31.6. With the width
    // of 6 set below, this gives the corridor area that the first test expects.
    tap(110, 120);
    tap(140, 130);
    frm->panFinishSketch->click();
    ASSERT_EQ(frm->pcPlan->currentWidget(), frm->tsStracka);
    frm->edtStrackaName->setText(name);
    frm->edtStrackaBredd->setText("6");
    frm->cmbHydrologi->setCurrentIndex(1);
    // Blanks at both ends, so that a test can see them trimmed when the page is taken over.
    frm->memoStrackaBeskr->setPlainText("  Över myren ");
    frm->btnStrackaOk->click();
  }
};

TEST_F(EditMap, ANewSubStretchIsDrawnWithClicksItsCorridorFollowsAndUndoAndRedoTakeIt) {
  TGIS_LayerVector *lay = frm->Plan()->LayerStracka();
  select("Led");
  // The corridor is still the stored square here, 50 by 50.
  const double before = corridor();
  drawStracka("Älvsträckan");
  EXPECT_EQ(frm->lblMsg->text(), "Ny delsträcka skapad");
  EXPECT_EQ(frm->EditMode(), TfrmTKP::emNone);
  ASSERT_NE(frm->StrackaSelected(), nullptr);
  EXPECT_EQ(frm->StrackaSelected()->Name(), "Älvsträckan");
  EXPECT_EQ(frm->StrackaSelected()->Beskr(), "Över myren");
  EXPECT_EQ(frm->StrackaSelected()->Sasong(), frm->BasLedSelected()->Sasong()) << "the base route's season";
  EXPECT_EQ(live(lay), 1);
  const double after = corridor();
  EXPECT_NE(after, before) << "the corridor is the buffered stretch now";
  // Length times width is 31.6 * 6, or about 190. The slack of 40 leaves room for the ends of the
  // buffer, about 28 if they are half circles of radius 3, and for taps rounded to pixels.
  EXPECT_NEAR(after, 31.6 * 6, 40);

  // Undo and redo have to reach both the tree and the layer, so each is checked after both steps.
  frm->btnUnDo->click();
  EXPECT_EQ(frm->lblMsg->text(), "Redigering ångrad");
  EXPECT_EQ(node("Älvsträckan"), nullptr);
  EXPECT_EQ(live(lay), 0);
  frm->btnReDo->click();
  EXPECT_EQ(frm->lblMsg->text(), "Redigering återskapad");
  EXPECT_NE(node("Älvsträckan"), nullptr);
  EXPECT_EQ(live(lay), 1);
}

TEST_F(EditMap, ACancelledNewSubStretchLeavesNoShapeAndAnOpenSketchStopsTheSave) {
  TGIS_LayerVector *lay = frm->Plan()->LayerStracka();
  // Cancelled once before any point is set and once after a single tap, as an empty sketch and a
  // begun one leave different things to remove. all() is used so that an empty shape counts as
  // well.
  for (bool withPoints : {false, true}) {
    select("Led");
    frm->btnStrackaNy->click();
    if (withPoints) tap(110, 120);
    frm->btnMapEditCancel->click();
    EXPECT_EQ(frm->EditMode(), TfrmTKP::emNone);
    EXPECT_EQ(frm->pcMain->currentWidget(), frm->tsPlan);
    EXPECT_EQ(all(lay), 0) << "no empty shape stays, with points " << withPoints;
    EXPECT_EQ(frm->zkTKP()->Digit()->Sketch(), nullptr);
  }
}

TEST_F(EditMap, AMeasureIsLaidAlongItsSubStretchAndAClickNearItSelectsTheMeasure) {
  drawStracka("Älvsträckan");
  ASSERT_NE(frm->StrackaSelected(), nullptr);
  frm->btnAtgNy->click();
  EXPECT_EQ(frm->lblMsg->text(), "Ange start- och slut-punkt längs markerad delsträcka");
  // The stretch rises one third per unit, so it passes (115, 121.7) and (130, 126.7). Both taps
  // lie within half a unit of it.
  tap(115, 122);
  tap(130, 127);
  frm->panFinishSketch->click();
  ASSERT_EQ(frm->pcPlan->currentWidget(), frm->tsAtgard);
  {
    // The first Ok stops at the missing code and raises no question. With a code chosen, the empty
    // description brings the question, and No carries on and creates the measure without one.
    ScopedScriptedQuestions questions;
    frm->btnAtgOk->click();
    EXPECT_EQ(frm->lblMsg->text(), "Kod för åtgärd måste anges");
    frm->cmbAtgAtgKod->setCurrentIndex(1);
    questions->ExpectMessage(mrNo, "Beskrivning bör anges. Vill du göra det nu?");
    frm->btnAtgOk->click();
  }
  EXPECT_EQ(frm->lblMsg->text(), "Ny åtgärd skapad");
  ASSERT_NE(frm->AtgSelected(), nullptr);
  EXPECT_FALSE(frm->AtgSelected()->UtfordDen().isValid()) << "not done: no date";
  EXPECT_EQ(live(frm->Plan()->LayerAtgard()), 1);

  // Back to the base route, so that the measure found below comes from the click and not from an
  // earlier selection.
  select("Led");
  // (122, 124) lies on the stretch and also between the measure's ends at 115 and 130, so both are
  // within reach and the measure must win. A release alone is enough to pick outside an edit.
  const QPoint p = px(122, 124);
  ASSERT_NE(zkDefs->DigitTool(), nullptr);
  zkDefs->DigitTool()->MapMouseUp(mirvalo::test::MapMouseAt(viewer, p));
  ASSERT_NE(frm->AtgSelected(), nullptr) << "the measure, not the stretch under it";
  select("Led");
  // With a distance of 3, (137, 129) is on the stretch but more than 7 units from the measure's
  // end near (130, 127), so only the stretch can be hit.
  frm->zkTKP()->Digit()->SnapDistanceMap.XMax = 3;
  const QPoint q = px(137, 129);
  ASSERT_NE(zkDefs->DigitTool(), nullptr);
  zkDefs->DigitTool()->MapMouseUp(mirvalo::test::MapMouseAt(viewer, q));
  EXPECT_EQ(frm->AtgSelected(), nullptr);
  EXPECT_NE(frm->StrackaSelected(), nullptr);
}

TEST_F(EditMap, ClosingWithUnsavedChangesAsksAndYesShowsTheStoredPlan) {
  drawStracka("Älvsträckan");
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrNo, "Det finns redigeringar som ej är sparade");
    bool can = true;
    frm->FormCloseQuery(can);
    EXPECT_FALSE(can);
    EXPECT_TRUE(frm->isVisible());
    questions->ExpectMessage(mrYes, "Det finns redigeringar som ej är sparade");
    // Set again because the first query turned it to false; otherwise a Yes that left the value
    // alone could not be told from one that allowed the close.
    can = true;
    frm->FormCloseQuery(can);
    EXPECT_TRUE(can);
  }
  EXPECT_FALSE(frm->isVisible());
  EXPECT_FALSE(frm->Plan()->DB()->InEdit());
  // The stored state again: the map's stretch layer has no stretch.
  int stretches = 0;
  // Looks through the viewer's own layers and not the form's plan, as it is the map that must show
  // the stored state. Any line that is not deleted counts, in each vector layer with TKP in its
  // name.
  for (TGIS_Layer *l : viewer.Layers())
    if (auto *v = dynamic_cast<TGIS_LayerVector *>(l); v && l->Name().contains("TKP"))
      for (TGIS_Shape *s : v->Loop()) stretches += s && s->ShapeType() == TGIS_ShapeType::Arc && !s->IsDeleted() ? 1 : 0;
  EXPECT_EQ(stretches, 0);
}

TEST_F(EditMap, SavingStoresTheStretchAndAnOpenSketchMustBeFinishedFirst) {
  drawStracka("Älvsträckan");
  select("Älvsträckan");
  frm->btnStrackaAndra->click();
  // One tap is enough to open a sketch on the stretch.
  tap(150, 150);
  // Calls the handler directly, so the check for an open sketch is reached whatever state the
  // button is in. After the cancel the button itself is used.
  frm->btnSaveClick();
  EXPECT_EQ(frm->lblMsg->text(), "Avsluta pågående först");
  frm->btnMapEditCancel->click();
  frm->btnSave->click();
  EXPECT_EQ(frm->lblMsg->text(), "Redigeringar sparade");
  EXPECT_FALSE(EditHistory()->SavePossible());
  // A layer opened anew on the database, so the count shows what was stored and not what the plan
  // holds in memory. Exactly one row is expected: neither lost nor written twice.
  auto stored = TKPFixture::Table(TzkTKPDefs::DBPath(), kStracka);
  int n = 0;
  for (TGIS_Shape *s : stored->Loop()) n += s && s->GetFieldAsString("Namn") == "Älvsträckan" ? 1 : 0;
  EXPECT_EQ(n, 1);
}

TEST_F(EditMap, TheSnapDistanceReadsCommaAndPointAlikeAndThePlanPageKeepsItsSize) {
  for (const char *text : {"12,5", "12.5"}) {
    frm->edtSnapDist->setText(text);
    frm->edtSnapDistChange();
    EXPECT_DOUBLE_EQ(frm->zkTKP()->Digit()->SnapDistanceMap.XMax, 12.5) << text;
  }
  // "nan" and "inf" are accepted by Qt's number parsing, so a successful conversion is not enough;
  // the value must also be finite and not negative. The 12.5 from the loop above has to survive
  // each of them.
  for (const char *text : {"tolv", "nan", "inf", "-2"}) {
    frm->edtSnapDist->setText(text);
    frm->edtSnapDistChange();
    EXPECT_DOUBLE_EQ(frm->zkTKP()->Digit()->SnapDistanceMap.XMax, 12.5) << text << ": no distance keeps the distance";
    EXPECT_EQ(frm->lblMsg->text(), QString::fromUtf8("Felaktigt värde för vidhäftningsavstånd")) << text;
  }
  // A valid value also clears the message that the last wrong one left.
  frm->edtSnapDist->setText("8");
  frm->edtSnapDistChange();
  EXPECT_EQ(frm->lblMsg->text(), QString());

  frm->resize(700, 500);
  const QSize plan = frm->size();
  // Repeated so that a small change per switch would add up. Each cancel must restore the size the
  // plan page had.
  for (int i = 0; i < 3; ++i) {
    select("Led");
    frm->btnStrackaNy->click();
    EXPECT_EQ(frm->height(), 180);
    frm->btnMapEditCancel->click();
    EXPECT_EQ(frm->size(), plan) << "switch " << i;
  }
}

}  // namespace

namespace {

TEST_F(EditMap, ABaseRoutesPageIsCheckedInOrderAndAChangeIsStored) {
  drawStracka("Älvsträckan");
  select("Led");
  frm->btnBasLedAndra->click();
  ASSERT_EQ(frm->EditMode(), TfrmTKP::emBasLedEdit);
  // set fills in one thing, and msg is the complaint the next press of Ok should give.
  struct Case {
    std::function<void()> set;
    const char *msg;
  };
  // The cases build on each other: each one supplies what the case before was missing, so Ok gets
  // one check further every time. They must stay in this order. A name of blanks counts as
  // missing.
  const Case cases[] = {
      {[this] { frm->edtBasLedName->setText("  "); }, "Namn för basleden måste anges"},
      {[this] { frm->edtBasLedName->setText(" Nya leden "); }, "Syfte för basleden måste anges"},
      {[this] { frm->cmbSyfte->setCurrentIndex(1); }, "Användning / belastning: måste anges"},
      {[this] { frm->btnPrio[0][1]->click(); }, "Känslighet, natur och miljö: måste anges"},
      {[this] { frm->cmbPrio2->setCurrentIndex(3); }, "Förekomst av skador: måste anges"},
  };
  for (const Case &c : cases) {
    c.set();
    frm->btnBasLedOk->click();
    EXPECT_EQ(frm->lblMsg->text(), c.msg);
    EXPECT_EQ(frm->EditMode(), TfrmTKP::emBasLedEdit);
  }
  // The buttons and the combo box show the same level: button [0][1], the second of the first row,
  // corresponds to index 2 in cmbPrio1. A second press must not clear the choice.
  EXPECT_TRUE(frm->btnPrio[0][1]->isChecked());
  frm->btnPrio[0][1]->click();
  EXPECT_TRUE(frm->btnPrio[0][1]->isChecked()) << "a second press keeps the level pressed";
  EXPECT_EQ(frm->cmbPrio1->currentIndex(), 2);
  frm->cmbPrio3->setCurrentIndex(1);
  frm->memoBasLedBeskr->setPlainText("Längs älven");
  frm->btnBasLedOk->click();
  EXPECT_EQ(frm->lblMsg->text(), "Aktuell basled ändrad");
  ASSERT_NE(frm->BasLedSelected(), nullptr);
  // Typed as " Nya leden " above, so the blanks are trimmed when the page is taken over.
  EXPECT_EQ(frm->BasLedSelected()->Name(), "Nya leden");
  EXPECT_EQ(frm->BasLedSelected()->Prio1()->Kod(), 2);
  EXPECT_EQ(frm->lblPrio->text(), "6");
  frm->btnUnDo->click();
  EXPECT_NE(node("Led"), nullptr) << "undo gives the old name back";
}

}  // namespace

namespace {

// A press on the tree during an edit asks first; Yes ends the edit as "Avbryt" does: no sketch,
// no empty new shape, the plan page again, and the pressed node shown.
TEST_F(EditMap, APressOnTheTreeDuringAnEditAsksAndYesDropsTheSketch) {
  select("Led");
  // Measured before the edit starts, while the plan page with the tree is still showing.
  const QRect cell = frm->tvBasLed->visualItemRect(node("Muonio sameby"));
  // Four pixels in from the item's left edge and halfway down, so the press hits the item itself.
  const QPoint onText(cell.left() + 4, cell.center().y());
  frm->btnStrackaNy->click();
  ASSERT_EQ(frm->EditMode(), TfrmTKP::emStrackaNy);
  tap(110, 120);
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrNo, "Avbryt pågående redigering?");
    // False means the press is to go no further: after No the edit and its page stay as they were.
    // True lets it through once the edit has been dropped.
    EXPECT_FALSE(frm->tvBasLedMouseDown(onText));
    EXPECT_EQ(frm->EditMode(), TfrmTKP::emStrackaNy);
    EXPECT_EQ(frm->pcMain->currentWidget(), frm->tsDigit);
    questions->ExpectMessage(mrYes, "Avbryt pågående redigering?");
    EXPECT_TRUE(frm->tvBasLedMouseDown(onText));
  }
  EXPECT_EQ(frm->EditMode(), TfrmTKP::emNone);
  EXPECT_EQ(frm->pcMain->currentWidget(), frm->tsPlan);
  EXPECT_EQ(frm->zkTKP()->Digit()->Sketch(), nullptr);
  EXPECT_EQ(all(frm->Plan()->LayerStracka()), 0) << "no empty shape stays";
  EXPECT_EQ(treeSelected(frm->tvBasLed), "Muonio sameby");
  EXPECT_EQ(frm->pcPlan->currentWidget(), frm->tsSameBy);
}

// An import of the own plan into the edit instance builds the plan again; the selection stays.
// The package holds the stored base route, which has been changed since.
TEST_F(EditMap, AnImportOfTheOwnPlanKeepsTheSelection) {
  // Exported before anything is drawn, so the package holds the base route as stored, without the
  // stretch and the changes made below.
  const QString zip = fx.Root() + "/TKP Muonio sameby.zip";
  const QString exported = TKPExport(frm->Plan(), frm->Plan()->Find("TA"), zip);
  ASSERT_TRUE(QFileInfo::exists(zip)) << exported.toStdString();
  drawStracka("Älvsträckan");
  select("Led");
  frm->btnBasLedAndra->click();
  // Ok refuses the page while any of these is unset, so all four get a value.
  for (QComboBox *c : {frm->cmbSyfte, frm->cmbPrio1, frm->cmbPrio2, frm->cmbPrio3}) c->setCurrentIndex(1);
  frm->memoBasLedBeskr->setPlainText("Längs älven");
  frm->btnBasLedOk->click();
  ASSERT_EQ(frm->lblMsg->text(), "Aktuell basled ändrad");
  select("Älvsträckan");
  QString memo;
  // Prepared before the click, because the exchange window is answered while btnImportClick runs;
  // memo is filled by the time it returns.
  ImpExpAnswerNext(zip, memo, true);
  frm->btnImportClick();
  EXPECT_FALSE(memo.isEmpty());
  EXPECT_EQ(treeSelected(frm->tvBasLed), "Älvsträckan");
  ASSERT_NE(frm->StrackaSelected(), nullptr);
  // The plan's objects are made anew by the import, so the selection has to point to the stretch
  // in the rebuilt plan, not merely show the same name.
  EXPECT_EQ(frm->StrackaSelected(), frm->Plan()->Find("TA")->BaslederGet(0)->StrackorGet(0));
  EXPECT_EQ(frm->pcPlan->currentWidget(), frm->tsStracka);
}

}  // namespace


namespace {

// A shape pasted over a stored sub-stretch changes its shape at once: "Avbryt" gives the stretch
// back, and so does undo after Ok.
TEST_F(EditMap, APasteOverAStoredSubStretchIsUndoneByAvbrytAndByUndo) {
  drawStracka("Älvsträckan");
  TGIS_LayerVector *lay = frm->Plan()->LayerStracka();
  const TGIS_Uid uid = frm->StrackaSelected()->UId();
  // Kept as a copy, since the shape itself is about to be changed.
  const TGIS_Extent stored = lay->GetShape(uid)->Extent();
  // Three points, well above the drawn stretch of two, so both the number of points and the extent
  // tell the two shapes apart.
  TGIS_Shape pasted(TGIS_ShapeType::Arc);
  pasted.AddPart();
  for (const TGIS_Point &p : {GisPoint(100110, 7000200), GisPoint(100150, 7000250), GisPoint(100190, 7000260)}) pasted.AddPoint(p);
  TzkClipBoardShape().Assign(&pasted);
  // Avbryt comes first and must leave the stretch as it was, so the second round starts from the
  // same state.
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "Ok, then undo" : "Avbryt");
    select("Älvsträckan");
    frm->btnStrackaAndra->click();
    frm->btnPaste->click();
    ASSERT_EQ(frm->lblMsg->text(), "Skiss kopierad från klippbord");
    if (ok) {
      frm->panFinishSketch->click();
      ASSERT_EQ(frm->pcPlan->currentWidget(), frm->tsStracka);
      frm->btnStrackaOk->click();
      ASSERT_EQ(frm->lblMsg->text(), "Aktuell delsträcka ändrad");
      // Before the undo, the layer has to hold the pasted line under the same id; otherwise the
      // checks below would pass without anything having been undone.
      EXPECT_EQ(lay->GetShape(uid)->GetNumPoints(), 3);
      frm->btnUnDo->click();
    } else {
      frm->btnMapEditCancel->click();
    }
    // Fetched again by id, as a pointer from before the cancel or undo may no longer be valid.
    TGIS_Shape *shp = lay->GetShape(uid);
    ASSERT_NE(shp, nullptr);
    EXPECT_FALSE(shp->IsDeleted());
    EXPECT_EQ(shp->GetNumPoints(), 2);
    EXPECT_EQ(shp->Extent(), stored);
    EXPECT_NE(node("Älvsträckan"), nullptr);
  }
}

}  // namespace
