/*
 * Points three of the shared output hooks at the legend's Qt tree and leaves the others as they
 * are. The functions keep no nodes.
 */
#include "output/widgets/zkOutputWidgetsHooks.h"

#include "core/widgets/zkDefsWindows.h"
#include "core/zkDefs.h"
#include "output/zkOutputHooks.h"
#include "plan/widgets/zkSameByLayersTree.h"
#include "plan/zkSameByLayers.h"

#include <QTreeWidget>

void zkOutputWidgetsHooksInstall() {
  TzkOutputHooks &h = zkOutputHooks();
  h.LegendSelectedNodes = [](QTreeWidgetItem *Node) -> std::vector<QTreeWidgetItem *> {
    // Selection belongs to the tree widget, so a node outside a tree yields an empty list.
    if (!Node || !Node->treeWidget()) return {};
    const QList<QTreeWidgetItem *> selected = Node->treeWidget()->selectedItems();
    return {selected.begin(), selected.end()};
  };
  h.LegendMinByNode = [](QTreeWidgetItem *Node) -> QTreeWidgetItem * {
    if (!Node || !zkDefs) return nullptr;
    QTreeWidgetItem *root = Node;
    while (root->parent()) root = root->parent();
    // Searching from the top-level item makes the starting node's depth irrelevant.
    return zkDefsWindows(zkDefs).FindNode(root, QStringLiteral("Min by"));
  };
  h.LegendSearch4Layers = [](TzkSameByLayers &Set, QTreeWidgetItem *Node) {
    return TzkSameByLayersTree::Search4Layers(Set, Node);
  };
}
