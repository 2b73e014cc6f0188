// Installing, updating and uninstalling from a package folder: the start-up decision, which files
// are copied, the wizard's pages, the checksum list of the program files and an uninstall that
// deletes the agreed folders whole but never the user's home or documents.
#include "core/zkDefs.h"
#include "core/zkLanguage.h"
#include "core/zkPackageSums.h"
#include "plan/zkRBPDefs.h"
#include "core/zkZip.h"
#include "kit/GisResource.h"
#include "mainwindow/zkInstall.h"
#include "mainwindow/zkInstallForm.h"
#include "mainwindow/zkInstallItems.h"
#include "platform/Processes.h"
#include "platform/Registry.h"
#include "platform/widgets/ModalRun.h"
#include "ProgramHooksTestSupport.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLockFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>

using mirvalo::test::AtScopeEnd;
using mirvalo::test::ScopedEnv;
using mirvalo::test::ScopedRestore;
using mirvalo::test::ScopedScriptedQuestions;
using mirvalo::test::TempDir;

namespace {

// A program file as our builds write it: a version block among other bytes. The marker is put
// together here so that this test program holds no second copy of it.
QByteArray programContent(const char *version) {
  // The literal is split after \x7f because a hex escape takes as many hex digits as follow: in
  // "\x7fELF" the E would become part of the escape.
  QByteArray c("\x7f" "ELF program\x01Mirvalo");
  c += "VersionBlock\x01";
  for (const char *name : {"FileVersion=", "FixedFileVersion="}) {
    c += name;
    c += version;
    // The terminator is appended as a character. Written inside a string literal it would be lost,
    // since appending a C string stops at its first zero byte.
    c += '\0';
  }
  // With the zero byte that closes the last entry this makes two in a row, so an empty string ends
  // the list of entries.
  c += '\0';
  c += "rest of the program";
  return c;
}

QString keyApp() { return QStringLiteral("\\Software\\Mirvalo"); }

// The ASSERT ends only this helper, not the test that called it. A key that cannot be opened is
// recorded as a failure, and the test then goes on without the value.
void writeSetting(const QString &key, const QString &name, const QString &value) {
  TRegistry reg(TRegistryHive::CurrentUser);
  ASSERT_TRUE(reg.OpenKey(key, true));
  reg.WriteString(name, value);
}

// A missing key gives an empty string, so a caller cannot tell it from an empty value. The tests
// use this to check that nothing was registered.
QString readSetting(const QString &key, const QString &name) {
  TRegistry reg(TRegistryHive::CurrentUser);
  return reg.OpenKeyReadOnly(key) ? reg.ReadString(name) : QString();
}

// Environment variables hold bytes, so a path has to be in the encoding used for file names before
// it goes into HOME or the XDG variables.
QByteArray encode(const QString &path) { return QFile::encodeName(path); }

// Gives each test a home of its own: HOME and the XDG folders point into a temporary folder, and
// the wizard and process starts are replaced by scripts. A test that expects the wizard or a
// started program must set its own script first, as the defaults set in SetUp report a failure.
class InstallTest : public ::testing::Test {
protected:
  void SetUp() override {
    QDir().mkpath(home_.file("run"));
    // A runtime folder is meant to be open to its owner alone (mode 0700). mkpath follows the
    // umask and may leave it open to others, so the rights are set explicitly.
    QFile::setPermissions(home_.file("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir().mkpath(home_.file("Documents"));
    // Made after the folders exist. The environment variables are already in place, because the
    // members are constructed before SetUp runs.
    defs_ = std::make_unique<TzkRBPDefs>(nullptr);
    wizard_.Set([](TfrmInstall &) { ADD_FAILURE() << "the wizard was not expected"; });
    // Returning false tells the caller that the start failed, so a test that reaches this by
    // mistake does not go on as if a program were running.
    start_.Set([](const QString &program, const QStringList &) {
      ADD_FAILURE() << "nothing was to start: " << program.toStdString();
      return false;
    });
  }
  // Releases the definitions while the temporary home and its environment variables still exist;
  // those go later, with the members.
  void TearDown() override { defs_.reset(); }

  // The folders below this one are what the wizard is expected to propose: the wizard test types
  // no path and still finds them in the summary and in the settings.
  QString docs() const { return home_.file("Documents"); }
  QString pgmDir() const { return docs() + "/Mirvalo.Pgm"; }
  QString dataDir() const { return docs() + "/Mirvalo.Data"; }
  QString myDir() const { return docs() + "/Mina Mirvalo-filer"; }

  // A package as "Spara som installation" writes it, with program, data, project and own files.
  QString writePackage(const QString &name, const char *version = "20.0.0.2") {
    const QString pkg = home_.file(name);
    // The program lies at the top of the package and its libraries under PgmFiles. Both end up in
    // the program folder, so PgmFiles/lib/libhjalp.so becomes lib/libhjalp.so there.
    home_.write(name + "/Mirvalo20", programContent(version));
    home_.write(name + "/PgmFiles/lib/libhjalp.so", "library");
    // The archive's content is gathered beside the package, not in it, so that mark.txt can reach
    // the data folder only by being unpacked from mark.zip.
    const QString staging = home_.file(name + "-zip");
    home_.write(name + "-zip/mark.txt", "mark");
    QDir().mkpath(pkg + "/DataFiles/Kartor");
    zkZip::ZipFolder(pkg + "/DataFiles/Kartor/mark.zip", staging);
    // This font is expected in the user's font folder after an installation, not just among the
    // data files.
    home_.write(name + "/DataFiles/vAzaVeza/Olvena_ren.ttf", "font");
    home_.write(name + "/ProjectFiles/Grupp.mvp", "[Grupp]");
    home_.write(name + "/MyMirvaloFiles/anteckning.txt", "egen");
    // Must come last, as the list describes the files as they are now. A program file changed
    // after this call fails its check, which AProgramFileThatFailsItsChecksumIsNotInstalled relies
    // on.
    zkPackageSums::Write(pkg);
    return pkg;
  }

  // Declared first because the environment members below take their paths from it in their
  // initialisers. Members are destroyed in reverse order, so the folder also outlives them.
  TempDir home_;
  ScopedEnv homeEnv_{"HOME", encode(home_.path())};
  ScopedEnv dataEnv_{"XDG_DATA_HOME", encode(home_.file(".local/share"))};
  ScopedEnv runtimeEnv_{"XDG_RUNTIME_DIR", encode(home_.file("run"))};
  TzkModalScript<TfrmInstall, void> wizard_;
  TzkProcessStartScript start_;
  mirvalo::test::ScopedProgramHooks programHooks_;
  std::unique_ptr<TzkRBPDefs> defs_;
};

// Installs the package without the wizard's pages, into the folders given.
auto installWith(const QString &app, const QString &data, const QString &my, bool *result = nullptr) {
  // Captures by value, so the paths are copied and the script may run long after this call. The
  // result pointer is copied as a pointer only: the variable it points to must live until the
  // wizard has run.
  return [=](TfrmInstall &frm) {
    TzkInstall *inst = frm.Install();
    ASSERT_NE(inst, nullptr);
    inst->SetAppPath(app);
    inst->SetDataPath(data);
    inst->SetMyAppFilesPath(my);
    inst->SetProjectPath(my + "/Projekt");
    inst->SetCreateShortCut(true);
    QStringList lines;
    // Prepare works out what is to be copied and has to run before DoInstall, which continues with
    // the same list of lines.
    inst->Prepare(lines);
    const bool ok = inst->DoInstall(lines);
    // Written only if the script got this far. Callers therefore start the variable at the
    // opposite of what they expect: false before an installation that should succeed, true before
    // one that should fail.
    if (result) *result = ok;
  };
}

}  // namespace

// Runs Execute once for each row and checks three outcomes: whether the caller may go on, whether
// the wizard opened, and whether the installed copy is to be started instead. The wizard script
// installs nothing, so each row that opens the wizard ends with false.
TEST_F(InstallTest, TheStartDecisionFollowsWhatIsInstalledRegisteredAndRunning) {
  struct Case {
    const char *name;
    const char *installed;  // version of the installed program, nullptr: none
    const char *running;
    bool runInstalled;  // the running program is the installed one
    bool portable;
    bool package;        // a "PgmFiles" folder beside the running program
    bool dataRoot;       // "DataRoot" is registered
    bool copyRunning;    // another copy holds the lock
    // What Execute returns. True lets the entry go on, either with this program or with the one
    // named by RestartExe.
    bool result;
    bool wizard;
    bool restartInstalled;
  };
  const Case cases[] = {
      {"nothing installed", nullptr, "20.0.0.2", false, false, false, false, false, false, true, false},
      {"installed older", "20.0.0.1", "20.0.0.2", false, false, false, true, false, false, true, false},
      {"installed the same", "20.0.0.2", "20.0.0.2", false, false, false, true, false, true, false, true},
      {"installed newer", "20.0.0.3", "20.0.0.2", false, false, false, true, false, true, false, true},
      {"installed the same, package beside", "20.0.0.2", "20.0.0.2", false, false, true, true, false, false, true, false},
      {"installed the same, registration missing", "20.0.0.2", "20.0.0.2", false, false, false, false, false, false, true, false},
      {"the installed program", "20.0.0.2", "20.0.0.2", true, false, false, true, false, true, false, false},
      {"the installed program, registration missing", "20.0.0.2", "20.0.0.2", true, false, false, false, false, false, true, false},
      {"portable beside another installation", "20.0.0.3", "20.0.0.2", false, true, true, true, false, true, false, false},
      {"installed older, a copy running", "20.0.0.1", "20.0.0.2", false, false, false, true, true, false, false, false},
      {"nothing installed, a copy running", nullptr, "20.0.0.2", false, false, false, false, true, false, false, false},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous row registered. Otherwise a DataRoot left behind would make a row
    // with a missing registration look complete.
    TRegistry(TRegistryHive::CurrentUser).DeleteKey(keyApp());
    const QString root = QStringLiteral("case%1").arg(++n);
    const QString installedDir = home_.file(root + "/installerad");
    const QString installed = installedDir + "/Mirvalo20";
    // The folder is made even when no program is installed, because the wizard script expects the
    // registered folder to be kept as the proposed one, and that is checked for a folder that
    // exists.
    QDir().mkpath(installedDir);
    if (c.installed) home_.write(root + "/installerad/Mirvalo20", programContent(c.installed));
    writeSetting(keyApp(), "AppPath", installedDir);
    if (c.dataRoot) writeSetting(keyApp(), "DataRoot", home_.file(root + "/data"));
    QString running = home_.write(root + "/paket/Mirvalo20", programContent(c.running));
    // The package program has been written all the same, but is not used in this case: the
    // installed file itself is the one running.
    if (c.runInstalled) running = installed;
    if (c.portable) home_.write(root + "/paket/" + TzkInstall::PortableMarker(), "");
    if (c.package) QDir().mkpath(home_.file(root + "/paket/PgmFiles"));
    // Lives to the end of the pass, so the lock is still held when AnotherCopyRunning is asked a
    // last time after the installer is gone.
    std::unique_ptr<QLockFile> other;
    if (c.copyRunning) {
      other = std::make_unique<QLockFile>(TzkInstall::RunningLockFileName());
      // Zero means no waiting: the lock must be free here, or an earlier pass has left it held.
      ASSERT_TRUE(other->tryLock(0));
    }

    ScopedScriptedQuestions questions;
    if (c.copyRunning) questions->ExpectMessage(mrOk, QString::fromUtf8("Programmet körs redan"));
    bool wizard = false;
    // Set anew for each row because it captures this pass's local variables by reference.
    wizard_.Set([&](TfrmInstall &frm) {
      wizard = true;
      ASSERT_NE(frm.Install(), nullptr);
      EXPECT_EQ(frm.Install()->AppPath(), installedDir);  // the registered folder, which exists
    });
    {
      // The inner block ends the installer's life before the last lock check. A lock it took
      // itself must be gone by then, leaving only the one held by the simulated other copy.
      TzkInstall inst;
      inst.SetRunningFileName(running);
      inst.SetParams({});
      EXPECT_EQ(inst.Execute(), c.result);
      EXPECT_EQ(wizard, c.wizard);
      // What the entry starts when it goes on.
      if (c.result) {
        // Compares both ways: a restart must be named when one is expected, and the name must be
        // empty when this program is to run on.
        EXPECT_EQ(inst.RestartExe().isEmpty(), !c.restartInstalled) << inst.RestartExe().toStdString();
      }
      if (c.restartInstalled) {
        EXPECT_EQ(inst.RestartExe(), installed);
      }
      // Nothing may be left unasked, which proves that the message about a running copy was shown
      // in the rows that hold the lock.
      EXPECT_EQ(questions->PendingCount(), 0);
      // A copy that goes on to its main window holds the lock, so that an installation finds it.
      if (!c.copyRunning) {
        // For the row "the installed program" this is true, as that copy opens its main window.
        // For "installed the same" it is false: the copy about to be started needs the lock for
        // itself.
        EXPECT_EQ(TzkInstall::AnotherCopyRunning(), c.result && inst.RestartExe().isEmpty());
      }
    }
    EXPECT_EQ(TzkInstall::AnotherCopyRunning(), c.copyRunning);
  }
}

// Archives, projects and the shipped manuals go by time, programs by their version; a copied file
// that goes by time keeps its source's, so the next package is compared with this one.
TEST_F(InstallTest, PrepareCopyReplacesArchivesAndManualsByTimeAndProgramsByVersion) {
  struct Case {
    const char *name;
    QByteArray src;
    QByteArray dst;  // empty: no destination file
    // A negative number makes the source newer: -1 puts its last write one day after the
    // destination's.
    int srcAgeDays;  // the source's last write, days before the destination's
    bool copy;
  };
  const Case cases[] = {
      {"new.dat", "a", "", 0, true},
      {"karta.zip", "a", "b", -1, true},
      {"karta2.zip", "a", "b", 1, false},
      {"Projekt.MVP", "a", "b", -1, true},
      {"gammal.mvp", "a", "b", 1, false},
      {"nyare.so", programContent("2.0.0.1"), programContent("2.0.0.0"), 1, true},
      {"aldre.so", programContent("2.0.0.0"), programContent("2.0.0.1"), -1, false},
      {"utan.dat", "new text", "old text", -5, false},
      {"Manualer/Användarhandbok/README.md", "# Ny handbok", "# Handbok", -1, true},
      {"Manualer/Användarhandbok/bilder/karta.png", "old png", "png", 1, false},
  };
  TzkInstallItems items;
  // Read once, so that each file time is counted from the same moment and the later comparison
  // with now.addDays(1) can be exact.
  const QDateTime now = QDateTime::currentDateTime();
  for (const Case &c : cases) {
    const QString src = home_.write(QStringLiteral("src/") + QString::fromUtf8(c.name), c.src);
    if (!c.dst.isEmpty()) {
      const QString dst = home_.write(QStringLiteral("dst/") + QString::fromUtf8(c.name), c.dst);
      QFile f(dst);
      // setFileTime works on an open file only, which is why the file just written is opened
      // again.
      ASSERT_TRUE(f.open(QIODevice::ReadWrite));
      ASSERT_TRUE(f.setFileTime(now, QFileDevice::FileModificationTime));
    }
    QFile f(src);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // The sign is turned: srcAgeDays -1 gives now.addDays(1), tomorrow, and 1 gives yesterday. The
    // destination has the time now.
    ASSERT_TRUE(f.setFileTime(now.addDays(-c.srcAgeDays), QFileDevice::FileModificationTime));
  }
  // The second argument is the part cut from the front of each path. What remains, such as
  // Manualer/Användarhandbok/README.md, is the name below the destination folder.
  items.Search4Files(home_.file("src"), home_.file("src") + "/");
  items.PrepareCopy(home_.file("dst") + "/");
  // The root is kept without the slash it was given with.
  EXPECT_EQ(items.FileDstRoot(), home_.file("dst"));
  // Files that are not to be copied stay in the list too; only their DoCopy is false. That is why
  // Count and CountToCopy are checked apart.
  ASSERT_EQ(items.Count(), int(std::size(cases)));
  int toCopy = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    bool found = false;
    // Found by name, since the order in which the folder search delivers the files is not the
    // order of the table.
    for (int i = 0; i < items.Count(); ++i)
      if (items.ItemsGet(i)->FileDst() == QString::fromUtf8(c.name)) {
        found = true;
        EXPECT_EQ(items.ItemsGet(i)->DoCopy(), c.copy);
      }
    EXPECT_TRUE(found);
    toCopy += c.copy;
  }
  EXPECT_EQ(items.CountToCopy(), toCopy);

