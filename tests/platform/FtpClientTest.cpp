// The FTP client against a real server with explicit TLS on loopback.
#include "platform/FtpClient.h"
#include "platform/Secrets.h"

#include "FtpFixture.h"
#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace mirvalo::test;

namespace {

void account(TFtpClient &c, const FtpFixture &ftp) {
  c.Host = ftp.Host();
  c.Port = ftp.Port();
  c.Username = ftp.User();
  c.Password = ftp.Password();
}

QByteArray readFile(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(FtpClient, LogsInOverTlsProtectsDataAndStoresBinaryFiles) {
  FtpFixture ftp;
  if (!ftp.Started()) GTEST_SKIP() << ftp.Error().toStdString();
  TFtpClient c;
  account(c, ftp);
  c.Connect();
  ASSERT_TRUE(c.Connected());
  EXPECT_EQ(c.RetrieveCurrentDir(), "/");

  EXPECT_TRUE(c.MakeDir(QStringLiteral("Mapp med blanksteg")));
  EXPECT_FALSE(c.MakeDir(QStringLiteral("Mapp med blanksteg")));  // exists
  c.ChangeDir(QStringLiteral("Mapp med blanksteg"));
  EXPECT_EQ(c.RetrieveCurrentDir(), "/Mapp med blanksteg");
  EXPECT_THROW(c.ChangeDir(QStringLiteral("saknas")), EFtpReplyError);
  EXPECT_TRUE(c.Connected()) << "a refused command keeps the connection";

  QByteArray data("\x00\r\n\x1a\xff""årstid", 12);
  c.Put(data, QStringLiteral("/Mapp med blanksteg/fil ä.bin"));
  EXPECT_EQ(readFile(ftp.Root() + "/Mapp med blanksteg/fil ä.bin"), data);
  c.Put("ny", QStringLiteral("/Mapp med blanksteg/fil ä.bin"));
  EXPECT_EQ(readFile(ftp.Root() + "/Mapp med blanksteg/fil ä.bin"), "ny");

  const QStringList cmds = ftp.Commands();
  ASSERT_GE(cmds.size(), 3);
  EXPECT_EQ(cmds[0], "AUTH TLS");
  EXPECT_TRUE(cmds.contains("PROT P"));
  EXPECT_TRUE(cmds.contains("TYPE I"));
  EXPECT_TRUE(cmds.contains("STOR /Mapp med blanksteg/fil ä.bin"));
  EXPECT_FALSE(cmds.join('\n').contains(ftp.Password()));
  for (const QString &cmd : cmds) EXPECT_FALSE(cmd.startsWith("PORT") || cmd.startsWith("EPRT")) << "passive only";
}

TEST(FtpClient, RefusalsAreReplyErrorsAndOtherFailuresPlainErrors) {
  FtpFixture ftp;
  if (!ftp.Started()) GTEST_SKIP() << ftp.Error().toStdString();
  {
    TFtpClient c;
    account(c, ftp);
    c.Password = QStringLiteral("fel-lösen");
    try {
      c.Connect();
      FAIL() << "a wrong password logs in";
    } catch (const EFtpReplyError &e) {
      EXPECT_EQ(e.ErrorCode(), 530);
      EXPECT_FALSE(e.Message().isEmpty());
      EXPECT_FALSE(e.Message().contains("fel-lösen"));
    }
    EXPECT_FALSE(c.Connected());
  }
  {
    // The checks stay on: a server whose authority the client does not trust is refused.
    ScopedSetting<QString> ca(TFtpClient::TrustedCaFile, TFtpClient::SetTrustedCaFile);
    TFtpClient::SetTrustedCaFile(QString());
    TFtpClient c;
    account(c, ftp);
    EXPECT_THROW(c.Connect(), Exception);
    EXPECT_FALSE(c.Connected());
  }
  {
    // A name that would end the command line is never sent.
    TFtpClient c;
    account(c, ftp);
    c.Connect();
    EXPECT_THROW(c.MakeDir(QStringLiteral("x\r\nDELE y")), Exception);
    EXPECT_FALSE(ftp.Commands().join('\n').contains("DELE"));
  }
}

TEST(FtpClient, AServerWithoutTlsIsRefusedBeforeTheLogin) {
  FtpFixture ftp(FtpFixture::Security::Plain);
  if (!ftp.Started()) GTEST_SKIP() << ftp.Error().toStdString();
  TFtpClient c;
  account(c, ftp);
  EXPECT_THROW(c.Connect(), Exception);
  EXPECT_FALSE(c.Connected());
  for (const QString &cmd : ftp.Commands()) EXPECT_FALSE(cmd.startsWith("USER") || cmd.startsWith("PASS")) << cmd.toStdString();
}

TEST(FtpClient, AnUploadTheServerStopsReadingFailsOrIsCancelledNamingTheFileAndTheServer) {
  FtpFixture ftp(FtpFixture::Security::Tls, 256 * 1024);
  if (!ftp.Started()) GTEST_SKIP() << ftp.Error().toStdString();
  const QByteArray photo(32 * 1024 * 1024, 'x');  // more than the loopback buffers hold
  const struct {
    const char *what;
    int stallMs;
    int cancelAfterAsks;  // 0: never
    TFtpFailure kind;
  } cases[] = {{"the stall time passes", 1000, 0, TFtpFailure::Stalled},
               {"the user stops it (long before the stall time)", 600000, 3, TFtpFailure::Cancelled}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TFtpClient client;
    account(client, ftp);
    client.StallTimeoutMs = c.stallMs;
    client.Connect();
    int asked = 0;
    client.CancelRequested = [&] {
      ++asked;
      return c.cancelAfterAsks > 0 && asked >= c.cancelAfterAsks;
    };
    try {
      client.Put(photo, QStringLiteral("/foto 1.jpg"));
      FAIL() << "the upload ended as if stored";
    } catch (const EFtpError &e) {
      EXPECT_EQ(e.Kind, c.kind) << e.Message().toStdString();
      EXPECT_EQ(e.File, "/foto 1.jpg");
      EXPECT_EQ(e.Server, QStringLiteral("127.0.0.1:%1").arg(ftp.Port()));
      EXPECT_TRUE(e.Message().contains("/foto 1.jpg")) << e.Message().toStdString();
      EXPECT_TRUE(e.Message().contains(e.Server)) << e.Message().toStdString();
      EXPECT_FALSE(e.Message().contains(ftp.Password()));
    }
    EXPECT_GT(asked, 0) << "the caller was asked while the transfer waited";
  }
}

TEST(FtpClient, MessagesNameTheServerWithoutAnAccount) {
  const struct {
    const char *host;
    int port;
    const char *shown;
  } cases[] = {{"ftp.example.org", 21, "ftp.example.org"},
               {"konto:hemligt@ftp.example.org", 2121, "ftp.example.org:2121"},
               {"::1", 990, "[::1]:990"}};
  for (const auto &c : cases) {
    TFtpClient client;
    client.Host = QString::fromUtf8(c.host);
    client.Port = c.port;
    EXPECT_EQ(client.ServerName(), QString::fromUtf8(c.shown)) << c.host;
  }
}

TEST(Secrets, AreKeptInAnOwnerOnlyFileApartFromTheSettings) {
  EXPECT_EQ(SecretGet("FTPPassword"), "");
  SecretSet("FTPPassword", "hemligt");
  EXPECT_EQ(SecretGet("ftppassword"), "hemligt");
  EXPECT_TRUE(SecretsFileName().startsWith(configHome()));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(SecretsFileName()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  SecretSet("FTPPassword", "");
  EXPECT_FALSE(SecretIsSet("FTPPassword"));
}
