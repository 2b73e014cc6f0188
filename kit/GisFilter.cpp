/*
 * Filter text becomes a tree of nodes, and the tree is then decided against one record at a time.
 * The parser pulls tokens from the text, builds nodes by recursive descent and gives each distinct
 * field name a slot, an index into the filter's list of names. Evaluation walks the tree:
 * conditions yield a bool, operands yield a small tagged value, two values are put in an order,
 * and the operator is tested on that order. A binding, made beforehand from a record of the same
 * layout, lets fields be read by position through their slot instead of by name. The static
 * helpers apply the same value rules to plain variants and write filter texts that the parser can
 * read back.
 */
#include "kit/GisFilter.h"

#include <QHash>
#include <QLocale>
#include <QTime>

#include <cmath>

namespace {

// ---------------------------------------------------------------------------------------------
// Dates

constexpr qint64 kDateTimeEpochJulianDay = 2415019;  // QDate(1899, 12, 30).toJulianDay()
constexpr double kMsPerDay = 86400000.0;

// Reads exactly count ASCII digits and gives -1 at the first other character, so a sign or a blank
// inside a date field is refused. It does not check the length: at + count must lie within s,
// which parseDateText ensures by its size test.
int digitsAt(QStringView s, qsizetype at, int count) {
  int v = 0;
  for (int i = 0; i < count; ++i) {
    const char16_t c = s[at + i].unicode();
    if (c < u'0' || c > u'9') return -1;
    v = v * 10 + (c - u'0');
  }
  return v;
}

// Reads "yyyy-MM-dd", "yyyy-MM-dd hh:mm" or "yyyy-MM-dd hh:mm:ss" (also with 'T') as a day number.
bool parseDateText(QStringView s, double &days) {
  s = s.trimmed();
  const qsizetype n = s.size();
  // The three lengths are those of the three accepted forms. Testing them first makes the fixed
  // positions read below exist, and an hour without minutes is refused here.
  if (n != 10 && n != 16 && n != 19) return false;
  if (s[4] != u'-' || s[7] != u'-') return false;
  const int y = digitsAt(s, 0, 4), m = digitsAt(s, 5, 2), d = digitsAt(s, 8, 2);
  if (y < 0 || m < 0 || d < 0 || !QDate::isValid(y, m, d)) return false;
  int hh = 0, mm = 0, ss = 0;
  if (n > 10) {
    if ((s[10] != u' ' && s[10] != u'T') || s[13] != u':') return false;
    hh = digitsAt(s, 11, 2);
    mm = digitsAt(s, 14, 2);
    if (n == 19) {
      if (s[16] != u':') return false;
      ss = digitsAt(s, 17, 2);
    }
    if (hh < 0 || hh > 23 || mm < 0 || mm > 59 || ss < 0 || ss > 59) return false;
  }
  // Whole days since the epoch plus the time as a fraction: "1900-01-01 06:00" gives 2 + 21600 /
  // 86400 = 2.25. On failure days is left as it was.
  days = double(QDate(y, m, d).toJulianDay() - kDateTimeEpochJulianDay) + (hh * 3600 + mm * 60 + ss) / 86400.0;
  return true;
}

// Turns a day number back into date text, the reverse of parseDateText. Rounding down keeps the
// fraction positive before the epoch too: -0.25 splits into day -1 and 0.75, which reads
// 1899-12-29 18:00:00.
QString dayNumberText(double days) {
  double whole = std::floor(days);
  qint64 ms = qint64(std::llround((days - whole) * kMsPerDay));
  // Rounding to milliseconds can reach a full day, which is no valid time of day. 2.9999999999
  // rounds to 86400000 ms, so it becomes day 3 with no time, 1900-01-02.
  if (ms >= qint64(kMsPerDay)) {
    whole += 1;
    ms = 0;
  }
  const QDate date = QDate::fromJulianDay(qint64(whole) + kDateTimeEpochJulianDay);
  QString text = date.toString(QStringLiteral("yyyy-MM-dd"));
  if (ms != 0) text += QTime::fromMSecsSinceStartOfDay(int(ms)).toString(QStringLiteral(" hh:mm:ss"));
  return text;
}

// The filter text as error messages quote it.
QString shownText(const QString &text) {
  return text.size() > 120 ? text.left(117) + QStringLiteral("...") : text;
}

// ---------------------------------------------------------------------------------------------
// Values as the evaluator sees them

struct Value {
  // The kind says which members count: num for Number and Date, text() for Text. An Empty value
  // also gives an empty text(), which order() relies on.
  enum Kind { Empty, Number, Date, Text } kind = Empty;
  double num = 0;  // Number, Date (day number)
  QString own;     // Text held by the value
  // Points into the record's memory, as literal points into the tree, so a Value must not outlive
  // the record or the filter it was read from.
  QStringView view;  // Text of the record, not copied (when viewed)
  bool viewed = false;
  const TGIS_FilterNode *literal = nullptr;  // a text literal: its text and readings, not copied
  QStringView text() const { return literal ? QStringView(literal->Text) : viewed ? view : QStringView(own); }
};

bool numericText(QStringView s, double &out) {
  s = s.trimmed();
  if (s.isEmpty()) return false;
  const char16_t c = s[0].unicode();
  if (!((c >= u'0' && c <= u'9') || c == u'-' || c == u'+' || c == u'.')) return false;
  bool ok = false;
  out = s.toDouble(&ok);
  return ok && std::isfinite(out);
}

// A literal of the filter was already tried as a number while parsing, so that result is reused
// for each record. Other texts are parsed here on the spot.
bool textAsNumber(const Value &v, double &out) {
  if (v.literal) {
    out = v.literal->TextNumber;
    return v.literal->TextIsNumber;
  }
  return numericText(v.text(), out);
}

// Works like textAsNumber, with the date reading that the parser stored in the literal's node.
bool textAsDate(const Value &v, double &out) {
  if (v.literal) {
    out = v.literal->TextDate;
    return v.literal->TextIsDate;
  }
  return parseDateText(v.text(), out);
}

// Meant for Empty and Text values. A Number or Date holds no text and would come out as blank, so
// order() passes it just the text side.
bool isBlank(const Value &v) {
  if (v.kind == Value::Empty) return true;
  for (QChar c : v.text())
    if (!c.isSpace()) return false;
  return true;
}

QString numberText(double n) {
  if (n == std::floor(n) && std::fabs(n) < 1e15) return QString::number(qint64(n));
  return QString::number(n, 'g', QLocale::FloatingPointShortest);
}

// The text form used when a value must act as text: by like, by Upper, and by order() when a
// number or date meets a text that reads as neither.
QString valueText(const Value &v) {
  switch (v.kind) {
  case Value::Empty: return QString();
  case Value::Number: return numberText(v.num);
  case Value::Date: return dayNumberText(v.num);
  case Value::Text: return v.text().toString();
  }
  return QString();
}

Value makeValue(Value::Kind kind, double num, QString text = QString()) {
  Value r;
  r.kind = kind;
  r.num = num;
  r.own = std::move(text);
  return r;
}

// Sorts a variant into one of the four kinds. Booleans and integers become doubles, so integers
// beyond 2^53 may lose their last digits. An invalid date or date-time becomes Empty, not a day
// number.
Value fromVariant(const QVariant &v) {
  // A null of any kind is empty: an empty number field must not read as 0.
  if (v.isNull()) return Value();
  // The common kinds are read directly; QVariant's own conversions are slow in a loop.
  const void *p = v.constData();
  // The pointer casts below are valid only because typeId() names the exact stored type; a new
  // case must cast to precisely that type or go through a QVariant conversion.
  switch (v.typeId()) {
  case QMetaType::QString: return makeValue(Value::Text, 0, *static_cast<const QString *>(p));
  case QMetaType::Double: return makeValue(Value::Number, *static_cast<const double *>(p));
  case QMetaType::Int: return makeValue(Value::Number, *static_cast<const int *>(p));
  case QMetaType::LongLong: return makeValue(Value::Number, double(*static_cast<const qlonglong *>(p)));
  case QMetaType::Bool:
  case QMetaType::UInt:
  case QMetaType::ULongLong:
  case QMetaType::Float:
  case QMetaType::Short:
  case QMetaType::UShort:
  case QMetaType::Long:
  case QMetaType::ULong:
  case QMetaType::Char:
  case QMetaType::SChar:
  case QMetaType::UChar: return makeValue(Value::Number, v.toDouble());
  case QMetaType::QDate: {
    const QDate d = v.toDate();
    return d.isValid() ? makeValue(Value::Date, TGIS_Filter::DateToDays(d)) : Value();
  }
  case QMetaType::QDateTime: {
    const QDateTime dt = v.toDateTime();
    return dt.isValid() ? makeValue(Value::Date, TGIS_Filter::DateTimeToDays(dt)) : Value();
  }
  case QMetaType::QByteArray: return makeValue(Value::Text, 0, QString::fromUtf8(v.toByteArray()));
  default: return makeValue(Value::Text, 0, v.toString());
  }
}

// None means the two values have no order at all, which differs from being unequal with a known
// direction.
enum class Order { Less, Equal, Greater, None };

// A NaN fails all three tests and ends as None, so it equals nothing, itself included.
Order numberOrder(double a, double b) {
  if (a < b) return Order::Less;
  if (a > b) return Order::Greater;
  if (a == b) return Order::Equal;
  return Order::None;
}

// Compares case-sensitively by character codes, so 'a' and 'A' differ here although like treats
// them as the same.
Order textOrder(QStringView a, QStringView b) {
  const int c = a.compare(b, Qt::CaseSensitive);
  return c < 0 ? Order::Less : c > 0 ? Order::Greater : Order::Equal;
}

// Swaps the direction for exchanged operands; Equal and None read the same from both sides.
Order reversed(Order o) {
  return o == Order::Less ? Order::Greater : o == Order::Greater ? Order::Less : o;
}

// Two texts compare as text, and two numbers or dates by their doubles. When the kinds are mixed,
// the text is tried as a date (against a date only), then as a number, and failing both the other
// side is turned into text. So 10 against '9' is Greater by number, while 10 against 'abc'
// compares "10" with "abc" and is Less. Null and '' are equal because both hold an empty text.
Order order(const Value &a, const Value &b) {
  const bool aText = a.kind == Value::Empty || a.kind == Value::Text;
  const bool bText = b.kind == Value::Empty || b.kind == Value::Text;
  if (aText && bText) return textOrder(a.text(), b.text());  // Empty holds an empty text
  if (!aText && !bText) return numberOrder(a.num, b.num);
  // A number or date against a text.
  const Value &t = aText ? a : b;
  const Value &n = aText ? b : a;
  // A blank text or null against a number or date has no order. An empty field therefore fails
  // both A < 5 and A >= 5, but passes A <> 5.
  if (isBlank(t)) return Order::None;
  Order r;
  double x = 0;
  if (n.kind == Value::Date && textAsDate(t, x))
    r = numberOrder(n.num, x);
  else if (textAsNumber(t, x))
    r = numberOrder(n.num, x);
  else
    r = textOrder(valueText(n), t.text());
  // r was worked out with the number or date on the left. If the text stood on the left, the
  // result must be turned round: 'abc' against 10 gives Less above and Greater here.
  return aText ? reversed(r) : r;
}

// NotEqual is the one operator that accepts None; the others need a known order.
bool holds(Order o, TGIS_FilterCompare op) {
  switch (op) {
  case TGIS_FilterCompare::Equal: return o == Order::Equal;
  case TGIS_FilterCompare::NotEqual: return o != Order::Equal;
  case TGIS_FilterCompare::Less: return o == Order::Less;
  case TGIS_FilterCompare::LessEqual: return o == Order::Less || o == Order::Equal;
  case TGIS_FilterCompare::Greater: return o == Order::Greater;
  case TGIS_FilterCompare::GreaterEqual: return o == Order::Greater || o == Order::Equal;
  }
  return false;
}

// Folds one UTF-16 unit for like. The ASCII branch spares the table lookup for common characters,
// while letters such as Å still fold through QChar.
inline char16_t fold(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
  return char16_t(QChar::toCaseFolded(char32_t(c)));
}

// ---------------------------------------------------------------------------------------------
// Evaluation

struct EvalContext {
  const TGIS_FilterRecord &record;
  const std::vector<int> *indexes;  // per slot, or nullptr to read by name
};

Value evalValue(const TGIS_FilterNode &n, const EvalContext &ctx);

// Tries the quickest reading first: a typed cell at the bound position, then a variant at that
// position, then a lookup by name. NoField ends as Empty without asking the record again, while
// ByName falls through to the last line.
Value fieldValue(const TGIS_FilterNode &n, const EvalContext &ctx) {
  if (ctx.indexes) {
    const int index = (*ctx.indexes)[size_t(n.Slot)];
    if (index >= 0) {
      TGIS_FilterCell cell;
      if (!ctx.record.FilterFieldCellAt(index, cell)) return fromVariant(ctx.record.FilterFieldValueAt(index));
      Value v;
      // The cast carries the kind over by its number, so Value::Kind and TGIS_FilterCell::Kinds
      // must list their kinds in the same order.
      v.kind = Value::Kind(int(cell.Kind));
      v.num = cell.Number;
      if (cell.Kind == TGIS_FilterCell::Kinds::Text) {
        v.view = cell.Text;
        v.viewed = true;
      }
      return v;
    }
    if (index == TGIS_FilterRecord::NoField) return {};
  }
  return fromVariant(ctx.record.FilterFieldValue(n.Name));
}

// Gives the value of an operand node. A text literal is handed on as a pointer to its node, which
// avoids a copy and keeps the number and date readings stored there.
Value evalValue(const TGIS_FilterNode &n, const EvalContext &ctx) {
  Value v;
  switch (n.Kind) {
  case TGIS_FilterNodeKind::Field: return fieldValue(n, ctx);
  case TGIS_FilterNodeKind::Number:
    v.kind = Value::Number;
    v.num = n.Number;
    return v;
  case TGIS_FilterNodeKind::Text:
    v.kind = Value::Text;
    v.literal = &n;
    return v;
  case TGIS_FilterNodeKind::Function: {
    // Upper is the only function.
    const Value arg = evalValue(*n.Children[0], ctx);
    v.kind = Value::Text;
    // The argument is turned into text first, so Upper(null) is an empty text and Upper(12) is the
    // text "12".
    v.own = TGIS_Filter::Upper(valueText(arg));
    return v;
  }
  default: return v;  // Null; predicates never stand as values
  }
}

// Results are plain true or false, with no third "unknown" state. With A empty, A < 5 is false and
// so not (A < 5) is true. And and Or stop at the first child that settles the result, so later
// fields may not be read at all.
bool evalBool(const TGIS_FilterNode &n, const EvalContext &ctx) {
  switch (n.Kind) {
  case TGIS_FilterNodeKind::And:
    for (const auto &c : n.Children)
      if (!evalBool(*c, ctx)) return false;
    return true;
  case TGIS_FilterNodeKind::Or:
    for (const auto &c : n.Children)
      if (evalBool(*c, ctx)) return true;
    return false;
  case TGIS_FilterNodeKind::Not: return !evalBool(*n.Children[0], ctx);
  case TGIS_FilterNodeKind::Compare: {
    const Value a = evalValue(*n.Children[0], ctx);
    const Value b = evalValue(*n.Children[1], ctx);
    return holds(order(a, b), n.Compare);
  }
  case TGIS_FilterNodeKind::Like: {
    const Value a = evalValue(*n.Children[0], ctx);
    const Value p = evalValue(*n.Children[1], ctx);
    // Texts are matched in place. Other kinds need a string made for them, and at and pt keep
    // those strings alive while Like reads its views of them.
    const QString at = a.kind == Value::Text ? QString() : valueText(a);
    const QString pt = p.kind == Value::Text ? QString() : valueText(p);
    const bool m = TGIS_Filter::Like(a.kind == Value::Text ? a.text() : QStringView(at),
                                     p.kind == Value::Text ? p.text() : QStringView(pt));
    return m != n.Negated;
  }
  case TGIS_FilterNodeKind::In: {
    const Value a = evalValue(*n.Children[0], ctx);
    bool found = false;
    // Child 0 is the value looked for and the list starts at child 1. Items are matched by
    // order(), so an empty field is found in (null, 1), and 5 is found in ('5').
    for (size_t i = 1; i < n.Children.size() && !found; ++i)
      found = order(a, evalValue(*n.Children[i], ctx)) == Order::Equal;
    return found != n.Negated;
  }
  default: return false;  // the parser never puts a value where a condition belongs
  }
}

// ---------------------------------------------------------------------------------------------
// Parsing

enum class Tok { End, Ident, Bracket, Number, String, LParen, RParen, Comma, Minus, Op };

// pos and end delimit the token in the filter text, with end one past its last character. text
// holds the decoded content, without brackets or quotes and with doubled ones reduced.
struct Token {
  Tok type = Tok::End;
  int pos = 0;
  int end = 0;
  QString text;  // Ident, Bracket, String
  double number = 0;
  TGIS_FilterCompare op = TGIS_FilterCompare::Equal;
};

// Bounds the recursion of the parser, and with it the depth of the tree that evaluation later
// walks recursively. Nested not, parentheses and Upper count; a long run of and or or stays on one
// level.
constexpr int kMaxDepth = 200;

// Recursive descent with one token of lookahead. Each parse method expects tok_ to be its first
// token and leaves tok_ on the first token it did not use. The text is held by reference and must
// outlive the parser, and new field names are appended to the caller's list.
class Parser {
public:
  // Loads the first token, so the parse methods can look at tok_ at once. A bad first token
  // therefore throws from the constructor.
  Parser(const QString &text, QStringList &fieldNames) : s_(text), fieldNames_(fieldNames) { advance(); }

