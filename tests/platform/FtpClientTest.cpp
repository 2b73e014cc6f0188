// The FTP client against a real server with explicit TLS on loopback.
#include "platform/FtpClient.h"
#include "platform/Secrets.h"

#include "FtpFixture.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

using namespace mirvalo::test;

namespace {

// Fills in the fixture's address and login. Call it before Connect; a test that needs one wrong
// value overwrites that field afterwards.
void account(TFtpClient &c, const FtpFixture &ftp) {
  c.Host = ftp.Host();
  c.Port = ftp.Port();
  c.Username = ftp.User();
  c.Password = ftp.Password();
}

// A missing file gives the same empty array as an empty one, so the callers compare with content
// that is not empty.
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
  // MakeDir answers false when the server refuses, while ChangeDir throws; a caller has to handle
  // the two differently.
  EXPECT_THROW(c.ChangeDir(QStringLiteral("saknas")), EFtpReplyError);
  EXPECT_TRUE(c.Connected()) << "a refused command keeps the connection";

  // The length is given because the data starts with a zero byte, which would end a plain C
  // string: five single bytes, then "årstid" with two bytes for å, makes 12. Zero, line ends and
  // 0x1a are bytes that a text-mode transfer could change.
  QByteArray data("\x00\r\n\x1a\xff""årstid", 12);
  c.Put(data, QStringLiteral("/Mapp med blanksteg/fil ä.bin"));
  EXPECT_EQ(readFile(ftp.Root() + "/Mapp med blanksteg/fil ä.bin"), data);
  // Two bytes over the earlier twelve: a store that did not truncate would leave the old tail
  // behind.
  c.Put("ny", QStringLiteral("/Mapp med blanksteg/fil ä.bin"));
  EXPECT_EQ(readFile(ftp.Root() + "/Mapp med blanksteg/fil ä.bin"), "ny");

  const QStringList cmds = ftp.Commands();
  ASSERT_GE(cmds.size(), 3);
  // AUTH TLS has to be the first command, since a login sent before it would travel unencrypted.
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
      // 530 is the FTP reply for a login that was not accepted. The reply error carries the
      // server's code, so a caller can tell a wrong password from a broken line.
      EXPECT_EQ(e.ErrorCode(), 530);
      EXPECT_FALSE(e.Message().isEmpty());
      EXPECT_FALSE(e.Message().contains("fel-lösen"));
    }
    EXPECT_FALSE(c.Connected());
  }
  {
    // The checks stay on: a server whose authority the client does not trust is refused.
    ScopedSetting<QString> ca(TFtpClient::TrustedCaFile, TFtpClient::SetTrustedCaFile);
    // ca puts the former authority file back at the end of this block; the next block needs it to
    // connect.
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
    // Sent as it stands, the name would end MKD at the line break and make "DELE y" a command of
    // its own. The client throws instead, and the server's command log confirms that nothing got
    // through.
    EXPECT_THROW(c.MakeDir(QStringLiteral("x\r\nDELE y")), Exception);
    EXPECT_FALSE(ftp.Commands().join('\n').contains("DELE"));
  }
}

// A proxy named in the environment would see the login in clear text; the client never uses one.
TEST(FtpClient, AProxyFromTheEnvironmentIsNeverUsed) {
  FtpFixture ftp;
  if (!ftp.Started()) GTEST_SKIP() << ftp.Error().toStdString();
  // A bare listener that does not speak any proxy protocol. It is there to notice a connection,
  // which the system queues even though nobody accepts it.
  QTcpServer proxy;
  ASSERT_TRUE(proxy.listen(QHostAddress::LocalHost, 0));
  const QByteArray address = "http://127.0.0.1:" + QByteArray::number(proxy.serverPort());
  for (const char *name : {"ftp_proxy", "all_proxy", "ALL_PROXY"}) {
    SCOPED_TRACE(name);
    // The variable has to be set before the client is made and connected, and is limited to one
    // turn of the loop, so the three names are tried one at a time.
    ScopedEnv env(name, address);
    TFtpClient c;
    account(c, ftp);
    // A proxy that never answers would otherwise hold the test for the full stall time.
    c.ConnectTimeoutMs = c.ReplyTimeoutMs = c.StallTimeoutMs = 2000;
    EXPECT_NO_THROW(c.Connect());
    EXPECT_TRUE(c.Connected());
    // The upload opens a data connection of its own, so both the control and the data path are
    // checked against the proxy.
    EXPECT_NO_THROW(c.Put("via servern", QStringLiteral("/direkt.txt")));
    EXPECT_EQ(readFile(ftp.Root() + "/direkt.txt"), "via servern");
    // A wait of 0 ms is enough: Connect and Put have returned, so a connection to the proxy would
    // already be in the queue.
    EXPECT_FALSE(proxy.waitForNewConnection(0)) << "the proxy was reached";
    while (QTcpSocket *s = proxy.nextPendingConnection()) delete s;
  }
}

