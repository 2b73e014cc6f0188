/*
 * Shows a plan of samebyar, their categories and the point, line and polygon objects below them as
 * a tree with matching pages, in an instance that either reads or edits. Tree nodes hold string
 * keys, not pointers: nodeData looks a key up in the plan, and ControlsPrepare turns the selected
 * node into the selection pointers that the pages, actions and edit modes work from. SetEditMode
 * moves between browsing and sketching on the digit page. Whatever rebuilds the plan must first
 * take GUIDs and names from the selection and empty the tree; afterwards the nodes are built and
 * selected again.
 */
#include "modules/mof/widgets/FMOF.h"

#include "core/widgets/zkCoreWidgets.h"
#include "core/widgets/zkDefsWindows.h"
#include "core/widgets/zkShapeForm.h"
#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "editing/widgets/zkDigit.h"
#include "editing/widgets/zkEditLayers.h"
#include "editing/widgets/zkEditSketch.h"
#include "editing/widgets/zkGISCursor.h"
#include "editing/zkEditHistory.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"
#include "modules/mof/widgets/FMOFCopyFrom.h"
#include "modules/mof/widgets/FMOFImpExp.h"
#include "modules/mof/widgets/zkMOF.h"
#include "modules/mof/widgets/zkMOFWidgets.h"
#include "modules/mof/zkMOFDefs.h"
#include "modules/mof/zkMOFKategori.h"
#include "modules/mof/zkMOFLayer.h"
#include "modules/mof/zkMOFPlan.h"
#include "modules/tkp_rbpis/widgets/zkPlanModuleForm.h"
#include "modules/tkp_rbpis/widgets/zkTKP.h"
#include "platform/Questions.h"
#include "platform/Registry.h"

#include <functional>

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The constructor opens this key and the destructor saves to it, so both must use the same path
// for the settings and the list width to come back.
const QString kKey = QStringLiteral("\\Software\\Mirvalo\\Forms\\MOF");

// The parent owns the action. An empty hint is not set, because Qt then falls back to the action's
// own text as the tooltip.
QAction *action(QObject *Parent, const QString &sName, const QString &sText, const QString &sHint = {}) {
  auto *a = new QAction(sText, Parent);
  a->setObjectName(sName);
  if (!sHint.isEmpty()) a->setToolTip(sHint);
  return a;
}

// The button takes its text and its enabled state from the action. ControlsPrepare therefore
// enables or disables the action alone, and the button follows.
QToolButton *actionButton(QWidget *Parent, const QString &sName, QAction *Action) {
  QToolButton *b = zkMade<QToolButton>(Parent, sName);
  b->setDefaultAction(Action);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return b;
}

}  // namespace

// ---- creation

