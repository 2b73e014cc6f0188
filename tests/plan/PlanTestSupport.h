#pragma once
// The plan tied to a plan definitions object for the scope, as the program's start ties them: the
// plan's hooks, and a list of samebyar of the test's own when one is given.
#include "core/zkDefs.h"
#include "core/zkRBPDefs.h"
#include "plan/zkPlanHooks.h"
#include "plan/zkSameByar.h"
#include "TestSupport.h"

#include <memory>

namespace mirvalo::test {

class PlanDefs {
public:
  explicit PlanDefs(TzkSameByar *byar = nullptr) {
    zkPlanHooksInstall();
    if (byar) zkDefsHooks().SameByarCreate = [byar] { return std::shared_ptr<TzkSameByar>(byar, [](TzkSameByar *) {}); };
    defs_ = std::make_unique<TzkRBPDefs>(nullptr);
  }
  TzkRBPDefs &operator*() { return *defs_; }
  TzkRBPDefs *operator->() { return defs_.get(); }

private:
  ScopedRestore<TzkDefsHooks> keepDefsHooks_{zkDefsHooks()};
  ScopedRestore<TzkRBPDefsHooks> keepHooks_{zkRBPDefsHooks()};
  std::unique_ptr<TzkRBPDefs> defs_;
};

}  // namespace mirvalo::test
