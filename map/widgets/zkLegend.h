#pragma once
// The table of contents: a tree on the main window's legend panel kept in step with the map
// viewer. Every theme enters the map as a node of this tree and leaves it through the tree.
//
// Nodes: a group node holds no layer; a layer node holds one kit layer (NodeLayer) by its handle,
// so that a node whose layer was freed reads as holding none. One layer may hang under several
// nodes; it is freed only when the last node that holds it is deleted. Until Refresh hands a
// layer to the viewer, the legend owns it.
//
// Overridable operations: a subclass that overrides one form of AddThemeSingle or Close brings the
// other in with a using-declaration. Every caller, this class included, goes through the virtual
// call so that the plan legend's overrides apply.
#include "core/zkLegendSteps.h"
#include "kit/GisLayerHandle.h"
#include "kit/GisTypes.h"
#include "map/widgets/zkLayerBackgrounds.h"
#include "platform/Property.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

class QPainter;
class TGIS_Layer;
class TGIS_LayerPixel;
class TGIS_LayerVector;
class TGIS_LayerWMSSubLayer;
class TGIS_ViewerBase;
class TzkDefs;
class TzkLegend;
struct TzkThemeScan;
class TzkTimeSerie;
class TfrmFeatureSelection;
class TfrmGPS;
class TfrmGPSCollarLayers;
class TfrmImgGeoRef;
class TfrmMeasure;
class TfrmSameByar;
class TfrmSQLiteLayer;
class TzkMapServices;
class TzkProject;
class TzkTheme;

enum TzkLegendLevel { llStandard, llExtended };

// Where a point lies relative to the tree's items (a set of these).
enum THitTest : unsigned {
  htNowhere = 1,
  htOnItem = 2,       // on the node's text
  htOnIcon = 4,       // on the node's picture
  htOnStateIcon = 8,  // on the node's check-state picture
  htOnIndent = 16,    // left of the node, in its indentation
  htOnRight = 32,     // right of the node's text
};
using THitTests = unsigned;

// Image and state indices of the legend pictures (the text holder's image list).
enum TzkLegendImage {
  liGroupExpanded = 0,
  liGroupCollapsed = 1,
  liChecked = 2,
  liUnchecked = 3,
  liLayer = 4,
  liMixed = 5,
  liRoot = 10,
};

// The tree widget of the legend: it draws each node's state picture left of its picture and hands
// mouse, drag and drop events to the legend.
class TzkLegendTree : public QTreeWidget {
  Q_OBJECT
public:
  TzkLegendTree(QWidget *Owner, TzkLegend *Legend);

  // Hit test at a point of the viewport.
  THitTests HitTest(const QPoint &pos) const;
  // The rectangles of a node's state picture and picture, in viewport coordinates (empty when
  // the node is not shown).
  QRect StateIconRect(const QTreeWidgetItem *node) const;
  QRect IconRect(const QTreeWidgetItem *node) const;

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dragMoveEvent(QDragMoveEvent *event) override;
  void dropEvent(QDropEvent *event) override;

private:
  void keepSelectionToSiblings();

  TzkLegend *FLegend;
  bool FbSelecting = false;
};

class TzkLegend : public QObject {
  Q_OBJECT
public:
  // Builds the legend and its tree on Owner (the main window's legend panel) and hands the tree
  // and this object to the definitions object. The root node is made by TzkDefsWindows::TreeSetInitial.
  TzkLegend(QWidget *Owner, TzkDefs *Defs);
  ~TzkLegend() override;

  QTreeWidget *Tree() const { return FTree; }
  // The project service of this table of contents: project files and the recently used list.
  TzkProject *Project() const { return FProject.get(); }
  TzkDefs *Defs() const { return FDefs; }
  MIRVALO_PROPERTY(TzkLegendLevel, Level, FLevel)
  bool CopyRightLayerExists() const { return FbCopyRightLayerExists; }
  TzkLayerBackgrounds &LayerBackgrounds() { return FLayerBackgrounds; }
  QMenu *PopUpMenu() const { return FPopUpMenu; }
  THitTests TreeHit() const { return FTreeHit; }

