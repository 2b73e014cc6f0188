#pragma once
// A registered window that counts how often the legend asks it to re-read the layers.
#include "core/widgets/zkFormActivate.h"

#include <QWidget>

class CountingWindow : public QWidget, public TzkFormActivate {
public:
  using QWidget::QWidget;
  void FormActivate(QObject *Sender) override {
    ++activations;
    lastSender = Sender;
  }
  int activations = 0;
  QObject *lastSender = nullptr;
};
