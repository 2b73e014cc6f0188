// A measurement drawn with mouse events on the main map, as the main window routes them, saved
// as a shapefile that shows under "Mina mätningar" in the table of contents.
#include "core/widgets/zkDefsWindows.h"
#include "MapMouseTestSupport.h"
#include "core/zkDefs.h"
#include "editing/widgets/FMeasure.h"
#include "editing/widgets/zkDigit.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisParams.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"
#include "map/widgets/zkLegend.h"
#include "MapTestSupport.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

using mirvalo::test::ScopedScriptedQuestions;

namespace {

// Stands in for the program's definitions object, so the legend and the measuring window can run
// without a main window. The two overrides answer with fixed names, which keeps the name of the
// test runner out of whatever asks through them.
class MeasureDefs : public TzkDefs {
public:
  MeasureDefs() : TzkDefs(nullptr, QStringLiteral("Mirvalo"), nullptr) {}
  QString ExeFileName() const override { return QStringLiteral("Test.exe"); }
  QString MyMainFormName() const override { return QStringLiteral("TfrmTest"); }
};

// What a saved measurement file holds: shape type and the "Id" of each shape.
struct Saved {
  TGIS_ShapeType Type = TGIS_ShapeType::Unknown;
  QStringList Ids;
  int Points = 0;
};

// Reads the file from disk through a layer of its own, so the checks see what was written and not
// what the map's layer holds in memory. Type is set again by every shape and ends as the last
// one's; a file without shapes gives Unknown, no ids and 0 points.
Saved readBack(const QString &path) {
  Saved out;
  TGIS_LayerSHP lay;
  lay.SetPath(path);
  lay.Open();
  for (TGIS_Shape *shp : lay.Loop()) {
    out.Type = shp->ShapeType();
    out.Ids << shp->GetFieldAsString(QStringLiteral("Id"));
    out.Points += shp->GetNumPoints();
  }
  return out;
}

class MeasureSave : public ::testing::Test {
protected:
  void SetUp() override {
    defs_ = std::make_unique<MeasureDefs>();
    window_.resize(900, 600);
    viewer_ = new TGIS_ViewerWnd(&window_);
    viewer_->setGeometry(300, 0, 600, 600);
    viewer_->SetCSByEPSG(3006);
    // 600 units across 600 pixels make one pixel one metre, with y counted downwards on the
    // screen: the click at (100, 500) lands at 600100, 7000100.
    viewer_->SetVisibleExtent(GisExtent(600000, 7000000, 600600, 7000600));
    defs_->SetViewer(viewer_, viewer_);
    panel_ = new QWidget(&window_);
    panel_->setGeometry(0, 0, 300, 600);
    legend_ = new TzkLegend(panel_, defs_.get());
    defs_->SetLegendObject(legend_);
    zkDefsWindows(defs_.get()).TreeSetInitial();
    window_.show();

    // The main window's measuring tool: the map's events go to the measuring window.
    viewer_->SetMode(TGIS_ViewerMode::UserDefined);
    // The measuring window is fetched from the legend at each event, not kept in the handler. The
    // handlers capture the fixture, so they must not run once legend_ is deleted.
    viewer_->OnMouseDown = [this](TGIS_ViewerWnd &v, Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
      legend_->Measure()->MapMouseDown(mirvalo::test::MapMouseAt(v, {x, y}, b, s));
    };
    // A move is passed on with no button, whatever the viewer reports, while press and release
    // keep theirs.
    viewer_->OnMouseMove = [this](TGIS_ViewerWnd &v, Qt::MouseButton, Qt::KeyboardModifiers s, int x, int y) {
      legend_->Measure()->MapMouseMove(mirvalo::test::MapMouseAt(v, {x, y}, Qt::NoButton, s));
    };
    viewer_->OnMouseUp = [this](TGIS_ViewerWnd &v, Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
      legend_->Measure()->MapMouseUp(mirvalo::test::MapMouseAt(v, {x, y}, b, s));
    };
    legend_->Measure()->FbtnButton2Restore = &zoom_;
  }
  void TearDown() override {
    // The legend was built on both panel_ and defs_, so it goes first, while they still exist. The
    // viewer and the panel are children of window_ and go with it; defs_ is declared before
    // window_ and outlives it, so its pointers to viewer and legend are cleared here.
    delete legend_;
    defs_->SetViewer(nullptr, nullptr);
    defs_->SetLegendObject(nullptr);
  }

  void click(QPoint pos) {
    // Qt counts the pressed button among the held ones during a press but not during its release,
    // hence LeftButton here and NoButton below. sendEvent delivers at once, so the handlers have
    // run when click returns.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(pos), QPointF(viewer_->mapToGlobal(pos)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(pos), QPointF(viewer_->mapToGlobal(pos)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewer_, &press);
    QApplication::sendEvent(viewer_, &release);
    // Moves the clock that draw installs, so no two clicks share a time: three clicks from the
    // start see 1000, 11000 and 21000.
    now_ += 10000;
  }
  void draw(std::initializer_list<QPoint> pts) {
    TfrmMeasure *frm = legend_->Measure();
    if (frm->isHidden()) frm->show();
    ASSERT_NE(frm->DigitObject(), nullptr);
    // The clock must be in place before the first click. The ASSERT above leaves only this helper,
    // so a test that calls it goes on after a failure.
    frm->DigitObject()->SetTickClock([this] { return now_; });
    for (QPoint p : pts) click(p);
  }
  // Looks only at the direct children of the first node, and gives null when there is no tree yet
  // or no such group.
  QTreeWidgetItem *measurements() const {
    QTreeWidgetItem *root = legend_->FirstNode();
    for (int i = 0; root && i < root->childCount(); ++i)
      if (root->child(i)->text(0) == "Mina mätningar") return root->child(i);
    return nullptr;
  }

