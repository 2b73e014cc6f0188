/*
 * Finds the program and data folders, expands path variables and converts stored paths to native
 * ones and back. The TzkEnvM constructor looks in the product's settings, then the sibling
 * product's, and finally falls back on the running program's folder. It then registers three
 * variables for the data folder, which Expand replaces in stored texts. The path functions do not
 * depend on a TzkEnvM object, and zkNativePath is the common step that gives them one path form to
 * work with.
 */
#include "core/zkEnvM.h"

#include "core/zkVersionInfo.h"
#include "kit/GisFileSet.h"
#include "platform/Registry.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// A text value of a current-user key; a key or value that cannot be read counts as "".
QString readSetting(const QString &key, const QString &name) {
  try {
    TRegistry reg(TRegistryHive::CurrentUser);
    if (!reg.OpenKeyReadOnly(key) || !reg.ValueExists(name)) return {};
    if (reg.GetDataType(name) != TRegDataType::rdString) return {};
    return reg.ReadString(name);
  } catch (const Exception &) {
    return {};
  }
}

// The product that shares the settings' folders with this one.
QString siblingOf(const QString &appString) {
  // Any name other than Mirvalo, in whatever case, has Mirvalo as its sibling.
  return appString.compare(QLatin1String("Mirvalo"), Qt::CaseInsensitive) == 0 ? QStringLiteral("Quenlo")
                                                                               : QStringLiteral("Mirvalo");
}

// A folder read from the product's settings, else from the sibling product's.
QString settingFolder(const QString &appString, const QString &name) {
  QString s = readSetting(QStringLiteral("\\Software\\") + appString, name);
  if (s.isEmpty()) s = readSetting(QStringLiteral("\\Software\\") + siblingOf(appString), name);
  return s.isEmpty() ? QString() : zkNativePath(s);
}

bool hasSubFolder(const QString &dir, const QString &name) {
  return QFileInfo(zkPathIgnoringCase(dir, name)).isDir();
}

}  // namespace

QString zkNativePath(const QString &sPath) {
  if (sPath.isEmpty()) return {};
  QString s = sPath;
  s.replace(QLatin1Char('\\'), QLatin1Char('/'));
  const qsizetype scheme = s.indexOf(QLatin1String("://"));
  const qsizetype keep = scheme < 0 ? 0 : scheme + 3;
  QString head = s.left(keep);
  QString tail = s.mid(keep);
  static const QRegularExpression doubled(QStringLiteral("/{2,}"));
  if (tail.contains(QLatin1String("//"))) tail.replace(doubled, QStringLiteral("/"));
  // Runs after the reduction, when at most one slash can be left at the end; the size test
  // preserves a lone "/".
  if (tail.size() > 1 && tail.endsWith(QLatin1Char('/'))) tail.chop(1);
  return head + tail;
}

QString zkPathIgnoringCase(const QString &sBase, const QString &sRelative) {
  QString path = zkNativePath(sBase);
  const QStringList parts = zkNativePath(sRelative).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  for (const QString &part : parts) {
    const QString exact = path + QLatin1Char('/') + part;
    QString next = exact;
    // The exact name is preferred, and the folder is searched only when that name is absent. With
    // "/data" and "Kart/Plan" where the disk has "kart/plan", the path grows to "/data/kart" and
    // then "/data/kart/plan". After a part that does not exist, path is no folder, so the rest is
    // appended as written.
    if (!GisFileExists(exact) && QFileInfo(path).isDir()) {
      const QString name = GisFolderEntryIgnoringCase(path, part);
      if (!name.isEmpty()) next = path + QLatin1Char('/') + name;
    }
    path = next;
  }
  return path;
}

QString TzkEnvM::ExeDir() {
  const QString exe = TzkVersionInfo::RunningFileName();
  return exe.isEmpty() ? QString() : QFileInfo(exe).absolutePath();
}

TzkEnvM::TzkEnvM(const QString &sAppString) : FsAppString(sAppString) {
  // The older product's lookup of another program's machine-wide key and INI file has no
  // counterpart here; the variables always stand for the data folder.
  const QString exeDir = ExeDir();

  FsAppPath = settingFolder(FsAppString, QStringLiteral("AppPath"));
  if (FsAppPath.isEmpty()) FsAppPath = exeDir;

  FsDataRoot = settingFolder(FsAppString, QStringLiteral("DataRoot"));
  // The program folder serves as data folder only if both subfolders are there; otherwise
  // FsDataRoot stays empty.
  if (FsDataRoot.isEmpty() && !exeDir.isEmpty() && hasSubFolder(exeDir, QStringLiteral("vAzaVeza")) &&
      hasSubFolder(exeDir, QStringLiteral("KartData")))
    FsDataRoot = exeDir;

  const QString value = FsDataRoot + QLatin1Char('/');
  Build(QStringLiteral("Mirvalo=") + value);
  Build(QStringLiteral("Quenlo=") + value);
  Build(QStringLiteral("Drumlo=") + value);

  FsExeVersion = TzkVersionInfo(TzkVersionInfo::RunningFileName()).FileVersion();
}

