#include "kit/GisWorkers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

// Every task runs once, also when each of them hands out tasks of its own while the threads are
// all taken: the callers then take those themselves.
TEST(GisWorkers, ForEachRunsEachTaskOnceAlsoFromTheThreads) {
  TGIS_Workers &workers = TGIS_Workers::Shared();
  const int outer = 2 * workers.Size() + 1, inner = 7;
  std::vector<std::atomic<int>> runs(size_t(outer * inner));
  workers.ForEach(outer, [&](int i) {
    workers.ForEach(inner, [&](int k) { ++runs[size_t(i * inner + k)]; });
  });
  for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), 1) << i;
  int single = 0;
  workers.ForEach(1, [&](int i) { single += i + 1; });
  workers.ForEach(0, [&](int) { single += 10; });
  EXPECT_EQ(single, 1);
}
