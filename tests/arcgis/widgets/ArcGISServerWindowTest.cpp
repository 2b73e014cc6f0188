// The server tools window: the seasonal map's layers and the deletion of the sameby's data.
#include "arcgis/widgets/FArcGISServer.h"
#include "arcgis/zkArcGISDefs.h"
#include "core/zkLegendSteps.h"
#include "../ArcGISDemoSupport.h"
#include "../ArcGISMockService.h"
#include "../ArcGISTestSupport.h"
#include "../../plan/PlanTestSupport.h"
#include "arcgis/zkClientDataSet.h"
#include "kit/GisLayer.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "plan/zkArstider.h"
#include "plan/zkRBPDefsPlan.h"
#include "platform/DesktopOpen.h"

#include <QTableWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

using mirvalo::test::Client;
using mirvalo::test::MockFeatureService;
using mirvalo::test::PlanDefs;
using mirvalo::test::ScopedRestore;
using mirvalo::test::ScopedScriptedQuestions;
using mirvalo::test::TempDir;

namespace {

// A table of contents that keeps the layers it is given under one group.
class Legend : public TzkLegendSteps {
public:
  // The tree owns the nodes made below, so a test can read captions and nesting here after the
  // window has done its work.
  QTreeWidget tree;
  // Takes over each layer handed to AddLayer, in the order they come, and keeps it alive until the
  // legend goes. The nodes hold captions only, so state such as Active is checked here.
  std::vector<std::unique_ptr<TGIS_Layer>> layers;
  // Searches all levels for the exact caption and gives the first match, or null when there is
  // none.
  QTreeWidgetItem *FindNode(const QString &sText) override {
    const auto found = tree.findItems(sText, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
  }
  // Makes a new top-level node on each call, even for a caption already there. A test that expects
  // one top-level node after several presses therefore also checks that the group was reused.
  QTreeWidgetItem *AddGroup(const QString &sText) override { return new QTreeWidgetItem(&tree, {sText}); }
  QTreeWidgetItem *AddThemeSingle(const QString &, QTreeWidgetItem *, const QString &) override { return nullptr; }
  QTreeWidgetItem *AddLayer(std::unique_ptr<TGIS_Layer> Layer, QTreeWidgetItem *ParentNode) override {
    // The caption has to be read before the move in the next statement, which leaves Layer null.
    auto *node = new QTreeWidgetItem(ParentNode, {Layer->Caption()});
    layers.push_back(std::move(Layer));
    return node;
  }
  // Removal is ignored, so the counts in the tests are of everything ever added.
  void DeleteFromLegend(const QString &) override {}
  void Refresh() override { ++refreshed; }
  int refreshed = 0;
};

} // namespace

TEST(ArcGISServerWindow, TheSeasonalMapAddsEightLayersWhoseAddressesNameTheSeasonsMapLayers) {
  TempDir data;
  PlanDefs plan(data.path());
  plan->ValueSet(plan->KeyAppSettings(), QStringLiteral("HostArcGISRelay"), QStringLiteral("relay.example"));
  // The three numbers are map layer ids. They must come back in this order twice in the address:
  // as show%3A10,19,1 and as the mapLayerId of the dynamic layers 501, 502 and 503.
  const QString def = TfrmArcGISServer::SeasonWebLayerDefinition(10, 19, 1, QStringLiteral("ForVinter"), QStringLiteral("Förvinter"));
  const QStringList lines = def.split(QStringLiteral("\r\n"));
  ASSERT_EQ(lines.size(), 7);
  EXPECT_EQ(lines.mid(0, 5), (QStringList{"[TatukGIS Layer]", "Storage=WEBTILES", "Type=CUSTOM", "Name=ForVinter", "Caption=Förvinter"}));
  EXPECT_EQ(lines[6], QStringLiteral("Epsg=3006"));
  // The host is the HostArcGISRelay value set above. The names in braces, such as {XMIN} and
  // {epsg}, must still be unfilled in the definition.
  EXPECT_EQ(lines[5],
            QStringLiteral("Url1=https://relay.example/wss/service/ags-relay/AGS_RBP/httpauth/arcgis/rest/services/Betesland/"
                           "Beteslandsindelning_arstider/MapServer/export?bbox={XMIN}%2C{YMIN}%2C{XMAX}%2C{YMAX}&bboxSR={epsg}"
                           "&interpolation=RSP_NearestNeighbor&layers=&layerdefs=&size=&imageSR={epsg}&transparent=true"
                           "&format=png32&dpi=&time=&layerTimeOptions=&f=image&layers=show%3A10,19,1&dynamicLayers=["
                           "{\"id\":501,\"source\":{\"type\":\"mapLayer\",\"mapLayerId\":10},\"drawingInfo\":{\"transparency\":50}},"
                           "{\"id\":502,\"source\":{\"type\":\"mapLayer\",\"mapLayerId\":19},\"drawingInfo\":{\"transparency\":50}},"
                           "{\"id\":503,\"source\":{\"type\":\"mapLayer\",\"mapLayerId\":1},\"drawingInfo\":{\"transparency\":50}}]"));
  // The definition must carry no login. Ignoring case catches a key or parameter however it is
  // spelled.
  EXPECT_FALSE(def.contains(QStringLiteral("User"), Qt::CaseInsensitive));
  EXPECT_FALSE(def.contains(QStringLiteral("Password"), Qt::CaseInsensitive));

  Legend legend;
  plan->SetLegendSteps(&legend);
  Client client;
  // No mock service runs in this test, so the flag takes the place of a real login.
  client.defs->SetLoginActive(true);
  TfrmArcGISServer frm;
  frm.btnRBPWMSOpenClick();
  // Unset before the first ASSERT after the press, since a failing one leaves the test at once.
  // The legend is declared after the plan and dies before it, so the plan must not be left with
  // its address.
  plan->SetLegendSteps(nullptr);
  ASSERT_EQ(legend.tree.topLevelItemCount(), 1);
  QTreeWidgetItem *group = legend.tree.topLevelItem(0);
  EXPECT_EQ(group->text(0), QStringLiteral("Videzizoza årstidsvis tjänst"));
  QStringList captions;
  for (int i = 0; i < group->childCount(); ++i) captions << group->child(i)->text(0);
  EXPECT_EQ(captions, (QStringList{"Förvinter", "Vinter", "Vårvinter", "Vår", "Försommar", "Sommar", "Sensommar", "Höst"}));
  // The eight layers arrive switched off, and one refresh serves them all.
  for (const auto &lay : legend.layers) EXPECT_FALSE(lay->Active()) << lay->Caption().toStdString();
  EXPECT_EQ(legend.refreshed, 1);
}

TEST(ArcGISServerWindow, DeletingTheSamebysDataNeedsTwoYes) {
  TempDir data;
  PlanDefs plan(data.path());
  MockFeatureService mock;
  Client client;
  ASSERT_TRUE(client.defs->LoginDo(mock.server(), mock.serviceDir(), QStringLiteral("ren"), QStringLiteral("pw"), true));
  // Counted after the login, so that only requests caused by the button could raise it.
  const int before = mock.http.AnswerCount();
  TfrmArcGISServer frm;
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrYes, QStringLiteral("Ska alla data"));
    // The first yes is not enough: a no here must stop the deletion before anything is sent.
    questions->ExpectMessage(mrNo, QStringLiteral("Bekräfta att alla data"));
    frm.btnBetesLandDeleteMyClick();
    // Shows that both questions were asked. A window that gave up after the first would also leave
    // the server untouched and pass the checks below.
    EXPECT_EQ(questions->PendingCount(), 0);
  }
  EXPECT_EQ(mock.http.AnswerCount(), before);
  EXPECT_EQ(mock.features(1).size(), 1u);
}

