// The file-server connection against a real TLS FTP server on loopback, and backup and restore of
// the demonstration plan into folders, the server and the trash of the test's own data home.
#include "core/zkConnectionObject.h"
#include "output/zkRBPBackUp.h"

#include "FtpFixture.h"
#include "OutputTestSupport.h"
#include "QuietSplash.h"
#include "TestSupport.h"
#include "core/zkEnvM.h"
#include "core/zkSplash.h"
#include "plan/zkRBPDefsPlan.h"
#include "core/zkROI.h"
#include "platform/Secrets.h"
#include "tools/demodata/zkDemoData.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

using namespace mirvalo::test;

namespace {

// A file that cannot be opened and an empty file both give an empty array, so comparing two
// results proves something when one side is known to hold bytes.
QByteArray readFile(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file below a folder, as paths relative to it.
QStringList filesBelow(const QString &root) {
  QStringList out;
  // QDir::Hidden brings in dot files, which a plain QDir::Files would pass over. Folders
  // themselves are not listed, so an empty folder leaves no trace in the result.
  QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) out << QDir(root).relativeFilePath(it.next());
  // The iterator gives no promised order; sorting lets two trees be compared as lists and makes
  // the first entry the same from run to run.
  out.sort();
  return out;
}

// Whether the commands hold these ones in this order (others may come between).
bool inOrder(const QStringList &commands, const QStringList &wanted) {
  // Index of the next wanted command, moved at most one step per command sent. With CWD /, PWD,
  // MKD x sent and CWD /, MKD x wanted it goes 1, 1, 2 and ends equal to the size. An empty wanted
  // list is met at once.
  qsizetype at = 0;
  for (const QString &c : commands)
    if (at < wanted.size() && c == wanted[at]) ++at;
  return at == wanted.size();
}

// The installation's account on the test server.
void setAccount(TzkRBPDefs &defs, const FtpFixture &ftp, const QString &password) {
  // Host, port and user go into the application settings, the password through SecretSet. A test
  // can therefore spoil the password alone and keep the rest of the account.
  defs.ValueSet(defs.KeyAppSettings(), TzkConnectionObjectFTP::ValueHost(), ftp.Host());
  defs.ValueSet(defs.KeyAppSettings(), TzkConnectionObjectFTP::ValuePort(), ftp.Port());
  defs.ValueSet(defs.KeyAppSettings(), TzkConnectionObjectFTP::ValueUserName(), ftp.User());
  SecretSet(TzkConnectionObjectFTP::SecretPassword(), password);
}

// A data folder with the demonstration plan, the plan definitions over it, the home sameby, a
// trash and disc staging folder of the test's own, and the file server's account when given.
class BackUpTest : public ::testing::Test {
protected:
  void SetUp() override {
    // An ASSERT that fails in SetUp also keeps the test body from running, so no test meets a
    // half-written plan.
    ASSERT_TRUE(demo.Write(data.file("root"))) << demo.ErrorText().toStdString();
    defs->HomeROI()->SetExtId(TzkDemoData::ExtId());
    plan = TzkDemoData::PlanRoot(data.file("root"));
  }
  // A backup object of the mode writing to this test's log, backing up into a new default folder.
  std::unique_ptr<TzkRBPBackUp> made(TRBPBackUpMode mode) {
    // The backup object works with the fixture's progress window and log by reference. The tests
    // keep the returned pointer as a local, so it is gone before those members are. A backup and a
    // restore made in one test write to the same log.
    auto bk = std::make_unique<TzkRBPBackUp>(progress);
    bk->SetMode(mode);
    bk->Log = &log;
    // A restore gets no folder here: the test has to set InDirName itself before Execute, as a
    // rule to the OutDirName of the backup it has just made.
    if (mode == bmBackUp) bk->OutDirName = bk->DefaultOutDirName();
    return bk;
  }
  // Takes a name relative to the trash: a single replaced file lies directly in it, while a whole
  // replaced folder keeps its own level, as in bete/bete_var.dbf.
  QString trashed(const QString &name) const { return data.file("xdg-data/Trash/files/") + name; }

  TQuietSplash progress;
  // Has to stay above dataHome and defs, whose initialisers call data.file; members are built in
  // the order they are declared.
  TempDir data;
  // The trash is looked up below XDG_DATA_HOME, so pointing it into the temporary folder keeps
  // replaced plan files out of the user's own trash and lets trashed find them.
  ScopedEnv dataHome{"XDG_DATA_HOME", data.file("xdg-data").toUtf8()};
  PlanDefs defs{data.file("root")};
  TzkDemoData demo;
  ScopedScriptedQuestions questions;
  QString plan;
  QStringList log;
};

}  // namespace

// The connection over the installation's account, to a server that serves the test's own folder.
class ConnectionFTP : public ::testing::Test {
protected:
  void SetUp() override {
    // Skipping in SetUp also leaves out the test body, so a machine where the server cannot start
    // reports these tests as skipped and not as failed.
    if (!ftp.Started()) GTEST_SKIP() << ftp.Error().toStdString();
    setAccount(*defs, ftp, ftp.Password());
    con.CreateControls();
    con.SetLog(&log);
    // The text holds a letter outside ASCII, so comparing the stored copy byte for byte also shows
    // a transfer that changes the encoding.
    local = dir.write("f.txt", "innehåll");
  }
  TempDir dir;
  PlanDefs defs{dir.file("data")};
  FtpFixture ftp;
  TzkConnectionObjectFTP con;
  QStringList log;
  QString local;
};

