// The plan's edit functions: which land a drawn line splits and what the two pieces carry, the
// new land built from an arc that leaves an existing land and comes back, and the click that
// moves or makes an inventory point. Each edit is undone through the history.
#include "editing/zkEditHistory.h"
#include "editing/widgets/zkEditSketch.h"
#include "kit/GisCS.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/GisTopology.h"
#include "kit/widgets/GisViewer.h"
#include "plan/widgets/zkEditFunctions.h"
#include "plan/zkLayersCheck.h"
#include "plan/zkSameByLayers.h"
#include "PlanTestSupport.h"
#include "TestSupport.h"
#include "tools/demodata/zkDemoData.h"

#include <QDateTime>
#include <QRegularExpression>

#include <gtest/gtest.h>

using mirvalo::test::PlanDefs;
using mirvalo::test::rect;
using mirvalo::test::ScopedScriptedQuestions;
using mirvalo::test::TempDir;

namespace {

constexpr double X0 = 500000, Y0 = 7000000;

TGIS_Point at(double x, double y) { return {X0 + x, Y0 + y}; }

std::vector<TGIS_Point> box(double x0, double y0, double x1, double y1) { return rect(X0 + x0, Y0 + y0, X0 + x1, Y0 + y1); }

// A grazing-land layer in memory, in the map when a viewer is given.
TGIS_LayerVector *landLayer(const QString &name, TGIS_ViewerWnd *viewer, std::unique_ptr<TGIS_LayerVector> &own,
                            int epsg = 3006) {
  auto lay = std::make_unique<TGIS_LayerVector>();
  lay->SetName(name);
  lay->Build({}, GisNoWorld(), TGIS_ShapeType::Polygon);
  zkAddFlds(*lay, FldsBetesLand);
  lay->SetCSByEPSG(epsg);
  if (!viewer) {
    own = std::move(lay);
    return own.get();
  }
  return viewer->Add(std::move(lay));
}

TGIS_Shape *addLand(TGIS_LayerVector &lay, const std::vector<TGIS_Point> &ring, const QString &namn = {}) {
  TGIS_Shape *shp = lay.CreateShape(TGIS_ShapeType::Polygon);
  shp->AddPart();
  for (const TGIS_Point &p : ring) shp->AddPoint(p);
  shp->SetField(QStringLiteral("Namn"), namn);
  return shp;
}

int count(TGIS_LayerVector &lay) {
  int n = 0;
  for (TGIS_Shape *s : lay.Loop()) n += s ? 1 : 0;
  return n;
}

void draw(TzkEditSketch &sketch, const std::vector<TGIS_Point> &line) {
  sketch.SketchReset();
  sketch.SetShapeType(TGIS_ShapeType::Arc);
  for (const TGIS_Point &p : line) sketch.VertexAddLast(p, false);
}

// The program-wide undo history starts and ends empty.
struct HistoryCleared {
  HistoryCleared() { EditHistory()->Clear(); }
  ~HistoryCleared() {
    EditHistory()->Clear();
    EditHistory()->SetShpPrior1(nullptr);
  }
};

// A map with the plan's definitions.
struct PlanMap : ::testing::Test {
  TempDir data;
  std::unique_ptr<PlanDefs> defs;
  std::unique_ptr<TGIS_ViewerWnd> viewer;
  HistoryCleared history;
  void SetUp() override {
    defs = std::make_unique<PlanDefs>(data.path());
    (*defs)->SetUserName(QStringLiteral("Áilu"));
    viewer = std::make_unique<TGIS_ViewerWnd>();
    (*defs)->SetViewer(viewer.get(), viewer.get());
  }
  void TearDown() override {
    (*defs)->SetViewer(nullptr, nullptr);
    viewer.reset();
    defs.reset();
  }
};

}  // namespace

