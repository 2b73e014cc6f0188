/*
 * Turns the text of a print template into a list of items and keeps that list together with the
 * content bound to it by number. A file is decoded, split into lines and parsed line by line:
 * first the name and number, then the four positions, then the values particular to the kind. The
 * first mistake throws through LineError, so a partly parsed list is not handed out. Texts,
 * extents, legends and scale bars live in separate maps, so they can be set before a template is
 * loaded and stay when it is replaced.
 */
#include "kit/GisPrintTemplate.h"

#include "kit/GisException.h"
#include "kit/GisViewerBase.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <set>

namespace {

struct NamedColor {
  const char *Name;
  QRgb Rgb;
};

// The sixteen standard colours and their usual aliases.
constexpr NamedColor kColors[] = {
    {"Black", 0x000000},  {"Maroon", 0x800000}, {"Green", 0x008000},  {"Olive", 0x808000},
    {"Navy", 0x000080},   {"Purple", 0x800080}, {"Teal", 0x008080},   {"Gray", 0x808080},
    {"Grey", 0x808080},   {"Silver", 0xC0C0C0}, {"LtGray", 0xC0C0C0}, {"DkGray", 0x808080},
    {"Red", 0xFF0000},    {"Lime", 0x00FF00},   {"Yellow", 0xFFFF00}, {"Blue", 0x0000FF},
    {"Fuchsia", 0xFF00FF}, {"Aqua", 0x00FFFF},  {"White", 0xFFFFFF},
};

// Carries the context of one line so that the parse helpers need to pass just the reason. The call
// does not return, which is why code after a failed check can rely on the condition without an
// else.
class LineError {
public:
  LineError(const QString &source, int line, const QString &text) : source_(source), line_(line), text_(text) {}
  [[noreturn]] void operator()(const QString &why) const {
    const QString where = source_.isEmpty() ? QStringLiteral("Print template") : QStringLiteral("Print template ") + source_;
    // The four-argument form of arg fills the markers in one pass, so a percent sign in the quoted
    // line is not taken for a marker.
    throw EGIS_Exception(QStringLiteral("%1, line %2: \"%3\": %4").arg(where, QString::number(line_), text_, why));
  }

private:
  QString source_;
  int line_;
  QString text_;
};

// Splits at commas outside double quotes; values are trimmed.
QStringList splitValues(const QString &text) {
  // The result has at least one value, since empty text gives one empty string, and a trailing
  // comma adds an empty one.
  QStringList out;
  QString cur;
  bool quoted = false;
  for (QChar c : text) {
    // The quote falls through and is kept in the value; the GRAPHIC branch strips it later. An
    // unclosed quote makes the remaining commas part of the value.
    if (c == QLatin1Char('"')) quoted = !quoted;
    if (c == QLatin1Char(',') && !quoted) {
      out << cur.trimmed();
      cur.clear();
    } else {
      cur += c;
    }
  }
  out << cur.trimmed();
  return out;
}

// The sign is kept apart from the number because "-0" must still mean the far edge. "*-2.54cm"
// gives 1 inch with FromEnd set, which on a side of 2480 pixels at 300 dpi lies at 2180.
TGIS_TemplatePosition parsePosition(const QString &value, const LineError &fail) {
  static const QRegularExpression re(QStringLiteral(R"(^\*?\s*([+-]?)\s*(\d+(?:\.\d*)?|\.\d+)\s*([A-Za-z]*)$)"));
  if (value.isEmpty()) fail(QStringLiteral("a position is missing"));
  const QRegularExpressionMatch m = re.match(value);
  if (!m.hasMatch()) fail(QStringLiteral("\"%1\" is not a position such as *0.75cm").arg(value));
  const double number = m.captured(2).toDouble();  // QString::toDouble reads "." whatever the locale
  const QString unit = m.captured(3).toLower();
  double inches = 0;
  // A number without a unit passes the pattern with an empty unit and is refused by the last
  // branch.
  if (unit == QLatin1String("cm")) inches = number / 2.54;
  else if (unit == QLatin1String("mm")) inches = number / 25.4;
  else if (unit == QLatin1String("in")) inches = number;
  else fail(QStringLiteral("unknown unit \"%1\" in \"%2\" (cm, mm or in)").arg(m.captured(3), value));
  return {inches, m.captured(1) == QLatin1String("-")};
}

QColor parseColor(const QString &value, const LineError &fail) {
  if (value.isEmpty()) fail(QStringLiteral("a colour is missing"));
  const QColor c = GisNamedColor(value);
  if (!c.isValid()) fail(QStringLiteral("unknown colour \"%1\"").arg(value));
  return c;
}

// Values from the fifth on are optional: one that is absent or empty leaves the item's default, so
// "l,t,r,b,,Red" changes the colour and stays left-aligned.
void parseText(TGIS_TemplateItem &item, const QStringList &v, const LineError &fail) {
  if (v.size() > 4 && !v[4].isEmpty()) {
    const QString j = v[4].toLower();
    if (j == QLatin1String("leftjustify")) item.Align = Qt::AlignLeft;
    else if (j == QLatin1String("center") || j == QLatin1String("centre")) item.Align = Qt::AlignHCenter;
    else if (j == QLatin1String("rightjustify")) item.Align = Qt::AlignRight;
    else fail(QStringLiteral("unknown justification \"%1\" (LeftJustify, Center or RightJustify)").arg(v[4]));
  }
  if (v.size() > 5 && !v[5].isEmpty()) item.Color = parseColor(v[5], fail);
  // An empty name is stored as it is, and the print manager then uses the application's default
  // font.
  if (v.size() > 6) item.FontName = v[6];
  if (v.size() > 7 && !v[7].isEmpty()) {
    bool ok = false;
    item.FontSize = v[7].toDouble(&ok);
    if (!ok || item.FontSize <= 0) fail(QStringLiteral("\"%1\" is not a font size in points").arg(v[7]));
  }
  if (v.size() > 8 && !v[8].isEmpty()) {
    for (const QString &word : v[8].split(QRegularExpression(QStringLiteral("[+\\s]+")), Qt::SkipEmptyParts)) {
      const QString w = word.toLower();
      // "Normal" adds nothing and takes nothing back, so "Bold+Normal" stays bold.
      if (w == QLatin1String("normal")) continue;
      if (w == QLatin1String("bold")) item.Bold = true;
      else if (w == QLatin1String("italic")) item.Italic = true;
      else if (w == QLatin1String("underline")) item.Underline = true;
      else if (w == QLatin1String("strikeout")) item.StrikeOut = true;
      else fail(QStringLiteral("unknown font style \"%1\"").arg(word));
    }
  }
}

} // namespace

