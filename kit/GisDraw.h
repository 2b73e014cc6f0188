#pragma once
// The drawing contract of the map kit: what a layer gets when it draws into one frame, and how a
// layer class brings its own drawing.
//
// A frame is drawn by TGIS_Renderer (GisRenderer.h) for the window viewer, the bitmap viewer and
// image export alike. For each active layer, bottom first, the renderer asks the registry below
// for a draw job (GisCreateLayerDrawJob) and calls its Step until it reports done. Vector layers
// come with a built-in drawer; raster and web layers register theirs:
//
//   GisRegisterLayerDrawer(
//       [](const TGIS_Layer &l) { return dynamic_cast<const TGIS_LayerPixel *>(&l) != nullptr; },
//       [](TGIS_Layer &l, TGIS_DrawContext &ctx) { return std::make_unique<MyPixelJob>(l, ctx); });
//
// Threads and slicing: jobs run on the thread that owns the layers (the UI thread for the window
// viewer), a slice at a time, so the window stays responsive without sharing layer data with
// another thread. Between two slices the program may edit layers; a job must therefore not keep
// raw pointers to shapes across Step calls (use uids or the layer's loops, which survive edits),
// and must check ctx.Cancelled() now and then. A job that fetches data (web tiles) must not block:
// it draws what it holds and asks the layer's viewer for a repaint when more arrives. Vector
// layers that the built-in drawer takes and that have no paint-shape or label-position handler
// are drawn instead on worker threads, from a snapshot taken on the layer's thread (see
// GisRenderer.h); handlers and registered drawers always run on the layer's thread.
//
// Coordinates: ctx.Extent is the map extent of the whole frame in the viewer's system (ctx.CS);
// it matches ctx.PixelSize exactly (square pixels). A layer in another system converts its data
// to ctx.CS before drawing (GisLayerToViewer / GisViewerToLayer help).
#include "kit/GisTypes.h"

#include <QDeadlineTimer>
#include <QPointF>
#include <QSize>

#include <atomic>
#include <functional>
#include <memory>

class QPainter;
class TGIS_Layer;
class TGIS_Shape;
class TGIS_CSCoordinateSystem;
class TGIS_LabelAllocator;
class TGIS_ParamsSectionVector;

// The look of selected shapes.
struct TGIS_SelectionLook {
  bool OutlineOnly = true;
  int Width = 8;                                  // pixels
  int Transparency = 40;                          // opacity in percent, as layer Transparency
  TGIS_Color Color = TGIS_Color(0xFF000080u);     // navy
};

struct TGIS_DrawContext {
  QPainter *Painter = nullptr;
  TGIS_Extent Extent;                             // frame extent, viewer's system
  std::shared_ptr<TGIS_CSCoordinateSystem> CS;    // viewer's system; null = none
  QSize PixelSize;
  double DPI = 96;
  double Zoom = 1;                                // pixels per map unit
  double Scale = 0;                               // kit scale (1e-4 = 1:10 000)
  double MetersPerUnit = 1;                       // ground metres per map unit
  const std::atomic<bool> *Cancel = nullptr;
  TGIS_LabelAllocator *Labels = nullptr;          // labels of the frame, drawn after all layers
  TGIS_SelectionLook Selection;

  bool Cancelled() const { return Cancel && Cancel->load(std::memory_order_relaxed); }
  QPointF MapToScreen(const TGIS_Point &p) const {
    return {(p.X - Extent.XMin) * Zoom, (Extent.YMax - p.Y) * Zoom};
  }
  TGIS_Point ScreenToMap(const QPointF &p) const {
    return {Extent.XMin + p.x() / Zoom, Extent.YMax - p.y() / Zoom};
  }
  // Kit size units: a positive value is in twips (1/1440 inch), a negative one in pixels.
  double SizeToPixels(double kitSize) const {
    return kitSize >= 0 ? kitSize * DPI / 1440.0 : -kitSize;
  }
  double PointsToPixels(double pt) const { return pt * DPI / 72.0; }
  double MetersToPixels(double m) const { return MetersPerUnit > 0 ? m / MetersPerUnit * Zoom : 0; }
};

// One layer's drawing within one frame.
class TGIS_LayerDrawJob {
public:
  virtual ~TGIS_LayerDrawJob() = default;
  // Draws until the layer is done (true) or the deadline has passed (false, call again).
  virtual bool Step(TGIS_DrawContext &ctx, const QDeadlineTimer &deadline) = 0;
};

using TGIS_LayerDrawerAccepts = std::function<bool(const TGIS_Layer &layer)>;
using TGIS_LayerDrawerFactory =
    std::function<std::unique_ptr<TGIS_LayerDrawJob>(TGIS_Layer &layer, TGIS_DrawContext &ctx)>;

// Registers a drawer; the one registered last that accepts a layer draws it. Vector layers have a
// built-in drawer that a registration may override. Register at program start (not thread-safe
// against drawing).
void GisRegisterLayerDrawer(TGIS_LayerDrawerAccepts accepts, TGIS_LayerDrawerFactory factory);
// The job that draws a layer in a frame; null when no drawer takes the layer.
std::unique_ptr<TGIS_LayerDrawJob> GisCreateLayerDrawJob(TGIS_Layer &layer, TGIS_DrawContext &ctx);

// Conversions between a layer's system and the frame's; identity when either is none or they
// are the same system. Points that cannot be converted give false.
bool GisLayerToViewer(const TGIS_Layer &layer, const TGIS_DrawContext &ctx, const TGIS_Point &in,
                      TGIS_Point &out);
TGIS_Extent GisViewerToLayer(const TGIS_Layer &layer, const TGIS_DrawContext &ctx,
                             const TGIS_Extent &extent);

// While a vector layer draws, its paint-shape and label-position handlers reach the frame here:
// the context (painter and transforms) or null outside drawing, and the default drawing of a
// shape with its own parameters or the section being drawn. GisDrawShape gives false outside
// drawing.
TGIS_DrawContext *GisCurrentDrawContext();
bool GisDrawShape(TGIS_Shape &shape);
bool GisDrawShape(TGIS_Shape &shape, const TGIS_ParamsSectionVector &section);
