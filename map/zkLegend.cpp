/*
 * Links the tree widget to the viewer: each theme is a layer owned by the viewer and a checked
 * node that carries a pointer to it. AddThemesFromList runs AddThemeSingle for each path and turns
 * its exceptions into messages, so one bad file does not stop the rest.
 */
#include "zkLegend.h"

#include "GisLayer.h"
#include "GisLayerFactory.h"
#include "GisViewer.h"
#include "platform/Exception.h"
#include "zkMessages.h"
#include "zkDefs.h"
#include "zkForms.h"

#include <QFileInfo>
#include <QTreeWidget>
#include <QVBoxLayout>

TzkLegend::TzkLegend(QWidget *Owner, TzkDefs *Defs) : QObject(Owner), FDefs(Defs) {
  FTree = new QTreeWidget(Owner);
  FTree->setObjectName(QStringLiteral("tvLegend"));
  FTree->setHeaderHidden(true);
  FDefs->SetTree(FTree);
}

TzkLegend::~TzkLegend() {
  // Another tree may have been set since; only this one is withdrawn.
  if (FDefs && FDefs->Tree() == FTree) FDefs->SetTree(nullptr);
}

void TzkLegend::Close() {
  if (TzkForms *forms = FDefs->Forms()) forms->ReleaseAll();
  if (TGIS_ViewerWnd *viewer = FDefs->ViewerWnd()) viewer->Close();
  FDefs->TreeSetInitial();
}

QTreeWidgetItem *TzkLegend::AddThemeSingle(const QString &Path, QTreeWidgetItem *NodeParent) {
  TGIS_ViewerWnd *viewer = FDefs->ViewerWnd();
  if (!viewer || !NodeParent) return nullptr;
  const QString name = QFileInfo(Path).completeBaseName();
  std::unique_ptr<TGIS_Layer> layer = GisCreateLayer(name, Path);
  if (!layer) return nullptr;
  TGIS_Layer *added = viewer->Add(std::move(layer));  // throws when the layer cannot be opened
  // Made after the viewer has accepted the layer, so a failed open leaves no node behind.
  auto *node = new QTreeWidgetItem(NodeParent, QStringList{added->Name()});
  // A plain pointer that owns nothing.
  node->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void *>(added)));
  node->setCheckState(0, Qt::Checked);
  NodeParent->setExpanded(true);
  return node;
}

int TzkLegend::AddThemesFromList(const QStringList &lst, QTreeWidgetItem *NodeParent) {
  // In an empty tree the parent stays null, and each file is then passed over without a message.
  if (!NodeParent && FTree) NodeParent = FTree->topLevelItem(0);
  int added = 0;
  for (const QString &path : lst) {
    try {
      if (AddThemeSingle(path, NodeParent)) ++added;
    } catch (const Exception &e) {
      MessageDlgLocalized(path + QStringLiteral(": ") + e.Message(), mtError, TMsgDlgButtons{mbOK});
    }
  }
  return added;
}
