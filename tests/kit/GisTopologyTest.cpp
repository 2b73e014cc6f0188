/*
 * Runs topology operations on small WKT shapes whose results can be worked out by hand, and
 * compares them with expected geometry, areas, point lists or GEOS's own answers. GEOS parses the
 * WKT into a Geom, FromGeos turns that into a shape for the operation, and ToGeos turns a result
 * back where geometry itself is compared. Many tests walk a table of cases, so a new case is
 * usually a new row. The outlines declared near the top are shared, so changing one shifts
 * expected values in several tests.
 */
#include <gtest/gtest.h>

#include "kit/GisGeos.h"
#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"
#include "kit/GisTopology.h"
#include "TestSupport.h"

#include <cmath>
#include <thread>

using namespace gisgeos;

namespace {

// The reader can go before the check because the geometry belongs to the Geom by then. Text GEOS
// cannot read, such as a ring that is not closed, gives an empty Geom and a failed expectation,
// but the test runs on.
Geom fromWkt(const char *wkt) {
  GEOSWKTReader *r = GEOSWKTReader_create_r(Handle());
  Geom g(GEOSWKTReader_read_r(Handle(), r, wkt));
  GEOSWKTReader_destroy_r(Handle(), r);
  EXPECT_TRUE(g) << wkt;
  return g;
}

// A free shape of the WKT's kind, built point by point.
std::unique_ptr<TGIS_Shape> shape(const char *wkt) {
  // The temporary Geom lives to the end of this statement, so its raw pointer holds for the whole
  // of FromGeos.
  auto s = FromGeos(fromWkt(wkt).get(), -1);
  EXPECT_TRUE(s) << wkt;
  if (!s) s = std::make_unique<TGIS_Shape>(TGIS_ShapeType::Polygon);   // an empty stand-in: a failure, not a crash
  return s;
}

// The text is allocated by GEOS, so it is copied into the QString first and then given back
// through GEOSFree_r, not free or delete.
QString wktOf(const GEOSGeometry *g) {
  GEOSWKTWriter *w = GEOSWKTWriter_create_r(Handle());
  GEOSWKTWriter_setTrim_r(Handle(), w, 1);
  char *t = GEOSWKTWriter_write_r(Handle(), w, g);
  const QString out = QString::fromLatin1(t);
  GEOSFree_r(Handle(), t);
  GEOSWKTWriter_destroy_r(Handle(), w);
  return out;
}

// Whether a result shape is the expected geometry (topologically equal; "" = no result).
void expectGeometry(const TGIS_Shape *result, const char *expected, const char *label) {
  // No result means a null pointer here, not an empty shape.
  if (!*expected) {
    EXPECT_EQ(result, nullptr) << label << ": " << (result ? wktOf(ToGeos(*result).get()).toStdString() : "");
    return;
  }
  // A failed assertion leaves only this helper; the calling test goes on with its next row.
  ASSERT_NE(result, nullptr) << label;
  Geom got = ToGeos(*result);
  Geom want = fromWkt(expected);
  // GEOSEquals_r answers 1 for equal, 0 for different and 2 for an error, so it is compared with 1
  // rather than read as true or false. Ring direction, starting point and extra points on a
  // straight edge make no difference.
  EXPECT_EQ(GEOSEquals_r(Handle(), got.get(), want.get()), 1)
      << label << ": got " << wktOf(got.get()).toStdString() << ", want " << expected;
}

const char *kSquare = "POLYGON((0 0,0 10,10 10,10 0,0 0))";
// The 4 by 4 hole takes 16 from the square's 100, leaving 84.
const char *kSquareHole = "POLYGON((0 0,0 10,10 10,10 0,0 0),(2 2,2 6,6 6,6 2,2 2))";
// Shares the 5 by 5 corner from (5,5) to (10,10) with kSquare, so their intersection is 25 and
// their union 100 + 100 - 25 = 175.
const char *kShifted = "POLYGON((5 5,5 15,15 15,15 5,5 5))";
// Has just the edge x = 10 in common with kSquare: they intersect, but their interiors do not.
const char *kRight = "POLYGON((10 0,10 10,20 10,20 0,10 0))";
const char *kFar = "POLYGON((30 30,30 40,40 40,40 30,30 30))";
// Crosses itself at (5,5), which makes it invalid; its two lobes are triangles of 25 each.
const char *kBowTie = "POLYGON((0 0,10 10,10 0,0 10,0 0))";

} // namespace

