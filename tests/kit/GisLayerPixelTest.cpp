#include "kit/GisCS.h"
#include "kit/GisException.h"
#include "kit/GisFileSet.h"
#include "kit/GisLayerFactory.h"
#include "kit/formats/GisLayerPixel.h"
#include "kit/GisViewerBmp.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QtEndian>

#include <gdal.h>
#include <ogr_srs_api.h>

#include <cmath>
#include <optional>

using mirvalo::test::TempDir;

namespace {

// A SWEREF 99 TM image of 100 × 50 pixels of 10 m: left half red, right half blue, with a
// green 10 × 10 square at the top left.
const TGIS_Extent kExtent{700000, 7300000, 701000, 7300500};

TGIS_LayerPixel *buildSample(TGIS_LayerPixel &layer, const QString &path, TGIS_LayerPixelSubFormat fmt = {}) {
  layer.Build(path, TGIS_CSFactory::ByEPSG(3006), kExtent, 100, 50, fmt);
  QPainter p(&layer.Bitmap());
  p.fillRect(0, 0, 50, 50, QColor(255, 0, 0));
  p.fillRect(50, 0, 50, 50, QColor(0, 0, 255));
  p.fillRect(0, 0, 10, 10, QColor(0, 255, 0));
  p.end();
  layer.SaveData();
  return &layer;
}

// A one-band GeoTIFF written straight through GDAL.
void writeTiff(const QString &path, GDALDataType type, int w, int h, const std::vector<double> &values,
               const double *nodata = nullptr, bool palette = false) {
  GDALAllRegister();
  GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), path.toUtf8().constData(), w, h, 1, type, nullptr);
  double gt[6] = {700000, 10, 0, 7300500, 0, -10};
  GDALSetGeoTransform(ds, gt);
  GDALSetProjection(ds, TGIS_CSFactory::ByEPSG(3006)->FullWKT().toUtf8().constData());
  GDALRasterBandH band = GDALGetRasterBand(ds, 1);
  if (nodata) GDALSetRasterNoDataValue(band, *nodata);
  if (palette) {
    GDALColorTableH ct = GDALCreateColorTable(GPI_RGB);
    for (int i = 0; i < 4; ++i) {
      GDALColorEntry e{short(i * 80), short(255 - i * 80), 7, 255};
      GDALSetColorEntry(ct, i, &e);
    }
    GDALSetRasterColorTable(band, ct);
    GDALDestroyColorTable(ct);
  }
  std::vector<double> v = values;
  EXPECT_EQ(GDALRasterIO(band, GF_Write, 0, 0, w, h, v.data(), w, h, GDT_Float64, 0, 0), CE_None);
  GDALClose(ds);
}

// The sample written to a file and opened again.
void openSample(TGIS_LayerPixel &layer, const QString &path) {
  {
    TGIS_LayerPixel out;
    buildSample(out, path);
  }
  layer.SetPath(path);
  layer.Open();
}

QRgb at(const QImage &img, int x, int y) { return qUnpremultiply(img.pixel(x, y)); }

bool near(QRgb a, QRgb b, int tol) {
  return std::abs(qRed(a) - qRed(b)) <= tol && std::abs(qGreen(a) - qGreen(b)) <= tol &&
         std::abs(qBlue(a) - qBlue(b)) <= tol && std::abs(qAlpha(a) - qAlpha(b)) <= tol;
}

} // namespace

