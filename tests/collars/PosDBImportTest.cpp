// Import into the position database: the match, the hour correction, the update modes, recoding.
#include "PosDBTestSupport.h"
#include "core/zkSplash.h"

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

// Reads the text with the position database's own parser; a text it cannot read raises and so
// fails the test.
TDateTime at(const char *text) { return PosDBStringToDateTime(QString::fromLatin1(text)); }

// Gives each stored position as id and time text, sorted so that expected lists do not depend on
// storage order. The time is taken as stored, not parsed, so a wrong spelling shows as well as a
// wrong time.
QStringList storedTimes(TestPosDB &t, const QString &query = {}) {
  QStringList times;
  for (TGIS_Shape *shp : t.Layer().Loop(GisWholeWorld(), query))
    times << shp->GetFieldAsString(QStringLiteral("Namn")) + QLatin1Char(' ') + shp->GetFieldAsString(QStringLiteral("TimeStamp"));
  times.sort();
  return times;
}

}  // namespace

TEST(PosDBMatch, DistanceAndMinutes) {
  const TGIS_Point Q = GisPoint(1000, 1000);
  const TDateTime ts = at("2021-03-14 06:00:00");
  // There are two ways to match. Near in both: 5 m and 8 min match, as do 9.99 m and 9.9 min,
  // while 12 m is too far and exactly 10 min is too long even at no distance. Or practically the
  // same place with whole hours between, in either direction: 0.4 m matches at 60, 120 and -60 min
  // but not at 61 or 90, and 0.6 m is already too far.
  struct Case {
    double dx;
    double minutes;
    bool match;
  } cases[] = {
      {5, 8, true},     {12, 8, false},  {5, 11, false},  {9.99, 9.9, true},   {0, 10, false},
      {0.4, 60, true},  {0.4, 120, true}, {0.4, -60, true}, {0.6, 60, false},  {0.4, 61, false},
      {0.4, 90, false}, {5, 60, false},
  };
  // TDateTime counts in days, hence the division by the 1440 minutes of a day: 60 min is 1/24.
  for (const Case &c : cases)
    EXPECT_EQ(zkPosDBMatch(GisPoint(1000 + c.dx, 1000), ts + c.minutes / 1440.0, Q, ts), c.match)
        << c.dx << " m, " << c.minutes << " min";
}

TEST(PosDBLayerItems, TimeFieldsAndTheirReading) {
  TGIS_LayerVector lay;
  lay.Build(QString(), GisNoWorld(), TGIS_ShapeType::Point);
  lay.AddField(QStringLiteral("LMT_DATE"), TGIS_FieldType::String, 20);
  QString f1, f2;
  // The result is the number of fields that make up the time: 0 for none, 1 for a single field, 2
  // for a date and a time field.
  EXPECT_EQ(TzkPosDBLayerItems::Fld4TimeStamp(lay, f1, f2), 0) << "LMT_DATE alone is no time";
  // Field names are found without regard to case, and the name handed back is the layer's own
  // spelling.
  lay.AddField(QStringLiteral("lmt_time"), TGIS_FieldType::String, 20);
  EXPECT_EQ(TzkPosDBLayerItems::Fld4TimeStamp(lay, f1, f2), 2);
  EXPECT_EQ(f2, QStringLiteral("lmt_time"));
  lay.AddField(QStringLiteral("timestamp"), TGIS_FieldType::String, 24);
  // A single time field goes before the date and time pair, though the pair is still there. The
  // second name is emptied, so nothing from the call before is left in f2.
  EXPECT_EQ(TzkPosDBLayerItems::Fld4TimeStamp(lay, f1, f2), 1);
  EXPECT_EQ(f1, QStringLiteral("timestamp"));
  EXPECT_TRUE(f2.isEmpty());

  // Removed so that the readings below go through the two separate fields.
  lay.DeleteField(QStringLiteral("timestamp"));
  lay.AddField(QStringLiteral("Namn"), TGIS_FieldType::String, 24);
  const auto add = [&](const char *date, const char *time) {
    TGIS_Shape *shp = lay.CreateShape(TGIS_ShapeType::Point);
    shp->AddPart();
    shp->AddPoint(GisPoint(1, 1));
    shp->SetField(QStringLiteral("Namn"), QStringLiteral("a1"));
    shp->SetField(QStringLiteral("LMT_DATE"), QString::fromLatin1(date));
    shp->SetField(QStringLiteral("lmt_time"), QString::fromLatin1(time));
    return shp;
  };
  // Four readings of the pair. A plain date is joined with the time field. A date that already
  // holds a time, 07:00, wins over the time field's 06:05. An unreadable time gives midnight of
  // the date. An unreadable date gives no time at all, even with a good time field beside it.
  TGIS_Shape *joined = add("2021-03-14", "06:05:00");
  TGIS_Shape *whole = add("2021-03-14 07:00", "06:05:00");
  TGIS_Shape *noTime = add("2021-03-15", "xx");
  TGIS_Shape *bad = add("soon", "06:05:00");
  // Made after the shapes are in place, since the item's count and collar list come from what the
  // layer holds.
  auto item = itemOf(lay);
  EXPECT_EQ(zkDateTime::TimeAsString(item->TimeStampGet(*joined)), QStringLiteral("2021-03-14 06:05:00"));
  EXPECT_EQ(zkDateTime::TimeAsString(item->TimeStampGet(*whole)), QStringLiteral("2021-03-14 07:00:00"));
  EXPECT_EQ(zkDateTime::TimeAsString(item->TimeStampGet(*noTime)), QStringLiteral("2021-03-15 00:00:00"));
  EXPECT_EQ(item->TimeStampGet(*bad), zkPosDBNoTime);
  // The position without a readable date is not counted, which leaves three of four.
  EXPECT_EQ(item->PosCount, 3);
  EXPECT_EQ(item->CollarIds, QStringList{"a1"});
}

