/*
 * Fills two editing hooks with lambdas that reach the reference-system chooser. The panel is
 * looked up anew at each call; without one, reading gives 0 and setting does nothing.
 */
#include "editing/widgets/zkEditingHooksInstall.h"

#include "core/widgets/zkCSSelect.h"
#include "core/zkDefs.h"
#include "editing/zkEditingHooks.h"

namespace {

TzkCSSelectPanel *editingCSChooser() {
  return zkDefs ? zkCSSelectPanel(zkDefs) : nullptr;
}

} // namespace

void zkEditingHooksInstall() {
  TzkEditingHooks &h = zkEditingHooks();
  h.CSSelectEPSG = [] {
    const TzkCSSelectPanel *cs = editingCSChooser();
    return cs ? cs->CSSelectEPSG() : 0;
  };
  h.SetCSSelectEPSG = [](int epsg) {
    if (TzkCSSelectPanel *cs = editingCSChooser()) cs->SetCSSelectEPSG(epsg);
  };
}
