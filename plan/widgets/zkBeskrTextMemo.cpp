/*
 * Checks the description typed in a memo and words the refusal for the window.
 */
#include "plan/widgets/zkBeskrTextMemo.h"

#include <QPlainTextEdit>

#include <algorithm>

QString TzkBeskrTextMemo::Check(TzkBeskrText &BeskrText, QPlainTextEdit *Memo) {
  const QString msg = BeskrText.CheckText(Memo ? Memo->toPlainText() : QString());
  if (!msg.isEmpty() && Memo) Memo->setFocus();
  return msg;
}

QString TzkBeskrTextMemo::CheckAsBeskrivning(TzkBeskrText &BeskrText, QPlainTextEdit *Memo) {
  if (Check(BeskrText, Memo).isEmpty()) return {};
  const QString text = BeskrText.AsString();
  // Counts only what the allowed number of pieces holds of this very text, so the limit named
  // follows its letters; min caps it at MaxBeskrLength.
  qsizetype room = 0;
  for (const QString &p : TzkBeskrText::Pieces(text, BeskrText.MaxBeskrLength() / TzkBeskrText::PieceLength))
    room += p.size();
  return QStringLiteral("Maximalt %1 (%2 angivna) tecken kan anges som beskrivning ...")
      .arg(std::min<qsizetype>(room, BeskrText.MaxBeskrLength()))
      .arg(text.size());
}
