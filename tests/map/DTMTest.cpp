// The terrain model: heights of a small grid in whole metres, and 0 where there is no grid, no
// value or no sensible height.
#include "../plan/PlanTestSupport.h"
#include "core/zkDefs.h"
#include "map/zkDTM.h"
#include "TestSupport.h"

#include <gdal.h>

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

// A float GeoTIFF of cols x rows cells of 10 m from (x0, y0 top), rows from the top.
void writeGrid(const QString &path, double x0, double yTop, int cols, int rows, const std::vector<float> &values) {
  GDALAllRegister();
  GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), path.toUtf8().constData(), cols, rows, 1, GDT_Float32, nullptr);
  ASSERT_NE(ds, nullptr);
  double gt[6] = {x0, 10, 0, yTop, 0, -10};
  GDALSetGeoTransform(ds, gt);
  GDALRasterBandH band = GDALGetRasterBand(ds, 1);
  GDALSetRasterNoDataValue(band, -9999);
  EXPECT_EQ(GDALRasterIO(band, GF_Write, 0, 0, cols, rows, const_cast<float *>(values.data()), cols, rows, GDT_Float32, 0, 0),
            CE_None);
  GDALClose(ds);
}

class DTMTest : public ::testing::Test {
protected:
  void TearDown() override { DTMObjectFree(); }
  TempDir data_;
  PlanDefs defs_{data_.path(), 3006};
};

TEST_F(DTMTest, HeightsInWholeMetresAndZeroWithoutAValue) {
  EXPECT_EQ(DTMObject()->HOH({500015, 7000015}), 0);  // no grid configured
  DTMObjectFree();
  // Three by two cells of 10 m from (500000, 7000000), top row first.
  // Three by two cells of 10 m from (500000, 7000000), top row first.
  const QString grid = data_.file(QStringLiteral("Hojd.tif"));
  writeGrid(grid, 500000, 7000020, 3, 2, {12.5f, 13.5f, -9999.0f, 0.0f, 10000.0f, 412.4f});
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
               {{600000, 7100000}, 0}};  // outside the grid
  for (const auto &c : cases) EXPECT_EQ(dtm->HOH(c.At), c.Height) << c.At.X << " " << c.At.Y;
  EXPECT_EQ(DTMObject(), dtm);
}

}  // namespace
