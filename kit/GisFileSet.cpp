#include "kit/GisFileSet.h"

#include "kit/GisException.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <vector>

QString GisExistingFile(const QString &path) {
  const QFileInfo fi(path);
  if (fi.exists()) return path;
  const QDir dir = fi.dir();
  if (!dir.exists()) return path;
  const QStringList hits = dir.entryList({fi.fileName()}, QDir::Files | QDir::Hidden | QDir::System);
  for (const QString &h : hits)
    if (h.compare(fi.fileName(), Qt::CaseInsensitive) == 0) return dir.filePath(h);
  return path;
}

QString GisFileWithExt(const QString &path, const QString &ext) {
  const QFileInfo fi(path);
  const QString name = fi.fileName();
  const int dot = name.lastIndexOf(u'.');
  const QString base = dot > 0 ? name.left(dot) : name;
  return GisExistingFile(fi.dir().filePath(base + ext));
}

QString GisTempBesideBase(const QString &path) {
  const QFileInfo fi(path);
  const QString name = fi.completeBaseName();
  for (;;) {
    const QString base = fi.dir().filePath(
        QStringLiteral("~sav_%1_%2")
            .arg(name, QStringLiteral("%1").arg(QRandomGenerator::global()->generate() & 0xFFFFFF, 6, 16, QChar(u'0'))));
    if (!QFileInfo::exists(base + QStringLiteral(".tmp"))) {
      QFile marker(base + QStringLiteral(".tmp"));
      if (marker.open(QIODevice::NewOnly | QIODevice::WriteOnly)) {
        marker.close();
        marker.remove();
        return base;
      }
    }
  }
}

void GisRemoveFileSet(const QString &tempBase, const QStringList &exts) {
  for (const QString &ext : exts) QFile::remove(tempBase + ext);
}

namespace {

QString backupName(const QString &base, const QString &ext) {
  return base + QStringLiteral(".~") + ext.mid(1);
}

} // namespace

void GisReplaceFileSet(const QString &base, const QString &tempBase, const QStringList &exts,
                       const std::function<void(const QString &)> &stage) {
  struct Moved {
    QString from, to;
  };
  std::vector<Moved> asideDone, placedDone;
  auto rollback = [&]() {
    for (auto it = placedDone.rbegin(); it != placedDone.rend(); ++it) QFile::remove(it->to);
    for (auto it = asideDone.rbegin(); it != asideDone.rend(); ++it) QFile::rename(it->to, it->from);
    GisRemoveFileSet(tempBase, exts);
  };
  try {
    // 1. The old files aside under their ".~ext" names.
    for (const QString &ext : exts) {
      const QString cur = GisExistingFile(base + ext);
      if (!QFileInfo::exists(cur)) continue;
      const QString aside = backupName(base, ext);
      QFile::remove(aside);
      if (stage) stage(QStringLiteral("aside") + ext);
      if (!QFile::rename(cur, aside))
        throw EGIS_Exception(QCoreApplication::translate("GisFileSet", "Cannot move %1 aside").arg(cur));
      asideDone.push_back({cur, aside});
    }
    // 2. The new ones into place.
    for (const QString &ext : exts) {
      const QString tmp = tempBase + ext;
      if (!QFileInfo::exists(tmp)) continue;
      const QString dst = base + ext;
      if (stage) stage(QStringLiteral("place") + ext);
      if (!QFile::rename(tmp, dst))
        throw EGIS_Exception(QCoreApplication::translate("GisFileSet", "Cannot write %1").arg(dst));
      placedDone.push_back({tmp, dst});
    }
  } catch (...) {
    rollback();
    throw;
  }
  // 3. Only now is the old set gone for good.
  for (const Moved &m : asideDone) QFile::remove(m.to);
}
