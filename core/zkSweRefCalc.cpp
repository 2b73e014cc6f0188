/*
 * Converts between latitude and longitude and a plane grid by Gauss-Krüger series, and chains two
 * such steps to take a point from RT90 to SWEREF 99 TM or back. A grid starts as a few given
 * constants, from which the series coefficients are derived and then copied into the form the
 * series functions take. There is no datum shift between the two steps: both parameter sets use
 * the GRS 80 ellipsoid, so the latitude and longitude in between serve both grids.
 */
#include "core/zkSweRefCalc.h"

#include "core/zkGaussKruger.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kDegToRad = std::numbers::pi / 180.0;
constexpr double kRadToDeg = 180.0 / std::numbers::pi;
constexpr double kGRS80A = 6378137.0;
constexpr double kGRS80F = 1.0 / 298.257222101;

TRT90SweRef99Params given(double falseEast, double falseNorth, double k0, double centralMeridian) {
  TRT90SweRef99Params p{};
  p.Flattening = kGRS80F;
  p.SemiMajorAxis = kGRS80A;
  p.FalseEast = falseEast;
  p.FalseNorth = falseNorth;
  p.K0 = k0;
  p.CentralMeridian = centralMeridian;
  // Comes after the ellipsoid's fields are set, since the coefficients are derived from them.
  RT90SweRef99ParamsInit(p);
  return p;
}

TzkGaussKrugerSeries series(const TRT90SweRef99Params &p) {
  TzkGaussKrugerSeries s;
  s.ATak = p.ATak;
  s.K0 = p.K0;
  // The parameters hold degrees, the series radians.
  s.CentralMeridian = p.CentralMeridian * kDegToRad;
  s.FalseEast = p.FalseEast;
  s.FalseNorth = p.FalseNorth;
  s.A = p.A;
  s.B = p.B;
  s.C = p.C;
  s.D = p.D;
  s.AStar = p.AStar;
  s.BStar = p.BStar;
  s.CStar = p.CStar;
  s.DStar = p.DStar;
  s.Beta[0] = p.Beta1;
  s.Beta[1] = p.Beta2;
  s.Beta[2] = p.Beta3;
  s.Beta[3] = p.Beta4;
  // The Ra fields hold the Delta coefficients.
  s.Delta[0] = p.Ra1;
  s.Delta[1] = p.Ra2;
  s.Delta[2] = p.Ra3;
  s.Delta[3] = p.Ra4;
  s.Terms = 4;
  return s;
}

// The grid's point of a latitude and longitude in degrees, and back.
void geodeticToGrid(const TzkGaussKrugerSeries &s, double lat, double lon, double &east, double &north) {
  GaussKrugerForward(s, lat * kDegToRad, lon * kDegToRad, east, north);
}

void gridToGeodetic(const TzkGaussKrugerSeries &s, double east, double north, double &lat, double &lon) {
  GaussKrugerInverse(s, east, north, lat, lon);
  lat *= kRadToDeg;
  lon *= kRadToDeg;
}

}  // namespace

void RT90SweRef99ParamsInit(TRT90SweRef99Params &p) {
  const double f = p.Flattening;
  p.E2 = f * (2.0 - f);
  p.N = f / (2.0 - f);
  const double n = p.N;
  // For GRS 80, n is about 0.00167922 and ATak about 6367449.146 metres.
  p.ATak = p.SemiMajorAxis / (1.0 + n) * (1.0 + n * n / 4.0 + std::pow(n, 4) / 64.0);
  const TzkKrugerCoefficients k = KrugerCoefficients(p.E2, n);
  p.A = k.Lat[0];
  p.B = k.Lat[1];
  p.C = k.Lat[2];
  p.D = k.Lat[3];
  p.AStar = k.LatStar[0];
  p.BStar = k.LatStar[1];
  p.CStar = k.LatStar[2];
  p.DStar = k.LatStar[3];
  p.Beta1 = k.Beta[0];
  p.Beta2 = k.Beta[1];
  p.Beta3 = k.Beta[2];
  p.Beta4 = k.Beta[3];
  p.Ra1 = k.Delta[0];
  p.Ra2 = k.Delta[1];
  p.Ra3 = k.Delta[2];
  p.Ra4 = k.Delta[3];
}

void RT90SweRef99GeodeticToGrid(const TRT90SweRef99Params &p, double lat, double lon, double &east,
                                double &north) {
  // The series is copied from p at each call, so p must have been through RT90SweRef99ParamsInit.
  geodeticToGrid(series(p), lat, lon, east, north);
}

void RT90SweRef99GridToGeodetic(const TRT90SweRef99Params &p, double east, double north,
                                double &lat, double &lon) {
  gridToGeodetic(series(p), east, north, lat, lon);
}

// The central meridian works out as about 15.806284529 degrees. The set is built at the first call
// and then shared.
const TRT90SweRef99Params &RT90SweRef99ParamsRT90() {
  // RT90 2.5 gon V as a direct projection of GRS 80; central meridian 15° 48' 22.624306".
  static const TRT90SweRef99Params p =
      given(1500064.274, -667.711, 1.00000561024, 15.0 + 48.0 / 60.0 + 22.624306 / 3600.0);
  return p;
}

const TRT90SweRef99Params &RT90SweRef99ParamsSweRef99TM() {
  static const TRT90SweRef99Params p = given(500000.0, 0.0, 0.9996, 15.0);
  return p;
}

// FSweRefSeries is made from FSweRefParam, so that member must be declared before it in the class.
// Keeping both series spares each point the copying.
TRT90SweRef99Calc::TRT90SweRef99Calc(QObject *owner)
    : QObject(owner), FSweRefParam(RT90SweRef99ParamsSweRef99TM()), FRT90Series(series(RT90SweRef99ParamsRT90())),
      FSweRefSeries(series(FSweRefParam)) {}

void TRT90SweRef99Calc::ConvertRT90ToSweRef99TM(double dRT90East, double dRT90North,
                                                double &dSweRef99East,
                                                double &dSweRef99North) const {
  double lat = 0, lon = 0;
  gridToGeodetic(FRT90Series, dRT90East, dRT90North, lat, lon);
  geodeticToGrid(FSweRefSeries, lat, lon, dSweRef99East, dSweRef99North);
}

void TRT90SweRef99Calc::ConvertSweRef99TMToRT90(double dSweRef99East, double dSweRef99North,
                                                double &dRT90East, double &dRT90North) const {
  // An easting of 500000 lies on the meridian of 15 degrees, west of RT90's central meridian, so
  // its RT90 easting comes out below 1500064.274.
  double lat = 0, lon = 0;
  gridToGeodetic(FSweRefSeries, dSweRef99East, dSweRef99North, lat, lon);
  geodeticToGrid(FRT90Series, lat, lon, dRT90East, dRT90North);
}
