/*
 * Converts shapes to GEOS geometries and back, with a GEOS context of its own for each thread. On
 * the way in, the parts of a polygon shape are sorted into outer rings and holes by how deeply
 * they are nested; on the way out, a possibly mixed result is flattened to its components of one
 * dimension. The results are held by owning Geom pointers, while the components found inside a
 * geometry are only borrowed from it. GEOS reports errors through a callback that stores the
 * message, and a failed conversion then throws it as an exception.
 */
#include "kit/GisGeos.h"

#include "kit/GisShape.h"
#include "kit/GisTopology.h"

#include <QString>

#include <algorithm>

namespace gisgeos {
namespace {

// The handlers get this object's address as their user data, so it must stay where it was built;
// hence no copying.
struct Context {
  GEOSContextHandle_t handle;
  QString lastError;
  Context() : handle(GEOS_init_r()) {
    GEOSContext_setErrorMessageHandler_r(handle, &Context::onError, this);
    GEOSContext_setNoticeMessageHandler_r(handle, &Context::onNotice, this);
  }
  ~Context() { GEOS_finish_r(handle); }
  Q_DISABLE_COPY(Context)
  static void onError(const char *message, void *self) { static_cast<Context *>(self)->lastError = QString::fromUtf8(message); }
  static void onNotice(const char *, void *) {}
};

// Built on a thread's first use and finished when the thread ends, so threads share neither the
// handle nor the last error.
Context &context() {
  thread_local Context c;
  return c;
}

using Ring = std::vector<double>;   // x0,y0,x1,y1,...; closed

// Copies plain x, y pairs (the two zeros say no Z and no M). The caller owns the result until it
// hands it to a ring or line, which takes it over.
GEOSCoordSequence *sequence(const double *xy, size_t count) {
  GEOSCoordSequence *s = GEOSCoordSeq_copyFromBuffer_r(Handle(), xy, unsigned(count), 0, 0);
  if (!s) Fail("Conversion of a shape");
  return s;
}

// Turns GEOS's null on failure into an exception, so that a Geom made here holds a geometry.
Geom make(GEOSGeometry *g) {
  if (!g) Fail("Conversion of a shape");
  return Geom(g);
}

// Takes the geometries out of items, whose entries are null afterwards.
Geom collection(int type, std::vector<Geom> &items) {
  std::vector<GEOSGeometry *> raw;
  for (auto &g : items) raw.push_back(g.get());
  GEOSGeometry *c = GEOSGeom_createCollection_r(Handle(), type, raw.data(), unsigned(raw.size()));
  if (!c) Fail("Conversion of a shape");
  for (auto &g : items) (void)g.release();   // owned by the collection now
  return Geom(c);
}

// Even-odd test of a point against one ring; on the ring counts as unknown (-1).
int inRing(double x, double y, const Ring &r) {
  bool inside = false;
  const size_t n = r.size() / 2;
  // j trails i by one vertex and starts at the last. In a closed ring that one equals the first,
  // so the first edge has no length and changes nothing.
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const double xi = r[2 * i], yi = r[2 * i + 1], xj = r[2 * j], yj = r[2 * j + 1];
    // Zero means the point lies on the line through the edge; the range tests below then ask
    // whether it lies between the ends.
    const double cross = (xj - xi) * (y - yi) - (x - xi) * (yj - yi);
    if (cross == 0 && std::min(xi, xj) <= x && x <= std::max(xi, xj) && std::min(yi, yj) <= y && y <= std::max(yi, yj))
      return -1;
    // Counts the edges crossed to the right of the point. The strict test on one side only counts
    // a shared vertex once and rules out level edges, so yj - yi is not zero. In a square from 0,0
    // to 4,4 the point 1,2 has only the edge at x = 4 to its right: one crossing, so inside.
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
  }
  return inside ? 1 : 0;
}

// Whether ring a lies inside ring b, judged by the first vertex of a that is not on b.
bool ringInside(const Ring &a, const Ring &b) {
  for (size_t i = 0; i + 1 < a.size(); i += 2) {
    const int r = inRing(a[i], a[i + 1], b);
    if (r >= 0) return r == 1;
  }
  // With every vertex on b there is no verdict and a counts as outside, so two equal rings do not
  // hold each other.
  return false;
}

// Shoelace sum over n points of a closed ring: positive for counter-clockwise, negative for
// clockwise. The unit square 0,0 1,0 1,1 0,1 0,0 sums to 2 and gives 1.
double signedArea(const double *xy, size_t n) {
  double s = 0;
  for (size_t i = 0; i + 1 < n; ++i) s += xy[2 * i] * xy[2 * i + 3] - xy[2 * i + 2] * xy[2 * i + 1];
  return s / 2;
}

Geom polygons(const TGIS_Shape &shape, bool *dropped) {
  std::vector<Ring> rings;
  for (int p = 0; p < shape.GetNumParts(); ++p) {
    Ring r;
    const int n = shape.GetPartSize(p);
    for (int i = 0; i < n; ++i) {
      const TGIS_Point pt = shape.GetPoint(p, i);
      if (r.size() >= 2 && r[r.size() - 2] == pt.X && r.back() == pt.Y) continue;   // repeated point
      r.push_back(pt.X);
      r.push_back(pt.Y);
    }
    // Without the closing point the size counts real corners: A, B, A shrinks to A, B, which is
    // four numbers and is dropped below.
    if (r.size() >= 4 && r[0] == r[r.size() - 2] && r[1] == r.back()) r.resize(r.size() - 2);   // open it
    if (r.size() < 6) {   // fewer than three distinct points encloses nothing
      if (n > 0 && dropped) *dropped = true;
      continue;
    }
    // GEOS takes a linear ring only when its last point repeats the first.
    r.push_back(r[0]);
    r.push_back(r[1]);
    rings.push_back(std::move(r));
  }
  // Depth of each ring: how many others hold it. Even depths are outer rings, odd ones holes of
  // the ring one level up that holds them.
  const size_t n = rings.size();
  std::vector<TGIS_Extent> box(n);
  for (size_t i = 0; i < n; ++i)
    for (size_t k = 0; k + 1 < rings[i].size(); k += 2) box[i] = GisExtentAdd(box[i], {rings[i][k], rings[i][k + 1]});
  // The box test is cheap and spares most far-apart pairs the walk over the vertices.
  auto holds = [&](size_t outer, size_t inner) {
    return outer != inner && GisIsContainExtent(box[inner], box[outer]) && ringInside(rings[inner], rings[outer]);
  };
  // An island in a lake shows the rule: land has depth 0, the lake 1, the island 2, which makes
  // two polygons, the first with one hole.
  std::vector<int> depth(n, 0);
  if (n > 1)
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n; ++j)
        if (holds(j, i)) ++depth[i];
  std::vector<Geom> polys;
  for (size_t i = 0; i < n; ++i) {
    if (depth[i] % 2) continue;
    GEOSGeometry *shell = GEOSGeom_createLinearRing_r(Handle(), sequence(rings[i].data(), rings[i].size() / 2));
    if (!shell) Fail("Conversion of a shape");
    std::vector<GEOSGeometry *> holes;
    // Asking for exactly one level deeper keeps holes of an inner island from being given to the
    // outer ring as well.
    for (size_t j = 0; j < n; ++j)
      if (depth[j] == depth[i] + 1 && holds(i, j)) {
        GEOSGeometry *h = GEOSGeom_createLinearRing_r(Handle(), sequence(rings[j].data(), rings[j].size() / 2));
        if (!h) Fail("Conversion of a shape");
        holes.push_back(h);
      }
    // The polygon takes over the shell and the holes, which until here are raw pointers.
    polys.push_back(make(GEOSGeom_createPolygon_r(Handle(), shell, holes.data(), unsigned(holes.size()))));
  }
  if (polys.empty()) return make(GEOSGeom_createEmptyPolygon_r(Handle()));
  if (polys.size() == 1) return std::move(polys[0]);
  return collection(GEOS_MULTIPOLYGON, polys);
}

