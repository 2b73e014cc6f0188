/*
 * Decides at start-up whether this copy of the program runs as it is, hands over to an installed
 * copy, offers the installation wizard or uninstalls. Execute is the entry: it takes the
 * "/uninstall" argument first, then lets CheckInstallState compare the running file with the one
 * registered under the current user's key. When an installation is needed it fills the source
 * lists and target folders and opens the wizard, whose two steps are Prepare and then DoInstall.
 * These share the four item lists, the folder members and FbPgmInstalledOk, which carries the
 * outcome back to Execute. A lock file shows whether a copy is running, and desktop entries serve
 * as shortcuts that are recognised by the program they start.
 */
#include "mainwindow/zkInstall.h"

#include "core/zkSplash.h"
#include "core/zkControlsTexts.h"
#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "core/zkLanguage.h"
#include "core/zkMessages.h"
#include "core/zkPackageSums.h"
#include "core/zkVersionInfo.h"
#include "mainwindow/zkInstallForm.h"
#include "mainwindow/zkInstallItems.h"
#include "platform/Exception.h"
#include "platform/Processes.h"
#include "platform/Registry.h"
#include "platform/widgets/ModalRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <iterator>

namespace {

const TzkControlsTexts *texts() { return zkDefs ? zkDefs->zkControls() : nullptr; }

// The fallback is used while zkDefs or its texts do not exist, so messages can be shown in that
// state too. The field is a pointer to member, which lets callers name a text without having the
// object.
QString text(QString TzkControlsTexts::*field, const char *fallback) {
  const TzkControlsTexts *t = texts();
  return t ? t->*field : QString::fromUtf8(fallback);
}

QString product() { return zkDefs ? zkDefs->AppString() : QStringLiteral("Mirvalo"); }
QString exeFileName() { return zkDefs ? zkDefs->ExeFileName() : QStringLiteral("Mirvalo20"); }
QString keyApp() { return zkDefs ? zkDefs->KeyApp() : QStringLiteral("\\Software\\Mirvalo"); }
QString keyAppSettings() { return keyApp() + QStringLiteral("\\Settings"); }

// A text value of a current-user key, "" when it cannot be read.
QString readSetting(const QString &key, const QString &name) {
  // The type is tested before the read, so a value stored as a number also gives "". Callers
  // therefore treat a missing key, a missing value and a wrong type alike: as not registered.
  try {
    TRegistry reg(TRegistryHive::CurrentUser);
    if (!reg.OpenKeyReadOnly(key) || !reg.ValueExists(name) || reg.GetDataType(name) != TRegDataType::rdString)
      return {};
    return reg.ReadString(name);
  } catch (const Exception &) {
    return {};
  }
}

QString settingFolder(const QString &key, const QString &name) { return zkNativePath(readSetting(key, name)); }

// With both files present the resolved paths are compared, so a link equals its target. If either
// is missing nothing can be resolved and only the cleaned absolute paths count: "/a/b/../c" equals
// "/a/c", but a link to it does not.
bool sameFile(const QString &a, const QString &b) {
  const QFileInfo fa(a), fb(b);
  if (fa.exists() && fb.exists()) return fa.canonicalFilePath() == fb.canonicalFilePath();
  return QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath());
}

// Whether path lies inside root (both existing parts resolved, so a link cannot lead out).
bool isInside(const QString &path, const QString &root) {
  // An empty root would leave "/" as the prefix below, and every absolute path would count as
  // inside it.
  if (root.isEmpty()) return false;
  const QString r = QFileInfo(root).exists() ? QFileInfo(root).canonicalFilePath() : QDir::cleanPath(root);
  const QFileInfo fp(path);
  // Only the folder of path is resolved, not its last part. A link therefore counts as lying where
  // the link itself is, not where it leads.
  const QString folder = QFileInfo(fp.absolutePath()).exists() ? QFileInfo(fp.absolutePath()).canonicalFilePath()
                                                               : QDir::cleanPath(fp.absolutePath());
  const QString p = folder + QLatin1Char('/') + fp.fileName();
  // The added slash keeps neighbours apart: "/home/u/App2/x" starts with "/home/u/App" but not
  // with "/home/u/App/". The root itself is not inside itself, so callers that care test sameFile
  // as well.
  return p.startsWith(r + QLatin1Char('/'));
}

QString versionText(const TzkVersionInfo &vi) {
  return QStringLiteral("%1.%2.%3.%4").arg(vi.MajorVersion()).arg(vi.MinorVersion()).arg(vi.Release()).arg(vi.Build());
}

// --- Desktop entries -----------------------------------------------------------------------------

// One word of an Exec line: quoted, with the characters the format reserves escaped.
QString execWord(const QString &word) {
  // The path /opt/a$b becomes "/opt/a\$b" with the quotes included. The percent sign is left alone
  // here, since WriteDesktopEntry doubles it over the whole line.
  QString quoted;
  for (const QChar c : word) {
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
      quoted += QLatin1Char('\\');
    quoted += c;
  }
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The characters the key file format writes as a backslash and a letter.
constexpr std::pair<char16_t, char16_t> kEscapes[] = {{u'\\', u'\\'}, {u'\n', u'n'}, {u'\t', u't'}, {u'\r', u'r'}};

// A value as the key file format stores it.
QString escapeValue(const QString &value) {
  // For an Exec line this runs after execWord, so a backslash is escaped twice: one in the path is
  // two after execWord and four in the file. Reading has to undo the two layers in the opposite
  // order.
  QString s;
  for (const QChar c : value) {
    const auto e = std::find_if(std::begin(kEscapes), std::end(kEscapes), [c](const auto &p) { return p.first == c; });
    if (e == std::end(kEscapes)) {
      s += c;
      continue;
    }
    s += QLatin1Char('\\');
    s += QChar(e->second);
  }
  return s;
}

QString unescapeValue(const QString &value) {
  QString s;
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value[i];
    // A backslash at the very end has no letter to combine with and is kept as it is.
    if (c != QLatin1Char('\\') || i + 1 == value.size()) {
      s += c;
      continue;
    }
    const QChar n = value[++i];
    const auto e = std::find_if(std::begin(kEscapes), std::end(kEscapes), [n](const auto &p) { return p.second == n; });
    // \s is read as a space although escapeValue does not write it, because entries from other
    // programs may use it. An unknown letter after a backslash is kept and the backslash dropped.
    if (n == QLatin1Char('s')) s += QLatin1Char(' ');
    else if (e != std::end(kEscapes)) s += QChar(e->first);
    else s += n;
  }
  return s;
}

