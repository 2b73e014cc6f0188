#pragma once
// Files that make up one layer (a shapefile's .shp/.shx/.dbf/..., a MapInfo table's parts) and
// their safe replacement: a new set is written beside under a temporary name; once it is complete
// and flushed to the disk a journal (base + ".~set", written atomically and flushed, with its
// folder) names it, and from then on the replacement is carried through even across a crash or a
// power loss: each old file gets a second name ".~ext" (a hard link, a flushed copy where the file
// system has none) while it stays in place (moved there where no copy fits), an old file the new
// set lacks is moved there, each new one is
// renamed over its old one and the folder flushed, the ".~ext" files deleted and the journal
// last, the folder flushed again. So every file of the set is there at every moment, for other
// programs too (but a file moved aside for want of room), though until the journal goes they
// may find new files beside old ones. A failure before the new set is in place puts the old set back.
// GisRecoverFileSet finishes a replacement a crash interrupted.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The path with its extension replaced (ext with the dot, ".dbf"); the case of the existing file
// is kept when a file of that name exists in another letter case.
QString GisFileWithExt(const QString &path, const QString &ext);
// An existing file of that path regardless of letter case, else the path itself.
QString GisExistingFile(const QString &path);
// A free temporary base path (without extension) in the folder of path; throws EGIS_Exception
// when that folder cannot be written.
QString GisTempBesideBase(const QString &path);

// Replaces the files base+ext (ext in exts, the main file first) with tempBase+ext. Files of the
// old set with no new counterpart are removed too. stage is called before each step with its name
// (fault points for tests): "journal", then "aside<ext>" per old file (its copy made, or the file
// moved aside when the new set lacks it), "place<ext>" per new file, "drop<ext>" per old file and
// "done" before the journal goes. Throws EGIS_Exception when the set cannot be
// replaced (a throw from stage up to the last "place" counts as that, and so does a flush to the
// disk that fails up to then); the old files are then as they were and the temporary files are
// removed. A throw from a later stage, or a failed last flush, leaves the new set in place and the
// tidying to the next recovery, as a crash there would.
void GisReplaceFileSet(const QString &base, const QString &tempBase, const QStringList &exts,
                       const std::function<void(const QString &stage)> &stage = {});
// Makes the set of path (its main file; exts its extensions, main first, may be empty) whole again
// after a replacement a crash interrupted, before it is read: with a journal the new set is put in
// place (of names in other letters only the old files the journal names go; a file in other
// letters of another layer, PLAN.PRJ of a PLAN.SHP beside plan.shp, is never the set's); the
// moved-aside files of an older build's interrupted save are put back (a ".~ext" that is a second
// name of the file in place is removed instead); temporary files
// of a save that never reached its journal are removed (once untouched for a while, so that a save
// in progress in another program keeps them). Logs one line when it changed anything and returns
// whether it did. Does nothing while another program replaces the set or where it cannot write.
bool GisRecoverFileSet(const QString &path, const QStringList &exts);
// Whether the set of path still shows a replacement a crash interrupted (a journal, or old files
// moved aside while the main file is missing or a save's temporary files lie beside), by looking
// only: after GisRecoverFileSet, a set it could not make whole.
bool GisFileSetInterrupted(const QString &path, const QStringList &exts);
// Link makes the second name of a file that a replacement keeps for undoing; 0 or an errno value.
// Unset, a hard link. Tests fail it as a file system without hard links does. Copy is asked before
// the file is copied there instead; an errno value fails the copy (tests: a disk without room).
// SecondsNow, unset the system's clock, tells how long ago a folder last changed (tests: a folder
// changed a moment ago counts as settled).
struct TGIS_FileSetHooks {
  std::function<int(const QString &from, const QString &to)> Link;
  std::function<int(const QString &from, const QString &to)> Copy;
  std::function<time_t()> SecondsNow;
};
TGIS_FileSetHooks &GisFileSetHooks();
// Removes tempBase+ext for every ext (after a failed write).
void GisRemoveFileSet(const QString &tempBase, const QStringList &exts);

// While one lives on a thread, the names in a folder are read from disk once on that thread and
// reused when layers of that folder are opened there: an image catalogue opens hundreds of files
// of one folder, and reading the folder for each costs more than opening the file. Files another
// program adds to the folder meanwhile are not seen; a recovery here that changes the folder
// reads it again. Scopes nest; the names go with the outermost.
class TGIS_FolderListingScope {
public:
  TGIS_FolderListingScope();
  ~TGIS_FolderListingScope();
  Q_DISABLE_COPY(TGIS_FolderListingScope)
  // Whether one lives on this thread.
  static bool Active();
};
// The names in the folder dir as the system gives them (without "." and ".."), read once within a
// listing scope and each call outside one; null when the folder cannot be read.
std::shared_ptr<const std::vector<std::string>> GisFolderNames(const QString &dir);
// Whether path is an existing entry (QFileInfo::exists) or an existing file (QFileInfo::isFile):
// within a listing scope answered from its folder's names, read once (a link or an entry of a
// kind the folder does not tell is asked of the system); outside one asked of the system. Within
// a scope a file written since its folder was read is not seen: ask the system for the file that
// is to be opened when the listing lacks it.
bool GisFileExists(const QString &path);
bool GisIsFile(const QString &path);
// The names in the folder dir that begin with prefix regardless of ASCII letter case, in the
// folder's order; within a listing scope from its names.
std::vector<std::string> GisFolderNamesStartingWith(const QString &dir, const QByteArray &prefix);
// The name of the entry of the folder dir that is name regardless of letter case (name itself
// when it exists as given); empty when there is none. Within a listing scope from its names.
QString GisFolderEntryIgnoringCase(const QString &dir, const QString &name);
