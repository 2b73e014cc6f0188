/*
 * Converts between latitude and longitude and plane grid coordinates with series around a central
 * meridian. KrugerCoefficients derives the series values from the ellipsoid, in the layout that
 * TzkGaussKrugerSeries needs. GaussKrugerForward goes from geodetic to conformal latitude,
 * projects that as on a sphere and adds the series corrections; GaussKrugerInverse takes the same
 * steps backwards with its own coefficients.
 */
#include "core/zkGaussKruger.h"

#include <cmath>

TzkKrugerCoefficients KrugerCoefficients(double e2, double n) {
  // Powers through pow, as the published formulas are evaluated.
  const double e4 = std::pow(e2, 2), e6 = std::pow(e2, 3), e8 = std::pow(e2, 4);
  const double n2 = std::pow(n, 2), n3 = std::pow(n, 3), n4 = std::pow(n, 4);
  TzkKrugerCoefficients k{};
  k.Lat[0] = e2;
  k.Lat[1] = (5 * e4 - e6) / 6;
  k.Lat[2] = (104 * e6 - 45 * e8) / 120;
  k.Lat[3] = 1237 * e8 / 1260;
  k.LatStar[0] = e2 + e4 + e6 + e8;
  k.LatStar[1] = -(7 * e4 + 17 * e6 + 30 * e8) / 6;
  k.LatStar[2] = (224 * e6 + 889 * e8) / 120;
  k.LatStar[3] = -4279 * e8 / 1260;
  k.Beta[0] = n / 2 - 2 * n2 / 3 + 5 * n3 / 16 + 41 * n4 / 180;
  k.Beta[1] = 13 * n2 / 48 - 3 * n3 / 5 + 557 * n4 / 1440;
  k.Beta[2] = 61 * n3 / 240 - 103 * n4 / 140;
  k.Beta[3] = 49561 * n4 / 161280;
  k.Delta[0] = n / 2 - 2 * n2 / 3 + 37 * n3 / 96 - n4 / 360;
  k.Delta[1] = n2 / 48 + n3 / 15 - 437 * n4 / 1440;
  k.Delta[2] = 17 * n3 / 480 - 37 * n4 / 840;
  k.Delta[3] = 4397 * n4 / 161280;
  return k;
}

void GaussKrugerForward(const TzkGaussKrugerSeries &p, double lat, double lon, double &east,
                        double &north) {
  const double dLon = lon - p.CentralMeridian;
  const double s = std::sin(lat);
  const double s2 = s * s;
  // Nested form of A + B s2 + C s2^2 + D s2^3, which needs no separate powers.
  const double latStar =
      lat - s * std::cos(lat) * (p.A + s2 * (p.B + s2 * (p.C + s2 * p.D)));
  const double xiP = std::atan(std::tan(latStar) / std::cos(dLon));
  // On the central meridian dLon is 0, so etaP and eta are 0 and the easting is exactly FalseEast.
  const double etaP = std::atanh(std::cos(latStar) * std::sin(dLon));
  double xi = xiP;
  double eta = etaP;
  // Terms must not exceed 4, the size of Beta and Delta; i from 0 to 3 gives the multiples 2, 4, 6
  // and 8.
  for (int i = 0; i < p.Terms; ++i) {
    const double k = 2.0 * (i + 1);
    xi += p.Beta[i] * std::sin(k * xiP) * std::cosh(k * etaP);
    eta += p.Beta[i] * std::cos(k * xiP) * std::sinh(k * etaP);
  }
  north = p.K0 * p.ATak * xi + p.FalseNorth;
  east = p.K0 * p.ATak * eta + p.FalseEast;
}

void GaussKrugerInverse(const TzkGaussKrugerSeries &p, double east, double north, double &lat,
                        double &lon) {
  const double xi = (north - p.FalseNorth) / (p.K0 * p.ATak);
  const double eta = (east - p.FalseEast) / (p.K0 * p.ATak);
  double xiP = xi;
  double etaP = eta;
  for (int i = 0; i < p.Terms; ++i) {
    const double k = 2.0 * (i + 1);
    // The sums use the untouched xi and eta, not the partly corrected xiP and etaP, so every term
    // is evaluated at the same point.
    xiP -= p.Delta[i] * std::sin(k * xi) * std::cosh(k * eta);
    etaP -= p.Delta[i] * std::cos(k * xi) * std::sinh(k * eta);
  }
  const double latStar = std::asin(std::sin(xiP) / std::cosh(etaP));
  const double dLon = std::atan(std::sinh(etaP) / std::cos(xiP));
  const double s = std::sin(latStar);
  const double s2 = s * s;
  lat = latStar + s * std::cos(latStar) * (p.AStar + s2 * (p.BStar + s2 * (p.CStar + s2 * p.DStar)));
  lon = p.CentralMeridian + dLon;
}
