#include "core/zkEnvM.h"
#include "PathsTestSupport.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using mirvalo::test::IsolatedHome;
using mirvalo::test::PathsTestDefs;
using mirvalo::test::ScopedScriptedQuestions;
using mirvalo::test::TempDir;
using mirvalo::test::storeSetting;

int modeOf(const QString &path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  return int(st.st_mode & 07777);
}

void setMTime(const QString &path, const QDateTime &t) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.setFileTime(t, QFileDevice::FileModificationTime));
}

TEST(DefsPaths, TemporaryFoldersArePrivateAndTheInstanceFolderGoesWithTheDefinitions) {
  IsolatedHome home;
  QString instance;
  {
    PathsTestDefs defs;
    const QString temp = defs.TempDir();
    EXPECT_EQ(temp, home.path() + "/.cache/Mirvalo/tmp");
    EXPECT_EQ(modeOf(temp), 0700);
    instance = defs.TempDir4Instance();
    EXPECT_EQ(QFileInfo(instance).absolutePath(), temp);
    EXPECT_FALSE(instance.contains('{') || instance.contains('}'));
    EXPECT_EQ(QFileInfo(instance).fileName(), defs.InstanceGUID().mid(1, 36));
    EXPECT_EQ(modeOf(instance), 0700);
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
  QDir().mkpath(home.file(".cache/Mirvalo"));
  ASSERT_TRUE(QFile::link(elsewhere.path(), home.file(".cache/Mirvalo/tmp")));
  PathsTestDefs defs;
  const QString temp = defs.TempDir();
  EXPECT_NE(temp, home.file(".cache/Mirvalo/tmp"));
  EXPECT_FALSE(temp.isEmpty());
  EXPECT_EQ(modeOf(temp), 0700);

  QFile::remove(home.file(".cache/Mirvalo/tmp"));
  QDir().mkpath(home.file(".cache/Mirvalo/tmp"));
  ::chmod(QFile::encodeName(home.file(".cache/Mirvalo/tmp")).constData(), 0777);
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
  defs.SetExportDir(home.path() + "/ut/");
  EXPECT_EQ(defs.ExportDir(), home.path() + "/ut");
  EXPECT_TRUE(QFileInfo(home.path() + "/ut").isDir());
}

TEST(DefsPaths, OwnFilesFallBackToTheSiblingProductsFolder) {
  IsolatedHome home;
  QDir().mkpath(home.file("Documents/Mina Quenlo-filer"));
  PathsTestDefs defs;
  EXPECT_EQ(defs.MyAppFiles(), home.file("Documents/Mina Quenlo-filer"));
  EXPECT_FALSE(QFileInfo::exists(home.file("Documents/Mina Mirvalo-filer")));
}

// A definitions object whose data folder is a fresh folder, under an isolated home.
class DefsWithData : public testing::Test {
protected:
  IsolatedHome home;
  TempDir data;
  std::unique_ptr<PathsTestDefs> defsOwned = [this] {
    storeSetting("\\Software\\Mirvalo", "DataRoot", data.path());
    return std::make_unique<PathsTestDefs>();
  }();
  PathsTestDefs &defs = *defsOwned;
};

TEST_F(DefsWithData, TerrainModelFallsBackToTheDataFoldersHeightFile) {
  EXPECT_EQ(defs.DTM(), "");
  const QString height = data.write("KartData/HojdKurv/Hojd.tif", "tif");
  EXPECT_EQ(defs.DTM(), height);
  const QString own = data.write("own.tif", "tif");
  defs.SetDTM(own);
  EXPECT_EQ(defs.DTM(), own);
  defs.SetDTM(data.file("gone.tif"));
  EXPECT_EQ(defs.DTM(), height);
}

TEST_F(DefsWithData, FindLatestPathTakesTheNewestMatchAndReportsAMissOnlyWhenAsked) {
  EXPECT_EQ(defs.PathvAzaVezaLstGIS(), "");
  const QDateTime t0 = QDateTime::currentDateTime().addDays(-3);
  const std::pair<const char *, int> lists[] = {{"LstGIS.2024-01-01", 0}, {"LstGIS.2025-06-01", 2}, {"lstgis.2023-01-01", 1}};
  for (const auto &[name, days] : lists) data.write(QString("vAzaVeza/") + name + "/x", "x");
  // Folders' times follow their contents; set them afterwards.
  for (const auto &[name, days] : lists) {
    const QByteArray p = QFile::encodeName(data.file(QString("vAzaVeza/") + name));
    const timespec times[2] = {{t0.addDays(days).toSecsSinceEpoch(), 0}, {t0.addDays(days).toSecsSinceEpoch(), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.constData(), times, 0), 0);
  }
  EXPECT_EQ(defs.PathvAzaVezaLstGIS(), data.file("vAzaVeza/LstGIS.2025-06-01"));

  data.write("Beteslandsindelning/SameByar.a", "a");
  const QString b = data.write("Beteslandsindelning/SameByar.b", "b");
  setMTime(data.file("Beteslandsindelning/SameByar.a"), t0);
  setMTime(b, t0.addSecs(60));
  EXPECT_EQ(defs.BetesLandsIndelningDir(), b);

  // A miss with a message: shown only while the main window is visible.
  EXPECT_EQ(defs.FindLatestPath(data.file("none/*.shp"), "Saknas"), "");
  QWidget main;
  main.setObjectName(defs.MyMainFormName());
  main.show();
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, "Saknas");
  EXPECT_EQ(defs.FindLatestPath(data.file("none/*.shp"), "Saknas"), "");
  EXPECT_EQ(defs.FindLatestPath(data.file("none/*.shp"), ""), "");
  ASSERT_EQ(questions->Asked().size(), 1u);
  EXPECT_EQ(questions->Asked()[0].Message.DlgType, mtError);
}

}  // namespace
