/*
 * Turns style parameters into text and back, stores them in a configuration, and manages a layer's
 * list of style sections. A list makes its sections with one factory, so they share a kind, and it
 * starts with one section, which Clear replaces with a fresh one. Saving and loading run through
 * the same key tables: given a writer they store the values, given a reader they replace them.
 * Sizes and enumeration values are stored as text, and text that cannot be read leaves the current
 * value in place.
 */
#include "kit/GisParams.h"

#include "kit/GisConfig.h"
#include "kit/GisException.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"

#include <QRegularExpression>

#include <array>

// ---- sizes

double TGIS_ParamSize::ValueFor(const TGIS_Shape *shape) const {
  if (!IsField()) return value_;
  // No shape or no such field counts as 0, checked before the field is read. Otherwise the factor
  // scales the value: "FIELD:Size:-1pt" with 12 in Size gives -12, in points.
  if (!shape || shape->FindField(field_) < 0) return 0;
  return shape->GetFieldAsFloat(field_) * factor_;
}

namespace {
struct UnitName {
  TGIS_SizeUnit Unit;
  const char *Text;
};
// The texts must stay lower case, since TryFromText lowers the unit it reads before comparing.
constexpr std::array<UnitName, 4> kUnits{{{TGIS_SizeUnit::Metres, "m"},
                                          {TGIS_SizeUnit::Points, "pt"},
                                          {TGIS_SizeUnit::Pixels, "px"},
                                          {TGIS_SizeUnit::Radians, "rad"}}};
} // namespace

QString TGIS_ParamSize::AsText() const {
  if (!IsField()) return QString::number(value_);
  QString unit;
  for (const auto &u : kUnits)
    if (u.Unit == unit_) unit = QLatin1String(u.Text);
  // Seventeen significant digits bring the same double back on reading: 0.1 is written as
  // 0.10000000000000001. The arguments are filled in together, so a field name holding "%2" is not
  // itself replaced.
  return QStringLiteral("FIELD:%1:%2%3").arg(field_, QString::number(factor_, 'g', 17), unit);
}

// Tries a whole number first, then the field form, and sets out only on success. "-8" becomes a
// fixed value; " field:Size:-1pt " gives field Size, factor -1 and points; "1.5" fits neither form
// and returns false.
bool TGIS_ParamSize::TryFromText(const QString &text, TGIS_ParamSize &out) {
  const QString t = text.trimmed();
  bool ok = false;
  const int v = t.toInt(&ok);
  if (ok) {
    out = TGIS_ParamSize(v);
    return true;
  }
  // A field name cannot contain a colon. The exponent needs digits, so "1e2m" is 100 metres, while
  // "1em" matches with the unit "em" and fails in the lookup below.
  static const QRegularExpression re(
      QStringLiteral("^FIELD:([^:]+):([-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?)\\s*([A-Za-z]+)$"),
      QRegularExpression::CaseInsensitiveOption);
  const auto m = re.match(t);
  if (!m.hasMatch()) return false;
  const QString unit = m.captured(3).toLower();
  for (const auto &u : kUnits) {
    if (unit == QLatin1String(u.Text)) {
      out = FromField(m.captured(1).trimmed(), m.captured(2).toDouble(), u.Unit);
      return true;
    }
  }
  return false;
}

TGIS_ParamSize TGIS_ParamSize::FromText(const QString &text) {
  TGIS_ParamSize s;
  if (!TryFromText(text, s))
    throw EGIS_Exception(QStringLiteral("Not a size: \"%1\" (a number or FIELD:<field>:<factor><m|pt|px|rad>)").arg(text));
  return s;
}

TGIS_ParamSize TGIS_ParamSize::FromField(const QString &field, double factor, TGIS_SizeUnit unit) {
  TGIS_ParamSize s;
  s.field_ = field;
  s.factor_ = factor;
  s.unit_ = unit;
  return s;
}

// ---- colours

QString GisColorText(const TGIS_Color &color) {
  return QStringLiteral("$%1").arg(color.ARGB, 8, 16, QLatin1Char('0')).toUpper();
}

bool GisParseColorText(const QString &text, TGIS_Color &out) {
  QString t = text.trimmed();
  if (t.startsWith(QLatin1Char('$'))) t = t.mid(1);
  else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) t = t.mid(2);
  else return false;
  if (t.isEmpty() || t.size() > 8) return false;
  bool ok = false;
  const uint32_t v = t.toUInt(&ok, 16);
  if (!ok) return false;
  // The digit count decides, not the value: "$000000FF" is a full ARGB value with alpha 0, while
  // "$FF8000" takes the short form and passes 0x00, 0x80 and 0xFF, lowest byte first.
  if (t.size() == 8) {
    out = TGIS_Color(v);
  } else {
    // The system colour's short form: $BBGGRR, opaque.
    out = TGIS_Color::FromRGB(uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16));
  }
  return true;
}

