// The mesh of the 3D view over a 4000 x 4000 terrain grid for a 1920 x 1080 view (decimated read,
// vertices, normals, triangles and walls) against GDAL's decimated read of the same grid alone.
// Prints the time of each, the threads the mesh was built on, the ratio and a checksum of the
// vertex and index arrays; the heights must be those of GDAL's read.
#include "bench_load.h"
#include "kit/formats/GisFormats.h"
#include "kit/formats/GisLayerPixel.h"
#include "kit/widgets/GisControl3D.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gdal.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
constexpr int kGrid = 4000;
// Each turn takes milliseconds: enough turns that both sides meet a core at full speed.
constexpr int kRuns = 25;

// FNV-1a over the bytes: a mesh that differs in any vertex, normal or index shows another value.
uint64_t checksum(const void *data, size_t bytes, uint64_t h = 14695981039346656037ull) {
  const auto *p = static_cast<const unsigned char *>(data);
  for (size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}
} // namespace

int main(int argc, char **argv) {
  GisRegisterKitFormats();
  if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  PrintBenchLoad("bench_3d_mesh");
  QTemporaryDir dir;
  const QString path = dir.filePath("dtm.tif");
  GDALAllRegister();
  {
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), path.toUtf8().constData(), kGrid, kGrid, 1, GDT_Float32, nullptr);
    double gt[6] = {700000, 2, 0, 7308000, 0, -2};
    GDALSetGeoTransform(ds, gt);
    GDALRasterBandH band = GDALGetRasterBand(ds, 1);
    std::vector<float> row(kGrid);
    for (int r = 0; r < kGrid; ++r) {
      for (int c = 0; c < kGrid; ++c) row[size_t(c)] = float(400 + 100 * std::sin(c * 0.003) * std::cos(r * 0.002));
      if (GDALRasterIO(band, GF_Write, 0, r, kGrid, 1, row.data(), kGrid, 1, GDT_Float32, 0, 0) != CE_None) return 1;
    }
    GDALClose(ds);
  }
  TGIS_LayerPixel layer;
  layer.SetPath(path);
  layer.Open();
  const int budget = GisMesh3DTriangleBudget(QSize(1920, 1080));

  // The two sides take turns, so that both see the same load of a busy machine.
  GDALDatasetH ds = GDALOpen(path.toUtf8().constData(), GA_ReadOnly);
  double kitMs = 1e300, gdalMs = 1e300;
  size_t triangles = 0, vertices = 0;
  int cols = 0, rows = 0, threads = 0;
  uint64_t sum = 0;
  bool same = true;
  std::vector<float> buf;
  for (int i = 0; i < kRuns; ++i) {
    QElapsedTimer t;
    t.start();
    const TGIS_Mesh3D mesh = GisMesh3DRead(layer, budget);
    const TGIS_Mesh3DBuffers b = GisMesh3DBuffers(mesh, 1, true);
    kitMs = std::min(kitMs, t.nsecsElapsed() / 1e6);
    triangles = b.Triangles();
    threads = b.Threads;
    vertices = b.Vertices.size() / GIS_MESH3D_STRIDE;
    cols = mesh.Cols;
    rows = mesh.Rows;
    buf.resize(size_t(cols) * size_t(rows));
    t.start();
    GDALRasterIOExtraArg extra;
    INIT_RASTERIO_EXTRA_ARG(extra);
    extra.eResampleAlg = GRIORA_NearestNeighbour;
    if (GDALRasterIOEx(GDALGetRasterBand(ds, 1), GF_Read, 0, 0, kGrid, kGrid, buf.data(), cols, rows, GDT_Float32, 0, 0, &extra) != CE_None) return 1;
    gdalMs = std::min(gdalMs, t.nsecsElapsed() / 1e6);
    const uint64_t runSum = checksum(b.Indices.data(), b.Indices.size() * sizeof(uint32_t),
                                     checksum(b.Vertices.data(), b.Vertices.size() * sizeof(float)));
    same = same && (i == 0 || runSum == sum) && mesh.Heights.size() == buf.size() &&
           std::memcmp(mesh.Heights.data(), buf.data(), buf.size() * sizeof(float)) == 0;
    sum = runSum;
  }
  GDALClose(ds);
  std::printf("3d mesh of %dx%d grid for 1920x1080 (%dx%d vertices, %zu triangles): kit %.1f ms on %d threads, GDAL decimated read %.1f ms, "
              "ratio %.2f\n",
              kGrid, kGrid, cols, rows, triangles, kitMs, threads, gdalMs, kitMs / gdalMs);
  std::printf("mesh checksum %016llx (%zu vertices with the walls)\n", static_cast<unsigned long long>(sum), vertices);
  if (!same) {
    std::printf("FAILED: the heights differ from GDAL's read or the mesh differs between runs\n");
    return 1;
  }
  return 0;
}
