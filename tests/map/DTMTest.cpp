// The terrain model: heights of a small grid in whole metres, and 0 where there is no grid, no
// value or no sensible height.
#include "../plan/PlanTestSupport.h"
#include "MapModelSupport.h"
#include "core/zkDefs.h"
#include "map/zkDTM.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

class DTMTest : public ::testing::Test {
protected:
  void TearDown() override { DTMObjectFree(); }
  TempDir data_;
  PlanDefs defs_{data_.path(), 3006};
};

TEST_F(DTMTest, HeightsInWholeMetresAndZeroWithoutAValue) {
  EXPECT_EQ(DTMObject()->HOH({500015, 7000015}), 0);  // no grid configured
  DTMObjectFree();
  // Three by three cells of 10 m from (500000, 6999990), top row first.
  const QString grid = data_.file(QStringLiteral("Hojd.tif"));
  WriteHeightGrid(grid, 500000, 7000020, 3, 3, {12.5f, 13.5f, -9999.0f, 0.0f, 10000.0f, 412.4f, -5.0f, -99999.0f, 9999.4f});
  zkDefs->SetDTM(grid);
  TzkDTM *dtm = DTMObject();
  ASSERT_NE(dtm->LayerDTM(), nullptr);
  const struct {
    TGIS_Point At;
    int Height;
  } cases[] = {{{500005, 7000015}, 12},  // halfway goes to the even metre
               {{500015, 7000015}, 14},
               {{500025, 7000015}, 0},   // no data
               {{500005, 7000005}, 0},   // not above sea level
               {{500015, 7000005}, 0},   // not a height
               {{500025, 7000005}, 412},
               {{500005, 6999995}, 0},   // below sea level
               {{500015, 6999995}, 0},   // the grids' own hole mark
               {{500025, 6999995}, 9999},
               {{600000, 7100000}, 0}};  // outside the grid
  for (const auto &c : cases) EXPECT_EQ(dtm->HOH(c.At), c.Height) << c.At.X << " " << c.At.Y;
  EXPECT_EQ(DTMObject(), dtm);
}

}  // namespace