  mirvalo::test::MapHooks hooks_;
  mirvalo::test::TempDir dir_;
  std::unique_ptr<MeasureDefs> defs_;
  QWidget window_;
  TGIS_ViewerWnd *viewer_ = nullptr;
  QWidget *panel_ = nullptr;
  TzkLegend *legend_ = nullptr;
  QToolButton zoom_;
  quint32 now_ = 1000;
};

} // namespace

TEST_F(MeasureSave, ClickedPointsSaveAsAShapefileUnderMyMeasurementsAndSavingAgainReplacesIt) {
  draw({{100, 500}, {100, 100}, {400, 100}});
  TfrmMeasure *frm = legend_->Measure();
  ASSERT_TRUE(frm->btnSave->isEnabled());
  const QString path = dir_.file("matning.shp");

  {
    ScopedScriptedQuestions questions;
    // The answer has to be queued before miSaveClick, which asks during the call. It has no
    // extension, yet the file is read back as matning.shp, so the save must add it.
    questions->ExpectSaveFile(dir_.file("matning"), "Ange filnamn för shapefil");
    frm->miSaveClick(frm->miSaveAsPoints);
    // The files of the chosen name go before the save: the dialog asks before an existing one.
    ASSERT_EQ(questions->Asked().size(), 1u);
    EXPECT_TRUE(questions->Asked().front().File.OverwritePrompt);
  }
  const Saved points = readBack(path);
  EXPECT_EQ(points.Type, TGIS_ShapeType::Point);
  EXPECT_EQ(points.Ids, (QStringList{"Mirvalo1", "Mirvalo2", "Mirvalo3"}));
  const auto info = mirvalo::test::ogrinfoSummary(path);
  // The outside check counts only where ogrinfo could be run; elsewhere readBack alone judges the
  // file.
  if (info.Ran) {
    EXPECT_EQ(info.ExitCode, 0) << info.Err.toStdString();
    EXPECT_TRUE(info.Out.contains("Feature Count: 3")) << info.Out.toStdString();
    EXPECT_TRUE(info.Out.contains("SWEREF99")) << info.Out.toStdString();
  }
  EXPECT_EQ(QDir::toNativeSeparators(frm->SaveDir()), QDir::toNativeSeparators(dir_.path()));

  QTreeWidgetItem *group = measurements();
  ASSERT_NE(group, nullptr);
  EXPECT_TRUE(group->isExpanded());
  ASSERT_EQ(group->childCount(), 1);
  EXPECT_EQ(group->child(0)->text(0), "matning");
  auto *lay = dynamic_cast<TGIS_LayerVector *>(TzkLegend::NodeLayer(group->child(0)));
  ASSERT_NE(lay, nullptr);
  EXPECT_GE(viewer_->IndexOf(lay), 0);
  EXPECT_TRUE(lay->Active());
  EXPECT_EQ(lay->Params()->Marker.Color, TGIS_Color(0x9DFF558Du));
  EXPECT_EQ(lay->Params()->Marker.Size, TGIS_ParamSize(200));
  EXPECT_EQ(lay->Params()->Marker.Style, TGIS_MarkerStyle::Circle);

  // The same name again, now as an area: the file and its node are replaced.
  {
    ScopedScriptedQuestions questions;
    // This time the answer is the full path of the existing file. No message is scripted, as the
    // overwrite question belongs to the dialog.
    questions->ExpectSaveFile(path, "Ange filnamn för shapefil");
    frm->miSaveClick(frm->miSaveAsPoly);
  }
  const Saved area = readBack(path);
  EXPECT_EQ(area.Type, TGIS_ShapeType::Polygon);
  // One area gets the bare name, while the points above were numbered from 1.
  EXPECT_EQ(area.Ids, QStringList{"Mirvalo"});
  ASSERT_EQ(measurements(), group);
  ASSERT_EQ(group->childCount(), 1);
  auto *again = dynamic_cast<TGIS_LayerVector *>(TzkLegend::NodeLayer(group->child(0)));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Params()->Area.Color, TGIS_Color(0x9DFF558Du));
  int inViewer = 0;
  // Comparing as QFileInfo matches the file and not the spelling of its path. A count of 2 would
  // mean that the replaced layer stayed in the viewer.
  for (TGIS_Layer *l : viewer_->Layers()) inViewer += QFileInfo(l->Path()) == QFileInfo(path);
  EXPECT_EQ(inViewer, 1);

  // A name of another extension becomes the same shapefile, which the dialog did not ask about.
  {
    ScopedScriptedQuestions questions;
    questions->ExpectSaveFile(dir_.file("matning.txt"), "Ange filnamn för shapefil");
    questions->ExpectMessage(mrNo, "matning.shp finns redan. Skriv över?");
    frm->miSaveClick(frm->miSaveAsPoints);
  }
  // The answer was No, so the polygon from the second save must still be on disk and not the
  // points just asked for.
  EXPECT_EQ(readBack(path).Type, TGIS_ShapeType::Polygon);

  // Closing the window gives the map back to the zoom tool and leaves the saved layer.
  int restored = 0;
  QObject::connect(&zoom_, &QToolButton::clicked, [&restored] { ++restored; });
  frm->btnClose->click();
  EXPECT_EQ(restored, 1);
  // The refused save also left the second save's layer in place, so the pointer taken then is
  // still the one to look for.
  EXPECT_GE(viewer_->IndexOf(again), 0);
}
