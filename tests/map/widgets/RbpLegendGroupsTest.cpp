// The plan table of contents' ready-made groups: the backgrounds per reference system, the own
// border that is not added twice, the SMHI themes that are not installed, and the public data set.
#include "core/zkSplash.h"
#include "kit/formats/GisLayerPixel.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisShape.h"
#include "kit/GisLayerVector.h"
#include "map/widgets/rbpLegend.h"
#include "map/widgets/zkProject.h"
#include "plan/widgets/FSameByar.h"
#include "plan/zkArstider.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkSameByar.h"
#include "RbpLegendFixture.h"
#include "tools/demodata/zkDemoData.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTimer>

#include <ogrsf_frmts.h>

#include <gtest/gtest.h>

#include <functional>

using namespace mirvalo::test;

namespace {

// Runs the legend's commands for ready-made groups against small data sets written to a temporary
// folder, then compares tree captions, layer nodes, viewer layers and messages with what is
// expected. A test first writes its files, calls start() with a reference system and sometimes a
// sameby, runs one or more legend commands and reads the tree through root(), child() and texts().
// Commands are often called twice, since a group must not come back as a copy. Where a message is
// due, it is announced to ScopedScriptedQuestions before the command that shows it. Tests needing
// a fresh legend over changed files call stop() and start() again.
class RbpLegendGroupsTest : public RbpLegendFixture {
protected:
  QTreeWidgetItem *bakgrunder() const { return child(root(), QStringLiteral("Bakgrunder")); }
  // A failed ASSERT_TRUE here leaves only this helper, not the test that called it: the failure is
  // recorded and the test goes on.
  void writeDemo() {
    TzkDemoData demo;
    ASSERT_TRUE(demo.Write(data_.path())) << demo.ErrorText().toStdString();
  }
};

// A shapefile of one record: a square, or a point, with a change date when given; with the
// grazing lands' type field when asLand.
void writeOne(const QString &path, TGIS_ShapeType type, const QDate &changed = {}, bool asLand = false) {
  QDir().mkpath(QFileInfo(path).path());
  TGIS_LayerSHP lay;
  lay.Build(path, GisNoWorld(), type);
  lay.SetCSByEPSG(3006);
  // Fields are declared before the record is made. The date is set further down under the same
  // condition, so SetField never names a column that was not added.
  if (changed.isValid()) lay.AddField(QStringLiteral("AndrDatum"), TGIS_FieldType::Date, 10);
  if (asLand) lay.AddField(QStringLiteral("BetlandTyp"), TGIS_FieldType::String, 10);
  TGIS_Shape *shp = lay.CreateShape(type);
  shp->AddPart();
  if (type == TGIS_ShapeType::Point) {
    // The centre of the square below, so points and grazing lands written by this helper lie in
    // the same place.
    shp->AddPoint(TGIS_Point{405500, 6895500});
  } else {
    // Five points for four corners: the first is repeated to close the ring. They run up the left
    // side, along the top and down the right side, which is clockwise, as shapefiles want an outer
    // ring.
    for (const TGIS_Point &p : {TGIS_Point{405000, 6895000}, TGIS_Point{405000, 6896000}, TGIS_Point{406000, 6896000},
                                TGIS_Point{406000, 6895000}, TGIS_Point{405000, 6895000}})
      shp->AddPoint(p);
  }
  if (changed.isValid()) shp->SetField(QStringLiteral("AndrDatum"), changed);
  lay.SaveAll();
}

// The sameby chooser, once it is shown: every sameby ticked, then OK.
void chooseAllSameByar() {
  // The zero timer fires only once an event loop runs, which is the chooser's own. So this is
  // called before the command that opens the chooser; called after it, nobody would answer the
  // window. If another widget or none is modal when it fires, it queues itself again and looks
  // once more.
  QTimer::singleShot(0, [] {
    auto *frm = qobject_cast<TfrmSameByarRBP *>(QApplication::activeModalWidget());
    if (!frm) return chooseAllSameByar();
    frm->btnSelectAll->click();
    frm->btnOk->click();
  });
}

// Two samebyar are written, SG with points and a land, SH with a land only. Each land must then
// appear under type and season for all samebyar, and again under type and season of its own
// sameby.
TEST_F(RbpLegendGroupsTest, OtherSameByarsPlansComeOnceEachUnderFourNodesAndOnceInTheMap) {
  start();
  const QString sg = data_.file(QStringLiteral("ByarData/SG/BetesL_Indeln"));
  const QString sh = data_.file(QStringLiteral("ByarData/SH/BetesL_Indeln"));
  // This is the only date in the data, and it ends up in SG's caption, "Kalls sameby (SG),
  // 2023-04-05". SH gets the caption date 0100-01-01.
  writeOne(sg + QStringLiteral("/Punkter/Punkter.shp"), TGIS_ShapeType::Point, QDate(2023, 4, 5));
  writeOne(TzkRBPDefsPlan::BetesLandPath(sg, bltBete, atVinter), TGIS_ShapeType::Polygon);
  // The second sameby has no dated record.
  writeOne(TzkRBPDefsPlan::BetesLandPath(sh, bltBete, atVinter), TGIS_ShapeType::Polygon);
  // Both lookups return pointers that are dereferenced just below, so a missing type or season has
  // to end the test here.
  ASSERT_NE(TzkRBPDefsPlan::BetesLandsTyper().Find(bltBete), nullptr);
  ASSERT_NE(TzkRBPDefsPlan::Arstider().Find(atVinter), nullptr);
  const QString bete = TzkRBPDefsPlan::BetesLandsTyper().Find(bltBete)->Namn();
  const QString vinter = TzkRBPDefsPlan::Arstider().Find(atVinter)->Namn();
  // The second run adds the same samebyar to a tree that already has them. All expectations are
  // the same in both runs, so a doubled node or layer shows up as a failure in run 1.
  for (int run = 0; run < 2; ++run) {
    chooseAllSameByar();
    legend_->AddByar();
    QTreeWidgetItem *minaByar = child(root(), QStringLiteral("Mina byar"));
    ASSERT_NE(minaByar, nullptr);
    EXPECT_EQ(legend_->Tree()->currentItem(), minaByar);
    EXPECT_EQ(texts(minaByar), (QStringList{"Per by", "Per beteslandstyp", "Per årstid"})) << run;
    QTreeWidgetItem *perBy = child(minaByar, QStringLiteral("Per by"));
    EXPECT_EQ(texts(perBy), (QStringList{"Kalls sameby (SG), 2023-04-05", "Handölsdalens sameby (SH), 0100-01-01"})) << run;
    QTreeWidgetItem *typ = child(child(minaByar, QStringLiteral("Per beteslandstyp")), bete);
    EXPECT_EQ(texts(typ), (QStringList{"Kalls sameby (SG) bete_vinter.shp", "Handölsdalens sameby (SH) bete_vinter.shp"}));
    QTreeWidgetItem *season = child(child(minaByar, QStringLiteral("Per årstid")), vinter);
    ASSERT_NE(season, nullptr);
    // Checked before child(0) is read. Two children means one land per sameby for the winter
    // season.
    ASSERT_EQ(season->childCount(), 2);
    TGIS_Layer *lay = TzkLegend::NodeLayer(season->child(0));
    ASSERT_NE(lay, nullptr);
    // Two nodes in the views of all samebyar and two under the sameby itself, all sharing this one
    // layer object.
    EXPECT_EQ(legend_->LayerNodeCount(lay), 4);
    ASSERT_NE(perBy, nullptr);
    ASSERT_GE(perBy->childCount(), 1);
    QTreeWidgetItem *kalls = perBy->child(0);
    EXPECT_EQ(texts(kalls), (QStringList{"Inventeringspunkter", "Per beteslandstyp", "Per årstid", "Samebygräns"}));
    EXPECT_EQ(texts(child(child(kalls, QStringLiteral("Per årstid")), vinter)), QStringList{"bete_vinter.shp"});
    EXPECT_FALSE(lay->Active());
    // The points, and one grazing land per sameby: each once in the map.
    EXPECT_EQ(viewer_->Count(), 3);
  }
}

// Under "Mina byar" a land is drawn where it stands under its sameby's own season view, the
// first of its four nodes: a move in the season or type view of all the samebyar would not
// show, so it is refused with where to move it.
TEST_F(RbpLegendGroupsTest, AMoveAmongAllSameByarsLandsThatWouldNotShowIsRefused) {
  start();
  // The last argument adds the field BetlandTyp. The drop rule concerns grazing lands, and the
  // check on LayerIsBetesland further down makes sure that these layers count as such.
  for (const char *by : {"SG", "SH"})
    writeOne(TzkRBPDefsPlan::BetesLandPath(data_.file(QStringLiteral("ByarData/%1/BetesL_Indeln").arg(by)), bltBete, atVinter),
             TGIS_ShapeType::Polygon, {}, true);
  chooseAllSameByar();
  legend_->AddByar();
  const QString vinter = TzkRBPDefsPlan::Arstider().Find(atVinter)->Namn();
  QTreeWidgetItem *minaByar = child(root(), QStringLiteral("Mina byar"));
  ASSERT_NE(minaByar, nullptr);
  QTreeWidgetItem *perBy = child(minaByar, QStringLiteral("Per by"));
  QTreeWidgetItem *perArstid = child(minaByar, QStringLiteral("Per årstid"));
  QTreeWidgetItem *season = child(perArstid, vinter);
  QTreeWidgetItem *perTyp = child(minaByar, QStringLiteral("Per beteslandstyp"));
  ASSERT_TRUE(perBy && season && perTyp);
  ASSERT_EQ(perBy->childCount(), 2);
  ASSERT_EQ(season->childCount(), 2);
  ASSERT_TRUE(TzkBetesLandsTyper::LayerIsBetesland(TzkLegend::NodeLayer(season->child(0))));
  auto *tree = static_cast<TzkLegendTree *>(legend_->Tree());
  // The drop is aimed at a place in the tree, so the tree needs a size and a shown window.
  tree->setGeometry(0, 0, 300, 600);
  window_->show();
  // Expanded from the root down, because an item inside a collapsed parent has no place on screen
  // to be dragged from or dropped on.
  for (QTreeWidgetItem *g : {root(), minaByar, perArstid, season}) g->setExpanded(true);
  // The sameby's caption is read from the tree because it includes a date as well as the name.
  const QString firstBy = QStringLiteral("Mina byar/Per by/") + perBy->child(0)->text(0);
  // Captions and viewer positions are noted before any drop, and each refused drop is measured
  // against them.
  const QStringList lands = texts(season), views = texts(minaByar);
  TGIS_Layer *first = TzkLegend::NodeLayer(season->child(0));
  TGIS_Layer *second = TzkLegend::NodeLayer(season->child(1));
  const int firstAt = viewer_->IndexOf(first), secondAt = viewer_->IndexOf(second);
  ASSERT_GT(firstAt, secondAt);  // the first sameby's land drawn above
  // A single land is sent to the season view of the first sameby, with both the sameby and the
  // season in the path. The whole season view covers several samebyar and seasons, so its message
  // stops at "Mina byar/Per by".
  const struct {
    QTreeWidgetItem *moved, *target;
    QString said;
  } refused[] = {
      {season->child(0), season->child(1),
       QStringLiteral("Betesland ritas i den ordning de har under %1/Per årstid/%2: flytta dem där.").arg(firstBy, vinter)},
      {perArstid, perTyp, QStringLiteral("Betesland ritas i den ordning de har under Mina byar/Per by: flytta dem där.")},
  };
  for (const auto &c : refused) {
    SCOPED_TRACE(c.moved->text(0).toStdString() + " -> " + c.target->text(0).toStdString());
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, c.said);
    dropOn(*legend_, c.moved, c.target);
    // Neither the tree nor the drawing order may change. This also lets the next case use item
    // pointers collected before the loop.
    EXPECT_EQ(texts(season), lands);
    EXPECT_EQ(texts(minaByar), views);
    EXPECT_EQ(viewer_->IndexOf(first), firstAt);
    EXPECT_EQ(viewer_->IndexOf(second), secondAt);
  }
}