TfrmMOF::TfrmMOF(QWidget *Owner, TzkMOFDefsGetter DefsGetter)
    : QWidget(Owner, Qt::Window | Qt::WindowStaysOnTopHint), FDefsGetter(std::move(DefsGetter)) {
  setObjectName(QStringLiteral("frmMOF"));
  resize(600, 480);
  // Calling an empty std::function throws, so a window made without a getter gets null definitions
  // instead. NameMOF, for one, then returns an empty string.
  FOnMyDefsGet = [get = FDefsGetter]() -> TzkProjectMyClass * { return get ? get() : nullptr; };

  actAdmin = action(this, QStringLiteral("actAdmin"), QStringLiteral("Admin"),
                    QStringLiteral("Växlar till/från administratöresläge för att kunna skapa/ändra/ta bort kategorier"));
  actKategoriNy = action(this, QStringLiteral("actKategoriNy"), QStringLiteral("Ny kategori"), QStringLiteral("Skapar en ny kategori"));
  actKategoriAndra = action(this, QStringLiteral("actKategoriAndra"), QStringLiteral("Ändra"),
                            QStringLiteral("Ändrar en befintlig kategori"));
  actKategoriTaBort = action(this, QStringLiteral("actKategoriTaBort"), QStringLiteral("Ta bort"),
                             QStringLiteral("Raderar en befintlig kategori"));
  actPunktNy = action(this, QStringLiteral("actPunktNy"), QStringLiteral("Ny punkt"));
  actLinjeNy = action(this, QStringLiteral("actLinjeNy"), QStringLiteral("Ny linje"));
  actYtaNy = action(this, QStringLiteral("actYtaNy"), QStringLiteral("Ny yta"));
  actFeaturesCopyFrom = action(this, QStringLiteral("actFeaturesCopyFrom"), QStringLiteral("Kopiera ifrån ..."),
                               QStringLiteral("Kopiera in objekt från ett annat tema"));
  actFeatureAndra = action(this, QStringLiteral("actFeatureAndra"), QStringLiteral("Ändra"));
  actFeatureTaBort = action(this, QStringLiteral("actFeatureTaBort"), QStringLiteral("Ta bort"));

  barInfo = zkMade<QStatusBar>(this, QStringLiteral("barInfo"));
  barInfo->setSizeGripEnabled(false);
  // This call creates pcMain and its two pages. The builders below put their layouts on tsPlan and
  // tsDigit, so it has to come first.
  zkPlanPagesMake(this, pcMain, tsPlan, tsDigit);
  buildPlanPage();
  buildDigitPage();

  panButtons = zkMade<QWidget>(this, QStringLiteral("panButtons"));
  btnAdmin = actionButton(panButtons, QStringLiteral("btnAdmin"), actAdmin);
  lblMsg = zkMade<QLabel>(panButtons, QStringLiteral("lblMsg"));
  zkHistoryButtonsMake(panButtons, btnUnDo, btnReDo, btnSave);
  auto *bottom = new QHBoxLayout(panButtons);
  bottom->addWidget(btnAdmin);
  // A long message wraps instead of being cut.
  lblMsg->setWordWrap(true);
  bottom->addWidget(lblMsg, 1);
  bottom->addWidget(btnUnDo);
  bottom->addWidget(btnReDo);
  bottom->addWidget(btnSave);

  auto *main = new QVBoxLayout(this);
  main->setContentsMargins(0, 0, 0, 0);
  main->addWidget(barInfo);
  main->addWidget(pcMain, 1);
  main->addWidget(panButtons);

  // 1.
  setWindowTitle(NameMOF());
  FHistory = std::make_unique<TzkEditHistory>();
  // The plan is given a plain pointer to the history, which this window owns. The destructor
  // resets the plan explicitly while the history still exists.
  FPlan = std::make_unique<TzkMOFPlan>(zkProgress(zkDefs), FOnMyDefsGet);
  FPlan->SetHistory(FHistory.get());
  // The standard categories are created with the plan's value object, so they come after the plan
  // here and are released before it in the destructor. They stay unread until ControlsPrepare
  // first needs them for a new category.
  FKatStd = TzkFeature::Create<TzkMOFKategorierStandard>(FOnMyDefsGet, FPlan->Values());
  FbInCopyFrom = false;
  // 2.
  setMinimumSize(size());
  // It opens large enough for its editors, the category editor whole, in the desktop's fonts;
  // below that they scroll.
  QSize want = sizeHint();
  // The scroll area's own size hint can be smaller than its content's, so the missing height is
  // added to the window's. Content that wants 700 in an area that hints 400 adds 300; content that
  // already fits adds 0.
  if (const auto *sb = findChild<QScrollArea *>(QStringLiteral("sbKategori")))
    want.rheight() += std::max(0, sb->widget()->sizeHint().height() - sb->sizeHint().height());
  // The minimum size was fixed just above at 600 by 480, before this growth, so the user can still
  // shrink the window back to that. expandedTo takes the larger value in each direction: a hint of
  // 550 by 700 gives 600 by 700.
  resize(size().expandedTo(want));
  // 3.
  FFormShape = new TzkShapeForm(this);
  // The result is kept until step 10, because the stored settings belong to the digit tool and the
  // controls, and those get their defaults only in steps 8 and 9.
  const bool keyOpen = FFormShape->Open(kKey);
  // 5.
  hdrMOFInfo->setText(NameMOF());
  lblMOFInfo->setText(QStringLiteral("Min omvärldsfaktorer är samebyns egenhändigt upprättade dokumentation av omvärlden."));
  hdrKategorierInfo->setText(QStringLiteral("Kategorier"));
  if (TzkMOFDefsAbstract *defs = MyDefs()) lblKategorierInfo->setText(defs->InfoTextKategorier());
  // 6.
  SetIsReadOnly(true);
  // 8.
  FzkMOF = new TzkMOF(this);
  TzkDigit *digit = FzkMOF->Digit();
  digit->SetComboSnapLayer(cmbSnapLayer);
  digit->OnShowMsg = [this](const QString &s) { ShowMsg(s); };
  digit->SetSnapActive(true);
  digit->SnapDistanceMap = GisExtent(0, 0, 10, 0);
  // Finishing the sketch belongs to the object editor, which says so itself.
  digit->OnFinishSketch = [this](QObject *) { panFinishSketch->click(); };
  // 9.
  cbShowHint->setChecked(true);
  // 10.
  if (TRegistry *reg = keyOpen ? FFormShape->Reg() : nullptr) {
    // What is read here replaces the defaults of steps 8 and 9, so the reading must come after
    // them. When the key could not be opened, the defaults stand.
    zkPlanModuleSettingsRead(*reg, digit, cbShowHint);
    try {
      if (reg->ValueExists(QStringLiteral("ListWidth")))
        splList->setSizes({reg->ReadInteger(QStringLiteral("ListWidth")), width()});
    } catch (const std::exception &) {
      // A value of another kind keeps the designed width.
    }
  }
  // The controls are filled from the digit tool, not from the registry, so they show what really
  // applies in either case. setChecked sends no clicked signal and setText no textEdited, so
  // filling them does not set the tool again.
  cbSnap->setChecked(digit->SnapActive());
  // One decimal is shown but the tool keeps the full value: 2.34 stands as 2.3 in the box and
  // stays 2.34 until the user edits the text.
  edtSnapDist->setText(QString::asprintf("%.1f", digit->SnapDistanceMap.XMax));
  // setChecked above sent no clicked signal, so the handler is called by hand to store the
  // tooltips and apply the box's state.
  cbShowHintClick();
  FFormShape->Close();
  // 11.
  btnSave->setEnabled(false);
  btnUnDo->setEnabled(false);
  btnReDo->setEnabled(false);
  FKategoriEdit = TzkFeature::Create<TzkMOFKategori>(FOnMyDefsGet);
  FPunktEdit = TzkFeature::Create<TzkMOFPunkt>();
  FLinjeEdit = TzkFeature::Create<TzkMOFLinje>();
  FYtaEdit = TzkFeature::Create<TzkMOFYta>();
  // 12.
  pcMain->setCurrentWidget(tsPlan);
  pcPlan->setCurrentWidget(tsMOF);
  if (zkMainViewer() && zkGISCursor(zkDefs)) zkGISCursor(zkDefs)->SetMovingCircleActive(false);
  ShowMsg(QString());

  featureActionsConnect();
  FiMapEditWidth = width();
  kategoriActionsConnect();
  connect(actFeaturesCopyFrom, &QAction::triggered, this, [this] {
    // The selection pointers are brought up to date before they are tested, since the check below
    // relies on both the action's state and FKategoriSelected.
    ControlsPrepare();
    if (!actFeaturesCopyFrom->isEnabled() || !FKategoriSelected || FbInCopyFrom) return;
    SelectionSave();
    // The flag turns away a second start while the copy window is open. The tree is built again
    // afterwards because the copying may have added objects, and the saved selection is put back
    // on the new nodes.
    FbInCopyFrom = true;
    zkMOFCopyFromShow(this, FPlan.get(), FKategoriSelected, FKatStd ? FKatStd->Find(FKategoriSelected->Name()) : nullptr);
    FbInCopyFrom = false;
    TreeBuild();
    SelectionRestore();
    ControlsPrepare();
  });
  connect(btnBlink, &QPushButton::clicked, this, &TfrmMOF::btnBlinkClick);
  connect(btnZoomToSelected, &QPushButton::clicked, this, &TfrmMOF::btnZoomToSelectedClick);
  // Null for both sameby and category means that nothing is chosen as the source of an export. The
  // two export buttons below pass the selected ones instead.
  for (QPushButton *b : {btnImport1, btnImport2})
    connect(b, &QPushButton::clicked, this, [this] { impExp(nullptr, nullptr); });
  connect(btnExportSameby, &QPushButton::clicked, this, [this] {
    ControlsPrepare();
    if (FSameBySelected) impExp(FSameBySelected, nullptr);
  });
  connect(btnKatExport, &QPushButton::clicked, this, [this] {
    ControlsPrepare();
    // A category taken from the plan sits directly below its sameby, which is what makes the
    // static_cast valid.
    if (FKategoriSelected) impExp(static_cast<TzkMOFSameBy *>(FKategoriSelected->Parent()), FKategoriSelected);
  });
  connect(btnCheckDB, &QPushButton::clicked, this, &TfrmMOF::btnCheckDBClick);
  connect(btnSave, &QPushButton::clicked, this, &TfrmMOF::btnSaveClick);
  connect(btnUnDo, &QToolButton::clicked, this, &TfrmMOF::btnUnDoClick);
  connect(btnReDo, &QToolButton::clicked, this, &TfrmMOF::btnReDoClick);
  connect(btnMapEditCancel, &QPushButton::clicked, this, &TfrmMOF::btnMapEditCancelClick);
  connect(cbShowHint, &QCheckBox::clicked, this, &TfrmMOF::cbShowHintClick);
  connect(cbSnap, &QCheckBox::clicked, this, &TfrmMOF::cbSnapClick);
  connect(edtSnapDist, &QLineEdit::textEdited, this, &TfrmMOF::edtSnapDistChange);
  // Connected after the start page was chosen, so the constructor does not run the digit page's
  // handlers for that choice. From here a change of the outer page reaches them whichever method
  // made it, be it pageShow, SetEditMode or objectModeStart.
  connect(pcMain, &QStackedWidget::currentChanged, this, [this](int) { digitPageShown(pcMain->currentWidget() == tsDigit); });
}

