/*
 * Keeps an ordered list of map layers and a view made of a centre and a zoom, and paints them into
 * a Qt widget. The base class does the list, reference system and coordinate arithmetic, and
 * reports changes through virtual hooks; the window class turns those hooks into scheduled
 * repaints. A change cancels the running frame and restarts a timer, whose frame is then drawn
 * into a back image in short slices and becomes the kept frame when complete. Each paint composes
 * that kept frame, the uncached layers and the top overlays, so the window can follow the mouse
 * before a new frame is ready. Work on the layer list must cancel the renderer before a layer is
 * freed, which the detach hook does.
 */
#include "GisViewer.h"

#include "GisCS.h"
#include "GisLayer.h"
#include "GisLayerVector.h"

#include <QDragEnterEvent>
#include <QGestureEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kMetersPerDegree = 111319.49079327357;  // at the equator
constexpr double kMetersPerInch = 0.0254;

bool sameName(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }
} // namespace

// ---- TGIS_ViewerBase

TGIS_ViewerBase::TGIS_ViewerBase(bool ownsLayers) : ownsLayers_(ownsLayers), cs_(TGIS_CSFactory::None()) {}

TGIS_ViewerBase::~TGIS_ViewerBase() {
  // Subclass hooks are gone by now; free what we own directly.
  if (ownsLayers_)
    for (TGIS_Layer *l : layers_) delete l;
}

// All refusals come before the list is touched, and Open runs before push_back, so an exception
// from any of them leaves the list as it was and the layer with the caller.
TGIS_Layer *TGIS_ViewerBase::Add(TGIS_Layer *layer) {
  if (!layer) throw EGIS_ViewerException(QStringLiteral("No layer to add"));
  if (IndexOf(layer) >= 0) throw EGIS_ViewerException(QStringLiteral("The layer is already in the map: ") + layer->Name());
  if (Get(layer->Name()))
    throw EGIS_ViewerException(QStringLiteral("A layer of this name is already in the map: ") + layer->Name());
  checkAttach(*layer);
  if (layer->Active() && !layer->IsOpened()) layer->Open();
  // Taken before push_back, since afterwards the list is never empty.
  const bool first = layers_.empty();
  layers_.push_back(layer);
  layerAttached(*layer);
  if (first) {
    const TGIS_Extent e = Extent();
    if (!e.IsEmpty()) SetVisibleExtent(e);
  }
  layersChanged();
  return layer;
}

TGIS_Layer *TGIS_ViewerBase::Get(const QString &name) const {
  for (TGIS_Layer *l : layers_)
    if (sameName(l->Name(), name)) return l;
  return nullptr;
}

int TGIS_ViewerBase::IndexOf(const TGIS_Layer *layer) const {
  auto it = std::find(layers_.begin(), layers_.end(), layer);
  return it == layers_.end() ? -1 : int(it - layers_.begin());
}

// Takes the layer out of the list first, then runs the hook while the layer still exists, and
// frees it last. Callers send layersChanged themselves, so that removing several layers notifies
// once.
void TGIS_ViewerBase::detach(size_t index, bool free) {
  TGIS_Layer *l = layers_[index];
  layers_.erase(layers_.begin() + long(index));
  layerDetached(*l);
  if (free) delete l;
}

bool TGIS_ViewerBase::Delete(const QString &name) {
  TGIS_Layer *l = Get(name);
  if (!l) return false;
  detach(size_t(IndexOf(l)), ownsLayers_);
  layersChanged();
  return true;
}

// In a viewer that does not own its layers the layer is still taken out, but the result is null
// because there is no ownership to hand over.
std::unique_ptr<TGIS_Layer> TGIS_ViewerBase::Remove(TGIS_Layer *layer) {
  const int i = IndexOf(layer);
  if (i < 0) return nullptr;
  detach(size_t(i), false);
  layersChanged();
  return ownsLayers_ ? std::unique_ptr<TGIS_Layer>(layer) : nullptr;
}

void TGIS_ViewerBase::Move(TGIS_Layer *layer, int index) {
  const int from = IndexOf(layer);
  if (from < 0) return;
  // The clamped index is the layer's final position, valid even after the erase has shortened the
  // list: with A, B, C, moving A to 2 leaves B, C and inserts at the end, giving B, C, A.
  const int to = std::clamp(index, 0, Count() - 1);
  if (from == to) return;
  layers_.erase(layers_.begin() + from);
  layers_.insert(layers_.begin() + to, layer);
  layersChanged();
}

