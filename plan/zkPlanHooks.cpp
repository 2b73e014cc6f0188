/*
 * Connects the editing windows to the plan's definitions and holds the plan's own hook sets. The
 * season and sameby functions read zkRBPDefs at each call, not at installation, so they answer -1,
 * null or an empty text while no definitions object exists.
 */
#include "plan/zkPlanHooks.h"

#include "core/zkHooks.h"
#include "editing/zkEditingHooks.h"
#include "plan/zkRBPDefs.h"
#include "plan/zkArstider.h"
#include "plan/zkSameByar.h"

void zkPlanHooksInstall() {
  TzkEditLayersHooks &e = zkEditLayersHooks();
  e.LayerIsBetesland = [](const TGIS_Layer *lay) { return TzkBetesLandsTyper::LayerIsBetesland(lay); };
  e.LayerSeason = [](const TGIS_Layer *lay) {
    const TzkArstid *at = zkRBPDefs ? zkRBPDefs->Arstider()->Find(lay) : nullptr;
    return at ? at->Code() : -1;
  };
  e.SameByPolygon = []() -> const TGIS_Shape * {
    TzkSameBy *by = zkRBPDefs ? zkRBPDefs->SameBy() : nullptr;
    return by ? zkRBPDefs->SameByar()->Polygon(by) : nullptr;
  };
  e.CurrentByName = [] {
    const TzkSameByar *byar = zkRBPDefs ? zkRBPDefs->SameByar() : nullptr;
    const TzkSameBy *by = byar ? byar->CurrentBy() : nullptr;
    return by ? by->Namn() : QString();
  };
}

ZK_HOOK_SET(TzkPlanHooks, zkPlanHooks);

QStringList TzkPlanHooks::Missing() const {
  // The number is the count of hooks listed below; a hook added to the struct needs both changed.
  static_assert(zkHooksCount<TzkPlanHooks>(1), "name every hook below");
  return zkHooksMissing({ZK_HOOK(*this, MinaArEdit)});
}

ZK_HOOK_SET(TzkInvPktHooks, zkInvPktHooks);

QStringList TzkInvPktHooks::Missing() const {
  static_assert(zkHooksCount<TzkInvPktHooks>(1), "name every hook below");
  return zkHooksMissing({ZK_HOOK(*this, ArcGISAttachmentsCreate)});
}
