/*
 * Runs overlay operations, spatial tests, splitting and repair on shapes by way of GEOS. A shape
 * is converted with ToGeos, polygons are repaired first where asked for, the GEOS call is made,
 * and FromGeos turns the result back into a shape that adopt dresses with the attributes of an
 * input shape. Failures reported by GEOS go to Fail with a short text naming the operation.
 * TGIS_Topology converts its shapes on every call, while TGIS_TopologyPrepared converts one shape
 * once and tests many others against it.
 */
#include "kit/GisTopology.h"

#include "kit/GisGeos.h"
#include "kit/GisParams.h"
#include "kit/GisShape.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {
// Read when a TGIS_Topology is constructed, so changing it affects objects made later and leaves
// existing ones alone.
std::atomic<bool> g_defaultForceFix{false};

using namespace gisgeos;

// The dimension tells FromGeos what kind of result is wanted, and callers combine two of them with
// min or max. Other shape types give -1, which loses against every real dimension in a max.
int dimensionOf(TGIS_ShapeType t) {
  switch (t) {
  case TGIS_ShapeType::Point:
  case TGIS_ShapeType::MultiPoint: return 0;
  case TGIS_ShapeType::Arc: return 1;
  case TGIS_ShapeType::Polygon: return 2;
  default: return -1;
  }
}

// The result as a shape that keeps the uid, layer, attributes and parameters of origin.
std::unique_ptr<TGIS_Shape> adopt(std::unique_ptr<TGIS_Shape> geometry, const TGIS_Shape &origin) {
  if (!geometry) return nullptr;
  auto out = origin.CreateCopy();
  std::unique_ptr<TGIS_ParamsSectionVector> params;
  // The parameters are copied separately and set after Assign, so the result ends up with those of
  // origin whatever Assign does to them. When origin has none, the result is given none.
  if (origin.Params()) params = std::make_unique<TGIS_ParamsSectionVector>(*origin.Params());
  out->Assign(*geometry);
  out->SetParams(std::move(params));
  return out;
}

// Short masks are filled up with "*", which matches anything: "T*F" becomes "T*F******". A longer
// mask keeps its length, and Relate rejects it.
QString padMask(const QString &mask) {
  QString m = mask.trimmed().toUpper();
  while (m.size() < 9) m += QLatin1Char('*');
  return m;
}
} // namespace

void GisTopologySetDefaultForceShapeFixing(bool on) { g_defaultForceFix = on; }
bool GisTopologyDefaultForceShapeFixing() { return g_defaultForceFix; }

TGIS_Topology::TGIS_Topology() : forceFix_(g_defaultForceFix) {}

namespace {
// A shape as GEOS geometry, repaired first when asked to (polygons only).
Geom prepare(const TGIS_Shape &s, bool fix) {
  Geom g = ToGeos(s);
  if (fix && s.ShapeType() == TGIS_ShapeType::Polygon && !GEOSisValid_r(Handle(), g.get())) {
    Geom v(GEOSMakeValid_r(Handle(), g.get()));
    if (!v) Fail("Repair of a shape");
    return v;
  }
  return g;
}

// Shared path of the two-shape operations. The result carries the attributes of a, so the order of
// the arguments matters even where the geometry is symmetrical. Callers that pass no tolerance get
// no snapping.
std::unique_ptr<TGIS_Shape> binary(const TGIS_Shape &a, const TGIS_Shape &b, bool fix, int dim,
                                   GEOSGeometry *(*op)(GEOSContextHandle_t, const GEOSGeometry *, const GEOSGeometry *),
                                   const char *what, double tolerance = 0) {
  Geom ga = prepare(a, fix), gb = prepare(b, fix);
  if (tolerance > 0 && !GEOSisEmpty_r(Handle(), ga.get()) && !GEOSisEmpty_r(Handle(), gb.get())) {
    // Only b is moved, onto a; a keeps its coordinates. This closes slivers between outlines that
    // nearly coincide, and it is skipped when either shape is empty.
    Geom snapped(GEOSSnap_r(Handle(), gb.get(), ga.get(), tolerance));
    if (!snapped) Fail(what);
    // Snapping may fold a ring onto itself; such a polygon is repaired before the operation.
    if (b.ShapeType() == TGIS_ShapeType::Polygon && !GEOSisValid_r(Handle(), snapped.get())) {
      Geom valid(GEOSMakeValid_r(Handle(), snapped.get()));
      if (!valid) Fail(what);
      snapped = std::move(valid);
    }
    gb = std::move(snapped);
  }
  Geom r(op(Handle(), ga.get(), gb.get()));
  if (!r) Fail(what);
  return adopt(FromGeos(r.get(), dim), a);
}
} // namespace

