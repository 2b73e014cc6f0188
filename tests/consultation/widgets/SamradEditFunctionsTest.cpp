// The consultation family's controller and its split of an area by a drawn line: the function
// list, the candidates of the split, the new half's server id and the family's own history.
#include "consultation/widgets/zkSamrad.h"
#include "consultation/zkSamradHistory.h"
#include "consultation/zkSamradLayerCheck.h"
#include "core/zkDefs.h"
#include "plan/zkRBPDefs.h"
#include "editing/zkEditHistory.h"
#include "editing/widgets/zkEditSketch.h"
#include "kit/GisCS.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"
#include "plan/zkPlanFields.h"
#include "platform/Registry.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using mirvalo::test::ScopedScriptedQuestions;
using mirvalo::test::TempDir;

namespace {

// Adding this offset lets the tests write small coordinates: at(50, 120) is (500050, 7000120), a
// realistic position in EPSG 3006, which the conversion to another reference system in the last
// test needs.
constexpr double X0 = 500000, Y0 = 7000000;

TGIS_Point at(double x, double y) { return {X0 + x, Y0 + y}; }

// Gives a closed ring: the first corner is repeated as the fifth point. With y upwards the corners
// run clockwise.
std::vector<TGIS_Point> box(double x0, double y0, double x1, double y1) {
  return {at(x0, y0), at(x0, y1), at(x1, y1), at(x1, y0), at(x0, y0)};
}

// Fixture for the split tests. SetUp points the program at a temporary data folder and a viewer of
// its own, areas() fills that viewer with layers, and the function under test gets only a sketch,
// so it must find its candidates through the viewer registered with defs. Both histories are
// reached through global functions and outlive a test, hence the clearing.
struct SamradSplit : ::testing::Test {
  TempDir data;
  std::unique_ptr<TzkRBPDefs> defs;
  std::unique_ptr<TGIS_ViewerWnd> viewer;

  void SetUp() override {
    {
      // The data root is written, and the registry object gone, before defs is made, so that
      // nothing defs reads can come from another data folder.
      TRegistry reg;
      reg.OpenKey(QStringLiteral("\\Software\\Mirvalo"), true);
      reg.WriteString(QStringLiteral("DataRoot"), data.path());
    }
    defs = std::make_unique<TzkRBPDefs>(nullptr);
    defs->SetRefSysEPSG(3006);
    defs->SetUserName(QStringLiteral("Áilu"));
    viewer = std::make_unique<TGIS_ViewerWnd>();
    defs->SetViewer(viewer.get(), viewer.get());
    // The tests compare the history counts with exact numbers, so transactions left by an earlier
    // test would make them fail.
    SamradHistory()->Clear();
    EditHistory()->Clear();
  }
  void TearDown() override {
    SamradHistory()->Clear();
    // defs outlives the viewer by a line, so its pointers to the viewer are taken away before the
    // viewer is destroyed.
    defs->SetViewer(nullptr, nullptr);
    viewer.reset();
    defs.reset();
  }

  // A consultation layer of the map with one area per ring, IDs 1, 2, ...
  TGIS_LayerVector *areas(const QString &name, const std::vector<std::vector<TGIS_Point>> &rings, int epsg = 3006) {
    // The viewer takes over the layer at the end, so the returned pointer is valid only until
    // viewer->Close() or the viewer's destruction.
    auto lay = std::make_unique<TGIS_LayerVector>();
    lay->SetName(name);
    lay->Build({}, GisNoWorld(), TGIS_ShapeType::Polygon);
    zkAddFlds(*lay, FldsSamrad);
    lay->SetCSByEPSG(epsg);
    int id = 0;
    for (const auto &ring : rings) {
      TGIS_Shape *shp = lay->CreateShape(TGIS_ShapeType::Polygon);
      shp->AddPart();
      for (const TGIS_Point &p : ring) shp->AddPoint(p);
      // The increment must come before the next line, which uses the same id: the first ring gets
      // ID 1 and SamradRef "A 1".
      shp->SetField(QStringLiteral("ID"), ++id);
      shp->SetField(QStringLiteral("SamradRef"), QStringLiteral("A %1").arg(id));
    }
    return viewer->Add(std::move(lay));
  }
  static int count(TGIS_LayerVector &lay) {
    int n = 0;
    // Null entries and shapes without geometry are left out, so an area taken away by an undo does
    // not count.
    for (TGIS_Shape *s : lay.Loop()) n += s && !s->IsEmpty() ? 1 : 0;
    return n;
  }
};

}  // namespace