void TfrmMOF::buildPlanPage() {
  auto *lay = new QHBoxLayout(tsPlan);
  lay->setContentsMargins(0, 0, 0, 0);
  splList = zkMade<QSplitter>(tsPlan, QStringLiteral("splList"));
  lay->addWidget(splList);

  panList = zkMade<QWidget>(splList, QStringLiteral("panList"));
  zkSelectionButtonsMake(panList, btnBlink, btnZoomToSelected, cbShowHint);
  tvMOF = zkMade<QTreeWidget>(panList, QStringLiteral("tvMOF"));
  tvMOF->setHeaderHidden(true);
  tvMOF->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // An item view receives its mouse and drop events on its viewport, so a filter on the tree
  // itself would miss them.
  tvMOF->viewport()->installEventFilter(this);
  connect(tvMOF, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *n) { TreeImagesRefresh(n); });
  connect(tvMOF, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *n) { TreeImagesRefresh(n); });
  connect(tvMOF, &QTreeWidget::itemSelectionChanged, this, &TfrmMOF::selectionKeepSiblings);
  sbButtonsNew = zkMade<QScrollArea>(panList, QStringLiteral("sbButtonsNew"));
  auto *newButtons = new QWidget(sbButtonsNew);
  btnKategoriNy = actionButton(newButtons, QStringLiteral("btnKategoriNy"), actKategoriNy);
  btnPunktNy = actionButton(newButtons, QStringLiteral("btnPunktNy"), actPunktNy);
  btnLinjeNy = actionButton(newButtons, QStringLiteral("btnLinjeNy"), actLinjeNy);
  btnYtaNy = actionButton(newButtons, QStringLiteral("btnYtaNy"), actYtaNy);
  btnCopyFrom = actionButton(newButtons, QStringLiteral("btnCopyFrom"), actFeaturesCopyFrom);
  auto *newLay = new QVBoxLayout(newButtons);
  for (QWidget *w : std::initializer_list<QWidget *>{btnKategoriNy, btnPunktNy, btnLinjeNy, btnYtaNy, btnCopyFrom})
    newLay->addWidget(w);
  // The layout is filled before the widget is handed to the scroll area, which takes ownership of
  // it and sizes it from that layout.
  sbButtonsNew->setWidget(newButtons);
  sbButtonsNew->setWidgetResizable(true);
  auto *top = new QHBoxLayout;
  top->addWidget(btnBlink);
  top->addWidget(btnZoomToSelected);
  top->addWidget(cbShowHint);
  auto *listLay = new QVBoxLayout(panList);
  listLay->setContentsMargins(2, 2, 2, 2);
  listLay->addLayout(top);
  listLay->addWidget(tvMOF, 1);
  listLay->addWidget(sbButtonsNew);

  pcPlan = zkMade<QStackedWidget>(splList, QStringLiteral("pcPlan"));
  tsMOF = zkMade<QWidget>(pcPlan, QStringLiteral("tsMOF"));
  tsSameBy = zkMade<QWidget>(pcPlan, QStringLiteral("tsSameBy"));
  tsKategori = zkMade<QWidget>(pcPlan, QStringLiteral("tsKategori"));
  tsFeature = zkMade<QWidget>(pcPlan, QStringLiteral("tsFeature"));
  for (QWidget *w : {tsMOF, tsSameBy, tsKategori, tsFeature}) pcPlan->addWidget(w);

  hdrMOFInfo = zkMade<QLabel>(tsMOF, QStringLiteral("hdrMOFInfo"));
  lblMOFInfo = zkMade<QLabel>(tsMOF, QStringLiteral("lblMOFInfo"));
  hdrKategorierInfo = zkMade<QLabel>(tsMOF, QStringLiteral("hdrKategorierInfo"));
  lblKategorierInfo = zkMade<QLabel>(tsMOF, QStringLiteral("lblKategorierInfo"));
  for (QLabel *l : {lblMOFInfo, lblKategorierInfo}) l->setWordWrap(true);
  // The bold font is derived from the label's own font, so it keeps the desktop's family and size.
  // The headings of the sameby and category pages reuse it.
  QFont bold = hdrMOFInfo->font();
  bold.setBold(true);
  hdrMOFInfo->setFont(bold);
  hdrKategorierInfo->setFont(bold);
  btnImport1 = zkMade<QPushButton>(tsMOF, QStringLiteral("btnImport1"));
  btnCheckDB = zkMade<QPushButton>(tsMOF, QStringLiteral("btnCheckDB"), QStringLiteral("Kontrollera aktuell databas"));
  auto *mofLay = new QVBoxLayout(tsMOF);
  for (QWidget *w : std::initializer_list<QWidget *>{hdrMOFInfo, lblMOFInfo, hdrKategorierInfo, lblKategorierInfo, btnImport1, btnCheckDB})
    mofLay->addWidget(w);
  mofLay->addStretch(1);

  lblSameBy = zkMade<QLabel>(tsSameBy, QStringLiteral("lblSameBy"));
  lblSameBy->setFont(bold);
  btnImport2 = zkMade<QPushButton>(tsSameBy, QStringLiteral("btnImport2"));
  btnExportSameby = zkMade<QPushButton>(tsSameBy, QStringLiteral("btnExportSameby"), QStringLiteral("Export ..."));
  auto *byLay = new QVBoxLayout(tsSameBy);
  for (QWidget *w : std::initializer_list<QWidget *>{lblSameBy, btnImport2, btnExportSameby}) byLay->addWidget(w);
  byLay->addStretch(1);

  lblKategori = zkMade<QLabel>(tsKategori, QStringLiteral("lblKategori"));
  lblKategori->setFont(bold);
  lblKategori->setWordWrap(true);
  lblKatStd = zkMade<QLabel>(tsKategori, QStringLiteral("lblKatStd"), QStringLiteral("Std-kategori:"));
  cmbKatStd = zkMade<QComboBox>(tsKategori, QStringLiteral("cmbKatStd"));
  btnKategoriAndra = zkMade<QPushButton>(tsKategori, QStringLiteral("btnKategoriAndra"), QStringLiteral("Ändra"),
                                       QStringLiteral("Ändrar en befintlig kategori"));
  btnKategoriTabort = zkMade<QPushButton>(tsKategori, QStringLiteral("btnKategoriTabort"), QStringLiteral("Ta bort"),
                                        QStringLiteral("Raderar en befintlig kategori"));
  btnKategoriOk = zkMade<QPushButton>(tsKategori, QStringLiteral("btnKategoriOk"), QStringLiteral("Ok"));
  btnKategoriAngra = zkMade<QPushButton>(tsKategori, QStringLiteral("btnKategoriAngra"), QStringLiteral("Avbryt"));
  btnKatExport = zkMade<QPushButton>(tsKategori, QStringLiteral("btnKatExport"), QStringLiteral("Export ..."),
                                   QStringLiteral("Exportera aktuell kategori"));
  // The editor scrolls rather than being squeezed when the window is small.
  auto *sbKategori = zkMade<QScrollArea>(tsKategori, QStringLiteral("sbKategori"));
  sbKategori->setWidgetResizable(true);
  sbKategori->setFrameShape(QFrame::NoFrame);
  auto *katData = new QWidget(sbKategori);
  auto *katLay = new QGridLayout(katData);
  auto *katPage = new QVBoxLayout(tsKategori);
  katPage->setContentsMargins(0, 0, 0, 0);
  katPage->addWidget(sbKategori);
  // These widgets were created as children of tsKategori. Adding them to a layout that sits on
  // katData moves them under katData, and so they scroll with it.
  katLay->addWidget(lblKategori, 0, 0, 1, 4);
  katLay->addWidget(lblKatStd, 1, 0);
  katLay->addWidget(cmbKatStd, 1, 1, 1, 3);
  katLay->addWidget(kategoriEditorBuild(tsKategori), 2, 0, 1, 4);
  // Row 5 holds no widget and takes all spare height, which keeps rows 0 to 4 together at the top.
  katLay->setRowStretch(5, 1);
  katLay->addWidget(btnKategoriAndra, 3, 0);
  katLay->addWidget(btnKategoriTabort, 3, 1);
  katLay->addWidget(btnKategoriOk, 3, 2);
  katLay->addWidget(btnKategoriAngra, 3, 3);
  katLay->addWidget(btnKatExport, 4, 0);
  sbKategori->setWidget(katData);

  lblFeature = zkMade<QLabel>(tsFeature, QStringLiteral("lblFeature"));
  lblFeature->setWordWrap(true);
  btnFeatureAndra = actionButton(tsFeature, QStringLiteral("btnFeatureAndra"), actFeatureAndra);
  btnFeatureTaBort = actionButton(tsFeature, QStringLiteral("btnFeatureTaBort"), actFeatureTaBort);
  // The editor takes the page's whole width; the buttons below it do not narrow it.
  auto *featLay = new QVBoxLayout(tsFeature);
  featLay->addWidget(lblFeature);
  featLay->addWidget(featureEditorBuild(tsFeature), 1);
  auto *featButtons = new QHBoxLayout;
  featButtons->addWidget(btnFeatureAndra);
  featButtons->addStretch(1);
  featButtons->addWidget(btnFeatureTaBort);
  featLay->addLayout(featButtons);

  splList->addWidget(panList);
  splList->addWidget(pcPlan);
  // Index 1 is pcPlan. It takes the extra width when the window grows, while the list keeps the
  // width the user gave it.
  splList->setStretchFactor(1, 1);
}

void TfrmMOF::buildDigitPage() {
  auto *grid = new QGridLayout(tsDigit);
  panFinishSketch = zkMade<QPushButton>(tsDigit, QStringLiteral("panFinishSketch"), QStringLiteral("Skiss klar (F2)"),
                                      QStringLiteral("Avslutar skissen och visar formulär för beskrivning"));
  zkSnapControlsMake(tsDigit, lblEditLayer, cmbSnapLayer, cbSnap, edtSnapDist, btnMapEditCancel);
  digitToolsBuild(grid);
  grid->addWidget(lblEditLayer, 1, 0, 1, 3);
  grid->addWidget(cbSnap, 2, 0);
  grid->addWidget(edtSnapDist, 2, 1);
  grid->addWidget(cmbSnapLayer, 2, 2);
  grid->addWidget(btnMapEditCancel, 3, 2);
  // Row 4 is left empty here and takes the spare height, so the controls in rows 1 to 3 stay
  // together instead of spreading over the page.
  grid->setRowStretch(4, 1);
}

