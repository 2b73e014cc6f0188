#pragma once
// Export from the position database: the positions that satisfy a condition as point shapefiles
// with the position record, one file per collar or reindeer, each in time order, added to the map
// under "Positioner från DB".
#include "collars/zkPosDBWorker.h"
#include "core/zkDateTime.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TGIS_LayerSQLite;
class TGIS_LayerVector;
class TzkLegendSteps;

class TzkPosDBExportOptions {
public:
  QString SQLWhere;  // a kit filter on the stored positions; empty selects all
  QString GroupBy;   // "Namn" or "RenId"
  QString SaveToDir;
  QString FileExtension = QStringLiteral(".shp");
  bool DeleteExistant = true;
  bool Sorted = false;
};

struct TzkPosDBExportPos {
  qint64 UId = 0;
  TDateTime DateTime = 0;
};

class TzkPosDBExportLayer {
public:
  explicit TzkPosDBExportLayer(const QString &Namn);
  QString Namn;
  std::vector<TzkPosDBExportPos> Positions;
  TDateTime TimeFrom;
  TDateTime TimeTo;

  // "Namn, from - to"; a time of exactly midnight shows as the date alone.
  QString Caption() const;
  // SaveToDir + "/" + the caption as a file name + FileExtension.
  QString Path(const TzkPosDBExportOptions &Options) const;
  // A new, open point shapefile at sPath (Path, or Path numbered when two groups share a file
  // name) with the position record and reference system EPSG; null on any error. With
  // DeleteExistant the file set there is deleted first.
  std::unique_ptr<TGIS_LayerVector> CreateLayer(const QString &sPath, int EPSG, const TzkPosDBExportOptions &Options) const;
};

class TzkPosDBExportLayers {
public:
  // The groups of the positions of laySrc (under its filter) by the GroupBy field, each sorted by
  // time; returns their number. A stored time that does not read throws.
  int Build(const TGIS_LayerSQLite &laySrc, const TzkPosDBExportOptions &Options);
  TzkPosDBExportLayer *Find(const QString &Name) const;
  int Count() const { return int(FItems.size()); }
  TzkPosDBExportLayer *Items(int i) const { return FItems[size_t(i)].get(); }

private:
  std::vector<std::unique_ptr<TzkPosDBExportLayer>> FItems;
};

class TzkPosDBLayerExportThread : public TzkPosDBWorker {
  Q_OBJECT
public:
  explicit TzkPosDBLayerExportThread(bool CreateSuspended = true) { (void)CreateSuspended; }
  ~TzkPosDBLayerExportThread() override;

  TGIS_LayerSQLite *laySrc = nullptr;
  const TzkPosDBExportOptions *Options = nullptr;
  // The table of contents, used on the user-interface thread only.
  TzkLegendSteps *Legend = nullptr;
  TzkPosDBExportLayers Layers;
  // The files written, in order.
  QStringList Written;
  // With Options->Sorted: adds the written files to the map split by season, on the
  // user-interface thread (the collar files window does it). Needed then.
  std::function<void(const QStringList &Paths)> SortedAdd;
  void Execute() override;
};