TEST_F(SamradSplit, TheControllerListsItsFiveFunctionsInCodeOrder) {
  TzkSamrad samrad;
  TzkValueList list;
  samrad.PopulateStrings4Func(list);
  // The comparison covers order as well as texts and codes, so a new function has to be added here
  // at its place in the list.
  const TzkValueList expected = {{"Skapa nytt samråd", sfNewSamrad},
                                 {"Ändra befintligt samråd: geometri och beskrivning", sfShapeEdit},
                                 {"Ändra befintligt samråd: beskrivning", sfShapeEditAttr},
                                 {"Dela befintligt samråd", sfShapeSplit},
                                 {"Radera befintligt samråd", sfShapeDelete}};
  EXPECT_EQ(list, expected);
  EXPECT_TRUE(samrad.FuncName(sfNone).isEmpty());
  EXPECT_TRUE(samrad.FuncName(17).isEmpty());
  samrad.SetFunction(sfShapeSplit);
  EXPECT_EQ(samrad.FuncCurrent(), samrad.FuncSplit());
  // An unknown code must clear the current function. The split function was current just before,
  // so keeping the old one would show here.
  samrad.SetFunction(42);
  EXPECT_EQ(samrad.FuncCurrent(), nullptr);
  // The new, edit and edit-description functions work on the edit layers, the others not.
  EXPECT_EQ(samrad.FuncNew()->EditLayers(), samrad.EditLayers());
  EXPECT_EQ(samrad.FuncShapeEditAttr()->EditLayers(), samrad.EditLayers());
  EXPECT_EQ(samrad.FuncSplit()->EditLayers(), nullptr);
  EXPECT_EQ(samrad.FuncDelete()->EditLayers(), nullptr);
}

