// The cloud-storage client against the loopback mock: the request pattern, listing, transfers,
// chunked uploads, dates, and the authorisation through the desktop's browser.
#include "DropboxMock.h"

#include "fetcher/zkFTPItem.h"
#include "platform/DesktopOpen.h"
#include "platform/HttpClient.h"

#include "TestSupport.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCryptographicHash>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>

using namespace fetchertest;
using mirvalo::test::HttpFixture;

namespace {

// A stream of a given size whose bytes are all "x"; an unreadable one reports its size only.
class SizedStream : public QIODevice {
public:
  // QIODevice refuses to read from a device that is not open, so the stream opens itself here; no
  // caller has to.
  SizedStream(qint64 size, bool readable) : size_(size), readable_(readable) { open(QIODevice::ReadOnly); }
  // Overridden because the base class has no length of its own to report for a random-access
  // device with made-up data.
  qint64 size() const override { return size_; }
  bool isSequential() const override { return false; }

protected:
  // The bytes are made on demand, so a stream just under the upload limit costs no memory of that
  // size. What is left is counted from pos(): 0 tells the end, while -1 tells a failed read. An
  // unreadable stream therefore breaks any upload that touches its data before judging its size.
  qint64 readData(char *data, qint64 maxSize) override {
    if (!readable_) return -1;
    const qint64 n = std::min(maxSize, size_ - pos());
    if (n <= 0) return 0;
    std::memset(data, 'x', size_t(n));
    return n;
  }
  qint64 writeData(const char *, qint64) override { return -1; }

private:
  qint64 size_;
  bool readable_;
};

// The desktop's browser, scripted: it visits the redirect address the page names with the answer
// the test gives, once the client waits for it.
class ScriptedBrowser {
public:
  // Replaces the process-wide opener for the lifetime of the object and keeps the earlier one for
  // the destructor. The lambda holds this, so the object must not be copied or moved while it is
  // installed.
  explicit ScriptedBrowser(std::function<QUrlQuery(const QUrlQuery &page)> answer)
      : keep_(DesktopOpenUrlFunction()) {
    DesktopOpenUrlFunction() = [this, answer](const QUrl &url) {
      Pages.append(url);
      const QUrlQuery page(url);
      // The redirect address is itself percent-encoded inside the page's query; without full
      // decoding it would not parse as an address of its own.
      QUrl back(page.queryItemValue("redirect_uri", QUrl::FullyDecoded));
      back.setQuery(answer(page));
      // A zero timer fires when the event loop next runs, so this function has returned true by
      // then. Made directly, the visit would run inside the client's own call to open the page.
      QTimer::singleShot(0, [this, back] {
        THttpRequest r;
        r.Url = back;
        Visits.append(HttpGetWaiting(r));
      });
      return true;
    };
  }
  // Without the restore the opener would keep a lambda that points to a dead object, and the next
  // test to open a page would call it.
  ~ScriptedBrowser() { DesktopOpenUrlFunction() = keep_; }
  QList<QUrl> Pages;
  QList<THttpResponse> Visits;

private:
  TDesktopOpenUrlFunction keep_;
};

}  // namespace

TEST(Dropbox, ListsAllPagesFoldersFirstAndTheRootAsTheEmptyPath) {
  DropboxMock mock;
  // The root holds six entries, three folders and three files. With two to a page that is one
  // list_folder answer and two continuations, which is the count checked below.
  mock.PageSize = 2;
  for (const char *f : {"/b.txt", "/A.txt", "/c.txt"}) mock.AddFile(f, "x");
  // The folder names tell the sort order: by character code it would be Docs, Zeta, alfa, while
  // the expected list ignores case and puts alfa first.
  for (const char *d : {"/Zeta", "/alfa"}) mock.AddFolder(d);
  mock.AddFile("/Docs/inne.pdf", "pdf");
  mock.AddFolder("/Docs");
  TDropbox client;
  mock.Setup(client);

  QStringList names;
  TDFileInfo *info = nullptr;
  ASSERT_EQ(client.FindFirst(info, "/"), 0);
  // FindFirst has already filled info with the first entry, so the loop uses it before asking for
  // the next; any result but 0 from FindNext ends the listing.
  do names << info->Name() + (info->IsDir() ? "/" : "");
  while (client.FindNext(info) == 0);
  EXPECT_EQ(names, QStringList({"alfa/", "Docs/", "Zeta/", "A.txt", "b.txt", "c.txt"}));
  EXPECT_EQ(mock.Http().RequestCount("/2/files/list_folder/continue"), 2);  // three pages

  // The name is given without a leading slash, and the request still carries "/Docs". The path
  // read back is the lower-case one of the service, not the one asked for.
  ASSERT_EQ(client.FindFirst(info, "Docs"), 0);
  EXPECT_EQ(info->Path(), "/docs/inne.pdf");
  EXPECT_EQ(info->Size(), 3);
  EXPECT_EQ(mock.PathsSent("/2/files/list_folder"), QStringList({"", "/Docs"}));
}

