#include "modules/tkp_rbpis/widgets/FRBPIS.h"

#include "modules/tkp_rbpis/zkTKPDefs.h"

TfrmRBPIS::TfrmRBPIS(QWidget *Owner) : QWidget(Owner, Qt::Window) { setObjectName(QStringLiteral("frmRBPIS")); }

bool TfrmRBPIS::Prepare4Read() {
  FbReadOnly = true;
  const std::vector<TGIS_Layer *> *layers = GetRBPISDefs()->GetLayers();
  return layers && !layers->empty();
}
