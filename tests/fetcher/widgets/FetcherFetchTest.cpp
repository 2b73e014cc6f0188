// Counting, fetching and unpacking, and the items' decisions of what is already here.
#include "FetcherTestSupport.h"

#include "core/zkEnvM.h"
#include "core/zkZip.h"

#include <QRegularExpression>
#include <QTimer>

using namespace fetchertest;

namespace {

// The items below a folder item, listed on demand (as a click on its node does).
TzkFTPItem *child(TzkFTPItem *dir, const QString &name) {
  // Asks for one level only, without a tree or node to fill, so the helper works on items that
  // have never been shown.
  dir->Build(nullptr, nullptr, false);
  for (int i = 0; i < dir->Items().Count(); ++i) {
    TzkFTPItem *c = dir->Items().ItemsGet(i);
    // A folder item has an empty name and is known by the last part of its path. The slash in
    // front keeps "Data" from matching a folder such as "OldData". Null when nothing matches.
    if (c->ServerName() == name || (c->FTPType() == ftpDir && c->ServerPath().endsWith('/' + name))) return c;
  }
  return nullptr;
}

// Counts lines, not occurrences: a line holding the part twice adds 1.
int countOf(const QStringList &lines, const QString &part) {
  int n = 0;
  for (const QString &l : lines) n += l.contains(part) ? 1 : 0;
  return n;
}

}  // namespace

TEST(FetcherItems, HintsWordSizesInDecimalUnits) {
  // The pairs stand on the borders: 9999 is still told in bytes and 10000 becomes 10.0 kb.
  // 99999999 is rounded up to 100.0 Mb, and one byte more moves on to gb. The divisors are powers
  // of 1000, not 1024.
  const struct {
    qint64 size;
    const char *text;
  } cases[] = {{9999, "9999 byte"}, {10000, "10.0 kb"}, {99999999, "100.0 Mb"}, {100000000, "0.1 gb"}};
  for (const auto &c : cases) EXPECT_EQ(TzkFTPItem::SizeText(c.size), c.text) << c.size;
  TzkFTPItem file(ftpFile, QStringLiteral("/Mirvalo20"), QStringLiteral("karta.tif"));
  file.SetSize(10000);
  file.SetDateModified(QDateTime(QDate(2024, 3, 14), QTime(0, 0)));
  EXPECT_EQ(file.Hint(), "Fil: karta.tif Storlek: 10.0 kb Datum: 2024-03-14");
  EXPECT_EQ(TzkFTPItem(ftpDir, QStringLiteral("/Mirvalo20/Program"), {}).Hint(), "Mapp: /Mirvalo20/Program");
}

TEST(FetcherItems, LocalPathsStayBelowTheRootWhateverTheServerNames) {
  // Each part of the path is cleaned by itself: a part that is just ".." becomes "_", so
  // "/a/../.." with the name ".." ends as a/_/_/_. A backslash inside a name becomes "_" too, and
  // the dots in "x\..\y" may stay since they no longer form a part.
  const struct {
    const char *path;
    const char *name;
    const char *local;
  } cases[] = {{"/Mirvalo20/Program", "Mirvalo20", "/r/Mirvalo20/Program/Mirvalo20"},
               {"/a/../..", "..", "/r/a/_/_/_"},
               {"/a", "x\\..\\y", "/r/a/x_.._y"},
               {"/", "fil ä.txt", "/r/fil ä.txt"}};
  for (const auto &c : cases) {
    TzkFTPItem item(ftpFile, QString::fromUtf8(c.path), QString::fromUtf8(c.name));
    EXPECT_EQ(item.LocalPath(QStringLiteral("/r")), QString::fromUtf8(c.local)) << c.path << " " << c.name;
  }
}

