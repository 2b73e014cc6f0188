// Project files: a whole table of contents saved and opened again, the file's exact form, older
// files, files from elsewhere that set filters and sources, and installation folders of a group.
#include "core/widgets/zkDefsWindows.h"
#include "core/widgets/zkMirvaloForms.h"
#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "core/zkException.h"
#include "core/zkPackageSums.h"
#include "core/zkProjectMyClasses.h"
#include "plan/zkRBPDefs.h"
#include "core/widgets/zkStatusBar.h"
#include "HttpFixture.h"
#include "core/zkSplash.h"
#include "kit/GisCS.h"
#include "kit/GisLayerHandle.h"
#include "kit/formats/GisLayerCSV.h"
#include "kit/formats/GisLayerJSON.h"
#include "kit/formats/GisLayerKML.h"
#include "kit/formats/GisLayerMIF.h"
#include "kit/formats/GisLayerPixel.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/formats/GisLayerSQLite.h"
#include "kit/formats/GisLayerWMS.h"
#include "kit/GisParams.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"
#include "map/widgets/zkLegend.h"
#include "map/widgets/zkProject.h"
#include "map/zkMapServices.h"
#include "MapTestSupport.h"
#include "modules/tkp_rbpis/zkTKPLayer.h"
#include "plan/zkSameByar.h"
#include "platform/Registry.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QUrl>

#include <iostream>
#include <optional>

#include <gtest/gtest.h>
#include <zip.h>

using mirvalo::test::addSquare;
using mirvalo::test::HttpFixture;
using mirvalo::test::ScopedScriptedQuestions;
using mirvalo::test::TempDir;

