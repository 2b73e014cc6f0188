/*
 * Asks the open windows whether the program may close, through the close-query interface a window
 * may implement. Add wraps a window in an item with a guarded pointer, CanClose walks the items in
 * order and hides the windows that agree, and Delete drops an item but leaves its window alone.
 */
#include "core/widgets/zkForms.h"

#include "platform/Exception.h"
#include "platform/Questions.h"

#include <exception>

bool zkAskCloseQuery(QWidget *frm) {
  bool canClose = true;
  if (auto *q = dynamic_cast<TzkCloseQuery *>(frm)) q->FormCloseQuery(canClose);
  return canClose;
}

void zkFormsShowError(const QString &Msg) {
  TMessageQuestion question;
  question.DlgType = mtError;
  question.Text = Msg;
  question.Buttons = TMsgDlgButtons{mbOK};
  Questions().MessageBox(question);
}

void TzkForms::Add(QWidget *frm) { FItems.push_back(std::make_unique<TzkForm>(frm)); }

bool TzkForms::CanClose() {
  bool result = true;
  bool canCloseFlag = true;
  try {
    const int count = Count();
    // A handler may take windows out of the list: never read past its end.
    for (int i = 0; i < count && i < Count(); ++i) {
      // The guarded pointer turns null if the handler frees its own window, so the hiding below is
      // then skipped.
      QPointer<QWidget> frm = ItemsGet(i)->Form();
      auto *q = dynamic_cast<TzkCloseQuery *>(frm.data());
      if (!q || OwnsForm(frm)) continue;
      q->FormCloseQuery(canCloseFlag);
      if (!canCloseFlag)
        result = false;
      else if (frm && frm->isVisible())
        frm->hide();
    }
  } catch (const Exception &e) {
    zkFormsShowError(e.Message());
    return false;
  } catch (const std::exception &e) {
    zkFormsShowError(QString::fromLocal8Bit(e.what()));
    return false;
  }
  return result;
}

void TzkForms::Delete(QWidget *frm) {
  for (auto it = FItems.begin(); it != FItems.end(); ++it) {
    if ((*it)->Form() == frm) {
      FItems.erase(it);
      return;
    }
  }
}
