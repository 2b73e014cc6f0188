#pragma once
// The plan editor "Redigera Min renbruksplan": a modeless wizard that leads the user through the
// pages of one edit function (choose a function, pick an object in the map, choose season and
// land type, move or copy, draw a sketch, confirm a deletion). Behind it the plan editor owns the
// edit functions and the editable layers and prepares editing. Every change is one transaction
// of the program's undo history; nothing reaches the files before "&Spara".
#include "core/zkEditStart.h"
#include "core/widgets/zkForms.h"
#include "core/zkHooks.h"
#include "core/zkMapEvents.h"
#include "editing/widgets/zkDigit.h"
#include "plan/widgets/zkEditFunctions.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QToolButton;
class TGIS_Layer;
class TGIS_LayerVector;
class TGIS_Shape;
class TStatusBar;
class TzkEditHistory;
class TzkEditHistoryItem;
class TzkEditLayer;
class TzkEditLayers;
class TzkLayersCheckIntf;
class TzkEditSketch;
class TzkSameByLayers;
class TfrmInvPkt;

// What the plan editor needs of the table of contents, which lives in a later folder; filled in
// by the program at its start. One that is needed and not set throws at its first use.
struct TzkEditHooks {
  // Closes every theme of the legend but keeps the window open.
  std::function<void(QObject *Legend, QWidget *frmKeepOpen)> LegendClose;
  // Adds the chosen sameby's plan to the map.
  std::function<void(QObject *Legend)> LegendAddByn;
  // Writes the whole table of contents to a project file, and replaces it with one; neither
  // changes the user's current project or the list of recent projects.
  std::function<void(QObject *Legend, const QString &sFileName)> ProjectSaveTemp;
  std::function<void(QObject *Legend, const QString &sFileName)> ProjectOpenTemp;

  QStringList Missing() const;
};
TzkEditHooks &zkEditHooks();

// Runs a table check's work while the map lets go of the checked files: when the map holds layers
// the table of contents is saved as "MVProj.mvp" in this run's own temporary folder, the legend is
// closed (every registered window but frmMaster released), Execute runs, and the saved project
// comes back into the table of contents, also when Execute throws. Execute's result.
bool zkLayersCheckWithMapEmptied(QObject *Legend, QWidget *frmMaster, const std::function<bool()> &Execute);

// The sameby's plan layers of the table of contents for an editor: a sameby must be chosen; a kept
// set that still holds is used, else one is filled from "Min by" (after the offer to add the
// sameby's plan when there is none), and OnFilled runs on a newly filled set; the set's sameby
// must be the chosen one. False, after the user was told why, when editing cannot start.
bool zkPlanLayersPrepare(std::unique_ptr<TzkSameByLayers> &Layers, QObject *Leg,
                         const std::function<void(TzkSameByLayers &)> &OnFilled);

// A table check as the editors run it: when required and the user agrees, BeforeRun, then the
// check with the map emptied; a failure shows sFailText followed by the check's log. True when
// editing may go on.
bool zkLayersCheckAsked(TzkLayersCheckIntf &Check, QObject *Legend, QWidget *frmMaster, const QString &sFailText,
                        const std::function<void()> &BeforeRun);

// The status bar of an edit wizard: the edit layer's label, Undo, Redo, Previous, Next (the
// default) and Save in panels 0 to 5, and panel 6 for the messages; the history enables Undo,
// Redo and Save.
struct TzkEditStatusBar {
  QLabel *EditLayer;
  QToolButton *UnDo;
  QToolButton *ReDo;
  QPushButton *Prev;
  QPushButton *Next;
  QPushButton *Save;
};
TzkEditStatusBar zkEditStatusBarBuild(TStatusBar *Bar);

// ---- parts the edit wizards share

// A flat panel used as a button.
QPushButton *zkCommandPanel(QWidget *parent, const char *name, const QString &caption, const QString &hint);
// The recorded state of a shape put back into its layer (nothing for null).
void zkShapePriorRestore(const TGIS_Shape *prior);

// The frame of an edit wizard on Wnd: the button btnFirst and the header panMsg above the page
// control, the status bar below it (without its panels), and the first two pages: the function
// page with its list and the select page.
struct TzkEditWizardFrame {
  QPushButton *First;
  QLabel *Msg;
  QStackedWidget *Pages;
  TStatusBar *Bar;
  QWidget *FunctionPage;
  QListWidget *Functions;
  QWidget *SelectPage;
};
TzkEditWizardFrame zkEditWizardFrameBuild(QWidget *Wnd, const QString &sPagesName);
// A page of the page control, its caption as its window title.
QWidget *zkEditWizardPage(QStackedWidget *Pages, const char *name, const QString &caption);
// The header above the pages: the caption on the function page, else the function, the page's
// place (from 1) and count, and the caption.
QString zkEditWizardHeader(bool bFunctionPage, const QString &sFunc, int iPage, int iCount, const QString &sCaption);
// The map cursor's moving circle shows the snap distance while snapping is on.
void zkSnapCursorApply(bool bActive, double dDist);

