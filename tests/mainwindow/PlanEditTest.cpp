// The plan editor on the demonstration plan in the main window: the wizard's roads of new, split,
// copied and deleted grazing lands with undo and redo, the nesting rule, the description window's
// cancel, closing without saving, saving with backups, and the double click of the map input.
#include "core/widgets/zkDefsWindows.h"
#include "MapMouseTestSupport.h"
#include "core/widgets/zkMirvaloForms.h"
#include "plan/widgets/zkPlanWidgetsHooks.h"
#include "plan/zkRBPDefs.h"
#include "core/widgets/zkStatusBar.h"
#include "editing/zkClipBoardShape.h"
#include "editing/zkEditHistory.h"
#include "editing/widgets/zkEditLayers.h"
#include "editing/widgets/zkEditSketch.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"
#include "core/zkEnvM.h"
#include "mainwindow/FVelmora.h"
#include "map/widgets/rbpLegend.h"
#include "map/widgets/zkProject.h"
#include "kit/GisCS.h"
#include "plan/widgets/FBetesland.h"
#include "plan/widgets/FInvPkt.h"
#include "plan/widgets/FEdit.h"
#include "plan/zkPlanFields.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkSameByLayers.h"
#include "platform/Registry.h"
#include "DemoPlanTestSupport.h"
#include "ProgramHooksTestSupport.h"
#include "TestSupport.h"
#include "platform/widgets/ModalRun.h"
#include "tools/demodata/zkDemoData.h"

#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include <QAction>
#include <QCoreApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTreeWidgetItemIterator>
#include <QLabel>

#include <optional>

using mirvalo::test::ScopedRestore;
using mirvalo::test::ScopedScriptedQuestions;
using mirvalo::test::TempDir;

namespace {

// The shapes with a geometry: the wizard keeps an empty new shape while a sketch page waits.
int count(TGIS_LayerVector &lay) {
  // Null entries and shapes without geometry are left out, so a count taken while a sketch page
  // waits equals the count of finished lands.
  int n = 0;
  for (TGIS_Shape *s : lay.Loop()) n += s && !s->IsEmpty() ? 1 : 0;
  return n;
}

TGIS_Shape *firstShape(TGIS_LayerVector &lay) {
  for (TGIS_Shape *s : lay.Loop())
    if (s) return s;
  return nullptr;
}

// The shapes of the file as it is on disk.
int saved(const QString &path) {
  // A separate layer object opens the path, so the result comes from the written file and not from
  // edits held in the map's layer.
  TGIS_LayerSHP lay;
  lay.SetPath(path);
  lay.Open();
  return count(lay);
}

// Gives the first shape whose ID field matches, or nullptr. Copies and moved lands get the ID -999
// in these tests, so they must be found by uid instead.
TGIS_Shape *byId(TGIS_LayerVector &lay, int id) {
  for (TGIS_Shape *s : lay.Loop())
    if (s->GetFieldAsInteger(QStringLiteral("ID")) == id) return s;
  return nullptr;
}

// Tells whether p lies in the extent of some shape once that extent is widened by margin on each
// side. Extents are used, not outlines, so a point beside an irregular shape may also count as
// inside. For X from 0 to 100 and a margin of 10, X = -5 counts and X = -10 does not, as the
// comparisons are strict.
bool insideAny(const std::vector<TGIS_LayerVector *> &lays, const TGIS_Point &p, double margin) {
  for (TGIS_LayerVector *lay : lays)
    for (TGIS_Shape *s : lay->Loop()) {
      const TGIS_Extent e = s->Extent();
      if (p.X > e.XMin - margin && p.X < e.XMax + margin && p.Y > e.YMin - margin && p.Y < e.YMax + margin) return true;
    }
  return false;
}

// A point inside the shape whose square of half-side margin meets no shape extent of the others.
std::optional<TGIS_Point> pointInsideOnly(const TGIS_Shape &shp, const std::vector<TGIS_LayerVector *> &others,
                                          double margin) {
  const TGIS_Extent e = shp.Extent();
  // The steps run from 1 to 39 of 40, which leaves out the borders of the extent. An extent from 0
  // to 4000 is tried at 100, 200 and so on to 3900. The first hit is returned, so the same shapes
  // give the same point on each call.
  for (int i = 1; i < 40; ++i)
    for (int j = 1; j < 40; ++j) {
      const TGIS_Point p{e.XMin + (e.XMax - e.XMin) * i / 40, e.YMin + (e.YMax - e.YMin) * j / 40};
      bool in = true;
      // The four corners of the square around p must be inside the shape. With a margin of 150
      // they lie 150 units to each side of p, which keeps a smaller square drawn there within the
      // land.
      for (double dx : {-margin, margin})
        for (double dy : {-margin, margin}) in = in && shp.IsPointInside({p.X + dx, p.Y + dy});
      if (in && !insideAny(others, p, margin)) return p;
    }
  return std::nullopt;
}

std::vector<TGIS_Point> square(const TGIS_Point &c, double h) {
  // Four corners in clockwise order without a repeated first point; finishing the sketch is what
  // closes the ring. Corners 0 and 2 are diagonal, which the double click test uses to find the
  // centre.
  return {{c.X - h, c.Y - h}, {c.X - h, c.Y + h}, {c.X + h, c.Y + h}, {c.X + h, c.Y - h}};
}

// Fixture that runs the editor inside the main window on a plan written to a temporary folder.
// Tests call the click handlers directly, while runner_ answers the windows that would otherwise
// wait for a user by calling describe. The folder, hooks and runner are declared before the
// definitions and the main window, so they are destroyed after them.
class PlanEditTest : public ::testing::Test {
protected:
  // The order matters: the plan files must exist before the definitions and the map use them, and
  // the scripted answers must be set before the edit action opens the editor. A failed ASSERT
  // leaves SetUp early with edit_ still null, and TearDown runs even then.
  void SetUp() override {
    ASSERT_TRUE(mirvalo::test::demoPlanWrite(data_.path()));
    defs_ = mirvalo::test::demoPlanDefs();
    main_ = std::make_unique<TfrmVelmora>(QStringList{});
    main_->resize(1200, 800);
    main_->show();
    static_cast<TrbpLegend *>(main_->Legend())->AddByn();
    // Handles the events that show() and the added layers have queued, so that the viewer has its
    // size before the full extent is set.
    QCoreApplication::processEvents();
    zkDefs->ViewerWnd()->FullExtent();
    runner_.Set([this](QWidget &w) { return describe(w); });
    // The history is reached through a global function and outlives a test. It is emptied here
    // because several tests expect exact counts, such as 0 after a cancel.
    EditHistory()->Clear();
    ASSERT_NE(main_->findChild<QAction *>(QStringLiteral("actEditStart")), nullptr);
    main_->findChild<QAction *>(QStringLiteral("actEditStart"))->trigger();
    ASSERT_NE(dynamic_cast<TzkMirvaloForms *>(zkDefs->Forms()), nullptr);
    edit_ = qobject_cast<TfrmEdit *>(dynamic_cast<TzkMirvaloForms *>(zkDefs->Forms())->Form(mfEdit));
    ASSERT_NE(edit_, nullptr);
    ASSERT_TRUE(edit_->isVisible());
    ASSERT_NE(plan(), nullptr);
  }
  void TearDown() override {
    // The pointer is null when SetUp stopped early or when a test has deleted the window itself.
    // Reverting first leaves no unsaved edits behind when the windows go.
    if (edit_) {
      edit_->Edit()->EditLayers()->RevertAll();
      EditHistory()->Clear();
      edit_->hide();
    }
    // The main window is released before the definitions it works with, in reverse order of their
    // creation.
    main_.reset();
    defs_.reset();
    EditHistory()->Clear();
    // Like the entries of the history, this shape pointer would otherwise carry over into the next
    // test, after the layers of this one are gone.
    EditHistory()->SetShpPrior1(nullptr);
  }

