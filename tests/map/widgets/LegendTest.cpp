// The table of contents on the real tree widget: shared layers, check states, moving nodes,
// deleting themes and closing all themes.
#include "core/widgets/zkDefsWindows.h"
#include "collars/widgets/FGPSCollarLayers.h"
#include "core/zkControlsTexts.h"
#include "core/zkDefs.h"
#include "core/zkLegendSteps.h"
#include "core/widgets/zkForms.h"
#include "editing/widgets/FFeatureSelection.h"
#include "editing/widgets/FMeasure.h"
#include "gps/widgets/FGPS.h"
#include "gps/widgets/zkTimeSerie.h"
#include "kit/GisLayerFactory.h"
#include "kit/GisLayerVector.h"
#include "kit/GisResource.h"
#include "kit/GisShape.h"
#include "kit/formats/GisLayerWebTiles.h"
#include "kit/formats/GisLayerWMS.h"
#include "kit/widgets/GisViewer.h"
#include "LegendTestWindows.h"
#include "map/widgets/zkLegend.h"
#include "MapTestSupport.h"
#include "platform/Exception.h"
#include "platform/widgets/ModalRun.h"
#include "TestSupport.h"

#include <QApplication>
#include <QMouseEvent>
#include <QRadioButton>

#include <gtest/gtest.h>

using mirvalo::test::ScopedScriptedQuestions;
using mirvalo::test::texts;

namespace {

// CountedLayer's destructor adds one here, so a test can still count the freed layers when no
// pointer to them may be used any more. It is a global that outlives the fixture, which is why
// SetUp sets it back to zero.
int gLayersFreed = 0;

class CountedLayer : public TGIS_LayerVector {
public:
  CountedLayer(const QString &name, const QString &path = {}) {
    SetName(name);
    SetPath(path);
    // The layers get one common shape type because Refresh sorts the viewer by kind of layer
    // first. With polygons throughout, the order in the viewer depends on the place in the tree
    // alone.
    SetDefaultShapeType(TGIS_ShapeType::Polygon);
  }
  // The base destructor is virtual, so the count is also right when the legend or the viewer
  // deletes the layer through a TGIS_Layer pointer, and for classes derived from this one.
  ~CountedLayer() override { ++gLayersFreed; }
};

class TestDefs : public TzkDefs {
public:
  TestDefs() : TzkDefs(nullptr, QStringLiteral("Mirvalo"), nullptr) {}
  QString ExeFileName() const override { return QStringLiteral("Test.exe"); }
  QString MyMainFormName() const override { return QStringLiteral("TfrmTest"); }
};

// A registry that notes which window each release kept.
class RecordingForms : public TzkForms {
public:
  // Nothing is released here. Windows that a test registers stay alive and registered after Close,
  // so the test itself has to clear the registry and delete them.
  void ReleaseAll(QWidget *frmKeepOpen) override { keptOpen.push_back(frmKeepOpen); }
  std::vector<QWidget *> keptOpen;
};

// The legend and the viewer are real widgets in one window, and defs_ connects them. Helpers build
// nodes straight on the tree, so each test calls Refresh or TreeRefresh itself when it needs the
// viewer or the state icons to follow.
class LegendTest : public ::testing::Test {
protected:
  // The order matters: the definitions know the window registry and the viewer before the legend
  // is built from them, and they know the legend before TreeSetInitial runs. After that the tree
  // must have its root node, which nearly every helper relies on. The fixed sizes and the shown
  // window give the nodes real rectangles for clicks and drops.
  void SetUp() override {
    gLayersFreed = 0;
    defs_ = std::make_unique<TestDefs>();
    defs_->SetForms(&forms_);
    window_.resize(900, 600);
    viewer_ = new TGIS_ViewerWnd(&window_);
    viewer_->setGeometry(300, 0, 600, 600);
    defs_->SetViewer(viewer_, viewer_);
    panel_ = new QWidget(&window_);
    panel_->setGeometry(0, 0, 300, 600);
    legend_ = new TzkLegend(panel_, defs_.get());
    legend_->Tree()->setGeometry(0, 0, 300, 600);
    defs_->SetLegendObject(legend_);
    zkDefsWindows(defs_.get()).TreeSetInitial();
    ASSERT_NE(root(), nullptr);
    window_.show();
  }
  // The legend is deleted while the viewer, the panel and the definitions are still alive. The
  // definitions then let go of their pointers, because window_ is destroyed before defs_ and takes
  // the viewer with it.
  void TearDown() override {
    forms_.Clear();
    delete legend_;
    defs_->SetForms(nullptr);
    defs_->SetViewer(nullptr, nullptr);
    defs_->SetLegendObject(nullptr);
  }