TEST(Dropbox, FindNextOfAClosedListingRaises) {
  DropboxMock mock;
  mock.AddFile("/a.txt", "a");
  mock.AddFile("/b.txt", "b");
  TDropbox client;
  mock.Setup(client);
  TDFileInfo *info = nullptr;
  // A second file waits in the listing, so an error from FindNext comes from the closing and not
  // from having reached the end.
  ASSERT_EQ(client.FindFirst(info, ""), 0);
  client.FindClose(info);
  EXPECT_EQ(errorOf([&] { client.FindNext(info); }), TDropbox::TxtNoSuchFileInfo());
}

TEST(Dropbox, ARefusedTokenIsRenewedOnceAndASecondRefusalReachesTheCaller) {
  DropboxMock mock;
  TDropbox client;
  mock.Setup(client);
  // The renewal trades this older token pair for a new access token, so both halves must be set
  // before the first refusal.
  client.SetOAuth1Token("gammal");
  client.SetOAuth1TokenSecret("hemlig");
  QStringList received;
  client.OnAccessTokenReceived = [&](const QString &t) { received << t; };

  // One refusal only: the first request fails with 401, the exchange runs, and the repeated
  // request passes with the new token. The value -1 further down keeps refusing instead.
  mock.Refuse401 = 1;
  EXPECT_EQ(client.GetDisplayName(), "Sameby Test");
  EXPECT_EQ(client.AccessToken(), mock.IssuedToken);
  EXPECT_EQ(received, QStringList{mock.IssuedToken});
  // The exchange is signed, with a fresh nonce.
  const HttpFixture::Request exchange = [&] {
    for (const auto &r : mock.Http().Requests())
      if (r.Url.path() == "/1/oauth2/token_from_oauth1") return r;
    // An exchange that never took place gives an empty request, whose missing query items fail the
    // checks below instead of ending the test on a bad access.
    return HttpFixture::Request{};
  }();
  const QUrlQuery q(exchange.Url);
  EXPECT_EQ(q.queryItemValue("oauth_signature_method"), "HMAC-SHA1");
  EXPECT_EQ(q.queryItemValue("oauth_nonce").size(), 32);
  EXPECT_FALSE(q.queryItemValue("oauth_signature").isEmpty());

  mock.Refuse401 = -1;
  TDFileInfo *info = nullptr;
  EXPECT_TRUE(errorOf([&] { client.FindFirst(info, ""); }).contains("401"));
  // Two in total: one exchange from the first half and one from this call. A client that renewed
  // after each refusal would go on past 2.
  EXPECT_EQ(mock.Http().RequestCount("/1/oauth2/token_from_oauth1"), 2);
  // The fetcher's log reads a Swedish sentence, then the transport's own words as the detail.
  try {
    // errorOf hands back text only, and FTPFailureLines needs the exception itself, so this call
    // is caught by hand. Catching by reference keeps a derived exception whole; catching by value
    // would cut it down to Exception.
    client.FindFirst(info, "");
    ADD_FAILURE() << "a refused request raised nothing";
  } catch (const Exception &e) {
    const QStringList lines = FTPFailureLines(e);
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], "Servern 127.0.0.1 nekade åtkomst (HTTP 401). Kontrollera användarnamn och lösenord.");
    EXPECT_EQ(lines[1], "Teknisk detalj: The server 127.0.0.1 answered HTTP 401");
  }
  // The client's own errors come as one translated line, without the technical detail that follows
  // a transport failure.
  EXPECT_EQ(FTPFailureLines(Exception(TDropbox::TxtCancelled())), QStringList{"Överföringen med molntjänsten avbröts"});
  EXPECT_EQ(FTPFailureLines(Exception(TDropbox::TxtAuthorizationFailed())),
            QStringList{"Inloggningen hos molntjänsten misslyckades"});
}

