/*
 * Converts between a stored document text and a real path by keeping only the file name, and tests
 * whether a path lies directly in the document folder.
 */
#include "consultation/zkSamradDok.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString fileNamePart(const QString &s) {
  // Without a separator both searches give -1, so cut + 1 is 0 and the whole text is kept.
  const qsizetype cut = std::max(s.lastIndexOf(u'\\'), s.lastIndexOf(u'/'));
  return s.mid(cut + 1).trimmed();
}

}  // namespace

QString zkSamradDokPath(const QString &sStored, const QString &sDokDir) {
  const QString name = fileNamePart(sStored);
  if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..") || sDokDir.isEmpty()) return {};
  return QDir(sDokDir).filePath(name);
}

QString zkSamradDokStored(const QString &sPath) {
  const QString name = fileNamePart(sPath);
  return name.isEmpty() ? QString() : QStringLiteral("$Home\\") + name;
}

bool zkSamradDokInside(const QString &sPath, const QString &sDokDir) {
  if (sPath.isEmpty() || sDokDir.isEmpty()) return false;
  // Compares the path texts first, which also works for files and folders that do not exist.
  if (QDir::cleanPath(QFileInfo(sPath).absolutePath()) == QDir::cleanPath(QFileInfo(sDokDir).absoluteFilePath()))
    return true;
  // The folder reached by another path (a linked data folder) is the same folder.
  const QFileInfo folder(QFileInfo(sPath).absolutePath()), dok(sDokDir);
  return folder.exists() && dok.exists() && folder.canonicalFilePath() == dok.canonicalFilePath();
}
