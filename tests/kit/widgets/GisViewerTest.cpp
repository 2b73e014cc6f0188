// The map viewer: layer list, view arithmetic, modes driven by synthetic mouse events, repaint
// control and the hidden top layer.
#include "kit/GisCS.h"
#include "kit/GisLayerVector.h"
#include "kit/GisViewerBmp.h"
#include "kit/widgets/GisViewer.h"
#include "TestSupport.h"

#include <QApplication>
#include <QGestureEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// The tests drive one map viewer the way a program and its user would: they add square layers,
// send synthetic mouse, wheel, key, drop and gesture events, and read back zoom, centre, extent,
// callback counts or pixels. Events are delivered synchronously, so their effect can be checked on
// the next line. Drawing is checked by finishing a frame with FlushPaint or taking a picture with
// GrabMap. Most numbers rest on a 400 x 200 pixel window, often set to zoom 1, where a pixel
// equals a map unit.
std::unique_ptr<TGIS_LayerVector> squareLayer(const QString &name, double x0, double y0, double size) {
  auto l = std::make_unique<TGIS_LayerVector>();
  l->SetName(name);
  l->SetCachedPaint(true);
  l->Build({}, GisNoWorld(), TGIS_ShapeType::Polygon);
  TGIS_Shape *s = l->CreateShape();
  s->AddPart();
  s->AddPoint(GisPoint(x0, y0));
  s->AddPoint(GisPoint(x0, y0 + size));
  s->AddPoint(GisPoint(x0 + size, y0 + size));
  s->AddPoint(GisPoint(x0 + size, y0));
  l->RecalcExtent();
  return l;
}

// The last argument is the button state after the event, as Qt defines it: a press includes the
// button just pressed, a release no longer does. sendEvent leaves ownership with the caller, so
// the event can live on the stack.
void send(QWidget &w, QEvent::Type type, Qt::MouseButton button, QPoint pos, Qt::MouseButtons held) {
  QMouseEvent e(type, QPointF(pos), QPointF(w.mapToGlobal(pos)), button, held, Qt::NoModifier);
  QApplication::sendEvent(&w, &e);
}

// The moves name no causing button but report the held one. The stop halfway, (125, 90) for a drag
// from (100, 100) to (150, 80), checks that several moves add up to the same result as one.
void dragWith(QWidget &w, Qt::MouseButton button, QPoint from, QPoint to) {
  send(w, QEvent::MouseButtonPress, button, from, button);
  send(w, QEvent::MouseMove, Qt::NoButton, (from + to) / 2, button);
  send(w, QEvent::MouseMove, Qt::NoButton, to, button);
  send(w, QEvent::MouseButtonRelease, button, to, Qt::NoButton);
}

void expectExtent(const TGIS_Extent &e, double xmin, double ymin, double xmax, double ymax, double tol = 1e-9) {
  EXPECT_NEAR(e.XMin, xmin, tol);
  EXPECT_NEAR(e.YMin, ymin, tol);
  EXPECT_NEAR(e.XMax, xmax, tol);
  EXPECT_NEAR(e.YMax, ymax, tol);
}

// gtest builds a new fixture for each test, so every test starts with an empty viewer. The
// expected zooms and pixels depend on this size. The viewer outlives the locals of a test body,
// which matters for callbacks and layers that refer to them.
struct Viewer : ::testing::Test {
  TGIS_ViewerWnd viewer;
  void SetUp() override { viewer.resize(400, 200); }
};

} // namespace

