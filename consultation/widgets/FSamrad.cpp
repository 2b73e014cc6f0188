#include "consultation/widgets/FSamrad.h"

TfrmSamrad::TfrmSamrad(QWidget *Owner) : QWidget(Owner, Qt::Window) {
  setObjectName(QStringLiteral("frmSamrad"));
}
