/*
 * Runs a step-by-step editor for a sameby's plan, in which grazing lands and inventory points are
 * created, changed, described, split, moved, copied and deleted. TzkEdit holds one object per
 * editing function and names the path of the current one, and that path decides which steps the
 * wizard shows. Next lets stepDone validate and carry out the current step, and moves on only when
 * it gives true. Map input goes to FDigit, whose callbacks lead back into the same Next route. The
 * steps share FSketch, the current edit layer and the history's prior shapes; endEdit clears these
 * after each edit, finished or cancelled. TzkEdit::Prepare comes before any editing: it checks the
 * shapefiles with the map emptied and then finds the plan's layers.
 */
#include "plan/widgets/FEdit.h"

#include "core/widgets/zkCoreWidgets.h"
#include "core/widgets/zkDefsWindows.h"
#include "core/zkSplash.h"
#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "plan/zkRBPDefs.h"
#include "editing/zkClipBoardShape.h"
#include "editing/zkEditHistory.h"
#include "editing/widgets/zkEditLayers.h"
#include "editing/widgets/zkEditSketch.h"
#include "editing/widgets/zkGISCursor.h"
#include "kit/GisCS.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"
#include "plan/widgets/FBetesland.h"
#include "plan/widgets/FInvPkt.h"
#include "plan/widgets/zkSameByLayersTree.h"
#include "plan/zkArstider.h"
#include "plan/zkLayersCheck.h"
#include "plan/zkLayersCheckRun.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkRBPInvImgs.h"
#include "plan/zkSameByLayers.h"
#include "plan/zkSameByar.h"
#include "platform/Exif.h"
#include "platform/Questions.h"
#include "platform/widgets/ModalRun.h"
#include "platform/widgets/WaitCursor.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>


namespace {

const QString kEditKey = QStringLiteral("\\Software\\Mirvalo\\Forms\\Edit");


// Gives 1 when there is no viewer or its zoom is not positive, because search4Feature divides by
// the result.
double zoomOf(const TGIS_ViewerWnd *viewer) {
  const double z = viewer ? viewer->Zoom() : 0;
  return z > 0 ? z : 1;
}

// The font is the only place where a choice is kept: choose() sets bold and underline together,
// and both must be set for a panel to count as chosen. Other code that changes these fonts would
// change the answer.
bool chosen(const QPushButton *b) { return b->font().bold() && b->font().underline(); }

}  // namespace

// ---- hooks

ZK_HOOK_SET(TzkEditHooks, zkEditHooks);

// The number in the assertion must follow the count of hooks in TzkEditHooks. A hook added there
// stops the build here, which is the reminder to name it in the list as well.
QStringList TzkEditHooks::Missing() const {
  static_assert(zkHooksCount<TzkEditHooks>(4), "name every hook below");
  return zkHooksMissing({ZK_HOOK(*this, LegendClose), ZK_HOOK(*this, LegendAddByn), ZK_HOOK(*this, ProjectSaveTemp),
                         ZK_HOOK(*this, ProjectOpenTemp)});
}

// Saves the map as a temporary project, closes the legend, runs Execute and opens the project
// again. The result is that of Execute; the map comes back whether it gave true, gave false or
// threw.
bool zkLayersCheckWithMapEmptied(QObject *Legend, QWidget *frmMaster, const std::function<bool()> &Execute) {
  const TzkEditHooks &h = zkEditHooks();
  // The map must let go of the checked files while they are checked; the project of this run's
  // own folder brings the themes back afterwards.
  QString sProject;
  TGIS_ViewerWnd *viewer = zkMainViewer();
  // An empty map is not saved. sProject then stays empty, which is how reopen knows that there is
  // nothing to bring back.
  if (viewer && viewer->Count() > 0) {
    sProject = zkDefs->TempDir4Instance() + QStringLiteral("/MVProj.mvp");
    zkHook(h.ProjectSaveTemp, "ProjectSaveTemp")(Legend, sProject);
  }
  // The legend is closed even when the map was empty, but only after the project has been saved,
  // since closing takes away what the project describes.
  zkHook(h.LegendClose, "LegendClose")(Legend, frmMaster);
  auto reopen = [&] {
    if (sProject.isEmpty()) return;
    zkHook(h.ProjectOpenTemp, "ProjectOpenTemp")(Legend, sProject);
    if (zkDefs->OnLegendRefresh) zkDefs->OnLegendRefresh();
    // The project has served its purpose once opened, so the file goes and the next run writes its
    // own.
    QFile::remove(sProject);
  };
  bool ok = false;
  try {
    ok = Execute();
  } catch (...) {
    // Without this the user would be left with an empty map after an exception. It is thrown on
    // afterwards, so the caller still sees the failure.
    reopen();
    throw;
  }
  reopen();
  return ok;
}

// ---- TzkEdit

TzkEdit::TzkEdit(QObject *Owner)
    : QObject(Owner),
      FEditLayers(new TzkEditLayers(this)),
      FFuncBLTypArstid(new TzkEditFunctionBLTypArstid(FEditLayers, this)),
      FFuncNew(new TzkEditFunctionNewBetesLand(FEditLayers, this)),
      FFuncNewFromArc(new TzkEditFunctionNewBetesLandFromArc(FEditLayers, this)),
      FFuncNewInvPkt(new TzkEditFunctionNewInvPkt(FEditLayers, this)),
      FFuncShapeEdit(new TzkEditFunctionShapeEdit(FEditLayers, this)),
      FFuncShapeEditAttr(new TzkEditFunctionShapeEditAttr(FEditLayers, this)),
      FFuncSplit(new TzkEditFunctionShapeSplit(this)),
      FFuncDelete(new TzkEditFunctionShapeDelete(this)) {}

TzkEdit::~TzkEdit() = default;

// Gives null for efNone and for a number outside the enumeration, which can arise since
// functionSet casts a plain integer from the list. Callers such as FuncName test for it.
TzkEditFunction *TzkEdit::function(TEditFunction ef) const {
  switch (ef) {
    case efNone: return nullptr;
    case efNewBetesLand: return FFuncNew;
    case efNewBetesLandFromArc: return FFuncNewFromArc;
    case efNewInvPkt: return FFuncNewInvPkt;
    case efBLTypArstid: return FFuncBLTypArstid;
    case efShapeEdit: return FFuncShapeEdit;
    case efShapeEditAttr: return FFuncShapeEditAttr;
    case efShapeSplit: return FFuncSplit;
    case efShapeDelete: return FFuncDelete;
  }
  return nullptr;
}

QString TzkEdit::FuncName(TEditFunction ef) const {
  const TzkEditFunction *f = function(ef);
  return f ? f->Name() : QString();
}

void TzkEdit::SetFunction(TEditFunction ef) { FFuncCurrent = function(ef); }

// Functions with the same steps share a path: a new inventory point and a split both go straight
// to the sketch, and the two ways to draw a new land differ only in how the sketch is used. With
// no function the path is epNone.
TzkEditPath TzkEdit::Path() const {
  switch (Func()) {
    case efNone: break;
    case efNewBetesLand:
    case efNewBetesLandFromArc: return epNewLand;
    case efNewInvPkt:
    case efShapeSplit: return epSketch;
    case efBLTypArstid: return epTypeSeason;
    case efShapeEdit: return epObjectSketch;
    case efShapeEditAttr: return epObjectDescribe;
    case efShapeDelete: return epObjectDelete;
  }
  return epNone;
}

