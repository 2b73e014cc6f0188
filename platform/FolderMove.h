#pragma once
// Moving a folder as a whole to a new name, also onto another file system (a mounted share).
#include <QByteArray>
#include <QString>

#include <functional>

struct TFolderMoveHooks {
  // The system's rename; answers 0 or an errno value. Tests give EXDEV to take the copy road.
  std::function<int(const QByteArray &from, const QByteArray &to)> Rename;
};
TFolderMoveHooks &FolderMoveHooks();

// Moves sSrc to sDst, which must not exist. Where the two lie on different file systems the tree
// is copied (symbolic links as links), the copy's names and file sizes are compared with the
// source's, and only then is the source removed. False with the reason in sError otherwise:
// a failed copy leaves no partial target and the source untouched; a source that cannot be
// removed after a good copy leaves the complete copy at sDst and says so. The new name (and a
// copy, before its source goes) is flushed to the disk; a flush that fails is a failed move.
bool MoveFolder(const QString &sSrc, const QString &sDst, QString &sError);

// Puts the folder sNew in the place of the folder sTarget on the same file system, in one step
// where the file system can exchange the two (so that at no moment is sTarget missing or half
// there), and keeps what was at sTarget as sAside, which must not exist. sAside comes back as the
// folder that holds the previous one (empty when there was none). sNew is flushed to the disk
// before, the new names after. False, with both folders as they were and sError saying why, when
// that cannot be done.
bool ReplaceFolder(const QString &sTarget, const QString &sNew, QString &sAside, QString &sError);
