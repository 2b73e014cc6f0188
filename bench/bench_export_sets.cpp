// Builds the export collections of a plan of 50,000 polygons (repair, area limit, copy into the
// collection's layer) and clips its cores into its tracts, against bare GEOS make-valid and
// intersection of the same polygons (an STR tree finds each core's tracts), and prints both times
// and their ratio. Both sides must give the same pieces: their number and their summed area.
#include "bench_load.h"
#include "kit/formats/GisFormats.h"
#include "kit/GisGeos.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "output/zkRBPExportShapes.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// 200 x 125 tracts on a grid and as many cores, each straddling up to four tracts: 50,000 polygons.
constexpr int kCols = 200, kRows = 125;
// Tracts of about 1200 m radius stand 2000 m apart, so neighbours overlap. Cores of about 600 m
// sit half a step off in both directions, between four tracts.
constexpr double kSpacing = 2000;
constexpr int kVertices = 24;

std::vector<TGIS_Point> ring(double cx, double cy, double r0, int seed) {
  std::vector<TGIS_Point> pts;
  for (int k = 0; k <= kVertices; ++k) {
    // The modulo closes the ring on its first point, and the negative angle runs it clockwise. The
    // seed only shifts the phase of the five lobes, so a negative i - j does no harm. With r0 =
    // 1200 the radius stays between 960 and 1440.
    const double a = -2 * M_PI * (k % kVertices) / kVertices;
    const double r = r0 * (1 + 0.2 * std::sin(5 * a + seed));
    pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return pts;
}

// Runs the work once and returns its wall time in seconds. The results come out through the
// variables the lambda captures by reference.
template <typename F> double seconds(F &&f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void fill(TGIS_LayerVector &lay, const std::vector<std::vector<TGIS_Point>> &rings) {
  lay.Build(QString(), GisNoWorld(), TGIS_ShapeType::Polygon);
  lay.AddField(QStringLiteral("Namn"), TGIS_FieldType::String, 80, 0);
  for (const auto &r : rings) {
    TGIS_Shape *shp = lay.CreateShape(TGIS_ShapeType::Polygon);
    shp->AddPart();
    for (const TGIS_Point &p : r) shp->AddPoint(p);
    shp->SetField(QStringLiteral("Namn"), QStringLiteral("omr"));
  }
}

}  // namespace

int main() {
  PrintBenchLoad("bench_export_sets");
  GisRegisterKitFormats();
  using namespace gisgeos;
  std::vector<std::vector<TGIS_Point>> tracts, cores;
  for (int i = 0; i < kCols; ++i)
    for (int j = 0; j < kRows; ++j) {
      // For i = 3 and j = 4 the tract is centred on (6000, 8000) and its core on (7000, 9000).
      tracts.push_back(ring(i * kSpacing, j * kSpacing, kSpacing * 0.6, i + j));
      cores.push_back(ring(i * kSpacing + kSpacing / 2, j * kSpacing + kSpacing / 2, kSpacing * 0.3, i - j));
    }
  TGIS_LayerVector layTracts, layCores;
  fill(layTracts, tracts);
  fill(layCores, cores);

  TzkRBPExportShapes bete, karn;
  const double kitBuild = seconds([&] {
    for (TGIS_Shape *shp : layTracts.Loop()) bete.Add(shp, nullptr, nullptr);
    for (TGIS_Shape *shp : layCores.Loop()) karn.Add(shp, nullptr, nullptr);
  });
  int kitPieces = 0;
  bool kitClipped = false;
  const double kitClip = seconds([&] {
    // The call is made on the cores, but the pieces end up under the tracts: each shape of bete
    // then has its own collection of them, which is counted here and summed for area after the
    // clock stops.
    kitClipped = karn.Clip(&bete);
    for (int i = 0; i < bete.Count(); ++i) kitPieces += bete.ShapeGet(i)->Shapes()->Count();
  });
  double kitArea = 0;
  for (int i = 0; i < bete.Count(); ++i) {
    const TzkRBPExportShapes *pieces = bete.ShapeGet(i)->Shapes();
    for (int k = 0; k < pieces->Count(); ++k) kitArea += pieces->ShapeGet(k)->Shape()->Area();
  }

  GEOSContextHandle_t h = Handle();
  std::vector<Geom> geosTracts, geosCores;
  const double geosBuild = seconds([&] {
    // GEOSMakeValid_r returns a new geometry, which the vector's element takes over. The
    // unrepaired one from ToGeos is a temporary, freed at the end of the statement.
    for (TGIS_Shape *shp : layTracts.Loop()) geosTracts.emplace_back(GEOSMakeValid_r(h, ToGeos(*shp).get()));
    for (TGIS_Shape *shp : layCores.Loop()) geosCores.emplace_back(GEOSMakeValid_r(h, ToGeos(*shp).get()));
  });
  int geosPieces = 0;
  double geosArea = 0;
  const double geosClip = seconds([&] {
    GEOSSTRtree *tree = GEOSSTRtree_create_r(h, 10);
    // The tree keeps plain pointers to the cores, so geosCores must not change or go away while
    // the tree is in use.
    for (const Geom &g : geosCores) GEOSSTRtree_insert_r(h, tree, g.get(), const_cast<GEOSGeometry *>(g.get()));
    struct Ctx {
      const GEOSGeometry *Master;
      int *Pieces;
      double *Area;
    };
    for (const Geom &t : geosTracts) {
      Ctx ctx{t.get(), &geosPieces, &geosArea};
      // The query calls back for each core whose envelope meets the tract's, which does not yet
      // mean that the shapes meet. The callback must convert to a C function pointer, so it can
      // capture nothing: its state comes through ctx, and it fetches the GEOS handle itself. The
      // first query also builds the tree, within the timed part.
      GEOSSTRtree_query_r(
          h, tree, t.get(),
          [](void *item, void *data) {
            auto *c = static_cast<Ctx *>(data);
            GEOSGeometry *piece = GEOSIntersection_r(Handle(), c->Master, static_cast<GEOSGeometry *>(item));
            double area = 0;
            // A piece counts only when its area was computed and lies strictly above the limit,
            // the same constant that decides the kept polygons below.
            if (piece && GEOSArea_r(Handle(), piece, &area) == 1 && area > kRBPExportAreaMin) {
              ++*c->Pieces;
              *c->Area += area;
            }
            // The callback owns the intersection, so it is freed whether it was counted or not. A
            // failed intersection gives null and is passed over.
            if (piece) GEOSGeom_destroy_r(Handle(), piece);
          },
          &ctx);
    }
    // This frees the tree alone; the cores still belong to geosCores and are measured again below.
    GEOSSTRtree_destroy_r(h, tree);
  });

  // What the bare side keeps of the build: the valid polygons above the area limit.
  int geosKept = 0;
  // The loop goes over pointers to the two vectors, since listing the vectors themselves would
  // copy them.
  for (const auto *all : {&geosTracts, &geosCores})
    for (const Geom &g : *all) {
      double area = 0;
      // A polygon that could not be made valid is null and is not counted as kept.
      if (g && GEOSArea_r(h, g.get(), &area) == 1 && area > kRBPExportAreaMin) ++geosKept;
    }
  const int kitKept = bete.Count() + karn.Count();

  std::printf("Export sets: %d tracts and %d cores\n", int(tracts.size()), int(cores.size()));
  std::printf("  Build  kit %8.3f s  bare GEOS make-valid %8.3f s  ratio %.2f\n", kitBuild, geosBuild, kitBuild / geosBuild);
  std::printf("  Clip   kit %8.3f s  bare GEOS intersection %8.3f s  ratio %.2f  (%d / %d pieces)\n", kitClip, geosClip,
              kitClip / geosClip, kitPieces, geosPieces);
  std::printf("  Kept %d / %d polygons, pieces' area %.6f / %.6f km2\n", kitKept, geosKept, kitArea / 1e6,
              geosArea / 1e6);
  // Counts must agree exactly, but the areas are sums of many rounded numbers, so a relative
  // difference of 1e-9 is allowed: 10 m2 in 10,000 km2. A clip that reports failure fails the run
  // even if the numbers agree.
  const bool same = kitClipped && kitKept == geosKept && kitPieces == geosPieces &&
                    std::abs(kitArea - geosArea) <= 1e-9 * geosArea;
  if (!same) std::printf("  The kit's result differs from the bare side's\n");
  return same ? 0 : 1;
}
