#pragma once
// Backup and restore of the own sameby's plan data. A backup copies the plan folder, the season
// descriptions, the consultation files and the grazing history into a new dated folder, and
// optionally into the disc staging folder and onto the product's file server. A restore copies chosen
// parts back from a backup folder; what it replaces goes to the user's trash first. Every outcome is
// a line in Log; nothing is raised to the caller.
#include "plan/zkArstider.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

enum TRBPBackUpMode { bmNone, bmBackUp, bmRestore };

class TzkSplash;

class TzkRBPBackUp : public QObject {
  Q_OBJECT
public:
  // Progress shows each file copied or sent and is asked whether the user stops.
  explicit TzkRBPBackUp(TzkSplash &Progress, QObject *Owner = nullptr);

  TRBPBackUpMode Mode() const { return FMode; }
  void SetMode(TRBPBackUpMode Value);
  QString ModeName() const { return FsModeName; }

  // The backup folder to create, and the backup folder to restore from.
  QString OutDirName;
  QString InDirName;
  bool BackupCopy2Dir = true;
  // Upload the plan files to the product's file server.
  bool BackupCopy2DropBox = false;
  // Copy the backup into the disc staging folder too; BurnUnit names the writer drive.
  bool BackUpBurn = false;
  QString BurnUnit;
  bool BackUpImages = true;
  // The caller's log (not owned); Execute clears it first.
  QStringList *Log = nullptr;

  // Restore choices.
  bool RestoreArsTidsBeskr = false;
  bool RestoreMinaArstider = false;
  bool RestoreBete = false;
  bool RestoreKarn = false;
  bool RestoreNyckel = false;
  bool RestoreAtgard = false;
  bool RestoreLagUtn = false;
  bool RestoreInvPkt = false;
  bool RestoreInvImg = false;
  bool RestoreBetesLShape = false;
  bool RestoreSamrad = false;
  bool RestoreBetMarHist = false;
  // The one grazing-land layer RestoreBetesLShape restores.
  TBeteslandsTyp RestoreBetesLTyp = bltNyckel;
  TArsTid RestoreArstid = atForVinter;

  // The plan folder + "." + a new time stamp, a sibling of the plan folder; the stamp is kept.
  QString DefaultOutDirName();
  bool IsOkToRun() const { return true; }
  // Runs the mode's operation; bmNone and any exception give false.
  bool Execute();

  // "yyyyMMdd.hhmmss" of the local time now.
  static QString TimeStampText();
  // The server folder of this run's upload: "Mirvalo20.RBPBackUp/<sameby>/<user>/Betesland/<stamp>".
  static QString ServerFolder(const QString &sExtId, const QString &sUserName, const QString &sStamp);

  static QString TxtModeNone() { return QStringLiteral("***"); }
  static QString TxtModeBackUp() { return QStringLiteral("Säkerhetskopiera min sameby"); }
  static QString TxtModeRestore() { return QStringLiteral("Återställ säkerhetskopia för min sameby"); }
  static QString TxtBackUpDone() { return QStringLiteral("Säkerhetskopiering klar"); }
  static QString TxtBackUpFailed() { return QStringLiteral("Säkerhetskopiering misslyckades"); }
  static QString TxtFolderCopyMadeUploadFailed(const QString &sFolder) {
    return QStringLiteral("Kopian i mappen %1 är gjord; överföringen till servern misslyckades").arg(sFolder);
  }
  static QString TxtRestoreDone() { return QStringLiteral("Återställningen klar."); }
  static QString TxtRestoreFailed() {
    return QStringLiteral("Återställningen kunde ej genomföras. Du måste undersöka om några data har försvunnit.");
  }
  static QString TxtRestoreAborted() { return QStringLiteral("Återställning av säkerhetskopia avbruten"); }
  // What the backup does not hold of what is to be restored.
  static QString TxtRestoreLacks(const QString &sMissing) {
    return TxtRestoreAborted() + QStringLiteral(": säkerhetskopian saknar %1").arg(sMissing);
  }
  static QString TxtBurnInfo();

private:
  // (source, destination folder relative to the target): a source with a wildcard in its last
  // part stands for every entry it matches; a plain source is copied into the folder.
  using TCopyList = std::vector<std::pair<QString, QString>>;

  void DoLog(const QString &sMsg);
  bool DoBackUp();
  TCopyList CopyListBuild();
  bool CopyList(const TCopyList &lst, const QString &sTarget);
  bool BackUpToServer();
  bool RestoreFromDir();
  void RestoreArsTidsBeskrivning(const QString &S, const QString &Q);
  void RestoreMinaArstiderFile(const QString &S);
  bool RestoreDir(const QString &sSrc, const QString &sDst);
  bool RestoreFiles(const QString &sSrcMask, const QString &sDstDir);

  TzkSplash &FProgress;
  TRBPBackUpMode FMode = bmNone;
  QString FsModeName;
  QString FsTimeStamp;
};
