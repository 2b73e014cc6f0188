/*
 * Turns what a user typed or picked in a search window into a filter text and a readable summary.
 * Where walks the field entries chosen by bits, splits each into values, writes these as literals
 * and joins the fragments and time limits with "and". The enum value ties the parts together: it
 * is the index into the definitions and entries as well as the bit number.
 */
#include "collars/zkPosDBCondition.h"

#include "kit/GisFilter.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

// The rows must stand in the order of TzkPosDBCond, as the enum value is the index and is not
// range-checked. The two TimeStamp rows belong to pcFrom and pcTo.
const TzkPosDBCondDef &zkPosDBCondDef(TzkPosDBCond c) {
  static const TzkPosDBCondDef defs[] = {
      {QStringLiteral("Namn"), false, QStringLiteral("Halsband: %1"),
       QStringLiteral("Söker efter halsbands-id i databasen ...")},
      {QStringLiteral("SamebyId"), false, QStringLiteral("Sameby: %1"),
       QStringLiteral("Söker efter samebyar i databasen ...")},
      {QStringLiteral("RenId"), false, QStringLiteral("Ren: %1"), QStringLiteral("Söker efter renar i databasen ...")},
      {QStringLiteral("Status"), true, QStringLiteral("Status: %1"),
       QStringLiteral("Söker efter status i databasen ...")},
      {QStringLiteral("Bete"), true, QStringLiteral("Bete: %1"), QStringLiteral("Söker efter bete i databasen ...")},
      {QStringLiteral("TimeStamp"), false, QString(), QStringLiteral("Söker efter tidpunkter i databasen ...")},
      {QStringLiteral("TimeStamp"), false, QString(), QString()},
  };
  return defs[int(c)];
}

// FromSet and ToSet test for exact equality, so the mark must be the very same number at each
// call; the static keeps it so.
TDateTime TzkPosDBCondition::DateUnset() {
  static const TDateTime unset = zkDateTime::FromQt(QDate(2019, 1, 8), QTime(8, 19, 44, 886));
  return unset;
}

// Example: 'a,b', c ,, d gives the three values a,b and c and d. The comma inside quotes does not
// split, and the empty place between two commas is dropped. A quoted empty text, by contrast, is
// kept as a value.
QStringList TzkPosDBCondition::Values(const QString &sEntry) {
  QStringList values;
  qsizetype i = 0;
  const qsizetype n = sEntry.size();
  // i may equal n for one harmless round, which finds an empty word. The ++i at the end of each
  // round guarantees that the loop finishes.
  while (i <= n) {
    while (i < n && sEntry[i].isSpace()) ++i;
    if (i < n && sEntry[i] == u'\'') {
      values << QuotedText(sEntry, i);
      // What follows the closing quote up to the next comma is not part of any value.
      while (i < n && sEntry[i] != u',') ++i;
    } else {
      const qsizetype comma = sEntry.indexOf(u',', i);
      const qsizetype end = comma < 0 ? n : comma;
      const QString word = sEntry.mid(i, end - i).trimmed();
      if (!word.isEmpty()) values << word;
      i = end;
    }
    ++i;  // past the comma
  }
  return values;
}

QString TzkPosDBCondition::QuotedText(const QString &s, qsizetype &i) {
  QString text;
  const qsizetype n = s.size();
  ++i;
  while (i < n) {
    // Two quotes in a row stand for one and reading goes on; a single one ends the text. So 'O''X'
    // yields O'X.
    if (s[i] == u'\'') {
      if (i + 1 < n && s[i + 1] == u'\'') {
        text += u'\'';
        i += 2;
        continue;
      }
      ++i;
      break;
    }
    text += s[i++];
  }
  return text;
}

QString TzkPosDBCondition::Literal(const QString &sValue, bool bNumber) {
  static const QRegularExpression whole(QStringLiteral("^-?[0-9]+$"));
  // With bNumber, -5 stays bare while 1.5 and 12a become quoted texts.
  if (bNumber && whole.match(sValue).hasMatch()) return sValue;
  return TGIS_Filter::Quote(sValue);
}

