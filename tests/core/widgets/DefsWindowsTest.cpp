#include "core/widgets/zkDefsWindows.h"
#include "core/widgets/FInstallSplash.h"
#include "core/widgets/zkControlsForm.h"
#include "core/widgets/zkCoreWidgets.h"
#include "core/widgets/zkCSSelect.h"
#include "core/widgets/zkMirvaloForms.h"
#include "core/zkControlsTexts.h"
#include "core/zkDefs.h"
#include "core/zkHooks.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include "PathsTestSupport.h"

#include <QLabel>
#include <QPointer>
#include <QTreeWidget>

namespace {

using BareDefs = mirvalo::test::PathsTestDefs;

}  // namespace

TEST(DefsTest, WithoutHandlersTheMainWindowStateIsEmpty) {
  BareDefs defs;
  EXPECT_FALSE(defs.MapGridVisible());
  EXPECT_EQ(defs.ShapeSelected(), nullptr);
  defs.SetShapeSelected(nullptr);
  EXPECT_EQ(zkDefsWindows(&defs).ViewerWndCanvas(), nullptr);
  // Objects of later subsystems come from the program's makers; without them their first use is
  // an error that names the maker, never a silent null.
  EXPECT_NE(defs.HomeROI(), nullptr);
  EXPECT_NE(defs.CoordinateSystems(), nullptr);
  EXPECT_NE(defs.MyClasses(), nullptr);
  bool visible = true;
  defs.OnMapGridVisibleGet = [&] { return visible; };
  EXPECT_TRUE(defs.MapGridVisible());
}

TEST(DefsTest, FindNodeWalksBelowTheRoot) {
  BareDefs defs;
  QTreeWidget tree;
  zkDefsWindows(&defs).SetTree(&tree);
  zkDefsWindows(&defs).TreeSetInitial();
  ASSERT_EQ(tree.topLevelItemCount(), 1);
  EXPECT_EQ(tree.topLevelItem(0)->text(0), defs.zkControls()->TxtLegendRootSwe);
  EXPECT_EQ(zkDefsWindows(&defs).FindNode(nullptr, "Min by"), nullptr);

  QTreeWidgetItem *root = tree.topLevelItem(0);
  auto *group = new QTreeWidgetItem(root, QStringList{"Min by"});
  auto *layerNode = new QTreeWidgetItem(group, QStringList{"Betesland nyckel"});
  layerNode->setData(0, Qt::UserRole, 1);
  auto *plain = new QTreeWidgetItem(group, QStringList{"Betesland karn"});
  auto *other = new QTreeWidgetItem(root, QStringList{"Bakgrunder"});

  EXPECT_EQ(zkDefsWindows(&defs).FindNode(nullptr, "MIN BY"), group);
  EXPECT_EQ(zkDefsWindows(&defs).FindNode(nullptr, "betesland nyckel"), layerNode);
  // With a compare length, nodes that carry a layer are skipped.
  EXPECT_EQ(zkDefsWindows(&defs).FindNode(nullptr, "Betesland", 9), plain);
  // A start node's level is the floor: the walk ends when it climbs above it.
  EXPECT_EQ(zkDefsWindows(&defs).FindNode(layerNode, "Bakgrunder"), nullptr);
  EXPECT_EQ(zkDefsWindows(&defs).FindNode(group, "Bakgrunder"), other);
  zkDefsWindows(&defs).SetTree(nullptr);
}


TEST(DefsTest, TheWidgetsSideMakesTheWindowsOnceAndTheyGoWithTheDefinitions) {
  QPointer<QWidget> splash, controls;
  {
    BareDefs defs;
    TfrmInstallSplash *made = zkSplashForm(&defs);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(defs.SplashForm(), made);
    EXPECT_EQ(made->AppString(), "Mirvalo");
    EXPECT_FALSE(made->isVisible());
    splash = made;

    TzkCSSelectPanel *panel = zkCSSelectPanel(&defs);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(zkCSSelectPanel(&defs), panel);
    controls = zkControlsForm(&defs);
    EXPECT_EQ(controls->objectName(), "frmControls");
    EXPECT_FALSE(controls->isVisible());
    // The chooser is translated when it is made.
    EXPECT_EQ(zkControlsForm(&defs)->hdrCSSelectRefSys->text(), "Geografiskt referenssystem:");
    EXPECT_EQ(zkCSSelectPanel(nullptr), nullptr);
  }
  EXPECT_TRUE(splash.isNull());
  EXPECT_TRUE(controls.isNull());
}

