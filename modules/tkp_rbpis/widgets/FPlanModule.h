#pragma once
// What the off-road driving plan window and the facilities window share: the plan page's bottom
// with messages, undo, redo and save, the digitising page and its fixed frame, the main map's
// digitise events, the sketch of the object being drawn, the snap settings kept in the registry,
// the documents list, zooming, and closing the edit instance. Each window adds its tree, its
// attribute pages and its objects' commands; the module page's and the sameby page's commands
// (import, export, report, deleting another sameby, the template and the manual) are the same in
// both, told apart by the module's description.
#include "core/widgets/zkForms.h"
#include "core/zkEditStart.h"
#include "core/zkMapEvents.h"
#include "kit/GisTypes.h"
#include "modules/tkp_rbpis/widgets/zkPlanModuleForm.h"
#include "modules/tkp_rbpis/zkPlanModuleInfo.h"
#include "platform/Property.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QTreeWidget>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TGIS_Layer;
class TGIS_LayerVector;
class TGIS_Shape;
class TzkEditLayer;
class TzkFeature;
class TzkFeatureDocsView;
class TzkPlanModuleEdit;
class TzkPlanModuleDB;
class TzkPlanModulePlan;
class TzkShapeForm;
class TzkSplash;

// The tree's selection and contents, which each plan-module window declares as its own.
#define MIRVALO_PLAN_MODULE_TREE_OVERRIDES                                                         \
  void selectionClear() override;                                                                 \
  void firstSelection() override;                                                                 \
  void belowSameByClear() override;                                                               \
  bool isSameByNode(const QTreeWidgetItem *Node) const override;                                  \
  TzkFeature *deepestSelected() const override;                                                   \
  std::vector<TzkFeature *> sameByRoutes() const override;                                        \
  TGIS_LayerVector *stretchLayer() const override;                                                \
  std::vector<std::pair<QString, TzkFeature *>> roots() const override;                           \
  std::vector<TGIS_LayerVector *> planLayers() const override;

class TfrmPlanModule : public QWidget, public TzkCloseQuery, public TzkEditStart, public TzkMapTool {
  Q_OBJECT
public:
  ~TfrmPlanModule() override;

  // The read-only instance over all samebyar; true when the plan could be built. The window is
  // read-only afterwards in every case.
  bool Prepare4Read();
  // The edit instance over the own sameby; false when the database check or the sameby refuses.
  bool Prepare4Edit();
  // Selects the plan object whose shape it is; nothing for none or no match.
  virtual void SelectFromShape(TGIS_Shape *Shape) = 0;
  virtual void TreeBuild() = 0;
  // Sets the selection from the tree's selected node and every control from the state.
  virtual void ControlsPrepare() = 0;
  // The pages filled from the node's selection, the node's page and caption, its shape marked.
  virtual void NodeShow(QTreeWidgetItem *Node) = 0;
  // Selects the object's node and shows it; nothing for an object without one.
  void FeatureSelect(TzkFeature *Feature);
  virtual void SelectionSave() = 0;
  virtual void SelectionRestore() = 0;
  // The display layers filled again from the database, the selection kept.
  void LayersReload();
  // The import buttons' text and the database check follow the instance.
  void SetIsReadOnly(bool Value);

  // The read-only instance always closes, the selection below the sameby and the main window's
  // selected shape cleared. The edit instance asks when there are unsaved changes and then
  // drops them by opening the stored plan for reading again.
  void FormCloseQuery(bool &CanClose) override;

  bool IsReadOnly() const { return FbIsReadOnly; }
  QAbstractButton *ButtonDigit() const { return FbtnDigit; }
  // Also the digitiser's.
  void SetButtonDigit(QAbstractButton *Value);
  QAbstractButton *ButtonEditFunctions() const { return FbtnEditFunctions; }
  void SetButtonEditFunctions(QAbstractButton *Value);
  MIRVALO_PROPERTY(QAbstractButton *, Button2Restore, FbtnButton2Restore)
  // The main window's tool buttons, then the edit instance's preparation.
  void EditStartButtonsSet(const TzkEditStartButtons &Buttons) override;
  bool EditStartPrepare() override { return Prepare4Edit(); }
  TzkFeatureDocsView *Docs() const { return FDocs.get(); }

  // Into the message label in the edit instance, else the status bar.
  void ShowMsg(const QString &sMsg);
  void ShowInfo(const QString &sMsg);
  QString StatusText() const;

  // The main map's events while its digitise tool is handed to this window. Outside the
  // digitising page a click in the edit instance picks, in the edit layers' order, the first
  // shape within the snap distance.
  void MapKeyUp(int &Key, Qt::KeyboardModifiers Shift) override;
  void MapMouseDown(const TzkMapMouse &M) override;
  void MapMouseMove(const TzkMapMouse &M) override;
  void MapMouseUp(const TzkMapMouse &M) override;

  // Puts back the shapes the undo history parked and, with bDelete, drops a new shape left
  // without points; the digitiser has no sketch afterwards.
  void SketchCancel(bool bDelete);
  bool SketchCheck();

  // The commands of the module page and of the selected sameby, as their buttons run them.
  virtual void btnExportClick() = 0;
  virtual void btnImportClick() = 0;
  virtual void btnReportClick() = 0;
  virtual void btnSameByDeleteClick() = 0;
  void btnUtfAtgMallClick() const;
  void btnShowManualClick() const;
  // "Avbryt" of an object page: browsing again.
  void btnPageAngraClick();

