/*
 * Converts geometry between the kit's shapes and OGR objects, and between shapes and WKB bytes,
 * where OGR is called in only to write polygons. Reading walks the geometry recursively and pushes
 * parts and points into a TGIS_PointSink, so the same walk can fill a shape or a row of a block. A
 * shape keeps its rings as a flat list of parts, so writing has to work out again which rings are
 * holes. M is dropped by the OGR conversions and the WKB writer, while the WKB reader takes a
 * fourth coordinate as M.
 */
#include "kit/formats/GisOGRGeometry.h"

#include <ogr_geometry.h>

#include <cstring>
#include <vector>

namespace {

// Decides between two and three coordinates per point for everything written here; an XYZM shape
// counts as 3D, but its M is not passed on.
bool hasZ(const TGIS_Shape &s) {
  return s.Dimension() == TGIS_DimensionType::XYZ || s.Dimension() == TGIS_DimensionType::XYZM;
}

class ShapeSink : public TGIS_PointSink {
public:
  explicit ShapeSink(TGIS_Shape &shape) : shape_(shape) {}
  TGIS_ShapeType ShapeType() const override { return shape_.ShapeType(); }
  void AddPart() override { shape_.AddPart(); }
  void AddPoint(const TGIS_Point3D &p) override { shape_.AddPoint(p); }

private:
  TGIS_Shape &shape_;
};

// One curve makes one part, and 2D input gets Z 0.
void addCurve(const OGRSimpleCurve *curve, TGIS_PointSink &shape) {
  shape.AddPart();
  const bool z = curve->Is3D();
  for (int i = 0; i < curve->getNumPoints(); ++i) {
    if (z) shape.AddPoint(TGIS_Point3D{curve->getX(i), curve->getY(i), curve->getZ(i), 0});
    else shape.AddPoint(TGIS_Point3D{curve->getX(i), curve->getY(i), 0, 0});
  }
}

// The loop gives the outer ring and then the holes, so a polygon with two holes becomes three
// parts with nothing marking which is which.
void addPolygon(const OGRPolygon *poly, TGIS_PointSink &shape) {
  for (const OGRLinearRing *ring : *poly) addCurve(ring, shape);
}

void fillLine(OGRSimpleCurve &curve, const TGIS_Shape &s, int part, bool closeRing) {
  const int n = s.GetPartSize(part);
  const bool z = hasZ(s);
  for (int i = 0; i < n; ++i) {
    const TGIS_Point3D p = s.GetPoint3D(part, i);
    if (z) curve.addPoint(p.X, p.Y, p.Z);
    else curve.addPoint(p.X, p.Y);
  }
  // OGR expects a ring to repeat its first point, while a part may arrive open: the four corners
  // of a square become five points. A part that already ends where it began gets nothing added,
  // nor does a single point, which equals itself.
  if (closeRing && n > 0) {
    const TGIS_Point a = s.GetPoint(part, 0), b = s.GetPoint(part, n - 1);
    if (!(a == b)) {
      const TGIS_Point3D p = s.GetPoint3D(part, 0);
      if (z) curve.addPoint(p.X, p.Y, p.Z);
      else curve.addPoint(p.X, p.Y);
    }
  }
}

} // namespace

TGIS_ShapeType GisShapeTypeOfOGR(const OGRGeometry *g) {
  if (!g) return TGIS_ShapeType::Unknown;
  // Flattening removes the Z and M variants, so one label covers them too.
  switch (wkbFlatten(g->getGeometryType())) {
  case wkbPoint: return TGIS_ShapeType::Point;
  case wkbMultiPoint: return TGIS_ShapeType::MultiPoint;
  case wkbLineString: case wkbMultiLineString: case wkbCircularString: case wkbCompoundCurve:
  case wkbMultiCurve:
    return TGIS_ShapeType::Arc;
  case wkbPolygon: case wkbMultiPolygon: case wkbCurvePolygon: case wkbMultiSurface:
    return TGIS_ShapeType::Polygon;
  case wkbGeometryCollection: {
    const auto *c = g->toGeometryCollection();
    // The first member alone decides: a line followed by a polygon reads as Arc, and GisOGRToSink
    // then leaves the polygon out of an Arc sink.
    return c->getNumGeometries() > 0 ? GisShapeTypeOfOGR(c->getGeometryRef(0)) : TGIS_ShapeType::Unknown;
  }
  default: return TGIS_ShapeType::Unknown;
  }
}

void GisOGRToShape(const OGRGeometry *g, TGIS_Shape &shape) {
  ShapeSink sink(shape);
  GisOGRToSink(g, sink);
}

