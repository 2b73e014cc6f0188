#pragma once
// "Mirvalo inventeringsbild": one photograph of an inventory point, zoomed by dragging with the
// left button and panned with the others, with the point's coordinates; when editable the photo's
// direction is set (kept in its sidecar) and the image file turned by 90 degrees.
#include "plan/zkImageMetaData.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QDialog>
#include <QPoint>
#include <QRect>

class TGIS_Shape;

class TfrmInvImages : public QDialog {
  Q_OBJECT
public:
  explicit TfrmInvImages(QWidget *Owner = nullptr);
  ~TfrmInvImages() override;

  QString Path() const { return FsPath; }
  // Shows an image file; a path that does not exist leaves the image empty.
  void SetPath(const QString &Value);
  TGIS_Shape *Shape() const { return FShape; }
  void SetShape(TGIS_Shape *Value);
  bool IsEditable() const { return FbIsEditable; }
  void SetIsEditable(bool Value);
  QString Coords() const { return FsCoords; }
  void SetCoords(const QString &Value);
  // True after the image file was turned in this viewer.
  bool ImageRotated() const { return FbImageRotated; }
  const TzkImageMetaData &IMD() const { return FIMD; }

  // Turns the shown image file by 90 degrees (clockwise unless bCounterClockwise). The photo is
  // replaced only when the turned file was written in full; otherwise it stays as it was, and the
  // reason is shown. Whether it was turned.
  bool Rotate(bool bCounterClockwise);
  // Writes sSrc turned into sDst, in the format of sDst's extension (bmp, gif, png, jpg, jpeg,
  // tif, tiff), with the photo's EXIF, IPTC and XMP metadata and the orientation tag set to
  // normal. False, with the reason in sError, when nothing complete was written.
  static bool RotateFile(const QString &sSrc, const QString &sDst, bool bCounterClockwise, QString *sError = nullptr);

  // The image control's rectangle for a zoom by a vertical drag of dy pixels in a window
  // iWindowHeight high, keeping the spot at Mouse (inside the image) in place.
  static QRect ZoomRect(const QRect &Start, const QPoint &Mouse, int dy, int iWindowHeight);
  // The whole image in the scroll box; also whenever the scroll box's viewport changes size.
  void FullExtent();
  void btnOkClick();
  QWidget *ImageControl() const { return imgInv; }

  QScrollArea *sbImg;
  QWidget *imgInv;
  QToolButton *tbFullExtent;
  QLabel *lblCoord;
  QWidget *panMetaData;
  QLabel *lblOrientation;
  QComboBox *cmbOrientation;
  QPushButton *btnRotate90;
  QPushButton *btnRotate270;
  QPushButton *btnOk;

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  QString FsPath;
  QString FsCoords;
  TGIS_Shape *FShape = nullptr;
  bool FbMouseDown = false;
  bool FbMouseZoom = true;
  QRect FCur;          // the image control's place when the button went down
  QPoint FCurMouse;    // the mouse inside the image then
  QPoint FpntStart;
  TzkImageMetaData FIMD;
  bool FbIsEditable = false;
  bool FbImageRotated = false;
};