TEST_F(Viewer, VisibleExtentZoomAndScreenRoundTrips) {
  viewer.Add(squareLayer("a", 0, 0, 100));
  // The first layer shows its whole extent: 100 x 100 map units in 400 x 200 pixels.
  EXPECT_DOUBLE_EQ(viewer.Zoom(), 2.0);
  // The tighter direction decides: min(400/100, 200/100) = 2 pixels per unit. The window then
  // spans 200 units across, centred on x = 50, hence -50 to 150.
  expectExtent(viewer.VisibleExtent(), -50, 0, 150, 100);

  // Zoom is the smaller of the two pixel-to-unit ratios. The 10 x 1 extent gives min(40, 200) =
  // 40, the 10 x 10 one min(40, 20) = 20.
  struct Case {
    TGIS_Extent set;
    double zoom;
  } cases[] = {{{0, 0, 400, 200}, 1}, {{1000, 2000, 1010, 2001}, 40}, {{-5, -5, 5, 5}, 20}};
  for (const auto &c : cases) {
    viewer.SetVisibleExtent(c.set);
    EXPECT_DOUBLE_EQ(viewer.Zoom(), c.zoom);
    // The view may be larger than the extent asked for, but must cover it. Widening by 1e-9
    // absorbs rounding where the edges coincide.
    EXPECT_TRUE(GisIsContainExtent(c.set, GisWidenExtent(viewer.VisibleExtent(), 1e-9)));
    for (QPoint px : {QPoint(0, 0), QPoint(399, 199), QPoint(123, 45)}) {
      EXPECT_EQ(viewer.MapToScreen(viewer.ScreenToMap(px)), px);
    }
    const TGIS_Point p{c.set.XMin + 0.3, c.set.YMin + 0.7};
    // The fractional variant is needed here: whole pixels would lose the 0.3 and 0.7 at zoom 1.
    const TGIS_Point back = viewer.ScreenToMap(viewer.MapToScreenF(p));
    EXPECT_NEAR(back.X, p.X, 1e-9);
    EXPECT_NEAR(back.Y, p.Y, 1e-9);
  }
  // y grows upwards on the map and downwards on the screen.
  viewer.SetVisibleExtent({0, 0, 400, 200});
  EXPECT_EQ(viewer.MapToScreen(GisPoint(0, 200)), QPoint(0, 0));
  EXPECT_EQ(viewer.MapToScreen(GisPoint(400, 0)), QPoint(400, 200));

  // Zoom about a pixel keeps the map point under it.
  const QPoint px(300, 50);
  const TGIS_Point before = viewer.ScreenToMap(px);
  // The factor multiplies the current zoom, 1 here. Pixel (300, 50) shows map point (300, 150)
  // before and after.
  viewer.ZoomBy(1.5, px);
  EXPECT_DOUBLE_EQ(viewer.Zoom(), 1.5);
  const TGIS_Point after = viewer.ScreenToMap(px);
  EXPECT_NEAR(after.X, before.X, 1e-9);
  EXPECT_NEAR(after.Y, before.Y, 1e-9);

  // Centring puts the point at the middle pixel of the window, whatever the zoom, which is still
  // 1.5 here.
  viewer.Center(GisPoint(7, 8));
  EXPECT_EQ(viewer.MapToScreen(GisPoint(7, 8)), QPoint(200, 100));
}

TEST_F(Viewer, ScaleFollowsZoomAndPixelDensity) {
  EXPECT_EQ(viewer.Scale(), 0);  // empty map
  EXPECT_TRUE(viewer.ScaleAsText().isEmpty());
  viewer.Add(squareLayer("a", 0, 0, 100));
  viewer.SetScale(2e-5);  // 1:50 000
  EXPECT_NEAR(viewer.Scale(), 2e-5, 1e-15);
  // Zoom is pixels per map unit, and PPI / 0.0254 is pixels per metre of screen. At 96 PPI that is
  // about 3779.5, so 1:50 000 gives about 0.0756 pixels per ground metre.
  EXPECT_NEAR(viewer.Zoom(), 2e-5 * viewer.PPI() / 0.0254, 1e-12);
  EXPECT_EQ(viewer.ScaleAsText(), QStringLiteral("1:50 000"));
  viewer.SetScale(1e-6);
  EXPECT_EQ(viewer.ScaleAsText(), QStringLiteral("1:1 000 000"));

  // Degrees count as ground metres at the equator.
  viewer.SetCSByEPSG(4326);
  viewer.SetScale(1e-6);
  // One degree along the equator is 6378137 * pi / 180 metres. At 96 PPI this scale gives about
  // 421 pixels per degree.
  EXPECT_NEAR(viewer.Zoom(), 1e-6 * 111319.49079327357 * viewer.PPI() / 0.0254, 1e-9);
}