  std::unique_ptr<TGIS_FilterNode> parse() {
    auto root = parseOr(0);
    if (tok_.type != Tok::End) fail(tok_.pos, QStringLiteral("'and', 'or' or the end of the text"));
    return root;
  }

private:
  const QString &s_;
  QStringList &fieldNames_;
  QHash<QString, int> slots_;  // upper-cased name -> slot
  // Where the search for the next token starts; after advance() it equals tok_.end.
  int at_ = 0;
  Token tok_;

  // The three texts go in through a single arg call, which fills the places in one pass. Chained
  // calls would also replace a "%2" that happens to stand in the quoted filter, where like
  // patterns make percent signs common.
  [[noreturn]] void error(int pos, const QString &what) const {
    throw EGIS_FilterException(
        QStringLiteral("Filter \"%1\": %2 at position %3").arg(shownText(s_), what, QString::number(pos)), pos);
  }

  // Quotes the token as it is written in the filter, brackets and quotes included, and shortens it
  // beyond 30 characters.
  QString found() const {
    if (tok_.type == Tok::End) return QStringLiteral("the end of the text");
    QString t = s_.mid(tok_.pos, tok_.end - tok_.pos);
    if (t.size() > 30) t = t.left(27) + QStringLiteral("...");
    return QLatin1Char('\'') + t + QLatin1Char('\'');
  }

