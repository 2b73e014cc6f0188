// Collar vendor files: recognition, the readers, date and time of a fix, and saving one collar.
#include "PosDBTestSupport.h"
#include "WorkbookFixture.h"

#include "collars/zkFITPos.h"
#include "collars/zkPosDBCondition.h"
#include "core/zkCoordsMath.h"
#include "core/zkROI.h"
#include "core/zkRT90SweRef99.h"
#include "core/zkSplash.h"
#include "kit/formats/GisLayerSHP.h"
#include "platform/Exception.h"
#include "platform/XLSFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cmath>
#include <functional>

using namespace mirvalo::test;

namespace {

// The locale the texts are read with, for one test; the previous one comes back however it ends.
class FormatsOf {
public:
  // QLocale() gives the default in force at that moment, so old_ must be filled in the initialiser
  // list, before setDefault in the body replaces it. Taken the other way round, the destructor
  // would put back the test's own locale.
  explicit FormatsOf(const QLocale &loc) : old_(QLocale()) { QLocale::setDefault(loc); }
  // Scopes may nest: the fixture sets Swedish for the whole test, and an inner FormatsOf in a loop
  // returns to Swedish when its round ends.
  ~FormatsOf() { QLocale::setDefault(old_); }

private:
  QLocale old_;
};

// Each test runs on a new fixture object, so no folder, setting or fix passes from one test to the
// next. Within a test one reader object serves many files, and the tests count on every Build call
// replacing what the one before it read.
class FITPos : public ::testing::Test {
protected:
  // The body runs after the members are built, so defs already exists here. The id set here is
  // what the saving test expects in the "SamebyId" field of a written fix.
  FITPos() { defs->HomeROI()->SetExtId(QStringLiteral("2581")); }

  QString write(const QString &name, const QByteArray &content) { return dir.write(name, content); }

  // The shapes of a saved collar layer: point and field values.
  struct Shape {
    TGIS_Point Pt;
    QString Namn, TimeStamp, Kommentar, SamebyId;
    int HDOP;
  };
  // Opens the written file anew instead of looking at the reader's memory, so the tests check what
  // reached the disc. The layer is local and gone on return, before a test saves to the same path
  // again. The shapes come in the order of the loop, which the tests rely on when they index them;
  // *epsg becomes 0 when the layer has no coordinate system.
  std::vector<Shape> shapes(const QString &path, int *epsg = nullptr) {
    TGIS_LayerSHP lay;
    lay.SetPath(path);
    lay.Open();
    if (epsg) *epsg = lay.CS() ? lay.CS()->EPSG() : 0;
    std::vector<Shape> out;
    for (TGIS_Shape *shp : lay.Loop(GisWholeWorld()))
      out.push_back({shp->GetFirstPoint(), shp->GetField("Namn").toString(), shp->GetField("TimeStamp").toString(),
                     shp->GetField("Kommentar").toString(), shp->GetField("SamebyId").toString(),
                     shp->GetField("HDOP").toInt()});
    return out;
  }

  // The order of these members matters. defs is built from the path of dir, so dir must come
  // first; destruction runs backwards, so the folder outlives the reader, the locale scope and the
  // plan settings that were made after it.
  TempDir dir;
  PlanDefs defs{dir.path(), 3006};
  FormatsOf swedish{QLocale(QLocale::Swedish, QLocale::Sweden)};
  TzkFITPosM items;
};

struct FormatCase {
  const char *File;
  const char *Content;
  const char *Source;
  const char *Id;
  double Lat, Long;
};

}  // namespace

TEST_F(FITPos, EachFormatIsRecognisedByItsHeaderAndReadFromTheSecondLine) {
  const FormatCase cases[] = {
      {"geo.csv", "Name;Serial no;Event Date;Lat;Lng;TTF\nRen1;S1;2021-03-14 06:05:00;66,5;18,25;30\n", "Followit geo",
       "Ren1", 66.5, 18.25},
      // Header 4 in lower case, with further columns.
      {"comma.csv", "name,serial no,event date (gmt),ttf,lat,lng,extra,more\nRen2,S2,2021-03-14 06:05:00,25,66.5,18.25\n",
       "Followit geo", "Ren2", 66.5, 18.25},
      {"comma1.csv", "Name,Serial no,Event Date (GMT),TTF,Latitude,Longitude\nRen3,S3,2021-03-14 06:05:00,20,66.5,18.25\n",
       "Followit geo", "Ren3", 66.5, 18.25},
      {"Ren4.csv", "date;time;lat;lon;additional\n2021-03-14;06:05:00;66.5;18.25;x\n", "Tracker", "Ren4", 66.5, 18.25},
      {"fin.csv", "\"Device\";\"Time\";\"Lat\";\"Lon\"\n\"Ren5\";\"2021-03-14 06:05\";\"66.5\";\"18.25\"\n", "Ultrapoint",
       "Ren5", 66.5, 18.25},
      {"tele.csv", "Nr;A;B;Telespornr;C;D;E;F;Lon;Lat;Tid;G;H;I;Temp\n1;;;Ren6;;;;;18.25;66.5;2021-03-14 06:05:00;;;;-7\n",
       "Telespor", "Ren6", 66.5, 18.25},
      {"v1.csv", "Object_ID,Collar_ID,PubName,Time,x,Lon,Lat,HDOP,y,Sats\n1,Ren8,P,2021-03-14 06:05:00,,18.25,66.5,2,,8\n",
       "Varneli", "Ren8", 66.5, 18.25},
      {"tannak.csv", "\"EventId\";\"Collar\";\"Lon\";\"Lat\";\"Time\"\n\"77\";\"Ren9\";\"18.25\";\"66.5\";\"2021-03-14 06:05:00\"\n",
       "Tannak", "Ren9", 66.5, 18.25},
      {"findmy.csv", "name,stxid,myData.Latitude,myData.Longitude,time\nRen10,STX1,66.5,18.25,2021-03-14T06:05:00Z\n",
       "FindMy", "Ren10", 66.5, 18.25},
      // A header after blank lines is still the header; the reader starts at the second line.
      {"Ren11.txt", "\n\nheader line\n2021 3 14 06:05:00 5 66.5 18.25\n", "Okänt ursprung", "Ren11", 66.5, 18.25},
  };
  for (const FormatCase &c : cases) {
    SCOPED_TRACE(c.File);
    const QString path = write(c.File, c.Content);
    // A count of 1 in every round also shows that the fix of the previous file is gone. ASSERT is
    // needed because Items(0) below must exist.
    ASSERT_EQ(items.BuildCSV(path), 1);
    EXPECT_EQ(items.Source(), QString::fromUtf8(c.Source));
    EXPECT_EQ(items.Name(), c.Id);
    EXPECT_EQ(items.Names(), QStringList{c.Id});
    EXPECT_EQ(items.Items(0).DateTimeString(), "2021-03-14 06:05:00");
    EXPECT_DOUBLE_EQ(items.Items(0).Lat, c.Lat);
    EXPECT_DOUBLE_EQ(items.Items(0).Long, c.Long);
    // These exports all give degrees. The grid export in a later test reports 2400 here instead,
    // and Save treats the two kinds differently.
    EXPECT_EQ(items.EPSG(), -2);
  }
  // The generic reader begins at the second line of the file even when that line is blank.
  EXPECT_EQ(items.BuildCSV(write("Ren12.txt", "2021 3 14 06:05:00 5 66.5 18.25\n2021 3 14 06:06:00 -1 66.5 18.25\n")), 0);
}

// The neighbouring columns are filled with 9, a value no expectation contains, so a reader that is
// one column off shows up as a 9. In the last row, counted from 0, height, HDOP and satellites are
// fields 11, 12 and 13 (410, 3, 8) and temperature is field 18 (-4). A value the format has no
// column for must be 0.
TEST_F(FITPos, FixedColumnReadersTakeHeightHdopSatellitesAndTemperatureFromTheirOwnColumns) {
  struct Case {
    const char *File, *Content;
    int Alt, HDOP, Sat, Temp;
  };
  const Case cases[] = {
      {"tele.csv", "Nr;A;B;Telespornr;C;D;E;F;Lon;Lat;Tid;G;H;I;Temp\n1;9;9;Ren6;9;9;9;9;18.25;66.5;2021-03-14 06:05:00;9;9;9;-7\n",
       0, 0, 0, -7},
      {"v1.csv", "Object_ID,Collar_ID,PubName,Time,x,Lon,Lat,HDOP,y,Sats\n1,Ren8,P,2021-03-14 06:05:00,9,18.25,66.5,2,9,8\n",
       0, 2, 8, 0},
      {"varneli.csv",
       "\"GPS_main_ID\";\"Collar_ID\";\"Object_ID\";x\n1;2;3;Ren7;2021-03-14 06:05:00;9;9;9;9;7300000;1600000;410;3;8;9;9;9;9;-4;9;9\n",
       410, 3, 8, -4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.File);
    ASSERT_EQ(items.BuildCSV(write(c.File, c.Content)), 1);
    const TzkFITPos &p = items.Items(0);
    EXPECT_EQ(p.Alt, c.Alt);
    EXPECT_EQ(p.HDOP, c.HDOP);
    EXPECT_EQ(p.Sat, c.Sat);
    EXPECT_EQ(p.Temp, c.Temp);
  }
}

