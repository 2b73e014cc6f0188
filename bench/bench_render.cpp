// Off-screen drawing of 40 polygon layers at 1920 x 1080, with 1,000,000 polygons in all and with
// 100,000 (layers of 2,500): the kit with its layers drawn on worker threads (one per core), the
// kit with every layer on one thread, and the same polygons drawn with a bare QPainter loop. The
// three are timed in turn, best of several rounds; prints the time per frame of each, the core
// count and the ratios, for each size. When python3-qgis is installed, the same polygons written
// as shapefiles are drawn by bench/peer_qgis.py as the peer figure.
#include "kit/GisLayerVector.h"
#include "kit/GisRenderer.h"
#include "kit/GisViewerBmp.h"
#include "peer_qgis.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>

namespace {
constexpr int kLayers = 40;
constexpr int kRounds = 3;
const QSize kSize(1920, 1080);
const TGIS_Extent kExtent{0, 0, 192000, 108000};  // 100 map units a pixel

using Poly = std::vector<TGIS_Point>;
using Data = std::vector<std::vector<Poly>>;

Data makeData(int polygons) {
  std::mt19937 rng(42);
  std::uniform_real_distribution<double> ux(kExtent.XMin, kExtent.XMax), uy(kExtent.YMin, kExtent.YMax),
      ur(300, 1500);
  Data data(kLayers);
  for (int i = 0; i < polygons; ++i) {
    const double cx = ux(rng), cy = uy(rng), r = ur(rng);
    Poly p;
    for (int k = 0; k < 8; ++k) p.push_back({cx + r * std::cos(k * M_PI / 4), cy + r * std::sin(k * M_PI / 4)});
    data[size_t(i % kLayers)].push_back(std::move(p));
  }
  return data;
}

// The peer's figure in ms per frame, or a negative value when it failed.
double peerMs(const QString &python, const Data &data) {
  QTemporaryDir dir;
  QStringList args{QStringLiteral(PEER_QGIS_SCRIPT), "--frames", QString::number(kRounds), QString::number(kSize.width()),
                   QString::number(kSize.height()), "0", "0", "192000", "108000"};
  GDALAllRegister();
  for (size_t l = 0; l < data.size(); ++l) {
    args << dir.filePath(QStringLiteral("layer%1.shp").arg(l));
    GDALDataset *ds = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile")
                          ->Create(args.back().toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
    OGRLayer *layer = ds->CreateLayer("a", nullptr, wkbPolygon, nullptr);
    OGRFeature f(layer->GetLayerDefn());
    for (const Poly &p : data[l]) {
      auto *ring = new OGRLinearRing;
      for (const TGIS_Point &pt : p) ring->addPoint(pt.X, pt.Y);
      ring->closeRings();
      auto *poly = new OGRPolygon;
      poly->addRingDirectly(ring);
      f.SetFID(OGRNullFID);
      f.SetGeometryDirectly(poly);
      if (layer->CreateFeature(&f) != OGRERR_NONE) std::abort();
    }
    GDALClose(ds);
  }
  QProcess p;
  p.start(python, args);
  if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    std::fprintf(stderr, "peer_qgis.py failed: %s\n", p.readAllStandardError().constData());
    return -1;
  }
  bool ok = false;
  const double s = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed().toDouble(&ok);
  return ok ? s * 1000 : -1;
}

void bench(const Data &data, const QString &python) {
  int polygons = 0;
  std::vector<std::unique_ptr<TGIS_LayerVector>> layers;
  TGIS_ViewerBmp viewer(kSize, 96);
  for (size_t l = 0; l < data.size(); ++l) {
    auto layer = std::make_unique<TGIS_LayerVector>();
    layer->SetName(QStringLiteral("layer%1").arg(l));
    layer->Build({}, GisNoWorld(), TGIS_ShapeType::Polygon);
    for (const Poly &p : data[l]) {
      TGIS_Shape *s = layer->CreateShape();
      s->AddPart();
      for (const TGIS_Point &pt : p) s->AddPoint(pt);
    }
    polygons += int(data[l].size());
    layer->RecalcExtent();
    viewer.AddBorrowed(*layer);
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
        for (const TGIS_Point &pt : pg) poly << QPointF((pt.X - kExtent.XMin) * zoom, (kExtent.YMax - pt.Y) * zoom);
        p.drawPolygon(poly, Qt::OddEvenFill);
      }
    }
  };
  const std::vector<std::function<void()>> sides{[&] { kit(0); }, [&] { kit(1); }, bare};
  std::vector<double> best(sides.size(), 1e300);
  for (const auto &draw : sides) draw();   // warm up
  QElapsedTimer t;
  for (int round = 0; round < kRounds; ++round) {
    for (size_t i = 0; i < sides.size(); ++i) {
      t.restart();
      sides[i]();
      best[i] = std::min(best[i], double(t.nsecsElapsed()) / 1e6);
    }
  }
  const double parallelMs = best[0], oneMs = best[1], bareMs = best[2];
  std::printf("render %d layers, %d polygons, %dx%d on %d cores: kit on worker threads %.1f ms/frame, kit on one "
              "thread %.1f ms/frame, bare QPainter on one thread %.1f ms/frame; one thread/workers %.2f, "
              "kit one thread/bare %.2f, kit workers/bare %.2f\n",
              kLayers, polygons, kSize.width(), kSize.height(), QThread::idealThreadCount(), parallelMs, oneMs, bareMs,
              oneMs / parallelMs, oneMs / bareMs, parallelMs / bareMs);
  if (python.isEmpty()) return;
  const double peer = peerMs(python, data);
  if (peer > 0)
    std::printf("render %d layers, %d polygons, peer (QGIS parallel renderer, from shapefiles) %.1f ms/frame; kit "
                "workers/peer %.2f, bare QPainter/peer %.2f\n",
                kLayers, polygons, peer, parallelMs / peer, bareMs / peer);
}
} // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QGuiApplication app(argc, argv);
  const QString python = peerPython();
  if (python.isEmpty()) std::printf("peer figure (QGIS) skipped: python3-qgis is not installed\n");
  for (int polygons : {1000000, 100000}) bench(makeData(polygons), python);
  return 0;
}
