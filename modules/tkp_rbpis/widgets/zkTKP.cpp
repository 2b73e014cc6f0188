#include "modules/tkp_rbpis/widgets/zkTKP.h"

#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "core/zkRBPDefs.h"
#include "editing/widgets/zkDigit.h"
#include "modules/tkp_rbpis/zkTKPDB.h"
#include "modules/tkp_rbpis/zkTKPDefs.h"
#include "plan/widgets/FEdit.h"

TzkTKP::TzkTKP(QObject *Owner) : QObject(Owner), FEditLayers(new TzkTKPLayers(this)), FDigit(new TzkDigit(this)) {
  FDigit->SetEditLayers(FEditLayers);
}

TzkTKP::~TzkTKP() = default;

bool TzkTKP::HasEdits() const { return FEditLayers->HasEdits(); }

bool TzkTKP::Prepare(QWidget *frmMaster, bool bForceCheck) {
  QObject *legend = zkDefs ? zkDefs->LegendObject() : nullptr;
  TzkTKPLayersCheck chk(GetTKPDefs()->DB());
  if (bForceCheck || chk.Required()) {
    if (!chk.Prepare()) return false;
    // The display layers leave the map with the legend's content.
    FEditLayers->Clear();
    if (!zkLayersCheckWithMapEmptied(legend, frmMaster, [&chk] { return chk.Execute(); })) {
      MessageDlgLocalized(QStringLiteral("Fel vid kontroll av TerrängKörningsPlan (TKP):\r") + chk.Log().join(QLatin1Char('\r')),
                          mtInformation, {mbOK});
      return false;
    }
  }
  FEditLayers->SetLegend(legend);
  if (!zkRBPDefs || !zkRBPDefs->SameBy()) {
    MessageDlgLocalized(QStringLiteral("Ingen sameby angiven. Detta görs via Inställningar (statuspanelen längst ned på "
                                       "programfönstret)."),
                        mtInformation, {mbOK});
    return false;
  }
  return true;
}