TEST(Dropbox, AConflictRaisesTheServiceSummaryOrTheWholeAnswer) {
  // The summary wins when the JSON has one. JSON without error_summary and a body that is no JSON
  // at all both reach the caller unchanged, so no answer is lost.
  const struct {
    QByteArray body;
    const char *error;
  } cases[] = {{R"({"error_summary": "path/not_found/..", "error": {".tag": "path"}})", "path/not_found/.."},
               {R"({"error": {".tag": "other"}})", R"({"error": {".tag": "other"}})"},
               {"ingen json", "ingen json"}};
  DropboxMock mock;
  TDropbox client;
  mock.Setup(client);
  for (const auto &c : cases) {
    // The lambda refers to an element of the array, which outlives the mock, and each pass
    // replaces the one before it. The 409 is given to whatever request comes.
    mock.Intercept = [&c](const HttpFixture::Request &) {
      return std::optional<HttpFixture::Response>({409, "application/json", c.body});
    };
    EXPECT_EQ(errorOf([&] { client.GetByPathName("/x"); }), QString::fromUtf8(c.error));
  }
}

TEST(Dropbox, SingleUploadsStayBelowOneHundredFiftyMebibytes) {
  DropboxMock mock;
  TDropbox client;
  mock.Setup(client);
  // The limit is exclusive: a stream of exactly MaxUploadSize is already refused. It is
  // unreadable, so an upload that began reading would not get as far as this error for the right
  // reason.
  SizedStream tooLarge(TDropbox::MaxUploadSize, false);
  EXPECT_EQ(errorOf([&] { client.Upload(&tooLarge, "/stor.bin"); }), TDropbox::TxtTooLarge());
  // One byte of data with a chunk size at the limit: the refusal can only concern the chunk size,
  // since the stream itself is tiny.
  SizedStream chunk(1, true);
  EXPECT_EQ(errorOf([&] { client.UploadChunked(&chunk, "/stor.bin", TDropbox::MaxUploadSize); }),
            TDropbox::TxtChunkTooLarge());
  EXPECT_EQ(errorOf([&] { client.UploadChunked(nullptr, "/stor.bin", 10); }), TDropbox::TxtNoStream());
  // All three refusals above happen before anything is sent.
  EXPECT_TRUE(mock.UploadedSizes.isEmpty());

  // The next body is one byte short of the limit. The fixture is told not to keep bodies of that
  // size, and the length is checked through UploadedSizes instead.
  mock.Http().KeepBodiesUpTo(1024);
  SizedStream largest(TDropbox::MaxUploadSize - 1, true);
  const TDFileInfo *info = client.Upload(&largest, "/stor.bin");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Size(), TDropbox::MaxUploadSize - 1);
  EXPECT_EQ(mock.UploadedSizes, QList<qint64>{TDropbox::MaxUploadSize - 1});
}

TEST(Dropbox, UploadsAndDownloadsWithTheArgumentHeaderEscaped) {
  DropboxMock mock;
  TDropbox client;
  mock.Setup(client);
  QBuffer empty;
  empty.open(QIODevice::ReadOnly);
  // An empty stream goes in one request.
  ASSERT_TRUE(client.UploadChunked(&empty, "/Tom.txt", 4));
  EXPECT_EQ(mock.Http().RequestCount("/2/files/upload"), 1);
  // With no bytes to split there is nothing for a session to do, even though the caller asked for
  // chunks of 4.
  EXPECT_EQ(mock.Http().RequestCount("/2/files/upload_session/start"), 0);

  QByteArray text = "renskötsel";
  QBuffer in(&text);
  in.open(QIODevice::ReadOnly);
  ASSERT_TRUE(client.Upload(&in, "/Åre/betesmark.txt"));
  // The upload went to "/Åre" and is looked up as "/åre": the mock stores files under lower-case
  // paths, non-ASCII letters included.
  EXPECT_EQ(mock.File("/åre/betesmark.txt"), text);
  QBuffer out;
  out.open(QIODevice::ReadWrite);
  // The old content is longer than the eleven bytes to come and leaves the position at its end.
  // The download must both empty the device and start at 0, or old text would remain before or
  // after the new.
  out.write("gammalt innehåll som ska bort");
  client.DownloadByPathName("/Åre/betesmark.txt", &out);
  EXPECT_EQ(out.data(), text);

  const HttpFixture::Request download = mock.Http().Requests().last();
  EXPECT_EQ(download.Headers.value("dropbox-api-arg"), R"({"path":"/\u00c5re/betesmark.txt"})");
  // The arguments go in the header and the request has no body, so it must not announce a content
  // type.
  EXPECT_FALSE(download.Headers.contains("content-type"));
  EXPECT_EQ(download.Headers.value("authorization"), "Bearer " + mock.Token.toUtf8());
}

