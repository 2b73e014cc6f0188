/*
 * Lets the user pick a start mode by radio button and turns the choice into a TzkStartMode.
 * Showing the window selects the button of the preset mode, and both accepting and cancelling pass
 * through done(), which reads the selection back. A caller therefore sets StartMode before
 * ShowModal and reads it afterwards.
 */
#include "mainwindow/FStartMode.h"

#include "platform/Questions.h"
#include "platform/widgets/ModalRun.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// The position here is also the button's id in FGroup, so the order must match the texts in the
// constructor: id 2 is smLastProject and reads "Öppna föregående projekt".
const TzkStartMode kItemModes[] = {smBlank, smMinBy, smLastProject, smPublicData};
}

TfrmStartMode::TfrmStartMode(QWidget *Owner) : QDialog(Owner) {
  setObjectName(QStringLiteral("frmStartMode"));
  setWindowTitle(QStringLiteral("Hur ska Mirvalo starta denna gång?"));
  // The close button is the window's own cancel: the map starts empty and the next start asks
  // again. Without it a window manager may offer a close that ends the whole program.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto *layout = new QVBoxLayout(this);
  rgStartMode = new QGroupBox(QStringLiteral(" Ange hur Mirvalo ska startas denna gång "), this);
  rgStartMode->setObjectName(QStringLiteral("rgStartMode"));
  auto *items = new QVBoxLayout(rgStartMode);
  FGroup = new QButtonGroup(this);
  const char *texts[] = {"Visa tom karta", "Lägg till Min Sameby", "Öppna föregående projekt", "Lägg till publika data"};
  for (int i = 0; i < 4; ++i) {
    auto *rb = new QRadioButton(QString::fromUtf8(texts[i]), rgStartMode);
    rb->setObjectName(QStringLiteral("rgStartModeItem%1").arg(i));
    FGroup->addButton(rb, i);
    items->addWidget(rb);
  }
  layout->addWidget(rgStartMode);
  btnOk = new QPushButton(QStringLiteral("Ok"), this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setDefault(true);
  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(btnOk, 0, Qt::AlignRight);
}

int TfrmStartMode::ItemIndex() const { return FGroup->checkedId(); }

void TfrmStartMode::SetItemIndex(int Index) {
  if (QAbstractButton *b = FGroup->button(Index)) b->setChecked(true);
}

void TfrmStartMode::FormActivate() {
  // The first item is the fallback: a preset without a button, such as smQuery, leaves it
  // selected, and Ok then yields smBlank.
  SetItemIndex(0);
  for (int i = 1; i < 4; ++i)
    if (FStartMode == kItemModes[i]) SetItemIndex(i);
}

void TfrmStartMode::FormCloseQuery(bool &CanClose) {
  const int i = ItemIndex();
  if (i >= 0 && i < 4) FStartMode = kItemModes[i];
  CanClose = true;
}

void TfrmStartMode::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  FormActivate();
}

void TfrmStartMode::done(int r) {
  // Cancelling stores the selection too, so StartMode alone does not tell that the user agreed;
  // the caller must look at the modal result first.
  bool canClose = true;
  FormCloseQuery(canClose);
  if (canClose) QDialog::done(r);
}

int TfrmStartMode::ShowModal() { return zkRunModal(*this, zkExecOkCancel); }
