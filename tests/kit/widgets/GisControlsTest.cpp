// Controls beside the map: the data set of the attribute grid, the scale bar and the attribute
// view of one shape.
#include "kit/GisDataSet.h"
#include "kit/GisFilter.h"
#include "kit/GisLayerVector.h"
#include "kit/widgets/GisControlAttributes.h"
#include "kit/widgets/GisControlCSSystem.h"
#include "kit/widgets/GisScaleBar.h"
#include "kit/widgets/GisViewer.h"
#include "platform/widgets/ModalRun.h"
#include "TestSupport.h"

#include <QListWidget>

#include <algorithm>
#include <vector>
#include <optional>

#include <gtest/gtest.h>

namespace {
std::unique_ptr<TGIS_LayerVector> herds() {
  auto l = std::make_unique<TGIS_LayerVector>();
  l->SetName("Renhjordar");
  l->Build({}, GisNoWorld(), TGIS_ShapeType::Point);
  l->AddField("Namn", TGIS_FieldType::String, 20);
  l->AddField("Borttag", TGIS_FieldType::Number, 1);
  const char *names[] = {"Stuor", "Ájtte", "Stalon", "Gávtsa"};
  for (int i = 0; i < 4; ++i) {
    TGIS_Shape *s = l->CreateShape();
    s->AddPoint(GisPoint(i * 10, 0));
    s->SetField("Namn", QString::fromUtf8(names[i]));
    s->SetField("Borttag", i == 2 ? 0 : 1);
  }
  return l;
}
} // namespace

