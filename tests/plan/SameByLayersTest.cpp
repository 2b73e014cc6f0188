/*
 * Proves that a demo plan on disk has the right files and that a layer set can find and open them
 * again. Two tests look at the demo's own output, through the shapefile class and through the
 * ogrinfo program; the rest let TzkSameByLayers search a plan root and then inspect the slots it
 * filled. The plan under demoFolder() is shared, so tests that remove files write a plan of their
 * own into a TempDir. Apart from the ogrinfo test, each one creates PlanDefs first and keeps it
 * alive to its end.
 */
#include "kit/GisCS.h"
#include "kit/GisLayerHandle.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisParams.h"
#include "plan/zkPlanFields.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkSameByar.h"
#include "plan/zkSameByLayers.h"
#include "PlanDemoFolder.h"
#include "PlanTestSupport.h"
#include "TestSupport.h"
#include "tools/demodata/zkDemoData.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <iostream>

#include <gtest/gtest.h>

using mirvalo::test::demoFolder;
using mirvalo::test::TempDir;

TEST(DemoData, WritesACompletePlanAndRefusesToOverwrite) {
  mirvalo::test::PlanDefs defs;
  const QString root = TzkDemoData::PlanRoot(demoFolder());
  TGIS_LayerSHP bete;
  bete.SetPath(TzkRBPDefsPlan::BetesLandPath(root, bltBete, atVinter));
  bete.Open();
  // Must stop the test on a mismatch, because the loop indexes FldsBetesLand by the layer's own
  // field count. Order counts as well: field i has to bear the name of entry i.
  ASSERT_EQ(bete.FieldCount(), int(FldsBetesLand.size()));
  for (int i = 0; i < bete.FieldCount(); ++i) EXPECT_EQ(bete.FieldInfo(i).Name, QString::fromLatin1(FldsBetesLand[size_t(i)].Name));
  ASSERT_NE(bete.CS(), nullptr);
  EXPECT_EQ(bete.CS()->EPSG(), 3006);
  int shapes = 0;
  for (TGIS_Shape *shp : bete.Loop()) {
    ++shapes;
    EXPECT_EQ(shp->GetFieldAsInteger(QStringLiteral("Sameby_Id")), TzkDemoData::IntId());
    // A GUID in braces has 38 characters: 32 hexadecimal digits, 4 hyphens and 2 braces.
    EXPECT_EQ(shp->GetFieldAsString(QStringLiteral("GUID")).size(), 38);
  }
  EXPECT_EQ(shapes, 2);
  EXPECT_TRUE(QFile::exists(root + QStringLiteral("/X1.arstider")));
  EXPECT_TRUE(QFile::exists(root + QStringLiteral("/Punkter/Punkter.img/Bjornberget1_1.jpg")));
  EXPECT_TRUE(QFile::exists(root + QStringLiteral("/Replica/Replica.shp")));

  // A new object knows nothing of an earlier write, so the refusal has to come from what already
  // lies in the folder.
  TzkDemoData again;
  EXPECT_FALSE(again.Write(demoFolder()));
  EXPECT_TRUE(again.ErrorText().contains(QStringLiteral("skrivs inte över")));
}

