#pragma once
// A small reader of rich text (RTF) that keeps only the plain text: paragraphs and line breaks
// become line breaks, tabs stay, special characters and Unicode escapes are decoded, and the
// document's tables of fonts, colours, styles, pictures and other hidden groups are skipped.
#include <QByteArray>
#include <QString>

namespace zkRTF {

// The plain text of the document, its lines joined by "\n" (no line break after the last line).
// An empty text when the data is not rich text.
QString PlainText(const QByteArray &rtf);

}  // namespace zkRTF