TEST(DataSet, OpensOnExtentAndFilterAndFollowsTheCurrentShape) {
  auto l = herds();
  TGIS_DataSet ds;
  EXPECT_FALSE(ds.Active());
  EXPECT_THROW(ds.Open(l.get(), GisWholeWorld(), "Borttag = = 1"), EGIS_FilterException);
  EXPECT_FALSE(ds.Active());

  ds.Open(l.get(), GisWholeWorld(), "Borttag = 1");
  ASSERT_TRUE(ds.Active());
  EXPECT_EQ(ds.RecordCount(), 3);
  EXPECT_EQ(ds.columnCount(), 2);
  EXPECT_EQ(ds.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Namn"));
  EXPECT_EQ(ds.ActiveUid(), 1);
  EXPECT_EQ(ds.ActiveShape(), l->GetShape(1));

  std::vector<TGIS_Uid> moves;
  QObject::connect(&ds, &TGIS_DataSet::CurrentChanged, [&](TGIS_Uid uid) { moves.push_back(uid); });
  EXPECT_TRUE(ds.GotoUid(4));
  EXPECT_FALSE(ds.GotoUid(3));  // filtered out
  EXPECT_EQ(ds.ActiveUid(), 4);
  EXPECT_TRUE(ds.Locate("NAMN", "áj"));  // partial, letter case ignored
  EXPECT_EQ(ds.ActiveUid(), 2);
  EXPECT_FALSE(ds.Locate("Namn", "Stalon"));  // only in a filtered-out record
  EXPECT_FALSE(ds.Locate("Namn", "áj", false));
  EXPECT_FALSE(ds.Locate("Namn", "Ájt", true, false));
  EXPECT_EQ(ds.ActiveUid(), 2);
  EXPECT_EQ(moves, (std::vector<TGIS_Uid>{4, 2}));

  // Walking the records, with the grid frozen.
  ds.DisableControls();
  std::vector<TGIS_Uid> walked;
  for (ds.First(); !ds.Eof(); ds.Next()) walked.push_back(ds.ActiveUid());
  EXPECT_EQ(walked, (std::vector<TGIS_Uid>{1, 2, 4}));
  EXPECT_EQ(moves.size(), 2u);
  ds.EnableControls();
  EXPECT_EQ(moves.size(), 3u);

  // Edits show at once; Refresh drops deleted shapes and keeps the current one.
  l->GetShape(4)->SetField("Namn", "Ny");
  EXPECT_EQ(ds.data(ds.index(2, 0)).toString(), QStringLiteral("Ny"));
  ds.GotoUid(4);
  l->Delete(1);
  EXPECT_TRUE(ds.data(ds.index(0, 0)).isNull());
  ds.Refresh();
  EXPECT_EQ(ds.RecordCount(), 2);
  EXPECT_EQ(ds.ActiveUid(), 4);

  // Within an extent.
  ds.Open(l.get(), {5, -1, 25, 1});
  EXPECT_EQ(ds.RecordCount(), 2);
  ds.SetActive(false);
  EXPECT_EQ(ds.ActiveShape(), nullptr);
  ds.SetActive(true);
  EXPECT_EQ(ds.RecordCount(), 2);
}

TEST(ScaleBar, ShowsARoundGroundLengthForTheView) {
  TGIS_ViewerWnd viewer;
  viewer.resize(400, 300);
  TGIS_ControlScaleBar bar;
  bar.resize(200, 30);
  bar.SetViewer(&viewer);
  EXPECT_EQ(bar.BarPixels(), 0);  // empty map
  auto l = herds();
  viewer.SetCSByEPSG(3006);
  viewer.Add(std::move(l));
  viewer.SetZoom(0.1);  // 10 m a pixel: 180 px of room is 1800 m, so 1 km
  EXPECT_DOUBLE_EQ(bar.BarMeters(), 1000);
  EXPECT_EQ(bar.BarPixels(), 100);
  EXPECT_EQ(bar.BarText(), QStringLiteral("1 km"));
  viewer.SetZoom(1);  // 1 m a pixel: 180 m of room, so 100 m
  EXPECT_EQ(bar.BarText(), QStringLiteral("100 m"));
  viewer.SetZoom(1.0 / 3);  // 540 m of room: 500 m
  EXPECT_EQ(bar.BarText(), QStringLiteral("500 m"));
  EXPECT_EQ(bar.BarPixels(), 167);
}

TEST(AttributeView, ShowsTheShapesFieldsReadOnly) {
  auto l = herds();
  TGIS_ControlAttributes view;
  view.ShowShape(l->GetShape(2));
  ASSERT_EQ(view.rowCount(), 2);
  ASSERT_NE(view.item(0, 0), nullptr);
  ASSERT_NE(view.item(0, 1), nullptr);
  EXPECT_EQ(view.item(0, 0)->text(), QStringLiteral("Namn"));
  EXPECT_EQ(view.item(0, 1)->text(), QString::fromUtf8("Ájtte"));
  EXPECT_FALSE(view.item(0, 1)->flags() & Qt::ItemIsEditable);
  view.Clear();
  EXPECT_EQ(view.rowCount(), 0);
}

TEST(GisControlCSSystem, FiltersByCodeAndWordsAndGivesTheChosenCode) {
  TGIS_ControlCSSystem dlg;
  dlg.SetEPSG(3006);
  EXPECT_EQ(dlg.EPSG(), 3006);
  // Every word must occur, case ignored; a selection that the filter hides is no choice.
  dlg.SetFilter(QStringLiteral("sweref99 18 00"));
  EXPECT_EQ(dlg.EPSG(), 0);
  std::vector<int> shown;
  for (int i = 0; i < dlg.lstSystems->count(); ++i)
    if (!dlg.lstSystems->item(i)->isHidden()) shown.push_back(dlg.lstSystems->item(i)->data(Qt::UserRole).toInt());
  EXPECT_NE(std::find(shown.begin(), shown.end(), 3011), shown.end());  // SWEREF99 18 00
  EXPECT_EQ(std::find(shown.begin(), shown.end(), 3006), shown.end());
  dlg.SetFilter(QStringLiteral("epsg:3021"));
  dlg.SetEPSG(3021);
  EXPECT_EQ(dlg.EPSG(), 3021);
  dlg.SetEPSG(999999);  // not in the register: the selection stays
  EXPECT_EQ(dlg.EPSG(), 3021);
  dlg.SetEPSG(2400);  // deprecated in the register, yet the program's RT90: shown when in use
  EXPECT_EQ(dlg.EPSG(), 2400);

  TzkModalScript<TGIS_ControlCSSystem, bool> keepRunner;
  int preset = -1;
  keepRunner.Set([&](TGIS_ControlCSSystem &d) {
    preset = d.EPSG();
    d.SetEPSG(4326);
    return true;
  });
  EXPECT_EQ(TGIS_ControlCSSystem::Execute(nullptr, 3006), std::optional<int>(4326));
  EXPECT_EQ(preset, 3006);
  keepRunner.Set([](TGIS_ControlCSSystem &) { return false; });
  EXPECT_EQ(TGIS_ControlCSSystem::Execute(nullptr, 3006), std::nullopt) << "cancelled";
}
