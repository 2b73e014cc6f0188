#pragma once
// Map viewers: the layer list, reference system and view arithmetic shared by the window viewer
// (TGIS_ViewerWnd, a Qt widget) and the bitmap viewer without a window (GisViewerBmp.h).
//
// View: the viewer shows its centre at the middle of its client area at Zoom pixels per map
// unit; pixels are square. Screen coordinates have (0, 0) at the top-left corner of the client
// area, y downwards. Scale is a fraction of the ground (1e-4 = 1:10 000) from the zoom, the
// pixel density (DPI) and the ground metres of a map unit (degrees count 111 319.49 m); it is
// 0 for an empty map.
//
// Layers: the list is in drawing order (the first is drawn first, at the bottom). Names are
// unique within a viewer, compared without regard to case. A viewer that owns its layers (the
// window viewer) frees them on Delete and Close and when it is destroyed; Remove hands a layer
// back without freeing it.
//
// Reference system: the viewer's system (none by default) is the system of its extents and
// screen conversions; layers in another system are converted while drawing. A layer without a
// system, or either side being "none", is drawn as it is.
#include "GisDraw.h"
#include "GisRenderer.h"
#include "GisTypes.h"
#include "platform/Exception.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class TGIS_CSCoordinateSystem;
class TGIS_Layer;
class TGIS_LayerVector;
class TGIS_Shape;

class EGIS_ViewerException : public Exception {
public:
  using Exception::Exception;
};

class TGIS_ViewerBase {
public:
  explicit TGIS_ViewerBase(bool ownsLayers);
  virtual ~TGIS_ViewerBase();
  TGIS_ViewerBase(const TGIS_ViewerBase &) = delete;
  TGIS_ViewerBase &operator=(const TGIS_ViewerBase &) = delete;

  // ---- layers
  int Count() const { return int(layers_.size()); }
  TGIS_Layer *Items(int index) const { return layers_.at(size_t(index)); }
  const std::vector<TGIS_Layer *> &Layers() const { return layers_; }
  bool IsEmpty() const { return layers_.empty(); }
  bool OwnsLayers() const { return ownsLayers_; }
  // Appends a layer at the top. An active layer that is not open is opened first; a layer whose
  // name is already in the viewer is refused with EGIS_ViewerException. On success an owning
  // viewer takes the layer; when Add throws (refused, or Open failed) the caller keeps it.
  // A window viewer also refuses a layer that another window viewer holds.
  // The first layer of an empty viewer sets the visible extent to the full extent.
  TGIS_Layer *Add(TGIS_Layer *layer);
  template <class T>
  T *Add(std::unique_ptr<T> &&layer) {
    Add(static_cast<TGIS_Layer *>(layer.get()));
    return ownsLayers_ ? layer.release() : layer.get();
  }
  // The layer of a name (case-insensitive), or null.
  TGIS_Layer *Get(const QString &name) const;
  int IndexOf(const TGIS_Layer *layer) const;
  // Removes the layer of a name and, in an owning viewer, frees it. False when there is none.
  bool Delete(const QString &name);
  // Takes a layer out of the list without freeing it; the caller owns it from then on (the
  // pointer is null when the viewer does not hold it or does not own it).
  std::unique_ptr<TGIS_Layer> Remove(TGIS_Layer *layer);
  // Moves a layer to a position of the drawing order (clamped); Count() - 1 is the top.
  void Move(TGIS_Layer *layer, int index);
  void MoveToTop(TGIS_Layer *layer) { Move(layer, Count() - 1); }
  // Removes (and in an owning viewer frees) every layer; the system stays.
  void Close();

  // ---- reference system
  std::shared_ptr<TGIS_CSCoordinateSystem> CS() const { return cs_; }
  // Changes the system; the visible extent is converted so that the same ground stays in view.
  void SetCS(std::shared_ptr<TGIS_CSCoordinateSystem> cs);
  // 0 sets the "none" placeholder.
  void SetCSByEPSG(int epsg);
  double MetersPerUnit() const;

