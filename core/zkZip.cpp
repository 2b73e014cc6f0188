/*
 * Packs files into zip archives and reads, measures or unpacks archives under limits, with libzip
 * doing the zip work. Each reading path opens the archive and first turns its directory into a
 * checked list of planned entries; only entries from that list are unpacked, and their real bytes
 * are counted against the same limits again. Unpacking to a folder also checks links and free
 * space before it writes, and takes away what it created if it fails. Failures are reported by
 * throwing Exception with a text for the user, so open handles are held by owners that close them
 * or discarded before the throw.
 */
#include "core/zkZip.h"

#include "core/zkLanguage.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QStorageInfo>

#include <zip.h>

#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace zkZip {

namespace {

QString zipErrorText(zip_t *za) { return QString::fromLocal8Bit(zip_strerror(za)); }

// A reason of our own, in the program's language: the user reads it inside the translated message.
QString said(const char *swedish, const char *english) {
  // The literals hold Swedish letters as UTF-8. Any language other than English gets the Swedish
  // text.
  return QString::fromUtf8(zkProgramLanguage() == blEnglish ? english : swedish);
}

// Shared by the check of the name and the two checks of the real folders, so the user sees the
// same reason for each.
QString outsideText(const QString &name) {
  return said("posten \"%1\" leder ut ur målmappen", "the entry \"%1\" leads outside the target folder").arg(name);
}

QString openErrorText(int code) {
  // The failures a user meets with a file of the wrong kind or a damaged one, in the program's language.
  const bool english = zkProgramLanguage() == blEnglish;
  // Only these codes have texts of our own; the rest fall through to libzip's wording.
  switch (code) {
  case ZIP_ER_NOZIP: return english ? QStringLiteral("the file is not a zip archive") : QStringLiteral("filen är inget zip-arkiv");
  case ZIP_ER_INCONS: return english ? QStringLiteral("the zip archive is damaged") : QStringLiteral("zip-arkivet är skadat");
  case ZIP_ER_NOENT: return english ? QStringLiteral("the file does not exist") : QStringLiteral("filen finns inte");
  default: break;
  }
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  // The text belongs to the error object, so it is copied before zip_error_fini releases it.
  const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
  zip_error_fini(&error);
  return text;
}

// Never returns null: a failure throws with the reason. The caller owns the handle and must close
// or discard it.
zip_t *openArchive(const QString &zipFile, int flags) {
  int code = 0;
  zip_t *za = zip_open(QFile::encodeName(zipFile).constData(), flags, &code);
  if (!za) throw Exception(openErrorText(code));
  return za;
}

void writeArchive(const QString &zipFile, const QList<TEntry> &entries) {
  // An archive closed without entries is removed, and with it the file it was to replace.
  if (entries.isEmpty()) throw Exception(said("inga filer att packa i %1", "no files to pack into %1").arg(zipFile));
  const QFileInfo target(zipFile);
  if (!target.absoluteDir().exists() && !QDir().mkpath(target.absolutePath()))
    throw Exception(said("mappen %1 kan inte skapas", "cannot create the folder %1").arg(target.absolutePath()));
  // The old contents are ignored, but the file on disk is replaced only when zip_close succeeds,
  // so each failure below discards the handle and leaves the earlier archive alone.
  zip_t *za = openArchive(zipFile, ZIP_CREATE | ZIP_TRUNCATE);
  for (const TEntry &entry : entries) {
    zip_source_t *source = zip_source_file(za, QFile::encodeName(entry.first).constData(), 0, 0);
    if (!source) {
      // The reason is fetched first, since zip_discard frees the handle that holds it.
      const QString reason = zipErrorText(za);
      zip_discard(za);
      throw Exception(QStringLiteral("%1: %2").arg(entry.first, reason));
    }
    // On success the archive takes over the source. Two entries with the same name don't fail: the
    // later one replaces the earlier.
    const zip_int64_t index = zip_file_add(za, entry.second.toUtf8().constData(), source,
                                           ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      const QString reason = zipErrorText(za);
      // A source that wasn't added still belongs to us, and zip_discard would not free it.
      zip_source_free(source);
      zip_discard(za);
      throw Exception(QStringLiteral("%1: %2").arg(entry.first, reason));
    }
    zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
  }
  // The files are read here; a failure leaves no half-written archive behind.
  if (zip_close(za) != 0) {
    // A failed zip_close leaves the handle open, so it still has to be discarded.
    const QString reason = zipErrorText(za);
    zip_discard(za);
    throw Exception(reason);
  }
}

// The entry's path below the target as clean parts; empty with a reason when it is not one.
QStringList safeParts(const QString &name, QString &reason) {
  QString path = name;
  // Some archives use backslashes. Turning them into slashes first lets the checks below see every
  // separator, so "a\..\b" is refused just as "a/../b" is.
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  // Besides a leading slash this refuses a drive letter, as in "C:/x", and so any name with a
  // colon as its second character.
  if (path.startsWith(QLatin1Char('/')) || (path.size() >= 2 && path[1] == QLatin1Char(':'))) {
    reason = said("posten \"%1\" har en absolut sökväg", "the entry \"%1\" has an absolute path").arg(name);
    return {};
  }
  QStringList parts;
  for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    // Refused wherever it stands, even where the path would come back inside the target.
    if (part == QLatin1String("..")) {
      reason = outsideText(name);
      return {};
    }
    // "a/./b//c" comes out as a, b, c.
    if (part != QLatin1String(".")) parts << part;
  }
  if (parts.isEmpty()) reason = said("posten \"%1\" saknar namn", "the entry \"%1\" has no name").arg(name);
  return parts;
}