class FetcherFetch : public ::testing::Test {
protected:
  void SetUp() override {
    // The server is made here and not in the constructor, so a derived fixture can fill in
    // options_ before calling this.
    ftp_ = std::make_unique<FtpFixture>(options_);
    // GTEST_SKIP returns from SetUp and the test body does not run, so a machine where the server
    // cannot start skips these tests instead of failing them.
    if (!ftp_->Started()) GTEST_SKIP() << ftp_->Error().toStdString();
    programTree(*ftp_);
  }
  // The place on disk of a path the server shows; tests write here to change what it offers.
  QString server(const QString &path) const { return ftp_->Root() + path; }

  // Declared first and so destroyed last: the Swedish locale, with its decimal comma, holds for
  // the whole test.
  ScopedLocale sweden_{QLocale(QLocale::Swedish, QLocale::Sweden)};
  FtpFixture::Options options_;
  std::unique_ptr<FtpFixture> ftp_;
};

TEST_F(FetcherFetch, CountsFetchesAndUnpacksAFolderAndASecondRunFetchesNothing) {
  const QString version = QStringLiteral("/Mirvalo20/Program/Mirvalo20.2.1.9");
  writeFile(server(version + "/Åre fjäll.txt"), "utf-8-namn");
  // Named like the program and written as a script that would leave a file "started" behind, so a
  // launch after the fetch could be seen.
  writeFile(server(version + "/Mirvalo20"), "#!/bin/sh\ntouch started\n");
  TempDir src;
  writeFile(src.file("Karta/a.txt"), "innehåll");
  zkZip::ZipFolder(server(version + "/Karta.ZIP"), src.path());
  const qint64 bytes = QFileInfo(server(version + "/Karta.ZIP")).size() + 10 + 25;
  // The question, the report and the status line write decimals as the user's locale does.
  const QString megabytes = QString::number(double(bytes) / 1e6, 'f', 2).replace('.', ',');
  // Must come before the window: its constructor connects and builds the tree, as the current item
  // just below shows.
  accountSettings(*ftp_);
  ScopedRestore<TDesktopOpenFunction> keepOpener(DesktopOpenFunction());
  QStringList opened;
  DesktopOpenFunction() = [&](const QString &path) {
    opened << path;
    return TDesktopOpened(true);
  };

  QString local;
  {
    TfrmRBPFTP frm({QStringLiteral("Mirvalo")});
    ASSERT_EQ(frm.treeFTP->currentItem()->text(0), "Mirvalo20.2.1.9");
    // Fetched files keep their whole server path below the destination root.
    local = frm.DstRoot() + version;
    {
      ScopedScriptedQuestions questions;
      questions->ExpectMessage(mrYes, QStringLiteral("Antal filer att hämta: 3"));
      questions->ExpectMessage(mrOk, "3 fil/filer (");
      frm.tbServerGetFrom->click();
      ASSERT_EQ(questions->Asked().size(), 2u) << frm.memoLog->toPlainText().toStdString();
      const QString question = questions->Asked().front().Text;
      EXPECT_TRUE(question.contains("Antal megabyte att hämta: " + megabytes)) << question.toStdString();
      EXPECT_TRUE(question.endsWith("Vill du fortsätta?"));
      const QString report = questions->Asked().back().Text;
      // The time taken varies, so only its shape is checked: digits, a comma and one decimal. The
      // size is matched exactly.
      EXPECT_TRUE(report.contains(QRegularExpression("^3 fil/filer \\(" + megabytes + " mbyte\\) hämtade på \\d+,\\d s")))
          << report.toStdString();
      EXPECT_TRUE(report.contains("Programmet Mirvalo20 är hämtat till " + local)) << report.toStdString();
    }
    EXPECT_EQ(frm.Mode(), ModeNone);
    EXPECT_EQ(frm.TransferStatusText(), "Filer: 100% av 3 st    Data: 100% av " + megabytes + " mbyte");
    EXPECT_EQ(QFile(local + "/Åre fjäll.txt").size(), 10);
    EXPECT_TRUE(QFileInfo(local + "/Karta/a.txt").isFile()) << "the .ZIP is unpacked where it lies";
    EXPECT_EQ(opened, QStringList{local});
    EXPECT_FALSE(QFileInfo::exists(local + "/started")) << "a fetched program never starts";
    // Compared in whole seconds, so a fraction lost on the way does not matter.
    EXPECT_EQ(QFileInfo(local + "/Åre fjäll.txt").lastModified().toSecsSinceEpoch(),
              QFileInfo(server(version + "/Åre fjäll.txt")).lastModified().toSecsSinceEpoch())
        << "the fetched file carries the server's time";
    // Sizes in the log keep the decimal point, unlike the questions and the status line.
    EXPECT_TRUE(frm.memoLog->toPlainText().contains("Hämtar (0.00 mbyte): Åre fjäll.txt")) << frm.memoLog->toPlainText().toStdString();
  }
  // Everything is here now: the next run counts 0, and Yes fetches nothing.
  ftp_->ClearCommands();
  TfrmRBPFTP frm({QStringLiteral("Mirvalo")});
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrYes, "Antal filer att hämta: 0");
    questions->ExpectMessage(mrOk, "0 fil/filer (0,00 mbyte)");
    frm.tbServerGetFrom->click();
    ASSERT_EQ(questions->Asked().size(), 2u) << frm.memoLog->toPlainText().toStdString();
    EXPECT_TRUE(questions->Asked().front().Text.contains("Antal megabyte att hämta: 0,00"));
  }
  // RETR is FTP's download command; none may be sent, even though the answer was Yes.
  for (const QString &cmd : ftp_->Commands()) EXPECT_FALSE(cmd.startsWith("RETR")) << cmd.toStdString();
  // No thanks to the count question: nothing fetched, the window idle again.
  QFile::remove(local + "/Åre fjäll.txt");
  {
    ScopedScriptedQuestions questions;
    // One of the three files was removed, so the count is 1, and the file must still be missing
    // after No.
    questions->ExpectMessage(mrNo, "Antal filer att hämta: 1");
    frm.tbServerGetFrom->click();
  }
  EXPECT_FALSE(QFileInfo::exists(local + "/Åre fjäll.txt"));
  EXPECT_EQ(frm.Mode(), ModeNone);
}

