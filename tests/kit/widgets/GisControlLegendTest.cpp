// The legend control: it follows its viewer, collapses and selects layers, and prints.
#include "kit/GisLayerVector.h"
#include "kit/GisLegend.h"
#include "kit/GisParams.h"
#include "kit/widgets/GisControlLegend.h"
#include "kit/widgets/GisViewer.h"
#include "KitLegendFixture.h"
#include "TestSupport.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <gtest/gtest.h>

using mirvalo::test::WaitUntil;

namespace {

constexpr TGIS_Color kLegendRed(0xFFFF0000u);

void clickLegend(QWidget *w, const QPointF &pos) {
  QMouseEvent press(QEvent::MouseButtonPress, pos, w->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
}
} // namespace

TEST(ControlLegend, FollowsItsViewerCollapsesSelectsAndPrints) {
  TGIS_ViewerWnd viewer;
  viewer.resize(200, 200);
  TGIS_ControlLegend legend;
  legend.resize(160, 60);
  legend.show();
  legend.SetOptions(TGIS_ControlLegendOption::AllowExpand | TGIS_ControlLegendOption::AllowParams |
                    TGIS_ControlLegendOption::AllowSelect | TGIS_ControlLegendOption::ShowSubLayers);
  legend.SetViewer(&viewer);
  EXPECT_TRUE(legend.Layout().Rows().empty());

  // Layers added to the viewer show at once and widen the scroll range.
  std::vector<TGIS_LayerVector *> layers;
  for (const char *name : {"Betesland", "Flyttleder", "Rengarden"}) {
    auto l = vectorLayer(name, TGIS_ShapeType::Polygon);
    l->Params()->Area.Color = kLegendRed;
    l->Params()->Area.ShowLegend = true;
    layers.push_back(viewer.Add(std::move(l)));
  }
  ASSERT_TRUE(WaitUntil([&] { return !viewer.FramePending(); }));
  ASSERT_EQ(legend.Layout().Rows().size(), 6u);
  EXPECT_EQ(legend.Layout().Rows()[0].Item.Caption, "Rengarden");
  const int scrolled = legend.verticalScrollBar()->maximum();
  EXPECT_GT(scrolled, 0);

  // A legend switch changed and the map repainted: the control lays itself out again.
  layers[0]->SetHideFromLegend(true);
  layers[1]->SetHideFromLegend(true);
  viewer.InvalidateWholeMap();
  ASSERT_TRUE(WaitUntil([&] { return legend.verticalScrollBar()->maximum() < scrolled; }));

  // Its box collapses the layer; a click on the line selects it.
  const double k = legend.logicalDpiX() / 96.0;
  const TGIS_LegendLayout layout = legend.Layout();
  ASSERT_EQ(layout.Rows().size(), 2u);
  std::vector<TGIS_Layer *> selected;
  QObject::connect(&legend, &TGIS_ControlLegend::SelectedLayerChanged, [&](TGIS_Layer *l) { selected.push_back(l); });
  clickLegend(legend.viewport(), layout.Rows()[0].Box.center() * k);
  EXPECT_TRUE(layers[2]->Collapsed());
  EXPECT_EQ(legend.Layout().Rows().size(), 1u);
  EXPECT_TRUE(selected.empty());
  clickLegend(legend.viewport(), layout.Rows()[0].Text.center() * k);
  EXPECT_EQ(legend.SelectedLayer(), layers[2]);
  EXPECT_EQ(selected, (std::vector<TGIS_Layer *>{layers[2]}));

  // The picture holds the whole content, wherever the view is scrolled; a page gets the swatch in its colour.
  layers[2]->SetCollapsed(false);
  legend.verticalScrollBar()->setValue(legend.verticalScrollBar()->maximum());
  const QImage picture = legend.Picture();
  ASSERT_GE(legend.Layout().Rows().size(), 2u);
  const QRectF swatch = legend.Layout().Rows()[1].Swatch;
  EXPECT_GE(picture.height(), int(legend.Layout().Size().height() * k));
  EXPECT_EQ(picture.pixel((swatch.center() * k).toPoint()), qRgb(255, 0, 0));
  const TGIS_Printable &printable = legend;
  QImage page(400, 200, QImage::Format_ARGB32);
  page.fill(Qt::white);
  {
    QPainter p(&page);
    printable.PrintTo(p, QRectF(0, 0, 400, 200), 300);
  }
  EXPECT_EQ(page.pixel((swatch.center() * (300 / 96.0)).toPoint()), qRgb(255, 0, 0));

  // The selected layer leaving the viewer is forgotten.
  viewer.Delete("Rengarden");
  EXPECT_EQ(legend.SelectedLayer(), nullptr);
  EXPECT_EQ(selected, (std::vector<TGIS_Layer *>{layers[2], nullptr}));
}
