#include "core/zkDateTime.h"

#include <QRegularExpression>

#include <cmath>

namespace zkDateTime {

namespace {

constexpr qint64 kMsPerDay = 86400000;

qint64 epochJulianDay() { return QDate(1899, 12, 30).toJulianDay(); }

// A year given with one or two digits lies within 50 years before the current one, or later.
int expandYear(int year, int digits) {
  if (digits > 2) return year;
  const int window = 50;
  const int century = QDate::currentDate().year() - window;
  year += century / 100 * 100;
  if (year < century) year += 100;
  return year;
}

bool parseDate(const QString &text, QDate &date) {
  static const QRegularExpression re(QStringLiteral("^(\\d{1,4})-(\\d{1,2})-(\\d{1,2})$"));
  const QRegularExpressionMatch m = re.match(text);
  if (!m.hasMatch()) return false;
  const int year = expandYear(m.captured(1).toInt(), int(m.capturedLength(1)));
  date = QDate(year, m.captured(2).toInt(), m.captured(3).toInt());
  return date.isValid();
}

bool parseTime(const QString &text, QTime &time) {
  static const QRegularExpression re(
      QStringLiteral("^(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2})(?:\\.(\\d{1,3}))?)?$"));
  const QRegularExpressionMatch m = re.match(text);
  if (!m.hasMatch()) return false;
  const int ms = m.capturedLength(4) ? m.captured(4).leftJustified(3, QLatin1Char('0')).toInt() : 0;
  time = QTime(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), ms);
  return time.isValid();
}

// Every "/", ":" and "-" of the text becomes the separator.
QString withSeparator(QString text, QChar separator) {
  for (QChar &c : text)
    if (c == QLatin1Char('/') || c == QLatin1Char(':') || c == QLatin1Char('-')) c = separator;
  return text;
}

}  // namespace

TDateTime FromQt(const QDate &date, const QTime &time) {
  if (!date.isValid()) return 0;
  const double days = double(date.toJulianDay() - epochJulianDay());
  const double fraction = time.isValid() ? double(time.msecsSinceStartOfDay()) / kMsPerDay : 0.0;
  // Before the epoch the time of day still counts forward from midnight.
  return days < 0 ? days - fraction : days + fraction;
}

TDateTime FromQt(const QDateTime &value) {
  if (!value.isValid()) return 0;
  return FromQt(value.date(), value.time());
}

namespace {

// The date and the milliseconds since its midnight; false for a value that is no number.
bool dateAndMs(TDateTime value, QDate &date, qint64 &ms) {
  if (!std::isfinite(value)) return false;
  double whole = std::trunc(value);
  ms = std::llround(std::fabs(value - whole) * kMsPerDay);
  if (ms >= kMsPerDay) {
    ms -= kMsPerDay;
    whole += value < 0 ? -1 : 1;
  }
  date = QDate::fromJulianDay(epochJulianDay() + qint64(whole));
  return true;
}

}  // namespace

QDateTime ToQt(TDateTime value) {
  QDate date;
  qint64 ms = 0;
  if (!dateAndMs(value, date, ms)) return {};
  return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

namespace {

// Parse's rule, telling a text that does not read from one that reads as day zero.
bool tryParse(const QString &text, TDateTime &value, bool bTimeAlone) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return false;
  const qsizetype blank = trimmed.indexOf(QLatin1Char(' '));
  QDate date;
  QTime time;
  if (blank < 0) {
    if (parseDate(trimmed, date)) {
      value = FromQt(date, QTime(0, 0));
      return true;
    }
    if (!bTimeAlone || !parseTime(trimmed, time)) return false;
    value = double(time.msecsSinceStartOfDay()) / kMsPerDay;
    return true;
  }
  if (!parseDate(trimmed.left(blank), date) || !parseTime(trimmed.mid(blank + 1).trimmed(), time)) return false;
  value = FromQt(date, time);
  return true;
}

// The date part's separators become "-", the time part's ":".
QString withSeparators(const QString &text) {
  const QString trimmed = text.trimmed();
  const qsizetype blank = trimmed.indexOf(QLatin1Char(' '));
  if (blank < 0) return withSeparator(trimmed, QLatin1Char('-'));
  return withSeparator(trimmed.left(blank), QLatin1Char('-')) + QLatin1Char(' ') +
         withSeparator(trimmed.mid(blank + 1), QLatin1Char(':'));
}

}  // namespace

TDateTime Parse(const QString &text) {
  TDateTime value = 0;
  return tryParse(text, value, true) ? value : 0;
}

TDateTime StringToDateTime(const QString &text) { return Parse(withSeparators(text)); }

TDateTime PosDBStringToDateTime(const QString &text) {
  TDateTime value = 0;
  if (!tryParse(withSeparators(text), value, false))
    throw EConvertError(QStringLiteral("'%1' är inte ett giltigt datum och klockslag").arg(text));
  return value;
}

TDateTime PosDBStringToTime(const QString &text) {
  TDateTime value = 0;
  if (!tryParse(withSeparator(text.trimmed(), QLatin1Char(':')), value, true))
    throw EConvertError(QStringLiteral("'%1' är inte ett giltigt klockslag").arg(text));
  return value;
}

QString UTFDecode(const QString &sValue) {
  QString s = sValue;
  for (QChar &c : s)
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 'a' + 'A');
  return s;
}

TDateTime StringToTime(const QString &text) { return Parse(withSeparator(text, QLatin1Char(':'))); }

QString TimeAsString(TDateTime value) {
  // Without a QDateTime: a local date-time asks the system time zone for every value.
  QDate d;
  qint64 ms = 0;
  if (!dateAndMs(value, d, ms) || !d.isValid()) return {};
  const int secs = int(ms / 1000);
  return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(), secs / 3600,
                           secs / 60 % 60, secs % 60);
}

TDateTime UtcToLocal(TDateTime utc, const QTimeZone &zone) {
  const QDateTime naive = ToQt(utc);
  if (!naive.isValid()) return utc;
  const QDateTime local = QDateTime(naive.date(), naive.time(), QTimeZone::utc()).toTimeZone(zone);
  return FromQt(local.date(), local.time());
}

TDateTime LocalToUtc(TDateTime local, const QTimeZone &zone) {
  const QDateTime naive = ToQt(local);
  if (!naive.isValid()) return local;
  // The offset in force at the local time. Two rounds settle it: for a skipped hour the second
  // lands before the change and takes the offset that was in force then.
  const qint64 asUtc = QDateTime(naive.date(), naive.time(), QTimeZone::utc()).toSecsSinceEpoch();
  const auto offsetAt = [&zone](qint64 secs) {
    return zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(secs, QTimeZone::utc()));
  };
  qint64 guess = asUtc - offsetAt(asUtc);
  guess = asUtc - offsetAt(guess);
  const qint64 msPart = naive.time().msec();
  const QDateTime utc = QDateTime::fromMSecsSinceEpoch(guess * 1000 + msPart, QTimeZone::utc());
  return FromQt(utc.date(), utc.time());
}

QString TimeStamp(const QDateTime &local, QChar separator) {
  const QDate d = local.date();
  const QTime t = local.time();
  return QString::asprintf("%04d%02d%02d", d.year(), d.month(), d.day()) + separator +
         QString::asprintf("%02d%02d%02d", t.hour(), t.minute(), t.second());
}

}  // namespace zkDateTime
