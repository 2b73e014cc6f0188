#include "platform/HttpClient.h"

#include "platform/EventDrain.h"

#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QThread>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QRunnable>
#include <QThreadPool>

#include <curl/curl.h>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <vector>

namespace {

QMutex g_hookMutex;
THttpCredentialHook g_hook;

struct Transfer {
  QByteArray body;
  QByteArray contentType;
  qint64 maxBytes = 0;
  bool tooLarge = false;
  const std::atomic<bool> *cancel = nullptr;
  std::function<void(qint64, qint64, qint64, qint64)> progress;
  std::function<bool(const char *, qint64)> onData;
  bool dataRefused = false;
  CURL *curl = nullptr;
  // The silence limit: the last time a byte went either way, and whether the limit ended it.
  qint64 stallMs = 0;
  std::chrono::steady_clock::time_point moved = std::chrono::steady_clock::now();
  curl_off_t upSeen = 0, downSeen = 0;
  // Every socket curl opened for the transfer and still holds, with its send queue last seen:
  // with two addresses it races two attempts and closes the loser, whichever was opened first.
  std::vector<std::pair<curl_socket_t, int>> sockets;
  bool stalled = false;
};

// An upload's bytes leave the kernel's send queue at the line's pace, long after curl has handed
// them over (the queue holds megabytes): a queue that changed is a line still busy. Once it is
// empty the wait for the answer begins.
bool sendQueueMoved(Transfer *t) {
  bool moved = false;
  for (auto &[fd, unsentSeen] : t->sockets) {
    int unsent = 0;
    if (::ioctl(fd, SIOCOUTQ, &unsent) != 0) continue;
    moved = moved || unsent != unsentSeen;
    unsentSeen = unsent;
  }
  return moved;
}

// curl names its socket only once the transfer is over, so the transfer keeps them while they live.
int onSocketOpened(void *user, curl_socket_t s, curlsocktype purpose) {
  if (purpose == CURLSOCKTYPE_IPCXN) static_cast<Transfer *>(user)->sockets.emplace_back(s, 0);
  return CURL_SOCKOPT_OK;
}

int onSocketClosed(void *user, curl_socket_t s) {
  auto &sockets = static_cast<Transfer *>(user)->sockets;
  std::erase_if(sockets, [s](const auto &kept) { return kept.first == s; });
  return ::close(s);
}

// The answer's head counts as movement too: curl reports only body bytes as received.
size_t onHeader(char *, size_t size, size_t count, void *user) {
  static_cast<Transfer *>(user)->moved = std::chrono::steady_clock::now();
  return size * count;
}

size_t onWrite(char *data, size_t size, size_t count, void *user) {
  auto *t = static_cast<Transfer *>(user);
  const size_t n = size * count;
  if (t->onData) {
    long status = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200 && status < 300) {
      if (t->onData(data, qint64(n))) return n;
      t->dataRefused = true;
      return 0;
    }
  }
  if (t->body.size() + qint64(n) > t->maxBytes) {
    t->tooLarge = true;
    return 0;
  }
  t->body.append(data, qsizetype(n));
  return n;
}

int onProgress(void *user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow) {
  auto *t = static_cast<Transfer *>(user);
  if (t->progress) t->progress(qint64(ulNow), qint64(ulTotal), qint64(dlNow), qint64(dlTotal));
  const auto now = std::chrono::steady_clock::now();
  if (ulNow != t->upSeen || dlNow != t->downSeen || (t->stallMs > 0 && sendQueueMoved(t))) {
    t->upSeen = ulNow;
    t->downSeen = dlNow;
    t->moved = now;
  } else if (t->stallMs > 0 && now - t->moved > std::chrono::milliseconds(t->stallMs)) {
    t->stalled = true;
    return 1;
  }
  return t->cancel && t->cancel->load() ? 1 : 0;
}

bool isLoopback(const QUrl &url) { return HttpIsLoopback(url); }

struct Credentials {
  bool has = false;
  QByteArray user;
  QByteArray password;
};

Credentials credentialsFor(const QUrl &url) {
  Credentials c;
  THttpCredentialHook hook;
  {
    QMutexLocker lock(&g_hookMutex);
    hook = g_hook;
  }
  if (!hook) return c;
  QString user, password;
  const QUrl bare = url.adjusted(QUrl::RemoveUserInfo);
  if (hook(bare, user, password)) {
    c.has = true;
    c.user = user.toUtf8();
    c.password = password.toUtf8();
  }
  return c;
}

