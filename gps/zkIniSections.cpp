/*
 * Parses INI text into an ordered list of sections with ordered key and value pairs, answers
 * look-ups in it and writes it back. The content lives in FSections: Load replaces it, SetValue
 * changes it in memory, and nothing reaches the disk until Save. Look-ups go through find, a
 * linear search that gives -1 for an unknown section. Comment lines and lines that are not
 * key=value are not kept, so loading and then saving a file drops them.
 */
#include "gps/zkIniSections.h"

#include "platform/Exception.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

bool TzkIniSections::Load(const QString &sPath) {
  FSections.clear();
  QFile f(sPath);
  if (!f.exists()) return true;
  if (!f.open(QIODevice::ReadOnly)) return false;
  QString text = QString::fromUtf8(f.readAll());
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  TSection *cur = nullptr;
  for (QString line : text.split(QLatin1Char('\n'))) {
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
      const QString name = line.mid(1, line.size() - 2);
      const int ix = find(name);
      // A section name met again continues the section already held. Adding a section can move the
      // others in memory, so cur is set anew right after it.
      if (ix >= 0) cur = &FSections[size_t(ix)];
      else {
        FSections.push_back({name, {}});
        cur = &FSections.back();
      }
      continue;
    }
    const int eq = int(line.indexOf(QLatin1Char('=')));
    // Dropped: lines ahead of the first section, without '=' or with nothing before it.
    if (!cur || eq <= 0) continue;
    const QString key = line.left(eq).trimmed();
    bool known = false;
    // The first of repeated keys wins: K=1 followed by k=2 keeps 1.
    for (const auto &kv : cur->Values) known = known || kv.first.compare(key, Qt::CaseInsensitive) == 0;
    if (!known) cur->Values.emplace_back(key, line.mid(eq + 1));
  }
  return true;
}

void TzkIniSections::Save(const QString &sPath) const {
  QByteArray data;
  for (const TSection &s : FSections) {
    data += '[' + s.Name.toUtf8() + "]\n";
    for (const auto &[key, value] : s.Values) data += key.toUtf8() + '=' + value.toUtf8() + '\n';
    data += '\n';
  }
  // The old file stays in place until commit, so a failed write leaves it untouched.
  QSaveFile f(sPath);
  if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit())
    throw Exception(QStringLiteral("Kunde inte skriva %1: %2").arg(QDir::toNativeSeparators(sPath), f.errorString()));
}

int TzkIniSections::find(const QString &sSection) const {
  for (size_t i = 0; i < FSections.size(); ++i)
    if (FSections[i].Name.compare(sSection, Qt::CaseInsensitive) == 0) return int(i);
  return -1;
}

QStringList TzkIniSections::Sections() const {
  QStringList out;
  for (const TSection &s : FSections) out << s.Name;
  return out;
}

bool TzkIniSections::HasValue(const QString &sSection, const QString &sKey) const {
  const int ix = find(sSection);
  if (ix < 0) return false;
  for (const auto &kv : FSections[size_t(ix)].Values)
    if (kv.first.compare(sKey, Qt::CaseInsensitive) == 0) return true;
  return false;
}

QString TzkIniSections::Value(const QString &sSection, const QString &sKey, const QString &sDefault) const {
  const int ix = find(sSection);
  if (ix < 0) return sDefault;
  for (const auto &kv : FSections[size_t(ix)].Values)
    if (kv.first.compare(sKey, Qt::CaseInsensitive) == 0) return kv.second;
  return sDefault;
}

void TzkIniSections::SetValue(const QString &sSection, const QString &sKey, const QString &sValue) {
  int ix = find(sSection);
  if (ix < 0) {
    FSections.push_back({sSection, {}});
    ix = int(FSections.size()) - 1;
  }
  for (auto &kv : FSections[size_t(ix)].Values)
    if (kv.first.compare(sKey, Qt::CaseInsensitive) == 0) {
      kv.second = sValue;
      return;
    }
  FSections[size_t(ix)].Values.emplace_back(sKey, sValue);
}
