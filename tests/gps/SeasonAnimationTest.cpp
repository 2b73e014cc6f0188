/*
 * Tests the season animation, from its arithmetic through the layer search to the window that
 * makes, saves, opens and plays the pictures. The fixture's viewer holds the layers and is handed
 * to the window, so a test adds its layers first and then opens the window. An animation shows one
 * season, pauses and goes on to the next. The tests of Escape, closing and deleting therefore wait
 * for the first season to show, so that they act inside a pause.
 */
#include "TimeSerieSupport.h"

#include "TestSupport.h"
#include "core/zkDefs.h"
#include "core/zkZip.h"
#include "gps/widgets/FTimeAnimation.h"
#include "gps/zkArsTidAnimation.h"
#include "kit/widgets/GisViewer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace timeserie_test;

namespace {

class AnimationDefs : public TzkDefs {
public:
  AnimationDefs() : TzkDefs(nullptr, QStringLiteral("Mirvalo"), nullptr) {}
  // Clears the global pointer, so that it is not left behind when the fixture is destroyed and the
  // next test starts without one.
  ~AnimationDefs() override { zkDefs = nullptr; }
  QString ExeFileName() const override { return QStringLiteral("Test.exe"); }
  QString MyMainFormName() const override { return QStringLiteral("TfrmTest"); }
};

// A grazing-land layer as the plan names its files ("karn/karn_vinter.shp") over a square.
TGIS_LayerVector *addGrazingLand(TGIS_ViewerWnd &viewer, const QString &file, const TGIS_Extent &ext) {
  auto lay = std::make_unique<TGIS_LayerVector>();
  lay->SetName(file);
  lay->Build(QString(), GisNoWorld(), TGIS_ShapeType::Polygon);
  lay->SetPath(QStringLiteral("/plan/") + file + QStringLiteral(".shp"));
  lay->AddField(QStringLiteral("Typ_Orsak"), TGIS_FieldType::String, 10);
  TGIS_Shape *shp = lay->CreateShape(TGIS_ShapeType::Polygon);
  shp->AddPart();
  for (const TGIS_Point &p : {TGIS_Point{ext.XMin, ext.YMin}, TGIS_Point{ext.XMin, ext.YMax},
                              TGIS_Point{ext.XMax, ext.YMax}, TGIS_Point{ext.XMax, ext.YMin}})
    shp->AddPoint(p);
  // The viewer takes the layer over; the raw pointer handed back is for comparing and must not be
  // deleted.
  return viewer.Add(std::move(lay));
}

// Gives each test an empty viewer of 160 by 120 pixels over 400 by 300 map units, both 4:3. defs_
// is declared after viewer_ and so is destroyed first, while the viewer it was given in SetUp
// still exists.
class SeasonAnimation : public ::testing::Test {
protected:
  void SetUp() override {
    viewer_.resize(160, 120);
    viewer_.SetVisibleExtent(GisExtent(0, 0, 400, 300));
    defs_.SetViewer(&viewer_, &viewer_);
  }
  // Positions in Vinter and Sommar inside the view.
  TGIS_LayerVector *addPositions(double x = 100, const QString &name = QStringLiteral("Ren 12")) {
    auto lay = pointLayer(name);
    point(*lay, x, 100, QStringLiteral("TimeStamp"), QStringLiteral("2021-01-04 00:20:00"));
    point(*lay, x + 50, 150, QStringLiteral("TimeStamp"), QStringLiteral("2021-07-01 12:00:00"));
    return viewer_.Add(std::move(lay));
  }
  // The window has no parent that would free it. It goes either by delete or by an accepted close,
  // which leaves the deletion waiting in the event queue.
  TfrmTimeAnimation *window() {
    auto *frm = new TfrmTimeAnimation(nullptr);
    frm->FViewer = &viewer_;
    frm->show();
    return frm;
  }
  // The click returns while the animation still runs, and ShownSeason is below 0 until the first
  // season is up. The helper must return void, since ASSERT_TRUE leaves a function without a
  // value.
  static void startAndWaitForTheFirstSeason(TfrmTimeAnimation &frm) {
    frm.btnAnimateClick();
    ASSERT_TRUE(frm.InAnimation());
    ASSERT_TRUE(mirvalo::test::WaitUntil([&] { return frm.ShownSeason() >= 0; }));
  }
  static void escape(TfrmTimeAnimation &frm) {
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&frm, &release);
  }
  static QString jpeg(const mirvalo::test::TempDir &dir, const QString &name) {
    QImage img(8, 6, QImage::Format_RGB32);
    img.fill(Qt::red);
    const QString path = dir.file(name);
    img.save(path, "JPEG");
    return path;
  }

  TGIS_ViewerWnd viewer_;
  AnimationDefs defs_;
};

}  // namespace