TEST(EditFunctions, NameThemselvesAndTheirFunction) {
  TempDir data;
  PlanDefs defs(data.path());
  struct Case {
    std::unique_ptr<TzkEditFunction> f;
    TEditFunction func;
    const char *name;
  };
  Case cases[] = {
      {std::make_unique<TzkEditFunctionNewBetesLand>(nullptr), efNewBetesLand, "Skapa nytt betesland"},
      {std::make_unique<TzkEditFunctionNewBetesLandFromArc>(nullptr), efNewBetesLandFromArc,
       "Skapa nytt betesland i anslutning till befintligt"},
      {std::make_unique<TzkEditFunctionNewInvPkt>(nullptr), efNewInvPkt, "Skapa/ändra inventeringspunkt"},
      {std::make_unique<TzkEditFunctionBLTypArstid>(nullptr), efBLTypArstid, "Ändra beteslandstyp och/eller årstid"},
      {std::make_unique<TzkEditFunctionShapeEdit>(nullptr), efShapeEdit, "Ändra objekt: geometri och beskrivning"},
      {std::make_unique<TzkEditFunctionShapeEditAttr>(nullptr), efShapeEditAttr, "Ändra objekt: beskrivning"},
      {std::make_unique<TzkEditFunctionShapeSplit>(), efShapeSplit, "Dela objekt"},
      {std::make_unique<TzkEditFunctionShapeDelete>(), efShapeDelete, "Radera objekt"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.f->Func(), c.func);
    EXPECT_EQ(c.f->Name(), QString::fromUtf8(c.name));
  }
}