bool GisParseColorRange(const QString &text, TGIS_Color &from, TGIS_Color &to) {
  static const QRegularExpression sep(QStringLiteral("[,\\s]+"));
  const QStringList items = text.split(sep, Qt::SkipEmptyParts);
  if (items.size() != 2) return false;
  // Both ends are parsed into locals first, so from and to keep their values when the second
  // colour is bad.
  TGIS_Color a, b;
  if (!GisParseColorText(items[0], a) || !GisParseColorText(items[1], b)) return false;
  from = a;
  to = b;
  return true;
}

QString GisColorRangeText(const TGIS_Color &from, const TGIS_Color &to) {
  return GisColorText(from) + QLatin1Char(',') + GisColorText(to);
}

// ---- enumeration names in configuration files

namespace {
// Maps an enumeration to names by position, so each table below must list its names in the order
// of the enumerators.
template <typename E, size_t N> struct Names {
  std::array<const char *, N> Text;
  QString Of(E e) const {
    const auto i = size_t(e);
    // An ordinal outside the table is written as a number, which Read later refuses in favour of
    // its default. A negative one becomes huge as size_t and lands here too.
    return i < N ? QLatin1String(Text[i]) : QString::number(int(e));
  }
  // A name or an ordinal; the default for anything else.
  E Read(const QString &s, E def) const {
    const QString t = s.trimmed();
    for (size_t i = 0; i < N; ++i)
      if (t.compare(QLatin1String(Text[i]), Qt::CaseInsensitive) == 0) return E(i);
    bool ok = false;
    const int v = t.toInt(&ok);
    return ok && v >= 0 && size_t(v) < N ? E(v) : def;
  }
};
const Names<TGIS_MarkerStyle, 8> kMarker{{"BOX", "CIRCLE", "CROSS", "DIAGCROSS", "TRIANGLEUP",
                                          "TRIANGLEDOWN", "TRIANGLELEFT", "TRIANGLERIGHT"}};
const Names<TGIS_PenStyle, 6> kPen{{"SOLID", "DASH", "DOT", "DASHDOT", "DASHDOTDOT", "CLEAR"}};
const Names<TGIS_BrushStyle, 8> kBrush{
    {"SOLID", "CLEAR", "HORIZONTAL", "VERTICAL", "FDIAGONAL", "BDIAGONAL", "CROSS", "DIAGCROSS"}};
const Names<TGIS_LabelPosition, 9> kPosition{{"UPLEFT", "UPCENTER", "UPRIGHT", "MIDDLELEFT", "MIDDLECENTER",
                                              "MIDDLERIGHT", "DOWNLEFT", "DOWNCENTER", "DOWNRIGHT"}};
const Names<TGIS_LabelAlignment, 5> kAlignment{{"SINGLE", "LEFTJUSTIFY", "CENTER", "RIGHTJUSTIFY", "FOLLOW"}};

// Reads and writes one group of keys with a common prefix.
class Keys {
public:
  // Exactly one of w and r must be given. A writer makes every method store; without one, r is
  // used unchecked.
  Keys(TGIS_ConfigIni *w, const TGIS_ConfigIni *r, const char *prefix) : w_(w), r_(r), prefix_(QLatin1String(prefix)) {}
  QString k(const char *name) const { return prefix_ + QLatin1String(name); }
  void color(const char *name, TGIS_Color &v) const {
    plain(name, v, &TGIS_ConfigIni::WriteColor, &TGIS_ConfigIni::ReadColor);
  }
  void flag(const char *name, bool &v) const {
    plain(name, v, &TGIS_ConfigIni::WriteBool, &TGIS_ConfigIni::ReadBool);
  }
  void integer(const char *name, int &v) const {
    plain(name, v, &TGIS_ConfigIni::WriteInteger, &TGIS_ConfigIni::ReadInteger);
  }
  void text(const char *name, QString &v) const {
    plain(name, v, &TGIS_ConfigIni::WriteString, &TGIS_ConfigIni::ReadString);
  }
  void size(const char *name, TGIS_ParamSize &v) const {
    if (w_) {
      w_->WriteString(k(name), v.AsText());
    } else if (r_->HasKey(k(name))) {
      // Parsing into a local keeps the old size when the stored text is bad.
      TGIS_ParamSize s;
      if (TGIS_ParamSize::TryFromText(r_->ReadString(k(name)), s)) v = s;
    }
  }
  template <typename E, size_t N> void ordinal(const char *name, E &v, const Names<E, N> &names) const {
    if (w_) w_->WriteString(k(name), names.Of(v));
    else if (r_->HasKey(k(name))) v = names.Read(r_->ReadString(k(name)), v);
  }
  // No default is handed to ReadList, so its result replaces the list even when the key is
  // missing.
  void list(const char *name, QStringList &v) const {
    if (w_) w_->WriteList(k(name), v);
    else v = r_->ReadList(k(name));
  }

private:
  // A key stored as the ini's own type: written, or read back with the current value as default.
  template <typename T, typename W, typename R> void plain(const char *name, T &v, W write, R read) const {
    if (w_) (w_->*write)(k(name), v);
    else v = (r_->*read)(k(name), v);
  }

