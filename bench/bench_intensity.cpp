// The position intensity of 100,000 positions (10 collars of 10,000 hourly fixes) at 25 m cells:
// the program's corridors laid cell by cell into its sparse grid, against a bare GDAL program that
// makes the same corridor pieces with OGR (buffer, difference) and burns them into an equal grid
// with GDALRasterizeGeometries (hours added by cell centre). Prints both times and their ratio.
// Optional argument: the number of fixes per collar (default 10,000).
#include "bench_load.h"
#include "bench_program.h"

#include "gps/zkLandUse.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/GisViewerBmp.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <gdal_alg.h>
#include <gdal_priv.h>
#include <ogr_api.h>
#include <ogr_geometry.h>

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

  // The bare program: the same pieces by OGR, burnt into an equal grid by GDAL.
  const int cols = landUse.Cols(), rows = landUse.Rows();
  const TGIS_Point origin = landUse.GridOrigin();
  timer.restart();
  std::vector<OGRGeometryH> pieces;
  std::vector<double> burn;
  for (const auto &walk : walks) {
    std::unique_ptr<OGRGeometry> previous;
    auto half = [&](const Fix &a, const Fix &p) {
      if (std::hypot(p.X - a.X, p.Y - a.Y) > 10000 || std::fabs(p.Hours - a.Hours) > 48) return;
      OGRLineString line;
      line.addPoint((a.X + p.X) / 2, (a.Y + p.Y) / 2);
      line.addPoint(p.X, p.Y);
      std::unique_ptr<OGRGeometry> g(line.Buffer(kWidth / 2, 8));
      if (!g) return;
      if (previous)
        if (std::unique_ptr<OGRGeometry> d(g->Difference(previous.get())); d && !d->IsEmpty()) g = std::move(d);
      const double area = OGR_G_Area(OGRGeometry::ToHandle(g.get()));
      if (area > 0) {
        pieces.push_back(OGRGeometry::ToHandle(g->clone()));
        burn.push_back(std::fabs(p.Hours - a.Hours) / 2 * kCell * kCell / area);
      }
      previous = std::move(g);
    };
    for (size_t i = 1; i + 1 < walk.size(); ++i) {
      half(walk[i - 1], walk[i]);
      half(walk[i + 1], walk[i]);
    }
  }
  GDALDriver *mem = GetGDALDriverManager()->GetDriverByName("MEM");
  std::unique_ptr<GDALDataset> ds(mem->Create("", cols, rows, 1, GDT_Float32, nullptr));
  double gt[6] = {origin.X - kCell / 2, kCell, 0, origin.Y + kCell / 2, 0, -kCell};
  ds->SetGeoTransform(gt);
  int band = 1;
  char **options = CSLSetNameValue(nullptr, "MERGE_ALG", "ADD");
  const CPLErr err = GDALRasterizeGeometries(GDALDataset::ToHandle(ds.get()), 1, &band, int(pieces.size()), pieces.data(),
                                             nullptr, nullptr, burn.data(), options, nullptr, nullptr);
  CSLDestroy(options);
  const double bare_s = double(timer.nsecsElapsed()) / 1e9;
  for (OGRGeometryH g : pieces) OGR_G_DestroyGeometry(g);
  if (err != CE_None) {
    std::fprintf(stderr, "GDALRasterizeGeometries failed\n");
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
  std::printf("intensity of %d positions at %.0f m cells (%d x %d grid, %d cells with time, %zu pieces): "
              "program %.2f s, bare OGR + GDALRasterizeGeometries %.2f s, ratio %.2f\n",
              kCollars * fixes, kCell, cols, rows, landUse.Grid().Count(), pieces.size(), program_s, bare_s,
              program_s / bare_s);
  return 0;
}
