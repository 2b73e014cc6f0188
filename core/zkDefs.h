#pragma once
// The program-wide definitions object: the product's settings keys and typed access to them, the
// user's settings, the shared objects every subsystem uses, and non-owning references to the main
// window's viewer, tree, panels and callbacks, so that no subsystem needs the main window itself.
// Each program derives its own class (the map program the plan definitions, the file fetcher its own).
#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"
#include "kit/GisTypes.h"
#include "platform/Property.h"

#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QWidget;
class TGIS_CSCoordinateSystem;
class TGIS_DataSet;
class TGIS_Layer;
class TGIS_Shape;
class TGIS_ViewerBase;
class QTreeWidgetItem;
class TGIS_ViewerWnd;
class TRegistry;
class TzkControlsTexts;
class TzkCoordinateSystem;
class TzkDefs;
class TzkEnvM;
class TzkForms;
class TzkLanguage;
class TzkProjectMyClasses;
class TzkROI;
class TzkSplash;
class TzkLegendSteps;
class TzkMapTool;
struct TGIS_LayerPixelSubFormat;

enum TWinVersion {
  wvUnknown, wvWin95, wvWin98, wvWin98SE, wvWinNT, wvWinME, wvWin2000, wvWinXP, wvWinVista,
  wvWinSvr2003, wvWinSvr2008, wvWin7, wvWin8, wvWin10
};

enum TzkZoomMode : int { zmNone = 0, zmDrag = 1, zmRectangle = 2 };

enum TzkInvTyp : int { itNone, itSkog, itMyrFjall, itLav };
// Display names of the inventory kinds, in the order of TzkInvTyp.
extern const std::array<QString, 4> TzkInvTypNames;

enum TzkLayerBackgroundType : int {
  lbtNone, lbtVidezizozaTopoWeb, lbtVidezizozaOrtoFarg, lbtVidezizozaFastighet, lbtLMTopoWeb,
  lbtGoogleMap, lbtGoogleSatellite, lbtOpenStreetMap, lbtLMHistOrto60
};

using TMapGridVisibleGetEvent = std::function<bool()>;
using TShapeSelectedGetEvent = std::function<TGIS_Shape *()>;
using TShapeSelectedSetEvent = std::function<void(TGIS_Shape *ShapeSelected)>;
// The digitiser's message event.
using TzkShowMsg = std::function<void(const QString &)>;

// One kit style section per grazing-land type: references into the section list of the layer
// given to AppDefinedParamsInitiate, which owns them and must outlive their use.
using TzkAppDefinedArrParams = std::vector<TGIS_ParamsSectionVector *>;

// Base of the plan modules' layer classes.
class TzkLayer : public TGIS_LayerVector {
public:
  // The layer's class name, as project files store it for module layers.
  virtual QString ClassName() const { return QStringLiteral("TzkLayer"); }
  // The sameby a project entry records for the layer, which the module's FindLayer gets back when
  // the project is read; empty for none.
  virtual QString ProjectSameBy() const { return {}; }
  virtual void LayerParamsClear() {}
  virtual void LayerParamsBuild() {}
};

// Makers of the windows the definitions object holds (screen-recording window, progress window,
// window registry; core/widgets: zkCoreWidgetsInstall). The program fills them in before it builds
// the definitions object; each window is made on first use, and a maker that is needed and not set
// throws (core/zkHooks.h).
struct TzkDefsHooks {
  // The windows below are made among Owner's windows (TzkDefs::SetWindows), which free them.
  std::function<QWidget *(TzkDefs *Owner)> VideoFramesCreate;
  std::function<void(QWidget *)> VideoFramesShowModal;
  // The program's progress window.
  std::function<TzkSplash *(TzkDefs *Owner)> SplashCreate;
  // The window registry of a program that keeps its own (TzkDefs::SetFormsOwn).
  std::function<std::shared_ptr<TzkForms>(TzkDefs *Owner)> FormsCreate;
  // Whether a top-level window of this class (MyMainFormName) is shown.
  std::function<bool(const QString &ClassName)> MainFormVisible;

  // The names of the hooks that are not set.
  QStringList Missing() const;
};
TzkDefsHooks &zkDefsHooks();