// Walks the enumeration as a run of consecutive numbers from efNewBetesLand to efShapeDelete, so
// the order and the ends of TEditFunction matter here. The land drawn from an arc is left out and
// is thus not offered in the list. The number stored with each text is the one functionSet casts
// back.
void TzkEdit::PopulateStrings4Func(TzkValueList &List) const {
  List.clear();
  for (int i = efNewBetesLand; i <= efShapeDelete; ++i)
    if (i != efNewBetesLandFromArc) List.emplace_back(FuncName(TEditFunction(i)), i);
}

// The number beside each name becomes the tag of a panel and is later cast back to TArsTid in
// stepArstid.
void TzkEdit::PopulateStrings4Arstid(TzkValueList &List) {
  List.clear();
  for (const auto &at : TzkRBPDefsPlan::Arstider().Items()) List.emplace_back(at->Namn(), int(at->Arstid()));
}

void TzkEdit::PopulateStrings4BLandTyp(TzkValueList &List) {
  List.clear();
  for (const auto &typ : TzkRBPDefsPlan::BetesLandsTyper().Items()) List.emplace_back(typ->Namn(), int(typ->Typ()));
}

bool TzkEdit::HasEdits() const { return FEditLayers->HasEdits(); }

// Reads FLegend, so Prepare stores the legend before it calls this.
bool TzkEdit::layersCheck(QWidget *frmMaster) {
  TzkLayersCheck chk;
  return zkLayersCheckAsked(chk, FLegend, frmMaster, QStringLiteral("Fel vid kontroll av betesland (shapefiler):\n"),
                            [this] {
                              // The map's layers go and come back as new objects: none of the old
                              // ones may be used again.
                              FLayers.reset();
                              FEditLayers->Clear();
                            });
}

// Gives true at once when no check is required, and false without a message here when
// Check.Prepare refuses; in neither case is the map touched. BeforeRun is called only when the
// check will really run, and before the map is emptied, so that the caller can drop its layer
// pointers in time. The failure text is shown when the map is back.
bool zkLayersCheckAsked(TzkLayersCheckIntf &Check, QObject *Legend, QWidget *frmMaster, const QString &sFailText,
                        const std::function<void()> &BeforeRun) {
  if (!Check.Required()) return true;
  if (!Check.Prepare()) return false;
  if (BeforeRun) BeforeRun();
  const bool ok = zkLayersCheckWithMapEmptied(Legend, frmMaster, [&Check] { return Check.Execute(zkProgress(zkDefs)); });
  if (!ok) MessageDlgLocalized(sFailText + Check.Log().join(QLatin1Char('\n')), mtInformation, {mbOK});
  return ok;
}

// The order matters: old edits are dropped first, then the check may replace the map's layers, and
// only then are the legend and the plan's layers taken up. Looking for the layers before the check
// would leave pointers to objects that the check takes away.
bool TzkEdit::Prepare(QWidget *frmMaster, QObject *Leg) {
  FLegend = Leg;
  // Nothing is being edited before the window shows; the layers of an earlier session may have
  // left the map since.
  FEditLayers->Clear();
  if (!layersCheck(frmMaster)) return false;
  FEditLayers->SetLegend(Leg);
  return zkPlanLayersPrepare(FLayers, Leg, {});
}

// Makes sure that Layers holds the plan of the sameby chosen in the settings. Layers that still
// pass CheckIt are kept; otherwise the tree is searched, and if no plan is found the user may have
// one added, after which the tree is searched once more. On a failed search Layers is left null.
bool zkPlanLayersPrepare(std::unique_ptr<TzkSameByLayers> &Layers, QObject *Leg,
                         const std::function<void(TzkSameByLayers &)> &OnFilled) {
  TzkSameBy *by = zkRBPDefs ? zkRBPDefs->SameBy() : nullptr;
  if (!by) {
    MessageDlgLocalized(QStringLiteral("Ingen sameby angiven. Detta görs via Inställningar (statuspanelen längst ned på "
                                       "programfönstret)."),
                        mtInformation, {mbOK});
    return false;
  }
  if (!Layers || !Layers->CheckIt()) {
    Layers = std::make_unique<TzkSameByLayers>();
    if (!TzkSameByLayersTree::Search4Layers(*Layers, zkDefsWindows(zkDefs).Tree())) {
      Layers.reset();
      if (MessageDlgLocalized(QStringLiteral("Ingen renbruksplan i innehållsförteckningen - ska Min sameby läggas till?"),
                              mtConfirmation, {mbYes, mbNo}) != mrYes)
        return false;
      zkHook(zkEditHooks().LegendAddByn, "LegendAddByn")(Leg);
      Layers = std::make_unique<TzkSameByLayers>();
      if (!TzkSameByLayersTree::Search4Layers(*Layers, zkDefsWindows(zkDefs).Tree())) {
        Layers.reset();
        return false;
      }
    }
    // Called only for layers just found, not for ones kept from an earlier call, so it suits work
    // that is needed once per new set.
    if (OnFilled) OnFilled(*Layers);
  }
  // The plan in the map may belong to another sameby than the one in the settings. The test
  // compares object pointers, and Layers stays filled on a mismatch, so a later call makes the
  // same test again.
  if (Layers->By() != by) {
    MessageDlgLocalized(QStringLiteral("Kontrollera att rätt sameby är angiven. Detta görs via Inställningar "
                                       "(statuspanelen längst ned på programfönstret)."),
                        mtInformation, {mbOK});
    return false;
  }
  return true;
}

// ---- TfrmEdit: building

int TfrmEdit::DescribeModal(QWidget &frm) {
  // A QDialog reports OK or cancel itself. Any other window is shown and waited for in a local
  // event loop, and then counts as OK however it was closed, so such a window cannot tell the
  // caller of a cancel.
  return zkRunModal(frm, [](QWidget &w) {
    if (auto *dlg = qobject_cast<QDialog *>(&w)) return zkExecOkCancel(*dlg);
    // A window without buttons of its own: it is done when the user closes it.
    w.setWindowModality(Qt::ApplicationModal);
    w.show();
    QEventLoop loop;
    while (w.isVisible()) loop.processEvents(QEventLoop::WaitForMoreEvents);
    return int(mrOk);
  });
}

// ---- TfrmStepEditor

TfrmStepEditor::TfrmStepEditor(bool bConfirmBackCancels, const QString &sObjectName, const QString &sCaption,
                               const QString &sKey, const QString &sPagesName, QWidget *Owner)
    : TfrmEditorBase(sObjectName, sCaption, sKey, sPagesName, Owner), FSteps(bConfirmBackCancels) {}

// Steps without a page here fall back to the function list. A derived wizard answers for its own
// steps first and passes the rest on, as TfrmEdit does.
QWidget *TfrmStepEditor::page(TzkEditStep Step) const {
  switch (Step) {
    case esObject: return tsSelectShapeEdit;
    case esSketch: return tsDigit;
    case esConfirmDelete: return tsConfirmDelete;
    default: return tsEditFunction;
  }
}

// Shows the page of the current step and, for the sketch step, also opens the drawing.
// lbEditFunctionClick uses pageSetup alone, since it only refreshes the page it is on.
void TfrmStepEditor::pageGo() {
  pageSetup();
  if (FSteps.Current() == esSketch) sketchPageOpen();
}

void TfrmStepEditor::pageHome() {
  FSteps.First();
  pageGo();
}

void TfrmStepEditor::pageSetup() {
  QWidget *cur = page(FSteps.Current());
  pageShow(cur, FSteps.PageNo(), FSteps.PageCount(), funcName());
  pageShown(cur);
}

// The message line is cleared before the step runs, so whatever the step writes remains to be
// read. A step that gives false keeps the wizard where it is. stepped comes last, when the new
// page is already showing.
void TfrmStepEditor::btnNextClick() {
  msg(QString());
  const TzkEditStep from = FSteps.Current();
  if (!stepDone(from)) return;
  const TzkEditStep to = FSteps.Next(true);
  pageGo();
  stepped(from, to);
}