  [[noreturn]] void fail(int pos, const QString &expected) const {
    error(pos, QStringLiteral("expected %1, found %2").arg(expected, found()));
  }

  // Keywords are plain Ident tokens, so a field with such a name can still be written in brackets:
  // [in] is a Bracket token and does not match here.
  bool isKeyword(const char *word) const {
    return tok_.type == Tok::Ident && tok_.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
  }
  bool isAnyKeyword() const {
    for (const char *w : {"and", "or", "not", "like", "in", "null"})
      if (isKeyword(w)) return true;
    return false;
  }

  static bool identStart(QChar c) { return c.isLetter() || c == u'_'; }
  static bool identPart(QChar c) { return c.isLetterOrNumber() || c == u'_'; }
  static bool digit(QChar c) { return c >= u'0' && c <= u'9'; }

  // The ten characters must form a real date and must not run on into a longer word or number.
  // 2024-01-15 is taken, while 2024-01-155 and 2024-02-30 are not.
  bool bareDate(int at) const {
    double days = 0;
    if (at + 10 > s_.size() || !parseDateText(QStringView(s_).mid(at, 10), days)) return false;
    return at + 10 == s_.size() || !(identPart(s_[at + 10]) || s_[at + 10] == u'.' || s_[at + 10] == u'-');
  }