// Takes the program out of an Exec value whose file-level escapes are already undone, as the
// reverse of execWord. The line "/opt/a\$b" "/uninstall" gives /opt/a$b. An unquoted word ends at
// the first space, and a quote that is not closed runs to the end of the line.
QString firstExecWord(const QString &exec) {
  QString word;
  qsizetype i = 0;
  while (i < exec.size() && exec[i].isSpace()) ++i;
  if (i < exec.size() && exec[i] == QLatin1Char('"')) {
    for (++i; i < exec.size() && exec[i] != QLatin1Char('"'); ++i) {
      if (exec[i] == QLatin1Char('\\') && i + 1 < exec.size()) ++i;
      word += exec[i];
    }
  } else {
    for (; i < exec.size() && !exec[i].isSpace(); ++i) word += exec[i];
  }
  // WriteDesktopEntry doubles the percent signs, so they are halved here before the path is
  // compared with a real file.
  word.replace(QStringLiteral("%%"), QStringLiteral("%"));
  return word;
}

// Looks only in the folder itself, not in its sub-folders, and includes hidden entries.
QStringList desktopEntries(const QString &dir) {
  QStringList files;
  for (const QString &name : QDir(dir).entryList({QStringLiteral("*.desktop")}, QDir::Files | QDir::Hidden))
    files << QDir(dir).filePath(name);
  return files;
}

// --- Uninstall's deletion ------------------------------------------------------------------------

// Whether deleting folder would take the user's home, documents or the whole file system with it,
// also where one of them is a link into folder.
bool mustStay(const QString &folder) {
  const QString docs = zkDefs ? zkDefs->MyDocuments() : QString();
  const QFileInfo f(folder);
  const QString real = f.exists() ? f.canonicalFilePath() : QDir::cleanPath(f.absoluteFilePath());
  // An empty documents path, as when zkDefs is missing, is skipped; home and the root folder are
  // still checked.
  for (const QString &kept : {QDir::homePath(), docs, QDir::rootPath()}) {
    if (kept.isEmpty()) continue;
    if (sameFile(folder, kept) || isInside(kept, folder)) return true;
    // isInside judges a link by where it lies, so the folder it leads to is tested here. If the
    // documents folder /home/u/Docs is a link to /data/docs, deleting /data would take the
    // documents, though /home/u/Docs is not inside /data.
    const QFileInfo k(kept);
    const QString target = k.exists() ? k.canonicalFilePath() : QString();
    if (!target.isEmpty() && (target == real || target.startsWith(real + QLatin1Char('/')))) return true;
  }
  return false;
}

// Deletes path with everything below it; a link is removed, never followed. A folder the user
// keeps (a data folder inside the program folder) stays with what is in it, and so do the folders
// that hold it. What cannot be deleted is added to failed.
void removeTree(const QString &path, const QStringList &keep, QStringList &failed) {
  const QFileInfo fi(path);
  // A link is compared by its own path: a link to a kept folder goes, the folder stays.
  const auto kept = [&path, &fi](const QString &k) {
    return QDir::cleanPath(fi.absoluteFilePath()) == QDir::cleanPath(QFileInfo(k).absoluteFilePath()) ||
           (!fi.isSymLink() && sameFile(path, k));
  };
  if (std::any_of(keep.begin(), keep.end(), kept)) return;
  // The link test comes before the folder test because isDir follows links; otherwise the contents
  // of the linked folder would be deleted.
  if (fi.isSymLink() || !fi.isDir()) {
    // exists is false for a link whose target is gone, so isSymLink is asked as well. A path that
    // is already missing is no failure.
    if ((fi.exists() || fi.isSymLink()) && !QFile::remove(path)) failed << path;
    return;
  }
  // The count tells afterwards whether something below was already reported. A folder with one
  // file that cannot be deleted then gives one line in failed, not one more for each folder above
  // it.
  const qsizetype before = failed.size();
  // Hidden and System must be listed too, System also for links that lead nowhere. Anything left
  // out of the list would stay in the folder and make rmdir fail.
  for (const QFileInfo &e : QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
    removeTree(e.filePath(), keep, failed);
  // A folder holding a kept one cannot be removed by rmdir, and that is intended, so it is not
  // reported.
  const bool holdsKept = std::any_of(keep.begin(), keep.end(), [&path](const QString &k) { return isInside(k, path); });
  // A folder that keeps a file it could not lose is named by that file.
  if (!QDir().rmdir(path) && failed.size() == before && !holdsKept) failed << path;
}

// A folder registered as a link is the folder it leads to: the link goes, and so does that folder.
void removeFolder(const QString &folder, const QStringList &keep, QStringList &failed) {
  const QFileInfo fi(folder);
  if (folder.isEmpty() || (!fi.exists() && !fi.isSymLink())) return;
  if (fi.isSymLink()) {
    // The target must be read before the link is deleted, since afterwards the path leads nowhere.
    const QString target = fi.exists() ? fi.canonicalFilePath() : QString();
    // For a link removeTree deletes just the link. The target is handled below, where the
    // recursive call receives a resolved path and so goes straight on to the mustStay test.
    removeTree(folder, keep, failed);
    if (target.isEmpty() || !QFileInfo(target).isDir()) return;
    // A link to a folder the user keeps takes nothing of it, and the end message says so.
    if (std::any_of(keep.begin(), keep.end(), [&target](const QString &k) { return sameFile(target, k); }))
      failed << target + QString::fromUtf8(" (mappen behålls)");
    else
      removeFolder(target, keep, failed);
    return;
  }
  // Only this entry to the deletion asks mustStay; removeTree itself does not. Registered folders
  // should therefore be deleted through removeFolder, not by calling removeTree directly.
  if (mustStay(folder)) failed << folder;
  else removeTree(folder, keep, failed);
}

}  // namespace