// The path is set at the click and not first at Next, so that the page count and the function name
// in the heading follow the choice while the user is still on the page.
void TfrmStepEditor::lbEditFunctionClick() {
  const QListWidgetItem *item = lbEditFunction->currentItem();
  if (!item) return;
  FSteps.SetPath(functionSet(item->data(Qt::UserRole).toInt()));
  pageSetup();
}

// PrevCancels is asked before the move, because the answer concerns the step being left.
void TfrmStepEditor::btnPrevClick() {
  if (FSteps.PrevCancels()) editCancel(true);
  FSteps.Prev();
  pageGo();
}

void TfrmStepEditor::btnFirstClick() {
  editCancel(true);
  pageHome();
}

// ---- TfrmEdit

TfrmEdit::TfrmEdit(QWidget *Owner)
    : TfrmStepEditor(true, QStringLiteral("frmEdit"), QStringLiteral("Redigera Min renbruksplan"), kEditKey,
                     QStringLiteral("pcEdit"), Owner) {
  // FEdit and FDigit must exist before buildPages, which gives FDigit the snap combo, and before
  // pageGo, which asks FEdit for the function's name.
  FEdit = new TzkEdit(this);
  FDigit = new TzkDigit(this);
  FDigit->SetEditLayers(FEdit->EditLayers());
  buildPages();

  FDigit->OnShowMsg = [this](const QString &s) { msg(s); };
  // Finishing a sketch in the map takes the same route as the Next button, so the checks in
  // stepSketch hold for both.
  FDigit->OnFinishSketch = [this](QObject *) { btnNextClick(); };
  FDigit->OnDeleteLastPoint = [this](QObject *) { panDeleteLastPointClick(); };
  FDigit->OnAddPart = [this](QObject *) { panPartReadyClick(); };
  FDigit->OnSearchForFeature = [this](const TGIS_Point &P) { return search4Feature(P); };
  FDigit->OnAfterSearchForFeature = [this](QObject *) { afterSearch4Feature(); };
  FDigit->OnSearchForPoint = [this](TzkEditSketch *S, const TGIS_Point &P) { return search4Point(S, P); };

  TzkValueList funcs;
  FEdit->PopulateStrings4Func(funcs);
  functionsFill(funcs);
  pageGo();
}

TfrmEdit::~TfrmEdit() = default;

void TfrmEdit::buildPages() {
  auto page = [this](const char *name, const QString &caption) { return zkEditWizardPage(pcPages, name, caption); };

  tsSelectArstid = page("tsSelectArstid", QStringLiteral("Välj årstid"));
  TzkValueList list;
  TzkEdit::PopulateStrings4Arstid(list);
  for (const auto &[text, value] : list) {
    auto *b = zkCommandPanel(tsSelectArstid, "panArstid", text, QString());
    b->setObjectName(QStringLiteral("panArstid%1").arg(value));
    // The tag carries the season's number; ArstidChosen and panArstidClick read it back to tell
    // the panels apart.
    b->setProperty("tag", value);
    b->installEventFilter(this);
    tsSelectArstid->layout()->addWidget(b);
    FpanArstid.push_back(b);
    // The init capture is needed because C++17 does not let a lambda capture a structured binding
    // by its name alone.
    connect(b, &QPushButton::clicked, this, [this, value = value] { panArstidClick(value); });
  }
  tsSelectBetesLTyp = page("tsSelectBetesLTyp", QStringLiteral("Välj beteslandstyp"));
  TzkEdit::PopulateStrings4BLandTyp(list);
  for (const auto &[text, value] : list) {
    auto *b = zkCommandPanel(tsSelectBetesLTyp, "panBLTyp", text, QString());
    b->setObjectName(QStringLiteral("panBLTyp%1").arg(value));
    b->setProperty("tag", value);
    // Each type's name is written in the type's own colour; a type that is not found keeps the
    // standard text colour.
    if (const TzkBetesLandsTyp *typ = TzkRBPDefsPlan::BetesLandsTyper().Find(TBeteslandsTyp(value))) {
      const TGIS_Color c = typ->Color();
      QPalette pal = b->palette();
      pal.setColor(QPalette::ButtonText, QColor(c.R(), c.G(), c.B()));
      b->setPalette(pal);
    }
    b->installEventFilter(this);
    tsSelectBetesLTyp->layout()->addWidget(b);
    FpanBLTyp.push_back(b);
    connect(b, &QPushButton::clicked, this, [this, value = value] { panBLTypClick(value); });
  }

  tsBLTypArstidMoveCopy = page("tsBLTypArstidMoveCopy", QStringLiteral("Ange om beteslandet ska flyttas eller kopieras"));
  lblBLTyp = new QLabel(tsBLTypArstidMoveCopy);
  lblBLTyp->setObjectName(QStringLiteral("lblBLTyp"));
  lblArstid = new QLabel(tsBLTypArstidMoveCopy);
  lblArstid->setObjectName(QStringLiteral("lblArstid"));
  rbCopy = zkCommandPanel(tsBLTypArstidMoveCopy, "rbCopy", QStringLiteral("Kopiera betesland"),
                        QStringLiteral("Skapar ett nytt betesland och låter det gamla ligga kvar"));
  rbMove = zkCommandPanel(tsBLTypArstidMoveCopy, "rbMove", QStringLiteral("Flytta betesland"),
                        QStringLiteral("Skapar ett nytt betesland och raderar det gamla"));
  for (QPushButton *b : {rbCopy, rbMove}) {
    b->setCheckable(true);
    // Auto-exclusive works among buttons with the same parent, which these two have, so checking
    // one unchecks the other. stepMoveCopy can therefore look at rbMove alone.
    b->setAutoExclusive(true);
  }
  rbCopy->setChecked(true);
  for (QWidget *w : std::initializer_list<QWidget *>{lblBLTyp, lblArstid, rbCopy, rbMove})
    tsBLTypArstidMoveCopy->layout()->addWidget(w);

  panPointFromGeoTag = zkCommandPanel(nullptr, "panPointFromGeoTag", QStringLiteral("Punkt från geotag bild"),
                                      QStringLiteral("Skapar inventeringspunkt utifrån goetaggad bild"));
  sketchPageBuild("lblDigitText", {panPointFromGeoTag});
  for (QPushButton *b : {panDeleteLastPoint, panPartReady, panSketchReady, panDeletePart, panDeleteSketch, panClipToSameBy,
                         panPointFromGeoTag})
    b->installEventFilter(this);
  connect(panPointFromGeoTag, &QPushButton::clicked, this, &TfrmEdit::panPointFromGeoTagClick);
  FDigit->SetComboSnapLayer(cmbSnapLayer);

  confirmPageBuild();
}

// ---- properties and start

void TfrmEdit::startButtonsTaken() {
  FDigit->SetButtonDigit(ButtonDigit());
  FDigit->SetButtonEditFunctions(ButtonEditFunctions());
}

bool TfrmEdit::prepareEdit() { return FEdit->Prepare(this, Legend()); }
TzkEditLayers *TfrmEdit::editLayers() const { return FEdit->EditLayers(); }
TzkEditHistory *TfrmEdit::history() const { return EditHistory(); }

// Hides or shows a shape without deleting it, and redraws its place in the map. Null is accepted,
// so callers can pass a chosen or edited shape untested.
void TfrmEdit::shapeShow(TGIS_Shape *Shape, bool bShow) {
  if (!Shape) return;
  Shape->SetHidden(!bShow);
  repaint(Shape);
}

