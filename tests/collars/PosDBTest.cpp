// The position record, its time text and the position database file.
#include "PosDBTestSupport.h"

#include "collars/zkGPSCollarStatus.h"
#include "core/zkSplash.h"

#include <gtest/gtest.h>

#include <QFile>

#include <limits>

using namespace mirvalo::test;

namespace {

// The order matters: the first 14 names alone are the record of the collar file, and the position
// database adds AndradAv and AndradDen at the end.
const QStringList kRecord{"Namn",   "RenId",      "TimeStamp", "SamebyId", "Arstid",     "Status",
                          "Bete",   "Kommentar",  "Altitud",   "Satelliter", "HDOP",     "TEMP",
                          "CMPCreated", "SentTime", "AndradAv", "AndradDen"};

}  // namespace

TEST(PosRecord, AddPosFieldsReplacesWhatTheLayerHadWithTheSixteenFieldsInOrder) {
  TGIS_LayerVector lay;
  lay.Build(QString(), GisNoWorld(), TGIS_ShapeType::Point);
  // One field that is not in the record and one that is, but with another type and width. The
  // first must go, and Namn must come back as text of width 24 rather than stay a number.
  lay.AddField(QStringLiteral("Old"), TGIS_FieldType::Float, 10, 2);
  lay.AddField(QStringLiteral("Namn"), TGIS_FieldType::Number, 3);
  TzkPosDB::AddPosFields(lay);
  EXPECT_EQ(fieldNames(lay), kRecord);
  // Kind and width of each field, in record order; numbers have no decimals.
  const int kWidths[] = {24, 24, 24, 12, 4, 6, 6, 240, 6, 3, 3, 3, 24, 24, 60, 20};
  const bool kNumber[] = {false, false, false, false, true, true, true, false,
                          true,  true,  true,  true,  false, false, false, false};
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(lay.FieldInfo(i).Width, kWidths[i]) << kRecord[i].toStdString();
    EXPECT_EQ(lay.FieldInfo(i).FieldType, kNumber[i] ? TGIS_FieldType::Number : TGIS_FieldType::String)
        << kRecord[i].toStdString();
    EXPECT_EQ(lay.FieldInfo(i).Decimals, 0) << kRecord[i].toStdString();
  }
  // Run on a layer that already has all sixteen, so the last two must be removed, not just left
  // unadded.
  TzkPosDB::AddPosFields14(lay);
  EXPECT_EQ(fieldNames(lay), kRecord.mid(0, 14));
}

TEST(PosRecord, CollarStatesAreFoundByCodeNotByOrdinal) {
  // The list is filled on construction; no load is needed before a lookup.
  TzkGPSCollarStatusM states;
  // The nine states in pick-list order, each with its name and stored code.
  const struct {
    TGPSCollarStatus Status;
    const char *Namn;
    int Code;
  } kStates[] = {{hbsIngen, "Ej angiven", 0},
                 {hbsFri, "Frigående", 10},
                 {hbsFriKant, "Frigående med kantbevakning", 20},
                 {hbsFriUtf, "Frigående delvis utfodring", 30},
                 {hbsPutt, "Kort flytt", 50},
                 {hbsRajd, "Rajd", 60},
                 {hbsSamling, "Samling", 70},
                 {hbsHage, "Hage", 80},
                 {hbsTransport, "Transport", 110}};
  ASSERT_EQ(states.Count(), 9);
  // An index is not a code: index 4 holds code 50, and the codes have gaps, so stored values must
  // go through Find.
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(states.ItemsGet(i)->Status(), kStates[i].Status) << i;
    EXPECT_EQ(states.ItemsGet(i)->Namn(), QString::fromUtf8(kStates[i].Namn)) << i;
    EXPECT_EQ(states.ItemsGet(i)->Code(), kStates[i].Code) << i;
  }
  ASSERT_NE(states.Find(0), nullptr);
  EXPECT_EQ(states.Find(0)->Status(), hbsIngen);
  // 40 lies in the gap between 30 and 50, and 8 is a valid index but no code. Both give null, so
  // callers have to check the result.
  for (int code : {40, 8, -10}) EXPECT_EQ(states.Find(code), nullptr) << code;
  EXPECT_EQ(states.StatusNamn(110), QStringLiteral("Transport"));
  // An unknown code still gives a text, with the number in it, so the name can be shown without a
  // null check.
  EXPECT_EQ(states.StatusNamn(8), QStringLiteral("Ogiltigt status: 8"));
  states.Clear();
  EXPECT_EQ(states.Count(), 0);
}