// HDOP is stored as a whole number, so the text of a value such as 2.5 is also kept in the
// comment. The comment starts with the serial number, followed by the named extras in a fixed
// order. Temperature and height have fields of their own and are not repeated there.
TEST_F(FITPos, GeoRowsCarryHdopRoundedHalfToEvenAndTheirExtraValuesInTheComment) {
  const QString path = write("geo.csv",
                             "Name;Serial no;Event Date;Lat;Lng;TTF;Sats;Alt;HDOP;Battery;Temp;Speed;Bearing\n"
                             "Ren1;S1;2021-03-14 06:05:00;66.5;18.25;30;7;450;0.4;3.6;-5;0;0.0\n"
                             ";S2;2021-03-14 06:06:00;66.5;18.26;;;;2.5;;;0.0;0\n"
                             "Ren3;S3;2021-03-14 06:07:00;66.5;18.27;;;;3,5\n"
                             "Ren4;S4;2021-03-14;66.5;18.27\n");  // a date-time too short: skipped
  ASSERT_EQ(items.BuildCSV(path), 3);
  // The file order is Ren1, S2, Ren3; sorting by id makes it Ren1, Ren3, S2. The references below
  // must be taken after the sort, since they name places in the list and not particular fixes.
  items.Sort();
  const TzkFITPos &a = items.Items(0), &b = items.Items(1), &c = items.Items(2);
  EXPECT_EQ(a.Id, "Ren1");
  // 0.4 rounds to 0, and the comment below has no HDOP part for this row.
  EXPECT_EQ(a.HDOP, 0);
  // A value is left out by its text and not by its size: Speed is written "0" and is missing here,
  // while Bearing is written "0.0" and stays.
  EXPECT_EQ(a.Kommentar, "S1 TTF=30 Sats=7 Battery=3.6 Bearing=0.0");
  EXPECT_EQ(a.Temp, -5);
  EXPECT_EQ(a.Alt, 450);
  // The row gives 7 satellites, but in this format the number goes to the comment as "Sats=7" and
  // the field stays 0.
  EXPECT_EQ(a.Sat, 0);
  EXPECT_EQ(b.Id, "Ren3");
  // 3,5 lies halfway between 3 and 4 and goes to the even one, 4. In the next fix 2.5 goes to 2 by
  // the same rule, where ordinary rounding would give 3.
  EXPECT_EQ(b.HDOP, 4);
  // The number is rounded with the decimal comma understood, but the comment keeps the text as the
  // file wrote it.
  EXPECT_EQ(b.Kommentar, "S3 HDOP=3,5");
  EXPECT_EQ(c.Id, "S2");  // no name: the serial number is the collar
  EXPECT_EQ(c.HDOP, 2);
  // The serial number was used up as the collar's id, so nothing stands before the first blank.
  // Bearing is "0" in this row and is left out, the reverse of the first fix.
  EXPECT_EQ(c.Kommentar, " HDOP=2.5 Speed=0.0");
}

// In this layout TTF comes before the position and an unused column follows it, so none of the
// semicolon layout's places from the fourth column on can be reused.
TEST_F(FITPos, CommaGeoRowsTakeTheirValuesFromTheirOwnColumns) {
  const QString path = write("comma.csv",
                             "Name,Serial no,Event Date (GMT),TTF,Lat,Lng,x,Sats,Alt,HDOP,Battery,Temp,Speed,Bearing\n"
                             "Ren2,S2,2021-03-14 06:05:00,25,66.5,18.25,,6,400,3.5,3.7,-3,1.5,90\n");
  ASSERT_EQ(items.BuildCSV(path), 1);
  const TzkFITPos &p = items.Items(0);
  EXPECT_EQ(p.Temp, -3);
  EXPECT_EQ(p.Alt, 400);
  EXPECT_EQ(p.HDOP, 4);
  // HDOP leads and TTF follows although the file has them the other way round: the order of the
  // parts belongs to the comment, not to the columns.
  EXPECT_EQ(p.Kommentar, "S2 HDOP=3.5 TTF=25 Sats=6 Battery=3.7 Speed=1.5 Bearing=90");
}

// One file maps object ids to collar names, the other holds the fixes. Object 123 is listed before
// 12, so a lookup by prefix would name the fixes of 12 "Ren B". Of the five position rows two are
// dropped for their time: "06:08:0" is a character short and "06:09:000" one too long.
TEST_F(FITPos, ObjectsAndPositionsPairsReadFromEitherFileAndAMissingPartnerIsReported) {
  const QString objects = write("Export Objects.csv", "ObjectID;Name;IMEI;MSISDN\n123;Ren B;352;47\n12;Ren A;351;46\n");
  const QString positions = write("Export Positions.csv",
                                  "ObjectID;Timestamp;Lat;Lng;Sats;x;Temp;Alt;a;b;HDOP\n"
                                  "123;2021-03-14 06:05;66.5;18.25;7;;-2;410;;;3\n"
                                  "12;2021-03-14 06:06:00;66.6;18.3\n"
                                  "99;2021-03-14 06:07:00;66.7;18.4\n"
                                  "12;2021-03-14 06:08:0;66.7;18.4\n"
                                  "12;2021-03-14 06:09:000;66.7;18.4\n");
  // Either file may be the one the user picks; the reader finds the other by its name, and the
  // result must not depend on which was given.
  for (const QString &given : {objects, positions}) {
    SCOPED_TRACE(given.toStdString());
    ASSERT_EQ(items.BuildCSV(given), 3);
    EXPECT_EQ(items.Source(), "Followit (Object Positions)");
    // Names() is sorted, while Items() keeps the order of the positions file until something sorts
    // it: Ren B, Ren A, 99.
    EXPECT_EQ(items.Names(), (QStringList{"99", "Ren A", "Ren B"}));
    TzkFITPos &b = items.Items(0);
    EXPECT_EQ(b.Id, "Ren B");
    EXPECT_EQ(b.DateTimeString(), "2021-03-14 06:05:00");  // minutes only: seconds 00
    EXPECT_EQ(b.Sat, 7);
    EXPECT_EQ(b.Temp, -2);
    EXPECT_EQ(b.Alt, 410);
    EXPECT_EQ(b.HDOP, 3);
    EXPECT_EQ(items.Items(1).Id, "Ren A");  // 12 is not taken for 123
    EXPECT_EQ(items.Items(2).Id, "99");     // no objects line: the object's id
  }
  EXPECT_EQ(TzkFITPosM::SiblingFileName(objects), positions);
  EXPECT_EQ(TzkFITPosM::SiblingFileName(positions), objects);

  const QString lonely = write("Lonely Objects.csv", "ObjectID;Name;IMEI;MSISDN\n1;Ren;1;1\n");
  const QString lonely2 = write("Alone Positions.csv", "ObjectID;Timestamp;Lat;Lng\n1;2021-03-14 06:05:00;66;18\n");
  // A partner that is not on the disc gives an empty name, not the name it would have had. The
  // message scripted below does spell out the expected name.
  EXPECT_EQ(TzkFITPosM::SiblingFileName(lonely), QString());
  EXPECT_EQ(TzkFITPosM::SiblingFileName(write("x Objects.txt", "")), QString());
  // A file whose name lacks the word cannot name its partner: the message says which is missing.
  const QString unnamed = write("export.csv", "ObjectID;Name;IMEI;MSISDN\n1;Ren;1;1\n");
  // The messages are scripted before the reads that cause them, in the order of those reads. The
  // first two name the missing partner; the third names the given file, as no partner name can be
  // formed from "export.csv".
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, "Hittar ej filen " + QDir::toNativeSeparators(dir.file("Lonely Positions.csv")));
  questions->ExpectMessage(mrOk, "Hittar ej filen " + QDir::toNativeSeparators(dir.file("Alone Objects.csv")));
  questions->ExpectMessage(mrOk, "Hittar ej positionsfilen till " + QDir::toNativeSeparators(unnamed) +
                                     ": filnamnet saknar \"Objects\"");
  EXPECT_EQ(items.BuildCSV(lonely), 0);
  EXPECT_EQ(items.BuildCSV(lonely2), 0);
  EXPECT_EQ(items.BuildCSV(unnamed), 0);
  // The three fixes of the pair read earlier must not survive a read that failed.
  EXPECT_EQ(items.Count(), 0);
}

