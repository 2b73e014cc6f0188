/*
 * Serves HTTP from a thread of its own: each request is read whole, logged, answered by the
 * handler of its path, and then sent at once, trickled out, or parked while its path is held. The
 * test's thread and the server's thread share the routes, the request log, the held prefixes and
 * the list of sent answers under one mutex. Sockets and parked answers belong to the server's
 * thread, so other threads reach them through blocking queued calls.
 */
#include "HttpFixture.h"

#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <limits>

namespace mirvalo::test {

// "a=1&b&c=x+y" gives a with "1", b with a null value and c with "x y". Only the first '=' splits,
// so "k=a=b" has the value "a=b". A plus is turned into a space before percent decoding, which
// keeps an encoded "%2B" a plus.
QList<QPair<QString, QString>> HttpFixture::Request::Form() const {
  QList<QPair<QString, QString>> fields;
  for (const QByteArray &part : Body.split('&')) {
    if (part.isEmpty()) continue;
    const int eq = part.indexOf('=');
    auto decode = [](QByteArray b) { return QString::fromUtf8(QByteArray::fromPercentEncoding(b.replace('+', ' '))); };
    fields.append({decode(eq < 0 ? part : part.left(eq)), eq < 0 ? QString() : decode(part.mid(eq + 1))});
  }
  return fields;
}

QString HttpFixture::Request::FormValue(const QString &name) const {
  // The first field of the name wins. A field without a value gives an empty string that is not
  // null, so null means only that the field is absent.
  for (const auto &f : Form())
    if (f.first == name) return f.second.isNull() ? QStringLiteral("") : f.second;
  return {};
}

struct HttpFixture::Private {
  mutable QMutex mutex;
  QMap<QString, Handler> routes;
  QList<Request> requests;
  QStringList held;                 // path prefixes whose answers wait
  QList<QString> answered;          // path of every answer sent
  QThread thread;
  QTcpServer *server = nullptr;
  quint16 port = 0;
  std::atomic<qint64> keepBodies{std::numeric_limits<qint64>::max()};

  // Answers waiting for a release; only touched on the server's thread.
  struct Waiting {
    QPointer<QTcpSocket> socket;
    QString path;
    Response response;
  };
  QList<Waiting> waiting;

  Response answer(const Request &req) {
    Handler h;
    {
      QMutexLocker lock(&mutex);
      requests.append(req);
      // The handler is copied under the lock and called after it is let go, so it may itself use
      // Route or Requests without a deadlock. Requests for unknown paths are logged too.
      h = routes.value(req.Url.path());
    }
    if (!h) return Response{404, "text/plain", "not found"};
    return h(req);
  }

  bool isHeld(const QString &path) const {
    QMutexLocker lock(&mutex);
    for (const QString &prefix : held)
      if (path.startsWith(prefix)) return true;
    return false;
  }