TEST(PosDBLayerItems, RecodingTextQuotesEveryId) {
  TGIS_LayerVector lay;
  TzkPosDBLayerItem item(&lay);
  // The two lists run in parallel: the id at one index is replaced by the new id at the same
  // index, and an equal pair means no recoding.
  item.CollarIds = {"A1", "A2", "O'Neil"};
  item.CollarIdsNew = {"B7", "A2", "O'Neil"};
  // An arrow is written just where the id changes. The apostrophe in O'Neil is doubled, as in a
  // quoted SQL text.
  EXPECT_EQ(item.CollarIdsRecode(), QStringLiteral("'A1' -> 'B7';'A2';'O''Neil'"));
  // The lookup ignores case, so "a1" is recoded like "A1".
  EXPECT_EQ(item.NewId(QStringLiteral("a1")), QStringLiteral("B7"));
}

TEST(PosDBImport, ANewDatabaseTakesEveryPositionOnceAndUmNeverAddsNothingTheSecondTime) {
  TestPosDB t;
  // Two of the four can be stored: the third has no collar id and the last has no readable time.
  auto src = sourceLayer({{"A1", 1000, 1000, "2021-03-14 06:00:00", "R1"},
                          {"A1", 1100, 1000, "2021-03-14 07:00:00"},
                          {"", 1200, 1000, "2021-03-14 07:00:00"},
                          {"A1", 1300, 1000, "no time"}});
  auto item = itemOf(*src, umNever);
  RecordingHost host;
  ASSERT_TRUE(importInto(t.Layer(), *item, host));
  // The whole log is compared, so its order counts too: the correction, the updated, the new and
  // last the closing of the host.
  EXPECT_EQ(host.Lines, (QStringList{"Ingen korrektion av positionernas tidsstämplar", "Antal uppdaterade positioner: 0",
                                     "Antal nya positioner: 2", "<close>"}));
  EXPECT_EQ(storedTimes(t), (QStringList{"A1 2021-03-14 06:00:00", "A1 2021-03-14 07:00:00"}));
  QStringList changed;
  // R1 is on one position, so the list gets exactly two values: who changed it and when. The
  // source gives neither, so the import fills them in with the user's name and a full 19-character
  // time such as 2021-03-14 06:00:00.
  for (TGIS_Shape *shp : t.Layer().Loop(GisWholeWorld(), QStringLiteral("[RenId] = 'R1'")))
    changed << shp->GetFieldAsString(QStringLiteral("AndradAv")) << shp->GetFieldAsString(QStringLiteral("AndradDen"));
  ASSERT_EQ(changed.size(), 2);
  EXPECT_EQ(changed[0], t.defs->UserName());
  EXPECT_EQ(changed[1].size(), 19) << changed[1].toStdString();
  EXPECT_TRUE(t.Layer().Scope().isEmpty()) << "the store's filter comes back";

  RecordingHost again;
  // The same item is used again. Each source position now finds the one it became in the first
  // run, and umNever leaves that one alone: nothing updated, nothing added.
  ASSERT_TRUE(importInto(t.Layer(), *item, again));
  EXPECT_TRUE(again.Lines.contains(QStringLiteral("Antal uppdaterade positioner: 0")));
  EXPECT_TRUE(again.Lines.contains(QStringLiteral("Antal nya positioner: 0")));
  EXPECT_EQ(t.Count(), 2);
}

