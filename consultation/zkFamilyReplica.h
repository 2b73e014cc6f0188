#pragma once
// The replication of a shapefile family beside the plan (the consultation areas with their
// documents, the grazing history) from a client installation into the server's family folder:
// the plan's replication with one layer, "AndrDatum" as the date on both sides, and the family
// folder copied back to the client.
#include "consultation/zkRBPReplica.h"

struct TzkFamilyReplicaKind {
  QString FileName;    // "SamradYtor.shp"
  QString FolderName;  // "Samrad": the family folder's name under "rennaring"
  QString MoveText;    // "Byter namn på klientens samrådsdata: "
  QString CopyText;    // "Kopierar serverns alla samrådsdata till klienten"
  QString DataText;    // "samrådsdata": the family's data in messages
  // Whether the records' "SamradDok" documents in "Dokument" go along.
  bool Documents = false;
};

class TzkFamilyReplica : public TzkRBPReplica {
public:
  // The kind must outlive the replication.
  TzkFamilyReplica(const TzkFamilyReplicaKind &Kind, const QString &sHomeDir);

  // Frees the list's layers, then opens sRoot's family file when it exists and opens.
  void BuildLayers(const QString &sRoot, TzkReplicaLayers &lstLayer) const;
  void ConflictsBuild(TzkSplash &Progress) override;

  QStringList &DocsToCopy() { return FlstDocsToCopy; }
  // Stays empty: a server document may serve several records, so none is removed.
  QStringList &DocsToDelete() { return FlstDocsToDelete; }

protected:
  QString logSearch(const QString &sDir) const override;
  QString sourceOfLog(const QString &sLogPath) const override;
  std::unique_ptr<TzkRBPReplicaShpBase> logOpen(const QString &sDir) const override;
  bool sourceLayersCheck(QString &sStatus) override;
  void collectFiles() override;
  QString moveText() const override { return FKind.MoveText; }
  bool copyBack() override;
  QString dataText() const override { return FKind.DataText; }
  void filesGet(QStringList &lstTrash, QStringList &lstCopy) const override;
  void filesSet(const QStringList &lstTrash, const QStringList &lstCopy) override;
  void logServerDeletion(const TGIS_Shape *Shp) override;
  void baselineOpen() override;
  // The family file is compared record by record, and the documents are copied only when newer.
  QStringList ownFiles() const override { return {}; }
  QStringList receivedOthers() const override { return {}; }
  std::vector<std::pair<QString, QString>> baselineFiles() const override;

private:
  bool copyChecked(const QString &sSrc, const QString &sDst);

  const TzkFamilyReplicaKind &FKind;
  QStringList FlstDocsToCopy;
  QStringList FlstDocsToDelete;
};

// The consultation areas' replication into this installation's consultation folder.
class TzkSamradReplica : public TzkFamilyReplica {
public:
  TzkSamradReplica();
  explicit TzkSamradReplica(const QString &sHomeDir);
  static const TzkFamilyReplicaKind &Kind();
};

// The grazing history's replication into this installation's grazing-history folder.
class TzkBetMarHistReplica : public TzkFamilyReplica {
public:
  TzkBetMarHistReplica();
  explicit TzkBetMarHistReplica(const QString &sHomeDir);
  static const TzkFamilyReplicaKind &Kind();
};

// Finishes the runs of this installation's three server folders that a crash stopped, each
// saying in one message what it did; the program calls it at start.
void zkReplicaRecoverAtStart();
