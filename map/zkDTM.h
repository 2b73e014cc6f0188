#pragma once
// The program-wide terrain model: the height grid named in the settings, asked for the height of
// map points. Without a grid (or outside it, or on a hole) every height is 0.
#include "kit/GisTypes.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class TGIS_LayerPixel;
class TGIS_ViewerBase;

class TzkDTM : public QObject {
public:
  // Opens the configured height file when it exists; its points are taken in the viewer's
  // system (the layer's own without a viewer).
  TzkDTM(QObject *Owner, TGIS_ViewerBase *Viewer);
  ~TzkDTM() override;

  TGIS_LayerPixel *LayerDTM() const { return FlayDTM.get(); }
  // The height at a map point in whole metres; 0 where there is no valid value.
  int HOH(const TGIS_Point &Pnt);

private:
  std::unique_ptr<TGIS_LayerPixel> FlayDTM;
  // One cell, made once and reused by every lookup.
  std::vector<std::vector<float>> FGridQuery;
  TGIS_Extent FExt;
  // The viewer, while it lives: a window viewer may go before the model does.
  TGIS_ViewerBase *viewer() const;
  TGIS_ViewerBase *FViewer = nullptr;
  QPointer<QObject> FViewerAlive;
  bool FbViewerGuarded = false;
};

// The terrain model, made on first use over the main viewer.
TzkDTM *DTMObject();
// Frees it; the next DTMObject reads the settings again.
void DTMObjectFree();