  // The selected object's shape flashed, a sameby's every stretch.
  void btnBlinkClick();
  // The map zoomed to the selected object, a sameby to its routes.
  void btnZoomToSelectedClick();
  // "Skiss klar (F2)": the sketch checked, then the object's page to fill.
  virtual void panFinishSketchClick() = 0;
  // "Kontrollera aktuell databas" of the read-only instance: the check, then the plan again.
  void btnCheckDBClick();
  void cbShowHintClick();
  void panDeleteLastPointClick();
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
  QStackedWidget *pcPlan;
  // The module page's commands.
  QPushButton *btnImport1;
  QPushButton *btnUtfAtgMall;
  QPushButton *btnShowManual;
  QPushButton *btnCheckDB;
  // The sameby page.
  QWidget *tsSameBy;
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
  // The bottom of the plan page.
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
  // The stretch page's controls both windows have.
  QLineEdit *edtStrackaName;
  QLineEdit *edtStrackaBredd;
  QPlainTextEdit *memoStrackaBeskr;
  QListWidget *lvStrackaDocs;
  QWidget *panStrackaDocButtons;
  QToolButton *btnStrackaDocAdd;
  QToolButton *btnStrackaDocDel;
  QPushButton *btnStrackaAndra;
  QPushButton *btnStrackaTabort;
  QPushButton *btnStrackaOk;
  QPushButton *btnStrackaAngra;
  // The measure page, the same in both windows.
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

protected:
  // The progress window the module's plan and database show their work in.
  static TzkSplash &progress();
  // Info: the module's key and texts; Edit: the module's edit component, owned from here on.
  TfrmPlanModule(QWidget *Owner, const TzkPlanModuleInfo &Info, TzkPlanModuleEdit *Edit);

  // The module's tree and its plan.
  virtual QTreeWidget *tree() const = 0;
  virtual TzkPlanModulePlan *plan() const = 0;
  virtual bool planSave() = 0;
  virtual bool planMustSave() const = 0;
  // The window's caption without the object's part.
  QString caption() const { return FInfo.Caption; }
  // "Avbryt" on the digitising page, or a tree press answered Yes while editing: back to
  // browsing, the sketch and an empty new shape dropped.
  virtual void editModeCancel() = 0;
  virtual bool editModeActive() const = 0;
  // The edit mode of a new (bNew) or changed stretch, and of a measure; whether the mode is one
  // of a new object.
  virtual void stretchModeSet(bool bNew) = 0;
  virtual void measureModeSet(bool bNew) = 0;
  virtual bool modeNew() const = 0;
  virtual void selectionClear() = 0;
  virtual void planClear() = 0;
  // The module's database, its display layers opened for reading, for editing and again.
  virtual TzkPlanModuleDB *planDB() const = 0;
  virtual void dbOpen4Read() = 0;
  virtual void dbOpen4Edit() = 0;
  virtual void dbOpenLayers() = 0;
  // The module's display layer in the main map (its stretches and measures made active); null
  // without one.
  virtual TGIS_LayerVector *layersFind() const = 0;
  // The layers the edit instance edits, the current last.
  virtual std::vector<TGIS_LayerVector *> editLayersOf(TGIS_LayerVector *Lay) const = 0;
  // The first layer of the main map of which SetOf gives the module's display layer set (the set,
  // then the layers to make active); null without one.
  TGIS_LayerVector *layerSetFind(const std::function<std::vector<TGIS_LayerVector *>(TGIS_Layer *)> &SetOf) const;
  // The plan built from the display layer set of Lay.
  virtual void planBuild(TGIS_LayerVector *Lay) = 0;
  // The node selected after building: the own sameby's per the window.
  virtual void firstSelection() = 0;
  // The read-only instance's close: the objects below the sameby no longer selected, no edit
  // mode; a sameby's node.
  virtual void belowSameByClear() = 0;
  virtual bool isSameByNode(const QTreeWidgetItem *Node) const = 0;

  // The deepest selected object of the tree's chain; null without one.
  virtual TzkFeature *deepestSelected() const = 0;
  // The routes of the selected sameby when the sameby itself is selected.
  virtual std::vector<TzkFeature *> sameByRoutes() const = 0;
  virtual TGIS_LayerVector *stretchLayer() const = 0;
  virtual TGIS_LayerVector *measureLayer() const = 0;
  // The plan's objects without a shape of their own (samebyar, their containers), each with the
  // key that names it in the tree; the objects with shapes lie below them.
  virtual std::vector<std::pair<QString, TzkFeature *>> roots() const = 0;
  // The plan's display layers, which hold the shapes of those objects.
  virtual std::vector<TGIS_LayerVector *> planLayers() const = 0;

