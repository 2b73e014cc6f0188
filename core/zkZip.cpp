#include "core/zkZip.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <sys/stat.h>

#include <memory>

namespace zkZip {

namespace {

QString zipErrorText(zip_t *za) { return QString::fromLocal8Bit(zip_strerror(za)); }

QString openErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
  zip_error_fini(&error);
  return text;
}

zip_t *openArchive(const QString &zipFile, int flags) {
  int code = 0;
  zip_t *za = zip_open(QFile::encodeName(zipFile).constData(), flags, &code);
  if (!za) throw Exception(openErrorText(code));
  return za;
}

void writeArchive(const QString &zipFile, const QList<TEntry> &entries) {
  const QFileInfo target(zipFile);
  if (!target.absoluteDir().exists() && !QDir().mkpath(target.absolutePath()))
    throw Exception(QStringLiteral("cannot create the folder %1").arg(target.absolutePath()));
  zip_t *za = openArchive(zipFile, ZIP_CREATE | ZIP_TRUNCATE);
  for (const TEntry &entry : entries) {
    zip_source_t *source = zip_source_file(za, QFile::encodeName(entry.first).constData(), 0, 0);
    if (!source) {
      const QString reason = zipErrorText(za);
      zip_discard(za);
      throw Exception(QStringLiteral("%1: %2").arg(entry.first, reason));
    }
    const zip_int64_t index = zip_file_add(za, entry.second.toUtf8().constData(), source,
                                           ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      const QString reason = zipErrorText(za);
      zip_source_free(source);
      zip_discard(za);
      throw Exception(QStringLiteral("%1: %2").arg(entry.first, reason));
    }
    zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
  }
  // The files are read here; a failure leaves no half-written archive behind.
  if (zip_close(za) != 0) {
    const QString reason = zipErrorText(za);
    zip_discard(za);
    throw Exception(reason);
  }
}

// The entry's path below the target as clean parts; empty with a reason when it is not one.
QStringList safeParts(const QString &name, QString &reason) {
  QString path = name;
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (path.startsWith(QLatin1Char('/')) || (path.size() >= 2 && path[1] == QLatin1Char(':'))) {
    reason = QStringLiteral("the entry \"%1\" has an absolute path").arg(name);
    return {};
  }
  QStringList parts;
  for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (part == QLatin1String("..")) {
      reason = QStringLiteral("the entry \"%1\" leads outside the target folder").arg(name);
      return {};
    }
    if (part != QLatin1String(".")) parts << part;
  }
  if (parts.isEmpty()) reason = QStringLiteral("the entry \"%1\" has no name").arg(name);
  return parts;
}

bool isSymbolicLink(zip_t *za, zip_uint64_t index) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) != 0) return false;
  return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

bool isInside(const QString &path, const QString &root) {
  return path == root || path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

struct TPlannedEntry {
  zip_uint64_t Index;
  QString RelativePath;
  bool IsFolder;
  QDateTime Modified;
};

}  // namespace

