#include "modules/tkp_rbpis/widgets/zkTKP.h"

#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "core/zkRBPDefs.h"
#include "editing/widgets/zkDigit.h"
#include "modules/tkp_rbpis/zkRBPISDB.h"
#include "modules/tkp_rbpis/zkTKPDB.h"
#include "modules/tkp_rbpis/zkTKPDefs.h"
#include "plan/widgets/FEdit.h"

TzkPlanModuleEdit::TzkPlanModuleEdit(QObject *Owner)
    : QObject(Owner), FEditLayers(new TzkTKPLayers(this)), FDigit(new TzkDigit(this)) {
  FDigit->SetEditLayers(FEditLayers);
}

TzkPlanModuleEdit::~TzkPlanModuleEdit() = default;

bool TzkPlanModuleEdit::HasEdits() const { return FEditLayers->HasEdits(); }

bool zkPlanModulePrepare(TzkEditLayers *EditLayers, TzkPlanModuleLayersCheck &Check, QWidget *frmMaster,
                         bool bForceCheck, const QString &sFailed) {
  QObject *legend = zkDefs ? zkDefs->LegendObject() : nullptr;
  if (bForceCheck || Check.Required()) {
    if (!Check.Prepare()) return false;
    // The display layers leave the map with the legend's content.
    EditLayers->Clear();
    if (!zkLayersCheckWithMapEmptied(legend, frmMaster, [&Check] { return Check.Execute(); })) {
      MessageDlgLocalized(sFailed + Check.Log().join(QLatin1Char('\r')), mtInformation, {mbOK});
      return false;
    }
  }
  EditLayers->SetLegend(legend);
  if (!zkRBPDefs || !zkRBPDefs->SameBy()) {
    MessageDlgLocalized(QStringLiteral("Ingen sameby angiven. Detta görs via Inställningar (statuspanelen längst ned på "
                                       "programfönstret)."),
                        mtInformation, {mbOK});
    return false;
  }
  return true;
}

bool TzkTKP::Prepare(QWidget *frmMaster, bool bForceCheck) {
  TzkTKPLayersCheck chk(GetTKPDefs()->DB());
  return zkPlanModulePrepare(EditLayers(), chk, frmMaster, bForceCheck,
                             QStringLiteral("Fel vid kontroll av TerrängKörningsPlan (TKP):\r"));
}

bool TzkRBPIS::Prepare(QWidget *frmMaster, bool bForceCheck) {
  TzkRBPISLayersCheck chk(GetRBPISDefs()->DB());
  return zkPlanModulePrepare(EditLayers(), chk, frmMaster, bForceCheck,
                             QStringLiteral("Fel vid kontroll av Mina anläggningar:\r"));
}
