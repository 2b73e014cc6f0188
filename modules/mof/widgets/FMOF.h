#pragma once
// The theme window of the surrounding factors or of the own land-use themes, as editor or viewer:
// a sameby's categories and their points, lines and polygons beside the page of the selected one.
// The window never touches the tables itself: it works on the module's plan, its database
// component and the edit component with its digitiser and edit layers.
#include "core/widgets/zkForms.h"
#include "kit/GisTypes.h"
#include "core/zkEditStart.h"
#include "core/zkMapEvents.h"
#include "modules/mof/zkMOFDB.h"
#include "modules/tkp_rbpis/widgets/zkPlanModuleForm.h"
#include "platform/Property.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class TGIS_LayerVector;
class TGIS_Shape;
class TzkMirvaloForms;
class TzkEditHistory;
class TzkFeature;
class TzkMOF;
class TzkMOFDefsAbstract;
class TzkMOFFeature;
class TzkMOFKategori;
class TzkMOFKategoriNivaer;
class TzkMOFKategorierStandard;
class TzkMOFLayer;
class TzkMOFLinje;
class TzkMOFNivaFeatures;
class TzkMOFPlan;
class TzkMOFPunkt;
class TzkMOFSameBy;
class TzkMOFYta;
class TzkShapeForm;
class TzkFeatureDocsView;
class TzkSymbolCollection;
class TzkSymbolCombos;
class TzkSymbolDefBase;

class TfrmMOF : public QWidget, public TzkCloseQuery, public TzkEditStart, public TzkMapTool {
  Q_OBJECT
public:
  // What the window is editing; emNone while browsing. In the class: other windows' modes share
  // the names.
  enum TzkMOFEditMode {
    emNone, emKategoriNy, emKategoriAndra, emPunktNy, emPunktAndra, emLinjeNy, emLinjeAndra, emYtaNy, emYtaAndra
  };
  using TzkMOFDefsGetter = std::function<TzkMOFDefsAbstract *()>;

  static constexpr bool Built = true;
  // The getter (GetMOFDefs or GetMIRDefs) binds the window to one of the two databases.
  TfrmMOF(QWidget *Owner, TzkMOFDefsGetter DefsGetter);
  ~TfrmMOF() override;

  TzkMOFDefsAbstract *MyDefs() const { return FDefsGetter ? FDefsGetter() : nullptr; }
  const TzkOnMyDefsGet &OnMyDefsGet() const { return FOnMyDefsGet; }
  // The module's name as the captions show it.
  QString NameMOF() const;

  // The read instance over every sameby; true when the database has display layers and the plan
  // was built. The window is read-only afterwards in every case.
  bool Prepare4Read();
  // The edit instance over the own sameby; false when the module's preparation refuses.
  bool Prepare4Edit();
  // Selects the object that a map shape shows; nothing for none or no match.
  void SelectFromShape(TGIS_Shape *Shp);
  // A map hit on a display layer of the own land-use themes (bMIR) or of the surrounding
  // factors: the module's visible edit window selects it, else its read window shows it.
  static void SelectFromMap(TzkMirvaloForms &Forms, bool bMIR, TGIS_LayerVector *Layer, TGIS_Uid Uid);

  bool IsReadOnly() const { return FbIsReadOnly; }
  void SetIsReadOnly(bool Value);
  bool InAdmin() const { return FbInAdmin; }
  void SetInAdmin(bool Value);
  TzkMOFEditMode EditMode() const { return FEditMode; }
  void SetEditMode(TzkMOFEditMode Value);

  // The main window's tool buttons; the digitise button goes to the digitiser too.
  QAbstractButton *ButtonDigit() const { return FbtnDigit; }
  void SetButtonDigit(QAbstractButton *Value);
  MIRVALO_PROPERTY(QAbstractButton *, ButtonEditFunctions, FbtnEditFunctions)
  MIRVALO_PROPERTY(QAbstractButton *, Button2Restore, FbtnButton2Restore)
  // While the main window's digitise button is visible the window is digitising.
  bool Digitising() const;
  void EditStartButtonsSet(const TzkEditStartButtons &Buttons) override;
  bool EditStartPrepare() override { return Prepare4Edit(); }

