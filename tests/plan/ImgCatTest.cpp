/*
 * Builds raster catalogues in temporary data folders and reads them back through the kit, and
 * through ogrinfo where it can run. The helpers write tiny GeoTIFFs and a boundary shapefile;
 * TzkImgCat then picks the rasters whose footprints overlap a sameby's polygon and writes one
 * shapefile per sameby beside them. The folder and the PlanDefs have to exist before a catalogue
 * is built, and scripted file dialogs have to be queued before the commands that open them. Two
 * pure functions, the guess of the reference system and the naming of image paths, are checked by
 * tables of cases.
 */
#include "core/zkCoordinateSystem.h"
#include "core/zkSplash.h"
#include "kit/GisCS.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisShape.h"
#include "plan/zkImgCat.h"
#include "PlanTestSupport.h"
#include "tools/demodata/zkDemoData.h"

#include <QDir>
#include <QFile>

#include <gdal.h>
#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

// A small GeoTIFF covering the extent.
void writeRaster(const QString &path, const TGIS_Extent &e) {
  // GDAL does not create missing folders, so GDALCreate would return null for a raster in a folder
  // such as orto that is not there yet.
  QDir().mkpath(QFileInfo(path).absolutePath());
  GDALAllRegister();
  GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), path.toUtf8().constData(), 4, 4, 1, GDT_Byte, nullptr);
  ASSERT_NE(ds, nullptr);
  // The origin is the upper left corner and the row step is negative, since rows run downwards
  // from YMax. For 500000 - 502000 by 7000000 - 7002000 the four pixels a side give {500000, 500,
  // 0, 7002000, 0, -500}. No projection is set, so the file itself names no reference system.
  double gt[6] = {e.XMin, (e.XMax - e.XMin) / 4, 0, e.YMax, 0, -(e.YMax - e.YMin) / 4};
  GDALSetGeoTransform(ds, gt);
  // Closing flushes the header and the geotransform to disk; before that another reader may find
  // an incomplete file.
  GDALClose(ds);
}

// The samebyar polygons under the data folder, where the samebyar list finds them.
void writeBoundaries(const QString &dataRoot, int epsg, const std::vector<Rec> &recs) {
  writeShapes(dataRoot + QStringLiteral("/vAzaVeza/LstGIS.1/sameby.shp"), TGIS_ShapeType::Polygon,
              {{"Sameby_Id", TGIS_FieldType::Number, 6, 0}, {"Namn", TGIS_FieldType::String, 60, 0}}, epsg, recs);
}

Rec by(int id, const char *namn, const TGIS_Extent &e) {
  return {rect(e.XMin, e.YMin, e.XMax, e.YMax), {{"Sameby_Id", id}, {"Namn", QString::fromUtf8(namn)}}};
}

// half is half a side: 10000 gives a square of 20 by 20 km centred on p.
TGIS_Extent around(const TGIS_Point &p, double half) { return {p.X - half, p.Y - half, p.X + half, p.Y + half}; }

}  // namespace

