// The digitiser on a real map window driven by mouse and key events: double-clicks, drags,
// Delete, and the commands that build a sketch from the selection or from the sketch itself.
#include "core/widgets/zkDefsWindows.h"
#include "MapMouseTestSupport.h"
#include "editing/widgets/zkDigit.h"
#include "editing/widgets/zkEditLayers.h"
#include "editing/widgets/zkEditSketch.h"
#include "editing/widgets/zkGISCursor.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "MapFixture.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QTreeWidget>

using mirvalo::test::ScopedScriptedQuestions;

namespace {

std::vector<std::vector<TGIS_Point>> partsOf(const TGIS_Shape *shp) {
  std::vector<std::vector<TGIS_Point>> parts;
  for (int p = 0; p < shp->GetNumParts(); ++p) {
    parts.emplace_back();
    for (int i = 0; i < shp->GetPartSize(p); ++i) parts.back().push_back(shp->GetPoint(p, i));
  }
  return parts;
}

// Screen pixels of the fixture's map (y down) for a map point (y up).
QPoint px(double x, double y) { return QPoint(int(x), int(200 - y)); }

// A line layer on the map, edited by a digitiser whose clock the test steps; the map's events
// go to the digitiser as an editing window passes them on.
struct Digitiser : MainMap {
  mirvalo::test::ScopedRestore<TzkEditLayersHooks> keep{zkEditLayersHooks()};
  TGIS_LayerVector *lay = nullptr;
  std::unique_ptr<TzkEditLayers> layers;
  std::unique_ptr<TzkDigit> digit;
  TzkEditSketch *sketch = nullptr;
  quint32 now = 0xFFFFF000u;  // the tick counter wraps during the test
  QStringList msgs;
  int finished = 0;

  void SetUp() override {
    MainMap::SetUp();
    zkEditLayersHooks().LayerIsBetesland = [](const TGIS_Layer *) { return false; };
    auto l = std::make_unique<TGIS_LayerVector>();
    l->SetName(QStringLiteral("plan"));
    l->Build({}, GisNoWorld(), TGIS_ShapeType::Arc);
    lay = viewer.Add(std::move(l));
    viewer.SetVisibleExtent(GisExtent(0, 0, 400, 200));
    viewer.SetMode(TGIS_ViewerMode::UserDefined);
    layers = std::make_unique<TzkEditLayers>();
    digit = std::make_unique<TzkDigit>();
    digit->SetEditLayers(layers.get());
    sketch = layers->Add(lay)->Sketch();
    sketch->SetCheckCrossingAlways(false);
    sketch->PartAdd();
    digit->SetSketch(sketch);
    digit->SetDigitMode(dmNewArc);
    digit->SetTickClock([this] { return now; });
    digit->OnShowMsg = [this](const QString &m) { msgs << m; };
    digit->OnFinishSketch = [this](QObject *) { ++finished; };
    digit->Prepare();
    viewer.OnMouseDown = [this](TGIS_ViewerWnd &v, Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
      digit->MapMouseDown(mirvalo::test::MapMouseAt(v, {x, y}, b, s));
    };
    viewer.OnMouseMove = [this](TGIS_ViewerWnd &v, Qt::MouseButton, Qt::KeyboardModifiers s, int x, int y) {
      digit->MapMouseMove(mirvalo::test::MapMouseAt(v, {x, y}, Qt::NoButton, s));
    };
    viewer.OnMouseUp = [this](TGIS_ViewerWnd &v, Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
      digit->MapMouseUp(mirvalo::test::MapMouseAt(v, {x, y}, b, s));
    };
    viewer.OnKeyUp = [this](TGIS_ViewerWnd &, int key, Qt::KeyboardModifiers s) { digit->MapKeyUp(key, s); };
    viewer.show();
  }
  void TearDown() override {
    digit.reset();
    layers.reset();
    MainMap::TearDown();
  }

