/*
 * Installs the hook that edits a calendar in a modal dialog, giving true only when it is accepted,
 * and registers how the plan editor window is created and titled.
 */
#include "plan/widgets/zkPlanWidgetsHooks.h"

#include "plan/widgets/FArstider.h"
#include "plan/widgets/FEdit.h"
#include "plan/zkMinaAr.h"
#include "plan/zkPlanHooks.h"

void zkPlanWidgetsHooksInstall() {
  TzkPlanHooks &h = zkPlanHooks();
  h.MinaArEdit = [](TzkMinaAr &MinaAr) {
    TfrmArstider frm(nullptr);
    frm.SetMinaAr(&MinaAr);
    return frm.exec() == QDialog::Accepted;
  };
  zkMirvaloFormRegister(mfEdit, {.Create = [](QWidget *p) -> QWidget * { return new TfrmEdit(p); },
                                 .Title = [] { return QStringLiteral("Min renbruksplan"); }});
}
