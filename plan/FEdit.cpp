#include "plan/FEdit.h"

#include "core/zkDefs.h"

TfrmEdit::TfrmEdit(QWidget *Owner) : QWidget(Owner, Qt::Window) {
  setObjectName(QStringLiteral("frmEdit"));
}

// A freed window leaves the registry of open windows.
TfrmEdit::~TfrmEdit() {
  if (zkDefs && zkDefs->Forms()) zkDefs->Forms()->Delete(this);
}
