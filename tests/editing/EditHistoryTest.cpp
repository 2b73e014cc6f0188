// The undo and redo history: sequences of transactions, undos and redos, shapes matched by layer
// and uid, created and deleted shapes, and what a new action lets go of.
#include "core/zkEnvM.h"
#include "editing/zkEditHistory.h"
#include "kit/GisDataSet.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "EditHistorySupport.h"
#include "MapFixture.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

double xOf(TGIS_LayerVector &lay, TGIS_Uid uid) {
  const TGIS_Shape *shp = lay.GetShape(uid);
  if (!shp) {
    ADD_FAILURE() << "no shape " << uid;
    return std::numeric_limits<double>::quiet_NaN();
  }
  return shp->GetFirstPoint().X;
}

} // namespace

// Letters are transactions (A moves the shape to x = 1, B to 2, ...), u undoes, r redoes.
TEST(EditHistory, SequencesOfTransactionsUndosAndRedos) {
  struct Case {
    std::string steps;
    int count;
    int current;   // index of Current, -1 for none
    bool undo, redo;
    double x;      // where the shape is
    std::string postXs;   // the transactions left, by the x each one sets
  };
  const std::vector<Case> cases = {
      {"", 0, -1, false, false, 0, ""},
      {"ur", 0, -1, false, false, 0, ""},
      {"ABC", 3, 2, true, false, 3, "123"},
      {"ABCuuu", 3, -1, false, true, 0, "123"},
      {"ABCuuuu", 3, -1, false, true, 0, "123"},
      {"ABCuuur", 3, 0, true, true, 1, "123"},
      {"ABCuurrr", 3, 2, true, false, 3, "123"},
      {"ABCuuD", 2, 1, true, false, 4, "14"},
      {"ABCuuuD", 1, 0, true, false, 4, "4"},
      {"ABCuuDuur", 2, 0, true, true, 1, "14"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.steps);
    auto lay = pointLayer(1);
    TzkEditHistory h;
    for (char s : c.steps) {
      if (s == 'u')
        h.UnDoCurrent();
      else if (s == 'r')
        h.ReDoCurrent();
      else
        move(h, *lay, 1, s - 'A' + 1, QString(QChar(s)));
    }
    EXPECT_EQ(h.Count(), c.count);
    EXPECT_EQ(h.Current() ? h.Current() == h.ItemsGet(c.current) : c.current == -1, true);
    EXPECT_EQ(h.UnDoPossible(), c.undo);
    EXPECT_EQ(h.ReDoPossible(), c.redo);
    EXPECT_EQ(h.SavePossible(), c.count > 0);
    EXPECT_EQ(xOf(*lay, 1), c.x);
    ASSERT_NE(lay->GetShape(1), nullptr);
    // Attributes travel with the geometry.
    EXPECT_EQ(lay->GetShape(1)->GetFieldAsString(QStringLiteral("Namn")),
              c.x == 0 ? QStringLiteral("start") : QString(QChar('A' + int(c.x) - 1)));
    std::string xs;
    for (int i = 0; i < h.Count(); ++i) xs += char('0' + int(h.ItemsGet(i)->ShapesPost()->ItemsGet(0)->Shape()->GetFirstPoint().X));
    EXPECT_EQ(xs, c.postXs);
  }
}

