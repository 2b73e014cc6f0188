#include <gtest/gtest.h>

#include "kit/GisCS.h"
#include "kit/GisException.h"
#include "kit/GisLayerVector.h"
#include "kit/GisValue.h"

#include <geodesic.h>
#include <proj.h>

#include <cmath>
#include <vector>

namespace {

void addRing(TGIS_Shape &s, std::initializer_list<TGIS_Point> pts) {
  s.AddPart();
  for (const TGIS_Point &p : pts) s.AddPoint(p);
}

// A 10x10 square at (x0, y0) with a 4x4 hole at (2,2); the hole runs the same way as the outer
// ring, so only even-odd reading makes it a hole.
std::unique_ptr<TGIS_Shape> squareWithHole(double x0 = 0, double y0 = 0) {
  auto s = std::make_unique<TGIS_Shape>(TGIS_ShapeType::Polygon);
  addRing(*s, {{x0, y0}, {x0, y0 + 10}, {x0 + 10, y0 + 10}, {x0 + 10, y0}});
  addRing(*s, {{x0 + 2, y0 + 2}, {x0 + 2, y0 + 6}, {x0 + 6, y0 + 6}, {x0 + 6, y0 + 2}});
  return s;
}

} // namespace

TEST(GisShapeGeometry, PolygonWithHoleReadEvenOdd) {
  auto s = squareWithHole();
  EXPECT_EQ(s->GetNumParts(), 2);
  EXPECT_EQ(s->GetPartSize(1), 4);
  EXPECT_DOUBLE_EQ(s->Area(), 84);
  EXPECT_DOUBLE_EQ(s->Length(), 40 + 16);
  // Moments: square 100 at (5,5) minus hole 16 at (4,4).
  const TGIS_Point c = s->Centroid();
  EXPECT_NEAR(c.X, (100 * 5 - 16 * 4) / 84.0, 1e-12);
  EXPECT_NEAR(c.Y, (100 * 5 - 16 * 4) / 84.0, 1e-12);
  EXPECT_EQ(s->Extent(), GisExtent(0, 0, 10, 10));

  struct Case { TGIS_Point p; bool inside; double distance; };
  const Case cases[] = {
      {{1, 1}, true, 0},     {{4, 4}, false, 2},   // in the hole: 2 to its edges
      {{2, 4}, true, 0},     {{10, 5}, true, 0},   // on the hole's ring, on the outer ring
      {{13, 14}, false, 5},  {{-1, 5}, false, 1},
  };
  for (const Case &k : cases) {
    EXPECT_EQ(s->IsPointInside(k.p), k.inside) << k.p.X << "," << k.p.Y;
    EXPECT_NEAR(s->Distance(k.p), k.distance, 1e-12) << k.p.X << "," << k.p.Y;
  }

  // An island inside the hole counts again, and a second separate part adds.
  addRing(*s, {{3, 3}, {3, 4}, {4, 4}, {4, 3}});
  addRing(*s, {{20, 0}, {20, 1}, {21, 1}, {21, 0}, {20, 0}});   // closed ring
  EXPECT_DOUBLE_EQ(s->Area(), 84 + 1 + 1);
  EXPECT_TRUE(s->IsPointInside({3.5, 3.5}));
  EXPECT_TRUE(s->IsPointInside({20.5, 0.5}));
}

TEST(GisShapeGeometry, KeepsPrecisionAtSwerefCoordinates) {
  auto s = squareWithHole(650000.25, 7200000.75);
  EXPECT_DOUBLE_EQ(s->Area(), 84);
  EXPECT_NEAR(s->Centroid().X, 650000.25 + 436 / 84.0, 1e-8);
}

