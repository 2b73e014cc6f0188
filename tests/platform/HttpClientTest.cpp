/*
 * Drives the HTTP client over loopback, from single blocking requests to asynchronous ones, form
 * posts, streamed answers and cancelling. HttpFixture plays the server: a route holds the answer,
 * Hold keeps it back until Release, and its record of requests and answers lets a test prove an
 * order of events without guessing at times. Where the pace of the bytes matters, SlowLine takes
 * its place as a socket server on a thread of its own. Answers collects what a THttpClient
 * signals, and the asynchronous tests use WaitUntil to wait for it.
 */
#include "platform/HttpClient.h"

#include "HttpFixture.h"
#include "platform/EventDrain.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <iostream>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using mirvalo::test::HttpFixture;
using mirvalo::test::ScopedHttpCredentials;
using mirvalo::test::WaitUntil;

namespace {

// Keeps the answers in the order they arrive, each with the id that Get returned, so a test can
// check which request was answered first.
struct Answers {
  std::vector<std::pair<quint64, THttpResponse>> got;
  explicit Answers(THttpClient &c) {
    QObject::connect(&c, &THttpClient::Finished,
                     [this](quint64 id, const THttpResponse &r) { got.emplace_back(id, r); });
  }
};

THttpRequest get(const QString &url) {
  THttpRequest r;
  r.Url = QUrl(url);
  return r;
}

} // namespace

TEST(HttpClient, AnswersAndErrors) {
  HttpFixture server;
  server.Route("/ok", HttpFixture::Response{200, "image/png", "PNGDATA"});
  server.Route("/fail", HttpFixture::Response{500, "text/plain", "boom"});

  const THttpResponse ok = HttpGet(get(server.BaseUrl() + "/ok?token=SECRET"));
  EXPECT_TRUE(ok.Ok);
  EXPECT_EQ(ok.Status, 200);
  EXPECT_EQ(ok.Body, "PNGDATA");
  EXPECT_EQ(ok.ContentType, "image/png");
  EXPECT_EQ(server.Requests().value(0).Headers.value("user-agent"), HttpUserAgent());

  // A refusal by the server keeps its HTTP status. An address with another scheme is turned down
  // by the client itself and has status 0, so 0 means that there was no HTTP answer.
  struct Case { QString url; int status; };
  for (const Case &c : {Case{server.BaseUrl() + "/fail?token=SECRET", 500},
                        Case{server.BaseUrl() + "/missing", 404},
                        Case{"ftp://127.0.0.1/x", 0}, Case{"file:///etc/passwd", 0}}) {
    const THttpResponse r = HttpGet(get(c.url));
    EXPECT_FALSE(r.Ok) << c.url.toStdString();
    EXPECT_EQ(r.Status, c.status) << c.url.toStdString();
    EXPECT_FALSE(r.Error.isEmpty());
    // Error texts may end up in a log or on screen, so the query with its token must not be quoted
    // in them.
    EXPECT_FALSE(r.Error.contains("SECRET")) << r.Error.toStdString();
  }
}

TEST(HttpClient, TimeOutOnASlowServer) {
  HttpFixture server;
  server.Route("/slow", HttpFixture::Response{200, "text/plain", "late"});
  // Hold without a path holds back every route, so the time limit is what ends the request.
  server.Hold();
  THttpRequest req = get(server.BaseUrl() + "/slow");
  req.TimeoutMs = 300;
  const THttpResponse r = HttpGet(req);
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(server.AnswerCount(), 0) << "gave up before the server answered";
  EXPECT_TRUE(r.Error.contains("in time")) << r.Error.toStdString();
}

