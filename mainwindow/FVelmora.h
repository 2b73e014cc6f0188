#pragma once
// The map program's main window: the viewer, the table of contents, the background panel, the
// attribute grid, the object panel and the status bar. It hands its viewer, tree, grid, panels and
// callbacks to the definitions object so that every subsystem reaches the map through it.
#include "core/zkMirvaloForms.h"
#include "kit/widgets/GisViewer.h"

#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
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

  // ---- commands
  // What the commands forward to, by target name ("TzkLegend.FullExtent", ...). A command whose
  // target is missing tells the user in one message that it is not in this version.
  using TzkCommandTargets = std::map<QString, std::function<void()>>;
  TzkCommandTargets &CommandTargets() { return FCommandTargets; }
  // Runs a target; a missing one gives the message naming Caption; an exception is shown.
  void RunCommand(const QString &Target, const QString &Caption);
  static QString TxtNotBuilt() { return QStringLiteral("\"%1\" finns inte i den här versionen av programmet."); }
  static QString TxtMustCloseFirst() { return QStringLiteral(" måste stängas först"); }
  // An editor of the registry started from its command: refused while another editor works.
  void EditStart(TzkMirvaloForm Kind, const QString &Caption);
  // The module themes of the off-road driving plan (bTKP) or the facilities, with their show
  // window when bShow.
  void ModuleAdd(bool bTKP, bool bShow);
  // VAZAVEZA of the own sameby or of all; an empty map zooms to the new group.
  void VAZAVEZAAdd(bool bMinBy);
  void RestoreMinimizedForms();
  // Whether the application shows a minimized window.
  static bool MinimizedFormsExist();
  void mnuExplorePopup();
  void actSettingsExecute();
  // The slide-in panel of category buttons.
  bool SlideInOpen() const;
  void SlideInToggle();
  void SlideInClose();
  // The status bar: the hint of the panel under X, and a release of Button over it.
  void barStatMouseMove(int X);
  void barStatMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X);
  // The panel whose left edge is strictly left of X and whose right edge strictly right; -1.
  int barStatPanelAt(int X) const;
  // Records a change of the visible extent in the extent history.
  void gisMapVisibleExtentChange();
  TGIS_ViewerWnd *gisMap = nullptr;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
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
  void buildCommands();
  void commandTargetsInstall();
  void categoryClicked(QListWidget *list, QListWidgetItem *item);
  // A menu item that runs Target; Hint may be empty.
  QAction *item(QMenu *menu, const char *name, const char *caption, const char *target, const char *hint = nullptr);
  // A menu item that triggers Action.
  QAction *itemOf(QMenu *menu, const char *name, QAction *action);
  QAction *command(const char *name, const char *caption, const char *target, const char *hint = nullptr);
  QToolButton *toolButton(const char *name, const char *hint, const char *target, QMenu *menu);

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
  QToolButton *tbNew;
  QToolButton *tbMapAddLayer;
  QToolButton *tbExport;
  QToolButton *tbMisc;
  QToolButton *tbMapFullExtent;
  QToolButton *tbMapSelectedExtent;
  QToolButton *tbDeSelectAll;
  QToolButton *tbOpenGrdMap;
  QToolButton *tbGPS;
  QToolButton *tbEditFunctions;
  QToolButton *tbDigit;
  QToolButton *tbMapZoom;
  QMenu *mnuTheme;
  QMenu *mnuSave;
  QMenu *mnuMisc;
  QMenu *mnuGPS;
  QMenu *mnuEdit;
  QMenu *mnuExplore;
  QAction *mnuRestoreMinimizedForms;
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
  TzkCommandTargets FCommandTargets;
  // The caption of the command that runs now, for the messages of its target.
  QString FsRunningCaption;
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
