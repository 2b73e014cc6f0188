#pragma once
// The main map's mouse and key events as a map tool takes them. The main window holds one current
// tool and hands it the events of its map; switching tools deactivates the old one and activates
// the new one. A tool is a window that works on the map (measuring, digitising, selecting...).
#include "kit/GisTypes.h"

#include <QPoint>
#include <Qt>

// One mouse event over the main map: where in the viewer, the map point there (in the viewer's
// system, converted by the main window) and the button (none on a move) with the modifiers.
struct TzkMapMouse {
  QPoint Pixel;
  TGIS_Point Point;
  Qt::MouseButton Button = Qt::NoButton;
  Qt::KeyboardModifiers Shift;
};

class TzkMapTool {
public:
  virtual ~TzkMapTool() = default;
  virtual void MapMouseDown(const TzkMapMouse &M) = 0;
  virtual void MapMouseMove(const TzkMapMouse &M) = 0;
  virtual void MapMouseUp(const TzkMapMouse &M) = 0;
  // A released key, by reference so that a tool can consume it.
  virtual void MapKeyUp(int &Key, Qt::KeyboardModifiers Shift) = 0;
  // The tool became the main window's current tool, or stopped being it.
  virtual void Activate() {}
  virtual void Deactivate() {}
};

class TGIS_Layer;
class TGIS_Shape;

// The plan editor's part in the grid's delete command: which layers' records it deletes (its
// inventory points, grazing history, consultation areas and grazing lands) and the hand-over.
class TzkEditDeleteReceiver {
public:
  virtual ~TzkEditDeleteReceiver() = default;
  virtual bool DeletesFrom(const TGIS_Layer *Layer) const = 0;
  virtual void Prepare4Delete(TGIS_Shape *Shape) = 0;
};
