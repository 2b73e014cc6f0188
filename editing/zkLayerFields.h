#pragma once
// Field tables of the plan modules' feature tables: a constant table of rows turned into field
// definitions, given to a new layer, checked against an existing one, and used to upgrade a layer
// whose schema is older (renamed fields renamed, wrong widths redefined, unknown fields deleted,
// missing ones added). Field names compare ASCII case-insensitively.
#include "kit/GisTypes.h"
#include "platform/Property.h"

#include <QString>

#include <memory>
#include <span>
#include <vector>

class TGIS_LayerVector;

// One row of a field table.
struct TzkFld {
  QString Name;
  TGIS_FieldType FldType = TGIS_FieldType::String;
  int Length = 0;  // characters for String, total digits for Number and Float
  int Dec = 0;
  // Earlier names of the field: a layer field whose name occurs anywhere in this text, ignoring
  // case, is an older form of this field.
  QString OldNames;
};

// A field table as the modules pass it (a constant array).
using TzkFlds = std::span<const TzkFld>;

class TzkLayerField {
public:
  explicit TzkLayerField(const TzkFld &Fld);

  MIRVALO_PROPERTY(QString, Name, FsName)
  MIRVALO_PROPERTY(QString, OldNames, FsOldNames)
  MIRVALO_PROPERTY(TGIS_FieldType, FldType, FFldType)
  MIRVALO_PROPERTY(int, Length, FiLength)
  MIRVALO_PROPERTY(int, Dec, FiDec)

private:
  QString FsName;
  QString FsOldNames;
  TGIS_FieldType FFldType;
  int FiLength;
  int FiDec;
};

class TzkLayerFields {
public:
  int Count() const { return int(FItems.size()); }
  TzkLayerField *ItemsGet(int i) const;
  TzkLayerField *Items(int i) const { return ItemsGet(i); }
  void Clear() { FItems.clear(); }

  void Add(const TzkFld &Fld);
  // Appends a definition per row, in order; the list is not cleared.
  void AddFields(TzkFlds arrFlds);
  // Loads the rows anew and gives them to the layer (used when a table is created).
  void AddFields(TGIS_LayerVector *Layer, TzkFlds arrFlds);
  // Replaces the layer's fields by the definitions, in order.
  void AssignTo(TGIS_LayerVector *Layer) const;

  // Whether the layer matches the definitions: every layer field has a definition of its name
  // (of the same width when it is a String) and every definition names a layer field. Types are
  // not compared, nor the widths of other kinds.
  bool Check(TGIS_LayerVector *Layer) const;
  bool Check(TGIS_LayerVector *Layer, TzkFlds arrFlds);
  // Upgrades the layer to the definitions, saves it, and returns Check afterwards. The kit's
  // errors pass to the caller.
  bool Fix(TGIS_LayerVector *Layer);
  bool Fix(TGIS_LayerVector *Layer, TzkFlds arrFlds);

private:
  // The first definition of the name, or null.
  const TzkLayerField *FindDef(const QString &sName) const;

  std::vector<std::unique_ptr<TzkLayerField>> FItems;
};

// Ordinal comparison that folds only the letters A-Z, as field names and stored texts are
// compared here.
int zkCompareTextAscii(const QString &a, const QString &b);
inline bool zkSameTextAscii(const QString &a, const QString &b) { return zkCompareTextAscii(a, b) == 0; }
