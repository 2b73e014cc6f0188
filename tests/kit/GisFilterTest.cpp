/*
 * Checks a filter language for layer records from text to result: parsing into a tree, evaluating
 * that tree, comparing single values, reporting errors and building conditions from values. Most
 * evaluation tests parse a text, run it over the five records made by records() and compare a
 * string of ones and zeros. The table of program texts runs each filter twice, once by field name
 * and once through a binding, and demands the same answer. The tests that look at the tree, the
 * field names and the error positions fix what code outside the evaluator may rely on.
 */
#include <gtest/gtest.h>

#include "kit/GisFilter.h"

#include <QHash>
#include <QVariantMap>

#include <vector>

namespace {

// A record over a map of field values, matched without regard to case; it also offers positions
// so that bound evaluation can be checked against evaluation by name.
class MapRecord : public TGIS_FilterRecord {
public:
  // Positions follow the sorted key order of the map, not the order in which records() lists the
  // names. Maps with the same keys therefore give the same positions, which is what lets a binding
  // made from one record be used on another. Of two keys differing only in case, the later one
  // would take over the index entry.
  explicit MapRecord(const QVariantMap &values) {
    for (auto it = values.begin(); it != values.end(); ++it) {
      index_.insert(it.key().toUpper(), int(values_.size()));
      values_.push_back(it.value());
    }
  }
  // Counts the call before looking anything up, so a read of an unknown field counts too. An
  // unknown name gives a null value, which filters treat as empty.
  QVariant FilterFieldValue(const QString &name) const override {
    ++byName;
    const int i = index_.value(name.toUpper(), -1);
    return i < 0 ? QVariant() : values_[size_t(i)];
  }
  int FilterFieldIndex(const QString &name) const override {
    return index_.value(name.toUpper(), TGIS_FilterRecord::NoField);
  }
  // Has no range check: the index must come from FilterFieldIndex of a record with the same
  // layout, and NoField must be caught by the caller.
  QVariant FilterFieldValueAt(int index) const override { return values_[size_t(index)]; }
  // Mutable because evaluation sees the record as const, yet the test has to count and reset the
  // reads.
  mutable int byName = 0;

private:
  QHash<QString, int> index_;
  std::vector<QVariant> values_;
};

QVariant null() { return QVariant(); }

// Five records shaped like the plan's layers; R2 is an almost empty record. All have the same
// fields, so one binding serves all five.
std::vector<MapRecord> records() {
  // The names pair up with the row values by position, so a field added here needs a value at the
  // same place in all five rows.
  const QStringList names = {"ID", "Namn", "BetesTyp", "InvTyp", "Typ_Orsak", "KKOD", "Maxi091",
                             "SamebyId", "Sameby_Id", "ByNr1", "ByNr2", "ByNr3", "StartDat", "SlutDat",
                             "ArsTid", "UtfordDen", "GUID", "Parent", "db.Kommun", "Syfte", "Kategori", "F"};
  // Column types are mixed on purpose of the comparison rules: InvTyp holds the number 1, an empty
  // text, nulls and the text "2", while BetesTyp holds numbers only as text. Changing a value can
  // shift the expected digits of many cases at once, for instance Maxi091 9.99 and 10.0, which sit
  // on either side of a "<10" test.
  const std::vector<QVariantList> rows = {
      {1.0, "O'Brien", "111 112", 1, "SAML RASTBETE", 7101, 4.0, "PA", 12.0, 101, 0, 0, QDate(2021, 1, 1),
       QDateTime(QDate(2021, 12, 31), QTime(12, 0)), 50, "2021-05-04 10:00:00", "{A1}", "{P1}", "Jokkmokk", 5,
       "Värg", 1.5},
      {-1.0, "Abcabc", "0", "", "KALV", 82, 10.0, "pa", 101.0, 0, 101, 0, QDate(2020, 12, 31),
       QDateTime(QDate(2022, 1, 1), QTime(0, 0)), 20, "", "{A2}", "{P1}", "Gällivare", 4, "VÄRG", 2.0},
      {null(), "", "", null(), "", null(), null(), "", null(), null(), null(), null(), QDate(), QDateTime(),
       null(), null(), "", "", null(), null(), "", null()},
      {3.0, "a12", "111", null(), "HKALV", 7511, 9.99, "PA", 101.0, 0, 0, 101, QDate(2021, 6, 30),
       QDateTime(QDate(2021, 7, 1), QTime(8, 30)), 60, " ", "{A3}", "{P2}", "Kiruna", 5, "Ren", 1.0},
      {4.0, "011x", "112", "2", "SVARPASS", 83, 3.0, "BD", 12.0, 0, 0, 0, QDate(2021, 12, 31),
       QDateTime(QDate(2021, 12, 31), QTime(12, 0, 1)), 40, "x", "{A4}", "{P2}", "Arjeplog", 6, "v", 2.01},
  };
  std::vector<MapRecord> out;
  for (const QVariantList &row : rows) {
    QVariantMap m;
    // Reads row[i] for each name, so a row shorter than the name list would be read past its end.
    for (int i = 0; i < names.size(); ++i) m.insert(names[i], row[i]);
    out.emplace_back(m);
  }
  return out;
}

// Gives one digit per record in order, so "10011" means that the first, fourth and fifth records
// pass.
QString results(const TGIS_Filter &f, const std::vector<MapRecord> &recs) {
  QString s;
  for (const MapRecord &r : recs) s += f.Evaluate(r) ? '1' : '0';
  return s;
}

}  // namespace

