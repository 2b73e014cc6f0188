/*
 * Checks coordinate systems, their transforms and their text forms against outside references:
 * PROJ called directly, GDAL's own WKT, closed formulas and known grid pairs. Systems come from
 * TGIS_CSFactory by code, text, file or key, and are then asked to move points and extents or to
 * write themselves out. ToCS and FromCS take geographic points in degrees with longitude as X,
 * while the WGS helpers and the angle functions work in radians. A system that cannot be used is
 * still returned as an object with Error set, and its transforms throw. The last tests parse and
 * format angles.
 */
#include <gtest/gtest.h>

#include "kit/GisCS.h"
#include "TestSupport.h"

#include <cpl_conv.h>
#include <ogr_srs_api.h>
#include <proj.h>

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <cmath>
#include <numbers>
#include <thread>

namespace {

// Multiplying by this turns degrees into radians; dividing turns them back.
constexpr double kDeg = std::numbers::pi / 180.0;
constexpr double kMetrePerDegree = 111320.0;   // along a meridian, close enough for tolerances

// PROJ itself, with the authorities' axis order: 4326 is (lat, lon), 3006 and 2400 (northing,
// easting), 3857 (easting, northing).
TGIS_Point RawProj(const char *from, const char *to, double a, double b) {
  // The reference runs in a PROJ context of its own, apart from the code under test. The operation
  // belongs to that context and therefore has to be destroyed before it.
  PJ_CONTEXT *ctx = proj_context_create();
  PJ *op = proj_create_crs_to_crs(ctx, from, to, nullptr);
  EXPECT_NE(op, nullptr);
  // HUGE_VAL as the fourth coordinate tells PROJ that no time is given.
  const PJ_COORD r = proj_trans(op, PJ_FWD, proj_coord(a, b, 0, HUGE_VAL));
  proj_destroy(op);
  proj_context_destroy(ctx);
  return {r.xy.x, r.xy.y};
}

TGIS_CSCoordinateSystemPtr Cs(int epsg) { return TGIS_CSFactory::ByEPSG(epsg); }

// A file that cannot be opened reads as empty, just like an empty one.
QByteArray ReadAll(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// WKT gives only the short name of a system and FullWKT the whole definition: for 3006 that is
// SWEREF99_TM against a text that starts with PROJCS.
TEST(GisCS, SystemsByEpsg) {
  struct Case {
    int epsg;
    const char *wktName;
    const char *description;
    bool geographic;
  };
  const Case cases[] = {
      {2400, "RT90_25_gon_W", "RT90 2.5 gon W", false},
      {3006, "SWEREF99_TM", "SWEREF99 TM", false},
      {4326, "GCS_WGS_1984", "WGS 84", true},
      {3857, "WGS_1984_Web_Mercator_Auxiliary_Sphere", "WGS 84 / Pseudo-Mercator", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.epsg);
    const auto cs = Cs(c.epsg);
    EXPECT_FALSE(cs->Error()) << cs->ErrorMessage().toStdString();
    EXPECT_FALSE(cs->IsNone());
    EXPECT_EQ(cs->EPSG(), c.epsg);
    EXPECT_EQ(cs->WKT(), QString::fromUtf8(c.wktName));
    EXPECT_EQ(cs->Description(), QString::fromUtf8(c.description));
    EXPECT_EQ(cs->IsGeographic(), c.geographic);
    // GEOGCS and PROJCS are the keywords of WKT 1; output in WKT 2, with GEOGCRS or PROJCRS, would
    // fail here.
    EXPECT_TRUE(cs->FullWKT().startsWith(c.geographic ? "GEOGCS[" : "PROJCS[")) << cs->FullWKT().toStdString();
  }
  EXPECT_EQ(Cs(3006), Cs(3006));   // one cached instance per code
  const std::vector<TGIS_CSInfo> list = TGIS_CSFactory::AvailableSystems();
  EXPECT_TRUE(std::is_sorted(list.begin(), list.end(),
                             [](const TGIS_CSInfo &a, const TGIS_CSInfo &b) { return a.EPSG < b.EPSG; }));
  // A code that is not in the list comes back as a default entry, and its EPSG of 0 is what the
  // check for 5613 below relies on.
  auto entry = [&](int epsg) {
    auto it = std::find_if(list.begin(), list.end(), [&](const TGIS_CSInfo &i) { return i.EPSG == epsg; });
    return it == list.end() ? TGIS_CSInfo{} : *it;
  };
  EXPECT_EQ(entry(3006).Description, QStringLiteral("SWEREF99 TM"));
  EXPECT_TRUE(entry(4326).Geographic);
  EXPECT_EQ(entry(5613).EPSG, 0);   // heights only: not offered
  EXPECT_TRUE(Cs(3006)->IsSame(*Cs(3006)));
  EXPECT_FALSE(Cs(3006)->IsSame(*Cs(4326)));
}

TEST(GisCS, PointTransformsAgreeWithProjAndRoundTrip) {
  // lon, lat in degrees: Kiruna, central Sweden, Malmö, and a point on SWEREF 99 TM's meridian.
  const TGIS_Point places[] = {{20.2253, 67.8558}, {15.805117929, 60.417869701}, {13.0038, 55.6050}, {15.0, 63.0}};
  const auto wgs = Cs(4326);
  for (const TGIS_Point &ll : places) {
    SCOPED_TRACE(testing::Message() << ll.X << " " << ll.Y);
    const TGIS_Point sweref = wgs->ToCS(*Cs(3006), ll);
    // PROJ takes latitude first and returns the northing first, so both the arguments and the
    // results are crossed against ToCS, which has longitude and easting as X.
    const TGIS_Point sweref0 = RawProj("EPSG:4326", "EPSG:3006", ll.Y, ll.X);
    EXPECT_NEAR(sweref.X, sweref0.Y, 1e-6);   // x = easting
    EXPECT_NEAR(sweref.Y, sweref0.X, 1e-6);
    const TGIS_Point rt90 = wgs->ToCS(*Cs(2400), ll);
    const TGIS_Point rt900 = RawProj("EPSG:4326", "EPSG:2400", ll.Y, ll.X);
    EXPECT_NEAR(rt90.X, rt900.Y, 1e-6);
    EXPECT_NEAR(rt90.Y, rt900.X, 1e-6);
    const TGIS_Point merc = wgs->ToCS(*Cs(3857), ll);
    // Web Mercator is computed on a sphere, so a closed formula serves as reference: longitude 15
    // gives 6378137 * 0.261799, about 1669792 m.
    EXPECT_NEAR(merc.X, 6378137.0 * ll.X * kDeg, 1e-6);
    EXPECT_NEAR(merc.Y, 6378137.0 * std::log(std::tan(std::numbers::pi / 4 + ll.Y * kDeg / 2)), 1e-6);

    // Back to WGS 84 through each system: within a millimetre on the same datum; through RT90's
    // 2D datum shift (which drops the ellipsoidal height on the way) within 5 mm.
    for (int epsg : {3006, 2400, 3857}) {
      // Turns a distance on the ground into degrees of latitude: 1 mm is about 9e-9 degrees, and
      // the 5 mm for RT90 about 4.5e-8.
      const double tolerance = (epsg == 2400 ? 5e-3 : 1e-3) / kMetrePerDegree;
      const TGIS_Point grid = wgs->ToCS(*Cs(epsg), ll);
      const TGIS_Point back = Cs(epsg)->ToCS(*wgs, grid);
      EXPECT_NEAR(back.Y, ll.Y, tolerance) << epsg;
      // A degree of longitude shrinks with the cosine of the latitude, so the same distance is
      // more degrees: at latitude 60 the cosine is 0.5 and the tolerance doubles.
      EXPECT_NEAR(back.X, ll.X, tolerance / std::cos(ll.Y * kDeg)) << epsg;
      // FromCS has to be the same computation seen from the target, hence the exact comparison.
      EXPECT_EQ(Cs(epsg)->FromCS(*wgs, ll).X, grid.X);
    }
  }
  EXPECT_NEAR(wgs->ToCS(*Cs(3006), {15.0, 63.0}).X, 500000.0, 1e-6);   // the central meridian
}

TEST(GisCS, Rt90ToSwerefMatchesTheDirectProjectionAndRoundTrips) {
  // Grid pairs from the direct RT90 / SWEREF 99 TM projection; PROJ's datum transformation
  // agrees to within a decimetre. The way back returns within 5 mm (see above).
  const std::pair<TGIS_Point, TGIS_Point> pairs[] = {
      {{1500000, 6700000}, {544339.331, 6698220.792}},
      {{1600000, 7200000}, {638050.911, 7199263.430}},
      {{1350000, 6500000}, {396844.374, 6496510.215}},
  };
  for (const auto &[rt90, sweref] : pairs) {
    const TGIS_Point r = Cs(2400)->ToCS(*Cs(3006), rt90);
    EXPECT_NEAR(r.X, sweref.X, 0.1);
    EXPECT_NEAR(r.Y, sweref.Y, 0.1);
    // The way back starts from the computed point and not from the listed pair, so the decimetre
    // allowed above does not enter the 5 mm check.
    const TGIS_Point back = Cs(3006)->ToCS(*Cs(2400), r);
    EXPECT_NEAR(back.X, rt90.X, 5e-3);
    EXPECT_NEAR(back.Y, rt90.Y, 5e-3);
  }
}

TEST(GisCS, WgsHelpersUseRadiansWithLongitudeAsX) {
  // Longitude and latitude in radians, then the height.
  const TGIS_Point3D ll{20.2253 * kDeg, 67.8558 * kDeg, 512.5, 0};
  const TGIS_Point3D grid = Cs(3006)->FromWGS3D(ll);
  // The same place in degrees through ToCS, so the two unit conventions are checked against each
  // other.
  const TGIS_Point expected = Cs(4326)->ToCS(*Cs(3006), {20.2253, 67.8558});
  EXPECT_NEAR(grid.X, expected.X, 1e-6);
  EXPECT_NEAR(grid.Y, expected.Y, 1e-6);
  EXPECT_DOUBLE_EQ(grid.Z, 512.5);   // the height passes through a 2D system
  const TGIS_Point back = Cs(3006)->ToWGS({grid.X, grid.Y});
  // On the ground 1e-10 radians is about 0.6 mm.
  EXPECT_NEAR(back.X, ll.X, 1e-10);
  EXPECT_NEAR(back.Y, ll.Y, 1e-10);
  // UTM 33N to WGS 84, as GPS grid positions arrive.
  const TGIS_Point utm = Cs(32633)->FromWGS({15.0 * kDeg, 60.0 * kDeg});
  // Longitude 15 is the central meridian of UTM zone 33, where the easting is the false easting of
  // 500000 at whatever latitude.
  EXPECT_NEAR(utm.X, 500000.0, 1e-6);
}

TEST(GisCS, ExtentTransformCoversTheCurvedOutline) {
  const auto wgs = Cs(4326);
  const auto sweref = Cs(3006);
  // The box is 12 degrees wide and has the central meridian, 15, inside it, so its straight edges
  // become clearly curved in the grid.
  const TGIS_Extent box = GisExtent(12.0, 67.0, 24.0, 68.0);
  const TGIS_Extent r = wgs->ExtentToCS(*sweref, box);
  ASSERT_FALSE(r.IsEmpty());
  // Every point of the outline lies inside; the bottom edge sags south at the central meridian,
  // below both bottom corners.
  for (double lon = 12.0; lon <= 24.0; lon += 0.5) {
    // Both parallels are walked in half degrees, 25 longitudes each; 0.5 is exact in binary, so
    // the sum reaches 24.0 and the right corners are included.
    for (double lat : {67.0, 68.0}) {
      const TGIS_Point p = wgs->ToCS(*sweref, {lon, lat});
      EXPECT_TRUE(GisIsPointInsideExtent(p, GisWidenExtent(r, 1.0))) << lon << " " << lat;
    }
  }
  const double bottomAtMeridian = wgs->ToCS(*sweref, {15.0, 67.0}).Y;
  // The left corner lies more than a kilometre north of the edge's lowest point. An extent built
  // from the four corners alone would cut that strip off, which the 50 m limit on YMin below rules
  // out.
  EXPECT_LT(bottomAtMeridian, wgs->ToCS(*sweref, {12.0, 67.0}).Y - 1000);
  EXPECT_NEAR(r.YMin, bottomAtMeridian, 50.0);
  EXPECT_EQ(r, sweref->ExtentFromCS(*wgs, box));

  // Sentinels and the placeholder pass unchanged; an extent PROJ cannot place gives empty.
  EXPECT_TRUE(wgs->ExtentToCS(*sweref, GisNoWorld()).IsEmpty());
  EXPECT_TRUE(GisIsWholeWorld(wgs->ExtentToCS(*sweref, GisWholeWorld())));
  EXPECT_EQ(TGIS_CSFactory::None()->ExtentToCS(*sweref, box), box);
  // Latitudes of 95 to 100 do not exist, so no point can be placed and the result is empty. A
  // system in error throws instead, as the next line shows.
  EXPECT_TRUE(wgs->ExtentToCS(*Cs(3857), GisExtent(10, 95, 20, 100)).IsEmpty());
  EXPECT_THROW(Cs(99999)->ExtentToCS(*sweref, box), EGIS_CSException);
}

TEST(GisCS, WktFilesWriteAndReadBack) {
  mirvalo::test::TempDir dir;
  for (int epsg : {2400, 3006, 4326, 3857}) {
    SCOPED_TRACE(epsg);
    const auto cs = Cs(epsg);
    const QString plain = dir.file(QStringLiteral("plain%1.prj").arg(epsg));
    const QString pretty = dir.file(QStringLiteral("pretty%1.prj").arg(epsg));
    ASSERT_TRUE(cs->SaveAsWKTFile(plain));
    ASSERT_TRUE(cs->SaveAsPrettyWKTFile(pretty));
    const QByteArray plainText = ReadAll(plain);
    // The plain form has to stay on one line, while the pretty one is broken into several; both
    // must read back as the same system.
    EXPECT_FALSE(plainText.contains('\n'));
    EXPECT_TRUE(ReadAll(pretty).contains('\n'));
    for (const QString &path : {plain, pretty}) {
      const auto back = TGIS_CSFactory::ByWKTFile(path);
      EXPECT_FALSE(back->Error()) << back->ErrorMessage().toStdString();
      EXPECT_EQ(back->EPSG(), epsg);
      EXPECT_EQ(back->WKT(), cs->WKT());
      EXPECT_TRUE(back->IsSame(*cs));
    }
    // GDAL reads what we write, as other GIS programs read our .prj files.
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    // The handle comes from GDAL's C interface, so it has to be released by hand after the checks.
    EXPECT_EQ(OSRSetFromUserInput(srs, plainText.constData()), OGRERR_NONE);
    EXPECT_EQ(OSRIsGeographic(srs) != 0, cs->IsGeographic());
    OSRDestroySpatialReference(srs);
  }
  // Writing replaces an older file whole.
  const QString prj = dir.write(QStringLiteral("old.prj"), QByteArray(4096, 'x'));
  ASSERT_TRUE(Cs(3006)->SaveAsWKTFile(prj));
  EXPECT_EQ(QString::fromUtf8(ReadAll(prj)), Cs(3006)->FullWKT());
  // A file that cannot be written throws, whereas a system with nothing to write returns false, as
  // the tests of unusable systems and of the placeholder show.
  EXPECT_THROW(Cs(3006)->SaveAsWKTFile(dir.file("no/such/folder/x.prj")), EGIS_CSException);
}

TEST(GisCS, WktNamesOfForeignPrjFilesAreKept) {
  // A .prj as older Swedish data carries it: the RT90 grid under its own name.
  QString wkt = Cs(2400)->FullWKT();
  wkt.replace(QStringLiteral("RT90_25_gon_W"), QStringLiteral("TMRT90"));
  // A byte order mark and blanks in front and a Windows line end behind must not disturb the
  // reading.
  const auto tm = TGIS_CSFactory::ByWKT(QStringLiteral("\xFEFF  %1\r\n").arg(wkt));
  ASSERT_FALSE(tm->Error()) << tm->ErrorMessage().toStdString();
  EXPECT_EQ(tm->WKT(), QStringLiteral("TMRT90"));
  // Both codes stand for the same RT90 grid, so either is a right match for the renamed text.
  EXPECT_TRUE(tm->EPSG() == 3021 || tm->EPSG() == 2400) << tm->EPSG();
  EXPECT_TRUE(tm->FullWKT().startsWith(QStringLiteral("PROJCS[\"TMRT90\"")));
  const TGIS_Point a = tm->ToCS(*Cs(3006), {1500000, 6700000});
  const TGIS_Point b = Cs(2400)->ToCS(*Cs(3006), {1500000, 6700000});
  EXPECT_NEAR(a.X, b.X, 1e-3);
  EXPECT_NEAR(a.Y, b.Y, 1e-3);
  EXPECT_EQ(TGIS_CSFactory::ByWKT(wkt), TGIS_CSFactory::ByWKT(wkt));   // cached by text

  // A WKT without any EPSG match still works and compares by definition.
  const QString local = QStringLiteral(
      "PROJCS[\"Local TM\",GEOGCS[\"GCS_SWEREF99\",DATUM[\"D_SWEREF99\",SPHEROID[\"GRS_1980\",6378137.0,"
      "298.257222101]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]],"
      "PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"False_Easting\",123456.0],PARAMETER[\"False_Northing\",0.0],"
      "PARAMETER[\"Central_Meridian\",17.25],PARAMETER[\"Scale_Factor\",1.0],PARAMETER[\"Latitude_Of_Origin\",0.0],"
      "UNIT[\"Meter\",1.0]]");
  // Finding no code is not an error: EPSG is 0 and the system transforms by its own parameters.
  // Longitude 17.25 is its central meridian, so X there is its false easting, 123456.
  const auto own = TGIS_CSFactory::ByWKT(local);
  ASSERT_FALSE(own->Error()) << own->ErrorMessage().toStdString();
  EXPECT_EQ(own->EPSG(), 0);
  EXPECT_EQ(own->WKT(), QStringLiteral("Local TM"));
  EXPECT_NEAR(Cs(4326)->ToCS(*own, {17.25, 64.0}).X, 123456.0, 1e-6);
  EXPECT_FALSE(own->IsSame(*Cs(3006)));
  // With no code to go by, the comparison has to see that the pretty text and the original define
  // the same system.
  EXPECT_TRUE(own->IsSame(*TGIS_CSFactory::ByWKT(own->PrettyWKT())));
}

// A text that names an EPSG code is that system only when it defines what the code does; a .prj
// of any size is not read: a file far beyond what a system takes is refused, saying why.
TEST(GisCS, ATextIsTakenAsItsCodeOnlyWhenItDefinesItAndAHugeFileIsRefused) {
  mirvalo::test::TempDir dir;
  OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
  ASSERT_EQ(OSRImportFromEPSG(srs, 3006), OGRERR_NONE);
  char *raw = nullptr;
  OSRExportToWkt(srs, &raw);
  const QString gdalWkt = QString::fromUtf8(raw);
  // GDAL allocated the text, so it is freed with GDAL's own function once it has been copied.
  CPLFree(raw);
  OSRDestroySpatialReference(srs);
  // The rest of the test needs the code to be present in the text; should GDAL leave it out, the
  // test stops here.
  ASSERT_TRUE(gdalWkt.contains(QStringLiteral("AUTHORITY[\"EPSG\",\"3006\"]]"))) << gdalWkt.toStdString();
  EXPECT_EQ(TGIS_CSFactory::ByWKT(gdalWkt)->EPSG(), 3006);

  QString moved = gdalWkt;
  moved.replace(QStringLiteral("\"false_easting\",500000"), QStringLiteral("\"false_easting\",123456"));
  // Guards against a replacement that matched nothing, which would leave the correct text and make
  // the checks below meaningless.
  ASSERT_NE(moved, gdalWkt);
  const auto own = TGIS_CSFactory::ByWKT(moved);
  ASSERT_FALSE(own->Error()) << own->ErrorMessage().toStdString();
  EXPECT_NE(own->EPSG(), 3006);
  EXPECT_FALSE(own->IsSame(*Cs(3006)));
  // The point lies on the central meridian, so X shows which false easting was used: 123456 from
  // the text, not the 500000 of the code it names.
  EXPECT_NEAR(Cs(4326)->ToCS(*own, {15.0, 64.0}).X, 123456.0, 1e-6);

  QString invented;
  // 40000 parameters of 18 to 22 characters make nearly 870000 characters.
  for (int i = 0; i < 40000; ++i) invented += QStringLiteral("PARAMETER[\"p%1\",1],").arg(i);
  QString huge = Cs(3006)->FullWKT();
  // Put before the first real parameter, the additions keep the text well formed, so the refusal
  // has to come from its size and not from a syntax error.
  huge.insert(huge.indexOf(QStringLiteral("PARAMETER[")), invented);
  const QString prj = dir.write(QStringLiteral("sweref.prj"), huge.toUtf8());
  const auto refused = TGIS_CSFactory::ByWKTFile(prj);
  EXPECT_TRUE(refused->Error());
  EXPECT_NE(refused->EPSG(), 3006);
  EXPECT_TRUE(refused->ErrorMessage().contains(QStringLiteral("too large"))) << refused->ErrorMessage().toStdString();
  EXPECT_TRUE(refused->ErrorMessage().contains(prj));
}

namespace {
// A system as GDAL writes it: "WKT1" (with its AUTHORITY nodes), "WKT1_ESRI" or "WKT2_2019".
QString GdalWkt(int epsg, const char *format) {
  // Returns an empty text when GDAL does not know the code or cannot write the format; callers
  // have to check for that.
  OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
  QString text;
  if (OSRImportFromEPSG(srs, epsg) == OGRERR_NONE) {
    // Kept in a variable because the options array stores only a pointer into it.
    const QByteArray option = QByteArray("FORMAT=") + format;
    const char *const options[] = {option.constData(), "MULTILINE=YES", nullptr};
    char *raw = nullptr;
    if (OSRExportToWktEx(srs, &raw, options) == OGRERR_NONE) text = QString::fromUtf8(raw);
    // Freed whether or not the export succeeded; a null pointer does no harm here.
    CPLFree(raw);
  }
  OSRDestroySpatialReference(srs);
  return text;
}

// The text with parameters of the given names inserted before its first one.
QString WithParameters(QString wkt, int count) {
  // Needs a text that already has a parameter, thus a projected system, since the first one marks
  // the place of insertion. A count of 2 adds p0 with the value 0 and p1 with the value 1.
  QString extra;
  for (int i = 0; i < count; ++i) extra += QStringLiteral("PARAMETER[\"p%1\",%1],").arg(i);
  wkt.insert(wkt.indexOf(QStringLiteral("PARAMETER[")), extra);
  return wkt;
}
}  // namespace

// Other tools' texts are their codes; a named code that does not hold gives way to what the text
// computes (an extra parameter here and there is no harm); a text that makes up parameters by the
// score is refused, saying so, even under the size a file may have.
TEST(GisCS, ATextIsJudgedByWhatItComputesAndMadeUpParametersAreRefused) {
  // Five codes in three formats make fifteen texts. The ESRI form carries no authority codes, so
  // there the system has to be recognised from its definition.
  for (const int epsg : {3006, 3011, 3021, 3847, 4326})
    for (const char *format : {"WKT1", "WKT1_ESRI", "WKT2_2019"}) {
      SCOPED_TRACE(std::to_string(epsg) + " " + format);
      const QString text = GdalWkt(epsg, format);
      ASSERT_FALSE(text.isEmpty());
      const auto cs = TGIS_CSFactory::ByWKT(text);
      EXPECT_FALSE(cs->Error()) << cs->ErrorMessage().toStdString();
      EXPECT_EQ(cs->EPSG(), epsg);
    }

  const QString sweref = GdalWkt(3006, "WKT1");
  QString foo = sweref;
  foo.replace(QStringLiteral("PARAMETER[\"false_northing\",0]"), QStringLiteral("PARAMETER[\"false_northing\",0],PARAMETER[\"foo\",7]"));
  ASSERT_NE(foo, sweref);
  QString lying = GdalWkt(3011, "WKT1");
  ASSERT_TRUE(lying.endsWith(QStringLiteral("AUTHORITY[\"EPSG\",\"3011\"]]")));
  // The text ends in the four digits, a quote and two brackets, seven characters in all, so this
  // overwrites just the digits: the definition of 3011 now claims to be 3006.
  lying.replace(lying.size() - 7, 4, QStringLiteral("3006"));
  struct Case {
    const char *Name;
    QString Text;
    int Epsg;   // -1: refused
  };
  // These cases fix the limit for a text that names its code: four extra parameters still pass and
  // five are refused. The text of 3011 labelled 3006 has to come out as 3011, since the definition
  // outweighs the label.
  const Case cases[] = {{"one extra parameter, code named", foo, 3006},
                        {"a few extra parameters, code named", WithParameters(sweref, 4), 3006},
                        {"another system under the code", lying, 3011},
                        {"made-up parameters, code named", WithParameters(sweref, 5), -1},
                        {"made-up parameters, no code", WithParameters(Cs(3006)->FullWKT(), 2500), -1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    const auto cs = TGIS_CSFactory::ByWKT(c.Text);
    if (c.Epsg < 0) {
      EXPECT_TRUE(cs->Error());
      EXPECT_NE(cs->EPSG(), 3006);
      // The wording is checked so that a refusal for another reason, such as a syntax error, does
      // not pass.
      EXPECT_TRUE(cs->ErrorMessage().contains(QStringLiteral("parameters its projection does not have")))
          << cs->ErrorMessage().toStdString();
    } else {
      EXPECT_FALSE(cs->Error()) << cs->ErrorMessage().toStdString();
      EXPECT_EQ(cs->EPSG(), c.Epsg);
    }
  }
  mirvalo::test::TempDir dir;
  const QString mid = dir.write(QStringLiteral("mid.prj"), WithParameters(Cs(3006)->PrettyWKT(), 2500).toUtf8());
  // The 2500 parameters add about 58000 bytes. Staying under 64 KiB matters, because the refusal
  // must then come from the parameters and not from the file size.
  ASSERT_LT(QFileInfo(mid).size(), 64 * 1024);
  EXPECT_TRUE(TGIS_CSFactory::ByWKTFile(mid)->Error());
}

TEST(GisCS, UnusableSystemsAreFlaggedAndNeverTransform) {
  mirvalo::test::TempDir dir;
  const TGIS_CSCoordinateSystemPtr bad[] = {
      Cs(99999), Cs(-5), Cs(7030) /* an ellipsoid, not a system */, Cs(5613) /* heights only */,
      TGIS_CSFactory::ByWKT(QStringLiteral("PROJCS[\"broken\",")), TGIS_CSFactory::ByWKT(QString()),
      TGIS_CSFactory::ByWKTFile(dir.file("missing.prj")),
      TGIS_CSFactory::ByWKTFile(dir.write("junk.prj", "not a wkt at all"))};
  for (const auto &cs : bad) {
    SCOPED_TRACE(cs->ErrorMessage().toStdString());
    EXPECT_TRUE(cs->Error());
    EXPECT_FALSE(cs->ErrorMessage().isEmpty());
    // An unusable system is not the placeholder: the placeholder passes points through unchanged,
    // while this one must refuse them.
    EXPECT_FALSE(cs->IsNone());
    EXPECT_TRUE(cs->WKT().isEmpty());
    EXPECT_FALSE(cs->IsSame(*Cs(3006)));
    EXPECT_THROW(cs->ToCS(*Cs(3006), {1, 2}), EGIS_CSException);
    // The error counts on either side of a transform, also when the system asked is a good one.
    EXPECT_THROW(Cs(3006)->FromCS(*cs, {1, 2}), EGIS_CSException);
    EXPECT_THROW(cs->ToWGS({1, 2}), EGIS_CSException);
    TGIS_Point out{7, 7};
    EXPECT_FALSE(cs->TryToCS(*Cs(3006), {1, 2}, out));
    // A failed TryToCS leaves the output as it was, so the caller's 7, 7 is still there.
    EXPECT_EQ(out, (TGIS_Point{7, 7}));
    EXPECT_FALSE(cs->SaveAsWKTFile(dir.file("bad.prj")));
  }
  // The code asked for is kept although it has no system, and the failed lookup gives the same
  // instance the second time.
  EXPECT_EQ(Cs(99999)->EPSG(), 99999);
  EXPECT_EQ(Cs(99999), Cs(99999));
  EXPECT_FALSE(QFile::exists(dir.file("bad.prj")));

  // A point PROJ cannot place is an error, not a number.
  EXPECT_THROW(Cs(4326)->ToCS(*Cs(3857), {10.0, 95.0}), EGIS_CSException);
  TGIS_Point out;
  EXPECT_FALSE(Cs(4326)->TryToCS(*Cs(3857), {10.0, 95.0}, out));
  EXPECT_TRUE(Cs(4326)->TryToCS(*Cs(3857), {10.0, 45.0}, out));
}

TEST(GisCS, DefinitionKeysDecodeOnceAndKeepNoMissingSystem) {
  int decodes = 0;
  const auto sweref = [&] {
    ++decodes;
    return Cs(3006);
  };
  // The function is called only when the key has no stored system, so two lookups leave the
  // counter at 1. The result is also the very instance that the lookup by code returns.
  const TGIS_CSCoordinateSystemPtr first = TGIS_CSFactory::ByDefinitionKey("test:sweref", sweref);
  EXPECT_EQ(TGIS_CSFactory::ByDefinitionKey("test:sweref", sweref), first);
  EXPECT_EQ(first, Cs(3006));
  EXPECT_EQ(decodes, 1);
  // A key that stands for no system is asked again, so that what follows it (a .prj) counts.
  int misses = 0;
  const auto nothing = [&]() -> TGIS_CSCoordinateSystemPtr {
    ++misses;
    return nullptr;
  };
  EXPECT_EQ(TGIS_CSFactory::ByDefinitionKey("test:none", nothing), nullptr);
  EXPECT_EQ(TGIS_CSFactory::ByDefinitionKey("test:none", nothing), nullptr);
  EXPECT_EQ(misses, 2);
}

TEST(GisCS, NonePlaceholder) {
  mirvalo::test::TempDir dir;
  const auto none = TGIS_CSFactory::None();
  // Code 0 stands for no system and gives the placeholder, which is neither an error nor equal to
  // a real system.
  EXPECT_EQ(Cs(0), none);
  EXPECT_TRUE(none->IsNone());
  EXPECT_FALSE(none->Error());
  EXPECT_EQ(none->EPSG(), 0);
  EXPECT_TRUE(none->WKT().isEmpty());
  EXPECT_TRUE(none->IsSame(*Cs(0)));
  EXPECT_FALSE(none->IsSame(*Cs(3006)));
  EXPECT_FALSE(Cs(3006)->IsSame(*none));
  // The placeholder moves nothing, in either direction.
  EXPECT_EQ(none->ToCS(*Cs(3006), {612345.5, 7012345.5}), (TGIS_Point{612345.5, 7012345.5}));
  EXPECT_EQ(Cs(3006)->ToCS(*none, {612345.5, 7012345.5}), (TGIS_Point{612345.5, 7012345.5}));
  EXPECT_FALSE(none->SaveAsPrettyWKTFile(dir.file("none.prj")));
  EXPECT_FALSE(QFile::exists(dir.file("none.prj")));
}

TEST(GisCS, ThreadsTransformIndependently) {
  // Computed before the threads start, as the value they all have to reproduce.
  const TGIS_Point expected = Cs(4326)->ToCS(*Cs(3006), {18.0, 65.0});
  std::vector<std::thread> threads;
  // The threads only count their failures, so the counter is atomic; it is judged after all of
  // them have been joined.
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        const TGIS_Point p = Cs(4326)->ToCS(*Cs(3006), {18.0, 65.0});
        const TGIS_Point q = Cs(3006)->ToCS(*Cs(2400), p);
        // Compared exactly, since the same computation has to give the same bits in every thread.
        // A PROJ context must not be used by several threads at once, and this loop of 4 times
        // 2000 rounds would be likely to show it.
        if (p.X != expected.X || p.Y != expected.Y || !std::isfinite(q.X)) ++wrong;
      }
    });
  }
  for (auto &t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(GisCSAngle, ParsesDegreesMinutesSeconds) {
  // A comma and a point both serve as decimal mark, and only the last part may have a fraction.
  // The letter may stand at either end, and W and S make the value negative: "12 30 W" is -(12 +
  // 30 / 60) = -12.5. Large values such as 612345 are not refused for their size.
  const struct {
    const char *text;
    double degrees;
  } good[] = {
      {"19 18 10,5", 19 + 18 / 60.0 + 10.5 / 3600}, {"67 05 21.1", 67 + 5 / 60.0 + 21.1 / 3600},
      {"-19 18 10.5", -(19 + 18 / 60.0 + 10.5 / 3600)}, {"+150", 150}, {"65", 65}, {"19.5", 19.5},
      {"19,", 19}, {"19 30,5", 19 + 30.5 / 60}, {"  12 30 W ", -12.5}, {"S 12 30", -12.5},
      {"612345", 612345}, {"19°18'10.50\"E", 19 + 18 / 60.0 + 10.5 / 3600}, {"0 0 0", 0},
  };
  for (const auto &c : good) {
    double r = 0;
    EXPECT_TRUE(GisStrToAngle(QString::fromUtf8(c.text), r)) << c.text;
    EXPECT_NEAR(r, c.degrees * kDeg, 1e-12) << c.text;
  }
  // Refused are minutes or seconds of 60 and more, a fraction before the last part, a fourth part,
  // a sign together with a letter, and exponents.
  const char *bad[] = {"", "  ", "abc", "19 60", "19 18 60", "19.5 30", "19 30.5 10", "1 2 3 4",
                       "-19 W", "19 -18", "1e3", "19..5", "N", "19 18 10,5 x", "--19"};
  for (const char *text : bad) {
    double r = 42;
    EXPECT_FALSE(GisStrToAngle(QString::fromUtf8(text), r)) << text;
  }
}

TEST(GisCSAngle, FormatsLongitudeAndLatitude) {
  EXPECT_EQ(GisLongitudeToStr((19 + 18 / 60.0 + 10.5 / 3600) * kDeg), QString::fromUtf8("19°18'10.50\"E"));
  EXPECT_EQ(GisLatitudeToStr((67 + 5 / 60.0 + 21.1 / 3600) * kDeg), QString::fromUtf8("67°05'21.10\"N"));
  EXPECT_EQ(GisLatitudeToStr(-(12.5) * kDeg), QString::fromUtf8("12°30'00.00\"S"));
  EXPECT_EQ(GisLongitudeToStr(-(12.5) * kDeg), QString::fromUtf8("12°30'00.00\"W"));
  // Rounding has to carry: 59.9999 seconds become 60.00, which moves on into the minutes and from
  // there into the degrees, giving 11 and not 10°59'60.00".
  EXPECT_EQ(GisLongitudeToStr((10 + 59 / 60.0 + 59.9999 / 3600) * kDeg), QString::fromUtf8("11°00'00.00\"E"));
  // A tiny negative value rounds to zero and must then be written as N, not as S.
  EXPECT_EQ(GisLatitudeToStr(-1e-12), QString::fromUtf8("0°00'00.00\"N"));
  for (double deg : {-179.99, -33.3333, 0.001, 58.123456, 180.0}) {
    double r = 0;
    ASSERT_TRUE(GisStrToAngle(GisLongitudeToStr(deg * kDeg), r));
    // The text has two decimals of a second, so rounding may cost up to 0.005 seconds, or 0.005 /
    // 3600 degrees.
    EXPECT_NEAR(r / kDeg, deg, 0.005 / 3600) << deg;
  }
}
