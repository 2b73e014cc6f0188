// The check of the plan's files takes the home layers out of the map first, or refuses.
#include "kit/formats/GisLayerSHP.h"
#include "core/zkSplash.h"
#include "kit/widgets/GisViewer.h"
#include "plan/zkLayersCheck.h"
#include "LayersCheckTestSupport.h"
#include "PlanTestSupport.h"
#include "TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

using mirvalo::test::guidOf;
using mirvalo::test::land;
using mirvalo::test::path;
using mirvalo::test::PlanDefs;
using mirvalo::test::rect;
using mirvalo::test::TempDir;
using mirvalo::test::writeLands;

TEST(LayersCheck, TheHomeLayersLeaveTheMapFirstOrTheCheckRefuses) {
  TempDir data;
  PlanDefs defs(data.path());
  const QString file = path(defs, bltBete, atVinter);
  writeLands(file, {land(rect(500000, 7000000, 500100, 7000100), guidOf(1))});
  TGIS_ViewerWnd viewer;
  defs->SetViewer(&viewer, &viewer);
  auto addToMap = [&] {
    auto lay = std::make_unique<TGIS_LayerSHP>();
    lay->SetName(QStringLiteral("bete_vinter"));
    lay->SetPath(file);
    viewer.Add(std::move(lay));
  };
  addToMap();
  {
    // No table of contents takes it out: nothing is touched.
    TzkLayersCheck check;
    EXPECT_FALSE(check.Execute(zkSplashNone()));
    EXPECT_TRUE(check.Log().value(0).startsWith(QStringLiteral("För att förhindra låsningar av filer")));
    EXPECT_FALSE(QFile::exists(defs.Home() + QStringLiteral("/Punkter/Punkter.shp")));
  }
  QStringList removed;
  int refreshed = 0;
  defs->OnDeleteFromLegend = [&](const QString &sPath) {
    removed << sPath;
    viewer.Delete(QStringLiteral("bete_vinter"));
  };
  defs->OnLegendRefresh = [&] { ++refreshed; };
  TzkLayersCheck check;
  EXPECT_TRUE(check.Execute(zkSplashNone())) << check.Log().join(u'\n').toStdString();
  EXPECT_EQ(removed, QStringList{file});
  EXPECT_EQ(refreshed, 1);
  EXPECT_TRUE(viewer.IsEmpty());
  defs->OnDeleteFromLegend = nullptr;
  defs->OnLegendRefresh = nullptr;
  defs->SetViewer(nullptr, nullptr);
}