TEST(FtpClient, AServerWithoutTlsIsRefusedBeforeTheLogin) {
  FtpFixture ftp(FtpFixture::Security::Plain);
  if (!ftp.Started()) GTEST_SKIP() << ftp.Error().toStdString();
  TFtpClient c;
  account(c, ftp);
  EXPECT_THROW(c.Connect(), Exception);
  EXPECT_FALSE(c.Connected());
  // Refusing is not enough by itself. The command log must show that neither the name nor the
  // password left the client before it noticed that TLS was missing.
  for (const QString &cmd : ftp.Commands()) EXPECT_FALSE(cmd.startsWith("USER") || cmd.startsWith("PASS")) << cmd.toStdString();
}

TEST(FtpClient, AnUploadTheServerStopsReadingFailsOrIsCancelledNamingTheFileAndTheServer) {
  FtpFixture ftp(FtpFixture::Security::Tls, 256 * 1024);
  if (!ftp.Started()) GTEST_SKIP() << ftp.Error().toStdString();
  const QByteArray photo(32 * 1024 * 1024, 'x');  // more than the loopback buffers hold
  // Each row can end in one way. With a 1 s stall limit and no cancelling the upload must stall;
  // with a 600 s limit the third question to the caller must cancel it long before. A mix-up of
  // the two kinds therefore fails a row.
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
    // With cancelAfterAsks 3 the answers are false, false, true and then true; with 0 the answer
    // stays false, and the hook just counts.
    client.CancelRequested = [&] {
      ++asked;
      return c.cancelAfterAsks > 0 && asked >= c.cancelAfterAsks;
    };
    try {
      client.Put(photo, QStringLiteral("/foto 1.jpg"));
      FAIL() << "the upload ended as if stored";
    } catch (const EFtpError &e) {
      // Kind is what a caller can act on; File and Server are separate fields, so it need not take
      // the message apart.
      EXPECT_EQ(e.Kind, c.kind) << e.Message().toStdString();
      EXPECT_EQ(e.File, "/foto 1.jpg");
      EXPECT_EQ(e.Server, QStringLiteral("127.0.0.1:%1").arg(ftp.Port()));
      EXPECT_TRUE(e.Message().contains("/foto 1.jpg")) << e.Message().toStdString();
      EXPECT_TRUE(e.Message().contains(e.Server)) << e.Message().toStdString();
      EXPECT_FALSE(e.Message().contains(ftp.Password()));
    }
    // This holds for the stall row too: the client goes on asking while no bytes move, which is
    // what lets a user stop a hanging upload.
    EXPECT_GT(asked, 0) << "the caller was asked while the transfer waited";
  }
}

namespace {

// Creates the missing folders and returns the path, so a call can stand where a file name is
// needed. A file that cannot be opened gives no error here; it shows up in the test's later
// comparisons.
QString writeBytes(const QString &path, const QByteArray &data) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(data);
  return path;
}

}  // namespace

