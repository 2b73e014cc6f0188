// The off-road driving plan in the table of contents: its group, its layers read only, and a
// saved project that finds them again.
#include "editing/zkLayerSQLite.h"
#include "core/zkSplash.h"
#include "kit/GisShape.h"
#include "map/widgets/zkProject.h"
#include "modules/tkp_rbpis/zkRBPISDB.h"
#include "modules/tkp_rbpis/zkTKPDB.h"
#include "modules/tkp_rbpis/zkTKPDefs.h"
#include "modules/tkp_rbpis/zkTKPLayer.h"
#include "RbpLegendFixture.h"
#include "kit/GisParams.h"
#include "tools/demodata/zkDemoData.h"

#include <map>

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

// Runs the plan's layer check before each test, on top of the legend and map the base fixture
// starts, and adds the helpers that read the tree and count the plan's layers.
class TKPLegendTest : public RbpLegendFixture {
protected:
  void SetUp() override {
    start(3006, QStringLiteral("TA"));
    TzkTKPLayersCheck check(GetTKPDefs()->DB());
    ASSERT_TRUE(check.Execute(zkSplashNone())) << check.Log().join(u'\n').toStdString();
    // Leaves the database closed, so the tests do not lean on a connection the check left open.
    GetTKPDefs()->DB()->Close();
  }
  void TearDown() override {
    // Empties the version value so that nothing stored there carries over to the next test. It
    // goes before stop() because defs_ is still needed for it.
    defs_->ValueSet(defs_->KeyAppSettings(), TzkTKPLayersCheck::VersionValue(), QString());
    stop();
  }
  // Captions of the direct children only, in tree order. A null node gives an empty list, so a
  // missing node shows up as a failed comparison and not as a crash.
  static QStringList children(QTreeWidgetItem *node) {
    QStringList out;
    for (int i = 0; node && i < node->childCount(); ++i) out << node->child(i)->text(0);
    return out;
  }
  // Counts by type, so other layers in the map do not disturb the number.
  int tkpLayersInMap() const {
    int n = 0;
    for (int i = 0; i < viewer_->Count(); ++i) n += dynamic_cast<TzkTKPLayer *>(viewer_->Items(i)) ? 1 : 0;
    return n;
  }
};

}  // namespace

TEST_F(TKPLegendTest, ReadingHangsTheThreeLayersOnceUnderMinBy) {
  // The node has to be in the tree before Add2Viewer runs, since its caption decides where the
  // group is hung; the next test shows the place used without it. The root owns the item.
  auto *minBy = new QTreeWidgetItem(root(), QStringList{"Min by"});
  GetTKPDefs()->Add2Viewer(nullptr, zkSplashNone());
  legend_->Refresh();
  ASSERT_EQ(children(minBy), QStringList{"TerrängKörningsPlan (TKP)"});
  QTreeWidgetItem *group = minBy->child(0);
  EXPECT_EQ(children(group), (QStringList{"Åtgärd", "Delsträcka", "Basled"}));
  EXPECT_EQ(tkpLayersInMap(), 3);
  // The layers are in the map but switched off, unlike the facilities in the RBPIS tests.
  for (int i = 0; i < group->childCount(); ++i) EXPECT_FALSE(TzkLegend::NodeLayer(group->child(i))->Active()) << i;

  // Again, and while the plan is open for editing: the map keeps its three layers.
  GetTKPDefs()->Add2Viewer(nullptr, zkSplashNone());
  GetTKPDefs()->DB()->Open4Edit(nullptr, zkSplashNone());
  GetTKPDefs()->Add2Viewer(nullptr, zkSplashNone());
  legend_->Refresh();
  // The pointer comes from the first call, so this also relies on the later calls keeping the
  // group node and not building a new one.
  EXPECT_EQ(children(group).size(), 3);
  EXPECT_EQ(tkpLayersInMap(), 3);
}

