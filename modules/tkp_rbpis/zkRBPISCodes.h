#pragma once
// The fixed code lists of the facilities and migration routes: route types (with their map
// colour), stretch statuses, measures and facility types (with their map symbol). Row 0 of every
// list has code 0 and stands for "not given"; the database keeps only the codes.
#include "kit/GisTypes.h"
#include "modules/tkp_rbpis/zkTKPCodes.h"

// A route type: its description and the fill colour of its routes.
class TzkRBPISFlyttLedTyp {
public:
  TzkRBPISFlyttLedTyp(int Kod, const QString &Txt, const QString &Beskr, uint32_t Color)
      : FiKod(Kod), FsTxt(Txt), FsBeskr(Beskr), FColor(Color) {}
  int Kod() const { return FiKod; }
  QString Txt() const { return FsTxt; }
  QString Beskr() const { return FsBeskr; }
  TGIS_Color Color() const { return FColor; }
  // "%d %s - %s" (code, text, description), without the dash when there is no description.
  QString TxtCombo() const;

private:
  int FiKod;
  QString FsTxt;
  QString FsBeskr;
  TGIS_Color FColor;
};

class TzkRBPISFlyttLedStatus : public TzkTKPCode {
public:
  using TzkTKPCode::TzkTKPCode;
};

class TzkRBPISFlyttAtgDef : public TzkTKPCode {
public:
  using TzkTKPCode::TzkTKPCode;
};

// A facility type: its symbol in the reindeer symbol font and its VAZAVEZA object class.
class TzkRBPISAnlaggningTyp : public TzkTKPCode {
public:
  TzkRBPISAnlaggningTyp(int Kod, int Vazaveza, const QString &Txt, int Symbol)
      : TzkTKPCode(Kod, Txt), FiVazaveza(Vazaveza), FiSymbol(Symbol) {}
  QString Font() const { return FsFont; }
  int Vazaveza() const { return FiVazaveza; }
  // The character code of the symbol in Font.
  int Symbol() const { return FiSymbol; }

private:
  QString FsFont = QStringLiteral("Olvena rensymboler");
  int FiVazaveza;
  int FiSymbol;
};

// Route types (field "LedTyp").
class TzkRBPISFlyttLedTyper : public TzkTKPCodeList<TzkRBPISFlyttLedTyp> {
public:
  TzkRBPISFlyttLedTyper() : TzkTKPCodeList(QStringLiteral("LedTyp")) { Load(); }
  int Load() override;
};

// Stretch statuses (field "StrStatus").
class TzkRBPISFlyttLedStatusar : public TzkTKPCodeList<TzkRBPISFlyttLedStatus> {
public:
  TzkRBPISFlyttLedStatusar() : TzkTKPCodeList(QStringLiteral("StrStatus")) { Load(); }
  int Load() override;
};

// Measures on a stretch (field "AtgKod").
class TzkRBPISFlyttAtgDefs : public TzkTKPCodeList<TzkRBPISFlyttAtgDef> {
public:
  TzkRBPISFlyttAtgDefs() : TzkTKPCodeList(QStringLiteral("AtgKod")) { Load(); }
  int Load() override;
};

// Facility types (field "AnlTyp"); the codes are not in ascending order.
class TzkRBPISAnlaggningTyper : public TzkTKPCodeList<TzkRBPISAnlaggningTyp> {
public:
  TzkRBPISAnlaggningTyper() : TzkTKPCodeList(QStringLiteral("AnlTyp")) { Load(); }
  int Load() override;
};
