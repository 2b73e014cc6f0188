#pragma once
// The legend of a viewer without a window: the lines it shows, how they lie out, and their
// drawing into a rectangle at a resolution (for the legend control, its picture and pages).
//
// Lines: layers top first (the viewer's last layer is on top), leaving out layers hidden from
// the legend. Under a layer that is not collapsed come its entries: for a vector layer one per
// style section that is visible and shows an area, line, marker or label entry in the legend,
// with a swatch drawn by the map's own drawing; for a raster layer one plain line per visible
// pixel section that shows in the legend; then the sub-layers of a service layer, nested by
// their depth. An entry's caption is its section's Legend text, else the layer's caption.
//
// Units: a layout is measured in base units, pixels at 96 dpi; drawing at another dpi scales
// everything (text, swatches, pen widths) by dpi / 96, so a page looks as the screen, only finer.
#include "kit/GisPrintable.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <functional>
#include <vector>

class QPainter;
class TGIS_Layer;
class TGIS_LayerWMSSubLayer;
class TGIS_ParamsSectionVector;
class TGIS_ViewerBase;

struct TGIS_LegendOptions {
  bool Params = true;        // the entries of style sections under their layer
  bool SubLayers = true;     // the sub-layers of service layers under their layer
  bool ExpandBoxes = true;   // a box before layers with entries, to collapse and expand them
};

enum class TGIS_LegendItemKind { Layer, Section, SubLayer };

struct TGIS_LegendItem {
  TGIS_LegendItemKind Kind = TGIS_LegendItemKind::Layer;
  TGIS_Layer *Layer = nullptr;                        // for every kind: the layer it belongs to
  int Section = -1;                                   // index in the layer's ParamsList
  const TGIS_LayerWMSSubLayer *SubLayer = nullptr;
  int Level = 0;                                      // 0 for layers, 1 and more under them
  QString Caption;
  bool Swatch = false;                                // a vector section: drawn with a swatch
  bool HasEntries = false;                            // a layer with entries (shown or collapsed)
};

// A sub-layer of a service layer as its legend line lists it. The service formats (kit/formats)
// register how to list theirs; a layer no lister knows has no sub-layers in the legend.
struct TGIS_LegendSubLayer {
  const TGIS_LayerWMSSubLayer *SubLayer = nullptr;
  int Depth = 0;
  QString Caption;
};
using TGIS_LegendSubLayers = std::function<std::vector<TGIS_LegendSubLayer>(const TGIS_Layer &layer)>;
void GisRegisterLegendSubLayers(const TGIS_LegendSubLayers &lister);

// Whether a section shows an area, line, marker or label entry in the legend.
bool GisSectionShowsLegend(const TGIS_ParamsSectionVector &section);
// Whether the legend lists an entry of a layer's style sections: some visible section shows a
// legend entry (vector sections: area, line, marker or label; pixel sections: their switch).
bool GisLayerHasLegendEntries(const TGIS_Layer &layer);

// The legend's lines for a viewer, top first.
std::vector<TGIS_LegendItem> GisLegendItems(const TGIS_ViewerBase &viewer, const TGIS_LegendOptions &options);
// The same for a list of layers, top first, that need not be a viewer's (layers that are not
// drawn but stand in the legend for others).
std::vector<TGIS_LegendItem> GisLegendItems(const std::vector<TGIS_Layer *> &layers, const TGIS_LegendOptions &options);

// Draws the swatch of a vector section into rect (painter units; the section's pixel sizes are
// base units) with the map's drawing of shapes: an area, a line across, a marker in the middle
// and a label sample, for each part that shows in the legend. Sizes from fields draw at a fixed
// middle size; what is larger than the swatch is cut to it.
void GisDrawLegendSwatch(QPainter &painter, const QRectF &rect, const TGIS_Layer &layer,
                         const TGIS_ParamsSectionVector &section);

class TGIS_LegendLayout {
public:
  struct Row {
    TGIS_LegendItem Item;
    QRectF Rect;     // the whole line
    QRectF Box;      // the expand box; empty when the line has none
    QRectF Swatch;   // empty for lines without a swatch
    QRectF Text;
  };
  // Lays the lines out from (0, 0), in base units. The font's size is taken in points; layer
  // captions are drawn bold.
  TGIS_LegendLayout(std::vector<TGIS_LegendItem> items, const QFont &font, bool expandBoxes);

  const std::vector<Row> &Rows() const { return rows_; }
  // The size of all lines with their margins.
  QSizeF Size() const { return size_; }
  // The line under a point (base units), or -1.
  int RowAt(const QPointF &point) const;

  // What a drawing marks: the line of a selected layer in the highlight colours.
  struct Look {
    const TGIS_Layer *Selected = nullptr;
    QColor Text = Qt::black;
    QColor Highlight = QColor(0, 0, 128);
    QColor HighlightedText = Qt::white;
  };
  // Draws the lines into rect, the layout's origin at rect's top-left, at dpi; what does not
  // fit is cut at rect's bottom and right. The ground is left as it is.
  void Draw(QPainter &painter, const QRectF &rect, double dpi, const Look &look) const;
  void Draw(QPainter &painter, const QRectF &rect, double dpi) const { Draw(painter, rect, dpi, Look()); }

private:
  std::vector<Row> rows_;
  QSizeF size_;
  QFont font_;
  QFont bold_;
};

// A legend on a page, of a chosen list of layers (top first, not owned; they must outlive the
// printing), without expand boxes.
class TGIS_LegendPrint : public TGIS_Printable {
public:
  std::vector<TGIS_Layer *> Layers;
  QFont Font;
  void PrintTo(QPainter &painter, const QRectF &rect, double dpi) const override;
};
