#pragma once
// Labels of vector shapes: the text from a field or a template ("{STARTDAT}<br>{SLUTDAT}"),
// its box placed by position around the shape's label point, and the allocator that collects the
// labels of a frame, drops colliding ones (when asked) and draws them after all layers.
#include "kit/GisParams.h"
#include "kit/GisTypes.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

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

class TGIS_LabelAllocator {
public:
  struct Item {
    QRectF Rect;
    QString Text;
    QFont Font;
    TGIS_ParamsLabels Style;
  };
  // Offers a label; gives false when it is dropped: it overlaps one already placed and either
  // of the two takes part in collision removal (Allocator on and Overlap off), or its text was
  // already placed for the same layer key and duplicates are off. Labels are drawn in the font
  // colour, over a box of the background pattern and colour unless the pattern is Clear.
  bool Add(const void *layerKey, const QRectF &rect, const QString &text, const QFont &font,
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
  std::vector<Item> items_;
  std::vector<std::pair<const void *, QString>> texts_;
  bool collecting_ = false;
  std::vector<const void *> keys_;   // of a collector's items
};
