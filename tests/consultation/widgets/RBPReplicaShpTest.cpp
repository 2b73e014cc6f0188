// The plan's deletion log with the editable layers: which deletions it records, reverting without a
// log file, and a save, revert and paste cycle on shapefiles of a plan folder.
#include "consultation/zkConsultationHooks.h"
#include "consultation/zkRBPReplicaShp.h"
#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "plan/zkRBPDefs.h"
#include "editing/zkClipBoardShape.h"
#include "editing/widgets/zkEditLayers.h"
#include "editing/widgets/zkEditSketch.h"
#include "editing/widgets/zkEditingHooksInstall.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"
#include "plan/zkPlanHooks.h"
#include "platform/Registry.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>

using mirvalo::test::ScopedRestore;

namespace {

// The data folder is new for each test and is named as DataRoot before defs is made, so the plan
// folder that defs gives lies inside it. keep is declared first and so destroyed last: the global
// hooks that SetUp installs over are put back after defs, viewer and data have gone.
struct DeletionLog : ::testing::Test {
  ScopedRestore<TzkDefsHooks, TzkRBPDefsHooks, TzkEditLayersHooks> keep{zkDefsHooks(), zkRBPDefsHooks(),
                                                                        zkEditLayersHooks()};
  mirvalo::test::TempDir data;
  TGIS_ViewerWnd viewer;
  std::unique_ptr<TzkRBPDefs> defs;
  QString plan;

  void SetUp() override {
    {
      TRegistry reg;
      reg.OpenKey(QStringLiteral("\\Software\\Mirvalo"), true);
      reg.WriteString(QStringLiteral("DataRoot"), data.path());
    }
    zkEditingHooksInstall();
    zkPlanHooksInstall();
    zkConsultationHooksInstall();
    defs = std::make_unique<TzkRBPDefs>(nullptr);
    defs->SetUserName("Ante");
    defs->SetViewer(&viewer, &viewer);
    viewer.resize(400, 200);
    viewer.SetVisibleExtent(GisExtent(0, 0, 400, 200));
    plan = defs->Env()->DataRoot4RBRPlanMinBy();
    QDir().mkpath(plan);
  }
  void TearDown() override { defs.reset(); }

  // A saved shapefile of the plan folder with the plan's identity fields and, for areas, a cause.
  std::unique_ptr<TGIS_LayerSHP> planLayer(const QString &name, TGIS_ShapeType type, const QStringList &extra) {
    // The file on disk is empty when this returns: shapes the caller adds later are in memory
    // until it calls SaveAll itself.
    auto lay = std::make_unique<TGIS_LayerSHP>();
    lay->SetUseConfig(false);
    lay->Build(plan + "/" + name, GisNoWorld(), type);
    lay->AddField("ID", TGIS_FieldType::Float, 10);
    lay->AddField("GUID", TGIS_FieldType::String, 38);
    for (const QString &f : extra) lay->AddField(f, TGIS_FieldType::String, 20);
    lay->SaveAll();
    return lay;
  }
  // Draws a closed 10 by 10 square with its smallest corner at (x, y), so the area is 100 and the
  // middle lies at (x + 5, y + 5); both figures are expected further down. id is a QVariant so
  // that a test can also pass no value.
  TGIS_Shape *area(TGIS_LayerVector &lay, double x, double y, QVariant id, const QString &guid) {
    TGIS_Shape *shp = lay.CreateShape(TGIS_ShapeType::Polygon);
    for (const TGIS_Point &p : std::initializer_list<TGIS_Point>{{x, y}, {x, y + 10}, {x + 10, y + 10}, {x + 10, y}, {x, y}})
      shp->AddPoint(p);
    shp->SetField("ID", id);
    shp->SetField("GUID", guid);
    return shp;
  }
  // Opens the file through a layer of its own, so the number tells what was saved and not what
  // another open layer holds in memory.
  int count(const QString &path) {
    TGIS_LayerSHP lay;
    lay.SetPath(path);
    lay.Open();
    int n = 0;
    for (TGIS_Shape *shp : lay.Loop()) n += shp ? 1 : 0;
    return n;
  }
};

} // namespace