// Detaches from the top down so that no remaining layer has to shift, and notifies once at the
// end.
void TGIS_ViewerBase::Close() {
  if (layers_.empty()) return;
  while (!layers_.empty()) detach(layers_.size() - 1, ownsLayers_);
  layersChanged();
}

void TGIS_ViewerBase::SetCS(std::shared_ptr<TGIS_CSCoordinateSystem> cs) {
  if (!cs) cs = TGIS_CSFactory::None();
  // Compares pointers, not definitions: an equal system held by another object still goes through
  // the conversion.
  if (cs == cs_) return;
  // Must be read before cs_ changes, because these coordinates belong to the old system.
  const TGIS_Extent visible = VisibleExtent();
  const auto old = cs_;
  cs_ = std::move(cs);
  if (!layers_.empty() && !old->IsNone() && !cs_->IsNone() && !old->Error() && !cs_->Error()) {
    TGIS_Extent e;
    try {
      e = old->ExtentToCS(*cs_, visible);
    } catch (const Exception &) {
      // cs_ is already the new system here, so Extent() gives the layers' union in it as a
      // fallback view.
      e = Extent();
    }
    if (!e.IsEmpty() && !GisIsWholeWorld(e)) SetVisibleExtent(e);
  }
  // Needed even after SetVisibleExtent, which is skipped or returns early when there is no usable
  // extent.
  viewChanged();
}

void TGIS_ViewerBase::SetCSByEPSG(int epsg) { SetCS(TGIS_CSFactory::ByEPSG(epsg)); }

// One factor serves all latitudes, so the scale of a map in degrees is that of the equator.
double TGIS_ViewerBase::MetersPerUnit() const {
  return cs_ && cs_->IsGeographic() ? kMetersPerDegree : 1.0;
}

// Returns the extent unchanged when either side has no usable system or both are the same. A
// failed conversion gives an empty extent instead of an exception, so one bad layer does not stop
// Extent().
TGIS_Extent TGIS_ViewerBase::LayerProjectedExtent(const TGIS_Layer &layer) const {
  const TGIS_Extent e = layer.Extent();
  const auto &lcs = layer.CS();
  if (e.IsEmpty() || !lcs || lcs->IsNone() || lcs->Error() || cs_->IsNone() || cs_->Error() || lcs == cs_ ||
      lcs->IsSame(*cs_))
    return e;
  try {
    return lcs->ExtentToCS(*cs_, e);
  } catch (const Exception &) {
    return GisNoWorld();
  }
}

TGIS_Extent TGIS_ViewerBase::Extent() const {
  TGIS_Extent e = GisNoWorld();
  for (const TGIS_Layer *l : layers_) {
    const TGIS_Extent le = LayerProjectedExtent(*l);
    // A layer that claims the whole world would swamp the union and make the full view useless, so
    // it is left out.
    if (!GisIsWholeWorld(le)) e = GisMaxExtent(e, le);
  }
  return e;
}

// Half the client size divided by the zoom, on either side of the centre: 800 x 600 pixels at zoom
// 2 show 400 x 300 map units. A side of 0 pixels counts as 1, so the extent keeps some width and
// height.
TGIS_Extent TGIS_ViewerBase::VisibleExtent() const {
  const QSize s = ClientSize();
  const double hw = std::max(1, s.width()) / 2.0 / zoom_;
  const double hh = std::max(1, s.height()) / 2.0 / zoom_;
  return {centre_.X - hw, centre_.Y - hh, centre_.X + hw, centre_.Y + hh};
}

void TGIS_ViewerBase::SetVisibleExtent(const TGIS_Extent &extent) {
  if (extent.IsEmpty() || GisIsWholeWorld(extent)) return;
  const QSize s = ClientSize();
  const double w = std::max(1, s.width()), h = std::max(1, s.height());
  double z;
  if (extent.Width() <= 0 && extent.Height() <= 0) {
    z = zoom_;  // a point: keep the zoom, centre on it
  } else if (extent.Width() <= 0) {
    z = h / extent.Height();
  } else if (extent.Height() <= 0) {
    z = w / extent.Width();
  } else {
    // The smaller ratio makes both sides fit: 100 x 100 units in 800 x 600 pixels give min(8, 6) =
    // 6, and the width then shows more than was asked for.
    z = std::min(w / extent.Width(), h / extent.Height());
  }
  // Written as a negation so that NaN is rejected as well.
  if (!(z > 0) || !std::isfinite(z)) return;
  zoom_ = z;
  centre_ = extent.Center();
  viewChanged();
}

