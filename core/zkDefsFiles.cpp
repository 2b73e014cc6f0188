// The definitions object's file, zip and date-time services.
#include "core/zkDefs.h"

#include "core/zkControlsTexts.h"
#include "core/zkDateTime.h"
#include "core/zkLanguage.h"
#include "core/zkMessages.h"
#include "core/zkRTF.h"
#include "core/zkZip.h"
#include "kit/GisField.h"
#include "kit/GisFileSet.h"
#include "kit/formats/GisLayerSQLite.h"
#include "kit/GisShape.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>
#include <cstdio>

namespace {

QString withoutTrailingDelimiter(QString path) {
  while (path.size() > 1 && (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\')))) path.chop(1);
  return path;
}

// The copy is made beside dst and then put in its place, so a failed copy leaves dst as it was; a
// dst that is src by another path (a link, a linked folder) is left alone, as removing it first
// would lose the file.
bool copyFileOver(const QString &src, const QString &dst) {
  const QFileInfo s(src), d(dst);
  if (s.absoluteFilePath() == d.absoluteFilePath()) return false;
  if (d.isDir()) return false;
  if (s.exists() && d.exists() && s.canonicalFilePath() == d.canonicalFilePath()) return true;
  // A short name of its own, so a target whose name is near the file system's limit is copied too.
  const QString part = d.absolutePath() + QStringLiteral("/.kopia-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
  if (!QFile::copy(src, part)) {
    QFile::remove(part);
    return false;
  }
  // A link at dst is replaced by the file, not written through.
  if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(dst).constData()) != 0) {
    QFile::remove(part);
    return false;
  }
  return true;
}

bool copyFolder(const QString &src, const QString &dst) {
  const QString srcAbs = QFileInfo(src).absoluteFilePath();
  const QString dstAbs = QFileInfo(dst).absoluteFilePath();
  // A folder copied into itself would never end.
  if (dstAbs == srcAbs || dstAbs.startsWith(srcAbs + QLatin1Char('/'))) return false;
  if (!QDir().mkpath(dstAbs)) return false;
  bool ok = true;
  const QDir from(srcAbs);
  for (const QFileInfo &entry :
       from.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
    const QString target = dstAbs + QLatin1Char('/') + entry.fileName();
    ok = (entry.isDir() && !entry.isSymLink() ? copyFolder(entry.absoluteFilePath(), target)
                                              : copyFileOver(entry.absoluteFilePath(), target)) && ok;
  }
  return ok;
}

// Files of the layer's file set whose extension (with the dot) is in the list, ignoring case.
void deleteFileSetWith(const QString &sPath, std::initializer_list<const char *> extensions) {
  for (const QString &file : TzkDefs::LayerFileSet(sPath)) {
    const QString suffix = QLatin1Char('.') + QFileInfo(file).suffix();
    for (const char *ext : extensions)
      if (suffix.compare(QLatin1String(ext), Qt::CaseInsensitive) == 0) {
        QFile::remove(file);
        break;
      }
  }
}

// The user's trash; empty without a data home to hold it (never a folder relative to the working one).
QString homeTrash() {
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (data.isEmpty() || QDir::isRelativePath(data)) return {};
  return QDir::cleanPath(data + QStringLiteral("/Trash"));
}

// The copy of a layer file in the backup folder: base name + "_" + stamp + extension.
QString backupCopyName(const QString &backupDir, const QString &file, const QString &stamp) {
  const QFileInfo entry(file);
  return backupDir + QLatin1Char('/') + entry.completeBaseName() + QLatin1Char('_') + stamp + QLatin1Char('.') +
         entry.suffix();
}

// The stamp of the second, or with "-2", "-3", ... when a save of the same second already holds
// one of the names: every save keeps a copy of its own.
QString freeBackupStamp(const QString &backupDir, const QStringList &files, const QString &stamp) {
  const auto taken = [&](const QString &candidate) {
    return std::any_of(files.begin(), files.end(), [&](const QString &file) {
      const QFileInfo copy(backupCopyName(backupDir, file, candidate));
      return copy.exists() || copy.isSymLink();
    });
  };
  QString candidate = stamp;
  for (int n = 2; taken(candidate); ++n) candidate = stamp + QLatin1Char('-') + QString::number(n);
  return candidate;
}

QString zipText(QString TzkControlsTexts::*field, const char *fallback) {
  const TzkControlsTexts *texts = zkDefs ? zkDefs->zkControls() : nullptr;
  const QString text = texts ? texts->*field : QString();
  return text.isEmpty() ? QString::fromUtf8(fallback) : text;
}

QString latestDateField(const TGIS_LayerVector *lay) {
  if (!lay) return {};
  if (lay->FindField(QStringLiteral("AndrDatum")) >= 0) return QStringLiteral("AndrDatum");
  if (lay->FindField(QStringLiteral("Datum")) >= 0) return QStringLiteral("Datum");
  return {};
}

double laterDate(TGIS_Shape *shp, const QString &field, double dtCurrent) {
  const QVariant value = shp->GetField(field);
  double dt = 0;
  if (value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate) {
    dt = zkDateTime::FromQt(value.toDateTime());
  } else {
    const QString text = value.toString();
    if (text == QLatin1String("00-00-00") || text == QLatin1String("00:00:00")) return dtCurrent;
    dt = zkDateTime::StringToDateTime(text);
  }
  return dt > dtCurrent ? dt : dtCurrent;
}

}  // namespace

// --- Files and folders -----------------------------------------------------------------------------

bool TzkDefs::CopyFile(const QString &sSrc, const QString &sDst) {
  const QString src = withoutTrailingDelimiter(sSrc);
  QString dst = withoutTrailingDelimiter(sDst);
  const QFileInfo source(src);
  if (!source.exists()) return false;
  // Like the shell: an existing folder as destination receives the source inside it.
  if (QFileInfo(dst).isDir() && !(source.isDir() && QFileInfo(dst).absoluteFilePath() == source.absoluteFilePath()))
    dst += QLatin1Char('/') + source.fileName();
  if (source.isDir()) return copyFolder(src, dst);
  const QString folder = QFileInfo(dst).absolutePath();
  if (!QDir().mkpath(folder)) return false;
  return copyFileOver(src, dst);
}

void TzkDefs::DelTree(const QString &sDir) {
  const QString dir = withoutTrailingDelimiter(sDir);
  const QFileInfo info(dir);
  if (info.isSymLink()) QFile::remove(dir);  // the link goes, never what it points at
  else if (info.isDir()) QDir(dir).removeRecursively();
}

bool TzkDefs::DelFile(const QString &sFile, bool bUnDo) {
  const QString path = withoutTrailingDelimiter(sFile);
  const QFileInfo info(path);
  if (!info.exists() && !info.isSymLink()) return true;
  if (bUnDo) {
    if (MoveToTrash(path)) return true;
    // Deleted for good it could not be restored as the caller promised: it stays, and the user is told.
    const TzkControlsTexts *texts = zkDefs ? zkDefs->zkControls() : nullptr;
    MessageDlgLocalized(FormatMessage(TzkControlsTexts::TextOf(texts, &TzkControlsTexts::TxtTrashMoveError),
                                      {QDir::toNativeSeparators(path), QDir::toNativeSeparators(homeTrash())}),
                        mtError, {mbOK});
    return false;
  }
  if (info.isDir() && !info.isSymLink()) QDir(path).removeRecursively();
  else QFile::remove(path);
  return !QFileInfo::exists(path) && !QFileInfo(path).isSymLink();
}

bool TzkDefs::MoveToTrash(const QString &sPath) {
  // Qt 6.4 moves a file into a "files" folder of the working directory when it cannot make the
  // home trash; the home trash is made first, and nothing goes to the trash without it.
  const QString trash = homeTrash();
  if (trash.isEmpty() || !QDir().mkpath(trash + QStringLiteral("/files")) || !QDir().mkpath(trash + QStringLiteral("/info")))
    return false;
  return QFile::moveToTrash(sPath);
}

qint64 TzkDefs::FileSizeByName(const QString &sFileName) {
  const QFileInfo info(sFileName);
  const QString name = info.fileName();
  if (!name.contains(QLatin1Char('*')) && !name.contains(QLatin1Char('?'))) return info.isFile() ? info.size() : 0;
  const QFileInfoList found = QDir(info.path(), name, QDir::Name, QDir::Files | QDir::Hidden).entryInfoList();
  return found.isEmpty() ? 0 : found.first().size();
}

bool TzkDefs::IsANewerThanB(const QString &sAFile, const QString &sBFile) {
  const QFileInfo a(sAFile), b(sBFile);
  if (!a.exists()) return false;
  if (!b.exists()) return true;
  return a.lastModified() > b.lastModified();
}

QStringList TzkDefs::LayerFileSet(const QString &sPath) {
  const QFileInfo layer(sPath);
  const QString base = layer.completeBaseName();
  QStringList files;
  if (base.isEmpty()) return files;
  const QDir folder = layer.absoluteDir();
  const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot);
  // A name in other letters is a companion written on a system that ignores case, unless it is
  // the set of another layer of that name ("DST.shp" beside "dst.shp" is a layer of its own here).
  const QString mainExt = QLatin1Char('.') + layer.suffix();
  // Asked by a spelling its main file does not have, the set is the one of that name in any
  // letters, whole: never a part of it.
  const bool asked = layer.exists();
  const auto hasMain = [&](const QString &aBase) {
    for (const QFileInfo &e : entries)
      if (e.fileName().size() == aBase.size() + mainExt.size() && e.fileName().startsWith(aBase) &&
          QStringView(e.fileName()).mid(aBase.size()).compare(mainExt, Qt::CaseInsensitive) == 0)
        return true;
    return false;
  };
  // Asked by a spelling none has, where two spellings are layers of their own: it is neither.
  QStringList mains;
  if (!asked && !layer.suffix().isEmpty())
    for (const QFileInfo &e : entries)
      if (e.fileName().size() == base.size() + mainExt.size() &&
          e.fileName().compare(base + mainExt, Qt::CaseInsensitive) == 0 && !mains.contains(e.fileName().left(base.size())))
        mains << e.fileName().left(base.size());
  if (mains.size() > 1) return files;
  const auto anotherLayer = [&](const QString &otherBase) {
    return asked && !layer.suffix().isEmpty() && hasMain(otherBase);
  };
  for (const QFileInfo &entry : entries) {
    const QString name = entry.fileName();
    const bool whole = name.size() == base.size();
    if (!whole && (name.size() < base.size() || name[base.size()] != QLatin1Char('.'))) continue;
    const QString itsBase = name.left(base.size());
    if (itsBase == base || (itsBase.compare(base, Qt::CaseInsensitive) == 0 && !anotherLayer(itsBase)))
      files << entry.absoluteFilePath();
  }
  return files;
}

