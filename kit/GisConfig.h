#pragma once
// Layer configuration files: an INI-form file beside the data (normally the data path + ".ini")
// holding one section per style section of the layer, "[TatukGIS Layer]" for the first and
// "[TatukGIS Layer<n>]" for the n-th after it. Keys are "Group.Name=value" ("Area.Color",
// "Pixel.TransparentZone1") and compared without regard to case; values keep their text.
#include "kit/GisTypes.h"

#include <QString>
#include <QStringList>

#include <vector>

class TGIS_ConfigIni {
public:
  // Reads a file; false (and an empty configuration) when it does not exist. Throws
  // EGIS_Exception when it exists but cannot be read.
  bool Load(const QString &path);
  // Parses INI text. Sections of other names are kept (and written again) but not addressed;
  // comments are dropped.
  void LoadFromText(const QString &text);
  // Writes the file in one go (a failed write leaves any old file as it was); throws
  // EGIS_Exception.
  void Save(const QString &path) const;
  QString Text() const;

  // Sections by style-section index; writing to a section that is not there yet adds it (and
  // the ones before it).
  int SectionCount() const;
  int Section() const { return current_; }
  void SetSection(int index) { current_ = index < 0 ? 0 : index; }
  static QString SectionName(int index);

  bool HasKey(const QString &key) const;
  QString ReadString(const QString &key, const QString &def = {}) const;
  void WriteString(const QString &key, const QString &value);
  // "YES"/"NO" (also reads "TRUE"/"FALSE", "1"/"0"); other text gives the default.
  bool ReadBool(const QString &key, bool def) const;
  void WriteBool(const QString &key, bool value);
  int ReadInteger(const QString &key, int def) const;
  void WriteInteger(const QString &key, int value);
  // Decimal point ".", shortest text that reads back to the same double.
  double ReadFloat(const QString &key, double def) const;
  void WriteFloat(const QString &key, double value);
  // "$AARRGGBB" (the short "$BBGGRR" form is read too).
  TGIS_Color ReadColor(const QString &key, const TGIS_Color &def) const;
  void WriteColor(const QString &key, const TGIS_Color &value);
  // Numbered lists: key + "1", key + "2", ... up to the first missing number.
  QStringList ReadList(const QString &key) const;
  void WriteList(const QString &key, const QStringList &values);
  void DeleteKey(const QString &key);
  // Drops the style sections from index count on; sections of other names stay.
  void DropSectionsFrom(int count);

private:
  struct Entry {
    QString Key;
    QString Value;
  };
  struct Block {
    QString Name;           // as written
    int Index = -1;         // style-section index, -1 for other sections
    std::vector<Entry> Entries;
  };
  const Block *find(int index) const;
  Block &ensure(int index);
  static int indexOfName(const QString &name);

  std::vector<Block> blocks_;
  int current_ = 0;
};
