#pragma once
// The map window over the viewer base (GisViewerBase.h).
#include "kit/GisViewerBase.h"
#include "platform/Property.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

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
  // Whether a drag or a zoom rectangle of the viewer's own mode is under way; it ends after the
  // release has made its last change of the view.
  bool InGesture() const { return gesture_; }
  void SetModeMouseButton(Qt::MouseButton button) { modeButton_ = button; }
  // The kit's edit (digitising) cursor, number 19 in the styles' terms.
  static QCursor EditCursor();
  // Whether the map is shown in the 3D view (TGIS_Control3D) instead of this window.
  MIRVALO_PROPERTY(bool, View3D, view3D_)

  // ---- repaint
  void Invalidate();
  void InvalidateWholeMap() override { Invalidate(); }
  void InvalidateExtent(const TGIS_Extent &extent) override;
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
  // A new frame of the map is complete; changes of styles and legend switches end in one.
  void FrameDrawn();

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
  bool view3D_ = false;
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