// The speed is the seconds in milliseconds, divided by the seasons and rounded: 5000 / 3 gives
// 1667. Unreadable text counts as five seconds (x with 2 seasons gives 2500), and a count of 0
// divides by eight (7000 / 8 = 875).
TEST(SeasonAnimationModel, SpeedExtentsAndFit) {
  struct SpeedCase { const char *seconds; int seasons; int ms; };
  for (const SpeedCase &c : {SpeedCase{"4", 5, 800}, SpeedCase{"5", 3, 1667}, SpeedCase{"10", 8, 1250},
                             SpeedCase{"x", 2, 2500}, SpeedCase{"", 0, 625}, SpeedCase{"7", 0, 875}})
    EXPECT_EQ(zkAnimationSpeed(QString::fromLatin1(c.seconds), c.seasons), c.ms) << c.seconds << " " << c.seasons;

  // A shared edge or corner is enough to touch, as at (100, 50). An extent whose minimum lies
  // above its maximum touches nothing, even when its numbers fall inside the view.
  struct TouchCase { TGIS_Extent a, b; bool touch; };
  const TGIS_Extent view{0, 0, 100, 50};
  for (const TouchCase &c : {TouchCase{{10, 10, 20, 20}, view, true}, TouchCase{{100, 50, 120, 70}, view, true},
                             TouchCase{{-20, 10, 0, 20}, view, true}, TouchCase{{101, 0, 120, 50}, view, false},
                             TouchCase{{0, 51, 100, 60}, view, false}, TouchCase{{-10, -10, 200, 200}, view, true},
                             TouchCase{{20, 20, 10, 10}, view, false}, TouchCase{view, {60, 0, 50, 10}, false}}) {
    EXPECT_EQ(zkExtentsTouch(c.a, c.b), c.touch) << c.a.XMin << " " << c.a.YMin << " " << c.b.XMin;
    EXPECT_EQ(zkExtentsTouch(c.b, c.a), c.touch);
  }

  // Wider area: the full height, centred across; taller area: the full width, centred down.
  EXPECT_EQ(zkAnimationFitRect(400, 100, 200, 100), QRect(100, 0, 200, 100));
  EXPECT_EQ(zkAnimationFitRect(100, 400, 200, 100), QRect(0, 175, 100, 50));
  EXPECT_EQ(zkAnimationFitRect(300, 200, 3, 2), QRect(0, 0, 300, 200));
  // Sizes are whole pixels: 101 / 3 rounds to a height of 34, and (100 - 34) / 2 puts the top at
  // 33.
  EXPECT_EQ(zkAnimationFitRect(101, 100, 3, 1), QRect(0, 33, 101, 34));
}

// The search must keep the layers that both touch the view and are of a kind that counts. The name
// decides the kind: atgard_var and lagutn_var lie over the same square as karn_vinter and are
// still left out, so Vår gets no layer.
TEST_F(SeasonAnimation, OnlyTouchingKeyCoreAndGrazingLandsCount) {
  TGIS_LayerVector *vinter = addGrazingLand(viewer_, QStringLiteral("karn_vinter"), {10, 10, 50, 50});
  viewer_.SetVisibleExtent(GisExtent(0, 0, 400, 300));  // the first layer zoomed to itself
  TGIS_LayerVector *outside = addGrazingLand(viewer_, QStringLiteral("bete_sommar"), {500, 10, 550, 50});
  // Read back from the viewer, so that the next layer starts exactly at the corner of the view in
  // use.
  const TGIS_Extent view = viewer_.VisibleExtent();
  TGIS_LayerVector *edge = addGrazingLand(viewer_, QStringLiteral("nyckel_host"),
                                          {view.XMax, view.YMax, view.XMax + 50, view.YMax + 50});
  TGIS_LayerVector *measure = addGrazingLand(viewer_, QStringLiteral("atgard_var"), {10, 10, 50, 50});
  TGIS_LayerVector *lowUse = addGrazingLand(viewer_, QStringLiteral("lagutn_var"), {10, 10, 50, 50});
  TGIS_LayerVector *farPositions = addPositions(1000, QStringLiteral("Ren 13"));
  TzkArsTidItems seasons;
  seasons.Search4Layers(viewer_);
  EXPECT_EQ(seasons.ArsTiderCount(), 2);  // Vinter, and Höst by a shared corner
  EXPECT_EQ(seasons.Item(atVinter).LayersBL(), std::vector<TGIS_Layer *>{vinter});
  EXPECT_EQ(seasons.Item(atHost).LayersBL(), std::vector<TGIS_Layer *>{edge});
  EXPECT_TRUE(seasons.Item(atSommar).LayersBL().empty());
  EXPECT_TRUE(seasons.Item(atVar).LayersBL().empty());
  EXPECT_TRUE(seasons.LayersPos().empty());

  // A position layer in view makes every season count; the layers outside are never switched.
  TGIS_LayerVector *positions = addPositions();
  seasons.Search4Layers(viewer_);
  EXPECT_EQ(seasons.ArsTiderCount(), 8);
  EXPECT_EQ(seasons.LayersPos(), std::vector<TGIS_LayerVector *>{positions});
  measure->SetActive(false);
  // Switching a season on gives the position layer its paint event, and switching the whole set
  // off takes it away again. measure is off and lowUse is on beforehand, so a switch in either
  // direction would show.
  seasons.Item(atVinter).LayersSetActive(true);
  EXPECT_TRUE(positions->PaintShapeEvent != nullptr);
  seasons.LayersSetActive(false);
  EXPECT_FALSE(vinter->Active());
  EXPECT_FALSE(positions->Active());
  EXPECT_TRUE(positions->PaintShapeEvent == nullptr);
  EXPECT_FALSE(measure->Active());
  EXPECT_TRUE(lowUse->Active());
  EXPECT_TRUE(outside->Active());
  EXPECT_TRUE(farPositions->Active());
}