void GisOGRToSink(const OGRGeometry *g, TGIS_PointSink &shape) {
  if (!g || g->IsEmpty()) return;
  const OGRwkbGeometryType t = wkbFlatten(g->getGeometryType());
  switch (t) {
  case wkbPoint: {
    const auto *p = g->toPoint();
    if (p->Is3D()) shape.AddPoint(TGIS_Point3D{p->getX(), p->getY(), p->getZ(), 0});
    else shape.AddPoint(TGIS_Point3D{p->getX(), p->getY(), 0, 0});
    return;
  }
  case wkbLineString: addCurve(g->toLineString(), shape); return;
  case wkbPolygon: addPolygon(g->toPolygon(), shape); return;
  case wkbMultiPoint: case wkbMultiLineString: case wkbMultiPolygon: case wkbGeometryCollection: {
    const auto *c = g->toGeometryCollection();
    for (const OGRGeometry *part : *c) {
      // A member point has type Point, which would fail the type test below for a MultiPoint sink,
      // so its coordinates are added here directly.
      if (t == wkbMultiPoint && shape.ShapeType() == TGIS_ShapeType::MultiPoint) {
        const auto *p = part->toPoint();
        if (p->Is3D()) shape.AddPoint(TGIS_Point3D{p->getX(), p->getY(), p->getZ(), 0});
        else shape.AddPoint(TGIS_Point3D{p->getX(), p->getY(), 0, 0});
      } else if (GisShapeTypeOfOGR(part) == shape.ShapeType() ||
                 shape.ShapeType() == TGIS_ShapeType::Unknown) {
        // Members of another type than the sink's are passed over; a sink of type Unknown takes
        // them all.
        GisOGRToSink(part, shape);
      }
    }
    return;
  }
  default: {
    // Curved kinds end up here. getLinearGeometry returns a new object, which the unique_ptr
    // frees. The recursion needs a changed type, such as CurvePolygon to Polygon, because a kind
    // that comes back unchanged would recurse without end.
    std::unique_ptr<OGRGeometry> linear(g->getLinearGeometry());
    if (linear && wkbFlatten(linear->getGeometryType()) != t) GisOGRToSink(linear.get(), shape);
    return;
  }
  }
}

std::unique_ptr<OGRGeometry> GisShapeToOGR(const TGIS_Shape &s) {
  if (s.IsEmpty()) return nullptr;
  const bool z = hasZ(s);
  switch (s.ShapeType()) {
  case TGIS_ShapeType::Point: {
    const TGIS_Point3D p = s.GetPoint3D(0, 0);
    return z ? std::make_unique<OGRPoint>(p.X, p.Y, p.Z) : std::make_unique<OGRPoint>(p.X, p.Y);
  }
  case TGIS_ShapeType::MultiPoint: {
    auto mp = std::make_unique<OGRMultiPoint>();
    for (int part = 0; part < s.GetNumParts(); ++part)
      for (int i = 0; i < s.GetPartSize(part); ++i) {
        const TGIS_Point3D p = s.GetPoint3D(part, i);
        if (z) mp->addGeometryDirectly(new OGRPoint(p.X, p.Y, p.Z));
        else mp->addGeometryDirectly(new OGRPoint(p.X, p.Y));
      }
    return mp;
  }
  case TGIS_ShapeType::Arc: {
    // Raw pointers until the end, because a lone line is returned by itself, while several go to
    // addGeometryDirectly, which takes ownership of each. Empty parts are left out, so three parts
    // with one empty give a multi line of two.
    std::vector<OGRLineString *> lines;
    for (int part = 0; part < s.GetNumParts(); ++part) {
      if (s.GetPartSize(part) == 0) continue;
      auto *ls = new OGRLineString();
      fillLine(*ls, s, part, false);
      lines.push_back(ls);
    }
    if (lines.size() == 1) return std::unique_ptr<OGRGeometry>(lines[0]);
    auto ml = std::make_unique<OGRMultiLineString>();
    for (auto *ls : lines) ml->addGeometryDirectly(ls);
    return ml;
  }
  case TGIS_ShapeType::Polygon: {
    // Each ring starts as a polygon of its own; organizePolygons takes ownership of them all and
    // turns contained rings into holes. Two nested squares come back as one polygon with a hole,
    // two separate ones as a MultiPolygon.
    std::vector<OGRGeometry *> polys;
    for (int part = 0; part < s.GetNumParts(); ++part) {
      if (s.GetPartSize(part) == 0) continue;
      auto *ring = new OGRLinearRing();
      fillLine(*ring, s, part, true);
      auto *poly = new OGRPolygon();
      poly->addRingDirectly(ring);
      polys.push_back(poly);
    }
    if (polys.empty()) return nullptr;
    if (polys.size() == 1) return std::unique_ptr<OGRGeometry>(polys[0]);
    int valid = 0;
    const char *options[] = {"METHOD=DEFAULT", nullptr};
    return std::unique_ptr<OGRGeometry>(
        OGRGeometryFactory::organizePolygons(polys.data(), int(polys.size()), &valid, options));
  }
  default: return nullptr;
  }
}

