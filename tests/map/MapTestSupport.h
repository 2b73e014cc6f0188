#pragma once
// The hooks of the editing core, the plan and the map installed for the scope, as the program's
// start installs them; declare it before the definitions object it serves.
#include "core/zkDefs.h"
#include "core/zkRBPDefs.h"
#include "editing/zkEditingHooks.h"
#include "map/zkMapHooks.h"
#include "plan/zkPlanHooks.h"
#include "TestSupport.h"

namespace mirvalo::test {

class MapHooks {
public:
  MapHooks() {
    zkEditingHooksInstall();
    zkPlanHooksInstall();
    zkMapHooksInstall();
  }

private:
  ScopedRestore<TzkDefsHooks> keepDefsHooks_{zkDefsHooks()};
  ScopedRestore<TzkRBPDefsHooks> keepRBPDefsHooks_{zkRBPDefsHooks()};
};

}  // namespace mirvalo::test
