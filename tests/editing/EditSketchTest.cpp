// The edit sketch: the part rules of points, lines and areas, the crossing check, vertex search,
// node labels, the layers it adds to the map, and loading and writing shapes.
#include "editing/zkEditSketch.h"
#include "kit/GisCS.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "MapFixture.h"

#include <functional>

// Readable points in failure messages.
static void PrintTo(const TGIS_Point &p, std::ostream *os) { *os << "(" << p.X << ", " << p.Y << ")"; }

namespace {

using Parts = std::vector<std::vector<TGIS_Point>>;

// Gives one entry for each part the sketch counts, an empty part included, so a case can expect a
// single empty part. With parts A, empty, B, the third entry is read from part 1 of the work line,
// which is why two indexes run side by side.
Parts partsOf(const TzkEditSketch &s) {
  Parts out(size_t(s.PartCount()));
  // The work line holds the parts that have vertices; empty parts count but hold nothing.
  const TGIS_Shape *arc = s.AsArc();
  int shapePart = 0;
  for (int p = 0; p < s.PartCount(); ++p) {
    if (s.PartPointCount(p) == 0) continue;
    for (int i = 0; i < arc->GetPartSize(shapePart); ++i) out[size_t(p)].push_back(arc->GetPoint(shapePart, i));
    ++shapePart;
  }
  return out;
}

// Uses the default arguments of VertexAddLast, so the crossing check may refuse a vertex without
// this helper noticing. Only comparing the resulting parts shows which vertices were taken.
void add(TzkEditSketch &s, std::initializer_list<TGIS_Point> pts) {
  for (const TGIS_Point &p : pts) s.VertexAddLast(p);
}

// Left open on purpose: the sketch adds the closing vertex itself, which gives five vertices and
// an area of 100.
const std::initializer_list<TGIS_Point> kSquare = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};

using Sketch = MainMap;

} // namespace

