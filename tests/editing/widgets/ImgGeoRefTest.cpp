// The image georeferencing wizard on a map of 1000 × 600 pixels (one metre a pixel, SWEREF 99
// TM): the first placement, the steps and their refusals, drags of the control points, saving
// with world file and ".prj" as GDAL reads them, adding to the table of contents, pasting.
#include "core/widgets/zkDefsWindows.h"
#include "core/widgets/zkStatusBar.h"
#include "editing/widgets/FImgGeoRef.h"
#include "kit/GisCS.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "MapFixture.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QRegularExpression>
#include <QToolButton>
#include <QTreeWidget>

#include <gdal.h>

namespace {

// As large in metres as the window is in pixels, so expected places can be worked out by hand:
// window point (300, 200) is about 500000 + 300 = 500300 east and 7000600 - 200 = 7000400 north.
const TGIS_Extent kMap = GisExtent(500000, 7000000, 501000, 7000600);

// Each test gets a map with one theme, a wizard attached to it and a queue of prepared dialog
// answers. The tests drive the wizard through its buttons and through mouse events on the picture
// window.
struct GeoRef : MainMap {
  mirvalo::test::ScopedScriptedQuestions questions;
  mirvalo::test::TempDir dir;
  std::unique_ptr<TfrmImgGeoRef> frm;
  QToolButton zoomTool;
  // Counts the clicks the wizard makes on zoomTool when it hands the map back.
  int restored = 0;

  void SetUp() override {
    MainMap::SetUp();
    // Comes before addTheme, which gives the theme the viewer's coordinate system.
    viewer.SetCSByEPSG(3006);
    viewer.resize(1000, 600);
    addTheme();
    // Set after the resize and after the theme is added, so that neither can disturb the scale of
    // one metre a pixel.
    viewer.SetVisibleExtent(kMap);
    frm = std::make_unique<TfrmImgGeoRef>();
    frm->SetViewer(&viewer);
    frm->FbtnButton2Restore = &zoomTool;
    QObject::connect(&zoomTool, &QToolButton::clicked, [this] { ++restored; });
  }
  void TearDown() override {
    // The form holds plain pointers to the viewer and to zoomTool, so it goes first, before the
    // base class takes the map apart. Left to the destructor, zoomTool would die before the form,
    // since it is declared after it.
    frm.reset();
    MainMap::TearDown();
  }

  // The wizard is disabled on a map without themes, so each test needs one. Its single point lies
  // in the middle of kMap, at window point (500, 300).
  void addTheme() {
    auto lay = std::make_unique<TGIS_LayerVector>();
    lay->Build({}, GisNoWorld(), TGIS_ShapeType::Point);
    lay->SetName("Tema");
    lay->SetCS(viewer.CS());
    TGIS_Shape *s = lay->CreateShape(TGIS_ShapeType::Point);
    s->AddPart();
    s->AddPoint(GisPoint(500500, 7000300));
    viewer.Add(std::move(lay));
  }

  TfrmImgGeoRefHelper *img() const { return frm->ImgForm(); }

  // A white picture with red and blue squares of 7 pixels centred on the given pixels.
  QString picture(const QString &name, QSize size, QPoint red = {-99, -99}, QPoint blue = {-99, -99}) {
    QImage im(size, QImage::Format_RGB32);
    im.fill(Qt::white);
    QPainter p(&im);
    // The square reaches 3 pixels to each side of its centre pixel: for 20 it covers 17 to 23. The
    // default of -99 puts it wholly outside the picture, so nothing is painted.
    p.fillRect(QRect(red - QPoint(3, 3), QSize(7, 7)), Qt::red);
    p.fillRect(QRect(blue - QPoint(3, 3), QSize(7, 7)), Qt::blue);
    // The painter has to be finished with the image before it is saved.
    p.end();
    const QString path = dir.file(name);
    EXPECT_TRUE(im.save(path));
    return path;
  }
  void open(const QString &path) {
    // The answer is queued first, because the click asks for the file before it returns. After a
    // successful choice the wizard goes on to step 2 by itself.
    questions->ExpectOpenFile({path}, "Ange bildfil att georeferera");
    frm->btnOpenClick();
  }
  void next() { frm->btnNext->click(); }

