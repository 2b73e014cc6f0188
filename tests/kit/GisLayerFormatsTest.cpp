/*
 * Checks the vector formats and the layer factory against real files in temporary directories. The
 * format tests write a file through a layer, through GDAL directly or as literal text, then open
 * it with a layer and compare fields, points, coordinate system and extent with what went in. The
 * factory tests pass made-up paths and definition texts, and look at the class chosen and at the
 * file filter strings without opening a layer. Some tests change state that outlives them, namely
 * the kit's language texts and GDAL's thread-local options, and put it back through objects whose
 * destructors run at scope end.
 */
#include <gtest/gtest.h>

#include "kit/GisCS.h"
#include "kit/GisException.h"
#include "kit/formats/GisFormats.h"
#include "kit/formats/GisLayerCSV.h"
#include "kit/GisLayerFactory.h"
#include "kit/formats/GisLayerGPX.h"
#include "kit/formats/GisLayerJSON.h"
#include "kit/formats/GisLayerKML.h"
#include "kit/formats/GisLayerMIF.h"
#include "kit/formats/GisOGRGeometry.h"
#include "kit/formats/GisLayerPixel.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/formats/GisLayerPersonalGdb.h"
#include "kit/formats/GisLayerSQLite.h"
#include "kit/formats/GisLayerWebTiles.h"
#include "kit/formats/GisLayerXLS.h"
#include "kit/GisResource.h"
#include "TestSupport.h"

#include <QFile>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <functional>

using mirvalo::test::TempDir;

namespace {

// Letters such as č, ŋ and ŧ do not exist in Latin-1, so a format that falls back to a single-byte
// Western encoding fails the comparison even if å, ä and ö survive.
const QString kNordicLetters = QStringLiteral("å ä ö á č đ ŋ š ŧ ž");

// One row of the round trip table. The layer is given as a maker rather than an object because
// each case needs two instances, one that writes and one that reads. keepsWidths turns on the
// field width checks, for the formats where the declared widths are expected back.
struct FormatCase {
  const char *file;
  std::function<std::unique_ptr<TGIS_LayerOGR>()> make;
  int epsg;          // the system written
  int expectEpsg;    // the system read back; -1: the same projection without its EPSG code (MapInfo)
  bool keepsWidths;
};

// Only the KML row expects another EPSG code than it sets: 3006 is asked for and 4326 comes back.
// TGIS_LayerCSV is listed twice because it serves both .csv and .txt.
std::vector<FormatCase> Cases() {
  return {
      {"t.kml", [] { return std::make_unique<TGIS_LayerKML>(); }, 3006, 4326, false},
      {"t.gpx", [] { return std::make_unique<TGIS_LayerGPX>(); }, 4326, 4326, false},
      {"t.mif", [] { return std::make_unique<TGIS_LayerMIF>(); }, 3006, -1, true},
      {"t.tab", [] { return std::make_unique<TGIS_LayerTAB>(); }, 3006, -1, true},
      {"t.csv", [] { return std::make_unique<TGIS_LayerCSV>(); }, 3006, 3006, true},
      {"t.txt", [] { return std::make_unique<TGIS_LayerCSV>(); }, 3006, 3006, true},
      {"t.geojson", [] { return std::make_unique<TGIS_LayerJSON>(); }, 3006, 3006, false},
  };
}

} // namespace