  QTreeWidgetItem *root() const { return legend_->FirstNode(); }
  QTreeWidget *tree() const { return legend_->Tree(); }
  // An unchecked cast: the legend makes its tree as a TzkLegendTree but hands it out as the plain
  // Qt type, which lacks the icon rectangles needed below.
  TzkLegendTree *legendTree() const { return static_cast<TzkLegendTree *>(legend_->Tree()); }
  // Makes the group as a bare tree item instead of through the legend's AddGroup, so neither the
  // selection nor a name editor gets in the way. It holds no layer, and it is expanded so that
  // nodes put into it are visible and can be clicked or dropped on.
  QTreeWidgetItem *group(QTreeWidgetItem *parent, const QString &text) {
    auto *g = new QTreeWidgetItem(parent, QStringList{text});
    parent->setExpanded(true);
    g->setExpanded(true);
    return g;
  }
  // The legend takes ownership of the new layer, which is then reached through its node. The layer
  // does not enter the viewer until a Refresh.
  QTreeWidgetItem *layer(QTreeWidgetItem *parent, const QString &name, bool active = false, const QString &path = {}) {
    QTreeWidgetItem *node = legend_->AddThemeSingle(std::make_unique<CountedLayer>(name, path), parent);
    TzkLegend::NodeLayer(node)->SetActive(active);
    // When the given parent is itself a layer node, the new node is placed right after it and not
    // below it, so there is nothing to expand.
    if (!TzkLegend::NodeLayer(parent)) parent->setExpanded(true);
    return node;
  }
  // The tree keeps a selection among siblings, so the nodes given here should share one parent.
  void selectOnly(std::initializer_list<QTreeWidgetItem *> nodes) {
    tree()->clearSelection();
    for (QTreeWidgetItem *n : nodes) n->setSelected(true);
  }
  // A point on the node's text, where a drop counts.
  QPoint onText(QTreeWidgetItem *node) const {
    // Six pixels right of the icon lies within even a one-letter name: an icon that ends at x 40
    // gives x 46. A point further right can miss the text, and the drop then moves nothing.
    const QRect icon = legendTree()->IconRect(node);
    return {icon.right() + 6, icon.center().y()};
  }
  // Sends a full press and release to the viewport, the widget in which the item rectangles are
  // measured. sendEvent delivers at once, so the result can be checked directly after the call.
  // The release names the left button as its cause but no longer lists it among the buttons held
  // down.
  void clickStateIcon(QTreeWidgetItem *node) {
    const QPoint p = legendTree()->StateIconRect(node).center();
    QWidget *vp = tree()->viewport();
    QMouseEvent press(QEvent::MouseButtonPress, p, vp->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, p, vp->mapToGlobal(p), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &press);
    QApplication::sendEvent(vp, &release);
  }
  // Lists the layers in viewer order, the one drawn first at the front. Captions are used because
  // Refresh adds a number to each layer's Name as it enters the viewer.
  QStringList viewerNames() const {
    QStringList out;
    for (TGIS_Layer *l : viewer_->Layers()) out << l->Caption();
    return out;
  }

  // Members are destroyed in reverse order: the window with its viewer and panel goes first, then
  // the registry and the definitions, and the hooks last. Keep that order when adding members.
  mirvalo::test::MapHooks hooks_;
  std::unique_ptr<TestDefs> defs_;
  RecordingForms forms_;
  QWidget window_;
  QWidget *panel_ = nullptr;
  TGIS_ViewerWnd *viewer_ = nullptr;
  TzkLegend *legend_ = nullptr;
};

}  // namespace

TEST_F(LegendTest, BuildsTheTreeOnThePanelAndHandsItToTheDefinitions) {
  // The same tree must be reachable by both ways, since other code finds it through the
  // definitions and not through the legend.
  EXPECT_EQ(zkDefsWindows(defs_.get()).Tree(), tree());
  EXPECT_EQ(tree()->parentWidget(), panel_);
  ASSERT_EQ(tree()->topLevelItemCount(), 1);
  EXPECT_EQ(root()->text(0), defs_->zkControls()->TxtLegendRootSwe);
}

TEST_F(LegendTest, ASharedLayerIsFreedOnlyWithItsLastNode) {
  QTreeWidgetItem *byType = group(root(), "Per beteslandstyp");
  QTreeWidgetItem *bySeason = group(root(), "Per årstid");
  QTreeWidgetItem *first = layer(byType, "nyckel_vinter");
  // This overload takes a layer that the legend already has and makes one more node for it. No
  // second layer is made and no ownership moves.
  QTreeWidgetItem *second = legend_->AddThemeSingle(TzkLegend::NodeLayer(first), bySeason);
  TGIS_Layer *shared = TzkLegend::NodeLayer(first);
  ASSERT_EQ(TzkLegend::NodeLayer(second), shared);
  EXPECT_EQ(legend_->LayerNodeCount(shared), 2);
  legend_->Refresh();
  // Two nodes show the layer, but the viewer holds it once.
  ASSERT_EQ(viewer_->Count(), 1);
  EXPECT_FALSE(legend_->HoldsLayer(shared));  // the viewer owns it now

  selectOnly({first});
  legend_->DeleteThemes();
  // One of the two nodes is gone, so the count falls from 2 to 1 and the layer has to stay in the
  // viewer.
  EXPECT_EQ(gLayersFreed, 0);
  EXPECT_EQ(viewer_->IndexOf(shared), 0);
  EXPECT_EQ(legend_->LayerNodeCount(shared), 1);

  selectOnly({second});
  legend_->DeleteThemes();
  // With the last node the count reaches 0 and the layer is freed. The pointer in shared is dead
  // from here on, so the viewer is asked whether it is empty and not for the layer's index.
  EXPECT_EQ(gLayersFreed, 1);
  EXPECT_TRUE(viewer_->IsEmpty());
  EXPECT_EQ(texts(root()), QStringList({"Per beteslandstyp", "Per årstid"}));
}