TEST(Dropbox, AChunkedUploadThatFailedResumesAtTheServiceOffset) {
  DropboxMock mock;
  TDropbox client;
  mock.Setup(client);
  QByteArray data;
  // Twenty-five different letters, a to y, so a chunk that is repeated, skipped or misplaced
  // changes the result.
  for (int i = 0; i < 25; ++i) data += char('a' + i);
  QBuffer in(&data);
  in.open(QIODevice::ReadOnly);
  // Chunks of 10: the start and the first append go through, the request after them fails.
  int requests = 0;
  mock.Intercept = [&requests](const HttpFixture::Request &r) -> std::optional<HttpFixture::Response> {
    // The path is tested first, so the counter moves on session requests only. Start carries bytes
    // 0 to 9 and the first append 10 to 19; the third request, with the last 5, fails while the
    // service holds 20.
    if (r.Url.path().startsWith("/2/files/upload_session/") && ++requests == 3)
      return HttpFixture::Response{500, "text/plain", "tillfälligt fel"};
    return std::nullopt;
  };
  EXPECT_TRUE(errorOf([&] { client.UploadChunked(&in, "/Rapport.pdf", 10); }).contains("500"));
  // A failed upload stays in this list, and that entry is what lets the next call resume instead
  // of starting over.
  ASSERT_EQ(client.ChunkedUploads().size(), 1);

  QList<qint64> positions;
  // The last argument is the flag by which a handler can stop the transfer; it is left alone here.
  client.OnUploadProgress = [&](TDropbox *, qint64 pos, qint64 total, bool &) {
    EXPECT_EQ(total, data.size());
    positions << pos;
  };
  // The stream is handed over as the failed call left it, not rewound. The client has to place it
  // at the offset the service reports.
  const TDFileInfo *info = client.UploadChunked(&in, "/Rapport.pdf", 10);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Size(), data.size());
  EXPECT_EQ(mock.File("/rapport.pdf"), data);
  EXPECT_TRUE(client.ChunkedUploads().isEmpty());
  // The resumed call asked at offset 0 with nothing, was told 20, and went on from there.
  QList<QByteArray> resumed;
  const QList<HttpFixture::Request> all = mock.Http().Requests();
  // Requests 0 to 2 belong to the failed call: start, append, append. Each later one is written as
  // its last path part, its argument header and its body size.
  for (qsizetype i = 3; i < all.size(); ++i)
    resumed << all[i].Url.path().section('/', -1).toUtf8() + ":" + all[i].Headers.value("dropbox-api-arg") + ":" +
                   QByteArray::number(all[i].Body.size());
  // Offset 20 plus the 5 bytes sent gives 25, the whole size, which the finish request then names
  // with an empty body.
  EXPECT_EQ(resumed, QList<QByteArray>({R"(append:{"offset":0,"session_id":"sess1"}:0)",
                                        R"(append:{"offset":20,"session_id":"sess1"}:5)",
                                        R"(finish:{"commit":{"autorename":false,"mode":"overwrite","mute":false,)"
                                        R"("path":"/Rapport.pdf"},"cursor":{"offset":25,"session_id":"sess1"}}:0)"}));
  EXPECT_FALSE(positions.isEmpty());
  // Progress that counted the 20 resumed bytes a second time would pass 25.
  for (const qint64 p : positions) EXPECT_LE(p, data.size());
}