bool isSymbolicLink(zip_t *za, zip_uint64_t index) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) != 0) return false;
  // For entries made on Unix the upper 16 bits hold the file mode. 0xA1FF0000 gives mode 0120777,
  // whose type bits are 0120000, a symbolic link.
  return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

bool isInside(const QString &path, const QString &root) {
  // The slash is added so that "/a/bc" does not count as inside "/a/b"; a root of "/" already has
  // it. Both paths must be canonical, and an empty one, as a dangling link gives, is outside.
  return path == root || path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

// One entry that passed the checks. RelativePath is the cleaned path with "/" between its parts,
// not the raw name in the archive.
struct TPlannedEntry {
  zip_uint64_t Index;
  QString RelativePath;
  bool IsFolder;
  QDateTime Modified;
  // Zero for a folder, or when no size is declared; unpackEntry then refuses any data at all.
  quint64 Size;  // as the archive declares it
};

QString sizeText(quint64 bytes) {
  if (bytes < 1024) return said("%1 byte", "%1 bytes").arg(bytes);
  // formattedDataSize takes a signed number, so a huge declared size is capped rather than turned
  // negative.
  const quint64 shown = std::min<quint64>(bytes, quint64(std::numeric_limits<qint64>::max()));
  return zkLanguageLocale().formattedDataSize(qint64(shown), 1, QLocale::DataSizeIecFormat);
}

// Two sizes in words that still tell them apart when they are close.
std::pair<QString, QString> sizeTexts(quint64 a, quint64 b) {
  // 1073741824 and 1073741825 bytes both round to 1.0 GiB, which would make "more than" read as
  // nonsense, so such a pair is given in whole bytes.
  const QString aText = sizeText(a), bText = sizeText(b);
  if (aText != bText) return {aText, bText};
  const QString bytes = said("%1 byte", "%1 bytes");
  return {bytes.arg(a), bytes.arg(b)};
}

// The folders from path upwards that do not exist yet, outermost first.
QStringList missingFolders(const QString &path) {
  QStringList missing;
  QFileInfo folder(QFileInfo(path).absoluteFilePath());
  // With only "/a" in place, "/a/b/c" gives "/a/b" and "/a/b/c". A dangling link does not "exist"
  // but does occupy its name, so the walk stops there too.
  while (!folder.exists() && !folder.isSymLink()) {
    missing.prepend(folder.absoluteFilePath());
    const QFileInfo parent(folder.absolutePath());
    if (parent.absoluteFilePath() == folder.absoluteFilePath()) break;
    folder = parent;
  }
  return missing;
}

void makeFolders(const QString &path, QStringList &created) {
  // Listed before mkpath runs, since afterwards nothing would be missing. The outermost-first
  // order lets the clean-up go backwards and meet the inner folders first.
  const QStringList missing = missingFolders(path);
  if (!QDir().mkpath(path)) throw Exception(said("mappen %1 kan inte skapas", "cannot create the folder %1").arg(path));
  created << missing;
}

// Reads the entries and checks them against the safety rules and the limits; writes nothing.
std::vector<TPlannedEntry> planEntries(zip_t *za, const TUnZipLimits &limits) {
  const zip_int64_t count = zip_get_num_entries(za, 0);
  if (count > 0 && quint64(count) > limits.MaxEntries)
    throw Exception(said("arkivet har %1 poster, fler än de %2 som tillåts", "the archive has %1 entries, more than the %2 allowed")
                        .arg(count)
                        .arg(limits.MaxEntries));
  std::vector<TPlannedEntry> planned;
  quint64 total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    const zip_uint64_t index = zip_uint64_t(i);
    // libzip guesses the encoding of names not marked as UTF-8 and returns them converted, so the
    // result is read as UTF-8.
    const char *raw = zip_get_name(za, index, ZIP_FL_ENC_GUESS);
    if (!raw) throw Exception(zipErrorText(za));
    const QString name = QString::fromUtf8(raw);
    QString reason;
    const QStringList parts = safeParts(name, reason);
    if (!reason.isEmpty()) throw Exception(reason);
    if (isSymbolicLink(za, index))
      throw Exception(said("posten \"%1\" är en symbolisk länk", "the entry \"%1\" is a symbolic link").arg(name));
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, index, 0, &st) != 0) throw Exception(QStringLiteral("%1: %2").arg(name, zipErrorText(za)));
    QDateTime modified;
    if (st.valid & ZIP_STAT_MTIME) modified = QDateTime::fromSecsSinceEpoch(qint64(st.mtime));
    // Taken from the raw name, because safeParts drops the trailing separator that marks a folder.
    const bool folder = name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'));
    const quint64 size = folder || !(st.valid & ZIP_STAT_SIZE) ? 0 : st.size;
    // Small entries are exempt, as they may pack very tightly. Multiplying instead of dividing
    // copes with a packed size of 0, where any size above RatioCheckFrom is refused. With a
    // MaxRatio of 100, 5000 packed bytes may declare at most 500000.
    if (size > limits.RatioCheckFrom && (st.valid & ZIP_STAT_COMP_SIZE) &&
        double(size) > double(st.comp_size) * limits.MaxRatio)
      throw Exception(said("posten \"%1\" packas upp till %2 från %3, mer än %4 gånger sin packade storlek",
                           "the entry \"%1\" unpacks to %2 from %3, more than %4 times its packed size")
                          .arg(name, sizeText(size), sizeText(st.comp_size), QString::number(limits.MaxRatio)));
    // The sum sticks at the largest value instead of wrapping round, so huge declared sizes can't
    // add up to a small total and pass the limit below.
    total = size > std::numeric_limits<quint64>::max() - total ? std::numeric_limits<quint64>::max() : total + size;
    planned.push_back({index, parts.join(QLatin1Char('/')), folder, modified, size});
  }
  if (total > limits.MaxTotalSize) {
    const auto [totalText, limitText] = sizeTexts(total, limits.MaxTotalSize);
    throw Exception(said("arkivet packas upp till %1, mer än de %2 som tillåts", "the archive unpacks to %1, more than the %2 allowed")
                        .arg(totalText, limitText));
  }
  return planned;
}