bool TzkDefs::LayerBackup(TGIS_LayerVector *Lay, const QString &sBackUpDir) {
  try {
    if (!Lay) return false;
    const QFileInfo layer(Lay->Path());
    const QString backupDir = layer.absolutePath() + QLatin1Char('/') + sBackUpDir;
    if (!QDir().mkpath(backupDir)) return false;
    QStringList files;
    for (const QString &file : LayerFileSet(Lay->Path())) {
      const QFileInfo entry(file);
      const QString suffix = entry.suffix();
      if (entry.isDir() || suffix.isEmpty() || suffix.startsWith(QLatin1Char('~')) ||
          !entry.fileName().contains(QLatin1Char('.')))
        continue;
      files << file;
    }
    const QString stamp = freeBackupStamp(backupDir, files, zkDateTime::TimeStamp(QDateTime::currentDateTime(), QLatin1Char('_')));
    bool ok = true;
    for (const QString &file : files) ok = CopyFile(file, backupCopyName(backupDir, file, stamp)) && ok;
    return ok;
  } catch (const std::exception &) {
    return false;
  }
}

void TzkDefs::LayerDeleteTempFiles(const QString &sPath) {
  // The moved-aside files of a replacement a crash interrupted are still part of the set: finish
  // it first, and leave them while another program is replacing the set.
  GisRecoverFileSet(sPath, {});
  if (QFileInfo::exists(GisFileWithExt(sPath, QStringLiteral(".~set")))) return;
  deleteFileSetWith(sPath, {".~dbf", ".~shp", ".~shx", ".fld", ".~prj", ".~ini", ".sbn", ".sbx", ".tmp"});
}

