/*
 * Exercises the geometry, raster export and inventory helpers of the definitions object. The
 * MapDefs tests run against a main viewer whose coordinate system and visible extent decide how
 * shapes are clipped, reprojected and drawn, while the plain tests call static helpers that need
 * no map. The export tests write real files and read them back, or script the message box and look
 * at what was asked. Where a test changes the viewer's extent or adds layers, the later steps of
 * that test depend on it.
 */
#include "core/zkDefs.h"
#include "DefsShapesTestSupport.h"
#include "HttpFixture.h"
#include "kit/GisCS.h"
#include "kit/formats/GisLayerPixel.h"
#include "kit/GisLayerVector.h"
#include "kit/formats/GisLayerWebTiles.h"
#include "kit/GisParams.h"
#include "kit/GisViewerBmp.h"
#include "ModelViewerTestSupport.h"
#include "PathsTestSupport.h"
#include "platform/Exception.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>

namespace {

// Gives a shape that belongs to no layer and is owned by the caller. That matters below:
// ProjectShape changes such a shape in place but leaves a layer's own shape alone, and
// CopyGeometry reads it in the main viewer's system. A polygon's ring is closed by the caller, who
// repeats the first point.
std::unique_ptr<TGIS_Shape> shapeOf(TGIS_ShapeType type, std::initializer_list<TGIS_Point> pts) {
  auto s = std::make_unique<TGIS_Shape>(type);
  for (const TGIS_Point &p : pts) s->AddPoint(p);
  return s;
}

// A main viewer of 200 x 100 pixels in SWEREF 99 TM showing (0, 0)-(100, 50).
using MapDefs = mirvalo::test::MapDefsOf<TModelViewer>;

}  // namespace

TEST(DefsShapesTest, ExtentsGrownAndSpannedByTheMouse) {
  // The margin is one distance for all four sides, taken here from the width: 0.1 * 10 = 1, also
  // above and below, where the height is only 4. A negative factor shrinks the extent, here by
  // 0.05 * 10 = 0.5 on each side.
  EXPECT_EQ(TzkDefs::ExtentExpand({0, 0, 10, 4}, 0.1), GisExtent(-1, -1, 11, 5));
  EXPECT_EQ(TzkDefs::ExtentExpand({0, 0, 10, 4}, -0.05), GisExtent(0.5, 0.5, 9.5, 3.5));
  // The corners may come in any order, as when dragging leftwards; X 10 and 5 are sorted into 5 to
  // 10.
  EXPECT_EQ(TzkDefs::ExtentSpanned(GisPoint(10, 20), GisPoint(5, 30)), GisExtent(5, 20, 10, 30));
}

TEST_F(MapDefs, Clip2ViewerGivesTheShapeInsideTheVisibleExtentOrNothing) {
  // The areas and lengths below rest on this extent. 200 x 100 pixels and 100 x 50 units have the
  // same proportions, so the viewer has no reason to widen it.
  EXPECT_EQ(viewer.VisibleExtent(), GisExtent(0, 0, 100, 50));
  // Covers X 50 to 150 and Y 25 to 75, so only X 50 to 100 and Y 25 to 50 lie in the view: 50 * 25
  // = 1250 of its 5000 square units. With false as the second argument the shape comes back uncut.
  const auto across = shapeOf(TGIS_ShapeType::Polygon, {{50, 25}, {50, 75}, {150, 75}, {150, 25}, {50, 25}});
  const auto clipped = defs.Clip2Viewer(across.get(), true);
  ASSERT_TRUE(clipped);
  EXPECT_NEAR(clipped->Area(), 50 * 25, 1e-6);
  const auto whole = defs.Clip2Viewer(across.get(), false);
  ASSERT_TRUE(whole);
  EXPECT_NEAR(whole->Area(), 100 * 50, 1e-6);

  const auto outside = shapeOf(TGIS_ShapeType::Polygon, {{200, 200}, {200, 300}, {300, 300}, {200, 200}});
  // The second argument only chooses between cut and whole; a shape that misses the view gives
  // nothing either way, and so does null.
  EXPECT_FALSE(defs.Clip2Viewer(outside.get(), true));
  EXPECT_FALSE(defs.Clip2Viewer(outside.get(), false));
  EXPECT_FALSE(defs.Clip2Viewer(nullptr, true));

  // A line wholly inside the view meets it, though it never crosses the view's edge.
  auto inside = shapeOf(TGIS_ShapeType::Arc, {{10, 10}, {20, 10}});
  const auto line = defs.Clip2Viewer(inside.get(), true);
  ASSERT_TRUE(line);
  EXPECT_NEAR(line->Length(), 10, 1e-9);
  // The view ends at X 100, so 10 of the line's 30 units remain.
  auto crossing = shapeOf(TGIS_ShapeType::Arc, {{90, 10}, {120, 10}});
  const auto crossed = defs.Clip2Viewer(crossing.get(), true);
  ASSERT_TRUE(crossed);
  EXPECT_NEAR(crossed->Length(), 10, 1e-9);

  // A layer in WGS 84 under the SWEREF view: the view is taken into the layer's system.
  TGIS_LayerVector *wgs = addLayer("wgs", TGIS_ShapeType::Point, 4326);
  TGIS_Shape *pt = wgs->CreateShape();
  // The layer stores degrees, so the point is converted before it is added. Compared directly with
  // a view in metres it would be far outside, and the first check below would fail.
  pt->AddPoint(viewer.CS()->ToCS(*wgs->CS(), GisPoint(650000, 7050000)));
  viewer.SetVisibleExtent({600000, 7000000, 700000, 7100000});
  EXPECT_TRUE(defs.Clip2Viewer(pt, true));
  viewer.SetVisibleExtent({0, 0, 100, 50});
  EXPECT_FALSE(defs.Clip2Viewer(pt, true));
}

