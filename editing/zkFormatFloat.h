#pragma once
// A caption's "%.Nf" (or "%f") filled with a value, without thousands grouping, in the given decimal
// separator; any other text of the caption stays as it is.
#include <QString>

QString zkFormatFloat(const QString &caption, double value, const QString &decimalPoint = QStringLiteral("."));

// The decimal mark of numbers shown to the user: that of the program's language (a comma in
// Swedish), whatever the system's locale. Numbers written to files and fields keep ".".
QString zkShownDecimalPoint();

// zkFormatFloat with the decimal mark of numbers shown to the user.
QString zkFormatFloatShown(const QString &caption, double value);