TEST(PosDBImport, NearInPlaceAndTimeIsTheSamePositionOfTheSameCollar) {
  TestPosDB t;
  t.Add({{"A1", 1000, 1000, "2021-03-14 06:00:00"}, {"A2", 2000, 1000, "2021-03-14 06:00:00"}});
  // Each row tests one limit against the stored positions. The lower-case id still belongs to A1,
  // and A3 lies exactly on A1's position at the same time, so the collar id alone keeps those two
  // apart.
  auto src = sourceLayer({{"a1", 1005, 1000, "2021-03-14 06:08:00"},     // matches A1
                          {"A1", 1012, 1000, "2021-03-14 06:00:00"},     // 12 m: new
                          {"A1", 1000, 1000, "2021-03-14 06:11:00"},     // 11 min: new
                          {"A2", 2003, 1000, "2021-03-14 06:05:00"},     // matches A2
                          {"A3", 1000, 1000, "2021-03-14 06:00:00"}});   // another collar: new
  auto item = itemOf(*src, umNever);
  RecordingHost host;
  ASSERT_TRUE(importInto(t.Layer(), *item, host));
  EXPECT_TRUE(host.Lines.contains(QStringLiteral("Antal nya positioner: 3")));
  // Two stored and three new make five; the two matches add nothing.
  EXPECT_EQ(t.Count(), 5);
}

TEST(PosDBImport, UpdateModesDecideWhatAMatchDoes) {
  // A case is the mode, whether the source layer has the change fields, the source's change time
  // and the RenId expected afterwards. "NEW" means that the source replaced the stored position,
  // "OLD" that it did not.
  struct Case {
    TzkPosDBUpdateMode mode;
    bool changedFields;
    const char *sourceChanged;
    QString expectRenId;
  } cases[] = {
      {umOverWrite, false, "", "NEW"},
      {umNever, false, "", "OLD"},
      {umCheckDate, false, "", "OLD"},                    // no AndradAv: never replaced
      {umCheckDate, true, "2021-01-01 00:00:00", "OLD"},  // older than the stored change
      {umCheckDate, true, "2023-01-01 00:00:00", "NEW"},
  };
  for (const Case &c : cases) {
    TestPosDB t;
    t.Add({{"A1", 1000, 1000, "2021-03-14 06:00:00", "OLD", "2022-01-01 00:00:00"}});
    // 2 m and 1 min from the stored position is a sure match, so the mode and the change times
    // alone decide. The stored change is from 2022: a source change from 2021 loses and one from
    // 2023 wins.
    auto src = sourceLayer({{"A1", 1002, 1000, "2021-03-14 06:01:00", "NEW", c.sourceChanged}}, c.changedFields);
    auto item = itemOf(*src, c.mode);
    RecordingHost host;
    ASSERT_TRUE(importInto(t.Layer(), *item, host));
    EXPECT_EQ(t.Count(), 1) << "a match is never added";
    // Closed and opened again so that the value is read from the file, not from what the import
    // left in memory.
    t.db.Close();
    t.db.Open(zkSplashNone());
    for (TGIS_Shape *shp : t.Layer().Loop())
      EXPECT_EQ(shp->GetFieldAsString(QStringLiteral("RenId")), c.expectRenId) << int(c.mode) << c.sourceChanged;
  }
}

