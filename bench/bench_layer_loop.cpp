// Loops a 1,000,000-point memory layer with a query and prints the time against a plain C++
// loop over the same values; then the same loop with the spatial index on against it off (the
// scan), for the extent that holds half the points and for one that holds a hundredth, and the
// loop over an extent alone against a plain C++ scan of the same coordinates.
#include "bench_load.h"
#include "kit/GisLayerVector.h"

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int kPoints = 1000000;
const char *kQuery = "Nr >= 250000 and Nr < 750000 and Namn <> 'x'";

template <typename F> double timed(F &&f, long &result) {
  const auto t0 = std::chrono::steady_clock::now();
  result = f();
  const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
  return d.count();
}

} // namespace

int main() {
  PrintBenchLoad("bench_layer_loop");
  struct Row { double x, y; long long nr; QString name; };
  std::vector<Row> rows;
  rows.reserve(kPoints);
  std::vector<TGIS_Point> coords;
  coords.reserve(kPoints);
  TGIS_LayerVector layer;
  layer.Build("", GisNoWorld(), TGIS_ShapeType::Point);
  layer.AddField("Nr", TGIS_FieldType::Number, 10);
  layer.AddField("Namn", TGIS_FieldType::String, 20);
  for (int i = 0; i < kPoints; ++i) {
    const double x = 600000 + (i % 1000) * 10.0, y = 7000000 + (i / 1000) * 10.0;
    const QString name = QStringLiteral("p%1").arg(i % 97);
    rows.push_back({x, y, i, name});
    coords.push_back({x, y});
    TGIS_Shape *s = layer.CreateShape();
    s->AddPoint(TGIS_Point{x, y});
    s->SetField("Nr", i);
    s->SetField("Namn", name);
  }
  layer.SaveAll();
  const TGIS_Extent extent = GisExtent(600000, 7000000, 605000, 7010000);   // half the points

  long plainCount = 0, layerCount = 0;
  auto plainLoop = [&] {
    long n = 0;
    for (const Row &r : rows)
      if (GisIsPointInsideExtent({r.x, r.y}, extent) && r.nr >= 250000 && r.nr < 750000 && r.name != u"x") ++n;
    return n;
  };
  auto layerLoop = [&] {
    long n = 0;
    for (TGIS_Shape *s : layer.Loop(extent, kQuery)) {
      (void)s;
      ++n;
    }
    return n;
  };
  // The first layer loop makes the layer's shape objects; both loops then run by turns, the best
  // of each counted, so that both meet the same machine.
  const double first = timed(layerLoop, layerCount);
  double plain = 1e300, kit = 1e300;
  for (int i = 0; i < 30; ++i) {
    plain = std::min(plain, timed(plainLoop, plainCount));
    kit = std::min(kit, timed(layerLoop, layerCount));
  }

  std::printf("layer loop over %d points with \"%s\" in an extent: %ld shapes, %.4f s (the first loop %.4f s)\n",
              kPoints, kQuery, layerCount, kit, first);
  std::printf("plain C++ loop over the same values: %ld rows, %.4f s\n", plainCount, plain);
  std::printf("ratio layer/plain: %.2f\n", plain > 0 ? kit / plain : 0.0);

  // With the spatial index on and off by turns (the first switch builds the index).
  layer.SetUseRTree(true);
  bool same = layerCount == plainCount;
  for (const TGIS_Extent &box : {extent, GisExtent(600000, 7005000, 600990, 7005990)}) {
    auto boxLoop = [&] {
      long n = 0;
      for (TGIS_Shape *s : layer.Loop(box, kQuery)) n += s->Uid() > 0;
      return n;
    };
    double scan = 1e300, indexed = 1e300;
    long scanCount = 0, indexedCount = 0;
    // Each side first every other turn, so that neither always runs on the other's warm caches.
    for (int i = 0; i < 20; ++i) {
      for (const bool on : {i % 2 == 0, i % 2 != 0}) {
        layer.SetUseRTree(on);
        if (on) indexed = std::min(indexed, timed(boxLoop, indexedCount));
        else scan = std::min(scan, timed(boxLoop, scanCount));
      }
    }
    std::printf("the same loop over %ld shapes with the R-tree on: %.4f s, off (the scan): %.4f s, ratio rtree/scan: %.2f\n",
                indexedCount, indexed, scan, scan > 0 ? indexed / scan : 0.0);
    same = same && indexedCount == scanCount;

    // The extent alone: the layer's loop (the index on, then off) against the coordinates scanned.
    auto plainScan = [&] {
      long n = 0;
      for (const TGIS_Point &p : coords) n += (p.X >= box.XMin) & (p.X <= box.XMax) & (p.Y >= box.YMin) & (p.Y <= box.YMax);
      return n;
    };
    auto extentLoop = [&] {
      long n = 0;
      for (TGIS_Shape *s : layer.Loop(box)) n += s != nullptr;
      return n;
    };
    double bare = 1e300, inIndex = 1e300, inScan = 1e300;
    long bareCount = 0, indexCount = 0, loopScanCount = 0;
    for (int i = 0; i < 20; ++i) {
      if (i % 2 == 0) bare = std::min(bare, timed(plainScan, bareCount));
      for (const bool on : {i % 2 == 0, i % 2 != 0}) {
        layer.SetUseRTree(on);
        if (on) inIndex = std::min(inIndex, timed(extentLoop, indexCount));
        else inScan = std::min(inScan, timed(extentLoop, loopScanCount));
      }
      if (i % 2 != 0) bare = std::min(bare, timed(plainScan, bareCount));
    }
    std::printf("a loop over the %ld shapes in the extent: R-tree on %.5f s, off %.5f s; plain scan of the coordinates "
                "%ld points, %.5f s; ratio layer/plain: %.2f\n",
                indexCount, inIndex, inScan, bareCount, bare, bare > 0 ? std::min(inIndex, inScan) / bare : 0.0);
    same = same && indexCount == bareCount && loopScanCount == bareCount;
  }
  return same ? 0 : 1;
}
