#pragma once
// The two built-in keys of a plan: the eight seasons and the five grazing-land types, with the
// file-name tokens that tie every grazing-land shapefile to one type and one season.
#include "kit/GisTypes.h"
#include "plan/zkOwnedTable.h"
#include "platform/Property.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TGIS_Layer;
class TGIS_LayerVector;
class TGIS_Shape;

enum TArsTid : int { atForVinter, atVinter, atVarVinter, atVar, atForSommar, atSommar, atSenSommar, atHost };
enum TBeteslandsTyp : int { bltNyckel, bltKarn, bltBete, bltAtgard, bltLagUt };

// A set of a small enumeration.
template <typename E>
class TzkEnumSet {
public:
  TzkEnumSet() = default;
  TzkEnumSet(std::initializer_list<E> values) {
    for (E v : values) Include(v);
  }
  void Include(E v) { bits_ |= (1u << unsigned(v)); }
  void Exclude(E v) { bits_ &= ~(1u << unsigned(v)); }
  bool Contains(E v) const { return (bits_ & (1u << unsigned(v))) != 0; }
  bool IsEmpty() const { return bits_ == 0; }
  bool operator==(const TzkEnumSet &) const = default;

private:
  uint32_t bits_ = 0;
};
using TArsTidSet = TzkEnumSet<TArsTid>;
using TBeteslandsTypSet = TzkEnumSet<TBeteslandsTyp>;

// Folds the letters A to Z only, so that å, ä and ö must match exactly.
bool zkSameTextAscii(const QString &a, const QString &b);

class TzkArstid {
public:
  TzkArstid(TArsTid Arstid, const QString &Namn, const QString &DirNamn, int Code, int StartMonth,
            int StartDay, int StopMonth, int StopDay);

  TArsTid Arstid() const { return FArstid; }
  QString Namn() const { return FsNamn; }
  QString DirNamn() const { return FsDirNamn; }
  int Code() const { return FiCode; }
  int16_t StartMonth() const { return FnStartMonth; }
  int16_t StartDay() const { return FnStartDay; }
  int16_t StopMonth() const { return FnStopMonth; }
  int16_t StopDay() const { return FnStopDay; }

  // "Vinter: 15 nov - 15 apr", with the locale's short month names.
  QString DateString() const;
  // Whether the shape's "TimeStamp" lies in the season's default window, whole days included.
  bool IsIt(const TGIS_Shape &Shape) const;
  bool IsIt(const QDateTime &t) const;
  // Window limits of the season for a moment: the first and the last instant of its days.
  void Window(const QDateTime &t, QDateTime &Start, QDateTime &Stop) const;
  // Paint-shape handler (TGIS_LayerVector::PaintShapeEvent): a shape outside the window is not
  // drawn, one inside is drawn as normal, so a layer of positions shows one season.
  void MyOnPaintShape(TGIS_Shape &Shape) const;
  // The same with the drawing handed over (for drawing outside a viewer's paint).
  void MyOnPaintShape(TGIS_Shape &Shape, const std::function<void(TGIS_Shape &)> &Draw) const;

private:
  TArsTid FArstid;
  QString FsNamn;
  QString FsDirNamn;
  int FiCode;
  int16_t FnStartMonth, FnStartDay, FnStopMonth, FnStopDay;
};

class TzkArstider : public TzkOwnedTable<TzkArstid> {
public:
  TzkArstider();

  int MissingCode() const { return 0; }
  // A current-row slot for callers.
  MIRVALO_PROPERTY(TzkArstid *, Arstid, FArstid)

  TzkArstid *Find(const QString &sNamn) const;
  TzkArstid *Find(const char *sNamn) const { return Find(QString::fromUtf8(sNamn)); }
  TzkArstid *Find(int iCode) const;
  TzkArstid *Find(TArsTid Arstid) const;
  // The season of a grazing-land layer by its file name, or of a season view by its scope.
  TzkArstid *Find(const TGIS_Layer *lay) const;

