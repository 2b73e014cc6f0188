#pragma once
// What the exports and statistics need of later folders, filled in by the program at its start
// like the definitions hooks; one that is needed and not set throws at its first use.
#include "core/zkHooks.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QTreeWidgetItem;
class TGIS_LayerVector;
class TzkSameByLayers;
struct TGIS_Point;

// A position database opened for reading; it closes when freed.
class TzkPosDBReader {
public:
  virtual ~TzkPosDBReader() = default;
  // Its point layer of positions (records with the text field "TimeStamp").
  virtual TGIS_LayerVector *LayerPosServer() const = 0;
};

struct TzkOutputHooks {
  // The position database of a file, opened without creating tables in the default dialect;
  // null when the file does not open as one.
  std::function<std::unique_ptr<TzkPosDBReader>(const QString &sPath)> PosDBOpen;

  // The default position-database file (its folder holds the databases the report may use).
  std::function<QString()> PosDBLocalDefaultPath;
  // The terrain height at a map point in whole metres, 0 where the terrain model has none.
  std::function<int(const TGIS_Point &Pnt)> DTMHOH;

  // The table of contents' nodes an export starts from, given one node of its tree: the nodes
  // selected in that tree, and the group "Min by" under the tree's root (null when there is none).
  // Nodes given and returned are valid only during the call that uses them: none is kept.
  std::function<std::vector<QTreeWidgetItem *>(QTreeWidgetItem *Node)> LegendSelectedNodes;
  std::function<QTreeWidgetItem *(QTreeWidgetItem *Node)> LegendMinByNode;
  // Fills a set with the plan's layers under a node of that tree; false when they are not all there.
  std::function<bool(TzkSameByLayers &Set, QTreeWidgetItem *Node)> LegendSearch4Layers;

  // The names of the hooks that are not set.
  QStringList Missing() const;
};
TzkOutputHooks &zkOutputHooks();