// A date with slashes reads month first even under the Swedish locale, and an ISO date reads under
// the American one. Refused are a date without separators, a month 14, a time without a colon and
// a date with no time anywhere; each gives an empty text, not a guess. A time may also stand in
// the date text, with the time text empty.
TEST_F(FITPos, DateAndTimeReadWithTheUsersLocaleAndAFixWithoutATimeIsLeftOutAndCounted) {
  struct Case {
    QLocale Loc;
    const char *Date, *Time, *Expected;
  };
  const Case cases[] = {
      {QLocale(QLocale::Swedish, QLocale::Sweden), "3/14/2021", "6:05:00", "2021-03-14 06:05:00"},
      {QLocale(QLocale::English, QLocale::UnitedStates), "3/14/2021", "6:05:00", "2021-03-14 06:05:00"},
      {QLocale(QLocale::Swedish, QLocale::Sweden), "2021-03-14 06:05", "", "2021-03-14 06:05:00"},
      {QLocale(QLocale::German, QLocale::Germany), "14.03.2021", "18:05:07", "2021-03-14 18:05:07"},
      {QLocale(QLocale::English, QLocale::UnitedStates), "2021-03-14", "06:05:00", "2021-03-14 06:05:00"},
      {QLocale(QLocale::English, QLocale::UnitedStates), "3/14/2021", "6:05 PM", "2021-03-14 18:05:00"},
      {QLocale(QLocale::Swedish, QLocale::Sweden), "20210314", "06:05:00", ""},
      {QLocale(QLocale::Swedish, QLocale::Sweden), "2021-14-03", "06:05:00", ""},
      {QLocale(QLocale::Swedish, QLocale::Sweden), "2021-03-14", "0605", ""},
      {QLocale(QLocale::Swedish, QLocale::Sweden), "2021-03-14", "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.Date) + " " + c.Time + " " + c.Loc.name().toStdString());
    // Declared inside the loop, so that the fixture's Swedish locale is back before the next case
    // and before the file read after the loop.
    FormatsOf loc(c.Loc);
    TzkFITPos pos;
    pos.DateStamp = c.Date;
    pos.TimeStamp = c.Time;
    EXPECT_EQ(pos.DateTimeString(), c.Expected);
  }
  const QString path = write("Ren.csv",
                             "date;time;lat;lon;additional\n20210314;06:05:00;66.5;18.25\n2021-03-14;06:05:00;66.5;18.25\n"
                             "2021-03-15;xx;66.5;18.25\n");
  ASSERT_EQ(items.BuildCSV(path), 1);
  // The two left out are the row with "20210314" and the one with time "xx". They share one log
  // line that begins with their number.
  EXPECT_EQ(items.SkippedNoTime(), 2);
  ASSERT_EQ(items.Log().size(), 1);
  EXPECT_TRUE(items.Log()[0].startsWith("2 "));
  EXPECT_EQ(items.DateMin(), "2021-03-14");
  // The row of 15 March has a valid date but no readable time, so it must not stretch the period.
  EXPECT_EQ(items.DateMax(), "2021-03-14");
}

// Bytes are tried as UTF-8 first and read as Windows-1252 only when they are not valid. In
// "R\xE4n" the byte E4 announces a three-byte character, but "n" cannot continue it, so the text
// falls back and E4 becomes "ä".
TEST_F(FITPos, TextsWithoutAByteOrderMarkAreUtf8WhenValidElseWindows1252) {
  const QByteArray header = "Name;Serial no;Event Date;Lat;Lng\n";
  const QByteArray row = ";2021-03-14 06:05:00;66.5;18.25\n";
  struct Case {
    QByteArray Bytes;
    QString Id;
  };
  // The last case breaks its literal after \xA3 because a hexadecimal escape takes every hex digit
  // that follows, and the "a" would become part of it. Its three bytes are the character U+2663,
  // which the reader turns into a blank.
  const Case cases[] = {
      {header + "R\xC3\xA4n;S" + row, QStringLiteral("Rän")},                       // UTF-8
      {header + "R\xE4n;S" + row, QStringLiteral("Rän")},                           // Windows-1252
      {header + "R\x80n;S" + row, QString::fromUtf16(u"R\u20ACn")},                            // 1252's euro
      {"\xEF\xBB\xBF" + header + "R\xC3\xA4n;S" + row, QStringLiteral("Rän")},      // byte-order mark
      {header + "R\xE2\x99\xA3" "a;S" + row, QStringLiteral("R a")},                 // the blank placeholder
  };
  for (const Case &c : cases) {
    ASSERT_EQ(items.BuildCSV(write("enc.csv", c.Bytes)), 1);
    EXPECT_EQ(items.Name(), c.Id);
  }
  // A single C3 starts a two-byte character and is not valid alone. Falling back to Windows-1252
  // would give "Ã"; with the last argument true the unfinished character is dropped instead. A
  // read that stops after a fixed number of bytes can end like this.
  EXPECT_EQ(zkFITPosText::Decode("\xC3", false, true), QString());  // a character cut by the read
}

// Each row is 33 bytes, so 8192 bytes hold at most 248 of them; the bound 8192 / 32 = 256 lies
// just above that and far below the 2000 in the file.
TEST_F(FITPos, CheckOnlyReadsTheBeginningOfALargeFile) {
  QByteArray content = "date;time;lat;lon;additional\n";
  for (int i = 0; i < 2000; ++i) content += "2021-03-14;06:05:00;66.5;18.25;x\n";
  const QString path = write("Big.csv", content);
  items.SetCheckOnly(true);
  const int n = items.BuildCSV(path);
  EXPECT_GT(n, 0);
  EXPECT_LT(n, 8192 / 32);
  // The setting stays on the reader between reads, so it must be turned off before the full count
  // can be expected.
  items.SetCheckOnly(false);
  EXPECT_EQ(items.BuildCSV(path), 2000);
}

// Only the quotes that enclose a field go; quotes inside a field are part of the name.
TEST_F(FITPos, SplittingTakesOffOnlyTheQuotesThatEncloseAField) {
  // A doubled quote inside an enclosed field stands for one quote. A lone apostrophe is a field of
  // its own, and an opening quote that is never closed takes in the rest of the line, separator
  // included: "öppen;rad" stays one field. Blanks around an enclosed field are dropped, so that
  // its quotes are still seen as enclosing.
  const struct {
    const char *Line;
    QStringList Fields;
  } cases[] = {
      {"Ren \"citat\";2", {"Ren \"citat\"", "2"}},
      {"\"Ren \"\"citat\"\"\";2", {"Ren \"citat\"", "2"}},
      {"Renens kalv's;'Ren';'", {"Renens kalv's", "Ren", "'"}},
      {"\"a;b\" ;  \"c\";\"\"", {"a;b", "c", ""}},
      {"\"öppen;rad", {"öppen;rad"}},
      {"\"x\"y;\u2663z", {"xy", " z"}},
  };
  for (const auto &c : cases) EXPECT_EQ(zkFITPosText::Split(QString::fromUtf8(c.Line), ';'), c.Fields) << c.Line;
  // The readers that took every quote off their lines keep those inside a field too.
  const QString path = write("findmy.csv", "name,stxid,myData.Latitude,myData.Longitude,time\n"
                                           "\"Ren \"\"Stjärna\"\"\", \"STX1\",66.5,18.25,\"2021-03-14T06:05:00Z\"\n");
  // The row has a blank between the comma and "STX1". The quotes must be recognised after it, or
  // the comment would hold them.
  ASSERT_EQ(items.BuildCSV(path), 1);
  EXPECT_EQ(items.Names(), QStringList{"Ren \"Stjärna\""});
  EXPECT_EQ(items.Items(0).Kommentar, "StxId=STX1");
  // Those vendors may quote a line whole, or leave a quote unpaired: the fields are read as before.
  const struct {
    const char *File, *Content, *Source, *Name;
  } lines[] = {
      {"tannak_line.csv", "\"EventId;Collar;Lon;Lat;Time\"\n\"77;Ren9;18.25;66.5;2021-03-14 06:05:00\"\n", "Tannak", "Ren9"},
      {"tannak_inner.csv", "EventId;Collar;Lon;Lat;Time\n\"77;Ren \"\"9\"\";18.25;66.5;2021-03-14 06:05:00\"\n", "Tannak",
       "Ren \"9\""},
      {"tannak_stray.csv", "EventId;Collar;Lon;Lat;Time\n77;\"Ren9;18.25;66.5;2021-03-14 06:05:00\n", "Tannak", "Ren9"},
      {"findmy_line.csv",
       "\"name,stxid,myData.Latitude,myData.Longitude,time\"\n\"Ren, STX1, 66.5,18.25,2021-03-14T06:05:00Z\"\n", "FindMy",
       "Ren"},
  };
  for (const auto &c : lines) {
    SCOPED_TRACE(c.File);
    EXPECT_EQ(items.BuildCSV(write(c.File, c.Content)), 1);
    // Items(0) exists only when something was read. The count is an EXPECT and the round is
    // skipped, so one failing line does not hide the result of the others.
    if (items.Count() != 1) continue;
    EXPECT_EQ(items.Source(), c.Source);
    EXPECT_EQ(items.Names(), QStringList{QString::fromUtf8(c.Name)});
    EXPECT_DOUBLE_EQ(items.Items(0).Lat, 66.5);
    EXPECT_EQ(items.Items(0).DateTimeString(), "2021-03-14 06:05:00");
  }
}

TEST_F(FITPos, SplittingKeepsBlanksAndQuotedSeparatorsAndReadsBothDecimalMarks) {
  EXPECT_EQ(zkFITPosText::Split("a b;\"c;d\";'e'", ';'), (QStringList{"a b", "c;d", "e"}));
  // Separators at the end count: two of them make two empty fields, which keeps the column numbers
  // right when the last values are blank.
  EXPECT_EQ(zkFITPosText::Split("a;;", ';'), (QStringList{"a", "", ""}));
  // An empty line has no fields at all, not one empty field.
  EXPECT_EQ(zkFITPosText::Split("", ';'), QStringList());
  // CR LF, a lone CR and a lone LF each end one line, and CR LF must not count as two. A blank
  // line in between is kept, since readers count lines from the top.
  EXPECT_EQ(zkFITPosText::Lines("a\r\nb\rc\n\nd"), (QStringList{"a", "b", "c", "", "d"}));
  // The first CR ends "a", the CR LF after it ends an empty line, and the CR at the end closes "b"
  // without adding an empty line.
  EXPECT_EQ(zkFITPosText::Lines("a\r\r\nb\r"), (QStringList{"a", "", "b"}));
  // Here blanks and commas both separate, and a run of them counts once. Only quotes keep a blank
  // inside a field.
  EXPECT_EQ(zkFITPosText::SplitCommaText("2021 3,14  \"06:05 x\" ,5"), (QStringList{"2021", "3", "14", "06:05 x", "5"}));
  EXPECT_DOUBLE_EQ(zkFITPosText::ToFloat("66,25"), 66.25);
  EXPECT_DOUBLE_EQ(zkFITPosText::ToFloat("66.25"), 66.25);
  // Text that is no number gives 0, which cannot be told from a real 0 here; a row with an
  // unreadable position therefore has to be found by other means, as a later test requires.
  EXPECT_DOUBLE_EQ(zkFITPosText::ToFloat("x"), 0);
  // A decimal number is not cut to 3: it is no whole number, so the result is 0.
  EXPECT_EQ(zkFITPosText::ToInt("3.5"), 0);
  EXPECT_EQ(zkFITPosText::RoundHalfEven(2.5), 2);
  EXPECT_EQ(zkFITPosText::RoundHalfEven(3.5), 4);
}

TEST_F(FITPos, LineEndsQuotesAndTrailingSeparatorsGiveTheSameFixesAndAListReadsAsTheFile) {
  // Every fix as one text: collar, comment, time, position and numbers.
  const auto fixes = [this] {
    QStringList out;
    for (int i = 0; i < items.Count(); ++i) {
      TzkFITPos &p = items.Items(i);
      // The three texts go in with a single arg call, which does not search the inserted texts for
      // places to fill. The numbers then fill the lowest places left, %4 to %9, in the order
      // given.
      out << QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
                 .arg(p.Id, p.Kommentar, p.DateTimeString())
                 .arg(p.Lat)
                 .arg(p.Long)
                 .arg(p.Temp)
                 .arg(p.Alt)
                 .arg(p.HDOP)
                 .arg(p.Sat);
    }
    return out;
  };
  // The same four fixes, in file order, whatever the line ends. HDOP 1.5 becomes 2, 66,6 becomes
  // 66.6, and the quoted "S;3" stays one serial number although it contains the separator. The
  // trailing blank columns of the shorter rows read as 0.
  const QStringList expected{"Ren1|S1 HDOP=1.5 TTF=30|2021-03-14 06:05:00|66.5|18.25|-5|450|2|0",
                             "Ren2|S2 TTF=31|2021-03-14 06:05:00|66.6|18.3|0|0|0|0",
                             "Ren1|S1 HDOP=1.5 TTF=30|2021-03-14 06:15:00|66.7|18.35|-5|450|2|0",
                             "Räv|S;3|2021-03-14 06:25:00|66.8|18.4|0|0|0|0"};
  const QByteArray header = "Name;Serial no;Event Date;Lat;Lng;TTF;Sats;Alt;HDOP;Battery;Temp";
  const QList<QByteArray> rows{"Ren1;S1;2021-03-14 06:05:00;66.5;18.25;30;;450;1.5;;-5",
                               "Ren2;S2;2021-03-14 06:05:00;66,6;18.3;31",
                               "Ren1;S1;2021-03-14 06:15:00;66.7;18.35;30;;450;1.5;;-5",
                               "R\xC3\xA4v;\"S;3\";2021-03-14 06:25:00;66.8;18.4"};
  // Builds the same export in different dress. rowEnd is put after each row but not after the
  // header, so a ";" gives the rows an empty field more. Without bLastEnd the last row has no line
  // end, and the reader must still take it.
  const auto file = [&](const char *end, const QByteArray &rowEnd, bool bQuoted, bool bLastEnd) {
    QByteArray out = header + end;
    for (qsizetype i = 0; i < rows.size(); ++i) {
      QByteArray row = rows[i];
      // Quotes and apostrophes around a field go; a blank holder becomes a blank.
      if (bQuoted && i == 0) row = "\"Ren1\";'S1';2021-03-14 06:05:00;\"66.5\";18.25;30;;450;1.5;;-5";
      out += row + rowEnd;
      if (i + 1 < rows.size() || bLastEnd) out += end;
    }
    return out;
  };
  struct Case {
    const char *Name;
    QByteArray Bytes;
  } cases[] = {
      {"LF", file("\n", "", false, true)},
      {"CR LF", file("\r\n", "", false, true)},
      {"CR", file("\r", "", false, false)},
      {"trailing separator", file("\n", ";", false, false)},
      {"quoted", file("\r\n", "", true, true)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_EQ(items.BuildCSV(write("geo.csv", c.Bytes)), 4);
    EXPECT_EQ(fixes(), expected);
    EXPECT_EQ(items.Names(), (QStringList{"Ren1", "Ren2", "Räv"}));
    EXPECT_EQ(items.DateMin(), "2021-03-14");
  }
  // The readers of a list of lines read as the file does.
  QStringList lines{QString::fromLatin1(header)};
  for (const QByteArray &row : rows) lines << QString::fromUtf8(row);
  ASSERT_EQ(items.BuildCSVFITGEO(lines), 4);
  EXPECT_EQ(fixes(), expected);
}

TEST_F(FITPos, SavingKeepsFixesInSwedenDropsNearDuplicatesAndMatchesTheGridConversion) {
  // Offsets of latitude that make 0.005 m and 0.02 m in the grid.
  TWGS2RT90 conv;
  // A degree of latitude is about 111 km, so 4.5e-8 degrees is about 0.005 m and 1.8e-7 about 0.02
  // m. The two ASSERTs below confirm that the distances fall on either side of 0.01 m; without
  // that, the expected number of saved fixes would mean nothing.
  TEN a, b, c;
  conv.ExecToRT90(TLongLat(18.25, 66.5, 0), a);
  conv.ExecToRT90(TLongLat(18.25, 66.5 + 4.5e-8, 0), b);
  conv.ExecToRT90(TLongLat(18.25, 66.5 + 4.5e-8 + 1.8e-7, 0), c);
  ASSERT_LT(std::hypot(b.E() - a.E(), b.N() - a.N()), 0.01);
  ASSERT_GT(std::hypot(c.E() - b.E(), c.N() - b.N()), 0.01);

  // Ten decimals are needed: with the default precision both latitudes would be written as 66.5,
  // and the third fix would be a duplicate too.
  const QString path = write("Ren4.csv", QStringLiteral("date;time;lat;lon;additional\n"
                                                        "2021-03-14;06:05:00;66.5;18.25\n"
                                                        "2021-03-14;06:06:00;%1;18.25\n"
                                                        "2021-03-14;06:07:00;%2;18.25\n"
                                                        "2021-03-14;06:08:00;0;0\n")
                                             .arg(66.5 + 4.5e-8, 0, 'f', 10)
                                             .arg(66.5 + 4.5e-8 + 1.8e-7, 0, 'f', 10)
                                             .toUtf8());
  // All four are read. Dropping near duplicates and positions outside Sweden happens in Save,
  // which is why the same list can be saved again below with another result.
  ASSERT_EQ(items.BuildCSV(path), 4);
  const QString out = dir.file("out/Ren4.shp");
  items.SetAssumeSwedish(true);
  ASSERT_TRUE(items.Save(out, false));
  int epsg = 0;
  auto s = shapes(out, &epsg);
  EXPECT_EQ(epsg, 3006);
  // The second fix lies 0.005 m from the first and is dropped, the fourth lies at 0°, 0° and is
  // not in Sweden. The first and third remain.
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].TimeStamp, "2021-03-14 06:05:00");
  EXPECT_EQ(s[1].TimeStamp, "2021-03-14 06:07:00");
  EXPECT_EQ(s[0].Namn, "Ren4");
  EXPECT_EQ(s[0].SamebyId, "2581");
  TRT90SW99 sw;
  TGIS_Point expected;
  // The expected point goes the long way, from degrees to RT 90 and from there to SWEREF 99, and
  // the saved point must agree within a millimetre. X is the easting, so E comes first in
  // GisPoint.
  sw.ConvertRT2SW(GisPoint(a.E(), a.N()), expected);
  EXPECT_NEAR(s[0].Pt.X, expected.X, 0.001);
  EXPECT_NEAR(s[0].Pt.Y, expected.Y, 0.001);

  // Without the Sweden test the fix at 0°, 0° is written too.
  items.SetAssumeSwedish(false);
  ASSERT_TRUE(items.Save(out, false));
  EXPECT_EQ(shapes(out).size(), 3u);

  // A collar no fix has: an empty layer.
  items.SetName(QStringLiteral("ren4"));
  EXPECT_EQ(items.DateMin(), QString());
  ASSERT_TRUE(items.Save(out, false));
  EXPECT_EQ(shapes(out).size(), 0u);
}

