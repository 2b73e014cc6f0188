#pragma once
// Program settings for a scope and height grids written for the terrain model.
#include "core/zkDefs.h"
#include "kit/GisShape.h"
#include "platform/Registry.h"
#include "TestSupport.h"

#include <gdal.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace mirvalo::test {

// A program setting for the scope; the earlier value (or none) comes back after it.
class ScopedAppSetting {
public:
  ScopedAppSetting(const TzkDefs &defs, const QString &name, const QString &value) : key_(defs.KeyAppSettings()), name_(name) {
    TRegistry reg(TRegistryHive::CurrentUser);
    if (reg.OpenKeyReadOnly(key_) && reg.ValueExists(name_)) old_ = reg.ReadString(name_);
    defs.ValueSet(key_, name_, value);
  }
  ~ScopedAppSetting() {
    TRegistry reg(TRegistryHive::CurrentUser);
    if (!reg.OpenKey(key_, true)) return;
    if (old_) reg.WriteString(name_, *old_);
    else reg.DeleteValue(name_);
  }
  ScopedAppSetting(const ScopedAppSetting &) = delete;
  ScopedAppSetting &operator=(const ScopedAppSetting &) = delete;

private:
  QString key_, name_;
  std::optional<QString> old_;
};

// Appends a closed square part of the side size from (x, y) to a polygon.
inline void addSquare(TGIS_Shape &a, double x, double y, double size) {
  a.AddPart();
  for (TGIS_Point p : {TGIS_Point{x, y}, TGIS_Point{x, y + size}, TGIS_Point{x + size, y + size}, TGIS_Point{x + size, y},
                       TGIS_Point{x, y}})
    a.AddPoint(p);
}

// A float GeoTIFF height grid of cols x rows cells of 10 m from (x0, yTop), rows from the top,
// with -9999 as its no-data value.
inline void WriteHeightGrid(const QString &path, double x0, double yTop, int cols, int rows, const std::vector<float> &values) {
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

}  // namespace mirvalo::test