// Takes one window through making pictures, saving, opening and saving again. Positions in view
// give eight seasons, so 4 seconds become 4000 / 8 = 500 ms for each.
TEST_F(SeasonAnimation, PositionsWithoutGrazingLandsGiveEightPicturesAndSaveAfterOpeningKeepsTheEntries) {
  TGIS_LayerVector *positions = addPositions();
  QPointer<TfrmTimeAnimation> frm = window();
  frm->edSpeed->setText(QStringLiteral("4"));
  frm->btnCreateBkgsClick();
  EXPECT_TRUE(frm->BackGroundImgCreated());
  EXPECT_EQ(frm->Message(), QStringLiteral("Årstider klara"));
  EXPECT_EQ(frm->ArsTider().ArsTiderCount(), 8);
  EXPECT_EQ(frm->Speed(), 500);
  for (int i = 0; i < 8; ++i) {
    EXPECT_TRUE(frm->ArsTider().Items(i).Exists()) << i;
    EXPECT_EQ(QImage(frm->ArsTider().Items(i).FileName()).size(), QSize(160, 120));
  }
  EXPECT_FALSE(positions->Active());  // hidden on the map afterwards
  const QString picture = frm->ArsTider().Items(0).FileName();

  mirvalo::test::TempDir dir;
  frm->SaveTo(dir.file("alla.zip"));
  QStringList entries = zkZip::FileEntries(dir.file("alla.zip"));
  entries.sort();
  EXPECT_EQ(entries, QStringList({"forsommar.jpg", "forvinter.jpg", "host.jpg", "sensommar.jpg", "sommar.jpg",
                                  "var.jpg", "varvinter.jpg", "vinter.jpg"}));

  // A saved animation of two seasons, with a file that is no season's, opens without the map.
  zkZip::ZipEntries(dir.file("tva.zip"), {{jpeg(dir, "a.jpg"), "varvinter.jpg"},
                                          {jpeg(dir, "b.jpg"), "host.jpg"},
                                          {dir.write("c.txt", "x"), "readme.txt"}});
  // The name inside the archive ties a picture to its season, and readme.txt is passed over. Two
  // seasons are left, so the speed becomes 4000 / 2 = 2000 ms.
  frm->OpenFrom(dir.file("tva.zip"));
  EXPECT_EQ(frm->Message(), dir.file("tva.zip") + QStringLiteral(" öppnad"));
  EXPECT_EQ(frm->ArsTider().ArsTiderCount(), 2);
  EXPECT_EQ(frm->Speed(), 2000);
  EXPECT_TRUE(frm->ArsTider().LayersPos().empty());
  EXPECT_TRUE(frm->ArsTider().Item(atHost).Exists());
  EXPECT_FALSE(frm->ArsTider().Item(atVinter).Exists());
  frm->SaveTo(dir.file("igen.zip"));
  entries = zkZip::FileEntries(dir.file("igen.zip"));
  entries.sort();
  EXPECT_EQ(entries, QStringList({"host.jpg", "varvinter.jpg"}));

  delete frm.data();
  EXPECT_FALSE(QFileInfo::exists(picture));  // the pictures go with the window
}

