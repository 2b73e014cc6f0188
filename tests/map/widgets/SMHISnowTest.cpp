// The snow-scenario themes: which files go to which list by their names, the groups and captions
// made of the attributes a file holds, and the classes, which must give each value one colour.
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisParams.h"
#include "kit/GisShape.h"
#include "kit/GisViewerBmp.h"
#include "kit/widgets/GisViewer.h"
#include "map/widgets/zkLegend.h"
#include "map/widgets/zkSMHISnow.h"
#include "MapTestSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QImage>

#include <map>

#include <gtest/gtest.h>

using mirvalo::test::TempDir;

namespace {

// A polygon shapefile in SWEREF 99 TM with the number fields given: one 1000 m square per row,
// side by side from x = 400000, each row holding one value per field.
void writeSnowFile(const QString &path, const QStringList &fields, const std::vector<std::vector<int>> &rows = {{0}}) {
  // The tests name files in an SMHI folder that nothing else has created, so the parent folder is
  // made here before the layer is built.
  QDir().mkpath(QFileInfo(path).path());
  TGIS_LayerSHP shp;
  shp.Build(path, GisNoWorld(), TGIS_ShapeType::Polygon);
  shp.SetCSByEPSG(3006);
  for (const QString &f : fields) shp.AddField(f, TGIS_FieldType::Number, 6);
  double x = 400000;
  // Called without rows, the function still writes one square, because the default holds the
  // single row {0}. Tests that only care about which attributes exist use it that way.
  for (const std::vector<int> &row : rows) {
    TGIS_Shape *a = shp.CreateShape();
    a->AddPart();
    // The first corner is repeated as the fifth point to close the ring. The corners run up, right
    // and down again, which is clockwise, the direction a shapefile uses for an outer ring.
    for (TGIS_Point p : {TGIS_Point{x, 7000000}, TGIS_Point{x, 7001000}, TGIS_Point{x + 1000, 7001000},
                         TGIS_Point{x + 1000, 7000000}, TGIS_Point{x, 7000000}})
      a->AddPoint(p);
    // A row shorter than the field list gives its first value to the fields it lacks: the default
    // {0} sets six fields to 0. A row must therefore hold at least one value.
    for (int i = 0; i < fields.size(); ++i) a->SetField(fields[i], row[size_t(i) < row.size() ? size_t(i) : 0]);
    // Moving on by the width of a square makes neighbours share an edge without overlapping; the
    // third row starts at x = 402000.
    x += 1000;
  }
  // The layer is a local that ends with this function, and the tests read the file back from disk,
  // so the shapes have to be written out now.
  shp.SaveAll();
}

using mirvalo::test::texts;

// Drops the folders but keeps order and letter case, so a result can be compared with the names
// exactly as they were written.
QStringList fileNames(const QStringList &paths) {
  QStringList out;
  for (const QString &p : paths) out << QFileInfo(p).fileName();
  return out;
}

// Gives each test a map and legend of its own. legend_ and root_ only point into map_ and must not
// be used once it is gone; hooks_ is declared before map_, so it exists before the map is made.
class SMHISnowTest : public ::testing::Test {
protected:
  void SetUp() override {
    map_ = std::make_unique<mirvalo::test::LegendMap>();
    legend_ = map_->Legend;
    root_ = legend_->FirstNode();
    // A fatal failure in SetUp makes the test framework skip the test body, so the tests can use
    // root_ without checking it.
    ASSERT_NE(root_, nullptr);
  }
  // Destroys the map while hooks_ and tmp_ still exist.
  void TearDown() override { map_.reset(); }

