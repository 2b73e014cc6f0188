/*
 * Finds optical drives and mounted volumes, and tells which can be written. Optical drives are
 * found in sysfs and asked through ioctl calls; ProbeDevice collects the raw answers and
 * DriveFromProbe judges them without touching the device. Both queries take their list from the
 * shared Source and run it through scan, which logs the drives that fail and hands the others to a
 * callback. Each query clears the log first, so read it before starting the next.
 */
#include "core/zkCDDVD.h"

#include "platform/Exception.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>

#include <algorithm>
#include <exception>

#include <fcntl.h>
#include <linux/cdrom.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// A file that cannot be read gives an empty text, so opticalDrives skips that device. Trimming
// drops the line end, so "5\n" compares equal to "5".
QString sysText(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromLatin1(f.readAll()).trimmed();
}

// The mounted volume of a device, or an invalid one.
QStorageInfo volumeOf(const QString &device) {
  for (const QStorageInfo &v : QStorageInfo::mountedVolumes())
    if (QString::fromLocal8Bit(v.device()) == device) return v;
  return {};
}

std::vector<TzkDriveInfo> opticalDrives() {
  std::vector<TzkDriveInfo> drives;
  QStringList names = QDir(QStringLiteral("/sys/block")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  // The order decides which drive DriveGet takes first: sr0 comes before sr1.
  std::sort(names.begin(), names.end());
  for (const QString &name : names) {
    // SCSI peripheral type 5: a CD/DVD drive.
    if (sysText(QStringLiteral("/sys/block/%1/device/type").arg(name)) != QStringLiteral("5")) continue;
    const QString device = QStringLiteral("/dev/") + name;
    // A blank disc is never mounted and a written one mounts read-only: the drive itself tells.
    const QStorageInfo v = volumeOf(device);
    // The drive is named by its mount point when it has a ready volume, else by its device path.
    drives.push_back(TzkCDDVD::DriveFromProbe(v.isValid() && v.isReady() ? v.rootPath() : device,
                                              TzkCDDVD::ProbeDevice(device)));
  }
  return drives;
}

std::vector<TzkDriveInfo> mountedVolumes() {
  std::vector<TzkDriveInfo> drives;
  QList<QStorageInfo> volumes = QStorageInfo::mountedVolumes();
  std::sort(volumes.begin(), volumes.end(),
            [](const QStorageInfo &a, const QStorageInfo &b) { return a.rootPath() < b.rootPath(); });
  for (const QStorageInfo &v : volumes) {
    // Only real devices: no memory, process or network file systems.
    if (!QString::fromLocal8Bit(v.device()).startsWith(QStringLiteral("/dev/"))) continue;
    // Answered is not set here, so scan sees the default of TzkDriveInfo.
    TzkDriveInfo d;
    d.Name = v.rootPath();
    d.Opened = v.isValid();
    d.Mounted = v.isReady();
    d.ReadWrite = !v.isReadOnly();
    drives.push_back(d);
  }
  return drives;
}

}  // namespace

TzkCDDVD::TzkCDDVD(QObject *Owner) : QObject(Owner) {}

TzkDiscProbe TzkCDDVD::ProbeDevice(const QString &device) {
  TzkDiscProbe p;
  // Non-blocking, so that a drive without a disc opens at all.
  const int fd = ::open(QFile::encodeName(device).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return p;
  p.Opened = true;
  // A negative status means the call failed; DriveFromProbe then reports the drive as opened but
  // not answering.
  p.DriveStatus = ::ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT);
  if (p.DriveStatus >= 0) {
    const int caps = ::ioctl(fd, CDROM_GET_CAPABILITY, 0);
    // A failed call returns -1, which has every bit set, so caps > 0 must be tested before the
    // mask.
    p.CanWrite = caps > 0 && (caps & (CDC_CD_R | CDC_CD_RW | CDC_DVD_R | CDC_DVD_RAM | CDC_MRW_W)) != 0;
    if (p.DriveStatus == CDS_DISC_OK || p.DriveStatus == CDS_NO_INFO) {
      // The 34 is the allocation length and must match the size of answer, or the drive may be
      // asked for more or less than the buffer holds.
      unsigned char cdb[10] = {GPCMD_READ_DISC_INFO, 0, 0, 0, 0, 0, 0, 0, 34, 0};
      unsigned char answer[34] = {};
      unsigned char sense[32] = {};
      sg_io_hdr_t io{};
      io.interface_id = 'S';
      io.cmd_len = sizeof cdb;
      io.cmdp = cdb;
      io.dxfer_direction = SG_DXFER_FROM_DEV;
      io.dxferp = answer;
      io.dxfer_len = sizeof answer;
      io.sbp = sense;
      io.mx_sb_len = sizeof sense;
      // In milliseconds, so a drive that hangs holds the caller for about ten seconds.
      io.timeout = 10000;
      // A successful ioctl only says the command was carried through, so the drive's own status is
      // checked too. resid counts the bytes not delivered: 34 - 31 = 3 is just enough to reach
      // answer[2].
      if (::ioctl(fd, SG_IO, &io) == 0 && (io.info & SG_INFO_OK_MASK) == SG_INFO_OK &&
          int(sizeof answer) - io.resid >= 3)
        p.DiscInfo = answer[2];
    }
  }
  ::close(fd);
  return p;
}

