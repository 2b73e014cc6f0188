/*
 * Converts positions between WGS 84 latitude and longitude and the RT90 grid as a chain: angles to
 * geocentric XYZ on one ellipsoid, a datum shift, then back to angles on the other ellipsoid, with
 * the grid step at the RT90 end. TBursaWolf builds its rotation matrix once in Init, and Calc and
 * CalcInv only apply it. TWGS2RT90 passes the intermediate results through member work points, so
 * each conversion overwrites what the previous one left there.
 */
#include "core/zkCoordsMath.h"

#include <cmath>
#include <numbers>

namespace {

double arcSecondsToRadians(double s) { return s / 3600.0 * std::numbers::pi / 180.0; }

// The rows must fit the matrix they are written to, as nothing here compares their count with its
// size.
void setRows(TMatrix &m, std::initializer_list<std::initializer_list<double>> rows) {
  int i = 0;
  for (const auto &row : rows) {
    int j = 0;
    for (double v : row) m.Arr[i][j++] = v;
    ++i;
  }
}

}  // namespace

// ---- TBursaWolf

TBursaWolf::TBursaWolf() { Init(0, 0, 0, 0, 0, 0, 1); }

TBursaWolf &TBursaWolf::Init(double dDX, double dDY, double dDZ, double dOmega, double dPhi,
                             double dKappa, double dScale) {
  FdDX = dDX;
  FdDY = dDY;
  FdDZ = dDZ;
  FdOmega = arcSecondsToRadians(dOmega);
  FdPhi = arcSecondsToRadians(dPhi);
  FdKappa = arcSecondsToRadians(dKappa);
  FdScale = dScale;
  const double cw = std::cos(FdOmega), sw = std::sin(FdOmega);
  const double cp = std::cos(FdPhi), sp = std::sin(FdPhi);
  const double ck = std::cos(FdKappa), sk = std::sin(FdKappa);
  // Positive angles turn the axes, not the point: with dKappa at 324000 arc seconds (90 degrees)
  // the point (1, 0, 0) becomes (0, -1, 0).
  setRows(FRZ, {{ck, sk, 0}, {-sk, ck, 0}, {0, 0, 1}});
  setRows(FRY, {{cp, 0, -sp}, {0, 1, 0}, {sp, 0, cp}});
  setRows(FRX, {{1, 0, 0}, {0, cw, sw}, {0, -sw, cw}});
  TMatrix zy(3, 3);
  FRZ.Mult(FRY, zy);
  zy.Mult(FRX, FR);
  return *this;
}

TXYZ &TBursaWolf::Calc(const TXYZ &Src, TXYZ &Dst) const {
  const auto &r = FR.Arr;
  // Copied out before the first write, so Src and Dst may be the same object.
  const double x = Src.X(), y = Src.Y(), z = Src.Z();
  Dst.SetX(FdScale * (r[0][0] * x + r[0][1] * y + r[0][2] * z) + FdDX);
  Dst.SetY(FdScale * (r[1][0] * x + r[1][1] * y + r[1][2] * z) + FdDY);
  Dst.SetZ(FdScale * (r[2][0] * x + r[2][1] * y + r[2][2] * z) + FdDZ);
  return Dst;
}

TXYZ &TBursaWolf::CalcInv(const TXYZ &Src, TXYZ &Dst) const {
  const auto &r = FR.Arr;
  const double x = Src.X() - FdDX, y = Src.Y() - FdDY, z = Src.Z() - FdDZ;
  // A rotation's inverse is its transpose, hence the indices swapped against Calc. FdScale must
  // not be zero.
  Dst.SetX((r[0][0] * x + r[1][0] * y + r[2][0] * z) / FdScale);
  Dst.SetY((r[0][1] * x + r[1][1] * y + r[2][1] * z) / FdScale);
  Dst.SetZ((r[0][2] * x + r[1][2] * y + r[2][2] * z) / FdScale);
  return Dst;
}

// ---- TWGS2RT90

TWGS2RT90::TWGS2RT90() : FRT90SW99(std::make_unique<TRT90SW99>()) {
  // SWEREF 99 (GRS 80) to RT 90 (Bessel), as published by Lantmäteriet.
  FBW.Init(-414.0978567149, -41.3381489658, -603.0627177516, -0.8550434314, 2.1413465185,
           -7.0227209516, 1.0);
}

TWGS2RT90::~TWGS2RT90() = default;

TEN &TWGS2RT90::ExecToRT90(const TLongLat &WGS, TEN &RT90) {
  WGS.ToXYZ(FXYZ1, FGRS80);
  FBW.Calc(FXYZ1, FXYZ2);
  FXYZ2.ToLongLat(FLongLat2, FBessels);
  FLongLat2.ToEN(RT90, FBessels);
  RT90.SetH(WGS.GH());
  return RT90;
}

TLongLat &TWGS2RT90::ExecToWGS(TEN &RT90, TLongLat &WGS) {
  if (TRT90SW99::IsSweRef(RT90.E())) {
    TGIS_Point rt;
    // X carries the easting and Y the northing, on the way in and out.
    FRT90SW99->ConvertSW2RT(TGIS_Point{RT90.E(), RT90.N()}, rt);
    RT90.SetE(rt.X);
    RT90.SetN(rt.Y);
  }
  // Clears what an earlier conversion left in the work point.
  FLongLat1 = TLongLat();
  RT90.ToLongLat(FLongLat1, FBessels);
  FLongLat1.ToXYZ(FXYZ1, FBessels);
  FBW.CalcInv(FXYZ1, FXYZ2);
  FXYZ2.ToLongLat(WGS, FGRS80);
  WGS.SetGH(RT90.H());
  return WGS;
}
