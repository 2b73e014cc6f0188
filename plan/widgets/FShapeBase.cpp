/*
 * Common base of the dialogs that show one map shape and save changes to it. A derived window
 * creates the status bar and buttons first, because StatusSet and buttonsReadOnlySet use them
 * unchecked, and then takes a shape and sets the read-only state. Ok goes through accept to done,
 * which runs the derived ShapeSave and closes only when that succeeds. The reading and writing
 * helpers share one pattern: they return false and leave the reason in the status bar, so a
 * ShapeSave can stop at the first refusal.
 */
#include "plan/widgets/FShapeBase.h"

#include "core/widgets/zkDefsWindows.h"
#include "core/zkDefs.h"
#include "plan/zkRBPDefs.h"
#include "kit/GisShape.h"
#include "plan/widgets/zkCodeTablesCtrls.h"
#include "plan/widgets/zkPlanFormCtrls.h"
#include "plan/zkBeskrText.h"
#include "plan/zkCodeTables.h"
#include "plan/zkPlanForm.h"
#include "platform/Exception.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>

#include <algorithm>

TfrmShapeBase::TfrmShapeBase(QWidget *Owner, Qt::WindowFlags Flags, bool bZoomTakenOnly)
    : QDialog(Owner, Flags), FbZoomTakenOnly(bZoomTakenOnly) {}

