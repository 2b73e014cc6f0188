// A shapefile image catalogue of 500 GeoTIFFs added to the table of contents (each image's layer,
// node, scale range and settings, a map refresh per 65 images and the final one), against a bare
// loop that opens and closes the same 500 files with GDALOpen and asks for no reference system.
// Prints the best time of each (the sides by turns) and the ratio.
#include "core/widgets/zkDefsWindows.h"
#include "core/widgets/zkCoreWidgets.h"
#include "plan/zkRBPDefs.h"
#include "editing/widgets/zkEditingHooksInstall.h"
#include "kit/formats/GisFormats.h"
#include "kit/widgets/GisViewer.h"
#include "map/widgets/zkLegend.h"
#include "map/widgets/zkMapWidgetsHooks.h"
#include "map/zkMapHooks.h"
#include "map/widgets/zkProject.h"
#include "plan/zkPlanHooks.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWidget>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kImages = 500;
constexpr int kRuns = 9;

// Pads the number to three digits, so 7 gives ruta_007.tif. The writer, the catalogue records and
// the bare loop all build their names here, which keeps them on the same files.
QString imageName(int i) { return QStringLiteral("ruta_%1.tif").arg(i, 3, 10, QLatin1Char('0')); }

// Writes the images first, then the point shapefile that lists them by bare file name, without the
// folder. False means a file, a band write or a record failed, and main then stops before timing.
bool writeData(const QString &dir) {
  GDALAllRegister();
  GDALDriver *tiff = GetGDALDriverManager()->GetDriverByName("GTiff");
  OGRSpatialReference srs;
  srs.importFromEPSG(3006);
  std::vector<unsigned char> px(64 * 64, 128);
  for (int i = 0; i < kImages; ++i) {
    GDALDataset *ds = tiff->Create((dir + QLatin1Char('/') + imageName(i)).toUtf8().constData(), 64, 64, 1, GDT_Byte, nullptr);
    if (!ds) return false;
    // A 64-pixel image at 10 m per pixel covers 640 m, so the images lie edge to edge, 25 to a
    // row. Image 26 has its upper left corner at 500640, 7000640. The last term is negative
    // because pixel rows run southwards.
    double gt[6] = {500000.0 + 640 * (i % 25), 10, 0, 7000000.0 + 640 * (i / 25), 0, -10};
    ds->SetGeoTransform(gt);
    ds->SetSpatialRef(&srs);
    if (ds->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, 64, 64, px.data(), 64, 64, GDT_Byte, 0, 0) != CE_None) return false;
    GDALClose(ds);
  }
  // The unique_ptr closes the dataset when the function returns, which flushes the table to disk
  // before the timed runs read it.
  std::unique_ptr<GDALDataset> cat(GetGDALDriverManager()->GetDriverByName("ESRI Shapefile")
                                       ->Create((dir + QStringLiteral("/Index.shp")).toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr));
  if (!cat) return false;
  OGRLayer *l = cat->CreateLayer("Index", &srs, wkbPoint, nullptr);
  OGRFieldDefn image("Image", OFTString), smin("ScaleMin", OFTInteger), smax("ScaleMax", OFTInteger);
  image.SetWidth(254);
  l->CreateField(&image);
  l->CreateField(&smin);
  l->CreateField(&smax);
  for (int i = 0; i < kImages; ++i) {
    OGRFeature f(l->GetLayerDefn());
    f.SetField("Image", imageName(i).toUtf8().constData());
    f.SetField("ScaleMin", 200000);
    f.SetField("ScaleMax", 0);
    // The same corner as the image's geotransform has; change both together.
    OGRPoint p(500000 + 640 * (i % 25), 7000000 + 640 * (i / 25));
    f.SetGeometry(&p);
    if (l->CreateFeature(&f) != OGRERR_NONE) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  GisRegisterKitFormats();
  // Qt reads the platform when the application object is made, so this has to come before it. A
  // platform the caller has set is kept.
  if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());  // the settings of this run only
  QApplication app(argc, argv);
  QTemporaryDir dir;
  if (!writeData(dir.path())) {
    std::fprintf(stderr, "cannot write the catalogue\n");
    return 1;
  }
  zkCoreWidgetsInstall();
  zkEditingHooksInstall();
  zkPlanHooksInstall();
  zkMapHooksInstall();
  zkMapWidgetsHooksInstall();

  double kitMs = 1e300, gdalMs = 1e300;
  int nodes = 0;
  // Each run builds its own definitions, viewer and legend, so no nodes carry over from the run
  // before. That setup and the teardown stay outside the timer.
  const auto kitRun = [&] {
    TzkRBPDefs defs(nullptr);
    QWidget window, panel;
    auto *viewer = new TGIS_ViewerWnd(&window);
    viewer->resize(400, 400);
    defs.SetViewer(viewer, viewer);
    auto legend = std::make_unique<TzkLegend>(&panel, &defs);
    defs.SetLegendObject(legend.get());
    zkDefsWindows(&defs).TreeSetInitial();
    TzkTheme thm;
    thm.SetName(QStringLiteral("Index"));
    thm.SetFN(dir.filePath(QStringLiteral("Index.dbf")));
    QElapsedTimer t;
    t.start();
    QTreeWidgetItem *group = legend->AddThemeFromImgCatalog(thm, legend->FirstNode());
    legend->Refresh();
    kitMs = std::min(kitMs, t.nsecsElapsed() / 1e6);
    // A null group counts as no nodes, which makes the program's exit code 1.
    nodes = group ? group->childCount() : 0;
    // The definitions are declared first and so outlive the window and its viewer; their pointers
    // are cleared here before those go.
    legend.reset();
    defs.SetLegendObject(nullptr);
    defs.SetViewer(nullptr, nullptr);
  };
  const auto gdalRun = [&] {
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kImages; ++i) {
      GDALDatasetH ds = GDALOpen(dir.filePath(imageName(i)).toUtf8().constData(), GA_ReadOnly);
      // A failed open leaves the best time untouched and ends the program.
      if (!ds) return false;
      GDALClose(ds);
    }
    gdalMs = std::min(gdalMs, t.nsecsElapsed() / 1e6);
    return true;
  };
  // By turns, each side first every other run, the best of each: both meet the same machine.
  for (int run = 0; run < kRuns; ++run) {
    // Run 0 times GDAL first and run 1 the kit first; of the nine runs GDAL leads five.
    if (run % 2) kitRun();
    if (!gdalRun()) return 1;
    if (run % 2 == 0) kitRun();
  }
  std::printf("image catalogue of %d images: %d nodes, table of contents %.1f ms, bare GDALOpen loop %.1f ms, ratio %.2f\n",
              kImages, nodes, kitMs, gdalMs, kitMs / gdalMs);
  return nodes == kImages ? 0 : 1;
}