  TzkMOF *MOF() const { return FzkMOF; }
  TzkMOFPlan *Plan() const { return FPlan.get(); }
  // The window's own undo history, which its plan records into: the other module's window, open
  // beside it, neither clears it nor takes its buttons.
  TzkEditHistory *History() const { return FHistory.get(); }
  TzkMOFKategorierStandard *KatStd() const { return FKatStd.get(); }
  TzkMOFKategori *KategoriEdit() const { return FKategoriEdit.get(); }
  TzkMOFPunkt *PunktEdit() const { return FPunktEdit.get(); }
  TzkMOFLinje *LinjeEdit() const { return FLinjeEdit.get(); }
  TzkMOFYta *YtaEdit() const { return FYtaEdit.get(); }

  // The selection as ControlsPrepare last derived it from the selected node.
  TzkMOFSameBy *SameBySelected() const { return FSameBySelected; }
  TzkMOFKategori *KategoriSelected() const { return FKategoriSelected; }
  TzkFeature *FeatureSelected() const { return FFeatureSelected; }
  TzkMOFPunkt *PunktSelected() const { return FPunktSelected; }
  TzkMOFLinje *LinjeSelected() const { return FLinjeSelected; }
  TzkMOFYta *YtaSelected() const { return FYtaSelected; }

  // The tree of samebys, their live categories and the categories' live objects, grouped; the
  // selection kept by uid. With bReBuild the plan is built again first.
  void TreeBuild(bool bReBuild = false);
  // Icons of the node, its following siblings and everything below them.
  void TreeImagesRefresh(QTreeWidgetItem *First);
  // The legend image index a node shows.
  int NodeImage(const QTreeWidgetItem *Node) const;
  // A click on a node's icon: shows or hides the category's layers, a kind's layer or a group.
  void NodeVisibilityToggle(QTreeWidgetItem *Node);
  void SelectionSave();
  void SelectionRestore();
  // Whether the selected node Source may be dropped on Target: another category, or two lines or
  // two polygons of one category.
  bool DragResolve(const QTreeWidgetItem *Source, const QTreeWidgetItem *Target) const;
  // Merges, copies or moves as the user answers; the tree is built again.
  void TreeDrop(const QTreeWidgetItem *Source, const QTreeWidgetItem *Target);
  // The objects under the selected nodes, hidden groups and layers left out.
  std::vector<TzkFeature *> SelectedFeatures() const;
  // Fewer flashes, and faster, the more objects blink.
  static void BlinkTiming(int iCount, int &iTimes, int &iDelayMs);
  void btnBlinkClick();
  void btnZoomToSelectedClick();
  // The node whose data is Feature made the selected one; false when it has none.
  bool NodeSelect(TzkFeature *Feature);
  // The selected node shown: the selection derived, its page and the status line.
  void NodeShow();
  // The first selection after opening: the stored "GUID", else the own sameby, else the first one.
  void SelectionInitial();
  // Derives the selection from the selected node and enables every control from the state.
  void ControlsPrepare();

  // Into the message label when the button panel shows, else the status bar.
  void ShowMsg(const QString &sMsg);
  void ShowInfo(const QString &sInfo);
  QString StatusText() const;
  QString MsgText() const;

  // Ends the sketch: parked shapes put back and, with bDelete, an empty new shape dropped.
  void SketchCancel(bool bDelete);

  // Ends digitising only; else asks to save unsaved edits, and then lets the window go back to
  // the stored state.
  void FormCloseQuery(bool &CanClose) override;