void TzkDefs::LayerDeleteFiles(const QString &sPath) {
  LayerDeleteTempFiles(sPath);
  // With the journal, so that no later layer of this name is taken for an unfinished save.
  deleteFileSetWith(sPath, {".shp", ".dbf", ".shx", ".prj", ".jpg", ".jgw", ".tab", ".gpx", ".mif", ".mid", ".~set"});
}

QString TzkDefs::Name2FileName(const QString &Name) {
  static const std::pair<const char16_t *, const char16_t *> replacements[] = {
      {u":", u"_"}, {u"\"", u"_"}, {u"'", u"_"}, {u">", u"_"}, {u"<", u"_"}, {u"\\", u"_"},
      {u"/", u"_"}, {u"*", u"_"}, {u"?", u"_"}, {u"´", u"_"}, {u"`", u"_"}, {u"Č", u"C"},
      {u"á", u"a"}, {u"à", u"a"}, {u"â", u"a"}, {u"ã", u"a"}, {u"å", u"a"}, {u"ä", u"a"},
      {u"ö", u"o"}, {u"Å", u"A"}, {u"Ä", u"A"}, {u"Ö", u"O"}};
  QString result = Name;
  for (const auto &[from, to] : replacements)
    result.replace(QString::fromUtf16(from), QString::fromUtf16(to), Qt::CaseSensitive);
  return result;
}

