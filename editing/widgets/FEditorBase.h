#pragma once
// What every edit wizard over the main map is made of: the frame (btnFirst and the header above
// a page control whose tabs are hidden, the status bar with the edit layer, Undo, Redo,
// Previous, Next and Save below it), the function, select, sketch and confirm pages, the sketch
// page's commands and snapping, saving and the history's steps, and the window's life with the
// main window's tool buttons. `TfrmEditorBase` is that window; each editor adds its own pages,
// steps and map input.
#include "core/widgets/zkForms.h"
#include "core/zkEditStart.h"
#include "core/zkMapEvents.h"
#include "kit/GisTypes.h"
#include "platform/Property.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class TGIS_LayerVector;
class TGIS_Shape;
class TStatusBar;
class TzkEditHistory;
class TzkEditLayer;
class TzkEditLayers;
class TzkEditSketch;

// A text with the value it stands for, as the wizards' lists hold them.
using TzkValueList = std::vector<std::pair<QString, int>>;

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

class TfrmEditorBase : public QWidget, public TzkCloseQuery, public TzkEditStart, public TzkMapTool {
  Q_OBJECT
public:
  ~TfrmEditorBase() override;

  MIRVALO_PROPERTY(QObject *, Legend, FLegend)
  MIRVALO_PROPERTY(QAbstractButton *, ButtonDigit, FbtnDigit)
  MIRVALO_PROPERTY(QAbstractButton *, ButtonEditFunctions, FbtnEditFunctions)
  MIRVALO_PROPERTY(QAbstractButton *, Button2Restore, FButton2Restore)
  // The sketch being drawn (that of the current edit layer); null between edits.
  TzkEditSketch *Sketch() const { return FSketch; }

  // The edit layers get the edit-layer label and the snap-layer list, then the editor prepares.
  bool Prepare();
  void EditStartButtonsSet(const TzkEditStartButtons &Buttons) override;
  bool EditStartPrepare() override { return Prepare(); }

  // Navigation and commands, as their buttons run them.
  virtual void btnNextClick() = 0;
  virtual void btnPrevClick() = 0;
  virtual void btnFirstClick() = 0;
  void btnSaveClick();
  void btnUnDoClick();
  void btnReDoClick();
  virtual void lbEditFunctionClick() = 0;
  void lbEditFunctionDblClick();
  void panDeleteLastPointClick();
  void panPartReadyClick();
  void panSketchReadyClick() { btnNextClick(); }
  void panDeletePartClick();
  void panDeleteSketchClick();
  void panClipToSameByClick();
  void btnPasteClick();
  void cbSnapClick() { snapApply(); }
  // A value that is no distance keeps the old one and says so.
  virtual void edtSnapDistChange();

  // Text of the status bar's message panel.
  QString StatusText() const;
  double SnapDistance() const { return FdSnapDist; }
  bool SnapActive() const { return FbSnapActive; }

  QListWidget *lbEditFunction;
  QStackedWidget *pcPages;
  QWidget *tsEditFunction;
  QWidget *tsSelectShapeEdit;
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
  QPushButton *btnConfirmDelete;
  QLabel *lblDigitText;
  QPushButton *panDeleteLastPoint;
  QPushButton *panPartReady;
  QPushButton *panSketchReady;
  QPushButton *panDeletePart;
  QPushButton *panDeleteSketch;
  QPushButton *panClipToSameBy;
  QToolButton *btnPaste;
  QCheckBox *cbSnap;
  QLineEdit *edtSnapDist;
  QComboBox *cmbSnapLayer;

protected:
  // The window's name, caption and settings key (placement and snapping), and the name of its
  // page control; the function and select pages come with the frame.
  TfrmEditorBase(const QString &sObjectName, const QString &sCaption, const QString &sKey, const QString &sPagesName,
                 QWidget *Owner);

  // The sketch page (its text label named sTextName, Extra after the six command panels) and the
  // confirm page, added after the pages the editor made of its own.
  void sketchPageBuild(const char *sTextName, const std::vector<QPushButton *> &Extra);
  void confirmPageBuild();
  // The function list filled, its first entry current, and the snapping shown.
  void functionsFill(const TzkValueList &Funcs);
  // Page is shown as page iNo of iCount of the function's path: the buttons, the digitise button
  // on the select and sketch pages, the header; leaving the sketch page hides the moving circle.
  void pageShow(QWidget *Page, int iNo, int iCount, const QString &sFunc);

  // What the editor works with and how it ends an edit.
  virtual TzkEditLayers *editLayers() const = 0;
  virtual TzkEditHistory *history() const = 0;
  virtual bool prepareEdit() = 0;
  virtual void editCancel(bool bCancel) = 0;
  virtual void pageHome() = 0;
  // Right after the page is made current, before the digitise button is pressed.
  virtual void pageEntered(QWidget *Page) { (void)Page; }
  // The main window's buttons were handed over.
  virtual void startButtonsTaken() {}
  // The window shows: map input starts afresh and digitises.
  virtual void digitStart() { digitButtonClick(); }
  // The snap check box and distance take effect.
  virtual void snapApply();

  void msg(const QString &sMsg);
  void digitButtonClick();
  TzkEditLayer *layCurrent() const;
  TGIS_Shape *shapeEdit() const;
  // A new shape of Type drawn in Layer: the layer becomes an edit layer with a new, empty shape
  // and the sketch opens its first part; without the layer the user is told so.
  void sketchNewShape(TGIS_LayerVector *Layer, TGIS_ShapeType Type);
  // The cutting line of a split: Layer becomes the current edit layer, its sketch drawn in the
  // main map as a line (in a new, empty shape when bNewShape) with its first part open.
  void lineSketchStart(TGIS_LayerVector *Layer, bool bNewShape);
  // The object picked for the edit; without one the user is told so.
  TGIS_Shape *shapeChosen();
  // The land under the sketch split along it by the editor's split function: the split layer
  // becomes an edit layer, so that it is saved, and the sketch is emptied; a split that does not
  // go through says why (false).
  template <class TSplit> bool sketchSplit(TSplit &Split) {
    TGIS_Shape *p1 = nullptr, *p2 = nullptr;
    const bool bSplit = Split.Search4Polys(*FSketch, p1, p2);
    return splitTaken(bSplit, p1, Split.FailReason());
  }
  TzkEditWizardOps ops();

  void showEvent(QShowEvent *Event) override;
  void hideEvent(QHideEvent *Event) override;
  void closeEvent(QCloseEvent *Event) override;
  bool event(QEvent *Event) override;

  TzkEditSketch *FSketch = nullptr;
  bool FbSnapActive = true;
  double FdSnapDist = 10;

private:
  void sketchCommand(TzkSketchCommand Cmd);
  bool splitTaken(bool bSplit, const TGIS_Shape *Part, const QString &sWhy);

  QString FsKey;
  QPointer<QObject> FLegend;
  QPointer<QAbstractButton> FbtnDigit;
  QPointer<QAbstractButton> FbtnEditFunctions;
  QPointer<QAbstractButton> FButton2Restore;
};
