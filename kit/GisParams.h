#pragma once
// Style sections of layers and shapes: the section list of a layer (the first section always
// exists, one is current), vector sections with area, line, marker and label parameters, and
// pixel sections with the parameters of raster layers. Sections are plain values: copyable and
// comparable, and they write themselves to a layer configuration (GisConfig.h).
#include "kit/GisTypes.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TGIS_ConfigIni;
class TGIS_Shape;

// Ordinals as stored: marker styles 0-7, pen styles 0-5, brush (pattern) styles 0-7.
enum class TGIS_MarkerStyle {
  Box = 0, Circle, Cross, DiagCross, TriangleUp, TriangleDown, TriangleLeft, TriangleRight
};
enum class TGIS_PenStyle { Solid = 0, Dash, Dot, DashDot, DashDotDot, Clear };
enum class TGIS_BrushStyle { Solid = 0, Clear, Horizontal, Vertical, FDiagonal, BDiagonal, Cross, DiagCross };
enum class TGIS_LabelPosition {
  UpLeft = 0, UpCenter, UpRight, MiddleLeft, MiddleCenter, MiddleRight, DownLeft, DownCenter, DownRight
};
enum class TGIS_LabelAlignment { Single = 0, LeftJustify, Center, RightJustify, Follow };

// The unit of a size taken from a field: metres on the ground, points, pixels or radians.
enum class TGIS_SizeUnit { Metres = 0, Points, Pixels, Radians };

// A size or angle of a style: either a fixed value in kit units (a positive value is in twips,
// 1/1440 inch; a negative one in pixels; 0 draws nothing), or the value of a field of each shape
// times a factor in a unit, written "FIELD:<field>:<factor><unit>" ("FIELD:BreddM:1m",
// "FIELD:Size:-1pt", "FIELD:Rotation:1rad").
class TGIS_ParamSize {
public:
  TGIS_ParamSize(int value = 0) : value_(value) {}   // NOLINT: sizes read as numbers

  bool IsField() const { return !field_.isEmpty(); }
  // The fixed value; 0 for a size from a field.
  int Value() const { return value_; }
  QString Field() const { return field_; }
  double Factor() const { return factor_; }
  TGIS_SizeUnit Unit() const { return unit_; }
  // The size for a shape in its unit: a fixed value as it stands, a field value times the
  // factor (an empty or unknown field reads as 0).
  double ValueFor(const TGIS_Shape *shape) const;

  // "123", "-8" or the field form. FromText throws EGIS_Exception for any other text.
  QString AsText() const;
  static TGIS_ParamSize FromText(const QString &text);
  static bool TryFromText(const QString &text, TGIS_ParamSize &out);
  static TGIS_ParamSize FromField(const QString &field, double factor, TGIS_SizeUnit unit);

  bool operator==(const TGIS_ParamSize &o) const {
    return value_ == o.value_ && field_ == o.field_ && factor_ == o.factor_ && unit_ == o.unit_;
  }

private:
  int value_ = 0;
  QString field_;
  double factor_ = 1;
  TGIS_SizeUnit unit_ = TGIS_SizeUnit::Metres;
};

// The filled shape that areas and markers draw: its fill and its outline.
struct TGIS_ParamsFill {
  TGIS_Color Color = TGIS_Color(0xFFC0C0C0u);
  TGIS_BrushStyle Pattern = TGIS_BrushStyle::Solid;
  TGIS_Color OutlineColor = TGIS_Color(0xFF000000u);
  TGIS_Color OutlineBackColor = TGIS_Color(0x00000000u);
  TGIS_ParamSize OutlineWidth = -1;
  TGIS_PenStyle OutlineStyle = TGIS_PenStyle::Solid;
  bool operator==(const TGIS_ParamsFill &) const = default;
};

struct TGIS_ParamsArea : TGIS_ParamsFill {
  QString Symbol;                 // fill symbol (symbol-list name); empty = none
  TGIS_ParamSize SymbolSize = -12;
  TGIS_ParamSize SymbolGap;
  TGIS_ParamSize SmartSize;       // see TGIS_ParamsLine::SmartSize
  bool ShowLegend = false;
  bool operator==(const TGIS_ParamsArea &) const = default;
};