TEST_F(PlanMap, ASplitNeedsExactlyOneLandCrossedTwiceOnAnActiveLayer) {
  struct Case {
    const char *what;
    std::vector<TGIS_Point> line;
    bool secondActive;
    bool split;
    // What the reason of a refusal names, and what it must not.
    std::vector<const char *> reasonHas;
    const char *reasonLacks;
  };
  // Land A is 0..100 square, land B (another layer) 200..300 beside it, land C (A's layer) at 400..500.
  const std::vector<Case> cases = {
      {"across A, ending inside B", {at(-10, 50), at(250, 50)}, true, true, {}, ""},
      {"across A and across B", {at(-10, 50), at(310, 50)}, true, false, {"flera lager", "bete_vinter", "karn_vinter"}, "ingen"},
      {"four times across A", {at(-10, 20), at(110, 20), at(110, 40), at(-10, 40)}, true, false,
       {"bete_vinter", "4 gånger"}, "karn_vinter"},
      {"across B while its layer is off", {at(190, 50), at(310, 50)}, false, false, {"ingen yta"}, "karn_vinter"},
      {"across A and across B while B is off", {at(-10, 50), at(310, 50)}, false, true, {}, ""},
      {"across A and across C", {at(-10, 50), at(510, 50)}, false, false, {"2 ytor", "bete_vinter"}, "karn_vinter"},
      {"beside every land", {at(120, -50), at(180, -50)}, true, false, {"ingen yta"}, "_vinter"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    viewer->Close();
    std::unique_ptr<TGIS_LayerVector> none;
    TGIS_LayerVector *layA = landLayer(QStringLiteral("bete_vinter"), viewer.get(), none);
    TGIS_LayerVector *layB = landLayer(QStringLiteral("karn_vinter"), viewer.get(), none);
    addLand(*layA, box(0, 0, 100, 100), QStringLiteral("A"));
    addLand(*layB, box(200, 0, 300, 100), QStringLiteral("B"));
    addLand(*layA, box(400, 0, 500, 100), QStringLiteral("C"));
    layB->SetActive(c.secondActive);
    TzkEditSketch sketch;
    draw(sketch, c.line);
    TzkEditFunctionShapeSplit split;
    TGIS_Shape *p1 = nullptr, *p2 = nullptr;
    EXPECT_EQ(split.Search4Polys(sketch, p1, p2), c.split);
    const QString reason = split.FailReason();
    EXPECT_EQ(reason.isEmpty(), c.split) << reason.toStdString();
    for (const char *part : c.reasonHas)
      EXPECT_TRUE(reason.contains(QString::fromUtf8(part))) << reason.toStdString() << " lacks " << part;
    if (*c.reasonLacks) {
      EXPECT_FALSE(reason.contains(QString::fromUtf8(c.reasonLacks))) << reason.toStdString();
    }
    EXPECT_EQ(count(*layA), c.split ? 3 : 2);
    EXPECT_EQ(count(*layB), 1);
    EXPECT_EQ(EditHistory()->Count(), c.split ? 1 : 0);
    EditHistory()->Clear();
  }
  viewer->Close();
}

TEST_F(PlanMap, ASplitOnAClientKeepsTheLandsIdAndGivesTheNewPieceItsOwnIdentity) {
  std::unique_ptr<TGIS_LayerVector> none;
  TGIS_LayerVector *lay = landLayer(QStringLiteral("bete_vinter"), viewer.get(), none);
  const QString guid = QStringLiteral("{00000000-0000-0000-0000-000000000012}");
  TGIS_Shape *land = addLand(*lay, box(0, 0, 200, 100), QStringLiteral("Myran"));
  land->SetField(QStringLiteral("ID"), 12);
  land->SetField(QStringLiteral("GUID"), guid);
  land->SetField(QStringLiteral("Typ_Orsak"), QStringLiteral("11"));
  land->SetField(QStringLiteral("Digg_Av"), QStringLiteral("någon"));
  lay->SaveAll();
  const TGIS_Uid uid = land->Uid();

  TzkEditSketch sketch;
  draw(sketch, {at(100, -20), at(100, 120)});
  TzkEditFunctionShapeSplit split;
  TGIS_Shape *p1 = nullptr, *p2 = nullptr;
  const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
  ASSERT_TRUE(split.Search4Polys(sketch, p1, p2));
  ASSERT_TRUE(p1 && p2);
  EXPECT_EQ(p1->Uid(), uid);
  EXPECT_NE(p2->Uid(), uid);
  EXPECT_EQ(p1->GetFieldAsInteger(QStringLiteral("ID")), 12);
  EXPECT_EQ(p2->GetFieldAsInteger(QStringLiteral("ID")), -999);
  EXPECT_EQ(p1->GetFieldAsString(QStringLiteral("GUID")), guid);
  const QString guid2 = p2->GetFieldAsString(QStringLiteral("GUID"));
  EXPECT_NE(guid2, guid);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\{[0-9A-Fa-f-]{36}\\}$")).match(guid2).hasMatch()) << guid2.toStdString();
  for (TGIS_Shape *p : {p1, p2}) {
    EXPECT_EQ(p->GetFieldAsString(QStringLiteral("Namn")), QStringLiteral("Myran"));
    EXPECT_EQ(p->GetFieldAsString(QStringLiteral("Typ_Orsak")), QStringLiteral("11"));
    EXPECT_NEAR(p->GetFieldAsFloat(QStringLiteral("Area")), 1.0, 1e-6);
    EXPECT_NEAR(p->Area(), 10000, 1e-6);
    EXPECT_EQ(p->GetFieldAsString(QStringLiteral("Digg_Av")), QStringLiteral("Áilu"));
    EXPECT_GE(p->GetFieldAsDateTime(QStringLiteral("Datum")).date(), before.date());
  }
  EXPECT_NEAR(p1->Area() + p2->Area(), 20000, 1e-6);
  EXPECT_FALSE(p1->Relate(*p2, QStringLiteral("T********")));

  // One undo gives the whole land back and takes the new piece away.
  const TGIS_Uid uid2 = p2->Uid();
  EditHistory()->UnDoCurrent();
  TGIS_Shape *back = lay->GetShape(uid);
  ASSERT_NE(back, nullptr);
  EXPECT_NEAR(back->Area(), 20000, 1e-6);
  EXPECT_EQ(back->GetFieldAsString(QStringLiteral("Digg_Av")), QStringLiteral("någon"));
  ASSERT_NE(lay->GetShape(uid2), nullptr);
  EXPECT_TRUE(lay->GetShape(uid2)->IsDeleted());
  viewer->Close();
}

TEST_F(PlanMap, ASplitOnTheServerGivesTheNewPieceTheNextFreeId) {
  (*defs)->SetIsServer(true);
  std::unique_ptr<TGIS_LayerVector> none;
  TGIS_LayerVector *lay = landLayer(QStringLiteral("bete_vinter"), viewer.get(), none);
  addLand(*lay, box(0, 0, 200, 100))->SetField(QStringLiteral("ID"), 1);
  addLand(*lay, box(400, 0, 500, 100))->SetField(QStringLiteral("ID"), 2);
  TzkEditSketch sketch;
  draw(sketch, {at(100, -20), at(100, 120)});
  TzkEditFunctionShapeSplit split;
  TGIS_Shape *p1 = nullptr, *p2 = nullptr;
  ASSERT_TRUE(split.Search4Polys(sketch, p1, p2));
  ASSERT_TRUE(p1 && p2);
  EXPECT_EQ(p1->GetFieldAsInteger(QStringLiteral("ID")), 1);
  EXPECT_EQ(p2->GetFieldAsInteger(QStringLiteral("ID")), 3);
  viewer->Close();
}

TEST_F(PlanMap, ALandInAnotherReferenceSystemIsNotSplitAndTheUserIsTold) {
  std::unique_ptr<TGIS_LayerVector> none;
  TGIS_LayerVector *lay = landLayer(QStringLiteral("bete_vinter"), viewer.get(), none, 2400);
  // The land lies where the line crosses it, in RT90.
  const auto sweref = TGIS_CSFactory::ByEPSG(3006), rt90 = TGIS_CSFactory::ByEPSG(2400);
  std::vector<TGIS_Point> ring;
  for (const TGIS_Point &p : box(0, 0, 100, 100)) ring.push_back(sweref->ToCS(*rt90, p));
  addLand(*lay, ring);
  TzkEditSketch sketch;
  draw(sketch, {at(50, -20), at(50, 120)});
  TzkEditFunctionShapeSplit split;
  TGIS_Shape *p1 = nullptr, *p2 = nullptr;
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, QStringLiteral("Prova att byta referenssystem via Mirvalo inställningar"));
    EXPECT_FALSE(split.Search4Polys(sketch, p1, p2));
  }
  EXPECT_EQ(EditHistory()->Count(), 0);
  viewer->Close();
}

