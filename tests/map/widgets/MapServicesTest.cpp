// Web map services in the table of contents: the services' paths, the own list's file, the
// prepared services against a loopback server, and the map services window driven in code.
#include "core/widgets/zkDefsWindows.h"
#include "core/zkDefs.h"
#include "HttpFixture.h"
#include "kit/GisLayerVector.h"
#include "kit/formats/GisLayerWMS.h"
#include "kit/widgets/GisViewer.h"
#include "map/widgets/FMapServices.h"
#include "map/zkLayerWMS.h"
#include "map/widgets/zkLegend.h"
#include "map/zkMapServices.h"
#include "map/zkWMSServices.h"
#include "MapTestSupport.h"
#include "platform/Registry.h"
#include "TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTimer>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using mirvalo::test::HttpFixture;
using mirvalo::test::ScopedAppSetting;
using mirvalo::test::ScopedScriptedQuestions;
using mirvalo::test::TempDir;

namespace {

// Runs the map services from path building, through the own list's file, up to the legend and the
// modal window, with a local HTTP server in place of the real ones. The capabilities helper fixes
// the sub-layer names, order and counts that the legend and window tests expect. Both fixtures
// point MyAppFiles at a temporary folder, so an own list saved in one step can be read back in the
// next. Dialogs are answered from a script, which has to be filled before the call that raises
// them.
class ServicesTestDefs : public TzkDefs {
public:
  ServicesTestDefs() : TzkDefs(nullptr, QStringLiteral("Mirvalo"), nullptr) {}
  QString ExeFileName() const override { return QStringLiteral("Test.exe"); }
  QString MyMainFormName() const override { return QStringLiteral("TfrmTest"); }
};


// Capabilities with a root layer and, third, a group with neither name nor title.
QByteArray capabilities(const QString &base) {
  // The %1 is the server's base address, so map requests return to the same server under /map.
  // Read in document order the layers are rot, leder, the unnamed group and renbete, which gives
  // the count of four and index 3 for Renbete used further down. The inner layers name no CRS and
  // inherit EPSG:3006 from the root.
  return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<WMS_Capabilities version="1.3.0" xmlns="http://www.opengis.net/wms" xmlns:xlink="http://www.w3.org/1999/xlink">
 <Service><Name>WMS</Name><Title>Testtjänst</Title></Service>
 <Capability><Request><GetMap><Format>image/png</Format>
  <DCPType><HTTP><Get><OnlineResource xlink:href="%1/map?"/></Get></HTTP></DCPType></GetMap></Request>
  <Layer><Name>rot</Name><Title>Rot</Title><CRS>EPSG:3006</CRS>
   <Layer><Name>leder</Name><Title>Leder</Title></Layer>
   <Layer>
    <Layer><Name>renbete</Name><Title>Renbete</Title></Layer>
   </Layer>
  </Layer>
 </Capability>
</WMS_Capabilities>)")
      .arg(base)
      .toUtf8();
}

