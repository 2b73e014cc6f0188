// The surrounding-factor themes: which installed source is found, the group each source makes
// (theme projects, the newer or older geodatabase), the display settings looked up beside the
// geodatabase, and that the group is made once while the grazing-land division still comes.
#include "core/zkDefs.h"
#include "plan/zkRBPDefs.h"
#include "kit/formats/GisLayerPersonalGdb.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisParams.h"
#include "kit/GisShape.h"
#include "kit/GisViewerBmp.h"
#include "kit/widgets/GisViewer.h"
#include "map/widgets/zkLegend.h"
#include "map/widgets/zkOmvarld.h"
#include "MapTestSupport.h"
#include "PersonalGdbFake.h"
#include "platform/Registry.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>
#include <utime.h>

using mirvalo::test::FakePersonalGdbs;
using mirvalo::test::TempDir;

namespace {

using mirvalo::test::texts;
using mirvalo::test::child;

// Makes the parent folders first, so callers can name a file in a folder that does not exist yet.
// The file is flushed and closed when f goes out of scope. A failed open ends only this helper,
// not the calling test.
void writeTextFile(const QString &path, const QByteArray &text) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
}

// A polygon shapefile of one square, with the fields a grazing-land division file has.
void writeDivisionSquare(const QString &path) {
  QDir().mkpath(QFileInfo(path).path());
  TGIS_LayerSHP shp;
  // The layer is built on the path with its shape type before fields and shapes are added, and
  // nothing is counted on to be on disk until SaveAll at the end.
  shp.Build(path, GisNoWorld(), TGIS_ShapeType::Polygon);
  shp.SetCSByEPSG(3006);
  shp.AddField(QStringLiteral("Arstid"), TGIS_FieldType::String, 20);
  TGIS_Shape *a = shp.CreateShape();
  a->AddPart();
  // The square is 1000 by 1000 metres. Its ring runs up, right, down and back, which is the
  // clockwise order shapefiles use for an outer ring, and repeats the first point to close itself.
  for (TGIS_Point p : {TGIS_Point{500000, 7000000}, TGIS_Point{500000, 7001000}, TGIS_Point{501000, 7001000},
                       TGIS_Point{501000, 7000000}, TGIS_Point{500000, 7000000}})
    a->AddPoint(p);
  shp.SaveAll();
}

// Sets the access and modification times to the same second. Files made one after the other in a
// test may get times too close to tell apart, so tests that depend on age set it themselves.
void setModified(const QString &path, time_t when) {
  struct utimbuf t{when, when};
  ASSERT_EQ(utime(path.toUtf8().constData(), &t), 0);
}

// Runs the themes against a temporary data folder and a temporary folder of the user's own files.
// Both are reached through the registry, as the code under test takes its paths from the settings
// and not from the tests.
class OmvarldTest : public ::testing::Test {
protected:
  void SetUp() override {
    {
      // The values are written before the legend map is built, so whatever reads the settings
      // while it is being built already finds the temporary folders. The inner block closes the
      // registry key first.
      TRegistry reg(TRegistryHive::CurrentUser);
      ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Mirvalo"), true));
      reg.WriteString(QStringLiteral("DataRoot"), data());
      ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Mirvalo\\Settings"), true));
      reg.WriteString(QStringLiteral("MyAppFiles"), own());
    }
    QDir().mkpath(data());
    // The project folder is a condition for a yearly folder to count as a source, so it is there
    // by default; the first test removes it to check that.
    QDir().mkpath(own() + QStringLiteral("/Projekt"));
    // map_ owns the definitions and the legend. The two raw pointers below are borrowed and must
    // not be used after TearDown has reset it.
    map_ = std::make_unique<mirvalo::test::LegendMap>();
    defs_ = map_->Defs.get();
    legend_ = map_->Legend;
  }
  // Lets go of the legend and its layers while the hooks and the temporary files they were opened
  // from still exist.
  void TearDown() override { map_.reset(); }
  QString data() const { return tmp_.file(QStringLiteral("data")); }
  QString own() const { return tmp_.file(QStringLiteral("own")); }
  QTreeWidgetItem *root() const { return legend_->FirstNode(); }
  // A one-layer project (the layer node named after the project) in the project folder.
  void writeProject(const QString &name) {
    // The project names its shapefile by absolute path, so it opens from wherever it lies.
    // "Vindkraft" gives lager/Vindkraft.shp in the data folder and Projekt/Vindkraft.mvp in the
    // user's folder.
    const QString shp = data() + QStringLiteral("/lager/") + name + QStringLiteral(".shp");
    writeDivisionSquare(shp);
    writeTextFile(own() + QStringLiteral("/Projekt/") + name + QStringLiteral(".mvp"),
              "<Document>\r\n<Item>\r\n<Name>" + name.toUtf8() + "</Name>\r\n<ViewerIndex>0</ViewerIndex>\r\n<Path>" +
                  shp.toUtf8() + "</Path>\r\n</Item>\r\n</Document>\r\n");
  }

