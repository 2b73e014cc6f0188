/*
 * Converts positions between geodetic angles, geocentric metres and RT90 grid metres, and reads
 * and writes GPS records as text fields. An ellipsoid derives its projection coefficients and its
 * grid whenever its type is set, and the conversions take their constants from the ellipsoid they
 * are given. Nothing here shifts between datums: angles and coordinates are taken as lying on that
 * ellipsoid. A GPS record fills only the WGS 84 position, while the text output writes the RT90
 * one, so the caller must convert in between.
 */
#include "core/zkCoords.h"

#include "core/zkGaussKruger.h"

#include <QDateTime>

#include <cmath>
#include <numbers>

namespace {

constexpr double kDegToRad = std::numbers::pi / 180.0;
constexpr double kRadToDeg = 180.0 / std::numbers::pi;

// The classic RT90 2.5 gon V grid on an ellipsoid's own series: three terms, the stored â,
// central meridian 15° 48' 29.8", scale 1, false easting 1500000.
TzkGaussKrugerSeries classicRT90(const TEllipsoid &el) {
  // Copies coefficients the ellipsoid must already hold, so it has to run after they are computed.
  // The central meridian works out as 15 + 0.8 + 0.0082778 = 15.8082778 degrees before it is
  // turned into radians.
  TzkGaussKrugerSeries s;
  s.ATak = el.A1();
  s.K0 = 1.0;
  s.CentralMeridian = (15.0 + 48.0 / 60.0 + 29.8 / 3600.0) * kDegToRad;
  s.FalseEast = 1500000.0;
  s.FalseNorth = 0.0;
  s.A = el.C1();
  s.B = el.C2();
  s.C = el.C3();
  s.D = el.C4();
  s.AStar = el.C11();
  s.BStar = el.C12();
  s.CStar = el.C13();
  s.DStar = el.C14();
  s.Beta[0] = el.B1();
  s.Beta[1] = el.B2();
  s.Beta[2] = el.B3();
  s.Beta[3] = el.B4();
  s.Delta[0] = el.B11();
  s.Delta[1] = el.B12();
  s.Delta[2] = el.B13();
  s.Delta[3] = el.B14();
  s.Terms = 3;
  return s;
}

// A number as the GPS transfer program writes it; "." and "," both serve as decimal mark.
bool readNumber(const QString &text, double &value) {
  QString t = text.trimmed();
  t.replace(QLatin1Char(','), QLatin1Char('.'));
  bool ok = false;
  const double v = t.toDouble(&ok);
  if (!ok || !std::isfinite(v)) return false;
  value = v;
  return true;
}

// Pads but never cuts, and turns blanks already in the text into zeros too: with width 2, " 7"
// gives "07", an empty text "00", and "2024" stays whole.
QString zeroPadded(const QString &text, int width) {
  QString s = text.rightJustified(width, QLatin1Char(' '));
  s.replace(QLatin1Char(' '), QLatin1Char('0'));
  return s;
}

}  // namespace

// ---- TLongLat

TLongLat::TLongLat() : FdLong(0), FdLat(0), FdGH(MinDouble) {
  // The marker goes through the degree conversion like any angle, so LongRad and LatRad hold it
  // scaled by pi/180, while the height holds MinDouble itself.
  SetLong(MinDouble);
  SetLat(MinDouble);
}

TLongLat::TLongLat(double dLong, double dLat, double dGH) : FdLong(0), FdLat(0), FdGH(dGH) {
  SetLong(dLong);
  SetLat(dLat);
}

double TLongLat::Long() const { return FdLong * kRadToDeg; }
void TLongLat::SetLong(double degrees) { FdLong = degrees * kDegToRad; }
double TLongLat::Lat() const { return FdLat * kRadToDeg; }
void TLongLat::SetLat(double degrees) { FdLat = degrees * kDegToRad; }

TXYZ &TLongLat::ToXYZ(TXYZ &XYZ, const TEllipsoid &El) const {
  const double sinLat = std::sin(FdLat);
  // Radius of curvature in the prime vertical; at the equator it equals A, so latitude 0,
  // longitude 0 and height 0 give X = A, Y = Z = 0.
  const double n = El.A() / std::sqrt(1.0 - El.E2() * sinLat * sinLat);
  XYZ.SetX((n + FdGH) * std::cos(FdLat) * std::cos(FdLong));
  XYZ.SetY((n + FdGH) * std::cos(FdLat) * std::sin(FdLong));
  XYZ.SetZ((n * (1.0 - El.E2()) + FdGH) * sinLat);
  return XYZ;
}