TEST(GisTopology, SetOperationsMatchGeos) {
  enum class Op { Union, Intersection, Difference };
  struct Case {
    const char *label;
    Op op;
    const char *a, *b, *expected;
  };
  // Operand order matters for the differences. In the clipped line, y = 4 runs inside the area
  // from x = 0 to 2 and from 6 to 10, with the hole between, hence two pieces. The touching
  // squares share an edge, yet a line is no result for two areas.
  const Case cases[] = {
      {"overlapping union", Op::Union, kSquare, kShifted, "POLYGON((0 0,0 10,5 10,5 15,15 15,15 5,10 5,10 0,0 0))"},
      {"disjoint union keeps both", Op::Union, kSquare, kFar,
       "MULTIPOLYGON(((0 0,0 10,10 10,10 0,0 0)),((30 30,30 40,40 40,40 30,30 30)))"},
      {"line union", Op::Union, "LINESTRING(0 0,10 0)", "LINESTRING(5 0,15 0)", "LINESTRING(0 0,15 0)"},
      {"overlap", Op::Intersection, kSquare, kShifted, "POLYGON((5 5,5 10,10 10,10 5,5 5))"},
      {"disjoint intersection is nil", Op::Intersection, kSquare, kFar, ""},
      {"touching areas have no common area", Op::Intersection, kSquare, kRight, ""},
      {"line clipped by a holed area", Op::Intersection, "LINESTRING(-5 4,15 4)", kSquareHole,
       "MULTILINESTRING((0 4,2 4),(6 4,10 4))"},
      {"difference", Op::Difference, kSquare, kShifted, "POLYGON((0 0,0 10,5 10,5 5,10 5,10 0,0 0))"},
      {"difference punches a hole", Op::Difference, kSquare, "POLYGON((2 2,2 6,6 6,6 2,2 2))", kSquareHole},
      {"difference inside is nil", Op::Difference, "POLYGON((2 2,2 6,6 6,6 2,2 2))", kSquare, ""},
  };
  TGIS_Topology topo;
  for (const Case &c : cases) {
    auto a = shape(c.a), b = shape(c.b);
    // Starts as null for each row, so a result cannot carry over from the row before.
    std::unique_ptr<TGIS_Shape> r;
    switch (c.op) {
    case Op::Union: r = topo.Union(*a, *b); break;
    case Op::Intersection: r = topo.Intersection(*a, *b); break;
    case Op::Difference: r = topo.Difference(*a, *b); break;
    }
    expectGeometry(r.get(), c.expected, c.label);
  }
}

