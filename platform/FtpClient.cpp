/*
 * Speaks FTP over required TLS by running a libcurl transfer for each login, command, listing,
 * upload or download. perform sets up the session's handle anew, runTransfer drives it, and the
 * Trace filled from libcurl's debug output holds the server's replies, from which the public
 * methods take codes and texts. The Session keeps its handles between transfers, and with them the
 * logged-in control connection, so Connect must come before the calls that talk to the server.
 * When a transfer leaves the connection closed, afterTransfer ends the login and tells the caller;
 * failTransfer turns libcurl results into exceptions.
 */
#include "platform/FtpClient.h"
#include "platform/HttpClient.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QStringDecoder>
#include <QTimeZone>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QUrl>

#include <curl/curl.h>

#include <array>
#include <mutex>
#include <vector>

namespace {

// Guards g_caFile, which perform reads for a client that has no CaFile of its own, on whatever
// thread that client runs.
QMutex g_caMutex;
QString g_caFile;

// One command and the server's reply to it, as seen on the control connection.
struct Exchange {
  QByteArray command;  // "PASS" alone for the password
  // 0 until a reply has come: received() looks for this to find the command still waiting, and
  // last() passes over it.
  int code = 0;
  QString text;
  QStringList lines;  // the lines before the last of a multi-line reply, its first one included
};

// Builds the exchanges of one transfer from libcurl's protocol trace.
struct Trace {
  std::vector<Exchange> exchanges;
  // Bytes of the control connection that do not yet make a whole line.
  QByteArray pendingReply;
  // Lines of a reply whose last line has not come yet.
  QStringList pendingLines;

  // Opens an exchange with code 0 for received() to fill in. The password is cut off before it is
  // stored, because command texts end up in exceptions.
  void sent(const QByteArray &line) {
    QByteArray cmd = line.trimmed();
    if (cmd.toUpper().startsWith("PASS")) cmd = "PASS";
    exchanges.push_back({cmd, 0, {}, {}});
    pendingLines.clear();
  }
  // Takes the data in pieces of any length; an unfinished line waits in pendingReply. From
  // "211-Features", " UTF8" and "211 End" the first two go to pendingLines, and the third
  // completes the reply with code 211, text "End" and those two lines.
  void received(const QByteArray &data) {
    pendingReply += data;
    qsizetype nl;
    while ((nl = pendingReply.indexOf('\n')) >= 0) {
      const QByteArray line = pendingReply.left(nl).trimmed();
      pendingReply.remove(0, nl + 1);
      // The last line of a reply is "ddd text"; "ddd-" starts a multi-line one.
      if (line.size() < 3 || !isdigit(uchar(line[0])) || !isdigit(uchar(line[1])) || !isdigit(uchar(line[2])) ||
          (line.size() > 3 && line[3] == '-')) {
        pendingLines << QString::fromUtf8(line);
        continue;
      }
      // A reply that no command is waiting for gets an exchange with an empty command. That is so
      // for the greeting, by which Connect knows it, and for a second reply to one command: after
      // 150, the closing 226 lands in an exchange of its own.
      if (exchanges.empty() || exchanges.back().code != 0) exchanges.push_back({QByteArray(), 0, {}, {}});
      exchanges.back().code = line.left(3).toInt();
      exchanges.back().text = QString::fromUtf8(line.mid(4)).trimmed();
      exchanges.back().lines = pendingLines;
      pendingLines.clear();
    }
  }
  // The newest exchange that has been answered; null when the server has said nothing.
  const Exchange *last() const {
    for (auto it = exchanges.rbegin(); it != exchanges.rend(); ++it)
      if (it->code != 0) return &*it;
    return nullptr;
  }
  // Searches from the end, so of a command sent twice the newer one is found. Its code may still
  // be 0, which command() checks for.
  const Exchange *replyTo(const QByteArray &command) const {
    for (auto it = exchanges.rbegin(); it != exchanges.rend(); ++it)
      if (it->command == command) return &*it;
    return nullptr;
  }
};

// libcurl's debug callback. For FTP the two header types carry the lines of the control
// connection, out and in; the other types are ignored.
int onTrace(CURL *, curl_infotype type, char *data, size_t size, void *user) {
  auto *t = static_cast<Trace *>(user);
  if (type == CURLINFO_HEADER_OUT) t->sent(QByteArray(data, qsizetype(size)));
  else if (type == CURLINFO_HEADER_IN) t->received(QByteArray(data, qsizetype(size)));
  return 0;
}

// Claims the whole block as taken, since a smaller count would make libcurl stop with a write
// error.
size_t onDiscard(char *, size_t size, size_t count, void *) { return size * count; }

// Where a download or listing goes: a file or memory.
struct FtpSink {
  QFile *file = nullptr;
  QByteArray *bytes = nullptr;
  // Tells Get that the local file was at fault and not the server.
  bool failed = false;
};

// Returning 0 for a block that holds data makes libcurl end the transfer with a write error. Get
// looks at failed before it looks at that result, so the fault is reported as one of the local
// file.
size_t onFtpWrite(char *data, size_t size, size_t count, void *user) {
  auto *sink = static_cast<FtpSink *>(user);
  const qint64 n = qint64(size * count);
  if (sink->bytes) {
    sink->bytes->append(data, qsizetype(n));
    return size_t(n);
  }
  if (sink->file && sink->file->write(data, n) == n) return size_t(n);
  sink->failed = true;
  return 0;
}

struct Upload {
  const QByteArray *data = nullptr;
  qsizetype pos = 0;
};

// Gives at most what is left: with 5 bytes left and room for 16384 it copies 5, and a further call
// copies none, which libcurl takes as the end of the data.
size_t onRead(char *buffer, size_t size, size_t count, void *user) {
  auto *u = static_cast<Upload *>(user);
  const qsizetype n = std::min<qsizetype>(qsizetype(size * count), u->data->size() - u->pos);
  memcpy(buffer, u->data->constData() + u->pos, size_t(n));
  u->pos += n;
  return size_t(n);
}

// Never returns, and callers build on that: the cases in failTransfer's switch have no break after
// it.
[[noreturn]] void ftpFailure(TFtpFailure kind, const QString &server, const QString &file, const QString &detail,
                            const QString &message, int seconds = 0) {
  throw EFtpError(kind, server, file, detail, seconds, message);
}

// A command argument must not end the command line early: that would let a name send commands.
QByteArray commandArgument(const TFtpClient &c, const QString &text) {
  // The null character is refused too, because libcurl takes the text as a C string and would end
  // it there.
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
    // A quote followed by another stands for one quote in the name, and a single one ends the
    // path. In "/a""b" the pair gives one quote and the last one stops the loop, so the result is
    // /a"b.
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
  // Cleaning up the multi handle also closes the connections it kept. The pointers are cleared, so
  // that closing again does nothing and open() knows to make new handles.
  void close() {
    if (curl) curl_easy_cleanup(curl);
    if (multi) curl_multi_cleanup(multi);
    curl = nullptr;
    multi = nullptr;
    alive = false;
  }
  // Makes only the handles that are missing. The multi handle thus stays the same from one
  // transfer to the next, and its open connection is used again instead of a new login.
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
    // Waits at most 10 ms for something to happen on the sockets. Each round goes through
    // curl_multi_perform, which also runs the progress callback, so a stop request is noticed
    // while the server is silent.
    if (running) curl_multi_poll(s.multi, nullptr, 0, 10, nullptr);
  }
  int queued = 0;
  // curl_multi_perform only tells whether something is still running; how the transfer ended comes
  // from the message queue.
  while (CURLMsg *msg = curl_multi_info_read(s.multi, &queued))
    if (msg->msg == CURLMSG_DONE && msg->easy_handle == s.curl) rc = msg->data.result;
  curl_socket_t socket = CURL_SOCKET_BAD;
  // The one place where alive becomes true. libcurl names no socket when the last connection is
  // closed, and Connected() then turns false.
  s.alive = curl_easy_getinfo(s.curl, CURLINFO_ACTIVESOCKET, &socket) == CURLE_OK && socket != CURL_SOCKET_BAD;
  curl_multi_remove_handle(s.multi, s.curl);
  return rc;
}

} // namespace

