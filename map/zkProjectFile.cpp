/*
 * Reads and writes project files as plain lines with one element each, not through an XML parser,
 * and keeps the list of recently used projects. LoadLines decodes a file and splits it, Carries
 * and CarriesValue take the value out of a line, and BlockEnd finds where an item ends. The
 * escaping methods make sure that a value stays on its line and reads back the same. The recent
 * list is filled when its object is made and written to the registry when it is destroyed, so
 * changes in between live in memory only.
 */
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

namespace {

// The tags of an item's property lines; a line is read as the first of them it carries.
const QStringList &itemTags() {
  static const QStringList tags{QStringLiteral("Name"),  QStringLiteral("Selected"),    QStringLiteral("Expanded"),
                                QStringLiteral("Active"), QStringLiteral("Transparency"), QStringLiteral("EPSG"),
                                QStringLiteral("ViewerIndex"), QStringLiteral("Path"), QStringLiteral("Ini"),
                                QStringLiteral("Scope"), QStringLiteral("ClassName"),  QStringLiteral("SameBy")};
  return tags;
}

bool isControl(QChar c) { return c.category() == QChar::Other_Control; }

QString charRef(char32_t c) { return QStringLiteral("&#%1;").arg(quint32(c)); }

// "&#n;" (decimal, a character that a QString holds) at s[at]: the character and the length.
bool charRefAt(const QString &s, qsizetype at, char32_t &c, qsizetype &len) {
  // The shortest reference, "&#9;", has four characters, so the index at + 3 must still lie in the
  // text.
  if (at + 3 >= s.size() || s.at(at) != u'&' || s.at(at + 1) != u'#') return false;
  qsizetype i = at + 2;
  quint32 n = 0;
  // Seven digits suffice for the highest code point, 1114111, and cannot overflow n. The test
  // against 128 is needed because isDigit also accepts the digits of other scripts.
  for (; i < s.size() && i - at - 2 < 7 && s.at(i).isDigit() && s.at(i).unicode() < 128; ++i) n = n * 10 + (s.at(i).unicode() - '0');
  if (i == at + 2 || i >= s.size() || s.at(i) != u';') return false;
  // Surrogate halves are refused, as they are no characters on their own; such a reference stays
  // as literal text.
  if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return false;
  c = char32_t(n);
  len = i - at + 1;
  return true;
}

// Every "&#n;" read back, and with named, "&lt;", "&gt;" and "&amp;" too; one pass from the left.
QString decodeRefs(const QString &s, bool named) {
  if (!s.contains(u'&')) return s;
  QString out;
  out.reserve(s.size());
  // What has been decoded is not looked at again: "&amp;lt;" gives "&lt;" and not "<". Replacing
  // one entity after another over the whole text would break that.
  for (qsizetype i = 0; i < s.size();) {
    char32_t c = 0;
    qsizetype len = 0;
    if (charRefAt(s, i, c, len)) {
      out += QString::fromUcs4(&c, 1);
      i += len;
      continue;
    }
    if (named && s.at(i) == u'&') {
      const struct { QLatin1String entity; QChar c; } entities[] = {
          {QLatin1String("&lt;"), u'<'}, {QLatin1String("&gt;"), u'>'}, {QLatin1String("&amp;"), u'&'}};
      bool hit = false;
      for (const auto &e : entities)
        if (QStringView(s).mid(i).startsWith(e.entity)) {
          out += e.c;
          i += e.entity.size();
          hit = true;
          break;
        }
      if (hit) continue;
    }
    out += s.at(i++);
  }
  return out;
}

}  // namespace

QString TzkProjectFile::EscapeName(QString s) {
  // The ampersand must go first; otherwise "<" would become "&lt;" and then "&amp;lt;".
  s.replace(QLatin1Char('&'), QStringLiteral("&amp;")).replace(QLatin1Char('<'), QStringLiteral("&lt;")).replace(QLatin1Char('>'), QStringLiteral("&gt;"));
  if (std::none_of(s.cbegin(), s.cend(), isControl)) return s;
  QString out;
  // A line break in a name would split the element over two lines on loading, so it is written as
  // "&#10;".
  for (const QChar c : s) out += isControl(c) ? charRef(c.unicode()) : QString(c);
  return out;
}