  // ---- extents and view
  // The union of the layers' extents in the viewer's system (empty for an empty map).
  TGIS_Extent Extent() const;
  // A layer's extent converted into the viewer's system.
  TGIS_Extent LayerProjectedExtent(const TGIS_Layer &layer) const;
  TGIS_Extent VisibleExtent() const;
  // Shows the whole of an extent, centred; ignored when it is empty.
  void SetVisibleExtent(const TGIS_Extent &extent);
  void FullExtent();
  double Zoom() const { return zoom_; }
  // Pixels per map unit; values that are not positive and finite are ignored.
  void SetZoom(double zoom);
  // Zooms by a factor (2 = in) keeping the map point under the pixel where it is.
  void ZoomBy(double factor, const QPoint &pixel);
  TGIS_Point Center() const { return centre_; }
  void SetCenter(const TGIS_Point &point);
  void Center(const TGIS_Point &point) { SetCenter(point); }
  double Scale() const;
  void SetScale(double scale);
  // "1:50 000" (blank as thousands separator); empty for an empty map.
  QString ScaleAsText() const;

  QPointF MapToScreenF(const TGIS_Point &point) const;
  QPoint MapToScreen(const TGIS_Point &point) const;
  TGIS_Point ScreenToMap(const QPointF &pixel) const;
  TGIS_Point ScreenToMap(const QPoint &pixel) const { return ScreenToMap(QPointF(pixel)); }
  QRect MapToScreenRect(const TGIS_Extent &extent) const;
  TGIS_Extent ScreenToMapRect(const QRect &rect) const;

  // The client area in pixels and its pixel density.
  virtual QSize ClientSize() const = 0;
  virtual double PPI() const = 0;

  // Selection look; Width in pixels, Transparency as opacity percent.
  const TGIS_SelectionLook &SelectionLook() const { return selection_; }
  void SetSelectionOutlineOnly(bool on) { selection_.OutlineOnly = on; selectionChanged(); }
  void SetSelectionWidth(int width) { selection_.Width = width; selectionChanged(); }
  void SetSelectionTransparency(int percent) { selection_.Transparency = percent; selectionChanged(); }
  void SetSelectionColor(TGIS_Color color) { selection_.Color = color; selectionChanged(); }

  // Drawing errors of layers; the frame goes on without the layer.
  std::function<void(TGIS_Layer &layer, const QString &message)> OnPaintException;

  // The frame description of the current view for a target image (used by both viewers).
  TGIS_Renderer::Frame MakeFrame(QImage *image, const TGIS_Extent &extent, double dpi) const;

protected:
  // Hooks for the subclasses. checkAttach throws EGIS_ViewerException to refuse a layer.
  virtual void checkAttach(const TGIS_Layer &) const {}
  virtual void layerAttached(TGIS_Layer &) {}
  virtual void layerDetached(TGIS_Layer &) {}
  virtual void layersChanged() {}
  virtual void viewChanged() {}
  virtual void selectionChanged() {}

private:
  void detach(size_t index, bool free);

  bool ownsLayers_;
  std::vector<TGIS_Layer *> layers_;
  std::shared_ptr<TGIS_CSCoordinateSystem> cs_;
  TGIS_Point centre_;
  double zoom_ = 1;
  TGIS_SelectionLook selection_;
};

// Modes of the window viewer (ordinals as stored).
enum class TGIS_ViewerMode { Select = 0, Drag = 1, Zoom = 2, Edit = 3, ZoomEx = 4, UserDefined = 5 };