TEST(HttpClient, WithASilenceLimitASlowAnswerArrivesAndAStalledOneFails) {
  HttpFixture server;
  const QByteArray body(400, 'x');
  // Pieces far more often than the limit, the whole longer than it.
  server.Route("/trickle", HttpFixture::Response{200, "text/plain", body, 50, 30});
  server.Route("/stall", HttpFixture::Response{200, "text/plain", body});
  server.Hold("/stall");
  for (const char *path : {"/trickle", "/stall"}) {
    SCOPED_TRACE(path);
    THttpRequest req = get(server.BaseUrl() + path);
    // With the total limit off, the silence limit is what can end either request: the trickling
    // one must be let through, the held one must fail.
    req.TimeoutMs = 0;
    req.StallTimeoutMs = 1000;
    const THttpResponse r = HttpGet(req);
    const bool stalls = QByteArray(path) == "/stall";
    EXPECT_EQ(r.Ok, !stalls) << r.Error.toStdString();
    // A request that fails gives an empty body, so a caller cannot mistake a part for the whole.
    EXPECT_EQ(r.Body, stalls ? QByteArray() : body);
    EXPECT_EQ(r.Failure, stalls ? THttpFailure::Timeout : THttpFailure::None);
    // Cancelled is kept for a stop the caller asked for; a time limit is reported through Failure.
    EXPECT_FALSE(r.Cancelled);
  }
  EXPECT_EQ(server.AnswerCount("/stall"), 0) << "gave up before the server answered";
  server.Release("/stall");
}

namespace {

// A slow line on loopback for one request: it takes the body in small pieces (with a small
// receive buffer, so that little waits on its side) and may send its answer's head byte by byte.
// It is never silent for longer than the pause between two pieces.
// Reached as localhost it listens on 127.0.0.1 and ::1 with both accept queues full, and makes
// room on both at once a while later: the client has by then opened an attempt to each address,
// the first one's repeated handshake wins and the other attempt is closed.
class SlowLine {
public:
  // Both listeners are bound before the thread starts, so the port and the listener list are
  // settled when the thread and Url() read them. The second listener reuses the port the first one
  // got, since "localhost" with one port has to reach both.
  SlowLine(int readPiece, int pauseMs, bool slowHead, bool racedAddresses = false) {
    listeners_.push_back(listen(AF_INET, readPiece, racedAddresses));
    if (racedAddresses) listeners_.push_back(listen(AF_INET6, readPiece, true));
    thread_ = std::thread([=, this] {
      if (racedAddresses) {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        // Takes the filler connection out of each queue and closes it, which makes room for the
        // client's repeated handshake.
        for (const int l : listeners_) ::close(::accept(l, nullptr, nullptr));
      }
      serve(readPiece, pauseMs, slowHead);
    });
  }
  // The join comes first because the thread still uses the listeners. It ends even if no client
  // connects, since serve polls for a limited time.
  ~SlowLine() {
    thread_.join();
    for (const int fd : fillers_) ::close(fd);
    for (const int l : listeners_) ::close(l);
  }
  // A listener that could not be set up is stored as -1; serve checks this too and returns at
  // once.
  bool Listening() const { return std::find(listeners_.begin(), listeners_.end(), -1) == listeners_.end(); }
  QString Url() const {
    return QStringLiteral("http://%1:%2/line").arg(listeners_.size() > 1 ? "localhost" : "127.0.0.1").arg(port_);
  }
  qint64 BodyRead() const { return bodyRead_; }

private:
  int listen(int family, int readPiece, bool full) {
    // The receive buffer is set before listen, so an accepted socket inherits it and the small
    // window holds from the first byte of the body.
    const int l = ::socket(family, SOCK_STREAM, 0);
    ::setsockopt(l, SOL_SOCKET, SO_RCVBUF, &readPiece, sizeof readPiece);
    sockaddr_storage a{};
    socklen_t len = 0;
    if (family == AF_INET) {
      auto *in = reinterpret_cast<sockaddr_in *>(&a);
      in->sin_family = AF_INET;
      in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      // 0 on the first call lets the system choose a free port; a second call finds port_ already
      // set and asks for the same one.
      in->sin_port = htons(port_);
      len = sizeof *in;
    } else {
      auto *in6 = reinterpret_cast<sockaddr_in6 *>(&a);
      in6->sin6_family = AF_INET6;
      in6->sin6_addr = in6addr_loopback;
      in6->sin6_port = htons(port_);
      const int only = 1;
      ::setsockopt(l, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
      len = sizeof *in6;
    }
    if (::bind(l, reinterpret_cast<sockaddr *>(&a), len) != 0 || ::listen(l, full ? 0 : 1) != 0) {
      ::close(l);
      return -1;
    }
    ::getsockname(l, reinterpret_cast<sockaddr *>(&a), &len);
    // Read back after bind, as this is where a port chosen by the system becomes known.
    port_ = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in *>(&a)->sin_port
                                    : reinterpret_cast<sockaddr_in6 *>(&a)->sin6_port);
    if (full) {
      // One connection nobody accepts fills a queue of none.
      const int f = ::socket(family, SOCK_STREAM, 0);
      ::connect(f, reinterpret_cast<sockaddr *>(&a), len);
      fillers_.push_back(f);
    }
    return l;
  }