TEST_F(MapDefs, ShapesAreReprojectedBetweenSwerefAndWgs84AndBack) {
  auto sweref = TGIS_CSFactory::ByEPSG(3006);
  auto wgs = TGIS_CSFactory::ByEPSG(4326);
  const TGIS_Point a{650000, 7050000}, b{660000, 7060000};
  auto line = shapeOf(TGIS_ShapeType::Arc, {a, b});
  // A second part with a single point shows that the projection goes through every part and not
  // just the first.
  line->AddPart();
  line->AddPoint(GisPoint(655000, 7055000));
  // The shape is changed in place and the same pointer is returned, so there is no new object to
  // free.
  EXPECT_EQ(TzkDefs::ProjectShape(line.get(), sweref.get(), wgs.get()), line.get());
  const TGIS_Point g = line->GetPoint(0, 0);
  const TGIS_Point expected = sweref->ToCS(*wgs, a);
  EXPECT_DOUBLE_EQ(g.X, expected.X);
  EXPECT_DOUBLE_EQ(g.Y, expected.Y);
  EXPECT_GT(g.X, 15);   // longitude first
  EXPECT_LT(g.X, 20);
  EXPECT_GT(g.Y, 63);
  EXPECT_LT(g.Y, 64);
  TzkDefs::ProjectShape(line.get(), wgs.get(), sweref.get());
  ASSERT_EQ(line->GetNumParts(), 2);
  // The way there and back is not exact; a millimetre is allowed in metres.
  EXPECT_NEAR(line->GetPoint(0, 1).X, b.X, 1e-3);
  EXPECT_NEAR(line->GetPoint(0, 1).Y, b.Y, 1e-3);
  EXPECT_NEAR(line->GetPoint(1, 0).X, 655000, 1e-3);

  // Nothing changes for the same system or a layer's own shape.
  TzkDefs::ProjectShape(line.get(), sweref.get(), TGIS_CSFactory::ByEPSG(3006).get());
  EXPECT_NEAR(line->GetPoint(0, 0).X, a.X, 1e-3);
  TGIS_LayerVector *own = addLayer("own", TGIS_ShapeType::Point);
  TGIS_Shape *p = own->CreateShape();
  p->AddPoint(a);
  TzkDefs::ProjectShape(p, sweref.get(), wgs.get());
  // Compared exactly: a shape owned by a layer must stay in that layer's system, so the call
  // leaves it untouched.
  EXPECT_EQ(p->GetPoint(0, 0), a);
  EXPECT_EQ(TzkDefs::ProjectShape(nullptr, sweref.get(), wgs.get()), nullptr);

  // CopyGeometry takes the points into the destination layer's system; the fields stay.
  TGIS_LayerVector *dst = addLayer("dst", TGIS_ShapeType::Arc, 4326);
  dst->AddField("Namn", TGIS_FieldType::String, 20);
  TGIS_Shape *copy = dst->CreateShape();
  copy->SetField("Namn", "Led");
  defs.CopyGeometry(line.get(), copy);   // a shape of no layer is in the main viewer's system
  ASSERT_EQ(copy->GetNumParts(), 2);
  // The line is back in SWEREF 99 TM by now, so the copy must land on the same degrees as the
  // first projection gave.
  EXPECT_NEAR(copy->GetPoint(0, 0).X, g.X, 1e-9);
  EXPECT_NEAR(copy->GetPoint(0, 0).Y, g.Y, 1e-9);
  EXPECT_EQ(copy->GetFieldAsString("Namn"), "Led");
  TGIS_Shape *same = addLayer("same", TGIS_ShapeType::Arc)->CreateShape();
  defs.CopyGeometry(line.get(), same);
  // Both sides are in the same system here, so the points must be equal to the last bit.
  EXPECT_EQ(same->GetPoint(1, 0), line->GetPoint(1, 0));

  // A point that cannot be transformed leaves the destination as it was.
  auto far = shapeOf(TGIS_ShapeType::Arc, {{15, 63}, {10, 95}});
  // The first point can be transformed and the second, at latitude 95, cannot. That the first is
  // still (15, 63) afterwards shows that no point is written back until all have succeeded.
  EXPECT_THROW(TzkDefs::ProjectShape(far.get(), wgs.get(), sweref.get()), Exception);
  EXPECT_EQ(far->GetPoint(0, 0), GisPoint(15, 63));
}