struct TGIS_ParamsLine {
  TGIS_Color Color = TGIS_Color(0xFF000000u);
  TGIS_ParamSize Width = -1;
  TGIS_PenStyle Style = TGIS_PenStyle::Solid;
  TGIS_Color OutlineColor = TGIS_Color(0xFF000000u);
  TGIS_Color OutlineBackColor = TGIS_Color(0x00000000u);
  TGIS_ParamSize OutlineWidth;    // 0 = no outline
  TGIS_PenStyle OutlineStyle = TGIS_PenStyle::Solid;
  QString Symbol;                 // repeated along the line; empty = none
  TGIS_ParamSize SymbolGap;
  TGIS_ParamSize SymbolRotate;
  // A line whose extent on screen (the larger of its width and height) is smaller than this
  // many pixels is not drawn, nor its label; 0 = off. From a field, the shape's value in its unit.
  TGIS_ParamSize SmartSize;
  bool ShowLegend = false;
  // The width as text, e.g. "FIELD:Width:10m"; SetWidthAsText throws EGIS_Exception for bad text.
  QString WidthAsText() const { return Width.AsText(); }
  void SetWidthAsText(const QString &text) { Width = TGIS_ParamSize::FromText(text); }
  bool operator==(const TGIS_ParamsLine &) const = default;
};

struct TGIS_ParamsMarker : TGIS_ParamsFill {
  TGIS_MarkerStyle Style = TGIS_MarkerStyle::Box;
  TGIS_ParamSize Size = -8;       // 0 draws no marker
  QString Symbol;                 // "font:code" glyph or SVG name; wins over Style
  TGIS_ParamSize SymbolRotate;
  TGIS_ParamSize SmartSize;       // kept in settings; markers are drawn whatever their size
  bool ShowLegend = false;
  QString SizeAsText() const { return Size.AsText(); }
  void SetSizeAsText(const QString &text) { Size = TGIS_ParamSize::FromText(text); }
  bool operator==(const TGIS_ParamsMarker &) const = default;
};

struct TGIS_ParamsLabels {
  bool Visible = false;
  QString Field;                  // the field shown; empty = Value
  QString Value;                  // a template: "{FIELD}" substituted, "<br>" breaks the line
  TGIS_Color Color = TGIS_Color(0xFF000000u);          // background box
  TGIS_BrushStyle Pattern = TGIS_BrushStyle::Clear;
  TGIS_Color OutlineColor = TGIS_Color(0xFF000000u);
  TGIS_PenStyle OutlineStyle = TGIS_PenStyle::Clear;
  TGIS_ParamSize OutlineWidth;
  QString FontName = QStringLiteral("Arial");
  int FontSize = 8;               // points
  TGIS_Color FontColor = TGIS_Color(0xFF000000u);
  TGIS_LabelPosition Position = TGIS_LabelPosition::UpRight;
  TGIS_LabelAlignment Alignment = TGIS_LabelAlignment::Single;
  bool Allocator = true;          // collision removal among labels
  bool Duplicates = false;        // the same text more than once
  bool Overlap = false;
  TGIS_ParamSize Width = 1440;    // label box, kit units
  TGIS_ParamSize Height = 1440;
  bool ShowLegend = false;
  bool operator==(const TGIS_ParamsLabels &) const = default;
};

// Pixel parameters of raster layers. A transparent zone is a colour range "$AARRGGBB,$AARRGGBB"
// (pixels in it are not drawn); a map zone "a,a,b,b" maps the channel range a..a to b..b.
struct TGIS_ParamsPixel {
  QStringList TransparentZones;
  QStringList RedMapZones;
  QStringList GreenMapZones;
  QStringList BlueMapZones;
  int Brightness = 0;             // -100 .. 100
  int Contrast = 0;               // -100 .. 100
  bool Antialias = true;
  bool ShowLegend = false;
  bool operator==(const TGIS_ParamsPixel &) const = default;
};

// Reads a colour-range text of a transparent zone: two colours, each "$AARRGGBB" or the short
// "$BBGGRR" form of the system colour (opaque), separated by "," or blanks. False when the text
// is not such a range.
bool GisParseColorRange(const QString &text, TGIS_Color &from, TGIS_Color &to);
// The long form "$AARRGGBB,$AARRGGBB".
QString GisColorRangeText(const TGIS_Color &from, const TGIS_Color &to);
// "$AARRGGBB" of a colour, and its reader (also the short "$BBGGRR" form).
QString GisColorText(const TGIS_Color &color);
bool GisParseColorText(const QString &text, TGIS_Color &out);

// What every section has: visibility, query, legend caption, scale range.
class TGIS_ParamsSection {
public:
  virtual ~TGIS_ParamsSection() = default;

