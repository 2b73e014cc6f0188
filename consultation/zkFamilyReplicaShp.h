#pragma once
// The deletion log of a consultation-area or grazing-history folder: a point shapefile
// "Replica.shp" beside the family's file with one point for every deleted record that already had
// a server id. The two families' logs differ only in the folder they live in.
#include "editing/zkEditingHooks.h"
#include "plan/zkPlanFields.h"

#include <QString>

#include <vector>

class TzkFamilyReplicaShp : public TzkRBPReplicaShpBase {
public:
  // The log of the family folder sDataRoot, opened when its file exists.
  explicit TzkFamilyReplicaShp(const QString &sDataRoot);

  // On a client installation, for a record whose "ID" is greater than -1: an unsaved point at its
  // centroid with ID, Change 2, the file name of its layer and today's date. A log whose file is
  // missing is made first; one that is there but does not open is never overwritten.
  void DoDelete(const TGIS_Shape *Shp) override;
  // The same point on any installation: the server logs the deletions a replication applies, so
  // that their ids are never given again.
  void LogDeleted(const TGIS_Shape *Shp);

  static QString LogPath(const QString &sDataRoot);
  // ID, Change, FileName, Date.
  static const std::vector<TFld> &Flds();

protected:
  void saveStage(const QString &stage) override;
};

// The consultation areas' log (DataRoot/RenNaring/Samrad/Replica.shp).
class TzkSamradReplicaShp : public TzkFamilyReplicaShp {
public:
  using TzkFamilyReplicaShp::TzkFamilyReplicaShp;
};

// The grazing history's log (DataRoot/RenNaring/BetesmarksHistorik/Replica.shp).
class TzkBetMarHistReplicaShp : public TzkFamilyReplicaShp {
public:
  using TzkFamilyReplicaShp::TzkFamilyReplicaShp;
};