TEST(GisTopology, RelationsAndMasks) {
  struct Case {
    const char *a, *b, *mask;
    bool expected;
  };
  // A mask is the DE-9IM matrix read row by row: interior, boundary and exterior of a against
  // those of b. T asks for some intersection, F for none, and * accepts either. FF*FF leaves out
  // the last four places and must still be accepted.
  const Case cases[] = {
      {"POINT(5 5)", kSquare, "T********", true},
      {"POINT(0 5)", kSquare, "T********", false},          // on the outline: interiors do not meet
      {"POINT(4 4)", kSquareHole, "T********", false},       // in the hole
      {"LINESTRING(-5 5,15 5)", kSquare, "T********", true},
      {kSquare, kFar, "FF*FF", true},
      {kSquare, kRight, "FF*FF", false},                    // shared edge: outlines meet
      {kSquare, kShifted, "FF*FF", false},
      {kSquare, kShifted, "T*T***T**", true},               // overlaps
  };
  TGIS_Topology topo;
  for (const Case &c : cases) {
    auto a = shape(c.a), b = shape(c.b);
    EXPECT_EQ(topo.Relate(*a, *b, QString::fromLatin1(c.mask)), c.expected) << c.a << " " << c.mask << " " << c.b;
    // The shape's own Relate must give the same answer as the topology's.
    EXPECT_EQ(a->Relate(*b, QString::fromLatin1(c.mask)), c.expected) << "through the shape";
  }
  auto sq = shape(kSquare), inner = shape("POLYGON((2 2,2 6,6 6,6 2,2 2))"), far = shape(kFar);
  // The container comes first, so swapping the arguments turns the answer round.
  EXPECT_TRUE(topo.Contains(*sq, *inner));
  EXPECT_FALSE(topo.Contains(*inner, *sq));
  // A shared edge is enough to intersect, although the same pair fails to be disjoint only through
  // its outlines.
  EXPECT_TRUE(topo.Intersect(*sq, *shape(kRight)));
  EXPECT_FALSE(topo.Intersect(*sq, *far));
  // The squares are disjoint, so interiors and boundaries miss each other (F). Each interior meets
  // the other's exterior in an area (2), each boundary meets it in a line (1), and the two
  // exteriors meet in an area (2): FF2, FF1, 212.
  EXPECT_EQ(topo.RelateMatrix(*sq, *far), QStringLiteral("FF2FF1212"));
  // X is no mask letter, and a bad mask must throw rather than read as "no match".
  EXPECT_THROW(topo.Relate(*sq, *far, QStringLiteral("TX")), EGIS_TopologyException);
}

// The prepared shape answers "interiors meet" and "intersects" as the plain tests do, points on
// outlines and in holes included.
TEST(GisTopology, PreparedShapeAgreesWithRelate) {
  const char *areas[] = {kSquare, kSquareHole, "MULTIPOLYGON(((0 0,0 10,10 10,10 0,0 0)),((30 30,30 40,40 40,40 30,30 30)))"};
  const char *others[] = {"POINT(5 5)",  "POINT(0 5)",   "POINT(4 4)",  "POINT(2 4)", "POINT(35 35)",
                          "POINT(20 20)", "LINESTRING(-5 5,15 5)", "LINESTRING(0 0,0 10)", kShifted, kRight};
  TGIS_Topology topo;
  for (const char *a : areas) {
    auto area = shape(a);
    // Declared after the area, so it is destroyed before the shape it was made from.
    TGIS_TopologyPrepared prepared(*area);
    for (const char *o : others) {
      auto other = shape(o);
      // The plain test supplies the expected value, so new shapes need no answers written down.
      // LINESTRING(0 0,0 10) on the square's outline tells the two questions apart: it intersects,
      // but the interiors do not meet.
      EXPECT_EQ(prepared.InteriorsMeet(*other), topo.Relate(*area, *other, QStringLiteral("T********"))) << a << " / " << o;
      EXPECT_EQ(prepared.Intersects(*other), topo.Intersect(*area, *other)) << a << " / " << o;
    }
  }
}

TEST(GisTopology, CrossingPointsInOrderAlongTheLine) {
  struct Case {
    const char *line, *other;
    std::vector<TGIS_Point> expected;
  };
  // The first two rows are the same line in both directions: the points must follow the line's
  // direction, not the order of the polygon's outline.
  const Case cases[] = {
      {"LINESTRING(-5 5,15 5)", kSquare, {{0, 5}, {10, 5}}},
      {"LINESTRING(15 5,-5 5)", kSquare, {{10, 5}, {0, 5}}},
      {"LINESTRING(-5 4,15 4)", kSquareHole, {{0, 4}, {2, 4}, {6, 4}, {10, 4}}},
      {"LINESTRING(0 0,10 10)", "LINESTRING(0 10,10 0)", {{5, 5}}},
      {"LINESTRING(5 5,6 6)", kSquare, {}},                   // inside, never meets the outline
      {"LINESTRING(-5 0,5 0)", kSquare, {{0, 0}, {5, 0}}},    // runs along an edge: its ends
  };
  TGIS_Topology topo;
  for (const Case &c : cases) {
    const auto pts = topo.CrossingPoints(*shape(c.line), *shape(c.other));
    // Must stop the test on a mismatch, since the loop below indexes both lists by one count.
    ASSERT_EQ(pts.size(), c.expected.size()) << c.line << " x " << c.other;
    for (size_t i = 0; i < pts.size(); ++i) {
      EXPECT_NEAR(pts[i].X, c.expected[i].X, 1e-9) << c.line;
      EXPECT_NEAR(pts[i].Y, c.expected[i].Y, 1e-9) << c.line;
    }
  }
}

