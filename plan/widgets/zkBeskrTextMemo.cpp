// The description's check on the window's edit.
#include "plan/zkBeskrText.h"

#include <QPlainTextEdit>

QString TzkBeskrText::Check() {
  const QString msg = CheckText(FMemo ? FMemo->toPlainText() : QString());
  if (!msg.isEmpty() && FMemo) FMemo->setFocus();
  return msg;
}