void ZipFolder(const QString &zipFile, const QString &srcDir) {
  const QDir root(srcDir);
  if (!root.exists()) throw Exception(QStringLiteral("the folder %1 does not exist").arg(srcDir));
  const QString archive = QFileInfo(zipFile).absoluteFilePath();
  QList<TEntry> entries;
  QDirIterator it(root.absolutePath(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    if (QFileInfo(file).absoluteFilePath() == archive) continue;
    entries.append({file, root.relativeFilePath(file)});
  }
  writeArchive(zipFile, entries);
}

void ZipEntries(const QString &zipFile, const QList<TEntry> &entries) { writeArchive(zipFile, entries); }

void UnZipTo(const QString &zipFile, const QString &dstDir) {
  if (!QFileInfo::exists(zipFile)) throw Exception(QStringLiteral("the file %1 does not exist").arg(zipFile));
  zip_t *za = openArchive(zipFile, ZIP_RDONLY);
  const auto closer = std::unique_ptr<zip_t, int (*)(zip_t *)>(za, zip_close);

  // Check every entry first so that a refused archive writes nothing at all.
  std::vector<TPlannedEntry> planned;
  const zip_int64_t count = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const zip_uint64_t index = zip_uint64_t(i);
    const char *raw = zip_get_name(za, index, ZIP_FL_ENC_GUESS);
    if (!raw) throw Exception(zipErrorText(za));
    const QString name = QString::fromUtf8(raw);
    QString reason;
    const QStringList parts = safeParts(name, reason);
    if (!reason.isEmpty()) throw Exception(reason);
    if (isSymbolicLink(za, index))
      throw Exception(QStringLiteral("the entry \"%1\" is a symbolic link").arg(name));
    zip_stat_t st;
    zip_stat_init(&st);
    QDateTime modified;
    if (zip_stat_index(za, index, 0, &st) == 0 && (st.valid & ZIP_STAT_MTIME))
      modified = QDateTime::fromSecsSinceEpoch(qint64(st.mtime));
    const bool folder = name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'));
    planned.push_back({index, parts.join(QLatin1Char('/')), folder, modified});
  }

  // A folder already inside the target that links elsewhere must not carry an entry out either.
  if (QFileInfo(dstDir).isDir()) {
    const QString existingRoot = QFileInfo(dstDir).canonicalFilePath();
    for (const TPlannedEntry &entry : planned) {
      QFileInfo nearest(existingRoot + QLatin1Char('/') + entry.RelativePath);
      while (!nearest.exists() && !nearest.isSymLink()) nearest = QFileInfo(nearest.path());
      if (!isInside(nearest.canonicalFilePath(), existingRoot))
        throw Exception(QStringLiteral("the entry \"%1\" leads outside the target folder").arg(entry.RelativePath));
    }
  }

  if (!QDir().mkpath(dstDir)) throw Exception(QStringLiteral("cannot create the folder %1").arg(dstDir));
  const QString root = QFileInfo(dstDir).canonicalFilePath();
  const QDir rootDir(root);
  for (const TPlannedEntry &entry : planned) {
    const QString target = rootDir.filePath(entry.RelativePath);
    const QString folder = entry.IsFolder ? target : QFileInfo(target).path();
    if (!QDir().mkpath(folder)) throw Exception(QStringLiteral("cannot create the folder %1").arg(folder));
    // Checked again as the folders come.
    if (!isInside(QFileInfo(folder).canonicalFilePath(), root))
      throw Exception(QStringLiteral("the entry \"%1\" leads outside the target folder").arg(entry.RelativePath));
    if (entry.IsFolder) continue;

    const QFileInfo existing(target);
    if (existing.isSymLink() || existing.isDir()) {
      if (existing.isDir() && !existing.isSymLink())
        throw Exception(QStringLiteral("%1 is a folder").arg(target));
      QFile::remove(target);  // replace the link itself, never what it points at
    }
    zip_file_t *zf = zip_fopen_index(za, entry.Index, 0);
    if (!zf) throw Exception(QStringLiteral("%1: %2").arg(entry.RelativePath, zipErrorText(za)));
    const auto zfCloser = std::unique_ptr<zip_file_t, int (*)(zip_file_t *)>(zf, zip_fclose);
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
      throw Exception(QStringLiteral("%1: %2").arg(target, out.errorString()));
    char buffer[64 * 1024];
    for (;;) {
      const zip_int64_t n = zip_fread(zf, buffer, sizeof buffer);
      if (n < 0) throw Exception(QStringLiteral("%1: %2").arg(entry.RelativePath, QString::fromLocal8Bit(zip_file_strerror(zf))));
      if (n == 0) break;
      if (out.write(buffer, n) != n) throw Exception(QStringLiteral("%1: %2").arg(target, out.errorString()));
    }
    out.close();
    if (entry.Modified.isValid()) {
      QFile stamped(target);
      if (stamped.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        stamped.setFileTime(entry.Modified, QFileDevice::FileModificationTime);
    }
  }
}

}  // namespace zkZip
