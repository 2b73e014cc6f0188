#pragma once
// Topology of shapes over GEOS: union, intersection, difference, buffer, relations, crossing
// points, splitting and repair. Shapes are converted to GEOS at each call (polygon parts read
// even-odd: a ring inside an odd number of rings is a hole) and results come back as free
// shapes: outer rings clockwise, holes counter-clockwise, rings closed. A result keeps the uid,
// layer reference, attributes and own parameters of the first shape it came from.
//
// Each thread uses its own GEOS context, so topology objects may be used on any thread (one
// object per thread).
#include "kit/GisException.h"
#include "kit/GisTypes.h"
#include "platform/Property.h"

#include <QString>

#include <memory>
#include <vector>

class TGIS_Shape;

// A topology operation that GEOS refused (typically on an invalid shape without repair).
class EGIS_TopologyException : public EGIS_Exception {
public:
  using EGIS_Exception::EGIS_Exception;
};

class TGIS_Topology {
public:
  // Takes the program-wide default for repairing shapes (GisTopologyDefaultForceShapeFixing).
  TGIS_Topology();

  // Repair (make valid) polygon shapes before every operation.
  MIRVALO_PROPERTY(bool, ForceShapeFixing, forceFix_)

  // Tolerance in map units for Union and Difference (0, the default, is none): the second
  // input's vertices are first snapped onto the first input's vertices and segments within the
  // tolerance (GEOS snapping), so that outlines drawn by hand that nearly meet are treated as
  // meeting. Nothing else uses it; relations and crossings stay exact.
  double Tolerance() const { return tolerance_; }
  void SetTolerance(double tolerance) { tolerance_ = tolerance > 0 ? tolerance : 0; }

  // Set operations; null when the result is empty. The result has the dimension the operation
  // keeps: a union the highest of its inputs, a difference that of a, an intersection the lower
  // of the two (two polygons that only touch give null); lower-dimension leftovers are dropped.
  std::unique_ptr<TGIS_Shape> Union(const TGIS_Shape &a, const TGIS_Shape &b) const;
  // Cascaded union of a list (null shapes are skipped); fix repairs each shape first whatever
  // ForceShapeFixing says.
  std::unique_ptr<TGIS_Shape> UnionOnList(const std::vector<const TGIS_Shape *> &shapes, bool fix = false) const;
  std::unique_ptr<TGIS_Shape> Intersection(const TGIS_Shape &a, const TGIS_Shape &b) const;
  std::unique_ptr<TGIS_Shape> Difference(const TGIS_Shape &a, const TGIS_Shape &b) const;
  std::unique_ptr<TGIS_Shape> SymmetricalDifference(const TGIS_Shape &a, const TGIS_Shape &b) const;
  // The area within distance of a point, line or polygon (negative shrinks polygons); null
  // when nothing is left.
  std::unique_ptr<TGIS_Shape> Buffer(const TGIS_Shape &shape, double distance, int quadrantSegments = 8) const;

  // Relations. A DE-9IM mask shorter than nine characters is padded with "*" ("FF*FF").
  bool Contains(const TGIS_Shape &a, const TGIS_Shape &b) const;
  bool Within(const TGIS_Shape &a, const TGIS_Shape &b) const;
  bool Intersect(const TGIS_Shape &a, const TGIS_Shape &b) const;
  bool Disjoint(const TGIS_Shape &a, const TGIS_Shape &b) const;
  bool Touch(const TGIS_Shape &a, const TGIS_Shape &b) const;
  bool Relate(const TGIS_Shape &a, const TGIS_Shape &b, const QString &de9im) const;
  // The DE-9IM matrix of two shapes ("212101212").
  QString RelateMatrix(const TGIS_Shape &a, const TGIS_Shape &b) const;

  // The points where a line crosses or touches another line or the outline of a shape, in
  // order along the line, each once; where the two run together, the ends of the shared stretch.
  std::vector<TGIS_Point> CrossingPoints(const TGIS_Shape &line, const TGIS_Shape &other) const;

  // Splits a polygon by a line: the outline is noded with the line and polygonized, and the
  // pieces inside the polygon are kept (holes stay holes). A line that does not cut across gives
  // the polygon as its only piece; an empty list for an empty polygon or a non-line cutter.
  std::vector<std::unique_ptr<TGIS_Shape>> SplitByArc(const TGIS_Shape &polygon, const TGIS_Shape &line,
                                                      bool fix = false) const;
  // One shape per part: each outer ring with its holes, each line part, each point.
  std::vector<std::unique_ptr<TGIS_Shape>> SplitToSingleParts(const TGIS_Shape &shape) const;

  // Repair: a valid copy of the shape (self-crossings resolved, degenerate parts dropped);
  // changed tells whether anything had to change. Null when nothing valid is left.
  std::unique_ptr<TGIS_Shape> FixShape(const TGIS_Shape &shape, bool *changed = nullptr) const;
  // The thorough repair: an invalid polygon is rebuilt from its ring structure (outer rings
  // united, holes taken away) and parts that collapse to lines or points are dropped, so the
  // result is purely areal. Other shapes are repaired as by FixShape. Null when nothing is left.
  std::unique_ptr<TGIS_Shape> FixShapeEx(const TGIS_Shape &shape) const;
  // Whether GEOS holds the shape valid; reason receives why not.
  bool IsValid(const TGIS_Shape &shape, QString *reason = nullptr) const;

private:
  bool forceFix_;
  double tolerance_ = 0;
};

// One shape prepared once for many relation tests against it (GEOS prepared geometry), such as
// many positions against one area, or for clipping many shapes to it. Not to be shared between
// threads; the shape must outlive it.
class TGIS_TopologyPrepared {
public:
  explicit TGIS_TopologyPrepared(const TGIS_Shape &shape);
  ~TGIS_TopologyPrepared();
  Q_DISABLE_COPY(TGIS_TopologyPrepared)

  // The relation "T********": the interiors of the prepared shape and of the other meet. For a
  // point that is "strictly inside" (a point on the outline does not count).
  bool InteriorsMeet(const TGIS_Shape &other) const;
  bool InteriorsMeet(const TGIS_Point &point) const;
  // Whether the two share any point at all (outlines included), as TGIS_Topology::Intersect.
  bool Intersects(const TGIS_Shape &other) const;
  // The intersection of the prepared shape with other, as TGIS_Topology::Intersection gives it
  // (keeping the prepared shape's uid, layer and attributes); null at once, without the
  // overlay, when the two do not meet.
  std::unique_ptr<TGIS_Shape> Intersection(const TGIS_Shape &other) const;
  // The same with a shape prepared once for many such calls, straight from the overlay (null
  // when the result is empty): for shapes that mostly meet, where the test first costs more
  // than it saves.
  std::unique_ptr<TGIS_Shape> Intersection(const TGIS_TopologyPrepared &other) const;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The repair default of topology objects made from now on.
void GisTopologySetDefaultForceShapeFixing(bool on);
bool GisTopologyDefaultForceShapeFixing();

// The relate of shapes and layer loops (TGIS_Shape::Relate).
bool GisTopologyRelate(const TGIS_Shape &a, const TGIS_Shape &b, const QString &de9im);
