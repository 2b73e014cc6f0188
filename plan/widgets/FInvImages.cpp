/*
 * Shows one photo with zoom, pan and coordinates, lets the user set its photo direction, and turns
 * the picture file itself in quarter steps. SetPath loads the pixels and the metadata together,
 * and SetShape supplies the coordinate text. Mouse events on the picture and resizes of the scroll
 * area's viewport come in through eventFilter, which changes the geometry of the picture widget
 * and leaves the image alone. Rotate has RotateFile write a turned copy, swaps it in for the photo
 * and then goes through SetPath again, so the window shows what is now on disk. The direction
 * reaches the file only through btnOkClick.
 */
#include "plan/widgets/FInvImages.h"

#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "kit/GisCS.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "plan/widgets/zkImageMetaDataCombo.h"
#include "plan/widgets/zkPlanFormCtrls.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryFile>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <exiv2/exiv2.hpp>
#include <gdal.h>

#include <cmath>
#include <cstdio>

namespace {

// The EPSG code that SetShape compares the layer's coordinate system with to choose the label.
constexpr int kRT90 = 2400;

// The picture stretched over the control with its proportions kept.
class ImageView : public QWidget {
public:
  explicit ImageView(QWidget *parent) : QWidget(parent) {}
  void setImage(const QImage &img) {
    image_ = img;
    update();
  }
  const QImage &image() const { return image_; }

protected:
  void paintEvent(QPaintEvent *) override {
    // Until a picture has been read, or when reading failed, the control stays blank.
    if (image_.isNull()) return;
    QPainter p(this);
    // A 4000 x 3000 picture in a 600 x 600 control becomes 600 x 450 and is drawn 75 pixels down,
    // so the empty margins are equal on both sides.
    QSize s = image_.size().scaled(size(), Qt::KeepAspectRatio);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s), image_);
  }

private:
  QImage image_;
};

// GIF through GDAL's GIF driver from an 8-bit indexed copy; Qt writes none.
bool writeGif(const QImage &img, const QString &path, QString &error) {
  // The drivers must be registered before they can be looked up by name.
  GDALAllRegister();
  GDALDriverH mem = GDALGetDriverByName("MEM");
  GDALDriverH gif = GDALGetDriverByName("GIF");
  if (!mem || !gif) {
    error = QStringLiteral("GIF kan inte skrivas");
    return false;
  }
  // GIF holds palette indexes, so the colours are reduced to at most 256 here; the single band
  // below takes the indexes and the colour table is carried over separately.
  const QImage idx = img.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
  GDALDatasetH ds = GDALCreate(mem, "", idx.width(), idx.height(), 1, GDT_Byte, nullptr);
  if (!ds) {
    error = QStringLiteral("GIF kan inte skrivas");
    return false;
  }
  GDALRasterBandH band = GDALGetRasterBand(ds, 1);
  bool ok = true;
  // Written row by row because QImage pads each scan line to a multiple of four bytes: a row 101
  // pixels wide occupies 104. The first failing row ends the loop and no GIF is made.
  for (int y = 0; y < idx.height() && ok; ++y)
    ok = GDALRasterIO(band, GF_Write, 0, y, idx.width(), 1, const_cast<uchar *>(idx.constScanLine(y)), idx.width(), 1,
                      GDT_Byte, 0, 0) == CE_None;
  GDALColorTableH table = GDALCreateColorTable(GPI_RGB);
  const QList<QRgb> colors = idx.colorTable();
  for (int i = 0; i < colors.size(); ++i) {
    const GDALColorEntry e{short(qRed(colors[i])), short(qGreen(colors[i])), short(qBlue(colors[i])), 255};
    GDALSetColorEntry(table, i, &e);
  }
  GDALSetRasterColorTable(band, table);
  // The band keeps its own copy of the table, so this one is released here.
  GDALDestroyColorTable(table);
  GDALDatasetH out = ok ? GDALCreateCopy(gif, QFile::encodeName(path).constData(), ds, FALSE, nullptr, nullptr, nullptr) : nullptr;
  // Closing the dataset is what flushes the GIF to disk, so it has to happen before the caller
  // uses the file.
  if (out) GDALClose(out);
  GDALClose(ds);
  if (!out) error = QStringLiteral("GIF kan inte skrivas: %1").arg(QString::fromUtf8(CPLGetLastErrorMsg()));
  return out != nullptr;
}

