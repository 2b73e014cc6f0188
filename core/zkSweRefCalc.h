#pragma once
// Conversion between RT90 2.5 gon V and SWEREF 99 TM by the Gauss conformal projection with
// Krüger's formulas, on GRS 80, using the direct-projection parameters that express RT90 as a
// projection of GRS 80 latitudes and longitudes (no datum shift needed).
#include "core/zkGaussKruger.h"

#include <QObject>

struct TRT90SweRef99Params {
  double Flattening;
  double SemiMajorAxis;
  double FalseEast;
  double FalseNorth;
  double K0;
  double CentralMeridian;  // degrees
  // Derived by RT90SweRef99ParamsInit:
  double N;
  double E2;
  double ATak;
  double A, B, C, D;
  double AStar, BStar, CStar, DStar;
  double Beta1, Beta2, Beta3, Beta4;
  double Ra1, Ra2, Ra3, Ra4;
};

// Computes the derived fields from the first six.
void RT90SweRef99ParamsInit(TRT90SweRef99Params &p);
// Latitude and longitude (degrees, GRS 80) to the grid of p, and back.
void RT90SweRef99GeodeticToGrid(const TRT90SweRef99Params &p, double lat, double lon, double &east,
                                double &north);
void RT90SweRef99GridToGeodetic(const TRT90SweRef99Params &p, double east, double north,
                                double &lat, double &lon);
// The RT90 2.5 gon V direct-projection set and the SWEREF 99 TM set, initialised.
const TRT90SweRef99Params &RT90SweRef99ParamsRT90();
const TRT90SweRef99Params &RT90SweRef99ParamsSweRef99TM();

class TRT90SweRef99Calc : public QObject {
  Q_OBJECT
public:
  explicit TRT90SweRef99Calc(QObject *owner = nullptr);

  void ConvertRT90ToSweRef99TM(double dRT90East, double dRT90North, double &dSweRef99East,
                               double &dSweRef99North) const;
  void ConvertSweRef99TMToRT90(double dSweRef99East, double dSweRef99North, double &dRT90East,
                               double &dRT90North) const;

private:
  TRT90SweRef99Params FSweRefParam;
  // The series of both grids, made once rather than for every point.
  TzkGaussKrugerSeries FRT90Series;
  TzkGaussKrugerSeries FSweRefSeries;
};