TEST_F(FetcherFetch, DecidesWhatIsAlreadyHereBySizeTimeChecksumAndTheInstallation) {
  const QDateTime t = QDateTime(QDate(2024, 5, 2), QTime(10, 0, 0), Qt::UTC);
  const QString dir = QStringLiteral("/Mirvalo20/renbruksplan");
  writeFile(server(dir + "/Orto.TIF"), "raster", t);
  writeFile(server(dir + "/halv.shp"), "formen", t);
  writeFile(server(dir + "/samma.shp"), "formen", t);
  writeFile(server(dir + "/annan.shp"), "formen", t);
  writeFile(server(dir + "/fel storlek.shp"), "formen", t);
  writeFile(server(dir + "/DataFiles/Teman/Vatten.dbf"), "vattnet", t);
  TempDir data;
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Mirvalo"), true));
    // The data root is where an installed program keeps its files; a file already there need not
    // be fetched again.
    reg.WriteString(QStringLiteral("DataRoot"), data.path());
  }
  accountSettings(*ftp_);
  TfrmRBPFTP frm({QStringLiteral("Mirvalo")});
  const QString local = frm.DstRoot() + dir;
  // The local copies differ from the server's in one respect each: 30 days, half a second, one
  // second, one second with other content of equal length, and 4 bytes against 6.
  writeFile(local + "/Orto.TIF", "raster", t.addDays(-30));
  writeFile(local + "/halv.shp", "formen", t.addMSecs(-500));
  writeFile(local + "/samma.shp", "formen", t.addSecs(-1));
  writeFile(local + "/annan.shp", "FORMEN", t.addSecs(-1));
  writeFile(local + "/fel storlek.shp", "form", t);
  writeFile(data.file("teman/VATTEN.dbf"), "vattnet", t);

  TzkFTPItem *folder = child(frm.FTPRoot(), QStringLiteral("renbruksplan"));
  ASSERT_NE(folder, nullptr);
  // A .TIF of the right size passes whatever its time, and half a second counts as equal. At one
  // second the server is asked for a checksum, which settles samma.shp and annan.shp. A wrong size
  // or a missing file is decided without asking.
  const struct {
    const char *name;
    bool present;
    bool serverAsked;
  } cases[] = {{"Orto.TIF", true, false},   {"halv.shp", true, false},         {"samma.shp", true, true},
               {"annan.shp", false, true},  {"fel storlek.shp", false, false}, {"saknas.shp", false, false}};
  // Written before the loop first lists the folder, so it appears there although the window is
  // already built.
  writeFile(server(dir + "/saknas.shp"), "ny", t);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TzkFTPItem *file = child(folder, QString::fromUtf8(c.name));
    ASSERT_NE(file, nullptr);
    // Cleared after child(), so that only commands sent by Verify are judged.
    ftp_->ClearCommands();
    EXPECT_EQ(file->Verify(frm.DstRoot()), c.present);
    EXPECT_EQ(file->VerifiedOk(), c.present);
    EXPECT_EQ(ftp_->Commands().join('\n').contains("HASH "), c.serverAsked) << ftp_->Commands().join('\n').toStdString();
  }
  // The installation's copy under the data root, its folders in other case.
  TzkFTPItem *installed = child(child(child(folder, QStringLiteral("DataFiles")), QStringLiteral("Teman")), QStringLiteral("Vatten.dbf"));
  ASSERT_NE(installed, nullptr);
  EXPECT_TRUE(installed->Verify(frm.DstRoot()));
  // With the installed copy gone the answer turns to false, so that copy was the ground for the
  // first one, and Verify looks at the disk anew.
  QFile::remove(data.file("teman/VATTEN.dbf"));
  EXPECT_FALSE(installed->Verify(frm.DstRoot()));
}

