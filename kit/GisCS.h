#pragma once
// Reference systems of the map kit, through PROJ: a system by EPSG code or WKT text, the "none"
// placeholder, and point and extent transforms between two systems.
//
// Units: a system's map units are those of its definition; geographic systems use degrees with
// x = longitude and y = latitude (axis order normalised for display whatever the EPSG order).
// The WGS 84 helpers (ToWGS/FromWGS) take and give radians, longitude as x.
//
// Failures: a system that PROJ cannot build (an unknown EPSG code, an unreadable WKT text) is
// still returned, with Error() set; transforms that involve it throw EGIS_CSException. Point
// transforms throw EGIS_CSException when PROJ cannot transform the point; the Try* forms
// return false instead. An extent transform gives the empty extent when no point of its outline
// can be transformed. The "none" placeholder (EPSG 0) moves nothing: a transform from or to it
// gives the coordinates unchanged.
//
// Threads: systems are immutable and may be shared between threads. Each thread builds its own
// PROJ context and its own cache of transformations (one per pair of systems and thread), so
// transforms on different threads never share PROJ state and take no lock.
#include "kit/GisTypes.h"
#include "platform/Exception.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class EGIS_CSException : public Exception {
public:
  using Exception::Exception;
};

class TGIS_CSCoordinateSystem;
using TGIS_CSCoordinateSystemPtr = std::shared_ptr<TGIS_CSCoordinateSystem>;

class TGIS_CSCoordinateSystem {
public:
  // EPSG code: 0 for the placeholder and for a WKT system that matches no EPSG entry; for an
  // unknown code, the code that was asked for (Error() tells it apart).
  int EPSG() const { return epsg_; }
  // The system's name as a WKT text spells it ("SWEREF99_TM", "GCS_WGS_1984", or "TMRT90" as
  // read from a .prj); empty for the placeholder and for an error system.
  const QString &WKT() const { return wktName_; }
  // A readable name ("SWEREF99 TM", "WGS 84").
  const QString &Description() const { return description_; }
  // Set when the system could not be built; ErrorMessage() says why.
  bool Error() const { return error_; }
  const QString &ErrorMessage() const { return errorMessage_; }
  // The "none" placeholder.
  bool IsNone() const { return none_; }
  bool IsGeographic() const { return geographic_; }
  // Whether the two define the same system (same EPSG code, or equivalent definitions).
  bool IsSame(const TGIS_CSCoordinateSystem &other) const;

  // The definition as ESRI-style WKT1 (the dialect of shapefile .prj files), on one line and
  // indented over several lines; empty for the placeholder and for an error system.
  const QString &FullWKT() const { return wkt_; }
  const QString &PrettyWKT() const { return prettyWkt_; }
  // Write the WKT to a file (e.g. a shapefile's .prj), replacing it whole. Give false and write
  // nothing for the placeholder and an error system; throw EGIS_CSException when writing fails.
  bool SaveAsWKTFile(const QString &path) const;
  bool SaveAsPrettyWKTFile(const QString &path) const;

  // Point from this system into target / from source into this system.
  TGIS_Point ToCS(const TGIS_CSCoordinateSystem &target, const TGIS_Point &pt) const;
  TGIS_Point FromCS(const TGIS_CSCoordinateSystem &source, const TGIS_Point &pt) const;
  TGIS_Point3D ToCS3D(const TGIS_CSCoordinateSystem &target, const TGIS_Point3D &pt) const;
  TGIS_Point3D FromCS3D(const TGIS_CSCoordinateSystem &source, const TGIS_Point3D &pt) const;
  bool TryToCS(const TGIS_CSCoordinateSystem &target, const TGIS_Point &pt, TGIS_Point &out) const;
  bool TryFromCS(const TGIS_CSCoordinateSystem &source, const TGIS_Point &pt, TGIS_Point &out) const;