QColor GisNamedColor(const QString &name) {
  // QColor built from an RGB value ignores the alpha byte, so the table's entries come out opaque.
  for (const NamedColor &c : kColors)
    if (name.compare(QLatin1String(c.Name), Qt::CaseInsensitive) == 0) return QColor(c.Rgb);
  return {};
}

QRectF TGIS_TemplateItem::Rect(const QSizeF &page, double dpi) const {
  const double l = Left.Pixels(page.width(), dpi), r = Right.Pixels(page.width(), dpi);
  const double t = Top.Pixels(page.height(), dpi), b = Bottom.Pixels(page.height(), dpi);
  // Edges measured from opposite sides can cross on a small page: left 5in and right -5in on a
  // page 8in wide give 5 and 3, so the item has no area and is not drawn.
  if (r <= l || b <= t) return {};
  return QRectF(QPointF(l, t), QPointF(r, b));
}

std::vector<TGIS_TemplateItem> GisParsePrintTemplate(const QString &text, const QString &source) {
  static const QRegularExpression keyRe(QStringLiteral("^(TEXT|BOX|MAP|SCALE|LEGEND|GRAPHIC)(\\d+)$"),
                                        QRegularExpression::CaseInsensitiveOption);
  // The two-character break comes first in the pattern; otherwise a Windows line end would count
  // twice and the reported line numbers would be off.
  QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
  // A byte order mark left in the text would make the header comparison fail.
  if (!lines.isEmpty() && lines.front().startsWith(QChar(0xFEFF))) lines.front().remove(0, 1);
  const QString first = lines.isEmpty() ? QString() : lines.front().trimmed();
  if (first.compare(QLatin1String(GIS_PRINT_TEMPLATE_HEADER), Qt::CaseInsensitive) != 0)
    LineError(source, 1, first)(QStringLiteral("the first line must be \"%1\"").arg(QLatin1String(GIS_PRINT_TEMPLATE_HEADER)));

  std::vector<TGIS_TemplateItem> items;
  std::set<std::pair<int, int>> seen;
  for (int n = 1; n < lines.size(); ++n) {
    const QString line = lines[n].trimmed();
    if (line.isEmpty()) continue;
    const LineError fail(source, n + 1, line);
    // Splitting at the first equals sign leaves later ones intact, for instance in a picture path.
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0) fail(QStringLiteral("a line must read NAME=values"));
    const QRegularExpressionMatch key = keyRe.match(line.left(eq).trimmed());
    if (!key.hasMatch()) fail(QStringLiteral("unknown item \"%1\"").arg(line.left(eq).trimmed()));

    TGIS_TemplateItem item;
    const QString name = key.captured(1).toUpper();
    item.Kind = name == QLatin1String("TEXT")     ? TGIS_TemplateItemKind::Text
                : name == QLatin1String("BOX")    ? TGIS_TemplateItemKind::Box
                : name == QLatin1String("MAP")    ? TGIS_TemplateItemKind::Map
                : name == QLatin1String("SCALE")  ? TGIS_TemplateItemKind::Scale
                : name == QLatin1String("LEGEND") ? TGIS_TemplateItemKind::Legend
                                                  : TGIS_TemplateItemKind::Graphic;
    item.Index = key.captured(2).toInt();
    item.Line = n + 1;
    // Also catches numbers too large for an int, because toInt returns 0 for them.
    if (item.Index < 1) fail(QStringLiteral("items are numbered from 1"));
    // Kind and number together form the key: TEXT1 and BOX1 may coexist, while "text1" and
    // "TEXT01" both collide with TEXT1.
    if (!seen.insert({int(item.Kind), item.Index}).second) fail(QStringLiteral("the item is given twice"));

    const QStringList v = splitValues(line.mid(eq + 1));
    // Upper limit per kind: four positions, plus five text values, or one colour or path. A
    // trailing comma counts, so "MAP1=l,t,r,b," is refused.
    int most = 4;
    switch (item.Kind) {
    case TGIS_TemplateItemKind::Text: most = 9; break;
    case TGIS_TemplateItemKind::Box:
    case TGIS_TemplateItemKind::Graphic: most = 5; break;
    default: break;
    }
    if (v.size() < 4) fail(QStringLiteral("four positions (left, top, right, bottom) are needed"));
    if (v.size() > most) fail(QStringLiteral("too many values"));
    item.Left = parsePosition(v[0], fail);
    item.Top = parsePosition(v[1], fail);
    item.Right = parsePosition(v[2], fail);
    item.Bottom = parsePosition(v[3], fail);
    switch (item.Kind) {
    case TGIS_TemplateItemKind::Text: parseText(item, v, fail); break;
    // A box must name its colour: the empty string passed for an absent one makes parseColor fail.
    case TGIS_TemplateItemKind::Box: item.Color = parseColor(v.size() > 4 ? v[4] : QString(), fail); break;
    case TGIS_TemplateItemKind::Graphic: {
      QString path = v.size() > 4 ? v[4] : QString();
      // The length check keeps a lone quote from passing as a pair. A path without quotes is
      // accepted too, but a comma in it would already have split it.
      if (path.size() >= 2 && path.startsWith(QLatin1Char('"')) && path.endsWith(QLatin1Char('"')))
        path = path.mid(1, path.size() - 2).trimmed();
      else if (path.contains(QLatin1Char('"')))
        fail(QStringLiteral("the picture path must be in double quotes"));
      if (path.isEmpty()) fail(QStringLiteral("the picture path is missing"));
      item.Path = path;
      break;
    }
    default: break;
    }
    items.push_back(std::move(item));
  }
  return items;
}

