#pragma once
// The replication run: the ticked differences applied one by one, the server's version written
// into the local plan (check-out) or the local version to the server (check-in), the inventory
// points' photographs and the facilities' documents travelling with their objects. Counts and a
// log for the user; the local layers are saved every ten successes and at the end.
#include "arcgis/zkArcGISReplicaConflicts.h"

#include <QString>
#include <QStringList>

#include <memory>

class TGIS_Shape;
class TzkArcGISDefs;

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
  // save failed (both logged).
  bool Execute();
  const TCounts &Counts() const { return FCounts; }

private:
  enum class TOutcome { None, Ok, Failed };
  TOutcome apply(TzkArcGISReplicaConflict &e);
  TOutcome checkOut(TzkArcGISReplicaConflict &e, TzkArcGISLayer &srv);
  TOutcome checkOutDeletion(TzkArcGISReplicaConflict &e, TzkArcGISLayer &srv);
  TOutcome checkIn(TzkArcGISReplicaConflict &e, TzkArcGISLayer &srv);
  TOutcome checkInDeletion(TzkArcGISReplicaConflict &e, TzkArcGISLayer &srv);
  void logFailure(const TzkArcGISReplicaConflict &e);
  bool save();

  qint64 UploadInvPktImages(const TGIS_Shape &Shp, const QString &sGUID, qint64 iObjectId);
  bool DownloadInvPktImages(const TGIS_Shape &Shp, qint64 iObjectId);
  qint64 UploadFeatureDocs(const TGIS_Shape &Shp, const QString &sGUID, TzkArcGISLayer &Layer, qint64 iObjectId);
  bool DownloadFeatureDocs(const TGIS_Shape &Shp, const TzkArcGISReplicaConflict &Entry, const QString &sGUID);
  qint64 uploadFiles(TzkArcGISLayer &Layer, const QString &sGUID, qint64 iObjectId, const QStringList &Paths);
  // The feature's attachments, all fetched into a staging folder and only then swapped for the
  // files Old (to the trash) in sDir; false, with Old untouched, when any did not arrive.
  bool downloadSwapped(TzkArcGISLayer &Layer, qint64 iObjectId, const QString &sDir, const QStringList &Old);
  QString docsDir(const QString &sGUID) const;

  TzkArcGISDefs &FDefs;
  std::unique_ptr<TzkArcGISReplicaConflicts> FConflicts;
  TCounts FCounts;
};
