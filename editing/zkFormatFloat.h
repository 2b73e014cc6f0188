#pragma once
// A caption's "%.Nf" (or "%f") filled with a value, without thousands grouping, in the given decimal
// separator; any other text of the caption stays as it is.
#include <QString>

QString zkFormatFloat(const QString &caption, double value, const QString &decimalPoint = QStringLiteral("."));
