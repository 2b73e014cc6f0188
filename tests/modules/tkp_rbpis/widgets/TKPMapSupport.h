#pragma once
// The module's database with a main map that takes the display layers the plan window hangs.
#include "../TKPTestSupport.h"

#include "editing/widgets/zkEditingHooksInstall.h"
#include "editing/zkEditingHooks.h"
#include "kit/widgets/GisViewer.h"
#include "modules/tkp_rbpis/widgets/FTKP.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <memory>

namespace mirvalo::test {

// The tree's node texts in tree order, each indented by its depth.
inline QStringList treeNodes(const QTreeWidget *tree) {
  QStringList out;
  for (QTreeWidgetItemIterator it(const_cast<QTreeWidget *>(tree)); *it; ++it) {
    int depth = 0;
    for (QTreeWidgetItem *p = (*it)->parent(); p; p = p->parent()) ++depth;
    out << QString(depth, QLatin1Char(' ')) + (*it)->text(0);
  }
  return out;
}
inline QTreeWidgetItem *treeNode(const QTreeWidget *tree, const QString &text) {
  for (QTreeWidgetItemIterator it(const_cast<QTreeWidget *>(tree)); *it; ++it)
    if ((*it)->text(0) == text) return *it;
  return nullptr;
}
inline QString treeSelected(const QTreeWidget *tree) {
  const QList<QTreeWidgetItem *> sel = tree->selectedItems();
  return sel.isEmpty() ? QString() : sel.first()->text(0);
}

// A data folder of the test's own, the own sameby "TA" (Muonio) and a main map that takes the
// display layers the module windows hang.
struct ModuleMap {
  ScopedRestore<TzkEditingHooks> keepEditing{zkEditingHooks()};
  TKPFixture fx;
  TGIS_ViewerWnd viewer;

  ModuleMap() {
    zkEditingHooksInstall();  // the map cursor, as the program's start installs it
    viewer.resize(400, 400);
    viewer.SetCSByEPSG(3006);
    fx.Defs().SetViewer(&viewer, &viewer);
    fx.Defs().OnAddModuleLayers = [this](QTreeWidgetItem *, const QString &, std::vector<std::unique_ptr<TGIS_Layer>> &Layers,
                                         bool, const QString &) {
      for (std::unique_ptr<TGIS_Layer> &l : Layers)
        if (l && viewer.IndexOf(l.get()) < 0) {
          l->SetName(QStringLiteral("TKP%1").arg(viewer.Count()));
          viewer.Add(std::move(l));  // the map takes it over, as the legend hands it on
        }
    };
  }
  ~ModuleMap() { fx.Defs().SetViewer(nullptr, nullptr); }
};

// The driving plan's database with the read-only window over it.
struct PlanMap : ModuleMap {
  std::unique_ptr<TfrmTKP> frm;

  explicit PlanMap(const std::vector<TKPRow> &basLeder = {}) {
    fx.Created();
    if (!basLeder.empty()) fx.Write(kBasLed, basLeder);
  }
  ~PlanMap() { frm.reset(); }

  TfrmTKP &open() {
    frm = std::make_unique<TfrmTKP>();
    EXPECT_TRUE(frm->Prepare4Read());
    return *frm;
  }
  QStringList nodes() const { return treeNodes(frm->tvBasLed); }
  QTreeWidgetItem *node(const QString &text) const { return treeNode(frm->tvBasLed, text); }
  QString selected() const { return treeSelected(frm->tvBasLed); }
  QString page() const { return frm->pcPlan->currentWidget()->objectName(); }
};

}  // namespace mirvalo::test
