#pragma once
// The map program's main window: the viewer, the table of contents, the background panel, the
// attribute grid, the object panel and the status bar. It hands its viewer, tree, grid, panels and
// callbacks to the definitions object so that every subsystem reaches the map through it.
#include "kit/widgets/GisViewer.h"

#include <QMainWindow>
#include <QStringList>

#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QRadioButton;
class QSplitter;
class QTabWidget;
class QTableView;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidget;
class TGIS_ControlAttributes;
class TGIS_ControlLegend;
class TGIS_ControlScaleBar;
class TGIS_DataSet;
class TGIS_Layer;
class TGIS_Shape;
class TStatusBar;
class TrbpLegend;
class TzkShapeForm;

enum TzkUserDefinedMode { udmNone, udmMeasure, udmDigit, udmGPSSelectWP, udmImgGeoRef };

class TfrmVelmora : public QMainWindow {
  Q_OBJECT
public:
  // Builds the designed layout and runs FormCreate; params are the command line's file names.
  explicit TfrmVelmora(const QStringList &params, QWidget *parent = nullptr);
  ~TfrmVelmora() override;

  void FormCreate();
  // The application's idle: the start-up actions the first time, afterwards the progress window
  // is hidden.
  void MyEventsIdle();
  // Asks the 3D view, the registered windows and the legend's tool windows, saves the last
  // project when the start mode wants it, and empties the map; CanClose false on a refusal.
  void FormCloseQuery(bool &CanClose);
  void FormDestroy();
  void ApplyViewSettings();

  bool MapGridVisible() const { return FbMapGridVisible; }
  void SetMapGridVisible(bool Value);
  TGIS_Shape *ShapeSelected() const { return FShapeSelected; }
  void SetShapeSelected(TGIS_Shape *Value) { FShapeSelected = Value; }
  void SetLayerSelected(TGIS_Layer *Value) { FLayerSelected = Value; }
  void SetShow3D(bool Value) { FbShow3D = Value; }
  bool FirstTime() const { return FbFirstTime; }

  TrbpLegend *Legend() const { return FLegend; }
  // Records a change of the visible extent in the extent history.
  void gisMapVisibleExtentChange();
  TGIS_ViewerWnd *gisMap = nullptr;

protected:
  void closeEvent(QCloseEvent *event) override;
  void showEvent(QShowEvent *event) override;

private:
  void updateExtentButtons();
  // The back (-1) and forward (+1) buttons of the extent history.
  void stepExtent(int direction);
  void buildLayout();
  void applyLayoutSizes();
  void syncLayoutSizes();
  void firstIdle();
  void startModeApply();

  // Designed components, by their names.
  QTabWidget *pcMain;
  QWidget *shtMap;
  QSplitter *splLeft;
  QWidget *panLeft;
  QWidget *panCollar;
  QLabel *imgCollar;
  QLabel *lblCollar;
  QLabel *imgMainMenu;
  QToolBar *tbExploreBar;
  QToolButton *tbExplore;
  QWidget *panLegend;
  QSplitter *splLayers;
  QSplitter *splLegend;
  QWidget *panLegend1;
  TGIS_ControlLegend *legGIS;
  QWidget *panLayers;
  QGroupBox *gbBackgroundLayers;
  QRadioButton *rbBackgroundNone;
  QRadioButton *rbBackgroundSTTopo;
  QRadioButton *rbBackgroundSTFlygFarg;
  QRadioButton *rbBackgroundLMTopoWebb;
  QRadioButton *rbBackgroundGMMap;
  QRadioButton *rbBackgroundGMSatellite;
  QRadioButton *rbBackgroundOpenStreetMap;
  QRadioButton *rbBackgroundLMHistOrto60;
  QGroupBox *gbOtherLayers;
  QCheckBox *cbBackgroundSTFastighet;
  QWidget *panMap;
  QToolBar *tbMain;
  QToolButton *tbMapZoom;
  QToolButton *tbExtPrev;
  QToolButton *tbExtNext;
  QSplitter *splMapGrid;
  QSplitter *splObjSelected;
  QWidget *panViewer;
  TGIS_ControlScaleBar *gisScaleBar;
  QWidget *panObjSelected;
  QLabel *labObjSelected;
  TGIS_ControlAttributes *gisObj;
  QWidget *panMapGrid;
  TGIS_DataSet *dsGIS;
  QTableView *grdMap;
  TStatusBar *barStat;
  QWidget *swMain;
  QListWidget *catbMap;
  QListWidget *catbMisc;
  QTimer *timerMapServices;

  // Own fields.
  bool FbFirstTime = true;
  TrbpLegend *FLegend = nullptr;
  TGIS_Layer *FLayerSelected = nullptr;
  TGIS_Shape *FShapeSelected = nullptr;
  bool FbMapGridVisible = false;
  QWidget *FgisMap3D = nullptr;
  bool FbShow3D = false;
  TzkUserDefinedMode FUDMode = udmNone;
  TGIS_ViewerMode FPrevMode = TGIS_ViewerMode::ZoomEx;
  bool FbIsRightClickPan = false;
  bool FbUpdateExtents = true;
  // A left or right button is down on the map: a zoom or pan is under way.
  bool FbMapMouseDown = false;
  QWidget *FGPSCollarImport = nullptr;
  TzkShapeForm *FFormShape = nullptr;
  QWidget *FfrmWMSFeatureInfo = nullptr;
  QWidget *FfrmPreviewSettings = nullptr;
  QObject *FBackgroundLayerObject = nullptr;

  QStringList FlstParams;
  bool FbLayoutApplied = false;
  bool FbDestroyed = false;
  bool FbCloseQueried = false;
  // Layout sizes: as designed, restored from the settings, and kept while a pane is hidden.
  int FiLegendWidth = 250;
  int FiTreeHeight = -1;
  int FiBackgroundLayersHeight = -1;
  int FiObjSelectedWidth = 180;
  int FiMapGridHeight = 150;
};
