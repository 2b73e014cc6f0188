#pragma once
// The facilities window "Mina anläggningar": a tree of samebyar with their migration routes,
// stretches and measures and their fixed facilities, beside one attribute page for the selected
// object with its documents, and the commands of the module and of a sameby. The twin of the
// off-road driving plan window, with one kind more: the facility, a point. A read-only instance
// shows all samebyar, the edit instance the own sameby.
#include "modules/tkp_rbpis/widgets/FPlanModule.h"
#include "modules/tkp_rbpis/zkRBPISDB.h"
#include "modules/tkp_rbpis/zkRBPISDefs.h"
#include "modules/tkp_rbpis/zkTKPLayer.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <memory>

class QAction;
class TzkRBPIS;
class TzkRBPISAnlaggning;
class TzkRBPISDB;
class TzkRBPISFlyttAtg;
class TzkRBPISFlyttAtgDefs;
class TzkRBPISFlyttLed;
class TzkRBPISFlyttStracka;
class TzkRBPISLayer;
class TzkRBPISPlan;
class TzkRBPISSameBy;

// The facilities as a plan module: their types, description, exchange and report.
struct TzkRBPISModule {
  using TPlan = TzkRBPISPlan;
  using TSameBy = TzkRBPISSameBy;
  using TDB = TzkRBPISDB;
  using TLayer = TzkRBPISLayer;
  using TRoute = TzkRBPISFlyttLed;
  using TStretch = TzkRBPISFlyttStracka;
  using TMeasure = TzkRBPISFlyttAtg;
  static const TzkPlanModuleInfo &Info() { return zkRBPISInfo(); }
  static bool ImpExpShow(QWidget *Owner, TzkRBPISPlan *Plan, TzkRBPISSameBy *ExportBy, bool bMine);
  static bool ReportShow(TzkRBPISSameBy *By);
  static TGIS_LayerVector *Stretches(TzkRBPISLayer *Set);
  // A click on the plan page asks facilities first, then measures, then stretches.
  static std::vector<TGIS_LayerVector *> EditLayers(TzkRBPISLayer *Set);
  static bool RouteAdd(TzkRBPISPlan &Plan, TzkRBPISFlyttLed *FlyttLed) { return Plan.AddNewFlyttLed(FlyttLed); }
  static bool RouteChange(TzkRBPISPlan &Plan, TzkRBPISFlyttLed *FlyttLed) { return Plan.ChangeFlyttLed(FlyttLed); }
  // The plan's route of the copy, below its sameby's routes.
  static TzkRBPISFlyttLed *RouteFound(const TzkRBPISFlyttLed *FlyttLed);
  static TzkRBPISFlyttLed *RouteOf(TzkRBPISFlyttStracka *Stracka) { return Stracka->FlyttLed(); }
  static TzkRBPISFlyttStracka *StretchOf(TzkRBPISFlyttAtg *Atg) { return Atg->FlyttStracka(); }
  static bool StretchAdd(TzkRBPISPlan &Plan, TzkRBPISFlyttStracka *Stracka) { return Plan.AddNewFlyttStracka(Stracka); }
  static bool StretchChange(TzkRBPISPlan &Plan, TzkRBPISFlyttStracka *Stracka) { return Plan.ChangeFlyttStracka(Stracka); }
  static bool StretchDelete(TzkRBPISPlan &Plan, TzkRBPISFlyttStracka *Stracka, TzkFeatureDocs *Docs) {
    return Plan.DelFlyttStracka(Stracka, Docs);
  }
  // After a measure's deletion the nearest earlier live measure, else the nearest later one,
  // else its stretch is selected.
  static TzkFeature *AfterMeasure(TzkRBPISFlyttStracka *Stracka, TzkRBPISFlyttAtg *Atg);
  static const TzkRBPISFlyttAtgDefs *AtgDefs();
};

class TfrmRBPIS : public TfrmPlanModuleOf<TzkRBPISModule> {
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