// -------------------------------------------------------------------------------------------------

TzkInstall::TzkInstall(QObject *Owner)
    : QObject(Owner),
      FPgmFiles(std::make_unique<TzkInstallItems>()),
      FDataFiles(std::make_unique<TzkInstallItems>()),
      FProjectFiles(std::make_unique<TzkInstallItems>()),
      FMyAppFiles(std::make_unique<TzkInstallItems>()),
      FsRunningFileName(TzkVersionInfo::RunningFileName()),
      FlstParams(QCoreApplication::instance() ? QCoreApplication::arguments().mid(1) : QStringList()) {}

TzkInstall::~TzkInstall() = default;


// The program that holds the lock and the installer that asks for it must arrive at the same path,
// so both use this method. The temporary folder is used when the system names no runtime folder.
QString TzkInstall::RunningLockFileName() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty() && zkDefs) dir = zkDefs->TempDir();
  return dir + QLatin1Char('/') + exeFileName() + QStringLiteral(".lock");
}

QString TzkInstall::DesktopDir() { return zkNativePath(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)); }

QString TzkInstall::ApplicationsDir() {
  return zkNativePath(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation));
}

QString TzkInstall::FontsDir() {
  return zkNativePath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)) + QStringLiteral("/fonts");
}

// Writing, versioning and deleting the entry all build the name here. A change to it would leave
// entries written earlier unfound by Uninstall.
QString TzkInstall::UninstallEntryFileName() {
  return ApplicationsDir() + QLatin1Char('/') + product() + QStringLiteral("-avinstallera.desktop");
}

void TzkInstall::WriteDesktopEntry(const QString &sFile, const QString &sName, const QString &sProgram,
                                   const QStringList &Args, const QString &sWorkDir) {
  // The order matters: words are quoted first, then percent signs doubled, and the key file
  // escapes come last as the outermost layer. DesktopEntryProgram peels them off from the outside
  // in.
  QString exec = execWord(sProgram);
  for (const QString &arg : Args) exec += QLatin1Char(' ') + execWord(arg);
  // A single % would start a field code, so "50%" is written as "50%%". This covers the arguments
  // too, which means that a caller cannot pass a field code such as %f on purpose.
  exec.replace(QLatin1Char('%'), QStringLiteral("%%"));
  QString content = QStringLiteral("[Desktop Entry]\nType=Application\nName=") + escapeValue(sName) +
                    QStringLiteral("\nExec=") + escapeValue(exec) + QLatin1Char('\n');
  if (!sWorkDir.isEmpty()) content += QStringLiteral("Path=") + escapeValue(sWorkDir) + QLatin1Char('\n');
  content += QStringLiteral("Terminal=false\n");
  QDir().mkpath(QFileInfo(sFile).absolutePath());
  // The data goes to a temporary file that replaces the target at commit. A failed write therefore
  // leaves an earlier entry whole, and the caller gets an exception.
  QSaveFile out(sFile);
  const QByteArray data = content.toUtf8();
  if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit())
    throw Exception(QStringLiteral("%1: %2").arg(sFile, out.errorString()));
  // Desktops start only entries marked as programs.
  QFile::setPermissions(sFile, QFile::permissions(sFile) | QFileDevice::ExeOwner);
}

// Returns the program an entry starts, or "" when the file cannot be read or has no Exec key in
// its main group. Callers test for "" before comparing paths.
QString TzkInstall::DesktopEntryProgram(const QString &sFile) {
  QFile f(sFile);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  bool inEntry = false;
  for (const QByteArray &raw : f.readAll().split('\n')) {
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      // An entry may have further groups, for instance for actions, with Exec lines of their own.
      // Only the main group names the program.
      inEntry = line == QLatin1String("[Desktop Entry]");
      continue;
    }
    if (inEntry && line.startsWith(QLatin1String("Exec"))) {
      const qsizetype eq = line.indexOf(QLatin1Char('='));
      // The key must be exactly Exec. A longer key that merely starts with it passes the test
      // above and is dropped here.
      if (eq < 0 || line.left(eq).trimmed() != QLatin1String("Exec")) continue;
      return firstExecWord(unescapeValue(line.mid(eq + 1).trimmed()));
    }
  }
  return {};
}

// Takes the lock without waiting and gives it back at once. Only a lock held by someone else
// counts as a running copy; other errors, such as a missing folder or missing rights, give false
// and do not stop an installation.
bool TzkInstall::AnotherCopyRunning() {
  QLockFile lock(RunningLockFileName());
  // Zero means that a lock does not go stale with age. With the default of 30 seconds, a program
  // that has been open longer would look as if it were not running.
  lock.setStaleLockTime(0);
  if (lock.tryLock(0)) {
    lock.unlock();
    return false;
  }
  return lock.error() == QLockFile::LockFailedError;
}

