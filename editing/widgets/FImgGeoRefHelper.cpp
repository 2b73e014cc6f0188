/*
 * Lays a picture over a map window by two control points, A and B, and writes the placed picture
 * as a raster with world files. Mouse events on pbImg arrive through the event filter and change
 * the screen, image and world positions of A and B. From these FTransform is fitted, and from the
 * fit come the three corners in FpntDst that painting, the mask and saving share. The current step
 * is asked of OnStepGet at each use, so the same drag means different things in different steps.
 * The viewer and the image must both be set before the first placement can happen.
 */
#include "editing/widgets/FImgGeoRefHelper.h"

#include "core/zkException.h"
#include "kit/GisCS.h"
#include "kit/GisFileSet.h"
#include "kit/GisGdalCopy.h"
#include "kit/GisLayer.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QSaveFile>
#include <QTransform>

#include <gdal.h>

#include <cmath>

namespace {

// The image drawn into the parallelogram of three corners: (0, 0), (W, 0) and (0, H) of the
// image go to upper-left, upper-right and lower-left.
QTransform cornerTransform(const QSize &size, const QPointF &ul, const QPointF &ur, const QPointF &ll) {
  // The sides are at least 1 so that an empty image gives no division by zero. With a 200 x 100
  // image, ul (10, 20), ur (410, 20) and ll (10, 220), both scales are 2 and image pixel (50, 50)
  // lands on (110, 120).
  const double w = std::max(1, size.width()), h = std::max(1, size.height());
  return QTransform((ur.x() - ul.x()) / w, (ur.y() - ul.y()) / w, (ll.x() - ul.x()) / h, (ll.y() - ul.y()) / h,
                    ul.x(), ul.y());
}

QString gdalMessage() { return GisGdalLastMessage(QStringLiteral("okänt fel")); }

// Qt writes no GIF; GDAL's driver takes an 8-bit copy with its palette.
void writeGif(const QImage &img, const QString &sPath) {
  // The drivers can be looked up by name only after registration.
  GDALAllRegister();
  // One byte per pixel and at most 256 colours, which is what the single GDT_Byte band below
  // takes.
  const QImage ind = img.convertToFormat(QImage::Format_Indexed8);
  GDALDriverH mem = GDALGetDriverByName("MEM");
  GDALDriverH gif = GDALGetDriverByName("GIF");
  if (!mem || !gif) throw Exception(QStringLiteral("Bilden kunde ej sparas: GIF kan inte skrivas här."));
  const int w = ind.width(), h = ind.height();
  // The GIF driver only copies a finished dataset, so the pixels are first gathered in memory.
  GDALDatasetH src = GDALCreate(mem, "", w, h, 1, GDT_Byte, nullptr);
  if (!src) throw Exception(QStringLiteral("Bilden kunde ej sparas: %1").arg(gdalMessage()));
  GDALRasterBandH band = GDALGetRasterBand(src, 1);
  GDALColorTableH table = GDALCreateColorTable(GPI_RGB);
  const QList<QRgb> colours = ind.colorTable();
  for (int i = 0; i < colours.size(); ++i) {
    const GDALColorEntry e{short(qRed(colours[i])), short(qGreen(colours[i])), short(qBlue(colours[i])), 255};
    GDALSetColorEntry(table, i, &e);
  }
  // The band keeps its own copy of the table, so ours is destroyed here.
  GDALSetRasterColorTable(band, table);
  GDALDestroyColorTable(table);
  bool ok = true;
  // Row by row, because QImage pads its scan lines to four bytes: a row 5 pixels wide occupies 8.
  // The const_cast is for the signature only, as GF_Write just reads the buffer. The first failing
  // row ends the loop, and ok carries the failure on to the copy.
  for (int y = 0; y < h && ok; ++y)
    ok = GDALRasterIO(band, GF_Write, 0, y, w, 1, const_cast<uchar *>(ind.constScanLine(y)), w, 1, GDT_Byte, 0, 0) ==
         CE_None;
  QString why;
  if (!GisGdalCopyAndClose(src, gif, sPath, nullptr, ok, QStringLiteral("okänt fel"), why)) throw Exception(QStringLiteral("Bilden kunde ej sparas: %1").arg(why));
}

void writeText(const QString &sPath, const QString &sText) {
  // QSaveFile shows nothing under sPath until commit() succeeds, so a failed write leaves no
  // half-written text behind.
  QSaveFile f(sPath);
  if (!f.open(QIODevice::WriteOnly) || f.write(sText.toUtf8()) < 0 || !f.commit())
    throw Exception(QStringLiteral("Bilden kunde ej sparas: %1 kan inte skrivas (%2).").arg(sPath, f.errorString()));
}

// Files written beside their targets under one temporary name, then put in place as one set (so
// that a crash never leaves an image with another's world file); removed on failure.
class Staged {
public:
  // Only the last suffix is cut off: for "/k/plan.v2.png" the base is "/k/plan.v2", and each added
  // extension is appended to it.
  explicit Staged(const QString &sTarget)
      : target_(sTarget), base_(QFileInfo(sTarget).dir().filePath(QFileInfo(sTarget).completeBaseName())),
        temp_(GisTempBesideBase(sTarget)) {}
  // ext with its dot, the image's first.
  QString Add(const QString &sExt) {
    // Noted before the caller writes the file, so that a partly written one is also removed by the
    // destructor.
    exts_ << sExt;
    return temp_ + sExt;
  }
  // If the replacement throws, exts_ keeps its entries and the destructor removes the temporary
  // files.
  void Commit() {
    try {
      GisReplaceFileSet(base_, temp_, exts_);
    } catch (const Exception &e) {
      throw Exception(QStringLiteral("Bilden kunde ej sparas: %1 kan inte skrivas (%2).").arg(target_, e.Message()));
    }
    // The set is in place; with an empty list the destructor has nothing left to remove.
    exts_.clear();
  }
  ~Staged() { GisRemoveFileSet(temp_, exts_); }

private:
  QString target_;
  QString base_;
  QString temp_;
  QStringList exts_;
};

// QString formats numbers in the C locale, so Swedish settings cannot turn the decimal point into
// a comma.
QString fmtDot(const char *format, double d) { return QString::asprintf(format, d); }

} // namespace