  // The newer guide is installed with its package's time: the same package again copies nothing.
  TzkInstallItems manuals;
  // Searches the manuals alone but still cuts only the path up to src, so the names keep their
  // Manualer folder and land in the same place as before.
  manuals.Search4Files(home_.file("src/Manualer"), home_.file("src") + "/");
  manuals.PrepareCopy(home_.file("dst") + "/");
  QStringList log;
  ASSERT_TRUE(manuals.CopyFiles(log)) << log.join('\n').toStdString();
  const QString readme = home_.file(QString::fromUtf8("dst/Manualer/Användarhandbok/README.md"));
  QFile installed(readme);
  ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
  EXPECT_EQ(installed.readAll(), "# Ny handbok");
  // The source was dated one day ahead, and the copy must carry that time rather than the time of
  // copying.
  EXPECT_EQ(QFileInfo(readme).lastModified(), now.addDays(1));
  // Source and copy now have equal times. Equal is not newer, so a second round finds nothing to
  // do.
  manuals.PrepareCopy(home_.file("dst") + "/");
  EXPECT_EQ(manuals.CountToCopy(), 0);
}

// Tests both sides of the limit: five files are listed by name, six are replaced by a single line
// with the number.
TEST_F(InstallTest, TheSummaryListsUpToFiveProgramFilesAndCountsMore) {
  for (const int count : {5, 6}) {
    SCOPED_TRACE(count);
    TzkInstall inst;
    // A folder of its own for each count, never created, so each added file lacks a destination
    // and is due for copying.
    const QString app = home_.file(QStringLiteral("app%1").arg(count));
    inst.SetAppPath(app);
    inst.SetDataPath(home_.file("data"));
    inst.SetMyAppFilesPath(home_.file("mina"));
    inst.SetProjectPath(home_.file("mina/Projekt"));
    for (int i = 0; i < count; ++i)
      inst.PgmFiles()->Add(home_.write(QStringLiteral("pgm/f%1.so").arg(i), "x"), QStringLiteral("lib/f%1.so").arg(i));
    QStringList lines;
    inst.Prepare(lines);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), QString::fromUtf8("Mapp för programfiler: ") + app);
    if (count == 5) {
      const qsizetype at = lines.indexOf(QStringLiteral("Programfiler att kopiera:"));
      ASSERT_GE(at, 0) << lines.join('|').toStdString();
      // The heading and five names take six places. With the heading at index 3 the names are at 4
      // to 8, so the list needs at least 9 lines before they can be read.
      ASSERT_GE(lines.size(), at + 6) << lines.join('|').toStdString();
      for (int i = 0; i < 5; ++i) EXPECT_EQ(lines[at + 1 + i], QStringLiteral("  ./lib/f%1.so").arg(i));
    } else {
      EXPECT_TRUE(lines.contains(QStringLiteral("6 programfiler att kopiera."))) << lines.join('|').toStdString();
      // Once the number is given, the names must be gone, not shown as well.
      EXPECT_FALSE(lines.contains(QStringLiteral("  ./lib/f0.so")));
    }
    EXPECT_TRUE(lines.contains(QStringLiteral("Inga datafiler att kopiera.")));
  }
}

