/*
 * Copies legend nodes, with their captions and layers, into plain nodes that the layer search can
 * read without Qt's tree classes. The tree overload finds the starting node and hands it to the
 * node overload.
 */
#include "plan/widgets/zkSameByLayersTree.h"

#include "kit/GisLayerHandle.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

// Recursive, so the whole subtree below Item is copied; a group gets a null layer.
TzkSameByLayersNode sameByLayersNodeOf(const QTreeWidgetItem &Item) {
  TzkSameByLayersNode node{Item.text(0), TzkSameByLayersTree::NodeLayer(&Item), {}};
  node.Children.reserve(size_t(Item.childCount()));
  for (int i = 0; i < Item.childCount(); ++i) node.Children.push_back(sameByLayersNodeOf(*Item.child(i)));
  return node;
}

}  // namespace

TGIS_Layer *TzkSameByLayersTree::NodeLayer(const QTreeWidgetItem *Node) {
  return Node ? TGIS_LayerHandle::FromVariant(Node->data(0, Qt::UserRole)).Layer() : nullptr;
}

bool TzkSameByLayersTree::Search4Layers(TzkSameByLayers &Layers, QTreeWidget *Tree) {
  if (!Tree || Tree->topLevelItemCount() == 0) return false;
  QTreeWidgetItem *first = Tree->topLevelItem(0);
  // The iterator needs a child to start from, so an empty first node ends the search even when
  // later top-level nodes have content.
  if (first->childCount() == 0) return false;
  // Depth first from the first node's first child, as the tree lists its nodes.
  for (QTreeWidgetItemIterator it(first->child(0)); *it; ++it)
    if ((*it)->text(0) == QStringLiteral("Min by")) return Search4Layers(Layers, *it);
  return false;
}

bool TzkSameByLayersTree::Search4Layers(TzkSameByLayers &Layers, QTreeWidgetItem *Node) {
  return Node && Layers.Search4Layers(sameByLayersNodeOf(*Node));
}