TEST_F(LegendTest, LayersNotYetInTheViewerAreFreedOnceEvenWhenBothNodesAreSelected) {
  QTreeWidgetItem *a = layer(root(), "a");
  // No Refresh follows, so the legend still owns the layer while both its nodes are deleted in one
  // call. Freeing it per node would delete it twice.
  QTreeWidgetItem *a2 = legend_->AddThemeSingle(TzkLegend::NodeLayer(a), a);  // right after a
  layer(root(), "b");
  selectOnly({a, a2});
  legend_->DeleteThemes();
  EXPECT_EQ(gLayersFreed, 1);
  EXPECT_EQ(texts(root()), QStringList({"b"}));
}

TEST_F(LegendTest, DeletingTheRootKeepsItAndEmptiesTheMap) {
  QTreeWidgetItem *g = group(root(), "Grupp");
  layer(g, "a", true);
  layer(root(), "b");
  legend_->Refresh();
  // Inactive layers are handed to the viewer too: "b" is off and still counts.
  ASSERT_EQ(viewer_->Count(), 2);
  selectOnly({root()});
  legend_->DeleteThemes();
  ASSERT_EQ(tree()->topLevelItemCount(), 1);
  EXPECT_EQ(root()->childCount(), 0);
  EXPECT_TRUE(viewer_->IsEmpty());
  EXPECT_EQ(gLayersFreed, 2);
}

// Paths are compared cleaned and with their letter case: another case is another file here.
TEST_F(LegendTest, DeleteFromLegendRemovesEveryNodeThatShowsThePath) {
  layer(root(), "one", false, "/data/Vägar.shp");
  layer(root(), "other", false, "/data/other.shp");
  // Cleaning drops the "." and lets "gamla/.." cancel out, which leaves /data/Vägar.shp, the path
  // of "one". Both nodes therefore go, while "case" differs in its letters and stays.
  layer(root(), "again", false, "/data/./gamla/../Vägar.shp");
  layer(root(), "case", false, "/DATA/vägar.SHP");
  legend_->Refresh();
  defs_->DeleteFromLegend("/data/Vägar.shp");
  EXPECT_EQ(texts(root()), QStringList({"other", "case"}));
  EXPECT_EQ(viewer_->Count(), 2);
  EXPECT_EQ(gLayersFreed, 2);
}

// Whatever hangs below a deleted layer node goes with it, its layers out of the map as well.
TEST_F(LegendTest, DeletingALayerNodeFreesTheLayersOfTheNodesBelowIt) {
  QTreeWidgetItem *outer = layer(root(), "yttre", true);
  QTreeWidgetItem *inner = layer(root(), "inre", true);
  QTreeWidgetItem *deeper = layer(root(), "djupare", true);
  layer(root(), "kvar", true);
  // layer() cannot put one layer below another, so the nodes are hung there by hand: yttre, inre,
  // Grupp, djupare, each below the one before. removeChild does not delete the node, it leaves it
  // to the caller, who can then add it elsewhere.
  root()->removeChild(inner);
  outer->addChild(inner);
  root()->removeChild(deeper);
  auto *g = new QTreeWidgetItem(inner, QStringList{"Grupp"});
  g->addChild(deeper);
  legend_->Refresh();
  ASSERT_EQ(viewer_->Count(), 4);
  // Only the outermost node is selected. The walk downwards must also pass the plain group, which
  // holds no layer, to reach "djupare". That makes three layers freed out of four.
  selectOnly({outer});
  legend_->DeleteThemes();
  EXPECT_EQ(texts(root()), QStringList({"kvar"}));
  EXPECT_EQ(viewerNames(), QStringList({"kvar"}));
  EXPECT_EQ(gLayersFreed, 3);
}

TEST_F(LegendTest, GroupStatesFollowTheirChildren) {
  QTreeWidgetItem *empty = group(root(), "tom");
  QTreeWidgetItem *allOn = group(root(), "alla");
  layer(allOn, "a1", true);
  layer(allOn, "a2", true);
  QTreeWidgetItem *mixed = group(root(), "blandat");
  layer(mixed, "m1", true);
  layer(mixed, "m2", false);
  QTreeWidgetItem *allOff = group(root(), "inga");
  layer(allOff, "o1", false);
  QTreeWidgetItem *outer = group(root(), "yttre");  // a sub-group counts by its own state
  QTreeWidgetItem *inner = group(outer, "inre");
  layer(inner, "i1", true);
  // The nodes were made without telling the legend of their states, so the state icons are worked
  // out here before they are read.
  legend_->TreeRefresh();

  // An empty group counts as unchecked, not as checked for lack of an inactive child. The group
  // "yttre" holds no layer of its own and is checked because "inre" is. The root keeps its own
  // icon whatever lies below it.
  const std::vector<std::pair<QTreeWidgetItem *, int>> cases = {
      {empty, liUnchecked}, {allOn, liChecked}, {mixed, liMixed}, {allOff, liUnchecked},
      {inner, liChecked},   {outer, liChecked}, {root(), liRoot}};
  for (const auto &[node, state] : cases) EXPECT_EQ(TzkLegend::NodeStateIndex(node), state) << node->text(0).toStdString();
  EXPECT_EQ(TzkLegend::NodeStateIndex(allOn->child(0)), liChecked);
  EXPECT_EQ(TzkLegend::NodeStateIndex(mixed->child(1)), liUnchecked);
  EXPECT_EQ(TzkLegend::NodeImageIndex(allOn->child(0)), liLayer);
  EXPECT_EQ(TzkLegend::NodeImageIndex(allOn), liGroupExpanded);
  allOn->setExpanded(false);
  // The folder icon follows the collapse at once, with no TreeRefresh in between.
  EXPECT_EQ(TzkLegend::NodeImageIndex(allOn), liGroupCollapsed);
}