TEST(EditHistory, PriorCopiesAreMatchedWithinTheirOwnLayer) {
  auto a = pointLayer(2);
  auto b = pointLayer(2, 100);
  TzkEditHistory h;
  // One action moves uid 2 of both layers; b's prior copy is listed first.
  TzkEditHistoryItem *item = h.TransactionInitialize();
  item->ShapesPrior()->Add(b->GetShape(2));
  item->ShapesPrior()->Add(a->GetShape(2));
  for (TGIS_LayerVector *lay : {a.get(), b.get()}) {
    TGIS_Shape *shp = lay->GetShape(2);
    shp->Reset();
    shp->AddPoint(GisPoint(lay == a.get() ? 10 : 20, 7));
  }
  item->ShapesPost()->Add(a->GetShape(2));
  item->ShapesPost()->Add(b->GetShape(2));
  h.TransactionFinalize();

  h.UnDoCurrent();
  ASSERT_NE(a->GetShape(2), nullptr);
  ASSERT_NE(b->GetShape(2), nullptr);
  EXPECT_EQ(a->GetShape(2)->GetFirstPoint(), GisPoint(0, 1));
  EXPECT_EQ(b->GetShape(2)->GetFirstPoint(), GisPoint(100, 1));
  h.ReDoCurrent();
  ASSERT_NE(a->GetShape(2), nullptr);
  ASSERT_NE(b->GetShape(2), nullptr);
  EXPECT_EQ(a->GetShape(2)->GetFirstPoint(), GisPoint(10, 7));
  EXPECT_EQ(b->GetShape(2)->GetFirstPoint(), GisPoint(20, 7));
  ASSERT_NE(a->GetShape(1), nullptr);
  EXPECT_EQ(a->GetShape(1)->GetFirstPoint(), GisPoint(0, 0));   // untouched
}

TEST(EditHistory, CreatedAndDeletedShapesComeAndGo) {
  auto lay = pointLayer(1);
  TzkEditHistory h;
  // Created: only a post copy.
  TzkEditHistoryItem *item = h.TransactionInitialize();
  TGIS_Shape *made = lay->CreateShape();
  made->AddPoint(GisPoint(5, 5));
  const TGIS_Uid madeUid = made->Uid();
  item->ShapesPost()->Add(made);
  h.TransactionFinalize();
  // Deleted: recorded before and after.
  item = h.TransactionInitialize();
  item->ShapesPrior()->Add(lay->GetShape(1));
  lay->GetShape(1)->Delete();
  item->ShapesPost()->Add(lay->GetShape(1));
  h.TransactionFinalize();

  h.UnDoCurrent();
  ASSERT_NE(lay->GetShape(1), nullptr);
  EXPECT_FALSE(lay->GetShape(1)->IsDeleted());
  h.UnDoCurrent();
  ASSERT_NE(lay->GetShape(madeUid), nullptr);
  EXPECT_TRUE(lay->GetShape(madeUid)->IsDeleted());
  h.ReDoCurrent();
  ASSERT_NE(lay->GetShape(madeUid), nullptr);
  EXPECT_FALSE(lay->GetShape(madeUid)->IsDeleted());
  EXPECT_EQ(lay->GetShape(madeUid)->GetFirstPoint(), GisPoint(5, 5));
  h.ReDoCurrent();
  ASSERT_NE(lay->GetShape(1), nullptr);
  EXPECT_TRUE(lay->GetShape(1)->IsDeleted());
}

// A cleared transaction holds no copies, names none as the one added last, and undoes nothing.
TEST(EditHistory, AClearedTransactionHoldsNoShapes) {
  auto lay = pointLayer(1);
  TzkEditHistory h;
  move(h, *lay, 1, 5, QStringLiteral("E"));
  TzkEditHistoryItem *item = h.Current();
  ASSERT_NE(item, nullptr);
  item->Clear();
  for (TzkEditHistoryShapes *side : {item->ShapesPrior(), item->ShapesPost()}) {
    EXPECT_EQ(side->Count(), 0);
    EXPECT_EQ(side->Current(), nullptr);
  }
  h.UnDoCurrent();
  EXPECT_EQ(xOf(*lay, 1), 5.0);
}

