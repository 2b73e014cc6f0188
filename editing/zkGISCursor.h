#pragma once
// The program's one map cursor: rubber band and moving circle drawn in the viewer's hidden top
// layer while a tool follows the mouse.
#include "kit/GisTypes.h"

#include <QObject>

class TGIS_LayerVector;
class TGIS_Shape;

enum TzkGISCursorMode { cmNone };

class TzkGISCursor : public QObject {
  Q_OBJECT
public:
  explicit TzkGISCursor(QObject *Owner);

  // Back to rest: no mode, no layer or shapes, circle off, radius 10.
  void ReSet();
  // Moves the cursor's marks to p; nothing while the cursor has no shapes.
  void Show(const TGIS_Point &p);

  TzkGISCursorMode Mode() const { return FMode; }
  TGIS_LayerVector *Layer() const { return FLayer; }
  bool CircleVisible() const { return FbCircle; }
  double Radius() const { return FdRadius; }

private:
  TzkGISCursorMode FMode = cmNone;
  TGIS_LayerVector *FLayer = nullptr;
  TGIS_Shape *FShape = nullptr;
  bool FbCircle = false;
  double FdRadius = 10;
};
