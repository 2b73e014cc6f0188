/*
 * Checks how a layer's display parameters are held, compared and stored: the list of sections, the
 * integers behind the style enums, the text forms of sizes and colours, and the settings file
 * beside a layer. The settings tests share one path: they fill sections, call WriteConfig, then
 * read the file into a second layer and compare the two with Equals. setAll supplies the values
 * for the vector round trip, so a key lost on the way shows as a difference. The settings file has
 * to be known, through SetPath or SetConfigName, before it is read or written.
 */
#include <gtest/gtest.h>

#include "kit/GisConfig.h"
#include "kit/GisException.h"
#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"

#include "TestSupport.h"

#include <QFile>

namespace {

// A layer with pixel sections, as raster layers have.
class PixelLayer : public TGIS_Layer {
public:
  // The list is replaced in the constructor, so pixel sections are in place before a test calls
  // ReadConfig or ParamsPixel().
  PixelLayer() { paramsList_ = TGIS_ParamsList::CreatePixel(); }
};

// Opened without QIODevice::Text, so CR LF pairs arrive as written; the header check on "\r\n" in
// EveryParameterRoundTrips relies on that.
QString readAll(const QString &path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return QString::fromUtf8(f.readAll());
}

// Every vector parameter away from its default.
void setAll(TGIS_ParamsSectionVector &p, int k) {
  // k goes into Query, Legend and Area.Color, so sections filled with different k are unequal and
  // a mix-up of their order would be noticed.
  p.Visible = false;
  // Holds ">=", "=" and doubled quotes, which a key=value line must carry unchanged. With k = 2
  // the text ends in 'O''Brien' 2.
  p.Query = QStringLiteral("[Maxi091]>=4 and Namn = 'O''Brien' %1").arg(k);
  p.Legend = QStringLiteral(" Ej utförda åtgärder = %1 ").arg(k);   // blanks and "=" kept
  // 1/75000 has no finite decimal form, so the file must hold enough digits for Equals to accept
  // the value read back.
  p.MinScale = 1.0 / 75000;
  p.MaxScale = 1;
  // The alpha of 0x80 has to survive as well as the colour. k lands in the blue byte: k = 2 gives
  // 0x80FF0002.
  p.Area.Color = TGIS_Color(0x80FF0000u + k);
  p.Area.Pattern = TGIS_BrushStyle::BDiagonal;
  p.Area.OutlineColor = TGIS_Color(0xFF00FF00u);
  p.Area.OutlineBackColor = TGIS_Color(0xFF0000FFu);
  p.Area.OutlineWidth = 42;
  p.Area.OutlineStyle = TGIS_PenStyle::DashDot;
  p.Area.Symbol = QStringLiteral("LIBSVG:std:Arrow03");
  p.Area.SymbolSize = 200;
  p.Area.SymbolGap = -3;
  // A size taken from a field here, a plain 16 for line and marker, so both text forms of
  // SmartSize pass through the file.
  p.Area.SmartSize = TGIS_ParamSize::FromText(QStringLiteral("FIELD:MinStorlek:1px"));
  p.Area.ShowLegend = true;
  p.Line.Color = TGIS_Color(0xFF00FFFFu);
  p.Line.SetWidthAsText(QStringLiteral("FIELD:BreddM:1m"));
  p.Line.Style = TGIS_PenStyle::DashDotDot;
  p.Line.OutlineColor = TGIS_Color(0xFF111111u);
  p.Line.OutlineBackColor = TGIS_Color(0xFF222222u);
  p.Line.OutlineWidth = 10;
  p.Line.OutlineStyle = TGIS_PenStyle::Clear;
  p.Line.Symbol = QStringLiteral("Standard");
  p.Line.SymbolGap = 20;
  p.Line.SymbolRotate = TGIS_ParamSize::FromText(QStringLiteral("FIELD:Rot:0.5rad"));
  p.Line.SmartSize = 16;
  p.Line.ShowLegend = true;
  p.Marker.Style = TGIS_MarkerStyle::TriangleLeft;
  p.Marker.SetSizeAsText(QStringLiteral("FIELD:Size:-1pt"));
  p.Marker.Color = TGIS_Color(0xFFFFFF00u);
  p.Marker.Pattern = TGIS_BrushStyle::DiagCross;
  p.Marker.OutlineColor = TGIS_Color(0xFF008000u);
  p.Marker.OutlineBackColor = TGIS_Color(0xFF333333u);
  p.Marker.OutlineWidth = -2;
  p.Marker.OutlineStyle = TGIS_PenStyle::Dot;
  p.Marker.Symbol = QStringLiteral("Olvena ren symbols:37");
  p.Marker.SymbolRotate = TGIS_ParamSize::FromText(QStringLiteral("FIELD:Rotation:1rad"));
  p.Marker.SmartSize = 16;
  p.Marker.ShowLegend = true;
  p.Labels.Visible = true;
  p.Labels.Field = QStringLiteral("Namn");
  p.Labels.Value = QStringLiteral("{STARTDAT}<br>{SLUTDAT}");
  p.Labels.Color = TGIS_Color(0xFFFFFFFFu);
  p.Labels.Pattern = TGIS_BrushStyle::Solid;
  p.Labels.OutlineColor = TGIS_Color(0xFF444444u);
  p.Labels.OutlineStyle = TGIS_PenStyle::Solid;
  p.Labels.OutlineWidth = 2;
  p.Labels.FontName = QStringLiteral("DejaVu Sans");
  p.Labels.FontSize = 12;
  p.Labels.FontColor = TGIS_Color(0xFFFF0000u);
  p.Labels.Position = TGIS_LabelPosition::MiddleRight;
  p.Labels.Alignment = TGIS_LabelAlignment::LeftJustify;
  p.Labels.Allocator = false;
  p.Labels.Duplicates = true;
  p.Labels.Overlap = true;
  p.Labels.Width = 100000;
  p.Labels.Height = 100000;
  p.Labels.ShowLegend = true;
}

} // namespace

