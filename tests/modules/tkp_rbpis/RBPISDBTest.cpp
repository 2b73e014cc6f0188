// The facilities' database: the table check, the backups, the whole-sameby copy and deletion.
#include "TKPTestSupport.h"

#include "core/zkSplash.h"
#include "core/zkZip.h"
#include "editing/zkFeature.h"
#include "kit/GisShape.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

const QString kAnl = QStringLiteral("Anlaggning");
const QString kLed = QStringLiteral("FlyttLed");
const QString kStr = QStringLiteral("FlyttStracka");
const QString kAtg = QStringLiteral("FlyttAtgard");

// Asked for anew on each call because the path lies under the root of the fixture in force, so a
// TKPFixture has to exist first.
QString rbpisPath() { return TzkRBPISDefs::DBPath(); }

// Opens the table from the file and not through the test's database object, so it shows what was
// really written. A table without rows gives an empty list.
QStringList rbpisValues(const QString &table, const QString &field) {
  QStringList out;
  auto lay = TKPFixture::Table(rbpisPath(), table);
  for (TGIS_Shape *shp : lay->Loop()) out << shp->GetField(field).toString();
  return out;
}

std::unique_ptr<TzkRBPISDB> rbpisCreated() { return TKPFixture::Created<TzkRBPISDB, TzkRBPISLayersCheck>(rbpisPath()); }

}  // namespace

TEST(RBPISDatabase, TheCheckCreatesTheFourTablesAndStampsTheirLayout) {
  TKPFixture fx;
  EXPECT_EQ(rbpisPath(), fx.Root() + "/Anlaggningar/Anlaggningar Aktuell/Anlaggningar.sqlite");
  TzkRBPISDB db(rbpisPath());
  TzkRBPISLayersCheck check(&db);
  const QString key = fx.Defs().KeyAppSettings();
  // With the current stamp in place only the absent file can make the check required. The stamp is
  // then blanked, so the value read after Execute must have been written by it.
  fx.Defs().ValueSet(key, QStringLiteral("DBVersionRBPIS"), QStringLiteral("2014-04-04"));
  EXPECT_TRUE(check.Required()) << "no file, whatever the stamp";
  fx.Defs().ValueSet(key, QStringLiteral("DBVersionRBPIS"), QString());
  ASSERT_TRUE(check.Execute(zkSplashNone())) << check.Log().join(u'\n').toStdString();
  EXPECT_EQ(fx.Defs().ValueGet(key, QStringLiteral("DBVersionRBPIS"), QString()), "2014-04-04");
  EXPECT_FALSE(check.Required());
  EXPECT_TRUE(db.Active());
  const std::pair<QString, TzkFlds> tables[] = {{kAnl, TzkRBPISDB::FldsAnlaggning()},
                                                {kLed, TzkRBPISDB::FldsFlyttLed()},
                                                {kStr, TzkRBPISDB::FldsFlyttStracka()},
                                                {kAtg, TzkRBPISDB::FldsFlyttAtgard()}};
  // The numbers of fields are written out here and not taken from the definitions, so a field lost
  // from both the definition and the table still fails the test.
  const int counts[] = {13, 13, 12, 12};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(tables[i].first.toStdString());
    auto lay = TKPFixture::Table(rbpisPath(), tables[i].first);
    ASSERT_EQ(lay->FieldCount(), counts[i]);
    for (int f = 0; f < lay->FieldCount(); ++f) {
      EXPECT_EQ(lay->FieldInfo(f).Name, tables[i].second[size_t(f)].Name);
      EXPECT_EQ(lay->FieldInfo(f).Width, tables[i].second[size_t(f)].Length);
    }
  }
  EXPECT_EQ(TzkRBPISDB::FldsAnlaggning()[3].Name, "AnlDiam");
  EXPECT_EQ(TzkRBPISDB::FldsFlyttLed()[5].Dec, 8) << "LangdKM";
  EXPECT_EQ(db.LayerDBAnlaggning()->DefaultShapeType(), TGIS_ShapeType::Point);
  EXPECT_EQ(db.LayerDBFlyttLed()->DefaultShapeType(), TGIS_ShapeType::Polygon);
  // The file is complete at this point; the older stamp alone makes the check required.
  fx.Defs().ValueSet(key, QStringLiteral("DBVersionRBPIS"), QStringLiteral("2013-01-01"));
  EXPECT_TRUE(check.Required());
  EXPECT_EQ(fx.Defs().ValueGet(key, QStringLiteral("DBVersionTKP"), QString()), QString()) << "the plan's stamp is its own";
}

