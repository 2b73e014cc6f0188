#pragma once
// The consultation-area window.
#include "core/widgets/zkForms.h"

#include <QWidget>

class TfrmSamrad : public QWidget, public TzkCloseQuery {
  Q_OBJECT
public:
  explicit TfrmSamrad(QWidget *Owner = nullptr);
  // Nothing here is unsaved yet: the window agrees as the shared flag stands.
  void FormCloseQuery(bool &CanClose) override { (void)CanClose; }
};