// Redraws only the shape's extent when there is one; with null or an empty extent the whole map is
// redrawn, as there is no smaller area to name.
void TfrmEdit::repaint(const TGIS_Shape *Shape) {
  TGIS_ViewerWnd *viewer = zkMainViewer();
  if (!viewer) return;
  if (Shape && !Shape->Extent().IsEmpty())
    viewer->InvalidateExtent(Shape->Extent());
  else
    viewer->InvalidateWholeMap();
}

// ---- pages

QWidget *TfrmEdit::page(TzkEditStep Step) const {
  switch (Step) {
    case esArstid: return tsSelectArstid;
    case esBLTyp: return tsSelectBetesLTyp;
    case esMoveCopy: return tsBLTypArstidMoveCopy;
    default: return TfrmStepEditor::page(Step);
  }
}

TzkEditPath TfrmEdit::functionSet(int Value) {
  FEdit->SetFunction(TEditFunction(Value));
  return FEdit->Path();
}

QString TfrmEdit::funcName() const { return FEdit->FuncName(FEdit->Func()); }

void TfrmEdit::pageShown(QWidget *Page) {
  // Opening a choice page focuses the chosen panel.
  for (auto *panels : {&FpanArstid, &FpanBLTyp})
    if (!panels->empty() && panels->front()->parentWidget() == Page)
      for (QPushButton *b : *panels)
        if (chosen(b)) b->setFocus();
}

// Sets the map tool by page and function on each page entered. Pages without map work get dmNone,
// which also turns off the tool of the page just left. On the sketch page the functions not named,
// such as a change of geometry, get dmEdit.
void TfrmEdit::pageEntered(QWidget *Page) {
  TzkDigitMode mode = dmNone;
  if (Page == tsSelectShapeEdit) {
    mode = dmSelect;
  } else if (Page == tsDigit) {
    switch (FEdit->Func()) {
      case efNewBetesLand: mode = dmNewPoly; break;
      case efNewBetesLandFromArc:
      case efShapeSplit: mode = dmNewArc; break;
      case efNewInvPkt: mode = dmNewPoint; break;
      default: mode = dmEdit; break;
    }
  }
  FDigit->SetDigitMode(mode);
}

// Readies the sketch by function. New lands and new points get a fresh one here, whereas changes
// of an existing object go on with the FSketch that the object step left behind.
void TfrmEdit::digitPageOpen() {
  lblDigitText->clear();
  snapApply();
  TzkEditLayers *layers = FEdit->EditLayers();
  TzkSameByLayers *plan = FEdit->Layers();
  const TEditFunction ef = FEdit->Func();
  if (ef == efNewBetesLand || ef == efNewBetesLandFromArc) {
    auto *f = ef == efNewBetesLand ? static_cast<TzkEditFunctionBetesLandBase *>(FEdit->FuncNew())
                                   : static_cast<TzkEditFunctionBetesLandBase *>(FEdit->FuncNewFromArc());
    sketchNewShape(plan ? f->Search4Layer(*plan) : nullptr,
                   ef == efNewBetesLand ? TGIS_ShapeType::Polygon : TGIS_ShapeType::Arc);
  } else if (ef == efNewInvPkt) {
    TGIS_LayerVector *lay = plan ? FEdit->FuncNewInvPkt()->Search4Layer(*plan) : nullptr;
    if (!lay) {
      msg(QStringLiteral("Kunde ej aktivera lager att redigera ..."));
    } else {
      TzkEditLayer *E = layers->Add(lay);
      FSketch = E->Sketch();
      FSketch->SetShapeType(TGIS_ShapeType::Point);
      FSketch->SketchDraw();
      digitButtonClick();
      lblDigitText->setText(FormatMessage(QStringLiteral("Klick inom %d meter ändrar befintlig punkt, utanför ger ny punkt"),
                                          {QString::number(TzkEditFunctionNewInvPkt::kSearchDistance)}));
    }
  } else if (ef == efShapeSplit) {
    // stepFunction has normally started the line already. It is started here only when no sketch
    // is left, since a second start would begin over a line in progress.
    if (!FSketch) splitLineStart();
  } else if (FSketch && FSketch->ShapeType() == TGIS_ShapeType::Point &&
             (ef == efShapeEdit || ef == efShapeEditAttr)) {
    lblDigitText->setText(QStringLiteral("Klicka på den position dit punkten ska flyttas"));
  }
  // Handed over even when null, so that FDigit does not keep an earlier sketch.
  FDigit->SetSketch(FSketch);
  if (!FSketch) return;
  // A point has no parts to close, split off or clip, so those commands hide. The picture command
  // does the opposite and shows for points only.
  const bool point = FSketch->ShapeType() == TGIS_ShapeType::Point;
  for (QPushButton *b : {panDeleteLastPoint, panPartReady, panSketchReady, panDeletePart, panDeleteSketch, panClipToSameBy})
    b->setVisible(!point);
  panPointFromGeoTag->setVisible(point);
}

// Rewrites the font of every panel in the group, so at most one is marked afterwards; a panel from
// outside the group would leave none marked.
void TfrmEdit::choose(std::vector<QPushButton *> &Panels, QPushButton *Panel) {
  for (QPushButton *b : Panels) {
    QFont f = b->font();
    f.setBold(b == Panel);
    f.setUnderline(b == Panel);
    b->setFont(f);
  }
}

// Gives -1 when no panel is marked, and stepArstid takes any negative number as no choice. The
// seasons' own numbers must therefore not be negative.
int TfrmEdit::ArstidChosen() const {
  for (QPushButton *b : FpanArstid)
    if (chosen(b)) return b->property("tag").toInt();
  return -1;
}

int TfrmEdit::BLandTypChosen() const {
  for (QPushButton *b : FpanBLTyp)
    if (chosen(b)) return b->property("tag").toInt();
  return -1;
}

// Moving the mouse onto a season or type panel also chooses it, and leaving does not undo that, so
// Next uses the panel last passed over. The two searches are needed because the filter sits on the
// other command panels too. The event is always passed on to the base class.
bool TfrmEdit::eventFilter(QObject *Watched, QEvent *Event) {
  auto *b = qobject_cast<QPushButton *>(Watched);
  if (b && (Event->type() == QEvent::Enter || Event->type() == QEvent::Leave)) {
    // The mouse over a command panel lowers it.
    b->setFlat(Event->type() == QEvent::Leave);
    if (Event->type() == QEvent::Enter) {
      if (std::find(FpanArstid.begin(), FpanArstid.end(), b) != FpanArstid.end()) choose(FpanArstid, b);
      if (std::find(FpanBLTyp.begin(), FpanBLTyp.end(), b) != FpanBLTyp.end()) choose(FpanBLTyp, b);
    }
  }
  return QWidget::eventFilter(Watched, Event);
}

// Marks the panel before going on, because stepArstid reads the choice from the panels and a click
// may come without the mouse having entered, as from the keyboard.
void TfrmEdit::panArstidClick(int Arstid) {
  for (QPushButton *b : FpanArstid)
    if (b->property("tag").toInt() == Arstid) choose(FpanArstid, b);
  btnNextClick();
}

void TfrmEdit::panBLTypClick(int BLandTyp) {
  for (QPushButton *b : FpanBLTyp)
    if (b->property("tag").toInt() == BLandTyp) choose(FpanBLTyp, b);
  btnNextClick();
}

// ---- navigation

bool TfrmEdit::stepDone(TzkEditStep Step) {
  // True means that the step is complete and the wizard may go on; it does not always mean that
  // something was saved. A cancelled move or copy, for example, also gives true.
  switch (Step) {
    case esFunction: return stepFunction();
    case esArstid: return stepArstid();
    case esBLTyp: return stepBLTyp();
    case esObject: return stepObject();
    case esMoveCopy: return stepMoveCopy();
    case esConfirmDelete: return stepConfirmDelete();
    case esSketch: return stepSketch();
  }
  return false;
}