TEST(GisLayerPixel, WritesAndReadsRastersWithWorldFiles) {
  TempDir dir;
  struct Case { const char *name; TGIS_CompressionType compression; int tolerance; const char *world; };
  for (const Case &c : {Case{"map.png", TGIS_CompressionType::PNG, 0, "map.pgw"},
                        Case{"map.jpg", TGIS_CompressionType::JPEG, 40, "map.jgw"},
                        Case{"map.tif", TGIS_CompressionType::LZW, 0, "map.tfw"},
                        Case{"map.bmp", TGIS_CompressionType::None, 0, "map.bpw"}}) {
    SCOPED_TRACE(c.name);
    const QString path = dir.file(c.name);
    TGIS_LayerPixelSubFormat fmt;
    fmt.Compression = c.compression;
    fmt.CompressionLevel = 100;
    {
      TGIS_LayerPixel out;
      buildSample(out, path, fmt);
    }
    // The world file names the centre of the top-left pixel and the pixel size.
    QFile world(dir.file(c.world));
    ASSERT_TRUE(world.open(QIODevice::ReadOnly));
    QStringList lines;
    for (const QByteArray &l : world.readAll().split('\n'))
      if (!l.trimmed().isEmpty()) lines << QString::fromLatin1(l.trimmed());
    ASSERT_EQ(lines.size(), 6);
    EXPECT_DOUBLE_EQ(lines[0].toDouble(), 10);
    EXPECT_DOUBLE_EQ(lines[3].toDouble(), -10);
    EXPECT_DOUBLE_EQ(lines[4].toDouble(), 700005);
    EXPECT_DOUBLE_EQ(lines[5].toDouble(), 7300495);
    EXPECT_FALSE(QFile::exists(path + ".aux.xml"));

    TGIS_LayerPixel in;
    in.SetPath(path);
    in.Open();
    EXPECT_EQ(in.Extent(), kExtent);
    ASSERT_TRUE(in.CS());
    EXPECT_EQ(in.CS()->EPSG(), 3006);
    EXPECT_EQ(in.BandsCount(), 3);
    EXPECT_EQ(in.RealBitCount(), 24);
    EXPECT_EQ(in.BitWidth(), 100);

    TGIS_Color color;
    std::vector<double> values;
    ASSERT_TRUE(in.Locate({700205, 7300205}, color, values));
    EXPECT_EQ(values.size(), 3u);
    EXPECT_TRUE(near(color.ARGB, qRgb(255, 0, 0), c.tolerance));
    ASSERT_TRUE(in.Locate({700805, 7300205}, color, values));
    EXPECT_TRUE(near(color.ARGB, qRgb(0, 0, 255), c.tolerance));
    EXPECT_FALSE(in.Locate({699990, 7300205}, color, values));

    // Drawn at half size over the whole raster and, zoomed, over the green corner.
    const QImage img = in.Render(kExtent, nullptr, QSize(50, 25));
    EXPECT_TRUE(near(at(img, 2, 2), qRgb(0, 255, 0), c.tolerance));
    EXPECT_TRUE(near(at(img, 20, 20), qRgb(255, 0, 0), c.tolerance));
    EXPECT_TRUE(near(at(img, 40, 20), qRgb(0, 0, 255), c.tolerance));
    const QImage zoom = in.Render({699950, 7300350, 700150, 7300550}, nullptr, QSize(20, 20));
    EXPECT_EQ(qAlpha(zoom.pixel(2, 10)), 0);              // west of the raster
    EXPECT_EQ(qAlpha(zoom.pixel(10, 2)), 0);              // north of it
    EXPECT_TRUE(near(at(zoom, 7, 7), qRgb(0, 255, 0), c.tolerance));
    EXPECT_TRUE(near(at(zoom, 17, 17), qRgb(255, 0, 0), c.tolerance));
  }
}

TEST(GisLayerPixel, ZonesBrightnessAndOpacity) {
  TempDir dir;
  TGIS_LayerPixel layer;
  openSample(layer, dir.file("z.png"));

  // Red in the kit's colour order ($FFBBGGRR) as the transparency window writes it.
  EXPECT_EQ(GisTransparentZoneText(TGIS_Color::FromRGB(255, 0, 0)), "$FF0000FF,$FF0000FF");
  layer.PixelParams().TransparentZones << GisTransparentZoneText(TGIS_Color::FromRGB(255, 0, 0));
  QImage img = layer.Render(kExtent, nullptr, QSize(100, 50));
  EXPECT_EQ(qAlpha(img.pixel(20, 20)), 0);
  EXPECT_EQ(at(img, 80, 20), qRgb(0, 0, 255));

  // The zones travel with the layer's settings file.
  layer.WriteConfig();
  {
    TGIS_LayerPixel again;
    again.SetPath(dir.file("z.png"));
    again.Open();
    EXPECT_EQ(again.PixelParams().TransparentZones, layer.PixelParams().TransparentZones);
    EXPECT_EQ(qAlpha(again.Render(kExtent, nullptr, QSize(100, 50)).pixel(20, 20)), 0);
  }

  // A range zone in RGB order covering blue; the green corner stays.
  layer.PixelParams().TransparentZones = QStringList{"$FF000000,$FF0000FF,rgb"};
  img = layer.Render(kExtent, nullptr, QSize(100, 50));
  EXPECT_EQ(qAlpha(img.pixel(80, 20)), 0);
  EXPECT_EQ(at(img, 5, 5), qRgb(0, 255, 0));

  // Map zones redraw a channel value; brightness lifts all; opacity scales alpha.
  layer.PixelParams().TransparentZones.clear();
  layer.PixelParams().RedMapZones << "255,255,100,100";
  layer.SetBrightness(10);
  img = layer.Render(kExtent, nullptr, QSize(100, 50));
  EXPECT_EQ(at(img, 20, 20), qRgb(126, 26, 26));
  TGIS_Color shown;
  std::vector<double> values;
  ASSERT_TRUE(layer.Locate({700205, 7300205}, shown, values));
  EXPECT_EQ(shown.R(), 126);
  ASSERT_FALSE(values.empty());
  EXPECT_EQ(values[0], 255);   // band values are the stored ones

  // In a viewer, half opacity over the white background.
  layer.SetTransparency(50);
  TGIS_ViewerBmp viewer(QSize(100, 50));
  viewer.AddBorrowed(layer);
  const QImage map = viewer.DrawExtent(kExtent);
  EXPECT_TRUE(near(map.pixel(20, 20), qRgb(190, 140, 140), 2)) << std::hex << map.pixel(20, 20);
  viewer.Remove(&layer).release();
}

