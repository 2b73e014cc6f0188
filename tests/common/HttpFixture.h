#pragma once
// A small HTTP server on 127.0.0.1 for tests: canned answers per path, errors, and answers held
// back until the test lets them go (a server as slow as the test needs, with no clock involved).
// It runs on its own thread, so code under test may fetch from it with blocking calls too.
#include "platform/HttpClient.h"
#include "TestSupport.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace mirvalo::test {

class HttpFixture {
public:
  struct Request {
    QByteArray Method;
    QUrl Url;                               // path and query as received
    QMap<QByteArray, QByteArray> Headers;   // names in lower case
    QByteArray Body;                        // a POST's body, whole (by its Content-Length)
    qint64 BodySize = 0;                    // its length, also when it was not kept
    // The fields of an urlencoded POST body, decoded, in the order sent.
    QList<QPair<QString, QString>> Form() const;
    // The decoded value of a form field; null when the form has none.
    QString FormValue(const QString &name) const;
  };
  struct Response {
    int Status = 200;
    QByteArray ContentType = "text/plain";
    QByteArray Body;
    // Above 0: the headers go at once and the body in TricklePieces pieces, one every TrickleMs
    // (a slow line that never falls silent for longer).
    int TrickleMs = 0;
    int TricklePieces = 10;
  };
  using Handler = std::function<Response(const Request &)>;

  HttpFixture();
  ~HttpFixture();
  HttpFixture(const HttpFixture &) = delete;
  HttpFixture &operator=(const HttpFixture &) = delete;

  // Answers requests of a path (query ignored); unknown paths get 404. Handlers run on the
  // server's thread.
  void Route(const QString &path, const Response &response);
  void Route(const QString &path, Handler handler);
  // Bodies longer than this are read and counted but not kept (Body stays empty), so that a test
  // can send a large upload cheaply.
  void KeepBodiesUpTo(qint64 bytes);
  // "http://127.0.0.1:<port>"
  QString BaseUrl() const;
  QList<Request> Requests() const;
  int RequestCount(const QString &path) const;

  // Holds back the answers to paths that start with prefix until Release(prefix). So that a test
  // whose code waits for a held answer fails rather than hangs, an answer goes anyway after
  // kHungTestMs.
  void Hold(const QString &prefix = QStringLiteral("/"));
  void Release(const QString &prefix = QStringLiteral("/"));
  // Answers sent so far, to the path or (empty) to any path.
  int AnswerCount(const QString &path = QString()) const;

private:
  struct Private;
  std::unique_ptr<Private> d_;
};

// Gives HTTP requests credentials for the scope; after it they have none again, as the program
// starts with none.
class ScopedHttpCredentials {
public:
  explicit ScopedHttpCredentials(THttpCredentialHook hook) { HttpSetCredentialHook(std::move(hook)); }
  ~ScopedHttpCredentials() { HttpSetCredentialHook({}); }
  ScopedHttpCredentials(const ScopedHttpCredentials &) = delete;
  ScopedHttpCredentials &operator=(const ScopedHttpCredentials &) = delete;
};

} // namespace mirvalo::test
