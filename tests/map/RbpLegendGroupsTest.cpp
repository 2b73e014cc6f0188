// The plan table of contents' ready-made groups: the backgrounds per reference system, the own
// border that is not added twice, the SMHI themes that are not installed, and the public data set.
#include "core/FInstallSplash.h"
#include "kit/GisLayerPixel.h"
#include "kit/GisLayerVector.h"
#include "map/rbpLegend.h"
#include "plan/zkSameByar.h"
#include "RbpLegendFixture.h"
#include "tools/demodata/zkDemoData.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

// Runs the ready-made groups on real folders: a test writes files under data_, calls start(), lets
// the legend add a group and reads the result back from tree nodes, their layers and the scripted
// messages. Files are written first because the legend looks for them when a group is added.
// TearDown stops the legend, so a test calls stop() itself just to start again with other
// settings.
class RbpLegendGroupsTest : public RbpLegendFixture {
protected:
  // Null until the group exists, since child() finds nodes by their text.
  QTreeWidgetItem *bakgrunder() const { return child(root(), QStringLiteral("Bakgrunder")); }
  // A failed ASSERT here returns from this helper alone; the calling test records the failure but
  // runs on.
  void writeDemo() {
    TzkDemoData demo;
    ASSERT_TRUE(demo.Write(data_.path())) << demo.ErrorText().toStdString();
  }
};

TEST_F(RbpLegendGroupsTest, TheSatelliteMosaicFollowsTheReferenceSystem) {
  data_.write(QStringLiteral("KartData/SatMosaik2010/Sat2010.ecw"), "ecw");
  data_.write(QStringLiteral("KartData/SatMosaik2010/Sat2010_SR99.ecw"), "ecw");
  // Both files are present in each case, so the choice can come only from the reference system:
  // 2400 takes Sat2010.ecw with brightness 10, 3006 takes the _SR99 file with 0.
  const struct {
    int Epsg;
    const char *File;
    int Brightness;
  } cases[] = {{2400, "Sat2010.ecw", 10}, {3006, "Sat2010_SR99.ecw", 0}};
  for (const auto &c : cases) {
    start(c.Epsg);
    QTreeWidgetItem *group = legend_->AddBakgrunder();
    // Two nulls would pass here, but texts() of a null node is empty and the next line then ends
    // the test.
    ASSERT_EQ(group, bakgrunder());
    ASSERT_EQ(texts(group), QStringList{"Satellitmosaik 2010"}) << c.Epsg;
    auto *lay = dynamic_cast<TGIS_LayerPixel *>(TzkLegend::NodeLayer(group->child(0)));
    ASSERT_NE(lay, nullptr);
    EXPECT_EQ(QFileInfo(lay->Path()).fileName(), QString::fromLatin1(c.File)) << c.Epsg;
    EXPECT_EQ(lay->Brightness(), c.Brightness) << c.Epsg;
    // The background is added switched off.
    EXPECT_FALSE(lay->Active());
    // A second call finds the group and adds nothing.
    EXPECT_EQ(legend_->AddBakgrunder(), group);
    EXPECT_EQ(group->childCount(), 1);
    // The next start() overwrites the raw legend_ and viewer_ pointers, so the old legend and
    // window must be gone by then.
    stop();
  }
}

TEST_F(RbpLegendGroupsTest, BackgroundsInTableOrderAndTheUnreadableNamedOnceAtRefresh) {
  for (const char *f : {"KartData/SatMosaik2016/SatMosaik2016.ttkps", "KartData/SatMosaik2000/norra_norrland_SW99.ecw",
                        "KartData/SatMosaik2000/mellansverige_SW99.ecw", "KartData/Bakgrund/Oversikskartan.ecw"})
    data_.write(QString::fromLatin1(f), "unreadable here");
  start(3006);
  QTreeWidgetItem *group = legend_->AddBakgrunder();
  EXPECT_EQ(texts(group), (QStringList{"Satellitmosaik 2016", "Satellitmosaik 2000, norra Sverige",
                                       "Satellitmosaik 2000, mellersta Sverige", "Översiktskarta"}));
  // Scripted only now: adding the four files must not ask anything, the complaint belongs to
  // Refresh.
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, QStringLiteral("SatMosaik2016.ttkps"));
  legend_->Refresh();
  // Four unreadable files give one message. The script above matches the first file's name and the
  // loop below looks for the other three.
  ASSERT_EQ(questions->Asked().size(), 1u);
  const QString told = questions->Asked()[0].Text;
  for (const char *name : {"norra_norrland_SW99.ecw", "mellansverige_SW99.ecw", "Oversikskartan.ecw"})
    EXPECT_TRUE(told.contains(QLatin1String(name))) << told.toStdString();
  // The tree keeps them.
  EXPECT_EQ(group->childCount(), 4);
}

