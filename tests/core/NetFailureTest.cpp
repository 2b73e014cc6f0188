// Network failures as the user reads them: a Swedish sentence, the technical detail in the log.
#include "core/zkNetFailure.h"
#include "platform/FtpClient.h"
#include "platform/HttpClient.h"

#include "HttpFixture.h"
#include "LogCapture.h"

#include <QUrl>

#include <gtest/gtest.h>

using mirvalo::test::HttpFixture;
using mirvalo::test::LogCapture;

namespace {

// No English of libcurl's or of the server's in what the user reads.
void expectSwedishOnly(const QString &text, const QString &detail) {
  // The log is read through a static call, so the caller must have made its LogCapture before it
  // asked for the text. The lines are joined, so the detail may stand in any of them.
  EXPECT_FALSE(text.contains(detail)) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("Detalj"))) << text.toStdString();
  EXPECT_TRUE(LogCapture::lines().join(u'\n').contains(detail)) << LogCapture::lines().join(u'\n').toStdString();
}

} // namespace

TEST(NetFailure, FtpFailuresAndRefusalsSaySwedishWhatFailedAndLogTheDetail) {
  const struct {
    TFtpFailure kind;
    const char *detail, *says;
  } failures[] = {
      {TFtpFailure::Other, "Bad PASV/EPSV response: 227", "Överföringen med servern ftp.example:2121 (/Backup) misslyckades"},
      {TFtpFailure::CannotConnect, "Couldn't connect to server", "Kunde inte ansluta till servern ftp.example:2121."},
      {TFtpFailure::NotVerified, "SSL certificate problem: self-signed certificate", "dess certifikat är inte betrott"},
      {TFtpFailure::NoTls, "AUTH TLS: 500 Unknown command.", "erbjuder ingen krypterad anslutning"},
      {TFtpFailure::NoListing, "500 Unknown command.", "den saknar kommandona MLSD och LIST"},
      {TFtpFailure::LocalFile, "No space left on device", "Den lokala filen för /Backup kunde inte skrivas"},
  };
  for (const auto &f : failures) {
    SCOPED_TRACE(f.says);
    // A new capture for each row, or a row could pass on what an earlier one logged: the NoListing
    // detail "500 Unknown command." is also the end of the NoTls detail and would be found in that
    // row's line.
    LogCapture log;
    const QString detail = QString::fromUtf8(f.detail);
    // The message is English and holds the detail, so a text function that merely handed it on
    // would fail here.
    const EFtpError e(f.kind, QStringLiteral("ftp.example:2121"), QStringLiteral("/Backup"), detail, 0,
                      QStringLiteral("English message: ") + detail);
    const QString text = zkNetFailureText(e);
    EXPECT_TRUE(text.contains(QString::fromUtf8(f.says))) << text.toStdString();
    expectSwedishOnly(text, detail);
  }
  // The command decides the sentence along with the code. Code 550 after CWD /Mirvalo20 says that
  // the folder is not there, while 550 after STOR /Backup/a.zip says that the account may not
  // write. The path is what follows the first blank, so "/Backup/a b.zip" keeps its own blank.
  const struct {
    int code;
    const char *command, *reply, *says;
  } replies[] = {
      {530, "PASS", "Login incorrect.", "Servern ftp.example godtog inte inloggningen."},
      {500, "MLSD", "Unknown command.", "Servern ftp.example saknar kommandot MLSD."},
      {550, "CWD /Mirvalo20", "No such file or directory.", "Servern ftp.example nekade /Mirvalo20: filen eller mappen finns inte"},
      {552, "STOR /a.zip", "Quota exceeded.", "Servern ftp.example har inte plats för /a.zip."},
      {550, "STOR /Backup/a.zip", "Not enough privileges.", "Servern ftp.example tillåter inte att /Backup/a.zip sparas: kontot får inte skriva i mappen, eller mappen kan inte skapas."},
      {553, "STOR /Backup/a b.zip", "File name not allowed.", "Servern ftp.example nekade /Backup/a b.zip (svarskod 553)."},
      {553, "USER ren", "Not allowed.", "Servern ftp.example nekade USER (svarskod 553)."},
      // A success code whose text cannot be read is no refusal.
      {213, "XCRC bete.shp", "inte-hex", "Servern ftp.example gav ett svar som inte kunde läsas på bete.shp."},
  };
  for (const auto &r : replies) {
    SCOPED_TRACE(r.says);
    LogCapture log;
    const EFtpReplyError e(QString::fromUtf8(r.reply), r.code, QString::fromUtf8(r.command), QStringLiteral("ftp.example"));
    const QString text = zkNetFailureText(e);
    // qstrlen counts UTF-8 bytes, two for each å, ä or ö. A row of plain ASCII therefore tests
    // only the start of the text, while a row with such a letter asks for more characters than it
    // has itself and passes only when the text ends where the row does.
    EXPECT_EQ(text.left(qstrlen(r.says)), QString::fromUtf8(r.says)) << text.toStdString();
    expectSwedishOnly(text, QString::fromUtf8(r.reply));
    // The name follows USER in one row, but the check runs for them all, so a new row's sentence
    // must not hold these three letters inside another word.
    EXPECT_FALSE(text.contains(QStringLiteral("ren"))) << "an account name is not shown";
  }
  // Any other failure keeps its own words.
  EXPECT_EQ(zkNetFailureText(Exception(QStringLiteral("Kan inte skriva x"))), QStringLiteral("Kan inte skriva x"));
}