TzkEnvM::~TzkEnvM() { Clear(); }

void TzkEnvM::Clear() { FItems.clear(); }

bool TzkEnvM::IsEnv(const QString &strSrc, QString &strName, QString &strValue) {
  strName.clear();
  strValue.clear();
  // Only the first "=" separates, so "a=b=c" gives the name "a" and the value "b=c".
  const qsizetype eq = strSrc.indexOf(QLatin1Char('='));
  if (eq >= 0) {
    strName = strSrc.left(eq).trimmed();
    strValue = strSrc.mid(eq + 1).trimmed();
  }
  return !strName.isEmpty() && !strValue.isEmpty();
}

// Entries that IsEnv rejects are skipped without notice, and the result is the total held, not the
// number added. In an empty list, "X=1;Y;Z=" stores X alone and returns 1.
int TzkEnvM::Build(const QString &strEnv) {
  for (const QString &entry : strEnv.split(QLatin1Char(';'))) {
    QString name, value;
    if (IsEnv(entry, name, value)) FItems.push_back(std::make_unique<TzkEnv>(name, value));
  }
  return Count();
}

QString TzkEnvM::Expand(const QString &strSrc) const {
  QString s = strSrc;
  // Variables are replaced in the order they were added, so the first of two equal names wins.
  // With the value "/srv/data/", "$Mirvalo\Plan" becomes "/srv/data/\Plan", and zkNativePath
  // reduces that to "/srv/data/Plan".
  if (s.contains(QLatin1Char('$')))
    for (const auto &env : FItems)
      s.replace(QLatin1Char('$') + env->Name(), env->Value(), Qt::CaseInsensitive);
  // Must come before zkNativePath, which would turn a doubled backslash after a drive colon into
  // "://" and keep it as an address.
  s.replace(QLatin1String("\\\\"), QLatin1String("\\"));
  return zkNativePath(s);
}

// The list keeps ownership, so the pointer is valid only until Clear or destruction.
TzkEnv *TzkEnvM::ItemsGet(int iInd) const {
  return iInd >= 0 && iInd < Count() ? FItems[std::size_t(iInd)].get() : nullptr;
}

QString TzkEnvM::DataRoot4RBRPlanMinBy() const {
  return zkPathIgnoringCase(FsDataRoot, QStringLiteral("rennaring/proj_rbrplan/betesl_indeln"));
}

QString TzkEnvM::DataRoot4RBRPlanMinByParent() const {
  // Taking the folder of the path drops its last part, leaving the one that ends in
  // "proj_rbrplan".
  return QFileInfo(DataRoot4RBRPlanMinBy()).absolutePath();
}

namespace {

// Replaces every "prefix" followed by "\" or "/" by "replacement".
QString replaceFolderPrefix(QString s, const QString &prefix, const QString &replacement, Qt::CaseSensitivity cs) {
  // An empty prefix would match every separator in the text.
  if (prefix.isEmpty()) return s;
  for (QChar sep : {QLatin1Char('\\'), QLatin1Char('/')}) s.replace(prefix + sep, replacement, cs);
  return s;
}

}  // namespace

QString zkPathDeCode(const QString &sText, const QString &sDataRoot, const QString &sMyAppFiles,
                     const QString &sAppString) {
  QString s = sText;
  const QString root = zkNativePath(sDataRoot);
  const QString own = zkNativePath(sMyAppFiles);
  // The data folder is coded first, so an own-files folder beneath it is written with $DataRoot.
  // With the root "/srv/data", "/srv/data/Plan/a.shp" becomes "$DataRoot\Plan/a.shp".
  if (!root.isEmpty() && root != QLatin1String("/"))
    s = replaceFolderPrefix(s, root, QStringLiteral("$DataRoot\\"), Qt::CaseSensitive);
  if (!own.isEmpty() && own != QLatin1String("/"))
    s = replaceFolderPrefix(s, own, QStringLiteral("$My") + sAppString + QStringLiteral("Files\\"), Qt::CaseSensitive);
  return s;
}

QString zkPathReCode(const QString &sText, const QString &sDataRoot, const QString &sMyAppFiles) {
  QString s = replaceFolderPrefix(sText, QStringLiteral("$DataRoot"), zkNativePath(sDataRoot) + QLatin1Char('/'),
                                 Qt::CaseInsensitive);
  const QString own = zkNativePath(sMyAppFiles) + QLatin1Char('/');
  for (const char *name : {"$MyMirvaloFiles", "$MyQuenloFiles", "$MyDrumloFiles"})
    s = replaceFolderPrefix(s, QString::fromLatin1(name), own, Qt::CaseInsensitive);
  return s;
}