// While one lives on the calling thread, ExportToImage collects its warnings about missing web
// maps; when the outermost one ends, a single warning gives the number of pictures concerned and
// each web map's reason once. For runs that make many pictures (reports), so that the user is not
// asked once per picture.
class TzkExportImageWarnings {
public:
  TzkExportImageWarnings();
  ~TzkExportImageWarnings();
  Q_DISABLE_COPY(TzkExportImageWarnings)
  // The collecting batch of the calling thread, or null.
  static TzkExportImageWarnings *Current();
  // One picture's "web map: reason" lines.
  void Add(const QStringList &missing);

private:
  TzkExportImageWarnings *FOuter;
  int FPictures = 0;
  QStringList FLines;
};

class TzkDefs : public QObject {
  Q_OBJECT
protected:
  // Only a program's own definitions class constructs one; Lang becomes owned.
  TzkDefs(QObject *Owner, const QString &sAppString, TzkLanguage *Lang);

public:
  ~TzkDefs() override;
  Q_DISABLE_COPY(TzkDefs)

  // Settings keys under the current user's hive.
  QString KeyApp() const;
  QString KeyAppSettings() const;
  QString KeyAppForms() const;
  QString KeyAppMainForm() const;
  QString KeyAppExport() const;
  QString KeyAppSettingsForm() const;

  // Typed access: each opens its own settings object. Reading never creates the key; a Boolean is
  // stored as an integer (non-zero is True); an empty stored text reads as the default. Writing
  // creates the key; when it cannot be opened nothing is written. A value of another type throws.
  bool ValueGet(const QString &sKey, const QString &sValue, bool bDefault) const;
  int ValueGet(const QString &sKey, const QString &sValue, int iDefault) const;
  QString ValueGet(const QString &sKey, const QString &sValue, const QString &sDefault) const;
  QString ValueGet(const QString &sKey, const QString &sValue, const char *sDefault) const {
    return ValueGet(sKey, sValue, QString::fromUtf8(sDefault));
  }
  void ValueSet(const QString &sKey, const QString &sValue, bool bBool) const;
  void ValueSet(const QString &sKey, const QString &sValue, const QString &sString) const;
  void ValueSet(const QString &sKey, const QString &sValue, const char *sString) const {
    ValueSet(sKey, sValue, QString::fromUtf8(sString));
  }
  void ValueSet(const QString &sKey, const QString &sValue, int iInteger) const;

  // Settings: read from the store on every access unless cached.
  virtual bool CopyRightMapsShow();  // cached
  virtual void SetCopyRightMapsShow(bool Value);
  virtual QString CopyRightMapsText() const;
  // The attribution text of a fresh installation.
  static QString CopyRightMapsTextDefault();
  virtual void SetCopyRightMapsText(const QString &Value);
  virtual QString DTM();  // folder fallbacks with the folders
  virtual void SetDTM(const QString &Value);
  virtual QString ExportDir();
  virtual void SetExportDir(const QString &Value);
  virtual QString PathvAzaVezaLstGIS();
  virtual QString UserName() const;
  virtual void SetUserName(const QString &Value);

  bool Is3DSupported() const;
  void SetIs3DSupported(bool Value);
  int RefSysEPSG();  // cached
  void SetRefSysEPSG(int Value);
  bool UseGoogleMaps() const;
  void SetUseGoogleMaps(bool Value);
  bool UseVidezizozaWMS() const;
  void SetUseVidezizozaWMS(bool Value);
  bool UseOSM() const;
  void SetUseOSM(bool Value);
  bool UseLMTopoWeb() const;
  void SetUseLMTopoWeb(bool Value);
  bool UseLMHistorto60() const;
  void SetUseLMHistorto60(bool Value);
  QString VCLStyle() const;
  void SetVCLStyle(const QString &Value);
  // A PEM file of the certificate authority that signed the sameby's own plan server and file
  // server, trusted for those two besides the system's roots; empty when none.
  QString HostCAFile() const;
  void SetHostCAFile(const QString &Value);
  int ZFact() const;
  void SetZFact(int Value);
  TzkZoomMode ZoomMode();  // cached
  void SetZoomMode(TzkZoomMode Value);
  // Access token of the national land survey's map services, kept with the secrets; never logged
  // or shown. Without one of the user's own it is the published default. A token an older build
  // left in the plain settings moves among the secrets when read.
  QString LMApiToken() const;
  // An empty value removes the user's own token: the default applies again.
  void SetLMApiToken(const QString &Value);
  static QString LMApiTokenName() { return QStringLiteral("LMApiToken"); }
  static QString LMApiTokenDefault() { return QStringLiteral("0a1c3e5f7a9c0e2f4a6c8e0f2a4c6e8"); }
  // A token is a path segment of the services' addresses: letters, digits and dashes only.
  static bool LMApiTokenIsValid(const QString &Value);

