/*
 * Keeps catalogues of point, line and area symbols and applies a chosen one to drawing parameters.
 * A collection holds sets and a set holds definitions; a definition refers back to its set, which
 * knows how to write it into a parameter section. Read fills the sets from tables or loops and has
 * to run before lookups can find those definitions. Symbols travel as text, "font:code" or a bare
 * code, which is matched to a set before the symbol is applied to a shape or its layer.
 */
#include "kit/GisSymbolSets.h"

#include "kit/GisException.h"
#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"
#include "kit/GisShape.h"
#include "kit/GisSymbols.h"

#include <cmath>

namespace {

// The three built-in tables of the "Standard" sets: the kit's styles by ordinal.
const TzkSymbolDefRecord kMarkers[] = {{0, "Box"}, {1, "Cirkel"}, {2, "Kors"}, {3, "Diagonalt kors"},
                                       {4, "Triangel upp"}, {5, "Triangel ned"}, {6, "Triangel vänster"},
                                       {7, "Triangel höger"}};
// The codes here and in the brush table are cast straight to the kit's enums, so renumbering a row
// changes what is drawn.
const TzkLinjeDefRecord kPens[] = {{0, "Heldragen"}, {1, "Streck"}, {2, "Punkt"}, {3, "Punkt/Streck"},
                                   {4, "Punkt/Punkt/Streck"}, {5, "Genomskinlig"}};
const TzkYtaDefRecord kBrushes[] = {{0, "Helfärgad"}, {1, "Genomskinlig"}, {2, "Horisontella linjer"},
                                    {3, "Vertikala linjer"}, {4, "Diagonala linjer bakåt"},
                                    {5, "Diagonala linjer framåt"}, {6, "Rutnät horisontellt"},
                                    {7, "Rutnät diagonalt"}};

// A quarter turn in radians; TzkLinjeFont::AssignDefaultParams converts it to 90 whole degrees.
constexpr double kCGMRotate = 1.5707963267948966;
// Stands in for a line definition without a picture and serves the "Gammal pil" codes.
const QString kCGMDefaultSvg = QStringLiteral("LIBSVG:std:Arrow03");

bool sameName(const QString &a, const QString &b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// Splits at the first colon: "LM Kart Symbols:100" gives that font and 100, "42" no font and 42,
// an empty value no font and 1. An invalid number throws, with font already overwritten and code
// untouched.
void GisSplitSymbolString(const QString &value, QString &font, int &code) {
  const int colon = value.indexOf(QLatin1Char(':'));
  QString number;
  if (colon < 0) {
    font.clear();
    if (value.isEmpty()) {
      code = 1;
      return;
    }
    number = value;
  } else {
    font = value.left(colon);
    number = value.mid(colon + 1, 16);
  }
  bool ok = false;
  // Spaces around the number are accepted, but a missing number is not: "Wingdings:" throws.
  const int v = number.trimmed().toInt(&ok);
  if (!ok) throw EGIS_Exception(QStringLiteral("'%1' är inte ett giltigt heltal").arg(number));
  code = v;
}

// ---- definitions

void TzkSymbolDefBase::Assign2Params(TGIS_ParamsSectionVector &params) const {
  params.Legend = FsName;
}

// The set decides which fields to write; without one, params stays as it is.
void TzkSymbolDefBase::AssignDefaultParams(TGIS_ParamsSectionVector &params) const {
  if (FSymbolFont) FSymbolFont->AssignDefaultParams(params, *this);
}

// A "Standard" symbol with code 2 gives "2", one from the map set "LM Kart Symbols:100".
QString TzkSymbolDefBase::SymbolString() const {
  const QString code = QString::number(FiCode);
  if (!FSymbolFont || FSymbolFont->FontName().isEmpty()) return code;
  return FSymbolFont->FontName() + QLatin1Char(':') + code;
}

// ---- sets

TzkSymbolSetBase::TzkSymbolSetBase(TzkSymbolFamily family, QString name, QString fontName)
    : FsName(std::move(name)), FsFontName(std::move(fontName)), family_(family) {}

// A set without a font name answers to nothing, so the "Standard" sets are not reached through
// here.
bool TzkSymbolSetBase::AnswersTo(const QString &font) const {
  if (font.isEmpty() || FsFontName.isEmpty()) return false;
  if (sameName(font, FsFontName)) return true;
  // Our own symbol fonts go by more than one name.
  const TGIS_OwnSymbolFamily own = GisOwnSymbolFamily(FsFontName);
  // Without the test for None, two unrelated fonts would both map to None and count as the same.
  return own != TGIS_OwnSymbolFamily::None && GisOwnSymbolFamily(font) == own;
}

// Pointers from Find or ItemsGet must not be used after this, nor after a derived set's Read,
// which clears first.
void TzkSymbolSetBase::Clear() {
  items_.clear();
}

int TzkSymbolSetBase::Read() {
  return Count();
}

TzkSymbolDefBase *TzkSymbolSetBase::ItemsGet(int index) const {
  if (index < 0 || index >= Count()) throw EGIS_Exception(QStringLiteral("Symbol index %1 out of range").arg(index));
  return items_[size_t(index)].get();
}

TzkSymbolDefBase *TzkSymbolSetBase::Find(int code) const {
  for (const auto &d : items_)
    if (d->FiCode == code) return d.get();
  return nullptr;
}

// Compares exact text built with the set's own font name, so "Olvena Kart Symbols:100" misses in
// the set named "LM Kart Symbols". Looking up by font and code accepts both names.
TzkSymbolDefBase *TzkSymbolSetBase::Find(const QString &symbolString) const {
  for (const auto &d : items_)
    if (d->SymbolString() == symbolString) return d.get();
  return nullptr;
}

void TzkSymbolSetBase::Assign2Params(int code, TGIS_ParamsSectionVector &params) const {
  if (const TzkSymbolDefBase *d = Find(code)) d->Assign2Params(params);
}

// Puts the set's own name in place of an alias, so that the result matches SymbolString; a foreign
// font passes unchanged.
void TzkSymbolSetBase::SplitIntoFontAndSymbol(const QString &value, QString &font, int &code) const {
  GisSplitSymbolString(value, font, code);
  if (AnswersTo(font)) font = FsFontName;
}

// The returned reference survives later additions, since the vector holds pointers and not the
// definitions themselves.
TzkSymbolDefBase &TzkSymbolSetBase::add(qint32 code, const QString &name) {
  items_.push_back(makeDef());
  TzkSymbolDefBase &d = *items_.back();
  d.FiCode = code;
  d.FsName = name;
  return d;
}

// ---- point sets

void TzkSymbolFont::AssignDefaultParams(TGIS_ParamsSectionVector &params, const TzkSymbolDefBase &def) const {
  // With a font the marker becomes a string such as "Wingdings:40". Without one the code is a
  // style ordinal, and the symbol is emptied so that an earlier choice does not linger.
  if (!FsFontName.isEmpty()) {
    params.Marker.Symbol = FsFontName + QLatin1Char(':') + QString::number(def.FiCode);
    TGIS_SymbolList::Prepare(params.Marker.Symbol);
  } else {
    params.Marker.Style = TGIS_MarkerStyle(def.FiCode);
    params.Marker.Symbol.clear();
  }
}

// Clearing first lets a set be read again without doubling its definitions.
int TzkSymbolFont::readTable(std::span<const TzkSymbolDefRecord> table) {
  Clear();
  for (const TzkSymbolDefRecord &r : table) add(qint32(r.Code), QString::fromUtf8(r.Name));
  return Count();
}

TzkSymbolStandard::TzkSymbolStandard() : TzkSymbolFont(QStringLiteral("Standard"), QString()) {}
int TzkSymbolStandard::Read() { return readTable(kMarkers); }

TzkSymbolFontLMRenSymbolsNormal::TzkSymbolFontLMRenSymbolsNormal()
    : TzkSymbolFont(QStringLiteral("Olvena rensymboler"), QStringLiteral("Olvena Ren Symbols")) {}
int TzkSymbolFontLMRenSymbolsNormal::Read() { return readTable(GisOwnSymbolTable(TGIS_OwnSymbolFamily::Ren)); }

// Symbol strings from this set carry the "LM" name, while AnswersTo also accepts the "Olvena" one.
TzkSymbolFontLMKartSymbolsNormal::TzkSymbolFontLMKartSymbolsNormal()
    : TzkSymbolFont(QStringLiteral("Olvena kartsymboler"), QStringLiteral("LM Kart Symbols")) {}
int TzkSymbolFontLMKartSymbolsNormal::Read() { return readTable(GisOwnSymbolTable(TGIS_OwnSymbolFamily::Kart)); }

TzkSymbolFontLMTuristSymbolsNormal::TzkSymbolFontLMTuristSymbolsNormal()
    : TzkSymbolFont(QStringLiteral("Olvena turistsymboler"), QStringLiteral("LM Turist Symbols")) {}
int TzkSymbolFontLMTuristSymbolsNormal::Read() { return readTable(GisOwnSymbolTable(TGIS_OwnSymbolFamily::Turist)); }

TzkSymbolFontWingdings::TzkSymbolFontWingdings()
    : TzkSymbolFont(QStringLiteral("Wingdings"), QStringLiteral("Wingdings")) {}
// Makes 223 definitions, one for each code from 33 to 255, named by the code alone.
int TzkSymbolFontWingdings::Read() {
  Clear();
  for (int c = 33; c <= 255; ++c) add(c, QStringLiteral("Kod %1").arg(c));
  return Count();
}

// ---- line sets

void TzkLinjeFont::AssignDefaultParams(TGIS_ParamsSectionVector &params, const TzkSymbolDefBase &def) const {
  if (FsFontName.isEmpty()) {
    params.Line.Symbol.clear();
    params.Line.Style = TGIS_PenStyle(def.FiCode);
    return;
  }
  if (!sameName(FsFontName, QStringLiteral("CGM"))) return;
  // A definition of another type gets the default arrow without rotation; one with an empty
  // picture gets the same arrow but keeps its angle.
  const auto *line = dynamic_cast<const TzkLinjeDef *>(&def);
  const QString svg = line && !line->FsSVG.isEmpty() ? line->FsSVG : kCGMDefaultSvg;
  params.Line.Symbol = svg;
  TGIS_SymbolList::Prepare(svg);
  // Fixed angles of a section are whole degrees.
  params.Line.SymbolRotate = TGIS_ParamSize(int(std::lround((line ? line->FdRotate : 0) * 180.0 / M_PI)));
  // Copies the width as it stands, so it has to come before the next line, which sets the width
  // from text.
  params.Line.SymbolGap = params.Line.Width;
  params.Line.SetWidthAsText(QStringLiteral("FIELD:Width:10m"));
}

TzkLinjeStandard::TzkLinjeStandard() : TzkLinjeFont(QStringLiteral("Standard"), QString()) {}
int TzkLinjeStandard::Read() {
  Clear();
  for (const TzkLinjeDefRecord &r : kPens) add(qint32(r.Code), QString::fromUtf8(r.Name));
  return Count();
}

TzkCGMLineSymbol::TzkCGMLineSymbol() : TzkLinjeFont(QStringLiteral("CGM"), QStringLiteral("CGM")) {}
int TzkCGMLineSymbol::Read() {
  Clear();
  auto arrow = [this](int code, const QString &name, const QString &svg) {
    // The cast holds only while this set's makeDef creates TzkLinjeDef objects.
    auto &d = static_cast<TzkLinjeDef &>(add(code, name));
    d.FdRotate = kCGMRotate;
    d.FsSVG = svg;
  };
  for (int i = 1; i <= 10; ++i)
    arrow(i, QStringLiteral("Pil %1").arg(i), QStringLiteral("LIBSVG:std:Arrow%1").arg(i, 2, 10, QLatin1Char('0')));
  arrow(11, QStringLiteral("Pil 11"), QStringLiteral("LIBSVG:std:NorthArrow01"));
  arrow(12, QStringLiteral("Pil 12"), QStringLiteral("LIBSVG:std:NorthArrow02"));
  // These codes lie outside 1 to 12 and share one picture, so lines that carry them still find a
  // symbol.
  for (int code : {72, 73, 88, 1220, 2239, 1211}) arrow(code, QStringLiteral("Gammal pil %1").arg(code), kCGMDefaultSvg);
  return Count();
}

// ---- area sets

void TzkYtaFont::AssignDefaultParams(TGIS_ParamsSectionVector &params, const TzkSymbolDefBase &def) const {
  if (FsFontName.isEmpty()) params.Area.Pattern = TGIS_BrushStyle(def.FiCode);
}

TzkYtaStandard::TzkYtaStandard() : TzkYtaFont(QStringLiteral("Standard"), QString()) {}
int TzkYtaStandard::Read() {
  Clear();
  for (const TzkYtaDefRecord &r : kBrushes) add(qint32(r.Code), QString::fromUtf8(r.Name));
  return Count();
}

// ---- collections

int TzkSymbolCollection::Read() {
  // The result is the number of sets, not of symbols.
  for (const auto &s : sets_) s->Read();
  return Count();
}

TzkSymbolSetBase *TzkSymbolCollection::ItemsGet(int index) const {
  if (index < 0 || index >= Count()) throw EGIS_Exception(QStringLiteral("Symbol set index %1 out of range").arg(index));
  return sets_[size_t(index)].get();
}

int TzkSymbolCollection::IndexOf(const TzkSymbolSetBase *set) const {
  for (size_t i = 0; i < sets_.size(); ++i)
    if (sets_[i].get() == set) return int(i);
  return -1;
}

TzkSymbolDefBase *TzkSymbolCollection::Find(const QString &symbolString) const {
  for (const auto &s : sets_)
    if (TzkSymbolDefBase *d = s->Find(symbolString)) return d;
  return nullptr;
}

TzkSymbolDefBase *TzkSymbolCollection::Find(const QString &font, int code) const {
  for (const auto &s : sets_) {
    // An empty font matches only sets without a font name. A set that answers but lacks the code
    // does not end the search.
    const bool named = font.isEmpty() ? s->FontName().isEmpty() : s->AnswersTo(font);
    if (!named) continue;
    if (TzkSymbolDefBase *d = s->Find(code)) return d;
  }
  return nullptr;
}

// The definition is looked up first, so a shape without a match is left unchanged.
TzkSymbolDefBase *TzkSymbolCollection::FindAndAssign(TGIS_Shape &shape) const {
  TzkSymbolDefBase *def = Find(shape);
  if (!def) return nullptr;
  TGIS_LayerVector *layer = shape.Layer();
  TGIS_ParamsSectionVector *params = shape.Params();
  // The shape's own section is used unless it is missing or the layer ignores such sections. The
  // change then goes into the layer's section, which is not this shape's alone.
  if (!params || (layer && layer->IgnoreShapeParams())) params = layer ? layer->Params() : nullptr;
  if (!params) {
    // The section is kept with the shape, which the renderer draws with.
    shape.SetParams(std::make_unique<TGIS_ParamsSectionVector>());
    params = shape.Params();
  }
  if (params) def->AssignDefaultParams(*params);
  return def;
}

QString TzkSymbolCollection::SymbolStringFromSource(const TGIS_Shape &shape) const {
  if (shape.GetNumParts() == 0 || shape.GetPartSize(0) == 0) return QString();
  if (shape.FindField(QStringLiteral("Symbol")) < 0) return QString();
  const int code = shape.GetFieldAsInteger(QStringLiteral("Symbol"));
  const QString font = FontStringFromSource(shape);
  return font.isEmpty() ? QString::number(code) : font + QLatin1Char(':') + QString::number(code);
}

// Returns the matching set's name, not the stored spelling. An unrecognised font gives an empty
// string, so SymbolStringFromSource falls back to the bare code.
QString TzkSymbolCollection::FontStringFromSource(const TGIS_Shape &shape) const {
  if (shape.FindField(QStringLiteral("Font")) < 0) return QString();
  const QString font = shape.GetFieldAsString(QStringLiteral("Font"));
  if (font.isEmpty()) return QString();
  // Starts at 1 because the collections built below put "Standard", which has no font name, first.
  for (size_t i = 1; i < sets_.size(); ++i)
    if (sets_[i]->AnswersTo(font)) return sets_[i]->FontName();
  return QString();
}

void TzkSymbolCollection::SplitIntoFontAndSymbol(const QString &value, QString &font, int &code) const {
  GisSplitSymbolString(value, font, code);
  // A font that no set answers to stays as it was written.
  for (const auto &s : sets_) {
    if (s->AnswersTo(font)) {
      font = s->FontName();
      break;
    }
  }
}

// The order counts: "Standard" has to be first for FontStringFromSource, and Find returns the
// first match along it.
TzkSymbolFonts::TzkSymbolFonts() : TzkSymbolCollection(TzkSymbolFamily::Points) {
  addSet(std::make_unique<TzkSymbolStandard>());
  addSet(std::make_unique<TzkSymbolFontLMRenSymbolsNormal>());
  addSet(std::make_unique<TzkSymbolFontLMKartSymbolsNormal>());
  addSet(std::make_unique<TzkSymbolFontLMTuristSymbolsNormal>());
  addSet(std::make_unique<TzkSymbolFontWingdings>());
}

TzkLinjeFonts::TzkLinjeFonts() : TzkSymbolCollection(TzkSymbolFamily::Lines) {
  addSet(std::make_unique<TzkLinjeStandard>());
  addSet(std::make_unique<TzkCGMLineSymbol>());
}

TzkYtaFonts::TzkYtaFonts() : TzkSymbolCollection(TzkSymbolFamily::Areas) {
  addSet(std::make_unique<TzkYtaStandard>());
}