TEST(GisLayerPixel, ReprojectsIntoTheViewersSystem) {
  TempDir dir;
  TGIS_LayerPixel layer;
  openSample(layer, dir.file("r.tif"));
  auto merc = TGIS_CSFactory::ByEPSG(3857);
  ASSERT_TRUE(layer.CS());
  const TGIS_Extent view = layer.CS()->ExtentToCS(*merc, kExtent);
  const QImage img = layer.Render(view, merc.get(), QSize(200, 200));
  // A point in each colour lands where the transform puts it.
  for (auto [pt, rgb] : {std::pair{TGIS_Point{700250, 7300250}, qRgb(255, 0, 0)},
                         {TGIS_Point{700750, 7300250}, qRgb(0, 0, 255)},
                         {TGIS_Point{700050, 7300450}, qRgb(0, 255, 0)}}) {
    const TGIS_Point m = layer.CS()->ToCS(*merc, pt);
    const int x = int((m.X - view.XMin) / view.Width() * 200), y = int((view.YMax - m.Y) / view.Height() * 200);
    EXPECT_EQ(at(img, x, y), rgb) << pt.X << " " << pt.Y;
  }
}

TEST(GisLayerPixel, PaletteAndGridValues) {
  TempDir dir;
  const QString pal = dir.file("pal.tif");
  writeTiff(pal, GDT_Byte, 4, 1, {0, 1, 2, 3}, nullptr, true);
  TGIS_LayerPixel p;
  p.SetPath(pal + "?gdal");
  p.Open();
  EXPECT_TRUE(p.HasPalette());
  EXPECT_EQ(p.RealBitCount(), 8);
  EXPECT_EQ(p.BandsCount(), 1);
  EXPECT_EQ(p.Palette()[2], TGIS_Color::FromRGB(160, 95, 7));
  TGIS_Color c;
  std::vector<double> v;
  ASSERT_TRUE(p.Locate({700025, 7300495}, c, v));
  ASSERT_FALSE(v.empty());
  EXPECT_EQ(v[0], 2);
  EXPECT_EQ(c, TGIS_Color::FromRGB(160, 95, 7));
  // A palette entry given another colour is drawn so.
  p.Palette()[2] = TGIS_Color::FromRGB(1, 2, 3);
  EXPECT_EQ(at(p.Render({700000, 7300490, 700040, 7300500}, nullptr, QSize(4, 1)), 2, 0), qRgb(1, 2, 3));

  // A height grid with a hole.
  const QString dtm = dir.file("dtm.tif");
  const double nodata = -32768;
  writeTiff(dtm, GDT_Float32, 3, 2, {123.5, 200, -32768, 5, 6, 7}, &nodata);
  TGIS_LayerPixel h;
  h.SetPath(dtm);
  h.Open();
  EXPECT_EQ(h.NoDataValue(), nodata);
  TGIS_GridArray grid(1, std::vector<float>(1));
  ASSERT_TRUE(h.GetGrid({700004.9, 7300494.9, 700005.1, 7300495.1}, grid));
  EXPECT_FLOAT_EQ(grid[0][0], 123.5f);
  ASSERT_TRUE(h.GetGrid({700024.9, 7300494.9, 700025.1, 7300495.1}, grid));
  EXPECT_FLOAT_EQ(grid[0][0], float(nodata));
  EXPECT_FALSE(h.GetGrid({600000, 7000000, 600001, 7000001}, grid));
  TGIS_GridArray whole(2, std::vector<float>(3));
  ASSERT_TRUE(h.GetGrid(h.Extent(), whole));
  EXPECT_FLOAT_EQ(whole[1][2], 7.f);
  // Asked in another system, the same cell answers.
  auto wgs = TGIS_CSFactory::ByEPSG(4326);
  ASSERT_TRUE(h.CS());
  const TGIS_Point g = h.CS()->ToCS(*wgs, {700015, 7300485});
  ASSERT_TRUE(h.GetGrid({g.X - 1e-6, g.Y - 1e-6, g.X + 1e-6, g.Y + 1e-6}, grid, wgs.get()));
  EXPECT_FLOAT_EQ(grid[0][0], 6.f);
}

TEST(GisLayerPixel, ClearErrorsForUnreadableRasters) {
  TempDir dir;
  const QString ecw = dir.write("sat.ecw", "not really");
  const QString junk = dir.write("junk.tif", "this is no tiff");
  struct Case { QString path; const char *says; };
  const QString sid = dir.write("mosaic.sid", "not really");
  const QString store = dir.write("SatMosaik2016.ttkps", "not really");
  for (const Case &c : {Case{ecw, "ECW"}, Case{sid, "MrSID"}, Case{store, ".ttkps"}, Case{dir.file("missing.png"), "does not exist"},
                        Case{junk, "the file is damaged or in a format that cannot be read"}}) {
    TGIS_LayerPixel layer;
    layer.SetPath(c.path);
    try {
      layer.Open();
      ADD_FAILURE() << "opened " << c.path.toStdString();
    } catch (const EGIS_Exception &e) {
      EXPECT_TRUE(e.Message().contains(c.says)) << e.Message().toStdString();
    }
    EXPECT_FALSE(layer.IsOpened());
    EXPECT_TRUE(layer.Render(kExtent, nullptr, QSize(10, 10)).pixel(5, 5) == 0u);
  }
  TGIS_LayerPixel out;
  EXPECT_THROW(out.Build(dir.file("x.xyz"), nullptr, kExtent, 10, 10, {}); out.SaveData(), EGIS_Exception);
}

