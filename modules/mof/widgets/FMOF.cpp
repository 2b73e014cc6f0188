#include "modules/mof/widgets/FMOF.h"

TfrmMOF::TfrmMOF(QWidget *Owner, TzkMOFDefsGetter DefsGetter)
    : QWidget(Owner, Qt::Window), FDefsGetter(std::move(DefsGetter)) {
  setObjectName(QStringLiteral("frmMOF"));
  if (TzkMOFDefsAbstract *defs = MyDefs()) setWindowTitle(defs->NameMOF());
}

bool TfrmMOF::Prepare4Read() {
  FbReadOnly = true;
  TzkMOFDefsAbstract *defs = MyDefs();
  const std::vector<TGIS_Layer *> *layers = defs ? defs->GetLayers() : nullptr;
  return layers && !layers->empty();
}

// The button's own visibility counts, not whether the main window is on screen.
bool TfrmMOF::Digitising() const { return FbtnDigit && !FbtnDigit->isHidden(); }