// The two rows are identical and both are written: dropping near duplicates applies to fixes in
// degrees, not to those already in a grid. The file gives the northing first, so 1600000.5 has to
// end up as X. Both coordinates have exact binary fractions and can be compared without a
// tolerance.
TEST_F(FITPos, GridFixesAreWrittenAsReadWithoutCommentAndLocalTimesMayBecomeGMT) {
  QByteArray content = "\"GPS_main_ID\";\"Collar_ID\";\"Object_ID\";x\n";
  for (int i = 0; i < 2; ++i)
    content += "1;2;3;Ren7;2021-03-14 06:05:00;;;;;7300000.25;1600000.5;410;3;8;;;;;-4;;\n";
  ASSERT_EQ(items.BuildCSV(write("varneli.csv", content)), 2);
  EXPECT_EQ(items.EPSG(), 2400);
  EXPECT_EQ(items.Source(), "Varneli");
  const QString out = dir.file("Ren7.shp");
  // The second argument asks for local times to become GMT. For a grid fix it has no effect, as
  // the unchanged 06:05:00 below shows.
  ASSERT_TRUE(items.Save(out, true));  // grid fixes keep their times
  int epsg = 0;
  auto s = shapes(out, &epsg);
  EXPECT_EQ(epsg, 2400);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_DOUBLE_EQ(s[0].Pt.X, 1600000.5);
  EXPECT_DOUBLE_EQ(s[0].Pt.Y, 7300000.25);
  EXPECT_EQ(s[0].HDOP, 3);
  EXPECT_EQ(s[0].TimeStamp, "2021-03-14 06:05:00");

  // Degrees: the local time becomes GMT by the system's zone.
  ASSERT_EQ(items.BuildCSV(write("Ren.csv", "date;time;lat;lon;additional\n2021-07-01;12:00:00;66.5;18.25\n")), 1);
  ASSERT_TRUE(items.Save(out, true));
  s = shapes(out);
  ASSERT_EQ(s.size(), 1u);
  // The expected text is computed with the same conversion on the same machine, so the test holds
  // in any time zone, including one where the two times are equal.
  EXPECT_EQ(s[0].TimeStamp,
            TzkDefs::TimeAsString(TzkDefs::TimeLocal2GMT(TzkDefs::StringToDateTime("2021-07-01 12:00:00"))));
}

