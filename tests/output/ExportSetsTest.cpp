// The export set of one sameby: its default output names per mode, the export folder it
// remembers, the style sidecars it hands on, and pieces of clipped cores that keep the core's own
// fields, and the repair of polygons entering a collection.
#include "OutputTestSupport.h"
#include "core/zkDefs.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkSameByar.h"
#include "TestSupport.h"
#include "tools/demodata/zkDemoData.h"

#include <QDir>
#include <QFile>

#include <set>

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

// Each test gets its own temporary folder and plan definitions set up on it for EPSG 3006, the
// system that the hand-made layers below also use.
class ExportSetsTest : public ::testing::Test {
protected:
  TempDir data_;
  // Stays after data_: members are built in declaration order, and this one already needs the
  // folder's path. Destruction runs the other way, so the folder outlives the definitions.
  PlanDefs defs_{data_.path(), 3006};
};

TEST_F(ExportSetsTest, DefaultNamesPerModeUnderTheExportFolder) {
  const QString D = data_.file(QStringLiteral("ut"));
  QDir().mkpath(D);
  zkDefs->SetExportDir(D);
  TzkRBPExportSameBy set;
  // Without a sameby there is no name to build from, so even a mode that yields a path further
  // down gives an empty string.
  EXPECT_EQ(set.DefaultOutDirName(emInternal, QStringLiteral("20210305.080709")), QString());  // no sameby yet
  // The 12 shows up in the Betessyn and LavInv names; X1 is in none of the expected names.
  TzkSameBy by(QStringLiteral("Exempelby"), QStringLiteral("X1"), 12);
  set.SetBy(&by);
  const QString s = QStringLiteral("20210305.080709");
  const struct {
    TRBPExportMode Mode;
    QString Name;
  } cases[] = {{emExternal, D + "/Exempelby.20210305.080709"},
               {emInternal, D + "/Exempelby.20210305.080709"},
               {emKML, D + "/Exempelby.20210305.080709.kml"},
               {emReport, D + "/Exempelby.20210305.080709.pdf"},
               {emBetesSyn, D + "/Betessyn12 Exempelby.20210305.080709.zip"},
               {emLavInv, D + "/LavInv12 Exempelby.20210305.080709.zip"},
               {emNone, QString()}};
  for (const auto &c : cases) EXPECT_EQ(set.DefaultOutDirName(c.Mode, s), c.Name) << int(c.Mode);
  EXPECT_FALSE(set.GPS());
  EXPECT_FALSE(set.GPSFromLegend());
  EXPECT_FALSE(set.GPSFromDB());
}

// SetOutDirName also moves the shared export folder in zkDefs. The three steps build on each
// other, since the last one expects the folder that the second left behind.
TEST_F(ExportSetsTest, OutputNameRemembersItsFolderOrTheFolderItLiesIn) {
  const QString chosen = data_.file(QStringLiteral("valt"));
  QDir().mkpath(chosen);
  TzkRBPExportSameBy set;
  set.SetOutDirName(chosen);
  EXPECT_EQ(set.OutDirName(), chosen);
  EXPECT_EQ(zkDefs->ExportDir(), chosen);
  // A file (or folder still to be made) in an existing folder: that folder.
  const QString other = data_.file(QStringLiteral("annat"));
  QDir().mkpath(other);
  // The .kml itself is not created. Its parent exists, so the export folder moves from "valt" to
  // "annat".
  set.SetOutDirName(other + QStringLiteral("/Exempelby.20210305.080709.kml"));
  EXPECT_EQ(zkDefs->ExportDir(), other);
  // Nowhere that exists: the export folder stays.
  set.SetOutDirName(data_.file(QStringLiteral("finns/inte/alls")));
  // Neither the path nor its parent "finns/inte" exists, so "annat" from the step before must
  // remain.
  EXPECT_EQ(zkDefs->ExportDir(), other);
}