  TGIS_ConfigIni *w_;
  const TGIS_ConfigIni *r_;
  QString prefix_;
};

void sectionKeys(const Keys &g, TGIS_ParamsSection &s) {
  g.flag("Visible", s.Visible);
  g.text("Query", s.Query);
  g.text("Legend", s.Legend);
}

void scaleKeys(TGIS_ConfigIni *w, const TGIS_ConfigIni *r, TGIS_ParamsSection &s) {
  if (w) {
    w->WriteFloat(QStringLiteral("MinScale"), s.MinScale);
    w->WriteFloat(QStringLiteral("MaxScale"), s.MaxScale);
  } else {
    s.MinScale = r->ReadFloat(QStringLiteral("MinScale"), s.MinScale);
    s.MaxScale = r->ReadFloat(QStringLiteral("MaxScale"), s.MaxScale);
  }
}

// The outline keys that areas, lines and markers share.
template <typename G> void outlineKeys(const Keys &k, G &g) {
  k.color("OutlineColor", g.OutlineColor);
  k.color("OutlineBackColor", g.OutlineBackColor);
  k.size("OutlineWidth", g.OutlineWidth);
  k.ordinal("OutlineStyle", g.OutlineStyle, kPen);
}

// The fill keys of areas and markers.
void fillKeys(const Keys &k, TGIS_ParamsFill &f) {
  k.color("Color", f.Color);
  k.ordinal("Pattern", f.Pattern, kBrush);
  outlineKeys(k, f);
}

// The prefixes keep equal names apart, such as Area.Color and Line.Color, or Label.Visible and the
// section's own Visible. The names are the stored format: after renaming one, values saved under
// the old key are no longer found.
void kindKeys(TGIS_ConfigIni *w, const TGIS_ConfigIni *r, TGIS_ParamsSectionVector &s) {
  const Keys a(w, r, "Area.");
  fillKeys(a, s.Area);
  a.text("Symbol", s.Area.Symbol);
  a.size("SymbolSize", s.Area.SymbolSize);
  a.size("SymbolGap", s.Area.SymbolGap);
  a.size("SmartSize", s.Area.SmartSize);
  a.flag("ShowLegend", s.Area.ShowLegend);

  const Keys l(w, r, "Line.");
  l.color("Color", s.Line.Color);
  l.size("Width", s.Line.Width);
  l.ordinal("Style", s.Line.Style, kPen);
  outlineKeys(l, s.Line);
  l.text("Symbol", s.Line.Symbol);
  l.size("SymbolGap", s.Line.SymbolGap);
  l.size("SymbolRotate", s.Line.SymbolRotate);
  l.size("SmartSize", s.Line.SmartSize);
  l.flag("ShowLegend", s.Line.ShowLegend);

  const Keys m(w, r, "Marker.");
  m.ordinal("Style", s.Marker.Style, kMarker);
  m.size("Size", s.Marker.Size);
  fillKeys(m, s.Marker);
  m.text("Symbol", s.Marker.Symbol);
  m.size("SymbolRotate", s.Marker.SymbolRotate);
  m.size("SmartSize", s.Marker.SmartSize);
  m.flag("ShowLegend", s.Marker.ShowLegend);

  const Keys b(w, r, "Label.");
  b.flag("Visible", s.Labels.Visible);
  b.text("Field", s.Labels.Field);
  b.text("Value", s.Labels.Value);
  b.color("Color", s.Labels.Color);
  b.ordinal("Pattern", s.Labels.Pattern, kBrush);
  b.color("OutlineColor", s.Labels.OutlineColor);
  b.ordinal("OutlineStyle", s.Labels.OutlineStyle, kPen);
  b.size("OutlineWidth", s.Labels.OutlineWidth);
  b.text("FontName", s.Labels.FontName);
  b.integer("FontSize", s.Labels.FontSize);
  b.color("FontColor", s.Labels.FontColor);
  b.ordinal("Position", s.Labels.Position, kPosition);
  b.ordinal("Alignment", s.Labels.Alignment, kAlignment);
  b.flag("Allocator", s.Labels.Allocator);
  b.flag("Duplicates", s.Labels.Duplicates);
  b.flag("Overlap", s.Labels.Overlap);
  b.size("Width", s.Labels.Width);
  b.size("Height", s.Labels.Height);
  b.flag("ShowLegend", s.Labels.ShowLegend);
}

void kindKeys(TGIS_ConfigIni *w, const TGIS_ConfigIni *r, TGIS_ParamsSectionPixel &s) {
  const Keys p(w, r, "Pixel.");
  p.list("TransparentZone", s.Pixel.TransparentZones);
  p.list("RedMapZone", s.Pixel.RedMapZones);
  p.list("GreenMapZone", s.Pixel.GreenMapZones);
  p.list("BlueMapZone", s.Pixel.BlueMapZones);
  p.integer("Brightness", s.Pixel.Brightness);
  p.integer("Contrast", s.Pixel.Contrast);
  p.flag("ShowLegend", s.Pixel.ShowLegend);
  // An empty prefix puts this key beside the section's common keys, as AntiAlias and not
  // Pixel.AntiAlias.
  const Keys top(w, r, "");
  top.flag("AntiAlias", s.Pixel.Antialias);
}

// The parameter structs have defaulted comparisons, so a parameter added to one of them is
// compared without a change here.
bool sameParams(const TGIS_ParamsSectionVector &a, const TGIS_ParamsSectionVector &b) {
  return a.Area == b.Area && a.Line == b.Line && a.Marker == b.Marker && a.Labels == b.Labels;
}
bool sameParams(const TGIS_ParamsSectionPixel &a, const TGIS_ParamsSectionPixel &b) { return a.Pixel == b.Pixel; }
} // namespace

