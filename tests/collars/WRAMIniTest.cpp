// The WRAM fetch program's settings file and folders where no definitions object exists.
#include "collars/zkWRAMIni.h"
#include "core/zkDefs.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

using namespace mirvalo::test;

// Checks which folders the WRAM settings use when zkDefs is null, and the exact text that reaches
// the settings file. Both tests null that global under a restore guard and point TMPDIR at a fresh
// folder before asking for a path, because the paths are worked out from those two.
TEST(WRAMIni, WithoutDefinitionsItsFilesLieInThePrivateTemporaryFolderNotInTheSharedOne) {
  ScopedRestore keepDefs(zkDefs);
  zkDefs = nullptr;
  TempDir shared;
  const ScopedEnv tmp("TMPDIR", QFile::encodeName(shared.path()));
  ASSERT_EQ(QDir::tempPath(), shared.path());

  const QString own = zkTempDir();
  struct stat st {};
  // lstat does not follow links, so a symbolic link in the folder's place would fail the directory
  // check below.
  ASSERT_EQ(::lstat(QFile::encodeName(own).constData(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The mask keeps the setuid, setgid and sticky bits too, so the mode must be exactly 0700.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(st.st_uid, ::getuid());
  {
    TzkWRAMIni ini;
    const struct {
      const char *what;
      QString path;
    } cases[] = {{"settings file", TzkWRAMIni::FileName()},
                 {"default fetch folder", ini.DestDir()},
                 {"today's fetch folder", ini.DestDirSet4RBP()}};
    for (const auto &c : cases) {
      SCOPED_TRACE(c.what);
      EXPECT_TRUE(c.path.startsWith(own + '/')) << c.path.toStdString();
    }
  }
  EXPECT_TRUE(QDir(shared.path()).isEmpty()) << QDir(shared.path()).entryList().join(' ').toStdString();
}

TEST(WRAMIni, TheFolderIsWrittenUnderItsSectionAndAnEmptyOneRemovesIt) {
  ScopedRestore keepDefs(zkDefs);
  zkDefs = nullptr;
  TempDir shared;
  const ScopedEnv tmp("TMPDIR", QFile::encodeName(shared.path()));
  const auto fileText = [] {
    QFile f(TzkWRAMIni::FileName());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  };
  // The outside program reads the line as it stands: no quotes, no doubled backslashes.
  for (const char *name : {"/fetched", "/Mina filer, Åsa;x=1 #2 @home\\d \"citat\""}) {
    const QString dest = shared.path() + QString::fromUtf8(name);
    SCOPED_TRACE(dest.toStdString());
    { TzkWRAMIni().SetDestDir(dest); }
    // The whole file is compared, so the second folder must replace the first one's line, not
    // follow it.
    EXPECT_EQ(fileText(), QStringLiteral("[WRAM]\nDestDir=") + dest + QLatin1Char('\n'));
    EXPECT_EQ(TzkWRAMIni().DestDir(), dest);
  }
  { TzkWRAMIni().SetDestDir(QString()); }
  EXPECT_FALSE(fileText().contains(QStringLiteral("DestDir")));
  // With the key gone, the folder falls back to WRAM under the private temporary folder.
  EXPECT_EQ(TzkWRAMIni().DestDir(), zkTempDir() + QStringLiteral("/WRAM"));
}