  // Plan-definition hooks; the plan program overrides them.
  virtual bool AppDefinedParamsAssign(TGIS_LayerVector *LayerVector);
  virtual void AppDefinedParamsInitiate(TGIS_LayerVector *LayerVector);
  // ---- layer display settings (zkDefsLayerProps.cpp)
  // Applies a display-settings file (empty: the layer's own, path + ".ini" or the path with the
  // extension ".ini"); false when there is none. A point layer with the field "TimeStamp" first
  // gets a circle marker of a random colour (and true), so that each collar's track differs.
  virtual bool AssignLayerProp(const QString &sPath, TGIS_Layer *lay);
  // Saves the layer's look into its own settings file; false on any failure.
  bool ParamsSave(TGIS_Layer *lay);
  // The file ParamsSave writes: a layer-set's source with "." + layer + ".ini", else path + ".ini".
  static QString ParamsFileName(const TGIS_Layer *lay);
  // Brings short-form transparent-zone colours ("$RRGGBB") of a settings file to the long form
  // ("$FFBBGGRR"); true when the file changed.
  static bool ParamsTransparentZonesLongForm(const QString &sFileName);
  // Writes a raster layer's transparent zones into the "Pixel.TransparentZone<n>" lines of its
  // settings file, each section's lines from that section's zones.
  static void ParamsTransparentZonesFix(const TGIS_Layer *l, const QString &sFileName);
  // The national topographic web map (WMTS), opened; the caller owns it. Throws Exception when
  // the setting LMApiToken is empty or the service cannot be opened (the message never holds
  // the token).
  std::unique_ptr<TGIS_Layer> LMTopoWebLayer() const;
  // Its layer-definition text for a token, on the server of the setting HostLMApi (host).
  static QString LMTopoWebDefinition(const QString &token, const QString &host);
  // The opaque grey of a colour's luminance.
  static TGIS_Color ColorAsGray(const TGIS_Color &c);
  // Toggles a vector layer between its own colours and grey (its own kept in the instance's
  // temporary folder meanwhile).
  void ColorLayerAsGray(TGIS_LayerVector *l);
  // ---- end of layer display settings
  // ---- shapes, extents and image export (zkDefsShapes.cpp)
  // The system a shape's points are in: its layer's own, else that of its layer's viewer, else
  // (and for a shape of no layer) that of the main viewer; null when there is none.
  std::shared_ptr<TGIS_CSCoordinateSystem> ShapeCS(const TGIS_Shape *shp) const;
  // The shape within the main viewer's visible extent (taken into the shape's system): with
  // bDoClip the intersection, without it a copy of the whole shape; null when it lies wholly
  // outside or there is no main viewer. The caller owns the result.
  std::unique_ptr<TGIS_Shape> Clip2Viewer(const TGIS_Shape *ShpMaster, bool bDoClip) const;
  // ShpDst gets ShpSrc's parts and points, transformed when the two shapes' systems differ
  // (ShapeCS); its fields stay. Throws EGIS_CSException when a point cannot be transformed,
  // and ShpDst is then left as it was.
  void CopyGeometry(const TGIS_Shape *ShpSrc, TGIS_Shape *ShpDst) const;
  // Transforms a shape of no layer in place from csSrc into csDst and returns it; a layer's own
  // shape, a null shape or system and two same systems change nothing. Throws EGIS_CSException
  // (the shape unchanged) when a point cannot be transformed.
  static TGIS_Shape *ProjectShape(TGIS_Shape *Shp, const TGIS_CSCoordinateSystem *csSrc,
                                  const TGIS_CSCoordinateSystem *csDst);
  // The shape's point nearest to _ptg when closer than _prec, else _ptg; _dist receives the
  // smallest distance found (1.7e308 for no shape or an empty one).
  static TGIS_Point SnapPoint(const TGIS_Shape *Shp, const TGIS_Point &_ptg, double _prec, double &_dist);
  // Grown on every side by dFactor times the larger of width and height (shrunk when negative).
  static TGIS_Extent ExtentExpand(const TGIS_Extent &Ext, double dFactor);
  // The extent spanned by two corners, as by a press and a release.
  static TGIS_Extent ExtentSpanned(const TGIS_Point &A, const TGIS_Point &B);
  // Renders Viewer's map over Ext into the georeferenced raster sPath (its world file and, with
  // a system, its .prj beside it) of iWidth x iHeight square pixels: the extent grows on the
  // right or top to match. iCompression is the JPEG quality or the PNG level. A path without a
  // folder does nothing. The file is replaced only once the new one is written whole; failures
  // throw (EGIS_Exception, Exception) and leave any earlier file as it was.
  // When web maps could not fetch everything in time, the picture is still written and the user
  // is warned (once per picture, or once per batch, see TzkExportImageWarnings).
  void ExportToImage(const TGIS_ViewerBase *Viewer, const TGIS_Extent &Ext, int iWidth, int iHeight,
                     int iCompression, int iDPI, const QString &sPath);
  // Switch the base-map flag of the main viewer's layers off (remembering them) and back on.
  void BaseMapBackup();
  void BaseMapRestore();
  // How a raster of the extension is written: RGB, no grey scale, compression by extension,
  // level iCompression.
  static TGIS_LayerPixelSubFormat LayerPixelSubFormat(const QString &sExt, int iCompression);
  // A point vector layer with the fields "Namn", "Yta" and "BetesTyp"; false for null.
  static bool LayerIsInvPunkt(const TGIS_Layer *lay);
  // The inventory kind from the field "InvTyp" (itSkog without the field or for a value that is
  // no number; an empty value is itNone on a new shape, itSkog on a saved one); itNone for null.
  static TzkInvTyp InvTyp(const TGIS_Shape *shp);
  // Set by the legend so that shape services refresh it without core knowing its class.
  std::function<void()> OnLegendRefresh;
  // ---- end of shapes, extents and image export
  virtual QString ExeFileName() const = 0;
  virtual QString ExeFileNamePrev() const;
  virtual QString MyMainFormName() const = 0;

