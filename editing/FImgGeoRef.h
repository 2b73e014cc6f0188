#pragma once
// The image georeferencing window: control points of a picture are picked in a viewer.
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class TGIS_ViewerWnd;

class TfrmImgGeoRef : public QWidget {
  Q_OBJECT
public:
  explicit TfrmImgGeoRef(QWidget *Owner = nullptr);

  // Binds the window to the viewer in which its control points are picked; called once.
  void SetViewer(TGIS_ViewerWnd *ViewerWnd);
  TGIS_ViewerWnd *Viewer() const;
  // Repaints the window's marks over the map; harmless when nothing is being georeferenced.
  void Refresh();

  // The map's events while the georeferencing tool is on: a press and a release show the window
  // when it is hidden; the released point is where a control point is taken.
  void MyMapMouseDown(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
  void MyMapMouseMove(QObject *Sender, Qt::KeyboardModifiers Shift, int X, int Y);
  void MyMapMouseUp(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);

  QAbstractButton *FbtnButton2Restore = nullptr;

private:
  QPointer<TGIS_ViewerWnd> FViewer;
};