  // The description windows: a grazing land gets a name and codes where it has none and is saved.
  int describe(QWidget &w) {
    // Counted before the answer is chosen, so a cancelled window counts too. Tests use the number
    // to see whether a description was asked for at all: 0 means that the editor refused the
    // sketch first.
    ++described_;
    if (auto *pkt = qobject_cast<TfrmInvPkt *>(&w)) dir4GeoTag_ = pkt->Dir4GeoTag();
    if (!answerOk_) return mrCancel;
    if (auto *frm = qobject_cast<TfrmBetesland *>(&w)) {
      // Only empty fields are filled in. A land that already has a name and codes keeps them,
      // which the test of the description-only function relies on when it compares the name.
      if (frm->edtNamn->text().trimmed().isEmpty()) frm->edtNamn->setText(QStringLiteral("Nya landet"));
      if (frm->cmbTypOrsak1->currentText().isEmpty()) frm->cmbTypOrsak1->setEditText(QStringLiteral("Rastbete"));
      if (frm->cmbBetesTyp1->currentText().isEmpty()) frm->cmbBetesTyp1->setEditText(QStringLiteral("111"));
      // The script answers without a press of the OK button, so it has to save the fields to the
      // shape itself before it returns mrOk.
      EXPECT_TRUE(frm->ShapeSave()) << frm->StatusText().toStdString();
    }
    return mrOk;
  }

  // Asked of the editor on each call and not stored, because the layers can be replaced during a
  // test, as when Prepare empties the map and gives it back.
  TzkSameByLayers *plan() const { return edit_->Edit()->Layers(); }
  TGIS_LayerVector *layer(TBeteslandsTyp t, TArsTid a) const { return plan()->Layer(t, a); }
  // Collects the layers of the five land types for one season. A type without a layer in that
  // season gives null and is skipped, so callers can use each pointer as it is.
  std::vector<TGIS_LayerVector *> seasonLayers(TArsTid a) const {
    std::vector<TGIS_LayerVector *> all;
    for (TBeteslandsTyp t : {bltNyckel, bltKarn, bltBete, bltAtgard, bltLagUt})
      if (TGIS_LayerVector *l = layer(t, a)) all.push_back(l);
    return all;
  }

  // Finds the list row by the function number stored with it, not by its position, then goes
  // through the same two handlers as a user who picks a row and presses Next.
  void function(TEditFunction ef) {
    for (int i = 0; i < edit_->lbEditFunction->count(); ++i)
      if (edit_->lbEditFunction->item(i)->data(Qt::UserRole).toInt() == ef) edit_->lbEditFunction->setCurrentRow(i);
    edit_->lbEditFunctionClick();
    edit_->btnNextClick();
  }
  // Function, season and land type of a new land: the sketch page.
  void newLand(TArsTid a, TBeteslandsTyp t) {
    function(efNewBetesLand);
    // The season must come before the type, as the click on the type is what leads on to the
    // sketch page. A failed ASSERT here ends this helper only; the calling test runs on.
    edit_->panArstidClick(a);
    edit_->panBLTypClick(t);
    ASSERT_EQ(edit_->pcPages->currentWidget(), edit_->tsDigit);
    ASSERT_NE(edit_->Sketch(), nullptr);
  }
  void draw(const std::vector<TGIS_Point> &pts) {
    ASSERT_NE(edit_->Sketch(), nullptr);
    // The points go into the sketch as map coordinates. Going through click would round them to
    // whole pixels first.
    for (const TGIS_Point &p : pts) edit_->Sketch()->VertexAddLast(p, false);
  }
  // The split function with a cut line across the top of an extent, tried by Next.
  void splitAcross(const TGIS_Extent &e) {
    function(efShapeSplit);
    ASSERT_EQ(edit_->pcPages->currentWidget(), edit_->tsDigit);
    // The cut lies 85 percent of the way up: for Y from 0 to 1000 it is at 850. The line starts
    // and ends 200 units outside the extent, so that both its ends are clear of the land.
    const double y = e.YMin + 0.85 * (e.YMax - e.YMin);
    draw({{e.XMin - 200, y}, {e.XMax + 200, y}});
    edit_->btnNextClick();
  }
  // A square of new land in the first tract of the first season, clear of its other lands.
  std::vector<TGIS_Point> freeSquare() const {
    // ASSERT macros need a function that returns void, so this helper records the failure and
    // returns an empty list, which draw then turns into no points at all.
    if (!layer(bltBete, atForVinter)) {
      ADD_FAILURE() << "no autumn grazing layer";
      return {};
    }
    TGIS_Shape *tract = byId(*layer(bltBete, atForVinter), 1);
    if (!tract) {
      ADD_FAILURE() << "no grazing land with ID 1";
      return {};
    }
    std::vector<TGIS_LayerVector *> others = seasonLayers(atForVinter);
    // The grazing layer itself is taken out, since the square is meant to lie inside one of its
    // lands. For the same reason a land added earlier by the test does not move the square.
    others.erase(std::find(others.begin(), others.end(), layer(bltBete, atForVinter)));
    // The margin of 150 is wider than the half side of 100 used for the square, which leaves 50
    // units free around it.
    const auto c = pointInsideOnly(*tract, others, 150);
    EXPECT_TRUE(c.has_value());
    // Falls back on the centroid when no free point was found, so that the failed EXPECT is
    // reported instead of an exception from an empty optional.
    return square(c.value_or(tract->Centroid()), 100);
  }
  QPoint screen(const TGIS_Point &p) const { return zkDefs->ViewerWnd()->MapToScreen(p); }
  // A click on a land of the first season where no other land of it lies, with its themes on.
  void pick(TGIS_Shape *land) {
    std::vector<TGIS_LayerVector *> others = seasonLayers(atForVinter);
    // The land must belong to a first-season layer, since erase needs an element that was found.
    // Its own layer is left out, or no point inside the land could ever pass.
    others.erase(std::find(others.begin(), others.end(), land->Layer()));
    const auto at = pointInsideOnly(*land, others, 300);
    ASSERT_TRUE(at.has_value());
    // With the whole season switched on, the click can hit a land in each of these layers; the
    // margin of 300 keeps the chosen point away from the others.
    for (TGIS_LayerVector *l : seasonLayers(atForVinter)) l->SetActive(true);
    click(*at);
  }
  void click(const TGIS_Point &p) {
    const QPoint s = screen(p);
    // Press and release reach the editor at the same pixel, so they make a click and not a drag.
    edit_->MapMouseDown(mirvalo::test::MapMouseAt(*zkDefs->ViewerWnd(), s));
    edit_->MapMouseUp(mirvalo::test::MapMouseAt(*zkDefs->ViewerWnd(), s));
  }

  TempDir data_;
  mirvalo::test::ScopedProgramHooks hooks_;
  TzkModalScript<QWidget> runner_;
  std::unique_ptr<TzkRBPDefs> defs_;
  std::unique_ptr<TfrmVelmora> main_;
  // Not owned here: the window comes from the program's forms. A test that deletes it must set
  // this to nullptr so that TearDown leaves it alone.
  TfrmEdit *edit_ = nullptr;
  int described_ = 0;
  QString dir4GeoTag_;
  // While false, describe answers each window with mrCancel, and nothing is filled in or saved.
  bool answerOk_ = true;
};

}  // namespace

// Compares the whole list in order, so an added, missing or renamed function fails. It then checks
// that Next without a chosen season gives a message and stays on the page.
TEST_F(PlanEditTest, TheFunctionListOffersSevenFunctionsWithoutTheAdjoiningLand) {
  QStringList names;
  for (int i = 0; i < edit_->lbEditFunction->count(); ++i) names << edit_->lbEditFunction->item(i)->text();
  EXPECT_EQ(names, (QStringList{"Skapa nytt betesland", "Skapa/ändra inventeringspunkt",
                                "Ändra beteslandstyp och/eller årstid", "Ändra objekt: geometri och beskrivning",
                                "Ändra objekt: beskrivning", "Dela objekt", "Radera objekt"}));
  // The page path of a new land, with its header.
  function(efNewBetesLand);
  EXPECT_EQ(edit_->pcPages->currentWidget(), edit_->tsSelectArstid);
  EXPECT_EQ(edit_->panMsg->text(), " Skapa nytt betesland (2/4): Välj årstid");
  edit_->btnNextClick();
  EXPECT_EQ(edit_->StatusText(), "Årstid måste väljas ...");
  EXPECT_EQ(edit_->pcPages->currentWidget(), edit_->tsSelectArstid);
}