// The map window.
//
// Mouse: every press, move and release goes to OnMouseDown/OnMouseMove/OnMouseUp first (an
// owner may change Mode or ModeMouseButton there, e.g. to pan with the right button); then,
// for the mode's button (ModeMouseButton, the left by default), the mode acts:
//   Select, Edit, UserDefined: nothing more (the owner's handlers do the work);
//   Drag: the map follows the pointer;
//   Zoom: a dragged rectangle is zoomed to; a click zooms in by 2 about the pointer;
//   ZoomEx: a rectangle dragged down-right is zoomed to; one dragged up-left zooms out so that
//   the present view fits into the rectangle.
// Wheel: OnMouseWheel may handle it; otherwise a forward turn zooms in by 1.5 and a backward turn
// by 2/3 about the pointer (not on an empty map).
//
// Painting: changes schedule a new frame, drawn in slices on the UI thread (a slice at most
// ~30 ms) so that the window stays responsive; meanwhile the last frame is shown moved and
// scaled to the present view, and after ProgressiveUpdate ms the part drawn so far. Changes that
// come from the mouse and the wheel wait DelayedUpdate ms before the frame starts, so that quick
// steps draw once. Lock defers every repaint until the matching Unlock.
//
// Two passes: layers with CachedPaint on make up the frame; layers with it off (which the
// drawing order puts last) form the top-most pass, drawn over the frame on every paint, in list
// order, so that InvalidateTopmost shows their changes without drawing the map again. The hidden
// top layer (TopLayer, not in the list) comes last of all, for rubber bands, rectangles and
// circles. The bitmap viewer draws every layer in list order in one pass.
class TGIS_ViewerWnd : public QWidget, public TGIS_ViewerBase {
  Q_OBJECT
public:
  explicit TGIS_ViewerWnd(QWidget *parent = nullptr);
  ~TGIS_ViewerWnd() override;

  QSize ClientSize() const override { return size(); }
  double PPI() const override;

  TGIS_ViewerMode Mode() const { return mode_; }
  void SetMode(TGIS_ViewerMode mode);
  Qt::MouseButton ModeMouseButton() const { return modeButton_; }
  void SetModeMouseButton(Qt::MouseButton button) { modeButton_ = button; }
  // The kit's edit (digitising) cursor, number 19 in the styles' terms.
  static QCursor EditCursor();

  // ---- repaint
  void Invalidate();
  void InvalidateWholeMap() { Invalidate(); }
  void InvalidateExtent(const TGIS_Extent &extent);
  void InvalidateTopmost();
  void Lock();
  void Unlock();
  bool IsLocked() const { return lock_ > 0; }
  // Whether the viewer is drawing at this moment (inside a slice: true only for code called
  // from drawing, such as paint-shape handlers). Between slices the UI runs normally and this is
  // false, so mouse handlers that skip work "while painting" do not lose clicks.
  bool InPaint() const { return inSlice_; }
  // Whether a frame is scheduled or partly drawn.
  bool FramePending() const { return renderer_.Busy() || startTimer_.isActive(); }
  // Draws a pending frame to the end at once (for copies of the map and for tests).
  void FlushPaint();
  int DelayedUpdate() const { return delayedUpdate_; }
  void SetDelayedUpdate(int ms) { delayedUpdate_ = std::max(0, ms); }
  int ProgressiveUpdate() const { return progressiveUpdate_; }
  void SetProgressiveUpdate(int ms) { progressiveUpdate_ = std::max(0, ms); }

  // Repaints the part of the map a shape covers.
  void InvalidateShape(const TGIS_Shape &shape);
  // Flashes a shape in the selection colour, times times with delayMs between, without
  // waiting (the shape is copied, so it may change or go away meanwhile). A flash asked for
  // while another runs follows it. done, when given, runs once the flash has ended (at once
  // for nothing to flash); it does not run when the viewer goes first.
  void Flash(const TGIS_Shape &shape, int times = 4, int delayMs = 100, std::function<void()> done = {});
  bool IsFlashing() const { return flashTimer_.isActive(); }

  // The hidden top layer (in the viewer's system), not in the layer list.
  TGIS_LayerVector &TopLayer() { return *topLayer_; }
  // The map as shown (last complete frame and the top layer), whole or a rectangle of it.
  QImage GrabMap();
  QImage GrabMap(const QRect &rect);