TEST_F(FITPos, ANameSelectsItsFixesExactlyAndTheOutputNameCarriesItsDates) {
  const QString path = write("Ren.csv",
                             "Name;Serial no;Event Date;Lat;Lng\nB;1;2021-03-15 06:05:00;66;18\nA;1;2021-03-12 06:05:00;66;18\n"
                             "B;1;2021-03-13 06:05:00;66;18\nb;1;2021-03-20 06:05:00;66;18\n");
  ASSERT_EQ(items.BuildCSV(path), 4);
  // Ids that differ in letter case only are collars of their own.
  EXPECT_EQ(items.Names(), (QStringList{"A", "B", "b"}));
  EXPECT_EQ(items.DateMin(), "2021-03-12");
  EXPECT_EQ(items.DateMax(), "2021-03-20");
  items.SetName("B");
  // The period follows the chosen name: the fix of "b" on 20 March and that of "A" on the 12th no
  // longer count. The rows of B come latest first in the file, so the dates must be compared and
  // not taken from the first and last row.
  EXPECT_EQ(items.DateMin(), "2021-03-13");
  EXPECT_EQ(items.DateMax(), "2021-03-15");
  EXPECT_EQ(items.OutputFileName(), "B 2021-03-13 2021-03-15.shp");

  // Every fix read reaches the file of its collar.
  const QString both = write("Case.csv", "Name;Serial no;Event Date;Lat;Lng\nabc;1;2021-03-14 06:05:00;66;18\n"
                                         "ABC;1;2021-03-14 07:05:00;66;18.1\nABC;1;2021-03-14 08:05:00;66;18.2\n");
  ASSERT_EQ(items.BuildCSV(both), 3);
  ASSERT_EQ(items.Names(), (QStringList{"ABC", "abc"}));
  const std::pair<const char *, size_t> collars[] = {{"ABC", 2}, {"abc", 1}};
  for (const auto &[name, count] : collars) {
    items.SetName(QString::fromLatin1(name));
    // On a file system that ignores letter case, "ABC.shp" and "abc.shp" would be one file and the
    // second save would overwrite the first; hence the words upper and lower. QByteArray makes the
    // comparison one of contents, not of pointers.
    const QString out = dir.file(QStringLiteral("case %1.shp").arg(name == QByteArray("abc") ? "lower" : "upper"));
    ASSERT_TRUE(items.Save(out, false)) << name;
    const auto s = shapes(out);
    EXPECT_EQ(s.size(), count) << name;
    for (const Shape &fix : s) EXPECT_EQ(fix.Namn, name);
  }
}

TEST_F(FITPos, AnOutputFolderThatCannotBeMadeIsToldInSwedish) {
  ASSERT_EQ(items.BuildCSV(write("Ren.csv", "Name;Serial no;Event Date;Lat;Lng\nA;1;2021-03-12 06:05:00;66;18\n")), 1);
  // A plain file stands where the folder is wanted, so making the folder fails on any platform
  // without depending on access rights.
  const QString blocker = write("taken", "a file where the folder should be");
  const QString folder = QDir::toNativeSeparators(blocker + "/x");
  QString why;
  // With a text to fill, the reason is returned there. Without one, as in the last call, the same
  // words are shown to the user as a message.
  EXPECT_FALSE(items.Save(blocker + "/x/A.shp", false, &why));
  EXPECT_EQ(why, "Kunde ej skapa mappen " + folder);
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, "Kunde ej skapa mappen " + folder);
  EXPECT_FALSE(items.Save(blocker + "/x/A.shp", false));
}