TEST_F(Viewer, LayerListAddRefusesDuplicatesAndDeleteFrees) {
  // The destructor reports through a flag in the test body. The viewer outlives that flag, so both
  // probes must be destroyed before the body returns; Delete and Close see to it.
  struct Probe : TGIS_LayerVector {
    bool *gone;
    explicit Probe(bool *g) : gone(g) {}
    ~Probe() override { *gone = true; }
  };
  bool goneA = false, goneB = false;
  auto a = std::make_unique<Probe>(&goneA);
  a->SetName("Vatten");
  a->Build({}, GisNoWorld(), TGIS_ShapeType::Polygon);
  viewer.Add(std::move(a));
  EXPECT_EQ(a, nullptr);
  // Names are looked up without regard to case, and the duplicate check below follows the same
  // rule.
  ASSERT_NE(viewer.Get("VATTEN"), nullptr);
  EXPECT_EQ(viewer.Get("VATTEN")->Viewer(), &viewer);

  auto dup = squareLayer("vatten", 0, 0, 1);
  // std::move is just a cast, so the pointer stays full as long as Add refuses the name before
  // taking the layer over.
  EXPECT_THROW(viewer.Add(std::move(dup)), EGIS_ViewerException);
  ASSERT_NE(dup, nullptr);  // refused: the caller keeps it

  auto b = std::make_unique<Probe>(&goneB);
  b->SetName("Vägar");
  viewer.Add(std::move(b));
  ASSERT_NE(viewer.Get("Vägar"), nullptr);
  EXPECT_TRUE(viewer.Get("Vägar")->IsOpened());  // opened when added
  auto c = squareLayer("Byar", 0, 0, 1);
  TGIS_Layer *cp = viewer.Add(std::move(c));

  TGIS_ViewerWnd other;
  ASSERT_NE(viewer.Get("Byar"), nullptr);
  EXPECT_THROW(other.AddBorrowed(*viewer.Get("Byar")), EGIS_ViewerException);  // held by this map
  ASSERT_EQ(viewer.Count(), 3);
  // The order goes from Vatten, Vägar, Byar to Byar, Vatten, Vägar, which puts Vatten at index 1.
  viewer.Move(cp, 0);
  EXPECT_EQ(viewer.Items(0), cp);
  EXPECT_EQ(viewer.IndexOf(viewer.Get("vatten")), 1);

  EXPECT_TRUE(viewer.Delete("VÄGAR"));
  EXPECT_TRUE(goneB);
  EXPECT_FALSE(viewer.Delete("Vägar"));
  // Unlike Delete, Remove hands ownership back, so cp stays valid for the checks below while back
  // holds it.
  std::unique_ptr<TGIS_Layer> back = viewer.Remove(cp);
  EXPECT_EQ(back.get(), cp);
  EXPECT_EQ(cp->Viewer(), nullptr);
  viewer.Close();
  EXPECT_TRUE(goneA);
  EXPECT_TRUE(viewer.IsEmpty());
}

TEST_F(Viewer, ReferenceSystemChangeKeepsTheGroundInView) {
  auto l = squareLayer("a", 670000, 7300000, 1000);
  l->SetCS(TGIS_CSFactory::ByEPSG(3006));
  viewer.SetCSByEPSG(3006);
  viewer.Add(std::move(l));
  const TGIS_Point centre = viewer.Center();
  viewer.SetCSByEPSG(4326);
  const TGIS_Point geo = TGIS_CSFactory::ByEPSG(3006)->ToCS(*TGIS_CSFactory::ByEPSG(4326), centre);
  // The tolerance is in degrees: 1e-3 is about 111 metres of latitude, small beside the 1000 metre
  // square.
  EXPECT_NEAR(viewer.Center().X, geo.X, 1e-3);
  EXPECT_NEAR(viewer.Center().Y, geo.Y, 1e-3);
  // The layer's extent is reported in the viewer's system.
  EXPECT_TRUE(GisIsPointInsideExtent(geo, viewer.Extent()));
  // Code 0 clears the system without leaving a null pointer: CS() still returns an object, whose
  // IsNone() is true.
  viewer.SetCSByEPSG(0);
  ASSERT_TRUE(viewer.CS());
  EXPECT_TRUE(viewer.CS()->IsNone());
}