// A replacing source position brings its time as position time text, corrected by the run's
// hour shift; its own spelling would break the text order the time conditions rely on.
TEST(PosDBImport, AReplacedPositionKeepsACorrectedSortableTime) {
  // In the first case the source lies one hour before its stored twin, so the run shifts by an
  // hour and writes 07:00:00, not the source's 06:00:00. In the second, one minute apart, there is
  // no shift but the text is rewritten; "2021/3/14" would sort after every "2021-03-14" text, as a
  // slash comes after a hyphen.
  const struct {
    const char *stored, *source, *expect;
  } cases[] = {
      {"2021-03-14 07:00:00", "2021-03-14 06:00:00", "A1 2021-03-14 07:00:00"},  // an hour early
      {"2021-03-14 06:00:00", "2021/3/14 6:01", "A1 2021-03-14 06:01:00"},       // another spelling
  };
  for (const auto &c : cases) {
    TestPosDB t;
    t.Add({{"A1", 1000, 1000, c.stored, "OLD"}});
    auto src = sourceLayer({{"A1", 1000, 1000, c.source, "NEW"}});
    auto item = itemOf(*src, umOverWrite);
    RecordingHost host;
    ASSERT_TRUE(importInto(t.Layer(), *item, host)) << c.source;
    EXPECT_TRUE(host.Lines.contains(QStringLiteral("Antal uppdaterade positioner: 1"))) << c.source;
    // One entry in the list also shows that the source replaced the stored position and was not
    // added beside it.
    EXPECT_EQ(storedTimes(t), QStringList{QString::fromLatin1(c.expect)}) << c.source;
  }
}

TEST(PosDBImport, ASourceAnHourEarlyIsCorrectedAndItsOtherPositionsComeInShifted) {
  TestPosDB t;
  t.Add({{"A1", 1000, 1000, "2021-03-14 07:00:00"}, {"A1", 1500, 1000, "2021-03-14 08:00:00"}});
  // The first two have stored twins exactly one hour later, and these settle the correction. The
  // third has no twin and comes in as new with the same shift, 09:30 becoming 10:30.
  auto src = sourceLayer({{"A1", 1000, 1000, "2021-03-14 06:00:00"},
                          {"A1", 1500, 1000, "2021-03-14 07:00:00"},
                          {"A1", 3000, 1000, "2021-03-14 09:30:00"}});
  auto item = itemOf(*src, umNever);
  RecordingHost host;
  ASSERT_TRUE(importInto(t.Layer(), *item, host));
  EXPECT_EQ(host.Lines.value(0), QStringLiteral("Positionernas tidsstämplar korrigeras med 1 tim"));
  EXPECT_EQ(storedTimes(t),
            (QStringList{"A1 2021-03-14 07:00:00", "A1 2021-03-14 08:00:00", "A1 2021-03-14 10:30:00"}));
}

// A vendor file in UTC against fixes stored in Swedish summer time is two hours off: after the
// correction every fix finds its stored twin, also at the end of the span the shift moves past.
TEST(PosDBImport, AFileTwoHoursOffStoresEachFixOnce) {
  const struct {
    std::vector<const char *> stored, source;
    // Hours added to the source's times to reach the stored ones; negative when the source is
    // ahead.
    int hours;
  } cases[] = {
      {{"2021-06-14 08:00:00", "2021-06-14 09:00:00", "2021-06-14 10:00:00"},
       {"2021-06-14 06:00:00", "2021-06-14 07:00:00", "2021-06-14 08:00:00"}, 2},
      {{"2021-06-14 04:00:00", "2021-06-14 05:00:00", "2021-06-14 06:00:00"},
       {"2021-06-14 06:00:00", "2021-06-14 07:00:00", "2021-06-14 08:00:00"}, -2},
  };
  for (const auto &c : cases) {
    TestPosDB t;
    std::vector<Fix> stored, source;
    for (size_t i = 0; i < c.stored.size(); ++i) {
      // The fixes lie 1000 m apart, so each can match its own twin and none of the others,
      // whatever their times.
      stored.push_back({"A1", 1000.0 * double(i + 1), 1000, QString::fromLatin1(c.stored[i])});
      source.push_back({"A1", 1000.0 * double(i + 1), 1000, QString::fromLatin1(c.source[i])});
    }
    t.Add(stored);
    auto src = sourceLayer(source);
    auto item = itemOf(*src, umNever);
    // Both runs use the same item and must find the same shift, so the first may not leave the
    // source's times moved. In the first case the source ends at 08:00 but its last fix is stored
    // at 10:00: a search limited to the unshifted span would miss that twin and add the fix once
    // more.
    for (int run = 0; run < 2; ++run) {
      RecordingHost host;
      ASSERT_TRUE(importInto(t.Layer(), *item, host)) << c.hours;
      EXPECT_EQ(host.Lines.value(0), QStringLiteral("Positionernas tidsstämplar korrigeras med %1 tim").arg(c.hours));
      EXPECT_TRUE(host.Lines.contains(QStringLiteral("Antal nya positioner: 0")))
          << c.hours << ": " << host.Lines.join(QLatin1Char('|')).toStdString();
      EXPECT_EQ(t.Count(), 3) << c.hours << ", run " << run;
    }
  }
}