TEST(DemoData, OgrinfoAcceptsTheFiles) {
  const QString ogrinfo = QStandardPaths::findExecutable(QStringLiteral("ogrinfo"));
  if (ogrinfo.isEmpty()) GTEST_SKIP() << "ogrinfo is not installed";
  const QString root = TzkDemoData::PlanRoot(demoFolder());
  // Every folder of shapefiles as one data set, with the number of layers it must list.
  const std::vector<std::pair<QString, int>> folders{
      {root + QStringLiteral("/nyckel"), 8}, {root + QStringLiteral("/karn"), 8},   {root + QStringLiteral("/bete"), 8},
      {root + QStringLiteral("/atgard"), 8}, {root + QStringLiteral("/lagutn"), 8}, {root + QStringLiteral("/Punkter"), 1},
      {root + QStringLiteral("/Replica"), 1}, {TzkDemoData::BoundaryFolder(demoFolder()), 2}};
  // The runs go side by side; each takes a while to load its reference-system data.
  std::vector<std::unique_ptr<QProcess>> runs;
  // QProcess can be neither copied nor moved, hence the pointers. start() returns without waiting
  // for the program to end, which is what lets the runs overlap.
  for (const auto &f : folders) {
    runs.push_back(std::make_unique<QProcess>());
    runs.back()->start(ogrinfo, {QStringLiteral("-ro"), QStringLiteral("-so"), QStringLiteral("-al"), f.first});
  }
  for (size_t i = 0; i < folders.size(); ++i) {
    SCOPED_TRACE(folders[i].first.toStdString());
    QProcess &p = *runs[i];
    // The processes keep running while an earlier one is waited for, so the waits do not add up. A
    // failed wait leaves the test, and the destructors end the remaining runs.
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const int count = folders[i].second;
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(out.count(QStringLiteral("Layer name:")), count);
    // The counts must agree: a folder of 8 layers has to show 8 layer names and 8 reference
    // systems, so one layer without its system is enough to fail.
    EXPECT_EQ(out.count(QStringLiteral("PROJCRS[\"SWEREF99 TM\"")), count) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("ERROR"))) << out.toStdString();
  }
}

TEST(SameByLayers, FillsFromAPlanFolder) {
  mirvalo::test::PlanDefs defs;
  const QString root = TzkDemoData::PlanRoot(demoFolder());
  TzkSameByLayers set;
  // The slots exist before any search: 5 rows of 8 seasons, with null standing for a layer that is
  // not open.
  ASSERT_EQ(set.arrLay().size(), 5u);
  ASSERT_EQ(set.arrLay()[0].size(), 8u);
  EXPECT_TRUE(set.Search4Layers(root));
  EXPECT_TRUE(set.Log().isEmpty());
  ASSERT_NE(set.layInvPkt(), nullptr);
  EXPECT_TRUE(TzkRBPDefsPlan::LayerIsInvPunkt(set.layInvPkt()));
  EXPECT_EQ(QDir(set.InvImgDir()).absolutePath(), QDir(root + QStringLiteral("/Punkter/Punkter.img")).absolutePath());
  EXPECT_TRUE(set.ArsTidDoc().endsWith(QString::fromUtf8("/proj_rbrplan/Årstider Harjedalen reservbetesomrade.rtf")));
  TGIS_LayerVector *karnHost = set.Layer(bltKarn, atHost);
  ASSERT_NE(karnHost, nullptr);
  EXPECT_TRUE(karnHost->Path().endsWith(QStringLiteral("karn/karn_host.shp")));
  ASSERT_NE(karnHost->CS(), nullptr);
  EXPECT_EQ(karnHost->CS()->EPSG(), 3006);
  // karnHost points to a layer the set frees here, so it must not be used below; the slot is asked
  // anew instead.
  set.ResetLayers();
  EXPECT_EQ(set.Layer(bltKarn, atHost), nullptr);
  EXPECT_EQ(set.layInvPkt(), nullptr);
}

// The set owns the layers it opened from a folder: ResetLayers frees them, and so does its end.
TEST(SameByLayers, TheLayersOpenedFromAFolderGoWithTheSet) {
  mirvalo::test::PlanDefs defs;
  const QString root = TzkDemoData::PlanRoot(demoFolder());
  for (const bool reset : {true, false}) {
    SCOPED_TRACE(reset ? "ResetLayers" : "the set's end");
    // The handles are declared outside the inner block because they have to outlive the set to
    // report what became of its layers.
    std::vector<TGIS_LayerHandle> opened;
    {
      TzkSameByLayers set;
      ASSERT_TRUE(set.Search4Layers(root));
      opened.emplace_back(set.layInvPkt());
      for (const auto &row : set.arrLay())
        for (TGIS_LayerVector *lay : row) opened.emplace_back(lay);
      if (reset) set.ResetLayers();
    }
    // 5 rows of 8 layers make 40, and the inventory point layer is the 41st.
    ASSERT_EQ(opened.size(), 41u);
    for (const TGIS_LayerHandle &h : opened) EXPECT_TRUE(h.Gone());
  }
}

