// The raster colours window works on a copy of the theme: a picked colour becomes a transparent
// zone, palette entries get other colours through map zones (a second edit rewrites the first),
// and the theme takes the copy's zones, and writes them to its settings file, only with "Ok".
#include "kit/GisCS.h"
#include "kit/formats/GisLayerPixel.h"
#include "map/widgets/FTransparentZones.h"
#include "MapTestSupport.h"
#include "TestSupport.h"

#include <QFile>
#include <QLabel>
#include <QTableWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <gdal.h>

using namespace mirvalo::test;

namespace {

// 20 x 20 pixels of 10 m in SWEREF 99 TM: the left half one colour, the right half another.
const TGIS_Extent kExtent{700000, 7300000, 700200, 7300200};
// Both points lie in row 10 of the raster. kLeft is 50 m from the left edge, which is column 5,
// and kRight is 150 m from it, column 15, so each is well inside its own half.
const TGIS_Point kLeft{700050, 7300100};
const TGIS_Point kRight{700150, 7300100};

// Writes a one-band raster of palette indices, or a three-band one that holds the colours
// themselves. It returns nothing because ASSERT_NE can only leave a void function.
void writeRaster(const QString &path, bool paletted) {
  GDALAllRegister();
  const int bands = paletted ? 1 : 3;
  GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), path.toUtf8().constData(), 20, 20, bands, GDT_Byte, nullptr);
  ASSERT_NE(ds, nullptr);
  // The origin is the upper left corner and the row height is negative, since rows run southwards:
  // row 0 starts at 7300200 and the last one ends at 7300000.
  double gt[6] = {kExtent.XMin, 10, 0, kExtent.YMax, 0, -10};
  GDALSetGeoTransform(ds, gt);
  GDALSetProjection(ds, TGIS_CSFactory::ByEPSG(3006)->FullWKT().toUtf8().constData());
  // Left: index 3 = (10, 20, 30) or that colour itself; right: index 5 = (200, 5, 5).
  const int left[3] = {10, 20, 30}, right[3] = {200, 5, 5};
  for (int b = 0; b < bands; ++b) {
    std::vector<uint8_t> v(400);
    // i % 20 is the column, so columns 0 to 9 are the left half. A paletted raster stores 3 or 5
    // there; the other stores one channel per band, for instance 10, 20 and 30 on the left.
    for (int i = 0; i < 400; ++i) v[size_t(i)] = uint8_t(paletted ? (i % 20 < 10 ? 3 : 5) : (i % 20 < 10 ? left[b] : right[b]));
    GDALRasterBandH band = GDALGetRasterBand(ds, b + 1);
    if (paletted) {
      GDALColorTableH ct = GDALCreateColorTable(GPI_RGB);
      for (int i = 0; i < 8; ++i) {
        // The filler entries get reds in steps of 30 with green and blue at 100, so the colour
        // (10, 20, 30) of entry 3 occurs once and a search by colour can only end there. Entry 7
        // is the dark one for the grid test.
        GDALColorEntry e{short(i * 30), short(100), short(100), 255};
        if (i == 3) e = {10, 20, 30, 255};
        if (i == 5) e = {200, 5, 5, 255};
        if (i == 7) e = {5, 5, 19, 255};
        GDALSetColorEntry(ct, i, &e);
      }
      GDALSetRasterColorTable(band, ct);
      // The band has made its own copy of the table, which still belongs to the caller and must be
      // freed here.
      GDALDestroyColorTable(ct);
    }
    EXPECT_EQ(GDALRasterIO(band, GF_Write, 0, 0, 20, 20, v.data(), 20, 20, GDT_Byte, 0, 0), CE_None);
  }
  // Closing flushes the pixels to disk, which has to happen before the theme opens the file.
  GDALClose(ds);
}