  // ---- events (sender, button, modifiers, x, y in pixels)
  using MouseEvent = std::function<void(TGIS_ViewerWnd &, Qt::MouseButton, Qt::KeyboardModifiers, int, int)>;
  using KeyEvent = std::function<void(TGIS_ViewerWnd &, int key, Qt::KeyboardModifiers)>;
  MouseEvent OnMouseDown;
  MouseEvent OnMouseMove;
  MouseEvent OnMouseUp;
  // delta > 0 for a forward turn; set handled to keep the viewer's own zoom out.
  std::function<void(TGIS_ViewerWnd &, int delta, const QPoint &pos, bool &handled)> OnMouseWheel;
  KeyEvent OnKeyDown;
  KeyEvent OnKeyUp;
  std::function<void(TGIS_ViewerWnd &)> OnMouseEnter;
  // Touch gestures: the platform's gesture identifier (GIS_GESTURE_PAN for a pan) and the
  // gesture's position in viewer pixels.
  static constexpr int GIS_GESTURE_PAN = 260;
  std::function<void(TGIS_ViewerWnd &, int gestureId, const QPoint &pos)> OnGesture;
  std::function<void(TGIS_ViewerWnd &)> OnVisibleExtentChange;
  std::function<void(TGIS_ViewerWnd &, QPainter &)> OnBeforePaint;
  std::function<void(TGIS_ViewerWnd &, QPainter &)> OnAfterPaint;
  // Files dropped on the map (local paths) and where.
  std::function<void(TGIS_ViewerWnd &, const QStringList &files, const QPoint &pos)> OnDropFiles;

signals:
  // For controls bound to the viewer (scale bar, legend): the view or the layer list changed.
  void VisibleExtentChanged();
  void LayersChanged();

protected:
  bool event(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void keyReleaseEvent(QKeyEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dropEvent(QDropEvent *event) override;

  void checkAttach(const TGIS_Layer &layer) const override;
  void layerAttached(TGIS_Layer &layer) override;
  void layerDetached(TGIS_Layer &layer) override;
  void layersChanged() override;
  void viewChanged() override;
  void selectionChanged() override { Invalidate(); }

private:
  void schedule(int delayMs);
  std::vector<TGIS_Layer *> passLayers(bool cached) const;
  void beginFrame();
  void startFrame();
  void drawUncached(QPainter &painter);
  void slice();
  void drawTop(QPainter &painter);
  void drawLayerNow(QPainter &painter, TGIS_LayerVector &layer);
  void compose(QPainter &painter, const QRect &target);

  TGIS_ViewerMode mode_ = TGIS_ViewerMode::Select;
  Qt::MouseButton modeButton_ = Qt::LeftButton;
  int lock_ = 0;
  bool pending_ = false;
  bool interactive_ = false;
  bool inSlice_ = false;        // the next frame comes from the mouse or the wheel
  int delayedUpdate_ = 0;
  int progressiveUpdate_ = 2500;

  TGIS_Renderer renderer_;
  QImage frame_;                    // last complete frame
  TGIS_Extent frameExtent_;
  QImage back_;                     // frame being drawn
  QElapsedTimer frameClock_;
  QTimer startTimer_;
  QTimer sliceTimer_;
  std::unique_ptr<TGIS_LayerVector> topLayer_;
  struct FlashJob {
    std::unique_ptr<TGIS_LayerVector> Layer;
    int Steps = 0;
    int DelayMs = 0;
    std::function<void()> Done;
  };
  void startFlash(FlashJob job);
  std::unique_ptr<TGIS_LayerVector> flashLayer_;
  QTimer flashTimer_;
  int flashSteps_ = 0;
  std::function<void()> flashDone_;
  std::deque<FlashJob> flashQueue_;

  // Mouse gesture of the mode.
  bool gesture_ = false;
  QPoint gestureStart_;
  QPoint gestureLast_;
};