namespace {

// The definition that names the layer "punkter" of a kit database file.
QString sqliteDefinition(const QString &file) {
  return QStringLiteral("Storage=Native\\nEngineOptions=16\\nDialect=SQLite\\nLayer=punkter\\nSQLite=") + file +
         QStringLiteral("\\n.ttkls");
}

// Two squares; the field's values are value and value + 1.
void writeNamedSquares(const QString &path, const QString &field = QStringLiteral("Namn"), int value = 0) {
  // The folder is made first because callers pass paths such as data()/Kartor/mark.shp, while
  // SetUp makes only data() and own().
  QDir().mkpath(QFileInfo(path).path());
  TGIS_LayerSHP shp;
  shp.Build(path, GisNoWorld(), TGIS_ShapeType::Polygon);
  // The system is set before the save so that a .prj is written beside the shapes; later tests
  // remove, rename or spoil that file and need it to be there.
  shp.SetCSByEPSG(3006);
  shp.AddField(field, TGIS_FieldType::Number, 6);
  for (int i = 0; i < 2; ++i) {
    TGIS_Shape *a = shp.CreateShape();
    // The second square lies 20000 m east of the first, so the two have the same size but
    // different places.
    addSquare(*a, 600000 + i * 20000, 7200000, 10000);
    // With the default arguments the values are 0 and 1, so a filter such as "Namn = 1" picks
    // exactly one of the two squares. With value = rgId the first square belongs to that sameby
    // and the second to the next number.
    a->SetField(field, value + i);
  }
  // The layer is local, so once this returns the data is on disk and no layer of this helper still
  // uses the files. Callers rename, remove and open them straight afterwards.
  shp.SaveAll();
}

// A file that cannot be opened gives an empty array, just as an empty file does. Callers therefore
// check the content they get, which fails in both cases.
QByteArray readAll(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The bytes go out untouched, with no text mode and no added byte-order mark, so each test decides
// the encoding and line ends of its project file. A failed ASSERT here leaves only this helper,
// not the test that called it.
void writeBytes(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

using mirvalo::test::texts;
using mirvalo::test::child;

// Two points in SWEREF 99 TM written by a format's own writer.
template <class Layer> void writePoints(const QString &path) {
  // The same steps run for KML, JSON, CSV, MIF and TAB layers, so the type must offer these calls.
  // The points lie at eastings 600000 and 601000 and carry the names "p0" and "p1".
  Layer lay;
  lay.Build(path, GisNoWorld(), TGIS_ShapeType::Point);
  lay.SetCSByEPSG(3006);
  lay.AddField(QStringLiteral("Namn"), TGIS_FieldType::String, 20);
  for (int i = 0; i < 2; ++i) {
    TGIS_Shape *p = lay.CreateShape();
    p->AddPoint(GisPoint(600000 + i * 1000, 7200000));
    p->SetField(QStringLiteral("Namn"), QStringLiteral("p%1").arg(i));
  }
  lay.SaveAll();
}

// A small raster over the plan's area, with its world file (and .prj when it has a system).
void writeRaster(const QString &path, int epsg) {
  TGIS_LayerPixel lay;
  // An epsg of 0 passes no system at all, which gives a raster without one. The extent is 10000 m
  // wide and 8 pixels span it, so a pixel covers 1250 m.
  lay.Build(path, epsg ? TGIS_CSFactory::ByEPSG(epsg) : nullptr, GisExtent(600000, 7200000, 610000, 7210000), 8, 8, {});
  lay.Bitmap().fill(Qt::darkGreen);
  lay.SaveData();
}

// The address passed in becomes the GetMap address, so map requests come back to the same fixture.
// The outer layer "Rot" has a title but no name and so cannot be requested itself. Callers count
// three sublayers: Rot at 0, Renbete at 1 and Leder at 2.
QByteArray projectCapabilities(const QString &base) {
  return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<WMS_Capabilities version="1.3.0" xmlns="http://www.opengis.net/wms" xmlns:xlink="http://www.w3.org/1999/xlink">
 <Service><Name>WMS</Name><Title>Test</Title></Service>
 <Capability><Request><GetMap><Format>image/png</Format>
  <DCPType><HTTP><Get><OnlineResource xlink:href="%1/map?"/></Get></HTTP></DCPType></GetMap></Request>
  <Layer><Title>Rot</Title><CRS>EPSG:3006</CRS>
   <Layer><Name>renbete</Name><Title>Renbete</Title></Layer>
   <Layer><Name>leder</Name><Title>Leder</Title></Layer>
  </Layer>
 </Capability>
</WMS_Capabilities>)")
      .arg(base)
      .toUtf8();
}

// A module layer whose project entry records its sameby.
class KorplanLayer : public TzkTKPLayer {
public:
  // This value travels through the project file and comes back as the second argument of the
  // module's FindLayer, where KorplanModule keeps it for the test to compare.
  QString ProjectSameBy() const override { return QStringLiteral("105"); }
};

// A plan module that makes its layer anew when a project asks for it; the map takes it over.
class KorplanModule : public TzkProjectMyClass {
public:
  // The name registered is that of the base class, not of KorplanLayer, which is the class
  // FindLayer really makes.
  KorplanModule() { FlstClassNames << QStringLiteral("TzkTKPLayer"); }
  TzkProjectLayer FindLayer(const QString &, const QString &sSameBy, QTreeWidgetItem *, TzkSplash &) override {
    askedSameBy = sSameBy;
    auto l = std::make_unique<KorplanLayer>();
    l->SetName(QStringLiteral("Körplan"));
    // The plain pointer is taken before the unique_ptr is moved away. The result carries both: the
    // pointer says which layer was found, the unique_ptr hands over its ownership.
    TGIS_Layer *raw = l.get();
    return {raw, std::move(l)};
  }
  const std::vector<TGIS_Layer *> *GetLayers(TzkSplash &) override { return nullptr; }
  QString askedSameBy;
};

// A module layer that cannot be shown; its module keeps what it gets back.
class BrokenKorplanLayer : public KorplanLayer {
public:
  // Only switching on fails; switching off goes to the base class, so the layer can still be taken
  // out of view after the failure. The text "trasig" is looked for later in the message to the
  // user.
  void SetActive(bool active) override {
    if (active) throw Exception(QStringLiteral("trasig"));
    KorplanLayer::SetActive(active);
  }
};

class BrokenKorplanModule : public TzkProjectMyClass {
public:
  BrokenKorplanModule() { FlstClassNames << QStringLiteral("TzkTKPLayer"); }
  TzkProjectLayer FindLayer(const QString &, const QString &, QTreeWidgetItem *, TzkSplash &) override {
    auto l = std::make_unique<BrokenKorplanLayer>();
    l->SetName(QStringLiteral("Körplan"));
    // The handle does not own the layer but can tell whether it is gone, so the test can ask about
    // the layer after ownership has left this method.
    handed = TGIS_LayerHandle(l.get());
    // A braced list is evaluated from left to right, so l.get() is read before l gives up the
    // layer. As ordinary function arguments the order would not be fixed.
    return {l.get(), std::move(l)};
  }
  const std::vector<TGIS_Layer *> *GetLayers(TzkSplash &) override { return nullptr; }
  // Keeping the returned layer in back holds it alive as long as the module, so its address can be
  // compared with the one handed out.
  void TakeBack(std::unique_ptr<TGIS_Layer> lay) override { back = std::move(lay); }
  TGIS_LayerHandle handed;
  std::unique_ptr<TGIS_Layer> back;
};

// Each test gets its own temporary data and user folders and a new map with a legend. defs_,
// viewer_ and legend_ are plain pointers into what map_ holds: after map_ is made anew they must
// be fetched again, and after TearDown they point at nothing.
class ProjectTest : public ::testing::Test {
protected:
  void SetUp() override {
    {
      // The registry values must stand before the LegendMap is made, so that it starts with the
      // temporary folders. The inner block ends the registry object's life first. A failed ASSERT
      // in SetUp keeps the test body from running.
      TRegistry reg(TRegistryHive::CurrentUser);
      ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Mirvalo"), true));
      reg.WriteString(QStringLiteral("DataRoot"), data());
      ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Mirvalo\\Settings"), true));
      reg.WriteString(QStringLiteral("MyAppFiles"), own());
    }
    QDir().mkpath(data());
    QDir().mkpath(own());
    map_ = std::make_unique<mirvalo::test::LegendMap>();
    defs_ = map_->Defs.get();
    viewer_ = map_->Viewer;
    legend_ = map_->Legend;
    // The tests hang their groups and themes under this node, so a legend without one stops the
    // test here rather than at a null pointer later.
    ASSERT_NE(root(), nullptr);
  }
  // The map is taken down here while hooks_ and tmp_ still exist, so whatever it does when closing
  // finds its hooks and folders in place.
  void TearDown() override { map_.reset(); }
  QString data() const { return tmp_.file(QStringLiteral("data")); }
  QString own() const { return tmp_.file(QStringLiteral("own")); }
  QTreeWidget *tree() const { return legend_->Tree(); }
  // The node is asked for anew at each call. Closing or opening a project rebuilds the tree, so a
  // pointer taken before must not be used afterwards, while root() gives the present one.
  QTreeWidgetItem *root() const { return legend_->FirstNode(); }
  TzkProject &project() const { return *legend_->Project(); }
  // Giving the parent to the constructor appends the node as its last child and makes the parent
  // its owner. The node has no layer, which is what makes it a group.
  QTreeWidgetItem *group(QTreeWidgetItem *parent, const QString &text) {
    auto *g = new QTreeWidgetItem(parent, QStringList{text});
    return g;
  }
  // Saves the tree, empties the map as the program does at exit, and opens the file again.
  void saveAndReopen(const QString &file) {
    // The map must be empty between saving and opening, otherwise what the test finds afterwards
    // could be left over and prove nothing about the file. A failed ASSERT returns from this
    // helper without opening, and the caller goes on.
    project().SaveAs(tree(), file);
    legend_->Close();
    ASSERT_EQ(viewer_->Count(), 0);
    project().Open(tree(), viewer_, file);
  }

  // Members are made in this order and destroyed in the reverse one, so the hooks and the
  // temporary folder outlive the map that uses them.
  mirvalo::test::MapHooks hooks_;
  TempDir tmp_;
  std::unique_ptr<mirvalo::test::LegendMap> map_;
  TzkRBPDefs *defs_ = nullptr;
  TGIS_ViewerWnd *viewer_ = nullptr;
  TzkLegend *legend_ = nullptr;
};

TEST_F(ProjectTest, AWholeTreeComesBackWithItsLayersLooksAndExtent) {
  // The samebyar with one sameby's polygon, for its border line.
  TzkSameByar probe(QString{});
  // The instance with an empty path is used only to look up the number of "RG". The polygon file
  // must carry that number before the real TzkSameByar is made from its folder.
  const TzkSameBy *rg = probe.Find(QStringLiteral("RG"));
  ASSERT_NE(rg, nullptr);
  const int rgId = rg->IntId();
  const QString byFolder = tmp_.file(QStringLiteral("byar"));
  // The first square gets rgId in the field Sameby_Id and the second rgId + 1, so the border asked
  // for below has exactly one polygon to follow.
  writeNamedSquares(byFolder + QStringLiteral("/sameby.shp"), QStringLiteral("Sameby_Id"), rgId);
  defs_->SetSameByar(std::make_shared<TzkSameByar>(byFolder));
  // The pointer is kept so that askedSameBy can be read after the reopening; the test itself does
  // not delete the module.
  auto *module = new KorplanModule();
  defs_->MyClasses()->SetTKPDefsObject(module);

  HttpFixture server;
  // The answer is built when a request comes, since it needs the server's own address. Any request
  // to /wms gets it, whatever its query says.
  server.Route("/wms", [&server](const HttpFixture::Request &) {
    return HttpFixture::Response{200, "text/xml", projectCapabilities(server.BaseUrl())};
  });

  const QString shp = data() + QStringLiteral("/Kartor/mark.shp");
  writeNamedSquares(shp);
  // The characters & < > in the name must survive the round trip, although the project file marks
  // its fields with tags.
  QTreeWidgetItem *kartor = group(root(), QStringLiteral("Kartor & <mark>"));
  QTreeWidgetItem *betes = group(root(), QStringLiteral("Bete"));
  QTreeWidgetItem *markNode = legend_->AddThemeSingle(shp, kartor);
  ASSERT_NE(markNode, nullptr);
  auto *mark = dynamic_cast<TGIS_LayerVector *>(TzkLegend::NodeLayer(markNode));
  ASSERT_NE(mark, nullptr);
  // Filter, transparency, colour, a second section and the active state are all set away from
  // their plain values, so each one found again after reopening must have come from the file.
  mark->SetScope(QStringLiteral("Namn = 1"));
  mark->SetTransparency(60);
  auto &section = dynamic_cast<TGIS_ParamsSectionVector &>(mark->ParamsList()->Items(0));
  section.Area.Color = TGIS_Color(0xFF123456u);
  mark->ParamsList()->Add();   // a second section: the settings text spans several lines
  // This call passes the layer as a plain pointer: it gets a second node and no second copy, and
  // ownership stays where it is. The other themes are handed over in a unique_ptr.
  legend_->AddThemeSingle(static_cast<TGIS_Layer *>(mark), betes)->setText(0, QStringLiteral("Mark igen"));
  mark->SetActive(true);

  // The number in the name is what the layer can be made from again. The test finds the same
  // beginning in the reopened layer's name.
  auto border = defs_->SameByar()->CreateLayerLine4SameBy(QStringLiteral("$SameBy=%1").arg(rgId));
  ASSERT_NE(border, nullptr);
  border->SetActive(true);
  legend_->AddThemeSingle(std::unique_ptr<TGIS_Layer>(std::move(border)), root())->setText(0, QStringLiteral("Gräns"));

  auto korplan = std::make_unique<KorplanLayer>();
  korplan->SetName(QStringLiteral("Körplan"));
  legend_->AddThemeSingle(std::unique_ptr<TGIS_Layer>(std::move(korplan)), root())->setText(0, QStringLiteral("Körplan"));

  auto wms = std::make_unique<TGIS_LayerWMS>();
  wms->SetPath(server.BaseUrl() + QStringLiteral("/wms?SERVICE=WMS&FORMAT=image/png"));
  // Opening fetches the capabilities from the fixture, and only then do the sublayers exist that
  // are switched on and off below.
  wms->Open();
  ASSERT_EQ(wms->SubLayers().size(), 3u);
  wms->SubLayers()[1]->SetActive(false);  // Renbete off
  wms->SubLayers()[2]->SetActive(true);   // Leder on
  QTreeWidgetItem *wmsNode = legend_->AddThemeSingle(std::unique_ptr<TGIS_Layer>(std::move(wms)), root());
  wmsNode->setText(0, QStringLiteral("Webbkarta"));
  // The layer is reached through its node because the unique_ptr gave it up when the theme was
  // added.
  TzkLegend::NodeLayer(wmsNode)->SetActive(true);
  group(wmsNode, QStringLiteral("Renbete"));
  group(wmsNode, QStringLiteral("Leder"));
  legend_->Refresh();
  kartor->setExpanded(true);
  root()->setExpanded(true);
  // There are five theme nodes but four layers: mark stands under two nodes and counts once, then
  // come the border, the driving plan and the web map.
  ASSERT_EQ(viewer_->Count(), 4);
  // An extent is given here as XMin, YMin, XMax, YMax, whereas the project file writes
  // XMin;XMax;YMin;YMax. Mixing the two orders would put an easting where a northing belongs.
  const TGIS_Extent shown{601000, 7201000, 605000, 7205000};
  viewer_->SetVisibleExtent(shown);
  // The centre is read back from the viewer, since a window shows an area that fits its own shape
  // rather than exactly the sides it was given.
  const TGIS_Point centre = viewer_->VisibleExtent().Center();

  const QString file = tmp_.file(QStringLiteral("karta.mvp"));
  saveAndReopen(file);
  const QByteArray bytes = readAll(file);
  // The data folder at the start of the path is replaced by $DataRoot and a backslash, while the
  // rest keeps its forward slash. The project can then be opened where the data folder lies
  // elsewhere.
  EXPECT_TRUE(bytes.contains("<Path>$DataRoot\\Kartor/mark.shp</Path>")) << bytes.constData();
  EXPECT_TRUE(bytes.contains("£$")) << "a settings text of several lines";

  ASSERT_EQ(tree()->topLevelItemCount(), 1);
  EXPECT_EQ(texts(root()), (QStringList{"Kartor & <mark>", "Bete", "Gräns", "Körplan", "Webbkarta"}));
  EXPECT_TRUE(root()->isExpanded());
  ASSERT_NE(child(root(), "Kartor & <mark>"), nullptr);
  EXPECT_TRUE(child(root(), "Kartor & <mark>")->isExpanded());
  ASSERT_NE(child(root(), "Bete"), nullptr);
  EXPECT_FALSE(child(root(), "Bete")->isExpanded());
  EXPECT_EQ(viewer_->Count(), 4);

  // One layer under two nodes again, with its filter and look.
  TGIS_Layer *again = TzkLegend::NodeLayer(child(child(root(), "Kartor & <mark>"), "mark.shp"));
  ASSERT_NE(again, nullptr);
  // Both nodes must give the same pointer. Two layers of the same file would look right in the
  // tree but take filters and looks separately.
  EXPECT_EQ(TzkLegend::NodeLayer(child(child(root(), "Bete"), "Mark igen")), again);
  auto *markAgain = dynamic_cast<TGIS_LayerVector *>(again);
  ASSERT_NE(markAgain, nullptr);
  EXPECT_EQ(markAgain->Scope(), "Namn = 1");
  EXPECT_EQ(markAgain->Transparency(), 60);
  EXPECT_TRUE(markAgain->Active());
  EXPECT_EQ(markAgain->ParamsList()->Count(), 2);
  EXPECT_EQ(dynamic_cast<TGIS_ParamsSectionVector &>(markAgain->ParamsList()->Items(0)).Area.Color, TGIS_Color(0xFF123456u));
  ASSERT_TRUE(markAgain->CS());
  EXPECT_EQ(markAgain->CS()->EPSG(), 3006);

  TGIS_Layer *borderAgain = TzkLegend::NodeLayer(child(root(), "Gräns"));
  ASSERT_NE(borderAgain, nullptr);
  // Only the beginning is compared, as the name may go on after the number.
  EXPECT_TRUE(borderAgain->Name().startsWith(QStringLiteral("$SameBy=%1").arg(rgId))) << borderAgain->Name().toStdString();
  ASSERT_NE(dynamic_cast<TGIS_LayerVector *>(borderAgain), nullptr);
  // A last number above 0 shows that the border was built again with shapes in it, not just as an
  // empty layer of the right name.
  EXPECT_GT(dynamic_cast<TGIS_LayerVector *>(borderAgain)->GetLastUid(), 0);

  // In this test only the module's FindLayer makes a KorplanLayer once the map is emptied, so the
  // type alone shows that the module was asked.
  EXPECT_NE(dynamic_cast<KorplanLayer *>(TzkLegend::NodeLayer(child(root(), "Körplan"))), nullptr);
  EXPECT_EQ(module->askedSameBy, "105");

  auto *wmsAgain = dynamic_cast<TGIS_LayerWMS *>(TzkLegend::NodeLayer(child(root(), "Webbkarta")));
  ASSERT_NE(wmsAgain, nullptr);
  ASSERT_EQ(wmsAgain->SubLayers().size(), 3u);
  EXPECT_FALSE(wmsAgain->SubLayers()[1]->Active());
  EXPECT_TRUE(wmsAgain->SubLayers()[2]->Active());
  // Renbete was switched off and Rot has no name to ask for, so of the three sublayers only
  // "leder" is requested.
  EXPECT_EQ(wmsAgain->RequestedLayers(), QStringList{"leder"});

  const TGIS_Point centreAgain = viewer_->VisibleExtent().Center();
  // In a metre system the file holds whole metres. Each side may move by up to 0.5 m, and so the
  // centre by up to 0.5 m too, which the tolerance of 1 covers.
  EXPECT_NEAR(centreAgain.X, centre.X, 1);
  EXPECT_NEAR(centreAgain.Y, centre.Y, 1);

  // Opened as a group under a group, the whole-tree file adds the root's children and its own
  // layers: no second root, no sharing with the layers already in the map.
  tree()->clearSelection();
  ASSERT_NE(child(root(), "Bete"), nullptr);
  child(root(), "Bete")->setSelected(true);
  project().OpenAsGroup(tree(), viewer_, file);
  // The node that Bete already had stays first, and the root's five children follow it. The file's
  // own root is not added as a node between them.
  EXPECT_EQ(texts(child(root(), "Bete")), (QStringList{"Mark igen", "Kartor & <mark>", "Bete", "Gräns", "Körplan", "Webbkarta"}));
  // The map had 4 layers and the group brings 5. Read as a group, the two nodes of mark get a
  // layer each, so the file's four layers become five.
  EXPECT_EQ(viewer_->Count(), 9);
}

TEST_F(ProjectTest, TheFileHasItsExactForm) {
  const QString shp = data() + QStringLiteral("/punkter.shp");
  writeNamedSquares(shp);
  QTreeWidgetItem *g = group(root(), QStringLiteral("A & <B>"));
  root()->setExpanded(true);
  QTreeWidgetItem *node = legend_->AddThemeSingle(shp, root());
  ASSERT_NE(node, nullptr);
  // Activating the layer and refreshing the legend brings it into the viewer, which gives the item
  // its True for Active and its ViewerIndex of 0.
  TzkLegend::NodeLayer(node)->SetActive(true);
  legend_->Refresh();
  g->setSelected(true);
  // A node whose layer is in no map is kept as a plain node.
  auto loose = std::make_unique<TGIS_LayerVector>();
  auto *looseNode = new QTreeWidgetItem(g, QStringList{QStringLiteral("lös")});
  // The node only points at the layer and does not own it. Since the layer is not in the viewer,
  // the expected text below has neither a number nor a path for this item.
  TzkLegend::NodeLayerSet(looseNode, loose.get());

  const QString file = tmp_.file(QStringLiteral("exakt.mvp"));
  TStatusBar bar;
  bar.AddPanel(100);
  bar.AddPanel(100);
  zkDefsWindows(defs_).SetStatusBar(&bar);
  project().SaveAs(tree(), file);
  // The status bar is a local object, so it is detached here, before it can go out of scope while
  // the definitions still point at it.
  zkDefsWindows(defs_).SetStatusBar(nullptr);
  EXPECT_EQ(bar.PanelText(1), "<exakt.mvp>");
  // The loose layer dies with the test body but the tree lives until TearDown, so the node must
  // let go of the pointer first.
  TzkLegend::NodeLayerSet(looseNode, nullptr);
  const QByteArray bytes = readAll(file);
  ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
  // The first three bytes are the byte-order mark checked above, which is not part of the text to
  // compare.
  QString text = QString::fromUtf8(bytes.mid(3));
  // The display settings are the kit's own text; the format only carries it on one line.
  const qsizetype ini = text.indexOf(QStringLiteral("<Ini>"));
  ASSERT_GE(ini, 0);
  const qsizetype iniEnd = text.indexOf(QStringLiteral("</Ini>\r\n"), ini);
  ASSERT_GT(iniEnd, ini);
  // The tag <Ini> is 5 characters long, so the settings begin at ini + 5. The end position points
  // at the closing tag, which leaves exactly the text between the two.
  const QString iniText = text.mid(ini + 5, iniEnd - ini - 5);
  // The two characters £$ stand where the settings text had a line break. This keeps the element
  // on a single line of a file that is read line by line.
  EXPECT_TRUE(iniText.startsWith(QStringLiteral("[TatukGIS Layer]£$"))) << iniText.toStdString();
  EXPECT_FALSE(iniText.contains(QLatin1Char('\n')));
  text.replace(ini + 5, iniEnd - ini - 5, QStringLiteral("..."));

  // The shown extent is asked for rather than fixed, because it depends on the size of the window.
  // The rest of the expected text is written out in full, line ends included.
  const TGIS_Extent e = viewer_->VisibleExtent();
  const QString expected =
      QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Document>\r\n") +
      QString::asprintf("<Extent>%.0f;%.0f;%.0f;%.0f</Extent>\r\n", e.XMin, e.XMax, e.YMin, e.YMax) +
      QStringLiteral("<EPSG>3006</EPSG>\r\n"
                     "<Item>\r\n<Name>Innehållsförteckning</Name>\r\n<Expanded>True</Expanded>\r\n<Active>False</Active>\r\n<Selected>False</Selected>\r\n"
                     "<Item>\r\n<Name>A &amp; &lt;B&gt;</Name>\r\n<Expanded>False</Expanded>\r\n<Active>False</Active>\r\n<Selected>True</Selected>\r\n"
                     "<Item>\r\n<Name>lös</Name>\r\n<Expanded>False</Expanded>\r\n<Active>False</Active>\r\n<Selected>False</Selected>\r\n</Item>\r\n"
                     "</Item>\r\n"
                     "<Item>\r\n<Name>punkter.shp</Name>\r\n<Expanded>False</Expanded>\r\n<Active>True</Active>\r\n<Selected>False</Selected>\r\n"
                     "<ViewerIndex>0</ViewerIndex>\r\n<Path>$DataRoot\\punkter.shp</Path>\r\n<Transparency>100</Transparency>\r\n<EPSG>3006</EPSG>\r\n"
                     "<Ini>...</Ini>\r\n</Item>\r\n"
                     "</Item>\r\n</Document>\r\n");
  // Both sides are turned into std::string so that a difference is printed as readable text.
  EXPECT_EQ(text.toStdString(), expected.toStdString());
  // Saving also puts the file first in the list of recently used projects.
  EXPECT_EQ(project().MRU()->ItemsGet(0)->FullName(), file);
}

TEST_F(ProjectTest, DegreeSystemsKeepTheirDecimalsMetreSystemsAreWhole) {
  for (int epsg : {4326, 3006}) {
    SCOPED_TRACE(epsg);
    // Both extents have decimals on purpose. For 3006 they must be gone from the line, for 4326
    // they must be kept, since a whole degree would be many kilometres.
    const TGIS_Extent extent = epsg == 4326 ? TGIS_Extent{17.25, 66.5, 17.75, 66.625}
                                            : TGIS_Extent{600000.4, 7200000.6, 600100.4, 7200100.6};
    TGIS_ViewerWnd viewer;
    viewer.resize(200, 200);
    viewer.SetCSByEPSG(epsg);
    viewer.SetVisibleExtent(extent);
    // The window is square while the degree extent is 0.5 by 0.125, so the area shown is not the
    // area asked for. The line is therefore compared with what the viewer says it shows.
    const TGIS_Extent shown = viewer.VisibleExtent();
    TzkProjectItems items(defs_, nullptr);
    items.SetViewerWnd(&viewer);
    ASSERT_GE(items.Lines().size(), 3);
    const QString line = items.Lines().at(2);
    if (epsg == 3006) {
      EXPECT_EQ(line, QString::asprintf("<Extent>%.0f;%.0f;%.0f;%.0f</Extent>", shown.XMin, shown.XMax, shown.YMin, shown.YMax));
      continue;
    }
    ASSERT_TRUE(line.startsWith("<Extent>") && line.endsWith("</Extent>"));
    // The opening tag has 8 characters and the closing tag 9, so starting at 8 and taking 17 fewer
    // than the whole leaves only the four numbers.
    const QStringList parts = line.mid(8, line.size() - 17).split(u';');
    ASSERT_EQ(parts.size(), 4);
    const double read[] = {parts[0].toDouble(), parts[1].toDouble(), parts[2].toDouble(), parts[3].toDouble()};
    // A difference of 1e-8 degrees is about a millimetre on the ground, so this demands that the
    // decimals are really written out.
    EXPECT_NEAR(read[0], shown.XMin, 1e-8);
    EXPECT_NEAR(read[1], shown.XMax, 1e-8);
    EXPECT_NEAR(read[2], shown.YMin, 1e-8);
    EXPECT_NEAR(read[3], shown.YMax, 1e-8);
  }
}

TEST_F(ProjectTest, OlderFilesAreReadByTheirOwnRules) {
  // No byte-order mark: Windows-1252; no EPSG line: the easting's digits; a group file opened
  // plainly goes under a fresh root; property lines in any order; decimal commas.
  const QString shp = data() + QStringLiteral("/Kartor/mark.shp");
  writeNamedSquares(shp);
  struct Case {
    const char *extent;
    int viewerEpsg;       // the map's system after opening
    bool extentApplied;   // the stored extent (in the map's system) shows
  };
  // The user's system is SWEREF 99 TM; an RT90 extent is taken over into it.
  const Case cases[] = {
      {"<Extent>601000;605000;7201000;7205000</Extent>", 3006, true},
      {"<Extent>601000,5;605000,5;7201000.5;7205000.5</Extent>", 3006, true},
      {"<Extent>601000;605000;7201000</Extent>", 3006, false},
      {"<Extent>1601000;1605000;7201000;7205000</Extent>", 3006, false},
  };
  // Each case writes the same items under another extent line. The file is the only thing that
  // changes between the rounds, as the map is closed before each opening.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.extent);
    QByteArray bytes = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Document>\r\n";
    bytes += c.extent;
    // In Windows-1252 the bytes E5, E4 and 80 are å, ä and €. The literal is split after \xE5
    // because the letter d that follows is a hexadecimal digit too and would be read as part of
    // the escape.
    bytes += "\r\n<Item>\r\n<Name>R\xE5" "dj\xE4" "r \x80</Name>\r\n<Expanded>True</Expanded>\r\n<Item>\r\n"
             "<EPSG>3021</EPSG>\r\n<Path>$DataRoot\\Kartor\\mark.shp</Path>\r\n<Name>mark</Name>\r\n"
             "<ViewerIndex>3</ViewerIndex>\r\n<Active>True</Active>\r\n</Item>\r\n</Item>\r\n</Document>\r\n";
    const QString file = tmp_.file(QStringLiteral("gammal.mvp"));
    writeBytes(file, bytes);
    legend_->Close();
    project().Open(tree(), viewer_, file);
    ASSERT_EQ(tree()->topLevelItemCount(), 1);
    // The file's outermost item is an ordinary group, so the root with the standard name must have
    // been made by the opening, with the file's group under it.
    EXPECT_EQ(root()->text(0), QString::fromUtf8("Innehållsförteckning"));
    QTreeWidgetItem *g = child(root(), QString::fromUtf8("Rådjär €"));
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->isExpanded());
    TGIS_Layer *layer = TzkLegend::NodeLayer(child(g, "mark"));
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(layer->CS());
    EXPECT_EQ(layer->CS()->EPSG(), 2400);  // 3021 is RT90 2.5 gon V
    ASSERT_TRUE(viewer_->CS());
    // The layer is in RT90 but the map must stay in the user's system, whatever the stored extent
    // looks like.
    EXPECT_EQ(viewer_->CS()->EPSG(), c.viewerEpsg);
    const TGIS_Point centre = viewer_->VisibleExtent().Center();
    // The cases with false check only that the file opens with the right systems; where the map
    // then stands is not asked.
    if (c.extentApplied) {
      // The first case has its centre at 603000 and the second, with its half metres, at 603000.5.
      // The tolerance of 1 lets one expected value serve both.
      EXPECT_NEAR(centre.X, 603000.5, 1);
      EXPECT_NEAR(centre.Y, 7203000.5, 1);
    }
  }
}