// Takes the extension in either case and with or without its dot: ".PNG" and "png" both give
// "pgw".
QString zkWorldFileExt(const QString &sImgExt) {
  QString e = sImgExt.toLower();
  if (e.startsWith(QLatin1Char('.'))) e.remove(0, 1);
  static const std::pair<const char *, const char *> table[] = {
      {"bmp", "bpw"}, {"jpg", "jgw"}, {"png", "pgw"}, {"tif", "tfw"}, {"tff", "tfw"}, {"tiff", "tfw"},
      {"gis", "gsw"}, {"lan", "lnv"}, {"bil", "blw"}, {"bip", "bpw"}, {"bsq", "bqw"}, {"sun", "snw"},
      {"rs", "rsw"},  {"ras", "rsw"}, {"rlc", "rcw"},
  };
  for (const auto &[img, world] : table)
    if (e == QLatin1String(img)) return QString::fromLatin1(world);
  return QStringLiteral("w");
}

QStringList zkWorldFileExts(const QString &sImgExt) {
  const QString w = zkWorldFileExt(sImgExt);
  QString e = sImgExt.toLower();
  if (e.startsWith(QLatin1Char('.'))) e.remove(0, 1);
  // GDAL reads no ".w": without its own name the picture would lie nowhere on the map.
  if (w != QLatin1String("w") || e.size() < 2) return {w};
  // The size test above also keeps front() and back() from being called on an empty string.
  return {w, QString(e.front()) + e.back() + QLatin1Char('w')};
}

// ---------------------------------------------------------------------------------------------

bool TfrmImgGeoRefHelper::OverlayIsChild() {
  // A prefix test, since the platform name may carry a suffix, as in "wayland-egl".
  return QGuiApplication::platformName().startsWith(QLatin1String("wayland"), Qt::CaseInsensitive);
}

