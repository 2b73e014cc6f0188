#pragma once
// The condition of the position-database window on the stored positions: five field entries and
// two times, each picked by a bit. The condition is built from the entries' values, each written
// as a literal of the kit's filter language, so that no entry can change the condition's form.
#include "core/zkDateTime.h"

#include <QString>
#include <QStringList>

enum TzkPosDBCond { pcCollar, pcSameBy, pcRenId, pcStatus, pcBete, pcFrom, pcTo };
constexpr int zkPosDBCondFieldCount = 5;
constexpr int zkPosDBCondBitsAll = 127;
// The five field conditions only.
constexpr int zkPosDBCondBitsFields = 31;
constexpr int zkPosDBCondBit(TzkPosDBCond c) { return 1 << int(c); }

struct TzkPosDBCondDef {
  QString Field;       // the record field
  bool Number;         // whole numbers are written bare
  QString SummaryLine; // "Halsband: %s"
  QString SearchMsg;   // the value search's message
};
const TzkPosDBCondDef &zkPosDBCondDef(TzkPosDBCond c);

class TzkPosDBCondition {
public:
  // The value both date fields hold when the window is made; a date field holding it is unset.
  static TDateTime DateUnset();

  QString Entries[zkPosDBCondFieldCount];
  TDateTime DateFrom = DateUnset();
  TDateTime DateTo = DateUnset();

  bool FromSet() const { return DateFrom != DateUnset(); }
  bool ToSet() const { return DateTo != DateUnset(); }

  // The kit filter of the picked conditions, upper-cased; empty when there is no condition. A
  // status or grazing 0 in the list also finds an empty one.
  QString Where(int iBits = zkPosDBCondBitsAll) const;
  // The summary lines joined by a carriage return.
  QString Summary() const;

  // The values of an entry: texts in single quotes (a quote inside written twice) or bare words,
  // separated by commas; blanks around a value do not count, an empty bare value is left out.
  static QStringList Values(const QString &sEntry);
  // The text of the quoted literal whose opening quote stands at i (a quote inside written
  // twice); i ends past the closing quote, or at the end of s when there is none.
  static QString QuotedText(const QString &s, qsizetype &i);
  // One value as a literal: a whole number bare when bNumber, else a quoted text.
  static QString Literal(const QString &sValue, bool bNumber);
  // The date, with a blank and the time unless it is exactly midnight.
  static QString TimeText(TDateTime dt);

private:
  QString fieldFragment(int i) const;
};
