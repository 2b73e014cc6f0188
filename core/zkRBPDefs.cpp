/*
 * Holds the plan's chosen sameby, run mode and start mode, and keeps settings under the
 * application's registry key. The constructor reads the run mode, while the sameby is looked up on
 * first need, which StartMode and CheckRBPFiles may trigger. Work on the samebyar themselves goes
 * through the hooks.
 */
#include "zkRBPDefs.h"

#include "platform/Registry.h"
#include "zkForms.h"

TzkRBPDefs *zkRBPDefs = nullptr;

TzkRBPDefsHooks &zkRBPDefsHooks() {
  // Made at the first call, so the hooks can be filled before a definitions object exists.
  static TzkRBPDefsHooks hooks;
  return hooks;
}

TzkRBPDefs::TzkRBPDefs(QObject *Owner) : TzkRBPDefsBase(Owner) {
  zkRBPDefs = this;
  FSameBy = nullptr;
  FFormsOwned = std::make_unique<TzkMirvaloForms>();
  SetForms(FFormsOwned.get());
  FRunMode = rmExtended;
  TRegistry reg(TRegistryHive::CurrentUser);
  if (reg.OpenKeyReadOnly(KeyAppSettings())) {
    if (reg.ValueExists(QStringLiteral("RunMode"))) {
      const int v = reg.ReadInteger(QStringLiteral("RunMode"));
      // A stored value outside the enum, such as 7, keeps rmExtended; SameBy is consulted only
      // when RunMode is absent.
      if (v >= rmStandard && v <= rmExtendedWithSameBy) FRunMode = TzkRunMode(v);
    } else if (reg.ValueExists(QStringLiteral("SameBy"))) {
      FRunMode = rmStandardWithSameBy;
    }
  }
}

TzkRBPDefs::~TzkRBPDefs() {
  // Detaches the forms before they are destroyed.
  SetForms(nullptr);
  if (zkRBPDefs == this) zkRBPDefs = nullptr;
}

TzkSameBy *TzkRBPDefs::SameBy() {
  // A failed lookup is not remembered, so the next call tries again.
  if (!FSameBy) {
    const QString id = ValueGet(KeyAppSettings(), QStringLiteral("SameBy"), QString());
    TzkRBPDefsHooks &hooks = zkRBPDefsHooks();
    if (!id.isEmpty() && hooks.SameByarFind) {
      if (TzkSameByar *byar = SameByar()) FSameBy = hooks.SameByarFind(byar, id);
      if (FSameBy && HomeROI() && hooks.HomeROIAssign) hooks.HomeROIAssign(HomeROI(), FSameBy);
    }
  }
  return FSameBy;
}

void TzkRBPDefs::SetSameBy(TzkSameBy *Value) {
  FSameBy = Value;
  if (Value) {
    const QString extId = zkRBPDefsHooks().SameByExtId ? zkRBPDefsHooks().SameByExtId(Value) : QString();
    ValueSet(KeyAppSettings(), QStringLiteral("SameBy"), extId);
  } else {
    TRegistry reg(TRegistryHive::CurrentUser);
    if (reg.OpenKey(KeyAppSettings(), false) && reg.ValueExists(QStringLiteral("SameBy")))
      reg.DeleteValue(QStringLiteral("SameBy"));
  }
}

void TzkRBPDefs::SetRunMode(TzkRunMode Value) {
  // Set before the hook runs, so a hook that asks RunMode() gets the new mode.
  FRunMode = Value;
  if (zkRBPDefsHooks().RunModeApply) zkRBPDefsHooks().RunModeApply(Value);
}

TzkStartMode TzkRBPDefs::StartMode() {
  const int v = ValueGet(KeyAppSettings(), QStringLiteral("StartMode"), int(smQuery));
  TzkStartMode mode = (v >= smBlank && v <= smPublicData) ? TzkStartMode(v) : smQuery;
  // Only the answer changes: the stored smMinBy stays and applies again once a sameby is found.
  if (mode == smMinBy && !SameBy()) mode = smBlank;
  return mode;
}

void TzkRBPDefs::SetStartMode(TzkStartMode Value) {
  ValueSet(KeyAppSettings(), QStringLiteral("StartMode"), int(Value));
}

bool TzkRBPDefs::CheckRBPFiles() {
  TzkSameBy *by = SameBy();
  if (!by || !zkRBPDefsHooks().LayersCheck) return true;
  return zkRBPDefsHooks().LayersCheck(by);
}