std::unique_ptr<TGIS_Shape> TGIS_Topology::Union(const TGIS_Shape &a, const TGIS_Shape &b) const {
  return binary(a, b, forceFix_, std::max(dimensionOf(a.ShapeType()), dimensionOf(b.ShapeType())), GEOSUnion_r,
                "Union of shapes", tolerance_);
}

// Merges all shapes in one pass instead of pair by pair. Null entries are skipped, the attributes
// come from the first shape that is not null, and a list without shapes gives null. The snapping
// tolerance is not used here.
std::unique_ptr<TGIS_Shape> TGIS_Topology::UnionOnList(const std::vector<const TGIS_Shape *> &shapes, bool fix) const {
  std::vector<GEOSGeometry *> parts;
  const TGIS_Shape *first = nullptr;
  int dim = -1;
  try {
    for (const TGIS_Shape *s : shapes) {
      if (!s) continue;
      if (!first) first = s;
      dim = std::max(dim, dimensionOf(s->ShapeType()));
      // The collection call below needs raw pointers, so ownership leaves the Geom here. Until
      // that call succeeds the parts must be freed by hand, which is why a failing conversion is
      // caught, cleaned up after and thrown on.
      parts.push_back(prepare(*s, fix || forceFix_).release());
    }
  } catch (...) {
    for (auto *g : parts) GEOSGeom_destroy_r(Handle(), g);
    throw;
  }
  if (!first) return nullptr;
  Geom all(GEOSGeom_createCollection_r(Handle(), GEOS_GEOMETRYCOLLECTION, parts.data(), unsigned(parts.size())));
  if (!all) {
    for (auto *g : parts) GEOSGeom_destroy_r(Handle(), g);
    Fail("Union of shapes");
  }
  Geom r(GEOSUnaryUnion_r(Handle(), all.get()));
  if (!r) Fail("Union of shapes");
  return adopt(FromGeos(r.get(), dim), *first);
}

std::unique_ptr<TGIS_Shape> TGIS_Topology::Intersection(const TGIS_Shape &a, const TGIS_Shape &b) const {
  // The lower dimension counts, because a common part cannot exceed it: a line (1) cut with a
  // polygon (2) asks for a line.
  return binary(a, b, forceFix_, std::min(dimensionOf(a.ShapeType()), dimensionOf(b.ShapeType())),
                GEOSIntersection_r, "Intersection of shapes");
}

std::unique_ptr<TGIS_Shape> TGIS_Topology::Difference(const TGIS_Shape &a, const TGIS_Shape &b) const {
  return binary(a, b, forceFix_, dimensionOf(a.ShapeType()), GEOSDifference_r, "Difference of shapes",
                tolerance_);
}

std::unique_ptr<TGIS_Shape> TGIS_Topology::SymmetricalDifference(const TGIS_Shape &a, const TGIS_Shape &b) const {
  return binary(a, b, forceFix_, std::max(dimensionOf(a.ShapeType()), dimensionOf(b.ShapeType())), GEOSSymDifference_r,
                "Symmetrical difference of shapes");
}

// The result is asked for as an area whatever the input is, since even a buffered point is a
// polygon. Each quarter circle gets quadrantSegments pieces, so 8 gives 32 around a point; values
// below 1 count as 1.
std::unique_ptr<TGIS_Shape> TGIS_Topology::Buffer(const TGIS_Shape &shape, double distance, int quadrantSegments) const {
  Geom g = prepare(shape, forceFix_);
  Geom r(GEOSBuffer_r(Handle(), g.get(), distance, std::max(1, quadrantSegments)));
  if (!r) Fail("Buffer of a shape");
  return adopt(FromGeos(r.get(), 2), shape);
}

