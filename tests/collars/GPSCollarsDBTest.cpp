// A collar vendor's Access database: opening, the preview, and the point and line files per
// collar and year.
#include "CollarDBFake.h"
#include "PosDBTestSupport.h"

#include "collars/zkGPSCollarsDB.h"
#include "core/zkCoords.h"
#include "core/zkCoordsMath.h"
#include "kit/formats/GisLayerSHP.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

using namespace mirvalo::test;

namespace {

struct ShpContent {
  int Count = 0;
  QStringList Names, Times, Years;
  std::vector<int> PartSizes;
  std::vector<TGIS_Point> Points;
};

// Reads point files and line files alike: the TimeStamp and Year columns are looked up first, and
// a file without one leaves that list empty. Only the first part of each shape is looked at, so
// PartSizes holds the vertex count of a line's first part.
ShpContent readShp(const QString &path) {
  ShpContent c;
  TGIS_LayerSHP lay;
  lay.SetPath(path);
  lay.Open();
  for (TGIS_Shape *shp : lay.Loop()) {
    ++c.Count;
    c.Names << shp->GetFieldAsString(QStringLiteral("Namn"));
    if (lay.FindField(QStringLiteral("TimeStamp")) >= 0) c.Times << shp->GetFieldAsString(QStringLiteral("TimeStamp"));
    if (lay.FindField(QStringLiteral("Year")) >= 0) c.Years << shp->GetFieldAsString(QStringLiteral("Year"));
    c.PartSizes.push_back(shp->GetPartSize(0));
    c.Points.push_back(shp->GetPoint(0, 0));
  }
  return c;
}

// Sorted by name, so the result can be compared directly with a written-out list. A folder that
// does not exist gives an empty list.
QStringList shpFiles(const QString &dir) {
  return QDir(dir).entryList({QStringLiteral("*.shp")}, QDir::Files, QDir::Name);
}

class CollarsDB : public ::testing::Test {
protected:
  void SetUp() override { db.SetDBPath(path); }
  // Two collars (keys 1 and 2) with fixes in 2019 and 2020.
  void twoCollarsTwoYears() {
    // The fixes go in out of time order and with the collars mixed. The tests that use them expect
    // collar order first and then time, so Alfa's 20:00 fix must come out before its 22:00 fix.
    file.VendorTables();
    file.Collar(1, QStringLiteral("Alfa"), QStringLiteral("Vaja"));
    file.Collar(2, QStringLiteral("Beta"));
    file.Fix(2, QStringLiteral("2020-01-02 10:00:00"));
    file.Fix(1, QStringLiteral("2019-12-31 22:00:00"));
    file.Fix(1, QStringLiteral("2019-12-31 20:00:00"));
    file.Fix(1, QStringLiteral("2020-01-01 02:00:00"));
    file.Fix(2, QStringLiteral("2019-06-01 10:00:00"));
  }
  // Writes nothing itself; SaveAsShapes does that afterwards. Setting the reasons also starts a
  // new write run, so files from an earlier run are rebuilt and not appended to.
  void save(const TS2LReasons &reasons) {
    db.SetReasons(reasons);
    db.SetPointsDir(dir.file(QStringLiteral("p")));
    db.SetLinesDir(dir.file(QStringLiteral("l")));
  }

