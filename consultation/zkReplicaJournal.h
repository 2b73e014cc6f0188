#pragma once
// The journal of one replication run on the server installation. Before the first server file
// changes, the run copies every server file it will replace into its run folder beside the
// server's folder and names them, with the folder the client's data goes to, in the journal. A
// run that a crash stopped is then made whole at the next start: while the journal says "begun"
// the server's files go back and the client's folder back in place; once it says "saved" every
// server file was saved and the run goes on to refresh the client.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "kit/formats/GisLayerSHP.h"

// Test-only fault point: called with the step's name before each step of a run that changes a
// file (the journal, the client's move, each step of a layer's save, the copies afterwards).
struct TzkReplicaRunHooks {
  std::function<void(const QString &Step)> Stage;
};
TzkReplicaRunHooks &zkReplicaRunHooks();
void zkReplicaStage(const QString &sStep);

// A shapefile layer of a replication whose save steps pass the fault point.
class TzkReplicaLayerSHP : public TGIS_LayerSHP {
protected:
  void saveStage(const QString &stage) override;
};

// Makes the shapefile set of sPath whole after an interrupted save, as opening it does, also when
// the interrupted save left its files under another letter case (sPath then names them). False
// with a message naming the set when it stays interrupted.
bool zkReplicaSetRecover(QString &sPath, QString &sError);

class TzkReplicaJournal {
public:
  enum TState { jsBegun, jsSaved };

  explicit TzkReplicaJournal(const QString &sHomeDir);

  // The run folder of a server folder: a sibling, so that nothing of it is copied to a client.
  static QString DirOf(const QString &sHomeDir);
  QString Dir() const { return DirOf(FsHomeDir); }
  bool Exists() const;
  // Reads the journal; false with the reason when it cannot be read or names files outside the
  // server's folders.
  bool Read(QString &sError);

  // Copies the files of a layer's set (sMainPath its ".shp") or one file into the run folder;
  // a file that is not there yet is noted as one to remove when the run goes back. Throws when a
  // copy fails.
  void KeepSet(const QString &sMainPath);
  void KeepFile(const QString &sPath);
  // The copy of a kept file that existed; empty when none.
  QString CopyOf(const QString &sPath) const;
  // Puts one kept file back (its copy, or none when it was not there); false when it could not.
  bool RestoreFile(const QString &sPath);
  // Writes the journal in one step, after what it counts on is on the disk (the copies while the
  // run begins, the server's saved files once it says so); throws when it cannot.
  void Write(TState State);
  // Puts every kept file back, after finishing what the layers' own saves left half done, and
  // flushes their folders to the disk; false with the reason when a file could not go back.
  bool Restore(QString &sError);
  // Forgets the kept files once they are back (the journal then speaks only of the client).
  void ForgetFiles() { FKept.clear(); }
  // Removes the run folder, the journal last.
  void Remove();

  TState State = jsBegun;
  QString Kind;       // which replication: "plan", or the family's file name
  QString SrcDir;     // the client's folder
  QString SrcDirBck;  // where the client's folder goes; SrcDir when it stays
  bool SrcReadOnly = false;
  QStringList Trash;  // server files that go to the trash once merged
  QStringList Copy;   // client files to copy to the server once merged (paths under SrcDir)
  QString Descr;      // the server's season description the run replaces; empty when none
  // The client values the refresh replaces, each "kind\tid\tpath" with the path in SrcDirBck
  // (kind "changed", "gone": the server no longer has it, "deleted": a deletion not carried).
  QStringList Kept;
  int Replaced = 0;  // how many such values an earlier version's journal counts without naming

private:
  struct TKept {
    QString Path;      // the server file
    QString Copy;      // its copy's name in the run folder; empty when the file was not there
    bool Set = false;  // the main file of a layer's set
  };
  QString journalPath() const;
  bool underServer(const QString &sPath) const;

  QString FsHomeDir;
  std::vector<TKept> FKept;
};