TEST(GisLayerPixel, ReadsAPlainImageWithAHandWrittenWorldFile) {
  TempDir dir;
  QImage img(4, 2, QImage::Format_RGB32);
  img.fill(qRgb(10, 20, 30));
  img.setPixel(3, 1, qRgb(200, 100, 50));
  ASSERT_TRUE(img.save(dir.file("scan.png")));
  dir.write("scan.pgw", "2.0\n0\n0\n-2.0\n1001\n2999\n");
  TGIS_LayerPixel layer;
  layer.SetPath(dir.file("scan.png"));
  layer.Open();
  EXPECT_EQ(layer.Extent(), (TGIS_Extent{1000, 2996, 1008, 3000}));
  EXPECT_FALSE(layer.CS() && !layer.CS()->IsNone());
  TGIS_Color c;
  std::vector<double> v;
  ASSERT_TRUE(layer.Locate({1007, 2997}, c, v));
  EXPECT_EQ(c, TGIS_Color::FromRGB(200, 100, 50));
}

// Images of one definition get one system, read from their keys once; each is the system GDAL
// decodes from the file itself, so no two definitions are taken for one another.
TEST(GisLayerPixel, ImagesOfOneDefinitionShareTheirSystem) {
  TempDir dir;
  GDALAllRegister();
  struct Case {
    const char *name;
    int epsg;               // 0: a local definition with no EPSG code
    const char *proj4;
  } cases[] = {{"sweref", 3006, nullptr},
               {"wgs", 4326, nullptr},
               {"local", 0, "+proj=tmerc +lat_0=0 +lon_0=15.8 +k=1 +x_0=150000 +y_0=0 +ellps=GRS80 +units=m +no_defs"}};
  for (const Case &c : cases) {
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    ASSERT_EQ(c.epsg ? OSRImportFromEPSG(srs, c.epsg) : OSRImportFromProj4(srs, c.proj4), OGRERR_NONE) << c.name;
    std::vector<TGIS_CSCoordinateSystemPtr> shared;
    for (const char *suffix : {"_a.tif", "_b.tif"}) {
      const QString path = dir.file(QLatin1String(c.name) + QLatin1String(suffix));
      GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), path.toUtf8().constData(), 2, 2, 1, GDT_Byte, nullptr);
      double gt[6] = {c.epsg == 4326 ? 18.0 : 150000.0, 0.5, 0, c.epsg == 4326 ? 67.0 : 7300000.0, 0, -0.5};
      GDALSetGeoTransform(ds, gt);
      GDALSetSpatialRef(ds, srs);
      GDALClose(ds);
      TGIS_LayerPixel layer;
      layer.SetPath(path);
      layer.Open();
      ASSERT_TRUE(layer.CS()) << c.name;
      shared.push_back(layer.CS());
    }
    OSRDestroySpatialReference(srs);
    EXPECT_EQ(shared[0], shared[1]) << c.name;

    // The file's own system as GDAL gives it, without the keys.
    GDALDatasetH ds = GDALOpen(dir.file(QLatin1String(c.name) + QLatin1String("_b.tif")).toUtf8().constData(), GA_ReadOnly);
    ASSERT_TRUE(ds) << c.name;
    const QString wkt = QString::fromUtf8(GDALGetProjectionRef(ds));
    GDALClose(ds);
    const TGIS_CSCoordinateSystemPtr decoded = c.epsg ? TGIS_CSFactory::ByEPSG(c.epsg) : TGIS_CSFactory::ByWKT(wkt);
    const TGIS_CSCoordinateSystem &cs = *shared[1];
    EXPECT_FALSE(cs.Error()) << c.name;
    EXPECT_EQ(cs.EPSG(), decoded->EPSG()) << c.name;
    EXPECT_EQ(cs.FullWKT(), decoded->FullWKT()) << c.name;
    EXPECT_TRUE(cs.IsSame(*decoded)) << c.name;
    const TGIS_Point pt = c.epsg == 4326 ? TGIS_Point{18.5, 66.5} : TGIS_Point{150400, 7299600};
    const TGIS_Point a = cs.ToWGS(pt), b = decoded->ToWGS(pt);
    EXPECT_DOUBLE_EQ(a.X, b.X) << c.name;
    EXPECT_DOUBLE_EQ(a.Y, b.Y) << c.name;
  }
}

TEST(GisLayerPixel, ReadsJpeg2000) {
  TempDir dir;
  {
    TGIS_LayerPixel out;
    buildSample(out, dir.file("src.tif"));
  }
  GDALDatasetH src = GDALOpen(dir.file("src.tif").toUtf8().constData(), GA_ReadOnly);
  ASSERT_TRUE(src);
  const char *opts[] = {"QUALITY=100", "REVERSIBLE=YES", nullptr};
  GDALDatasetH jp2 = GDALCreateCopy(GDALGetDriverByName("JP2OpenJPEG"), dir.file("ortho.jp2").toUtf8().constData(),
                                    src, FALSE, const_cast<char **>(opts), nullptr, nullptr);
  ASSERT_TRUE(jp2);
  GDALClose(jp2);
  GDALClose(src);
  TGIS_LayerMrSID layer;
  layer.SetPath(dir.file("ortho.jp2"));
  layer.Open();
  EXPECT_EQ(layer.Extent(), kExtent);
  EXPECT_EQ(at(layer.Render(kExtent, nullptr, QSize(100, 50)), 80, 30), qRgb(0, 0, 255));
}