  TempDir tmp_;
  mirvalo::test::MapHooks hooks_;
  std::unique_ptr<mirvalo::test::LegendMap> map_;
  TzkLegend *legend_ = nullptr;
  QTreeWidgetItem *root_ = nullptr;
};

TEST_F(SMHISnowTest, FilesGoToTheirListByTheirNamesInAnyCase) {
  const QString dir = tmp_.file(QStringLiteral("SMHI"));
  // The files are empty, so only their names can decide the list. Four of the twelve must be left
  // out: sdep4, vatten, the .txt file and the one in the subfolder, which leaves the 8 expected
  // below.
  for (const char *name : {"SDEP2_RCP85_2021.shp", "sdep4_rcp45.shp", "Snow_RCP45.shp", "vatten.shp", "snow_rcp85.SHP",
                           "sdep1_rcp45.shp", "sdep3_rcp85.shp", "sdep1_rcp85.shp", "sdep2_rcp45.shp", "sdep3_rcp45.shp",
                           "sdep1.txt", "under/sdep1_rcp45_b.shp"})
    tmp_.write(QStringLiteral("SMHI/") + QLatin1String(name), "");
  TzkSMHISnow snow(*legend_);
  EXPECT_EQ(snow.Build(dir), 8);
  struct Case {
    // A reference, not a copy: the same table is used again after the later Build calls and then
    // shows what the lists hold at that time.
    const QStringList &List;
    QStringList Files;
  } cases[] = {
      {snow.FlstRCP45Depth1, {"sdep1_rcp45.shp"}}, {snow.FlstRCP45Depth2, {"sdep2_rcp45.shp"}},
      {snow.FlstRCP45Depth3, {"sdep3_rcp45.shp"}}, {snow.FlstRCP85Depth1, {"sdep1_rcp85.shp"}},
      {snow.FlstRCP85Depth2, {"SDEP2_RCP85_2021.shp"}}, {snow.FlstRCP85Depth3, {"sdep3_rcp85.shp"}},
      {snow.FlstRCP45Snow, {"Snow_RCP45.shp"}}, {snow.FlstRCP85Snow, {"snow_rcp85.SHP"}},
  };
  for (const Case &c : cases) EXPECT_EQ(fileNames(c.List), c.Files);

  // A folder without such files, or none at all, leaves every list empty.
  tmp_.write(QStringLiteral("tom/vatten.shp"), "");
  for (const QString &d : {tmp_.file(QStringLiteral("tom")), tmp_.file(QStringLiteral("saknas"))}) {
    // In the first round the lists still hold the eight files from the earlier call, so this Build
    // has to clear them and not just add to them.
    EXPECT_EQ(snow.Build(d), 0);
    for (const Case &c : cases) EXPECT_TRUE(c.List.isEmpty());
  }
}

// Lower bounds belong to a class and upper bounds do not, so a depth of 4 goes to "4 - 10" and not
// to "0 - 4". The depth classes run from low to high, the day classes from high to low.
TEST_F(SMHISnowTest, ClassTextsCoverEveryValueOnceAndTheirColoursFollowTheTable) {
  // The table below takes first(), [1] and last() while it is being initialised, so the lists must
  // be known to be long enough before that.
  ASSERT_GE(TzkSMHISnow::DepthClasses().size(), 2);
  ASSERT_FALSE(TzkSMHISnow::DayClasses().isEmpty());
  struct Case {
    TzkSnowClass Class;
    const char *Query, *Legend;
  } cases[] = {
      {TzkSMHISnow::DepthClasses().first(), "[Maxi091]<4", "0 - 4"},
      {TzkSMHISnow::DepthClasses()[1], "[Maxi091]>=4 and [Maxi091]<10", "4 - 10"},
      {TzkSMHISnow::DepthClasses().last(), "[Maxi091]>=200", "> 200"},
      {TzkSMHISnow::DayClasses().first(), "[Maxi091]>=200", "> 200"},
      {TzkSMHISnow::DayClasses().last(), "[Maxi091]>=0 and [Maxi091]<10", "0 - 10"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(TzkSMHISnow::ClassQuery(c.Class, QStringLiteral("Maxi091")), QLatin1String(c.Query));
    EXPECT_EQ(TzkSMHISnow::ClassLegend(c.Class), QLatin1String(c.Legend));
  }
  // The exact sizes also protect the indexes 4 and 6 below, and they explain the section counts of
  // the themes: 9 + 1 = 10 for depth and 12 + 1 = 13 for days.
  ASSERT_EQ(TzkSMHISnow::DepthClasses().size(), 9);
  ASSERT_EQ(TzkSMHISnow::DayClasses().size(), 12);
  EXPECT_EQ(TzkSMHISnow::DepthClasses()[4].Color, 0xFF73B2FFu);
  EXPECT_EQ(TzkSMHISnow::DayClasses()[6].Color, 0xFF30FFD9u);

  // Through the kit's own filter: each depth, on the bounds too, falls in exactly one section.
  const std::vector<int> depths{0, 3, 4, 9, 10, 49, 50, 100, 199, 200, 350};
  std::vector<std::vector<int>> rows;
  for (int d : depths) rows.push_back({d});
  writeSnowFile(tmp_.file(QStringLiteral("SMHI/sdep2_rcp45.shp")), {"Maxi091"}, rows);
  TzkSMHISnow snow(*legend_);
  ASSERT_EQ(snow.Build(tmp_.file(QStringLiteral("SMHI"))), 1);
  snow.DoDepthAll(root_);
  ASSERT_NE(root_->child(0), nullptr);
  // The first child of the root is the group DoDepthAll adds, and its first child holds the RCP4,5
  // maximum themes. The file has one attribute, so one theme is expected there.
  QTreeWidgetItem *maxGroup = root_->child(0)->child(0);
  ASSERT_NE(maxGroup, nullptr);
  ASSERT_EQ(maxGroup->childCount(), 1);
  auto *lay = dynamic_cast<TGIS_LayerVector *>(TzkLegend::NodeLayer(maxGroup->child(0)));
  ASSERT_NE(lay, nullptr);
  TGIS_ParamsList &params = *lay->ParamsList();
  ASSERT_EQ(params.Count(), 10);
  std::map<int, int> hits;
  // Section 0 is not a class, so the loop starts at 1 and section i is compared with class i - 1.
  for (int i = 1; i < params.Count(); ++i) {
    for (TGIS_Shape *shp : lay->Loop(GisWholeWorld(), params.Items(i).Query)) ++hits[shp->GetFieldAsInteger("Maxi091")];
    EXPECT_EQ(params.ItemsVector(i)->Area.Color.ARGB, TzkSMHISnow::DepthClasses()[i - 1].Color);
  }
  // A depth no section matched is read from the map as 0 and one matched by two sections as 2, so
  // both gaps and overlaps between classes fail here.
  for (int d : depths) EXPECT_EQ(hits[d], 1) << "depth " << d;
}

TEST_F(SMHISnowTest, WaterContentThemesAreMadeOnlyForTheAttributesAFileHolds) {
  // Only the 40 mm attributes in the RCP4,5 file, all six in the RCP8,5 file.
  writeSnowFile(tmp_.file(QStringLiteral("SMHI/snow_rcp45.shp")), {"3ND_X011", "3ND_X012", "3ND_X013", "annat"});
  // One attribute is written in lower case, yet its theme is expected like the others and its
  // query further down reads [4ND_X011].
  writeSnowFile(tmp_.file(QStringLiteral("SMHI/snow_rcp85.shp")),
                {"3ND_X011", "3ND_X012", "3ND_X013", "4nd_x011", "4ND_X012", "4ND_X013"});
  TzkSMHISnow snow(*legend_);
  ASSERT_EQ(snow.Build(tmp_.file(QStringLiteral("SMHI"))), 2);
  snow.DoSnowAll(root_);

  QTreeWidgetItem *top = root_->child(0);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->text(0), QString::fromUtf8("Vatteninnehåll snö över 40-60 mm RCP4,5 och RCP8,5"));
  EXPECT_EQ(texts(top), (QStringList{QString::fromUtf8("Vatteninnehåll snö över 40-60 mm RCP4,5"),
                                      QString::fromUtf8("Vatteninnehåll snö över 40-60 mm RCP8,5")}));
  const QString day = QString::fromUtf8("Antal dagar vatteninnehåll snö över ");
  // The last digit of the attribute picks the period, 1 to 3 in the order shown, and the prefix
  // the limit: 3ND gives 40 mm and 4ND 60 mm. The attribute "annat" gives no theme.
  EXPECT_EQ(texts(top->child(0)), (QStringList{day + "40 mm RCP4,5 1963-1992", day + "40 mm RCP4,5 2021-2050",
                                                day + "40 mm RCP4,5 2069-2098"}));
  ASSERT_EQ(texts(top->child(1)).size(), 6);
  // Index 3 is the first theme after the three for 40 mm, and so the one made from 4nd_x011.
  EXPECT_EQ(texts(top->child(1))[3], day + "60 mm RCP8,5 1963-1992");

  auto *lay = dynamic_cast<TGIS_LayerVector *>(TzkLegend::NodeLayer(top->child(1)->child(3)));
  ASSERT_NE(lay, nullptr);
  EXPECT_FALSE(lay->Active());
  EXPECT_TRUE(lay->Collapsed());
  TGIS_ParamsList &params = *lay->ParamsList();
  ASSERT_EQ(params.Count(), 13);
  // Section 0 is hidden while the class sections are visible; section 1 is the first day class,
  // the one from 200 days up.
  EXPECT_FALSE(params.Items(0).Visible);
  const TGIS_ParamsSectionVector &first = *params.ItemsVector(1);
  EXPECT_TRUE(first.Visible);
  EXPECT_EQ(first.Query, QStringLiteral("[4ND_X011]>=200"));
  EXPECT_EQ(first.Legend, QStringLiteral("> 200"));
  EXPECT_EQ(first.Area.Color.ARGB, 0xFF0084A8u);
  EXPECT_EQ(first.Area.OutlineStyle, TGIS_PenStyle::Clear);
  EXPECT_TRUE(first.Area.ShowLegend);
}

TEST_F(SMHISnowTest, DepthGroupsPerScenarioWithMonthCaptionsAndTheThemesDraw) {
  // A maximum-depth file with September and January of the first period, a mean file of RCP8,5.
  writeSnowFile(tmp_.file(QStringLiteral("SMHI/sdep2_rcp45.shp")), {"Maxi091", "Maxi011", "Mean091"}, {{120, 3, 0}});
  // In Mean093 the 09 is the month and the 3 the period, hence the caption "september RCP8,5
  // 2069-2098" expected below.
  writeSnowFile(tmp_.file(QStringLiteral("SMHI/sdep1_rcp85.shp")), {"Mean093"}, {{20}});
  TzkSMHISnow snow(*legend_);
  ASSERT_EQ(snow.Build(tmp_.file(QStringLiteral("SMHI"))), 2);
  snow.DoDepthAll(root_);

  QTreeWidgetItem *top = root_->child(0);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->text(0), QString::fromUtf8("Snödjup RCP4,5 och RCP8,5"));
  const QString maxi = QString::fromUtf8("Maximalt värde under 30-årsperiod för aktuell månad ");
  const QString mean = QString::fromUtf8("30 års-medel av månadsmedelvärde ");
  const QString mini = QString::fromUtf8("Minimalt värde under 30-årsperiod för aktuell månad ");
  // All six groups are made even when no theme falls in them, three per scenario with RCP4,5
  // first. Index 4 is therefore the mean group of RCP8,5.
  EXPECT_EQ(texts(top), (QStringList{maxi + "RCP4,5", mean + "RCP4,5", mini + "RCP4,5", maxi + "RCP8,5", mean + "RCP8,5",
                                      mini + "RCP8,5"}));
  EXPECT_EQ(texts(top->child(0)), (QStringList{QString::fromUtf8("30 års maximalt snödjup (cm) september RCP4,5 1963-1992"),
                                                QString::fromUtf8("30 års maximalt snödjup (cm) januari RCP4,5 1963-1992")}));
  EXPECT_EQ(texts(top->child(1)), QStringList());  // the mean attribute of a maximum file is not read
  EXPECT_EQ(texts(top->child(4)), QStringList{QString::fromUtf8("30 års medelvärde snödjup (cm) september RCP8,5 2069-2098")});

  // Switched on, September's 120 cm square is drawn in the colour of the 100 - 150 class.
  ASSERT_NE(top->child(0), nullptr);
  TGIS_Layer *sep = TzkLegend::NodeLayer(top->child(0)->child(0));
  ASSERT_NE(sep, nullptr);
  sep->SetActive(true);
  legend_->Refresh();
  // Exactly the one square writeSnowFile made for this file. At 20 pixels for 1000 m each pixel
  // covers 50 m, so pixel (10, 10) lies near the middle, well away from the edges.
  const TGIS_Extent ext{400000, 7000000, 401000, 7001000};
  const QImage img = GisRenderToImage(*map_->Viewer, ext, QSize(20, 20), 96);
  EXPECT_EQ(img.pixel(10, 10), 0xFF7A8EF5u);
}

}  // namespace