TEST(GisParamsList, FirstSectionAlwaysExistsAndAddMakesCurrent) {
  TGIS_LayerVector layer;
  TGIS_ParamsList &list = *layer.ParamsList();
  ASSERT_EQ(list.Count(), 1);
  ASSERT_NE(layer.Params(), nullptr);
  // Set before Add so the sections can be told apart: section 0 must keep 40, while the added one
  // must show -1 and not a copy of the 40.
  layer.Params()->Line.Width = 40;
  list.Add();
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Selected(), 1);
  EXPECT_EQ(layer.Params(), list.ItemsVector(1));
  ASSERT_NE(layer.Params(), nullptr);
  EXPECT_EQ(layer.Params()->Line.Width, TGIS_ParamSize(-1));   // a new section has defaults
  ASSERT_NE(list.ItemsVector(0), nullptr);
  EXPECT_EQ(list.ItemsVector(0)->Line.Width, TGIS_ParamSize(40));
  // With two sections the valid indexes are 0 and 1. An index past the end or below zero throws;
  // it is not clamped.
  EXPECT_THROW(list.Items(2), EGIS_Exception);
  EXPECT_THROW(list.SetSelected(-1), EGIS_Exception);

  TGIS_LayerVector other;
  other.ParamsList()->Assign(list);
  EXPECT_TRUE(other.ParamsList()->Equals(list));
  ASSERT_NE(other.Params(), nullptr);
  other.Params()->Marker.Size = 200;   // a copy, not shared
  EXPECT_FALSE(other.ParamsList()->Equals(list));

  // Clear goes back to one default section, not to none, so Params() still has something to
  // return. The selection must drop from 1 to 0, or it would point past the end.
  list.Clear();
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Selected(), 0);
  ASSERT_NE(list.ItemsVector(0), nullptr);
  EXPECT_TRUE(list.ItemsVector(0)->Equals(TGIS_ParamsSectionVector()));
}

// Pins the integers, because inserting or moving an enumerator shifts the ones after it: a new pen
// style ahead of DashDot would turn its 3 into 4 and Clear's 5 into 6, and a number kept from
// before would then mean another style.
TEST(GisParams, OrdinalsAsStored) {
  EXPECT_EQ(int(TGIS_MarkerStyle::Box), 0);
  EXPECT_EQ(int(TGIS_MarkerStyle::DiagCross), 3);
  EXPECT_EQ(int(TGIS_MarkerStyle::TriangleRight), 7);
  EXPECT_EQ(int(TGIS_PenStyle::DashDot), 3);
  EXPECT_EQ(int(TGIS_PenStyle::Clear), 5);
  EXPECT_EQ(int(TGIS_BrushStyle::Clear), 1);
  EXPECT_EQ(int(TGIS_BrushStyle::BDiagonal), 5);
  EXPECT_EQ(int(TGIS_BrushStyle::DiagCross), 7);
}

