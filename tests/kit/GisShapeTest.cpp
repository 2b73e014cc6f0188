#include <gtest/gtest.h>

#include "kit/GisException.h"
#include "kit/GisLayerVector.h"
#include "kit/GisValue.h"

#include <cmath>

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