TfrmImgGeoRefHelper::TfrmImgGeoRefHelper(QWidget *Owner)
    : QWidget(Owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), FTransform(this) {
  setObjectName(QStringLiteral("frmImgGeoRefHelper"));
  // The black background is fully transparent: only the picture shows over the map.
  setAttribute(Qt::WA_TranslucentBackground);
  // Showing the picture must not take the keyboard from the wizard.
  setAttribute(Qt::WA_ShowWithoutActivating);
  pbImg = new QWidget(this);
  pbImg->setObjectName(QStringLiteral("pbImg"));
  // Moves are wanted without a pressed button too, for the magnifiers.
  pbImg->setMouseTracking(true);
  pbImg->installEventFilter(this);
}

TfrmImgGeoRefHelper::~TfrmImgGeoRefHelper() = default;

// May be called again with the same viewer: a picture that is already its child is not reparented.
// As a child it is deleted with the map window.
void TfrmImgGeoRefHelper::SetViewerWnd(TGIS_ViewerWnd *Viewer, bool bChild) {
  FViewerWnd = Viewer;
  if (Viewer && bChild && parentWidget() != Viewer) {
    // setParent() hides a widget, so its visibility is noted first and restored at the end. The
    // flag Qt::Widget makes isWindow() false, and that test selects how opacity and geometry are
    // handled elsewhere.
    const bool shown = isVisible();
    setParent(Viewer, Qt::Widget);
    setGeometry(Viewer->rect());
    pbImg->setGeometry(rect());
    setVisible(shown);
  }
}

// A failed read also drops the previous image. Clearing FbPlaced lets the next paint in step 2
// place the new picture, provided that GPCount is 0.
bool TfrmImgGeoRefHelper::LoadImage(const QString &sPath) {
  QImageReader reader(sPath);
  // Pixels stay as stored in the file, whatever orientation its metadata asks for.
  reader.setAutoTransform(false);
  FImage = reader.read();
  FbPlaced = false;
  // The premultiplied format is the one QPainter blends fastest.
  if (!FImage.isNull()) FImage = FImage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  pbImg->update();
  return !FImage.isNull();
}

// Values outside the range are clamped, so 300 is kept as 255. A child has no window opacity of
// its own; there the repaint applies the new value.
void TfrmImgGeoRefHelper::SetAlphaBlendValue(int iAlpha) {
  FiAlpha = std::clamp(iAlpha, 0, 255);
  if (isWindow()) setWindowOpacity(FiAlpha / 255.0);
  pbImg->update();
}

// Goes by way of global coordinates, because dragging A moves the window off the map's origin:
// with the window 30 pixels to the right, its point (10, 10) is (40, 10) in the map. Without a
// viewer the point comes back unchanged.
QPoint TfrmImgGeoRefHelper::WindowToViewer(const QPoint &pnt) const {
  if (!FViewerWnd) return pnt;
  return FViewerWnd->mapFromGlobal(pbImg->mapToGlobal(pnt));
}

// Depends on where the window lies at the moment of the call, so it must run after the window has
// been moved. The marker is touched only while its layer lives, since the shape is a bare pointer.
// Without a viewer pntWorld keeps its old value.
void TfrmImgGeoRefHelper::worldOf(const QPoint &pntScreen, TGIS_Point &pntWorld, TGIS_Shape *shp) {
  if (!FViewerWnd) return;
  pntWorld = FViewerWnd->ScreenToMap(WindowToViewer(pntScreen));
  if (shp && markersAlive()) {
    shp->Reset();
    shp->AddPart();
    shp->AddPoint(pntWorld);
  }
  FViewerWnd->InvalidateTopmost();
}

void TfrmImgGeoRefHelper::refit() { FTransform.Transform(FpntGPAImg, FpntGPAScreen, FpntGPBImg, FpntGPBScreen); }

void TfrmImgGeoRefHelper::refitAndRepaint() {
  refit();
  cornersFromFit();
  pbImg->update();
}

// Three corners suffice, as drawing treats the picture as a parallelogram. The mask is cut from
// them and therefore comes last.
void TfrmImgGeoRefHelper::cornersFromFit() {
  const int W = FImage.width(), H = FImage.height();
  FTransform.Image2Screen(0, 0, FpntDst[0]);
  FTransform.Image2Screen(W - 1, 0, FpntDst[1]);
  FTransform.Image2Screen(0, H - 1, FpntDst[2]);
  UpdateMask();
}

