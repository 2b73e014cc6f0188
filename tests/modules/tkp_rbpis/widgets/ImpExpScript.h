#pragma once
// The plan modules' exchange window answered while a module window runs it modally.
#include "modules/tkp_rbpis/widgets/FPlanModuleImpExp.h"
#include "modules/tkp_rbpis/widgets/FTKPImpExp.h"

#include <QApplication>
#include <QTimer>
#include <QTreeWidget>

namespace mirvalo::test {

// The next modal exchange window reads the package, imports its first row (ticked in an import of
// the own objects, bOwn) and closes; Memo gets the result it showed.
inline void ImpExpAnswerNext(const QString &sZip, QString &Memo, bool bOwn = false) {
  QTimer::singleShot(0, [sZip, &Memo, bOwn] {
    auto *dlg = dynamic_cast<TfrmPlanModuleImpExp *>(QApplication::activeModalWidget());
    if (!dlg) return;
    dlg->SetImportPath(sZip);
    if (QTreeWidgetItem *first = dlg->List()->topLevelItem(0)) {
      first->setSelected(true);
      if (bOwn) first->setCheckState(0, Qt::Checked);
    }
    dlg->btnImportClick();
    Memo = dlg->Memo();
    dlg->accept();
  });
}

// The sameby's driving plan exported into the package sZip; what the export said.
inline QString TKPExport(TzkTKPPlan *Plan, TzkTKPSameBy *By, const QString &sZip) {
  TfrmTKPImpExp exp;
  exp.SetPlan(Plan);
  exp.SetExportSameBy(By);
  exp.SetExportPath(sZip);
  exp.btnExportClick();
  return exp.Memo();
}

}  // namespace mirvalo::test
