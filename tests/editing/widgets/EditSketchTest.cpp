// The edit sketch: the part rules of points, lines and areas, the crossing check, vertex search,
// node labels, the layers it adds to the map, and loading and writing shapes.
#include "editing/widgets/zkEditSketch.h"
#include "kit/GisCS.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "MapFixture.h"

#include <functional>

// Readable points in failure messages.
static void PrintTo(const TGIS_Point &p, std::ostream *os) { *os << "(" << p.X << ", " << p.Y << ")"; }

namespace {

using Parts = std::vector<std::vector<TGIS_Point>>;

// Reads the sketch back as lists of points, one for each part. The sketch counts empty parts but
// the work line leaves them out, so two indexes are kept: for [A, empty, B], p runs 0, 1, 2 while
// shapePart goes from 0 to 1 and meets B there.
Parts partsOf(TzkEditSketch &s) {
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

// Adds with the crossing check at the sketch's own setting. A refused vertex is dropped without a
// word, and some cases below count on that.
void add(TzkEditSketch &s, std::initializer_list<TGIS_Point> pts) {
  for (const TGIS_Point &p : pts) s.VertexAddLast(p);
}

// Four corners without the closing one; the sketch adds that itself when the part is finished or
// checked.
const std::initializer_list<TGIS_Point> kSquare = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};

using Sketch = MainMap;

} // namespace