TEST(GisParams, SizesInKitUnitsOrFromFields) {
  // For rows with ok false only the refusal is checked; the remaining columns are not read.
  struct Case {
    const char *text;
    bool ok;
    int value;
    const char *field;
    double factor;
    TGIS_SizeUnit unit;
  };
  // A size is a plain integer or FIELD:name:factor with a unit. Field sizes report a Value() of 0,
  // plain ones an empty field, factor 1 and metres. The "field:Rotation:1RAD" row shows that
  // prefix and unit ignore case. A field without its factor part, an unknown unit, a word and an
  // empty text are refused.
  const Case cases[] = {
      {"200", true, 200, "", 1, TGIS_SizeUnit::Metres},
      {"-8", true, -8, "", 1, TGIS_SizeUnit::Metres},
      {"FIELD:BreddM:1m", true, 0, "BreddM", 1, TGIS_SizeUnit::Metres},
      {"FIELD:Size:-1pt", true, 0, "Size", -1, TGIS_SizeUnit::Points},
      {"field:Rotation:1RAD", true, 0, "Rotation", 1, TGIS_SizeUnit::Radians},
      {"FIELD:Width:10m", true, 0, "Width", 10, TGIS_SizeUnit::Metres},
      {"FIELD:Size:0.5px", true, 0, "Size", 0.5, TGIS_SizeUnit::Pixels},
      {"FIELD:Size", false, 0, "", 1, TGIS_SizeUnit::Metres},
      {"FIELD:Size:1furlong", false, 0, "", 1, TGIS_SizeUnit::Metres},
      {"ten", false, 0, "", 1, TGIS_SizeUnit::Metres},
      {"", false, 0, "", 1, TGIS_SizeUnit::Metres},
  };
  for (const Case &c : cases) {
    TGIS_ParamSize s;
    // TryFromText reports a bad text by its result, where FromText throws for the same text.
    ASSERT_EQ(TGIS_ParamSize::TryFromText(QString::fromUtf8(c.text), s), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_THROW(TGIS_ParamSize::FromText(QString::fromUtf8(c.text)), EGIS_Exception);
      continue;
    }
    EXPECT_EQ(s.Value(), c.value) << c.text;
    EXPECT_EQ(s.Field(), QString::fromUtf8(c.field)) << c.text;
    EXPECT_EQ(s.Factor(), c.factor) << c.text;
    EXPECT_EQ(s.Unit(), c.unit) << c.text;
    // Sizes are compared, not texts, since "1RAD" need not come back in the same letter case.
    EXPECT_EQ(TGIS_ParamSize::FromText(s.AsText()), s) << c.text;   // the text form reads back
  }

  TGIS_LayerVector layer;
  layer.Build(QString(), GisNoWorld(), TGIS_ShapeType::Point);
  layer.AddField(QStringLiteral("Size"), TGIS_FieldType::Float, 10, 2);
  TGIS_Shape *shp = layer.CreateShape();
  shp->SetField(QStringLiteral("Size"), -8.0);
  // The field value is multiplied by the factor, -8 * -1 = 8, with no conversion from points. A
  // field the layer lacks counts as 0, and a plain size does not need a shape at all.
  EXPECT_DOUBLE_EQ(TGIS_ParamSize::FromText(QStringLiteral("FIELD:Size:-1pt")).ValueFor(shp), 8);
  EXPECT_DOUBLE_EQ(TGIS_ParamSize::FromText(QStringLiteral("FIELD:Missing:1m")).ValueFor(shp), 0);
  EXPECT_DOUBLE_EQ(TGIS_ParamSize(-2).ValueFor(nullptr), -2);
}