TEST(DefsShapesTest, SnapPointKeepsThePointBeyondThePrecisionButGivesTheDistance) {
  const auto line = shapeOf(TGIS_ShapeType::Arc, {{0, 0}, {10, 0}});
  double dist = 0;
  // The nearest point on the line is (4, 0), 3 away and beyond the precision of 2, so the input
  // comes back. The distance is still reported, which lets a caller tell how near the miss was.
  EXPECT_EQ(TzkDefs::SnapPoint(line.get(), {4, 3}, 2, dist), GisPoint(4, 3));
  EXPECT_DOUBLE_EQ(dist, 3);
  EXPECT_EQ(TzkDefs::SnapPoint(line.get(), {4, 3}, 99999, dist), GisPoint(4, 0));
  const auto point = shapeOf(TGIS_ShapeType::Point, {{3, 4}});
  // A point shape snaps to its own point: the distance from (0, 0) to (3, 4) is 5, within 6.
  EXPECT_EQ(TzkDefs::SnapPoint(point.get(), {0, 0}, 6, dist), GisPoint(3, 4));
  EXPECT_DOUBLE_EQ(dist, 5);
  EXPECT_EQ(TzkDefs::SnapPoint(nullptr, {1, 2}, 6, dist), GisPoint(1, 2));
  // Without a shape the distance is a huge number and not 0, so it cannot be mistaken for a hit.
  EXPECT_EQ(dist, 1.7e308);
}