TEST_F(Sketch, PartRulesOfPointsLinesAndAreas) {
  struct Case {
    const char *name;
    TGIS_ShapeType type;
    std::function<bool(TzkEditSketch &)> act;   // gives the check the case ends with
    bool ok;
    QString msg;
    Parts parts;          // expected parts, unless area is set
    // A negative value means that the parts are compared point by point instead.
    double area = -1;     // expected area of the one finished part
  };
  // In the first case (3, 4) lies 5 from (0, 0), so the check appends the first vertex and reaches
  // four. In the second the ends already meet, nothing is appended, and three vertices are too few
  // for an area.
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
         // The segment from (10, 10) to (5, -5) meets y = 0 at x = 6.67, which is on the first
         // segment. With the check on, as in the case before, the last vertex is refused.
         s.SetCheckCrossingAlways(false);
         add(s, {{0, 0}, {10, 0}, {10, 10}, {5, -5}});
         return s.PartOk();
       },
       true, "", {{{0, 0}, {10, 0}, {10, 10}, {5, -5}}}},
      {"a later part is checked against itself only", TGIS_ShapeType::Arc,
       [](TzkEditSketch &s) {
         // The segment from (30, 10) to (40, -5) meets y = 0 at x = 36.67 and so crosses the first
         // part. It is still taken, because it crosses nothing in its own part.
         add(s, {{0, 0}, {100, 0}});
         s.PartAdd();
         add(s, {{20, 5}, {30, 5}, {30, 10}, {40, -5}});
         return s.PartOk();
       },
       true, "", {{{0, 0}, {100, 0}}, {{20, 5}, {30, 5}, {30, 10}, {40, -5}}}},
      {"a line of one vertex, or of no length, is refused", TGIS_ShapeType::Arc,
       [](TzkEditSketch &s) {
         add(s, {{1, 1}});
         const bool one = s.PartOk();
         add(s, {{1, 1}});
         // True if either check passed, so the expected false proves that both were refused: first
         // the single vertex, then two vertices on the same spot.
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
         // The empty part at the end does not count as the one to reset: it goes together with B,
         // and A becomes the current part.
         s.PartReSet();
         return s.PartIndex() == 0;
       },
       true, "", {{{0, 0}, {5, 0}}}},
      {"deleting the only vertex leaves one empty part", TGIS_ShapeType::Arc,
       [](TzkEditSketch &s) {
         add(s, {{1, 1}});
         s.VertexDeleteLast();
         // A sketch with one empty part has part index 0 and point index -1.
         return s.PartIndex() == 0 && s.PointIndex() == -1;
       },
       true, "", {{}}},
      {"deleting the last vertex after a finished part reopens that part", TGIS_ShapeType::Arc,
       [](TzkEditSketch &s) {
         add(s, {{0, 0}, {5, 0}, {5, 5}});
         s.PartAdd();
         // The current part is empty, so the deletion drops it and takes (5, 5) from the part
         // before. Two vertices remain there, with index 1 as the last.
         s.VertexDeleteLast();
         return s.PartIndex() == 0 && s.PointIndex() == 1;
       },
       true, "", {{{0, 0}, {5, 0}}}},
      {"a square cut at a corner by a part begun outside it", TGIS_ShapeType::Polygon,
       [](TzkEditSketch &s) {
         add(s, kSquare);
         s.PartAdd();
         // The first vertex (12, 12) is outside the square, so the part is subtracted. The overlap
         // is the corner from 8 to 10 both ways, 2 x 2 = 4, and 100 - 4 = 96 is left.
         add(s, {{12, 12}, {12, 8}, {8, 8}, {8, 12}});
         return s.SketchOk();
       },
       true, "", {}, 96},
      {"the union with a part begun inside it", TGIS_ShapeType::Polygon,
       [](TzkEditSketch &s) {
         add(s, kSquare);
         s.PartAdd();
         // The first vertex (9, 9) is inside the square, so the two are joined. The part is 5 x 5
         // = 25 and shares 1 x 1 with the square: 100 + 25 - 1 = 124.
         add(s, {{9, 9}, {9, 14}, {14, 14}, {14, 9}});
         return s.SketchOk();
       },
       true, "", {}, 124},
      {"a part drawn wholly inside stays a part of its own", TGIS_ShapeType::Polygon,
       [](TzkEditSketch &s) {
         add(s, kSquare);
         s.PartAdd();
         add(s, {{2, 2}, {2, 4}, {4, 4}, {4, 2}});
         return s.SketchOk() && s.PartCount() == 2;
       },
       true, "", {{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}, {{2, 2}, {2, 4}, {4, 4}, {4, 2}, {2, 2}}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TzkEditSketch s;
    s.SetShapeType(c.type);
    s.PartAdd();
    // The action runs first, since Msg() and the parts read below are what it leaves behind.
    EXPECT_EQ(c.act(s), c.ok);
    EXPECT_EQ(s.Msg(), c.msg);
    // The outline that a cut or a union gives is judged by its area and by being a single part,
    // not by where it starts or which way it runs.
    if (c.area >= 0) {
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

TEST_F(Sketch, VertexSearchPrefersAVertexAndEditsRebuildTheLabels) {
  TzkEditSketch s;
  s.SetShapeType(TGIS_ShapeType::Arc);
  s.SetSelectDistance(2);
  s.PartAdd();
  add(s, {{0, 0}, {10, 0}});
  s.PartAdd();
  add(s, {{0, 20}, {10, 20}, {10, 30}});
  // Nearer to the segment than to the vertex, but within reach of both: the vertex wins.
  EXPECT_EQ(s.VertexSearch(GisPoint(1.5, 0.2)), svtExistant);
  // A search leaves its hit in the VertexCur values, counted from 0. The point lies 0.2 from the
  // segment and about 1.5 from (0, 0), both within the distance of 2.
  EXPECT_EQ(s.VertexCurPart(), 0);
  EXPECT_EQ(s.VertexCurPoint(), 0);
  EXPECT_EQ(s.VertexCur2(), GisPoint(0, 0));
  EXPECT_EQ(s.VertexSearch(GisPoint(10.5, 20.5)), svtExistant);
  EXPECT_EQ(s.VertexCurPart(), 1);
  EXPECT_EQ(s.VertexCurPoint(), 1);
  // The point is 1 from the segment but 5 from both its ends, so no vertex is within reach.
  // VertexCur1 and VertexCur2 then hold the ends of the segment that a new vertex would split.
  EXPECT_EQ(s.VertexSearch(GisPoint(5, 1)), svtNew);
  EXPECT_EQ(s.VertexCur1(), GisPoint(0, 0));
  EXPECT_EQ(s.VertexCur2(), GisPoint(10, 0));
  EXPECT_EQ(s.VertexSearch(GisPoint(50, 50)), svtNone);
  EXPECT_EQ(s.VertexCur1(), GisPoint(0, 0));   // left as it was

  ASSERT_NE(s.PointLastAsShape(), nullptr);
  // Labels count from 1, part first and vertex second: part index 1 and vertex index 2 give "2:3".
  EXPECT_EQ(s.PointLastAsShape()->GetFieldAsString("Label"), "2:3");
  // The insertion uses the place that the search at (5, 1) found. The search at (50, 50) missed
  // and left that place alone, so the vertex goes between (0, 0) and (10, 0).
  s.VertexInsert(GisPoint(5, 2));   // after vertex 1:1
  EXPECT_EQ(partsOf(s), (Parts{{{0, 0}, {5, 2}, {10, 0}}, {{0, 20}, {10, 20}, {10, 30}}}));
  EXPECT_EQ(s.Point(1), GisPoint(5, 2));
  ASSERT_NE(s.PointFirstAsShape(), nullptr);
  EXPECT_EQ(s.PointFirstAsShape()->GetFieldAsString("Label"), "1:1");
  ASSERT_NE(s.PointLastAsShape(), nullptr);
  EXPECT_EQ(s.PointLastAsShape()->GetFieldAsString("Label"), "2:3");
  EXPECT_EQ(s.PointLastAsShape()->GetFieldAsInteger("ID"), int(s.PointLastAsShape()->Uid()));
  // Moving and deleting act on the vertex these two indexes name, so they can be set by hand
  // instead of by a search. Here they name (10, 30), and below (0, 0).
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
  // The current part is the last one, so selecting a part moves it to the end of the order. The
  // labels follow: the old first part now holds "2:1" and "2:2".
  EXPECT_EQ(partsOf(s), (Parts{{{0, 20}, {10, 20}, {20, 30}}, {{5, 2}, {10, 0}}}));
  ASSERT_NE(s.PointLastAsShape(), nullptr);
  EXPECT_EQ(s.PointLastAsShape()->GetFieldAsString("Label"), "2:2");
  EXPECT_FALSE(s.PartSelect(GisPoint(10, 0)));   // already current
}

// A closed area's first and last vertex are one corner: moving or deleting it changes the corner;
// a rebuilt part stays one part even where a vertex comes to lie on its first one.
TEST_F(Sketch, AClosedAreasFirstCornerIsOneCornerAndAMovedVertexKeepsItsPart) {
  // Stored closed: vertices 0 and 4 are the same corner, and an edit of either one has to reach
  // both.
  const std::vector<TGIS_Point> square{{100, 50}, {100, 150}, {200, 150}, {200, 50}, {100, 50}};
  // An open line. Vertex 3 is moved onto vertex 0 below; were that taken for the closing of a
  // ring, the two vertices after it would end up in a part of their own.
  const std::vector<TGIS_Point> zigzag{{0, 0}, {10, 0}, {20, 0}, {30, 10}, {40, 0}, {50, 0}};
  struct Case {
    const char *name;
    TGIS_ShapeType type;
    std::vector<TGIS_Point> loaded;
    int point;          // the vertex edited, of the first part
    bool move;          // moved to `to`, else deleted
    TGIS_Point to;
    Parts after;
  };
  // Deleting an area's first corner makes the next corner both start and end, so five stored
  // vertices become four. A triangle has just two corners left after that, too few for a ring, and
  // gets no closing vertex. The ends of a closed line are separate vertices, so moving one leaves
  // the other.
  const Case cases[] = {
      {"area, first corner moved", TGIS_ShapeType::Polygon, square, 0, true, {80, 30},
       {{{80, 30}, {100, 150}, {200, 150}, {200, 50}, {80, 30}}}},
      {"area, closing vertex moved", TGIS_ShapeType::Polygon, square, 4, true, {80, 30},
       {{{80, 30}, {100, 150}, {200, 150}, {200, 50}, {80, 30}}}},
      {"area, first corner deleted", TGIS_ShapeType::Polygon, square, 0, false, {},
       {{{100, 150}, {200, 150}, {200, 50}, {100, 150}}}},
      {"area, middle corner deleted", TGIS_ShapeType::Polygon, square, 2, false, {},
       {{{100, 50}, {100, 150}, {200, 50}, {100, 50}}}},
      {"triangle, first corner deleted: two vertices are left open", TGIS_ShapeType::Polygon,
       {{0, 0}, {0, 10}, {10, 0}, {0, 0}}, 0, false, {}, {{{0, 10}, {10, 0}}}},
      {"closed line, its start moved alone", TGIS_ShapeType::Arc, {{0, 0}, {0, 10}, {10, 10}, {0, 0}}, 0, true,
       {5, -5}, {{{5, -5}, {0, 10}, {10, 10}, {0, 0}}}},
      {"line, a vertex moved onto its first", TGIS_ShapeType::Arc, zigzag, 3, true, {0, 0},
       {{{0, 0}, {10, 0}, {20, 0}, {0, 0}, {40, 0}, {50, 0}}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TzkEditSketch s;
    s.SetShapeType(c.type);
    TGIS_Shape loaded(c.type);
    for (const TGIS_Point &p : c.loaded) loaded.AddPoint(p);
    s.AssignFrom(&loaded);
    // Loading must keep the points as given, or the vertex index below would name another vertex.
    ASSERT_EQ(partsOf(s), Parts{c.loaded});
    s.SetVertexCurPart(0);
    s.SetVertexCurPoint(c.point);
    if (c.move)
      s.VertexMove(c.to);
    else
      s.VertexDelete();
    EXPECT_EQ(partsOf(s), c.after);
    EXPECT_EQ(s.PartIndex(), 0);
  }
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
  // Giving the sketch a layer that a viewer shows also attaches it to that viewer, which gains the
  // two sketch layers on top.
  s.SetLayer(lay);
  const int n = viewer.Count();
  // Guards the two lookups from the end of the list below.
  ASSERT_GE(n, 3);
  const QString nodes = viewer.Items(n - 2)->Name(), arcs = viewer.Items(n - 1)->Name();
  ASSERT_TRUE(nodes.startsWith("$SketchNodes"));
  ASSERT_TRUE(arcs.startsWith("$SketchArc"));
  // The prefixes are 10 and 12 characters long, so mid() leaves just the number. The nodes' layer
  // takes its number first.
  EXPECT_EQ(arcs.mid(10).toInt(), nodes.mid(12).toInt() + 1);   // one counter for both
  EXPECT_FALSE(s.LayerArc()->CachedPaint());
  EXPECT_TRUE(s.LayerArc()->HideFromLegend());
  EXPECT_EQ(viewer.VisibleExtent(), view);
  EXPECT_EQ(viewer.CS()->EPSG(), 3006);
  ASSERT_NE(s.LayerArc()->CS(), nullptr);
  EXPECT_EQ(s.LayerArc()->CS()->EPSG(), 3006);
  s.SetViewerWnd(&viewer);   // once attached, the layers stay
  EXPECT_EQ(viewer.Count(), n);

  // Written into a layer's shape: geometry only, its attributes stay.
  TGIS_Shape *shp = lay->CreateShape();
  shp->SetField("Namn", "Ruta");
  s.PartAdd();
  add(s, {{500000, 7000000}, {500000, 7000100}, {500100, 7000100}, {500100, 7000000}});
  // Four corners were drawn and five points come out: writing an area to a shape closes it.
  s.AssignTo(shp);
  EXPECT_EQ(shp->GetFieldAsString("Namn"), "Ruta");
  EXPECT_EQ(shp->GetPartSize(0), 5);
  EXPECT_NEAR(s.SketchLength(), 400, 1e-9);
  EXPECT_NEAR(s.SketchLengthCS(), shp->LengthCS(), 1e-9);
  // The grid length is 4 x 100 = 400. On the central meridian of this system the scale is 0.9996,
  // so the length on the ground is about 400 / 0.9996 = 400.16.
  EXPECT_GT(std::fabs(s.SketchLengthCS() - 400), 0.01);   // on the ground, not on the grid

  // Backup and restore put the sketch back after a failed save.
  s.ShapeBackUp();
  s.SketchReset();
  EXPECT_EQ(s.PartCount(), 0);
  s.ShapeRestore();
  EXPECT_EQ(s.PartPointCount(0), 5);
  // Restoring hands the geometry back and leaves the backup empty.
  EXPECT_TRUE(s.Shape4BackupRestore()->IsEmpty());

  // A shape of a layer that no viewer shows comes into the viewer's system.
  TGIS_LayerVector wgs;
  wgs.Build({}, GisNoWorld(), TGIS_ShapeType::Polygon);
  wgs.SetCSByEPSG(4326);
  TGIS_Shape *far = wgs.CreateShape();
  // Works out where the sketch's expected first point lies in the other system, so that loading
  // must bring it back to (500050, 7000050). The two points after it are offset by degrees, not
  // metres.
  const TGIS_Point there = TGIS_CSFactory::ByEPSG(3006)->ToCS(*TGIS_CSFactory::ByEPSG(4326), GisPoint(500050, 7000050));
  far->AddPoint(there);
  far->AddPoint(GisPoint(there.X, there.Y + 0.001));
  far->AddPoint(GisPoint(there.X + 0.001, there.Y));
  s.AssignFrom(far);
  ASSERT_EQ(s.PartPointCount(0), 3);
  EXPECT_NEAR(s.Point(0).X, 500050, 1e-6);
  EXPECT_NEAR(s.Point(0).Y, 7000050, 1e-6);
  // A shape of a shown layer is taken as it stands.
  s.AssignFrom(shp);
  // This shape's layer is in the viewer, so its coordinates are exact here, while the converted
  // ones above need a tolerance.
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
  s.SetSnapLayer(&lay);
  s.SetSnapDistance(5);
  // (50, 3) is 3 from the line, within the snap distance of 5, and lands on the nearest place of
  // the line. (50, 30) is too far off and comes back unchanged. The last check lands on (98, 0),
  // not on the line's end at (100, 0).
  EXPECT_EQ(s.VertexSnap(GisPoint(50, 3)), GisPoint(50, 0));
  EXPECT_EQ(s.VertexSnap(GisPoint(50, 30)), GisPoint(50, 30));
  EXPECT_EQ(s.VertexSnap2Shape(GisPoint(98, 2), line), GisPoint(98, 0));
}

// The map emptied under a sketch (a project opened, the legend cleared) frees the nodes and the
// line; the sketch starts again empty in new layers in the same viewer.
TEST_F(Sketch, StartsAgainEmptyInTheViewerAfterTheMapWasEmptied) {
  TGIS_Shape loaded(TGIS_ShapeType::Arc);
  loaded.AddPoint(GisPoint(70, 70));
  loaded.AddPoint(GisPoint(80, 60));
  struct Case {
    const char *name;
    std::function<void(TGIS_ViewerWnd &, TzkEditSketch &)> empty;   // how the layers go
    // Takes the owning pointer by reference, so that a case can free the sketch after its layers
    // have gone.
    std::function<void(std::unique_ptr<TzkEditSketch> &)> use;      // may free the sketch
    Parts parts;                                                      // the sketch after the use
  };
  const auto closeMap = [](TGIS_ViewerWnd &v, TzkEditSketch &) { v.Close(); };
  // Parts(1) is one empty part, while {} is no part at all. Adding a part gives the former; a
  // reset, a drawing or a mere read gives the latter.
  const std::vector<Case> cases = {
      {"a vertex added", closeMap, [](auto &s) { s->VertexAddLast(GisPoint(5, 5)); }, {{{5, 5}}}},
      {"a part added", closeMap, [](auto &s) { s->PartAdd(); }, Parts(1)},
      {"written into a shape", closeMap,
       [](auto &s) {
         TGIS_Shape target(TGIS_ShapeType::Arc);
         // The target begins with a point, so that finding none afterwards shows that the empty
         // sketch replaced its geometry.
         target.AddPoint(GisPoint(1, 1));
         s->AssignTo(&target);
         EXPECT_EQ(target.GetNumPoints(), 0);   // it holds the empty sketch
       },
       {}},
      {"loaded from a shape", closeMap, [&](auto &s) { s->AssignFrom(&loaded); }, {{{70, 70}, {80, 60}}}},
      {"reset", closeMap, [](auto &s) { s->SketchReset(); }, {}},
      {"drawn", closeMap, [](auto &s) { s->SketchDraw(); }, {}},
      {"its work line read", closeMap, [](auto &s) { EXPECT_EQ(s->AsArc()->GetNumPoints(), 0); }, {}},
      {"the line left when only the nodes went",
       [](TGIS_ViewerWnd &v, TzkEditSketch &s) { ASSERT_TRUE(v.Delete(s.LayerPoint()->Name())); },
       [](auto &s) { s->VertexAddLast(GisPoint(5, 5)); }, {{{5, 5}}}},
      {"freed", closeMap, [](auto &s) { s.reset(); }, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto s = std::make_unique<TzkEditSketch>();
    s->SetShapeType(TGIS_ShapeType::Arc);
    s->SetViewerWnd(&viewer);
    add(*s, {{0, 0}, {10, 10}, {20, 0}});
    ASSERT_EQ(viewer.Count(), 2);
    c.empty(viewer, *s);
    // Read before any use, the sketch is empty.
    EXPECT_EQ(s->PartCount(), 0);
    EXPECT_EQ(s->PointIndex(), -1);
    EXPECT_EQ(s->SketchLength(), 0);
    EXPECT_EQ(s->PointLastAsShape(), nullptr);
    c.use(s);
    if (!s) {
      // The freed sketch must neither touch the layers that went before it nor put new ones into
      // the viewer.
      EXPECT_EQ(viewer.Count(), 0);
      continue;
    }
    EXPECT_EQ(partsOf(*s), c.parts);
    // It draws into the viewer again, in two layers of its own.
    ASSERT_NE(s->LayerPoint(), nullptr);
    ASSERT_NE(s->LayerArc(), nullptr);
    EXPECT_EQ(viewer.Count(), 2);
    EXPECT_EQ(s->LayerPoint()->Viewer(), &viewer);
    EXPECT_EQ(s->LayerArc()->Viewer(), &viewer);
    // A vertex added now must get its node and its line in the new layers, which the layer checks
    // below confirm.
    s->VertexAddLast(GisPoint(90, 90));
    ASSERT_NE(s->PointLastAsShape(), nullptr);
    EXPECT_EQ(s->PointLastAsShape()->Layer(), s->LayerPoint());
    EXPECT_EQ(s->AsArc()->Layer(), s->LayerArc());
    s.reset();
    // A sketch that goes takes its own two layers out of the viewer.
    EXPECT_EQ(viewer.Count(), 0);
  }
}

// A viewer that goes takes the sketch's layers with it; the sketch goes on in layers of its own.
TEST_F(Sketch, GoesOnInLayersOfItsOwnAfterItsViewerWent) {
  TzkEditSketch s;
  s.SetShapeType(TGIS_ShapeType::Arc);
  auto other = std::make_unique<TGIS_ViewerWnd>();
  s.SetViewerWnd(other.get());
  add(s, {{0, 0}, {10, 10}});
  // Frees the viewer and with it the layers that held the first two vertices, so just the two
  // added afterwards are found below.
  other.reset();
  add(s, {{5, 5}, {6, 6}});
  EXPECT_EQ(partsOf(s), (Parts{{{5, 5}, {6, 6}}}));
  ASSERT_NE(s.LayerArc(), nullptr);
  EXPECT_EQ(s.LayerArc()->Viewer(), nullptr);
  // The layers made without a viewer can still be attached to one later.
  s.SetViewerWnd(&viewer);
  EXPECT_EQ(s.LayerArc()->Viewer(), &viewer);
  EXPECT_EQ(viewer.Count(), 2);
}

// Given another viewer after its layers went with an emptied map, the sketch draws there, not in
// the viewer that lost them.
TEST_F(Sketch, GivenAnotherViewerAfterTheMapWasEmptiedDrawsThere) {
  TzkEditSketch s;
  s.SetShapeType(TGIS_ShapeType::Arc);
  s.SetViewerWnd(&viewer);
  add(s, {{0, 0}, {10, 10}});
  viewer.Close();
  TGIS_ViewerWnd other;
  s.SetViewerWnd(&other);
  // The emptied viewer must stay empty: the new layers are made for the viewer given last.
  EXPECT_EQ(viewer.Count(), 0);
  EXPECT_EQ(other.Count(), 2);
  ASSERT_NE(s.LayerArc(), nullptr);
  EXPECT_EQ(s.LayerArc()->Viewer(), &other);
  EXPECT_EQ(s.LayerPoint()->Viewer(), &other);
}

// ---- geometry operations

namespace {

// A polygon layer in memory with "GUID" and "Namn" (unless bare), and its areas.
std::unique_ptr<TGIS_LayerVector> areaLayer(bool bare = false) {
  auto lay = std::make_unique<TGIS_LayerVector>();
  lay->Build({}, GisNoWorld(), TGIS_ShapeType::Polygon);
  if (!bare) {
    lay->AddField("GUID", TGIS_FieldType::String, 38);
    lay->AddField("Namn", TGIS_FieldType::String, 20);
  }
  return lay;
}

// Adds a closed rectangle. The same text goes into "GUID" and "Namn", so a test can look for it
// both as a returned id and as a name in a question. The layer owns the shape returned.
TGIS_Shape *addRect(TGIS_LayerVector &lay, double x0, double y0, double x1, double y1, const QString &guid = {}) {
  TGIS_Shape *shp = lay.CreateShape(TGIS_ShapeType::Polygon);
  for (const TGIS_Point &p : std::initializer_list<TGIS_Point>{{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}})
    shp->AddPoint(p);
  // A negative index means that the field is absent, as in a bare layer, and then no attributes
  // are set.
  if (lay.FindField("GUID") >= 0) {
    shp->SetField("GUID", guid);
    shp->SetField("Namn", guid);
  }
  return shp;
}

// Starts over with one finished rectangle; PartFinish() closes it, so the part holds five
// vertices.
void sketchRect(TzkEditSketch &s, double x0, double y0, double x1, double y1) {
  s.SketchReset();
  add(s, {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}});
  s.PartFinish();
}

// Measures the work line as it stands, part by part, without asking the sketch to check or finish
// anything.
double sketchArea(TzkEditSketch &s) {
  TGIS_Shape poly(TGIS_ShapeType::Polygon);
  for (const auto &part : partsOf(s)) {
    poly.AddPart();
    for (const TGIS_Point &p : part) poly.AddPoint(p);
  }
  return poly.Area();
}

using SketchOps = Sketch;

} // namespace

TEST_F(SketchOps, ArcFromLineFollowsTheMasterInItsOwnOrder) {
  // V0..V5 along x, 10 apart; a second part far away.
  TGIS_Shape master(TGIS_ShapeType::Arc);
  for (int i = 0; i <= 5; ++i) master.AddPoint(GisPoint(10.0 * i, 0));
  master.AddPart();
  master.AddPoint(GisPoint(0, 100));
  master.AddPoint(GisPoint(50, 100));
  struct Case {
    const char *name;
    TGIS_Point a, b;
    Parts expected;
  };
  // A point belongs to the segment nearest to it, and segment i begins at Vi. The result takes the
  // master's vertices between the two segments, and its ends are the given points themselves, not
  // their feet on the line. In the tie (20, 1) is 1 from both segments; since segment 1 is chosen,
  // V2 is passed on the way and is included.
  const std::vector<Case> cases = {
      {"A on segment 1, B on segment 4", {15, 1}, {45, 1}, {{{15, 1}, {20, 0}, {30, 0}, {40, 0}, {45, 1}}}},
      {"A on segment 4, B on segment 1", {45, 1}, {15, 1}, {{{15, 1}, {20, 0}, {30, 0}, {40, 0}, {45, 1}}}},
      {"both on one segment", {12, 1}, {18, -1}, {{{18, -1}, {12, 1}}}},
      // The vertex V2 is as near to segment 1 as to 2: the first segment wins.
      {"a tie goes to the first segment", {20, 1}, {35, 1}, {{{20, 1}, {20, 0}, {30, 0}, {35, 1}}}},
  };
  for (const Case &c : cases) {
    TzkEditSketch s;
    s.SetShapeType(TGIS_ShapeType::Arc);
    EXPECT_EQ(s.ArcFromLine(c.a, c.b, &master), "") << c.name;
    EXPECT_EQ(partsOf(s), c.expected) << c.name;
  }

  TzkEditSketch s;
  s.SetShapeType(TGIS_ShapeType::Arc);
  add(s, {{1, 1}, {2, 2}});
  // (15, 1) is nearest to the first part and (25, 99) to the second. The refusal comes back as
  // text, where an empty string means success, and the sketch keeps its old line.
  EXPECT_EQ(s.ArcFromLine(GisPoint(15, 1), GisPoint(25, 99), &master), "Start-och slut-punkt måste ligga på samma del");
  EXPECT_EQ(partsOf(s), (Parts{{{1, 1}, {2, 2}}}));
}

TEST_F(SketchOps, KeepsTheSketchInsideAMasterArea) {
  mirvalo::test::ScopedScriptedQuestions questions;
  auto masters = areaLayer();
  addRect(*masters, -50, 0, 30, 100, "{left}");
  addRect(*masters, 30, 0, 150, 100, "{right}");
  // An earlier area that overlaps the one holding the sketch does not cut it.
  addRect(*masters, 250, 0, 400, 100, "{overlapping}");
  addRect(*masters, 200, 0, 300, 100, "{inner}");
  TzkEditSketch s;
  s.SetShapeType(TGIS_ShapeType::Polygon);

  // Wholly inside one area: unchanged and named by it.
  sketchRect(s, 210, 10, 290, 90);
  const Parts inside = partsOf(s);
  EXPECT_EQ(s.CheckOverLap2Master(masters.get(), "Utanför"), "{inner}");
  EXPECT_EQ(partsOf(s), inside);

  // Over two areas, 30 and 70 per cent: the larger piece is kept.
  sketchRect(s, 0, 0, 100, 100);
  EXPECT_EQ(s.CheckOverLap2Master(masters.get(), "Utanför"), "{right}");
  // The left piece is 30 x 100 = 3000 and the right one 70 x 100 = 7000, so the sketch now begins
  // at x = 30.
  EXPECT_NEAR(sketchArea(s), 7000, 1e-6);
  EXPECT_EQ(s.AsArc()->Extent(), GisExtent(30, 0, 100, 100));

  // Outside every area: nothing, and the caller's message as an error.
  questions->ExpectMessage(mrOk, "Skissen ligger utanför");
  sketchRect(s, 160, 150, 190, 190);
  EXPECT_EQ(s.CheckOverLap2Master(masters.get(), "Skissen ligger utanför"), "");
  EXPECT_EQ(questions->Asked().back().Message.DlgType, mtError);

  // Without a "GUID" field the area still counts.
  auto bare = areaLayer(true);
  addRect(*bare, 0, 0, 100, 100);
  sketchRect(s, 10, 10, 20, 20);
  // With no id to return, a plain "True" tells the caller that an area was found, as the empty
  // string stands for none.
  EXPECT_EQ(s.CheckOverLap2Master(bare.get(), "Utanför"), "True");
}

TEST_F(SketchOps, AMasterOfALayerNoViewerShowsIsComparedInTheViewersSystem) {
  viewer.SetCSByEPSG(3006);
  viewer.SetVisibleExtent(GisExtent(500000, 7000000, 500400, 7000200));
  auto border = areaLayer();
  border->SetCSByEPSG(4326);
  const auto sweref = TGIS_CSFactory::ByEPSG(3006), wgs = TGIS_CSFactory::ByEPSG(4326);
  TGIS_Shape *by = border->CreateShape(TGIS_ShapeType::Polygon);
  for (const TGIS_Point &p : std::initializer_list<TGIS_Point>{
           {500000, 7000000}, {500000, 7000100}, {500100, 7000100}, {500100, 7000000}, {500000, 7000000}})
    by->AddPoint(sweref->ToCS(*wgs, p));
  by->SetField("GUID", "{by}");

  TzkEditSketch s;
  s.SetShapeType(TGIS_ShapeType::Polygon);
  sketchRect(s, 500050, 7000050, 500150, 7000090);
  EXPECT_EQ(s.CheckOverLap2Master(by, "Utanför"), "{by}");
  const TGIS_Extent clipped = s.AsArc()->Extent();
  EXPECT_NEAR(clipped.XMin, 500050, 1e-3);
  // The sketch ran on to 500150, but the border ends at 500100. The tolerance allows for the
  // conversion there and back.
  EXPECT_NEAR(clipped.XMax, 500100, 1e-3);
}

TEST_F(SketchOps, CutsAwayTheNeighboursTheUserAgreesTo) {
  auto lay = areaLayer();
  TGIS_Shape *edited = addRect(*lay, 0, 0, 90, 100, "Redigerad");
  addRect(*lay, 80, 0, 200, 50, "Norra");
  addRect(*lay, 80, 50, 200, 100, "Södra");
  TzkEditSketch s;
  s.SetShapeType(TGIS_ShapeType::Polygon);
  struct Case {
    const char *name;
    int northAnswer, southAnswer;
    double area;
  };
  // The sketch is 100 x 100, and each neighbour covers the strip from x = 80 to 100 over half its
  // height, 20 x 50 = 1000. Every yes takes 1000 from the 10000.
  for (const Case &c : std::vector<Case>{{"both cut", mrYes, mrYes, 8000},
                                         {"only the first cut", mrYes, mrNo, 9000},
                                         {"none cut", mrNo, mrNo, 10000}}) {
    // A fresh script for each case, so that answers and questions from the case before do not
    // count.
    mirvalo::test::ScopedScriptedQuestions questions;
    // The edited shape itself overlaps the sketch but is never asked about.
    questions->ExpectMessage(c.northAnswer, "Aktuell skiss överlappar Norra.");
    questions->ExpectMessage(c.southAnswer, "Aktuell skiss överlappar Södra.");
    sketchRect(s, 0, 0, 100, 100);
    // The uid names the shape being edited, which is left out of the search. The result is true
    // even when the user declines every cut.
    EXPECT_TRUE(s.CheckOverLap2Siblings(lay.get(), edited->Uid())) << c.name;
    ASSERT_FALSE(questions->Asked().empty()) << c.name;
    EXPECT_TRUE(questions->Asked()[0].Text.contains("Ska den aktuella skissen klippas så att överlappet försvinner?"));
    EXPECT_NEAR(sketchArea(s), c.area, 1e-6) << c.name;
  }

  // One neighbour, without asking.
  sketchRect(s, 0, 0, 100, 100);
  // Uid 2 is the second shape added, "Norra". It covers 1000 of the sketch, and that part is cut
  // without a question.
  EXPECT_TRUE(s.CheckOverLap2Sibling(lay->GetShape(2)));
  EXPECT_NEAR(sketchArea(s), 9000, 1e-6);
}

TEST_F(SketchOps, ClippingToTheSamebyNeedsAChosenSameby) {
  mirvalo::test::ScopedRestore keep(zkEditLayersHooks());
  zkEditLayersHooks().SameByPolygon = [] { return nullptr; };
  TzkEditSketch s;
  s.SetShapeType(TGIS_ShapeType::Polygon);
  sketchRect(s, 0, 0, 10, 10);
  EXPECT_EQ(s.ClipToSameBy(), "Ingen sameby definierad");
  // The refusal leaves the closed ring of five vertices untouched.
  EXPECT_EQ(s.PartPointCount(0), 5);
}

TEST_F(SketchOps, BuffersArrowHeadAndReversal) {
  TzkEditSketch s;
  s.SetShapeType(TGIS_ShapeType::Polygon);
  s.SketchBufferAsPoint(GisPoint(100, 50), 10);
  ASSERT_EQ(s.PartPointCount(0), 41);
  const Parts ring = partsOf(s);
  // Every vertex must lie at the full radius from the centre; the ring ends at the point with the
  // greatest X, 100 + 10.
  for (const TGIS_Point &p : ring[0]) EXPECT_NEAR(std::hypot(p.X - 100, p.Y - 50), 10, 1e-9);
  ASSERT_FALSE(ring[0].empty());
  EXPECT_NEAR(ring[0].back().X, 110, 1e-9);

  // A line buffered: an area around it.
  s.SketchReset();
  s.SetShapeType(TGIS_ShapeType::Arc);
  add(s, {{0, 0}, {100, 0}});
  s.SketchBufferAsArc(5);
  const TGIS_Extent buffered = s.AsArc()->Extent();
  // The buffer reaches 5 beyond the line's ends as well as to its sides.
  EXPECT_NEAR(buffered.XMin, -5, 1e-9);
  EXPECT_NEAR(buffered.XMax, 105, 1e-9);
  EXPECT_NEAR(buffered.YMin, -5, 1e-9);
  EXPECT_NEAR(buffered.YMax, 5, 1e-9);

  // A buffer the kit cannot make leaves every part as it was.
  s.SketchReset();
  add(s, {{0, 0}, {100, 0}});
  s.PartAdd();
  add(s, {{0, 50}, {100, 50}});
  // Two parts are kept for comparison, since a failed buffer must not lose the one that was not
  // current either.
  const Parts lines = partsOf(s);
  s.SketchBufferAsArc(-5);
  EXPECT_EQ(partsOf(s), lines);

  s.SketchReset();
  add(s, {{0, 0}, {30, 0}});
  s.SketchAddArrowHead();
  ASSERT_EQ(s.PartCount(), 2);
  const Parts parts = partsOf(s);
  ASSERT_EQ(parts[1].size(), 3u);
  // The head is a part of its own that runs from barb to tip to barb. Each barb is 10 long at 45
  // degrees back from the tip, and 10 x 0.7071 = 7.07 gives x = 30 - 7.07 = 22.93.
  EXPECT_NEAR(parts[1][0].X, 22.93, 0.005);
  EXPECT_NEAR(parts[1][0].Y, 7.07, 0.005);
  EXPECT_EQ(parts[1][1], GisPoint(30, 0));
  EXPECT_NEAR(parts[1][2].X, 22.93, 0.005);
  EXPECT_NEAR(parts[1][2].Y, -7.07, 0.005);

  s.SketchSwap();
  ASSERT_GE(partsOf(s).size(), 2u);
  ASSERT_FALSE(partsOf(s)[1].empty());
  EXPECT_EQ(partsOf(s)[0], (std::vector<TGIS_Point>{{30, 0}, {0, 0}}));
  // Each part is turned round by itself and the parts keep their order, so the head is still the
  // second one and begins with its former last point.
  EXPECT_EQ(partsOf(s)[1].front(), parts[1].back());
}
