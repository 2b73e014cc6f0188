#include "plan/zkPlanHooks.h"

#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "core/zkRBPDefs.h"
#include "plan/zkLayersCheck.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkSameByar.h"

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
  TzkRBPDefsHooks &r = zkRBPDefsHooks();
  r.BetesLandsTypRefs = [] {
    std::vector<TzkBetesLandsTypRef> refs;
    for (const auto &t : TzkRBPDefsPlan::BetesLandsTyper().Items()) refs.push_back({t.get(), t->DirNamn(), t->Namn()});
    return refs;
  };
  r.LayerIsBetesland = [](const TGIS_Layer *lay) { return TzkBetesLandsTyper::LayerIsBetesland(lay); };
  r.AssignBetesLandProp = [](TGIS_LayerVector *lay, const TzkBetesLandsTyp &typ) {
    TzkRBPDefsPlan::AssignBetesLandProp(lay, typ);
  };
  r.LayersCheckCreate = [](TzkSameBy *) -> std::unique_ptr<TzkLayersCheckIntf> {
    return std::make_unique<TzkLayersCheck>();
  };
}
