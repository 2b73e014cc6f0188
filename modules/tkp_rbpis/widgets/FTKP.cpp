#include "modules/tkp_rbpis/widgets/FTKP.h"

#include "modules/tkp_rbpis/zkTKPDefs.h"

TfrmTKP::TfrmTKP(QWidget *Owner) : QWidget(Owner, Qt::Window) { setObjectName(QStringLiteral("frmTKP")); }

bool TfrmTKP::Prepare4Read() {
  FbReadOnly = true;
  const std::vector<TGIS_Layer *> *layers = GetTKPDefs()->GetLayers();
  return layers && !layers->empty();
}
