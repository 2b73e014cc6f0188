#pragma once
// The kit's bridge to the GEOS C API: one reentrant context per thread, owned geometries, and
// conversion of shapes to and from GEOS. Internal to the kit.
#include <geos_c.h>

#include <memory>
#include <vector>

#include "kit/GisTypes.h"

class TGIS_Shape;

namespace gisgeos {

// The calling thread's GEOS context (made on first use, finished when the thread ends).
GEOSContextHandle_t Handle();
// Throws EGIS_TopologyException with what and the thread's last GEOS error.
[[noreturn]] void Fail(const char *what);

struct GeomDeleter {
  void operator()(GEOSGeometry *g) const;
};
using Geom = std::unique_ptr<GEOSGeometry, GeomDeleter>;

// A shape as GEOS geometry of its kind (points, lines, polygons with their holes; a single part
// gives a simple geometry, more a multi-geometry). Parts too short for their kind are left out;
// dropped (when given) tells whether any was. Never null: an empty shape gives an empty geometry.
Geom ToGeos(const TGIS_Shape &shape, bool *dropped = nullptr);
// A free shape from GEOS geometry, keeping the components of one dimension (0 points, 1 lines,
// 2 areas; -1 = the highest present). Null when none is left.
std::unique_ptr<TGIS_Shape> FromGeos(const GEOSGeometry *g, int dimension);
// The points of an intersection result: its points and the ends of its lines.
void CollectCrossings(const GEOSGeometry *g, std::vector<TGIS_Point> &out);

} // namespace gisgeos
