#include "zkPlanHooks.h"

#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "zkRBPDefsPlan.h"
#include "zkSameByar.h"

void zkPlanHooksInstall() {
  TzkSameByar::DefaultSourceFolder() = [] { return zkDefs ? zkDefs->PathvAzaVezaLstGIS() : QString(); };
  TzkPlanContext &ctx = zkPlanContext();
  ctx.SameByar = []() -> TzkSameByar * { return zkDefs ? zkDefs->SameByar() : nullptr; };
  ctx.DataRoot = [] { return zkDefs && zkDefs->Env() ? zkDefs->Env()->DataRoot() : QString(); };
  ctx.Search4LayerFromPath = [](const QString &sPath) -> TGIS_Layer * {
    int count = 0;
    return zkDefs ? zkDefs->Search4LayerFromPath(sPath, count) : nullptr;
  };
  ctx.CoordinateSystems = []() -> TzkCoordinateSystem * { return zkDefs ? zkDefs->CoordinateSystems() : nullptr; };
}
