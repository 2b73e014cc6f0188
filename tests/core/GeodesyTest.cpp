// The national grids and the WGS 84 shift against the published examples, in both directions.
#include <gtest/gtest.h>

#include "core/zkCoords.h"
#include "core/zkCoordsMath.h"
#include "core/zkRT90SweRef99.h"
#include "core/zkSweRefCalc.h"

#include <cmath>

namespace {

// Rounds metres to whole millimetres, so that a computed value can be compared with a published
// one of three decimals: 544339.3312 becomes 544339.331.
double mm(double v) { return std::round(v * 1000.0) / 1000.0; }

// The same point in both grids, easting before northing, as X and Y in TGIS_Point.
struct GridCase {
  double rtE, rtN, swE, swN;
};

}  // namespace

TEST(RT90SweRef99, PublishedExamplesBothWaysToTheMillimetre) {
  const GridCase cases[] = {
      {1500000, 6700000, 544339.331, 6698220.792},
      {1600000, 7200000, 638050.911, 7199263.430},
      {1350000, 6500000, 396844.374, 6496510.215},
  };
  TRT90SW99 conv;
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.rtE << " " << c.rtN);
    TGIS_Point sw;
    const TGIS_Point rt{c.rtE, c.rtN};
    TGIS_Point &ret = conv.ConvertRT2SW(rt, sw);
    // The result is the caller's own object, handed back so that calls can be chained.
    EXPECT_EQ(&ret, &sw);
    EXPECT_DOUBLE_EQ(mm(sw.X), c.swE);
    EXPECT_DOUBLE_EQ(mm(sw.Y), c.swN);
    EXPECT_EQ(rt.X, c.rtE);  // the source is untouched

    TGIS_Point back;
    conv.ConvertSW2RT(sw, back);
    // The unrounded result must come back within 0.1 mm. The published values are rounded by up to
    // half a millimetre, so the second way back is allowed 1 mm.
    EXPECT_NEAR(back.X, c.rtE, 1e-4);
    EXPECT_NEAR(back.Y, c.rtN, 1e-4);
    // From the published SWEREF values too.
    conv.ConvertSW2RT(TGIS_Point{c.swE, c.swN}, back);
    EXPECT_NEAR(back.X, c.rtE, 1e-3);
    EXPECT_NEAR(back.Y, c.rtN, 1e-3);
  }
}

TEST(RT90SweRef99, GoesThroughGRS80LatitudeAndLongitude) {
  double lat = 0, lon = 0;
  // The RT90 set leads straight to latitude and longitude on GRS 80, with no datum shift between.
  // The tolerance of 5e-10 degrees is about 0.06 mm of latitude.
  RT90SweRef99GridToGeodetic(RT90SweRef99ParamsRT90(), 1500000, 6700000, lat, lon);
  EXPECT_NEAR(lat, 60.417869701, 5e-10);
  EXPECT_NEAR(lon, 15.805117929, 5e-10);
  double e = 0, n = 0;
  RT90SweRef99GeodeticToGrid(RT90SweRef99ParamsRT90(), lat, lon, e, n);
  EXPECT_NEAR(e, 1500000, 1e-5);
  EXPECT_NEAR(n, 6700000, 1e-5);
}

TEST(RT90SweRef99, ParameterSetsDeriveTheirSeries) {
  const TRT90SweRef99Params &p = RT90SweRef99ParamsSweRef99TM();
  const double f = 1 / 298.257222101;
  // With f about 0.0033528, E2 is about 0.0066944 and N about 0.0016792. A is the first
  // coefficient of a series here, not the axis of the ellipsoid.
  EXPECT_DOUBLE_EQ(p.E2, f * (2 - f));
  EXPECT_DOUBLE_EQ(p.A, p.E2);
  EXPECT_DOUBLE_EQ(p.N, f / (2 - f));
  EXPECT_NEAR(p.ATak, 6367449.1458, 1e-4);  // GRS 80 rectifying radius
  EXPECT_EQ(p.K0, 0.9996);
  EXPECT_EQ(p.CentralMeridian, 15);
  const TRT90SweRef99Params &r = RT90SweRef99ParamsRT90();
  // These are not the classic 1500000 and 0: the fitted offsets and meridian absorb the datum
  // difference, so they belong only with the GRS 80 formulas.
  EXPECT_EQ(r.FalseEast, 1500064.274);
  EXPECT_EQ(r.FalseNorth, -667.711);
  EXPECT_NEAR(r.CentralMeridian, 15.806284529444444, 1e-14);
}

