/*
 * Shows itself when the map is pressed or released while the window is hidden, and on request
 * repaints the top layer of the viewer it is bound to.
 */
#include "editing/FImgGeoRef.h"

#include "kit/widgets/GisViewer.h"

TfrmImgGeoRef::TfrmImgGeoRef(QWidget *Owner) : QWidget(Owner, Qt::Tool) {
  setObjectName(QStringLiteral("frmImgGeoRef"));
}

void TfrmImgGeoRef::SetViewer(TGIS_ViewerWnd *ViewerWnd) { FViewer = ViewerWnd; }

// Null before SetViewer and again once the viewer is destroyed, since FViewer is a QPointer.
TGIS_ViewerWnd *TfrmImgGeoRef::Viewer() const { return FViewer.data(); }

void TfrmImgGeoRef::Refresh() {
  // The marks live in the viewer's top layer.
  if (FViewer) FViewer->InvalidateTopmost();
}

void TfrmImgGeoRef::MyMapMouseDown(QObject *, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
  if (!isVisible()) show();
}

void TfrmImgGeoRef::MyMapMouseMove(QObject *, Qt::KeyboardModifiers, int, int) {}

void TfrmImgGeoRef::MyMapMouseUp(QObject *, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
  if (!isVisible()) show();
}
