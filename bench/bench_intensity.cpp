// The position intensity of 100,000 positions (10 collars of 10,000 hourly fixes) at 25 m cells:
// the program's corridors laid cell by cell into its sparse grid, against a bare GEOS program that
// makes the same corridor pieces (buffer, difference) and lays them by the same rule into a plain
// dense grid: a cell whose centre or a corner lies inside the piece gets the piece's hours by the
// share of the piece's area inside the cell. Prints both times and their ratio, and fails when the
// two grids differ. Optional argument: the number of fixes per collar (default 10,000).
#include "bench_load.h"
#include "bench_program.h"

#include "gps/zkLandUse.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/GisViewerBmp.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kCollars = 10;
constexpr double kCell = 25;
constexpr double kWidth = 250;
constexpr double kSide = 40000;  // the area of the walks, metres

struct Fix {
  double X, Y, Hours;
};

struct GeomDrop {
  GEOSContextHandle_t Ctx;
  void operator()(GEOSGeometry *g) const {
    if (g) GEOSGeom_destroy_r(Ctx, g);
  }
};

}  // namespace

int main(int argc, char **argv) {
  TBenchProgram program(argc, argv);
  PrintBenchLoad("bench_intensity");
  const int fixes = argc > 1 ? std::max(3, std::atoi(argv[1])) : 10000;

  // Hourly random walks that stay inside the area.
  std::mt19937 rng(11);
  std::normal_distribution<double> step(0, 120);
  std::vector<std::vector<Fix>> walks(kCollars);
  for (int c = 0; c < kCollars; ++c) {
    double x = kSide * (c + 0.5) / kCollars, y = kSide / 2;
    for (int i = 0; i < fixes; ++i) {
      walks[size_t(c)].push_back({x, y, double(i)});
      x = std::clamp(x + step(rng), 0.0, kSide);
      y = std::clamp(y + step(rng), 0.0, kSide);
    }
  }

  // The program: collar layers on a map that shows the whole area.
  std::vector<std::unique_ptr<TGIS_LayerVector>> layers;
  TGIS_ViewerBmp viewer(QSize(1000, 1000));
  const QDateTime t0(QDate(2021, 1, 1), QTime(0, 0));
  for (int c = 0; c < kCollars; ++c) {
    auto lay = std::make_unique<TGIS_LayerVector>();
    lay->SetName(QStringLiteral("Ren %1").arg(c));
    lay->Build(QString(), GisNoWorld(), TGIS_ShapeType::Point);
    lay->AddField(QStringLiteral("TimeStamp"), TGIS_FieldType::String, 24);
    for (const Fix &f : walks[size_t(c)]) {
      TGIS_Shape *shp = lay->CreateShape(TGIS_ShapeType::Point);
      shp->AddPart();
      shp->AddPoint(GisPoint(f.X, f.Y));
      shp->SetField(QStringLiteral("TimeStamp"),
                    t0.addSecs(qint64(f.Hours * 3600)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }
    lay->RecalcExtent();
    viewer.AddBorrowed(*lay);
    layers.push_back(std::move(lay));
  }
  viewer.SetVisibleExtent(GisExtent(-1000, -1000, kSide + 1000, kSide + 1000));
  TzkMemoLines memo;
  TLandUse landUse;
  landUse.SetViewer(&viewer);
  landUse.SetMyMemo(&memo);
  landUse.SetCellSize(kCell);
  if (!landUse.LayersCollect() || !landUse.GridPrepare()) {
    std::fprintf(stderr, "%s\n", qPrintable(memo.Lines.join('\n')));
    return 1;
  }
  QElapsedTimer timer;
  timer.start();
  landUse.Execute();
  const double program_s = double(timer.nsecsElapsed()) / 1e9;

  // The bare program: the same pieces by GEOS, laid by the same rule into a plain dense grid.
  const int cols = landUse.Cols(), rows = landUse.Rows();
  const TGIS_Point origin = landUse.GridOrigin();
  const double half = kCell / 2;
  const double exMinX = origin.X - half, exMaxX = exMinX + cols * kCell;
  const double exMaxY = origin.Y + half, exMinY = exMaxY - rows * kCell;
  GEOSContextHandle_t ctx = GEOS_init_r();
  GEOSContext_setErrorMessageHandler_r(ctx, [](const char *m, void *) { std::fprintf(stderr, "GEOS: %s\n", m); },
                                       nullptr);
  const GeomDrop drop{ctx};
  using Geom = std::unique_ptr<GEOSGeometry, GeomDrop>;
  std::vector<double> bare(size_t(cols) * size_t(rows), 0);
  std::vector<char> laid(bare.size(), 0);
  size_t pieces = 0;
  bool bareFailed = false;
  timer.restart();
  for (const auto &walk : walks) {
    Geom previous(nullptr, drop);
    auto halfAdd = [&](const Fix &a, const Fix &p) {
      if (std::hypot(p.X - a.X, p.Y - a.Y) > 10000) return;
      const double hours = std::fabs(p.Hours - a.Hours);
      if (hours > 48) return;
      const double xy[4] = {(a.X + p.X) / 2, (a.Y + p.Y) / 2, p.X, p.Y};
      // A line of one point buffers to nothing, and leaves the previous piece as it was.
      if (xy[0] == xy[2] && xy[1] == xy[3]) return;
      Geom line(GEOSGeom_createLineString_r(ctx, GEOSCoordSeq_copyFromBuffer_r(ctx, xy, 2, 0, 0)), drop);
      Geom g(line ? GEOSBuffer_r(ctx, line.get(), kWidth / 2, 8) : nullptr, drop);
      if (!g) {
        bareFailed = true;
        return;
      }
      if (GEOSisEmpty_r(ctx, g.get())) return;
      if (previous) {
        Geom d(GEOSDifference_r(ctx, g.get(), previous.get()), drop);
        if (!d) {
          bareFailed = true;
          return;
        }
        if (!GEOSisEmpty_r(ctx, d.get())) g = std::move(d);
      }
      const double h = hours / 2;
      double area = 0;
      GEOSArea_r(ctx, g.get(), &area);
      if (area > 0) {
        ++pieces;
        double gx0 = 0, gy0 = 0, gx1 = 0, gy1 = 0;
        GEOSGeom_getXMin_r(ctx, g.get(), &gx0);
        GEOSGeom_getYMin_r(ctx, g.get(), &gy0);
        GEOSGeom_getXMax_r(ctx, g.get(), &gx1);
        GEOSGeom_getYMax_r(ctx, g.get(), &gy1);
        const int c0 = std::max(0, int(std::floor((gx0 - origin.X) / kCell)) - 1);
        const int c1 = std::min(cols - 1, int(std::floor((gx1 - origin.X) / kCell)) + 1);
        const int r0 = std::max(0, int(std::floor((origin.Y - gy1) / kCell)) - 1);
        const int r1 = std::min(rows - 1, int(std::floor((origin.Y - gy0) / kCell)) + 1);
        const GEOSPreparedGeometry *prep = GEOSPrepare_r(ctx, g.get());
        // Contains is false for a point on the outline, as the program's inside test.
        auto inside = [&](double x, double y) {
          Geom pt(GEOSGeom_createPointFromXY_r(ctx, x, y), drop);
          return GEOSPreparedContains_r(ctx, prep, pt.get()) == 1;
        };
        for (int r = r0; r <= r1; ++r) {
          const double cy = origin.Y - r * kCell, y0 = cy - half, y1 = cy + half;
          for (int c = c0; c <= c1; ++c) {
            const double cx = origin.X + c * kCell, x0 = cx - half, x1 = cx + half;
            if (!inside(cx, cy) && !inside(x0, y1) && !inside(x1, y1) && !inside(x1, y0) && !inside(x0, y0)) continue;
            Geom part(GEOSClipByRect_r(ctx, g.get(), x0, y0, x1, y1), drop);
            double partArea = 0;
            if (!part || !GEOSArea_r(ctx, part.get(), &partArea)) {
              bareFailed = true;
              continue;
            }
            const size_t i = size_t(r) * size_t(cols) + size_t(c);
            bare[i] += partArea * h / area;
            laid[i] = 1;
          }
        }
        GEOSPreparedGeom_destroy_r(ctx, prep);
      }
      previous = std::move(g);
    };
    for (size_t i = 1; i + 1 < walk.size(); ++i) {
      const Fix &p = walk[i];
      if (p.X < exMinX || p.X > exMaxX || p.Y < exMinY || p.Y > exMaxY) continue;
      halfAdd(walk[i - 1], p);
      halfAdd(walk[i + 1], p);
    }
  }
  const double bare_s = double(timer.nsecsElapsed()) / 1e9;
  GEOS_finish_r(ctx);
  if (bareFailed) {
    std::fprintf(stderr, "FAILED: a GEOS operation of the bare side failed\n");
    return 1;
  }

  // The grid's values for comparing runs: their sum, the largest, and a sum weighted by the cell's
  // place, so that time laid into the wrong cell shows.
  double sum = 0, largest = 0, placed = 0;
  for (const auto &[r, row] : landUse.Grid().Rows())
    for (const auto &[c, v] : row) {
      sum += v;
      largest = std::max(largest, double(v));
      placed += v * double((r * 7919 + c * 104729) % 1000 + 1);
    }
  std::printf("grid: sum %.12g, largest %.12g, placed %.12g\n", sum, largest, placed);

  // Both grids must hold time in the same cells, and equal time there: the program's cells are
  // single precision summed piece by piece, hence the relative bound, and an absolute one for
  // slivers' shares far below a cell's usual value.
  constexpr double kRelative = 1e-4, kAbsolute = 1e-9;
  long long compared = 0, programOnly = 0, differing = 0;
  double worstAbs = 0, worstRel = 0;
  for (const auto &[r, row] : landUse.Grid().Rows())
    for (const auto &[c, v] : row) {
      const size_t i = size_t(r) * size_t(cols) + size_t(c);
      if (r < 0 || r >= rows || c < 0 || c >= cols || !laid[i]) {
        ++programOnly;
        continue;
      }
      ++compared;
      const double diff = std::fabs(double(v) - bare[i]), scale = std::max(std::fabs(double(v)), std::fabs(bare[i]));
      worstAbs = std::max(worstAbs, diff);
      if (diff > kAbsolute) worstRel = std::max(worstRel, diff / scale);
      if (diff > kAbsolute && diff > kRelative * scale) ++differing;
    }
  const long long bareCells = std::count(laid.begin(), laid.end(), char(1));
  const long long bareOnly = bareCells - compared;
  std::printf("grids: %lld cells compared, largest difference %.3g (relative %.3g beyond %.0e), %lld differ, "
              "cells with time only in the program %lld, only in the bare grid %lld\n",
              compared, worstAbs, worstRel, kAbsolute, differing, programOnly, bareOnly);
  std::printf("intensity of %d positions at %.0f m cells (%d x %d grid, %d cells with time, %zu pieces): "
              "program %.2f s, bare GEOS %.2f s, ratio %.2f\n",
              kCollars * fixes, kCell, cols, rows, landUse.Grid().Count(), pieces, program_s, bare_s,
              program_s / bare_s);
  if (differing || programOnly || bareOnly) {
    std::printf("FAILED: the program's grid differs from the bare GEOS grid\n");
    return 1;
  }
  return 0;
}
