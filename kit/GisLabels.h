#pragma once
// Labels of vector shapes: the text from a field or a template ("{STARTDAT}<br>{SLUTDAT}"),
// its box placed by position around the shape's label point, and the allocator that collects the
// labels of a frame, drops colliding ones (when asked) and draws them after all layers.
#include "GisTypes.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <vector>

class QPainter;
class TGIS_Shape;

// Label position ordinals: where the box sits around the label point.
enum : int {
  GIS_LABEL_UPLEFT = 0,
  GIS_LABEL_UPCENTER,
  GIS_LABEL_UPRIGHT,
  GIS_LABEL_MIDDLELEFT,
  GIS_LABEL_MIDDLECENTER,
  GIS_LABEL_MIDDLERIGHT,
  GIS_LABEL_DOWNLEFT,
  GIS_LABEL_DOWNCENTER,
  GIS_LABEL_DOWNRIGHT,
};
// Alignment ordinals: how lines of a several-line label line up in the box.
enum : int {
  GIS_LABEL_ALIGN_SINGLE = 0,
  GIS_LABEL_ALIGN_LEFTJUSTIFY,
  GIS_LABEL_ALIGN_CENTER,
  GIS_LABEL_ALIGN_RIGHTJUSTIFY,
  GIS_LABEL_ALIGN_FOLLOW,
};

// A section's label parameters, resolved for drawing.
struct TGIS_DrawLabel {
  bool Visible = false;
  QString Field;                         // the field whose value is the text
  QString Value;                         // a template; when set it wins over Field
  TGIS_Color Color = TGIS_Color(0xFF000000u);
  QString FontName;                      // empty = the application font
  double FontSize = 8;                   // points; 0 or less = 8
  int Position = GIS_LABEL_UPRIGHT;
  int Alignment = GIS_LABEL_ALIGN_SINGLE;
  int Pattern = 1;                       // background brush ordinal; 1 (Clear) = none
  TGIS_Color BackColor = TGIS_Color(0xFFFFFFFFu);
  TGIS_Color OutlineColor = TGIS_Color(0x00000000u);   // box outline; transparent = none
  bool Duplicates = false;               // draw equal texts of a layer more than once
  bool Allocator = true;                 // drop labels that would overlap one already placed
};

// The text of a shape's label: the template with every {FIELD} replaced by the field's value as
// text (field names without regard to case; an unknown field gives an empty text) and "<br>" as a
// line break; else the value of Field. Empty when neither gives anything.
QString GisLabelText(const TGIS_DrawLabel &label, const TGIS_Shape &shape);

// The font of a label at a DPI.
QFont GisLabelFont(const TGIS_DrawLabel &label, double dpi);
// The size of a label's box for a text (several lines allowed) in a font.
QSizeF GisLabelSize(const QString &text, const QFont &font);
// The box of a label of a size placed by position around the label point (screen pixels), gap
// pixels away from it on the sides it does not centre on.
QRectF GisLabelRect(const QPointF &point, const QSizeF &size, int position, double gap = 3);

class TGIS_LabelAllocator {
public:
  struct Item {
    QRectF Rect;
    QString Text;
    QFont Font;
    TGIS_DrawLabel Style;
  };
  // Offers a label; gives false when it is dropped: it overlaps one already placed and either
  // of the two asks for the allocator, or its text was already placed for the same layer key
  // and duplicates are off.
  bool Add(const void *layerKey, const QRectF &rect, const QString &text, const QFont &font,
           const TGIS_DrawLabel &style);
  const std::vector<Item> &Items() const { return items_; }
  void Clear();
  // Draws every placed label in the order they came.
  void Draw(QPainter &painter) const;

private:
  std::vector<Item> items_;
  std::vector<std::pair<const void *, QString>> texts_;
};