  // The first of the routes (iLevel 0), their stretches (1) or the stretches' measures (2) whose
  // uid is Uid selected; nothing for another level or no match.
  void routesSelectFromShape(const std::vector<TzkFeature *> &Routes, int iLevel, TGIS_Uid Uid);
  // A new object below Parent to draw or fill in: the mode set, the node shown, the copy reset
  // (and filled by Fill), the controls prepared.
  void childNewStart(TzkFeature *Copy, TzkFeature *Parent, const std::function<void()> &ModeSet,
                     const std::function<void()> &Fill = {});
  // A new measure along the selected stretch: as a new object, its page (Show) and the hint.
  void measureNewStart(TzkFeature *Copy, TzkFeature *Stretch, const std::function<void()> &ModeSet,
                       const std::function<void()> &Show);
  // A new route below Parent, whose polygon its stretches make: its page (Page, Show) in the mode
  // ModeSet sets, the focus on Focus.
  void routeNewStart(TzkFeature *Copy, TzkFeature *Parent, QWidget *Page, const std::function<void()> &ModeSet,
                     QWidget *Focus, const std::function<void()> &Show);
  // The selected route (Selected, read once the node shows) changed: its copy, with the route's
  // own fields, on its page.
  template <class Route>
  void routeEditStart(Route *Copy, Route *const &Selected, const std::function<void()> &ModeSet, QWidget *Focus,
                      const std::function<void()> &Show) {
    ModeSet();
    NodeShow(tree()->currentItem());
    ControlsPrepare();
    Copy->Assign(*Selected);
    Copy->SetParent(Selected->Parent());
    Show();
    Focus->setFocus();
  }
  // Ok of a route whose page passed: the addition or the change (the route's polygon as it was
  // kept for undo) in one undo step, then the route Found gives (new) or Selected chosen,
  // browsing again, its page (Show) and sNew or sChanged.
  void routeOk(bool bNew, TzkFeature *Selected, const std::function<bool()> &Add, const std::function<bool()> &Change,
               const std::function<TzkFeature *()> &Found, const std::function<void()> &Show, const QString &sNew,
               const QString &sChanged);
  // After a deletion (bOk, else the plan's reasons): the tree built again and Next selected, or
  // the controls prepared without one.
  void deletedShow(bool bOk, TzkFeature *Next);
  // Browsing again: no digitising, no sketch, the pages shown by Show, the plan page on view.
  void browseAgain(const std::function<void()> &Show);
  // The digitiser for a route, whose polygon its stretches make: none for a new one (bNew), else
  // editing the polygon.
  void routeDigit(bool bNew);
  // The digitiser for a new point (bNew) in Layer, or Selected's.
  void pointDigit(TGIS_LayerVector *Layer, bool bNew, TzkFeature *Selected);
  // The digitiser for a new stretch (bNew) or the selected one's shape.
  void stretchDigit(bool bNew, TzkFeature *Selected);
  // The digitiser for a measure along Stretch: a new one, or Measure's shape.
  void measureDigit(TzkFeature *Stretch, TzkFeature *Measure);
  // "Skiss klar" of a drawn object: its page (Page, Show) and sMsg once the sketch passed, the
  // focus on Focus.
  void sketchDone(QWidget *Page, const QString &sMsg, const std::function<void()> &Show, QWidget *Focus);
  // The selected object changed: the node shown, the copy taken, the mode set.
  void childEditStart(TzkFeature *Copy, TzkFeature *Selected, const std::function<void()> &ModeSet);
  // Ok of a drawn object whose page passed: the commit, then the object Selected gives chosen,
  // browsing again, its page (Show) and sNew or sChanged.
  void drawnOk(TzkFeature *Copy, bool bNew, TGIS_Shape *PriorPoly, const std::function<bool()> &Add,
               const std::function<bool()> &Change, const std::function<TzkFeature *()> &Selected,
               const std::function<void()> &Show, const QString &sNew, const QString &sChanged);

  // The folder of the database, below which the documents lie.
  QString docsRoot() const;
  // A press on the tree at a viewport point: true when it was on a node's text and showed it.
  bool treePress(const QPoint &Pos);
  // The stored rows shown again for reading: the plan and the edit layers let go of the layers
  // first.
  void planReopen();
  // After an import, which built the plan again: the selection taken anew from the tree, then the
  // layers reloaded (reading) or the tree built again (editing).
  void importShowAgain();
  // Found selected again when it has a node; else nothing is selected and no stale page shows.
  void selectionShow(TzkFeature *Found);
  // The read-only instance's close: the sameby (IsSameBy) stays selected, nothing below it.
  void readCloseQuery(bool &CanClose, const std::function<bool(const QTreeWidgetItem *)> &IsSameBy);
  // The undo, redo and save buttons for the edit instance, outside an edit mode.
  void historyButtonsPrepare(bool bEdit);
  // The deepest selected object's shape marked and its text in the status bar (sKind before
  // it); without one, sOtherwise.
  void highlightShow(TzkFeature *Deepest, const QString &sKind, const QString &sOtherwise);
  // Another sameby's rows deleted from the database after the question.
  void sameByDelete(const QString &sExtId, const QString &sName);
  // The sameby page of a sameby (its external id, whether it is one of the built-in list, its
  // last change and who made it), empty without one (bAny false).
  void sameByPageFill(bool bAny, const QString &sExtId, bool bBuiltIn, const QString &sLastChange, const QString &sUser);