struct TFtpClient::Private {
  Session session;
  // Set when Connect succeeds. Connected() needs both this and session.alive; when this is still
  // true and the other is not, afterTransfer knows that the connection was lost.
  bool loggedIn = false;
  int lastCode = 0;
  QString lastText;
  // Set by Abort() and read by the progress callback. List and Get clear it and hand a pointer to
  // it to their transfers.
  bool abort = false;
  // Tells a server that named no features from one that has not been asked in this login.
  bool featuresKnown = false;
  QStringList features;
  // The server answered MLSD as unknown in this login: its folders are listed by LIST.
  bool withoutMlsd = false;
  // Counted by ParseDirListing only; a listing by MLSD leaves it at 0.
  int listLeftOut = 0;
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

// What the callbacks use and fill during one transfer, and what perform gives back. The pointers
// refer to members of the client and own nothing.
struct Run {
  CURLcode rc = CURLE_OK;
  Trace trace;
  QString error;
  const std::function<bool()> *cancelRequested = nullptr;
  const std::function<void(qint64)> *onWork = nullptr;
  const bool *abort = nullptr;
  // Started anew at each question to the caller, to keep the questions apart; not valid before the
  // first.
  QElapsedTimer sinceAsked;
  bool cancelled = false;
};

// What one transfer moves besides commands.
struct TransferData {
  const QByteArray *upload = nullptr;
  FtpSink *download = nullptr;
  const char *customRequest = nullptr;  // the listing command
  const bool *abort = nullptr;
};

// libcurl's progress call, many times a second while it waits: asks the caller's stop request a
// few times a second, which also lets the caller's windows repaint during a long transfer.
int onFtpProgress(void *user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t) {
  auto *r = static_cast<Run *>(user);
  if (!r) return 0;
  if (r->abort && *r->abort) r->cancelled = true;
  // A non-zero answer makes libcurl end with CURLE_ABORTED_BY_CALLBACK, which failTransfer reports
  // as Cancelled. Once stopped, the caller's functions are not called again.
  if (r->cancelled) return 1;
  const bool ask = r->cancelRequested && *r->cancelRequested;
  const bool tell = r->onWork && *r->onWork;
  if (!ask && !tell) return 0;
  // The first call goes through at once, as the timer has not been started; later ones are at
  // least 50 ms apart, so about 20 a second at most.
  if (r->sinceAsked.isValid() && r->sinceAsked.elapsed() < 50) return 0;
  r->sinceAsked.start();
  if (tell) (*r->onWork)(qint64(dlnow));
  if (ask && (*r->cancelRequested)()) r->cancelled = true;
  // The functions just called may themselves have called Abort(), so the flag is read once more.
  if (r->abort && *r->abort) r->cancelled = true;
  return r->cancelled ? 1 : 0;
}

} // namespace

