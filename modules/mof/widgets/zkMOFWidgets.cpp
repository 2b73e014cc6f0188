#include "modules/mof/widgets/zkMOFWidgets.h"

#include "modules/mof/widgets/FMOF.h"
#include "modules/mof/zkMOFDefs.h"

namespace {

// A window bound to one of the two databases: the show window is prepared for reading; the
// editor is named by the module's name while it digitises.
TzkMirvaloFormKind themeForm(bool bMIR, bool bShow) {
  TzkMirvaloFormKind kind{.Create = [bMIR](QWidget *p) -> QWidget * {
    if (bMIR) return new TfrmMOF(p, [] { return GetMIRDefs(); });
    return new TfrmMOF(p, [] { return GetMOFDefs(); });
  }};
  if (bShow) {
    kind.Prepare4Read = [](QWidget *frm) {
      if (auto *mof = qobject_cast<TfrmMOF *>(frm)) mof->Prepare4Read();
    };
    return kind;
  }
  kind.Title = [bMIR] { return bMIR ? GetMIRDefs()->NameMOF() : GetMOFDefs()->NameMOF(); };
  kind.AtWork = [](QWidget *frm) {
    auto *mof = qobject_cast<TfrmMOF *>(frm);
    return mof && mof->Digitising();
  };
  return kind;
}

} // namespace

void zkMOFWidgetsInstall() {
  zkMirvaloFormRegister(mfMIRShow, themeForm(true, true));
  zkMirvaloFormRegister(mfMIREdit, themeForm(true, false));
  zkMirvaloFormRegister(mfMOFShow, themeForm(false, true));
  zkMirvaloFormRegister(mfMOFEdit, themeForm(false, false));
}