TEST(GisParams, ColourTexts) {
  struct Case {
    const char *text;
    bool ok;
    uint32_t argb;
  };
  // Eight digits are alpha, red, green, blue; six get an alpha of FF. So "$0A0B0C" has blue 0A,
  // green 0B and red 0C, which makes 0xFF0C0B0A. "$00000000" must keep its zero alpha. A missing
  // "$", a digit that is not hexadecimal and a ninth digit are refused.
  const Case cases[] = {
      {"$FF0C0B0A", true, 0xFF0C0B0Au},
      {"$0A0B0C", true, 0xFF0C0B0Au},   // the system colour's short form is blue-green-red
      {"$FFFFFF", true, 0xFFFFFFFFu},
      {"$00000000", true, 0x00000000u},
      {"FF0000", false, 0},
      {"$12345G", false, 0},
      {"$123456789", false, 0},
  };
  for (const Case &c : cases) {
    TGIS_Color col;
    ASSERT_EQ(GisParseColorText(QString::fromLatin1(c.text), col), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(col.ARGB, c.argb) << c.text;
    }
  }
  TGIS_Color a, b;
  // A blank after the comma is accepted, and the range is written back in the long form without
  // it: $0D0E0F becomes $FF0F0E0D. A single colour is not a range.
  ASSERT_TRUE(GisParseColorRange(QStringLiteral("$0A0B0C, $0D0E0F"), a, b));
  EXPECT_EQ(GisColorRangeText(a, b), QStringLiteral("$FF0C0B0A,$FF0F0E0D"));
  EXPECT_FALSE(GisParseColorRange(QStringLiteral("$FFFFFF"), a, b));
}

