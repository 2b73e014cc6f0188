/*
 * Keeps layer display settings as an ordered list of named sections with key and value lines, read
 * from and written to ini-style text. Reads and writes by key go to the section numbered current_;
 * sections with foreign names get index -1 and are carried along untouched. The layer methods at
 * the end map each item of the parameter list to the section of the same number and keep the
 * layer's transparency in section 0.
 */
#include "kit/GisConfig.h"

#include "kit/GisException.h"
#include "kit/GisFileSet.h"
#include "kit/GisLayer.h"
#include "kit/GisParams.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringConverter>

namespace {
const QString kSectionBase = QStringLiteral("TatukGIS Layer");
} // namespace

// Section 0 carries the bare base name and later ones append their number, so 2 gives the base
// name followed by 2.
QString TGIS_ConfigIni::SectionName(int index) {
  return index <= 0 ? kSectionBase : kSectionBase + QString::number(index);
}

// The inverse of SectionName(), ignoring case. Any other name, including the base name followed by
// 0, gives -1.
int TGIS_ConfigIni::indexOfName(const QString &name) {
  const QString n = name.trimmed();
  if (n.compare(kSectionBase, Qt::CaseInsensitive) == 0) return 0;
  if (!n.startsWith(kSectionBase, Qt::CaseInsensitive)) return -1;
  bool ok = false;
  const int i = n.mid(kSectionBase.size()).toInt(&ok);
  return ok && i > 0 ? i : -1;
}

// Earlier contents are dropped first, so a missing file gives false and leaves the settings empty.
// A file that exists but cannot be opened throws.
bool TGIS_ConfigIni::Load(const QString &path) {
  blocks_.clear();
  current_ = 0;
  QFile f(path);
  if (!f.exists()) return false;
  if (!f.open(QIODevice::ReadOnly))
    throw EGIS_Exception(QStringLiteral("Cannot read the layer settings %1: %2").arg(path, f.errorString()));
  const QByteArray data = f.readAll();
  // Files of the Windows origin may be in the ANSI code page; take them as Latin-1 unless
  // they are valid UTF-8.
  auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // Decoding happens in this conversion to QString, so hasError() has a meaning only after it. The
  // stateless flag makes a sequence cut off at the end count as an error too.
  QString text = decoder(data);
  if (decoder.hasError()) text = QString::fromLatin1(data);
  LoadFromText(text);
  return true;
}

void TGIS_ConfigIni::LoadFromText(const QString &text) {
  blocks_.clear();
  current_ = 0;
  const QStringList lines = text.split(QLatin1Char('\n'));
  // Null until the first heading, so entries ahead of it are dropped. Blank lines and comments are
  // not stored either, and Text() cannot give them back.
  Block *cur = nullptr;
  for (QString raw : lines) {
    // A byte order mark left in front would keep the first heading from being recognised.
    if (raw.startsWith(QChar(0xFEFF))) raw.remove(0, 1);
    if (raw.endsWith(QLatin1Char('\r'))) raw.chop(1);
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
      const QString name = line.mid(1, line.size() - 2);
      const int index = indexOfName(name);
      cur = nullptr;
      // Foreign sections all share index -1, so merging by index would pour them into one another;
      // each gets its own block.
      if (index >= 0)
        for (auto &b : blocks_)
          if (b.Index == index) cur = &b;   // a repeated section continues the first
      if (!cur) {
        blocks_.push_back({name, index, {}});
        cur = &blocks_.back();
      }
      continue;
    }
    // Splits at the first equals sign, so A=b=c gives key A and value b=c. The raw line is used
    // because trimming would lose blanks in the value.
    const int eq = raw.indexOf(QLatin1Char('='));
    if (!cur || eq < 0) continue;
    const QString key = raw.left(eq).trimmed();
    if (key.isEmpty()) continue;
    const QString value = raw.mid(eq + 1);   // kept as written, blanks included
    bool replaced = false;
    for (auto &e : cur->Entries)
      if (e.Key.compare(key, Qt::CaseInsensitive) == 0) {
        // For a repeated key the last value wins, in the place and spelling of the first.
        e.Value = value;
        replaced = true;
      }
    if (!replaced) cur->Entries.push_back({key, value});
  }
}

QString TGIS_ConfigIni::Text() const {
  QString out;
  for (const auto &b : blocks_) {
    out += QLatin1Char('[') + b.Name + QStringLiteral("]\r\n");
    for (const auto &e : b.Entries) out += e.Key + QLatin1Char('=') + e.Value + QStringLiteral("\r\n");
    out += QStringLiteral("\r\n");
  }
  return out;
}