// A failed action is dropped: every shape it touched is as before, one it created is gone, and the
// history is as it was before the action began (no empty step, the earlier one still current).
TEST(EditHistory, ADroppedTransactionPutsThePriorCopiesBackAndLeavesNoStep) {
  auto lay = pointLayer(2, 2);
  auto moveTo = [&](TGIS_Uid uid, double x) {
    TGIS_Shape *shp = lay->GetShape(uid)->MakeEditable();
    const double y = shp->GetFirstPoint().Y;
    shp->Reset();
    shp->AddPoint(GisPoint(x, y));
  };
  TzkEditHistory h;
  h.TransactionInitialize()->ShapesPost()->Add(lay->GetShape(1));
  h.TransactionFinalize();
  TzkEditHistoryItem *first = h.Current();

  h.SetShpPrior1(lay->GetShape(2));  // parked before the shape was moved twice
  moveTo(2, 40);
  TzkEditHistoryItem *item = h.TransactionInitialize();
  item->ShapesPrior()->Add(lay->GetShape(2));
  moveTo(2, 50);
  item->ShapesPost()->Add(lay->GetShape(2));
  item->ShapesPrior()->Add(lay->GetShape(1));
  lay->GetShape(1)->Delete();
  item->ShapesPost()->Add(lay->GetShape(1));
  TGIS_Shape *made = lay->CreateShape();
  made->AddPoint(GisPoint(9, 9));
  const TGIS_Uid madeUid = made->Uid();
  item->ShapesPost()->Add(made);

  h.TransactionDrop();
  EXPECT_EQ(h.Count(), 1);
  EXPECT_EQ(h.Current(), first);
  EXPECT_EQ(h.ShpPrior1(), nullptr);
  EXPECT_EQ(xOf(*lay, 2), 2.0) << "the parked copy is the oldest";
  EXPECT_FALSE(lay->GetShape(1)->IsDeleted());
  EXPECT_TRUE(lay->GetShape(madeUid) == nullptr || lay->GetShape(madeUid)->IsDeleted());

  TzkEditHistory empty;
  empty.TransactionInitialize();
  empty.TransactionDrop();
  EXPECT_EQ(empty.Count(), 0);
  EXPECT_FALSE(empty.UnDoPossible());
}

namespace {
using EditHistoryOnTheMap = MainMap;
} // namespace

// A new action of the plan's history lets go of the grid's selected shape when it belongs to the
// plan's own files (or to a layer of no file) shown on the map; shapes of other layers stay
// selected. The consultation areas' and grazing history's histories let go of it always, also
// with no grid at all.
TEST_F(EditHistoryOnTheMap, ANewActionReleasesTheSelectedShapeByTheHistorysRule) {
  struct Case {
    QString path;
    bool shown;
    bool grid;
    bool released;  // by the plan's rule
  };
  const QString root = defs->Env()->DataRoot();
  for (const TzkSelectionRelease rule : {TzkSelectionRelease::PlanShapes, TzkSelectionRelease::Always}) {
    for (const Case &c : {Case{"", true, true, true}, Case{root + "/rennaring/proj_rbrplan/x.shp", true, true, true},
                          Case{root + "/Annat/x.shp", true, true, false}, Case{"", false, true, false},
                          Case{root + "/Annat/x.shp", true, false, false}}) {
      const bool always = rule == TzkSelectionRelease::Always;
      SCOPED_TRACE(c.path.toStdString() + (c.shown ? " shown" : " not shown") + (c.grid ? "" : " no grid") +
                   (always ? " always" : " plan"));
      auto owned = pointLayer(1);
      owned->SetName("grid");
      owned->SetPath(c.path);
      TGIS_LayerVector *lay = owned.get();
      if (c.shown) viewer.Add(std::move(owned));
      TGIS_DataSet grid;
      grid.Open(lay);
      if (c.grid) defs->SetGISDataSet(&grid);
      int released = 0;
      defs->OnShapeSelectedSet = [&](TGIS_Shape *shp) { released += shp == nullptr ? 1 : 0; };
      TzkEditHistory h(rule);
      h.TransactionInitialize();
      EXPECT_EQ(released, c.released || always ? 1 : 0);
      defs->SetGISDataSet(nullptr);
      defs->OnShapeSelectedSet = nullptr;
      if (c.shown) viewer.Delete("grid");
    }
  }
  EXPECT_EQ(EditHistory()->SelectionRelease(), TzkSelectionRelease::PlanShapes);
}