// A group made for a caller gets the caller's text: the name editor the new group opens is closed
// unused, so a later end of editing cannot overwrite the text.
TEST_F(LegendTest, AGroupAddedThroughTheStepsTakesItsTextAndLeavesNoEditorOpen) {
  TzkLegendSteps *steps = defs_->LegendSteps();
  ASSERT_NE(steps, nullptr);
  QTreeWidgetItem *g = steps->AddGroup(QStringLiteral("Halsband"));
  ASSERT_NE(g, nullptr);
  // An editor still open on the node would show up here as its widget.
  EXPECT_EQ(tree()->itemWidget(g, 0), nullptr);
  EXPECT_EQ(g->text(0), "Halsband");
}

TEST_F(LegendTest, ClickingStateIconsTogglesLayersGroupsButNeverTheRoot) {
  QTreeWidgetItem *g = group(root(), "Grupp");
  QTreeWidgetItem *a = layer(g, "a");
  QTreeWidgetItem *sub = group(g, "Under");
  QTreeWidgetItem *b = layer(sub, "b");
  QTreeWidgetItem *c = layer(root(), "c", true);
  legend_->Refresh();
  // Two registered windows, of which one is shown: the legend should only tell the visible one to
  // read the layers again.
  CountingWindow shown, hidden;
  forms_.Add(&shown);
  forms_.Add(&hidden);
  shown.show();
  QCoreApplication::processEvents();

  clickStateIcon(g);  // unchecked: everything below becomes active
  EXPECT_TRUE(TzkLegend::NodeLayer(a)->Active());
  EXPECT_TRUE(TzkLegend::NodeLayer(b)->Active());
  EXPECT_EQ(TzkLegend::NodeStateIndex(g), liChecked);
  // The click changed two layers, but the window hears of it once per click and not once per
  // layer.
  EXPECT_EQ(shown.activations, 1);
  EXPECT_EQ(shown.lastSender, tree());
  EXPECT_EQ(hidden.activations, 0);

  clickStateIcon(g);  // checked: everything below becomes inactive
  EXPECT_FALSE(TzkLegend::NodeLayer(a)->Active());
  EXPECT_FALSE(TzkLegend::NodeLayer(b)->Active());
  EXPECT_EQ(TzkLegend::NodeStateIndex(sub), liUnchecked);

  clickStateIcon(b);
  EXPECT_TRUE(TzkLegend::NodeLayer(b)->Active());
  // "b" is on again, so "Under" is checked, but its sibling "a" is still off. That mix decides the
  // state of the outer group.
  EXPECT_EQ(TzkLegend::NodeStateIndex(g), liMixed);

  clickStateIcon(root());  // no layer changes, but the windows still hear of it
  EXPECT_TRUE(TzkLegend::NodeLayer(c)->Active());
  EXPECT_FALSE(TzkLegend::NodeLayer(a)->Active());
  EXPECT_EQ(TzkLegend::NodeStateIndex(root()), liRoot);
  EXPECT_EQ(shown.activations, 4);
  // The two windows are local to this test and die before TearDown runs, so the registry must drop
  // them here.
  forms_.Clear();
}

TEST_F(LegendTest, DroppingOnALayerPutsTheNodesRightAfterIt) {
  QTreeWidgetItem *a = layer(root(), "a");
  QTreeWidgetItem *b = layer(root(), "b");
  QTreeWidgetItem *c = layer(root(), "c");
  QTreeWidgetItem *d = layer(root(), "d");
  legend_->Refresh();

  selectOnly({d});
  // Starting from a, b, c, d, the node d leaves the end and is put before b, the sibling that
  // followed a.
  legend_->TreeDragDrop(onText(a));  // a has a next sibling: d goes before it
  EXPECT_EQ(texts(root()), QStringList({"a", "d", "b", "c"}));

  selectOnly({a});
  // Nothing follows c, so the moved node is appended to the level: a, d, b, c becomes d, b, c, a.
  legend_->TreeDragDrop(onText(c));  // c is the last of its level
  EXPECT_EQ(texts(root()), QStringList({"d", "b", "c", "a"}));
  // The tree's order is the drawing order: the top node is drawn last.
  EXPECT_EQ(viewerNames(), QStringList({"a", "c", "b", "d"}));

  // Several nodes keep their order, before a next sibling and at the end of the level alike.
  selectOnly({c, a});
  // Here d is followed by b, so c and a go in front of b as a pair, with c still first.
  legend_->TreeDragDrop(onText(d));
  EXPECT_EQ(texts(root()), QStringList({"d", "c", "a", "b"}));
  selectOnly({d, c});
  legend_->TreeDragDrop(onText(b));
  EXPECT_EQ(texts(root()), QStringList({"a", "b", "d", "c"}));
  // No Refresh is called between the drops and this check: a drop brings the viewer into line
  // itself. The list is the tree order read from the bottom up.
  EXPECT_EQ(viewerNames(), QStringList({"c", "d", "b", "a"}));
}

