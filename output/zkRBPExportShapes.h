#pragma once
// The in-memory picture of one sameby's plan that exports and statistics work on: grazing-land
// polygons in collections by land type (cores clipped into tracts and keys into cores on
// request), and the layer of GPS positions that the statistics mark against them.
#include "kit/GisLayerVector.h"
#include "kit/GisTopology.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

class TzkArstid;
class TzkBetesLandsTyp;
class TzkRBPExportShapes;

// Polygons of this area (square metres) or less never enter an export.
inline constexpr double kRBPExportAreaMin = 1000.0;

// One exported polygon with its clipped children.
class TzkRBPExportShape : public QObject {
public:
  TzkRBPExportShape(QObject *Owner, TGIS_Shape *shp, const TzkArstid *at, const TzkBetesLandsTyp *blt);
  ~TzkRBPExportShape() override;

  // A shape of the owning collection's layer.
  TGIS_Shape *Shape() const { return FShape; }
  const TzkBetesLandsTyp *BeteslandsTyp() const { return FBeteslandsTyp; }
  const TzkArstid *Arstid() const { return FArstid; }
  // The clipped cores of a tract, the clipped keys of a core.
  TzkRBPExportShapes *Shapes() const;

private:
  TGIS_Shape *FShape;
  const TzkBetesLandsTyp *FBeteslandsTyp;
  const TzkArstid *FArstid;
  // Made on first use: most polygons of a collection never get children.
  mutable std::unique_ptr<TzkRBPExportShapes> FShapes;
};

// A collection of exported polygons in an in-memory layer of the working reference system.
class TzkRBPExportShapes : public QObject {
public:
  explicit TzkRBPExportShapes(QObject *Owner = nullptr);
  ~TzkRBPExportShapes() override;

  QStringList &Log() { return FLog; }
  TGIS_LayerVector *Layer() const { return FLayer.get(); }
  const TGIS_Topology &Topo() const { return FTopo; }

  // A repaired copy of shp enters the layer (in its system) with the source's values; null when
  // it cannot be repaired or is no more than kRBPExportAreaMin.
  TzkRBPExportShape *Add(const TGIS_Shape *shp, const TzkArstid *Arstid, const TzkBetesLandsTyp *BeteslandsTyp);
  void Clear();
  int Count() const { return int(FItems.size()); }
  TzkRBPExportShape *ShapeGet(int iInd) const { return FItems.at(size_t(iInd)).get(); }
  // Clips this collection's polygons into the children of Master's items: each piece lies inside
  // a master polygon of its season (and, where the fields are there, under its own parent).
  // False, with the message in Log, when the topology fails.
  bool Clip(TzkRBPExportShapes *Master);

private:
  // A copy of geometry, already repaired, enters the layer with the values of values.
  TzkRBPExportShape *addRepaired(const TGIS_Shape &geometry, const TGIS_Shape &values, const TzkArstid *Arstid,
                                 const TzkBetesLandsTyp *BeteslandsTyp);

  QStringList FLog;
  std::vector<std::unique_ptr<TzkRBPExportShape>> FItems;
  TGIS_Topology FTopo;
  std::unique_ptr<TGIS_LayerVector> FLayer;
};

// One test of the positions against a polygon, as TzkRBPExportShapeGPS::InsideSet takes it, with
// what it gave.
struct TzkRBPGPSInsideTest {
  const TGIS_Shape *Poly = nullptr;
  int At = 0;
  int Level = 0;
  int Hit1 = 0, Hit2 = 0, Hit3 = 0;
  int Claimed = 0;
};

// The GPS positions of the statistics, each with its season flags at0 .. at7 (1 when the position
// lies in the season of that ordinal) and its marks inside0 .. inside3 (0, or the season ordinal
// + 1 of the test that claimed it at that level; inside0 is 1 once it lay in any tested polygon).
class TzkRBPExportShapeGPS : public TGIS_LayerVector {
public:
  TzkRBPExportShapeGPS();

  // Marks the positions whose interiors meet Poly; those of season ordinal at are claimed at
  // iLevel (3 key, 2 core, 1 tract) unless claimed there before, raising the counters of that
  // level and the ones above it. The number claimed.
  int InsideSet(const TGIS_Shape *Poly, int at, int iLevel, int &iHit1, int &iHit2, int &iHit3);
  // The same for each test in turn, as so many calls one after the other, in one pass over the
  // positions.
  void InsideSet(std::vector<TzkRBPGPSInsideTest> &tests);
};

class TzkRBPExportShapesGPS : public QObject {
public:
  explicit TzkRBPExportShapesGPS(QObject *Owner = nullptr);
  ~TzkRBPExportShapesGPS() override;

  TzkRBPExportShapeGPS *LayerAlla() const { return FLayerAlla.get(); }
  // Adds each position of lay that lies in at least one season, converted into LayerAlla's
  // system; positions that cannot be read or converted are skipped. LayerAlla is saved after
  // (it has no storage: its shapes go into its columns). The number added.
  int AddPoints(TGIS_LayerVector *lay);
  // The positions marked inside any tested polygon.
  int CountInside() const;
  // Drops every position.
  void Clear();

private:
  std::unique_ptr<TzkRBPExportShapeGPS> FLayerAlla;
};