// ---- WKB

namespace {

// Base type codes of the WKB standard. Collections (7) are not among them, so readGeometry refuses
// those.
enum : uint32_t { kPoint = 1, kLine = 2, kPolygon = 3, kMultiPoint = 4, kMultiLine = 5, kMultiPolygon = 6 };

// Copies the host's bytes as they are, which agrees with the order mark written by putHeader on a
// little-endian machine.
void putU32(QByteArray &b, uint32_t v) { b.append(reinterpret_cast<const char *>(&v), 4); }
void putF64(QByteArray &b, double v) { b.append(reinterpret_cast<const char *>(&v), 8); }
// Five bytes: the order mark, then the type, with 1000 added for Z as in ISO WKB, so a 3D line is
// 1002.
void putHeader(QByteArray &b, uint32_t type, bool z) {
  b.append(char(1));
  putU32(b, type + (z ? 1000 : 0));
}
void putPoint(QByteArray &b, const TGIS_Point3D &p, bool z) {
  putF64(b, p.X);
  putF64(b, p.Y);
  if (z) putF64(b, p.Z);
}

// A cursor over bytes it does not own. A read past the end clears ok and returns 0 without moving,
// and nothing sets ok again, so a caller may do several reads and test it once.
struct Reader {
  const char *p;
  const char *end;
  bool little = true;
  bool ok = true;
  uint32_t u32() {
    if (end - p < 4) { ok = false; return 0; }
    uint32_t v;
    std::memcpy(&v, p, 4);
    p += 4;
    if (!little) v = __builtin_bswap32(v);
    return v;
  }
  double f64() {
    if (end - p < 8) { ok = false; return 0; }
    uint64_t v;
    std::memcpy(&v, p, 8);
    p += 8;
    if (!little) v = __builtin_bswap64(v);
    double d;
    std::memcpy(&d, &v, 8);
    return d;
  }
  // Reads a header; returns the base type and sets the coordinate count per point.
  uint32_t header(int &dims) {
    if (end - p < 5) { ok = false; return 0; }
    // The order is set anew by each header, as the members of a multi geometry carry their own
    // mark.
    little = *p++ == 1;
    uint32_t t = u32();
    dims = 2;
    if (t & 0x80000000u) { dims = 3; t &= 0x0FFFFFFFu; }   // EWKB Z flag
    if (t & 0x40000000u) { dims += 1; t &= 0x0FFFFFFFu; }
    // ISO codes keep the dimensions in the thousands: 1003 leaves type 3 with dims 3, and 3001
    // leaves type 1 with dims 4.
    if (t > 3000) { dims = 4; t -= 3000; }
    else if (t > 2000) { dims = 3; t -= 2000; }
    else if (t > 1000) { dims = 3; t -= 1000; }
    return t;
  }
};

bool readPoint(Reader &r, int dims, TGIS_PointSink &s) {
  TGIS_Point3D q;
  q.X = r.f64();
  q.Y = r.f64();
  if (dims >= 3) q.Z = r.f64();
  if (dims >= 4) q.M = r.f64();
  // Tested before AddPoint, so the zeros of a truncated read do not become a point.
  if (!r.ok) return false;
  if (std::isnan(q.X) && std::isnan(q.Y)) return true;   // an empty point
  s.AddPoint(q);
  return true;
}

bool readPoints(Reader &r, int dims, TGIS_PointSink &s) {
  const uint32_t n = r.u32();
  // The count is held against the bytes left before the loop starts: 1000 points of dims 2 need
  // 16000 bytes. The product is 64-bit and stays below 2^32 times 32, so it cannot overflow.
  if (!r.ok || uint64_t(n) * 8 * dims > uint64_t(r.end - r.p)) return false;
  s.AddPart();
  for (uint32_t i = 0; i < n; ++i)
    if (!readPoint(r, dims, s)) return false;
  return true;
}

bool readGeometry(Reader &r, TGIS_PointSink &s, int depth) {
  int dims = 2;
  const uint32_t t = r.header(dims);
  if (!r.ok) return false;
  switch (t) {
  case kPoint: return readPoint(r, dims, s);
  case kLine: return readPoints(r, dims, s);
  case kPolygon: {
    const uint32_t rings = r.u32();
    // A ring count that is too high ends at the first ring lacking bytes, since each ring takes at
    // least the four of its own count.
    for (uint32_t i = 0; r.ok && i < rings; ++i)
      if (!readPoints(r, dims, s)) return false;
    return r.ok;
  }
  case kMultiPoint: case kMultiLine: case kMultiPolygon: {
    // A multi geometry inside another is refused, which also limits the recursion to one level.
    if (depth > 0) return false;
    const uint32_t n = r.u32();
    for (uint32_t i = 0; r.ok && i < n; ++i) {
      if (t == kMultiPoint) {
        int d2 = 2;
        // A member point is read by the dims of its own header, not by those of the outer one.
        if (r.header(d2) != kPoint || !readPoint(r, d2, s)) return false;
      } else if (!readGeometry(r, s, depth + 1)) {
        return false;
      }
    }
    return r.ok;
  }
  default: return false;
  }
}

} // namespace