TEST(GisLayerPixel, KindsInTheLayerFactory) {
  auto tif = GisCreateLayer("ortofoto", "/data/a.TIF");
  EXPECT_TRUE(dynamic_cast<TGIS_LayerPixel *>(tif.get()));
  EXPECT_TRUE(dynamic_cast<TGIS_LayerMrSID *>(GisCreateLayer("s", "/data/Sat_IR2020.jp2").get()));
  EXPECT_TRUE(dynamic_cast<TGIS_LayerPixel *>(GisCreateLayer("e", "/data/Sat2010.ecw").get()));
  EXPECT_TRUE(dynamic_cast<TGIS_LayerPixel *>(GisCreateLayer("p", "/data/SatMosaik2016.ttkps").get()));
  const QStringList readable = GisSupportedExtensions(GIS_FILES_PIXEL);
  EXPECT_TRUE(readable.contains(".jp2") && readable.contains(".gif"));
  EXPECT_FALSE(readable.contains(".ecw") || readable.contains(".ttkps"));
  EXPECT_EQ(GisSupportedExtensions(GIS_FILES_PIXEL, true), (QStringList{".tif", ".tiff", ".jpg", ".jpeg", ".png", ".bmp"}));
}

namespace {

// A 20 x 10 GeoTIFF written by GDAL: with a transform and the system of epsg when given, and
// pixel-is-point when point.
void writePlacedTiff(const QString &path, const double *gt, int epsg, bool point = false) {
  GDALAllRegister();
  GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), path.toUtf8().constData(), 20, 10, 1, GDT_Byte, nullptr);
  ASSERT_NE(ds, nullptr);
  if (point) GDALSetMetadataItem(ds, "AREA_OR_POINT", "Point", nullptr);
  if (gt) GDALSetGeoTransform(ds, const_cast<double *>(gt));
  if (epsg) GDALSetProjection(ds, TGIS_CSFactory::ByEPSG(epsg)->FullWKT().toUtf8().constData());
  GDALClose(ds);
}

// The place and system GDAL itself gives the file, as the layer states them.
struct GdalPlace {
  TGIS_Extent Extent;
  int EPSG = 0;
};

GdalPlace gdalPlaceOf(const QString &path) {
  GDALDatasetH ds = GDALOpen(path.toUtf8().constData(), GA_ReadOnly);
  EXPECT_NE(ds, nullptr);
  GdalPlace out;
  if (!ds) return out;
  double gt[6];
  const int w = GDALGetRasterXSize(ds), h = GDALGetRasterYSize(ds);
  if (GDALGetGeoTransform(ds, gt) != CE_None) {
    const double plain[6] = {0, 1, 0, double(h), 0, -1};
    std::copy(plain, plain + 6, gt);
  }
  for (auto [c, r] : {std::pair{0, 0}, {w, 0}, {0, h}, {w, h}})
    out.Extent = GisExtentAdd(out.Extent, {gt[0] + c * gt[1] + r * gt[2], gt[3] + c * gt[4] + r * gt[5]});
  if (OGRSpatialReferenceH srs = GDALGetSpatialRef(ds))
    if (const char *code = OSRGetAuthorityCode(srs, nullptr)) out.EPSG = atoi(code);
  GDALClose(ds);
  return out;
}

} // namespace