  TempDir dir;
  PlanDefs defs{dir.path()};
  FakeCollarDBs dbs;
  // The order of these members matters: path is built from dir, and file is registered in dbs
  // under path, so each must be declared after what it uses.
  QString path = dir.file(QStringLiteral("halsband.mdb"));
  FakeCollarDBFile &file = dbs.Add(path);
  TGPSCollarsDB db;
};

TEST_F(CollarsDB, OpensOnlyWithBothTablesUnderEitherName) {
  struct Case {
    QString collars, positions;
    bool opens;
  } cases[] = {
      {"flw_reindeer_locator", "flw_reindeer_locator_position", true},
      {"ReindeerLocator", "RDT Positioner", true},
      {"ReindeerLocator", "Positioner", false},
  };
  for (const Case &c : cases) {
    FakeCollarDBs own;
    // Registers a new database under the fixture's own path, so the path set in SetUp still leads
    // to the tables of this case.
    FakeCollarDBFile &f = own.Add(path);
    f.VendorTables(true, c.collars, c.positions);
    f.Collar(3, QStringLiteral("Gamma"));
    // The database is still active from the case before. The third case must end closed, so
    // activating again has to open the file anew and not keep the old state.
    db.SetActive(true);
    EXPECT_EQ(db.Active(), c.opens) << c.collars.toStdString() << " " << c.positions.toStdString();
    EXPECT_EQ(db.Collars().size(), c.opens ? 1u : 0u);
  }
  FakeCollarDBs only;
  // The collar table alone is not enough; without a position table the database stays closed.
  only.Add(path).Table(QStringLiteral("ReindeerLocator"), {{"CMP_PK", QMetaType::LongLong}});
  db.SetActive(true);
  EXPECT_FALSE(db.Active());
  db.SetDBPath(dir.file(QStringLiteral("saknas.mdb")));
  db.SetActive(true);
  EXPECT_FALSE(db.Active());
  EXPECT_FALSE(db.OpenError().isEmpty());
}

TEST_F(CollarsDB, DegreesAndMinutesBecomeTheChosenSystem) {
  // The digits before the last two whole ones are degrees and the rest is minutes: 6412.3456 is 64
  // + 12.3456 / 60 = 64.205760. The next line does the same with a decimal comma: 18 + 1.5 / 60 =
  // 18.025.
  EXPECT_NEAR(DegMinTextToDegrees(QStringLiteral("6412.3456")), 64.205760, 1e-9);
  EXPECT_NEAR(DegMinTextToDegrees(QStringLiteral("1801,5")), 18.025, 1e-9);
  file.VendorTables();
  file.Collar(1, QStringLiteral("Alfa"));
  file.Fix(1, QStringLiteral("2019-05-01 12:00:00"), 6412.3456, 1801.5);
  db.SetActive(true);
  TWGS2RT90 conv;
  TEN rt;
  // The expected point is worked out separately from the decimal degrees, longitude first, to RT90
  // and from there to SWEREF 99.
  conv.ExecToRT90(TLongLat(18.025, 64.205760, 310), rt);
  TGIS_Point sw;
  conv.RT90SW99().ConvertRT2SW(GisPoint(rt.E(), rt.N()), sw);
  for (auto [epsg, expected] : {std::pair{2400, GisPoint(rt.E(), rt.N())}, std::pair{3006, sw}}) {
    // The system is chosen before Show, which fills the layer with converted coordinates.
    db.SetEPSG(epsg);
    db.Show(QStringLiteral("1"));
    int n = 0;
    for (TGIS_Shape *shp : db.CoordLayer()->Loop()) {
      EXPECT_NEAR(shp->GetPoint(0, 0).X, expected.X, 1e-6) << epsg;
      EXPECT_NEAR(shp->GetPoint(0, 0).Y, expected.Y, 1e-6) << epsg;
      EXPECT_EQ(shp->GetFieldAsString(QStringLiteral("TimeStamp")), QStringLiteral("2019-05-01 12:00:00"));
      EXPECT_EQ(shp->GetFieldAsInteger(QStringLiteral("Satelliter")), 7);
      // Numbers the vendor does not give are 0, never empty.
      for (const char *f : {"Arstid", "Status", "Bete"}) EXPECT_EQ(shp->GetField(QLatin1String(f)), QVariant(0)) << f;
      // Counted because the checks in the loop would all pass on an empty layer.
      ++n;
    }
    EXPECT_EQ(n, 1);
  }
}

TEST_F(CollarsDB, ThePreviewMakesALinePerCollarAndYear) {
  twoCollarsTwoYears();
  db.SetActive(true);
  db.Show(QStringLiteral("1,2"));
  QStringList lines;
  for (TGIS_Shape *shp : db.LineLayer()->Loop())
    lines << QStringLiteral("%1 %2 %3").arg(shp->GetFieldAsString(QStringLiteral("Namn")),
                                          shp->GetFieldAsString(QStringLiteral("Year")))
                 .arg(shp->GetPartSize(0));
  // The collar over new year ends its line at the old year's last fix.
  EXPECT_EQ(lines, (QStringList{"Alfa 2019 2", "Alfa 2020 1", "Beta 2019 1", "Beta 2020 1"}));
  EXPECT_EQ(ShapeCount(*db.CoordLayer()), 5);
  // An empty key list selects no collars, not all of them, and clears what the former call showed.
  db.Show(QString());
  EXPECT_EQ(ShapeCount(*db.LineLayer()), 0);
  EXPECT_EQ(ShapeCount(*db.CoordLayer()), 0);
}

TEST_F(CollarsDB, FilesPerCollarPerYearOrBoth) {
  twoCollarsTwoYears();
  db.SetActive(true);
  // The given file name is a base to which collar, year and kind are added. An ending that already
  // names the kind is dropped first, in either letter case: Ren_P.shp gives Ren_Alfa_2019_P.shp
  // and alla_l gives alla_P.shp. An empty base leaves no leading underscore.
  struct Case {
    TS2LReasons reasons;
    QString fileName;
    QStringList points;
  } cases[] = {
      {{s2lYear}, "GPSHalsband", {"GPSHalsband_2019_P.shp", "GPSHalsband_2020_P.shp"}},
      {{s2lRD}, "", {"Alfa_P.shp", "Beta_P.shp"}},
      {{s2lYear, s2lRD},
       "Ren_P.shp",
       {"Ren_Alfa_2019_P.shp", "Ren_Alfa_2020_P.shp", "Ren_Beta_2019_P.shp", "Ren_Beta_2020_P.shp"}},
      {{}, "alla_l", {"alla_P.shp"}},
  };
  for (const Case &c : cases) {
    // Files left from the case before would otherwise turn up in the listings below.
    QDir(dir.file(QStringLiteral("p"))).removeRecursively();
    QDir(dir.file(QStringLiteral("l"))).removeRecursively();
    save(c.reasons);
    db.SetFileName(c.fileName);
    // The return value counts point and line files together, hence twice the number of point
    // files.
    EXPECT_EQ(db.SaveAsShapes(QStringLiteral("1,2")), 2 * c.points.size()) << c.fileName.toStdString();
    EXPECT_EQ(shpFiles(db.PointsDir()), c.points);
    QStringList lines = c.points;
    lines.replaceInStrings(QStringLiteral("_P.shp"), QStringLiteral("_L.shp"));
    EXPECT_EQ(shpFiles(db.LinesDir()), lines);
  }
  // With the year break only, one 2019 file holds both collars.
  save({s2lYear});
  db.SetFileName(QStringLiteral("GPSHalsband"));
  EXPECT_EQ(db.SaveAsShapes(QStringLiteral("1,2")), 4);
  const ShpContent p2019 = readShp(QDir(db.PointsDir()).filePath(QStringLiteral("GPSHalsband_2019_P.shp")));
  EXPECT_EQ(p2019.Names, (QStringList{"Alfa", "Alfa", "Beta"}));
  // Beta's June fix comes after Alfa's December fixes, because the file is ordered by collar
  // before time.
  EXPECT_EQ(p2019.Times, (QStringList{"2019-12-31 20:00:00", "2019-12-31 22:00:00", "2019-06-01 10:00:00"}));
  const ShpContent l2019 = readShp(QDir(db.LinesDir()).filePath(QStringLiteral("GPSHalsband_2019_L.shp")));
  EXPECT_EQ(l2019.Names, (QStringList{"Alfa", "Beta"}));
  // Beta has a single fix in 2019 and still gets a line, with one point.
  EXPECT_EQ(l2019.PartSizes, (std::vector<int>{2, 1}));
}

TEST_F(CollarsDB, KeysKeepTheirTypeWhateverTheirQuoting) {
  // The quotes in the key text do not decide the type; the key column does. Text keys match
  // whatever their letter case, a doubled quote stands for one, and the last entry is taken as a
  // plain value that matches no key, so no file is written.
  struct Case {
    bool integer;
    QVariant a, b;
    QString ids;
    int files;
  } cases[] = {
      {true, 1, 2, "'1','2'", 4},
      {true, 1, 2, "2", 2},
      {false, "A1", "B2", "A1,B2", 4},
      {false, "A1", "B2", "'a1'", 2},
      {false, "O'Hara", "B2", "'O''Hara'", 2},
      {false, "A1", "B2", "A1') or (1=1", 0},
  };
  for (const Case &c : cases) {
    FakeCollarDBs own;
    FakeCollarDBFile &f = own.Add(path);
    f.VendorTables(c.integer);
    f.Collar(c.a, QStringLiteral("Alfa"));
    f.Collar(c.b, QStringLiteral("Beta"));
    f.Fix(c.a, QStringLiteral("2019-05-01 12:00:00"));
    f.Fix(c.b, QStringLiteral("2019-05-01 13:00:00"));
    db.SetActive(true);
    ASSERT_TRUE(db.Active());
    EXPECT_EQ(db.CollarKeyIsInteger(), c.integer);
    QDir(dir.file(QStringLiteral("p"))).removeRecursively();
    QDir(dir.file(QStringLiteral("l"))).removeRecursively();
    save({s2lRD});
    EXPECT_EQ(db.SaveAsShapes(c.ids), c.files) << c.ids.toStdString();
  }
  EXPECT_EQ(TGPSCollarsDB::IdsText({1, 22}, true), QStringLiteral("1,22"));
  EXPECT_EQ(TGPSCollarsDB::IdsText({"A1", "O'Hara"}, false), QStringLiteral("'A1','O''Hara'"));
}

TEST_F(CollarsDB, AWriteRunAppendsAndEachPositionReachesTheSQLiteLayerOnce) {
  twoCollarsTwoYears();
  db.SetActive(true);
  save({s2lYear});
  db.SetSaveAsSQLite(true);
  db.SQLiteLayer().SetConnectionString(QDir(db.PointsDir()).filePath(QStringLiteral("GPSPos.Mirvalodb")));
  // The SQLite file lies in the points folder, which no export has made yet, so the folder must
  // exist before Prepare. Prepare returns an error text, empty on success.
  QDir().mkpath(db.PointsDir());
  ASSERT_EQ(db.SQLiteLayer().Prepare(db.EPSG()), QString());
  // One collar after the other, as "Spara alla" does: the second collar's years are appended.
  EXPECT_EQ(db.SaveAsShapes(QStringLiteral("1")), 4);
  // Only newly made files are counted. Alfa's export already made the files of both years, so Beta
  // adds rows to them and the count is 0.
  EXPECT_EQ(db.SaveAsShapes(QStringLiteral("2")), 0);
  const ShpContent p2020 = readShp(QDir(db.PointsDir()).filePath(QStringLiteral("GPSHalsband_2020_P.shp")));
  EXPECT_EQ(p2020.Names, (QStringList{"Alfa", "Beta"}));
  EXPECT_EQ(ShapeCount(db.SQLiteLayer()), 5);
  // A new run rebuilds.
  db.SetReasons({s2lYear});
  EXPECT_EQ(db.SaveAsShapes(QStringLiteral("2")), 4);
  EXPECT_EQ(readShp(QDir(db.PointsDir()).filePath(QStringLiteral("GPSHalsband_2020_P.shp"))).Names,
            (QStringList{"Beta"}));
}

TEST_F(CollarsDB, AnUnreadableHeightIsZeroAndLoggedAndTheFileGoesOn) {
  file.VendorTables();
  file.Collar(1, QStringLiteral("Alfa"));
  file.Fix(1, QStringLiteral("2019-05-01 12:00:00"), 6412.3456, 1801.5, QStringLiteral("hög"));
  file.Fix(1, QStringLiteral("2019-05-01 13:00:00"), 6412.3456, 1801.5, QStringLiteral("12,5"));
  file.Fix(1, QStringLiteral("2019-05-01 14:00:00"), 6412.3456, 1801.5, QVariant());
  // Key 7 has no row in the collar table; its fix is still exported, under the name NN.
  file.Fix(7, QStringLiteral("2019-05-01 14:00:00"));
  db.SetActive(true);
  save({s2lRD});
  EXPECT_EQ(db.SaveAsShapes(QStringLiteral("1,7")), 4);
  EXPECT_EQ(shpFiles(db.PointsDir()), (QStringList{"GPSHalsband_Alfa_P.shp", "GPSHalsband_NN_P.shp"}));
  TGIS_LayerSHP lay;
  lay.SetPath(QDir(db.PointsDir()).filePath(QStringLiteral("GPSHalsband_Alfa_P.shp")));
  lay.Open();
  std::vector<double> heights;
  for (TGIS_Shape *shp : lay.Loop()) heights.push_back(shp->GetFieldAsFloat(QStringLiteral("Altitud")));
  EXPECT_EQ(heights.size(), 3u);
  EXPECT_EQ(heights[0], 0);
  // Only the unreadable text is logged; the decimal comma and the empty height are accepted
  // silently.
  EXPECT_EQ(db.Log().size(), 1);
  EXPECT_TRUE(db.Log().value(0).contains(QStringLiteral("hög"))) << db.Log().join('\n').toStdString();
}

// The real chain refuses names that could change the ODBC connection text, and a file without the
// vendor's tables stays closed.
TEST(CollarsDBFile, TheODBCChainRefusesUnsafeNamesAndFilesWithoutTheTables) {
  TempDir dir;
  PlanDefs defs(dir.path());
  // A semicolon separates the attributes of an ODBC connection text, so this file name could bring
  // in a driver setting of its own.
  const QString unsafe = dir.write(QStringLiteral("a;Driver=x.mdb"), QByteArray());
  EXPECT_THROW(zkOpenCollarDBODBC(unsafe), Exception);
  TGPSCollarsDB db;
  db.SetDBPath(unsafe);
  // Where the direct call throws, activation stays closed and keeps the reason in OpenError.
  db.SetActive(true);
  EXPECT_FALSE(db.Active());
  EXPECT_TRUE(db.OpenError().contains(QLatin1Char(';'))) << db.OpenError().toStdString();
  db.SetDBPath(dir.write(QStringLiteral("tom.mdb"), QByteArray()));
  db.SetActive(true);
  EXPECT_FALSE(db.Active());
}

// The real chain (ODBC, mdbtools) when a vendor database is named; it cannot be made here.
TEST(CollarsDBFile, ReadsARealVendorDatabase) {
  const QString file = qEnvironmentVariable("MIRVALO_TEST_COLLARDB_FILE");
  if (file.isEmpty()) GTEST_SKIP() << "set MIRVALO_TEST_COLLARDB_FILE to a vendor's .mdb to read it";
  TempDir dir;
  PlanDefs defs(dir.path());
  TGPSCollarsDB db;
  db.SetDBPath(file);
  db.SetActive(true);
  ASSERT_TRUE(db.Active()) << db.OpenError().toStdString();
  // Must stop the test here, since the export below takes the front of this list.
  ASSERT_FALSE(db.Collars().empty());
  db.SetReasons({s2lRD, s2lYear});
  db.SetPointsDir(dir.file(QStringLiteral("p")));
  db.SetLinesDir(dir.file(QStringLiteral("l")));
  // A real collar may have no positions, so 0 files is also accepted; the point is that the export
  // runs through.
  EXPECT_GE(db.SaveAsShapes(TGPSCollarsDB::IdsText({db.Collars().front().Key}, db.CollarKeyIsInteger())), 0);
}

}  // namespace