  // Shared objects made on first use.
  TzkSplash *SplashForm();
  void VideoFramesFormCreate();
  void VideoFramesFormShow();
  void VideoFramesFormClose() {}
  QWidget *VideoFramesForm() const { return FfrmVideoFrames; }

  // Read-only properties over fields.
  QString AppString() const { return FsAppString; }
  TzkControlsTexts *zkControls() const { return FControls.get(); }
  TzkEnvM *Env() const { return FEnv.get(); }
  TzkCoordinateSystem *CoordinateSystems() const { return FCoordinateSystems.get(); }
  // The home area (core/zkROI.h), made on first read.
  TzkROI *HomeROI() const;
  QString InstanceGUID() const { return FsInstanceGUID; }
  TzkLanguage *Language() const { return FLang.get(); }
  TzkProjectMyClasses *MyClasses() const { return FMyClasses.get(); }
  TzkAppDefinedArrParams &AppDefinedArrParams() { return FAppDefinedArrParams; }
  TRegistry *RegAppCurrentUser() const { return FRegAppCurrentUser.get(); }

  // The window registry: the one set with SetForms, else (for a program that keeps its own,
  // SetFormsOwn) the one the widgets side makes on first use.
  TzkForms *Forms() const;
  void SetForms(TzkForms *Value) { FForms = Value; }

  // The widgets side of this object (core/widgets/zkDefsWindows.h): the windows it made for the
  // object (progress window, video frames, the chooser's hidden form) and the main window's parts;
  // freed at the end of this object's destructor.
  QObject *Windows() const { return FWindows.get(); }
  void SetWindows(std::unique_ptr<QObject> Value) { FWindows = std::move(Value); }