TEST_F(FITPos, AShapefilesDateIsReadFromADateFieldAsFromAText) {
  const struct {
    const char *Name;
    TGIS_FieldType Type;
    QVariant Value;
  } cases[] = {
      {"text", TGIS_FieldType::String, QStringLiteral("2021/03/14")},
      {"date", TGIS_FieldType::Date, QDate(2021, 3, 14)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    const QString path = dir.file(QStringLiteral("dated %1.shp").arg(c.Name));
    {
      // The layer lives in a block of its own, so that it is closed before BuildShape opens the
      // same file.
      TGIS_LayerSHP lay;
      lay.Build(path, GisNoWorld(), TGIS_ShapeType::Point);
      lay.AddField("Date_", c.Type, 10, 0);
      lay.AddField("Hour", TGIS_FieldType::String, 2, 0);
      lay.AddField("MM", TGIS_FieldType::String, 2, 0);
      lay.AddField("Ren", TGIS_FieldType::String, 10, 0);
      TGIS_Shape *shp = lay.CreateShape(TGIS_ShapeType::Point);
      shp->AddPart();
      shp->AddPoint(GisPoint(700000, 7300000));
      shp->SetField("Date_", c.Value);
      shp->SetField("Hour", "06");
      shp->SetField("MM", "05");
      shp->SetField("Ren", "Ren1");
      lay.SetCSByEPSG(3006);
      lay.SaveAll();
    }
    // Both kinds of field must give the date with hyphens, though the text field has slashes. The
    // time is put together from the two fields "Hour" and "MM", with seconds 00.
    ASSERT_EQ(items.BuildShape(path), 1) << items.Log().join(' ').toStdString();
    EXPECT_EQ(items.Items(0).DateStamp, "2021-03-14");
    EXPECT_EQ(items.Items(0).DateTimeString(), "2021-03-14 06:05:00");
  }
}

TEST_F(FITPos, AFollowitWorkbookIsReadCellByCellWithOneCollarOrANameAndIdPair) {
  // An empty string leaves its cell unwritten and an empty row leaves a blank line in the sheet,
  // so the readers meet cells that do not exist and not only cells with empty text.
  const auto book = [this](const QString &name, const std::vector<std::vector<const char *>> &rows) {
    const QString path = dir.file(name);
    TXLSFile xls(path);
    xls.AddSheet("Blad1");
    for (size_t r = 0; r < rows.size(); ++r)
      for (size_t c = 0; c < rows[r].size(); ++c)
        if (*rows[r][c]) xls.WriteText(int(r), int(c), QString::fromUtf8(rows[r][c]));
    xls.Save();
    return path;
  };
  const QString one = book("one.xlsx", {{"Halsband", "FIT-77"},
                                        {},
                                        {"Datum", "Tid", "Latitud", "Longitud", "Sats", "H-DOP", "Temperature", "Info"},
                                        {"2021-07-01", "12:00:00", "66,5", "18,25", "7", "2,5", "-3", "ok"},
                                        {"2021-07-02", "", "66,5", "18,25"}});
  // The collar stands in the first row and the header in the third, so the reader has to search
  // for both. The second data row lacks a time and is left out.
  ASSERT_EQ(items.BuildFIT(one), 1);
  EXPECT_EQ(items.Source(), "Followit");
  const TzkFITPos &p = items.Items(0);
  EXPECT_EQ(p.Id, "FIT-77");
  EXPECT_DOUBLE_EQ(p.Lat, 66.5);
  EXPECT_EQ(p.Sat, 7);
  EXPECT_EQ(p.HDOP, 2);
  EXPECT_EQ(p.Temp, -3);
  // Here the decimal comma of "2,5" comes out as a point, unlike the text exports, where the
  // comment keeps "3,5" as written.
  EXPECT_EQ(p.Kommentar, "HDOP=2.5 ok");
  EXPECT_EQ(items.DateMin(), "2021-07-01");

  const QString pair = book("pair.xlsx", {{"Namn", "ID", "Date", "Time", "Latitude", "Longitude"},
                                          {"Ren 1", "C1", "2021-07-01", "12:00", "66.5", "18.25"}});
  ASSERT_EQ(items.BuildFIT(pair), 1);
  // The ID column is the collar, and the name goes to RenID. With the two swapped, the fixes would
  // be grouped by the wrong column.
  EXPECT_EQ(items.Items(0).Id, "C1");
  EXPECT_EQ(items.Items(0).RenID, "Ren 1");
  EXPECT_EQ(items.BuildFindMyFromXLS(pair), 0);  // no "Id" header: not a tracker workbook
}

TEST_F(FITPos, WorkbooksOfOutsideToolsAreReadRowByRowWithNumbersAndDatesAsCells) {
  // The export date 2021-07-05 above the header must become neither a fix nor the last day of the
  // period. In the case with two sheets, reading the second would give another fix and move
  // DateMax to August.
  struct Case {
    const char *Name;
    std::vector<WorkbookSheet> Sheets;
    bool FindMy;
    QStringList Fixes;  // "Id RenID time" of each fix
    const char *DateMax;
  } cases[] = {
      {"header in the first row, a Namn/ID pair",
       {{"Blad1",
         {{"Namn", "ID", "Datum", "Tid", "Latitud", "Longitud", "Sats"},
          {"Ren 1", "C1", "@2021-07-01", "@12:05:00", "#66.5", "#18.25", "#7"},
          {"Ren 2", "C2", "@2021-07-02", "12:06", "#66.6", "#18.3", "#5"}}}},
       false,
       {"C1 Ren 1 2021-07-01 12:05:00", "C2 Ren 2 2021-07-02 12:06:00"},
       "2021-07-02"},
      {"a title row above a dated row names the collar",
       {{"Blad1",
         {{"Halsband", "FIT-77"},
          {"Exporterad", "@2021-07-05"},
          {"Datum", "Tid", "Latitud", "Longitud", "Temperature"},
          {"@2021-07-01", "@12:00:00", "#66.5", "#18.25", "#-3"}}}},
       false,
       {"FIT-77  2021-07-01 12:00:00"},
       "2021-07-01"},
      {"only the first sheet is read",
       {{"Blad1", {{"Halsband", "FIT-79"}, {"Datum", "Tid", "Latitud", "Longitud"}, {"@2021-07-01", "@12:00:00", "#66.5", "#18.25"}}},
        {"Blad2", {{"@2021-08-01", "@12:00:00", "#67.5", "#19.25"}}}},
       false,
       {"FIT-79  2021-07-01 12:00:00"},
       "2021-07-01"},
      {"a tracker workbook with its header in the first row",
       {{"Blad1", {{"Id", "Date", "Latitude"}, {"T1", "@2021-07-01 12:05:00", "34 W 600000 7400000"}}}},
       true,
       {"T1  2021-07-01 12:05:00"},
       "2021-07-01"},
  };
  int k = 0;
  for (const Case &c : cases) {
    const QString path = dir.file(QStringLiteral("book%1.xlsx").arg(++k));
    writeWorkbook(path, c.Sheets);
    const int n = c.FindMy ? items.BuildFindMyFromXLS(path) : items.BuildFIT(path);
    QStringList fixes;
    // RenID is empty where the sheet has no name column, so two blanks stand between the id and
    // the time in those expected texts.
    for (int i = 0; i < items.Count(); ++i)
      fixes << items.Items(i).Id + QLatin1Char(' ') + items.Items(i).RenID + QLatin1Char(' ') +
                   items.Items(i).DateTimeString();
    EXPECT_EQ(n, c.Fixes.size()) << c.Name;
    EXPECT_EQ(fixes, c.Fixes) << c.Name;
    EXPECT_EQ(items.Source(), c.FindMy ? "FindMy" : "Followit") << c.Name;
    EXPECT_EQ(items.DateMax(), c.DateMax) << c.Name;
  }
}

TEST_F(FITPos, ARowWhosePositionDoesNotReadIsLeftOutAndCounted) {
  // Each file: one good fix on 2021-03-15 and rows on other days whose position does not read.
  const auto csv = [this](const char *name, const char *text) {
    return [this, name, text] { return items.BuildCSV(write(QString::fromLatin1(name), text)); };
  };
  const auto book = [this](const char *name, const WorkbookRows &rows, bool findMy) {
    // The rows are copied into the function. The argument is a temporary that is gone once the
    // table has been built, long before the function is called.
    return [this, name, rows, findMy] {
      const QString path = dir.file(QString::fromLatin1(name));
      writeWorkbook(path, {{"Blad1", rows}});
      return findMy ? items.BuildFindMyFromXLS(path) : items.BuildFIT(path);
    };
  };
  // The broken values look almost right: "1 8" with a blank inside, "N66" with a letter in front,
  // and a coordinate with the letter O in place of zeros. None may be read in part or become 0.
  struct Case {
    const char *Name;
    std::function<int()> Read;
    int Skipped;
  } cases[] = {
      {"tracker", csv("Ren.csv", "date;time;lat;lon;additional\n2021-03-14;06:05:00;abc;18.25\n"
                                 "2021-03-15;06:05:00;66.5;18.25\n2021-03-16;06:05:00;66.5;1 8\n"), 2},
      {"geo", csv("geo.csv", "Name;Serial no;Event Date;Lat;Lng\nA;1;2021-03-15 06:05:00;66,5;18\n"
                             "A;1;2021-03-16 06:05:00;N66;18\n"), 1},
      {"generic", csv("gen.txt", "header\n2021,03,15,06:05:00,1,66.5,18.25\n2021,03,16,06:05:00,1,?,18.25\n"), 1},
      {"grid", csv("grid.csv", "\"GPS_main_ID\";\"Collar_ID\";\"Object_ID\";x\n"
                               "1;2;3;V1;2021-03-15 06:05:00;5;6;7;8;7300000;1600000;0;0;0;14;15;16;17;0;19;20\n"
                               "1;2;3;V1;2021-03-16 06:05:00;5;6;7;8;7300000;abc;0;0;0;14;15;16;17;0;19;20\n"), 1},
      {"Followit workbook", book("fit.xlsx",
                                 {{"Halsband", "FIT-1"},
                                  {"Datum", "Tid", "Latitud", "Longitud"},
                                  {"@2021-03-14", "@06:05:00", "abc", "#18.25"},
                                  {"@2021-03-15", "@06:05:00", "#66.5", "#18.25"}},
                                 false), 1},
      {"tracker workbook", book("findmy.xlsx",
                                {{"Id", "Date", "Latitude"},
                                 {"T1", "@2021-03-15 06:05:00", "34 W 600000 7400000"},
                                 {"T1", "@2021-03-16 06:05:00", "34 W 6OOOOO 7400000"},
                                 {"T1", "@2021-03-17 06:05:00", "XX W 600000 7400000"}},
                                true), 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Read(), 1);
    EXPECT_EQ(items.SkippedNoPosition(), c.Skipped);
    // One is "1 position", more are "positioner".
    const QString count = c.Skipped == 1 ? QStringLiteral("1 position") : QStringLiteral("%1 positioner").arg(c.Skipped);
    // The log is compared whole, so these rows must not also be counted as lacking a time.
    EXPECT_EQ(items.Log(), QStringList{count + QStringLiteral(" utan läsbar position lästes inte in")});
    EXPECT_EQ(items.DateMin(), "2021-03-15");
    EXPECT_EQ(items.DateMax(), "2021-03-15");
  }
}

// Ordering ignores case while the choice of a collar heeds it, so the fixes of "B" and "b" lie
// next to each other in the sorted list, and Save must still take only those whose name matches
// exactly.
TEST_F(FITPos, SavingSortsByCollarIgnoringCaseThenByTimeAndEachCollarTakesItsOwnFixesOnly) {
  const QString path = write("Ren.csv", "Name;Serial no;Event Date;Lat;Lng\n"
                                        "B;1;2021-03-15 06:05:00;66;18.1\n"
                                        "a;1;2021-03-12 06:05:00;66;18.2\n"
                                        "b;1;2021-03-11 06:05:00;66;18.3\n"
                                        "B;1;2021-03-13 06:05:00;66;18.4\n"
                                        "A;1;2021-03-12 06:05:00;66;18.5\n"
                                        "B;1;2021-03-14 06:05:00;66;18.6\n");
  ASSERT_EQ(items.BuildCSV(path), 6);
  struct Case {
    const char *Name;
    std::vector<const char *> Times;
  } cases[] = {
      {"B", {"2021-03-13 06:05:00", "2021-03-14 06:05:00", "2021-03-15 06:05:00"}},
      {"b", {"2021-03-11 06:05:00"}},
      {"A", {"2021-03-12 06:05:00"}},
      {"a", {"2021-03-12 06:05:00"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    items.SetName(QString::fromLatin1(c.Name));
    EXPECT_EQ(items.DateMin(), QString::fromLatin1(c.Times.front()).left(10));
    // B and A are both saved to the "upper" file, b and a both to the "lower" one. The second save
    // of each pair must replace the first, or the size checked below would be too large.
    const QString out = dir.file(QStringLiteral("%1.shp").arg(c.Name == QByteArray("b") || c.Name == QByteArray("a") ? "lower" : "upper"));
    ASSERT_TRUE(items.Save(out, false));
    const auto s = shapes(out);
    ASSERT_EQ(s.size(), c.Times.size());
    for (size_t i = 0; i < s.size(); ++i) {
      EXPECT_EQ(s[i].Namn, c.Name);
      EXPECT_EQ(s[i].TimeStamp, c.Times[i]);
    }
  }
  // The list itself: by id ignoring case, then by time, equal ones in the order read.
  const char *order[][2] = {{"a", "2021-03-12"}, {"A", "2021-03-12"}, {"b", "2021-03-11"},
                            {"B", "2021-03-13"}, {"B", "2021-03-14"}, {"B", "2021-03-15"}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(items.Items(i).Id, order[i][0]) << i;
    EXPECT_EQ(items.Items(i).DateStamp, order[i][1]) << i;
  }
  // A fix changed from outside is sorted in with the others at the next save.
  items.Items(0).Id = QStringLiteral("C");
  items.SetName(QStringLiteral("A"));
  ASSERT_TRUE(items.Save(dir.file("upper.shp"), false));
  EXPECT_EQ(items.Items(0).Id, "A");
  EXPECT_EQ(items.Items(5).Id, "C");
}

TEST_F(FITPos, NumbersASourceLacksAre0AndStatus0FindsThePositionsStoredEmptyBefore) {
  TzkPosDB db;
  db.Dialect = TzkPosDB::LocalDefaultDialect();
  db.Path = dir.file("Positioner/Positions.sqlite");
  db.Open(zkSplashNone());
  TGIS_LayerSQLite &store = *db.LayerPosServer();
  RecordingHost host;
  const QStringList numbers{"Arstid", "Status", "Bete", "Altitud", "Satelliter", "HDOP", "TEMP"};
  // ASSERT_TRUE returns from the function it stands in, so the lambda must return nothing, and a
  // failed import ends only the lambda.
  const auto import = [&](TGIS_LayerVector &lay) { ASSERT_TRUE(importInto(store, *itemOf(lay), host)); };
  // Four ways a position gets into the store: a collar file saved by the reader, a source layer
  // with just the basic columns, one whose number columns are there but empty, and a shape written
  // straight into the store. The last skips the import, so its numbers stay empty; it stands for
  // what the search must still find as 0.
  struct Case {
    const char *Namn;
    std::function<void()> Put;
    bool StoredAs0;  // false: stored empty by an earlier version
  } cases[] = {
      {"C1",
       [&] {
         ASSERT_EQ(items.BuildCSV(write("C1.csv", "date;time;lat;lon;additional\n2021-03-14;06:05:00;66.5;18.25\n")), 1);
         ASSERT_TRUE(items.Save(dir.file("C1.shp"), false));
         TGIS_LayerSHP file;
         file.SetPath(dir.file("C1.shp"));
         file.Open();
         // mid(0, 3) takes Arstid, Status and Bete. These must be 0 in the shapefile itself,
         // before the import has had a chance to fill them.
         for (const QString &f : numbers.mid(0, 3)) EXPECT_EQ(file.GetShape(1)->GetField(f), QVariant(0)) << f.toStdString();
         import(file);
       },
       true},
      {"C2", [&] { import(*sourceLayer({{"C2", 700000, 7350000, "2021-03-14 06:05:00"}})); }, true},
      {"C3",
       [&] {
         // Status is added but never set, and Bete is a text column holding an empty text. Both
         // must be stored as the number 0.
         auto lay = sourceLayer({{"C3", 700100, 7350000, "2021-03-14 06:05:00"}});
         lay->AddField(QStringLiteral("Status"), TGIS_FieldType::Number, 6);
         lay->AddField(QStringLiteral("Bete"), TGIS_FieldType::String, 6);
         lay->GetShape(1)->SetField(QStringLiteral("Bete"), QString());
         import(*lay);
       },
       true},
      {"C4",
       [&] {
         TGIS_Shape *shp = store.CreateShape(TGIS_ShapeType::Point);
         shp->AddPart();
         shp->AddPoint(GisPoint(700200, 7350000));
         shp->SetField(QStringLiteral("Namn"), QStringLiteral("C4"));
         shp->SetField(QStringLiteral("TimeStamp"), QStringLiteral("2021-03-14 06:05:00"));
         store.SaveAll();
       },
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Namn);
    // A failed ASSERT inside Put leaves only Put. The test goes on to the search below and stops
    // there when the position is not found.
    c.Put();
    TzkPosDBCondition cond;
    cond.Entries[pcCollar] = QString::fromLatin1(c.Namn);
    int found = 0;
    // The store keeps the positions of the earlier cases, so the condition on the collar is what
    // limits the count to 1.
    for (TGIS_Shape *shp : store.Loop(GisWholeWorld(), cond.Where())) {
      ++found;
      if (c.StoredAs0) {
        for (const QString &f : numbers) EXPECT_EQ(shp->GetField(f), QVariant(0)) << f.toStdString();
      }
    }
    ASSERT_EQ(found, 1);
    // "Ej angiven" finds the position, and the value list offers it as 0.
    cond.Entries[pcStatus] = QStringLiteral("0");
    int zero = 0;
    for (TGIS_Shape *shp : store.Loop(GisWholeWorld(), cond.Where())) zero += shp ? 1 : 0;
    EXPECT_EQ(zero, 1);
    QStringList values;
    db.SQLValuesList(QStringLiteral("Status"), cond.Where(zkPosDBCondBit(pcCollar)), values);
    // The value must be listed as "0" once for the position stored empty as well, so that choosing
    // it from the list leads back to that position.
    EXPECT_EQ(values, QStringList{"0"});
  }
}

TEST_F(FITPos, AWorkbookThatUnpacksBeyondItsBoundIsRefusedBeforeItIsRead) {
  // The sheet holds a tracker header with its row and a Followit header with its row, so neither
  // reader has a reason in the contents to return 0. After the padding, the size alone decides.
  const WorkbookRows rows{{"Id", "Date", "Latitude"}, {"T1", "@2021-07-01 12:05:00", "34 W 600000 7400000"},
                          {"Halsband", "FIT-1"}, {"Datum", "Tid", "Latitud", "Longitud"},
                          {"@2021-07-01", "@12:00:00", "#66.5", "#18.25"}};
  const QString book = dir.file("stor.xlsx");
  writeWorkbook(book, {{"Blad1", rows}});
  ASSERT_EQ(items.BuildFindMyFromXLS(book), 1);  // read as it stands
  padSheet(book, qint64(TzkFITPosM::MaxWorkbookBytes));
  // Repeated padding compresses so well that the file stays under 1 MiB. The size on the disc
  // therefore says nothing, and the bound must be on what the parts unpack to.
  EXPECT_LT(QFileInfo(book).size(), 1 << 20);
  {
    ScopedScriptedQuestions questions;
    const QString refused = "Kan ej läsa arbetsboken " + QDir::toNativeSeparators(book) + ": det som läses ur arkivet packas upp till";
    // Each reader called on its own tells; the windows that chain them ask the second one only
    // when the first did not refuse the file.
    questions->ExpectMessage(mrOk, refused);
    questions->ExpectMessage(mrOk, refused);
    EXPECT_EQ(items.BuildFindMyFromXLS(book), 0);
    EXPECT_TRUE(items.WorkbookRefused());
    EXPECT_EQ(items.BuildFIT(book), 0);
  }
  EXPECT_EQ(items.Source(), TzkFITPosM::SourceUnknown());
  // The check throws; the two readers turn that into a message and a result of 0. Code that calls
  // the check directly has to catch it.
  EXPECT_THROW(TzkFITPosM::CheckWorkbook(book), Exception);
  // A file that is no archive at all is named with its reason.
  const QString broken = write("trasig.xlsx", "inte en arbetsbok");
  try {
    TzkFITPosM::CheckWorkbook(broken);
    // Reached only when nothing was thrown. A try block is used here because the text is compared
    // as well, which EXPECT_THROW does not do.
    ADD_FAILURE() << "a broken workbook passed";
  } catch (const Exception &e) {
    EXPECT_TRUE(e.Message().startsWith("Kan ej läsa arbetsboken " + QDir::toNativeSeparators(broken) + ": "))
        << e.Message().toStdString();
  }
}

TEST_F(FITPos, AWorkbookTheSheetDriverCannotOpenIsToldOnceByTheFirstReader) {
  // The windows chain the readers on one file and ask the second only when the first could read it.
  const QString damaged = write("trasig.xls", "inte en arbetsbok");
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, "Kan inte öppna " + QDir::toNativeSeparators(damaged) + ": filen är skadad");
  EXPECT_EQ(items.BuildFindMyFromXLS(damaged), 0);
  // The note lets a caller tell a file that could not be read from one that was read but had no
  // fixes, since both give 0.
  EXPECT_TRUE(items.WorkbookRefused());
  // A file that reads clears the note.
  const QString book = dir.file("ok.xlsx");
  writeWorkbook(book, {{"Blad1", {{"Halsband", "FIT-1"}, {"Datum", "Tid", "Latitud", "Longitud"},
                                  {"@2021-07-01", "@12:00:00", "#66.5", "#18.25"}}}});
  EXPECT_EQ(items.BuildFIT(book), 1);
  EXPECT_FALSE(items.WorkbookRefused());
}

TEST_F(FITPos, AWorkbookWhoseArchiveUnderstatesItsSheetIsRefusedForWhatTheSheetHolds) {
  // Its directory gives the sheet 1,442 bytes; the sheet holds 2 MiB. The driver reads what is there.
  // The others hide that sheet from a reading of the workbook's index that the driver does not
  // share: a relation Id given twice, an XML 1.1 declaration, a namespace prefix on the elements.
  for (const char *file : {"regress-understated-sheet", "regress-repeated-relation", "regress-xml11-book",
                           "regress-prefixed-book"}) {
    SCOPED_TRACE(file);
    // The stored workbooks have no file ending, and the copy gets the one the readers expect.
    // QFile::copy does not overwrite, so each round needs a name of its own.
    const QString book = dir.file(QString::fromLatin1(file) + ".xlsx");
    ASSERT_TRUE(QFile::copy(QStringLiteral(MIRVALO_TEST_DATA "/../fuzz/workbooks/") + file, book));
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, "Kan ej läsa arbetsboken " + QDir::toNativeSeparators(book) +
                                       ": posten \"xl/worksheets/sheet1.xml\" packas upp till mer än de ");
    EXPECT_EQ(items.BuildFIT(book), 0);
  }
}

TEST_F(FITPos, TheUnpackBoundCountsThePartsTheSheetDriverLoadsAndNoOthers) {
  const WorkbookRows rows{{"Halsband", "FIT-1"}, {"Datum", "Tid", "Latitud", "Longitud"},
                          {"@2021-07-01", "@12:00:00", "#66.5", "#18.25"}};
  // A part the driver leaves alone (a picture) may be as large as it is.
  const QString picture = dir.file("bild.xlsx");
  writeWorkbook(picture, {{"Blad1", rows}});
  // One MiB more than the whole bound, in a part that is not a sheet: the fix is still read, so
  // this size must not be counted.
  addPart(picture, "xl/media/image1.png", qint64(TzkFITPosM::MaxWorkbookBytes) + (1 << 20));
  EXPECT_EQ(items.BuildFIT(picture), 1);
  // The driver reads every sheet the workbook names when it opens it, the first one read or not.
  const QString sheets = dir.file("blad.xlsx");
  writeWorkbook(sheets, {{"Blad1", rows}, {"Summa", {{"#1"}}}});
  // The fixes are in the first sheet and the padding in the second, so a count of only the sheet
  // being read would let the workbook through.
  padSheet(sheets, qint64(TzkFITPosM::MaxWorkbookBytes), "xl/worksheets/sheet2.xml");
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, "Kan ej läsa arbetsboken " + QDir::toNativeSeparators(sheets) +
                                     ": det som läses ur arkivet packas upp till ");
  EXPECT_EQ(items.BuildFIT(sheets), 0);
}

