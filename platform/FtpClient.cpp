#include "platform/FtpClient.h"
#include "platform/HttpClient.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QUrl>

#include <curl/curl.h>

#include <mutex>
#include <vector>

namespace {

QMutex g_caMutex;
QString g_caFile;

// One command and the server's reply to it, as seen on the control connection.
struct Exchange {
  QByteArray command;  // "PASS" alone for the password
  int code = 0;
  QString text;
};

// Builds the exchanges of one transfer from libcurl's protocol trace.
struct Trace {
  std::vector<Exchange> exchanges;
  QByteArray pendingReply;

  void sent(const QByteArray &line) {
    QByteArray cmd = line.trimmed();
    if (cmd.toUpper().startsWith("PASS")) cmd = "PASS";
    exchanges.push_back({cmd, 0, {}});
  }
  void received(const QByteArray &data) {
    pendingReply += data;
    qsizetype nl;
    while ((nl = pendingReply.indexOf('\n')) >= 0) {
      const QByteArray line = pendingReply.left(nl).trimmed();
      pendingReply.remove(0, nl + 1);
      // The last line of a reply is "ddd text"; "ddd-" starts a multi-line one.
      if (line.size() < 3 || !isdigit(uchar(line[0])) || !isdigit(uchar(line[1])) || !isdigit(uchar(line[2]))) continue;
      if (line.size() > 3 && line[3] == '-') continue;
      if (exchanges.empty() || exchanges.back().code != 0) exchanges.push_back({QByteArray(), 0, {}});
      exchanges.back().code = line.left(3).toInt();
      exchanges.back().text = QString::fromUtf8(line.mid(4)).trimmed();
    }
  }
  const Exchange *last() const {
    for (auto it = exchanges.rbegin(); it != exchanges.rend(); ++it)
      if (it->code != 0) return &*it;
    return nullptr;
  }
  const Exchange *replyTo(const QByteArray &command) const {
    for (auto it = exchanges.rbegin(); it != exchanges.rend(); ++it)
      if (it->command == command) return &*it;
    return nullptr;
  }
};

int onTrace(CURL *, curl_infotype type, char *data, size_t size, void *user) {
  auto *t = static_cast<Trace *>(user);
  if (type == CURLINFO_HEADER_OUT) t->sent(QByteArray(data, qsizetype(size)));
  else if (type == CURLINFO_HEADER_IN) t->received(QByteArray(data, qsizetype(size)));
  return 0;
}

size_t onDiscard(char *, size_t size, size_t count, void *) { return size * count; }

struct Upload {
  const QByteArray *data = nullptr;
  qsizetype pos = 0;
};

size_t onRead(char *buffer, size_t size, size_t count, void *user) {
  auto *u = static_cast<Upload *>(user);
  const qsizetype n = std::min<qsizetype>(qsizetype(size * count), u->data->size() - u->pos);
  memcpy(buffer, u->data->constData() + u->pos, size_t(n));
  u->pos += n;
  return size_t(n);
}

[[noreturn]] void ftpFailure(TFtpFailure kind, const QString &server, const QString &file, const QString &detail,
                            const QString &message, int seconds = 0) {
  throw EFtpError(kind, server, file, detail, seconds, message);
}

// A command argument must not end the command line early: that would let a name send commands.
QByteArray commandArgument(const TFtpClient &c, const QString &text) {
  for (const QChar c2 : text)
    if (c2 == QLatin1Char('\r') || c2 == QLatin1Char('\n') || c2 == QChar(0))
      ftpFailure(TFtpFailure::BadName, c.ServerName(), {}, {},
                 QStringLiteral("A server name, path or account must not hold line breaks"));
  return text.toUtf8();
}

// The folder in a PWD reply: 257 "<folder>" with doubled quotes inside.
QString quotedPath(const QString &text) {
  const qsizetype start = text.indexOf(QLatin1Char('"'));
  if (start < 0) return text;
  QString path;
  for (qsizetype i = start + 1; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('"')) {
      if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
        path += QLatin1Char('"');
        ++i;
        continue;
      }
      break;
    }
    path += text[i];
  }
  return path;
}

// One control connection: the transfer handle and the multi handle whose connection cache keeps
// the connection between transfers.
struct Session {
  CURLM *multi = nullptr;
  CURL *curl = nullptr;
  bool alive = false;  // the control connection was open after the last transfer