TEST(FtpClient, ListsFoldersMachineReadablyAndDownloadsBinaryFilesWithProgress) {
  FtpFixture ftp;
  if (!ftp.Started()) GTEST_SKIP() << ftp.Error().toStdString();
  QByteArray big(3 * 1024 * 1024, '\0');
  // i * 7 gives a pattern that repeats every 256 bytes, and i >> 9 changes it for each block of
  // 512: byte 0 is 0, byte 512 is 1. Neighbouring blocks differ, so one that is dropped, doubled
  // or swapped with the next is seen in the comparison.
  for (qsizetype i = 0; i < big.size(); ++i) big[i] = char((i * 7) ^ (i >> 9));
  writeBytes(ftp.Root() + "/Mirvalo20/Program/Mirvalo20.2.1.9/stor.bin", big);
  writeBytes(ftp.Root() + "/Mirvalo20/Program/Mirvalo20.2.1.9/Åre fjäll.txt", "r\r\n\x1a");
  QDir().mkpath(ftp.Root() + "/Mirvalo20/Program/Mirvalo20.2.1.9/Tom mapp");
  // A fixed time in UTC, the zone machine-readable listings use, so the result does not depend on
  // when or where the test runs.
  const QDateTime stamp(QDate(2024, 3, 14), QTime(15, 9, 26), Qt::UTC);
  {
    QFile f(ftp.Root() + "/Mirvalo20/Program/Mirvalo20.2.1.9/stor.bin");
    // ReadWrite, because WriteOnly alone would truncate the file just written.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
  }

  TFtpClient c;
  account(c, ftp);
  c.Connect();
  EXPECT_TRUE(c.Features().contains("HASH SHA-256*")) << c.Features().join('|').toStdString();
  c.ChangeDir(QStringLiteral("/Mirvalo20/Program/Mirvalo20.2.1.9"));
  std::vector<TFtpListEntry> entries = c.List();
  // The listing order is up to the server, so the entries are sorted first. QString compares code
  // units: "T" (0x54) comes before "s" (0x73), and "Å" (0xC5) comes last.
  std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.Name < b.Name; });
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].Name, "Tom mapp");
  EXPECT_EQ(entries[0].Type, TFtpListEntry::Kind::Dir);
  EXPECT_EQ(entries[1].Name, "stor.bin");
  EXPECT_EQ(entries[1].Type, TFtpListEntry::Kind::File);
  EXPECT_EQ(entries[1].Size, big.size());
  EXPECT_EQ(entries[1].Modified, stamp);
  EXPECT_EQ(entries[2].Name, "Åre fjäll.txt");
  // The letter r, CR, LF and 0x1a: the size is counted in bytes as stored, with the line end left
  // alone.
  EXPECT_EQ(entries[2].Size, 4);

  TempDir local;
  int begun = 0, ended = 0;
  // Starts at -1, a value no progress report gives, so the later check for 0 or more shows that
  // OnWork was called.
  qint64 lastDone = -1;
  c.OnWorkBegin = [&] { ++begun; };
  c.OnWork = [&](qint64 done) { lastDone = done; };
  c.OnWorkEnd = [&] { ++ended; };
  // A bare name is looked up in the folder set by ChangeDir; the next download uses a full path,
  // which does not depend on it.
  c.Get(QStringLiteral("Åre fjäll.txt"), local.file("åre.txt"));
  EXPECT_EQ(readFile(local.file("åre.txt")), QByteArray("r\r\n\x1a")) << "binary: line ends stay";
  c.Get(QStringLiteral("/Mirvalo20/Program/Mirvalo20.2.1.9/stor.bin"), local.file("stor.bin"));
  EXPECT_EQ(readFile(local.file("stor.bin")), big);
  EXPECT_EQ(begun, 2);
  EXPECT_EQ(ended, 2);
  EXPECT_GE(lastDone, 0);
  // The server refuses RETR before any data flows. OnWorkEnd therefore means that a file is
  // complete, and code that acts on it may rely on that.
  EXPECT_THROW(c.Get(QStringLiteral("saknas.bin"), local.file("saknas.bin")), EFtpReplyError);
  EXPECT_EQ(ended, 2) << "a failed download does not end as written";

  // An abort from the progress call stops the download as cancelled.
  c.OnWork = [&](qint64) { c.Abort(); };
  try {
    c.Get(QStringLiteral("stor.bin"), local.file("avbruten.bin"));
    FAIL() << "the aborted download ended as written";
  } catch (const EFtpError &e) {
    EXPECT_EQ(e.Kind, TFtpFailure::Cancelled);
  }
  // size() is 0 for a file that does not exist, so this holds whether the client leaves the
  // partial file or removes it.
  EXPECT_LT(QFileInfo(local.file("avbruten.bin")).size(), big.size());
  // Left in place, the handler would abort the next download as well.
  c.OnWork = nullptr;
  // An abort may or may not cost the connection; the test accepts both. After a new login the
  // working folder is the start folder again, hence the ChangeDir with a full path.
  if (!c.Connected()) c.Connect();
  c.ChangeDir(QStringLiteral("/Mirvalo20/Program/Mirvalo20.2.1.9"));
  // Written over the partial file: the result must equal big from its first byte, not be appended
  // to what the abort left.
  c.Get(QStringLiteral("stor.bin"), local.file("avbruten.bin"));
  EXPECT_EQ(readFile(local.file("avbruten.bin")), big) << "the next download is not aborted";

  const QStringList cmds = ftp.Commands();
  EXPECT_TRUE(cmds.contains("MLSD"));
  EXPECT_TRUE(cmds.contains("RETR Åre fjäll.txt"));
  EXPECT_TRUE(cmds.contains("RETR /Mirvalo20/Program/Mirvalo20.2.1.9/stor.bin"));
}

