/*
 * Builds a separate window whose single tab page is the home of the reference-system chooser, and
 * exposes the chooser's controls as fields of its own.
 */
#include "core/widgets/zkControlsForm.h"

#include "core/widgets/zkCSSelect.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

TfrmControls::TfrmControls(QWidget *owner) : QWidget(owner, Qt::Window) {
  setObjectName(QStringLiteral("frmControls"));

  pcLanguage = new QTabWidget(this);
  pcLanguage->setObjectName(QStringLiteral("pcLanguage"));
  tsCSSelect = new QWidget;
  tsCSSelect->setObjectName(QStringLiteral("tsCSSelect"));
  pcLanguage->addTab(tsCSSelect, QStringLiteral("tsCSSelect"));

  // The one chooser panel, lent to the windows that ask for an output system.
  panCSSelect = new TzkCSSelectPanel(tsCSSelect);
  // These point at the panel's own controls, so they reach them also while the panel is lent to
  // another window.
  hdrCSSelectRefSys = panCSSelect->hdrCSSelectRefSys;
  rbCSSelectSweRef99 = panCSSelect->rbCSSelectSweRef99;
  rbCSSelectRT90 = panCSSelect->rbCSSelectRT90;
  rbCSSelectOther = panCSSelect->rbCSSelectOther;
  btnCSSelect = panCSSelect->btnCSSelect;
  // GiveBack puts the returning panel into this layout.
  auto *page = new QVBoxLayout(tsCSSelect);
  page->addWidget(panCSSelect);
  auto *form = new QVBoxLayout(this);
  form->addWidget(pcLanguage);
}