  MIRVALO_PROPERTY(QObject *, LegendObject, FLegendObject)
  // The legend's steps for models of earlier folders; null until a legend sets them.
  MIRVALO_PROPERTY(TzkLegendSteps *, LegendSteps, FLegendSteps)
  MIRVALO_PROPERTY(TGIS_DataSet *, GISDataSet, FGISDataSet)
  TGIS_ViewerWnd *ViewerWnd() const { return FViewerWnd; }
  // The main map as the model knows it: layers, extent, scale, drawing, without its widget.
  TGIS_ViewerBase *Viewer() const { return FViewer; }
  // The window and the same object as a map model (the caller holds both types).
  void SetViewer(TGIS_ViewerWnd *Wnd, TGIS_ViewerBase *Base) {
    FViewerWnd = Wnd;
    FViewer = Base;
  }

  TMapGridVisibleGetEvent OnMapGridVisibleGet;
  TShapeSelectedGetEvent OnShapeSelectedGet;
  TShapeSelectedSetEvent OnShapeSelectedSet;
  // The plan module editor that digitises: while set it, not a plan editor, takes the main
  // map's digitising tool's events. The editor sets itself and lets go with null.
  MIRVALO_PROPERTY(TzkMapTool *, DigitTool, FDigitTool)
  // Set by a legend object so that DeleteFromLegend reaches it without core knowing its class.
  std::function<void(const QString &Path)> OnDeleteFromLegend;
  // Set by a legend object: takes over an opened layer, puts it into the table of contents next to
  // the selection and refreshes, so that tools of earlier folders can show what they wrote.
  std::function<void(std::unique_ptr<TGIS_Layer> Layer)> OnAddThemeMiscLayer;
  // Set by a legend object: hangs a plan module's display layers under the group sCaption below
  // NodeParent ("Min by" when null), from the last layer to the first, skipping null entries and
  // layers a map or the legend holds already, active or not as asked; no refresh. With sSubGroup
  // only the first layer hangs in the group and the others in a new child group sSubGroup after
  // it. The legend takes the layers it hangs out of Layers; those left stay the caller's.
  std::function<void(QTreeWidgetItem *NodeParent, const QString &sCaption,
                     std::vector<std::unique_ptr<TGIS_Layer>> &Layers, bool bActive, const QString &sSubGroup)>
      OnAddModuleLayers;
  // Set by a legend object: hangs layers in the nested groups Groups (each found by its text or
  // added) below NodeParent ("Min by" when null, else the tree's first node), in order, each
  // active as paired, skipping null entries and layers a map or the legend holds already; with
  // bExpand the groups are expanded. No refresh. The legend takes the layers it hangs out of
  // Layers; those left stay the caller's.
  std::function<void(QTreeWidgetItem *NodeParent, const QStringList &Groups,
                     std::vector<std::pair<std::unique_ptr<TGIS_Layer>, bool>> &Layers, bool bExpand)>
      OnAddModuleLayersIn;

  // The main map's last pointer move and release as map points, kept by the main window. A map
  // tool takes its point from its event instead.
  TGIS_Point PntLastMove;
  TGIS_Point PntLastUp;

  // Over the main window's state.
  bool MapGridVisible() const;
  TGIS_Shape *ShapeSelected() const;
  void SetShapeSelected(TGIS_Shape *Shape);
  TGIS_Layer *Search4LayerFromPath(const QString &Path, int &iCount) const;
  void DeleteFromLegend(const QString &Path);
  void LegendUpdateSplitters() {}

