// The driving plan's database: the table check, the backups, the whole-sameby copy and deletion.
#include "TKPTestSupport.h"

#include "core/zkSplash.h"
#include "core/zkZip.h"
#include "editing/zkFeature.h"
#include "kit/GisShape.h"

#include <QDate>
#include <QFile>

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

// The fields of a stored table, as "Name type width.decimals".
QStringList storedFields(const QString &file, const QString &table) {
  auto lay = TKPFixture::Table(file, table);
  QStringList out;
  // Follows the stored column order, so comparing two such lists unsorted checks the order as
  // well.
  for (int i = 0; i < lay->FieldCount(); ++i) {
    const TGIS_FieldInfo &f = lay->FieldInfo(i);
    out << QStringLiteral("%1 %2 %3.%4").arg(f.Name).arg(int(f.FieldType)).arg(f.Width).arg(f.Decimals);
  }
  return out;
}

// Must use the same text format as storedFields, because the tests compare the two results as
// strings.
QStringList expectedFields(TzkFlds flds) {
  QStringList out;
  for (const TzkFld &f : flds) out << QStringLiteral("%1 %2 %3.%4").arg(f.Name).arg(int(f.FldType)).arg(f.Length).arg(f.Dec);
  return out;
}

}  // namespace

TEST(TKPDatabase, TheCheckCreatesTheThreeTablesAndStampsTheLayout) {
  TKPFixture fx;
  TzkTKPDB db(fx.DBPath());
  TzkTKPLayersCheck check(&db);
  EXPECT_TRUE(check.Required()) << "no file yet";
  ASSERT_TRUE(check.Execute(zkSplashNone())) << check.Log().join(u'\n').toStdString();
  EXPECT_FALSE(check.Required());
  // The layout version is kept in the application settings and not in the database file, so file
  // and stamp can disagree.
  EXPECT_EQ(fx.Defs().ValueGet(fx.Defs().KeyAppSettings(), QStringLiteral("DBVersionTKP"), QString()), "2014-04-04");
  EXPECT_TRUE(db.Active());
  // A newly created table is compared unsorted: its columns must come in the order of the
  // definition. The repaired table in the next test does not promise that.
  EXPECT_EQ(storedFields(fx.DBPath(), kBasLed), expectedFields(TzkTKPDB::FldsBasLed()));
  EXPECT_EQ(storedFields(fx.DBPath(), kStracka), expectedFields(TzkTKPDB::FldsStracka()));
  EXPECT_EQ(storedFields(fx.DBPath(), kAtgard), expectedFields(TzkTKPDB::FldsAtgard()));
  // An older stamp asks again.
  fx.Defs().ValueSet(fx.Defs().KeyAppSettings(), QStringLiteral("DBVersionTKP"), QStringLiteral("2013-01-01"));
  EXPECT_TRUE(check.Required());
}

TEST(TKPDatabase, TheCheckRepairsAnOlderTableAndKeepsItsRows) {
  TKPFixture fx;
  {
    // "BasLed" as an older program left it: Namn 50 wide, an unknown column, LangdKM missing.
    TzkLayerSQLite old;
    // The old layer lives only in this block, so it is destroyed before the check works on the
    // same file.
    old.SetPath(fx.DBPath());
    old.SetLayerName(kBasLed);
    old.SetDefaultShapeType(TGIS_ShapeType::Polygon);
    // Set before CreateTable, which builds the table from the fields added here. The lambda holds
    // old by reference and must not outlive it.
    old.OnAddFields = [&old] {
      for (const TzkFld &f : TzkTKPDB::FldsBasLed())
        if (f.Name == QLatin1String("Namn")) old.AddField(f.Name, f.FldType, 50, 0);
        else if (f.Name != QLatin1String("LangdKM")) old.AddField(f.Name, f.FldType, f.Length, f.Dec);
      old.AddField(QStringLiteral("Extra"), TGIS_FieldType::String, 10);
    };
    old.CreateTable(zkSplashNone());
    ASSERT_TRUE(old.IsOpened());
    TKPFixture::Write(old, {{TGIS_ShapeType::Polygon, rect(0, 0, 10, 10), {{"Namn", "Gammal"}, {"SamebyId", "TA"}, {"Extra", "x"}}}});
  }
  TzkTKPDB db(fx.DBPath());
  TzkTKPLayersCheck check(&db);
  EXPECT_TRUE(check.Required());
  ASSERT_TRUE(check.Execute(zkSplashNone())) << check.Log().join(u'\n').toStdString();
  // Missing columns come last; the order of columns is not the check's business.
  QStringList stored = storedFields(fx.DBPath(), kBasLed), expected = expectedFields(TzkTKPDB::FldsBasLed());
  // LangdKM is added last by the repair, so both lists are sorted first. Equality then means that
  // Namn has its defined width, LangdKM exists and Extra is gone.
  stored.sort();
  expected.sort();
  EXPECT_EQ(stored.join(", ").toStdString(), expected.join(", ").toStdString());
  db.Close();
  EXPECT_EQ(fx.Values(kBasLed, "Namn"), QStringList{"Gammal"});
  EXPECT_EQ(fx.Values(kBasLed, "SamebyId"), QStringList{"TA"});
}