TEST_F(ProjectTest, FiltersAndSourcesFromAFileAreCheckedAndTheUserIsTold) {
  const QString shp = data() + QStringLiteral("/mark.shp");
  writeNamedSquares(shp);
  const QString file = tmp_.file(QStringLiteral("utifran.mvp"));
  // The file has three items: a filter with a second statement after a semicolon, a source with
  // the storage type ADO, and an address with file: in place of a path. Only the first has a
  // source that may be opened.
  writeBytes(file, QByteArray("\xEF\xBB\xBF<Document>\r\n<Item>\r\n<Name>Innehållsförteckning</Name>\r\n"
                              "<Item>\r\n<Name>filtrerad</Name>\r\n<ViewerIndex>0</ViewerIndex>\r\n"
                              "<Scope>Namn = 1; drop table x</Scope>\r\n<Path>$DataRoot\\mark.shp</Path>\r\n</Item>\r\n"
                              "<Item>\r\n<Name>ado</Name>\r\n<ViewerIndex>1</ViewerIndex>\r\n"
                              "<Path>[TatukGIS Layer]\\nStorage=ADO\\nDATA SOURCE=x.mdb\\n.ttkls</Path>\r\n</Item>\r\n"
                              "<Item>\r\n<Name>fil</Name>\r\n<ViewerIndex>2</ViewerIndex>\r\n<Path>file:///etc/passwd</Path>\r\n</Item>\r\n"
                              "</Item>\r\n</Document>\r\n"));
  ScopedScriptedQuestions questions;
  // The expected text is a piece of the message, which names the item and its filter. The script
  // has to be ready before the project is opened, since the message comes during the reading.
  questions->ExpectMessage(mrOk, QStringLiteral("filtrerad: filtret"));
  legend_->Close();
  project().Open(tree(), viewer_, file);
  // Nothing pending means that the message was really shown.
  EXPECT_EQ(questions->PendingCount(), 0);
  auto *filtered = dynamic_cast<TGIS_LayerVector *>(TzkLegend::NodeLayer(child(root(), "filtrerad")));
  ASSERT_NE(filtered, nullptr);
  EXPECT_EQ(filtered->Scope(), "");  // opened without the filter
  EXPECT_EQ(TzkLegend::NodeLayer(child(root(), "ado")), nullptr);
  EXPECT_EQ(TzkLegend::NodeLayer(child(root(), "fil")), nullptr);
  // The item with the refused filter still gives its layer, while the two with refused sources
  // give none.
  EXPECT_EQ(viewer_->Count(), 1);
}

