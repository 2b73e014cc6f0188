// The measuring window on the main map: its figures and their formats, lengths and areas on
// the ground, and the clicks, keys and hiding that the main window hands it.
#include "core/widgets/zkStatusBar.h"
#include "MapMouseTestSupport.h"
#include "editing/widgets/FMeasure.h"
#include "editing/widgets/zkDigit.h"
#include "editing/widgets/zkEditSketch.h"
#include "kit/GisLayer.h"
#include "MapFixture.h"

#include <QAction>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

namespace {

// Runs the measuring window over MainMap's viewer. zoomTool plays the toolbar button that the
// window clicks when it closes, and restored counts those clicks. The tests read the result from
// the status bar's panels and the save menu's items.
struct Measure : MainMap {
  // SetUp replaces a hook in this program-wide set, so the set is put back after each test.
  mirvalo::test::ScopedRestore<TzkEditLayersHooks> keep{zkEditLayersHooks()};
  std::unique_ptr<TfrmMeasure> frm;
  QToolButton zoomTool;
  int restored = 0;

  void SetUp() override {
    MainMap::SetUp();
    zkEditLayersHooks().LayerIsBetesland = [](const TGIS_Layer *) { return false; };
    frm = std::make_unique<TfrmMeasure>();
    frm->FViewer = &viewer;
    frm->FbtnButton2Restore = &zoomTool;
    QObject::connect(&zoomTool, &QToolButton::clicked, [this] { ++restored; });
  }
  void TearDown() override {
    // The window goes first, while the definitions object and the viewer it points to still exist.
    frm.reset();
    MainMap::TearDown();
  }

  QString panels() const {
    QStringList out;
    for (int i = 0; i < frm->barStat->PanelCount(); ++i) out << frm->barStat->PanelText(i);
    return out.join(" | ");
  }
  // Puts the points straight into the sketch without mouse input, so ShowData has to be called by
  // hand. A failed ASSERT_NE leaves this helper but not the test, which is why tests that go on
  // using DigitObject check it again.
  void measure(std::initializer_list<TGIS_Point> pts) {
    frm->ReSet();
    ASSERT_NE(frm->DigitObject(), nullptr);
    for (const TGIS_Point &p : pts) frm->DigitObject()->Sketch()->VertexAddLast(p);
    frm->ShowData();
  }
  // The save menu's items that the figures allow.
  QStringList offered() const {
    // The handler is called directly, without opening the menu, and the actions' enabled state is
    // read after it has run.
    frm->popSavePopup();
    QStringList out;
    for (QAction *a : {frm->miSaveAsPoints, frm->miSaveAsArc, frm->miSaveAsPoly})
      if (a->isEnabled()) out << a->text();
    return out;
  }
};

} // namespace

// Lengths in metres show one decimal: the language texts give "%.1f m" for the window's "%.0f m".
TEST_F(Measure, FiguresAndTheirFormats) {
  frm->show();
  struct Case {
    const char *name;
    std::vector<TGIS_Point> pts;
    QString panels;
    QStringList offered;
  };
  const QStringList all{"Shapefil med punkter", "Shapefil med linje", "Shapefil med yta"};
  // All points of a case are added before one ShowData, so the segment equals the total. The line
  // is not closed for the length: 1000 + 5000 + 1000 gives 7000 m. The cases lie on both sides of
  // the unit changes: 9999 m stays in metres while 12345 m turns to km, and 9000 m², 500 ha and 20
  // km² each get their own unit.
  const std::vector<Case> cases{
      {"nothing", {}, "Antal pkt: *** | Dellängd: *** | Totallängd: *** | Areal: ***", {}},
      {"one point", {{0, 0}}, "Antal pkt: 1 | Dellängd: *** | Totallängd: *** | Areal: ***", {all[0]}},
      {"12 345 m", {{0, 0}, {12345, 0}},
       "Antal pkt: 2 | Dellängd: 12,35 km | Totallängd: 12,35 km | Areal: ***", {all[0], all[1]}},
      {"9 999 m", {{0, 0}, {9999, 0}},
       "Antal pkt: 2 | Dellängd: 9999,0 m | Totallängd: 9999,0 m | Areal: ***", {all[0], all[1]}},
      {"5 000 000 m²", {{0, 0}, {1000, 0}, {1000, 5000}, {0, 5000}},
       "Antal pkt: 4 | Dellängd: 7000,0 m | Totallängd: 7000,0 m | Areal: 500 ha", all},
      {"20 000 000 m²", {{0, 0}, {4000, 0}, {4000, 5000}, {0, 5000}},
       "Antal pkt: 4 | Dellängd: 13,00 km | Totallängd: 13,00 km | Areal: 20,00 km²", all},
      {"9 000 m²", {{0, 0}, {90, 0}, {90, 100}, {0, 100}},
       "Antal pkt: 4 | Dellängd: 280,0 m | Totallängd: 280,0 m | Areal: 9000 m²", all},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the sketch with an empty list; the case's points follow in a loop, since a vector
    // cannot be passed as an initializer_list.
    measure(std::initializer_list<TGIS_Point>());
    ASSERT_NE(frm->DigitObject(), nullptr);
    for (const TGIS_Point &p : c.pts) frm->DigitObject()->Sketch()->VertexAddLast(p);
    frm->ShowData();
    EXPECT_EQ(panels(), c.panels);
    EXPECT_EQ(frm->btnSave->isEnabled(), !c.pts.empty());
    EXPECT_EQ(offered(), c.offered);
  }

  // The segment figure is what the last point added; the decimal mark is the program language's,
  // whatever the system's locale.
  mirvalo::test::ScopedLocale system(QLocale(QLocale::English, QLocale::UnitedStates));
  measure({{0, 0}, {12345, 0}});
  ASSERT_NE(frm->DigitObject(), nullptr);
  frm->DigitObject()->Sketch()->VertexAddLast(GisPoint(12345, 100));
  frm->ShowData();
  // 12345 + 100 = 12445 m, shown as 12,45 km; the triangle is 12345 x 100 / 2 = 617250 m², shown
  // as 62 ha.
  EXPECT_EQ(panels(), "Antal pkt: 3 | Dellängd: 100,0 m | Totallängd: 12,45 km | Areal: 62 ha");
}

