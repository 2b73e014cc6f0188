#include "gps/widgets/FTimeAnimation.h"

#include "core/zkMessages.h"

#include <QApplication>

TfrmTimeAnimation::TfrmTimeAnimation(QWidget *Owner) : QWidget(Owner, Qt::Window) {
  setObjectName(QStringLiteral("frmTimeAnimation"));
  setWindowTitle(QStringLiteral("Animering av beteslandsindelning"));
  // A closed animation is freed: a hidden one would keep the main window from ever closing.
  setAttribute(Qt::WA_DeleteOnClose);
}

TfrmTimeAnimation *TfrmTimeAnimation::CreateAndShow(QWidget *MainForm) {
  auto *frm = new TfrmTimeAnimation(MainForm);
  frm->show();
  return frm;
}

bool TfrmTimeAnimation::CanCloseMainForm() {
  // The animation windows are windows of their own, owned by the main window.
  for (QWidget *w : QApplication::topLevelWidgets()) {
    auto *frm = qobject_cast<TfrmTimeAnimation *>(w);
    if (!frm || !frm->parentWidget()) continue;
    MessageDlgLocalized(QStringLiteral("Stäng alla fönster med ") + frm->windowTitle(), mtInformation, {mbOK});
    return false;
  }
  return true;
}