// Filter texts as the program writes them, with their result on each of the five records.
TEST(GisFilter, TextsOfTheProgram) {
  // Several cases sit right on a limit. SlutDat of the fifth record is 12:00:01, one second past
  // '2021-12-31 12:00:00', so it fails "<=" there but passes "> '2021-12-31'", where the bare date
  // means midnight. StartDat 2020-12-31 is day 44196 and so fails "> 44196", while 2021-01-01 is
  // 44197 and passes.
  const struct {
    const char *text;
    // Logic has two values only: on the empty third record "ID > -1" is false, so "not (ID > -1)"
    // is true and gives "01100". A leading not covers the whole comparison after it but stops at
    // "and" and "or": "NOT Syfte <= 5" is true for Syfte 6 and for the empty Syfte.
    const char *expected;
  } cases[] = {
      {"ID > -1", "10011"},
      {"Typ_Orsak like '%rastbete%'", "10000"},  // like ignores case
      {"Typ_Orsak like '%KALV%'", "01010"},
      {"Typ_Orsak like '%svarpass%'", "00001"},
      {"KKOD IN (7101,7111,7121,7511,7611,7811)", "10010"},
      {"(KKOD IN (82,83)) AND (KKOD IN (83))", "00001"},
      {"[Maxi091]>=4 and [Maxi091]<10", "10010"},
      // a text field compared with numbers, and a number field and a missing one with ''
      {"(BetesTyp > 0) and ((InvTyp = 1) or (InvTyp = ''))", "10010"},
      {"(BetesTyp > 0) and (InvTyp = 2)", "00001"},
      {"BetesTyp = 0", "01000"},
      {"Sameby_Id = 12", "10001"},
      {"[ByNr1] = 101 or [ByNr2] = 101 or [ByNr3] = 101", "11010"},
      {"SameBy_Id in (101,102)", "01010"},
      {"Namn='O''Brien'", "10000"},
      {"SamebyId='PA'", "10010"},  // exact case
      {"SamebyId != 'PA'", "01101"},
      // Upper() capitalises a-z only, as the program's own upper-casing of the value does
      {"SamebyId = 'PA' and Upper(Kategori) = 'VäRG'", "10000"},
      {"Kategori like 'VÄRG'", "11000"},
      {"Parent = '{P2}'", "00011"},
      {"GUID='{A3}'", "00010"},
      {"UtfordDen <> ''", "10011"},  // a blank text is not empty
      {"([StartDat] > 44196) and ([StartDat] < 44562) and ([ArsTid] > 40)", "10010"},
      {"StartDat>='2021-01-01' and SlutDat<='2021-12-31 12:00:00'", "10010"},
      {"SlutDat > '2021-12-31'", "11001"},
      {"(Namn like '%abc') and (Syfte = 4)", "01000"},
      {"Namn in ('a12','011x')", "00011"},
      {"(UPPER(NAMN) LIKE '011%')", "00001"},
      {"(UPPER(NAMN) IN ('A12', 'B7'))", "00010"},
      {"F = '2'", "01000"},  // a number against a numeric text
      {"(F > 1.00) and (F <= 2.00)", "11000"},
      {"Kategori = 'v'", "00001"},
      {"db.Kommun = 'Jokkmokk' or [DB.KOMMUN] like 'gäll%'", "11000"},
      {"not (ID > -1)", "01100"},
      {"Namn not like '%abc'", "10111"},
      {"KKOD not in (82, 83)", "10110"},
      {"id > -1 AND kkod In (7101) oR NOT Syfte <= 5", "10101"},
      {"Namn = null", "00100"},
      {"Okänt = ''", "11111"},  // a field the layer lacks reads as empty
      {"(((ID = 3)))", "00010"},
      {"StartDat = 2021-06-30 or StartDat > 2021-12-30", "00011"},  // unquoted dates of a date column
  };
  // Built once and shared by all cases, so the read counters carry over from one case to the next.
  const std::vector<MapRecord> recs = records();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    // The texts hold letters such as Ä, so they are decoded as UTF-8; the expected digits are
    // plain Latin-1.
    const auto f = TGIS_Filter::Parse(QString::fromUtf8(c.text));
    EXPECT_EQ(results(*f, recs), QString::fromLatin1(c.expected));
    // Bound evaluation gives the same and never reads by name.
    const TGIS_FilterBinding b = f->Bind(recs[0]);
    QString bound;
    for (const MapRecord &r : recs) {
      // Clears the reads counted by earlier evaluations of this record, so that the check below
      // sees the bound evaluation alone.
      r.byName = 0;
      bound += f->Evaluate(r, b) ? '1' : '0';
      EXPECT_EQ(r.byName, 0);
    }
    EXPECT_EQ(bound, QString::fromLatin1(c.expected));
  }
}