// The function keeps its cutting line: a map only borrows it and lets go of it with the function.
TEST_F(PlanMap, TheCuttingLineLayerIsMadeOnceAndLeavesTheMapWithItsFunction) {
  auto split = std::make_unique<TzkEditFunctionShapeSplit>();
  TGIS_LayerVector *lay = split->LayArc();
  ASSERT_NE(lay, nullptr);
  EXPECT_EQ(split->LayArc(), lay);
  EXPECT_EQ(lay->DefaultShapeType(), TGIS_ShapeType::Arc);
  lay->SetName(QStringLiteral("$SplitArc"));
  viewer->AddBorrowed(*lay);
  const TGIS_LayerHandle handle = lay->Handle();
  split.reset();
  EXPECT_TRUE(handle.Gone());
  EXPECT_EQ(viewer->Get(QStringLiteral("$SplitArc")), nullptr);
  viewer->Close();
}

// ---- a new land from an arc

TEST_F(PlanMap, AnArcOutOfALandAndBackGivesOnlyTheNewAreaBesideIt) {
  std::unique_ptr<TGIS_LayerVector> own;
  TGIS_LayerVector *lay = landLayer(QStringLiteral("bete_vinter"), nullptr, own);
  TGIS_Shape *a = addLand(*lay, box(0, 0, 100, 100));
  struct Case {
    const char *what;
    std::vector<TGIS_Point> line;
    double area;
  };
  const std::vector<Case> cases = {
      // Out through the top, round the corner and in through the right side.
      {"over a corner", {at(80, 50), at(80, 150), at(150, 150), at(150, 80), at(90, 80)}, 70 * 70 - 20 * 20},
      // Out and in through the top: the ring past index 0 and the direct one differ in size.
      {"over the top", {at(20, 90), at(20, 130), at(60, 130), at(60, 90)}, 40 * 30},
      {"over the bottom", {at(60, 10), at(60, -30), at(20, -30), at(20, 10)}, 40 * 30},
  };
  TzkEditFunctionNewBetesLandFromArc fromArc(nullptr);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TzkEditSketch sketch;
    sketch.SetLayer(lay);
    draw(sketch, c.line);
    ASSERT_NE(sketch.AsArc(), nullptr);
    const std::vector<TGIS_Point> crossings = TGIS_Topology().CrossingPoints(*sketch.AsArc(), *a);
    ASSERT_EQ(crossings.size(), 2u);
    TGIS_Shape poly(TGIS_ShapeType::Polygon);
    ASSERT_TRUE(fromArc.Search4Poly(sketch, poly));
    EXPECT_NEAR(poly.Area(), c.area, 1e-6);
    // Beside the land, sharing a stretch of its boundary.
    EXPECT_FALSE(poly.Relate(*a, QStringLiteral("T********")));
    EXPECT_TRUE(poly.Relate(*a, QStringLiteral("F***1****")));
    // The sketch now runs from crossing to crossing: the two ends inside are gone.
    EXPECT_EQ(sketch.PointFirst(), crossings[0]);
    EXPECT_EQ(sketch.PointLast(), crossings[1]);
    EXPECT_EQ(sketch.AsArc()->GetPartSize(0), int(c.line.size()));
  }
}