namespace {
bool predicate(const TGIS_Shape &a, const TGIS_Shape &b, bool fix,
               char (*op)(GEOSContextHandle_t, const GEOSGeometry *, const GEOSGeometry *), const char *what) {
  Geom ga = prepare(a, fix), gb = prepare(b, fix);
  // GEOS predicates answer 0 for no, 1 for yes and 2 for an error. The 2 must be caught before the
  // comparison, or a failure would read as a plain no.
  const char r = op(Handle(), ga.get(), gb.get());
  if (r == 2) Fail(what);
  return r == 1;
}
} // namespace

// By the GEOS rule the interiors must share a point, so a polygon does not contain a point lying
// on its outline. Within is the same test with the arguments exchanged.
bool TGIS_Topology::Contains(const TGIS_Shape &a, const TGIS_Shape &b) const {
  return predicate(a, b, forceFix_, GEOSContains_r, "Containment of shapes");
}
bool TGIS_Topology::Within(const TGIS_Shape &a, const TGIS_Shape &b) const {
  return predicate(a, b, forceFix_, GEOSWithin_r, "Containment of shapes");
}
bool TGIS_Topology::Intersect(const TGIS_Shape &a, const TGIS_Shape &b) const {
  return predicate(a, b, forceFix_, GEOSIntersects_r, "Intersection test of shapes");
}
bool TGIS_Topology::Disjoint(const TGIS_Shape &a, const TGIS_Shape &b) const {
  return predicate(a, b, forceFix_, GEOSDisjoint_r, "Intersection test of shapes");
}
bool TGIS_Topology::Touch(const TGIS_Shape &a, const TGIS_Shape &b) const {
  return predicate(a, b, forceFix_, GEOSTouches_r, "Touch test of shapes");
}

// Tests the shapes against a DE-9IM mask. The mask is checked before any geometry is converted, so
// a bad one gives its own exception rather than a GEOS error. The mask "T" is padded to
// "T********" and asks only that the interiors meet.
bool TGIS_Topology::Relate(const TGIS_Shape &a, const TGIS_Shape &b, const QString &de9im) const {
  const QByteArray mask = padMask(de9im).toLatin1();
  if (mask.size() != 9)
    throw EGIS_TopologyException(QStringLiteral("Not a DE-9IM mask: \"%1\"").arg(de9im));
  for (char c : mask)
    if (!strchr("TF*012", c)) throw EGIS_TopologyException(QStringLiteral("Not a DE-9IM mask: \"%1\"").arg(de9im));
  Geom ga = prepare(a, forceFix_), gb = prepare(b, forceFix_);
  const char r = GEOSRelatePattern_r(Handle(), ga.get(), gb.get(), mask.constData());
  if (r == 2) Fail("Relation of shapes");
  return r == 1;
}

QString TGIS_Topology::RelateMatrix(const TGIS_Shape &a, const TGIS_Shape &b) const {
  Geom ga = prepare(a, forceFix_), gb = prepare(b, forceFix_);
  char *m = GEOSRelate_r(Handle(), ga.get(), gb.get());
  if (!m) Fail("Relation of shapes");
  const QString out = QString::fromLatin1(m);
  // The text belongs to GEOS and has to be released with its own function, after it has been
  // copied into the QString.
  GEOSFree_r(Handle(), m);
  return out;
}