TEST_F(LegendTest, DroppingOnGroupsAsksOnlyForASiblingGroup) {
  QTreeWidgetItem *g1 = group(root(), "G1");
  QTreeWidgetItem *g2 = group(root(), "G2");
  QTreeWidgetItem *x = layer(g1, "x");
  layer(g1, "y");
  QTreeWidgetItem *g3 = group(root(), "G3");
  {
    // Onto the own parent group: to its end, no question.
    ScopedScriptedQuestions questions;
    // "x" comes before "y" in G1. A drop on the group it already belongs to still moves it, to the
    // end.
    selectOnly({x});
    legend_->TreeDragDrop(onText(g1));
    EXPECT_EQ(texts(g1), QStringList({"y", "x"}));
  }
  {
    ScopedScriptedQuestions questions;
    // Both groups lie directly under the root, so the drop could mean "above" or "into" and the
    // user is asked. Yes places G3 above G1.
    questions->ExpectMessage(mrYes, "Ska gruppen <G3> placeras ovanför <G1>?");
    selectOnly({g3});
    legend_->TreeDragDrop(onText(g1));
    EXPECT_EQ(texts(root()), QStringList({"G3", "G1", "G2"}));
    ASSERT_EQ(questions->Asked().size(), 1u);
    // The text must also say what a No leads to, as that answer moves the group as well and does
    // not cancel the drop.
    EXPECT_TRUE(questions->Asked()[0].Text.contains("Alternativt placeras den i <G1>."));
  }
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrNo, "Ska gruppen <G3> placeras ovanför <G2>?");
    selectOnly({g3});
    legend_->TreeDragDrop(onText(g2));
    EXPECT_EQ(texts(root()), QStringList({"G1", "G2"}));
    // After the No, G3 has left the root level and is the only child of G2.
    EXPECT_EQ(texts(g2), QStringList({"G3"}));
  }
  {
    // Into a group of another level: no question; a group never goes into itself.
    ScopedScriptedQuestions questions;
    selectOnly({x});
    legend_->TreeDragDrop(onText(g3));
    EXPECT_EQ(texts(g3), QStringList({"x"}));
    selectOnly({g2});
    // G3 now lies inside G2. Moving G2 into it would cut both loose from the root, so the tree
    // must stay as it was.
    legend_->TreeDragDrop(onText(g3));
    EXPECT_EQ(texts(root()), QStringList({"G1", "G2"}));
  }
}

TEST_F(LegendTest, ADropWithNothingSelectedOrBesideTheNodesMovesNothing) {
  QTreeWidgetItem *a = layer(root(), "a");
  QTreeWidgetItem *b = layer(root(), "b");
  tree()->clearSelection();
  legend_->TreeDragDrop(onText(b));
  // The layers have not been refreshed into the viewer before, so an empty viewer shows that the
  // drop ended before its refresh.
  EXPECT_TRUE(viewer_->IsEmpty());  // not even a refresh
  selectOnly({a});
  // Four pixels from the right edge of the viewport is level with the node but far beyond its
  // short text.
  legend_->TreeDragDrop(QPoint(tree()->viewport()->width() - 4, legendTree()->IconRect(b).center().y()));  // right of the text
  EXPECT_EQ(legend_->TreeHit(), unsigned(htOnRight));
  EXPECT_EQ(texts(root()), QStringList({"a", "b"}));
  EXPECT_EQ(viewer_->Count(), 2);  // the drop still refreshes
}

TEST_F(LegendTest, SelectionStaysAmongSiblings) {
  QTreeWidgetItem *g = group(root(), "G");
  QTreeWidgetItem *a = layer(g, "a");
  QTreeWidgetItem *b = layer(root(), "b");
  tree()->setCurrentItem(b);
  b->setSelected(true);
  // "a" lies inside G while the current node "b" lies under the root, so "a" must lose its
  // selection again. G is a sibling of "b" and may keep it.
  a->setSelected(true);
  g->setSelected(true);
  // The event loop runs first, so a correction that the tree leaves for later has been made before
  // the checks.
  QCoreApplication::processEvents();
  EXPECT_FALSE(a->isSelected());
  EXPECT_TRUE(b->isSelected());
  EXPECT_TRUE(g->isSelected());
}

TEST_F(LegendTest, AddGroupGoesBesideTheSelectedLayer) {
  QTreeWidgetItem *g = group(root(), "G");
  QTreeWidgetItem *a = layer(g, "a");
  selectOnly({a});
  // A layer is selected, so the new group becomes its sibling in G and does not end up below the
  // layer. The selection moves from the layer to the new group.
  QTreeWidgetItem *n = legend_->AddGroup();
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->parent(), g);
  EXPECT_EQ(n->text(0), "Ny grupp");
  EXPECT_TRUE(n->isSelected());
  EXPECT_FALSE(a->isSelected());
  EXPECT_EQ(TzkLegend::NodeStateIndex(n), liUnchecked);
}