// Saves one point with a text, an integer and a decimal field in each format, then opens the path
// with a fresh layer of the same class and compares. SCOPED_TRACE puts the file name into failure
// messages, since the cases share the same lines.
TEST(GisLayerFormats, PointLayersRoundTripWithNordicTexts) {
  for (const FormatCase &c : Cases()) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    const QString path = dir.file(QString::fromLatin1(c.file));
    // The coordinates follow the system expected back, not the one set. For KML the point is given
    // in degrees although 3006 is set further down, and it must come back as 18.5, 67.25, so
    // setting the system must not move it.
    const bool geographic = c.expectEpsg == 4326;
    const TGIS_Point where = geographic ? GisPoint(18.5, 67.25) : GisPoint(650000, 7200000);
    {
      // The writing layer is confined to this block and destroyed before the reading one opens the
      // path, so what is compared below has been through the file.
      auto lay = c.make();
      lay->Build(path, GisNoWorld(), TGIS_ShapeType::Point);
      lay->AddField(QStringLiteral("name"), TGIS_FieldType::String, 40);
      lay->AddField(QStringLiteral("Antal"), TGIS_FieldType::Number, 6, 0);
      lay->AddField(QStringLiteral("Langd"), TGIS_FieldType::Float, 10, 3);
      lay->SetCS(TGIS_CSFactory::ByEPSG(c.epsg));
      TGIS_Shape *s = lay->CreateShape();
      s->AddPoint(where);
      s->SetField(QStringLiteral("name"), kNordicLetters);
      s->SetField(QStringLiteral("Antal"), 12);
      s->SetField(QStringLiteral("Langd"), 2.5);
      lay->SaveAll();
    }
    auto lay = c.make();
    lay->SetPath(path);
    // An exception here would otherwise end the whole test; as a fatal assertion it is reported
    // with the file name of the case.
    ASSERT_NO_THROW(lay->Open());
    ASSERT_TRUE(lay->CS());
    if (c.expectEpsg > 0) {
      EXPECT_EQ(lay->CS()->EPSG(), c.expectEpsg);
    } else {
      // Without an EPSG code to compare, the two systems are compared by effect: converting the
      // point between them must leave it where it was. A different projection or central meridian
      // would shift 650000, 7200000 by far more than the metre allowed.
      const TGIS_Point p = lay->CS()->ToCS(*TGIS_CSFactory::ByEPSG(c.epsg), where);
      EXPECT_NEAR(p.X, where.X, 1.0);
      EXPECT_NEAR(p.Y, where.Y, 1.0);
    }
    // Shapes read from a file are numbered from 1, so the only feature is shape 1.
    TGIS_Shape *s = lay->GetShape(1);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->ShapeType(), TGIS_ShapeType::Point);
    EXPECT_NEAR(s->GetPoint(0, 0).X, where.X, 1e-6);
    EXPECT_NEAR(s->GetPoint(0, 0).Y, where.Y, 1e-6);
    EXPECT_EQ(s->GetFieldAsString(QStringLiteral("name")), kNordicLetters);
    EXPECT_EQ(s->GetFieldAsInteger(QStringLiteral("Antal")), 12);
    EXPECT_DOUBLE_EQ(s->GetFieldAsFloat(QStringLiteral("Langd")), 2.5);
    if (c.keepsWidths) {
      const int i = lay->FindField(QStringLiteral("Langd"));
      // Stops before a negative index from a failed lookup reaches FieldInfo.
      ASSERT_GE(i, 0);
      EXPECT_EQ(lay->FieldInfo(i).Width, 10);
      EXPECT_EQ(lay->FieldInfo(i).Decimals, 3);
      EXPECT_EQ(lay->FieldInfo(lay->FindField(QStringLiteral("name"))).Width, 40);
    }
  }
}

// Sets a projected system on a KML layer and expects it to stay at WGS 84, then searches the saved
// bytes for the document element. The opening tag is matched with its closing bracket, so a
// Document element carrying attributes would fail.
TEST(GisLayerFormats, KmlIsAlwaysWgs84WithAPlainDocumentElement) {
  TempDir dir;
  const QString path = dir.file(QStringLiteral("map.kml"));
  TGIS_LayerKML lay;
  lay.Build(path, GisNoWorld(), TGIS_ShapeType::Polygon);
  lay.SetCS(TGIS_CSFactory::ByEPSG(3006));
  ASSERT_TRUE(lay.CS());
  EXPECT_EQ(lay.CS()->EPSG(), 4326);
  lay.AddField(QStringLiteral("Namn"), TGIS_FieldType::String, 20);
  TGIS_Shape *s = lay.CreateShape();
  for (auto p : {GisPoint(18, 67), GisPoint(19, 67), GisPoint(19, 68)}) s->AddPoint(p);
  s->SetField(QStringLiteral("Namn"), QStringLiteral("Ŋ"));
  lay.SaveAll();
  QFile f(path);
  // The layer still exists here, so SaveAll itself must leave a complete file behind; the closing
  // tag is what shows that the end has been written.
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray text = f.readAll();
  EXPECT_TRUE(text.contains("<Document>")) << text.left(400).toStdString();
  EXPECT_TRUE(text.contains("</Document>"));
}