// Returns the points where the line meets the other shape, sorted by distance along the line. The
// line itself is not repaired; a polygon on the other side is when the option is on. An empty
// shape on either side gives an empty list.
std::vector<TGIS_Point> TGIS_Topology::CrossingPoints(const TGIS_Shape &line, const TGIS_Shape &other) const {
  std::vector<TGIS_Point> out;
  Geom gl = prepare(line, false);
  Geom go = prepare(other, forceFix_);
  if (GEOSisEmpty_r(Handle(), gl.get()) || GEOSisEmpty_r(Handle(), go.get())) return out;
  // Crossings with an area are crossings with its outline.
  Geom outline;
  const GEOSGeometry *target = go.get();
  if (other.ShapeType() == TGIS_ShapeType::Polygon) {
    // Intersecting with the area itself would give the stretches of line inside it, not the places
    // where the line goes in and out.
    outline.reset(GEOSBoundary_r(Handle(), go.get()));
    if (!outline) Fail("Crossing points");
    target = outline.get();
  }
  Geom x(GEOSIntersection_r(Handle(), gl.get(), target));
  if (!x) Fail("Crossing points");
  std::vector<TGIS_Point> pts;
  CollectCrossings(x.get(), pts);
  // Along the line, each point once.
  std::vector<std::pair<double, TGIS_Point>> ordered;
  for (const TGIS_Point &p : pts) {
    Geom gp(GEOSGeom_createPointFromXY_r(Handle(), p.X, p.Y));
    // The sort key is the distance from the start of the line to the point. On a line from (0, 0)
    // to (10, 0), crossings found at x = 7 and x = 2 come out as 2, then 7.
    ordered.push_back({GEOSProject_r(Handle(), gl.get(), gp.get()), p});
  }
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto &l, const auto &r) { return l.first < r.first; });
  for (const auto &entry : ordered) {
    const TGIS_Point &p = entry.second;
    const bool seen = std::any_of(out.begin(), out.end(), [&](const TGIS_Point &q) {
      // The tolerance grows with the coordinate, since large values carry fewer decimals: at X =
      // 500000 it is 0.0005, and for values up to 1 it is 1e-9. Each point is compared with all
      // those kept so far, not just the previous one.
      return std::abs(q.X - p.X) <= 1e-9 * std::max(1.0, std::abs(p.X)) &&
             std::abs(q.Y - p.Y) <= 1e-9 * std::max(1.0, std::abs(p.Y));
    });
    if (!seen) out.push_back(p);
  }
  return out;
}

// Cuts a polygon along a line by building new faces from the outline and the line together. The
// result is empty when the types are not polygon and arc. A line that does not cut right through
// separates nothing, so the polygon comes back as one piece.
std::vector<std::unique_ptr<TGIS_Shape>> TGIS_Topology::SplitByArc(const TGIS_Shape &polygon, const TGIS_Shape &line,
                                                                   bool fix) const {
  std::vector<std::unique_ptr<TGIS_Shape>> out;
  if (polygon.ShapeType() != TGIS_ShapeType::Polygon || line.ShapeType() != TGIS_ShapeType::Arc) return out;
  Geom gp = prepare(polygon, fix || forceFix_);
  Geom gl = prepare(line, false);
  if (GEOSisEmpty_r(Handle(), gp.get())) return out;
  Geom outline(GEOSBoundary_r(Handle(), gp.get()));
  if (!outline) Fail("Split of a shape");
  Geom both(GEOSUnion_r(Handle(), outline.get(), gl.get()));   // nodes the outline with the line
  if (!both) Fail("Split of a shape");
  const GEOSGeometry *in[] = {both.get()};
  Geom faces(GEOSPolygonize_r(Handle(), in, 1));
  if (!faces) Fail("Split of a shape");
  const GEOSPreparedGeometry *pp = GEOSPrepare_r(Handle(), gp.get());
  if (!pp) Fail("Split of a shape");
  // Frees the prepared geometry on every way out, including exceptions. It is declared after gp
  // and therefore destroyed before it, as the prepared form refers to gp.
  struct PrepFree {
    const GEOSPreparedGeometry *p;
    ~PrepFree() { GEOSPreparedGeom_destroy_r(Handle(), p); }
  } pf{pp};
  const int n = GEOSGetNumGeometries_r(Handle(), faces.get());
  for (int i = 0; i < n; ++i) {
    const GEOSGeometry *face = GEOSGetGeometryN_r(Handle(), faces.get(), i);
    // One point inside the face is enough to decide, since faces do not cross the polygon's
    // outline. The face pointer itself belongs to faces and must not be freed.
    Geom inner(GEOSPointOnSurface_r(Handle(), face));
    if (!inner) Fail("Split of a shape");
    // Faces that fill holes of the polygon lie outside it.
    if (GEOSPreparedContains_r(Handle(), pp, inner.get()) != 1) continue;
    if (auto s = FromGeos(face, 2)) out.push_back(adopt(std::move(s), polygon));
  }
  return out;
}

