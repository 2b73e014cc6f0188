#pragma once
// The plan editor window.
#include "core/zkForms.h"

#include <QWidget>

class TfrmEdit : public QWidget, public TzkCloseQuery {
  Q_OBJECT
public:
  explicit TfrmEdit(QWidget *Owner = nullptr);
  ~TfrmEdit() override;
  // Nothing here is unsaved yet: the window agrees as the shared flag stands.
  void FormCloseQuery(bool &CanClose) override { (void)CanClose; }
};