  // Extent from this system into target / from source into this system: the envelope of the
  // transformed outline, densified so that curved edges are covered. The empty extent stays
  // empty and the whole world stays the whole world.
  TGIS_Extent ExtentToCS(const TGIS_CSCoordinateSystem &target, const TGIS_Extent &extent) const;
  TGIS_Extent ExtentFromCS(const TGIS_CSCoordinateSystem &source, const TGIS_Extent &extent) const;

  // WGS 84 longitude (x) and latitude (y) in radians; the 3D forms carry the height in Z
  // unchanged through 2D systems.
  TGIS_Point ToWGS(const TGIS_Point &pt) const;
  TGIS_Point FromWGS(const TGIS_Point &ptRadians) const;
  TGIS_Point3D ToWGS3D(const TGIS_Point3D &pt) const;
  TGIS_Point3D FromWGS3D(const TGIS_Point3D &ptRadians) const;

  // For measures on the ground: the ellipsoid of the system's own datum (semi-major axis in
  // metres, flattening) and a point as longitude (x) and latitude (y) in degrees on that datum.
  // False for the placeholder, an error system and a point that cannot be converted.
  bool Ellipsoid(double &semiMajor, double &flattening) const;
  bool TryToGeodetic(const TGIS_Point &pt, TGIS_Point &lonLatDegrees) const;

  Q_DISABLE_COPY(TGIS_CSCoordinateSystem)

private:
  friend class TGIS_CSFactory;
  friend struct GisCSPrivate;
  friend struct GisCSTransform;
  TGIS_CSCoordinateSystem() = default;

  uint64_t id_ = 0;          // identity within the process, the key of transformation caches
  int epsg_ = 0;
  bool none_ = false;
  bool error_ = false;
  bool geographic_ = false;
  QString wktName_;
  QString description_;
  QString errorMessage_;
  QString wkt_;
  QString prettyWkt_;
  QByteArray definition_;    // what each thread's PROJ context builds the system from
};

struct TGIS_CSInfo {
  int EPSG = 0;
  QString Description;
  bool Geographic = false;
};

// Builds and keeps systems: one instance per EPSG code and per WKT text, for the life of the
// process, so callers may compare pointers and hold them freely.
class TGIS_CSFactory {
public:
  // 0 gives the placeholder; an unknown or non-horizontal code gives an error system.
  static TGIS_CSCoordinateSystemPtr ByEPSG(int code);
  // From a WKT text (WKT1, ESRI WKT1 or WKT2), e.g. a .prj's contents; the EPSG code is taken
  // from the text's authority or identified from the definition. An unreadable text gives an
  // error system.
  static TGIS_CSCoordinateSystemPtr ByWKT(const QString &wkt);
  // From a WKT file; a missing or unreadable file gives an error system.
  static TGIS_CSCoordinateSystemPtr ByWKTFile(const QString &path);
  // The system of a definition known by a key that is cheaper to read than the system is to
  // decode (a GeoTIFF's raw keys, say): decode builds it the first time the key is met, later
  // calls with that key give the same object without decoding. A decode that gives nullptr (the
  // key stands for no system) is not kept.
  static TGIS_CSCoordinateSystemPtr ByDefinitionKey(const QByteArray &key,
                                                    const std::function<TGIS_CSCoordinateSystemPtr()> &decode);
  // The "none" placeholder (EPSG 0).
  static TGIS_CSCoordinateSystemPtr None();
  // The projected and geographic 2D systems of the EPSG register that are not deprecated,
  // ordered by code.
  static std::vector<TGIS_CSInfo> AvailableSystems();
};

// Angle texts. Parses "deg [min [sec]]" with an optional sign ("-", "+") or hemisphere letter
// (N, S, E, W), parts separated by blanks or by °, ', "; decimals with "." or "," in the last
// part only. Minutes and seconds must lie in [0, 60). Gives false for anything else.
bool GisStrToAngle(const QString &text, double &radians);
// Longitude and latitude in radians as degrees, minutes and seconds: 19°18'10.50"E, 67°05'21.10"N.
QString GisLongitudeToStr(double radians);
QString GisLatitudeToStr(double radians);
