#pragma once
// The off-road driving plan's exchange window: the plan modules' exchange window over the
// driving plan's packages.
#include "modules/tkp_rbpis/widgets/FPlanModuleImpExp.h"
#include "modules/tkp_rbpis/zkTKPExchange.h"

class TfrmTKPImpExp : public TfrmPlanModuleImpExpOf<TzkTKPExchange, TzkTKPPlan, TzkTKPSameBy, TzkTKPImpMode,
                                                    imImportMyTKP, imImportOtherTKP> {
public:
  explicit TfrmTKPImpExp(QWidget *Owner = nullptr);
  TzkTKPPlan *Plan() const { return GetPlan(); }
};

// Opens the window modally for an export of ExportBy (when given) or an import of the kind;
// true when the caller must rebuild its tree.
bool zkTKPImpExpShow(QWidget *Owner, TzkTKPPlan *Plan, TzkTKPSameBy *ExportBy, TzkTKPImpMode ImpMode);
