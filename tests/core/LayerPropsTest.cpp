/*
 * Saves the look of layers to ini files beside them and reads it back, then covers two special
 * cases: a web map layer built from a definition text, and the grey toggle. Most checks go through
 * AssignLayerProp and ParamsSave on files in a temporary folder, and compare the files as well as
 * the layers. The grey toggle keeps a layer's own colours in a style file in the instance's
 * temporary folder, so those tests also look at what is left there.
 */
#include "core/zkDefs.h"
#include "kit/GisLayerFactory.h"
#include "kit/GisLayerVector.h"
#include "kit/formats/GisLayerPixel.h"
#include "kit/formats/GisLayerWMTS.h"
#include "PathsTestSupport.h"
#include "platform/Exception.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <memory>

namespace {

using PropsDefs = mirvalo::test::PathsTestDefs;

// Returns raw bytes, so line ends and code page are compared too. A file that cannot be opened
// gives an empty array.
QByteArray readAll(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::unique_ptr<TGIS_LayerVector> layerAt(const QString &path) {
  auto l = std::make_unique<TGIS_LayerVector>();
  l->SetPath(path);
  return l;
}

}  // namespace

TEST(LayerPropsTest, ALookSavedBesideTheLayerIsAppliedAgainAndNeverLandsInAnotherLayersFile) {
  mirvalo::test::TempDir dir;
  PropsDefs defs;
  const QString shp = dir.write("Vilhelmina norra.shp", "x");
  const QString other = dir.write("vagar.shp", "x");
  // Belongs to the other layer and has a value of its own, 30, so an overwrite by the roads
  // layer's 60 would be seen.
  const QString otherIni = dir.write("Vilhelmina norra.shp.ini", "[TatukGIS Layer]\nTransparency=30\n");
  auto roads = layerAt(other);
  roads->SetTransparency(60);
  ASSERT_TRUE(defs.ParamsSave(roads.get()));
  EXPECT_EQ(readAll(otherIni), "[TatukGIS Layer]\nTransparency=30\n");  // the neighbour's look stays
  ASSERT_TRUE(QFile::exists(other + ".ini"));

  auto again = layerAt(other);
  // A new layer object at the same path, so the 60 must come from the file and not from memory.
  EXPECT_TRUE(defs.AssignLayerProp(QString(), again.get()));
  EXPECT_EQ(again->Transparency(), 60);
  auto border = layerAt(shp);
  EXPECT_TRUE(defs.AssignLayerProp(QString(), border.get()));
  EXPECT_EQ(border->Transparency(), 30);
}

TEST(LayerPropsTest, WithoutAPathIniTheFileWithTheIniExtensionIsUsedAndNoFileChangesNothing) {
  mirvalo::test::TempDir dir;
  PropsDefs defs;
  const QString shp = dir.write("p.shp", "x");
  auto l = layerAt(shp);
  EXPECT_FALSE(defs.AssignLayerProp(QString(), l.get()));
  EXPECT_EQ(l->Transparency(), 100);
  // Named "p.ini", not "p.shp.ini": the extension is replaced here, where the other tests add
  // ".ini" to the full path.
  dir.write("p.ini", "[TatukGIS Layer]\nTransparency=40\n");
  EXPECT_TRUE(defs.AssignLayerProp(QString(), l.get()));
  EXPECT_EQ(l->Transparency(), 40);
  // A layer-set definition without source or layer has no file to save into.
  auto set = layerAt(dir.file("x.ttkls"));
  EXPECT_TRUE(TzkDefs::ParamsFileName(set.get()).isEmpty());
  // Follows from the empty file name above: with nowhere to write, saving reports false.
  EXPECT_FALSE(defs.ParamsSave(set.get()));
}

TEST(LayerPropsTest, ShortTransparentZoneColoursAreBroughtToTheLongForm) {
  mirvalo::test::TempDir dir;
  const QString ini = dir.write("r.tif.ini",
                                "[TatukGIS Layer]\nPixel.TransparentZone1=$0A0B0C,$0D0E0F\n"
                                "Pixel.TransparentZone2=$FF0C0B0A,$FF0F0E0D\nPixel.TransparentZone3=$0A0B0C\n");
  // The short form has its colour bytes in the opposite order. $0A0B0C becomes $FF0C0B0A: the
  // first and last bytes change places and FF is put in front. Zone 2 is already long, and zone 3
  // has one colour instead of a pair, so both stay.
  EXPECT_TRUE(TzkDefs::ParamsTransparentZonesLongForm(ini));
  EXPECT_EQ(readAll(ini), "[TatukGIS Layer]\nPixel.TransparentZone1=$FF0C0B0A,$FF0F0E0D\n"
                          "Pixel.TransparentZone2=$FF0C0B0A,$FF0F0E0D\nPixel.TransparentZone3=$0A0B0C\n");
  // The swap must not be done twice, as that would turn the colours round again. The long form is
  // left alone and the result is false.
  EXPECT_FALSE(TzkDefs::ParamsTransparentZonesLongForm(ini));  // nothing left to change

  // A file of the Windows origin, in the ANSI code page: only the zone line changes.
  const QString ansi = dir.write("b.tif.ini", "[TatukGIS Layer]\r\nLegend=Bl\xE5 karta\r\n"
                                              "Pixel.TransparentZone1=$0A0B0C,$0D0E0F\r\n");
  // The byte E5 is a letter in the ANSI code page but not valid UTF-8 in this place. Decoding and
  // rewriting the whole file as UTF-8 would damage it.
  EXPECT_TRUE(TzkDefs::ParamsTransparentZonesLongForm(ansi));
  EXPECT_EQ(readAll(ansi), "[TatukGIS Layer]\r\nLegend=Bl\xE5 karta\r\n"
                           "Pixel.TransparentZone1=$FF0C0B0A,$FF0F0E0D\r\n");

  // Opening a raster reads its short zones in the long form and leaves its file as it is.
  PropsDefs defs;
  const QByteArray stored = "[TatukGIS Layer]\nPixel.TransparentZone1=$0A0B0C,$0D0E0F\nTransparency=70\n";
  const QString tif = dir.write("s.tif", "x");
  dir.write("s.tif.ini", stored);
  TGIS_LayerPixel raster;
  raster.SetPath(tif);
  EXPECT_TRUE(defs.AssignLayerProp(QString(), &raster));
  EXPECT_EQ(raster.PixelParams().TransparentZones, QStringList({"$FF0C0B0A,$FF0F0E0D"}));
  EXPECT_EQ(raster.Transparency(), 70);
  // Compared byte for byte: the conversion on opening happens in memory only, and the file keeps
  // its short form.
  EXPECT_EQ(readAll(tif + ".ini"), stored);
}

TEST(LayerPropsTest, TheTopographicWebMapRefusesABadTokenAndCarriesItInItsAddressOnly) {
  PropsDefs defs;
  // A token that would add lines to the definition is refused, without being shown.
  defs.SetLMApiToken("abc\r\nStorage=FILE");
  try {
    defs.LMTopoWebLayer();
    ADD_FAILURE() << "a token with line breaks made a layer";
  } catch (const Exception &e) {
    EXPECT_TRUE(e.Message().contains("ogiltig")) << e.Message().toStdString();
    // The message must not repeat the token, and "Storage" is a part of it that would give it
    // away.
    EXPECT_FALSE(e.Message().contains("Storage")) << e.Message().toStdString();
  }
  const QString def = TzkDefs::LMTopoWebDefinition("abc123", "https://api.lantmateriet.se");
  EXPECT_TRUE(def.startsWith("[TatukGIS Layer]\r\nStorage=WMTS\r\nCaption=Topografisk webbkarta\r\nLayer=topowebb\r\nUrl="));
  EXPECT_TRUE(def.contains("/open/topowebb-ccby/v1/wmts/token/abc123/?request=GetCapabilities&version=1.0.0&service=wmts"));
  EXPECT_TRUE(def.endsWith("\r\n.ttkwp"));
  // The kit's factory takes it as a WMTS layer.
  auto layer = GisCreateLayer("LMVTopoWeb", def);
  ASSERT_TRUE(layer);
  EXPECT_NE(dynamic_cast<TGIS_LayerWMTS *>(layer.get()), nullptr);
}

TEST(LayerPropsTest, GreyTogglesBackToTheLayersOwnColoursAndLeavesNoStyleFile) {
  // Pure red, 255, becomes 0x36, which is 54 or about 0.21 of full brightness: the channels are
  // weighted, not averaged.
  EXPECT_EQ(TzkDefs::ColorAsGray(TGIS_Color(0xFFFF0000u)), TGIS_Color(0xFF363636u));
  EXPECT_EQ(TzkDefs::ColorAsGray(TGIS_Color(0x80FFFFFFu)), TGIS_Color(0xFFFFFFFFu));  // alpha dropped
  PropsDefs defs;
  TGIS_LayerVector l;
  auto *sec = dynamic_cast<TGIS_ParamsSectionVector *>(&l.ParamsList()->Items(0));
  ASSERT_NE(sec, nullptr);
  sec->Area.Color = TGIS_Color(0xFFFF0000u);
  sec->Line.Color = TGIS_Color(0xFF00FF00u);
  defs.ColorLayerAsGray(&l);
  EXPECT_EQ(sec->Area.Color, TGIS_Color(0xFF363636u));
  EXPECT_EQ(sec->Line.Color.R(), sec->Line.Color.G());
  defs.ColorLayerAsGray(&l);
  // Fetched again after the second toggle instead of reusing the earlier pointer, since restoring
  // the style may replace the section.
  sec = dynamic_cast<TGIS_ParamsSectionVector *>(&l.ParamsList()->Items(0));
  ASSERT_NE(sec, nullptr);
  EXPECT_EQ(sec->Area.Color, TGIS_Color(0xFFFF0000u));
  EXPECT_EQ(sec->Line.Color, TGIS_Color(0xFF00FF00u));
  // Restoring the colours also removes the style file, so nothing is left that a later toggle
  // could pick up.
  EXPECT_TRUE(QDir(defs.TempDir4Instance()).entryList({"*.ttkstyle"}, QDir::Files).isEmpty());

  // A layer removed while grey leaves its file behind; a later layer that comes to lie at the
  // same address is greyed, not given the removed layer's look.
  auto gone = std::make_unique<TGIS_LayerVector>();
  gone->SetName(QStringLiteral("väg (1)"));
  dynamic_cast<TGIS_ParamsSectionVector &>(gone->ParamsList()->Items(0)).Area.Color = TGIS_Color(0xFF0000FFu);
  defs.ColorLayerAsGray(gone.get());
  // Destroyed while grey and before the next layer is created, so the allocator may give the new
  // layer the same address.
  gone.reset();
  auto fresh = std::make_unique<TGIS_LayerVector>();
  fresh->SetName(QStringLiteral("yta (2)"));
  auto &freshSec = dynamic_cast<TGIS_ParamsSectionVector &>(fresh->ParamsList()->Items(0));
  freshSec.Area.Color = TGIS_Color(0xFFFF0000u);
  defs.ColorLayerAsGray(fresh.get());
  // Grey, not the blue of the removed layer: a leftover file must not make a first toggle look
  // like a second one.
  EXPECT_EQ(dynamic_cast<TGIS_ParamsSectionVector &>(fresh->ParamsList()->Items(0)).Area.Color,
            TGIS_Color(0xFF363636u));
  // The removed layer was never toggled back, so its style file is still in this folder and goes
  // with it.
  defs.TempDir4InstanceDelete();
}
