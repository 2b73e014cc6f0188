/*
 * Saves or reverts a replica layer's pending changes, and lets two hook sets report which of their
 * hooks are missing.
 */
#include "editing/zkEditingHooks.h"

#include "core/zkHooks.h"

void TzkRBPReplicaShpBase::Commit() {
  if (!MustSave()) return;
  // A layer with no uid given out has no shapes to measure, so it gets the no-world extent.
  if (GetLastUid() > 0)
    RecalcExtent();
  else
    SetExtent(GisNoWorld());
  SaveAll();
}

void TzkRBPReplicaShpBase::RollBack() {
  if (MustSave()) RevertShapes();
}

ZK_HOOK_SET(TzkEditLayersHooks, zkEditLayersHooks);

QStringList TzkEditLayersHooks::Missing() const {
  // Stops the build when the count no longer fits, so the list below is kept complete.
  static_assert(zkHooksCount<TzkEditLayersHooks>(5), "name every hook below");
  return zkHooksMissing({ZK_HOOK(*this, ReplicaCreate), ZK_HOOK(*this, LayerIsBetesland), ZK_HOOK(*this, LayerSeason),
                         ZK_HOOK(*this, SameByPolygon), ZK_HOOK(*this, CurrentByName)});
}

ZK_HOOK_SET(TzkEditingHooks, zkEditingHooks);

QStringList TzkEditingHooks::Missing() const {
  static_assert(zkHooksCount<TzkEditingHooks>(2), "name every hook below");
  return zkHooksMissing({ZK_HOOK(*this, CSSelectEPSG), ZK_HOOK(*this, SetCSSelectEPSG)});
}