// A file that is not a database: each table is named in the log, the layout is not stamped
// and the file is left as it was.
TEST(TKPDatabase, TheCheckOfAFileThatIsNoDatabaseFailsAndLeavesIt) {
  TKPFixture fx;
  // The folder of the database may not exist yet, and QFile does not create folders.
  QDir().mkpath(QFileInfo(fx.DBPath()).absolutePath());
  {
    QFile f(fx.DBPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file is closed at the end of this block, which puts the bytes on disk before the check
    // opens it.
    f.write("ingen databas");
  }
  // With the stamp emptied beforehand, a stamp found afterwards could only come from the failed
  // check.
  fx.Defs().ValueSet(fx.Defs().KeyAppSettings(), TzkTKPLayersCheck::VersionValue(), QString());
  TzkTKPDB db(fx.DBPath());
  TzkTKPLayersCheck check(&db);
  EXPECT_FALSE(check.Execute(zkSplashNone()));
  const QString why = QStringLiteral("SQLite: file is not a database");
  // Two lines for each table, the name and then the reason from SQLite. All three pairs are
  // expected, so a failure on the first table must not end the check of the others.
  EXPECT_EQ(check.Log(), (QStringList{"Hittar ej tabell för basleder", why, "Hittar ej tabell för delsträckor", why,
                                      "Hittar ej tabell för åtgärder", why}));
  EXPECT_FALSE(db.Active());
  EXPECT_TRUE(check.Required()) << "not stamped";
  QFile f(fx.DBPath());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("ingen databas"));
}

TEST(TKPDatabase, PrepareAsksOnlyWhenSomethingIsToBeDone) {
  TKPFixture fx;
  ScopedScriptedQuestions questions;
  TzkTKPDB db(fx.DBPath());
  TzkTKPLayersCheck check(&db);
  // Scripts the answer before the question comes. A No makes Prepare return false, and nothing is
  // created by asking.
  questions->ExpectMessage(mrNo, QStringLiteral("saknas och kommer att skapas"));
  EXPECT_FALSE(check.Prepare());
  ASSERT_TRUE(check.Execute(zkSplashNone()));
  // No question is scripted for this call. The count of two asked questions further down confirms
  // that it went by silently.
  EXPECT_TRUE(check.Prepare()) << "nothing to do, nothing asked";
  // The files now exist but the stamp is empty, which leads to the question about updating instead
  // of the one about creating.
  fx.Defs().ValueSet(fx.Defs().KeyAppSettings(), QStringLiteral("DBVersionTKP"), QString());
  questions->ExpectMessage(mrYes, QStringLiteral("vid behov uppdateras till nuvarande version"));
  EXPECT_TRUE(check.Prepare());
  const QString steps = QStringLiteral(
      "Detta kommer att utföras:\n 1. Innehållsförteckningen rensas på sitt innehåll\n 2. Filer för TerrängKörningsPlan "
      "(TKP) kontrolleras/uppdateras/skapas\n 3. Innehållsförteckningen återskapas\n\n");
  // ASSERT, because the two entries are indexed right after.
  ASSERT_EQ(questions->Asked().size(), 2u);
  EXPECT_EQ(questions->Asked()[0].Text,
            QStringLiteral("Filer för TerrängKörningsPlan (TKP) saknas och kommer att skapas. Innan dessa skapas bör du "
                           "kontrollera \naktuella inställningar av referenssystem och sameby. Detta görs via Inställningar "
                           "(statuspanelen \nlängst ned på programfönstret).\n\n") +
                steps + QStringLiteral("Vill du skapa filerna nu?"));
  EXPECT_EQ(questions->Asked()[1].Text,
            QStringLiteral("Filer för TerrängKörningsPlan (TKP) kommer att kontrolleras och vid behov uppdateras till "
                           "nuvarande version.\n\n") +
                steps + QStringLiteral("Vill du göra detta nu?"));
}