// Follows the server's current folder through three uploads: into a tree where only x exists, then
// into the folder where the connection already stands, spelled in two ways. The commands the
// server recorded are the evidence.
TEST_F(ConnectionFTP, MakesOnlyTheMissingFoldersAndStoresFromTheRoot) {
  QDir().mkpath(ftp.Root() + "/x");
  ASSERT_TRUE(con.Connect()) << log.join('\n').toStdString();
  EXPECT_EQ(con.CurrentDir(), "/");
  EXPECT_EQ(con.DisplayName(), "Videzizoza FTP för Mirvalo");
  EXPECT_EQ(con.Site(), ftp.Host());

  // Drops what the login sent, so that the list below holds the commands of this one FilePut.
  ftp.ClearCommands();
  ASSERT_TRUE(con.FilePut(local, "x/y/f.txt"));
  // The folder x exists, and MKD x is still expected: a level is asked for and then entered, and
  // the CWD decides whether it can be used. The STOR names the whole path from the root, so it
  // does not lean on the current folder.
  EXPECT_TRUE(inOrder(ftp.Commands(), {"CWD /", "MKD x", "CWD x", "MKD y", "CWD y", "STOR /x/y/f.txt"}))
      << ftp.Commands().join('\n').toStdString();
  EXPECT_EQ(readFile(ftp.Root() + "/x/y/f.txt"), "innehåll");

  // Already there (the server's folder compared ignoring case): no folder commands at all.
  QDir().mkpath(ftp.Root() + "/X/Y");
  // The first upload left the connection in /x/y. Both spellings count as that folder, so neither
  // round may send a CWD or an MKD.
  for (const QString &path : {QStringLiteral("x/y/g.txt"), QStringLiteral("X/Y/h.txt")}) {
    ftp.ClearCommands();
    EXPECT_TRUE(con.FilePut(local, path));
    for (const QString &c : ftp.Commands())
      EXPECT_FALSE(c.startsWith("CWD") || c.startsWith("MKD")) << path.toStdString() << ": " << c.toStdString();
  }

  // A bare name and a missing local file store nothing.
  ftp.ClearCommands();
  // A name without a folder part is refused by FilePut, just as a local file that does not exist
  // is. Both come back as false, without an exception.
  EXPECT_FALSE(con.FilePut(local, "f.txt"));
  EXPECT_FALSE(con.FilePut(dir.file("saknas.txt"), "x/saknas.txt"));
  for (const QString &c : ftp.Commands()) EXPECT_FALSE(c.startsWith("STOR")) << c.toStdString();
  // The log has been empty since Connect, so the two refusals above were not logged either: false
  // is all the caller gets.
  EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
}

TEST_F(ConnectionFTP, AFailedLoginIsLoggedWithItsReplyCodeAndNeverThrows) {
  SecretSet(TzkConnectionObjectFTP::SecretPassword(), "fel-lösen");
  // Starts as true so that the check below also fails when Connect throws before the assignment.
  bool connected = true;
  EXPECT_NO_THROW(connected = con.Connect());
  EXPECT_FALSE(connected);
  // Must be an ASSERT, since the lines below index the log at 0 and 1.
  ASSERT_EQ(log.size(), 2) << log.join('\n').toStdString();
  // In Swedish, without the server's own English reply; that follows as the technical detail.
  EXPECT_TRUE(log[0].contains("godtog inte inloggningen")) << log[0].toStdString();
  EXPECT_FALSE(log[0].contains("Authentication failed")) << log[0].toStdString();
  // The detail line is built of the command that failed, the reply code and the server's own text.
  EXPECT_EQ(log[1], "Teknisk detalj: PASS: 530 Authentication failed.") << log[1].toStdString();
  EXPECT_FALSE(log.join('\n').contains("fel-lösen"));

  // Without an account nothing is sent.
  log.clear();
  SecretSet(TzkConnectionObjectFTP::SecretPassword(), "");
  ftp.ClearCommands();
  EXPECT_FALSE(con.Connect());
  // A missing account is told in one line without a technical detail, as no server has answered
  // anything.
  EXPECT_EQ(log, QStringList{TzkConnectionObjectFTP::TxtAccountMissing()});
  EXPECT_TRUE(ftp.Commands().isEmpty());
}