TEST_F(LegendTest, CloseEmptiesMapAndTreeAndKeepsTheGPSWindow) {
  QTreeWidgetItem *g = group(root(), "G");
  layer(g, "a", true);
  layer(root(), "b");
  legend_->Refresh();
  // Added after the Refresh, so this layer still belongs to the legend while the other two belong
  // to the viewer. Close has to empty both owners, which gives three freed layers.
  layer(root(), "c");  // never handed to the viewer
  QRadioButton rb1("Topo", &window_), rb2("Orto", &window_);
  legend_->LayerBackgrounds().RadioButtonSet(lbtLMTopoWeb, &rb1);
  legend_->LayerBackgrounds().RadioButtonSet(lbtOpenStreetMap, &rb2);
  // Radio buttons with the same parent exclude each other, and Qt does not let setChecked(false)
  // clear the checked one of such a set. Close therefore needs more than that call to leave both
  // unchecked.
  rb1.setChecked(true);
  // A QPointer turns null when its window is destroyed. That is how the checks after Close tell a
  // destroyed window from one that was kept.
  QPointer<TfrmMeasure> measure = legend_->Measure();
  ASSERT_FALSE(measure.isNull());
  EXPECT_EQ(measure->FViewer, viewer_);
  EXPECT_EQ(legend_->Measure(), measure.data());  // made once
  legend_->GPSImpExpClick(nullptr);
  QPointer<TfrmGPS> gps = legend_->GPSImpExp();
  legend_->SetSameByarFormVisible(true);
  EXPECT_TRUE(legend_->SameByarFormVisible());
  QPointer<QWidget> kept = new QWidget;
  forms_.Add(kept);

  ASSERT_TRUE(legend_->CloseIsPossible());
  legend_->Close(kept);
  EXPECT_TRUE(viewer_->IsEmpty());
  ASSERT_EQ(tree()->topLevelItemCount(), 1);
  EXPECT_EQ(root()->childCount(), 0);
  EXPECT_EQ(TzkLegend::NodeStateIndex(root()), liRoot);
  EXPECT_EQ(gLayersFreed, 3);
  EXPECT_FALSE(rb1.isChecked());
  EXPECT_FALSE(rb2.isChecked());
  EXPECT_TRUE(measure.isNull());
  EXPECT_FALSE(gps.isNull());
  EXPECT_FALSE(legend_->SameByarFormVisible());
  // The registry releases its own windows, keeping the one that asked.
  EXPECT_EQ(forms_.keptOpen, std::vector<QWidget *>{kept.data()});
  ASSERT_FALSE(kept.isNull());
  ASSERT_EQ(forms_.Count(), 1);
  EXPECT_EQ(forms_.ItemsGet(0)->Form(), kept.data());
  // The recording registry released nothing, so the kept window is still listed. It has no parent
  // either, so it is first taken off the list and then deleted here.
  forms_.Clear();
  delete kept.data();
}

TEST_F(LegendTest, RefreshNamesLayersUniquelyAndKeepsTheView) {
  layer(root(), "väg");
  legend_->Refresh();
  QTreeWidgetItem *second = layer(root(), "väg");
  legend_->Refresh();
  ASSERT_NE(root(), nullptr);
  ASSERT_NE(TzkLegend::NodeLayer(root()->child(0)), nullptr);
  // The number is the layer's place in the viewer as it enters, so two themes with the same
  // caption become "väg (1)" and "väg (2)".
  EXPECT_EQ(TzkLegend::NodeLayer(root()->child(0))->Name(), "väg (1)");
  EXPECT_EQ(TzkLegend::NodeLayer(second)->Name(), "väg (2)");
  // After the first leaves, a third still gets a name of its own.
  selectOnly({root()->child(0)});
  legend_->DeleteThemes();
  // One layer named "väg (2)" is left, and the new one also enters at place 2. Numbering by place
  // alone would give the same name twice.
  layer(root(), "väg");
  legend_->Refresh();
  ASSERT_EQ(viewer_->Count(), 2);
  EXPECT_NE(viewer_->Items(0)->Name(), viewer_->Items(1)->Name());
  // A node's text is its layer's caption.
  second->setText(0, "Vägar");
  legend_->Refresh();
  EXPECT_EQ(TzkLegend::NodeLayer(second)->Caption(), "Vägar");
}

// The selection window lists the legend's layers: a theme deleted through the legend leaves its
// list at once, and the next map click and "select within" work on the themes that are left.
TEST_F(LegendTest, AThemeDeletedThroughTheLegendLeavesTheSelectionWindowsList) {
  QTreeWidgetItem *gone = layer(root(), "borttagen", true);
  QTreeWidgetItem *kept = layer(root(), "kvar", true);
  // Each theme gets one closed square with sides of 10, from y 100 to 110: the theme to be deleted
  // at x 0 to 10, the one that stays at x 100 to 110.
  for (const auto &[node, x] : {std::pair{gone, 0.0}, std::pair{kept, 100.0}}) {
    auto *lay = static_cast<TGIS_LayerVector *>(TzkLegend::NodeLayer(node));
    lay->Build({}, GisNoWorld(), TGIS_ShapeType::Polygon);
    lay->SetCSByEPSG(3006);
    TGIS_Shape *square = lay->CreateShape(TGIS_ShapeType::Polygon);
    square->AddPart();
    for (const TGIS_Point &p :
         {GisPoint(x, 100), GisPoint(x, 110), GisPoint(x + 10, 110), GisPoint(x + 10, 100), GisPoint(x, 100)})
      square->AddPoint(p);
  }
  legend_->Refresh();
  TfrmFeatureSelection *frm = legend_->FeatureSelectionForm();
  frm->LayersRefresh();
  ASSERT_EQ(frm->lvLayers->topLevelItemCount(), 2);

  selectOnly({gone});
  legend_->DeleteThemes();
  ASSERT_EQ(gLayersFreed, 1);
  // LayersRefresh is not called again. The legend itself has to take the row out, because the
  // layer behind it has been freed.
  ASSERT_EQ(frm->lvLayers->topLevelItemCount(), 1);
  EXPECT_EQ(frm->lvLayers->topLevelItem(0)->text(0), "kvar");

  auto *left = static_cast<TGIS_LayerVector *>(TzkLegend::NodeLayer(kept));
  // Press and release at the same point make a click, not a drag. The point (105, 105) lies inside
  // the square that is left.
  frm->MapMouseDown({QPoint(), GisPoint(105, 105), Qt::LeftButton, Qt::NoModifier});
  frm->MapMouseUp({QPoint(), GisPoint(105, 105), Qt::LeftButton, Qt::NoModifier});
  EXPECT_TRUE(left->GetShape(1)->IsSelected());
  // No ticked theme: every selected object of the listed themes is let go.
  frm->btnSelectWithinCheckedClick();
  EXPECT_FALSE(left->GetShape(1)->IsSelected());
}