  ~Session() { close(); }
  void close() {
    if (curl) curl_easy_cleanup(curl);
    if (multi) curl_multi_cleanup(multi);
    curl = nullptr;
    multi = nullptr;
    alive = false;
  }
  void open() {
    CurlGlobalInit();
    if (!multi) multi = curl_multi_init();
    if (!curl) curl = curl_easy_init();
    if (!multi || !curl) throw Exception(QStringLiteral("Could not start an FTP transfer"));
  }
};

// Runs the transfer set up on the session's handle. The multi interface is driven with a short
// wait, since libcurl's own loop may sit out a whole second before it opens a data connection.
CURLcode runTransfer(Session &s) {
  CURLMcode mc = curl_multi_add_handle(s.multi, s.curl);
  if (mc != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode rc = CURLE_OK;
  int running = 1;
  while (running) {
    mc = curl_multi_perform(s.multi, &running);
    if (mc != CURLM_OK) {
      rc = CURLE_FAILED_INIT;
      break;
    }
    if (running) curl_multi_poll(s.multi, nullptr, 0, 10, nullptr);
  }
  int queued = 0;
  while (CURLMsg *msg = curl_multi_info_read(s.multi, &queued))
    if (msg->msg == CURLMSG_DONE && msg->easy_handle == s.curl) rc = msg->data.result;
  curl_socket_t socket = CURL_SOCKET_BAD;
  s.alive = curl_easy_getinfo(s.curl, CURLINFO_ACTIVESOCKET, &socket) == CURLE_OK && socket != CURL_SOCKET_BAD;
  curl_multi_remove_handle(s.multi, s.curl);
  return rc;
}

} // namespace

struct TFtpClient::Private {
  Session session;
  bool loggedIn = false;
  int lastCode = 0;
  QString lastText;
};

TFtpClient::TFtpClient() : d_(new Private) {}
TFtpClient::~TFtpClient() = default;

void TFtpClient::SetTrustedCaFile(const QString &file) {
  QMutexLocker lock(&g_caMutex);
  g_caFile = file;
}

QString TFtpClient::TrustedCaFile() {
  QMutexLocker lock(&g_caMutex);
  return g_caFile;
}

int TFtpClient::LastReplyCode() const { return d_->lastCode; }
QString TFtpClient::LastReplyText() const { return d_->lastText; }

namespace {

struct Run {
  CURLcode rc = CURLE_OK;
  Trace trace;
  QString error;
  const std::function<bool()> *cancelRequested = nullptr;
  QElapsedTimer sinceAsked;
  bool cancelled = false;
};

// libcurl's progress call, many times a second while it waits: asks the caller's stop request a
// few times a second, which also lets the caller's windows repaint during a long transfer.
int onFtpProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto *r = static_cast<Run *>(user);
  if (!r || !r->cancelRequested || !*r->cancelRequested) return 0;
  if (r->sinceAsked.isValid() && r->sinceAsked.elapsed() < 50) return 0;
  r->sinceAsked.start();
  if ((*r->cancelRequested)()) r->cancelled = true;
  return r->cancelled ? 1 : 0;
}

} // namespace