// Whether a deletion was logged is seen from GetLastUid, which goes up by one for a logged shape
// and stays for the others. Layer and ID both decide: bete_var.shp and Punkter.shp are logged and
// annat.shp is not, and within bete_var.shp the ID must be there and differ from -999, while 0 is
// logged.
TEST_F(DeletionLog, RecordsDeletedPlanRecordsThatHaveAServerId) {
  auto bete = planLayer("bete_var.shp", TGIS_ShapeType::Polygon, {"Typ_Orsak"});
  auto punkter = planLayer("Punkter.shp", TGIS_ShapeType::Point, {"Namn", "Yta", "BetesTyp"});
  auto annat = planLayer("annat.shp", TGIS_ShapeType::Polygon, {"Namn"});
  TGIS_Shape *punkt = punkter->CreateShape(TGIS_ShapeType::Point);
  punkt->AddPoint(GisPoint(7, 8));
  punkt->SetField("ID", 3);
  punkt->SetField("GUID", "{punkt}");

  struct Case {
    const char *name;
    TGIS_Shape *shp;
    bool logged;
    TGIS_Point at{};
    QString file{};
  };
  const std::vector<Case> cases = {
      {"grazing land with id 57", area(*bete, 0, 0, 57, "{57}"), true, {5, 5}, "bete_var.shp"},
      {"grazing land the server has not numbered", area(*bete, 20, 0, -999, "{ny}"), false},
      {"grazing land with id 0", area(*bete, 40, 0, 0, "{0}"), true, {45, 5}, "bete_var.shp"},
      {"grazing land without an id", area(*bete, 60, 0, QVariant(), "{tom}"), false},
      {"inventory point", punkt, true, {7, 8}, "Punkter.shp"},
      {"another layer's area", area(*annat, 0, 0, 12, "{annat}"), false},
  };
  TzkRBPReplicaShp log(plan);
  EXPECT_FALSE(log.IsOpened()) << "no log file yet";
  for (const Case &c : cases) {
    const TGIS_Uid before = log.GetLastUid();
    // NowAsGMT counts days, so 86400 turns it into seconds. The lower limit is rounded down to a
    // whole second because the logged time is read back from text, which may have dropped the
    // fraction and would then lie before an exact t0.
    const double t0 = std::floor(TzkDefs::NowAsGMT() * 86400) / 86400;
    log.DoDelete(c.shp);
    const double t1 = TzkDefs::NowAsGMT();
    ASSERT_EQ(log.GetLastUid(), before + (c.logged ? 1 : 0)) << c.name;
    if (!c.logged) continue;
    const TGIS_Shape *p = log.GetShape(log.GetLastUid());
    ASSERT_NE(p, nullptr) << c.name;
    EXPECT_EQ(p->GetFirstPoint(), c.at) << c.name;
    EXPECT_EQ(p->GetFieldAsFloat("ID"), c.shp->GetFieldAsFloat("ID")) << c.name;
    EXPECT_EQ(p->GetFieldAsString("GUID"), c.shp->GetFieldAsString("GUID")) << c.name;
    EXPECT_EQ(p->GetFieldAsInteger("Change"), 2) << c.name;
    EXPECT_EQ(p->GetFieldAsString("FileName"), c.file) << c.name;
    EXPECT_EQ(p->GetFieldAsString("AndradAv"), "Ante") << c.name;
    const double when = TzkDefs::StringToDateTime(p->GetFieldAsString("AndradDen"));
    EXPECT_GE(when, t0) << c.name;
    EXPECT_LE(when, t1) << c.name;
  }
  // Saved as the editable layers save it, the log is a point file of the six fields.
  log.RecalcExtent();
  log.SaveAll();
  const QString path = TzkRBPReplicaShp::LogPath(plan);
  EXPECT_EQ(count(path), 3);
  TzkRBPReplicaShp again(plan);
  ASSERT_TRUE(again.IsOpened());
  QStringList names;
  for (int i = 0; i < again.FieldCount(); ++i) names << again.FieldInfo(i).Name;
  EXPECT_EQ(names, QStringList({"ID", "GUID", "Change", "FileName", "AndradAv", "AndradDen"}));
  const auto info = mirvalo::test::ogrinfoSummary(path);
  if (info.Ran) {
    EXPECT_EQ(info.ExitCode, 0) << info.Err.toStdString();
    EXPECT_TRUE(info.Out.contains("Geometry: Point")) << info.Out.toStdString();
  }
}