bool TzkInstall::RunInstalledLock() {
  // The lock file cannot be created in a folder that does not exist.
  QDir().mkpath(QFileInfo(RunningLockFileName()).absolutePath());
  // The lock is kept in a member because it is released when the QLockFile is destroyed. This
  // object must therefore live as long as the program should be seen as running.
  FRunningLock = std::make_unique<QLockFile>(RunningLockFileName());
  FRunningLock->setStaleLockTime(0);
  // A second copy that could not take the lock still runs; only an installation asks for it.
  return FRunningLock->tryLock(0);
}

// Entries are matched by the program they start, not by file name, so a shortcut the user has
// renamed is still found.
bool TzkInstall::ShortCutExists(const QString &sTargetName) const {
  for (const QString &file : desktopEntries(DesktopDir())) {
    const QString program = DesktopEntryProgram(file);
    if (!program.isEmpty() && sameFile(program, sTargetName)) return true;
  }
  return false;
}

// Stops at the first matching entry and returns whether that one could be deleted; false also
// means that none was found.
bool TzkInstall::DeleteShortCutsTo(const QString &sTarget) {
  for (const QString &file : desktopEntries(DesktopDir())) {
    const QString program = DesktopEntryProgram(file);
    if (!program.isEmpty() && sameFile(program, sTarget)) return QFile::remove(file);
  }
  return false;
}

void TzkInstall::SplashShow(const QString &sMsg) {
  if (!zkDefs) return;
  TzkSplash *splash = zkDefs->SplashForm();
  splash->ShowMsg(sMsg);
  splash->show();
}

void TzkInstall::SplashHide() {
  if (zkDefs) zkDefs->SplashForm()->hide();
}

QString TzkInstall::RegisteredAppPath() const { return settingFolder(keyApp(), QStringLiteral("AppPath")); }

// "" means that nothing is registered. A path that is returned need not exist, so
// CheckInstallState tests the file separately.
QString TzkInstall::InstalledProgram() const {
  const QString appPath = RegisteredAppPath();
  return appPath.isEmpty() ? QString() : appPath + QLatin1Char('/') + exeFileName();
}

// --- The decision --------------------------------------------------------------------------------

bool TzkInstall::Execute() {
  try {
    // Uninstalling comes before any check of the installation, and only the first argument counts.
    // False tells the caller not to go on as the running program.
    if (!FlstParams.isEmpty() && FlstParams.first().compare(QLatin1String("/uninstall"), Qt::CaseInsensitive) == 0) {
      Uninstall();
      return false;
    }
    FbPgmInstalledOk = CheckInstallState();
    if (FbPgmInstalledOk) {
      // A filled FsRestartExe means that the installed copy is to run instead. This copy then
      // leaves the lock alone, so as not to hold it while the other one starts.
      if (FsRestartExe.isEmpty()) RunInstalledLock();
      return true;
    }
    // The user has already been told by LookForRunningCopy, so the wizard is not opened.
    if (FbOtherCopyRunning) return false;

    // Everyone installs for himself here: no rights to ask for, the folders are the user's own.
    SplashShow(text(&TzkControlsTexts::TxtInstallSearching, "Söker ut filer som ska installeras ..."));
    SearchSourceFiles();
    const QString docs = zkDefs ? zkDefs->MyDocuments() : QString();
    const QString appPath = RegisteredAppPath();
    // A registered folder is reused only while it exists; otherwise a new one is proposed in the
    // documents folder, for example "Mirvalo.Pgm". The data folder below follows the same rule
    // with ".Data".
    FsAppPath = !appPath.isEmpty() && QFileInfo(appPath).isDir() ? appPath : docs + QLatin1Char('/') + product() + QStringLiteral(".Pgm");
    const QString dataRoot = settingFolder(keyApp(), QStringLiteral("DataRoot"));
    FsDataPath = !dataRoot.isEmpty() && QFileInfo(dataRoot).isDir() ? dataRoot
                                                                     : docs + QLatin1Char('/') + product() + QStringLiteral(".Data");
    // The own-files folder as the definitions object finds it, not yet made.
    FsMyAppFilesPath = settingFolder(keyAppSettings(), QStringLiteral("MyAppFiles"));
    if (FsMyAppFilesPath.isEmpty()) FsMyAppFilesPath = docs + QStringLiteral("/Mina ") + product() + QStringLiteral("-filer");
    FsProjectPath = FsMyAppFilesPath + QStringLiteral("/Projekt");
    SplashHide();

    // DoInstall sets this while the wizard is open. If the wizard is closed before that step, the
    // false set here is what Execute returns.
    FbPgmInstalledOk = false;
    TfrmInstall frm(nullptr);
    frm.SetInstall(this);
    // Tests script the wizard to drive it in code.
    zkRunModal(frm, [](TfrmInstall &f) { f.exec(); });
    return FbPgmInstalledOk;
  } catch (const Exception &e) {
    // Errors end up in FlstLog and the result is false, so no Exception or std::exception leaves
    // Execute. The splash is hidden after this because it may still be showing.
    FlstLog << e.Message();
  } catch (const std::exception &e) {
    FlstLog << QString::fromLocal8Bit(e.what());
  }
  SplashHide();
  return false;
}

bool TzkInstall::IsSelfContainedFolder() const {
  return QFileInfo::exists(QFileInfo(FsRunningFileName).absoluteDir().filePath(PortableMarker()));
}