TEST(FtpClient, ChecksAServerFileAgainstALocalCopyByHashOrXcrc) {
  // One row for each way the server can offer a checksum. command is the text expected in the
  // command log, and stays null where nothing is offered because that branch does not look at it.
  const struct {
    const char *what;
    FtpFixture::Checksum checksum;
    bool offered;
    const char *command;
  } cases[] = {{"HASH", FtpFixture::Checksum::Hash, true, "HASH "},
               {"XCRC", FtpFixture::Checksum::Xcrc, true, "XCRC "},
               {"none", FtpFixture::Checksum::None, false, nullptr}};
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    FtpFixture::Options options;
    options.checksum = k.checksum;
    FtpFixture ftp(options);
    if (!ftp.Started()) GTEST_SKIP() << ftp.Error().toStdString();
    writeBytes(ftp.Root() + "/data/bete ä.shp", "samma innehåll");
    TempDir local;
    const QString same = writeBytes(local.file("same.shp"), "samma innehåll");
    // The two texts have the same length, so comparing sizes could not tell them apart; the
    // checksum has to.
    const QString other = writeBytes(local.file("other.shp"), "annat innehåll");
    TFtpClient c;
    account(c, ftp);
    c.Connect();
    c.ChangeDir(QStringLiteral("/data"));
    if (k.offered) {
      EXPECT_EQ(c.VerifyFile(same, QStringLiteral("bete ä.shp")), TFtpChecksum::Same);
      EXPECT_EQ(c.VerifyFile(other, QStringLiteral("/data/bete ä.shp")), TFtpChecksum::Different);
      EXPECT_TRUE(ftp.Commands().join('\n').contains(k.command));
      // A file missing on the server is an error, not Different; a caller that uploads again on
      // Different must not confuse the two.
      EXPECT_THROW(c.VerifyFile(same, QStringLiteral("saknas.shp")), EFtpReplyError);
    } else {
      // A server without checksums gives a result of its own, so that a caller does not take
      // "could not check" for "checked and equal".
      EXPECT_EQ(c.VerifyFile(same, QStringLiteral("bete ä.shp")), TFtpChecksum::NotOffered);
    }
    EXPECT_TRUE(c.Connected());
  }
}

TEST(FtpClient, ParsesListingFactsNamesAndCharsets) {
  // Nine lines, five entries: the folder itself, its parent, the line without a space and the line
  // without a name are left out. The seventh line ends in a bare LF and must still be split from
  // the next.
  const QByteArray listing =
      "type=cdir;modify=20240101000000; .\r\n"
      "type=pdir;modify=20240101000000; ..\r\n"
      "type=file;size=12;modify=20240314150926.250;perm=r; namn med  två blanksteg.txt\r\n"
      "type=dir;modify=20231231235959; Mirvalo20.2.1.82\r\n"
      "Type=File;Size=5;charset=ISO-8859-1; \xe5r.txt\r\n"
      "type=file;size=-3;modify=inte-tid; konstig.bin\r\n"
      "type=OS.unix=symlink;size=1; länk\n"
      "utan-blanksteg\r\n"
      "type=file;size=1; \r\n";
  const std::vector<TFtpListEntry> e = TFtpClient::ParseListing(listing);
  ASSERT_EQ(e.size(), 5u);
  // The first space ends the facts and the rest is the name, so the double space inside it has to
  // survive.
  EXPECT_EQ(e[0].Name, "namn med  två blanksteg.txt");
  EXPECT_EQ(e[0].Size, 12);
  // The fraction .250 becomes 250 milliseconds.
  EXPECT_EQ(e[0].Modified, QDateTime(QDate(2024, 3, 14), QTime(15, 9, 26, 250), Qt::UTC));
  EXPECT_EQ(e[1].Type, TFtpListEntry::Kind::Dir);
  EXPECT_EQ(e[1].Name, "Mirvalo20.2.1.82");
  // The charset fact applies to the name of its own line: byte 0xe5 in ISO-8859-1 is å. That line
  // also writes Type and File with capitals, so facts are matched without regard to case.
  EXPECT_EQ(e[2].Name, "år.txt");
  EXPECT_EQ(e[2].Type, TFtpListEntry::Kind::File);
  // An unusable size becomes 0 and an unusable time an invalid QDateTime; the entry itself is
  // kept, since its name can still be fetched.
  EXPECT_EQ(e[3].Size, 0);
  EXPECT_FALSE(e[3].Modified.isValid());
  EXPECT_EQ(e[4].Type, TFtpListEntry::Kind::Other);
  EXPECT_EQ(e[4].Name, "länk");
}