// Each test sees a single number, so it suits eastings only: a SWEREF northing such as 6985589
// would pass as RT90. The angle test includes both of its ends, -360 and 360.
TEST(RT90SweRef99, RangeTestsAtTheirBounds) {
  struct Case {
    double x;
    bool rt90, sweref, angle;
  };
  const Case cases[] = {
      // Between 999999 and 1000000 both grid tests pass: the bounds are strict as written.
      {999999, false, true, false},    {1000000, true, false, false},
      {9999999.9, true, false, false}, {10000000, false, false, false},
      {99999, false, false, false},    {100000, false, true, false},
      {999999.9, true, true, false},  {-360, false, false, true},
      {360, false, false, true},       {360.0001, false, false, false},
      {-360.0001, false, false, false}, {0, false, false, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(TRT90SW99::IsRT90(c.x), c.rt90);
    EXPECT_EQ(TRT90SW99::IsSweRef(c.x), c.sweref);
    EXPECT_EQ(TRT90SW99::IsAngle(c.x), c.angle);
  }
}

TEST(WGS2RT90, PublishedExamplesToTheMillimetre) {
  struct Case {
    double lat, lon, e, n;
  };
  const Case cases[] = {
      {63.0, 15.0, 1459208.158, 6988012.271},
      {67.1, 19.3, 1651768.803, 7449142.491},
      {58.5, 12.0, 1278206.637, 6492629.252},
  };
  TWGS2RT90 conv;
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.lat << " " << c.lon);
    // TLongLat takes longitude first, while the table lists latitude first; swapped arguments
    // would still compile.
    TLongLat wgs(c.lon, c.lat, 0);
    TEN rt;
    TEN &ret = conv.ExecToRT90(wgs, rt);
    EXPECT_EQ(&ret, &rt);
    EXPECT_DOUBLE_EQ(mm(rt.E()), c.e);
    EXPECT_DOUBLE_EQ(mm(rt.N()), c.n);
    EXPECT_EQ(rt.H(), 0);

    TLongLat back;
    conv.ExecToWGS(rt, back);
    // 2e-8 degrees is about 2 mm of latitude.
    EXPECT_NEAR(back.Lat(), c.lat, 2e-8);
    EXPECT_NEAR(back.Long(), c.lon, 2e-8);
    // From the published grid values, which are rounded to the millimetre.
    // Within a millimetre on the ground (a degree of latitude is about 111.3 km).
    TEN published(c.e, c.n, 0);
    conv.ExecToWGS(published, back);
    EXPECT_LT(std::fabs(back.Lat() - c.lat) * 111320, 1e-3);
    // A degree of longitude shrinks with the cosine of the latitude: at 63 degrees it is about
    // 50.5 km, not 111.3.
    EXPECT_LT(std::fabs(back.Long() - c.lon) * 111320 * std::cos(c.lat * M_PI / 180), 1e-3);
  }
}

TEST(WGS2RT90, OnToSweRef99TM) {
  TWGS2RT90 conv;
  TEN rt;
  conv.ExecToRT90(TLongLat(15.0, 63.0, 0), rt);
  TGIS_Point sw;
  conv.RT90SW99().ConvertRT2SW(TGIS_Point{rt.E(), rt.N()}, sw);
  // Longitude 15 is the central meridian of SWEREF 99 TM, where the exact easting is 500000. The
  // extra 34 mm comes from the way through RT90.
  EXPECT_DOUBLE_EQ(mm(sw.X), 500000.034);
  EXPECT_DOUBLE_EQ(mm(sw.Y), 6985589.278);
}

