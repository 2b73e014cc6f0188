/*
 * Converts loosely typed QVariant values into the types of data fields and reads them back as
 * text, numbers, Booleans and date-times. Writing goes through GisValueForField, which throws
 * EGIS_Exception for input it cannot convert, while the GisValueAs functions never raise that
 * error themselves and fall back to an empty text, 0, false or an invalid date-time. Both
 * directions share the parsing helpers below, so text is read by the same rules either way. Dates
 * and numbers convert into each other as days counted from a fixed day zero, with the time of day
 * as the fraction.
 */
#include "kit/GisValue.h"

#include "kit/GisException.h"
#include "kit/GisFilter.h"

#include <QDate>
#include <QTime>

#include <cmath>

namespace {

// Day number 1.5 is 1899-12-31 12:00. TGIS_Filter::DateTimeToDays must count from the same day, or
// values shift on a round trip.
const QDate kDayZero(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;

// Text read as a number: blanks trimmed, a decimal comma accepted when there is no point.
bool textToDouble(const QString &text, double &out) {
  QString t = text.trimmed();
  if (t.isEmpty()) return false;
  if (!t.contains(u'.') && t.count(u',') == 1) t.replace(u',', u'.');
  bool ok = false;
  out = t.toDouble(&ok);
  return ok && std::isfinite(out);
}

// Texts read as Booleans; 0 false, 1 true, -1 not a Boolean.
int textToBoolean(const QString &text) {
  const QString t = text.trimmed().toLower();
  static const QStringList yes{"true", "t", "yes", "y", "1", "ja", "j"};
  static const QStringList no{"false", "f", "no", "n", "0", "nej"};
  if (yes.contains(t)) return 1;
  if (no.contains(t)) return 0;
  // Other numeric text counts by value: "2" and "0,5" are true, "0.0" is false.
  double d;
  if (textToDouble(t, d)) return d != 0 ? 1 : 0;
  return -1;
}

// Rounds halves away from zero (2.5 gives 3, -2.5 gives -3). The limits sit just inside the 64-bit
// range, about 9.223e18, because llround is undefined beyond it; values past them saturate, and
// NaN or infinity gives 0.
qint64 clampToInt64(double d) {
  if (!std::isfinite(d)) return 0;
  if (d >= 9.2e18) return std::numeric_limits<qint64>::max();
  if (d <= -9.2e18) return std::numeric_limits<qint64>::min();
  return std::llround(d);
}

bool isDateTime(const QVariant &v) {
  const int id = v.metaType().id();
  return id == QMetaType::QDateTime || id == QMetaType::QDate;
}

QDateTime toDateTime(const QVariant &v) {
  if (v.metaType().id() == QMetaType::QDate) return QDateTime(v.toDate(), QTime(0, 0));
  return v.toDateTime();
}

// Bool is left out on purpose: callers that accept Booleans must test for them separately.
bool isNumberType(const QVariant &v) {
  switch (v.metaType().id()) {
  case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
  case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
  case QMetaType::Long: case QMetaType::ULong: case QMetaType::Char: case QMetaType::SChar:
  case QMetaType::UChar:
    return true;
  default:
    return false;
  }
}

// Fifteen significant digits hide binary noise, so 0.1 + 0.2 prints as "0.3"; from 1e15 upwards
// the exponent form appears.
QString numberText(double d) { return QString::number(d, 'g', 15); }

EGIS_Exception badValue(const QVariant &value, const QString &kind, const QString &fieldName) {
  return EGIS_Exception(QStringLiteral("The value \"%1\" is not %2 (field %3)")
                            .arg(value.toString(), kind, fieldName));
}

// The digits of t[from, from + n), or -1.
int digits(QStringView t, qsizetype from, qsizetype n) {
  // The range must lie inside t; canonicalDateTime checks the length before it calls.
  int v = 0;
  for (qsizetype i = from; i < from + n; ++i) {
    if (!t[i].isDigit()) return -1;
    v = v * 10 + t[i].digitValue();
  }
  return v;
}

// "yyyy-MM-dd", "yyyy-MM-dd hh:mm" and "yyyy-MM-dd hh:mm:ss" read by hand: each try of
// QDateTime::fromString makes local date-times, and without TZ every one asks the system for
// its zone, which a stream of a million positions feels.
bool canonicalDateTime(QStringView t, QDate &date, QTime &time) {
  const qsizetype n = t.size();
  // The length picks the form (10, 16 or 19 characters) and is tested first, which keeps the fixed
  // indexes below in bounds.
  if ((n != 10 && n != 16 && n != 19) || t[4] != u'-' || t[7] != u'-') return false;
  date = QDate(digits(t, 0, 4), digits(t, 5, 2), digits(t, 8, 2));
  if (!date.isValid()) return false;
  if (n == 10) {
    time = QTime(0, 0);
    return true;
  }
  if (t[10] != u' ' || t[13] != u':' || (n == 19 && t[16] != u':')) return false;
  time = QTime(digits(t, 11, 2), digits(t, 14, 2), n == 19 ? digits(t, 17, 2) : 0);
  return time.isValid();
}

} // namespace

double GisDateTimeToDayNumber(const QDateTime &dt) {
  return dt.isValid() ? TGIS_Filter::DateTimeToDays(dt) : 0;
}

QDateTime GisDayNumberToDateTime(double days) {
  if (!std::isfinite(days) || std::fabs(days) > 3e6) return {};
  double whole = std::floor(days);
  qint64 ms = std::llround((days - whole) * kMsPerDay);
  // Rounding can reach a full day, which is no valid QTime. 1.999999999999 rounds to 86400000 ms
  // and so becomes 1900-01-01 00:00.
  if (ms >= qint64(kMsPerDay)) {
    ms -= qint64(kMsPerDay);
    whole += 1;
  }
  return QDateTime(kDayZero.addDays(qint64(whole)), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

QDateTime GisTextToDateTime(const QString &text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return {};
  QDate date;
  QTime time;
  // The quick reader goes first; text it declines, such as one with a single-digit hour or a "T"
  // separator, falls through to the slower attempts.
  if (canonicalDateTime(t, date, time)) return QDateTime(date, time);
  static const char *formats[] = {"yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd h:mm:ss", "yyyy-MM-dd hh:mm:ss.zzz",
                                  "yyyy-MM-dd hh:mm", "yyyy-MM-dd h:mm"};
  for (const char *f : formats) {
    const QDateTime dt = QDateTime::fromString(t, QString::fromLatin1(f));
    if (dt.isValid()) return dt;
  }
  const QDate d = QDate::fromString(t, GIS_DATE_FORMAT);
  if (d.isValid()) return QDateTime(d, QTime(0, 0));
  QDateTime iso = QDateTime::fromString(t, Qt::ISODateWithMs);
  if (iso.isValid()) return iso;
  return {};
}

// Null input stays null for every field type, and blank text becomes null for all types but
// String. The field name serves only the error message.
QVariant GisValueForField(const QVariant &value, TGIS_FieldType type, int decimals,
                          const QString &fieldName) {
  if (!value.isValid() || value.isNull()) return {};
  const bool isText = value.metaType().id() == QMetaType::QString;
  switch (type) {
  case TGIS_FieldType::String:
    // Must precede the isDateTime test, which also holds for a QDate.
    if (value.metaType().id() == QMetaType::QDate) return value.toDate().toString(GIS_DATE_FORMAT);
    if (isDateTime(value)) {
      const QDateTime dt = toDateTime(value);
      return dt.isValid() ? dt.toString(GIS_DATETIME_FORMAT) : QString();
    }
    if (value.metaType().id() == QMetaType::Double || value.metaType().id() == QMetaType::Float)
      return numberText(value.toDouble());
    if (value.metaType().id() == QMetaType::Bool) return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return value.toString();
  case TGIS_FieldType::Number:
  case TGIS_FieldType::Float: {
    // Whole numbers into whole-number fields, as marks are set a million at a time: without
    // QVariant's general conversion.
    if (type == TGIS_FieldType::Number && decimals == 0) {
      // The type id check is what makes this direct read of the stored int valid.
      if (value.metaType().id() == QMetaType::Int) return QVariant(qlonglong(*static_cast<const int *>(value.constData())));
      if (value.metaType().id() == QMetaType::LongLong) return value;
    }
    double d = 0;
    if (isText) {
      if (value.toString().trimmed().isEmpty()) return {};
      if (!textToDouble(value.toString(), d)) throw badValue(value, QStringLiteral("a number"), fieldName);
    } else if (isDateTime(value)) {
      d = GisDateTimeToDayNumber(toDateTime(value));
    } else if (value.metaType().id() == QMetaType::Bool) {
      d = value.toBool() ? 1 : 0;
    } else if (isNumberType(value)) {
      // Integers bypass double, which is exact only up to 2^53: 9007199254740993 would turn into
      // 9007199254740992.
      if (type == TGIS_FieldType::Number && decimals == 0 && value.metaType().id() != QMetaType::Double &&
          value.metaType().id() != QMetaType::Float)
        return QVariant(value.toLongLong());
      d = value.toDouble();
      if (!std::isfinite(d)) throw badValue(value, QStringLiteral("a number"), fieldName);
    } else {
      bool ok = false;
      d = value.toDouble(&ok);
      if (!ok) throw badValue(value, QStringLiteral("a number"), fieldName);
    }
    // Only zero decimals rounds, so 2.5 is stored as 3; with decimals set to 2, 2.345 passes
    // through unrounded.
    if (type == TGIS_FieldType::Number && decimals == 0) return QVariant(clampToInt64(d));
    return QVariant(d);
  }
  case TGIS_FieldType::Boolean: {
    if (value.metaType().id() == QMetaType::Bool) return value.toBool();
    if (isText) {
      if (value.toString().trimmed().isEmpty()) return {};
      const int b = textToBoolean(value.toString());
      if (b < 0) throw badValue(value, QStringLiteral("a Boolean"), fieldName);
      return b == 1;
    }
    if (isNumberType(value)) return value.toDouble() != 0;
    throw badValue(value, QStringLiteral("a Boolean"), fieldName);
  }
  case TGIS_FieldType::Date: {
    if (isDateTime(value)) {
      const QDateTime dt = toDateTime(value);
      // An invalid date-time becomes null, whereas unreadable text or an out-of-range day number
      // throws.
      if (!dt.isValid()) return {};
      return dt;
    }
    if (isText) {
      if (value.toString().trimmed().isEmpty()) return {};
      const QDateTime dt = GisTextToDateTime(value.toString());
      if (!dt.isValid()) throw badValue(value, QStringLiteral("a date"), fieldName);
      return dt;
    }
    if (isNumberType(value)) {
      const QDateTime dt = GisDayNumberToDateTime(value.toDouble());
      if (!dt.isValid()) throw badValue(value, QStringLiteral("a date"), fieldName);
      return dt;
    }
    throw badValue(value, QStringLiteral("a date"), fieldName);
  }
  }
  return {};
}

QString GisValueAsString(const QVariant &value) {
  if (!value.isValid() || value.isNull()) return {};
  if (isDateTime(value)) {
    const QDateTime dt = toDateTime(value);
    if (!dt.isValid()) return {};
    // Midnight drops the time part, unlike a String field, where GisValueForField formats a
    // QDateTime in full even at midnight.
    return dt.time().msecsSinceStartOfDay() == 0 ? dt.toString(GIS_DATE_FORMAT) : dt.toString(GIS_DATETIME_FORMAT);
  }
  const int id = value.metaType().id();
  if (id == QMetaType::Double || id == QMetaType::Float) return numberText(value.toDouble());
  if (id == QMetaType::Bool) return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
  return value.toString();
}

double GisValueAsFloat(const QVariant &value) {
  if (!value.isValid() || value.isNull()) return 0;
  if (isDateTime(value)) return GisDateTimeToDayNumber(toDateTime(value));
  if (value.metaType().id() == QMetaType::QString) {
    double d = 0;
    return textToDouble(value.toString(), d) ? d : 0;
  }
  if (value.metaType().id() == QMetaType::Bool) return value.toBool() ? 1 : 0;
  bool ok = false;
  const double d = value.toDouble(&ok);
  return ok && std::isfinite(d) ? d : 0;
}

// Dates are truncated but other values rounded: a date-time with day number 45000.75 gives 45000,
// the plain number 45000.75 gives 45001.
qint64 GisValueAsInt64(const QVariant &value) {
  if (!value.isValid() || value.isNull()) return 0;
  const int id = value.metaType().id();
  if (id == QMetaType::LongLong || id == QMetaType::Int || id == QMetaType::UInt) return value.toLongLong();
  if (isDateTime(value)) return qint64(std::trunc(GisDateTimeToDayNumber(toDateTime(value))));
  return clampToInt64(GisValueAsFloat(value));
}

// Unrecognised text is false here, where GisValueForField would throw; dates are false too.
bool GisValueAsBoolean(const QVariant &value) {
  if (!value.isValid() || value.isNull()) return false;
  if (value.metaType().id() == QMetaType::Bool) return value.toBool();
  if (value.metaType().id() == QMetaType::QString) return textToBoolean(value.toString()) == 1;
  if (isDateTime(value)) return false;
  return GisValueAsFloat(value) != 0;
}

QDateTime GisValueAsDateTime(const QVariant &value) {
  if (!value.isValid() || value.isNull()) return {};
  if (isDateTime(value)) return toDateTime(value);
  if (value.metaType().id() == QMetaType::QString) return GisTextToDateTime(value.toString());
  // Numbers are taken as day numbers; a Boolean is not a number type and ends as an invalid
  // date-time.
  if (isNumberType(value)) return GisDayNumberToDateTime(value.toDouble());
  return {};
}
