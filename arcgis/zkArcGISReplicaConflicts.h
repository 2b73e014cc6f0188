#pragma once
// The differences between the sameby's local plan (grazing lands, inventory points, facilities)
// and its records on the server: one entry per object, paired by GUID, with the side that created,
// changed or deleted it. Times compare with a tolerance of 30 seconds; the later change decides.
#include "arcgis/zkArcGISDataSet.h"
#include "arcgis/zkClientDataSet.h"
#include "core/zkDateTime.h"
#include "kit/GisTypes.h"
#include "plan/zkArstider.h"

#include <QString>
#include <QtGlobal>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class TGIS_LayerVector;
class TGIS_Shape;
class TzkArcGISDefs;
class TzkRBPISDB;
class TzkRBPReplicaShp;
class TzkSameByLayers;
class TzkSplash;

enum TzkArcGISReplicaConflictType {
  rctNone, rctSrvInserted, rctSrvDeleted, rctSrvUpdated, rctClientInserted, rctClientDeleted, rctClientUpdated
};


class TzkArcGISReplicaConflict {
public:
  TzkArcGISReplicaConflictType Type = rctNone;
  TzkArcGISPlanKind Kind = TzkArcGISPlanKind::Bete;
  QString Namn;
  const TzkArstid *ArsTid = nullptr;
  std::optional<TBeteslandsTyp> BLandTyp;
  qint64 ObjectId = -1;
  TzkArcGISDataSet *ServerDataSet = nullptr;
  TGIS_LayerVector *layClient = nullptr;
  TGIS_Uid UId = -1;
  TDateTime SrvDate = 0;
  TDateTime ClientDate = 0;
  QString SrvUser;
  QString ClientUser;
  bool Selected = false;

  // "Skapad på server", ... as the list shows the kind.
  QString Text() const;
  // Land type and season, "Inv. punkt", the land type, the layer's caption, or "???".
  QString LayerName() const;
  // "yyyy-mm-dd hh:mm:ss", empty for no date.
  QString TimeStampClient() const;
  QString TimeStampServer() const;
};

class TzkArcGISReplicaConflicts {
public:
  // sHomeDir: the plan folder; empty for the current data folder's.
  explicit TzkArcGISReplicaConflicts(TzkArcGISDefs &Defs, const QString &sHomeDir = QString());
  ~TzkArcGISReplicaConflicts();
  Q_DISABLE_COPY(TzkArcGISReplicaConflicts)

  QString HomeDir() const { return FsHomeDir; }
  // Opens the plan's layers, the inventory points and the facilities' tables (current sameby).
  void BuildLayers(TzkSplash &Progress);
  // Lists the differences; their number.
  int Build(TzkSplash &Progress);
  void Add(std::unique_ptr<TzkArcGISReplicaConflict> Entry, const QString &sGUID);
  void Clear();
  int Count() const { return int(FItems.size()); }
  TzkArcGISReplicaConflict *Items(int i) const { return FItems.at(size_t(i)).get(); }
  int CountSelected() const;
  void SelectAll(bool Value);

  const std::vector<TGIS_LayerVector *> &LayersClient() const { return FlstLayersClient; }
  // Saves the layers with unsaved changes (the facilities' tables in one go), and the deletion
  // log's new points; false when a save failed (logged).
  bool SaveLayers(const std::vector<TGIS_LayerVector *> &Layers);
  static TGIS_LayerVector *Search4Layer(const std::vector<TGIS_LayerVector *> &Layers, const QString &sFileName);
  TzkRBPReplicaShp &ReplicaShp() { return *FReplicaShp; }
  // The kinds whose snapshot could not be read: not compared at all.
  const std::set<TzkArcGISPlanKind> &KindsFailed() const { return FKindsFailed; }
  // The local layer's kind; false for a layer that is none of the plan's.
  bool KindOf(const TGIS_LayerVector *lay, TzkArcGISPlanKind &Kind) const;
  TzkArcGISLayer *ServerLayer(TzkArcGISPlanKind Kind) const;

  // The objects (by GUID) that went up without all their photographs or documents following: an
  // object noted here is listed as changed on this computer, though the server holds its stamps,
  // until its files are all there. Kept in the user's settings at once, so that a run cut short
  // lists it again too.
  static bool UploadPending(const QString &sGUID);
  static void UploadPendingSet(const QString &sGUID, bool bPending);

private:
  void localPass();
  void serverOnlyPass();
  void logPass();
  TGIS_LayerVector *receiver(TzkArcGISPlanKind Kind, const TzkClientDataSet &ds, int iRow, const TzkArstid *&At) const;

  TzkArcGISDefs &FDefs;
  QString FsHomeDir;
  std::vector<TGIS_LayerVector *> FlstLayersClient;
  std::map<const TGIS_LayerVector *, TzkArcGISPlanKind> FLayerKinds;
  std::unique_ptr<TzkSameByLayers> FLayers;
  std::unique_ptr<TzkRBPReplicaShp> FReplicaShp;
  TzkRBPISDB *FDB = nullptr;
  bool FbDBBackedUp = false;
  std::array<std::unique_ptr<TzkClientDataSet>, zkArcGISPlanKindCount> FSnapshots;
  std::set<TzkArcGISPlanKind> FKindsFailed;
  std::set<QString> FDone;
  std::vector<std::unique_ptr<TzkArcGISReplicaConflict>> FItems;
};
