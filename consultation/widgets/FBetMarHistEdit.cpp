#include "consultation/widgets/FBetMarHistEdit.h"

#include "core/zkDefs.h"

TfrmBetMarHistEdit::TfrmBetMarHistEdit(QWidget *Owner) : QWidget(Owner, Qt::Window) {
  setObjectName(QStringLiteral("frmBetMarHistEdit"));
}

// A freed window leaves the registry of open windows.
TfrmBetMarHistEdit::~TfrmBetMarHistEdit() {
  if (zkDefs && zkDefs->Forms()) zkDefs->Forms()->Delete(this);
}
