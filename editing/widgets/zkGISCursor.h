#pragma once
// The figures that follow the mouse over the main map: the program's one map cursor (rubber band
// with its length, the selecting rectangle and circle, and a moving circle of fixed radius that
// shows the editors' snapping distance), and a drag shape (one axis-parallel rectangle labelled
// with its size). Both draw as shapes of an uncached in-memory layer kept last in the main
// viewer's layer list, so that only the viewer's top-most pass is repainted as the mouse moves.
#include "kit/GisLayerHandle.h"
#include "kit/GisLayerVector.h"
#include "kit/GisTypes.h"
#include "platform/Property.h"

#include <QObject>
#include <QPoint>

class TGIS_LayerVector;
class TGIS_Shape;
class TGIS_ViewerWnd;
class TzkDefs;

enum TzkGISCursorMode { cmNone, cmRubberBand, cmRectangle, cmCircle };

class TzkGISCursor : public QObject {
  Q_OBJECT
public:
  explicit TzkGISCursor(QObject *Owner);

  // Back to rest: no mode, no layer or shapes, moving circle off, radius 10. Used when the map's
  // layers go, so that the next Prepare builds the layer again.
  void ReSet();
  // Finds or makes the cursor layer in the main viewer, drops its shapes, makes the three empty
  // figures, puts the layer on top and the mode to cmNone.
  void Prepare();
  // Starts a figure at a point (a screen point is taken through the main viewer).
  void Start(TzkGISCursorMode Mode, const QPoint &Pnt);
  void Start(TzkGISCursorMode Mode, const TGIS_Point &Ptg);
  // Redraws the figures for the mouse at a point; nothing before the first Prepare.
  void Show(const QPoint &Pnt);
  void Show(const TGIS_Point &Ptg);
  // Ends the figure; the moving circle stays as it is.
  void Stop();
  bool Active() const { return FMode != cmNone; }

  TzkGISCursorMode Mode() const { return FMode; }
  // cmNone empties the line and the polygon.
  void SetMode(TzkGISCursorMode Mode);
  bool MovingCircleActive() const { return FbMovingCircleActive; }
  // Switching it off empties the moving circle and repaints.
  void SetMovingCircleActive(bool Value);
  MIRVALO_PROPERTY(double, MovingCircleRadius, FdMovingCircleRadius)

  TGIS_LayerVector *Layer() const { return FLayer.As<TGIS_LayerVector>(); }
  TGIS_Shape *ShapeLine() const { return FshpLine; }
  TGIS_Shape *ShapePoly() const { return FshpPoly; }
  TGIS_Shape *ShapeMovingCircle() const { return FshpPolyMovingCircle; }

private:
  bool layerAlive() const;

  TzkGISCursorMode FMode = cmNone;
  TGIS_LayerHandle FLayer;   // the main viewer's
  TGIS_Shape *FshpLine = nullptr;
  TGIS_Shape *FshpPoly = nullptr;
  TGIS_Shape *FshpPolyMovingCircle = nullptr;
  TGIS_Point FpntStart;
  bool FbMovingCircleActive = false;
  double FdMovingCircleRadius = 10;
};

// The map cursor of a definitions object: made on first use as its child, so that it goes with
// it; null without a definitions object.
TzkGISCursor *zkGISCursor(TzkDefs *Defs);

enum TzkGISDragShapeMode { dsNone, dsRectangle };

class TzkGISDragShape : public QObject {
  Q_OBJECT
public:
  explicit TzkGISDragShape(QObject *Owner = nullptr);

  // As the cursor's, with its own layer and one rectangle.
  void Prepare();
  // Shows the extent spanned by two points.
  void Start(TzkGISDragShapeMode Mode, const QPoint &Pnt1, const QPoint &Pnt2);
  void Start(TzkGISDragShapeMode Mode, const TGIS_Point &Ptg1, const TGIS_Point &Ptg2);
  void Show(const QPoint &Pnt1, const QPoint &Pnt2);
  // Draws the rectangle of an extent labelled "height * width m".
  void Show(const TGIS_Extent &Ext);
  void Stop();
  bool Active() const { return FMode != dsNone; }

  TzkGISDragShapeMode Mode() const { return FMode; }
  // dsNone empties the rectangle.
  void SetMode(TzkGISDragShapeMode Mode);
  TGIS_LayerVector *Layer() const { return FLayer.As<TGIS_LayerVector>(); }
  TGIS_Shape *ShapePoly() const { return FshpPoly; }
  TGIS_Extent Extent() const { return FExtent; }

private:
  TzkGISDragShapeMode FMode = dsNone;
  TGIS_LayerHandle FLayer;   // the main viewer's
  TGIS_Shape *FshpPoly = nullptr;
  TGIS_Extent FExtent;
};

// A circle of radius r around c as one new part of shp: 36 vertices 10 degrees apart and a last
// one closing the ring on the first.
void zkGISCircleAdd(TGIS_Shape *shp, const TGIS_Point &c, double r);