TEST_F(Viewer, ModesActOnTheModeButtonAfterTheOwnersHandler) {
  viewer.Add(squareLayer("a", 0, 0, 100));
  viewer.SetVisibleExtent({0, 0, 400, 200});  // zoom 1, centre (200, 100)

  // Drag: the map follows the pointer.
  viewer.SetMode(TGIS_ViewerMode::Drag);
  // The pointer goes 50 right and 20 up, so the centre goes 50 left and 20 down on the map: (200,
  // 100) becomes (150, 80).
  dragWith(viewer, Qt::LeftButton, {100, 100}, {150, 80});
  EXPECT_DOUBLE_EQ(viewer.Center().X, 150);
  EXPECT_DOUBLE_EQ(viewer.Center().Y, 80);
  // Another button does nothing in the mode.
  dragWith(viewer, Qt::MiddleButton, {100, 100}, {150, 80});
  EXPECT_DOUBLE_EQ(viewer.Center().X, 150);

  // Zoom: a rectangle is zoomed to; a click zooms in by 2.
  viewer.SetVisibleExtent({0, 0, 400, 200});
  viewer.SetMode(TGIS_ViewerMode::Zoom);
  dragWith(viewer, Qt::LeftButton, {100, 50}, {200, 100});
  // Pixel rows 50 to 100 are map y 150 down to 100. The rectangle has the window's 2:1 shape, so
  // it fits exactly at zoom 4, and the click that follows doubles this to 8.
  expectExtent(viewer.VisibleExtent(), 100, 100, 200, 150);
  send(viewer, QEvent::MouseButtonPress, Qt::LeftButton, {200, 100}, Qt::LeftButton);
  send(viewer, QEvent::MouseButtonRelease, Qt::LeftButton, {200, 100}, Qt::NoButton);
  EXPECT_DOUBLE_EQ(viewer.Zoom(), 8);

  // ZoomEx: down-right zooms in to the rectangle, up-left zooms out.
  viewer.SetVisibleExtent({0, 0, 400, 200});
  viewer.SetMode(TGIS_ViewerMode::ZoomEx);
  dragWith(viewer, Qt::LeftButton, {0, 0}, {200, 100});
  EXPECT_DOUBLE_EQ(viewer.Zoom(), 2);
  // The rectangle is half the window each way, so dragging it backwards halves the zoom, undoing
  // the step before.
  dragWith(viewer, Qt::LeftButton, {200, 100}, {0, 0});
  EXPECT_DOUBLE_EQ(viewer.Zoom(), 1);

  // UserDefined: only the owner's handlers act.
  viewer.SetMode(TGIS_ViewerMode::UserDefined);
  std::vector<std::pair<Qt::MouseButton, QPoint>> downs, ups;
  viewer.OnMouseDown = [&](TGIS_ViewerWnd &, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
    downs.push_back({b, {x, y}});
  };
  viewer.OnMouseUp = [&](TGIS_ViewerWnd &, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
    ups.push_back({b, {x, y}});
  };
  const TGIS_Extent before = viewer.VisibleExtent();
  dragWith(viewer, Qt::LeftButton, {10, 20}, {60, 70});
  EXPECT_EQ(viewer.VisibleExtent(), before);
  // One drag yields one press and one release, at the two ends; the moves in between reach neither
  // handler.
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0].second, QPoint(10, 20));
  ASSERT_EQ(ups.size(), 1u);
  EXPECT_EQ(ups[0].second, QPoint(60, 70));

  // A right-button pan set up by the owner in its press handler takes effect for that press.
  viewer.OnMouseDown = [](TGIS_ViewerWnd &v, Qt::MouseButton b, Qt::KeyboardModifiers, int, int) {
    // The handler runs before the viewer compares the button with its mode button, so the settings
    // made here already apply to the press being handled.
    if (b == Qt::RightButton) {
      v.SetModeMouseButton(Qt::RightButton);
      v.SetMode(TGIS_ViewerMode::Drag);
    }
  };
  viewer.OnMouseUp = [](TGIS_ViewerWnd &v, Qt::MouseButton b, Qt::KeyboardModifiers, int, int) {
    if (b == Qt::RightButton) {
      v.SetModeMouseButton(Qt::LeftButton);
      v.SetMode(TGIS_ViewerMode::ZoomEx);
    }
  };
  const TGIS_Point c0 = viewer.Center();
  dragWith(viewer, Qt::RightButton, {100, 100}, {90, 100});
  // Ten pixels to the left at zoom 1 moves the centre ten units to the right. The pan survives
  // although the release handler has switched the mode back.
  EXPECT_DOUBLE_EQ(viewer.Center().X, c0.X + 10);
  EXPECT_EQ(viewer.Mode(), TGIS_ViewerMode::ZoomEx);
  EXPECT_EQ(viewer.ModeMouseButton(), Qt::LeftButton);
}