TEST_F(TKPLegendTest, WithoutMinByTheGroupGoesUnderTheFirstNodeExpanded) {
  GetTKPDefs()->Add2Viewer(nullptr, zkSplashNone());
  // Looked up by caption, and only then is its parent checked, so a group hung in the wrong place
  // is told apart from one that is absent.
  QTreeWidgetItem *group = zkDefsWindows(defs_.get()).FindNode(nullptr, TzkTKPDB::Caption());
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->parent(), root());
  EXPECT_TRUE(group->isExpanded());
  // An expanded group would still be out of sight under a collapsed root, so both are checked.
  EXPECT_TRUE(root()->isExpanded());
}

TEST_F(TKPLegendTest, ASavedProjectOpensTheLayersAgain) {
  GetTKPDefs()->Add2Viewer(nullptr, zkSplashNone());
  legend_->Refresh();
  ASSERT_EQ(tkpLayersInMap(), 3);
  const QString file = data_.file(QStringLiteral("plan.mvp"));
  legend_->Project()->SaveAs(legend_->Tree(), file);
  legend_->Close();
  // The map must be empty here; otherwise the three layers counted after Open could be the old
  // ones and not those read from the project.
  ASSERT_EQ(viewer_->Count(), 0);
  legend_->Project()->Open(legend_->Tree(), viewer_, file);
  legend_->Refresh();
  EXPECT_EQ(tkpLayersInMap(), 3);
  // Once more: the module's list of the freed layers is not used again.
  legend_->Project()->SaveAs(legend_->Tree(), file);
  legend_->Close();
  // This time the file was saved from layers that were themselves restored from a project, so the
  // second opening also depends on what the first one brought back.
  legend_->Project()->Open(legend_->Tree(), viewer_, file);
  EXPECT_EQ(tkpLayersInMap(), 3);
}

TEST_F(TKPLegendTest, TheDemonstrationPlanShowsCorridorsAndPlannedAndDoneMeasures) {
  TzkDemoData demo;
  // Written before Add2Viewer so that the rows are there when the layers are added, and after
  // SetUp has run the layer check.
  ASSERT_TRUE(demo.Write(data_.path(), true)) << demo.ErrorText().toStdString();
  GetTKPDefs()->Add2Viewer(nullptr, zkSplashNone());
  legend_->Refresh();
  std::map<QString, TzkTKPLayer *> byClass;
  for (int i = 0; i < viewer_->Count(); ++i)
    if (auto *lay = dynamic_cast<TzkTKPLayer *>(viewer_->Items(i))) byClass[lay->ClassName()] = lay;
  // Looking up an absent class in the map gives a null pointer, so the count is asserted before
  // the layers are used by name.
  ASSERT_EQ(byClass.size(), 3u);
  int routes = 0;
  for (TGIS_Shape *shp : byClass["TzkTKPLayerBasLed"]->Loop()) {
    ++routes;
    // A route is a corridor with a surface and not a bare line, so its area has to be above zero.
    EXPECT_GT(shp->Area(), 0);
    EXPECT_GT(shp->GetField(QStringLiteral("LangdKM")).toDouble(), 1);
    EXPECT_EQ(shp->GetField(QStringLiteral("SamebyId")).toString(), "X1");
  }
  EXPECT_EQ(routes, 2);
  TzkTKPLayer *atgard = byClass["TzkTKPLayerAtgard"];
  // Add2Viewer leaves the plan's layers switched off, so this one is turned on before it is read.
  atgard->SetActive(true);
  const auto &green = static_cast<TGIS_ParamsSectionVector &>(atgard->ParamsList()->Items(2));
  int all = 0, done = 0;
  for (TGIS_Shape *shp : atgard->Loop()) all += shp ? 1 : 0;
  // Reuses the legend section's own query, so what is counted is what that section would show: 2
  // of the 3 measures are done and one is still only planned.
  for (TGIS_Shape *shp : atgard->Loop(GisWholeWorld(), green.Query)) done += shp ? 1 : 0;
  EXPECT_EQ(all, 3);
  EXPECT_EQ(done, 2);
}