// The road a user takes: the package's program leads through the wizard, the entry then starts the
// installed copy, which runs, and "/uninstall" deletes the program folder and the agreed folders
// with all they hold, the user's own files too; a link in them goes, what it points at stays.
TEST_F(InstallTest, APackageInstallsThroughTheWizardRestartsIntoTheCopyAndUninstalls) {
  const QString pkg = writePackage("Paket");
  const QString target = pgmDir() + "/Mirvalo20";
  // Settings of the older product, taken over once.
  writeSetting("\\Software\\Velmora\\Settings", "Sameby_Id", "X1");
  {
    // In a block of its own so that the key is closed again before the installation reads and
    // removes the old settings.
    TRegistry reg(TRegistryHive::CurrentUser);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Velmora\\Forms\\VelmoraFunk", true));
    reg.WriteInteger("Top", 10);
  }
  // This script runs inside Execute further down and stands in for the user: it clicks through the
  // pages, installs and closes.
  wizard_.Set([&](TfrmInstall &frm) {
    frm.show();
    EXPECT_EQ(frm.windowTitle(), "Installation av Mirvalo");
    EXPECT_EQ(frm.panStep->text(), QString::fromUtf8("    Sida 1/6: Välkommen till installation av Mirvalo"));
    // A dash stands for the version when no program is installed in the proposed folder.
    EXPECT_EQ(frm.lblVersionExistant->text(), QString::fromUtf8("Versionsnummer för befintligt program: -"));
    EXPECT_EQ(frm.lblVersionNew->text(), QString::fromUtf8("Versionsnummer för nytt program: 20.0.0.2"));
    // Five clicks lead from page 1 to page 6. The result page is not counted in the captions,
    // which is why the last page before it reads 6/6.
    for (int i = 0; i < 5; ++i) frm.btnNext->click();
    EXPECT_EQ(frm.PageCur(), frm.tsConfirm);
    EXPECT_EQ(frm.panStep->text(), QString::fromUtf8("    Sida 6/6: Bekräfta att installation kan starta"));
    EXPECT_FALSE(frm.btnNext->isEnabled());
    EXPECT_TRUE(frm.btnInstall->isEnabled());
    const QString summary = frm.memoConfirm->toPlainText();
    EXPECT_TRUE(summary.contains(QString::fromUtf8("Mapp för programfiler: ") + pgmDir())) << summary.toStdString();
    EXPECT_TRUE(summary.contains("  ./Mirvalo20\n  ./lib/libhjalp.so")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("  ./Kartor/mark.zip"));
    EXPECT_TRUE(summary.contains("  ./Grupp.mvp"));

    // Clicks that arrive while files are copied are ignored; cancel closes once it is done.
    QTimer::singleShot(0, &frm, [&frm] {
      // The timer is queued before the click on Install and fires when the installation lets
      // events through, thus in the middle of the copying. If either button were obeyed, the form
      // would not be on the result page afterwards.
      EXPECT_TRUE(frm.InInstall());
      frm.btnPrev->click();
      frm.btnStart->click();
    });
    frm.btnInstall->click();
    EXPECT_EQ(frm.PageCur(), frm.tsResult);
    EXPECT_EQ(frm.panStep->text(), "    Resultat av installationen");
    EXPECT_TRUE(frm.memoResult->toPlainText().endsWith("Installationen klar")) << frm.memoResult->toPlainText().toStdString();
    EXPECT_EQ(frm.btnInstall->text(), QString::fromUtf8("Stäng"));
    // The same button has changed its role: once the result is shown it closes the wizard.
    frm.btnInstall->click();
    EXPECT_FALSE(frm.isVisible());
  });
  {
    TzkInstall inst;
    inst.SetRunningFileName(pkg + "/Mirvalo20");
    inst.SetParams({});
    // True because the wizard completed the installation. The program running from the package
    // does not open its own window; it names the installed copy to be started.
    EXPECT_TRUE(inst.Execute()) << inst.Log().join('\n').toStdString();
    EXPECT_EQ(inst.RestartExe(), target);
  }
  EXPECT_EQ(QFile(target).size(), programContent("20.0.0.2").size());
  EXPECT_TRUE(QFileInfo(pgmDir() + "/lib/libhjalp.so").isFile());
  EXPECT_TRUE(QFileInfo(dataDir() + "/Kartor/mark.zip").isFile());  // unpacked and kept
  EXPECT_TRUE(QFileInfo(dataDir() + "/Kartor/mark.txt").isFile());
  EXPECT_TRUE(QFileInfo(myDir() + "/anteckning.txt").isFile());
  EXPECT_TRUE(QFileInfo(myDir() + "/Projekt/Grupp.mvp").isFile());
  EXPECT_TRUE(QFileInfo(home_.file(".local/share/fonts/Olvena_ren.ttf")).isFile());  // the package's font, for the user
  EXPECT_EQ(readSetting(keyApp(), "AppPath"), pgmDir());
  EXPECT_EQ(readSetting(keyApp(), "DataRoot"), dataDir());
  EXPECT_EQ(readSetting(keyApp() + "\\Settings", "MyAppFiles"), myDir());
  // Taken over from the older product's Settings key under the same name, next to the values that
  // the installation writes itself.
  EXPECT_EQ(readSetting(keyApp() + "\\Settings", "Sameby_Id"), "X1");
  {
    TRegistry reg(TRegistryHive::CurrentUser);
    ASSERT_TRUE(reg.OpenKeyReadOnly(keyApp() + "\\Forms\\Mirvalo"));
    // The older form's key, VelmoraFunk, has become Mirvalo; the value is carried across to the
    // new name.
    EXPECT_EQ(reg.ReadInteger("Top"), 10);
    EXPECT_EQ(reg.ReadInteger("LangId"), int(blSwedish));  // the wizard's choice stays
    // The old tree is removed once its values have been taken over, which is what makes it happen
    // a single time.
    EXPECT_FALSE(reg.KeyExists("\\Software\\Velmora"));
  }
  TzkInstall probe;
  EXPECT_TRUE(probe.ShortCutExists(target));
  EXPECT_EQ(TzkInstall::DesktopEntryProgram(home_.file("Desktop/Mirvalo20.desktop")), target);
  EXPECT_EQ(TzkInstall::DesktopEntryProgram(TzkInstall::UninstallEntryFileName()), target);

  // The entry starts the installed copy, which opens its main window.
  {
    TzkInstall inst;
    // The running file is now the registered program with the same version, so there is nothing to
    // install and nothing to restart.
    inst.SetRunningFileName(target);
    inst.SetParams({});
    EXPECT_TRUE(inst.Execute());
    EXPECT_TRUE(inst.RestartExe().isEmpty());
  }

  // Written after the installation, so these files are in no package. The uninstall must remove
  // them because the whole folders were agreed to, not because it knows them.
  home_.write("Documents/Mirvalo.Pgm/egen.txt", "the user's own");
  home_.write("Documents/Mirvalo.Data/Plan/betesland.shp", "the user's plan");
  home_.write("Documents/Mina Mirvalo-filer/egen.txt", "the user's own");
  const QString outside = home_.write("utanfor/kvar.txt", "not the program's");
  // Links the folder around kvar.txt into the data folder. A deletion that followed links would
  // empty that folder outside.
  ASSERT_TRUE(QFile::link(QFileInfo(outside).absolutePath(), dataDir() + "/Plan/lank"));
  // From inside the program folder a copy elsewhere does the uninstall, started with its
  // arguments apart.
  QString started;
  QStringList startedArgs;
  // Records the call and reports success without starting anything. The test then plays the
  // started copy itself in the block that runs the file named by started.
  start_.Set([&](const QString &program, const QStringList &args) {
    started = program;
    startedArgs = args;
    return true;
  });
  {
    TzkInstall inst;
    inst.SetRunningFileName(target);
    // Given in capitals here and passed on as "/uninstall", so the argument is recognised
    // regardless of case.
    inst.SetParams({"/UNINSTALL"});
    // False in both steps of an uninstall: the caller must stop and not open the main window.
    EXPECT_FALSE(inst.Execute());
  }
  EXPECT_EQ(started, defs_->TempDir() + "/Mirvalo20");
  EXPECT_EQ(startedArgs, QStringList{"/uninstall"});
  EXPECT_TRUE(QFileInfo(started).isFile());
  // The first step deletes nothing. The installed program is still there until the copy in the
  // temporary folder has asked its questions.
  EXPECT_TRUE(QFileInfo(target).isFile());

  {
    ScopedScriptedQuestions questions;
    // The order matters: first the uninstall as such, then each folder, and last a summary of what
    // was agreed. The summary is the final chance to say no, so it must name both folders.
    questions->ExpectMessage(mrYes, "Ska Mirvalo avinstalleras?");
    questions->ExpectMessage(mrYes, QString::fromUtf8("Ska Mirvalo mapp för datafiler raderas:\n  ") + dataDir());
    questions->ExpectMessage(mrYes, QString::fromUtf8("Ska Mirvalo mapp för mina datafiler raderas:\n  ") + myDir());
    questions->ExpectMessage(mrYes, QString::fromUtf8("Ska följande raderas: \n- Mirvalo\n- ") + dataDir() +
                                        "\n- " + myDir());
    TzkInstall inst;
    inst.SetRunningFileName(started);
    inst.SetParams({"/uninstall"});
    EXPECT_FALSE(inst.Execute());
    EXPECT_EQ(questions->PendingCount(), 0);
  }
  EXPECT_FALSE(QFileInfo::exists(pgmDir()));
  EXPECT_FALSE(QFileInfo::exists(dataDir()));
  EXPECT_FALSE(QFileInfo::exists(myDir()));
  // The three folders lay directly in the documents folder, which has to remain when they are
  // gone.
  EXPECT_TRUE(QFileInfo(docs()).isDir());
  EXPECT_TRUE(QFileInfo(outside).isFile());
  EXPECT_FALSE(TRegistry(TRegistryHive::CurrentUser).KeyExists(keyApp()));
  EXPECT_FALSE(QFileInfo::exists(home_.file("Desktop/Mirvalo20.desktop")));
  EXPECT_FALSE(QFileInfo::exists(TzkInstall::UninstallEntryFileName()));
}

