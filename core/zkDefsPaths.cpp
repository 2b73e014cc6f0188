// The definitions object's folders: temporary, own-files, export and data folders.
#include "core/zkDefs.h"

#include "core/zkEnvM.h"
#include "core/zkException.h"
#include "core/zkHooks.h"
#include "core/zkMessages.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Makes path a folder of ours that nobody else can enter: created with mode 0700 when missing,
// refused when it is a link, not a folder or someone else's, narrowed to 0700 when wider.
bool ensurePrivateFolder(const QString &path) {
  const QByteArray p = QFile::encodeName(path);
  if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (::lstat(p.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
  if ((st.st_mode & 0077) != 0 && ::chmod(p.constData(), 0700) != 0) return false;
  return true;
}

// The user's cache folder, as the desktop's base-directory rules give it.
QString cacheHome() {
  const QString xdg = qEnvironmentVariable("XDG_CACHE_HOME");
  if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) return zkNativePath(xdg);
  return QDir::homePath() + QStringLiteral("/.cache");
}

// When the usual folder cannot be made private: a fresh private folder for this process, made
// exclusively under the shared one, never the shared folder itself.
QString fallbackTempDir() {
  static const QString dir = [] {
    QByteArray templ = QFile::encodeName(QDir::tempPath() + QStringLiteral("/Mirvalo-XXXXXX"));
    return ::mkdtemp(templ.data()) ? QFile::decodeName(templ) : QString();
  }();
  return dir;
}

QString standardFolder(QStandardPaths::StandardLocation location) {
  return zkNativePath(QStandardPaths::writableLocation(location));
}

}  // namespace

QString zkTempDir() {
  // Not the shared /tmp: the program keeps fixed file names there and starts programs from it.
  // One folder for every run, so that the last project is found again by the next.
  const QString base = cacheHome() + QStringLiteral("/Mirvalo");
  const QString dir = base + QStringLiteral("/tmp");
  if (QDir().mkpath(base) && ensurePrivateFolder(dir)) return dir;
  if (const QString own = fallbackTempDir(); !own.isEmpty()) return own;
  throw Exception(QStringLiteral("Den tillfälliga mappen %1 kan inte användas: den kan inte skapas, "
                                 "eller den är en länk, en fil eller en annan användares mapp")
                      .arg(QDir::toNativeSeparators(dir)));
}

QString TzkDefs::TempDir() const { return zkTempDir(); }

QString TzkDefs::TempDir4Instance() const {
  QString guid = FsInstanceGUID;
  guid.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
  const QString dir = TempDir() + QLatin1Char('/') + guid;
  ensurePrivateFolder(dir);
  return dir;
}

void TzkDefs::TempDir4InstanceDelete() const {
  QString guid = FsInstanceGUID;
  guid.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
  if (guid.isEmpty()) return;
  QString dir;
  try {
    dir = TempDir() + QLatin1Char('/') + guid;
  } catch (const Exception &) {
    return;  // no private folder, so nothing of this run lies in it
  }
  if (QFileInfo(dir).isDir()) QDir(dir).removeRecursively();
}

QString TzkDefs::TempLayerShpDirectory() const { return TempDir() + QStringLiteral("/Halsband"); }

QString TzkDefs::TempLayerSortedShpDirectory() const {
  return TempLayerShpDirectory() + QStringLiteral("/HalsbandPerÅrstid");
}

QString TzkDefs::TempLayerPosDBDirectory() const { return TempDir() + QStringLiteral("/Mirvalo/GPS-pos"); }

QString TzkDefs::ClipBoardDirFN() const { return TempDir(); }

QString TzkDefs::ClipBoardShapeFN() const {
  return TempDir() + QLatin1Char('/') + FsAppString + QStringLiteral("ClipBoard.shp");
}

QString TzkDefs::MyDocuments() const { return standardFolder(QStandardPaths::DocumentsLocation); }

QString TzkDefs::MyPictures() const { return standardFolder(QStandardPaths::PicturesLocation); }

QString TzkDefs::WindowsDir() const { return {}; }

QString TzkDefs::CDBurnArea() const {
  // The folder the user's own disc-burning program takes its files from; made on first use.
  QString dir = zkNativePath(ValueGet(KeyAppSettings(), QStringLiteral("CDBurnArea"), QString()));
  if (dir.isEmpty()) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty()) return {};
    dir = data + QStringLiteral("/Mirvalo/Brännmapp");
  }
  if (!QFileInfo(dir).isDir() && !QDir().mkpath(dir)) return {};
  return QFileInfo(dir).isDir() ? QDir::cleanPath(dir) : QString();
}

