// The program-wide date-time texts and the time-zone conversion.
#include <gtest/gtest.h>

#include "core/zkDateTime.h"
#include "core/zkDefs.h"
#include "TestSupport.h"

#include <QLocale>

#include <ctime>
#include <optional>
#include <string>

using mirvalo::test::ScopedLocale;
using mirvalo::test::ScopedTZ;

namespace {

TDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return zkDateTime::FromQt(QDate(y, mo, d), QTime(h, mi, s));
}

}  // namespace

TEST(DateTime, TDateTimeCountsDaysSince18991230) {
  EXPECT_DOUBLE_EQ(at(1899, 12, 30), 0.0);
  EXPECT_DOUBLE_EQ(at(1900, 1, 1, 12), 2.5);
  EXPECT_DOUBLE_EQ(at(2021, 10, 11), 44480.0);
  EXPECT_EQ(zkDateTime::ToQt(44480.75), QDateTime(QDate(2021, 10, 11), QTime(18, 0)));
  // A value a hair below midnight rounds to the next day, not to 24:00 of this one.
  EXPECT_EQ(zkDateTime::ToQt(44480.0 - 1e-10), QDateTime(QDate(2021, 10, 11), QTime(0, 0)));
}

TEST(DateTime, TextsAreTheSameInEveryLocale) {
  struct Case {
    const char *text;
    TDateTime expected;
  };
  const Case cases[] = {
      {"2021-10-11 14:05:09", at(2021, 10, 11, 14, 5, 9)},
      {"2021/10/11 14-05-09", at(2021, 10, 11, 14, 5, 9)},
      {"2021:10:11", at(2021, 10, 11)},
      {"2021-10-11", at(2021, 10, 11)},
      {"2021-1-5 7:03", at(2021, 1, 5, 7, 3)},
      {"  2021-10-11 14:05:09  ", at(2021, 10, 11, 14, 5, 9)},
      {"", 0},
      {"abc", 0},
      {"11-10-2021", 0},          // not year-month-day
      {"2021-13-01", 0},          // no such month
      {"2021-02-30", 0},          // no such day
      {"2021-10-11 25:00:00", 0}, // no such hour
      {"2021-10-11 klockan", 0},
      {"00-00-00", 0},
  };
  for (const QLocale &locale : {QLocale(QLocale::Swedish, QLocale::Sweden), QLocale(QLocale::English, QLocale::UnitedStates)}) {
    ScopedLocale scoped(locale);
    SCOPED_TRACE(locale.name().toStdString());
    for (const Case &c : cases) {
      SCOPED_TRACE(c.text);
      EXPECT_DOUBLE_EQ(TzkDefs::StringToDateTime(QString::fromUtf8(c.text)), c.expected);
    }
    EXPECT_EQ(TzkDefs::TimeAsString(at(2021, 10, 11, 9, 5, 0)), "2021-10-11 09:05:00");
    EXPECT_EQ(TzkDefs::TimeAsString(at(987, 3, 4, 23, 59, 59)), "0987-03-04 23:59:59");
    EXPECT_DOUBLE_EQ(TzkDefs::StringToTime("14-05-09"), TzkDefs::StringToTime("14:05:09"));
    EXPECT_NEAR(TzkDefs::StringToTime("14:05:09"), (14 * 3600 + 5 * 60 + 9) / 86400.0, 1e-9);
    EXPECT_DOUBLE_EQ(TzkDefs::StringToTime("2021-10-11 14:05"), 0.0);  // the date's "-" turned into ":"
    EXPECT_DOUBLE_EQ(TzkDefs::StringToTime(""), 0.0);
  }
  // Round trip through the text.
  const TDateTime t = at(2024, 2, 29, 23, 59, 58);
  EXPECT_DOUBLE_EQ(TzkDefs::StringToDateTime(TzkDefs::TimeAsString(t)), t);
}

