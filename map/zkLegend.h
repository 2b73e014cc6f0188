#pragma once
// The table of contents: a tree on the main window's legend panel kept in step with the viewer.
#include "zkLayerBackgrounds.h"

#include <QObject>
#include <QStringList>

#include <memory>

class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TzkDefs;

class TzkLegend : public QObject {
  Q_OBJECT
public:
  // Makes the tree on Owner and hands it to the definitions object.
  TzkLegend(QWidget *Owner, TzkDefs *Defs);
  ~TzkLegend() override;

  QTreeWidget *Tree() const { return FTree; }
  TzkLayerBackgrounds &LayerBackgrounds() { return FLayerBackgrounds; }
  // The object-selection window; none yet.
  QWidget *FeatureSelectionForm() const { return nullptr; }

  // Whether the map may be emptied now.
  virtual bool CloseIsPossible() { return true; }
  // Releases the registered windows, empties the map and puts the tree back to its root.
  virtual void Close();
  // Adds each file as a theme under NodeParent (the first node when null); a file that cannot be
  // opened is reported and skipped. Returns how many were added.
  int AddThemesFromList(const QStringList &lst, QTreeWidgetItem *NodeParent);
  // Adds one file as a theme; null when it could not be opened.
  virtual QTreeWidgetItem *AddThemeSingle(const QString &Path, QTreeWidgetItem *NodeParent);

protected:
  TzkDefs *FDefs;
  QTreeWidget *FTree = nullptr;
  TzkLayerBackgrounds FLayerBackgrounds;
};
