#pragma once
// The hourglass for a stretch of work in the models, taken off however it ends. Without a GUI
// application (a test, a command-line run) there is no cursor and nothing is set.
#include <QCursor>
#include <QGuiApplication>

class THourglass {
public:
  THourglass() : on_(qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr) {
    if (on_) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  }
  ~THourglass() {
    if (on_) QGuiApplication::restoreOverrideCursor();
  }
  Q_DISABLE_COPY(THourglass)

private:
  bool on_;
};
