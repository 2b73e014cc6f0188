#pragma once
// What a category of the own themes describes its objects with: up to five attribute fields, each
// with a caption, maybe a built-in value list, and maybe a grouping level; the objects are then
// filed in a grouping tree, value by value, level by level, and drawn with one legend class per
// leaf group.
#include "platform/Property.h"

#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

class TGIS_LayerVector;
class TGIS_ParamsSectionVector;
class TGIS_Shape;
class TzkFeature;

// One value of a built-in list, with the default symbols it may carry and its other written forms.
class TzkMOFValue {
public:
  QString PunktFont() const { return FsPunktFont; }
  int PunktSymbol() const { return FiPunktSymbol; }
  QString LinjeFont() const { return FsLinjeFont; }
  int LinjeSymbol() const { return FiLinjeSymbol; }
  QString YtaFont() const { return FsYtaFont; }
  int YtaSymbol() const { return FiYtaSymbol; }
  QString Value() const { return FsValue; }
  // Other written forms, separated by ";".
  QString Alias() const { return FsAlias; }

  QString FsPunktFont;
  int FiPunktSymbol = 0;
  QString FsLinjeFont;
  int FiLinjeSymbol = 0;
  QString FsYtaFont;
  int FiYtaSymbol = 0;
  QString FsValue;
  QString FsAlias;
};

class TzkMOFValues {
public:
  explicit TzkMOFValues(const QString &sName) : FsName(sName) {}
  QString Name() const { return FsName; }
  int Count() const { return int(FItems.size()); }
  TzkMOFValue *ItemsGet(int iInd) const { return FItems.at(size_t(iInd)).get(); }
  TzkMOFValue *Add(const QString &sValue);

private:
  QString FsName;
  std::vector<std::unique_ptr<TzkMOFValue>> FItems;
};

// The built-in lists: "-" (none), "Kulturarv", "Rovdjur", "Anläggning" (the facility types of the
// facilities module), "FlyttLeder", "Stängsel".
class TzkMOFValuesList {
public:
  TzkMOFValuesList();
  int Count() const { return int(FItems.size()); }
  TzkMOFValues *ItemsGet(int iInd) const { return FItems.at(size_t(iInd)).get(); }
  // The first list of the name, ignoring case; null when none.
  TzkMOFValues *Find(const QString &sName) const;
  // The list name a combo's text stands for: none for the "-" entry.
  static QString ComboText(const QString &sText) {
    return sText.compare(QLatin1String("-"), Qt::CaseInsensitive) == 0 ? QString() : sText;
  }

private:
  std::vector<std::unique_ptr<TzkMOFValues>> FItems;
};

enum TzkMOFKategoriNiva { knIngen, knForsta, knAndra, knTredje };

class TzkMOFKategoriNivaDef {
public:
  explicit TzkMOFKategoriNivaDef(TzkMOFKategoriNiva Niva) : FNiva(Niva) {}
  TzkMOFKategoriNiva Niva() const { return FNiva; }
  // "-", "Nivå 1", "Nivå 2", "Nivå 3".
  QString Namn() const;

private:
  TzkMOFKategoriNiva FNiva;
};

// The grouping levels: a module object holds the four definitions; a category a list, not owning,
// of the levels it uses.
class TzkMOFKategoriNivaer {
public:
  explicit TzkMOFKategoriNivaer(bool bOwns = true) : FbOwns(bOwns) {}
  ~TzkMOFKategoriNivaer();
  Q_DISABLE_COPY(TzkMOFKategoriNivaer)

  // Adds the four levels, none to third; the count.
  int Read();
  int Count() const { return int(FItems.size()); }
  TzkMOFKategoriNivaDef *ItemsGet(int iInd) const { return FItems.at(size_t(iInd)); }
  void Add(TzkMOFKategoriNivaDef *Def) { FItems.push_back(Def); }
  void Clear();
  // The definition of the level, else the first; the list must not be empty.
  TzkMOFKategoriNivaDef *Find(TzkMOFKategoriNiva n) const;
  // A stored level ("KatNiv1" .. "KatNiv5"): 1 to 3 that level, anything else the first.
  TzkMOFKategoriNivaDef *Find(const QString &s) const;
  TzkMOFKategoriNivaDef *Find(const QVariant &s) const { return Find(s.toString()); }

private:
  bool FbOwns;
  std::vector<TzkMOFKategoriNivaDef *> FItems;
};

