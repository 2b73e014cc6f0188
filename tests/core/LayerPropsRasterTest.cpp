// Display settings of time-stamped point layers and of raster layers: the random circle style,
// "AntiAlias=NO" and the transparent-zone lines of each style section.
#include "core/zkDefs.h"
#include "kit/formats/GisLayerPixel.h"
#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"
#include "PathsTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

using PropsDefs = mirvalo::test::PathsTestDefs;

QString readText(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

std::unique_ptr<TGIS_LayerVector> collarPoints(const QString &path) {
  auto l = std::make_unique<TGIS_LayerVector>();
  l->SetPath(path);
  l->SetDefaultShapeType(TGIS_ShapeType::Point);
  l->AddField(QStringLiteral("TimeStamp"), TGIS_FieldType::Date, 8);
  return l;
}

}  // namespace

TEST(LayerPropsRasterTest, TimeStampedPointsGetARandomCircleUnlessTheirFileSaysOtherwise) {
  mirvalo::test::TempDir dir;
  PropsDefs defs;
  auto l = collarPoints(dir.write("pos.shp", "x"));
  EXPECT_TRUE(defs.AssignLayerProp(QString(), l.get()));
  const TGIS_ParamsMarker &m = l->Params()->Marker;
  EXPECT_EQ(m.Style, TGIS_MarkerStyle::Circle);
  EXPECT_EQ(m.Pattern, TGIS_BrushStyle::Clear);
  EXPECT_EQ(m.Color.A(), 255);
  EXPECT_EQ(m.OutlineColor.A(), 255);
  EXPECT_EQ(m.OutlineWidth.Value(), 10);
  // Points without the field keep their look.
  TGIS_LayerVector plain;
  plain.SetDefaultShapeType(TGIS_ShapeType::Point);
  EXPECT_FALSE(defs.AssignLayerProp(QString(), &plain));
  EXPECT_EQ(plain.Params()->Marker.Style, TGIS_MarkerStyle::Box);

  // A saved look is applied after the random one, so it wins.
  auto saved = collarPoints(l->Path());
  saved->Params()->Marker.Style = TGIS_MarkerStyle::Cross;
  ASSERT_TRUE(defs.ParamsSave(saved.get()));
  auto again = collarPoints(l->Path());
  EXPECT_TRUE(defs.AssignLayerProp(QString(), again.get()));
  EXPECT_EQ(again->Params()->Marker.Style, TGIS_MarkerStyle::Cross);
}

TEST(LayerPropsRasterTest, ARasterSavesAntiAliasNoAndEachSectionsOwnTransparentZones) {
  mirvalo::test::TempDir dir;
  PropsDefs defs;
  TGIS_LayerPixel r;
  r.SetPath(dir.file("orto.tif"));
  r.SetAntialias(false);
  r.ParamsList()->ItemsPixel(0)->Pixel.TransparentZones = QStringList{"$FF0C0B0A,$FF0F0E0D"};
  r.ParamsList()->Add();
  r.ParamsList()->ItemsPixel(1)->Pixel.TransparentZones = QStringList{"$FF010101,$FF020202", "$FF030303,$FF040404"};
  r.ParamsList()->SetSelected(0);
  ASSERT_TRUE(defs.ParamsSave(&r));
  const QString ini = r.Path() + ".ini";
  const QString text = readText(ini);
  EXPECT_TRUE(text.contains("AntiAlias=NO")) << text.toStdString();
  EXPECT_FALSE(text.contains("Transparency"));  // 100 is not written

  // Stale zone lines are rewritten from the section they stand in; others stay.
  QFile f(ini);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write("[TatukGIS Layer]\nPixel.TransparentZone1=$0A0B0C,$0D0E0F\nPixel.TransparentZone2=kvar\n"
          "[TatukGIS Layer1]\n  Pixel.TransparentZone2 = gammal\nPixel.TransparentZoneX=x\n");
  f.close();
  TzkDefs::ParamsTransparentZonesFix(&r, ini);
  EXPECT_EQ(readText(ini), "[TatukGIS Layer]\nPixel.TransparentZone1=$FF0C0B0A,$FF0F0E0D\nPixel.TransparentZone2=kvar\n"
                           "[TatukGIS Layer1]\nPixel.TransparentZone2=$FF030303,$FF040404\nPixel.TransparentZoneX=x\n");

  // A raster without zones, or a vector layer, leaves the file alone.
  TGIS_LayerPixel none;
  const QString before = readText(ini);
  TzkDefs::ParamsTransparentZonesFix(&none, ini);
  TGIS_LayerVector v;
  TzkDefs::ParamsTransparentZonesFix(&v, ini);
  EXPECT_EQ(readText(ini), before);
}