TEST(GisShapeGeometry, LinesAndPoints) {
  TGIS_Shape arc(TGIS_ShapeType::Arc);
  for (TGIS_Point p : {TGIS_Point{0, 0}, {3, 4}, {3, 10}}) arc.AddPoint(p);
  EXPECT_DOUBLE_EQ(arc.Length(), 11);
  EXPECT_DOUBLE_EQ(arc.Area(), 0);
  const TGIS_Point mid = arc.PointOnShape();   // 5.5 along: 0.5 up the second segment
  EXPECT_NEAR(mid.X, 3, 1e-12);
  EXPECT_NEAR(mid.Y, 4.5, 1e-12);
  const TGIS_Point c = arc.Centroid();          // length-weighted segment middles
  EXPECT_NEAR(c.X, (5 * 1.5 + 6 * 3) / 11.0, 1e-12);
  EXPECT_NEAR(c.Y, (5 * 2 + 6 * 7) / 11.0, 1e-12);
  EXPECT_NEAR(arc.Distance({6, 7}), 3, 1e-12);
  EXPECT_FALSE(arc.IsPointInside({3, 5}));

  TGIS_Shape mp(TGIS_ShapeType::MultiPoint);
  mp.AddPoint(TGIS_Point{0, 0});
  mp.AddPoint(TGIS_Point{4, 2});
  EXPECT_EQ(mp.Centroid(), (TGIS_Point{2, 1}));
  EXPECT_DOUBLE_EQ(mp.Distance({4, 5}), 3);

  TGIS_Shape pt(TGIS_ShapeType::Point);
  EXPECT_EQ(pt.Distance({0, 0}), GIS_MAX_DOUBLE);
  EXPECT_THROW(pt.Centroid(), EGIS_Exception);
  pt.AddPoint(TGIS_Point{1, 2});
  EXPECT_THROW(pt.AddPoint(TGIS_Point{3, 4}), EGIS_Exception);
  EXPECT_THROW(pt.GetPoint(0, 1), EGIS_Exception);
  EXPECT_EQ(pt.PointOnShape(), (TGIS_Point{1, 2}));
}

TEST(GisShapeGeometry, PointOnShapeOfConcavePolygonLiesInside) {
  // A U whose centroid falls in the gap between its arms.
  TGIS_Shape u(TGIS_ShapeType::Polygon);
  addRing(u, {{0, 0}, {0, 10}, {2, 10}, {2, 2}, {8, 2}, {8, 10}, {10, 10}, {10, 0}});
  ASSERT_FALSE(u.IsPointInside(u.Centroid()));
  EXPECT_TRUE(u.IsPointInside(u.PointOnShape()));
  // A polygon made of a hole-less square returns its centroid.
  auto s = squareWithHole();
  EXPECT_TRUE(s->IsPointInside(s->PointOnShape()));
}

TEST(GisShapeGeometry, PartsAndDimensions) {
  TGIS_Shape s(TGIS_ShapeType::Arc, TGIS_DimensionType::XYZ);
  s.AddPart();                       // no empty parts
  EXPECT_EQ(s.GetNumParts(), 0);
  s.AddPoint(TGIS_Point3D{1, 2, 3, 0});
  s.AddPart();
  s.AddPart();
  s.AddPoint(TGIS_Point{4, 5});
  EXPECT_EQ(s.GetNumParts(), 2);
  EXPECT_EQ(s.GetPoint3D(0, 0).Z, 3);
  EXPECT_EQ(s.GetPoint(1, 0), (TGIS_Point{4, 5}));
  EXPECT_EQ(s.GetFirstPoint(), (TGIS_Point{1, 2}));
  EXPECT_THROW(s.GetPoint(2, 0), EGIS_Exception);
  s.Reset();
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_TRUE(s.Extent().IsEmpty());
}

TEST(GisShapeGeometry, SnapTakesTheNearestPointWithinThePrecisionAndAlwaysGivesTheDistance) {
  TGIS_Shape line(TGIS_ShapeType::Arc);
  addRing(line, {{0, 0}, {10, 0}});
  addRing(line, {{20, 20}});   // a part of one point has no segment
  addRing(line, {{0, 5}, {0, 8}});
  TGIS_Shape ring(TGIS_ShapeType::Polygon);
  addRing(ring, {{0, 0}, {0, 10}, {10, 10}, {10, 0}});   // not closed: the edge (10,0)-(0,0) counts
  TGIS_Shape points(TGIS_ShapeType::MultiPoint);
  addRing(points, {{0, 0}, {3, 4}, {10, 10}});
  struct Case { const TGIS_Shape *shp; TGIS_Point p; double prec; TGIS_Point expected; double dist; };
  const Case cases[] = {
      {&line, {4, 2}, 5, {4, 0}, 2},          // foot of the perpendicular
      {&line, {13, 4}, 10, {10, 0}, 5},       // beyond the end: the nearer end point
      {&line, {4, 2}, 1, {4, 2}, 2},          // farther than the precision: the point itself
      {&line, {20, 21}, 100, {10, 0}, std::hypot(10, 21)},
      {&line, {1, 6}, 5, {0, 6}, 1},          // the second line part
      {&ring, {5, 1}, 5, {5, 0}, 1},
      {&points, {3, 5}, 2, {3, 4}, 1},
      {&points, {3, 5}, 1, {3, 5}, 1},        // not closer than the precision
  };
  for (const Case &c : cases) {
    double dist = -1;
    const TGIS_Point r = c.shp->SnapPoint(c.p, c.prec, dist);
    EXPECT_EQ(r, c.expected) << c.p.X << "," << c.p.Y;
    EXPECT_NEAR(dist, c.dist, 1e-12) << c.p.X << "," << c.p.Y;
  }
  double dist = 0;
  EXPECT_EQ(TGIS_Shape(TGIS_ShapeType::Arc).SnapPoint({1, 1}, 10, dist), GisPoint(1, 1));
  EXPECT_EQ(dist, GIS_MAX_DOUBLE);
}

