#pragma once
// The off-road driving plan window "TerrängKörningsPlan (TKP)": a tree of samebyar, base routes,
// sub-stretches and measures beside one attribute page for the selected object, with its
// documents, and the commands of the module and of a sameby. It has a read-only instance over all
// samebyar and an edit instance over the own sameby; both share the module's database component
// and its one set of display layers.
#include "core/widgets/zkForms.h"
#include "core/zkEditStart.h"
#include "kit/GisTypes.h"

#include <QWidget>

#include <functional>
#include <memory>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QStatusBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TGIS_LayerVector;
class TGIS_Shape;
class TzkFeature;
class TzkFeatureDocsView;
class TzkEditLayer;
class TzkShapeForm;
class TzkTKP;
class TzkTKPAtg;
class TzkTKPBasLed;
class TzkTKPDB;
class TzkTKPLayer;
class TzkTKPPlan;
class TzkTKPSameBy;
class TzkTKPStracka;

class TfrmTKP : public QWidget, public TzkCloseQuery, public TzkEditStart {
  Q_OBJECT
public:
  // What the window is editing; emNone while browsing. In the class: other windows' modes share
  // the names.
  enum TzkTKPEditMode { emNone, emBasLedNy, emBasLedEdit, emStrackaNy, emStrackaEdit, emAtgNy, emAtgEdit };

  static constexpr bool Built = true;
  explicit TfrmTKP(QWidget *Owner = nullptr);
  ~TfrmTKP() override;

  // The read-only instance over all samebyar; true when the plan could be built. The window is
  // read-only afterwards in every case.
  bool Prepare4Read();
  // The edit instance over the own sameby; false when the database check or the sameby refuses.
  bool Prepare4Edit();
  // Selects the plan object whose shape it is; nothing for none or no match.
  void SelectFromShape(TGIS_Shape *Shape);

  bool IsReadOnly() const { return FbIsReadOnly; }
  void SetIsReadOnly(bool Value);
  QAbstractButton *ButtonDigit() const { return FbtnDigit; }
  // Also the digitiser's.
  void SetButtonDigit(QAbstractButton *Value);
  QAbstractButton *ButtonEditFunctions() const { return FbtnEditFunctions; }
  void SetButtonEditFunctions(QAbstractButton *Value);
  QAbstractButton *Button2Restore() const { return FbtnButton2Restore; }
  void SetButton2Restore(QAbstractButton *Value) { FbtnButton2Restore = Value; }
  TzkTKPEditMode EditMode() const { return FEditMode; }
  void SetEditMode(TzkTKPEditMode Value);
  // The main window's tool buttons, then the edit instance's preparation.
  void EditStartButtonsSet(const TzkEditStartButtons &Buttons) override;
  bool EditStartPrepare() override { return Prepare4Edit(); }
  TzkTKP *zkTKP() const { return FzkTKP; }
  TzkTKPPlan *Plan() const { return FPlan.get(); }
  TzkFeatureDocsView *Docs() const { return FDocs.get(); }

  // The selection as ControlsPrepare last derived it from the tree.
  TzkTKPSameBy *SameBySelected() const { return FSameBySelected; }
  TzkTKPBasLed *BasLedSelected() const { return FBasLedSelected; }
  TzkTKPStracka *StrackaSelected() const { return FStrackaSelected; }
  TzkTKPAtg *AtgSelected() const { return FAtgSelected; }

  void TreeBuild();
  // Sets the selection from the tree's selected node and every control from the state.
  void ControlsPrepare();
  void NodeShow(QTreeWidgetItem *Node);
  void FeatureSelect(TzkFeature *Feature);
  void SelectionSave();
  void SelectionRestore();
  void LayersReload();
  // Into the message label in the edit instance, else the status bar.
  void ShowMsg(const QString &sMsg);
  void ShowInfo(const QString &sMsg);
  QString StatusText() const;

  // The read-only instance always closes, the selection below the sameby and the main window's
  // selected shape cleared. The edit instance asks when there are unsaved changes and then
  // drops them by opening the stored plan for reading again.
  void FormCloseQuery(bool &CanClose) override;

