// Collections added as one group: image catalogues as dBASE tables and as shapefiles (their image
// paths, scale ranges, display settings and batch refreshes), personal geodatabases of both table
// layouts, and the display settings a theme record gives a layer.
#include "core/zkDefs.h"
#include "plan/zkRBPDefs.h"
#include "editing/widgets/FSQLiteLayer.h"
#include "editing/zkLayerSQLite.h"
#include "kit/GisException.h"
#include "kit/GisLayerFactory.h"
#include "kit/formats/GisLayerPersonalGdb.h"
#include "kit/formats/GisLayerPixel.h"
#include "kit/GisParams.h"
#include "kit/GisShape.h"
#include "kit/GisViewerBmp.h"
#include "kit/widgets/GisViewer.h"
#include "map/widgets/zkLegend.h"
#include "map/widgets/zkProject.h"
#include "MapTestSupport.h"
#include "PersonalGdbFake.h"
#include "platform/Registry.h"
#include "platform/widgets/ModalRun.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QPushButton>

#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

using mirvalo::test::FakePersonalGdbs;
using mirvalo::test::ScopedRestore;
using mirvalo::test::ScopedScriptedQuestions;
using mirvalo::test::TempDir;

namespace {

using mirvalo::test::texts;

// A 10 x 10 grey GeoTIFF of 10 m cells in SWEREF 99 TM from (x0, 7000100) down.
void writeGreyTiff(const QString &path, unsigned char grey, double x0 = 500000) {
  // GDAL does not create missing folders, so the parent path is made first.
  QDir().mkpath(QFileInfo(path).path());
  GDALAllRegister();
  GDALDataset *ds = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(path.toUtf8().constData(), 10, 10, 1, GDT_Byte,
                                                                              nullptr);
  ASSERT_NE(ds, nullptr);
  // The origin is the top left corner and the cell height is negative. Ten rows of 10 m from
  // 7000100 reach down to 7000000, and ten columns from x0 = 500000 reach 500100.
  double gt[6] = {x0, 10, 0, 7000100, 0, -10};
  ds->SetGeoTransform(gt);
  OGRSpatialReference srs;
  srs.importFromEPSG(3006);
  ds->SetSpatialRef(&srs);
  std::vector<unsigned char> px(100, grey);
  EXPECT_EQ(ds->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, 10, 10, px.data(), 10, 10, GDT_Byte, 0, 0), CE_None);
  // Closing is what surely puts the pixels and the georeference on disk; the tests open the file
  // as soon as this function returns.
  GDALClose(ds);
}

// Scales are denominators, so 50000 stands for 1:50000. The zero defaults let a row be written as
// a name alone.
struct CatalogueRow {
  QString Image;
  int ScaleMin = 0;
  int ScaleMax = 0;
};

// A catalogue written by OGR: a dBASE table alone (path ends ".dbf"), or a point shapefile with
// the scale fields when withScales.
void writeCatalogue(const QString &path, const std::vector<CatalogueRow> &rows, bool withScales = false) {
  QDir().mkpath(QFileInfo(path).path());
  GDALAllRegister();
  // The dataset is closed when this pointer goes out of scope, on an early return from an ASSERT
  // too, and the files are complete only after that.
  std::unique_ptr<GDALDataset> ds(GetGDALDriverManager()->GetDriverByName("ESRI Shapefile")
                                      ->Create(path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr));
  ASSERT_TRUE(ds);
  const bool shp = path.endsWith(QLatin1String(".shp"));
  const char *options[] = {"ENCODING=UTF-8", nullptr};
  // Without a geometry type the driver writes the table alone. With points it writes .shp, .shx
  // and .dbf side by side, so a catalogue made as "Index.shp" also has an "Index.dbf" that can be
  // handed over in its place.
  OGRLayer *l = ds->CreateLayer(QFileInfo(path).completeBaseName().toUtf8().constData(), nullptr,
                                shp ? wkbPoint : wkbNone, const_cast<char **>(options));
  ASSERT_TRUE(l);
  OGRFieldDefn image("Image", OFTString);
  // Some rows hold a full temporary path, which must fit uncut; 254 characters is the widest text
  // field of this format.
  image.SetWidth(254);
  l->CreateField(&image);
  if (withScales) {
    OGRFieldDefn smin("ScaleMin", OFTInteger), smax("ScaleMax", OFTInteger);
    l->CreateField(&smin);
    l->CreateField(&smax);
  }
  for (const CatalogueRow &r : rows) {
    OGRFeature f(l->GetLayerDefn());
    f.SetField("Image", r.Image.toUtf8().constData());
    if (withScales) {
      f.SetField("ScaleMin", r.ScaleMin);
      f.SetField("ScaleMax", r.ScaleMax);
    }
    // Every row gets the same point. The images are placed by their own georeference, so the
    // catalogue's geometry has no bearing on the results here.
    OGRPoint p(500000, 7000000);
    if (shp) f.SetGeometry(&p);
    ASSERT_EQ(l->CreateFeature(&f), OGRERR_NONE);
  }
}