// Refuses an archive whose declared contents do not fit on the target's file system.
void checkFreeSpace(const QString &dstDir, const std::vector<TPlannedEntry> &planned) {
  quint64 needed = 0;
  for (const TPlannedEntry &entry : planned) needed += entry.Size;  // within the limit, so no overflow
  // The target may not exist yet, so the nearest existing folder above it stands for its file
  // system. The walk ends at the root at the latest.
  QFileInfo existing(QFileInfo(dstDir).absoluteFilePath());
  while (!existing.isDir() && existing.absoluteFilePath() != existing.absolutePath())
    existing = QFileInfo(existing.absolutePath());
  const QStorageInfo storage(existing.absoluteFilePath());
  if (!storage.isValid() || !storage.isReady()) return;  // unknown: a failed write will tell
  const qint64 available = storage.bytesAvailable();
  // Files about to be replaced are not deducted, since each new one is complete before it takes
  // the old one's place.
  if (available >= 0 && needed > quint64(available)) {
    const auto [neededText, availableText] = sizeTexts(needed, quint64(available));
    throw Exception(said("för lite ledigt utrymme i %1: arkivet behöver %2, %3 är ledigt",
                         "not enough free space in %1: the archive needs %2, %3 is free")
                        .arg(existing.absoluteFilePath(), neededText, availableText));
  }
}

