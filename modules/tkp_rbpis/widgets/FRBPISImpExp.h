#pragma once
// The facilities' exchange window (unit zkRBPISImpExp): the plan modules' exchange window over
// the "Mina anläggningar" packages.
#include "modules/tkp_rbpis/widgets/FPlanModuleImpExp.h"
#include "modules/tkp_rbpis/zkRBPISExchange.h"

// A facilities sameby's trees: its routes and its facilities.
inline std::vector<TzkFeature *> zkPlanModuleRoots(TzkRBPISSameBy *By) { return {By->FlyttLeder(), By->Anlaggningar()}; }

class TfrmRBPISImpExp : public TfrmPlanModuleImpExpOf<TzkRBPISExchange, TzkRBPISPlan, TzkRBPISSameBy,
                                                      TzkRBPISImpMode, imImportMyRBPIS, imImportOtherRBPIS> {
public:
  explicit TfrmRBPISImpExp(QWidget *Owner = nullptr);
  TzkRBPISPlan *Plan() const { return GetPlan(); }
};

// Opens the window modally for an export of ExportBy (when given) or an import of the kind;
// true when the caller must rebuild its tree.
bool zkRBPISImpExpShow(QWidget *Owner, TzkRBPISPlan *Plan, TzkRBPISSameBy *ExportBy, TzkRBPISImpMode ImpMode);