TEST(TKPDatabase, OpeningNeedsTheFileAndReadingClearsTheEditMark) {
  TKPFixture fx;
  TzkTKPDB db(fx.DBPath());
  // SQLite by default creates a missing file when it opens it, so the file's absence is checked
  // after the call.
  db.Open(zkSplashNone());
  EXPECT_FALSE(db.Active());
  EXPECT_FALSE(QFileInfo::exists(fx.DBPath())) << "opening creates nothing";
  db.Open4Edit(nullptr, zkSplashNone());
  EXPECT_FALSE(db.InEdit());
  // Creating makes the file but leaves the database closed. A separate Open is needed before its
  // layers can be used.
  db.CreateDB(zkSplashNone());
  EXPECT_TRUE(QFileInfo::exists(fx.DBPath()));
  EXPECT_FALSE(db.Active());
  db.Open(zkSplashNone());
  EXPECT_TRUE(db.Active());
  db.SetActive(false, zkSplashNone());
  // Closing takes the layers away, so a layer pointer must be fetched again after each reopening.
  EXPECT_EQ(db.LayerDBBasLed(), nullptr);
}

// The name takes the first free slot of year, month, week and day. A slot is taken when a zip has
// the same prefix, whatever its date: TKP_Month03_2025-03-01.zip still fills Month03 in 2026.
// Letter case does not matter and other file types do not count. A zip with today's date, even one
// named Kopia, means no backup today.
TEST(TKPDatabase, BackupNames) {
  const QDate day(2026, 3, 5);  // a Thursday of ISO week 10, day 64 of the year
  struct Case {
    QStringList Existing;
    QString Expected;  // empty: no backup today
  } cases[] = {
      {{}, "TKP_Year2026_2026-03-05.zip"},
      {{"TKP_Year2026_2026-01-02.zip"}, "TKP_Month03_2026-03-05.zip"},
      {{"tkp_year2026_2026-01-02.ZIP"}, "TKP_Month03_2026-03-05.zip"},
      {{"TKP_Year2026_2026-01-02.zip", "TKP_Month03_2025-03-01.zip"}, "TKP_Week10_2026-03-05.zip"},
      {{"TKP_Year2026_2026-01-02.zip", "TKP_Month03_2025-03-01.zip", "TKP_Week10_2024-03-07.zip"}, "TKP_Day064_2026-03-05.zip"},
      {{"TKP_Year2026_2026-01-02.zip", "TKP_Month03_2025-03-01.zip", "TKP_Week10_2024-03-07.zip", "TKP_Day064_2023-03-05.zip"}, ""},
      {{"Kopia_2026-03-05.zip"}, ""},
      {{"TKP_Year2026_2026-01-02.txt"}, "TKP_Year2026_2026-03-05.zip"},
  };
  for (const Case &c : cases) {
    // A new folder for each case, since files left from an earlier one would fill slots.
    TempDir dir;
    for (const QString &f : c.Existing) touch(dir.file(f));
    // Only works out the full path and writes no zip. An empty result means that there is nothing
    // to back up today.
    const QString got = TzkTKPDB::BackupFileName(dir.path(), day);
    EXPECT_EQ(got, c.Expected.isEmpty() ? QString() : dir.file(c.Expected)) << c.Existing.join(", ").toStdString();
  }
}

