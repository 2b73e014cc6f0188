/*
 * Turns names into drawable symbols and builds the outlines of the plain marker styles. A name
 * goes through TGIS_SymbolList::Prepare, which looks in a process-wide cache and on a miss has
 * makeSymbol try the built-in SVG library, then an SVG file, then a font glyph, and finally the
 * kit's own glyphs. What comes back is a shared, immutable symbol that draws itself around a
 * centre point and restores the painter afterwards. One mutex covers both the cache and the
 * replaceable font lookup, because a cached glyph depends on the lookup that found it.
 */
#include "kit/GisSymbols.h"

#include "kit/GisSymbolGlyphs.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <mutex>

// The y axis points down as in QPainter, so the upward triangle has its tip at -h. With size 10, h
// is 5 and the tip lies at (0, -5) above a base from (5, 5) to (-5, 5).
QPainterPath GisMarkerPath(TGIS_MarkerStyle style, double size) {
  const double h = size / 2;
  QPainterPath p;
  switch (style) {
  case TGIS_MarkerStyle::Circle: p.addEllipse(QPointF(0, 0), h, h); break;
  case TGIS_MarkerStyle::Cross:
    p.moveTo(-h, 0); p.lineTo(h, 0);
    p.moveTo(0, -h); p.lineTo(0, h);
    break;
  case TGIS_MarkerStyle::DiagCross:
    p.moveTo(-h, -h); p.lineTo(h, h);
    p.moveTo(-h, h); p.lineTo(h, -h);
    break;
  case TGIS_MarkerStyle::TriangleUp:
    p.moveTo(0, -h); p.lineTo(h, h); p.lineTo(-h, h); p.closeSubpath();
    break;
  case TGIS_MarkerStyle::TriangleDown:
    p.moveTo(0, h); p.lineTo(-h, -h); p.lineTo(h, -h); p.closeSubpath();
    break;
  case TGIS_MarkerStyle::TriangleLeft:
    p.moveTo(-h, 0); p.lineTo(h, -h); p.lineTo(h, h); p.closeSubpath();
    break;
  case TGIS_MarkerStyle::TriangleRight:
    p.moveTo(h, 0); p.lineTo(-h, h); p.lineTo(-h, -h); p.closeSubpath();
    break;
  default: p.addRect(QRectF(-h, -h, size, size)); break;
  }
  return p;
}

bool GisMarkerIsOpen(TGIS_MarkerStyle style) {
  return style == TGIS_MarkerStyle::Cross || style == TGIS_MarkerStyle::DiagCross;
}

// The symbol takes 90% of the shorter side, which leaves a small margin: a 32 by 20 image gives a
// size of 18. The image must be cleared first, since a new QImage holds undefined pixels.
QImage TGIS_Symbol::Preview(const QSize &size, const QColor &color) const {
  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  Draw(p, QPointF(size.width() / 2.0, size.height() / 2.0), std::min(size.width(), size.height()) * 0.9,
       0, color, Qt::transparent);
  return img;
}

namespace {

// Moves the origin to the centre and then turns, so callers draw around (0, 0). QPainter turns
// clockwise in degrees while symbols turn anticlockwise in radians, hence the minus sign: pi/2
// becomes rotate(-90). The caller must save and restore the painter around it.
void placeAndTurn(QPainter &painter, const QPointF &centre, double rotation) {
  painter.translate(centre);
  if (rotation != 0) painter.rotate(-rotation * 180.0 / M_PI);
}

// Drawn for glyphs whose font or character is missing.
class MissingSymbol : public TGIS_Symbol {
public:
  explicit MissingSymbol(const QString &name) : TGIS_Symbol(name) {}
  bool IsValid() const override { return false; }
  void Draw(QPainter &painter, const QPointF &centre, double size, double rotation, const QColor &,
            const QColor &) const override {
    painter.save();
    placeAndTurn(painter, centre, rotation);
    const double h = size / 2;
    // The pen grows with the mark but stays at least one pixel wide: size 24 gives 2, and sizes up
    // to 12 give 1.
    painter.setPen(QPen(QColor(255, 0, 255), std::max(1.0, size / 12)));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(-h, -h, size, size));
    QFont f;
    // QFont wants a pixel size above zero, so a tiny mark still asks for 1.
    f.setPixelSize(std::max(1, int(size * 0.8)));
    painter.setFont(f);
    painter.drawText(QRectF(-h, -h, size, size), Qt::AlignCenter, QStringLiteral("?"));
    painter.restore();
  }
};

