#pragma once
// The Gauss conformal projection with Krüger's series, shared by the RT90 grid of the geodetic
// value classes and the RT90 / SWEREF 99 TM calculator. Angles in radians.

struct TzkGaussKrugerSeries {
  double ATak = 0;             // rectifying radius â
  double K0 = 1;               // scale on the central meridian
  double CentralMeridian = 0;  // radians
  double FalseEast = 0;
  double FalseNorth = 0;
  double A = 0, B = 0, C = 0, D = 0;                  // forward latitude series
  double AStar = 0, BStar = 0, CStar = 0, DStar = 0;  // inverse latitude series
  double Beta[4] = {0, 0, 0, 0};                      // forward series
  double Delta[4] = {0, 0, 0, 0};                     // inverse series
  int Terms = 4;               // how many of Beta/Delta are summed
};

// The series of an ellipsoid, from its first eccentricity squared and third flattening.
struct TzkKrugerCoefficients {
  double Lat[4];      // A, B, C, D
  double LatStar[4];  // A*, B*, C*, D*
  double Beta[4];
  double Delta[4];
};
TzkKrugerCoefficients KrugerCoefficients(double e2, double n);

// Latitude and longitude (radians) to easting and northing (metres).
void GaussKrugerForward(const TzkGaussKrugerSeries &p, double lat, double lon, double &east,
                        double &north);
// Easting and northing (metres) to latitude and longitude (radians).
void GaussKrugerInverse(const TzkGaussKrugerSeries &p, double east, double north, double &lat,
                        double &lon);
