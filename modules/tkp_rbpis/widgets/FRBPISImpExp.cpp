/*
 * Gives the shared exchange window the facilities' settings path, zip file filter, texts and four
 * column headings, and opens it through the shared plan module function, which learns from its
 * template argument which window class to create.
 */
#include "modules/tkp_rbpis/widgets/FRBPISImpExp.h"

TfrmRBPISImpExp::TfrmRBPISImpExp(QWidget *Owner)
    : TfrmPlanModuleImpExpOf(Owner, QStringLiteral("frmRBPISImpExp"),
                             {QStringLiteral("\\Software\\Mirvalo\\Forms\\RBPISImpExp"),
                              QStringLiteral("Zip-filer (Mina anläggningar*.zip)|Mina anläggningar*.zip|Alla filer (*.*)|*.*"),
                              QStringLiteral("Mina anläggningar"),
                              {QStringLiteral("Flyttled/Fast anläggning"), QStringLiteral("Delsträcka"),
                               QStringLiteral("Åtgärd"), QStringLiteral("Status")}}) {}

bool zkRBPISImpExpShow(QWidget *Owner, TzkRBPISPlan *Plan, TzkRBPISSameBy *ExportBy, TzkRBPISImpMode ImpMode) {
  return zkPlanModuleImpExpShow<TfrmRBPISImpExp>(Owner, Plan, ExportBy, ImpMode);
}
