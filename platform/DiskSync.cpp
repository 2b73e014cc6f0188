/*
 * Flushes files and folders through one replaceable hook, fsync unless it is replaced, and turns
 * errno values into text. syncPath opens a path read-only and flushes it; the file, folder and
 * tree functions build on it, while SyncOpenFile uses the descriptor its caller already holds.
 * RenameDurably and CommitDurably keep one order: the content, then the new name, then the folder
 * that holds the name.
 */
#include "platform/DiskSync.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

TDiskSyncHooks &DiskSyncHooks() {
  static TDiskSyncHooks hooks{[](int fd, const QString &) { return ::fsync(fd) == 0 ? 0 : errno; }};
  return hooks;
}

namespace {

QString reason(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

bool syncPath(const QString &sPath, bool bFolder, QString &sError) {
  const int fd = ::open(QFile::encodeName(sPath).constData(), O_RDONLY | O_CLOEXEC | (bFolder ? O_DIRECTORY : 0));
  if (fd < 0) {
    // A folder this program may write but not list cannot be flushed by it.
    if (bFolder && errno == EACCES) return true;
    sError = reason(errno);
    return false;
  }
  // The hook gives the error as a value, so the close that follows cannot overwrite it through
  // errno.
  const int err = DiskSyncHooks().Sync(fd, sPath);
  ::close(fd);
  // Folders of file systems that flush no folders.
  if (err == 0 || (bFolder && (err == EINVAL || err == EBADF || err == ENOTSUP))) return true;
  sError = reason(err);
  return false;
}

QString folderOf(const QString &sPath) { return QFileInfo(sPath).absolutePath(); }

}  // namespace

bool SyncFile(const QString &sPath, QString &sError) { return syncPath(sPath, false, sError); }

bool SyncFolder(const QString &sDir, QString &sError) { return syncPath(sDir, true, sError); }

// The iterator gives what lies under sDir but not sDir itself, hence the last call. The first
// failure ends the walk.
bool SyncTree(const QString &sDir, QString &sError) {
  QDirIterator it(sDir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo fi(it.next());
    if (fi.isSymLink() || !(fi.isFile() || fi.isDir())) continue;   // a link is a name in its folder
    if (!syncPath(fi.filePath(), fi.isDir(), sError)) {
      sError = fi.filePath() + QStringLiteral(": ") + sError;
      return false;
    }
  }
  return SyncFolder(sDir, sError);
}

bool SyncOpenFile(QFileDevice &f, QString &sError) {
  // Qt's own buffer goes to the system first, since fsync knows nothing of bytes still held there.
  if (!f.flush() || f.handle() < 0) {
    sError = f.errorString();
    return false;
  }
  const int err = DiskSyncHooks().Sync(f.handle(), f.fileName());
  if (err == 0) return true;
  sError = reason(err);
  return false;
}

bool RenameDurably(const QString &sFrom, const QString &sTo, QString &sError) {
  if (!SyncFile(sFrom, sError)) return false;
  if (std::rename(QFile::encodeName(sFrom).constData(), QFile::encodeName(sTo).constData()) != 0) {
    sError = reason(errno);
    return false;
  }
  return SyncFolder(folderOf(sTo), sError);
}

bool CommitDurably(QSaveFile &f, QString &sError) {
  if (!SyncOpenFile(f, sError)) {
    // Drops the new content, so that a later commit() cannot put it in place.
    f.cancelWriting();
    return false;
  }
  if (!f.commit()) {
    sError = f.errorString();
    return false;
  }
  return SyncFolder(folderOf(f.fileName()), sError);
}