// Follows one land through creation, undo, redo and saving, and compares the count in memory, in
// the file on disk and, where possible, in an outside reader.
TEST_F(PlanEditTest, ANewLandIsOneUndoableChangeAndSavingWritesFilesWithBackups) {
  TGIS_LayerVector *lay = layer(bltBete, atForVinter);
  ASSERT_NE(lay, nullptr);
  const int before = count(*lay);
  newLand(atForVinter, bltBete);
  draw(freeSquare());
  // Next finishes the ring, lets describe fill in the description and commits the land in one
  // step, which is why a single undo takes it all back.
  edit_->btnNextClick();
  EXPECT_EQ(edit_->StatusText(), "Betesland skapat ...");
  EXPECT_EQ(described_, 1);
  EXPECT_EQ(count(*lay), before + 1);
  edit_->btnUnDoClick();
  EXPECT_EQ(count(*lay), before);
  edit_->btnReDoClick();
  EXPECT_EQ(count(*lay), before + 1);
  // The sketch page is open again for the next land; saving writes the layer with its backup.
  EXPECT_EQ(edit_->pcPages->currentWidget(), edit_->tsDigit);
  ASSERT_TRUE(edit_->btnSave->isEnabled());
  edit_->btnSaveClick();
  EXPECT_EQ(edit_->StatusText(), "Redigeringar sparade");
  EXPECT_FALSE(edit_->Edit()->HasEdits());
  const QString path = lay->Path();
  // The empty shape that waits for the next sketch must not reach the file, as the later check
  // with ogrinfo also shows: it expects exactly one feature more than before.
  EXPECT_EQ(saved(path), before + 1);
  const QFileInfo fi(path);
  const QStringList backups = QDir(fi.absolutePath() + QStringLiteral("/RBPBck"))
                                  .entryList({fi.completeBaseName() + QStringLiteral("_*.shp")}, QDir::Files);
  EXPECT_EQ(backups.size(), 1) << backups.join(' ').toStdString();
  const QString ogrinfo = QStandardPaths::findExecutable(QStringLiteral("ogrinfo"));
  // The skip comes last, so the editor's own checks have already run on a machine without the
  // tool.
  if (ogrinfo.isEmpty()) GTEST_SKIP() << "ogrinfo is not installed";
  QProcess p;
  // Opens the file read only and asks for a summary of each layer, which includes the feature
  // count compared below.
  p.start(ogrinfo, {QStringLiteral("-ro"), QStringLiteral("-so"), QStringLiteral("-al"), path});
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  EXPECT_TRUE(p.readAllStandardOutput().contains(QByteArray("Feature Count: ") + QByteArray::number(before + 1)));
}

// Tries the nesting rule from both sides: a key area outside the core areas is turned down, and
// one inside a core area is accepted and linked to it.
TEST_F(PlanEditTest, AKeyAreaOutsideEveryCoreAreaIsRefusedWithTheNestingRule) {
  TGIS_LayerVector *lay = layer(bltNyckel, atForVinter);
  ASSERT_NE(lay, nullptr);
  const int before = count(*lay);
  newLand(atForVinter, bltNyckel);
  draw(freeSquare());
  // The expected message is set up before Next, as the editor asks during that call. A pending
  // count of 0 afterwards shows that the message did come.
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, "Ett nyckelområde ska alltid helt ligga inom ett kärnområde i samma årstid");
  edit_->btnNextClick();
  EXPECT_EQ(questions->PendingCount(), 0);
  // The rule is checked before the description window opens, so the user is not asked to describe
  // a land that cannot be kept.
  EXPECT_EQ(described_, 0);
  EXPECT_EQ(count(*lay), before);
  EXPECT_EQ(edit_->pcPages->currentWidget(), edit_->tsDigit);
  EXPECT_EQ(EditHistory()->Count(), 0);
  // Inside a core area of the season it is taken, with that core area as its parent.
  edit_->panDeleteSketchClick();
  ASSERT_NE(layer(bltKarn, atForVinter), nullptr);
  TGIS_Shape *core = byId(*layer(bltKarn, atForVinter), 2);
  ASSERT_NE(core, nullptr);
  std::vector<TGIS_LayerVector *> keys{lay};
  // The point must be clear of existing key areas by 120 units, while the new square reaches 50,
  // so the two cannot meet.
  const auto c = pointInsideOnly(*core, keys, 120);
  ASSERT_TRUE(c.has_value());
  draw(square(*c, 50));
  edit_->btnNextClick();
  EXPECT_EQ(edit_->StatusText(), "Betesland skapat ...");
  ASSERT_EQ(count(*lay), before + 1);
  EXPECT_EQ(edit_->ParentGUID(), core->GetFieldAsString(QStringLiteral("GUID")));
  // The last uid belongs to the empty shape made for the next sketch, so the land just finished is
  // the one before it. If the waiting shape got uid 12, the new land would be 11.
  ASSERT_NE(lay->GetShape(lay->GetLastUid() - 1), nullptr);
  EXPECT_EQ(lay->GetShape(lay->GetLastUid() - 1)->GetFieldAsString(QStringLiteral("Parent")), edit_->ParentGUID());
}

TEST_F(PlanEditTest, CancelInTheDescriptionRemovesTheLastSketchPointAndDrawingGoesOn) {
  TGIS_LayerVector *lay = layer(bltBete, atForVinter);
  ASSERT_NE(lay, nullptr);
  const int before = count(*lay);
  newLand(atForVinter, bltBete);
  draw(freeSquare());
  // Set just before Next, so that the description window of the finished ring is the one that is
  // cancelled.
  answerOk_ = false;
  edit_->btnNextClick();
  EXPECT_EQ(described_, 1);
  EXPECT_EQ(edit_->StatusText(), "Fortsatt digitalisering ...");
  ASSERT_NE(edit_->Sketch(), nullptr);
  // The finished ring's last point, the one that closed it, is gone: the ring is open again.
  EXPECT_EQ(edit_->Sketch()->PartPointCount(0), 4);
  EXPECT_NE(edit_->Sketch()->PointFirst(), edit_->Sketch()->PointLast());
  EXPECT_EQ(edit_->pcPages->currentWidget(), edit_->tsDigit);
  EXPECT_EQ(EditHistory()->Count(), 0);
  // Going back drops the uncommitted land.
  edit_->btnFirstClick();
  EXPECT_EQ(count(*lay), before);
}

TEST_F(PlanEditTest, ASplitIsUndoneAndRedone) {
  TGIS_LayerVector *lay = layer(bltBete, atForVinter);
  ASSERT_NE(lay, nullptr);
  TGIS_Shape *land = byId(*lay, 5);
  ASSERT_NE(land, nullptr);
  const double area = land->Area();
  // The uid is kept because the land is looked up again after each step; an edit may leave the old
  // pointer no longer describing the layer's current shape.
  const TGIS_Uid uid = land->Uid();
  const int before = count(*lay);
  const TGIS_Extent e = land->Extent();
  // Only this layer takes part: the line crosses land 5 twice and nothing else.
  for (TGIS_Layer *l : zkDefs->ViewerWnd()->Layers())
    if (TzkBetesLandsTyper::LayerIsBetesland(l)) l->SetActive(l == lay);
  splitAcross(e);
  ASSERT_EQ(edit_->StatusText(), "Objekt delat ...");
  EXPECT_EQ(count(*lay), before + 1);
  ASSERT_NE(lay->GetShape(uid), nullptr);
  // One part keeps the uid of the land with a smaller area, and the other is the added shape that
  // raises the count by one.
  EXPECT_LT(lay->GetShape(uid)->Area(), area);
  // The cut line starts again, and is nothing to save.
  EXPECT_EQ(edit_->pcPages->currentWidget(), edit_->tsDigit);
  ASSERT_NE(edit_->Sketch(), nullptr);
  edit_->btnUnDoClick();
  EXPECT_EQ(count(*lay), before);
  ASSERT_NE(lay->GetShape(uid), nullptr);
  // The tolerance follows the size of the land: one millionth of its area, so 1 unit for an area
  // of 1,000,000.
  EXPECT_NEAR(lay->GetShape(uid)->Area(), area, 1e-6 * area);
  edit_->btnReDoClick();
  EXPECT_EQ(count(*lay), before + 1);
  ASSERT_NE(lay->GetShape(uid), nullptr);
  EXPECT_LT(lay->GetShape(uid)->Area(), area);
  EXPECT_EQ(edit_->StatusText(), "Redigering återskapad");
}