TEST_F(ConnectionFTP, AServerTypedAsHostColonPortIsReachedOnThatPortAndABadPortIsRefusedInSwedish) {
  // The port setting says 21 while the typed address carries the fixture's port. The connection
  // can then succeed only if the typed port wins over the setting.
  defs->ValueSet(defs->KeyAppSettings(), TzkConnectionObjectFTP::ValuePort(), 21);
  defs->ValueSet(defs->KeyAppSettings(), TzkConnectionObjectFTP::ValueHost(),
                 QStringLiteral("%1:%2").arg(ftp.Host()).arg(ftp.Port()));
  ASSERT_TRUE(con.Connect()) << log.join('\n').toStdString();
  EXPECT_EQ(con.FTPClient()->Port, ftp.Port());
  // Ends the session, so that the next Connect does not start from one that is already open.
  con.FTPClient()->Disconnect();

  defs->ValueSet(defs->KeyAppSettings(), TzkConnectionObjectFTP::ValueHost(), ftp.Host() + QStringLiteral(":ftp"));
  EXPECT_FALSE(con.Connect());
  // One line in all: the successful Connect above logged nothing, and an address that cannot be
  // read is refused without a technical detail line.
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith(QStringLiteral("Serveradressen \"%1:ftp\" har ingen giltig port").arg(ftp.Host())))
      << log[0].toStdString();
}

// Blanks around the text are dropped and a port must be a number from 1 to 65535, so 0, abc and
// 70000 are refused. Brackets mark off an IPv6 address, which gives ::1 and 990; without them the
// colons of ::1 belong to the address and the port stays 21.
TEST(ConnectionFTPAddress, HostAndPortAsTyped) {
  const struct {
    const char *text;
    bool ok;
    const char *host;
    int port;
  } cases[] = {{"ftp.exempel.se", true, "ftp.exempel.se", 21},  {" ftp.exempel.se:2121 ", true, "ftp.exempel.se", 2121},
               {"[::1]:990", true, "::1", 990},                {"::1", true, "::1", 21},
               {"ftp.exempel.se:0", false, "", 21},            {"ftp.exempel.se:abc", false, "", 21},
               {"ftp.exempel.se:70000", false, "", 21}};
  for (const auto &c : cases) {
    QString host;
    // The caller hands in the default port. It has to read 21 afterwards both when no port was
    // typed and when the text was refused.
    int port = 21;
    EXPECT_EQ(TzkConnectionObjectFTP::HostPortSplit(QString::fromLatin1(c.text), host, port), c.ok) << c.text;
    EXPECT_EQ(host, QString::fromLatin1(c.host)) << c.text;
    EXPECT_EQ(port, c.port) << c.text;
  }
}

namespace {

// The connection over the installation's account to a server of its own kind.
struct OwnServerConnection {
  // A constructor cannot skip a test, so it just leaves the account unset when the server did not
  // start. A test has to ask ftp.Started() before it connects.
  explicit OwnServerConnection(FtpFixture::Security security, qint64 stopReadingAfter = 0)
      : ftp(security, stopReadingAfter) {
    if (ftp.Started()) setAccount(*defs, ftp, ftp.Password());
    con.CreateControls();
    con.SetLog(&log);
  }
  TempDir dir;
  PlanDefs defs{dir.file("data")};
  FtpFixture ftp;
  TzkConnectionObjectFTP con;
  QStringList log;
};

}  // namespace

// The connection has to give up before it logs in: the server's command list may hold no PASS, and
// the log gives a line that speaks of TLS and then the technical detail.
TEST(ConnectionFTPPlain, AServerWithoutTlsIsRefused) {
  OwnServerConnection own(FtpFixture::Security::Plain);
  if (!own.ftp.Started()) GTEST_SKIP() << own.ftp.Error().toStdString();
  EXPECT_FALSE(own.con.Connect());
  ASSERT_EQ(own.log.size(), 2) << own.log.join('\n').toStdString();
  EXPECT_TRUE(own.log[0].contains("TLS")) << own.log[0].toStdString();
  EXPECT_TRUE(own.log[1].startsWith("Teknisk detalj: ")) << own.log[1].toStdString();
  for (const QString &c : own.ftp.Commands()) EXPECT_FALSE(c.startsWith("PASS")) << "the password went out in the clear";
}

TEST(ConnectionFTPStall, AnUploadTheServerStopsReadingFailsInTheUsersLanguageNamingTheFileAndTheServer) {
  // The server stops reading after 256 KiB, 262144 bytes, which lets the transfer begin properly
  // before it stalls.
  OwnServerConnection own(FtpFixture::Security::Tls, 256 * 1024);
  if (!own.ftp.Started()) GTEST_SKIP() << own.ftp.Error().toStdString();
  ASSERT_TRUE(own.con.Connect()) << own.log.join('\n').toStdString();
  // Shortens the wait for a stalled transfer to one second, or the test would last as long as the
  // client's own limit.
  own.con.FTPClient()->StallTimeoutMs = 1000;
  // 32 MiB is far more than the 256 KiB the server takes and what the socket buffers can hold
  // besides. With a small file the client could hand over everything and not notice the stall.
  const QString photo = own.dir.write("foto.jpg", QByteArray(32 * 1024 * 1024, 'x'));
  try {
    own.con.FilePut(photo, "x/foto.jpg");
    // Reached when FilePut returns at all, whatever its value: a stall is reported by an
    // exception, unlike the missing local file, which gives false.
    FAIL() << "the upload ended as if stored";
  } catch (const Exception &e) {
    const QString text = e.Message();
    EXPECT_TRUE(text.contains("har stannat")) << text.toStdString();
    EXPECT_TRUE(text.contains("/x/foto.jpg")) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("127.0.0.1:%1").arg(own.ftp.Port()))) << text.toStdString();
    EXPECT_FALSE(text.contains(own.ftp.Password()));
  }
}