TEST(GisShapeGeometry, NewShapesAreThoseAddedSinceTheLastSave) {
  TGIS_LayerVector layer;
  layer.Build("", GisNoWorld(), TGIS_ShapeType::Point);
  TGIS_Shape *a = layer.CreateShape();
  a->AddPoint(GisPoint(1, 1));
  EXPECT_TRUE(a->IsNewShape());
  EXPECT_TRUE(a->CreateCopy()->IsNewShape());
  layer.SaveAll();
  EXPECT_FALSE(a->IsNewShape());
  a->Reset();   // an edit of a saved shape leaves it saved
  a->AddPoint(GisPoint(2, 2));
  EXPECT_FALSE(a->IsNewShape());
  EXPECT_TRUE(layer.CreateShape()->IsNewShape());
  EXPECT_FALSE(TGIS_Shape(TGIS_ShapeType::Point).IsNewShape());
}

// ---- attributes

namespace {
struct AttrLayer : ::testing::Test {
  TGIS_LayerVector layer;
  TGIS_Shape *shp = nullptr;
  void SetUp() override {
    layer.Build("", GisNoWorld(), TGIS_ShapeType::Point);
    layer.AddField("Namn", TGIS_FieldType::String, 40);
    layer.AddField("Antal", TGIS_FieldType::Number, 10, 0);
    layer.AddField("Bredd", TGIS_FieldType::Number, 10, 2);
    layer.AddField("Faktor", TGIS_FieldType::Float, 12, 4);
    layer.AddField("Aktiv", TGIS_FieldType::Boolean, 1);
    layer.AddField("StartDat", TGIS_FieldType::Date, 8);
    shp = layer.CreateShape();
    shp->AddPoint(TGIS_Point{1, 1});
  }
};
} // namespace

TEST_F(AttrLayer, ValuesConvertToTheFieldsKind) {
  const QDateTime dt(QDate(2021, 3, 4), QTime(5, 6, 7));
  struct Case { const char *field; QVariant in; QString asText; double asFloat; };
  const Case cases[] = {
      {"Namn", dt, "2021-03-04 05:06:07", 0},
      {"Namn", QDate(2021, 3, 4), "2021-03-04", 0},
      {"Namn", 1.5, "1.5", 1.5},
      {"Namn", 42, "42", 42},
      {"Namn", "12,5", "12,5", 12.5},             // reads as a number with a decimal comma
      {"Antal", "12", "12", 12},
      {"Antal", " 7 ", "7", 7},
      {"Antal", "3,6", "4", 4},                    // rounded into a number without decimals
      {"Antal", 2.5, "3", 3},
      {"Antal", "", "", 0},                        // empty
      {"Antal", true, "1", 1},
      {"Bredd", "2.25", "2.25", 2.25},
      {"Faktor", 1e-6, "1e-06", 1e-6},
      {"Aktiv", "ja", "True", 1},
      {"Aktiv", 0, "False", 0},
      {"StartDat", "2021-01-01", "2021-01-01", 44197},
      {"StartDat", 44197.5, "2021-01-01 12:00:00", 44197.5},
      {"StartDat", "2021-12-31 12:00:00", "2021-12-31 12:00:00", 44561.5},
      {"StartDat", dt, "2021-03-04 05:06:07", GisDateTimeToDayNumber(dt)},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(QStringLiteral("%1 <- %2").arg(k.field, k.in.toString()).toStdString());
    shp->SetField(k.field, k.in);
    EXPECT_EQ(shp->GetFieldAsString(k.field), k.asText);
    EXPECT_DOUBLE_EQ(shp->GetFieldAsFloat(k.field), k.asFloat);
  }
  shp->SetField("StartDat", "2021-02-03");
  EXPECT_EQ(shp->GetFieldAsDateTime("StartDat"), QDateTime(QDate(2021, 2, 3), QTime(0, 0)));
  EXPECT_EQ(shp->GetFieldAsInteger("startdat"), 44230);   // names ignore case
}

