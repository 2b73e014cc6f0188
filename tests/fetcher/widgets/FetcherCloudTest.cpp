// The fetcher over the cloud-storage connection: the connection object, and the window's tree,
// count and fetch when a test selects that connection.
#include "DropboxMock.h"
#include "FetcherTestSupport.h"

#include <QBuffer>

using namespace fetchertest;

namespace {

// Call this before the connection object or window is put to use. An ASSERT in a helper leaves
// only the helper, so a registry that does not open is reported while the calling test goes on.
void cloudSettings(const DropboxMock &mock, const QString &token) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Mirvalo\\Settings"), true));
  for (const QString &name : {TzkConnectionObjectDropBox::ValueApiHost(), TzkConnectionObjectDropBox::ValueContentHost(),
                              TzkConnectionObjectDropBox::ValueAuthHost()})
    reg.WriteString(name, mock.BaseUrl());
  reg.WriteString(TzkConnectionObjectDropBox::ValueClientID(), QStringLiteral("appnyckel"));
  SecretSet(TzkConnectionObjectDropBox::SecretAccessToken(), token);
}

}  // namespace

TEST(FetcherCloud, ConnectsOnceFetchesWithoutRaisingAndStores) {
  DropboxMock mock;
  mock.AddFile("/Mirvalo20/Manualer/Handbok.pdf", "handbok");
  TzkFTPDefs defs(nullptr);
  QStringList log;
  {
    // Without an account it says so and asks the service nothing.
    TzkConnectionObjectDropBox bare;
    // Created before any settings are written, in a scope of its own, so that it has no account to
    // find.
    bare.SetLog(&log);
    EXPECT_FALSE(bare.Connected());
    EXPECT_EQ(bare.Site(), "DropBox: ");
    EXPECT_FALSE(bare.Connect());
    EXPECT_EQ(log, QStringList{TzkConnectionObjectDropBox::TxtAccountMissing()});
    EXPECT_TRUE(mock.Http().Requests().isEmpty());
  }
  cloudSettings(mock, mock.Token);
  TzkConnectionObjectDropBox cloud;
  log.clear();
  cloud.SetLog(&log);
  ASSERT_TRUE(cloud.Connect());
  // The second call finds the connection made and sends nothing, hence the single account request
  // and the single log line.
  EXPECT_TRUE(cloud.Connect());
  EXPECT_EQ(mock.Http().RequestCount("/2/users/get_current_account"), 1);
  EXPECT_EQ(log, QStringList{"Ansluten till DropBox: Sameby Test"});

  TempDir dir;
  // The name has no leading slash while the mock holds one with it; the connection adds it. The 7
  // bytes are "handbok".
  cloud.FileGet(QStringLiteral("Mirvalo20/Manualer/Handbok.pdf"), dir.file("Handbok.pdf"));
  EXPECT_EQ(QFile(dir.file("Handbok.pdf")).size(), 7);
  // A missing file: no error, an empty local file, the service's reason in the log.
  writeFile(dir.file("Saknas.pdf"), "gammalt");
  // The local file had content before the call, so a size of 0 shows that the old text is gone and
  // cannot be taken for the fetched file.
  cloud.FileGet(QStringLiteral("Mirvalo20/Saknas.pdf"), dir.file("Saknas.pdf"));
  EXPECT_TRUE(QFileInfo(dir.file("Saknas.pdf")).isFile());
  EXPECT_EQ(QFile(dir.file("Saknas.pdf")).size(), 0);
  EXPECT_EQ(log.last(), "path/not_found/..");

  writeFile(dir.file("backup.zip"), "säkerhetskopia");
  EXPECT_TRUE(cloud.FilePut(dir.file("backup.zip"), QStringLiteral("Mirvalo20.RBPBackUp/Vilhelmina/backup.zip")));
  EXPECT_EQ(mock.File("/Mirvalo20.RBPBackUp/Vilhelmina/backup.zip"), QByteArray("säkerhetskopia"));
  // A missing local file gives false, whereas a refusal by the service, tested next, raises;
  // callers have to handle both.
  EXPECT_FALSE(cloud.FilePut(dir.file("finns-inte.zip"), QStringLiteral("x.zip")));
  // What the service refuses reaches the caller.
  mock.Intercept = [](const HttpFixture::Request &) {
    return std::optional<HttpFixture::Response>(DropboxMock::json(409, {{"error_summary", "path/insufficient_space/"}}));
  };
  EXPECT_EQ(errorOf([&] { cloud.FilePut(dir.file("backup.zip"), QStringLiteral("y.zip")); }), "path/insufficient_space/");
}