// Unpacks one entry into sink, counting the bytes the data really hold: never more than the entry
// declares or than the total allows. Returns the bytes unpacked.
template <typename Sink>
quint64 unpackEntry(zip_t *za, const TPlannedEntry &entry, quint64 totalSoFar, const TUnZipLimits &limits, Sink &&sink) {
  zip_file_t *zf = zip_fopen_index(za, entry.Index, 0);
  if (!zf) throw Exception(QStringLiteral("%1: %2").arg(entry.RelativePath, zipErrorText(za)));
  // Closes the entry on each way out, including an exception thrown by the sink.
  const auto zfCloser = std::unique_ptr<zip_file_t, int (*)(zip_file_t *)>(zf, zip_fclose);
  quint64 unpacked = 0;
  char buffer[64 * 1024];
  for (;;) {
    const zip_int64_t n = zip_fread(zf, buffer, sizeof buffer);
    if (n < 0)
      throw Exception(QStringLiteral("%1: %2").arg(entry.RelativePath, QString::fromLocal8Bit(zip_file_strerror(zf))));
    if (n == 0) break;
    // The declared sizes were checked; the data itself may still say otherwise.
    if (quint64(n) > entry.Size - unpacked)
      throw Exception(said("posten \"%1\" packas upp till mer än de %2 den anger", "the entry \"%1\" unpacks to more than the %2 it declares")
                          .arg(entry.RelativePath, sizeText(entry.Size)));
    // Each block is checked before the sink sees it, so the bytes handed on never pass either
    // limit and these subtractions can't wrap below zero. With a limit of 100, 60 from earlier
    // entries and 30 from this one, a block of 11 is refused. The caller must pass a totalSoFar
    // that is within the limit.
    if (quint64(n) > limits.MaxTotalSize - totalSoFar - unpacked)
      throw Exception(said("arkivet packas upp till mer än de %1 som tillåts", "the archive unpacks to more than the %1 allowed")
                          .arg(sizeText(limits.MaxTotalSize)));
    sink(buffer, n);
    unpacked += quint64(n);
  }
  return unpacked;
}

// Writes one entry through a temporary file, so that a refused entry leaves an earlier file as it was.
// Returns the bytes written.
quint64 writeEntry(zip_t *za, const TPlannedEntry &entry, const QString &target, quint64 totalSoFar,
                   const TUnZipLimits &limits) {
  // Until commit the data sit in a temporary file, which the destructor removes; an exception from
  // unpackEntry needs no further clean-up here.
  QSaveFile out(target);
  if (!out.open(QIODevice::WriteOnly)) throw Exception(QStringLiteral("%1: %2").arg(target, out.errorString()));
  const quint64 written = unpackEntry(za, entry, totalSoFar, limits, [&](const char *data, zip_int64_t n) {
    if (out.write(data, n) != n) throw Exception(QStringLiteral("%1: %2").arg(target, out.errorString()));
  });
  if (!out.commit()) throw Exception(QStringLiteral("%1: %2").arg(target, out.errorString()));
  return written;
}

