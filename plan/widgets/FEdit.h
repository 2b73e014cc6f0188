#pragma once
// The plan editor "Redigera Min renbruksplan": a modeless wizard that leads the user through the
// pages of one edit function (choose a function, pick an object in the map, choose season and
// land type, move or copy, draw a sketch, confirm a deletion). Behind it the plan editor owns the
// edit functions and the editable layers and prepares editing. Every change is one transaction
// of the program's undo history; nothing reaches the files before "&Spara".
#include "core/zkHooks.h"
#include "editing/widgets/FEditorBase.h"
#include "editing/widgets/zkDigit.h"
#include "plan/widgets/zkEditFunctions.h"
#include "plan/zkEditSteps.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class TGIS_Layer;
class TGIS_LayerVector;
class TGIS_Shape;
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
  // The wizard's pages for the current function.
  TzkEditPath Path() const;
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

// An editor led by the steps of its functions: Next runs the current page's work and goes where
// the steps say, Previous and the first-page button cancel the edit under way as the steps ask.
class TfrmStepEditor : public TfrmEditorBase {
  Q_OBJECT
public:
  void btnNextClick() override;
  void btnPrevClick() override;
  void btnFirstClick() override;
  // The function of the entry clicked becomes the current one, and the page shows its path.
  void lbEditFunctionClick() override;

protected:
  // Whether Previous on the confirmation page cancels the edit; the rest as TfrmEditorBase.
  TfrmStepEditor(bool bConfirmBackCancels, const QString &sObjectName, const QString &sCaption, const QString &sKey,
                 const QString &sPagesName, QWidget *Owner);

  // The page of a step: the frame's, and the editor's own for the others.
  virtual QWidget *page(TzkEditStep Step) const;
  // The work of the current page on Next; false stays on it.
  virtual bool stepDone(TzkEditStep Step) = 0;
  // Next went from one page to another (or to the same one again).
  virtual void stepped(TzkEditStep From, TzkEditStep To) {
    (void)From;
    (void)To;
  }
  // The sketch page is shown, also again for the next sketch.
  virtual void sketchPageOpen() = 0;
  // The function of a list entry's value becomes the current one; its path.
  virtual TzkEditPath functionSet(int Value) = 0;
  // The function named in the header.
  virtual QString funcName() const = 0;
  // After the page was set up and shown.
  virtual void pageShown(QWidget *Page) { (void)Page; }

  void pageHome() override;
  // Shows the steps' current page; the sketch page opens.
  void pageGo();
  void pageSetup();

  TzkEditSteps FSteps;
};

class TfrmEdit : public TfrmStepEditor, public TzkEditDeleteReceiver {
  Q_OBJECT
public:
  explicit TfrmEdit(QWidget *Owner = nullptr);
  ~TfrmEdit() override;

  TzkEdit *Edit() const { return FEdit; }
  // The GUID of the grazing land that holds the sketch, found by the nesting check.
  QString ParentGUID() const { return FsParentGUID; }
  // The map input of the object and sketch pages.
  TzkDigit *Digit() const { return FDigit; }

  // Starts the delete function on a shape the user selected in the attribute grid.
  void Prepare4Delete(TGIS_Shape *Shape) override;
  // The plan's grazing-land, inventory-point, consultation and grazing-history layers.
  bool DeletesFrom(const TGIS_Layer *Layer) const override;

  // Unsaved edits: save, don't save (all layers reverted) or cancel (the window stays).
  void FormCloseQuery(bool &CanClose) override;

  // The map's events while the map digitises for this window.
  void MapMouseDown(const TzkMapMouse &M) override;
  void MapMouseMove(const TzkMapMouse &M) override;
  void MapMouseUp(const TzkMapMouse &M) override;
  void MapKeyUp(int &Key, Qt::KeyboardModifiers Shift) override;

  // A season (TArsTid) or land type (TBeteslandsTyp) panel clicked: chosen, then Next.
  void panArstidClick(int Arstid);
  void panBLTypClick(int BLandTyp);
  void panPointFromGeoTagClick();

  // The season and land type chosen on their pages; -1 when none.
  int ArstidChosen() const;
  int BLandTypChosen() const;

  // Shows a description window modally; mrOk or mrCancel. Tests script it for all of them
  // at once as the modal script of QWidget.
  static int DescribeModal(QWidget &frm);

  QWidget *tsSelectArstid;
  QWidget *tsSelectBetesLTyp;
  QWidget *tsBLTypArstidMoveCopy;
  QLabel *lblBLTyp;
  QLabel *lblArstid;
  QPushButton *rbCopy;
  QPushButton *rbMove;
  QPushButton *panPointFromGeoTag;

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;
  TzkEditLayers *editLayers() const override;
  TzkEditHistory *history() const override;
  bool prepareEdit() override;
  void editCancel(bool bCancel) override { endEdit(bCancel); }
  QWidget *page(TzkEditStep Step) const override;
  bool stepDone(TzkEditStep Step) override;
  void stepped(TzkEditStep From, TzkEditStep To) override;
  void sketchPageOpen() override { digitPageOpen(); }
  TzkEditPath functionSet(int Value) override;
  QString funcName() const override;
  void pageShown(QWidget *Page) override;
  void pageEntered(QWidget *Page) override;
  void startButtonsTaken() override;
  void digitStart() override;
  void snapApply() override;

private:
  void buildPages();
  void digitPageOpen();
  void choose(std::vector<QPushButton *> &Panels, QPushButton *Panel);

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
  QString FsParentGUID;
  std::vector<QPushButton *> FpanArstid;
  std::vector<QPushButton *> FpanBLTyp;
  // The folder of the photo the point being made came from.
  QString FsDir4GeoTag;
};