  // ---- nodes
  // The layer a node holds, null for a group (and for a node whose layer is gone).
  static TGIS_Layer *NodeLayer(const QTreeWidgetItem *node);
  static void NodeLayerSet(QTreeWidgetItem *node, TGIS_Layer *layer);
  // The web map service sub-layer a child node of the service's node holds, else null (also once
  // the service is gone or no longer lists it). Such a node holds no layer; its tick is the
  // sub-layer's.
  static TGIS_LayerWMSSubLayer *NodeSubLayer(const QTreeWidgetItem *node);
  static void NodeSubLayerSet(QTreeWidgetItem *node, TGIS_LayerWMSSubLayer *sub);
  // The node's check-state picture (liChecked, liUnchecked, liMixed, liRoot, or -1).
  static int NodeStateIndex(const QTreeWidgetItem *node);
  static int NodeImageIndex(const QTreeWidgetItem *node);
  // Marks a node with a picture index until the next TreeRefresh draws its own.
  static void NodeImageIndexSet(QTreeWidgetItem *node, int index);
  // Every node in index order (depth first, as the tree lists them).
  std::vector<QTreeWidgetItem *> Nodes() const;
  QTreeWidgetItem *FirstNode() const;
  // The first node, the initial tree set up through Defs' windows first when the tree is empty;
  // null when there still is none.
  QTreeWidgetItem *RootNode(TzkDefs *Defs);
  // How many nodes of the tree hold the layer.
  int LayerNodeCount(const TGIS_Layer *layer) const;
  // Whether the legend still owns the layer (it is in the tree but not yet in the viewer).
  bool HoldsLayer(const TGIS_Layer *layer) const;

  // ---- overridable operations, in this order
  // Rebuilds the popup menu each time it opens.
  virtual void PopUpMenuPopup();
  // Makes a layer of a file, opens it (its errors reach the caller), captions it with the file
  // name and adds it under ParentNode with the layer form. Null when no layer is made of the file.
  virtual QTreeWidgetItem *AddThemeSingle(const QString &sPath, QTreeWidgetItem *ParentNode);
  // Adds a node that holds Layer: right after ParentNode when that holds a layer, else as the last
  // child of the group ParentNode. The layer becomes inactive. The legend takes over a layer that
  // neither it nor the viewer holds yet. Null for a null layer or node. No refresh.
  virtual QTreeWidgetItem *AddThemeSingle(TGIS_Layer *Layer, QTreeWidgetItem *ParentNode);
  // Whether the registered windows allow closing all themes.
  virtual bool CloseIsPossible();
  // Close(nullptr).
  virtual void Close();
  // Releases the registered windows but frmKeepOpen, closes the tool windows but the GPS window,
  // empties the map and puts the tree back to its root. Does not ask CloseIsPossible.
  virtual void Close(QWidget *frmKeepOpen);
  // Deletes the selected nodes (a group with everything under it; never the root) and frees the
  // layers that no remaining node holds.
  virtual void DeleteThemes();
  // The VAZAVEZA window, made for the call and freed again: its group for all samebyar or the own
  // one (the existing group of that caption, or null), or the window shown modally.
  virtual QTreeWidgetItem *VAZAVEZAAdd(bool bMinBy, bool bRefresh);
  virtual void VAZAVEZAShowForm();