// A GeoTIFF is placed where GDAL places it, whether the layer reads its tags itself or leaves
// them to GDAL: pixel corners or centres, a rotated matrix, a tie point off the corner, and side
// files that GDAL takes before the tags or in their absence (world files in either letter case,
// an .aux.xml with its own transform or system), opened alone and within a folder listing scope.
TEST(GisLayerPixel, GeoTiffsArePlacedAsGdalPlacesThem) {
  TempDir dir;
  const double north[6] = {700000, 10, 0, 7300500, 0, -10};
  const double rotated[6] = {700000, 8, 6, 7300500, 6, -8};
  const double offCorner[6] = {700123.5, 2.5, 0, 7300321.25, 0, -2.5};
  writePlacedTiff(dir.file("area.tif"), north, 3006);
  writePlacedTiff(dir.file("point.tif"), north, 3006, true);
  writePlacedTiff(dir.file("rotated.tif"), rotated, 3006);
  writePlacedTiff(dir.file("offcorner.tif"), offCorner, 3021);
  writePlacedTiff(dir.file("tagsandworld.tif"), north, 3006);
  dir.write("tagsandworld.tfw", "5\n0\n0\n-5\n100002.5\n200002.5\n");
  writePlacedTiff(dir.file("worldonly.tif"), nullptr, 0);
  dir.write("worldonly.tfw", "5\n0\n0\n-5\n100002.5\n200002.5\n");
  writePlacedTiff(dir.file("WORLDCAPS.tif"), nullptr, 0);
  dir.write("WORLDCAPS.TFW", "4\n0\n0\n-4\n300002\n400002\n");
  writePlacedTiff(dir.file("pam.tif"), north, 3006);
  dir.write("pam.tif.aux.xml",
            "<PAMDataset><SRS dataAxisToSRSAxisMapping=\"1,2\">EPSG:3021</SRS>"
            "<GeoTransform>1.5e+06, 4, 0, 7.2e+06, 0, -4</GeoTransform></PAMDataset>\n");
  const char *names[] = {"area.tif", "point.tif", "rotated.tif", "offcorner.tif", "tagsandworld.tif",
                         "worldonly.tif", "WORLDCAPS.tif", "pam.tif"};
  for (bool inScope : {false, true}) {
    std::optional<TGIS_FolderListingScope> scope;
    if (inScope) scope.emplace();
    for (const char *name : names) {
      SCOPED_TRACE(std::string(name) + (inScope ? " in a listing scope" : ""));
      const GdalPlace want = gdalPlaceOf(dir.file(name));
      TGIS_LayerPixel layer;
      layer.SetPath(dir.file(name));
      layer.Open();
      const TGIS_Extent e = layer.Extent();
      EXPECT_NEAR(e.XMin, want.Extent.XMin, 1e-6);
      EXPECT_NEAR(e.YMin, want.Extent.YMin, 1e-6);
      EXPECT_NEAR(e.XMax, want.Extent.XMax, 1e-6);
      EXPECT_NEAR(e.YMax, want.Extent.YMax, 1e-6);
      EXPECT_EQ(layer.CS() ? layer.CS()->EPSG() : 0, want.EPSG);
    }
    // A file that is no image still says so within a scope.
    const QString broken = dir.write(inScope ? "trasig2.tif" : "trasig.tif", QByteArray("II*\0\x08\0\0\0garbage", 15));
    TGIS_LayerPixel layer;
    layer.SetPath(broken);
    try {
      layer.Open();
      ADD_FAILURE() << "opened " << broken.toStdString();
    } catch (const EGIS_Exception &e) {
      EXPECT_TRUE(e.Message().contains("Cannot read the raster")) << e.Message().toStdString();
    }
  }
  // The extents themselves, so that GDAL and the layer cannot both be wrong the same way.
  EXPECT_EQ(gdalPlaceOf(dir.file("point.tif")).Extent, gdalPlaceOf(dir.file("area.tif")).Extent);
  EXPECT_EQ(gdalPlaceOf(dir.file("worldonly.tif")).Extent, (TGIS_Extent{100000, 199955, 100100, 200005}));
}

namespace {

// A 40 x 30 GeoTIFF of bands of type written by GDAL with its creation options, a ramp in each
// band so that a wrong band or sample layout shows in the pixels.
void writeLayoutTiff(const QString &path, int bands, GDALDataType type, std::vector<const char *> options) {
  GDALAllRegister();
  options.push_back(nullptr);
  GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), path.toUtf8().constData(), 40, 30, bands, type,
                               const_cast<char **>(options.data()));
  ASSERT_NE(ds, nullptr) << path.toStdString();
  double gt[6] = {700000, 10, 0, 7300500, 0, -10};
  GDALSetGeoTransform(ds, gt);
  GDALSetProjection(ds, TGIS_CSFactory::ByEPSG(3006)->FullWKT().toUtf8().constData());
  std::vector<double> v(40 * 30);
  for (int b = 0; b < bands; ++b) {
    for (size_t i = 0; i < v.size(); ++i) v[i] = double((i * 7 + size_t(b) * 60) % 250);
    EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(ds, b + 1), GF_Write, 0, 0, 40, 30, v.data(), 40, 30, GDT_Float64, 0, 0),
              CE_None);
  }
  GDALClose(ds);
}

// The entry of tag in a little-endian classic TIFF's first directory gets the tag newTag and,
// where given, the inline value.
void patchTiffTag(const QString &path, quint16 tag, quint16 newTag, std::optional<quint32> value = {}) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  QByteArray data = f.readAll();
  ASSERT_TRUE(data.startsWith("II*"));
  const quint32 ifd = qFromLittleEndian<quint32>(data.constData() + 4);
  const quint16 count = qFromLittleEndian<quint16>(data.constData() + ifd);
  for (quint16 i = 0; i < count; ++i) {
    char *e = data.data() + ifd + 2 + i * 12;
    if (qFromLittleEndian<quint16>(e) != tag) continue;
    qToLittleEndian<quint16>(newTag, e);
    if (value) {
      if (qFromLittleEndian<quint16>(e + 2) == 3) qToLittleEndian<quint16>(quint16(*value), e + 8);
      else qToLittleEndian<quint32>(*value, e + 8);
    }
    f.seek(0);
    f.write(data);
    return;
  }
  ADD_FAILURE() << "no tag " << tag << " in " << path.toStdString();
}

} // namespace