// An empty filter has no root node, so code that walks the tree must test for null first. Both a
// null string and one of blanks and tabs count as empty, and even the almost empty record passes.
TEST(GisFilter, EmptyTextLetsEverythingThrough) {
  for (const QString &t : {QString(), QStringLiteral("  \t ")}) {
    const auto f = TGIS_Filter::Parse(t);
    EXPECT_TRUE(f->IsEmpty());
    EXPECT_EQ(f->Root(), nullptr);
    EXPECT_EQ(results(*f, records()), "11111");
  }
}

// How values of different kinds compare: the rules the SQLite compiler has to keep.
TEST(GisFilter, ValueComparisons) {
  using C = TGIS_FilterCompare;
  // Day number 44197, the value the date rows below compare with; noon of that day is 44197.5.
  const QDate d(2021, 1, 1);
  // The kinds on both sides choose the rule. "10" > 9 compares 10 with 9 and holds, but "10" > "9"
  // compares texts, where "1" sorts before "9", and fails. Empty is not zero: null is neither less
  // than 5 nor greater than -5. A blank text does not become 0 either, and 0 >= "  " is false
  // although the text "0" would sort after a space.
  const struct {
    QVariant left;
    C op;
    QVariant right;
    bool expected;
  } cases[] = {
      {5, C::Equal, "5", true},
      {"10", C::Greater, 9, true},          // numeric text against a number: as numbers
      {"10", C::Greater, "9", false},       // two texts: as texts
      {"abc", C::Equal, "ABC", false},      // case counts in =
      {null(), C::Equal, "", true},         // empty is ''
      {null(), C::NotEqual, 5, true},
      {null(), C::Less, 5, false},
      {null(), C::Greater, -5, false},
      {5, C::Equal, "", false},
      {5, C::NotEqual, "", true},
      {0, C::GreaterEqual, "  ", false},
      {"111 112", C::Greater, 0, true},     // not a number: compares as text with "0"
      {"abc", C::Equal, 0, false},
      {true, C::Equal, 1, true},
      {qlonglong(1) << 40, C::Equal, double(qlonglong(1) << 40), true},
      {d, C::Equal, 44197, true},
      {d, C::Equal, "2021-01-01", true},
      {d, C::Less, "2021-01-01 00:00:01", true},
      {QDateTime(d, QTime(12, 0)), C::Equal, 44197.5, true},
      {QDateTime(d, QTime(12, 0)), C::Greater, "2021-01-01 11:59", true},
      {d, C::Equal, "44197", true},         // a day number as text
      {d, C::Less, "zzz", true},            // neither: the date's text against the text
      {QDate(), C::Equal, "", true},        // an invalid date is empty
      {1.5, C::Equal, "1.50", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.left.toString().toStdString() + " op " + std::to_string(int(c.op)) + " " +
                 c.right.toString().toStdString());
    EXPECT_EQ(TGIS_Filter::Compare(c.left, c.op, c.right), c.expected);
    // The comparison reads the same from the other side.
    const C mirrored = c.op == C::Less ? C::Greater : c.op == C::Greater ? C::Less
                     : c.op == C::LessEqual ? C::GreaterEqual : c.op == C::GreaterEqual ? C::LessEqual : c.op;
    // Swapping the operands turns the order operators round and leaves = and <> as they are, so
    // {"10", Greater, 9} is also checked as 9 < "10". A conversion rule that looked at the left
    // side alone would fail here.
    EXPECT_EQ(TGIS_Filter::Compare(c.right, mirrored, c.left), c.expected);
  }
}