  void btnSaveClick();
  void btnUnDoClick();
  void btnReDoClick();
  void btnCheckDBClick();
  void btnMapEditCancelClick() { SetEditMode(emNone); }

  // Admin mode and the category commands; each checks its own state first.
  void actAdminExecute();
  void actKategoriNyExecute();
  void actKategoriAndraExecute();
  void actKategoriTaBortExecute();
  void btnKategoriOkClick();
  void btnKategoriAngraClick();
  // The chosen template fills the editor.
  void cmbKatStdChange();
  // The editor filled from a category; emptied for none.
  void KategoriShow(const TzkMOFKategori *Kategori);
  // The editor checked and collected into KategoriEdit; false, with the message and the focus on
  // the input, at the first failure.
  bool KategoriCollect();

  // The object editor: new objects, changing and deleting the selected one, the editor filled,
  // checked and handed to the plan.
  void actPunktNyExecute() { objectNew(0); }
  void actLinjeNyExecute() { objectNew(1); }
  void actYtaNyExecute() { objectNew(2); }
  void actFeatureAndraExecute();
  void actFeatureTaBortExecute();
  void PunktShow(TzkMOFPunkt *Punkt);
  void LinjeShow(TzkMOFLinje *Linje);
  void YtaShow(TzkMOFYta *Yta);
  // The kind list of a point's size; PunktEdit for none.
  void cmbFeatureSizeChange(TzkMOFPunkt *Punkt = nullptr);
  // The editor into the edit copy of the mode's kind; false, with message and focus, at the first
  // failed check.
  bool FeatureCollect();
  void btnFeatureOkClick();
  void btnFeatureAngraClick();
  void panAssignColorClick();
  // The edit copy's label position; (0, 0) counts as none.
  void LabelPosSet(const TGIS_Point &Ptg);
  // Font and symbol of a value's kind selected in the symbol lists; nothing for an empty font or
  // a code of 0 or less.
  void SymbolComboSelect(const QString &sFont, int iCode);
  // Colour, symbol, size or label size for every selected object, in one undo step.
  void DropColor();
  void DropSymbol();
  void DropSize();
  void DropLabelSize();
  TzkFeatureDocsView *Docs() const { return FDocs.get(); }
  double Rotation() const { return FdRotation; }
  bool DigitDone() const { return FbDigitDone; }

  // The main map's events while the edit instance shows and the digitise tool is handed to it.
  void MapKeyUp(int &Key, Qt::KeyboardModifiers Shift) override;
  void MapMouseDown(const TzkMapMouse &M) override;
  void MapMouseMove(const TzkMapMouse &M) override;
  void MapMouseUp(const TzkMapMouse &M) override;
  // The sketch checked (a point takes rotation and size from its drag), then the object editor.
  void panFinishSketchClick();
  bool SketchCheck();
  void panDeleteLastPointClick();
  void panResetSketchClick();
  void panResetPartClick();
  void panFinishPartClick();
  void panSketchClipIntersectionClick();
  void panSketchKeepIntersectionClick();
  void panPktFromGeoTagClick();
  void panBufferSketchClick();
  void panBufferSelectedClick();
  void panSketchSwapClick();
  // A click on the tool area outside the panels: an arrow head for a line.
  void panDigitClick();
  void btnPasteClick();

