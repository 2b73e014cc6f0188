// Unions 30,000 overlapping polygons through the kit's topology and through GEOS's own unary
// union of the same input, and prints both times and their ratio.
#include "kit/GisGeos.h"
#include "kit/GisShape.h"
#include "kit/GisTopology.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kCols = 200;
constexpr int kRows = 150;        // 30,000 polygons
constexpr int kVertices = 24;
constexpr double kSpacing = 10;
constexpr double kRadius = 7.5;   // neighbours overlap

std::vector<TGIS_Point> ring(int i, int j) {
  std::vector<TGIS_Point> pts;
  // A small offset per polygon keeps the input from being perfectly regular.
  const double cx = i * kSpacing + std::sin(i * 0.7 + j) * 1.5, cy = j * kSpacing + std::cos(j * 0.3 + i) * 1.5;
  for (int k = 0; k < kVertices; ++k) {
    const double a = -2 * M_PI * k / kVertices;   // clockwise
    pts.push_back({cx + kRadius * std::cos(a), cy + kRadius * std::sin(a)});
  }
  return pts;
}

template <typename F> double seconds(F &&f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main() {
  using namespace gisgeos;
  std::vector<std::unique_ptr<TGIS_Shape>> shapes;
  for (int i = 0; i < kCols; ++i)
    for (int j = 0; j < kRows; ++j) {
      auto s = std::make_unique<TGIS_Shape>(TGIS_ShapeType::Polygon);
      for (const TGIS_Point &p : ring(i, j)) s->AddPoint(p);
      shapes.push_back(std::move(s));
    }
  std::vector<const TGIS_Shape *> list;
  for (const auto &s : shapes) list.push_back(s.get());

  double kitArea = 0;
  const double kit = seconds([&] {
    auto u = TGIS_Topology().UnionOnList(list);
    kitArea = u ? u->Area() : 0;
  });

  // GEOS alone: the same rings built straight into GEOS polygons, then one unary union.
  double geosArea = 0;
  const double geos = seconds([&] {
    GEOSContextHandle_t h = Handle();
    std::vector<GEOSGeometry *> polys;
    std::vector<double> xy;
    for (int i = 0; i < kCols; ++i)
      for (int j = 0; j < kRows; ++j) {
        xy.clear();
        for (const TGIS_Point &p : ring(i, j)) {
          xy.push_back(p.X);
          xy.push_back(p.Y);
        }
        xy.push_back(xy[0]);
        xy.push_back(xy[1]);
        GEOSCoordSequence *seq = GEOSCoordSeq_copyFromBuffer_r(h, xy.data(), unsigned(xy.size() / 2), 0, 0);
        polys.push_back(GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0));
      }
    GEOSGeometry *all = GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, polys.data(), unsigned(polys.size()));
    GEOSGeometry *u = GEOSUnaryUnion_r(h, all);
    GEOSArea_r(h, u, &geosArea);
    GEOSGeom_destroy_r(h, u);
    GEOSGeom_destroy_r(h, all);
  });

  std::printf("union of %zu overlapping polygons: kit %.3f s, GEOS unary union %.3f s, ratio %.2f\n",
              shapes.size(), kit, geos, geos > 0 ? kit / geos : 0.0);
  std::printf("areas: kit %.1f, GEOS %.1f\n", kitArea, geosArea);
  return std::abs(kitArea - geosArea) <= 1e-6 * geosArea ? 0 : 1;
}