// Each case sets which of the two mosaic files exist and the user's system, 2400 for RT90 or 3006
// for SWEREF 99. Brightness 0 is expected only when the SWEREF 99 file is shown in 3006. With 2400
// and only Sat2010_SR99.ecw there, that same file gets 10.
TEST_F(RbpLegendGroupsTest, TheSatelliteMosaicFollowsTheReferenceSystem) {
  const QString rt90 = QStringLiteral("KartData/SatMosaik2010/Sat2010.ecw");
  const QString sr99 = QStringLiteral("KartData/SatMosaik2010/Sat2010_SR99.ecw");
  // Without the version of the user's system the other one is shown; the SWEREF 99 one then with
  // the RT90 brightness.
  const struct {
    int Epsg;
    bool Rt90There, Sr99There;
    const char *File;
    int Brightness;
  } cases[] = {{2400, true, true, "Sat2010.ecw", 10},
               {3006, true, true, "Sat2010_SR99.ecw", 0},
               {2400, false, true, "Sat2010_SR99.ecw", 10},
               {3006, true, false, "Sat2010.ecw", 10}};
  for (const auto &c : cases) {
    // The rounds share one data folder, so files left by the previous case are removed before this
    // case's files are written.
    QFile::remove(data_.file(rt90));
    QFile::remove(data_.file(sr99));
    // The content is no image. That is enough here, since the test looks at path, brightness and
    // active state and never refreshes the legend.
    if (c.Rt90There) data_.write(rt90, "ecw");
    if (c.Sr99There) data_.write(sr99, "ecw");
    start(c.Epsg);
    QTreeWidgetItem *group = legend_->AddBakgrunder();
    ASSERT_EQ(group, bakgrunder());
    ASSERT_EQ(texts(group), QStringList{"Satellitmosaik 2010"}) << c.Epsg;
    auto *lay = dynamic_cast<TGIS_LayerPixel *>(TzkLegend::NodeLayer(group->child(0)));
    ASSERT_NE(lay, nullptr);
    EXPECT_EQ(QFileInfo(lay->Path()).fileName(), QString::fromLatin1(c.File)) << c.Epsg;
    EXPECT_EQ(lay->Brightness(), c.Brightness) << c.Epsg;
    EXPECT_FALSE(lay->Active());
    // A second call finds the group and adds nothing.
    EXPECT_EQ(legend_->AddBakgrunder(), group);
    EXPECT_EQ(group->childCount(), 1);
    // The next case needs a new legend: the reference system is given at start, and a group
    // already in the tree would be returned as it is.
    stop();
  }
}