QByteArray GisShapeToWKB(const TGIS_Shape &s) {
  QByteArray b;
  if (s.IsEmpty()) return b;
  const bool z = hasZ(s);
  switch (s.ShapeType()) {
  case TGIS_ShapeType::Point:
    // The header's 5 bytes plus two or three doubles: 5 + 16 = 21, 5 + 24 = 29.
    b.reserve(z ? 29 : 21);
    putHeader(b, kPoint, z);
    putPoint(b, s.GetPoint3D(0, 0), z);
    return b;
  case TGIS_ShapeType::MultiPoint:
    putHeader(b, kMultiPoint, z);
    putU32(b, uint32_t(s.GetNumPoints()));
    for (int part = 0; part < s.GetNumParts(); ++part)
      for (int i = 0; i < s.GetPartSize(part); ++i) {
        putHeader(b, kPoint, z);
        putPoint(b, s.GetPoint3D(part, i), z);
      }
    return b;
  case TGIS_ShapeType::Arc: {
    // Filled parts are counted first because the count precedes the lines. Exactly one is written
    // as a plain line; otherwise a multi header goes in front and each line still gets its own
    // header.
    int parts = 0;
    for (int part = 0; part < s.GetNumParts(); ++part) parts += s.GetPartSize(part) > 0 ? 1 : 0;
    if (parts != 1) {
      putHeader(b, kMultiLine, z);
      putU32(b, uint32_t(parts));
    }
    for (int part = 0; part < s.GetNumParts(); ++part) {
      const int n = s.GetPartSize(part);
      if (n == 0) continue;
      putHeader(b, kLine, z);
      putU32(b, uint32_t(n));
      for (int i = 0; i < n; ++i) putPoint(b, s.GetPoint3D(part, i), z);
    }
    return b;
  }
  case TGIS_ShapeType::Polygon: {
    // Grouping rings into polygons with holes needs containment tests: OGR does that.
    const auto g = GisShapeToOGR(s);
    if (!g) return b;
    // exportToWkb writes into memory the caller provides, so the array needs its full size
    // beforehand. The ISO variant gives Z types the same codes as putHeader.
    b.resize(int(g->WkbSize()));
    g->exportToWkb(wkbNDR, reinterpret_cast<unsigned char *>(b.data()), wkbVariantIso);
    return b;
  }
  default: return b;
  }
}

// No bytes count as an empty geometry and succeed. Points are appended while reading, so after
// false the shape may already hold those before the bad spot.
bool GisWKBToShape(const QByteArray &wkb, TGIS_Shape &shape) {
  if (wkb.isEmpty()) return true;
  ShapeSink sink(shape);
  Reader r{wkb.constData(), wkb.constData() + wkb.size()};
  return readGeometry(r, sink, 0);
}

bool GisWKBToData(const char *wkb, size_t size, TGIS_ShapeData &data) {
  if (size == 0) return true;
  // Lets the same reader fill a TGIS_ShapeData without a shape in between.
  class DataSink : public TGIS_PointSink {
  public:
    explicit DataSink(TGIS_ShapeData &d) : d_(d) {}
    TGIS_ShapeType ShapeType() const override { return d_.Type; }
    void AddPart() override { GisDataAddPart(d_); }
    void AddPoint(const TGIS_Point3D &p) override { GisDataAddPoint(d_, p); }

  private:
    TGIS_ShapeData &d_;
  } sink(data);
  Reader r{wkb, wkb + size};
  return readGeometry(r, sink, 0);
}

// Looks at the header alone, so the body is not checked; too few bytes give type 0 and hence
// Unknown.
TGIS_ShapeType GisShapeTypeOfWKB(const char *wkb, size_t size) {
  Reader r{wkb, wkb + size};
  int dims = 2;
  switch (r.header(dims)) {
  case kPoint: return TGIS_ShapeType::Point;
  case kMultiPoint: return TGIS_ShapeType::MultiPoint;
  case kLine: case kMultiLine: return TGIS_ShapeType::Arc;
  case kPolygon: case kMultiPolygon: return TGIS_ShapeType::Polygon;
  default: return TGIS_ShapeType::Unknown;
  }
}

TGIS_ShapeType GisShapeTypeOfWKB(const QByteArray &wkb) { return GisShapeTypeOfWKB(wkb.constData(), size_t(wkb.size())); }