  QString ArstidNamn(int iArstid) const;
  QString ArstidNamn(TArsTid Arstid) const;
  QString ArstidNamn(const TGIS_Layer *layArstid) const;

  // A polygon vector layer with the field "Typ_Orsak".
  static bool LayerIsBetesland(const TGIS_Layer *lay);
  // Both grazing-land layers, and their file names show the same season.
  static bool Equals(const TGIS_Layer *lay1, const TGIS_Layer *lay2);
  // Styles a season layer for the legend; nothing for no layer.
  void LayerParams(const TzkArstid *at, TGIS_LayerVector *lay) const;

private:
  TzkArstid *FArstid = nullptr;
};

class TzkBetesLandsTyp {
public:
  TzkBetesLandsTyp(TBeteslandsTyp Typ, const QString &Namn, const QString &LongNamn, int Code,
                   const QString &DirNamn, TGIS_Color Color, int Pattern, int Transparency);

  TBeteslandsTyp Typ() const { return FTyp; }
  QString Namn() const { return FsNamn; }
  QString LongNamn() const { return FsLongNamn; }
  QString DirNamn() const { return FsDirNamn; }
  int Code() const { return FiCode; }
  TGIS_Color Color() const { return FColor; }
  // The kit's brush style ordinal (Solid 0, Clear 1, Horizontal 2, Vertical 3, ...).
  int Pattern() const { return FiPattern; }
  int Transparency() const { return FiTransparency; }

private:
  TBeteslandsTyp FTyp;
  QString FsNamn;
  QString FsLongNamn;
  QString FsDirNamn;
  int FiCode;
  TGIS_Color FColor;
  int FiPattern;
  int FiTransparency;
};

class TzkBetesLandsTyper : public TzkOwnedTable<TzkBetesLandsTyp> {
public:
  TzkBetesLandsTyper();

  int MissingCode() const { return 0; }
  // A current-row slot callers use as scratch.
  MIRVALO_PROPERTY(TzkBetesLandsTyp *, BetesLandTyp, FBetesLandTyp)

  // The land type of a grazing-land layer: the first token found in its lower-case file name.
  TzkBetesLandsTyp *Find(const TGIS_Layer *lay) const;
  TzkBetesLandsTyp *Find(int iCode) const;
  TzkBetesLandsTyp *Find(TBeteslandsTyp bt) const;

  // A polygon vector layer with one of "Typ_Orsak", "Orsak", "BetlandTyp" or "RBPId" (current
  // and older plan schemas).
  static bool LayerIsBetesland(const TGIS_Layer *lay);
  // A grazing-land layer whose file name begins with the type's token and "_".
  bool LayerIsBeteslandsTyp(const TGIS_Layer *lay, TBeteslandsTyp Typ) const;
  bool LayerIsNyckelOmrade(const TGIS_Layer *lay) const { return LayerIsBeteslandsTyp(lay, bltNyckel); }
  bool LayerIsKarnOmrade(const TGIS_Layer *lay) const { return LayerIsBeteslandsTyp(lay, bltKarn); }
  bool LayerIsBetesTrakt(const TGIS_Layer *lay) const { return LayerIsBeteslandsTyp(lay, bltBete); }
  bool LayerIsAtgard(const TGIS_Layer *lay) const { return LayerIsBeteslandsTyp(lay, bltAtgard); }
  bool LayerIsLagUtn(const TGIS_Layer *lay) const { return LayerIsBeteslandsTyp(lay, bltLagUt); }

  // Position in lists and reports by the enumeration ordinal of the code's type: Bete 0, Kärn 1,
  // Nyckel 2, Åtgärd 4, Lågutnyttjat and anything else 5.
  int SortOrder(int iCode) const;

private:
  TzkBetesLandsTyp *FBetesLandTyp = nullptr;
};
