#pragma once
// A main map for the editing core's tests: the definitions object and a map of 400 x 200 pixels
// without a window showing map units 0..400 x 0..200 (one unit a pixel, y up). The map owns the
// layers added to it and is their viewer, as the main map's window is. The progress window the
// core shows around long work is a stand-in that shows nothing.
#include "core/zkDefs.h"
#include "QuietSplash.h"
#include "EditingDefs.h"
#include "editing/zkEditingHooks.h"
#include "kit/GisLayer.h"
#include "kit/GisViewerBase.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

class MainMapModel : public TGIS_ViewerBase {
public:
  MainMapModel() = default;
  ~MainMapModel() override {
    for (TGIS_Layer *l : Layers()) l->SetViewer(nullptr);
  }
  QSize ClientSize() const override { return {400, 200}; }
  double PPI() const override { return 96; }

protected:
  void layerAttached(TGIS_Layer &layer) override { layer.SetViewer(this); }
  void layerDetached(TGIS_Layer &layer) override {
    if (layer.Viewer() == this) layer.SetViewer(nullptr);
  }
};

struct MainMap : ::testing::Test {
  mirvalo::test::ScopedRestore<TzkDefsHooks, TzkEditingHooks> hooks{zkDefsHooks(), zkEditingHooks()};
  std::unique_ptr<TzkRBPDefsBase> defs;
  MainMapModel viewer;

  void SetUp() override {
    zkDefsHooks().SplashCreate = mirvalo::test::quietSplashCreate;
    defs = std::make_unique<EditingDefs>();
    defs->SetViewer(nullptr, &viewer);
    viewer.SetVisibleExtent(GisExtent(0, 0, 400, 200));
  }
  void TearDown() override { defs.reset(); }
};