TEST(PosTimeText, FormsThatReadAndFormsThatRaise) {
  const TDateTime minute = zkDateTime::FromQt(QDate(2021, 3, 14), QTime(6, 5));
  // Slashes, missing leading zeros, missing seconds and hyphens or colons as separators all read
  // as the same minute. The tolerance of 1e-9 days is under a tenth of a millisecond.
  for (const char *text : {"2021-03-14 06:05:00", "2021/03/14 06:05:00", "2021-03-14 06:05", "2021/3/14 6:05",
                           "2021-03-14 06-05-00", "2021:03:14 06:05"})
    EXPECT_NEAR(PosDBStringToDateTime(QString::fromLatin1(text)), minute, 1e-9) << text;
  EXPECT_DOUBLE_EQ(PosDBStringToDateTime(QStringLiteral("2021-03-14")),
                   zkDateTime::FromQt(QDate(2021, 3, 14), QTime(0, 0)));
  // A date followed by an unreadable time raises here, while the import's separate time field
  // falls back to midnight. Month 13 raises rather than rolling over into the next year.
  for (const char *text : {"", "abc", "2021-03-14 xx", "2021-13-01"})
    EXPECT_THROW(PosDBStringToDateTime(QString::fromLatin1(text)), zkDateTime::EConvertError) << text;
  // A time alone is a fraction of a day: 6 h 5 min is 365 minutes of 1440, about 0.2535.
  EXPECT_NEAR(PosDBStringToTime(QStringLiteral("06-05-00")), (6 * 60 + 5) / 1440.0, 1e-9);
  EXPECT_THROW(PosDBStringToTime(QStringLiteral("2021-03-14")), zkDateTime::EConvertError);
  // Adds 59 seconds as a fraction of 86400; they must come out as seconds and not round up to
  // 06:06.
  EXPECT_EQ(zkDateTime::TimeAsString(minute + 59.0 / 86400), QStringLiteral("2021-03-14 06:05:59"));
}

TEST(PosDB, OpeningAMissingFolderCreatesFolderFileAndAnEmptyTable) {
  TestPosDB t;
  ASSERT_TRUE(t.db.Active());
  EXPECT_TRUE(QFile::exists(t.db.Path));
  EXPECT_EQ(fieldNames(t.Layer()), kRecord);
  EXPECT_EQ(t.Layer().CS()->EPSG(), 3006);
  EXPECT_EQ(t.Count(), 0);
  TDateTime lo = 0, hi = 0;
  t.db.SQLMinMaxDate(lo, hi);
  // With no positions the bounds are left at their starting values, so the lower lies above the
  // upper. The upper is the smallest positive double, not a negative number.
  EXPECT_EQ(lo, std::numeric_limits<double>::max());
  EXPECT_EQ(hi, std::numeric_limits<double>::min());
}

TEST(PosDB, WhatOpensAndWhatStaysClosed) {
  TempDir dir;
  PlanDefs defs(dir.path());
  // A file of another layer, without "Positions".
  const QString other = dir.file(QStringLiteral("other.sqlite"));
  {
    // The inner block closes the layer before the database opens the same file.
    TzkSQLiteLayerGPSPos lay;
    lay.SetConnectionString(other);
    lay.Prepare(3006);
  }
  TzkPosDB db;
  db.Dialect = QStringLiteral("sqlite");
  db.Path = other;
  db.CreateTablesIfMissing = false;
  // A missing table is no error when it may not be created: the database just stays closed, so
  // Active must be asked after Open.
  EXPECT_NO_THROW(db.Open(zkSplashNone()));
  EXPECT_FALSE(db.Active());
  // The same file now gets its position table beside the layer already in it.
  db.CreateTablesIfMissing = true;
  db.Open(zkSplashNone());
  EXPECT_TRUE(db.Active()) << "the dialect compares without case";
  db.Close();
  // A dialect that is not handled opens nothing and raises nothing, and asking for the layer then
  // gives null.
  db.Dialect = QStringLiteral("MSJET");
  db.Open(zkSplashNone());
  EXPECT_FALSE(db.Active());
  EXPECT_EQ(db.CreateLayerPos(), nullptr);
  // A file that is no database does not open, and says why.
  const QString junk = dir.write(QStringLiteral("junk.sqlite"), QByteArray(4096, 'x'));
  db.Dialect = TzkPosDB::LocalDefaultDialect();
  db.Path = junk;
  // Unlike the missing table, an unreadable file raises, and the database must be left closed
  // after that.
  EXPECT_THROW(db.Open(zkSplashNone()), TzkPosDBException);
  EXPECT_FALSE(db.Active());
}

// Without a data folder there is no default database, never one at the file system's root, and
// a database without a file says so.
TEST(PosDB, WithoutADataFolderTheDefaultIsNoFileAndOpeningNoFileFails) {
  PlanDefs defs{QString()};
  // Checked first, because with a data folder set the default path below would prove nothing.
  ASSERT_TRUE(defs->Env()->DataRoot().isEmpty());
  ASSERT_EQ(TzkPosDB::LocalDefaultPath(), QString());
  TzkPosDB db;
  db.Dialect = TzkPosDB::LocalDefaultDialect();
  db.Path = TzkPosDB::LocalDefaultPath();
  EXPECT_THROW(db.Open(zkSplashNone()), TzkPosDBException);
  EXPECT_FALSE(db.Active());
}