// Each case draws into a new sketch and ends with a check. The result of that check, the message
// it leaves and the parts that remain are then compared with the expected ones.
TEST_F(Sketch, PartRulesOfPointsLinesAndAreas) {
  struct Case {
    const char *name;
    TGIS_ShapeType type;
    std::function<bool(TzkEditSketch &)> act;   // gives the check the case ends with
    bool ok;
    QString msg;
    Parts parts;          // expected parts, unless area is set
    // A negative value means not set, and the parts are compared instead. The area is used where
    // clipping makes the order of the vertices hard to foretell.
    double area = -1;     // expected area of the one finished part
  };
  const std::vector<Case> cases = {
      {"area of three vertices whose ends are 5 apart closes to four", TGIS_ShapeType::Polygon,
       [](TzkEditSketch &s) { add(s, {{0, 0}, {0, 10}, {3, 4}}); return s.SketchOk(); }, true, "",
       {{{0, 0}, {0, 10}, {3, 4}, {0, 0}}}},
      {"area of three vertices ending on the first stays open and is refused", TGIS_ShapeType::Polygon,
       [](TzkEditSketch &s) { add(s, {{0, 0}, {0, 10}, {0, 0}}); return s.SketchOk(); }, false,
       "Yta kräver minst fyra punkter", {{{0, 0}, {0, 10}, {0, 0}}}},
      {"a vertex after a closed ring begins the next part", TGIS_ShapeType::Polygon,
       [](TzkEditSketch &s) {
         add(s, {{0, 0}, {0, 10}, {10, 10}});
         s.VertexAddLast(GisPoint(0, 0), false);   // the crossing check refuses a click on the first vertex
         // No PartAdd comes before this vertex: the ring is closed, so the vertex opens part 1 by
         // itself.
         add(s, {{20, 20}});
         return s.PartIndex() == 1;
       },
       true,
       "", {{{0, 0}, {0, 10}, {10, 10}, {0, 0}}, {{20, 20}}}},
      {"a vertex whose segment crosses its line is refused", TGIS_ShapeType::Arc,
       [](TzkEditSketch &s) { add(s, {{0, 0}, {10, 0}, {10, 10}, {5, -5}}); return s.PartOk(); }, true, "",
       {{{0, 0}, {10, 0}, {10, 10}}}},
      {"the same vertex is taken with the check off", TGIS_ShapeType::Arc,
       [](TzkEditSketch &s) {
         s.SetCheckCrossingAlways(false);
         // The last segment meets y = 0 at about x = 6.67, inside the first segment, so this is a
         // real crossing that only the disabled check lets through.
         add(s, {{0, 0}, {10, 0}, {10, 10}, {5, -5}});
         return s.PartOk();
       },
       true, "", {{{0, 0}, {10, 0}, {10, 10}, {5, -5}}}},
      {"a later part is checked against itself only", TGIS_ShapeType::Arc,
       [](TzkEditSketch &s) {
         add(s, {{0, 0}, {100, 0}});
         s.PartAdd();
         // The last segment meets y = 0 at about x = 36.67, on the line of part 0, yet crosses
         // nothing in its own part, so it is accepted.
         add(s, {{20, 5}, {30, 5}, {30, 10}, {40, -5}});
         return s.PartOk();
       },
       true, "", {{{0, 0}, {100, 0}}, {{20, 5}, {30, 5}, {30, 10}, {40, -5}}}},
      {"a line of one vertex, or of no length, is refused", TGIS_ShapeType::Arc,
       [](TzkEditSketch &s) {
         add(s, {{1, 1}});
         const bool one = s.PartOk();
         add(s, {{1, 1}});
         // True if either check passed, so the expected false needs both to fail: first one
         // vertex, then two at the same place. The message compared later is from the second
         // check.
         return one || s.PartOk();
       },
       false, "Linje kräver minst två punkter", {{{1, 1}, {1, 1}}}},
      {"a point sketch holds one vertex", TGIS_ShapeType::Point,
       [](TzkEditSketch &s) { return s.PartOk(); }, false, "Ingen punkt skapad", {{}}},
      {"PartReSet on [A, B, empty] leaves A", TGIS_ShapeType::Arc,
       [](TzkEditSketch &s) {
         add(s, {{0, 0}, {5, 0}});
         s.PartAdd();
         add(s, {{0, 5}, {5, 5}});
         s.PartAdd();
         // Takes away the empty part and also the part before it, so the index falls from 2 to 0.
         s.PartReSet();
         return s.PartIndex() == 0;
       },
       true, "", {{{0, 0}, {5, 0}}}},
      {"deleting the only vertex leaves one empty part", TGIS_ShapeType::Arc,
       [](TzkEditSketch &s) {
         add(s, {{1, 1}});
         s.VertexDeleteLast();
         // A point index of -1 means the current part has no vertex; the part itself stays.
         return s.PartIndex() == 0 && s.PointIndex() == -1;
       },
       true, "", {{}}},
      {"deleting the last vertex after a finished part reopens that part", TGIS_ShapeType::Arc,
       [](TzkEditSketch &s) {
         add(s, {{0, 0}, {5, 0}, {5, 5}});
         s.PartAdd();
         s.VertexDeleteLast();
         // The empty part goes together with the vertex (5, 5), and drawing stands at (5, 0),
         // index 1 of part 0.
         return s.PartIndex() == 0 && s.PointIndex() == 1;
       },
       true, "", {{{0, 0}, {5, 0}}}},
      {"a square cut at a corner by a part begun outside it", TGIS_ShapeType::Polygon,
       [](TzkEditSketch &s) {
         add(s, kSquare);
         s.PartAdd();
         // The part begins at (12, 12), outside the square, so it is subtracted. The overlap runs
         // from 8 to 10 both ways, and 100 - 4 = 96.
         add(s, {{12, 12}, {12, 8}, {8, 8}, {8, 12}});
         return s.SketchOk();
       },
       true, "", {}, 96},
      {"the union with a part begun inside it", TGIS_ShapeType::Polygon,
       [](TzkEditSketch &s) {
         add(s, kSquare);
         s.PartAdd();
         // The part begins at (9, 9), inside the square, so it is added. It covers 25 and shares 1
         // with the square: 100 + 25 - 1 = 124.
         add(s, {{9, 9}, {9, 14}, {14, 14}, {14, 9}});
         return s.SketchOk();
       },
       true, "", {}, 124},
      {"a part drawn wholly inside stays a part of its own", TGIS_ShapeType::Polygon,
       [](TzkEditSketch &s) {
         add(s, kSquare);
         s.PartAdd();
         // This part also begins inside, but its outline never meets the square's, so nothing is
         // merged and both rings are simply closed.
         add(s, {{2, 2}, {2, 4}, {4, 4}, {4, 2}});
         return s.SketchOk() && s.PartCount() == 2;
       },
       true, "", {{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}, {{2, 2}, {2, 4}, {4, 4}, {4, 2}, {2, 2}}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TzkEditSketch s;
    s.SetShapeType(c.type);
    // Gives the sketch its first part before the case draws anything; the vertex counts and part
    // indexes in the cases build on it.
    s.PartAdd();
    EXPECT_EQ(c.act(s), c.ok);
    EXPECT_EQ(s.Msg(), c.msg);
    if (c.area >= 0) {
      // Clipping must have left one part, or the area below would not be that of a single outline.
      ASSERT_EQ(s.PartCount(), 1);
      TGIS_Shape area(TGIS_ShapeType::Polygon);
      s.AssignTo(&area);
      EXPECT_NEAR(area.Area(), c.area, 1e-9);
    } else {
      EXPECT_EQ(partsOf(s), c.parts);
    }
    // Nodes follow the work line one to one.
    int vertices = 0;
    for (int p = 0; p < s.PartCount(); ++p) vertices += s.PartPointCount(p);
    int nodes = 0;
    for (TGIS_Shape *n : s.LayerPoint()->Loop()) nodes += n ? 1 : 0;
    EXPECT_EQ(nodes, vertices);
  }
}

// VertexSearch stores what it finds as the current vertex, and the insert, move and delete calls
// act on that stored position. The order of the calls below therefore matters.
TEST_F(Sketch, VertexSearchPrefersAVertexAndEditsRebuildTheLabels) {
  TzkEditSketch s;
  s.SetShapeType(TGIS_ShapeType::Arc);
  // With a reach of 2, the point (1.5, 0.2) has both the vertex (0, 0), about 1.51 away, and the
  // segment, 0.2 away. The point (5, 1) reaches only the segment, as the ends are about 5.1 away.
  s.SetSelectDistance(2);
  s.PartAdd();
  add(s, {{0, 0}, {10, 0}});
  s.PartAdd();
  add(s, {{0, 20}, {10, 20}, {10, 30}});
  // Nearer to the segment than to the vertex, but within reach of both: the vertex wins.
  EXPECT_EQ(s.VertexSearch(GisPoint(1.5, 0.2)), svtExistant);
  // Part and point indexes start at zero, while the node labels start at one: part 1, point 2 is
  // labelled 2:3.
  EXPECT_EQ(s.VertexCurPart(), 0);
  EXPECT_EQ(s.VertexCurPoint(), 0);
  EXPECT_EQ(s.VertexCur2(), GisPoint(0, 0));
  EXPECT_EQ(s.VertexSearch(GisPoint(10.5, 20.5)), svtExistant);
  EXPECT_EQ(s.VertexCurPart(), 1);
  EXPECT_EQ(s.VertexCurPoint(), 1);
  EXPECT_EQ(s.VertexSearch(GisPoint(5, 1)), svtNew);
  // For a hit on a segment, the two stored points are its ends; for a hit on a vertex, the second
  // one is the vertex.
  EXPECT_EQ(s.VertexCur1(), GisPoint(0, 0));
  EXPECT_EQ(s.VertexCur2(), GisPoint(10, 0));
  EXPECT_EQ(s.VertexSearch(GisPoint(50, 50)), svtNone);
  EXPECT_EQ(s.VertexCur1(), GisPoint(0, 0));   // left as it was

  EXPECT_EQ(s.PointLastAsShape()->GetFieldAsString("Label"), "2:3");
  // Works from the segment hit at (5, 1), since the miss at (50, 50) changed nothing. The new
  // vertex lands between (0, 0) and (10, 0).
  s.VertexInsert(GisPoint(5, 2));   // after vertex 1:1
  EXPECT_EQ(partsOf(s), (Parts{{{0, 0}, {5, 2}, {10, 0}}, {{0, 20}, {10, 20}, {10, 30}}}));
  // Point reaches back to the first part here: in the last part, index 1 would be (10, 20).
  EXPECT_EQ(s.Point(1), GisPoint(5, 2));
  EXPECT_EQ(s.PointFirstAsShape()->GetFieldAsString("Label"), "1:1");
  EXPECT_EQ(s.PointLastAsShape()->GetFieldAsString("Label"), "2:3");
  EXPECT_EQ(s.PointLastAsShape()->GetFieldAsInteger("ID"), int(s.PointLastAsShape()->Uid()));
  // Setting the indexes by hand stands in for a search: the move takes (10, 30) to (20, 30), and
  // the delete then removes (0, 0) from the first part.
  s.SetVertexCurPart(1);
  s.SetVertexCurPoint(2);
  s.VertexMove(GisPoint(20, 30));
  s.SetVertexCurPart(0);
  s.SetVertexCurPoint(0);
  s.VertexDelete();
  EXPECT_EQ(partsOf(s), (Parts{{{5, 2}, {10, 0}}, {{0, 20}, {10, 20}, {20, 30}}}));

  // Selecting a vertex of another part makes that part the current one.
  EXPECT_TRUE(s.PartSelect(GisPoint(5, 2)));
  EXPECT_EQ(s.Msg(), "Ny del vald");
  // The current part is the last one, so selecting moves the chosen part to the end and the nodes
  // are labelled anew. The last label becomes 2:2, as that part has two vertices.
  EXPECT_EQ(partsOf(s), (Parts{{{0, 20}, {10, 20}, {20, 30}}, {{5, 2}, {10, 0}}}));
  EXPECT_EQ(s.PointLastAsShape()->GetFieldAsString("Label"), "2:2");
  EXPECT_FALSE(s.PartSelect(GisPoint(10, 0)));   // already current
}

TEST_F(Sketch, JoinsTheViewerKeepingItsViewAndCarriesShapesInAndOut) {
  viewer.SetCSByEPSG(3006);
  viewer.SetVisibleExtent(GisExtent(500000, 7000000, 500400, 7000200));
  const TGIS_Extent view = viewer.VisibleExtent();
  auto plan = std::make_unique<TGIS_LayerVector>();
  plan->SetName("plan");
  plan->Build({}, GisNoWorld(), TGIS_ShapeType::Polygon);
  plan->SetCSByEPSG(3006);
  plan->AddField("Namn", TGIS_FieldType::String, 10);
  TGIS_LayerVector *lay = viewer.Add(std::move(plan));

  TzkEditSketch s;
  s.SetShapeType(TGIS_ShapeType::Polygon);
  // The layer is already in the viewer, and through it the sketch adds its own two layers at the
  // end, nodes first and the work line after.
  s.SetLayer(lay);
  const int n = viewer.Count();
  ASSERT_GE(n, 3);
  const QString nodes = viewer.Items(n - 2)->Name(), arcs = viewer.Items(n - 1)->Name();
  ASSERT_TRUE(nodes.startsWith("$SketchNodes"));
  ASSERT_TRUE(arcs.startsWith("$SketchArc"));
  // The names differ in length, 12 and 10 characters before the number, so nodes numbered 4 would
  // go with a work line numbered 5.
  EXPECT_EQ(arcs.mid(10).toInt(), nodes.mid(12).toInt() + 1);   // one counter for both
  EXPECT_FALSE(s.LayerArc()->CachedPaint());
  EXPECT_TRUE(s.LayerArc()->HideFromLegend());
  EXPECT_EQ(viewer.VisibleExtent(), view);
  EXPECT_EQ(viewer.CS()->EPSG(), 3006);
  EXPECT_EQ(s.LayerArc()->CS()->EPSG(), 3006);
  s.SetViewerWnd(&viewer);   // once attached, the layers stay
  EXPECT_EQ(viewer.Count(), n);

  // Written into a layer's shape: geometry only, its attributes stay.
  TGIS_Shape *shp = lay->CreateShape();
  shp->SetField("Namn", "Ruta");
  s.PartAdd();
  add(s, {{500000, 7000000}, {500000, 7000100}, {500100, 7000100}, {500100, 7000000}});
  s.AssignTo(shp);
  EXPECT_EQ(shp->GetFieldAsString("Namn"), "Ruta");
  // Four vertices were drawn, and the fifth is the closing one.
  EXPECT_EQ(shp->GetPartSize(0), 5);
  // Four sides of 100, the closing side included, measured in map units.
  EXPECT_NEAR(s.SketchLength(), 400, 1e-9);
  EXPECT_NEAR(s.SketchLengthCS(), shp->LengthCS(), 1e-9);
  EXPECT_GT(std::fabs(s.SketchLengthCS() - 400), 0.01);   // on the ground, not on the grid

  // Backup and restore put the sketch back after a failed save.
  s.ShapeBackUp();
  // The backup must be taken before this, because the reset removes every part.
  s.SketchReset();
  EXPECT_EQ(s.PartCount(), 0);
  s.ShapeRestore();
  EXPECT_EQ(s.PartPointCount(0), 5);
  // Restoring empties the backup, so it serves for one restore.
  EXPECT_TRUE(s.Shape4BackupRestore()->IsEmpty());

  // A shape of a layer that no viewer shows comes into the viewer's system.
  TGIS_LayerVector wgs;
  wgs.Build({}, GisNoWorld(), TGIS_ShapeType::Polygon);
  wgs.SetCSByEPSG(4326);
  TGIS_Shape *far = wgs.CreateShape();
  // Turns a place on the map into degrees, so the loaded sketch can be compared with known map
  // coordinates.
  const TGIS_Point there = TGIS_CSFactory::ByEPSG(3006)->ToCS(*TGIS_CSFactory::ByEPSG(4326), GisPoint(500050, 7000050));
  far->AddPoint(there);
  far->AddPoint(GisPoint(there.X, there.Y + 0.001));
  far->AddPoint(GisPoint(there.X + 0.001, there.Y));
  s.AssignFrom(far);
  // Loading keeps the three vertices as they are and adds no closing one.
  ASSERT_EQ(s.PartPointCount(0), 3);
  EXPECT_NEAR(s.Point(0).X, 500050, 1e-6);
  EXPECT_NEAR(s.Point(0).Y, 7000050, 1e-6);
  // A shape of a shown layer is taken as it stands.
  s.AssignFrom(shp);
  // Compared exactly, since no conversion takes place and no rounding can creep in.
  EXPECT_EQ(s.PointFirst(), GisPoint(500000, 7000000));
  EXPECT_EQ(s.PartPointCount(0), 5);
}

TEST_F(Sketch, SnapsToTheNearestShapeOfItsSnapLayer) {
  TGIS_LayerVector lay;
  lay.Build({}, GisNoWorld(), TGIS_ShapeType::Arc);
  TGIS_Shape *line = lay.CreateShape();
  line->AddPoint(GisPoint(0, 0));
  line->AddPoint(GisPoint(100, 0));
  TzkEditSketch s;
  // The sketch is given the layer's address. The layer is declared before the sketch and is
  // therefore destroyed after it.
  s.SetSnapLayer(&lay);
  s.SetSnapDistance(5);
  // The line is 3 away, within the distance of 5, so the point drops onto it. At 30 away the point
  // comes back unchanged.
  EXPECT_EQ(s.VertexSnap(GisPoint(50, 3)), GisPoint(50, 0));
  EXPECT_EQ(s.VertexSnap(GisPoint(50, 30)), GisPoint(50, 30));
  // Snaps to the given shape's nearest place, which is the foot on the segment and not its end at
  // (100, 0), about 2.8 away.
  EXPECT_EQ(s.VertexSnap2Shape(GisPoint(98, 2), line), GisPoint(98, 0));
}
