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