TEST_F(PlanEditTest, ASplitAcrossLandsOfSeveralShownLayersSaysWhichAndChangesNothing) {
  TGIS_LayerVector *lay = layer(bltBete, atForVinter);
  ASSERT_NE(lay, nullptr);
  TGIS_Shape *land = byId(*lay, 5);
  ASSERT_NE(land, nullptr);
  // The same land is grazed in winter too, as lands often are in more than one season.
  TGIS_LayerVector *winter = layer(bltBete, atVinter);
  ASSERT_NE(winter, nullptr);
  ASSERT_NE(winter, lay);
  // The twin is put straight into the layer and not through the editor, so it leaves no entry in
  // the history and the count of 0 at the end still holds.
  winter->CreateShape(land->ShapeType())->Assign(*land);
  // Taken after the twin was added, so they are the numbers that a refused split must leave
  // unchanged.
  const int before = count(*lay), beforeWinter = count(*winter);
  // Every season shown, as the plan opens.
  for (TGIS_Layer *l : zkDefs->ViewerWnd()->Layers())
    if (TzkBetesLandsTyper::LayerIsBetesland(l)) l->SetActive(true);
  splitAcross(land->Extent());
  const QString status = edit_->StatusText();
  EXPECT_TRUE(status.startsWith(QStringLiteral("Kan inte dela objekt ... Linjen korsar ytor i flera lager:")))
      << status.toStdString();
  // Both captions must be in the message, so that the user can see which layers to switch off
  // before trying again.
  EXPECT_TRUE(status.contains(lay->Caption())) << status.toStdString();
  EXPECT_TRUE(status.contains(winter->Caption())) << status.toStdString();
  EXPECT_EQ(count(*lay), before);
  EXPECT_EQ(count(*winter), beforeWinter);
  EXPECT_EQ(EditHistory()->Count(), 0);
}

// Copies land 5 from early winter to winter and checks what the copy takes over, such as the name,
// and what it must not share with its source: ID, GUID and parent.
TEST_F(PlanEditTest, ACopyToAnotherSeasonKeepsTheSourceAndUndoRemovesOnlyTheCopy) {
  TGIS_LayerVector *src = layer(bltBete, atForVinter);
  TGIS_LayerVector *dst = layer(bltBete, atVinter);
  ASSERT_NE(src, nullptr);
  ASSERT_NE(dst, nullptr);
  TGIS_Shape *land = byId(*src, 5);
  ASSERT_NE(land, nullptr);
  const QString guid = land->GetFieldAsString(QStringLiteral("GUID"));
  // A link to an enclosing land of the source's season, which is none of the copy's.
  land->MakeEditable()->SetField(QStringLiteral("Parent"), QStringLiteral("{00000000-0000-0000-0000-000000000001}"));
  // Fetched again because the field was written through the shape that MakeEditable returned,
  // which need not be the one that land pointed to.
  land = byId(*src, 5);
  const int srcBefore = count(*src), dstBefore = count(*dst);
  function(efBLTypArstid);
  ASSERT_EQ(edit_->pcPages->currentWidget(), edit_->tsSelectShapeEdit);
  pick(land);
  ASSERT_EQ(edit_->pcPages->currentWidget(), edit_->tsSelectArstid) << edit_->StatusText().toStdString();
  edit_->panArstidClick(atVinter);
  edit_->panBLTypClick(bltBete);
  ASSERT_EQ(edit_->pcPages->currentWidget(), edit_->tsBLTypArstidMoveCopy) << edit_->StatusText().toStdString();
  EXPECT_EQ(edit_->lblArstid->text(), "Årstid: Förvinter -> Vinter");
  edit_->rbCopy->setChecked(true);
  edit_->btnNextClick();
  EXPECT_EQ(edit_->StatusText(), "Betesland kopierat ...");
  EXPECT_EQ(count(*src), srcBefore);
  ASSERT_EQ(count(*dst), dstBefore + 1);
  // No sketch page waits after a copy, so here the last uid is the copy itself and not an empty
  // shape.
  TGIS_Shape *copy = dst->GetShape(dst->GetLastUid());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetFieldAsString(QStringLiteral("Namn")), land->GetFieldAsString(QStringLiteral("Namn")));
  // The copy gets -999 in place of 5 and a GUID of its own, so it cannot be taken for the source
  // by either key.
  EXPECT_EQ(copy->GetFieldAsInteger(QStringLiteral("ID")), -999);
  EXPECT_NE(copy->GetFieldAsString(QStringLiteral("GUID")), guid);
  // The link written above named a land of the source's season. Carried over, it would tie the
  // copy to a parent in another season.
  EXPECT_EQ(copy->GetFieldAsString(QStringLiteral("Parent")), QString());
  ASSERT_NE(src->GetShape(land->Uid()), nullptr);
  EXPECT_FALSE(src->GetShape(land->Uid())->IsHidden());
  edit_->btnUnDoClick();
  EXPECT_EQ(count(*dst), dstBefore);
  EXPECT_EQ(count(*src), srcBefore);
  ASSERT_NE(src->GetShape(land->Uid()), nullptr);
  EXPECT_EQ(src->GetShape(land->Uid())->GetFieldAsString(QStringLiteral("GUID")), guid);
}

TEST_F(PlanEditTest, DeletingLandFiveWritesOneLogPointAndUndoWithdrawsIt) {
  TGIS_LayerVector *lay = layer(bltBete, atForVinter);
  ASSERT_NE(lay, nullptr);
  TGIS_Shape *land = byId(*lay, 5);
  ASSERT_NE(land, nullptr);
  const TGIS_Uid uid = land->Uid();
  const int before = count(*lay);
  // The log is a point layer of the editor; a deletion adds a shape to it, and undo and redo must
  // move the land and its log point together.
  TzkRBPReplicaShpBase *log = edit_->Edit()->EditLayers()->Replica();
  ASSERT_NE(log, nullptr);
  const int logBefore = count(*log);
  // Goes straight to the confirmation page with the given land, so no click on the map is needed.
  edit_->Prepare4Delete(land);
  ASSERT_EQ(edit_->pcPages->currentWidget(), edit_->tsConfirmDelete);
  edit_->btnNextClick();
  EXPECT_EQ(edit_->StatusText(), "Objekt raderat ...");
  EXPECT_EQ(count(*lay), before - 1);
  ASSERT_EQ(count(*log), logBefore + 1);
  ASSERT_NE(log->GetShape(log->GetLastUid()), nullptr);
  // The log point carries the ID of the deleted land, which is how the deletion can be traced to
  // land 5.
  EXPECT_EQ(log->GetShape(log->GetLastUid())->GetFieldAsInteger(QStringLiteral("ID")), 5);
  // The grid's delete reaches the editor for the plan's own records only.
  EXPECT_TRUE(edit_->DeletesFrom(lay));
  EXPECT_TRUE(edit_->DeletesFrom(plan()->layInvPkt()));
  // The layBy layer belongs to the plan too, yet its records are not deleted through the editor,
  // and neither are those of the log.
  EXPECT_FALSE(edit_->DeletesFrom(plan()->layBy()));
  EXPECT_FALSE(edit_->DeletesFrom(log));
  edit_->btnUnDoClick();
  EXPECT_EQ(count(*lay), before);
  ASSERT_NE(lay->GetShape(uid), nullptr);
  EXPECT_FALSE(lay->GetShape(uid)->IsDeleted());
  EXPECT_EQ(count(*log), logBefore);
  edit_->btnReDoClick();
  EXPECT_EQ(count(*lay), before - 1);
  EXPECT_EQ(count(*log), logBefore + 1);
}

