// GPS transfer records and degree-minute texts.
#include <gtest/gtest.h>

#include "core/zkCoords.h"

#include <QRegularExpression>

// The number is degrees times 100 plus minutes: 6712.5 is 67 degrees and 12.5 minutes, 67 + 12.5 /
// 60 = 67.2083. The sign covers both parts, and empty or unreadable text gives 0.
TEST(DegMinText, ReadsDegreesAndMinutes) {
  struct Case {
    const char *text;
    double degrees;
  };
  const Case cases[] = {
      {"6712.5000", 67.208333333333333}, {"6712,5", 67.208333333333333}, {" 1830.0 ", 18.5},
      {"", 0}, {"abc", 0}, {"  ", 0}, {"-6712.5", -67.208333333333333}, {"30", 0.5},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_NEAR(DegMinTextToDegrees(QString::fromUtf8(c.text)), c.degrees, 1e-12);
  }
}

namespace {

// Builds a record in the order type, name, latitude, longitude, month, day, year, hour, minute,
// second, description. It is padded with empty fields or cut from the end to reach the wanted
// count.
QStringList waypoint(int fieldCount, const QString &type = QStringLiteral("W")) {
  QStringList f = {type, QStringLiteral("Stuga"), QStringLiteral("67.0892"), QStringLiteral("19.3029"),
                   QStringLiteral("3"), QStringLiteral("7"), QStringLiteral("2021"), QStringLiteral("9"),
                   QStringLiteral("5"), QStringLiteral("0"), QStringLiteral("  Vid sjön  ")};
  while (f.size() < fieldCount) f << QString();
  while (f.size() > fieldCount) f.removeLast();
  return f;
}

}  // namespace

TEST(GPSPoint, NewPointIsUnsetAndStampedNow) {
  // Unset coordinates hold MinDouble, while the time parts are filled and padded from the start.
  const TGPSPoint p;
  EXPECT_EQ(p.RT90().E(), MinDouble);
  EXPECT_EQ(p.WGS84().GH(), MinDouble);
  EXPECT_TRUE(p.Name().isEmpty());
  EXPECT_EQ(p.Year().size(), 4);
  for (const QString &s : {p.Month(), p.Day(), p.Hour(), p.Min(), p.Sec()}) EXPECT_EQ(s.size(), 2);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                  .match(p.DateTime()).hasMatch());
}

TEST(GPSPoint, ReadsAWaypoint) {
  TGPSPoint p;
  QStringList f = waypoint(15);
  // A waypoint has its height in field 14, since field 10 holds the description.
  f[14] = QStringLiteral("250.5");
  ASSERT_TRUE(p.Assign(f));
  EXPECT_EQ(p.PType(), QStringLiteral("W"));
  EXPECT_EQ(p.Name(), QStringLiteral("Stuga"));
  EXPECT_EQ(p.Desc(), QStringLiteral("Vid sjön"));
  EXPECT_DOUBLE_EQ(p.WGS84().Lat(), 67.0892);
  EXPECT_DOUBLE_EQ(p.WGS84().Long(), 19.3029);
  EXPECT_EQ(p.WGS84().GH(), 250.5);
  EXPECT_EQ(p.DateTime(), QStringLiteral("2021-03-07 09:05:00"));
}

TEST(GPSPoint, WaypointHeights) {
  struct Case {
    int fields;
    const char *height;
    double expected;
  };
  // A missing or unreadable height gives 0 and the record is still accepted. So does 12345, while
  // 10000 is kept, so the upper limit lies between them.
  const Case cases[] = {{14, "", 0}, {15, "12345", 0}, {15, "250.5", 250.5}, {15, "x", 0}, {15, "10000", 10000}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.height);
    TGPSPoint p;
    QStringList f = waypoint(c.fields);
    if (c.fields > 14) f[14] = QString::fromUtf8(c.height);
    ASSERT_TRUE(p.Assign(f));
    EXPECT_EQ(p.WGS84().GH(), c.expected);
  }
}

TEST(GPSPoint, ReadsTrackPointsWithHeightInField10) {
  TGPSPoint p;
  QStringList f = waypoint(11, QStringLiteral("T"));
  // In a track point the field that describes a waypoint is the height, so the description must
  // end up empty.
  f[10] = QStringLiteral("512.25");
  ASSERT_TRUE(p.Assign(f));
  EXPECT_EQ(p.WGS84().GH(), 512.25);
  EXPECT_TRUE(p.Desc().isEmpty());
  f[0] = QStringLiteral("N");
  EXPECT_TRUE(p.Assign(f));
}

TEST(GPSPoint, RefusesShortUnknownOrUnreadableRecords) {
  TGPSPoint p;
  EXPECT_FALSE(p.Assign(waypoint(10, QStringLiteral("w"))));
  EXPECT_EQ(p.PType(), QStringLiteral("W"));  // a short record still upper-cases the type
  // Eleven fields pass the length test, but a lower-case w is then an unknown type and is stored
  // as it came.
  EXPECT_FALSE(p.Assign(waypoint(11, QStringLiteral("w"))));
  EXPECT_EQ(p.PType(), QStringLiteral("w"));

  QStringList f = waypoint(11);
  f[3] = QStringLiteral("öst");
  TGPSPoint q;
  // Fields are stored as they are read, so a refused record can leave the point half changed; go
  // by the result before using it.
  EXPECT_FALSE(q.Assign(f));
  EXPECT_DOUBLE_EQ(q.WGS84().Lat(), 67.0892);  // the latitude read stays
  EXPECT_FALSE(q.Assign(QStringList()));
}

namespace {

// Sets the time parts from year down to second. The list must hold six texts, as it is indexed
// without a test.
void stamp(TGPSPoint &p, const QStringList &ymdhms) {
  p.SetYear(ymdhms[0]);
  p.SetMonth(ymdhms[1]);
  p.SetDay(ymdhms[2]);
  p.SetHour(ymdhms[3]);
  p.SetMin(ymdhms[4]);
  p.SetSec(ymdhms[5]);
}

}  // namespace

TEST(GPSPoint, DateTimePadsWithZeros) {
  TGPSPoint p;
  stamp(p, {"21", "3", "7", "9", "5", "0"});
  // Padding only adds zeros: year 21 becomes 0021 and is not moved into a century.
  EXPECT_EQ(p.DateTime(), QStringLiteral("0021-03-07 09:05:00"));
}

TEST(GPSPoint, TextFormsKeepNamesAndUsePointDecimals) {
  TGPSPoint p;
  p.SetPType(QStringLiteral("W"));
  p.SetName(QStringLiteral("Gärde, norra"));
  p.SetDesc(QStringLiteral("1,5 km"));
  p.RT90() = TEN(1651768.8034, 7449142.4906, 312.5);
  stamp(p, {"2021", "03", "07", "09", "05", "00"});
  // Coordinates are rounded to three decimals, 7449142.4906 to 7449142.491, and a semicolon also
  // ends the last field. The commas in the name and description are left alone.
  EXPECT_EQ(p.AsString(), QStringLiteral("W;Gärde, norra;1651768.803;7449142.491;312.500;"
                                         "2021-03-07 09:05:00;1,5 km;"));
  QStringList f = {QStringLiteral("old")};
  // The list is replaced, not added to, so the old entry is gone. This form splits the time into
  // six items and has no description.
  p.AsWPStringList(f);
  EXPECT_EQ(f, (QStringList{"W", "Gärde, norra", "1651768.803", "7449142.491", "312.500", "2021", "03",
                            "07", "09", "05", "00"}));
}
