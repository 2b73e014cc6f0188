#pragma once
// The changes a client installation made to the sameby's plan, found by comparing the client's
// plan folder (the source) with the server's own plan (the destination): records deleted, created
// or changed in attributes or geometry, and a newer season description. Records pair by their
// server id "ID", layers by file name (ignoring case); a deletion is known only from the client's
// deletion log.
#include "platform/Property.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TGIS_LayerVector;
class TGIS_Shape;
class TzkRBPReplicaShpBase;
class TzkSplash;

enum TzkReplicaConflictType {
  rctNone,
  rctSrcDeleted,
  rctSrcInserted,
  rctSrcChangedAttr,
  rctDstChangedAttr,
  rctSrcChangedShape,
  rctDstChangedShape,
  rctSrcDescrDocNew,
  rctSrcDescrDocChanged
};

class TzkReplicaConflict {
public:
  TzkReplicaConflict();
  ~TzkReplicaConflict();

  MIRVALO_PROPERTY(TzkReplicaConflictType, ConflictType, FType)
  MIRVALO_PROPERTY(QString, Layer, FsLayer)
  MIRVALO_PROPERTY(QString, Comment, FsComment)
  // Copies with all field values; they keep the layer they came from.
  TGIS_Shape *ShpSrc() const { return FshpSrc.get(); }
  void SetShpSrc(std::unique_ptr<TGIS_Shape> Value);
  TGIS_Shape *ShpDst() const { return FshpDst.get(); }
  void SetShpDst(std::unique_ptr<TGIS_Shape> Value);
  // Invalid: no date.
  MIRVALO_PROPERTY(QDateTime, DateSrc, FSrcDate)
  MIRVALO_PROPERTY(QDateTime, DateDst, FDstDate)
  MIRVALO_PROPERTY(bool, Selected, FbSelected)
  // Changed on both sides since the client last received the server's data: listed with both
  // values and unticked, so that the user chooses.
  MIRVALO_PROPERTY(bool, Both, FbBoth)

  // Classifies the entry from its shapes and dates and stores the kind. Geometry counts as
  // changed when the shape type, a part's size or any coordinate differs; a server record dated
  // strictly later than the client's wins.
  TzkReplicaConflictType HasShapeChanged();
  // Both dates as "yyyy-mm-dd / yyyy-mm-dd", "****-**-**" standing for a missing one.
  QString Date() const;
  // The kind's text; a server change the list keeps is one that replaces a client change too.
  QString Text() const;
  static QString TypeText(TzkReplicaConflictType Type);
  // Whether a run can carry the entry: a client change, not a server's newer version.
  bool CanCarry() const;
  // Whether the wizard ticks it at first: a change only the client made.
  bool TickedAtStart() const { return CanCarry() && !FbBoth; }
  // The record lines: with both shapes one per shared field ("%s: %s -> %s" where they differ),
  // else one per field of the one shape.
  QString BuildComment() const;

private:
  TzkReplicaConflictType FType = rctNone;
  QString FsLayer;
  QString FsComment;
  std::unique_ptr<TGIS_Shape> FshpSrc;
  std::unique_ptr<TGIS_Shape> FshpDst;
  QDateTime FSrcDate;
  QDateTime FDstDate;
  bool FbSelected = false;
  bool FbBoth = false;
};

using TzkReplicaLayers = std::vector<std::unique_ptr<TGIS_LayerVector>>;

class TzkReplicaConflicts {
public:
  // The server's plan folder is the plan folder of this installation.
  TzkReplicaConflicts();
  explicit TzkReplicaConflicts(const QString &sHomeDir);
  ~TzkReplicaConflicts();

  QString HomeDir() const { return FsHomeDir; }
  TzkReplicaLayers &LayersSrc() { return FlstLayersSrc; }
  TzkReplicaLayers &LayersDst() { return FlstLayersDst; }
  // The copy of what the client received at its last refresh (BaselineDir), opened like the
  // client's layers; empty when there is none.
  TzkReplicaLayers &LayersBase() { return FlstLayersBase; }
  // Where a refresh keeps the copy of the server's data it gave the client: beside the client's
  // folder, so that it is neither moved aside nor copied with it.
  static QString BaselineDir(const QString &srcDir);
  // The client's folders moved aside by runs (srcDir + ".yyyymmdd.hhmmss", its name as it is
  // spelt), the oldest first.
  static QStringList AsideDirs(const QString &srcDir);
  // Whether two files hold the same bytes (false when either cannot be read).
  static bool SameContent(const QString &sA, const QString &sB);
  // Whether the client holds a value of its own that the list leaves out and the refresh
  // replaces (a record the server no longer has, or a difference no baseline can tell about), so
  // that its folder must be kept aside.
  bool ClientKeeps() const { return FbClientKeeps; }
  // The client records of those values: the client's file, the record's id, and whether the
  // server no longer has it.
  struct TKeptRecord {
    QString Path;
    qint64 Id = 0;
    bool Gone = false;
  };
  const std::vector<TKeptRecord> &KeptRecords() const { return FlstKept; }
  // The wizard map's layers of the listed client and server records. The map takes them over
  // (Take...) and the list goes on filling them.
  TGIS_LayerVector *LayerConflictsSrc() const { return FlayConflictsSrc; }
  TGIS_LayerVector *LayerConflictsDst() const { return FlayConflictsDst; }
  std::unique_ptr<TGIS_LayerVector> TakeLayerConflictsSrc();
  std::unique_ptr<TGIS_LayerVector> TakeLayerConflictsDst();
  QStringList &ImgsToCopy() { return FlstImgsToCopy; }
  QStringList &ImgsToDelete() { return FlstImgsToDelete; }
  QString DescrDocSrc() const { return FsDescrDocSrc; }
  // The client's season description when it is the client's own change (by the copy it received,
  // else by its differing from the server's), listed or not; empty when none.
  QString DescrDocOwn() const { return FsDescrDocOwn; }
  QString DescrDocDst() const { return FsDescrDocDst; }

