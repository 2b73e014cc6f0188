#pragma once
// Basic value types of the map kit: points, extents, colours, shape and field kinds.
#include <QString>

#include <cmath>
#include <cstdint>
#include <limits>

struct TGIS_Point {
  double X = 0;
  double Y = 0;
  bool operator==(const TGIS_Point &o) const { return X == o.X && Y == o.Y; }
};

struct TGIS_Point3D {
  double X = 0;
  double Y = 0;
  double Z = 0;
  double M = 0;
  bool operator==(const TGIS_Point3D &o) const { return X == o.X && Y == o.Y && Z == o.Z && M == o.M; }
};

// An extent is valid when XMin <= XMax and YMin <= YMax; the empty extent is (1,1,-1,-1).
struct TGIS_Extent {
  double XMin = 1;
  double YMin = 1;
  double XMax = -1;
  double YMax = -1;
  bool operator==(const TGIS_Extent &o) const {
    return XMin == o.XMin && YMin == o.YMin && XMax == o.XMax && YMax == o.YMax;
  }
  bool IsEmpty() const { return !(XMin <= XMax && YMin <= YMax); }
  double Width() const { return IsEmpty() ? 0 : XMax - XMin; }
  double Height() const { return IsEmpty() ? 0 : YMax - YMin; }
  TGIS_Point Center() const { return {(XMin + XMax) / 2, (YMin + YMax) / 2}; }
};

constexpr double GIS_MAX_DOUBLE = 1.7e308;     // "max distance"
constexpr double GIS_WORLD_LIMIT = 8.5e307;   // the whole world
constexpr double GIS_WORLD_TEST = 8.5e306;    // beyond this an extent counts as the whole world

inline TGIS_Point GisPoint(double x, double y) { return {x, y}; }
inline TGIS_Point3D GisPoint3D(double x, double y, double z, double m = 0) { return {x, y, z, m}; }
inline TGIS_Extent GisExtent(double xmin, double ymin, double xmax, double ymax) {
  return {xmin, ymin, xmax, ymax};
}
inline TGIS_Extent GisNoWorld() { return {1, 1, -1, -1}; }
inline TGIS_Extent GisWholeWorld() {
  return {-GIS_WORLD_LIMIT, -GIS_WORLD_LIMIT, GIS_WORLD_LIMIT, GIS_WORLD_LIMIT};
}
inline bool GisIsNoWorld(const TGIS_Extent &e) { return e.IsEmpty(); }
inline bool GisIsWholeWorld(const TGIS_Extent &e) {
  return e.XMin < -GIS_WORLD_TEST && e.YMin < -GIS_WORLD_TEST && e.XMax > GIS_WORLD_TEST &&
         e.YMax > GIS_WORLD_TEST;
}

// Union; an empty side contributes nothing.
inline TGIS_Extent GisMaxExtent(const TGIS_Extent &a, const TGIS_Extent &b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return {std::min(a.XMin, b.XMin), std::min(a.YMin, b.YMin), std::max(a.XMax, b.XMax),
          std::max(a.YMax, b.YMax)};
}
// Intersection; empty when the two do not overlap.
inline TGIS_Extent GisCommonExtent(const TGIS_Extent &a, const TGIS_Extent &b) {
  if (a.IsEmpty() || b.IsEmpty()) return GisNoWorld();
  TGIS_Extent r{std::max(a.XMin, b.XMin), std::max(a.YMin, b.YMin), std::min(a.XMax, b.XMax),
                std::min(a.YMax, b.YMax)};
  return r.IsEmpty() ? GisNoWorld() : r;
}
// Touch: shared edges count; an inverted (empty) extent never touches.
inline bool GisIsCommonExtent(const TGIS_Extent &a, const TGIS_Extent &b) {
  if (a.IsEmpty() || b.IsEmpty()) return false;
  return a.XMin <= b.XMax && b.XMin <= a.XMax && a.YMin <= b.YMax && b.YMin <= a.YMax;
}
// Whether inner lies wholly inside outer (edges included).
inline bool GisIsContainExtent(const TGIS_Extent &inner, const TGIS_Extent &outer) {
  if (inner.IsEmpty() || outer.IsEmpty()) return false;
  return inner.XMin >= outer.XMin && inner.XMax <= outer.XMax && inner.YMin >= outer.YMin &&
         inner.YMax <= outer.YMax;
}
inline bool GisIsPointInsideExtent(const TGIS_Point &p, const TGIS_Extent &e) {
  return !e.IsEmpty() && p.X >= e.XMin && p.X <= e.XMax && p.Y >= e.YMin && p.Y <= e.YMax;
}
// Widened by d on every side.
inline TGIS_Extent GisWidenExtent(const TGIS_Extent &e, double d) {
  if (e.IsEmpty()) return e;
  return {e.XMin - d, e.YMin - d, e.XMax + d, e.YMax + d};
}
// Grown by a factor of the larger side on every side.
inline TGIS_Extent ExtentExpand(const TGIS_Extent &e, double factor) {
  if (e.IsEmpty()) return e;
  return GisWidenExtent(e, std::max(e.Width(), e.Height()) * factor);
}
inline TGIS_Extent GisExtentOfPoint(const TGIS_Point &p) { return {p.X, p.Y, p.X, p.Y}; }
inline TGIS_Extent GisExtentAdd(const TGIS_Extent &e, const TGIS_Point &p) {
  return GisMaxExtent(e, GisExtentOfPoint(p));
}

// 32-bit ARGB colour.
struct TGIS_Color {
  uint32_t ARGB = 0xFF000000u;
  constexpr TGIS_Color() = default;
  constexpr explicit TGIS_Color(uint32_t argb) : ARGB(argb) {}
  static constexpr TGIS_Color FromARGB(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
    return TGIS_Color((uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b));
  }
  static constexpr TGIS_Color FromRGB(uint8_t r, uint8_t g, uint8_t b) { return FromARGB(255, r, g, b); }
  constexpr uint8_t A() const { return uint8_t(ARGB >> 24); }
  constexpr uint8_t R() const { return uint8_t(ARGB >> 16); }
  constexpr uint8_t G() const { return uint8_t(ARGB >> 8); }
  constexpr uint8_t B() const { return uint8_t(ARGB); }
  constexpr bool operator==(const TGIS_Color &o) const { return ARGB == o.ARGB; }
};

enum class TGIS_ShapeType { Unknown = 0, Point, MultiPoint, Arc, Polygon, MultiPatch, Complex, Null };
enum class TGIS_DimensionType { Unknown = 0, XY, XYZ, XYM, XYZM };
enum class TGIS_FieldType { String = 0, Number, Float, Boolean, Date };

using TGIS_Uid = int64_t;
