/*
 * Draws the map in slices between window events and shows the last finished frame in the meantime.
 * Invalidate cancels the frame in progress and starts a timer; startFrame then begins a new one in
 * back_, and slice works on it until it is done and becomes frame_. Painting goes through compose,
 * which lays frame_ under the present view and adds uncached layers, the top layer and flashing
 * shapes. Lock and Unlock fold several changes into one redraw. The timers, images and renderer
 * are shared without any locking, so calls belong on the window's own thread.
 */
#include "kit/widgets/GisViewer.h"

#include "kit/GisCS.h"
#include "kit/GisLayer.h"
#include "kit/GisLayerVector.h"

#include <QDragEnterEvent>
#include <QGestureEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

// ---- TGIS_ViewerWnd

TGIS_ViewerWnd::TGIS_ViewerWnd(QWidget *parent)
    : QWidget(parent), topLayer_(std::make_unique<TGIS_LayerVector>()) {
  // Qt then does not clear the background, which obliges compose to fill the whole window.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Move events are wanted without a button held too, for OnMouseMove.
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
  connect(&flashTimer_, &QTimer::timeout, this, [this] {
    // update() only posts a repaint, so the paint sees the count already lowered below. Two
    // flashes start at 4 steps: shown at 3, hidden at 2, shown at 1, finished at 0.
    update();
    if (--flashSteps_ > 0) return;
    flashTimer_.stop();
    // Taken out before the next job starts, as startFlash overwrites flashDone_. It is called
    // last, so it may itself call Flash.
    std::function<void()> done = std::move(flashDone_);
    flashDone_ = nullptr;
    if (!flashQueue_.empty()) {
      FlashJob next = std::move(flashQueue_.front());
      flashQueue_.pop_front();
      startFlash(std::move(next));
    }
    if (done) done();
  });
  // Looks up OnPaintException at the time of the call, so a handler set or replaced later is used.
  renderer_.OnPaintException = [this](TGIS_Layer &layer, const QString &message) {
    if (OnPaintException) OnPaintException(layer, message);
  };
}

TGIS_ViewerWnd::~TGIS_ViewerWnd() {
  // A frame in progress may still hold the layers, so it ends before they are let go.
  renderer_.Cancel();
  for (TGIS_Layer *l : Layers()) l->SetViewer(nullptr);
}

double TGIS_ViewerWnd::PPI() const {
  const int dpi = logicalDpiX();
  return dpi > 0 ? dpi : 96;
}

void TGIS_ViewerWnd::SetMode(TGIS_ViewerMode mode) {
  mode_ = mode;
  // Drops a drag in progress, so releasing the button does not act on it in the new mode.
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
  // compose would otherwise go on showing the last frame of a map that has no content now.
  if (IsEmpty()) {
    frame_ = QImage();
    frameExtent_ = GisNoWorld();
  }
  Invalidate();
  emit LayersChanged();
}

void TGIS_ViewerWnd::viewChanged() {
  // Under a lock only the redraw waits; the handler and the signal still run for each change.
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
  // Starting a running timer restarts it, so a run of drag or wheel steps puts the frame off until
  // delayedUpdate_ milliseconds pass without one. Other changes start it as soon as events are
  // handled.
  schedule(interactive_ ? delayedUpdate_ : 0);
  interactive_ = false;
  update();
}

void TGIS_ViewerWnd::InvalidateExtent(const TGIS_Extent &extent) {
  // Frames are drawn whole; an extent outside the view needs nothing.
  if (!extent.IsEmpty() && !GisIsCommonExtent(extent, VisibleExtent())) return;
  Invalidate();
}

// Repaints over the existing frame without drawing the cached layers again. Under a lock the
// request is not kept for Unlock.
void TGIS_ViewerWnd::InvalidateTopmost() {
  if (lock_ > 0) return;
  update();
}

void TGIS_ViewerWnd::Lock() { ++lock_; }

// Locks nest, and the outermost Unlock makes up for the redraws held back. A surplus Unlock is
// ignored.
void TGIS_ViewerWnd::Unlock() {
  if (lock_ == 0) return;
  if (--lock_ == 0 && pending_) {
    pending_ = false;
    Invalidate();
  }
}

void TGIS_ViewerWnd::schedule(int delayMs) { startTimer_.start(delayMs); }

// Keeps the order of Layers() within a pass; uncached layers as a group come above the cached
// ones.
std::vector<TGIS_Layer *> TGIS_ViewerWnd::passLayers(bool cached) const {
  std::vector<TGIS_Layer *> out;
  for (TGIS_Layer *l : Layers())
    if (l->CachedPaint() == cached) out.push_back(l);
  return out;
}

