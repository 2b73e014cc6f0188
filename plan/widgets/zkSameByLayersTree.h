#pragma once
// The plan's layers found from the table of contents: its nodes read into the search's own tree.
#include "plan/zkSameByLayers.h"
#include "platform/widgets/QtWidgetsFwd.h"

class TzkSameByLayersTree {
public:
  // TzkSameByLayers::Search4Layers from the table of contents itself: the first node captioned
  // "Min by" (exact case), or a sameby's legend node.
  static bool Search4Layers(TzkSameByLayers &Layers, QTreeWidget *Tree);
  static bool Search4Layers(TzkSameByLayers &Layers, QTreeWidgetItem *Node);

  // The layer a legend node carries, or null for a group.
  static TGIS_Layer *NodeLayer(const QTreeWidgetItem *Node);
};