namespace {
// A Followit sheet of one collar with fixes from row 2 to lastRow; `more` adds to it before it is closed.
void writeFollowitRows(const QString &book, lxw_row_t lastRow,
                       const std::function<void(lxw_workbook *, lxw_worksheet *)> &more = {}) {
  lxw_workbook *wb = workbook_new(book.toUtf8().constData());
  // A failure here leaves only this helper, and the calling test goes on; it then fails on the
  // number of fixes read.
  ASSERT_TRUE(wb);
  lxw_worksheet *ws = workbook_add_worksheet(wb, "Blad1");
  worksheet_write_string(ws, 0, 0, "Halsband", nullptr);
  worksheet_write_string(ws, 0, 1, "FIT-1", nullptr);
  const char *header[] = {"Datum", "Tid", "Latitud", "Longitud"};
  for (int c = 0; c < 4; ++c) worksheet_write_string(ws, 1, lxw_col_t(c), header[c], nullptr);
  // Rows count from 0 and the data starts in row 2, so the sheet holds lastRow - 1 fixes. They are
  // all alike, which is no hindrance, since reading does not drop duplicates.
  for (lxw_row_t r = 2; r <= lastRow; ++r) {
    worksheet_write_string(ws, r, 0, "2021-07-01", nullptr);
    worksheet_write_string(ws, r, 1, "12:00:00", nullptr);
    worksheet_write_number(ws, r, 2, 66.5, nullptr);
    worksheet_write_number(ws, r, 3, 18.25, nullptr);
  }
  if (more) more(wb, ws);
  // workbook_close writes the file and frees the workbook with its sheets and formats, so `more`
  // has to run before it and may not keep the pointers.
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
}
}  // namespace

