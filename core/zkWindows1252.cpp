/*
 * Converts between Windows-1252 bytes and Unicode text through one table for 0x80 to 0x9F; outside
 * that range a byte and its character share the same number.
 */
#include "core/zkWindows1252.h"

#include <QStringDecoder>

namespace {

// The characters of 0x80..0x9F; the five bytes 1252 leaves unassigned stand for themselves.
constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

QString zkFromWindows1252(const QByteArray &bytes) {
  QString out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    // char may be signed; without the cast, bytes from 0x80 up would be negative and miss the
    // table.
    const auto b = static_cast<unsigned char>(c);
    out += (b >= 0x80 && b < 0xA0) ? QChar(kHigh[b - 0x80]) : QChar(b);
  }
  return out;
}

QString zkFromUtf8OrWindows1252(const QByteArray &bytes) {
  auto utf8 = QStringDecoder(QStringDecoder::Utf8);
  QString text = utf8(bytes);
  // The error state is known only after the decoding above has run.
  return utf8.hasError() ? zkFromWindows1252(bytes) : text;
}

QByteArray zkToWindows1252(const QString &text) {
  QByteArray out;
  out.reserve(text.size());
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    char b = '?';
    if (u < 0x80 || (u >= 0xA0 && u < 0x100)) {
      b = char(u);
    } else {
      // The euro sign 0x20AC is at index 0 and becomes byte 0x80; no hit leaves the "?".
      for (int i = 0; i < 32; ++i)
        if (kHigh[i] == u) b = char(0x80 + i);
    }
    out += b;
  }
  return out;
}