// A slash, a backslash, a carriage return and a line feed become one underscore apiece, so the
// last two together give a__b. A name that is just one or two dots is replaced whole, while ../..
// becomes .._.., which no longer climbs.
TEST(RBPBackUpNames, StampsAndServerPathSegments) {
  EXPECT_TRUE(QRegularExpression("^\\d{8}\\.\\d{6}$").match(TzkRBPBackUp::TimeStampText()).hasMatch())
      << TzkRBPBackUp::TimeStampText().toStdString();
  const struct {
    const char *name, *segment;
  } cases[] = {{"Anna Sjul", "Anna Sjul"}, {"a/b", "a_b"},   {"a\\b", "a_b"}, {"..", "_"}, {".", "_"},
               {"", "_"},                {"a\r\nb", "a__b"}, {"../..", ".._.."}};
  for (const auto &c : cases)
    EXPECT_EQ(TzkConnectionObject::ServerPathSegment(QString::fromUtf8(c.name)), QString::fromUtf8(c.segment)) << c.name;
  // The user name goes through the same replacement and stays one segment, so the path has five
  // segments whatever the name holds.
  EXPECT_EQ(TzkRBPBackUp::ServerFolder("X1", "../../ut", "20260301.090503"),
            "Mirvalo20.RBPBackUp/X1/.._.._ut/Betesland/20260301.090503");
}

TEST_F(BackUpTest, WithoutPhotosTheFolderAndTheServerHoldOnlyThePointFiles) {
  FtpFixture ftp;
  if (!ftp.Started()) GTEST_SKIP() << ftp.Error().toStdString();
  setAccount(*defs, ftp, ftp.Password());
  // A user name that would climb out of its folder; on the server it has to show up as the single
  // segment .._anna.
  defs->SetUserName("../anna");
  auto bkMade = made(bmBackUp);
  TzkRBPBackUp &bk = *bkMade;
  EXPECT_TRUE(bk.OutDirName.startsWith(plan + "."));
  bk.BackUpImages = false;
  bk.BackupCopy2DropBox = true;
  ASSERT_TRUE(bk.Execute()) << log.join('\n').toStdString();
  // Guards the call of last() below, which must not be made on an empty list.
  ASSERT_FALSE(log.isEmpty());
  EXPECT_EQ(log.last(), TzkRBPBackUp::TxtBackUpDone());

  // AllEntries lists folders too. A photo folder Punkter.img would pass the test on the prefix, so
  // it is the isFile check below that catches it.
  const QStringList points = QDir(bk.OutDirName + "/Punkter").entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
  ASSERT_FALSE(points.isEmpty());
  for (const QString &name : points) EXPECT_TRUE(name.startsWith("Punkter.") && QFileInfo(bk.OutDirName + "/Punkter/" + name).isFile()) << name.toStdString();
  EXPECT_TRUE(QFileInfo::exists(bk.OutDirName + "/bete/bete_vinter.shp"));
  EXPECT_TRUE(QFileInfo::exists(bk.OutDirName + "/X1.arstider"));

  const QStringList server = filesBelow(ftp.Root());
  ASSERT_FALSE(server.isEmpty());
  for (const QString &f : server) {
    EXPECT_TRUE(f.startsWith("Mirvalo20.RBPBackUp/X1/.._anna/Betesland/")) << f.toStdString();
    // The server's folders are written in lower case, hence the comparison without regard to case.
    EXPECT_FALSE(f.contains("punkter.img", Qt::CaseInsensitive)) << f.toStdString();
    EXPECT_FALSE(f.endsWith(".arstider")) << "the calendar is not uploaded";
  }
}

