// The main window's map tools with synthetic input on the real window: the tool group and where
// the events go, the right-button pan (also when its release went elsewhere), the wheel, the
// status text, Ctrl+C, dropped files, and the attribute grid that follows the selected shape.
#include "collars/widgets/FGPSCollarLayers.h"
#include "core/widgets/FInstallSplash.h"
#include "core/zkDefs.h"
#include "core/zkMapEvents.h"
#include "core/zkMessages.h"
#include "core/widgets/zkMirvaloForms.h"
#include "plan/widgets/zkPlanWidgetsHooks.h"
#include "consultation/widgets/zkConsultationWidgets.h"
#include "plan/zkRBPDefs.h"
#include "core/widgets/zkStatusBar.h"
#include "editing/widgets/FFeatureSelection.h"
#include "editing/widgets/FImgGeoRef.h"
#include "editing/widgets/FLayerSQLWhere.h"
#include "editing/widgets/FMeasure.h"
#include "editing/widgets/FPreviewSettings.h"
#include "kit/GisCS.h"
#include "kit/GisDataSet.h"
#include "kit/formats/GisLayerJSON.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisControl3D.h"
#include "kit/widgets/GisControlLegend.h"
#include "mainwindow/FSettings.h"
#include "mainwindow/FVelmora.h"
#include "map/widgets/rbpLegend.h"
#include "map/zkExtents.h"
#include "platform/DesktopOpen.h"
#include "platform/widgets/ModalRun.h"
#include "ProgramHooksTestSupport.h"
#include "TestSupport.h"
#include "UnreadableLayerTestSupport.h"

#include <gdal.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QStatusBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <vector>

using mirvalo::test::ScopedRestore;
using mirvalo::test::ScopedScriptedQuestions;
using mirvalo::test::TempDir;

namespace {

// Counts the times a widget is shown.
struct GridSplashShowCounter : QObject {
  int count = 0;
  // Returning false lets the event go on to the watched widget, so counting does not stop the
  // widget from being shown.
  bool eventFilter(QObject *, QEvent *e) override {
    if (e->type() == QEvent::Show) ++count;
    return false;
  }
};

// Records what a digitiser is handed.
class FakeDigitEditor : public QWidget, public TzkMapTool {
public:
  void MapMouseDown(const TzkMapMouse &M) override { log << at("down", M); }
  void MapMouseMove(const TzkMapMouse &M) override { log << at("move", M); }
  void MapMouseUp(const TzkMapMouse &M) override { log << at("up", M); }
  void MapKeyUp(int &Key, Qt::KeyboardModifiers) override { log << QStringLiteral("key %1").arg(Key); }
  // Gives a line such as "down 10 20" from the pixel alone. The button, the modifiers and the map
  // point are left out, so tests that care about those use RecordingTool instead.
  static QString at(const char *what, const TzkMapMouse &M) {
    return QStringLiteral("%1 %2 %3").arg(QLatin1String(what)).arg(M.Pixel.x()).arg(M.Pixel.y());
  }
  QStringList log;
};

// Records every event of a map tool with all it carries.
class RecordingTool : public TzkMapTool {
public:
  // The viewer is kept by reference and read on each logged mouse event, so it has to outlive the
  // tool. In the tests it is the window's map, which lives until TearDown.
  explicit RecordingTool(const TGIS_ViewerWnd &Viewer) : viewer(Viewer) {}
  void MapMouseDown(const TzkMapMouse &M) override { log << text("down", M); }
  void MapMouseMove(const TzkMapMouse &M) override { log << text("move", M); }
  void MapMouseUp(const TzkMapMouse &M) override { log << text("up", M); }
  void MapKeyUp(int &Key, Qt::KeyboardModifiers Shift) override {
    log << QStringLiteral("key %1 %2").arg(Key).arg(int(Shift));
  }
  void Activate() override { log << QStringLiteral("activate"); }
  void Deactivate() override { log << QStringLiteral("deactivate"); }
  // The point is checked against the viewer's own conversion of the pixel.
  QString text(const char *what, const TzkMapMouse &M) const {
    // The comparison of the two points is exact, with no tolerance. It holds because both come
    // from the same conversion of the same pixel, and it would turn into "off point" if the view
    // moved between the making of the event and the logging.
    const TGIS_Point p = viewer.ScreenToMap(M.Pixel);
    return QStringLiteral("%1 %2 %3 %4 %5 %6")
        .arg(QLatin1String(what))
        .arg(M.Pixel.x())
        .arg(M.Pixel.y())
        .arg(p == M.Point ? QStringLiteral("at point") : QStringLiteral("off point"))
        .arg(int(M.Button))
        .arg(int(M.Shift));
  }
  const TGIS_ViewerWnd &viewer;
  QStringList log;
};

// A plan editor that deletes from the layers it is told.
class FakeDeletingEditor : public QWidget, public TzkEditDeleteReceiver {
public:
  // The null test matters because deletes starts as null: without it a null layer would equal the
  // unset member and the editor would claim to delete from no layer at all.
  bool DeletesFrom(const TGIS_Layer *Layer) const override { return Layer && Layer == deletes; }
  // The shape is noted and otherwise left alone. A test can therefore tell a record that was
  // handed over from one that the grid deleted by itself: after a handover the shape is still
  // undeleted and the row count unchanged.
  void Prepare4Delete(TGIS_Shape *Shape) override { handed << Shape; }
  const TGIS_Layer *deletes = nullptr;
  QList<TGIS_Shape *> handed;
};

// Fixture that gives each test a fresh main window of 1000 by 700 pixels with an empty map. Tests
// fill the map through points() or add(), send synthetic events straight to the widgets, and read
// the outcome from the window, the viewer and the global zkDefs. Events go out synchronously, so
// their effects can be checked on the next line. The definitions object has to exist before the
// window and go after it, which SetUp and TearDown keep by their order.
class MapToolsTest : public ::testing::Test {
protected:
  void SetUp() override {
    defs_ = std::make_unique<TzkRBPDefs>(nullptr);
    frm_ = std::make_unique<TfrmVelmora>(QStringList{});
    frm_->resize(1000, 700);
    // The window is really shown and its pending events are run before a test starts, so that
    // layout is done. Pixel positions, global positions and widget sizes used in the tests depend
    // on that.
    frm_->show();
    QApplication::processEvents();
    // A borrowed pointer: the map belongs to the window and is gone once TearDown has reset frm_.
    map_ = frm_->gisMap;
  }
  void TearDown() override {
    // The window goes first because it was made while the definitions existed; reversing the two
    // lines would leave it running its own destruction without them.
    frm_.reset();
    defs_.reset();
  }

  TfrmVelmora &frm() { return *frm_; }
  QTreeWidgetItem *root() { return frm_->Legend()->FirstNode(); }
  // Finds a widget by its object name and by type, at any depth below the window. The result is
  // null when the name is unknown or the widget is of another type, which is why callers assert on
  // it before use.
  template <class T> T *child(const char *name) { return frm_->findChild<T *>(QString::fromLatin1(name)); }

  // A point layer in the map's system, held in memory, with one row per value of Borttag (no
  // such field when values is empty: then three rows).
  TGIS_LayerVector *points(const QString &name, const std::vector<int> &borttag = {}, int extraFields = 0) {
    // Row i lies at 700000 + 1000 * i, 7300000 + 1000 * i and is called "Punkt i", so the third
    // row is "Punkt 2" at 702000, 7302000. Rows count from 0 while the tests take GetShape(2) for
    // the second shape, so row numbers and shape numbers differ by one.
    auto lay = std::make_unique<TGIS_LayerVector>();
    lay->SetName(name);
    lay->Build({}, GisNoWorld(), TGIS_ShapeType::Point);
    lay->SetCSByEPSG(3006);
    lay->AddField(QStringLiteral("Namn"), TGIS_FieldType::String, 20);
    if (!borttag.empty()) lay->AddField(QStringLiteral("Borttag"), TGIS_FieldType::Number, 4);
    for (int i = 0; i < extraFields; ++i) lay->AddField(QStringLiteral("F%1").arg(i), TGIS_FieldType::String, 10);
    // An empty vector means both no Borttag field and the default of three rows. A layer that has
    // the field but no rows can therefore not be asked for here.
    const size_t n = borttag.empty() ? 3 : borttag.size();
    for (size_t i = 0; i < n; ++i) {
      TGIS_Shape *shp = lay->CreateShape(TGIS_ShapeType::Point);
      shp->AddPoint(TGIS_Point{700000.0 + 1000 * double(i), 7300000.0 + 1000 * double(i)});
      shp->SetField(QStringLiteral("Namn"), QStringLiteral("Punkt %1").arg(i));
      if (!borttag.empty()) shp->SetField(QStringLiteral("Borttag"), borttag[i]);
    }
    return add(std::move(lay));
  }
  // Into the map, shown, with its node in the table of contents.
  TGIS_LayerVector *add(std::unique_ptr<TGIS_LayerVector> lay) {
    // The plain pointer is taken before the move, because afterwards the unique_ptr is empty. The
    // map owns the layer from then on, and callers must not delete what they get back.
    TGIS_LayerVector *raw = lay.get();
    map_->Add(std::move(lay));
    frm_->Legend()->AddThemeSingle(raw, root());
    raw->SetActive(true);
    return raw;
  }