  // Synthetic mouse input on the picture at a point of the map window; the picture window
  // gets it in its own pixels as it lies at that moment (it follows the cursor in step 2).
  void mouse(QEvent::Type type, QPoint onMap, Qt::MouseButtons held) {
    QWidget *pb = img()->pbImg;
    const QPoint local = pb->mapFromGlobal(viewer.mapToGlobal(onMap));
    // Qt names no button for a move; the buttons that are down travel in held. A release is the
    // reverse: it names the left button while held is already empty.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(local), QPointF(pb->mapToGlobal(local)), button, held, Qt::NoModifier);
    QApplication::sendEvent(pb, &e);
  }
  // The halfway move makes the drag come in more than one step, as from a real mouse. Each event
  // converts its point anew, which matters in step 2, where the picture window itself moves
  // between the events.
  void dragOnMap(QPoint from, QPoint to) {
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    mouse(QEvent::MouseMove, to, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
  }
  // Where an image pixel is shown now, in map window pixels.
  QPoint shownAt(QPoint pixel) const {
    QPoint s;
    // Goes in two steps: the transform gives a point in the picture window's own pixels, and
    // WindowToViewer then adds where that window lies over the map.
    img()->Transform().Image2Screen(pixel.x(), pixel.y(), s);
    return img()->WindowToViewer(s);
  }
  TGIS_Point onMap(QPoint p) const { return viewer.ScreenToMap(p); }
  QString status() const { return frm->StatusText(); }
};

// Shape 1 marks control point A and shape 2 marks B. A missing layer, a missing shape and an
// emptied shape all give (-1, -1), which is far outside kMap and so equals no expected place.
TGIS_Point markerAt(TGIS_LayerVector *lay, int uid) {
  TGIS_Shape *s = lay ? lay->GetShape(uid) : nullptr;
  return s && !s->IsEmpty() ? s->GetPoint(0, 0) : TGIS_Point{-1, -1};
}

struct Raster {
  // Kept apart from ok, since GDAL can open an image that has no georeference at all.
  bool opened = false;
  bool ok = false;  // with a geotransform
  int w = 0, h = 0;
  // In GDAL's order: 0 and 3 are the outer corner of the first pixel, 1 and 5 the pixel width and
  // height, 2 and 4 the rotation terms. The height is negative when north is up.
  double gt[6]{};
};

Raster readRaster(const QString &path) {
  GDALAllRegister();
  Raster r;
  GDALDatasetH ds = GDALOpen(QFile::encodeName(path).constData(), GA_ReadOnly);
  if (!ds) return r;
  r.opened = true;
  r.w = GDALGetRasterXSize(ds);
  r.h = GDALGetRasterYSize(ds);
  // Fails when GDAL finds neither a world file nor a georeference in the image; gt is not to be
  // used then.
  r.ok = GDALGetGeoTransform(ds, r.gt) == CE_None;
  GDALClose(ds);
  return r;
}

// The centre of the pixels of one colour in an image, in pixel coordinates (0.5 is the middle
// of the first pixel).
QPointF centreOf(const QImage &im, QRgb colour) {
  double sx = 0, sy = 0;
  int n = 0;
  for (int y = 0; y < im.height(); ++y)
    for (int x = 0; x < im.width(); ++x) {
      const QColor c = im.pixelColor(x, y);
      const QColor want(colour);
      // Up to 59 of difference is allowed in each channel, so pixels slightly blended by
      // resampling or compression still count. White is not taken for red, as its green and blue
      // are 255 off.
      if (std::abs(c.red() - want.red()) < 60 && std::abs(c.green() - want.green()) < 60 &&
          std::abs(c.blue() - want.blue()) < 60) {
        sx += x + 0.5;
        sy += y + 0.5;
        ++n;
      }
    }
  // (-1, -1) stands for a colour that was not found; callers check that x is not negative before
  // they use the result.
  return n ? QPointF(sx / n, sy / n) : QPointF(-1, -1);
}

} // namespace

TEST_F(GeoRef, FirstPlacementFillsEightyPercentOfTheMap) {
  struct Case {
    const char *name;
    QSize size;
    QPoint ul, ur, ll, b;
  };
  // The scale is the smaller of the two that fill 80 percent. Landscape: 800 / 200 = 4 and 480 /
  // 100 = 4.8, so 4 gives 800 × 400 with the corner at (100, 100). Portrait: 800 / 100 = 8 and 480
  // / 200 = 2.4, so 2.4 gives 240 × 480 with the corner at (380, 60).
  const Case cases[] = {
      {"landscape 200 × 100", {200, 100}, {100, 100}, {900, 100}, {100, 500}, {900, 500}},
      {"portrait 100 × 200", {100, 200}, {380, 60}, {620, 60}, {380, 540}, {620, 540}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The second case starts where the first ended, in step 2, so the wizard is taken back before
    // another file is opened.
    frm->SetStep(igrStep1);
    open(picture(QString(c.name).left(4) + ".png", c.size));
    ASSERT_EQ(frm->Step(), igrStep2) << status().toStdString();
    EXPECT_TRUE(img()->isVisible());
    // Both points already have default places in opposite corners, checked below, but they do not
    // count until something has been dragged.
    EXPECT_EQ(img()->GPCount(), 0);
    EXPECT_EQ(img()->size(), viewer.size());
    EXPECT_EQ(img()->WindowToViewer(QPoint(0, 0)), QPoint(0, 0));
    // Dst holds upper left, upper right and lower left; three corners are enough to fix the
    // parallelogram.
    EXPECT_EQ(img()->Dst()[0], c.ul);
    EXPECT_EQ(img()->Dst()[1], c.ur);
    EXPECT_EQ(img()->Dst()[2], c.ll);
    EXPECT_EQ(img()->GPAScreen(), c.ul);
    EXPECT_EQ(img()->GPAImg(), QPoint(0, 0));
    EXPECT_EQ(img()->GPBScreen(), c.b);
    // Image points are pixel indices, so the last one is size - 1: (199, 99) for the landscape
    // picture, though it is shown at the outer corner (900, 500).
    EXPECT_EQ(img()->GPBImg(), QPoint(c.size.width() - 1, c.size.height() - 1));
    // The markers stand where the corners lie on the map.
    EXPECT_EQ(markerAt(frm->LayerGP(), 1), onMap(c.ul));
    EXPECT_EQ(markerAt(frm->LayerGP(), 2), onMap(c.b));
  }
}

TEST_F(GeoRef, StepsAreRefusedUntilTheirConditionsHold) {
  // One attempt to change step: before, if set, runs first, then step is asked for. after is the
  // step the wizard must then be in, and an empty message means that the request was granted.
  struct Request {
    const char *name;
    std::function<void()> before;
    TzkImgGeoRefStep step;
    TzkImgGeoRefStep after;
    QString message;
  };
  // Made before the table, because the "opened" entry refers to it and runs only in the loop.
  const QString picPath = picture("bild.png", {200, 100});
  // The entries build on each other and must keep their order. A is dropped at (150, 120), so a
  // later B at (700, 120) shares its screen row and one at (150, 400) its column. Forward moves go
  // one step at a time and need their points in place.
  const std::vector<Request> requests{
      {"no image yet", {}, igrStep2, igrStep1, "En befintlig bildfil måste öppnas."},
      {"step 3 from 1", {}, igrStep3, igrStep1, "Endast ett steg i taget."},
      {"step 4 from 1", {}, igrStep4, igrStep1, "Endast ett steg i taget."},
      {"opened", [&] { frm->SetPath(picPath); }, igrStep2, igrStep2, ""},
      {"B before A", {}, igrStep3, igrStep2, "Definiera punkt A först."},
      {"step 4 from 2", {}, igrStep4, igrStep2, "Endast ett steg i taget."},
      {"A dragged", [&] { dragOnMap({100, 100}, {150, 120}); }, igrStep3, igrStep3, ""},
      // B grabbed 14 image pixels right of A (the picture is shown about four times enlarged).
      {"B 14 pixels from A", [&] { dragOnMap(shownAt({14, 0}), {400, 300}); }, igrStep4, igrStep3,
       "Punkt A och B ligger för nära varandra."},
      {"B 15 pixels from A", [&] { dragOnMap(shownAt({15, 0}), {400, 300}); }, igrStep4, igrStep4, ""},
      {"back", {}, igrStep3, igrStep3, ""},
      {"B on A's screen row", [&] { dragOnMap({700, 300}, {700, 120}); }, igrStep4, igrStep3,
       "Punkt A och B ligger på samma rad eller kolumn på skärmen. Flytta punkt B."},
      {"B on A's screen column", [&] { dragOnMap({700, 120}, {150, 400}); }, igrStep4, igrStep3,
       "Punkt A och B ligger på samma rad eller kolumn på skärmen. Flytta punkt B."},
  };
  for (const Request &r : requests) {
    SCOPED_TRACE(r.name);
    if (r.before) r.before();
    // Clears what the last refusal wrote, so that the text read below comes from this request
    // alone.
    frm->barStat->SetPanelText(0, QString());
    frm->SetStep(r.step);
    EXPECT_EQ(frm->Step(), r.after);
    EXPECT_EQ(status(), r.message);
    // The pages lie in the order of the steps, and a refused request must leave the old page
    // showing.
    EXPECT_EQ(frm->pgcSteps->currentIndex(), int(r.after));
  }
  // Starting over hides the picture and forgets the control points.
  frm->btnRestart->click();
  EXPECT_EQ(frm->Step(), igrStep1);
  EXPECT_FALSE(img()->isVisible());
  EXPECT_EQ(img()->GPCount(), 0);
}

TEST_F(GeoRef, AMapWithoutThemesDisablesTheWizard) {
  viewer.Delete("Tema");
  frm->show();
  EXPECT_FALSE(frm->panMain->isEnabled());
  EXPECT_EQ(status(), "Kartan måste innehålla minst ett tema. Lägg till ett eller flera teman.");
  // Even with an existing picture chosen, step 2 is refused as long as the map has no theme.
  frm->SetPath(picture("bild.png", {20, 10}));
  frm->SetStep(igrStep2);
  EXPECT_EQ(frm->Step(), igrStep1);
  // The theme is added while the form is hidden, and the next show has to notice it, enable the
  // panel and clear the message.
  frm->hide();
  addTheme();
  frm->show();
  EXPECT_TRUE(frm->panMain->isEnabled());
  EXPECT_EQ(status(), "");
}

// In a window of its own over the map, and as a child of the map window (where the window
// system places no window over another).
struct GeoRefEither : GeoRef, ::testing::WithParamInterface<bool> {};
// false runs the test with a separate window and true with a child window; the names make it clear
// in the test output which of them failed.
INSTANTIATE_TEST_SUITE_P(Overlay, GeoRefEither, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Child" : "Window"; });

TEST_P(GeoRefEither, DragsPlaceThePictureAndTheSavedRasterLiesWhereTheControlPointsWereDropped) {
  // Has to happen before the picture is opened, so that all placing and dragging below takes place
  // in the chosen kind of window.
  if (GetParam()) img()->SetViewerWnd(&viewer, true);
  EXPECT_EQ(img()->isWindow(), !GetParam());
  // Both squares lie well inside the 200 × 100 picture, so all 7 × 7 pixels exist and their centre
  // is exact.
  const QPoint redPx(20, 20), bluePx(180, 80);
  open(picture("karta-in.png", {200, 100}, redPx, bluePx));
  ASSERT_EQ(frm->Step(), igrStep2);
  // A: the red square is dragged; the whole picture follows it.
  const QPoint aDrop(300, 200), bDrop(820, 480);
  dragOnMap(shownAt(redPx), aDrop);
  // The count goes from 0 straight to 2 with the drag of A, although B has not been dragged yet.
  EXPECT_EQ(img()->GPCount(), 2);
  EXPECT_EQ(img()->GPAImg(), redPx);
  // GPAScreen is in the picture window's own pixels. That window has followed the cursor, so the
  // point must be converted before it is compared with a place in the map window.
  EXPECT_EQ(img()->WindowToViewer(img()->GPAScreen()), aDrop);
  EXPECT_EQ(img()->GPAWorld(), onMap(aDrop));
  EXPECT_EQ(markerAt(frm->LayerGP(), 1), onMap(aDrop));
  next();
  ASSERT_EQ(frm->Step(), igrStep3);
  // B: the blue square is dragged; the picture turns and stretches about A.
  dragOnMap(shownAt(bluePx), bDrop);
  EXPECT_EQ(img()->GPBImg(), bluePx);
  EXPECT_EQ(img()->WindowToViewer(img()->GPBScreen()), bDrop);
  // A is the fixed point of step 3: wherever B goes, the red square must stay where it was
  // dropped.
  EXPECT_EQ(shownAt(redPx), aDrop);
  EXPECT_EQ(markerAt(frm->LayerGP(), 2), onMap(bDrop));
  // Between the squares the picture runs 160 across and 60 down, about 21 degrees, and the drops
  // lie 520 across and 280 down, about 28 degrees. The picture is therefore turned as well as
  // enlarged, and its rotation term cannot be 0.
  EXPECT_NE(img()->Transform().FdB, 0);
  next();
  ASSERT_EQ(frm->Step(), igrStep4) << status().toStdString();

  // Without adding to the map the wizard stays in step 4 after saving; with it, the form would
  // hide and start over.
  frm->chkAdd2Viewer->setChecked(false);
  const QString out = dir.file("karta.png");
  questions->ExpectSaveFile(out, "Ange bildfil för att spara georeferens");
  frm->btnSaveClick();
  EXPECT_EQ(frm->Step(), igrStep4);
  for (const char *f : {"karta.png", "karta.pgw", "karta.prj"}) EXPECT_TRUE(QFile::exists(dir.file(f))) << f;
  QFile prj(dir.file("karta.prj"));
  ASSERT_TRUE(prj.open(QIODevice::ReadOnly));
  // The ".prj" holds the map's coordinate system as formatted WKT. Both sides are trimmed, so a
  // line break at the end makes no difference.
  EXPECT_EQ(QString::fromUtf8(prj.readAll()).trimmed(), viewer.CS()->PrettyWKT().trimmed());

  const Raster r = readRaster(out);
  ASSERT_TRUE(r.ok);
  const QImage saved(out);
  ASSERT_EQ(saved.size(), QSize(r.w, r.h));
  // Where each square lies in the saved raster, by its geotransform, is where it was dropped.
  const double tolerance = 2.5 * std::abs(r.gt[1]);
  for (auto [colour, drop] : {std::pair{QRgb(0xFFFF0000), aDrop}, std::pair{QRgb(0xFF0000FF), bDrop}}) {
    const QPointF c = centreOf(saved, colour);
    ASSERT_GE(c.x(), 0);
    const TGIS_Point want = onMap(drop);
    // centreOf counts 0.5 as the middle of the first pixel and the geotransform starts at that
    // pixel's outer corner, so the two fit together without a half-pixel shift. The tolerance is
    // two and a half pixels of the saved raster.
    EXPECT_NEAR(r.gt[0] + c.x() * r.gt[1] + c.y() * r.gt[2], want.X, tolerance);
    EXPECT_NEAR(r.gt[3] + c.x() * r.gt[4] + c.y() * r.gt[5], want.Y, tolerance);
  }
  // The picture lies turned on the map, but the saved raster is north up: the turn is worked into
  // its pixels and both rotation terms are 0.
  EXPECT_EQ(r.gt[2], 0);
  EXPECT_EQ(r.gt[4], 0);
  EXPECT_LT(r.gt[5], 0);
}

TEST_F(GeoRef, APictureTurnedUpsideDownIsSavedWhereItLies) {
  const QPoint redPx(20, 20), bluePx(180, 80);
  open(picture("karta-in.png", {200, 100}, redPx, bluePx));
  // B is dropped up and to the left of A: the picture lies turned more than a quarter.
  const QPoint aDrop(700, 400), bDrop(250, 200);
  dragOnMap(shownAt(redPx), aDrop);
  next();
  dragOnMap(shownAt(bluePx), bDrop);
  // From red to blue the picture runs (160, 60), but the drops are (-450, -200) apart. That is
  // about half a turn, so the cosine part of the transform is negative.
  EXPECT_LT(img()->Transform().FdA, 0);
  next();
  ASSERT_EQ(frm->Step(), igrStep4) << status().toStdString();
  const QString out = dir.file("vriden.png");
  // Saves without the dialog. SaveImg returns the path it wrote, so the same path back means
  // success.
  ASSERT_EQ(img()->SaveImg(out), out);
  const Raster r = readRaster(out);
  ASSERT_TRUE(r.ok);
  const QImage saved(out);
  const double tolerance = 2.5 * std::abs(r.gt[1]);
  for (auto [colour, drop] : {std::pair{QRgb(0xFFFF0000), aDrop}, std::pair{QRgb(0xFF0000FF), bDrop}}) {
    const QPointF c = centreOf(saved, colour);
    ASSERT_GE(c.x(), 0);
    const TGIS_Point want = onMap(drop);
    // The rotation terms are left out, since the saved raster is north up even for a picture that
    // lies upside down.
    EXPECT_NEAR(r.gt[0] + c.x() * r.gt[1], want.X, tolerance);
    EXPECT_NEAR(r.gt[3] + c.y() * r.gt[5], want.Y, tolerance);
  }
}

TEST_F(GeoRef, SavesEachFormatWithItsWorldFileAndNothingForOthers) {
  open(picture("in.png", {200, 100}));
  dragOnMap({100, 100}, {120, 130});
  next();
  // Dragging A moved the whole picture by (20, 30), so (900, 500) is still inside it and can be
  // grabbed as B.
  dragOnMap({900, 500}, {850, 560});
  next();
  ASSERT_EQ(frm->Step(), igrStep4) << status().toStdString();
  struct Case {
    const char *image;
    QStringList worlds;  // the one of the table first; GDAL reads the last
  };
  // ".gif" and ".JPEG" get two world files, the plain ".w" and the name GDAL looks for. For the
  // others the two names are the same, so one file is enough.
  const Case cases[] = {
      {"karta.png", {"karta.pgw"}},          {"karta.gif", {"karta.w", "karta.gfw"}}, {"karta.jpg", {"karta.jgw"}},
      {"karta.bmp", {"karta.bpw"}},          {"kart2.JPEG", {"kart2.w", "kart2.jgw"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.image);
    const QString path = dir.file(c.image);
    EXPECT_EQ(img()->SaveImg(path), path);
    EXPECT_TRUE(QFile::exists(dir.file(QFileInfo(c.image).completeBaseName() + ".prj")));
    QByteArray text;
    for (const QString &world : c.worlds) {
      QFile w(dir.file(world));
      ASSERT_TRUE(w.open(QIODevice::ReadOnly)) << world.toStdString();
      const QByteArray t = w.readAll();
      // text holds the previous world file of the same picture. The first time round it is empty
      // and there is nothing to compare.
      if (!text.isEmpty()) {
        EXPECT_EQ(t, text) << "the world files of one picture agree";
      }
      text = t;
    }
    // The world file has "." and fixed decimals whatever the user's settings.
    const QStringList lines = QString::fromUtf8(text).split("\r\n", Qt::SkipEmptyParts);
    // The six lines, ended by CR LF, are pixel width, two rotation terms, negative pixel height,
    // and then X and Y of the centre of the first pixel.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_TRUE(QRegularExpression(R"(^\d+\.\d{8}$)").match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_EQ(lines[1], "0");
    EXPECT_EQ(lines[2], "0");
    EXPECT_TRUE(QRegularExpression(R"(^-\d+\.\d{8}$)").match(lines[3]).hasMatch()) << lines[3].toStdString();
    // The coordinates have one decimal while the pixel sizes have eight, since an error in pixel
    // size is multiplied by the number of pixels across the picture.
    EXPECT_TRUE(QRegularExpression(R"(^\d+\.\d$)").match(lines[4]).hasMatch()) << lines[4].toStdString();
    EXPECT_TRUE(QRegularExpression(R"(^\d+\.\d$)").match(lines[5]).hasMatch()) << lines[5].toStdString();
    // GDAL places the picture where the world file says (it names the centre of the first pixel).
    const Raster r = readRaster(path);
    EXPECT_TRUE(r.opened);
    EXPECT_GT(r.w, 0);
    ASSERT_TRUE(r.ok) << "GDAL finds no world file";
    const double a = lines[0].toDouble(), d = lines[3].toDouble();
    EXPECT_DOUBLE_EQ(r.gt[1], a);
    EXPECT_DOUBLE_EQ(r.gt[2], 0);
    EXPECT_DOUBLE_EQ(r.gt[4], 0);
    EXPECT_DOUBLE_EQ(r.gt[5], d);
    // GDAL gives the outer corner where the file gives the centre, half a pixel further in. With a
    // 2 metre pixel X is 1 less. d is negative, so taking away d / 2 moves Y up by the same
    // amount.
    EXPECT_NEAR(r.gt[0], lines[4].toDouble() - a / 2, 1e-6);
    EXPECT_NEAR(r.gt[3], lines[5].toDouble() - d / 2, 1e-6);
  }
  // Nothing is left half written beside them.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter("~").size(), 0);

  // Taken before the refused save, so that any file it left behind, image, world file or ".prj",
  // would show up in the comparison.
  const QStringList before = QDir(dir.path()).entryList(QDir::Files);
  // ".tif" has a world file extension in the table, but SaveImg does not write that image format,
  // so the user gets a message instead.
  questions->ExpectSaveFile(dir.file("karta.tif"));
  questions->ExpectMessage(mrOk, "Bilden kunde ej sparas. Okänt filformat?");
  frm->btnSaveClick();
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before);
}

TEST_F(GeoRef, WorldFileExtensions) {
  const std::pair<const char *, const char *> cases[] = {
      {".bmp", "bpw"}, {".JPG", "jgw"}, {".png", "pgw"}, {".tif", "tfw"}, {".tff", "tfw"}, {".tiff", "tfw"},
      {".gis", "gsw"}, {".lan", "lnv"}, {".bil", "blw"}, {".bip", "bpw"}, {".bsq", "bqw"}, {".sun", "snw"},
      {".rs", "rsw"},  {".ras", "rsw"}, {".rlc", "rcw"}, {".gif", "w"},   {".jpeg", "w"},  {".xyz", "w"},
  };
  // Upper and lower case are treated alike, as ".JPG" shows. An extension outside the table gives
  // "w", and so do ".gif" and ".jpeg".
  for (auto [img, world] : cases) EXPECT_EQ(zkWorldFileExt(img), world) << img;
  // Beside ".w" also the name GDAL derives from the image's; the table's names are GDAL's too.
  const std::pair<const char *, QStringList> written[] = {
      {".gif", {"w", "gfw"}}, {"JPEG", {"w", "jgw"}}, {".png", {"pgw"}}, {".jpg", {"jgw"}}, {".bmp", {"bpw"}}, {"x", {"w"}},
  };
  // The extension may come with or without its dot. GDAL's name is the first and last letter plus
  // "w", in lower case: "JPEG" gives "jgw". It is left out when the table already gives the same,
  // as for ".png", and for "x", which is too short for it.
  for (const auto &[img, worlds] : written) EXPECT_EQ(zkWorldFileExts(img), worlds) << img;
}

TEST_F(GeoRef, ASavedImageGoesUnderItsGroupInTheTableOfContents) {
  QTreeWidget tree;
  zkDefsWindows(defs.get()).SetTree(&tree);
  auto *top = new QTreeWidgetItem(QStringList{"Mina teman"});
  tree.addTopLevelItem(top);
  // A node that is there from the start shows whether the wizard puts its group first or leaves it
  // last.
  top->addChild(new QTreeWidgetItem(QStringList{"Annat"}));
  QStringList deleted;
  defs->OnDeleteFromLegend = [&](const QString &p) { deleted << p; };
  int refreshed = 0;
  defs->OnLegendRefresh = [&] { ++refreshed; };
  frm->OnAddGroup = [&]() -> QTreeWidgetItem * {
    // The group is made under the current node, so the wizard has to select a node before it calls
    // this.
    QTreeWidgetItem *parent = tree.currentItem();
    if (!parent) {
      ADD_FAILURE() << "no current node to add the group under";
      return nullptr;
    }
    auto *g = new QTreeWidgetItem(QStringList{"Ny grupp"});
    // Appended last and under another name. The checks below want it first and called
    // "Georefererade bilder", so moving and renaming it is the wizard's work.
    parent->addChild(g);
    return g;
  };
  frm->OnAddLayer2Legend = [&](const QString &p, QTreeWidgetItem *parent) {
    auto *n = new QTreeWidgetItem(QStringList{QFileInfo(p).fileName()});
    // The full path is kept on the node, because the visible text is only the file name.
    n->setData(0, Qt::UserRole, p);
    parent->addChild(n);
    return n;
  };

  open(picture("in.png", {200, 100}));
  dragOnMap({100, 100}, {120, 130});
  next();
  dragOnMap({900, 500}, {850, 560});
  next();
  frm->show();
  frm->chkAdd2Viewer->setChecked(true);
  // The second round saves to the same path again: the group must be reused, so top still has two
  // children, and the old layer must be asked away before the new one is added.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    if (round == 2) {
      frm->show();
      // The first round ended with the wizard back in step 1 and its control points gone, so the
      // whole way to step 4 is repeated with the picture still on disk.
      open(dir.file("in.png"));
      dragOnMap({100, 100}, {120, 130});
      next();
      dragOnMap({900, 500}, {850, 560});
      next();
    }
    const QString out = dir.file("karta.png");
    questions->ExpectSaveFile(out);
    frm->btnSaveClick();
    ASSERT_FALSE(deleted.isEmpty());
    // The path is asked away in the first round too, when no node has it yet.
    EXPECT_EQ(deleted.back(), out);
    ASSERT_EQ(top->childCount(), 2);
    QTreeWidgetItem *group = top->child(0);
    EXPECT_EQ(group->text(0), "Georefererade bilder");
    EXPECT_TRUE(group->isExpanded());
    ASSERT_GT(group->childCount(), 0);
    // The last child is the one to look at: the callback here only records the deletion, so the
    // node from round 1 is still in the group.
    EXPECT_EQ(group->child(group->childCount() - 1)->data(0, Qt::UserRole).toString(), out);
    EXPECT_EQ(refreshed, round);
    // The wizard is done: it hides and gives the map back to the zoom tool.
    EXPECT_FALSE(frm->isVisible());
    EXPECT_EQ(restored, round);
    EXPECT_EQ(frm->Step(), igrStep1);
    ASSERT_NE(frm->LayerGP(), nullptr);
    ASSERT_NE(frm->LayerGP()->GetShape(1), nullptr);
    // Starting over empties the markers but keeps the layer and its shapes for the next picture.
    EXPECT_TRUE(frm->LayerGP()->GetShape(1)->IsEmpty());
  }
  // The tree is a local variable and dies before defs does, so defs must not keep pointing at it.
  zkDefsWindows(defs.get()).SetTree(nullptr);
}

TEST_F(GeoRef, TheSaveDialogProposesTheFirstFreeNumberedName) {
  open(picture("bild.jpg", {20, 10}));
  // Takes the numbers 1 to 3, so the first free name is "bild(4)". It ends in ".png" although the
  // picture opened is a ".jpg".
  for (int n = 1; n <= 3; ++n) picture(QString("bild(%1).png").arg(n), {2, 2});
  EXPECT_EQ(frm->ProposedSaveName(), "bild(4).png");
  questions->ExpectSaveFile(QString());
  frm->btnSaveClick();
  ASSERT_FALSE(questions->Asked().empty());
  EXPECT_EQ(questions->Asked().back().File.FileName, "bild(4).png");
  // Both paths are cleaned, so a trailing slash or a "." in one of them makes no difference.
  EXPECT_EQ(QDir::cleanPath(questions->Asked().back().File.Folder), QDir::cleanPath(dir.path()));
}

TEST_F(GeoRef, PastesTakeTurnsBetweenTwoClipboardFiles) {
  QClipboard *clip = QGuiApplication::clipboard();
  // The clipboard is shared by the whole test program, so it is emptied however the test ends,
  // also when an ASSERT leaves it early.
  mirvalo::test::AtScopeEnd clear([clip] { clip->clear(); });
  clip->clear();
  frm->btnPaste->click();
  EXPECT_EQ(status(), "Det finns ingen bild på klippbordet.");
  EXPECT_EQ(frm->Step(), igrStep1);
  QImage im(40, 20, QImage::Format_RGB32);
  im.fill(Qt::green);
  clip->setImage(im);
  const QString cdir = defs->ClipBoardDirFN();
  // The third paste returns to the first file. A paste thus leaves the file of the picture just
  // before it alone.
  for (const char *want : {"ClipBoard1.png", "ClipBoard2.png", "ClipBoard1.png"}) {
    SCOPED_TRACE(want);
    // Each round after the first begins in step 2, so the wizard is taken back before it is given
    // another picture.
    frm->SetStep(igrStep1);
    frm->btnPaste->click();
    EXPECT_EQ(frm->Path(), cdir + "/" + want);
    EXPECT_EQ(frm->Step(), igrStep2);
    EXPECT_EQ(img()->Image().size(), QSize(40, 20));
  }
  // A pasted picture is no folder to save into.
  EXPECT_FALSE(frm->Path2Remember().startsWith(cdir));
}

TEST_F(GeoRef, TransparencyFollowsTheEditAndTheRadioItems) {
  frm->rbTransp40->click();
  EXPECT_EQ(frm->udTransp->value(), 40);
  // Percent becomes a value from 0 to 255: 40 gives 0.40 × 255 = 102, and 50 further down gives
  // 127.5, which is rounded up to 128.
  EXPECT_EQ(img()->AlphaBlendValue(), 102);
  frm->udTransp->setValue(100);
  // The link works both ways: a click on a radio item sets the number, and a number that has an
  // item checks it.
  EXPECT_TRUE(frm->rbTransp100->isChecked());
  EXPECT_EQ(img()->AlphaBlendValue(), 255);
  frm->udTransp->setValue(50);
  EXPECT_EQ(img()->AlphaBlendValue(), 128);
}

TEST_F(GeoRef, EmptyingTheMapTakesTheMarkersAlongAndActivationBringsThemBack) {
  open(picture("in.png", {200, 100}));
  dragOnMap({100, 100}, {120, 130});
  next();
  // Deleting the layer frees its markers while the wizard is in the middle of step 3, so it must
  // not go on using its old pointer to them.
  viewer.Delete(kImgGeoRefLayerName);
  // The markers are gone with their layer; dragging B still places the picture.
  dragOnMap({900, 500}, {850, 560});
  EXPECT_EQ(img()->WindowToViewer(img()->GPBScreen()), QPoint(850, 560));
  frm->show();
  ASSERT_TRUE(frm->LayerGP());
  // Showing the form puts a marker layer back into the viewer under the same name, and the wizard
  // must point at that very one.
  EXPECT_EQ(viewer.Get(kImgGeoRefLayerName), frm->LayerGP());
}

TEST_F(GeoRef, MagnifiersShowThePictureAndTheMapUnderTheCursorWithACrosshair) {
  open(picture("in.png", {200, 100}, {20, 20}));
  // The red square is shown at about (180, 180), well away from the theme's point at (500, 300),
  // so the map beneath it is blank.
  const QPoint over = shownAt({20, 20});
  // No button is held: the magnifiers follow the bare cursor and nothing is dragged.
  mouse(QEvent::MouseMove, over, Qt::NoButton);
  const QImage pic = frm->imgImg->pixmap().toImage();
  const QImage mapPic = frm->imgMap->pixmap().toImage();
  ASSERT_EQ(pic.size(), frm->imgImg->size());
  const QPoint mid(pic.width() / 2, pic.height() / 2);
  EXPECT_EQ(QColor(pic.pixel(mid)), QColor(Qt::black));
  // Four pixels aside and down is clear of both lines of the crosshair but still inside the red
  // square, which is about 28 pixels wide on the screen.
  EXPECT_EQ(QColor(pic.pixel(mid + QPoint(4, 4))), QColor(Qt::red));
  // Straight below the middle, so this pixel lies on the vertical line of the crosshair.
  EXPECT_EQ(QColor(mapPic.pixel(mid + QPoint(0, 10))), QColor(Qt::black));
  // The map under the cursor: white paper, no red picture.
  EXPECT_EQ(QColor(mapPic.pixel(mid + QPoint(4, 4))), QColor(Qt::white));
}