namespace {

// Runs one libcurl transfer on the client's handle (which keeps the control connection between
// transfers). quote: commands sent before anything else, each allowed to fail (their replies are
// in the trace); upload: data to store at path; without it nothing is transferred.
Run perform(Session &session, const TFtpClient &c, const QString &path, const QList<QByteArray> &quote,
                   const QByteArray *upload) {
  Run r;
  QString url = QStringLiteral("ftp://%1:%2/").arg(QUrl::toPercentEncoding(c.Host, "[]:"), QString::number(c.Port));
  if (!path.isEmpty()) {
    // With no folder changes of its own, libcurl sends the URL's path as it stands; "%2F" makes it
    // start at the server's root.
    QString rest = path;
    if (rest.startsWith(QLatin1Char('/'))) {
      rest.remove(0, 1);
      url += QStringLiteral("%2F");
    }
    QStringList parts;
    for (const QString &part : rest.split(QLatin1Char('/'))) parts << QString::fromLatin1(QUrl::toPercentEncoding(part));
    url += parts.join(QLatin1Char('/'));
  }
  const QByteArray urlBytes = url.toUtf8();
  const QByteArray user = c.Username.toUtf8(), password = c.Password.toUtf8();
  const QString ca = TFtpClient::TrustedCaFile();
  const QByteArray caBytes = QFile::encodeName(ca);
  char errbuf[CURL_ERROR_SIZE] = {0};

  session.open();
  CURL *curl = session.curl;
  curl_easy_reset(curl);
  curl_easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
  curl_easy_setopt(curl, CURLOPT_FTPSSLAUTH, long(CURLFTPAUTH_TLS));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!ca.isEmpty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caBytes.constData());
  curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
  curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
  curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_NOCWD));
  if (c.Passive) {
    curl_easy_setopt(curl, CURLOPT_FTPPORT, nullptr);
  } else {
    curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");
  }
  curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(c.ConnectTimeoutMs));
  curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(std::max(1, c.ReplyTimeoutMs / 1000)));
  // Without the limit the stall time never applies: a server that stops reading holds the
  // transfer for good.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(std::max(1, c.StallTimeoutMs / 1000)));
  r.cancelRequested = &c.CancelRequested;
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onFtpProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &r);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, onTrace);
  curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &r.trace);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onDiscard);

  curl_slist *commands = nullptr;
  std::vector<QByteArray> texts;
  for (const QByteArray &q : quote) texts.push_back("*" + q);
  for (const QByteArray &t : texts) commands = curl_slist_append(commands, t.constData());
  if (commands) curl_easy_setopt(curl, CURLOPT_QUOTE, commands);

  Upload up;
  if (upload) {
    up.data = upload;
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(upload->size()));
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, onRead);
    curl_easy_setopt(curl, CURLOPT_READDATA, &up);
  } else {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  }

  r.rc = runTransfer(session);
  // The handle outlives this run; nothing may call back into it later.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 1L);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, nullptr);
  curl_slist_free_all(commands);
  if (r.rc != CURLE_OK) r.error = errbuf[0] ? QString::fromUtf8(errbuf).trimmed() : QString::fromUtf8(curl_easy_strerror(r.rc));
  if (!password.isEmpty()) r.error.replace(c.Password, QStringLiteral("***"));
  return r;
}

// Turns a failed transfer of file (a server path, or empty) into the client's exceptions.
[[noreturn]] void failTransfer(const Run &r, const TFtpClient &c, const QString &file) {
  const QString server = c.ServerName();
  const Exchange *last = r.trace.last();
  const bool refused = last && last->code >= 400;
  const QString what = file.isEmpty() ? server : file + QStringLiteral(" on ") + server;
  if (r.cancelled || r.rc == CURLE_ABORTED_BY_CALLBACK)
    ftpFailure(TFtpFailure::Cancelled, server, file, {}, QStringLiteral("The transfer of %1 was cancelled").arg(what));
  switch (r.rc) {
  case CURLE_USE_SSL_FAILED: {
    const QString why = refused ? last->text : r.error;
    ftpFailure(TFtpFailure::NoTls, server, file, why,
               QStringLiteral("The server %1 does not offer an encrypted connection (TLS): %2").arg(server, why));
  }
  case CURLE_PEER_FAILED_VERIFICATION:
  case CURLE_SSL_CONNECT_ERROR:
  case CURLE_SSL_CACERT_BADFILE:
    ftpFailure(TFtpFailure::NotVerified, server, file, r.error,
               QStringLiteral("The server %1 could not be verified: %2").arg(server, r.error));
  case CURLE_OPERATION_TIMEDOUT:
    // libcurl's low-speed check, as against a server that does not answer a command in time.
    if (r.error.contains(QLatin1String("too slow"), Qt::CaseInsensitive)) {
      const int seconds = std::max(1, c.StallTimeoutMs / 1000);
      ftpFailure(TFtpFailure::Stalled, server, file, {},
                 QStringLiteral("The transfer of %1 stalled: no data moved for %2 seconds").arg(what).arg(seconds), seconds);
    }
    ftpFailure(TFtpFailure::NoAnswer, server, file, {}, QStringLiteral("No answer from %1 in time").arg(what));
  case CURLE_COULDNT_RESOLVE_HOST:
  case CURLE_COULDNT_CONNECT:
    ftpFailure(TFtpFailure::CannotConnect, server, file, r.error,
               QStringLiteral("Could not connect to %1: %2").arg(server, r.error));
  default:
    if (refused) throw EFtpReplyError(last->text, last->code);
    ftpFailure(TFtpFailure::Other, server, file, r.error, QStringLiteral("FTP error with %1: %2").arg(what, r.error));
  }
}

