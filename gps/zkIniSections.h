#pragma once
// An INI file held in memory in its own order: sections and keys as they stand in the file,
// names matched without regard to case as the batch files of Windows programs expect.
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class TzkIniSections {
public:
  // A missing file is empty; false when it exists but cannot be read.
  bool Load(const QString &sPath);
  // Writes the whole file at once; throws Exception when it cannot.
  void Save(const QString &sPath) const;

  QStringList Sections() const;
  bool HasSection(const QString &sSection) const { return find(sSection) >= 0; }
  bool HasValue(const QString &sSection, const QString &sKey) const;
  QString Value(const QString &sSection, const QString &sKey, const QString &sDefault = {}) const;
  // Adds the section at the end, and the key at its end, when missing.
  void SetValue(const QString &sSection, const QString &sKey, const QString &sValue);

private:
  struct TSection {
    QString Name;
    std::vector<std::pair<QString, QString>> Values;
  };
  int find(const QString &sSection) const;
  std::vector<TSection> FSections;
};