// By the file's name: a name holding placeholders is logged as it stands.
class FetcherLyingServer : public FetcherFetch, public ::testing::WithParamInterface<const char *> {
protected:
  void SetUp() override {
    // Has to be set before the base SetUp, which starts the server with these options.
    options_.lieAboutSizeOf = Name();
    FetcherFetch::SetUp();
  }
  static QString Name() { return QString::fromUtf8(GetParam()); }
};

TEST_P(FetcherLyingServer, AFileWhoseSizeKeepsDifferingIsTriedThreeTimesThenTheFetchIsCancelled) {
  // Ten bytes are really sent, but the server states another size, so no try can succeed.
  writeFile(server("/Mirvalo20/Data/" + Name()), "tio bytes!");
  accountSettings(*ftp_);
  TfrmRBPFTP frm({QStringLiteral("Mirvalo")});
  QTreeWidgetItem *data = nodeNamed(frm.treeFTP, "Data");
  ASSERT_NE(data, nullptr);
  frm.treeFTP->setCurrentItem(data);
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrYes, "Antal filer att hämta: 1");
    questions->ExpectMessage(mrOk, "Överföring avbruten.");
    frm.tbServerGetFrom->click();
    ASSERT_EQ(questions->Asked().size(), 2u) << frm.memoLog->toPlainText().toStdString();
    EXPECT_TRUE(questions->Asked().back().Text.contains("0 fil/filer (0,00 mbyte)")) << "a file never whole is not counted";
  }
  const QStringList log = frm.memoLog->toPlainText().split('\n');
  // The log line and the RETR command are counted separately: each try must be both told and made.
  EXPECT_EQ(countOf(log, "Hämtar (0.00 mbyte): " + Name()), TzkFTPItem::MaxTries);
  EXPECT_EQ(countOf(log, "Storleken på " + Name() + " stämmer inte med serverns efter 3 försök"), 1) << log.join('\n').toStdString();
  EXPECT_EQ(countOf(ftp_->Commands(), "RETR " + Name()), TzkFTPItem::MaxTries);
  EXPECT_EQ(frm.Mode(), ModeNone);
}

