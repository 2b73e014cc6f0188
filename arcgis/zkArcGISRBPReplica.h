#pragma once
// The replication run: the ticked differences applied one by one, the server's version written
// into the local plan (check-out) or the local version to the server (check-in), the inventory
// points' photographs and the facilities' documents travelling with their objects. Counts and a
// log for the user; the local layers are saved every ten successes and at the end.
#include "arcgis/zkArcGISReplicaConflicts.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class TGIS_Shape;
class TzkArcGISDefs;
class TzkSplash;

class TzkArcGISRBPReplica {
public:
  struct TCounts {
    int Selected = 0;
    int Processed = 0;
    int Ok = 0;
    int UnAuth = 0;
    int Other = 0;
    int Saves = 0;
  };

  // sHomeDir: the plan folder; empty for the current data folder's.
  explicit TzkArcGISRBPReplica(TzkArcGISDefs &Defs, const QString &sHomeDir = QString());
  ~TzkArcGISRBPReplica();

  TzkArcGISReplicaConflicts &Conflicts() { return *FConflicts; }
  bool IsOkToRun() const { return true; }
  // Applies the ticked entries in list order; false when an error ended the run or the last
  // save failed (both logged). Progress shows each entry and is asked whether the user stops.
  // The server's error messages are logged beside their objects, not shown: they go on to the
  // caller's TzkArcGISErrorsGathered, if any, which tells the run's once.
  bool Execute(TzkSplash &Progress);
  const TCounts &Counts() const { return FCounts; }

  // The complete check-out into this run's plan folder, an empty plan: every grazing land and
  // inventory point of the server with its photographs (the facilities are left alone); true only
  // when every one arrived and was saved. The server's error messages go into the log, as in
  // Execute.
  bool CheckOutAll(TzkSplash &Progress);

private:
  enum class TOutcome { None, Ok, Failed };
  TOutcome apply(TzkArcGISReplicaConflict &e);
  TOutcome checkOut(TzkArcGISReplicaConflict &e, TzkArcGISLayer &srv);
  TOutcome checkOutDeletion(TzkArcGISReplicaConflict &e, TzkArcGISLayer &srv);
  TOutcome checkIn(TzkArcGISReplicaConflict &e, TzkArcGISLayer &srv);
  TOutcome checkInDeletion(TzkArcGISReplicaConflict &e, TzkArcGISLayer &srv);
  void logFailure(const TzkArcGISReplicaConflict &e);
  bool save(TzkSplash &Progress);

  // A feature's attachments fetched into a staging folder inside their target folder.
  struct TzkStagedFiles {
    std::unique_ptr<QTemporaryDir> Dir;  // null when the feature has none
    QStringList Names;
  };

  // The object id, or -1 when it is not known or the files did not all go up (the list of the
  // feature's attachments unread included).
  qint64 UploadInvPktImages(const TGIS_Shape &Shp, const QString &sGUID, qint64 iObjectId);
  // The staged photographs in place of the point's current ones (to the trash).
  bool DownloadInvPktImages(const TGIS_Shape &Shp, const TzkStagedFiles &Staged);
  qint64 UploadFeatureDocs(const TGIS_Shape &Shp, const QString &sGUID, TzkArcGISLayer &Layer, qint64 iObjectId);
  bool DownloadFeatureDocs(const TGIS_Shape &Shp, const TzkArcGISReplicaConflict &Entry, const QString &sGUID);
  qint64 uploadFiles(TzkArcGISLayer &Layer, const QString &sGUID, qint64 iObjectId, const QStringList &Paths);
  // Every attachment of the feature into a staging folder in sDir; false, with nothing changed,
  // when the list could not be read or any did not arrive.
  bool stage(TzkArcGISLayer &Layer, qint64 iObjectId, const QString &sDir, TzkStagedFiles &Staged);
  // The staged files into sDir in place of the files Old (to the trash).
  bool swapIn(const TzkStagedFiles &Staged, const QString &sDir, const QStringList &Old);
  QString docsDir(const QString &sGUID) const;

  TzkArcGISDefs &FDefs;
  std::unique_ptr<TzkArcGISReplicaConflicts> FConflicts;
  TCounts FCounts;
  // What building the complete check-out's list met, for the run's log, which starts anew.
  QStringList FlstBuildLog;
};