  // Takes a new layer over (see AddThemeSingle with a layer).
  QTreeWidgetItem *AddThemeSingle(std::unique_ptr<TGIS_Layer> Layer, QTreeWidgetItem *ParentNode);
  // Adds each path (a folder, a project, a zip archive or a theme file) under the selected node,
  // else NodeParent (the first node when null), with the progress window, then refreshes; a file
  // that cannot be opened is reported and skipped. A project opens as a group under the selected
  // group. Returns how many were added.
  int AddThemesFromList(const QStringList &lstFiles, QTreeWidgetItem *NodeParent);
  // The add-theme dialog: several files of the kit's readable formats (image catalogues with
  // bImgCat), starting in the data folder with bDataDir or when none was chosen before, else in the
  // last file's folder. Zip archives are unpacked and added; a QGIS project is refused with a
  // message. Refreshes when anything was added.
  void AddTheme(bool bDataDir, bool bImgCat);
  // Adds every file of the kit's readable kinds in the folder tree sDir under ParentNode (the first
  // node when null), one group per folder that yields a theme; a plan export's five grazing-land
  // files are split per season ("Hela året", "Per årstid"). Files that do not open are skipped.
  // An empty sDir asks for the folder (the last one chosen is offered). Returns the folder's node
  // or null; refreshes.
  // With bShowSplash the progress window shows each folder and its quit request stops the scan;
  // a plan export of one known sameby also gets that sameby's border, and the map zooms to it.
  QTreeWidgetItem *AddThemesDirectory(const QString &sDir, QTreeWidgetItem *ParentNode, bool bShowSplash);
  // Unpacks the archive into its ".zkUnZip" folder beside it (an entry that would land outside is
  // refused before anything is written) and adds that folder's themes.
  void AddThemeFromZip(const QString &ZipFile, QTreeWidgetItem *ParentNode);
  // ---- collections, each added as one group of inactive layers (no refresh but as said)
  // An image catalogue: the raster files a dBASE table lists in its field "Image" (path variables
  // expanded; a path that is not absolute is looked for in the catalogue's folder), each one that
  // exists as a layer under the group thm.Name(), the last child of ParentNode. The catalogue's
  // ".ini" gives every image its display settings, else the theme does (AssignLayerProp). A
  // shapefile of the same name beside it is read as a shapefile catalogue instead. Nothing for a
  // missing file; an unreadable table ends the reading. Returns the group, null when none was made.
  QTreeWidgetItem *AddThemeFromImgCatalog(const TzkTheme &thm, QTreeWidgetItem *ParentNode);
  // The same from the shapefile beside thm.FN(), whose records may also carry the scale range
  // ("ScaleMin", "ScaleMax": denominators, 0 or less for none); the group goes under ParentNode's
  // parent when ParentNode holds a layer. An image that fails is skipped; the map is refreshed
  // after every 65 images and after a failure.
  QTreeWidgetItem *AddThemeFromImgCatalogShp(const TzkTheme &thm, QTreeWidgetItem *ParentNode);
  // The feature classes of a personal geodatabase (both table layouts) under the group
  // theme.Name(), the last child of ParentNode. A file that is no geodatabase is told
  // ("Känner ej igen datakällan: %s"); one the driver cannot read ends the reading silently.
  QTreeWidgetItem *AddThemeFromPersonalGdb(const TzkTheme &theme, QTreeWidgetItem *ParentNode);
  // The window "Skapa tema från SQLite databas", modal; on OK its themes, inactive, under the
  // group named by the database's file name: the first node of that text (ignoring letter case),
  // else a new last child of the first node. Refreshes. Returns the group, null when cancelled.
  QTreeWidgetItem *AddThemeSQLite();
  // A theme record's display settings on a layer: its scale range (denominators), a vector
  // layer's query and label field, a raster's transparent grey levels ("0,255"; one that is no
  // level 0..255 is skipped and told once per list), then its settings file (TzkDefs).
  void AssignLayerProp(const TzkTheme &theme, TGIS_Layer *lay);