TEST(TKPDatabase, OneBackupADayOfTheDatabaseFolder) {
  TKPFixture fx;
  auto db = fx.Created();
  // The clock is shared by the whole program, so it is put back when the test ends, also after a
  // failed ASSERT. Otherwise later tests would run on the fixed date.
  const ScopedRestore<TzkTKPDB::TClock> keepClock(TzkTKPDB::Clock());
  TzkTKPDB::Clock() = [] { return QDate(2026, 12, 16); };
  const QString zip = db->Backup();
  EXPECT_EQ(zip, fx.Root() + "/TKP/TKP_Year2026_2026-12-16.zip");
  EXPECT_TRUE(QFileInfo(zip).size() > 0);
  EXPECT_EQ(db->Backup(), QString()) << "the second save of the day";
  // A day later the date no longer blocks a backup, but the year's slot is taken, so the name
  // moves on to Month12.
  TzkTKPDB::Clock() = [] { return QDate(2026, 12, 17); };
  EXPECT_EQ(db->Backup(), fx.Root() + "/TKP/TKP_Month12_2026-12-17.zip");
}

namespace {

// Rows of three samebyar, one of them with a quote in its id, and a row whose GUID is a path.
void writeThreeSamebyar(TKPFixture &fx) {
  const QString guidTA = QStringLiteral("{00000000-0000-0000-0000-0000000000A1}");
  fx.Write(kBasLed, {{TGIS_ShapeType::Polygon, rect(0, 0, 10, 10), {{"SamebyId", "TA"}, {"GUID", guidTA}, {"Borttag", 1}}},
                     {TGIS_ShapeType::Polygon, rect(0, 0, 10, 10), {{"SamebyId", "RG"}, {"GUID", "{00000000-0000-0000-0000-0000000000B1}"}}},
                     {TGIS_ShapeType::Polygon, rect(0, 0, 10, 10), {{"SamebyId", "A'B"}, {"GUID", "{00000000-0000-0000-0000-0000000000C1}"}}}});
  // Joined to the documents folder, this GUID would lead to a folder beside it. The deletion test
  // puts a file there to see that it survives.
  fx.Write(kStracka, {{TGIS_ShapeType::Arc, line(0, 0, 5, 5), {{"SamebyId", "TA"}, {"GUID", "../utanfor"}, {"Parent", guidTA}}},
                      {TGIS_ShapeType::Arc, line(0, 0, 5, 5), {{"SamebyId", "RG"}}}});
  fx.Write(kAtgard, {{TGIS_ShapeType::Arc, line(0, 0, 2, 2), {{"SamebyId", "TA"}}}});
}

}  // namespace