TEST_F(ProjectTest, RemoteAndVirtualSourcesAndUnreadableNumbersAreToldAndTheRestIsRead) {
  const QString shp = data() + QStringLiteral("/mark.shp");
  writeNamedSquares(shp);
  // Every request GDAL would make for the items below ends here; none may come.
  HttpFixture server;
  // The server's address is percent-encoded because it stands as the value of a url parameter,
  // where its own colon and slashes would otherwise be read as part of the path.
  const QString at = QString::fromLatin1(QUrl::toPercentEncoding(server.BaseUrl()));
  const QString remote = QStringLiteral("/vsicurl?url=") + at;
  // The same kind of source is spelt in several ways: in capitals, with a doubled or a backward
  // slash, after "./", by climbing out of the data folder, and inside an archive path. A check
  // that compares only the start of the text would let some of them through.
  const QStringList paths = {
      remote + QStringLiteral("%2Fx.shp"),
      remote + QStringLiteral("%2Fx.kml"),
      QStringLiteral("/VSICURL?url=") + at + QStringLiteral("%2Fx.shp"),
      QStringLiteral("//vsicurl?url=") + at + QStringLiteral("%2Fx.shp"),
      QStringLiteral("\\vsicurl?url=") + at + QStringLiteral("%2Fx.gpx"),
      QStringLiteral("./vsicurl?url=") + at + QStringLiteral("%2Fx.shp"),
      QStringLiteral("$DataRoot\\..\\..\\..\\..\\..\\..\\..\\..\\vsicurl?url=") + at + QStringLiteral("%2Fx.shp"),
      QStringLiteral("/vsizip//vsicurl?url=") + at + QStringLiteral("%2Fa.zip/x.shp"),
      QStringLiteral("/vsizip/vsicurl?url=") + at + QStringLiteral("%2Fb.zip/x.shp"),
      QStringLiteral("/vsis3/renbete/x.shp"),
      QStringLiteral("WFS:") + server.BaseUrl() + QStringLiteral("/wfs?x.shp"),
      QStringLiteral("GPSBABEL:gpx:") + shp,
  };
  QByteArray items;
  // The path must be filled in last. It contains %2F, which a later arg() would take for a place
  // to fill, while text put in by the last arg() is not searched again.
  for (int i = 0; i < paths.size(); ++i)
    items += QStringLiteral("<Item>\r\n<Name>fjarr%1</Name>\r\n<ViewerIndex>%1</ViewerIndex>\r\n<Path>%2</Path>\r\n</Item>\r\n")
                 .arg(i)
                 .arg(paths[i])
                 .toUtf8();
  const QString file = tmp_.file(QStringLiteral("utifran.mvp"));
  // After the remote items come one whose layer number is not a number and one that is in order.
  // The last shows that the reading goes on after everything before it was turned down.
  writeBytes(file, "\xEF\xBB\xBF<Document>\r\n<Item>\r\n<Name>Innehållsförteckning</Name>\r\n" + items +
                       "<Item>\r\n<Name>trasig</Name>\r\n<ViewerIndex>x</ViewerIndex>\r\n<Path>$DataRoot\\mark.shp</Path>\r\n</Item>\r\n"
                       "<Item>\r\n<Name>lokal</Name>\r\n<ViewerIndex>40</ViewerIndex>\r\n<Path>$DataRoot\\mark.shp</Path>\r\n</Item>\r\n"
                       "</Item>\r\n</Document>\r\n");
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, QStringLiteral("användes inte"));
  legend_->Close();
  EXPECT_NO_THROW(project().Open(tree(), viewer_, file));
  // The message part is evaluated only when the comparison fails, so first() is not called on an
  // empty list.
  EXPECT_EQ(server.Requests().size(), 0) << server.Requests().first().Url.toString().toStdString();
  // All the items are told in one message, not in one each; the loop below looks for every name in
  // that single text.
  ASSERT_EQ(questions->Asked().size(), 1u);
  const QString told = questions->Asked().front().Text;
  for (int i = 0; i < paths.size(); ++i) {
    EXPECT_TRUE(told.contains(QStringLiteral("fjarr%1: ").arg(i))) << paths[i].toStdString() << "\n" << told.toStdString();
    EXPECT_EQ(TzkLegend::NodeLayer(child(root(), QStringLiteral("fjarr%1").arg(i))), nullptr);
  }
  EXPECT_FALSE(told.contains(at)) << "an address in a path may carry a key";
  // The message repeats the value that could not be read, so the user can find it in the file.
  EXPECT_TRUE(told.contains(QStringLiteral("trasig: lagrets nummer \"x\""))) << told.toStdString();
  EXPECT_EQ(TzkLegend::NodeLayer(child(root(), "trasig")), nullptr);
  // The number 40 is far above the count of layers, yet the item opens. The numbers tell layers
  // apart and need not run without gaps.
  EXPECT_NE(TzkLegend::NodeLayer(child(root(), "lokal")), nullptr);
  EXPECT_EQ(viewer_->Count(), 1);
}

TEST_F(ProjectTest, FilesOfAnotherFormatUnderLayerNamesReachNoServerAndAreNamed) {
  HttpFixture server;
  // Each a VRT that takes its rows or pixels from the server, under a layer's name.
  const QStringList names = {"a.kml", "a.csv", "a.shp", "a.geojson", "a.tab", "a.mif", "a.xlsx",
                             "b.tif", "b.jpg", "b.png", "b.jp2", "b.bmp", "c.tif", "d.pdf"};
  QByteArray items;
  for (int i = 0; i < names.size(); ++i) {
    // The source includes the file's own name, so a request that did arrive would show which file
    // caused it.
    const QString source = QStringLiteral("/vsicurl/%1/%2.data").arg(server.BaseUrl(), names[i]);
    const QString text = names[i].startsWith(u'a')
                             ? QStringLiteral("<OGRVRTDataSource><OGRVRTLayer name=\"r\"><SrcDataSource>%1</SrcDataSource>"
                                              "</OGRVRTLayer></OGRVRTDataSource>").arg(source)
                             : QStringLiteral("<VRTDataset rasterXSize=\"4\" rasterYSize=\"4\"><VRTRasterBand dataType=\"Byte\" "
                                              "band=\"1\"><SimpleSource><SourceFilename>%1</SourceFilename></SimpleSource>"
                                              "</VRTRasterBand></VRTDataset>").arg(source);
    writeBytes(data() + u'/' + names[i], text.toUtf8());
    items += QStringLiteral("<Item>\r\n<Name>utifran%1</Name>\r\n<ViewerIndex>%1</ViewerIndex>\r\n<Path>$DataRoot\\%2</Path>\r\n</Item>\r\n")
                 .arg(i)
                 .arg(names[i])
                 .toUtf8();
  }
  // A GeoTIFF with overviews is opened through GDAL's reader ("?gdal").
  writeBytes(data() + QStringLiteral("/c.tif.ovr"), "II*\0");
  const QString file = tmp_.file(QStringLiteral("utifran.mvp"));
  // These items stand directly in the document, without a root item around them.
  writeBytes(file, "\xEF\xBB\xBF<Document>\r\n" + items + "</Document>\r\n");
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, QStringLiteral("kunde inte återskapas"));
  legend_->Close();
  EXPECT_NO_THROW(project().Open(tree(), viewer_, file));
  EXPECT_EQ(server.Requests().size(), 0) << server.Requests().first().Url.toString().toStdString();
  // No layer may come from these files, not even an empty one, and the loop below asks that each
  // is named in the one message.
  EXPECT_EQ(viewer_->Count(), 0);
  ASSERT_EQ(questions->Asked().size(), 1u);
  const QString told = questions->Asked().front().Text;
  for (int i = 0; i < names.size(); ++i)
    EXPECT_TRUE(told.contains(QStringLiteral("utifran%1: lagret kunde inte återskapas").arg(i))) << names[i].toStdString();
}

TEST_F(ProjectTest, AGroupSavedBeforeItsLayersAreInTheMapKeepsThemAll) {
  QStringList files;
  for (const char *name : {"a.shp", "b.shp", "c.shp"}) {
    files << data() + QLatin1Char('/') + QLatin1String(name);
    writeNamedSquares(files.back());
  }
  QTreeWidgetItem *g = group(root(), QStringLiteral("Bete"));
  // One layer in the map, two only in the tree, one of them under two nodes.
  ASSERT_NE(legend_->AddThemeSingle(files[0], g), nullptr);
  // Only themes added before this call are in the viewer. The next two are added without a
  // refresh, which gives the state the test is about: themes in the tree that the map does not
  // have yet.
  legend_->Refresh();
  ASSERT_EQ(viewer_->Count(), 1);
  QTreeWidgetItem *b = legend_->AddThemeSingle(files[1], g);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(legend_->AddThemeSingle(files[2], g), nullptr);
  auto *again = new QTreeWidgetItem(g, QStringList{QStringLiteral("b igen")});
  // The extra node shares the layer of b, so the group has four nodes and three layers.
  TzkLegend::NodeLayerSet(again, TzkLegend::NodeLayer(b));
  // The group is made both the current and the selected node, so the save finds it whichever of
  // the two it asks for.
  tree()->setCurrentItem(g);
  g->setSelected(true);
  const QString file = tmp_.file(QStringLiteral("grupp.mvp"));
  project().SaveAsGroup(tree(), file);
  const QString text = QString::fromUtf8(readAll(file));
  // There is one path for each of the four nodes, the shared layer being written under both of its
  // nodes.
  EXPECT_EQ(text.count(QStringLiteral("<Path>")), 4) << text.toStdString();

  legend_->Close();
  ASSERT_EQ(viewer_->Count(), 0);
  tree()->setCurrentItem(root());
  project().OpenAsGroup(tree(), viewer_, file);
  QTreeWidgetItem *reopened = child(root(), "Bete");
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(texts(reopened), (QStringList{"a.shp", "b.shp", "c.shp", "b igen"}));
  QStringList paths;
  for (int i = 0; i < reopened->childCount(); ++i) {
    TGIS_Layer *lay = TzkLegend::NodeLayer(reopened->child(i));
    ASSERT_NE(lay, nullptr) << reopened->child(i)->text(0).toStdString();
    // After the opening each layer must be in the map as well as in the tree, also those that were
    // only in the tree when saved.
    EXPECT_GE(viewer_->IndexOf(lay), 0);
    paths << QFileInfo(lay->Path()).fileName();
  }
  // The file b.shp comes twice, for its own node and for the extra one, in the order of the tree.
  EXPECT_EQ(paths, (QStringList{"a.shp", "b.shp", "c.shp", "b.shp"}));
}

// An own map-export service enters the map through a definition file, which a project can name.
TEST_F(ProjectTest, AMapExportServiceInTheMapComesBackWithTheProject) {
  TzkMapService service;
  service.SetServiceType(mstWebTiles);
  service.SetCaption(QStringLiteral("Export"));
  // The test starts no server for this address, so both the opening of the service and the
  // reopening of the project must do without an answer.
  service.SetConnectionString(QStringLiteral("http://127.0.0.1:9/arcgis/rest/services/x/MapServer/export"));
  service.Open();
  ASSERT_TRUE(service.IsOpened());
  // From here the unique_ptr owns the layer, and the legend takes it over when the theme is added.
  std::unique_ptr<TGIS_Layer> layer(service.Layer());
  service.SetServiceType(mstNone);
  ASSERT_NE(legend_->AddThemeSingle(std::move(layer), root()), nullptr);
  legend_->Refresh();
  ASSERT_EQ(viewer_->Count(), 1);

  saveAndReopen(tmp_.file(QStringLiteral("export.mvp")));
  QTreeWidgetItem *node = child(root(), "Export");
  ASSERT_NE(node, nullptr);
  TGIS_Layer *again = TzkLegend::NodeLayer(node);
  ASSERT_NE(again, nullptr);
  EXPECT_GE(viewer_->IndexOf(again), 0);
  // The layer's path must lead to a file that exists, since a path is what the project item stores
  // to find the layer again.
  EXPECT_TRUE(QFileInfo(again->Path()).isFile()) << again->Path().toStdString();
}