// The guess counts the digits of XMin after rounding to a whole number: six mean 3006, seven mean
// 2400, and 0 stands for no guess. So 999999.6 becomes 1000000 and falls to 2400, while five
// digits (99999) and eight (12345678) give 0.
TEST(ImgCat, GuessesTheSystemFromTheDigitsOfTheSmallestX) {
  struct Case {
    double XMin;
    int EPSG;
  } const cases[] = {
      {412345.4, 3006}, {100000, 3006}, {999999.6, 2400},  // rounds to seven digits
      {1412345, 2400},  {99999, 0},     {12345678, 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(TzkImgCat::GuessEPSG({c.XMin, 0, c.XMin + 10, 10}), c.EPSG) << c.XMin;
}

// A file below the root gets the root replaced by $Mirvalo and its slashes turned into
// backslashes; other paths come back unchanged, slashes included. An empty root must match
// nothing, or every absolute path would be taken as lying below it.
TEST(ImgCat, NamesRastersUnderTheDataFolderByThePathVariable) {
  struct Case {
    const char *File, *Root, *Image;
  } const cases[] = {
      {"/srv/Data/orto/a.tif", "/srv/Data", "$Mirvalo\\orto\\a.tif"},
      {"/srv/DATA/orto/a.tif", "/srv/Data/", "$Mirvalo\\orto\\a.tif"},  // case and a closing delimiter
      {"/srv/Database/a.tif", "/srv/Data", "/srv/Database/a.tif"},     // only whole folder names
      {"/other/a.tif", "/srv/Data", "/other/a.tif"},
      {"/srv/Data/a.tif", "", "/srv/Data/a.tif"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(TzkImgCat::ImagePath(QString::fromUtf8(c.File), QString::fromUtf8(c.Root)), QString::fromUtf8(c.Image))
        << c.File;
}

// A SWEREF 99 TM raster folder against RT90 boundaries: the footprints are brought into RT90 for
// the overlap test and stored so; other extensions and far rasters stay out.
TEST(ImgCat, BuildsTheCatalogueOfOneSamebyInTheBoundarySystem) {
  TempDir data;
  PlanDefs defs(data.path(), 3006);
  const TzkCoordinateSystem &cs = *zkDefs->CoordinateSystems();
  const TGIS_Extent near = {500000, 7000000, 502000, 7002000}, far = {700000, 7400000, 702000, 7402000};
  // The centre of near, moved into RT90, so that the boundaries written below hold coordinates of
  // their own system, 2400, while the rasters stay in SWEREF 99 TM.
  const TGIS_Point mid = cs.CSSweRef99TM()->ToCS(*cs.CSRT90(), TGIS_Point{501000, 7001000});
  // The square of 105 reaches 10 km from mid. That of 145 is centred 50 km further east and starts
  // 40 km from mid, so the 2 km raster near lies in the first alone.
  writeBoundaries(data.path(), 2400, {by(105, "Gabna sameby", around(mid, 10000)), by(145, "Grans", around({mid.X + 50000, mid.Y}, 10000))});
  const QString orto = data.file(QStringLiteral("orto"));
  writeRaster(orto + QStringLiteral("/a.tif"), near);
  writeRaster(orto + QStringLiteral("/far.tif"), far);
  writeRaster(orto + QStringLiteral("/b.tiff"), near);  // another extension
  data.write(QStringLiteral("orto/a.ini"), "display settings");
  data.write(QStringLiteral("orto/Gabna sameby.jpg"), "a picture named like the sameby");
  // The old file is plain text and no shapefile, so the build has to replace it; opening it to add
  // shapes could not work.
  data.write(QStringLiteral("orto/Gabna sameby.shp"), "an old catalogue");

  TzkImgCat cat;
  // The picked raster stands for its whole folder and extension: a.tif lets the other .tif files
  // be considered and leaves out b.tiff, which covers the same ground.
  ASSERT_TRUE(cat.Build(105, orto + QStringLiteral("/a.tif")));

  const QString catPath = orto + QStringLiteral("/Gabna sameby.shp");
  const OgrinfoResult info = ogrinfoSummary(catPath);
  if (info.Ran) {
    EXPECT_EQ(info.ExitCode, 0) << info.Err.toStdString();
  }
  auto lay = openShapes(catPath);
  // Stops the test on another count, since the loop below reads the fields by index 0 - 4.
  ASSERT_EQ(lay->FieldCount(), 5);
  const struct {
    const char *Name;
    TGIS_FieldType Type;
    int Width;
  } fields[] = {{"Image", TGIS_FieldType::String, 128}, {"XMin", TGIS_FieldType::Number, 12},
                {"XMax", TGIS_FieldType::Number, 12}, {"YMin", TGIS_FieldType::Number, 12},
                {"YMax", TGIS_FieldType::Number, 12}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(lay->FieldInfo(i).Name, QString::fromLatin1(fields[i].Name));
    EXPECT_EQ(lay->FieldInfo(i).FieldType, fields[i].Type) << fields[i].Name;
    EXPECT_EQ(lay->FieldInfo(i).Width, fields[i].Width) << fields[i].Name;
  }
  std::vector<TGIS_Shape *> shapes;
  for (TGIS_Shape *s : lay->Loop()) shapes.push_back(s);
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_EQ(shapes[0]->GetFieldAsString(QStringLiteral("Image")), QStringLiteral("$Mirvalo\\orto\\a.tif"));
  const TGIS_Extent rt90 = cs.CSSweRef99TM()->ExtentToCS(*cs.CSRT90(), near);
  // The expected corners come from the same conversion of the whole extent; half a metre leaves
  // room for values rounded to whole metres in the table.
  EXPECT_NEAR(shapes[0]->GetFieldAsFloat(QStringLiteral("XMin")), rt90.XMin, 0.5);
  EXPECT_NEAR(shapes[0]->GetFieldAsFloat(QStringLiteral("YMax")), rt90.YMax, 0.5);
  EXPECT_NEAR(shapes[0]->Extent().XMax, rt90.XMax, 0.5);
  ASSERT_TRUE(lay->CS());
  EXPECT_EQ(lay->CS()->EPSG(), 2400);
  // The raster's display settings go with the catalogue; a picture of the sameby's name stays.
  EXPECT_TRUE(QFileInfo::exists(orto + QStringLiteral("/Gabna sameby.ini")));
  EXPECT_TRUE(QFileInfo::exists(orto + QStringLiteral("/Gabna sameby.jpg")));
}

TEST(ImgCat, BuildsOneCataloguePerSamebyWithABoundary) {
  TempDir data;
  PlanDefs defs(data.path(), 3006);
  // The two squares share the edge X = 510000. a.tif lies wholly west of it and b.tif wholly east,
  // so each catalogue must hold one raster and not the other.
  writeBoundaries(data.path(), 3006,
                  {by(105, "Gabna", {490000, 6990000, 510000, 7010000}), by(145, "Grans", {510000, 6990000, 530000, 7010000})});
  const QString orto = data.file(QStringLiteral("orto"));
  writeRaster(orto + QStringLiteral("/a.tif"), {500000, 7000000, 501000, 7001000});
  writeRaster(orto + QStringLiteral("/b.tif"), {520000, 7000000, 521000, 7001000});

  ScopedScriptedQuestions questions;
  questions->ExpectOpenFile({orto + QStringLiteral("/a.tif")});
  TzkImgCat cat;
  cat.Build4AllByar(zkSplashNone());
  QStringList written = QDir(orto).entryList({QStringLiteral("*.shp")}, QDir::Files, QDir::Name);
  EXPECT_EQ(written, QStringList({QStringLiteral("Gabna.shp"), QStringLiteral("Grans.shp")}));
  for (const char *name : {"Gabna", "Grans"}) {
    auto lay = openShapes(orto + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".shp"));
    // Counted because a catalogue without shapes would run no check inside the loop and pass
    // unnoticed.
    int n = 0;
    for (TGIS_Shape *s : lay->Loop()) {
      ++n;
      EXPECT_EQ(s->GetFieldAsString(QStringLiteral("Image")),
                QStringLiteral("$Mirvalo\\orto\\") + (QString::fromLatin1(name) == QStringLiteral("Gabna") ? "a.tif" : "b.tif"));
    }
    EXPECT_EQ(n, 1) << name;
  }

  // A cancelled dialog builds nothing.
  questions->ExpectOpenFile({});
  // The first run left this catalogue behind; it has to go before its absence can show that the
  // cancelled run wrote nothing.
  QFile::remove(orto + QStringLiteral("/Gabna.shp"));
  cat.Build4AllByar(zkSplashNone());
  EXPECT_FALSE(QFileInfo::exists(orto + QStringLiteral("/Gabna.shp")));
}

TEST(ImgCat, MakesNothingWithoutABoundaryPolygon) {
  TempDir data;
  PlanDefs defs(data.path(), 3006);
  // The raster lies inside the square of 105, but the build is asked for 145: the missing polygon
  // is what makes Build return false and leave the folder without a catalogue.
  writeBoundaries(data.path(), 3006, {by(105, "Gabna", {490000, 6990000, 510000, 7010000})});
  writeRaster(data.file(QStringLiteral("orto/a.tif")), {500000, 7000000, 501000, 7001000});
  TzkImgCat cat;
  EXPECT_FALSE(cat.Build(145, data.file(QStringLiteral("orto/a.tif"))));
  EXPECT_EQ(QDir(data.file(QStringLiteral("orto"))).entryList({QStringLiteral("*.shp")}).size(), 0);
}

// The command of the current sameby on the demonstration data writes a catalogue ogrinfo reads.
TEST(ImgCat, BuildsTheCurrentSamebysCatalogueOnTheDemoData) {
  TempDir data;
  TzkDemoData demo;
  ASSERT_TRUE(demo.Write(data.path())) << demo.ErrorText().toStdString();
  PlanDefs defs(data.path(), 3006, TzkDemoData::ExtId());
  const QString raster = data.file(QStringLiteral("KartData/orto/demo.tif"));
  writeRaster(raster, {405000, 6895000, 415000, 6905000});
  ScopedScriptedQuestions questions;
  questions->ExpectOpenFile({raster});
  TzkImgCat cat;
  cat.Build4OneBy(0);
  // The catalogue's name comes from the current sameby of the demonstration data, so it is read
  // from the folder here and not spelled out. Exactly one file must be there before first() is
  // used.
  const QStringList written = QDir(QFileInfo(raster).absolutePath()).entryList({QStringLiteral("*.shp")});
  ASSERT_EQ(written.size(), 1);
  const QString path = QFileInfo(raster).absolutePath() + QLatin1Char('/') + written.first();
  const OgrinfoResult info = ogrinfoSummary(path);
  if (info.Ran) {
    EXPECT_EQ(info.ExitCode, 0) << info.Err.toStdString();
    EXPECT_TRUE(info.Out.contains(QStringLiteral("Feature Count: 1"))) << info.Out.toStdString();
  }
}
