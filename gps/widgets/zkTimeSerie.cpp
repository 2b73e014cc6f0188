#include "gps/widgets/zkTimeSerie.h"

TfrmTimeSerie::TfrmTimeSerie(QWidget *Owner) : QWidget(Owner, Qt::Tool) {
  setObjectName(QStringLiteral("frmTimeSerie"));
}

TzkTimeSerie::TzkTimeSerie(QObject *Owner) : QObject(Owner), FForm(new TfrmTimeSerie) {}

TzkTimeSerie::~TzkTimeSerie() { delete FForm.data(); }

void TzkTimeSerie::Show() {
  if (FForm) FForm->show();
}

void TzkTimeSerie::Hide() {
  FMode = tsStopped;
  if (FForm) FForm->hide();
}
