#pragma once
// The description's check on the window's edit.
#include "plan/zkBeskrText.h"
#include "platform/widgets/QtWidgetsFwd.h"

class TzkBeskrTextMemo {
public:
  // CheckText on the memo's text (none without a memo); on a fault the memo gets the focus.
  static QString Check(TzkBeskrText &BeskrText, QPlainTextEdit *Memo);
  // The same, with the window's status text "Maximalt %d (%d angivna) tecken kan anges som
  // beskrivning ..." naming the room the text has (fewer characters where letters take two bytes).
  static QString CheckAsBeskrivning(TzkBeskrText &BeskrText, QPlainTextEdit *Memo);
};
