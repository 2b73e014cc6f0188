#include "platform/FolderMove.h"

#include "platform/DiskSync.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

TFolderMoveHooks &FolderMoveHooks() {
  static TFolderMoveHooks hooks{[](const QByteArray &from, const QByteArray &to) {
    return std::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
  }};
  return hooks;
}

namespace {

constexpr auto kAll = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

// The link itself, with its target text as it stands.
bool copyLink(const QString &sFrom, const QString &sTo) {
  char buf[4096];
  const ssize_t n = ::readlink(QFile::encodeName(sFrom).constData(), buf, sizeof buf);
  return n > 0 && size_t(n) < sizeof buf &&
         ::symlink(QByteArray(buf, int(n)).constData(), QFile::encodeName(sTo).constData()) == 0;
}

bool copyTree(const QString &sSrc, const QString &sDst, QString &sError) {
  if (!QDir().mkdir(sDst)) {
    sError = QStringLiteral("kan inte skapa %1").arg(sDst);
    return false;
  }
  QFile::setPermissions(sDst, QFileInfo(sSrc).permissions());
  for (const QFileInfo &fi : QDir(sSrc).entryInfoList(kAll, QDir::Name)) {
    const QString to = sDst + '/' + fi.fileName();
    bool ok;
    if (fi.isSymLink())
      ok = copyLink(fi.filePath(), to);
    else if (fi.isDir())
      ok = copyTree(fi.filePath(), to, sError);
    else if (fi.isFile())
      ok = QFile::copy(fi.filePath(), to);
    else
      ok = false;  // a device, pipe or socket has no place in a data folder
    if (!ok) {
      if (sError.isEmpty()) sError = QStringLiteral("kan inte kopiera %1").arg(fi.filePath());
      return false;
    }
  }
  return true;
}

// Relative name -> size (-1 for folders and links) of everything under sRoot.
QMap<QString, qint64> treeListing(const QString &sRoot) {
  QMap<QString, qint64> m;
  QDirIterator it(sRoot, kAll, QDirIterator::Subdirectories);
  const QDir root(sRoot);
  while (it.hasNext()) {
    const QFileInfo fi(it.next());
    m.insert(root.relativeFilePath(fi.filePath()), fi.isFile() && !fi.isSymLink() ? fi.size() : -1);
  }
  return m;
}

}  // namespace

bool MoveFolder(const QString &sSrc, const QString &sDst, QString &sError) {
  sError.clear();
  const QFileInfo src(sSrc);
  if (!src.isDir() || src.isSymLink()) {
    sError = QStringLiteral("%1 är ingen mapp").arg(sSrc);
    return false;
  }
  if (QFileInfo::exists(sDst) || QFileInfo(sDst).isSymLink()) {
    sError = QStringLiteral("%1 finns redan").arg(sDst);
    return false;
  }
  const int err = FolderMoveHooks().Rename(QFile::encodeName(sSrc), QFile::encodeName(sDst));
  if (err == 0) {
    // The new name on the disk, or the folder back under its old one.
    QString why;
    const QString to = QFileInfo(sDst).absolutePath(), from = src.absolutePath();
    if (SyncFolder(to, why) && (from == to || SyncFolder(from, why))) return true;
    sError = QStringLiteral("%1 kan inte skrivas till disken: %2").arg(sDst, why);
    if (FolderMoveHooks().Rename(QFile::encodeName(sDst), QFile::encodeName(sSrc)) != 0)
      sError += QStringLiteral("; mappen finns i %1").arg(sDst);
    return false;
  }
  if (err != EXDEV) {
    sError = QStringLiteral("%1: %2").arg(sSrc, QString::fromLocal8Bit(std::strerror(err)));
    return false;
  }
  // The copy whole on the disk before the source goes.
  QString why;
  if (!copyTree(sSrc, sDst, sError) || treeListing(sSrc) != treeListing(sDst) || !SyncTree(sDst, why) ||
      !SyncFolder(QFileInfo(sDst).absolutePath(), why)) {
    if (sError.isEmpty())
      sError = why.isEmpty() ? QStringLiteral("kopian av %1 stämmer inte med källan").arg(sSrc)
                             : QStringLiteral("kopian av %1 kan inte skrivas till disken: %2").arg(sSrc, why);
    QDir(sDst).removeRecursively();
    return false;
  }
  if (!QDir(sSrc).removeRecursively()) {
    sError = QStringLiteral("%1 kunde inte tas bort; den fullständiga kopian finns i %2").arg(sSrc, sDst);
    return false;
  }
  return true;
}

bool ReplaceFolder(const QString &sTarget, const QString &sNew, QString &sAside, QString &sError) {
  const auto failed = [&sError](const QString &sWhat) {
    sError = sWhat + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return false;
  };
  const QByteArray target = QFile::encodeName(sTarget), fresh = QFile::encodeName(sNew), aside = QFile::encodeName(sAside);
  if (QFileInfo::exists(sAside)) {
    sError = QStringLiteral("%1 finns redan").arg(sAside);
    return false;
  }
  // The new folder whole on the disk before it takes the target's place.
  QString why;
  if (!SyncTree(sNew, why)) {
    sError = QStringLiteral("%1 kan inte skrivas till disken: %2").arg(sNew, why);
    return false;
  }
  // The new names on the disk, or the folders back as they were.
  const QString parent = QFileInfo(sTarget).absolutePath();
  const auto unflushed = [&] { return QStringLiteral("%1 kan inte skrivas till disken: %2").arg(parent, why); };
  if (!QFileInfo::exists(sTarget)) {
    sAside.clear();
    if (::rename(fresh.constData(), target.constData()) != 0) return failed(QStringLiteral("Kan inte byta namn på %1").arg(sNew));
    if (SyncFolder(parent, why)) return true;
    sError = unflushed();
    if (::rename(target.constData(), fresh.constData()) != 0) sError += QStringLiteral("; den nya mappen ligger i %1").arg(sTarget);
    return false;
  }
  // One step: at no moment is the target missing or half there.
  if (::renameat2(AT_FDCWD, fresh.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) == 0) {
    if (!SyncFolder(parent, why) &&
        ::renameat2(AT_FDCWD, fresh.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) == 0) {
      sError = unflushed();
      return false;
    }
    if (::rename(fresh.constData(), aside.constData()) != 0) sAside = sNew;
    // A power loss that undoes this leaves the previous folder whole under the new one's name.
    else if (!SyncFolder(parent, why)) qWarning("%s", qUtf8Printable(unflushed()));
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
    return failed(QStringLiteral("Kan inte byta plats på %1 och %2").arg(sNew, sTarget));
  // A file system that cannot exchange: aside first, then in place, or back again.
  if (::rename(target.constData(), aside.constData()) != 0) return failed(QStringLiteral("Kan inte flytta undan %1").arg(sTarget));
  if (::rename(fresh.constData(), target.constData()) != 0) {
    failed(QStringLiteral("Kan inte byta namn på %1").arg(sNew));
  } else if (!SyncFolder(parent, why)) {
    sError = unflushed();
    if (::rename(target.constData(), fresh.constData()) != 0) {
      sError += QStringLiteral("; den nya mappen ligger i %1 och den tidigare i %2").arg(sTarget, sAside);
      return false;
    }
  } else {
    return true;
  }
  if (::rename(aside.constData(), target.constData()) != 0) sError += QStringLiteral("; den tidigare mappen ligger i %1").arg(sAside);
  return false;
}
