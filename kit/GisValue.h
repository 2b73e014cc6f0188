#pragma once
// The kit's conversions of attribute values between text, numbers, Booleans and date-times.
// Stored values are typed by field: String -> QString, Number -> qlonglong (no decimals) or double,
// Float -> double, Boolean -> bool, Date -> QDateTime. An empty value is a null QVariant.
#include "kit/GisTypes.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

// Date-time text as written into text fields.
inline const QString GIS_DATETIME_FORMAT = QStringLiteral("yyyy-MM-dd hh:mm:ss");
inline const QString GIS_DATE_FORMAT = QStringLiteral("yyyy-MM-dd");

// Day numbers count days since 1899-12-30, the fraction being the time of day (as filters read
// dates).
double GisDateTimeToDayNumber(const QDateTime &dt);
QDateTime GisDayNumberToDateTime(double days);
// Reads "yyyy-MM-dd", "yyyy-MM-dd hh:mm[:ss[.zzz]]" and the ISO form with "T"; invalid otherwise.
QDateTime GisTextToDateTime(const QString &text);

// Converts a value for storing in a field of the given kind. Throws EGIS_Exception with the
// field's name when the value cannot be read as that kind (e.g. "abc" into a number).
QVariant GisValueForField(const QVariant &value, TGIS_FieldType type, int decimals,
                          const QString &fieldName);

// Readers used by the shapes' GetFieldAs* accessors; empty values read as "", 0, false or an
// invalid date-time, and text that is no number reads as 0.
QString GisValueAsString(const QVariant &value);
qint64 GisValueAsInt64(const QVariant &value);
double GisValueAsFloat(const QVariant &value);
bool GisValueAsBoolean(const QVariant &value);
QDateTime GisValueAsDateTime(const QVariant &value);
