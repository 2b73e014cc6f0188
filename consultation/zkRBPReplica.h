#pragma once
// One plan replication from a client installation into the sameby's server installation: the
// ticked client changes go into the server's plan, the client's folder is moved aside under a
// time-stamped name and the client gets a copy of the server's plan. Runs only on the server.
#include "consultation/zkRBPReplicaConflicts.h"
#include "consultation/zkReplicaJournal.h"
#include "platform/Property.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TzkRBPReplicaShpBase;
class TzkSplash;

class TzkRBPReplica {
public:
  TzkRBPReplica();
  explicit TzkRBPReplica(const QString &sHomeDir);
  virtual ~TzkRBPReplica();

  // The run's log; OnLog (when set) sees every line as it is written.
  const QStringList &Log() const { return FlstLog; }
  void ClearLog() { FlstLog.clear(); }
  std::function<void(const QString &)> OnLog;

  // The client's plan folder (the one that holds Replica/Replica.shp). A new existing folder
  // (compared ignoring case) opens that folder's deletion log; one that is not there has none.
  QString SrcDir() const { return FsSrcDir; }
  void SetSrcDir(const QString &Value);
  MIRVALO_PROPERTY(bool, SrcReadOnly, FbSrcReadOnly)
  TzkRBPReplicaShpBase *Replica() const { return FReplica.get(); }
  TzkReplicaConflicts &Conflicts() { return *FConflicts; }
  // The name the client's folder got when it was moved aside; SrcDir until then.
  QString SrcDirBck() const { return FsSrcDirBck; }

  // The check of a chosen source folder: false with the reason in sStatus. On success SrcDir is
  // the plan folder of the log found, and sStatus may still tell that the log is read-only.
  bool CheckSource(const QString &sDir, QString &sStatus);
  // A file that cannot be written, or has no owner's write permission: the client is then left
  // as it is.
  static bool IsReadOnlyFile(const QString &sPath);

  // Opens what the change page compares and lists the client's changes. A file that an
  // interrupted save left and that cannot be made whole is shown in the error box and stops the
  // run.
  virtual void ConflictsBuild(TzkSplash &Progress);

  // Applies the ticked changes, moves the client's folder aside, saves the server's plan and
  // copies it to the client. True only when every step went through. From before the first
  // server file changes until the end the run keeps a journal (TzkReplicaJournal): a failure
  // before the server is saved puts the server's files and the client's folder back.
  bool Execute();

  // Finishes a run of this server folder that a crash stopped: back to the old server with the
  // client in place while it was not saved, else on to the client's refresh. sMessage says which
  // (empty when there was none); false when it could not be made whole (its files stay).
  bool RecoverRun(QString &sMessage);

  // How many of the client's moved-aside folders a run keeps, the newest.
  static constexpr int kAsideKept = 5;

  // The moment the aside name is made from; tests set it.
  std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

protected:
  // What a folder kind changes: the client's log in a chosen folder (empty when none) and the
  // source it stands for, the log's object, a check of the source's layers, the files that go
  // with the ticked records, the text of the move and the copies after the server's save.
  virtual QString logSearch(const QString &sDir) const;
  virtual QString sourceOfLog(const QString &sLogPath) const;
  virtual std::unique_ptr<TzkRBPReplicaShpBase> logOpen(const QString &sDir) const;
  virtual bool sourceLayersCheck(QString &sStatus);
  virtual void collectFiles();
  virtual QString moveText() const;
  virtual bool copyBack();
  // What the run's data is called in messages ("renbruksplan").
  virtual QString dataText() const;
  // The server files that go to the trash and the client files that are copied to the server
  // once it is merged, as the journal keeps them.
  virtual void filesGet(QStringList &lstTrash, QStringList &lstCopy) const;
  virtual void filesSet(const QStringList &lstTrash, const QStringList &lstCopy);
  // Writes a point for a server record the run deletes into the server's deletion log, so that
  // its id is never given again.
  virtual void logServerDeletion(const TGIS_Shape *Shp);
  // Opens the copy of what the client received at its last refresh into LayersBase.
  virtual void baselineOpen();
  // The client's files that a refresh in place would write over and that no record comparison
  // covers, when they may hold the client's own: its folder is then moved aside.
  virtual QStringList ownFiles() const;
  // The server's files the client is given, each with its name in the copy kept of them.
  virtual std::vector<std::pair<QString, QString>> baselineFiles() const;
  // The server's other files, below its folder, whose size and hash the copy keeps as the client
  // holds them once refreshed, so that ownFiles can tell the server's change from the client's.
  virtual QStringList receivedOthers() const;
  // Before the server's layer set of sMain is copied over the client's set of sClientMain (found
  // ignoring case): removes the client's files that the copy would not replace.
  static void clearStaleSet(const QString &sMain, const QString &sClientMain);

  void log(const QString &sLine);

  std::unique_ptr<TzkRBPReplicaShpBase> FServerLog;

private:
  // Every client record with a Sameby_Id names the server's sameby.
  bool sameSameBy();
  void apply(TzkReplicaConflict &c, bool &bClean, const TzkReplicaConflict *&Descr);
  void descrCopy(TzkReplicaJournal &j, bool &bClean);
  QString asideName() const;
  bool moveAside();
  // Puts the server's files and the client's folder back; false when something stayed.
  bool rollBack(TzkReplicaJournal &j, QString &sError);
  // The steps after the server's save: the copies, the replaced description to the trash, the
  // journal removed.
  bool finish(TzkReplicaJournal &j, bool bClean);
  // Keeps a copy of what the refreshed client received beside its folder (BaselineDir).
  void keepBaseline();
  // Marks this run's moved-aside folder with the number of the run, one past the others'.
  void markAside();
  // Sends the oldest of the folders runs marked as moved aside beyond the number kept to the
  // trash, never this run's.
  void pruneAside();

protected:
  QString FsListError;
  QStringList FlstLog;
  // The count of the client values the last finish replaced, then one line for each.
  QStringList FlstNamed;
  QString FsSrcDir;
  QString FsSrcDirBck;
  bool FbSrcReadOnly = false;
  std::unique_ptr<TzkRBPReplicaShpBase> FReplica;
  std::unique_ptr<TzkReplicaConflicts> FConflicts;
};