namespace {

// Runs one libcurl transfer on the client's handle (which keeps the control connection between
// transfers). quote: commands sent before anything else, each allowed to fail (their replies are
// in the trace); upload: data to store at path; without it nothing is transferred.
Run perform(Session &session, const TFtpClient &c, const QString &path, const QList<QByteArray> &quote,
            const TransferData &data) {
  const QByteArray *upload = data.upload;
  Run r;
  // Brackets and colons stay as they are, so that an IPv6 address in brackets is still one in the
  // URL. Without a path the URL ends at the slash, as logins, single commands and listings use it.
  QString url = QStringLiteral("ftp://%1:%2/").arg(QUrl::toPercentEncoding(c.Host, "[]:"), QString::number(c.Port));
  if (!path.isEmpty()) {
    // With no folder changes of its own, libcurl sends the URL's path as it stands; "%2F" makes it
    // start at the server's root.
    QString rest = path;
    if (rest.startsWith(QLatin1Char('/'))) {
      rest.remove(0, 1);
      url += QStringLiteral("%2F");
    }
    // Each part is escaped by itself, so that the slashes remain separators: "/pub/a b.txt" ends
    // as "%2Fpub/a%20b.txt". A "#" or "?" in a name is escaped too and cannot cut the URL short.
    QStringList parts;
    for (const QString &part : rest.split(QLatin1Char('/'))) parts << QString::fromLatin1(QUrl::toPercentEncoding(part));
    url += parts.join(QLatin1Char('/'));
  }
  const QByteArray urlBytes = url.toUtf8();
  const QByteArray user = c.Username.toUtf8(), password = c.Password.toUtf8();
  // The client's own CA file goes before the one set for the whole program; with neither,
  // libcurl's default stays.
  const QString ca = c.CaFile.isEmpty() ? TFtpClient::TrustedCaFile() : c.CaFile;
  const QByteArray caBytes = QFile::encodeName(ca);
  // libcurl puts a fuller text here than curl_easy_strerror gives. When it stays empty, that
  // shorter text is used.
  char errbuf[CURL_ERROR_SIZE] = {0};

  session.open();
  CURL *curl = session.curl;
  // Takes away what the previous transfer set, such as its upload or its listing command, but
  // leaves open connections alone.
  curl_easy_reset(curl);
  curl_easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
  // Never through a proxy from the environment: an HTTP proxy would carry the account in clear text.
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  // TLS is demanded for both the control and the data connection. A server that does not offer it
  // ends the transfer with CURLE_USE_SSL_FAILED instead of going on in clear text.
  curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
  curl_easy_setopt(curl, CURLOPT_FTPSSLAUTH, long(CURLFTPAUTH_TLS));
  // The certificate must lead to a trusted authority, and the next option demands that it names
  // the host.
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!ca.isEmpty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caBytes.constData());
  curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
  curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
  curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_NOCWD));
  if (c.Passive) {
    curl_easy_setopt(curl, CURLOPT_FTPPORT, nullptr);
  } else {
    // Active mode: the server connects back, and "-" lets libcurl choose this computer's address
    // for that.
    curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");
  }
  curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(c.ConnectTimeoutMs));
  // Whole seconds, rounded down but at least 1: 2500 ms gives 2 and 300 ms gives 1. A 0 would not
  // mean a short limit to libcurl.
  curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(std::max(1, c.ReplyTimeoutMs / 1000)));
  // Without the limit the stall time never applies: a server that stops reading holds the
  // transfer for good.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(std::max(1, c.StallTimeoutMs / 1000)));
  r.cancelRequested = &c.CancelRequested;
  r.abort = data.abort;
  // Progress is told only for downloads into a file; listings go to memory and stay silent.
  if (data.download && data.download->file) r.onWork = &c.OnWork;
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onFtpProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &r);
  // Keeps libcurl from using signals for its timeouts, which does not go well with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
  // libcurl calls the debug function only in verbose mode. Without it the trace would stay empty,
  // and with it every reply code.
  curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, onTrace);
  curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &r.trace);
  // By default libcurl writes received data to standard output. A download replaces this further
  // down.
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onDiscard);

  curl_slist *commands = nullptr;
  std::vector<QByteArray> texts;
  // The star tells libcurl to go on when the server refuses the command; it is not sent. A refusal
  // therefore does not show in the transfer's result, and callers must look at the reply's code.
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
  } else if (data.download) {
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onFtpWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, data.download);
    if (data.customRequest) curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, data.customRequest);
  } else {
    // Without a body libcurl asks for no listing, so only the login and the quoted commands take
    // place.
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  }

  r.rc = runTransfer(session);
  // The handle outlives this run; nothing may call back into it later.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 1L);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, nullptr);
  // libcurl uses the list itself and no copy of it, so it may be freed only when the transfer is
  // over.
  curl_slist_free_all(commands);
  if (r.rc != CURLE_OK) r.error = errbuf[0] ? QString::fromUtf8(errbuf).trimmed() : QString::fromUtf8(curl_easy_strerror(r.rc));
  // An empty password is left out because replacing an empty text would put stars between all the
  // letters.
  if (!password.isEmpty()) r.error.replace(c.Password, QStringLiteral("***"));
  return r;
}