// Encodes a small image in memory so that a map request gets a PNG that can be decoded. QBuffer
// writes straight into bytes, which therefore holds the whole image when save returns. The tests
// count requests and never look at the pixels.
QByteArray png() {
  QImage img(4, 4, QImage::Format_ARGB32);
  img.fill(Qt::red);
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return bytes;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Paths

TEST(MapServicePath, EachKeyTheAddressHoldsInAnyCaseIsNotAppendedAgain) {
  struct Case {
    const char *address;
    const char *expected;
  };
  // The "?&" goes in together with the SERVICE key, whatever the address holds: the third address
  // already has one but no service, so a second one comes before SERVICE=WMS. A key that is
  // present keeps its own value, so srs=epsg:4326 stays although 3006 is passed in.
  const Case cases[] = {
      {"http://h/wms", "http://h/wms?&SERVICE=WMS&LAYERS=a,b&SRS=EPSG:3006&FORMAT=image/png&Transparent=True"},
      {"http://h/wms?&service=wms", "http://h/wms?&service=wms&LAYERS=a,b&SRS=EPSG:3006&FORMAT=image/png&Transparent=True"},
      {"http://h/wms?&Layers=x", "http://h/wms?&Layers=x?&SERVICE=WMS&SRS=EPSG:3006&FORMAT=image/png&Transparent=True"},
      {"http://h/wms?&SERVICE=WMS&srs=epsg:4326", "http://h/wms?&SERVICE=WMS&srs=epsg:4326&LAYERS=a,b&FORMAT=image/png&Transparent=True"},
      {"http://h/wms?&SERVICE=WMS&format=image/jpeg", "http://h/wms?&SERVICE=WMS&format=image/jpeg&LAYERS=a,b&SRS=EPSG:3006&Transparent=True"},
      {"http://h/wms?&SERVICE=WMS&transparent=false", "http://h/wms?&SERVICE=WMS&transparent=false&LAYERS=a,b&SRS=EPSG:3006&FORMAT=image/png"},
  };
  for (const Case &c : cases) {
    TzkMapService s;
    s.SetServiceType(mstWMS);
    s.SetConnectionString(QString::fromUtf8(c.address));
    // The list is set through the returned reference and comes out joined by a comma, as
    // LAYERS=a,b. Format and transparency are not set here, so image/png and True in the expected
    // paths are the service's defaults.
    s.MySubLayers() = {QStringLiteral("a"), QStringLiteral("b")};
    EXPECT_EQ(s.PathBuild(3006), QString::fromUtf8(c.expected)) << c.address;
  }
}

TEST(MapServicePath, TheSubLayerQueryAppendsOnlyAQuestionMarkAndNothingWithoutLayersOrFormat) {
  TzkMapService s;
  s.SetServiceType(mstWMS);
  s.SetConnectionString(QStringLiteral("http://h/wms"));
  s.MySubLayers() = {QStringLiteral("a")};
  // With true as second argument the sub-layer list does not reach the path, since this query is
  // made to find out which layers exist. An address that already names its service comes back
  // unchanged.
  EXPECT_EQ(s.PathBuild(3006, true), QStringLiteral("http://h/wms?"));
  s.SetConnectionString(QStringLiteral("http://h/wms?&SERVICE=WMS"));
  EXPECT_EQ(s.PathBuild(3006, true), QStringLiteral("http://h/wms?&SERVICE=WMS"));
  // Without names and format, neither key appears; opaque services ask so.
  TzkMapService bare;
  bare.SetServiceType(mstWMS);
  bare.SetConnectionString(QStringLiteral("http://h/wms"));
  bare.SetImageFormat(QString());
  // Unlike an empty layer list or format, a false transparency is still written out, as
  // Transparent=False.
  bare.SetTransparent(false);
  EXPECT_EQ(bare.PathBuild(3021), QStringLiteral("http://h/wms?&SERVICE=WMS&SRS=EPSG:3021&Transparent=False"));
}

TEST(MapServicePath, AMapExportIsADefinitionFileOncePerServiceAndOtherKindsBuildNothing) {
  TzkMapService s;
  s.SetServiceType(mstWebTiles);
  s.SetCaption(QStringLiteral("Export"));
  s.SetConnectionString(QStringLiteral("https://h/arcgis/rest/services/x/MapServer/export"));
  // For this kind PathBuild writes a definition file and returns that file's path, not an address.
  // The viewer gets the export address from the Url1 line inside it.
  const QString path = s.PathBuild(3006);
  ASSERT_TRUE(path.endsWith(QLatin1String(".ttkwp")));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
  const QString text = QString::fromUtf8(f.readAll());
  // The Name line repeats the file's own name, so it is taken from the returned path and not
  // spelled out here.
  EXPECT_TRUE(text.startsWith(QLatin1String("[TatukGIS Layer]\r\nStorage=WEBTILES\r\nType=CUSTOM\r\nName=") + QFileInfo(path).fileName()));
  EXPECT_TRUE(text.contains(QLatin1String("Url1=https://h/arcgis/rest/services/x/MapServer/export?bbox={XMIN}")));
  EXPECT_TRUE(text.contains(QLatin1String("TilesColumns=0\r\nTilesRows=0")));
  // An unchanged service gives the same path again, while a new caption gives another, so two
  // exports with different captions do not share one definition file.
  EXPECT_EQ(s.PathBuild(3006), path);
  s.SetCaption(QStringLiteral("Annan"));
  EXPECT_NE(s.PathBuild(3006), path);
  // Kinds without a path to build return an empty string and raise nothing, so callers have to
  // check for empty.
  s.SetServiceType(mstVector);
  EXPECT_TRUE(s.PathBuild(3006).isEmpty());
  s.SetServiceType(mstNone);
  EXPECT_TRUE(s.PathBuild(3006).isEmpty());
}

// ---------------------------------------------------------------------------------------------
// The own list and the catalogue

class MapServicesFileTest : public ::testing::Test {
protected:
  mirvalo::test::MapHooks hooks_;
  ServicesTestDefs defs_;
  TempDir dir_;
  // Declared after defs_ and dir_ because it uses both. Members are destroyed in reverse order, so
  // the setting is put back while defs_ still exists.
  ScopedAppSetting appFiles_{defs_, QStringLiteral("MyAppFiles"), dir_.path()};
};

TEST_F(MapServicesFileTest, TheOwnListRoundTripsRenumberedAndDropsSectionsWithoutAddress) {
  // Section 1 lacks an address, which is what gets it dropped. In MySubLayers the mark £$ follows
  // each name, also the last, so x£$y£$ must read as two names without an empty third.
  const QString file = dir_.write(QStringLiteral("Projekt/MapServicesOwn.ini"), QByteArray(
      "[0]\nServiceType=1\nConnectionString=http://a/wms\nCaption=Första\nTransparent=0\nImageFormat=image/jpeg\n"
      "MySubLayers=x£$y£$\n"
      "[1]\nServiceType=1\nCaption=Utan adress\n"
      "[2]\nServiceType=2\nConnectionString=egen.ttkwp\nCaption=Tredje\n"));
  ASSERT_EQ(TzkMapServices::FileName4Own(), file);
  TzkMapServices own;
  // Sections 0 and 2 remain and are packed together, so the caption Tredje from section 2 is found
  // at index 1.
  ASSERT_EQ(own.ReadOwn(), 2);
  EXPECT_EQ(own.ItemsGet(0)->Caption(), QStringLiteral("Första"));
  EXPECT_FALSE(own.ItemsGet(0)->Transparent());
  EXPECT_EQ(own.ItemsGet(0)->ImageFormat(), QStringLiteral("image/jpeg"));
  EXPECT_EQ(own.ItemsGet(0)->MySubLayers(), (QStringList{"x", "y"}));
  EXPECT_EQ(own.ItemsGet(1)->ServiceType(), mstWebTiles);
  own.SaveOwn();

  // A second list reads the saved file, so these checks depend on what was written and not on what
  // the first list still holds in memory.
  TzkMapServices again;
  ASSERT_EQ(again.ReadOwn(), 2);
  EXPECT_EQ(again.ItemsGet(1)->Caption(), QStringLiteral("Tredje"));
  EXPECT_EQ(again.ItemsGet(1)->ServiceType(), mstWebTiles);
  // Section 2 had no Transparent key, so this true began as the default and must survive being
  // saved.
  EXPECT_TRUE(again.ItemsGet(1)->Transparent());
  EXPECT_EQ(again.ItemsGet(0)->MySubLayers(), (QStringList{"x", "y"}));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(f.readAll());
  // The numbers follow the position in the list: the former section 2 is written as section 1, and
  // no section 2 is left behind from the old file.
  EXPECT_TRUE(text.contains(QLatin1String("[1]\nServiceType=2")));
  EXPECT_FALSE(text.contains(QLatin1String("[2]")));
  EXPECT_TRUE(text.contains(QStringLiteral("MySubLayers=x£$y£$")));
}

TEST_F(MapServicesFileTest, AListFromAnOlderWindowsInstallationIsReadInItsCodePage) {
  // The bytes F6 and A3 are ö and £ in Windows-1252 but are not valid UTF-8 on their own, so
  // reading them as UTF-8 would spoil both the caption and the sub-layer separator. The literal is
  // split after \xF6 because the a that follows is a hex digit and would be taken into the escape.
  dir_.write(QStringLiteral("Projekt/MapServicesOwn.ini"),
             QByteArray("[0]\r\nServiceType=1\r\nConnectionString=http://a/wms\r\nCaption=Sj\xF6" "ar\r\nMySubLayers=x\xA3$y\xA3$\r\n"));
  TzkMapServices own;
  ASSERT_EQ(own.ReadOwn(), 1);
  EXPECT_EQ(own.ItemsGet(0)->Caption(), QString::fromUtf8("Sjöar"));
  EXPECT_EQ(own.ItemsGet(0)->MySubLayers(), (QStringList{"x", "y"}));
}

TEST_F(MapServicesFileTest, AMissingFileGivesAnEmptyListAndABareFileNameIsFoundBesideIt) {
  TzkMapServices own;
  // No file has been written yet; that counts as an empty list and not as an error.
  EXPECT_EQ(own.ReadOwn(), 0);
  const QString def = dir_.write(QStringLiteral("Projekt/egen.ttkwp"), "[TatukGIS Layer]\n");
  TzkMapService s;
  s.SetServiceType(mstWebTiles);
  // The address has no folder part, so PathBuild must complete it with the Projekt folder, where
  // the own list lies too.
  s.SetConnectionString(QStringLiteral("egen.ttkwp"));
  EXPECT_EQ(s.PathBuild(3006), def);
}

TEST_F(MapServicesFileTest, TheCatalogueHasItsServicesOnTheHostSettings) {
  // Set before ReadStandard, which builds the addresses from the host settings. This host ends
  // with a slash, and the expected address for item 15 shows that it is not doubled.
  ScopedAppSetting sgu(defs_, QStringLiteral("HostSGUGeoServer"), QStringLiteral("http://127.0.0.1:9/"));
  TzkMapServices cat;
  ASSERT_EQ(cat.ReadStandard(), 21);
  EXPECT_EQ(cat.ItemsGet(0)->Caption(), QStringLiteral("SKS: Biotopskydd"));
  EXPECT_EQ(cat.ItemsGet(15)->ConnectionString(), QStringLiteral("http://127.0.0.1:9/geoserver/MRR/wms"));
  for (int i = 0; i < cat.Count(); ++i) {
    EXPECT_EQ(cat.ItemsGet(i)->ServiceType(), mstWMS);
    EXPECT_TRUE(cat.ItemsGet(i)->Transparent());
  }
}

// ---------------------------------------------------------------------------------------------
// The table of contents against a loopback service

class MapServicesLegendTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The routes must stand before a layer is opened. The second one is the path that the
    // geological service asks for, and both answers send map requests on to /map.
    http_.Route(QStringLiteral("/wms"), HttpFixture::Response{200, "text/xml", capabilities(http_.BaseUrl())});
    http_.Route(QStringLiteral("/service/wms/130/mrr"), HttpFixture::Response{200, "text/xml", capabilities(http_.BaseUrl())});
    http_.Route(QStringLiteral("/map"), HttpFixture::Response{200, "image/png", png()});
    defs_.SetForms(nullptr);
    window_.resize(900, 600);
    viewer_ = new TGIS_ViewerWnd(&window_);
    viewer_->setGeometry(300, 0, 600, 600);
    // The viewer goes into defs_ before the legend is built on it, and the legend is registered
    // there before TreeSetInitial, which is given nothing but defs_ to work from.
    defs_.SetViewer(viewer_, viewer_);
    panel_ = new QWidget(&window_);
    legend_ = new TzkLegend(panel_, &defs_);
    defs_.SetLegendObject(legend_);
    zkDefsWindows(&defs_).TreeSetInitial();
    window_.show();
  }
  void TearDown() override {
    // The legend goes first, while the viewer it works with is still alive. The viewer is a child
    // of window_, which is destroyed before defs_, so defs_ would be left holding a dangling
    // pointer if its pointers were not cleared here.
    delete legend_;
    defs_.SetViewer(nullptr, nullptr);
    defs_.SetLegendObject(nullptr);
  }
  // Builds a layer that is not yet in the viewer; the caller passes its ownership on to the
  // legend. The caption matters, since untitled sub-layers are named after it.
  std::unique_ptr<TzkLayerWMS> service(bool skipFirst) {
    auto l = std::make_unique<TzkLayerWMS>();
    l->SetPath(http_.BaseUrl() + QStringLiteral("/wms?&SERVICE=WMS&SRS=EPSG:3006"));
    l->SetCaption(QStringLiteral("Tjänst"));
    l->SetSkipFirstSubLayer(skipFirst);
    return l;
  }
  // Reads direct children only. Renbete turning up in these lists therefore shows that the nested
  // sub-layers are laid out flat under the service node.
  static QStringList childTexts(QTreeWidgetItem *node) {
    QStringList texts;
    for (int i = 0; i < node->childCount(); ++i) texts << node->child(i)->text(0);
    return texts;
  }

  mirvalo::test::MapHooks hooks_;
  HttpFixture http_;
  ServicesTestDefs defs_;
  TempDir dir_;
  ScopedAppSetting appFiles_{defs_, QStringLiteral("MyAppFiles"), dir_.path()};
  // Declared after defs_ so that it is destroyed first, taking viewer_ and panel_ with it as its
  // children. legend_ is deleted by hand in TearDown.
  QWidget window_;
  TGIS_ViewerWnd *viewer_ = nullptr;
  QWidget *panel_ = nullptr;
  TzkLegend *legend_ = nullptr;
};