namespace {

// A layer whose storage cannot be read.
class BrokenLayer : public CountedLayer {
public:
  using CountedLayer::CountedLayer;

protected:
  // The text of the exception reaches the user after the layer's name, as the message expected
  // below shows.
  void doOpen() override { throw Exception(QStringLiteral("filen saknas")); }
};

}  // namespace

TEST_F(LegendTest, ALayerTheMapRefusesIsNamedOnceAndStaysInTheTree) {
  QTreeWidgetItem *bad = legend_->AddThemeSingle(std::make_unique<BrokenLayer>("trasig", "/data/trasig.shp"), root());
  TzkLegend::NodeLayer(bad)->SetActive(true);  // an active layer is opened when the map takes it
  layer(root(), "hel");
  {
    ScopedScriptedQuestions questions;
    // The refusal of one layer must not end the refresh: the message is shown and "hel" still
    // enters the map.
    questions->ExpectMessage(mrOk, "trasig: filen saknas");
    legend_->Refresh();
  }
  EXPECT_EQ(viewerNames(), QStringList({"hel"}));
  // The viewer did not take the layer, so the legend remains its owner and must free it when the
  // node is deleted.
  EXPECT_TRUE(legend_->HoldsLayer(TzkLegend::NodeLayer(bad)));
  // The name has no number, since the layer never got a place in the viewer.
  EXPECT_EQ(TzkLegend::NodeLayer(bad)->Name(), "trasig");
  // The user can still take it away.
  selectOnly({bad});
  legend_->DeleteThemes();
  EXPECT_EQ(gLayersFreed, 1);
}

TEST_F(LegendTest, FeaturesOfAFileThatCouldNotBeReadAreToldOnceAsItsLayerEntersTheMap) {
  mirvalo::test::TempDir dir;
  // The second feature is a point without coordinates and cannot be read. The first is complete,
  // so the message must name the file and the number 1.
  const QString path = dir.write(QStringLiteral("punkter.geojson"),
                                 "{\"type\":\"FeatureCollection\",\"features\":[\n"
                                 "{\"type\":\"Feature\",\"properties\":{},\"geometry\":{\"type\":\"Point\",\"coordinates\":[18,64]}},\n"
                                 "{\"type\":\"Feature\",\"properties\":{},\"geometry\":{\"type\":\"Point\"}}]}\n");
  std::unique_ptr<TGIS_Layer> file(GisCreateLayer(QStringLiteral("punkter"), path));
  ASSERT_TRUE(file);
  file->SetActive(true);
  legend_->AddThemeSingle(std::move(file), root());
  layer(root(), "hel", true);
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, GisRSArgs(u"GIS_RS_INFO_UNREADFEATURES", {path, QStringLiteral("1")}));
    legend_->Refresh();
  }
  // A file that was read in part still goes into the map with the features that could be read.
  EXPECT_EQ(viewer_->Count(), 2);
  // No question is expected during the second refresh, since the layer is already in the viewer.
  ScopedScriptedQuestions none;   // not again
  legend_->Refresh();
}

TEST_F(LegendTest, TheTimeSeriesPlayerIsMadeOnceRegisteredAndToggled) {
  // The player opens over a visible point layer with a time column.
  auto positions = std::make_unique<TGIS_LayerVector>();
  positions->SetName(QStringLiteral("Positioner"));
  positions->Build(QString(), GisNoWorld(), TGIS_ShapeType::Point);
  // Times such as "2021-03-01 12:00:00" take 19 of the 20 characters.
  positions->AddField(QStringLiteral("TimeStamp"), TGIS_FieldType::String, 20);
  for (int i = 1; i <= 2; ++i) {
    TGIS_Shape *shp = positions->CreateShape();
    shp->AddPart();
    shp->AddPoint(GisPoint(5000 * i, 7000 * i));
    shp->SetField(QStringLiteral("TimeStamp"), QStringLiteral("2021-03-0%1 12:00:00").arg(i));
  }
  // The layer goes straight into the viewer without a node, as the player looks at what the map
  // shows.
  viewer_->Add(std::move(positions));
  legend_->TimeSerie();
  TzkTimeSerie *player = legend_->TimeSerieObject();
  ASSERT_NE(player, nullptr);
  ASSERT_EQ(forms_.Count(), 1);
  EXPECT_EQ(forms_.ItemsGet(0)->Form(), player->FForm.data());
  EXPECT_EQ(player->FViewerWnd, viewer_);
  ASSERT_FALSE(player->FForm.isNull());
  EXPECT_TRUE(player->FForm->isVisible());
  legend_->TimeSerie();
  EXPECT_EQ(legend_->TimeSerieObject(), player);
  // The second call hides the window and keeps the player. A further call would show it again,
  // were the player not set to playing below.
  EXPECT_FALSE(player->FForm->isVisible());
  player->FMode = tsPlaying;  // a running player is left alone
  legend_->TimeSerie();
  EXPECT_FALSE(player->FForm->isVisible());

  QPointer<QWidget> form = player->FForm.data();
  legend_->Close();
  EXPECT_EQ(legend_->TimeSerieObject(), nullptr);
  EXPECT_TRUE(form.isNull());
  // The registry in this fixture does not release windows, so the entry has gone because the
  // player was destroyed together with its form.
  EXPECT_EQ(forms_.Count(), 0);
}

