#pragma once
// Statistics of computed home ranges (RIVO): for every pair of a polygon shapefile and its point
// shapefile ("<name>_P.shp") in a folder, each polygon's area, the positions inside, their first
// and last time, the position density and the reindeer-hours per km².
#include "core/zkDateTime.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class TGIS_LayerVector;
class TzkMemo;

struct TzkRIVOPoint {
  int64_t UId = 0;  // the point's shape id in its layer
  TDateTime TS = 0;
};

class TzkRIVOPoints {
public:
  int Count() const { return int(FItems.size()); }
  TzkRIVOPoint *ItemsGet(int Index) const { return FItems.at(size_t(Index)).get(); }
  void Add(int64_t UId, TDateTime TS) { FItems.push_back(std::make_unique<TzkRIVOPoint>(TzkRIVOPoint{UId, TS})); }
  void Clear() { FItems.clear(); }
  // Reindeer-hours of the points: 2 for the first of every run of consecutive shape ids, plus the
  // whole hours each run spans. Sorts the list by shape id.
  double CalcRenTim();

private:
  std::vector<std::unique_ptr<TzkRIVOPoint>> FItems;
};

class TzkRIVOStat {
public:
  QString Dir;
  TzkMemo *Log = nullptr;
  QStringList PathRIVOs;   // polygon files
  QStringList PathPoints;  // their point files, in step

  // Every pair in Dir gets its statistics; false when there is none or an unexpected error.
  bool Execute();
  // Fills both lists from Dir; the number of pairs.
  int FindRIVOLayers();
  // The statistic fields of the polygon layer, made or redefined; the old ones removed.
  static void FieldsPrepare(TGIS_LayerVector &Polygons);
  // Every polygon's statistics from the points inside it. Throws for a polygon without area or a
  // time that does not read.
  void PolygonsCompute(TGIS_LayerVector &Polygons, TGIS_LayerVector &Points);

private:
  void logAdd(const QString &s) const;
  TzkRIVOPoints FPoints;
};