TEN &TLongLat::ToEN(TEN &EN, const TEllipsoid &El) const {
  double e = 0, n = 0;
  GaussKrugerForward(El.RT90Grid(), FdLat, FdLong, e, n);
  EN.SetE(e);
  EN.SetN(n);
  return EN;
}

// ---- TXYZ

TLongLat &TXYZ::ToLongLat(TLongLat &LongLat, const TEllipsoid &El) const {
  const double e2 = El.E2();
  const double p = std::sqrt(FdX * FdX + FdY * FdY);
  // This first guess is exact for a point on the ellipsoid's surface; the rounds below correct it
  // for height.
  double lat = std::atan(FdZ / ((1.0 - e2) * p));
  double latNew = lat;
  double n = 0;
  // Bounded: the iteration converges in a handful of rounds for any point off the axis.
  for (int round = 0; round < 100; ++round) {
    const double s = std::sin(lat);
    n = El.A() / std::sqrt(1.0 - e2 * s * s);
    latNew = std::atan((FdZ + e2 * n * s) / p);
    // 1e-11 radians is less than 0.1 mm along the ground.
    const bool done = std::fabs(latNew - lat) <= 1e-11;
    lat = latNew;
    if (done) break;
  }
  LongLat.FdLat = latNew;
  LongLat.FdGH = p / std::cos(latNew) - n;
  // atan2 keeps the quadrant, so longitudes run from -180 to 180 degrees.
  LongLat.FdLong = std::atan2(FdY, FdX);
  return LongLat;
}

// ---- TEN

TEN &TEN::Assign(const TEN &EN) {
  FdE = EN.FdE;
  FdN = EN.FdN;
  FdH = EN.FdH;
  return *this;
}

TLongLat &TEN::ToLongLat(TLongLat &LongLat, const TEllipsoid &El) const {
  double lat = 0, lon = 0;
  GaussKrugerInverse(El.RT90Grid(), FdE, FdN, lat, lon);
  LongLat.FdLat = lat;
  LongLat.FdLong = lon;
  return LongLat;
}

// ---- TEllipsoid

TEllipsoid::TEllipsoid(TEllipsoidType eType) { SetElipsType(eType); }

void TEllipsoid::SetElipsType(TEllipsoidType eType) {
  FeType = eType;
  switch (eType) {
  case TEllipsoidType::etBessel:
    FdA = 6377397.155;
    FdF = 0.003342773189102768;  // 1 / 299.15281218
    FdA1 = 6366742.5194;
    break;
  case TEllipsoidType::etWGS84:
    FdA = 6378137.0;
    FdF = 1.0 / 298.257223563;
    // Only Bessel stores a value here, so the RT90 grid of the other types gets ATak 0.
    FdA1 = 0;
    break;
  case TEllipsoidType::etGRS80:
    FdA = 6378137.0;
    FdF = 1.0 / 298.257222101;
    FdA1 = 0;
    break;
  case TEllipsoidType::etUnDef:
    // Carries no values.
    *this = TEllipsoid();
    FeType = eType;
    FRT90Grid = classicRT90(*this);
    // With both axes 0 the divisions below would be 0/0 and fill the fields with NaN, so this case
    // leaves early.
    return;
  }
  // The steps build on each other: axis B, then N and E2, then the coefficients, and the grid
  // last. For Bessel, B is about 6356078.963 and N about 0.00167418.
  FdB = FdA - FdA * FdF;
  FdN = (FdA - FdB) / (FdA + FdB);
  FdE2 = (FdA * FdA - FdB * FdB) / (FdA * FdA);
  FdE4 = std::pow(FdE2, 2);
  FdE6 = std::pow(FdE2, 3);
  FdE8 = std::pow(FdE2, 4);
  const TzkKrugerCoefficients k = KrugerCoefficients(FdE2, FdN);
  FdB1 = k.Beta[0];
  FdB2 = k.Beta[1];
  FdB3 = k.Beta[2];
  FdB4 = k.Beta[3];
  FdB11 = k.Delta[0];
  FdB12 = k.Delta[1];
  FdB13 = k.Delta[2];
  FdB14 = k.Delta[3];
  FdC1 = k.Lat[0];
  FdC2 = k.Lat[1];
  FdC3 = k.Lat[2];
  FdC4 = k.Lat[3];
  FdC11 = k.LatStar[0];
  FdC12 = k.LatStar[1];
  FdC13 = k.LatStar[2];
  FdC14 = k.LatStar[3];
  FRT90Grid = classicRT90(*this);
}

// ---- TGPSPoint