// Gives one shape per part, each with a copy of the attributes. Nothing is repaired, and a part
// that FromGeos cannot turn into a shape is left out.
std::vector<std::unique_ptr<TGIS_Shape>> TGIS_Topology::SplitToSingleParts(const TGIS_Shape &shape) const {
  std::vector<std::unique_ptr<TGIS_Shape>> out;
  Geom g = prepare(shape, false);
  const int dim = dimensionOf(shape.ShapeType());
  const int n = GEOSGetNumGeometries_r(Handle(), g.get());
  for (int i = 0; i < n; ++i) {
    auto s = FromGeos(GEOSGetGeometryN_r(Handle(), g.get(), i), dim);
    if (!s) continue;
    // A single point of a multipoint stays of the multipoint type.
    if (shape.ShapeType() == TGIS_ShapeType::MultiPoint && s->ShapeType() != TGIS_ShapeType::MultiPoint) {
      auto mp = std::make_unique<TGIS_Shape>(TGIS_ShapeType::MultiPoint);
      mp->AddPoint(s->GetPoint(0, 0));
      s = std::move(mp);
    }
    out.push_back(adopt(std::move(s), shape));
  }
  return out;
}

// Repairs a shape of any type. A part dropped by the conversion counts as a change even when the
// remaining geometry is valid. Without changes a plain copy is returned, so the coordinates do not
// make the trip through GEOS and back.
std::unique_ptr<TGIS_Shape> TGIS_Topology::FixShape(const TGIS_Shape &shape, bool *changed) const {
  bool dropped = false;
  Geom g = ToGeos(shape, &dropped);
  bool fixed = dropped;
  if (!GEOSisValid_r(Handle(), g.get())) {
    Geom v(GEOSMakeValid_r(Handle(), g.get()));
    if (!v) Fail("Repair of a shape");
    g = std::move(v);
    fixed = true;
  }
  if (changed) *changed = fixed;
  if (!fixed) return shape.CreateCopy();
  return adopt(FromGeos(g.get(), dimensionOf(shape.ShapeType())), shape);
}

// For polygons this repairs by structure: shells are merged and holes cut out of them, and parts
// that collapse to lines or points are dropped. Other types go through FixShape. A valid but empty
// polygon gives null rather than a copy.
std::unique_ptr<TGIS_Shape> TGIS_Topology::FixShapeEx(const TGIS_Shape &shape) const {
  if (shape.ShapeType() != TGIS_ShapeType::Polygon) return FixShape(shape);
  bool dropped = false;
  Geom g = ToGeos(shape, &dropped);
  if (!dropped && GEOSisValid_r(Handle(), g.get())) return GEOSisEmpty_r(Handle(), g.get()) ? nullptr : shape.CreateCopy();
  GEOSMakeValidParams *params = GEOSMakeValidParams_create_r(Handle());
  if (!params) Fail("Repair of a shape");
  GEOSMakeValidParams_setMethod_r(Handle(), params, GEOS_MAKE_VALID_STRUCTURE);
  GEOSMakeValidParams_setKeepCollapsed_r(Handle(), params, 0);
  Geom v(GEOSMakeValidWithParams_r(Handle(), g.get(), params));
  // Released before the result is checked, so a failed repair does not leak the parameters.
  GEOSMakeValidParams_destroy_r(Handle(), params);
  if (!v) Fail("Repair of a shape");
  return adopt(FromGeos(v.get(), 2), shape);
}

bool TGIS_Topology::IsValid(const TGIS_Shape &shape, QString *reason) const {
  bool dropped = false;
  Geom g = ToGeos(shape, &dropped);
  char *why = GEOSisValidReason_r(Handle(), g.get());
  const QString text = why ? QString::fromLatin1(why) : QString();
  if (why) GEOSFree_r(Handle(), why);
  // GEOS gives its verdict as text, and a valid shape has exactly this one. A part dropped by the
  // conversion makes the shape invalid all the same and takes precedence in the reason.
  const bool valid = !dropped && text == QLatin1String("Valid Geometry");
  if (reason) *reason = valid ? QString() : (dropped ? QStringLiteral("Degenerate part") : text);
  return valid;
}

