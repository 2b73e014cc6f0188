#pragma once
// Point, line and area symbol sets: a feature carries its symbol as a font name ("Font", or empty)
// and a code ("Symbol"); the sets turn the pair into drawing parameters. Each family (points,
// lines, areas) has a definition class, set classes (one "font" each, with its table compiled in)
// and a collection of all its sets. The combo boxes that offer them are in
// kit/widgets/GisSymbolCombos.h.
#include "kit/GisSymbolGlyphs.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TGIS_ParamsSectionVector;
class TGIS_Shape;
class TzkSymbolSetBase;

enum class TzkSymbolFamily { Points, Lines, Areas };

// One symbol of a set. The set owns it.
class TzkSymbolDefBase {
public:
  explicit TzkSymbolDefBase(TzkSymbolSetBase *set) : FSymbolFont(set) {}
  virtual ~TzkSymbolDefBase() = default;
  Q_DISABLE_COPY(TzkSymbolDefBase)

  TzkSymbolSetBase *SymbolFont() const { return FSymbolFont; }
  // The section's legend text becomes the name.
  void Assign2Params(TGIS_ParamsSectionVector &params) const;
  // The set's default parameters for this symbol.
  void AssignDefaultParams(TGIS_ParamsSectionVector &params) const;
  // The low 16 bits of the code as a character (the glyph of a font set).
  QChar CharCode() const { return QChar(char16_t(FiCode & 0xFFFF)); }
  // "font name:code", or the code alone for a set without a font name.
  QString SymbolString() const;

  TzkSymbolSetBase *FSymbolFont;
  qint32 FiCode = 0;
  QString FsName;
};

class TzkSymbolDef : public TzkSymbolDefBase {
public:
  using TzkSymbolDefBase::TzkSymbolDefBase;
};

class TzkYtaDef : public TzkSymbolDefBase {
public:
  using TzkSymbolDefBase::TzkSymbolDefBase;
};

class TzkLinjeDef : public TzkSymbolDefBase {
public:
  using TzkSymbolDefBase::TzkSymbolDefBase;
  double Rotate() const { return FdRotate; }
  double FdRotate = 0;   // radians
  QString FsSVG;         // an entry of the kit's SVG library; empty = none
};

using TzkLinjeDefRecord = TzkSymbolDefRecord;
using TzkYtaDefRecord = TzkSymbolDefRecord;

// A set of definitions ("font"), which it owns.
class TzkSymbolSetBase {
public:
  virtual ~TzkSymbolSetBase() = default;
  Q_DISABLE_COPY(TzkSymbolSetBase)

  TzkSymbolFamily Family() const { return family_; }
  const QString &Name() const { return FsName; }
  // Empty for the built-in "Standard" sets.
  const QString &FontName() const { return FsFontName; }
  // Whether a font name names this set: its font name or another name of the same font, in any
  // case (ASCII rules). An empty name names no set.
  bool AnswersTo(const QString &font) const;

  void Clear();
  // Fills the set from its table (after Clear); the number of definitions.
  virtual int Read();
  int Count() const { return int(items_.size()); }
  TzkSymbolDefBase *ItemsGet(int index) const;
  TzkSymbolDefBase *Find(int code) const;
  TzkSymbolDefBase *Find(QChar charCode) const { return Find(int(charCode.unicode())); }
  // The first definition whose key equals the text exactly.
  TzkSymbolDefBase *Find(const QString &symbolString) const;
  void Assign2Params(int code, TGIS_ParamsSectionVector &params) const;
  virtual void AssignDefaultParams(TGIS_ParamsSectionVector &params, const TzkSymbolDefBase &def) const = 0;
  // As the collection's, but the font part is replaced only by this set's own font name.
  void SplitIntoFontAndSymbol(const QString &value, QString &font, int &code) const;

protected:
  TzkSymbolSetBase(TzkSymbolFamily family, QString name, QString fontName);
  // Adds a definition for Read; it belongs to the set.
  TzkSymbolDefBase &add(qint32 code, const QString &name);
  virtual std::unique_ptr<TzkSymbolDefBase> makeDef() = 0;

  QString FsName;
  QString FsFontName;

private:
  TzkSymbolFamily family_;
  std::vector<std::unique_ptr<TzkSymbolDefBase>> items_;
};

// The sets of one family, whose definitions are of class Def.
template <TzkSymbolFamily Kind, class Def> class TzkSymbolSetOf : public TzkSymbolSetBase {
protected:
  TzkSymbolSetOf(QString name, QString fontName) : TzkSymbolSetBase(Kind, name, fontName) {}
  std::unique_ptr<TzkSymbolDefBase> makeDef() override { return std::make_unique<Def>(this); }
};

// Point sets: the kit's marker styles, or glyphs of a symbol font.
class TzkSymbolFont : public TzkSymbolSetOf<TzkSymbolFamily::Points, TzkSymbolDef> {
public:
  void AssignDefaultParams(TGIS_ParamsSectionVector &params, const TzkSymbolDefBase &def) const override;

protected:
  using TzkSymbolSetOf::TzkSymbolSetOf;
  int readTable(std::span<const TzkSymbolDefRecord> table);
};

