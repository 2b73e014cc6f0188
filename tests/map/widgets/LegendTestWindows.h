#pragma once
// A registered window that counts how often the legend asks it to re-read the layers.
#include <QWidget>

class CountingWindow : public QWidget {
  Q_OBJECT
public:
  using QWidget::QWidget;
  Q_INVOKABLE void FormActivate(QObject *Sender) {
    ++activations;
    lastSender = Sender;
  }
  int activations = 0;
  QObject *lastSender = nullptr;
};