TzkDriveInfo TzkCDDVD::DriveFromProbe(const QString &name, const TzkDiscProbe &probe) {
  TzkDriveInfo d;
  d.Name = name;
  d.Opened = probe.Opened;
  d.Answered = probe.Opened && probe.DriveStatus >= 0;
  if (!d.Answered) return d;
  // A drive that cannot tell its tray counts a disc that answers.
  d.Mounted = probe.DriveStatus == CDS_DISC_OK || (probe.DriveStatus == CDS_NO_INFO && probe.DiscInfo >= 0);
  // An empty writer is writable, waiting for a disc; a disc in it must be blank, appendable or
  // erasable.
  if (!d.Mounted) {
    d.ReadWrite = probe.CanWrite;
    return d;
  }
  // Without disc information the disc counts as mounted, but ReadWrite keeps its default.
  if (probe.DiscInfo < 0) return d;
  const int status = probe.DiscInfo & 0x03;  // 0 blank, 1 appendable, 2 complete, 3 other
  const bool erasable = (probe.DiscInfo & 0x10) != 0;
  // In a writer, 0x02 is a complete disc that cannot be erased and gives false; 0x12 is complete
  // but erasable and gives true.
  d.ReadWrite = probe.CanWrite && (status == 0 || status == 1 || erasable);
  return d;
}

TzkDriveSource TzkCDDVD::SystemSource() { return {opticalDrives, mountedVolumes}; }

TzkDriveSource &TzkCDDVD::Source() {
  // Built on the first call and returned by reference, so assigning to it changes the source for
  // every TzkCDDVD object.
  static TzkDriveSource source = SystemSource();
  return source;
}

// One failing drive does not stop the rest: if the first cannot be opened and the second answers,
// the second is still handed over, but the result is false. An exception ends the scan, and drives
// handed over before it stay reported.
bool TzkCDDVD::scan(const std::function<std::vector<TzkDriveInfo>()> &drives,
                    const std::function<void(const TzkDriveInfo &)> &answered) {
  try {
    bool result = true;
    for (const TzkDriveInfo &d : drives()) {
      if (d.Opened && d.Answered) {
        answered(d);
        continue;
      }
      FlstLog << QStringLiteral("%1: %2").arg(d.Name, d.Opened ? TxtCannotAsk() : TxtCannotOpen());
      result = false;
    }
    return result;
  } catch (const Exception &e) {
    FlstLog << e.Message();
  } catch (const std::exception &e) {
    FlstLog << QString::fromLocal8Bit(e.what());
  }
  return false;
}

bool TzkCDDVD::DriveGet() {
  FlstLog.clear();
  FsDrive1.clear();
  FsDrive2.clear();
  FbReadWrite1 = FbReadWrite2 = FbReady1 = FbReady2 = false;
  return scan(Source().Optical, [this](const TzkDriveInfo &d) {
    // Slots are filled by the drives that answer, so if the first drive fails the second takes
    // slot 1. A third answering drive is ignored.
    if (FsDrive1.isEmpty()) {
      FsDrive1 = d.Name;
      FbReadWrite1 = d.ReadWrite;
      FbReady1 = d.Mounted;
    } else if (FsDrive2.isEmpty()) {
      FsDrive2 = d.Name;
      FbReadWrite2 = d.ReadWrite;
      FbReady2 = d.Mounted;
    }
  });
}

bool TzkCDDVD::DrivesReadyGet() {
  FlstLog.clear();
  return scan(Source().Volumes, [this](const TzkDriveInfo &d) {
    // Names share the log with failure messages; only when the result is true does it hold nothing
    // but volume names, possibly none.
    if (d.ReadWrite && d.Mounted) FlstLog << d.Name;
  });
}
