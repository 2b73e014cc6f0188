/*
 * Tests the season calendar: its dates, periods and seasons, the years that hold them, and the
 * files it is kept in. Calendar tests start from a TzkMinaAr, which comes with a normal year, add
 * specific years with addYear and change stops or activity. They then call UpDate, which moves the
 * start of a season to the day after the stop before it, and look at starts, lookups and Check.
 * File tests write XML to a temporary folder, load it through TzkSameByarAr and compare what it
 * holds afterwards with the default calendar's eight seasons or with the file.
 */
#include "core/zkDateTime.h"
#include "core/zkLanguage.h"
#include "plan/zkArstider.h"
#include "plan/zkMinaAr.h"
#include "MinaArTestSupport.h"
#include "PlanTestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

using mirvalo::test::addYear;
using mirvalo::test::day;
using mirvalo::test::season;
using mirvalo::test::TempDir;
using mirvalo::test::text;

// Month names of the calendar follow the program's language, whatever the system's locale.
TEST(MinaArMonths, SeasonTextsNameTheirMonthsInTheProgramsLanguage) {
  // German differs from both languages tested: a month taken from the system would read Dez or Mai
  // and match neither row.
  mirvalo::test::ScopedLocale system(QLocale(QLocale::German, QLocale::Germany));
  const TzkLang before = zkProgramLanguage();
  // The program's language outlives this test, so it is put back together with its texts; the loop
  // below passes an empty set of texts.
  mirvalo::test::AtScopeEnd restore([before] { TzkLanguage().LanguageSet(before, TzkLanguage::Texts(before), true); });
  // This local hides the helper function season for the rest of the test.
  TzkMinArstid season;
  season.SetActive(true);
  // The relative year -1 is not part of the cell's text, which shows month, day and an arrow.
  season.Period().Start() = TzkMittDatum(-1, 12, 11);
  const TzkArstid spring(atVar, QStringLiteral("Vår"), QStringLiteral("Var"), 1, 5, 16, 6, 14);
  const struct {
    TzkLang Lang;
    const char *Cell, *Dates;
  } cases[] = {{blSwedish, "dec. 11 ->", "Vår: 16 maj - 14 juni"}, {blEnglish, "Dec 11 ->", "Vår: 16 May - 14 Jun"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(int(c.Lang));
    TzkLanguage().LanguageSet(c.Lang, {}, true);
    EXPECT_EQ(season.Format4Cell(), QString::fromUtf8(c.Cell));
    EXPECT_EQ(spring.DateString(), QString::fromUtf8(c.Dates));
  }
}

namespace {

QString nameAt(const TzkMinaAr &ar, int y, int m, int d) {
  const TzkMinArstid *at = ar.DateTime2Arstid(day(y, m, d));
  return at ? at->ArsTidNamn() : QStringLiteral("<none>");
}

// A file that cannot be opened gives the same empty array as an empty file. The save test
// therefore checks how the saved text begins before it compares two files, or two failed reads
// would count as equal.
QByteArray readAll(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A calendar file of one normal year with the given seasons (each "<Aktiv>,<Arstid>").
QByteArray calendarFile(const QString &sameBy, const QStringList &seasons, bool declaration = true) {
  // Without the declaration the text starts at the root element, which Load is expected to ignore
  // as a file of another kind.
  QByteArray xml = declaration ? "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n" : "";
  xml += "<TzkSameByarAr><TzkMinaAr><SameBy>" + sameBy.toUtf8() + "</SameBy><SameByNamn/>";
  xml += "<TzkMittAr><Ar>-1</Ar>";
  for (const QString &s : seasons) {
    // An entry must hold its comma, since both parts are indexed.
    const QStringList parts = s.split(u',');
    // The seasons differ in Aktiv and Arstid alone. They share one period, and the name is wrong
    // on purpose ("fel namn"), so a test can tell whether a name came from the file or from the
    // number.
    xml += "<TzkMinArstid><Aktiv>" + parts[0].toUtf8() + "</Aktiv><Arstid>" + parts[1].toUtf8() +
           "</Arstid><ArstidNamn>fel namn</ArstidNamn><Ar>-1</Ar>"
           "<TzkMittDatumStart><Ar>0</Ar><Manad>3</Manad><Dag>1</Dag></TzkMittDatumStart>"
           "<TzkMittDatumStopp><Ar>0</Ar><Manad>5</Manad><Dag>31</Dag></TzkMittDatumStopp></TzkMinArstid>";
  }
  // The extra year -2 has no seasons and must be dropped on loading: tests that load this file
  // expect one year, not two.
  xml += "</TzkMittAr><TzkMittAr><Ar>-2</Ar></TzkMittAr></TzkMinaAr></TzkSameByarAr>\n";
  return xml;
}

}  // namespace

// The number -1 has two uses here. As the year of a TzkMittAr it marks the normal year; inside a
// date it is the year before the relative year 0. Förvinter stops on 0-12-10, so Vinter starts the
// day after it, one year back: -1-12-11.
TEST(MinaAr, DefaultCalendarClosesTheNormalYearIntoACycle) {
  TzkMinaAr cal;
  ASSERT_EQ(cal.Count(), 1);
  ASSERT_NE(cal.NormalAr(), nullptr);
  const TzkMittAr &normal = *cal.NormalAr();
  EXPECT_TRUE(normal.IsNormalAr());
  EXPECT_EQ(cal.SameBy(), nullptr);
  struct Row {
    const char *Name, *Start, *Stop;
  };
  // Vårvinter starts on 29 February: the relative year 0 counts as a leap year.
  const Row rows[] = {{"Vinter", "-1-12-11", "0-2-28"},   {"Vårvinter", "0-2-29", "0-4-15"},
                      {"Vår", "0-4-16", "0-5-15"},        {"Försommar", "0-5-16", "0-6-15"},
                      {"Sommar", "0-6-16", "0-7-15"},     {"Sensommar", "0-7-16", "0-9-15"},
                      {"Höst", "0-9-16", "0-10-31"},      {"Förvinter", "0-11-1", "0-12-10"}};
  // An assertion, because the loop below reads eight items by index.
  ASSERT_EQ(normal.Count(), 8);
  for (int i = 0; i < 8; ++i) {
    const TzkMinArstid *at = normal.ItemsGet(i);
    SCOPED_TRACE(rows[i].Name);
    EXPECT_EQ(at->ArsTidNamn(), QString::fromUtf8(rows[i].Name));
    EXPECT_TRUE(at->Active());
    EXPECT_EQ(at->MittAr(), &normal);
    EXPECT_EQ(text(at->Period().Start()), QString::fromLatin1(rows[i].Start));
    EXPECT_EQ(text(at->Period().Stopp()), QString::fromLatin1(rows[i].Stop));
  }
  EXPECT_EQ(text(normal.Period().Start()), QStringLiteral("-1-12-11"));
  EXPECT_EQ(text(normal.Period().Stopp()), QStringLiteral("0-12-10"));

  // The moments lie on both sides of the season borders, in a leap year and a common one. In 2021
  // there is no 29 February, yet 1 March must already be Vårvinter and 28 February still Vinter.
  const struct {
    int M, D;
    const char *Name;
  } moments[] = {{12, 10, "Förvinter"}, {12, 11, "Vinter"}, {1, 1, "Vinter"},     {2, 28, "Vinter"},
                 {3, 1, "Vårvinter"},   {4, 15, "Vårvinter"}, {4, 16, "Vår"}};
  for (const auto &m : moments)
    for (int y : {2020, 2021})
      EXPECT_EQ(nameAt(cal, y, m.M, m.D), QString::fromUtf8(m.Name)) << y << "-" << m.M << "-" << m.D;
  // This day exists in 2020 but not in 2021, so it is tested outside the loop.
  EXPECT_EQ(nameAt(cal, 2020, 2, 29), QString::fromUtf8("Vårvinter"));
}

TEST(MinaAr, SpecificYearsTakeTheirLeapDayAndChainToTheYearBefore) {
  TzkMinaAr cal;
  TzkMittAr *y2020 = addYear(cal, 2020);
  // The calendar has no year 2019, so 2020 follows on from the normal year's last stop, 10
  // December, and starts on 2019-12-11.
  cal.UpDate();
  EXPECT_EQ(text(y2020->Period().Start()), QStringLiteral("2019-12-11"));
  EXPECT_EQ(text(y2020->Period().Stopp()), QStringLiteral("2020-12-10"));
  EXPECT_EQ(text(season(*y2020, QString::fromUtf8("Vårvinter"))->Period().Start()), QStringLiteral("2020-2-29"));

  // 2020's Förvinter stops earlier: 2021's Vinter follows it.
  TzkMittAr *y2021 = addYear(cal, 2021);
  // Changing a stop does not move the season after it; the next UpDate does. With Förvinter ending
  // on 5 December 2020, both Vinter of 2021 and the year 2021 itself start on 6 December 2020.
  season(*y2020, QString::fromUtf8("Förvinter"))->Period().Stopp() = TzkMittDatum(2020, 12, 5);
  cal.UpDate();
  EXPECT_EQ(text(season(*y2021, QString::fromUtf8("Vårvinter"))->Period().Start()), QStringLiteral("2021-3-1"));
  EXPECT_EQ(text(season(*y2021, QStringLiteral("Vinter"))->Period().Start()), QStringLiteral("2020-12-6"));
  EXPECT_EQ(text(y2021->Period().Start()), QStringLiteral("2020-12-6"));
  EXPECT_EQ(cal.Check(), QString());

  // The specific year that holds a moment decides; outside them the normal year does.
  EXPECT_EQ(nameAt(cal, 2020, 12, 6), QStringLiteral("Vinter"));
  EXPECT_EQ(nameAt(cal, 2020, 12, 5), QString::fromUtf8("Förvinter"));
  EXPECT_EQ(nameAt(cal, 2019, 12, 5), QString::fromUtf8("Förvinter"));
  // The year 2021 ends on 10 December 2021, so the normal year decides here, and its Förvinter
  // lasts to 10 December. The same day in 2020 was Vinter because 2021 had already begun.
  EXPECT_EQ(nameAt(cal, 2022, 12, 6), QString::fromUtf8("Förvinter"));
}

TEST(MinaAr, AStopOnNewYearsEveIsFollowedByTheFirstOfJanuaryOfTheNextYear) {
  TzkMinaAr cal;
  TzkMittAr *y2020 = addYear(cal, 2020);
  TzkMittAr *y2021 = addYear(cal, 2021);
  season(*y2020, QString::fromUtf8("Förvinter"))->Period().Stopp() = TzkMittDatum(2020, 12, 31);
  season(*y2021, QStringLiteral("Vinter"))->Period().Stopp() = TzkMittDatum(2021, 2, 28);
  // Sommar becomes the last active season and also ends on New Year's Eve; the three seasons after
  // it are switched off so that none has to start beyond it.
  season(*y2021, QStringLiteral("Sommar"))->Period().Stopp() = TzkMittDatum(2021, 12, 31);
  for (const char *later : {"Sensommar", "Höst", "Förvinter"}) season(*y2021, QString::fromUtf8(later))->SetActive(false);
  cal.UpDate();
  // The step from 31 December has to carry into the next year: 2020-12-31 is followed by 2021-1-1,
  // not by 2020-1-1.
  EXPECT_EQ(text(season(*y2021, QStringLiteral("Vinter"))->Period().Start()), QStringLiteral("2021-1-1"));
  EXPECT_EQ(cal.Check(), QString());
  EXPECT_EQ(nameAt(cal, 2021, 1, 1), QStringLiteral("Vinter"));
  // 2020's Vinter (from December 2019) shares these days of the month, not the date.
  EXPECT_EQ(nameAt(cal, 2020, 12, 31), QString::fromUtf8("Förvinter"));
}

TEST(MinaAr, YearsSortNormalFirstThenNewestFirst) {
  // std::next_permutation reaches all six orders only when it starts from the ascending one, so
  // these years must stay sorted.
  std::array<int, 3> order{-1, 2019, 2021};
  do {
    TzkMinaAr cal;
    // Removes the default normal year, which would otherwise stand beside the -1 added below and
    // make the count four.
    cal.Clear();
    for (int y : order) cal.Add(std::make_unique<TzkMittAr>(y));
    ASSERT_EQ(cal.Count(), 3);
    EXPECT_EQ(cal.ItemsGet(0)->Ar(), -1);
    EXPECT_EQ(cal.ItemsGet(1)->Ar(), 2021);
    EXPECT_EQ(cal.ItemsGet(2)->Ar(), 2019);
    EXPECT_EQ(cal.FindAr(2019), cal.ItemsGet(2));
    // A year that is not in the calendar falls back to the normal year; without a normal year, as
    // in onlySpecific below, the result is null.
    EXPECT_EQ(cal.FindAr(2020), cal.NormalAr());
    EXPECT_EQ(cal.ItemsGet(1)->MinaAr(), &cal);
  } while (std::next_permutation(order.begin(), order.end()));

  TzkMinaAr onlySpecific;
  onlySpecific.Clear();
  onlySpecific.Add(std::make_unique<TzkMittAr>(2020));
  EXPECT_EQ(onlySpecific.NormalAr(), nullptr);
  EXPECT_EQ(onlySpecific.FindAr(2019), nullptr);
}

TEST(MinaAr, DatesKnowTheirMonthsAndTheirLimits) {
  // A month outside 1 to 12 gets 30 days instead of an error. Of the relative years, 0 has a leap
  // day and -1 has none. Read as a whole, 66436 would be a leap year, since it divides by 4 and
  // not by 100, so that row tells the two readings apart.
  const struct {
    int Y, M, Expected;
  } lengths[] = {{2021, 1, 31}, {2021, 4, 30}, {2021, 2, 28}, {2020, 2, 29}, {0, 2, 29},    {-1, 2, 28},
                 {1900, 2, 28}, {2000, 2, 29}, {1, 2, 28},    {2021, 13, 30}, {2021, -1, 30},
                 // The rule reads the low 16 bits: 66436 is 900 there, which is no leap year.
                 {66436, 2, 28}};
  for (const auto &c : lengths) EXPECT_EQ(TzkMittDatum(c.Y, c.M, 1).ManadsDagar(), c.Expected) << c.Y << "-" << c.M;

  // The month is judged before the day: 2021-13-40 has both wrong and reports the month. The text
  // handed to Check becomes part of the message, and the relative year -1 is accepted.
  const struct {
    int Y, M, D;
    const char *Message;
  } checks[] = {{2021, 13, 40, "Ogiltig Fr o m månad"}, {2021, 0, 1, "Ogiltig Fr o m månad"},
                {2021, 2, 30, "Ogiltig Fr o m dag"},    {2021, 2, 29, "Ogiltig Fr o m dag"},
                {2021, 3, 0, "Ogiltig Fr o m dag"},     {2020, 2, 29, ""},
                {-1, 12, 31, ""}};
  for (const auto &c : checks)
    EXPECT_EQ(TzkMittDatum(c.Y, c.M, c.D).Check(QStringLiteral("Fr o m")), QString::fromUtf8(c.Message))
        << c.Y << "-" << c.M << "-" << c.D;

  // A period checks its start first, then its stop.
  TzkMinPeriod p;
  p.Start() = TzkMittDatum(2021, 3, 1);
  p.Stopp() = TzkMittDatum(2021, 2, 30);
  EXPECT_EQ(p.Check(), QStringLiteral("Ogiltig T o m dag"));
  // Takes over the period that just failed. Switched off, the season reports no fault for it, and
  // its cell says that it is not used.
  TzkMinArstid off;
  off.Period() = p;
  off.SetActive(false);
  EXPECT_EQ(off.Check(), QString());
  EXPECT_EQ(off.Format4Cell(), QStringLiteral("Används ej"));

  const struct {
    int M, D;
    bool After;
    const char *Expected;
  } moves[] = {{12, 31, true, "1-1"}, {2, 28, true, "3-1"}, {1, 1, false, "12-31"}, {3, 1, false, "2-28"}, {5, 20, true, "5-21"}};
  for (const auto &c : moves) {
    // These two set month and day and leave the year alone, even across New Year: the day after 31
    // December becomes 2021-1-1 in a date of 2021. Whoever calls them has to settle the year.
    TzkMittDatum d(2021, 0, 0);
    c.After ? d.SetDayAfter(c.M, c.D) : d.SetDayBefore(c.M, c.D);
    EXPECT_EQ(text(d), QStringLiteral("2021-") + QString::fromLatin1(c.Expected)) << c.M << "-" << c.D;
  }

  TzkMinPeriod q;
  q.Start() = TzkMittDatum(2021, 2, 31);
  q.Stopp() = TzkMittDatum(2021, 4, 30);
  // Asking for the start also corrects it: 31 February is cut to the month's last day and 28 is
  // written back into the period, as the next check shows.
  EXPECT_EQ(q.StartAsDate(), zkDateTime::FromQt(QDate(2021, 2, 28), QTime(0, 0)));
  EXPECT_EQ(q.Start().Dag(), 28);
  // The stop is the last millisecond of its day, so the whole day belongs to the period.
  EXPECT_EQ(q.StoppAsDate(), zkDateTime::FromQt(QDate(2021, 4, 30), QTime(23, 59, 59, 999)));
  // Relative years, a month 13 and a default-constructed date have no real moment; the result is
  // then 0, not an exception.
  for (const TzkMittDatum &bad : {TzkMittDatum(0, 2, 1), TzkMittDatum(-1, 1, 1), TzkMittDatum(2021, 13, 1), TzkMittDatum()}) {
    q.Stopp() = bad;
    EXPECT_EQ(q.StoppAsDate(), 0) << text(bad).toStdString();
  }
}

TEST(MinaAr, CheckNamesTheFirstFaultyYear) {
  {
    TzkMinaAr cal;
    ASSERT_NE(cal.NormalAr(), nullptr);
    // Five of the eight seasons go, which leaves three: one fewer than a normal year needs.
    for (const char *s : {"Vår", "Sommar", "Höst", "Förvinter", "Vinter"}) season(*cal.NormalAr(), QString::fromUtf8(s))->SetActive(false);
    cal.UpDate();
    EXPECT_EQ(cal.Check(), QString::fromUtf8("Normalåret ska minst ha fyra aktiva årstider"));
  }
  {
    TzkMinaAr cal;
    ASSERT_NE(cal.NormalAr(), nullptr);
    // Sommar now stops on 15 March, before its own start of 16 June; Check reports this as a year
    // that spans too long.
    season(*cal.NormalAr(), QStringLiteral("Sommar"))->Period().Stopp() = TzkMittDatum(0, 3, 15);
    cal.UpDate();
    EXPECT_EQ(cal.Check(), QString::fromUtf8("Normalåret spänner över för lång tid"));
  }
  {
    TzkMinaAr cal;
    TzkMittAr *ar = addYear(cal, 2021);
    // A specific year may do with a single active season, where the normal year needs four, so
    // every season has to go to bring out the message.
    for (int i = 0; i < ar->Count(); ++i) ar->ItemsGet(i)->SetActive(false);
    cal.UpDate();
    EXPECT_EQ(cal.Check(), QString::fromUtf8("2021 ska åtminstone ha en aktiv årstid"));
  }
  const struct {
    int StopYear, StopMonth;
    const char *Message;
  } spans[] = {{2022, 6, ""}, {2022, 7, "2021 spänner över för lång tid"}};
  for (const auto &c : spans) {
    // Vinter starts in December 2020: to June 2022 is 18 months, to July 19.
    TzkMinaAr cal;
    TzkMittAr *ar = addYear(cal, 2021);
    cal.UpDate();
    TzkMinArstid *last = ar->LastActive();
    ASSERT_NE(last, nullptr);
    // Set after UpDate and not followed by another, so Check judges the periods as they stand.
    last->Period().Stopp() = TzkMittDatum(c.StopYear, c.StopMonth, 10);
    EXPECT_EQ(cal.Check(), QString::fromUtf8(c.Message)) << c.StopMonth;
  }
}

TEST(MinaArFile, ReadsActivityAndSeasonsAsWrittenAndSkipsWhatItCannotTake) {
  mirvalo::test::PlanDefs defs;
  TempDir tmp;
  // Covers the spellings a file may hold: true counts in any mix of case, while "yes" gives an
  // inactive season, not an error. The sameby is written x1 but asked for as X1, so ids must match
  // without regard to case.
  const QString path = tmp.write(QStringLiteral("X1.arstider"),
                                 calendarFile(QStringLiteral("x1"), {"true,1", "yes,2", "TRUE,-5", "False,12"}));
  TzkSameByarAr byar;
  byar.Load(path, QStringLiteral("X1"));
  ASSERT_EQ(byar.Count(), 1);
  const TzkMinaAr &cal = *byar.ItemsGet(0);
  ASSERT_NE(cal.SameBy(), nullptr);
  EXPECT_EQ(cal.SameBy()->ExtId(), QStringLiteral("X1"));
  EXPECT_EQ(cal.SameByarAr(), &byar);
  // The year -2 is skipped; the file's season names give way to the table's.
  ASSERT_EQ(cal.Count(), 1);
  const TzkMittAr &ar = *cal.ItemsGet(0);
  ASSERT_EQ(ar.Count(), 4);
  const struct {
    bool Active;
    TArsTid At;
    const char *Name;
  } expected[] = {{true, atVinter, "Vinter"}, {false, atVarVinter, "Vårvinter"}, {true, atForVinter, "Förvinter"}, {false, atHost, "Höst"}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(ar.ItemsGet(i)->Active(), expected[i].Active) << i;
    EXPECT_EQ(ar.ItemsGet(i)->ArsTid(), expected[i].At) << i;
    EXPECT_EQ(ar.ItemsGet(i)->ArsTidNamn(), QString::fromUtf8(expected[i].Name)) << i;
  }

  // A calendar of another sameby is not taken.
  TzkSameByarAr other;
  other.Load(path, QStringLiteral("X2"));
  EXPECT_EQ(other.Count(), 0);
}

// The home area's id need not be one of the built-in samebyar: its file still replaces the
// calendar's years instead of adding a second normal year beside the default one.
TEST(MinaArFile, ACalendarOfAnUnlistedSamebyReplacesTheYearsItHad) {
  mirvalo::test::PlanDefs defs;
  TempDir tmp;
  const QString path = tmp.write(QStringLiteral("Q9.arstider"),
                                 calendarFile(QStringLiteral("Q9"), {"True,1", "True,2", "True,3", "True,4"}));
  TzkSameByarAr byar;
  // The calendar with the default year is there first, so Load has something to replace.
  byar.Add(std::make_unique<TzkMinaAr>());
  // The first round replaces the default year, the second the years of the round before. If Load
  // added instead, the count of calendars or years would grow.
  for (int load = 0; load < 2; ++load) {
    SCOPED_TRACE(load);
    byar.Load(path, QStringLiteral("Q9"));
    ASSERT_EQ(byar.Count(), 1);
    const TzkMinaAr &cal = *byar.ItemsGet(0);
    ASSERT_EQ(cal.Count(), 1);
    ASSERT_NE(cal.NormalAr(), nullptr);
    EXPECT_EQ(cal.NormalAr()->Count(), 4);
  }
}

TEST(MinaArFile, FilesOfAnotherKindChangeNothing) {
  mirvalo::test::PlanDefs defs;
  TempDir tmp;
  const QByteArray body = calendarFile(QStringLiteral("X1"), {"True,1"}, false);
  // These files are passed over without an exception, unlike the malformed ones in the next test.
  // Eight seasons afterwards mean that the default year is still there; the file taken in its
  // place would leave one.
  const struct {
    const char *Name;
    QByteArray Content;
  } files[] = {
      {"no declaration", body},
      {"another document", "<?xml version=\"1.0\"?>\n<Kalender><TzkMinaAr><SameBy>X1</SameBy></TzkMinaAr></Kalender>"},
      {"a comment before the calendar", "<?xml version=\"1.0\"?>\n<!-- x -->\n" + body},
  };
  for (const auto &f : files) {
    TzkSameByarAr byar;
    byar.Add(std::make_unique<TzkMinaAr>());
    byar.Load(tmp.write(QStringLiteral("a.arstider"), f.Content), QStringLiteral("X1"));
    ASSERT_EQ(byar.Count(), 1) << f.Name;
    ASSERT_NE(byar.ItemsGet(0)->NormalAr(), nullptr) << f.Name;
    EXPECT_EQ(byar.ItemsGet(0)->NormalAr()->Count(), 8) << f.Name;
  }
  // A missing file is no error either, and no calendar is made for it.
  TzkSameByarAr none;
  none.Load(tmp.file(QStringLiteral("missing.arstider")), QStringLiteral("X1"));
  EXPECT_EQ(none.Count(), 0);
}

TEST(MinaArFile, MalformedFilesAndDoctypesGiveTheReadersErrorAndChangeNothing) {
  mirvalo::test::PlanDefs defs;
  TempDir tmp;
  const QByteArray good = calendarFile(QStringLiteral("X1"), {"True,1"});
  // The last column is a piece of the expected message. Both entity files must be refused for
  // their DTD. The internal entity stands for X1, the id asked for, so expanding it would produce
  // a matching calendar.
  const struct {
    const char *Name;
    QByteArray Content;
    const char *Error;
  } files[] = {
      {"cut short", good.left(good.size() / 2), "line"},
      {"internal entity", "<?xml version=\"1.0\"?>\n<!DOCTYPE TzkSameByarAr [<!ENTITY x \"X1\">]>\n"
                          "<TzkSameByarAr><TzkMinaAr><SameBy>&x;</SameBy></TzkMinaAr></TzkSameByarAr>",
       "DTD"},
      {"external entity", "<?xml version=\"1.0\"?>\n<!DOCTYPE TzkSameByarAr [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n"
                          "<TzkSameByarAr><TzkMinaAr><SameBy>&x;</SameBy></TzkMinaAr></TzkSameByarAr>",
       "DTD"},
  };
  for (const auto &f : files) {
    TzkSameByarAr byar;
    // The list owns the calendar; the plain pointer is kept to show after the exception that this
    // same object is unchanged.
    TzkMinaAr *cal = byar.Add(std::make_unique<TzkMinaAr>());
    const QString path = tmp.write(QStringLiteral("bad.arstider"), f.Content);
    try {
      byar.Load(path, QStringLiteral("X1"));
      ADD_FAILURE() << f.Name << ": no error";
    } catch (const Exception &e) {
      EXPECT_TRUE(e.Message().contains(QString::fromLatin1(f.Error))) << f.Name << ": " << e.Message().toStdString();
      EXPECT_TRUE(e.Message().contains(QStringLiteral("bad.arstider"))) << f.Name;
    }
    ASSERT_EQ(byar.Count(), 1) << f.Name;
    EXPECT_EQ(cal->SameBy(), nullptr) << f.Name;
    ASSERT_NE(cal->NormalAr(), nullptr) << f.Name;
    EXPECT_EQ(cal->NormalAr()->Count(), 8) << f.Name;
  }
}

TEST(MinaArFile, SavesBesideAndReloadsToTheSameText) {
  mirvalo::test::PlanDefs defs;
  TempDir tmp;
  TzkSameByarAr byar;
  TzkMinaAr *cal = byar.Add(std::make_unique<TzkMinaAr>());
  // Find returns null for an id it does not know, which the assertion below would catch before the
  // calendar is saved without its sameby.
  cal->SetSameBy(TzkRBPDefsPlan::SameByar().Find(QStringLiteral("X1")));
  ASSERT_NE(cal->SameBy(), nullptr);
  TzkMittAr *y2021 = addYear(*cal, 2021);
  season(*y2021, QStringLiteral("Sommar"))->SetActive(false);
  season(*y2021, QString::fromUtf8("Vår"))->Period().Stopp() = TzkMittDatum(2021, 5, 20);
  addYear(*cal, 2020);
  cal->UpDate();

  // A file is already in place, so Save has to replace it. The folder listing further down then
  // shows that no temporary file or backup stays behind.
  const QString path = tmp.write(QStringLiteral("X1.arstider"), "the former file");
  byar.Save(path);
  const QByteArray saved = readAll(path);
  EXPECT_TRUE(saved.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<TzkSameByarAr>\n    <TzkMinaAr>"))
      << saved.left(200).toStdString();
  EXPECT_TRUE(saved.contains("<Aktiv>False</Aktiv>"));
  EXPECT_TRUE(saved.contains("<ArstidNamn>Vårvinter</ArstidNamn>"));
  EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files), QStringList{QStringLiteral("X1.arstider")});

  TzkSameByarAr again;
  again.Load(path, QStringLiteral("x1"));
  ASSERT_EQ(again.Count(), 1);
  ASSERT_EQ(again.ItemsGet(0)->Count(), 3);
  // The years were added as 2021, then 2020; index 0 is the normal year, and the newest specific
  // year follows it.
  EXPECT_EQ(again.ItemsGet(0)->ItemsGet(1)->Ar(), 2021);
  const QString copy = tmp.file(QStringLiteral("copy.arstider"));
  // Saving what was loaded must give the same bytes, so a lost inactive flag or a changed stop,
  // such as Vår's 20 May, would show here.
  again.Save(copy);
  EXPECT_EQ(readAll(copy), saved);

  // A folder that cannot take the file is an error, and the old file stays.
  EXPECT_THROW(byar.Save(tmp.file(QStringLiteral("no/such/folder/X1.arstider"))), Exception);
}

TEST(MinaArFile, TheHomeCalendarIsTheHomeSamebysFileInThePlanFolder) {
  TempDir tmp;
  mirvalo::test::PlanDefs defs(tmp.path());
  const QString planDir = defs.Home();
  // An id that is no plain name would lead out of the plan folder: there is no file then.
  const struct {
    const char *Id;
    QString Path;
  } cases[] = {{"X1", planDir + QStringLiteral("/X1.arstider")}, {"", QString()}, {"../X1", QString()}, {"a/b", QString()}};
  for (const auto &c : cases) {
    defs->HomeROI()->SetExtId(QString::fromLatin1(c.Id));
    EXPECT_EQ(TzkSameByarAr::FileName4MinBy(), c.Path) << c.Id;
  }

  // The loop above ends on an id that has no file, so a usable one is set again before Create.
  defs->HomeROI()->SetExtId(QStringLiteral("X1"));
  // No file has been written yet: Create then gives a default calendar with its one normal year,
  // already tied to the home sameby.
  const auto fresh = TzkSameByarAr::Create();
  ASSERT_EQ(fresh->Count(), 1);
  ASSERT_NE(fresh->ItemsGet(0)->SameBy(), nullptr);
  EXPECT_EQ(fresh->ItemsGet(0)->SameBy()->ExtId(), QStringLiteral("X1"));
  EXPECT_EQ(fresh->ItemsGet(0)->Count(), 1);

  QDir().mkpath(planDir);
  QFile f(planDir + QStringLiteral("/X1.arstider"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The text breaks off inside the calendar. Create has to pass the reader's error on and not fall
  // back to the default calendar as it does when there is no file.
  f.write("<?xml version=\"1.0\"?>\n<TzkSameByarAr><TzkMinaAr>");
  // Closing flushes the text to disk, so that Create reads it.
  f.close();
  EXPECT_THROW(TzkSameByarAr::Create(), Exception);
}