void TfrmEdit::stepped(TzkEditStep From, TzkEditStep To) {
  // The object to be deleted shows again for the confirmation.
  if (From == esObject && To == esConfirmDelete) shapeShow(shapeEdit(), true);
}

// ---- steps

bool TfrmEdit::stepFunction() {
  const QListWidgetItem *item = lbEditFunction->currentItem();
  if (!item) {
    msg(QStringLiteral("Redigeringsfunktion måste väljas ..."));
    return false;
  }
  // Set again here, since a row can become current without a click on it, for example with the
  // arrow keys, and the path would then belong to another function.
  FSteps.SetPath(functionSet(item->data(Qt::UserRole).toInt()));
  // The path of a split has no object step that could supply a sketch, so the cutting line is
  // started already here.
  if (FEdit->Func() == efShapeSplit) splitLineStart();
  return true;
}

void TfrmEdit::splitLineStart() {
  lineSketchStart(FEdit->FuncSplit()->LayArc(), true);
  FDigit->SetSketch(FSketch);
}

bool TfrmEdit::stepArstid() {
  const int at = ArstidChosen();
  if (at < 0) {
    msg(QStringLiteral("Årstid måste väljas ..."));
    return false;
  }
  // A change of an existing land keeps the new season apart from its current one, for the
  // comparison in stepBLTyp. For new lands both creating functions get the season, so it holds
  // whichever of them is current when drawing ends.
  if (FEdit->Func() == efBLTypArstid) {
    FEdit->FuncBLTypArstid()->SetArstidNew(TArsTid(at));
  } else {
    FEdit->FuncNew()->SetArstid(TArsTid(at));
    FEdit->FuncNewFromArc()->SetArstid(TArsTid(at));
  }
  return true;
}

// For a new land the type is only stored. For a change of an existing land this step also compares
// old and new and finds the layer to write to, so it needs the current values from stepObject and
// the new season from stepArstid to be set before.
bool TfrmEdit::stepBLTyp() {
  const int typ = BLandTypChosen();
  if (typ < 0) {
    msg(QStringLiteral("Beteslandstyp måste väljas ..."));
    return false;
  }
  if (FEdit->Func() != efBLTypArstid) {
    FEdit->FuncNew()->SetBLandTyp(TBeteslandsTyp(typ));
    FEdit->FuncNewFromArc()->SetBLandTyp(TBeteslandsTyp(typ));
    return true;
  }
  TzkEditFunctionBLTypArstid *f = FEdit->FuncBLTypArstid();
  f->SetBLandTypNew(TBeteslandsTyp(typ));
  // It is enough that one of the two differs: the same type in another season passes, while the
  // same type in the same season is refused, as the land would end up in the layer it came from.
  if (f->BLandTypNew() == f->BLandTypCur() && f->ArstidNew() == f->ArstidCur()) {
    msg(QStringLiteral("Beteslandstyp/årstid måste ändras ..."));
    return false;
  }
  TGIS_LayerVector *dst = FEdit->Layers() ? FEdit->Layers()->Layer(f->BLandTypNew(), f->ArstidNew()) : nullptr;
  if (!dst) {
    msg(QStringLiteral("Hittar ej tema att uppdatera ..."));
    return false;
  }
  // Found and stored here so that a missing theme is reported before the user comes to the choice
  // between move and copy.
  f->SetLayDst(dst);
  const TzkBetesLandsTyper &typer = TzkRBPDefsPlan::BetesLandsTyper();
  const TzkArstider &arstider = TzkRBPDefsPlan::Arstider();
  auto typNamn = [&](TBeteslandsTyp t) { return typer.Find(t) ? typer.Find(t)->Namn() : QString(); };
  lblBLTyp->setText(FormatMessage(QStringLiteral("Beteslandstyp: %s -> %s"), {typNamn(f->BLandTypCur()), typNamn(f->BLandTypNew())}));
  lblArstid->setText(FormatMessage(QStringLiteral("Årstid: %s -> %s"),
                                   {arstider.ArstidNamn(f->ArstidCur()), arstider.ArstidNamn(f->ArstidNew())}));
  return true;
}

// Takes the chosen object into the edit. For most functions it is hidden and the wizard goes on;
// for a change of attributes the whole edit, from window to history, is done here.
bool TfrmEdit::stepObject() {
  TGIS_Shape *obj = shapeChosen();
  if (!obj) return false;
  const TEditFunction ef = FEdit->Func();
  if (ef == efBLTypArstid) {
    const TzkBetesLandsTyp *typ = TzkRBPDefsPlan::BetesLandsTyper().Find(obj->Layer());
    const TzkArstid *at = TzkRBPDefsPlan::Arstider().Find(obj->Layer());
    // All three are required: the layer must count as a grazing land and have both a known type
    // and a known season, since these become the old values of the change.
    if (!TzkBetesLandsTyper::LayerIsBetesland(obj->Layer()) || !typ || !at) {
      msg(QStringLiteral("Valt objekt är inget betesland ..."));
      return false;
    }
    FEdit->FuncBLTypArstid()->SetBLandTypCur(typ->Typ());
    FEdit->FuncBLTypArstid()->SetArstidCur(at->Arstid());
  }
  // The history holds the object as it was before the edit. endEdit restores whatever is still
  // held there, so this must be set before anything changes the object.
  EditHistory()->SetShpPrior1(obj);
  shapeShow(obj, false);
  if (ef != efShapeEditAttr) return true;
  shapeShow(obj, true);
  bool ok = false;
  const bool invPkt = TzkDefs::LayerIsInvPunkt(obj->Layer());
  if (invPkt) {
    TGIS_Shape *shp = obj;
    ok = describeInvPkt(shp, QString());
    // The describing window may hand back another shape object than it was given, and the history
    // must get that one.
    obj = shp;
  } else {
    TGIS_Shape *shp = obj;
    ok = describeBetesland(shp);
    obj = shp;
  }
  if (ok) {
    TzkEditHistory *hist = EditHistory();
    hist->TransactionInitialize()->ShapesPost()->Add(obj);
    hist->TransactionFinalize();
    msg(invPkt ? QStringLiteral("Inventeringspunkt ändrad ...") : QStringLiteral("Betesland ändrat ..."));
    endEdit(false);
  } else {
    msg(QStringLiteral("Ändring avbruten ..."));
    endEdit(true);
  }
  return ok;
}

// The deletion-log point of a deleted plan shape belongs to the deletion's transaction, so that
// undoing the deletion withdraws it too.
void TfrmEdit::logPointDelete(TGIS_Shape *Shape, TzkEditHistoryItem *Item) {
  // Compares the log layer's last uid before and after DoDelete to see whether a point was
  // written. If it goes from 41 to 42, shape 42 joins the transaction; if it stays at 41, nothing
  // is added. Both callers do this before they delete the shape itself.
  TzkRBPReplicaShpBase *log = FEdit->EditLayers()->Replica();
  if (!log) return;
  const TGIS_Uid last = log->GetLastUid();
  log->DoDelete(Shape);
  if (log->GetLastUid() == last) return;
  if (TGIS_Shape *pt = log->GetShape(log->GetLastUid())) Item->ShapesPost()->Add(pt);
}