// A source text where the record holds a number is stored as the number's "not given", 0; the
// other positions and fields of the layer still come in, new ones and replaced ones alike.
TEST(PosDBImport, TextInANumberFieldIsStoredAsZeroAndTheLayerStillComesIn) {
  TestPosDB t;
  // The first source row replaces this position while the other two are new, so both ways of
  // storing a value are tried.
  t.Add({{"A1", 1000, 1000, "2021-03-14 06:00:00", "OLD"}});
  auto src = sourceLayer({{"A1", 1000, 1000, "2021-03-14 06:00:00", "NEW"},
                          {"A1", 2000, 1000, "2021-03-14 07:00:00"},
                          {"A1", 3000, 1000, "2021-03-14 08:00:00"}});
  // The source holds these two as text fields, which lets them carry values that are no numbers;
  // in the database record they are number fields.
  src->AddField(QStringLiteral("Status"), TGIS_FieldType::String, 10);
  src->AddField(QStringLiteral("Bete"), TGIS_FieldType::String, 10);
  const char *values[][2] = {{"abc", "3"}, {"7", "N/A"}, {"5", "2"}};
  int row = 0;
  for (TGIS_Shape *shp : src->Loop()) {
    // The values go to the shape that MakeEditable returns, which is the one that may be changed,
    // not to the one the loop hands out.
    shp = shp->MakeEditable();
    shp->SetField(QStringLiteral("Status"), QString::fromLatin1(values[row][0]));
    shp->SetField(QStringLiteral("Bete"), QString::fromLatin1(values[row][1]));
    ++row;
  }
  auto item = itemOf(*src, umOverWrite);
  RecordingHost host;
  ASSERT_TRUE(importInto(t.Layer(), *item, host)) << host.Lines.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(host.Lines.contains(QStringLiteral("Antal uppdaterade positioner: 1")));
  EXPECT_TRUE(host.Lines.contains(QStringLiteral("Antal nya positioner: 2")));
  // Counts values, not positions: "abc" in one row and "N/A" in another make 2.
  EXPECT_TRUE(host.Lines.contains(QStringLiteral("Värden som inte är tal och sparats som 0: 2")))
      << host.Lines.join(QLatin1Char('|')).toStdString();
  t.db.Close();
  t.db.Open(zkSplashNone());
  QStringList stored;
  // Characters 11 and 12 of the time text are the hour, which is enough to tell the three
  // positions apart.
  for (TGIS_Shape *shp : t.Layer().Loop())
    stored << QStringLiteral("%1 %2 %3").arg(shp->GetFieldAsString(QStringLiteral("TimeStamp")).mid(11, 2),
                                             shp->GetFieldAsString(QStringLiteral("Status")),
                                             shp->GetFieldAsString(QStringLiteral("Bete")));
  stored.sort();
  // The unreadable value becomes 0 while its neighbour in the same row is kept: "abc" and 3 give
  // "0 3", 7 and "N/A" give "7 0".
  EXPECT_EQ(stored, (QStringList{"06 0 3", "07 7 0", "08 5 2"}));
}

TEST(PosDBImport, PositionsThatPassedADatabaseAreNotCorrected) {
  TestPosDB t;
  t.Add({{"A1", 1000, 1000, "2021-03-14 07:00:00"}});
  // The first position is an hour before its stored twin, which would give a correction of 1 hour
  // if the change fields were not filled in. Without it the first still matches, as the same place
  // a whole hour apart, and the second keeps 09:00.
  auto src = sourceLayer({{"A1", 1000, 1000, "2021-03-14 06:00:00", "", "2021-01-01 00:00:00"},
                          {"A1", 3000, 1000, "2021-03-14 09:00:00", "", "2021-01-01 00:00:00"}},
                         true);
  auto item = itemOf(*src, umNever);
  RecordingHost host;
  ASSERT_TRUE(importInto(t.Layer(), *item, host));
  EXPECT_EQ(host.Lines.value(0), QStringLiteral("Ingen korrektion av positionernas tidsstämplar"));
  EXPECT_EQ(storedTimes(t), (QStringList{"A1 2021-03-14 07:00:00", "A1 2021-03-14 09:00:00"}))
      << "in place and an hour apart: the same position; the other comes in unshifted";
}