TEST(WGS2RT90, SixDigitEastingIsTakenAsSweRefAndLeftAsRT90) {
  TWGS2RT90 conv;
  TEN pnt(500000.034, 6985589.278, 12.5);
  TLongLat wgs;
  // The call rewrites its grid point: the SWEREF easting 500000.034 is replaced by the RT90 one,
  // 1459208.158. A caller that still needs the SWEREF values must keep a copy.
  conv.ExecToWGS(pnt, wgs);
  EXPECT_NEAR(pnt.E(), 1459208.158, 1e-3);
  EXPECT_NEAR(pnt.N(), 6988012.271, 1e-3);
  EXPECT_NEAR(wgs.Lat(), 63.0, 5e-8);
  EXPECT_NEAR(wgs.Long(), 15.0, 5e-8);
  EXPECT_EQ(wgs.GH(), 12.5);
}

TEST(WGS2RT90, HeightPassesThrough) {
  TWGS2RT90 conv;
  TEN rt;
  conv.ExecToRT90(TLongLat(18.0, 66.0, 432.1), rt);
  // The height is copied unchanged; the datum shift does not alter it.
  EXPECT_EQ(rt.H(), 432.1);
}

TEST(BursaWolf, IdentityRotationIsAPureTranslation) {
  TBursaWolf bw;
  // The arguments are three translations, three rotations and a scale, where 1 means no change.
  // Init must come before Calc, which here only adds: 2000 - 20 = 1980.
  bw.Init(10, -20, 30, 0, 0, 0, 1);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(bw.R().Arr[i][j], i == j ? 1.0 : 0.0);
  TXYZ dst;
  bw.Calc(TXYZ(1000, 2000, 3000), dst);
  EXPECT_EQ(dst.X(), 1010);
  EXPECT_EQ(dst.Y(), 1980);
  EXPECT_EQ(dst.Z(), 3030);
}

TEST(BursaWolf, InverseUndoesTheShift) {
  TBursaWolf bw;
  // The rotations are in seconds of arc. The scale differs from 1, which moves this point by about
  // 79 m, so an inverse that ignored it would fail clearly.
  bw.Init(-414.0978567149, -41.3381489658, -603.0627177516, -0.8550434314, 2.1413465185,
          -7.0227209516, 1.0000123);
  const TXYZ src(3194419.145, 1021313.882, 5447208.924);
  TXYZ mid, back;
  bw.Calc(src, mid);
  bw.CalcInv(mid, back);
  EXPECT_NEAR(back.X(), src.X(), 1e-6);
  EXPECT_NEAR(back.Y(), src.Y(), 1e-6);
  EXPECT_NEAR(back.Z(), src.Z(), 1e-6);
  // For small angles R[0][1] is about sin(kappa).
  const double k = -7.0227209516 / 3600 * M_PI / 180;
  // The product of the other two rotations adds only about 4e-11, which is below the tolerance.
  EXPECT_NEAR(bw.R().Arr[0][1], std::sin(k), 1e-10);
}

TEST(Matrix, MultipliesAndLists) {
  TMatrix a(2, 2), b(2, 2), res(2, 2);
  // Filling Arr directly skips Alloc, so the rows must match the size given to the constructor.
  a.Arr = {{1, 2}, {3, 4}};
  b.Arr = {{5, 6}, {7, 8}};
  a.Mult(b, res);
  // Rows times columns: 1 * 5 + 2 * 7 = 19 and 3 * 6 + 4 * 8 = 50.
  EXPECT_EQ(res.Arr, (std::vector<std::vector<double>>{{19, 22}, {43, 50}}));
  // Each number has eight decimals and a blank after it, and each row ends with a carriage return.
  EXPECT_EQ(res.List(), QStringLiteral("19.00000000 22.00000000 \r43.00000000 50.00000000 \r"));
  res.Alloc(3, 3);
  EXPECT_EQ(res.Rows(), 3);
  EXPECT_EQ(res.Arr[2][2], 0);
}