TEST(GisTopology, SplitGivesExactlyThePiecesOnEitherSide) {
  struct Case {
    const char *polygon, *line;
    std::vector<double> areas;   // sorted
  };
  // Cutting the holed square at x = 4 halves the hole: 40 - 8 = 32 on the left and 60 - 8 = 52 on
  // the right. The line at x = 3 and x = 7 leaves strips of 30, 40 and 30. A line that misses or
  // ends inside gives the whole polygon back as one piece.
  const Case cases[] = {
      {kSquare, "LINESTRING(5 -1,5 11)", {50, 50}},
      {kSquareHole, "LINESTRING(4 -1,4 11)", {40 - 8, 60 - 8}},   // through the hole
      {kSquare, "LINESTRING(5 -1,5 5)", {100}},                   // does not cut across
      {kSquare, "LINESTRING(3 -1,3 11,7 11,7 -1)", {30, 30, 40}},  // in and out twice
      {kSquare, "LINESTRING(20 0,20 10)", {100}},                  // misses
  };
  TGIS_Topology topo;
  for (const Case &c : cases) {
    auto poly = shape(c.polygon);
    const auto pieces = topo.SplitByArc(*poly, *shape(c.line));
    std::vector<double> areas;
    for (const auto &p : pieces) {
      EXPECT_EQ(p->ShapeType(), TGIS_ShapeType::Polygon);
      areas.push_back(p->Area());
    }
    // The order of the pieces is left open, so areas are compared in ascending order; new rows
    // must list theirs that way.
    std::sort(areas.begin(), areas.end());
    ASSERT_EQ(areas.size(), c.areas.size()) << c.polygon << " / " << c.line;
    for (size_t i = 0; i < areas.size(); ++i) EXPECT_NEAR(areas[i], c.areas[i], 1e-9) << c.line;
  }
  // A cutter of the wrong kind gives an empty list, unlike a line that misses, which gives one
  // piece.
  EXPECT_TRUE(topo.SplitByArc(*shape(kSquare), *shape(kFar)).empty());   // the cutter must be a line
}

TEST(GisTopology, SplitMultiPartShapeIntoSingleParts) {
  TGIS_Topology topo;
  const auto polys = topo.SplitToSingleParts(
      *shape("MULTIPOLYGON(((0 0,0 10,10 10,10 0,0 0),(2 2,2 6,6 6,6 2,2 2)),((30 30,30 40,40 40,40 30,30 30)))"));
  ASSERT_EQ(polys.size(), 2u);
  // Parts are rings, so one polygon with a hole counts two.
  EXPECT_EQ(polys[0]->GetNumParts(), 2);   // the hole stays with its outer ring
  EXPECT_DOUBLE_EQ(polys[0]->Area(), 84);
  EXPECT_DOUBLE_EQ(polys[1]->Area(), 100);
  EXPECT_EQ(topo.SplitToSingleParts(*shape("MULTILINESTRING((0 0,1 1),(5 5,6 6),(7 7,8 8))")).size(), 3u);
  EXPECT_EQ(topo.SplitToSingleParts(*shape("MULTIPOINT((0 0),(1 1))")).size(), 2u);
}

