// Off-screen drawing of 40 polygon layers with 1,000,000 polygons in all at 1920 x 1080, against
// drawing the same polygons with a bare QPainter loop. Prints the time per frame of each and
// their ratio.
#include "kit/GisLayerVector.h"
#include "kit/GisRenderer.h"
#include "kit/GisViewerBmp.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>

#include <cmath>
#include <cstdio>
#include <random>

namespace {
constexpr int kLayers = 40;
constexpr int kPolygons = 1000000;
constexpr int kFrames = 2;
const QSize kSize(1920, 1080);
const TGIS_Extent kExtent{0, 0, 192000, 108000};  // 100 map units a pixel

struct Poly {
  std::vector<TGIS_Point> pts;
};
} // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QGuiApplication app(argc, argv);

  std::mt19937 rng(42);
  std::uniform_real_distribution<double> ux(kExtent.XMin, kExtent.XMax), uy(kExtent.YMin, kExtent.YMax),
      ur(300, 1500);
  std::vector<std::vector<Poly>> data(kLayers);
  for (int i = 0; i < kPolygons; ++i) {
    const double cx = ux(rng), cy = uy(rng), r = ur(rng);
    Poly p;
    for (int k = 0; k < 8; ++k) {
      const double a = k * M_PI / 4;
      p.pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    data[size_t(i % kLayers)].push_back(std::move(p));
  }

  std::vector<std::unique_ptr<TGIS_LayerVector>> layers;
  TGIS_ViewerBmp viewer(kSize, 96);
  for (int l = 0; l < kLayers; ++l) {
    auto layer = std::make_unique<TGIS_LayerVector>();
    layer->SetName(QStringLiteral("layer%1").arg(l));
    layer->Build({}, GisNoWorld(), TGIS_ShapeType::Polygon);
    for (const Poly &p : data[size_t(l)]) {
      TGIS_Shape *s = layer->CreateShape();
      s->AddPart();
      for (const TGIS_Point &pt : p.pts) s->AddPoint(pt);
    }
    layer->RecalcExtent();
    viewer.Add(layer.get());
    layers.push_back(std::move(layer));
  }

  viewer.DrawExtent(kExtent);  // warm up
  QElapsedTimer t;
  t.start();
  for (int f = 0; f < kFrames; ++f) viewer.DrawExtent(kExtent);
  const double kitMs = double(t.nsecsElapsed()) / 1e6 / kFrames;

  // The same polygons, the same style (grey fill, 1 px black outline, antialiased).
  QImage img(kSize, QImage::Format_ARGB32_Premultiplied);
  const double zoom = kSize.width() / kExtent.Width();
  auto bare = [&] {
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0xC0, 0xC0, 0xC0));
    p.setPen(QPen(Qt::black, 1));
    QPolygonF poly;
    for (const auto &layer : data) {
      for (const Poly &pg : layer) {
        poly.clear();
        for (const TGIS_Point &pt : pg.pts) poly << QPointF((pt.X - kExtent.XMin) * zoom, (kExtent.YMax - pt.Y) * zoom);
        p.drawPolygon(poly, Qt::OddEvenFill);
      }
    }
  };
  bare();
  t.restart();
  for (int f = 0; f < kFrames; ++f) bare();
  const double bareMs = double(t.nsecsElapsed()) / 1e6 / kFrames;

  std::printf("render %d layers, %d polygons, %dx%d: kit %.1f ms/frame, bare QPainter %.1f ms/frame, ratio %.2f\n",
              kLayers, kPolygons, kSize.width(), kSize.height(), kitMs, bareMs, kitMs / bareMs);
  return 0;
}
