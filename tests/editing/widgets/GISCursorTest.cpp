// The map cursor and the drag shape: their layer on top of the main map, the figures that follow
// the mouse, the labels and the 37-vertex circles.
#include "editing/widgets/zkGISCursor.h"
#include "kit/GisCS.h"
#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"
#include "kit/GisShape.h"
#include "MapFixture.h"

#include <QPointer>

#include <cmath>

namespace {

// Flattens all parts into one list in part order, so an emptied shape gives an empty vector and
// the tests can compare whole outlines with ==.
std::vector<TGIS_Point> pointsOf(const TGIS_Shape *shp) {
  std::vector<TGIS_Point> pts;
  for (int p = 0; p < shp->GetNumParts(); ++p)
    for (int i = 0; i < shp->GetPartSize(p); ++i) pts.push_back(shp->GetPoint(p, i));
  return pts;
}

// The last of the 37 vertices repeats the first, which leaves 36 distinct ones. A radius of 0
// passes too, with all vertices on the centre. The ASSERT leaves only this helper; the calling
// test goes on.
void expectCircle(const TGIS_Shape *shp, TGIS_Point c, double r) {
  const auto pts = pointsOf(shp);
  ASSERT_EQ(pts.size(), 37u);
  for (const TGIS_Point &p : pts) EXPECT_NEAR(std::hypot(p.X - c.X, p.Y - c.Y), r, 1e-9);
  EXPECT_NEAR(pts.front().X, pts.back().X, 1e-9);
  EXPECT_NEAR(pts.front().Y, pts.back().Y, 1e-9);
}

using Cursor = MainMap;

} // namespace

TEST_F(Cursor, FiguresFollowTheMouseWithTheirLength) {
  TzkGISCursor *cursor = zkGISCursor(defs.get());
  cursor->Show(GisPoint(1, 1));   // never prepared: nothing, and no layer made
  EXPECT_EQ(viewer.Count(), 0);

  struct Case {
    TzkGISCursorMode mode;
    TGIS_Point to;
    QString label;
    // 0 means that the polygon shape exists but holds no points, as in rubber band mode.
    size_t polyPoints;
  };
  // The mouse goes 30 right and 40 up from here, so the distance is hypot(30, 40) = 50 and the
  // label "50 m". A case that ends at the start must still be labelled, with "0 m".
  const TGIS_Point start{100, 100};
  for (const Case &c : {Case{cmRubberBand, {130, 140}, "50 m", 0}, Case{cmRubberBand, start, "0 m", 0},
                        Case{cmRectangle, {130, 140}, "50 m", 5}, Case{cmCircle, {130, 140}, "50 m", 37},
                        Case{cmCircle, start, "0 m", 37}}) {
    SCOPED_TRACE(int(c.mode));
    // One cursor runs through all the cases, so each Start must also clear what the mode before it
    // drew: 5 points left over from the rectangle would break the count of 37.
    cursor->Start(c.mode, start);
    cursor->Show(c.to);
    EXPECT_TRUE(cursor->Active());
    ASSERT_NE(cursor->ShapeLine(), nullptr);
    ASSERT_NE(cursor->ShapePoly(), nullptr);
    // The two-point line and its label are there in every mode, not just for the rubber band,
    // because the line carries the length in field "L".
    const auto line = pointsOf(cursor->ShapeLine());
    ASSERT_EQ(line.size(), 2u);
    EXPECT_EQ(line[1], c.to);
    EXPECT_EQ(cursor->ShapeLine()->GetFieldAsString("L"), c.label);
    EXPECT_EQ(pointsOf(cursor->ShapePoly()).size(), c.polyPoints);
    if (c.mode == cmCircle) expectCircle(cursor->ShapePoly(), start, std::hypot(c.to.X - start.X, c.to.Y - start.Y));
    if (c.mode == cmRectangle) {
      // The ring begins at the point where the drag started, runs along Y first and repeats the
      // start as its fifth point.
      EXPECT_EQ(pointsOf(cursor->ShapePoly()),
                (std::vector<TGIS_Point>{start, {100, 140}, {130, 140}, {130, 100}, start}));
    }
  }

  // The moving circle follows the mouse in any mode until it is switched off; Stop leaves it.
  cursor->Start(cmRubberBand, start);
  cursor->SetMovingCircleRadius(25);
  cursor->SetMovingCircleActive(true);
  // The fixture's window is 200 pixels high with one unit a pixel and map Y upwards, so screen y
  // 100 becomes 200 - 100 = 100.
  cursor->Show(QPoint(200, 100));   // a screen point: map (200, 100)
  ASSERT_NE(cursor->ShapeMovingCircle(), nullptr);
  ASSERT_NE(cursor->ShapePoly(), nullptr);
  ASSERT_NE(cursor->ShapeLine(), nullptr);
  expectCircle(cursor->ShapeMovingCircle(), {200, 100}, 25);
  EXPECT_TRUE(cursor->ShapePoly()->IsEmpty());
  cursor->Stop();
  EXPECT_FALSE(cursor->Active());
  // Stop empties the shapes but keeps the objects, so the pointers checked above can still be used
  // here.
  EXPECT_TRUE(cursor->ShapeLine()->IsEmpty());
  EXPECT_FALSE(cursor->ShapeMovingCircle()->IsEmpty());
  cursor->SetMovingCircleActive(false);
  EXPECT_TRUE(cursor->ShapeMovingCircle()->IsEmpty());
}

