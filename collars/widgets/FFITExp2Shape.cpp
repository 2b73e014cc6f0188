#include "collars/widgets/FFITExp2Shape.h"

#include "platform/Questions.h"

TfrmFITExp2Shape::TfrmFITExp2Shape(QWidget *Owner) : QDialog(Owner) {
  setObjectName(QStringLiteral("frmFITExp2Shape"));
}

std::function<int(TfrmFITExp2Shape &)> &TfrmFITExp2Shape::ModalRunner() {
  static std::function<int(TfrmFITExp2Shape &)> runner = [](TfrmFITExp2Shape &frm) {
    return frm.exec() == QDialog::Accepted ? int(mrOk) : int(mrCancel);
  };
  return runner;
}

int TfrmFITExp2Shape::ShowModal() { return ModalRunner()(*this); }