TEST_F(ExportSetsTest, StyleSidecarOfTheFirstPlanFileOfTheKind) {
  TzkDemoData demo;
  ASSERT_TRUE(demo.Write(data_.path())) << demo.ErrorText().toStdString();
  TzkRBPExportSameBy set;
  ASSERT_TRUE(set.Search4Layers(TzkDemoData::PlanRoot(data_.path())));
  const TGIS_LayerVector *sommar = set.Layer(bltKarn, atSommar);
  ASSERT_NE(sommar, nullptr);
  // The sidecar lies beside the plan file under the same base name. completeBaseName drops just
  // the last suffix, so "a.b.shp" would give "a.b.avl".
  const QString avl = QFileInfo(sommar->Path()).dir().filePath(QFileInfo(sommar->Path()).completeBaseName() + ".avl");
  QFile f(avl);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("[Mirvalo]\n");
  f.close();
  // Canonical paths make two spellings of one file compare equal. The canonical path of a missing
  // file is empty, so an empty answer from GetAVL cannot match the sidecar just written.
  EXPECT_EQ(QFileInfo(set.GetAVL(esKarn)).canonicalFilePath(), QFileInfo(avl).canonicalFilePath());
  // Just the core layer was given a sidecar, so the other kinds must answer empty and not borrow
  // that one.
  for (TRBPExportShapeFile es : {esTrakt, esNyckel, esAtgard, esLagUtn, esInvPkt, esBetesSyn, esLavInv})
    EXPECT_EQ(set.GetAVL(es), QString()) << int(es);
  set.ResetLayers();
}

// The season byte: bit n chooses the season of ordinal n; 0 chooses none and is refused.
TEST_F(ExportSetsTest, BuildTakesOnlyTheChosenSeasonsAndRefusesNone) {
  TzkDemoData demo;
  ASSERT_TRUE(demo.Write(data_.path())) << demo.ErrorText().toStdString();
  TzkRBPExportSameBy set;
  ASSERT_TRUE(set.Search4Layers(TzkDemoData::PlanRoot(data_.path())));
  // Rebuilds the same set for the given bits and gathers the distinct seasons of its tracts, cores
  // and keys; shapes without a season are passed over. The check inside is an EXPECT because the
  // fatal ASSERT macros cannot be used in a function that returns a value.
  const auto seasons = [&set](int bits) {
    std::set<int> found;
    EXPECT_TRUE(set.Build(bits));
    for (TzkRBPExportShapes *shapes : {set.ShapesBete(), set.ShapesKarn(), set.ShapesNyckel()})
      for (int i = 0; i < shapes->Count(); ++i)
        if (const TzkArstid *at = shapes->ShapeGet(i)->Arstid()) found.insert(int(at->Arstid()));
    return found;
  };
  // A season of ordinal 3, for example, would contribute 1 << 3 = 8.
  const int winter = (1 << atForVinter) | (1 << atVinter) | (1 << atVarVinter);
  // The declarators run from left to right, so the build with all seasons comes last and leaves
  // the collections filled for the refused build below.
  const std::set<int> chosen = seasons(winter), all = seasons(kArstiderAlla);
  // An empty result would let the loop below pass without checking anything.
  EXPECT_FALSE(chosen.empty());
  for (int at : chosen) EXPECT_NE(winter & (1 << at), 0) << at;
  EXPECT_TRUE(all.count(int(atSommar)));
  EXPECT_GT(all.size(), chosen.size());
  // Cleared so that the log compared below holds just what the refused build writes.
  set.Log().clear();
  EXPECT_FALSE(set.Build(0));
  // Refusal also empties the collections: the shapes of the previous build must not linger.
  EXPECT_EQ(set.ShapesBete()->Count() + set.ShapesKarn()->Count() + set.ShapesNyckel()->Count(), 0);
  EXPECT_EQ(set.Log(), QStringList{QStringLiteral("Välj minst en årstid")});
  set.ResetLayers();
}