// The order matters: the tree is emptied while the plan it looks its keys up in still exists, and
// the standard categories and working copies go before the plan. The child widgets and FzkMOF are
// freed only later, by the base class, so the settings can still be read from them at the end.
TfrmMOF::~TfrmMOF() {
  // A window freed while shown never sees its hide event, so it lets go of the tool here.
  digitToolHandOver(false);
  tvMOF->clear();
  FKatStd.reset();
  FKategoriEdit.reset();
  FPunktEdit.reset();
  FLinjeEdit.reset();
  FYtaEdit.reset();
  FPlan.reset();
  if (FFormShape && FFormShape->Save(kKey)) {
    if (TRegistry *reg = FFormShape->Reg()) {
      zkPlanModuleSettingsWrite(*reg, FzkMOF->Digit(), cbShowHint);
      // The panel's real width is stored, so a splitter the user has dragged is remembered. The
      // constructor reads the number back as the first of the splitter's two sizes.
      reg->WriteInteger(QStringLiteral("ListWidth"), panList->width());
    }
    FFormShape->Close();
  }
}

// The name comes from the definitions because the same window class serves both the MIR and the
// MOF forms, as SelectFromMap shows. Without definitions the name is empty.
QString TfrmMOF::NameMOF() const {
  const TzkMOFDefsAbstract *defs = MyDefs();
  return defs ? defs->NameMOF() : QString();
}

// The constructor calls this before FzkMOF exists, so it may touch only the window's own widgets.
// The flag is set first because ShowMsg at the end passes it on to choose where messages appear.
void TfrmMOF::SetIsReadOnly(bool Value) {
  FbIsReadOnly = Value;
  const QString text = Value ? QStringLiteral("Import av annan samebys omvärldsfaktorer ...") : QStringLiteral("Import av ") + NameMOF();
  btnImport1->setText(text);
  btnImport2->setText(text);
  panButtons->setVisible(!Value);
  btnCheckDB->setVisible(Value);
  // Only the edit instance drags: the plan carries out every drop.
  tvMOF->setDragDropMode(Value ? QAbstractItemView::NoDragDrop : QAbstractItemView::DragDrop);
  ShowMsg(QString());
}

// The edit functions button is passed on to the digit tool here as well, so it must already be
// set. EditStartButtonsSet therefore sets it before this one.
void TfrmMOF::SetButtonDigit(QAbstractButton *Value) {
  FbtnDigit = Value;
  FzkMOF->Digit()->SetButtonDigit(Value);
  FzkMOF->Digit()->SetButtonEditFunctions(FbtnEditFunctions);
}

void TfrmMOF::EditStartButtonsSet(const TzkEditStartButtons &Buttons) {
  SetButtonEditFunctions(Buttons.EditFunctions);
  SetButtonDigit(Buttons.Digit);
  SetButton2Restore(Buttons.Button2Restore);
}

// The button's own visibility counts, not whether the main window is on screen.
bool TfrmMOF::Digitising() const { return FbtnDigit && !FbtnDigit->isHidden(); }

// ---- opening

int TfrmMOF::legendNodeCount() const { return zkPlanModuleLegendNodeCount(); }

void TfrmMOF::legendRefresh() const { zkPlanModuleLegendRefresh(); }

// Returns true only when the database is open, is not being edited and has at least one layer to
// show. In every other case the window still ends up read-only, since SetIsReadOnly stands outside
// the conditions.
bool TfrmMOF::Prepare4Read() {
  bool ok = false;
  TzkMOFDefsAbstract *defs = MyDefs();
  TzkMOFDB *db = defs ? defs->DB() : nullptr;
  if (db) db->Open(zkProgress(zkDefs));
  if (db && db->Active() && !db->InEdit()) {
    // The plan is built again: the tree lets go of its objects first.
    tvMOF->clear();
    // Opening the layers may add legend nodes. The count is compared before and after so that the
    // legend is refreshed only when it has changed.
    const int nodes = legendNodeCount();
    // Layers that are already loaded are used as they are; only an empty set is read from the
    // database.
    if (db->LayerMOFCount() == 0) db->Open4Read(nullptr, zkProgress(zkDefs));
    if (legendNodeCount() != nodes) legendRefresh();
    if (db->LayerMOFCount() > 0) {
      FPlan->Build(true);
      TreeBuild();
      SelectionInitial();
      ok = true;
    }
  }
  SetIsReadOnly(true);
  return ok;
}

bool TfrmMOF::Prepare4Edit() {
  lblEditLayer->clear();
  FzkMOF->EditLayers()->SetLabelEditLayer(lblEditLayer);
  FzkMOF->EditLayers()->SetComboSnapLayer(cmbSnapLayer);
  // On failure the method leaves at once, before the tree, the plan or the read-only flag has been
  // touched. Only the layer label and the edit layers' controls have changed by then.
  if (!FzkMOF->Prepare(this, FOnMyDefsGet, false)) return false;
  TzkMOFDefsAbstract *defs = MyDefs();
  tvMOF->clear();
  const int nodes = legendNodeCount();
  // A new land-use database gets its standard categories here.
  defs->DB()->Open4Edit(nullptr, zkProgress(zkDefs));
  if (legendNodeCount() != nodes) legendRefresh();
  FPlan->Build(false);
  TreeBuild();
  SelectionInitial();
  // Set last, when the plan and the tree are ready. showEvent and hideEvent test this flag to take
  // and return the digit tool, so the window must be prepared before it is shown for editing.
  SetIsReadOnly(false);
  return true;
}

// ---- exchange packages

void TfrmMOF::impExp(TzkMOFSameBy *By, TzkMOFKategori *Kat) {
  // The window stays shown: the desktop would minimise the exchange window, its child, with it.
  const bool bRebuild = zkMOFImpExpShow(this, FPlan.get(), By, Kat, FbIsReadOnly);
  // False means that the exchange changed nothing here, so the tree and the selection stay as they
  // are.
  if (!bRebuild) return;
  // Only the read instance reads the database again. The edit instance keeps the plan as the
  // exchange window left it and just rebuilds the tree over it.
  if (FbIsReadOnly) {
    // Other samebyar's categories were written to the file: read again.
    if (TzkMOFDB *db = MyDefs() ? MyDefs()->DB() : nullptr) db->Open4Read(nullptr, zkProgress(zkDefs));
    FPlan->Build(true);
  }
  TreeBuild();
  SelectionInitial();
  ControlsPrepare();
}

// ---- the tree and the selection

TzkFeature *TfrmMOF::nodeData(const QTreeWidgetItem *Node) const {
  // A key has one to four parts: sameby id, category name, kind (0 points, 1 lines, 2 polygons)
  // and object UID. {"12", "Vindkraft", "1", "345"} leads to the line with UID 345 in that
  // category of sameby 12, and a shorter key stops at its own level. A node without a key, an
  // unknown name or a part that is no number gives null, so a node left over from an earlier plan
  // yields null and not a dangling pointer.
  const QStringList key = Node ? Node->data(0, Qt::UserRole).toStringList() : QStringList();
  TzkMOFSameBy *by = key.isEmpty() ? nullptr : FPlan->Find(key[0]);
  if (!by || key.size() == 1) return by;
  TzkMOFKategori *kat = by->FindKategori(key[1]);
  if (!kat || key.size() == 2) return kat;
  bool ok = false;
  const int iKind = key[2].toInt(&ok);
  TzkMOFFeaturesAbstract *c = ok && iKind >= 0 && iKind < 3 ? TzkMOFPlan::container(kat, iKind) : nullptr;
  if (!c || key.size() == 3) return c;
  const TGIS_Uid uid = key[3].toLongLong(&ok);
  return ok ? c->Find(uid) : nullptr;
}