  template <class T, class... Args>
  static T *made(QWidget *Parent, const QString &sName, Args &&...args) {
    return zkMade<T>(Parent, sName, std::forward<Args>(args)...);
  }
  static QLabel *label(QWidget *Parent, const QString &sText);
  static QPlainTextEdit *memo(QWidget *Parent, const QString &sName);
  // A list view of documents with its add and remove buttons, in a row of Grid.
  static void docsPanel(QWidget *Page, QGridLayout *Grid, int Row, QListWidget *&Lv, const QString &sLv, QWidget *&Pan,
                        const QString &sPan, QToolButton *&Add, const QString &sAdd, QToolButton *&Del, const QString &sDel);
  // The foot of an object page from Row of Grid on: its description memo<Name>Beskr, its
  // documents lv<Name>Docs with their buttons, and its edit buttons.
  static void pageFoot(QWidget *Page, QGridLayout *Grid, int Row, const QString &sName, QPlainTextEdit *&Memo, QListWidget *&Lv,
                       QWidget *&Pan, QToolButton *&Add, QToolButton *&Del, QPushButton *&Andra, QPushButton *&Tabort,
                       QPushButton *&Ok, QPushButton *&Angra);
  // Ändra, Ta bort, Ok and Avbryt of an object page, named btn<Prefix>Andra and so on.
  static void editButtons(QWidget *Page, QGridLayout *Grid, int Row, const QString &sPrefix, QPushButton *&Andra,
                          QPushButton *&Tabort, QPushButton *&Ok, QPushButton *&Angra);

  // The measure page's controls on Page.
  void measurePageBuild(QWidget *Page);
  // The stretch page's description, documents and edit buttons from Row of Grid on.
  void stretchPageTail(QWidget *Page, QGridLayout *Grid, int Row);
  // The stretch page editable (bEdit), with the module's own fields Own.
  void stretchPageEnable(bool bEdit, std::initializer_list<QWidget *> Own);
  // The stretch page's name and width (a whole number of metres above 0); false after the
  // message, the focus on the field.
  bool stretchNameRead(QString &sName);
  bool stretchWidthRead(int &iWidth);
  // A page of the plan: whether the node shown is of its kind, the page and its caption's part.
  struct TNodePage {
    bool bIs;
    QWidget *Page;
    QString Caption;
  };
  // A page's documents list and the object whose documents it lists.
  struct TPageDocs {
    QWidget *Page;
    TzkFeature *Feature;
    QListWidget *List;
  };
  // The node's page (the first of Pages it is of, else Default) on view, Node expanded when
  // bExpand, then the page's documents (the one documents list acts on the list built last: that
  // of the page on view) and the caption, while editing the edited page's.
  void nodePageShow(QTreeWidgetItem *Node, bool bExpand, QWidget *Default, std::initializer_list<TNodePage> Pages,
                    std::initializer_list<TPageDocs> Docs);
  // The page of the object being edited; null while browsing or where the caption stays.
  virtual QWidget *editPage() const = 0;
  virtual void sameByShow() = 0;
  // A command's start: the controls prepared, then whether Command is enabled; sNone, unless
  // empty, is shown when it is not.
  template <class C>
  bool commandReady(const C *Command, const QString &sNone = {}) {
    ControlsPrepare();
    if (Command->isEnabled()) return true;
    if (!sNone.isEmpty()) ShowMsg(sNone);
    return false;
  }
  // The start of ControlsPrepare once the selection is taken: the edit state, the history
  // buttons, the tree, and in the edit instance NewPanel and the sameby's documents buttons;
  // whether new objects may be started.
  bool controlsStart(QWidget *NewPanel);
  // The external id of the chosen own sameby; false without one.
  static bool chosenSameBy(QString &sExtId);
  // The tree's root selected and shown.
  void rootShow();
  // The measure's done box clicked: its date editable when done; whether it is.
  bool measureDoneClicked();
  // The measure page editable (bEdit) in an edit instance (bInstance).
  void measurePageEnable(bool bEdit, bool bInstance);
  // The measure page from a measure (code, done and its date, length, description, documents),
  // empty without one.
  template <class Atg, class Defs>
  void measurePageShow(Atg *A, const Defs *AtgDefs) {
    measurePageFill(A, zkComboIndex(AtgDefs, A ? A->AtgDef() : nullptr), A && A->Utford(),
                    A ? A->UtfordDen() : QDateTime());
  }
  // The measure page's values into the copy; false after "Kod för åtgärd måste anges" or a
  // description the user wants to give.
  template <class Atg, class Defs>
  bool measureCheck(Atg *Copy, const Defs *AtgDefs) {
    auto *def = zkComboItem(AtgDefs, cmbAtgAtgKod);
    if (!def) return failed(QStringLiteral("Kod för åtgärd måste anges"), cmbAtgAtgKod);
    Copy->SetAtgDef(def);
    Copy->SetUtford(measureDone());
    // The date stored is the one in the field when the measure is done, none otherwise.
    Copy->SetUtfordDen(measureDate());
    return beskrCheck(memoAtgBeskr, Copy);
  }