TEST(PosDB, TimeBoundsAndDistinctValuesTakeKitConditionsWithBoundValues) {
  TestPosDB t;
  t.Add({{"A12", 1, 1, "2021-03-14 06:00:00"},
         {"O'Neil", 2, 2, "2021-03-15 07:00:00"},
         {"A12", 3, 3, "2021-02-01 00:00:00"}});
  TDateTime lo = 0, hi = 0;
  // O'Neil's later position would move the upper bound to 2021-03-15 if the condition were not
  // applied.
  t.db.SQLMinMaxDate(lo, hi, QStringLiteral("[Namn] = 'A12'"));
  EXPECT_EQ(zkDateTime::TimeAsString(lo), QStringLiteral("2021-02-01 00:00:00"));
  EXPECT_EQ(zkDateTime::TimeAsString(hi), QStringLiteral("2021-03-14 06:00:00"));

  QStringList lst;
  t.db.SQLValuesList(QStringLiteral("Namn"), QString(), lst);
  lst.sort();
  // Values come back quoted with apostrophes doubled, ready to be put into a condition, and A12 is
  // listed once though two positions have it.
  EXPECT_EQ(lst, (QStringList{"'A12'", "'O''Neil'"}));
  // The list is replaced, not added to: the names from the call before are gone.
  t.db.SQLValuesList(QStringLiteral("Status"), QString(), lst);
  EXPECT_EQ(lst, QStringList{"0"}) << "no status set: one value, 0";
  // A value that tries to end the condition is only a value.
  t.db.SQLValuesList(QStringLiteral("Namn"), QStringLiteral("[Namn] = 'x'' or ''1''=''1'"), lst);
  EXPECT_TRUE(lst.isEmpty());
  // lo still holds February from the first query, so this also shows that the bounds are reset on
  // every call.
  t.db.SQLMinMaxDate(lo, hi, QStringLiteral("[Namn] = 'nobody'"));
  EXPECT_EQ(lo, std::numeric_limits<double>::max());
  // A field is a name of the record, never SQL.
  EXPECT_THROW(t.db.SQLValuesList(QStringLiteral("Namn) from positions_fea; --"), QString(), lst), Exception);
  // A condition that breaks off raises instead of being taken as no condition, which would list
  // every value.
  EXPECT_THROW(t.db.SQLValuesList(QStringLiteral("Namn"), QStringLiteral("[Namn] = "), lst), Exception);
}

TEST(PosDB, AStoredTimeThatDoesNotReadRaisesFromTheBounds) {
  TestPosDB t;
  // As text "zzz" sorts after the other time and would be the upper bound, so it must raise rather
  // than pass as a date.
  t.Add({{"A1", 1, 1, "2021-03-14 06:00:00"}, {"A1", 1, 1, "zzz"}});
  TDateTime lo = 0, hi = 0;
  EXPECT_THROW(t.db.SQLMinMaxDate(lo, hi), zkDateTime::EConvertError);
}

TEST(PosDB, UTFDecodeUpperCasesOnlyAToZ) {
  // Agrees with SQLite's own upper, which changes ASCII letters only. Ids compared through it are
  // therefore told apart when they differ in the case of ä or å.
  EXPECT_EQ(TzkPosDB::UTFDecode(QStringLiteral("älg åb")), QStringLiteral("äLG åB"));
}

TEST(PosDB, VacuumKeepsThePositions) {
  TestPosDB t;
  t.Add({{"A1", 1, 1, "2021-03-14 06:00:00"}});
  t.db.Close();
  // Runs on the closed database, working from its path.
  t.db.Vacuum();
  t.db.Open(zkSplashNone());
  EXPECT_EQ(t.Count(), 1);
}

TEST(SQLiteLayerGPSPos, PrepareBuildsOnceWithFourteenFields) {
  TempDir dir;
  PlanDefs defs(dir.path());
  const QString file = dir.file(QStringLiteral("halsband.sqlite"));
  {
    // The block ends the first layer's hold on the file, so what follows is read back from disk.
    TzkSQLiteLayerGPSPos lay;
    lay.SetConnectionString(file);
    EXPECT_EQ(lay.Prepare(3006), QString());
    auto src = sourceLayer({{"A1", 10, 20, "2021-03-14 06:00:00"}});
    lay.Import(*src);
  }
  TzkSQLiteLayerGPSPos again;
  again.SetConnectionString(file);
  // The file already has its layer, so this call must leave it alone: the coordinate system stays
  // 3006 in spite of the 3021 asked for, and the imported position is still there.
  again.Prepare(3021);
  again.Open();
  EXPECT_EQ(fieldNames(again), kRecord.mid(0, 14));
  EXPECT_EQ(again.CS()->EPSG(), 3006);
  int n = 0;
  for (TGIS_Shape *shp : again.Loop()) {
    EXPECT_EQ(shp->GetFieldAsString(QStringLiteral("Namn")), QStringLiteral("A1"));
    ++n;
  }
  EXPECT_EQ(n, 1);
}