Geom lines(const TGIS_Shape &shape, bool *dropped) {
  std::vector<Geom> parts;
  for (int p = 0; p < shape.GetNumParts(); ++p) {
    std::vector<double> xy;
    const int n = shape.GetPartSize(p);
    for (int i = 0; i < n; ++i) {
      const TGIS_Point pt = shape.GetPoint(p, i);
      xy.push_back(pt.X);
      xy.push_back(pt.Y);
    }
    bool distinct = false;   // a line needs two different points
    // Comparing with the first point is enough: if no later point differs from it, all are the
    // same.
    for (size_t i = 2; i + 1 < xy.size() && !distinct; i += 2) distinct = xy[i] != xy[0] || xy[i + 1] != xy[1];
    if (!distinct) {
      if (n > 0 && dropped) *dropped = true;
      continue;
    }
    parts.push_back(make(GEOSGeom_createLineString_r(Handle(), sequence(xy.data(), xy.size() / 2))));
  }
  if (parts.empty()) return make(GEOSGeom_createEmptyLineString_r(Handle()));
  if (parts.size() == 1) return std::move(parts[0]);
  return collection(GEOS_MULTILINESTRING, parts);
}

Geom points(const TGIS_Shape &shape) {
  std::vector<Geom> pts;
  for (int p = 0; p < shape.GetNumParts(); ++p)
    for (int i = 0; i < shape.GetPartSize(p); ++i) {
      const TGIS_Point pt = shape.GetPoint(p, i);
      pts.push_back(make(GEOSGeom_createPointFromXY_r(Handle(), pt.X, pt.Y)));
    }
  // A MultiPoint shape with one point stays a multipoint, so the kind of shape is kept.
  if (shape.ShapeType() == TGIS_ShapeType::Point && pts.size() == 1) return std::move(pts[0]);
  if (pts.empty())
    return make(shape.ShapeType() == TGIS_ShapeType::Point ? GEOSGeom_createEmptyPoint_r(Handle())
                                                           : GEOSGeom_createEmptyCollection_r(Handle(), GEOS_MULTIPOINT));
  return collection(GEOS_MULTIPOINT, pts);
}