void TGIS_ViewerWnd::beginFrame() {
  // FlushPaint also comes here while the timer is waiting; left running, it would draw the same
  // frame again.
  startTimer_.stop();
  // An image with no width or height would be null, and nothing could paint on it.
  const QSize s(std::max(1, width()), std::max(1, height()));
  back_ = QImage(s, QImage::Format_ARGB32_Premultiplied);
  // The frame is given the address of back_, so back_ must not be replaced while the renderer
  // works on it.
  renderer_.Begin(MakeFrame(&back_, VisibleExtent(), PPI()), passLayers(true));
  frameClock_.start();
}

void TGIS_ViewerWnd::startFrame() {
  beginFrame();
  slice();
}

void TGIS_ViewerWnd::slice() {
  // The frame may have been cancelled after this call was scheduled.
  if (!renderer_.Busy()) return;
  inSlice_ = true;
  const bool done = renderer_.Step(QDeadlineTimer(30));
  inSlice_ = false;
  if (done) {
    frame_ = back_;
    // Kept with the image so that compose can place it correctly after the view has moved on.
    frameExtent_ = renderer_.CurrentFrame().Extent;
    back_ = QImage();
    update();
    emit FrameDrawn();
    return;
  }
  // Frames quicker than progressiveUpdate_ appear in one go; slower ones show their progress after
  // each slice.
  if (frameClock_.elapsed() >= progressiveUpdate_) update();
  // A zero delay goes back to the event loop first, so input is handled between slices.
  sliceTimer_.start(0);
}

// Finishes the frame at once instead of in slices: a waiting one is begun now, a running one is
// run to its end. With neither, or under a lock, nothing happens.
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
    emit FrameDrawn();
  }
}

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
      // With no deadline a single step draws the whole layer.
      job->Step(ctx, QDeadlineTimer(QDeadlineTimer::Forever));
    } catch (const Exception &) {
      // A broken overlay must not stop the map from painting.
    }
    painter.restore();
  }
  // Labels are gathered during the step and drawn last, so they lie above the layer's shapes.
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
    // A temporary layer with the shape's extent and its layer's coordinate system lets
    // LayerProjectedExtent do the conversion. A shape without a layer is taken to be in the map's
    // system already.
    TGIS_LayerVector tmp;
    tmp.SetExtent(e);
    tmp.SetCS(l->CS());
    e = LayerProjectedExtent(tmp);
  }
  InvalidateExtent(e);
}

void TGIS_ViewerWnd::Flash(const TGIS_Shape &shape, int times, int delayMs, std::function<void()> done) {
  // With nothing to flash the callback still runs, at once, so a caller can rely on it.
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
  // Copied into the handler, so the flash keeps this colour if the selection's look changes
  // meanwhile.
  const TGIS_Color c = SelectionLook().Color;
  job.Layer->PaintShapeEvent = [c](TGIS_Shape &s) {
    TGIS_ParamsSectionVector st;
    st.Area.Color = st.Line.Color = st.Marker.Color = st.Area.OutlineColor = c;
    st.Line.Width = -3;
    st.Marker.Size = -12;
    GisDrawShape(s, st);
  };
  // One hidden and one shown step for each flash, so 3 flashes take 6 steps.
  job.Steps = 2 * times;
  job.DelayMs = std::max(1, delayMs);
  job.Done = std::move(done);
  // A flash in progress is not cut short; the new one waits its turn.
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

void TGIS_ViewerWnd::compose(QPainter &p, const QRect &target) {
  p.fillRect(target, Qt::white);
  if (!frame_.isNull() && !frameExtent_.IsEmpty()) {
    // The last frame, moved and scaled to the present view.
    const QPointF a = MapToScreenF(GisPoint(frameExtent_.XMin, frameExtent_.YMax));
    // Map Y grows upwards and screen Y downwards, so XMin and YMax give the top left corner and
    // XMax and YMin the bottom right.
    const QPointF b = MapToScreenF(GisPoint(frameExtent_.XMax, frameExtent_.YMin));
    p.drawImage(QRectF(a, b), frame_);
  }
  if (renderer_.Busy() && !back_.isNull() && frameClock_.isValid() && frameClock_.elapsed() >= progressiveUpdate_) {
    // The unfinished frame belongs to the present view, so it is drawn unscaled over the stretched
    // old one.
    p.drawImage(0, 0, back_);
  }
  // The order sets what covers what: uncached layers, then the handler's drawing, then the top
  // layer and the flash.
  drawUncached(p);
  if (OnAfterPaint) OnAfterPaint(*this, p);
  drawTop(p);
}

void TGIS_ViewerWnd::drawUncached(QPainter &p) {
  std::vector<TGIS_Layer *> layers = passLayers(false);
  if (layers.empty()) return;
  QImage overlay(QSize(std::max(1, width()), std::max(1, height())), QImage::Format_ARGB32_Premultiplied);
  TGIS_Renderer::Frame f = MakeFrame(&overlay, VisibleExtent(), PPI());
  f.Background = Qt::transparent;
  // A renderer of its own leaves the frame in progress in renderer_ untouched by a repaint.
  TGIS_Renderer r;
  r.OnPaintException = renderer_.OnPaintException;
  r.Begin(f, std::move(layers));
  // Put back to its former value afterwards, so a flag that was already set stays set.
  const bool was = inSlice_;
  inSlice_ = true;
  r.Run();
  inSlice_ = was;
  p.drawImage(0, 0, overlay);
}

// Composes the picture as a repaint would, but without OnBeforePaint and the dashed zoom
// rectangle. Under a lock FlushPaint does nothing, so the last finished frame is used.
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

void TGIS_ViewerWnd::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  viewChanged();
}

