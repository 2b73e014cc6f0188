#pragma once
// The hooks of the editing core, the plan and the map installed for the scope, as the program's
// start installs them; declare it before the definitions object it serves.
#include "core/zkDefs.h"
#include "core/zkRBPDefs.h"
#include "editing/widgets/zkEditingHooksInstall.h"
#include "kit/widgets/GisViewer.h"
#include "map/zkLegend.h"
#include "map/zkMapHooks.h"
#include "plan/zkPlanHooks.h"
#include "platform/Registry.h"
#include "TestSupport.h"

#include <QTreeWidgetItem>
#include <QWidget>

#include <gdal.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace mirvalo::test {

// The texts of a tree node's children in order; none for no node.
inline QStringList texts(const QTreeWidgetItem *parent) {
  QStringList out;
  for (int i = 0; parent && i < parent->childCount(); ++i) out << parent->child(i)->text(0);
  return out;
}

// A tree node's first child of the text, or none (also for no node).
inline QTreeWidgetItem *child(const QTreeWidgetItem *parent, const QString &text) {
  for (int i = 0; parent && i < parent->childCount(); ++i)
    if (parent->child(i)->text(0) == text) return parent->child(i);
  return nullptr;
}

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

class MapHooks {
public:
  MapHooks() {
    zkEditingHooksInstall();
    zkPlanHooksInstall();
    zkMapHooksInstall();
  }

private:
  ScopedRestore<TzkDefsHooks> keepDefsHooks_{zkDefsHooks()};
  ScopedRestore<TzkRBPDefsHooks> keepRBPDefsHooks_{zkRBPDefsHooks()};
};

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

// A map window: the definitions object, its 400 x 400 viewer and the table of contents over them,
// with the tree set up as at start. Make it after the settings it reads are written.
class LegendMap {
public:
  LegendMap() : Defs(std::make_unique<TzkRBPDefs>(nullptr)), Viewer(new TGIS_ViewerWnd(&window_)) {
    Viewer->resize(400, 400);
    Defs->SetViewer(Viewer, Viewer);
    Legend = new TzkLegend(&panel_, Defs.get());
    Defs->SetLegendObject(Legend);
    Defs->TreeSetInitial();
  }
  ~LegendMap() {
    delete Legend;
    Defs->SetLegendObject(nullptr);
    Defs->SetViewer(nullptr, nullptr);
  }
  LegendMap(const LegendMap &) = delete;
  LegendMap &operator=(const LegendMap &) = delete;

private:
  QWidget window_;
  QWidget panel_;

public:
  std::unique_ptr<TzkRBPDefs> Defs;
  TGIS_ViewerWnd *Viewer;
  TzkLegend *Legend = nullptr;
};

}  // namespace mirvalo::test
