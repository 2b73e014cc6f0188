#include "consultation/widgets/FSamradEdit.h"

#include "core/zkDefs.h"

TfrmSamradEdit::TfrmSamradEdit(QWidget *Owner) : QWidget(Owner, Qt::Window) {
  setObjectName(QStringLiteral("frmSamradEdit"));
}

// A freed window leaves the registry of open windows.
TfrmSamradEdit::~TfrmSamradEdit() {
  if (zkDefs && zkDefs->Forms()) zkDefs->Forms()->Delete(this);
}