QHBoxLayout *TfrmShapeBase::buttonsCreate(QWidget *Parent, QWidget *RowOwner) {
  btnSave = zkNewButton(Parent, QStringLiteral("btnSave"), QStringLiteral("&Ok"));
  btnCancel = zkNewButton(Parent, QStringLiteral("btnCancel"), QStringLiteral("&Avbryt"));
  btnBlink = zkNewButton(Parent, QStringLiteral("btnBlink"), QStringLiteral("Blinka i kartan"));
  btnZoomTo = zkNewButton(Parent, QStringLiteral("btnZoomTo"), QStringLiteral("Zooma till"));
  // Push buttons in a dialog are auto-default, so Enter could press one that Qt picks. With that
  // off, only a button given setDefault answers Enter.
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

QGridLayout *TfrmShapeBase::changeInfoGrid(QLabel *lblDate, QLabel *lblUser, QLabel *lblServerID) {
  auto *info = new QGridLayout;
  zkGridCaptioned(info, this, 0, 0, QStringLiteral("lblChangeCaption"), QStringLiteral("Skapad/ändrad:"), lblDate);
  info->addWidget(lblUser, 0, 2);
  zkGridCaptioned(info, this, 1, 0, QStringLiteral("lblServerIDCaption"), QStringLiteral("Server-ID:"), lblServerID);
  info->setColumnStretch(2, 1);
  return info;
}

void TfrmShapeBase::shapeTake(TGIS_Shape *Value) {
  StatusSet({});
  FShape = Value;
  // The handle turns null when the layer is freed, which the plain FShape pointer cannot show; -1
  // as id means that no shape is taken.
  FCurrentLayer = TGIS_LayerHandle(FShape ? FShape->Layer() : nullptr);
  FCurrentUId = FShape ? int64_t(FShape->Uid()) : -1;
}

void TfrmShapeBase::buttonsReadOnlySet() {
  btnSave->setEnabled(!FbReadOnly);
  btnCancel->setDefault(FbReadOnly);
  // Ok is never the default button, so Enter cannot save by accident while the user moves through
  // the fields.
  btnSave->setDefault(false);
}

void TfrmShapeBase::readOnlyTake(bool Value) {
  FbReadOnly = Value;
  TzkDefsWindows::FormReadOnlySet(this, FbReadOnly);
  buttonsReadOnlySet();
}

void TfrmShapeBase::serverIdTake(QLabel *Label, int iUnreadable) {
  bool ok = false;
  // An id of 17 is kept. One that is 0 or below, or unreadable with iUnreadable at 0, goes on to
  // ask the layer for a new id.
  FiServerId = zkWholeNumber(field(QStringLiteral("ID")), &ok);
  if (!ok) FiServerId = iUnreadable;
  // Asked now, written only by a save.
  if (FiServerId <= 0 && currentLayer() && zkRBPDefs) FiServerId = zkRBPDefs->ServerIdNew(currentLayer());
  Label->setText(FiServerId <= 0 ? QStringLiteral("Ej replikerad") : QString::number(FiServerId));
}

void TfrmShapeBase::beskrTextCreate(const QString &sField) {
  FBeskrText = new TzkBeskrText(this);
  FBeskrText->SetFldBaseName(sField);
  FBeskrText->SetDisplayName(QStringLiteral("Beskrivning"));
}

// Reaches only the controls that exist now, so it belongs after the window is built. The ancestor
// test also leaves out a memo's inner widgets, such as its viewport.
void TfrmShapeBase::enterFilterInstall() {
  const QList<QPlainTextEdit *> memos = findChildren<QPlainTextEdit *>();
  for (QWidget *w : findChildren<QWidget *>())
    if (std::none_of(memos.begin(), memos.end(), [w](QPlainTextEdit *m) { return m == w || m->isAncestorOf(w); }))
      w->installEventFilter(this);
}

void TfrmShapeBase::stampsHover(QObject *Watched, QEvent *Event, QLabel *Label, const QStringList &Fields) {
  if (Watched != Label) return;
  // The arg call with four texts fills all places in one pass, so a user name containing "%3" is
  // not itself filled in.
  if (Event->type() == QEvent::Enter)
    StatusSet(QStringLiteral("Skapad: %1/%2  Ändrad: %3/%4")
                  .arg(field(Fields.value(0)), field(Fields.value(1)), field(Fields.value(2)), field(Fields.value(3))));
  else if (Event->type() == QEvent::Leave)
    StatusSet({});
}

bool TfrmShapeBase::nameRead(QString &sName) {
  sName = FedtName->text().trimmed();
  if (!sName.isEmpty()) return true;
  StatusSet(QStringLiteral("Namn måste anges ..."));
  FedtName->setFocus();
  return false;
}

// Check appends to sBetesTyp, so it must come in empty: boxes giving 3, nothing and 7 make "3 7".
// Combos must hold at least one box, since front() is used for the focus.
bool TfrmShapeBase::betesTypRead(const QList<QComboBox *> &Combos, QString &sBetesTyp) {
  TzkBetesTyper *bt = zkRBPDefs->BetesTyper();
  for (QComboBox *cmb : Combos)
    if (const QString msg = TzkCodeTablesCtrls::Check(*bt, cmb, sBetesTyp); !msg.isEmpty()) {
      StatusSet(msg);
      return false;
    }
  if (sBetesTyp.isEmpty()) {
    StatusSet(QStringLiteral("Renbetestyp måste anges"));
    Combos.front()->setFocus();
    return false;
  }
  return true;
}

bool TfrmShapeBase::saveSkipped() {
  StatusSet({});
  return FbReadOnly || !isVisible() || !FShape;
}

bool TfrmShapeBase::recordWrite(const QString &sGone, const std::function<void(TGIS_Shape &)> &Write) {
  try {
    TGIS_Shape *shp = FShape->MakeEditable();
    if (!shp) throw Exception(sGone + QStringLiteral(" finns inte längre i sitt lager"));
    // Taken over before Write runs, so after a failed Write the window stays on the editable copy
    // and the next try goes on from there.
    FShape = shp;
    Write(*shp);
    return true;
  } catch (const std::exception &e) {
    StatusSet(zkSaveFailText(e));
    return false;
  }
}

bool TfrmShapeBase::enterMovesFocus(QEvent *Event) {
  if (Event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<QKeyEvent *>(Event)->key();
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  focusNextChild();
  return true;
}

bool TfrmShapeBase::eventFilter(QObject *Watched, QEvent *Event) {
  // Returning true keeps the key press from the control and from the dialog, so a default button
  // is not pressed either.
  if (enterMovesFocus(Event)) return true;
  return QDialog::eventFilter(Watched, Event);
}

void TfrmShapeBase::showEvent(QShowEvent *Event) {
  QDialog::showEvent(Event);
  if (!FedtName) return;
  if (FbReadOnly) {
    // Clears the child that would get the keyboard when the window becomes active.
    if (QWidget *w = focusWidget()) w->clearFocus();
    FedtName->deselect();
  } else {
    FedtName->setFocus();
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

// An enabled Ok stands for an editable window. close() sends a close event, which QDialog by
// default turns into a reject, so neither way saves.
void TfrmShapeBase::btnCancelClick() {
  if (btnSave->isEnabled())
    reject();
  else
    close();
}

void TfrmShapeBase::btnBlinkClick() {
  // The layer is tested before FShape is used, since a shape does not outlive its layer.
  if (FShape && currentLayer() && FCurrentUId >= 0 && zkDefs) zkDefsWindows(zkDefs).ShapeBlink(FShape);
}

void TfrmShapeBase::btnZoomToClick() {
  // Without FbZoomTakenOnly a shape is enough, so one that belongs to no layer can be zoomed to as
  // well.
  if (FShape && (!FbZoomTakenOnly || (currentLayer() && FCurrentUId >= 0))) zkShapeZoomTo(*FShape);
}

void TfrmShapeBase::done(int r) {
  // Closing with OK saves first; a refused save keeps the window open with the input.
  if (r == QDialog::Accepted && !ShapeSave()) return;
  QDialog::done(r);
  // Runs after a cancel as well as after a saved Ok, when the dialog's result is already set.
  closedAfterDone();
}