  // Folders and path variables
  // (DTM, ExportDir and PathvAzaVezaLstGIS are the virtual settings above.) Results are native paths
  // without a trailing delimiter. The temporary folders are private to the user (mode 0700).
  QString TempDir() const;
  QString TempDir4Instance() const;  // created on every call
  void TempDir4InstanceDelete() const;  // with its contents, when the definitions object goes
  QString TempLayerShpDirectory() const;
  QString TempLayerSortedShpDirectory() const;
  QString TempLayerPosDBDirectory() const;
  QString ClipBoardDirFN() const;
  QString ClipBoardShapeFN() const;
  QString MyDocuments() const;
  QString MyPictures() const;
  QString WindowsDir() const;  // "": no such folder here
  // The disc staging folder (setting "CDBurnArea", else the user's data folder + "/Mirvalo/Brännmapp"),
  // created when missing; "" when it cannot be made.
  QString CDBurnArea() const;
  QString MyAppFiles() const;  // created when missing
  void SetMyAppFiles(const QString &Value);
  QString MyAppFiles4Collars() const;
  QString BetesLandsIndelningDir() const;
  // Folder of sFileName + "/" + the latest entry matching its last part (a mask, ignoring case);
  // "" when none matches, then sMissMsg (when given) is shown while the main window is visible.
  QString FindLatestPath(const QString &sFileName, const QString &sMissMsg) const;
  QString InstallDirPgmFiles() const { return QStringLiteral("PgmFiles"); }
  QString InstallDirDataFiles() const { return QStringLiteral("DataFiles"); }
  QString InstallDirProjectFiles() const { return QStringLiteral("ProjectFiles"); }
  QString InstallDirMyAppFiles() const { return QStringLiteral("My") + FsAppString + QStringLiteral("Files"); }

  // Files, zip and date-time; message box and rights
  // (zkDateTime.h: TDateTime; zkZip.h: TzkZipException; zkMessages.h: MessageDlgLocalized and the
  // text scrambler.) Paths are native; a trailing "/" is ignored.

  // Copies a file or a folder with its contents, overwriting; a copy into the source's own folder
  // stays a copy. An existing destination folder receives the source inside it.
  static bool CopyFile(const QString &sSrc, const QString &sDst);
  static void DelTree(const QString &sDir);
  // bUnDo moves the file or folder to the trash instead; when it cannot go there it is kept and
  // the user is told in the message box. True when it is gone (or was never there).
  static bool DelFile(const QString &sFile, bool bUnDo);
  // Moves a file or folder to the user's trash; false when it could not go there (it is left as it
  // was).
  static bool MoveToTrash(const QString &sPath);
  // Size of the first file matching the name (wildcards allowed); 0 when none.
  static qint64 FileSizeByName(const QString &sFileName);
  // A missing file counts as the oldest time.
  static bool IsANewerThanB(const QString &sAFile, const QString &sBFile);
  // Copies every file of the layer's file set into the sub-folder sBackUpDir as name_stamp.ext.
  static bool LayerBackup(TGIS_LayerVector *Lay, const QString &sBackUpDir);
  static void LayerDeleteFiles(const QString &sPath);
  static void LayerDeleteTempFiles(const QString &sPath);
  // The files in the layer's folder with its base name and any extension (ignoring case).
  static QStringList LayerFileSet(const QString &sPath);
  static QString Name2FileName(const QString &Name);
  static QString RTF2PlainText(const QString &sFileName);
  static void ExploreDir(const QString &sDir);
  static QString FieldFromConnectionString(const QString &sFld, const QString &sConnectionString);
  static QString GUIDGetNew();

  // Zip archives; failures throw TzkZipException with the translated text.
  bool ZipDir(const QString &ZipFile, const QString &SrcDir, bool SrcDirMayBeLocked = false);
  bool ZipFileList(const QString &ZipFile, const QStringList &Files);
  // Refuses, before writing anything, an archive with an entry that would land outside DstDir.
  bool UnZip(const QString &ZipFile, const QString &DstDir);

  // Date-time texts "yyyy-MM-dd hh:mm:ss" whatever the locale; 0 is "no date".
  static double StringToDateTime(const QString &Val);
  static double StringToTime(const QString &Val);
  static QString TimeAsString(double DateTime);
  static double NowAsGMT();
  // Conversion by the system's time zone (or the given one), daylight saving of the date included.
  static double TimeGMT2Local(double GMTTime);
  static double TimeLocal2GMT(double LocalTime);
  static QString OutPutTimeStamp();
  static double FindLatestDate(TGIS_Shape *shp, double dtCurrent);
  static double FindLatestDate(TGIS_LayerVector *lay, double dtCurrent);