TEST(ArcGISServerWindow, TheSamebysRecordsShowInTheGridAndOnTheMapAndItsSeasonDescriptionOpens) {
  mirvalo::test::SameByServer s;
  // An ExtId with a path in it names a folder of its own in the temporary folder, nothing above it.
  s.serverFeature("{\\rtf1 Server}", QStringLiteral("../") + TzkDemoData::ExtId());
  // A second sameby with another id tells the two buttons apart: the first lists only the current
  // one, 1 row, and the second lists both, 2 rows.
  s.mock.putFeature(mirvalo::test::kSameByLayer, QJsonObject{{"SameBy_Id", mirvalo::test::currentId() + 1000}, {"ExtId", "Annan"}},
                    mirvalo::test::square());
  Legend legend;
  s.plan->SetLegendSteps(&legend);
  QStringList opened;
  // The opener is shared by the whole program and the replacement refers to a local list, so the
  // old one is put back when the test ends.
  ScopedRestore<TDesktopOpenFunction> restore{DesktopOpenFunction()};
  DesktopOpenFunction() = [&opened](const QString &path) {
    opened << path;
    // Reports success without starting any program.
    return TDesktopOpened(true);
  };
  TfrmArcGISServer frm;
  {
    ScopedScriptedQuestions none;
    frm.btnSameByShowClick();
    EXPECT_EQ(frm.DBGrid1->rowCount(), 1);
    frm.btnSameByarShowClick();
    EXPECT_EQ(frm.DBGrid1->rowCount(), 2);
  }
  s.plan->SetLegendSteps(nullptr);
  // The leading ../ of the ExtId is gone from the expected path: the folder lies directly in the
  // temporary folder.
  const QString dir = QDir::cleanPath(zkDefs->TempDir()) + u'/' + TzkDemoData::ExtId();
  // Comparing the whole list also checks that the two presses together open just one document.
  EXPECT_EQ(opened, QStringList{dir + u'/' + mirvalo::test::defaultName()});
  ASSERT_EQ(legend.tree.topLevelItemCount(), 1);
  QTreeWidgetItem *server = legend.tree.topLevelItem(0);
  EXPECT_EQ(server->text(0), s.d.LoginServer());
  // One layer for each press, both under the node named after the server.
  EXPECT_EQ(server->childCount(), 2);
  ASSERT_EQ(legend.layers.size(), 2u);
  for (const auto &lay : legend.layers) EXPECT_TRUE(lay->Active()) << lay->Caption().toStdString();
}