void TGIS_ViewerBase::FullExtent() { SetVisibleExtent(Extent()); }

void TGIS_ViewerBase::SetZoom(double zoom) {
  if (!(zoom > 0) || !std::isfinite(zoom) || zoom == zoom_) return;
  zoom_ = zoom;
  viewChanged();
}

void TGIS_ViewerBase::ZoomBy(double factor, const QPoint &pixel) {
  if (!(factor > 0) || !std::isfinite(factor)) return;
  const TGIS_Point p = ScreenToMap(pixel);
  zoom_ *= factor;
  // Moves the centre towards the fixed point so that its pixel offset stays the same. With the
  // centre at 0, the point at 10 and factor 2, the new centre is 5: the distance halves while the
  // pixels per unit double.
  centre_ = {p.X + (centre_.X - p.X) / factor, p.Y + (centre_.Y - p.Y) / factor};
  viewChanged();
}

void TGIS_ViewerBase::SetCenter(const TGIS_Point &point) {
  if (point == centre_) return;
  centre_ = point;
  viewChanged();
}

// At zoom 1 in metres and 96 DPI a pixel is 0.0254 / 96 m wide and covers 1 m, which gives about
// 1:3 780.
double TGIS_ViewerBase::Scale() const {
  if (layers_.empty()) return 0;
  // Ground metres per pixel against the size of a pixel on the screen.
  return (kMetersPerInch / PPI()) / (MetersPerUnit() / zoom_);
}

// Solves the formula of Scale() for the zoom, and so also works on an empty map, where Scale()
// reports 0. At 96 DPI in metres, 1:10 000 gives a zoom of about 0.378.
void TGIS_ViewerBase::SetScale(double scale) {
  if (!(scale > 0) || !std::isfinite(scale)) return;
  SetZoom(scale * MetersPerUnit() * PPI() / kMetersPerInch);
}