  // Components, named as their objectName.
  QStatusBar *barInfo;
  QStackedWidget *pcMain;
  QWidget *tsPlan;
  QWidget *tsDigit;
  QSplitter *splList;
  QWidget *panList;
  QPushButton *btnBlink;
  QPushButton *btnZoomToSelected;
  QCheckBox *cbShowHint;
  QTreeWidget *tvMOF;
  QScrollArea *sbButtonsNew;
  QToolButton *btnKategoriNy;
  QToolButton *btnPunktNy;
  QToolButton *btnLinjeNy;
  QToolButton *btnYtaNy;
  QToolButton *btnCopyFrom;
  QStackedWidget *pcPlan;
  QWidget *tsMOF;
  QWidget *tsSameBy;
  QWidget *tsKategori;
  QWidget *tsFeature;
  // The module page.
  QLabel *hdrMOFInfo;
  QLabel *lblMOFInfo;
  QLabel *hdrKategorierInfo;
  QLabel *lblKategorierInfo;
  QPushButton *btnImport1;
  QPushButton *btnCheckDB;
  // The sameby page.
  QLabel *lblSameBy;
  QPushButton *btnImport2;
  QPushButton *btnExportSameby;
  // The category page.
  QLabel *lblKategori;
  QLabel *lblKatStd;
  QComboBox *cmbKatStd;
  QPushButton *btnKategoriAndra;
  QPushButton *btnKategoriTabort;
  QPushButton *btnKategoriOk;
  QPushButton *btnKategoriAngra;
  QPushButton *btnKatExport;
  QLineEdit *edtKategoriName;
  QLineEdit *edtKategoriTxt;
  QPlainTextEdit *memoKategoriBeskr;
  QCheckBox *cbKategoriPunkter;
  QCheckBox *cbKategoriLinjer;
  QCheckBox *cbKategoriYtor;
  // Fields 1 to 5 at 0 to 4.
  QCheckBox *cbKategoriFld[5];
  QLineEdit *edtKategoriFld[5];
  QComboBox *cmbKatVal[5];
  QComboBox *cmbKatNiv[5];
  QLineEdit *edtKatTransparency;
  QSpinBox *udKatTransparency;
  QSpinBox *udMinScale;
  QSpinBox *udMinScaleLabels;
  // The object page.
  QLabel *lblFeature;
  QToolButton *btnFeatureAndra;
  QToolButton *btnFeatureTaBort;
  QScrollArea *sbFeatureData;
  // Fields 1 to 5 at 0 to 4.
  QComboBox *FedtFld[5];
  QLabel *FhdrFld[5];
  QLabel *hdrLabel;
  QComboBox *cmbLabel;
  QLabel *hdrLabelSize;
  QLineEdit *edtLabelSize;
  QSpinBox *udLabelSize;
  QCheckBox *cbLabelPos;
  QPushButton *panAssignColor;
  QLabel *imgFeatureSymbol;
  QComboBox *cmbFeatureFont;
  QComboBox *cmbFeatureSymbol;
  QComboBox *cmbFeatureSize;
  QLineEdit *edtFeatureSize;
  QSpinBox *udFeatureSize;
  QPlainTextEdit *memoFeatureBeskr;
  QListWidget *lvFeatureDocs;
  QPushButton *btnFeatureAddDoc;
  QPushButton *btnFeatureDelDoc;
  QPushButton *btnFeatureOk;
  QPushButton *btnFeatureAngra;
  // The bottom.
  QWidget *panButtons;
  QToolButton *btnAdmin;
  QLabel *lblMsg;
  QToolButton *btnUnDo;
  QToolButton *btnReDo;
  QPushButton *btnSave;
  // The digitising page.
  QWidget *panDigit;
  QPushButton *panDeleteLastPoint;
  QPushButton *panFinishSketch;
  QPushButton *panResetSketch;
  QPushButton *panResetPart;
  QPushButton *panFinishPart;
  QPushButton *panSketchClipIntersection;
  QPushButton *panSketchKeepIntersection;
  QPushButton *panPktFromGeoTag;
  QPushButton *panBufferSketch;
  QPushButton *panSketchSwap;
  QPushButton *panBufferSelected;
  QToolButton *btnPaste;
  QLabel *lblEditLayer;
  QComboBox *cmbSnapLayer;
  QCheckBox *cbSnap;
  QLineEdit *edtSnapDist;
  QPushButton *btnMapEditCancel;
  // The actions of the buttons.
  QAction *actAdmin;
  QAction *actKategoriNy;
  QAction *actKategoriAndra;
  QAction *actKategoriTaBort;
  QAction *actPunktNy;
  QAction *actLinjeNy;
  QAction *actYtaNy;
  QAction *actFeaturesCopyFrom;
  QAction *actFeatureAndra;
  QAction *actFeatureTaBort;

protected:
  void showEvent(QShowEvent *Event) override;
  void hideEvent(QHideEvent *Event) override;
  void closeEvent(QCloseEvent *Event) override;
  // Mouse releases in the tree: an icon switches visibility, a label shows its node.
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  void buildPlanPage();
  void buildDigitPage();
  QWidget *kategoriEditorBuild(QWidget *Parent);
  void kategoriActionsConnect();
  // The editor's inputs follow the category edit modes; the template list follows the templates.
  void kategoriControlsPrepare(bool bEditing);
  TzkMOFKategoriNivaer *kategoriNivaer() const;
  int legendNodeCount() const;
  void legendRefresh() const;
  // A node names its feature by a key: the sameby's external id, then the category's name, the
  // kind of its container and the object's uid, as far as the feature lies. The feature is looked
  // up in the plan when the node is read; null when the node has none or it is gone.
  TzkFeature *nodeData(const QTreeWidgetItem *Node) const;
  static QStringList nodeKey(const TzkFeature *Data);
  // The feature of the node or, for a grouping node, of the container above it.
  TzkFeature *nodeDataUp(const QTreeWidgetItem *Node) const;
  // A grouping node names its list by the groups' names from its container down.
  TzkMOFNivaFeatures *nodeNiva(const QTreeWidgetItem *Node) const;
  int nodeImageOf(const QTreeWidgetItem *Node) const;
  bool dragItem(const QTreeWidgetItem *Node, TzkFeature *&Item, TzkMOFKategori *&Kategori) const;
  bool treeDragEvent(QEvent *Event);
  TGIS_Shape *featureShape(const TzkFeature *Feature) const;
  // The display layer of a category's points, lines or polygons; null for anything else.
  static TzkMOFLayer *containerLayer(const TzkFeature *Container);
  QTreeWidgetItem *nodeSelected() const;
  void selectionClear();
  // Shift and Ctrl select among the current node's siblings only.
  void selectionKeepSiblings();
  void pageShow(QWidget *Page);
  void captionSet(const QString &sWhat);
  // The tree and plan built again, the selected feature selected again by its GUID.
  void planShowAgain(const QString &sMsg);
  void planShowAgain(const QString &sMsg, const QString &sGUID, const QString &sBy, const QString &sKat);
  bool sketchHasPoints() const;
  void digitPageShown(bool bShown);
  void objectModeStart(int iKind, bool bNew);
  void cbShowHintClick();
  // The object editor's controls, made and wired; their enabling from the edit mode.
  QWidget *featureEditorBuild(QWidget *Parent);
  void featureActionsConnect();
  void featureControlsPrepare();
  void objectNew(int iKind);
  // The edit copy of the mode's kind, or of a kind (0 points, 1 lines, 2 polygons); null outside.
  TzkMOFFeature *editCopy() const;
  TzkMOFFeature *editCopy(int iKind) const;
  int modeKind() const;
  void featureDataShow(TzkMOFKategori *Kategori, TzkMOFFeature *Obj);
  void featureShowSelected();
  void fldComboChange(int iFld);
  bool sizeCheck(const TzkMOFFeature *Obj, int &iValue);
  bool symbolCheck(QString &sFont, int &iSym);
  bool labelSizeCheck(int &iValue);
  QColor colorAsk() const;
  // Drops of tree objects onto the editor's controls, and a click on the symbol image.
  bool featureEvent(QObject *Watched, QEvent *Event);
  // Each selected object changed by Change and handed to the plan in one transaction.
  void dropApply(const std::function<void(TzkMOFFeature *)> &Change);
  // Controls lifted into a small modal dialog with an OK button that closes only when Check passes.
  bool smallDialogRun(const QString &sCaption, const std::vector<QWidget *> &Lifted, const std::function<void(QWidget *)> &Place,
                      QSize Client, const std::function<bool()> &Check);
  void digitToolsBuild(QGridLayout *Grid);
  void digitToolHandOver(bool bSet);
  void tsDigitShow();
  void tsDigitHide();
  void circleShow(bool bShow, double dRadius) const;
  void buttonDigitClick() const;
  const TzkSymbolDefBase *selectedSymbol() const;
  // The symbol of the font and code selected in both lists, else the first set's first one.
  void symbolShow(const QString &sFont, int iSym);
  // A line's or polygon's part of the editor: its symbol sets, its width kind and value, its symbol.
  void widthShow(TzkMOFFeature *Obj, TzkSymbolCollection &Sets, bool bImage, const QString &sKind, int iWidth, const QString &sFont,
                 int iSym);
  void cbSnapClick();
  void edtSnapDistChange();