TEST_F(RbpLegendGroupsTest, TheOwnBorderIsAddedOnceAndSelected) {
  writeDemo();
  start(3006, TzkDemoData::ExtId());
  // The second call must find the node of the first; the counts below check both the tree and the
  // viewer for a double.
  legend_->AddByGrans();
  legend_->AddByGrans();
  const TzkSameBy *by = zkRBPDefs->SameBy();
  ASSERT_NE(by, nullptr);
  // The caption is rebuilt from the sameby itself, so the test does not depend on the demo data's
  // wording.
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

TEST_F(RbpLegendGroupsTest, TheOwnBorderNeedsASameBy) {
  writeDemo();
  // The demo data is there as in the test above; only the "SameBy" setting is left out, so that
  // alone must stop the border from being added.
  start(3006);
  legend_->AddByGrans();
  EXPECT_EQ(root()->childCount(), 0);
}

TEST_F(RbpLegendGroupsTest, SMHIThemesNotInstalledTellHowToInstallThem) {
  // The 2018 project without its data folder; a snow folder without the scenario files.
  data_.write(QStringLiteral("KartData/SMHI/2021/Snö/annat.shp"), "x");
  start();
  // This has to follow start(), because the folder is asked of defs_.
  QDir().mkpath(defs_->MyAppFiles() + QStringLiteral("/Projekt"));
  QFile(defs_->MyAppFiles() + QStringLiteral("/Projekt/SMHI.mvp")).open(QIODevice::WriteOnly);
  const std::pair<void (TrbpLegend::*)(), const char *> cases[] = {
      {&TrbpLegend::AddSMHI2018, "SMHI data kan installeras via Mirvalo uppdatering"},
      {&TrbpLegend::AddSMHISnow, "SMHI snödata kan installeras via Mirvalo uppdatering"}};
  for (const auto &[add, text] : cases) {
    // A fresh script for each case, so a message left over from one cannot satisfy the other.
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, QString::fromUtf8(text));
    (legend_->*add)();
    EXPECT_EQ(questions->PendingCount(), 0) << text;
    EXPECT_EQ(root()->childCount(), 0) << text;
  }
}

TEST_F(RbpLegendGroupsTest, PublicDataBringsTheBordersAndTheBackgroundsAndLetsTheViewerPaint) {
  writeDemo();
  data_.write(QStringLiteral("KartData/Bakgrund/rsohill1500.tif"), "no tiff");
  start(3006);
  ScopedScriptedQuestions questions;
  // The file is no real TIFF, so its name is reported, yet its node "Höjdrelief" stays in the
  // group.
  questions->ExpectMessage(mrOk, QStringLiteral("rsohill1500.tif"));
  legend_->AddPublicData();
  EXPECT_EQ(questions->PendingCount(), 0);
  QTreeWidgetItem *group = bakgrunder();
  ASSERT_NE(group, nullptr);
  EXPECT_TRUE(group->isExpanded());
  EXPECT_EQ(texts(group), QStringList{"Höjdrelief"});
  EXPECT_NE(child(root(), QStringLiteral("Samebyar")), nullptr) << texts(root()).join(", ").toStdString();
  // Adding the data must leave the viewer unlocked and the splash window closed, or the map would
  // stay unpainted.
  EXPECT_FALSE(viewer_->IsLocked());
  EXPECT_FALSE(defs_->SplashForm()->isVisible());
}

}  // namespace
