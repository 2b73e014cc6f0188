/*
 * Finds the first %f or %.Nf in a caption with one static pattern and puts the formatted number in
 * its place; the shown variant only supplies the language's decimal mark.
 */
#include "editing/zkFormatFloat.h"

#include "core/zkLanguage.h"

#include <QLocale>
#include <QRegularExpression>

QString zkFormatFloat(const QString &caption, double value, const QString &decimalPoint) {
  static const QRegularExpression spec(QStringLiteral("%(?:\\.(\\d+))?f"));
  const QRegularExpressionMatch m = spec.match(caption);
  if (!m.hasMatch()) return caption;
  // A bare %f gives six decimals, as in printf; "%.2f" with 3.14159 gives 3.14.
  const int decimals = m.captured(1).isEmpty() ? 6 : m.captured(1).toInt();
  QString number = QString::number(value, 'f', decimals);
  if (decimalPoint != QStringLiteral(".")) number.replace(QLatin1Char('.'), decimalPoint);
  QString out = caption;
  return out.replace(m.capturedStart(), m.capturedLength(), number);
}

QString zkShownDecimalPoint() { return zkLanguageLocale().decimalPoint(); }

QString zkFormatFloatShown(const QString &caption, double value) {
  return zkFormatFloat(caption, value, zkShownDecimalPoint());
}