TEST_F(ProjectTest, TheSaveCommandsSayInTheStatusBarWhereTheyWrote) {
  TStatusBar bar;
  bar.AddPanel(100);
  bar.AddPanel(100);
  zkDefsWindows(defs_).SetStatusBar(&bar);
  // The destructor detaches the status bar even when an ASSERT leaves the test early. The object
  // is declared after bar and so destroyed before it, which means the definitions never point at a
  // dead bar.
  const struct Unset {
    TzkRBPDefs *defs;
    ~Unset() { zkDefsWindows(defs).SetStatusBar(nullptr); }
  } unset{defs_};
  const QString file = tmp_.file(QStringLiteral("spara.mvp"));
  {
    ScopedScriptedQuestions questions;
    questions->ExpectSaveFile(file);
    legend_->ProjectSaveAs();
    EXPECT_EQ(questions->PendingCount(), 0);
  }
  EXPECT_TRUE(QFile::exists(file));
  EXPECT_EQ(bar.PanelText(0), "Projektet sparat i " + file);
  // The text is emptied so that the next check cannot pass on the words of the first save.
  bar.SetPanelText(0, QString());
  // The file name chosen in the dialog above is remembered, so this save writes to the same file
  // and no script for a dialog is needed.
  legend_->ProjectSave();
  EXPECT_EQ(bar.PanelText(0), "Projektet sparat i " + file);
  QTreeWidgetItem *g = group(root(), QStringLiteral("Min grupp"));
  g->setSelected(true);
  tree()->setCurrentItem(g);
  {
    ScopedScriptedQuestions questions;
    // The order matters: first the question whether to save as an installation, then the notice
    // that the fetcher is missing. The package is still made, as the status text shows.
    questions->ExpectMessage(mrYes, QStringLiteral("som en installation"));
    questions->ExpectMessage(mrOk, QStringLiteral("saknar filhämtaren"));
    legend_->ProjectSaveAsInstallation();
    EXPECT_EQ(questions->PendingCount(), 0);
  }
  EXPECT_EQ(bar.PanelText(0), "Installationen sparad i " + own() + "/Installationer/Min grupp");

  // The words go with the map they told of: opening a project and emptying the map clear them.
  legend_->ProjectSave();
  ASSERT_TRUE(bar.PanelText(0).startsWith("Projektet sparat i "));
  // The project is opened from the file just saved, so the tree is the same and only the status
  // text should change.
  project().Open(tree(), viewer_, project().FileName());
  EXPECT_EQ(bar.PanelText(0), QString());
  legend_->ProjectSave();
  ASSERT_TRUE(bar.PanelText(0).startsWith("Projektet sparat i "));
  legend_->Close();
  EXPECT_EQ(bar.PanelText(0), QString());
}

TEST_F(ProjectTest, AnInstallationPacksSharedDataOnceAndAGroupOfDotsDeletesNothing) {
  const QString shp = data() + QStringLiteral("/Kartor/mark.shp");
  writeNamedSquares(shp);
  // This theme lies outside the data folder, which makes it the one that must not be packed.
  const QString outside = tmp_.file(QStringLiteral("annat/ute.shp"));
  writeNamedSquares(outside);
  QTreeWidgetItem *g = group(root(), QStringLiteral("Min grupp"));
  QTreeWidgetItem *first = legend_->AddThemeSingle(shp, g);
  QTreeWidgetItem *second = legend_->AddThemeSingle(shp, g);
  // Adding the same path twice gives two layers, unlike adding a layer pointer twice. That makes
  // it possible to see whether the shared data is packed once or twice.
  ASSERT_NE(TzkLegend::NodeLayer(first), TzkLegend::NodeLayer(second));
  legend_->AddThemeSingle(outside, g);
  legend_->Refresh();
  const QString dst = own() + QStringLiteral("/Installationer/Min grupp");
  // An old file in the target folder makes the program ask before it replaces the folder, and its
  // absence afterwards shows that the folder was emptied rather than written over.
  tmp_.write(QStringLiteral("own/Installationer/Min grupp/gammal.txt"), "x");
  g->setSelected(true);
  tree()->setCurrentItem(g);
  {
    // This program folder has no fetcher: the package is made, and the user is told that the
    // installation cannot update itself.
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrYes, QStringLiteral("Mappen finns redan"));
    questions->ExpectMessage(mrOk, TzkProject::TxtInstallationWithoutFetcher().arg(
                                       "MirvaloFTP", QDir::toNativeSeparators(defs_->Env()->AppPath())));
    project().SaveAsInstallation(tree());
    EXPECT_EQ(questions->PendingCount(), 0);
    EXPECT_EQ(questions->Asked().size(), 2u);
  }
  EXPECT_FALSE(QFile::exists(dst + QStringLiteral("/gammal.txt")));  // replaced
  for (const char *sub : {"PgmFiles", "DataFiles", "ProjectFiles", "MyMirvaloFiles"})
    EXPECT_TRUE(QFileInfo(dst + QLatin1Char('/') + QString::fromLatin1(sub)).isDir()) << sub;
  EXPECT_TRUE(QFile::exists(dst + QStringLiteral("/ProjectFiles/Min grupp.mvp")));
  // The running program is the test itself, so its own file is what the package takes as the
  // program.
  const QString exeName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  EXPECT_TRUE(QFile::exists(dst + QLatin1Char('/') + exeName));
  // The program file is listed with its checksum, as the installation checks it.
  const auto sums = zkPackageSums::Read(dst);
  // The list has one entry because this program folder has neither a fetcher nor manuals to add.
  ASSERT_EQ(sums.size(), 1u);
  EXPECT_EQ(sums.begin()->first, exeName);
  EXPECT_EQ(sums.begin()->second, zkPackageSums::FileSha256(QCoreApplication::applicationFilePath()));
  const QString zipPath = dst + QStringLiteral("/DataFiles/Kartor/mark.zip");
  ASSERT_TRUE(QFile::exists(zipPath));
  // The two layers of mark.shp give one archive, and no loose files are left beside it.
  EXPECT_EQ(QDir(dst + QStringLiteral("/DataFiles/Kartor")).entryList(QDir::Files), QStringList{"mark.zip"});
  int err = 0;
  // The archive is opened read-only by its encoded file name; a null result means that it could
  // not be opened.
  zip_t *z = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &err);
  ASSERT_NE(z, nullptr);
  QStringList names;
  // Only the file names are kept, so the test does not depend on which folders the archive stores
  // them under.
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) names << QFileInfo(QString::fromUtf8(zip_get_name(z, i, 0))).fileName();
  zip_close(z);
  names.sort();
  EXPECT_TRUE(names.contains("mark.shp") && names.contains("mark.dbf") && names.contains("mark.shx")) << names.join(',').toStdString();
  EXPECT_FALSE(QFileInfo::exists(dst + QStringLiteral("/DataFiles/annat")));

  // A group named ".." (or empty, or only dots) would name the user's files folder: refused.
  tmp_.write(QStringLiteral("own/behåll.txt"), "x");
  // A name of only dots and spaces gives no folder of its own: ".." would lead to the parent of
  // Installationer. Each such name must be refused before anything is deleted.
  for (const char *name : {"..", ".", "", " . . "}) {
    SCOPED_TRACE(name);
    g->setText(0, QString::fromUtf8(name));
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, QStringLiteral("kan inte bli namnet"));
    project().SaveAsInstallation(tree());
    EXPECT_EQ(questions->PendingCount(), 0);
    EXPECT_TRUE(QFile::exists(own() + QString::fromUtf8("/behåll.txt")));
    // The package made earlier must still be there too, so a refusal touches neither the user's
    // files nor other installations.
    EXPECT_TRUE(QFile::exists(zipPath));
  }
}

// A theme's files are those of its own name, read as letters ("[", "]" and "*" too), not files of
// another data set beside it; one that cannot be packed is named, the rest is packed.
TEST_F(ProjectTest, AnInstallationPacksEachThemesOwnFilesAndNamesWhatItCouldNotPack) {
  // Read as a pattern, each theme name would match the file beside it: "mark[1]" matches mark1,
  // "st*rna" matches stjarna and "[ab]" matches a. If the names were used that way, the archive
  // would hold the neighbour's files.
  const struct {
    const char *theme, *beside;
  } cases[] = {{"mark[1]", "mark1"}, {"st*rna", "stjarna"}, {"[ab]", "a"}};
  QTreeWidgetItem *g = group(root(), QStringLiteral("Grupp"));
  for (const auto &c : cases) {
    // The neighbour is written first, then the theme. Both begin as skrivs.* and are renamed, so
    // the folder holds the two complete sets side by side before the theme is added.
    for (const char *name : {c.beside, c.theme}) {
      // Written under a plain name, as another program's file comes.
      writeNamedSquares(data() + QStringLiteral("/Kartor/skrivs.shp"));
      for (const char *ext : {".shp", ".shx", ".dbf", ".prj"})
        ASSERT_TRUE(QFile::rename(data() + QStringLiteral("/Kartor/skrivs") + QLatin1String(ext),
                                  data() + QStringLiteral("/Kartor/") + QString::fromUtf8(name) + QLatin1String(ext)));
    }
    ASSERT_NE(legend_->AddThemeSingle(data() + QStringLiteral("/Kartor/") + QString::fromUtf8(c.theme) + QStringLiteral(".shp"), g),
              nullptr)
        << c.theme;
  }
  // A part of the first data set that points at a drive no longer there.
  const QString lost = data() + QStringLiteral("/Kartor/mark[1].txt");
  // The link's target was never made, so the name is found in the folder but its content cannot be
  // read. It begins with the theme's name and therefore counts as one of the theme's files.
  ASSERT_TRUE(QFile::link(tmp_.file(QStringLiteral("usb/mark.txt")), lost));
  legend_->Refresh();
  g->setSelected(true);
  tree()->setCurrentItem(g);
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrYes, QStringLiteral("som en installation"));
    questions->ExpectMessage(mrOk, QStringLiteral("kunde inte packas"));
    questions->ExpectMessage(mrOk, TzkProject::TxtInstallationWithoutFetcher().arg(
                                       "MirvaloFTP", QDir::toNativeSeparators(defs_->Env()->AppPath())));
    project().SaveAsInstallation(tree());
    EXPECT_EQ(questions->PendingCount(), 0);
    ASSERT_EQ(questions->Asked().size(), 3u);
    // The second message is the one about packing: it comes after the question and before the
    // notice about the fetcher, and it gives the full path of the file that was left out.
    EXPECT_TRUE(questions->Asked()[1].Text.contains(QDir::toNativeSeparators(lost))) << questions->Asked()[1].Text.toStdString();
  }
  const QString folder = own() + QStringLiteral("/Installationer/Grupp/DataFiles/Kartor/");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.theme);
    const QString theme = QString::fromUtf8(c.theme);
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(folder + theme + QStringLiteral(".zip")).constData(), ZIP_RDONLY, &err);
    ASSERT_NE(z, nullptr);
    QStringList names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) names << QFileInfo(QString::fromUtf8(zip_get_name(z, i, 0))).fileName();
    zip_close(z);
    names.sort();
    QStringList expected;
    // The endings are listed in alphabetical order to match the sorted names. The comparison is
    // exact, so neither a file of the neighbour nor the dead link may be in the archive.
    for (const char *ext : {".dbf", ".prj", ".shp", ".shx"}) expected << theme + QLatin1String(ext);
    EXPECT_EQ(names, expected);
  }
}

