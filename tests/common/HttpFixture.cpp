#include "HttpFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace mirvalo::test {

struct HttpFixture::Private {
  mutable QMutex mutex;
  QMap<QString, Handler> routes;
  QList<Request> requests;
  QThread thread;
  QTcpServer *server = nullptr;
  quint16 port = 0;

  Response answer(const Request &req) {
    Handler h;
    {
      QMutexLocker lock(&mutex);
      requests.append(req);
      h = routes.value(req.Url.path());
    }
    if (!h) return Response{404, "text/plain", "not found", 0};
    return h(req);
  }

  void serve(QTcpSocket *socket) {
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
      buffer->append(socket->readAll());
      const int end = buffer->indexOf("\r\n\r\n");
      if (end < 0 || socket->property("answered").toBool()) return;
      socket->setProperty("answered", true);
      const QList<QByteArray> lines = buffer->left(end).split('\n');
      Request req;
      const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
      req.Method = first.value(0);
      req.Url = QUrl::fromEncoded(first.value(1));
      for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        if (colon > 0)
          req.Headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
      }
      const Response r = answer(req);
      QPointer<QTcpSocket> guard(socket);
      QTimer::singleShot(r.DelayMs, socket, [guard, r] {
        if (!guard) return;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(r.Status) + " X\r\n";
        out += "Content-Type: " + r.ContentType + "\r\n";
        out += "Content-Length: " + QByteArray::number(r.Body.size()) + "\r\n";
        out += "Connection: close\r\n\r\n";
        out += r.Body;
        guard->write(out);
        guard->disconnectFromHost();
      });
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  }
};

HttpFixture::HttpFixture() : d_(new Private) {
  // The server lives on its own thread; build it there and wait until it listens.
  d_->server = new QTcpServer;
  d_->server->moveToThread(&d_->thread);
  d_->thread.start();
  QTcpServer *server = d_->server;
  QMetaObject::invokeMethod(
      server,
      [this, server] {
        QObject::connect(server, &QTcpServer::newConnection, server, [this, server] {
          while (QTcpSocket *s = server->nextPendingConnection()) d_->serve(s);
        });
        server->listen(QHostAddress::LocalHost, 0);
        d_->port = server->serverPort();
      },
      Qt::BlockingQueuedConnection);
}

HttpFixture::~HttpFixture() {
  QTcpServer *server = d_->server;
  QMetaObject::invokeMethod(server, [server] { delete server; }, Qt::BlockingQueuedConnection);
  d_->thread.quit();
  d_->thread.wait();
}

void HttpFixture::Route(const QString &path, const Response &response) {
  Route(path, [response](const Request &) { return response; });
}

void HttpFixture::Route(const QString &path, Handler handler) {
  QMutexLocker lock(&d_->mutex);
  d_->routes.insert(path, std::move(handler));
}

QString HttpFixture::BaseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(d_->port); }

QList<HttpFixture::Request> HttpFixture::Requests() const {
  QMutexLocker lock(&d_->mutex);
  return d_->requests;
}

int HttpFixture::RequestCount(const QString &path) const {
  QMutexLocker lock(&d_->mutex);
  int n = 0;
  for (const auto &r : d_->requests)
    if (r.Url.path() == path) ++n;
  return n;
}

bool WaitUntil(const std::function<bool()> &pred, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

} // namespace mirvalo::test
