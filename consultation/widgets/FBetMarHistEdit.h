#pragma once
// The grazing-history editor.
#include "core/widgets/zkForms.h"

#include <QWidget>

class TfrmBetMarHistEdit : public QWidget, public TzkCloseQuery {
  Q_OBJECT
public:
  explicit TfrmBetMarHistEdit(QWidget *Owner = nullptr);
  ~TfrmBetMarHistEdit() override;
  // Nothing here is unsaved yet: the window agrees as the shared flag stands.
  void FormCloseQuery(bool &CanClose) override { (void)CanClose; }
};