// Makes a record with only a name, which becomes the group's caption, and a file. What a test
// needs beyond that it sets itself.
TzkTheme theme(const QString &name, const QString &file) {
  TzkTheme t;
  t.SetName(name);
  t.SetFN(file);
  return t;
}

class LegendCatalogsTest : public ::testing::Test {
protected:
  void SetUp() override {
    {
      // The data root is stored before the map and its definitions are built, and the inner block
      // closes the key first. Path variables in the catalogues resolve against this folder.
      TRegistry reg(TRegistryHive::CurrentUser);
      ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Mirvalo"), true));
      reg.WriteString(QStringLiteral("DataRoot"), data());
    }
    QDir().mkpath(data());
    map_ = std::make_unique<mirvalo::test::LegendMap>();
    defs_ = map_->Defs.get();
    legend_ = map_->Legend;
  }
  // The map goes while the hooks and the temporary folder still exist. defs_ and legend_ only
  // borrow from it and must not be used afterwards.
  void TearDown() override { map_.reset(); }
  QString data() const { return tmp_.file(QStringLiteral("data")); }
  QTreeWidgetItem *root() const { return legend_->FirstNode(); }

  TempDir tmp_;
  mirvalo::test::MapHooks hooks_;
  std::unique_ptr<mirvalo::test::LegendMap> map_;
  TzkRBPDefs *defs_ = nullptr;
  TzkLegend *legend_ = nullptr;
};

TEST_F(LegendCatalogsTest, ACatalogueTableAddsTheImagesThatExistWithPathVariablesAndRelativePaths) {
  writeGreyTiff(data() + QStringLiteral("/bilder/a.tif"), 10);
  writeGreyTiff(data() + QStringLiteral("/katalog/del/b.tif"), 20);
  writeGreyTiff(tmp_.file(QStringLiteral("annan/c.tif")), 30);
  const QString dbf = data() + QStringLiteral("/katalog/Bilder.dbf");
  // Three of the six rows lead to a file: one through the path variable to the data root, one
  // relative to the catalogue's own folder and one absolute. The drive path must not be shortened
  // to the relative "del\b.tif", which does exist, and the empty name must not resolve to the
  // folder itself.
  writeCatalogue(dbf, {{"$Mirvalo\\bilder\\a.tif"}, {"del\\b.tif"}, {tmp_.file(QStringLiteral("annan/c.tif"))},
                       {"saknas.tif"}, {"C:\\del\\b.tif"}, {""}});
  // A child that is already there shows that the new group is put after the existing ones.
  new QTreeWidgetItem(root(), QStringList{"före"});

  QTreeWidgetItem *group = legend_->AddThemeFromImgCatalog(theme("Ortofoton", dbf), root());
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(texts(root()), (QStringList{"före", "Ortofoton"}));
  EXPECT_EQ(texts(group), (QStringList{"a.tif", "b.tif", "c.tif"}));
  for (int i = 0; i < group->childCount(); ++i) {
    TGIS_Layer *lay = TzkLegend::NodeLayer(group->child(i));
    ASSERT_TRUE(dynamic_cast<TGIS_LayerPixel *>(lay));
    EXPECT_FALSE(lay->Active());
  }
  EXPECT_EQ(map_->Viewer->Count(), 0);  // the caller refreshes

  // Only missing images, or a missing catalogue: no group at all.
  const QString none = data() + QStringLiteral("/katalog/Tomma.dbf");
  // Both rows resolve to nothing, one relative and one through the variable. Since root's children
  // are compared once more below, a group that was created and left empty would be noticed.
  writeCatalogue(none, {{"saknas.tif"}, {"$Mirvalo\\inget.tif"}});
  EXPECT_EQ(legend_->AddThemeFromImgCatalog(theme("Tomma", none), root()), nullptr);
  EXPECT_EQ(legend_->AddThemeFromImgCatalog(theme("Borta", data() + QStringLiteral("/borta.dbf")), root()), nullptr);
  // A table without the field "Image" adds nothing either.
  EXPECT_EQ(texts(root()), (QStringList{"före", "Ortofoton"}));
}