// The layer reads a GeoTIFF's size and bands from its directory where GDAL would open that
// directory as it stands, and leaves the rest to GDAL: either way it opens what GDAL opens, with
// GDAL's size and bands and the pixels GDAL reads, and refuses what GDAL refuses.
TEST(GisLayerPixel, GeoTiffLayoutsOpenAsGdalOpensThem) {
  TempDir dir;
  struct Case {
    const char *name;
    int bands;
    GDALDataType type;
    std::vector<const char *> options;
  } cases[] = {
      {"strips", 1, GDT_Byte, {}},
      {"onestrip", 3, GDT_Byte, {"BLOCKYSIZE=30"}},
      {"tiles", 3, GDT_Byte, {"TILED=YES", "BLOCKXSIZE=16", "BLOCKYSIZE=16"}},
      {"separate", 3, GDT_Byte, {"INTERLEAVE=BAND", "COMPRESS=LZW"}},
      {"rgba", 4, GDT_Byte, {"PHOTOMETRIC=RGB", "ALPHA=YES", "COMPRESS=DEFLATE"}},
      {"jpeg", 3, GDT_Byte, {"COMPRESS=JPEG", "PHOTOMETRIC=YCBCR"}},
      {"packbits", 2, GDT_Byte, {"COMPRESS=PACKBITS"}},
      {"uint16", 1, GDT_UInt16, {"PREDICTOR=2", "COMPRESS=LZW"}},
      {"int16", 1, GDT_Int16, {}},
      {"float32", 1, GDT_Float32, {"TILED=YES"}},
      {"float64", 2, GDT_Float64, {}},
      {"nbits", 1, GDT_Byte, {"NBITS=4"}},
      {"cint16", 1, GDT_CInt16, {}},
      {"zstd", 1, GDT_Byte, {"COMPRESS=ZSTD"}},
  };
  std::vector<QString> files;
  for (const Case &c : cases) {
    files.push_back(dir.file(QLatin1String(c.name) + QLatin1String(".tif")));
    writeLayoutTiff(files.back(), c.bands, c.type, c.options);
  }
  // Directories that are not whole: no strip offsets, a width of 0, too few strips, no
  // photometric kind, a codec of no known number; and a first image that calls itself an overview.
  const struct Broken {
    const char *name;
    quint16 tag, newTag;
    std::optional<quint32> value;
  } broken[] = {{"nooffsets", 273, 274, {}}, {"nowidth", 256, 256, 0u}, {"fewstrips", 278, 278, 1000u},
                {"nophotometric", 262, 263, {}}, {"codec", 259, 259, 4711u}, {"overview", 339, 254, 1u}};
  for (const Broken &b : broken) {
    files.push_back(dir.file(QLatin1String(b.name) + QLatin1String(".tif")));
    writeLayoutTiff(files.back(), 1, GDT_Byte, {"BLOCKYSIZE=4"});
    patchTiffTag(files.back(), b.tag, b.newTag, b.value);
  }
  const TGIS_Extent view{700000, 7300200, 700400, 7300500};
  for (bool inScope : {false, true}) {
    std::optional<TGIS_FolderListingScope> scope;
    if (inScope) scope.emplace();
    for (const QString &path : files) {
      SCOPED_TRACE(path.toStdString() + (inScope ? " in a listing scope" : ""));
      CPLPushErrorHandler(CPLQuietErrorHandler);
      GDALDatasetH ds = GDALOpen(path.toUtf8().constData(), GA_ReadOnly);
      CPLPopErrorHandler();
      TGIS_LayerPixel layer;
      layer.SetPath(path);
      bool opened = true;
      try {
        layer.Open();
      } catch (const EGIS_Exception &e) {
        opened = false;
        EXPECT_TRUE(e.Message().contains("Cannot read the raster")) << e.Message().toStdString();
      }
      ASSERT_EQ(opened, ds != nullptr);
      if (!ds) continue;
      EXPECT_EQ(layer.BitWidth(), GDALGetRasterXSize(ds));
      EXPECT_EQ(layer.BitHeight(), GDALGetRasterYSize(ds));
      EXPECT_EQ(layer.BandsCount(), GDALGetRasterCount(ds));
      const TGIS_CSCoordinateSystemPtr cs = TGIS_CSFactory::ByWKT(QString::fromUtf8(GDALGetProjectionRef(ds)));
      ASSERT_TRUE(layer.CS());
      EXPECT_TRUE(layer.CS()->IsSame(*cs));
      // The pixel GDAL reads at a point is the one the layer locates there.
      TGIS_Color colour;
      std::vector<double> values;
      const bool located = layer.Locate({700125, 7300385}, colour, values);
      std::vector<double> want(size_t(GDALGetRasterCount(ds)));
      bool read = true;
      for (int b = 0; b < GDALGetRasterCount(ds); ++b)
        read = read && GDALRasterIO(GDALGetRasterBand(ds, b + 1), GF_Read, 12, 11, 1, 1, &want[size_t(b)], 1, 1,
                                    GDT_Float64, 0, 0) == CE_None;
      if (read) {
        EXPECT_TRUE(located);
        EXPECT_EQ(values, want);
        EXPECT_FALSE(layer.Render(view, nullptr, QSize(40, 30)).isNull());
      }
      GDALClose(ds);
    }
  }
}

// A file replaced by another raster after the layer opened it draws nothing rather than the
// new file's pixels in the old file's place.
TEST(GisLayerPixel, AReplacedFileIsNotDrawnInTheOldOnesPlace) {
  TempDir dir;
  const QString path = dir.file("bytt.tif");
  writeLayoutTiff(path, 1, GDT_Byte, {});
  TGIS_LayerPixel layer;
  layer.SetPath(path);
  layer.Open();
  ASSERT_EQ(layer.BitWidth(), 40);
  writePlacedTiff(path, nullptr, 0);   // 20 x 10
  TGIS_Color colour;
  std::vector<double> values;
  EXPECT_FALSE(layer.Locate({700125, 7300385}, colour, values));
  const QImage img = layer.Render(layer.Extent(), nullptr, QSize(40, 30));
  EXPECT_EQ(img.pixel(5, 5), 0u);
}

