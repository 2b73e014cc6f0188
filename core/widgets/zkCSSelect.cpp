/*
 * Lets the user pick a reference system by EPSG code, on one panel that moves between windows.
 * Radio clicks, the dialog's result and calls from outside all go through SetCSSelectEPSG, which
 * keeps the code, the radio buttons and the button in step and then calls OnRefSysChange. LendTo
 * and GiveBack re-parent the panel and swap its captions but leave the chosen code alone, so it
 * carries over from one borrower to the next.
 */
#include "core/widgets/zkCSSelect.h"

#include "kit/GisCS.h"
#include "kit/widgets/GisControlCSSystem.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TzkCSSelectPanel::TzkCSSelectPanel(QWidget *home) : QWidget(home), home_(home) {
  setObjectName(QStringLiteral("panCSSelect"));
  hdrCSSelectRefSys = new QLabel(QStringLiteral("Referenssystem:"), this);
  hdrCSSelectRefSys->setObjectName(QStringLiteral("hdrCSSelectRefSys"));
  rbCSSelectSweRef99 = new QRadioButton(QStringLiteral("SweRef 99 TM"), this);
  rbCSSelectSweRef99->setObjectName(QStringLiteral("rbCSSelectSweRef99"));
  rbCSSelectRT90 = new QRadioButton(QStringLiteral("RT90"), this);
  rbCSSelectRT90->setObjectName(QStringLiteral("rbCSSelectRT90"));
  rbCSSelectOther = new QRadioButton(QStringLiteral("Annat"), this);
  rbCSSelectOther->setObjectName(QStringLiteral("rbCSSelectOther"));
  btnCSSelect = new QPushButton(QStringLiteral("Välj"), this);
  btnCSSelect->setObjectName(QStringLiteral("btnCSSelect"));
  btnCSSelect->setEnabled(false);

  auto *row = new QHBoxLayout(this);
  row->addWidget(hdrCSSelectRefSys);
  row->addWidget(rbCSSelectSweRef99);
  row->addWidget(rbCSSelectRT90);
  row->addWidget(rbCSSelectOther);
  row->addWidget(btnCSSelect, 1);

  // Connected to clicked, which setChecked does not emit, so SetCSSelectEPSG can check a button
  // without coming back through radioClicked.
  for (QRadioButton *rb : {rbCSSelectSweRef99, rbCSSelectRT90, rbCSSelectOther})
    connect(rb, &QRadioButton::clicked, this, &TzkCSSelectPanel::radioClicked);
  connect(btnCSSelect, &QPushButton::clicked, this, &TzkCSSelectPanel::buttonClicked);
}

QString TzkCSSelectPanel::wktName(int epsg) { return TGIS_CSFactory::ByEPSG(epsg)->WKT(); }

void TzkCSSelectPanel::SetCSSelectEPSG(int Value) {
  if (FbInCSSelectEPSGSetting) return;
  FbInCSSelectEPSGSetting = true;
  const int old = FiCSSelectEPSG;
  FiCSSelectEPSG = Value;
  if (Value == 2400)
    rbCSSelectRT90->setChecked(true);
  else if (Value == 3006)
    rbCSSelectSweRef99->setChecked(true);
  else
    rbCSSelectOther->setChecked(true);
  // Comes after the radio buttons are set, since the caption and the enabled state are read from
  // them.
  buttonCaptionShow();
  btnCSSelect->setEnabled(rbCSSelectOther->isChecked());
  if (OnRefSysChange) {
    // The guard must drop even when the handler throws.
    struct Clear {
      bool &flag;
      ~Clear() { flag = false; }
    } clear{FbInCSSelectEPSGSetting};
    OnRefSysChange(old, Value);
    return;
  }
  FbInCSSelectEPSGSetting = false;
}

// The third choice names no system by itself, so it only unlocks the button; the code changes once
// the dialog returns one. From 3006, a click on it leaves FiCSSelectEPSG at 3006 and
// OnRefSysChange uncalled.
void TzkCSSelectPanel::radioClicked() {
  if (rbCSSelectSweRef99->isChecked()) {
    SetCSSelectEPSG(3006);
  } else if (rbCSSelectRT90->isChecked()) {
    SetCSSelectEPSG(2400);
  } else if (rbCSSelectOther->isChecked()) {
    buttonCaptionShow();
    btnCSSelect->setEnabled(true);
  }
}

void TzkCSSelectPanel::buttonCaptionShow() {
  if (!FsButtonCaption.isEmpty())
    btnCSSelect->setText(FsButtonCaption);
  else if (rbCSSelectRT90->isChecked())
    btnCSSelect->setText(rbCSSelectRT90->text());
  else if (rbCSSelectSweRef99->isChecked())
    btnCSSelect->setText(rbCSSelectSweRef99->text());
  else
    btnCSSelect->setText(wktName(FiCSSelectEPSG));
}

void TzkCSSelectPanel::captionsSet(const TzkCSSelectCaptions &captions) {
  hdrCSSelectRefSys->setText(captions.Header);
  hdrCSSelectRefSys->setHidden(captions.Header.isEmpty());
  rbCSSelectSweRef99->setText(captions.SweRef99);
  rbCSSelectRT90->setText(captions.RT90);
  rbCSSelectOther->setText(captions.Other);
  FsButtonCaption = captions.Button;
  buttonCaptionShow();
}

// A code picked in the dialog takes the same path as a radio click: 3006 checks the SweRef 99
// button and disables this one again. No result leaves the choice as it was.
void TzkCSSelectPanel::buttonClicked() {
  if (const std::optional<int> chosen = TGIS_ControlCSSystem::Execute(window(), FiCSSelectEPSG))
    SetCSSelectEPSG(*chosen);
}

void TzkCSSelectPanel::LendTo(QWidget *host, const std::optional<TzkCSSelectCaptions> &captions) {
  if (!host || parentWidget() == host) return;
  if (captions) {
    // Saved only on the first loan with captions: when the panel passes straight from one borrower
    // to another, the texts on it are the first borrower's. The empty button caption lets the
    // button name the chosen system again.
    if (!FOwnCaptions)
      FOwnCaptions = TzkCSSelectCaptions{hdrCSSelectRefSys->text(), rbCSSelectSweRef99->text(), rbCSSelectRT90->text(),
                                         rbCSSelectOther->text(), QString()};
    captionsSet(*captions);
  } else if (FOwnCaptions) {
    captionsSet(*FOwnCaptions);
    FOwnCaptions.reset();
  }
  setParent(host);
  if (!host->layout()) {
    auto *fill = new QVBoxLayout(host);
    fill->setContentsMargins(0, 0, 0, 0);
  }
  host->layout()->addWidget(this);
  // Changing a widget's parent hides it, so it must be shown again.
  show();
}

void TzkCSSelectPanel::GiveBack(QWidget *onlyFrom) {
  QWidget *host = parentWidget();
  // A window that gives back late cannot take the panel from the one that has borrowed it since.
  if (onlyFrom && host != onlyFrom) return;
  if (host == home_) return;
  if (FOwnCaptions) {
    captionsSet(*FOwnCaptions);
    FOwnCaptions.reset();
  }
  if (host && host->layout()) host->layout()->removeWidget(this);
  // Back home rather than parentless, so that the borrower's destruction cannot take it along.
  setParent(home_);
  if (home_) {
    if (home_->layout()) home_->layout()->addWidget(this);
    show();
  }
}