void TGIS_TemplatePrint::SetTemplatePath(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    throw EGIS_Exception(QStringLiteral("Cannot read the print template %1: %2").arg(path, f.errorString()));
  const QByteArray bytes = f.readAll();
  // Templates are written in UTF-8 or, by older programs, in the Windows code page.
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString text = utf8(bytes);
  // The decoder knows about errors only after the conversion above has run. One bad sequence has
  // the whole file read again as Latin-1, where each byte is a character, so this second reading
  // cannot fail.
  if (utf8.hasError()) text = QString::fromLatin1(bytes);
  SetTemplateText(text, path);
  // Must follow SetTemplateText, which clears the path. If parsing throws, neither the items nor
  // the path have changed.
  path_ = path;
}

void TGIS_TemplatePrint::SetTemplateText(const QString &text, const QString &source) {
  // Parsing finishes before the assignment, so an exception leaves the old items in place. On
  // success, pointers obtained earlier from Item or Items are no longer valid.
  items_ = GisParsePrintTemplate(text, source);
  path_.clear();
}

// The parser refuses duplicates, so the first match is the sole one.
const TGIS_TemplateItem *TGIS_TemplatePrint::Item(TGIS_TemplateItemKind kind, int index) const {
  for (const TGIS_TemplateItem &i : items_)
    if (i.Kind == kind && i.Index == index) return &i;
  return nullptr;
}

QString TGIS_TemplatePrint::Text(int i) const {
  const auto it = texts_.find(i);
  return it == texts_.end() ? QString() : it->second;
}

TGIS_Extent TGIS_TemplatePrint::MapExtent(int i) const {
  const auto it = extents_.find(i);
  // An empty extent counts as not set, so storing one returns the map to the viewer's visible
  // extent.
  if (it != extents_.end() && !it->second.IsEmpty()) return it->second;
  return viewer_ ? viewer_->VisibleExtent() : GisNoWorld();
}

const TGIS_Printable *TGIS_TemplatePrint::Legend(int i) const {
  // Looks up with find because indexing would insert an entry, which a const method cannot do.
  const auto it = legends_.find(i);
  return it == legends_.end() ? nullptr : it->second;
}

const TGIS_Printable *TGIS_TemplatePrint::Scale(int i) const {
  const auto it = scales_.find(i);
  return it == scales_.end() ? nullptr : it->second;
}

// Unlike texts and legends, the path comes from the template itself, so it changes with the
// template.
QString TGIS_TemplatePrint::Graphic(int i) const {
  const TGIS_TemplateItem *item = Item(TGIS_TemplateItemKind::Graphic, i);
  return item ? item->Path : QString();
}
