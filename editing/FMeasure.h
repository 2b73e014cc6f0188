#pragma once
// The window for measuring lengths and areas on the main map. The table of contents makes it once
// and hands it the main viewer; the main window shows it and routes the map's events to it.
#include <QWidget>

class QAbstractButton;
class TGIS_ViewerWnd;

class TfrmMeasure : public QWidget {
  Q_OBJECT
public:
  explicit TfrmMeasure(QWidget *Owner = nullptr);

  // The viewer in which the measuring is done.
  TGIS_ViewerWnd *FViewer = nullptr;
  // The tool button pressed again when the window closes (gives the map back to the zoom tool).
  QAbstractButton *FbtnButton2Restore = nullptr;
};