TEST_F(PlanMap, AnArcFromOneTouchingLandIntoTheNextTakesTheirUnion) {
  std::unique_ptr<TGIS_LayerVector> own;
  TGIS_LayerVector *lay = landLayer(QStringLiteral("bete_vinter"), nullptr, own);
  addLand(*lay, box(0, 0, 100, 100));
  addLand(*lay, box(100, 0, 200, 100));
  TzkEditSketch sketch;
  sketch.SetLayer(lay);
  draw(sketch, {at(50, 50), at(50, 150), at(150, 150), at(150, 50)});
  TzkEditFunctionNewBetesLandFromArc fromArc(nullptr);
  TGIS_Shape poly(TGIS_ShapeType::Polygon);
  ASSERT_TRUE(fromArc.Search4Poly(sketch, poly));
  EXPECT_NEAR(poly.Area(), 100 * 50, 1e-6);
  EXPECT_EQ(poly.Extent().YMin, Y0 + 100);
}

TEST_F(PlanMap, AnArcThatDoesNotComeBackMakesNoLandAndLeavesTheSketch) {
  std::unique_ptr<TGIS_LayerVector> own;
  TGIS_LayerVector *lay = landLayer(QStringLiteral("bete_vinter"), nullptr, own);
  addLand(*lay, box(0, 0, 100, 100));
  const std::vector<std::vector<TGIS_Point>> lines = {
      {at(50, 50), at(50, 150), at(150, 150)},            // ends outside
      {at(150, 50), at(150, 150)},                        // never meets the land
      {at(20, 50), at(20, 150), at(60, 150), at(60, 50), at(60, -50), at(80, -50), at(80, 50)},   // four crossings
  };
  TzkEditFunctionNewBetesLandFromArc fromArc(nullptr);
  for (const auto &line : lines) {
    TzkEditSketch sketch;
    sketch.SetLayer(lay);
    draw(sketch, line);
    TGIS_Shape poly(TGIS_ShapeType::Polygon);
    EXPECT_FALSE(fromArc.Search4Poly(sketch, poly));
    EXPECT_TRUE(poly.IsEmpty());
    ASSERT_NE(sketch.AsArc(), nullptr);
    EXPECT_EQ(sketch.AsArc()->GetPartSize(0), int(line.size()));
  }
}

// ---- inventory points

TEST_F(PlanMap, AClickNearAPointMovesItAndFartherAwayMakesANewOne) {
  std::unique_ptr<TGIS_LayerVector> own = std::make_unique<TGIS_LayerVector>();
  TGIS_LayerVector *lay = own.get();
  lay->Build({}, GisNoWorld(), TGIS_ShapeType::Point);
  zkAddFlds(*lay, FldsInvPunkt);
  lay->SetCSByEPSG(3006);
  TGIS_Shape *pkt = lay->CreateShape(TGIS_ShapeType::Point);
  pkt->AddPoint(at(0, 0));
  pkt->SetField(QStringLiteral("Namn"), QStringLiteral("P1"));
  lay->SaveAll();

  TzkEditFunctionNewInvPkt inv(nullptr);
  TzkEditSketch sketch;
  sketch.SetShapeType(TGIS_ShapeType::Point);
  sketch.SetLayer(lay);
  QString msg;
  inv.Search4Point(sketch, at(30, 0), msg);
  EXPECT_EQ(msg, QStringLiteral("Befintlig inventeringspunkt"));
  ASSERT_EQ(inv.ShapeEdit(), pkt);
  EXPECT_EQ(pkt->GetFirstPoint(), at(30, 0));
  ASSERT_TRUE(inv.ShpSaved());
  EXPECT_EQ(inv.ShpSaved()->GetFirstPoint(), at(0, 0));
  EXPECT_EQ(sketch.PointFirst(), at(30, 0));

  inv.Search4Point(sketch, at(90, 0), msg);
  EXPECT_EQ(msg, QStringLiteral("Ny inventeringspunkt"));
  EXPECT_EQ(inv.ShpSaved(), nullptr);
  ASSERT_TRUE(inv.ShapeEdit());
  EXPECT_NE(inv.ShapeEdit(), pkt);
  EXPECT_EQ(inv.ShapeEdit()->Layer(), lay);
  EXPECT_EQ(sketch.PointFirst(), at(90, 0));
  EXPECT_EQ(pkt->GetFirstPoint(), at(30, 0));
}

