#pragma once
// Labels of vector shapes: the text from a field or a template ("{STARTDAT}<br>{SLUTDAT}"),
// its box placed by position around the shape's label point, and the allocator that collects the
// labels of a frame, drops colliding ones (when asked) and draws them after all layers.
#include "kit/GisParams.h"
#include "kit/GisTypes.h"

#include <QColor>
#include <QFont>
#include <QPolygonF>
#include <QRectF>
#include <QString>

#include <span>
#include <vector>

class QPainter;
class TGIS_Shape;

// The text of a shape's label: the template with every {FIELD} replaced by the field's value as
// text (field names without regard to case; an unknown field gives an empty text) and "<br>" as a
// line break; else the value of Field. Empty when neither gives anything.
QString GisLabelText(const TGIS_ParamsLabels &label, const TGIS_Shape &shape);

// The font of a label at a DPI.
QFont GisLabelFont(const TGIS_ParamsLabels &label, double dpi);
// The size of a label's box for a text (several lines allowed) in a font.
QSizeF GisLabelSize(const QString &text, const QFont &font);
// The box of a label of a size placed by position around the label point (screen pixels), gap
// pixels away from it on the sides it does not centre on.
QRectF GisLabelRect(const QPointF &point, const QSizeF &size, TGIS_LabelPosition position, double gap = 3);

// One glyph of a label laid along a line, in screen pixels.
struct TGIS_LabelGlyph {
  QString Text;       // one character with its combining marks
  QPointF At;         // on the line, under the middle of the glyph
  double Angle = 0;   // the way the text runs there: degrees clockwise on screen, -180 .. 180
  double Width = 0;   // the glyph's advance
};

// A label laid along a line. Each glyph is drawn turned by its angle about its point, its
// baseline Baseline pixels below the line in the turned frame (negative: above).
struct TGIS_LabelRun {
  std::vector<TGIS_LabelGlyph> Glyphs;   // blanks take their room but are left out
  double Baseline = 0;
  double Ascent = 0;
  double Descent = 0;
  bool IsEmpty() const { return Glyphs.empty(); }
  // The box each glyph covers (a turned rectangle), and their bounding rectangle.
  std::vector<QPolygonF> Boxes() const;
  QRectF BoundingRect() const;
  void Translate(const QPointF &by);
};

// Lays a label's text along screen polylines (line parts, or a polygon's outer ring when ring is
// set), each glyph at its distance along the line and turned to the line's direction under it.
// Only what lies inside clip counts (an empty clip: everything); of several pieces the longest
// that takes the label is used. Line breaks in the text become blanks.
//
// Where on a piece the label goes:
// - left positions (UpLeft, MiddleLeft, DownLeft) end the label 4 pixels before the line's end,
//   right positions start it 4 pixels after its start, centre positions centre it on the
//   middle; a ring has no start, so every position centres the label on the middle of the
//   ring's longest side;
// - up positions put the text above the line, down positions below it (2 pixels apart), middle
//   positions centre it on the line;
// - the text runs the other way along the line when it would otherwise read upside down (its
//   stretch of the line, start to end, pointing left, or straight down);
// - where the line turns more than 45 degrees between neighbouring glyphs, the nearest other
//   placement along the piece that stays straight enough is taken instead.
// Gives an empty run when no piece is as long as the text or none is straight enough.
TGIS_LabelRun GisLabelFollow(std::span<const QPolygonF> parts, bool ring, const QString &text, const QFont &font,
                             TGIS_LabelPosition position, const QRectF &clip = QRectF());

class TGIS_LabelAllocator {
public:
  struct Item {
    QRectF Rect;                 // for a run, the bounding rectangle of its glyphs
    QString Text;
    QFont Font;
    TGIS_ParamsLabels Style;
    TGIS_LabelRun Run;           // empty for a label in a box
    std::vector<QPolygonF> Boxes;   // the run's glyph boxes
  };
  // Offers a label; gives false when it is dropped: it overlaps one already placed and either
  // of the two takes part in collision removal (Allocator on and Overlap off), or its text was
  // already placed for the same layer key and duplicates are off. Labels are drawn in the font
  // colour, over a box of the background pattern and colour unless the pattern is Clear.
  bool Add(const void *layerKey, const QRectF &rect, const QString &text, const QFont &font,
           const TGIS_ParamsLabels &style);
  // The same for a label laid along a line; it collides by its glyph boxes.
  bool Add(const void *layerKey, const TGIS_LabelRun &run, const QString &text, const QFont &font,
           const TGIS_ParamsLabels &style);
  // A collecting allocator keeps every label offered and drops none, for one layer drawn on its
  // own; AddAll then offers them to the frame's allocator in the order they came.
  void SetCollecting(bool on) { collecting_ = on; }
  void AddAll(const TGIS_LabelAllocator &collected);
  const std::vector<Item> &Items() const { return items_; }
  void Clear();
  // Draws every placed label in the order they came.
  void Draw(QPainter &painter) const;

private:
  bool place(const void *layerKey, Item item);
  std::vector<Item> items_;
  std::vector<std::pair<const void *, QString>> texts_;
  bool collecting_ = false;
  std::vector<const void *> keys_;   // of a collector's items
};
