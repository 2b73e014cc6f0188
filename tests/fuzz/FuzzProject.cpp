// Project files (".mvp") opened into a map window's table of contents, as the program opens a
// file that another installation or an older version wrote; then the map is emptied again. The
// same input then gives the odd names of a round trip: a group, a layer's node, its file and its
// filter (four parts, see SplitParts) saved into a project and read back, which must give the
// same tree, each layer with its file and filter or named among what was not used.
#include "core/widgets/zkDefsWindows.h"
#include "FuzzSupport.h"

#include "core/widgets/zkCoreWidgets.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisShape.h"
#include "map/widgets/zkProject.h"
#include "MapTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

mirvalo::test::MapHooks *hooks = nullptr;
mirvalo::test::LegendMap *map = nullptr;
QString squares;   // a shapefile set copied under the odd names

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


[[noreturn]] void roundTripFault(const char *what, const QString &expected, const QString &got) {
  std::fprintf(stderr, "project round trip: %s\n  written: %s\n  read:    %s\n", what, qUtf8Printable(expected), qUtf8Printable(got));
  std::abort();
}

void emptyMap() {
  map->Legend->Close();
  map->Legend->Tree()->clear();
  zkDefsWindows(map->Defs.get()).TreeSetInitial();
}

// Saves a tree of odd names into a project and reads it back.
void roundTrip(const QByteArray &input) {
  const QList<QByteArray> parts = mirvalo::fuzz::SplitParts(input, 4);
  QString groupName = QString::fromUtf8(parts[0]), nodeName = QString::fromUtf8(parts[1]);
  QString base = QString::fromUtf8(parts[2]).left(60);
  base.replace(u'/', u'_').remove(QChar(0));
  const QString folder = mirvalo::fuzz::FreshDir(QStringLiteral("udda"));
  const QString path = folder + u'/' + base + QStringLiteral(".shp");
  bool copied = true;
  for (const char *ext : {".shp", ".shx", ".dbf"})
    copied = QFile::copy(squares + QLatin1String(ext), folder + u'/' + base + QLatin1String(ext)) && copied;

  TzkLegend *legend = map->Legend;
  QTreeWidget *tree = legend->Tree();
  emptyMap();
  auto *group = new QTreeWidgetItem(legend->FirstNode(), QStringList{groupName});
  QTreeWidgetItem *node = nullptr;
  try {
    if (copied) node = legend->AddThemeSingle(path, group);
  } catch (const Exception &) {
  }
  QString layerPath, scope;
  if (node) {
    node->setText(0, nodeName);
    TGIS_Layer *layer = TzkLegend::NodeLayer(node);
    layerPath = layer ? layer->Path() : QString();
    if (auto *v = dynamic_cast<TGIS_LayerVector *>(layer)) {
      try {
        v->SetScope(QString::fromUtf8(parts[3]));
      } catch (const Exception &) {
      }
      scope = v->Scope();
    }
    legend->Refresh();
    // A node without a text shows its layer's caption.
    nodeName = node->text(0);
  }
  const QString file = mirvalo::fuzz::WorkDir() + QStringLiteral("/udda.mvp");
  try {
    TzkProjectItems out(map->Defs.get(), legend);
    out.SetTree(tree);
    out.SetViewerWnd(map->Viewer);
    out.AssignOneLevel(tree->topLevelItem(0), true);
    out.Save(file);
  } catch (const Exception &) {
    return;   // the work folder could not take it
  }
  emptyMap();
  tree->clear();
  TzkProjectItems back(map->Defs.get(), legend);
  back.SetTree(tree);
  back.SetViewerWnd(map->Viewer);
  try {
    back.AssignFromXML(nullptr, TzkProjectFile::LoadLines(file));
  } catch (const Exception &e) {
    roundTripFault("reading the file it wrote failed", QString(), e.Message());
  }
  QTreeWidgetItem *root = tree->topLevelItemCount() == 1 ? tree->topLevelItem(0) : nullptr;
  QTreeWidgetItem *readGroup = root && root->childCount() == 1 ? root->child(0) : nullptr;
  if (!readGroup) roundTripFault("the tree's shape changed", QStringLiteral("1 root, 1 group"), QString::number(tree->topLevelItemCount()));
  if (readGroup->text(0) != groupName) roundTripFault("a group's name changed", groupName, readGroup->text(0));
  if (!node) return;
  QTreeWidgetItem *readNode = readGroup->childCount() == 1 ? readGroup->child(0) : nullptr;
  if (!readNode) roundTripFault("a layer's node is missing", nodeName, QString());
  if (readNode->text(0) != nodeName) roundTripFault("a layer's name changed", nodeName, readNode->text(0));
  TGIS_Layer *layer = TzkLegend::NodeLayer(readNode);
  if (!layer) {
    // Not restored, then named: the reader may refuse a source, never drop it without a word.
    for (const QString &line : back.Refused())
      if (line.startsWith(nodeName + QStringLiteral(": "))) return;
    roundTripFault("a layer came back neither restored nor named", layerPath, back.Refused().join(u'|'));
  }
  if (layer->Path() != layerPath) roundTripFault("a layer's file changed", layerPath, layer->Path());
  auto *v = dynamic_cast<TGIS_LayerVector *>(layer);
  if (v && v->Scope() != scope && !back.Refused().join(u'\n').contains(nodeName + QStringLiteral(": filtret")))
    roundTripFault("a layer's filter changed", scope, v->Scope());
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
  squares = data + QStringLiteral("/Kartor/mark");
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
  roundTrip(mirvalo::fuzz::Bytes(data, size));
  emptyMap();
  mirvalo::fuzz::DrainEvents();
  return 0;
}