// A sketch whose last part has points: something is being drawn.
bool zkSketchUnderWay(const TzkEditSketch *Sketch);
// What the wizards' Save, Undo and Redo work with: the history and edit layers, the sketch being
// drawn, the cancel of the edit under way (with the deletion of a new shape when asked), going to
// the function page, and the status message.
struct TzkEditWizardOps {
  TzkEditHistory *History = nullptr;
  TzkEditLayers *Layers = nullptr;
  std::function<TzkEditSketch *()> Sketch;
  std::function<void(bool bDelete)> Cancel;
  std::function<void()> Home;
  std::function<void(const QString &)> Msg;
};
// Save: refused while a sketch is being drawn; otherwise the waiting edit is dropped, every layer
// saved with its backup and the log committed, the history cleared, and the function page shown.
void zkEditWizardSave(const TzkEditWizardOps &Ops);
// Undo or Redo: a sketch being drawn is only dropped; otherwise one step of the history.
void zkEditWizardHistoryStep(const TzkEditWizardOps &Ops, bool bUnDo);

// The sketch page's controls: a text label, the six command panels, Extra, then the row of the
// paste button, the snap check box, the snap distance and the snap layers; added to Page's
// layout.
struct TzkSketchPage {
  QLabel *Text;
  QPushButton *DeleteLastPoint, *PartReady, *SketchReady, *DeletePart, *DeleteSketch, *ClipToSameBy;
  QToolButton *Paste;
  QCheckBox *Snap;
  QLineEdit *SnapDist;
  QComboBox *SnapLayer;
};
TzkSketchPage zkSketchPageBuild(QWidget *Page, const std::vector<QPushButton *> &Extra);
// The confirm page's button, added to Page's layout.
QPushButton *zkConfirmDeleteBuild(QWidget *Page);

// The sketch page's commands on a sketch: the message for the user, and whether the map goes
// back to digitising (not when a part that is not yet acceptable refuses to end).
enum TzkSketchCommand { scDeleteLastPoint, scPartReady, scDeletePart, scDeleteSketch };
QString zkSketchCommand(TzkEditSketch &Sketch, TzkSketchCommand Cmd, bool &bDigit);

// A snap distance typed with a comma or a point as the decimal mark; an empty text keeps Dist.
// False, with Dist kept, for a text that is no distance.
bool zkSnapDistanceRead(const QString &sText, double &Dist);
// The snap values "SnapActive" and "SnapDist" of a window's settings key, each when present; and
// writing them with the window's placement.
void zkSnapSettingsRead(const QString &sKey, bool &Active, double &Dist);
void zkSnapSettingsWrite(QWidget *Window, const QString &sKey, bool Active, double Dist);

// The shape of the main map's active vector layers that Take accepts nearest to P within dPrec
// map units; a later layer wins a tie, a layer that cannot be searched is passed over.
TGIS_Shape *zkNearestShape(const TGIS_Point &P, double dPrec, const std::function<bool(const TGIS_LayerVector *)> &Take);

// A text with the value it stands for, as the wizard's lists hold them.
using TzkValueList = std::vector<std::pair<QString, int>>;

class TzkEdit : public QObject {
  Q_OBJECT
public:
  explicit TzkEdit(QObject *Owner = nullptr);
  ~TzkEdit() override;

  // The sameby's plan layers, made by Prepare.
  TzkSameByLayers *Layers() const { return FLayers.get(); }
  TzkEditLayers *EditLayers() const { return FEditLayers; }
  TzkEditFunction *FuncCurrent() const { return FFuncCurrent; }
  TzkEditFunctionNewBetesLand *FuncNew() const { return FFuncNew; }
  TzkEditFunctionNewBetesLandFromArc *FuncNewFromArc() const { return FFuncNewFromArc; }
  TzkEditFunctionNewInvPkt *FuncNewInvPkt() const { return FFuncNewInvPkt; }
  TzkEditFunctionBLTypArstid *FuncBLTypArstid() const { return FFuncBLTypArstid; }
  TzkEditFunctionShapeEdit *FuncShapeEdit() const { return FFuncShapeEdit; }
  TzkEditFunctionShapeEditAttr *FuncShapeEditAttr() const { return FFuncShapeEditAttr; }
  TzkEditFunctionShapeSplit *FuncSplit() const { return FFuncSplit; }
  TzkEditFunctionShapeDelete *FuncDelete() const { return FFuncDelete; }
  QObject *Legend() const { return FLegend; }