TEST_F(MapServicesLegendTest, AServiceShowsItsSubLayersOnceTheViewerOpenedItWithCaptionsForUntitledOnes) {
  QTreeWidgetItem *node = legend_->AddThemeMiscLayer(service(false));
  ASSERT_NE(node, nullptr);
  EXPECT_GE(viewer_->IndexOf(TzkLegend::NodeLayer(node)), 0);
  // The untitled group takes the service's caption and its own zero-based place: rot is 0, leder 1
  // and the group 2, hence "Tjänst (2)".
  EXPECT_EQ(childTexts(node), (QStringList{"Rot", "Leder", "Tjänst (2)", "Renbete"}));
  for (int i = 0; i < node->childCount(); ++i) {
    // A sub-layer node must not pass for a theme of its own: it gives no layer, only a sub-layer
    // that leads back to the service.
    EXPECT_EQ(TzkLegend::NodeLayer(node->child(i)), nullptr);
    ASSERT_NE(TzkLegend::NodeSubLayer(node->child(i)), nullptr);
    EXPECT_EQ(TzkLegend::NodeSubLayer(node->child(i))->Layer(), TzkLegend::NodeLayer(node));
  }
  EXPECT_EQ(legend_->Tree()->currentItem(), node);
}

// The nodes hold the service by handle: once the map has freed it, neither its node nor its
// sub-layer nodes give anything.
TEST_F(MapServicesLegendTest, TheNodesOfAServiceTheMapFreedGiveNoLayerAndNoSubLayer) {
  QTreeWidgetItem *node = legend_->AddThemeMiscLayer(service(false));
  ASSERT_NE(node, nullptr);
  // Without children the loop at the end would check nothing.
  ASSERT_GT(node->childCount(), 0);
  (void)viewer_->Remove(TzkLegend::NodeLayer(node));
  EXPECT_EQ(TzkLegend::NodeLayer(node), nullptr);
  for (int i = 0; i < node->childCount(); ++i) EXPECT_EQ(TzkLegend::NodeSubLayer(node->child(i)), nullptr);
}