TEST_F(PlanEditTest, DontSaveRevertsEveryLayerAndWritesNothing) {
  TGIS_LayerVector *lay = layer(bltBete, atForVinter);
  ASSERT_NE(lay, nullptr);
  const int before = count(*lay);
  newLand(atForVinter, bltBete);
  draw(freeSquare());
  edit_->btnNextClick();
  // Leaves the sketch page that opened for the next land, so that its empty shape is gone before
  // the deletion starts.
  edit_->btnFirstClick();
  ASSERT_NE(byId(*lay, 5), nullptr);
  edit_->Prepare4Delete(byId(*lay, 5));
  edit_->btnNextClick();
  ASSERT_EQ(count(*lay), before);  // one more, one less
  // One land added and one deleted give the old count, so the count alone could not show that
  // there is something to lose.
  ASSERT_TRUE(edit_->Edit()->HasEdits());
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrNo);
  bool canClose = true;
  // The handler asks whether to save and gets the scripted mrNo. Closing is then allowed, and the
  // edits are taken back instead of written.
  edit_->FormCloseQuery(canClose);
  EXPECT_TRUE(canClose);
  EXPECT_EQ(questions->PendingCount(), 0);
  EXPECT_FALSE(edit_->Edit()->HasEdits());
  EXPECT_EQ(count(*lay), before);
  // As the count is the same with and without the edits, the return of land 5 is what proves that
  // the deletion was undone.
  EXPECT_NE(byId(*lay, 5), nullptr);
  EXPECT_EQ(edit_->StatusText(), "Samtliga redigeringar ångrade");
  EXPECT_EQ(saved(lay->Path()), before);
  // Cancel keeps the window open with its edits.
  ASSERT_NE(byId(*lay, 5), nullptr);
  edit_->Prepare4Delete(byId(*lay, 5));
  edit_->btnNextClick();
  questions->ExpectMessage(mrCancel);
  // Set to true again so that the false expected below can only come from the handler.
  canClose = true;
  edit_->FormCloseQuery(canClose);
  EXPECT_FALSE(canClose);
  EXPECT_TRUE(edit_->Edit()->HasEdits());
}

// Checks both conditions of a double click with the gap in time held equal: the first pair of
// clicks differs in place and must not finish the sketch, the second pair meets and must.
TEST_F(PlanEditTest, ADoubleClickFinishesTheSketchOnlyWhenBothClicksMeetAndComeQuickly) {
  newLand(atForVinter, bltBete);
  const std::vector<TGIS_Point> sq = freeSquare();
  ASSERT_GE(sq.size(), 4u);
  // Half a metre a pixel around the square, so that 2 map units are 4 pixels.
  TGIS_ViewerWnd *viewer = zkDefs->ViewerWnd();
  const TGIS_Point c{(sq[0].X + sq[2].X) / 2, (sq[0].Y + sq[2].Y) / 2};
  // Half the width in pixels times 0.5 units: a viewer 800 pixels wide gives w = 200, so 400 units
  // are shown over 800 pixels.
  const double w = viewer->width() * 0.5 / 2, h = viewer->height() * 0.5 / 2;
  viewer->SetVisibleExtent(GisExtent(c.X - w, c.Y - h, c.X + w, c.Y + h));
  quint32 now = 100000;
  ASSERT_NE(edit_->Digit(), nullptr);
  // The editor reads the time from this variable, so the test decides how far apart clicks are
  // without waiting.
  edit_->Digit()->SetTickClock([&now] { return now; });
  // A little over a quarter of the double click time. For 500 ms the gap is 126, and the pause of
  // 10 * gap + 1000 used between separate clicks is 2260, well beyond the limit.
  const quint32 gap = edit_->Digit()->MouseDoubleClickTime() / 4 + 1;
  for (const TGIS_Point &p : sq) {
    now += 10 * gap + 1000;
    click(p);
  }
  ASSERT_NE(edit_->Sketch(), nullptr);
  ASSERT_EQ(edit_->Sketch()->PartPointCount(0), 4);
  // A double click whose second click lands 2 map units away: no finish.
  now += 10 * gap + 1000;
  const QPoint last = screen(sq[3]);
  edit_->MapMouseDown(mirvalo::test::MapMouseAt(*zkDefs->ViewerWnd(), last));
  edit_->MapMouseUp(mirvalo::test::MapMouseAt(*zkDefs->ViewerWnd(), last));
  now += gap;
  const QPoint away = screen({sq[3].X + 2, sq[3].Y});
  // Two units should be 4 pixels at this scale; 3 are accepted because both positions are rounded
  // to whole pixels.
  ASSERT_GE(away.x() - last.x(), 3);
  edit_->MapMouseDown(mirvalo::test::MapMouseAt(*zkDefs->ViewerWnd(), away));
  edit_->MapMouseUp(mirvalo::test::MapMouseAt(*zkDefs->ViewerWnd(), away));
  EXPECT_EQ(described_, 0);
  EXPECT_EQ(edit_->pcPages->currentWidget(), edit_->tsDigit);
  // Delete over nothing removes the last point again.
  int key = Qt::Key_Delete;
  edit_->MapKeyUp(key, Qt::NoModifier);
  // The click that landed away had added a point of its own. The four corners must be back before
  // the second attempt, which starts from the same sketch.
  ASSERT_EQ(edit_->Sketch()->PartPointCount(0), 4);
  // Both clicks on the last point, quickly: the sketch is finished.
  now += 10 * gap + 1000;
  edit_->MapMouseDown(mirvalo::test::MapMouseAt(*zkDefs->ViewerWnd(), last));
  edit_->MapMouseUp(mirvalo::test::MapMouseAt(*zkDefs->ViewerWnd(), last));
  now += gap;
  edit_->MapMouseDown(mirvalo::test::MapMouseAt(*zkDefs->ViewerWnd(), last));
  edit_->MapMouseUp(mirvalo::test::MapMouseAt(*zkDefs->ViewerWnd(), last));
  EXPECT_EQ(described_, 1);
  EXPECT_EQ(edit_->StatusText(), "Betesland skapat ...");
}

// Prepare checks the plan files when their version stamp is old, which means taking the layers out
// of the map and loading them again. The test compares what the user would notice: themes, project
// name, status bar and the list of recent projects.
TEST_F(PlanEditTest, PreparingChecksThePlanWithTheMapEmptiedAndGivesTheMapBack) {
  edit_->hide();
  TGIS_ViewerWnd *viewer = zkDefs->ViewerWnd();
  // The file themes of the table of contents, not the editors' own drawing layers.
  auto themes = [viewer] {
    QStringList paths;
    for (TGIS_Layer *l : viewer->Layers())
      if (!l->Path().isEmpty()) paths << l->Path();
    // Sorted, so the comparison is about which files are shown and not about the order of the
    // layers.
    paths.sort();
    return paths;
  };
  const QStringList layers = themes();
  ASSERT_FALSE(layers.isEmpty());
  auto *legend = static_cast<TrbpLegend *>(main_->Legend());
  // A project name and its status text are set first, since the check uses a temporary project and
  // must not leave that one's name in their place.
  legend->Project()->SetFileName(QStringLiteral("/home/user/Mitt projekt.mvp"));
  zkDefsWindows(zkDefs).StatusBar()->SetPanelText(1, QStringLiteral("<Mitt projekt.mvp>"));
  // An older stamp: the files are checked, which the map must let go of first.
  zkRBPDefs->SetBetesLandDBVersion(QStringLiteral("2010-01-01"));
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrYes, "Vill du göra detta nu?");
    ASSERT_TRUE(edit_->Prepare());
    EXPECT_EQ(questions->PendingCount(), 0);
  }
  // Accepting the check brings the stamp up to date, so a later Prepare would not have the same
  // reason to ask.
  EXPECT_EQ(zkRBPDefs->BetesLandDBVersion(), zkPlanDBVersion);
  EXPECT_EQ(themes(), layers);
  // The plan layers are those of the map as it is now.
  TGIS_LayerVector *lay = layer(bltBete, atForVinter);
  ASSERT_NE(lay, nullptr);
  // The pointer itself is looked for in the viewer: a plan that still held layers from before the
  // map was emptied would fail here.
  EXPECT_NE(std::find(viewer->Layers().begin(), viewer->Layers().end(), lay), viewer->Layers().end());
  EXPECT_NE(byId(*lay, 5), nullptr);
  // The temporary project is gone and is neither the user's project nor a recent one.
  EXPECT_FALSE(QFileInfo::exists(zkDefs->TempDir4Instance() + QStringLiteral("/MVProj.mvp")));
  EXPECT_EQ(legend->Project()->FileName(), "/home/user/Mitt projekt.mvp");
  EXPECT_EQ(zkDefsWindows(zkDefs).StatusBar()->PanelText(1), "<Mitt projekt.mvp>");
  for (int i = 0; i < legend->Project()->MRU()->Count(); ++i)
    EXPECT_FALSE(legend->Project()->MRU()->ItemsGet(i)->FullName().endsWith("MVProj.mvp"));
  // Refusing the check keeps the editor closed.
  zkRBPDefs->SetBetesLandDBVersion(QStringLiteral("2010-01-01"));
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrNo, "Vill du göra detta nu?");
  EXPECT_FALSE(edit_->Prepare());
  EXPECT_EQ(themes(), layers);
}

