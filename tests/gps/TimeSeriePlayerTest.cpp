/*
 * Tests the time series player together with its window, a real map viewer and the picture it
 * draws. Show reads the series from the viewer's active layers and opens the window, or tells the
 * user why it can not. The tests then press the window's buttons, which move the player between
 * stopped, paused and playing, and look at the mode, the controls, the time and single pixels.
 * Forward runs the whole playback before it returns, so anything meant to happen during it has to
 * be arranged beforehand.
 */
#include "TimeSerieSupport.h"

#include "TestSupport.h"
#include "core/widgets/zkCoreWidgets.h"
#include "core/zkDefs.h"
#include "gps/widgets/FVideoFrames.h"
#include "gps/widgets/zkTimeSerie.h"
#include "gps/widgets/zkVideoFrames.h"
#include "kit/widgets/GisViewer.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QFileInfo>
#include <QDateEdit>
#include <QLabel>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace timeserie_test;

namespace {

// Each test gets a player on one layer with three positions an hour apart. The window owns the
// viewer and the viewer owns the layer, so those two are plain pointers. TearDown frees the player
// while the viewer it points to still exists.
class TimeSeriePlayerTest : public ::testing::Test {
protected:
  void SetUp() override {
    window_.resize(400, 300);
    viewer_ = new TGIS_ViewerWnd(&window_);
    viewer_->setGeometry(0, 0, 400, 300);
    auto lay = pointLayer(QStringLiteral("Ren 12"));
    const QString ts = QStringLiteral("TimeStamp");
    // One step of an hour apart, away from the rows' half-way points.
    point(*lay, 100, 100, ts, QStringLiteral("2021-03-04 00:20:00"));
    point(*lay, 200, 100, ts, QStringLiteral("2021-03-04 01:20:00"));
    point(*lay, 300, 200, ts, QStringLiteral("2021-03-04 02:20:00"));
    layer_ = viewer_->Add(std::move(lay));
    // 400 by 300 map units on as many pixels make one unit a pixel, so the positions lie far
    // enough apart for their markers not to overlap.
    viewer_->SetVisibleExtent(GisExtent(0, 0, 400, 300));
    window_.show();
    player_ = std::make_unique<TzkTimeSerie>();
    player_->FViewerWnd = viewer_;
  }
  void TearDown() override {
    player_.reset();
  }
  TfrmTimeSerie &form() { return *player_->FForm; }
  QPoint screen(double x, double y) const { return viewer_->MapToScreen(GisPoint(x, y)); }
  QColor pixel(const QPoint &p) const { return player_->Bitmap().pixelColor(p); }
  // Pauses at the start and moves the current time as the pickers do.
  void pauseAt(const char *time) {
    // Pause is pressed only from the stopped mode. A player that is already paused keeps what it
    // has drawn, which the test of the crosses depends on.
    if (player_->Mode() == tsStopped) form().tbPauseClick();
    player_->SetCurrentTime(at(time));
  }

  QWidget window_;
  TGIS_ViewerWnd *viewer_ = nullptr;
  TGIS_LayerVector *layer_ = nullptr;
  std::unique_ptr<TzkTimeSerie> player_;
};

class TestDefs : public TzkDefs {
public:
  TestDefs() : TzkDefs(nullptr, QStringLiteral("Mirvalo"), nullptr) {}
  QString ExeFileName() const override { return QStringLiteral("Test.exe"); }
  QString MyMainFormName() const override { return QStringLiteral("TfrmTest"); }
};

// The limits leave room for smoothed edges, where the red of a cross is mixed with the map under
// it.
bool reddish(const QColor &c) { return c.red() > 180 && c.green() < 100 && c.blue() < 100; }

}  // namespace