TEST_F(MapServicesLegendTest, AServiceThatSkipsItsFirstSubLayerShowsTheOthers) {
  QTreeWidgetItem *node = legend_->AddThemeMiscLayer(service(true));
  ASSERT_NE(node, nullptr);
  // The group is still number 2 although it is now second in the list, so the number counts from
  // the service's full list and not from the nodes shown.
  EXPECT_EQ(childTexts(node), (QStringList{"Leder", "Tjänst (2)", "Renbete"}));
}

TEST_F(MapServicesLegendTest, WithASubLayerNodeSelectedTheNextServiceGoesAfterTheServiceNotInsideIt) {
  QTreeWidgetItem *first = legend_->AddThemeMiscLayer(service(true));
  ASSERT_NE(first, nullptr);
  ASSERT_GT(first->childCount(), 1);
  legend_->Tree()->setCurrentItem(first->child(1));
  QTreeWidgetItem *second = legend_->AddThemeMiscLayer(service(true));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->parent(), first->parent());
  ASSERT_NE(second->parent(), nullptr);
  // Directly after the first service under the same parent, and the three children counted next
  // show that nothing was put in among the sub-layers.
  EXPECT_EQ(second->parent()->indexOfChild(second), second->parent()->indexOfChild(first) + 1);
  EXPECT_EQ(first->childCount(), 3);
  EXPECT_NE(TzkLegend::NodeLayer(first), TzkLegend::NodeLayer(second));
}

// A sub-layer belongs to its service: nothing is dropped in among them, so that deleting the
// service leaves no theme of its own in the map.
TEST_F(MapServicesLegendTest, ANodeDroppedOnASubLayerIsRefusedAndStaysWhereItWas) {
  // The drop is given in pixels, so the tree needs a real size before a row's rectangle can be
  // asked for.
  panel_->setGeometry(0, 0, 300, 600);
  legend_->Tree()->setGeometry(0, 0, 300, 600);
  QTreeWidgetItem *node = legend_->AddThemeMiscLayer(service(false));
  ASSERT_NE(node, nullptr);
  auto own = std::make_unique<TGIS_LayerVector>();
  own->SetCaption(QStringLiteral("egen"));
  QTreeWidgetItem *mine = legend_->AddThemeSingle(std::move(own), legend_->FirstNode());
  ASSERT_NE(mine, nullptr);
  legend_->Refresh();
  // Both levels have to be open, or the Leder row is not laid out and has no place to drop on.
  legend_->FirstNode()->setExpanded(true);
  node->setExpanded(true);
  QTreeWidgetItem *sub = node->child(1);
  ASSERT_EQ(sub->text(0), QStringLiteral("Leder"));
  const QRect icon = static_cast<TzkLegendTree *>(legend_->Tree())->IconRect(sub);
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, QStringLiteral("<Leder>: ett underskikt hör till sin karttjänst"));
  // Only the selected node is to be dragged, and adding nodes has moved the selection about.
  legend_->Tree()->clearSelection();
  mine->setSelected(true);
  // A point six pixels right of the icon, at half its height, lies on the Leder row itself and not
  // between two rows.
  legend_->TreeDragDrop({icon.right() + 6, icon.center().y()});
  // An empty script shows that the refusal was told; the checks after it show that neither the
  // dragged node nor the sub-layers moved.
  EXPECT_TRUE(questions->Pending().isEmpty());
  EXPECT_EQ(mine->parent(), legend_->FirstNode());
  EXPECT_EQ(childTexts(node), (QStringList{"Rot", "Leder", "Tjänst (2)", "Renbete"}));
}