// With bPackageTest set, a package folder beside the running file is reason enough to install.
// CheckInstallState sets it when another installed copy exists, but not when the installed program
// itself is running.
bool TzkInstall::NeedsRegistration(bool bPackageTest) const {
  if (bPackageTest) {
    const QString dir = QFileInfo(FsRunningFileName).absolutePath();
    const QString pgm = zkDefs ? zkDefs->InstallDirPgmFiles() : QStringLiteral("PgmFiles");
    const QString data = zkDefs ? zkDefs->InstallDirDataFiles() : QStringLiteral("DataFiles");
    if (QFileInfo(zkPathIgnoringCase(dir, pgm)).isDir() || QFileInfo(zkPathIgnoringCase(dir, data)).isDir()) return true;
  }
  try {
    TRegistry reg(TRegistryHive::CurrentUser);
    if (!reg.OpenKeyReadOnly(keyApp())) return true;
    for (const char *name : {"AppPath", "DataRoot"}) {
      const QString n = QString::fromLatin1(name);
      // Both folders must be registered as non-empty text. One missing value makes the
      // registration incomplete and leads to the wizard, as does a registry that cannot be read.
      if (!reg.ValueExists(n) || reg.GetDataType(n) != TRegDataType::rdString || reg.ReadString(n).isEmpty()) return true;
    }
  } catch (const Exception &) {
    return true;
  }
  return false;
}

// The answer is also kept in FbOtherCopyRunning, since CheckInstallState returns false both for
// "install" and for "another copy is in the way", and Execute must tell them apart.
bool TzkInstall::LookForRunningCopy() {
  FbOtherCopyRunning = AnotherCopyRunning();
  if (FbOtherCopyRunning)
    MessageDlgLocalized(text(&TzkControlsTexts::TxtInstallRunning,
                             "Programmet körs redan. Avsluta detta först innan nytt installeras."),
                        mtWarning, {mbOK});
  return FbOtherCopyRunning;
}

// True means that no wizard is needed. The cases are tried in order: a self-contained folder, the
// installed program itself, an installed file that exists, and last nothing usable installed.
bool TzkInstall::CheckInstallState() {
  FPgmFiles->Clear();
  // The running program is item 0 of the program list. SearchSourceFiles and DoInstall both rely
  // on that position.
  TzkInstallItem *item0 = FPgmFiles->Add(FsRunningFileName, exeFileName());
  if (IsSelfContainedFolder()) {
    // A self-contained copy has program and data in its own folder, and the registry is not
    // consulted for it.
    FsAppPath = FsDataPath = QFileInfo(FsRunningFileName).absolutePath();
    FsRestartExe.clear();
    return true;
  }
  const QString installed = InstalledProgram();
  item0->SetFileDstRoot(RegisteredAppPath());
  if (!installed.isEmpty() && sameFile(FsRunningFileName, installed)) return !NeedsRegistration(false);
  if (!installed.isEmpty() && QFileInfo(installed).isFile()) {
    const TzkVersionInfo viInstalled(installed);
    // Only a newer running file leads to an update here. With an equal or older version, or no
    // version to read, the installed program is to be started, unless package folders lie beside
    // this one or the registration is incomplete.
    if (item0->VersionSrc() && item0->VersionSrc()->NewerThan(viInstalled)) {
      LookForRunningCopy();
      return false;
    }
    FsRestartExe = installed;
    return !NeedsRegistration(true);
  }
  LookForRunningCopy();
  // The registered file is gone or was never there, so this may be "". DoInstall replaces it with
  // the new program when it succeeds.
  FsRestartExe = installed;
  return false;
}

void TzkInstall::SearchSourceFiles() {
  const QString dir = QFileInfo(FsRunningFileName).absolutePath();
  const QString subs[] = {zkDefs ? zkDefs->InstallDirPgmFiles() : QStringLiteral("PgmFiles"),
                          zkDefs ? zkDefs->InstallDirDataFiles() : QStringLiteral("DataFiles"),
                          zkDefs ? zkDefs->InstallDirProjectFiles() : QStringLiteral("ProjectFiles"),
                          zkDefs ? zkDefs->InstallDirMyAppFiles() : QStringLiteral("MyMirvaloFiles")};
  TzkInstallItems *lists[] = {FPgmFiles.get(), FDataFiles.get(), FProjectFiles.get(), FMyAppFiles.get()};
  // Starts at 1 because list 0 already holds the running program as its first item, which clearing
  // would lose.
  for (int i = 1; i < 4; ++i) lists[i]->Clear();
  for (int i = 0; i < 4; ++i) {
    // The folder is looked up without regard to case, so a package whose folder names changed case
    // in transport is still found. A folder that is missing just leaves its list without those
    // files.
    const QString sub = zkPathIgnoringCase(dir, subs[i]);
    if (QFileInfo(sub).isDir()) lists[i]->Search4Files(sub, sub);
  }
  // Program files come only as the package's checksum list names them.
  FPgmFiles->SetCheckSums(zkPackageSums::Read(dir), dir);
}

// --- The wizard's two steps ----------------------------------------------------------------------