QString TzkProjectFile::UnescapeName(QString s) { return decodeRefs(s, true); }

QString TzkProjectFile::ValueElement(const QString &tag, const QString &value) {
  const QString plain = Element(tag, value);
  // Written as it always was, unless it would come back as something else.
  const auto readsBack = [&] {
    // Carries refuses an empty element, so the test below would fail for an empty value although
    // there is nothing to escape.
    if (value.isEmpty()) return true;
    if (std::any_of(value.cbegin(), value.cend(), isControl)) return false;
    QString v;
    // The value "a&#65;b" would come back as "aAb", so it fails here and is written as
    // "a&#38;#65;b". A plain "R&D" comes back unchanged and stays as it is.
    if (!Carries(plain, tag, v) || decodeRefs(v, false) != value) return false;
    // A path with "<Name>" and "</Name>" in it would make the line pass for a name too.
    for (const QString &other : itemTags())
      if (other.compare(tag, Qt::CaseInsensitive) != 0 && Carries(plain, other, v)) return false;
    return true;
  };
  if (readsBack()) return plain;
  QString out;
  out.reserve(value.size() + 16);
  for (const QChar c : value)
    out += c == u'&' || c == u'<' || c == u'>' || isControl(c) ? charRef(c.unicode()) : QString(c);
  return Element(tag, out);
}

// Decodes numeric references only, to match ValueElement; "&lt;" in a value stays as it stands,
// unlike in UnescapeName.
bool TzkProjectFile::CarriesValue(const QString &line, const QString &tag, QString &value) {
  if (!Carries(line, tag, value)) return false;
  value = decodeRefs(value, false);
  return true;
}

// Gives the code of the first control character other than tab, CR and LF, or -1 when there is
// none.
int TzkProjectFile::ControlInPath(const QString &path) {
  for (const QChar c : path)
    if (isControl(c) && c != u'\t' && c != u'\r' && c != u'\n') return c.unicode();
  return -1;
}

// Both tags are cut out and the rest of the line is the value, so callers that do not want the
// indentation trim the line first. An empty element counts as not carried, and value is left
// untouched whenever the result is false.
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
      // CR LF counts as one break; without this step each Windows line would be followed by an
      // empty one.
      if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ++i;
    } else {
      line += c;
    }
  }
  // The break that Save puts after the last line therefore adds no empty line on loading.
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
    // Without a byte order mark the text is taken as Windows-1252, which is why Save puts the
    // UTF-8 mark in front.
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
  // The index may pass n when a tag is missing; the later loops then do not run and the test below
  // returns an empty name.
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
  // A short write counts as a failure too. Without a commit QSaveFile leaves the former project
  // file as it was.
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
    throw Exception(QStringLiteral("Projektet kunde inte sparas i %1: %2").arg(sFilename, f.errorString()));
}

// ---------------------------------------------------------------------------------------------
// TzkProjectMRU

QString TzkProjectMRUItem::DirName() const { return QFileInfo(FFullName).absolutePath(); }
QString TzkProjectMRUItem::FileName() const { return QFileInfo(FFullName).fileName(); }
// Only the last suffix goes: "plan.v2.mvp" gives "plan.v2".
QString TzkProjectMRUItem::FileNameOnly() const { return QFileInfo(FFullName).completeBaseName(); }

namespace {
// Brings relative paths and ".." parts into one form, so that two spellings of a path compare
// equal.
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
          // Entries that are missing or not text are skipped, and so are files that no longer
          // exist. The loop runs from the highest number down because Add puts each file in front,
          // so Item1 ends up first.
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
      // Add on a full list would push out its last entry, so the folder only fills free places.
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
    // Entries left from a longer list are removed, or they would return at the next start. With
    // three files left, Item4 and up are deleted.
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
  // Counts the temporary folder itself and folders one level below it, not deeper ones.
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
    // Moves the found entry to the front and keeps the order of the others: with C found, A, B, C
    // becomes C, A, B. The object stays the same, so pointers to it remain valid.
    std::rotate(FItems.begin(), it, it + 1);
    return found;
  }
  // The entry used longest ago is freed here, so a pointer to it must not be kept across Add.
  if (Count() >= Capacity) FItems.pop_back();
  FItems.insert(FItems.begin(), std::make_unique<TzkProjectMRUItem>(FN));
  return FItems.front().get();
}