  void mouse(QEvent::Type type, Qt::MouseButton button, QPoint pos, Qt::MouseButtons held) {
    // Here button is the one whose state changed and held is the set that is down after the event.
    // A left press thus passes LeftButton for both, its release passes LeftButton and NoButton,
    // and a move passes NoButton with whatever is still held.
    QMouseEvent e(type, QPointF(pos), QPointF(map_->mapToGlobal(pos)), button, held, Qt::NoModifier);
    QApplication::sendEvent(map_, &e);
  }
  void enterMap() {
    // The event carries a position and no way to pass a button. It stands for the pointer coming
    // back into the map at pixel 5, 5, and what is held is left to the application's own state.
    QEnterEvent e(QPointF(5, 5), QPointF(5, 5), QPointF(map_->mapToGlobal(QPoint(5, 5))));
    QApplication::sendEvent(map_, &e);
  }
  void wheel(QPoint pos, int delta) {
    // The amount goes in as the angle delta, with an empty pixel delta as from an ordinary mouse
    // wheel. In Qt's units 120 is one notch away from the user and -120 one notch back.
    QWheelEvent e(QPointF(pos), QPointF(map_->mapToGlobal(pos)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(map_, &e);
  }
  // A key as the window gets it: at the widget with the keyboard.
  bool key(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Without a focus widget the event goes to the window itself, so a test need not set the focus
    // first. The focus widget may be a control other than the map, and the tests using this count
    // on the window passing the key on to the current tool.
    QWidget *to = QApplication::focusWidget() ? QApplication::focusWidget() : frm_.get();
    QKeyEvent e(type, key, modifiers);
    QApplication::sendEvent(to, &e);
    return e.isAccepted();
  }
  void keyRelease(int k) { key(QEvent::KeyRelease, k); }
  QString status0() {
    const TStatusBar *bar = child<TStatusBar>("barStat");
    // Several tests expect an empty panel text. A missing status bar would look just like that, so
    // it is reported as a failure here and not merely returned as an empty string.
    if (!bar) {
      ADD_FAILURE() << "no barStat";
      return {};
    }
    return bar->PanelText(0);
  }

  // Members are built in this order and destroyed in reverse, so the hooks are in place before
  // SetUp makes the definitions and the window, and they stay until both are gone.
  mirvalo::test::ScopedProgramHooks hooks_;
  std::unique_ptr<TzkRBPDefs> defs_;
  std::unique_ptr<TfrmVelmora> frm_;
  TGIS_ViewerWnd *map_ = nullptr;
  TempDir files_;
};

}  // namespace

TEST_F(MapToolsTest, TheEightToolsFormOneGroupWithTheirModesAndWindows) {
  struct Case {
    const char *button;
    TGIS_ViewerMode mode;
    // The window that is the current map tool; null with own for the main window's own tools.
    std::function<TzkMapTool *(TfrmVelmora &)> tool;
    bool own;
    bool editCursor;
  };
  // Stands for the tools that hand nothing on: for pan and zoom the expected current tool is null,
  // as the viewer handles those modes itself.
  const auto none = [](TfrmVelmora &) -> TzkMapTool * { return nullptr; };
  const Case cases[] = {
      {"tbMapPan", TGIS_ViewerMode::Drag, none, false, false},
      {"tbShowInfo", TGIS_ViewerMode::Select, none, true, false},
      {"tbFeatureSelectSelected", TGIS_ViewerMode::Select,
       [](TfrmVelmora &f) -> TzkMapTool * { return f.Legend()->FeatureSelectionForm(); }, false, false},
      {"tbPreviewSettingsSelected", TGIS_ViewerMode::Select,
       [](TfrmVelmora &f) -> TzkMapTool * { return f.PreviewSettings(); }, false, false},
      {"tbMeasure", TGIS_ViewerMode::UserDefined, [](TfrmVelmora &f) -> TzkMapTool * { return f.Legend()->Measure(); },
       false, true},
      {"tbDigit", TGIS_ViewerMode::UserDefined, none, true, true},
      {"tbImgGeoRef", TGIS_ViewerMode::UserDefined,
       [](TfrmVelmora &f) -> TzkMapTool * { return f.Legend()->ImgGeoRef(); }, false, true},
      {"tbMapZoom", TGIS_ViewerMode::ZoomEx, none, false, false},
  };
  // Collects the current tool after each click so that they can be compared with one another at
  // the end. Pan and zoom have none, which leaves 8 - 2 = 6 entries.
  std::vector<TzkMapTool *> tools;
  const char *all[] = {"tbMapZoom", "tbMapPan", "tbShowInfo", "tbFeatureSelectSelected", "tbPreviewSettingsSelected",
                       "tbMeasure", "tbDigit", "tbImgGeoRef"};
  for (const char *name : all) ASSERT_NE(child<QAbstractButton>(name), nullptr) << name;
  for (const Case &c : cases) {
    auto *btn = child<QAbstractButton>(c.button);
    ASSERT_NE(btn, nullptr) << c.button;
    if (QString::fromLatin1(c.button) == "tbDigit") btn->show();  // as an editor shows it
    btn->click();
    EXPECT_EQ(map_->Mode(), c.mode) << c.button;
    // For the window's own tools the check is merely that there is one. That the two differ from
    // each other and from the tool windows comes out of the count of distinct pointers after the
    // loop.
    if (c.own) {
      EXPECT_NE(frm().MapTool(), nullptr) << c.button;
    } else {
      // The expected window is asked for after the click and not stored in the table beforehand,
      // so a window that comes into being through the click is still compared correctly.
      EXPECT_EQ(frm().MapTool(), c.tool(frm())) << c.button;
    }
    if (frm().MapTool()) tools.push_back(frm().MapTool());
    EXPECT_EQ(map_->cursor().shape() == TGIS_ViewerWnd::EditCursor().shape(), c.editCursor) << c.button;
    // Exactly the clicked button may be down. All eight are looked at after each click, so a
    // button outside the group would show up as still checked in the next round.
    for (const char *other : all)
      EXPECT_EQ(child<QAbstractButton>(other)->isChecked(), QString::fromLatin1(other) == c.button) << c.button << other;
  }
  // Six tools, each its own.
  std::sort(tools.begin(), tools.end());
  // std::unique only drops equal neighbours, hence the sort before it. If two buttons shared a
  // tool, five or fewer pointers would be left.
  EXPECT_EQ(std::unique(tools.begin(), tools.end()) - tools.begin(), 6);
  // The tool windows are shown and give the zoom tool back when they are done.
  TfrmMeasure *measure = frm().Legend()->Measure();
  ASSERT_NE(measure, nullptr);
  EXPECT_TRUE(measure->isVisible());
  EXPECT_EQ(measure->FbtnButton2Restore.data(), child<QAbstractButton>("tbMapZoom"));
  TfrmImgGeoRef *geoRef = frm().Legend()->ImgGeoRef();
  ASSERT_NE(geoRef, nullptr);
  EXPECT_TRUE(geoRef->isVisible());
  EXPECT_EQ(geoRef->FbtnButton2Restore, child<QAbstractButton>("tbMapZoom"));
  ASSERT_NE(frm().PreviewSettings(), nullptr);
  EXPECT_TRUE(frm().PreviewSettings()->isVisible());
  // The loop ended on the zoom tool, so measuring has to be made current again first. Otherwise
  // the zoom button would be down already and hiding the window would prove nothing.
  child<QAbstractButton>("tbMeasure")->click();
  measure->hide();
  EXPECT_TRUE(child<QAbstractButton>("tbMapZoom")->isChecked());
  EXPECT_EQ(map_->Mode(), TGIS_ViewerMode::ZoomEx);
  EXPECT_EQ(child<QAbstractButton>("tbMeasure")->toolTip(), "Mätning av längd och areal");
  EXPECT_EQ(child<QAbstractButton>("tbDigit")->toolTip(), "Digitalisering av skisspunkt");
}

TEST_F(MapToolsTest, TheDigitiseToolFeedsTheHandedOverWindowWhenSetAndElseTheShownEditor) {
  points("punkter");
  auto *editor = new FakeDigitEditor;
  auto *forms = dynamic_cast<TzkMirvaloForms *>(zkDefs->Forms());
  ASSERT_NE(forms, nullptr);
  // The editor is registered under the form number by which the main window finds it. It has no
  // parent, so the test has to take it out of the registry and free it at the end.
  forms->SetForm(mfSamradEdit, editor);
  editor->show();
  ASSERT_NE(child<QAbstractButton>("tbDigit"), nullptr);
  child<QAbstractButton>("tbDigit")->show();
  child<QAbstractButton>("tbDigit")->click();
  // Declared outside the block in which it is set as the digitising tool, so it is still alive
  // when the setting is put back and its log can be read afterwards.
  FakeDigitEditor handed;
  {
    // Remembers the digitising tool and puts it back at the closing brace. From there on the same
    // clicks go to the shown editor, which the second half of the test relies on.
    mirvalo::test::ScopedSetting<TzkMapTool *> saved([] { return zkDefs->DigitTool(); },
                                                     [](TzkMapTool *v) { zkDefs->SetDigitTool(v); });
    zkDefs->SetDigitTool(&handed);
    mouse(QEvent::MouseButtonPress, Qt::LeftButton, {10, 20}, Qt::LeftButton);
    mouse(QEvent::MouseMove, Qt::NoButton, {11, 21}, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton, {12, 22}, Qt::NoButton);
    keyRelease(Qt::Key_Delete);
  }
  const QStringList expected{"down 10 20", "move 11 21", "up 12 22", QStringLiteral("key %1").arg(int(Qt::Key_Delete))};
  EXPECT_EQ(handed.log, expected);
  // The editor is shown all this while, so an empty log means that the handed-over window takes
  // precedence and that the events are not given to both.
  EXPECT_TRUE(editor->log.isEmpty());
  // Without hooks the shown editor's digitiser gets the same.
  mouse(QEvent::MouseButtonPress, Qt::LeftButton, {10, 20}, Qt::LeftButton);
  mouse(QEvent::MouseMove, Qt::NoButton, {11, 21}, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, Qt::LeftButton, {12, 22}, Qt::NoButton);
  keyRelease(Qt::Key_Delete);
  EXPECT_EQ(editor->log, expected);
  // A hidden editor gets nothing.
  editor->hide();
  editor->log.clear();
  mouse(QEvent::MouseButtonPress, Qt::LeftButton, {10, 20}, Qt::LeftButton);
  EXPECT_TRUE(editor->log.isEmpty());
  // The guard is made before the form is taken out of the registry. Should that free the editor,
  // the pointer becomes null and the delete does nothing; if not, the delete frees it. Either way
  // it is freed once.
  QPointer<FakeDigitEditor> alive(editor);
  forms->SetForm(mfSamradEdit, nullptr);
  delete alive.data();
}

TEST_F(MapToolsTest, TheCurrentToolTakesTheMapsEventsAndIsActivatedAndDeactivatedOnASwitch) {
  points("punkter");
  // Like the fixture's mouse(), but with modifiers, which that one sends as none. The modifiers
  // are part of what the tool must be handed.
  const auto send = [this](QEvent::Type type, Qt::MouseButton button, QPoint pos, Qt::MouseButtons held,
                           Qt::KeyboardModifiers modifiers) {
    QMouseEvent e(type, QPointF(pos), QPointF(map_->mapToGlobal(pos)), button, held, modifiers);
    QApplication::sendEvent(map_, &e);
  };
  RecordingTool tool(*map_);
  // In either mode in which the viewer hands its clicks on.
  for (const char *button : {"tbMeasure", "tbFeatureSelectSelected"}) {
    SCOPED_TRACE(button);
    // The same tool object runs through both modes, and the expected list covers one round, so the
    // log starts empty each time.
    tool.log.clear();
    child<QAbstractButton>(button)->click();
    // The tool that the button brought is kept and made current again below. That switch is what
    // yields the "deactivate" entry, and it leaves the window without a pointer to the local tool
    // at the end of the round.
    TzkMapTool *before = frm().MapTool();
    frm().SetMapTool(&tool);
    ASSERT_EQ(frm().MapTool(), &tool);
    send(QEvent::MouseButtonPress, Qt::LeftButton, {40, 50}, Qt::LeftButton, Qt::ShiftModifier);
    send(QEvent::MouseMove, Qt::NoButton, {41, 52}, Qt::LeftButton, Qt::ShiftModifier);
    send(QEvent::MouseButtonRelease, Qt::LeftButton, {43, 55}, Qt::NoButton, Qt::ControlModifier);
    key(QEvent::KeyRelease, Qt::Key_F2, Qt::AltModifier);
    // A right-button drag pans by itself.
    send(QEvent::MouseButtonPress, Qt::RightButton, {100, 100}, Qt::RightButton, Qt::NoModifier);
    send(QEvent::MouseMove, Qt::NoButton, {110, 100}, Qt::RightButton, Qt::NoModifier);
    send(QEvent::MouseButtonRelease, Qt::RightButton, {110, 100}, Qt::NoButton, Qt::NoModifier);
    EXPECT_EQ(frm().MapTool(), &tool);
    // Making the same tool current again changes nothing; another tool ends this one.
    frm().SetMapTool(&tool);
    frm().SetMapTool(before);
    // Sent after the switch back, and so missing from the expected list: a tool that has been
    // ended must get no more clicks.
    send(QEvent::MouseButtonPress, Qt::LeftButton, {40, 50}, Qt::LeftButton, Qt::NoModifier);
    send(QEvent::MouseButtonRelease, Qt::LeftButton, {40, 50}, Qt::NoButton, Qt::NoModifier);
    const QStringList expected{
        "activate",
        QStringLiteral("down 40 50 at point %1 %2").arg(int(Qt::LeftButton)).arg(int(Qt::ShiftModifier)),
        QStringLiteral("move 41 52 at point %1 %2").arg(int(Qt::NoButton)).arg(int(Qt::ShiftModifier)),
        QStringLiteral("up 43 55 at point %1 %2").arg(int(Qt::LeftButton)).arg(int(Qt::ControlModifier)),
        QStringLiteral("key %1 %2").arg(int(Qt::Key_F2)).arg(int(Qt::AltModifier)),
        "deactivate"};
    // The whole list is compared, so the absence of entries counts as well. The right-button
    // press, move and release at 100, 100 and the later left click would each have added a line.
    EXPECT_EQ(tool.log, expected);
  }
  // The zoom tool is none: nothing is handed on.
  frm().SetMapTool(&tool);
  // Drops the "activate" of the line before, so that "deactivate" alone is left to expect. The
  // click on the zoom tool also takes the local tool out of the window before it goes out of
  // scope.
  tool.log.clear();
  child<QAbstractButton>("tbMapZoom")->click();
  EXPECT_EQ(frm().MapTool(), nullptr);
  send(QEvent::MouseButtonPress, Qt::LeftButton, {40, 50}, Qt::LeftButton, Qt::NoModifier);
  send(QEvent::MouseButtonRelease, Qt::LeftButton, {40, 50}, Qt::NoButton, Qt::NoModifier);
  EXPECT_EQ(tool.log, QStringList{"deactivate"});
}

TEST_F(MapToolsTest, AToolWindowFreedWithTheMapIsMadeAgainByTheNextClick) {
  child<QAbstractButton>("tbMeasure")->click();
  // A QPointer turns null when its object is destroyed, which lets the test see that closing the
  // map really freed the window without touching freed memory.
  QPointer<TfrmMeasure> first = frm().Legend()->Measure();
  ASSERT_EQ(frm().MapTool(), first.data());
  frm().Legend()->Close(nullptr);
  ASSERT_TRUE(first.isNull());
  // The button stays as it was, but the tool is gone, so the window has to answer null and not the
  // old address. The press that follows makes a new measuring window.
  EXPECT_EQ(frm().MapTool(), nullptr);
  mouse(QEvent::MouseButtonPress, Qt::LeftButton, {10, 10}, Qt::LeftButton);
  ASSERT_NE(frm().MapTool(), nullptr);
  TfrmMeasure *again = frm().Legend()->Measure();
  EXPECT_EQ(frm().MapTool(), again);
  EXPECT_TRUE(again->isVisible());  // the press shows the measuring window
  mouse(QEvent::MouseButtonRelease, Qt::LeftButton, {10, 10}, Qt::NoButton);
  // Another tool ends it.
  child<QAbstractButton>("tbMapZoom")->click();
  EXPECT_EQ(frm().MapTool(), nullptr);
}

// A window made current and then freed some other way than with the map is no tool any more:
// the next events reach nothing instead of the freed window.
TEST_F(MapToolsTest, AWindowMadeCurrentAndThenFreedIsNoToolAnyMore) {
  points("punkter");
  child<QAbstractButton>("tbMeasure")->click();
  TzkMapTool *before = frm().MapTool();
  // A window without a parent, so nothing but the test frees it. It is deleted while it is the
  // current tool, which is the state under test.
  auto *window = new FakeDigitEditor;
  frm().SetMapTool(window);
  ASSERT_EQ(frm().MapTool(), window);
  delete window;
  EXPECT_EQ(frm().MapTool(), nullptr);
  // With a left-over pointer these events would call into freed memory. They come after the null
  // check and show that the event paths cope with having no tool as well.
  mouse(QEvent::MouseButtonPress, Qt::LeftButton, {10, 20}, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, Qt::LeftButton, {10, 20}, Qt::NoButton);
  keyRelease(Qt::Key_Delete);
  EXPECT_EQ(frm().MapTool(), nullptr);
  frm().SetMapTool(before);
}

TEST_F(MapToolsTest, TheInformationAndGeoreferencingToolsTakeTheClicksOfTheMap) {
  points("punkter");
  // Information: a click where nothing lies says so.
  child<QAbstractButton>("tbShowInfo")->click();
  auto *label = child<QLabel>("labObjSelected");
  ASSERT_NE(label, nullptr);
  // Emptied first so that the text found after the release can only come from this click.
  label->clear();
  mouse(QEvent::MouseButtonPress, Qt::LeftButton, {5, 5}, Qt::LeftButton);
  EXPECT_EQ(label->text(), QString());  // the release answers
  mouse(QEvent::MouseButtonRelease, Qt::LeftButton, {5, 5}, Qt::NoButton);
  EXPECT_EQ(label->text(), QLatin1Char(' ') + TfrmVelmora::TxtNoObjectHere());
  // Georeferencing: a click in the map clears the wizard's status line.
  child<QAbstractButton>("tbImgGeoRef")->click();
  TfrmImgGeoRef *geoRef = frm().Legend()->ImgGeoRef();
  // The refused step leaves a text in the status line, which gives the click something to clear.
  // The press must still leave it there; the release empties it.
  geoRef->SetStep(igrStep2);  // refused: no image
  ASSERT_FALSE(geoRef->StatusText().isEmpty());
  mouse(QEvent::MouseButtonPress, Qt::LeftButton, {5, 5}, Qt::LeftButton);
  EXPECT_FALSE(geoRef->StatusText().isEmpty());
  mouse(QEvent::MouseButtonRelease, Qt::LeftButton, {5, 5}, Qt::NoButton);
  EXPECT_TRUE(geoRef->StatusText().isEmpty());
  EXPECT_TRUE(geoRef->isVisible());
}

TEST_F(MapToolsTest, ARightDragInTheZoomToolPansAndGivesTheZoomToolBack) {
  points("punkter");
  const TGIS_Point before = map_->Center();
  // Zoom is in pixels per map unit, so a drag of n pixels moves the centre by n / zoom map units.
  const double zoom = map_->Zoom();
  mouse(QEvent::MouseButtonPress, Qt::RightButton, {200, 200}, Qt::RightButton);
  EXPECT_TRUE(frm().IsRightClickPan());  // the attribution stays off while the picture moves
  EXPECT_EQ(map_->Mode(), TGIS_ViewerMode::Drag);
  mouse(QEvent::MouseMove, Qt::NoButton, {230, 180}, Qt::RightButton);
  mouse(QEvent::MouseMove, Qt::NoButton, {260, 160}, Qt::RightButton);
  mouse(QEvent::MouseButtonRelease, Qt::RightButton, {260, 160}, Qt::NoButton);
  // The drag runs from 200, 200 to 260, 160, which is 60 pixels right and 40 up. The picture
  // follows the pointer, so the centre goes 60 / zoom to the left, and it goes 40 / zoom down
  // because map Y grows upwards while screen Y grows downwards.
  EXPECT_NEAR(map_->Center().X, before.X - 60 / zoom, 1e-6);
  EXPECT_NEAR(map_->Center().Y, before.Y - 40 / zoom, 1e-6);
  EXPECT_FALSE(frm().IsRightClickPan());
  EXPECT_EQ(map_->Mode(), TGIS_ViewerMode::ZoomEx);
  EXPECT_EQ(map_->ModeMouseButton(), Qt::LeftButton);
  ASSERT_NE(child<QAbstractButton>("tbMapZoom"), nullptr);
  EXPECT_TRUE(child<QAbstractButton>("tbMapZoom")->isChecked());
  EXPECT_DOUBLE_EQ(map_->Zoom(), zoom);
}

TEST_F(MapToolsTest, ARightReleaseOutsideTheMapEndsThePanWhenThePointerComesBack) {
  points("punkter");
  ASSERT_NE(child<QAbstractButton>("tbShowInfo"), nullptr);
  child<QAbstractButton>("tbShowInfo")->click();
  mouse(QEvent::MouseButtonPress, Qt::RightButton, {200, 200}, Qt::RightButton);
  mouse(QEvent::MouseMove, Qt::NoButton, {230, 200}, Qt::RightButton);
  // The release goes elsewhere; the pointer comes back with no button held.
  const TGIS_Point lastUp = zkDefs->PntLastUp;
  enterMap();
  EXPECT_FALSE(frm().IsRightClickPan());
  EXPECT_EQ(map_->Mode(), TGIS_ViewerMode::Select);
  EXPECT_EQ(map_->ModeMouseButton(), Qt::LeftButton);
  // The drag state went with it: moving does not pan, and no click of its own reached the map.
  const TGIS_Point after = map_->Center();
  // The move claims that the right button is held, so a drag that was still under way inside the
  // viewer would shift the centre. The comparison below is therefore exact and has no tolerance.
  mouse(QEvent::MouseMove, Qt::NoButton, {300, 250}, Qt::RightButton);
  mouse(QEvent::MouseMove, Qt::NoButton, {320, 260}, Qt::NoButton);
  EXPECT_EQ(map_->Center().X, after.X);
  EXPECT_EQ(map_->Center().Y, after.Y);
  EXPECT_EQ(zkDefs->PntLastUp.X, lastUp.X);
  EXPECT_EQ(zkDefs->PntLastUp.Y, lastUp.Y);
  // Without a pan under way the pointer's return changes nothing.
  enterMap();
  EXPECT_EQ(map_->Mode(), TGIS_ViewerMode::Select);
}

TEST_F(MapToolsTest, TheWheelZoomsAboutThePointerByItsFactorsAndNotOnAnEmptyMap) {
  // On an empty map the wheel must leave the zoom at exactly this value; the map gets its layer
  // only after that check.
  const double emptyZoom = map_->Zoom();
  wheel({300, 200}, 120);
  EXPECT_EQ(map_->Zoom(), emptyZoom);
  points("punkter");
  struct Case {
    int delta;
    double factor;
  };
  // The two factors are each other's inverse: 1.5 * 2/3 = 1. The second round thus starts from the
  // enlarged view and ends at about the zoom that the first one began with.
  for (const Case c : {Case{120, 1.5}, Case{-120, 2.0 / 3.0}}) {
    const double zoom = map_->Zoom();
    // The map point under the pointer is taken before the wheel turns. Afterwards the same pixel
    // has to show it again to within one pixel, which is 1 / zoom map units at the new zoom.
    const TGIS_Point under = map_->ScreenToMap(QPoint(300, 200));
    wheel({300, 200}, c.delta);
    EXPECT_NEAR(map_->Zoom() / zoom, c.factor, 1e-9) << c.delta;
    const TGIS_Point now = map_->ScreenToMap(QPoint(300, 200));
    EXPECT_NEAR(now.X, under.X, 1 / map_->Zoom()) << c.delta;
    EXPECT_NEAR(now.Y, under.Y, 1 / map_->Zoom()) << c.delta;
  }
}

TEST_F(MapToolsTest, TheStatusShowsThePointerInTheUsersSystemAndNothingOverAnEmptyMap) {
  // The user's system is a global setting that the loop below changes twice; this puts the old
  // value back when the test ends, also after a failed assertion.
  mirvalo::test::ScopedSetting<int> epsg([] { return zkDefs->RefSysEPSG(); }, [](int v) { zkDefs->SetRefSysEPSG(v); });
  mouse(QEvent::MouseMove, Qt::NoButton, {100, 100}, Qt::NoButton);
  EXPECT_EQ(status0(), QString());
  points("punkter");
  // With 3006 the user's system is the one the layer was given, so the coordinates should come out
  // as they are. With 3021 they have to be converted, which shows that the text follows the
  // setting.
  for (int user : {3006, 3021}) {
    zkDefs->SetRefSysEPSG(user);
    mouse(QEvent::MouseMove, Qt::NoButton, {100, 120}, Qt::NoButton);
    const TGIS_Point p = map_->ScreenToMap(QPoint(100, 120));
    EXPECT_EQ(zkDefs->PntLastMove.X, p.X);
    ASSERT_TRUE(map_->CS());
    // The expected figures come from the map's own system converted to the user's, then rounded to
    // whole units. The scale text follows directly after the space.
    const TGIS_Point shown = map_->CS()->ToCS(*TGIS_CSFactory::ByEPSG(user), p);
    EXPECT_EQ(status0(), QString::asprintf("Ö/V: %.0f N/S: %.0f ", shown.X, shown.Y) + map_->ScaleAsText()) << user;
  }
  frm().Legend()->Close();
  mouse(QEvent::MouseMove, Qt::NoButton, {100, 100}, Qt::NoButton);
  EXPECT_EQ(status0(), QString());
}

TEST_F(MapToolsTest, CtrlCCopiesTheMapOrTheLegendUnderThePointerAndNothingOfAnEmptyMap) {
  // Answers the program's message windows from a prepared list, so none waits for a user. Each
  // ExpectMessage line must come before the action that brings the message up.
  ScopedScriptedQuestions questions;
  // The pointer's place on the screen decides what is copied, so the real cursor is moved before
  // each call.
  QCursor::setPos(map_->mapToGlobal(QPoint(50, 50)));
  EXPECT_FALSE(frm().MyEventsShortCut(Qt::Key_C, Qt::ControlModifier));
  EXPECT_TRUE(questions->Asked().empty());
  points("punkter");
  // Emptied so that the picture found after the call must have been put there by it.
  QGuiApplication::clipboard()->clear();
  questions->ExpectMessage(mrOk, TfrmVelmora::TxtMapCopied());
  EXPECT_TRUE(frm().MyEventsShortCut(Qt::Key_C, Qt::ControlModifier));
  EXPECT_EQ(QGuiApplication::clipboard()->image().size(), map_->size());
  // The preview tool copies its frame alone.
  ASSERT_NE(child<QAbstractButton>("tbPreviewSettingsSelected"), nullptr);
  child<QAbstractButton>("tbPreviewSettingsSelected")->click();
  ASSERT_NE(frm().PreviewSettings(), nullptr);
  // The frame is 120 by 80 pixels at 10, 20, so the copied picture must have just that size and
  // not the size of the whole map.
  frm().PreviewSettings()->FDrawRect = QRect(10, 20, 120, 80);
  questions->ExpectMessage(mrOk, TfrmVelmora::TxtMapCopied());
  EXPECT_TRUE(frm().MyEventsShortCut(Qt::Key_C, Qt::ControlModifier));
  EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(120, 80));
  auto *legend = child<TGIS_ControlLegend>("legGIS");
  ASSERT_NE(legend, nullptr);
  QCursor::setPos(legend->mapToGlobal(legend->rect().center()));
  questions->ExpectMessage(mrOk, TfrmVelmora::TxtLegendCopied());
  EXPECT_TRUE(frm().MyEventsShortCut(Qt::Key_C, Qt::ControlModifier));
  EXPECT_EQ(QGuiApplication::clipboard()->image().size(), legend->size() * legend->devicePixelRatio());
  // Elsewhere the key is not the window's.
  ASSERT_NE(child<QWidget>("barStat"), nullptr);
  QCursor::setPos(child<QWidget>("barStat")->mapToGlobal(QPoint(5, 5)));
  EXPECT_FALSE(frm().MyEventsShortCut(Qt::Key_C, Qt::ControlModifier));
  // Three messages so far: for the map, for the preview frame and for the legend. The two refused
  // calls, on the empty map and over the status bar, asked nothing.
  EXPECT_EQ(questions->Asked().size(), 3u);
  // The key itself, pressed in any control of the window, comes as the shortcut.
  QCursor::setPos(map_->mapToGlobal(QPoint(50, 50)));
  questions->ExpectMessage(mrOk, TfrmVelmora::TxtMapCopied());
  // Goes through the ordinary key path and not through a direct call. The fourth message shows
  // that the shortcut was reached that way too.
  key(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(questions->Asked().size(), 4u);
  // Over a tool window that lies on the map, the key is that window's (its text is copied).
  QWidget tool(&frm(), Qt::Tool);
  auto *edit = new QLineEdit(QStringLiteral("Ö/V 1612345"), &tool);
  // The tool covers the map from 20, 20 with a size of 200 by 60, so the pointer at 50, 50 lies at
  // 30, 30 inside it, on the edit field that fills it. The assertion below confirms this before
  // the key is tried.
  tool.setGeometry(QRect(map_->mapToGlobal(QPoint(20, 20)), QSize(200, 60)));
  edit->setGeometry(0, 0, 200, 60);
  tool.show();
  tool.raise();
  ASSERT_EQ(QApplication::widgetAt(map_->mapToGlobal(QPoint(50, 50))), edit);
  EXPECT_FALSE(frm().MyEventsShortCut(Qt::Key_C, Qt::ControlModifier));
  EXPECT_EQ(questions->Asked().size(), 4u);
}

TEST_F(MapToolsTest, CtrlBShowsAndHidesTheSamebyarWindowAndLeavesTheKeyUnhandled) {
  // The false result does not mean that nothing happened: the window has been toggled, and the key
  // is still free for whatever else handles it. The last call, without Ctrl, must not toggle.
  EXPECT_FALSE(frm().MyEventsShortCut(Qt::Key_B, Qt::ControlModifier));
  EXPECT_TRUE(frm().Legend()->SameByarFormVisible());
  EXPECT_FALSE(frm().MyEventsShortCut(Qt::Key_B, Qt::ControlModifier));
  EXPECT_FALSE(frm().Legend()->SameByarFormVisible());
  EXPECT_FALSE(frm().MyEventsShortCut(Qt::Key_B, Qt::NoModifier));
  EXPECT_FALSE(frm().Legend()->SameByarFormVisible());
}

TEST_F(MapToolsTest, FilesDroppedOnANodeComeUnderItAndOnTheCollarLabelGoToTheCollarFiles) {
  const QString file = files_.write("punkter.geojson",
                                    R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{"Namn":"a",)"
                                    R"("TimeStamp":"2021-03-14 06:05:00"},)"
                                    R"("geometry":{"type":"Point","coordinates":[700000,7300000]}}]})");
  QTreeWidget *tree = frm().Legend()->Tree();
  ASSERT_NE(tree, nullptr);
  QTreeWidgetItem *group = frm().Legend()->AddGroup();
  ASSERT_NE(group, nullptr);
  // An item under a collapsed parent has no rectangle on the screen, and the drop needs the centre
  // of the group's rectangle.
  tree->expandAll();
  // Another item is made current first, so that the check after the drop proves that the drop
  // moved the selection to the group.
  tree->setCurrentItem(tree->topLevelItem(0));
  QApplication::processEvents();
  ASSERT_FALSE(tree->visualItemRect(group).isEmpty());
  const int before = group->childCount();
  // The position is given in the widget and translated to the window, because the events go to the
  // window. The MIME data is local and outlives both events, as they are handled before sendEvent
  // returns.
  auto drop = [&](QWidget *on, QPoint at) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    const QPoint inWindow = on->mapTo(&frm(), at);
    // A drop follows the drag's entry, as the platform sends them.
    QDragEnterEvent enter(inWindow, Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&frm(), &enter);
    QDropEvent e(QPointF(inWindow), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&frm(), &e);
  };
  drop(tree->viewport(), tree->visualItemRect(group).center());
  EXPECT_EQ(tree->currentItem(), group);
  // The new node is the last child, at index before, and the assertion on the count keeps the next
  // line from reading a child that is not there.
  ASSERT_EQ(group->childCount(), before + 1);
  EXPECT_EQ(group->child(before)->text(0), "punkter.geojson");