// Hands the factory the JSON text itself where a path normally stands. The layer then opens from
// memory, and since there is no file behind it, edits are possible but saving must throw.
TEST(GisLayerFormats, JsonFromTextAndEsriJsonAreReadOnly) {
  const QString esri = QStringLiteral(
      "{\"geometryType\":\"esriGeometryPoint\",\"spatialReference\":{\"wkid\":3006},"
      "\"fields\":[{\"name\":\"OBJECTID\",\"type\":\"esriFieldTypeOID\"},{\"name\":\"Namn\",\"type\":\"esriFieldTypeString\",\"length\":30}],"
      "\"features\":[{\"attributes\":{\"OBJECTID\":7,\"Namn\":\"Čáhppes\"},\"geometry\":{\"x\":650000,\"y\":7200000}}]}\r\n");
  auto layer = GisCreateLayer(QStringLiteral("server"), esri);
  auto *lay = dynamic_cast<TGIS_LayerJSON *>(layer.get());
  ASSERT_TRUE(lay);
  lay->Open();
  ASSERT_TRUE(lay->GetShape(1));
  // The service's own id stays an ordinary field: the feature is shape 1 in the layer while
  // OBJECTID reads 7.
  EXPECT_EQ(lay->GetShape(1)->GetFieldAsInteger(QStringLiteral("OBJECTID")), 7);
  EXPECT_EQ(lay->GetShape(1)->GetFieldAsString(QStringLiteral("Namn")), QStringLiteral("Čáhppes"));
  EXPECT_EQ(lay->GetShape(1)->GetPoint(0, 0), GisPoint(650000, 7200000));
  EXPECT_FALSE(lay->CanWrite());
  // Changing the value in memory is accepted; the refusal comes first when SaveAll is asked to
  // store it.
  lay->GetShape(1)->SetField(QStringLiteral("Namn"), QStringLiteral("x"));
  EXPECT_THROW(lay->SaveAll(), EGIS_Exception);
}

// Builds the workbook with GDAL's own XLSX driver, because the layer class under test only reads,
// and then opens it through the factory.
TEST(GisLayerFormats, XlsxSheetsReadAsTables) {
  TempDir dir;
  const QString path = dir.file(QStringLiteral("fixes.xlsx"));
  // Drivers must be registered before they can be looked up by name, and no layer has been opened
  // yet in this test.
  GDALAllRegister();
  {
    ASSERT_TRUE(GetGDALDriverManager()->GetDriverByName("XLSX"));
    GDALDataset *ds = GetGDALDriverManager()->GetDriverByName("XLSX")->Create(path.toUtf8().constData(), 0, 0, 0,
                                                                             GDT_Unknown, nullptr);
    ASSERT_TRUE(ds);
    OGRLayer *l = ds->CreateLayer("Blad1", nullptr, wkbNone, nullptr);
    ASSERT_TRUE(l);
    // With one text and one number column, the row of names differs in type from the rows below
    // it, which lets the driver recognise it as a header. The test after this one covers a sheet
    // without that difference.
    OGRFieldDefn a("Namn", OFTString), b("Lat", OFTReal);
    ASSERT_EQ(l->CreateField(&a), OGRERR_NONE);
    ASSERT_EQ(l->CreateField(&b), OGRERR_NONE);
    for (int i = 0; i < 2; ++i) {
      OGRFeature f(l->GetLayerDefn());
      f.SetField(0, i == 0 ? "Ŧuollat" : "Äijih");
      f.SetField(1, 67.5 + i);
      ASSERT_EQ(l->CreateFeature(&f), OGRERR_NONE);
    }
    // Closing the dataset is what writes the workbook to disk, so it has to happen before the
    // layer opens the path.
    GDALClose(ds);
  }
  auto layer = GisCreateLayer(QStringLiteral("x"), path);
  auto *lay = dynamic_cast<TGIS_LayerXLS *>(layer.get());
  ASSERT_TRUE(lay);
  lay->Open();
  // The header row is not counted, so shape 1 is the row with 67.5 and shape 2 the one with 67.5 +
  // 1 = 68.5. Asking for shape 2 first also shows that rows need not be fetched in order.
  ASSERT_TRUE(lay->GetShape(2));
  ASSERT_TRUE(lay->GetShape(1));
  EXPECT_EQ(lay->GetShape(1)->GetFieldAsString(QStringLiteral("Namn")), QStringLiteral("Ŧuollat"));
  EXPECT_DOUBLE_EQ(lay->GetShape(2)->GetFieldAsFloat(QStringLiteral("Lat")), 68.5);
  EXPECT_FALSE(lay->CanWrite());
}