TEST(SameByLayers, AFolderWithAMissingFileIsIncomplete) {
  mirvalo::test::PlanDefs defs;
  TempDir tmp;
  TzkDemoData demo;
  ASSERT_TRUE(demo.Write(tmp.path()));
  const QString root = TzkDemoData::PlanRoot(tmp.path());
  // A shapefile is a group of files with one base name, so karn_host is removed extension by
  // extension.
  for (const QString &ext : TGIS_LayerSHP::CompanionExtensions())
    QFile::remove(root + QStringLiteral("/karn/karn_host") + ext);
  // With the document both in the root and beside it, the one beside it counts.
  QFile(root + QString::fromUtf8("/Årstid Renbete.rtf")).open(QIODevice::WriteOnly);
  // The temporary QFile closes at the end of the statement and leaves an empty document, which is
  // enough as the test compares paths and not content.
  QFile(QFileInfo(root).absolutePath() + QString::fromUtf8("/Årstid Renbete.rtf")).open(QIODevice::WriteOnly);
  TzkSameByLayers set;
  // A missing layer makes the result false but is not logged, and it does not keep the other
  // slots, such as karn in summer, from being filled.
  EXPECT_FALSE(set.Search4Layers(root));
  EXPECT_TRUE(set.Log().isEmpty());
  EXPECT_EQ(set.Layer(bltKarn, atHost), nullptr);
  ASSERT_NE(set.Layer(bltKarn, atSommar), nullptr);
  EXPECT_TRUE(set.Layer(bltKarn, atSommar)->Path().endsWith(QStringLiteral("karn_sommar.shp")));
  EXPECT_EQ(set.ArsTidDoc(), QFileInfo(root).absolutePath() + QString::fromUtf8("/Årstid Renbete.rtf"));
  set.ResetLayers();
}


// A plan on a read-only medium with a file that has no .prj: the file gets its system in memory
// by its digits, the search ends well and its folder is as it was.
TEST(SameByLayers, AFileWithoutPrjOnAReadOnlyMediumIsReadAndLeftAsItWas) {
  mirvalo::test::PlanDefs defs;
  TempDir tmp;
  TzkDemoData demo;
  ASSERT_TRUE(demo.Write(tmp.path()));
  const QString root = TzkDemoData::PlanRoot(tmp.path());
  const QString karn = root + QStringLiteral("/karn");
  ASSERT_TRUE(QFile::remove(karn + QStringLiteral("/karn_host.prj")));
  // Taken after the .prj is removed and before the search, so that a difference at the end can
  // only stem from what happens in between.
  const std::string before = mirvalo::test::folderState(karn);
  // Declared after tmp and therefore destroyed before it, so the folder is released before the
  // temporary directory goes.
  mirvalo::test::ScopedReadOnlyFolder readOnly(karn);
  // Where the write protection has no effect the test still goes on: the comparison at the end
  // holds the search to leaving the folder alone.
  if (!readOnly.CannotWrite()) std::cout << "the folder can still be written: " << readOnly.Reason().toStdString() << "\n";
  TzkSameByLayers set;
  EXPECT_TRUE(set.Search4Layers(root));
  EXPECT_TRUE(set.Log().isEmpty()) << set.Log().join(u'\n').toStdString();
  TGIS_LayerVector *karnHost = set.Layer(bltKarn, atHost);
  ASSERT_NE(karnHost, nullptr);
  ASSERT_NE(karnHost->CS(), nullptr);
  EXPECT_EQ(karnHost->CS()->EPSG(), 3006);
  // The layers are let go before the folder is compared, so that anything written on closing would
  // show up too.
  set.ResetLayers();
  EXPECT_EQ(mirvalo::test::folderState(karn), before);
}