  TempDir tmp_;
  mirvalo::test::MapHooks hooks_;
  std::unique_ptr<mirvalo::test::LegendMap> map_;
  TzkRBPDefs *defs_ = nullptr;
  TzkLegend *legend_ = nullptr;
};

TEST_F(OmvarldTest, TheSourceIsTheNewestYearlyFolderElseTheFirstGeodatabasePatternThatMatches) {
  FakePersonalGdbs gdbs;
  struct Case {
    const char *Name;
    QStringList Entries;  // folders, or ".mdb" files, under the data folder
    bool ProjectFolder;
    const char *Source;   // relative to the data folder; "" for none
    const char *Text;
  } cases[] = {
      {"newest year", {"Omvärldsfaktorer 2018", "Omvärldsfaktorer 2019"}, true, "Omvärldsfaktorer 2019", "Omvärldsfaktorer"},
      {"2017 is no data year", {"Omvärldsfaktorer 2017"}, true, "", "Omvärldsfaktorer"},
      {"2014 names its group", {"Omvärldsfaktorer 2014"}, true, "Omvärldsfaktorer 2014", "Omvärldsfaktorer 2014"},
      {"2012 too", {"Omvärldsfaktorer 2012"}, true, "Omvärldsfaktorer 2012", "Omvärldsfaktorer 2012"},
      {"no project folder, no source", {"Omvärldsfaktorer 2019"}, false, "", "Omvärldsfaktorer"},
      {"a year wins over a geodatabase", {"Omvärldsfaktorer 2013", "Omvarld/Omvarldsfaktorer.mdb"}, true,
       "Omvärldsfaktorer 2013", "Omvärldsfaktorer"},
      {"first pattern first", {"vAzaVeza/Omvardsfaktorer.mdb", "Omvarld/Omvarldsfaktorer.mdb"}, true,
       "Omvarld/Omvarldsfaktorer.mdb", "Omvärldsfaktorer"},
      {"the second pattern lacks an l", {"vAzaVeza/Omvarldsfaktorer.mdb"}, true, "", "Omvärldsfaktorer"},
      {"second pattern", {"vAzaVeza/Omvardsfaktorer 2010.mdb"}, true, "vAzaVeza/Omvardsfaktorer 2010.mdb",
       "Omvärldsfaktorer"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    // Both folders are emptied, so a source left by the case before cannot be found by this one.
    // The project folder comes back only when the case wants it.
    QDir(data()).removeRecursively();
    QDir(own() + QStringLiteral("/Projekt")).removeRecursively();
    QDir().mkpath(data());
    if (c.ProjectFolder) QDir().mkpath(own() + QStringLiteral("/Projekt"));
    for (const QString &e : c.Entries) {
      // An entry ending in .mdb becomes a fake geodatabase with the single class damm_p, which the
      // layer list is compared with below; other entries become plain folders.
      if (e.endsWith(QLatin1String(".mdb"))) gdbs.Add(data() + QLatin1Char('/') + e).WriteFeatureClasses({"damm_p"});
      else QDir().mkpath(data() + QLatin1Char('/') + e);
    }
    // A new object for each case: source, group text and layer list are expected right after
    // construction, without a call to Add.
    TzkOmvarldsfaktorer omv(nullptr, defs_);
    const QString source = QString::fromUtf8(c.Source);
    EXPECT_EQ(omv.Path(), source.isEmpty() ? QString() : data() + QLatin1Char('/') + source);
    EXPECT_EQ(omv.TreeTextOmvarld(), QString::fromUtf8(c.Text));
    // Only a geodatabase has a layer list. It stays null for a yearly folder and when no source is
    // found.
    EXPECT_EQ(omv.LayerList() != nullptr, source.endsWith(QLatin1String(".mdb")));
    if (omv.LayerList()) {
      EXPECT_EQ(*omv.LayerList(), QStringList{"damm_p"});
    }
  }

  // Of several geodatabases matching a pattern, the newest.
  QDir(data()).removeRecursively();
  // The years in the names run against the file times on purpose: the file named 2011 gets the
  // earlier time and the one named 2009 the later. Choosing by name would give 2011, choosing by
  // modification time gives 2009.
  const QString older = data() + QStringLiteral("/Omvarld/Omvarldsfaktorer 2011.mdb");
  const QString newer = data() + QStringLiteral("/Omvarld/Omvarldsfaktorer 2009.mdb");
  gdbs.Add(older);
  gdbs.Add(newer);
  setModified(older, 1000000000);
  setModified(newer, 1100000000);
  EXPECT_EQ(TzkOmvarldsfaktorer(nullptr, defs_).Path(), newer);
}

TEST_F(OmvarldTest, AYearlyFolderOpensTheYearlyProjectElseEveryCategoryProjectThatExistsAndTheGroupComesOnce) {
  QDir().mkpath(data() + QString::fromUtf8("/Omvärldsfaktorer 2020"));
  writeProject(QStringLiteral("Vindkraft"));
  writeProject(QStringLiteral("Gruvor"));
  // The name of the folder holding the file, SameByar.2021, is what shows in brackets after the
  // division's name in the tree.
  writeDivisionSquare(data() + QStringLiteral("/Beteslandsindelning/SameByar.2021/nyckel.shp"));
  TzkOmvarldsfaktorer omv(nullptr, defs_);

  EXPECT_TRUE(omv.Add());
  QTreeWidgetItem *group = child(root(), QString::fromUtf8("Omvärldsfaktorer"));
  ASSERT_NE(group, nullptr);
  // Gruvor comes first although Vindkraft was written first, so the order does not follow the
  // order in which the projects were made. Categories without a project file get no node.
  EXPECT_EQ(texts(group), (QStringList{"Gruvor", "Vindkraft"}));
  EXPECT_NE(TzkLegend::NodeLayer(group->child(0)), nullptr);
  EXPECT_EQ(texts(root()), (QStringList{QString::fromUtf8("Omvärldsfaktorer"), "Beteslandsindelningar (SameByar.2021)"}));

  // While the group is there a second call adds nothing, and the division is not doubled.
  EXPECT_TRUE(omv.Add());
  EXPECT_EQ(texts(root()), (QStringList{QString::fromUtf8("Omvärldsfaktorer"), "Beteslandsindelningar (SameByar.2021)"}));
  EXPECT_EQ(group->childCount(), 2);

  // With a yearly project, only that one.
  writeProject(QStringLiteral("Omvarldsfaktorer 2019"));
  writeProject(QStringLiteral("Omvarldsfaktorer 2016"));
  // Deleting the item takes it out of the tree, so the next Add finds no group and builds it
  // again. The pointer is dead from here on, and the new group is looked up by name.
  delete group;
  omv.Add();
  // Vindkraft and Gruvor still lie in the project folder but must not appear beside a yearly
  // project. Of the two yearly ones 2019 is taken over 2016, although the data folder is named
  // 2020.
  EXPECT_EQ(texts(child(root(), QString::fromUtf8("Omvärldsfaktorer"))), QStringList{"Omvarldsfaktorer 2019"});
}

TEST_F(OmvarldTest, TheNewerGeodatabaseGivesItsRowsWithTheirScalesTransparencyAndSettings) {
  FakePersonalGdbs gdbs;
  const QString file = data() + QStringLiteral("/Omvarld/Omvarldsfaktorer.mdb");
  auto &g = gdbs.Add(file);
  g.WriteFeatureClasses({"Jarnvagar_inom_renbruksomrade_2009", "Fastigheter_m_Vindkraft_2011_01", "Markagar_0812",
                         "byggda_2007", "Magasin_SMHI_2008"});
  // Display settings: beside the file under its own name first, else under the layer's name.
  const auto writeSettings = [](const QString &path, TGIS_Color color) {
    TGIS_LayerVector look;
    look.ParamsList()->ParamsVector()->Area.Color = color;
    look.ParamsList()->ParamsVector()->Marker.Color = color;
    look.ParamsList()->ParamsVector()->Marker.Size = TGIS_ParamSize(-20);  // pixels
    look.SetConfigName(path);
    look.WriteConfig();
  };
  // The two files for byggda_2007 differ only in colour, so the colour read back tells which was
  // used. Magasin_SMHI_2008 has just the one named after the layer and shows the fallback.
  writeSettings(data() + QStringLiteral("/Omvarld/Omvarldsfaktorer.byggda_2007.ini"), TGIS_Color(0xFF112233u));
  writeSettings(data() + QStringLiteral("/Omvarld/byggda_2007.ini"), TGIS_Color(0xFF445566u));
  writeSettings(data() + QStringLiteral("/Omvarld/Magasin_SMHI_2008.ini"), TGIS_Color(0xFF0000FFu));

  TzkOmvarldsfaktorer omv(nullptr, defs_);
  ASSERT_EQ(omv.Path(), file);
  omv.Add();
  QTreeWidgetItem *group = child(root(), QString::fromUtf8("Omvärldsfaktorer"));
  ASSERT_NE(group, nullptr);
  // Asks whether the tree would show if its parent did, so the check does not need a window on the
  // screen.
  EXPECT_TRUE(legend_->Tree()->isVisibleTo(legend_->Tree()->parentWidget()));
  EXPECT_TRUE(group->isSelected());
  EXPECT_EQ(texts(group), (QStringList{"Vattenkraft", "Vindkraft", "Gruvor", "Infrastruktur", QString::fromUtf8("Markägare (bolag)")}));
  // The nodes carry readable names and not the class names, and their order is not the one in
  // which the classes were written. Gruvor has no class in this file but is still made, as an
  // empty group.
  EXPECT_EQ(texts(child(group, "Vindkraft")), (QStringList{"Byggda 2007", "Fastigheter med vindkraft"}));
  EXPECT_EQ(texts(child(group, "Gruvor")), QStringList());

  struct Case {
    // A null Group means that the node lies directly under the top group, as the landowners' does.
    // The minimum scale is a fraction: 2e-7 is 1:5,000,000.
    const char *Group, *Node;
    double MinScale;
    int Transparency;
  } cases[] = {
      {"Infrastruktur", "Järnvägar", 2e-7, 100},
      {"Vindkraft", "Fastigheter med vindkraft", 0, 50},
      {"Vindkraft", "Byggda 2007", 0, 100},
      {nullptr, "Markägare (bolag)", 0, 50},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Node);
    QTreeWidgetItem *node = child(c.Group ? child(group, c.Group) : group, QString::fromUtf8(c.Node));
    ASSERT_NE(node, nullptr);
    TGIS_Layer *lay = TzkLegend::NodeLayer(node);
    ASSERT_NE(lay, nullptr);
    EXPECT_TRUE(dynamic_cast<TGIS_LayerPersonalGdb *>(lay));
    EXPECT_DOUBLE_EQ(lay->MinScale(), c.MinScale);
    EXPECT_EQ(lay->Transparency(), c.Transparency);
    // The layers come switched off, so adding the themes does not by itself draw them.
    EXPECT_FALSE(lay->Active());
  }
  auto *byggda = dynamic_cast<TGIS_LayerVector *>(TzkLegend::NodeLayer(child(child(group, "Vindkraft"), "Byggda 2007")));
  ASSERT_NE(byggda, nullptr);
  // This is the colour of the file that starts with the geodatabase's name; 0xFF445566 would mean
  // that the one named after the layer alone had won.
  EXPECT_EQ(byggda->ParamsList()->ParamsVector()->Marker.Color.ARGB, 0xFF112233u);

  // Switched on, a geodatabase layer is read and drawn with its settings.
  TGIS_Layer *magasin = TzkLegend::NodeLayer(child(child(group, "Vattenkraft"), "Vattenkraftsmagasin (SMHI)"));
  ASSERT_NE(magasin, nullptr);
  // The layer has to be switched on before the refresh, and must be open after it for its settings
  // to show in the drawing.
  magasin->SetActive(true);
  legend_->Refresh();
  ASSERT_TRUE(magasin->IsOpened());
  // 200 units over 40 pixels is 5 units a pixel, with the centre at 504000, 7000000. Pixel (20,
  // 20) lies at that centre, and a marker of 20 pixels there reaches about 10 pixels each way, so
  // the test does not hang on one edge pixel.
  const QImage img = GisRenderToImage(*map_->Viewer, TGIS_Extent{503900, 6999900, 504100, 7000100}, QSize(40, 40), 96);
  EXPECT_EQ(img.pixel(20, 20), 0xFF0000FFu);
}