THttpResponse perform(const THttpRequest &request, const Credentials &cred,
                      const std::atomic<bool> *cancel,
                      std::function<void(qint64, qint64, qint64, qint64)> progress = {}) {
  CurlGlobalInit();
  THttpResponse r;
  const QUrl url = request.Url;
  const QString where = url.host().isEmpty() ? HttpDisplayUrl(url) : url.host();
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
    r.Error = QStringLiteral("Unsupported address: %1").arg(HttpDisplayUrl(url));
    r.Failure = THttpFailure::BadAddress;
    return r;
  }
  if (!url.userInfo().isEmpty()) {
    // Secrets in an address end up in logs and caches: refuse them.
    r.Error = QStringLiteral("An address must not carry a user name or password (%1)").arg(where);
    r.Failure = THttpFailure::BadAddress;
    return r;
  }
  if (cred.has && scheme != QLatin1String("https") && !isLoopback(url)) {
    r.Error = QStringLiteral("Credentials are sent only over https (%1)").arg(where);
    r.Failure = THttpFailure::BadAddress;
    return r;
  }

  CURL *curl = curl_easy_init();
  if (!curl) {
    r.Error = QStringLiteral("Could not start an HTTP transfer");
    return r;
  }
  Transfer t;
  t.maxBytes = request.MaxBytes;
  t.cancel = cancel;
  t.progress = std::move(progress);
  t.onData = request.OnData;
  t.curl = curl;
  char errbuf[CURL_ERROR_SIZE] = {0};
  const QByteArray urlBytes = url.toEncoded();
  const QByteArray agent = HttpUserAgent();
  const QByteArray caFile = QFile::encodeName(request.CaFile);
  curl_easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, long(std::max(0, request.MaxRedirects)));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caFile.isEmpty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
  curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.constData());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(request.ConnectTimeoutMs));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(request.TimeoutMs));
  // Silence is timed here, to the millisecond, rather than by curl's low-speed check, which
  // averages over seconds and fails a line that is slow but never quiet.
  t.stallMs = std::max(0, request.StallTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onWrite);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, onSocketOpened);
  curl_easy_setopt(curl, CURLOPT_SOCKOPTDATA, &t);
  curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, onSocketClosed);
  curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, &t);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
  bool bearer = false;
  for (const auto &h : request.Headers) bearer = bearer || h.first.compare("authorization", Qt::CaseInsensitive) == 0;
  // A token of an https request never follows a redirect down to plain http.
  if (bearer && scheme == QLatin1String("https")) curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  if (cred.has) {
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
    curl_easy_setopt(curl, CURLOPT_USERNAME, cred.user.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, cred.password.constData());
    // Never hand the credentials on to another host after a redirect, nor drop to plain http.
    curl_easy_setopt(curl, CURLOPT_UNRESTRICTED_AUTH, 0L);
    if (scheme == QLatin1String("https")) curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  }
  if (request.Method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.Body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.Body.constData());
  }
  curl_slist *headers = nullptr;
  std::vector<QByteArray> headerTexts;
  for (const auto &h : request.Headers) headerTexts.push_back(h.first + ": " + h.second);
  // curl would otherwise ask for "100-continue" and wait on servers that never answer it.
  if (request.Method == "POST") headerTexts.push_back("Expect:");
  for (const auto &h : headerTexts) headers = curl_slist_append(headers, h.constData());
  if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

  const CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  char *ct = nullptr;
  curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &ct);
  if (ct) r.ContentType = QByteArray(ct).trimmed();
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);

  r.Status = int(status);
  r.Body = std::move(t.body);
  if (t.stalled) {
    r.Error = QStringLiteral("No data from %1 for %2 s").arg(where).arg(double(t.stallMs) / 1000.0);
    r.Failure = THttpFailure::Timeout;
  } else if (rc == CURLE_ABORTED_BY_CALLBACK) {
    r.Cancelled = true;
    r.Error = QStringLiteral("The request to %1 was cancelled").arg(where);
  } else if (t.tooLarge) {
    r.Error = QStringLiteral("The answer from %1 is too large").arg(where);
    r.Failure = THttpFailure::TooLarge;
  } else if (t.dataRefused) {
    r.Error = QStringLiteral("The answer from %1 could not be stored").arg(where);
    r.Failure = THttpFailure::NotStored;
  } else if (rc != CURLE_OK) {
    const QString reason = errbuf[0] ? QString::fromUtf8(errbuf) : QString::fromUtf8(curl_easy_strerror(rc));
    r.Error = rc == CURLE_OPERATION_TIMEDOUT
                  ? QStringLiteral("No answer from %1 in time").arg(where)
                  : QStringLiteral("Could not fetch from %1: %2").arg(where, reason);
    r.Failure = rc == CURLE_OPERATION_TIMEDOUT                                   ? THttpFailure::Timeout
                : rc == CURLE_COULDNT_RESOLVE_HOST || rc == CURLE_COULDNT_RESOLVE_PROXY ? THttpFailure::HostNotFound
                : rc == CURLE_COULDNT_CONNECT                                    ? THttpFailure::NoConnection
                : rc == CURLE_PEER_FAILED_VERIFICATION || rc == CURLE_SSL_CACERT_BADFILE ? THttpFailure::Certificate
                                                                                 : THttpFailure::Other;
  } else if (status >= 400) {
    r.Error = QStringLiteral("The server %1 answered HTTP %2").arg(where, QString::number(status));
    r.Failure = THttpFailure::Status;
  } else {
    r.Ok = true;
  }
  if (!r.Ok && !cred.password.isEmpty())
    r.Error.replace(QString::fromUtf8(cred.password), QStringLiteral("***"));
  return r;
}

} // namespace