TEST_F(Measure, LengthAndAreaAreMeasuredOnTheGround) {
  // SWEREF 99 TM shrinks the grid by 0.9996 on its central meridian (easting 500 000).
  viewer.SetCSByEPSG(3006);
  frm->show();
  measure({{500000, 7000000}, {500000, 7009998}});
  // 9998 m on the grid divided by 0.9996 is 10002 m, which passes the change to km; the bare grid
  // length would read 9998,0 m.
  EXPECT_EQ(frm->barStat->PanelText(2), "Totallängd: 10,00 km");
  measure({{498500, 7000000}, {501500, 7000000}, {501500, 7003000}, {498500, 7003000}});
  // The grid square of 3000 x 3000 m is 900 ha; divided by 0.9996 twice it is 900.7 ha, which
  // rounds to 901.
  EXPECT_EQ(frm->barStat->PanelText(3), "Areal: 901 ha");
}

TEST_F(Measure, TheMainWindowsClicksAndKeysMeasureAndHidingGivesTheMapBack) {
  const auto measureLayers = [this] {
    int n = 0;
    for (TGIS_Layer *l : viewer.Layers()) n += l->Name().startsWith("$Measure") || l->Name().startsWith("$Sketch");
    return n;
  };
  viewer.SetMode(TGIS_ViewerMode::UserDefined);
  // These handlers do the main window's part: they pass the viewer's mouse and key events on to
  // the measuring window.
  viewer.OnMouseDown = [this](TGIS_ViewerWnd &v, Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
    frm->MapMouseDown(mirvalo::test::MapMouseAt(v, {x, y}, b, s));
  };
  viewer.OnMouseMove = [this](TGIS_ViewerWnd &v, Qt::MouseButton, Qt::KeyboardModifiers s, int x, int y) {
    frm->MapMouseMove(mirvalo::test::MapMouseAt(v, {x, y}, Qt::NoButton, s));
  };
  viewer.OnMouseUp = [this](TGIS_ViewerWnd &v, Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
    frm->MapMouseUp(mirvalo::test::MapMouseAt(v, {x, y}, b, s));
  };
  viewer.OnKeyUp = [this](TGIS_ViewerWnd &, int key, Qt::KeyboardModifiers s) { frm->MapKeyUp(key, s); };
  viewer.show();

  ASSERT_TRUE(frm->isHidden());
  quint32 now = 5000;
  // The second pass shows that a closed window can measure again: closing clears DigitObject, so
  // the next press must make a new one, and its clock has to be set again.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    click({100, 150});   // the first press shows the window
    ASSERT_TRUE(frm->isVisible());
    EXPECT_EQ(measureLayers(), 3);
    ASSERT_NE(frm->DigitObject(), nullptr);
    frm->DigitObject()->SetTickClock([&now] { return now; });
    for (QPoint p : {QPoint(100, 50), QPoint(300, 50)}) {
      // Keeps the clicks ten seconds apart on the clock given to the digit object.
      now += 10000;
      click(p);
    }
    // The press that showed the window also set the first point. One pixel is one unit, so the
    // sides are 100 and 200, and the triangle is 100 x 200 / 2 = 10000 m², or 1 ha.
    EXPECT_EQ(panels(), "Antal pkt: 3 | Dellängd: 200,0 m | Totallängd: 300,0 m | Areal: 1 ha");
    // Delete over open map takes the last point away, and the figures follow.
    moveTo({350, 180});
    QKeyEvent del(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(&viewer, &del);
    // The segment figure is the change in the total since the last display: 100 - 300 = -200.
    EXPECT_EQ(panels(), "Antal pkt: 2 | Dellängd: -200,0 m | Totallängd: 100,0 m | Areal: ***");

    frm->btnClose->click();
    EXPECT_TRUE(frm->isHidden());
    EXPECT_EQ(frm->DigitObject(), nullptr);
    EXPECT_EQ(restored, pass + 1);
    // The measuring line and the sketch left the map.
    EXPECT_EQ(measureLayers(), 0);
  }
}