// Data kept in the program folder goes with it; an own-files folder that is the documents folder
// itself is never offered for deletion.
// A data folder inside the program folder that the user keeps stays with its files when the
// program folder goes; the documents folder stays.
TEST_F(InstallTest, DataKeptInTheProgramFolderStaysAndTheDocumentsFolderStays) {
  const QString pkg = writePackage("Paket");
  const QString shared = docs() + "/Mirvalo";
  const QString data = shared + "/Data";
  bool ok = false;
  // Sets up the two special layouts at once: the data folder lies inside the program folder, and
  // the own files go straight into the documents folder.
  wizard_.Set(installWith(shared, data, docs(), &ok));
  {
    TzkInstall inst;
    inst.SetRunningFileName(pkg + "/Mirvalo20");
    inst.SetParams({});
    EXPECT_TRUE(inst.Execute());
  }
  ASSERT_TRUE(ok);
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrYes, "avinstalleras");
  questions->ExpectMessage(mrNo, QString::fromUtf8("mapp för datafiler"));
  // No question about the own files comes before this one, since that folder is the documents
  // folder itself. The summary starts with the program, as the data folder was declined.
  questions->ExpectMessage(mrYes, QString::fromUtf8("Ska följande raderas: \n- Mirvalo"));
  TzkInstall inst;
  // Started from outside the program folder, so no copy has to be made and started first; the
  // fixture's default script would report such a start as a failure.
  inst.SetRunningFileName(home_.write("elsewhere/Mirvalo20", programContent("20.0.0.2")));
  inst.SetParams({"/uninstall"});
  const QString own = home_.write("Documents/Mirvalo/Data/Plan/egen.shp", "the user's own");
  EXPECT_FALSE(inst.Execute());
  EXPECT_TRUE(QFileInfo(own).isFile());
  EXPECT_FALSE(QFileInfo::exists(shared + "/Mirvalo20"));
  // The program folder itself must survive as the parent of the kept data, but with everything
  // else in it removed.
  EXPECT_EQ(QDir(shared).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Data"});
  EXPECT_TRUE(QFileInfo(docs() + "/anteckning.txt").isFile());
  EXPECT_TRUE(QFileInfo(docs() + "/Projekt/Grupp.mvp").isFile());
}

