#pragma once
// The plan's built-in code tables of grazing lands and inventory points: a code and a name per row,
// in a fixed order. The shared instances belong to the plan definitions object; the slots and
// result lists of a table hold the outcome of its last call only.
#include "core/zkStatusList.h"
#include "plan/zkOwnedTable.h"
#include "platform/Property.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <set>
#include <vector>

class TGIS_LayerVector;
class TGIS_Shape;

// Codes and names compare without regard to case.
bool zkCodeSame(const QString &a, const QString &b);
// A stored code list split at blanks and control characters (and commas with bComma), double
// quotes grouping a token with blanks; every token trimmed, empty ones dropped.
QStringList zkCodeTokens(const QString &sText, bool bComma = false);

class TzkCodeRow {
public:
  TzkCodeRow(const QString &Kod, const QString &Namn) : FsKod(Kod), FsNamn(Namn) {}
  virtual ~TzkCodeRow() = default;
  QString Kod() const { return FsKod; }
  QString Namn() const { return FsNamn; }

private:
  QString FsKod;
  QString FsNamn;
};

template <typename Row>
class TzkCodeTable : public TzkOwnedTable<Row> {
public:
  virtual ~TzkCodeTable() = default;
  void Clear() { this->FItems.clear(); }

protected:
  // The first row, in table order, whose code (or, unless bCodeOnly, whose name) equals s.
  Row *FindRow(const QString &s, bool bCodeOnly) const {
    const QString t = s.trimmed();
    return this->findFirst(
        [&](const Row &r) { return zkCodeSame(r.Kod(), t) || (!bCodeOnly && zkCodeSame(r.Namn(), t)); });
  }
  template <typename... A>
  void Add(A &&...args) {
    this->FItems.push_back(std::make_unique<Row>(std::forward<A>(args)...));
  }
  // Names of the tokens found, three blanks apart; unknown tokens kept as written, one blank apart.
  QString ExpandTokens(const QString &sText, bool bCodeOnly, const std::function<void(const Row &)> &found) const {
    QString res;
    for (const QString &tok : zkCodeTokens(sText)) {
      if (const Row *r = FindRow(tok, bCodeOnly)) {
        if (!res.isEmpty()) res += QStringLiteral("   ");
        res += r->Namn();
        if (found) found(*r);
      } else {
        if (!res.isEmpty()) res += QLatin1Char(' ');
        res += tok;
      }
    }
    return res;
  }
};

// ---- grazing lands

using TzkTypOrsak = TzkCodeRow;

// Types and causes of a grazing land (field "Typ_Orsak").
class TzkTypOrsaker : public TzkCodeTable<TzkTypOrsak> {
public:
  TzkTypOrsaker();
  TzkTypOrsak *Find(const QString &sTypOrsak) const { return FindRow(sTypOrsak, false); }
  MIRVALO_PROPERTY(TzkTypOrsak *, TypOrsak, FTypOrsak)
  const QStringList &Expanded() const { return FlstExpanded; }

  // The first problem of a code list as text, empty when it is valid.
  QString Check(const QString &sText) const;
  // The names for display; Expanded keeps the tokens as written, unknown ones too, for files
  // that carry the codes themselves.
  QString Expand(const QString &sText);
  // "Typ_Orsak", else the older "Orsak1" to "Orsak4".
  QString Expand(const TGIS_Shape &shp);
  // The codes of the known tokens (repeats kept) into Expanded; their number.
  int ExpandLegal(const QString &sText);
  int ExpandLegal(const TGIS_Shape &shp);
  // The legend style of a layer that shows one type or cause (its own settings file off); the
  // caption becomes the legend text. Nothing for no layer.
  static void LayerParams(const QString &sOrsak, TGIS_LayerVector *lay);

private:
  TzkTypOrsak *FTypOrsak = nullptr;
  QStringList FlstExpanded;
};

using TzkBetesTyp = TzkCodeRow;

// Reindeer grazing types of the vegetation (field "BetesTyp").
class TzkBetesTyper : public TzkCodeTable<TzkBetesTyp> {
public:
  TzkBetesTyper();
  // Also sets BetesTyp.
  TzkBetesTyp *Find(const QString &sBetesTyp);
  TzkBetesTyp *BetesTyp() const { return FBetesTyp; }
  // The distinct names of the last expansion, or the distinct codes of the last legal reduction.
  const QStringList &Strings() const { return FStrings; }

  QString Check(const QString &Value);
  QString Expand(const QString &sText);
  // "BetesTyp", else the codes of the older "BetesTyp1" to "BetesTyp4".
  QString Expand(const TGIS_Shape &shp);
  // Distinct codes of the known tokens (commas separate too) into Strings; their number.
  int ExpandLegal(const QString &sText);
  int ExpandLegal(const TGIS_Shape &shp);

private:
  QString olderFieldCodes(const TGIS_Shape &shp);
  void addString(const QString &s);

  TzkBetesTyp *FBetesTyp = nullptr;
  QStringList FStrings;
};

// ---- inventory points

using TzkAtgTidpunkt = TzkCodeRow;
using TzkAtgardSkog = TzkCodeRow;
using TzkTradslag = TzkCodeRow;
using TzkMarkLav = TzkCodeRow;
using TzkRisTyp = TzkCodeRow;
using TzkOvrArt = TzkCodeRow;
using TzkOrt = TzkCodeRow;
using TzkStorning = TzkCodeRow;