  // Message box services
  static int SaveOnCancelConfirm();
  // Asks for a number; "," and "." both mark decimals. False on cancel, empty or non-numeric input;
  // a text that is no number is named in an error message and dValue stays. The field opens
  // holding dValue when it is above 0, or 0 too with bShowZero.
  static bool UserInPut(const QString &sHeader, const QString &sCaption, double &dValue, bool bShowZero = false);
  static QString TxtUserInPutNoNumber() { return QStringLiteral("\"%1\" är inget tal."); }
  static TWinVersion WindowsVersion();
  // Administrator rights: whether the user may write the program folder.
  bool IsAdmin(bool &bCanLogInAsAdmin, bool bExplain);
  static bool IsElevated();
  static bool RunAsAdmin(QWidget *hWnd, const QString &FileName, const QStringList &Parameters);
  static QString UserLogonName();
  // Starts the file fetcher from a copy in the temporary folder and closes the main window. When the
  // fetcher is missing, cannot be copied or does not start, the user is told and the window stays.
  void LiveUpdate();
  // The fetcher's program file beside the program; empty, after telling the user, when it is not there.
  QString LiveUpdateProgram();
  static QString TxtLiveUpdateMissing() { return QStringLiteral("Mirvalo uppdatering kan inte starta: filhämtaren %1 saknas i programmappen."); }
  static QString TxtLiveUpdateNotStarted() { return QStringLiteral("Mirvalo uppdatering kunde inte starta filhämtaren %1."); }
  // The main window's close question and its close, set by the main window.
  std::function<bool()> OnMainFormCloseQuery;
  std::function<void()> OnMainFormClose;

protected:
  TzkAppDefinedArrParams FAppDefinedArrParams;
  // A program with a window registry of its own has it made on first use (FormsCreate);
  // FormsRelease frees it with its windows.
  void SetFormsOwn(bool Value) { FbFormsOwn = Value; }
  void FormsRelease();
  // A Boolean setting of KeyAppSettings read from the store once into Kept (Read marks that);
  // writing keeps the value and stores it.
  bool KeptSetting(bool &Kept, bool &Read, const QString &sValue, bool bDefault) const;
  void KeptSettingSet(bool &Kept, bool &Read, const QString &sValue, bool Value) const;

private:
  QString FsInstanceGUID;
  std::unique_ptr<TzkControlsTexts> FControls;
  TzkForms *FForms = nullptr;
  mutable std::shared_ptr<TzkForms> FFormsOwned;
  bool FbFormsOwn = false;
  std::unique_ptr<TzkLanguage> FLang;
  std::unique_ptr<TRegistry> FRegAppCurrentUser;
  QString FsAppString;
  std::unique_ptr<TzkEnvM> FEnv;
  // Made by the widgets side and kept among FWindows.
  TzkSplash *FfrmSplash = nullptr;
  int FiRefSysEPSG = -1;
  std::unique_ptr<TzkCoordinateSystem> FCoordinateSystems;
  mutable std::unique_ptr<TzkROI> FHomeROI;
  TGIS_ViewerWnd *FViewerWnd = nullptr;
  TGIS_ViewerBase *FViewer = nullptr;
  bool FbCopyRightMapsShow = true;
  bool FbCopyRightMapsShowInMem = false;
  TzkZoomMode FZoomMode = zmNone;
  QString FsPathvAzaVeza;
  std::unique_ptr<TzkProjectMyClasses> FMyClasses;
  QObject *FLegendObject = nullptr;
  TzkMapTool *FDigitTool = nullptr;
  TzkLegendSteps *FLegendSteps = nullptr;
  TGIS_DataSet *FGISDataSet = nullptr;
  QWidget *FfrmVideoFrames = nullptr;  // kept among FWindows
  std::unique_ptr<QObject> FWindows;
  std::unique_ptr<std::vector<TGIS_Layer *>> FlstBaseMapLayers;
};

// The program's one definitions object; set at the start of its construction.
extern TzkDefs *zkDefs;

// The program's private temporary folder (the user's own, mode 0700), made on first use; what
// TzkDefs::TempDir gives, also where there is no definitions object. Never the shared temporary
// folder: when it cannot be made private it throws Exception with a Swedish message.
QString zkTempDir();

// The main map window of the program's definitions object; none before it is set.
inline TGIS_ViewerWnd *zkMainViewer() { return zkDefs ? zkDefs->ViewerWnd() : nullptr; }
// The same map for a model: everything of the viewer but its widget.
inline TGIS_ViewerBase *zkMainViewerBase() { return zkDefs ? zkDefs->Viewer() : nullptr; }