TEST_F(LegendTest, CollarFilesAreShownInOneWindowMadeOnce) {
  mirvalo::test::TempDir dir;
  const auto collarFile = [&dir](const QString &name) {
    return dir.write(name, R"({"type": "FeatureCollection", "features": [{"type": "Feature",
        "properties": {"TimeStamp": "2021-03-14 06:05:00"}, "geometry": {"type": "Point", "coordinates": [18.2, 66.5]}}]})");
  };
  const QString a = collarFile("a.geojson"), b = collarFile("b.geojson");
  QStringList shown;
  {
    // The script stands in for the user in each modal run and overwrites the list every time.
    // After the second call it holds both files only if the same window was used again.
    TzkModalScript<TfrmGPSCollarLayers> runner([&shown](TfrmGPSCollarLayers &frm) {
      shown = frm.Files();
      return int(mrOk);
    });
    legend_->GPSCollarLayer({a});
    legend_->GPSCollarLayer({b});
  }
  EXPECT_EQ(shown, QStringList({a, b}));
  EXPECT_FALSE(legend_->GPSImpExpSelectWP(TGIS_Point{1, 2}));  // no GPS window yet
}

TEST_F(LegendTest, RefreshDrawsLayersByKindThenByTheirPlaceInTheTree) {
  // Sets the caption along with the name, so the expected lists stay readable after Refresh has
  // numbered the names. The shape type applies to vector layers alone, since the cast gives null
  // for the others.
  const auto add = [&](std::unique_ptr<TGIS_Layer> l, const QString &name, TGIS_ShapeType type = TGIS_ShapeType::Unknown) {
    l->SetName(name);
    l->SetCaption(name);
    if (auto *v = dynamic_cast<TGIS_LayerVector *>(l.get())) v->SetDefaultShapeType(type);
    return legend_->AddThemeSingle(std::move(l), root());
  };
  // Top of the tree first; each kind has one node higher and, for polygons, one lower.
  add(std::make_unique<TGIS_LayerVector>(), "punkt", TGIS_ShapeType::Point);
  add(std::make_unique<TGIS_LayerVector>(), "yta övre", TGIS_ShapeType::Polygon);
  add(std::make_unique<TGIS_LayerWMS>(), "wms");
  add(std::make_unique<TGIS_LayerVector>(), "multipunkt", TGIS_ShapeType::MultiPoint);
  add(std::make_unique<TGIS_LayerVector>(), "linje", TGIS_ShapeType::Arc);
  add(std::make_unique<TGIS_LayerPixel>(), "raster");
  QTreeWidgetItem *lower = add(std::make_unique<TGIS_LayerVector>(), "yta undre", TGIS_ShapeType::Polygon);
  add(std::make_unique<TGIS_LayerWebTiles>(), "brickor");
  legend_->Refresh();
  const auto names = [&] {
    QStringList out;
    for (TGIS_Layer *l : viewer_->Layers()) out << l->Caption();
    return out;
  };
  // Bottom first.
  EXPECT_EQ(names(), QStringList({"brickor", "raster", "wms", "yta undre", "yta övre", "linje", "punkt", "multipunkt"}));
  // Each name carries its place in the viewer when it came.
  for (TGIS_Layer *l : viewer_->Layers()) EXPECT_TRUE(l->Name().endsWith(')')) << l->Name().toStdString();

  // A polygon theme moved to the top stays below the lines and points.
  root()->insertChild(0, root()->takeChild(root()->indexOfChild(lower)));
  ASSERT_EQ(root()->child(0)->text(0), "yta undre");
  legend_->Refresh();
  // Only the two polygon themes have changed places. The tree order decides within a kind and
  // never lifts a layer over another kind: "multipunkt" is drawn last although "punkt" is higher
  // in the tree.
  EXPECT_EQ(names(), QStringList({"brickor", "raster", "wms", "yta övre", "yta undre", "linje", "punkt", "multipunkt"}));

  // A layer drawn outside the sliced frame comes after every cached one.
  viewer_->Items(0)->SetCachedPaint(false);
  // The layer at index 0 is "brickor", at the very bottom. Without cached painting it moves to the
  // other end of the list, even though its kind would keep it lowest.
  legend_->RefreshAutoSort();
  EXPECT_EQ(viewer_->Items(viewer_->Count() - 1)->Caption(), "brickor");
}