TEST(ArcGISServerWindow, GrazingLandsOpenPerSeasonAndPerLandTypeAndASecondPressAddsOnlyTheInventoryPoints) {
  mirvalo::test::SameByServer s;
  const int by = mirvalo::test::currentId();
  // The only area in layer 4, tagged with one season. It is the key area looked for in both
  // branches below.
  s.mock.putFeature(4, QJsonObject{{"SameBy_Id", by}, {"Arstid", int(atForVinter)}, {"Namn", "N"}}, mirvalo::test::square());
  s.mock.putFeature(1, QJsonObject{{"SameBy_Id", by}, {"Namn", "P"}}, QJsonObject{{"x", 500500.0}, {"y", 7000500.0}});
  Legend legend;
  s.plan->SetLegendSteps(&legend);
  TfrmArcGISServer frm;
  {
    ScopedScriptedQuestions none;
    frm.btnBetesTrakterOpenClick();
  }
  const size_t first = legend.layers.size();
  {
    ScopedScriptedQuestions none;
    frm.btnBetesTrakterOpenClick();
  }
  s.plan->SetLegendSteps(nullptr);
  // The second press adds one layer, not the whole set again.
  EXPECT_EQ(legend.layers.size(), first + 1);
  ASSERT_EQ(legend.tree.topLevelItemCount(), 1);
  QTreeWidgetItem *byNode = legend.tree.topLevelItem(0)->child(0);
  ASSERT_NE(byNode, nullptr);
  EXPECT_EQ(byNode->text(0), TzkRBPDefsPlan::SameByar().CurrentBy()->Namn());
  QStringList children;
  for (int i = 0; i < byNode->childCount(); ++i) children << byNode->child(i)->text(0);
  // The first press gives the first three nodes and the second appends the last, so the inventory
  // points appear twice while the two branches do not.
  EXPECT_EQ(children, (QStringList{"Inventeringspunkter", "Per beteslandstyp", "Per årstid", "Inventeringspunkter"}));
  QTreeWidgetItem *perTyp = byNode->child(1), *perArstid = byNode->child(2);
  // Every season gets a node, though only one has an area on the server.
  EXPECT_EQ(perArstid->childCount(), TzkRBPDefsPlan::Arstider().Count());
  const QString nyckel = TzkRBPDefsPlan::BetesLandsTyper().Find(bltNyckel)->Namn();
  const QString forvinter = TzkRBPDefsPlan::Arstider().Find(atForVinter)->Namn();
  QStringList types;
  for (int i = 0; i < perTyp->childCount(); ++i) types << perTyp->child(i)->text(0);
  EXPECT_EQ(types, (QStringList{nyckel, TzkRBPDefsPlan::BetesLandsTyper().Find(bltKarn)->Namn(),
                                TzkRBPDefsPlan::BetesLandsTyper().Find(bltBete)->Namn()}));
  // The season's key area sits under its season and under its land type, each read once.
  ASSERT_GE(perArstid->child(0)->childCount(), 1);
  EXPECT_EQ(perArstid->child(0)->child(0)->text(0), nyckel + u'/' + forvinter);
  ASSERT_GE(perTyp->child(0)->childCount(), 1);
  EXPECT_EQ(perTyp->child(0)->child(0)->text(0), nyckel + u'/' + forvinter);
  // The land type likewise has a node for each season, with or without areas.
  EXPECT_EQ(perTyp->child(0)->childCount(), TzkRBPDefsPlan::Arstider().Count());
  int keyAreas = 0;
  for (const auto &lay : legend.layers)
    if (lay->Caption() == nyckel + u'/' + forvinter) {
      ++keyAreas;
      int shapes = 0;
      // Counts by walking the layer, so the one feature put on the server must come out exactly
      // once.
      for (TGIS_Shape *shp : static_cast<TGIS_LayerVector *>(lay.get())->Loop()) shapes += shp ? 1 : 0;
      EXPECT_EQ(shapes, 1);
    }
  // Two separate layers share this caption, one per branch. A second press that rebuilt the
  // branches would make it 4.
  EXPECT_EQ(keyAreas, 2);
}
