#pragma once
// WGS 84 <-> RT90: a seven-parameter similarity transformation (Bursa-Wolf) between geocentric
// coordinates on GRS 80 and on Bessel 1841, followed by the classic RT90 2.5 gon V grid.
#include "core/zkCoords.h"
#include "core/zkMatrix.h"
#include "core/zkRT90SweRef99.h"

#include <QtGlobal>

#include <memory>

class TBursaWolf {
public:
  TBursaWolf();

  // Translations in metres, rotations in arc seconds, scale as a factor; returns self.
  TBursaWolf &Init(double dDX, double dDY, double dDZ, double dOmega, double dPhi, double dKappa,
                   double dScale);
  // Dst := scale * R * Src + (DX, DY, DZ).
  TXYZ &Calc(const TXYZ &Src, TXYZ &Dst) const;
  // Dst := R^T * (Src - (DX, DY, DZ)) / scale.
  TXYZ &CalcInv(const TXYZ &Src, TXYZ &Dst) const;

  // The combined rotation R = Rz * Ry * Rx.
  const TMatrix &R() const { return FR; }

private:
  double FdDX = 0, FdDY = 0, FdDZ = 0;
  double FdOmega = 0, FdPhi = 0, FdKappa = 0;  // radians
  double FdScale = 1;
  TMatrix FR{3, 3};
  TMatrix FRX{3, 3};
  TMatrix FRY{3, 3};
  TMatrix FRZ{3, 3};
};

// One run of conversions; the work points make an instance unfit to share between threads.
class TWGS2RT90 {
public:
  TWGS2RT90();
  ~TWGS2RT90();
  Q_DISABLE_COPY(TWGS2RT90)

  TRT90SW99 &RT90SW99() const { return *FRT90SW99; }

  // WGS 84 latitude, longitude and height to the RT90 grid; the height passes unchanged.
  TEN &ExecToRT90(const TLongLat &WGS, TEN &RT90);
  // Grid point to WGS 84. A six-digit easting is taken as SWEREF 99 TM and RT90 is first
  // converted in place, so the caller's point then holds RT90 values.
  TLongLat &ExecToWGS(TEN &RT90, TLongLat &WGS);

private:
  TEllipsoid FBessels{TEllipsoidType::etBessel};
  TEllipsoid FGRS80{TEllipsoidType::etGRS80};
  TBursaWolf FBW;
  TXYZ FXYZ1;
  TXYZ FXYZ2;
  TLongLat FLongLat1;
  TLongLat FLongLat2;
  std::unique_ptr<TRT90SW99> FRT90SW99;
};