// The package takes the fetcher and the manuals from the program folder, into its program files
// and their checksum list: the installation made from it can update itself and open the guide.
TEST_F(ProjectTest, AnInstallationHoldsTheFetcherAndTheManualsOfTheProgramFolder) {
  const QString program = tmp_.file(QStringLiteral("program"));
  const QString fetcher = tmp_.write(QStringLiteral("program/MirvaloFTP"), "#!/bin/sh\n");
  // The fetcher is made executable because the packed copy is later checked for the same right,
  // without which it could not be started.
  QFile::setPermissions(fetcher, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  tmp_.write(QString::fromUtf8("program/Manualer/Användarhandbok/README.md"), "# Handbok\n");
  tmp_.write(QString::fromUtf8("program/Manualer/Användarhandbok/bilder/karta.png"), "png");
  {
    TRegistry reg(TRegistryHive::CurrentUser);
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Mirvalo"), true));
    reg.WriteString(QStringLiteral("AppPath"), program);
  }
  // The program folder is set in the registry after SetUp has already built a map, so the map is
  // made anew to take it in. The three plain pointers are then fetched again, as the old ones
  // point into the map that is gone.
  map_.reset();
  map_ = std::make_unique<mirvalo::test::LegendMap>();
  defs_ = map_->Defs.get();
  viewer_ = map_->Viewer;
  legend_ = map_->Legend;
  ASSERT_EQ(defs_->Env()->AppPath(), program);
  QTreeWidgetItem *g = group(root(), QStringLiteral("Min grupp"));
  g->setSelected(true);
  tree()->setCurrentItem(g);
  {
    ScopedScriptedQuestions questions;
    // Only the question is scripted here. With the fetcher in the program folder, the notice about
    // a missing one has no reason to come.
    questions->ExpectMessage(mrYes, QStringLiteral("som en installation"));
    project().SaveAsInstallation(tree());
    EXPECT_EQ(questions->PendingCount(), 0);
  }
  const QString dst = own() + QStringLiteral("/Installationer/Min grupp");
  const QString pgm = dst + QStringLiteral("/PgmFiles");
  // Being there is not enough: the copy must also have kept the right to be run.
  EXPECT_TRUE(QFileInfo(pgm + QStringLiteral("/MirvaloFTP")).isExecutable());
  const auto sums = zkPackageSums::Read(dst);
  for (const QString &file : {QStringLiteral("PgmFiles/MirvaloFTP"), QString::fromUtf8("PgmFiles/Manualer/Användarhandbok/README.md"),
                              QString::fromUtf8("PgmFiles/Manualer/Användarhandbok/bilder/karta.png")}) {
    SCOPED_TRACE(file.toStdString());
    // The entry is required before at() is called, which throws for a missing key. The keys are
    // paths from the package folder with forward slashes, and each sum is compared with that of
    // the packed copy.
    ASSERT_TRUE(sums.count(file));
    EXPECT_EQ(sums.at(file), zkPackageSums::FileSha256(dst + u'/' + file));
  }
}

TEST_F(ProjectTest, TheFileDialogsStartInTheProjectFolderAndRememberTheChoice) {
  const QString folder = own() + QStringLiteral("/Projekt");
  // The folder must be absent at first, so that finding it after the dialog shows that asking for
  // a file name made it.
  ASSERT_FALSE(QFileInfo::exists(folder));
  const QString chosen = tmp_.file(QStringLiteral("annan/vald.mvp"));
  {
    ScopedScriptedQuestions questions;
    questions->ExpectOpenFile({chosen}, QStringLiteral("Ange fil för att öppna projektet från"));
    EXPECT_EQ(project().FileName4Open(), chosen);
    ASSERT_EQ(questions->Asked().size(), 1u);
    const TFileQuestion &q = questions->Asked().front().File;
    // With no earlier choice the dialog starts in the user's project folder.
    EXPECT_EQ(q.Folder, folder);
    EXPECT_EQ(q.Filter, "Vobrel projektfiler (*.mvp)|*.mvp|Alla filer (*.*)|*.*");
    EXPECT_EQ(q.DefaultExt, "mvp");
  }
  EXPECT_TRUE(QFileInfo(folder).isDir());  // made for the dialog
  EXPECT_EQ(project().FileName(), chosen);
  // The choice is also stored under the main form's key, so it can be read back as a setting and
  // not only from the project object.
  EXPECT_EQ(defs_->ValueGet(defs_->KeyAppMainForm(), QStringLiteral("ProjectFileName"), QString()), chosen);
  // The next dialog starts beside the last choice; the save dialog proposes its name.
  {
    ScopedScriptedQuestions questions;
    // An empty answer plays the user cancelling the dialog.
    questions->ExpectSaveFile(QString(), QStringLiteral("Ange fil för att spara projektet i"));
    EXPECT_EQ(project().FileName4SaveAs(), QString());
    ASSERT_EQ(questions->Asked().size(), 1u);
    const TFileQuestion &q = questions->Asked().front().File;
    // The folder and the proposed name are the two parts of the last choice, annan/vald.mvp.
    EXPECT_EQ(q.Folder, tmp_.file(QStringLiteral("annan")));
    EXPECT_EQ(q.FileName, "vald.mvp");
  }
  EXPECT_EQ(project().FileName(), chosen);  // a cancelled dialog changes nothing
}

// Opening outside files and a project that names them changes nothing in their folder, writable
// or read-only: no byte, no name, no time. A project's system for a file whose .prj says another
// holds for the layer in memory; a save of the layer then writes the .prj that matches it.
TEST_F(ProjectTest, OpeningFilesAndAProjectWritesNothingBesideThem) {
  const QStringList names{"utan.shp", "sweref.shp", "rt.shp", "okand.shp", "annat.shp", "punkter.kml", "punkter.geojson",
                          "punkter.csv", "punkter.mif", "punkter.tab", "karta.tif", "bild.png", "punkter.sqlite"};
  // The project's systems: its own for the file without one, others than their .prj says, and a
  // code that names no system.
  const auto epsgOf = [](const QString &name) {
    // A result of 0 means that the item gets no EPSG line, so the layer must find its system from
    // its own file.
    return name == "utan.shp" ? 3006 : name == "sweref.shp" ? 4326 : name == "rt.shp" ? 3021 : name == "okand.shp" ? 99999 : 0;
  };
  // The tool may be absent. The path is then empty, and a fixed .prj text takes the place of the
  // one it would have written.
  const QString ogr2ogr = QStandardPaths::findExecutable(QStringLiteral("ogr2ogr"));
  // The whole test runs once in an ordinary folder and once in a locked one. The first shows that
  // nothing is written although it could be, the second that nothing depends on writing.
  for (const bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "read-only" : "writable");
    const QString sub = readOnly ? QStringLiteral("lasbar") : QStringLiteral("skrivbar");
    const QString folder = data() + u'/' + sub;
    for (const QString &n : {"utan.shp", "sweref.shp", "rt.shp", "okand.shp"}) writeNamedSquares(folder + u'/' + n);
    // Removing the file leaves utan.shp with no system of its own, so the system it gets later can
    // only come from the project.
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/utan.prj")));
    // A shapefile as another tool writes it, .prj and all.
    if (!ogr2ogr.isEmpty()) {
      QProcess tool;
      tool.start(ogr2ogr, {QStringLiteral("-f"), QStringLiteral("ESRI Shapefile"), QStringLiteral("-a_srs"), QStringLiteral("EPSG:3006"),
                           folder + QStringLiteral("/annat.shp"), folder + QStringLiteral("/sweref.shp")});
      ASSERT_TRUE(tool.waitForFinished(mirvalo::test::kHungTestMs));
      ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    } else {
      std::cout << "ogr2ogr is not installed: the other tool's .prj is a fixed text\n";
      writeNamedSquares(folder + QStringLiteral("/annat.shp"));
      writeBytes(folder + QStringLiteral("/annat.prj"),
                 "PROJCS[\"SWEREF99_TM\",GEOGCS[\"GCS_SWEREF99\",DATUM[\"D_SWEREF99\",SPHEROID[\"GRS_1980\",6378137.0,"
                 "298.257222101]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]],"
                 "PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"False_Easting\",500000.0],PARAMETER[\"False_Northing\",0.0],"
                 "PARAMETER[\"Central_Meridian\",15.0],PARAMETER[\"Scale_Factor\",0.9996],PARAMETER[\"Latitude_Of_Origin\",0.0],"
                 "UNIT[\"Meter\",1.0]]");
    }
    {
      // The block closes the database before the folder's state is recorded, so that nothing the
      // layer does at its end is counted as a change.
      TGIS_LayerSQLite lay;
      lay.SetSQLParameter(QStringLiteral("Storage"), QStringLiteral("Native"));
      lay.SetSQLParameter(QStringLiteral("Layer"), QStringLiteral("punkter"));
      lay.SetSQLParameter(QStringLiteral("ENGINEOPTIONS"), QStringLiteral("16"));
      lay.SetSQLParameter(QStringLiteral("Dialect"), QStringLiteral("SQLITE"));
      lay.SetSQLParameter(QStringLiteral("Sqlite"), folder + QStringLiteral("/punkter.sqlite"));
      lay.Build(folder + QStringLiteral("/punkter.sqlite"), GisNoWorld(), TGIS_ShapeType::Point);
      lay.SetCSByEPSG(3006);
      lay.AddField(QStringLiteral("Namn"), TGIS_FieldType::String, 20);
      lay.CreateShape()->AddPoint(GisPoint(600000, 7200000));
      lay.SaveAll();
    }
    writePoints<TGIS_LayerKML>(folder + QStringLiteral("/punkter.kml"));
    writePoints<TGIS_LayerJSON>(folder + QStringLiteral("/punkter.geojson"));
    writePoints<TGIS_LayerCSV>(folder + QStringLiteral("/punkter.csv"));
    writePoints<TGIS_LayerMIF>(folder + QStringLiteral("/punkter.mif"));
    writePoints<TGIS_LayerTAB>(folder + QStringLiteral("/punkter.tab"));
    writeRaster(folder + QStringLiteral("/karta.tif"), 3006);
    writeRaster(folder + QStringLiteral("/bild.png"), 0);
    // Where each is found: a file by its name, the database's layer by its definition.
    const auto pathOf = [&](const QString &n) {
      return n.endsWith(QLatin1String(".sqlite")) ? sqliteDefinition(folder + u'/' + n) : folder + u'/' + n;
    };
    QByteArray items;
    // The position in the list becomes the layer number. The database is named by its definition
    // with the full path, the others by a path from $DataRoot.
    for (int i = 0; i < names.size(); ++i) {
      const QString at = names[i].endsWith(QLatin1String(".sqlite")) ? pathOf(names[i])
                                                                      : QStringLiteral("$DataRoot\\%1\\%2").arg(sub, names[i]);
      items += QStringLiteral("<Item>\r\n<Name>%1</Name>\r\n<ViewerIndex>%2</ViewerIndex>\r\n<Active>True</Active>\r\n"
                              "<Path>%3</Path>\r\n").arg(names[i]).arg(i).arg(at).toUtf8();
      if (epsgOf(names[i])) items += QStringLiteral("<EPSG>%1</EPSG>\r\n").arg(epsgOf(names[i])).toUtf8();
      items += "</Item>\r\n";
    }
    const QString file = folder + QStringLiteral("/utifran.mvp");
    writeBytes(file, "\xEF\xBB\xBF<Document>\r\n<EPSG>3006</EPSG>\r\n<Item>\r\n<Name>Innehållsförteckning</Name>\r\n" +
                         items + "</Item>\r\n</Document>\r\n");
    for (const QString &n : names) ASSERT_TRUE(QFile::exists(folder + u'/' + n)) << n.toStdString();
    // The state is taken after the last file is written, the project file included, so any
    // difference found later comes from opening.
    const std::string before = mirvalo::test::folderState(folder);
    {
      // The lock is held only in the read-only round. It ends with this block, before the state is
      // compared and long before the temporary folder has to be deleted.
      std::optional<mirvalo::test::ScopedReadOnlyFolder> locked;
      if (readOnly) {
        locked.emplace(folder);
        // Some users can write in a locked folder anyway. The round then goes on with a printed
        // note, and the comparison of states still holds.
        if (!locked->CannotWrite()) std::cout << "the read-only folder can be written: " << locked->Reason().toStdString() << "\n";
      }
      ScopedScriptedQuestions questions;
      questions->ExpectMessage(mrOk, QStringLiteral("okand.shp: referenssystemet EPSG:99999 finns inte"));
      legend_->Close();
      project().Open(tree(), viewer_, file);
      legend_->Refresh();
      for (const QString &n : names) {
        SCOPED_TRACE(n.toStdString());
        TGIS_Layer *layer = TzkLegend::NodeLayer(child(root(), n));
        ASSERT_NE(layer, nullptr);
        // A layer may have no system, as the picture was written without one. If there is a
        // system, it must be a usable one.
        if (layer->CS()) EXPECT_FALSE(layer->CS()->Error());
      }
      EXPECT_EQ(TzkLegend::NodeLayer(child(root(), "sweref.shp"))->CS()->EPSG(), 4326);
      // The project says 3021 and the layer answers 2400, the same change of number as for the
      // older files above.
      EXPECT_EQ(TzkLegend::NodeLayer(child(root(), "rt.shp"))->CS()->EPSG(), 2400);
      EXPECT_EQ(TzkLegend::NodeLayer(child(root(), "utan.shp"))->CS()->EPSG(), 3006);
      // An unknown code leaves the file's own system.
      EXPECT_EQ(TzkLegend::NodeLayer(child(root(), "okand.shp"))->CS()->EPSG(), 3006);
      EXPECT_EQ(TzkLegend::NodeLayer(child(root(), "annat.shp"))->CS()->EPSG(), 3006);
      EXPECT_EQ(TzkLegend::NodeLayer(child(root(), "punkter.sqlite"))->CS()->EPSG(), 3006);
      // The same files added one by one.
      legend_->Close();
      // Here the files are added without a project, so each layer takes what its own file says and
      // the EPSG lines play no part.
      for (const QString &n : names) EXPECT_NE(legend_->AddThemeSingle(pathOf(n), root()), nullptr) << n.toStdString();
      legend_->Refresh();
      EXPECT_EQ(viewer_->Count(), int(names.size()));
      // The layers are let go while the folder is still locked, so a write at closing would fall
      // inside the watched time too.
      legend_->Close();
    }
    EXPECT_EQ(mirvalo::test::folderState(folder), before);
  }

  // Saved, the layer's system reaches its .prj.
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, QStringLiteral("EPSG:99999 finns inte"));
  legend_->Close();
  project().Open(tree(), viewer_, data() + QStringLiteral("/skrivbar/utifran.mvp"));
  auto *sweref = dynamic_cast<TGIS_LayerVector *>(TzkLegend::NodeLayer(child(root(), "sweref.shp")));
  ASSERT_NE(sweref, nullptr);
  // This is the first call in the test that is meant to write into the folder after the opening:
  // the .prj said 3006 before and must say 4326 now.
  sweref->SaveAll();
  EXPECT_EQ(TGIS_CSFactory::ByWKTFile(data() + QStringLiteral("/skrivbar/sweref.prj"))->EPSG(), 4326);
}

