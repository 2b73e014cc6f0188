#include "modules/mof/widgets/zkMOF.h"

#include "editing/widgets/zkDigit.h"
#include "modules/mof/zkMOFDefs.h"
#include "modules/tkp_rbpis/widgets/zkTKP.h"

TzkMOF::TzkMOF(QObject *Owner) : QObject(Owner), FEditLayers(new TzkMOFLayers(this)), FDigit(new TzkDigit(this)) {
  FDigit->SetEditLayers(FEditLayers);
}

TzkMOF::~TzkMOF() = default;

bool TzkMOF::HasEdits() const { return FEditLayers->HasEdits(); }

bool TzkMOF::Prepare(QWidget *frmMaster, const TzkOnMyDefsGet &OnMyDefsGet, bool bForceCheck) {
  const auto *defs = OnMyDefsGet ? dynamic_cast<TzkMOFDefsAbstract *>(OnMyDefsGet()) : nullptr;
  TzkMOFLayersCheck chk(OnMyDefsGet);
  return zkPlanModulePrepare(FEditLayers, chk, frmMaster, bForceCheck,
                             QStringLiteral("Fel vid kontroll av %1:\r").arg(defs ? defs->NameMOF() : QString()));
}