TEST_F(PlanEditTest, APointFromAGeotaggedPhotoLandsAtThePhotosPlaceAndTellsTheWindowItsFolder) {
  TempDir photos;
  // Writes a small JPEG and, if tagged, adds a GPS position. Exif stores it as fractions of
  // degrees, minutes and seconds, so 65/1 30/1 0/1 is 65 + 30/60 = 65.5 degrees, and the longitude
  // is 17.5.
  auto photo = [&photos](const QString &name, bool tagged) {
    const QString path = photos.file(name);
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::gray);
    EXPECT_TRUE(img.save(path, "JPG"));
    if (tagged) {
      auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
      image->readMetadata();
      image->exifData()["Exif.GPSInfo.GPSLatitude"] = std::string("65/1 30/1 0/1");
      image->exifData()["Exif.GPSInfo.GPSLongitude"] = std::string("17/1 30/1 0/1");
      image->writeMetadata();
    }
    return path;
  };
  TGIS_LayerVector *pkt = plan()->layInvPkt();
  ASSERT_NE(pkt, nullptr);
  const int before = count(*pkt);
  function(efNewInvPkt);
  ASSERT_EQ(edit_->pcPages->currentWidget(), edit_->tsDigit);
  // For a point the photo panel is offered, while the panel that marks a sketch as ready is
  // hidden.
  EXPECT_FALSE(edit_->panPointFromGeoTag->isHidden());
  EXPECT_TRUE(edit_->panSketchReady->isHidden());
  ScopedScriptedQuestions questions;
  // A photo without a position is refused with a message, and no description window opens.
  questions->ExpectOpenFile({photo("plain.jpg", false)}, "Ange geotaggad bild");
  edit_->panPointFromGeoTagClick();
  EXPECT_EQ(edit_->StatusText(), "Välj en geotaggad bild");
  EXPECT_EQ(described_, 0);
  // Two photos are chosen, but only the tagged one can give a place: one window opens and one
  // point is added.
  questions->ExpectOpenFile({photo("tagged.jpg", true), photo("other.jpg", false)}, "Ange geotaggad bild");
  edit_->panPointFromGeoTagClick();
  EXPECT_EQ(questions->PendingCount(), 0);
  EXPECT_EQ(described_, 1);
  // The window is told the folder of the photos. The next test, where an existing point is moved,
  // expects this to be empty.
  EXPECT_EQ(dir4GeoTag_, QFileInfo(photos.path()).absoluteFilePath());
  EXPECT_EQ(edit_->StatusText(), "Inventeringspunkt skapad ...");
  ASSERT_EQ(count(*pkt), before + 1);
  ASSERT_TRUE(zkDefs->ViewerWnd()->CS());
  // The conversion takes longitude first and in radians: 17.5 degrees is about 0.3054 and 65.5
  // degrees about 1.1432. The result is in the map's own coordinate system, where the point must
  // lie within 1 unit.
  const TGIS_Point3D expected = zkDefs->ViewerWnd()->CS()->FromWGS3D({17.5 * M_PI / 180, 65.5 * M_PI / 180, 0, 0});
  ASSERT_NE(pkt->GetShape(pkt->GetLastUid()), nullptr);
  const TGIS_Point got = pkt->GetShape(pkt->GetLastUid())->Centroid();
  EXPECT_NEAR(got.X, expected.X, 1);
  EXPECT_NEAR(got.Y, expected.Y, 1);
  edit_->btnUnDoClick();
  EXPECT_EQ(count(*pkt), before);
}

TEST_F(PlanEditTest, APhotoInTheGeometryChangeOfAPointMovesThatPointThere) {
  TempDir photos;
  const QString path = photos.file(QStringLiteral("tagged.jpg"));
  QImage img(8, 8, QImage::Format_RGB32);
  img.fill(Qt::gray);
  ASSERT_TRUE(img.save(path, "JPG"));
  auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
  image->readMetadata();
  image->exifData()["Exif.GPSInfo.GPSLatitude"] = std::string("65/1 30/1 0/1");
  image->exifData()["Exif.GPSInfo.GPSLongitude"] = std::string("17/1 30/1 0/1");
  image->writeMetadata();
  TGIS_LayerVector *pkt = plan()->layInvPkt();
  ASSERT_NE(pkt, nullptr);
  TGIS_Shape *first = firstShape(*pkt);
  ASSERT_NE(first, nullptr);
  // The uid shows later that the same point was moved, and not a new one added with the old one
  // removed.
  const TGIS_Uid uid = first->Uid();
  const TGIS_Point was = first->Centroid();
  const int before = count(*pkt);
  function(efShapeEdit);
  pkt->SetActive(true);
  // Zooms to 2000 units on each side of the point, so that the click falls inside the view and
  // close to the point.
  zkDefs->ViewerWnd()->SetVisibleExtent(GisExtent(was.X - 2000, was.Y - 2000, was.X + 2000, was.Y + 2000));
  click(was);
  ASSERT_EQ(edit_->pcPages->currentWidget(), edit_->tsDigit);
  ScopedScriptedQuestions questions;
  questions->ExpectOpenFile({path}, "Ange geotaggad bild");
  // A photo finishes the change at once: the description comes up and the point is committed
  // without a press of Next.
  edit_->panPointFromGeoTagClick();
  EXPECT_EQ(described_, 1);
  EXPECT_EQ(dir4GeoTag_, "");
  EXPECT_EQ(edit_->StatusText(), "Inventeringspunkt ändrad ...");
  EXPECT_EQ(count(*pkt), before);
  const TGIS_Point3D expected = zkDefs->ViewerWnd()->CS()->FromWGS3D({17.5 * M_PI / 180, 65.5 * M_PI / 180, 0, 0});
  ASSERT_NE(pkt->GetShape(uid), nullptr);
  EXPECT_NEAR(pkt->GetShape(uid)->Centroid().X, expected.X, 1);
  EXPECT_NEAR(pkt->GetShape(uid)->Centroid().Y, expected.Y, 1);
  // A shape that stayed hidden after its edit would vanish from the map although the count is
  // right. It is checked here and again after saving.
  EXPECT_FALSE(pkt->GetShape(uid)->IsHidden());
  edit_->btnSaveClick();
  EXPECT_EQ(edit_->StatusText(), "Redigeringar sparade");
  EXPECT_EQ(saved(pkt->Path()), before);
  ASSERT_NE(pkt->GetShape(uid), nullptr);
  EXPECT_FALSE(pkt->GetShape(uid)->IsHidden());
}

