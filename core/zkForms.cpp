/*
 * Asks registered windows whether they may close, and removes or frees them.
 */
#include "zkForms.h"

#include <QPointer>
#include <QWidget>

#include <algorithm>

bool zkAskCloseQuery(QWidget *frm) {
  bool canClose = true;
  if (auto *q = dynamic_cast<TzkCloseQuery *>(frm)) q->FormCloseQuery(canClose);
  return canClose;
}

bool TzkForms::CanClose() {
  // A copy, since a handler may add or delete windows while the loop runs.
  const std::vector<QWidget *> items = FItems;
  for (QWidget *frm : items)
    if (frm && !zkAskCloseQuery(frm)) return false;
  return true;
}

void TzkForms::Delete(QWidget *frm) {
  auto it = std::find(FItems.begin(), FItems.end(), frm);
  if (it != FItems.end()) FItems.erase(it);
}

void TzkForms::ReleaseAll() {
  // Each guarded pointer turns null if deleting another window destroys its widget, which prevents
  // a second delete.
  std::vector<QPointer<QWidget>> items(FItems.begin(), FItems.end());
  FItems.clear();
  for (const QPointer<QWidget> &frm : items) delete frm.data();
}