// Carries EXIF, IPTC and XMP over from the photo, the orientation set to normal since the pixels
// are now turned. A photo without metadata has nothing to carry.
bool copyMetadata(const QString &src, const QString &dst, QString &error) {
  try {
    auto in = Exiv2::ImageFactory::open(QFile::encodeName(src).toStdString());
    in->readMetadata();
    if (in->exifData().empty() && in->iptcData().empty() && in->xmpData().empty()) return true;
    // The target must already be a complete image, since the metadata is put into the existing
    // file. RotateFile therefore calls this after saving the pixels.
    auto out = Exiv2::ImageFactory::open(QFile::encodeName(dst).toStdString());
    out->readMetadata();
    out->setExifData(in->exifData());
    out->setIptcData(in->iptcData());
    out->setXmpData(in->xmpData());
    // A photo tagged 6 is shown turned 90 degrees clockwise, and those pixels are what was saved.
    // With the tag left at 6, viewers would turn them once more. Assigning through the key adds it
    // when absent, hence the test that there is EXIF at all; the XMP tag is changed only where it
    // already exists.
    if (!out->exifData().empty()) out->exifData()["Exif.Image.Orientation"] = uint16_t(1);
    if (!out->xmpData().empty() && out->xmpData().findKey(Exiv2::XmpKey("Xmp.tiff.Orientation")) != out->xmpData().end())
      out->xmpData()["Xmp.tiff.Orientation"] = std::string("1");
    out->writeMetadata();
    return true;
  } catch (const std::exception &e) {
    error = QStringLiteral("Bildens metadata kunde inte föras över: %1").arg(QString::fromLocal8Bit(e.what()));
    return false;
  }
}

} // namespace

