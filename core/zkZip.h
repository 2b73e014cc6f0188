#pragma once
// Zip archives (deflate) of a folder or of a list of files, and their extraction. Entry names are
// UTF-8 with "/" between folders. Failures throw Exception with the reason; the definitions object
// turns them into TzkZipException with its translated text.
#include "platform/Exception.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QtGlobal>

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

// Bounds on what one archive may unpack to, so that a broken or crafted archive cannot fill the disc.
// The defaults are far above any real package, map data or backup (which can hold GB of rasters).
inline constexpr quint64 DefaultMaxEntries = 100000;
inline constexpr quint64 DefaultMaxTotalSize = quint64(64) << 30;
inline constexpr double DefaultMaxRatio = 1000;
inline constexpr quint64 DefaultRatioCheckFrom = quint64(8) << 20;

struct TUnZipLimits {
  quint64 MaxEntries = DefaultMaxEntries;
  quint64 MaxTotalSize = DefaultMaxTotalSize;  // bytes, all entries together
  // An entry that unpacks to more than RatioCheckFrom bytes may not be packed tighter than this.
  double MaxRatio = DefaultMaxRatio;
  quint64 RatioCheckFrom = DefaultRatioCheckFrom;
};

// Extracts every entry under dstDir, creating folders and overwriting files. An archive with an
// entry that is absolute, climbs out with "..", is a symbolic link or would be written through one
// to outside dstDir is refused before anything is written, and so is one whose entry count, declared
// size or packing ratio passes the limits or whose declared size does not fit on the disc. An entry
// that unpacks to more than it declares stops the extraction; a failure while extracting removes the
// files and folders this run created (files that were there before stay).
void UnZipTo(const QString &zipFile, const QString &dstDir, const TUnZipLimits &limits = {});

// The files that UnZipTo writes, relative to its target folder with "/" between folders; throws for
// an archive that UnZipTo refuses by its entries.
QStringList FileEntries(const QString &zipFile, const TUnZipLimits &limits = {});

// The data of one file entry (empty when there is none), in an archive that UnZipTo would not refuse
// by its entries; throws when it unpacks to more than maxBytes or than it declares.
QByteArray ReadEntry(const QString &zipFile, const QString &name, quint64 maxBytes, const TUnZipLimits &limits = {});

// Unpacks the named file entries (names the archive lacks are passed over) without keeping them, and
// returns the bytes they hold; throws for an archive that UnZipTo refuses by its entries, and when
// the named entries declare more than maxBytes together, unpack to more, or one unpacks to more than
// it declares. What a reader that trusts the declared sizes would load is so bounded before it opens.
quint64 CheckUnpacked(const QString &zipFile, const QStringList &names, quint64 maxBytes,
                      const TUnZipLimits &limits = {});

}  // namespace zkZip
