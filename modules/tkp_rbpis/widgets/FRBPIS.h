#pragma once
// The facilities window "Mina anläggningar": a tree of samebyar with their migration routes,
// stretches and measures and their fixed facilities, beside one attribute page for the selected
// object with its documents, and the commands of the module and of a sameby. The twin of the
// off-road driving plan window, with one kind more: the facility, a point. A read-only instance
// shows all samebyar, the edit instance the own sameby.
#include "modules/tkp_rbpis/widgets/FPlanModule.h"

#include <memory>

class QAction;
class QScrollArea;
class TzkRBPIS;
class TzkRBPISAnlaggning;
class TzkRBPISDB;
class TzkRBPISFlyttAtg;
class TzkRBPISFlyttLed;
class TzkRBPISFlyttStracka;
class TzkRBPISLayer;
class TzkRBPISPlan;
class TzkRBPISSameBy;

class TfrmRBPIS : public TfrmPlanModule {
  Q_OBJECT
public:
  enum TzkRBPISEditMode {
    emNone,
    emFlyttLedNy,
    emFlyttLedEdit,
    emStrackaNy,
    emStrackaEdit,
    emAtgNy,
    emAtgEdit,
    emAnlaggningNy,
    emAnlaggningEdit
  };

  explicit TfrmRBPIS(QWidget *Owner = nullptr);
  ~TfrmRBPIS() override;

  void SelectFromShape(TGIS_Shape *Shape) override;

  void SetIsReadOnly(bool Value) override;
  TzkRBPISEditMode EditMode() const { return FEditMode; }
  void SetEditMode(TzkRBPISEditMode Value);
  TzkRBPIS *zkRBPIS() const;
  TzkRBPISPlan *Plan() const { return FPlan.get(); }

  // The selection as ControlsPrepare last derived it from the tree.
  TzkRBPISSameBy *SameBySelected() const { return FSameBySelected; }
  TzkRBPISFlyttLed *FlyttLedSelected() const { return FFlyttLedSelected; }
  TzkRBPISFlyttStracka *StrackaSelected() const { return FStrackaSelected; }
  TzkRBPISFlyttAtg *AtgSelected() const { return FAtgSelected; }
  TzkRBPISAnlaggning *AnlaggningSelected() const { return FAnlaggningSelected; }

  void TreeBuild() override;
  void ControlsPrepare() override;
  void NodeShow(QTreeWidgetItem *Node) override;
  // A sameby's node selected and shown: the samebyar are no features.
  void SameBySelect(TzkRBPISSameBy *SameBy);
  void SelectionSave() override;
  void SelectionRestore() override;

  // The read-only instance always closes, the selection below the sameby and the main window's
  // selected shape cleared; the edit instance asks when there are unsaved changes and then drops
  // them by opening the stored facilities for reading again.
  void FormCloseQuery(bool &CanClose) override;

  // The commands, as their buttons and actions run them.
  void btnExportClick();
  void btnImportClick();
  void btnReportClick();
  void btnSameByDeleteClick();
  void btnUtfAtgMallClick();
  void btnShowManualClick();
  void actFlyttLedNyExecute();
  void btnFlyttLedAndraClick();
  void btnFlyttLedOkClick();
  void btnFlyttLedTabortClick();
  void actFlyttStrackaNyExecute();
  void btnStrackaAndraClick();
  void btnStrackaOkClick();
  void btnStrackaTabortClick();
  void actFlyttAtgNyExecute();
  void btnAtgAndraClick();
  void btnAtgOkClick();
  void btnAtgTabortClick();
  void actAnlaggningNyExecute();
  void btnAnlaggAndraClick();
  void btnAnlaggOkClick();
  void btnAnlaggTaBortClick();
  void btnPageAngraClick();
  void panFinishSketchClick() override;