// Leaves GPCount at 0; it is the first release of the mouse in step 2 that counts the points.
void TfrmImgGeoRefHelper::PlaceFirst() {
  if (!FViewerWnd || FImage.isNull()) return;
  const int W = FImage.width(), H = FImage.height();
  const int mapW = FViewerWnd->width(), mapH = FViewerWnd->height();
  int w, h;
  // The longer side of the image gets 80 % of the map's same side and the other follows in
  // proportion. A 2000 x 1000 image on a 1000 x 800 map becomes 800 x 400.
  if (H < W) {
    w = zkRoundHalfEven(0.8 * mapW);
    h = zkRoundHalfEven(double(H) / W * w);
  } else {
    h = zkRoundHalfEven(0.8 * mapH);
    w = zkRoundHalfEven(double(W) / H * h);
  }
  // The window must lie over the map before worldOf() below, which finds world positions through
  // the window's place on the screen. A window of its own is placed in global coordinates, a child
  // in the map's.
  if (isWindow())
    setGeometry(QRect(FViewerWnd->mapToGlobal(QPoint(0, 0)), FViewerWnd->size()));
  else
    setGeometry(FViewerWnd->rect());
  pbImg->setGeometry(rect());
  // In the example the margins are 100 and 200, so A is at (100, 200), B at (900, 600).
  const int x0 = (mapW - w) / 2, y0 = (mapH - h) / 2;
  FpntDst = {QPoint(x0, y0), QPoint(mapW - x0, y0), QPoint(x0, mapH - y0)};
  FpntGPAScreen = QPoint(x0, y0);
  FpntGPAImg = QPoint(0, 0);
  FpntGPBScreen = QPoint(mapW - x0, mapH - y0);
  FpntGPBImg = QPoint(W - 1, H - 1);
  worldOf(FpntGPAScreen, FpntGPAWorld, ShapeGPA);
  worldOf(FpntGPBScreen, FpntGPBWorld, ShapeGPB);
  refit();
  // Keeps later repaints from placing the picture again while GPCount is still 0.
  FbPlaced = true;
  UpdateMask();
}

// Compares squares to avoid a root: 225 is 15 x 15. Differences of 9 and 12 give exactly 225 and
// pass, 9 and 11 give 202 and are too close. Before both points are counted the answer is false.
bool TfrmImgGeoRefHelper::GPToCloose() const {
  if (FiGPCount < 2) return false;
  const int dx = FpntGPAImg.x() - FpntGPBImg.x(), dy = FpntGPAImg.y() - FpntGPBImg.y();
  return dx * dx + dy * dy < 225;
}

bool TfrmImgGeoRefHelper::GPOnOneLine() const {
  return FpntGPAScreen.x() == FpntGPBScreen.x() || FpntGPAScreen.y() == FpntGPBScreen.y();
}

bool TfrmImgGeoRefHelper::markersAlive() const {
  // Emptying the map frees the layer, and the handle reads null from then on.
  const TGIS_Layer *l = LayerGP.Layer();
  return FViewerWnd && l && l->Name().compare(QLatin1String(kImgGeoRefLayerName), Qt::CaseInsensitive) == 0;
}

// Does nothing once the layer is gone, as the shapes went with it.
void TfrmImgGeoRefHelper::ClearMarkers() {
  if (!markersAlive()) return;
  for (TGIS_Shape *shp : {ShapeGPA, ShapeGPB})
    if (shp) shp->Reset();
  FViewerWnd->InvalidateTopmost();
}

void TfrmImgGeoRefHelper::UpdateMask() {
  const TzkImgGeoRefStep s = step();
  if ((s == igrStep2 || s == igrStep3) && !FImage.isNull()) {
    const QTransform t = cornerTransform(FImage.size(), FpntDst[0], FpntDst[1], FpntDst[2]);
    const QRegion picture(t.mapToPolygon(FImage.rect()));
    // Qt takes an empty region as no mask at all, which would make the whole window catch the
    // mouse. One pixel is the smallest mask that still works as one.
    setMask(picture.isEmpty() ? QRegion(0, 0, 1, 1) : picture);
  } else {
    setMask(QRegion(0, 0, 1, 1));
  }
}