  // The plan page's left side in Split: the top row over the module's tree (named sTree); the
  // column, for what comes below the tree.
  QVBoxLayout *treeColumn(QSplitter *Split, QTreeWidget *&Tree, const QString &sTree);
  // The right side of Split: pcPlan with one page a kind of object, named as given, in that
  // order; the sameby page is tsSameBy, built here.
  void pagesMake(QSplitter *Split, QVBoxLayout *TreeColumn, std::initializer_list<std::pair<QWidget **, const char *>> Pages);
  // A page of headers, each bold over its word-wrapped text, named as given; its column.
  static QVBoxLayout *headersPage(QWidget *Page,
                                  std::initializer_list<std::tuple<QLabel **, const char *, QLabel **, const char *>> Headers);
  // The module page: its headers, then the module's commands at the foot.
  void modulePageBuild(QWidget *Page,
                       std::initializer_list<std::tuple<QLabel **, const char *, QLabel **, const char *>> Headers);
  // The plan page: Split above the bottom panel and the status bar.
  void planPageLayout(QWidget *Split);
  // Blinka, Zooma and Tips in a row.
  QHBoxLayout *topRow() const;
  // The designed size is the smallest; the digitising page keeps its width.
  void designedSizeSet();
  // The built window's caption, designed size and read-only state, First the plan page's
  // current page.
  void windowFinish(QWidget *First);
  // "Avbryt" of a route's or facility's page: browsing again, then its page shown by Show.
  void pageAngraConnect(QPushButton *Angra, const std::function<void()> &Show);
  // The window sees every key first, the tree's presses too.
  void filtersInstall();

  int legendNodeCount() const;
  void legendRefresh() const;
  // A node names its object by a key (a root's, else its layer's place and its uid), by which the
  // object is looked up in the plan; null when it has none or it is gone.
  TzkFeature *nodeObject(const QTreeWidgetItem *Node) const;
  QStringList nodeKey(const TzkFeature *Obj) const;
  // The node of an object, the tree's root the object's text.
  QTreeWidgetItem *nodeAdd(QTreeWidgetItem *Parent, TzkFeature *Obj, const QString &sText = {}) const;
  static void nodeExpandAll(QTreeWidgetItem *Node);
  // Selects the node of Feature and shows it; nothing without one.
  bool featureNodeSelect(TzkFeature *Feature, const std::function<void(QTreeWidgetItem *)> &Show);
  TGIS_Shape *shapeOf(const TzkFeature *Feature) const;
  void ZoomToExtent(TGIS_LayerVector *Layer, const TGIS_Extent &Extent);
  TGIS_Extent viewerExtent(const TGIS_Shape *Shape) const;
  // A point is centred with the present scale kept; other shapes zoom to their extent.
  void zoomToShape(TGIS_Shape *Shape);
  void docsShow(TzkFeature *Feature, QListWidget *ListView);
  // The documents list view's double click and its add and remove buttons.
  void docsConnect(QListWidget *ListView, QToolButton *Add, QToolButton *Del);
  void notBuilt(const QPushButton *Button) const;
  void digitToolHandOver(bool bSet);
  void buttonDigitClick() const;
  // The layer made the current edit layer, its sketch the digitiser's.
  TzkEditLayer *editLayerStart(TGIS_LayerVector *Layer);
  // A new shape of that type in the edit layer, with a first part to draw.
  void newShapeStart(TzkEditLayer *E, TGIS_ShapeType Type);
  // The digitising page for a new shape of Layer, for Shape of it, or for a line along Master.
  void digitNew(TGIS_LayerVector *Layer, TGIS_ShapeType Type);
  void digitEdit(TGIS_LayerVector *Layer, TGIS_Shape *Shape);
  void digitAlong(TGIS_LayerVector *Layer, TGIS_Shape *Master, TGIS_Shape *Shape);
  // The description trimmed into the copy; false when it is empty and the user wants to give one.
  bool beskrCheck(QPlainTextEdit *Memo, TzkFeature *Copy);
  // The message shown and the focus moved; false.
  bool failed(const QString &sMsg, QWidget *Focus);
  bool sketchHasPoints() const;
  void planFailed();
  // Ok of a drawn object: one undo step with the shapes as they were (PriorPoly too: a route's
  // polygon a stretch changes), the sketch written into the edit layer's shape, the copy handed
  // to the plan; false after the plan's reasons are shown.
  bool sketchCommit(TzkFeature *Copy, bool bNew, TGIS_Shape *PriorPoly, const std::function<bool()> &Add,
                    const std::function<bool()> &Change);
  // The plan and tree built again from the layers, the selection kept, then the message.
  void planShowAgain(const QString &sMsg);
  void editCloseQuery(bool &CanClose);

  bool eventFilter(QObject *Watched, QEvent *Event) override;
  void showEvent(QShowEvent *Event) override;
  void hideEvent(QHideEvent *Event) override;
  void closeEvent(QCloseEvent *Event) override;

  TzkPlanModuleEdit *FzkEdit = nullptr;
  // Zooming to a point keeps the present scale; else a point gets a fixed small extent.
  bool FbZoomPointKeepsScale = false;
  std::unique_ptr<TzkFeatureDocsView> FDocs;
  bool FbIsReadOnly = true;
  bool FbInEdit = false;

private:
  void buildDigitPage();
  void sameByPageBuild();
  void measurePageFill(TzkFeature *Atg, int iKod, bool bDone, const QDateTime &Den);
  bool measureDone() const;
  QDateTime measureDate() const;
  void digitPageShown(bool bShown);
  void circleShow(bool bShow) const;