// A glyph of an installed font, kept as an outline one unit high and centred on its middle.
class GlyphSymbol : public TGIS_Symbol {
public:
  GlyphSymbol(const QString &name, QPainterPath path) : TGIS_Symbol(name), path_(std::move(path)) {}
  void Draw(QPainter &painter, const QPointF &centre, double size, double rotation, const QColor &color,
            const QColor &outline) const override {
    painter.save();
    placeAndTurn(painter, centre, rotation);
    painter.scale(size, size);
    painter.setBrush(color);
    if (outline.alpha() == 0) {
      painter.setPen(Qt::NoPen);
    } else {
      QPen pen(outline);
      // The painter is scaled by size here, and an ordinary pen would be scaled with it. A
      // cosmetic pen keeps its width in pixels.
      pen.setCosmetic(true);
      painter.setPen(pen);
    }
    painter.drawPath(path_);
    painter.restore();
  }

private:
  QPainterPath path_;
};

// Keeps the SVG source and parses it once on construction to learn its validity and
// width-to-height ratio. Source that does not parse is kept as an invalid symbol that draws the
// missing-symbol mark.
class SvgSymbol : public TGIS_Symbol {
public:
  SvgSymbol(const QString &name, const QByteArray &svg) : TGIS_Symbol(name), svg_(svg) {
    QSvgRenderer r(svg_);
    valid_ = r.isValid();
    const QSizeF s = r.defaultSize();
    aspect_ = (valid_ && s.height() > 0) ? s.width() / s.height() : 1;
  }
  bool IsValid() const override { return valid_; }
  void Draw(QPainter &painter, const QPointF &centre, double size, double rotation, const QColor &,
            const QColor &) const override {
    if (!valid_) {
      MissingSymbol(Name()).Draw(painter, centre, size, rotation, {}, {});
      return;
    }
    // A renderer per draw: QSvgRenderer is not safe to share between threads.
    QSvgRenderer r(svg_);
    painter.save();
    placeAndTurn(painter, centre, rotation);
    // The size is the height and the width follows the drawing: a 60 by 100 drawing has a ratio of
    // 0.6, so size 50 is drawn 30 wide.
    const double w = size * aspect_;
    r.render(&painter, QRectF(-w / 2, -size / 2, w, size));
    painter.restore();
  }

private:
  QByteArray svg_;
  bool valid_ = false;
  double aspect_ = 1;
};

// The shaft width runs through 4, 6, 8, 10 and 12 for n from 1 to 5 and repeats for 6 to 10 with
// the barbed head. For n = 3 the shaft is 8 wide and starts at y = 46, centred on 50.
QByteArray arrowSvg(int n) {
  // Ten arrow heads pointing right: a varying shaft width and head shape.
  const double shaft = 4 + (n - 1) % 5 * 2;
  const bool barbed = n > 5;
  QString head = barbed ? QStringLiteral("M60 10 L100 50 L60 90 L70 50 Z")
                        : QStringLiteral("M60 10 L100 50 L60 90 Z");
  QString s = QStringLiteral(
                  "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100' viewBox='0 0 100 100'>"
                  "<rect x='0' y='%1' width='%2' height='%3' fill='black'/><path d='%4' fill='black'/></svg>")
                  .arg(50 - shaft / 2)
                  .arg(barbed ? 68 : 62)
                  .arg(shaft)
                  .arg(head);
  return s.toUtf8();
}

QByteArray northArrowSvg(int n) {
  if (n == 1)
    return QByteArrayLiteral(
        "<svg xmlns='http://www.w3.org/2000/svg' width='60' height='100' viewBox='0 0 60 100'>"
        "<path d='M30 20 L50 90 L30 75 Z' fill='black'/><path d='M30 20 L10 90 L30 75 Z' fill='white' "
        "stroke='black' stroke-width='2'/><text x='30' y='16' font-size='16' text-anchor='middle'>N</text></svg>");
  return QByteArrayLiteral(
      "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100' viewBox='0 0 100 100'>"
      "<circle cx='50' cy='55' r='38' fill='none' stroke='black' stroke-width='3'/>"
      "<path d='M50 17 L62 60 L50 52 L38 60 Z' fill='black'/>"
      "<text x='50' y='14' font-size='14' text-anchor='middle'>N</text></svg>");
}

const QString kLibPrefix = QStringLiteral("LIBSVG:std:");

// Font families compare without regard to case, as the font names in styles are typed by hand.
QString installedFamily(const QString &family) {
  for (const QString &f : QFontDatabase::families())
    if (f.compare(family, Qt::CaseInsensitive) == 0) return f;
  return QString();
}

// Guards both the cache and fontLookup. It is not recursive, and makeSymbol calls the lookup while
// it is held, so a lookup function must not call Prepare, GisFontLookup or GisSetFontLookup.
std::mutex cacheMutex;
QHash<QString, TGIS_SymbolPtr> cache;
TGIS_FontLookup fontLookup = installedFamily;