// Both choices create a new land in the destination layer, and a move then also deletes the old
// one. Nothing enters the history until the user has accepted the describing window.
bool TfrmEdit::stepMoveCopy() {
  TGIS_Shape *obj = shapeEdit();
  TzkEditFunctionBLTypArstid *f = FEdit->FuncBLTypArstid();
  TGIS_LayerVector *dst = f->LayDst();
  if (!obj || !dst) {
    msg(QStringLiteral("Inget objekt valt ..."));
    return false;
  }
  TGIS_Shape *shp = dst->CreateShape(TGIS_ShapeType::Polygon);
  shp->Assign(*obj);
  shp->SetHidden(false);
  // Fields are matched by name, not by position, since the two layers need not have the same
  // table. A field that the old layer lacks keeps what the new shape has.
  for (int i = 0; i < dst->FieldCount(); ++i) {
    const QString name = dst->FieldInfo(i).Name;
    if (obj->Layer()->FindField(name) >= 0) shp->SetField(name, obj->GetField(name));
  }
  // The copy is a land of its own: the server knows it by a new identity.
  if (dst->FindField(QStringLiteral("ID")) >= 0) shp->SetField(QStringLiteral("ID"), zkRBPDefs->ServerIdNew(dst));
  if (dst->FindField(QStringLiteral("GUID")) >= 0) shp->SetField(QStringLiteral("GUID"), TzkDefs::GUIDGetNew());
  // The enclosing land was one of the old type and season; the nesting update finds the new one.
  if (dst->FindField(QStringLiteral("Parent")) >= 0) shp->SetField(QStringLiteral("Parent"), QString());
  if (!describeBetesland(shp)) {
    repaint(shp);
    // The new shape is not yet tied to an edit layer, so endEdit would not remove it; it has to be
    // deleted here. It is repainted first, while its extent is still there.
    shp->Delete();
    msg(QStringLiteral("Flytt/kopiering avbruten ..."));
    endEdit(true);
    return true;
  }
  // The object has been hidden since it was chosen. A copy leaves it in place, so it has to be
  // visible again.
  shapeShow(obj, true);
  TzkEditHistory *hist = EditHistory();
  TzkEditHistoryItem *item = hist->TransactionInitialize();
  const bool move = rbMove->isChecked();
  if (move) {
    // A moved land leaves the server as a deleted one does.
    logPointDelete(obj, item);
    obj->Delete();
    item->ShapesPost()->Add(obj);
  } else {
    // The original is no part of the change when copying, so it leaves the history's prior slot
    // before the transaction is finalized. A move keeps it there, as the original does change.
    hist->SetShpPrior1(nullptr);
  }
  TzkEditLayer *E = FEdit->EditLayers()->Add(dst);
  E->SetShape(shp);
  item->ShapesPost()->Add(shp);
  hist->TransactionFinalize();
  msg(move ? QStringLiteral("Betesland flyttat ...") : QStringLiteral("Betesland kopierat ..."));
  endEdit(false);
  return true;
}

// Gives false and leaves the page open when no object is chosen. The log point is written before
// Delete and the deleted shape is added after it, all within one transaction.
bool TfrmEdit::stepConfirmDelete() {
  TGIS_Shape *obj = shapeChosen();
  if (!obj) return false;
  TzkEditHistory *hist = EditHistory();
  TzkEditHistoryItem *item = hist->TransactionInitialize();
  logPointDelete(obj, item);
  obj->Delete();
  item->ShapesPost()->Add(obj);
  hist->TransactionFinalize();
  repaint(obj);
  msg(QStringLiteral("Objekt raderat ..."));
  endEdit(false);
  return true;
}

// Tests the sketch against its surroundings: a kärnområde must lie in a betestrakt and a
// nyckelområde in a kärnområde, each of the same season, and no land may collide with others in
// its own layer. Lands of other types have no enclosing layer and meet the last test only. The
// GUID of the enclosing land is kept in FsParentGUID for betesLandDescribe to write.
bool TfrmEdit::nestingCheck() {
  // Cleared first, so that a sketch without an enclosing layer does not keep the GUID found for an
  // earlier one.
  FsParentGUID.clear();
  TzkEditLayer *cur = layCurrent();
  TGIS_LayerVector *lay = cur ? cur->Layer() : nullptr;
  if (!lay || !FSketch) return true;
  const TzkBetesLandsTyper &typer = TzkRBPDefsPlan::BetesLandsTyper();
  const TzkArstid *at = TzkRBPDefsPlan::Arstider().Find(lay);
  TGIS_LayerVector *master = nullptr;
  QString sMsg;
  if (at && FEdit->Layers()) {
    if (typer.LayerIsKarnOmrade(lay)) {
      master = FEdit->Layers()->Layer(bltBete, at->Arstid());
      sMsg = QStringLiteral("Ett kärnområde ska alltid helt ligga inom en betestrakt i samma årstid");
    } else if (typer.LayerIsNyckelOmrade(lay)) {
      master = FEdit->Layers()->Layer(bltKarn, at->Arstid());
      sMsg = QStringLiteral("Ett nyckelområde ska alltid helt ligga inom ett kärnområde i samma årstid");
    }
  }
  if (master) {
    FsParentGUID = FSketch->CheckOverLap2Master(master, sMsg);
    // An empty GUID means that no enclosing land was found. When the plan has no such layer at
    // all, master is null and this demand falls away.
    if (FsParentGUID.isEmpty()) return false;
  }
  const TGIS_Shape *obj = cur->Shape();
  // An existing land would overlap itself, so its uid is passed along to be left out; -1 stands
  // for no shape.
  return FSketch->CheckOverLap2Siblings(lay, obj ? obj->Uid() : TGIS_Uid(-1));
}

// Ends the drawing. The sketch is checked, then points go to invPktFinish, a split cuts and is
// done, and lands get their polygon and go on to betesLandDescribe.
bool TfrmEdit::stepSketch() {
  TzkEditLayer *cur = layCurrent();
  if (!FSketch || !cur) {
    msg(QStringLiteral("Kunde ej aktivera lager att redigera ..."));
    return false;
  }
  TGIS_Shape *obj = cur->Shape();
  const TEditFunction ef = FEdit->Func();
  // The backup is taken before SketchOk, so that a refused line or polygon can be put back as the
  // user drew it and the drawing can go on.
  FSketch->ShapeBackUp();
  if (!FSketch->SketchOk()) {
    msg(FSketch->Msg());
    FSketch->ShapeRestore();
    shapeShow(obj, false);
    return false;
  }
  // The nesting test needs a finished polygon. An arc and a cutting line do not have one at this
  // stage, and points are not nested.
  if (ef != efNewBetesLandFromArc && ef != efShapeSplit && ef != efNewInvPkt &&
      FSketch->ShapeType() != TGIS_ShapeType::Point && !nestingCheck()) {
    FSketch->ShapeRestore();
    shapeShow(obj, false);
    return false;
  }
  if (ef == efNewInvPkt || (ef == efShapeEdit && FSketch->ShapeType() == TGIS_ShapeType::Point)) return invPktFinish();
  if (ef == efShapeSplit) {
    if (!sketchSplit(*FEdit->FuncSplit())) {
      FSketch->ShapeRestore();
      return false;
    }
    endEdit(true);
    msg(QStringLiteral("Objekt delat ..."));
    return true;
  }
  if (ef == efNewBetesLandFromArc) {
    // The line alone is not a land: Search4Poly has to make the polygon in obj from the sketch and
    // what lies beside it. If it can't, the line is restored for more drawing.
    if (!obj || !FEdit->FuncNewFromArc()->Search4Poly(*FSketch, *obj)) {
      msg(QStringLiteral("Kan inte skapa betesland i anslutning till befintligt ..."));
      FSketch->ShapeRestore();
      return false;
    }
    shapeShow(obj, true);
  } else {
    FSketch->SketchFinish();
    shapeShow(obj, true);
    FSketch->AssignTo(obj);
  }
  return betesLandDescribe();
}

