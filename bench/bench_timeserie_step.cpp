// One step of the time-series player with 50 series over a 1920 x 1080 map (restoring the saved
// patches, drawing lines, crosses and markers and showing the picture) against one full redraw of
// the same map by the renderer. Prints the time of each and the ratio.
#include "bench_program.h"

#include "gps/widgets/zkTimeSerie.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"

#include <QElapsedTimer>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {
constexpr int kSeries = 50;
constexpr int kFixes = 400;
constexpr int kPolygons = 20000;
constexpr int kRuns = 9;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
}  // namespace

int main(int argc, char **argv) {
  TBenchProgram program(argc, argv);
  QWidget window;
  window.resize(1920, 1080);
  auto *viewer = new TGIS_ViewerWnd(&window);
  viewer->setGeometry(0, 0, 1920, 1080);

  // A background of grazing-land-like polygons.
  auto ground = std::make_unique<TGIS_LayerVector>();
  ground->SetName(QStringLiteral("Mark"));
  ground->Build(QString(), GisNoWorld(), TGIS_ShapeType::Polygon);
  for (int i = 0; i < kPolygons; ++i) {
    const double x = 700000 + (i % 200) * 500, y = 7300000 + (i / 200) * 500;
    TGIS_Shape *shp = ground->CreateShape();
    shp->AddPart();
    for (int k = 0; k < 12; ++k)
      shp->AddPoint(GisPoint(x + 250 + 230 * std::cos(k * 0.5236), y + 250 + 230 * std::sin(k * 0.5236)));
  }
  viewer->Add(std::move(ground));
  for (int s = 0; s < kSeries; ++s) {
    auto lay = std::make_unique<TGIS_LayerVector>();
    lay->SetName(QStringLiteral("Ren %1").arg(s));
    lay->Build(QString(), GisNoWorld(), TGIS_ShapeType::Point);
    lay->AddField(QStringLiteral("TimeStamp"), TGIS_FieldType::String, 20);
    for (int f = 0; f < kFixes; ++f) {
      TGIS_Shape *shp = lay->CreateShape();
      shp->AddPart();
      shp->AddPoint(GisPoint(710000 + s * 1500 + 8000 * std::sin(f * 0.05 + s), 7320000 + 6000 * std::cos(f * 0.04 + s)));
      shp->SetField(QStringLiteral("TimeStamp"), zkDateTime::TimeAsString(44197 + f / 24.0 + s / 1440.0));
    }
    viewer->Add(std::move(lay));
  }
  window.show();
  viewer->SetVisibleExtent(GisExtent(700000, 7300000, 800000, 7350000));
  viewer->FlushPaint();

  TzkTimeSerie player;
  player.FViewerWnd = viewer;
  player.Show();
  TfrmTimeSerie &form = *player.FForm;
  form.tbPauseClick();
  // Warm up: every series has a marker and a patch to restore.
  for (int i = 0; i < 5; ++i) form.tbStepClick(1);

  std::vector<double> stepMs, redrawMs;
  for (int r = 0; r < kRuns; ++r) {
    // The two sides take turns, so that both see the same load of a busy machine.
    QElapsedTimer t;
    t.start();
    form.tbStepClick(1);
    stepMs.push_back(t.nsecsElapsed() / 1e6);
    t.start();
    viewer->Invalidate();
    viewer->FlushPaint();
    redrawMs.push_back(t.nsecsElapsed() / 1e6);
  }
  player.Stop();
  player.Hide();
  const double step = median(stepMs), redraw = median(redrawMs);
  std::printf("time-series step of %d series at 1920x1080: player %.2f ms, full redraw by the renderer %.2f ms, "
              "ratio %.3f\n",
              kSeries, step, redraw, step / redraw);
  return 0;
}
