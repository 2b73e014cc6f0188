#pragma once
// The print-frame tool window "Definiera förhandsgranskning": the page's orientation, the header
// texts, legend and logo, and a frame with the page's proportions on the map, moved and sized
// with the mouse while the status line shows the printed scale. "Förhandsgranska" prints the
// framed part of the map through the print preview.
#include "core/zkMapEvents.h"
#include "kit/GisTypes.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QCursor>
#include <QPageLayout>
#include <QPointer>
#include <QRect>
#include <QWidget>

class TzkGISDragShape;
class TzkPreView;
class TzkShapeForm;

// Scoped: the digitiser's modes share the names.
enum class TzkDragMode { dmNone, dmMove, dmTop, dmBottom, dmLeft, dmRight };

class TfrmPreviewSettings : public QWidget, public TzkMapTool {
  Q_OBJECT
public:
  explicit TfrmPreviewSettings(QWidget *Owner = nullptr);
  ~TfrmPreviewSettings() override;

  // The map's events while the window is the main window's map tool: the frame is dragged.
  void MapMouseDown(const TzkMapMouse &M) override;
  void MapMouseMove(const TzkMapMouse &M) override;
  void MapMouseUp(const TzkMapMouse &M) override;
  void MapKeyUp(int &Key, Qt::KeyboardModifiers Shift) override;

  TzkGISDragShape *DragShape() const { return FDragShape; }
  TzkPreView *PreView() const { return FPreView; }
  QPageLayout::Orientation PreviewFormat() const { return FPreviewFormat; }
  // Sets the printer's orientation, the printable map's size and ratio, and centres the frame at
  // 80 % of the visible map.
  void SetPreviewFormat(QPageLayout::Orientation Value);
  QRect DrawRect() const { return FDrawRect; }
  void SetDrawRect(const QRect &Value);
  // Printable map height / width, and its size in metres.
  double RatioPrinter() const { return FdRatioPrinter; }
  double MapHeight() const { return FdMapHeight; }
  double MapWidth() const { return FdMapWidth; }
  TzkDragMode DragMode() const { return FDragMode; }
  // The drag mode a viewer point would start, and the cursor it shows.
  TzkDragMode HitTest(const QPoint &Pnt);
  // Hands the frame and the settings to the preview and runs it ("Förhandsgranska").
  void btnPreviewClick();

  // The frame in viewer pixels (left, top, right, bottom as edges).
  QRect FDrawRect;
  // The frame's shape on the map; its layer is hidden while the framed area is copied.
  TzkGISDragShape *FDragShape = nullptr;
  QLineEdit *edtHeaderLeft = nullptr;
  QLineEdit *edtHeaderCenter = nullptr;
  QLineEdit *edtHeaderRight = nullptr;
  QRadioButton *rbPortrait = nullptr;
  QRadioButton *rbLandscape = nullptr;
  QCheckBox *cbShowHeader = nullptr;
  QCheckBox *cbShowLegend = nullptr;
  QCheckBox *cbShowLogo = nullptr;
  QAbstractButton *btnPreview = nullptr;
  QStatusBar *barStatus = nullptr;
  // Its caption is the scale's format.
  QLabel *lblScaleFormat = nullptr;
  // Pressed again when the window closes.
  QPointer<QAbstractButton> FbtnButton2Restore;

protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  void showFrame();
  void formatChanged();
  void setCursorShape(const QCursor &Cursor);

  TzkShapeForm *FFormShape = nullptr;
  TzkPreView *FPreView = nullptr;
  QPageLayout::Orientation FPreviewFormat = QPageLayout::Portrait;
  bool FbDragging = false;
  TGIS_Extent FExtent;
  TzkDragMode FDragMode = TzkDragMode::dmNone;
  QPoint FPntCur;
  double FdRatioPrinter = 1;
  QCursor FCursor;
  double FdMapHeight = 0;
  double FdMapWidth = 0;
};