  int Count() const { return int(FItems.size()); }
  TzkReplicaConflict *ItemsGet(int iInd) const { return FItems.at(size_t(iInd)).get(); }
  void Clear();

  // Frees the list's layers, then opens the plan files under sRoot that exist (names matched
  // ignoring case): the forty grazing-land files, then the inventory points. A file an
  // interrupted save left is made whole first, as opening it does; one that cannot be throws
  // with a message naming it.
  static void BuildLayers(const QString &sRoot, TzkReplicaLayers &lstLayer);
  // The plan files BuildLayers looks for, in its order.
  static QStringList PlanFiles(const QString &sRoot);
  // Opens the file at sPath into the list when it exists, after making it whole (as above).
  static void AddLayer(QString sPath, TzkReplicaLayers &lstLayer);
  // Fills the list with the client's record changes; the number of entries. A failure empties
  // the list and leaves its text in ErrorText. A client record without a server id that stands
  // for a server record (its GUID, or in a file without GUIDs its equal) pairs with that record
  // when it has a server id. A client record that differs from the server's is compared with
  // the copy of it the client last received (LayersBase): one the client did not change is not
  // listed, one changed on both sides is listed as Both. Where no copy can tell, the newer side
  // by date counts: a newer server version is not listed, unless the client changed its record
  // after its last refresh (the newest moved-aside folder), then as Both; equal days count for
  // the client only when it was never refreshed, else as Both.
  int Build(const QString &srcDir, TzkRBPReplicaShpBase *ReplicaShp, TzkSplash &Progress);
  // Appends the season-document entry when the client's document differs from the server's in
  // content and the client changed it: against the copy it received, else by the newer time.
  void Search4Docs(const QString &sRoot);
  // The last layer whose file name equals sFileName, ignoring case; null when none.
  static TGIS_LayerVector *Search4Layer(const TzkReplicaLayers &lstLayer, const QString &sFileName);
  // Saves every layer with unsaved changes after a backup into its folder's "RBPBck", all or
  // none: throws when a backup or a save fails, with the layers saved before it put back. The
  // backups' main files go to pBackups as "layer path\tbackup path".
  static void SaveLayers(TzkReplicaLayers &lstLayer, QStringList *pBackups = nullptr);
  static void FreeLayers(TzkReplicaLayers &lstLayer);
  // One date field on both sides (the families' "AndrDatum"): a logged deletion is then dated by
  // the log's "Date" against the server record's field. Empty: the plan's fields.
  void SetDateField(const QString &Value) { FsDateField = Value; }

  // What went wrong in the last Build; empty after a clean one.
  QString ErrorText() const { return FsError; }

  // The "ID" of a record (0 when empty).
  static qint64 RecordId(const TGIS_Shape *Shp);
  // The server's record in lay that the client record Src without a server id stands for: the
  // one of its GUID, or in a file without GUIDs one equal in geometry and every field but "ID";
  // with bUnnumbered only a record that has no server id either. Null when none.
  static TGIS_Shape *SameRecord(TGIS_LayerVector *lay, const TGIS_Shape &Src, bool bUnnumbered);

private:
  void append(std::unique_ptr<TzkReplicaConflict> c);

  QString FsHomeDir;
  TzkReplicaLayers FlstLayersSrc;
  TzkReplicaLayers FlstLayersDst;
  TzkReplicaLayers FlstLayersBase;
  std::unique_ptr<TGIS_LayerVector> FlayConflictsSrcOwn;
  std::unique_ptr<TGIS_LayerVector> FlayConflictsDstOwn;
  TGIS_LayerVector *FlayConflictsSrc;
  TGIS_LayerVector *FlayConflictsDst;
  QStringList FlstImgsToCopy;
  QStringList FlstImgsToDelete;
  QString FsDescrDocSrc;
  QString FsDescrDocOwn;
  QString FsDescrDocDst;
  QString FsError;
  QString FsDateField;
  bool FbClientKeeps = false;
  std::vector<TKeptRecord> FlstKept;
  std::vector<std::unique_ptr<TzkReplicaConflict>> FItems;
};