  // On the collar label the files go to the collar window (a time-stamped point layer is listed
  // there) and nothing is added to the map.
  QStringList collarFiles;
  // Runs in place of the modal window's event loop when the window is opened: it reads the file
  // list and closes with Cancel. If the window never opens, the list stays empty.
  TzkModalScript<TfrmGPSCollarLayers> runner([&](TfrmGPSCollarLayers &w) {
    collarFiles = w.Files();
    return int(mrCancel);
  });
  const int layers = map_->Count();
  auto *collar = child<QLabel>("lblCollar");
  ASSERT_NE(collar, nullptr);
  {
    ScopedScriptedQuestions questions;
    // Where the collar window is not part of the build, the drop must bring up a message instead,
    // and the expected list of files is then empty. The drop has to leave the map's layer count
    // alone in both cases.
    if (!TfrmGPSCollarLayers::Built) questions->ExpectMessage(mrOk, TxtNotBuilt().arg("Halsband"));
    drop(collar, collar->rect().center());
  }
  EXPECT_EQ(collarFiles, TfrmGPSCollarLayers::Built ? QStringList{file} : QStringList{});
  EXPECT_EQ(map_->Count(), layers);
}

TEST_F(MapToolsTest, TheGridsFilterButtonScopesItsLayerThroughTheFilterWindow) {
  const QString json = files_.write(
      "filter.geojson",
      R"({"type":"FeatureCollection","features":[)"
      R"({"type":"Feature","properties":{"Namn":"a"},"geometry":{"type":"Point","coordinates":[700000,7300000]}},)"
      R"({"type":"Feature","properties":{"Namn":"b"},"geometry":{"type":"Point","coordinates":[700100,7300100]}},)"
      R"({"type":"Feature","properties":{"Namn":"c"},"geometry":{"type":"Point","coordinates":[700200,7300200]}}]})");
  QTreeWidgetItem *node = frm().Legend()->AddThemeSingle(json, root());
  auto *lay = dynamic_cast<TGIS_LayerVector *>(TzkLegend::NodeLayer(node));
  ASSERT_NE(lay, nullptr);
  frm().SetMapGridVisible(true);
  frm().SetLayerSelected(lay);
  auto *btn = child<QAbstractButton>("btnLayerSQLWhere");
  ASSERT_NE(btn, nullptr);
  EXPECT_FALSE(btn->isHidden());
  // The expectations inside the script run only if the window opens. Without this flag a button
  // that did nothing would let them all be skipped unnoticed.
  bool shown = false;
  TzkModalScript<TfrmLayerSQLWhere> runner([&](TfrmLayerSQLWhere &w) {
    shown = true;
    EXPECT_FALSE(w.SelectionOnly());
    EXPECT_EQ(w.Layer(), lay);
    // The condition drops the feature "b" and keeps "a" and "c", hence the two records at the end.
    // OK is pressed through its handler, which sets the scope on the layer.
    w.memoWhere->setPlainText("Namn <> 'b'");
    w.btnOkClick();
    return int(mrOk);
  });
  btn->click();
  EXPECT_TRUE(shown);
  EXPECT_EQ(lay->Scope(), "Namn <> 'b'");
  EXPECT_EQ(frm().LayerSelected(), lay);
  EXPECT_EQ(zkDefs->GISDataSet()->RecordCount(), 2);
}

TEST_F(MapToolsTest, TheGridShowsLiveRowsByTheDeletionMarkAndOpensALayerOnce) {
  TGIS_DataSet *ds = zkDefs->GISDataSet();
  const QString json = files_.write(
      "server.geojson",
      R"({"type":"FeatureCollection","features":[)"
      R"({"type":"Feature","properties":{"Namn":"a","Borttag":0},"geometry":{"type":"Point","coordinates":[700000,7300000]}},)"
      R"({"type":"Feature","properties":{"Namn":"b","Borttag":1},"geometry":{"type":"Point","coordinates":[700100,7300100]}},)"
      R"({"type":"Feature","properties":{"Namn":"c","Borttag":0},"geometry":{"type":"Point","coordinates":[700200,7300200]}}]})");
  QTreeWidgetItem *jsonNode = frm().Legend()->AddThemeSingle(json, root());
  ASSERT_NE(jsonNode, nullptr);
  auto *jsonLayer = dynamic_cast<TGIS_LayerJSON *>(TzkLegend::NodeLayer(jsonNode));
  ASSERT_NE(jsonLayer, nullptr);
  struct Case {
    TGIS_Layer *layer;
    int rows;
  };
  const Case cases[] = {
      {points("plan", {1, 0, 1, 1}), 3},  // plan modules mark live rows 1
      {jsonLayer, 2},                     // the server's JSON marks them 0
      {points("utan"), 3},                // without the field every row
  };
  // Nothing opens while the grid is hidden.
  frm().SetLayerSelected(cases[0].layer);
  EXPECT_FALSE(ds->Active());
  frm().SetMapGridVisible(true);
  for (const Case &c : cases) {
    frm().SetLayerSelected(c.layer);
    ASSERT_TRUE(ds->Active()) << c.layer->Name().toStdString();
    EXPECT_EQ(ds->Layer(), c.layer);
    EXPECT_EQ(ds->RecordCount(), c.rows) << c.layer->Name().toStdString();
  }
  // The same layer again does not reopen: the current record stays.
  ds->SetRecNo(2);
  frm().SetLayerSelected(cases[2].layer);
  EXPECT_EQ(ds->RecNo(), 2);
  // A layer whose rows cannot be read leaves the grid on the layer it showed.
  auto unreadable = std::make_unique<mirvalo::test::TUnreadableLayer>();
  unreadable->SetName(QStringLiteral("trasig"));
  unreadable->Build({}, GisNoWorld(), TGIS_ShapeType::Point);
  mirvalo::test::TUnreadableLayer *broken = unreadable.get();
  add(std::move(unreadable));
  // Switched on once the layer is in the map, so that adding it still works and the reading for
  // the grid is what fails. It is switched off again right after, before the rest of the test uses
  // the map.
  broken->broken = true;
  frm().SetLayerSelected(broken);
  broken->broken = false;
  EXPECT_EQ(frm().LayerSelected(), cases[2].layer);
  EXPECT_TRUE(ds->Active());
  EXPECT_EQ(ds->Layer(), cases[2].layer);
  EXPECT_EQ(ds->RecordCount(), cases[2].rows);
  // A local file is named by its path in the header.
  frm().SetLayerSelected(jsonLayer);
  auto *label = child<QLabel>("lblLayerSelected");
  ASSERT_NE(label, nullptr);
  // The header is a space, the caption and the path in brackets. The label shows it shortened in
  // the middle when it is too wide, so the file name at its end stays readable and the tool tip
  // holds the whole text.
  const QString whole = QStringLiteral(" %1 (%2)").arg(jsonLayer->Caption(), json);
  EXPECT_EQ(label->toolTip(), whole);
  EXPECT_EQ(label->text(), label->fontMetrics().elidedText(whole, Qt::ElideMiddle, label->width()));
  EXPECT_TRUE(label->text().endsWith(QStringLiteral("server.geojson)")));
  // Column widths.
  TGIS_LayerVector *wide = points("bred", {}, 5);
  frm().SetLayerSelected(wide);
  auto *grid = child<QTableView>("grdMap");
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->columnWidth(0), 48);
  EXPECT_EQ(grid->columnWidth(1), 80);
  EXPECT_EQ(grid->columnWidth(2), 80);
  EXPECT_TRUE(grid->isColumnHidden(3));
  EXPECT_TRUE(grid->isColumnHidden(4));
  EXPECT_FALSE(grid->isColumnHidden(5));
  EXPECT_EQ(grid->columnWidth(5), 128);
  // Closing the grid closes the data set.
  ASSERT_NE(child<QAbstractButton>("btnCloseGrdMap"), nullptr);
  // Closing must undo all three together: the grid's visibility, the open data set and the
  // selected layer. A data set left open would keep reading a layer that may leave the map.
  child<QAbstractButton>("btnCloseGrdMap")->click();
  EXPECT_FALSE(frm().MapGridVisible());
  EXPECT_FALSE(ds->Active());
  EXPECT_EQ(frm().LayerSelected(), nullptr);
}

