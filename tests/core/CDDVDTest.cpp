// Optical and ready drives from a fake list of devices and mounts: the first two optical drives
// with their flags, the ready writable drives, and drives that cannot be asked.
#include "core/zkCDDVD.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <linux/cdrom.h>

#include <stdexcept>

namespace {

// Runs TzkCDDVD against a replaceable source made of two functions, one listing optical drives and
// one listing volumes. DriveGet reads the first and fills the two drive slots, while
// DrivesReadyGet reads the second and puts the ready paths in the log. Both return false when
// something could not be asked, and both report through the same Log. The source is shared by the
// whole class, so the fixture keeps the earlier one while a test replaces it. The probe tests at
// the end bypass the source and check how a single device's raw answers become a TzkDriveInfo.
class CDDVDTest : public ::testing::Test {
protected:
  // The lists are captured by value, so they outlive this call. The source is read at scan time,
  // so calling this again affects the next scan of an existing TzkCDDVD.
  void use(std::vector<TzkDriveInfo> optical, std::vector<TzkDriveInfo> volumes) {
    TzkCDDVD::Source() = {[optical] { return optical; }, [volumes] { return volumes; }};
  }
  mirvalo::test::ScopedRestore<TzkDriveSource> source_{TzkCDDVD::Source()};
};

}  // namespace

TEST_F(CDDVDTest, TheFirstTwoOpticalDrivesAreKeptWithTheirMediaFlags) {
  // After the name come Opened, ReadWrite and Mounted. A fifth flag, Answered, is left out here
  // and counts as true, otherwise these drives would be logged as failures.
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
  // False means that at least one drive failed, not that none was found. The failed /dev/sr0 takes
  // no slot, so the second entry becomes Drive1.
  EXPECT_FALSE(cd.DriveGet());
  EXPECT_EQ(cd.Drive1(), "/media/anna/SKIVA");
  EXPECT_EQ(cd.Log(), QStringList{"/dev/sr0: Kan ej öppna enheten"});

  // The system's own disc is a ready drive too; read-only and empty ones are not.
  EXPECT_FALSE(cd.DrivesReadyGet());
  // Each scan replaces the log, so the /dev/sr0 line is gone. Ready paths and failures share the
  // list in source order.
  EXPECT_EQ(cd.Log(), (QStringList{"/", "/media/anna/GPS", "/mnt/trasig: Kan ej öppna enheten"}));
}

TEST_F(CDDVDTest, AFailingSourceEndsTheScanWithItsMessage) {
  // The explicit return type is needed: a lambda that only throws would deduce void and not fit
  // the source.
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
  // The result is ignored because it depends on the machine's mounts. Failure lines are told apart
  // by their ending, and the rest must be folders.
  cd.DrivesReadyGet();
  for (const QString &line : cd.Log())
    if (!line.endsWith(TzkCDDVD::TxtCannotOpen())) {
      EXPECT_TRUE(QFileInfo(line).isDir()) << line.toStdString();
    }
}

// The drive's own answer decides: a blank disc is never mounted and a written one mounts
// read-only, yet both may be ready for writing.
TEST(CDDVDProbeTest, TheDriveAndDiscAnswerDecidePresenceAndWritability) {
  const int blank = 0x00, appendable = 0x01, complete = 0x02, erasableComplete = 0x12;
  const struct {
    const char *What;
    // In order: opened, tray status, whether the drive can write, and the disc information, with
    // -1 for no answer.
    TzkDiscProbe Probe;
    bool Opened, Answered, Ready, ReadWrite;
  } cases[] = {
      {"cannot open", {false, -1, false, -1}, false, false, false, false},
      {"opened, no answer", {true, -1, true, -1}, true, false, false, false},
      {"writer without a disc", {true, CDS_NO_DISC, true, -1}, true, true, false, true},
      {"reader without a disc", {true, CDS_NO_DISC, false, -1}, true, true, false, false},
      {"tray open", {true, CDS_TRAY_OPEN, true, -1}, true, true, false, true},
      {"not ready yet", {true, CDS_DRIVE_NOT_READY, true, -1}, true, true, false, true},
      {"blank disc in a writer", {true, CDS_DISC_OK, true, blank}, true, true, true, true},
      {"appendable disc", {true, CDS_DISC_OK, true, appendable}, true, true, true, true},
      {"complete disc", {true, CDS_DISC_OK, true, complete}, true, true, true, false},
      {"complete rewritable disc", {true, CDS_DISC_OK, true, erasableComplete}, true, true, true, true},
      {"blank disc in a reader", {true, CDS_DISC_OK, false, blank}, true, true, true, false},
      {"disc without disc information", {true, CDS_DISC_OK, true, -1}, true, true, true, false},
      {"no tray state, disc answers", {true, CDS_NO_INFO, true, blank}, true, true, true, true},
      {"no tray state, no disc", {true, CDS_NO_INFO, false, -1}, true, true, false, false},
  };
  for (const auto &c : cases) {
    // Without a disc, ReadWrite follows the drive alone; with one, the disc must also accept
    // writing. A writer holding a complete disc (0x02) gives false, but 0x12 gives true.
    const TzkDriveInfo d = TzkCDDVD::DriveFromProbe(QStringLiteral("/dev/sr0"), c.Probe);
    EXPECT_EQ(d.Name, "/dev/sr0") << c.What;
    EXPECT_EQ(d.Opened, c.Opened) << c.What;
    EXPECT_EQ(d.Answered, c.Answered) << c.What;
    EXPECT_EQ(d.Mounted, c.Ready) << c.What;
    EXPECT_EQ(d.ReadWrite, c.ReadWrite) << c.What;
  }
}

TEST(CDDVDProbeTest, AMissingDeviceCannotBeOpenedAndAFileDoesNotAnswer) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  EXPECT_FALSE(TzkCDDVD::ProbeDevice(dir.filePath("sr9")).Opened);

  QFile file(dir.filePath("sr0"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  // An ordinary file opens but rejects the drive query, which gives a negative status.
  const TzkDiscProbe p = TzkCDDVD::ProbeDevice(file.fileName());
  EXPECT_TRUE(p.Opened);
  EXPECT_LT(p.DriveStatus, 0);
}

TEST_F(CDDVDTest, ADriveThatOpensButDoesNotAnswerIsLogged) {
  // The final false is Answered: the drive opened, yet it is logged with a different text and
  // leaves the first slot to /dev/sr1.
  use({{"/dev/sr0", true, false, false, false}, {"/dev/sr1", true, true, true}}, {});
  TzkCDDVD cd;
  EXPECT_FALSE(cd.DriveGet());
  EXPECT_EQ(cd.Drive1(), "/dev/sr1");
  EXPECT_EQ(cd.Log(), QStringList{"/dev/sr0: DeviceIoControl failed"});
}