// Called with cacheMutex held.
TGIS_SymbolPtr makeSymbol(const QString &name) {
  if (name.startsWith(kLibPrefix, Qt::CaseInsensitive)) {
    const QString entry = name.mid(kLibPrefix.size());
    bool ok = false;
    if (entry.startsWith(QLatin1String("NorthArrow"), Qt::CaseInsensitive)) {
      const int n = entry.mid(10).toInt(&ok);
      if (ok && (n == 1 || n == 2)) return std::make_shared<SvgSymbol>(name, northArrowSvg(n));
    } else if (entry.startsWith(QLatin1String("Arrow"), Qt::CaseInsensitive)) {
      // The number is read as decimal with leading zeros accepted, so "Arrow01" and "Arrow1" draw
      // the same arrow, though each has its own cache entry.
      const int n = entry.mid(5).toInt(&ok);
      if (ok && n >= 1 && n <= 10) return std::make_shared<SvgSymbol>(name, arrowSvg(n));
    }
    return std::make_shared<MissingSymbol>(name);
  }
  if (name.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly)) return std::make_shared<MissingSymbol>(name);
    return std::make_shared<SvgSymbol>(name, f.readAll());
  }
  // The last colon separates the code, so a family name may itself contain colons. "Wingdings:74"
  // gives the family "Wingdings" and code 74; a missing, zero or non-numeric code leads to the
  // missing-symbol mark.
  const int colon = name.lastIndexOf(QLatin1Char(':'));
  bool ok = false;
  const uint code = colon > 0 ? name.mid(colon + 1).trimmed().toUInt(&ok) : 0;
  const QString family = colon > 0 ? name.left(colon).trimmed() : QString();
  if (!ok || code == 0 || family.isEmpty()) return std::make_shared<MissingSymbol>(name);
  // The program's own families are asked for under any of their names; an installed font wins.
  const TGIS_OwnSymbolFamily own = GisOwnSymbolFamily(family);
  // The spelling asked for comes first, followed by the family's other names.
  QStringList names{family};
  for (const QString &n : GisOwnSymbolFamilyNames(own))
    if (n.compare(family, Qt::CaseInsensitive) != 0) names << n;
  for (const QString &n : names) {
    const QString installed = fontLookup ? fontLookup(n) : QString();
    if (installed.isEmpty()) continue;
    QFont font(installed);
    font.setPixelSize(100);
    // A font that lacks the character, or has only a blank for it, does not end the search: the
    // next name is tried, and after the last one the kit's own glyph.
    if (!QFontMetricsF(font).inFontUcs4(code)) continue;
    char32_t ch = code;
    QPainterPath path;
    path.addText(0, 0, font, QString::fromUcs4(&ch, 1));
    const QRectF box = path.boundingRect();
    if (box.isEmpty()) continue;
    QTransform t;
    // The longer side becomes one unit: a box of 50 by 80 ends up 0.625 by 1. QTransform applies
    // the step added last first, so the outline is centred on (0, 0) before it is scaled.
    const double unit = 1.0 / std::max(box.width(), box.height());
    t.scale(unit, unit);
    t.translate(-box.center().x(), -box.center().y());
    return std::make_shared<GlyphSymbol>(name, t.map(path));
  }
  const QPainterPath ours = GisOwnSymbolGlyph(own, code);
  if (!ours.isEmpty()) return std::make_shared<GlyphSymbol>(name, ours);
  return std::make_shared<MissingSymbol>(name);
}

} // namespace

TGIS_SymbolPtr TGIS_SymbolList::Prepare(const QString &name) {
  const QString key = name.trimmed();
  if (key.isEmpty()) return nullptr;
  std::lock_guard<std::mutex> lock(cacheMutex);
  // The key ignores case, so the symbol returned may carry the spelling of an earlier request in
  // Name(). Missing symbols are cached too, and are not tried again until the lookup is replaced.
  auto it = cache.find(key.toLower());
  if (it != cache.end()) return it.value();
  TGIS_SymbolPtr s = makeSymbol(key);
  cache.insert(key.toLower(), s);
  return s;
}

QStringList TGIS_SymbolList::LibraryNames() {
  QStringList out;
  for (int i = 1; i <= 10; ++i) out << kLibPrefix + QStringLiteral("Arrow%1").arg(i, 2, 10, QLatin1Char('0'));
  out << kLibPrefix + QStringLiteral("NorthArrow01") << kLibPrefix + QStringLiteral("NorthArrow02");
  return out;
}

TGIS_FontLookup GisFontLookup() {
  std::lock_guard<std::mutex> lock(cacheMutex);
  return fontLookup;
}

// An empty function is allowed and means that no font counts as installed. The cache is cleared
// under the same lock, so no glyph found by the old lookup is handed out again; symbols already
// held by callers live on through their shared pointers.
void GisSetFontLookup(TGIS_FontLookup lookup) {
  std::lock_guard<std::mutex> lock(cacheMutex);
  fontLookup = std::move(lookup);
  cache.clear();
}