// Chained QString::arg calls replace placeholders in text already inserted, so the second name
// would come out altered if the message were built that way.
INSTANTIATE_TEST_SUITE_P(Names, FetcherLyingServer, ::testing::Values("ljuger.bin", "ljuger %1 %2.bin"));

TEST_F(FetcherFetch, ClosingDuringAFetchAsksToCancelAndClosesOnlyTheNextTime) {
  // Four MiB keeps the transfer going long enough for the timer to fire in the middle of it.
  writeFile(server("/Mirvalo20/Data/stor.bin"), QByteArray(4 * 1024 * 1024, 'x'));
  accountSettings(*ftp_);
  ScopedRestore<TDesktopOpenFunction> keepOpener(DesktopOpenFunction());
  DesktopOpenFunction() = [](const QString &) { return TDesktopOpened(true); };
  TfrmRBPFTP frm({QStringLiteral("Mirvalo")});
  frm.show();
  frm.treeFTP->setCurrentItem(nodeNamed(frm.treeFTP, "Data"));
  // Starts as true so that the test fails if the timer never gets to close the window.
  bool closedDuringFetch = true;
  QTimer closer;
  closer.setInterval(0);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    // A zero interval fires at each turn of the event loop, so this waits until the fetch has
    // begun. The timer is stopped before close(), whose question could otherwise let it fire again
    // inside itself.
    if (frm.Mode() != ModeGet) return;
    closer.stop();
    closedDuringFetch = frm.close();
  });
  // Started before the click, because the click returns only when the fetch has ended.
  closer.start();
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrYes, "Antal filer att hämta: 1");
    // The question raised by close() falls between the count and the report. Yes stops the
    // transfer but leaves the window open.
    questions->ExpectMessage(mrYes, "Ska överföringen avbrytas?");
    questions->ExpectMessage(mrOk, "Överföring avbruten.");
    frm.tbServerGetFrom->click();
  }
  EXPECT_FALSE(closedDuringFetch);
  EXPECT_TRUE(frm.isVisible());
  EXPECT_EQ(frm.Mode(), ModeNone);
  EXPECT_LT(QFileInfo(frm.DstRoot() + "/Mirvalo20/Data/stor.bin").size(), 4 * 1024 * 1024);
  // No transfer is running now, so the window closes without a question; none is scripted for it.
  EXPECT_TRUE(frm.close());
}

