#include "map/zkProjectFile.h"

#include "core/zkWindows1252.h"
#include "platform/Exception.h"
#include "platform/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>

namespace {

const QString kFileCrLf = QStringLiteral("\r\n");

bool sameFileText(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

QString TzkProjectFile::Element(const QString &tag, const QString &value) {
  return QLatin1Char('<') + tag + QLatin1Char('>') + value + QStringLiteral("</") + tag + QLatin1Char('>');
}

QString TzkProjectFile::EscapeName(QString s) {
  return s.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
      .replace(QLatin1Char('<'), QStringLiteral("&lt;"))
      .replace(QLatin1Char('>'), QStringLiteral("&gt;"));
}

QString TzkProjectFile::UnescapeName(QString s) {
  return s.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
      .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
      .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

bool TzkProjectFile::Carries(const QString &line, const QString &tag, QString &value) {
  const QString open = QLatin1Char('<') + tag + QLatin1Char('>');
  const QString close = QStringLiteral("</") + tag + QLatin1Char('>');
  if (!line.contains(open, Qt::CaseInsensitive)) return false;
  QString s = line;
  s.remove(open, Qt::CaseInsensitive);
  if (!s.contains(close, Qt::CaseInsensitive)) return false;
  s.remove(close, Qt::CaseInsensitive);
  if (s.isEmpty()) return false;
  value = s;
  return true;
}

int TzkProjectFile::BlockEnd(const QStringList &lstXML, int iStart) {
  int open = 0;
  const int count = int(lstXML.size());
  for (int i = iStart; i < count; ++i) {
    const QString line = lstXML.at(i).trimmed();
    if (sameFileText(line, QStringLiteral("<Item>"))) ++open;
    else if (sameFileText(line, QStringLiteral("</Item>")) && --open == 0) return i;
  }
  return count;
}

QStringList TzkProjectFile::SplitLines(const QString &text) {
  QStringList lines;
  QString line;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
      lines << line;
      line.clear();
      if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ++i;
    } else {
      line += c;
    }
  }
  if (!line.isEmpty()) lines << line;
  return lines;
}

QStringList TzkProjectFile::LoadLines(const QString &sFileName) {
  QFile f(sFileName);
  if (!f.open(QIODevice::ReadOnly)) throw Exception(QStringLiteral("Kan inte läsa %1: %2").arg(sFileName, f.errorString()));
  const QByteArray bytes = f.readAll();
  QString text;
  if (bytes.startsWith("\xEF\xBB\xBF")) {
    text = QString::fromUtf8(bytes.mid(3));
  } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
    auto decode = QStringDecoder(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
    text = decode(bytes.mid(2));
  } else {
    text = zkFromWindows1252(bytes);
  }
  return SplitLines(text);
}

QString TzkProjectFile::FirstItemName(const QStringList &lstXML) {
  qsizetype i = 0;
  const qsizetype n = lstXML.size();
  while (i < n && !sameFileText(lstXML.at(i).trimmed(), QStringLiteral("<Document>"))) ++i;
  ++i;
  while (i < n && !sameFileText(lstXML.at(i).trimmed(), QStringLiteral("<Item>"))) ++i;
  ++i;
  while (i < n && !lstXML.at(i).trimmed().startsWith(QLatin1String("<Name>"), Qt::CaseInsensitive)) ++i;
  if (i >= n) return {};
  QString v;
  return Carries(lstXML.at(i).trimmed(), QStringLiteral("Name"), v) ? UnescapeName(v) : QString();
}

void TzkProjectFile::Save(const QString &sFilename, const QStringList &lines) {
  QSaveFile f(sFilename);
  QByteArray bytes("\xEF\xBB\xBF");
  bytes += (lines.join(kFileCrLf) + kFileCrLf).toUtf8();
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
    throw Exception(QStringLiteral("Projektet kunde inte sparas i %1: %2").arg(sFilename, f.errorString()));
}

// ---------------------------------------------------------------------------------------------
// TzkProjectMRU

QString TzkProjectMRUItem::DirName() const { return QFileInfo(FFullName).absolutePath(); }
QString TzkProjectMRUItem::FileName() const { return QFileInfo(FFullName).fileName(); }
QString TzkProjectMRUItem::FileNameOnly() const { return QFileInfo(FFullName).completeBaseName(); }

namespace {
QString cleanFull(const QString &fn) { return QDir::cleanPath(QFileInfo(fn).absoluteFilePath()); }
}  // namespace

TzkProjectMRU::TzkProjectMRU(const QString &RegRootKey, const QString &ProjDir, const QString &TempDir)
    : FsRegRootKey(RegRootKey), FsTempDir(TempDir) {
  if (!FsRegRootKey.isEmpty()) {
    try {
      TRegistry reg(TRegistryHive::CurrentUser);
      if (reg.OpenKeyReadOnly(FsRegRootKey))
        for (int n = Capacity; n >= 1; --n) {
          const QString name = QStringLiteral("Item%1").arg(n);
          if (!reg.ValueExists(name) || reg.GetDataType(name) != TRegDataType::rdString) continue;
          const QString fn = reg.ReadString(name);
          if (!fn.isEmpty() && QFileInfo(fn).isFile()) Add(fn);
        }
    } catch (const Exception &) {
      // An unreadable list starts empty.
    }
  }
  if (Count() < Capacity && !ProjDir.isEmpty() && QDir(ProjDir).exists()) {
    const QDir dir(ProjDir);
    for (const QString &f : dir.entryList({QStringLiteral("*.mvp")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
      if (Count() >= Capacity) break;
      Add(dir.filePath(f));
    }
  }
}

TzkProjectMRU::~TzkProjectMRU() {
  if (FsRegRootKey.isEmpty()) return;
  try {
    TRegistry reg(TRegistryHive::CurrentUser);
    if (!reg.OpenKey(FsRegRootKey, true)) return;
    int n = 1;
    for (const auto &item : FItems)
      if (QFileInfo(item->FullName()).isFile()) reg.WriteString(QStringLiteral("Item%1").arg(n++), item->FullName());
    for (; n <= Capacity; ++n)
      if (reg.ValueExists(QStringLiteral("Item%1").arg(n))) reg.DeleteValue(QStringLiteral("Item%1").arg(n));
  } catch (const Exception &) {
    // The list is lost for this run rather than the program's end.
  }
}

bool TzkProjectMRU::IsTemporary(const QString &FN, const QString &TempDir) {
  if (TempDir.isEmpty()) return false;
  const QString fn = cleanFull(FN);
  const QFileInfo fi(fn);
  // Also the folders the running copies of the program keep inside it.
  const QString dir = cleanFull(fi.absolutePath());
  const QString temp = cleanFull(TempDir);
  const bool inTemp = sameFileText(dir, temp) || sameFileText(cleanFull(QFileInfo(dir).absolutePath()), temp);
  return inTemp && (sameFileText(fi.fileName(), QStringLiteral("LastProj.mvp")) || sameFileText(fi.fileName(), QStringLiteral("MVProj.mvp")));
}

TzkProjectMRUItem *TzkProjectMRU::Find(const QString &FN) const {
  const QString fn = cleanFull(FN);
  for (const auto &item : FItems)
    if (sameFileText(cleanFull(item->FullName()), fn)) return item.get();
  return nullptr;
}

TzkProjectMRUItem *TzkProjectMRU::Add(const QString &FN) {
  if (FN.isEmpty() || IsTemporary(FN, FsTempDir)) return nullptr;
  if (TzkProjectMRUItem *found = Find(FN)) {
    auto it = std::find_if(FItems.begin(), FItems.end(), [found](const auto &p) { return p.get() == found; });
    std::rotate(FItems.begin(), it, it + 1);
    return found;
  }
  if (Count() >= Capacity) FItems.pop_back();
  FItems.insert(FItems.begin(), std::make_unique<TzkProjectMRUItem>(FN));
  return FItems.front().get();
}

