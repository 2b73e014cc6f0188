// The table of contents' popup menu and the commands it carries that act on the selected themes:
// grey display, display-settings files, spatial indexes and theme properties.
#include "core/zkSplash.h"
#include "core/zkControlsTexts.h"
#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "kit/GisLayer.h"
#include "kit/GisLayerVector.h"
#include "kit/GisRTree.h"
#include "kit/GisShape.h"
#include "kit/GisViewerBase.h"
#include "map/widgets/zkLegend.h"
#include "map/zkMapServices.h"
#include "map/widgets/zkROIList.h"
#include "platform/Exception.h"
#include "platform/Questions.h"

#include <QFile>
#include <QFileInfo>
#include <QMenu>

#include <algorithm>
#include <functional>

namespace {

// Every node below node, depth first.
void nodesBelow(QTreeWidgetItem *node, std::vector<QTreeWidgetItem *> &out) {
  for (int i = 0; i < node->childCount(); ++i) {
    // A node is listed before its own children, so the order is that of the tree from top to
    // bottom. The starting node itself is left out; a caller that wants it too takes it
    // separately.
    out.push_back(node->child(i));
    nodesBelow(node->child(i), out);
  }
}

}  // namespace

QAction *TzkLegend::PopUpEntryAdd(const QString &Caption, const QString &Name, std::function<void()> Run) {
  // The menu owns its entries, so that emptying it at the next opening frees them.
  auto *act = new QAction(Caption, FPopUpMenu);
  act->setObjectName(Name);
  // The legend is the connection's context object, so the handler is dropped when the legend is
  // destroyed, even if the entry still exists.
  connect(act, &QAction::triggered, this, [run = std::move(Run)] {
    // Qt does not support exceptions that pass out of a slot into its event loop, so a command
    // that throws ends here with its message and the program goes on.
    try {
      run();
    } catch (const Exception &e) {
      MessageDlgLocalized(e.Message(), mtError, {mbOK});
    }
  });
  FPopUpMenu->addAction(act);
  return act;
}

// The entries are built anew at each opening, so their texts and the choice of extended entries
// follow the settings of that moment.
void TzkLegend::PopUpMenuPopup() {
  FPopUpMenu->clear();
  auto add = [this](const char *name, QString(TzkControlsTexts::*text), const char *def, std::function<void()> run) {
    PopUpEntryAdd(zkControlText(text, def), QString::fromLatin1(name), std::move(run));
  };
  add("pmiSelectedThemesScale", &TzkControlsTexts::TxtLegendSelectedThemesScale, "Sätt skala för att visa markerade teman",
      [this] { SelectedThemesScaleClick(nullptr); });
  add("pmiSelectedThemesAsGrayScale", &TzkControlsTexts::TxtLegendSelectedThemesAsGrayScale,
      "Visa markerade teman i gråskala", [this] { SelectedThemesAsGrayScaleClick(nullptr); });
  FPopUpMenu->addSeparator();
  add("pmiSaveAsLayer", &TzkControlsTexts::TxtLegendSaveAsLayer, "Spara tema som ...", [this] { SaveAsLayerClick(nullptr); });
  FPopUpMenu->addSeparator();
  add("pmiAddGroup", &TzkControlsTexts::TxtLegendAddGroup, "Lägg till grupp", [this] { AddGroup(); });
  add("pmiDeleteSelThemes", &TzkControlsTexts::TxtLegendDeleteSelThemes, "Ta bort markerade teman", [this] { DeleteThemes(); });
  FPopUpMenu->addSeparator();
  add("pmiPrjGrpOpen", &TzkControlsTexts::TxtLegendPrjGrpOpen, "Öppna projektgrupp ...", [this] { ProjectOpenGroup(); });
  add("pmiPrjGrpSave", &TzkControlsTexts::TxtLegendPrjGrpSave, "Spara projektgrupp ...", [this] { ProjectSaveAsGroup(); });
  FPopUpMenu->addSeparator();
  // Either the level or the application string, compared without regard to case, is enough.
  // Without FDefs the level alone decides.
  const bool extended =
      FLevel == llExtended || (FDefs && FDefs->AppString().compare(QStringLiteral("Quenlo"), Qt::CaseInsensitive) == 0);
  // The basic menu ends with the separator just added; by default QMenu does not draw one that has
  // nothing after it.
  if (!extended) return;
  add("pmiThemePropOpen", &TzkControlsTexts::TxtLegendThemePropOpen, "Temaegenskaper ...", [this] { ThemeProperties(); });
  add("pmiThemePropOpenFile", &TzkControlsTexts::TxtLegendThemePropOpenFile, "Öppna temaegenskaper från fil ...",
      [this] { LayerPropOpen(); });
  add("pmiThemePropSave", &TzkControlsTexts::TxtLegendThemePropSave, "Spara temaegenskaper", [this] { LayerPropSave(); });
  add("pmiBuildIX", &TzkControlsTexts::TxtLegendBuildIX, "Bygg index för tema", [this] { LayerRTree(); });
}