TEST_F(MapToolsTest, TheGridFollowsTheSelectedShapeAndAHiddenGridOnlyForgets) {
  TGIS_LayerVector *lay = points("punkter");
  TGIS_Shape *second = lay->GetShape(2);
  ASSERT_NE(second, nullptr);
  // Hidden: no selection, no grid; the shape is not remembered, nil forgets.
  frm().SetShapeSelected(second);
  EXPECT_EQ(frm().ShapeSelected(), nullptr);
  EXPECT_FALSE(second->IsSelected());
  EXPECT_FALSE(zkDefs->GISDataSet()->Active());
  frm().SetMapGridVisible(true);
  // Set through the global definitions this time, not on the window. The window has to take it up:
  // it remembers the shape, marks it as selected and moves the data set to its record.
  zkDefs->SetShapeSelected(second);
  EXPECT_EQ(frm().ShapeSelected(), second);
  EXPECT_TRUE(second->IsSelected());
  EXPECT_EQ(zkDefs->GISDataSet()->ActiveUid(), second->Uid());
  ASSERT_NE(child<QLabel>("labObjSelected"), nullptr);
  EXPECT_EQ(child<QLabel>("labObjSelected")->text(), " punkter");
  // A click on another row selects that shape alone.
  auto *grid = child<QTableView>("grdMap");
  ASSERT_NE(grid, nullptr);
  const QModelIndex first = grid->model()->index(0, 0);
  // The signal is raised directly, without a mouse event, so the current cell of the grid need not
  // change. The window has to work from the index handed over.
  emit grid->clicked(first);
  ASSERT_NE(frm().ShapeSelected(), nullptr);
  EXPECT_EQ(frm().ShapeSelected()->Uid(), zkDefs->GISDataSet()->UidAt(0));
  EXPECT_FALSE(second->IsSelected());
  // Hidden again, the last shape still answers until nil is written.
  frm().SetMapGridVisible(false);
  // Hiding the grid alone does not drop the shape. Callers that need it gone must write null,
  // which works on a hidden grid although setting a shape there does not.
  EXPECT_NE(frm().ShapeSelected(), nullptr);
  frm().SetShapeSelected(nullptr);
  EXPECT_EQ(frm().ShapeSelected(), nullptr);
}

