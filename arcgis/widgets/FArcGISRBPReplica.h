#pragma once
// The wizard that replicates the facilities module with the ArcGIS server. It runs only on an empty
// map, so that no theme holds the files it rewrites.
#include <QDialog>
#include <QStringList>

#include <functional>

class TGIS_ViewerWnd;

class TfrmArcGISRBPReplica : public QDialog {
  Q_OBJECT
public:
  explicit TfrmArcGISRBPReplica(QWidget *Owner = nullptr);

  // Clears the log; false with the lines asking to remove every theme when the map holds a layer;
  // else prepares the facilities module and gives true.
  bool IsOk2Run(TGIS_ViewerWnd *Viewer);
  // The program-wide ArcGIS client's log.
  QStringList Log() const;

  // Prepares the facilities module for the replication; set by that module.
  std::function<void()> OnFacilitiesPrepare;
};