TEST_F(BackUpTest, TheDemoPlanGoesToAFolderAndTheServerAndOneLayerComesBack) {
  FtpFixture ftp;
  if (!ftp.Started()) GTEST_SKIP() << ftp.Error().toStdString();
  setAccount(*defs, ftp, ftp.Password());
  defs->SetUserName("anna");
  auto bkMade = made(bmBackUp);
  TzkRBPBackUp &bk = *bkMade;
  bk.BackupCopy2DropBox = true;
  ASSERT_TRUE(bk.Execute()) << log.join('\n').toStdString();

  // The folder holds the plan folder's tree, the season description and nothing else of the plan.
  QStringList planFiles = filesBelow(plan);
  QStringList copied = filesBelow(bk.OutDirName);
  // The season document lies beside the plan folder, not in it. value(0) gives an empty string
  // when nothing matches, which the ASSERT turns into a clear failure.
  const QString rtf = QDir(plan + "/..").entryList({"Årstid*.rtf"}, QDir::Files).value(0);
  ASSERT_FALSE(rtf.isEmpty());
  // In the copy the document lies at the root next to the layer folders, so its bare name is what
  // filesBelow gives for it.
  planFiles << rtf;
  // The consultation areas and the grazing history go along, each into a folder of its own.
  for (const QString &family : {QStringLiteral("Samrad"), QStringLiteral("BetesmarksHistorik")})
    for (const QString &f : filesBelow(zkPathIgnoringCase(data.file("root"), "RenNaring/" + family)))
      planFiles << family + "/" + f;
  // The names added above came after the sorted ones; without a new sort the lists would differ in
  // order alone.
  planFiles.sort();
  EXPECT_EQ(copied.join('\n').toStdString(), planFiles.join('\n').toStdString());
  EXPECT_TRUE(copied.contains("Punkter/Punkter.img/" + QDir(plan + "/Punkter/Punkter.img").entryList(QDir::Files).value(0)));

  // The server: the Part's layout with lower-case folders under one stamped folder.
  const QStringList server = filesBelow(ftp.Root());
  ASSERT_FALSE(server.isEmpty());
  // The first five segments of a stored path, top folder, sameby, user, Betesland and stamp, are
  // the folder the whole upload shares.
  const QString B = server[0].section('/', 0, 4);
  EXPECT_TRUE(QRegularExpression("^Mirvalo20\\.RBPBackUp/X1/anna/Betesland/\\d{8}\\.\\d{6}$").match(B).hasMatch()) << B.toStdString();
  EXPECT_TRUE(server.contains(B + "/" + rtf));
  EXPECT_TRUE(server.contains(B + "/betesl_indeln/bete/bete_vinter.shp"));
  // The folder is in lower case, but the file keeps the name it has in the plan.
  EXPECT_TRUE(server.contains(B + "/betesl_indeln/punkter/Punkter.shp"));
  EXPECT_TRUE(server.contains(B + "/betesl_indeln/replica/Replica.shp"));
  EXPECT_TRUE(std::any_of(server.begin(), server.end(), [&](const QString &f) { return f.startsWith(B + "/betesl_indeln/punkter/punkter.img/"); }));
  EXPECT_EQ(readFile(ftp.Root() + "/" + B + "/betesl_indeln/karn/karn_var.dbf"), readFile(plan + "/karn/karn_var.dbf"));

  // One layer back from the folder: its old files go to the trash, the others stay.
  const QString layer = plan + "/karn/karn_var";
  const QByteArray dbf = readFile(layer + ".dbf");
  // Two kinds of damage to one layer: a file that is missing and, below, one whose content has
  // changed. The restore has to mend both.
  QFile(layer + ".shx").remove();
  { QFile f(layer + ".dbf"); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); f.write("ändrad"); }
  // A layer in the same folder that was not chosen; its bytes are kept to show that the restore
  // left it alone.
  const QByteArray otherLayer = readFile(plan + "/karn/karn_host.dbf");
  // Gives the version a known value, so that the change the restore makes to it can be seen.
  defs->SetBetesLandDBVersion("2019-05-17");
  auto rsMade = made(bmRestore);
  TzkRBPBackUp &rs = *rsMade;
  rs.InDirName = bk.OutDirName;
  rs.RestoreBetesLShape = true;
  rs.RestoreBetesLTyp = bltKarn;
  rs.RestoreArstid = atVar;
  ASSERT_TRUE(rs.Execute()) << log.join('\n').toStdString();
  ASSERT_FALSE(log.isEmpty());
  EXPECT_EQ(log.last(), TzkRBPBackUp::TxtRestoreDone());
  EXPECT_EQ(readFile(layer + ".dbf"), dbf);
  EXPECT_TRUE(QFileInfo::exists(layer + ".shx"));
  // The damaged file is the one that was moved away. Restoring one layer moves single files, so it
  // lies in the trash without its folder.
  EXPECT_EQ(readFile(trashed("karn_var.dbf")), "ändrad");
  EXPECT_EQ(readFile(plan + "/karn/karn_host.dbf"), otherLayer);
  EXPECT_EQ(defs->BetesLandDBVersion(), "");
  EXPECT_TRUE(openShapes(layer + ".shp")) << "the restored layer opens";
}

