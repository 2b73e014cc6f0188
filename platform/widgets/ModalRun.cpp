#include "platform/widgets/ModalRun.h"

#include "platform/Exception.h"
#include "platform/Questions.h"

#include <QDialog>

void zkModalDetail::ThrowWrongScript(const char *sClass) {
  // Only a test sets scripts: its script's result type differs from the window's run.
  throw Exception(QStringLiteral("Internt fel: skriptet för %1 ger fel slags svar.").arg(QString::fromLatin1(sClass)));
}

int zkExecOkCancel(QDialog &dlg) { return dlg.exec() == QDialog::Accepted ? int(mrOk) : int(mrCancel); }