TEST_F(MapToolsTest, TheTableButtonOpensTheSelectedNodesLayerAndCtrlCCopiesTheCell) {
  TGIS_LayerVector *lay = points("punkter");
  // Without a layer node the grid shows, empty.
  frm().Legend()->Tree()->setCurrentItem(root());
  ASSERT_NE(child<QAbstractButton>("tbOpenGrdMap"), nullptr);
  child<QAbstractButton>("tbOpenGrdMap")->click();
  EXPECT_TRUE(frm().MapGridVisible());
  EXPECT_EQ(frm().LayerSelected(), nullptr);
  QTreeWidgetItem *node = nullptr;
  // Finds the tree node by the layer it stands for, going through all nodes.
  for (QTreeWidgetItem *n : frm().Legend()->Nodes())
    if (TzkLegend::NodeLayer(n) == lay) node = n;
  ASSERT_NE(node, nullptr);
  frm().Legend()->Tree()->setCurrentItem(node);
  // The progress window shows with its line while the table opens, and is hidden again after.
  auto *splash = dynamic_cast<TfrmInstallSplash *>(zkDefs->SplashForm());
  ASSERT_NE(splash, nullptr);
  // Hidden first, because a widget that is visible already gets no new show event and the counter
  // would stay at 0.
  splash->hide();
  // The progress window is hidden again by the time the click returns, so looking at its
  // visibility afterwards cannot tell that it was shown. The counter sees it while the table
  // opens.
  GridSplashShowCounter shows;
  splash->installEventFilter(&shows);
  child<QAbstractButton>("tbOpenGrdMap")->click();
  // The filter is taken off before the count is read, so later changes to the progress window no
  // longer reach the local counter.
  splash->removeEventFilter(&shows);
  EXPECT_EQ(shows.count, 1);
  EXPECT_EQ(splash->lblAction->text(), QStringLiteral("Visar tabell för ") + lay->Caption());
  EXPECT_EQ(frm().LayerSelected(), lay);
  EXPECT_EQ(zkDefs->GISDataSet()->RecordCount(), 3);
  EXPECT_FALSE(zkDefs->SplashForm()->isVisible());
  auto *grid = child<QTableView>("grdMap");
  ASSERT_NE(grid, nullptr);
  grid->setCurrentIndex(grid->model()->index(1, 0));
  // A widget gets the keyboard focus only in the active window. Without this the assertion on the
  // focus widget could fail although setFocus() was called.
  QApplication::setActiveWindow(&frm());
  grid->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), grid);
  QGuiApplication::clipboard()->clear();
  // The grid copies on the release of the key, so a release is sent without a press. The current
  // cell is row 1, column 0, which holds "Punkt 1".
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_C, Qt::ControlModifier);
  QApplication::sendEvent(grid, &up);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "Punkt 1");
  // Deselecting clears the selection of every active layer.
  ASSERT_NE(lay->GetShape(zkDefs->GISDataSet()->UidAt(0)), nullptr);
  // One shape is selected first so that the button has something to clear.
  lay->GetShape(zkDefs->GISDataSet()->UidAt(0))->SetSelected(true);
  ASSERT_NE(child<QAbstractButton>("tbDeSelectAll"), nullptr);
  child<QAbstractButton>("tbDeSelectAll")->click();
  for (int row = 0; row < 3; ++row) {
    ASSERT_NE(lay->GetShape(zkDefs->GISDataSet()->UidAt(row)), nullptr) << row;
    EXPECT_FALSE(lay->GetShape(zkDefs->GISDataSet()->UidAt(row))->IsSelected());
  }
}