// Lets the user describe the land and then stores it. A cancel here does not throw the drawing
// away: the sketch is restored without its last point, and false keeps the wizard on the sketch
// page.
bool TfrmEdit::betesLandDescribe() {
  TzkEditLayer *cur = layCurrent();
  TGIS_Shape *obj = cur ? cur->Shape() : nullptr;
  if (!obj) return false;
  const TEditFunction ef = FEdit->Func();
  repaint(obj);
  bool ok = true;
  // Shapes in other layers have no describing window here and are stored at once, since ok starts
  // as true.
  if (TzkBetesLandsTyper::LayerIsBetesland(obj->Layer())) {
    if (!FsParentGUID.isEmpty() && obj->Layer()->FindField(QStringLiteral("Parent")) >= 0)
      obj->SetField(QStringLiteral("Parent"), FsParentGUID);
    ok = describeBetesland(obj);
  }
  if (ok) {
    TzkEditHistory *hist = EditHistory();
    hist->TransactionInitialize()->ShapesPost()->Add(obj);
    hist->TransactionFinalize();
    msg(ef == efShapeEdit ? QStringLiteral("Betesland ändrat ...") : QStringLiteral("Betesland skapat ..."));
    endEdit(false);
    return true;
  }
  FSketch->ShapeRestore();
  shapeShow(obj, false);
  FSketch->VertexDeleteLast();
  // The polygon built from the arc is emptied, because the next attempt builds it anew from the
  // continued line.
  if (ef == efNewBetesLandFromArc) obj->Reset();
  FSketch->SketchDraw();
  msg(QStringLiteral("Fortsatt digitalisering ..."));
  return false;
}

// Stores a new point, or a changed one. For the function for new points, ShpSaved tells the two
// apart: it is set when an existing point was found near the click, and then holds that point's
// earlier state.
bool TfrmEdit::invPktFinish() {
  TzkEditLayer *cur = layCurrent();
  TGIS_Shape *pkt = cur ? cur->Shape() : nullptr;
  if (!pkt) return false;
  const TEditFunction ef = FEdit->Func();
  TzkEditFunctionNewInvPkt *f = FEdit->FuncNewInvPkt();
  FSketch->SketchFinish();
  shapeShow(pkt, true);
  FSketch->AssignTo(pkt);
  repaint(pkt);
  const bool moved = ef == efNewInvPkt && f->ShpSaved();
  const bool ok = describeInvPkt(pkt, ef == efNewInvPkt ? FsDir4GeoTag : QString());
  // The picture's folder is used for one point only; kept longer, it would follow along to the
  // next.
  FsDir4GeoTag.clear();
  if (ok) {
    TzkEditHistory *hist = EditHistory();
    if (moved) {
      // The earlier state goes to the history as the prior shape, and is then let go so that the
      // next point is not taken for a changed one.
      hist->SetShpPrior1(f->ShpSaved());
      f->SetShpSaved(nullptr);
    }
    hist->TransactionInitialize()->ShapesPost()->Add(pkt);
    hist->TransactionFinalize();
    msg(ef == efNewInvPkt && !moved ? QStringLiteral("Inventeringspunkt skapad ...") : QStringLiteral("Inventeringspunkt ändrad ..."));
    endEdit(false);
    return true;
  }
  if (ef == efNewInvPkt) {
    if (moved) {
      // An existing point gets its old state back and must not be deleted, hence endEdit with
      // false. A point just created is instead removed by endEdit with true.
      zkShapePriorRestore(f->ShpSaved());
      f->SetShpSaved(nullptr);
      endEdit(false);
    } else {
      endEdit(true);
    }
  } else {
    repaint(pkt);
  }
  msg(QStringLiteral("Fortsatt digitalisering ..."));
  // endEdit has dropped the sketch, so the page is opened again to get a new one to click with.
  if (ef == efNewInvPkt) pageGo();
  return false;
}

// Shape is passed by reference to a pointer: after OK it may point to another object, the one the
// window worked on, and callers must go on with that. After a cancel it is unchanged.
bool TfrmEdit::describeBetesland(TGIS_Shape *&Shape) {
  TfrmBetesland frm(this);
  frm.SetShape(Shape);
  frm.SetIsReadOnly(false);
  const bool ok = DescribeModal(frm) == mrOk;
  if (ok && frm.Shape()) Shape = frm.Shape();
  return ok;
}

bool TfrmEdit::describeInvPkt(TGIS_Shape *&Shape, const QString &sDir4GeoTag) {
  TfrmInvPkt frm(this);
  frm.SetDir4GeoTag(sDir4GeoTag);
  frm.SetShape(Shape);
  frm.SetIsReadOnly(false);
  // OK only when the window's save went through; its point is then the written copy.
  const bool ok = DescribeModal(frm) == mrOk;
  if (ok && frm.Shape()) Shape = frm.Shape();
  frm.SetDir4GeoTag(QString());
  return ok;
}

// The common end of each edit, finished or not; the null tests let it be called with no edit in
// progress too. Prior shapes still held by the history are restored whatever bCancel says. Only
// when there are none does bCancel decide whether a newly created shape is deleted.
void TfrmEdit::endEdit(bool bCancel) {
  if (FSketch) {
    FSketch->SketchReset();
    FSketch->SketchDraw();
  }
  TzkEditHistory *hist = EditHistory();
  TzkEditLayer *cur = layCurrent();
  if (hist->ShpPrior1() || hist->ShpPrior2()) {
    zkShapePriorRestore(hist->ShpPrior1());
    zkShapePriorRestore(hist->ShpPrior2());
    hist->SetShpPrior1(nullptr);
    hist->SetShpPrior2(nullptr);
  } else if (bCancel && cur && cur->Shape() && cur->Shape()->IsNewShape()) {
    cur->Shape()->Delete();
  }
  // Done after the tests above, which still need the edited shape, and before the layer stops
  // being the current one.
  if (cur) cur->SetShape(nullptr);
  // The cutting line is nothing to save.
  TGIS_LayerVector *arc = FEdit->FuncSplit()->LayArc();
  if (arc->MustSave()) arc->RevertShapes();
  // A cancelled edit leaves an unchanged layer without unsaved changes: nothing to back up or ask.
  FEdit->EditLayers()->EditEnded();
  FEdit->EditLayers()->SetLayCurrent(nullptr);
  // Both this pointer and FDigit's are cleared, so that neither draws on in a sketch whose edit
  // has ended.
  FSketch = nullptr;
  FDigit->SetSketch(nullptr);
  if (TGIS_ViewerWnd *viewer = zkMainViewer()) viewer->InvalidateWholeMap();
}

// ---- delete from the attribute grid

void TfrmEdit::Prepare4Delete(TGIS_Shape *Shape) {
  // Puts the wizard in the state it would have had if the user had picked the delete function and
  // clicked the shape: function, list row, path, step and page, then the edit layer with its
  // shape. The Next click at the end runs the ordinary object step, so the deletion is still left
  // to be confirmed.
  if (!Shape || !Shape->Layer()) return;
  // Whatever was being drawn gives way.
  endEdit(true);
  TWaitCursor wait;
  const zklayerscheck::SplashShown splash(zkProgress(zkDefs), QStringLiteral("Söker efter betesland ..."));
  FEdit->SetFunction(efShapeDelete);
  // The list row is set too, because stepFunction reads the function from there and not from
  // FEdit.
  for (int i = 0; i < lbEditFunction->count(); ++i)
    if (lbEditFunction->item(i)->data(Qt::UserRole).toInt() == efShapeDelete) lbEditFunction->setCurrentRow(i);
  FSteps.SetPath(FEdit->Path());
  FSteps.Enter(esObject);
  pageGo();
  TzkEditLayer *E = FEdit->EditLayers()->Add(Shape->Layer());
  E->SetShape(Shape->MakeEditable());
  FSketch = E->Sketch();
  FDigit->SetSketch(FSketch);
  btnNextClick();
}