TEST(GisConfig, EveryParameterRoundTrips) {
  mirvalo::test::TempDir dir;
  TGIS_LayerVector layer;
  layer.SetPath(dir.file(QStringLiteral("Betesland.shp")));
  layer.SetTransparency(30);
  ASSERT_NE(layer.Params(), nullptr);
  setAll(*layer.Params(), 0);
  // Two calls leave section 1 at its defaults between two filled ones. The file must still record
  // it, or fewer than three sections would come back.
  layer.ParamsList()->Add();
  layer.ParamsList()->Add();
  // Params() is fetched again because Add moved the selection; it now gives section 2.
  ASSERT_NE(layer.Params(), nullptr);
  setAll(*layer.Params(), 2);
  layer.WriteConfig();
  // ".ini" is added after the data file's own extension, which is kept.
  EXPECT_EQ(layer.ConfigName(), dir.file(QStringLiteral("Betesland.shp.ini")));
  const QString text = readAll(layer.ConfigName());
  EXPECT_TRUE(text.startsWith(QStringLiteral("[TatukGIS Layer]\r\n"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Transparency=30")));
  EXPECT_TRUE(text.contains(QStringLiteral("Line.Width=FIELD:BreddM:1m")));
  for (const char *key : {"Area.SmartSize=FIELD:MinStorlek:1px", "Line.SmartSize=16", "Marker.SmartSize=16"})
    EXPECT_TRUE(text.contains(QLatin1String(key))) << key;

  TGIS_LayerVector back;
  back.SetConfigName(layer.ConfigName());
  ASSERT_TRUE(back.ReadConfig());
  ASSERT_EQ(back.ParamsList()->Count(), 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(back.ParamsList()->Items(i).Equals(layer.ParamsList()->Items(i))) << "section " << i;
  EXPECT_EQ(back.Transparency(), 30);
  // The layer that wrote the file had section 2 selected; after reading, the first one is.
  EXPECT_EQ(back.ParamsList()->Selected(), 0);

  // Written again, the file is the same.
  back.SetConfigName(dir.file(QStringLiteral("again.ini")));
  // Equal text means that key order and number formatting do not change from one write to the
  // next.
  back.WriteConfig();
  EXPECT_EQ(readAll(back.ConfigName()), text);
}

TEST(GisConfig, PixelParametersAndTheKeysOthersWrite) {
  mirvalo::test::TempDir dir;
  // The four lines another part of the program writes beside a raster.
  const QString path = dir.write(QStringLiteral("karta.png.ini"),
                                 "[TatukGIS Layer]\r\nPixel.TransparentZone1=$FFFFFF,$FFFFFF\r\n"
                                 "Transparency=50\r\nVisible=YES\r\n");
  PixelLayer layer;
  layer.SetConfigName(path);
  ASSERT_TRUE(layer.ReadConfig());
  EXPECT_EQ(layer.Transparency(), 50);
  TGIS_ParamsSectionPixel *p = layer.ParamsList()->ParamsPixel();
  ASSERT_NE(p, nullptr);
  // Key TransparentZone1 becomes entry 0 of the list, kept as text. Antialias is not among the
  // keys in the file, so its default of true stands.
  EXPECT_EQ(p->Pixel.TransparentZones, QStringList{QStringLiteral("$FFFFFF,$FFFFFF")});
  EXPECT_TRUE(p->Visible);
  EXPECT_TRUE(p->Pixel.Antialias);

  p->Pixel.TransparentZones = {QStringLiteral("$FF0C0B0A,$FF0F0E0D"), QStringLiteral("$FF000000,$FF101010")};
  p->Pixel.RedMapZones = {QStringLiteral("0,0,255,255")};
  p->Pixel.GreenMapZones = {QStringLiteral("10,10,20,20"), QStringLiteral("30,30,40,40")};
  p->Pixel.BlueMapZones = {QStringLiteral("1,1,2,2")};
  p->Pixel.Brightness = -20;
  p->Pixel.Contrast = 15;
  p->Pixel.Antialias = false;
  p->Pixel.ShowLegend = true;
  // The file on disk still says Transparency=50. Writing the default has to remove that line, or
  // the next read would bring 50 back.
  layer.SetTransparency(100);
  layer.WriteConfig();
  const QString text = readAll(path);
  EXPECT_TRUE(text.contains(QStringLiteral("Pixel.TransparentZone2=$FF000000,$FF101010")));
  EXPECT_TRUE(text.contains(QStringLiteral("AntiAlias=NO")));
  EXPECT_FALSE(text.contains(QStringLiteral("Transparency=")));   // 100 is the default

  PixelLayer back;
  back.SetConfigName(path);
  // Set to 10 first, so the 100 expected below can only come from ReadConfig resetting a value
  // whose key is absent.
  back.SetTransparency(10);
  ASSERT_TRUE(back.ReadConfig());
  EXPECT_TRUE(back.ParamsList()->Equals(*layer.ParamsList()));
  EXPECT_EQ(back.Transparency(), 100);
}

TEST(GisConfig, OpenReadsTheSettingsFileOnlyWhenUsed) {
  mirvalo::test::TempDir dir;
  const QString data = dir.file(QStringLiteral("Led.shp"));
  // Led.shp itself is not created, so the parameters can only come from this file. It uses bare LF
  // line ends and a lower-case "line.width", both of which must be accepted. The first section's
  // header has no number; the second is numbered 1.
  dir.write(QStringLiteral("Led.shp.ini"),
            "[TatukGIS Layer]\nLine.Color=$FFFF0000\nLegend=Flyttled\n[TatukGIS Layer1]\nline.width=FIELD:BreddM:1m\n");
  TGIS_LayerVector used;
  used.SetPath(data);
  used.Open();
  ASSERT_EQ(used.ParamsList()->Count(), 2);
  ASSERT_NE(used.ParamsList()->ItemsVector(0), nullptr);
  ASSERT_NE(used.ParamsList()->ItemsVector(1), nullptr);
  EXPECT_EQ(used.ParamsList()->ItemsVector(0)->Line.Color, TGIS_Color(0xFFFF0000u));
  EXPECT_EQ(used.ParamsList()->ItemsVector(0)->Legend, QStringLiteral("Flyttled"));
  EXPECT_EQ(used.ParamsList()->ItemsVector(1)->Line.WidthAsText(), QStringLiteral("FIELD:BreddM:1m"));

  TGIS_LayerVector unused;
  unused.SetPath(data);
  // Has to come before Open, which is the call that reads the settings.
  unused.SetUseConfig(false);
  unused.Open();
  EXPECT_EQ(unused.ParamsList()->Count(), 1);
  ASSERT_NE(unused.Params(), nullptr);
  EXPECT_TRUE(unused.Params()->Equals(TGIS_ParamsSectionVector()));

  // Missing file: nothing read; unknown or bad values: defaults.
  TGIS_LayerVector none;
  none.SetConfigName(dir.file(QStringLiteral("nothing.ini")));
  EXPECT_FALSE(none.ReadConfig());
  dir.write(QStringLiteral("bad.ini"), "[TatukGIS Layer]\nMarker.Size=huge\nMarker.Style=HEXAGON\nVisible=maybe\n");
  none.SetConfigName(dir.file(QStringLiteral("bad.ini")));
  // The result tells that the file was read, not that its values were understood: all three are
  // bad, yet it is true.
  ASSERT_TRUE(none.ReadConfig());
  ASSERT_NE(none.Params(), nullptr);
  EXPECT_TRUE(none.Params()->Equals(TGIS_ParamsSectionVector()));
}