// An upload the service no longer knows is dropped, also after the request's one correction or
// renewed token, so that the next call starts a new one.
TEST(Dropbox, AnUploadTheServiceNoLongerKnowsIsDroppedAfterACorrectionOrARenewedToken) {
  for (const bool renewed : {false, true}) {
    SCOPED_TRACE(renewed ? "renewed token" : "offset correction");
    DropboxMock mock;
    TDropbox client;
    mock.Setup(client);
    client.SetOAuth1Token("gammal");
    client.SetOAuth1TokenSecret("hemlig");
    const QByteArray data(25, 'd');
    QBuffer in;
    in.setData(data);
    in.open(QIODevice::ReadOnly);
    // 1: start, 2: the first append fails. The second call: its empty append is corrected (or
    // refused with 401 and asked again), then the session is gone.
    int requests = 0;
    mock.Intercept = [&](const HttpFixture::Request &r) -> std::optional<HttpFixture::Response> {
      // The token exchange has another path and goes uncounted to the mock; if it were counted,
      // the number 4 below would fall on the wrong request.
      if (!r.Url.path().startsWith("/2/files/upload_session/")) return std::nullopt;
      ++requests;
      if (requests == 2) return HttpFixture::Response{500, "text/plain", "tillfälligt fel"};
      // In the renewed pass the empty append is refused here and request 4 is its repetition. In
      // the other pass the mock itself answers request 3 with offset 10, all it took before the
      // failure, and request 4 is the append from there.
      if (requests == 3 && renewed) return DropboxMock::json(401, {{"error_summary", "expired_access_token/"}});
      if (requests == 4)
        return DropboxMock::json(409, {{"error_summary", "not_found/"}, {"error", QJsonObject{{".tag", "not_found"}}}});
      return std::nullopt;
    };
    EXPECT_TRUE(errorOf([&] { client.UploadChunked(&in, "/Rapport.pdf", 10); }).contains("500"));
    ASSERT_EQ(client.ChunkedUploads().size(), 1);
    // The retry has already been used up by request 3, so this covers an error that arrives on the
    // second attempt; its summary must still reach the caller.
    EXPECT_EQ(errorOf([&] { client.UploadChunked(&in, "/Rapport.pdf", 10); }), "not_found/");
    EXPECT_TRUE(client.ChunkedUploads().isEmpty());
    // The count is 1 at this point, from the first call: the resumed one sent no start. One more
    // proves that the dropped session was not taken up again.
    const qsizetype before = mock.Http().RequestCount("/2/files/upload_session/start");
    ASSERT_TRUE(client.UploadChunked(&in, "/Rapport.pdf", 10));
    EXPECT_EQ(mock.Http().RequestCount("/2/files/upload_session/start"), before + 1);
    EXPECT_EQ(mock.File("/rapport.pdf"), data);
  }
}

// A service that accepts the empty append of a resumed upload tells no offset: the call stops
// with an error instead of asking again and again, and the next call starts a new upload.
TEST(Dropbox, AResumedUploadWhoseEmptyAppendIsAcceptedStopsAndStartsAnew) {
  DropboxMock mock;
  TDropbox client;
  mock.Setup(client);
  const QByteArray data(25, 'e');
  QBuffer in;
  in.setData(data);
  in.open(QIODevice::ReadOnly);
  int requests = 0, emptyAppends = 0;
  mock.Intercept = [&](const HttpFixture::Request &r) -> std::optional<HttpFixture::Response> {
    if (!r.Url.path().startsWith("/2/files/upload_session/")) return std::nullopt;
    // The start passes and the first append fails, which leaves an upload to resume. Counting
    // before the test below lets that test see the current number.
    if (++requests == 2) return HttpFixture::Response{500, "text/plain", "tillfälligt fel"};
    // Only the resumed call's question for the offset is answered here: an append without data,
    // after the first two session requests.
    if (requests > 2 && r.Url.path().endsWith("/append") && r.Body.isEmpty()) {
      // Bounded, so that a client that keeps asking fails here instead of hanging.
      if (++emptyAppends > 20) return HttpFixture::Response{500, "text/plain", "för många"};
      return HttpFixture::Response{200, "application/json", "null"};
    }
    return std::nullopt;
  };
  EXPECT_TRUE(errorOf([&] { client.UploadChunked(&in, "/Rapport.pdf", 10); }).contains("500"));
  EXPECT_EQ(errorOf([&] { client.UploadChunked(&in, "/Rapport.pdf", 10); }), TDropbox::TxtNoResumeOffset());
  // One question is enough for the client to give up; the cap of 20 in the mock is never reached.
  EXPECT_EQ(emptyAppends, 1);
  EXPECT_TRUE(client.ChunkedUploads().isEmpty());
  // From here the mock answers by itself again, so the last upload shows that no state of the
  // broken one is left in the client.
  mock.Intercept = nullptr;
  ASSERT_TRUE(client.UploadChunked(&in, "/Rapport.pdf", 10));
  EXPECT_EQ(mock.File("/rapport.pdf"), data);
}

