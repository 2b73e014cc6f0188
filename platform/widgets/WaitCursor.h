#pragma once
// The hourglass for a scope, taken off however the scope ends (or earlier by restore()).
#include <QApplication>

class TWaitCursor {
public:
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { restore(); }
  void restore() {
    if (on_) QApplication::restoreOverrideCursor();
    on_ = false;
  }
  Q_DISABLE_COPY(TWaitCursor)

private:
  bool on_ = true;
};