// Ctrl+Delete in the grid deletes the current record once the user confirms, Cancel keeps it; and
// a file layer on a network share is named in the header by the kit's file information.
TEST_F(MapToolsTest, TheGridDeletesTheCurrentRecordOnceConfirmedAndNamesANetworkFileByItsFormat) {
  TGIS_LayerVector *lay = points("punkter");
  // The layer stays in memory; the path merely makes it look like a file on a network share. The
  // header must then show the format in brackets and not the path.
  lay->SetPath(QStringLiteral("//server/data/punkter.shp"));
  frm().SetMapGridVisible(true);
  TGIS_Shape *second = lay->GetShape(2);
  ASSERT_NE(second, nullptr);
  zkDefs->SetShapeSelected(second);
  TGIS_DataSet *ds = zkDefs->GISDataSet();
  ASSERT_EQ(ds->ActiveUid(), second->Uid());
  // Copied while the shape is certainly alive. After the deletion the test asks the layer by this
  // number and does not touch the old pointer.
  const TGIS_Uid secondUid = second->Uid();
  auto *label = child<QLabel>("lblLayerSelected");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->toolTip(), " punkter (ESRI Shapefile)");

  auto *grid = child<QTableView>("grdMap");
  ASSERT_NE(grid, nullptr);
  QApplication::setActiveWindow(&frm());
  grid->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), grid);
  const auto ctrlDelete = [grid] {
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Delete, Qt::ControlModifier);
    QApplication::sendEvent(grid, &up);
  };
  struct Case {
    int answer;
    int rows;
  };
  // Cancel comes first and must leave all three rows and the same current record, so that the
  // second round, answered with OK, deletes the very record that was refused before.
  for (const Case &c : {Case{mrCancel, 3}, Case{mrOk, 2}}) {
    SCOPED_TRACE(c.answer);
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(c.answer, "Ta bort post?");
    ctrlDelete();
    ASSERT_EQ(questions->Asked().size(), 1u);
    EXPECT_EQ(questions->Asked()[0].Message.DlgType, mtConfirmation);
    EXPECT_EQ(ds->RecordCount(), c.rows);
    // Deleted and saved: the layer no longer holds it.
    const TGIS_Shape *now = lay->GetShape(secondUid);
    EXPECT_EQ(!now || now->IsDeleted(), c.answer == mrOk);
  }
  // The next record is current, and the deleted shape is no longer the selected one.
  EXPECT_EQ(ds->RecNo(), 1);
  EXPECT_EQ(ds->ActiveUid(), lay->GetShape(3) ? lay->GetShape(3)->Uid() : -1);
  EXPECT_EQ(frm().ShapeSelected(), nullptr);
  EXPECT_EQ(grid->model()->rowCount(), 2);
}

namespace {

// A shapefile of points or polygons with the given fields (numbers) and rows, saved.
QString writeShapefile(const QString &path, TGIS_ShapeType type, const QStringList &fields,
                       const std::vector<std::vector<int>> &rows) {
  // The layer is local and closed on return, so callers get a finished file and no open layer on
  // it. Every row must hold at least as many values as there are fields, since they are read by
  // position without a check.
  TGIS_LayerSHP lay;
  lay.SetUseConfig(false);
  lay.Build(path, GisNoWorld(), type);
  lay.SetCSByEPSG(3006);
  for (const QString &f : fields) lay.AddField(f, TGIS_FieldType::Number, 10);
  // Shapes stand 1000 units apart in X. The polygons are 500 wide, so neighbours never touch.
  double x = 700000;
  for (const std::vector<int> &row : rows) {
    TGIS_Shape *shp = lay.CreateShape(type);
    if (type == TGIS_ShapeType::Point) {
      shp->AddPoint(TGIS_Point{x, 7300000});
    } else {
      // A triangle whose last point repeats the first to close the ring.
      for (const TGIS_Point &p : {TGIS_Point{x, 7300000}, TGIS_Point{x, 7300500}, TGIS_Point{x + 500, 7300500},
                                  TGIS_Point{x, 7300000}})
        shp->AddPoint(p);
    }
    for (int i = 0; i < fields.size(); ++i) shp->SetField(fields[i], row[size_t(i)]);
    x += 1000;
  }
  lay.SaveAll();
  return path;
}

// The values of a field in a shapefile as a fresh layer reads it from the disk.
std::vector<int> valuesOnDisk(const QString &path, const QString &field) {
  // Reads through a layer of its own, so changes that exist only in the memory of the layer in the
  // map do not show. The values come in the order in which the layer hands out its shapes.
  TGIS_LayerSHP lay;
  lay.SetUseConfig(false);
  lay.SetPath(path);
  lay.Open();
  std::vector<int> out;
  for (TGIS_Shape *shp : lay.Loop(GisWholeWorld())) out.push_back(shp->GetFieldAsInteger(field));
  return out;
}

}  // namespace

// A plain file layer has nothing that saves it later in the main window: the confirmed grid
// delete reaches the file at once.
TEST_F(MapToolsTest, TheGridDeleteOfAPlainFileLayerReachesTheFile) {
  TempDir dir;
  const QString path = writeShapefile(dir.file("punkter.shp"), TGIS_ShapeType::Point, {"Nr"}, {{1}, {2}, {3}});
  auto owned = std::make_unique<TGIS_LayerSHP>();
  owned->SetUseConfig(false);
  owned->SetPath(path);
  owned->SetName("punkter");
  TGIS_LayerVector *lay = add(std::move(owned));
  frm().SetMapGridVisible(true);
  frm().SetLayerSelected(lay);
  TGIS_DataSet *ds = zkDefs->GISDataSet();
  ASSERT_EQ(ds->RecordCount(), 3);
  // Record 1 is the second row, with Nr 2. After the delete the file must hold 1 and 3.
  ds->SetRecNo(1);
  ASSERT_EQ(ds->ActiveShape()->GetFieldAsInteger("Nr"), 2);
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, "Ta bort post?");
    // Calls the key handler directly, so the grid needs neither the focus nor an active window
    // here.
    frm().grdMapKeyUp(Qt::Key_Delete, Qt::ControlModifier);
  }
  EXPECT_EQ(ds->RecordCount(), 2);
  // With nothing left to save and the row gone from the disk, the delete was written at once and
  // is not waiting for a later save.
  EXPECT_FALSE(lay->MustSave());
  EXPECT_EQ(valuesOnDisk(path, "Nr"), (std::vector<int>{1, 3}));
}

// A save that fails after a confirmed grid delete says what became of the record: put back when
// the layer held nothing else unsaved, else still deleted in the map and not yet in the file.
TEST_F(MapToolsTest, AGridDeleteWhoseSaveFailsSaysWhereTheRecordIs) {
  for (const bool otherChange : {false, true}) {
    SCOPED_TRACE(otherChange ? "with another unsaved change" : "nothing else unsaved");
    TempDir dir;
    QDir().mkpath(dir.file("sub"));
    const QString path = writeShapefile(dir.file("sub/punkter.shp"), TGIS_ShapeType::Point, {"Nr"}, {{1}, {2}, {3}});
    auto owned = std::make_unique<TGIS_LayerSHP>();
    owned->SetUseConfig(false);
    owned->SetPath(path);
    // The layer of the first round stays in the map, so the second gets a name of its own. The
    // messages expected below carry that name.
    owned->SetName(otherChange ? "punkter2" : "punkter1");
    TGIS_LayerVector *lay = add(std::move(owned));
    frm().SetMapGridVisible(true);
    frm().SetLayerSelected(nullptr);
    frm().SetLayerSelected(lay);
    TGIS_DataSet *ds = zkDefs->GISDataSet();
    ASSERT_EQ(ds->RecordCount(), 3);
    // Changes the first shape while the second is the one to be deleted. This makes the layer
    // unsaved beforehand, so a failed save can no longer be answered by dropping all changes.
    if (otherChange) lay->GetShape(1)->MakeEditable()->SetField("Nr", 7);
    ASSERT_EQ(lay->MustSave(), otherChange);
    // Taking away the directory makes the save fail. It comes after the layer is opened and its
    // three records are counted, as the file has to be readable until then.
    ASSERT_TRUE(QDir(dir.file("sub")).removeRecursively());
    ds->SetRecNo(1);
    {
      ScopedScriptedQuestions questions;
      questions->ExpectMessage(mrOk, "Ta bort post?");
      // The second message is the report of the failed save, after the question. With nothing else
      // unsaved the record returns and the count is 3; with another change it stays deleted in the
      // map and the count is 2.
      questions->ExpectMessage(mrOk, otherChange ? "togs bort ur \"punkter2\" i kartan, men temat kunde inte sparas"
                                                 : "Posten kunde inte tas bort ur \"punkter1\"");
      frm().grdMapKeyUp(Qt::Key_Delete, Qt::ControlModifier);
    }
    EXPECT_EQ(ds->RecordCount(), otherChange ? 2 : 3);
  }
}

// A layer whose deletion is more than the row going (the plan's server objects are logged for
// the replication and can be undone, the modules' rows are marked) is never deleted by the grid:
// the open plan editor takes the record into its own delete step, else one message says which
// window deletes it. The file keeps the record.
TEST_F(MapToolsTest, TheGridDeletesAPlanRecordOnlyThroughItsOwnDeletion) {
  TempDir dir;
  const QString path =
      writeShapefile(dir.file("bete_var.shp"), TGIS_ShapeType::Polygon, {"ID", "Typ_Orsak"}, {{17, 1}, {18, 1}});
  auto owned = std::make_unique<TGIS_LayerSHP>();
  owned->SetUseConfig(false);
  owned->SetPath(path);
  owned->SetName("bete_var");
  TGIS_LayerVector *plan = add(std::move(owned));
  TGIS_LayerVector *marked = points("markerade", {1, 1, 1});
  auto *editor = new FakeDeletingEditor;
  // The editor claims the plan layer alone. The layer with marked rows is not its own, and it is
  // closed in that case anyway.
  editor->deletes = plan;
  auto *forms = dynamic_cast<TzkMirvaloForms *>(zkDefs->Forms());
  ASSERT_NE(forms, nullptr);
  forms->SetForm(mfEdit, editor);
  frm().SetMapGridVisible(true);
  TGIS_DataSet *ds = zkDefs->GISDataSet();
  struct Case {
    const char *what;
    TGIS_LayerVector *lay;
    bool editorOpen;
    const char *message;  // empty: handed to the editor without a question
  };
  for (const Case &c : {Case{"plan layer, editor open", plan, true, ""},
                        Case{"plan layer, editor closed", plan, false, "\"Redigera min renbruksplan\""},
                        Case{"marked rows", marked, false, "markeras som borttagna"}}) {
    SCOPED_TRACE(c.what);
    // The editor stays registered in all three cases, and its visibility decides whether it counts
    // as open.
    editor->setVisible(c.editorOpen);
    editor->handed.clear();
    // Null goes in first because setting the layer that is already selected does not reopen the
    // data set. Cases one and two use the same layer, and each should start from a freshly opened
    // table.
    frm().SetLayerSelected(nullptr);
    frm().SetLayerSelected(c.lay);
    ASSERT_EQ(ds->Layer(), c.lay);
    const int rows = ds->RecordCount();
    // Compared with the state after the key, so that neither an edit nor a save may have happened
    // by the way.
    const bool unsaved = c.lay->MustSave();
    TGIS_Shape *shp = ds->ActiveShape();
    ASSERT_NE(shp, nullptr);
    {
      ScopedScriptedQuestions questions;
      if (*c.message) questions->ExpectMessage(mrOk, c.message);
      frm().grdMapKeyUp(Qt::Key_Delete, Qt::ControlModifier);
      EXPECT_EQ(questions->Asked().size(), *c.message ? 1u : 0u);
    }
    // As std::vector: QList's comparison hands memcmp a null pointer for an empty list.
    EXPECT_EQ(std::vector<TGIS_Shape *>(editor->handed.begin(), editor->handed.end()),
              c.editorOpen ? std::vector<TGIS_Shape *>{shp} : std::vector<TGIS_Shape *>{});
    EXPECT_EQ(ds->RecordCount(), rows);
    EXPECT_FALSE(shp->IsDeleted());
    EXPECT_EQ(c.lay->MustSave(), unsaved);
  }
  // The plan layer's file still holds both records after all three attempts.
  EXPECT_EQ(valuesOnDisk(path, "ID"), (std::vector<int>{17, 18}));
  QPointer<FakeDeletingEditor> alive(editor);
  forms->SetForm(mfEdit, nullptr);
  delete alive.data();
}