  TzkPlanModuleInfo FInfo;
  // The tree whose presses the event filter takes; a plain pointer, valid while the window is.
  QTreeWidget *FTree = nullptr;
  TzkShapeForm *FFormShape = nullptr;
  TzkDigitFrame FDigitFrame;
  bool FbDigitToolHandedOver = false;
  QAbstractButton *FbtnDigit = nullptr;
  QAbstractButton *FbtnEditFunctions = nullptr;
  QAbstractButton *FbtnButton2Restore = nullptr;
  int FiMapEditWidth = 0;
  int FiMapEditHeight = 180;
};

// A map hit on a module layer: the edit window takes it while it is visible (bEditVisible), else
// the show window, brought to the front. Show is read only then: reading it prepares it.
void zkPlanModuleSelectFromShape(bool bEditVisible, const std::function<QWidget *()> &Edit,
                                 const std::function<QWidget *()> &Show, TGIS_LayerVector *Lay, TGIS_Uid Uid);

// The plan's sameby of the rows' own external id, ignoring case, so that a sameby outside the
// built-in list is found again too; null for none.
template <class Plan>
auto zkPlanModuleSameBy(const Plan *P, const QString &sExtId) -> decltype(P->SameByarGet(0)) {
  for (int i = 0; i < P->Count(); ++i)
    if (P->SameByarGet(i)->ExtId().compare(sExtId, Qt::CaseInsensitive) == 0) return P->SameByarGet(i);
  return nullptr;
}
// The sameby of that external id, one of the built-in list (bBuiltIn), is the chosen own one.
bool zkPlanModuleOwnSameBy(const QString &sExtId, bool bBuiltIn);

// The position of a code item in its list (and so in its combo box); 0 for none.
template <class List, class Item>
int zkComboIndex(const List *lst, const Item *item) {
  for (int i = 0; lst && item && i < lst->Count(); ++i)
    if (lst->ItemsGet(i) == item) return i;
  return 0;
}

template <class Combo, class List>
void zkComboFill(Combo *cmb, const List *lst) {
  cmb->clear();
  if (lst) cmb->addItems(lst->ComboItems());
}

// The code item at a combo's position; null at the first entry, which chooses none.
template <class List, class Combo>
auto zkComboItem(const List *lst, const Combo *cmb) -> decltype(lst->ItemsGet(0)) {
  const int i = cmb->currentIndex();
  return lst && i > 0 && i < lst->Count() ? lst->ItemsGet(i) : nullptr;
}

// The part of a module window typed by its module M, which names its plan (M::TPlan), its
// samebyar (M::TSameBy), its database (M::TDB) and its display layer set (M::TLayer), and gives
// its description, its exchange window, its report and the layers of a set.
template <class M>
class TfrmPlanModuleOf : public TfrmPlanModule {
public:
  using TPlan = typename M::TPlan;
  using TSameBy = typename M::TSameBy;
  using TRoute = typename M::TRoute;
  using TStretch = typename M::TStretch;
  using TMeasure = typename M::TMeasure;

  TPlan *Plan() const { return FPlan.get(); }
  // The sameby as ControlsPrepare last derived it from the tree.
  TSameBy *SameBySelected() const { return FSameBySelected; }
  TStretch *StrackaSelected() const { return FStrackaSelected; }
  TMeasure *AtgSelected() const { return FAtgSelected; }

  void btnExportClick() override {
    if (FSameBySelected) M::ImpExpShow(this, FPlan.get(), FSameBySelected, false);
  }
  void btnImportClick() override {
    // Other samebyar are replaced in the file, the own sameby's objects come into the layers.
    if (M::ImpExpShow(this, FPlan.get(), nullptr, !FbIsReadOnly)) importShowAgain();
  }
  void btnReportClick() override { M::ReportShow(FSameBySelected); }
  void btnSameByDeleteClick() override {
    ControlsPrepare();
    TSameBy *sb = FSameBySelected;
    if (sb && !isOwnSameBy(sb)) sameByDelete(sb->ExtId(), sb->DisplayName());
  }

