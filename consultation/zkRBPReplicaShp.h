#pragma once
// The plan's deletion log: a point shapefile "Replica/Replica.shp" in the plan folder with one
// point for every deleted plan record that already had a server id, which carries deletions from
// a client installation to the sameby's server installation.
#include "editing/zkEditingHooks.h"

#include <QString>

class TGIS_Shape;

class TzkRBPReplicaShp : public TzkRBPReplicaShpBase {
public:
  // The log of the plan folder sDataRoot, opened when its file exists.
  explicit TzkRBPReplicaShp(const QString &sDataRoot);

  // For a grazing-land shape (at its centroid) or an inventory point (at its point) whose "ID"
  // is greater than -1: an unsaved log point with ID, GUID, Change 2, the layer's file name, the
  // user and the GMT time. A log whose file is missing is created first, so that no deletion
  // goes unrecorded.
  void DoDelete(const TGIS_Shape *Shp) override;

  // The log's path under a plan folder.
  static QString LogPath(const QString &sDataRoot);

  // The plan log under a folder the user chose: the chosen folder itself, its "Replica", or the
  // plan folder at one of three depths below it, in that order. Where only an old log
  // "Polygon.shp" is found (in the same order), a "Replica.shp" is made beside it and the old
  // points copied in; the old file stays. Empty when there is neither. A migration that fails
  // leaves no new file, so that the path given does not exist and the next search tries again.
  static QString Search4Path(const QString &sSrcDir);

protected:
  void saveStage(const QString &stage) override;
};