TEST(GisFilter, LikeUpperAndValueText) {
  // The pattern must cover the whole text; "%" takes any run, even an empty one, and "_" exactly
  // one character. "abcbc" like "%bc" needs a second try: the first "bc" leaves "bc" over, and
  // only the one at the end matches.
  const struct {
    const char *text;
    const char *pattern;
    bool expected;
  } likes[] = {
      {"SAML RASTBETE", "%rastbete%", true}, {"abc", "a_c", true},   {"ac", "a_c", false},
      {"Åsa", "åSA", true},                   {"", "%", true},         {"x", "", false},
      {"abcbc", "%bc", true},                 {"abcbd", "a%bc", false}, {"aXbXc", "a%b%c", true},
      {"abc", "abc%%", true},                 {"ab", "abc", false},    {"100%", "100%", true},
  };
  for (const auto &l : likes)
    EXPECT_EQ(TGIS_Filter::Like(QString::fromUtf8(l.text), QString::fromUtf8(l.pattern)), l.expected)
        << l.text << " like " << l.pattern;

  // Only a-z change, so "ä" stays small, whereas like above treats "Å" and "å" as equal. The two
  // must not share one case rule.
  EXPECT_EQ(TGIS_Filter::Upper(QStringLiteral("åäö värg 12")), QStringLiteral("åäö VäRG 12"));

  EXPECT_EQ(TGIS_Filter::ValueText(7101), "7101");
  EXPECT_EQ(TGIS_Filter::ValueText(1.5), "1.5");
  EXPECT_EQ(TGIS_Filter::ValueText(-0.1), "-0.1");
  EXPECT_EQ(TGIS_Filter::ValueText(QDate(2021, 1, 1)), "2021-01-01");
  EXPECT_EQ(TGIS_Filter::ValueText(QDateTime(QDate(2021, 1, 1), QTime(12, 0, 5))), "2021-01-01 12:00:05");
  EXPECT_EQ(TGIS_Filter::ValueText(null()), "");
  // Day zero of the numbering; the next line ties it to the 44197 used in the comparisons.
  EXPECT_EQ(TGIS_Filter::DateToDays(QDate(1899, 12, 30)), 0);
  EXPECT_EQ(TGIS_Filter::DateToDays(QDate(2021, 1, 1)), 44197);

  // A number read by like and Upper() through its text.
  const auto f = TGIS_Filter::Parse("KKOD like '71%' and Upper(F) = '1.5'");
  // The first record has KKOD 7101, read as "7101", and F 1.5, read as "1.5"; the fourth has 7511,
  // which does not begin with 71.
  EXPECT_EQ(results(*f, records()), "10000");
}

