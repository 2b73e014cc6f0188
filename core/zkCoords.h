#pragma once
// Geodetic value classes: a geodetic point, a geocentric point, a grid point, an ellipsoid with its
// projection series, a GPS waypoint or track point with its text record forms, and the reading of
// degree-minute texts. Angles are radians inside; degrees only at the Lat/Long properties.
#include "core/zkGaussKruger.h"
#include "platform/Property.h"
#include <QString>
#include <QStringList>

// Marks a value that is not set: the smallest positive normal double.
inline constexpr double MinDouble = 2.2250738585072014e-308;

class TXYZ;
class TEN;
class TEllipsoid;

// A geodetic point: longitude and latitude (radians inside, degrees through Long/Lat) and the
// ellipsoidal height in metres.
class TLongLat {
public:
  TLongLat();
  TLongLat(double dLong, double dLat, double dGH);

  double Long() const;
  void SetLong(double degrees);
  double Lat() const;
  void SetLat(double degrees);
  double LongRad() const { return FdLong; }
  double LatRad() const { return FdLat; }
  MIRVALO_PROPERTY(double, GH, FdGH)

  // Geocentric coordinates on the ellipsoid; fills and returns XYZ.
  TXYZ &ToXYZ(TXYZ &XYZ, const TEllipsoid &El) const;
  // The classic RT90 2.5 gon V grid (Bessel only); fills E and N (not H) and returns EN.
  TEN &ToEN(TEN &EN, const TEllipsoid &El) const;

private:
  friend class TXYZ;
  friend class TEN;
  double FdLong;
  double FdLat;
  double FdGH;
};

// A geocentric point in metres.
class TXYZ {
public:
  TXYZ() : FdX(MinDouble), FdY(MinDouble), FdZ(MinDouble) {}
  TXYZ(double dX, double dY, double dZ) : FdX(dX), FdY(dY), FdZ(dZ) {}

  MIRVALO_PROPERTY(double, X, FdX)
  MIRVALO_PROPERTY(double, Y, FdY)
  MIRVALO_PROPERTY(double, Z, FdZ)

  // Latitude, longitude and height on the ellipsoid; fills and returns LongLat.
  TLongLat &ToLongLat(TLongLat &LongLat, const TEllipsoid &El) const;

private:
  double FdX;
  double FdY;
  double FdZ;
};

// A grid point: easting, northing and height in metres.
class TEN {
public:
  TEN() : FdE(MinDouble), FdN(MinDouble), FdH(MinDouble) {}
  TEN(double dE, double dN, double dH) : FdE(dE), FdN(dN), FdH(dH) {}

  MIRVALO_PROPERTY(double, E, FdE)
  MIRVALO_PROPERTY(double, N, FdN)
  MIRVALO_PROPERTY(double, H, FdH)

  TEN &Assign(const TEN &EN);
  // Inverse of TLongLat::ToEN: fills latitude and longitude (not the height).
  TLongLat &ToLongLat(TLongLat &LongLat, const TEllipsoid &El) const;

private:
  double FdE;
  double FdN;
  double FdH;
};

enum class TEllipsoidType { etUnDef, etBessel, etWGS84, etGRS80 };

// An ellipsoid and the series of the Gauss-Krüger projection derived from it. Writing the type
// sets the axis and flattening and recomputes everything else.
class TEllipsoid {
public:
  explicit TEllipsoid(TEllipsoidType eType);

  TEllipsoidType ElipsType() const { return FeType; }
  void SetElipsType(TEllipsoidType eType);

  double A() const { return FdA; }
  double A1() const { return FdA1; }
  double B() const { return FdB; }
  double F() const { return FdF; }
  double N() const { return FdN; }
  double E2() const { return FdE2; }
  double E4() const { return FdE4; }
  double E6() const { return FdE6; }
  double E8() const { return FdE8; }
  double B1() const { return FdB1; }
  double B2() const { return FdB2; }
  double B3() const { return FdB3; }
  double B4() const { return FdB4; }
  double B11() const { return FdB11; }
  double B12() const { return FdB12; }
  double B13() const { return FdB13; }
  double B14() const { return FdB14; }
  double C1() const { return FdC1; }
  double C2() const { return FdC2; }
  double C3() const { return FdC3; }
  double C4() const { return FdC4; }
  double C11() const { return FdC11; }
  double C12() const { return FdC12; }
  double C13() const { return FdC13; }
  double C14() const { return FdC14; }
  // The classic RT90 2.5 gon V grid on this ellipsoid's own series, made with the type.
  const TzkGaussKrugerSeries &RT90Grid() const { return FRT90Grid; }

private:
  TEllipsoid() = default;
  TEllipsoidType FeType = TEllipsoidType::etUnDef;
  double FdA = 0, FdA1 = 0, FdB = 0, FdF = 0, FdN = 0;
  double FdE2 = 0, FdE4 = 0, FdE6 = 0, FdE8 = 0;
  double FdB1 = 0, FdB2 = 0, FdB3 = 0, FdB4 = 0;
  double FdB11 = 0, FdB12 = 0, FdB13 = 0, FdB14 = 0;
  double FdC1 = 0, FdC2 = 0, FdC3 = 0, FdC4 = 0;
  double FdC11 = 0, FdC12 = 0, FdC13 = 0, FdC14 = 0;
  TzkGaussKrugerSeries FRT90Grid;
};

// One waypoint or track point of a GPS transfer, with its RT90 and WGS 84 positions and its time
// stamp as texts.
class TGPSPoint {
public:
  // Both points unset, empty texts, time stamp from the current local date and time.
  TGPSPoint();

  TEN &RT90() { return FRT90; }
  const TEN &RT90() const { return FRT90; }
  TLongLat &WGS84() { return FWGS84; }
  const TLongLat &WGS84() const { return FWGS84; }

  MIRVALO_PROPERTY(QString, Name, FstrName)
  MIRVALO_PROPERTY(QString, Desc, FstrDesc)
  // "W" for a waypoint, "T" or "N" for track records.
  MIRVALO_PROPERTY(QString, PType, FstrType)
  MIRVALO_PROPERTY(QString, Year, FstrYear)
  MIRVALO_PROPERTY(QString, Month, FstrMonth)
  MIRVALO_PROPERTY(QString, Day, FstrDay)
  MIRVALO_PROPERTY(QString, Hour, FstrHour)
  MIRVALO_PROPERTY(QString, Min, FstrMin)
  MIRVALO_PROPERTY(QString, Sec, FstrSec)

  // Reads one record of the GPS transfer program, already split into fields; false when the
  // record is too short, of an unknown type or without a readable position.
  bool Assign(const QStringList &lstFlds);
  // "type;name;E;N;H;yyyy-mm-dd hh:mm:ss;desc;" with the RT90 numbers to three decimals.
  QString AsString() const;
  // The waypoint as the transfer program's fields: W, name, E, N, H, year ... second.
  QStringList &AsWPStringList(QStringList &lstFlds) const;
  // "yyyy-mm-dd hh:mm:ss" from the time-stamp texts, blanks filled with "0".
  QString DateTime() const;

private:
  TEN FRT90;
  TLongLat FWGS84;
  QString FstrName;
  QString FstrDesc;
  QString FstrType;
  QString FstrYear;
  QString FstrMonth;
  QString FstrDay;
  QString FstrHour;
  QString FstrMin;
  QString FstrSec;
};

// A degree-minute text "ddmm.mmmm" (degrees times 100 plus minutes; "." or "," as decimal mark)
// as degrees; 0 for an empty or unreadable text.
double DegMinTextToDegrees(const QString &text);