  // Serves one request: reads the head, drains the body at the set pace, and then answers.
  void serve(int readPiece, int pauseMs, bool slowHead) {
    std::vector<pollfd> p;
    for (const int l : listeners_) p.push_back(pollfd{l, POLLIN, 0});
    // Waits on both listeners at once, because the test cannot know which address the client's
    // winning attempt used.
    if (!Listening() || ::poll(p.data(), p.size(), mirvalo::test::kHungTestMs) < 1) return;
    const auto ready = std::find_if(p.begin(), p.end(), [](const pollfd &q) { return q.revents & POLLIN; });
    const int s = ::accept(ready->fd, nullptr, nullptr);
    // Bounds each recv, so a client that goes silent without closing cannot block the thread, and
    // with it the join in the destructor, for good.
    const timeval hung{mirvalo::test::kHungTestMs / 1000, 0};
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &hung, sizeof hung);
    // Read a byte at a time up to the blank line, so that nothing of the body is swallowed and
    // bodyRead_ counts the body alone.
    QByteArray head;
    char c;
    while (!head.endsWith("\r\n\r\n") && ::recv(s, &c, 1, 0) == 1) head += c;
    const int at = head.toLower().indexOf("content-length:");
    // 15 is the length of "content-length:". From "Content-Length: 4194304" this cuts " 4194304"
    // up to the CR and trims it. toLower does not shift positions here, so an index found in the
    // lowered copy fits head. A request without the header has length 0 and skips the loop below.
    const qint64 length = at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
    std::vector<char> piece(static_cast<size_t>(readPiece));
    while (bodyRead_ < length) {
      const ssize_t n = ::recv(s, piece.data(), size_t(std::min<qint64>(readPiece, length - bodyRead_)), 0);
      if (n <= 0) break;  // the client gave up
      bodyRead_ += n;
      std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
    // A slow head goes out one byte per turn, otherwise the whole answer in one turn. The answer
    // is 59 bytes, so with a 50 ms pause it takes about 3 s, while its longest line of 19 bytes
    // takes about 1 s. That puts the 1.5 s limit used below between the two.
    for (qsizetype i = 0; i < answer.size(); i += slowHead ? 1 : answer.size()) {
      // With MSG_NOSIGNAL a client that has closed gives an error here, where SIGPIPE would end
      // the whole test program.
      if (::send(s, answer.constData() + i, size_t(slowHead ? 1 : answer.size()), MSG_NOSIGNAL) <= 0) break;
      if (slowHead) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    ::close(s);
  }

  std::vector<int> listeners_, fillers_;
  quint16 port_ = 0;
  // Atomic, since the thread adds to it while the test may read it through BodyRead.
  std::atomic<qint64> bodyRead_{0};
  std::thread thread_;
};

} // namespace

TEST(HttpClient, WithASilenceLimitAnUploadOrAHeadOnASlowLineArrives) {
  // The upload outgrows what the sending side buffers (megabytes on loopback), so its last
  // bytes still travel long after the client has handed them over; the head comes a byte at a
  // time, each of its lines quicker than the limit, the whole slower. Over two addresses the
  // upload goes out on whichever attempt connected.
  struct Case { const char *what; qint64 upload; int readPiece, pauseMs; bool slowHead, raced; };
  // 4 MiB in pieces of at most 4096 bytes are at least 1024 reads with 5 ms after each, so over 5
  // s in all. That is well past the silence limit, although no single pause comes near it.
  for (const Case &c : {Case{"slow upload", 4ll << 20, 4096, 5, false, false},
                        Case{"slow head", 0, 4096, 50, true, false},
                        Case{"slow upload over two raced addresses", 4ll << 20, 4096, 5, false, true}}) {
    SCOPED_TRACE(c.what);
    SlowLine line(c.readPiece, c.pauseMs, c.slowHead, c.raced);
    if (!line.Listening()) {
      ASSERT_TRUE(c.raced) << "no listener on 127.0.0.1";
      std::cout << "no listener on ::1 here: the raced row is left out\n";
      continue;
    }
    THttpRequest req = get(line.Url());
    req.TimeoutMs = 0;
    req.StallTimeoutMs = 1500;
    if (c.upload > 0) {
      req.Method = "POST";
      req.Body = QByteArray(c.upload, 'u');
    }
    const THttpResponse r = HttpGet(req);
    EXPECT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_EQ(r.Body, "ok");
    // The count is final by now, because the server answers after reading the last piece. For the
    // row without an upload it is 0.
    EXPECT_EQ(line.BodyRead(), c.upload);
  }
}

TEST(HttpClient, CredentialsComeFromTheHookOnly) {
  HttpFixture server;
  server.Route("/tile", HttpFixture::Response{200, "image/png", "x"});
  ScopedHttpCredentials credentials([](const QUrl &url, QString &user, QString &password) {
    // Returning false means that the hook has no credentials for the address.
    if (url.path() != "/tile") return false;
    user = "herder";
    // The colon is deliberate: in Basic authentication the first colon ends the user name, and
    // later ones belong to the password.
    password = "pw:secret";
    return true;
  });
  EXPECT_TRUE(HttpGet(get(server.BaseUrl() + "/tile")).Ok);
  EXPECT_EQ(server.Requests().value(0).Headers.value("authorization"),
            "Basic " + QByteArray("herder:pw:secret").toBase64());

  // Credentials in an address are refused; over plain http to another host they are not sent.
  const THttpResponse inUrl = HttpGet(get("http://u:p@127.0.0.1:1/tile"));
  EXPECT_FALSE(inUrl.Ok);
  EXPECT_FALSE(inUrl.Error.contains("p@"));
  // The path is /tile, so the hook does offer credentials here. The client must refuse before
  // connecting, and its error points to https as the way to send them.
  const THttpResponse plain = HttpGet(get("http://192.0.2.1/tile"));
  EXPECT_FALSE(plain.Ok);
  EXPECT_TRUE(plain.Error.contains("https")) << plain.Error.toStdString();
  EXPECT_EQ(server.Requests().size(), 1);
}

TEST(HttpClient, AsynchronousRequestsLeaveTheCallerFree) {
  HttpFixture server;
  server.Route("/slow", HttpFixture::Response{200, "text/plain", "late"});
  server.Route("/fast", HttpFixture::Response{200, "text/plain", "soon"});
  server.Hold("/slow");
  server.Hold("/fast");
  THttpClient client;
  Answers spy(client);
  // The slow request is asked first and answered last, so the answers below come in the opposite
  // order to the requests.
  const quint64 slow = client.Get(get(server.BaseUrl() + "/slow"));
  const quint64 fast = client.Get(get(server.BaseUrl() + "/fast"));
  // Get returned before the server answered.
  EXPECT_EQ(server.AnswerCount(), 0);
  EXPECT_EQ(client.Pending(), 2);
  // Both requests have to be at the server before one is released; otherwise the order could come
  // from which of them was sent first.
  ASSERT_TRUE(WaitUntil([&] { return server.Requests().size() == 2; }));
  EXPECT_TRUE(spy.got.empty());

  // Each answer arrives when it is in, not in the order asked.
  server.Release("/fast");
  ASSERT_TRUE(WaitUntil([&] { return spy.got.size() == 1; }));
  EXPECT_EQ(spy.got[0].first, fast);
  EXPECT_EQ(client.Pending(), 1);
  server.Release("/slow");
  ASSERT_TRUE(WaitUntil([&] { return spy.got.size() == 2; }));
  EXPECT_EQ(spy.got[1].first, slow);
  EXPECT_EQ(spy.got[1].second.Body, "late");
  EXPECT_EQ(client.Pending(), 0);
}

TEST(HttpClient, CancelAndDestroyWhileFetching) {
  HttpFixture server;
  server.Route("/slow", HttpFixture::Response{200, "text/plain", "late"});
  server.Hold();
  {
    THttpClient client;
    Answers spy(client);
    client.Get(get(server.BaseUrl() + "/slow"));
    // Once the server has the request, CancelAll meets a transfer under way and not one still
    // waiting to start.
    ASSERT_TRUE(WaitUntil([&] { return server.RequestCount("/slow") == 1; }));
    client.CancelAll();
    ASSERT_TRUE(WaitUntil([&] { return spy.got.size() == 1; }));
    // A cancelled request still signals Finished, marked as such, so a caller that keeps track of
    // ids gets its answer and can let go of the id.
    EXPECT_TRUE(spy.got[0].second.Cancelled);
    // The client remains usable after CancelAll; this second request is there for the destructor
    // to meet.
    client.Get(get(server.BaseUrl() + "/slow"));
    ASSERT_TRUE(WaitUntil([&] { return server.RequestCount("/slow") == 2; }));
  }   // destroying cancels the second one
  EXPECT_EQ(server.AnswerCount(), 0) << "neither waited for the server's answer";
}

TEST(HttpClient, WaitingGetKeepsEventsFlowing) {
  HttpFixture server;
  server.Route("/cap", HttpFixture::Response{200, "text/xml", "<x/>"});
  server.Hold();
  // Only a timer that runs while the caller waits lets the answer go.
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    // The fifth tick comes after about 50 ms. A wait that blocked the event loop would get no
    // tick, the answer would stay held, and the request would fail.
    if (++ticks == 5) server.Release();
  });
  timer.start(10);
  const THttpResponse r = HttpGetWaiting(get(server.BaseUrl() + "/cap"));
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(r.Body, "<x/>");
  EXPECT_GE(ticks, 5);   // timers (and paints) went on while waiting
}

