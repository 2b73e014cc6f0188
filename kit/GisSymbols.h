#pragma once
// Marker shapes and symbols: the eight marker styles, font glyphs addressed "font name:code"
// (a decimal character code) and SVG symbols (a file path ending ".svg" or an entry of the
// built-in library "LIBSVG:std:Arrow01".."Arrow10", "LIBSVG:std:NorthArrow01", "NorthArrow02").
// The program's own symbol families ("Olvena Ren Symbols", "Olvena Kart Symbols" or "LM Kart
// Symbols", "Olvena Turist Symbols" or "LM Turist Symbols", in any case) are drawn by the kit
// itself (GisSymbolGlyphs.h) unless a font of that family is installed, which wins. A glyph whose
// font is neither installed nor ours, or which neither has, draws as the missing-symbol mark (a box
// with a question mark) so that the map shows that something is wrong.
#include "kit/GisParams.h"
#include "kit/GisTypes.h"

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QString>

#include <functional>
#include <memory>

class QPainter;

// The outline of a marker of a style, size pixels wide, centred on (0, 0). Crosses are open
// paths (drawn with the pen only); unknown styles give a box.
QPainterPath GisMarkerPath(TGIS_MarkerStyle style, double size);
bool GisMarkerIsOpen(TGIS_MarkerStyle style);

class TGIS_Symbol {
public:
  virtual ~TGIS_Symbol() = default;
  // The name it was prepared from.
  const QString &Name() const { return name_; }
  // False for a symbol that draws the missing-symbol mark.
  virtual bool IsValid() const { return true; }
  // Draws the symbol size pixels high, centred on centre, turned by rotation radians
  // (anticlockwise). Glyphs are filled with color and outlined with outline (transparent = none);
  // SVG symbols keep their own colours.
  virtual void Draw(QPainter &painter, const QPointF &centre, double size, double rotation,
                    const QColor &color, const QColor &outline) const = 0;
  // A preview image of the symbol on a transparent ground.
  QImage Preview(const QSize &size, const QColor &color = Qt::black) const;

protected:
  explicit TGIS_Symbol(QString name) : name_(std::move(name)) {}

private:
  QString name_;
};

using TGIS_SymbolPtr = std::shared_ptr<const TGIS_Symbol>;

class TGIS_SymbolList {
public:
  // The symbol of a name: "font name:code", a path ending ".svg", or "LIBSVG:std:<entry>".
  // Prepared symbols are kept for the life of the process (safe from any thread). An empty
  // name gives null; any other name gives a symbol (possibly the missing-symbol mark).
  static TGIS_SymbolPtr Prepare(const QString &name);
  // The names of the built-in SVG library ("LIBSVG:std:Arrow01", ...).
  static QStringList LibraryNames();
};

// How a font family is looked up among the installed fonts: the installed family's own spelling,
// or empty when none is installed. Replacing the lookup drops every prepared symbol.
using TGIS_FontLookup = std::function<QString(const QString &family)>;
TGIS_FontLookup GisFontLookup();
void GisSetFontLookup(TGIS_FontLookup lookup);