TEST_F(BackUpTest, AnUploadOnlyBackupFailsWhenTheLoginOrAnyFileFails) {
  FtpFixture ftp;
  if (!ftp.Started()) GTEST_SKIP() << ftp.Error().toStdString();
  const struct {
    const char *what;
    bool wrongPassword, blockedFolder;
    const char *logged;
  } cases[] = {{"wrong password", true, false, "godtog inte inloggningen"},
               {"a server folder that can be neither made nor entered", false, true, "Fel för "}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    setAccount(*defs, ftp, c.wrongPassword ? QStringLiteral("fel-lösen") : ftp.Password());
    // The blocking file is left on the server, so this case has to stay last in the table.
    if (c.blockedFolder) {
      // A plain file with the name of the top folder makes both MKD and CWD fail for that level.
      QFile blocker(ftp.Root() + "/Mirvalo20.RBPBackUp");
      ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    auto bk = made(bmBackUp);
    // With no folder copy the upload is the backup's sole result, so its failure has to be the
    // failure of the whole run.
    bk->BackupCopy2Dir = false;
    bk->BackupCopy2DropBox = true;
    EXPECT_FALSE(bk->Execute());
    EXPECT_FALSE(log.contains(TzkRBPBackUp::TxtBackUpDone())) << log.join('\n').toStdString();
    EXPECT_TRUE(log.join('\n').contains(QString::fromUtf8(c.logged))) << log.join('\n').toStdString();
    EXPECT_FALSE(log.join('\n').contains("fel-lösen")) << "the password is never logged";
    EXPECT_EQ(log.last(), TzkRBPBackUp::TxtBackUpFailed());
    // Both rounds write to the fixture's log; without this the second would find the texts of the
    // first.
    log.clear();
  }
}

// An account that may not write on the server, refused at its first folder or at its first file:
// the upload stops at that file, naming it and the server's reason in Swedish, the folder copy is
// still made, and the log ends saying the backup failed.
TEST_F(BackUpTest, AServerThatRefusesToStoreStopsAtTheFirstFileWithTheReason) {
  QStringList reasons;  // a refused folder and a refused file read alike
  // Without the m the server refuses the first folder. With it the folders are made and the
  // refusal comes at the STOR, which the command counts at the end of the round tell apart.
  for (const char *permissions : {"elr", "elrm"}) {
    SCOPED_TRACE(permissions);
    FtpFixture::Options options;
    options.permissions = QString::fromLatin1(permissions);
    FtpFixture ftp(options);
    if (!ftp.Started()) GTEST_SKIP() << ftp.Error().toStdString();
    setAccount(*defs, ftp, ftp.Password());
    log.clear();
    auto bk = made(bmBackUp);
    bk->OutDirName += QStringLiteral("_") + options.permissions;  // both cases may run in one second
    bk->BackupCopy2Dir = true;
    bk->BackupCopy2DropBox = true;
    EXPECT_FALSE(bk->Execute());
    const QString all = log.join('\n');
    // One such line means that the upload gave up after the first file and did not try the rest of
    // the plan.
    const QStringList refused = log.filter(QStringLiteral("Fel för "));
    ASSERT_EQ(refused.size(), 1) << all.toStdString();
    const QString server = QStringLiteral("Servern %1:%2 ").arg(ftp.Host()).arg(ftp.Port());
    EXPECT_TRUE(refused[0].contains(QStringLiteral(".rtf: ") + server + QStringLiteral("tillåter inte att /Mirvalo20.RBPBackUp/")))
        << refused[0].toStdString();
    EXPECT_TRUE(refused[0].endsWith(QStringLiteral(".rtf sparas: kontot får inte skriva i mappen, eller mappen kan inte skapas.")))
        << refused[0].toStdString();
    EXPECT_EQ(log.filter(server).size(), 1) << "the refusal is told once\n" << all.toStdString();
    // Cuts the line down to the bare reason. File name, server and stamp go, because each round
    // has a server of its own and a new time; what is left must be equal in both rounds.
    reasons << refused[0].mid(refused[0].indexOf(QStringLiteral(".rtf: "))).remove(server).remove(QRegularExpression(QStringLiteral("\\d{8}\\.\\d{6}")));
    ASSERT_GE(log.size(), 2);
    EXPECT_EQ(log[log.size() - 2], TzkRBPBackUp::TxtFolderCopyMadeUploadFailed(QDir::toNativeSeparators(bk->OutDirName)))
        << all.toStdString();
    EXPECT_EQ(log.last(), TzkRBPBackUp::TxtBackUpFailed()) << all.toStdString();
    EXPECT_FALSE(log.contains(TzkRBPBackUp::TxtBackUpDone()));
    // Folders that the second round was allowed to make do not count here, since filesBelow lists
    // files.
    EXPECT_TRUE(filesBelow(ftp.Root()).isEmpty());
    EXPECT_FALSE(filesBelow(bk->OutDirName).isEmpty()) << "the folder copy is still made";
    // Only the first file was offered: its first folder asked for once, and stored at most once.
    const QStringList commands = ftp.Commands();
    EXPECT_EQ(commands.filter(QRegularExpression(QStringLiteral("^MKD Mirvalo20"))).size(), 1) << commands.join('\n').toStdString();
    EXPECT_EQ(commands.filter(QRegularExpression(QStringLiteral("^STOR "))).size(), options.permissions.contains('m') ? 1 : 0)
        << commands.join('\n').toStdString();
  }
  ASSERT_EQ(reasons.size(), 2);
  EXPECT_EQ(reasons[0], reasons[1]);
}

TEST_F(BackUpTest, AStopAskedDuringAnUploadEndsThatFilesTransfer) {
  FtpFixture ftp;
  if (!ftp.Started()) GTEST_SKIP() << ftp.Error().toStdString();
  setAccount(*defs, ftp, ftp.Password());
  auto bk = made(bmBackUp);
  bk->BackupCopy2Dir = false;
  bk->BackupCopy2DropBox = true;
  progress.show();
  progress.SetQuitRequested(true);  // asked while the first file is on its way
  EXPECT_FALSE(bk->Execute());
  progress.hide();
  EXPECT_TRUE(log.contains("Säkerhetskopiering till Videzizoza FTP för Mirvalo avbruten")) << log.join('\n').toStdString();
  // A stop the user asked for is told as an interruption and not as an error for the file.
  EXPECT_FALSE(log.join('\n').contains("Fel för")) << log.join('\n').toStdString();
  // The server may have created the file before the stop took hold, so an empty one is accepted,
  // but no content.
  for (const QString &stored : filesBelow(ftp.Root()))
    EXPECT_EQ(QFileInfo(ftp.Root() + "/" + stored).size(), 0) << stored.toStdString() << " went on after the stop";
}

TEST_F(BackUpTest, ARestoreStoppedAtTheTractsSkipsTheCoresAndLeavesTheOldTractsInTheTrash) {
  auto bkMade = made(bmBackUp);
  TzkRBPBackUp &bk = *bkMade;
  bk.OutDirName = data.file("kopia");
  bk.BackUpImages = false;
  ASSERT_TRUE(bk.Execute()) << log.join('\n').toStdString();
  // What the restore would bring back differs from the plan now.
  QFile(bk.OutDirName + "/karn/karn_var.dbf").remove();
  const QByteArray tract = readFile(plan + "/bete/bete_var.dbf");

  defs->SetBetesLandDBVersion("2019-05-17");
  auto rsMade = made(bmRestore);
  TzkRBPBackUp &rs = *rsMade;
  rs.InDirName = bk.OutDirName;
  rs.RestoreBete = true;
  rs.RestoreKarn = true;
  // Set after the backup has run, because both objects share this progress window and the backup
  // would have stopped at it.
  progress.SetQuitRequested(true);  // the user stops the copy
  EXPECT_FALSE(rs.Execute());
  EXPECT_TRUE(log.contains(" - återställer betestrakter"));
  EXPECT_FALSE(log.contains(" - återställer kärnområden"));
  EXPECT_TRUE(log.contains(TzkRBPBackUp::TxtRestoreAborted()));
  EXPECT_TRUE(log.contains(TzkRBPBackUp::TxtRestoreFailed()));
  // The tract folder was moved as a whole before the copying was stopped, and it stays in the
  // trash, where the user can fetch it back.
  EXPECT_EQ(readFile(trashed("bete/bete_var.dbf")), tract);
  EXPECT_TRUE(QFileInfo::exists(plan + "/karn/karn_var.dbf"));
  // The version no longer reads as set above, although the restore failed: the tracts had already
  // been moved by then.
  EXPECT_EQ(defs->BetesLandDBVersion(), "");
}

TEST_F(BackUpTest, TheSeasonDescriptionAndTheCalendarGoToTheTrashBeforeTheyAreReplaced) {
  auto bkMade = made(bmBackUp);
  TzkRBPBackUp &bk = *bkMade;
  bk.OutDirName = data.file("kopia");
  ASSERT_TRUE(bk.Execute()) << log.join('\n').toStdString();
  const QString parent = QFileInfo(plan).absolutePath();
  const QString rtf = QDir(parent).entryList({"Årstid*.rtf"}, QDir::Files).value(0);
  // Taken from the backup before the plan's files are overwritten, so the comparison further down
  // is with what was saved.
  const QByteArray rtfBackup = readFile(bk.OutDirName + "/" + rtf);
  const QByteArray calBackup = readFile(bk.OutDirName + "/X1.arstider");
  { QFile f(parent + "/" + rtf); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); f.write("{\\rtf1 ny text}"); }
  { QFile f(plan + "/X1.arstider"); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); f.write("<?xml version=\"1.0\"?><TzkSameByarAr/>"); }

  auto rsMade = made(bmRestore);
  TzkRBPBackUp &rs = *rsMade;
  rs.InDirName = bk.OutDirName;
  rs.RestoreArsTidsBeskr = true;
  rs.RestoreMinaArstider = true;
  ASSERT_TRUE(rs.Execute()) << log.join('\n').toStdString();
  EXPECT_EQ(readFile(parent + "/" + rtf), rtfBackup);
  EXPECT_EQ(readFile(trashed(rtf)), "{\\rtf1 ny text}");
  // The empty root element occurs in the text written above, so finding it shows that the changed
  // calendar was moved away.
  EXPECT_TRUE(readFile(trashed("X1.arstider")).contains("TzkSameByarAr/>"));
  EXPECT_TRUE(readFile(plan + "/X1.arstider").contains("X1"));
  EXPECT_FALSE(calBackup.isEmpty());
}

