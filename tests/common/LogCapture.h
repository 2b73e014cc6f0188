#pragma once
// The warnings (with withInfo the notes too) logged in a scope; the process's previous message
// handler comes back at the end.
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace mirvalo::test {

class LogCapture {
public:
  explicit LogCapture(bool withInfo = false) : previous_(qInstallMessageHandler(&LogCapture::handle)) {
    lines().clear();
    info() = withInfo;
  }
  ~LogCapture() {
    qInstallMessageHandler(previous_);
    info() = false;
  }
  LogCapture(const LogCapture &) = delete;
  LogCapture &operator=(const LogCapture &) = delete;
  static QStringList &lines() {
    static QStringList l;
    return l;
  }

private:
  static bool &info() {
    static bool on = false;
    return on;
  }
  static void handle(QtMsgType type, const QMessageLogContext &, const QString &msg) {
    if (type == QtWarningMsg || (info() && type == QtInfoMsg)) lines() << msg;
  }
  QtMessageHandler previous_;
};

} // namespace mirvalo::test
