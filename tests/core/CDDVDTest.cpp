// Optical and ready drives from a fake list of devices and mounts: the first two optical drives
// with their flags, the ready writable drives, and drives that cannot be asked.
#include "core/zkCDDVD.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <stdexcept>

namespace {

class CDDVDTest : public ::testing::Test {
protected:
  void use(std::vector<TzkDriveInfo> optical, std::vector<TzkDriveInfo> volumes) {
    TzkCDDVD::Source() = {[optical] { return optical; }, [volumes] { return volumes; }};
  }
  mirvalo::test::ScopedRestore<TzkDriveSource> source_{TzkCDDVD::Source()};
};

}  // namespace

TEST_F(CDDVDTest, TheFirstTwoOpticalDrivesAreKeptWithTheirMediaFlags) {
  use({{"/media/anna/SKIVA", true, true, true}, {"/dev/sr1", true, false, false}, {"/media/anna/TREDJE", true, true, true}},
      {});
  TzkCDDVD cd;
  EXPECT_TRUE(cd.DriveGet());
  EXPECT_EQ(cd.Drive1(), "/media/anna/SKIVA");
  EXPECT_TRUE(cd.ReadWrite1());
  EXPECT_TRUE(cd.Ready1());
  EXPECT_EQ(cd.Drive2(), "/dev/sr1");
  EXPECT_FALSE(cd.ReadWrite2());
  EXPECT_FALSE(cd.Ready2());
  EXPECT_TRUE(cd.Log().isEmpty());

  // A read-only disc; no second drive; a new scan forgets the old one.
  use({{"/media/anna/CDROM", true, false, true}}, {});
  EXPECT_TRUE(cd.DriveGet());
  EXPECT_EQ(cd.Drive1(), "/media/anna/CDROM");
  EXPECT_FALSE(cd.ReadWrite1());
  EXPECT_TRUE(cd.Ready1());
  EXPECT_TRUE(cd.Drive2().isEmpty());
}

TEST_F(CDDVDTest, ADriveThatCannotBeAskedIsLoggedAndTheOthersStillCount) {
  use({{"/dev/sr0", false, false, false}, {"/media/anna/SKIVA", true, true, true}},
      {{"/", true, true, true},
       {"/media/anna/GPS", true, true, true},
       {"/media/anna/LAST", true, false, true},
       {"/media/anna/TOM", true, true, false},
       {"/mnt/trasig", false, false, false}});
  TzkCDDVD cd;
  EXPECT_FALSE(cd.DriveGet());
  EXPECT_EQ(cd.Drive1(), "/media/anna/SKIVA");
  EXPECT_EQ(cd.Log(), QStringList{"/dev/sr0: Kan ej öppna enheten"});

  // The system's own disc is a ready drive too; read-only and empty ones are not.
  EXPECT_FALSE(cd.DrivesReadyGet());
  EXPECT_EQ(cd.Log(), (QStringList{"/", "/media/anna/GPS", "/mnt/trasig: Kan ej öppna enheten"}));
}

TEST_F(CDDVDTest, AFailingSourceEndsTheScanWithItsMessage) {
  TzkCDDVD::Source() = {[]() -> std::vector<TzkDriveInfo> { throw std::runtime_error("ingen sysfs"); },
                        []() -> std::vector<TzkDriveInfo> { throw std::runtime_error("inga volymer"); }};
  TzkCDDVD cd;
  EXPECT_FALSE(cd.DriveGet());
  EXPECT_EQ(cd.Log(), QStringList{"ingen sysfs"});
  EXPECT_FALSE(cd.DrivesReadyGet());
  EXPECT_EQ(cd.Log(), QStringList{"inga volymer"});
}

TEST_F(CDDVDTest, TheSystemSourceNamesMountPointsThatAreFolders) {
  TzkCDDVD::Source() = TzkCDDVD::SystemSource();
  TzkCDDVD cd;
  cd.DrivesReadyGet();
  for (const QString &line : cd.Log())
    if (!line.endsWith(TzkCDDVD::TxtCannotOpen())) {
      EXPECT_TRUE(QFileInfo(line).isDir()) << line.toStdString();
    }
}