TEST(FetcherCloud, ReadsHttpDates) {
  // Month names match in either case, and an unknown one counts as December. Without the weekday
  // and comma in front the result is the zero date. The zone is not used to shift the time.
  const struct {
    const char *text;
    const char *value;
  } cases[] = {{"Sat, 21 Aug 2010 22:31:20 +0000", "2010-08-21 22:31:20"},
               {"Sat, 21 DEC 2010 22:31:20 +0000", "2010-12-21 22:31:20"},
               {"Sat, 21 Xyz 2010 08:00:00 +0000", "2010-12-21 08:00:00"},
               {"21 Aug 2010 22:31:20 +0000", "1899-12-30 00:00:00"}};
  for (const auto &c : cases)
    EXPECT_EQ(zkDateTime::TimeAsString(TzkConnectionObjectDropBox::Str2DateTime(c.text)), c.value) << c.text;
  // A time part that is no time raises, unlike the malformed texts above, which still give a
  // value.
  EXPECT_THROW(TzkConnectionObjectDropBox::Str2DateTime("Sat, 21 Aug 2010 klockan +0000"), zkDateTime::EConvertError);
}

TEST(FetcherCloud, TheWindowListsCountsAndFetchesThroughTheCloudConnection) {
  ScopedLocale sweden{QLocale(QLocale::Swedish, QLocale::Sweden)};
  DropboxMock mock;
  const QString version = QStringLiteral("/Mirvalo20/Program/Mirvalo20.2.1.9");
  for (const QString &d : {QStringLiteral("/Mirvalo20"), QStringLiteral("/Mirvalo20/Program"), QStringLiteral("/Mirvalo20/Tom"),
                           QStringLiteral("/Mirvalo20/Program/Mirvalo20.2.1.82"), version})
    mock.AddFolder(d);
  mock.AddFile(version + "/Åre fjäll.txt", "utf-8-namn");
  mock.AddFile(version + "/Karta.tif", "rasterdata");
  mock.AddFile("/Mirvalo20/Program/Mirvalo20.2.1.82/gammal.txt", "g");
  // The three tokens differ on purpose: the stored one matches neither what the mock accepts at
  // first nor what it issues, so the connection has to go through the exchange.
  cloudSettings(mock, QStringLiteral("sl.förfallen"));
  mock.IssuedToken = QStringLiteral("sl.ny-token");
  mock.Token = QStringLiteral("sl.gammal-token");
  // The stored token is refused; the renewed one comes through the exchange and is kept.
  SecretSet(TzkConnectionObjectDropBox::SecretOAuth1Token(), QStringLiteral("ett"));
  SecretSet(TzkConnectionObjectDropBox::SecretOAuth1TokenSecret(), QStringLiteral("två"));

  ScopedRestore<TDesktopOpenFunction> keepOpener(DesktopOpenFunction());
  QStringList opened;
  // Takes the place of the desktop's file manager: the path is noted and success reported, so no
  // window opens on the machine running the test.
  DesktopOpenFunction() = [&](const QString &path) {
    opened << path;
    return TDesktopOpened(true);
  };
  TfrmRBPFTP frm({QStringLiteral("Mirvalo")});
  // The type must be chosen before the tree is built, since the tree is listed through the
  // selected connection.
  frm.SetConnectionType(ctDropBox);
  frm.ConnectAndBuildTree();
  ASSERT_TRUE(frm.treeFTP->topLevelItem(0)) << frm.memoLog->toPlainText().toStdString();
  EXPECT_EQ(frm.treeFTP->topLevelItem(0)->text(0), "DropBox: Sameby Test");
  EXPECT_EQ(SecretGet(TzkConnectionObjectDropBox::SecretAccessToken()), mock.IssuedToken);
  ASSERT_TRUE(frm.treeFTP->currentItem());
  EXPECT_EQ(frm.treeFTP->currentItem()->text(0), "Mirvalo20.2.1.9");
  // An empty folder is listed again when it is opened again.
  TzkFTPItem *empty = frm.FTPRoot()->FindChildItem("Tom");
  ASSERT_TRUE(empty);
  // The total of 2 listings also shows that building the tree had not listed this folder on its
  // own.
  frm.treeFTPMouseUp(empty->Node());
  EXPECT_FALSE(empty->BuildDone());
  frm.treeFTPMouseUp(empty->Node());
  EXPECT_EQ(mock.PathsSent("/2/files/list_folder").count("/Mirvalo20/Tom"), 2);

  const QString local = frm.DstRoot() + version;
  {
    ScopedScriptedQuestions questions;
    // Only the selected version's two files count; the file in the neighbouring version folder is
    // left out.
    questions->ExpectMessage(mrYes, QStringLiteral("Antal filer att hämta: 2"));
    questions->ExpectMessage(mrOk, "2 fil/filer (");
    frm.tbServerGetFrom->click();
    ASSERT_EQ(questions->Asked().size(), 2u) << frm.memoLog->toPlainText().toStdString();
  }
  // Both contents are ten bytes long, "utf-8-namn" and "rasterdata".
  EXPECT_EQ(QFile(local + "/Åre fjäll.txt").size(), 10);
  EXPECT_EQ(QFile(local + "/Karta.tif").size(), 10);
  EXPECT_TRUE(frm.memoLog->toPlainText().contains("Hämtar (0.00 mbyte): Åre fjäll.txt"));
  EXPECT_EQ(opened, QStringList{local});

  // A file that never comes whole is tried a bounded number of times, then the fetch stops.
  QFile::remove(local + "/Karta.tif");
  // The download now gives 4 bytes for a file known to be 10, so its size can never match. The key
  // is lower-case because the mock looks paths up that way.
  mock.Delivered.insert((version + "/Karta.tif").toLower(), "kort");
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrYes, QStringLiteral("Antal filer att hämta: 1"));
    questions->ExpectMessage(mrOk, "Överföring avbruten.");
    frm.tbServerGetFrom->click();
  }
  // Two downloads come from the complete fetch above, and the rest are the tries for this one
  // file. Karta.tif alone is fetched, as the other file is still in place.
  EXPECT_EQ(mock.Http().RequestCount("/2/files/download"), 2 + TzkFTPItem::MaxTries);
  EXPECT_TRUE(frm.memoLog->toPlainText().contains(TzkFTPItem::TxtSizeKeepsDiffering().arg("Karta.tif").arg(TzkFTPItem::MaxTries)));

  // The progress of a transfer carries the cancel flag back to the client.
  FTPTransferCancelled = true;
  QBuffer sink;
  sink.open(QIODevice::ReadWrite);
  EXPECT_EQ(errorOf([&] { frm.ConnectionObjectDropBox()->DropBox()->DownloadByPathName(version + "/Åre fjäll.txt", &sink); }),
            TDropbox::TxtCancelled());
  // A file large enough that the stop ends the request part-way is told as stopped too.
  mock.Files.insert((version + "/stor.tif").toLower(), QByteArray(32 << 20, 'x'));
  EXPECT_EQ(errorOf([&] { frm.ConnectionObjectDropBox()->DropBox()->DownloadByPathName(version + "/stor.tif", &sink); }),
            TDropbox::TxtCancelled());
  FTPTransferCancelled = false;
}
