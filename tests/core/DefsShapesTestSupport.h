#pragma once
// The definitions object over a main map, for the shape services' tests of the model and of windows.
#include "HttpFixture.h"
#include "kit/GisLayerVector.h"
#include "kit/formats/GisLayerWebTiles.h"
#include "PathsTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

namespace mirvalo::test {

// A main viewer of 200 x 100 pixels in SWEREF 99 TM showing (0, 0)-(100, 50): a window or a map
// model.
template <class Viewer>
struct MapDefsOf : ::testing::Test {
  PathsTestDefs defs;
  Viewer viewer;
  void SetUp() override {
    viewer.resize(200, 100);
    viewer.SetCSByEPSG(3006);
    viewer.SetVisibleExtent({0, 0, 100, 50});
    if constexpr (std::is_convertible_v<Viewer *, TGIS_ViewerWnd *>)
      defs.SetViewer(&viewer, &viewer);
    else
      defs.SetViewer(nullptr, &viewer);
  }
  // A web map "Terrängkarta" whose server knows none of its tiles.
  void addWebMapWithoutTiles(const mirvalo::test::HttpFixture &server, const mirvalo::test::TempDir &dir) {
    auto web = std::make_unique<TGIS_LayerWebTiles>();
    web->SetName("bg");
    web->SetCacheFolder(dir.path() + "/cache");
    web->SetPath("Storage=WEBTILES\r\nUrl1=" + server.BaseUrl() + "/tiles/{level}/{col}/{row}.png\r\n.ttkwp");
    viewer.Add(std::move(web))->SetCaption("Terrängkarta");
  }
  TGIS_LayerVector *addLayer(const QString &name, TGIS_ShapeType type, int epsg = 3006) {
    auto l = std::make_unique<TGIS_LayerVector>();
    l->SetName(name);
    l->Build({}, GisNoWorld(), type);
    l->SetCSByEPSG(epsg);
    return viewer.Add(std::move(l));
  }
};

}  // namespace mirvalo::test