TEST_F(MapDefs, ExportToImageWritesAGeoreferencedRasterWithSquarePixels) {
  mirvalo::test::TempDir dir;
  TGIS_LayerVector *lay = addLayer("yta", TGIS_ShapeType::Polygon);
  TGIS_Shape *sq = lay->CreateShape();
  for (const TGIS_Point &p : {TGIS_Point{0, 0}, TGIS_Point{0, 25}, TGIS_Point{50, 25}, TGIS_Point{50, 0}})
    sq->AddPoint(p);
  lay->Params()->Area.Color = TGIS_Color::FromRGB(255, 0, 0);
  lay->Params()->Area.OutlineWidth = 0;
  // Set so that there is a base map flag for the export to switch off and restore.
  lay->SetBasemap(true);

  // The folder "ut" does not exist yet; the export has to make it.
  const QString path = dir.path() + "/ut/karta.png";
  defs.ExportToImage(&viewer, {0, 0, 100, 50}, 200, 200, 6, 96, path);
  EXPECT_TRUE(lay->Basemap());   // switched back on
  TGIS_LayerPixel raster;
  raster.SetPath(path);
  raster.Open();
  EXPECT_EQ(raster.BitWidth(), 200);
  EXPECT_EQ(raster.BitHeight(), 200);
  // Pixels are square, so the coarser of 100 / 200 = 0.5 and 50 / 200 = 0.25 units applies both
  // ways. 200 rows then cover 100 units, and the extent grows upwards from Y 50 to 100 with the
  // lower left corner kept.
  EXPECT_EQ(raster.Extent(), GisExtent(0, 0, 100, 100));
  ASSERT_TRUE(raster.CS());
  EXPECT_EQ(raster.CS()->EPSG(), 3006);
  EXPECT_TRUE(QFile::exists(dir.path() + "/ut/karta.pgw"));
  TGIS_Color c;
  std::vector<double> values;
  ASSERT_TRUE(raster.Locate(GisPoint(25, 12.5), c, values));
  EXPECT_EQ(c, TGIS_Color::FromRGB(255, 0, 0));
  // Lies in the strip added above the requested extent, which is filled with white.
  ASSERT_TRUE(raster.Locate(GisPoint(75, 75), c, values));
  EXPECT_EQ(c, TGIS_Color::FromRGB(255, 255, 255));
  raster.Close();

  // No folder: nothing happens. A format that cannot be written fails and leaves the base maps
  // switched on and an earlier file whole.
  EXPECT_NO_THROW(defs.ExportToImage(&viewer, {0, 0, 100, 50}, 20, 20, 0, 96, "karta.png"));
  EXPECT_FALSE(QFile::exists("karta.png"));
  const QString old = dir.write("ut/karta.gif", "GIF89a");
  // The earlier file is read back below, so a failed export must not have truncated it.
  EXPECT_THROW(defs.ExportToImage(&viewer, {0, 0, 100, 50}, 20, 20, 0, 96, old), Exception);
  EXPECT_TRUE(lay->Basemap());
  QFile f(old);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "GIF89a");
  // A picture with no width is refused with an exception, unlike the path without a folder, which
  // is passed over silently.
  EXPECT_THROW(defs.ExportToImage(&viewer, {0, 0, 100, 50}, 0, 20, 0, 96, path), Exception);
}

TEST(DefsShapesTest, RasterSubFormatFollowsTheExtension) {
  struct Case { const char *ext; TGIS_PixelSubFormat sub; TGIS_CompressionType compression; };
  const Case cases[] = {
      {".jpg", TGIS_PixelSubFormat::JPEG, TGIS_CompressionType::JPEG},
      {".JPEG", TGIS_PixelSubFormat::JPEG, TGIS_CompressionType::JPEG},
      {".png", TGIS_PixelSubFormat::PNG, TGIS_CompressionType::PNG},
      {".TIF", TGIS_PixelSubFormat::None, TGIS_CompressionType::LZW},
      {".tiff", TGIS_PixelSubFormat::None, TGIS_CompressionType::LZW},
      {".bmp", TGIS_PixelSubFormat::None, TGIS_CompressionType::None},
      {"", TGIS_PixelSubFormat::None, TGIS_CompressionType::None},
  };
  for (const Case &c : cases) {
    // The extension is matched without regard to case, and an unknown or empty one gives no
    // sub-format and no compression. The quality is passed on as it is, even for formats without
    // compression.
    const TGIS_LayerPixelSubFormat f = TzkDefs::LayerPixelSubFormat(QString::fromLatin1(c.ext), 75);
    EXPECT_EQ(f.SubFormat, c.sub) << c.ext;
    EXPECT_EQ(f.Compression, c.compression) << c.ext;
    EXPECT_EQ(f.PixelFormat, TGIS_PixelFormat::RGB);
    EXPECT_FALSE(f.GrayScale);
    EXPECT_EQ(f.CompressionLevel, 75);
  }
}