TEST_F(MapServicesLegendTest, AnInactiveServiceKeepsItsStateAndTickingASubLayerSwitchesIt) {
  auto off = service(false);
  off->SetActive(false);
  QTreeWidgetItem *offNode = legend_->AddThemeMiscLayer(std::move(off));
  ASSERT_NE(offNode, nullptr);
  // Adding a service must not switch it on when it arrives switched off.
  EXPECT_FALSE(TzkLegend::NodeLayer(offNode)->Active());

  QTreeWidgetItem *node = legend_->AddThemeMiscLayer(service(false));
  ASSERT_NE(node, nullptr);
  QTreeWidgetItem *leder = node->child(1);
  TGIS_LayerWMSSubLayer *sub = TzkLegend::NodeSubLayer(leder);
  ASSERT_NE(sub, nullptr);
  // The state is read and not assumed, as the check below only asks that one click turns it round.
  const bool before = sub->Active();
  auto *tree = dynamic_cast<TzkLegendTree *>(legend_->Tree());
  ASSERT_NE(tree, nullptr);
  // The click position comes from the row's rectangle in the visible area, so the row is scrolled
  // into view first.
  legend_->Tree()->scrollToItem(leder);
  const QPoint pos = tree->StateIconRect(leder).center();
  legend_->TreeMouseUp(Qt::LeftButton, pos);
  EXPECT_NE(sub->Active(), before);
  // The tick in the tree must follow the sub-layer's state, whichever way the click turned it.
  EXPECT_EQ(TzkLegend::NodeStateIndex(leder), sub->Active() ? liChecked : liUnchecked);
}

TEST_F(MapServicesLegendTest, AGeologicalServiceAsksForSwerefAndShowsNoRootSubLayer) {
  // Leads the service to the local server, whose second route answers the path checked below.
  ScopedAppSetting host(defs_, QStringLiteral("HostSGUResource"), http_.BaseUrl());
  legend_->AddThemeWMSSGUBerg();
  // The call hands back no node, so the new one is found as the current item.
  QTreeWidgetItem *node = legend_->Tree()->currentItem();
  ASSERT_NE(node, nullptr);
  TGIS_Layer *layer = TzkLegend::NodeLayer(node);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(node->text(0), QStringLiteral("SGU: Berggrund, malm och mineral"));
  EXPECT_TRUE(layer->Path().endsWith(QLatin1String("/service/wms/130/mrr?&SERVICE=WMS&Version=1.3.0&SRS=EPSG:3006")));
  // Leder comes first because the root sub-layer is skipped. With no children at all, value(0)
  // gives an empty string and the check fails without a crash.
  EXPECT_EQ(childTexts(node).value(0), QStringLiteral("Leder"));
}

TEST_F(MapServicesLegendTest, ATypedAddressIsAddedAndCancelAddsNothing) {
  ASSERT_NE(legend_->FirstNode(), nullptr);
  // The old count is also the index that the next child will get, which is how child(before) finds
  // the new service at the end.
  const int before = legend_->FirstNode()->childCount();
  {
    ScopedScriptedQuestions questions;
    // False stands for a cancelled dialog. The script has its own block so that it has ended
    // before the next one starts.
    questions->ExpectInput(false, QString(), QStringLiteral("Ange anslutningssträng"));
    legend_->AddThemeWMS();
  }
  ASSERT_NE(legend_->FirstNode(), nullptr);
  EXPECT_EQ(legend_->FirstNode()->childCount(), before);
  {
    ScopedScriptedQuestions questions;
    questions->ExpectInput(true, http_.BaseUrl() + QStringLiteral("/wms?&SERVICE=WMS"), QStringLiteral("Ange anslutningssträng"));
    legend_->AddThemeWMS();
  }
  ASSERT_NE(legend_->FirstNode(), nullptr);
  ASSERT_EQ(legend_->FirstNode()->childCount(), before + 1);
  // A typed service keeps its root sub-layer, so four nodes appear and not three.
  EXPECT_EQ(legend_->FirstNode()->child(before)->childCount(), 4);
}

TEST_F(MapServicesLegendTest, AServiceThatCannotBeReachedIsToldOnceInSwedishUntilItIsAddedAnew) {
  QString closed;
  {
    HttpFixture gone;  // its port is closed once it is gone
    // The address is copied out while the server lives; after the block nothing listens on that
    // port and connecting is refused.
    closed = gone.BaseUrl() + QStringLiteral("/wms?&SERVICE=WMS");
  }
  const QString told = QString::fromUtf8("Karttjänsten kan inte nås: servern 127.0.0.1 tar inte emot anslutningar");
  // One round of adding under its own script. The two extra refreshes give the legend the chance
  // to try the service again, and still only one message may come.
  const auto add = [&] {
    ScopedScriptedQuestions questions;
    questions->ExpectInput(true, closed, QStringLiteral("Ange anslutningssträng"));
    questions->ExpectMessage(mrOk, told);
    legend_->AddThemeWMS();
    legend_->Refresh();
    legend_->Refresh();
    int messages = 0;
    // The list of asked questions holds the address dialog too, so only those of the message kind
    // are counted.
    for (const TAskedQuestion &q : questions->Asked()) messages += q.Kind == TQuestionKind::Message ? 1 : 0;
    EXPECT_EQ(messages, 1);
  };
  add();
  // The service stays in the tree, out of the map; added anew it is told again.
  add();
}

// A service that answers with an exception report instead of its capabilities is told in Swedish.
TEST_F(MapServicesLegendTest, AServiceThatReportsAnErrorIsToldInSwedish) {
  // The status is 200, so the error can only be recognised from the body. The text inside
  // ServiceException has to reach the user as it stands.
  HttpFixture server;
  server.Route(QStringLiteral("/wms"),
               HttpFixture::Response{200, "text/xml",
                                     "<?xml version=\"1.0\"?><ServiceExceptionReport version=\"1.1.1\">"
                                     "<ServiceException>Layer not defined</ServiceException></ServiceExceptionReport>"});
  ScopedScriptedQuestions questions;
  questions->ExpectInput(true, server.BaseUrl() + QStringLiteral("/wms?&SERVICE=WMS"), QStringLiteral("Ange anslutningssträng"));
  questions->ExpectMessage(mrOk, QString::fromUtf8("Karttjänsten svarade med ett fel: Layer not defined"));
  legend_->AddThemeWMS();
  legend_->Refresh();
}

