#pragma once
// Drawing of frames: the styles of vector shapes resolved for drawing, the built-in vector
// drawer, and TGIS_Renderer, which draws a list of layers into an image a slice at a time.
//
// Vector layers draw every visible style section in order, each over the shapes in the frame's
// extent that match the section's query and whose scale range holds the frame's scale; within a
// section a shape's own parameters replace the section's (unless the layer ignores them).
// Hidden and deleted shapes are skipped; selected ones get the selection look on top. A layer's
// Transparency (opacity percent) applies to the layer as a whole. Labels of all layers are
// collected while drawing and drawn last.
#include "GisDraw.h"
#include "GisLabels.h"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QString>

#include <memory>
#include <vector>

class TGIS_Layer;
class TGIS_LayerVector;
class TGIS_Shape;

// Pen style ordinals: Solid, Dash, Dot, DashDot, DashDotDot, Clear.
Qt::PenStyle GisPenStyle(int ordinal);
// Brush (pattern) ordinals: Solid, Clear, Horizontal, Vertical, FDiagonal, BDiagonal, Cross,
// DiagCross.
Qt::BrushStyle GisBrushStyle(int ordinal);

// A size as styles give it: kit units (positive twips, negative pixels), or a value read from a
// field of the shape times a factor in metres on the ground, points, pixels or radians
// ("FIELD:AnlDiam:1m", "FIELD:Size:-1pt", "FIELD:Rotation:1rad"). A stored field value that is
// negative is in points whatever the unit.
struct TGIS_DrawSize {
  enum class Unit { Kit, Metres, Points, Pixels, Radians };
  double Value = 0;
  Unit Units = Unit::Kit;
  QString Field;

  static TGIS_DrawSize Kit(double v) { return {v, Unit::Kit, {}}; }
  // Reads "123", "-2", "10m", "2pt", "3px", "1rad" and the "FIELD:<name>:<factor><unit>" form;
  // gives false for anything else.
  static bool FromText(const QString &text, TGIS_DrawSize &out);
  bool IsZero() const { return Field.isEmpty() && Value == 0; }
  // The size in pixels for a shape (which may be null when no field is used).
  double Pixels(const TGIS_DrawContext &ctx, const TGIS_Shape *shape) const;
  // An angle in radians (for rotations).
  double Radians(const TGIS_Shape *shape) const;
};

struct TGIS_DrawArea {
  TGIS_Color Color = TGIS_Color(0xFFC0C0C0u);
  int Pattern = 0;
  TGIS_Color OutlineColor = TGIS_Color(0xFF000000u);
  TGIS_Color OutlineBackColor = TGIS_Color(0x00000000u);  // behind hatched outlines
  TGIS_DrawSize OutlineWidth = TGIS_DrawSize::Kit(-1);
  int OutlineStyle = 0;
  QString Symbol;                                         // fill symbol, repeated
  TGIS_DrawSize SymbolSize = TGIS_DrawSize::Kit(-12);
  TGIS_DrawSize SymbolGap;
};

struct TGIS_DrawLine {
  TGIS_Color Color = TGIS_Color(0xFF000000u);
  TGIS_DrawSize Width = TGIS_DrawSize::Kit(-1);
  int Style = 0;
  TGIS_Color OutlineColor = TGIS_Color(0xFF000000u);
  TGIS_DrawSize OutlineWidth;                             // 0 = no outline
  int OutlineStyle = 0;
  QString Symbol;                                         // repeated along the line
  TGIS_DrawSize SymbolGap;
  TGIS_DrawSize SymbolRotate;
};

struct TGIS_DrawMarker {
  int Style = 0;
  TGIS_DrawSize Size = TGIS_DrawSize::Kit(-8);            // 0 draws no marker
  TGIS_Color Color = TGIS_Color(0xFFC0C0C0u);
  int Pattern = 0;
  TGIS_Color OutlineColor = TGIS_Color(0xFF000000u);
  TGIS_DrawSize OutlineWidth = TGIS_DrawSize::Kit(-1);
  QString Symbol;                                         // "font:code", SVG; wins over Style
  TGIS_DrawSize SymbolRotate;
};

// One style section, resolved for drawing.
struct TGIS_DrawStyle {
  bool Visible = true;
  QString Query;
  double MinScale = 0;          // kit scales; 0 = no limit
  double MaxScale = 0;
  TGIS_DrawArea Area;
  TGIS_DrawLine Line;
  TGIS_DrawMarker Marker;
  TGIS_DrawLabel Labels;
  // Whether the scale range holds a scale.
  bool InScale(double scale) const;
};

// The sections of a vector layer as the drawer sees them; the style module supplies them
// (GisStyles.cpp maps the layer's section list).
std::vector<TGIS_DrawStyle> GisLayerDrawStyles(const TGIS_LayerVector &layer);
// A shape's own parameters as a style, or false when it has none or its layer ignores them.
bool GisShapeDrawStyle(const TGIS_Shape &shape, TGIS_DrawStyle &style);

// Draws one shape with a style into a frame (points converted from the layer's system). Labels
// go to ctx.Labels when the style shows them. Selected shapes get the selection look.
void GisDrawShapeWith(TGIS_DrawContext &ctx, const TGIS_Layer &layer, TGIS_Shape &shape,
                      const TGIS_DrawStyle &style);

// Draws frames: layers bottom first into an image, a slice at a time or to the end.
class TGIS_Renderer {
public:
  struct Frame {
    QImage *Image = nullptr;                      // the target, already sized; filled by Begin
    TGIS_Extent Extent;                           // matching the image's size
    std::shared_ptr<TGIS_CSCoordinateSystem> CS;
    double DPI = 96;
    double Scale = 0;
    double MetersPerUnit = 1;
    QColor Background = Qt::white;
    TGIS_SelectionLook Selection;
  };
  // Called when a layer's drawing throws; the frame goes on with the next layer.
  std::function<void(TGIS_Layer &layer, const QString &message)> OnPaintException;

  // Starts a frame over layers (not owned; they must outlive the frame or be dropped by Cancel).
  void Begin(const Frame &frame, std::vector<TGIS_Layer *> layers);
  // Draws until done (true) or the deadline has passed (false).
  bool Step(const QDeadlineTimer &deadline);
  // Draws the whole frame at once.
  void Run();
  void Cancel();
  bool Busy() const { return busy_; }
  const Frame &CurrentFrame() const { return frame_; }
  ~TGIS_Renderer();

private:
  void finishLayer();
  Frame frame_;
  std::vector<TGIS_Layer *> layers_;
  size_t index_ = 0;
  std::unique_ptr<QPainter> painter_;
  std::unique_ptr<QPainter> layerPainter_;
  QImage layerImage_;
  std::unique_ptr<TGIS_LayerDrawJob> job_;
  TGIS_DrawContext ctx_;
  TGIS_LabelAllocator labels_;
  std::atomic<bool> cancel_{false};
  bool busy_ = false;
};
