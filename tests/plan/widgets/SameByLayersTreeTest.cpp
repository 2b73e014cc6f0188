// The plan's layers found from the legend node "Min by" of the table of contents.
#include "kit/formats/GisLayerSHP.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkSameByar.h"
#include "plan/widgets/zkSameByLayersTree.h"
#include "plan/zkSameByLayers.h"
#include "PlanDemoFolder.h"
#include "PlanTestSupport.h"
#include "tools/demodata/zkDemoData.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

using mirvalo::test::demoFolder;

namespace {

// The item holds the layer's handle in its user role, not the layer itself, so whoever made the
// layer must keep it alive while the tree is searched. Without a layer the role stays empty, which
// is how the groups are made.
QTreeWidgetItem *node(QTreeWidgetItem *parent, const QString &caption, TGIS_Layer *lay = nullptr) {
  auto *n = new QTreeWidgetItem(parent, QStringList{caption});
  if (lay) n->setData(0, Qt::UserRole, lay->Handle().ToVariant());
  return n;
}

}  // namespace

TEST(SameByLayers, FillsFromTheLegendNodeMinBy) {
  const QString data = demoFolder();
  const QString root = TzkDemoData::PlanRoot(data);
  TzkSameByar byar(TzkDemoData::BoundaryFolder(data));
  mirvalo::test::PlanDefs defs(&byar);
  // The legend's layers, as the map would hold them.
  TzkSameByLayers files;
  ASSERT_TRUE(files.Search4Layers(root));
  ASSERT_NE(byar.Find("X1"), nullptr);
  // The border belongs to the test, not to files, and has to outlive each search that reads its
  // handle.
  std::unique_ptr<TGIS_LayerVector> border = byar.Find("X1")->CreateLayerLine();
  ASSERT_NE(border, nullptr);

  QTreeWidget tree;
  auto *top = new QTreeWidgetItem(&tree, QStringList{QStringLiteral("Karta")});
  node(top, QStringLiteral("Bakgrund"));
  {
    TzkSameByLayers set;  // no "Min by" yet; "min by" is not it
    node(top, QStringLiteral("min by"));
    EXPECT_FALSE(TzkSameByLayersTree::Search4Layers(set, &tree));
    // A legend without the node is refused silently, while a node without a boundary layer, as
    // below, leaves a line in the log.
    EXPECT_TRUE(set.Log().isEmpty());
  }
  QTreeWidgetItem *minBy = node(top, QStringLiteral("Min by"));
  {
    TzkSameByLayers set;  // without a boundary layer
    EXPECT_FALSE(TzkSameByLayersTree::Search4Layers(set, &tree));
    EXPECT_EQ(set.Log(), QStringList{QString::fromUtf8(
                             "Ingen sameby funnen. Lägg till / markera en sameby i innehållsförteckningen.")});
  }
  node(minBy, QStringLiteral("Samebygräns"), border.get());
  node(minBy, QStringLiteral("Inventeringspunkter"), files.layInvPkt());
  QTreeWidgetItem *betesland = node(minBy, QStringLiteral("Betesland"));
  const TzkBetesLandsTyper &typer = TzkRBPDefsPlan::BetesLandsTyper();
  for (int i = 0; i < typer.Count(); ++i) {
    QTreeWidgetItem *g = node(betesland, typer.ItemsGet(i)->Namn().toUpper());  // any letter case
    // Every layer but one is attached, so the next search can fail only on the missing pair of
    // bltKarn and atHost.
    for (int j = 0; j < 8; ++j)
      if (!(i == bltKarn && j == atHost)) node(g, QStringLiteral("lager"), files.arrLay()[size_t(i)][size_t(j)]);
  }
  {
    TzkSameByLayers set;
    // The result is false, yet what was found stays in the set: the checks below read the sameby,
    // the points and a layer of the incomplete group.
    EXPECT_FALSE(TzkSameByLayersTree::Search4Layers(set, &tree));
    EXPECT_EQ(set.By(), byar.Find("X1"));
    EXPECT_EQ(set.layBy(), border.get());
    EXPECT_EQ(set.layInvPkt(), files.layInvPkt());
    EXPECT_EQ(set.Log(), QStringList{QStringLiteral("Hittar inte samtliga beteslandsfiler.")});
    EXPECT_EQ(set.Layer(bltKarn, atSommar), files.Layer(bltKarn, atSommar));
    EXPECT_TRUE(set.ArsTidDoc().endsWith(QString::fromUtf8("Årstider Harjedalen reservbetesomrade.rtf")));
    set.ResetLayers();  // the legend keeps its layers
  }
  // The groups were added in the order of the type index, so child(bltKarn) is the group of that
  // type. This adds the one layer left out above.
  node(betesland->child(bltKarn), QStringLiteral("lager"), files.arrLay()[bltKarn][atHost]);
  {
    TzkSameByLayers set;
    EXPECT_TRUE(TzkSameByLayersTree::Search4Layers(set, &tree));
    EXPECT_TRUE(set.Log().isEmpty());
    TGIS_LayerVectorEnumerator *e = set.EnumBy();
    ASSERT_NE(e, nullptr);
    // A second call must hand back the same enumerator, not a new one.
    EXPECT_EQ(set.EnumBy(), e);
    ASSERT_NE(set.By(), nullptr);
    EXPECT_EQ(set.By()->ExtId(), QStringLiteral("X1"));
  }
  // The set above went out of scope without ResetLayers, so this also checks that its end leaves
  // the legend's layers alone.
  ASSERT_NE(files.layInvPkt(), nullptr);
  EXPECT_NE(files.layInvPkt()->FieldCount(), 0);  // still alive
  {
    // A theme the legend has not switched on yet is not open: it is opened to be known.
    TGIS_LayerSHP closed;
    closed.SetPath(files.layInvPkt()->Path());
    // Child 0 is the border and child 1 the points, in the order they were added. The new handle
    // replaces the one from files.
    minBy->child(1)->setData(0, Qt::UserRole, closed.Handle().ToVariant());
    TzkSameByLayers set;
    EXPECT_TRUE(TzkSameByLayersTree::Search4Layers(set, &tree));
    EXPECT_EQ(set.layInvPkt(), &closed);
    set.ResetLayers();
  }
  files.ResetLayers();
}