void TzkInstall::Prepare(QStringList &lstLog) {
  const auto listed = [&lstLog](const TzkInstallItems &items) {
    for (int i = 0; i < items.Count(); ++i)
      if (items.ItemsGet(i)->DoCopy())
        lstLog << FormatMessage(QStringLiteral("  %s"), {QStringLiteral("./") + items.ItemsGet(i)->FileDst()});
  };
  // Up to five files are listed by name, more are only counted: 5 gives a heading and five lines,
  // 6 gives one line that starts with the number. None gives its own text.
  const auto summary = [&](const TzkInstallItems &items, QString TzkControlsTexts::*count, const char *countFb,
                           QString TzkControlsTexts::*none, const char *noneFb, QString TzkControlsTexts::*files,
                           const char *filesFb) {
    if (items.CountToCopy() > 5) {
      lstLog << QString::number(items.CountToCopy()) + text(count, countFb);
    } else if (items.CountToCopy() == 0) {
      lstLog << text(none, noneFb);
    } else {
      lstLog << text(files, filesFb);
      listed(items);
    }
    lstLog << QString();
  };

  SplashShow(text(&TzkControlsTexts::TxtInstallPgmPrepare, "Förbereder kopiering av programfiler ..."));
  // PrepareCopy has to run before the summary, which reads CountToCopy and DoCopy. The same order
  // holds for the other three lists.
  FPgmFiles->PrepareCopy(FsAppPath);
  lstLog << FormatMessage(text(&TzkControlsTexts::TxtInstallDirPgmResult, "Mapp för programfiler: %s"), {FsAppPath});
  lstLog << FormatMessage(text(&TzkControlsTexts::TxtInstallDirDataResult, "Mapp för datafiler: %s"), {FsDataPath});
  lstLog << FormatMessage(text(&TzkControlsTexts::TxtInstallDirMyFilesResult, "Mapp för mina filer: %s"), {FsMyAppFilesPath});
  if (FbCreateShortCut) lstLog << text(&TzkControlsTexts::TxtInstallLinkResult, "Skapa en genväg på skrivbordet till ") + product();
  lstLog << QString();
  summary(*FPgmFiles, &TzkControlsTexts::TxtInstallPgmCount, " programfiler att kopiera.", &TzkControlsTexts::TxtInstallPgmNoFiles,
          "Inga programfiler att kopiera.", &TzkControlsTexts::TxtInstallPgmFiles, "Programfiler att kopiera:");

  SplashShow(text(&TzkControlsTexts::TxtInstallDataPrepare, "Förbereder kopiering av datafiler ..."));
  FDataFiles->PrepareCopy(FsDataPath);
  summary(*FDataFiles, &TzkControlsTexts::TxtInstallCountDataFiles, " datafiler att kopiera.",
          &TzkControlsTexts::TxtInstallDataNoFiles, "Inga datafiler att kopiera.", &TzkControlsTexts::TxtInstallDataFiles,
          "Datafiler att kopiera:");

  FMyAppFiles->PrepareCopy(FsMyAppFilesPath);
  // Unlike program and data files, the user's own files and the projects are mentioned only when
  // there is something to copy.
  if (FMyAppFiles->CountToCopy() > 0) {
    SplashShow(FormatMessage(text(&TzkControlsTexts::TxtInstallMyFilesPrepare, "Förbereder kopiering av Mina %s-filer ..."),
                             {product()}));
    // This folder, like the project folder below, is created already in this step, before the user
    // goes on to DoInstall.
    QDir().mkpath(FsMyAppFilesPath);
    lstLog << FormatMessage(text(&TzkControlsTexts::TxtInstallMyFiles, "Mina %s-filer att kopiera:"), {product()});
    listed(*FMyAppFiles);
  }
  FProjectFiles->PrepareCopy(FsProjectPath);
  if (FProjectFiles->CountToCopy() > 0) {
    SplashShow(text(&TzkControlsTexts::TxtInstallProjectPrepare, "Förbereder kopiering av projektfiler ..."));
    QDir().mkpath(FsProjectPath);
    lstLog << text(&TzkControlsTexts::TxtInstallProject, "Projektfiler att kopiera:");
    listed(*FProjectFiles);
  }
  SplashHide();
}

namespace {

// Copies the values and sub-keys of from that to lacks; what to holds already stays.
void mergeKey(const QString &from, const QString &to) {
  TRegistry src(TRegistryHive::CurrentUser);
  if (!src.OpenKeyReadOnly(from)) return;
  TRegistry dst(TRegistryHive::CurrentUser);
  if (!dst.OpenKey(to, true)) return;
  for (const QString &name : src.GetValueNames()) {
    if (dst.ValueExists(name)) continue;
    switch (src.GetDataType(name)) {
      case TRegDataType::rdString: dst.WriteString(name, src.ReadString(name)); break;
      case TRegDataType::rdInteger: dst.WriteInteger(name, src.ReadInteger(name)); break;
      case TRegDataType::rdFloat: dst.WriteFloat(name, src.ReadFloat(name)); break;
      // A value whose type is unknown cannot be read by any of the typed calls and is not carried
      // over.
      case TRegDataType::rdUnknown: break;
    }
  }
  for (const QString &key : src.GetKeyNames()) mergeKey(from + QLatin1Char('\\') + key, to + QLatin1Char('\\') + key);
}

}  // namespace

void TzkInstall::MigrateRegistry() {
  TRegistry reg(TRegistryHive::CurrentUser);
  const QString oldForms = QStringLiteral("\\Software\\Velmora\\Forms\\VelmoraFunk");
  const QString newForms = QStringLiteral("\\Software\\Velmora\\Forms\\Mirvalo");
  // The forms key is renamed while it still lies under the old key, so the move or merge below
  // takes it along: Forms\VelmoraFunk becomes Forms\Mirvalo there and ends up under the new
  // application key.
  if (!reg.KeyExists(newForms) && reg.KeyExists(oldForms)) reg.MoveKey(oldForms, newForms, true);
  const QString old = QStringLiteral("\\Software\\Velmora");
  if (!reg.KeyExists(old)) return;
  // There are three cases. Without a new key the old one is moved whole; with a new key but no
  // registered AppPath it is merged and deleted; with an AppPath it is left untouched. DoInstall
  // must therefore call this before it writes AppPath.
  if (!reg.KeyExists(keyApp())) {
    reg.MoveKey(old, keyApp(), true);
  } else if (RegisteredAppPath().isEmpty()) {
    // The definitions object and the wizard's language choice have written the key already, so a
    // first installation takes the older settings over beside what is there.
    mergeKey(old, keyApp());
    reg.DeleteKey(old);
  }
}

