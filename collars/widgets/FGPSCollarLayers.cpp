#include "collars/widgets/FGPSCollarLayers.h"

#include "platform/Questions.h"

#include <QListWidget>
#include <QVBoxLayout>

TfrmGPSCollarLayers::TfrmGPSCollarLayers(QWidget *Owner) : QDialog(Owner) {
  setObjectName(QStringLiteral("frmGPSCollarLayers"));
  setWindowTitle(QStringLiteral("Halsbandsfiler"));
  lbFiles = new QListWidget(this);
  lbFiles->setObjectName(QStringLiteral("lbFiles"));
  (new QVBoxLayout(this))->addWidget(lbFiles);
}

void TfrmGPSCollarLayers::AddStrings(const QStringList &lstFiles) { lbFiles->addItems(lstFiles); }

QStringList TfrmGPSCollarLayers::Files() const {
  QStringList files;
  for (int i = 0; i < lbFiles->count(); ++i) files << lbFiles->item(i)->text();
  return files;
}

std::function<int(TfrmGPSCollarLayers &)> &TfrmGPSCollarLayers::ModalRunner() {
  static std::function<int(TfrmGPSCollarLayers &)> runner = [](TfrmGPSCollarLayers &frm) {
    return frm.exec() == QDialog::Accepted ? int(mrOk) : int(mrCancel);
  };
  return runner;
}

int TfrmGPSCollarLayers::ShowModal() { return ModalRunner()(*this); }