// A service that, after each append it accepted, asks again from an earlier offset would have the
// same chunks sent for ever: the call stops with an error and the next one starts a new upload.
TEST(Dropbox, AnOffsetCorrectedBackBeforeWhatWasAcceptedEndsTheUpload) {
  DropboxMock mock;
  TDropbox client;
  mock.Setup(client);
  const QByteArray data(25, 'f');
  QBuffer in;
  in.setData(data);
  in.open(QIODevice::ReadOnly);
  int appends = 0;
  mock.Intercept = [&](const HttpFixture::Request &r) -> std::optional<HttpFixture::Response> {
    // The start request still goes to the mock, so a real session exists and only the appends are
    // scripted.
    if (!r.Url.path().endsWith("/upload_session/append")) return std::nullopt;
    // Bounded, so that a client that keeps sending fails here instead of hanging.
    if (++appends > 40) return HttpFixture::Response{500, "text/plain", "för många"};
    // The offset is read from the argument header, since the body of an append is nothing but file
    // data.
    const QJsonObject arg = QJsonDocument::fromJson(r.Headers.value("dropbox-api-arg")).object();
    // The start takes 0 to 9, the append at 10 is accepted, and the one at 20 is told to go back
    // to 10. Obeying would send 10 to 19 again, be accepted again and be sent back again.
    if (arg.value("offset").toInteger() < 20) return HttpFixture::Response{200, "application/json", "null"};
    return HttpFixture::Response{409, "application/json",
                                 R"({"error_summary":"incorrect_offset/","error":{".tag":"incorrect_offset","correct_offset":10}})"};
  };
  EXPECT_EQ(errorOf([&] { client.UploadChunked(&in, "/Rapport.pdf", 10); }), TDropbox::TxtOffsetBackwards());
  // The sequence needs two appends, at 10 and at 20. The limit is a little looser, yet far below
  // the 40 where the mock steps in.
  EXPECT_LE(appends, 4);
  EXPECT_TRUE(client.ChunkedUploads().isEmpty());
  mock.Intercept = nullptr;
  ASSERT_TRUE(client.UploadChunked(&in, "/Rapport.pdf", 10));
  EXPECT_EQ(mock.File("/rapport.pdf"), data);
}

TEST(Dropbox, DatesReadWithAndWithoutSeparators) {
  // A time counts only when it is complete and in range: "15:50" without seconds and the hour 25
  // both leave midnight of the date. An incomplete date such as "2015-5" gives no date at all. The
  // trailing Z shifts nothing.
  const struct {
    const char *text;
    QDateTime value;
  } cases[] = {{"2015-05-12T15:50:38Z", QDateTime(QDate(2015, 5, 12), QTime(15, 50, 38))},
               {"20150512", QDateTime(QDate(2015, 5, 12), QTime(0, 0))},
               {"20150512T155038", QDateTime(QDate(2015, 5, 12), QTime(15, 50, 38))},
               {"2015-05-12", QDateTime(QDate(2015, 5, 12), QTime(0, 0))},
               {"2015-05-12T15:50", QDateTime(QDate(2015, 5, 12), QTime(0, 0))},
               {"2015-05-12T25:50:38", QDateTime(QDate(2015, 5, 12), QTime(0, 0))},
               {"", QDateTime()},
               {"2015-5", QDateTime()}};
  // Both sides are compared as text; an invalid expected value stands for the zero date, which is
  // what unreadable input gives.
  for (const auto &c : cases)
    EXPECT_EQ(zkDateTime::TimeAsString(ISODateTimeToDateTime(c.text)),
              c.value.isValid() ? c.value.toString("yyyy-MM-dd hh:mm:ss") : zkDateTime::TimeAsString(0))
        << c.text;
}

