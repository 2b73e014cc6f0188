#pragma once
// The off-road driving plan window "TerrängKörningsPlan (TKP)": a tree of samebyar, base routes,
// sub-stretches and measures beside one attribute page for the selected object, with its
// documents, and the commands of the module and of a sameby. It has a read-only instance over all
// samebyar and an edit instance over the own sameby; both share the module's database component
// and its one set of display layers.
#include "modules/tkp_rbpis/widgets/FPlanModule.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TGIS_Shape;
class TzkFeature;
class TzkTKP;
class TzkTKPAtg;
class TzkTKPBasLed;
class TzkTKPDB;
class TzkTKPLayer;
class TzkTKPPlan;
class TzkTKPSameBy;
class TzkTKPStracka;

class TfrmTKP : public TfrmPlanModule {
  Q_OBJECT
public:
  // What the window is editing; emNone while browsing. In the class: other windows' modes share
  // the names.
  enum TzkTKPEditMode { emNone, emBasLedNy, emBasLedEdit, emStrackaNy, emStrackaEdit, emAtgNy, emAtgEdit };

  static constexpr bool Built = true;
  explicit TfrmTKP(QWidget *Owner = nullptr);
  ~TfrmTKP() override;

  void SelectFromShape(TGIS_Shape *Shape) override;

  void SetIsReadOnly(bool Value) override;
  TzkTKPEditMode EditMode() const { return FEditMode; }
  void SetEditMode(TzkTKPEditMode Value);
  TzkTKP *zkTKP() const;
  TzkTKPPlan *Plan() const { return FPlan.get(); }

  // The selection as ControlsPrepare last derived it from the tree.
  TzkTKPSameBy *SameBySelected() const { return FSameBySelected; }
  TzkTKPBasLed *BasLedSelected() const { return FBasLedSelected; }
  TzkTKPStracka *StrackaSelected() const { return FStrackaSelected; }
  TzkTKPAtg *AtgSelected() const { return FAtgSelected; }

  void TreeBuild() override;
  void ControlsPrepare() override;
  void NodeShow(QTreeWidgetItem *Node) override;
  void SelectionSave() override;
  void SelectionRestore() override;

  // The read-only instance always closes, the selection below the sameby and the main window's
  // selected shape cleared. The edit instance asks when there are unsaved changes and then
  // drops them by opening the stored plan for reading again.
  void FormCloseQuery(bool &CanClose) override;

  // The commands, as their buttons run them.
  void btnExportClick();
  void btnImportClick();
  void btnReportClick();
  void btnSameByDeleteClick();
  void btnUtfAtgMallClick();
  void btnShowManualClick();
  // A press on the tree at a viewport point: true when it was on a node's text and showed it.
  bool tvBasLedMouseDown(const QPoint &Pos) { return treePress(Pos); }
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
  void panFinishSketchClick() override;

  // Components, named as their objectName.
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

protected:
  QTreeWidget *tree() const override { return tvBasLed; }
  TzkPlanModulePlan *plan() const override;
  bool planSave() override;
  bool planMustSave() const override;
  QString caption() const override;
  void editModeCancel() override { SetEditMode(emNone); }
  bool editModeActive() const override { return FEditMode != emNone; }
  void editModeDrop() override { FEditMode = emNone; }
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
  TzkTKPSameBy *sameByFind(const QString &sExtId) const;
  bool isOwnSameBy(const TzkTKPSameBy *SameBy) const;
  void pageSameByShow(TzkTKPSameBy *SameBy);
  void pageBasLedShow(TzkTKPBasLed *BasLed);
  void pageStrackaShow(TzkTKPStracka *Stracka);
  void pageAtgShow(TzkTKPAtg *Atg);
  void prioShow();
  bool BasLedCheck();
  bool StrackaCheck();
  void prioChanged(int N);
  void prioButtonsShow(int N, int Level);
  bool AtgCheck();

  TzkTKPDB *FDB = nullptr;
  std::unique_ptr<TzkTKPPlan> FPlan;
  TzkTKPEditMode FEditMode = emNone;
  std::unique_ptr<TzkTKPBasLed> FBasLedEdit;
  std::unique_ptr<TzkTKPStracka> FStrackaEdit;
  std::unique_ptr<TzkTKPAtg> FAtgEdit;
  TzkTKPSameBy *FSameBySelected = nullptr;
  TzkTKPBasLed *FBasLedSelected = nullptr;
  TzkTKPStracka *FStrackaSelected = nullptr;
  TzkTKPAtg *FAtgSelected = nullptr;
  QString FsSelectedSameBy;
  TGIS_Uid FiSelectedBasLed = -1;
  TGIS_Uid FiSelectedStracka = -1;
  TGIS_Uid FiSelectedAtgard = -1;
};