// The archive opened for reading and its entries, checked as UnZipTo checks them.
struct TCheckedArchive {
  // Must stay declared before Entries: members are set up in this order, planEntries needs the
  // open archive, and if it throws, the archive is closed again.
  std::unique_ptr<zip_t, int (*)(zip_t *)> Archive;
  std::vector<TPlannedEntry> Entries;
  TCheckedArchive(const QString &zipFile, const TUnZipLimits &limits)
      : Archive(openArchive(zipFile, ZIP_RDONLY), zip_close), Entries(planEntries(Archive.get(), limits)) {}
  // Compares with the cleaned path, so an entry stored as "a\b" is found as "a/b". The match is
  // case-sensitive and the first of several equal names wins. The pointer is valid only while this
  // object lives.
  const TPlannedEntry *find(const QString &name) const {
    for (const TPlannedEntry &entry : Entries)
      if (!entry.IsFolder && entry.RelativePath == name) return &entry;
    return nullptr;
  }
};

}  // namespace

void ZipFolder(const QString &zipFile, const QString &srcDir) {
  const QDir root(srcDir);
  if (!root.exists()) throw Exception(said("mappen %1 finns inte", "the folder %1 does not exist").arg(srcDir));
  const QString archive = QFileInfo(zipFile).absoluteFilePath();
  QList<TEntry> entries;
  // Hidden files are included. Only files are listed, so empty folders are not stored, and a
  // folder without files ends in the "no files" error of writeArchive.
  QDirIterator it(root.absolutePath(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    // The archive may lie inside the folder being packed, and an earlier copy of it must not go
    // into the new one.
    if (QFileInfo(file).absoluteFilePath() == archive) continue;
    entries.append({file, root.relativeFilePath(file)});
  }
  writeArchive(zipFile, entries);
}

// The first of each pair is the file on disk, the second its name in the archive.
void ZipEntries(const QString &zipFile, const QList<TEntry> &entries) { writeArchive(zipFile, entries); }

// Even a plain listing throws when one entry breaks the rules. Folder entries are left out, and
// the names are the cleaned ones that ReadEntry and CheckUnpacked expect.
QStringList FileEntries(const QString &zipFile, const TUnZipLimits &limits) {
  const TCheckedArchive archive(zipFile, limits);
  QStringList files;
  for (const TPlannedEntry &entry : archive.Entries)
    if (!entry.IsFolder) files << entry.RelativePath;
  return files;
}

QByteArray ReadEntry(const QString &zipFile, const QString &name, quint64 maxBytes, const TUnZipLimits &limits) {
  const TCheckedArchive archive(zipFile, limits);
  const TPlannedEntry *entry = archive.find(name);
  // A missing entry and an empty one both give an empty array; only a refused or unreadable
  // archive throws.
  if (!entry) return {};
  TUnZipLimits bound = limits;
  // The archive as a whole was checked against limits; from here maxBytes bounds this one entry.
  bound.MaxTotalSize = maxBytes;
  QByteArray data;
  unpackEntry(archive.Archive.get(), *entry, 0, bound, [&](const char *bytes, zip_int64_t n) { data.append(bytes, n); });
  return data;
}

quint64 CheckUnpacked(const QString &zipFile, const QStringList &names, quint64 maxBytes, const TUnZipLimits &limits) {
  const TCheckedArchive archive(zipFile, limits);
  std::vector<const TPlannedEntry *> read;
  quint64 declared = 0;
  // Unknown names are skipped and a repeated name counts once. Comparing pointers is enough, as
  // find returns the same element for the same name.
  for (const QString &name : names)
    if (const TPlannedEntry *entry = archive.find(name); entry && std::find(read.begin(), read.end(), entry) == read.end()) {
      read.push_back(entry);
      declared = entry->Size > std::numeric_limits<quint64>::max() - declared ? std::numeric_limits<quint64>::max()
                                                                               : declared + entry->Size;
    }
  // The cheap test comes first: with maxBytes at 100, entries declaring 60 and 50 are refused at
  // 110 before anything is unpacked.
  if (declared > maxBytes) {
    const auto [declaredText, limitText] = sizeTexts(declared, maxBytes);
    throw Exception(said("det som läses ur arkivet packas upp till %1, mer än de %2 som tillåts",
                         "what is read from the archive unpacks to %1, more than the %2 allowed")
                        .arg(declaredText, limitText));
  }
  // What the entries declare may be a lie: they are unpacked, and what they hold counted.
  TUnZipLimits bound = limits;
  bound.MaxTotalSize = maxBytes;
  quint64 total = 0;
  // The sink throws the data away; only the count matters, and unpackEntry stops as soon as the
  // running total would pass maxBytes.
  for (const TPlannedEntry *entry : read)
    total += unpackEntry(archive.Archive.get(), *entry, total, bound, [](const char *, zip_int64_t) {});
  return total;
}

void UnZipTo(const QString &zipFile, const QString &dstDir, const TUnZipLimits &limits) {
  if (!QFileInfo::exists(zipFile)) throw Exception(said("filen %1 finns inte", "the file %1 does not exist").arg(zipFile));
  zip_t *za = openArchive(zipFile, ZIP_RDONLY);
  const auto closer = std::unique_ptr<zip_t, int (*)(zip_t *)>(za, zip_close);

  // Check every entry first so that a refused archive writes nothing at all.
  const std::vector<TPlannedEntry> planned = planEntries(za, limits);

  // A folder already inside the target that links elsewhere must not carry an entry out either.
  if (QFileInfo(dstDir).isDir()) {
    // Resolved first, so a target that is itself a link is judged by where it really leads.
    const QString existingRoot = QFileInfo(dstDir).canonicalFilePath();
    for (const TPlannedEntry &entry : planned) {
      // Finds the deepest part of the entry's path already on disk, at the latest the root itself.
      // A dangling link also ends the search; its canonical path is empty, so isInside refuses it.
      QFileInfo nearest(existingRoot + QLatin1Char('/') + entry.RelativePath);
      while (!nearest.exists() && !nearest.isSymLink()) nearest = QFileInfo(nearest.path());
      if (!isInside(nearest.canonicalFilePath(), existingRoot))
        throw Exception(outsideText(entry.RelativePath));
    }
  }
  checkFreeSpace(dstDir, planned);

  // What this run creates, to take away again when it fails half-way.
  QStringList createdFolders;
  QStringList createdFiles;
  try {
    // Inside the try block, so that the target folder itself is removed again if this run made it.
    makeFolders(dstDir, createdFolders);
    // Can only be resolved now: a path that does not exist has no canonical form.
    const QString root = QFileInfo(dstDir).canonicalFilePath();
    const QDir rootDir(root);
    quint64 total = 0;
    for (const TPlannedEntry &entry : planned) {
      const QString target = rootDir.filePath(entry.RelativePath);
      const QString folder = entry.IsFolder ? target : QFileInfo(target).path();
      makeFolders(folder, createdFolders);
      // Checked again as the folders come.
      if (!isInside(QFileInfo(folder).canonicalFilePath(), root))
        throw Exception(outsideText(entry.RelativePath));
      if (entry.IsFolder) continue;

      const QFileInfo existing(target);
      // Settled before a link is removed below. Only paths that were free go into createdFiles, so
      // the clean-up never deletes one that was there before the run.
      const bool isNew = !existing.exists() && !existing.isSymLink();
      if (existing.isSymLink() || existing.isDir()) {
        if (existing.isDir() && !existing.isSymLink())
          throw Exception(said("%1 är en mapp", "%1 is a folder").arg(target));
        QFile::remove(target);  // replace the link itself, never what it points at
      }
      total += writeEntry(za, entry, target, total, limits);
      if (isNew) createdFiles << target;
      // Set after the commit, on the file under its final name. If it fails, the file just keeps
      // the time of unpacking.
      if (entry.Modified.isValid()) {
        QFile stamped(target);
        if (stamped.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
          stamped.setFileTime(entry.Modified, QFileDevice::FileModificationTime);
      }
    }
  } catch (...) {
    for (const QString &file : createdFiles) QFile::remove(file);
    // Files go first, then folders from the innermost out. rmdir removes only empty folders, so
    // one that has gained other contents stays.
    for (auto folder = createdFolders.crbegin(); folder != createdFolders.crend(); ++folder) QDir().rmdir(*folder);
    throw;
  }
}

}  // namespace zkZip