// Tells whether a layer is part of the plan: one of three single layers or a cell in the table of
// lands. A null Layer is turned away first, as it would otherwise equal any plan layer that is
// absent.
bool TfrmEdit::DeletesFrom(const TGIS_Layer *Layer) const {
  const TzkSameByLayers *plan = FEdit->Layers();
  if (!Layer || !plan) return false;
  if (Layer == plan->layInvPkt() || Layer == plan->laySamradYtor() || Layer == plan->layBetMarHist()) return true;
  for (const auto &row : plan->arrLay())
    if (std::find(row.begin(), row.end(), Layer) != row.end()) return true;
  return false;
}

// ---- closing

void TfrmEdit::FormCloseQuery(bool &CanClose) {
  // Without unsaved changes only a drawing in progress is cancelled, and CanClose is left as the
  // caller set it.
  if (!FEdit->HasEdits()) {
    endEdit(true);
    return;
  }
  switch (TzkDefs::SaveOnCancelConfirm()) {
    case mrYes:
      btnSaveClick();
      // A save button still enabled after the save means that there is something left to save, and
      // the window then stays open.
      CanClose = CanClose && !btnSave->isEnabled();
      break;
    case mrNo:
      // The edit in progress ends before the layers are reverted, so that no sketch or edited
      // shape is held while they change. The history is emptied last, as its entries describe
      // changes that are gone.
      endEdit(true);
      FEdit->EditLayers()->RevertAll();
      EditHistory()->Clear();
      msg(QStringLiteral("Samtliga redigeringar ångrade"));
      if (TGIS_ViewerWnd *viewer = zkMainViewer()) viewer->InvalidateWholeMap();
      break;
    default: CanClose = false; break;
  }
}

void TfrmEdit::digitStart() {
  if (zkMainViewer())
    FDigit->Prepare();
  else
    digitButtonClick();
}

// ---- map input

void TfrmEdit::MapMouseDown(const TzkMapMouse &M) {
  if (FSteps.Current() == esSketch) FDigit->MapMouseDown(M);
}

// Outside the sketch page the move only updates the map cursor, when there is one.
void TfrmEdit::MapMouseMove(const TzkMapMouse &M) {
  if (FSteps.Current() == esSketch) {
    FDigit->MapMouseMove(M);
  } else if (zkGISCursor(zkDefs)) {
    zkGISCursor(zkDefs)->Show(M.Pixel);
  }
}

// The object page takes part here as well, although it ignores the press: objects are picked when
// the button is released.
void TfrmEdit::MapMouseUp(const TzkMapMouse &M) {
  if (FSteps.Current() == esSketch || FSteps.Current() == esObject) FDigit->MapMouseUp(M);
}

void TfrmEdit::MapKeyUp(int &Key, Qt::KeyboardModifiers Shift) {
  if (FSteps.Current() == esSketch) FDigit->MapKeyUp(Key, Shift);
}

TGIS_Shape *TfrmEdit::search4Feature(const TGIS_Point &P) {
  TGIS_ViewerWnd *viewer = zkMainViewer();
  if (!viewer) return nullptr;
  // The map input's progress window, with the wizard's own words.
  if (TzkSplash *splash = zkDefs->SplashForm()) splash->ShowMsg(QStringLiteral("Söker efter betesland ..."));
  // The search distance follows the zoom so that it looks about the same on screen: zoom 0.5 gives
  // 10 and zoom 2 gives 2.5. Only grazing lands and inventory points can be hit.
  return zkNearestShape(P, 5 / zoomOf(viewer), [](const TGIS_LayerVector *lay) {
    return TzkBetesLandsTyper::LayerIsBetesland(lay) || TzkDefs::LayerIsInvPunkt(lay);
  });
}

// Takes up the sketch of the current layer, or null if there is none, and goes on as Next does;
// stepObject refuses if no shape was chosen.
void TfrmEdit::afterSearch4Feature() {
  TzkEditLayer *cur = layCurrent();
  FSketch = cur ? cur->Sketch() : nullptr;
  btnNextClick();
}

// Looks for an inventory point near P and makes it the edited shape. The text returned is for the
// message line. It serves both clicks in the map and positions read from a picture.
QString TfrmEdit::search4Point(TzkEditSketch *Sketch, const TGIS_Point &P) {
  TzkEditLayer *cur = layCurrent();
  if (!Sketch || !cur) return {};
  QString sMsg;
  TzkEditFunctionNewInvPkt *f = FEdit->FuncNewInvPkt();
  f->Search4Point(*Sketch, P, sMsg);
  TGIS_Shape *pkt = f->ShapeEdit();
  if (!pkt) return sMsg;
  // The layer's edited shape is the point; the sketch keeps the click.
  cur->SetShape(pkt);
  // A position from a picture has not passed through a click, so the sketch may still be empty and
  // gets P here. One that already has a point is left alone, as a second would not belong.
  if (Sketch->PartCount() == 0 || Sketch->PartPointCount(0) == 0) Sketch->VertexAddLast(P, false);
  return sMsg;
}

// ---- sketch page commands

void TfrmEdit::panPointFromGeoTagClick() {
  // Reads the position from the first chosen picture, converts it to the map's coordinate system
  // and then goes on as if the user had clicked there. The picture's folder is kept for the
  // describing window of a new point.
  TFileQuestion q;
  q.Caption = QStringLiteral("Ange geotaggad bild");
  q.Filter = QStringLiteral("Bilder (*.jpg;*.jpeg)|*.jpg;*.jpeg|Alla filer (*.*)|*.*");
  q.MultiSelect = true;
  const TFileAnswer a = Questions().OpenFile(q);
  if (!a.Accepted || a.Files.isEmpty()) return;
  TWaitCursor wait;
  const QString sFile = a.Files.first();
  TExif exif;
  exif.ReadFromFile(sFile);
  TzkEditLayer *cur = layCurrent();
  TGIS_ViewerWnd *viewer = zkMainViewer();
  TGIS_Point3D p;
  // Each part is needed for the conversion or for somewhere to put the point, and the same message
  // covers whichever is lacking.
  if (!cur || !FSketch || !viewer || !viewer->CS() || !zkExifMapPoint(exif, *viewer->CS(), p)) {
    msg(QStringLiteral("Välj en geotaggad bild"));
    return;
  }
  FsDir4GeoTag = QFileInfo(sFile).absolutePath();
  const TGIS_Point at = GisPoint(p.X, p.Y);
  if (FEdit->Func() == efNewInvPkt) {
    msg(search4Point(FSketch, at));
  } else {
    // The geometry change of a point moves the chosen point there, as a click does.
    FSketch->SketchReset();
    FSketch->PartAdd();
    FSketch->VertexAddLast(at);
  }
  // Next may open a modal window, which should not appear under the wait cursor.
  wait.restore();
  btnNextClick();
}

// The base class goes first, and its snap state and distance are then passed on to FDigit.
void TfrmEdit::snapApply() {
  TfrmEditorBase::snapApply();
  FDigit->SetSnapActive(FbSnapActive);
  // The distance is carried as the width of an extent without height: 25 gives an extent from 0,0
  // to 25,0.
  FDigit->SnapDistanceMap = GisExtent(0, 0, FdSnapDist, 0);
}