void readSequence(const GEOSCoordSequence *s, std::vector<double> &xy) {
  unsigned n = 0;
  GEOSCoordSeq_getSize_r(Handle(), s, &n);
  // Sized to fit on each call, so callers can reuse one buffer without keeping old points.
  xy.resize(size_t(n) * 2);
  if (n && !GEOSCoordSeq_copyToBuffer_r(Handle(), s, xy.data(), 0, 0)) Fail("Conversion of a result");
}

void addRing(TGIS_Shape &out, const GEOSGeometry *ring, bool clockwise) {
  std::vector<double> xy;
  readSequence(GEOSGeom_getCoordSeq_r(Handle(), ring), xy);
  const size_t n = xy.size() / 2;
  // The smallest closed ring is a triangle with its first point repeated, four points.
  if (n < 4) return;
  const bool cw = signedArea(xy.data(), n) < 0;
  out.AddPart();
  for (size_t k = 0; k < n; ++k) {
    // Walks the ring backwards when its direction is not the one asked for; the closing point is
    // written too.
    const size_t i = cw == clockwise ? k : n - 1 - k;
    out.AddPoint(TGIS_Point{xy[2 * i], xy[2 * i + 1]});
  }
}

// Components of dimension dim, depth first.
void gather(const GEOSGeometry *g, int dim, std::vector<const GEOSGeometry *> &out) {
  const int type = GEOSGeomTypeId_r(Handle(), g);
  if (type == GEOS_MULTIPOINT || type == GEOS_MULTILINESTRING || type == GEOS_MULTIPOLYGON ||
      type == GEOS_GEOMETRYCOLLECTION) {
    const int n = GEOSGetNumGeometries_r(Handle(), g);
    for (int i = 0; i < n; ++i) gather(GEOSGetGeometryN_r(Handle(), g, i), dim, out);
    return;
  }
  if (GEOSisEmpty_r(Handle(), g)) return;
  // Lines and linear rings both count as dimension 1.
  const int d = type == GEOS_POINT ? 0 : (type == GEOS_POLYGON ? 2 : 1);
  if (d == dim) out.push_back(g);
}

// Gives -1 when nothing but empty components is found; a later, higher dimension overwrites a
// lower one.
int highest(const GEOSGeometry *g) {
  int best = -1;
  for (int d = 0; d <= 2; ++d) {
    std::vector<const GEOSGeometry *> c;
    gather(g, d, c);
    if (!c.empty()) best = d;
  }
  return best;
}

} // namespace

GEOSContextHandle_t Handle() { return context().handle; }