// ---------------------------------------------------------------------------------------------
// The window

TEST_F(MapServicesLegendTest, TheWindowEditsTheOwnListAsksBeforeLosingItAndHandsOverTheTickedServices) {
  TfrmMapServices frm(&window_);
  frm.SetViewerWnd(viewer_);
  // The catalogue gives the same 21 services as ReadStandard, while the own list is empty because
  // the temporary folder has no file yet.
  ASSERT_EQ(frm.lbMapServices->count(), 21);
  EXPECT_EQ(frm.lbMapServicesOwn->count(), 0);
  EXPECT_FALSE(frm.HasChanged());

  // A new own service from a typed address, its sub-layers searched on the fixture.
  frm.btnEditServiceShow->click();
  ASSERT_TRUE(frm.InEdit());
  // The service type's value serves as the index in the box, so the order of its lines has to
  // follow the type values.
  frm.cmbServiceType->setCurrentIndex(mstWMS);
  frm.edtURL->setPlainText(http_.BaseUrl() + QStringLiteral("/wms"));
  frm.btnURLSearch4SubLayers->click();
  ASSERT_EQ(frm.clbSubLayers->count(), 4);
  frm.clbSubLayers->item(3)->setCheckState(Qt::Checked);  // Renbete
  frm.btnServiceAddEdit2Own->click();
  ASSERT_EQ(frm.lbMapServicesOwn->count(), 1);
  // No caption was typed; this is the service's title from the capabilities.
  EXPECT_EQ(frm.lbMapServicesOwn->item(0)->text(), QStringLiteral("Testtjänst"));
  // The list shows titles, but what is stored is the layer's name, which is what a map request
  // needs.
  EXPECT_EQ(frm.ServicesOwn().ItemsGet(0)->MySubLayers(), QStringList{"renbete"});
  EXPECT_TRUE(frm.HasChanged());

  // Two catalogue lines copied; moves act on exactly one highlighted line only.
  frm.lbMapServices->item(0)->setSelected(true);
  frm.lbMapServices->item(1)->setSelected(true);
  frm.btnServiceAdd2Own->click();
  ASSERT_EQ(frm.lbMapServicesOwn->count(), 3);
  frm.lbMapServicesOwn->item(0)->setSelected(true);
  frm.btnMoveUp->click();
  EXPECT_EQ(frm.ServicesOwn().ItemsGet(0)->Caption(), QStringLiteral("Testtjänst"));
  frm.btnMoveDown->click();
  EXPECT_EQ(frm.ServicesOwn().ItemsGet(1)->Caption(), QStringLiteral("Testtjänst"));
  frm.lbMapServicesOwn->item(0)->setSelected(true);  // two highlighted now
  frm.btnMoveDown->click();
  EXPECT_EQ(frm.ServicesOwn().ItemsGet(1)->Caption(), QStringLiteral("Testtjänst"));
  frm.lbMapServicesOwn->clearSelection();
  frm.lbMapServicesOwn->item(2)->setSelected(true);
  // Removes the second copied service, leaving the first copy at index 0 and Testtjänst at index
  // 1.
  frm.btnDelete->click();
  ASSERT_EQ(frm.lbMapServicesOwn->count(), 2);

  // Cancelling with unsaved changes asks; No keeps the window open.
  frm.show();
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrNo, QStringLiteral("Avsluta utan att spara inställningar för Mina karttjänster?"));
    frm.btnCancel->click();
  }
  EXPECT_TRUE(frm.isVisible());
  // Applying writes the file and clears the changed state, so the window can later be accepted
  // without a question.
  frm.btnApply->click();
  EXPECT_FALSE(frm.HasChanged());
  EXPECT_TRUE(QFile::exists(TzkMapServices::FileName4Own()));

  // The ticked own service goes back; nothing is asked after saving.
  ASSERT_GE(frm.lbMapServicesOwn->count(), 2);
  frm.lbMapServicesOwn->item(1)->setCheckState(Qt::Checked);
  frm.btnAdd2Viewer->click();
  EXPECT_EQ(frm.result(), QDialog::Accepted);
  ASSERT_EQ(frm.ServicesToAdd().Count(), 1);
  EXPECT_EQ(frm.ServicesToAdd().ItemsGet(0)->Caption(), QStringLiteral("Testtjänst"));

  TzkMapServices saved;
  // Read afresh from the file: the new order and the chosen sub-layer were saved, not only kept in
  // the window.
  ASSERT_EQ(saved.ReadOwn(), 2);
  EXPECT_EQ(saved.ItemsGet(1)->MySubLayers(), QStringList{"renbete"});
}

