#pragma once
// The consultation editor.
#include "core/widgets/zkForms.h"

#include <QWidget>

class TfrmSamradEdit : public QWidget, public TzkCloseQuery {
  Q_OBJECT
public:
  explicit TfrmSamradEdit(QWidget *Owner = nullptr);
  ~TfrmSamradEdit() override;
  // Nothing here is unsaved yet: the window agrees as the shared flag stands.
  void FormCloseQuery(bool &CanClose) override { (void)CanClose; }
};