// The tree is what the SQLite layer compiles; its shape is part of the contract.
TEST(GisFilter, TreeForCompilers) {
  // "and" binds tighter than "or", so the root gets three branches: the run of "and", the "not"
  // and the last comparison.
  const auto f = TGIS_Filter::Parse(
      "(Namn like '%a''b') and (Syfte = -5) and id <> 1 or not [db.X] not in (1, 'a', null) or Upper(NAMN) >= ID");
  const TGIS_FilterNode *root = f->Root();
  // The checks before a dereference are ASSERT, which ends the test at once; with EXPECT it would
  // run on into a null pointer or a missing child.
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->Kind, TGIS_FilterNodeKind::Or);
  ASSERT_EQ(root->Children.size(), 3u);

  const TGIS_FilterNode &conj = *root->Children[0];
  EXPECT_EQ(conj.Kind, TGIS_FilterNodeKind::And);
  ASSERT_EQ(conj.Children.size(), 3u);  // a run of 'and' is one node
  const TGIS_FilterNode &like = *conj.Children[0];
  EXPECT_EQ(like.Kind, TGIS_FilterNodeKind::Like);
  EXPECT_FALSE(like.Negated);
  // Positions count from 0 and point at the start of the left operand: "Namn" follows the
  // parenthesis, while the word "like" stands at 6.
  EXPECT_EQ(like.Position, 1);
  ASSERT_GE(like.Children.size(), 2u);
  EXPECT_EQ(like.Children[0]->Kind, TGIS_FilterNodeKind::Field);
  EXPECT_EQ(like.Children[0]->Name, "Namn");
  EXPECT_EQ(like.Children[1]->Kind, TGIS_FilterNodeKind::Text);
  // The tree holds the text itself, with the outer quotes gone and the doubled quote made single.
  EXPECT_EQ(like.Children[1]->Text, "%a'b");
  // Parentheses leave no node of their own; the comparison is a direct child of the "and".
  const TGIS_FilterNode &cmp = *conj.Children[1];
  EXPECT_EQ(cmp.Kind, TGIS_FilterNodeKind::Compare);
  EXPECT_EQ(cmp.Compare, TGIS_FilterCompare::Equal);
  ASSERT_GE(cmp.Children.size(), 2u);
  EXPECT_EQ(cmp.Children[1]->Kind, TGIS_FilterNodeKind::Number);
  // The minus sign is part of the number, not a separate node.
  EXPECT_EQ(cmp.Children[1]->Number, -5);
  EXPECT_EQ(conj.Children[2]->Compare, TGIS_FilterCompare::NotEqual);

  const TGIS_FilterNode &neg = *root->Children[1];
  EXPECT_EQ(neg.Kind, TGIS_FilterNodeKind::Not);
  ASSERT_GE(neg.Children.size(), 1u);
  // The two negations are kept apart: the leading "not" is a node, while the one in "not in" is
  // the Negated flag of the In node. A compiler has to apply both.
  const TGIS_FilterNode &in = *neg.Children[0];
  EXPECT_EQ(in.Kind, TGIS_FilterNodeKind::In);
  EXPECT_TRUE(in.Negated);
  // The first child is the tested operand and the other three are the list items.
  ASSERT_EQ(in.Children.size(), 4u);
  EXPECT_EQ(in.Children[0]->Name, "db.X");
  EXPECT_EQ(in.Children[3]->Kind, TGIS_FilterNodeKind::Null);

  ASSERT_GE(root->Children[2]->Children.size(), 2u);
  const TGIS_FilterNode &fn = *root->Children[2]->Children[0];
  EXPECT_EQ(fn.Kind, TGIS_FilterNodeKind::Function);
  EXPECT_EQ(fn.Function, TGIS_FilterFunction::Upper);
  EXPECT_EQ(root->Children[2]->Compare, TGIS_FilterCompare::GreaterEqual);

  // One slot per distinct name, whatever its case.
  EXPECT_EQ(f->FieldNames(), QStringList({"Namn", "Syfte", "id", "db.X"}));
  ASSERT_GE(fn.Children.size(), 1u);
  // Slots are numbered by first appearance, and the name list keeps the first spelling: Namn 0,
  // Syfte 1, id 2, db.X 3.
  EXPECT_EQ(fn.Children[0]->Slot, 0);                       // NAMN shares Namn's slot
  EXPECT_EQ(root->Children[2]->Children[1]->Slot, 2);        // ID shares id's
}