// A dBASE image catalogue listing one image by a path relative to it.
void writeImageCatalogue(const QString &path, const char *image) {
  // Writes just a .dbf: a layer of geometry type wkbNone has no .shp. The caller puts the image in
  // the same folder, so the bare file name is enough as its relative path.
  QDir().mkpath(QFileInfo(path).path());
  // Without registration GetDriverByName finds no driver and returns null. Calling it again is
  // harmless.
  GDALAllRegister();
  // Zero size, zero bands and GDT_Unknown ask for a vector data set. The unique_ptr closes it on
  // return, which is when the table is completely on disk.
  std::unique_ptr<GDALDataset> ds(GetGDALDriverManager()->GetDriverByName("ESRI Shapefile")
                                      ->Create(path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr));
  ASSERT_TRUE(ds);
  const char *options[] = {"ENCODING=UTF-8", nullptr};
  OGRLayer *l = ds->CreateLayer(QFileInfo(path).completeBaseName().toUtf8().constData(), nullptr, wkbNone,
                                const_cast<char **>(options));
  ASSERT_TRUE(l);
  OGRFieldDefn field("Image", OFTString);
  // 254 is the widest a dBASE text column can be, leaving room for long paths.
  field.SetWidth(254);
  l->CreateField(&field);
  OGRFeature f(l->GetLayerDefn());
  f.SetField("Image", image);
  ASSERT_EQ(l->CreateFeature(&f), OGRERR_NONE);
}