TEST(NetFailure, HttpFailuresSayTheLikelyReasonInSwedishAndLogLibcurlsWords) {
  // The query carries a token that must not reach the user; the sentences name the host alone.
  const QUrl url(QStringLiteral("https://plan.example/arcgis/rest/services/?token=hemligt"));
  const struct {
    THttpFailure failure;
    int status;
    const char *says;
  } cases[] = {{THttpFailure::NoConnection, 0, "Servern plan.example tar inte emot anslutningar."},
               {THttpFailure::HostNotFound, 0, "Servern plan.example hittas inte."},
               {THttpFailure::Timeout, 0, "Servern plan.example svarade inte i tid."},
               {THttpFailure::Certificate, 0, "Serverns certifikat för plan.example kunde inte verifieras."},
               {THttpFailure::Status, 404, "Servern plan.example har inte den efterfrågade adressen (HTTP 404)."},
               {THttpFailure::Status, 401, "Servern plan.example nekade åtkomst (HTTP 401)."},
               {THttpFailure::Status, 403, "Servern plan.example nekade åtkomst (HTTP 403)."},
               {THttpFailure::Status, 502, "Servern plan.example svarade med HTTP 502."},
               {THttpFailure::Other, 0, "Kunde inte nå servern plan.example."}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.says);
    LogCapture log;
    THttpResponse r;
    r.Failure = c.failure;
    r.Status = c.status;
    // The same words for all rows, even for a timeout or an HTTP status, so the sentence can come
    // only from Failure and Status.
    r.Error = QStringLiteral("Could not fetch from https://plan.example: Couldn't connect to server");
    const QString text = zkNetFailureText(r, url);
    EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.says))) << text.toStdString();
    expectSwedishOnly(text, r.Error);
    EXPECT_FALSE(text.contains(QStringLiteral("hemligt")));
  }
  // Uploads are cancelled too: not "Hämtningen".
  THttpResponse cancelled;
  // Failure, Status and Error stay as they were made, so the flag alone must lead to this
  // sentence.
  cancelled.Cancelled = true;
  EXPECT_EQ(zkNetFailureText(cancelled, url), QStringLiteral("Överföringen med servern plan.example avbröts."));
}

// What the client refuses or cannot keep after the server answered is not "could not reach".
TEST(NetFailure, AnAnswerTheClientCannotTakeIsToldAsSuchNotAsAServerOutOfReach) {
  HttpFixture http;
  http.Route(QStringLiteral("/stor"), HttpFixture::Response{200, "application/octet-stream", QByteArray(5000, 'x')});
  THttpRequest large;
  large.Url = QUrl(http.BaseUrl() + QStringLiteral("/stor"));
  // The route answers with 5000 bytes, well over this limit, so the server is reached and it is
  // the client that gives up.
  large.MaxBytes = 100;
  THttpRequest refused = large;
  // The copied limit of 100 must go, or the size could end the transfer before OnData refuses the
  // data.
  refused.MaxBytes = 0;
  refused.OnData = [](const char *, qint64) { return false; };
  THttpRequest ftp;
  // An ftp address given to the HTTP client fails on the address itself, and of the three
  // sentences only this one shows the address in full.
  ftp.Url = QUrl(QStringLiteral("ftp://127.0.0.1/plan.zip"));
  const struct {
    const THttpRequest *request;
    const char *says;
  } cases[] = {{&large, "Svaret från servern 127.0.0.1 är större än vad som tas emot."},
               {&refused, "Det som hämtades från servern 127.0.0.1 kunde inte sparas."},
               {&ftp, "Adressen ftp://127.0.0.1/plan.zip kan inte användas"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.says);
    LogCapture log;
    const THttpResponse r = HttpGetWaiting(*c.request);
    ASSERT_FALSE(r.Ok);
    const QString text = zkNetFailureText(r, c.request->Url);
    EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.says))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Kunde inte nå"))) << text.toStdString();
    expectSwedishOnly(text, r.Error);
    // The window's log line after the sentence keeps the transport's words.
    EXPECT_EQ(zkNetFailureDetail(r), QStringLiteral("Teknisk detalj: ") + r.Error);
  }
}