TEST(HttpClient, AnswersWaitOutADrainButNotAModalLoopOpenedInIt) {
  HttpFixture server;
  server.Route("/tile", HttpFixture::Response{200, "text/plain", "tile"});
  THttpClient client;
  Answers spy(client);
  // Counts the deliveries taken from the queue.
  struct Spy : QObject {
    QObject *target = nullptr;
    int calls = 0;
    // Installed on the application, the filter sees events before their receivers do. MetaCall is
    // a queued call, the way a result reaches client from another thread. Returning false lets the
    // event go on to its target.
    bool eventFilter(QObject *o, QEvent *e) override {
      if (o == target && e->type() == QEvent::MetaCall) ++calls;
      return false;
    }
  } delivery;
  delivery.target = &client;
  qApp->installEventFilter(&delivery);
  // Takes the filter off at scope end, also when an ASSERT leaves the test early.
  struct Remove {
    QObject *f;
    ~Remove() { qApp->removeEventFilter(f); }
  } remove{&delivery};

  TEventDrainScope drain;
  client.Get(get(server.BaseUrl() + "/tile"));
  // Gives up after 2000 turns of 5 ms, about 10 s. Sockets and X11 timers are excluded, as in a
  // drain that is meant for painting; queued calls still come through.
  for (int i = 0; i < 2000 && delivery.calls == 0; ++i) {
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers);
    QThread::msleep(5);
  }
  // Shows that the delivery was taken from the queue during the drain, so the empty list on the
  // next line means the answer was held back and not merely late.
  ASSERT_GT(delivery.calls, 0);
  EXPECT_TRUE(spy.got.empty());

  // A modal loop opened inside the drain (a dialog) is ordinary event handling.
  QEventLoop modal;
  // Connected after spy, and Qt calls slots in the order of connection, so the answer is already
  // stored when the loop is told to quit.
  QObject::connect(&client, &THttpClient::Finished, &modal, &QEventLoop::quit);
  // Ends the loop after 10 s if the answer does not come, so that the size check fails instead of
  // the test hanging.
  QTimer::singleShot(10000, &modal, &QEventLoop::quit);
  modal.exec();
  ASSERT_EQ(spy.got.size(), 1u);
  EXPECT_EQ(spy.got[0].second.Body, "tile");
}

