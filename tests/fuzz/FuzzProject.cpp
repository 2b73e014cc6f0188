// Project files (".mvp") opened into a map window's table of contents, as the program opens a
// file that another installation or an older version wrote; then the map is emptied again.
#include "core/widgets/zkDefsWindows.h"
#include "FuzzSupport.h"

#include "core/widgets/zkCoreWidgets.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisShape.h"
#include "map/widgets/zkProject.h"
#include "MapTestSupport.h"

#include <QDir>
#include <QTreeWidget>

#include <memory>

namespace {

mirvalo::test::MapHooks *hooks = nullptr;
mirvalo::test::LegendMap *map = nullptr;

// A polygon layer for files that name "$DataRoot\Kartor\mark.shp".
void writeSquares(const QString &path) {
  QDir().mkpath(QFileInfo(path).path());
  TGIS_LayerSHP shp;
  shp.Build(path, GisNoWorld(), TGIS_ShapeType::Polygon);
  shp.SetCSByEPSG(3006);
  shp.AddField(QStringLiteral("Namn"), TGIS_FieldType::Number, 6);
  for (int i = 0; i < 2; ++i) {
    TGIS_Shape *a = shp.CreateShape();
    a->AddPart();
    const double x = 600000 + i * 20000, y = 7200000;
    for (TGIS_Point p : {TGIS_Point{x, y}, TGIS_Point{x, y + 1e4}, TGIS_Point{x + 1e4, y + 1e4}, TGIS_Point{x + 1e4, y}, TGIS_Point{x, y}})
      a->AddPoint(p);
    a->SetField(QStringLiteral("Namn"), i);
  }
  shp.SaveAll();
}

}  // namespace

void FuzzTargetInit() {
  const QString data = mirvalo::fuzz::FreshDir(QStringLiteral("data"));
  const QString own = mirvalo::fuzz::FreshDir(QStringLiteral("own"));
  TRegistry reg(TRegistryHive::CurrentUser);
  reg.OpenKey(QStringLiteral("\\Software\\Mirvalo"), true);
  reg.WriteString(QStringLiteral("DataRoot"), data);
  reg.OpenKey(QStringLiteral("\\Software\\Mirvalo\\Settings"), true);
  reg.WriteString(QStringLiteral("MyAppFiles"), own);
  writeSquares(data + QStringLiteral("/Kartor/mark.shp"));
  hooks = new mirvalo::test::MapHooks();
  // The definitions' windows, as the program's start hooks them in.
  zkCoreWidgetsInstall();
  map = new mirvalo::test::LegendMap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString file = mirvalo::fuzz::WriteFile(QStringLiteral("in/projekt.mvp"), mirvalo::fuzz::Bytes(data, size));
  TzkLegend *legend = map->Legend;
  for (bool asGroup : {false, true}) {
    try {
      if (asGroup) {
        legend->Tree()->setCurrentItem(legend->FirstNode());
        legend->Project()->OpenAsGroup(legend->Tree(), map->Viewer, file);
      } else {
        legend->Project()->Open(legend->Tree(), map->Viewer, file);
      }
      map->Viewer->FullExtent();
    } catch (const Exception &) {
    }
  }
  legend->Close();
  legend->Tree()->clear();
  zkDefsWindows(map->Defs.get()).TreeSetInitial();
  mirvalo::fuzz::DrainEvents();
  return 0;
}
