#pragma once
// The one base of the program's exceptions: a message text that commands show in the message box.
// It lives in platform so that the kit and platform services can throw it too.
#include <QString>

#include <exception>

class Exception : public std::exception {
public:
  explicit Exception(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
  const QString &Message() const { return message_; }
  const char *what() const noexcept override { return utf8_.constData(); }

private:
  QString message_;
  QByteArray utf8_;
};

// The text of a caught exception: our own message, else what() (from the system's encoding).
inline QString ExceptionMessage(const std::exception &e) {
  if (const auto *own = dynamic_cast<const Exception *>(&e)) return own->Message();
  return QString::fromLocal8Bit(e.what());
}