TEST_F(BackUpTest, WithoutSeasonDocumentsAndWithAnEmptyConsultationFolderTheCopyHoldsNeither) {
  const QString parent = QFileInfo(plan).absolutePath();
  const QStringList documents = QDir(parent).entryList({"Årstid*.rtf"}, QDir::Files);
  ASSERT_FALSE(documents.isEmpty());
  for (const QString &rtf : documents) ASSERT_TRUE(QFile::remove(parent + "/" + rtf));
  // The path is looked up while the folder still exists; once it is removed there would be no name
  // on disk to match against. The same spelling is then made again, empty.
  const QString samrad = zkPathIgnoringCase(data.file("root"), "RenNaring/Samrad");
  ASSERT_TRUE(QDir(samrad).removeRecursively());
  ASSERT_TRUE(QDir().mkpath(samrad));

  auto bk = made(bmBackUp);
  bk->OutDirName = data.file("kopia");
  ASSERT_TRUE(bk->Execute()) << log.join('\n').toStdString();
  EXPECT_EQ(log.last(), TzkRBPBackUp::TxtBackUpDone());
  EXPECT_FALSE(QFileInfo::exists(bk->OutDirName + "/Samrad"));
  EXPECT_TRUE(QDir(bk->OutDirName).entryList({"Årstid*.rtf"}, QDir::Files).isEmpty());
  EXPECT_TRUE(QFileInfo::exists(bk->OutDirName + "/bete/bete_vinter.shp"));
}