  // The function's name; empty for efNone.
  QString FuncName(TEditFunction ef) const;
  // The current function becomes that of the value; none for efNone.
  void SetFunction(TEditFunction ef);
  TEditFunction Func() const { return FFuncCurrent ? FFuncCurrent->Func() : efNone; }
  // The wizard's functions (all but the adjoining land), the seasons and the land types.
  void PopulateStrings4Func(TzkValueList &List) const;
  static void PopulateStrings4Arstid(TzkValueList &List);
  static void PopulateStrings4BLandTyp(TzkValueList &List);
  // Unsaved changes in any editable layer.
  bool HasEdits() const;
  // The layer check (with the map emptied while it works), the sameby and its plan layers; false
  // when editing cannot start, after the user was told why.
  bool Prepare(QWidget *frmMaster, QObject *Leg);

private:
  bool layersCheck(QWidget *frmMaster);
  TzkEditFunction *function(TEditFunction ef) const;

  std::unique_ptr<TzkSameByLayers> FLayers;
  TzkEditLayers *FEditLayers;
  TzkEditFunction *FFuncCurrent = nullptr;
  TzkEditFunctionBLTypArstid *FFuncBLTypArstid;
  TzkEditFunctionNewBetesLand *FFuncNew;
  TzkEditFunctionNewBetesLandFromArc *FFuncNewFromArc;
  TzkEditFunctionNewInvPkt *FFuncNewInvPkt;
  TzkEditFunctionShapeEdit *FFuncShapeEdit;
  TzkEditFunctionShapeEditAttr *FFuncShapeEditAttr;
  TzkEditFunctionShapeSplit *FFuncSplit;
  TzkEditFunctionShapeDelete *FFuncDelete;
  QPointer<QObject> FLegend;
};