TEST_F(FetcherFetch, NamesWithControlCharactersAreSkippedAndAFileThatFailsCancelsTheFetch) {
  const QString dir = QStringLiteral("/Mirvalo20/Data");
  // Each name with a control character is skipped at listing, as a name with "/" is.
  const struct {
    // The first text is the raw name on the server, the second its form in the log, with the
    // control character as \x and two upper-case hex digits.
    const char *name;
    const char *shown;
  } skipped[] = {{"färg\x1b[31m.txt", "färg\\x1B[31m.txt"}, {"ljud\x07.txt", "ljud\\x07.txt"},
                 {"flik\tnamn.txt", "flik\\x09namn.txt"}, {"rad\x7f.txt", "rad\\x7F.txt"}};
  for (const auto &s : skipped) writeFile(server(dir + '/' + QString::fromUtf8(s.name)), "hoppas över");
  for (const char *name : {"a.txt", "låst.txt", "ö.txt"}) writeFile(server(dir + '/' + QString::fromUtf8(name)), "hämtas");
  accountSettings(*ftp_);
  TfrmRBPFTP frm({QStringLiteral("Mirvalo")});
  // The local place of one file is taken by a folder: that file cannot be written.
  const QString local = frm.DstRoot() + dir;
  // The folder has a subfolder in it, so it cannot simply be removed as an empty one to make room
  // for the file.
  ASSERT_TRUE(QDir().mkpath(local + QStringLiteral("/låst.txt/inne")));
  frm.cbOpenExplorer->setChecked(false);
  frm.treeFTP->setCurrentItem(nodeNamed(frm.treeFTP, "Data"));
  {
    ScopedScriptedQuestions questions;
    // The locked file is counted, as the obstacle shows only on writing; the four skipped names
    // are not.
    questions->ExpectMessage(mrYes, "Antal filer att hämta: 3");
    // A fetch with a file missing (a program update) must not pass as done.
    questions->ExpectMessage(mrOk, "Överföring avbruten.");
    frm.tbServerGetFrom->click();
    ASSERT_EQ(questions->Asked().size(), 2u) << frm.memoLog->toPlainText().toStdString();
    const QString report = questions->Asked().back().Text;
    EXPECT_TRUE(report.contains("1 fil/filer kunde inte hämtas, se loggen.")) << report.toStdString();
  }
  const QStringList log = frm.memoLog->toPlainText().split('\n');
  for (const auto &s : skipped) {
    // One line for each name, though both the count and the fetch go through the folder.
    EXPECT_EQ(countOf(log, TzkFTPItem::TxtBadName().arg(QString::fromUtf8(s.shown), dir)), 1) << s.shown;
    EXPECT_EQ(countOf(ftp_->Commands(), QString::fromUtf8(s.name)), 0) << s.shown;
  }
  EXPECT_EQ(countOf(log, "Kunde inte hämta låst.txt: "), 1) << log.join('\n').toStdString();
  // Nothing is fetched after the failed file, whatever order the server lists them in.
  qsizetype failed = 0;
  while (failed < log.size() && !log[failed].contains("Kunde inte hämta låst.txt: ")) ++failed;
  // If the failure line were missing, the remainder would be empty and this check would pass; the
  // count of 1 above rules that out.
  EXPECT_EQ(countOf(log.mid(failed), "Hämtar ("), 0) << log.join('\n').toStdString();
  EXPECT_EQ(frm.Mode(), ModeNone);
}

TEST_F(FetcherFetch, AFolderThatCannotBeMadeHereStopsTheFetchAndIsNotReportedDone) {
  const QString dir = QStringLiteral("/Mirvalo20/Data");
  for (const char *name : {"Under/a.txt", "Under/b.txt"}) writeFile(server(dir + '/' + QString::fromUtf8(name)), "hämtas");
  accountSettings(*ftp_);
  TfrmRBPFTP frm({QStringLiteral("Mirvalo")});
  // A file stands where the folder "Under" should be made.
  const QString local = frm.DstRoot() + dir;
  // Both files lie below "Under", so neither has anywhere to go once the folder cannot be made.
  writeFile(local + QStringLiteral("/Under"), "en fil");
  frm.cbOpenExplorer->setChecked(false);
  frm.treeFTP->setCurrentItem(nodeNamed(frm.treeFTP, "Data"));
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrYes, "Antal filer att hämta: 2");
    questions->ExpectMessage(mrOk, "Överföring avbruten.");
    frm.tbServerGetFrom->click();
    ASSERT_EQ(questions->Asked().size(), 2u) << frm.memoLog->toPlainText().toStdString();
    const QString report = questions->Asked().back().Text;
    // Files that were never tried because their folder failed are counted as not fetched, and no
    // RETR is sent for them.
    EXPECT_TRUE(report.contains("2 fil/filer kunde inte hämtas, se loggen.")) << report.toStdString();
  }
  EXPECT_TRUE(frm.memoLog->toPlainText().contains("Kunde ej skapa lokal mapp: " + QDir::toNativeSeparators(local + "/Under")))
      << frm.memoLog->toPlainText().toStdString();
  EXPECT_EQ(countOf(ftp_->Commands(), "RETR"), 0);
  EXPECT_EQ(frm.Mode(), ModeNone);
}