  // Replaces tok_ with the next token, or with End once the text is used up. The old token's text
  // and number are lost, so callers copy what they need before the call.
  void advance() {
    const int n = int(s_.size());
    while (at_ < n && s_[at_].isSpace()) ++at_;
    tok_ = Token();
    tok_.pos = at_;
    if (at_ >= n) {
      tok_.end = at_;
      return;
    }
    const QChar c = s_[at_];
    if (identStart(c)) {
      int i = at_ + 1;
      for (;;) {
        while (i < n && identPart(s_[i])) ++i;
        // A dot belongs to the name only if another name part follows, which makes db.Namn a
        // single token.
        if (i + 1 < n && s_[i] == u'.' && identStart(s_[i + 1])) {
          i += 2;
          continue;
        }
        break;
      }
      tok_.type = Tok::Ident;
      tok_.text = s_.mid(at_, i - at_);
      at_ = i;
    } else if (c == u'[') {
      // "]]" inside the brackets stands for a "]" of the name.
      QString name;
      int i = at_ + 1;
      for (;;) {
        // Each round copies up to the next "]" and goes on if that one is doubled. [a]]b] first
        // gives "a" plus "]", then "b", so the name is "a]b".
        const int close = int(s_.indexOf(u']', i));
        if (close < 0) error(at_, QStringLiteral("a field name in brackets is not closed with ']'"));
        name += QStringView(s_).mid(i, close - i);
        if (close + 1 < n && s_[close + 1] == u']') {
          name += u']';
          i = close + 2;
          continue;
        }
        i = close + 1;
        break;
      }
      tok_.text = name.trimmed();
      if (tok_.text.isEmpty()) error(at_, QStringLiteral("empty field name in brackets"));
      tok_.type = Tok::Bracket;
      at_ = i;
    } else if (c == u'\'') {
      QString text;
      int i = at_ + 1;
      for (;;) {
        if (i >= n) error(at_, QStringLiteral("a text is not closed with a quote"));
        if (s_[i] == u'\'') {
          // A doubled quote adds one quote and the text goes on; a single one ends it. 'it''s'
          // gives it's, and '' alone gives an empty text.
          if (i + 1 < n && s_[i + 1] == u'\'') {
            text += u'\'';
            i += 2;
            continue;
          }
          break;
        }
        text += s_[i++];
      }
      tok_.type = Tok::String;
      tok_.text = text;
      at_ = i + 1;
    } else if (bareDate(at_)) {
      // An unquoted yyyy-MM-dd, as the program writes values of date columns; there is no
      // arithmetic to confuse it with. It reads as the date text.
      tok_.type = Tok::String;
      tok_.text = s_.mid(at_, 10);
      at_ += 10;
    } else if (digit(c) || (c == u'.' && at_ + 1 < n && digit(s_[at_ + 1]))) {
      int i = at_;
      while (i < n && digit(s_[i])) ++i;
      if (i < n && s_[i] == u'.') {
        ++i;
        while (i < n && digit(s_[i])) ++i;
      }
      if (i < n && (s_[i] == u'e' || s_[i] == u'E')) {
        // The exponent is taken only if a digit follows the e and its optional sign. Otherwise i
        // stays before the e, so 5e gives the number 5 and then the name e.
        int j = i + 1;
        if (j < n && (s_[j] == u'+' || s_[j] == u'-')) ++j;
        if (j < n && digit(s_[j])) {
          while (j < n && digit(s_[j])) ++j;
          i = j;
        }
      }
      bool ok = false;
      tok_.number = QStringView(s_).mid(at_, i - at_).toDouble(&ok);
      if (!ok || !std::isfinite(tok_.number)) error(at_, QStringLiteral("a number out of range"));
      tok_.type = Tok::Number;
      at_ = i;
    } else {
      // The first entry that fits wins, so the two-character operators must stand before the
      // one-character ones; otherwise <= would split into < and =.
      static const struct {
        const char16_t *text;
        TGIS_FilterCompare op;
      } ops[] = {{u"<>", TGIS_FilterCompare::NotEqual},  {u"!=", TGIS_FilterCompare::NotEqual},
                 {u"<=", TGIS_FilterCompare::LessEqual}, {u">=", TGIS_FilterCompare::GreaterEqual},
                 {u"<", TGIS_FilterCompare::Less},       {u">", TGIS_FilterCompare::Greater},
                 {u"=", TGIS_FilterCompare::Equal}};
      int len = 1;
      if (c == u'(') tok_.type = Tok::LParen;
      else if (c == u')') tok_.type = Tok::RParen;
      else if (c == u',') tok_.type = Tok::Comma;
      else if (c == u'-') tok_.type = Tok::Minus;
      else {
        for (const auto &o : ops) {
          const QStringView t(o.text);
          if (QStringView(s_).mid(at_).startsWith(t)) {
            tok_.type = Tok::Op;
            tok_.op = o.op;
            len = int(t.size());
            break;
          }
        }
        if (tok_.type != Tok::Op) error(at_, QStringLiteral("unexpected character '%1'").arg(c));
      }
      at_ += len;
    }
    tok_.end = at_;
  }

