// The whole process of the kit's render tool (mirvalo-render) drawing 40 polygon shapefiles of
// 25,000 polygons each at 1920 x 1080 into a PNG, against the whole process of a bare OGR +
// QPainter program drawing the same files (bench_bare_render), run in turn; prints the best of
// three runs of each and their ratio. When python3-qgis is installed, bench/peer_qgis.py draws the
// same files as the peer figure.
#include "peer_qgis.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {
constexpr int kFiles = 40;
constexpr int kPolygons = 25000;

void writeFile(const QString &path, std::mt19937 &rng) {
  std::uniform_real_distribution<double> ux(0, 192000), uy(0, 108000), ur(300, 1500);
  GDALDataset *ds = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile")
                        ->Create(path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
  OGRLayer *l = ds->CreateLayer("a", nullptr, wkbPolygon, nullptr);
  OGRFieldDefn nr("Nr", OFTInteger);
  if (l->CreateField(&nr) != OGRERR_NONE) std::abort();
  OGRFeature f(l->GetLayerDefn());
  for (int i = 0; i < kPolygons; ++i) {
    const double cx = ux(rng), cy = uy(rng), r = ur(rng);
    auto *ring = new OGRLinearRing;
    for (int k = 0; k < 8; ++k) ring->addPoint(cx + r * std::cos(k * M_PI / 4), cy + r * std::sin(k * M_PI / 4));
    ring->closeRings();
    auto *poly = new OGRPolygon;
    poly->addRingDirectly(ring);
    f.SetFID(OGRNullFID);
    f.SetField(0, i);
    f.SetGeometryDirectly(poly);
    if (l->CreateFeature(&f) != OGRERR_NONE) std::abort();
  }
  GDALClose(ds);
}

// Runs a program once; the time of its whole process in seconds.
double runOnce(const QString &program, const QStringList &args) {
  QElapsedTimer t;
  t.start();
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
    std::exit(1);
  }
  return t.nsecsElapsed() / 1e9;
}
} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  GDALAllRegister();
  QTemporaryDir dir;
  std::mt19937 rng(42);
  QStringList files;
  for (int i = 0; i < kFiles; ++i) {
    files << dir.filePath(QStringLiteral("layer%1.shp").arg(i));
    writeFile(files.back(), rng);
  }
  const QStringList view{"1920", "1080", "0", "0", "192000", "108000"};
  struct Side {
    QString program;
    QStringList args;
    double best = 1e300;
  };
  std::vector<Side> sides{
      {QStringLiteral(MIRVALO_RENDER_TOOL), QStringList{"-o", dir.filePath("kit.png"), "-s", "1920x1080", "-e", "0,0,192000,108000"} + files},
      {QStringLiteral(BARE_RENDER_TOOL), QStringList{dir.filePath("bare.png")} + view + files}};
  const QString python = peerPython();
  const bool peer = !python.isEmpty();
  if (peer) {
    const QStringList args = QStringList{QStringLiteral(PEER_QGIS_SCRIPT), "--output", dir.filePath("peer.png")} + view + files;
    sides.push_back({python, args});
  }
  // The sides in turn, best of three.
  for (int run = 0; run < 3; ++run)
    for (Side &side : sides) side.best = std::min(side.best, runOnce(side.program, side.args));
  const double kit = sides[0].best, bare = sides[1].best;
  std::printf("render tool, %d shapefiles of %d polygons at 1920x1080, whole process on %d cores: mirvalo-render %.2f s, "
              "bare OGR + QPainter program %.2f s, ratio %.2f\n",
              kFiles, kPolygons, QThread::idealThreadCount(), kit, bare, kit / bare);
  if (peer)
    std::printf("render tool peer: QGIS (python3-qgis, parallel renderer) whole process %.2f s; mirvalo-render/peer %.2f, "
                "bare/peer %.2f\n",
                sides[2].best, kit / sides[2].best, bare / sides[2].best);
  else
    std::printf("peer figure (QGIS) skipped: python3-qgis is not installed\n");
  return 0;
}