TEST_F(SamradSplit, OnlyTheOneAreaCrossedExactlyTwiceIsSplit) {
  struct Case {
    const char *name;
    std::vector<TGIS_Point> line;
    // Also gives the expected result of the search: 0 or more means that it succeeds and that this
    // layer gains one area.
    int splitLayer;  // -1: nothing split
  };
  // Layer 0: A (0..100) and B (200..300) side by side; layer 1: C, a U-shaped area (400..600)
  // whose two arms a horizontal line crosses four times.
  const std::vector<TGIS_Point> u = {at(400, 0), at(400, 100), at(450, 100), at(450, 30), at(550, 30),
                                     at(550, 100), at(600, 100), at(600, 0), at(400, 0)};
  // Expected crossings: x = 50 meets A at y = 0 and y = 100. The grazing line then passes above
  // both areas and enters B at y = 100 but ends inside it, which is one crossing and no candidate.
  // The line y = 50 meets A at x = 0 and 100 and B at 200 and 300, two candidates, so neither is
  // split. The line y = 60 meets C at x = 400, 450, 550 and 600.
  const Case cases[] = {
      {"twice through A", {at(50, -20), at(50, 120)}, 0},
      {"twice through A, grazing B once", {at(50, -20), at(50, 120), at(250, 120), at(250, 50)}, 0},
      {"twice through A and twice through B", {at(-20, 50), at(320, 50)}, -1},
      {"four times through C", {at(380, 60), at(620, 60)}, -1},
      {"through nothing", {at(-20, 500), at(320, 500)}, -1},
  };
  for (const Case &c : cases) {
    SamradHistory()->Clear();
    // Removes the layers of the previous case, which would otherwise be candidates too.
    viewer->Close();
    TGIS_LayerVector *lays[] = {areas("samrad", {box(0, 0, 100, 100), box(200, 0, 300, 100)}), areas("samrad2", {u})};
    TzkSamrad samrad;
    TzkEditSketch sketch;
    sketch.SetShapeType(TGIS_ShapeType::Arc);
    for (const TGIS_Point &p : c.line) sketch.VertexAddLast(p, false);
    TGIS_Shape *p1 = nullptr, *p2 = nullptr;
    const bool ok = samrad.FuncSplit()->Search4Polys(sketch, p1, p2);
    EXPECT_EQ(ok, c.splitLayer >= 0) << c.name << ": " << samrad.FuncSplit()->FailReason().toStdString();
    // Layer 0 starts with A and B, so a split makes three areas and a refusal leaves two.
    EXPECT_EQ(count(*lays[0]), c.splitLayer == 0 ? 3 : 2) << c.name;
    EXPECT_EQ(count(*lays[1]), 1) << c.name;
    // One transaction of the consultation history, none of the plan's.
    EXPECT_EQ(SamradHistory()->Count(), ok ? 1 : 0) << c.name;
    EXPECT_EQ(EditHistory()->Count(), 0) << c.name;
    if (!ok) continue;
    ASSERT_NE(p2, nullptr);
    EXPECT_EQ(p1->GetFieldAsInteger(QStringLiteral("ID")), 1) << c.name;
    // A client installation's new half is one the server has not seen.
    EXPECT_EQ(p2->GetFieldAsInteger(QStringLiteral("ID")), -999) << c.name;
    // The new half takes over the reference of the area it came from; only its ID differs as a new
    // area's.
    EXPECT_EQ(p2->GetFieldAsString(QStringLiteral("SamradRef")), "A 1") << c.name;
    EXPECT_EQ(p2->GetFieldAsString(QStringLiteral("AndrAv")), "Áilu") << c.name;
    // The line x = 50 cuts the square of 10000 m² into two halves of 5000, so nothing may be lost
    // or counted twice along the cut.
    EXPECT_NEAR(p1->Area() + p2->Area(), 100.0 * 100.0, 1e-6) << c.name;
    // Undo gives the area back whole.
    SamradHistory()->UnDoCurrent();
    EXPECT_EQ(count(*lays[0]), 2) << c.name;
  }
  viewer->Close();
}

TEST_F(SamradSplit, AnAreaInAnotherReferenceSystemIsNotSplitAndTheUserIsTold) {
  const auto sweref = TGIS_CSFactory::ByEPSG(3006), rt90 = TGIS_CSFactory::ByEPSG(2400);
  std::vector<TGIS_Point> ring;
  // The square is converted to EPSG 2400 so that it covers the same ground as box(0, 0, 100, 100).
  // The line would cross it twice, and only the layer's reference system stands in the way of a
  // split.
  for (const TGIS_Point &p : box(0, 0, 100, 100)) ring.push_back(sweref->ToCS(*rt90, p));
  TGIS_LayerVector *lay = areas("samrad", {ring}, 2400);
  TzkSamrad samrad;
  TzkEditSketch sketch;
  sketch.SetShapeType(TGIS_ShapeType::Arc);
  for (const TGIS_Point &p : {at(50, -20), at(50, 120)}) sketch.VertexAddLast(p, false);
  TGIS_Shape *p1 = nullptr, *p2 = nullptr;
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, QStringLiteral("Prova att byta referenssystem via Mirvalo inställningar samt starta om Mirvalo"));
    EXPECT_FALSE(samrad.FuncSplit()->Search4Polys(sketch, p1, p2));
    // Nothing pending means that the message was really shown; a silent refusal would leave it
    // waiting.
    EXPECT_EQ(questions->PendingCount(), 0);
  }
  EXPECT_EQ(count(*lay), 1);
  EXPECT_EQ(SamradHistory()->Count(), 0);
  viewer->Close();
}
