// Off-screen drawing of 40 polygon layers with 1,000,000 polygons in all at 1920 x 1080: the kit
// with its layers drawn on worker threads (one per core), the kit with every layer on one
// thread, and the same polygons drawn with a bare QPainter loop. Prints the time per frame of
// each, the core count and the ratios.
#include "kit/GisLayerVector.h"
#include "kit/GisRenderer.h"
#include "kit/GisViewerBmp.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <functional>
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

  QImage frame(kSize, QImage::Format_ARGB32_Premultiplied);
  auto kit = [&](int threads) {
    TGIS_Renderer r;
    TGIS_Renderer::Frame f = viewer.MakeFrame(&frame, kExtent, 96);
    f.Threads = threads;
    r.Begin(f, viewer.Layers());
    r.Run();
  };
  QElapsedTimer t;
  auto perFrame = [&](const std::function<void()> &draw) {
    draw();   // warm up
    t.restart();
    for (int f = 0; f < kFrames; ++f) draw();
    return double(t.nsecsElapsed()) / 1e6 / kFrames;
  };
  const double parallelMs = perFrame([&] { kit(0); });
  const double oneMs = perFrame([&] { kit(1); });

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
  const double bareMs = perFrame(bare);

  std::printf("render %d layers, %d polygons, %dx%d on %d cores: kit on worker threads %.1f ms/frame, kit on one "
              "thread %.1f ms/frame, bare QPainter on one thread %.1f ms/frame; one thread/workers %.2f, "
              "kit one thread/bare %.2f, kit workers/bare %.2f\n",
              kLayers, kPolygons, kSize.width(), kSize.height(), QThread::idealThreadCount(), parallelMs, oneMs, bareMs,
              oneMs / parallelMs, oneMs / bareMs, parallelMs / bareMs);
  return 0;
}