  quint32 interval() const { return digit->MouseDoubleClickTime(); }
  // A click, then a pause longer than a double-click.
  void tap(QPoint p) {
    click(p);
    now += interval() + 1;
  }
  void press(QPoint p) { mouse(QEvent::MouseButtonPress, Qt::LeftButton, p, Qt::LeftButton); }
  void release(QPoint p) { mouse(QEvent::MouseButtonRelease, Qt::LeftButton, p, Qt::NoButton); }
  void keyUp(int key) {
    QKeyEvent e(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(&viewer, &e);
  }
  std::vector<std::vector<TGIS_Point>> parts() const { return partsOf(sketch->AsArc()); }
};

} // namespace

TEST_F(Digitiser, ClicksAddVerticesAndTheSecondReleaseOfADoubleClickOnTheLastOneFinishes) {
  tap(px(50, 50));
  tap(px(150, 50));
  tap(px(150, 150));
  ASSERT_EQ(parts(), (std::vector<std::vector<TGIS_Point>>{{{50, 50}, {150, 50}, {150, 150}}}));
  ASSERT_TRUE(interval() > 4);

  struct Case {
    const char *name;
    quint32 gap;     // between the two clicks
    QPoint second;   // where the second click goes
    int finishes;
  };
  for (const Case &c : {Case{"within the time, on the spot", interval() / 4, px(150, 150), 1},
                        Case{"after the double-click time", interval() + 1, px(150, 150), 0},
                        Case{"one unit away", interval() / 4, px(151, 150), 0}}) {
    SCOPED_TRACE(c.name);
    finished = 0;
    click(px(150, 150));
    now += c.gap;
    press(c.second);
    if (c.gap <= interval()) {
      // The second press of a double-click is swallowed: no drag, no rubber band.
      EXPECT_FALSE(digit->VertexIsDragged());
      EXPECT_FALSE(zkGISCursor(zkDefs)->Active());
    }
    release(c.second);
    EXPECT_EQ(finished, c.finishes);
    now += interval() + 1;
    // Neither click moved or added a vertex.
    EXPECT_EQ(parts(), (std::vector<std::vector<TGIS_Point>>{{{50, 50}, {150, 50}, {150, 150}}}));
  }
}

// A new vertex or point lies where the button went down: the hand's small drag before the
// release moves nothing.
TEST_F(Digitiser, ANewPointLiesWhereTheButtonWasPressed) {
  struct Case {
    const char *name;
    TzkDigitMode mode;
    TGIS_ShapeType type;
  };
  for (const Case &c : {Case{"line vertex", dmNewArc, TGIS_ShapeType::Arc},
                        Case{"new point", dmNewPoint, TGIS_ShapeType::Point},
                        Case{"moved point", dmEdit, TGIS_ShapeType::Point}}) {
    SCOPED_TRACE(c.name);
    sketch->SketchReset();
    sketch->PartAdd();
    sketch->SetShapeType(c.type);
    digit->SetDigitMode(c.mode);
    TGIS_Point searched = GisPoint(-1, -1);
    digit->OnSearchForPoint = [&searched](TzkEditSketch *, const TGIS_Point &Ptg) {
      searched = Ptg;
      return QString();
    };
    drag(px(120, 80), px(123, 78));
    now += interval() + 1;
    const TGIS_Point at = c.mode == dmNewPoint ? searched : sketch->PointLast();
    EXPECT_NEAR(at.X, 120, 1e-9);
    EXPECT_NEAR(at.Y, 80, 1e-9);
  }
}

TEST_F(Digitiser, AReleaseOnTheFirstVertexClosesThePart) {
  tap(px(50, 50));
  tap(px(150, 50));
  tap(px(150, 150));
  // Pressed on open map, let go on the first vertex.
  press(px(100, 120));
  release(px(50, 50));
  ASSERT_FALSE(msgs.isEmpty());
  EXPECT_EQ(msgs.last(), "Ny del skapad");
  EXPECT_EQ(sketch->PartCount(), 2);
  EXPECT_EQ(sketch->PointIndex(), -1);
  EXPECT_EQ(parts().size(), 1u);
}

TEST_F(Digitiser, ADragEndingWithinAUnitSelectsThePartElseMovesTheVertex) {
  struct Case {
    const char *name;
    QPoint to;
    QString msg;
    std::vector<std::vector<TGIS_Point>> after;
  };
  const std::vector<TGIS_Point> A{{50, 150}, {100, 150}, {150, 150}};
  const std::vector<TGIS_Point> B{{50, 50}, {100, 50}};
  for (const Case &c : {Case{"let go where pressed", px(100, 150), "Ny del vald", {B, A}},
                        Case{"dragged away", px(100, 120),
                             "Punkt flyttad", {{{50, 150}, {100, 120}, {150, 150}}, B}}}) {
    SCOPED_TRACE(c.name);
    sketch->SketchReset();
    sketch->PartAdd();
    for (const TGIS_Point &p : A) tap(px(p.X, p.Y));
    digit->AddPart(nullptr);
    for (const TGIS_Point &p : B) tap(px(p.X, p.Y));
    msgs.clear();
    drag(px(100, 150), c.to);
    now += interval() + 1;
    EXPECT_EQ(msgs, QStringList{c.msg});
    EXPECT_EQ(parts(), c.after);
    EXPECT_FALSE(digit->VertexIsDragged());
  }
}

TEST_F(Digitiser, AVertexDroppedOnASegmentMovesThereAndOnlyAnotherPartGetsTheCorner) {
  struct Case {
    const char *name;
    QPoint to;
    std::vector<std::vector<TGIS_Point>> after;
  };
  for (const Case &c :
       {Case{"its own segment", px(200, 150), {{{50, 150}, {150, 150}, {200, 150}}, {{50, 50}, {250, 50}}}},
        Case{"another part's segment",
             px(150, 50),
             {{{50, 150}, {150, 150}, {150, 50}}, {{50, 50}, {150, 50}, {250, 50}}}}}) {
    SCOPED_TRACE(c.name);
    sketch->SketchReset();
    sketch->PartAdd();
    for (const TGIS_Point &p : {GisPoint(50, 150), GisPoint(150, 150), GisPoint(250, 150)}) tap(px(p.X, p.Y));
    digit->AddPart(nullptr);
    tap(px(50, 50));
    tap(px(250, 50));
    drag(px(250, 150), c.to);
    now += interval() + 1;
    ASSERT_FALSE(msgs.isEmpty());
    EXPECT_EQ(msgs.last(), "Punkt flyttad");
    EXPECT_EQ(parts(), c.after);
  }
}

TEST_F(Digitiser, DeleteOverOpenMapAVertexOrASegment) {
  struct Case {
    const char *name;
    QPoint at;
    QString msg;
    std::vector<TGIS_Point> after;
  };
  for (const Case &c : {Case{"open map", px(300, 150), "Sista punkten borttagen", {{50, 50}, {150, 50}}},
                        Case{"a vertex", px(150, 50), "Punkt borttagen", {{50, 50}, {150, 150}}},
                        Case{"a segment", px(100, 50), "", {{50, 50}, {150, 50}, {150, 150}}}}) {
    SCOPED_TRACE(c.name);
    sketch->SketchReset();
    sketch->PartAdd();
    for (const TGIS_Point &p : {GisPoint(50, 50), GisPoint(150, 50), GisPoint(150, 150)}) tap(px(p.X, p.Y));
    msgs.clear();
    moveTo(c.at);
    keyUp(Qt::Key_Delete);
    EXPECT_EQ(msgs.join("|"), c.msg);
    EXPECT_EQ(parts(), std::vector<std::vector<TGIS_Point>>{c.after});
  }
  finished = 0;
  keyUp(Qt::Key_F2);
  EXPECT_EQ(finished, 1);
}

// A click on a segment inserts a vertex there; a press on the vertex of a point sketch starts no
// drag.
TEST_F(Digitiser, AClickOnASegmentInsertsAVertexAndAPointSketchIsNotDragged) {
  tap(px(50, 50));
  tap(px(150, 50));
  msgs.clear();
  tap(px(100, 51));
  EXPECT_EQ(msgs, QStringList{"Punkt skapad längs befintlig linje"});
  EXPECT_EQ(parts(), (std::vector<std::vector<TGIS_Point>>{{{50, 50}, {100, 51}, {150, 50}}}));

  sketch->SketchReset();
  sketch->SetShapeType(TGIS_ShapeType::Point);
  sketch->PartAdd();
  sketch->VertexAddLast(GisPoint(200, 100));
  press(px(200, 100));
  EXPECT_FALSE(digit->VertexIsDragged());
  release(px(200, 100));
}

// In the selecting mode a click takes the nearest shape within 5 pixels over the active edit
// layers (the later layer on a tie) and makes it the one being edited.
TEST_F(Digitiser, ASelectingClickEditsTheNearestShapeWithinFivePixels) {
  auto l = std::make_unique<TGIS_LayerVector>();
  l->SetName(QStringLiteral("annat"));
  l->Build({}, GisNoWorld(), TGIS_ShapeType::Arc);
  TGIS_LayerVector *other = viewer.Add(std::move(l));
  for (auto [layer, y] : {std::pair{lay, 100.0}, std::pair{other, 104.0}}) {
    TGIS_Shape *shp = layer->CreateShape(TGIS_ShapeType::Arc);
    shp->AddPoint(GisPoint(0, y));
    shp->AddPoint(GisPoint(400, y));
  }
  layers->Add(other);
  digit->SetDigitMode(dmSelect);
  int found = 0;
  digit->OnAfterSearchForFeature = [&found](QObject *) { ++found; };
  struct Case {
    const char *name;
    int y;
    bool otherActive;
    TGIS_LayerVector *edited;   // null: nothing found
  };
  for (const Case &c : {Case{"nearest", 101, true, lay}, Case{"a tie", 102, true, other},
                        Case{"an inactive layer is passed over", 103, false, lay},
                        Case{"farther than five pixels", 110, true, nullptr}}) {
    SCOPED_TRACE(c.name);
    other->SetActive(c.otherActive);
    found = 0;
    tap(px(200, c.y));
    EXPECT_EQ(found, c.edited ? 1 : 0);
    ASSERT_EQ(layers->LayCurrent() != nullptr, c.edited != nullptr);
    if (!c.edited) {
      EXPECT_EQ(digit->Sketch(), nullptr);
      continue;
    }
    EXPECT_EQ(layers->LayCurrent()->Layer(), c.edited);
    EXPECT_EQ(digit->Sketch(), layers->LayCurrent()->Sketch());
    ASSERT_NE(digit->Sketch(), nullptr);
    EXPECT_EQ(digit->Sketch()->PartPointCount(0), 2);
  }
  sketch = nullptr;
}

// An editor that empties its layer set frees the sketches with them: the digitiser then has no
// sketch, and the map's clicks and keys start and change nothing.
TEST_F(Digitiser, ASketchFreedWithItsLayerSetIsNoLongerTheDigitisersSketch) {
  tap(px(50, 50));
  layers->Clear();
  sketch = nullptr;
  EXPECT_EQ(digit->Sketch(), nullptr);
  press(px(100, 100));
  EXPECT_FALSE(zkGISCursor(zkDefs)->Active());
  release(px(100, 100));
  msgs.clear();
  keyUp(Qt::Key_Delete);
  EXPECT_TRUE(msgs.isEmpty());
}

TEST_F(Digitiser, InLineOnArcAReleaseOffTheMasterIsIgnoredAndOneOnItSnaps) {
  TGIS_Shape *master = lay->CreateShape(TGIS_ShapeType::Arc);
  for (const TGIS_Point &p : {GisPoint(50, 100), GisPoint(200, 100), GisPoint(350, 100)}) master->AddPoint(p);
  ASSERT_NE(layers->LayCurrent(), nullptr);
  layers->LayCurrent()->SetShapemaster(master);
  digit->SnapDistanceMap = GisExtent(0, 0, 10, 0);
  digit->SetDigitMode(dmLineOnArc);

  const quint32 before = digit->TicPntPrev();
  tap(px(100, 130));   // 30 units off
  EXPECT_TRUE(parts().empty());
  EXPECT_EQ(digit->TicPntPrev(), before);
  tap(px(100, 100));   // on the master itself
  tap(px(300, 105));
  EXPECT_EQ(msgs, (QStringList{"Punkt skapad", "Startpunkt skapad. Ange slutpunkt ...", "Punkt skapad",
                               "Slutpunkt skapad"}));
  // Along the master, through its vertex.
  EXPECT_EQ(parts(), (std::vector<std::vector<TGIS_Point>>{{{100, 100}, {200, 100}, {300, 100}}}));
}

// The snap distance is the width the snap circle shows, whole pixels wide, at any zoom.
TEST_F(Digitiser, SnappingReachesAsFarAsTheSnapDistance) {
  TGIS_Shape *road = lay->CreateShape(TGIS_ShapeType::Arc);
  for (const TGIS_Point &p : {GisPoint(-100000, 100), GisPoint(100000, 100)}) road->AddPoint(p);
  digit->SetSnapActive(true);
  digit->SnapDistanceMap = GisExtent(0, 0, 10, 0);
  struct Case {
    const char *name;
    double scale;   // map units a pixel
    double off;     // how far above the road the click goes
    double y;       // where the vertex lies
  };
  for (const Case &c : {Case{"a unit a pixel, within", 1, 9, 100}, Case{"a unit a pixel, beyond", 1, 12, 112},
                        Case{"ten units a pixel, within", 10, 0, 100},
                        Case{"ten units a pixel, beyond", 10, 20, 120}}) {
    SCOPED_TRACE(c.name);
    viewer.SetVisibleExtent(GisExtent(0, 0, 400 * c.scale, 200 * c.scale));
    sketch->SketchReset();
    sketch->PartAdd();
    tap(viewer.MapToScreen(GisPoint(200 * c.scale, 100 + c.off)));
    EXPECT_DOUBLE_EQ(sketch->SnapDistance(), 10);
    ASSERT_EQ(sketch->PointIndex(), 0);
    EXPECT_NEAR(sketch->PointLast().Y, c.y, 1e-6);
  }
}

// The snap combo holds its layers by handle: a snap layer freed since the combo was filled leaves
// the combo and is told, and the vertex goes where the mouse let go.
TEST_F(Digitiser, ASnapLayerFreedSinceTheComboWasFilledLeavesTheComboAndIsTold) {
  auto roads = std::make_unique<TGIS_LayerVector>();
  roads->SetName(QStringLiteral("vägar"));
  roads->Build({}, GisNoWorld(), TGIS_ShapeType::Arc);
  TGIS_Shape *road = roads->CreateShape(TGIS_ShapeType::Arc);
  for (const TGIS_Point &p : {GisPoint(0, 100), GisPoint(400, 100)}) road->AddPoint(p);
  viewer.Add(std::move(roads));
  zkEditLayersHooks().LayerSeason = [](const TGIS_Layer *) { return -1; };
  QComboBox combo;
  layers->SetComboSnapLayer(&combo);
  layers->Add(lay);  // fills the combo
  digit->SetComboSnapLayer(&combo);
  combo.setCurrentIndex(combo.findText(QStringLiteral("vägar")));
  ASSERT_GE(combo.currentIndex(), 0);
  digit->SetSnapActive(true);
  digit->SnapDistanceMap = GisExtent(0, 0, 10, 0);

  tap(px(50, 105));
  ASSERT_TRUE(viewer.Delete(QStringLiteral("vägar")));
  msgs.clear();
  tap(px(150, 105));
  EXPECT_EQ(parts(), (std::vector<std::vector<TGIS_Point>>{{{50, 100}, {150, 105}}}));
  EXPECT_EQ(combo.findText(QStringLiteral("vägar")), -1);
  EXPECT_TRUE(msgs.contains(QStringLiteral("Vidhäftningstemat finns inte längre i kartan")))
      << msgs.join(" | ").toStdString();
}

namespace {

// A selected line in a selected theme of the table of contents.
struct Selection : Digitiser {
  QTreeWidget tree;
  std::unique_ptr<TGIS_LayerVector> theme;