void TfrmImgGeoRefHelper::ShowMsg(const QString &sMsg) {
  if (OnShowMsg) OnShowMsg(sMsg);
}

void TfrmImgGeoRefHelper::toFront() {
  if (FormMaster) {
    FormMaster->raise();
    FormMaster->activateWindow();
  }
}

// ---- painting and mouse

bool TfrmImgGeoRefHelper::eventFilter(QObject *watched, QEvent *event) {
  // Returning true keeps pbImg's own handlers from running and the mouse events from travelling on
  // to the parent. Painting happens here because a widget may be painted only during its paint
  // event.
  if (watched != pbImg) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
  case QEvent::Paint:
    pbImgPaint();
    return true;
  case QEvent::MouseButtonPress: {
    auto *e = static_cast<QMouseEvent *>(event);
    pbImgMouseDown(e->button(), e->position().toPoint());
    return true;
  }
  case QEvent::MouseMove:
    pbImgMouseMove(static_cast<QMouseEvent *>(event)->position().toPoint());
    return true;
  case QEvent::MouseButtonRelease: {
    auto *e = static_cast<QMouseEvent *>(event);
    pbImgMouseUp(e->button(), e->position().toPoint());
    return true;
  }
  default:
    return QWidget::eventFilter(watched, event);
  }
}

void TfrmImgGeoRefHelper::keyPressEvent(QKeyEvent *event) {
  toFront();
  QWidget::keyPressEvent(event);
}

void TfrmImgGeoRefHelper::pbImgPaint() {
  const TzkImgGeoRefStep s = step();
  // Placement waits for the first paint in step 2 and has to precede the drawing below, which uses
  // its corners.
  if (s == igrStep2 && FiGPCount == 0 && !FbPlaced) PlaceFirst();
  if ((s != igrStep2 && s != igrStep3) || FImage.isNull()) return;
  QPainter p(pbImg);
  // A window of its own has the window system blend it; a child blends itself.
  if (!isWindow()) p.setOpacity(FiAlpha / 255.0);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setTransform(cornerTransform(FImage.size(), FpntDst[0], FpntDst[1], FpntDst[2]));
  p.drawImage(QPoint(0, 0), FImage);
}

// The pressed pixel becomes the control point, looked up through the current fit. That pair
// already agrees with the fit, so nothing is refitted and the picture does not jump.
void TfrmImgGeoRefHelper::pbImgMouseDown(Qt::MouseButton, const QPoint &pnt) {
  FbMapMouseDown = true;
  FpntDown = pnt;
  switch (step()) {
  case igrStep2:
    FpntGPAScreen = pnt;
    FTransform.Screen2Image(pnt.x(), pnt.y(), FpntGPAImg);
    break;
  case igrStep3:
    FpntGPBScreen = pnt;
    FTransform.Screen2Image(pnt.x(), pnt.y(), FpntGPBImg);
    pbImg->update();
    break;
  default:
    break;
  }
}

// In step 2 the window itself moves, so corners and control points remain valid in window pixels.
// In step 3 the window stays and the picture is refitted inside it.
void TfrmImgGeoRefHelper::pbImgMouseMove(const QPoint &pnt) {
  if (FbMapMouseDown) {
    switch (step()) {
    case igrStep2:
      // The pressed image point stays under the cursor.
      move(mapToParent(pnt - FpntDown));
      raise();
      break;
    case igrStep3:
      // The grabbed pixel follows the cursor while A stays.
      FpntGPBScreen = pnt;
      refitAndRepaint();
      break;
    default:
      break;
    }
  }
  magnify(pnt);
}