  static std::unique_ptr<TGIS_FilterNode> node(TGIS_FilterNodeKind kind, int pos) {
    auto n = std::make_unique<TGIS_FilterNode>();
    n->Kind = kind;
    n->Position = pos;
    return n;
  }

  void checkDepth(int depth) const {
    if (depth > kMaxDepth) error(tok_.pos, QStringLiteral("too deeply nested"));
  }

  // A run of operands joined by one keyword becomes one node with all of them as children.
  template <typename Next>
  std::unique_ptr<TGIS_FilterNode> parseRun(TGIS_FilterNodeKind kind, const char *keyword, int depth, Next next) {
    auto first = (this->*next)(depth);
    if (!isKeyword(keyword)) return first;
    auto n = node(kind, first->Position);
    n->Children.push_back(std::move(first));
    while (isKeyword(keyword)) {
      advance();
      n->Children.push_back((this->*next)(depth));
    }
    return n;
  }
  std::unique_ptr<TGIS_FilterNode> parseOr(int depth) {
    return parseRun(TGIS_FilterNodeKind::Or, "or", depth, &Parser::parseAnd);
  }
  std::unique_ptr<TGIS_FilterNode> parseAnd(int depth) {
    return parseRun(TGIS_FilterNodeKind::And, "and", depth, &Parser::parseNot);
  }

