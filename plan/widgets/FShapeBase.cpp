#include "plan/widgets/FShapeBase.h"

#include "core/widgets/zkDefsWindows.h"
#include "core/zkDefs.h"
#include "kit/GisShape.h"
#include "plan/zkPlanForm.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>

TfrmShapeBase::TfrmShapeBase(QWidget *Owner, Qt::WindowFlags Flags, bool bZoomTakenOnly)
    : QDialog(Owner, Flags), FbZoomTakenOnly(bZoomTakenOnly) {}

QHBoxLayout *TfrmShapeBase::buttonsCreate(QWidget *Parent, QWidget *RowOwner) {
  btnSave = new QPushButton(QStringLiteral("&Ok"), Parent);
  btnSave->setObjectName(QStringLiteral("btnSave"));
  btnCancel = new QPushButton(QStringLiteral("&Avbryt"), Parent);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnBlink = new QPushButton(QStringLiteral("Blinka i kartan"), Parent);
  btnBlink->setObjectName(QStringLiteral("btnBlink"));
  btnZoomTo = new QPushButton(QStringLiteral("Zooma till"), Parent);
  btnZoomTo->setObjectName(QStringLiteral("btnZoomTo"));
  for (QPushButton *b : {btnSave, btnCancel, btnBlink, btnZoomTo}) b->setAutoDefault(false);
  auto *row = RowOwner ? new QHBoxLayout(RowOwner) : new QHBoxLayout;
  row->addWidget(btnBlink);
  row->addWidget(btnZoomTo);
  row->addStretch();
  row->addWidget(btnSave);
  row->addWidget(btnCancel);
  connect(btnSave, &QPushButton::clicked, this, &TfrmShapeBase::btnSaveClick);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmShapeBase::btnCancelClick);
  connect(btnBlink, &QPushButton::clicked, this, &TfrmShapeBase::btnBlinkClick);
  connect(btnZoomTo, &QPushButton::clicked, this, &TfrmShapeBase::btnZoomToClick);
  return row;
}

void TfrmShapeBase::statusBarCreate() {
  barStat = new QStatusBar(this);
  barStat->setObjectName(QStringLiteral("barStat"));
  barStat->setSizeGripEnabled(false);
}

void TfrmShapeBase::shapeTake(TGIS_Shape *Value) {
  FShape = Value;
  FCurrentLayer = FShape ? FShape->Layer() : nullptr;
  FCurrentUId = FShape ? int64_t(FShape->Uid()) : -1;
}

void TfrmShapeBase::buttonsReadOnlySet() {
  btnSave->setEnabled(!FbReadOnly);
  btnCancel->setDefault(FbReadOnly);
  btnSave->setDefault(false);
}

bool TfrmShapeBase::enterMovesFocus(QEvent *Event) {
  if (Event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<QKeyEvent *>(Event)->key();
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  focusNextChild();
  return true;
}

void TfrmShapeBase::focusOnShow(QLineEdit *edtName) {
  if (FbReadOnly) {
    if (QWidget *w = focusWidget()) w->clearFocus();
    edtName->deselect();
  } else {
    edtName->setFocus();
  }
}

QString TfrmShapeBase::field(const QString &sName) const {
  return FShape && FShape->FindField(sName) >= 0 ? FShape->GetFieldAsString(sName) : QString();
}

void TfrmShapeBase::StatusSet(const QString &sText) {
  if (sText.isEmpty())
    barStat->clearMessage();
  else
    barStat->showMessage(sText);
}

QString TfrmShapeBase::StatusText() const { return barStat->currentMessage(); }

void TfrmShapeBase::btnSaveClick() { accept(); }

void TfrmShapeBase::btnCancelClick() {
  if (btnSave->isEnabled())
    reject();
  else
    close();
}

void TfrmShapeBase::btnBlinkClick() {
  if (FShape && FCurrentLayer && FCurrentUId >= 0 && zkDefs) zkDefsWindows(zkDefs).ShapeBlink(FShape);
}

void TfrmShapeBase::btnZoomToClick() {
  if (FShape && (!FbZoomTakenOnly || (FCurrentLayer && FCurrentUId >= 0))) zkShapeZoomTo(*FShape);
}

void TfrmShapeBase::done(int r) {
  // Closing with OK saves first; a refused save keeps the window open with the input.
  if (r == QDialog::Accepted && !ShapeSave()) return;
  QDialog::done(r);
  closedAfterDone();
}
