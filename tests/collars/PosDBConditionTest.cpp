// The condition of the position-database window: its text from the entries and date fields, and
// what it selects in a position database.
#include "PosDBTestSupport.h"

#include "collars/zkPosDBCondition.h"
#include "kit/GisFilter.h"

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

// Checks how the entries and dates of a position search become a filter text, and what that text
// then selects. Where joins one bracketed condition per filled entry or set date with AND, and a
// bit mask can leave some out; Summary gives the same choices as readable text. The first two
// tests compare texts only, while the last sets the text as the scope of a test database and
// counts the rows.
TDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return zkDateTime::FromQt(QDate(y, mo, d), QTime(h, mi, s));
}

// The four entries are given as they would be typed, and an empty one adds no condition. Where is
// the exact text expected.
struct EntryCase {
  const char *Name;
  QString Collar, SameBy, RenId, Status;
  QString Where;
};

}  // namespace

TEST(PosDBCondition, EntriesBecomeListOrPatternFormsOfQuotedLiterals) {
  // A percent sign turns an entry into LIKE; without one it is split at the commas outside quotes
  // into an IN list. Texts are upper-cased and quoted again with inner quotes doubled, so brackets
  // and OR in an entry stay inside a literal. Whole numbers in Status stay bare, and a 0 there
  // also asks for empty values.
  const EntryCase cases[] = {
      {"pattern", "'011%'", "", "", "", "(UPPER(NAMN) LIKE '011%')"},
      {"bare pattern", "011%", "", "", "", "(UPPER(NAMN) LIKE '011%')"},
      {"list of the value list", "'A12', 'B7'", "", "", "", "(UPPER(NAMN) IN ('A12', 'B7'))"},
      {"lower case is matched upper-cased", "x1", "", "", "", "(UPPER(NAMN) IN ('X1'))"},
      {"sameby pattern beside a collar list", "A12", "%", "", "",
       "(UPPER(NAMN) IN ('A12')) AND (UPPER(SAMEBYID) LIKE '%')"},
      {"collar pattern beside a sameby list", "01%", "'Gran'", "", "",
       "(UPPER(NAMN) LIKE '01%') AND (UPPER(SAMEBYID) IN ('GRAN'))"},
      {"inner quote doubled, bare", "", "", "O'Neil", "", "(UPPER(RENID) IN ('O''NEIL'))"},
      {"inner quote doubled, quoted", "", "", "'O''Neil'", "", "(UPPER(RENID) IN ('O''NEIL'))"},
      {"an entry cannot change the form", "x') or (1=1", "", "", "", "(UPPER(NAMN) IN ('X'') OR (1=1'))"},
      {"comma inside quotes stays in the value", "'a,b', c", "", "", "", "(UPPER(NAMN) IN ('A,B', 'C'))"},
      {"status whole numbers bare", "", "", "", "3, 110", "(STATUS IN (3, 110))"},
      {"status text stays a text", "", "", "", "3) or (1=1", "(STATUS IN ('3) OR (1=1'))"},
      {"status 0 also finds an empty status", "", "", "", "10, 0", "((STATUS IN (10, 0)) OR (STATUS = NULL))"},
      {"a status text is no 0", "", "", "", "x", "(STATUS IN ('X'))"},
      {"blank entries give no condition", " ", "", "", "", ""},
  };
  for (const EntryCase &c : cases) {
    // A fresh condition per case, so no entry is carried over from the one before.
    TzkPosDBCondition cond;
    cond.Entries[pcCollar] = c.Collar;
    cond.Entries[pcSameBy] = c.SameBy;
    cond.Entries[pcRenId] = c.RenId;
    cond.Entries[pcStatus] = c.Status;
    EXPECT_EQ(cond.Where(), c.Where) << c.Name;
    // Every condition is a filter the kit reads.
    EXPECT_NO_THROW(TGIS_Filter::Parse(cond.Where())) << c.Name;
  }
}