  // The commands of a stretch and of a measure.
  void btnStrackaAndraClick() {
    if (!commandReady(btnStrackaAndra, QStringLiteral("Välj en delsträcka i trädet"))) return;
    childEditStart(FStrackaEdit.get(), FStrackaSelected, [this] { stretchModeSet(false); });
  }
  void btnStrackaTabortClick() {
    if (!commandReady(btnStrackaTabort)) return;
    TRoute *route = M::RouteOf(FStrackaSelected);
    deletedShow(M::StretchDelete(*FPlan, FStrackaSelected, FDocs.get()), route);
  }
  void btnStrackaOkClick() {
    if (!commandReady(btnStrackaOk) || !StrackaCheck()) return;
    auto *route = dynamic_cast<TRoute *>(FStrackaEdit->Parent());
    TStretch *copy = FStrackaEdit.get();
    drawnOk(copy, modeNew(), shapeOf(route), [=, this] { return M::StretchAdd(*FPlan, copy); },
            [=, this] { return M::StretchChange(*FPlan, copy); },
            [=] { return route ? route->FindStracka(copy->UId()) : nullptr; }, [this] { pageStrackaShow(FStrackaSelected); },
            QStringLiteral("Ny delsträcka skapad"), QStringLiteral("Aktuell delsträcka ändrad"));
  }
  void btnAtgAndraClick() {
    if (!commandReady(btnAtgAndra, QStringLiteral("Välj en åtgärd i trädet"))) return;
    childEditStart(FAtgEdit.get(), FAtgSelected, [this] { measureModeSet(false); });
  }
  void btnAtgTabortClick() {
    if (!commandReady(btnAtgTabort)) return;
    // Taken before the deletion.
    TzkFeature *next = M::AfterMeasure(M::StretchOf(FAtgSelected), FAtgSelected);
    deletedShow(FPlan->DelAtg(FAtgSelected, FDocs.get()), next);
  }
  void btnAtgOkClick() {
    if (!commandReady(btnAtgOk) || !AtgCheck()) return;
    auto *st = dynamic_cast<TStretch *>(FAtgEdit->Parent());
    TMeasure *copy = FAtgEdit.get();
    drawnOk(copy, modeNew(), nullptr, [=, this] { return FPlan->AddNewAtg(copy); },
            [=, this] { return FPlan->ChangeAtg(copy); }, [=] { return st ? st->FindAtg(copy->UId()) : nullptr; },
            [this] { pageAtgShow(FAtgSelected); }, QStringLiteral("Ny åtgärd skapad"), QStringLiteral("Aktuell åtgärd ändrad"));
  }
  // The page checks: the page's values into the working copy; false after the first failure's
  // message, with the focus on its field.
  virtual bool StrackaCheck() = 0;
  bool AtgCheck() { return measureCheck(FAtgEdit.get(), M::AtgDefs()); }

protected:
  TfrmPlanModuleOf(QWidget *Owner, TzkPlanModuleEdit *Edit) : TfrmPlanModule(Owner, M::Info(), Edit) {}

  TzkPlanModulePlan *plan() const override { return FPlan.get(); }
  bool planSave() override { return FPlan->Save(); }
  bool planMustSave() const override { return FPlan->MustSave(); }
  void planClear() override { FPlan->Clear(); }
  void planBuild(TGIS_LayerVector *Lay) override { FPlan->Build(Lay, docsRoot()); }
  TzkPlanModuleDB *planDB() const override { return FDB; }
  void dbOpen4Read() override { FDB->Open4Read(nullptr, progress()); }
  void dbOpen4Edit() override { FDB->Open4Edit(nullptr, progress()); }
  void dbOpenLayers() override { (void)FDB->OpenLayers(); }
  TGIS_LayerVector *measureLayer() const override { return FPlan->LayerAtgard(); }
  std::vector<TGIS_LayerVector *> editLayersOf(TGIS_LayerVector *Lay) const override {
    auto *set = dynamic_cast<typename M::TLayer *>(Lay);
    return set ? M::EditLayers(set) : std::vector<TGIS_LayerVector *>{};
  }
  TGIS_LayerVector *layersFind() const override {
    return layerSetFind([](TGIS_Layer *Lay) -> std::vector<TGIS_LayerVector *> {
      auto *set = dynamic_cast<typename M::TLayer *>(Lay);
      if (!set) return {};
      return {set, M::Stretches(set), set->layAtgard()};
    });
  }