  // The overview map of Sweden ("Sverigekarta", last under the root) in the viewer's reference
  // system, from the data folder; nothing when its file is missing; the existing node when there
  // is one.
  QTreeWidgetItem *AddSverige(bool bRefresh);
  // The extensions a folder scan takes: the kit's vector and raster formats (upper-cased) and ".PDF".
  static QStringList AcceptedExtensions();
  // The layer the kit makes of a file (a ".tif" with an ".ovr" beside it and a ".pdf" through the
  // GDAL reader), unopened; null for a kind it does not know.
  static std::unique_ptr<TGIS_Layer> LayerOfFile(const QString &sPath);
  // A path from a user or a file names a file on this computer: a GDAL virtual path, connection
  // text or address throws Exception with the text below, before anything is opened.
  static void CheckLocalPath(const QString &sPath);
  static QString TxtNotALocalFile();

  // ---- prepared themes and web map services
  // Puts an opened layer next to the selection (after a service whose sub-layer node is
  // selected, last in a selected group), selected; a web map service keeps its own active state,
  // any other layer becomes active. Refreshes, then adds one node per sub-layer of a service
  // (not the first when the service skips it) and refreshes again. Null for a null layer.
  QTreeWidgetItem *AddThemeMiscLayer(std::unique_ptr<TGIS_Layer> lay);
  // Asks for a service address and adds that service; cancel does nothing.
  void AddThemeWMS();
  // The fixed public services, each opened and put in with AddThemeMiscLayer.
  void AddThemeWMSVMI();
  void AddThemeWMSLSTRiks();
  void AddThemeWMSFornsok();
  void AddThemeWMSMiljoDataPortalen();
  void AddThemeWMSNatura2000();
  void AddThemeWMSLSTKvalFakt();
  void AddThemeWMSLSTMiljoKvalitetsNormer();
  void AddThemeWMSLSTMiljoProblem();
  void AddThemeWMSLSTRiskBedomningar();
  void AddThemeWMSLSTStatusKlassningar();
  void AddThemeWMSLSTMiljoData();
  void AddThemeWMSLSTVindbrukskollen();
  void AddThemeWMSSKSBiotopSkydd();
  void AddThemeWMSSKSSumpskogar();
  void AddThemeWMSSKSNyckelbiotoper();
  void AddThemeWMSSKSNyckelbiotoperSkogsbruk();
  void AddThemeWMSSKSNVAvtal();
  void AddThemeWMSSKSAvvAnmal();
  void AddThemeWMSSKSAvvUtford();
  void AddThemeWMSSKSSkogOchHistoria();
  void AddThemeWMSSKSNaturVarden();
  void AddThemeWMSVidezizozaRenskotselomradet();
  void AddThemeWMSNorgeReinDrift();
  void AddThemeWMSNorgeTopo();
  void AddThemeWMSOpenStreetMap();
  // The open street map tile layer the backgrounds use, made and not opened. Throws when none of
  // its tile servers is set.
  std::unique_ptr<TGIS_Layer> AddThemeWebTilesOpenStreetMap();
  // Shows or removes the property-map overlay (over lines, under points); it needs the ArcGIS login.
  void AddThemeWMSVidezizozaFastLM();
  void AddThemeWMSVidezizozaTopoLM() { FLayerBackgrounds.AddTheme(lbtVidezizozaTopoWeb); }
  void AddThemeWMSVidezizozaNone() { FLayerBackgrounds.AddTheme(lbtNone); }
  // The geological survey's services, in SWEREF 99 TM, without their root sub-layer.
  void AddThemeWMSSGUBerg();
  void AddThemeWMSSGUFysik();
  void AddThemeWMSSGUGV();
  void AddThemeWMSSGUJordart();
  void AddThemeWMSSGUMarin();
  void AddThemeWMSSGUMinInfo();
  // The user's own map services: the window "Mina karttjänster", then the chosen services under
  // the group of that name. Services that do not open are named together once.
  void MapServices();
  void MapServicesClick(QObject *Sender) { (void)Sender; MapServices(); }
  // The grazing-land division of all samebyar from the newest SameByar.* folder, once: the kinds
  // of area, and the key and core areas and grazing tracts per season.
  void AddBetesLandsIndelning(bool bRefresh);
  // The borders of all samebyar ("Samebyar"), once.
  void AddByaGranser(bool bRefresh);
  // The raster of the version that fits the user's reference system, inactive, as the last
  // child of NodeParent; null when neither file is there. sDir ends with a path delimiter.
  TGIS_Layer *AddImg4CS(QTreeWidgetItem *NodeParent, const QString &sDir, const QString &sFNRT90, const QString &sFNSR99,
                        const QString &sCaption, int iBRT90, int iBSR99);

