// An editor built the way the program's editors are, on a real map window driven by mouse
// events: it draws an area, reshapes it, and undoes and redoes both through the history.
#include "editing/zkEditHistory.h"
#include "editing/widgets/zkEditSketch.h"
#include "editing/widgets/zkGISCursor.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "MapFixture.h"

#include <QToolButton>

namespace {

// Left button: a new vertex, or, while reshaping, grabs the vertex under the pointer and drops it
// where the button is released. Right button: the sketch is written into the layer as one action.
class TestEditor {
public:
  TestEditor(TGIS_ViewerWnd &viewer, TGIS_LayerVector &layer, TzkEditHistory &history)
      : layer_(layer), history_(history) {
    sketch_.SetShapeType(TGIS_ShapeType::Polygon);
    sketch_.SetLayer(&layer);
    sketch_.SetSelectDistance(3);
    sketch_.PartAdd();
    viewer.SetMode(TGIS_ViewerMode::UserDefined);
    viewer.OnMouseDown = [this](TGIS_ViewerWnd &v, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
      const TGIS_Point p = v.ScreenToMap(QPoint(x, y));
      if (b == Qt::RightButton) {
        commit();
      } else if (editing_) {
        grabbed_ = sketch_.VertexSearch(p) == svtExistant;
      } else {
        sketch_.VertexAddLast(sketch_.VertexSnap(p));
        zkGISCursor(zkDefs)->Start(cmRubberBand, p);
        sketch_.SketchDraw();
      }
    };
    viewer.OnMouseMove = [](TGIS_ViewerWnd &, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
      zkGISCursor(zkDefs)->Show(QPoint(x, y));
    };
    viewer.OnMouseUp = [this](TGIS_ViewerWnd &v, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
      if (b != Qt::LeftButton || !grabbed_) return;
      sketch_.VertexMove(v.ScreenToMap(QPoint(x, y)));
      grabbed_ = false;
      sketch_.SketchDraw();
    };
  }

  void reshape(TGIS_Shape *shp) {
    history_.SetShpPrior1(shp);   // the shape changes in the sketch before the action opens
    sketch_.AssignFrom(shp);
    editing_ = shp;
  }

  TzkEditSketch &sketch() { return sketch_; }

private:
  void commit() {
    zkGISCursor(zkDefs)->Stop();
    if (!sketch_.SketchOk()) return;
    TzkEditHistoryItem *item = history_.TransactionInitialize();
    TGIS_Shape *shp = editing_ ? editing_ : layer_.CreateShape(TGIS_ShapeType::Polygon);
    sketch_.AssignTo(shp);
    item->ShapesPost()->Add(shp);
    history_.TransactionFinalize();
    sketch_.SketchReset();
    sketch_.PartAdd();
    editing_ = nullptr;
  }

  TGIS_LayerVector &layer_;
  TzkEditHistory &history_;
  TzkEditSketch sketch_;
  TGIS_Shape *editing_ = nullptr;
  bool grabbed_ = false;
};

std::vector<TGIS_Point> pointsOf(const TGIS_Shape *shp) {
  std::vector<TGIS_Point> pts;
  for (int i = 0; i < shp->GetPartSize(0); ++i) pts.push_back(shp->GetPoint(0, i));
  return pts;
}

using EditorRoundTrip = MainMap;

} // namespace

TEST_F(EditorRoundTrip, DrawsReshapesUndoesAndRedoesAnAreaWithTheMouse) {
  auto plan = std::make_unique<TGIS_LayerVector>();
  plan->SetName("plan");
  plan->Build({}, GisNoWorld(), TGIS_ShapeType::Polygon);
  TGIS_LayerVector *lay = viewer.Add(std::move(plan));
  viewer.SetVisibleExtent(GisExtent(0, 0, 400, 200));
  viewer.show();

  TzkEditHistory history;
  QToolButton undo, redo;
  history.SetUnDoButton(&undo);
  history.SetReDoButton(&redo);
  TestEditor editor(viewer, *lay, history);

  // Draw: four clicks (screen y down, map y up), the rubber band following the mouse.
  click({100, 150});
  moveTo({100, 100});
  ASSERT_NE(zkGISCursor(zkDefs)->ShapeLine(), nullptr);
  EXPECT_EQ(zkGISCursor(zkDefs)->ShapeLine()->GetFieldAsString("L"), "50 m");
  click({100, 50});
  click({300, 50});
  click({300, 150});
  ASSERT_NE(editor.sketch().PointLastAsShape(), nullptr);
  EXPECT_EQ(editor.sketch().PointLastAsShape()->GetFieldAsString("Label"), "1:4");
  // The sketch and the cursor draw in the uncached pass on top of the map.
  for (int i = viewer.Count() - 3; i < viewer.Count(); ++i) EXPECT_FALSE(viewer.Items(i)->CachedPaint());
  click({200, 100}, Qt::RightButton);

  int shapes = 0;
  TGIS_Shape *shp = nullptr;
  for (TGIS_Shape *s : lay->Loop()) {
    ++shapes;
    shp = s;
  }
  ASSERT_EQ(shapes, 1);
  const std::vector<TGIS_Point> drawn{{100, 50}, {100, 150}, {300, 150}, {300, 50}, {100, 50}};
  EXPECT_EQ(pointsOf(shp), drawn);
  EXPECT_TRUE(undo.isEnabled());
  EXPECT_FALSE(redo.isEnabled());

  // Reshape: drag the corner at (300, 150) to (350, 180).
  editor.reshape(shp);
  drag({300, 50}, {350, 20});
  click({200, 100}, Qt::RightButton);
  std::vector<TGIS_Point> reshaped = drawn;
  reshaped[2] = {350, 180};
  EXPECT_EQ(pointsOf(shp), reshaped);
  ASSERT_EQ(history.Count(), 2);

  // Undo the reshape, then the drawing; redo both.
  history.UnDoCurrent();
  EXPECT_EQ(pointsOf(shp), drawn);
  history.UnDoCurrent();
  EXPECT_TRUE(shp->IsDeleted());
  EXPECT_FALSE(undo.isEnabled());
  EXPECT_TRUE(redo.isEnabled());
  history.ReDoCurrent();
  EXPECT_FALSE(shp->IsDeleted());
  EXPECT_EQ(pointsOf(shp), drawn);
  history.ReDoCurrent();
  EXPECT_EQ(pointsOf(shp), reshaped);
  EXPECT_FALSE(redo.isEnabled());
  viewer.FlushPaint();
  EXPECT_FALSE(viewer.GrabMap().isNull());
}
