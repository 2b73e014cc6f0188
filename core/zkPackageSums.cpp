/*
 * Writes and reads the checksum list of a package folder. Write collects the program files, hashes
 * each with FileSha256 and replaces the list in one step; Read parses such a list into a map keyed
 * by relative path.
 */
#include "core/zkPackageSums.h"

#include "platform/Exception.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace zkPackageSums {

QString FileName() { return QStringLiteral("SHA256SUMS"); }

QByteArray FileSha256(const QString &file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  // A read error midway also gives the empty result, never the digest of a part.
  if (!hash.addData(&f)) return {};
  return hash.result().toHex();
}

void Write(const QString &packageDir) {
  const QDir root(packageDir);
  QStringList files;
  for (const QString &name : root.entryList(QDir::Files | QDir::Hidden, QDir::Name))
    if (name != FileName()) files << name;
  QDirIterator it(root.filePath(QStringLiteral("PgmFiles")), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  QStringList below;
  while (it.hasNext()) below << root.relativeFilePath(it.next());
  // Sorted because the iterator promises no order; the same files then give the same list.
  below.sort();
  files << below;

  QByteArray text;
  for (const QString &file : files) {
    const QByteArray sum = FileSha256(root.filePath(file));
    // An empty file still has a 64-digit digest, so empty means unreadable. Throwing here leaves
    // an earlier list untouched.
    if (sum.isEmpty()) throw Exception(QStringLiteral("Filen %1 kunde inte läsas").arg(root.filePath(file)));
    text += sum + "  " + file.toUtf8() + '\n';
  }
  // QSaveFile replaces the old list only at commit, which runs only after a complete write.
  QSaveFile out(root.filePath(FileName()));
  if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
    throw Exception(QStringLiteral("Kontrollsummorna kunde inte skrivas till %1").arg(root.filePath(FileName())));
}

std::map<QString, QByteArray> Read(const QString &packageDir) {
  std::map<QString, QByteArray> sums;
  QFile f(QDir(packageDir).filePath(FileName()));
  if (!f.open(QIODevice::ReadOnly)) return sums;
  static const QRegularExpression line(QStringLiteral("^([0-9a-fA-F]{64}) [ *](.+)$"));
  for (const QByteArray &raw : f.readAll().split('\n')) {
    const QRegularExpressionMatch m = line.match(QString::fromUtf8(raw).remove(QLatin1Char('\r')));
    // "./PgmFiles/a.dll" is keyed as "PgmFiles/a.dll"; of two lines for one path the later wins.
    if (m.hasMatch()) sums[QDir::cleanPath(m.captured(2))] = m.captured(1).toLatin1().toLower();
  }
  return sums;
}

}  // namespace zkPackageSums
