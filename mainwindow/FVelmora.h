#pragma once
// The map program's main window: the viewer, the table of contents, the background panel, the
// attribute grid, the object panel and the status bar. It hands its viewer, tree, grid, panels and
// callbacks to the definitions object so that every subsystem reaches the map through it.
#include "core/widgets/zkMirvaloForms.h"
#include "core/zkMapEvents.h"
#include "kit/GisLayerHandle.h"
#include "kit/widgets/GisControl3D.h"
#include "kit/widgets/GisViewer.h"
#include "mainwindow/zkCommand.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

class QDragEnterEvent;
class QDropEvent;
class QKeyEvent;
class QTimer;
class TGIS_Control3D;
class TGIS_ControlAttributes;
class TGIS_ControlLegend;
class TGIS_ControlScaleBar;
class TGIS_DataSet;
class TGIS_Layer;
class TGIS_Shape;
class TStatusBar;
class TfrmPreviewSettings;
class TrbpLegend;
class TzkShapeForm;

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

  // ---- attribute grid and the selected shape
  bool MapGridVisible() const { return FbMapGridVisible; }
  void SetMapGridVisible(bool Value);
  TGIS_Shape *ShapeSelected() const { return FShapeSelected; }
  // Selects a shape on the map, in the grid and in the object panel; nil forgets it (also while
  // the grid is hidden, when a shape changes nothing else).
  void SetShapeSelected(TGIS_Shape *Value);
  TGIS_Layer *LayerSelected() const { return FLayerSelected.Layer(); }
  // Opens the grid on a vector layer (live rows only); nil closes it.
  void SetLayerSelected(TGIS_Layer *Value);
  void tbOpenGrdMapClick();
  void btnCloseGrdMapClick() { SetMapGridVisible(false); }
  void btnLayerSQLWhereClick();
  void grdMapCellClick();
  void grdMapKeyUp(int Key, Qt::KeyboardModifiers Shift);
  void grdMapTitleClick(int Column);
  void gisObjClick();
  // Before the edit, grid, theme, save and GPS menus open.
  void mnuEditPopup();
  void tbDeSelectAllClick();
  // The grid popup's commands; each works on the data set's current shape.
  void actShapeFlashExecute();
  void actShapeZoomToExecute();
  void actShapeCopy2ClipBoardExecute();
  void mnuCellText2ClipBoardClick();
  void actFeatureDeleteExecute();
  void mnuURLOpenClick();
  void mnuSaveAsXLSClick();
  // A web address the grid may open: an absolute http or https URL with a host. Anything else
  // (a local path, a program, "httpx") is refused.
  static bool IsWebAddress(const QString &sText);
  static QString TxtURLRefused() { return QStringLiteral("Texten \"%1\" är ingen webbadress (http eller https) och öppnas inte."); }

  // ---- background panel
  // The radio buttons and the overlay check box: the panel is disabled until the timer's switch.
  void rbBackgroundClick(QObject *Sender);
  // Switches once the map is not painting; the panel is usable again afterwards, also after an error.
  void timerMapServicesTimer();

  // ---- map tools
  void tbMapZoomClick();
  void tbMapPanClick();
  void tbShowInfoClick();
  void actFeatureSelectSelectedExecute();
  void actPreviewSettingsSelectedExecute();
  void tbMeasureClick();
  void tbDigitClick();
  void tbImgGeoRefClick();
  // The tool the map's clicks and keys go to while the viewer is in its select or user-defined
  // mode; null for zoom and pan, and while a tool window the legend freed with the map is not
  // made again. Making a tool current deactivates the one before and activates the new one.
  TzkMapTool *MapTool() const;
  void SetMapTool(TzkMapTool *Tool);
  bool IsRightClickPan() const { return FbIsRightClickPan; }
  // The viewer's events (x, y in viewer pixels).
  void gisMapMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
  void gisMouseMove(Qt::KeyboardModifiers Shift, int X, int Y);
  // Status panel 0 for a map point: its coordinates in the user's system and the scale.
  void statusPointerShow(const TGIS_Point &Point);
  void gisMapMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
  void gisMapMouseWheel(int Delta, const QPoint &Pos, bool &Handled);
  // The pointer came back over the map: a right-button pan whose release went elsewhere ends.
  void gisMapMouseEnter();
  void gisMapKeyUp(int &Key, Qt::KeyboardModifiers Shift);
  // The information click at a map point.
  void ShowObjectInfo(const TGIS_Point &Point);
  // Ctrl+C and Ctrl+B of the application; true when the key was handled.
  bool MyEventsShortCut(int Key, Qt::KeyboardModifiers Shift);
  static QString TxtMapCopied() { return QStringLiteral("Kartan kopierad till klippbordet."); }
  static QString TxtLegendCopied() { return QStringLiteral("Legenden kopierad till klippbordet."); }
  // A key event of any widget of the application; true when it was the window's.
  bool applicationKeyEvent(QObject *watched, QEvent *event);
  // Files dropped at a point of the screen: on the collar label to the collar files, else as
  // themes under the tree node there (the selected node when there is none).
  void WMDropFiles(const QStringList &Files, const QPoint &GlobalPos);
  // The 3D view over the terrain model.
  bool Show3D() const { return FbShow3D; }
  void SetShow3D(bool Value);
  TGIS_Control3D *GISMap3D();
  // The print-preview area window, made on first use.
  TfrmPreviewSettings *PreviewSettings();
  bool FirstTime() const { return FbFirstTime; }

  TrbpLegend *Legend() const { return FLegend; }

  // ---- commands
  // What the commands forward to, by command. A command whose target is missing, or whose window
  // is still an empty shell, tells the user in one message that it is not in this version
  // (MessageNotBuilt).
  using TzkCommandTargets = std::map<TzkCommand, std::function<void()>>;
  TzkCommandTargets &CommandTargets() { return FCommandTargets; }
  // Runs a target; a missing one gives the message naming Caption; an exception is shown.
  void RunCommand(TzkCommand Target, const QString &Caption);
  static QString TxtFolderMissing() { return QStringLiteral("Mappen %1 finns inte."); }
  static QString TxtNoManuals() { return QStringLiteral("Det finns inga manualer: mappen %1 saknas."); }
  static QString TxtNoSwedenMap() { return QStringLiteral("Det finns ingen Sverigekarta under kartdata/Bakgrund i datamappen %1."); }
  // The 3D switch on a plan without a terrain model; "%1" the terrain model's file.
  static QString TxtNoTerrainModel() { return QStringLiteral("Det finns ingen höjdmodell att visa i 3D."); }
  static QString TxtTerrainModelMissing() { return QStringLiteral("Det finns ingen höjdmodell att visa i 3D: filen %1 saknas."); }
  // The 3D switch where no OpenGL context can be made: the settings open to test it again.
  static QString TxtNo3DSupport() {
    return QStringLiteral("3D kan inte visas: OpenGL saknas på datorn. Inställningarna öppnas så att du kan testa 3D-stödet.");
  }
  // "Öppna föregående projekt" when no map was saved at the last close.
  static QString TxtNoLastProject() { return QStringLiteral("Det finns inget sparat föregående projekt."); }
  // Shown while the 3D view hides the tool bar: the first close request returns to the map.
  static QString TxtShow3DBack() {
    return QStringLiteral("3D-visning. Stäng fönstret en gång för att komma tillbaka till kartan.");
  }
  // An information click that found nothing to show.
  static QString TxtNoObjectHere() { return QStringLiteral("Inget objekt här bland de ibockade temana."); }
  static QString TxtParentsUpdated() { return QStringLiteral("Föräldrar till betesland och inventeringspunkter är uppdaterade."); }
  static QString TxtMustCloseFirst() { return QStringLiteral(" måste stängas först"); }
  // An editor of the registry started from its command: refused while another editor works.
  void EditStart(const TzkMirvaloForm &Kind, const QString &Caption);
  // The module themes of the off-road driving plan (bTKP) or the facilities, with their show
  // window when bShow.
  void ModuleAdd(bool bTKP, bool bShow);
  // "Lägg till mina omvärldsfaktorer" / "Lägg till min vazaveza": every sameby's categories; with
  // bShow ("Lägg till och visa ...") the module's read window shows them too.
  void ModuleAddMOF(bool bMIR, bool bShow = false);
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
  // Sizes the panel to its buttons.
  void SlideInFit();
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
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dropEvent(QDropEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void showEvent(QShowEvent *event) override;

private:
  // The plan's window registry; throws when the program has not set it.
  static TzkMirvaloForms &planForms();
  // A module's themes went into the map: the legend follows, and with bShow the module's show
  // window opens.
  void moduleAdded(bool bShow, const TzkMirvaloForm &ShowForm);
  void buildMapTools();
  void applicationKeysInstall(bool On);
  void buildGrid();
  // Which tool button is down.
  bool toolDown(QAbstractButton *Button) const;
  // A tool window is found anew at each event: the legend frees its tool windows with the map
  // and makes them again when asked.
  void setMapToolFinder(std::function<TzkMapTool *()> Find);
  // The current tool, the next one activated when Find gives another.
  TzkMapTool *currentTool();
  // The current tool while the viewer hands the map's events on (it zooms and drags by itself).
  TzkMapTool *routedTool();
  void rightPanStart();
  void rightPanEnd();
  // The first visible plan editor, null when none is shown.
  TzkMapTool *digitEditor() const;

  // The information tool: a click shows what lies there, or picks a waypoint for the GPS window.
  class InfoTool : public TzkMapTool {
  public:
    explicit InfoTool(TfrmVelmora &Owner) : FOwner(Owner) {}
    void MapMouseDown(const TzkMapMouse &) override {}
    void MapMouseMove(const TzkMapMouse &) override {}
    void MapMouseUp(const TzkMapMouse &M) override;
    void MapKeyUp(int &, Qt::KeyboardModifiers) override {}

  private:
    TfrmVelmora &FOwner;
  };
  // The digitising tool: the events go to the plan module window the tool is handed to, else to
  // the first visible plan editor, looked up at each event.
  class DigitTool : public TzkMapTool {
  public:
    explicit DigitTool(TfrmVelmora &Owner) : FOwner(Owner) {}
    void MapMouseDown(const TzkMapMouse &M) override;
    void MapMouseMove(const TzkMapMouse &M) override;
    void MapMouseUp(const TzkMapMouse &M) override;
    void MapKeyUp(int &Key, Qt::KeyboardModifiers Shift) override;

  private:
    TzkMapTool *digitiser() const;
    TfrmVelmora &FOwner;
  };
  // The data set's current shape, null without one.
  TGIS_Shape *gridShape() const;
  // Ctrl+Delete in the grid: through the layer's own deletion, or confirmed and saved at once.
  void gridDelete();
  QString gridFieldText() const;
  void lblLayerSelectedElide();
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
  QAction *item(QMenu *menu, const char *name, const char *caption, TzkCommand target, const char *hint = nullptr);
  // A menu item that triggers Action.
  QAction *itemOf(QMenu *menu, const char *name, QAction *action);
  QAction *command(const char *name, const char *caption, TzkCommand target, const char *hint = nullptr);
  QToolButton *toolButton(const char *name, const char *hint, TzkCommand target, QMenu *menu);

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
  QToolButton *tbMapPan;
  QToolButton *tbShowInfo;
  QToolButton *tbFeatureSelectSelected;
  QToolButton *tbPreviewSettingsSelected;
  QToolButton *tbMeasure;
  QToolButton *tbImgGeoRef;
  QButtonGroup *grpMapTools;
  QAction *FactDigit = nullptr;
  QObject *FApplicationKeys = nullptr;
  // The grid header's whole text, shown shortened to the label's width.
  QString FsLayerSelectedText;
  QAction *actFeatureSelectSelected;
  QAction *actPreviewSettingsSelected;
  QMenu *mnuGrid;
  QAction *mnuFeatureDelete;
  QAction *mnuURLOpen;
  QAction *mnuEditStart;
  QAction *mnuEditSamradStart;
  QWidget *panLayerSelected;
  QLabel *lblLayerSelected;
  QToolButton *btnLayerSQLWhere;
  QToolButton *btnCloseGrdMap;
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
  TGIS_LayerHandle FLayerSelected;
  TGIS_Shape *FShapeSelected = nullptr;
  bool FbMapGridVisible = false;
  TGIS_Control3D *FgisMap3D = nullptr;
  TGIS_LayerHandle FlayDTM3D;  // the terrain model the 3D view shows; the map owns it
  bool FbShow3D = false;
  std::function<TzkMapTool *()> FMapToolFind;
  TzkMapTool *FMapTool = nullptr;     // the tool activated last
  QPointer<QObject> FMapToolWindow;   // the same as a window, whose freeing ends it
  bool FbMapToolIsWindow = false;
  InfoTool FInfoTool{*this};
  DigitTool FDigitTool{*this};
  TGIS_ViewerMode FPrevMode = TGIS_ViewerMode::ZoomEx;
  TGIS_Viewer3DMode FPrevMode3d = TGIS_Viewer3DMode::CameraXYZ;
  QCursor FPrevCursor;
  bool FbIsRightClickPan = false;
  bool FbUpdateExtents = true;
  // A left or right button is down on the map: a zoom or pan is under way.
  bool FbMapMouseDown = false;
  QWidget *FGPSCollarImport = nullptr;
  TzkShapeForm *FFormShape = nullptr;
  QWidget *FfrmWMSFeatureInfo = nullptr;
  TfrmPreviewSettings *FfrmPreviewSettings = nullptr;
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