// A sheet of texts only: its first row still names the fields, and read headerless every row is a
// row of cells. The choice is the driver's own for this one open: what the thread had set before
// is there again afterwards.
TEST(GisLayerFormats, XlsxSheetOfTextsReadsAsTableOrCellByCell) {
  TempDir dir;
  const QString path = dir.file(QStringLiteral("texts.xlsx"));
  GDALAllRegister();
  {
    GDALDataset *ds = GetGDALDriverManager()->GetDriverByName("XLSX")->Create(path.toUtf8().constData(), 0, 0, 0,
                                                                             GDT_Unknown, nullptr);
    ASSERT_TRUE(ds);
    OGRLayer *l = ds->CreateLayer("Blad1", nullptr, wkbNone, nullptr);
    OGRFieldDefn a("Namn", OFTString), b("Ren", OFTString);
    ASSERT_EQ(l->CreateField(&a), OGRERR_NONE);
    ASSERT_EQ(l->CreateField(&b), OGRERR_NONE);
    OGRFeature f(l->GetLayerDefn());
    f.SetField(0, "C1");
    f.SetField(1, "R1");
    ASSERT_EQ(l->CreateFeature(&f), OGRERR_NONE);
    GDALClose(ds);
  }
  // A fatal assertion returns from the test at once, so the options are cleared in a destructor.
  // They belong to the thread, and later tests on the same thread would otherwise inherit them; a
  // null value unsets an option.
  struct Restore {
    ~Restore() {
      CPLSetThreadLocalConfigOption("OGR_XLSX_HEADERS", nullptr);
      CPLSetThreadLocalConfigOption("OGR_XLSX_FIELD_TYPES", nullptr);
    }
  } restore;
  // One option gets a value and the other stays unset, so the checks in the loop cover both cases:
  // the first must read AUTO again after the layer has opened, and the second must be null again
  // rather than left with a value.
  CPLSetThreadLocalConfigOption("OGR_XLSX_HEADERS", "AUTO");
  for (bool headerless : {false, true}) {
    SCOPED_TRACE(headerless ? "headerless" : "table");
    TGIS_LayerXLS lay;
    // Set before Open, since it decides how the sheet is interpreted when it is opened.
    lay.SetHeaderless(headerless);
    lay.SetPath(path);
    lay.Open();
    QStringList rows;
    // The rows have no geometry, yet a loop over the whole world must return them. As a table the
    // sheet gives the one row "C1 R1"; headerless it gives "Namn Ren" as well, and the columns get
    // generated names such as Field1.
    for (TGIS_Shape *shp : lay.Loop(GisWholeWorld())) rows << shp->GetFieldAt(0).toString() + u' ' + shp->GetFieldAt(1).toString();
    EXPECT_EQ(lay.FieldInfo(0).Name, headerless ? QStringLiteral("Field1") : QStringLiteral("Namn"));
    EXPECT_EQ(rows, headerless ? QStringList({"Namn Ren", "C1 R1"}) : QStringList({"C1 R1"}));
    EXPECT_STREQ(CPLGetThreadLocalConfigOption("OGR_XLSX_HEADERS", nullptr), "AUTO");
    EXPECT_EQ(CPLGetThreadLocalConfigOption("OGR_XLSX_FIELD_TYPES", nullptr), nullptr);
  }
}

