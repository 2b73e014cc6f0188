#pragma once
// Files that make up one layer (a shapefile's .shp/.shx/.dbf/..., a MapInfo table's parts) and
// their safe replacement: a new set is written beside under a temporary name, the old files are
// moved aside to their ".~ext" names, the new ones renamed into place, and only then are the old
// ones deleted. A failure at any step puts the old set back.
#include <QString>
#include <QStringList>

#include <functional>

// The path with its extension replaced (ext with the dot, ".dbf"); the case of the existing file
// is kept when a file of that name exists in another letter case.
QString GisFileWithExt(const QString &path, const QString &ext);
// An existing file of that path regardless of letter case, else the path itself.
QString GisExistingFile(const QString &path);
// A free temporary base path (without extension) in the folder of path.
QString GisTempBesideBase(const QString &path);

// Replaces the files base+ext (ext in exts) with tempBase+ext. Files of the old set with no new
// counterpart are removed too. stage is called before each rename with a name of the step (for
// tests that make a step fail); it may throw. Throws EGIS_Exception when the set cannot be
// replaced; the old files are then as they were and the temporary files are removed.
void GisReplaceFileSet(const QString &base, const QString &tempBase, const QStringList &exts,
                       const std::function<void(const QString &stage)> &stage = {});
// Removes tempBase+ext for every ext (after a failed write).
void GisRemoveFileSet(const QString &tempBase, const QStringList &exts);