// The inverse of nodeData: it climbs the parents and puts each part in front. For a line with UID
// 345 it adds "345", then "1" for the line container, then the category's name, then the sameby's
// id, where it stops. As the category part is its name, a node built before a renaming no longer
// matches until the tree is built again.
QStringList TfrmMOF::nodeKey(const TzkFeature *Data) {
  QStringList key;
  for (const TzkFeature *f = Data; f; f = f->Parent()) {
    const auto *kat = dynamic_cast<const TzkMOFKategori *>(f->Parent());
    if (const auto *by = dynamic_cast<const TzkMOFSameBy *>(f)) {
      key.prepend(by->ExtId());
      return key;
    }
    if (const auto *k = dynamic_cast<const TzkMOFKategori *>(f))
      key.prepend(k->Name());
    else if (kat && dynamic_cast<const TzkMOFFeaturesAbstract *>(f))
      key.prepend(QString::number(f == kat->Punkter() ? 0 : f == kat->Linjer() ? 1 : 2));
    else
      key.prepend(QString::number(f->UId()));
  }
  // Not a feature of a plan (a working copy).
  return {};
}

QTreeWidgetItem *TfrmMOF::nodeSelected() const {
  // Among several selected nodes the current one counts.
  if (QTreeWidgetItem *cur = tvMOF->currentItem(); cur && cur->isSelected()) return cur;
  const QList<QTreeWidgetItem *> sel = tvMOF->selectedItems();
  // With nothing selected the current item still counts, so the result is null only when the tree
  // has neither a selection nor a current item.
  return sel.isEmpty() ? tvMOF->currentItem() : sel.first();
}

// A null feature, or one outside the plan, has an empty key and gives false, so callers may pass
// on the result of a search untested. On a match the node's text is refreshed too, which shows a
// changed name without building the tree again.
bool TfrmMOF::NodeSelect(TzkFeature *Feature) {
  const QStringList key = nodeKey(Feature);
  for (QTreeWidgetItemIterator it(tvMOF); !key.isEmpty() && *it; ++it) {
    if ((*it)->data(0, Qt::UserRole).toStringList() != key) continue;
    tvMOF->setCurrentItem(*it);
    tvMOF->scrollToItem(*it);
    (*it)->setText(0, Feature->DisplayName());
    return true;
  }
  return false;
}

// These pointers lead into the plan, which owns the objects. They must be cleared or worked out
// again whenever the plan is rebuilt.
void TfrmMOF::selectionClear() {
  FSameBySelected = nullptr;
  FKategoriSelected = nullptr;
  FFeatureSelected = nullptr;
  FPunktSelected = nullptr;
  FLinjeSelected = nullptr;
  FYtaSelected = nullptr;
}

// The texts come from the selection pointers, so ControlsPrepare must have run for the node to be
// shown. Moving pcMain back to tsPlan also ends the digit page through digitPageShown.
void TfrmMOF::pageShow(QWidget *Page) {
  pcMain->setCurrentWidget(tsPlan);
  pcPlan->setCurrentWidget(Page);
  if (Page == tsSameBy) lblSameBy->setText(FSameBySelected ? FSameBySelected->DisplayName() : QString());
  if (Page == tsKategori) {
    const TzkMOFKategori *k = FKategoriSelected;
    // The description follows after a blank line, and only when there is one, so a category
    // without it leaves no empty space below its name.
    lblKategori->setText(k ? k->Txt() + (k->Beskr().isEmpty() ? QString() : QStringLiteral("\n\n") + k->Beskr()) : QString());
  }
  if (Page == tsFeature) {
    // The object's name already carries its category's label.
    const auto *obj = dynamic_cast<const TzkMOFFeature *>(FFeatureSelected);
    lblFeature->setText(obj ? obj->DisplayName() : QString());
  }
}

// ControlsPrepare runs first because the choice of page depends on the pointers it sets. The tests
// go from the deepest level upwards: object, category, a group within a category, sameby, and the
// start page when none fits.
void TfrmMOF::NodeShow() {
  ShowMsg(QString());
  ControlsPrepare();
  QTreeWidgetItem *node = nodeSelected();
  TzkFeature *data = nodeData(node);
  QWidget *page = tsMOF;
  QString sCaption = NameMOF();
  // For a grouping node FFeatureSelected is the object that ControlsPrepare picked to stand for
  // it, so data differs from it and nodeNiva decides. Only the object's own node is expanded all
  // the way down.
  if (FFeatureSelected && (data == FFeatureSelected || nodeNiva(node))) {
    page = tsFeature;
    sCaption = FFeatureSelected->DisplayName() + QLatin1Char(' ') + FFeatureSelected->ChangeString();
    const std::function<void(QTreeWidgetItem *)> expand = [&expand](QTreeWidgetItem *n) {
      n->setExpanded(true);
      for (int i = 0; i < n->childCount(); ++i) expand(n->child(i));
    };
    if (node && data == FFeatureSelected) expand(node);
  } else if (FKategoriSelected && data == FKategoriSelected) {
    page = tsKategori;
    sCaption = QStringLiteral("Kategori: ") + FKategoriSelected->DisplayName() + QLatin1Char(' ') + FKategoriSelected->ChangeString();
  } else if (FKategoriSelected) {
    // A group of points, lines or polygons, or a grouping node below one.
    page = tsKategori;
    static const char *const kinds[3] = {"punkter", "linjer", "ytor"};
    int iKind = 0;
    // The node itself may be a grouping node without a key, so the comparison uses the nearest
    // data above it. If no container matches, kind 0 remains.
    for (int i = 0; i < 3; ++i)
      if (TzkMOFPlan::container(FKategoriSelected, i) == nodeDataUp(node)) iKind = i;
    sCaption = NameMOF() + QStringLiteral(" - ") + QLatin1String(kinds[iKind]);
  } else if (FSameBySelected) {
    page = tsSameBy;
    sCaption = NameMOF() + QStringLiteral(" - ") + FSameBySelected->DisplayName();
  }
  if (node && page != tsMOF) node->setExpanded(true);
  // An edit mode keeps its own caption.
  if (FEditMode == emNone) setWindowTitle(sCaption);
  pageShow(page);
  // The object editor shows the selected object while nothing is edited.
  if (page == tsFeature && FEditMode == emNone) featureShowSelected();
  KategoriShow(FKategoriSelected);
  // The shown item is marked in the map and named in the status bar.
  if (FKategoriSelected)
    for (int i = 0; i < 3; ++i)
      if (TzkMOFLayer *lay = TzkMOFPlan::layer(FKategoriSelected, i)) lay->DeselectAll();
  TzkMOFDB *db = MyDefs() ? MyDefs()->DB() : nullptr;
  TzkFeature *shown = FFeatureSelected ? FFeatureSelected : FKategoriSelected;
  // An object is looked up through its own layer, a category in the category layer and only with a
  // UId of 0 or more. A sameby has no shape, so the status bar is then emptied and nothing is
  // marked.
  TGIS_Shape *shp = FFeatureSelected ? featureShape(FFeatureSelected)
                    : FKategoriSelected && db && db->LayerKategorier() && FKategoriSelected->UId() >= 0
                        ? db->LayerKategorier()->GetShape(FKategoriSelected->UId())
                        : nullptr;
  // The mark is set on the shape that MakeEditable returns, not on the one looked up, so the
  // pointer is replaced and then tested again.
  if (shp) shp = shp->MakeEditable();
  if (!shp) {
    ShowInfo(QString());
    return;
  }
  const QString kind = FPunktSelected   ? QStringLiteral("Punkt: ")
                       : FLinjeSelected ? QStringLiteral("Linje: ")
                       : FYtaSelected   ? QStringLiteral("Yta: ")
                                        : QStringLiteral("Kategori: ");
  ShowInfo(kind + shown->DisplayName() + QStringLiteral(", ") + shown->ChangeString());
  shp->SetSelected(true);
  if (TGIS_ViewerWnd *viewer = zkMainViewer()) viewer->InvalidateShape(*shp);
}