// An archive without season pictures still opens with the usual message but leaves no pictures.
// Animating and saving then answer with a message instead of starting.
TEST_F(SeasonAnimation, AZipWithoutPicturesLeavesNothingToAnimate) {
  mirvalo::test::TempDir dir;
  zkZip::ZipEntries(dir.file("tom.zip"), {{dir.write("c.txt", "x"), "readme.txt"}});
  QPointer<TfrmTimeAnimation> frm = window();
  frm->OpenFrom(dir.file("tom.zip"));
  EXPECT_EQ(frm->Message(), dir.file("tom.zip") + QStringLiteral(" öppnad"));
  EXPECT_FALSE(frm->BackGroundImgCreated());
  frm->btnAnimateClick();  // the map has nothing of the seasons either
  EXPECT_EQ(frm->Message(), QStringLiteral("Inga årstider att animera"));
  EXPECT_FALSE(frm->InAnimation());
  frm->btnSaveClick();
  EXPECT_EQ(frm->Message(), QStringLiteral("Inga årstider att spara"));
  delete frm.data();
}

// Escape does not cut the pause short: 16 seconds over eight seasons give 2000 ms, and the loop
// ends when that pause does.
TEST_F(SeasonAnimation, EscapeDuringAPauseEndsTheLoopAtThePausesEnd) {
  addPositions();
  QPointer<TfrmTimeAnimation> frm = window();
  frm->edSpeed->setText(QStringLiteral("16"));  // two seconds a season
  startAndWaitForTheFirstSeason(*frm);
  EXPECT_EQ(frm->btnAnimate->text(), QStringLiteral("Avbryt animering"));
  escape(*frm);
  ASSERT_TRUE(mirvalo::test::WaitUntil([&] { return !frm->InAnimation(); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(frm->ShownSeason(), 0);  // never went on to Vinter; its panel stays highlighted
  EXPECT_TRUE(frm->SeasonPanels[0]->font().bold());
  EXPECT_EQ(frm->btnAnimate->text(), QStringLiteral("Animera"));
  EXPECT_TRUE(frm->close());
  // Deferred deletes are otherwise left for an event loop to handle, and none runs here, so they
  // are dispatched by hand. The QPointer then turns null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(frm.isNull());
}

// With a short pause, here 1000 / 8 = 125 ms, close() waits for the loop and succeeds. With a long
// one it returns false and the window stays open and running.
TEST_F(SeasonAnimation, ClosingWaitsForAShortPauseButNotForALongOne) {
  addPositions();
  QPointer<TfrmTimeAnimation> frm = window();
  frm->edSpeed->setText(QStringLiteral("1"));  // 125 ms a season
  startAndWaitForTheFirstSeason(*frm);
  EXPECT_TRUE(frm->close());
  EXPECT_FALSE(frm->InAnimation());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(frm.isNull());

  // One season at 100 s a year: the window stays open, and closes once the pause is over (here cut
  // short by a faster speed).
  viewer_.Delete(QStringLiteral("Ren 12"));
  // Vinter is now the one season found, so the whole 100 seconds become a single pause of 100000
  // ms.
  addGrazingLand(viewer_, QStringLiteral("karn_vinter"), {10, 10, 50, 50});
  frm = window();
  frm->edSpeed->setText(QStringLiteral("100"));
  startAndWaitForTheFirstSeason(*frm);
  EXPECT_EQ(frm->ArsTider().ArsTiderCount(), 1);
  EXPECT_EQ(frm->Speed(), 100000);
  EXPECT_FALSE(frm->close());
  EXPECT_TRUE(frm->isVisible());
  EXPECT_TRUE(frm->InAnimation());
  frm->edSpeed->setText(QStringLiteral("1"));
  ASSERT_TRUE(mirvalo::test::WaitUntil([&] { return frm->close(); }));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(frm.isNull());
}

// Deletes the window in a pause of 125 ms and in one of 100 seconds (800 over eight seasons). The
// loop must be over before the destructor returns, since the window it works on is gone
// afterwards.
TEST_F(SeasonAnimation, FreeingTheWindowMidAnimationWaitsForTheLoop) {
  addPositions();
  for (const char *seconds : {"1", "800"}) {
    auto *frm = window();
    frm->edSpeed->setText(QString::fromLatin1(seconds));
    startAndWaitForTheFirstSeason(*frm);
    delete frm;  // the thread has ended when this returns; the sanitizer builds check the rest
  }
}

TEST_F(SeasonAnimation, TheMainWindowClosesOnlyWithoutAnAnimationWindow) {
  QWidget main;
  EXPECT_TRUE(TfrmTimeAnimation::CanCloseMainForm());
  QPointer<TfrmTimeAnimation> frm = TfrmTimeAnimation::CreateAndShow(&main);
  frm->FViewer = &viewer_;
  {
    // The block ends the script before the last check, which has to pass without a message.
    mirvalo::test::ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, QStringLiteral("Stäng alla fönster med Animering av beteslandsindelning"));
    EXPECT_FALSE(TfrmTimeAnimation::CanCloseMainForm());
  }
  // A closed window is freed, so it holds the main window no more.
  EXPECT_TRUE(frm->close());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(frm.isNull());
  EXPECT_TRUE(TfrmTimeAnimation::CanCloseMainForm());
}