  TzkMOFDefsGetter FDefsGetter;
  TzkOnMyDefsGet FOnMyDefsGet;
  // Before the plan, which records into it, so that it goes after.
  std::unique_ptr<TzkEditHistory> FHistory;
  std::unique_ptr<TzkMOFPlan> FPlan;
  std::unique_ptr<TzkMOFKategorierStandard> FKatStd;
  TzkMOF *FzkMOF = nullptr;
  TzkShapeForm *FFormShape = nullptr;
  bool FbInCopyFrom = false;
  // Shows the exchange window: an export of By (and Kat) or, without By, an import; the plan and
  // tree are rebuilt when it changed them.
  void impExp(TzkMOFSameBy *By, TzkMOFKategori *Kat);
  bool FbIsReadOnly = true;
  bool FbInAdmin = false;
  bool FbInEdit = false;
  TzkMOFEditMode FEditMode = emNone;
  std::unique_ptr<TzkMOFKategori> FKategoriEdit;
  std::unique_ptr<TzkMOFPunkt> FPunktEdit;
  std::unique_ptr<TzkMOFLinje> FLinjeEdit;
  std::unique_ptr<TzkMOFYta> FYtaEdit;
  TzkMOFSameBy *FSameBySelected = nullptr;
  TzkMOFKategori *FKategoriSelected = nullptr;
  TzkFeature *FFeatureSelected = nullptr;
  TzkMOFPunkt *FPunktSelected = nullptr;
  TzkMOFLinje *FLinjeSelected = nullptr;
  TzkMOFYta *FYtaSelected = nullptr;
  TGIS_Uid FiSelectedKategori = -1, FiSelectedPunkt = -1, FiSelectedLinje = -1, FiSelectedYta = -1;
  QString FsSelectedSameBy;
  QString FsLastPunktFont, FsLastLinjeFont, FsLastYtaFont;
  int FiLastPunktSym = 0, FiLastLinjeSym = 0, FiLastYtaSym = 0;
  std::unique_ptr<TzkFeatureDocsView> FDocs;
  std::unique_ptr<TzkSymbolCombos> FSymbolCombos;
  QWidget *FFirstFeatureControl = nullptr;
  QColor FColorDialog = Qt::red;
  // A photograph chosen for a new point, copied to its documents folder at Ok.
  QString FsGeoTagPhoto;
  bool FbDigitToolHandedOver = false;
  bool FbDigitDone = false;
  TGIS_Point FPntLastDown, FPntLastMove, FPntLastUp;
  QPoint FPntMouse;
  double FdRotation = 0;
  int FiMapEditWidth = 0;
  int FiMapEditHeight = 200;
  TzkDigitFrame FDigitFrame;
  QPointer<QAbstractButton> FbtnDigit;
  QPointer<QAbstractButton> FbtnEditFunctions;
  QPointer<QAbstractButton> FbtnButton2Restore;
};