TGPSPoint::TGPSPoint() {
  // One reading serves both date and time, so they cannot fall on different sides of midnight.
  const QDateTime now = QDateTime::currentDateTime();
  const QDate d = now.date();
  const QTime t = now.time();
  FstrYear = zeroPadded(QString::number(d.year()), 4);
  FstrMonth = zeroPadded(QString::number(d.month()), 2);
  FstrDay = zeroPadded(QString::number(d.day()), 2);
  FstrHour = zeroPadded(QString::number(t.hour()), 2);
  FstrMin = zeroPadded(QString::number(t.minute()), 2);
  FstrSec = zeroPadded(QString::number(t.second()), 2);
}

bool TGPSPoint::Assign(const QStringList &lstFlds) {
  // A record of ten fields or fewer changes nothing but the type, and an empty one not even that.
  if (!lstFlds.isEmpty()) FstrType = lstFlds.at(0).toUpper();
  if (lstFlds.size() <= 10) return false;
  FstrType = lstFlds.at(0);
  FstrName = lstFlds.at(1);
  // The date arrives as month, day, year. These texts are stored before the position is checked,
  // so a false result can leave the point partly overwritten.
  FstrMonth = lstFlds.at(4);
  FstrDay = lstFlds.at(5);
  FstrYear = lstFlds.at(6);
  FstrHour = lstFlds.at(7);
  FstrMin = lstFlds.at(8);
  FstrSec = lstFlds.at(9);
  const QString latText = lstFlds.at(2);
  const QString longText = lstFlds.at(3);
  QString heightText;
  if (FstrType == QLatin1String("W")) {
    FstrDesc = lstFlds.at(10).trimmed();
    // A waypoint with 11 to 14 fields has no height field; the empty text then reads as height 0.
    if (lstFlds.size() > 14) heightText = lstFlds.at(14);
  } else if (FstrType == QLatin1String("T") || FstrType == QLatin1String("N")) {
    heightText = lstFlds.at(10);
  } else {
    return false;
  }
  double v = 0;
  if (!readNumber(latText, v)) return false;
  FWGS84.SetLat(v);
  if (!readNumber(longText, v)) return false;
  FWGS84.SetLong(v);
  double h = 0;
  // A missing or unreadable height does not reject the record. 10000 is kept, 10001 becomes 0, and
  // negative heights pass.
  if (!readNumber(heightText, h) || h > 10000) h = 0;
  FWGS84.SetGH(h);
  return true;
}

QString TGPSPoint::AsString() const {
  // Numbers always with "." as decimal mark; the texts are written as they are.
  const QChar sep(QLatin1Char(';'));
  return FstrType + sep + FstrName + sep + QString::number(FRT90.E(), 'f', 3) + sep +
         QString::number(FRT90.N(), 'f', 3) + sep + QString::number(FRT90.H(), 'f', 3) + sep +
         DateTime() + sep + FstrDesc + sep;
}

// The list is only lengthened, so entries after the eleventh survive. The order differs from what
// Assign reads: grid metres stand in place of latitude and longitude, and the year comes before
// the month.
QStringList &TGPSPoint::AsWPStringList(QStringList &lstFlds) const {
  while (lstFlds.size() < 11) lstFlds.append(QString());
  lstFlds[0] = QStringLiteral("W");
  lstFlds[1] = FstrName;
  lstFlds[2] = QString::number(FRT90.E(), 'f', 3);
  lstFlds[3] = QString::number(FRT90.N(), 'f', 3);
  lstFlds[4] = QString::number(FRT90.H(), 'f', 3);
  lstFlds[5] = FstrYear;
  lstFlds[6] = FstrMonth;
  lstFlds[7] = FstrDay;
  lstFlds[8] = FstrHour;
  lstFlds[9] = FstrMin;
  lstFlds[10] = FstrSec;
  return lstFlds;
}

QString TGPSPoint::DateTime() const {
  // A short year is filled like the other parts: "24" becomes "0024", not 2024.
  const QString date = zeroPadded(FstrYear, 4) + QLatin1Char('-') + zeroPadded(FstrMonth, 2) +
                       QLatin1Char('-') + zeroPadded(FstrDay, 2);
  const QString time = zeroPadded(FstrHour, 2) + QLatin1Char(':') + zeroPadded(FstrMin, 2) +
                       QLatin1Char(':') + zeroPadded(FstrSec, 2);
  return date + QLatin1Char(' ') + time;
}

// ----

double DegMinTextToDegrees(const QString &text) {
  // "5930.5" splits into 59 degrees and 30.5 minutes, giving 59.50833. "-1530" gives -15 - 30/60 =
  // -15.5.
  double v = 0;
  if (text.trimmed().isEmpty() || !readNumber(text, v)) return 0;
  // Degrees toward zero, so that a negative text keeps its minutes on the same side.
  const double d = std::trunc(v / 100.0);
  return d + (v - 100.0 * d) / 60.0;
}
