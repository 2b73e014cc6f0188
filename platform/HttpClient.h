#pragma once
// HTTP(S) GET and POST over libcurl for the map kit's web layers, the plan server and other
// fetchers.
//
// Every request checks the server's certificate and host name, sends a neutral User-Agent, follows
// at most a few redirects (http and https only) and gives up after its time-outs. HttpGet blocks and
// is meant for worker threads; THttpClient runs requests on its own worker threads and reports each
// answer through a signal on the thread that owns the client, so the UI thread never waits.
//
// Credentials: HTTP basic authentication comes only from the credential hook, asked per request
// with the address (without user info). Secrets are never put into an address, a cache key or an
// error text; they are sent only over https, or to the loopback host (test servers).
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

struct THttpRequest {
  QUrl Url;
  QList<QPair<QByteArray, QByteArray>> Headers;
  int ConnectTimeoutMs = 15000;
  int TimeoutMs = 60000;
  // Answers larger than this fail (protects memory against endless bodies).
  qint64 MaxBytes = 256ll * 1024 * 1024;
  // Empty for GET; "POST" sends Body with Headers' Content-Type (the POST helpers below fill both).
  QByteArray Method;
  QByteArray Body;
  int MaxRedirects = 5;
  // A PEM file of certificate authorities trusted besides the system's roots, for a server whose
  // certificate its owner signed. Empty: the system's roots alone.
  QString CaFile;
  // Above 0: a transfer that moves no byte for this long, in either direction, fails as a
  // Timeout; TimeoutMs 0 then sets no bound on the whole transfer (large uploads and downloads).
  int StallTimeoutMs = 0;
  // Progress of a waiting request, called on the waiting thread with the bytes sent and received so
  // far and their announced totals (0 when unknown); answering true cancels the request.
  std::function<bool(qint64 sent, qint64 sendTotal, qint64 received, qint64 receiveTotal)> OnProgress;
  // When set, a successful (2xx) answer goes piece by piece to this instead of into Body, without
  // MaxBytes; it runs on the transfer's thread, and answering false fails the transfer. Other
  // answers still come in Body, for their error texts.
  std::function<bool(const char *data, qint64 size)> OnData;
};

// One field of a POST form. Raw: the value is already percent-encoded and goes as it is (urlencoded
// forms only). FileName (multipart only) sends the value as a file part of ContentType.
struct THttpFormField {
  THttpFormField() = default;
  THttpFormField(QString name, QByteArray value, bool raw = false)
      : Name(std::move(name)), Value(std::move(value)), Raw(raw) {}
  QString Name;
  QByteArray Value;
  bool Raw = false;
  QString FileName;
  QByteArray ContentType;
};

// What kind of failure a transfer met, for callers that word it in the user's language (None: no
// failure, or one none of these names; Error says why).
// Certificate: the server's certificate or host name did not check out.
// TooLarge: the answer passed the request's MaxBytes; NotStored: the request's OnData refused it;
// BadAddress: the address is not one the client sends to (not http(s), user info in it, or
// credentials over plain http).
enum class THttpFailure { None, HostNotFound, NoConnection, Timeout, Certificate, Status, TooLarge, NotStored, BadAddress, Other };

struct THttpResponse {
  // True for a completed transfer with an HTTP status below 400.
  bool Ok = false;
  int Status = 0;                 // HTTP status; 0 when no answer arrived
  QByteArray ContentType;         // e.g. "image/png"
  QByteArray Body;
  bool Cancelled = false;
  // Why the request failed, naming the host but never the query or user info.
  QString Error;
  THttpFailure Failure = THttpFailure::None;
};

// Gives user name and password for an address; false when it has none. Called on the thread that
// issues the request, so it must be thread-safe when requests come from worker threads.
using THttpCredentialHook = std::function<bool(const QUrl &url, QString &user, QString &password)>;
void HttpSetCredentialHook(THttpCredentialHook hook);

// The User-Agent sent with every request.
QByteArray HttpUserAgent();

// libcurl's global set-up, done once in the process for the HTTP and the FTP client.
void CurlGlobalInit();

// Whether the address names the loopback host (where plain http may carry secrets: test servers).
bool HttpIsLoopback(const QUrl &url);

// The address as safe to show: scheme, host, port and path, without user info or query.
QString HttpDisplayUrl(const QUrl &url);

// Blocking GET; cancel (may be null) aborts the transfer when it turns true.
THttpResponse HttpGet(const THttpRequest &request, const std::atomic<bool> *cancel = nullptr);

// GET on a worker thread while this thread keeps handling its events except user input (paints
// and timers go on), for answers a caller must have before it goes on, such as capabilities.
THttpResponse HttpGetWaiting(const THttpRequest &request);

// POST of an "application/x-www-form-urlencoded" form (contentType names its charset when given) or
// of a "multipart/form-data" form, on a worker thread while this thread keeps handling its events
// except user input, as HttpGetWaiting; the same checks, caps and time-outs as a GET.
THttpResponse HttpPostFormWaiting(THttpRequest request, const QList<THttpFormField> &fields,
                                  const QByteArray &contentType = "application/x-www-form-urlencoded");
THttpResponse HttpPostMultipartWaiting(THttpRequest request, const QList<THttpFormField> &fields);
// POST of a body as it stands, waiting as those do; an empty content type sends none at all.
THttpResponse HttpPostWaiting(THttpRequest request, const QByteArray &body, const QByteArray &contentType);
// The bodies those two send; the multipart one gives its content type with the boundary.
QByteArray HttpFormEncode(const QList<THttpFormField> &fields);
QByteArray HttpMultipartEncode(const QList<THttpFormField> &fields, QByteArray &contentType);

// Asynchronous GETs on worker threads; Finished arrives on the client's thread.
class THttpClient : public QObject {
  Q_OBJECT
public:
  explicit THttpClient(QObject *parent = nullptr, int maxParallel = 4);
  // Cancels what is still running and waits for the workers to stop.
  ~THttpClient() override;

  // Starts a request and gives its id (from 1).
  quint64 Get(const THttpRequest &request);
  // Cancels every running request; their Finished still arrive, with Cancelled set.
  void CancelAll();
  // Requests started and not yet finished.
  int Pending() const;

signals:
  void Finished(quint64 id, const THttpResponse &response);

private:
  struct Private;
  std::unique_ptr<Private> d_;
};

Q_DECLARE_METATYPE(THttpResponse)