// The picture widget lies on the canvas without a layout, which leaves its geometry free for
// FullExtent and the mouse to set. The window deletes itself on closing, so a caller must not use
// a plain pointer to it afterwards. SetCoords and SetIsEditable come last because they touch
// widgets created above.
TfrmInvImages::TfrmInvImages(QWidget *Owner) : QDialog(Owner) {
  setObjectName(QStringLiteral("frmInvImages"));
  setWindowTitle(QStringLiteral("Mirvalo inventeringsbild"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setAttribute(Qt::WA_DeleteOnClose);
  resize(640, 520);
  auto *col = new QVBoxLayout(this);
  auto *tbImg = new QToolBar(this);
  tbImg->setObjectName(QStringLiteral("tbImg"));
  tbFullExtent = new QToolButton(tbImg);
  tbFullExtent->setObjectName(QStringLiteral("tbFullExtent"));
  tbFullExtent->setText(QStringLiteral("Hela bilden"));
  tbImg->addWidget(tbFullExtent);
  lblCoord = new QLabel(tbImg);
  lblCoord->setObjectName(QStringLiteral("lblCoord"));
  tbImg->addWidget(lblCoord);
  sbImg = new QScrollArea(this);
  sbImg->setObjectName(QStringLiteral("sbImg"));
  auto *canvas = new QWidget;
  sbImg->setWidget(canvas);
  sbImg->setWidgetResizable(true);
  imgInv = new ImageView(canvas);
  imgInv->setObjectName(QStringLiteral("imgInv"));
  imgInv->installEventFilter(this);
  sbImg->viewport()->installEventFilter(this);
  panMetaData = new QWidget(this);
  panMetaData->setObjectName(QStringLiteral("panMetaData"));
  auto *row = new QHBoxLayout(panMetaData);
  lblOrientation = new QLabel(QStringLiteral("Foto riktning:"), panMetaData);
  lblOrientation->setObjectName(QStringLiteral("lblOrientation"));
  cmbOrientation = new QComboBox(panMetaData);
  cmbOrientation->setObjectName(QStringLiteral("cmbOrientation"));
  btnRotate90 = zkNewButton(panMetaData, QStringLiteral("btnRotate90"), QStringLiteral("Rotera medurs"),
                            QStringLiteral("Roterar bilden medurs"));
  btnRotate270 = zkNewButton(panMetaData, QStringLiteral("btnRotate270"), QStringLiteral("Rotera moturs"),
                             QStringLiteral("Roterar bilden moturs"));
  btnOk = zkNewButton(panMetaData, QStringLiteral("btnOk"), QStringLiteral("Ok"));
  row->addWidget(lblOrientation);
  row->addWidget(cmbOrientation);
  row->addWidget(btnRotate90);
  row->addWidget(btnRotate270);
  row->addStretch();
  row->addWidget(btnOk);
  col->addWidget(tbImg);
  col->addWidget(sbImg, 1);
  col->addWidget(panMetaData);
  connect(tbFullExtent, &QToolButton::clicked, this, &TfrmInvImages::FullExtent);
  connect(btnRotate90, &QPushButton::clicked, this, [this] { Rotate(false); });
  connect(btnRotate270, &QPushButton::clicked, this, [this] { Rotate(true); });
  connect(btnOk, &QPushButton::clicked, this, &TfrmInvImages::btnOkClick);
  SetCoords(QString());
  SetIsEditable(false);
}

TfrmInvImages::~TfrmInvImages() = default;

// The path is stored even when no such file exists, but the picture, title and metadata then stay
// as they were. The pixels are read with the orientation tag applied, so the photo appears
// upright. The rotated flag is cleared on each call, also for a missing file.
void TfrmInvImages::SetPath(const QString &Value) {
  FsPath = Value;
  if (QFileInfo::exists(Value)) {
    QImageReader r(Value);
    r.setAutoTransform(true);
    static_cast<ImageView *>(imgInv)->setImage(r.read());
    setWindowTitle(QStringLiteral("Mirvalo inventeringsbild: ") + QFileInfo(Value).fileName());
    FullExtent();
    FIMD.SetImageFileName(Value);
    FIMD.ReSet();
    FIMD.Open();
    TzkImageMetaDataCombo::ComboPopulate(cmbOrientation, FIMD.Orientation());
  }
  FbImageRotated = false;
}

// A null shape or one without points leaves the shown coordinates unchanged. Northing (Y) is
// written before easting (X), both in whole metres; a layer that is absent or has no coordinate
// system gets the SweRef99TM label.
void TfrmInvImages::SetShape(TGIS_Shape *Value) {
  FShape = Value;
  if (!FShape || FShape->GetNumPoints() == 0) return;
  const TGIS_Point p = FShape->GetFirstPoint();
  const TGIS_LayerVector *lay = FShape->Layer();
  const bool rt90 = lay && lay->CS() && lay->CS()->EPSG() == kRT90;
  SetCoords(rt90 ? QString::asprintf("RT90 nord/syd: %.0f öst/väst %.0f", p.Y, p.X)
                 : QString::asprintf("SweRef99TM: nord/syd %.0f öst/väst %.0f", p.Y, p.X));
}

// btnOkClick tests the flag again before saving, while rotation is held back only by the disabled
// buttons.
void TfrmInvImages::SetIsEditable(bool Value) {
  FbIsEditable = Value;
  for (QWidget *w : {static_cast<QWidget *>(cmbOrientation), static_cast<QWidget *>(btnRotate90),
                     static_cast<QWidget *>(btnRotate270)})
    w->setEnabled(Value);
}

void TfrmInvImages::SetCoords(const QString &Value) {
  FsCoords = Value;
  lblCoord->setText(QStringLiteral("    ") + Value);
  lblCoord->setVisible(!Value.isEmpty());
}

// The widget takes the viewport's size, not the picture's; ImageView keeps the proportions inside
// it. This also undoes any zoom or pan.
void TfrmInvImages::FullExtent() {
  imgInv->setGeometry(QRect(QPoint(0, 0), sbImg->viewport()->size()));
}

// Scales Start by the vertical drag and keeps the point under the mouse in place; Mouse is
// relative to Start's corner. With Start 400 x 300 at (10, 20), Mouse (100, 50), dy 125 and window
// height 500, f is 1.5 and the result is 600 x 450 at (-40, -5): the grabbed point, now 150 into
// the picture, is still at x 110. An upward drag of half the window height or more gives the
// minimum of one pixel.
QRect TfrmInvImages::ZoomRect(const QRect &Start, const QPoint &Mouse, int dy, int iWindowHeight) {
  const double f = 1.0 + 2.0 * dy / double(std::max(1, iWindowHeight));
  const int h = int(std::lround(Start.height() * f));
  const int w = int(std::lround(f * Start.width()));
  const double k = Start.height() ? 1.0 - double(h) / Start.height() : 0;
  const int left = int(std::lround(Mouse.x() * k + Start.left()));
  const int top = int(std::lround(k * Mouse.y() + Start.top()));
  return QRect(left, top, std::max(1, w), std::max(1, h));
}

bool TfrmInvImages::eventFilter(QObject *Watched, QEvent *Event) {
  // The viewport has its size only once the window is shown and laid out: the picture is fitted
  // then, and at every later resize.
  if (Watched == sbImg->viewport() && Event->type() == QEvent::Resize) FullExtent();
  if (Watched != imgInv) return QDialog::eventFilter(Watched, Event);
  switch (Event->type()) {
  case QEvent::MouseButtonPress: {
    auto *m = static_cast<QMouseEvent *>(Event);
    FbMouseDown = true;
    // Global coordinates, because the widget moves under the pointer during the drag and its local
    // positions would shift with it.
    FpntStart = m->globalPosition().toPoint();
    // Each move is computed from this starting geometry and not from the previous move, so
    // rounding does not add up.
    FCur = imgInv->geometry();
    FCurMouse = m->position().toPoint();
    // The left button zooms; the others pan.
    FbMouseZoom = m->button() == Qt::LeftButton;
    imgInv->setCursor(FbMouseZoom ? Qt::SizeVerCursor : Qt::OpenHandCursor);
    return true;
  }
  case QEvent::MouseMove: {
    if (!FbMouseDown) break;
    const QPoint now = static_cast<QMouseEvent *>(Event)->globalPosition().toPoint();
    // Painting is held back until the new geometry is in place.
    imgInv->setUpdatesEnabled(false);
    if (FbMouseZoom)
      imgInv->setGeometry(ZoomRect(FCur, FCurMouse, now.y() - FpntStart.y(), height()));
    else
      imgInv->move(FCur.left() + now.x() - FpntStart.x(), FCur.top() + now.y() - FpntStart.y());
    imgInv->setUpdatesEnabled(true);
    return true;
  }
  case QEvent::MouseButtonRelease:
  case QEvent::Leave:
    FbMouseDown = false;
    imgInv->unsetCursor();
    break;
  default: break;
  }
  return QDialog::eventFilter(Watched, Event);
}

// A viewer that is not editable, or has no direction chosen, closes without writing. When saving
// fails the window stays open with the choice intact.
void TfrmInvImages::btnOkClick() {
  if (FbIsEditable && cmbOrientation->currentIndex() >= 0) {
    FIMD.SetOrientation(TzkImageMetaDataOrientation(cmbOrientation->currentData().toInt()));
    try {
      FIMD.Save();
    } catch (const std::exception &e) {
      MessageDlgLocalized(QString::fromUtf8(e.what()), mtError, TMsgDlgButtons{mbOK});
      return;
    }
  }
  accept();
}

// Writes a turned copy of sSrc to sDst, whose suffix decides the format. False may still leave a
// file at sDst, for instance when the pixels were saved but the metadata was not, so the caller
// has to discard it. sError may be null.
bool TfrmInvImages::RotateFile(const QString &sSrc, const QString &sDst, bool bCounterClockwise, QString *sError) {
  QString error;
  auto fail = [&](const QString &why) {
    if (sError) *sError = why;
    return false;
  };
  // Turned from what the viewer shows; the orientation tag is then set to normal.
  QImageReader r(sSrc);
  r.setAutoTransform(true);
  const QImage img = r.read();
  if (img.isNull()) return fail(QStringLiteral("Bilden %1 kan inte läsas: %2").arg(QFileInfo(sSrc).fileName(), r.errorString()));
  QTransform t;
  // Positive angles turn clockwise here, since the y axis of an image points downwards.
  t.rotate(bCounterClockwise ? -90 : 90);
  const QImage turned = img.transformed(t);
  const QString ext = QFileInfo(sDst).suffix().toLower();
  bool written = false;
  if (ext == QStringLiteral("gif")) {
    written = writeGif(turned, sDst, error);
  } else {
    const char *format = nullptr;
    if (ext == QStringLiteral("bmp")) format = "BMP";
    else if (ext == QStringLiteral("png")) format = "PNG";
    else if (ext == QStringLiteral("jpg") || ext == QStringLiteral("jpeg")) format = "JPG";
    else if (ext == QStringLiteral("tif") || ext == QStringLiteral("tiff")) format = "TIFF";
    if (!format) return fail(QStringLiteral("Bilder av typen .%1 kan inte roteras").arg(ext));
    written = turned.save(sDst, format);
    if (!written) error = QStringLiteral("Den roterade bilden kunde inte skrivas");
  }
  if (!written) return fail(error);
  // GIF and BMP get the turned pixels only, without metadata.
  if (ext != QStringLiteral("gif") && ext != QStringLiteral("bmp") && !copyMetadata(sSrc, sDst, error)) return fail(error);
  return true;
}

// Returns true once the photo has been replaced and reloaded; on failure the user is told why.
bool TfrmInvImages::Rotate(bool bCounterClockwise) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const QString src = FsPath;
  const QFileInfo fi(src);
  QString error;
  bool ok = false;
  // Written beside the photo and put in its place only when complete; a failure leaves the photo.
  QTemporaryFile tmp(fi.absolutePath() + QStringLiteral("/~XXXXXX.") + fi.suffix());
  tmp.setAutoRemove(true);
  if (!fi.exists()) {
    error = QStringLiteral("Bilden %1 finns inte").arg(src);
  } else if (!tmp.open()) {
    error = QStringLiteral("Den roterade bilden kan inte skrivas i mappen %1").arg(QDir::toNativeSeparators(fi.absolutePath()));
  } else {
    // Opening created the file and settled its name; it is closed so that the image writers can
    // open it by that name.
    tmp.close();
    if (RotateFile(src, tmp.fileName(), bCounterClockwise, &error)) {
      // A temporary file is created readable by its owner only, so the photo's permissions are
      // copied before it takes the photo's place.
      QFile::setPermissions(tmp.fileName(), QFile::permissions(src));
      ok = std::rename(QFile::encodeName(tmp.fileName()).constData(), QFile::encodeName(src).constData()) == 0;
      // After the rename the temporary name no longer exists, so there is nothing to remove; in
      // the other cases the destructor deletes the leftover.
      if (ok) tmp.setAutoRemove(false);
      else error = QStringLiteral("Bilden %1 kunde inte ersättas").arg(fi.fileName());
    }
  }
  // Restored before the message box, which would otherwise show the wait cursor.
  QApplication::restoreOverrideCursor();
  if (!ok) {
    MessageDlgLocalized(error, mtError, TMsgDlgButtons{mbOK});
    return false;
  }
  SetPath(src);
  // Must follow SetPath, which clears the flag.
  FbImageRotated = true;
  return true;
}