// A restore from a backup that lacks what it is to bring back (the points, one layer or part of its
// set, the photos, a whole folder) leaves the plan as it was, with nothing in the trash, and says
// what the backup lacks.
TEST_F(BackUpTest, ARestoreFromABackupLackingItsFilesMovesNothingAwayAndNamesWhatIsMissing) {
  // A case names what to take out of a good backup, sets the restore's choices through choose and
  // lists what must be reported. The order of lacking matters, since the names are joined into one
  // text.
  const struct {
    const char *name;
    QStringList removed;  // from the backup, masks relative to it
    std::function<void(TzkRBPBackUp &)> choose;
    QStringList lacking;  // relative to the backup, in the log's order
  } cases[] = {
      {"an empty points folder", {"Punkter/Punkter.*"}, [](TzkRBPBackUp &r) { r.RestoreInvPkt = true; },
       {"Punkter/Punkter.shp", "Punkter/Punkter.shx", "Punkter/Punkter.dbf"}},
      {"points without their table", {"Punkter/Punkter.dbf"}, [](TzkRBPBackUp &r) { r.RestoreInvPkt = true; },
       {"Punkter/Punkter.dbf"}},
      {"a layer not in the backup",
       {"bete/bete_vinter.*"},
       [](TzkRBPBackUp &r) {
         r.RestoreBetesLShape = true;
         r.RestoreBetesLTyp = bltBete;
         r.RestoreArstid = atVinter;
       },
       {"bete/bete_vinter.shp", "bete/bete_vinter.shx", "bete/bete_vinter.dbf"}},
      {"a layer with its geometry alone",
       {"karn/karn_var.shx", "karn/karn_var.dbf"},
       [](TzkRBPBackUp &r) {
         r.RestoreBetesLShape = true;
         r.RestoreBetesLTyp = bltKarn;
         r.RestoreArstid = atVar;
       },
       {"karn/karn_var.shx", "karn/karn_var.dbf"}},
      {"a backup without photos", {}, [](TzkRBPBackUp &r) { r.RestoreInvImg = true; }, {"Punkter/Punkter.img"}},
      {"a backup without the core folder", {"karn"}, [](TzkRBPBackUp &r) { r.RestoreKarn = true; }, {"karn"}},
  };
  // Holds names, not contents. Together with the empty trash at the end it shows that no plan file
  // was moved away.
  const QStringList planBefore = filesBelow(plan);
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto bk = made(bmBackUp);
    // A folder of its own for the round, so files removed for one case are not missing in the
    // next.
    bk->OutDirName = data.file(QStringLiteral("kopia%1").arg(++n));
    // Leaves the photos out in all the cases, which is why the case without photos has nothing to
    // remove.
    bk->BackUpImages = false;
    ASSERT_TRUE(bk->Execute()) << log.join('\n').toStdString();
    for (const QString &mask : c.removed) {
      // A relative path without wildcards, such as karn, is a folder and goes whole. For
      // Punkter/Punkter.* the same object gives the folder through dir() and the mask through
      // fileName().
      const QFileInfo at(bk->OutDirName + "/" + mask);
      if (at.isDir()) {
        ASSERT_TRUE(QDir(at.filePath()).removeRecursively());
        continue;
      }
      const QStringList names = at.dir().entryList({at.fileName()}, QDir::Files);
      // A mask that matches nothing would leave the backup complete and the case without meaning.
      ASSERT_FALSE(names.isEmpty()) << mask.toStdString();
      for (const QString &name : names) ASSERT_TRUE(at.dir().remove(name));
    }
    QStringList lacking;
    for (const QString &rel : c.lacking) lacking << QDir::toNativeSeparators(bk->OutDirName + "/" + rel);

    auto rs = made(bmRestore);
    rs->InDirName = bk->OutDirName;
    c.choose(*rs);
    EXPECT_FALSE(rs->Execute());
    // The log is not cleared between the rounds. The folder name in this text, kopia1, kopia2 and
    // so on, ties the line to its own round.
    EXPECT_TRUE(log.contains(TzkRBPBackUp::TxtRestoreLacks(lacking.join(", ")))) << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains(TzkRBPBackUp::TxtRestoreFailed()));
    EXPECT_FALSE(log.contains(TzkRBPBackUp::TxtRestoreDone()));
    EXPECT_EQ(filesBelow(plan), planBefore);
    EXPECT_TRUE(filesBelow(data.file("xdg-data/Trash/files")).isEmpty()) << filesBelow(data.file("xdg-data/Trash/files")).join(' ').toStdString();
  }
}