TEST(FtpClient, ParsesUnixAndDosListLinesAndLeavesOutAndLogsWhatItCannotRead) {
  // Fixed and passed in, because the dates without a year are resolved against it; with the real
  // date the expected years would change over time.
  const QDate today(2026, 12, 24);
  const QByteArray listing =
      "total 12\r\n"
      "drwxr-xr-x   2 ren ren      4096 Dec 24 12:05 Mirvalo20.2.1.82\r\n"
      "-rw-r--r--   1 ren ren       123 Jan 02  2025 namn med  två blanksteg.txt\r\n"
      "-rw-r--r--   1 1000 1000      77 Dec 26 09:30 förra året.zip\r\n"
      "lrwxrwxrwx   1 ren ren         7 Mar  3 01:02 länk -> mål\r\n"
      "-rw-r--r--   1 ren             5 Nov 30 23:59 utan grupp\r\n"
      "drwxr-xr-x   2 ren ren      4096 Dec 24 12:05 .\r\n"
      "12-24-26  11:05PM       <DIR>          Mapp med blanksteg\r\n"
      "01-02-2025  09:15            4567 Rapport 1.pdf\r\n"
      "detta är ingen rad ur en listning\r\n"
      "-rw-r--r--   1 ren ren       123 Foo 02  2025 okänd månad\r\n"
      // A name in Latin-1 could be neither shown nor asked for again.
      "-rw-r--r--   1 ren ren         9 Dec 24 12:05 \xe5\xe4\xf6 latin1.txt\r\n";
  LogCapture log;
  // Starts at -1 so that the count of 3 must have been written by the parser.
  int leftOut = -1;
  const std::vector<TFtpListEntry> e = TFtpClient::ParseDirListing(listing, today, &leftOut);
  ASSERT_EQ(e.size(), 7u);
  // The prose line, the unknown month and the Latin-1 name are counted. The "total" line and the
  // "." entry belong to a normal listing, so they are dropped without being counted or logged.
  EXPECT_EQ(leftOut, 3);
  // In the order of the listing. A link loses its " -> mål" part, a line without a group is still
  // read, and DOS dates put the month first: 01-02-2025 is 2 January, 12-24-26 is in 2026, and
  // 11:05PM is 23:05. A DOS folder has no size, so it gets 0.
  const struct {
    const char *name;
    TFtpListEntry::Kind type;
    qint64 size;
    QDateTime modified;
  } want[] = {
      {"Mirvalo20.2.1.82", TFtpListEntry::Kind::Dir, 4096, QDateTime(QDate(2026, 12, 24), QTime(12, 5), Qt::UTC)},
      {"namn med  två blanksteg.txt", TFtpListEntry::Kind::File, 123, QDateTime(QDate(2025, 1, 2), QTime(0, 0), Qt::UTC)},
      // Without a year a day after tomorrow is last year's.
      {"förra året.zip", TFtpListEntry::Kind::File, 77, QDateTime(QDate(2025, 12, 26), QTime(9, 30), Qt::UTC)},
      {"länk", TFtpListEntry::Kind::Other, 7, QDateTime(QDate(2026, 3, 3), QTime(1, 2), Qt::UTC)},
      {"utan grupp", TFtpListEntry::Kind::File, 5, QDateTime(QDate(2026, 11, 30), QTime(23, 59), Qt::UTC)},
      {"Mapp med blanksteg", TFtpListEntry::Kind::Dir, 0, QDateTime(QDate(2026, 12, 24), QTime(23, 5), Qt::UTC)},
      {"Rapport 1.pdf", TFtpListEntry::Kind::File, 4567, QDateTime(QDate(2025, 1, 2), QTime(9, 15), Qt::UTC)},
  };
  // want has seven rows; the ASSERT on the size above keeps this index inside it.
  for (size_t i = 0; i < e.size(); ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(e[i].Name, QString::fromUtf8(want[i].name));
    EXPECT_EQ(e[i].Type, want[i].type);
    EXPECT_EQ(e[i].Size, want[i].size);
    EXPECT_EQ(e[i].Modified, want[i].modified);
  }
  const QString logged = LogCapture::lines().join(u'\n');
  EXPECT_EQ(LogCapture::lines().size(), 3) << logged.toStdString();
  EXPECT_TRUE(logged.contains("detta är ingen rad")) << logged.toStdString();
  EXPECT_TRUE(logged.contains("okänd månad")) << logged.toStdString();
  EXPECT_TRUE(logged.contains("latin1.txt")) << logged.toStdString();
}