  void sameByShow() override { pageSameByShow(FSameBySelected); }
  // Every page filled from the selection of Node, the module's own pages by Own.
  void pagesShow(const std::function<void()> &Own) {
    ShowMsg(QString());
    ControlsPrepare();
    pageSameByShow(FSameBySelected);
    Own();
    stretchMeasurePagesShow();
  }
  void stretchMeasurePagesShow() {
    pageStrackaShow(FStrackaSelected);
    pageAtgShow(FAtgSelected);
  }
  // The digitiser for a stretch (bStretch) or a measure, new (bNew) or the selected one.
  void drawnDigit(bool bStretch, bool bNew) {
    if (bStretch)
      stretchDigit(bNew, FStrackaSelected);
    else if (bNew)
      measureDigit(FStrackaSelected, nullptr);
    else
      measureDigit(FAtgSelected ? M::StretchOf(FAtgSelected) : nullptr, FAtgSelected);
  }
  // Ok of a route's page that passed: the plan's addition or change of Copy, then the route
  // chosen and its page shown by Show, with sNew or sChanged.
  void routeConfirm(TRoute *Copy, TRoute *Selected, const std::function<void()> &Show, const QString &sNew,
                    const QString &sChanged) {
    routeOk(modeNew(), Selected, [=, this] { return M::RouteAdd(*FPlan, Copy); },
            [=, this] { return M::RouteChange(*FPlan, Copy); }, [=]() -> TzkFeature * { return M::RouteFound(Copy); }, Show,
            sNew, sChanged);
  }
  // The stretch and the measure no longer selected.
  void belowRouteDrop() {
    FStrackaSelected = nullptr;
    FAtgSelected = nullptr;
  }
  // The deepest selected object's shape marked, its kind (sRoute for a route) and text in the
  // status bar; without one the sameby's name.
  void selectionHighlight(const QString &sRoute) {
    highlightShow(deepestSelected(),
                  FAtgSelected       ? QStringLiteral("Åtgärd: ")
                  : FStrackaSelected ? QStringLiteral("Delsträcka: ")
                                     : sRoute,
                  FSameBySelected ? FSameBySelected->DisplayName() : QString());
  }
  // The own sameby of the plan; without one the tree's root is selected and shown.
  TSameBy *ownSameByOrRoot() {
    QString sExtId;
    TSameBy *sb = chosenSameBy(sExtId) ? FPlan->Find(sExtId) : nullptr;
    if (!sb) rootShow();
    return sb;
  }
  // A route's node below Parent with its live stretches and their live measures; nothing for a
  // deleted route.
  void routeNodeAdd(QTreeWidgetItem *Parent, TRoute *Route) const {
    if (Route->Deleted()) return;
    QTreeWidgetItem *nRoute = nodeAdd(Parent, Route);
    for (int s = 0; s < Route->StrackaCount(); ++s) {
      TStretch *st = Route->StrackorGet(s);
      if (st->Deleted()) continue;
      QTreeWidgetItem *nSt = nodeAdd(nRoute, st);
      for (int a = 0; a < st->AtgCount(); ++a)
        if (!st->AtgarderGet(a)->Deleted()) nodeAdd(nSt, st->AtgarderGet(a));
    }
  }
  // Nothing selected of the sameby, the stretch and the measure.
  void selectionDrop() {
    FSameBySelected = nullptr;
    belowRouteDrop();
  }
  // Over a rebuild: the selected sameby, stretch and measure kept, and found again below their
  // route (the route itself when no stretch was selected).
  void selectionKeep() {
    FsSelectedSameBy = FSameBySelected ? FSameBySelected->ExtId() : QString();
    FiSelectedStracka = FStrackaSelected ? FStrackaSelected->UId() : -1;
    FiSelectedAtgard = FAtgSelected ? FAtgSelected->UId() : -1;
  }
  TzkFeature *keptBelow(TRoute *Route) const {
    if (FiSelectedStracka < 0) return Route;
    TStretch *st = Route->FindStracka(FiSelectedStracka);
    return st && FiSelectedAtgard >= 0 ? static_cast<TzkFeature *>(st->FindAtg(FiSelectedAtgard)) : st;
  }
  // A new measure along the selected stretch.
  void measureNew() {
    measureNewStart(FAtgEdit.get(), FStrackaSelected, [this] { measureModeSet(true); }, [this] { pageAtgShow(FAtgEdit.get()); });
  }
  // The module's database and a plan of its own, the sameby's and the stretch's documents, and
  // the stretch's and the measure's commands and working copies.
  void moduleStart(typename M::TDB *Db) {
    FDB = Db;
    FPlan = std::make_unique<TPlan>(progress());
    docsConnect(lvSameByDocs, btnSameByDocAdd, btnSameByDocDel);
    docsConnect(lvStrackaDocs, btnStrackaDocAdd, btnStrackaDocDel);
    stretchMeasureConnect();
    FStrackaEdit = TStretch::template Create<TStretch>();
    FAtgEdit = TMeasure::template Create<TMeasure>();
  }
  // The stretch's and the measure's buttons, and the measure's done box into the copy.
  void stretchMeasureConnect() {
    connect(btnStrackaAndra, &QPushButton::clicked, this, &TfrmPlanModuleOf::btnStrackaAndraClick);
    connect(btnStrackaOk, &QPushButton::clicked, this, &TfrmPlanModuleOf::btnStrackaOkClick);
    connect(btnStrackaTabort, &QPushButton::clicked, this, &TfrmPlanModuleOf::btnStrackaTabortClick);
    connect(btnAtgAndra, &QPushButton::clicked, this, &TfrmPlanModuleOf::btnAtgAndraClick);
    connect(btnAtgOk, &QPushButton::clicked, this, &TfrmPlanModuleOf::btnAtgOkClick);
    connect(btnAtgTabort, &QPushButton::clicked, this, &TfrmPlanModuleOf::btnAtgTabortClick);
    for (QPushButton *b : {btnStrackaAngra, btnAtgAngra}) connect(b, &QPushButton::clicked, this, &TfrmPlanModule::btnPageAngraClick);
    connect(cbAtgUtf, &QCheckBox::clicked, this, [this] { FAtgEdit->SetUtford(measureDoneClicked()); });
  }
  virtual void pageStrackaShow(TStretch *Stracka) = 0;
  void pageAtgShow(TMeasure *Atg) { measurePageShow(Atg, M::AtgDefs()); }

  TSameBy *sameByFind(const QString &sExtId) const { return zkPlanModuleSameBy(FPlan.get(), sExtId); }
  static bool isOwnSameBy(const TSameBy *SameBy) { return SameBy && zkPlanModuleOwnSameBy(SameBy->ExtId(), SameBy->SameBy()); }
  void pageSameByShow(TSameBy *SameBy) {
    QString sUser;
    const QString sLast = SameBy ? SameBy->LastChange(sUser) : QString();
    sameByPageFill(SameBy, SameBy ? SameBy->ExtId() : QString(), SameBy && SameBy->SameBy(), sLast, sUser);
  }

  typename M::TDB *FDB = nullptr;
  std::unique_ptr<TPlan> FPlan;
  TSameBy *FSameBySelected = nullptr;
  TStretch *FStrackaSelected = nullptr;
  TMeasure *FAtgSelected = nullptr;
  std::unique_ptr<TStretch> FStrackaEdit;
  std::unique_ptr<TMeasure> FAtgEdit;
  QString FsSelectedSameBy;
  TGIS_Uid FiSelectedStracka = -1;
  TGIS_Uid FiSelectedAtgard = -1;
};