TEST_F(Viewer, WheelZoomsAboutThePointerUnlessHandled) {
  auto wheel = [&](int delta, QPoint pos) {
    // The delta goes in as the angle, where 120 is one notch of an ordinary wheel; the pixel delta
    // stays empty.
    QWheelEvent e(QPointF(pos), QPointF(viewer.mapToGlobal(pos)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&viewer, &e);
  };
  wheel(120, {10, 10});  // empty map: nothing
  EXPECT_DOUBLE_EQ(viewer.Zoom(), 1);
  viewer.Add(squareLayer("a", 0, 0, 100));
  viewer.SetVisibleExtent({0, 0, 400, 200});
  const TGIS_Point under = viewer.ScreenToMap(QPoint(50, 150));
  wheel(120, {50, 150});
  // A notch forward multiplies by 1.5 and a notch back divides by it, so the pair returns to zoom
  // 1.
  EXPECT_DOUBLE_EQ(viewer.Zoom(), 1.5);
  wheel(-120, {50, 150});
  EXPECT_DOUBLE_EQ(viewer.Zoom(), 1);
  EXPECT_NEAR(viewer.ScreenToMap(QPoint(50, 150)).X, under.X, 1e-9);
  // Setting the flag, passed by reference, stops the viewer's own zoom; otherwise this notch would
  // give 1.5 again.
  viewer.OnMouseWheel = [](TGIS_ViewerWnd &, int, const QPoint &, bool &handled) { handled = true; };
  wheel(120, {50, 150});
  EXPECT_DOUBLE_EQ(viewer.Zoom(), 1);
}

TEST_F(Viewer, LockDefersRepaintAndExtentChangesAreReported) {
  auto* a = viewer.Add(squareLayer("a", 0, 0, 100));
  bool paintingSeen = false;
  a->PaintShapeEvent = [&](TGIS_Shape &) { paintingSeen = viewer.InPaint(); };
  viewer.FlushPaint();
  EXPECT_TRUE(paintingSeen);  // inside drawing
  EXPECT_FALSE(viewer.InPaint());
  EXPECT_FALSE(viewer.FramePending());
  int changes = 0;
  viewer.OnVisibleExtentChange = [&](TGIS_ViewerWnd &) { ++changes; };
  // Locks nest: two calls need two Unlocks. The frame asked for meanwhile is held back, and
  // becomes pending with the last Unlock.
  viewer.Lock();
  viewer.Lock();
  viewer.SetZoom(3);
  viewer.Invalidate();
  EXPECT_FALSE(viewer.FramePending());
  viewer.Unlock();
  EXPECT_FALSE(viewer.FramePending());
  viewer.Unlock();
  EXPECT_TRUE(viewer.FramePending());
  // The zoom change is reported once; neither Invalidate nor the Unlocks add a report.
  EXPECT_EQ(changes, 1);
  viewer.FlushPaint();
  EXPECT_FALSE(viewer.FramePending());
}

TEST_F(Viewer, DeletingALayerDuringAFrameEndsTheFrameSafely) {
  viewer.Add(squareLayer("a", 0, 0, 100));
  viewer.Invalidate();
  EXPECT_TRUE(viewer.FramePending());
  viewer.Delete("a");
  // A few rounds of the event loop let work queued for the old frame run after its layer is gone.
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  viewer.FlushPaint();
  EXPECT_FALSE(viewer.FramePending());
  // This pixel shows map point (50, 50), the middle of the deleted square.
  EXPECT_EQ(viewer.GrabMap().pixelColor(200, 100), QColor(Qt::white));
}

TEST(ViewerImage, ExportExtentHasSquarePixelsGrowingRightOrUp) {
  // The coarser direction sets the pixel size: max(100/200, 50/200) = 0.5 units, so 200 pixels
  // cover 100 units each way. The lower left corner stays put and the top grows from 50 to 100.
  expectExtent(GisImageExtent({0, 0, 100, 50}, {200, 200}), 0, 0, 100, 100);
  expectExtent(GisImageExtent({0, 0, 100, 50}, {100, 100}), 0, 0, 100, 100);
  expectExtent(GisImageExtent({10, 20, 30, 80}, {300, 300}), 10, 20, 70, 80);
  EXPECT_TRUE(GisImageExtent(GisNoWorld(), {10, 10}).IsEmpty());
}

TEST_F(Viewer, TopLayerIsDrawnOverTheMapAndFlashingEnds) {
  viewer.Add(squareLayer("a", 0, 0, 100));
  viewer.SetVisibleExtent({0, 0, 400, 200});
  TGIS_LayerVector &top = viewer.TopLayer();
  top.Build({}, GisNoWorld(), TGIS_ShapeType::Arc);
  TGIS_Shape *band = top.CreateShape();
  band->AddPart();
  // At zoom 1 map y 150 is pixel row 200 - 150 = 50, the row read below.
  band->AddPoint(GisPoint(0, 150));
  band->AddPoint(GisPoint(400, 150));
  top.PaintShapeEvent = [](TGIS_Shape &s) {
    TGIS_ParamsSectionVector st;
    st.Line.Color = TGIS_Color(0xFFFF0000u);
    st.Line.Width = -4;
    GisDrawShape(s, st);
  };
  viewer.InvalidateTopmost();
  const QImage img = viewer.GrabMap();
  EXPECT_EQ(img.pixelColor(300, 50), QColor(Qt::red));         // over white ground
  EXPECT_EQ(img.pixelColor(50, 50), QColor(Qt::red));          // over the square
  EXPECT_EQ(img.pixelColor(50, 150), QColor(0xC0, 0xC0, 0xC0)); // the square itself
  EXPECT_EQ(img.pixelColor(300, 150), QColor(Qt::white));
  EXPECT_EQ(viewer.Count(), 1);                                // not in the layer list

  ASSERT_NE(viewer.Get("a"), nullptr);
  ASSERT_NE(static_cast<TGIS_LayerVector *>(viewer.Get("a"))->GetShape(1), nullptr);
  viewer.Flash(*static_cast<TGIS_LayerVector *>(viewer.Get("a"))->GetShape(1), 2, 1);
  // Flash returns while the flashing is still going on, so its end has to be waited for.
  EXPECT_TRUE(viewer.IsFlashing());
  EXPECT_TRUE(mirvalo::test::WaitUntil([&] { return !viewer.IsFlashing(); }));
}

TEST_F(Viewer, FlashesFollowOneAnotherAndTellWhenTheyEnd) {
  viewer.Add(squareLayer("a", 0, 0, 100));
  ASSERT_NE(viewer.Get("a"), nullptr);
  ASSERT_NE(static_cast<TGIS_LayerVector *>(viewer.Get("a"))->GetShape(1), nullptr);
  const TGIS_Shape &shp = *static_cast<TGIS_LayerVector *>(viewer.Get("a"))->GetShape(1);
  std::vector<int> ended;
  viewer.Flash(shp, 1, 1, [&] { ended.push_back(1); });
  viewer.Flash(shp, 1, 1, [&] { ended.push_back(2); });
  viewer.Flash(TGIS_Shape(TGIS_ShapeType::Point), 1, 1, [&] { ended.push_back(0); });   // nothing to flash
  // A shape without points has its callback run inside the call itself, ahead of the two flashes
  // still waiting. Those then end in the order they were asked for.
  EXPECT_EQ(ended, std::vector<int>{0});
  ASSERT_TRUE(mirvalo::test::WaitUntil([&] { return !viewer.IsFlashing(); }));
  EXPECT_EQ(ended, (std::vector<int>{0, 1, 2}));
}

TEST_F(Viewer, KeysAndDroppedFilesReachTheOwner) {
  std::vector<int> ups;
  // The list ends up with one key although a press is sent too: the release alone counts.
  viewer.OnKeyUp = [&](TGIS_ViewerWnd &, int key, Qt::KeyboardModifiers) { ups.push_back(key); };
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&viewer, &press);
  QApplication::sendEvent(&viewer, &release);
  EXPECT_EQ(ups, std::vector<int>{Qt::Key_Escape});

  QStringList got;
  QPoint where;
  viewer.OnDropFiles = [&](TGIS_ViewerWnd &, const QStringList &files, const QPoint &pos) {
    got = files;
    where = pos;
  };
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile("/data/Betesland.shp"), QUrl("https://example.org/x.shp")});
  QDragEnterEvent enter(QPoint(30, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&viewer, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(30, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&viewer, &drop);
  EXPECT_EQ(got, QStringList{"/data/Betesland.shp"});  // local files only
  EXPECT_EQ(where, QPoint(30, 40));

  int gesture = 0;
  viewer.OnGesture = [&](TGIS_ViewerWnd &, int id, const QPoint &pos) {
    gesture = id;
    where = pos;
  };
  QPanGesture pan;
  // Gesture hot spots are in global coordinates; the handler must receive them mapped back to the
  // viewer.
  pan.setHotSpot(QPointF(viewer.mapToGlobal(QPoint(12, 34))));
  QGestureEvent ge({&pan});
  QApplication::sendEvent(&viewer, &ge);
  EXPECT_EQ(gesture, 260);
  EXPECT_EQ(where, QPoint(12, 34));
}

TEST_F(Viewer, LayersWithoutCachedPaintAreRepaintedAloneOverTheFrame) {
  viewer.Add(squareLayer("map", 0, 0, 100));
  viewer.SetVisibleExtent({0, 0, 400, 200});
  auto cursor = squareLayer("cursor", 300, 100, 20);
  cursor->SetCachedPaint(false);
  int cursorDraws = 0;
  cursor->PaintShapeEvent = [&](TGIS_Shape &s) {
    ++cursorDraws;
    TGIS_ParamsSectionVector st;
    st.Area.Color = TGIS_Color(0xFFFF0000u);
    GisDrawShape(s, st);
  };
  TGIS_LayerVector *c = viewer.Add(std::move(cursor));
  viewer.FlushPaint();
  EXPECT_EQ(cursorDraws, 0);  // not part of the frame
  // Pixel (310, 90) is map point (310, 110), inside the cursor square. GrabMap adds the uncached
  // layer on top of the finished frame.
  EXPECT_EQ(viewer.GrabMap().pixelColor(310, 90), QColor(Qt::red));
  EXPECT_GE(cursorDraws, 1);

  // Moving the cursor shape and repainting the top-most pass draws no new frame.
  TGIS_Shape *s = c->GetShape(1);
  // Reset empties the shape before the new outline goes in, so the square moves instead of gaining
  // a second part.
  s->Reset();
  s->AddPart();
  for (auto p : {GisPoint(200, 0), GisPoint(200, 20), GisPoint(220, 20), GisPoint(220, 0)}) s->AddPoint(p);
  viewer.InvalidateTopmost();
  EXPECT_FALSE(viewer.FramePending());
  const QImage img = viewer.GrabMap();
  // The old place is white again because the cursor was never drawn into the frame, while the
  // map's square below still comes from it.
  EXPECT_EQ(img.pixelColor(310, 90), QColor(Qt::white));
  EXPECT_EQ(img.pixelColor(210, 190), QColor(Qt::red));
  EXPECT_EQ(img.pixelColor(50, 150), QColor(0xC0, 0xC0, 0xC0));
}