  TzkRBPISEditMode EditMode() const { return FEditMode; }
  void SetEditMode(TzkRBPISEditMode Value);
  TzkRBPIS *zkRBPIS() const;

  // The selection as ControlsPrepare last derived it from the tree.
  TzkRBPISFlyttLed *FlyttLedSelected() const { return FFlyttLedSelected; }
  TzkRBPISAnlaggning *AnlaggningSelected() const { return FAnlaggningSelected; }

  void TreeBuild() override;
  void ControlsPrepare() override;
  void NodeShow(QTreeWidgetItem *Node) override;
  // A sameby's node selected and shown: the samebyar are no features.
  void SameBySelect(TzkRBPISSameBy *SameBy);
  void SelectionSave() override;
  void SelectionRestore() override;

  // The commands, as their buttons and actions run them.
  void actFlyttLedNyExecute();
  void btnFlyttLedAndraClick();
  void btnFlyttLedOkClick();
  void btnFlyttLedTabortClick();
  void actFlyttStrackaNyExecute();
  void actFlyttAtgNyExecute();
  void actAnlaggningNyExecute();
  void btnAnlaggAndraClick();
  void btnAnlaggOkClick();
  void btnAnlaggTaBortClick();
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
  QWidget *tsRBPIS;
  QWidget *tsFlyttleder;
  QWidget *tsFlyttLed;
  QWidget *tsFlyttStracka;
  QWidget *tsFlyttAtgard;
  QWidget *tsAnlaggningar;
  QWidget *tsAnlaggning;
  // The module and group pages.
  QLabel *hdrRBPIS;
  QLabel *lblRBPIS;
  QLabel *hdrFlyttleder;
  QLabel *lblFlyttleder;
  QLabel *hdrAnlaggningar;
  QLabel *lblAnlaggningar;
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
  // The stretch page's own fields.
  QComboBox *cmbFlyttStrackaStatus;
  QLabel *lblFlyttStrackaLangd;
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
  bool StrackaCheck() override;

protected:
  QTreeWidget *tree() const override { return tvFlyttLed; }
  void editModeCancel() override { SetEditMode(emNone); }
  bool editModeActive() const override { return FEditMode != emNone; }
  void stretchModeSet(bool bNew) override { SetEditMode(bNew ? emStrackaNy : emStrackaEdit); }
  void measureModeSet(bool bNew) override { SetEditMode(bNew ? emAtgNy : emAtgEdit); }
  bool modeNew() const override {
    return FEditMode == emFlyttLedNy || FEditMode == emStrackaNy || FEditMode == emAtgNy || FEditMode == emAnlaggningNy;
  }
  QWidget *editPage() const override;
  void pageStrackaShow(TzkRBPISFlyttStracka *Stracka) override;
  MIRVALO_PLAN_MODULE_TREE_OVERRIDES

private:
  void buildPlanPage();
  void buildPages();
  // The name (sNoName without one), the year of "Aktualitetsår" and the type (sNoTyp without
  // one, from Typer) of a route or a facility into Copy; false after the first failure's message.
  template <class T, class List>
  bool namedCheck(T *Copy, QLineEdit *Name, const QString &sNoName, QLineEdit *Akt, const List *Typer, QComboBox *Typ,
                  const QString &sNoTyp);
  void pageAnlaggningShow(TzkRBPISAnlaggning *Anlaggning);
  void pageFlyttLedShow(TzkRBPISFlyttLed *FlyttLed);

  TzkRBPISEditMode FEditMode = emNone;
  std::unique_ptr<TzkRBPISFlyttLed> FFlyttLedEdit;
  std::unique_ptr<TzkRBPISAnlaggning> FAnlaggningEdit;
  TzkRBPISFlyttLed *FFlyttLedSelected = nullptr;
  TzkRBPISAnlaggning *FAnlaggningSelected = nullptr;
  TGIS_Uid FiSelectedFlyttLed = -1;
  TGIS_Uid FiSelectedAnlaggning = -1;
};