// The set has no layers and the folder has no log, yet RevertAll leaves a Replica that knows its
// path.
TEST_F(DeletionLog, RevertingWithoutALogFileMakesTheLogObjectAndNoFile) {
  TzkEditLayers set;
  set.RevertAll();
  ASSERT_NE(set.Replica(), nullptr);
  EXPECT_FALSE(set.Replica()->IsOpened());
  EXPECT_FALSE(set.Replica()->MustSave());
  EXPECT_FALSE(QFileInfo::exists(TzkRBPReplicaShp::LogPath(plan)));
  EXPECT_EQ(set.Replica()->Path(), TzkRBPReplicaShp::LogPath(plan));
}

// Three rounds on one file: a logged deletion that is saved, one that is reverted, and a pasted
// copy that is saved. The file goes from two records to one and back to two.
TEST_F(DeletionLog, SaveRevertAndPasteOnThePlansShapefiles) {
  auto bete = planLayer("bete_var.shp", TGIS_ShapeType::Polygon, {"Typ_Orsak"});
  TGIS_Shape *numbered = area(*bete, 0, 0, 57, "{57}");
  area(*bete, 50, 0, -999, "{ny}");
  bete->SaveAll();
  const QString file = bete->Path();

  TzkEditLayers set;
  TzkEditLayer *e = set.Add(bete.get());
  // Fetched again by uid, since the pointer from area() was taken before SaveAll and Add.
  numbered = bete->GetShape(1);
  ASSERT_NE(numbered, nullptr);
  ASSERT_NE(set.Replica(), nullptr);
  // Logged before Delete, while the shape still has the ID, GUID and place that the log copies.
  set.Replica()->DoDelete(numbered);
  numbered->Delete();
  EXPECT_TRUE(set.SaveAll());
  EXPECT_EQ(count(file), 1);
  EXPECT_EQ(count(TzkRBPReplicaShp::LogPath(plan)), 1);
  const QStringList copies = QDir(plan + "/RBPBck").entryList({"bete_var_*.shp"}, QDir::Files);
  ASSERT_EQ(copies.size(), 1);
  EXPECT_EQ(count(plan + "/RBPBck/" + copies[0]), 2) << "the copy is of the files before the save";

  // A delete that is reverted leaves the layer and the log as they were saved.
  TGIS_Shape *unnumbered = bete->GetShape(2);
  // uid 2 still names the remaining record in the open layer, although it is now the only one in
  // the file.
  ASSERT_NE(unnumbered, nullptr);
  set.Replica()->DoDelete(unnumbered);
  unnumbered->Delete();
  set.RevertAll();
  EXPECT_FALSE(set.HasEdits());
  ASSERT_NE(bete->GetShape(2), nullptr);
  EXPECT_FALSE(bete->GetShape(2)->IsDeleted());

  // The remaining area copied and pasted as a new one, without its identity.
  TzkClipBoardShape().Assign(bete->GetShape(2));
  TGIS_Shape *pasted = e->CreateShape();
  pasted->SetField("ID", -999);
  pasted->SetField("GUID", "{kopia}");
  // The second argument names the fields the paste must leave alone; the GUID set just above is
  // the one expected in the file later on.
  EXPECT_EQ(e->Sketch()->AssignFromClipboard(pasted, "GUID;ID"), "Skiss kopierad från klippbord");
  ASSERT_TRUE(e->Sketch()->SketchOk());
  // The paste fills the sketch; AssignTo carries it over to the new shape, which SaveAll then
  // writes.
  e->Sketch()->AssignTo(pasted);
  EXPECT_TRUE(set.SaveAll());
  EXPECT_EQ(count(file), 2);
  TGIS_LayerSHP reread;
  reread.SetPath(file);
  reread.Open();
  // A freshly opened layer numbers the records in file order from 1, so uid 2 is the pasted copy
  // here, whereas in bete uid 2 is the record it was copied from.
  const TGIS_Shape *copy = reread.GetShape(2);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetFieldAsString("GUID"), "{kopia}");
  EXPECT_NEAR(copy->Area(), 100, 1e-9);
  for (const QString &path : {file, TzkClipBoardShape::FileName(), plan + "/RBPBck"}) {
    const auto info = mirvalo::test::ogrinfoSummary(path);
    if (info.Ran) {
      EXPECT_EQ(info.ExitCode, 0) << path.toStdString() << info.Err.toStdString();
    }
  }
}