TEST_F(MapToolsTest, TheGridPopupWorksOnTheCurrentRecordAndDeletesOnlyThroughTheOpenPlanEditor) {
  TGIS_LayerVector *lay = points("punkter");
  frm().SetMapGridVisible(true);
  frm().SetLayerSelected(lay);
  TGIS_DataSet *ds = zkDefs->GISDataSet();
  auto *grid = child<QTableView>("grdMap");
  ASSERT_NE(grid, nullptr);
  // Moving the grid's current cell also moves the data set, so record 2 is the one that the popup
  // commands below work on.
  grid->setCurrentIndex(grid->model()->index(2, 0));
  TGIS_Shape *shp = ds->ActiveShape();
  ASSERT_NE(shp, nullptr);
  // "Zooma till": a point is centred at the same scale.
  const double scale = map_->Scale();
  ASSERT_NE(frm().findChild<QAction *>("Zoomatill1"), nullptr);
  frm().findChild<QAction *>("Zoomatill1")->trigger();
  EXPECT_NEAR(map_->Center().X, shp->GetFirstPoint().X, 1e-6);
  EXPECT_NEAR(map_->Center().Y, shp->GetFirstPoint().Y, 1e-6);
  EXPECT_DOUBLE_EQ(map_->Scale(), scale);
  // "Kopiera till klippbordet": the shape clipboard's file.
  QFile::remove(zkDefs->ClipBoardShapeFN());
  ASSERT_NE(frm().findChild<QAction *>("mnuShapeCopy2ClipBoard"), nullptr);
  frm().findChild<QAction *>("mnuShapeCopy2ClipBoard")->trigger();
  EXPECT_TRUE(QFileInfo::exists(zkDefs->ClipBoardShapeFN()));
  // The edit menus: editing starts only while no editor is open; delete only for the editor's layers.
  auto *editor = new FakeDeletingEditor;
  editor->deletes = lay;
  auto *forms = dynamic_cast<TzkMirvaloForms *>(zkDefs->Forms());
  ASSERT_NE(forms, nullptr);
  forms->SetForm(mfEdit, editor);
  auto *deleteItem = frm().findChild<QAction *>("mnuFeatureDelete");
  ASSERT_NE(deleteItem, nullptr);
  ASSERT_NE(frm().findChild<QAction *>("mnuEditStart"), nullptr);
  ASSERT_NE(frm().findChild<QAction *>("mnuEditSamradStart"), nullptr);
  // The popup handler works out which items are enabled. It has to be called again after each
  // change of the editor, because the items keep their old state until then.
  frm().mnuEditPopup();
  EXPECT_TRUE(frm().findChild<QAction *>("mnuEditStart")->isEnabled());
  EXPECT_FALSE(deleteItem->isEnabled());  // the editor is not open
  editor->show();
  frm().mnuEditPopup();
  EXPECT_FALSE(frm().findChild<QAction *>("mnuEditStart")->isEnabled());
  EXPECT_FALSE(frm().findChild<QAction *>("mnuEditSamradStart")->isEnabled());
  EXPECT_TRUE(deleteItem->isEnabled());
  // A disabled QAction ignores trigger(), so this works only because the item was enabled just
  // before. The shape goes to the editor's own delete step.
  deleteItem->trigger();
  EXPECT_EQ(editor->handed, QList<TGIS_Shape *>{shp});
  editor->deletes = nullptr;
  // The editor is still open but no longer claims the layer, so the delete item must be off: being
  // open is not enough by itself.
  frm().mnuEditPopup();
  EXPECT_FALSE(deleteItem->isEnabled());
  QPointer<FakeDeletingEditor> alive(editor);
  forms->SetForm(mfEdit, nullptr);
  delete alive.data();
}

TEST_F(MapToolsTest, TheTitleSearchFindsAPartialValueInAnyCase) {
  points("punkter");
  frm().SetMapGridVisible(true);
  frm().SetLayerSelected(map_->Get("punkter"));
  ScopedScriptedQuestions questions;
  // Plays a user who types "punkt 2" and confirms. The stored value is "Punkt 2", so the search
  // must not mind the case.
  questions->ExpectInput(true, "punkt 2", "Ange värde för Namn");
  // Column 0 is the field Namn, whose name appears in the prompt.
  frm().grdMapTitleClick(0);
  ASSERT_EQ(questions->Asked().size(), 1u);
  EXPECT_EQ(questions->Asked()[0].Caption, "Sök");
  ASSERT_NE(zkDefs->GISDataSet()->ActiveShape(), nullptr);
  EXPECT_EQ(zkDefs->GISDataSet()->ActiveShape()->GetFieldAsString("Namn"), "Punkt 2");
}

TEST_F(MapToolsTest, TheObjectPanelTellsPartsAndPoints) {
  auto lay = std::make_unique<TGIS_LayerVector>();
  lay->SetName("ytor");
  lay->Build({}, GisNoWorld(), TGIS_ShapeType::Polygon);
  lay->SetCSByEPSG(3006);
  TGIS_Shape *shp = lay->CreateShape(TGIS_ShapeType::Polygon);
  // Three parts with 4, 5 and 6 points, 15 in total. The sizes differ so that a mix-up of the
  // parts would show in the text.
  const int sizes[] = {4, 5, 6};
  for (int part = 0; part < 3; ++part) {
    shp->AddPart();
    for (int i = 0; i < sizes[part]; ++i)
      shp->AddPoint(TGIS_Point{700000.0 + 100 * part + (i % 2) * 10, 7300000.0 + i * 10});
  }
  // Noted before the layer is moved into the map; the shape is then looked up there by its number.
  const TGIS_Uid uid = shp->Uid();
  TGIS_LayerVector *raw = add(std::move(lay));
  frm().SetMapGridVisible(true);
  frm().SetShapeSelected(raw->GetShape(uid));
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk);
  frm().gisObjClick();
  ASSERT_EQ(questions->Asked().size(), 1u);
  EXPECT_EQ(questions->Asked()[0].Text.toStdString(),
            "Antal delar: 3\nAntal punkter: 15\n  - del  1:     4 punkter\n  - del  2:     5 punkter\n"
            "  - del  3:     6 punkter");
}

TEST_F(MapToolsTest, OnlyWebAddressesOfTheGridOpenInTheBrowser) {
  struct Case {
    const char *text;
    bool opens;
  };
  const Case cases[] = {
      {"https://x", true},
      {"http://example.org/a?b=1", true},
      {"HTTP://EXAMPLE.ORG", true},
      {"http\\..\\x.exe", false},
      {"httpx", false},
      {"http:/x", false},
      {"file:///etc/passwd", false},
      {"/usr/bin/xterm", false},
  };
  QList<QUrl> opened;
  // Holds the program's function for opening addresses and puts it back at the end. The
  // replacement captures the local list opened, which is declared earlier and so outlives it.
  ScopedRestore<TDesktopOpenUrlFunction> open{DesktopOpenUrlFunction()};
  DesktopOpenUrlFunction() = [&](const QUrl &u) {
    opened << u;
    return true;
  };
  auto lay = std::make_unique<TGIS_LayerVector>();
  lay->SetName("lankar");
  lay->Build({}, GisNoWorld(), TGIS_ShapeType::Point);
  lay->AddField("Url", TGIS_FieldType::String, 80);
  for (const Case &c : cases) {
    TGIS_Shape *shp = lay->CreateShape(TGIS_ShapeType::Point);
    shp->AddPoint(TGIS_Point{700000, 7300000});
    shp->SetField("Url", QString::fromLatin1(c.text));
  }
  TGIS_LayerVector *raw = add(std::move(lay));
  frm().SetMapGridVisible(true);
  frm().SetLayerSelected(raw);
  auto *grid = child<QTableView>("grdMap");
  ASSERT_NE(grid, nullptr);
  // The rows were added in the order of the table, so row number, record number and case are the
  // same. The assertion on RecNo guards this before the command runs.
  for (int row = 0; row < int(std::size(cases)); ++row) {
    const Case &c = cases[row];
    EXPECT_EQ(TfrmVelmora::IsWebAddress(QString::fromLatin1(c.text)), c.opens) << c.text;
    grid->setCurrentIndex(grid->model()->index(row, 0));
    ASSERT_EQ(zkDefs->GISDataSet()->RecNo(), row);
    opened.clear();
    ScopedScriptedQuestions questions;
    if (!c.opens) questions->ExpectMessage(mrOk, TfrmVelmora::TxtURLRefused().arg(QString::fromLatin1(c.text)));
    frm().mnuURLOpenClick();
    // Each text has exactly one outcome: it is opened without a question, or it is refused with
    // one message and not opened.
    EXPECT_EQ(opened.size(), c.opens ? 1 : 0) << c.text;
    EXPECT_EQ(questions->Asked().size(), c.opens ? 0u : 1u) << c.text;
  }
  // The popup offers the item for texts that begin with "http" in any case.
  grid->setCurrentIndex(grid->model()->index(2, 0));
  frm().mnuEditPopup();
  ASSERT_NE(frm().findChild<QAction *>("mnuURLOpen"), nullptr);
  ASSERT_NE(frm().findChild<QAction *>("mnuFeatureDelete"), nullptr);
  EXPECT_TRUE(frm().findChild<QAction *>("mnuURLOpen")->isEnabled());
  grid->setCurrentIndex(grid->model()->index(7, 0));
  frm().mnuEditPopup();
  EXPECT_FALSE(frm().findChild<QAction *>("mnuURLOpen")->isEnabled());
  EXPECT_FALSE(frm().findChild<QAction *>("mnuFeatureDelete")->isEnabled());
}