TEST(PosDBCondition, BitsPickConditionsAndTheDatesCountOnlyWhenSet) {
  TzkPosDBCondition cond;
  cond.Entries[pcCollar] = QStringLiteral("A1");
  cond.Entries[pcBete] = QStringLiteral("2");
  EXPECT_EQ(cond.Where(zkPosDBCondBitsAll & ~zkPosDBCondBit(pcCollar)), QStringLiteral("(BETE IN (2))"));
  EXPECT_EQ(cond.Where(zkPosDBCondBitsAll & ~zkPosDBCondBit(pcBete)), QStringLiteral("(UPPER(NAMN) IN ('A1'))"));
  cond.DateFrom = at(2021, 1, 1);
  cond.DateTo = at(2021, 1, 31, 23, 59, 59);
  // A date at midnight is written without its time, any other with it. Compare the two ends here:
  // 2021-01-01 and 2021-01-31 23:59:59.
  EXPECT_EQ(cond.Where(zkPosDBCondBit(pcFrom) | zkPosDBCondBit(pcTo)),
            QStringLiteral("(TIMESTAMP >= '2021-01-01') AND (TIMESTAMP <= '2021-01-31 23:59:59')"));
  EXPECT_EQ(cond.Where(zkPosDBCondBitsFields), QStringLiteral("(UPPER(NAMN) IN ('A1')) AND (BETE IN (2))"));
  EXPECT_EQ(cond.Summary(),
            QStringLiteral("Halsband: A1\rBete: 2\rFr o m: 2021-01-01  T o m: 2021-01-31 23:59:59 "));
  // Unset is a value of its own, and it removes the date from Summary as well as from Where, even
  // when its bit is asked for.
  cond.DateTo = TzkPosDBCondition::DateUnset();
  EXPECT_EQ(cond.Summary(), QStringLiteral("Halsband: A1\rBete: 2\rFr o m: 2021-01-01 "));
  cond.DateFrom = TzkPosDBCondition::DateUnset();
  cond.DateTo = at(2021, 2, 1, 12);
  EXPECT_EQ(cond.Summary(), QStringLiteral("Halsband: A1\rBete: 2\rT o m: 2021-02-01 12:00:00"));
  EXPECT_EQ(cond.Where(zkPosDBCondBit(pcFrom)), QString());
}

TEST(PosDBCondition, SelectsStoredPositionsWhateverTheirLetterCaseAndAtMidnight) {
  TestPosDB db;
  db.Add({{"x1", 0, 0, "2021-01-01 00:00:00"},
          {"X1", 1, 0, "2021-01-01 12:00:00"},
          {"O'Neil", 2, 0, "2021-01-02 00:00:00", "r1"},
          {"Y2", 3, 0, "2020-12-31 23:59:59"}});
  // The scope is cleared after counting; left in place, it would stay on the layer during the
  // value list query further down.
  const auto count = [&](const TzkPosDBCondition &cond) {
    db.Layer().SetScope(cond.Where());
    const int n = db.Count();
    db.Layer().SetScope(QString());
    return n;
  };
  TzkPosDBCondition cond;
  cond.Entries[pcCollar] = QStringLiteral("x1");
  EXPECT_EQ(count(cond), 2);
  cond.Entries[pcCollar] = QStringLiteral("o'neil");
  EXPECT_EQ(count(cond), 1);
  cond.Entries[pcCollar] = QString();
  cond.DateFrom = at(2021, 1, 1);
  // Only Y2, one second before midnight, falls out. The fix at exactly 00:00:00 counts although
  // the condition holds a bare date.
  EXPECT_EQ(count(cond), 3);
  cond.DateTo = at(2021, 1, 1, 23, 59, 59);
  // The upper end drops O'Neil, whose fix lies at the following midnight.
  EXPECT_EQ(count(cond), 2);
  // The value list's texts come back as the entry it gives.
  QStringList values;
  db.db.SQLValuesList(QStringLiteral("Namn"), QString(), values);
  EXPECT_TRUE(values.contains(QStringLiteral("'O''Neil'")));
  // Starting over also removes the two dates, which would otherwise keep the count below 4.
  cond = TzkPosDBCondition();
  cond.Entries[pcCollar] = values.join(QStringLiteral(", "));
  EXPECT_EQ(count(cond), 4);
}