  void SetUp() override {
    Digitiser::SetUp();
    theme = std::make_unique<TGIS_LayerVector>();
    theme->Build({}, GisNoWorld(), TGIS_ShapeType::Arc);
    theme->SetActive(true);
    auto *root = new QTreeWidgetItem(&tree, QStringList{"Innehåll"});
    auto *node = new QTreeWidgetItem(root, QStringList{"Linjer"});
    node->setData(0, Qt::UserRole, theme->Handle().ToVariant());
    tree.setSelectionMode(QAbstractItemView::ExtendedSelection);
    node->setSelected(true);
    zkDefsWindows(defs.get()).SetTree(&tree);
  }
  void TearDown() override {
    zkDefsWindows(defs.get()).SetTree(nullptr);
    Digitiser::TearDown();
  }
  TGIS_Shape *line(std::initializer_list<TGIS_Point> pts, bool selected = true) {
    TGIS_Shape *shp = theme->CreateShape(TGIS_ShapeType::Arc);
    for (const TGIS_Point &p : pts) shp->AddPoint(p);
    shp->SetSelected(selected);
    return shp;
  }
};

} // namespace

TEST_F(Selection, APointAlongTheSelectedLine) {
  line({{300, 190}, {390, 190}}, false);
  line({{10, 10}, {110, 10}, {110, 60}});
  struct Case {
    const char *typed;
    std::vector<TGIS_Point> added;
    QString msg;
  };
  for (const Case &c : {Case{"0", {{10, 10}}, "Punkt skapad"}, Case{"120", {{110, 30}}, "Punkt skapad"},
                        Case{"150", {}, ""}, Case{"-5", {}, "Avståndet kan inte vara negativt"}}) {
    SCOPED_TRACE(c.typed);
    sketch->SketchReset();
    msgs.clear();
    ScopedScriptedQuestions questions;
    questions->ExpectInput(true, c.typed, "Ange avstånd från start (m):");
    digit->AddPointAlongLine();
    // The box opens holding 0: the line's start.
    ASSERT_EQ(questions.front().Asked().size(), 1u);
    EXPECT_EQ(questions.front().Asked().front().Default, QLocale().toString(0.0, 'f', 1));
    EXPECT_EQ(msgs.join("|"), c.msg);
    const auto got = parts();
    if (c.added.empty()) {
      EXPECT_TRUE(got.empty());
    } else {
      ASSERT_EQ(got.size(), 1u);
      ASSERT_EQ(got[0].size(), 1u);
      EXPECT_NEAR(got[0][0].X, c.added[0].X, 1e-9);
      EXPECT_NEAR(got[0][0].Y, c.added[0].Y, 1e-9);
    }
  }
}

TEST_F(Selection, BufferOfTheSelectionAsksForAWidth) {
  // Nothing selected yet in the selected theme.
  EXPECT_EQ(digit->BufferSelection(10), "Är rätt tema markerat i innehållsförteckningen?");
  line({{50, 100}, {150, 100}});
  {
    ScopedScriptedQuestions questions;
    questions->ExpectInput(true, "0", "Ange bredd för buffer (m):");
    EXPECT_EQ(digit->BufferSelection(0), "Skiss ej buffrad");
  }
  ScopedScriptedQuestions questions;
  questions->ExpectInput(true, "10", "Ange bredd för buffer (m):");
  EXPECT_EQ(digit->BufferSelection(0), "Skiss buffrad");
  TGIS_Shape area(TGIS_ShapeType::Polygon);
  sketch->AssignTo(&area);
  EXPECT_NEAR(area.Area(), 100 * 20 + M_PI * 100, 10);
  EXPECT_EQ(theme->GetLastUid(), 1);  // the theme got no temporary shapes
}

TEST_F(Digitiser, BufferOfTheSketchTakesAClosedRingAsAnAreaAndAnOpenLineAsALine) {
  struct Case {
    const char *name;
    std::vector<TGIS_Point> drawn;
    TGIS_Point inner;   // inside the drawn figure, farther than the width from its edges
    bool area;
  };
  for (const Case &c : {Case{"ring of four", {{50, 50}, {150, 50}, {50, 150}, {50, 50}}, {70, 70}, true},
                        Case{"ring of five", {{50, 50}, {150, 50}, {150, 150}, {50, 150}, {50, 50}}, {100, 100}, true},
                        Case{"open line", {{50, 50}, {150, 50}, {150, 150}}, {120, 80}, false}}) {
    SCOPED_TRACE(c.name);
    sketch->SketchReset();
    for (const TGIS_Point &p : c.drawn) sketch->VertexAddLast(p, false);
    // A line has no inside to shrink: no buffer, and the sketch stays.
    if (!c.area) {
      EXPECT_EQ(digit->BufferSketch(-10), "Skiss ej buffrad");
      EXPECT_EQ(parts(), std::vector<std::vector<TGIS_Point>>{c.drawn});
    }
    EXPECT_EQ(digit->BufferSketch(10), "Skiss buffrad");
    TGIS_Shape result(TGIS_ShapeType::Polygon);
    sketch->AssignTo(&result);
    EXPECT_EQ(result.IsPointInside(c.inner), c.area);
    EXPECT_TRUE(result.IsPointInside(GisPoint(c.drawn[0].X - 5, c.drawn[0].Y)));
  }
  sketch->SketchReset();
  EXPECT_EQ(digit->BufferSketch(10), "Buffring kräver minst en punkt");
}