  // A new group "Ny grupp" under the selected node (its parent when it holds a layer), or under
  // the first node; it is selected and its text opened for editing.
  QTreeWidgetItem *AddGroup();
  // Deletes every node whose layer has this path (file names compared without regard to case),
  // one at a time; stops when a node is left in place.
  void DeleteFromLegend(const QString &Path);

  // Brings the viewer in step with the tree: hands it the tree's new layers with a unique name,
  // writes node texts into captions, draws the layers in tree order (a node higher up is drawn
  // above) and keeps the visible extent, except for the first layer of an empty map (then the
  // whole map, or the current sameby's border when the tree holds it). Errors of layers that
  // cannot be shown are collected and told once; the tree keeps them.
  void Refresh();
  // Hands the tree's new layers to the viewer; true when the viewer was empty as they came.
  bool Refresh1();
  // Drawing order, captions, legend visibility, the attribution flag and the extent.
  void Refresh2(bool bFullExtent);
  // Drawing order, bottom up: backgrounds, web tiles, plain rasters, web map services,
  // polygons, lines, the property-map overlay, points, then unranked layers; layers with
  // CachedPaint before the others.
  void RefreshAutoSort();
  // Whether the kit's legend lists the layer: active and with a legend switch in its style.
  static bool ShowLayerInLegend(const TGIS_Layer *lay);

  // ---- extents, in the system of the viewer that shows the layer (the empty extent when none)
  // A vector layer with a scope or queries: the shapes its sections select; else its extent.
  TGIS_Extent LayerExtent(TGIS_Layer *lay) const;
  TGIS_Extent GroupExtent(QTreeWidgetItem *GroupNode) const;
  // The selected layers and groups.
  TGIS_Extent SelectedExtent() const;
  // Zooms to the selected themes; nothing when they have no extent.
  void SelectedThemesScaleClick(QObject *Sender = nullptr);
  // Zooms to the whole map when the viewer has not been zoomed yet (XMin or YMax exactly 0).
  void RefreshExtent();
  void FullExtent();
  // The map attribution text, centred at the bottom of the page, while a licensed background
  // layer is shown.
  void CopyRightShow(int PageWidth, int PageHeight, QPainter &Canvas) const;
  // The property-map overlay that the viewer holds while it is shown, else null.
  TGIS_Layer *LayerWMSVidezizozaFastLM() const { return FLayerWMSVidezizozaFastLM.Layer(); }
  void SetLayerWMSVidezizozaFastLM(TGIS_Layer *Value) { FLayerWMSVidezizozaFastLM = TGIS_LayerHandle(Value); }
  // Pictures and check states of every node.
  void TreeRefresh();

  // ---- tree events
  void TreeMouseDown(Qt::MouseButton Button, const QPoint &pos);
  void TreeMouseUp(Qt::MouseButton Button, const QPoint &pos);
  void TreeCollapsed(QTreeWidgetItem *node);
  void TreeExpanded(QTreeWidgetItem *node);
  bool TreeDragOver(QObject *Source) const;
  void TreeDragDrop(const QPoint &pos);
  // A double click opens the theme properties of the selected layer.
  void TreeDblClick();