TEST(Ellipsoid, TypesSetTheirValues) {
  const TEllipsoid bessel(TEllipsoidType::etBessel);
  EXPECT_EQ(bessel.A(), 6377397.155);
  EXPECT_EQ(bessel.A1(), 6366742.5194);
  EXPECT_NEAR(1 / bessel.F(), 299.15281218, 1e-8);
  EXPECT_DOUBLE_EQ(bessel.B(), bessel.A() - bessel.A() * bessel.F());
  EXPECT_DOUBLE_EQ(bessel.E4(), bessel.E2() * bessel.E2());
  TEllipsoid el(TEllipsoidType::etGRS80);
  EXPECT_NEAR(el.B(), 6356752.314140, 1e-6);
  EXPECT_NEAR(el.E2(), 0.00669438002290, 1e-14);
  // Changing the type must also renew the derived values: B moves by only about 0.1 mm, so the
  // tolerance has to be finer than that.
  el.SetElipsType(TEllipsoidType::etWGS84);
  EXPECT_NEAR(el.B(), 6356752.314245, 1e-6);
  EXPECT_DOUBLE_EQ(el.C1(), el.E2());
}

TEST(LongLat, DegreesOutsideRadiansInside) {
  TLongLat p(19.3, 67.1, 250);
  EXPECT_DOUBLE_EQ(p.LatRad(), 67.1 * M_PI / 180);
  EXPECT_DOUBLE_EQ(p.Long(), 19.3);
  const TLongLat unset;
  // An unset latitude reads as practically 0, so it cannot be told from the equator. The unset
  // height still equals MinDouble and can be tested for.
  EXPECT_LT(std::fabs(unset.Lat()), 1e-300);
  EXPECT_EQ(unset.GH(), MinDouble);
  const TEN en;
  EXPECT_EQ(en.E(), MinDouble);
}

TEST(LongLat, GeocentricRoundTripWithinAMillimetre) {
  const TEllipsoid els[] = {TEllipsoid(TEllipsoidType::etBessel), TEllipsoid(TEllipsoidType::etGRS80)};
  // Longitude, latitude and height: the points include the southern and western hemispheres, a
  // place close to the pole, one by the 180 degree meridian, and zero.
  const double pts[][3] = {{15, 63, 0}, {19.3, 67.1, 1500}, {-70, -33, -50}, {179.9, 89.5, 10}, {0, 0, 0}};
  for (const auto &el : els)
    for (const auto &p : pts) {
      SCOPED_TRACE(testing::Message() << p[0] << " " << p[1]);
      const TLongLat ll(p[0], p[1], p[2]);
      TXYZ xyz;
      ll.ToXYZ(xyz, el);
      TLongLat back;
      xyz.ToLongLat(back, el);
      TXYZ again;
      back.ToXYZ(again, el);
      // Positions are compared in metres, since near the pole a small ground error is a large one
      // in longitude.
      EXPECT_NEAR(again.X(), xyz.X(), 1e-3);
      EXPECT_NEAR(again.Y(), xyz.Y(), 1e-3);
      EXPECT_NEAR(again.Z(), xyz.Z(), 1e-3);
      EXPECT_NEAR(back.GH(), p[2], 1e-3);
    }
}

TEST(LongLat, ClassicRT90GridRoundTrip) {
  const TEllipsoid bessel(TEllipsoidType::etBessel);
  const TLongLat ll(16.5, 64.25, 0);
  TEN en;
  ll.ToEN(en, bessel);
  // The easting keeps the seven digits by which RT90 is told from SWEREF.
  EXPECT_TRUE(TRT90SW99::IsRT90(en.E()));
  TLongLat back;
  en.ToLongLat(back, bessel);
  EXPECT_NEAR(back.Lat(), 64.25, 1e-9);
  EXPECT_NEAR(back.Long(), 16.5, 1e-9);
  // On the central meridian the easting is the false easting.
  TLongLat(15.808277777777779, 62, 0).ToEN(en, bessel);
  EXPECT_NEAR(en.E(), 1500000, 1e-6);
}
