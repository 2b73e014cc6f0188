#pragma once
// The demonstration plan and its facilities in a data folder of the test's own, its sameby the
// current one, and a client logged in to a service of the plan's ten kinds.
#include "arcgis/zkArcGISDefs.h"
#include "ArcGISMockService.h"
#include "ArcGISTestSupport.h"
#include "QuietSplash.h"
#include "../plan/PlanTestSupport.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkSameByar.h"
#include "tools/demodata/zkDemoData.h"

#include <QDir>
#include <QDirIterator>

#include <gtest/gtest.h>

namespace mirvalo::test {

// The demonstration folder, written once for the program and copied for each test without the
// collars, which the replication never reads.
inline bool demoCopy(const QString &dst) {
  static TempDir once;
  static const bool written = TzkDemoData().Write(once.path());
  if (!written) return false;
  bool ok = true;
  QDirIterator it(once.path(), QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString src = it.next();
    const QString rel = QDir(once.path()).relativeFilePath(src);
    if (rel.startsWith(QStringLiteral("Halsband/"))) continue;
    ok = QDir().mkpath(QFileInfo(dst + u'/' + rel).absolutePath()) && QFile::copy(src, dst + u'/' + rel) && ok;
  }
  return ok;
}

struct Demo {
  TempDir data;
  bool written = demoCopy(data.path());
  PlanDefs plan{data.path(), 3006, TzkDemoData::ExtId()};
  MockFeatureService mock;
  Client client;
  TzkArcGISDefs &d = *client.defs;
  Demo() {
    EXPECT_TRUE(written);
    // PlanDefs gives the hooks back.
    zkDefsHooks().SplashCreate = mirvalo::test::quietSplashCreate;
    mock.addPlanLayers();
    TzkSameByar &byar = TzkRBPDefsPlan::SameByar();
    byar.SetCurrentBy(byar.Find(TzkDemoData::ExtId()));
    EXPECT_TRUE(d.LoginDo(mock.server(), mock.serviceDir(), QStringLiteral("ren"), QStringLiteral("pw"), true));
  }
};

} // namespace mirvalo::test