TEST_F(TimeSeriePlayerTest, ShowListsTheSeriesAndTheStep) {
  player_->Show();
  ASSERT_TRUE(form().isVisible());
  ASSERT_EQ(form().lvLayers->topLevelItemCount(), 1);
  const QTreeWidgetItem *row = form().lvLayers->topLevelItem(0);
  EXPECT_EQ(row->text(0), QStringLiteral("Ren 12"));
  EXPECT_EQ(row->text(1), QStringLiteral("TimeStamp"));
  EXPECT_EQ(row->text(2), QStringLiteral("2021-03-04 00:20:00"));
  EXPECT_EQ(row->text(4), QStringLiteral("3"));
  EXPECT_EQ(row->background(4).color(), TimeSerieMarker(0).Color);
  // The gaps of 60 minutes give a step of one hour, split over the hour and minute boxes.
  EXPECT_EQ(form().udSampleHH->value(), 1);
  EXPECT_EQ(form().udSampleMM->value(), 0);
  EXPECT_EQ(form().calFrom->selectedDate(), QDate(2021, 3, 4));
  EXPECT_EQ(form().lblStart->text(), QStringLiteral("2021-03-04"));
  EXPECT_NE(viewer_->Get(QStringLiteral("TimeSerieDrawLayer")), nullptr);

  player_->Hide();
  EXPECT_FALSE(form().isVisible());
  EXPECT_TRUE(layer_->Active());
}

TEST_F(TimeSeriePlayerTest, WithoutSeriesTheUserIsToldAndNoWindowOpens) {
  layer_->SetActive(false);
  mirvalo::test::ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, "punktskikt med tid/datum-kolumn");
  player_->Show();
  EXPECT_FALSE(form().isVisible());
}

// A series that exists but lies outside the view gets another message than a map without any. The
// scripted answer ends with its block, so the second Show must open the window without asking.
TEST_F(TimeSeriePlayerTest, SeriesOutsideTheViewAreNamedAsSuchAndTheDrawLayerStaysOutOfTheLegend) {
  viewer_->SetVisibleExtent(GisExtent(5000, 5000, 5400, 5300));
  {
    mirvalo::test::ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, "ligger inom kartans synliga del");
    player_->Show();
    EXPECT_FALSE(form().isVisible());
  }
  viewer_->SetVisibleExtent(GisExtent(0, 0, 400, 300));
  player_->Show();
  ASSERT_TRUE(form().isVisible());
  const TGIS_Layer *draw = viewer_->Get(QStringLiteral("TimeSerieDrawLayer"));
  ASSERT_NE(draw, nullptr);
  EXPECT_TRUE(draw->HideFromLegend());
  EXPECT_FALSE(layer_->HideFromLegend());
}

TEST_F(TimeSeriePlayerTest, EachStepMovesTheMarkerAndLeavesACross) {
  player_->Show();
  // With connections on, the line from (100, 100) to (200, 100) would cover the pixel three to the
  // right of the first position, which is compared with the bare map below.
  form().cbShowConnections->setChecked(false);
  form().tbPauseClick();
  ASSERT_EQ(player_->Mode(), tsPaused);
  EXPECT_FALSE(layer_->Active());  // the raw positions are not drawn under the markers
  ASSERT_FALSE(player_->Bitmap().isNull());
  const QPoint p1 = screen(100, 100), p2 = screen(200, 100), p3 = screen(300, 200);
  // Taken before any marker reaches these places, so that the later checks can tell restored map
  // from leftover drawing. Eight pixels below the centre is outside the arms of a cross.
  const QColor map1 = pixel(p1 + QPoint(0, 8)), map2 = pixel(p2 + QPoint(0, 8));
  const QColor marker = TimeSerieMarker(0).Color;

  // 00:50 is midway between the positions of 00:20 and 01:20, so the first is clearly the latest.
  // The later pauses, at 01:50 and 02:50, lie in the same way after the second and third.
  pauseAt("2021-03-04 00:50:00");
  EXPECT_EQ(pixel(p1), marker);
  pauseAt("2021-03-04 01:50:00");
  EXPECT_EQ(pixel(p2), marker);
  EXPECT_EQ(pixel(p1 + QPoint(0, 8)), map1);  // the first marker is gone, and it left no cross
  EXPECT_EQ(pixel(p1 + QPoint(3, 0)), pixel(p1 + QPoint(0, 8)));
  pauseAt("2021-03-04 02:50:00");
  EXPECT_EQ(pixel(p3), marker);
  EXPECT_EQ(pixel(p2 + QPoint(0, 8)), map2);  // the marker is gone ...
  // A thin line may fall on either side of the centre pixel, so one of two neighbouring pixels is
  // enough.
  EXPECT_TRUE(reddish(pixel(p2 + QPoint(3, 0))) || reddish(pixel(p2 + QPoint(3, -1))));  // ... its cross stays
  EXPECT_TRUE(reddish(pixel(p2 + QPoint(0, 3))) || reddish(pixel(p2 + QPoint(-1, 3))));

  // A time before every position is held at the first one.
  pauseAt("2020-01-01 00:00:00");
  EXPECT_EQ(player_->CurrentTime, player_->Layers().TimeMin);
}