void HttpSetCredentialHook(THttpCredentialHook hook) {
  QMutexLocker lock(&g_hookMutex);
  g_hook = std::move(hook);
}

void CurlGlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool HttpIsLoopback(const QUrl &url) {
  const QString host = url.host();
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  QHostAddress addr;
  return addr.setAddress(host) && addr.isLoopback();
}

QByteArray HttpUserAgent() { return QByteArrayLiteral("Mirvalo/20.0"); }

QString HttpDisplayUrl(const QUrl &url) {
  return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

THttpResponse HttpGet(const THttpRequest &request, const std::atomic<bool> *cancel) {
  return perform(request, credentialsFor(request.Url), cancel);
}

namespace {

// The worker's progress, handed to the waiting thread: one delivery queued at a time, with the
// latest figures when it runs.
struct ProgressRelay {
  std::atomic<qint64> sent{0}, sendTotal{0}, received{0}, receiveTotal{0};
  std::atomic<bool> queued{false};
  std::atomic<bool> cancel{false};
  // A handler that handles events itself would otherwise meet the next delivery inside itself.
  bool inHandler = false;
};

THttpResponse performWaiting(const THttpRequest &request) {
  const Credentials cred = credentialsFor(request.Url);
  THttpResponse result;
  ProgressRelay relay;
  QEventLoop loop;
  std::function<void(qint64, qint64, qint64, qint64)> progress;
  if (request.OnProgress) {
    QEventLoop *target = &loop;
    progress = [&relay, target, handler = request.OnProgress](qint64 s, qint64 st, qint64 r, qint64 rt) {
      const bool changed = relay.sent.exchange(s) != s || relay.sendTotal.exchange(st) != st ||
                           relay.received.exchange(r) != r || relay.receiveTotal.exchange(rt) != rt;
      if (!changed || relay.queued.exchange(true)) return;
      // Delivered while the loop lives; events still queued when it ends are dropped with it.
      QMetaObject::invokeMethod(
          target,
          [&relay, handler] {
            relay.queued = false;
            if (relay.inHandler) return;
            relay.inHandler = true;
            if (handler(relay.sent, relay.sendTotal, relay.received, relay.receiveTotal)) relay.cancel = true;
            relay.inHandler = false;
          },
          Qt::QueuedConnection);
    };
  }
  const std::atomic<bool> *cancel = request.OnProgress ? &relay.cancel : nullptr;
  std::unique_ptr<QThread> worker(QThread::create([&] { result = perform(request, cred, cancel, progress); }));
  QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
  worker->start();
  if (!worker->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  worker->wait();
  return result;
}

QByteArray quotedPartText(const QString &text) {
  // A name in a part header must not close its quotes or start a header of its own.
  QByteArray b = text.toUtf8();
  b.replace('"', "%22");
  b.replace('\r', "");
  b.replace('\n', "");
  return b;
}

} // namespace

THttpResponse HttpGetWaiting(const THttpRequest &request) {
  THttpRequest get = request;
  get.Method.clear();
  get.Body.clear();
  return performWaiting(get);
}

QByteArray HttpFormEncode(const QList<THttpFormField> &fields) {
  QByteArray body;
  for (const THttpFormField &f : fields) {
    if (!body.isEmpty()) body += '&';
    body += QUrl::toPercentEncoding(f.Name) + '=' + (f.Raw ? f.Value : QUrl::toPercentEncoding(QString::fromUtf8(f.Value)));
  }
  return body;
}

QByteArray HttpMultipartEncode(const QList<THttpFormField> &fields, QByteArray &contentType) {
  QByteArray boundary = "----MirvaloForm";
  for (int i = 0; i < 4; ++i) boundary += QByteArray::number(QRandomGenerator::global()->generate(), 16);
  contentType = "multipart/form-data; boundary=" + boundary;
  QByteArray body;
  for (const THttpFormField &f : fields) {
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"" + quotedPartText(f.Name) + '"';
    if (!f.FileName.isEmpty()) body += "; filename=\"" + quotedPartText(f.FileName) + '"';
    body += "\r\n";
    if (!f.FileName.isEmpty())
      body += "Content-Type: " + (f.ContentType.isEmpty() ? QByteArray("application/octet-stream") : f.ContentType) + "\r\n";
    body += "\r\n" + f.Value + "\r\n";
  }
  body += "--" + boundary + "--\r\n";
  return body;
}

namespace {
THttpResponse postWaiting(THttpRequest request, const QByteArray &body, const QByteArray &contentType) {
  request.Method = "POST";
  request.Body = body;
  for (qsizetype i = request.Headers.size() - 1; i >= 0; --i)
    if (request.Headers[i].first.compare("content-type", Qt::CaseInsensitive) == 0) request.Headers.removeAt(i);
  // An empty header keeps curl from sending its own form type.
  request.Headers.append({"Content-Type", contentType});
  return performWaiting(request);
}
} // namespace

THttpResponse HttpPostFormWaiting(THttpRequest request, const QList<THttpFormField> &fields,
                                  const QByteArray &contentType) {
  return postWaiting(std::move(request), HttpFormEncode(fields), contentType);
}

THttpResponse HttpPostMultipartWaiting(THttpRequest request, const QList<THttpFormField> &fields) {
  QByteArray contentType;
  const QByteArray body = HttpMultipartEncode(fields, contentType);
  return postWaiting(std::move(request), body, contentType);
}

THttpResponse HttpPostWaiting(THttpRequest request, const QByteArray &body, const QByteArray &contentType) {
  return postWaiting(std::move(request), body, contentType);
}

struct THttpClient::Private {
  QThreadPool pool;
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
  quint64 nextId = 0;
  std::atomic<int> pending{0};
};

namespace {

// Hands a finished request to its client on the client's thread. While a progress poll drains that
// thread's queue in the middle of a long operation the answer must not be handled (its handler could
// change the data the operation is walking), so it goes to the back of the queue until the drain ends.
void deliverAnswer(THttpClient *client, quint64 id, std::atomic<int> *pending, const THttpResponse &r) {
  if (EventDrainRunning()) {
    QMetaObject::invokeMethod(
        client, [client, id, pending, r] { deliverAnswer(client, id, pending, r); }, Qt::QueuedConnection);
    return;
  }
  pending->fetch_sub(1);
  emit client->Finished(id, r);
}

class HttpTask : public QRunnable {
public:
  HttpTask(THttpClient *client, quint64 id, THttpRequest request, Credentials cred,
           std::shared_ptr<std::atomic<bool>> cancel, std::atomic<int> *pending)
      : client_(client), id_(id), request_(std::move(request)), cred_(std::move(cred)),
        cancel_(std::move(cancel)), pending_(pending) {}
  void run() override {
    THttpResponse r = perform(request_, cred_, cancel_.get());
    if (cancel_->load()) {
      r.Ok = false;
      r.Cancelled = true;
    }
    // The client waits for its pool before it dies, so it is alive here; the queued call
    // is dropped by Qt if the client is destroyed before it runs.
    THttpClient *client = client_;
    const quint64 id = id_;
    std::atomic<int> *pending = pending_;
    QMetaObject::invokeMethod(
        client, [client, id, pending, r = std::move(r)] { deliverAnswer(client, id, pending, r); },
        Qt::QueuedConnection);
  }

private:
  THttpClient *client_;
  quint64 id_;
  THttpRequest request_;
  Credentials cred_;
  std::shared_ptr<std::atomic<bool>> cancel_;
  std::atomic<int> *pending_;
};
} // namespace

THttpClient::THttpClient(QObject *parent, int maxParallel) : QObject(parent), d_(new Private) {
  qRegisterMetaType<THttpResponse>();
  d_->pool.setMaxThreadCount(std::max(1, maxParallel));
}

THttpClient::~THttpClient() {
  d_->cancel->store(true);
  d_->pool.waitForDone();
}

quint64 THttpClient::Get(const THttpRequest &request) {
  const quint64 id = ++d_->nextId;
  d_->pending.fetch_add(1);
  auto *task = new HttpTask(this, id, request, credentialsFor(request.Url), d_->cancel, &d_->pending);
  task->setAutoDelete(true);
  d_->pool.start(task);
  return id;
}

void THttpClient::CancelAll() {
  d_->cancel->store(true);
  // Later requests get a fresh flag.
  d_->cancel = std::make_shared<std::atomic<bool>>(false);
}

int THttpClient::Pending() const { return d_->pending.load(); }