TEST_F(Cursor, ItsLayerIsFoundAgainKeptOnTopAndForgottenWithTheMap) {
  auto plan = std::make_unique<TGIS_LayerVector>();
  plan->SetName("plan");
  plan->Build({}, GisNoWorld(), TGIS_ShapeType::Polygon);
  viewer.Add(std::move(plan));
  // Set before Prepare, because the cursor's layer is expected to come out with the viewer's
  // coordinate system.
  viewer.SetCSByEPSG(3006);
  TzkGISCursor *cursor = zkGISCursor(defs.get());
  cursor->Prepare();
  TGIS_LayerVector *lay = cursor->Layer();
  ASSERT_NE(lay, nullptr);
  EXPECT_EQ(lay->Name(), "TzkGISCursor");
  EXPECT_FALSE(lay->CachedPaint());
  EXPECT_TRUE(lay->HideFromLegend());
  ASSERT_NE(lay->CS(), nullptr);
  EXPECT_EQ(lay->CS()->EPSG(), 3006);
  EXPECT_EQ(lay->Params()->Labels.Alignment, TGIS_LabelAlignment::Follow);
  // Red figures with a white edge, areas unfilled, the length to the right of the line's middle.
  EXPECT_EQ(lay->Params()->Labels.Field, "L");
  EXPECT_EQ(lay->Params()->Labels.Position, TGIS_LabelPosition::MiddleRight);
  EXPECT_EQ(lay->Params()->Line.Color.ARGB, 0xFFFF0000u);
  EXPECT_EQ(lay->Params()->Line.OutlineColor.ARGB, 0xFFFFFFFFu);
  EXPECT_EQ(lay->Params()->Area.OutlineColor.ARGB, 0xFFFF0000u);
  EXPECT_EQ(lay->Params()->Area.Pattern, TGIS_BrushStyle::Clear);

  // This layer is added after the cursor's and so lies above it, until the cursor is used again
  // and has to move its own back to the end of the list.
  auto other = std::make_unique<TGIS_LayerVector>();
  other->SetName("later");
  other->Build({}, GisNoWorld(), TGIS_ShapeType::Point);
  viewer.Add(std::move(other));
  cursor->Start(cmRubberBand, GisPoint(0, 0));
  cursor->Show(GisPoint(3, 4));
  EXPECT_EQ(cursor->Layer(), lay);   // found by name, reused
  EXPECT_EQ(viewer.Items(viewer.Count() - 1), lay);
  // "plan", "later" and the one cursor layer; a second cursor layer would make it 4.
  EXPECT_EQ(viewer.Count(), 3);
  int shapes = 0;
  // Prepare and Start have both run on the same layer by now, so shapes kept from the first would
  // raise the count above three.
  for (TGIS_Shape *s : lay->Loop()) shapes += s ? 1 : 0;
  EXPECT_EQ(shapes, 3);   // the shapes of before were dropped

  // The map goes; without ReSet the cursor must not touch the freed layer.
  viewer.Close();
  cursor->Show(GisPoint(5, 5));
  cursor->ReSet();
  EXPECT_EQ(cursor->Layer(), nullptr);
  // After ReSet, Start alone makes a new layer in the emptied viewer; no Prepare is needed.
  cursor->Start(cmRectangle, GisPoint(0, 0));
  EXPECT_EQ(viewer.Count(), 1);
}

TEST_F(Cursor, EachDefinitionsObjectHasOneCursorThatGoesWithIt) {
  EXPECT_EQ(zkGISCursor(nullptr), nullptr);
  // QPointer turns null when its object is destroyed, which lets the last check see the cursor go
  // with its parent.
  QPointer<TzkGISCursor> cursor = zkGISCursor(defs.get());
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(cursor->parent(), defs.get());
  EXPECT_EQ(zkGISCursor(defs.get()), cursor);   // made once
  cursor->SetMode(cmRubberBand);
  EXPECT_EQ(zkGISCursor(defs.get())->Mode(), cmRubberBand);
  defs.reset();
  EXPECT_TRUE(cursor.isNull());
}

// The label gives the height before the width: Y from 100 to 300 and X from 100 to 400 make "200 *
// 300 m". The ring starts at the lower left corner whichever corners the drag used.
TEST_F(Cursor, DragShapeIsLabelledHeightFirstWhicheverWayItIsSpanned) {
  TzkGISDragShape drag;
  drag.Start(dsRectangle, GisPoint(400, 100), GisPoint(100, 300));   // lower right to upper left
  ASSERT_NE(drag.ShapePoly(), nullptr);
  const auto a = pointsOf(drag.ShapePoly());
  EXPECT_EQ(drag.ShapePoly()->GetFieldAsString("S"), "200 * 300 m");
  drag.Start(dsRectangle, GisPoint(100, 300), GisPoint(400, 100));
  EXPECT_EQ(pointsOf(drag.ShapePoly()), a);
  EXPECT_EQ(a, (std::vector<TGIS_Point>{{100, 100}, {100, 300}, {400, 300}, {400, 100}, {100, 100}}));
  ASSERT_NE(drag.Layer(), nullptr);
  EXPECT_EQ(drag.Layer()->Name(), "TzkGISDragShape");
  EXPECT_FALSE(drag.Layer()->CachedPaint());
  EXPECT_EQ(drag.Layer()->Params()->Area.Pattern, TGIS_BrushStyle::Clear);
  // Screen points go through the viewer: 50 x 20 pixels are 50 x 20 units here.
  drag.Show(QPoint(10, 10), QPoint(60, 30));
  EXPECT_EQ(drag.ShapePoly()->GetFieldAsString("S"), "20 * 50 m");
  // Screen y counts down from the top of the 200-pixel window: 30 becomes 170 and 10 becomes 190,
  // so the extent has its Y limits in ascending order again.
  EXPECT_EQ(drag.Extent(), GisExtent(10, 170, 60, 190));
  drag.Stop();
  EXPECT_FALSE(drag.Active());
  EXPECT_TRUE(drag.ShapePoly()->IsEmpty());
}