void TfrmImgGeoRefHelper::pbImgMouseUp(Qt::MouseButton, const QPoint &pnt) {
  FbMapMouseDown = false;
  switch (step()) {
  case igrStep2:
    FiGPCount = 2;
    // B moves by the same amount as A, and before A is overwritten, since the difference needs A's
    // old position. With A pressed at (100, 200) and released at (103, 198), B goes from (900,
    // 600) to (903, 598).
    FpntGPBScreen += pnt - FpntGPAScreen;
    FpntGPAScreen = pnt;
    // The window has moved, so both world positions are taken anew.
    worldOf(FpntGPAScreen, FpntGPAWorld, ShapeGPA);
    worldOf(FpntGPBScreen, FpntGPBWorld, ShapeGPB);
    refit();
    FTransform.Screen2Image(FpntGPAScreen.x(), FpntGPAScreen.y(), FpntGPAImg);
    FTransform.Screen2Image(FpntGPBScreen.x(), FpntGPBScreen.y(), FpntGPBImg);
    cornersFromFit();
    pbImg->update();
    break;
  case igrStep3:
    FpntGPBScreen = pnt;
    worldOf(FpntGPBScreen, FpntGPBWorld, ShapeGPB);
    refitAndRepaint();
    break;
  default:
    break;
  }
  toFront();
}

// Draws the surroundings of the cursor into the two labels, one from the map and one from the
// picture.
void TfrmImgGeoRefHelper::magnify(const QPoint &pnt) {
  const auto fill = [](QLabel *target, const QImage &src, const QPoint &centre) {
    if (!target) return;
    const QSize size = target->size();
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::white);
    QPainter p(&out);
    // Shifts the source so that centre falls in the middle: for a 100 x 100 label and the point
    // (300, 200) it is drawn at (-250, -150). Where the source does not reach, the white remains.
    p.drawImage(QPoint(size.width() / 2 - centre.x(), size.height() / 2 - centre.y()), src);
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(size.width() / 2, 0, size.width() / 2, size.height());
    p.drawLine(0, size.height() / 2, size.width(), size.height() / 2);
    // The painter must be finished before the image is converted.
    p.end();
    target->setPixmap(QPixmap::fromImage(out));
  };
  // The map is sampled in its own pixels, the picture in the window's, hence the two forms of the
  // same point.
  if (imgMap && FViewerWnd) fill(imgMap, FViewerWnd->GrabMap(), WindowToViewer(pnt));
  if (imgImg) fill(imgImg, pbImg->grab().toImage(), pnt);
}

// ---- saving

