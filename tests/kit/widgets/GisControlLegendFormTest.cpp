// The layer-properties dialog edits a working copy of a layer's sections: the layer and the map
// change only when the dialog is confirmed, a query the filter parser or the layer refuses keeps
// the dialog open, and sections are added, deleted and ordered there.
#include "kit/formats/GisLayerPixel.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/GisViewerBmp.h"
#include "kit/widgets/GisControlLegendForm.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

// A 100 x 100 map unit square filled grey by default, with a field "Typ", in a bitmap viewer
// where one pixel is one map unit.
struct SquareMap {
  std::unique_ptr<TGIS_LayerVector> own = std::make_unique<TGIS_LayerVector>();
  TGIS_LayerVector *layer = own.get();
  TGIS_ViewerBmp bmp{QSize(100, 100)};   // goes first: it does not own the layer
  SquareMap() {
    TGIS_LayerVector *l = layer;
    l->SetName(QStringLiteral("ruta"));
    l->Build({}, GisNoWorld(), TGIS_ShapeType::Polygon);
    l->AddField(QStringLiteral("Typ"), TGIS_FieldType::Number, 5);
    TGIS_Shape *s = l->CreateShape();
    s->AddPart();
    for (TGIS_Point p : {TGIS_Point{10, 10}, TGIS_Point{10, 90}, TGIS_Point{90, 90}, TGIS_Point{90, 10}, TGIS_Point{10, 10}})
      s->AddPoint(p);
    s->SetField(QStringLiteral("Typ"), 1);
    l->Params()->Area.Color = TGIS_Color(0xFF808080u);
    l->Params()->Area.OutlineWidth = 0;
    bmp.AddBorrowed(*l);
  }
  QColor centre() { return bmp.DrawExtent({0, 0, 100, 100}).pixelColor(50, 50); }
};

}  // namespace

TEST(GisControlLegendForm, AnEditedSectionReachesTheLayerAndTheMapOnlyOnOk) {
  SquareMap map;
  ASSERT_EQ(map.centre(), QColor(128, 128, 128));
  TGIS_ControlLegendForm dlg(map.layer, nullptr);
  ASSERT_EQ(dlg.SectionCount(), 1);
  EXPECT_EQ(dlg.tabs->count(), 5);   // general, area, line, marker, labels
  TGIS_ControlLegendForm::SetButtonColor(dlg.btnAreaColor, TGIS_Color(0xFFFF0000u));
  dlg.edtLegend->setText(QStringLiteral("Röd ruta"));
  dlg.spnMinScale->setValue(1000000);

  // Not yet: the layer and its drawing are as they were.
  EXPECT_EQ(map.layer->Params()->Area.Color, TGIS_Color(0xFF808080u));
  EXPECT_EQ(map.centre(), QColor(128, 128, 128));

  ASSERT_TRUE(dlg.Apply());
  EXPECT_EQ(map.layer->Params()->Area.Color, TGIS_Color(0xFFFF0000u));
  EXPECT_EQ(map.layer->Params()->Legend, QStringLiteral("Röd ruta"));
  EXPECT_DOUBLE_EQ(map.layer->Params()->MinScale, 1.0 / 1000000);
  EXPECT_EQ(map.centre(), QColor(255, 0, 0));
}

TEST(GisControlLegendForm, CancellingLeavesTheLayerAlone) {
  SquareMap map;
  {
    TGIS_ControlLegendForm dlg(map.layer, nullptr);
    dlg.chkVisible->setChecked(false);
    dlg.AddSection();
    dlg.reject();
  }
  EXPECT_EQ(map.layer->ParamsList()->Count(), 1);
  EXPECT_TRUE(map.layer->Params()->Visible);
  EXPECT_EQ(map.centre(), QColor(128, 128, 128));
}

TEST(GisControlLegendForm, AQueryTheParserOrTheLayerRefusesKeepsTheLayersSections) {
  struct Case {
    const char *query;
    bool accepted;
  };
  for (const Case &c : {Case{"[Typ] = 1", true}, Case{"[Typ] = ", false}, Case{"[Saknas] = 1", false},
                        Case{"", true}}) {
    SCOPED_TRACE(c.query);
    SquareMap map;
    TGIS_ControlLegendForm dlg(map.layer, nullptr);
    dlg.edtQuery->setText(QString::fromUtf8(c.query));
    EXPECT_EQ(dlg.Apply(), c.accepted);
    EXPECT_EQ(dlg.lblError->text().isEmpty(), c.accepted);
    EXPECT_EQ(map.layer->Params()->Query, c.accepted ? QString::fromUtf8(c.query) : QString());
  }
}

TEST(GisControlLegendForm, SectionsAreAddedDeletedAndOrdered) {
  SquareMap map;
  TGIS_ControlLegendForm dlg(map.layer, nullptr);
  dlg.edtLegend->setText(QStringLiteral("första"));
  dlg.AddSection();
  dlg.edtLegend->setText(QStringLiteral("andra"));
  dlg.edtQuery->setText(QStringLiteral("[Typ] = 2"));
  dlg.AddSection();
  dlg.edtLegend->setText(QStringLiteral("tredje"));
  EXPECT_EQ(dlg.lstSections->count(), 3);
  dlg.MoveSection(-1);   // "tredje" before "andra"
  dlg.SelectSection(0);
  dlg.DeleteSection();   // "första" goes
  ASSERT_TRUE(dlg.Apply());
  const TGIS_ParamsList &list = *map.layer->ParamsList();
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Items(0).Legend, QStringLiteral("tredje"));
  EXPECT_EQ(list.Items(1).Legend, QStringLiteral("andra"));
  EXPECT_EQ(list.Items(1).Query, QStringLiteral("[Typ] = 2"));

  // The last section cannot go.
  TGIS_ControlLegendForm one(map.layer, nullptr);
  one.DeleteSection();
  one.DeleteSection();
  EXPECT_EQ(one.SectionCount(), 1);
}

TEST(GisControlLegendForm, AWrongSizeTextIsNamedAndTheLayerKeepsItsSection) {
  SquareMap map;
  TGIS_ControlLegendForm dlg(map.layer, nullptr);
  dlg.edtLineWidth->setText(QStringLiteral("bred"));
  EXPECT_FALSE(dlg.Apply());
  EXPECT_TRUE(dlg.lblError->text().contains(QStringLiteral("bred")));
  dlg.edtLineWidth->setText(QStringLiteral("FIELD:Typ:2m"));
  ASSERT_TRUE(dlg.Apply());
  EXPECT_EQ(map.layer->Params()->Line.WidthAsText(), QStringLiteral("FIELD:Typ:2m"));
}

TEST(GisControlLegendForm, ARasterShowsItsPixelParameters) {
  TGIS_LayerPixel raster;
  raster.PixelParams().Brightness = 30;
  TGIS_ControlLegendForm dlg(&raster, nullptr);
  ASSERT_EQ(dlg.tabs->count(), 2);   // general and raster
  EXPECT_EQ(dlg.spnBrightness->value(), 30);
  dlg.spnContrast->setValue(-20);
  dlg.chkAntialias->setChecked(false);
  ASSERT_TRUE(dlg.Apply());
  EXPECT_EQ(raster.PixelParams().Contrast, -20);
  EXPECT_FALSE(raster.PixelParams().Antialias);
  EXPECT_EQ(raster.PixelParams().Brightness, 30);
}