  // ---- projects, through the legend's project service
  // Only when CloseIsPossible agrees: asks for a file and replaces the map with it; cancelled or
  // not, the tree and the map are refreshed and shown again.
  void ProjectOpen();
  // Asks for a file and adds its items under the selected group.
  void ProjectOpenGroup();
  // Saves under the project's file name, else asks for one.
  void ProjectSave();
  void ProjectSaveAs();
  // Saves the selected group alone.
  void ProjectSaveAsGroup();
  void ProjectSaveAsInstallation();
  // The window that changes a layer file's reference system, modal.
  void LayerRefSysForm();
  // The special theme-properties window for the selected node's layer, modal; afterwards the
  // node takes the layer's caption, the kit's legend lists it or not, and the map is refreshed.
  // Nothing for a group.
  void ThemeProperties();
  // Puts the home area on the map and zooms to the community's polygons.
  void HomeROI();

  // ---- saving a theme and the map
  // The theme save-as window for laySrc (null: the selected node's layer; nothing without one),
  // with the layers of every selected node, in selection order, as the further themes; modal.
  void SaveAsLayer(TGIS_Layer *laySrc);
  void SaveAsLayerClick(QObject *Sender = nullptr) {
    (void)Sender;
    SaveAsLayer(nullptr);
  }
  // Asks for a KML file and saves what the map shows of its vector layers into it.
  void SaveAsKML();
  // Asks for a raster file and renders the visible map into it at the viewer's size (its web maps
  // waited for, within a limit); repaints the map.
  void SaveAsImage();
  // Asks for a spreadsheet file and writes the layer's attribute table into a new sheet of it
  // (named after the caption, numbered while taken), with each shape's area and length; the other
  // sheets of an existing workbook stay as they are. Failures are told and nothing is written.
  // The finished file opens in the desktop's spreadsheet program. Nothing for null.
  void SaveAsXLS(TGIS_LayerVector *lay);
  // The writing itself, without dialog or messages: the sheet of lay into the workbook sPath.
  // Throws Exception; an existing workbook is then left as it was.
  static void SaveAsXLSFile(TGIS_LayerVector *lay, const QString &sPath);

  // ---- commands on the selected themes (the popup menu)
  // Toggles every selected vector layer, and those under selected groups, between its colours
  // and grey; repaints the map.
  void SelectedThemesAsGrayScaleClick(QObject *Sender = nullptr);
  // Asks for a display-settings file and applies it to every selected layer.
  void LayerPropOpen();
  // Writes every selected layer's display settings beside its data.
  void LayerPropSave();
  // Builds the spatial index (path + ".rtree") of every selected vector layer and of every
  // vector layer under a selected group, through all sub-groups; layer-definition texts are skipped.
  // A layer without a file, or whose index cannot be written, is left without one; those are named
  // together in one message after the others are done.
  void LayerRTree();
  static QString TxtIndexNotBuilt();
  static QString TxtIndexNoFile();
  static QString TxtIndexNotWritten();

  // ---- tool windows (made on first use)
  TfrmGPS *GPSImpExp() const;
  TfrmMeasure *Measure();
  TfrmImgGeoRef *ImgGeoRef();
  void ImgGeoRefRefresh();
  TfrmFeatureSelection *FeatureSelectionForm();
  void GPSImpExpClick(QObject *Sender);
  bool GPSImpExpSelectWP(const TGIS_Point &Pnt);
  void GPSCollarLayer(const QStringList &lstFiles);
  void GPSImportFromHomePageDownLoad();
  void TimeSerie();
  TzkTimeSerie *TimeSerieObject() const;
  bool SameByarFormVisible() const;
  void SetSameByarFormVisible(bool Value);
  // The tool windows that exist now.
  std::vector<QWidget *> ToolWindows() const;
  // The parent of the tool windows: the widget the legend lives on, so that they stay above its
  // window.
  QWidget *ToolWindowOwner() const;
  // An error that the next refresh names together with its own.
  void RefreshErrorAdd(const QString &sError) { FlstRefreshErrors << sError; }

protected:
  // Whether the node places its layer in the drawing order. A layer that several nodes hold is
  // placed by the highest of them that does, else by its highest node.
  virtual bool NodeOrdersLayer(const QTreeWidgetItem *Node) const;
  // The node that places each layer of the tree, by that rule.
  std::unordered_map<const TGIS_Layer *, const QTreeWidgetItem *> PlacingNodes() const;
  // Why a drop may not put the node under NewParent (null: the top level), or empty when it may.
  virtual QString NodeMoveRefused(const QTreeWidgetItem *Node, const QTreeWidgetItem *NewParent) const;
  // A sub-layer of a web map service takes no other node; "%1" the sub-layer's text.
  static QString TxtSubLayerNoTarget();
  // Adds an entry to the popup menu. An exception of the command is shown as an error message
  // with OK, as the main window's commands do, so that it never leaves the menu's signal.
  QAction *PopUpEntryAdd(const QString &Caption, const QString &Name, std::function<void()> Run);
  // Sets every layer under a group, through all sub-groups, active or not.
  void GroupCheck(QTreeWidgetItem *node, bool bActive);
  // Frees a layer: out of the viewer, which frees it there, or out of the legend.
  void LayerFree(TGIS_Layer *layer);