  // Takes one condition with its leading not. It binds tighter than and, so "not a=1 and b=2"
  // negates a=1 alone. An opening parenthesis here starts a whole condition, so a value in
  // parentheses, as in (a) = 1, is refused.
  std::unique_ptr<TGIS_FilterNode> parseNot(int depth) {
    checkDepth(depth);
    if (isKeyword("not")) {
      auto n = node(TGIS_FilterNodeKind::Not, tok_.pos);
      advance();
      n->Children.push_back(parseNot(depth + 1));
      return n;
    }
    if (tok_.type == Tok::LParen) {
      advance();
      auto inner = parseOr(depth + 1);
      if (tok_.type != Tok::RParen) fail(tok_.pos, QStringLiteral("')' or a condition joined by 'and' or 'or'"));
      advance();
      return inner;
    }
    return parsePredicate(depth);
  }

  // Reads one operand and then requires a comparison, since a value on its own is not a condition.
  // The operand becomes child 0 and what it is compared with follows. A not before like or in sets
  // Negated on that node instead of adding a Not node.
  std::unique_ptr<TGIS_FilterNode> parsePredicate(int depth) {
    auto left = parseOperand(depth);
    // Taken before left is moved into the new node. A condition's position is thus that of its
    // left operand, not of its operator.
    const int pos = left->Position;
    if (tok_.type == Tok::Op) {
      auto n = node(TGIS_FilterNodeKind::Compare, pos);
      n->Compare = tok_.op;
      advance();
      n->Children.push_back(std::move(left));
      n->Children.push_back(parseOperand(depth));
      return n;
    }
    bool negated = false;
    if (isKeyword("not")) {
      negated = true;
      advance();
      if (!isKeyword("like") && !isKeyword("in")) fail(tok_.pos, QStringLiteral("'like' or 'in' after 'not'"));
    }
    if (isKeyword("like")) {
      advance();
      auto n = node(TGIS_FilterNodeKind::Like, pos);
      n->Negated = negated;
      n->Children.push_back(std::move(left));
      n->Children.push_back(parseOperand(depth));
      return n;
    }
    if (isKeyword("in")) {
      advance();
      if (tok_.type != Tok::LParen) fail(tok_.pos, QStringLiteral("'(' after 'in'"));
      advance();
      auto n = node(TGIS_FilterNodeKind::In, pos);
      n->Negated = negated;
      n->Children.push_back(std::move(left));
      // The first item is read unconditionally, so an empty list, in (), is an error at the
      // closing parenthesis.
      n->Children.push_back(parseOperand(depth));
      while (tok_.type == Tok::Comma) {
        advance();
        n->Children.push_back(parseOperand(depth));
      }
      if (tok_.type != Tok::RParen) fail(tok_.pos, QStringLiteral("',' or ')' in the list after 'in'"));
      advance();
      return n;
    }
    fail(tok_.pos, QStringLiteral("a comparison (=, <>, !=, <, >, <=, >=, like or in)"));
  }

