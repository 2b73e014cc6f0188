// The map window and the web tile layers: tiles that arrive are drawn without being asked.
#include "kit/formats/GisLayerWebTiles.h"
#include "kit/widgets/GisViewer.h"
#include "HttpFixture.h"
#include "KitWebFixture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using mirvalo::test::HttpFixture;
using mirvalo::test::TempDir;
using mirvalo::test::WaitUntil;

TEST(GisLayerWebTiles, TheWindowRepaintsWhenTilesArrive) {
  HttpFixture server;
  serveTiles(server);
  server.Hold();
  TempDir cache;
  auto layer = std::make_unique<TGIS_LayerWebTiles>();
  layer->SetName("bg");
  layer->SetCacheFolder(cache.path());
  layer->SetPath(definition({"Storage=WEBTILES", "Url1=" + server.BaseUrl() + "/tiles/{level}/{col}/{row}.png"}));
  TGIS_ViewerWnd viewer;
  viewer.resize(512, 512);
  viewer.SetCSByEPSG(3857);
  TGIS_LayerWebTiles *bg = layer.get();
  viewer.Add(std::move(layer));
  viewer.SetVisibleExtent(levelFourView());
  viewer.FlushPaint();
  EXPECT_EQ(viewer.GrabMap().pixel(100, 100), qRgb(255, 255, 255));
  // The arrival asks the viewer for a frame; the window draws it on its own.
  server.Release();
  ASSERT_TRUE(WaitUntil([&] {
    viewer.FlushPaint();
    return bg->PendingRequests() == 0 && viewer.GrabMap().pixel(100, 100) == qRgb(255, 0, 0);
  }));
  EXPECT_EQ(viewer.GrabMap().pixel(400, 400), qRgb(0, 0, 255));
}