// ---- sections

bool TGIS_ParamsSection::InScale(double scale) const {
  // Both limits are inclusive, and one of 0 or less is ignored. With MinScale 1e-4 and MaxScale
  // 1e-3, 5e-4 passes and 1e-5 does not.
  if (MinScale > 0 && scale < MinScale) return false;
  if (MaxScale > 0 && scale > MaxScale) return false;
  return true;
}

// A field added to the common part must be added here, in Equals and in the key functions, as each
// lists the fields by hand.
void TGIS_ParamsSection::Assign(const TGIS_ParamsSection &src) {
  Visible = src.Visible;
  Query = src.Query;
  Legend = src.Legend;
  MinScale = src.MinScale;
  MaxScale = src.MaxScale;
}

bool TGIS_ParamsSection::Equals(const TGIS_ParamsSection &o) const {
  return Visible == o.Visible && Query == o.Query && Legend == o.Legend && MinScale == o.MinScale &&
         MaxScale == o.MaxScale;
}

void TGIS_ParamsSection::WriteConfig(TGIS_ConfigIni &cfg) const {
  auto &self = const_cast<TGIS_ParamsSection &>(*this);   // the key table reads and writes alike
  sectionKeys(Keys(&cfg, nullptr, ""), self);
  scaleKeys(&cfg, nullptr, self);
}

void TGIS_ParamsSection::ReadConfig(const TGIS_ConfigIni &cfg) {
  sectionKeys(Keys(nullptr, &cfg, ""), *this);
  scaleKeys(nullptr, &cfg, *this);
}

template <class Self> std::unique_ptr<TGIS_ParamsSection> TGIS_ParamsSectionOf<Self>::Clone() const {
  return std::make_unique<Self>(static_cast<const Self &>(*this));
}

// For the same class, Self's own assignment copies everything. From another kind, such as a pixel
// section into a vector one, only visibility, query, legend and scale range change.
template <class Self> void TGIS_ParamsSectionOf<Self>::Assign(const TGIS_ParamsSection &src) {
  if (auto v = dynamic_cast<const Self *>(&src)) static_cast<Self &>(*this) = *v;
  else TGIS_ParamsSection::Assign(src);
}

template <class Self> bool TGIS_ParamsSectionOf<Self>::Equals(const TGIS_ParamsSection &o) const {
  auto v = dynamic_cast<const Self *>(&o);
  return v && TGIS_ParamsSection::Equals(o) && sameParams(static_cast<const Self &>(*this), *v);
}

template <class Self> void TGIS_ParamsSectionOf<Self>::WriteConfig(TGIS_ConfigIni &cfg) const {
  TGIS_ParamsSection::WriteConfig(cfg);
  // With only a writer given, kindKeys changes nothing in the section, which is what allows const
  // to be dropped here.
  kindKeys(&cfg, nullptr, const_cast<Self &>(static_cast<const Self &>(*this)));
}