TEST(TKPDatabase, DeletingASamebyKeepsTheOthersAndStaysInTheDocumentsFolder) {
  TKPFixture fx;
  auto db = fx.Created();
  writeThreeSamebyar(fx);
  const QString docs = fx.Root() + "/TKP/TKP Aktuell";
  touch(docs + "/{00000000-0000-0000-0000-0000000000A1}/a.pdf");
  touch(docs + "/{00000000-0000-0000-0000-0000000000B1}/b.pdf");
  // Documents may lie in a folder named by a row's GUID or in one named by the sameby's id. Both
  // kinds have to go with the sameby.
  touch(docs + "/TA/by.pdf");
  touch(fx.Root() + "/TKP/utanfor/keep.pdf");  // what the GUID "../utanfor" would name
  db->Open4Read(nullptr, zkSplashNone());  // the callers read all samebyar first
  ASSERT_TRUE(db->Active());
  const ScopedRestore<TzkTKPDB::TClock> keepClock(TzkTKPDB::Clock());
  TzkTKPDB::Clock() = [] { return QDate(2026, 12, 16); };
  QFile file(fx.DBPath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Read before the deletion to have the exact bytes to compare with. The zip can match them only
  // if the backup is made before any row is removed.
  const QByteArray before = file.readAll();
  EXPECT_TRUE(db->SameByDelete(QStringLiteral("TA"), docs));
  db->Close();
  EXPECT_EQ(zkZip::ReadEntry(fx.Root() + "/TKP/TKP_Year2026_2026-12-16.zip", "TKP.sqlite", 1 << 30), before)
      << "the day's backup holds the sameby deleted";
  EXPECT_EQ(fx.Values(kBasLed, "SamebyId"), (QStringList{"RG", "A'B"}));
  EXPECT_EQ(fx.Values(kStracka, "SamebyId"), QStringList{"RG"});
  EXPECT_EQ(fx.Values(kAtgard, "SamebyId"), QStringList{});
  EXPECT_FALSE(QFileInfo::exists(docs + "/{00000000-0000-0000-0000-0000000000A1}"));
  EXPECT_FALSE(QFileInfo::exists(docs + "/TA"));
  EXPECT_TRUE(QFileInfo::exists(docs + "/{00000000-0000-0000-0000-0000000000B1}/b.pdf"));
  EXPECT_TRUE(QFileInfo::exists(fx.Root() + "/TKP/utanfor/keep.pdf"));

  db->Open4Read(nullptr, zkSplashNone());
  // Today's zip already exists, so no further backup is due. The deletion must still succeed.
  EXPECT_TRUE(db->SameByDelete(QStringLiteral("A'B"), docs)) << "a quote in the id is a value, not SQL";
  db->Close();
  EXPECT_EQ(fx.Values(kBasLed, "SamebyId"), QStringList{"RG"});
}

namespace {

// A sameby of another plan: base routes > sub-stretches > measures over in-memory source layers
// with the exchange files' split description.
struct SourcePlan {
  TGIS_LayerVector basLed, stracka, atgard;
  // Declared after the layers, so the features are destroyed before the layers that hold their
  // shapes.
  std::unique_ptr<TzkFeature> sameBy = TzkFeature::Create();

  SourcePlan() {
    for (auto *lay : {&basLed, &stracka, &atgard}) {
      lay->Build(QString(), GisNoWorld(), lay == &basLed ? TGIS_ShapeType::Polygon : TGIS_ShapeType::Arc);
      lay->SetCSByEPSG(3006);
      // Beskr, Beskr1 and Beskr2 hold pieces of one description, which the copy has to join into
      // the single Beskr of the database.
      for (const char *f : {"SamebyId", "GUID", "Namn", "Beskr", "Beskr1", "Beskr2", "AndradAv", "AndradDen"}) lay->AddField(f, TGIS_FieldType::String, 60);
      lay->AddField(QStringLiteral("Borttag"), TGIS_FieldType::Number, 4);
    }
  }
  // Returns the new feature so that it can be the parent of the next level. The first piece ends
  // in a blank that must survive the joining: "Första " and "andra" become "Första andra".
  TzkFeature *add(TzkFeature *parent, TGIS_LayerVector &lay, const std::vector<TGIS_Point> &pts, const QString &namn) {
    return addSourceFeature(parent, lay, pts,
                            {{"SamebyId", "TA"}, {"Beskr", QString::fromUtf8("Första ")}, {"Beskr1", "andra"}, {"Namn", namn}});
  }
};

}  // namespace

TEST(TKPDatabase, CopyingASamebyWritesEverythingOrNothing) {
  TKPFixture fx;
  auto db = fx.Created();
  {
    SourcePlan src;
    TzkFeature *route = src.add(src.sameBy.get(), src.basLed, rect(0, 0, 100, 100), "Led 1");
    TzkFeature *stretch = src.add(route, src.stracka, line(0, 0, 100, 100), "Sträcka 1");
    src.add(stretch, src.atgard, line(10, 10, 20, 20), "");
    db->Open4Read(nullptr, zkSplashNone());
    ASSERT_TRUE(db->SameByAdd(src.sameBy.get(), QStringLiteral("TA"), QString()));
    db->Close();
    EXPECT_EQ(fx.Values(kBasLed, "Namn"), QStringList{"Led 1"});
    EXPECT_EQ(fx.Values(kBasLed, "Beskr"), QStringList{"Första andra"}) << "the split description joined";
    EXPECT_EQ(fx.Values(kStracka, "Namn"), QStringList{"Sträcka 1"});
    EXPECT_EQ(fx.Values(kAtgard, "SamebyId"), QStringList{"TA"});
  }
  {
    // The second base route's source shape is gone: nothing of the copy is written.
    SourcePlan src;
    src.add(src.sameBy.get(), src.basLed, rect(0, 0, 100, 100), "Led 2");
    TzkFeature *lost = src.add(src.sameBy.get(), src.basLed, rect(0, 0, 50, 50), "Led 3");
    src.add(lost, src.stracka, line(0, 0, 50, 50), "Sträcka 3");
    // The feature stays in the tree while its shape goes, so the copy meets the fault only after
    // Led 2 has been handled.
    src.basLed.Delete(lost->UId());
    src.basLed.SaveAll();
    db->Open4Read(nullptr, zkSplashNone());
    EXPECT_FALSE(db->SameByAdd(src.sameBy.get(), QStringLiteral("TA"), QString()));
    EXPECT_FALSE(db->LayerDBBasLed()->MustSave()) << "a later save must not write the half copy";
    db->Close();
    // Led 1 comes from the block above. Led 2 had nothing wrong with it, and its absence shows
    // that the whole copy was dropped.
    EXPECT_EQ(fx.Values(kBasLed, "Namn"), QStringList{"Led 1"});
    EXPECT_EQ(fx.Values(kStracka, "Namn"), QStringList{"Sträcka 1"});
  }
}

TEST(TKPDatabase, ReplacingASamebyInOneTransactionIsAllOrNothing) {
  TKPFixture fx;
  auto db = fx.Created();
  writeThreeSamebyar(fx);
  const QString docs = fx.Root() + "/TKP/TKP Aktuell";
  touch(docs + "/{00000000-0000-0000-0000-0000000000A1}/a.pdf");
  // The failing round must come first: it needs the old TA rows and documents in place, and the
  // succeeding round removes them.
  for (const bool addFails : {true, false}) {
    SCOPED_TRACE(addFails ? "the copy fails" : "the copy succeeds");
    SourcePlan src;
    src.add(src.sameBy.get(), src.basLed, rect(0, 0, 100, 100), "Ny led");
    if (addFails) {
      TzkFeature *lost = src.add(src.sameBy.get(), src.basLed, rect(0, 0, 50, 50), "Borta");
      src.basLed.Delete(lost->UId());
      src.basLed.SaveAll();
    }
    db->Open4Read(nullptr, zkSplashNone());
    // Receives the document folders of the deleted rows. A rollback cannot bring back deleted
    // files, so with this list given their removal waits for the caller.
    QStringList folders;
    bool ok = false;
    {
      // Leaving the block without Commit rolls back both the deletion and the copy, so the two
      // must share this one transaction.
      TGIS_SQLiteTransaction tx(fx.DBPath());
      // The copy is tried only if the deletion succeeded, and ok is true only when both did.
      ok = db->SameByDelete(QStringLiteral("TA"), docs, &folders) &&
           db->SameByAdd(src.sameBy.get(), QStringLiteral("TA"), QString());
      if (ok) tx.Commit();
    }
    // Comes after the commit, when the rows that the documents belonged to are gone for good.
    if (ok) TzkTKPDB::DocsDelete(folders);
    // Drops what the layers still hold in memory, so that nothing from a rolled back copy can be
    // written later.
    for (TzkLayerSQLite *lay : {db->LayerDBBasLed(), db->LayerDbStracka(), db->LayerDBAtgard()}) lay->RevertShapes();
    db->Close();
    EXPECT_EQ(ok, !addFails);
    if (addFails) {
      EXPECT_EQ(fx.Values(kBasLed, "SamebyId"), (QStringList{"TA", "RG", "A'B"})) << "the old rows are all there";
      EXPECT_EQ(fx.Values(kStracka, "SamebyId"), (QStringList{"TA", "RG"}));
      EXPECT_TRUE(QFileInfo::exists(docs + "/{00000000-0000-0000-0000-0000000000A1}/a.pdf"));
    } else {
      // The two empty names are the rows of RG and A'B, which were written without Namn. The new
      // route comes last, and the old TA row is gone.
      EXPECT_EQ(fx.Values(kBasLed, "Namn"), (QStringList{"", "", "Ny led"}));
      EXPECT_EQ(fx.Values(kStracka, "SamebyId"), QStringList{"RG"});
      EXPECT_FALSE(QFileInfo::exists(docs + "/{00000000-0000-0000-0000-0000000000A1}"));
    }
  }
}