  bool Visible = true;
  QString Query;                  // filter text (the kit's dialect); empty = all shapes
  QString Legend;                 // legend caption; empty = the layer's caption
  // Scale range as kit scales (1e-4 = 1:10 000); 0 means no limit on that side.
  double MinScale = 0;
  double MaxScale = 0;

  // Whether the range holds a kit scale.
  bool InScale(double scale) const;
  virtual std::unique_ptr<TGIS_ParamsSection> Clone() const = 0;
  // Copies src when it is of the same class (the common part otherwise).
  virtual void Assign(const TGIS_ParamsSection &src);
  virtual bool Equals(const TGIS_ParamsSection &o) const;
  // Writes and reads every parameter in the configuration's current section. Reading takes
  // the defaults for keys that are missing.
  virtual void WriteConfig(TGIS_ConfigIni &cfg) const;
  virtual void ReadConfig(const TGIS_ConfigIni &cfg);

protected:
  TGIS_ParamsSection() = default;
  TGIS_ParamsSection(const TGIS_ParamsSection &) = default;
  TGIS_ParamsSection &operator=(const TGIS_ParamsSection &) = default;
};

// What a kind of section (Self) does alike with its own parameters: copy, compare, and write and
// read them after the common ones.
template <class Self> class TGIS_ParamsSectionOf : public TGIS_ParamsSection {
public:
  std::unique_ptr<TGIS_ParamsSection> Clone() const override;
  void Assign(const TGIS_ParamsSection &src) override;
  bool Equals(const TGIS_ParamsSection &o) const override;
  void WriteConfig(TGIS_ConfigIni &cfg) const override;
  void ReadConfig(const TGIS_ConfigIni &cfg) override;

protected:
  TGIS_ParamsSectionOf() = default;
  TGIS_ParamsSectionOf(const TGIS_ParamsSectionOf &) = default;
  TGIS_ParamsSectionOf &operator=(const TGIS_ParamsSectionOf &) = default;
};

// One style section of a vector layer, also a shape's own drawing section.
class TGIS_ParamsSectionVector : public TGIS_ParamsSectionOf<TGIS_ParamsSectionVector> {
public:
  TGIS_ParamsArea Area;
  TGIS_ParamsLine Line;
  TGIS_ParamsMarker Marker;
  TGIS_ParamsLabels Labels;
};

// One style section of a raster layer.
class TGIS_ParamsSectionPixel : public TGIS_ParamsSectionOf<TGIS_ParamsSectionPixel> {
public:
  TGIS_ParamsPixel Pixel;
};

extern template class TGIS_ParamsSectionOf<TGIS_ParamsSectionVector>;
extern template class TGIS_ParamsSectionOf<TGIS_ParamsSectionPixel>;

// The sections of a layer. The first section always exists; one is current (Params). The kind
// of section is fixed when the list is made (vector by default).
class TGIS_ParamsList {
public:
  using Factory = std::function<std::unique_ptr<TGIS_ParamsSection>()>;
  TGIS_ParamsList();                        // vector sections
  explicit TGIS_ParamsList(Factory factory);
  static std::unique_ptr<TGIS_ParamsList> CreateVector();
  static std::unique_ptr<TGIS_ParamsList> CreatePixel();
  virtual ~TGIS_ParamsList() = default;
  Q_DISABLE_COPY(TGIS_ParamsList)

  int Count() const { return int(sections_.size()); }
  // Appends a section with default parameters and makes it current.
  void Add();
  // Back to a single section with default parameters, current.
  void Clear();
  // Takes copies of every section of src and its current index.
  void Assign(const TGIS_ParamsList &src);
  // A section by index; throws EGIS_Exception when out of range.
  TGIS_ParamsSection &Items(int index) const;
  int Selected() const { return selected_; }
  // Makes a section current; throws EGIS_Exception when out of range.
  void SetSelected(int index);
  // The current section.
  TGIS_ParamsSection *Params() const { return sections_[size_t(selected_)].get(); }
  TGIS_ParamsSectionVector *ParamsVector() const;   // null for pixel lists
  TGIS_ParamsSectionPixel *ParamsPixel() const;     // null for vector lists
  TGIS_ParamsSectionVector *ItemsVector(int index) const;
  TGIS_ParamsSectionPixel *ItemsPixel(int index) const;
  bool Equals(const TGIS_ParamsList &o) const;

private:
  Factory factory_;
  std::vector<std::unique_ptr<TGIS_ParamsSection>> sections_;
  int selected_ = 0;
};