// A raster theme in the map window's viewer.
struct RasterMap {
  // Members are destroyed in reverse order, so the folder outlives the viewer and the theme that
  // reads the raster in it, and the hooks outlive the map.
  TempDir tmp;
  MapHooks hooks;
  LegendMap map;
  // The viewer owns the theme; this pointer only borrows it and must be cleared by a test that
  // closes the viewer.
  TGIS_LayerPixel *theme = nullptr;
  explicit RasterMap(bool paletted) {
    const QString path = tmp.file(paletted ? "palett.tif" : "rgb.tif");
    writeRaster(path, paletted);
    auto l = std::make_unique<TGIS_LayerPixel>();
    l->SetName(QStringLiteral("raster"));
    l->SetPath(path);
    l->Open();
    theme = map.Viewer->Add(std::move(l));
    map.Viewer->SetVisibleExtent(kExtent);
  }
  // Whether the theme draws the pixel under a point.
  bool drawn(const TGIS_Point &p) {
    // Rendered at 20 x 20, one image pixel equals one raster pixel, so no resampling blends the
    // halves. kLeft becomes image pixel (5, 10), and alpha 0 there means the theme left it out.
    const QImage img = theme->Render(kExtent, nullptr, QSize(20, 20));
    return qAlpha(img.pixel(int((p.X - kExtent.XMin) / 10), int((kExtent.YMax - p.Y) / 10))) != 0;
  }
  // Reads the colour the theme reports at a point, after its map zones. A failed lookup is
  // recorded as a test failure and the default colour is returned.
  TGIS_Color shown(const TGIS_Point &p) {
    TGIS_Color c;
    std::vector<double> values;
    EXPECT_TRUE(theme->Locate(p, c, values));
    return c;
  }
};

}  // namespace

