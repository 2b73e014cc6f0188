// The whole process of the kit's render tool (mirvalo-render) drawing 40 polygon shapefiles of
// 25,000 polygons each at 1920 x 1080 into a PNG, against the whole process of a bare OGR +
// QPainter program drawing the same files (bench_bare_render). Prints the best of three runs of
// each and their ratio.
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

double bestRun(const QString &program, const QStringList &args) {
  double best = 1e300;
  for (int run = 0; run < 3; ++run) {
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
      std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
      std::exit(1);
    }
    best = std::min(best, t.nsecsElapsed() / 1e9);
  }
  return best;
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
  const double kit = bestRun(QStringLiteral(MIRVALO_RENDER_TOOL),
                             QStringList{"-o", dir.filePath("kit.png"), "-s", "1920x1080", "-e", "0,0,192000,108000"} + files);
  const double bare = bestRun(QStringLiteral(BARE_RENDER_TOOL),
                              QStringList{dir.filePath("bare.png"), "1920", "1080", "0", "0", "192000", "108000"} + files);
  std::printf("render tool, %d shapefiles of %d polygons at 1920x1080, whole process on %d cores: mirvalo-render %.2f s, "
              "bare OGR + QPainter program %.2f s, ratio %.2f\n",
              kFiles, kPolygons, QThread::idealThreadCount(), kit, bare, kit / bare);
  return 0;
}