TEST_F(PlanEditTest, TheSnapDistanceReadsEitherDecimalSeparatorAndKeepsItsValueOnNonsense) {
  const QString bad = QStringLiteral("Felaktigt värde för vidhäftningsavstånd");
  const struct {
    const char *text;
    // The rows build on each other: "abc" gives the message and keeps the 7.5 of the row before,
    // and the empty text keeps 12 without a message. Changing their order changes the expected
    // values.
    double value;
    QString status;
  } cases[] = {{"7,5", 7.5, ""}, {"7.5", 7.5, ""}, {"abc", 7.5, bad}, {" 12 ", 12, ""}, {"", 12, ""}};
  for (const auto &[text, value, status] : cases) {
    edit_->edtSnapDist->setText(QString::fromUtf8(text));
    edit_->edtSnapDistChange();
    EXPECT_DOUBLE_EQ(edit_->SnapDistance(), value) << text;
    EXPECT_EQ(edit_->StatusText(), status) << text;
  }
  // The distance and the switch outlive the window.
  edit_->cbSnap->setChecked(false);
  edit_->cbSnapClick();
  // Destroying the window is part of the test: the values must then be in the registry, and a
  // newly made window must start from them.
  delete edit_;
  // Keeps TearDown from using the deleted window.
  edit_ = nullptr;
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\Software\\Mirvalo\\Forms\\Edit")));
  EXPECT_DOUBLE_EQ(reg.ReadFloat(QStringLiteral("SnapDist")), 12);
  EXPECT_FALSE(reg.ReadBool(QStringLiteral("SnapActive")));
  ASSERT_NE(dynamic_cast<TzkMirvaloForms *>(zkDefs->Forms()), nullptr);
  auto *again = qobject_cast<TfrmEdit *>(dynamic_cast<TzkMirvaloForms *>(zkDefs->Forms())->Form(mfEdit));
  ASSERT_NE(again, nullptr);
  EXPECT_DOUBLE_EQ(again->SnapDistance(), 12);
  EXPECT_FALSE(again->cbSnap->isChecked());
}

// A move is carried out as a deletion and a new land: the source goes, the log gets a point with
// the old GUID, and the land in the new layer has a GUID of its own. One undo must bring back all
// three parts.
TEST_F(PlanEditTest, AMovedLandLeavesTheServerAsADeletedOneAndUndoTakesBothBack) {
  TGIS_LayerVector *src = layer(bltBete, atForVinter);
  TGIS_LayerVector *dst = layer(bltKarn, atForVinter);
  ASSERT_NE(src, nullptr);
  ASSERT_NE(dst, nullptr);
  TGIS_Shape *land = byId(*src, 5);
  ASSERT_NE(land, nullptr);
  const TGIS_Uid uid = land->Uid();
  const QString guid = land->GetFieldAsString(QStringLiteral("GUID"));
  const int srcBefore = count(*src), dstBefore = count(*dst);
  TzkRBPReplicaShpBase *log = edit_->Edit()->EditLayers()->Replica();
  ASSERT_NE(log, nullptr);
  const int logBefore = count(*log);
  function(efBLTypArstid);
  pick(land);
  ASSERT_EQ(edit_->pcPages->currentWidget(), edit_->tsSelectArstid);
  // The same type and season is no change.
  edit_->panArstidClick(atForVinter);
  edit_->panBLTypClick(bltBete);
  EXPECT_EQ(edit_->StatusText(), "Beteslandstyp/årstid måste ändras ...");
  EXPECT_EQ(edit_->pcPages->currentWidget(), edit_->tsSelectBetesLTyp);
  // After the refusal the wizard stays on the page for the type and remembers the season, so
  // another type is enough to go on.
  edit_->panBLTypClick(bltKarn);
  ASSERT_EQ(edit_->pcPages->currentWidget(), edit_->tsBLTypArstidMoveCopy);
  edit_->rbMove->setChecked(true);
  edit_->btnNextClick();
  EXPECT_EQ(edit_->StatusText(), "Betesland flyttat ...");
  EXPECT_EQ(edit_->pcPages->currentWidget(), edit_->tsSelectShapeEdit);
  EXPECT_EQ(count(*src), srcBefore - 1);
  ASSERT_EQ(count(*dst), dstBefore + 1);
  TGIS_Shape *moved = dst->GetShape(dst->GetLastUid());
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->GetFieldAsInteger(QStringLiteral("ID")), -999);
  EXPECT_NE(moved->GetFieldAsString(QStringLiteral("GUID")), guid);
  ASSERT_EQ(count(*log), logBefore + 1);
  ASSERT_NE(log->GetShape(log->GetLastUid()), nullptr);
  // The old GUID is what lets the receiver of the log find the land that has gone.
  EXPECT_EQ(log->GetShape(log->GetLastUid())->GetFieldAsString(QStringLiteral("GUID")), guid);
  edit_->btnUnDoClick();
  EXPECT_EQ(count(*src), srcBefore);
  EXPECT_EQ(count(*dst), dstBefore);
  EXPECT_EQ(count(*log), logBefore);
  ASSERT_NE(src->GetShape(uid), nullptr);
  EXPECT_FALSE(src->GetShape(uid)->IsHidden());
}

// The land is picked twice, first with a cancelled and then with an accepted description. Only the
// second may leave an entry in the history, and neither may leave the land hidden.
TEST_F(PlanEditTest, TheDescriptionOnlyFunctionCommitsOnOkAndGivesTheLandBackOnCancel) {
  TGIS_LayerVector *lay = layer(bltBete, atForVinter);
  ASSERT_NE(lay, nullptr);
  TGIS_Shape *land = byId(*lay, 5);
  ASSERT_NE(land, nullptr);
  const TGIS_Uid uid = land->Uid();
  const QString name = land->GetFieldAsString(QStringLiteral("Namn"));
  function(efShapeEditAttr);
  answerOk_ = false;
  pick(land);
  EXPECT_EQ(described_, 1);
  EXPECT_EQ(edit_->StatusText(), "Ändring avbruten ...");
  EXPECT_EQ(EditHistory()->Count(), 0);
  ASSERT_NE(lay->GetShape(uid), nullptr);
  EXPECT_FALSE(lay->GetShape(uid)->IsHidden());
  answerOk_ = true;
  // Looked up again by uid, since the cancelled change may have replaced the shape that land
  // pointed to.
  pick(lay->GetShape(uid));
  EXPECT_EQ(described_, 2);
  EXPECT_EQ(edit_->StatusText(), "Betesland ändrat ...");
  EXPECT_EQ(EditHistory()->Count(), 1);
  EXPECT_EQ(edit_->pcPages->currentWidget(), edit_->tsSelectShapeEdit);
  ASSERT_NE(lay->GetShape(uid), nullptr);
  // The land already had a name, and describe fills in empty fields only, so the commit must give
  // back the same text.
  EXPECT_EQ(lay->GetShape(uid)->GetFieldAsString(QStringLiteral("Namn")), name);
  EXPECT_FALSE(lay->GetShape(uid)->IsHidden());
}

