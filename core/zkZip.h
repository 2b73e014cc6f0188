#pragma once
// Zip archives (deflate) of a folder or of a list of files, and their extraction. Entry names are
// UTF-8 with "/" between folders. Failures throw Exception with the reason; the definitions object
// turns them into TzkZipException with its translated text.
#include "platform/Exception.h"

#include <QList>
#include <QPair>
#include <QString>

// The exception of the zip services of the definitions object; its message is already translated.
class TzkZipException : public Exception {
public:
  using Exception::Exception;
};

namespace zkZip {

// A file on disk and the entry name it gets in the archive.
using TEntry = QPair<QString, QString>;

// Writes a new archive of every file under srcDir, named by its path relative to srcDir.
void ZipFolder(const QString &zipFile, const QString &srcDir);
// Writes a new archive of the given files.
void ZipEntries(const QString &zipFile, const QList<TEntry> &entries);
// Extracts every entry under dstDir, creating folders and overwriting files. An archive with an
// entry that is absolute, climbs out with "..", is a symbolic link or would be written through one
// to outside dstDir is refused before anything is written.
void UnZipTo(const QString &zipFile, const QString &dstDir);

}  // namespace zkZip
