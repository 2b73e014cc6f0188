#pragma once
// A small HTTP server on 127.0.0.1 for tests: canned answers per path, slow answers and errors.
// It runs on its own thread, so code under test may fetch from it with blocking calls too.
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
  };
  struct Response {
    int Status = 200;
    QByteArray ContentType = "text/plain";
    QByteArray Body;
    int DelayMs = 0;                        // answer after this long (a slow server)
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
  // "http://127.0.0.1:<port>"
  QString BaseUrl() const;
  QList<Request> Requests() const;
  int RequestCount(const QString &path) const;

private:
  struct Private;
  std::unique_ptr<Private> d_;
};

// Runs the event loop until pred holds or the time is up; gives pred's last value.
bool WaitUntil(const std::function<bool()> &pred, int timeoutMs);

} // namespace mirvalo::test
