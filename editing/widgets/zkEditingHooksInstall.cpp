#include "editing/widgets/zkEditingHooksInstall.h"

#include "core/widgets/zkCSSelect.h"
#include "core/zkDefs.h"
#include "core/zkHooks.h"
#include "editing/zkEditingHooks.h"
#include "editing/widgets/zkGISCursor.h"

namespace {

TzkCSSelectPanel *editingCSChooser() {
  return zkDefs ? zkCSSelectPanel(zkDefs) : nullptr;
}

} // namespace

void zkEditingHooksInstall() {
  zkDefsHooks().GISCursorCreate = [](QObject *owner) { return new TzkGISCursor(owner); };
  TzkEditingHooks &h = zkEditingHooks();
  h.CSSelectEPSG = [] {
    const TzkCSSelectPanel *cs = editingCSChooser();
    return cs ? cs->CSSelectEPSG() : 0;
  };
  h.SetCSSelectEPSG = [](int epsg) {
    if (TzkCSSelectPanel *cs = editingCSChooser()) cs->SetCSSelectEPSG(epsg);
  };
}