// Both sources exist at first, and the catalogue wins. Then only the catalogue is removed, while
// blad1.tif stays in its folder, so the change to Norrbotten's map shows that the catalogue
// decides and not the folder or its images.
TEST_F(RbpLegendGroupsTest, TheBlueMapComesFromTheSameBysCatalogueElseNorrbottensMap) {
  data_.write(QStringLiteral("BD/BlaKart/blakartan.ecw"), "ecw");
  start(3006, QStringLiteral("X1"));
  const QString folder = data_.file(QStringLiteral("KartData/BlåKartan - SweRef99"));
  QDir().mkpath(folder);
  // A real grid of 10 by 10 cells, hence the 100 values. No message is expected in this half,
  // unlike the one with blakartan.ecw below.
  WriteHeightGrid(folder + QStringLiteral("/blad1.tif"), 405000, 6896000, 10, 10, std::vector<float>(100, 1.f));
  writeImageCatalogue(folder + QStringLiteral("/Harjedalen reservbetesomrade.dbf"), "blad1.tif");
  QTreeWidgetItem *group = legend_->AddBakgrunder();
  ASSERT_EQ(texts(group), QStringList{"Blå kartan, Härjedalen reservbetesområde"});
  EXPECT_EQ(group->child(0)->childCount(), 1);
  // A new legend is needed, since AddBakgrunder returns a group that is already there without
  // looking at the files again.
  stop();

  QFile::remove(folder + QStringLiteral("/Harjedalen reservbetesomrade.dbf"));
  start(3006, QStringLiteral("X1"));
  ScopedScriptedQuestions questions;
  // The text is only a part of the message to come. The few bytes written to blakartan.ecw cannot
  // be read as an image, and the legend names the file when it is refreshed.
  questions->ExpectMessage(mrOk, QStringLiteral("blakartan.ecw"));
  EXPECT_EQ(texts(legend_->AddBakgrunder()), QStringList{"Blå kartan, Norrbotten"});
  legend_->Refresh();
  EXPECT_EQ(questions->PendingCount(), 0);
}

