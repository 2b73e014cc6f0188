#include "kit/GisVirtualPath.h"

#include <QDir>
#include <QRegularExpression>

namespace {

// The first element of a path with "/" separators, after any leading separators and "./" (and
// "../", which stays at the root of an absolute path), names one of GDAL's virtual file systems
// ("vsicurl", "vsicurl_streaming", "vsis3", ...).
bool startsWithVsiElement(const QString &path) {
  const bool absolute = path.startsWith(QLatin1Char('/'));
  qsizetype i = 0;
  for (;;) {
    if (path.mid(i, 1) == QLatin1String("/")) ++i;
    else if (path.mid(i, 2) == QLatin1String("./")) i += 2;
    else if (absolute && path.mid(i, 3) == QLatin1String("../")) i += 3;
    else break;
  }
  static const QRegularExpression vsi(QStringLiteral("vsi[a-z0-9_]*(?:[/?]|$)"), QRegularExpression::CaseInsensitiveOption);
  return vsi.match(path, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption).hasMatch();
}

}  // namespace

bool GisIsGdalVirtualPath(const QString &path) {
  const QString text = path.trimmed();
  if (text.isEmpty()) return false;
  // Inline descriptions (VRT, WMS, WFS) are XML; no file name the program reads holds "<".
  if (text.contains(QLatin1Char('<'))) return true;
  // Neither a prefix nor a virtual file system without these: a plain file name, decided without
  // the patterns (a catalogue asks this of every image it lists).
  if (!text.contains(QLatin1Char(':')) && !text.contains(QLatin1String("vsi"), Qt::CaseInsensitive)) return false;
  // A driver's prefix or an address scheme: two or more characters before the colon ("C:" is a drive).
  static const QRegularExpression prefix(QStringLiteral("^[A-Za-z][A-Za-z0-9_+.-]+:"));
  if (prefix.match(text).hasMatch()) return true;
  QString s = text;
  s.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return startsWithVsiElement(s) || startsWithVsiElement(QDir::cleanPath(s));
}
