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

// The module's database in a data folder of the test's own, the own sameby "TA" (Muonio), a main
// map that takes the display layers the window hangs, and the read-only window over them.
struct PlanMap {
  ScopedRestore<TzkEditingHooks> keepEditing{zkEditingHooks()};
  TKPFixture fx;
  TGIS_ViewerWnd viewer;
  std::unique_ptr<TfrmTKP> frm;

  explicit PlanMap(const std::vector<TKPRow> &basLeder = {}) {
    zkEditingHooksInstall();  // the map cursor, as the program's start installs it
    viewer.resize(400, 400);
    viewer.SetCSByEPSG(3006);
    fx.Defs().SetViewer(&viewer, &viewer);
    fx.Defs().OnAddModuleLayers = [this](QTreeWidgetItem *, const QString &, const std::vector<TGIS_Layer *> &Layers, bool, const QString &) {
      for (TGIS_Layer *l : Layers)
        if (viewer.IndexOf(l) < 0) {
          l->SetName(QStringLiteral("TKP%1").arg(viewer.Count()));
          viewer.Add(l);
        }
      return Layers;
    };
    fx.Created();
    if (!basLeder.empty()) fx.Write(kBasLed, basLeder);
  }
  ~PlanMap() {
    frm.reset();
    fx.Defs().SetViewer(nullptr, nullptr);
  }

  TfrmTKP &open() {
    frm = std::make_unique<TfrmTKP>();
    EXPECT_TRUE(frm->Prepare4Read());
    return *frm;
  }
  // The tree's node texts in tree order, each indented by its depth.
  QStringList nodes() const {
    QStringList out;
    for (QTreeWidgetItemIterator it(frm->tvBasLed); *it; ++it) {
      int depth = 0;
      for (QTreeWidgetItem *p = (*it)->parent(); p; p = p->parent()) ++depth;
      out << QString(depth, QLatin1Char(' ')) + (*it)->text(0);
    }
    return out;
  }
  QTreeWidgetItem *node(const QString &text) const {
    for (QTreeWidgetItemIterator it(frm->tvBasLed); *it; ++it)
      if ((*it)->text(0) == text) return *it;
    return nullptr;
  }
  QString selected() const {
    const QList<QTreeWidgetItem *> sel = frm->tvBasLed->selectedItems();
    return sel.isEmpty() ? QString() : sel.first()->text(0);
  }
  QString page() const { return frm->pcPlan->currentWidget()->objectName(); }
};

}  // namespace mirvalo::test