TEST_F(RbpLegendGroupsTest, BackgroundsInTableOrderAndTheUnreadableNamedOnceAtRefresh) {
  for (const char *f : {"KartData/SatMosaik2016/SatMosaik2016.ttkps", "KartData/SatMosaik2000/norra_norrland_SW99.ecw",
                        "KartData/SatMosaik2000/mellansverige_SW99.ecw", "KartData/Bakgrund/Oversikskartan.ecw"})
    data_.write(QString::fromLatin1(f), "unreadable here");
  start(3006);
  // Adding the group raises no message even though none of the four files can be read. The
  // questions are scripted only after this call, just before the refresh.
  QTreeWidgetItem *group = legend_->AddBakgrunder();
  EXPECT_EQ(texts(group), (QStringList{"Satellitmosaik 2016", "Satellitmosaik 2000, norra Sverige",
                                       "Satellitmosaik 2000, mellersta Sverige", "Översiktskarta"}));
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, QStringLiteral("SatMosaik2016.ttkps"));
  legend_->Refresh();
  // One message for four unreadable files: the expected text names the first, and the loop below
  // looks for the other three in the same text.
  ASSERT_EQ(questions->Asked().size(), 1u);
  const QString told = questions->Asked()[0].Text;
  for (const char *name : {"norra_norrland_SW99.ecw", "mellansverige_SW99.ecw", "Oversikskartan.ecw"})
    EXPECT_TRUE(told.contains(QLatin1String(name))) << told.toStdString();
  // The tree keeps them.
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->childCount(), 4);
}