  TzkDefs *FDefs;
  QTreeWidget *FTree = nullptr;
  TzkLayerBackgrounds FLayerBackgrounds{this};

private:
  void notifyOpenWindows();
  // One child node per sub-layer of a web map service layer's node.
  void subLayerNodes(QTreeWidgetItem *node);
  void addThemeWMSSGU(const char *sPath, const QString &sCaption);
  // The services chosen in the window "Mina karttjänster", under the group Caption.
  void mapServicesAdd(const QString &Caption, const TzkMapServices &Chosen);
  // ParentOf gives the node the folder's node hangs under, made on first need.
  QTreeWidgetItem *scanFolder(const QString &sDir, const std::function<QTreeWidgetItem *()> &ParentOf, TzkThemeScan &scan);
  void seasonSplit(QTreeWidgetItem *N, const std::vector<QTreeWidgetItem *> &typeNodes, TzkThemeScan &scan);

  QPointer<QTreeWidget> FTreeAlive;
  TzkLegendLevel FLevel = llStandard;
  QPointer<TfrmGPS> FGPSImpExp;
  QPointer<TfrmMeasure> FMeasure;
  QPointer<TfrmImgGeoRef> FImgGeoRef;
  QPointer<TfrmGPSCollarLayers> FfrmGPSCollar;
  QPointer<TfrmFeatureSelection> FfrmFeatureSelection;
  bool FbCopyRightLayerExists = false;
  TGIS_LayerHandle FLayerWMSVidezizozaFastLM;  // the viewer's
  THitTests FTreeHit = htNowhere;
  QMenu *FPopUpMenu = nullptr;
  QPointer<TzkTimeSerie> FTimeSerie;
  QPointer<TfrmSameByar> FfrmSameByar;
  // Layers of the tree that the viewer does not hold yet.
  std::vector<std::unique_ptr<TGIS_Layer>> FLayersHeld;
  // Errors of the running refresh, told once at its end.
  QStringList FlstRefreshErrors;
  // Held layers the map refused and the user was told of: told again only once the layer joined
  // the map or was added anew. A freed layer's entry matches no layer.
  std::vector<TGIS_LayerHandle> FLayersRefusalTold;
  // Transparent grey-level lists of themes already told to be faulty.
  QStringList FlstTransparentReported;
  void refreshErrorsShow();
  std::unique_ptr<TzkProject> FProject;
  std::unique_ptr<TzkLegendSteps> FLegendSteps;
};

// The viewer's layer list in drawing order (the first is painted first, at the bottom).
class TMyLayerList {
public:
  explicit TMyLayerList(TGIS_ViewerBase &Viewer) : FViewer(Viewer) {}
  // Layers with CachedPaint first, then higher tags first; equal ones keep their order.
  void Sort();
  // Negative when Left is painted before Right.
  static int Compare(const TGIS_Layer *Left, const TGIS_Layer *Right);

private:
  TGIS_ViewerBase &FViewer;
};