TEST_F(PlanEditTest, AClickNearAnInventoryPointMovesItAndUndoPutsItBack) {
  TGIS_LayerVector *pkt = plan()->layInvPkt();
  ASSERT_NE(pkt, nullptr);
  TGIS_Shape *first = firstShape(*pkt);
  ASSERT_NE(first, nullptr);
  const TGIS_Uid uid = first->Uid();
  const TGIS_Point was = first->Centroid();
  const int before = count(*pkt);
  // Two metres a pixel: 50 metres are 25 pixels.
  TGIS_ViewerWnd *viewer = zkDefs->ViewerWnd();
  // With 800 pixels of width w is 800, so 1600 units are shown at 2 units a pixel.
  const double w = viewer->width() * 2.0 / 2, h = viewer->height() * 2.0 / 2;
  viewer->SetVisibleExtent(GisExtent(was.X - w, was.Y - h, was.X + w, was.Y + h));
  function(efNewInvPkt);
  ASSERT_EQ(edit_->pcPages->currentWidget(), edit_->tsDigit);
  EXPECT_EQ(edit_->lblDigitText->text(), "Klick inom 50 meter ändrar befintlig punkt, utanför ger ny punkt");
  // 30 units away is inside the limit of 50, so the existing point is moved: the uid and the count
  // stay the same.
  const TGIS_Point to{was.X + 30, was.Y};
  click(to);
  EXPECT_EQ(described_, 1);
  EXPECT_EQ(edit_->StatusText(), "Inventeringspunkt ändrad ...");
  EXPECT_EQ(count(*pkt), before);
  ASSERT_NE(pkt->GetShape(uid), nullptr);
  // A click hits a whole pixel, which at this scale can lie a little beside the wanted place. The
  // expected value is therefore the map position of that pixel and not to.X itself.
  EXPECT_NEAR(pkt->GetShape(uid)->Centroid().X, viewer->ScreenToMap(screen(to)).X, 1e-6);
  edit_->btnUnDoClick();
  ASSERT_NE(pkt->GetShape(uid), nullptr);
  EXPECT_NEAR(pkt->GetShape(uid)->Centroid().X, was.X, 1e-6);
  EXPECT_NEAR(pkt->GetShape(uid)->Centroid().Y, was.Y, 1e-6);
}

namespace {

// Each file of a layer and of its backups, with its bytes and modification time.
QMap<QString, QPair<QByteArray, QDateTime>> layerFiles(const TGIS_LayerVector &lay) {
  const QFileInfo fi(lay.Path());
  QMap<QString, QPair<QByteArray, QDateTime>> files;
  // The pattern takes each file that starts with the layer's name, so the parts of the shapefile
  // and its backups are all included. A folder that does not exist simply adds nothing.
  for (const QString &dir : {fi.absolutePath(), fi.absolutePath() + QStringLiteral("/RBPBck")})
    for (const QFileInfo &f : QDir(dir).entryInfoList({fi.completeBaseName() + QStringLiteral("*")}, QDir::Files)) {
      QFile file(f.absoluteFilePath());
      EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << f.absoluteFilePath().toStdString();
      // The bytes show a changed content and the time shows a rewrite with the same content. As
      // the path is the key, a new backup appears as an extra entry.
      files.insert(f.absoluteFilePath(), {file.readAll(), f.lastModified()});
    }
  return files;
}

}  // namespace

// Cancels three kinds of edit and checks each time that nothing counts as changed. It then saves a
// change in another layer and checks that the files of the untouched layers stay as they were.
TEST_F(PlanEditTest, ACancelledEditLeavesItsLayerUnsavedAndUnaskedAtTheClose) {
  TGIS_LayerVector *tract = layer(bltBete, atForVinter);
  TGIS_LayerVector *pkt = plan()->layInvPkt();
  TGIS_LayerVector *core = layer(bltKarn, atForVinter);
  ASSERT_NE(tract, nullptr);
  ASSERT_NE(pkt, nullptr);
  ASSERT_NE(core, nullptr);
  ASSERT_NE(byId(*tract, 5), nullptr);
  TGIS_Shape *point = nullptr;
  for (TGIS_Shape *s : pkt->Loop())
    if (!point) point = s;
  ASSERT_NE(point, nullptr);
  const TGIS_Point was = point->Centroid();
  // Taken before the first edit, as the state that the final comparison must find again.
  const auto tractFiles = layerFiles(*tract);
  const auto pktFiles = layerFiles(*pkt);
  ASSERT_FALSE(tractFiles.isEmpty());
  ASSERT_FALSE(pktFiles.isEmpty());
  const struct {
    const char *name;
    std::function<void()> cancel;
  } cases[] = {
      {"a description cancelled",
       [&] {
         function(efShapeEditAttr);
         pick(byId(*tract, 5));
         EXPECT_EQ(edit_->StatusText(), "Ändring avbruten ...");
       }},
      {"a moved point cancelled",
       [&] {
         TGIS_ViewerWnd *viewer = zkDefs->ViewerWnd();
         // The view spans the viewer's width on each side of the point, so a pixel is 2 units, and
         // a click 30 units away is 15 pixels from the point.
         viewer->SetVisibleExtent(GisExtent(was.X - viewer->width(), was.Y - viewer->height(), was.X + viewer->width(),
                                            was.Y + viewer->height()));
         function(efNewInvPkt);
         click({was.X + 30, was.Y});
         EXPECT_EQ(edit_->StatusText(), "Fortsatt digitalisering ...");
         // A cancel in the description leaves the sketch open for more drawing; going back is what
         // gives the point up.
         edit_->btnFirstClick();
       }},
      {"a new land cancelled",
       [&] {
         // Undoes the close zoom of the case before this one.
         zkDefs->ViewerWnd()->FullExtent();
         newLand(atForVinter, bltBete);
         draw(freeSquare());
         edit_->btnNextClick();
         edit_->btnFirstClick();
       }},
  };
  // Set before the loop, as the cases run only when called there and each relies on a cancelled
  // description.
  answerOk_ = false;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    c.cancel();
    EXPECT_EQ(EditHistory()->Count(), 0);
    EXPECT_FALSE(edit_->Edit()->HasEdits());
    // No answer is scripted, and the list of questions asked must stay empty: the window has to
    // close without asking about saving.
    ScopedScriptedQuestions questions;
    bool canClose = true;
    edit_->FormCloseQuery(canClose);
    EXPECT_TRUE(canClose);
    EXPECT_TRUE(questions->Asked().empty());
    edit_->btnFirstClick();
  }
  // A real change of another layer is saved alone.
  cases[0].cancel();
  ASSERT_NE(byId(*core, 2), nullptr);
  edit_->Prepare4Delete(byId(*core, 2));
  edit_->btnNextClick();
  ASSERT_EQ(EditHistory()->Count(), 1);
  edit_->btnSaveClick();
  EXPECT_EQ(edit_->StatusText(), "Redigeringar sparade");
  EXPECT_EQ(saved(core->Path()), count(*core));
  // Equal maps mean the same bytes, the same times and no new backup for the layers that were only
  // touched by cancelled edits.
  EXPECT_TRUE(layerFiles(*tract) == tractFiles);
  EXPECT_TRUE(layerFiles(*pkt) == pktFiles);
}

TEST_F(PlanEditTest, PastingAnotherLandsOutlineKeepsTheChangedLandsIdentity) {
  TGIS_LayerVector *lay = layer(bltBete, atForVinter);
  ASSERT_NE(lay, nullptr);
  TGIS_Shape *other = byId(*lay, 1);
  TGIS_Shape *land = byId(*lay, 5);
  ASSERT_TRUE(other && land);
  const QString otherGuid = other->GetFieldAsString(QStringLiteral("GUID"));
  const QString guid = land->GetFieldAsString(QStringLiteral("GUID"));
  ASSERT_FALSE(guid.isEmpty());
  ASSERT_NE(guid, otherGuid);
  const TGIS_Uid uid = land->Uid();
  // The clipboard object is a temporary, yet the paste further down finds the outline, so its
  // content lives outside the object.
  TzkClipBoardShape().Assign(other);
  function(efShapeEdit);
  pick(land);
  ASSERT_EQ(edit_->pcPages->currentWidget(), edit_->tsDigit);
  // Replaces the outline of the land under change with that of land 1. The fields must not come
  // along, or two lands would share a GUID.
  edit_->btnPasteClick();
  EXPECT_EQ(edit_->StatusText(), "Skiss kopierad från klippbord");
  ASSERT_NE(lay->GetShape(uid), nullptr);
  // The outline is pasted; the land stays the object the server knows.
  EXPECT_EQ(lay->GetShape(uid)->GetFieldAsString(QStringLiteral("GUID")), guid);
  EXPECT_EQ(lay->GetShape(uid)->GetFieldAsInteger(QStringLiteral("ID")), 5);
  // More than two points show that an outline did arrive in the sketch, which the unchanged fields
  // alone would not prove.
  EXPECT_GT(edit_->Sketch()->PartPointCount(0), 2);
}