[[noreturn]] void notConnected(const TFtpClient &c) {
  ftpFailure(TFtpFailure::NotConnected, c.ServerName(), {}, {},
             QStringLiteral("Not connected to the FTP server %1").arg(c.ServerName()));
}

} // namespace

QString TFtpClient::ServerName() const {
  // A host given as "user@host" shows without the account.
  QString host = Host.trimmed();
  host = host.mid(host.lastIndexOf(QLatin1Char('@')) + 1);
  if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('['))) host = QLatin1Char('[') + host + QLatin1Char(']');
  return Port == 21 ? host : host + QLatin1Char(':') + QString::number(Port);
}

void TFtpClient::Connect() {
  Disconnect();
  if (Host.trimmed().isEmpty()) ftpFailure(TFtpFailure::NoServer, {}, {}, {}, QStringLiteral("No FTP server is set"));
  if (!AutoLogin)
    ftpFailure(TFtpFailure::Other, ServerName(), {}, {}, QStringLiteral("The FTP client logs in when it connects"));
  // The account is sent as command lines too.
  commandArgument(*this, Host);
  commandArgument(*this, Username);
  commandArgument(*this, Password);
  const Run r = perform(d_->session, *this, {}, {}, nullptr);
  if (const Exchange *e = r.trace.last()) {
    d_->lastCode = e->code;
    d_->lastText = e->text;
  }
  if (r.rc != CURLE_OK) {
    Disconnect();
    failTransfer(r, *this, {});
  }
  d_->loggedIn = true;
}

void TFtpClient::Disconnect() {
  d_->session.close();
  d_->loggedIn = false;
}

bool TFtpClient::Connected() const {
  return d_->loggedIn && d_->session.alive;
}

namespace {

// Sends one command on the logged-in connection and gives its reply; path: the command's folder.
Exchange command(TFtpClient &c, Session &session, bool connected, const QByteArray &line, const QString &path,
                 int &lastCode, QString &lastText) {
  if (!connected) notConnected(c);
  const Run r = perform(session, c, {}, {line}, nullptr);
  const Exchange *e = r.trace.replyTo(line);
  if (const Exchange *l = r.trace.last()) {
    lastCode = l->code;
    lastText = l->text;
  }
  if (r.rc != CURLE_OK) failTransfer(r, c, path);
  if (!e || e->code == 0)
    ftpFailure(TFtpFailure::NoAnswer, c.ServerName(), path, {},
               QStringLiteral("No reply from %1 to %2").arg(c.ServerName(), QString::fromUtf8(line.left(4))));
  lastCode = e->code;
  lastText = e->text;
  return *e;
}

} // namespace

QString TFtpClient::RetrieveCurrentDir() {
  const Exchange e = command(*this, d_->session, Connected(), "PWD", {}, d_->lastCode, d_->lastText);
  if (e.code != 257) throw EFtpReplyError(e.text, e.code);
  return quotedPath(e.text);
}

void TFtpClient::ChangeDir(const QString &dir) {
  const Exchange e = command(*this, d_->session, Connected(), "CWD " + commandArgument(*this, dir), dir, d_->lastCode, d_->lastText);
  if (e.code >= 400) throw EFtpReplyError(e.text, e.code);
}

bool TFtpClient::MakeDir(const QString &dir) {
  const Exchange e = command(*this, d_->session, Connected(), "MKD " + commandArgument(*this, dir), dir, d_->lastCode, d_->lastText);
  return e.code < 400;
}

void TFtpClient::Put(const QByteArray &data, const QString &serverPath) {
  if (!Connected()) notConnected(*this);
  commandArgument(*this, serverPath);
  if (serverPath.isEmpty() || serverPath.endsWith(QLatin1Char('/')))
    ftpFailure(TFtpFailure::BadName, ServerName(), serverPath, {}, QStringLiteral("No server file name"));
  const Run r = perform(d_->session, *this, serverPath, {}, &data);
  if (const Exchange *l = r.trace.last()) {
    d_->lastCode = l->code;
    d_->lastText = l->text;
  }
  if (r.rc != CURLE_OK) failTransfer(r, *this, serverPath);
}
