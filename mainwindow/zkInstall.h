#pragma once
// The start-up decision before the main window: run in place, install or update first (through the
// installation wizard), start the installed copy instead, or uninstall.
//
// Here every user installs for himself: the default folders are under the user's documents, the
// shortcut and the uninstall entry are desktop entries (".desktop" files on the desktop and in the
// applications menu) and fonts go to the user's font folder. A copy that runs its main window holds
// a lock file in the user's runtime folder, by which a second copy is found. Program files are
// copied only when they match the package's checksum list. An uninstall deletes the program folder
// and the folders the user agreed to whole, but never the home or documents folder or one that
// holds them, and removes links without following them.
#include "platform/Property.h"
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLockFile;
class TzkInstallItems;
class TfrmInstall;

class TzkInstall : public QObject {
  Q_OBJECT
public:
  explicit TzkInstall(QObject *Owner = nullptr);
  ~TzkInstall() override;

  // True: go on (start RestartExe when it is set, else open the main window); false: end.
  virtual bool Execute();
  // The summary of what will be installed, and the decision per file (the wizard's confirmation).
  void Prepare(QStringList &lstLog);
  // Installs; true when the program files were copied without error.
  bool DoInstall(QStringList &lstLog);
  // True when a desktop entry on the user's desktop starts sTargetName.
  bool ShortCutExists(const QString &sTargetName) const;

  // The program to start instead of opening the main window, and its arguments.
  QString RestartExe() const { return FsRestartExe; }
  QStringList RestartArgs() const { return FlstRestartArgs; }
  const QStringList &Log() const { return FlstLog; }

  MIRVALO_PROPERTY(QString, AppPath, FsAppPath)
  MIRVALO_PROPERTY(QString, DataPath, FsDataPath)
  MIRVALO_PROPERTY(QString, ProjectPath, FsProjectPath)
  MIRVALO_PROPERTY(QString, MyAppFilesPath, FsMyAppFilesPath)
  TzkInstallItems *PgmFiles() const { return FPgmFiles.get(); }
  TzkInstallItems *DataFiles() const { return FDataFiles.get(); }
  TzkInstallItems *ProjectFiles() const { return FProjectFiles.get(); }
  TzkInstallItems *MyAppFiles() const { return FMyAppFiles.get(); }
  MIRVALO_PROPERTY(bool, CreateShortCut, FbCreateShortCut)

  // The running program file and the command line's parameters (the program's own by default).
  MIRVALO_PROPERTY(QString, RunningFileName, FsRunningFileName)
  MIRVALO_PROPERTY(QStringList, Params, FlstParams)

  // The file beside a program that makes it run in place (a portable or build folder).
  static QString PortableMarker() { return QStringLiteral("Mirvalo.portable"); }
  // The lock file of the copy whose main window runs.
  static QString RunningLockFileName();
  static QString DesktopDir();
  static QString ApplicationsDir();
  static QString FontsDir();
  // The uninstall entry in the applications menu.
  static QString UninstallEntryFileName();

  // Writes a desktop entry that starts sProgram with its arguments from sWorkDir.
  static void WriteDesktopEntry(const QString &sFile, const QString &sName, const QString &sProgram,
                                const QStringList &Args, const QString &sWorkDir);
  // The program a desktop entry starts (its Exec line's first word), "" when it has none.
  static QString DesktopEntryProgram(const QString &sFile);

  // Whether a copy of the program runs its main window now.
  static bool AnotherCopyRunning();

protected:
  QString FsRestartExe;
  QStringList FlstRestartArgs;

private:
  bool CheckInstallState();
  bool NeedsRegistration(bool bPackageTest) const;
  bool IsSelfContainedFolder() const;
  bool LookForRunningCopy();
  void SearchSourceFiles();
  void Uninstall();
  void MigrateRegistry();
  void DeleteOldProgram();
  void MakeDesktopShortCut();
  bool DeleteShortCutsTo(const QString &sTarget);
  bool InstallFonts();
  void WriteUninstallEntry();
  bool RunInstalledLock();
  void SplashShow(const QString &sMsg);
  void SplashHide();
  QString InstalledProgram() const;
  QString RegisteredAppPath() const;

  QStringList FlstLog;
  QString FsAppPath;
  QString FsDataPath;
  QString FsProjectPath;
  QString FsMyAppFilesPath;
  std::unique_ptr<TzkInstallItems> FPgmFiles;
  std::unique_ptr<TzkInstallItems> FDataFiles;
  std::unique_ptr<TzkInstallItems> FProjectFiles;
  std::unique_ptr<TzkInstallItems> FMyAppFiles;
  bool FbCreateShortCut = false;
  bool FbPgmInstalledOk = false;
  bool FbOtherCopyRunning = false;
  QString FsRunningFileName;
  QStringList FlstParams;
  std::unique_ptr<QLockFile> FRunningLock;
};