TEST_F(MapServicesLegendTest, TheSavingButtonsShowOnlyWhileEditingAndTheServiceIsTriedOverTheMapsService) {
  // Placed away from the screen's corner, so that a window centred over it can be told from one
  // left at a default position.
  window_.setGeometry(120, 80, 900, 600);
  QTreeWidgetItem *shown = legend_->AddThemeMiscLayer(service(false));
  ASSERT_NE(shown, nullptr);
  // The preview takes over the map's service only while that is active.
  TzkLegend::NodeLayer(shown)->SetActive(true);

  TfrmMapServices frm(&window_);
  // The widgets are looked up by object name, so these strings must match the names set in the
  // window letter for letter, odd spellings included.
  for (const char *name : {"lbMapServices", "lbMapServicesOwn", "btnServiceAdd2Own", "btnEditServiceShow", "btnAdd2Viewer",
                           "cmbServiceType", "edtURL", "btnURLSearch4SubLayers", "edtCaption", "cmbFormat", "cbTranpsarent",
                           "clbSubLayers", "btnGetMap", "btnServiceAddEdit2Own", "gisServiceViewer"})
    EXPECT_NE(frm.findChild<QWidget *>(QString::fromLatin1(name)), nullptr) << name;
  frm.SetViewerWnd(viewer_);
  // The window itself is not shown, so isVisible would be false for the buttons in both states;
  // isHidden tells whether they were hidden themselves.
  for (QPushButton *b : {frm.btnOk, frm.btnApply, frm.btnCancel, frm.btnDelete}) EXPECT_TRUE(b->isHidden()) << b->text().toStdString();
  frm.btnEditServiceShow->click();
  for (QPushButton *b : {frm.btnOk, frm.btnApply, frm.btnCancel, frm.btnDelete}) EXPECT_FALSE(b->isHidden()) << b->text().toStdString();
  // Two pixels are allowed because the centre of a rectangle is rounded to whole pixels.
  EXPECT_LE((frm.geometry().center() - window_.geometry().center()).manhattanLength(), 2);

  // The preview lays the tried service over the map's own active service.
  frm.cmbServiceType->setCurrentIndex(mstWMS);
  frm.edtURL->setPlainText(http_.BaseUrl() + QStringLiteral("/wms"));
  frm.btnGetMap->click();
  ASSERT_EQ(frm.ServiceViewer()->Count(), 2);
  // Index 0 is the map's service, so the tried one was added after it.
  EXPECT_EQ(frm.ServiceViewer()->Items(0)->Caption(), TzkLegend::NodeLayer(shown)->Caption());
  EXPECT_LE((frm.geometry().center() - window_.geometry().center()).manhattanLength(), 2);
}

TEST_F(MapServicesLegendTest, ThePreviewShowsTheTickedSubLayersAndKeepsTheTicks) {
  TfrmMapServices frm(&window_);
  frm.SetViewerWnd(viewer_);
  frm.btnEditServiceShow->click();
  frm.cmbServiceType->setCurrentIndex(mstWMS);
  frm.edtURL->setPlainText(http_.BaseUrl() + QStringLiteral("/wms"));
  frm.btnURLSearch4SubLayers->click();
  ASSERT_EQ(frm.clbSubLayers->count(), 4);
  frm.clbSubLayers->item(3)->setCheckState(Qt::Checked);  // Renbete
  // Counted after the search, so that any difference later comes from the preview alone.
  const int searches = http_.RequestCount(QStringLiteral("/wms"));
  frm.btnGetMap->click();
  ASSERT_EQ(frm.clbSubLayers->count(), 4);
  // A preview that filled the list anew would lose this tick, so both a ticked and an unticked
  // line are checked.
  EXPECT_EQ(frm.clbSubLayers->item(3)->checkState(), Qt::Checked);
  EXPECT_EQ(frm.clbSubLayers->item(1)->checkState(), Qt::Unchecked);
  // The map shows no service here, so the tried one stands alone in the preview.
  ASSERT_EQ(frm.ServiceViewer()->Count(), 1);
  EXPECT_TRUE(frm.ServiceViewer()->Items(0)->Path().contains(QLatin1String("&LAYERS=renbete"))) << frm.ServiceViewer()->Items(0)->Path().toStdString();
  // Only the preview's own capabilities request, no search of the unchanged address.
  EXPECT_EQ(http_.RequestCount(QStringLiteral("/wms")), searches + 1);
}

TEST_F(MapServicesLegendTest, AServiceTheMapShowsAlreadyIsNotHandedOverAgain) {
  TzkMapServices own;
  auto s = std::make_unique<TzkMapService>();
  s->SetServiceType(mstWMS);
  s->SetCaption(QStringLiteral("Egen"));
  s->SetConnectionString(http_.BaseUrl() + QStringLiteral("/wms"));
  own.Add(std::move(s));
  // Saved before the window exists, since the window takes its own list from the file.
  own.SaveOwn();
  auto shown = std::make_unique<TzkLayerWMS>();
  // The layer has the same address with one key in lower case and no caption set, so it can only
  // be recognised by its path compared without regard to case.
  shown->SetPath(own.ItemsGet(0)->PathBuild(3006).replace(QLatin1String("SERVICE=WMS"), QLatin1String("service=WMS")));
  legend_->AddThemeMiscLayer(std::move(shown));

  TfrmMapServices frm(&window_);
  // The window's path must name the same system as the shown layer's, which was built with 3006.
  viewer_->SetCSByEPSG(3006);
  frm.SetViewerWnd(viewer_);
  ASSERT_EQ(frm.lbMapServicesOwn->count(), 1);
  frm.lbMapServicesOwn->item(0)->setCheckState(Qt::Checked);
  frm.btnAdd2Viewer->click();
  EXPECT_EQ(frm.ServicesToAdd().Count(), 0);
}

