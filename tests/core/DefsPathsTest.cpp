/*
 * Asks a definitions object for its folders and files and compares each answer with what is on
 * disk, since several getters also create, tighten or replace what they name. The tests that build
 * an IsolatedHome do so before the definitions object, so that the paths they expect lie under
 * that home. Stored settings are changed through the setters and read back through the getters,
 * which shows how a path is normalised and when a fallback takes over.
 */
#include "core/zkEnvM.h"
#include "PathsTestSupport.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using mirvalo::test::DefsWithData;
using mirvalo::test::IsolatedHome;
using mirvalo::test::PathsTestDefs;
using mirvalo::test::ScopedScriptedQuestions;
using mirvalo::test::TempDir;
using mirvalo::test::setMTime;
using mirvalo::test::storeSetting;

// Uses lstat, so a symbolic link reports its own mode and not its target's. The mask drops the
// file type bits, and -1 for a path that cannot be examined equals no real mode.
int modeOf(const QString &path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  return int(st.st_mode & 07777);
}

TEST(DefsPaths, TemporaryFoldersArePrivateAndTheInstanceFolderGoesWithTheDefinitions) {
  IsolatedHome home;
  // Declared outside the block, because the folder is looked for again after the definitions
  // object is destroyed.
  QString instance;
  {
    PathsTestDefs defs;
    const QString temp = defs.TempDir();
    EXPECT_EQ(temp, home.path() + "/.cache/Mirvalo/tmp");
    EXPECT_EQ(modeOf(temp), 0700);
    EXPECT_EQ(zkTempDir(), temp);
    instance = defs.TempDir4Instance();
    EXPECT_EQ(QFileInfo(instance).absolutePath(), temp);
    EXPECT_FALSE(instance.contains('{') || instance.contains('}'));
    // The GUID is 38 characters with its braces; mid(1, 36) leaves out the first and the last.
    EXPECT_EQ(QFileInfo(instance).fileName(), defs.InstanceGUID().mid(1, 36));
    EXPECT_EQ(modeOf(instance), 0700);
    // Leaves a file behind, so the removal at the end has to cope with a folder that is not empty.
    QFile(instance + "/work.shp").open(QIODevice::WriteOnly);
    EXPECT_EQ(defs.ClipBoardShapeFN(), temp + "/MirvaloClipBoard.shp");
    EXPECT_EQ(defs.TempLayerPosDBDirectory(), temp + "/Mirvalo/GPS-pos");
    EXPECT_EQ(defs.TempLayerSortedShpDirectory(), temp + "/Halsband/HalsbandPerÅrstid");
  }
  EXPECT_FALSE(QFileInfo::exists(instance));
  EXPECT_TRUE(QFileInfo(home.path() + "/.cache/Mirvalo/tmp").isDir());
}

TEST(DefsPaths, TemporaryFolderRefusesALinkOrAWiderMode) {
  IsolatedHome home;
  TempDir elsewhere;
  // Makes the parent only, so the name "tmp" is free for the link.
  QDir().mkpath(home.file(".cache/Mirvalo"));
  ASSERT_TRUE(QFile::link(elsewhere.path(), home.file(".cache/Mirvalo/tmp")));
  PathsTestDefs defs;
  // A fresh private folder of this process in its place, never the shared folder itself.
  const QString temp = defs.TempDir();
  EXPECT_NE(temp, home.file(".cache/Mirvalo/tmp"));
  EXPECT_NE(QDir(temp), QDir(QDir::tempPath()));
  EXPECT_FALSE(temp.isEmpty());
  EXPECT_EQ(modeOf(temp), 0700);
  EXPECT_EQ(zkTempDir(), temp);

  // Removes the link itself and not the folder it points to; a real folder then takes the name.
  QFile::remove(home.file(".cache/Mirvalo/tmp"));
  QDir().mkpath(home.file(".cache/Mirvalo/tmp"));
  ::chmod(QFile::encodeName(home.file(".cache/Mirvalo/tmp")).constData(), 0777);
  // The same object answers differently now, so its earlier replacement folder was not kept for
  // good. A real folder with mode 0777 is used after being narrowed to 0700, while the link was
  // passed over.
  EXPECT_EQ(defs.TempDir(), home.file(".cache/Mirvalo/tmp"));
  EXPECT_EQ(modeOf(home.file(".cache/Mirvalo/tmp")), 0700);
}

TEST(DefsPaths, OwnFilesAndExportFoldersAreFoundAndMade) {
  IsolatedHome home;
  PathsTestDefs defs;
  const QString docs = defs.MyDocuments();
  EXPECT_EQ(docs, home.path() + "/Documents");
  EXPECT_EQ(defs.MyAppFiles(), docs + "/Mina Mirvalo-filer");
  EXPECT_TRUE(QFileInfo(docs + "/Mina Mirvalo-filer").isDir());
  EXPECT_EQ(defs.ExportDir(), docs + "/Mina Mirvalo-filer/Export");
  EXPECT_TRUE(QFileInfo(defs.ExportDir()).isDir());
  EXPECT_EQ(defs.MyAppFiles4Collars(), docs + "/Mina Mirvalo-filer/Halsband");
  EXPECT_EQ(defs.WindowsDir(), "");
  EXPECT_EQ(defs.InstallDirMyAppFiles(), "MyMirvaloFiles");

  // A stored folder in the older "\" form.
  const QString own = home.path() + "/Egna filer";
  defs.SetMyAppFiles(QString(own).replace('/', '\\'));
  EXPECT_EQ(defs.MyAppFiles(), own);
  EXPECT_TRUE(QFileInfo(own).isDir());
  // The trailing slash is not part of the folder that is read back.
  defs.SetExportDir(home.path() + "/ut/");
  EXPECT_EQ(defs.ExportDir(), home.path() + "/ut");
  EXPECT_TRUE(QFileInfo(home.path() + "/ut").isDir());
}

TEST(DefsPaths, OwnFilesFallBackToTheSiblingProductsFolder) {
  IsolatedHome home;
  QDir().mkpath(home.file("Documents/Mina Quenlo-filer"));
  PathsTestDefs defs;
  EXPECT_EQ(defs.MyAppFiles(), home.file("Documents/Mina Quenlo-filer"));
  // Finding the sibling folder must not also create the product's own one.
  EXPECT_FALSE(QFileInfo::exists(home.file("Documents/Mina Mirvalo-filer")));
}

TEST_F(DefsWithData, TerrainModelFallsBackToTheDataFoldersHeightFile) {
  EXPECT_EQ(defs.DTM(), "");
  const QString height = data.write("KartData/HojdKurv/Hojd.tif", "tif");
  EXPECT_EQ(defs.DTM(), height);
  const QString own = data.write("own.tif", "tif");
  defs.SetDTM(own);
  EXPECT_EQ(defs.DTM(), own);
  // A stored path counts only while its file exists; otherwise the height file is used again.
  defs.SetDTM(data.file("gone.tif"));
  EXPECT_EQ(defs.DTM(), height);
}

}  // namespace