// The demonstration's own sameby is chosen at start, so the border has an owner. The second call
// must select the existing node rather than add another, and the viewer must hold one layer.
TEST_F(RbpLegendGroupsTest, TheOwnBorderIsAddedOnceAndSelected) {
  writeDemo();
  start(3006, TzkDemoData::ExtId());
  legend_->AddByGrans();
  legend_->AddByGrans();
  const TzkSameBy *by = zkRBPDefs->SameBy();
  ASSERT_NE(by, nullptr);
  // Composed as the legend writes it, name and then identifier in brackets, so the test depends on
  // no fixed name.
  const QString caption = by->Namn() + " (" + by->ExtId() + ")";
  EXPECT_EQ(texts(root()).count(caption), 1);
  QTreeWidgetItem *node = child(root(), caption);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(legend_->Tree()->currentItem(), node);
  TGIS_Layer *lay = TzkLegend::NodeLayer(node);
  ASSERT_NE(lay, nullptr);
  EXPECT_TRUE(lay->Active());
  EXPECT_EQ(viewer_->Count(), 1);
}

// The same demonstration data as above but no sameby given at start. The border's data being there
// is not enough, and the tree stays empty.
TEST_F(RbpLegendGroupsTest, TheOwnBorderNeedsASameBy) {
  writeDemo();
  start(3006);
  legend_->AddByGrans();
  ASSERT_NE(root(), nullptr);
  EXPECT_EQ(root()->childCount(), 0);
}

// The project is made by the legend itself: a group with one theme is built, saved and closed.
// What AddSMHI2018 then shows can only come from the saved project.
TEST_F(RbpLegendGroupsTest, SMHI2018OpensItsProjectAsAGroupOnce) {
  start();
  QDir().mkpath(data_.file(QStringLiteral("kartdata/SMHI/2018")));
  const QString shp = data_.file(QStringLiteral("kartdata/SMHI/2018/Temperatur.shp"));
  writeOne(shp, TGIS_ShapeType::Polygon);
  // The project as the update installs it: a group saved alone.
  QTreeWidgetItem *saved = new QTreeWidgetItem(root(), QStringList{QStringLiteral("SMHI 2018")});
  legend_->AddThemeSingle(shp, saved);
  legend_->Refresh();
  // SaveAsGroup is handed the tree and a path but no item, so the group to save is made the
  // current one first.
  legend_->Tree()->setCurrentItem(saved);
  const QString P = defs_->MyAppFiles() + QStringLiteral("/Projekt/SMHI.mvp");
  QDir().mkpath(QFileInfo(P).path());
  legend_->Project()->SaveAsGroup(legend_->Tree(), P);
  // Empties the tree, and the pointer saved must not be used after this. The group is looked up
  // anew by its caption below.
  legend_->Close();
  ASSERT_NE(root(), nullptr);
  ASSERT_EQ(root()->childCount(), 0);

  legend_->AddSMHI2018();
  legend_->AddSMHI2018();
  EXPECT_EQ(texts(root()), QStringList{"SMHI 2018"});
  QTreeWidgetItem *group = child(root(), QStringLiteral("SMHI 2018"));
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->childCount(), 1);
  TGIS_Layer *lay = TzkLegend::NodeLayer(group->child(0));
  ASSERT_NE(lay, nullptr);
  EXPECT_NE(viewer_->IndexOf(lay), -1);
}