TEST_F(MapServicesLegendTest, ServicesPickedInTheWindowEnterTheTreeWithTheirSubLayersAndDrawFromTheServer) {
  TzkMapServices own;
  for (const char *caption : {"Egen 1", "Egen 2"}) {
    auto s = std::make_unique<TzkMapService>();
    s->SetServiceType(mstWMS);
    s->SetCaption(QString::fromUtf8(caption));
    s->SetConnectionString(http_.BaseUrl() + QStringLiteral("/wms"));
    s->MySubLayers() = {QStringLiteral("leder")};
    own.Add(std::move(s));
  }
  auto broken = std::make_unique<TzkMapService>();
  broken->SetServiceType(mstWMS);
  broken->SetCaption(QStringLiteral("Borta"));
  // No route answers this path, so the service cannot be opened, while the other two can.
  broken->SetConnectionString(http_.BaseUrl() + QStringLiteral("/saknas"));
  own.Add(std::move(broken));
  own.SaveOwn();

  bool driven = false;
  // MapServices does not return while its window is open, so the clicks are queued beforehand and
  // run inside the window's own event loop. The flag shows afterwards that the window was really
  // found.
  QTimer::singleShot(0, [&] {
    auto *frm = dynamic_cast<TfrmMapServices *>(QApplication::activeModalWidget());
    if (!frm) return;
    driven = true;
    for (int i = 0; i < frm->lbMapServicesOwn->count(); ++i) frm->lbMapServicesOwn->item(i)->setCheckState(Qt::Checked);
    frm->btnAdd2Viewer->click();
  });
  ScopedScriptedQuestions questions;
  // The service that failed must be named to the user, and below the group holds only the two that
  // worked.
  questions->ExpectMessage(mrOk, QStringLiteral("Borta"));
  legend_->MapServices();
  ASSERT_TRUE(driven);

  QTreeWidgetItem *group = zkDefsWindows(&defs_).FindNode(legend_->FirstNode(), QStringLiteral("Mina karttjänster"));
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->childCount(), 2);
  for (int i = 0; i < 2; ++i) {
    QTreeWidgetItem *node = group->child(i);
    TGIS_Layer *layer = TzkLegend::NodeLayer(node);
    ASSERT_NE(layer, nullptr);
    EXPECT_GE(viewer_->IndexOf(layer), 0);
    EXPECT_FALSE(layer->Active());  // several chosen: none active
    // One sub-layer was picked, yet the node lists the four that the service offers.
    EXPECT_EQ(node->childCount(), 4);
  }
  // Switched on, the service asks the server for its map.
  TGIS_Layer *first = TzkLegend::NodeLayer(group->child(0));
  first->SetActive(true);
  viewer_->InvalidateWholeMap();
  // Drawing may need several rounds before a request goes out. The loop ends at the first request
  // to /map, and after 2000 rounds at the latest, so a service that never asks fails the test and
  // does not hang it.
  for (int guard = 0; guard < 2000 && http_.RequestCount(QStringLiteral("/map")) == 0; ++guard) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    viewer_->GrabMap();
  }
  EXPECT_GT(http_.RequestCount(QStringLiteral("/map")), 0);
}

TEST_F(MapServicesLegendTest, FixedServicesSetTheirRequestOutsideTheViewerAndOpenOnlyInIt) {
  ScopedAppSetting lst(defs_, QStringLiteral("HostLSTGeoServices"), http_.BaseUrl());
  ScopedAppSetting sks(defs_, QStringLiteral("HostSKSGeodataPortal"), http_.BaseUrl());
  ScopedAppSetting norge(defs_, QStringLiteral("HostKartverketWMS"), http_.BaseUrl());
  // The user's system is a stored setting: it goes back as it was.
  struct RefSysGuard {
    TzkDefs &defs;
    bool had;
    int old;
    // Runs also when an assertion leaves the test early. A value that did not exist before is
    // deleted and not written as 0.
    ~RefSysGuard() {
      TRegistry reg(TRegistryHive::CurrentUser);
      if (!reg.OpenKey(defs.KeyAppSettings(), true)) return;
      if (had) reg.WriteInteger(QStringLiteral("RefSys"), old);
      else reg.DeleteValue(QStringLiteral("RefSys"));
    }
  };
  TRegistry reg(TRegistryHive::CurrentUser);
  const bool had = reg.OpenKeyReadOnly(defs_.KeyAppSettings()) && reg.ValueExists(QStringLiteral("RefSys"));
  // The old value has to be read and kept before SetRefSysEPSG changes it on the next line.
  RefSysGuard keep{defs_, had, had ? reg.ReadInteger(QStringLiteral("RefSys")) : 0};
  defs_.SetRefSysEPSG(3021);
  struct Case {
    std::unique_ptr<TzkWMSService> layer;
    const char *path;
    const char *name;
  };
  // The user's system is 3021, which tells the cases apart: the first service asks for 3006
  // regardless, while the other two follow the user.
  Case cases[3];
  cases[0] = {std::make_unique<TzkWMSLSTKvalFakt>(), "/arcgis/services/VISS/kvalitetsfaktorer/MapServer/WMSServer?&SRS=EPSG:3006", ""};
  cases[1] = {std::make_unique<TzkWMSSKSSumpskogar>(),
              "/arcgis/services/Geodataportal/GeodataportalVisaSumpskog/MapServer/WmsServer?&REQUEST=GetCapabilities&SERVICE=WMS"
              "&STYLES=%20&FORMAT=image/png&TRANSPARENT=TRUE&SRS=EPSG:3021",
              ""};
  cases[2] = {std::make_unique<TzkWMSNorgeTopo>(),
              "/skwms1/wms.topo4?request=GetCapabilities&Service=WMS&Version=1.3.0&Layers=topo4_WMS&SRS=EPSG:3021", "TzkWMSNorgeTopo"};
  for (Case &c : cases) {
    // Outside a viewer, Open only puts the path together. The layer stays unopened, and the
    // request count after the loop shows that the server was never asked.
    c.layer->Open();
    EXPECT_FALSE(c.layer->IsOpened());
    EXPECT_EQ(c.layer->Path(), http_.BaseUrl() + QString::fromUtf8(c.path));
    EXPECT_EQ(c.layer->Name(), QString::fromUtf8(c.name));
  }
  EXPECT_EQ(http_.Requests().size(), 0);
  EXPECT_EQ(cases[0].layer->Caption(), QStringLiteral("LST: Kvalitetsfaktorer"));
}

TEST_F(MapServicesLegendTest, AFixedServiceWithoutItsServerAddressSaysSo) {
  // No host setting is made for this one, so Open has no address to build its path from.
  TzkWMSNorgeReinDrift layer;
  try {
    layer.Open();
    // Reached only when Open returns normally, so a silent success fails the test.
    FAIL() << "opened without an address";
  } catch (const Exception &e) {
    // Only a part of the message is compared, which leaves the rest of its wording free to change.
    EXPECT_TRUE(e.Message().contains(QStringLiteral("inte inställd"))) << e.Message().toStdString();
  }
}