TEST(GisTopology, BuffersOfEveryShapeType) {
  struct Case {
    const char *wkt;
    double distance;
    bool empty;
  };
  // Shrinking the square by 1 leaves 8 by 8. By 6 it vanishes, since no inner point is more than 5
  // from the outline, and a point has nothing to shrink; both must give null.
  const Case cases[] = {
      {"POINT(5 5)", 1, false},
      {"MULTIPOINT((0 0),(10 0))", 2, false},
      {"LINESTRING(0 0,10 0)", 1, false},
      {"MULTILINESTRING((0 0,10 0),(0 5,10 5))", 1, false},
      {kSquare, 1, false},
      {kSquareHole, 0.5, false},
      {kSquare, -1, false},
      {kSquare, -6, true},
      {"POINT(5 5)", -1, true},
  };
  TGIS_Topology topo;
  for (const Case &c : cases) {
    auto r = topo.Buffer(*shape(c.wkt), c.distance);
    // The reference uses 8 segments per quarter circle. The areas must agree to 1e-9, so a
    // different segment count in Buffer would fail the rounded cases.
    Geom own(GEOSBuffer_r(Handle(), fromWkt(c.wkt).get(), c.distance, 8));
    if (c.empty) {
      EXPECT_EQ(r, nullptr) << c.wkt << " " << c.distance;
      continue;
    }
    ASSERT_NE(r, nullptr) << c.wkt;
    EXPECT_EQ(r->ShapeType(), TGIS_ShapeType::Polygon);
    double ownArea = 0;
    GEOSArea_r(Handle(), own.get(), &ownArea);
    EXPECT_NEAR(r->Area(), ownArea, 1e-9) << c.wkt << " " << c.distance;
  }
  // A point's buffer is close to the circle.
  ASSERT_TRUE(topo.Buffer(*shape("POINT(0 0)"), 1));
  // With 8 segments per quarter the circle is a 32-sided polygon of area 16 sin(pi/16), about
  // 3.121. That is some 0.020 below pi, hence the tolerance of 0.03.
  EXPECT_NEAR(topo.Buffer(*shape("POINT(0 0)"), 1)->Area(), M_PI, 0.03);
}

TEST(GisTopology, RepairOfABowTie) {
  TGIS_Topology topo;
  auto bow = shape(kBowTie);
  QString why;
  EXPECT_FALSE(topo.IsValid(*bow, &why));
  EXPECT_FALSE(why.isEmpty());
  bool changed = false;
  auto fixed = topo.FixShape(*bow, &changed);
  EXPECT_TRUE(changed);
  ASSERT_NE(fixed, nullptr);
  EXPECT_TRUE(topo.IsValid(*fixed));
  // One ring for each lobe, 25 + 25 = 50.
  EXPECT_EQ(fixed->GetNumParts(), 2);
  EXPECT_DOUBLE_EQ(fixed->Area(), 50);

  auto square = shape(kSquareHole);
  // The flag is still true from the bow tie, so this also shows that FixShape writes false and
  // does not merely leave it alone.
  auto same = topo.FixShape(*square, &changed);
  EXPECT_FALSE(changed);
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(same->GetNumPoints(), square->GetNumPoints());

  // A degenerate part is dropped, and that is a change.
  auto sliver = shape(kSquare);
  // Two points cannot enclose anything, so this part cannot become a ring.
  sliver->AddPart();
  sliver->AddPoint(TGIS_Point{20, 20});
  sliver->AddPoint(TGIS_Point{21, 21});
  auto clean = topo.FixShape(*sliver, &changed);
  EXPECT_TRUE(changed);
  ASSERT_NE(clean, nullptr);
  EXPECT_EQ(clean->GetNumParts(), 1);
}

