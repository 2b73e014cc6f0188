#include "platform/LoopbackRedirect.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// A browser's request line and headers; nothing bigger is read.
constexpr qsizetype kMaxRequestBytes = 16 * 1024;

QByteArray page(int status, const QString &text) {
  const QByteArray body = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Mirvalo</title></head><body><p>" +
                          text.toHtmlEscaped().toUtf8() + "</p></body></html>";
  return "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : status == 404 ? " Not Found" : " Bad Request") +
         "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size()) +
         "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

struct TLoopbackRedirect::Private {
  QTcpServer server;
};

TLoopbackRedirect::TLoopbackRedirect() : d_(new Private) {}

TLoopbackRedirect::~TLoopbackRedirect() = default;

bool TLoopbackRedirect::Listen() {
  return d_->server.isListening() || d_->server.listen(QHostAddress::LocalHost, 0);
}

QUrl TLoopbackRedirect::RedirectUrl() const {
  return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(d_->server.serverPort()));
}

bool TLoopbackRedirect::Wait(int iTimeoutMs, const std::function<bool(const QUrlQuery &)> &Accept) {
  if (!d_->server.isListening()) return false;
  QEventLoop loop;
  bool done = false, accepted = false;
  auto serve = [&](QTcpSocket *socket) {
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    auto onData = [&, socket, buffer] {
      if (done) return;
      buffer->append(socket->readAll());
      if (buffer->size() > kMaxRequestBytes) {
        socket->abort();
        return;
      }
      const qsizetype end = buffer->indexOf("\r\n\r\n");
      if (end < 0) return;
      const QList<QByteArray> first = buffer->left(buffer->indexOf("\r\n")).split(' ');
      const QUrl target = QUrl::fromEncoded(first.value(1));
      if (first.value(0) != "GET" || target.path() != QLatin1String("/")) {
        // The browser asks for its icon and the like: not the visit waited for.
        socket->write(page(404, QString()));
        socket->disconnectFromHost();
        return;
      }
      done = true;
      accepted = Accept && Accept(QUrlQuery(target));
      socket->write(accepted ? page(200, TxtPageDone()) : page(400, TxtPageRefused()));
      socket->flush();
      socket->disconnectFromHost();
      loop.quit();
    };
    // Tied to the loop: a visit after the wait finds no one here.
    QObject::connect(socket, &QTcpSocket::readyRead, &loop, onData);
    if (socket->bytesAvailable() > 0) onData();
  };
  QObject::connect(&d_->server, &QTcpServer::newConnection, &loop, [&] {
    while (QTcpSocket *s = d_->server.nextPendingConnection()) serve(s);
  });
  // Visits that came before the wait began.
  while (QTcpSocket *s = d_->server.nextPendingConnection()) serve(s);
  QTimer::singleShot(iTimeoutMs, &loop, &QEventLoop::quit);
  // Paints and timers go on; the user's clicks wait, so nothing starts a second authorisation.
  if (!done) loop.exec(QEventLoop::ExcludeUserInputEvents);
  d_->server.disconnect(&loop);
  return accepted;
}