// Origin is borrowed, not owned: the shape must outlive the prepared object, since intersections
// read its type and attributes. Prepared refers to Geometry, and the destructor body frees it
// before the members go.
struct TGIS_TopologyPrepared::Impl {
  const TGIS_Shape *Origin = nullptr;
  Geom Geometry;
  const GEOSPreparedGeometry *Prepared = nullptr;
  ~Impl() {
    if (Prepared) GEOSPreparedGeom_destroy_r(Handle(), Prepared);
  }
};

// The shape is converted as it stands; the repair option of TGIS_Topology has no effect here.
TGIS_TopologyPrepared::TGIS_TopologyPrepared(const TGIS_Shape &shape) : impl_(std::make_unique<Impl>()) {
  impl_->Origin = &shape;
  impl_->Geometry = ToGeos(shape);
  impl_->Prepared = GEOSPrepare_r(Handle(), impl_->Geometry.get());
  if (!impl_->Prepared) Fail("Preparing a shape");
}

// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
TGIS_TopologyPrepared::~TGIS_TopologyPrepared() = default;

bool TGIS_TopologyPrepared::InteriorsMeet(const TGIS_Point &point) const {
  // A point has no outline: its interior meets the shape's exactly when the shape holds it
  // properly.
  Geom p(GEOSGeom_createPointFromXY_r(Handle(), point.X, point.Y));
  if (!p) Fail("Relation of shapes");
  const char r = GEOSPreparedContainsProperly_r(Handle(), impl_->Prepared, p.get());
  if (r == 2) Fail("Relation of shapes");
  return r == 1;
}

bool TGIS_TopologyPrepared::InteriorsMeet(const TGIS_Shape &other) const {
  // A single point takes the overload above, which uses the prepared geometry; other shapes need
  // the full relation on the plain one.
  if (other.ShapeType() == TGIS_ShapeType::Point && other.GetNumPoints() == 1)
    return InteriorsMeet(other.GetFirstPoint());
  Geom g = ToGeos(other);
  const char r = GEOSRelatePattern_r(Handle(), impl_->Geometry.get(), g.get(), "T********");
  if (r == 2) Fail("Relation of shapes");
  return r == 1;
}

// Touching outlines count as meeting here, unlike in InteriorsMeet.
bool TGIS_TopologyPrepared::Intersects(const TGIS_Shape &other) const {
  Geom g = ToGeos(other);
  const char r = GEOSPreparedIntersects_r(Handle(), impl_->Prepared, g.get());
  if (r == 2) Fail("Relation of shapes");
  return r == 1;
}

std::unique_ptr<TGIS_Shape> TGIS_TopologyPrepared::Intersection(const TGIS_Shape &other) const {
  Geom g = ToGeos(other);
  // The prepared test is cheap compared with the overlay, so shapes that do not meet are answered
  // with null before any intersection is computed.
  const char meet = GEOSPreparedIntersects_r(Handle(), impl_->Prepared, g.get());
  if (meet == 2) Fail("Intersection of shapes");
  if (meet == 0) return nullptr;
  Geom r(GEOSIntersection_r(Handle(), impl_->Geometry.get(), g.get()));
  if (!r) Fail("Intersection of shapes");
  const int dim = std::min(dimensionOf(impl_->Origin->ShapeType()), dimensionOf(other.ShapeType()));
  return adopt(FromGeos(r.get(), dim), *impl_->Origin);
}

// Both sides are already converted, so intersecting many pairs does not repeat that work. The
// attributes come from this object's shape, not from the other's.
std::unique_ptr<TGIS_Shape> TGIS_TopologyPrepared::Intersection(const TGIS_TopologyPrepared &other) const {
  Geom r(GEOSIntersection_r(Handle(), impl_->Geometry.get(), other.impl_->Geometry.get()));
  if (!r) Fail("Intersection of shapes");
  const int dim = std::min(dimensionOf(impl_->Origin->ShapeType()), dimensionOf(other.impl_->Origin->ShapeType()));
  return adopt(FromGeos(r.get(), dim), *impl_->Origin);
}

bool GisTopologyRelate(const TGIS_Shape &a, const TGIS_Shape &b, const QString &de9im) {
  // The temporary object picks up the current default for repairing shapes.
  return TGIS_Topology().Relate(a, b, de9im);
}
