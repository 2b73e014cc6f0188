// The editing core on the plan: snap layers of the edited grazing land's season first, the edited
// layer's outline, and clipping a sketch to the chosen sameby's border.
#include "editing/widgets/zkEditLayers.h"
#include "editing/widgets/zkEditSketch.h"
#include "kit/GisParams.h"
#include "kit/widgets/GisViewer.h"
#include "PlanTestSupport.h"

#include <QComboBox>

#include <gtest/gtest.h>

namespace {

using namespace mirvalo::test;

std::unique_ptr<TGIS_LayerVector> viewerLayer(const QString &file, TGIS_ShapeType type) {
  auto lay = std::make_unique<TGIS_LayerVector>();
  lay->Build({}, GisNoWorld(), type);
  lay->SetPath("/plan/" + file);
  lay->SetName(file);
  if (type == TGIS_ShapeType::Polygon) lay->AddField("Typ_Orsak", TGIS_FieldType::String, 10);
  return lay;
}

}  // namespace

TEST(EditLayersOnThePlan, OffersTheGrazingLandsOfTheSameSeasonFirst) {
  PlanDefs defs;
  TGIS_ViewerWnd viewer;
  defs->SetViewer(&viewer, &viewer);
  for (const char *file : {"karn_sommar.shp", "bete_var.shp", "Punkter.shp", "nyckel_var.shp"})
    viewer.Add(viewerLayer(file, QString(file).startsWith("Punkter") ? TGIS_ShapeType::Point : TGIS_ShapeType::Polygon));
  auto *spring = static_cast<TGIS_LayerVector *>(viewer.Get("bete_var.shp"));
  ASSERT_NE(spring, nullptr);
  spring->Params()->Area.OutlineColor = TGIS_Color(0xFF00FF00u);

  QComboBox combo;
  TzkEditLayers set;
  set.SetComboSnapLayer(&combo);
  set.Add(spring);
  QStringList offered;
  for (int i = 0; i < combo.count(); ++i) offered << combo.itemText(i);
  EXPECT_EQ(offered, QStringList({"bete_var.shp", "nyckel_var.shp", "karn_sommar.shp", "Punkter.shp"}));
  EXPECT_EQ(spring->Params()->Area.OutlineColor, TGIS_Color(0xFF000000u)) << "the edited layer stands out";

  // Without a season the viewer's order stands.
  set.Add(static_cast<TGIS_LayerVector *>(viewer.Get("Punkter.shp")));
  offered.clear();
  for (int i = 0; i < combo.count(); ++i) offered << combo.itemText(i);
  EXPECT_EQ(offered, QStringList({"karn_sommar.shp", "bete_var.shp", "Punkter.shp", "nyckel_var.shp"}));
}

TEST(EditLayersOnThePlan, ClipsTheSketchToTheChosenSamebysBorder) {
  TempDir tmp;
  const QString folder = tmp.file("LstGIS.1");
  writeShapes(folder + "/sameby.shp", TGIS_ShapeType::Polygon, {{"Sameby_Id", TGIS_FieldType::Number, 6, 0}}, 3006,
              {{rect(400000, 7000000, 410000, 7010000), {{"Sameby_Id", 105}}}});
  TzkSameByar byar(folder);
  PlanDefs defs(&byar);
  TGIS_ViewerWnd viewer;
  viewer.SetCSByEPSG(3006);
  defs->SetViewer(&viewer, &viewer);
  TzkEditSketch s;
  s.SetShapeType(TGIS_ShapeType::Polygon);
  const auto draw = [&s](double x0, double y0, double x1, double y1) {
    s.SketchReset();
    for (const TGIS_Point &p : rect(x0, y0, x1, y1)) s.VertexAddLast(p, false);
  };
  draw(405000, 7005000, 415000, 7008000);
  EXPECT_EQ(s.ClipToSameBy(), "Ingen sameby definierad") << "no sameby chosen yet";

  defs->SetSameBy(byar.Find("PE"));
  EXPECT_EQ(s.ClipToSameBy(), "Skiss klippt mot samebygräns");
  ASSERT_NE(s.AsArc(), nullptr);
  EXPECT_EQ(s.AsArc()->Extent(), GisExtent(405000, 7005000, 410000, 7008000));

  ScopedScriptedQuestions questions;  // the sketch has no message of its own to show
  draw(420000, 7005000, 425000, 7008000);
  EXPECT_EQ(s.ClipToSameBy(), "Ingen del av skissen är inom samebygränsen");
}