TEST_F(OmvarldTest, TheOlderGeodatabaseTakesItsOwnTableAndTheLandownersShapefile) {
  FakePersonalGdbs gdbs;
  // The name lacks the l and sits in vAzaVeza, so it is the second pattern that finds it.
  auto &g = gdbs.Add(data() + QStringLiteral("/vAzaVeza/Omvardsfaktorer 2008.mdb"));
  g.WriteFeatureClasses({"vyy_2008_554_regamp", "damm_p", "beviljadeUTp1p2", "forfallnaUTp3", "Jarnvagar_inom_renbruksomrade_2009"});
  // Here the landowners come from a shapefile in the data folder and not from a class of the
  // geodatabase, which the cast to a shapefile layer confirms below.
  writeDivisionSquare(data() + QStringLiteral("/kartdata/Markagar/Markagar_0812.shp"));
  TzkOmvarldsfaktorer omv(nullptr, defs_);
  omv.Add();
  QTreeWidgetItem *group = child(root(), QString::fromUtf8("Omvärldsfaktorer"));
  ASSERT_NE(group, nullptr);
  // The railway class is in this file too, but no Infrastruktur group comes of it: what is shown
  // follows the table for the older geodatabase, not just the classes present.
  EXPECT_EQ(texts(group), (QStringList{"Vattenkraft", "Vindkraft", "Gruvor", QString::fromUtf8("Markägare")}));
  EXPECT_EQ(texts(child(group, "Vattenkraft")), (QStringList{"Vattenkraftsmagasin", "Dammar"}));
  EXPECT_EQ(texts(child(group, "Gruvor")),
            (QStringList{QString::fromUtf8("Beviljade undersökningstillståndtillstånd metaller och industrimineral"),
                         QString::fromUtf8("Ej gällande undersökningstillstånd diamanter, olja och gas (historia)")}));
  TGIS_Layer *owners = TzkLegend::NodeLayer(child(group, QString::fromUtf8("Markägare")));
  ASSERT_NE(owners, nullptr);
  EXPECT_TRUE(dynamic_cast<TGIS_LayerSHP *>(owners));
  EXPECT_FALSE(owners->Active());
}

TEST_F(OmvarldTest, WithoutASourceTheGroupHasItsFourEmptySubGroups) {
  TzkOmvarldsfaktorer omv(nullptr, defs_);
  // The fixture makes the data and project folders but puts no source in them. The test stops here
  // if one is found, as the rest would then prove nothing.
  ASSERT_EQ(omv.Path(), QString());
  omv.Add();
  QTreeWidgetItem *group = child(root(), QString::fromUtf8("Omvärldsfaktorer"));
  ASSERT_NE(group, nullptr);
  // Without a source the landowners' node is left out, while the four groups are made even though
  // they have nothing to hold.
  EXPECT_EQ(texts(group), (QStringList{"Vattenkraft", "Vindkraft", "Gruvor", "Infrastruktur"}));
  for (int i = 0; i < group->childCount(); ++i) EXPECT_EQ(group->child(i)->childCount(), 0);
  // AddOne without a geodatabase makes nothing.
  EXPECT_EQ(omv.AddOne(group, QStringLiteral("damm_p"), QStringLiteral("Dammar"), 0, 100, false), nullptr);
}

}  // namespace