void TGIS_ViewerWnd::mousePressEvent(QMouseEvent *e) {
  const QPoint pos = e->position().toPoint();
  // The handler runs first, so a mode it sets here already applies to this press.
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
  if (!gesture_) return;
  if (mode_ == TGIS_ViewerMode::Drag) {
    const QPoint d = pos - gestureLast_;
    gestureLast_ = pos;
    if (!d.isNull()) {
      // Set before the view moves, as the next Invalidate reads and clears it.
      interactive_ = true;
      // The centre moves against the mouse so that the map follows it. At a zoom of 0.5 pixels per
      // unit, 10 pixels to the right move the centre 20 units to the left; Y has the other sign
      // because screen Y grows downwards.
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
    // A movement of up to 3 pixels both ways still counts as a click.
    const bool dragged = std::abs(pos.x() - gestureStart_.x()) > 3 || std::abs(pos.y() - gestureStart_.y()) > 3;
    // Both corners are converted before the view changes, which would shift their map positions.
    const TGIS_Point a = ScreenToMap(gestureStart_), b = ScreenToMap(pos);
    const TGIS_Extent dragExtent{std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
    if (mode_ == TGIS_ViewerMode::Drag) {
      // What is left since the last move event. It is not marked interactive, so its redraw is not
      // delayed.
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
        // Dragging up and to the left zooms out by the larger share of the window: 200 of 800
        // pixels across and 60 of 600 down give 0.25, so a zoom of 2 becomes 0.5.
        const double f = std::max(double(std::abs(pos.x() - gestureStart_.x())) / std::max(1, width()),
                                  double(std::abs(pos.y() - gestureStart_.y())) / std::max(1, height()));
        const TGIS_Point c = dragExtent.Center();
        // Centre and zoom change together, with one redraw.
        Lock();
        SetCenter(c);
        SetZoom(Zoom() * f);
        Unlock();
      } else {
        SetVisibleExtent(dragExtent);
      }
    }
    gesture_ = false;
    update();
  }
  if (OnMouseUp) OnMouseUp(*this, e->button(), e->modifiers(), pos.x(), pos.y());
}

void TGIS_ViewerWnd::wheelEvent(QWheelEvent *e) {
  const QPoint pos = e->position().toPoint();
  const int delta = e->angleDelta().y();
  bool handled = false;
  if (OnMouseWheel) OnMouseWheel(*this, delta, pos, handled);
  if (!handled && !IsEmpty() && delta != 0) {
    interactive_ = true;
    // The two factors are inverses, so a step in and a step out give the same zoom again.
    ZoomBy(delta > 0 ? 1.5 : 2.0 / 3.0, pos);
  }
  e->accept();
}

void TGIS_ViewerWnd::keyPressEvent(QKeyEvent *e) {
  if (OnKeyDown) OnKeyDown(*this, e->key(), e->modifiers());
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
  // Without this acceptance Qt sends no drop event to the window.
  if (OnDropFiles && e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void TGIS_ViewerWnd::dropEvent(QDropEvent *e) {
  QStringList files;
  for (const QUrl &u : e->mimeData()->urls())
    if (u.isLocalFile()) files << u.toLocalFile();
  if (OnDropFiles && !files.isEmpty()) {
    OnDropFiles(*this, files, e->position().toPoint());
    e->acceptProposedAction();
  }
}