// The thorough repair keeps only area: a bow tie becomes its two lobes, a ring folded onto itself
// (a line with no area) and a lone degenerate part are dropped, and a valid shape is copied.
TEST(GisTopology, ThoroughRepairKeepsOnlyArea) {
  TGIS_Topology topo;
  auto bow = topo.FixShapeEx(*shape(kBowTie));
  ASSERT_NE(bow, nullptr);
  EXPECT_TRUE(topo.IsValid(*bow));
  EXPECT_DOUBLE_EQ(bow->Area(), 50);

  auto square = shape(kSquareHole);
  auto same = topo.FixShapeEx(*square);
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(same->GetNumPoints(), square->GetNumPoints());

  auto withFold = shape(kSquare);
  withFold->AddPart();
  // Runs back and forth along y = 20. It has four points, so it is not dropped merely for having
  // too few.
  for (TGIS_Point p : {TGIS_Point{20, 20}, TGIS_Point{30, 20}, TGIS_Point{20, 20}, TGIS_Point{30, 20}})
    withFold->AddPoint(p);
  auto areal = topo.FixShapeEx(*withFold);
  ASSERT_NE(areal, nullptr);
  EXPECT_EQ(areal->GetNumParts(), 1);
  EXPECT_TRUE(topo.IsValid(*areal));
  EXPECT_DOUBLE_EQ(areal->Area(), shape(kSquare)->Area());

  // With nothing but the fold there is no area left, and the result is null rather than an empty
  // shape.
  auto fold = shape("POLYGON((0 0,10 0,0 0,10 0,0 0))");
  EXPECT_EQ(topo.FixShapeEx(*fold), nullptr);
}

// Clipping against a prepared shape gives what the plain intersection gives, and nothing for a
// shape that does not meet it (also within its extent) or only touches it; so does clipping a
// shape prepared in turn.
TEST(GisTopology, PreparedIntersection) {
  TGIS_Topology topo;
  auto master = shape("POLYGON((0 0,0 10,10 10,10 0,0 0))");
  const TGIS_TopologyPrepared prepared(*master);
  // The triangle's long side lies on x + y = 21, just beyond the square's corner (10,10) where the
  // sum is 20. The extents overlap from 9 to 10, so an extent check alone would not rule it out.
  struct Case {
    const char *Wkt;
    double Area;  // 0: no result
  } cases[] = {{"POLYGON((5 5,5 15,15 15,15 5,5 5))", 25},
               {"POLYGON((2 2,2 4,4 4,4 2,2 2))", 4},
               {"POLYGON((10 0,10 10,20 10,20 0,10 0))", 0},
               {"POLYGON((9 12,12 12,12 9,9 12))", 0},
               {"POLYGON((30 30,30 40,40 40,40 30,30 30))", 0}};
  for (const Case &c : cases) {
    auto other = shape(c.Wkt);
    auto piece = prepared.Intersection(*other);
    auto plain = topo.Intersection(*master, *other);
    // The prepared temporary is gone after this statement, so the piece must not depend on it when
    // its area is read below.
    auto both = prepared.Intersection(TGIS_TopologyPrepared(*other));
    if (c.Area == 0) {
      EXPECT_EQ(piece, nullptr) << c.Wkt;
      EXPECT_EQ(plain, nullptr) << c.Wkt;
      EXPECT_EQ(both, nullptr) << c.Wkt;
      continue;
    }
    ASSERT_NE(piece, nullptr) << c.Wkt;
    EXPECT_DOUBLE_EQ(piece->Area(), c.Area) << c.Wkt;
    ASSERT_NE(plain, nullptr) << c.Wkt;
    EXPECT_DOUBLE_EQ(piece->Area(), plain->Area()) << c.Wkt;
    ASSERT_NE(both, nullptr) << c.Wkt;
    EXPECT_DOUBLE_EQ(both->Area(), c.Area) << c.Wkt;
  }
}