  // The main map's events while its digitise tool is active (viewer pixels).
  void DigitKeyUp(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift);
  void DigitMouseDown(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
  void DigitMouseMove(QObject *Sender, Qt::KeyboardModifiers Shift, int X, int Y);
  void DigitMouseUp(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);

  // Puts back the shapes the undo history parked and, with bDelete, drops a new shape left
  // without points; the digitiser has no sketch afterwards.
  void SketchCancel(bool bDelete);
  bool SketchCheck();

  // The commands, as their buttons run them.
  void btnBlinkClick();
  void btnZoomToSelectedClick();
  void btnExportClick();
  void btnImportClick();
  void btnReportClick();
  void btnSameByDeleteClick();
  void btnUtfAtgMallClick();
  void btnShowManualClick();
  void btnCheckDBClick();
  void cbShowHintClick();
  // A press on the tree at a viewport point: true when it was on a node's text and showed it.
  bool tvBasLedMouseDown(const QPoint &Pos);
  // The editing commands.
  void btnBasLedNyClick();
  void btnBasLedAndraClick();
  void btnBasLedOkClick();
  void btnBasLedTabortClick();
  void btnStrackaNyClick();
  void btnStrackaAndraClick();
  void btnStrackaOkClick();
  void btnStrackaTabortClick();
  void btnAtgNyClick();
  void btnAtgAndraClick();
  void btnAtgOkClick();
  void btnAtgTabortClick();
  void btnPageAngraClick();
  void panDeleteLastPointClick();
  void panFinishSketchClick();
  void panResetSketchClick();
  void btnPasteClick();
  void cbSnapClick();
  void edtSnapDistChange();
  void btnUnDoClick();
  void btnReDoClick();
  void btnSaveClick();

  // Components, named as their objectName.
  QStackedWidget *pcMain;
  QWidget *tsPlan;
  QWidget *tsDigit;
  QPushButton *btnBlink;
  QPushButton *btnZoomToSelected;
  QCheckBox *cbShowHint;
  QTreeWidget *tvBasLed;
  QWidget *panButtonsNew;
  QPushButton *btnBasLedNy;
  QPushButton *btnStrackaNy;
  QPushButton *btnAtgNy;
  QStackedWidget *pcPlan;
  QWidget *tsTKP;
  QWidget *tsSameBy;
  QWidget *tsBasLed;
  QWidget *tsStracka;
  QWidget *tsAtgard;
  // The module page.
  QLabel *hdrTKP;
  QLabel *lblTKP;
  QLabel *hdrBasleder;
  QLabel *lblBasleder;
  QPushButton *btnImport1;
  QPushButton *btnUtfAtgMall;
  QPushButton *btnShowManual;
  QPushButton *btnCheckDB;
  // The sameby page.
  QLabel *lblSameByLastChange;
  QLabel *lblSameByLastChangeBy;
  QListWidget *lvSameByDocs;
  QWidget *panSameByDocButtons;
  QToolButton *btnSameByDocAdd;
  QToolButton *btnSameByDocDel;
  QPushButton *btnExport;
  QPushButton *btnImport2;
  QPushButton *btnSameByDelete;
  QPushButton *btnReport;
  // The base-route page.
  QLineEdit *edtBasLedName;
  QComboBox *cmbSyfte;
  QComboBox *cmbBasLedSasong;
  QComboBox *cmbPrio1;
  QComboBox *cmbPrio2;
  QComboBox *cmbPrio3;
  QToolButton *btnPrio[3][3];
  QLabel *lblPrio;
  QLabel *lblBasLedLangdKM;
  QPlainTextEdit *memoBasLedBeskr;
  QListWidget *lvBasLedDocs;
  QWidget *panBasLedDocButtons;
  QToolButton *btnBasLedDocAdd;
  QToolButton *btnBasLedDocDel;
  QPushButton *btnBasLedAndra;
  QPushButton *btnBasLedTabort;
  QPushButton *btnBasLedOk;
  QPushButton *btnBasLedAngra;
  // The sub-stretch page.
  QLineEdit *edtStrackaName;
  QComboBox *cmbStrackaSasong;
  QLineEdit *edtStrackaBredd;
  QComboBox *cmbHydrologi;
  QLabel *lblStrackaLangdKM;
  QPlainTextEdit *memoStrackaBeskr;
  QListWidget *lvStrackaDocs;
  QWidget *panStrackaDocButtons;
  QToolButton *btnStrackaDocAdd;
  QToolButton *btnStrackaDocDel;
  QPushButton *btnStrackaAndra;
  QPushButton *btnStrackaTabort;
  QPushButton *btnStrackaOk;
  QPushButton *btnStrackaAngra;
  // The measure page.
  QComboBox *cmbAtgAtgKod;
  QLabel *hdrAtgUtf;
  QCheckBox *cbAtgUtf;
  QDateEdit *calAtgUtfDen;
  QLabel *lblAtgLangdKM;
  QPlainTextEdit *memoAtgBeskr;
  QListWidget *lvAtgDocs;
  QWidget *panAtgDocButtons;
  QToolButton *btnAtgDocAdd;
  QToolButton *btnAtgDocDel;
  QPushButton *btnAtgAndra;
  QPushButton *btnAtgTabort;
  QPushButton *btnAtgOk;
  QPushButton *btnAtgAngra;
  // The bottom.
  QWidget *panButtons;
  QLabel *lblMsg;
  QToolButton *btnUnDo;
  QToolButton *btnReDo;
  QPushButton *btnSave;
  QStatusBar *barInfo;
  // The digitising page.
  QPushButton *panDeleteLastPoint;
  QPushButton *panFinishSketch;
  QPushButton *panResetSketch;
  QToolButton *btnPaste;
  QPushButton *btnMapEditCancel;
  QLabel *lblEditLayer;
  QComboBox *cmbSnapLayer;
  QCheckBox *cbSnap;
  QLineEdit *edtSnapDist;

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;
  void showEvent(QShowEvent *Event) override;
  void hideEvent(QHideEvent *Event) override;
  void closeEvent(QCloseEvent *Event) override;

private:
  void buildPlanPage();
  void buildDigitPage();
  TzkTKPLayer *LayersFind() const;
  // Builds the plan from the layers found, the tree and the first selection.
  void planBuild(TzkTKPLayer *Layer);
  void firstSelection();
  int legendNodeCount() const;
  void legendRefresh() const;
  QString docsRoot() const;
  TzkTKPSameBy *sameByFind(const QString &sExtId) const;
  bool isOwnSameBy(const TzkTKPSameBy *SameBy) const;
  TzkFeature *nodeObject(const QTreeWidgetItem *Node) const;
  TGIS_Shape *shapeOf(const TzkFeature *Feature) const;
  void ZoomToExtent(TGIS_LayerVector *Layer, const TGIS_Extent &Extent);
  TGIS_Extent viewerExtent(const TGIS_Shape *Shape) const;
  void pageSameByShow(TzkTKPSameBy *SameBy);
  void pageBasLedShow(TzkTKPBasLed *BasLed);
  void pageStrackaShow(TzkTKPStracka *Stracka);
  void pageAtgShow(TzkTKPAtg *Atg);
  void prioShow();
  void docsShow(TzkFeature *Feature, QListWidget *ListView);
  void selectionClear();
  void notBuilt(const QPushButton *Button) const;
  void digitPageShown(bool bShown);
  void digitHooksSet(bool bSet);
  void buttonDigitClick() const;
  void circleShow(bool bShow) const;
  // The sub-stretch's or measure's edit layer made current, its sketch the digitiser's.
  TzkEditLayer *editLayerStart(TGIS_LayerVector *Layer);
  void newShapeStart(TzkEditLayer *E);
  bool beskrCheck(QPlainTextEdit *Memo, TzkFeature *Copy);
  bool BasLedCheck();
  bool StrackaCheck();
  void prioChanged(int N);
  void prioButtonsShow(int N, int Level);
  bool AtgCheck();
  bool sketchHasPoints() const;
  void planFailed();
  // Ok of a drawn object: one undo step with the shapes as they were, the sketch written into
  // the edit layer's shape, the copy handed to the plan; false after the plan's reasons are shown.
  bool sketchCommit(TzkFeature *Copy, bool bNew, TzkFeature *Parent, const std::function<bool()> &Add,
                    const std::function<bool()> &Change);
  // The plan and tree built again from the layers, the selection kept, then the message.
  void planShowAgain(const QString &sMsg);
  void editCloseQuery(bool &CanClose);

  TzkTKPDB *FDB = nullptr;
  std::unique_ptr<TzkTKPPlan> FPlan;
  TzkTKP *FzkTKP = nullptr;
  std::unique_ptr<TzkFeatureDocsView> FDocs;
  TzkShapeForm *FFormShape = nullptr;
  bool FbIsReadOnly = true;
  bool FbInEdit = false;
  TzkTKPEditMode FEditMode = emNone;
  std::unique_ptr<TzkTKPBasLed> FBasLedEdit;
  std::unique_ptr<TzkTKPStracka> FStrackaEdit;
  std::unique_ptr<TzkTKPAtg> FAtgEdit;
  // The plan page's size while the digitising page shows.
  int FiPlanWidth = 0;
  int FiPlanHeight = 0;
  int FiPlanMinHeight = 0;
  bool FbDigitSized = false;
  int FiPlanMinWidth = 0;
  bool FbHooksSet = false;
  TzkTKPSameBy *FSameBySelected = nullptr;
  TzkTKPBasLed *FBasLedSelected = nullptr;
  TzkTKPStracka *FStrackaSelected = nullptr;
  TzkTKPAtg *FAtgSelected = nullptr;
  QAbstractButton *FbtnDigit = nullptr;
  QAbstractButton *FbtnEditFunctions = nullptr;
  QAbstractButton *FbtnButton2Restore = nullptr;
  int FiMapEditWidth = 0;
  int FiMapEditHeight = 180;
  QString FsSelectedSameBy;
  TGIS_Uid FiSelectedBasLed = -1;
  TGIS_Uid FiSelectedStracka = -1;
  TGIS_Uid FiSelectedAtgard = -1;
};
