/*
 * Keeps the destination folder shared with the outside program. The constructor reads it,
 * SetDestDir changes it in memory, and the destructor writes it if changed. A folder chosen by
 * DestDirSet4RBP therefore reaches the file only when the object is destroyed.
 */
#include "collars/zkWRAMIni.h"

#include "core/zkDefs.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSaveFile>

namespace {

QString tempDir() { return zkTempDir(); }

}  // namespace

TzkWRAMIni::TzkWRAMIni() {
  // The folder must exist for the destructor too, as QSaveFile does not create it.
  QDir().mkpath(tempDir());
  QFile f(FileName());
  if (!f.open(QIODevice::ReadOnly)) return;
  bool inWRAM = false;
  for (QString sLine : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
    if (sLine.endsWith(QLatin1Char('\r'))) sLine.chop(1);
    if (sLine.trimmed().startsWith(QLatin1Char('['))) {
      inWRAM = sLine.trimmed().compare(QLatin1String("[WRAM]"), Qt::CaseInsensitive) == 0;
      continue;
    }
    const qsizetype eq = sLine.indexOf(QLatin1Char('='));
    // Split at the first "=", so a folder name may contain others. The last DestDir line wins.
    if (inWRAM && eq > 0 && sLine.left(eq).trimmed().compare(QLatin1String("DestDir"), Qt::CaseInsensitive) == 0)
      FsDestDir = sLine.mid(eq + 1);  // as written: a folder may end in a blank
  }
}

TzkWRAMIni::~TzkWRAMIni() {
  if (!FbChanged) return;
  // The whole file at once: the outside program never reads half of it.
  QSaveFile f(FileName());
  if (!f.open(QIODevice::WriteOnly)) return;
  // The file is written anew with this section alone.
  QByteArray text = "[WRAM]\n";
  if (!FsDestDir.isEmpty()) text += "DestDir=" + FsDestDir.toUtf8() + '\n';
  f.write(text);
  f.commit();
}

QString TzkWRAMIni::FileName() { return tempDir() + QStringLiteral("/zkWRAM.Ini"); }

QString TzkWRAMIni::DestDir() const { return FsDestDir.isEmpty() ? tempDir() + QStringLiteral("/WRAM") : FsDestDir; }

void TzkWRAMIni::SetDestDir(const QString &Value) {
  if (Value == FsDestDir) return;
  FsDestDir = Value;
  FbChanged = true;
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
  // If the dated folder and its ".1" hold data, ".2" is taken. An existing empty folder is used,
  // and a missing one is not created here.
  for (int i = 1; HasDirectoryData(dir); ++i) dir = base + QLatin1Char('.') + QString::number(i);
  SetDestDir(dir);
  return dir;
}