TEST_F(AttrLayer, BadValuesAndNamesGiveErrors) {
  shp->SetField("Antal", 5);
  for (const char *field : {"Antal", "Faktor"}) EXPECT_THROW(shp->SetField(field, "abc"), EGIS_Exception);
  EXPECT_THROW(shp->SetField("StartDat", "2021-13-45"), EGIS_Exception);
  EXPECT_THROW(shp->SetField("Aktiv", "kanske"), EGIS_Exception);
  EXPECT_EQ(shp->GetFieldAsInteger("Antal"), 5);   // a refused value leaves the old one
  EXPECT_THROW(shp->GetField("Saknas"), EGIS_Exception);
  EXPECT_THROW(shp->SetField("Saknas", 1), EGIS_Exception);
  EXPECT_EQ(shp->FindField("saknas"), -1);
  EXPECT_EQ(shp->FindField("ANTAL"), 1);
  // Text that is no number reads as 0; empty values read as empty.
  shp->SetField("Namn", "abc");
  EXPECT_EQ(shp->GetFieldAsInteger("Namn"), 0);
  EXPECT_FALSE(shp->GetFieldAsBoolean("Namn"));
  EXPECT_TRUE(shp->GetField("Bredd").isNull());
  EXPECT_EQ(shp->GetFieldAsInteger("Bredd"), 0);
  EXPECT_FALSE(shp->GetFieldAsDateTime("StartDat").isValid());
  // Filters see empty values as typed nulls and unknown fields as invalid.
  EXPECT_TRUE(shp->FilterFieldValue("Bredd").isValid());
  EXPECT_TRUE(shp->FilterFieldValue("Bredd").isNull());
  EXPECT_FALSE(shp->FilterFieldValue("Saknas").isValid());
}

TEST_F(AttrLayer, CopyRemembersLayerAndUidAndAssignsBack) {
  shp->SetField("Namn", "Före");
  shp->SetSelected(true);
  layer.SaveAll();
  auto copy = shp->CreateCopy();
  EXPECT_EQ(copy->Layer(), &layer);
  EXPECT_EQ(copy->Uid(), shp->Uid());
  EXPECT_FALSE(copy->IsLayerShape());
  EXPECT_TRUE(copy->IsSelected());
  EXPECT_EQ(copy->MakeEditable(), shp);
  EXPECT_EQ(shp->MakeEditable(), shp);
  EXPECT_EQ(TGIS_Shape(TGIS_ShapeType::Point).MakeEditable(), nullptr);

  shp->SetField("Namn", "Efter");
  shp->Reset();
  shp->AddPoint(TGIS_Point{9, 9});
  shp->Delete();
  EXPECT_EQ(copy->GetFieldAsString("Namn"), "Före");   // the copy is no part of the layer

  shp->Assign(*copy);
  EXPECT_FALSE(shp->IsDeleted());
  EXPECT_EQ(shp->GetFieldAsString("Namn"), "Före");
  EXPECT_EQ(shp->GetFirstPoint(), (TGIS_Point{1, 1}));

  // A copy outlives changes of the layer's fields; Assign matches fields by name.
  layer.DeleteField("Namn");
  EXPECT_EQ(copy->GetFieldAsString("Namn"), "Före");
  layer.AddField("NAMN", TGIS_FieldType::String, 10);
  shp->Assign(*copy);
  EXPECT_EQ(shp->GetFieldAsString("namn"), "Före");

  // A copy that outlives its layer knows it is gone.
  std::unique_ptr<TGIS_Shape> orphan;
  {
    TGIS_LayerVector gone;
    gone.Build("", GisNoWorld(), TGIS_ShapeType::Point);
    orphan = gone.CreateShape()->CreateCopy();
    EXPECT_EQ(orphan->CreateCopy()->Layer(), &gone);
  }
  EXPECT_EQ(orphan->Layer(), nullptr);
  EXPECT_EQ(orphan->MakeEditable(), nullptr);
}

namespace {

// PROJ's own answer: the points taken into the datum's geographic system, then its geodesics.
struct GroundTruth {
  double Length = 0;
  double Area = 0;
};
GroundTruth projGround(const char *crs, const char *geographic, double a, double invF,
                       const std::vector<TGIS_Point> &ring, bool closed) {
  PJ_CONTEXT *ctx = proj_context_create();
  PJ *raw = proj_create_crs_to_crs(ctx, crs, geographic, nullptr);
  PJ *op = proj_normalize_for_visualization(ctx, raw);
  std::vector<double> lats, lons;
  for (const TGIS_Point &p : ring) {
    const PJ_COORD c = proj_trans(op, PJ_FWD, proj_coord(p.X, p.Y, 0, 0));
    lons.push_back(c.lp.lam);
    lats.push_back(c.lp.phi);
  }
  proj_destroy(op);
  proj_destroy(raw);
  proj_context_destroy(ctx);
  geod_geodesic g;
  geod_init(&g, a, 1 / invF);
  GroundTruth t;
  for (size_t i = 1; i < ring.size(); ++i) {
    double s12 = 0;
    geod_inverse(&g, lats[i - 1], lons[i - 1], lats[i], lons[i], &s12, nullptr, nullptr);
    t.Length += s12;
  }
  if (closed) {
    double perimeter = 0;
    geod_polygonarea(&g, lats.data(), lons.data(), int(lats.size()), &t.Area, &perimeter);
    t.Area = std::fabs(t.Area);
    t.Length = perimeter;
  }
  return t;
}

} // namespace