// QSaveFile puts the new file in place only at commit(), so a failure leaves the old one intact,
// and a failed write is reported there. The text is always saved as UTF-8, even if it was read as
// Latin-1.
void TGIS_ConfigIni::Save(const QString &path) const {
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly))
    throw EGIS_Exception(QStringLiteral("Cannot write the layer settings %1: %2").arg(path, f.errorString()));
  f.write(Text().toUtf8());
  if (!f.commit())
    throw EGIS_Exception(QStringLiteral("Cannot write the layer settings %1: %2").arg(path, f.errorString()));
}

// The highest index plus one, not the number of blocks: sections 0 and 3 alone give 4, while
// foreign ones add nothing.
int TGIS_ConfigIni::SectionCount() const {
  int n = 0;
  for (const auto &b : blocks_) n = std::max(n, b.Index + 1);
  return n;
}

const TGIS_ConfigIni::Block *TGIS_ConfigIni::find(int index) const {
  for (const auto &b : blocks_)
    if (b.Index == index) return &b;
  return nullptr;
}

// Creates every missing section up to the index, so writing to section 2 of empty settings makes
// 0, 1 and 2. The reference holds only until blocks_ next changes.
TGIS_ConfigIni::Block &TGIS_ConfigIni::ensure(int index) {
  for (int i = 0; i <= index; ++i)
    if (!find(i)) {
      // Keep style sections in index order ahead of foreign ones that follow them.
      auto pos = blocks_.begin();
      while (pos != blocks_.end() && pos->Index >= 0 && pos->Index < i) ++pos;
      blocks_.insert(pos, Block{SectionName(i), i, {}});
    }
  for (auto &b : blocks_)
    if (b.Index == index) return b;
  throw EGIS_Exception(QStringLiteral("Layer settings section %1 is missing").arg(index));   // not reached
}

bool TGIS_ConfigIni::HasKey(const QString &key) const {
  if (const Block *b = find(current_))
    for (const auto &e : b->Entries)
      if (e.Key.compare(key, Qt::CaseInsensitive) == 0) return true;
  return false;
}

// The default stands in for a missing key only; a key with an empty value gives the empty text.
QString TGIS_ConfigIni::ReadString(const QString &key, const QString &def) const {
  if (const Block *b = find(current_))
    for (const auto &e : b->Entries)
      if (e.Key.compare(key, Qt::CaseInsensitive) == 0) return e.Value;
  return def;
}

void TGIS_ConfigIni::WriteString(const QString &key, const QString &value) {
  Block &b = ensure(current_);
  // A value is one line: line breaks would start a new key when read back.
  QString v = value;
  v.replace(QLatin1String("\r\n"), QLatin1String("<br>")).replace(QLatin1Char('\n'), QLatin1String("<br>"));
  // A lone carriage return vanishes without a mark. Reading does not turn the marks back into line
  // breaks.
  v.remove(QLatin1Char('\r'));
  for (auto &e : b.Entries)
    if (e.Key.compare(key, Qt::CaseInsensitive) == 0) {
      e.Value = v;
      return;
    }
  b.Entries.push_back({key, v});
}

// Unlike writing, this does not create the section; a missing section or key is simply left.
void TGIS_ConfigIni::DeleteKey(const QString &key) {
  for (auto &b : blocks_)
    if (b.Index == current_)
      std::erase_if(b.Entries, [&](const Entry &e) { return e.Key.compare(key, Qt::CaseInsensitive) == 0; });
}

// Foreign sections have index -1 and stay for any count from 0 up.
void TGIS_ConfigIni::DropSectionsFrom(int count) {
  std::erase_if(blocks_, [count](const Block &b) { return b.Index >= count; });
}

// A missing key and an unknown word such as ON both give the default.
bool TGIS_ConfigIni::ReadBool(const QString &key, bool def) const {
  const QString v = ReadString(key).trimmed();
  if (v.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0 || v.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0 || v == QLatin1String("1"))
    return true;
  if (v.compare(QLatin1String("NO"), Qt::CaseInsensitive) == 0 || v.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0 || v == QLatin1String("0"))
    return false;
  return def;
}

void TGIS_ConfigIni::WriteBool(const QString &key, bool value) {
  WriteString(key, value ? QStringLiteral("YES") : QStringLiteral("NO"));
}

// Text that is not a whole int, such as 12.5 or a number out of range, gives the default.
int TGIS_ConfigIni::ReadInteger(const QString &key, int def) const {
  bool ok = false;
  const int v = ReadString(key).trimmed().toInt(&ok);
  return ok ? v : def;
}

