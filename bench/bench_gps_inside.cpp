// Marks 1,000,000 GPS positions against 300 areas through the statistics' position layer (one
// pass over the positions, candidate areas by their extents, prepared areas, marks in the layer's
// fields) and through bare GEOS (an STR tree of the same points, prepared containment, marks in a
// plain array), and prints both times and their ratio.
#include "kit/formats/GisFormats.h"
#include "kit/GisGeos.h"
#include "kit/GisShape.h"
#include "output/zkRBPExportShapes.h"

#include <chrono>
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int kPositions = 1000000;
constexpr int kCols = 20;
constexpr int kRows = 15;  // 300 areas
constexpr double kSpacing = 5000;
constexpr double kRadius = 2000;
constexpr int kVertices = 48;
constexpr int kTurns = 5;

std::vector<TGIS_Point> ring(int i, int j) {
  std::vector<TGIS_Point> pts;
  const double cx = i * kSpacing, cy = j * kSpacing;
  for (int k = 0; k <= kVertices; ++k) {
    const double a = -2 * M_PI * (k % kVertices) / kVertices;
    const double r = kRadius * (1 + 0.2 * std::sin(5 * a + i + j));
    pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return pts;
}

template <typename F> double seconds(F &&f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Hits {
  const std::vector<TGIS_Point> *Points;
  const GEOSPreparedGeometry *Area;
  std::vector<int> *Marks;
  int Count;
};

}  // namespace

int main() {
  GisRegisterKitFormats();
  using namespace gisgeos;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> x(-kSpacing, kCols * kSpacing), y(-kSpacing, kRows * kSpacing);
  std::vector<TGIS_Point> points(kPositions);
  for (TGIS_Point &p : points) p = {x(rng), y(rng)};
  std::vector<std::unique_ptr<TGIS_Shape>> areas;
  for (int i = 0; i < kCols; ++i)
    for (int j = 0; j < kRows; ++j) {
      auto s = std::make_unique<TGIS_Shape>(TGIS_ShapeType::Polygon);
      for (const TGIS_Point &p : ring(i, j)) s->AddPoint(p);
      areas.push_back(std::move(s));
    }

  // The kit: the positions in the statistics' layer, all of season 0, saved into its columns as
  // AddPoints leaves them (filling is not timed).
  TzkRBPExportShapeGPS lay;
  for (const TGIS_Point &p : points) {
    TGIS_Shape *pos = lay.CreateShape(TGIS_ShapeType::Point);
    pos->AddPart();
    pos->AddPoint(p);
    for (int f = 0; f < lay.FieldCount(); ++f) pos->SetFieldAt(f, 0);
    pos->SetFieldAt(lay.FindField(QStringLiteral("at0")), 1);
  }
  lay.SaveAll();
  // As the statistics mark: every area a test of season 0 at level 1, in one call.
  auto markKit = [&] {
    std::vector<TzkRBPGPSInsideTest> tests(areas.size());
    for (size_t i = 0; i < areas.size(); ++i) {
      tests[i].Poly = areas[i].get();
      tests[i].Level = 1;
    }
    lay.InsideSet(tests);
    int claimed = 0;
    for (const TzkRBPGPSInsideTest &t : tests) claimed += t.Claimed;
    return claimed;
  };

  // GEOS alone: an STR tree of the same points, each area prepared and its candidates tested.
  GEOSContextHandle_t h = Handle();
  std::vector<GEOSGeometry *> geoms;
  GEOSSTRtree *tree = GEOSSTRtree_create_r(h, 10);
  for (size_t i = 0; i < points.size(); ++i) {
    geoms.push_back(GEOSGeom_createPointFromXY_r(h, points[i].X, points[i].Y));
    GEOSSTRtree_insert_r(h, tree, geoms.back(), reinterpret_cast<void *>(i));
  }
  std::vector<Geom> areaGeoms;
  for (const auto &a : areas) areaGeoms.push_back(ToGeos(*a));
  GEOSSTRtree_query_r(h, tree, areaGeoms.front().get(), [](void *, void *) {}, nullptr);  // built untimed
  std::vector<int> marks(points.size(), 0);
  auto markGeos = [&] {
    int claimed = 0;
    for (const Geom &g : areaGeoms) {
      const GEOSPreparedGeometry *prep = GEOSPrepare_r(h, g.get());
      Hits hits{&points, prep, &marks, 0};
      GEOSSTRtree_query_r(
          h, tree, g.get(),
          [](void *item, void *data) {
            auto *hs = static_cast<Hits *>(data);
            const size_t i = reinterpret_cast<size_t>(item);
            const TGIS_Point &p = (*hs->Points)[i];
            GEOSGeometry *pt = GEOSGeom_createPointFromXY_r(Handle(), p.X, p.Y);
            if (GEOSPreparedContainsProperly_r(Handle(), hs->Area, pt) == 1 && (*hs->Marks)[i] == 0) {
              (*hs->Marks)[i] = 1;
              ++hs->Count;
            }
            GEOSGeom_destroy_r(Handle(), pt);
          },
          &hits);
      GEOSPreparedGeom_destroy_r(h, prep);
      claimed += hits.Count;
    }
    return claimed;
  };

  // Sides in turn, the best of each; between turns the marks go (the kit's by reverting the
  // layer's edits, so that each turn starts from the saved layer).
  double kit = 1e30, geos = 1e30;
  int kitClaimed = 0, geosClaimed = 0;
  bool same = true;
  for (int turn = 0; turn < kTurns; ++turn) {
    kit = std::min(kit, seconds([&] { kitClaimed = markKit(); }));
    lay.RevertShapes();
    geos = std::min(geos, seconds([&] { geosClaimed = markGeos(); }));
    std::fill(marks.begin(), marks.end(), 0);
    same = same && kitClaimed == geosClaimed;
  }
  GEOSSTRtree_destroy_r(h, tree);
  for (GEOSGeometry *g : geoms) GEOSGeom_destroy_r(h, g);

  std::printf("GPS marking: %d positions against %d areas, best of %d turns\n", kPositions, int(areas.size()),
              kTurns);
  std::printf("  kit InsideSet   %8.3f s  (%d claimed)\n", kit, kitClaimed);
  std::printf("  bare GEOS       %8.3f s  (%d claimed)\n", geos, geosClaimed);
  std::printf("  ratio kit/GEOS  %8.2f\n", geos > 0 ? kit / geos : 0.0);
  return same ? 0 : 1;
}
