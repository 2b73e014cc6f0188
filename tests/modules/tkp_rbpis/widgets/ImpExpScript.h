#pragma once
// The plan modules' exchange window answered while a module window runs it modally.
#include "modules/tkp_rbpis/widgets/FPlanModuleImpExp.h"

#include <QApplication>
#include <QTimer>
#include <QTreeWidget>

namespace mirvalo::test {

// The next modal exchange window reads the package, imports its first row and closes; Memo gets
// the result it showed.
inline void ImpExpAnswerNext(const QString &sZip, QString &Memo) {
  QTimer::singleShot(0, [sZip, &Memo] {
    auto *dlg = dynamic_cast<TfrmPlanModuleImpExp *>(QApplication::activeModalWidget());
    if (!dlg) return;
    dlg->SetImportPath(sZip);
    if (dlg->List()->topLevelItemCount() > 0) dlg->List()->topLevelItem(0)->setSelected(true);
    dlg->btnImportClick();
    Memo = dlg->Memo();
    dlg->accept();
  });
}

}  // namespace mirvalo::test