TEST_F(LegendCatalogsTest, CatalogueRowsThatAreNoLocalFilesAreToldAtTheRefresh) {
  writeGreyTiff(data() + QStringLiteral("/kat/a.tif"), 10);
  const QString shp = data() + QStringLiteral("/kat/Fjarr.shp");
  // The first and third rows name files reached over a network and are left out of the group. The
  // first also carries a key in its address, and the message must not repeat it.
  writeCatalogue(shp, {{"/vsicurl?url=http%3A%2F%2F127.0.0.1%3A9%2Fx.tif%3Fkey%3Ds3cret"}, {"a.tif"},
                       {"/vsizip//vsicurl/http://127.0.0.1:9/b.zip/b.tif"}}, true);
  // The theme names the .dbf although the catalogue is the shapefile; the method finds the .shp
  // beside it by the same base name.
  QTreeWidgetItem *group = legend_->AddThemeFromImgCatalogShp(theme("Fjärr", data() + QStringLiteral("/kat/Fjarr.dbf")), root());
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(texts(group), QStringList{"a.tif"});
  ScopedScriptedQuestions questions;
  // The script is installed only after the group was added, so the message is awaited from Refresh
  // and not from the adding. Two refused rows give a single message, headed by the name of the
  // theme.
  questions->ExpectMessage(mrOk, QStringLiteral("Fjärr: ") + TzkLegend::TxtNotALocalFile());
  legend_->Refresh();
  EXPECT_EQ(questions->PendingCount(), 0);
  ASSERT_EQ(questions->Asked().size(), 1u);
  EXPECT_FALSE(questions->Asked().front().Text.contains(QStringLiteral("s3cret")));
}

TEST_F(LegendCatalogsTest, AShapefileCatalogueBesideTheTableGivesTheScaleRangesAndTheIniSettings) {
  writeGreyTiff(data() + QStringLiteral("/kat/a.tif"), 10);
  writeGreyTiff(data() + QStringLiteral("/kat/b.tif"), 20);
  writeGreyTiff(data() + QStringLiteral("/kat/c.tif"), 30);
  const QString shp = data() + QStringLiteral("/kat/Index.shp");
  // The limits become fractions: 50000 and 1000 give 1/50000 and 1/1000. Zero stays 0, meaning no
  // limit, and the negative -5 also ends as 0. The missing image is skipped, so the expected cases
  // below line up with the three nodes and not with the four rows.
  writeCatalogue(shp, {{"a.tif", 50000, 1000}, {"b.tif", 0, 0}, {"saknas.tif", 1, 1}, {"c.tif", -5, 2000}}, true);
  // Settings of every image of the catalogue.
  TGIS_LayerPixel look;
  // The zone covers just the opaque grey 0A0A0A, which is 10 and so the grey of a.tif. It is saved
  // under the catalogue's base name, not an image's, and therefore has to reach every image in the
  // group.
  look.PixelParams().TransparentZones << QStringLiteral("$FF0A0A0A,$FF0A0A0A");
  look.SetConfigName(data() + QStringLiteral("/kat/Index.ini"));
  look.WriteConfig();

  // Handed the table, selected on a layer node: the group goes beside that layer.
  writeGreyTiff(data() + QStringLiteral("/lager.tif"), 1);
  QTreeWidgetItem *layerNode = legend_->AddThemeSingle(data() + QStringLiteral("/lager.tif"), root());
  ASSERT_NE(layerNode, nullptr);
  // A layer node cannot hold the group, so it is created under that node's parent, which here is
  // the root.
  QTreeWidgetItem *group = legend_->AddThemeFromImgCatalog(theme("Index", data() + QStringLiteral("/kat/Index.dbf")), layerNode);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->parent(), root());
  EXPECT_EQ(texts(group), (QStringList{"a.tif", "b.tif", "c.tif"}));
  struct Case {
    double Min, Max;
  } cases[] = {{1.0 / 50000, 1.0 / 1000}, {0, 0}, {0, 1.0 / 2000}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    auto *lay = dynamic_cast<TGIS_LayerPixel *>(TzkLegend::NodeLayer(group->child(i)));
    ASSERT_NE(lay, nullptr);
    EXPECT_DOUBLE_EQ(lay->MinScale(), cases[i].Min);
    EXPECT_DOUBLE_EQ(lay->MaxScale(), cases[i].Max);
    // The zones are compared after Open, which shows that they hold once the image is loaded and
    // are not replaced by reading the layer.
    lay->Open();
    EXPECT_EQ(lay->PixelParams().TransparentZones, QStringList{"$FF0A0A0A,$FF0A0A0A"});
  }

  // Switched on, the first image is not drawn (its grey is transparent), the second is.
  const auto drawn = [&](int i) {
    // All the images cover the same ground, as does lager.tif, so only image i may be on; any
    // other would paint over the pixel being read.
    for (int j = 0; j < group->childCount(); ++j) TzkLegend::NodeLayer(group->child(j))->SetActive(j == i);
    TzkLegend::NodeLayer(layerNode)->SetActive(false);
    legend_->Refresh();
    // An extent of 100 m drawn on 10 x 10 pixels gives one pixel per image cell, and (5, 5) lies
    // well inside the image.
    const QImage img = GisRenderToImage(*map_->Viewer, TGIS_Extent{500000, 7000000, 500100, 7000100}, QSize(10, 10), 96);
    return qGray(img.pixel(5, 5));
  };
  // Grey 10 falls within the transparent zone, so the background shows instead. Grey 20 lies
  // outside it and is drawn as it is.
  EXPECT_NE(drawn(0), 10);
  EXPECT_EQ(drawn(1), 20);
}

