/*
 * Test doubles that let window code run without the main program. WindowDefs answers with fixed
 * names, while TreeLegend builds real tree items under one root and keeps the added paths and the
 * number of refreshes for the test to read.
 */
#pragma once
// The definitions object and a recording table of contents for the GPS windows' tests.
#include "core/zkDefs.h"
#include "core/zkLegendSteps.h"

#include <QStringList>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <functional>
#include <memory>

namespace gps_window_test {

class WindowDefs : public TzkDefs {
public:
  WindowDefs() : TzkDefs(nullptr, QStringLiteral("Mirvalo"), nullptr) {}
  QString ExeFileName() const override { return QStringLiteral("Test.exe"); }
  QString MyMainFormName() const override { return QStringLiteral("TfrmTest"); }
};

// A table of contents of real nodes that records what enters it.
class TreeLegend : public TzkLegendSteps {
public:
  TreeLegend() { first = new QTreeWidgetItem(&tree, {QStringLiteral("Teman")}); }
  QTreeWidgetItem *FindNode(const QString &sText) override {
    // The iterator needs an item to start from. From the first child it walks on through
    // everything below the root, so the root's own caption is never matched.
    if (!first->child(0)) return nullptr;
    for (QTreeWidgetItemIterator it(first->child(0)); *it; ++it)
      if ((*it)->text(0) == sText) return *it;
    return nullptr;
  }
  QTreeWidgetItem *AddGroup(const QString &sText) override { return new QTreeWidgetItem(first, {sText}); }
  QTreeWidgetItem *AddThemeSingle(const QString &sPath, QTreeWidgetItem *ParentNode, const QString &sCaption) override {
    Added << sPath;
    return new QTreeWidgetItem(ParentNode, {sCaption});
  }
  // The layer is taken over and destroyed when the call ends; no node is made for it.
  QTreeWidgetItem *AddLayer(std::unique_ptr<TGIS_Layer>, QTreeWidgetItem *) override { return nullptr; }
  void DeleteFromLegend(const QString &) override {}
  void Refresh() override {
    ++Refreshes;
    if (OnRefresh) OnRefresh();
  }

  QTreeWidget tree;
  QTreeWidgetItem *first;
  QStringList Added;
  int Refreshes = 0;
  std::function<void()> OnRefresh;
};

}  // namespace gps_window_test
