#pragma once
// The main map's mouse and key events as the windows that work on the map take them. The main
// window routes the events of its own tool to the window that implements the matching receiver:
// the editors' digitisers, and the tool windows of the viewer's select mode (feature selection
// and the print-preview area). A window that does not implement its receiver yet gets nothing.
#include <Qt>

class QObject;

class TzkDigitReceiver {
public:
  virtual ~TzkDigitReceiver() = default;
  virtual void DigitMouseDown(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) = 0;
  virtual void DigitMouseMove(QObject *Sender, Qt::KeyboardModifiers Shift, int X, int Y) = 0;
  virtual void DigitMouseUp(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) = 0;
  virtual void DigitKeyUp(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift) = 0;
};

class TzkMapToolReceiver {
public:
  virtual ~TzkMapToolReceiver() = default;
  virtual void zkMouseDown(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) = 0;
  virtual void zkMouseMove(QObject *Sender, Qt::KeyboardModifiers Shift, int X, int Y) = 0;
  virtual void zkMouseUp(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) = 0;
  virtual void zkKeyUp(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift) = 0;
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