void TGIS_ConfigIni::WriteInteger(const QString &key, int value) { WriteString(key, QString::number(value)); }

double TGIS_ConfigIni::ReadFloat(const QString &key, double def) const {
  bool ok = false;
  const double v = ReadString(key).trimmed().toDouble(&ok);
  return ok ? v : def;
}

void TGIS_ConfigIni::WriteFloat(const QString &key, double value) {
  // 17 significant digits bring the same double back when read.
  WriteString(key, QString::number(value, 'g', 17));
}

TGIS_Color TGIS_ConfigIni::ReadColor(const QString &key, const TGIS_Color &def) const {
  TGIS_Color c;
  return GisParseColorText(ReadString(key), c) ? c : def;
}

void TGIS_ConfigIni::WriteColor(const QString &key, const TGIS_Color &value) { WriteString(key, GisColorText(value)); }

// Items are numbered from 1 and reading stops at the first gap: with 1, 2 and 4 present the list
// has two items. An empty value still counts as an item.
QStringList TGIS_ConfigIni::ReadList(const QString &key) const {
  QStringList out;
  for (int i = 1; HasKey(key + QString::number(i)); ++i) out << ReadString(key + QString::number(i));
  return out;
}

void TGIS_ConfigIni::WriteList(const QString &key, const QStringList &values) {
  // The old items go first; otherwise writing two over three would leave the third to be read
  // back.
  for (int i = 1; HasKey(key + QString::number(i)); ++i) DeleteKey(key + QString::number(i));
  for (int i = 0; i < values.size(); ++i) WriteString(key + QString::number(i + 1), values[i]);
}

// ---- the layer's configuration

QString TGIS_Layer::ConfigName() const {
  // An explicit name wins; otherwise roads.shp gives roads.shp.ini. An empty result means there is
  // no settings file, which the callers test for.
  if (!configName_.isEmpty()) return configName_;
  return FilePath().isEmpty() ? QString() : FilePath() + QStringLiteral(".ini");
}

void TGIS_Layer::WriteConfigTo(TGIS_ConfigIni &cfg) const {
  if (!paramsList_) return;
  for (int i = 0; i < paramsList_->Count(); ++i) {
    cfg.SetSection(i);
    paramsList_->Items(i).WriteConfig(cfg);
  }
  // Transparency belongs to the whole layer, so it goes to section 0. The default of 100 is not
  // stored, and its key is deleted in case cfg already held another value.
  cfg.SetSection(0);
  if (Transparency() != 100) cfg.WriteInteger(QStringLiteral("Transparency"), Transparency());
  else cfg.DeleteKey(QStringLiteral("Transparency"));
}

void TGIS_Layer::ReadConfigFrom(const TGIS_ConfigIni &cfg) {
  if (!paramsList_) return;
  // At least one pass, so that empty settings still run through the first item.
  const int n = std::max(1, cfg.SectionCount());
  paramsList_->Clear();
  for (int i = 0; i < n; ++i) {
    // Counts on Clear() leaving one item, as nothing is added for section 0.
    if (i > 0) paramsList_->Add();
    // cfg is const, so the section is chosen on a copy.
    TGIS_ConfigIni view = cfg;
    view.SetSection(i);
    paramsList_->Items(i).ReadConfig(view);
  }
  paramsList_->SetSelected(0);
  TGIS_ConfigIni first = cfg;
  first.SetSection(0);
  SetTransparency(first.ReadInteger(QStringLiteral("Transparency"), 100));
}

void TGIS_Layer::WriteConfig() const {
  const QString path = ConfigName();
  if (path.isEmpty()) throw EGIS_Exception(QStringLiteral("The layer %1 has no settings file").arg(Name()));
  // Starts from empty settings, so the saved file holds only what WriteConfigTo() puts in.
  TGIS_ConfigIni cfg;
  WriteConfigTo(cfg);
  cfg.Save(path);
}

// False means no settings file, and the layer is unchanged; errors from Load() pass through to the
// caller.
bool TGIS_Layer::ReadConfig() {
  const QString path = ConfigName();
  if (path.isEmpty()) return false;
  TGIS_ConfigIni cfg;
  if (!cfg.Load(path)) return false;
  ReadConfigFrom(cfg);
  return true;
}

void TGIS_Layer::readConfigOnOpen() {
  if (!useConfig_ || ConfigName().isEmpty() || !GisFileExists(ConfigName())) return;
  try {
    // Load() runs before the parameter list is cleared, so a file that cannot be opened leaves the
    // list as it was.
    ReadConfig();
  } catch (const EGIS_Exception &) {
    // Unreadable display settings must not keep the data from opening; the defaults stay.
  }
}