// A core piece carries the fields of the core layer (its reasons and grazing types), which the
// tract layer does not have.
TEST_F(ExportSetsTest, ClippedPiecesKeepTheCoresOwnFields) {
  // Tract and core get the same season, because clipping does not pair shapes of different
  // seasons.
  const TzkArstid *vinter = TzkRBPDefsPlan::Arstider().Find(atVinter);
  TGIS_LayerVector tracts, cores;
  for (TGIS_LayerVector *lay : {&tracts, &cores}) {
    lay->Build(QString(), GisNoWorld(), TGIS_ShapeType::Polygon);
    lay->SetCSByEPSG(3006);
    lay->AddField(QStringLiteral("Namn"), TGIS_FieldType::String, 80, 0);
  }
  // The one difference between the two layers, and the field that the test is about.
  cores.AddField(QStringLiteral("Typ_Orsak"), TGIS_FieldType::String, 80, 0);
  // The layer owns the shape that it creates; the returned pointer is for filling in and passing
  // on, not for deleting.
  const auto add = [](TGIS_LayerVector &lay, const std::vector<TGIS_Point> &ring, const QString &namn) {
    TGIS_Shape *shp = lay.CreateShape(TGIS_ShapeType::Polygon);
    shp->AddPart();
    for (const TGIS_Point &p : ring) shp->AddPoint(p);
    shp->SetField(QStringLiteral("Namn"), namn);
    return shp;
  };
  TzkRBPExportShapes bete, karn;
  bete.Add(add(tracts, rect(0, 0, 1000, 1000), QStringLiteral("trakt")), vinter, nullptr);
  TGIS_Shape *core = add(cores, rect(500, 500, 1500, 1500), QStringLiteral("kärna"));
  core->SetField(QStringLiteral("Typ_Orsak"), QStringLiteral("11 12"));
  karn.Add(core, vinter, nullptr);
  // The pieces go into the argument: each tract in bete receives its share of the cores as child
  // shapes.
  ASSERT_TRUE(karn.Clip(&bete));
  ASSERT_EQ(bete.ShapeGet(0)->Shapes()->Count(), 1);
  const TGIS_Shape *piece = bete.ShapeGet(0)->Shapes()->ShapeGet(0)->Shape();
  ASSERT_NE(piece, nullptr);
  // The squares overlap from 500 to 1000 on both axes, so 500 x 500 = 250000.
  EXPECT_NEAR(piece->Area(), 250000, 1e-6);
  EXPECT_EQ(piece->GetFieldAsString(QStringLiteral("Namn")), QStringLiteral("kärna"));
  // A piece made with the tract layer's fields would have nowhere to keep this value.
  EXPECT_EQ(piece->GetFieldAsString(QStringLiteral("Typ_Orsak")), QStringLiteral("11 12"));
}

// A valid polygon enters as it stands, a self-crossing one repaired (its area judged after the
// repair), and one that is too small after the repair stays out.
TEST_F(ExportSetsTest, AddedPolygonsAreRepairedBeforeTheAreaLimit) {
  TGIS_LayerVector lay;
  lay.Build(QString(), GisNoWorld(), TGIS_ShapeType::Polygon);
  lay.SetCSByEPSG(3006);
  lay.AddField(QStringLiteral("Namn"), TGIS_FieldType::String, 80, 0);
  struct Case {
    const char *name;
    std::vector<TGIS_Point> ring;
    bool kept;
    double area;
    int points;
  };
  const std::vector<TGIS_Point> square = rect(0, 0, 100, 100);
  // The large bow tie crosses itself at (50, 50) and becomes two triangles of 2500 each, 5000 in
  // all. The small one gives 2 x 400 = 800, which is under the limit. Both halves wind in opposite
  // directions, so the signed area before the repair is 0 and would say nothing about the real
  // size. A point count of 0 means that the count is not checked.
  const std::vector<Case> cases = {
      {"valid", square, true, 10000, int(square.size())},
      {"bow tie", {{0, 0}, {100, 100}, {100, 0}, {0, 100}, {0, 0}}, true, 5000, 0},
      {"small bow tie", {{0, 0}, {40, 40}, {40, 0}, {0, 40}, {0, 0}}, false, 0, 0},
  };
  TzkRBPExportShapes shapes;
  TGIS_Topology topo;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TGIS_Shape *shp = lay.CreateShape(TGIS_ShapeType::Polygon);
    shp->AddPart();
    for (const TGIS_Point &p : c.ring) shp->AddPoint(p);
    shp->SetField(QStringLiteral("Namn"), QString::fromLatin1(c.name));
    // A shape may enter without a season. The result is null when the collection refuses the
    // polygon.
    const TzkRBPExportShape *item = shapes.Add(shp, nullptr, nullptr);
    ASSERT_EQ(item != nullptr, c.kept);
    if (!item) continue;
    EXPECT_NEAR(item->Shape()->Area(), c.area, 1e-6);
    // Validity is asked of the shape that the collection holds, not of the one handed in.
    EXPECT_TRUE(topo.IsValid(*item->Shape()));
    if (c.points) {
      EXPECT_EQ(item->Shape()->GetNumPoints(), c.points);
    }
    EXPECT_EQ(item->Shape()->GetFieldAsString(QStringLiteral("Namn")), QString::fromLatin1(c.name));
  }
  // One collection serves all the cases, so the valid square and the large bow tie remain.
  EXPECT_EQ(shapes.Count(), 2);
}

}  // namespace