// Tries in turn the object whose GUID FormCloseQuery stored, the user's own sameby, the first
// category of the first sameby that is not deleted, and last that sameby itself. Each step also
// fails when the tree has no node for its candidate.
void TfrmMOF::SelectionInitial() {
  tvMOF->clearSelection();
  tvMOF->setCurrentItem(nullptr);
  // An empty plan must leave here, since the last fallback asks for the sameby at index 0.
  if (FPlan->Count() == 0) {
    selectionClear();
    pageShow(tsMOF);
    return;
  }
  QString sGUID;
  if (zkDefs) sGUID = zkDefs->ValueGet(TzkMOFDefsAbstract::RegLayProp(), QStringLiteral("GUID"), QString());
  TzkFeature *stored = FPlan->FindGUID(sGUID);
  if (stored && !stored->Deleted() && NodeSelect(stored)) {
    ControlsPrepare();
    pageShow(tsFeature);
    return;
  }
  if (NodeSelect(FPlan->FindMySameBy())) {
    NodeShow();
    pageShow(tsKategori);
    return;
  }
  TzkMOFSameBy *first = FPlan->SameByarGet(0);
  for (int k = 0; k < first->Count(); ++k)
    if (!first->KategorierGet(k)->Deleted() && NodeSelect(first->KategorierGet(k))) {
      NodeShow();
      pageShow(tsKategori);
      return;
    }
  NodeSelect(first);
  NodeShow();
  pageShow(tsSameBy);
}

// A UID is unique only within its layer, so the layer is matched first and the UID is compared
// only in that layer's container. Deleted objects are passed over, and without a match the
// selection stays as it was.
void TfrmMOF::SelectFromShape(TGIS_Shape *Shp) {
  const TGIS_LayerVector *lay = Shp ? Shp->Layer() : nullptr;
  if (!lay) return;
  for (int s = 0; s < FPlan->Count(); ++s) {
    TzkMOFSameBy *by = FPlan->SameByarGet(s);
    for (int k = 0; k < by->Count(); ++k) {
      TzkMOFKategori *kat = by->KategorierGet(k);
      for (int iKind = 0; iKind < 3; ++iKind) {
        if (static_cast<const TGIS_LayerVector *>(TzkMOFPlan::layer(kat, iKind)) != lay) continue;
        TzkMOFFeaturesAbstract *c = TzkMOFPlan::container(kat, iKind);
        for (int i = 0; i < c->Count(); ++i)
          if (!c->Features(i)->Deleted() && c->Features(i)->UId() == Shp->Uid() && NodeSelect(c->Features(i)))
            return NodeShow();
      }
    }
  }
}

void TfrmMOF::SelectFromMap(TzkMirvaloForms &Forms, bool bMIR, TGIS_LayerVector *Layer, TGIS_Uid Uid) {
  const TzkMirvaloForm &edit = bMIR ? mfMIREdit : mfMOFEdit;
  // A visible edit window takes the request alone: the method returns even if that window finds no
  // matching object, and the read window is not opened.
  if (Forms.FormVisible(edit)) {
    if (auto *frm = qobject_cast<TfrmMOF *>(Forms.Form(edit))) frm->SelectFromShape(Layer->GetShape(Uid));
    return;
  }
  // Reading the read window prepares it when hidden: the shape is looked up afterwards.
  auto *frm = qobject_cast<TfrmMOF *>(Forms.Form(bMIR ? mfMIRShow : mfMOFShow));
  if (!frm) return;
  frm->show();
  frm->raise();
  frm->SelectFromShape(Layer->GetShape(Uid));
}

// Works everything out anew from the selected node and the edit mode, so it can be called at any
// time. Handlers call it first to get fresh selection pointers, and SetEditMode calls it last to
// lock or free the controls.
void TfrmMOF::ControlsPrepare() {
  // 1.
  selectionClear();
  TzkFeature *data = nodeDataUp(nodeSelected());
  // Exactly one of the three typed pointers is set for an object and the others stay null from
  // selectionClear, which the test for actFeatureAndra below relies on. The object's font and
  // symbol are remembered for its kind at the same time.
  auto lastSymbol = [this](TzkMOFFeature *Obj) {
    FFeatureSelected = Obj;
    if (auto *p = dynamic_cast<TzkMOFPunkt *>(Obj)) {
      FPunktSelected = p;
      FsLastPunktFont = p->Font();
      FiLastPunktSym = p->Sym();
    } else if (auto *l = dynamic_cast<TzkMOFLinje *>(Obj)) {
      FLinjeSelected = l;
      FsLastLinjeFont = l->Font();
      FiLastLinjeSym = l->Sym();
    } else if (auto *y = dynamic_cast<TzkMOFYta *>(Obj)) {
      FYtaSelected = y;
      FsLastYtaFont = y->Font();
      FiLastYtaSym = y->Sym();
    }
  };
  // The climb goes one level at a time. From a line, up becomes the line container, then the
  // category, then the sameby; from a category node the first steps are skipped; from a sameby
  // only the last cast applies.
  TzkFeature *up = data;
  if (auto *obj = dynamic_cast<TzkMOFFeature *>(data)) {
    lastSymbol(obj);
    up = obj->Parent();
  } else if (const TzkMOFNivaFeatures *niva = nodeNiva(nodeSelected())) {
    // A grouping node stands for the first object of its first entry, down to the deepest one.
    const TzkMOFNivaFeature *entry = niva->Count() > 0 ? niva->ItemsGet(0) : nullptr;
    while (entry && entry->Children() && entry->Children()->Count() > 0) entry = entry->Children()->ItemsGet(0);
    if (entry && !entry->Features().empty())
      if (auto *obj = dynamic_cast<TzkMOFFeature *>(entry->Features().front())) lastSymbol(obj);
  }
  if (dynamic_cast<TzkMOFFeaturesAbstract *>(up)) up = up->Parent();
  if (auto *kat = dynamic_cast<TzkMOFKategori *>(up)) {
    FKategoriSelected = kat;
    up = kat->Parent();
  }
  FSameBySelected = dynamic_cast<TzkMOFSameBy *>(up);

  // 2.
  const bool edit = !FbIsReadOnly;
  // While a mode is active the tree is disabled, which keeps the selection pointers on the object
  // or category being edited. Save, undo and redo wait until the mode has ended.
  FbInEdit = edit && FEditMode != emNone;
  TzkEditHistory *hist = History();
  panButtons->setVisible(edit);
  sbButtonsNew->setVisible(edit);
  tvMOF->setEnabled(!FbInEdit);
  // Either a step in the history or a plan that asks to be saved is enough. FormCloseQuery reads
  // this button's state as the sign of unsaved edits, so the condition also decides whether
  // closing asks a question.
  btnSave->setEnabled(edit && !FbInEdit && ((hist && hist->SavePossible()) || FPlan->MustSave()));
  btnUnDo->setEnabled(edit && !FbInEdit && hist && hist->UnDoPossible());
  btnReDo->setEnabled(edit && !FbInEdit && hist && hist->ReDoPossible());

  // 3.
  SetInAdmin(FbInAdmin);

  // 4.
  const bool bKategori = FEditMode == emKategoriNy || FEditMode == emKategoriAndra;
  btnKategoriOk->setEnabled(bKategori);
  btnKategoriAngra->setEnabled(bKategori);
  const bool bKatStd = FEditMode == emKategoriNy;
  cmbKatStd->setVisible(bKatStd);
  lblKatStd->setVisible(bKatStd);
  // The standard categories are read the first time a new category is made. A list that is still
  // empty is tried again the next time.
  if (bKatStd && FKatStd->Count() == 0) FKatStd->Read();
  kategoriControlsPrepare(bKategori);

  // 5.
  if (FbIsReadOnly || FbInEdit || !FKategoriSelected) {
    for (QAction *a : {actPunktNy, actLinjeNy, actYtaNy, actFeaturesCopyFrom}) a->setEnabled(false);
  } else {
    // The category decides which kinds of object it takes, so a category for points and lines
    // leaves the new polygon action disabled.
    actPunktNy->setEnabled(FKategoriSelected->AsPoints());
    actLinjeNy->setEnabled(FKategoriSelected->AsArcs());
    actYtaNy->setEnabled(FKategoriSelected->AsPolys());
    actFeaturesCopyFrom->setEnabled(true);
  }
  // Changing or deleting needs both a selected object and that the category takes its kind, so
  // these lines must follow the ones that set the new actions. A selected line in a category where
  // AsArcs is false can be neither changed nor deleted here, and in read-only or edit mode all of
  // it is off.
  actFeatureAndra->setEnabled((actPunktNy->isEnabled() && FPunktSelected) || (actLinjeNy->isEnabled() && FLinjeSelected) ||
                              (actYtaNy->isEnabled() && FYtaSelected));
  actFeatureTaBort->setEnabled(actFeatureAndra->isEnabled());
  featureControlsPrepare();
}