  // Components, named as their objectName.
  QTreeWidget *tvFlyttLed;
  QScrollArea *sbButtonsNew;
  QAction *actFlyttLedNy;
  QAction *actFlyttStrackaNy;
  QAction *actFlyttAtgNy;
  QAction *actAnlaggningNy;
  QToolButton *btnFlyttLedNy;
  QToolButton *btnFlyttStrackaNy;
  QToolButton *btnFlyttAtgNy;
  QToolButton *btnAnlaggningNy;
  QStackedWidget *pcPlan;
  QWidget *tsRBPIS;
  QWidget *tsSameBy;
  QWidget *tsFlyttleder;
  QWidget *tsFlyttLed;
  QWidget *tsFlyttStracka;
  QWidget *tsFlyttAtgard;
  QWidget *tsAnlaggningar;
  QWidget *tsAnlaggning;
  // The module and group pages.
  QLabel *hdrRBPIS;
  QLabel *lblRBPIS;
  QPushButton *btnImport1;
  QPushButton *btnUtfAtgMall;
  QPushButton *btnShowManual;
  QPushButton *btnCheckDB;
  QLabel *hdrFlyttleder;
  QLabel *lblFlyttleder;
  QLabel *hdrAnlaggningar;
  QLabel *lblAnlaggningar;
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
  // The route page.
  QLineEdit *edtFlyttLedName;
  QComboBox *cmbFlyttLedTyp;
  QLineEdit *edtFlyttledAkt;
  QLabel *lblFlyttLedLangdKM;
  QPlainTextEdit *memoFlyttLedBeskr;
  QListWidget *lvFlyttLedDocs;
  QWidget *panFlyttLedDocButtons;
  QToolButton *btnFlyttLedDocAdd;
  QToolButton *btnFlyttLedDocDel;
  QPushButton *btnFlyttLedAndra;
  QPushButton *btnFlyttLedTabort;
  QPushButton *btnFlyttLedOk;
  QPushButton *btnFlyttLedAngra;
  // The stretch page.
  QLineEdit *edtStrackaName;
  QLineEdit *edtStrackaBredd;
  QComboBox *cmbFlyttStrackaStatus;
  QLabel *lblFlyttStrackaLangd;
  QPlainTextEdit *memoStrackaBeskr;
  QListWidget *lvStrackaDocs;
  QWidget *panStrackaDocButtons;
  QToolButton *btnStrackaDocAdd;
  QToolButton *btnStrackaDocDel;
  QPushButton *btnStrackaAndra;
  QPushButton *btnStrackaTabort;
  QPushButton *btnStrackaOk;
  QPushButton *btnStrackaAngra;
  // The facility page.
  QLineEdit *edtAnlaggningName;
  QComboBox *cmbAnlaggTyp;
  QLineEdit *edtAnlaggAkt;
  QLineEdit *edtAnlaggDiam;
  QPlainTextEdit *memoAnlaggBeskr;
  QListWidget *lvAnlaggDocs;
  QWidget *panAnlaggDocButtons;
  QToolButton *btnAnlaggDocAdd;
  QToolButton *btnAnlaggDocDel;
  QPushButton *btnAnlaggAndra;
  QPushButton *btnAnlaggTaBort;
  QPushButton *btnAnlaggOk;
  QPushButton *btnAnlaggAngra;

  // The page checks: the page's values into the working copy; false after the first failure's
  // message, with the focus on its field.
  bool AnlaggningCheck();
  bool FlyttLedCheck();
  bool StrackaCheck();
  bool AtgCheck();

protected:
  QTreeWidget *tree() const override { return tvFlyttLed; }
  TzkPlanModulePlan *plan() const override;
  bool planSave() override;
  bool planMustSave() const override;
  QString caption() const override;
  void editModeCancel() override { SetEditMode(emNone); }
  bool editModeActive() const override { return FEditMode != emNone; }
  void editModeDrop() override { SetEditMode(emNone); }
  void selectionClear() override;
  void planClear() override;
  TzkPlanModuleDB *planDB() const override;
  void dbOpen4Read() override;
  void dbOpen4Edit() override;
  void dbOpenLayers() override;
  TGIS_LayerVector *layersFind() const override;
  std::vector<TGIS_LayerVector *> editLayersOf(TGIS_LayerVector *Lay) const override;
  void planBuild(TGIS_LayerVector *Lay) override;
  void firstSelection() override;
  TzkFeature *deepestSelected() const override;
  std::vector<TzkFeature *> sameByRoutes() const override;
  TGIS_LayerVector *stretchLayer() const override;
  std::vector<std::pair<QString, TzkFeature *>> roots() const override;
  std::vector<TGIS_LayerVector *> planLayers() const override;

private:
  void buildPlanPage();
  void buildPages();
  TzkRBPISSameBy *sameByFind(const QString &sExtId) const;
  bool isOwnSameBy(const TzkRBPISSameBy *SameBy) const;
  void pageSameByShow(TzkRBPISSameBy *SameBy);
  void pageAnlaggningShow(TzkRBPISAnlaggning *Anlaggning);
  void pageFlyttLedShow(TzkRBPISFlyttLed *FlyttLed);
  void pageStrackaShow(TzkRBPISFlyttStracka *Stracka);
  void pageAtgShow(TzkRBPISFlyttAtg *Atg);
  // After a deletion: FeatureSelect of Next, else of Fallback, else the tree as it is.
  void selectAfterDelete(TzkFeature *Next, TzkFeature *Fallback);

  TzkRBPISDB *FDB = nullptr;
  std::unique_ptr<TzkRBPISPlan> FPlan;
  TzkRBPISEditMode FEditMode = emNone;
  std::unique_ptr<TzkRBPISFlyttLed> FFlyttLedEdit;
  std::unique_ptr<TzkRBPISFlyttStracka> FStrackaEdit;
  std::unique_ptr<TzkRBPISFlyttAtg> FAtgEdit;
  std::unique_ptr<TzkRBPISAnlaggning> FAnlaggningEdit;
  TzkRBPISSameBy *FSameBySelected = nullptr;
  TzkRBPISFlyttLed *FFlyttLedSelected = nullptr;
  TzkRBPISFlyttStracka *FStrackaSelected = nullptr;
  TzkRBPISFlyttAtg *FAtgSelected = nullptr;
  TzkRBPISAnlaggning *FAnlaggningSelected = nullptr;
  QString FsSelectedSameBy;
  TGIS_Uid FiSelectedFlyttLed = -1;
  TGIS_Uid FiSelectedStracka = -1;
  TGIS_Uid FiSelectedAtgard = -1;
  TGIS_Uid FiSelectedAnlaggning = -1;
};