  void send(QTcpSocket *socket, const QString &path, const Response &r) {
    {
      QMutexLocker lock(&mutex);
      // Counted before the first byte is written, so a client that has its answer finds it counted
      // already. A trickled answer counts from its headers on.
      answered.append(path);
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(r.Status) + " X\r\n";
    out += "Content-Type: " + r.ContentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(r.Body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    if (r.TrickleMs <= 0) {
      socket->write(out + r.Body);
      socket->disconnectFromHost();
      return;
    }
    socket->write(out);
    const int pieces = std::max(1, r.TricklePieces);
    // Rounded up, so the last piece may be short and there may be fewer pieces than asked: 25
    // bytes in 10 pieces makes 3 bytes each, sent as eight threes and a one.
    const qsizetype size = (r.Body.size() + pieces - 1) / pieces;
    auto rest = std::make_shared<QByteArray>(r.Body);
    // A child of the socket, so the trickling ends with the connection when the client leaves
    // early.
    auto *timer = new QTimer(socket);
    QObject::connect(timer, &QTimer::timeout, socket, [socket, rest, size, timer] {
      socket->write(rest->left(size));
      rest->remove(0, size);
      if (!rest->isEmpty()) return;
      timer->stop();
      socket->disconnectFromHost();
    });
    timer->start(r.TrickleMs);
  }

  // Sends the waiting answers that release says may go; drops those whose client has left.
  void sendWaiting(const std::function<bool(const Waiting &)> &release) {
    QList<Waiting> still;
    for (const Waiting &w : std::as_const(waiting)) {
      if (!w.socket) continue;
      if (release(w)) send(w.socket, w.path, w.response);
      else still.append(w);
    }
    waiting = still;
  }

  void serve(QTcpSocket *socket) {
    auto buffer = std::make_shared<QByteArray>();
    auto skipped = std::make_shared<qint64>(-1);  // bytes of a body not kept, once counting
    // Data arrives in chunks of any size, so this runs again for each one and parses the head
    // afresh until the body is complete. The "answered" property stops a second answer on the same
    // connection.
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer, skipped] {
      if (*skipped >= 0) *skipped += socket->skip(socket->bytesAvailable());
      else buffer->append(socket->readAll());
      const int end = buffer->indexOf("\r\n\r\n");
      if (end < 0 || socket->property("answered").toBool()) return;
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
      // A body is answered only once all of it is here.
      const qint64 length = req.Headers.value("content-length").toLongLong();
      req.BodySize = length;
      // From here on the body is counted and thrown away. With a limit of 1000 and a length of
      // 5000, a first chunk holding 300 body bytes starts the count at 300, and the answer goes
      // when it reaches 5000. The head stays in the buffer because later calls parse it again.
      if (*skipped < 0 && length > keepBodies) {
        *skipped = buffer->size() - (end + 4);
        buffer->truncate(end + 4);
      }
      if (*skipped >= 0) {
        if (*skipped < length) return;
      } else {
        if (buffer->size() - (end + 4) < length) return;
        req.Body = buffer->mid(end + 4, length);
      }
      socket->setProperty("answered", true);
      const Response r = answer(req);
      const QString path = req.Url.path();
      // The handler has run by now, so a hold delays only the sending. The check and the parking
      // happen in one event on the server's thread; a Release queued meanwhile runs after both and
      // finds the answer.
      if (!isHeld(path)) {
        send(socket, path, r);
        return;
      }
      waiting.append(Waiting{socket, path, r});
      // Tied to the socket, so it lapses if the connection is gone first.
      QTimer::singleShot(kHungTestMs, socket, [this, socket] {
        sendWaiting([socket](const Waiting &w) { return w.socket == socket; });
      });
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  }
};

// The server is made without a parent, since an object with one cannot move to another thread. The
// blocking call returns once the port is stored, so BaseUrl can read it without the lock.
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
  // Deleted on its own thread, together with the sockets that are its children, while the event
  // loop still runs. Only then may the thread quit; a QThread must not be destroyed while running.
  QMetaObject::invokeMethod(server, [server] { delete server; }, Qt::BlockingQueuedConnection);
  d_->thread.quit();
  d_->thread.wait();
}

void HttpFixture::Route(const QString &path, const Response &response) {
  Route(path, [response](const Request &) { return response; });
}

void HttpFixture::Route(const QString &path, Handler handler) {
  QMutexLocker lock(&d_->mutex);
  // A second route for the same path replaces the first.
  d_->routes.insert(path, std::move(handler));
}

void HttpFixture::KeepBodiesUpTo(qint64 bytes) { d_->keepBodies = bytes; }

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

void HttpFixture::Hold(const QString &prefix) {
  QMutexLocker lock(&d_->mutex);
  d_->held.append(prefix);
}

// The lock is dropped before the blocking call, because isHeld takes it on the server's thread. An
// answer stays parked while another held prefix still covers its path. Calling this from a handler
// would deadlock, as the server's thread would wait for itself.
void HttpFixture::Release(const QString &prefix) {
  {
    QMutexLocker lock(&d_->mutex);
    d_->held.removeAll(prefix);
  }
  Private *d = d_.get();
  QMetaObject::invokeMethod(
      d->server, [d] { d->sendWaiting([d](const Private::Waiting &w) { return !d->isHeld(w.path); }); },
      Qt::BlockingQueuedConnection);
}

int HttpFixture::AnswerCount(const QString &path) const {
  QMutexLocker lock(&d_->mutex);
  return path.isEmpty() ? int(d_->answered.size()) : int(d_->answered.count(path));
}

} // namespace mirvalo::test