TEST(Dropbox, AuthorisesThroughTheBrowserWithPkceAndRefusesAWrongState) {
  DropboxMock mock;
  TDropbox client;
  // After this set-up the client has no usable token, so its first call has to go through the
  // browser.
  mock.Setup(client, false);
  client.SetClientSecret("appens-hemlighet");
  QStringList received;
  client.OnAccessTokenReceived = [&](const QString &t) { received << t; };
  mirvalo::test::TempDir dir;
  client.SetLogFileName(dir.file("trafik.log"));

  {
    ScriptedBrowser browser([&](const QUrlQuery &page) {
      QUrlQuery back;
      // The code is the right one and only the state differs, so the refusal can be put down to
      // the state alone.
      back.addQueryItem("state", "en-annan");
      back.addQueryItem("code", mock.Code);
      (void)page;
      return back;
    });
    EXPECT_EQ(errorOf([&] { client.GetDisplayName(); }), TDropbox::TxtAuthorizationFailed());
    // The visit was answered by the client's own listener: the browser gets a 400, and the code is
    // not exchanged, as the empty TokenForms shows.
    ASSERT_EQ(browser.Visits.size(), 1);
    EXPECT_EQ(browser.Visits[0].Status, 400);
    EXPECT_TRUE(mock.TokenForms.isEmpty());
  }

  // The first browser has gone out of scope and put the opener back. This one echoes the state
  // found in the page address, as a real authorisation page does.
  ScriptedBrowser browser([&](const QUrlQuery &page) {
    QUrlQuery back;
    back.addQueryItem("code", mock.Code);
    back.addQueryItem("state", page.queryItemValue("state", QUrl::FullyDecoded));
    return back;
  });
  EXPECT_EQ(client.GetDisplayName(), "Sameby Test");
  EXPECT_EQ(received, QStringList{mock.IssuedToken});
  ASSERT_EQ(browser.Pages.size(), 1);
  const QUrlQuery page(browser.Pages[0]);
  EXPECT_EQ(browser.Pages[0].path(), "/1/oauth2/authorize");
  EXPECT_EQ(page.queryItemValue("client_id"), "appnyckel");
  EXPECT_EQ(page.queryItemValue("response_type"), "code");
  EXPECT_EQ(page.queryItemValue("code_challenge_method"), "S256");
  // Only the beginning is fixed; the port belongs to the listener and can differ from run to run.
  EXPECT_TRUE(page.queryItemValue("redirect_uri", QUrl::FullyDecoded).startsWith("http://127.0.0.1:"));
  ASSERT_EQ(mock.TokenForms.size(), 1);
  const HttpFixture::Request &form = mock.TokenForms[0];
  EXPECT_EQ(form.FormValue("grant_type"), "authorization_code");
  // OAuth wants the same redirect address in the exchange as in the authorisation request, so the
  // two are compared character by character.
  EXPECT_EQ(form.FormValue("redirect_uri"), page.queryItemValue("redirect_uri", QUrl::FullyDecoded));
  // PKCE with S256: the challenge is the SHA-256 of the verifier in URL-safe base64 without
  // padding, 43 characters for 32 bytes. It is computed again from the verifier sent in the
  // exchange, which ties that request to the page opened earlier.
  const QByteArray challenge = QCryptographicHash::hash(form.FormValue("code_verifier").toLatin1(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  EXPECT_EQ(QString::fromLatin1(challenge), page.queryItemValue("code_challenge"));

  // The traffic log names the calls but no token, code or secret.
  client.SetLogFileName({});
  QFile log(dir.file("trafik.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QByteArray text = log.readAll();
  // These two come first for a reason: an empty log would pass all the checks for secrets that
  // follow.
  EXPECT_TRUE(text.contains("/2/users/get_current_account"));
  EXPECT_TRUE(text.contains("/1/oauth2/token"));
  for (const QString &secret : {mock.IssuedToken, QStringLiteral("appens-hemlighet"), form.FormValue("code_verifier")})
    EXPECT_FALSE(text.contains(secret.toUtf8())) << secret.toStdString();
  // In an address or a form the code would stand percent-encoded, so that is the form searched
  // for.
  EXPECT_FALSE(text.contains(QUrl::toPercentEncoding(mock.Code)));
}

TEST(Dropbox, FileOperationsSendTheirPathsAndUpdateTheObject) {
  DropboxMock mock;
  TDropbox client;
  mock.Setup(client);
  const auto answerWith = [&](const char *path, const QJsonObject &o) { mock.Http().Route(path, DropboxMock::json(200, o)); };
  // The answer names "/ny/b.txt" whatever was asked, so the test can tell a path taken from the
  // answer from one built by the client.
  const QJsonObject moved{{".tag", "file"}, {"name", "b.txt"}, {"path_lower", "/ny/b.txt"}, {"size", 4}};
  for (const char *p : {"/2/files/move", "/2/files/copy", "/2/files/delete"}) answerWith(p, moved);
  answerWith("/2/files/create_folder", {{"name", "Ny"}, {"path_lower", "/ny"}});
  answerWith("/2/sharing/create_shared_link", {{"url", "https://delning.example/s/abc"}});
  answerWith("/2/users/get_space_usage", {{"used", 100}, {"allocation", QJsonObject{{"allocated", 1000}, {"used", 300}}}});

  const TDFileInfo *folder = client.CreateFolder("/Ny");
  EXPECT_TRUE(folder->IsDir());
  // The target is a folder and the file keeps its name, giving "/Ny/b.txt". The copy below passes
  // "/Ny/" and must give the same path without a double slash.
  client.MoveByPathName("/gammal/b.txt", "/Ny");
  // Only the last part changes; the parent folder comes from the old path.
  client.RenameByPathName("/gammal/b.txt", "c.txt");
  client.CopyByPathName("/gammal/b.txt", "/Ny/");
  TDFileInfo *deleted = client.DeleteByPathName("/gammal/b.txt");
  // The request is built from the path in the object, "/ny/b.txt", and asks for "/ny/d.txt". The
  // answer still says b.txt, and the object follows the answer.
  client.Rename(deleted, "d.txt");
  EXPECT_EQ(deleted->Path(), "/ny/b.txt") << "the object takes the answer";
  EXPECT_EQ(client.Share(deleted, true), "https://delning.example/s/abc");
  // The three figures cost one request: get_space_usage stands once in the list below. The used
  // space of the account, 100, and of the team, 300, come from different levels of the answer.
  EXPECT_EQ(client.GetAllocated(), 1000);
  EXPECT_EQ(client.GetUsed(), 100);
  EXPECT_EQ(client.GetUsedByTeam(), 300);

  QStringList sent;
  // Order matters as well as content, so the requests are compared as one list. A call without
  // arguments sends the JSON text null as its body.
  for (const auto &r : mock.Http().Requests())
    sent << r.Url.path().section('/', -1) + " " + QString::fromUtf8(r.Body);
  EXPECT_EQ(sent, QStringList({R"(create_folder {"path":"/Ny"})",
                               R"(move {"from_path":"/gammal/b.txt","to_path":"/Ny/b.txt"})",
                               R"(move {"from_path":"/gammal/b.txt","to_path":"/gammal/c.txt"})",
                               R"(copy {"from_path":"/gammal/b.txt","to_path":"/Ny/b.txt"})",
                               R"(delete {"path":"/gammal/b.txt"})",
                               R"(move {"from_path":"/ny/b.txt","to_path":"/ny/d.txt"})",
                               R"(create_shared_link {"path":"/ny/b.txt","short_url":true})",
                               "get_space_usage null"}));
}

TEST(Dropbox, TheChangeFeedFollowsItsCursorToTheEnd) {
  DropboxMock mock;
  TDropbox client;
  mock.Setup(client);
  mock.Http().Route("/2/files/list_folder/get_latest_cursor", DropboxMock::json(200, {{"cursor", "c0"}}));
  // A small feed: cursor cN gives the entry fN and the cursor c(N+1), with more to come while N is
  // below 2. From c0 the client reads f0, f1 and f2 and ends at c3.
  mock.Http().Route("/2/files/list_folder/continue", [](const HttpFixture::Request &r) {
    const QString cursor = QJsonDocument::fromJson(r.Body).object().value("cursor").toString();
    const int n = cursor.mid(1).toInt();
    QJsonArray entries{QJsonObject{{".tag", n == 1 ? "deleted" : "file"}, {"name", QString("f%1").arg(n)}}};
    return DropboxMock::json(200, {{"entries", entries}, {"cursor", QString("c%1").arg(n + 1)}, {"has_more", n < 2}});
  });
  // An empty cursor means starting from now: the client gets the latest cursor and no entries.
  EXPECT_EQ(client.GetDelta({}), "c0");
  EXPECT_EQ(client.DeltaCount(), 0);
  EXPECT_EQ(client.GetDelta("c0"), "c3");
  ASSERT_EQ(client.DeltaCount(), 3);
  EXPECT_TRUE(client.GetDeltaItem(1)->IsDeleted());
  EXPECT_EQ(client.GetDeltaItem(2)->Name(), "f2");
}