class TzkSymbolStandard : public TzkSymbolFont {
public:
  TzkSymbolStandard();
  int Read() override;
};

class TzkSymbolFontLMRenSymbolsNormal : public TzkSymbolFont {
public:
  TzkSymbolFontLMRenSymbolsNormal();
  int Read() override;
};

class TzkSymbolFontLMKartSymbolsNormal : public TzkSymbolFont {
public:
  TzkSymbolFontLMKartSymbolsNormal();
  int Read() override;
};

class TzkSymbolFontLMTuristSymbolsNormal : public TzkSymbolFont {
public:
  TzkSymbolFontLMTuristSymbolsNormal();
  int Read() override;
};

class TzkSymbolFontWingdings : public TzkSymbolFont {
public:
  TzkSymbolFontWingdings();
  int Read() override;
};

// Line sets: the kit's pen styles, or SVG arrows drawn along the line.
class TzkLinjeFont : public TzkSymbolSetOf<TzkSymbolFamily::Lines, TzkLinjeDef> {
public:
  void AssignDefaultParams(TGIS_ParamsSectionVector &params, const TzkSymbolDefBase &def) const override;

protected:
  using TzkSymbolSetOf::TzkSymbolSetOf;
};

class TzkLinjeStandard : public TzkLinjeFont {
public:
  TzkLinjeStandard();
  int Read() override;
};

class TzkCGMLineSymbol : public TzkLinjeFont {
public:
  TzkCGMLineSymbol();
  int Read() override;
};

// Area sets: the kit's brush patterns.
class TzkYtaFont : public TzkSymbolSetOf<TzkSymbolFamily::Areas, TzkYtaDef> {
public:
  void AssignDefaultParams(TGIS_ParamsSectionVector &params, const TzkSymbolDefBase &def) const override;

protected:
  using TzkSymbolSetOf::TzkSymbolSetOf;
};

class TzkYtaStandard : public TzkYtaFont {
public:
  TzkYtaStandard();
  int Read() override;
};

// All sets of one family, in a fixed order; it owns them.
class TzkSymbolCollection {
public:
  virtual ~TzkSymbolCollection() = default;
  Q_DISABLE_COPY(TzkSymbolCollection)

  TzkSymbolFamily Family() const { return family_; }
  void Clear() { sets_.clear(); }
  // Reads every set; the number of sets.
  int Read();
  int Count() const { return int(sets_.size()); }
  TzkSymbolSetBase *ItemsGet(int index) const;
  // The index of a set; -1 when it is not one of these.
  int IndexOf(const TzkSymbolSetBase *set) const;

  TzkSymbolDefBase *Find(const TGIS_Shape &shape) const { return Find(SymbolStringFromSource(shape)); }
  TzkSymbolDefBase *Find(const QString &symbolString) const;
  // The first set named by font (an empty font: the built-in sets) that has the code.
  TzkSymbolDefBase *Find(const QString &font, int code) const;
  // Applies the shape's symbol to the section it is drawn with: its own section, the layer's
  // when it has none or its layer ignores shape sections, or a new section of its own when it
  // has neither. Null, with nothing changed, when the shape's symbol is not known.
  TzkSymbolDefBase *FindAndAssign(TGIS_Shape &shape) const;
  // The key of a shape's fields "Font" and "Symbol"; empty for a shape without points or
  // without a "Symbol" field.
  QString SymbolStringFromSource(const TGIS_Shape &shape) const;
  // The shape's "Font" spelled as the first set from the second on that it names; empty when it
  // names none.
  QString FontStringFromSource(const TGIS_Shape &shape) const;
  // "font:code" or a bare code into its parts; the font part is spelled as the first set it
  // names spells it. A bare empty value gives code 1. Throws EGIS_Exception when the code is not
  // an integer.
  void SplitIntoFontAndSymbol(const QString &value, QString &font, int &code) const;

protected:
  explicit TzkSymbolCollection(TzkSymbolFamily family) : family_(family) {}
  void addSet(std::unique_ptr<TzkSymbolSetBase> set) { sets_.push_back(std::move(set)); }

private:
  TzkSymbolFamily family_;
  std::vector<std::unique_ptr<TzkSymbolSetBase>> sets_;
};

class TzkSymbolFonts : public TzkSymbolCollection {
public:
  TzkSymbolFonts();
};

class TzkLinjeFonts : public TzkSymbolCollection {
public:
  TzkLinjeFonts();
};

class TzkYtaFonts : public TzkSymbolCollection {
public:
  TzkYtaFonts();
};

// Splits "font:code" (at most 16 characters of code) or a bare code; shared by sets and
// collections. Throws EGIS_Exception when the code is not an integer.
void GisSplitSymbolString(const QString &value, QString &font, int &code);