void TzkInstall::DeleteOldProgram() {
  try {
    // Reads the folder registered so far, so DoInstall calls this after the registry migration,
    // which may bring that value in, and before the new AppPath overwrites it. A failure is logged
    // and does not stop the installation.
    const QString appPath = RegisteredAppPath();
    if (appPath.isEmpty() || !zkDefs || zkDefs->ExeFileNamePrev().isEmpty()) return;
    const QString old = appPath + QLatin1Char('/') + zkDefs->ExeFileNamePrev();
    // The shortcut goes while the old file still exists, because links can be resolved only then.
    DeleteShortCutsTo(old);
    if (QFileInfo(old).isFile() && !QFile::remove(old)) throw Exception(old);
  } catch (const Exception &e) {
    FlstLog << text(&TzkControlsTexts::TxtInstallDeleteError, "Kunde ej radera ev gamla filer:") + QStringLiteral("\r") + e.Message();
  }
}

void TzkInstall::MakeDesktopShortCut() {
  const QString target = FsAppPath + QLatin1Char('/') + exeFileName();
  // A shortcut under any name is enough, so installing again does not add a second one. The new
  // one starts in the data folder.
  if (ShortCutExists(target)) return;
  const QString file = DesktopDir() + QLatin1Char('/') + exeFileName() + QStringLiteral(".desktop");
  WriteDesktopEntry(file, product(), target, {}, FsDataPath);
}

// Takes the fonts from the installed data folder, so the data files must be copied first. A font
// that is not there is skipped without changing the result, and one that fails does not stop the
// next.
bool TzkInstall::InstallFonts() {
  struct Font {
    const char *folders[2];
    const char *file;
  };
  const Font fonts[] = {{{"vAzaVeza", nullptr}, "Olvena_ren.ttf"},
                        {{"KartData", "Fonter"}, "LM_Kart_Symbol.ttf"},
                        {{"KartData", "Fonter"}, "LM_Turist_Symbol.ttf"}};
  bool result = true;
  for (const Font &font : fonts) {
    QString src = zkPathIgnoringCase(FsDataPath, QString::fromLatin1(font.folders[0]));
    // The second folder is optional: the first font lies one level down, the other two lie two
    // levels down.
    if (font.folders[1]) src = zkPathIgnoringCase(src, QString::fromLatin1(font.folders[1]));
    src = zkPathIgnoringCase(src, QString::fromLatin1(font.file));
    if (!QFileInfo(src).isFile()) continue;
    try {
      const QString dst = FontsDir() + QLatin1Char('/') + QString::fromLatin1(font.file);
      // A font file already in the user's folder is kept, not replaced, but is still loaded below.
      if (!QFileInfo::exists(dst)) {
        QDir().mkpath(FontsDir());
        if (!QFile::copy(src, dst)) throw Exception(dst);
      }
      // Fonts can be loaded only in a graphical application; without one the file is just copied.
      // A negative number means that Qt could not load it.
      if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) && QFontDatabase::addApplicationFont(dst) < 0)
        throw Exception(dst);
    } catch (const Exception &) {
      result = false;
    }
  }
  return result;
}

void TzkInstall::WriteUninstallEntry() {
  try {
    // The entry starts the installed program with "/uninstall", which Execute looks for as the
    // first argument.
    WriteDesktopEntry(UninstallEntryFileName(), QStringLiteral("Avinstallera ") + product(),
                      FsAppPath + QLatin1Char('/') + exeFileName(), {QStringLiteral("/uninstall")}, FsAppPath);
    const TzkVersionInfo vi(FsRunningFileName);
    if (!vi.FileVersion().isEmpty()) {
      // The version line is appended to the finished file. That works because WriteDesktopEntry
      // ends with a line break and writes just one group, so the key lands in [Desktop Entry].
      QFile f(UninstallEntryFileName());
      if (f.open(QIODevice::Append | QIODevice::Text))
        f.write((QStringLiteral("X-Mirvalo-Version=") + versionText(vi) + QLatin1Char('\n')).toUtf8());
    }
  } catch (const Exception &e) {
    MessageDlgLocalized(e.Message(), mtError, {mbOK});
  }
}

bool TzkInstall::DoInstall(QStringList &lstLog) {
  bool pgmOk = false;
  try {
    SplashShow(text(&TzkControlsTexts::TxtInstalling, "Installerar ..."));
    // The order of the first steps is fixed: settings are migrated, then the old program is
    // removed by the registered path, and only then are the new paths written over it.
    MigrateRegistry();
    DeleteOldProgram();
    {
      TRegistry reg(TRegistryHive::CurrentUser);
      if (!reg.OpenKey(keyApp(), true)) throw Exception(keyApp());
      reg.WriteString(QStringLiteral("AppPath"), FsAppPath);
      reg.WriteString(QStringLiteral("DataRoot"), FsDataPath);
    }
    if (zkDefs) zkDefs->SetMyAppFiles(FsMyAppFilesPath);

    // Only the program files decide the result. If they fail, nothing else is copied; the results
    // of the three other lists are not tested.
    pgmOk = FPgmFiles->CopyFiles(lstLog);
    if (pgmOk) {
      FDataFiles->CopyFiles(lstLog);
      FProjectFiles->CopyFiles(lstLog);
      FMyAppFiles->CopyFiles(lstLog);
      // A shortcut or an uninstall entry for a program that is not there would only mislead.
      if (FbCreateShortCut) {
        lstLog << text(&TzkControlsTexts::TxtInstallLinkCreate, "Skapar genväg på skrivbordet");
        MakeDesktopShortCut();
      }
      lstLog << text(&TzkControlsTexts::TxtInstallFonts, "Installerar fonter");
      InstallFonts();
      WriteUninstallEntry();
    }
  } catch (const Exception &e) {
    FlstLog << e.Message();
    // An exception after the program files were copied, for instance from the shortcut, also makes
    // the installation count as failed, though the files remain.
    pgmOk = false;
  }
  SplashHide();
  FbPgmInstalledOk = pgmOk;
  // Item 0 is the program itself, so its destination is the file to start after the installation.
  if (pgmOk) FsRestartExe = FPgmFiles->ItemsGet(0)->Destination();
  return pgmOk;
}