TEST(GisTopology, ForceFixingRepairsBeforeOperations) {
  auto bow = shape(kBowTie);
  auto sq = shape("POLYGON((0 0,0 4,4 4,4 0,0 0))");
  TGIS_Topology fixing;
  fixing.SetForceShapeFixing(true);
  // Only the lobe with its long side on x = 0 reaches the small square; the other starts at x = 5.
  // The line y = x halves the square, giving 16 / 2 = 8.
  auto r = fixing.Intersection(*bow, *sq);
  ASSERT_NE(r, nullptr);
  EXPECT_NEAR(r->Area(), 8, 1e-9);   // the left triangle below y = x within the square
  // The list holds raw pointers, so both shapes stay owned by the test and must outlive the call.
  auto u = fixing.UnionOnList({bow.get(), sq.get()});
  ASSERT_NE(u, nullptr);
  EXPECT_TRUE(fixing.IsValid(*u));

  // The default reaches topologies made later, so a value left behind could change other tests.
  // This must therefore stand before the first change.
  mirvalo::test::ScopedSetting<bool> keep(GisTopologyDefaultForceShapeFixing, GisTopologySetDefaultForceShapeFixing);
  GisTopologySetDefaultForceShapeFixing(true);
  EXPECT_TRUE(TGIS_Topology().ForceShapeFixing());
  GisTopologySetDefaultForceShapeFixing(false);
  EXPECT_FALSE(TGIS_Topology().ForceShapeFixing());
}

TEST(GisTopology, ConversionKeepsPartsHolesAndIdentity) {
  TGIS_LayerVector layer;
  layer.Build(QString(), GisNoWorld(), TGIS_ShapeType::Polygon);
  layer.AddField(QStringLiteral("Namn"), TGIS_FieldType::String, 20);
  TGIS_Shape *s = layer.CreateShape();
  // Two outer rings, one holed; rings given in either direction.
  for (auto ring : {std::vector<TGIS_Point>{{0, 0}, {10, 0}, {10, 10}, {0, 10}},
                    std::vector<TGIS_Point>{{2, 2}, {2, 6}, {6, 6}, {6, 2}},
                    std::vector<TGIS_Point>{{20, 0}, {20, 5}, {25, 5}, {25, 0}}}) {
    // No ring repeats its first point. The first runs counter-clockwise, the hole and the last
    // clockwise, so the conversion has to close and turn them to pass the checks at the end.
    s->AddPart();
    for (const auto &p : ring) s->AddPoint(p);
  }
  s->SetField(QStringLiteral("Namn"), QStringLiteral("Vinterbete"));
  auto params = std::make_unique<TGIS_ParamsSectionVector>();
  params->Area.Color = TGIS_Color(0xFF123456u);
  s->SetParams(std::move(params));

  TGIS_Topology topo;
  // Starts as true so that the false expected below must have been written by FixShape.
  bool changed = true;
  auto copy = topo.FixShape(*s, &changed);
  EXPECT_FALSE(changed);
  auto grown = topo.Buffer(*s, 0.1);
  // The repaired copy and the buffer must both carry the source's uid, layer, fields and
  // parameters. Growing by 0.1 keeps three rings: the hole shrinks from 4 to 3.8 wide and the
  // outer squares stay 9.8 apart.
  for (const TGIS_Shape *r : {copy.get(), grown.get()}) {
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Uid(), s->Uid());
    EXPECT_EQ(r->Layer(), &layer);
    EXPECT_EQ(r->GetFieldAsString(QStringLiteral("Namn")), QStringLiteral("Vinterbete"));
    ASSERT_NE(r->Params(), nullptr);
    EXPECT_EQ(r->Params()->Area.Color, TGIS_Color(0xFF123456u));
    EXPECT_EQ(r->GetNumParts(), 3);
  }
  EXPECT_DOUBLE_EQ(copy->Area(), 84 + 25);
  // Outer rings clockwise, holes counter-clockwise, rings closed.
  auto back = FromGeos(ToGeos(*s).get(), 2);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->GetNumParts(), 3);
  // Signed shoelace area, negative for a clockwise ring: a clockwise 10 by 10 square gives -100.
  // The loop stops one short of the last point because a closed ring already repeats its first.
  auto ringArea = [&](int part) {
    double a = 0;
    for (int i = 0; i + 1 < back->GetPartSize(part); ++i) {
      const TGIS_Point p = back->GetPoint(part, i), q = back->GetPoint(part, i + 1);
      a += p.X * q.Y - q.X * p.Y;
    }
    return a / 2;
  };
  EXPECT_LT(ringArea(0), 0);
  EXPECT_GT(ringArea(1), 0);
  EXPECT_EQ(back->GetPoint(0, 0), back->GetPoint(0, back->GetPartSize(0) - 1));
}