  // Names that differ only in case share one slot, while each node keeps its own spelling.
  std::unique_ptr<TGIS_FilterNode> field(const QString &name, int pos) {
    auto n = node(TGIS_FilterNodeKind::Field, pos);
    n->Name = name;
    const QString key = name.toUpper();
    auto it = slots_.constFind(key);
    if (it == slots_.constEnd()) {
      // The slot is the list size before the append, so it equals the name's index in fieldNames_.
      // Bind and CheckFields depend on that match, so the two statements belong together.
      it = slots_.insert(key, int(fieldNames_.size()));
      fieldNames_.append(name);
    }
    n->Slot = it.value();
    return n;
  }

  // Reads a field, literal, null or Upper call. A bare name followed by a parenthesis is a
  // function call; a bracketed one is taken as a field whatever comes next.
  std::unique_ptr<TGIS_FilterNode> parseOperand(int depth) {
    checkDepth(depth);
    const int pos = tok_.pos;
    switch (tok_.type) {
    case Tok::Ident: {
      if (isKeyword("null")) {
        advance();
        return node(TGIS_FilterNodeKind::Null, pos);
      }
      if (isAnyKeyword()) fail(pos, QStringLiteral("a field name or a value"));
      const QString name = tok_.text;
      advance();
      if (tok_.type != Tok::LParen) return field(name, pos);
      if (name.compare(QLatin1String("upper"), Qt::CaseInsensitive) != 0)
        error(pos, QStringLiteral("unknown function '%1' (only Upper is known)").arg(name));
      advance();
      auto n = node(TGIS_FilterNodeKind::Function, pos);
      n->Function = TGIS_FilterFunction::Upper;
      n->Children.push_back(parseOperand(depth + 1));
      if (tok_.type != Tok::RParen) fail(tok_.pos, QStringLiteral("')' after the argument of Upper"));
      advance();
      return n;
    }
    case Tok::Bracket: {
      const QString name = tok_.text;
      advance();
      return field(name, pos);
    }
    case Tok::Minus:
    case Tok::Number: {
      // The minus sign is a token of its own, so it is joined to the number here and blanks
      // between them are allowed. The node's position is that of the sign.
      const bool negative = tok_.type == Tok::Minus;
      if (negative) {
        advance();
        if (tok_.type != Tok::Number) fail(tok_.pos, QStringLiteral("a number after '-'"));
      }
      auto n = node(TGIS_FilterNodeKind::Number, pos);
      n->Number = negative ? -tok_.number : tok_.number;
      advance();
      return n;
    }
    case Tok::String: {
      auto n = node(TGIS_FilterNodeKind::Text, pos);
      n->Text = tok_.text;
      // Both readings are made once here, so comparing a literal with many records needs no
      // further parsing of it.
      n->TextIsNumber = numericText(n->Text, n->TextNumber);
      n->TextIsDate = parseDateText(n->Text, n->TextDate);
      advance();
      return n;
    }
    default: fail(pos, QStringLiteral("a field name or a value"));
    }
  }
};

}  // namespace

// -----------------------------------------------------------------------------------------------

TGIS_Filter::~TGIS_Filter() = default;

// The text is stored in the filter first, because the parser refers to it and writes names
// straight into fieldNames_. For a blank text root_ stays null, which the Evaluate overloads take
// as true. If parsing throws, the shared pointer frees the unfinished filter.
std::shared_ptr<const TGIS_Filter> TGIS_Filter::Parse(const QString &text) {
  std::shared_ptr<TGIS_Filter> filter(new TGIS_Filter());
  filter->text_ = text;
  if (!text.trimmed().isEmpty()) filter->root_ = Parser(filter->text_, filter->fieldNames_).parse();
  return filter;
}

bool TGIS_Filter::Evaluate(const TGIS_FilterRecord &record) const {
  if (!root_) return true;
  return evalBool(*root_, EvalContext{record, nullptr});
}

bool TGIS_Filter::Evaluate(const TGIS_FilterRecord &record, const TGIS_FilterBinding &binding) const {
  if (!root_) return true;
  // A default-made binding has no positions, so a filter with fields gets nullptr here and reads
  // them by name.
  const bool bound = binding.indexes_.size() == size_t(fieldNames_.size());
  return evalBool(*root_, EvalContext{record, bound ? &binding.indexes_ : nullptr});
}

// The slots in the node index this filter's names, so the node must come from this filter's own
// tree. A node that is a value, not a condition, gives false.
bool TGIS_Filter::EvaluateNode(const TGIS_FilterNode &node, const TGIS_FilterRecord &record,
                               const TGIS_FilterBinding &binding) const {
  const bool bound = binding.indexes_.size() == size_t(fieldNames_.size());
  return evalBool(node, EvalContext{record, bound ? &binding.indexes_ : nullptr});
}

TGIS_FilterBinding TGIS_Filter::Bind(const TGIS_FilterRecord &layout) const {
  TGIS_FilterBinding b;
  b.indexes_.reserve(size_t(fieldNames_.size()));
  // Negative answers are stored as they are, so each field can be bound, missing or read by name
  // on its own; fieldValue tells them apart.
  for (const QString &name : fieldNames_) b.indexes_.push_back(layout.FilterFieldIndex(name));
  return b;
}

