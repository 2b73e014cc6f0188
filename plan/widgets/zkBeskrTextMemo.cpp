#include "plan/widgets/zkBeskrTextMemo.h"

#include <QPlainTextEdit>

QString TzkBeskrTextMemo::Check(TzkBeskrText &BeskrText, QPlainTextEdit *Memo) {
  const QString msg = BeskrText.CheckText(Memo ? Memo->toPlainText() : QString());
  if (!msg.isEmpty() && Memo) Memo->setFocus();
  return msg;
}