template <class Self> void TGIS_ParamsSectionOf<Self>::ReadConfig(const TGIS_ConfigIni &cfg) {
  TGIS_ParamsSection::ReadConfig(cfg);
  kindKeys(nullptr, &cfg, static_cast<Self &>(*this));
}

// The template bodies live in this file and the header declares these instances extern, so another
// kind of section needs its own line here, plus kindKeys and sameParams overloads.
template class TGIS_ParamsSectionOf<TGIS_ParamsSectionVector>;
template class TGIS_ParamsSectionOf<TGIS_ParamsSectionPixel>;

// ---- list

TGIS_ParamsList::TGIS_ParamsList()
    : TGIS_ParamsList([] { return std::make_unique<TGIS_ParamsSectionVector>(); }) {}

// Calls the stored member, because the parameter has been moved from. The section made here is
// what lets Params() index without a check.
TGIS_ParamsList::TGIS_ParamsList(Factory factory) : factory_(std::move(factory)) {
  sections_.push_back(factory_());
}

std::unique_ptr<TGIS_ParamsList> TGIS_ParamsList::CreateVector() { return std::make_unique<TGIS_ParamsList>(); }

std::unique_ptr<TGIS_ParamsList> TGIS_ParamsList::CreatePixel() {
  return std::make_unique<TGIS_ParamsList>([] { return std::make_unique<TGIS_ParamsSectionPixel>(); });
}

// Growing the vector moves only the owning pointers, so references from Items stay valid.
void TGIS_ParamsList::Add() {
  sections_.push_back(factory_());
  selected_ = Count() - 1;
}

// Destroys the old sections, so pointers and references to them dangle afterwards.
void TGIS_ParamsList::Clear() {
  sections_.clear();
  sections_.push_back(factory_());
  selected_ = 0;
}

void TGIS_ParamsList::Assign(const TGIS_ParamsList &src) {
  if (&src == this) return;
  // The copies are completed before the old sections go, so an exception on the way leaves the
  // list unchanged.
  std::vector<std::unique_ptr<TGIS_ParamsSection>> copies;
  for (const auto &s : src.sections_) {
    // This list's own factory makes the sections, so its kind stays: a pixel list assigned from a
    // vector list gets as many pixel sections, with only the common part copied.
    auto c = factory_();
    c->Assign(*s);
    copies.push_back(std::move(c));
  }
  sections_ = std::move(copies);
  selected_ = src.selected_;
}

TGIS_ParamsSection &TGIS_ParamsList::Items(int index) const {
  if (index < 0 || index >= Count())
    throw EGIS_Exception(QStringLiteral("No style section %1 (the layer has %2)").arg(index).arg(Count()));
  return *sections_[size_t(index)];
}

void TGIS_ParamsList::SetSelected(int index) {
  // Called for its range check: it throws before selected_ changes, which keeps Params() within
  // the vector.
  Items(index);
  selected_ = index;
}

TGIS_ParamsSectionVector *TGIS_ParamsList::ParamsVector() const {
  return dynamic_cast<TGIS_ParamsSectionVector *>(Params());
}
TGIS_ParamsSectionPixel *TGIS_ParamsList::ParamsPixel() const {
  return dynamic_cast<TGIS_ParamsSectionPixel *>(Params());
}
// An index out of range throws; a section of the other kind gives null.
TGIS_ParamsSectionVector *TGIS_ParamsList::ItemsVector(int index) const {
  return dynamic_cast<TGIS_ParamsSectionVector *>(&Items(index));
}
TGIS_ParamsSectionPixel *TGIS_ParamsList::ItemsPixel(int index) const {
  return dynamic_cast<TGIS_ParamsSectionPixel *>(&Items(index));
}

// The current index counts too: lists with equal sections but different selections are unequal.
bool TGIS_ParamsList::Equals(const TGIS_ParamsList &o) const {
  if (Count() != o.Count() || selected_ != o.selected_) return false;
  for (int i = 0; i < Count(); ++i)
    if (!sections_[size_t(i)]->Equals(*o.sections_[size_t(i)])) return false;
  return true;
}

// ---- layers' current sections

TGIS_ParamsSection *TGIS_Layer::Params() const { return paramsList_ ? paramsList_->Params() : nullptr; }

// Null without a list and also for a list of pixel sections, so callers must check the result.
TGIS_ParamsSectionVector *TGIS_LayerVector::Params() const {
  return paramsList_ ? paramsList_->ParamsVector() : nullptr;
}