// Turns a failed transfer of file (a server path, or empty) into the client's exceptions.
[[noreturn]] void failTransfer(const Run &r, const TFtpClient &c, const QString &file) {
  const QString server = c.ServerName();
  const Exchange *last = r.trace.last();
  // Replies from 400 up are the server's refusals, temporary (4xx) or lasting (5xx).
  const bool refused = last && last->code >= 400;
  const QString what = file.isEmpty() ? server : file + QStringLiteral(" on ") + server;
  // Looked at first, so that a stop the user asked for is not shown as a fault of the server or
  // the network.
  if (r.cancelled || r.rc == CURLE_ABORTED_BY_CALLBACK)
    ftpFailure(TFtpFailure::Cancelled, server, file, {}, QStringLiteral("The transfer of %1 was cancelled").arg(what));
  switch (r.rc) {
  case CURLE_USE_SSL_FAILED: {
    // When the server refused, its own words say more than libcurl's text.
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
      // The same rounding as in perform, so the message names the limit that was in force.
      const int seconds = std::max(1, c.StallTimeoutMs / 1000);
      ftpFailure(TFtpFailure::Stalled, server, file, {},
                 QStringLiteral("The transfer of %1 stalled: no data moved for %2 seconds").arg(what, QString::number(seconds)), seconds);
    }
    ftpFailure(TFtpFailure::NoAnswer, server, file, {}, QStringLiteral("No answer from %1 in time").arg(what));
  case CURLE_COULDNT_RESOLVE_HOST:
  case CURLE_COULDNT_CONNECT:
    ftpFailure(TFtpFailure::CannotConnect, server, file, r.error,
               QStringLiteral("Could not connect to %1: %2").arg(server, r.error));
  default:
    // No cause above fits, so a refusal as the last reply is taken as the reason and thrown with
    // its code and command.
    if (refused) throw EFtpReplyError(last->text, last->code, QString::fromUtf8(last->command), server);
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
  // Without an "@" lastIndexOf gives -1, and mid(0) keeps the whole host.
  host = host.mid(host.lastIndexOf(QLatin1Char('@')) + 1);
  // Brackets keep the colons of an IPv6 address apart from the port: "::1" with port 2121 shows as
  // "[::1]:2121".
  if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('['))) host = QLatin1Char('[') + host + QLatin1Char(']');
  return Port == 21 ? host : host + QLatin1Char(':') + QString::number(Port);
}

void TFtpClient::Connect() {
  // Closing first makes a second Connect a new login instead of a continued one.
  Disconnect();
  if (Host.trimmed().isEmpty()) ftpFailure(TFtpFailure::NoServer, {}, {}, {}, QStringLiteral("No FTP server is set"));
  if (!AutoLogin)
    ftpFailure(TFtpFailure::Other, ServerName(), {}, {}, QStringLiteral("The FTP client logs in when it connects"));
  // The account is sent as command lines too.
  commandArgument(*this, Host);
  commandArgument(*this, Username);
  commandArgument(*this, Password);
  // What an earlier login taught about the server need not hold for this one.
  d_->featuresKnown = false;
  d_->features.clear();
  d_->withoutMlsd = false;
  // With no path, command or data, the transfer consists of connecting and logging in.
  const Run r = perform(d_->session, *this, {}, {}, {});
  // Kept before a failure is thrown, so that LastReplyCode() can tell why a login was refused.
  if (const Exchange *e = r.trace.last()) {
    d_->lastCode = e->code;
    d_->lastText = e->text;
  }
  if (r.rc != CURLE_OK) {
    Disconnect();
    failTransfer(r, *this, {});
  }
  d_->loggedIn = true;
  if (OnBanner) {
    const auto told = [this](const Exchange &e) {
      // The earlier lines keep their codes and the last one loses its own: "230-Welcome" and "230
      // Ready" are told as "230-Welcome" and "Ready" on two lines.
      const QString text = (e.lines + QStringList{e.text}).join(QLatin1Char('\n')).trimmed();
      if (!text.isEmpty()) OnBanner(text);
    };
    if (!r.trace.exchanges.empty() && r.trace.exchanges.front().command.isEmpty()) told(r.trace.exchanges.front());
    // After the greeting, the newest reply with code 230 (logged in) is told, and no other.
    for (auto it = r.trace.exchanges.rbegin(); it != r.trace.exchanges.rend(); ++it)
      if (it->code == 230) {
        told(*it);
        break;
      }
  }
}

// Does not call OnDisconnected, which is kept for connections lost in a transfer.
void TFtpClient::Disconnect() {
  d_->session.close();
  d_->loggedIn = false;
}

bool TFtpClient::Connected() const {
  return d_->loggedIn && d_->session.alive;
}

