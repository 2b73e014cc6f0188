#pragma once
// The program's hooks for a test: installed as the program installs them at start, and given back
// as they were when the scope ends, so that the next test in the process starts without them.
#include "arcgis/zkArcGISDefs.h"
#include "core/zkDefs.h"
#include "core/widgets/zkMirvaloForms.h"
#include "plan/zkRBPDefs.h"
#include "mainwindow/zkProgram.h"
#include "TestSupport.h"

namespace mirvalo::test {

class ScopedProgramHooks {
public:
  ScopedProgramHooks() { zkProgramHooksInstall(); }

private:
  ScopedRestore<TzkDefsHooks, TzkRBPDefsHooks, TzkMirvaloFormsHooks> saved_{zkDefsHooks(), zkRBPDefsHooks(),
                                                                         zkMirvaloFormsHooks()};
  // The login window's hooks on the program-wide client.
  ScopedRestore<std::function<bool(TzkArcGISDefs &)>, std::function<bool(TzkArcGISDefs &)>> login_{
      GetArcGISDefs()->OnLoginSaved, GetArcGISDefs()->OnLoginShow};
};

} // namespace mirvalo::test
