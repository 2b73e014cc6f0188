#pragma once
// The table of contents over a map window for a test, and the texts of its tree's nodes; with the
// program's hooks for a scope and the settings of MapModelSupport.h.
#include "core/widgets/zkDefsWindows.h"
#include "core/zkDefs.h"
#include "plan/zkRBPDefs.h"
#include "kit/widgets/GisViewer.h"
#include "editing/widgets/zkEditingHooksInstall.h"
#include "editing/zkEditingHooks.h"
#include "map/widgets/zkLegend.h"
#include "map/widgets/zkMapWidgetsHooks.h"
#include "map/zkMapHooks.h"
#include "modules/mof/zkMOFCopyFrom.h"
#include "output/widgets/zkOutputWidgetsHooks.h"
#include "output/zkOutputHooks.h"
#include "plan/zkPlanHooks.h"
#include "MapModelSupport.h"
#include "TestSupport.h"

#include <QTreeWidgetItem>
#include <QWidget>

#include <memory>

namespace mirvalo::test {

// The hooks of the editing core, the plan and the map installed for the scope, as the program's
// start installs them; declare it before the definitions object it serves.
class MapHooks {
public:
  MapHooks() {
    zkEditingHooksInstall();
    zkPlanHooksInstall();
    zkMapHooksInstall();
    zkMapWidgetsHooksInstall();
    zkOutputWidgetsHooksInstall();
  }

private:
  ScopedRestore<TzkDefsHooks> keepDefsHooks_{zkDefsHooks()};
  ScopedRestore<TzkRBPDefsHooks> keepRBPDefsHooks_{zkRBPDefsHooks()};
  ScopedRestore<TzkEditLayersHooks> keepEditLayersHooks_{zkEditLayersHooks()};
  ScopedRestore<TzkOutputHooks> keepOutputHooks_{zkOutputHooks()};
  ScopedRestore<TzkMOFPublicThemeFn> keepMOFPublicTheme_{zkMOFPublicThemeHook()};
};

// The texts of a tree node's children in order; none for no node.
inline QStringList texts(const QTreeWidgetItem *parent) {
  QStringList out;
  for (int i = 0; parent && i < parent->childCount(); ++i) out << parent->child(i)->text(0);
  return out;
}

// A tree node's first child of the text, or none (also for no node).
inline QTreeWidgetItem *child(const QTreeWidgetItem *parent, const QString &text) {
  for (int i = 0; parent && i < parent->childCount(); ++i)
    if (parent->child(i)->text(0) == text) return parent->child(i);
  return nullptr;
}

// A drop of one node onto another's text, as the user drags it there (the tree shown).
inline void dropOn(TzkLegend &legend, QTreeWidgetItem *moved, QTreeWidgetItem *target) {
  auto *tree = static_cast<TzkLegendTree *>(legend.Tree());
  tree->clearSelection();
  moved->setSelected(true);
  tree->scrollToItem(target);
  const QRect icon = tree->IconRect(target);
  legend.TreeDragDrop({icon.right() + 6, icon.center().y()});
}

// A map window: the definitions object, its 400 x 400 viewer and the table of contents over them,
// with the tree set up as at start. Make it after the settings it reads are written.
class LegendMap {
public:
  LegendMap() : Defs(std::make_unique<TzkRBPDefs>(nullptr)), Viewer(new TGIS_ViewerWnd(&window_)) {
    Viewer->resize(400, 400);
    Defs->SetViewer(Viewer, Viewer);
    Legend = new TzkLegend(&panel_, Defs.get());
    Defs->SetLegendObject(Legend);
    zkDefsWindows(Defs.get()).TreeSetInitial();
  }
  ~LegendMap() {
    delete Legend;
    Defs->SetLegendObject(nullptr);
    Defs->SetViewer(nullptr, nullptr);
  }
  LegendMap(const LegendMap &) = delete;
  LegendMap &operator=(const LegendMap &) = delete;

private:
  QWidget window_;
  QWidget panel_;

public:
  std::unique_ptr<TzkRBPDefs> Defs;
  TGIS_ViewerWnd *Viewer;
  TzkLegend *Legend = nullptr;
};

}  // namespace mirvalo::test