QString TfrmImgGeoRefHelper::SaveImg(const QString &sFN) {
  const QString ext = QFileInfo(sFN).suffix().toLower();
  // Remains null for GIF, which selects writeGif() further down.
  const char *format = nullptr;
  if (ext == QLatin1String("bmp")) format = "BMP";
  else if (ext == QLatin1String("png")) format = "PNG";
  else if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) format = "JPG";
  else if (ext != QLatin1String("gif")) return {};
  if (FImage.isNull()) throw Exception(QStringLiteral("Bilden kunde ej sparas: ingen bild är öppnad."));
  if (!FViewerWnd) throw Exception(QStringLiteral("Bilden kunde ej sparas: kartan saknas."));
  if (GPOnOneLine())
    throw Exception(QStringLiteral("Bilden kunde ej sparas: punkt A och B ligger på samma rad eller kolumn på skärmen."));
  const int W = FImage.width(), H = FImage.height();
  // 1. Screen pixels per image pixel on each axis. A picture turned more than a quarter has its
  // last corner left of or above its first: the scale stays positive, so that the output's
  // columns and rows run with the screen's axes as the world file says.
  QPoint c0, c3;
  FTransform.Image2Screen(0, 0, c0);
  FTransform.Image2Screen(W - 1, H - 1, c3);
  // With the 2000 x 1000 image between (100, 200) and (900, 600), sx is 800 / 2000 = 0.4 and sy is
  // 400 / 1000 = 0.4.
  const double sx = std::fabs(double(c3.x() - c0.x()) / W), sy = std::fabs(double(c3.y() - c0.y()) / H);
  if (sx == 0 || sy == 0)
    throw Exception(QStringLiteral("Bilden kunde ej sparas: bilden är så vriden att dess skala inte kan bestämmas."));
  // 2.-3. Output pixels and their bounding box.
  std::array<QPoint, 4> c{FpntDst[0], FpntDst[1], FpntDst[2], c3};
  // Dividing by the scale turns screen pixels into output pixels: x 100 becomes 250 and 900
  // becomes 2250, so the output is again 2000 wide.
  for (QPoint &q : c) q = QPoint(zkRoundHalfEven(q.x() / sx), zkRoundHalfEven(q.y() / sy));
  int minX = c[0].x(), maxX = minX, minY = c[0].y(), maxY = minY;
  for (const QPoint &q : c) {
    minX = std::min(minX, q.x());
    maxX = std::max(maxX, q.x());
    minY = std::min(minY, q.y());
    maxY = std::max(maxY, q.y());
  }
  // The fourth corner served only the bounding box; drawing needs the other three, now counted
  // from the output's own origin.
  for (int i = 0; i < 3; ++i) c[i] -= QPoint(minX, minY);
  if (maxX - minX <= 0 || maxY - minY <= 0)
    throw Exception(QStringLiteral("Bilden kunde ej sparas: den placerade bilden har ingen yta."));
  // 4. The picture on white.
  QImage out(maxX - minX, maxY - minY, QImage::Format_RGB32);
  if (out.isNull()) throw Exception(QStringLiteral("Bilden kunde ej sparas: den blir för stor."));
  out.fill(Qt::white);
  {
    // The enclosing block ends the painter before the image is saved.
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setTransform(cornerTransform(FImage.size(), c[0], c[1], c[2]));
    p.drawImage(QPoint(0, 0), FImage);
  }
  // World file; its numbers always with ".".
  const double px = (FpntGPAWorld.X - FpntGPBWorld.X) / (FpntGPAScreen.x() - FpntGPBScreen.x()) * sx;
  const double py = (FpntGPAWorld.Y - FpntGPBWorld.Y) / (FpntGPAScreen.y() - FpntGPBScreen.y()) * sy;
  // The y size is negative because rows run down while the map's Y runs up. The origin is reached
  // by stepping back from A: in the example A lies at 100 / 0.4 - 250 = 0 columns from the left
  // edge, so X is that of A.
  const QStringList world{
      fmtDot("%.8f", std::fabs(px)),
      QStringLiteral("0"),
      QStringLiteral("0"),
      fmtDot("%.8f", -std::fabs(py)),
      fmtDot("%.1f", FpntGPAWorld.X - (FpntGPAScreen.x() / sx - minX) * px),
      fmtDot("%.1f", FpntGPAWorld.Y - (FpntGPAScreen.y() / sy - minY) * py),
  };
  // 5.-6. All three beside their targets first, then moved in place together.
  const QFileInfo fi(sFN);
  // Any exception from here on unwinds through staged, which removes what was written.
  Staged staged(sFN);
  // fi.suffix() keeps the case the user typed, while the world file extensions are in lower case.
  const QString tmpImg = staged.Add(QLatin1Char('.') + fi.suffix());
  QStringList tmpWorlds;
  for (const QString &w : zkWorldFileExts(fi.suffix())) tmpWorlds << staged.Add(QLatin1Char('.') + w);
  if (format) {
    // JPEG gets quality 90; -1 leaves the other formats at their default.
    if (!out.save(tmpImg, format, format == QByteArrayView("JPG") ? 90 : -1))
      throw Exception(QStringLiteral("Bilden kunde ej sparas: %1 kan inte skrivas.").arg(sFN));
  } else {
    writeGif(out, tmpImg);
  }
  for (const QString &tmpWorld : tmpWorlds) writeText(tmpWorld, world.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
  const auto cs = FViewerWnd->CS();
  // A map without a usable coordinate system gives an image without ".prj", which is not an error.
  if (cs && !cs->IsNone() && !cs->Error()) {
    const QString tmpPrj = staged.Add(QStringLiteral(".prj"));
    if (!cs->SaveAsPrettyWKTFile(tmpPrj))
      throw Exception(QStringLiteral("Bilden kunde ej sparas: projektionsfilen kan inte skrivas."));
  }
  staged.Commit();
  return sFN;
}
