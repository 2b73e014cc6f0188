#pragma once
// A main map without a window for the model's tests: it owns its layers, as the window's map does.
#include "kit/GisViewerBase.h"

#include <QSize>

class TModelViewer : public TGIS_ViewerBase {
public:
  TModelViewer() = default;
  QSize ClientSize() const override { return FSize; }
  double PPI() const override { return 96; }
  void resize(int width, int height) { FSize = QSize(width, height); }

private:
  QSize FSize{640, 480};
};