TEST_F(RbpLegendGroupsTest, SMHIThemesNotInstalledTellHowToInstallThem) {
  // The 2018 project without its data folder; a snow folder without the scenario files.
  data_.write(QStringLiteral("KartData/SMHI/2021/Snö/annat.shp"), "x");
  start();
  QDir().mkpath(defs_->MyAppFiles() + QStringLiteral("/Projekt"));
  // Opening for writing creates an empty file, and the temporary QFile closes it at the end of the
  // statement. The project is thus present while the data it needs is not.
  QFile(defs_->MyAppFiles() + QStringLiteral("/Projekt/SMHI.mvp")).open(QIODevice::WriteOnly);
  // Lambdas, not member function pointers: GCC's undefined-behaviour checks misread the call
  // through such a pointer here and stop the test.
  const std::pair<std::function<void()>, const char *> cases[] = {
      {[this] { legend_->AddSMHI2018(); }, "SMHI data kan installeras via Mirvalo uppdatering"},
      {[this] { legend_->AddSMHISnow(); }, "SMHI snödata kan installeras via Mirvalo uppdatering"}};
  // Both commands run on the same legend. That works because each must leave the root without
  // children, as checked at the end of each round.
  for (const auto &[add, text] : cases) {
    ScopedScriptedQuestions questions;
    // The snow text has a letter outside ASCII, so it is decoded as UTF-8.
    questions->ExpectMessage(mrOk, QString::fromUtf8(text));
    add();
    EXPECT_EQ(questions->PendingCount(), 0) << text;
    ASSERT_NE(root(), nullptr) << text;
    EXPECT_EQ(root()->childCount(), 0) << text;
  }
}

// The user's own square is on the map and zoomed into before the public data comes. Adding the
// data must not move the view.
TEST_F(RbpLegendGroupsTest, PublicDataOnAMapThatShowsSomethingKeepsItsExtent) {
  writeDemo();
  writeOne(data_.file(QStringLiteral("egen.shp")), TGIS_ShapeType::Polygon);
  start(3006);
  legend_->AddThemeSingle(data_.file(QStringLiteral("egen.shp")), root());
  legend_->Refresh();
  // A part 200 by 200 of the square's 1000 by 1000, so a zoom to the layer or to all the data
  // would be noticed.
  const TGIS_Extent before = GisExtent(405200, 6895200, 405400, 6895400);
  viewer_->SetVisibleExtent(before);
  // Read back from the viewer, since it need not show exactly the extent asked for. The later
  // comparison is with what was really shown.
  const TGIS_Extent shown = viewer_->VisibleExtent();
  legend_->AddPublicData();
  const TGIS_Extent after = viewer_->VisibleExtent();
  EXPECT_NEAR(after.XMin, shown.XMin, 1e-6);
  EXPECT_NEAR(after.YMax, shown.YMax, 1e-6);
  EXPECT_NEAR(after.XMax, shown.XMax, 1e-6);
  // The demonstration's release is the public VAZAVEZA group.
  bool vazaveza = false;
  // Only the start of the caption is compared, because more text follows it.
  for (const QString &t : texts(root())) vazaveza = vazaveza || t.startsWith(QStringLiteral("VAZAVEZA (LstGIS.demo)"));
  EXPECT_TRUE(vazaveza) << texts(root()).join(", ").toStdString();
}

// An empty map this time, with one background that cannot be read. The relief keeps its node all
// the same, next to the borders.
TEST_F(RbpLegendGroupsTest, PublicDataBringsTheBordersAndTheBackgroundsAndLetsTheViewerPaint) {
  writeDemo();
  data_.write(QStringLiteral("KartData/Bakgrund/rsohill1500.tif"), "no tiff");
  start(3006);
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, QStringLiteral("rsohill1500.tif"));
  legend_->AddPublicData();
  // The test never calls Refresh, so the message about the unreadable relief has to come from
  // within AddPublicData.
  EXPECT_EQ(questions->PendingCount(), 0);
  QTreeWidgetItem *group = bakgrunder();
  ASSERT_NE(group, nullptr);
  EXPECT_TRUE(group->isExpanded());
  EXPECT_EQ(texts(group), QStringList{"Höjdrelief"});
  EXPECT_NE(child(root(), QStringLiteral("Samebyar")), nullptr) << texts(root()).join(", ").toStdString();
  // The command must end with the viewer unlocked and the splash window hidden, also when a
  // background failed on the way. A lock left behind would keep the map from painting.
  EXPECT_FALSE(viewer_->IsLocked());
  EXPECT_FALSE(defs_->SplashForm()->isVisible());
}

}  // namespace