TEST_F(MapToolsTest, The3DViewNeedsSupportAndATerrainModelAndGivesThe2DMapBack) {
  // Support, terrain model path and OpenGL probe are global and all changed below. These three put
  // them back when the test ends.
  mirvalo::test::ScopedSetting<bool> support([] { return zkDefs->Is3DSupported(); },
                                             [](bool v) { zkDefs->SetIs3DSupported(v); });
  mirvalo::test::ScopedSetting<QString> dtm([] { return zkDefs->DTM(); }, [](const QString &v) { zkDefs->SetDTM(v); });
  mirvalo::test::ScopedRestore<std::function<bool()>> probe(TfrmSettings::OpenGLProbe());
  int settingsShown = 0;
  // Takes the place of the settings window, counts how often it opens and closes it with Cancel,
  // so the settings change nothing themselves.
  TzkModalScript<TfrmSettings> runner([&](TfrmSettings &) {
    ++settingsShown;
    return int(mrCancel);
  });
  // Without OpenGL the switch says why before it opens the settings, where 3D support is tested.
  {
    TfrmSettings::OpenGLProbe() = [] { return false; };
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, TfrmVelmora::TxtNo3DSupport());
    zkDefs->SetIs3DSupported(false);
    frm().SetShow3D(true);
    EXPECT_EQ(questions->PendingCount(), 0);
    EXPECT_EQ(settingsShown, 1);
    EXPECT_FALSE(frm().Show3D());
    EXPECT_FALSE(zkDefs->Is3DSupported());
  }
  // With OpenGL there the switch tests it itself, stores the answer and goes on, here to the
  // missing terrain model.
  {
    TfrmSettings::OpenGLProbe() = [] { return true; };
    ScopedScriptedQuestions questions;
    // The file was never written, so the switch passes the support test and then stops at the
    // terrain model. settingsShown must still be 1, which shows that the settings were not opened
    // again.
    zkDefs->SetDTM(files_.file("saknas.tif"));
    questions->ExpectMessage(mrOk, TfrmVelmora::TxtTerrainModelMissing().arg(QDir::toNativeSeparators(zkDefs->DTM())));
    frm().SetShow3D(true);
    EXPECT_EQ(questions->PendingCount(), 0);
    EXPECT_EQ(settingsShown, 1);
    EXPECT_TRUE(zkDefs->Is3DSupported());
  }
  // Without the terrain model the switch says there is none, naming the file it looked for.
  {
    ScopedScriptedQuestions questions;
    zkDefs->SetDTM(files_.file("saknas.tif"));
    questions->ExpectMessage(mrOk, TfrmVelmora::TxtTerrainModelMissing().arg(QDir::toNativeSeparators(zkDefs->DTM())));
    frm().SetShow3D(true);
    EXPECT_FALSE(frm().Show3D());
    EXPECT_EQ(questions->PendingCount(), 0);
    EXPECT_EQ(questions->Asked().size(), 1u);
  }
  EXPECT_FALSE(map_->View3D());
  ASSERT_NE(frm().GISMap3D(), nullptr);
  EXPECT_FALSE(frm().GISMap3D()->isVisible());
  ASSERT_NE(child<QWidget>("tbMain"), nullptr);
  ASSERT_NE(child<QWidget>("panLegend"), nullptr);
  EXPECT_TRUE(child<QWidget>("tbMain")->isVisible());

  // A terrain model: it comes in as the bottom layer and the 3D view takes the map's place.
  const QString path = files_.file("dtm.tif");
  GDALAllRegister();
  GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), path.toUtf8().constData(), 20, 20, 1, GDT_Float32, nullptr);
  // Upper left corner 700000, 7302000 and cells of 100 by 100, with the rows going down in Y. The
  // 20 by 20 cells thus cover X 700000 to 702000 and Y 7300000 to 7302000, the extent over which
  // the three points lie.
  double gt[6] = {700000, 100, 0, 7302000, 0, -100};
  GDALSetGeoTransform(ds, gt);
  GDALSetProjection(ds, TGIS_CSFactory::ByEPSG(3006)->FullWKT().toUtf8().constData());
  std::vector<float> heights(400);
  // The height depends on the column alone: 300 in the first and 319 in the last, the same in all
  // 20 rows.
  for (size_t i = 0; i < heights.size(); ++i) heights[i] = float(300 + i % 20);
  ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Write, 0, 0, 20, 20, heights.data(), 20, 20, GDT_Float32, 0, 0),
            CE_None);
  // Closing writes the file out completely. It has to happen before the switch opens the same
  // path.
  GDALClose(ds);
  TGIS_LayerVector *lay = points("punkter");
  // Shown beforehand so that the later check proves that the switch to 3D hid it.
  frm().SetMapGridVisible(true);
  zkDefs->SetDTM(path);
  frm().SetShow3D(true);
  ASSERT_TRUE(frm().Show3D());
  ASSERT_EQ(map_->Count(), 2);
  EXPECT_EQ(map_->Items(0)->Name(), "dtm.tif");
  EXPECT_TRUE(map_->Items(0)->View3D());
  EXPECT_FALSE(lay->View3D());
  EXPECT_TRUE(map_->View3D());
  EXPECT_TRUE(child<QWidget>("tbMain")->isHidden());
  EXPECT_TRUE(child<QWidget>("panLegend")->isHidden());
  // With the tool bar gone the status bar says how to get back.
  auto *bar = child<QStatusBar>("barStat");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->currentMessage(), TfrmVelmora::TxtShow3DBack());
  EXPECT_FALSE(frm().MapGridVisible());
  TGIS_Control3D *view = frm().GISMap3D();
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(view->isHidden());
  EXPECT_EQ(view->Viewer(), map_);
  // ZFact is a percentage and ScaleZ a factor, so 100 would give 1.0.
  EXPECT_DOUBLE_EQ(view->ScaleZ(), zkDefs->ZFact() / 100.0);
  // A right-button drag pans there too and gives the 3D mode back.
  frm().tbMapZoomClick();
  ASSERT_EQ(view->Mode(), TGIS_Viewer3DMode::Zoom);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(50, 50), QPointF(view->mapToGlobal(QPoint(50, 50))),
                    Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(view, &press);
  EXPECT_TRUE(frm().IsRightClickPan());
  EXPECT_EQ(view->Mode(), TGIS_Viewer3DMode::CameraXYZ);
  EXPECT_EQ(view->ModeMouseButton(), Qt::RightButton);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(60, 50), QPointF(view->mapToGlobal(QPoint(60, 50))),
                      Qt::RightButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(view, &release);
  EXPECT_FALSE(frm().IsRightClickPan());
  EXPECT_EQ(view->Mode(), TGIS_Viewer3DMode::Zoom);
  EXPECT_EQ(view->ModeMouseButton(), Qt::LeftButton);
  // The wheel moves the camera up and down by 1.05.
  view->SetCameraPosition({700000, 7300000, 1000});
  QCursor::setPos(view->mapToGlobal(view->rect().center()));
  // Starts at 1000: one notch up gives 1000 * 1.05 = 1050, and one notch down divides by 1.05 and
  // is back at 1000. The second round builds on the first, so the order matters.
  for (const auto &[delta, z] : {std::pair{120, 1050.0}, std::pair{-120, 1000.0}}) {
    QWheelEvent w(QPointF(view->rect().center()), QPointF(QCursor::pos()), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &w);
    EXPECT_NEAR(view->CameraPosition().Z, z, 1e-6) << delta;
  }
  // Off again: the terrain goes and the 2D map comes back.
  frm().SetShow3D(false);
  EXPECT_FALSE(frm().Show3D());
  ASSERT_EQ(map_->Count(), 1);
  EXPECT_EQ(map_->Items(0), lay);
  EXPECT_FALSE(map_->View3D());
  EXPECT_TRUE(view->isHidden());
  EXPECT_FALSE(child<QWidget>("tbMain")->isHidden());
  EXPECT_FALSE(child<QWidget>("panLegend")->isHidden());
  EXPECT_EQ(bar->currentMessage(), QString());

  // Closing while the 3D view shows: the first request only gives the 2D map back, the second closes.
  frm().SetShow3D(true);
  ASSERT_TRUE(frm().Show3D());
  // Starts as true, so the false after the first request must have been written by the handler.
  // For the second call it is still false, and the handler has to set it to true.
  bool canClose = true;
  frm().FormCloseQuery(canClose);
  EXPECT_FALSE(canClose);
  EXPECT_FALSE(frm().Show3D());
  EXPECT_TRUE(view->isHidden());
  ASSERT_EQ(map_->Count(), 1);
  EXPECT_EQ(map_->Items(0), lay);
  frm().FormCloseQuery(canClose);
  EXPECT_TRUE(canClose);
  EXPECT_EQ(map_->Count(), 0);
}

TEST_F(MapToolsTest, AWheelZoomRenewsTheScaleInTheStatus) {
  points("punkter");
  // A fixed view around the three points, so that the wheel steps start from a known scale.
  map_->SetVisibleExtent(GisExtent(699000, 7299000, 703000, 7303000));
  // The pointer text has to be there before the first turn of the wheel. No further move follows,
  // so a changed scale in the status can come from the wheel alone.
  mouse(QEvent::MouseMove, Qt::NoButton, {300, 200}, Qt::NoButton);
  for (int delta : {120, -120, -120}) {
    const QString before = status0();
    wheel({300, 200}, delta);
    EXPECT_NE(status0(), before) << delta;
    EXPECT_TRUE(status0().endsWith(" " + map_->ScaleAsText())) << status0().toStdString();
  }
}

TEST_F(MapToolsTest, TheCommandsZoomsAreStepsAlsoAfterAPressWhoseReleaseWentElsewhere) {
  TGIS_LayerVector *lay = points("punkter");
  TzkExtents *h = zkExtents();
  map_->SetVisibleExtent(GisExtent(699000, 7299000, 703000, 7303000));
  // The first extent above may have been recorded, so the history is emptied after it. The next
  // change of view is then the single entry that the assertion expects.
  h->Clear();
  map_->SetVisibleExtent(GisExtent(699500, 7299500, 702500, 7302500));
  ASSERT_EQ(h->Count(), 1);
  // "Markera objekt": the press in the map brings the selection window up, which takes the release.
  child<QToolButton>("tbFeatureSelectSelected")->click();
  // The release is left out on purpose, so the map still regards the button as down while the
  // commands below run. Each of them must nevertheless add one entry to the history.
  mouse(QEvent::MouseButtonPress, Qt::LeftButton, {10, 10}, Qt::LeftButton);
  QPushButton *zoomTo = nullptr;
  // The selection window is a top-level window of its own, so the button is looked for in all of
  // them.
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *b = w->findChild<QPushButton *>(QStringLiteral("btnZoomToSelected"))) zoomTo = b;
  ASSERT_NE(zoomTo, nullptr);
  lay->GetShape(1)->SetSelected(true);
  // click() does nothing on a disabled button. The shape was selected directly in the layer, so
  // the button is enabled by hand and does not depend on the window having noticed.
  zoomTo->setEnabled(true);
  zoomTo->click();
  ASSERT_EQ(h->Count(), 2) << "Zooma till markerade";
  EXPECT_EQ(h->ItemsGet(1), map_->VisibleExtent());
  child<QToolButton>("tbMapFullExtent")->click();
  ASSERT_EQ(h->Count(), 3) << "the full extent";
  EXPECT_EQ(h->ItemsGet(2), map_->VisibleExtent());
  // The step back goes from entry 2, the full extent, to entry 1, the zoom to the selected shape.
  // The extents are compared through SameExtent and not with ==, unlike the direct checks above.
  child<QToolButton>("tbExtPrev")->click();
  EXPECT_TRUE(TzkExtents::SameExtent(map_->VisibleExtent(), h->ItemsGet(1)));
  // The history comes from a global function and not from the window, so it is emptied here and
  // the next test does not start with these entries.
  h->Clear();
}