QString TzkDefs::RTF2PlainText(const QString &sFileName) {
  QFile file(sFileName);
  if (!file.exists() || !file.open(QIODevice::ReadOnly)) return {};
  return zkRTF::PlainText(file.readAll());
}

void TzkDefs::ExploreDir(const QString &sDir) {
  if (QFileInfo(sDir).isDir()) DesktopOpenFolderOrTell(sDir);
}

QString TzkDefs::FieldFromConnectionString(const QString &sFld, const QString &sConnectionString) {
  const QString field = sFld.toLower();
  const QString text = sConnectionString.toLower();
  const qsizetype at = text.indexOf(field);
  if (field.isEmpty() || at < 0) return {};
  QString value = text.mid(at + field.size());
  // A "\n" inside a value (a path "c:\nya\x.mdb") does not end it.
  const qsizetype lineEnd = TGIS_LayerSQLite::DefinitionPartEnd(value);
  if (lineEnd >= 0) value.truncate(lineEnd);
  value = value.trimmed();
  const qsizetype semicolon = value.indexOf(QLatin1Char(';'));
  if (semicolon >= 0) value.truncate(semicolon);
  return value.trimmed();
}

QString TzkDefs::GUIDGetNew() { return QUuid::createUuid().toString(QUuid::WithBraces).toUpper(); }

// --- Zip archives ----------------------------------------------------------------------------------