// A .prj that does not read leaves the layer's system to its coordinates; the user is told once,
// with the file and why, when the layer enters the map, whether added or named by a project.
TEST_F(ProjectTest, APrjThatDoesNotReadIsToldOnceWhenItsLayerEntersTheMap) {
  const QString shp = data() + QStringLiteral("/hittad.shp");
  writeNamedSquares(shp);
  const QString prj = data() + QStringLiteral("/hittad.prj");
  QByteArray madeUp;
  // The made-up parameters are numbered and so all differ, and they go in before the first real
  // one. The rest of the .prj stays as it was written.
  for (int i = 0; i < 2500; ++i) madeUp += QStringLiteral("PARAMETER[\"p%1\",%1],").arg(i).toUtf8();
  QByteArray text = readAll(prj);
  text.insert(text.indexOf("PARAMETER["), madeUp);
  writeBytes(prj, text);
  const QString file = tmp_.file(QStringLiteral("hittad.mvp"));
  writeBytes(file, "\xEF\xBB\xBF<Document>\r\n<Item>\r\n<Name>Innehållsförteckning</Name>\r\n"
                   "<Item>\r\n<Name>hittad</Name>\r\n<ViewerIndex>0</ViewerIndex>\r\n<Path>$DataRoot\\hittad.shp</Path>\r\n</Item>\r\n"
                   "</Item>\r\n</Document>\r\n");
  for (const bool byProject : {false, true}) {
    SCOPED_TRACE(byProject ? "named by a project" : "added");
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, QStringLiteral("lästes inte"));
    legend_->Close();
    if (byProject)
      project().Open(tree(), viewer_, file);
    else
      ASSERT_NE(legend_->AddThemeSingle(shp, root()), nullptr);
    // Refreshing twice shows that the message is not repeated once the layer is in the map; the
    // count of questions must be 1 after both calls.
    legend_->Refresh();
    legend_->Refresh();
    ASSERT_EQ(questions->Asked().size(), 1u);
    const QString told = questions->Asked().front().Text;
    EXPECT_TRUE(told.contains(prj)) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("parameters its projection does not have"))) << told.toStdString();
    ASSERT_EQ(viewer_->Count(), 1);
    if (!byProject) {
      // Added, the layer takes its system by its digits, as the message says.
      EXPECT_TRUE(told.contains(QStringLiteral("EPSG:3006"))) << told.toStdString();
      EXPECT_EQ(viewer_->Layers().front()->CS()->EPSG(), 3006);
    }
  }
  // After both rounds the file is byte for byte what the test wrote: it is told about, not mended.
  EXPECT_EQ(readAll(prj), text);
}

TEST_F(ProjectTest, MissingFilesChangeNothingAndTheSelectionDecidesWhatAGroupIs) {
  const QString shp = data() + QStringLiteral("/mark.shp");
  writeNamedSquares(shp);
  QTreeWidgetItem *g = group(root(), QStringLiteral("Bete"));
  QTreeWidgetItem *theme = legend_->AddThemeSingle(shp, g);
  ASSERT_NE(theme, nullptr);
  legend_->Refresh();
  const int mruBefore = project().MRU()->Count();
  // A missing file must leave the map, the tree and the list of recent projects as they were, in
  // both ways of opening.
  project().Open(tree(), viewer_, tmp_.file(QStringLiteral("finns-inte.mvp")));
  project().OpenAsGroup(tree(), viewer_, tmp_.file(QStringLiteral("finns-inte.mvp")));
  EXPECT_EQ(viewer_->Count(), 1);
  EXPECT_EQ(texts(root()), QStringList{"Bete"});
  EXPECT_EQ(project().MRU()->Count(), mruBefore);
  project().Save(tree());  // no file name yet: nothing is written
  EXPECT_EQ(project().MRU()->Count(), mruBefore);

  // A group file opened as a group with a theme selected goes beside the theme, not under it.
  const QString file = tmp_.file(QStringLiteral("grupp.mvp"));
  // The selection is cleared before each new choice so that exactly one node is selected, since
  // the selection decides what is saved and where a group is put.
  tree()->clearSelection();
  g->setSelected(true);
  tree()->setCurrentItem(g);
  project().SaveAsGroup(tree(), file);
  tree()->clearSelection();
  theme->setSelected(true);
  tree()->setCurrentItem(theme);
  project().OpenAsGroup(tree(), viewer_, file);
  // The new group comes after the theme within the same parent. A theme does not take children
  // here, so its own count stays 0.
  EXPECT_EQ(texts(g), (QStringList{"mark.shp", "Bete"}));
  EXPECT_EQ(theme->childCount(), 0);

  // Nothing selected: the header, extent and system, and no items.
  tree()->clearSelection();
  // Both the selection and the current node are cleared, so neither can be taken for the group to
  // save.
  tree()->setCurrentItem(nullptr);
  const QString none = tmp_.file(QStringLiteral("inget.mvp"));
  project().SaveAsGroup(tree(), none);
  // The byte-order mark is cut off, and the empty part after the last line end is skipped so that
  // only real lines are counted.
  const QStringList lines = QString::fromUtf8(readAll(none).mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 5);
  EXPECT_EQ(lines[1], "<Document>");
  EXPECT_TRUE(lines[2].startsWith("<Extent>"));
  EXPECT_EQ(lines[3], "<EPSG>3006</EPSG>");
  EXPECT_EQ(lines[4], "</Document>");
}

}  // namespace

TEST_F(ProjectTest, OpeningAProjectShowsTheTreeAndTheMapAgainWhetherAFileWasChosenOrNot) {
  const QString shp = data() + QStringLiteral("/Kartor/mark.shp");
  writeNamedSquares(shp);
  legend_->AddThemeSingle(shp, group(root(), QStringLiteral("Min grupp")));
  legend_->Refresh();
  const QString file = tmp_.file(QStringLiteral("oppna.mvp"));
  project().SaveAs(tree(), file);
  legend_->Close();
  // No season animation is open: the map may be closed.
  struct Hook {
    // The old hook is kept while the new one always agrees to closing, and the destructor puts it
    // back. Without this a later test would run with the changed answer.
    std::function<bool()> saved = std::exchange(zkMirvaloFormsHooks().CanCloseMainForm, [] { return true; });
    ~Hook() { zkMirvaloFormsHooks().CanCloseMainForm = std::move(saved); }
  } hook;
  // The cancelled dialog comes first, while the map is still empty from the closing above; the
  // second round then opens the file. In both rounds the tree and the map must be visible
  // afterwards.
  for (const QStringList &chosen : {QStringList{}, QStringList{file}}) {
    SCOPED_TRACE(chosen.join(QString()).toStdString());
    {
      ScopedScriptedQuestions questions;
      questions->ExpectOpenFile(chosen);
      legend_->ProjectOpen();
      EXPECT_EQ(questions->PendingCount(), 0);
    }
    EXPECT_FALSE(tree()->isHidden());
    EXPECT_FALSE(viewer_->isHidden());
    // After the cancelled round the root has no children. After the other it has the one group,
    // with one layer in the map.
    EXPECT_EQ(root()->childCount(), chosen.isEmpty() ? 0 : 1);
    EXPECT_EQ(viewer_->Count(), chosen.isEmpty() ? 0 : 1);
  }
}

// A driving-plan layer the map refuses while a project is read is named, leaves the map and the
// node, and goes back to the module that handed it over, whose other layers still know it.
TEST_F(ProjectTest, AModuleLayerTheMapCannotShowIsNamedAndGoesBackToItsModule) {
  // A working module is in place while the project is saved. Only for the reading is it replaced
  // by the one whose layer fails.
  defs_->MyClasses()->SetTKPDefsObject(new KorplanModule);
  auto korplan = std::make_unique<KorplanLayer>();
  korplan->SetName(QStringLiteral("Körplan"));
  QTreeWidgetItem *node = legend_->AddThemeSingle(std::unique_ptr<TGIS_Layer>(std::move(korplan)), root());
  node->setText(0, QStringLiteral("Körplan"));
  // The layer is saved as active, so reading the project switches it on, and that is the call that
  // throws.
  TzkLegend::NodeLayer(node)->SetActive(true);
  legend_->Refresh();
  const QString file = tmp_.file(QStringLiteral("korplan.mvp"));
  project().SaveAs(tree(), file);
  legend_->Close();

  auto *module = new BrokenKorplanModule;
  defs_->MyClasses()->SetTKPDefsObject(module);
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, QStringLiteral("Körplan: lagret kunde inte återskapas (trasig)"));
  project().Open(tree(), viewer_, file);
  EXPECT_EQ(questions->PendingCount(), 0);
  EXPECT_EQ(viewer_->Count(), 0);
  EXPECT_EQ(TzkLegend::NodeLayer(child(root(), "Körplan")), nullptr);
  // The handle is asked first whether the layer still lives, since comparing the address of a
  // freed layer would mean nothing.
  ASSERT_FALSE(module->handed.Gone()) << "freed instead of given back";
  EXPECT_EQ(module->back.get(), module->handed.Layer());
}


