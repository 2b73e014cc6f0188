#pragma once
// Flushing to the disk what a save wrote. A rename or a journal that puts new files in place is
// safe against a crash of the program, but after a power loss the system may keep the new name
// and lose the content it had not written yet. Careful writers therefore flush the new file
// before the name that points at it, and the folder that holds the name after the rename.
#include <QString>

#include <functional>

class QFileDevice;
class QSaveFile;

struct TDiskSyncHooks {
  // Flushes the open file or folder fd, named sPath; 0 or an errno value. Tests record the order
  // of the flushes here, or make one fail.
  std::function<int(int fd, const QString &sPath)> Sync;
};
TDiskSyncHooks &DiskSyncHooks();

// Each gives false with the system's reason in sError.
// A written file (closed, or flushed by its writer).
bool SyncFile(const QString &sPath, QString &sError);
// The names of a folder: files made, renamed or removed in it. A file system that cannot flush
// a folder (some network shares) counts as flushed.
bool SyncFolder(const QString &sDir, QString &sError);
// Every file and folder under sDir, and sDir: a tree just written, before something counts on
// it (sError then names the file).
bool SyncTree(const QString &sDir, QString &sError);
// What an open file holds so far (a QSaveFile before its commit).
bool SyncOpenFile(QFileDevice &f, QString &sError);
// sFrom, written and closed, in the place of sTo in one step: sFrom flushed, renamed over sTo and
// the folder flushed. When only the last flush failed, sTo is already the new file.
bool RenameDurably(const QString &sFrom, const QString &sTo, QString &sError);
// QSaveFile::commit as a power loss leaves it: the content flushed, the commit, the folder
// flushed (a commit alone ignores a flush that fails and leaves the folder unflushed). When only
// the last flush failed, the file is already the new one.
bool CommitDurably(QSaveFile &f, QString &sError);
