#include "modules/mof/widgets/zkMOF.h"

#include "editing/widgets/zkDigit.h"
#include "modules/mof/zkMOFDefs.h"
#include "modules/tkp_rbpis/widgets/zkTKP.h"
#include "platform/Exception.h"

TzkMOF::TzkMOF(QObject *Owner) : QObject(Owner), FEditLayers(new TzkMOFLayers(this)), FDigit(new TzkDigit(this)) {
  FDigit->SetEditLayers(FEditLayers);
}

TzkMOF::~TzkMOF() = default;

bool TzkMOF::HasEdits() const { return FEditLayers->HasEdits(); }

bool TzkMOF::Prepare(QWidget *frmMaster, const TzkOnMyDefsGet &OnMyDefsGet, bool bForceCheck) {
  const auto *defs = OnMyDefsGet ? dynamic_cast<TzkMOFDefsAbstract *>(OnMyDefsGet()) : nullptr;
  if (!defs) throw Exception(QStringLiteral("The own-themes table check has no module"));
  // Emptying the map for the check frees the module object with its database component: the
  // check works on a component of its own.
  TzkMOFDB db(OnMyDefsGet);
  TzkMOFLayersCheck chk(&db, OnMyDefsGet);
  return zkPlanModulePrepare(FEditLayers, chk, frmMaster, bForceCheck,
                             QStringLiteral("Fel vid kontroll av %1:\r").arg(defs ? defs->NameMOF() : QString()));
}