// Throws in every case. The stored message is cleared first, so that a later failure without a
// message of its own does not repeat this one.
void Fail(const char *what) {
  const QString err = context().lastError;
  context().lastError.clear();
  throw EGIS_TopologyException(err.isEmpty() ? QStringLiteral("%1 failed").arg(QLatin1String(what))
                                             : QStringLiteral("%1 failed: %2").arg(QLatin1String(what), err));
}

// Uses the handle of the thread that destroys the geometry.
void GeomDeleter::operator()(GEOSGeometry *g) const {
  if (g) GEOSGeom_destroy_r(Handle(), g);
}

// Sets dropped when a part with points was too poor to form a ring or line; an empty part does not
// count, and point shapes leave it false.
Geom ToGeos(const TGIS_Shape &shape, bool *dropped) {
  if (dropped) *dropped = false;
  switch (shape.ShapeType()) {
  case TGIS_ShapeType::Polygon: return polygons(shape, dropped);
  case TGIS_ShapeType::Arc: return lines(shape, dropped);
  case TGIS_ShapeType::Point:
  case TGIS_ShapeType::MultiPoint: return points(shape);
  default: return make(GEOSGeom_createEmptyCollection_r(Handle(), GEOS_GEOMETRYCOLLECTION));
  }
}

// A negative dimension picks the highest one present: an intersection made of an area and a
// touching line comes back as the area alone. Null means that nothing of the dimension was found.
std::unique_ptr<TGIS_Shape> FromGeos(const GEOSGeometry *g, int dimension) {
  if (!g) return nullptr;
  if (dimension < 0) dimension = highest(g);
  if (dimension < 0) return nullptr;
  std::vector<const GEOSGeometry *> parts;
  gather(g, dimension, parts);
  if (parts.empty()) return nullptr;
  std::unique_ptr<TGIS_Shape> out;
  if (dimension == 0) {
    out = std::make_unique<TGIS_Shape>(parts.size() == 1 ? TGIS_ShapeType::Point : TGIS_ShapeType::MultiPoint);
    for (const GEOSGeometry *p : parts) {
      double x = 0, y = 0;
      GEOSGeomGetX_r(Handle(), p, &x);
      GEOSGeomGetY_r(Handle(), p, &y);
      out->AddPoint(TGIS_Point{x, y});
    }
  } else if (dimension == 1) {
    out = std::make_unique<TGIS_Shape>(TGIS_ShapeType::Arc);
    std::vector<double> xy;
    for (const GEOSGeometry *l : parts) {
      readSequence(GEOSGeom_getCoordSeq_r(Handle(), l), xy);
      out->AddPart();
      for (size_t i = 0; i + 1 < xy.size(); i += 2) out->AddPoint(TGIS_Point{xy[i], xy[i + 1]});
    }
  } else {
    out = std::make_unique<TGIS_Shape>(TGIS_ShapeType::Polygon);
    for (const GEOSGeometry *p : parts) {
      // Outer rings are written clockwise and holes counter-clockwise, whichever way GEOS returned
      // them.
      addRing(*out, GEOSGetExteriorRing_r(Handle(), p), true);
      const int holes = GEOSGetNumInteriorRings_r(Handle(), p);
      for (int h = 0; h < holes; ++h) addRing(*out, GEOSGetInteriorRingN_r(Handle(), p, h), false);
    }
  }
  // Can still be empty here, since addRing leaves out rings that are too short.
  return out->IsEmpty() ? nullptr : std::move(out);
}

// Appends to out without clearing it or removing duplicates. Single points are taken as they are,
// a shared stretch of line gives its two ends, and areas are ignored.
void CollectCrossings(const GEOSGeometry *g, std::vector<TGIS_Point> &out) {
  std::vector<const GEOSGeometry *> pts, lns;
  gather(g, 0, pts);
  gather(g, 1, lns);
  for (const GEOSGeometry *p : pts) {
    double x = 0, y = 0;
    GEOSGeomGetX_r(Handle(), p, &x);
    GEOSGeomGetY_r(Handle(), p, &y);
    out.push_back({x, y});
  }
  std::vector<double> xy;
  for (const GEOSGeometry *l : lns) {
    readSequence(GEOSGeom_getCoordSeq_r(Handle(), l), xy);
    if (xy.size() < 4) continue;
    out.push_back({xy[0], xy[1]});
    out.push_back({xy[xy.size() - 2], xy.back()});
  }
}

} // namespace gisgeos
