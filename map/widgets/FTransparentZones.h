#pragma once
// The window "Genomskinliga färger för rasterteman": colours of a raster theme are made
// transparent by clicking them in a map of the window's own, and palette entries of a 256-colour
// image are given other colours (through per-channel map zones). It works on a working copy of
// the theme; only "Ok" hands the copy's pixel parameters back to the theme and writes its
// settings file. A reset, too, reaches the theme only with "Ok".
#include "kit/formats/GisLayerPixel.h"
#include "kit/GisLayerHandle.h"
#include "kit/GisTypes.h"
#include "kit/widgets/GisViewer.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QCursor>
#include <QDialog>
#include <QString>

class TzkShapeForm;

// The working copy: the kit's pixel layer, whose palette, bit depth, band count and
// transparency tables the window reads and writes.
class TMyLayerPixel : public TGIS_LayerPixel {};

class TfrmTransparentZones : public QDialog {
  Q_OBJECT
public:
  static inline const QString KeySuffix = QStringLiteral("\\Forms\\TransparentZones");

  explicit TfrmTransparentZones(QWidget *Owner = nullptr);
  ~TfrmTransparentZones() override;

  // Sets the theme (not owned) and prepares the working copy: on first use it opens the theme's
  // file anew; every time it takes the theme's parameters and palette.
  void SetLayerPix(TGIS_LayerPixel *Value);
  // Null once the theme is freed.
  TGIS_LayerPixel *LayerPix() const { return FlayPix.As<TGIS_LayerPixel>(); }
  TMyLayerPixel *LayerMyPix() const { return FlayMyPix.As<TMyLayerPixel>(); }
  // The path the copy is opened from: ".tif"/".tiff" with an ".ovr" beside it and ".pdf"
  // through the kit's GDAL reader ("?gdal"), anything else by its path.
  static QString CopyPath(const QString &sPath);

  // Asks for a new colour of a palette entry (0..255) and maps the entry's old channel values to
  // the new ones.
  void EditPaletteColor(int index);
  // At the last release point: the shown colour becomes transparent.
  void AddTransparentColor();
  // At the last release point: the palette entry of the shown colour is edited.
  void PickPaletteColor();
  // Zone text "a,a,b,b" in list, a being the image's own channel value: it replaces the zone of a
  // (so a second edit of one entry rewrites its first zone), else it is appended. Matched on the
  // channel values exactly.
  static void SetMapZone(int a, int b, QStringList &list);
  void SetUpPoint(const TGIS_Point &pnt) { FpntUp = pnt; }

  // Event handlers.
  void btnFullExtentClick();
  void btnZoomClick();
  void btnPanClick();
  void btnPickTransparencyClick();
  void btnPickColorClick();
  void btnResetZonesClick();
  void grdColorFill();
  void grdColorSelectCell(int row, int column);
  void mapMainKeyDown(Qt::KeyboardModifiers shift);
  void mapMainKeyUp();
  void mapMainMouseDown(Qt::MouseButton button);
  void mapMainMouseUp(Qt::MouseButton button, int x, int y);

  // Components, named as their objectName.
  QToolBar *tbMain;
  QToolButton *btnFullExtent, *btnZoom, *btnPan, *btnPickTransparency, *btnPickColor, *btnResetZones;
  QLabel *lblMode;
  TGIS_ViewerWnd *mapMain;
  QTableWidget *grdColor;
  QPushButton *btnSave;
  QStatusBar *barStat;
  QLabel *barStat0, *barStat1;
  QLabel *lblHeaderImgCaption, *lblModeZoom, *lblModePan, *lblModePickTransparency, *lblModePickColor;

  bool IsAutoGISMode() const { return FbIsAutoGISMode; }
  bool IsRightClickPan() const { return FbIsRightClickPan; }

protected:
  // The close: with OK the theme takes the copy's parameters and its settings file is written;
  // in every case the window's map lets the copy go.
  void done(int r) override;

private:
  void modeSet(QToolButton *button, TGIS_ViewerMode mode, const QLabel *text);

  TzkShapeForm *FFormShape = nullptr;
  TGIS_LayerHandle FlayPix;
  TGIS_LayerHandle FlayMyPix;   // owned by mapMain
  TGIS_Point FpntUp;
  bool FbIsAutoGISMode = false;
  bool FbIsRightClickPan = false;
  TGIS_ViewerMode FPrevMode = TGIS_ViewerMode::ZoomEx;
  QCursor FPrevCursor;
  bool FbClosed = false;
};
