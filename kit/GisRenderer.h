#pragma once
// Drawing of frames: vector shapes drawn with style sections (GisParams.h), the built-in vector
// drawer, and TGIS_Renderer, which draws a list of layers into an image (or onto a painter, for
// printed pages) a slice at a time.
//
// Threads: a vector layer that holds its rows in memory and has no paint-shape or label-position
// handler (and no drawer of its own) is drawn on a worker thread, from a snapshot of the layer
// taken when its turn comes; small layers next to each other share one task and one image, a
// large or not opaque one has an image of its own. The other layers draw on the renderer's
// thread as before. The images and the other layers' drawing are put together in the layers'
// order, and the labels of all layers, in that order too, last. Changes of a layer while it is
// drawn do not reach the frame being drawn.
//
// Vector layers draw every visible style section in order (copies taken when the layer starts
// drawing), each over the shapes in the frame's extent that match the section's query, when the
// section's scale range holds the frame's scale; within a section a shape's own parameters
// replace the section's (unless the layer ignores them).
// Hidden and deleted shapes are skipped; selected ones get the selection look on top. A line or
// area whose extent on screen is smaller than its section's SmartSize is not drawn, nor labelled.
// Labels aligned Follow are laid along lines and polygon outlines (GisLabelFollow). A layer's
// Transparency (opacity percent) applies to the layer as a whole. Labels of all layers are
// collected while drawing and drawn last.
#include "kit/GisDraw.h"
#include "kit/GisLabels.h"
#include "kit/GisParams.h"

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

// A style size in pixels for a shape (which may be null when no field is used): a fixed value
// in kit units (see TGIS_DrawContext::SizeToPixels); a field value times the factor in metres on
// the ground, points or pixels. A field value that is negative is in points whatever the unit
// (its magnitude, times the factor only when the unit is points).
double GisSizePixels(const TGIS_ParamSize &size, const TGIS_DrawContext &ctx, const TGIS_Shape *shape);
// A style angle in radians (anticlockwise): a fixed value is in degrees, a field value times
// the factor in radians (or degrees for any other unit).
double GisAngleRadians(const TGIS_ParamSize &angle, const TGIS_Shape *shape);

// The section a shape draws with in place of the layer's: its own parameters, unless it has
// none or its layer ignores them (null then).
const TGIS_ParamsSectionVector *GisShapeSection(const TGIS_Shape &shape);

// Draws one shape with a section into a frame (points converted from the layer's system).
// Labels go to ctx.Labels when the section shows them. Selected shapes get the selection look.
void GisDrawShapeWith(TGIS_DrawContext &ctx, const TGIS_Layer &layer, TGIS_Shape &shape,
                      const TGIS_ParamsSectionVector &section);

// Draws frames: layers bottom first into an image, a slice at a time or to the end.
class TGIS_Renderer {
public:
  struct Frame {
    QImage *Image = nullptr;                      // the target, already sized; filled by Begin
    // Or a painter (a printer's or PDF page): the frame covers (0, 0, Size) in its present
    // coordinates, is clipped to that and drawn as vectors on the calling thread, a layer's
    // Transparency as painter opacity. The painter's state is given back when the frame ends.
    QPainter *Painter = nullptr;
    QSize Size;
    TGIS_Extent Extent;                           // matching the image's (or Size's) size
    std::shared_ptr<TGIS_CSCoordinateSystem> CS;
    double DPI = 96;
    double Scale = 0;
    double MetersPerUnit = 1;
    QColor Background = Qt::white;
    TGIS_SelectionLook Selection;
    // Threads that draw layers at once: 0 for one per core, 1 for all on the calling thread.
    int Threads = 0;
  };
  // Called when a layer's drawing throws; the frame goes on with the next layer.
  std::function<void(TGIS_Layer &layer, const QString &message)> OnPaintException;

  TGIS_Renderer();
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
  struct Slot;
  struct Sync;
  bool drawsLayer(TGIS_Layer &layer) const;
  void prepareAhead();
  bool composeParallel(Slot &slot, const QDeadlineTimer &deadline);
  void finishLayer();
  void endTarget();
  Frame frame_;
  std::vector<TGIS_Layer *> layers_;
  size_t index_ = 0;
  std::unique_ptr<QPainter> painter_;             // on Image
  QPainter *target_ = nullptr;                    // painter_ or the frame's Painter
  std::unique_ptr<QPainter> layerPainter_;
  QImage layerImage_;
  std::unique_ptr<TGIS_LayerDrawJob> job_;
  TGIS_DrawContext ctx_;
  TGIS_LabelAllocator labels_;
  std::atomic<bool> cancel_{false};
  bool busy_ = false;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::shared_ptr<Sync> sync_;
  int threads_ = 1;
  size_t ahead_ = 0;
};
