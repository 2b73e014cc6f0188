#include "editing/zkEditingHooks.h"

#include "core/zkHooks.h"

void TzkRBPReplicaShpBase::Commit() {
  if (!MustSave()) return;
  if (GetLastUid() > 0)
    RecalcExtent();
  else
    SetExtent(GisNoWorld());
  SaveAll();
}

void TzkRBPReplicaShpBase::RollBack() {
  if (MustSave()) RevertShapes();
}

TzkEditLayersHooks &zkEditLayersHooks() {
  static TzkEditLayersHooks hooks;
  return hooks;
}

QStringList TzkEditLayersHooks::Missing() const {
  static_assert(zkHooksCount<TzkEditLayersHooks>(4), "name every hook below");
  return zkHooksMissing({ZK_HOOK(*this, ReplicaCreate), ZK_HOOK(*this, LayerIsBetesland), ZK_HOOK(*this, LayerSeason),
                         ZK_HOOK(*this, SameByPolygon)});
}

TzkEditingHooks &zkEditingHooks() {
  static TzkEditingHooks hooks;
  return hooks;
}

QStringList TzkEditingHooks::Missing() const {
  static_assert(zkHooksCount<TzkEditingHooks>(2), "name every hook below");
  return zkHooksMissing({ZK_HOOK(*this, CSSelectEPSG), ZK_HOOK(*this, SetCSSelectEPSG)});
}