QString TzkDefs::MyAppFiles() const {
  QString dir = zkNativePath(ValueGet(KeyAppSettings(), QStringLiteral("MyAppFiles"), QString()));
  if (dir.isEmpty()) {
    const QString docs = MyDocuments();
    if (docs.isEmpty()) return {};
    const auto folderOf = [&docs](const QString &product) {
      return docs + QStringLiteral("/Mina ") + product + QStringLiteral("-filer");
    };
    dir = folderOf(FsAppString);
    if (!QFileInfo(dir).isDir()) {
      QString sibling;
      if (FsAppString.compare(QLatin1String("Mirvalo"), Qt::CaseInsensitive) == 0)
        sibling = QStringLiteral("Quenlo");
      else if (FsAppString.compare(QLatin1String("Quenlo"), Qt::CaseInsensitive) == 0)
        sibling = QStringLiteral("Mirvalo");
      if (!sibling.isEmpty() && QFileInfo(folderOf(sibling)).isDir()) dir = folderOf(sibling);
    }
  }
  if (!QFileInfo(dir).isDir()) QDir().mkpath(dir);
  return dir;
}

void TzkDefs::SetMyAppFiles(const QString &Value) { ValueSet(KeyAppSettings(), QStringLiteral("MyAppFiles"), Value); }

QString TzkDefs::MyAppFiles4Collars() const { return MyAppFiles() + QStringLiteral("/Halsband"); }

QString TzkDefs::ExportDir() {
  QString dir = zkNativePath(ValueGet(KeyAppExport(), QStringLiteral("ExportDir"), QString()));
  if (dir.isEmpty()) dir = MyAppFiles() + QStringLiteral("/Export");
  if (!QFileInfo(dir).isDir()) QDir().mkpath(dir);
  return dir;
}

void TzkDefs::SetExportDir(const QString &Value) { ValueSet(KeyAppExport(), QStringLiteral("ExportDir"), Value); }

QString TzkDefs::DTM() {
  const QString dtm = zkNativePath(ValueGet(KeyAppSettings(), QStringLiteral("DTM"), QString()));
  if (!dtm.isEmpty() && QFileInfo(dtm).isFile()) return dtm;
  const QString root = FEnv ? FEnv->DataRoot() : QString();
  const QString fallback = zkPathIgnoringCase(root, QStringLiteral("kartdata/HojdKurv/Hojd.tif"));
  return QFileInfo(fallback).isFile() ? fallback : QString();
}

void TzkDefs::SetDTM(const QString &Value) { ValueSet(KeyAppSettings(), QStringLiteral("DTM"), Value); }

QString TzkDefs::PathvAzaVezaLstGIS() {
  const QString root = FEnv ? FEnv->DataRoot() : QString();
  return FindLatestPath(zkPathIgnoringCase(root, QStringLiteral("vAzaVeza")) + QStringLiteral("/LstGIS.*"), {});
}

QString TzkDefs::BetesLandsIndelningDir() const {
  const QString root = FEnv ? FEnv->DataRoot() : QString();
  return FindLatestPath(zkPathIgnoringCase(root, QStringLiteral("Beteslandsindelning")) +
                            QStringLiteral("/SameByar.*"),
                        {});
}

QString TzkDefs::FindLatestPath(const QString &sFileName, const QString &sMissMsg) const {
  const QString path = zkNativePath(sFileName);
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  const QString folder = slash < 0 ? QStringLiteral(".") : (slash == 0 ? QStringLiteral("/") : path.left(slash));
  const QString mask = path.mid(slash + 1);

  // Unsorted: the file system's own order decides between equal times.
  QDir dir(folder, mask, QDir::Unsorted,
           QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  QString latest;
  QDateTime latestTime;
  for (const QFileInfo &fi : dir.entryInfoList()) {
    const QDateTime t = fi.lastModified();
    if (latest.isEmpty() || t > latestTime) {
      latest = fi.fileName();
      latestTime = t;
    }
  }
  if (!latest.isEmpty()) return (folder == QLatin1String("/") ? QString() : folder) + QLatin1Char('/') + latest;

  if (!sMissMsg.isEmpty() && zkHook(zkDefsHooks().MainFormVisible, "MainFormVisible")(MyMainFormName())) {
    MessageDlgLocalized(sMissMsg, mtError, TMsgDlgButtons{mbOK});
  }
  return {};
}
