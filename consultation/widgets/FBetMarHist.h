#pragma once
// The grazing-history window.
#include "core/widgets/zkForms.h"

#include <QWidget>

class TfrmBetMarHist : public QWidget, public TzkCloseQuery {
  Q_OBJECT
public:
  explicit TfrmBetMarHist(QWidget *Owner = nullptr);
  // Nothing here is unsaved yet: the window agrees as the shared flag stands.
  void FormCloseQuery(bool &CanClose) override { (void)CanClose; }
};