void TzkLegend::SelectedThemesAsGrayScaleClick(QObject *) {
  if (!FDefs) return;
  // Each layer is switched once: one reached twice (a selected node inside a selected group, or a
  // layer hung under two nodes of the group) would be switched back.
  std::vector<TGIS_LayerVector *> layers;
  auto take = [this, &layers](QTreeWidgetItem *node) {
    // A group node has no layer; the cast of a null pointer gives null, so groups and layers of
    // other kinds drop out here.
    auto *lay = dynamic_cast<TGIS_LayerVector *>(NodeLayer(node));
    if (lay && std::find(layers.begin(), layers.end(), lay) == layers.end()) layers.push_back(lay);
  };
  for (QTreeWidgetItem *node : Nodes()) {
    if (!node->isSelected()) continue;
    take(node);
    std::vector<QTreeWidgetItem *> below;
    nodesBelow(node, below);
    for (QTreeWidgetItem *child : below) take(child);
  }
  // Switching starts only when the whole list is gathered, and the map is redrawn once afterwards
  // instead of once for each layer.
  for (TGIS_LayerVector *lay : layers) FDefs->ColorLayerAsGray(lay);
  if (TGIS_ViewerBase *viewer = FDefs->Viewer()) viewer->InvalidateWholeMap();
}

void TzkLegend::LayerPropOpen() {
  if (!FDefs) return;
  TFileQuestion q;
  // The dialog starts in the folder of the first selected layer that has a file on disk. If none
  // has, q.Folder keeps its default.
  for (QTreeWidgetItem *node : Nodes()) {
    if (!node->isSelected()) continue;
    TGIS_Layer *lay = NodeLayer(node);
    if (lay && QFileInfo(lay->Path()).isFile()) {
      q.Folder = QFileInfo(lay->Path()).absolutePath();
      break;
    }
  }
  q.Filter = zkControlText(&TzkControlsTexts::TxtLegendThemePropOpenFileFilter, "Ini-filer (*.ini)|*.ini|Alla filer (*.*)|*.*");
  const TFileAnswer a = Questions().OpenFile(q);
  if (!a.Accepted || a.Files.isEmpty()) return;
  const QFileInfo chosen(a.Files.first());
  // Only the last suffix is exchanged: "roads.shp" gives "roads.ini" and "a.b.txt" gives
  // "a.b.ini". Any file picked under the all-files filter therefore leads to the settings file of
  // the same name beside it.
  const QString sIni = chosen.path() + QLatin1Char('/') + chosen.completeBaseName() + QStringLiteral(".ini");
  // The one file is applied to every selected layer. A selected group is passed over, and the
  // layers below it are not reached unless they are selected themselves.
  for (QTreeWidgetItem *node : Nodes())
    if (node->isSelected())
      if (TGIS_Layer *lay = NodeLayer(node)) FDefs->AssignLayerProp(sIni, lay);
}

void TzkLegend::LayerPropSave() {
  if (!FDefs) return;
  for (QTreeWidgetItem *node : Nodes())
    if (node->isSelected())
      if (TGIS_Layer *lay = NodeLayer(node)) FDefs->ParamsSave(lay);
}