TEST(FtpClient, AServerWithoutMlsdIsListedByListAndOneWithNeitherSaysSo) {
  for (const bool withList : {true, false}) {
    SCOPED_TRACE(withList ? "LIST" : "neither");
    FtpFixture::Options options;
    // Refusing just MLSD leaves LIST as the way out; refusing both leaves the client none.
    options.refuse = withList ? QStringList{"MLSD"} : QStringList{"MLSD", "LIST"};
    FtpFixture ftp(options);
    if (!ftp.Started()) GTEST_SKIP() << ftp.Error().toStdString();
    QDir().mkpath(ftp.Root() + "/Mapp med blanksteg");
    QFile f(ftp.Root() + "/bete ä.shp");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("12345");
    f.close();
    TFtpClient c;
    account(c, ftp);
    c.Connect();
    if (withList) {
      std::vector<TFtpListEntry> e = c.List();
      std::sort(e.begin(), e.end(), [](const TFtpListEntry &a, const TFtpListEntry &b) { return a.Name < b.Name; });
      ASSERT_EQ(e.size(), 2u);
      EXPECT_EQ(e[0].Name, "Mapp med blanksteg");
      EXPECT_EQ(e[0].Type, TFtpListEntry::Kind::Dir);
      EXPECT_EQ(e[1].Name, "bete ä.shp");
      EXPECT_EQ(e[1].Type, TFtpListEntry::Kind::File);
      EXPECT_EQ(e[1].Size, 5);
      EXPECT_TRUE(ftp.Commands().join('\n').contains("LIST")) << ftp.Commands().join('\n').toStdString();
      // The next folder of the same login is not asked by MLSD again.
      ftp.ClearCommands();
      EXPECT_EQ(c.List().size(), 2u);
      EXPECT_FALSE(ftp.Commands().join('\n').contains("MLSD")) << ftp.Commands().join('\n').toStdString();
    } else {
      // An empty result would look like an empty folder, so the lack of a listing command has to
      // arrive as an exception with its own kind.
      try {
        c.List();
        ADD_FAILURE() << "listed";
      } catch (const EFtpError &e) {
        EXPECT_EQ(e.Kind, TFtpFailure::NoListing) << e.Message().toStdString();
      }
    }
    // The connection stays usable.
    EXPECT_TRUE(c.Connected());
    // A further command gets its proper answer, so no leftover reply from the refused listing is
    // still waiting on the control connection.
    EXPECT_EQ(c.RetrieveCurrentDir(), "/");
  }
}

TEST(FtpClient, MessagesNameTheServerWithoutAnAccount) {
  // Port 21 is left out as the default. What stands before the @ in a host is dropped, so an
  // account typed there does not reach a message. An IPv6 address gets brackets, without which ::1
  // and port 990 would run together.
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
  // Reading a secret that was not set gives an empty text, not an error.
  EXPECT_EQ(SecretGet("FTPPassword"), "");
  SecretSet("FTPPassword", "hemligt");
  // Stored under one spelling and read under another: names are matched without regard to case.
  EXPECT_EQ(SecretGet("ftppassword"), "hemligt");
  EXPECT_TRUE(SecretsFileName().startsWith(configHome()));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(SecretsFileName()).constData(), &st), 0);
  // The mask keeps the permission bits and drops the file type that st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Setting an empty value removes the secret, which also leaves the store without it for tests
  // that run later in this process.
  SecretSet("FTPPassword", "");
  EXPECT_FALSE(SecretIsSet("FTPPassword"));
}