// A table whose Txt gives a code's name and whose Expand lists the names found (repeats kept).
template <typename Row, bool CodeOnly>
class TzkNamingCodeTable : public TzkCodeTable<Row> {
public:
  Row *Find(const QString &s) const { return this->FindRow(s, CodeOnly); }
  // The names of the last Expand.
  const QStringList &Strings() const { return FStrings; }
  // The name of the row found, else the text itself; the current row is set to the row or null.
  QString Txt(const QString &s) {
    FCurrent = Find(s);
    return FCurrent ? FCurrent->Namn() : s;
  }
  QString Expand(const QString &sText) {
    FStrings.clear();
    return this->ExpandTokens(sText, CodeOnly, [this](const Row &r) { FStrings << r.Namn(); });
  }

protected:
  Row *FCurrent = nullptr;
  QStringList FStrings;
};

// When a forest measure was done; looked up by code only.
class TzkAtgTidpunkter : public TzkNamingCodeTable<TzkAtgTidpunkt, true> {
public:
  TzkAtgTidpunkter();
  TzkAtgTidpunkt *TidP() const { return FCurrent; }
};

// Forest measures; looked up by code only. "Dikat" and "Gödslat" share the stored code 15, so a
// stored 15 reads as "Dikat" (kept: files in the field hold it).
class TzkAtgarderSkog : public TzkNamingCodeTable<TzkAtgardSkog, true> {
public:
  TzkAtgarderSkog();
  TzkAtgardSkog *Atgard() const { return FCurrent; }
  static QString TextHeader() { return QStringLiteral("Utförda skogliga åtgärder:"); }
  // Appends the forest-measure lines of an inventory point ("Atg1".."Atg4" with "Per1".."Per4").
  void BuildText(const TGIS_Shape *Shape, TzkAtgTidpunkter &TidPunkter, QStringList &lstRes);
};

// Tree species.
class TzkTradslagM : public TzkNamingCodeTable<TzkTradslag, false> {
public:
  TzkTradslagM();
  TzkTradslag *TSL() const { return FCurrent; }
};

// A simple table looked up by code or name.
template <typename Row>
class TzkSimpleCodeTable : public TzkCodeTable<Row> {
public:
  Row *Find(const QString &s) const { return this->FindRow(s, false); }
};

class TzkMarkLavar : public TzkSimpleCodeTable<TzkMarkLav> {
public:
  TzkMarkLavar();
};
class TzkRisTyper : public TzkSimpleCodeTable<TzkRisTyp> {
public:
  TzkRisTyper();
};
class TzkOvrArter : public TzkSimpleCodeTable<TzkOvrArt> {
public:
  TzkOvrArter();
};
// A stored set of byte codes.
using TzkCodeSet = std::set<int>;

// A table whose field value is a set of codes shown in a check-list box; its first two rows mean
// not recorded and none found.
class TzkCheckListCodeTable : public TzkSimpleCodeTable<TzkCodeRow> {
public:
  // Codes separated by commas or blanks; a token that is no number counts as 0, values outside
  // 0 to 255 are dropped.
  static TzkCodeSet ParseSet(const QString &sValue);
};

using TzkOrtSet = TzkCodeSet;
using TzkStorningSet = TzkCodeSet;

// Herbs.
class TzkOrter : public TzkCheckListCodeTable {
public:
  TzkOrter();
};
// Disturbances.
class TzkStorningar : public TzkCheckListCodeTable {
public:
  TzkStorningar();
};

enum TzkTradLavTyp { tltNone, tltHang, tltBuskBlad };

class TzkTradLav : public TzkCodeRow {
public:
  TzkTradLav(TzkTradLavTyp Typ, const QString &Kod, const QString &Namn) : TzkCodeRow(Kod, Namn), FTyp(Typ) {}
  TzkTradLavTyp Typ() const { return FTyp; }

private:
  TzkTradLavTyp FTyp;
};

// Tree lichens of the kinds asked for, always with "Uppgift saknas" first.
class TzkTradLavar : public TzkSimpleCodeTable<TzkTradLav> {
public:
  explicit TzkTradLavar(std::initializer_list<TzkTradLavTyp> Typer);
};

enum TzkHangLavAndelType { hatInga, hatLite, hatManga, hatFlesta };

class TzkHangLavAndel : public TzkCodeRow {
public:
  TzkHangLavAndel(TzkHangLavAndelType Typ, int Kod, const QString &Namn, const QString &Text)
      : TzkCodeRow(QString::number(Kod), Namn), FTyp(Typ), FiKod(Kod), FsText(Text) {}
  TzkHangLavAndelType Typ() const { return FTyp; }
  int KodNum() const { return FiKod; }
  QString Text() const { return FsText; }

private:
  TzkHangLavAndelType FTyp;
  int FiKod;
  QString FsText;
};

// Shares of branches with hanging lichen.
class TzkHangLavAndelar : public TzkCodeTable<TzkHangLavAndel> {
public:
  TzkHangLavAndelar() { Load(); }
  void Load();
};

class TzkHKL : public TzkCodeRow {
public:
  TzkHKL(const QString &Kod, const QString &Namn, int NumKod) : TzkCodeRow(Kod, Namn), FiNumKod(NumKod) {}
  int NumKod() const { return FiNumKod; }

private:
  int FiNumKod;
};

// Felling classes, found by letter, name or number.
class TzkHKLer : public TzkCodeTable<TzkHKL> {
public:
  TzkHKLer();
  TzkHKL *Find(const QString &s) const;
};

enum TBeteForh { bfIngen, bfLast, bfStarktBegr, bfBegr, bfMIngaHinder };

using TzkBeteForH = TzkStatusRow<TBeteForh>;

// Grazing conditions of collar positions (field "Bete" stores the code).
class TzkBeteForHM : public TzkStatusList<TBeteForh> {
public:
  TzkBeteForHM();
  QString BeteNamn(int iBete) const { return NamnOf(iBete, QStringLiteral("Ogiltigt betesförhållande: ")); }
};