TEST(DefsShapesTest, InventoryPointLayersAndTheirInventoryKind) {
  TGIS_LayerVector lay;
  lay.Build({}, GisNoWorld(), TGIS_ShapeType::Point);
  for (const char *name : {"Namn", "Yta", "BetesTyp"}) {
    // Checked before each field is added, so the layer is refused with none, one and two of the
    // three fields; only the full set makes it an inventory layer.
    EXPECT_FALSE(TzkDefs::LayerIsInvPunkt(&lay)) << name;
    lay.AddField(QString::fromLatin1(name), TGIS_FieldType::String, 20);
  }
  EXPECT_TRUE(TzkDefs::LayerIsInvPunkt(&lay));
  EXPECT_FALSE(TzkDefs::LayerIsInvPunkt(nullptr));
  TGIS_LayerVector areas;
  areas.Build({}, GisNoWorld(), TGIS_ShapeType::Polygon);
  // Gives the polygon layer the same fields, so that only its shape type can be the reason for the
  // refusal.
  areas.ImportStructure(lay);
  EXPECT_FALSE(TzkDefs::LayerIsInvPunkt(&areas));

  TGIS_Shape *noField = lay.CreateShape();
  // A layer without the field at all counts as forest inventory, itSkog, and not as unknown.
  EXPECT_EQ(TzkDefs::InvTyp(noField), itSkog);
  lay.AddField("InvTyp", TGIS_FieldType::String, 2);
  TGIS_Shape *stored = lay.CreateShape();
  // Saving here separates the two shapes: "stored" is saved with an empty value, while "fresh" is
  // created afterwards and is still unsaved. The empty value reads as itSkog for the first and as
  // itNone for the second.
  lay.SaveAll();
  TGIS_Shape *fresh = lay.CreateShape();
  EXPECT_EQ(TzkDefs::InvTyp(fresh), itNone);
  EXPECT_EQ(TzkDefs::InvTyp(stored), itSkog);
  struct Case { const char *value; TzkInvTyp kind; };
  // Only "0" gives itNone once a value is set; text that is no number and numbers outside the
  // known kinds fall back to itSkog.
  for (const Case &c : {Case{"1", itSkog}, Case{"2", itMyrFjall}, Case{"3", itLav}, Case{"0", itNone},
                        Case{"x", itSkog}, Case{"7", itSkog}}) {
    fresh->SetField("InvTyp", QString::fromLatin1(c.value));
    EXPECT_EQ(TzkDefs::InvTyp(fresh), c.kind) << c.value;
  }
}

TEST_F(MapDefs, ExportToImageKeepsThePictureAndSaysWhichWebMapsAreMissing) {
  mirvalo::test::HttpFixture server;   // knows no tile: every one fails
  mirvalo::test::TempDir dir;
  addWebMapWithoutTiles(server, dir);
  mirvalo::test::ScopedScriptedQuestions questions;
  // The answer is scripted before the export, since the message comes up during that call.
  questions->ExpectMessage(mrOk, "delar av webbkartorna saknas");
  const QString path = dir.path() + "/karta.png";
  defs.ExportToImage(&viewer, {0, 0, 100, 50}, 40, 20, 0, 96, path);
  EXPECT_TRUE(QFile::exists(path));
  ASSERT_EQ(questions->Asked().size(), 1u);
  EXPECT_TRUE(questions->Asked()[0].Text.contains("Terrängkarta")) << questions->Asked()[0].Text.toStdString();
}

TEST_F(MapDefs, ABatchOfPicturesWarnsOnceAboutMissingWebMaps) {
  mirvalo::test::HttpFixture server;   // knows no tile: every one fails
  mirvalo::test::TempDir dir;
  addWebMapWithoutTiles(server, dir);
  mirvalo::test::ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, "3 bilder sparades");
  {
    // While this object lives, missing web maps are gathered instead of shown; the one message
    // comes when it goes out of scope.
    TzkExportImageWarnings outer;
    for (const char *name : {"a.png", "b.png"}) defs.ExportToImage(&viewer, {0, 0, 100, 50}, 40, 20, 0, 96, dir.file(name));
    {
      TzkExportImageWarnings inner;   // joins the outer batch
      defs.ExportToImage(&viewer, {0, 0, 100, 50}, 40, 20, 0, 96, dir.file("c.png"));
    }
    // The inner object is already gone here, so ending a nested batch must not show anything; its
    // picture is counted among the outer one's three.
    EXPECT_TRUE(questions->Asked().empty());
  }
  ASSERT_EQ(questions->Asked().size(), 1u);
  // All three pictures lack the same web map, yet its caption is listed once.
  EXPECT_EQ(questions->Asked()[0].Text.count("Terrängkarta"), 1) << questions->Asked()[0].Text.toStdString();
  EXPECT_EQ(TzkExportImageWarnings::Current(), nullptr);
}
