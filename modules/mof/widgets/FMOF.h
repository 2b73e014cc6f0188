#pragma once
// The theme window of the surrounding factors or of the own land-use themes, as editor or viewer:
// a sameby's categories and their points, lines and polygons beside the page of the selected one.
// The window never touches the tables itself: it works on the module's plan, its database
// component and the edit component with its digitiser and edit layers.
#include "core/widgets/zkForms.h"
#include "kit/GisTypes.h"
#include "core/zkEditStart.h"
#include "modules/mof/zkMOFDB.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QAbstractButton;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSplitter;
class QStackedWidget;
class QStatusBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TGIS_LayerVector;
class TGIS_Shape;
class TzkMirvaloForms;
class TzkFeature;
class TzkMOF;
class TzkMOFDefsAbstract;
class TzkMOFFeature;
class TzkMOFKategori;
class TzkMOFKategorierStandard;
class TzkMOFLinje;
class TzkMOFPlan;
class TzkMOFPunkt;
class TzkMOFSameBy;
class TzkMOFYta;
class TzkShapeForm;

class TfrmMOF : public QWidget, public TzkCloseQuery, public TzkEditStart {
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
  QAbstractButton *ButtonEditFunctions() const { return FbtnEditFunctions; }
  void SetButtonEditFunctions(QAbstractButton *Value) { FbtnEditFunctions = Value; }
  QAbstractButton *Button2Restore() const { return FbtnButton2Restore; }
  void SetButton2Restore(QAbstractButton *Value) { FbtnButton2Restore = Value; }
  // While the main window's digitise button is visible the window is digitising.
  bool Digitising() const;
  void EditStartButtonsSet(const TzkEditStartButtons &Buttons) override;
  bool EditStartPrepare() override { return Prepare4Edit(); }

  TzkMOF *MOF() const { return FzkMOF; }
  TzkMOFPlan *Plan() const { return FPlan.get(); }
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

  // The tree of samebys, their live categories and the categories' live objects.
  void TreeBuild();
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
  // The object page.
  QLabel *lblFeature;
  QToolButton *btnFeatureAndra;
  QToolButton *btnFeatureTaBort;
  // The bottom.
  QWidget *panButtons;
  QToolButton *btnAdmin;
  QLabel *lblMsg;
  QToolButton *btnUnDo;
  QToolButton *btnReDo;
  QPushButton *btnSave;
  // The digitising page.
  QPushButton *panFinishSketch;
  QLabel *lblEditLayer;
  QComboBox *cmbSnapLayer;
  QCheckBox *cbSnap;
  QLineEdit *edtSnapDist;
  QPushButton *btnMapEditCancel;
  // The actions of the buttons.
  QAction *actAdmin;
  QAction *actKategoriNy;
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

private:
  void buildPlanPage();
  void buildDigitPage();
  int legendNodeCount() const;
  void legendRefresh() const;
  TzkFeature *nodeData(const QTreeWidgetItem *Node) const;
  QTreeWidgetItem *nodeSelected() const;
  void selectionClear();
  void pageShow(QWidget *Page);
  void captionSet(const QString &sWhat);
  // The tree and plan built again, the selected feature selected again by its GUID.
  void planShowAgain(const QString &sMsg);
  bool sketchHasPoints() const;
  void digitPageShown(bool bShown);
  void objectModeStart(int iKind, bool bNew);
  void cbShowHintClick();
  void cbSnapClick();
  void edtSnapDistChange();

  TzkMOFDefsGetter FDefsGetter;
  TzkOnMyDefsGet FOnMyDefsGet;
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
  QString FsLastPunktFont, FsLastLinjeFont, FsLastYtaFont;
  int FiLastPunktSym = 0, FiLastLinjeSym = 0, FiLastYtaSym = 0;
  QPointer<QAbstractButton> FbtnDigit;
  QPointer<QAbstractButton> FbtnEditFunctions;
  QPointer<QAbstractButton> FbtnButton2Restore;
};