TEST(HttpClient, FormAndMultipartPostsKeepTheChecksAndCaps) {
  HttpFixture server;
  // Echoes the method, content type and body, so the checks below see what actually went over the
  // line.
  server.Route("/post", [](const HttpFixture::Request &r) {
    return HttpFixture::Response{200, "text/plain", r.Method + " " + r.Headers.value("content-type") + "\n" + r.Body};
  });
  server.Route("/big", HttpFixture::Response{200, "text/plain", QByteArray(4096, 'x')});
  // The true in the last field marks a value that is already encoded. Encoded once more, %7B would
  // become %257B.
  const QList<THttpFormField> fields{{"where", "Namn = 'Å&b'"}, {"f", "JSON"}, {"raw", "%7B%7D", true}};

  THttpResponse r = HttpPostFormWaiting(get(server.BaseUrl() + "/post"), fields, "application/x-www-form-urlencoded;charset=\"UTF-8\"");
  ASSERT_TRUE(r.Ok) << r.Error.toStdString();
  // The fields keep their order, a space becomes %20 and not +, and Å becomes its two UTF-8 bytes
  // %C3%85. The & inside the value has to be %26, or it would start a new field.
  EXPECT_EQ(r.Body, "POST application/x-www-form-urlencoded;charset=\"UTF-8\"\nwhere=Namn%20%3D%20%27%C3%85%26b%27&f=JSON&raw=%7B%7D");
  EXPECT_EQ(server.Requests().back().FormValue("where"), QStringLiteral("Namn = 'Å&b'"));

  // Six bytes with a leading zero, which shows that the part is sent by length and not as a C
  // string.
  THttpFormField file{"attachment", QByteArray("\0bytes", 6)};
  // An unescaped quote would end the filename early in the part's header; it is sent as %22.
  file.FileName = QStringLiteral("bild \"1\".jpg");
  file.ContentType = "image/jpeg";
  r = HttpPostMultipartWaiting(get(server.BaseUrl() + "/post"), {{"f", "json"}, file});
  ASSERT_TRUE(r.Ok);
  const HttpFixture::Request sent = server.Requests().back();
  const QByteArray type = sent.Headers.value("content-type");
  ASSERT_TRUE(type.startsWith("multipart/form-data; boundary="));
  // The client chooses the boundary itself, so the expected body is built from the one in the
  // header.
  const QByteArray boundary = type.mid(type.indexOf('=') + 1);
  EXPECT_EQ(sent.Body, "--" + boundary + "\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\njson\r\n--" + boundary +
                           "\r\nContent-Disposition: form-data; name=\"attachment\"; filename=\"bild %221%22.jpg\"\r\n"
                           "Content-Type: image/jpeg\r\n\r\n" + QByteArray("\0bytes", 6) + "\r\n--" + boundary + "--\r\n");

  THttpRequest capped = get(server.BaseUrl() + "/big");
  // The answer has 4096 bytes against a cap of 100, so the post must fail although the server said
  // 200; the same address without a cap succeeds just below.
  capped.MaxBytes = 100;
  EXPECT_FALSE(HttpPostFormWaiting(capped, fields).Ok);
  // A GET after a POST is a GET again.
  EXPECT_TRUE(HttpGetWaiting(get(server.BaseUrl() + "/big")).Ok);
  EXPECT_EQ(server.Requests().back().Method, "GET");

  // Offers credentials for any address, so the refusal of plain http below comes from the client's
  // own check. Status 0 shows that no server was asked.
  ScopedHttpCredentials creds([](const QUrl &, QString &u, QString &p) {
    u = "ren";
    p = "hemligt";
    return true;
  });
  r = HttpPostFormWaiting(get("http://plan.example.org/post"), fields);
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Status, 0);
}