// A data folder that is the home or documents folder, or holds the home folder, stays whatever the
// user answers, and so does a file that cannot be deleted; the end message names what stayed.
TEST_F(InstallTest, UninstallLeavesTheHomeAndDocumentsAndNamesWhatCouldNotGo) {
  // One level deeper than the fixture's home, so that a folder holding the home folder exists and
  // still lies inside the temporary folder.
  const QString home = home_.file("hem/anv");
  // Hides the fixture's HOME until the end of this test; the definitions already made by SetUp
  // stay as they are.
  ScopedEnv homeEnv("HOME", encode(home));
  const QString locked = home_.file("data/last");
  struct Case {
    const char *what;
    QString data;
  };
  const Case cases[] = {
      {"the home folder", home},
      {"a folder that holds the home folder", home_.file("hem")},
      {"the documents folder", home + "/Documents"},
      {"a file in a folder that cannot change", home_.file("data")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Written again in each pass, along with the program, because the uninstall of the previous
    // pass has removed the program.
    const QString kept = home_.write("hem/anv/Documents/kvar.txt", "kept");
    const QString program = home_.write("prog/Mirvalo20", programContent("20.0.0.2"));
    const bool lockedCase = c.data == home_.file("data");
    // What the end message is expected to name. A protected folder is named itself; in the locked
    // case it is the single file that could not go, data/last/kvar.txt.
    const QString stays = lockedCase ? locked + "/kvar.txt" : c.data;
    if (lockedCase) {
      home_.write("data/bort.txt", "goes");
      home_.write("data/last/kvar.txt", "stays");
    }
    // Filled in for the locked case alone and kept until the end of the pass. It comes after the
    // files are written, as nothing can be created in the folder afterwards.
    std::optional<mirvalo::test::ScopedReadOnlyFolder> readOnly;
    if (lockedCase) {
      readOnly.emplace(locked);
      // Some users, such as root, may write regardless of a folder's rights. The case cannot be
      // shown then, so it is reported and passed over.
      if (!readOnly->CannotWrite()) {
        std::printf("not shown: %s\n", qPrintable(readOnly->Reason()));
        continue;
      }
    }
    // Registers the folders by hand instead of installing, which lets the data folder be one that
    // the wizard would not propose.
    writeSetting(keyApp(), "AppPath", QFileInfo(program).absolutePath());
    writeSetting(keyApp(), "DataRoot", c.data);
    {
      ScopedScriptedQuestions questions;
      questions->ExpectMessage(mrYes, "avinstalleras");
      // The user agrees to the deletion in each case, so it is the program and not the answer that
      // keeps the folder.
      questions->ExpectMessage(mrYes, QString::fromUtf8("mapp för datafiler"));
      questions->ExpectMessage(mrYes, QString::fromUtf8("Ska följande raderas"));
      questions->ExpectMessage(mrOk, QString::fromUtf8("Kunde inte radera:\n") + stays);
      TzkInstall inst;
      inst.SetRunningFileName(home_.write("elsewhere/Mirvalo20", programContent("20.0.0.2")));
      inst.SetParams({"/uninstall"});
      EXPECT_FALSE(inst.Execute());
      EXPECT_EQ(questions->PendingCount(), 0);
    }
    EXPECT_FALSE(QFileInfo::exists(program));
    EXPECT_TRUE(QFileInfo(kept).isFile());
    EXPECT_TRUE(QFileInfo::exists(stays));
    if (lockedCase) {
      // One file that cannot be deleted does not stop the rest: its neighbour one level up is
      // gone.
      EXPECT_FALSE(QFileInfo::exists(home_.file("data/bort.txt")));
    }
  }
}

// Documents that are a link into the data folder stay when the data folder goes; a program folder
// that is also the data folder the user keeps stays, and the end message says so.
TEST_F(InstallTest, UninstallTakesNoDocumentsThroughALinkAndSaysWhenTheProgramStaysWithKeptData) {
  const QString home = home_.file("hem/anv");
  ScopedEnv homeEnv("HOME", encode(home));
  const QString data = home_.file("data");
  const QString letter = home_.write("data/riktiga/brev.txt", "the user's letter");
  // Creates the home folder without a Documents folder, since the link made next takes that name.
  QDir().mkpath(home);
  ASSERT_TRUE(QFile::link(data + "/riktiga", home + "/Documents"));
  const QString program = home_.file("prog/Mirvalo20");
  struct Case {
    const char *what;
    QString data;
    TModalResult agree;
    QString stays;   // what the end message names, empty for no message
    bool linkToData;  // the program folder holds a link to the data folder
  };
  // The first row agrees to the deletion, but the real documents lie in data/riktiga, so the data
  // folder is kept and named. In the second the program folder is the data folder and the answer
  // is no. In the third only a link leads to the kept data, so the program folder can go and no
  // message follows.
  const Case cases[] = {
      {"documents linked into the data folder", data, mrYes, data, false},
      {"the program folder kept as the data folder", QFileInfo(program).absolutePath(), mrNo,
       QFileInfo(program).absolutePath() + QString::fromUtf8(" (mappen behålls med datafilerna)"), false},
      {"a link in the program folder to the data folder kept", data, mrNo, QString(), true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    home_.write("prog/Mirvalo20", programContent("20.0.0.2"));
    if (c.linkToData) ASSERT_TRUE(QFile::link(data, home_.file("prog/data")));
    writeSetting(keyApp(), "AppPath", QFileInfo(program).absolutePath());
    writeSetting(keyApp(), "DataRoot", c.data);
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrYes, "avinstalleras");
    questions->ExpectMessage(c.agree, QString::fromUtf8("mapp för datafiler"));
    questions->ExpectMessage(mrYes, QString::fromUtf8("Ska följande raderas"));
    // A message is expected only when something stayed that the user had not asked to keep as
    // such; the last row therefore ends without one.
    if (!c.stays.isEmpty()) questions->ExpectMessage(mrOk, QString::fromUtf8("Kunde inte radera:\n") + c.stays);
    TzkInstall inst;
    inst.SetRunningFileName(home_.write("elsewhere/Mirvalo20", programContent("20.0.0.2")));
    inst.SetParams({"/uninstall"});
    EXPECT_FALSE(inst.Execute());
    EXPECT_EQ(questions->PendingCount(), 0);
    EXPECT_TRUE(QFileInfo(letter).isFile());
    // Holds for the second row alone: there the answer was no and the program shares its folder
    // with the data. In the other two the program file is deleted.
    EXPECT_EQ(QFileInfo(program).isFile(), c.agree == mrNo && !c.linkToData);
    // The link goes with the program folder, while the letter behind it, checked above, remains.
    if (c.linkToData) EXPECT_FALSE(QFileInfo::exists(QFileInfo(program).absolutePath()));
  }
}

TEST_F(InstallTest, AProgramFileThatFailsItsChecksumIsNotInstalled) {
  const QString pkg = writePackage("Paket");
  // Replaces the library after writePackage has written the list, so its content no longer matches
  // its checksum.
  home_.write("Paket/PgmFiles/lib/libhjalp.so", "changed after the list was written");
  bool ok = true;
  wizard_.Set(installWith(pgmDir(), dataDir(), myDir(), &ok));
  TzkInstall inst;
  inst.SetRunningFileName(pkg + "/Mirvalo20");
  inst.SetParams({});
  EXPECT_FALSE(inst.Execute());
  EXPECT_FALSE(ok);
  EXPECT_FALSE(QFileInfo::exists(pgmDir() + "/lib/libhjalp.so"));
  // Neither the finished file nor a partly written one under the ".part" name may be left behind.
  EXPECT_FALSE(QFileInfo::exists(pgmDir() + "/lib/libhjalp.so.part"));
  // Nothing else follows a failed program copy, and nothing starts.
  EXPECT_FALSE(QFileInfo::exists(dataDir() + "/Kartor/mark.zip"));
  // A failed installation must not lead to a restart into a program folder that is incomplete.
  EXPECT_TRUE(inst.RestartExe().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(home_.file("Desktop/Mirvalo20.desktop")));

  // Without a checksum list no program file is installed at all.
  QFile::remove(pkg + "/" + zkPackageSums::FileName());
  // Uses another program folder, so that whatever the first attempt left cannot affect the result.
  wizard_.Set(installWith(pgmDir() + "2", dataDir(), myDir(), &ok));
  TzkInstall again;
  again.SetRunningFileName(pkg + "/Mirvalo20");
  again.SetParams({});
  EXPECT_FALSE(again.Execute());
  EXPECT_FALSE(ok);
  EXPECT_FALSE(QFileInfo::exists(pgmDir() + "2/Mirvalo20"));
}

TEST_F(InstallTest, TheWizardsPagesValidateTranslateAndKeepTheirTexts) {
  // The test switches the language, and the kit's texts are shared by the whole test program. They
  // are set back to Swedish even if an ASSERT ends the test early.
  AtScopeEnd kitTexts([] { GisLocalize(TzkLanguage::KitResources(blSwedish)); });
  home_.write("inst/Mirvalo20", programContent("20.0.0.1"));
  const QString running = home_.write("paket/Mirvalo20", programContent("20.0.0.2"));
  TzkInstall inst;
  inst.SetRunningFileName(running);
  inst.PgmFiles()->Add(running, "Mirvalo20")->SetFileDstRoot(home_.file("inst"));
  inst.SetAppPath(QString());
  inst.SetDataPath(home_.file("data"));
  inst.SetMyAppFilesPath(home_.file("mina"));
  // A shortcut to a program that does not exist yet is enough: the shortcut page compares the path
  // it names with the folder chosen later in the test.
  TzkInstall::WriteDesktopEntry(home_.file("Desktop/gammal.desktop"), "Mirvalo", home_.file("vald") + "/Mirvalo20", {},
                                QString());

  TfrmInstall frm;
  frm.SetInstall(&inst);
  frm.show();
  const QString existing = QString::fromUtf8("Versionsnummer för befintligt program: 20.0.0.1");
  EXPECT_EQ(frm.lblVersionExistant->text(), existing);
  // Seven with the result page, which the "1/6" in the captions leaves out.
  EXPECT_EQ(frm.PageCount(), 7);
  EXPECT_FALSE(frm.btnPrev->isEnabled());

  // An empty program folder keeps the page and says so.
  frm.btnNext->click();
  ASSERT_EQ(frm.PageCur(), frm.tsAppPath);
  frm.btnNext->click();
  EXPECT_EQ(frm.PageCur(), frm.tsAppPath);
  EXPECT_EQ(frm.barStat->currentMessage(), QString::fromUtf8("Mapp för programfiler måste anges"));
  {
    ScopedScriptedQuestions questions;
    questions->ExpectFolder(home_.file("vald"), QString::fromUtf8("Ange mapp för programfiler:"));
    frm.btnAppPath->click();
  }
  // The chosen folder reaches the installer at once, before the page is left.
  EXPECT_EQ(inst.AppPath(), home_.file("vald"));
  EXPECT_EQ(frm.lblAppPath->toolTip(), home_.file("vald"));
  frm.btnNext->click();
  EXPECT_EQ(frm.PageCur(), frm.tsDataPath);
  // The complaint about the missing folder has to disappear when the page is accepted.
  EXPECT_TRUE(frm.barStat->currentMessage().isEmpty());

  // Back and start over: one version number behind each label.
  frm.btnPrev->click();
  frm.btnStart->click();
  frm.btnNext->click();
  frm.btnStart->click();
  EXPECT_EQ(frm.PageCur(), frm.tsWelcome);
  // The welcome page has now been shown three times. The version is set behind the label's text
  // each time, not added to what is already there.
  EXPECT_EQ(frm.lblVersionExistant->text(), existing);

  // English at once, the product in the caption.
  frm.rbEnglish->click();
  EXPECT_EQ(frm.windowTitle(), "Installation of Mirvalo");
  EXPECT_EQ(frm.btnNext->text(), "&Next ->");
  EXPECT_EQ(frm.lblVersionExistant->text(), "Version for existant program: 20.0.0.1");
  EXPECT_EQ(frm.panStep->text(), "    Page 1/6: Welcome to installation of Mirvalo");
  // The choice applies to the program's own language object as well, not just to the texts on the
  // form.
  EXPECT_EQ(defs_->Language()->LangId(), blEnglish);
  frm.rbSwedish->click();
  EXPECT_EQ(frm.windowTitle(), "Installation av Mirvalo");
  EXPECT_EQ(frm.lblVersionExistant->text(), existing);

  // A shortcut to the chosen program is there already: none is offered.
  for (int i = 0; i < 4; ++i) frm.btnNext->click();
  ASSERT_EQ(frm.PageCur(), frm.tsShortCut);
  EXPECT_FALSE(frm.cbShortCut->isEnabled());
  EXPECT_EQ(frm.cbShortCut->text(), QString::fromUtf8("Genväg finns redan på skrivbordet"));
  frm.btnNext->click();
  // Leaving the page passes the choice on to the installer, which must not be told to make a
  // second shortcut.
  EXPECT_FALSE(inst.CreateShortCut());

  // Cancel installs nothing.
  frm.btnCancel->click();
  EXPECT_EQ(frm.result(), QDialog::Rejected);
  // Choosing a folder does not create it; that is left to the installation, which never ran.
  EXPECT_FALSE(QFileInfo::exists(home_.file("vald")));
  EXPECT_TRUE(readSetting(keyApp(), "AppPath").isEmpty());
}

// Writes an entry and reads the program back. It needs no fixture, as it works on a single file in
// a folder of its own.
TEST(InstallDesktopEntry, AProgramPathWithBlanksAndQuotesComesBackAsWritten) {
  TempDir dir;
  // The second path gathers characters with a meaning of their own in the command line of a
  // desktop entry: quotes, dollar, backslash, backtick and percent. Each must be escaped when
  // written and restored when read.
  for (const QString &program : {QStringLiteral("/opt/Mirvalo Ny/Mirvalo20"), QStringLiteral("/hem/\"$x\"\\`100%`/Mirvalo20")}) {
    SCOPED_TRACE(program.toStdString());
    const QString file = dir.file("a.desktop");
    // The argument must not come back as part of the program, even though the first path contains
    // a blank just like the one that separates program and argument.
    TzkInstall::WriteDesktopEntry(file, "Mirvalo", program, {"/uninstall"}, "/data");
    EXPECT_EQ(TzkInstall::DesktopEntryProgram(file), program);
    // Desktops may refuse to start an entry that its owner has no right to execute.
    EXPECT_TRUE(QFileInfo(file).permissions() & QFileDevice::ExeOwner);
  }
}
