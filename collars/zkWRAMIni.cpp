#include "collars/zkWRAMIni.h"

#include "core/zkDefs.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

const QString kKey = QStringLiteral("WRAM/DestDir");

QString tempDir() { return zkTempDir(); }

}  // namespace

TzkWRAMIni::TzkWRAMIni() {
  QDir().mkpath(tempDir());
  FIni = std::make_unique<QSettings>(FileName(), QSettings::IniFormat);
}

TzkWRAMIni::~TzkWRAMIni() { FIni->sync(); }

QString TzkWRAMIni::FileName() { return tempDir() + QStringLiteral("/zkWRAM.Ini"); }

QString TzkWRAMIni::DestDir() const {
  const QString s = FIni->value(kKey).toString();
  return s.isEmpty() ? tempDir() + QStringLiteral("/WRAM") : s;
}

void TzkWRAMIni::SetDestDir(const QString &Value) {
  if (Value.isEmpty()) FIni->remove(kKey);
  else FIni->setValue(kKey, Value);
}

bool TzkWRAMIni::HasDirectoryData(const QString &sDir) {
  const QDir dir(sDir);
  return dir.exists() && !dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty();
}

QString TzkWRAMIni::DestDirSet4RBP() {
  const QString collars = zkDefs ? zkDefs->MyAppFiles4Collars() : zkTempDir();
  const QString base =
      collars + QStringLiteral("/WRAM/") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
  QString dir = base;
  for (int i = 1; HasDirectoryData(dir); ++i) dir = base + QLatin1Char('.') + QString::number(i);
  SetDestDir(dir);
  return dir;
}