// Runs on both kinds of raster, since a transparent zone is a colour and needs no palette. The
// palette grid and its pick button are there for the 8-bit one only.
TEST(TransparentZones, APickedColourIsGoneFromTheThemeAfterOk) {
  for (bool paletted : {true, false}) {
    SCOPED_TRACE(paletted ? "8-bit" : "24-bit");
    RasterMap m(paletted);
    TfrmTransparentZones frm;
    frm.SetLayerPix(m.theme);
    // isHidden tells whether the widget itself was hidden; isVisible would be false for both
    // kinds, as the window is never shown.
    EXPECT_EQ(frm.grdColor->isHidden(), !paletted);
    EXPECT_EQ(frm.btnPickColor->isHidden(), !paletted);
    frm.btnPickTransparencyClick();
    frm.SetUpPoint(kLeft);
    frm.AddTransparentColor();
    frm.AddTransparentColor();   // the same colour twice: its zone twice
    ASSERT_NE(frm.LayerMyPix(), nullptr);
    // Taken by value, because accept() below removes the copy and its parameters with it, and the
    // list is compared with the theme's afterwards.
    const QStringList zones = frm.LayerMyPix()->PixelParams().TransparentZones;
    // The text is alpha, blue, green, red in hex: (10, 20, 30) gives FF, 1E, 14, 0A. Both halves
    // of the zone carry the same colour.
    EXPECT_EQ(zones, (QStringList{"$FF1E140A,$FF1E140A", "$FF1E140A,$FF1E140A"}));
    EXPECT_EQ(frm.barStat1->text(), QStringLiteral(" $FF1E140A"));
    EXPECT_TRUE(m.theme->PixelParams().TransparentZones.isEmpty());   // not before "Ok"
    EXPECT_TRUE(m.drawn(kLeft));

    frm.accept();
    EXPECT_EQ(m.theme->PixelParams().TransparentZones, zones);
    EXPECT_FALSE(m.drawn(kLeft));
    EXPECT_TRUE(m.drawn(kRight));
    // The settings file is named by appending to the full raster name, as in rgb.tif.ini.
    QFile ini(m.theme->Path() + QStringLiteral(".ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains("$FF1E140A,$FF1E140A"));
    EXPECT_EQ(frm.mapMain->Count(), 0);   // the copy is gone with the window's map
  }
}

// A channel below 16 needs its leading zero: red 1, green 2, blue 3 become 030201, and red 10 or
// blue 10 is 0A. Without it the digits would shift into the neighbouring channel.
TEST(TransparentZones, ColourTextsAlwaysHaveNineCharacters) {
  EXPECT_EQ(GisTransparentZoneText(TGIS_Color::FromRGB(1, 2, 3)), QStringLiteral("$FF030201,$FF030201"));
  EXPECT_EQ(GisTransparentZoneText(TGIS_Color::FromRGB(0, 0, 0)), QStringLiteral("$FF000000,$FF000000"));
  EXPECT_EQ(GisTransparentZoneText(TGIS_Color::FromRGB(255, 171, 10)), QStringLiteral("$FF0AABFF,$FF0AABFF"));
}

TEST(TransparentZones, RecolouringAnEntryTwiceLeavesOneZonePerChannelWithTheNewestColour) {
  RasterMap m(true);
  ScopedScriptedQuestions questions;
  // The scripted answers are used in the order given: the first for the entry picked in the map,
  // the second for the same entry edited by its number.
  questions->ExpectColor(QColor(200, 100, 50));
  questions->ExpectColor(QColor(40, 60, 80));
  TfrmTransparentZones frm;
  frm.SetLayerPix(m.theme);
  frm.btnPickColorClick();
  frm.SetUpPoint(kLeft);
  frm.PickPaletteColor();   // entry 3, found by its colour
  ASSERT_NE(frm.LayerMyPix(), nullptr);
  EXPECT_EQ(frm.LayerMyPix()->Palette()[3], TGIS_Color::FromRGB(200, 100, 50));
  frm.EditPaletteColor(3);
  const TGIS_ParamsPixel &p = frm.LayerMyPix()->PixelParams();
  // A zone reads old, old, new, new. The second edit still starts from the raster's own red 10,
  // not from the 200 of the first edit; otherwise a zone "200,200,40,40" would appear that matches
  // no pixel of entry 3.
  EXPECT_EQ(p.RedMapZones, QStringList{"10,10,40,40"});
  EXPECT_EQ(p.GreenMapZones, QStringList{"20,20,60,60"});
  EXPECT_EQ(p.BlueMapZones, QStringList{"30,30,80,80"});
  frm.accept();
  const TGIS_Color c = m.shown(kLeft);
  // The colour is rebuilt from its three channels, so its alpha plays no part in the comparison.
  EXPECT_EQ(TGIS_Color::FromRGB(c.R(), c.G(), c.B()), TGIS_Color::FromRGB(40, 60, 80));
  EXPECT_EQ(m.shown(kRight), TGIS_Color::FromRGB(200, 5, 5));
}

// Entry 3 is (10,20,30) on the left, entry 5 (200,5,5) on the right: a new red of one entry that is
// the other's old red must not bend the other's zone.
TEST(TransparentZones, TwoRecolouredEntriesEachShowTheColourChosenForThem) {
  struct Case {
    const char *what;
    int first;
    QColor firstColour;
    int second;
    QColor secondColour;
  };
  // Only red changes in both cases. In the first, the zones are 10 to 200 and 200 to 50; applied
  // one after the other they would turn the left half into 50. In the second, 200 to 10 and 10 to
  // 77 would give the right half 77.
  const Case cases[] = {
      {"the second's old red is the first's new one", 3, QColor(200, 20, 30), 5, QColor(50, 5, 5)},
      {"the second's new red is the first's old one", 5, QColor(10, 5, 5), 3, QColor(77, 20, 30)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    RasterMap m(true);
    ScopedScriptedQuestions questions;
    questions->ExpectColor(c.firstColour);
    questions->ExpectColor(c.secondColour);
    TfrmTransparentZones frm;
    frm.SetLayerPix(m.theme);
    frm.EditPaletteColor(c.first);
    frm.EditPaletteColor(c.second);
    frm.accept();
    const auto rgb = [](const TGIS_Color &v) { return QColor(v.R(), v.G(), v.B()).name(); };
    // The left half is entry 3 whichever edit came first, so the expected colour is looked up by
    // entry and not by order.
    EXPECT_EQ(rgb(m.shown(kLeft)), (c.first == 3 ? c.firstColour : c.secondColour).name());
    EXPECT_EQ(rgb(m.shown(kRight)), (c.first == 5 ? c.firstColour : c.secondColour).name());
  }
}

TEST(TransparentZones, MapZonesAreMatchedOnTheChannelValues) {
  struct Case {
    QStringList before;
    int a, b;
    QStringList after;
  };
  // A zone is replaced when its old value equals a as a number, and keeps its place in the list;
  // otherwise a new one is appended. In the last case "10,10,12,12" becomes "10,10,30,30" behind
  // the untouched "5,5,6,6".
  const Case cases[] = {
      {{}, 10, 40, {"10,10,40,40"}},
      {{"10,10,40,40"}, 10, 90, {"10,10,90,90"}},            // the second edit of one entry
      {{"10,10,200,200"}, 200, 50, {"10,10,200,200", "200,200,50,50"}},   // another value drawn as a stays
      {{"100,100,7,7"}, 10, 40, {"100,100,7,7", "10,10,40,40"}},   // "100" begins with "10": not the same
      {{"5,5,6,6", "10,10,12,12"}, 10, 30, {"5,5,6,6", "10,10,30,30"}},
  };
  for (const Case &c : cases) {
    // SetMapZone changes the list it is given, so the case keeps its own for the failure text.
    QStringList list = c.before;
    TfrmTransparentZones::SetMapZone(c.a, c.b, list);
    EXPECT_EQ(list, c.after) << c.before.join(';').toStdString();
  }
}

TEST(TransparentZones, AResetReachesTheThemeOnlyWithOk) {
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "Ok" : "closed");
    RasterMap m(true);
    // The zones are set before SetLayerPix so that the window's copy starts with them. The first
    // hides the left half; the second turns red 200 into 0, which concerns the right half.
    m.theme->PixelParams().TransparentZones = QStringList{"$FF1E140A,$FF1E140A"};
    m.theme->PixelParams().RedMapZones = QStringList{"200,200,0,0"};
    TfrmTransparentZones frm;
    frm.SetLayerPix(m.theme);
    frm.btnResetZonesClick();
    ASSERT_NE(frm.LayerMyPix(), nullptr);
    EXPECT_TRUE(frm.LayerMyPix()->PixelParams().TransparentZones.isEmpty());
    EXPECT_TRUE(frm.LayerMyPix()->PixelParams().RedMapZones.isEmpty());
    EXPECT_EQ(m.theme->PixelParams().TransparentZones.size(), 1);
    if (ok) frm.accept();
    else frm.reject();
    // All four results equal ok: with "Ok" the zones are gone, the left half is drawn again and
    // the settings file exists; closed, the theme keeps its zones, the left half stays hidden and
    // no file is written.
    EXPECT_EQ(m.theme->PixelParams().TransparentZones.isEmpty(), ok);
    EXPECT_EQ(m.theme->PixelParams().RedMapZones.isEmpty(), ok);
    EXPECT_EQ(m.drawn(kLeft), ok);
    EXPECT_EQ(QFile::exists(m.theme->Path() + QStringLiteral(".ini")), ok);
  }
}

// The map emptied under the open window frees the theme: "Ok" then writes to no theme and no file.
TEST(TransparentZones, OkAfterTheThemeWasFreedLeavesItAlone) {
  RasterMap m(true);
  // The path is noted while the theme still exists; after Close there is nothing to ask.
  const QString ini = m.theme->Path() + QStringLiteral(".ini");
  TfrmTransparentZones frm;
  frm.SetLayerPix(m.theme);
  m.map.Viewer->Close();
  m.theme = nullptr;
  // The window must let go of a freed theme by itself, since accept() would otherwise write
  // through a dangling pointer.
  EXPECT_EQ(frm.LayerPix(), nullptr);
  frm.btnPickTransparencyClick();
  frm.SetUpPoint(kLeft);
  frm.AddTransparentColor();
  ASSERT_NE(frm.LayerMyPix(), nullptr);   // the window's own copy lives on
  frm.accept();
  EXPECT_FALSE(QFile::exists(ini));
  EXPECT_EQ(frm.mapMain->Count(), 0);
}

TEST(TransparentZones, ThePaletteGridNumbersDarkEntriesInWhite) {
  RasterMap m(true);
  TfrmTransparentZones frm;
  frm.SetLayerPix(m.theme);
  // 256 indices at ten per row need 26 rows. Entry i sits in row i / 10 and column i % 10, so 255
  // is at (25, 5) and the last four cells have no entry.
  ASSERT_EQ(frm.grdColor->rowCount(), 26);
  ASSERT_EQ(frm.grdColor->columnCount(), 10);
  const QTableWidgetItem *dark = frm.grdColor->item(0, 7);   // (5, 5, 19)
  const QTableWidgetItem *blue = frm.grdColor->item(0, 3);   // (10, 20, 30)
  ASSERT_TRUE(dark && blue);
  EXPECT_EQ(dark->text(), QStringLiteral("7"));
  EXPECT_EQ(dark->foreground().color(), QColor(Qt::white));
  EXPECT_EQ(blue->foreground().color(), QColor(Qt::black));
  EXPECT_EQ(blue->background().color(), QColor(10, 20, 30));
  ASSERT_NE(frm.grdColor->item(25, 5), nullptr);
  ASSERT_NE(frm.grdColor->item(25, 6), nullptr);
  EXPECT_EQ(frm.grdColor->item(25, 5)->text(), QStringLiteral("255"));
  EXPECT_TRUE(frm.grdColor->item(25, 6)->text().isEmpty());
}

TEST(TransparentZones, HeldKeysAndTheRightButtonChangeTheModeForAWhile) {
  RasterMap m(true);
  TfrmTransparentZones frm;
  frm.SetLayerPix(m.theme);
  EXPECT_EQ(frm.mapMain->Mode(), TGIS_ViewerMode::ZoomEx);   // the window starts zooming
  frm.btnPickTransparencyClick();
  struct Case {
    Qt::KeyboardModifiers held;
    TGIS_ViewerMode mode;
  };
  // Each key sets its own mode for as long as it is held, and releasing it brings back the picking
  // mode. Ctrl, tried below, starts no such temporary mode.
  for (const Case &c : {Case{Qt::ShiftModifier, TGIS_ViewerMode::Drag}, Case{Qt::AltModifier, TGIS_ViewerMode::ZoomEx}}) {
    frm.mapMainKeyDown(c.held);
    EXPECT_EQ(frm.mapMain->Mode(), c.mode);
    EXPECT_TRUE(frm.IsAutoGISMode());
    frm.mapMainKeyUp();
    EXPECT_EQ(frm.mapMain->Mode(), TGIS_ViewerMode::Select);
    EXPECT_FALSE(frm.IsAutoGISMode());
  }
  frm.mapMainKeyDown(Qt::ControlModifier);
  EXPECT_FALSE(frm.IsAutoGISMode());

  // A right-button drag pans and picks nothing.
  frm.mapMainMouseDown(Qt::RightButton);
  EXPECT_EQ(frm.mapMain->Mode(), TGIS_ViewerMode::Drag);
  EXPECT_EQ(frm.mapMain->ModeMouseButton(), Qt::RightButton);
  // The button is released over a pixel that could be picked, so the empty zone list below shows
  // that the right button was ignored and not that the point was outside the raster.
  const QPoint left = frm.mapMain->MapToScreen(kLeft);
  frm.mapMainMouseUp(Qt::RightButton, left.x(), left.y());
  EXPECT_EQ(frm.mapMain->Mode(), TGIS_ViewerMode::Select);
  EXPECT_EQ(frm.mapMain->ModeMouseButton(), Qt::LeftButton);
  ASSERT_NE(frm.LayerMyPix(), nullptr);
  EXPECT_TRUE(frm.LayerMyPix()->PixelParams().TransparentZones.isEmpty());
}

TEST(TransparentZones, TheCopyOpensOverviewedTiffsAndPdfsThroughGdal) {
  TempDir tmp;
  // An empty .ovr beside the name is enough, and the TIFFs themselves are never made: the path is
  // chosen from the name and the neighbouring file. "utan.tif" has no such neighbour and stays as
  // it is, while a PDF needs none.
  QFile(tmp.file("med.tif.ovr")).open(QIODevice::WriteOnly);
  QFile(tmp.file("STOR.TIF.ovr")).open(QIODevice::WriteOnly);
  const std::pair<QString, QString> cases[] = {
      {tmp.file("med.tif"), tmp.file("med.tif?gdal")},
      {tmp.file("STOR.TIF"), tmp.file("STOR.TIF?gdal")},
      {tmp.file("utan.tif"), tmp.file("utan.tif")},
      {tmp.file("karta.pdf"), tmp.file("karta.pdf?gdal")},
      {tmp.file("bild.jpg"), tmp.file("bild.jpg")},
  };
  for (const auto &[in, out] : cases) EXPECT_EQ(TfrmTransparentZones::CopyPath(in), out);
}