// ---- edit modes

void TfrmMOF::captionSet(const QString &sWhat) { setWindowTitle(NameMOF() + QStringLiteral(" - ") + sWhat); }

// The mode is stored first because NodeShow and ControlsPrepare both read it: with emNone set,
// NodeShow puts the normal caption back and shows the selected object again.
void TfrmMOF::SetEditMode(TzkMOFEditMode Value) {
  FEditMode = Value;
  TzkDigit *digit = FzkMOF->Digit();
  switch (Value) {
    case emNone:
      // The tool leaves its mode before the sketch is dropped, so it is no longer digitising in a
      // sketch that goes away.
      digit->SetDigitMode(dmNone);
      SketchCancel(true);
      NodeShow();
      pcMain->setCurrentWidget(tsPlan);
      break;
    case emKategoriNy:
    case emKategoriAndra:
      pcMain->setCurrentWidget(tsPlan);
      pcPlan->setCurrentWidget(tsKategori);
      captionSet(QStringLiteral("kategori") +
                 (Value == emKategoriNy ? QStringLiteral(": skapa ny") : QStringLiteral(": ändra befintlig")));
      break;
    case emPunktNy: objectModeStart(0, true); break;
    case emPunktAndra: objectModeStart(0, false); break;
    case emLinjeNy: objectModeStart(1, true); break;
    case emLinjeAndra: objectModeStart(1, false); break;
    case emYtaNy: objectModeStart(2, true); break;
    case emYtaAndra: objectModeStart(2, false); break;
  }
  ControlsPrepare();
}

// iKind is 0 for points, 1 for lines and 2 for polygons, the same numbering as in the node keys.
// It indexes the three tables below and TzkMOFPlan::layer alike, so their order must stay the
// same.
void TfrmMOF::objectModeStart(int iKind, bool bNew) {
  static const TzkDigitMode newModes[3] = {dmNewPoint, dmNewArc, dmNewPoly};
  static const TGIS_ShapeType types[3] = {TGIS_ShapeType::Point, TGIS_ShapeType::Arc, TGIS_ShapeType::Polygon};
  static const char *const names[3] = {"punkt", "linjer", "yta"};
  TzkDigit *digit = FzkMOF->Digit();
  // Also while minimised: no point takes an earlier drag's rotation and size.
  FbDigitDone = false;
  digit->SetDigitMode(bNew ? newModes[iKind] : dmEdit);
  if (TzkMOFLayer *lay = FKategoriSelected ? TzkMOFPlan::layer(FKategoriSelected, iKind) : nullptr) {
    TzkEditLayer *E = FzkMOF->EditLayers()->Add(lay);
    FzkMOF->EditLayers()->SetLayCurrent(E);
    digit->SetSketch(E->Sketch());
    // A new object gets an empty shape in the edit layer, its type is set on the sketch, and
    // AddPart then starts the first part. The layer's sketch must already have been given to the
    // tool, as it is just above.
    if (bNew) {
      E->SetShape(E->CreateShape());
      E->Sketch()->SetShapeType(types[iKind]);
      digit->AddPart(this);
    } else {
      const TzkFeature *sel = iKind == 0   ? static_cast<TzkFeature *>(FPunktSelected)
                              : iKind == 1 ? static_cast<TzkFeature *>(FLinjeSelected)
                                           : static_cast<TzkFeature *>(FYtaSelected);
      // An object with a negative UId is not looked up in the layer, so the edit layer is then
      // given a null shape.
      TGIS_Shape *shp = sel && sel->UId() >= 0 ? lay->GetShape(sel->UId()) : nullptr;
      E->SetShape(shp ? shp->MakeEditable() : nullptr);
    }
    lay->SetActive(true);
  }
  // Switching the page runs the digit page's show handler, so the mode, the sketch and the shape
  // are put in place before it.
  pcMain->setCurrentWidget(tsDigit);
  captionSet(QString::fromLatin1(names[iKind]) + (bNew ? QStringLiteral(": skapa ny") : QStringLiteral(": ändra befintlig")));
}

void TfrmMOF::SketchCancel(bool bDelete) {
  zkPlanModuleSketchCancel(FzkMOF->Digit(), FzkMOF->EditLayers(), bDelete, History());
}

bool TfrmMOF::sketchHasPoints() const { return zkPlanModuleSketchHasPoints(FzkMOF->Digit()); }

void TfrmMOF::digitPageShown(bool bShown) {
  if (bShown)
    tsDigitShow();
  else
    tsDigitHide();
}

// ---- messages and small controls

void TfrmMOF::ShowMsg(const QString &sMsg) { zkPlanMsgShow(FbIsReadOnly, lblMsg, barInfo, sMsg); }

void TfrmMOF::ShowInfo(const QString &sInfo) { barInfo->showMessage(sInfo); }

QString TfrmMOF::StatusText() const { return barInfo->currentMessage(); }

QString TfrmMOF::MsgText() const { return lblMsg->text(); }

// Each widget's tooltip is stored once, in a property on the widget. On later clicks the property
// is already there, so a tooltip emptied by switching the hints off does not overwrite the stored
// text.
void TfrmMOF::cbShowHintClick() {
  for (QWidget *w : findChildren<QWidget *>())
    if (w->property("mofHint").isNull()) w->setProperty("mofHint", w->toolTip());
  // The hints follow the box: the stored texts come back when it is switched on again.
  for (QWidget *w : findChildren<QWidget *>()) w->setToolTip(cbShowHint->isChecked() ? w->property("mofHint").toString() : QString());
}

// The snap distance is also the size passed on for the circle. edtSnapDistChange ends here for
// that reason, so the circle follows a distance while it is being typed.
void TfrmMOF::cbSnapClick() {
  FzkMOF->Digit()->SetSnapActive(cbSnap->isChecked());
  circleShow(cbSnap->isChecked(), FzkMOF->Digit()->SnapDistanceMap.XMax);
}

void TfrmMOF::edtSnapDistChange() {
  // Each change clears what the last one said.
  ShowMsg(QString());
  // With the comma turned into a point, "12,5" gives 12.5 and "1,000" gives 1, not 1000. Empty
  // text gives neither a new distance nor a message, so the user can clear the box and type again
  // while the old distance stays in force.
  QString text = edtSnapDist->text().trimmed();
  // A comma and a point read alike, whatever the locale.
  text.replace(QLatin1Char(','), QLatin1Char('.'));
  bool ok = false;
  const double value = QLocale::c().toDouble(text, &ok);
  // "nan" and "inf" read as numbers but are no distance.
  const bool distance = ok && std::isfinite(value) && value >= 0;
  if (distance)
    FzkMOF->Digit()->SnapDistanceMap.XMax = value;
  else if (!text.isEmpty())
    ShowMsg(QStringLiteral("Felaktigt värde för vidhäftningsavstånd"));
  if (distance) cbSnapClick();
}

// ---- undo, redo, save

void TfrmMOF::planShowAgain(const QString &sMsg) {
  // The object, sameby and category are reduced to strings before the other overload rebuilds the
  // tree, because the nodes do not survive that.
  TzkFeature *data = nodeData(nodeSelected());
  planShowAgain(sMsg, data ? data->GUIDStored() : QString(), FSameBySelected ? FSameBySelected->ExtId() : QString(),
                FKategoriSelected ? FKategoriSelected->Name() : QString());
}

void TfrmMOF::planShowAgain(const QString &sMsg, const QString &sGUID, const QString &sBy, const QString &sKat) {
  TreeBuild(true);
  // The same object by its GUID, else its category by name, else its sameby.
  TzkFeature *found = FPlan->FindGUID(sGUID);
  TzkMOFSameBy *by = FPlan->Find(sBy);
  TzkMOFKategori *kat = by ? by->FindKategori(sKat) : nullptr;
  if (!(found && NodeSelect(found)) && !(kat && NodeSelect(kat)) && !(by && NodeSelect(by))) {
    tvMOF->clearSelection();
    tvMOF->setCurrentItem(nullptr);
  }
  NodeShow();
  // After the page, which would clear it.
  ShowMsg(sMsg);
}