namespace {

// Sends one command on the logged-in connection and gives its reply; path: the command's folder.
// after runs once the transfer is done, before its failure is thrown.
Exchange command(TFtpClient &c, Session &session, bool connected, const QByteArray &line, const QString &path,
                 int &lastCode, QString &lastText, const std::function<void()> &after) {
  if (!connected) notConnected(c);
  const Run r = perform(session, c, {}, {line}, {});
  after();
  const Exchange *e = r.trace.replyTo(line);
  // The newest reply is what LastReplyCode() gives if the transfer failed. When it went well, the
  // reply to this very command takes its place below.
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
  const Exchange e = command(*this, d_->session, Connected(), "PWD", {}, d_->lastCode, d_->lastText, [this] { afterTransfer(); });
  if (e.code != 257) throw EFtpReplyError(e.text, e.code, QString::fromUtf8(e.command), ServerName());
  return quotedPath(e.text);
}

void TFtpClient::ChangeDir(const QString &dir) {
  const Exchange e = command(*this, d_->session, Connected(), "CWD " + commandArgument(*this, dir), dir, d_->lastCode, d_->lastText, [this] { afterTransfer(); });
  if (e.code >= 400) throw EFtpReplyError(e.text, e.code, QString::fromUtf8(e.command), ServerName());
}

bool TFtpClient::MakeDir(const QString &dir) {
  // A refusal, as for a folder that is already there, gives false; a bad name or a lost connection
  // is still thrown.
  const Exchange e = command(*this, d_->session, Connected(), "MKD " + commandArgument(*this, dir), dir, d_->lastCode, d_->lastText, [this] { afterTransfer(); });
  return e.code < 400;
}

void TFtpClient::Put(const QByteArray &data, const QString &serverPath) {
  if (!Connected()) notConnected(*this);
  // Called for its check alone; perform encodes the path itself.
  commandArgument(*this, serverPath);
  // A path that ends in a slash names a folder and leaves no file name to store under.
  if (serverPath.isEmpty() || serverPath.endsWith(QLatin1Char('/')))
    ftpFailure(TFtpFailure::BadName, ServerName(), serverPath, {}, QStringLiteral("No server file name"));
  TransferData what;
  what.upload = &data;
  const Run r = perform(d_->session, *this, serverPath, {}, what);
  afterTransfer();
  if (const Exchange *l = r.trace.last()) {
    d_->lastCode = l->code;
    d_->lastText = l->text;
  }
  if (r.rc != CURLE_OK) failTransfer(r, *this, serverPath);
}

void TFtpClient::afterTransfer() {
  // Acts only on the step from logged in to closed, so one lost connection is told once. The login
  // is cleared before the call, and a handler that asks Connected() gets false.
  if (!d_->loggedIn || d_->session.alive) return;
  d_->loggedIn = false;
  if (OnDisconnected) OnDisconnected();
}

// Works at the next progress call of a running List or Get. Both clear the flag as they start, so
// a call made before them has no effect.
void TFtpClient::Abort() { d_->abort = true; }

QStringList TFtpClient::Features() {
  if (d_->featuresKnown) return d_->features;
  const Exchange e = command(*this, d_->session, Connected(), "FEAT", {}, d_->lastCode, d_->lastText, [this] { afterTransfer(); });
  QStringList features;
  // Any other code leaves the list empty, and that is remembered as well: the server is asked once
  // in a login.
  if (e.code == 211)
    for (qsizetype i = 1; i < e.lines.size(); ++i)  // the first line is "211-Features..."
      if (const QString f = e.lines[i].trimmed(); !f.isEmpty()) features << f;
  d_->features = features;
  d_->featuresKnown = true;
  return features;
}

namespace {

QDateTime mlsdTime(const QByteArray &value) {
  // YYYYMMDDHHMMSS[.sss], UTC
  const QByteArray whole = value.left(14);
  QDateTime t = QDateTime::fromString(QString::fromLatin1(whole), QStringLiteral("yyyyMMddHHmmss"));
  if (!t.isValid()) return {};
  // Changes the zone and keeps the digits, since fromString has read them as local time.
  t.setTimeSpec(Qt::UTC);
  if (value.size() > 15 && value[14] == '.') {
    bool ok = false;
    // Fills up or cuts the fraction to three digits: ".5" becomes "500", which is 500 ms, and
    // ".123456" becomes 123 ms.
    const QByteArray frac = value.mid(15, 3).leftJustified(3, '0');
    const int ms = frac.toInt(&ok);
    if (ok && ms >= 0) t = t.addMSecs(ms);
  }
  return t;
}

QString decodeName(const QByteArray &bytes, const QByteArray &charset) {
  // A named charset is tried first; one that Qt does not know, or that does not fit the bytes,
  // falls back to UTF-8.
  if (!charset.isEmpty() && charset.compare("UTF-8", Qt::CaseInsensitive) != 0 &&
      charset.compare("UTF8", Qt::CaseInsensitive) != 0) {
    QStringDecoder decoder(charset.constData());
    if (decoder.isValid()) {
      const QString name = decoder.decode(bytes);
      if (!decoder.hasError()) return name;
    }
  }
  return QString::fromUtf8(bytes);
}

} // namespace

std::vector<TFtpListEntry> TFtpClient::ParseListing(const QByteArray &listing) {
  std::vector<TFtpListEntry> entries;
  for (QByteArray line : listing.split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    // The first blank ends the facts, and all after it is the name, blanks included:
    // "type=file;size=12; a b.txt" gives "a b.txt" with size 12. A line without a blank is passed
    // over.
    const qsizetype blank = line.indexOf(' ');
    if (blank < 0) continue;
    const QByteArray rawName = line.mid(blank + 1);
    if (rawName.isEmpty() || rawName == "." || rawName == "..") continue;
    TFtpListEntry e;
    QByteArray charset;
    bool skip = false;
    for (const QByteArray &fact : line.left(blank).split(';')) {
      const qsizetype eq = fact.indexOf('=');
      // Also passes over the empty piece after the last semicolon.
      if (eq <= 0) continue;
      const QByteArray key = fact.left(eq).toLower(), value = fact.mid(eq + 1);
      if (key == "type") {
        const QByteArray type = value.toLower();
        // The types cdir and pdir, the listed folder and its parent, are left out. Any type not
        // named here leaves the entry's default.
        if (type == "file") e.Type = TFtpListEntry::Kind::File;
        else if (type == "dir") e.Type = TFtpListEntry::Kind::Dir;
        else if (type == "cdir" || type == "pdir") skip = true;
      } else if (key == "size") {
        bool ok = false;
        const qint64 size = value.toLongLong(&ok);
        // A size that is negative or no number leaves the entry's default.
        if (ok && size >= 0) e.Size = size;
      } else if (key == "modify") {
        e.Modified = mlsdTime(value);
      } else if (key == "charset") {
        charset = value;
      }
    }
    if (skip) continue;
    e.Name = decodeName(rawName, charset);
    // Asked again after decoding, because in another charset different bytes can turn into the
    // same dots.
    if (e.Name == QLatin1String(".") || e.Name == QLatin1String("..")) continue;
    entries.push_back(std::move(e));
  }
  return entries;
}

namespace {

int monthOf(const QString &name) {
  static const QStringList months{"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  // An unknown name gives -1 + 1 = 0, which parseUnixLine refuses.
  return int(months.indexOf(name.toLower())) + 1;
}

// "drwxr-xr-x 2 owner group 4096 Dec 24 12:05 name" (owner and group may be missing), and
// "12-24-26  11:05PM <DIR> name" or "12-24-2026 23:05 1234 name". The name is the rest of the line.
const QRegularExpression &unixLine() {
  // Groups: 1 type letter, 2 size, 3 month, 4 day, 5 time or year, 6 name. The optional words
  // before the size match as few as possible, so owner and group may be absent. Exactly one blank
  // stands before the name; further ones belong to it.
  static const QRegularExpression re(QStringLiteral(
      R"(^([-dlcbps])[-rwxsStTlL]{9}[+.@]?\s+\d+\s+(?:\S+\s+){0,2}?(\d+)\s+([A-Za-z]{3})\s+(\d{1,2})\s+(\d{1,2}:\d{2}|\d{4}) (.+)$)"));
  return re;
}

const QRegularExpression &dosLine() {
  // Groups: 1 month, 2 day, 3 year, 4 hour, 5 minute, 6 AM or PM if given, 7 <DIR> or the size, 8
  // name.
  static const QRegularExpression re(QStringLiteral(
      R"(^(\d{2})-(\d{2})-(\d{2}|\d{4})\s+(\d{1,2}):(\d{2})\s*([AaPp][Mm])?\s+(<DIR>|\d+)\s+(.+)$)"));
  return re;
}

bool parseUnixLine(const QString &line, const QDate &today, TFtpListEntry &e) {
  const QRegularExpressionMatch m = unixLine().match(line);
  if (!m.hasMatch()) return false;
  const int month = monthOf(m.captured(3)), day = m.captured(4).toInt();
  if (month == 0) return false;
  const QString when = m.captured(5);
  QDate date;
  QTime time(0, 0);
  if (when.contains(u':')) {
    // "9:05" is filled up to "09:05", as the format wants two digits.
    time = QTime::fromString(when.rightJustified(5, u'0'), QStringLiteral("HH:mm"));
    date = QDate(today.year(), month, day);
    // A line with a time has no year. This year is assumed unless the date would then lie more
    // than a day ahead: on 2 January 2026, "Dec 24" becomes 2025, while "Jan 3" stays in 2026. The
    // day's margin allows for a server in another zone.
    if (date.isValid() && date > today.addDays(1)) date = QDate(today.year() - 1, month, day);
  } else {
    date = QDate(when.toInt(), month, day);
  }
  QString name = m.captured(6);
  const QChar type = m.captured(1).at(0);
  // A link shows as "name -> target".
  if (type == u'l') name = name.section(QStringLiteral(" -> "), 0, 0);
  // Links, devices and the like become Other, so they are taken neither for files nor for folders.
  e.Type = type == u'd' ? TFtpListEntry::Kind::Dir : type == u'-' ? TFtpListEntry::Kind::File : TFtpListEntry::Kind::Other;
  e.Name = name;
  e.Size = m.captured(2).toLongLong();
  // An impossible date such as Feb 30 leaves the time unset but keeps the entry.
  if (date.isValid() && time.isValid()) e.Modified = QDateTime(date, time, QTimeZone::utc());
  return true;
}

bool parseDosLine(const QString &line, TFtpListEntry &e) {
  const QRegularExpressionMatch m = dosLine().match(line);
  if (!m.hasMatch()) return false;
  int year = m.captured(3).toInt();
  // Two-digit years split at 70: 69 becomes 2069 and 70 becomes 1970.
  if (m.captured(3).size() == 2) year += year < 70 ? 2000 : 1900;
  int hour = m.captured(4).toInt();
  const QString half = m.captured(6).toUpper();
  if (!half.isEmpty()) {
    if (hour < 1 || hour > 12) return false;
    // The remainder turns 12 into 0 before the half day is added: 12 AM gives 0, 12 PM gives 12
    // and 11 PM gives 23. Without AM or PM the hour is already in 24-hour form.
    hour = hour % 12 + (half == QLatin1String("PM") ? 12 : 0);
  }
  const QDate date(year, m.captured(1).toInt(), m.captured(2).toInt());
  const QTime time(hour, m.captured(5).toInt());
  // Here an impossible date refuses the whole line, which the caller then counts as left out.
  if (!date.isValid() || !time.isValid()) return false;
  const bool dir = m.captured(7) == QLatin1String("<DIR>");
  e.Type = dir ? TFtpListEntry::Kind::Dir : TFtpListEntry::Kind::File;
  e.Size = dir ? 0 : m.captured(7).toLongLong();
  e.Name = m.captured(8);
  e.Modified = QDateTime(date, time, QTimeZone::utc());
  return true;
}

} // namespace

std::vector<TFtpListEntry> TFtpClient::ParseDirListing(const QByteArray &listing, const QDate &today, int *leftOut) {
  std::vector<TFtpListEntry> entries;
  if (leftOut) *leftOut = 0;
  for (QByteArray bytes : listing.split('\n')) {
    if (bytes.endsWith('\r')) bytes.chop(1);
    if (!QByteArrayView(bytes).isValidUtf8()) {
      // A name in another encoding would be shown garbled and asked for under another name.
      qWarning("FTP listing: a line not in UTF-8 is left out: %s", QByteArray(bytes.left(200)).toPercentEncoding(" -:./").constData());
      if (leftOut) ++*leftOut;
      continue;
    }
    const QString line = QString::fromUtf8(bytes);
    // Blank lines and the "total" line name no file, so they are not counted as left out.
    if (line.trimmed().isEmpty() || line.startsWith(QLatin1String("total "))) continue;
    TFtpListEntry e;
    // Both parsers write to e only once nothing can fail any more, so a failed first try leaves
    // nothing behind for the second.
    if (!parseUnixLine(line, today, e) && !parseDosLine(line, e)) {
      // Guessing a name could fetch or skip the wrong file.
      qWarning("FTP listing: a line of unknown form is left out: %s", qUtf8Printable(line.left(200)));
      if (leftOut) ++*leftOut;
      continue;
    }
    if (e.Name.isEmpty() || e.Name == QLatin1String(".") || e.Name == QLatin1String("..")) continue;
    entries.push_back(std::move(e));
  }
  return entries;
}

int TFtpClient::ListLeftOut() const { return d_->listLeftOut; }

std::vector<TFtpListEntry> TFtpClient::List() {
  d_->listLeftOut = 0;
  if (!Connected()) notConnected(*this);
  // One listing with the given command, collected in memory. Failures are handed back and not
  // thrown, so that the code below can tell an unknown command from a real error.
  const auto run = [this](const char *request) {
    d_->abort = false;
    QByteArray listing;
    FtpSink sink;
    sink.bytes = &listing;
    TransferData what;
    what.download = &sink;
    what.customRequest = request;
    what.abort = &d_->abort;
    Run r = perform(d_->session, *this, {}, {}, what);
    afterTransfer();
    if (const Exchange *l = r.trace.last()) {
      d_->lastCode = l->code;
      d_->lastText = l->text;
    }
    return std::pair{std::move(r), std::move(listing)};
  };
  // 500, 502, 504: the server does not know or offer the command.
  const auto unknown = [](const Run &r, const QByteArray &request) {
    const Exchange *e = r.trace.replyTo(request);
    return e && (e->code == 500 || e->code == 502 || e->code == 504);
  };
  // MLSD is preferred, as its facts have a fixed form. Only a reply that the command is unknown
  // leads on to LIST, and that is remembered until the next Connect.
  if (!d_->withoutMlsd) {
    auto [r, listing] = run("MLSD");
    if (r.rc == CURLE_OK) return ParseListing(listing);
    if (!unknown(r, "MLSD")) failTransfer(r, *this, {});
    qWarning("FTP: %s does not know MLSD (%d %s); listing with LIST", qUtf8Printable(ServerName()), d_->lastCode,
             qUtf8Printable(d_->lastText));
    d_->withoutMlsd = true;
    // The refusal may have ended the connection; without this check perform would open a new one
    // behind the caller's back.
    if (!Connected()) notConnected(*this);
  }
  auto [l, lines] = run("LIST");
  // Today's date is taken in UTC because the parser reads the listing's times as UTC.
  if (l.rc == CURLE_OK) return ParseDirListing(lines, QDateTime::currentDateTimeUtc().date(), &d_->listLeftOut);
  if (!unknown(l, "LIST")) failTransfer(l, *this, {});
  const QString reply = QString::number(d_->lastCode) + u' ' + d_->lastText;
  ftpFailure(TFtpFailure::NoListing, ServerName(), {}, reply,
             QStringLiteral("The server %1 lists no folder: it knows neither MLSD nor LIST (%2)").arg(ServerName(), reply));
}

void TFtpClient::Get(const QString &serverFile, const QString &localPath) {
  if (!Connected()) notConnected(*this);
  commandArgument(*this, serverFile);
  if (serverFile.isEmpty() || serverFile.endsWith(QLatin1Char('/')))
    ftpFailure(TFtpFailure::BadName, ServerName(), serverFile, {}, QStringLiteral("No server file name"));
  d_->abort = false;
  QFile file(localPath);
  // The local file is emptied before the server is asked, and a failed download leaves what had
  // arrived. localPath must therefore be a file the caller can do without.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    ftpFailure(TFtpFailure::LocalFile, ServerName(), serverFile, file.errorString(),
               QStringLiteral("Could not write %1: %2").arg(localPath, file.errorString()));
  FtpSink sink;
  sink.file = &file;
  TransferData what;
  what.download = &sink;
  what.abort = &d_->abort;
  if (OnWorkBegin) OnWorkBegin();
  const Run r = perform(d_->session, *this, serverFile, {}, what);
  file.close();
  afterTransfer();
  if (const Exchange *l = r.trace.last()) {
    d_->lastCode = l->code;
    d_->lastText = l->text;
  }
  // Comes before the libcurl result, which for a failed local write would only be a general write
  // error.
  if (sink.failed)
    ftpFailure(TFtpFailure::LocalFile, ServerName(), serverFile, file.errorString(),
               QStringLiteral("Could not write %1: %2").arg(localPath, file.errorString()));
  if (r.rc != CURLE_OK) failTransfer(r, *this, serverFile);
  // Reached only by a finished download; a failed or cancelled one has already thrown.
  if (OnWorkEnd) OnWorkEnd();
}

namespace {

quint32 crc32Of(QFile &f) {
  // Built once, on the first call: the outcome of eight single-bit steps for each byte value, so
  // that the loop below can take a whole byte at a time. The text "123456789" gives CBF43926.
  static const auto table = [] {
    std::array<quint32, 256> t{};
    for (quint32 i = 0; i < 256; ++i) {
      quint32 c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  quint32 crc = 0xFFFFFFFFu;
  while (!f.atEnd()) {
    const QByteArray block = f.read(1 << 20);
    // A read error gives an empty block while the end is not reached; without this the loop would
    // never finish.
    if (block.isEmpty()) break;
    for (const char ch : block) crc = table[(crc ^ uchar(ch)) & 0xFF] ^ (crc >> 8);
  }
  return crc ^ 0xFFFFFFFFu;
}

} // namespace

TFtpChecksum TFtpClient::VerifyFile(const QString &localPath, const QString &serverFile) {
  const QByteArray arg = commandArgument(*this, serverFile);
  QFile local(localPath);
  // Opened before anything is sent, so an unreadable local file costs no exchange with the server.
  if (!local.open(QIODevice::ReadOnly))
    ftpFailure(TFtpFailure::LocalFile, ServerName(), serverFile, local.errorString(),
               QStringLiteral("Could not read %1: %2").arg(localPath, local.errorString()));
  const QStringList features = Features();
  const auto offered = [&](const QString &name) {
    // Only the first word is compared, but the whole line is given back, since the algorithms of
    // HASH stand after its name.
    for (const QString &f : features)
      if (f.section(QLatin1Char(' '), 0, 0).compare(name, Qt::CaseInsensitive) == 0) return f;
    return QString();
  };
  const auto after = [this] { afterTransfer(); };
  const QString hash = offered(QStringLiteral("HASH"));
  if (hash.contains(QLatin1String("SHA-256"), Qt::CaseInsensitive)) {
    // "HASH SHA-1;SHA-256*;MD5": the starred one is in use.
    if (!hash.contains(QLatin1String("SHA-256*"), Qt::CaseInsensitive)) {
      // Makes SHA-256 the server's choice for the HASH that follows on the same connection;
      // otherwise a sum of another kind would be compared.
      const Exchange o = command(*this, d_->session, Connected(), "OPTS HASH SHA-256", serverFile, d_->lastCode, d_->lastText, after);
      if (o.code >= 400) throw EFtpReplyError(o.text, o.code, QString::fromUtf8(o.command), ServerName());
    }
    const Exchange e = command(*this, d_->session, Connected(), "HASH " + arg, serverFile, d_->lastCode, d_->lastText, after);
    if (e.code >= 400) throw EFtpReplyError(e.text, e.code, QString::fromUtf8(e.command), ServerName());
    // "213 SHA-256 0-49 <hex> <name>"
    const QStringList parts = e.text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The reply's code is already cut off, so the words are the algorithm, the range and the sum,
    // and parts[2] is the sum. With fewer words there is nothing to compare.
    if (parts.size() < 3) throw EFtpReplyError(e.text, e.code, QString::fromUtf8(e.command), ServerName());
    QCryptographicHash sha(QCryptographicHash::Sha256);
    sha.addData(&local);
    return sha.result().toHex().compare(parts[2].toLatin1(), Qt::CaseInsensitive) == 0 ? TFtpChecksum::Same
                                                                                          : TFtpChecksum::Different;
  }
  // XCRC is seldom named in FEAT: the server is asked, and "not understood" means none.
  const Exchange e = command(*this, d_->session, Connected(), "XCRC " + arg, serverFile, d_->lastCode, d_->lastText, after);
  if (e.code == 500 || e.code == 502 || e.code == 504) return TFtpChecksum::NotOffered;
  if (e.code >= 400) throw EFtpReplyError(e.text, e.code, QString::fromUtf8(e.command), ServerName());
  bool ok = false;
  // The first word is read as a hexadecimal number. Anything else, or more than 32 bits, makes ok
  // false and is thrown, not reported as a difference.
  const quint32 remote = e.text.section(QLatin1Char(' '), 0, 0).toUInt(&ok, 16);
  if (!ok) throw EFtpReplyError(e.text, e.code, QString::fromUtf8(e.command), ServerName());
  return remote == crc32Of(local) ? TFtpChecksum::Same : TFtpChecksum::Different;
}
