#pragma once
// The steps of the table of contents that later folders' models need without knowing the legend's
// class (the position export puts its files there). The legend object sets it on the definitions
// object; all of it runs on the user-interface thread.
#include "platform/Exception.h"

#include <QString>

#include <memory>

class QTreeWidgetItem;
class TGIS_Layer;

class TzkLegendSteps {
public:
  virtual ~TzkLegendSteps() = default;
  // The first node, in tree order from the first node's first child, whose text is exactly sText.
  virtual QTreeWidgetItem *FindNode(const QString &sText) = 0;
  // A new group, made with the tree's first node selected, whose text is sText.
  virtual QTreeWidgetItem *AddGroup(const QString &sText) = 0;
  // A new group inside the group ParentNode, made with ParentNode selected. A table of contents
  // that cannot nest groups says so.
  virtual QTreeWidgetItem *AddGroupAt(QTreeWidgetItem *ParentNode, const QString &sText) {
    (void)ParentNode;
    throw Exception(QStringLiteral("The table of contents cannot make the group %1 inside another").arg(sText));
  }
  // The file's layer under the group ParentNode, or right after ParentNode when that holds a
  // layer; the layer is active and captioned sCaption. Null when the file gives no layer.
  virtual QTreeWidgetItem *AddThemeSingle(const QString &sPath, QTreeWidgetItem *ParentNode, const QString &sCaption) = 0;
  // A made layer under the group ParentNode, left inactive and owned by the table of contents;
  // its node. Only the legend itself can take layers.
  virtual QTreeWidgetItem *AddLayer(std::unique_ptr<TGIS_Layer> Layer, QTreeWidgetItem *ParentNode) = 0;
  // Removes every node that shows the file.
  virtual void DeleteFromLegend(const QString &sPath) = 0;
  virtual void Refresh() = 0;
};
