#include "core/zkCDDVD.h"

#include "platform/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <exception>

namespace {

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
  std::sort(names.begin(), names.end());
  for (const QString &name : names) {
    // SCSI peripheral type 5: a CD/DVD drive.
    if (sysText(QStringLiteral("/sys/block/%1/device/type").arg(name)) != QStringLiteral("5")) continue;
    const QString device = QStringLiteral("/dev/") + name;
    TzkDriveInfo d;
    d.Name = device;
    d.Asked = QFileInfo::exists(device);
    const QStorageInfo v = volumeOf(device);
    if (v.isValid() && v.isReady()) {
      d.Name = v.rootPath();
      d.Mounted = true;
      d.ReadWrite = !v.isReadOnly();
    }
    drives.push_back(d);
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
    TzkDriveInfo d;
    d.Name = v.rootPath();
    d.Asked = v.isValid();
    d.Mounted = v.isReady();
    d.ReadWrite = !v.isReadOnly();
    drives.push_back(d);
  }
  return drives;
}

}  // namespace

TzkCDDVD::TzkCDDVD(QObject *Owner) : QObject(Owner) {}

TzkDriveSource TzkCDDVD::SystemSource() { return {opticalDrives, mountedVolumes}; }

TzkDriveSource &TzkCDDVD::Source() {
  static TzkDriveSource source = SystemSource();
  return source;
}

bool TzkCDDVD::scan(const std::function<std::vector<TzkDriveInfo>()> &drives,
                    const std::function<void(const TzkDriveInfo &)> &answered) {
  try {
    bool result = true;
    for (const TzkDriveInfo &d : drives()) {
      if (d.Asked) {
        answered(d);
        continue;
      }
      FlstLog << QStringLiteral("%1: %2").arg(d.Name, TxtCannotOpen());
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
    if (d.ReadWrite && d.Mounted) FlstLog << d.Name;
  });
}