TEST(PosDBImport, RecodedIdsAreStoredAndMatchedUnderTheNewId) {
  TestPosDB t;
  t.Add({{"B7", 1000, 1000, "2021-03-14 06:00:00"}, {"A1", 5000, 1000, "2021-03-14 06:00:00"}});
  auto src = sourceLayer({{"A1", 1000, 1000, "2021-03-14 06:02:00"},     // matches B7
                          {"A1", 5000, 1000, "2021-03-14 06:02:00"},     // not the stored A1
                          {"O'Neil", 7000, 1000, "2021-03-14 06:00:00"}});
  auto item = itemOf(*src, umNever);
  // The id is looked up because the order of CollarIds is not given. CollarIdsNew already has an
  // entry at that index, so replacing it is all that recoding takes.
  item->CollarIdsNew[item->CollarIds.indexOf(QStringLiteral("A1"))] = QStringLiteral("B7");
  RecordingHost host;
  ASSERT_TRUE(importInto(t.Layer(), *item, host));
  // Two stored and two added. The first source position matches B7 under its new id and is not
  // added. The second lies on the stored A1 but is now a B7, so it comes in as new and A1 stays as
  // it was.
  EXPECT_EQ(storedTimes(t), (QStringList{"A1 2021-03-14 06:00:00", "B7 2021-03-14 06:00:00", "B7 2021-03-14 06:02:00",
                                         "O'Neil 2021-03-14 06:00:00"}));
}

TEST(PosDBImport, AStoredTimeThatDoesNotReadEndsTheRunWithoutSaving) {
  TestPosDB t;
  // The second time cannot be read, and its position lies 1 m from the first source position,
  // among those the match has to look at.
  t.Add({{"A1", 1000, 1000, "2021-03-14 06:00:00"}, {"A1", 1001, 1000, "2021-03-14 06:xx"}});
  auto src = sourceLayer({{"A1", 1000, 1000, "2021-03-14 06:00:00"}, {"A1", 9000, 1000, "2021-03-14 07:00:00"}});
  auto item = itemOf(*src, umOverWrite);
  RecordingHost host;
  // The run reports failure instead of skipping the unreadable position, which could hide a match
  // and store a duplicate.
  EXPECT_FALSE(importInto(t.Layer(), *item, host));
  EXPECT_FALSE(host.Lines.contains(QStringLiteral("Antal nya positioner: 1")));
  EXPECT_EQ(t.Count(), 2);
  // Nothing is left waiting in the layer either; otherwise the next save would write a part of the
  // failed run.
  EXPECT_FALSE(t.Layer().MustSave());
}

TEST(PosDBImport, AWorkerThreadRunsTheImport) {
  TestPosDB t;
  std::vector<Fix> fixes;
  // One fix an hour, each 20 m from the last, shared among three collars. Two fixes of the same
  // collar are thus at least 60 m and 3 hours apart, so none is taken for another and all 500 are
  // new.
  for (int i = 0; i < 500; ++i)
    fixes.push_back({QStringLiteral("A%1").arg(i % 3), 1000.0 + i * 20, 1000, zkDateTime::TimeAsString(at("2021-03-14 00:00:00") + i / 24.0)});
  auto src = sourceLayer(fixes);
  auto item = itemOf(*src, umNever);
  RecordingHost host;
  TzkPosDBLayerImportThread worker;
  // All inputs are set before the start, as the worker reads them from its own thread. The host,
  // the item and its layer are declared before the worker and so outlive it.
  worker.MasterForm = &host;
  worker.SrcItem = item.get();
  worker.layDst = &t.Layer();
  worker.start();
  // The results may be read only once the thread has ended, so a timeout stops the test here.
  ASSERT_TRUE(worker.wait(kHungTestMs));
  EXPECT_TRUE(worker.TerminatedOk);
  EXPECT_TRUE(host.LogLines().contains(QStringLiteral("Antal nya positioner: 500")));
  EXPECT_EQ(t.Count(), 500);
}
