#pragma once
// The print-frame tool window: while its tool is on in the viewer's select mode it takes the
// main map's events and keeps the frame to print as a rectangle in viewer pixels and as a drag
// shape on the map. Until the frame is drawn here, the rectangle is empty and there is no shape.
#include "core/zkMapEvents.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

class QAbstractButton;
class QLineEdit;
class TGIS_Shape;

class TfrmPreviewSettings : public QWidget, public TzkMapToolReceiver {
  Q_OBJECT
public:
  explicit TfrmPreviewSettings(QWidget *Owner = nullptr);

  void zkMouseDown(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) override;
  void zkMouseMove(QObject *Sender, Qt::KeyboardModifiers Shift, int X, int Y) override;
  void zkMouseUp(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) override;
  void zkKeyUp(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift) override;

  // The frame in viewer pixels.
  QRect FDrawRect;
  // The frame's shape on the map (not owned); its layer is hidden while the framed area is copied.
  TGIS_Shape *FDragShape = nullptr;
  // The centre header text.
  QLineEdit *edtHeaderCenter = nullptr;
  // Pressed again when the window closes.
  QPointer<QAbstractButton> FbtnButton2Restore;

protected:
  void hideEvent(QHideEvent *event) override;
};
