#pragma once
// Import of a point layer of collar positions into the position database: a source position close
// in place and time to a stored one of the same collar is that position again and updates it or
// is dropped, by the update mode; the others are added. Times shifted by whole hours against the
// stored ones are corrected first, and collar ids can be recoded on the way in.
#include "collars/zkPosDBWorker.h"
#include "core/zkDateTime.h"
#include "kit/GisLayerVector.h"
#include "kit/GisRTree.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TGIS_LayerSQLite;
class TGIS_ViewerBase;

enum TzkPosDBUpdateMode { umCheckDate, umOverWrite, umNever };
// "Ersätt om nyare", "Ersätt alltid", "Ersätt aldrig", in the order of the modes.
QStringList zkPosDBUpdateModeNames();

// The value of a source position without a readable time.
constexpr TDateTime zkPosDBNoTime = 2.2250738585072014e-308;

// The time of a source position, or zkPosDBNoTime.
using TzkTimeStampGetFunction = std::function<TDateTime(const TGIS_Shape &shp)>;

// One candidate source layer.
class TzkPosDBLayerItem {
public:
  explicit TzkPosDBLayerItem(TGIS_LayerVector *Layer) : Layer(Layer) {}

  TGIS_LayerVector *Layer;  // not owned
  int PosCount = 0;
  QString FldSrcCollarId;
  QString FldTimeStamp1;
  QString FldTimeStamp2;
  TDateTime DateFrom = 0;
  TDateTime DateTo = 0;
  TzkTimeStampGetFunction TimeStampGet;
  // Sorted, each id once without regard to case; CollarIdsNew holds the id to store for each.
  QStringList CollarIds;
  QStringList CollarIdsNew;
  bool Selected = false;
  TzkPosDBUpdateMode UpdateMode = umCheckDate;

  // Scans the layer for its times and collar ids; returns PosCount.
  int TimeSpan();
  // "'A1' -> 'B7';'A2'": each source id, and its new id where it is recoded.
  QString CollarIdsRecode() const;
  // Whether any id is recoded.
  bool Recodes() const;
  // The id to store for a source id (without regard to case); the id itself when not listed.
  QString NewId(const QString &sId) const;

  TDateTime TimeStampGet1(const TGIS_Shape &shp) const;
  TDateTime TimeStampGet2(const TGIS_Shape &shp) const;
};

class TzkPosDBLayerItems {
public:
  // The active point layers of the map with time fields and positions, in the map's order.
  int Build(const TGIS_ViewerBase &Viewer);
  static QString Fld4CollarId(const TGIS_LayerVector &Layer);
  // The candidate of one active point layer with time fields and positions; null otherwise.
  static std::unique_ptr<TzkPosDBLayerItem> ItemFor(TGIS_LayerVector *Layer);
  // The number of time fields (0, 1 or 2) and their names.
  static int Fld4TimeStamp(const TGIS_LayerVector &Layer, QString &Fld1, QString &Fld2);
  int SelCount() const;
  int Count() const { return int(FItems.size()); }
  TzkPosDBLayerItem *Items(int i) const { return FItems[size_t(i)].get(); }
  // Takes an item over (for callers that make items of layers outside the map).
  TzkPosDBLayerItem *Add(std::unique_ptr<TzkPosDBLayerItem> item);

private:
  std::vector<std::unique_ptr<TzkPosDBLayerItem>> FItems;
};

// Whether a source position (P, t) is the stored position (Q, ts) again: closer than 10 units and
// 10 minutes, or closer than 0.5 units and exactly 60 or 120 whole minutes apart.
bool zkPosDBMatch(const TGIS_Point &P, TDateTime t, const TGIS_Point &Q, TDateTime ts);

// The import run of one source layer into the database's store layer.
class TzkPosDBLayerImportThread : public TzkPosDBWorker {
  Q_OBJECT
public:
  explicit TzkPosDBLayerImportThread(bool CreateSuspended = true);
  ~TzkPosDBLayerImportThread() override;

  const TzkPosDBLayerItem *SrcItem = nullptr;
  TGIS_LayerSQLite *layDst = nullptr;
  void Execute() override;

  // The results of the last run, for its callers.
  int CountUpdated() const { return FiUpdated; }
  int CountNew() const { return FiNew; }
  int Correction() const { return FiHours; }

private:
  struct Stored;
  void buildMatchWindow();
  int timeCorrection();
  QString collarCondition() const;
  TGIS_Point sourcePoint(const TGIS_Shape &shp) const;
  // The stored candidate at the source point and time with the collar id, or null.
  const Stored *findMatch(const TGIS_Point &P, TDateTime t, const QString &sId) const;

  std::vector<Stored> FStored;
  std::unique_ptr<TGIS_RTree> FRTree;
  std::unique_ptr<TGIS_LayerVector> FlayTmp;
  int FiUpdated = 0;
  int FiNew = 0;
  int FiHours = 0;
};
