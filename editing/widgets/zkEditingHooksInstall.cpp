#include "editing/widgets/zkEditingHooksInstall.h"

#include "core/FInstallSplash.h"
#include "core/zkCSSelect.h"
#include "core/zkControlsForm.h"
#include "core/zkDefs.h"
#include "core/zkHooks.h"
#include "editing/zkEditingHooks.h"
#include "editing/widgets/zkGISCursor.h"

namespace {

TzkCSSelectPanel *editingCSChooser() {
  return zkDefs && zkDefs->zkControls() ? zkDefs->zkControls()->panCSSelect : nullptr;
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
  h.SplashShow = [](const QString &sMsg) {
    if (!zkDefs) return;
    TfrmInstallSplash *splash = zkDefs->SplashForm();
    splash->ShowMsg(sMsg);
    splash->show();
  };
  h.SplashHide = [] {
    if (zkDefs) zkDefs->SplashForm()->hide();
  };
}