// Recording can be chosen only while stopped, and stepping and the time pickers are for a paused
// player. The modes are set directly, so no playback runs, and the player ends stopped.
TEST_F(TimeSeriePlayerTest, TheControlsFollowTheMode) {
  player_->Show();
  const struct {
    TzkTimeSerieMode mode;
    bool forward, pause, stop, step, record, pickers;
  } cases[] = {
      {tsStopped, true, true, false, false, true, false},
      {tsPaused, true, false, true, true, false, true},
      {tsPlaying, false, true, true, false, false, false},
  };
  for (const auto &c : cases) {
    player_->SetMode(c.mode);
    EXPECT_EQ(form().ControlShown(form().tbForward), c.forward) << c.mode;
    EXPECT_EQ(form().ControlShown(form().tbPause), c.pause) << c.mode;
    EXPECT_EQ(form().ControlShown(form().tbStop), c.stop) << c.mode;
    EXPECT_EQ(form().ControlShown(form().tbStepForward), c.step) << c.mode;
    EXPECT_EQ(form().ControlShown(form().cbFramesRecord), c.record) << c.mode;
    EXPECT_EQ(form().ControlShown(form().dtpCurDate), c.pickers) << c.mode;
  }
  player_->SetMode(tsStopped);
}

TEST_F(TimeSeriePlayerTest, PlaybackRunsToTheEndOfTheDayAndAResizeStopsIt) {
  player_->Show();
  form().udDelay->setValue(0);
  form().tbForwardClick();
  EXPECT_EQ(player_->Mode(), tsStopped);
  // The end is allowed to be up to two hours off, since the time moves in whole steps and need not
  // land on the limit.
  EXPECT_GT(player_->CurrentTime, player_->CurrentTimeTo - 2.0 / 24);
  EXPECT_EQ(form().lblCur->text().left(10), QStringLiteral("2021-03-05"));
  EXPECT_TRUE(form().lvLayers->isVisibleTo(&form()));  // the whole window again

  form().tbPauseClick();
  ASSERT_EQ(player_->Mode(), tsPaused);
  EXPECT_FALSE(form().lvLayers->isVisibleTo(&form()));  // the compact player
  window_.resize(500, 350);
  // The stop may come from an event that is still queued when resize returns, so the test waits
  // for it instead of checking at once.
  EXPECT_TRUE(mirvalo::test::WaitUntil([this] { return player_->Mode() == tsStopped; }));
  EXPECT_TRUE(form().lvLayers->isVisibleTo(&form()));
}

TEST_F(TimeSeriePlayerTest, TheStopButtonActsWhileThePlayerWaitsBetweenSteps) {
  player_->Show();
  form().udDelay->setValue(100);  // a day of hourly steps takes seconds
  // The timer is set before the click because the click does not return until the playback ends.
  // It can fire only if the player handles events while it waits between steps; otherwise the day
  // would run to its end and the check of six hours left would fail.
  QTimer::singleShot(10, &form(), [this] { form().tbStopClick(); });
  form().tbForwardClick();
  EXPECT_EQ(player_->Mode(), tsStopped);
  EXPECT_LT(player_->CurrentTime, player_->CurrentTimeTo - 6.0 / 24);
}