// A file that does not open as a database: the check fails and says why under each table.
TEST(RBPISDatabase, TheCheckTellsWhyATableDidNotOpen) {
  TKPFixture fx;
  QDir().mkpath(QFileInfo(rbpisPath()).absolutePath());
  {
    QFile f(rbpisPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 4096 bytes of x lack the header an SQLite file starts with, so the file exists but is no
    // database. The block ends before the check runs, which closes the file and flushes its
    // content.
    f.write(QByteArray(4096, 'x'));
  }
  TzkRBPISDB db(rbpisPath());
  TzkRBPISLayersCheck check(&db);
  EXPECT_FALSE(check.Execute(zkSplashNone()));
  const QStringList log = check.Log();
  // The reason stands on the line right after the one naming the table. Had it been left out, the
  // next line would be empty, another table's "Hittar ej" message, or the end of the log.
  const qsizetype at = log.indexOf(QString::fromUtf8("Hittar ej tabell för fasta anläggningar"));
  ASSERT_GE(at, 0) << log.join(u'\n').toStdString();
  ASSERT_GT(log.size(), at + 1) << log.join(u'\n').toStdString();
  EXPECT_FALSE(log[at + 1].isEmpty());
  EXPECT_FALSE(log[at + 1].startsWith("Hittar ej")) << log.join(u'\n').toStdString();
  EXPECT_FALSE(db.Active());
}

TEST(RBPISDatabase, BackupNames) {
  const QDate day(2021, 10, 11);  // a Monday of ISO week 41
  struct Case {
    // Year is taken first, and Week once the year and the month have their files. A TKP year file
    // from January does not fill the facilities' place, but a TKP file dated today, day 284 of
    // 2021, means no backup. A file with the right name but ending in .txt does not count.
    QStringList Existing;
    QString Expected;  // empty: no backup today
  } cases[] = {
      {{}, "Anlaggningar_Year2021_2021-10-11.zip"},
      {{"Anlaggningar_Year2021_2021-01-04.zip", "Anlaggningar_Month10_2021-10-01.zip"}, "Anlaggningar_Week41_2021-10-11.zip"},
      {{"TKP_Year2021_2021-01-04.zip"}, "Anlaggningar_Year2021_2021-10-11.zip"},
      {{"TKP_Day284_2021-10-11.zip"}, ""},
      {{"Anlaggningar_Year2021_2021-10-11.txt"}, "Anlaggningar_Year2021_2021-10-11.zip"},
  };
  for (const Case &c : cases) {
    TempDir dir;
    for (const QString &f : c.Existing) touch(dir.file(f));
    EXPECT_EQ(TzkRBPISDB::BackupFileName(dir.path(), day), c.Expected.isEmpty() ? QString() : dir.file(c.Expected))
        << c.Existing.join(", ").toStdString();
  }
  TKPFixture fx;
  auto db = rbpisCreated();
  // Puts the real clock back when the test ends, so the fixed day does not reach other tests.
  const ScopedRestore<TzkPlanModuleDB::TClock> keepClock(TzkPlanModuleDB::Clock());
  TzkPlanModuleDB::Clock() = [day] { return day; };
  EXPECT_EQ(db->Backup(), fx.Root() + "/Anlaggningar/Anlaggningar_Year2021_2021-10-11.zip");
  // The first call left a file dated 2021-10-11, so a second one on the same day writes nothing
  // and returns an empty name.
  EXPECT_EQ(db->Backup(), QString()) << "the second save of the day";
}

namespace {

// A sameby of another plan: routes > stretches > measures and facilities over in-memory layers.
struct RBPISSource {
  // The layers are declared before the two trees, so they outlive the features that refer to their
  // shapes.
  TGIS_LayerVector anl, led, str, atg;
  std::unique_ptr<TzkFeature> routes = TzkFeature::Create();
  std::unique_ptr<TzkFeature> facilities = TzkFeature::Create();

  RBPISSource() {
    for (auto *lay : {&anl, &led, &str, &atg}) {
      lay->Build(QString(), GisNoWorld(), lay == &anl ? TGIS_ShapeType::Point
                                          : lay == &led ? TGIS_ShapeType::Polygon
                                                        : TGIS_ShapeType::Arc);
      lay->SetCSByEPSG(3006);
      for (const char *f : {"SamebyId", "GUID", "Namn", "Beskr", "AndradAv", "AndradDen"}) lay->AddField(f, TGIS_FieldType::String, 60);
      lay->AddField(QStringLiteral("Borttag"), TGIS_FieldType::Number, 4);
    }
  }
  // Returns the new feature so that the next level can be hung under it; all of them belong to the
  // sameby TA.
  TzkFeature *add(TzkFeature *parent, TGIS_LayerVector &lay, const std::vector<TGIS_Point> &pts, const QString &namn) {
    return addSourceFeature(parent, lay, pts, {{"SamebyId", "TA"}, {"Namn", namn}});
  }
};

}  // namespace

TEST(RBPISDatabase, AWholeSamebyIsCopiedWithItsFacilitiesAndDeletedFromAllFourTables) {
  TKPFixture fx;
  auto db = rbpisCreated();
  {
    RBPISSource src;
    TzkFeature *route = src.add(src.routes.get(), src.led, rect(0, 0, 100, 100), "Led");
    TzkFeature *stretch = src.add(route, src.str, line(0, 0, 100, 100), "Sträcka");
    src.add(stretch, src.atg, line(10, 10, 20, 20), "");
    src.add(src.facilities.get(), src.anl, {{50, 50}}, "Hage");
    db->Open(zkSplashNone());
    ASSERT_TRUE(db->SameByAdd(src.routes.get(), src.facilities.get(), QStringLiteral("TA"), QString()));
    db->Close();
  }
  // The database is closed by now, so the rows are read from the file. The measure has no name and
  // is recognised by its SamebyId instead.
  EXPECT_EQ(rbpisValues(kAnl, "Namn"), QStringList{"Hage"});
  EXPECT_EQ(rbpisValues(kLed, "Namn"), QStringList{"Led"});
  EXPECT_EQ(rbpisValues(kStr, "Namn"), QStringList{"Sträcka"});
  EXPECT_EQ(rbpisValues(kAtg, "SamebyId"), QStringList{"TA"});
  {
    // A facility whose shape is gone: nothing of the copy is written.
    RBPISSource src;
    src.add(src.routes.get(), src.led, rect(0, 0, 10, 10), "Ny led");
    TzkFeature *lost = src.add(src.facilities.get(), src.anl, {{5, 5}}, "Borta");
    // Removes the shape from the layer while the feature stays in the tree. The route is intact,
    // so its absence from the table afterwards shows that the copy is written whole or not at all.
    src.anl.Delete(lost->UId());
    src.anl.SaveAll();
    db->Open(zkSplashNone());
    EXPECT_FALSE(db->SameByAdd(src.routes.get(), src.facilities.get(), QStringLiteral("TA"), QString()));
    db->Close();
  }
  EXPECT_EQ(rbpisValues(kLed, "Namn"), QStringList{"Led"});

  TKPFixture::Write(*TKPFixture::Table(rbpisPath(), kAnl), {{TGIS_ShapeType::Point, {{1, 1}}, {{"SamebyId", "RG"}, {"Namn", "Annan"}}}});
  const QString docs = fx.Root() + "/Anlaggningar/Anlaggningar Aktuell";
  touch(docs + "/TA/by.pdf");
  db->Open(zkSplashNone());
  const ScopedRestore<TzkPlanModuleDB::TClock> keepClock(TzkPlanModuleDB::Clock());
  TzkPlanModuleDB::Clock() = [] { return QDate(2021, 10, 11); };
  QFile file(rbpisPath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The file's bytes are kept from before the deletion. The packed copy must equal them exactly,
  // which holds only if the backup is made before the first row is deleted.
  const QByteArray before = file.readAll();
  EXPECT_TRUE(db->SameByDelete(QStringLiteral("TA"), docs));
  db->Close();
  EXPECT_EQ(zkZip::ReadEntry(fx.Root() + "/Anlaggningar/Anlaggningar_Year2021_2021-10-11.zip", "Anlaggningar.sqlite", 1 << 30),
            before)
      << "the day's backup holds the sameby deleted";
  EXPECT_EQ(rbpisValues(kAnl, "Namn"), QStringList{"Annan"});
  for (const QString &t : {kLed, kStr, kAtg}) EXPECT_EQ(rbpisValues(t, "SamebyId"), QStringList{}) << t.toStdString();
  EXPECT_FALSE(QFileInfo::exists(docs + "/TA"));
  // A sameby without rows still loses its documents folder.
  touch(docs + "/TA/by.pdf");
  db->Open(zkSplashNone());
  // The clock still stands on the same day and that day's backup exists, yet the deletion
  // succeeds: neither a missing new backup nor the lack of rows counts as a failure.
  EXPECT_TRUE(db->SameByDelete(QStringLiteral("TA"), docs));
  db->Close();
  EXPECT_FALSE(QFileInfo::exists(docs + "/TA"));
}