// One attribute field of a category.
class TzkMOFField {
public:
  TzkMOFField() { ReSet(); }
  MIRVALO_PROPERTY(QString, Namn, FsNamn)
  MIRVALO_PROPERTY(bool, Use, FbUse)
  MIRVALO_PROPERTY(QString, ValuesNameFld, FsValuesNameFld)
  MIRVALO_PROPERTY(TzkMOFValues *, ValuesFld, FValuesFld)
  // Never null once set; the first level (none) for a field that does not group.
  MIRVALO_PROPERTY(TzkMOFKategoriNivaDef *, Niva, FNiva)
  // "StringFld1" .. "StringFld5": the column of the field's value in the object tables.
  QString FldName() const { return FsFldName; }

  // Empty, unused, no list, no level.
  void ReSet();
  // All but the column name.
  TzkMOFField *Assign(const TzkMOFField &s);

private:
  friend class TzkMOFFields;
  QString FsNamn;
  bool FbUse = false;
  QString FsValuesNameFld;
  TzkMOFValues *FValuesFld = nullptr;
  TzkMOFKategoriNivaDef *FNiva = nullptr;
  QString FsFldName;
};

// Always the five fields, on the columns "StringFld1" to "StringFld5".
class TzkMOFFields {
public:
  TzkMOFFields();
  int Count() const { return int(FItems.size()); }
  TzkMOFField *ItemsGet(int iInd) const { return FItems.at(size_t(iInd)).get(); }
  void Assign(const TzkMOFFields &s);
  void ReSet();

private:
  std::vector<std::unique_ptr<TzkMOFField>> FItems;
};

// A category's levels in use, in order, always ending with "none": a second level only after a
// first, a third only after a second.
void zkMOFNivaerPrepare(const TzkMOFFields &Fields, TzkMOFKategoriNivaer &Nivaer);

class TzkMOFNivaFeatures;

// One node of a grouping tree: the objects filed at it and the next level's nodes.
class TzkMOFNivaFeature {
public:
  TzkMOFNivaFeature();
  ~TzkMOFNivaFeature();
  // The field caption, ": " and the value; empty for an unnamed node.
  QString NivaNamn() const { return FsNivaNamn; }
  QString NivaValue() const { return FsNivaValue; }
  QString FldName() const { return FsFldName; }
  // Not owning the objects.
  const std::vector<TzkFeature *> &Features() const { return FFeatures; }
  TzkMOFNivaFeatures *Children() const { return FChildren.get(); }
  void Clear();

private:
  friend class TzkMOFNivaFeatures;
  QString FsNivaNamn;
  QString FsNivaValue;
  QString FsFldName;
  std::vector<TzkFeature *> FFeatures;
  std::unique_ptr<TzkMOFNivaFeatures> FChildren;
};

// One level of a grouping tree; the top level belongs to an object container.
class TzkMOFNivaFeatures {
public:
  int Count() const { return int(FItems.size()); }
  TzkMOFNivaFeature *ItemsGet(int iInd) const { return FItems.at(size_t(iInd)).get(); }
  void Clear();
  // The layer and the drawing section of a leaf group of this level, once the legend classes are built.
  TGIS_LayerVector *Layer() const { return FLayer; }
  TGIS_ParamsSectionVector *Params() const { return FParams; }

  // Files an object with its five values by the category's fields and levels in use (see
  // zkMOFNivaerPrepare); a deleted object is not filed.
  void File(TzkFeature *Item, const QString (&Values)[5], const TzkMOFFields &Fields, const TzkMOFKategoriNivaer &Nivaer);
  // The legend classes of lay from the tree: one section per leaf group, selected by its values;
  // nothing for a tree of one top node or none. Shape gives the look of an object's shape.
  void NivaerParams(TGIS_LayerVector *lay, const std::function<TGIS_Shape *(TzkFeature *)> &Shape);

private:
  TzkMOFNivaFeature *first();
  void params(TGIS_LayerVector *lay, const QString &sQuery, const QString &sLegend,
              const std::function<TGIS_Shape *(TzkFeature *)> &Shape, bool &bFirst);

  std::vector<std::unique_ptr<TzkMOFNivaFeature>> FItems;
  TGIS_LayerVector *FLayer = nullptr;
  TGIS_ParamsSectionVector *FParams = nullptr;
};