TEST_F(FITPos, AWorkbookLongerThanTheRowsReadStopsThereWithAWarning) {
  const QString book = dir.file("lang %1.xlsx");  // a name the message must take as it stands
  // Rows 2 to 65,536 make 65,535 fixes, and the four in rows 65,537 to 65,540 are left unread. The
  // message speaks of row 65537 because it counts from 1, as a spreadsheet shows it.
  writeFollowitRows(book, 65540);  // the readers look at rows up to 65,536
  const int read = TzkFITPosM::MaxWorkbookRow - 1;  // rows 2 to 65,536
  // No message is scripted yet at this point; the warning belongs to the full read, after the
  // check setting is off.
  items.SetCheckOnly(true);  // the recognition pass reads as far and tells nothing
  EXPECT_EQ(items.BuildFIT(book), read);
  items.SetCheckOnly(false);
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, "Arbetsboken " + QDir::toNativeSeparators(book) +
                                     " är för lång: läsningen stannade vid rad 65537, och raderna efter den lästes inte in.");
  EXPECT_EQ(items.BuildFIT(book), read);
  EXPECT_EQ(items.Source(), "Followit");
}

TEST_F(FITPos, RowsAfterTheLastRowLookedAtThatHoldNothingThereAreNoCause) {
  const QString book = dir.file("mall.xlsx");
  // A template's coloured rows, and a note beyond the last column looked at.
  writeFollowitRows(book, 65536, [](lxw_workbook *wb, lxw_worksheet *ws) {
    lxw_format *fill = workbook_add_format(wb);
    format_set_bg_color(fill, 0xFFFF00);
    // Setting a row gives it a height and a colour without any value in its cells, so such rows
    // exist in the file but hold no fix.
    for (lxw_row_t r = 65537; r <= 66000; ++r) worksheet_set_row(ws, r, 15, fill);
    worksheet_write_string(ws, 65700, 51, "anteckning", nullptr);
  });
  EXPECT_EQ(items.BuildFIT(book), TzkFITPosM::MaxWorkbookRow - 1);  // every fix, and no word of rows left
}

TEST_F(FITPos, ACollarNameFromACellIsCutToWhatAFileNameHolds) {
  // A cell as long as a workbook holds, and a text export's id of a megabyte in two-byte letters.
  const std::string longCell(32767, 'x');
  const QString book = dir.file("namn.xlsx");
  writeWorkbook(book, {{"Blad1",
                        {{"Halsband", longCell.c_str()},
                         {"Datum", "Tid", "Latitud", "Longitud"},
                         {"@2021-07-01", "@12:00:00", "#66.5", "#18.25"}}}});
  ASSERT_EQ(items.BuildFIT(book), 1);
  EXPECT_EQ(items.Name(), QString(TzkFITPosM::MaxNameBytes, u'x'));
  EXPECT_EQ(items.Items(0).Id, items.Name());
  // Common file systems allow 255 bytes for a name. The test asks for 18 bytes to spare, with the
  // dates and ending already added to the collar's name.
  EXPECT_LE(items.OutputFileName().toUtf8().size(), 255 - 18);

  const QString id(1 << 20, u'ä');
  const QString csv = write("lang.csv", "Name;Serial no;Event Date;Lat;Lng\n" + id.toUtf8() + ";1;2021-03-15 06:05:00;66;18\n");
  ASSERT_EQ(items.BuildCSV(csv), 1);
  // The bound counts bytes and "ä" takes two in UTF-8, so half as many letters fit. A bound in
  // letters would let a name of twice the length through.
  EXPECT_EQ(items.Name(), QString(TzkFITPosM::MaxNameBytes / 2, u'ä'));
  EXPECT_EQ(items.Names(), QStringList{items.Name()});
  // The fixes carry the cut name as their id, so choosing by it must still find them; the single
  // shape below shows that it does.
  items.SetName(items.Name());
  const QString out = dir.file(items.OutputFileName());
  ASSERT_TRUE(items.Save(out, false));
  EXPECT_EQ(shapes(out).size(), 1u);
  // A letter outside the basic plane is never cut in half.
  const QString deer = QStringLiteral("\U0001F98C");  // four bytes
  // Six bytes are left. The first deer takes four, and the second does not fit into the remaining
  // two, so it goes whole. In a QString it is a pair of units, and half a pair would be no valid
  // text.
  const QString nearly(TzkFITPosM::MaxNameBytes - 6, u'x');
  EXPECT_EQ(zkFITPosText::CapName(nearly + deer + deer + deer), nearly + deer);
}

TEST_F(FITPos, ATextExportAboveTheBoundIsRefusedWithoutBeingRead) {
  const QString path = write("stor %1.csv", "date;time;lat;lon;additional\n2021-03-14;06:05:00;66.5;18.25;x\n");
  {
    // The block closes the file before it is read. The extra byte takes it just past the bound.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.resize(TzkFITPosM::MaxTextBytes + 1));  // sparse: no disc for the rest
  }
  items.SetCheckOnly(true);
  EXPECT_EQ(items.BuildCSV(path), 1);  // recognising it reads its first bytes only
  items.SetCheckOnly(false);
  try {
    items.BuildCSV(path);
    ADD_FAILURE() << "the export was read";
  } catch (const Exception &e) {
    // The size is rounded up: one byte over 256 MB is told as 257, since "256 MB, more than 256
    // MB" would make no sense. The name contains %1, which must come through unchanged.
    EXPECT_EQ(e.Message(), "Kan ej läsa filen " + QDir::toNativeSeparators(path) +
                               ": den är på 257 MB, mer än de 256 MB som en export får vara");
  }
  // The fix found by the recognising read is gone as well, so a refused file leaves an empty list.
  EXPECT_EQ(items.Count(), 0);
}