TEST(GisTopology, LayerLoopByRelation) {
  TGIS_LayerVector layer;
  layer.Build(QString(), GisNoWorld(), TGIS_ShapeType::Point);
  // (1,1) is created first and gets uid 1. (5,5) also lies in the hole, which spans 2 to 6, and
  // (20,20) is outside the extent.
  for (TGIS_Point p : {TGIS_Point{1, 1}, TGIS_Point{0, 5}, TGIS_Point{5, 5}, TGIS_Point{20, 20}, TGIS_Point{4, 4}})
    layer.CreateShape()->AddPoint(p);
  // Passed to the loop as a raw pointer, so it has to live until the loop ends.
  auto area = shape(kSquareHole);
  std::vector<TGIS_Uid> uids;
  for (TGIS_Shape *s : layer.Loop(area->Extent(), QString(), area.get(), QStringLiteral("T********")))
    uids.push_back(s->Uid());
  EXPECT_EQ(uids, (std::vector<TGIS_Uid>{1}));   // (0,5) on the outline, (4,4) in the hole
}

TEST(GisTopology, EachThreadHasItsOwnContext) {
  // Sized before any thread starts and never grown, so each thread writes its own element without
  // a lock.
  std::vector<double> areas(4, 0);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < areas.size(); ++t)
    threads.emplace_back([&areas, t] {
      TGIS_Topology topo;
      auto a = FromGeos(fromWkt(kSquare).get(), 2), b = FromGeos(fromWkt(kShifted).get(), 2);
      // Returns from the lambda only. The thread's area then stays 0 and the final check fails as
      // well.
      ASSERT_TRUE(a && b);
      for (int i = 0; i < 50; ++i) {
        const auto u = topo.Union(*a, *b);
        ASSERT_TRUE(u);
        areas[t] = u->Area();
      }
    });
  // All threads must finish before the areas are read.
  for (auto &th : threads) th.join();
  for (double a : areas) EXPECT_DOUBLE_EQ(a, 175);
}

// Outlines drawn by hand that nearly meet: without a tolerance GEOS keeps the sliver between
// them, with it the second input is snapped onto the first and they meet exactly.
TEST(GisTopology, ToleranceSnapsTheSecondInputBeforeUnionAndDifference) {
  const auto a = shape(kSquare);
  const auto gap = shape("POLYGON((10.4 0,10.4 10,20 10,20 0,10.4 0))");         // 0.4 to the right
  const auto over = shape("POLYGON((9.6 -0.3,9.6 10.3,20 10.3,20 -0.3,9.6 -0.3))");   // overlaps by 0.4
  TGIS_Topology exact;
  EXPECT_EQ(exact.Tolerance(), 0);
  expectGeometry(exact.Union(*a, *gap).get(),
                 "MULTIPOLYGON(((0 0,0 10,10 10,10 0,0 0)),((10.4 0,10.4 10,20 10,20 0,10.4 0)))", "exact union");
  TGIS_Topology snapped;
  // Larger than the 0.4 gap, so the edge at x = 10.4 moves onto x = 10 and the union is one
  // rectangle with no seam.
  snapped.SetTolerance(1);
  expectGeometry(snapped.Union(*a, *gap).get(), "POLYGON((0 0,0 10,20 10,20 0,0 0))", "snapped union");
  // The corner (9.6,-0.3) is 0.5 from (10,0), within the tolerance, so it snaps there and the
  // square stays whole. Unsnapped, the difference would lose a strip of 0.4 by 10, leaving 96.
  expectGeometry(snapped.Difference(*a, *over).get(), "POLYGON((0 0,0 10,10 10,10 0,0 0))", "snapped difference");
  // Relations stay exact.
  EXPECT_FALSE(snapped.Intersect(*a, *gap));
  // A negative tolerance is stored as 0, which means exact.
  snapped.SetTolerance(-5);
  EXPECT_EQ(snapped.Tolerance(), 0);
}