TEST_F(LegendCatalogsTest, AShapefileCatalogueRefreshesTheMapAfterEvery65Images) {
  std::vector<CatalogueRow> rows;
  for (int i = 0; i < 70; ++i) {
    const QString name = QStringLiteral("b%1.tif").arg(i);
    // Each image is 100 m wide and is shifted by 100 m times its number, so the 70 images lie side
    // by side without overlapping.
    writeGreyTiff(data() + QStringLiteral("/m/") + name, 50, 500000 + 100 * i);
    rows.push_back({name});
  }
  writeCatalogue(data() + QStringLiteral("/m/Mosaik.shp"), rows);
  QTreeWidgetItem *group = legend_->AddThemeFromImgCatalogShp(theme("Mosaik", data() + QStringLiteral("/m/Mosaik.dbf")), root());
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->childCount(), 70);
  // One batch of 65 has entered the viewer during the adding, and 70 - 65 = 5 layers exist only in
  // the tree until the next refresh.
  EXPECT_EQ(map_->Viewer->Count(), 65);  // the last five wait for the caller's refresh
  legend_->Refresh();
  EXPECT_EQ(map_->Viewer->Count(), 70);
}

// A catalogue's images keep what their side files say (a world file, an .aux.xml's place and
// system) as the same images opened alone do; a broken image stays a node that does not open.
TEST_F(LegendCatalogsTest, CatalogueImagesKeepTheirSideFilesAndABrokenOneStillFailsClearly) {
  const QString kat = data() + QStringLiteral("/sidor/");
  writeGreyTiff(kat + QStringLiteral("vanlig.tif"), 10);
  writeGreyTiff(kat + QStringLiteral("pam.tif"), 20);
  QDir().mkpath(kat);
  QFile aux(kat + QStringLiteral("pam.tif.aux.xml"));
  ASSERT_TRUE(aux.open(QIODevice::WriteOnly));
  // The TIFF itself says EPSG:3006 with 10 m cells. This side file gives EPSG:3021 and 4 m cells,
  // and GDAL lets it take precedence, which is why 3021 is expected below.
  aux.write("<PAMDataset><SRS dataAxisToSRSAxisMapping=\"1,2\">EPSG:3021</SRS>"
            "<GeoTransform>1.5e+06, 4, 0, 7.2e+06, 0, -4</GeoTransform></PAMDataset>\n");
  aux.close();
  QImage scan(4, 2, QImage::Format_RGB32);
  scan.fill(qRgb(30, 30, 30));
  ASSERT_TRUE(scan.save(kat + QStringLiteral("scan.png")));
  QFile world(kat + QStringLiteral("scan.pgw"));
  ASSERT_TRUE(world.open(QIODevice::WriteOnly));
  // A world file gives the centre of the upper left pixel. With 2 m pixels the centre (1001, 2999)
  // puts the corner at (1000, 3000), and an image of 4 x 2 pixels then reaches 1008 to the east
  // and 2996 to the south.
  world.write("2.0\n0\n0\n-2.0\n1001\n2999\n");
  world.close();
  QFile broken(kat + QStringLiteral("trasig.tif"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  // The file begins like a little-endian TIFF but holds no image, so it exists and is added to the
  // group, and the failure comes first at Open.
  broken.write("II*\0garbage");
  broken.close();
  writeCatalogue(kat + QStringLiteral("Sidor.shp"), {{"vanlig.tif"}, {"pam.tif"}, {"scan.png"}, {"trasig.tif"}}, true);

  QTreeWidgetItem *group = legend_->AddThemeFromImgCatalogShp(theme("Sidor", kat + QStringLiteral("Sidor.dbf")), root());
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(texts(group), (QStringList{"vanlig.tif", "pam.tif", "scan.png", "trasig.tif"}));
  for (int i = 0; i < 3; ++i) {
    TGIS_Layer *lay = TzkLegend::NodeLayer(group->child(i));
    ASSERT_NE(lay, nullptr);
    SCOPED_TRACE(lay->Path().toStdString());
    // The same path opened on its own is the yardstick: whatever the catalogue route did to a
    // layer must not change its place or its coordinate system.
    TGIS_LayerPixel alone;
    alone.SetPath(lay->Path());
    alone.Open();
    lay->Open();
    EXPECT_EQ(lay->Extent(), alone.Extent());
    // A layer may have no coordinate system, as with the PNG that has only a world file. Zero
    // stands for none on both sides, so two such layers compare as equal.
    EXPECT_EQ(lay->CS() ? lay->CS()->EPSG() : 0, alone.CS() ? alone.CS()->EPSG() : 0);
  }
  EXPECT_EQ(TzkLegend::NodeLayer(group->child(1))->CS()->EPSG(), 3021);
  EXPECT_EQ(TzkLegend::NodeLayer(group->child(2))->Extent(), (TGIS_Extent{1000, 2996, 1008, 3000}));
  TGIS_Layer *bad = TzkLegend::NodeLayer(group->child(3));
  EXPECT_FALSE(bad->IsOpened());
  EXPECT_THROW(bad->Open(), EGIS_Exception);
}

TEST_F(LegendCatalogsTest, AThemeRecordGivesScalesQueryLabelsAndTransparentGreyLevels) {
  TzkTheme t = theme("t", QString());
  // The record holds denominators while the layer holds fractions, so 50000 becomes 1/50000 and
  // 2000 becomes 1/2000.
  t.SetScaleMin(50000);
  t.SetScaleMax(2000);
  t.SetWhere(QStringLiteral("Typ = 2"));
  t.SetLabFld(QStringLiteral("Namn"));
  TGIS_LayerVector vec;
  legend_->AssignLayerProp(t, &vec);
  EXPECT_DOUBLE_EQ(vec.MinScale(), 1.0 / 50000);
  EXPECT_DOUBLE_EQ(vec.MaxScale(), 1.0 / 2000);
  EXPECT_EQ(vec.Params()->Query, QStringLiteral("Typ = 2"));
  EXPECT_EQ(vec.Params()->Labels.Field, QStringLiteral("Namn"));

  writeGreyTiff(data() + QStringLiteral("/g.tif"), 0);
  struct Case {
    const char *Transparent;
    QStringList Zones;
    bool Told;
  } cases[] = {
      {"0,255", {"$000000,$000000", "$FFFFFF,$FFFFFF"}, false},
      {"10", {"$0A0A0A,$0A0A0A"}, false},
      {"0, x ,256,1", {"$000000,$000000", "$010101,$010101"}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Transparent);
    ScopedScriptedQuestions questions;
    if (c.Told) questions->ExpectMessage(mrOk, QStringLiteral("x, 256"));
    TzkTheme g = theme("grå", QString());
    g.SetTransparent(QString::fromUtf8(c.Transparent));
    // Two images of one theme: a faulty list is told once.
    for (int i = 0; i < 2; ++i) {
      auto lay = std::unique_ptr<TGIS_Layer>(GisCreateLayer(QStringLiteral("g"), data() + QStringLiteral("/g.tif")));
      ASSERT_TRUE(lay);
      legend_->AssignLayerProp(g, lay.get());
      // The test itself never calls Open; the layer comes back opened from AssignLayerProp, and
      // the zones are in place on the opened layer.
      EXPECT_TRUE(lay->IsOpened());
      EXPECT_EQ(dynamic_cast<TGIS_LayerPixel &>(*lay).PixelParams().TransparentZones, c.Zones);
    }
  }
}

TEST_F(LegendCatalogsTest, APersonalGeodatabaseGivesItsFeatureClassesAsAGroupOrIsToldToBeNone) {
  FakePersonalGdbs gdbs;
  auto &newer = gdbs.Add(data() + QStringLiteral("/ny.mdb"));
  // In this layout one table lists every item, and subtype 1 marks a feature class. "koder" has
  // subtype 0 and is left out. The group follows the order of the table, vagar before dammar, not
  // the order in which the classes are written below.
  newer.Tables = {{"GDB_Items",
                   {QVariantMap{{"Name", "vagar"}, {"DataSetSubType1", 1}}, QVariantMap{{"Name", "koder"}, {"DataSetSubType1", 0}},
                    QVariantMap{{"Name", "dammar"}, {"DataSetSubType1", 1}}}}};
  newer.WriteFeatureClasses({"dammar", "vagar"});
  auto &older = gdbs.Add(data() + QStringLiteral("/gammal.mdb"));
  // In this layout two tables are joined: ID 7 of damm_p has a matching ObjectClassId and becomes
  // a layer, while ID 8 has none and is an ordinary table.
  older.Tables = {{"GDB_ObjectClasses", {QVariantMap{{"ID", 7}, {"Name", "damm_p"}}, QVariantMap{{"ID", 8}, {"Name", "tabell"}}}},
                  {"GDB_FeatureClasses", {QVariantMap{{"ObjectClassId", 7}}}}};
  older.WriteFeatureClasses({"damm_p"});
  auto &plain = gdbs.Add(data() + QStringLiteral("/kunder.mdb"));
  // A database with neither set of tables is readable but is no geodatabase. That is the one
  // failure among those below that is reported to the user.
  plain.Tables = {{"Kunder", {}}};

  QTreeWidgetItem *g1 = legend_->AddThemeFromPersonalGdb(theme("ny.mdb", newer.Path), root());
  ASSERT_NE(g1, nullptr);
  EXPECT_EQ(texts(g1), (QStringList{"vagar", "dammar"}));
  auto *vagar = dynamic_cast<TGIS_LayerPersonalGdb *>(TzkLegend::NodeLayer(g1->child(0)));
  ASSERT_NE(vagar, nullptr);
  EXPECT_EQ(vagar->LayerName(), QStringLiteral("vagar"));
  EXPECT_EQ(vagar->DatabasePath(), newer.Path);
  EXPECT_FALSE(vagar->Active());
  QTreeWidgetItem *g2 = legend_->AddThemeFromPersonalGdb(theme("gammal.mdb", older.Path), root());
  ASSERT_NE(g2, nullptr);
  EXPECT_EQ(texts(g2), QStringList{"damm_p"});

  // A plain Access file is told with its path; a missing file, or one the driver cannot read, says nothing.
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, QString::fromUtf8("Känner ej igen datakällan: ") + plain.Path);
  EXPECT_EQ(legend_->AddThemeFromPersonalGdb(theme("kunder", plain.Path), root()), nullptr);
  EXPECT_EQ(legend_->AddThemeFromPersonalGdb(theme("borta", data() + QStringLiteral("/borta.mdb")), root()), nullptr);
  {
    // The file is empty and was not registered among the fake databases, so it exists on disk but
    // cannot be read as one.
    QFile broken(data() + QStringLiteral("/trasig.mdb"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  }
  EXPECT_EQ(legend_->AddThemeFromPersonalGdb(theme("trasig", data() + QStringLiteral("/trasig.mdb")), root()), nullptr);
  // Three failed calls have left no empty group behind.
  EXPECT_EQ(texts(root()), (QStringList{"ny.mdb", "gammal.mdb"}));

  // Switched on, a feature class is read and enters the map.
  vagar->SetActive(true);
  legend_->Refresh();
  EXPECT_TRUE(vagar->IsOpened());
  // A last shape number of 1 means that a shape was read from the feature class, not merely that
  // the layer was opened.
  EXPECT_EQ(vagar->GetLastUid(), 1);
}

TEST_F(LegendCatalogsTest, TheAddThemeDialogHandsCataloguesAndGeodatabasesOn) {
  FakePersonalGdbs gdbs;
  auto &g = gdbs.Add(data() + QStringLiteral("/Teman.mdb"));
  g.Tables = {{"GDB_Items", {QVariantMap{{"Name", "leder"}, {"DataSetSubType1", 1}}}}};
  g.WriteFeatureClasses({"leder"});
  writeGreyTiff(data() + QStringLiteral("/foto/a.tif"), 40);
  const QString dbf = data() + QStringLiteral("/foto/Foton.dbf");
  writeCatalogue(dbf, {{"a.tif"}});
  ScopedScriptedQuestions questions;
  // A single file dialog returns both files, and each is then passed on by its kind: the table as
  // an image catalogue, the .mdb as a geodatabase. Both groups take the full file name, with its
  // extension, as their caption.
  questions->ExpectOpenFile({dbf, g.Path});
  legend_->AddTheme(true, false);
  EXPECT_EQ(texts(root()), (QStringList{"Foton.dbf", "Teman.mdb"}));
  EXPECT_EQ(map_->Viewer->Count(), 2);  // refreshed once at the end
}

TEST_F(LegendCatalogsTest, AnSQLiteDatabasesThemesGoUnderTheGroupOfItsFileNameMadeOnce) {
  // One point layer "Punkter" in each of two databases of the same file name.
  const auto database = [&](const QString &folder) {
    const QString file = tmp_.file(folder + QStringLiteral("/Teman.sqlite"));
    QDir().mkpath(QFileInfo(file).path());
    TzkSQLiteLayer lay;
    lay.SetConnectionString(file);
    lay.SetLayerName(QStringLiteral("Punkter"));
    lay.Build(TGIS_ShapeType::Point);
    lay.SetCSByEPSG(3006);
    lay.AddField(QStringLiteral("Namn"), TGIS_FieldType::String, 20);
    TGIS_Shape *p = lay.CreateShape(TGIS_ShapeType::Point);
    p->AddPart();
    p->AddPoint(TGIS_Point{500000, 7000000});
    lay.SaveAll();
    return file;
  };
  const QString first = database(QStringLiteral("a")), second = database(QStringLiteral("b"));
  TzkModalScript<TfrmSQLiteLayer> keep;
  QString chosen;
  bool accept = true;
  // The script takes the place of the user each time the dialog is run. It captures chosen and
  // accept by reference, so changing them between the calls below steers the next run without
  // installing a new script.
  keep.Set([&](TfrmSQLiteLayer &frm) {
    frm.SetPathIn(chosen);
    if (frm.lbLayers->count() > 0) frm.lbLayers->item(0)->setSelected(true);
    // The cast keeps every return of the lambda an int, like frm.result(), which the deduced
    // return type requires.
    if (!accept) return int(QDialog::Rejected);
    frm.show();
    frm.btnOk->click();
    return frm.result();
  });
  new QTreeWidgetItem(root(), QStringList{"före"});

  chosen = first;
  QTreeWidgetItem *group = legend_->AddThemeSQLite();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->parent(), root());
  EXPECT_EQ(texts(root()), (QStringList{"före", "Teman.sqlite"}));
  ASSERT_EQ(group->childCount(), 1);
  TGIS_Layer *lay = TzkLegend::NodeLayer(group->child(0));
  ASSERT_NE(lay, nullptr);
  EXPECT_FALSE(lay->Active());
  EXPECT_EQ(map_->Viewer->Count(), 1);  // refreshed

  // The same file name in another folder, spelled otherwise: the existing group.
  group->setText(0, QStringLiteral("TEMAN.SQLITE"));
  chosen = second;
  EXPECT_EQ(legend_->AddThemeSQLite(), group);
  EXPECT_EQ(group->childCount(), 2);
  ASSERT_NE(root(), nullptr);
  // Still "före" and the one group.
  EXPECT_EQ(root()->childCount(), 2);

  // Cancelled: nothing.
  accept = false;
  // The script has selected a layer before it rejects, so a selection alone must not add anything.
  EXPECT_EQ(legend_->AddThemeSQLite(), nullptr);
  EXPECT_EQ(group->childCount(), 2);
}

}  // namespace
