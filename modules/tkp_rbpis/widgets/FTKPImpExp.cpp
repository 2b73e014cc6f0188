#include "modules/tkp_rbpis/widgets/FTKPImpExp.h"

TfrmTKPImpExp::TfrmTKPImpExp(QWidget *Owner)
    : TfrmPlanModuleImpExpOf(Owner, QStringLiteral("frmTKPImpExp"),
                             {QStringLiteral("\\Software\\Mirvalo\\Forms\\TKPImpExp"),
                              QStringLiteral("Zip-filer (TKP*.zip)|TKP*.zip|Alla filer (*.*)|*.*"),
                              QStringLiteral("TerrängKörningsPlan (TKP)"),
                              {QStringLiteral("Basled"), QStringLiteral("Delsträcka"), QStringLiteral("Åtgärd"),
                               QStringLiteral("Status")}}) {}

bool zkTKPImpExpShow(QWidget *Owner, TzkTKPPlan *Plan, TzkTKPSameBy *ExportBy, TzkTKPImpMode ImpMode) {
  return zkPlanModuleImpExpShow<TfrmTKPImpExp>(Owner, Plan, ExportBy, ImpMode);
}
