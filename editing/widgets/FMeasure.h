#pragma once
// The window "Mät avstånd och areal": the user clicks a line on the map and reads the number of
// points, the last segment, the total length and the area enclosed, measured on the ground, and
// may save the points, the line or the area as a shapefile under "Mina mätningar" in the table of
// contents. The table of contents makes the window once and hands it the main viewer; the main
// window shows it and makes it the current map tool with its measuring button. The window
// digitises while it is shown; hiding it drops the measurement and gives the map back to the tool
// of Button2Restore.
#include "core/zkMapEvents.h"
#include "kit/GisLayerHandle.h"
#include "kit/GisTypes.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class TGIS_Layer;
class TGIS_LayerVector;
class TGIS_Shape;
class TGIS_ViewerWnd;
class TStatusBar;
class TzkDigit;
class TzkEditLayers;
class TzkShapeForm;

class TfrmMeasure : public QWidget, public TzkMapTool {
  Q_OBJECT
public:
  explicit TfrmMeasure(QWidget *Owner = nullptr);
  ~TfrmMeasure() override;

  // The viewer in which the measuring is done.
  QPointer<TGIS_ViewerWnd> FViewer;
  // The tool button pressed when the window hides (gives the map back to the zoom tool).
  QPointer<QAbstractButton> FbtnButton2Restore;
  // Adds a layer under a group node of the table of contents, which takes it over; set by the
  // table of contents that makes the window. Saving needs it.
  std::function<QTreeWidgetItem *(TGIS_Layer *Layer, QTreeWidgetItem *ParentNode)> OnAddLayer2Legend;

  // The map's events while measuring.
  void MapMouseDown(const TzkMapMouse &M) override;
  void MapMouseMove(const TzkMapMouse &M) override;
  void MapMouseUp(const TzkMapMouse &M) override;
  void MapKeyUp(int &Key, Qt::KeyboardModifiers Shift) override;

  // Drops the measurement.
  void ReSet();
  // The four figures of the status bar.
  void ShowData();
  // The save menu's items as the figures allow them.
  void popSavePopup();
  // Asks for a file and saves the measurement as points, a line or an area by the menu item.
  void miSaveClick(QAction *Sender);

  // The digitiser while the window is shown.
  TzkDigit *DigitObject() const { return FDigitObject.get(); }
  QString SaveDir() const { return FsSaveDir; }

  QPushButton *btnClose = nullptr;
  QPushButton *btnReSet = nullptr;
  QPushButton *btnSave = nullptr;
  QMenu *popSave = nullptr;
  QAction *miSaveAsPoints = nullptr;
  QAction *miSaveAsArc = nullptr;
  QAction *miSaveAsPoly = nullptr;
  TStatusBar *barStat = nullptr;
  QWidget *panMsg = nullptr;
  QLabel *lblCountPnt = nullptr;
  QLabel *lblPartLength = nullptr;
  QLabel *lblTotLength = nullptr;
  QLabel *lblArea = nullptr;
  QLabel *lblLengthM = nullptr;
  QLabel *lblLengthKM = nullptr;
  QLabel *lblAreaM2 = nullptr;
  QLabel *lblAreaHa = nullptr;
  QLabel *lblAreaKM2 = nullptr;

protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;

private:
  void measureStart();
  void measureEnd();
  bool arcAlive() const;
  QString lengthText(double d) const;
  QString areaText(double a) const;
  void save(const QString &sPath, TGIS_ShapeType Type);
  QTreeWidgetItem *measurementsNode();

  TzkShapeForm *FFormShape = nullptr;
  TGIS_LayerHandle FlayArc;   // the viewer's while shown
  TGIS_Shape *FshpArc = nullptr;
  std::unique_ptr<TGIS_LayerVector> FlayPoly;
  TGIS_Shape *FshpPoly = nullptr;
  double FdLenPrev = 0;
  std::unique_ptr<TzkEditLayers> FEditLayers;
  std::unique_ptr<TzkDigit> FDigitObject;
  QString FsSaveDir;
  QString FsArcName;
  bool FbMeasuring = false;
};
