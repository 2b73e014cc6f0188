#pragma once
// The off-road driving plan over its three display layers: base routes (the driving corridor as
// polygons), their sub-stretches (lines with a width "BreddM" in whole metres) and the measures
// (lines lying on a sub-stretch). The corridor and the measures' lines are computed from the
// sub-stretches.
#include <QStringList>

class TGIS_LayerVector;
class TGIS_Shape;
class TzkFeature;

class TzkTKPPlan {
public:
  // The layers stay the caller's.
  TzkTKPPlan(TGIS_LayerVector *layBasLed, TGIS_LayerVector *layStracka, TGIS_LayerVector *layAtgard);

  // Why the last builds gave no shape, one line each.
  QStringList &Log() { return FLog; }

  // The base route's polygon in the base-route layer (new when the route has no uid yet) as the
  // union of its live sub-stretches buffered by half their width, and "LangdKM" as their total
  // length in km. Without any buffer it becomes a 200 m square on the current sameby's boundary
  // polygon, so that the route can be found and edited; with no sameby or no polygon for it
  // nothing changes, the reason goes to Log and the result is null. Transformation failures
  // throw EGIS_CSException and leave the layer as it was.
  TGIS_Shape *BuildBasLedFromStrackor(TzkFeature *BasLed);
  // The measure's line laid onto the sub-stretch: its ends snapped onto the stretch, the
  // stretch's vertices between them taken over. Null, the measure unchanged, when either is null
  // or empty or the two ends lie nearest to different parts of the stretch.
  TGIS_Shape *BuildAtgFromStracka(TGIS_Shape *ShapeAtg, TGIS_Shape *ShapeStracka);

private:
  TGIS_LayerVector *FlayBasLed;
  TGIS_LayerVector *FlayStracka;
  TGIS_LayerVector *FlayAtgard;
  QStringList FLog;
};