bool TzkDefs::ZipDir(const QString &ZipFile, const QString &SrcDir, bool SrcDirMayBeLocked) {
  try {
    if (!SrcDirMayBeLocked) {
      zkZip::ZipFolder(ZipFile, SrcDir);
      return true;
    }
    // A folder another program may hold open is zipped from a copy of its own.
    const QString copy = TempDir() + QLatin1Char('/') + GUIDGetNew();
    if (!CopyFile(SrcDir, copy)) {
      DelTree(copy);
      throw Exception((zkProgramLanguage() == blEnglish ? QStringLiteral("cannot copy the folder to %1")
                                                        : QStringLiteral("mappen kan inte kopieras till %1"))
                          .arg(copy));
    }
    try {
      zkZip::ZipFolder(ZipFile, copy);
    } catch (...) {
      DelTree(copy);
      throw;
    }
    DelTree(copy);
    return true;
  } catch (const Exception &e) {
    throw TzkZipException(FormatMessage(zipText(&TzkControlsTexts::TxtZipDirError, "Fel vid packning (%s -> %s): %s"),
                                        {SrcDir, ZipFile, e.Message()}));
  }
}

bool TzkDefs::ZipFileList(const QString &ZipFile, const QStringList &Files) {
  QString archive = ZipFile;
  archive.replace(QStringLiteral(" $$$ "), QStringLiteral(" "));
  try {
    QList<zkZip::TEntry> entries;
    QStringList names;
    for (const QString &listed : Files) {
      if (!QFileInfo::exists(listed))
        throw Exception((zkProgramLanguage() == blEnglish ? QStringLiteral("the file %1 does not exist")
                                                          : QStringLiteral("filen %1 finns inte"))
                            .arg(listed));
      for (const QString &file : LayerFileSet(listed)) {
        const QFileInfo info(file);
        if (info.isDir() || names.contains(info.fileName())) continue;
        names << info.fileName();
        entries.append({file, info.fileName()});
      }
    }
    zkZip::ZipEntries(archive, entries);
    return true;
  } catch (const Exception &e) {
    throw TzkZipException(
        FormatMessage(zipText(&TzkControlsTexts::TxtZipListError, "Fel vid packning till %s: %s"), {archive, e.Message()}));
  }
}

bool TzkDefs::UnZip(const QString &ZipFile, const QString &DstDir) {
  try {
    zkZip::UnZipTo(ZipFile, DstDir);
    return true;
  } catch (const Exception &e) {
    throw TzkZipException(
        FormatMessage(zipText(&TzkControlsTexts::TxtUnZipError, "Fel vid uppackning (%s): %s"), {ZipFile, e.Message()}));
  }
}

// --- Date-time -------------------------------------------------------------------------------------

double TzkDefs::StringToDateTime(const QString &Val) { return zkDateTime::StringToDateTime(Val); }
double TzkDefs::StringToTime(const QString &Val) { return zkDateTime::StringToTime(Val); }
QString TzkDefs::TimeAsString(double DateTime) { return zkDateTime::TimeAsString(DateTime); }

double TzkDefs::NowAsGMT() {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  return zkDateTime::FromQt(now.date(), now.time());
}

double TzkDefs::TimeGMT2Local(double GMTTime) {
  return zkDateTime::UtcToLocal(GMTTime, QTimeZone::systemTimeZone());
}

double TzkDefs::TimeLocal2GMT(double LocalTime) {
  return zkDateTime::LocalToUtc(LocalTime, QTimeZone::systemTimeZone());
}

QString TzkDefs::OutPutTimeStamp() { return zkDateTime::TimeStamp(QDateTime::currentDateTime(), QLatin1Char('.')); }

double TzkDefs::FindLatestDate(TGIS_Shape *shp, double dtCurrent) {
  if (!shp) return dtCurrent;
  const QString field = latestDateField(shp->Layer());
  return field.isEmpty() ? dtCurrent : laterDate(shp, field, dtCurrent);
}

double TzkDefs::FindLatestDate(TGIS_LayerVector *lay, double dtCurrent) {
  const QString field = latestDateField(lay);
  if (field.isEmpty()) return dtCurrent;
  double latest = dtCurrent;
  for (TGIS_Shape *shp : lay->Loop()) latest = laterDate(shp, field, latest);
  return latest;
}