QString TGIS_ViewerBase::ScaleAsText() const {
  const double s = Scale();
  if (s <= 0) return {};
  const qint64 denominator = qint64(std::llround(1.0 / s));
  QString digits = QString::number(denominator);
  // Works from the right, so an inserted blank does not shift the places still to come: 1234567
  // becomes "1234 567", then "1 234 567".
  for (int i = int(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(' '));
  return QStringLiteral("1:") + digits;
}

// Map y grows upwards and screen y downwards, hence the reversed difference for y. ScreenToMap is
// the exact inverse and must use the same client size rule.
QPointF TGIS_ViewerBase::MapToScreenF(const TGIS_Point &p) const {
  const QSize s = ClientSize();
  return {(p.X - centre_.X) * zoom_ + std::max(1, s.width()) / 2.0,
          (centre_.Y - p.Y) * zoom_ + std::max(1, s.height()) / 2.0};
}

QPoint TGIS_ViewerBase::MapToScreen(const TGIS_Point &point) const {
  const QPointF f = MapToScreenF(point);
  return {int(std::lround(f.x())), int(std::lround(f.y()))};
}

TGIS_Point TGIS_ViewerBase::ScreenToMap(const QPointF &px) const {
  const QSize s = ClientSize();
  return {centre_.X + (px.x() - std::max(1, s.width()) / 2.0) / zoom_,
          centre_.Y - (px.y() - std::max(1, s.height()) / 2.0) / zoom_};
}

QRect TGIS_ViewerBase::MapToScreenRect(const TGIS_Extent &e) const {
  if (e.IsEmpty()) return {};
  const QPoint a = MapToScreen(GisPoint(e.XMin, e.YMax));
  const QPoint b = MapToScreen(GisPoint(e.XMax, e.YMin));
  // The two-point QRect includes both corner pixels.
  return QRect(a, b);
}

TGIS_Extent TGIS_ViewerBase::ScreenToMapRect(const QRect &r) const {
  // QRect's right() and bottom() name the last pixel inside, so 1 is added to reach its outer
  // edge; a rectangle 10 pixels wide thus covers 10 pixels of ground.
  const TGIS_Point a = ScreenToMap(QPointF(r.left(), r.bottom() + 1));
  const TGIS_Point b = ScreenToMap(QPointF(r.right() + 1, r.top()));
  return {std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
}

// The frame keeps the bare image pointer, so the image must outlive the drawing.
TGIS_Renderer::Frame TGIS_ViewerBase::MakeFrame(QImage *image, const TGIS_Extent &extent, double dpi) const {
  TGIS_Renderer::Frame f;
  f.Image = image;
  f.Extent = extent;
  f.CS = cs_;
  f.DPI = dpi;
  f.MetersPerUnit = MetersPerUnit();
  // The zoom comes from the target image, not the window, so an image of another size gets its own
  // scale. An extent without width falls back to the view's zoom.
  const double zoom = extent.Width() > 0 ? image->width() / extent.Width() : zoom_;
  f.Scale = layers_.empty() ? 0 : (kMetersPerInch / dpi) / (f.MetersPerUnit / zoom);
  f.Selection = selection_;
  return f;
}

// ---- TGIS_ViewerWnd

TGIS_ViewerWnd::TGIS_ViewerWnd(QWidget *parent)
    : QWidget(parent), TGIS_ViewerBase(true), topLayer_(std::make_unique<TGIS_LayerVector>()) {
  // Tells Qt not to erase the background; compose therefore has to fill the whole widget itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, moves would arrive only while a button is held.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);
  grabGesture(Qt::PanGesture);
  topLayer_->SetName(QStringLiteral("$TopLayer"));
  topLayer_->Open();
  startTimer_.setSingleShot(true);
  sliceTimer_.setSingleShot(true);
  connect(&startTimer_, &QTimer::timeout, this, [this] { startFrame(); });
  connect(&sliceTimer_, &QTimer::timeout, this, [this] { slice(); });
  // Unlike the other two, this timer repeats, one step per tick, until the step count reaches 0.
  // The update() only queues a paint, which then sees the new count.
  connect(&flashTimer_, &QTimer::timeout, this, [this] {
    update();
    if (--flashSteps_ > 0) return;
    flashTimer_.stop();
    // Moved out first because startFlash overwrites flashDone_. The callback runs last, when the
    // next queued flash is already active, so a flash it asks for is queued behind that one.
    std::function<void()> done = std::move(flashDone_);
    flashDone_ = nullptr;
    if (!flashQueue_.empty()) {
      FlashJob next = std::move(flashQueue_.front());
      flashQueue_.pop_front();
      startFlash(std::move(next));
    }
    if (done) done();
  });
  // Looks up the viewer's handler at the time of the error, so a handler set later than
  // construction is still reached.
  renderer_.OnPaintException = [this](TGIS_Layer &layer, const QString &message) {
    if (OnPaintException) OnPaintException(layer, message);
  };
}

// The base destructor frees the layers after this class's members are gone, so drawing is stopped
// and the back pointers are cleared while everything still exists.
TGIS_ViewerWnd::~TGIS_ViewerWnd() {
  renderer_.Cancel();
  for (TGIS_Layer *l : Layers()) l->SetViewer(nullptr);
}

double TGIS_ViewerWnd::PPI() const {
  const int dpi = logicalDpiX();
  return dpi > 0 ? dpi : 96;
}

// Drops a gesture in progress, so its release no longer zooms or pans; the repaint removes a
// rubber band.
void TGIS_ViewerWnd::SetMode(TGIS_ViewerMode mode) {
  mode_ = mode;
  gesture_ = false;
  update();
}

QCursor TGIS_ViewerWnd::EditCursor() { return QCursor(Qt::CrossCursor); }

void TGIS_ViewerWnd::checkAttach(const TGIS_Layer &layer) const {
  // Each window viewer frees what it holds; two holding one layer would free it twice.
  if (layer.Viewer() && layer.Viewer() != this)
    throw EGIS_ViewerException(QStringLiteral("The layer belongs to another map: ") + layer.Name());
}

void TGIS_ViewerWnd::layerAttached(TGIS_Layer &layer) { layer.SetViewer(this); }

void TGIS_ViewerWnd::layerDetached(TGIS_Layer &layer) {
  // A frame in progress may hold the layer.
  renderer_.Cancel();
  if (layer.Viewer() == this) layer.SetViewer(nullptr);
}

void TGIS_ViewerWnd::layersChanged() {
  // The old frame would otherwise stay on the screen until the new, empty one is finished.
  if (IsEmpty()) {
    frame_ = QImage();
    frameExtent_ = GisNoWorld();
  }
  Invalidate();
  emit LayersChanged();
}

// The notifications go out even while the viewer is locked; only the drawing is deferred.
void TGIS_ViewerWnd::viewChanged() {
  Invalidate();
  if (OnVisibleExtentChange) OnVisibleExtentChange(*this);
  emit VisibleExtentChanged();
}

void TGIS_ViewerWnd::Invalidate() {
  if (lock_ > 0) {
    pending_ = true;
    return;
  }
  renderer_.Cancel();
  // Reads and then clears the interactive flag, so each mouse or wheel change must set it just
  // before it alters the view.
  schedule(interactive_ ? delayedUpdate_ : 0);
  interactive_ = false;
  update();
}

void TGIS_ViewerWnd::InvalidateExtent(const TGIS_Extent &extent) {
  // Frames are drawn whole; an extent outside the view needs nothing.
  if (!extent.IsEmpty() && !GisIsCommonExtent(extent, VisibleExtent())) return;
  Invalidate();
}

void TGIS_ViewerWnd::InvalidateTopmost() {
  if (lock_ > 0) return;
  // Only queues a paint: compose draws the uncached layers and the top layer again over the kept
  // frame.
  update();
}

void TGIS_ViewerWnd::Lock() { ++lock_; }

// Locks nest by count, so two calls of Lock need two of Unlock before the one collected redraw
// starts. An Unlock without a Lock is ignored.
void TGIS_ViewerWnd::Unlock() {
  if (lock_ == 0) return;
  if (--lock_ == 0 && pending_) {
    pending_ = false;
    Invalidate();
  }
}

// Starting a running timer restarts it, so a burst of changes ends in one frame. With delay 0 the
// frame still waits for the event loop.
void TGIS_ViewerWnd::schedule(int delayMs) { startTimer_.start(delayMs); }

std::vector<TGIS_Layer *> TGIS_ViewerWnd::passLayers(bool cached) const {
  std::vector<TGIS_Layer *> out;
  for (TGIS_Layer *l : Layers())
    if (l->CachedPaint() == cached) out.push_back(l);
  return out;
}

void TGIS_ViewerWnd::beginFrame() {
  // FlushPaint gets here with the timer still running; left active, it would draw the same frame a
  // second time.
  startTimer_.stop();
  const QSize s(std::max(1, width()), std::max(1, height()));
  back_ = QImage(s, QImage::Format_ARGB32_Premultiplied);
  // The renderer is given the address of back_, so back_ must not be replaced until the frame is
  // done or cancelled.
  renderer_.Begin(MakeFrame(&back_, VisibleExtent(), PPI()), passLayers(true));
  frameClock_.start();
}

void TGIS_ViewerWnd::startFrame() {
  beginFrame();
  slice();
}

void TGIS_ViewerWnd::slice() {
  // A slice timer already started may still fire after the frame was cancelled.
  if (!renderer_.Busy()) return;
  inSlice_ = true;
  const bool done = renderer_.Step(QDeadlineTimer(30));
  inSlice_ = false;
  if (done) {
    frame_ = back_;
    // The extent the frame was begun with, which compose needs in order to place the image in a
    // view that may have moved since.
    frameExtent_ = renderer_.CurrentFrame().Extent;
    back_ = QImage();
    update();
    return;
  }
  if (frameClock_.elapsed() >= progressiveUpdate_) update();
  // A delay of 0 goes back through the event loop, so input is handled between slices.
  sliceTimer_.start(0);
}

// Starts a frame that is only scheduled, then runs it to the end without slices. While locked it
// does nothing, and a grab then shows the last finished frame.
void TGIS_ViewerWnd::FlushPaint() {
  if (lock_ > 0) return;
  if (startTimer_.isActive()) beginFrame();
  if (renderer_.Busy()) {
    sliceTimer_.stop();
    inSlice_ = true;
    renderer_.Run();
    inSlice_ = false;
    frame_ = back_;
    frameExtent_ = renderer_.CurrentFrame().Extent;
    back_ = QImage();
  }
}

// Draws a small overlay layer at once instead of through the renderer. The labels have an
// allocator of their own, so they do not compete with the map's labels for room.
void TGIS_ViewerWnd::drawLayerNow(QPainter &painter, TGIS_LayerVector &layer) {
  TGIS_DrawContext ctx;
  ctx.Painter = &painter;
  ctx.Extent = VisibleExtent();
  ctx.CS = CS();
  ctx.PixelSize = ClientSize();
  ctx.DPI = PPI();
  ctx.Zoom = Zoom();
  ctx.Scale = Scale();
  ctx.MetersPerUnit = MetersPerUnit();
  ctx.Selection = SelectionLook();
  TGIS_LabelAllocator labels;
  ctx.Labels = &labels;
  if (auto job = GisCreateLayerDrawJob(layer, ctx)) {
    painter.save();
    try {
      // With no deadline, a single step is meant to finish the whole job.
      job->Step(ctx, QDeadlineTimer(QDeadlineTimer::Forever));
    } catch (const Exception &) {
      // A broken overlay must not stop the map from painting.
    }
    painter.restore();
  }
  labels.Draw(painter);
}

void TGIS_ViewerWnd::drawTop(QPainter &painter) {
  if (topLayer_->GetLastUid() > 0) drawLayerNow(painter, *topLayer_);
  // Flashing shows the shape on every other step.
  if (flashLayer_ && flashTimer_.isActive() && flashSteps_ % 2 == 1) drawLayerNow(painter, *flashLayer_);
}

void TGIS_ViewerWnd::InvalidateShape(const TGIS_Shape &shape) {
  TGIS_Extent e = shape.Extent();
  if (const TGIS_Layer *l = shape.Layer()) {
    // A temporary layer carries the shape's extent and system so that LayerProjectedExtent can
    // convert them. If that fails the extent is empty, and the whole map is redrawn.
    TGIS_LayerVector tmp;
    tmp.SetExtent(e);
    tmp.SetCS(l->CS());
    e = LayerProjectedExtent(tmp);
  }
  InvalidateExtent(e);
}

void TGIS_ViewerWnd::Flash(const TGIS_Shape &shape, int times, int delayMs, std::function<void()> done) {
  if (times <= 0 || shape.IsEmpty()) {
    if (done) done();
    return;
  }
  FlashJob job;
  job.Layer = std::make_unique<TGIS_LayerVector>();
  job.Layer->SetName(QStringLiteral("$Flash"));
  job.Layer->Build({}, GisNoWorld(), shape.ShapeType());
  if (shape.Layer()) job.Layer->SetCS(shape.Layer()->CS());
  job.Layer->AddShape(shape, false);
  // Captured by value, so a later change of the selection colour does not affect this flash.
  const TGIS_Color c = SelectionLook().Color;
  job.Layer->PaintShapeEvent = [c](TGIS_Shape &s) {
    TGIS_ParamsSectionVector st;
    st.Area.Color = st.Line.Color = st.Marker.Color = st.Area.OutlineColor = c;
    st.Line.Width = -3;
    st.Marker.Size = -12;
    GisDrawShape(s, st);
  };
  // One step hidden and one shown for each flash.
  job.Steps = 2 * times;
  job.DelayMs = std::max(1, delayMs);
  job.Done = std::move(done);
  if (flashTimer_.isActive()) flashQueue_.push_back(std::move(job));
  else startFlash(std::move(job));
}

void TGIS_ViewerWnd::startFlash(FlashJob job) {
  flashLayer_ = std::move(job.Layer);
  flashSteps_ = job.Steps;
  flashDone_ = std::move(job.Done);
  flashTimer_.start(job.DelayMs);
  update();
}

// The order is the stacking order: white, kept frame, partial frame, uncached layers,
// OnAfterPaint, then the top layer and the flash. Both paintEvent and GrabMap use it, so a copy
// matches the screen except for the rubber band.
void TGIS_ViewerWnd::compose(QPainter &p, const QRect &target) {
  p.fillRect(target, Qt::white);
  if (!frame_.isNull() && !frameExtent_.IsEmpty()) {
    // The last frame, moved and scaled to the present view.
    const QPointF a = MapToScreenF(GisPoint(frameExtent_.XMin, frameExtent_.YMax));
    const QPointF b = MapToScreenF(GisPoint(frameExtent_.XMax, frameExtent_.YMin));
    p.drawImage(QRectF(a, b), frame_);
  }
  if (renderer_.Busy() && !back_.isNull() && frameClock_.isValid() && frameClock_.elapsed() >= progressiveUpdate_) {
    p.drawImage(0, 0, back_);
  }
  drawUncached(p);
  if (OnAfterPaint) OnAfterPaint(*this, p);
  drawTop(p);
}

// Draws to completion on every paint, so the cost of these layers is paid each time. A second
// renderer is used because renderer_ may be in the middle of a frame, and the background is
// transparent so that the frame shows through.
void TGIS_ViewerWnd::drawUncached(QPainter &p) {
  std::vector<TGIS_Layer *> layers = passLayers(false);
  if (layers.empty()) return;
  QImage overlay(QSize(std::max(1, width()), std::max(1, height())), QImage::Format_ARGB32_Premultiplied);
  TGIS_Renderer::Frame f = MakeFrame(&overlay, VisibleExtent(), PPI());
  f.Background = Qt::transparent;
  TGIS_Renderer r;
  r.OnPaintException = renderer_.OnPaintException;
  r.Begin(f, std::move(layers));
  // Restored rather than set to false, so the flag stays right if this paint happens inside a
  // slice.
  const bool was = inSlice_;
  inSlice_ = true;
  r.Run();
  inSlice_ = was;
  p.drawImage(0, 0, overlay);
}

QImage TGIS_ViewerWnd::GrabMap() {
  FlushPaint();
  QImage img(QSize(std::max(1, width()), std::max(1, height())), QImage::Format_ARGB32_Premultiplied);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  compose(p, img.rect());
  p.end();
  return img;
}

QImage TGIS_ViewerWnd::GrabMap(const QRect &rect) { return GrabMap().copy(rect); }

bool TGIS_ViewerWnd::event(QEvent *e) {
  if (e->type() == QEvent::Gesture) {
    auto *g = static_cast<QGestureEvent *>(e);
    if (QGesture *pan = g->gesture(Qt::PanGesture)) {
      // The hot spot is in global screen coordinates. The gesture is only reported here; the view
      // does not move.
      if (OnGesture) OnGesture(*this, GIS_GESTURE_PAN, mapFromGlobal(pan->hotSpot()).toPoint());
      g->accept(pan);
      return true;
    }
  }
  return QWidget::event(e);
}

void TGIS_ViewerWnd::paintEvent(QPaintEvent *) {
  QPainter p(this);
  if (OnBeforePaint) OnBeforePaint(*this, p);
  p.setRenderHint(QPainter::Antialiasing);
  compose(p, rect());
  if (gesture_ && (mode_ == TGIS_ViewerMode::Zoom || mode_ == TGIS_ViewerMode::ZoomEx)) {
    p.setPen(QPen(Qt::black, 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(gestureStart_, gestureLast_).normalized());
  }
}

// Centre and zoom stay as they are, so a new size alone changes the visible extent.
void TGIS_ViewerWnd::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  viewChanged();
}

void TGIS_ViewerWnd::mousePressEvent(QMouseEvent *e) {
  const QPoint pos = e->position().toPoint();
  if (OnMouseDown) OnMouseDown(*this, e->button(), e->modifiers(), pos.x(), pos.y());
  if (e->button() != modeButton_) return;
  switch (mode_) {
  case TGIS_ViewerMode::Drag:
  case TGIS_ViewerMode::Zoom:
  case TGIS_ViewerMode::ZoomEx:
    gesture_ = true;
    gestureStart_ = gestureLast_ = pos;
    break;
  default: break;
  }
}

void TGIS_ViewerWnd::mouseMoveEvent(QMouseEvent *e) {
  const QPoint pos = e->position().toPoint();
  if (OnMouseMove) OnMouseMove(*this, e->button(), e->modifiers(), pos.x(), pos.y());
  // Tested after the handler, which may have ended the gesture by calling SetMode.
  if (!gesture_) return;
  if (mode_ == TGIS_ViewerMode::Drag) {
    const QPoint d = pos - gestureLast_;
    gestureLast_ = pos;
    if (!d.isNull()) {
      interactive_ = true;
      // The centre moves against the pointer: a drag of 10 pixels to the right at zoom 2 moves it
      // 5 units left. For y the sign turns, since map y grows upwards.
      SetCenter({Center().X - d.x() / Zoom(), Center().Y + d.y() / Zoom()});
    }
  } else {
    gestureLast_ = pos;
    update();
  }
}

void TGIS_ViewerWnd::mouseReleaseEvent(QMouseEvent *e) {
  const QPoint pos = e->position().toPoint();
  if (gesture_ && e->button() == modeButton_) {
    gesture_ = false;
    // Up to 3 pixels of movement on both axes still count as a click.
    const bool dragged = std::abs(pos.x() - gestureStart_.x()) > 3 || std::abs(pos.y() - gestureStart_.y()) > 3;
    // Converted before any branch changes the view, since the pixels refer to the view the user
    // dragged in.
    const TGIS_Point a = ScreenToMap(gestureStart_), b = ScreenToMap(pos);
    const TGIS_Extent dragExtent{std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
    if (mode_ == TGIS_ViewerMode::Drag) {
      const QPoint d = pos - gestureLast_;
      if (!d.isNull()) SetCenter({Center().X - d.x() / Zoom(), Center().Y + d.y() / Zoom()});
    } else if (mode_ == TGIS_ViewerMode::Zoom && !IsEmpty()) {
      if (dragged) {
        SetVisibleExtent(dragExtent);
      } else {
        ZoomBy(2, pos);
      }
    } else if (mode_ == TGIS_ViewerMode::ZoomEx && !IsEmpty() && dragged) {
      const bool outwards = pos.x() < gestureStart_.x() && pos.y() < gestureStart_.y();
      if (outwards) {
        // The larger share of the window becomes the zoom factor: 200 x 150 pixels in 800 x 600
        // give 0.25, so the former view is then drawn 200 pixels wide.
        const double f = std::max(double(std::abs(pos.x() - gestureStart_.x())) / std::max(1, width()),
                                  double(std::abs(pos.y() - gestureStart_.y())) / std::max(1, height()));
        const TGIS_Point c = dragExtent.Center();
        // Both setters ask for a redraw; the lock joins them into one.
        Lock();
        SetCenter(c);
        SetZoom(Zoom() * f);
        Unlock();
      } else {
        SetVisibleExtent(dragExtent);
      }
    }
    update();
  }
  // Called after the mode has acted, so the handler already sees the new view.
  if (OnMouseUp) OnMouseUp(*this, e->button(), e->modifiers(), pos.x(), pos.y());
}

void TGIS_ViewerWnd::wheelEvent(QWheelEvent *e) {
  const QPoint pos = e->position().toPoint();
  const int delta = e->angleDelta().y();
  bool handled = false;
  if (OnMouseWheel) OnMouseWheel(*this, delta, pos, handled);
  if (!handled && !IsEmpty() && delta != 0) {
    interactive_ = true;
    // The factors are reciprocal, so one turn forward and one back restore the zoom.
    ZoomBy(delta > 0 ? 1.5 : 2.0 / 3.0, pos);
  }
  // Keeps the wheel from also scrolling a parent widget.
  e->accept();
}

void TGIS_ViewerWnd::keyPressEvent(QKeyEvent *e) {
  if (OnKeyDown) OnKeyDown(*this, e->key(), e->modifiers());
  // The base handler ignores keys it does not use, so they travel on to the parent.
  QWidget::keyPressEvent(e);
}

void TGIS_ViewerWnd::keyReleaseEvent(QKeyEvent *e) {
  if (OnKeyUp) OnKeyUp(*this, e->key(), e->modifiers());
  QWidget::keyReleaseEvent(e);
}

void TGIS_ViewerWnd::enterEvent(QEnterEvent *e) {
  QWidget::enterEvent(e);
  if (OnMouseEnter) OnMouseEnter(*this);
}

void TGIS_ViewerWnd::dragEnterEvent(QDragEnterEvent *e) {
  // Without a handler the drag is not accepted, and Qt then sends no drop.
  if (OnDropFiles && e->mimeData()->hasUrls()) e->acceptProposedAction();
}

// Addresses that are not local files are dropped from the list; if none remain, the handler is not
// called and the drop is not accepted.
void TGIS_ViewerWnd::dropEvent(QDropEvent *e) {
  QStringList files;
  for (const QUrl &u : e->mimeData()->urls())
    if (u.isLocalFile()) files << u.toLocalFile();
  if (OnDropFiles && !files.isEmpty()) {
    OnDropFiles(*this, files, e->position().toPoint());
    e->acceptProposedAction();
  }
}
