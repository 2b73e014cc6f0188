#include "gps/widgets/FVideoFrames.h"

TfrmVideoFrames::TfrmVideoFrames(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmVideoFrames"));
  setWindowTitle(QStringLiteral("Skärminspelning till film"));
}