class TfrmEdit : public QWidget,
                 public TzkCloseQuery,
                 public TzkEditStart,
                 public TzkDigitReceiver,
                 public TzkEditDeleteReceiver {
  Q_OBJECT
public:
  explicit TfrmEdit(QWidget *Owner = nullptr);
  ~TfrmEdit() override;

  TzkEdit *Edit() const { return FEdit; }
  QObject *Legend() const { return FLegend; }
  void SetLegend(QObject *Value) { FLegend = Value; }
  QAbstractButton *ButtonDigit() const { return FbtnDigit; }
  void SetButtonDigit(QAbstractButton *Value);
  QAbstractButton *ButtonEditFunctions() const { return FbtnEditFunctions; }
  void SetButtonEditFunctions(QAbstractButton *Value);
  QAbstractButton *Button2Restore() const { return FButton2Restore; }
  void SetButton2Restore(QAbstractButton *Value) { FButton2Restore = Value; }
  // The GUID of the grazing land that holds the sketch, found by the nesting check.
  QString ParentGUID() const { return FsParentGUID; }
  // The sketch being drawn (that of the current edit layer); null between edits.
  TzkEditSketch *Sketch() const { return FSketch; }
  // The map input of the object and sketch pages.
  TzkDigit *Digit() const { return FDigit; }

  bool Prepare();
  // Starts the delete function on a shape the user selected in the attribute grid.
  void Prepare4Delete(TGIS_Shape *Shape) override;
  // The plan's grazing-land, inventory-point, consultation and grazing-history layers.
  bool DeletesFrom(const TGIS_Layer *Layer) const override;

  void EditStartButtonsSet(const TzkEditStartButtons &Buttons) override;
  bool EditStartPrepare() override { return Prepare(); }
  // Unsaved edits: save, don't save (all layers reverted) or cancel (the window stays).
  void FormCloseQuery(bool &CanClose) override;

  // The map's events while the map digitises for this window (viewer pixels).
  void DigitMouseDown(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) override;
  void DigitMouseMove(QObject *Sender, Qt::KeyboardModifiers Shift, int X, int Y) override;
  void DigitMouseUp(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) override;
  void DigitKeyUp(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift) override;

  // Navigation and commands, as their buttons run them.
  void btnNextClick();
  void btnPrevClick();
  void btnFirstClick();
  void btnSaveClick();
  void btnUnDoClick();
  void btnReDoClick();
  void lbEditFunctionClick();
  void lbEditFunctionDblClick();
  // A season (TArsTid) or land type (TBeteslandsTyp) panel clicked: chosen, then Next.
  void panArstidClick(int Arstid);
  void panBLTypClick(int BLandTyp);
  void panDeleteLastPointClick();
  void panPartReadyClick();
  void panSketchReadyClick();
  void panDeletePartClick();
  void panDeleteSketchClick();
  void panClipToSameByClick();
  void panPointFromGeoTagClick();
  void btnPasteClick();
  void cbSnapClick();
  void edtSnapDistChange();

  // The season and land type chosen on their pages; -1 when none.
  int ArstidChosen() const;
  int BLandTypChosen() const;
  // Text of the status bar's message panel.
  QString StatusText() const;
  double SnapDistance() const;
  bool SnapActive() const;

  // How the description windows are shown modally; tests replace it. The result is mrOk or
  // mrCancel.
  static std::function<int(QWidget &frm)> &ModalRunner();

  QListWidget *lbEditFunction;
  QStackedWidget *pcEdit;
  QWidget *tsEditFunction;
  QWidget *tsSelectShapeEdit;
  QWidget *tsSelectArstid;
  QWidget *tsSelectBetesLTyp;
  QWidget *tsBLTypArstidMoveCopy;
  QWidget *tsDigit;
  QWidget *tsConfirmDelete;
  QLabel *panMsg;
  QPushButton *btnFirst;
  TStatusBar *barStat;
  QLabel *lblEditLayer;
  QToolButton *btnUnDo;
  QToolButton *btnReDo;
  QPushButton *btnPrev;
  QPushButton *btnNext;
  QPushButton *btnSave;
  QLabel *lblBLTyp;
  QLabel *lblArstid;
  QPushButton *rbCopy;
  QPushButton *rbMove;
  QPushButton *btnConfirmDelete;
  QLabel *lblDigitText;
  QPushButton *panDeleteLastPoint;
  QPushButton *panPartReady;
  QPushButton *panSketchReady;
  QPushButton *panDeletePart;
  QPushButton *panDeleteSketch;
  QPushButton *panClipToSameBy;
  QPushButton *panPointFromGeoTag;
  QToolButton *btnPaste;
  QCheckBox *cbSnap;
  QLineEdit *edtSnapDist;
  QComboBox *cmbSnapLayer;

protected:
  void showEvent(QShowEvent *Event) override;
  void hideEvent(QHideEvent *Event) override;
  void closeEvent(QCloseEvent *Event) override;
  bool event(QEvent *Event) override;
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  void buildPages();
  void buildStatusBar();
  std::vector<QWidget *> path() const;
  void pageGo(QWidget *Page);
  void pageSetup();
  void digitPageOpen();
  void msg(const QString &sMsg);
  void digitButtonClick();
  void choose(std::vector<QPushButton *> &Panels, QPushButton *Panel);
  void snapApply();

  bool stepFunction();
  // The cutting line of a split: the split's line layer current, with a new line and a first part.
  void splitLineStart();
  bool stepArstid();
  bool stepBLTyp();
  bool stepObject();
  bool stepMoveCopy();
  bool stepConfirmDelete();
  bool stepSketch();
  bool nestingCheck();
  bool invPktFinish();
  bool betesLandDescribe();
  void endEdit(bool bCancel);
  TzkEditWizardOps ops();

  TGIS_Shape *shapeEdit() const;
  TzkEditLayer *layCurrent() const;
  TGIS_Shape *search4Feature(const TGIS_Point &P);
  QString search4Point(TzkEditSketch *Sketch, const TGIS_Point &P);
  void afterSearch4Feature();
  bool describeBetesland(TGIS_Shape *&Shape);
  bool describeInvPkt(TGIS_Shape *&Shape, const QString &sDir4GeoTag);
  void shapeShow(TGIS_Shape *Shape, bool bShow);
  void repaint(const TGIS_Shape *Shape);
  void logPointDelete(TGIS_Shape *Shape, TzkEditHistoryItem *Item);

  TzkEdit *FEdit;
  TzkDigit *FDigit;
  QPointer<QObject> FLegend;
  QPointer<QAbstractButton> FbtnDigit;
  QPointer<QAbstractButton> FbtnEditFunctions;
  QPointer<QAbstractButton> FButton2Restore;
  QString FsParentGUID;
  TzkEditSketch *FSketch = nullptr;
  std::vector<QPushButton *> FpanArstid;
  std::vector<QPushButton *> FpanBLTyp;
  QWidget *FPageCur = nullptr;
  int FiPageCount = 0;
  int FiPageNo = 0;
  // The folder of the photo the point being made came from.
  QString FsDir4GeoTag;
  bool FbSnapActive = true;
  double FdSnapDist = 10;
};
