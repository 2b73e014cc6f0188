#pragma once
// The fixed code lists of the off-road driving plan: the purposes and seasons of a base route, its
// three priority levels, the kinds of measures and the ground's hydrology. Row 0 of every list
// has code 0 and stands for "not given". The windows fill their combo boxes from ComboItems.
#include "kit/GisShape.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <initializer_list>
#include <memory>
#include <tuple>
#include <vector>

// An item of a plain list: a code and its text.
class TzkTKPCode {
public:
  TzkTKPCode(int Kod, const QString &Txt) : FiKod(Kod), FsTxt(Txt) {}
  int Kod() const { return FiKod; }
  QString Txt() const { return FsTxt; }
  // "%d %s": the code, then the text.
  QString TxtCombo() const;

private:
  int FiKod;
  QString FsTxt;
};

class TzkTKPBasLedSyfte : public TzkTKPCode {
public:
  using TzkTKPCode::TzkTKPCode;
};

class TzkTKPSasong : public TzkTKPCode {
public:
  using TzkTKPCode::TzkTKPCode;
};

class TzkTKPAtgDef : public TzkTKPCode {
public:
  using TzkTKPCode::TzkTKPCode;
};

class TzkTKPHydrologi : public TzkTKPCode {
public:
  using TzkTKPCode::TzkTKPCode;
};

// A priority level of a base route: a short level name and its explanation.
class TzkTKPBasLedPrio {
public:
  TzkTKPBasLedPrio(int Kod, const QString &Txt1, const QString &Txt2) : FiKod(Kod), FsTxt1(Txt1), FsTxt2(Txt2) {}
  int Kod() const { return FiKod; }
  QString Txt1() const { return FsTxt1; }
  QString Txt2() const { return FsTxt2; }
  // "%s - %s" (level, explanation), the level alone when there is no explanation.
  QString TxtCombo() const;
  // "%s|%s|%d": level, explanation and the code less one.
  QString TxtHint() const;
  // "%d %s %s": code, level and explanation.
  QString TxtInfo() const;

private:
  int FiKod;
  QString FsTxt1;
  QString FsTxt2;
};

// The code of a list item; 0 ("not given") without one.
template <class Item>
int tkpCodeOf(const Item *It) {
  return It ? It->Kod() : 0;
}

inline QString tkpCodeValue(const char *sTxt) { return QString::fromUtf8(sTxt); }
template <class T>
T tkpCodeValue(T Value) {
  return Value;
}

// A list that owns its items, in their fixed order.
template <class Item>
class TzkTKPCodeList {
public:
  virtual ~TzkTKPCodeList() = default;
  Q_DISABLE_COPY(TzkTKPCodeList)

  // Empties the list and adds its fixed rows in order; the number of rows.
  virtual int Load() = 0;
  void Clear() { FItems.clear(); }
  int Count() const { return int(FItems.size()); }
  // Throws std::out_of_range for an index outside 0 .. Count() - 1.
  Item *ItemsGet(int iInd) const { return FItems.at(size_t(iInd)).get(); }
  Item *Items(int iInd) const { return ItemsGet(iInd); }

  // The first item after row 0 with the code, else row 0 ("not given"); null only for an
  // empty list.
  Item *Find(int iKod) const {
    for (size_t i = 1; i < FItems.size(); ++i)
      if (FItems[i]->Kod() == iKod) return FItems[i].get();
    return FItems.empty() ? nullptr : FItems.front().get();
  }
  // The item of the code in the shape's field of this list (row 0 for no shape or an empty
  // value). A layer without the field throws EGIS_Exception.
  Item *Find(const TGIS_Shape *Shp) const { return Find(Shp ? Shp->GetFieldAsInteger(FieldName()) : 0); }
  // The items' combo texts, in order.
  QStringList ComboItems() const {
    QStringList texts;
    for (const auto &item : FItems) texts << item->TxtCombo();
    return texts;
  }
  // The database field that holds this list's code.
  QString FieldName() const { return FsFieldName; }

protected:
  explicit TzkTKPCodeList(QString sFieldName) : FsFieldName(std::move(sFieldName)) {}
  // Load's work: the rows as (code, values...), in order; UTF-8 texts become QStrings.
  template <class... Values>
  int LoadRows(std::initializer_list<std::tuple<int, Values...>> rows) {
    Clear();
    for (const auto &row : rows)
      FItems.push_back(std::apply(
          [](int iKod, auto... Value) { return std::make_unique<Item>(iKod, tkpCodeValue(Value)...); }, row));
    return Count();
  }

  std::vector<std::unique_ptr<Item>> FItems;

private:
  QString FsFieldName;
};

// Purposes of a base route (field "Syfte").
class TzkTKPBasLedSyften : public TzkTKPCodeList<TzkTKPBasLedSyfte> {
public:
  TzkTKPBasLedSyften() : TzkTKPCodeList(QStringLiteral("Syfte")) { Load(); }
  int Load() override;
};

// Seasons (field "Sasong").
class TzkTKPSasonger : public TzkTKPCodeList<TzkTKPSasong> {
public:
  TzkTKPSasonger() : TzkTKPCodeList(QStringLiteral("Sasong")) { Load(); }
  int Load() override;
};

// The three priority scales of a base route; each has its own levels and field.
class TzkTKPBasLedPrios : public TzkTKPCodeList<TzkTKPBasLedPrio> {
public:
  int Load() override = 0;

protected:
  using TzkTKPCodeList::TzkTKPCodeList;
};

// Use and load (field "Prio1").
class TzkTKPBasLedPrio1s : public TzkTKPBasLedPrios {
public:
  TzkTKPBasLedPrio1s() : TzkTKPBasLedPrios(QStringLiteral("Prio1")) { Load(); }
  int Load() override;
};

// Sensitivity of the ground (field "Prio2").
class TzkTKPBasLedPrio2s : public TzkTKPBasLedPrios {
public:
  TzkTKPBasLedPrio2s() : TzkTKPBasLedPrios(QStringLiteral("Prio2")) { Load(); }
  int Load() override;
};

// Existing damage (field "Prio3").
class TzkTKPBasLedPrio3s : public TzkTKPBasLedPrios {
public:
  TzkTKPBasLedPrio3s() : TzkTKPBasLedPrios(QStringLiteral("Prio3")) { Load(); }
  int Load() override;
};

// Kinds of measure (field "AtgKod").
class TzkTKPAtgDefs : public TzkTKPCodeList<TzkTKPAtgDef> {
public:
  TzkTKPAtgDefs() : TzkTKPCodeList(QStringLiteral("AtgKod")) { Load(); }
  int Load() override;
};

// Hydrology of the ground (field "Hydrologi").
class TzkTKPHydrologier : public TzkTKPCodeList<TzkTKPHydrologi> {
public:
  TzkTKPHydrologier() : TzkTKPCodeList(QStringLiteral("Hydrologi")) { Load(); }
  int Load() override;
};
