#pragma once
// The program's own symbol glyphs, drawn by the kit: three families of pictograms and numbered
// marks under the family names that styles and feature attributes use. A glyph is an outline one
// unit high or wide, centred on (0, 0), filled in the symbol's colour.
#include <QPainterPath>
#include <QString>
#include <QStringList>

#include <span>

enum class TGIS_OwnSymbolFamily { None, Ren, Kart, Turist };

// A code and its display name, as the symbol sets list them.
struct TzkSymbolDefRecord {
  quint32 Code;
  const char *Name;   // UTF-8
};

// The family a font name belongs to (any of its names, any case), or None.
TGIS_OwnSymbolFamily GisOwnSymbolFamily(const QString &fontName);
// Every name the family answers to; the first is its own.
QStringList GisOwnSymbolFamilyNames(TGIS_OwnSymbolFamily family);
// The family's codes with their names, in list order; empty for None.
std::span<const TzkSymbolDefRecord> GisOwnSymbolTable(TGIS_OwnSymbolFamily family);
// The glyph of a code; empty when the family has no such code.
QPainterPath GisOwnSymbolGlyph(TGIS_OwnSymbolFamily family, quint32 code);