TEST_F(TimeSeriePlayerTest, ARecordedPlaybackIsOfferedForSavingWhenItEnds) {
  if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) GTEST_SKIP() << "ffmpeg is not installed";
  // The hooks are global and the ones set below refer to local variables of this test, so the old
  // ones must be put back however the test ends.
  mirvalo::test::ScopedRestore keep(zkDefsHooks());
  TestDefs defs;
  zkDefsHooks().VideoFramesCreate = [](TzkDefs *owner) {
    return zkDefsWindowKeep(owner, std::make_unique<TfrmVideoFrames>());
  };
  int page = -1, frames = 0;
  zkDefsHooks().VideoFramesShowModal = [&](QWidget *w) {
    auto *frm = static_cast<TfrmVideoFrames *>(w);
    // Shown without a modal loop, which would wait for a user. The page and frame count are read
    // first, as rejecting the window discards the recording.
    frm->show();
    page = frm->PageIndex();
    frames = frm->Recorder()->FrameCount;
    frm->reject();
  };
  player_->Show();
  form().udDelay->setValue(0);
  // Set while the player is stopped, the one mode in which the recording box is offered.
  form().cbFramesRecord->setChecked(true);
  form().tbForwardClick();
  EXPECT_EQ(player_->Mode(), tsStopped);
  EXPECT_EQ(page, 1);
  EXPECT_GT(frames, 20);  // one a step through the day
  EXPECT_FALSE(QFileInfo::exists(TzkTimeSerie::Recorder(false)->FramesDirectory));  // discarded on close
  // Freed here and not in TearDown, while the definitions and hooks of this test still exist.
  player_.reset();
}

// Selecting rows sets the period to the days those series span: the second alone gives 6 to 7
// March, both give 4 to 7 March. With nothing selected the result is the same as with both.
TEST_F(TimeSeriePlayerTest, TheSelectedRowsChooseThePeriodAndTheSeriesThatPlay) {
  auto later = pointLayer(QStringLiteral("Ren 13"));
  point(*later, 150, 150, QStringLiteral("TimeStamp"), QStringLiteral("2021-03-06 10:00:00"));
  point(*later, 250, 150, QStringLiteral("TimeStamp"), QStringLiteral("2021-03-07 10:00:00"));
  viewer_->Add(std::move(later));
  player_->Show();
  QTreeWidget *list = form().lvLayers;
  ASSERT_EQ(list->topLevelItemCount(), 2);
  const struct {
    bool first, second;
    QDate from, to;
    bool firstPlays, secondPlays;
  } cases[] = {
      {false, true, QDate(2021, 3, 6), QDate(2021, 3, 7), false, true},
      {true, false, QDate(2021, 3, 4), QDate(2021, 3, 4), true, false},
      {true, true, QDate(2021, 3, 4), QDate(2021, 3, 7), true, true},
      {false, false, QDate(2021, 3, 4), QDate(2021, 3, 7), true, true},
  };
  for (const auto &c : cases) {
    list->topLevelItem(0)->setSelected(c.first);
    list->topLevelItem(1)->setSelected(c.second);
    EXPECT_EQ(form().calFrom->selectedDate(), c.from) << c.from.toString().toStdString();
    EXPECT_EQ(form().calTo->selectedDate(), c.to) << c.to.toString().toStdString();
    EXPECT_EQ(form().lblStop->text(), c.to.toString(QStringLiteral("yyyy-MM-dd")));
    // A step of nothing plays in hours.
    for (QSpinBox *sb : {form().udSampleDD, form().udSampleHH, form().udSampleMM}) sb->setValue(0);
    form().tbPauseClick();
    EXPECT_EQ(player_->Layers().ItemsGet(0)->Active, c.firstPlays);
    EXPECT_EQ(player_->Layers().ItemsGet(1)->Active, c.secondPlays);
    EXPECT_DOUBLE_EQ(player_->Layers().SampleDist, 1.0 / 24);
    // Back to stopped, so that the next case can choose rows and press Pause from the start again.
    form().tbStopClick();
  }
}