void TfrmMOF::btnSaveClick() {
  ShowMsg(QString());
  TzkEditHistory *hist = History();
  // The same condition that enables the button is tested again, because FormCloseQuery calls this
  // method directly.
  if (!hist->SavePossible() && !FPlan->MustSave()) return;
  QString msg;
  if (sketchHasPoints()) {
    ShowMsg(QStringLiteral("Avsluta pågående först"));
    return;
  }
  // A successful save builds the plan again: the tree lets go of its objects at once.
  TzkFeature *data = nodeData(nodeSelected());
  // Strings outlive the rebuilding of the plan, while pointers into it do not. planShowAgain finds
  // the same object again by these three.
  const QString sGUID = data ? data->GUIDStored() : QString();
  const QString sBy = FSameBySelected ? FSameBySelected->ExtId() : QString();
  const QString sKat = FKategoriSelected ? FKategoriSelected->Name() : QString();
  const bool bSaved = FPlan->Save();
  // The layers were read again from the database: the map shows them at once, not at the next zoom.
  if (TGIS_ViewerWnd *viewer = zkMainViewer()) viewer->InvalidateWholeMap();
  tvMOF->clear();
  selectionClear();
  if (bSaved) {
    msg = QStringLiteral("Redigeringar sparade");
    // The undo steps are dropped only after a successful save. After a failed one they remain, and
    // so Save and Undo stay available for another try.
    hist->Clear();
    SketchCancel(false);
  } else {
    msg = QStringLiteral("Fel! Redigeringar sparade?");
    const QString log = FPlan->Log().join(QLatin1Char('\r'));
    if (!log.isEmpty()) MessageDlgLocalized(log, mtError, {mbOK});
  }
  planShowAgain(msg, sGUID, sBy, sKat);
}

void TfrmMOF::btnUnDoClick() {
  QString msg;
  // The tree is built again only when a step was really taken. Otherwise the tree and the
  // selection are left alone.
  if (zkPlanModuleUnDoReDo(FzkMOF->Digit(), FzkMOF->EditLayers(), false, msg, History())) planShowAgain(msg);
}

void TfrmMOF::btnReDoClick() {
  QString msg;
  if (zkPlanModuleUnDoReDo(FzkMOF->Digit(), FzkMOF->EditLayers(), true, msg, History())) planShowAgain(msg);
}

void TfrmMOF::btnCheckDBClick() {
  if (!FbIsReadOnly) return;
  bool bCanClose = true;
  // The check goes through the same steps as closing the window, so a running sketch or a refusal
  // stops it and the selected object is stored for the next opening.
  FormCloseQuery(bCanClose);
  if (!bCanClose) return;
  // The check empties the map: the plan lets go of the display layers first.
  tvMOF->clear();
  FPlan->Build(nullptr, QString(), true);
  FzkMOF->Prepare(this, FOnMyDefsGet, true);
  // The window is hidden and not closed, because the close question has already been dealt with
  // above and closeEvent would ask it again.
  hide();
}

// ---- showing and closing

void TfrmMOF::showEvent(QShowEvent *Event) {
  QWidget::showEvent(Event);
  // A spontaneous event comes from the window system, for example when a minimised window is
  // restored. Passing it by keeps the undo history, which is cleared below at a real opening.
  if (Event->spontaneous()) return;
  ControlsPrepare();
  pcMain->setCurrentWidget(tsPlan);
  if (!FbIsReadOnly) {
    if (zkMainViewer()) FzkMOF->Digit()->Prepare();
    TzkEditHistory *hist = History();
    hist->SetSaveButton(btnSave);
    hist->SetUnDoButton(btnUnDo);
    hist->SetReDoButton(btnReDo);
    hist->Clear();
    digitToolHandOver(true);
  }
  // Each opening starts outside the admin mode, whatever the window was left in.
  SetInAdmin(false);
}

void TfrmMOF::hideEvent(QHideEvent *Event) {
  QWidget::hideEvent(Event);
  // The counterpart of showEvent. Minimising is spontaneous too and must not give the digit tool
  // away, and the read instance never took it.
  if (FbIsReadOnly || Event->spontaneous()) return;
  if (FbtnDigit) FbtnDigit->hide();
  if (FbtnEditFunctions) FbtnEditFunctions->show();
  if (zkMainViewer() && zkGISCursor(zkDefs)) zkGISCursor(zkDefs)->SetMovingCircleActive(false);
  // The click goes through the stored button's own handler, which starts the tool that button
  // stands for. It comes after the digit button has been hidden and the edit functions shown
  // again.
  if (FbtnButton2Restore) FbtnButton2Restore->click();
  TzkEditHistory *hist = History();
  // The buttons belong to this window, so the history lets go of them while it is hidden. The next
  // showEvent sets them again.
  hist->SetSaveButton(nullptr);
  hist->SetUnDoButton(nullptr);
  hist->SetReDoButton(nullptr);
  digitToolHandOver(false);
}

// CanClose comes in with the caller's answer and keeps it when there is nothing to save.
// Everything after the early return takes the window's state apart, so it runs only when the
// closing is certain.
void TfrmMOF::FormCloseQuery(bool &CanClose) {
  // 1.
  if (pcMain->currentWidget() == tsDigit) {
    // On the digit page the first attempt to close only ends the sketch and returns to the plan.
    // It takes a second one to close the window.
    SetEditMode(emNone);
    CanClose = false;
    return;
  }
  // 2.
  ControlsPrepare();
  if (btnSave->isEnabled()) {
    switch (TzkDefs::SaveOnCancelConfirm()) {
      case mrYes:
        btnSaveClick();
        // The plan tells whether the save went through: if it still must be saved, the window
        // stays open with the edits in it.
        CanClose = !FPlan->MustSave();
        break;
      case mrNo:
        // The edits are not undone here. They disappear further down, where the history is cleared
        // and the layers are read again from the database.
        CanClose = true;
        ShowMsg(NameMOF() + QStringLiteral(": Samtliga redigeringar ångrade"));
        break;
      default: CanClose = false; break;
    }
  }
  if (!CanClose) return;
  // 3.
  if (TzkFeature *data = nodeData(nodeSelected()); data && zkDefs)
    zkDefs->ValueSet(TzkMOFDefsAbstract::RegLayProp(), QStringLiteral("GUID"), data->GUID());
  tvMOF->clear();
  selectionClear();
  TGIS_ViewerWnd *viewer = zkMainViewer();
  // The map's extent is taken before the layers are emptied and read again, and it is put back at
  // the end, so closing does not move the map.
  const TGIS_Extent extent = viewer ? viewer->VisibleExtent() : TGIS_Extent{};
  SketchCancel(true);
  FzkMOF->EditLayers()->Clear();
  // The answer to the close question stays readable.
  const QString sMsg = MsgText();
  SetEditMode(emNone);
  ShowMsg(sMsg);
  if (!FbIsReadOnly) {
    if (FbtnDigit) FbtnDigit->hide();
    if (FbtnEditFunctions) FbtnEditFunctions->show();
    History()->Clear();
    // The stored rows come back: the plan lets go of the edited layers first.
    FPlan->Build(nullptr, QString(), true);
    if (TzkMOFDefsAbstract *defs = MyDefs()) defs->DB()->Open4Read(nullptr, zkProgress(zkDefs));
  }
  // The selected shape may belong to a layer that has just been emptied or read again, so the
  // reference to it is dropped.
  if (zkDefs) zkDefs->SetShapeSelected(nullptr);
  if (viewer) {
    viewer->SetVisibleExtent(extent);
    viewer->InvalidateWholeMap();
  }
}

void TfrmMOF::closeEvent(QCloseEvent *Event) {
  // A refusal leaves the event ignored and the window open. An accepted close hides the window,
  // which runs hideEvent and hands the digit tool back there.
  if (!zkAskCloseQuery(this)) {
    Event->ignore();
    return;
  }
  QWidget::closeEvent(Event);
}