// The raising reader of position times: the forms that read, and texts that must not read as a
// date alone or as day zero.
TEST(DateTime, PositionTimeTextsReadOrRaise) {
  const TDateTime minute = at(2021, 3, 14, 6, 5);
  for (const char *text : {"2021-03-14 06:05:00", "2021/03/14 06:05:00", "2021-03-14 06:05", "2021/3/14 6:05",
                           "2021-03-14 06-05-00", "2021:03:14 06:05"}) {
    SCOPED_TRACE(text);
    EXPECT_DOUBLE_EQ(zkDateTime::PosDBStringToDateTime(QString::fromUtf8(text)), minute);
  }
  EXPECT_DOUBLE_EQ(zkDateTime::PosDBStringToDateTime("2021-03-14"), at(2021, 3, 14));
  EXPECT_DOUBLE_EQ(zkDateTime::PosDBStringToDateTime("1899-12-30"), 0.0);
  for (const char *text : {"", "abc", "2021-03-14 xx", "06:05", "2021-02-30"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(zkDateTime::PosDBStringToDateTime(QString::fromUtf8(text)), zkDateTime::EConvertError);
  }
  EXPECT_EQ(zkDateTime::UTFDecode(QString::fromUtf8("älg åb Zz9")), QString::fromUtf8("äLG åB ZZ9"));
}

TEST(DateTime, StampsAreZeroPadded) {
  const QDateTime t(QDate(2021, 3, 4), QTime(5, 6, 7));
  EXPECT_EQ(zkDateTime::TimeStamp(t, QLatin1Char('.')), "20210304.050607");
  EXPECT_EQ(zkDateTime::TimeStamp(t, QLatin1Char('_')), "20210304_050607");
  EXPECT_EQ(TzkDefs::OutPutTimeStamp().size(), 15);
}

TEST(DateTime, ConversionFollowsDaylightSavingExactly) {
  const QTimeZone stockholm("Europe/Stockholm");
  ASSERT_TRUE(stockholm.isValid());
  struct Case {
    TDateTime utc;
    TDateTime local;
  };
  const Case cases[] = {
      {at(2021, 1, 15, 12), at(2021, 1, 15, 13)},           // winter: +1
      {at(2021, 7, 15, 12), at(2021, 7, 15, 14)},           // summer: +2
      {at(2021, 3, 28, 0, 59, 59), at(2021, 3, 28, 1, 59, 59)},  // last second before the spring change
      {at(2021, 3, 28, 1, 0, 0), at(2021, 3, 28, 3, 0, 0)},      // the clock jumps 02:00 -> 03:00
      {at(2021, 10, 30, 23, 30), at(2021, 10, 31, 1, 30)},  // the evening before the autumn change
      {at(2021, 10, 31, 1, 30), at(2021, 10, 31, 2, 30)},   // after the change, +1 again
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(TzkDefs::TimeAsString(c.utc).toStdString());
    EXPECT_EQ(TzkDefs::TimeAsString(zkDateTime::UtcToLocal(c.utc, stockholm)), TzkDefs::TimeAsString(c.local));
    EXPECT_EQ(TzkDefs::TimeAsString(zkDateTime::LocalToUtc(c.local, stockholm)), TzkDefs::TimeAsString(c.utc));
  }
  // A local time the spring change skips is read with the offset before the change.
  EXPECT_EQ(TzkDefs::TimeAsString(zkDateTime::LocalToUtc(at(2021, 3, 28, 2, 30), stockholm)), "2021-03-28 01:30:00");

  // The definitions object's conversion uses the process's own zone.
  ScopedTZ tz("Europe/Stockholm");
  EXPECT_EQ(TzkDefs::TimeAsString(TzkDefs::TimeGMT2Local(at(2021, 7, 15, 12))), "2021-07-15 14:00:00");
  EXPECT_EQ(TzkDefs::TimeAsString(TzkDefs::TimeLocal2GMT(at(2021, 1, 15, 13))), "2021-01-15 12:00:00");
  // The universal time now, made local, lies between two readings of the local clock.
  auto text = [](TDateTime t) { return TzkDefs::TimeAsString(t).toStdString(); };
  const std::string before = text(zkDateTime::FromQt(QDateTime::currentDateTime()));
  const std::string now = text(TzkDefs::TimeGMT2Local(TzkDefs::NowAsGMT()));
  const std::string after = text(zkDateTime::FromQt(QDateTime::currentDateTime()));
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
}