// At every preparation the draw layer holds each series' styles: the marker left behind, the
// larger outlined marker (white while old positions are shown) and the connection line, with an
// empty point and line shape carrying the first and the last; hiding the player drops the shapes.
TEST_F(TimeSeriePlayerTest, EachPreparationKeepsTheSeriesStylesInTheDrawLayer) {
  auto second = pointLayer(QStringLiteral("Ren 13"));
  point(*second, 150, 150, QStringLiteral("TimeStamp"), QStringLiteral("2021-03-04 00:30:00"));
  viewer_->Add(std::move(second));
  player_->Show();
  auto *draw = dynamic_cast<TGIS_LayerVector *>(viewer_->Get(QStringLiteral("TimeSerieDrawLayer")));
  ASSERT_NE(draw, nullptr);
  ASSERT_EQ(player_->Layers().Count(), 2);
  for (const bool oldPos : {true, false}) {
    SCOPED_TRACE(oldPos ? "old positions shown" : "no old positions");
    form().cbShowOldPositions->setChecked(oldPos);
    form().tbPauseClick();
    ASSERT_EQ(player_->Mode(), tsPaused);
    const TGIS_ParamsList &params = *draw->ParamsList();
    // Three styles for each of the two series, grouped by kind: 0 and 1 are the markers left
    // behind, 2 and 3 the large markers, 4 and 5 the lines.
    ASSERT_EQ(params.Count(), 6);
    std::vector<const TGIS_Shape *> shapes;
    // Deleted shapes keep their numbers, and the second round meets those of the first, so the
    // live ones are collected before counting. Two series with a point and a line each make four.
    for (TGIS_Uid uid = 1; uid <= draw->GetLastUid(); ++uid)
      if (const TGIS_Shape *shp = draw->GetShape(uid); shp && !shp->IsDeleted()) shapes.push_back(shp);
    ASSERT_EQ(shapes.size(), 4u);
    for (int i = 0; i < 2; ++i) {
      const TGIS_Color color(player_->Layers().ItemsGet(i)->Marker.Color.rgba());
      const TGIS_MarkerStyle style = player_->Layers().ItemsGet(i)->Marker.CurStyle;
      const TGIS_ParamsSectionVector &prev = *params.ItemsVector(i);
      EXPECT_EQ(prev.Marker.Color, color);
      EXPECT_EQ(prev.Marker.Style, style);
      EXPECT_EQ(prev.Marker.Size, TGIS_ParamSize(-8));
      EXPECT_EQ(prev.Marker.OutlineWidth, TGIS_ParamSize(0));
      const TGIS_ParamsSectionVector &big = *params.ItemsVector(2 + i);
      EXPECT_EQ(big.Marker.Size, TGIS_ParamSize(-16));
      EXPECT_EQ(big.Marker.Style, style);
      EXPECT_EQ(big.Marker.Color, oldPos ? TGIS_Color(0xFFFFFFFFu) : color);
      EXPECT_EQ(big.Marker.OutlineWidth, TGIS_ParamSize(-2));
      EXPECT_EQ(big.Marker.OutlineColor, TGIS_Color(0xFF000000u));
      const TGIS_ParamsSectionVector &line = *params.ItemsVector(4 + i);
      EXPECT_EQ(line.Line.Color, color);
      // The series' point and line shapes, without points, in the order of the series.
      const TGIS_Shape &pnt = *shapes[size_t(2 * i)];
      // Points and lines alternate, so the second series has its point at 2 and its line at 3.
      const TGIS_Shape &arc = *shapes[size_t(2 * i + 1)];
      EXPECT_EQ(pnt.ShapeType(), TGIS_ShapeType::Point);
      EXPECT_TRUE(pnt.IsEmpty());
      ASSERT_NE(pnt.Params(), nullptr);
      EXPECT_EQ(pnt.Params()->Marker.Color, color);
      EXPECT_EQ(arc.ShapeType(), TGIS_ShapeType::Arc);
      EXPECT_TRUE(arc.IsEmpty());
      ASSERT_NE(arc.Params(), nullptr);
      EXPECT_EQ(arc.Params()->Line.Color, color);
    }
    form().tbStopClick();
  }
  player_->Hide();
  for (TGIS_Uid uid = 1; uid <= draw->GetLastUid(); ++uid) {
    const TGIS_Shape *shp = draw->GetShape(uid);
    EXPECT_TRUE(!shp || shp->IsDeleted()) << uid;
  }
}
