#include "consultation/widgets/FBetMarHist.h"

TfrmBetMarHist::TfrmBetMarHist(QWidget *Owner) : QWidget(Owner, Qt::Window) {
  setObjectName(QStringLiteral("frmBetMarHist"));
}