TEST(EditFunctions, TheInventorySearchDistanceGoesThroughWholePixels) {
  struct Case {
    double zoom;   // pixels per map unit
    double dist;
  };
  for (const Case &c : {Case{0, 50}, Case{0.5, 50}, Case{0.013, 1 / 0.013}, Case{0.05, 60}, Case{0.003, 0}}) {
    SCOPED_TRACE(c.zoom);
    EXPECT_NEAR(TzkEditFunctionNewInvPkt::SearchDistance(c.zoom), c.dist, 1e-9);
  }
}

// ---- on the demonstration plan

TEST_F(PlanMap, OnTheDemoPlanALandIsSplitAndTheUndoRestoresIt) {
  TzkDemoData demo;
  ASSERT_TRUE(demo.Write(data.path())) << demo.ErrorText().toStdString();
  TzkSameByLayers layers;
  ASSERT_TRUE(layers.Search4Layers(TzkDemoData::PlanRoot(data.path())));
  // The first land that a line through it from west to east crosses twice.
  const TGIS_Topology topo;
  std::unique_ptr<TGIS_Shape> land;
  std::vector<TGIS_Point> line;
  for (const auto &row : layers.arrLay())
    for (TGIS_LayerVector *l : row)
      for (TGIS_Shape *s : l->Loop()) {
        if (land) break;
        const TGIS_Extent ext = s->Extent();
        const double y = s->PointOnShape().Y;
        TGIS_Shape arc(TGIS_ShapeType::Arc);
        arc.AddPoint(GisPoint(ext.XMin - 10, y));
        arc.AddPoint(GisPoint(ext.XMax + 10, y));
        if (topo.CrossingPoints(arc, *s).size() != 2) continue;
        land = s->CreateCopy();
        line = {arc.GetPoint(0, 0), arc.GetPoint(0, 1)};
      }
  ASSERT_TRUE(land);
  std::unique_ptr<TGIS_LayerVector> none;
  TGIS_LayerVector *lay = landLayer(QStringLiteral("demo"), viewer.get(), none);
  TGIS_Shape *inMap = lay->AddShape(*land);
  lay->SaveAll();
  const double whole = inMap->Area();
  TzkEditSketch sketch;
  draw(sketch, line);
  TzkEditFunctionShapeSplit split;
  TGIS_Shape *p1 = nullptr, *p2 = nullptr;
  ASSERT_TRUE(split.Search4Polys(sketch, p1, p2));
  ASSERT_TRUE(p1 && p2);
  EXPECT_NEAR(p1->Area() + p2->Area(), whole, whole * 1e-9);
  EXPECT_EQ(p2->GetFieldAsString(QStringLiteral("Namn")), land->GetFieldAsString(QStringLiteral("Namn")));
  const TGIS_Uid uid1 = p1->Uid(), uid2 = p2->Uid();
  EditHistory()->UnDoCurrent();
  ASSERT_NE(lay->GetShape(uid1), nullptr);
  EXPECT_NEAR(lay->GetShape(uid1)->Area(), whole, whole * 1e-9);
  ASSERT_NE(lay->GetShape(uid2), nullptr);
  EXPECT_TRUE(lay->GetShape(uid2)->IsDeleted());
  layers.ResetLayers();
  viewer->Close();
}
