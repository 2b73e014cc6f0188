// The mesh of the 3D view over a 4000 x 4000 terrain grid for a 1920 x 1080 view (decimated read,
// vertices, normals, triangles and walls) against GDAL's decimated read of the same grid alone.
// Prints the time of each, the threads the mesh was built on, the ratio and a checksum of the
// vertex and index arrays; the heights must be those of GDAL's read, and the arrays those of the
// mesh built once more, untimed, by plain loops from GDAL's read.
#include "bench_load.h"
#include "kit/formats/GisFormats.h"
#include "kit/formats/GisLayerPixel.h"
#include "kit/widgets/GisControl3D.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gdal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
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

struct PlainMesh {
  std::vector<float> Vertices;
  std::vector<uint32_t> Indices;
};

// The mesh of a C x R grid of heights (row 0 at the top, NaN for no data) over an extent, one
// vertex and one cell at a time, in the kit's layout: per vertex x, y (from the extent's centre),
// z = (height - lowest) x scale (0 without data), the normal, u, v; two triangles per cell with
// data at its four corners, row by row; then the walls along the outer edge, four vertices and two
// triangles per segment with data at both ends, north, south, west, east. The floats take the
// kit's single-precision steps, so the arrays must agree bit for bit.
PlainMesh plainMesh(const std::vector<float> &heights, int C, int R, double xMin, double xMax, double yMin, double yMax,
                    double scale) {
  PlainMesh m;
  auto H = [&](int c, int r) { return heights[size_t(r) * size_t(C) + size_t(c)]; };
  auto has = [&](int c, int r) { return !std::isnan(H(c, r)); };
  float zMin = 0, zMax = 0;
  bool any = false;
  for (float h : heights)
    if (!std::isnan(h)) {
      zMin = any ? std::min(zMin, h) : h;
      zMax = any ? std::max(zMax, h) : h;
      any = true;
    }
  const double width = xMax - xMin, height = yMax - yMin;
  const double cx = (xMin + xMax) / 2, cy = (yMin + yMax) / 2;
  const double dx = width / C, dy = height / R;
  auto X = [&](int c) { return float(xMin + (c + 0.5) * width / C - cx); };
  auto Y = [&](int r) { return float(yMax - (r + 0.5) * height / R - cy); };
  auto Z = [&](int c, int r) { return has(c, r) ? float((H(c, r) - zMin) * scale) : 0.0f; };
  // Central differences; a neighbour beyond the edge or without data counts as the vertex itself.
  auto neighbour = [&](int c, int r, int c0, int r0) {
    return c < 0 || c >= C || r < 0 || r >= R || !has(c, r) ? Z(c0, r0) : Z(c, r);
  };
  const float perDx = float(1 / (2 * dx)), perDy = float(1 / (2 * dy));
  auto put = [&](std::initializer_list<float> v) { m.Vertices.insert(m.Vertices.end(), v); };
  for (int r = 0; r < R; ++r)
    for (int c = 0; c < C; ++c) {
      const float gx = (neighbour(c + 1, r, c, r) - neighbour(c - 1, r, c, r)) * perDx;
      const float gy = (neighbour(c, r - 1, c, r) - neighbour(c, r + 1, c, r)) * perDy;
      const float len = std::sqrt(gx * gx + gy * gy + 1.0f);
      const float inv = std::fabs(len - 1.0f) <= 0.00001f ? 1.0f : 1.0f / len;
      put({X(c), Y(r), Z(c, r), -gx * inv, -gy * inv, inv, float((c + 0.5) / C), float((r + 0.5) / R)});
    }
  for (int r = 0; r + 1 < R; ++r)
    for (int c = 0; c + 1 < C; ++c)
      if (has(c, r) && has(c + 1, r) && has(c, r + 1) && has(c + 1, r + 1)) {
        const uint32_t a = uint32_t(r * C + c), s = a + uint32_t(C);
        m.Indices.insert(m.Indices.end(), {a, s, a + 1, a + 1, s, s + 1});
      }
  const float base = -float(std::max(double(zMax - zMin) * scale * 0.1, std::max(dx, dy)));
  auto wall = [&](int c0, int r0, int c1, int r1, float ox, float oy) {
    if (!has(c0, r0) || !has(c1, r1)) return;
    const uint32_t f = uint32_t(m.Vertices.size() / GIS_MESH3D_STRIDE);
    put({X(c0), Y(r0), Z(c0, r0), ox, oy, 0, -1, 0});
    put({X(c0), Y(r0), base, ox, oy, 0, -1, 0});
    put({X(c1), Y(r1), Z(c1, r1), ox, oy, 0, -1, 0});
    put({X(c1), Y(r1), base, ox, oy, 0, -1, 0});
    m.Indices.insert(m.Indices.end(), {f, f + 1, f + 2, f + 2, f + 1, f + 3});
  };
  for (int c = 0; c + 1 < C; ++c) {
    wall(c, 0, c + 1, 0, 0, 1);
    wall(c, R - 1, c + 1, R - 1, 0, -1);
  }
  for (int r = 0; r + 1 < R; ++r) {
    wall(0, r, 0, r + 1, -1, 0);
    wall(C - 1, r, C - 1, r + 1, 1, 0);
  }
  return m;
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
  // Once more outside the timing: the kit's mesh, which must be that of the turns, and the plain
  // mesh from GDAL's read, which must be the same array for array.
  double gt[6];
  if (GDALGetGeoTransform(ds, gt) != CE_None) return 1;
  GDALClose(ds);
  const TGIS_Mesh3DBuffers kit = GisMesh3DBuffers(GisMesh3DRead(layer, budget), 1, true);
  same = same && checksum(kit.Indices.data(), kit.Indices.size() * sizeof(uint32_t),
                          checksum(kit.Vertices.data(), kit.Vertices.size() * sizeof(float))) == sum;
  const PlainMesh plain = plainMesh(buf, cols, rows, gt[0], gt[0] + gt[1] * kGrid, gt[3] + gt[5] * kGrid, gt[3], 1);
  const uint64_t plainSum = checksum(plain.Indices.data(), plain.Indices.size() * sizeof(uint32_t),
                                     checksum(plain.Vertices.data(), plain.Vertices.size() * sizeof(float)));
  const bool sameIndices = plain.Indices.size() == kit.Indices.size() &&
                           std::equal(plain.Indices.begin(), plain.Indices.end(), kit.Indices.begin());
  bool sameVertices = plain.Vertices.size() == kit.Vertices.size();
  size_t differing = 0;
  double largest = 0;
  for (size_t i = 0; sameVertices && i < plain.Vertices.size(); ++i)
    if (std::memcmp(&plain.Vertices[i], &kit.Vertices[i], sizeof(float)) != 0) {
      ++differing;
      largest = std::max(largest, std::fabs(double(plain.Vertices[i]) - double(kit.Vertices[i])));
    }
  sameVertices = sameVertices && differing == 0;
  std::printf("3d mesh of %dx%d grid for 1920x1080 (%dx%d vertices, %zu triangles): kit %.1f ms on %d threads, GDAL decimated read %.1f ms, "
              "ratio %.2f\n",
              kGrid, kGrid, cols, rows, triangles, kitMs, threads, gdalMs, kitMs / gdalMs);
  std::printf("mesh checksum %016llx, plain loops %016llx (%zu vertices with the walls)\n", static_cast<unsigned long long>(sum),
              static_cast<unsigned long long>(plainSum), vertices);
  std::printf("plain mesh: %zu of %zu floats and %zu of %zu indices compared exactly; %zu floats differ, largest difference %g\n",
              plain.Vertices.size(), kit.Vertices.size(), plain.Indices.size(), kit.Indices.size(), differing, largest);
  if (!same || !sameIndices || !sameVertices) {
    if (!same) std::printf("FAILED: the heights differ from GDAL's read or the mesh differs between runs\n");
    if (!sameIndices) std::printf("FAILED: the kit's triangles differ from the plain mesh's\n");
    if (!sameVertices) std::printf("FAILED: the kit's vertices differ from the plain mesh's\n");
    return 1;
  }
  return 0;
}