TEST(GisShapeGeometry, LengthAndAreaThroughTheSystemAreGeodesicsOnItsEllipsoid) {
  struct Case {
    int epsg;
    const char *crs;
    const char *geographic;
    double a, invF;
    std::vector<TGIS_Point> ring;   // closed for the polygon
  };
  const std::vector<Case> cases = {
      {3006, "EPSG:3006", "EPSG:4619", 6378137, 298.257222101,
       {{700000, 7400000}, {700000, 7460000}, {760000, 7460000}, {760000, 7400000}, {700000, 7400000}}},
      {3021, "EPSG:3021", "EPSG:4124", 6377397.155, 299.1528128,
       {{1500000, 7300000}, {1500000, 7330000}, {1540000, 7330000}, {1540000, 7300000}, {1500000, 7300000}}},
      {4326, "EPSG:4326", "EPSG:4326", 6378137, 298.257223563,
       {{18, 66}, {18, 67}, {20, 67}, {20, 66}, {18, 66}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.crs);
    TGIS_LayerVector lay;
    lay.Build({}, GisNoWorld(), TGIS_ShapeType::Polygon);
    lay.SetCSByEPSG(c.epsg);
    TGIS_Shape *line = lay.CreateShape(TGIS_ShapeType::Arc);
    TGIS_Shape *area = lay.CreateShape(TGIS_ShapeType::Polygon);
    for (const TGIS_Point &p : c.ring) {
      line->AddPoint(p);
      area->AddPoint(p);
    }
    const GroundTruth line4 = projGround(c.crs, c.geographic, c.a, c.invF, {c.ring.begin(), c.ring.end() - 1}, false);
    const GroundTruth ring = projGround(c.crs, c.geographic, c.a, c.invF, c.ring, true);
    auto open = line->CreateCopy();   // a copy measures through its source layer too
    EXPECT_NEAR(line->LengthCS(), ring.Length, 1e-6);
    EXPECT_NEAR(area->LengthCS(), ring.Length, 1e-6);
    EXPECT_NEAR(area->AreaCS(), ring.Area, 1e-3);
    line->Reset();
    for (size_t i = 0; i + 1 < c.ring.size(); ++i) line->AddPoint(c.ring[i]);
    EXPECT_NEAR(line->LengthCS(), line4.Length, 1e-6);
    EXPECT_NEAR(open->LengthCS(), ring.Length, 1e-6);
    // On the ground is not on the grid: the projected figures differ measurably.
    if (c.epsg != 4326) {
      EXPECT_GT(std::fabs(area->AreaCS() - area->Area()), 1e3);
    }
  }

  // A hole subtracts on the ground as it does on the grid.
  TGIS_LayerVector lay;
  lay.Build({}, GisNoWorld(), TGIS_ShapeType::Polygon);
  lay.SetCSByEPSG(3006);
  TGIS_Shape *holed = lay.CreateShape();
  addRing(*holed, {{700000, 7400000}, {700000, 7401000}, {701000, 7401000}, {701000, 7400000}});
  TGIS_Shape *hole = lay.CreateShape();
  addRing(*hole, {{700200, 7400200}, {700200, 7400600}, {700600, 7400600}, {700600, 7400200}});
  const double outer = holed->AreaCS();
  addRing(*holed, {{700200, 7400200}, {700200, 7400600}, {700600, 7400600}, {700600, 7400200}});
  EXPECT_NEAR(holed->AreaCS(), outer - hole->AreaCS(), 1e-6);

  // Without a system the planar figures; an unusable system is an error, not a guess.
  auto free = squareWithHole();
  EXPECT_DOUBLE_EQ(free->AreaCS(), free->Area());
  EXPECT_DOUBLE_EQ(free->LengthCS(), free->Length());
  lay.SetCSByEPSG(0);
  EXPECT_DOUBLE_EQ(holed->AreaCS(), holed->Area());
  lay.SetCSByEPSG(999999);
  EXPECT_THROW(holed->AreaCS(), EGIS_CSException);
}