namespace {

// Builds on the plan's fixture, so the checks of both modules have run when a test starts.
class RBPISLegendTest : public TKPLegendTest {
protected:
  void SetUp() override {
    TKPLegendTest::SetUp();
    TzkRBPISLayersCheck check(GetRBPISDefs()->DB());
    ASSERT_TRUE(check.Execute(zkSplashNone())) << check.Log().join(u'\n').toStdString();
    GetRBPISDefs()->DB()->Close();
  }
  void TearDown() override {
    // This value is emptied first, because the base TearDown ends with stop() and defs_ is needed
    // before that.
    defs_->ValueSet(defs_->KeyAppSettings(), TzkRBPISLayersCheck::VersionValue(), QString());
    TKPLegendTest::TearDown();
  }
};

}  // namespace

TEST_F(RBPISLegendTest, TheFacilitiesHangActiveAsOneGroupOnceUnderTheFirstNodeWithoutMinBy) {
  // The second round must add nothing, which is why each caption is expected just once below.
  for (int round = 0; round < 2; ++round) {
    GetRBPISDefs()->Add2Viewer(nullptr, zkSplashNone());
    legend_->Refresh();
  }
  QTreeWidgetItem *group = zkDefsWindows(defs_.get()).FindNode(nullptr, TzkRBPISDB::Caption());
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->parent(), root());
  EXPECT_EQ(children(group), (QStringList{"Fast anläggning", "Flyttleder"})) << "added once";
  QTreeWidgetItem *leder = group->child(1);
  EXPECT_EQ(children(leder), (QStringList{"Åtgärd", "Delsträcka", "Flyttled"}));
  EXPECT_TRUE(group->isExpanded());
  EXPECT_TRUE(leder->isExpanded());
  EXPECT_TRUE(root()->isExpanded());
  EXPECT_TRUE(TzkLegend::NodeLayer(group->child(0))->Active());
  EXPECT_TRUE(TzkLegend::NodeLayer(leder->child(2))->Active());
  int inMap = 0;
  for (int i = 0; i < viewer_->Count(); ++i) inMap += dynamic_cast<TzkRBPISLayer *>(viewer_->Items(i)) ? 1 : 0;
  // One layer for the fixed facilities and three under "Flyttleder" make four, also after two
  // rounds.
  EXPECT_EQ(inMap, 4);
}

TEST_F(RBPISLegendTest, TheDemonstrationFacilitiesAndRoutesAreShown) {
  TzkDemoData demo;
  ASSERT_TRUE(demo.Write(data_.path(), true)) << demo.ErrorText().toStdString();
  GetRBPISDefs()->Add2Viewer(nullptr, zkSplashNone());
  legend_->Refresh();
  std::map<QString, TzkRBPISLayer *> byClass;
  for (int i = 0; i < viewer_->Count(); ++i)
    if (auto *lay = dynamic_cast<TzkRBPISLayer *>(viewer_->Items(i))) byClass[lay->ClassName()] = lay;
  ASSERT_EQ(byClass.size(), 4u);
  QStringList names;
  for (TGIS_Shape *shp : byClass["TzkRBPISLayerAnlaggning"]->Loop()) {
    names << shp->GetField(QStringLiteral("Namn")).toString();
    EXPECT_GT(shp->GetField(QStringLiteral("AnlDiam")).toInt(), 0);
  }
  EXPECT_EQ(names.size(), 4);
  QList<int> types;
  for (TGIS_Shape *shp : byClass["TzkRBPISLayerFlyttLed"]->Loop()) {
    types << shp->GetField(QStringLiteral("LedTyp")).toInt();
    EXPECT_GT(shp->Area(), 0);
    EXPECT_EQ(shp->GetField(QStringLiteral("SamebyId")).toString(), "X1");
  }
  // Compared as a list, so the order counts too: the route of type 10 is read before the one of
  // type 20.
  EXPECT_EQ(types, (QList<int>{10, 20}));
}