// A terrain grid read decimated takes the very pixels GDAL's nearest read takes, whatever the
// sizes, the pixel type, and with the file's overviews where it has them.
TEST(GisLayerPixel, DecimatedReadPicksThePixelsOfGdalsNearestRead) {
  TempDir dir;
  struct Case {
    GDALDataType type;
    int w, h;
    bool overviews, tiled;
  };
  const Case files[] = {{GDT_Float32, 37, 23, false, false}, {GDT_Int16, 50, 9, false, false},
                        {GDT_Float32, 40, 40, false, true}, {GDT_Float32, 40, 40, true, false}};
  const std::pair<int, int> reads[] = {{2, 2}, {5, 3}, {12, 7}, {19, 9}, {36, 22}, {37, 23}};
  for (const Case &f : files) {
    const QString path = dir.file(QStringLiteral("grid%1x%2%3.tif").arg(f.w).arg(f.h).arg(f.overviews ? "o" : f.tiled ? "t" : ""));
    std::vector<double> values(size_t(f.w) * size_t(f.h));
    for (size_t i = 0; i < values.size(); ++i) values[i] = double(i % 30000);
    writeTiff(f.tiled ? path + ".strips.tif" : path, f.type, f.w, f.h, values);
    if (f.tiled) {
      // 16 x 16 tiles: rows span several blocks and the last ones are partly outside the grid.
      GDALDatasetH strips = GDALOpen((path + ".strips.tif").toUtf8().constData(), GA_ReadOnly);
      const char *options[] = {"TILED=YES", "BLOCKXSIZE=16", "BLOCKYSIZE=16", nullptr};
      GDALClose(GDALCreateCopy(GDALGetDriverByName("GTiff"), path.toUtf8().constData(), strips, FALSE,
                               const_cast<char **>(options), nullptr, nullptr));
      GDALClose(strips);
    }
    if (f.overviews) {
      GDALDatasetH ds = GDALOpen(path.toUtf8().constData(), GA_Update);
      const int level = 2;
      ASSERT_EQ(GDALBuildOverviews(ds, "AVERAGE", 1, &level, 0, nullptr, nullptr, nullptr), CE_None);
      GDALClose(ds);
    }
    GDALDatasetH ds = GDALOpen(path.toUtf8().constData(), GA_ReadOnly);
    ASSERT_TRUE(ds);
    TGIS_LayerPixel layer;
    layer.SetPath(path);
    layer.Open();
    for (auto [cols, rows] : reads) {
      if (cols > f.w || rows > f.h) continue;
      SCOPED_TRACE(QStringLiteral("%1x%2 read at %3x%4").arg(f.w).arg(f.h).arg(cols).arg(rows).toStdString());
      std::vector<float> expected(size_t(cols) * size_t(rows)), read;
      GDALRasterIOExtraArg extra;
      INIT_RASTERIO_EXTRA_ARG(extra);
      extra.eResampleAlg = GRIORA_NearestNeighbour;
      ASSERT_EQ(GDALRasterIOEx(GDALGetRasterBand(ds, 1), GF_Read, 0, 0, f.w, f.h, expected.data(), cols, rows, GDT_Float32, 0, 0, &extra), CE_None);
      ASSERT_TRUE(layer.ReadDecimated(cols, rows, read));
      EXPECT_EQ(read, expected);
    }
    GDALClose(ds);
  }
}

// A terrain grid read whole: no-data cells and values that are not finite come back as NaN,
// every other value as it is, in the lanes read four at a time and in the last few alike; the
// range is that of the values kept.
TEST(GisLayerPixel, DecimatedReadMarksNoDataAndNonFiniteValues) {
  TempDir dir;
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  const double nodata = -9999;
  const std::vector<double> values = {1, -9999, 3, inf, 5, -inf, 7, nan, 0, -0.5, 11, 12, -9999, inf, 15};
  for (bool withNoData : {true, false}) {
    SCOPED_TRACE(withNoData ? "with a no-data value" : "without");
    const QString path = dir.file(withNoData ? "nd.tif" : "plain.tif");
    writeTiff(path, GDT_Float32, 5, 3, values, withNoData ? &nodata : nullptr);
    TGIS_LayerPixel layer;
    layer.SetPath(path);
    layer.Open();
    std::vector<float> read;
    std::pair<float, float> range;
    ASSERT_TRUE(layer.ReadDecimated(5, 3, read, &range));
    EXPECT_EQ(range, std::pair(withNoData ? -0.5f : -9999.0f, 15.0f));
    ASSERT_EQ(read.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
      const bool gone = !std::isfinite(values[i]) || (withNoData && values[i] == nodata);
      if (gone) EXPECT_TRUE(std::isnan(read[i])) << i;
      else EXPECT_EQ(read[i], float(values[i])) << i;
    }
  }
}