QString TzkPosDBCondition::TimeText(TDateTime dt) {
  const QString text = zkDateTime::TimeAsString(dt);
  return text.endsWith(QLatin1String(" 00:00:00")) ? text.left(10) : text;
}

QString TzkPosDBCondition::fieldFragment(int i) const {
  const QString entry = Entries[i].trimmed();
  if (entry.isEmpty()) return {};
  const TzkPosDBCondDef &def = zkPosDBCondDef(TzkPosDBCond(i));
  // Stored texts are compared upper-cased, as the finished condition is.
  const QString field = def.Number ? def.Field : QStringLiteral("Upper(%1)").arg(def.Field);
  // A percent sign turns the entire entry into one pattern. A lone value is used without its
  // quotes, so 'AB%' searches for AB%; an entry with several values is taken as typed, commas
  // included.
  if (entry.contains(u'%')) {
    const QStringList values = Values(entry);
    const QString pattern = values.size() == 1 ? values[0] : entry;
    return QStringLiteral("(%1 like %2)").arg(field, TGIS_Filter::Quote(pattern));
  }
  QStringList literals;
  bool zero = false;
  for (const QString &v : Values(entry)) {
    literals << Literal(v, def.Number);
    // The test for a quote is needed because toInt also returns 0 for a text such as 'abc'. Entry
    // "0, 3" for Status gives ((Status in (0, 3)) or (Status = null)).
    zero = zero || (def.Number && !literals.back().startsWith(u'\'') && literals.back().toInt() == 0);
  }
  // An entry of commas alone has no values and must not produce an empty "in ()".
  if (literals.isEmpty()) return {};
  const QString in = QStringLiteral("(%1 in (%2))").arg(field, literals.join(QStringLiteral(", ")));
  // Positions stored before numbers a source lacks were written as 0 hold them empty: 0 finds them.
  return zero ? QStringLiteral("(%1 or (%2 = null))").arg(in, field) : in;
}

QString TzkPosDBCondition::Where(int iBits) const {
  QStringList parts;
  for (int i = 0; i < zkPosDBCondFieldCount; ++i) {
    // Bits 8 and 16 together, 24, pick pcStatus and pcBete and skip the other fields.
    if (!(iBits & (1 << i))) continue;
    const QString fragment = fieldFragment(i);
    if (!fragment.isEmpty()) parts << fragment;
  }
  if ((iBits & zkPosDBCondBit(pcFrom)) && FromSet())
    parts << QStringLiteral("(TimeStamp >= %1)").arg(TGIS_Filter::Quote(TimeText(DateFrom)));
  if ((iBits & zkPosDBCondBit(pcTo)) && ToSet())
    parts << QStringLiteral("(TimeStamp <= %1)").arg(TGIS_Filter::Quote(TimeText(DateTo)));
  // Upper-cases the values to match the Upper() around the text fields; field names and keywords
  // are changed along with them.
  return zkDateTime::UTFDecode(parts.join(QStringLiteral(" and ")));
}

QString TzkPosDBCondition::Summary() const {
  QStringList lines;
  // Unlike Where, the summary takes no bits and shows each entry as typed.
  for (int i = 0; i < zkPosDBCondFieldCount; ++i)
    if (!Entries[i].isEmpty()) lines << zkPosDBCondDef(TzkPosDBCond(i)).SummaryLine.arg(Entries[i]);
  if (FromSet() && ToSet())
    lines << QStringLiteral("Fr o m: %1  T o m: %2 ").arg(TimeText(DateFrom), TimeText(DateTo));
  else if (FromSet())
    lines << QStringLiteral("Fr o m: %1 ").arg(TimeText(DateFrom));
  else if (ToSet())
    lines << QStringLiteral("T o m: %1").arg(TimeText(DateTo));
  return lines.join(QLatin1Char('\r'));
}