TEST(GisFilter, MalformedTextsNameThePosition) {
  // Positions are offsets from 0. Where something is lacking at the end, the position equals the
  // text length, as 4 for "ID >"; an unclosed quote or bracket is reported where it opens, as 7
  // for "Namn = 'abc".
  const struct {
    const char *text;
    int position;
    const char *says;
  } cases[] = {
      {"ID >", 4, "expected a field name or a value, found the end of the text"},
      {"ID > -1 and", 11, "expected a field name or a value"},
      {"(BetesTyp > 0", 13, "expected ')'"},
      {"Namn = 'abc", 7, "not closed with a quote"},
      {"[Maxi091 >= 4", 0, "not closed with ']'"},
      {"[a]] = 1", 0, "not closed with ']'"},  // "]]" is a "]" of the name
      {"[ ] = 1", 0, "empty field name"},
      {"KKOD IN 7101", 8, "expected '(' after 'in'"},
      {"KKOD IN (7101,)", 14, "found ')'"},
      {"KKOD IN ()", 9, "expected a field name or a value"},
      {"KKOD IN (1 2)", 11, "expected ',' or ')'"},
      {"Namn", 4, "expected a comparison"},
      {"Namn not = 'a'", 9, "'like' or 'in' after 'not'"},
      {"ID > 1)", 6, "expected 'and', 'or' or the end of the text, found ')'"},
      {"ID > 1 ID < 2", 7, "found 'ID'"},
      {"ID # 1", 3, "unexpected character '#'"},
      {"ID == 1", 4, "found '='"},
      {"Lower(Namn) = 'a'", 0, "unknown function 'Lower'"},
      {"Upper(Namn = 'a'", 11, "expected ')' after the argument of Upper"},
      {"ID = - x", 7, "a number after '-'"},
      {"and ID = 1", 0, "expected a field name or a value"},
      {"Namn like", 9, "found the end of the text"},
      {"Typ_Orsak like \"%KALV%\"", 15, "unexpected character '\"'"},
      {"ID = 1e999", 5, "out of range"},
      {"StartDat = 2021-13-01", 15, "found '-'"},  // not a date: a number and a stray minus
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    try {
      TGIS_Filter::Parse(QString::fromUtf8(c.text));
      // Reached only if the parser accepts the text, which would otherwise pass unnoticed.
      ADD_FAILURE() << "parsed";
    } catch (const EGIS_FilterException &e) {
      EXPECT_EQ(e.Position(), c.position);
      // Looks for a fragment, so wording around it may change, but each message must also carry
      // the position and the full filter text.
      EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.says))) << e.Message().toStdString();
      EXPECT_TRUE(e.Message().contains(QStringLiteral("at position %1").arg(c.position)));
      EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.text))) << e.Message().toStdString();
    }
  }
}

