#pragma once
// Attribute fields of vector layers: the structure every shape's values follow.
#include "kit/GisTypes.h"

#include <QString>

#include <vector>

struct TGIS_FieldInfo {
  QString Name;
  TGIS_FieldType FieldType = TGIS_FieldType::String;
  int Width = 0;
  int Decimals = 0;
  // The field's name in the layer's storage as of the last open or save; empty for a field added
  // since. Storage layers use it to rename or add columns on save.
  QString StoredName;
};

// An ordered list of fields with case-insensitive lookup. Layers replace their list as a whole
// when the structure changes, so a free shape copy keeps the list it was made with.
class TGIS_FieldList {
public:
  int Count() const { return int(fields_.size()); }
  const TGIS_FieldInfo &At(int index) const { return fields_.at(size_t(index)); }
  // Index of a field by name regardless of case; -1 when there is none.
  int Find(const QString &name) const;

  void Append(const TGIS_FieldInfo &field) { fields_.push_back(field); }
  void Erase(int index) { fields_.erase(fields_.begin() + index); }
  TGIS_FieldInfo &Edit(int index) { return fields_.at(size_t(index)); }

private:
  std::vector<TGIS_FieldInfo> fields_;
};