TEST(HttpClient, PlainPostsReportProgressOnTheWaitingThreadAndCancel) {
  HttpFixture server;
  // The content type is appended to the 200000 bytes, so a body of exactly that size also proves
  // that none was sent.
  server.Route("/post", [](const HttpFixture::Request &r) {
    return HttpFixture::Response{200, "application/octet-stream", QByteArray(200000, 'y') + r.Headers.value("content-type")};
  });
  const QByteArray body(300000, 'x');
  THttpRequest request = get(server.BaseUrl() + "/post");
  qint64 sent = 0, received = 0;
  bool onThisThread = true;
  int depth = 0, deepest = 0;
  request.OnProgress = [&](qint64 s, qint64 st, qint64 r, qint64) {
    // Progress has to arrive on the thread that waits, here the main one, since a handler may
    // touch widgets.
    onThisThread = onThisThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    EXPECT_LE(s, st);
    sent = std::max(sent, s);
    received = std::max(received, r);
    // A handler that keeps a window alive handles events, and is never entered again inside.
    deepest = std::max(deepest, ++depth);
    // Handling events here could let another progress report in before this one returns; deepest
    // would then reach 2.
    QCoreApplication::processEvents();
    --depth;
    // False lets the transfer go on; true asks for it to be cancelled, as the last part of this
    // test does.
    return false;
  };
  // No content type at all when none is given: not even curl's form type.
  THttpResponse r = HttpPostWaiting(request, body, {});
  ASSERT_TRUE(r.Ok) << r.Error.toStdString();
  EXPECT_EQ(r.Body.size(), 200000);
  EXPECT_FALSE(server.Requests().back().Headers.contains("content-type"));
  EXPECT_EQ(server.Requests().back().Body, body);
  EXPECT_TRUE(onThisThread);
  EXPECT_GT(sent, 0);
  EXPECT_GT(received, 0);
  EXPECT_EQ(deepest, 1);

  // A successful answer can go piece by piece elsewhere; an error's body still comes whole.
  QByteArray streamed;
  THttpRequest toSink = get(server.BaseUrl() + "/post");
  // Takes the place of Body: with a sink set, a successful answer leaves Body empty. Returning
  // true accepts the piece and lets the next one come.
  toSink.OnData = [&](const char *data, qint64 size) {
    streamed.append(data, size);
    return true;
  };
  r = HttpPostWaiting(toSink, "x", "text/plain");
  EXPECT_TRUE(r.Ok);
  EXPECT_TRUE(r.Body.isEmpty());
  EXPECT_EQ(streamed, QByteArray(200000, 'y') + "text/plain");
  // The same sink on a missing route: "not found" has to land in Body, so that an error page is
  // not written into the caller's file as if it were data.
  toSink.Url = QUrl(server.BaseUrl() + "/saknas");
  r = HttpPostWaiting(toSink, "x", "text/plain");
  EXPECT_EQ(r.Status, 404);
  EXPECT_EQ(r.Body, "not found");

  // The answer is held back, so the transfer cannot end before the handler has asked to cancel.
  server.Hold(QStringLiteral("/post"));
  request.OnProgress = [](qint64, qint64, qint64, qint64) { return true; };
  r = HttpPostWaiting(request, body, "application/octet-stream");
  server.Release(QStringLiteral("/post"));
  EXPECT_FALSE(r.Ok);
  // Cancelled is checked apart from Ok, because a caller may want to stay quiet about a stop it
  // asked for but report other failures.
  EXPECT_TRUE(r.Cancelled);
}
