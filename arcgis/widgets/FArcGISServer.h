#pragma once
// The ArcGIS server tools window, shown modally by the main window and freed after.
#include <QDialog>

class TfrmArcGISServer : public QDialog {
  Q_OBJECT
public:
  explicit TfrmArcGISServer(QWidget *Owner = nullptr);
  // The window has no content yet: the commands that would open it say it is not in this version.
  static constexpr bool Built = false;
};