// None of these files needs to exist: the factory decides from the text alone and returns the
// layer unopened. Paths are matched without regard to case, as A.SHP shows. The ttkls definitions
// separate their settings with a backslash and the letter n, while the web tile definition has
// real line breaks.
TEST(GisLayerFactory, ChoosesTheClassByExtensionAndDefinition) {
  struct Case {
    QString path;
    // The test is a dynamic_cast, so an object of a derived class would pass as well.
    std::function<bool(TGIS_Layer *)> is;
  } cases[] = {
      {"/d/a.shp", [](TGIS_Layer *l) { return dynamic_cast<TGIS_LayerSHP *>(l) != nullptr; }},
      {"/d/A.SHP", [](TGIS_Layer *l) { return dynamic_cast<TGIS_LayerSHP *>(l) != nullptr; }},
      {"/d/a.kml", [](TGIS_Layer *l) { return dynamic_cast<TGIS_LayerKML *>(l) != nullptr; }},
      {"/d/a.gpx", [](TGIS_Layer *l) { return dynamic_cast<TGIS_LayerGPX *>(l) != nullptr; }},
      {"/d/a.mif", [](TGIS_Layer *l) { return dynamic_cast<TGIS_LayerMIF *>(l) != nullptr; }},
      {"/d/a.tab", [](TGIS_Layer *l) { return dynamic_cast<TGIS_LayerTAB *>(l) != nullptr; }},
      {"/d/a.csv", [](TGIS_Layer *l) { return dynamic_cast<TGIS_LayerCSV *>(l) != nullptr; }},
      {"/d/a.txt", [](TGIS_Layer *l) { return dynamic_cast<TGIS_LayerCSV *>(l) != nullptr; }},
      {"/d/a.json", [](TGIS_Layer *l) { return dynamic_cast<TGIS_LayerJSON *>(l) != nullptr; }},
      {"/d/a.xls", [](TGIS_Layer *l) { return dynamic_cast<TGIS_LayerXLS *>(l) != nullptr; }},
      {"/d/a.SQLite", [](TGIS_Layer *l) { return dynamic_cast<TGIS_LayerSQLite *>(l) != nullptr; }},
      {"Storage=Native\\nEngineOptions=16\\nDialect=SQLite\\nLayer=Positioner\\nSQLite=/d/p.sqlite\\n.ttkls",
       [](TGIS_Layer *l) { return dynamic_cast<TGIS_LayerSQLite *>(l) != nullptr; }},
      {"/d/a.tif", [](TGIS_Layer *l) { return dynamic_cast<TGIS_LayerPixel *>(l) != nullptr; }},
      {"/d/a.tif?gdal", [](TGIS_Layer *l) { return dynamic_cast<TGIS_LayerPixel *>(l) != nullptr; }},
      {"[TatukGIS Layer]\r\nStorage=WEBTILES\r\nType=CUSTOM\r\nName=x\r\n"
       "Url1=http://127.0.0.1/{level}/{col}/{row}.png\r\n.ttkwp",
       [](TGIS_Layer *l) { return dynamic_cast<TGIS_LayerWebTiles *>(l) != nullptr; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    auto l = GisCreateLayer(QStringLiteral("lager"), c.path);
    ASSERT_TRUE(l);
    EXPECT_TRUE(c.is(l.get()));
    EXPECT_EQ(l->Name(), QStringLiteral("lager"));
    EXPECT_FALSE(l->IsOpened());
  }
  auto def = GisCreateLayer(QStringLiteral("p"), QStringLiteral("Storage=Native\\nLayer=Positioner\\nSQLite=/d/p.sqlite\\n.ttkls"));
  auto *sql = dynamic_cast<TGIS_LayerSQLite *>(def.get());
  ASSERT_TRUE(sql);
  // The table name and the database path are taken out of the definition when the layer is
  // created, and can be read before it is opened.
  EXPECT_EQ(sql->LayerName(), QStringLiteral("Positioner"));
  EXPECT_EQ(sql->DatabasePath(), QStringLiteral("/d/p.sqlite"));

  // The temporary layer lives until the end of the full expression, so the raw pointer from get()
  // is still valid while the cast is evaluated.
  EXPECT_TRUE(dynamic_cast<TGIS_LayerPersonalGdb *>(
      GisCreateLayer(QStringLiteral("x"), QStringLiteral("Storage=PersonalGdb\\nLAYER=x\\nDIALECT=MSJET\\n.ttkls")).get()));
  for (const QString &unknown :
       {QStringLiteral("/d/a.xyz"), QStringLiteral(""), QStringLiteral("Storage=Oracle\\nLAYER=x\\n.ttkls")}) {
    SCOPED_TRACE(unknown.toStdString());
    // Something that matches no registered format gives a null layer, not an exception, so callers
    // have to test the result.
    EXPECT_FALSE(GisCreateLayer(QStringLiteral("x"), unknown));
  }
}

TEST(GisLayerFactory, TheOneRegistrationKnowsEveryFormatOnce) {
  // The test's main registered them, as the programs' mains do; registering again changes nothing.
  ASSERT_TRUE(GisOutsideFormatsRegistered());
  // The count is taken before the second registration; a format added twice would make the list
  // longer.
  const size_t count = GisLayerFormats().size();
  GisRegisterKitFormats();
  EXPECT_EQ(GisLayerFormats().size(), count);
  // The file filters' formats, in the order they are offered: the vector files, then the rasters.
  const struct {
    // A set of file kinds passed on as the first argument, with writableOnly as the second.
    unsigned kinds;
    bool writableOnly;
    QStringList extensions;
  } offered[] = {
      {GIS_FILES_ALL, false, {".shp", ".kml", ".gpx", ".mif", ".tab", ".csv", ".txt", ".geojson", ".json", ".xls",
                              ".xlsx", ".tif", ".tiff", ".jpg", ".jpeg", ".png", ".bmp", ".gif", ".jp2", ".j2k"}},
      {GIS_FILES_VECTOR, true, {".shp", ".kml", ".gpx", ".mif", ".tab", ".csv", ".txt", ".geojson", ".json"}},
      {GIS_FILES_GRID, false, {".tif", ".tiff"}},
  };
  // The lists are compared in order, so moving a format in the registration fails here as surely
  // as leaving one out. The writable list lacks .xls and .xlsx, which are offered for reading
  // only.
  for (const auto &c : offered) EXPECT_EQ(GisSupportedExtensions(c.kinds, c.writableOnly), c.extensions) << c.kinds;
  // Those kept out of the filters are known too.
  for (const char *path : {"/d/a.sqlite", "/d/a.db", "/d/a.mirvalodb", "/d/a.ecw", "/d/a.sid", "/d/a.ttkps",
                           "/d/a.pdf?gdal", "Storage=PersonalGdb\\nLAYER=x\\n.ttkls"}) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(GisCreateLayer(QStringLiteral("x"), QString::fromUtf8(path)));
  }
  // Paths ending in ?gdal are accepted by the factory, but that route must not show up in the
  // filter text offered to users.
  EXPECT_FALSE(GisSupportedFiles().contains(QLatin1String("GDAL")));
}

// The filter text alternates descriptions and patterns, separated by vertical bars, and its first
// pair gathers the patterns of all the formats offered.
TEST(GisLayerFactory, SupportedFilesListReadableAndWritableFormats) {
  const QString all = GisSupportedFiles(GIS_FILES_VECTOR);
  const QStringList parts = all.split(u'|');
  // An even count means whole pairs. Since splitting always gives at least one part, it also
  // guarantees that parts[1], the patterns of the first pair, exists.
  ASSERT_EQ(parts.size() % 2, 0);
  EXPECT_TRUE(parts[1].contains(QLatin1String("*.shp")));
  EXPECT_TRUE(parts[1].contains(QLatin1String("*.xlsx")));
  EXPECT_FALSE(all.contains(QLatin1String("*.sqlite")));
  const QString writable = GisSupportedFiles(GIS_FILES_VECTOR, true);
  EXPECT_TRUE(writable.contains(QLatin1String("*.kml")));
  // This is a substring search, so it rules out *.xlsx along with *.xls.
  EXPECT_FALSE(writable.contains(QLatin1String("*.xls")));
  const QString pixel = GisSupportedFiles(GIS_FILES_PIXEL);
  EXPECT_TRUE(pixel.contains(QLatin1String("*.tif")));
  EXPECT_FALSE(pixel.contains(QLatin1String("*.ecw")));  // not readable here
  EXPECT_TRUE(GisSupportedExtensions(GIS_FILES_VECTOR).contains(QStringLiteral(".mif")));
}

TEST(GisLayerFactory, TheAllSupportedFilterSpeaksTheLanguageHandedToTheKit) {
  // The texts handed to GisLocalize are shared by the whole program. The built-in ones are put
  // back when the scope ends, also after a failure, so that later tests can rely on the English
  // wording.
  mirvalo::test::AtScopeEnd builtInTexts([] { GisLocalize(QString()); });
  EXPECT_TRUE(GisSupportedFiles(GIS_FILES_VECTOR).startsWith(QLatin1String("All supported files (*.")));
  GisLocalize(QString::fromUtf8("GIS_RS_GENERAL_FILE_ALLSUPPORTED=Alla filer som stöds"));
  EXPECT_TRUE(GisSupportedFiles(GIS_FILES_VECTOR).startsWith(QString::fromUtf8("Alla filer som stöds (*.")));
}

// The CSV holds a point, which the kit can represent, and a TIN, which it cannot. Opening succeeds
// and counts the TIN as skipped, but saving would drop that row from the file, so SaveAll must
// throw and leave the file as it was.
TEST(GisLayerFormats, AFileWithFeaturesTheKitCannotHoldIsNeverOverwritten) {
  TempDir dir;
  const QByteArray text = "WKT,Namn\n\"POINT (1 2)\",a\n\"TIN (((0 0,0 1,1 0,0 0)))\",b\n";
  const QString path = dir.write(QStringLiteral("mix.csv"), text);
  TGIS_LayerCSV lay;
  lay.SetPath(path);
  lay.SetName(QStringLiteral("Sjöar %1 %2"));  // named in the message as it stands
  lay.Open();
  EXPECT_EQ(lay.SkippedFeatures(), 1);
  ASSERT_TRUE(lay.GetShape(1));
  // An edit to the readable feature, so that there is a change waiting to be saved.
  lay.GetShape(1)->SetField(QStringLiteral("Namn"), QStringLiteral("c"));
  try {
    lay.SaveAll();
    ADD_FAILURE() << "saved";
  } catch (const EGIS_Exception &e) {
    // The %1 and %2 in the layer's name must survive: if the name were inserted and the message
    // then filled in further with QString::arg, they would be taken for placeholders.
    EXPECT_TRUE(e.Message().startsWith("The layer Sjöar %1 %2 cannot be saved: 1 of its features")) << e.Message().toStdString();
  }
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Compared byte for byte with the original text, so even rewriting the file with equal content
  // in another layout would fail.
  EXPECT_EQ(f.readAll(), text);
}

// Lines and rings are read into the layer's columns in bulk; every kind of geometry reads as the
// shape that OGR's geometry makes point by point: parts, points, kinds and the layer's extent.
TEST(GisLayerFormats, GeometriesReadIntoTheLayerAsIntoShapes) {
  TempDir dir;
  // Each entry exercises something of its own: a hole, a repeated first point, a line whose
  // extremes all lie after its first point, heights, several parts, and empty or null geometries.
  // A new entry needs no other change, because the counts below come from the array's size.
  const char *geometries[] = {
      R"({"type":"Polygon","coordinates":[[[10,0],[10,10],[0,10],[0,0],[10,0]],[[2,2],[2,4],[4,4],[2,2]]]})",
      R"({"type":"Polygon","coordinates":[[[5,5],[5,5],[7,5],[7,9],[5,5]]]})",
      R"({"type":"LineString","coordinates":[[20,-4],[-3,1],[21,30],[0,-9]]})",
      R"({"type":"Polygon","coordinates":[[[1,1,5],[3,1,6],[3,3,7],[1,1,5]]]})",
      R"({"type":"MultiPolygon","coordinates":[[[[30,30],[31,30],[31,31],[30,30]]],[[[40,40],[41,40],[41,42],[40,40]]]]})",
      R"({"type":"MultiLineString","coordinates":[[[0,50],[1,51]],[[2,52],[3,53]]]})",
      R"({"type":"Polygon","coordinates":[]})",
      R"({"type":"LineString","coordinates":[]})",
      R"(null)",
  };
  QByteArray json = R"({"type":"FeatureCollection","features":[)";
  // Nr is the position in the array, counted from 0, while the layer numbers its shapes from 1;
  // the comparison with uid - 1 below depends on this.
  for (size_t i = 0; i < std::size(geometries); ++i)
    json += QByteArray(i ? "," : "") + R"({"type":"Feature","properties":{"Nr":)" + QByteArray::number(qulonglong(i)) +
            R"(},"geometry":)" + geometries[i] + "}";
  json += "]}";
  const QString path = dir.write(QStringLiteral("mixed.geojson"), json);

  TGIS_LayerJSON lay;
  lay.SetPath(path);
  lay.Open();
  // Opens the same file a second time, past the layer, to get OGR's own geometries as the
  // reference. Both readings follow the order of the file, so a counter is enough to pair them.
  GDALDataset *ds = static_cast<GDALDataset *>(GDALOpenEx(path.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
  ASSERT_TRUE(ds);
  TGIS_Extent extent = GisNoWorld();
  TGIS_Uid uid = 0;
  for (auto &f : *ds->GetLayer(0)) {
    const OGRGeometry *g = f->GetGeometryRef();
    const TGIS_Shape *got = lay.GetShape(++uid);
    ASSERT_TRUE(got) << uid;
    // The reference takes its type from the shape under test, since a null geometry has none to
    // offer. The type is therefore checked separately below, against OGR, for geometries that have
    // content.
    TGIS_Shape want(got->ShapeType(), lay.DefaultDimension());
    GisOGRToShape(g, want);
    if (g && !g->IsEmpty()) {
      EXPECT_EQ(got->ShapeType(), GisShapeTypeOfOGR(g)) << uid;
    }
    EXPECT_EQ(got->GetFieldAsInteger(QStringLiteral("Nr")), uid - 1);
    ASSERT_EQ(got->GetNumParts(), want.GetNumParts()) << uid;
    for (int part = 0; part < want.GetNumParts(); ++part) {
      ASSERT_EQ(got->GetPartSize(part), want.GetPartSize(part)) << uid << " " << part;
      for (int i = 0; i < want.GetPartSize(part); ++i)
        EXPECT_EQ(got->GetPoint3D(part, i), want.GetPoint3D(part, i)) << uid << " " << part << " " << i;
    }
    // Empty and null geometries give no parts and must not contribute to the layer's extent. The
    // others add up to x from -3 to 41 and y from -9 to 53.
    if (want.GetNumParts() > 0) {
      EXPECT_EQ(got->Extent(), want.Extent()) << uid;
      extent = GisMaxExtent(extent, want.Extent());
    }
  }
  GDALClose(ds);
  // Shows that the loop went through all the entries; the next check shows that the layer holds no
  // shapes beyond them.
  EXPECT_EQ(uid, TGIS_Uid(std::size(geometries)));
  EXPECT_EQ(lay.GetLastUid(), uid);
  EXPECT_EQ(lay.Extent(), extent);
}

// A MapInfo table cuts a text at its field's width: the field is widened to the widest value's
// UTF-8 bytes before it is written.
TEST(GisLayerFormats, MapInfoTextFieldsWidenToTheirWidestValueInUtf8Bytes) {
  // Width is what the field is declared with and Written what the file must have. Four euro signs
  // take 4 * 3 = 12 bytes, so 12 is kept and 11 grows to 12. The three letters åäö would fit in 4
  // if characters were counted, but they take 3 * 2 = 6 bytes.
  struct Case {
    int Width;
    QString Value;
    int Written;
  } cases[] = {
      {12, QStringLiteral("€€€€"), 12},   // three bytes a character
      {11, QStringLiteral("€€€€"), 12},
      {4, QStringLiteral("åäö"), 6},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Width);
    TempDir dir;
    const QString path = dir.file(QStringLiteral("w.tab"));
    {
      // Written and destroyed inside the block, so that the width and the text checked afterwards
      // are those stored in the table.
      TGIS_LayerTAB lay;
      lay.Build(path, GisNoWorld(), TGIS_ShapeType::Point);
      lay.AddField(QStringLiteral("F"), TGIS_FieldType::String, c.Width);
      TGIS_Shape *s = lay.CreateShape();
      s->AddPoint(GisPoint(650000, 7200000));
      s->SetField(QStringLiteral("F"), c.Value);
      lay.SaveAll();
    }
    TGIS_LayerTAB lay;
    lay.SetPath(path);
    lay.Open();
    EXPECT_EQ(lay.FieldInfo(0).Width, c.Written);
    EXPECT_EQ(lay.GetShape(1)->GetFieldAsString(QStringLiteral("F")), c.Value);
  }
}

TEST(GisLayerFormats, AFileThatCannotBeReadIsNamedInTheLanguageHandedToTheKit) {
  // Declared before the texts are replaced, so the built-in ones return however the test ends.
  mirvalo::test::AtScopeEnd builtInTexts([] { GisLocalize(QString()); });
  GisLocalize(QString::fromUtf8("GIS_RS_ERR_FILEUNREADABLE=Kan inte öppna %s: läs inte\nGIS_RS_DETAIL=Detalj: %s"));
  TempDir dir;
  // The extension is right but the content is not GPX, so the failure comes from reading the file
  // and not from a missing one.
  const QString path = dir.write(QStringLiteral("trasig.gpx"), "inte en gpx-fil");
  TGIS_LayerGPX lay;
  lay.SetPath(path);
  try {
    lay.Open();
    ADD_FAILURE() << "opened";
  } catch (const EGIS_Exception &e) {
    // The kit's text marks the place of the path with %s; the expected message is put together
    // separately with QString's own %1.
    EXPECT_TRUE(e.Message().startsWith(QString::fromUtf8("Kan inte öppna %1: läs inte").arg(path))) << e.Message().toStdString();
    // The untranslated wording "unknown format" must not appear anywhere in the message, including
    // the part after the translated opening.
    EXPECT_FALSE(e.Message().contains(QStringLiteral("unknown format")));
  }
}
