#pragma once
// The program's date-time values and texts. A TDateTime counts days since 1899-12-30 with the time
// of day as the fraction, as the stored files and the replication peers expect. Texts are always
// "yyyy-MM-dd hh:mm:ss", whatever the user's locale.
#include "platform/Exception.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

using TDateTime = double;

namespace zkDateTime {

// A date and a time of day (no zone) as TDateTime and back; an invalid date-time gives 0.
TDateTime FromQt(const QDateTime &value);
TDateTime FromQt(const QDate &date, const QTime &time);
// The date and time of day of the value, as a date-time without zone (Qt::LocalTime).
QDateTime ToQt(TDateTime value);

// Reads "y-M-d", "y-M-d h:m" or "y-M-d h:m:s" (also a time alone); 0 when it is not one.
TDateTime Parse(const QString &text);
// "/", ":" and "-" are all separators of the part they stand in.
TDateTime StringToDateTime(const QString &text);
TDateTime StringToTime(const QString &text);
// A date-time text that does not read.
class EConvertError : public Exception {
public:
  using Exception::Exception;
};
// As StringToDateTime, but only a date with an optional time of day reads, and a text that does
// not read (the empty one included) throws EConvertError instead of giving 0.
TDateTime PosDBStringToDateTime(const QString &text);
// A time of day alone: every "/", ":" and "-" is a time separator; 06-05-00 reads as 06:05:00 on
// day zero. Throws EConvertError when the text does not read.
TDateTime PosDBStringToTime(const QString &text);
// Only the ASCII letters a to z upper-cased, as the database's own Upper does; letters with
// diacritics stay.
QString UTFDecode(const QString &sValue);
// "yyyy-MM-dd hh:mm:ss"; reads no time zone, so it is cheap for streams of positions.
QString TimeAsString(TDateTime value);

// UTC to the zone's local time and back, exact across daylight-saving changes. A local time that
// the change skips is read as if the clock had not been put forward yet.
TDateTime UtcToLocal(TDateTime utc, const QTimeZone &zone);
TDateTime LocalToUtc(TDateTime local, const QTimeZone &zone);

// "yyyyMMdd" + separator + "hhmmss" of the given local time.
QString TimeStamp(const QDateTime &local, QChar separator);

}  // namespace zkDateTime