// --- Uninstall -----------------------------------------------------------------------------------

void TzkInstall::Uninstall() {
  // Runs twice when started from the installed program. The first run copies itself to the
  // temporary folder and starts that copy with the same argument; the second is outside the
  // program folder, passes the test below and does the deleting.
  const QString appPath = RegisteredAppPath();
  const QString running = QFileInfo(FsRunningFileName).absoluteFilePath();
  if (!appPath.isEmpty() && (isInside(running, appPath))) {
    // A copy outside the program folder does the work, so that the folder can go.
    const QString copy = zkTempDir() + QLatin1Char('/') + QFileInfo(running).fileName();
    // The copy keeps the program's file name, so one left by an earlier uninstall is removed
    // first.
    QFile::remove(copy);
    if (!TzkDefs::CopyFile(running, copy)) return;
    QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    zkStartProcess(copy, {QStringLiteral("/uninstall")});
    return;
  }
  if (appPath.isEmpty() || !QFileInfo(appPath).isDir()) return;
  const QString name = product();
  if (MessageDlgLocalized(FormatMessage(QStringLiteral("Ska %s avinstalleras?"), {name}), mtConfirmation, {mbYes, mbNo}) != mrYes)
    return;
  const QString dataRoot = settingFolder(keyApp(), QStringLiteral("DataRoot"));
  const bool bData =
      !dataRoot.isEmpty() && QFileInfo(dataRoot).isDir() &&
      MessageDlgLocalized(FormatMessage(QString::fromUtf8("Ska %s mapp för datafiler raderas:%s  %s"),
                                        {name, QStringLiteral("\r\n"), dataRoot}),
                          mtConfirmation, {mbYes, mbNo}) == mrYes;
  const QString myFiles = settingFolder(keyAppSettings(), QStringLiteral("MyAppFiles"));
  const QString docs = zkDefs ? zkDefs->MyDocuments() : QString();
  // If the user's files are registered as the documents folder itself, the question is not asked.
  // bMy is then false and the folder goes into the keep list below.
  const bool bMy = !myFiles.isEmpty() && QFileInfo(myFiles).isDir() && !sameFile(myFiles, docs) &&
                   MessageDlgLocalized(FormatMessage(QString::fromUtf8("Ska %s mapp för mina datafiler raderas:%s  %s"),
                                                     {name, QStringLiteral("\r\n"), myFiles}),
                                       mtConfirmation, {mbYes, mbNo}) == mrYes;
  QString list = QStringLiteral("\r\n- ") + name;
  if (bData) list += QStringLiteral("\r\n- ") + dataRoot;
  if (bMy) list += QStringLiteral("\r\n- ") + myFiles;
  // Nothing has been changed up to this point, so a No to this last question leaves the
  // installation whole.
  if (MessageDlgLocalized(FormatMessage(QString::fromUtf8("Ska följande raderas: %s"), {list}), mtConfirmation,
                          {mbYes, mbNo}) != mrYes)
    return;
  try {
    QStringList failed;
    // A folder the user did not agree to delete stays, also where it lies in the program folder.
    QStringList keep;
    // The folder is kept whether the user said no or was never asked because it is not there.
    if (!bData && !dataRoot.isEmpty()) keep << dataRoot;
    if (!bMy && !myFiles.isEmpty()) keep << myFiles;
    // The agreed folders first: one registered as a link inside the program folder still leads to
    // its folder then.
    if (bData) removeFolder(dataRoot, keep, failed);
    if (bMy) removeFolder(myFiles, keep, failed);
    removeFolder(appPath, keep, failed);
    // The program stays in a folder that is also the data folder the user keeps.
    if (std::any_of(keep.begin(), keep.end(), [&appPath](const QString &k) { return sameFile(appPath, k); }))
      failed << appPath + QString::fromUtf8(" (mappen behålls med datafilerna)");
    // By now the program file is normally gone, so sameFile compares plain paths. The shortcut is
    // found as long as it names the registered path.
    DeleteShortCutsTo(appPath + QLatin1Char('/') + exeFileName());
    TRegistry reg(TRegistryHive::CurrentUser);
    // The folders were read from this key above, so it goes only after they have been dealt with.
    if (reg.KeyExists(keyApp())) reg.DeleteKey(keyApp());
    // The uninstall entry is deleted only if it starts this program, so an entry that leads to
    // another folder stays.
    if (sameFile(DesktopEntryProgram(UninstallEntryFileName()), appPath + QLatin1Char('/') + exeFileName()))
      QFile::remove(UninstallEntryFileName());
    // Files that could not be deleted are reported last, so they do not keep the shortcut, the
    // registry key and the uninstall entry from being removed.
    if (!failed.isEmpty()) throw Exception(QStringLiteral("Kunde inte radera:\r\n") + failed.join(QStringLiteral("\r\n")));
  } catch (const Exception &e) {
    MessageDlgLocalized(e.Message(), mtError, {mbOK});
  }
}