// Names and paths with line breaks, control characters, quotes, entities and other tags come back
// as they were, but a path with a control character other than a tab or a line break is named
// rather than opened; an ordinary path is written as it always was; an item an older build broke
// over two lines, or whose path holds a NUL character, is named to the user rather than dropped
// without a word or opened as another file.
TEST_F(ProjectTest, OddNamesAndPathsComeBackAndAnItemThatCannotBeRestoredIsNamed) {
  // Each case has a node name, a file name and a filter with characters the format itself uses.
  // The last value says whether the theme must open again or be named to the user.
  const struct {
    const char *node, *file, *scope;
    bool restored;
  } cases[] = {
      {"rad\nbrott", "rad\nbyte.shp", "Namn =\n1", true},
      {"tab\tx\r", "tab\tbyte\r.shp", "Namn\t= 0", true},
      {"styr\x01", "styr\x01.shp", "Namn = 2", false},
      {"citat \"'", "citat \"'.shp", "Namn <> 5 OR 'a<Name>b</Name>' = '</Scope>'", true},
      {"<Path>a</Path>", "x.shp", "Namn >= 0 AND '&#10;' <> '&amp;'", true},
      {"x<Name>y</Name>", "y.shp", "Namn < 1", true},
      {"&#10;&amp;", "tecken&#10;&amp;.shp", "Namn = 1", true},
      {"vanlig & fin", "vanlig & fin.shp", "Namn = 1", true},
      // Read back as a Windows path, so another file: named.
      {"snedstreck", "bak\\streck.shp", "Namn = 3", false},
  };
  QStringList paths;
  for (const auto &c : cases) {
    const QString shp = data() + u'/' + QString::fromUtf8(c.file);
    // Written under a plain name, as another program's file comes.
    writeNamedSquares(data() + QStringLiteral("/skrivs.shp"));
    for (const char *ext : {".shp", ".shx", ".dbf", ".prj"})
      ASSERT_TRUE(QFile::rename(data() + QStringLiteral("/skrivs") + QLatin1String(ext),
                                shp.chopped(4) + QLatin1String(ext)));
    QTreeWidgetItem *node = legend_->AddThemeSingle(shp, root());
    // Every file must open when it is added directly. A theme that fails later therefore fails
    // because of how it is stored and read, not because of the file.
    ASSERT_NE(node, nullptr) << c.file;
    node->setText(0, QString::fromUtf8(c.node));
    TGIS_LayerVector *v = dynamic_cast<TGIS_LayerVector *>(TzkLegend::NodeLayer(node));
    ASSERT_NE(v, nullptr);
    v->SetScope(QString::fromUtf8(c.scope));
    // The path is noted while the layer lives, for comparison after the reopening. It is stored in
    // the order of the cases, so one index serves both lists.
    paths << TzkLegend::NodeLayer(node)->Path();
  }
  legend_->Refresh();
  const QString file = tmp_.file(QStringLiteral("udda.mvp"));
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, QStringLiteral("styr\x01: sökvägen innehåller ett styrtecken"));
    saveAndReopen(file);
    ASSERT_EQ(questions->Asked().size(), 1u);
    // Each theme that is not restored must begin a line of its own in the message, hence the line
    // break before its name and the colon after it.
    for (const auto &c : cases)
      if (!c.restored)
        EXPECT_TRUE(questions->Asked()[0].Text.contains(u'\n' + QString::fromUtf8(c.node) + QStringLiteral(": ")))
            << c.node << " in " << questions->Asked()[0].Text.toStdString();
  }
  const QString written = QString::fromUtf8(readAll(file));
  // An & in an ordinary path is written as it is, whereas the exact form above shows &amp; in a
  // name. The filter below likewise keeps its < unchanged.
  EXPECT_TRUE(written.contains(QStringLiteral("\r\n<Path>$DataRoot\\vanlig & fin.shp</Path>\r\n<Transparency>"))) << written.toStdString();
  EXPECT_TRUE(written.contains(QStringLiteral("\r\n<Scope>Namn < 1</Scope>\r\n"))) << written.toStdString();
  for (qsizetype i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(cases[i].file);
    TGIS_Layer *layer = TzkLegend::NodeLayer(child(root(), QString::fromUtf8(cases[i].node)));
    if (!cases[i].restored) {
      EXPECT_EQ(layer, nullptr);
      continue;
    }
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->Path(), paths[i]);
    ASSERT_NE(dynamic_cast<TGIS_LayerVector *>(layer), nullptr);
    EXPECT_EQ(dynamic_cast<TGIS_LayerVector *>(layer)->Scope(), QString::fromUtf8(cases[i].scope));
  }
  // Two of the nine cases cannot be restored, which leaves seven layers.
  EXPECT_EQ(viewer_->Count(), int(paths.size()) - 2);

  // As an older build wrote a path with a line break: the item is named, the rest is read.
  const QString broken = tmp_.file(QStringLiteral("trasig.mvp"));
  // The first item has a real line break inside its path and the last a NUL written as an entity.
  // The NUL follows the name of an existing file, so a path cut off there would open that file
  // without a word; the sound item stands between the two.
  writeBytes(broken, QByteArray("\xEF\xBB\xBF<Document>\r\n<Item>\r\n<Name>Innehållsförteckning</Name>\r\n"
                                "<Item>\r\n<Name>bruten</Name>\r\n<ViewerIndex>0</ViewerIndex>\r\n"
                                "<Path>$DataRoot\\rad\r\nbyte.shp</Path>\r\n</Item>\r\n"
                                "<Item>\r\n<Name>hel</Name>\r\n<ViewerIndex>1</ViewerIndex>\r\n"
                                "<Path>$DataRoot\\vanlig & fin.shp</Path>\r\n</Item>\r\n"
                                "<Item>\r\n<Name>nolla</Name>\r\n<ViewerIndex>2</ViewerIndex>\r\n"
                                "<Path>$DataRoot\\vanlig & fin.shp&#0;.shp</Path>\r\n</Item>\r\n</Item>\r\n</Document>\r\n"));
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, QStringLiteral("bruten: lagret kunde inte återskapas"));
  legend_->Close();
  project().Open(tree(), viewer_, broken);
  EXPECT_EQ(questions->PendingCount(), 0);
  // Both faulty items are told in one message, and the sound one still opens.
  ASSERT_EQ(questions->Asked().size(), 1u);
  EXPECT_TRUE(questions->Asked()[0].Text.contains(QStringLiteral("nolla: sökvägen innehåller ett styrtecken")))
      << questions->Asked()[0].Text.toStdString();
  EXPECT_EQ(TzkLegend::NodeLayer(child(root(), "bruten")), nullptr);
  EXPECT_EQ(TzkLegend::NodeLayer(child(root(), "nolla")), nullptr);
  EXPECT_NE(TzkLegend::NodeLayer(child(root(), "hel")), nullptr);
}

// Themes that cannot be restored while a project is read (a map service that does not answer, a
// file on a drive that is not mounted) keep their entries: the next save, the one at exit too,
// writes them as they were read, and once they can be reached they open again.
TEST_F(ProjectTest, AThemeThatCannotBeRestoredIsSavedAgainAsItWasRead) {
  // The route reads this flag at each request, so the service can stop and start answering while
  // the address stays the same.
  bool answering = true;
  HttpFixture server;
  server.Route("/wms", [&](const HttpFixture::Request &) {
    return answering ? HttpFixture::Response{200, "text/xml", projectCapabilities(server.BaseUrl())}
                     : HttpFixture::Response{503, "text/plain", "nere"};
  });
  const QString shp = data() + QStringLiteral("/mark.shp");
  writeNamedSquares(shp);
  const QString usb = tmp_.file(QStringLiteral("usb"));
  const QString onUsb = usb + QStringLiteral("/karta.shp");
  writeNamedSquares(onUsb);

  legend_->AddThemeSingle(shp, root());
  QTreeWidgetItem *usbNode = legend_->AddThemeSingle(onUsb, root());
  auto *usbLayer = dynamic_cast<TGIS_LayerVector *>(TzkLegend::NodeLayer(usbNode));
  ASSERT_NE(usbLayer, nullptr);
  usbLayer->SetScope(QStringLiteral("Namn = 1"));
  usbLayer->SetTransparency(40);
  // The second node shares the layer, so the file has two items for one layer on the drive. Both
  // must be kept when the drive is gone.
  legend_->AddThemeSingle(static_cast<TGIS_Layer *>(usbLayer), root())->setText(0, QStringLiteral("usb igen"));
  auto wms = std::make_unique<TGIS_LayerWMS>();
  wms->SetPath(server.BaseUrl() + QStringLiteral("/wms?SERVICE=WMS&FORMAT=image/png"));
  wms->Open();
  ASSERT_EQ(wms->SubLayers().size(), 3u);
  wms->SubLayers()[1]->SetActive(false);
  wms->SubLayers()[2]->SetActive(true);
  wms->SetTransparency(70);
  QTreeWidgetItem *wmsNode = legend_->AddThemeSingle(std::unique_ptr<TGIS_Layer>(std::move(wms)), root());
  wmsNode->setText(0, QStringLiteral("Webbkarta"));
  TzkLegend::NodeLayer(wmsNode)->SetActive(true);
  legend_->Refresh();
  ASSERT_EQ(viewer_->Count(), 3);
  // The legend itself has made a node for each sublayer, so these are saved as items as well and
  // must come back in the second file.
  ASSERT_EQ(texts(wmsNode), (QStringList{"Rot", "Renbete", "Leder"}));
  // With nothing selected, the items are written with the same selection state in both files, and
  // the comparison below is not upset by it.
  tree()->clearSelection();
  const QString first = tmp_.file(QStringLiteral("forsta.mvp"));
  project().SaveAs(tree(), first);
  legend_->Close();

  // The item blocks below the root, without their layer numbers, which follow the map, and with
  // the settings text trimmed as reading gives it.
  const auto blocks = [](const QString &file) {
    QStringList lines = QString::fromUtf8(readAll(file).mid(3)).split(QStringLiteral("\r\n"));
    lines.removeIf([](const QString &l) { return l.startsWith(QLatin1String("<ViewerIndex>")); });
    // The inner search finds the root's <Item> and the outer one starts after it, so the text
    // begins with the first theme. The header, the extent and the root's own lines are left out.
    const qsizetype from = lines.indexOf(QStringLiteral("<Item>"), lines.indexOf(QStringLiteral("<Item>")) + 1);
    return lines.mid(from).join(u'\n').replace(QStringLiteral("£$</Ini>"), QStringLiteral("</Ini>"));
  };
  const QString before = blocks(first);
  ASSERT_TRUE(before.contains(QStringLiteral("<Scope>Namn = 1</Scope>"))) << before.toStdString();

  // The drive is gone and the service does not answer.
  ASSERT_TRUE(QDir().rename(usb, usb + QStringLiteral(".borta")));
  answering = false;
  const QString last = tmp_.file(QStringLiteral("LastProj.mvp"));
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, QStringLiteral("kunde inte återskapas"));
    project().Open(tree(), viewer_, first);
    EXPECT_EQ(questions->PendingCount(), 0);
    // Only mark.shp opens. The two nodes for the drive and the web map stand in the tree without a
    // layer.
    EXPECT_EQ(viewer_->Count(), 1);
    EXPECT_EQ(TzkLegend::NodeLayer(child(root(), "Webbkarta")), nullptr);
    // This save is the point of the test: the map holds one layer, yet the file must still
    // describe every theme.
    project().SaveAs(tree(), last);
  }
  EXPECT_EQ(blocks(last).toStdString(), before.toStdString());

  // Back again: every theme opens, the one under two nodes as one layer.
  ASSERT_TRUE(QDir().rename(usb + QStringLiteral(".borta"), usb));
  answering = true;
  legend_->Close();
  project().Open(tree(), viewer_, last);
  EXPECT_EQ(viewer_->Count(), 3);
  auto *usbAgain = dynamic_cast<TGIS_LayerVector *>(TzkLegend::NodeLayer(child(root(), "karta.shp")));
  ASSERT_NE(usbAgain, nullptr);
  // The second file must have kept the two items tied to the same layer, otherwise the drive's
  // file would be opened twice.
  EXPECT_EQ(TzkLegend::NodeLayer(child(root(), "usb igen")), usbAgain);
  EXPECT_EQ(usbAgain->Scope(), "Namn = 1");
  EXPECT_EQ(usbAgain->Transparency(), 40);
  auto *wmsAgain = dynamic_cast<TGIS_LayerWMS *>(TzkLegend::NodeLayer(child(root(), "Webbkarta")));
  ASSERT_NE(wmsAgain, nullptr);
  EXPECT_EQ(wmsAgain->Transparency(), 70);
  EXPECT_EQ(wmsAgain->RequestedLayers(), QStringList{"leder"});

  // Kept from a reading as a group, the two nodes of the drive had two layers and keep two numbers.
  answering = false;
  ASSERT_TRUE(QDir().rename(usb, usb + QStringLiteral(".borta")));
  legend_->Close();
  const QString third = tmp_.file(QStringLiteral("tredje.mvp"));
  {
    ScopedScriptedQuestions questions;
    // The same words are expected twice, once for the opening and once for the opening as a group,
    // since each reading gives its own message.
    questions->ExpectMessage(mrOk, QStringLiteral("kunde inte återskapas"));
    questions->ExpectMessage(mrOk, QStringLiteral("kunde inte återskapas"));
    project().Open(tree(), viewer_, last);
    tree()->setCurrentItem(root());
    root()->setSelected(true);
    project().OpenAsGroup(tree(), viewer_, last);
    EXPECT_EQ(questions->PendingCount(), 0);
    // The file mark.shp is the only one that can be reached, and it is there twice because a group
    // does not share layers with those already in the map.
    EXPECT_EQ(viewer_->Count(), 2);
    project().SaveAs(tree(), third);
  }
  ASSERT_TRUE(QDir().rename(usb + QStringLiteral(".borta"), usb));
  answering = true;
  legend_->Close();
  project().Open(tree(), viewer_, third);
  // The plain opening gave three layers: mark, karta for both its nodes, and the web map. The
  // group gave four, as karta has a layer for each node there. Saved and opened again when all can
  // be reached, that makes 3 + 4 = 7.
  EXPECT_EQ(viewer_->Count(), 7);
}
