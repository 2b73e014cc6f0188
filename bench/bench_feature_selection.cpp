// Rectangle selections over 200,000 polygons through the selection window's rectangle step (the
// layer's R-tree, then the exact test and the selected flags) and through bare GEOS (an STR tree
// of the same polygons, a prepared rectangle and intersects), over the same rectangles, and
// prints both times and their ratio.
#include "editing/widgets/FFeatureSelection.h"
#include "kit/formats/GisFormats.h"
#include "kit/GisGeos.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int kSide = 447;   // 447 x 447 ~ 200,000 polygons
constexpr double kStep = 100;
constexpr double kSize = 70;
constexpr int kRectangles = 200;
constexpr int kVertices = 12;

template <typename F> double seconds(F &&f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::vector<TGIS_Point> ring(int i, int j) {
  std::vector<TGIS_Point> pts;
  const double cx = i * kStep + kSize / 2, cy = j * kStep + kSize / 2;
  for (int k = 0; k <= kVertices; ++k) {
    const double a = -2 * M_PI * (k % kVertices) / kVertices;
    pts.push_back({cx + kSize / 2 * std::cos(a), cy + kSize / 2 * std::sin(a)});
  }
  return pts;
}

struct Hits {
  const GEOSPreparedGeometry *Rect;
  std::vector<char> *Selected;
  int Count;
};

}  // namespace

int main() {
  GisRegisterKitFormats();
  using namespace gisgeos;
  TGIS_LayerVector lay;
  lay.Build(QString(), GisNoWorld(), TGIS_ShapeType::Polygon);
  for (int i = 0; i < kSide; ++i)
    for (int j = 0; j < kSide; ++j) {
      TGIS_Shape *s = lay.CreateShape(TGIS_ShapeType::Polygon);
      s->AddPart();
      for (const TGIS_Point &p : ring(i, j)) s->AddPoint(p);
    }
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> at(0, kSide * kStep), size(500, 5000);
  std::vector<TGIS_Extent> rects;
  for (int r = 0; r < kRectangles; ++r) {
    const double x = at(rng), y = at(rng);
    rects.push_back(GisExtent(x, y, x + size(rng), y + size(rng)));
  }

  // The kit: the index is made before the clock runs, as the window's first selection makes it.
  zkSelectInRectangle(lay, GisExtent(0, 0, 1, 1), nullptr, [](TGIS_Shape *) {});
  long kitSelected = 0;
  const double kit = seconds([&] {
    for (const TGIS_Extent &e : rects) {
      lay.DeselectAll();
      zkSelectInRectangle(lay, e, nullptr, [&](TGIS_Shape *) { ++kitSelected; });
    }
  });

  // GEOS alone: the same polygons in an STR tree, each rectangle prepared, its candidates tested.
  GEOSContextHandle_t h = Handle();
  std::vector<Geom> geoms;
  GEOSSTRtree *tree = GEOSSTRtree_create_r(h, 10);
  for (TGIS_Shape *s : lay.Loop()) geoms.push_back(ToGeos(*s));
  for (size_t i = 0; i < geoms.size(); ++i)
    GEOSSTRtree_insert_r(h, tree, geoms[i].get(), reinterpret_cast<void *>(i));
  std::vector<char> selected(geoms.size(), 0);
  GEOSSTRtree_query_r(h, tree, geoms.front().get(), [](void *, void *) {}, nullptr);  // built untimed
  long geosSelected = 0;
  const double geos = seconds([&] {
    for (const TGIS_Extent &e : rects) {
      std::fill(selected.begin(), selected.end(), 0);
      GEOSGeometry *box = GEOSGeom_createRectangle_r(h, e.XMin, e.YMin, e.XMax, e.YMax);
      const GEOSPreparedGeometry *prep = GEOSPrepare_r(h, box);
      Hits hits{prep, &selected, 0};
      struct Query {
        Hits *H;
        const std::vector<Geom> *G;
      } q{&hits, &geoms};
      GEOSSTRtree_query_r(
          h, tree, box,
          [](void *item, void *data) {
            auto *qq = static_cast<Query *>(data);
            const size_t i = reinterpret_cast<size_t>(item);
            if (GEOSPreparedIntersects_r(Handle(), qq->H->Rect, (*qq->G)[i].get()) == 1) {
              (*qq->H->Selected)[i] = 1;
              ++qq->H->Count;
            }
          },
          &q);
      GEOSPreparedGeom_destroy_r(h, prep);
      GEOSGeom_destroy_r(h, box);
      geosSelected += hits.Count;
    }
  });
  GEOSSTRtree_destroy_r(h, tree);

  std::printf("Rectangle selection: %d rectangles over %d polygons\n", kRectangles, kSide * kSide);
  std::printf("  kit selection   %8.3f s  (%ld selected)\n", kit, kitSelected);
  std::printf("  bare GEOS       %8.3f s  (%ld selected)\n", geos, geosSelected);
  std::printf("  ratio kit/GEOS  %8.2f\n", geos > 0 ? kit / geos : 0.0);
  return kitSelected == geosSelected ? 0 : 1;
}