// Texts built from outside values stay one condition, whatever the value holds.
TEST(GisFilter, ConditionsFromValues) {
  using C = TGIS_FilterCompare;
  EXPECT_EQ(TGIS_Filter::Quote("O'Brien"), "'O''Brien'");
  // In the GUID row the quotes of the value are doubled, so it stays one text that equals no GUID
  // and gives "00000". Left single, they would end the text early and turn the rest into an "or"
  // that is true for every record.
  const struct {
    QString field;
    C op;
    QVariant value;
    const char *text;
    const char *expected;
  } cases[] = {
      {"Namn", C::Equal, "O'Brien", "[Namn] = 'O''Brien'", "10000"},
      {"GUID", C::Equal, "x' or 'a'='a", "[GUID] = 'x'' or ''a''=''a'", "00000"},
      {"Sameby_Id", C::Equal, 12, "[Sameby_Id] = 12", "10001"},
      {"F", C::Greater, 1.5, "[F] > 1.5", "01001"},
      {"StartDat", C::GreaterEqual, QDate(2021, 6, 30), "[StartDat] >= '2021-06-30'", "00011"},
      {"db.Kommun", C::NotEqual, "Kiruna", "[db.Kommun] <> 'Kiruna'", "11101"},
      {"Namn", C::Equal, QVariant(), "[Namn] = null", "00100"},
  };
  for (const auto &c : cases) {
    const QString text = TGIS_Filter::Condition(c.field, c.op, c.value);
    EXPECT_EQ(text, QString::fromUtf8(c.text));
    const auto f = TGIS_Filter::Parse(text);
    ASSERT_NE(f->Root(), nullptr) << c.text;
    // A Compare node at the root shows that the value added no further condition.
    EXPECT_EQ(f->Root()->Kind, TGIS_FilterNodeKind::Compare) << c.text;
    EXPECT_EQ(results(*f, records()), QString::fromLatin1(c.expected)) << c.text;
  }
  // A "]" of a name is doubled, so the text reads back as the same field.
  for (const QString &name : {QStringLiteral("a]b"), QStringLiteral("]"), QStringLiteral("x]] or 1=1 or [y")}) {
    // The last name becomes "[x]]]] or 1=1 or [y] = 1": each "]" is doubled, the "[" inside is
    // left alone, and all of it reads back as one field.
    const auto f = TGIS_Filter::Parse(TGIS_Filter::Condition(name, C::Equal, 1));
    ASSERT_NE(f->Root(), nullptr) << name.toStdString();
    EXPECT_EQ(f->Root()->Kind, TGIS_FilterNodeKind::Compare) << name.toStdString();
    EXPECT_EQ(f->FieldNames(), QStringList{name});
  }
  // Condition itself refuses an empty name and one with a leading blank.
  for (const QString &bad : {QString(), QStringLiteral(" Namn")})
    EXPECT_THROW(TGIS_Filter::Condition(bad, C::Equal, 1), EGIS_FilterException);
}

TEST(GisFilter, CheckFieldsNamesTheUnknownOne) {
  const auto f = TGIS_Filter::Parse("NAMN = 'a' and [Okänd] > 1 or okänd < 0");
  // The callback decides what counts as known, here without regard to case, so "NAMN" is accepted.
  const auto known = [](const QString &n) { return n.compare("namn", Qt::CaseInsensitive) == 0; };
  try {
    // Parsing and evaluation accept unknown fields and read them as empty; this call is what
    // reports them. It names the first use, whose bracket is at 15, and not the later "okänd".
    f->CheckFields(known);
    ADD_FAILURE() << "accepted";
  } catch (const EGIS_FilterException &e) {
    EXPECT_EQ(e.Position(), 15);
    EXPECT_TRUE(e.Message().contains("unknown field 'Okänd'")) << e.Message().toStdString();
  }
  EXPECT_NO_THROW(TGIS_Filter::Parse("Namn like '%x'")->CheckFields(known));
  EXPECT_NO_THROW(TGIS_Filter::Parse("")->CheckFields(known));
}

TEST(GisFilter, DeepNestingIsRefusedNotACrash) {
  // Parentheses and "not" are separate ways to nest, so each needs its own check against the depth
  // limit.
  const QString deep = QString(5000, '(') + "ID = 1" + QString(5000, ')');
  EXPECT_THROW(TGIS_Filter::Parse(deep), EGIS_FilterException);
  const QString nots = QString("not ").repeated(5000) + "ID = 1";
  EXPECT_THROW(TGIS_Filter::Parse(nots), EGIS_FilterException);
  // A long flat chain is fine.
  QStringList terms;
  // A run of "or" is one node with many children, so 5000 terms add width and not depth. The terms
  // cover 0 to 4999, which matches the IDs 1, 3 and 4 but neither -1 nor the empty one.
  for (int i = 0; i < 5000; ++i) terms << QStringLiteral("ID = %1").arg(i);
  const auto f = TGIS_Filter::Parse(terms.join(" or "));
  EXPECT_EQ(results(*f, records()), "10011");
}