QString TzkLegend::TxtIndexNotBuilt() { return QStringLiteral("Index kunde inte byggas för:"); }
QString TzkLegend::TxtIndexNoFile() { return QStringLiteral("%1: temat har ingen fil att lägga indexet bredvid"); }
QString TzkLegend::TxtIndexNotWritten() { return QStringLiteral("%1: indexfilen %2 kunde inte skrivas"); }

void TzkLegend::LayerRTree() {
  std::vector<TGIS_LayerVector *> layers;
  auto take = [&layers](QTreeWidgetItem *node) {
    if (auto *lay = dynamic_cast<TGIS_LayerVector *>(NodeLayer(node))) layers.push_back(lay);
  };
  for (QTreeWidgetItem *node : Nodes()) {
    if (!node->isSelected()) continue;
    // A selected layer stands for itself alone; only a node without a layer is searched for the
    // vector layers below it.
    if (NodeLayer(node)) {
      take(node);
      continue;
    }
    std::vector<QTreeWidgetItem *> below;
    nodesBelow(node, below);
    for (QTreeWidgetItem *child : below) take(child);
  }
  TzkSplash *splash = FDefs ? FDefs->SplashForm() : nullptr;
  const QString fmt = zkControlText(&TzkControlsTexts::TxtLegendBuildingIX, "Bygger index för %s");
  QStringList failed;
  {
    // Hiding sits in a destructor so that the window goes away on every path out of the block,
    // also when an exception not caught in the loop passes through.
    struct SplashHide {
      TzkSplash *splash;
      ~SplashHide() {
        if (splash) splash->hide();
      }
    } hide{splash};
    for (TGIS_LayerVector *lay : layers) {
      const QString path = lay->Path();
      // A layer-definition text describes a layer kept elsewhere; there is no file to index beside it.
      if (path.endsWith(QStringLiteral(".ttkls"), Qt::CaseInsensitive)) continue;
      // A layer kept in memory only: its index would land in whatever folder the program runs in.
      if (path.isEmpty()) {
        failed << TxtIndexNoFile().arg(lay->Caption());
        continue;
      }
      if (splash) {
        splash->show();
        // replace() changes the string it is called on, so it works on a copy; fmt keeps its %s
        // for the next layer.
        splash->ShowMsg(QString(fmt).replace(QStringLiteral("%s"), QFileInfo(path).fileName()));
      }
      // The suffix is appended to the full name, so "roads.shp" gets "roads.shp.rtree".
      const QString file = path + QStringLiteral(".rtree");
      try {
        if (!lay->HasRTree()) {
          // A leftover index file is removed before a new tree is bound to the same name. A layer
          // that already has a tree keeps it and is only refilled.
          if (QFile::exists(file)) QFile::remove(file);
          lay->SetRTree(std::make_unique<TGIS_RTree>(file));
        }
        TGIS_RTree *tree = lay->RTree();
        // Without this, a tree that was already attached would keep its old entries beside the new
        // ones. It also lets a layer gathered twice be built again from empty.
        tree->Clear();
        for (TGIS_Shape *shp : lay->Loop()) tree->Insert(shp->Extent(), shp->Uid());
      } catch (const Exception &e) {
        failed << lay->Caption() + QStringLiteral(": ") + e.Message();
        continue;
      }
      try {
        // Saving has its own try block, so that a failure here is reported with the index file's
        // name, while a failed build is reported with the exception's text.
        lay->RTree()->Save();
      } catch (const Exception &) {
        // Both values go into one arg() call, which fills the places in a single pass; in chained
        // calls a caption containing "%2" would be taken for the second place.
        failed << TxtIndexNotWritten().arg(lay->Caption(), file);
        continue;
      }
      // Reached only when the tree was both filled and saved; each failure above goes on to the
      // next layer and leaves this setting as it was.
      lay->SetUseRTree(true);
    }
  }
  // Told after the progress window is gone, so that the message is not hidden behind it.
  if (!failed.isEmpty())
    MessageDlgLocalized(TxtIndexNotBuilt() + QLatin1Char('\n') + failed.join(QLatin1Char('\n')), mtError, {mbOK});
}

void TzkLegend::HomeROI() {
  // The table of contents shows no polygon list of its own.
  if (TzkROI *roi = FDefs ? FDefs->HomeROI() : nullptr) TzkROIList(*roi).Add2Viewer(true);
}
