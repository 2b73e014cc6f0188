#pragma once
// The off-road driving plan window "TerrängKörningsPlan (TKP)": a tree of samebyar, base routes,
// sub-stretches and measures beside one attribute page for the selected object, with its
// documents, and the commands of the module and of a sameby. It has a read-only instance over all
// samebyar and an edit instance over the own sameby; both share the module's database component
// and its one set of display layers.
#include "modules/tkp_rbpis/widgets/FPlanModule.h"
#include "modules/tkp_rbpis/zkTKPDB.h"
#include "modules/tkp_rbpis/zkTKPLayer.h"
#include "modules/tkp_rbpis/zkTKPPlan.h"

#include <memory>

class TzkTKP;
class TzkTKPAtg;
class TzkTKPAtgDefs;
class TzkTKPBasLed;
class TzkTKPDB;
class TzkTKPLayer;
class TzkTKPPlan;
class TzkTKPSameBy;
class TzkTKPStracka;

// The off-road driving plan as a plan module: its types, description, exchange and report.
struct TzkTKPModule {
  using TPlan = TzkTKPPlan;
  using TSameBy = TzkTKPSameBy;
  using TDB = TzkTKPDB;
  using TLayer = TzkTKPLayer;
  using TRoute = TzkTKPBasLed;
  using TStretch = TzkTKPStracka;
  using TMeasure = TzkTKPAtg;
  static const TzkPlanModuleInfo &Info() { return zkTKPInfo(); }
  static bool ImpExpShow(QWidget *Owner, TzkTKPPlan *Plan, TzkTKPSameBy *ExportBy, bool bMine);
  static bool ReportShow(TzkTKPSameBy *By);
  static TGIS_LayerVector *Stretches(TzkTKPLayer *Set);
  // Measures first: a measure lying on its stretch wins a click.
  static std::vector<TGIS_LayerVector *> EditLayers(TzkTKPLayer *Set);
  static bool RouteAdd(TzkTKPPlan &Plan, TzkTKPBasLed *BasLed) { return Plan.AddNewBasLed(BasLed); }
  static bool RouteChange(TzkTKPPlan &Plan, TzkTKPBasLed *BasLed) { return Plan.ChangeBasLed(BasLed); }
  // The plan's route of the copy, below its sameby.
  static TzkTKPBasLed *RouteFound(const TzkTKPBasLed *BasLed);
  static TzkTKPBasLed *RouteOf(TzkTKPStracka *Stracka) { return Stracka->BasLed(); }
  static TzkTKPStracka *StretchOf(TzkTKPAtg *Atg) { return Atg->Stracka(); }
  static bool StretchAdd(TzkTKPPlan &Plan, TzkTKPStracka *Stracka) { return Plan.AddNewStracka(Stracka); }
  static bool StretchChange(TzkTKPPlan &Plan, TzkTKPStracka *Stracka) { return Plan.ChangeStracka(Stracka); }
  static bool StretchDelete(TzkTKPPlan &Plan, TzkTKPStracka *Stracka, TzkFeatureDocs *Docs) {
    return Plan.DelStracka(Stracka, Docs);
  }
  // After a measure's deletion its stretch is selected.
  static TzkFeature *AfterMeasure(TzkTKPStracka *Stracka, TzkTKPAtg *) { return Stracka; }
  static const TzkTKPAtgDefs *AtgDefs();
};

class TfrmTKP : public TfrmPlanModuleOf<TzkTKPModule> {
  Q_OBJECT
public:
  // What the window is editing; emNone while browsing. In the class: other windows' modes share
  // the names.
  enum TzkTKPEditMode { emNone, emBasLedNy, emBasLedEdit, emStrackaNy, emStrackaEdit, emAtgNy, emAtgEdit };

  static constexpr bool Built = true;
  explicit TfrmTKP(QWidget *Owner = nullptr);
  ~TfrmTKP() override;

  void SelectFromShape(TGIS_Shape *Shape) override;

  TzkTKPEditMode EditMode() const { return FEditMode; }
  void SetEditMode(TzkTKPEditMode Value);
  TzkTKP *zkTKP() const;

  // The selection as ControlsPrepare last derived it from the tree.
  TzkTKPBasLed *BasLedSelected() const { return FBasLedSelected; }

  void TreeBuild() override;
  void ControlsPrepare() override;
  void NodeShow(QTreeWidgetItem *Node) override;
  void SelectionSave() override;
  void SelectionRestore() override;

  // A press on the tree at a viewport point: true when it was on a node's text and showed it.
  bool tvBasLedMouseDown(const QPoint &Pos) { return treePress(Pos); }
  // The editing commands.
  void btnBasLedNyClick();
  void btnBasLedAndraClick();
  void btnBasLedOkClick();
  void btnBasLedTabortClick();
  void btnStrackaNyClick();
  void btnAtgNyClick();
  void panFinishSketchClick() override;

  // Components, named as their objectName.
  QTreeWidget *tvBasLed;
  QWidget *panButtonsNew;
  QPushButton *btnBasLedNy;
  QPushButton *btnStrackaNy;
  QPushButton *btnAtgNy;
  QWidget *tsTKP;
  QWidget *tsBasLed;
  QWidget *tsStracka;
  QWidget *tsAtgard;
  // The module page.
  QLabel *hdrTKP;
  QLabel *lblTKP;
  QLabel *hdrBasleder;
  QLabel *lblBasleder;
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
  // The sub-stretch page's own fields.
  QComboBox *cmbStrackaSasong;
  QComboBox *cmbHydrologi;
  QLabel *lblStrackaLangdKM;

protected:
  QTreeWidget *tree() const override { return tvBasLed; }
  void editModeCancel() override { SetEditMode(emNone); }
  bool editModeActive() const override { return FEditMode != emNone; }
  void stretchModeSet(bool bNew) override { SetEditMode(bNew ? emStrackaNy : emStrackaEdit); }
  void measureModeSet(bool bNew) override { SetEditMode(bNew ? emAtgNy : emAtgEdit); }
  bool modeNew() const override { return FEditMode == emBasLedNy || FEditMode == emStrackaNy || FEditMode == emAtgNy; }
  QWidget *editPage() const override;
  void pageStrackaShow(TzkTKPStracka *Stracka) override;
  bool StrackaCheck() override;
  MIRVALO_PLAN_MODULE_TREE_OVERRIDES

private:
  void buildPlanPage();
  void pageBasLedShow(TzkTKPBasLed *BasLed);
  void prioShow();
  bool BasLedCheck();
  void prioChanged(int N);
  void prioButtonsShow(int N, int Level);

  TzkTKPEditMode FEditMode = emNone;
  std::unique_ptr<TzkTKPBasLed> FBasLedEdit;
  TzkTKPBasLed *FBasLedSelected = nullptr;
  TGIS_Uid FiSelectedBasLed = -1;
};
