#pragma once
// The computer's optical drives and the drives that hold writable mounted media. The export and
// backup windows list the optical drives to stage a disc; the GPS window looks for a unit that is
// connected as a drive. A drive is named by its mount point, or by its device while no disc is
// mounted in it.
#include <QObject>
#include <QStringList>

#include <functional>
#include <vector>

// What the system tells of one drive.
struct TzkDriveInfo {
  QString Name;
  // False when the drive could not be opened.
  bool Opened = true;
  // The drive writes, and the disc in it, if any, is blank, appendable or erasable.
  bool ReadWrite = false;
  // A disc is inserted.
  bool Mounted = false;
  // False when the drive was opened but did not answer.
  bool Answered = true;
};

// What an optical drive answers when asked.
struct TzkDiscProbe {
  bool Opened = false;
  // The tray and disc state (CDS_* of the cdrom driver); negative when the drive did not answer.
  int DriveStatus = -1;
  // The drive writes some kind of disc.
  bool CanWrite = false;
  // Byte 2 of the disc's READ DISC INFORMATION answer (status bits 0-1, erasable bit 4); negative
  // when no disc answered.
  int DiscInfo = -1;
};

// Where the drives come from: the optical drives in device order, and every mounted volume of a
// real device (removable, fixed or optical) in mount-point order. Tests replace it.
struct TzkDriveSource {
  std::function<std::vector<TzkDriveInfo>()> Optical;
  std::function<std::vector<TzkDriveInfo>()> Volumes;
};

class TzkCDDVD : public QObject {
  Q_OBJECT
public:
  explicit TzkCDDVD(QObject *Owner = nullptr);

  // Error lines of the last scan; for DrivesReadyGet also the ready drives, one line each.
  QStringList Log() const { return FlstLog; }
  QString Drive1() const { return FsDrive1; }
  QString Drive2() const { return FsDrive2; }
  bool ReadWrite1() const { return FbReadWrite1; }
  bool ReadWrite2() const { return FbReadWrite2; }
  bool Ready1() const { return FbReady1; }
  bool Ready2() const { return FbReady2; }

  // The first two optical drives; true when every optical drive could be asked.
  bool DriveGet();
  // The drives with writable mounted media into Log; true when no drive failed.
  bool DrivesReadyGet();

  static TzkDriveSource &Source();
  // The source over the kernel's block devices and the mounted volumes.
  static TzkDriveSource SystemSource();
  // Opens the device read-only without waiting for a disc and asks it.
  static TzkDiscProbe ProbeDevice(const QString &device);
  // Whether a drive with that answer holds a disc and whether the disc can be written.
  static TzkDriveInfo DriveFromProbe(const QString &name, const TzkDiscProbe &probe);
  static QString TxtCannotOpen() { return QStringLiteral("Kan ej öppna enheten"); }
  static QString TxtCannotAsk() { return QStringLiteral("DeviceIoControl failed"); }

private:
  // Scans the drives the source lists: a drive that cannot be opened or asked is logged and makes
  // the result false, every other goes to answered; an exception adds its message to the log and makes the
  // result false.
  bool scan(const std::function<std::vector<TzkDriveInfo>()> &drives,
            const std::function<void(const TzkDriveInfo &)> &answered);

  QStringList FlstLog;
  QString FsDrive1, FsDrive2;
  bool FbReadWrite1 = false, FbReadWrite2 = false;
  bool FbReady1 = false, FbReady2 = false;
};