namespace {
// Searches depth-first with children in text order, so the node found is the earliest mention of
// that field.
const TGIS_FilterNode *firstField(const TGIS_FilterNode &n, int slot) {
  if (n.Kind == TGIS_FilterNodeKind::Field && n.Slot == slot) return &n;
  for (const auto &c : n.Children)
    if (const TGIS_FilterNode *f = firstField(*c, slot)) return f;
  return nullptr;
}
}  // namespace

void TGIS_Filter::CheckFields(const std::function<bool(const QString &)> &known) const {
  // Slots are numbered by first appearance, so the first unknown slot is also the first unknown
  // name in the text. An empty filter has no names, so root_ is not touched when it is null.
  for (int slot = 0; slot < fieldNames_.size(); ++slot) {
    if (known(fieldNames_[slot])) continue;
    const TGIS_FilterNode *f = firstField(*root_, slot);
    const int pos = f ? f->Position : 0;
    throw EGIS_FilterException(QStringLiteral("Filter \"%1\": unknown field '%2' at position %3")
                                   .arg(shownText(text_), fieldNames_[slot], QString::number(pos)),
                               pos);
  }
}

QString TGIS_Filter::Quote(const QString &text) {
  QString r = text;
  r.replace(u'\'', QStringLiteral("''"));
  return QLatin1Char('\'') + r + QLatin1Char('\'');
}

QString TGIS_Filter::Condition(const QString &field, TGIS_FilterCompare op, const QVariant &value) {
  // The parser trims names in brackets, so a name with outer blanks would come back as a different
  // one and is refused instead.
  if (field.isEmpty() || field.trimmed() != field)
    throw EGIS_FilterException(QStringLiteral("Not a field name for a filter: '%1'").arg(field), 0);
  // Indexed by the operator's number, so the entries must stand in the order of
  // TGIS_FilterCompare.
  static const char *const ops[] = {"=", "<>", "<", "<=", ">", ">="};
  const Value v = fromVariant(value);
  QString literal;
  switch (v.kind) {
  case Value::Empty: literal = QStringLiteral("null"); break;
  case Value::Number: literal = numberText(v.num); break;
  case Value::Date:
  case Value::Text: literal = Quote(valueText(v)); break;
  }
  QString name = field;
  // Doubled so that the parser reads it as part of the name: the field a]b with < and 5 gives
  // [a]]b] < 5.
  name.replace(u']', QStringLiteral("]]"));
  return QStringLiteral("[%1] %2 %3").arg(name, QLatin1String(ops[int(op)]), literal);
}

// Goes through the same steps as a Compare node, so comparing two variants gives the result a
// filter would give.
bool TGIS_Filter::Compare(const QVariant &left, TGIS_FilterCompare op, const QVariant &right) {
  return holds(order(fromVariant(left), fromVariant(right)), op);
}

// '%' stands for a run of characters, even an empty one, and '_' for one UTF-16 unit; letters
// match without regard to case. The whole text must match, so an empty pattern fits just an empty
// text.
bool TGIS_Filter::Like(QStringView text, QStringView pattern) {
  // Greedy match that backs up to the last '%'.
  qsizetype t = 0, p = 0, star = -1, mark = 0;
  const qsizetype n = text.size(), m = pattern.size();
  while (t < n) {
    // Tested before the plain match, so that a '%' in the pattern stays a wildcard even where the
    // text has a '%' too.
    if (p < m && pattern[p] == u'%') {
      star = p++;
      mark = t;
    } else if (p < m && (pattern[p] == u'_' || fold(pattern[p].unicode()) == fold(text[t].unicode()))) {
      ++t;
      ++p;
    } else if (star >= 0) {
      // On a mismatch the last '%' takes one more character and matching resumes after it. For
      // "aab" and "%ab", b fails against the second a, so mark moves from 0 to 1 and "ab" then
      // fits.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < m && pattern[p] == u'%') ++p;
  return p == m;
}

// Changes only a to z; a letter such as å stays as it is, unlike in like, which folds it.
QString TGIS_Filter::Upper(const QString &text) {
  QString r = text;
  for (qsizetype i = 0; i < r.size(); ++i) {
    const char16_t c = r[i].unicode();
    if (c >= u'a' && c <= u'z') r[i] = QChar(char16_t(c - 32));
  }
  return r;
}

QString TGIS_Filter::ValueText(const QVariant &value) { return valueText(fromVariant(value)); }

double TGIS_Filter::DateToDays(const QDate &value) {
  return double(value.toJulianDay() - kDateTimeEpochJulianDay);
}

// Uses the date and time as the value itself shows them, without a change of time zone. 1899-12-31
// 12:00 gives 1 + 0.5 = 1.5.
double TGIS_Filter::DateTimeToDays(const QDateTime &value) {
  return DateToDays(value.date()) + value.time().msecsSinceStartOfDay() / kMsPerDay;
}
