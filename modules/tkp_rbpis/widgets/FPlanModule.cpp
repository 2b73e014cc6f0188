/*
 * Gives the plan modules' windows their common behaviour: a plan page with a tree and detail
 * pages, a digitising page for sketching on the map, and undo, redo and save. Prepare4Read or
 * Prepare4Edit finds the map layers, builds the plan from them and then the tree. An edit works on
 * a copy of the selected object, takes its geometry from a sketch, and goes into the plan inside
 * an undo transaction. Tree nodes hold keys instead of object pointers, so a selection can be
 * found again after the plan is rebuilt. FbIsReadOnly and FbInEdit steer which controls and map
 * events are live.
 */
#include "modules/tkp_rbpis/widgets/FPlanModule.h"

#include "core/widgets/zkCoreWidgets.h"
#include "core/widgets/zkDefsWindows.h"
#include "core/widgets/zkShapeForm.h"
#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "core/zkMessages.h"
#include "plan/zkRBPDefs.h"
#include "editing/widgets/zkDigit.h"
#include "editing/zkFeatureDocs.h"
#include "editing/widgets/zkFeatureDocsView.h"
#include "editing/widgets/zkGISCursor.h"
#include "editing/zkClipBoardShape.h"
#include "editing/zkEditHistory.h"
#include "editing/zkFeature.h"
#include "editing/zkSplashScope.h"
#include "kit/GisCS.h"
#include "kit/formats/GisLayerPixel.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"
#include "modules/tkp_rbpis/widgets/zkTKP.h"
#include "modules/tkp_rbpis/zkPlanModuleDB.h"
#include "modules/tkp_rbpis/zkPlanModulePlan.h"
#include "plan/widgets/FEdit.h"
#include "plan/zkSameByar.h"
#include "platform/Questions.h"
#include "platform/Registry.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <cmath>

// ---- creation

TzkSplash &TfrmPlanModule::progress() { return zkProgress(zkDefs); }

// The order matters. The pages and their snap controls must exist before the digitising tool gets
// cmbSnapLayer, and the defaults for snapping and hints are set before the stored settings are
// read, so that they stand when the registry key cannot be opened. The page signal is connected
// after tsPlan is chosen, which keeps digitPageShown from running on a half-built window.
TfrmPlanModule::TfrmPlanModule(QWidget *Owner, const TzkPlanModuleInfo &Info, TzkPlanModuleEdit *Edit)
    : QWidget(Owner, Qt::Window | Qt::WindowStaysOnTopHint), FzkEdit(Edit), FInfo(Info) {
  // As a Qt child the edit object is deleted after the destructor's body has run, so the
  // destructor can still read its digitising tool.
  FzkEdit->setParent(this);
  zkPlanPagesMake(this, pcMain, tsPlan, tsDigit);
  zkSelectionButtonsMake(tsPlan, btnBlink, btnZoomToSelected, cbShowHint);
  panButtons = made<QWidget>(tsPlan, QStringLiteral("panButtons"));
  auto *rowButtons = new QHBoxLayout(panButtons);
  rowButtons->setContentsMargins(2, 0, 2, 0);
  lblMsg = made<QLabel>(panButtons, QStringLiteral("lblMsg"));
  zkHistoryButtonsMake(panButtons, btnUnDo, btnReDo, btnSave);
  rowButtons->addWidget(lblMsg, 1);
  rowButtons->addWidget(btnUnDo);
  rowButtons->addWidget(btnReDo);
  rowButtons->addWidget(btnSave);
  barInfo = made<QStatusBar>(tsPlan, QStringLiteral("barInfo"));
  barInfo->setSizeGripEnabled(false);
  buildDigitPage();
  auto *main = new QVBoxLayout(this);
  main->setContentsMargins(0, 0, 0, 0);
  main->addWidget(pcMain);

  TzkDigit *digit = FzkEdit->Digit();
  digit->SetComboSnapLayer(cmbSnapLayer);
  digit->OnShowMsg = [this](const QString &s) { ShowMsg(s); };
  digit->SetSnapActive(true);
  // The snap distance travels in XMax of this extent; the other three numbers are not read here.
  digit->SnapDistanceMap = GisExtent(0, 0, 10, 0);

  cbShowHint->setChecked(true);
  FFormShape = new TzkShapeForm(this);
  if (FFormShape->Open(FInfo.RegistryKey())) {
    if (TRegistry *reg = FFormShape->Reg()) zkPlanModuleSettingsRead(*reg, digit, cbShowHint);
  }
  // The controls take their values from the tool after the settings are read, so that the box, the
  // text and the tool agree from the start.
  cbSnap->setChecked(digit->SnapActive());
  edtSnapDist->setText(QString::asprintf("%.1f", digit->SnapDistanceMap.XMax));
  cbShowHintClick();
  FFormShape->Close();
  pcMain->setCurrentWidget(tsPlan);

  // The map cursor belongs to the main map; without one there is no circle to switch off.
  if (zkMainViewer()) zkGISCursor(zkDefs)->SetMovingCircleActive(false);
  FDocs = std::make_unique<TzkFeatureDocsView>();

  connect(btnBlink, &QPushButton::clicked, this, [this] { btnBlinkClick(); });
  connect(btnZoomToSelected, &QPushButton::clicked, this, [this] { btnZoomToSelectedClick(); });
  connect(cbShowHint, &QCheckBox::clicked, this, &TfrmPlanModule::cbShowHintClick);
  connect(btnSave, &QPushButton::clicked, this, &TfrmPlanModule::btnSaveClick);
  connect(btnUnDo, &QToolButton::clicked, this, &TfrmPlanModule::btnUnDoClick);
  connect(btnReDo, &QToolButton::clicked, this, &TfrmPlanModule::btnReDoClick);
  connect(panDeleteLastPoint, &QPushButton::clicked, this, &TfrmPlanModule::panDeleteLastPointClick);
  connect(panFinishSketch, &QPushButton::clicked, this, [this] { panFinishSketchClick(); });
  connect(panResetSketch, &QPushButton::clicked, this, &TfrmPlanModule::panResetSketchClick);
  connect(btnPaste, &QToolButton::clicked, this, &TfrmPlanModule::btnPasteClick);
  connect(btnMapEditCancel, &QPushButton::clicked, this, [this] { editModeCancel(); });
  connect(cbSnap, &QCheckBox::clicked, this, &TfrmPlanModule::cbSnapClick);
  connect(edtSnapDist, &QLineEdit::textEdited, this, &TfrmPlanModule::edtSnapDistChange);
  connect(pcMain, &QStackedWidget::currentChanged, this, [this](int) { digitPageShown(pcMain->currentWidget() == tsDigit); });
  digit->OnFinishSketch = [this](QObject *) { panFinishSketchClick(); };
}

void TfrmPlanModule::buildDigitPage() {
  auto *grid = new QGridLayout(tsDigit);
  panDeleteLastPoint = made<QPushButton>(tsDigit, QStringLiteral("panDeleteLastPoint"), QStringLiteral("Radera sista punkt"),
                                         QStringLiteral("Raderar skissens sista punkt"));
  panFinishSketch = made<QPushButton>(tsDigit, QStringLiteral("panFinishSketch"), QStringLiteral("Skiss klar (F2)"),
                                      QStringLiteral("Avslutar skissen och visar formulär för beskrivning"));
  panResetSketch = made<QPushButton>(tsDigit, QStringLiteral("panResetSketch"), QStringLiteral("Ta bort skiss"),
                                     QStringLiteral("Tar bort hela skissen - alla delar"));
  btnPaste = made<QToolButton>(tsDigit, QStringLiteral("btnPaste"), QStringLiteral("Klistra in"),
                               QStringLiteral("Klistrar in shape som kopierats till klippbordet"));
  zkSnapControlsMake(tsDigit, lblEditLayer, cmbSnapLayer, cbSnap, edtSnapDist, btnMapEditCancel);
  grid->addWidget(panDeleteLastPoint, 0, 0);
  grid->addWidget(panFinishSketch, 0, 1);
  grid->addWidget(panResetSketch, 0, 2);
  grid->addWidget(btnPaste, 0, 3);
  grid->addWidget(lblEditLayer, 1, 0, 1, 4);
  grid->addWidget(cbSnap, 2, 0);
  grid->addWidget(edtSnapDist, 2, 1);
  grid->addWidget(cmbSnapLayer, 2, 2, 1, 2);
  grid->addWidget(btnMapEditCancel, 3, 3);
  grid->setRowStretch(4, 1);
}

QLabel *TfrmPlanModule::label(QWidget *Parent, const QString &sText) { return new QLabel(sText, Parent); }

QPlainTextEdit *TfrmPlanModule::memo(QWidget *Parent, const QString &sName) {
  auto *m = made<QPlainTextEdit>(Parent, sName);
  m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  return m;
}

// Creates the controls into the caller's members through the references. The two buttons sit in a
// panel of their own, so that a page can hide both in one step while the document list stays
// visible.
void TfrmPlanModule::docsPanel(QWidget *Page, QGridLayout *Grid, int Row, QListWidget *&Lv, const QString &sLv, QWidget *&Pan,
                               const QString &sPan, QToolButton *&Add, const QString &sAdd, QToolButton *&Del,
                               const QString &sDel) {
  Lv = made<QListWidget>(Page, sLv);
  Lv->setSelectionMode(QAbstractItemView::ExtendedSelection);
  Lv->setToolTip(QStringLiteral("Dokument"));
  Pan = made<QWidget>(Page, sPan);
  auto *col = new QVBoxLayout(Pan);
  col->setContentsMargins(0, 0, 0, 0);
  Add = made<QToolButton>(Pan, sAdd, QStringLiteral("+"), QStringLiteral("Lägg till dokument"));
  Del = made<QToolButton>(Pan, sDel, QStringLiteral("-"), QStringLiteral("Ta bort markerade dokument"));
  col->addWidget(Add);
  col->addWidget(Del);
  col->addStretch();
  Grid->addWidget(label(Page, QStringLiteral("Dokument")), Row, 0);
  Grid->addWidget(Lv, Row, 1);
  Grid->addWidget(Pan, Row, 2);
}

// The object names are put together from the prefix: "Atg" gives btnAtgAndra, btnAtgTabort,
// btnAtgOk and btnAtgAngra. The row spans the grid's three columns, in line with the document row
// above it.
void TfrmPlanModule::editButtons(QWidget *Page, QGridLayout *Grid, int Row, const QString &sPrefix, QPushButton *&Andra,
                                 QPushButton *&Tabort, QPushButton *&Ok, QPushButton *&Angra) {
  auto *rowButtons = new QHBoxLayout;
  Andra = made<QPushButton>(Page, QStringLiteral("btn%1Andra").arg(sPrefix), QStringLiteral("Ändra"));
  Tabort = made<QPushButton>(Page, QStringLiteral("btn%1Tabort").arg(sPrefix), QStringLiteral("Ta bort"));
  Ok = made<QPushButton>(Page, QStringLiteral("btn%1Ok").arg(sPrefix), QStringLiteral("Ok"));
  Angra = made<QPushButton>(Page, QStringLiteral("btn%1Angra").arg(sPrefix), QStringLiteral("Avbryt"));
  Ok->setDefault(true);
  for (QPushButton *b : {Andra, Tabort, Ok, Angra}) rowButtons->addWidget(b);
  Grid->addLayout(rowButtons, Row, 0, 1, 3);
}

void TfrmPlanModule::measurePageBuild(QWidget *Page) {
  auto *grid = new QGridLayout(Page);
  cmbAtgAtgKod = made<QComboBox>(Page, QStringLiteral("cmbAtgAtgKod"));
  hdrAtgUtf = made<QLabel>(Page, QStringLiteral("hdrAtgUtf"));
  cbAtgUtf = made<QCheckBox>(Page, QStringLiteral("cbAtgUtf"), QString(), QStringLiteral("Anger om åtgärden är utförd"));
  calAtgUtfDen = made<QDateEdit>(Page, QStringLiteral("calAtgUtfDen"));
  calAtgUtfDen->setToolTip(QStringLiteral("Anger det datum när aktuell åtgärd ansågs utförd klart"));
  calAtgUtfDen->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  calAtgUtfDen->setCalendarPopup(true);
  lblAtgLangdKM = made<QLabel>(Page, QStringLiteral("lblAtgLangdKM"));
  grid->addWidget(label(Page, QStringLiteral("Åtgärd:")), 0, 0);
  grid->addWidget(cmbAtgAtgKod, 0, 1, 1, 2);
  grid->addWidget(hdrAtgUtf, 1, 0, 1, 3);
  grid->addWidget(cbAtgUtf, 2, 0);
  grid->addWidget(calAtgUtfDen, 2, 1);
  grid->addWidget(lblAtgLangdKM, 3, 1, 1, 2);
  memoAtgBeskr = memo(Page, QStringLiteral("memoAtgBeskr"));
  grid->addWidget(memoAtgBeskr, 4, 0, 1, 3);
  docsPanel(Page, grid, 5, lvAtgDocs, QStringLiteral("lvAtgDocs"), panAtgDocButtons, QStringLiteral("panAtgDocButtons"),
            btnAtgDocAdd, QStringLiteral("btnAtgDocAdd"), btnAtgDocDel, QStringLiteral("btnAtgDocDel"));
  editButtons(Page, grid, 6, QStringLiteral("Atg"), btnAtgAndra, btnAtgTabort, btnAtgOk, btnAtgAngra);
  docsConnect(lvAtgDocs, btnAtgDocAdd, btnAtgDocDel);
}

// Takes three grid rows from Row on: the description, the documents and the edit buttons, so a
// caller must leave them free. The name goes into every control: "Stracka" gives memoStrackaBeskr,
// lvStrackaDocs and btnStrackaDocAdd.
void TfrmPlanModule::pageFoot(QWidget *Page, QGridLayout *Grid, int Row, const QString &sName, QPlainTextEdit *&Memo,
                              QListWidget *&Lv, QWidget *&Pan, QToolButton *&Add, QToolButton *&Del, QPushButton *&Andra,
                              QPushButton *&Tabort, QPushButton *&Ok, QPushButton *&Angra) {
  Memo = memo(Page, QStringLiteral("memo%1Beskr").arg(sName));
  Grid->addWidget(Memo, Row++, 0, 1, 3);
  docsPanel(Page, Grid, Row++, Lv, QStringLiteral("lv%1Docs").arg(sName), Pan, QStringLiteral("pan%1DocButtons").arg(sName), Add,
            QStringLiteral("btn%1DocAdd").arg(sName), Del, QStringLiteral("btn%1DocDel").arg(sName));
  editButtons(Page, Grid, Row, sName, Andra, Tabort, Ok, Angra);
}

void TfrmPlanModule::stretchPageTail(QWidget *Page, QGridLayout *Grid, int Row) {
  pageFoot(Page, Grid, Row, QStringLiteral("Stracka"), memoStrackaBeskr, lvStrackaDocs, panStrackaDocButtons, btnStrackaDocAdd,
           btnStrackaDocDel, btnStrackaAndra, btnStrackaTabort, btnStrackaOk, btnStrackaAngra);
}

// Two different conditions meet here: the controls follow bEdit, while the document buttons' panel
// is shown whenever the window can edit at all, so that the layout does not jump when an edit
// starts. Own takes the extra controls a module has on this page.
void TfrmPlanModule::stretchPageEnable(bool bEdit, std::initializer_list<QWidget *> Own) {
  for (QWidget *w : std::initializer_list<QWidget *>{edtStrackaName, edtStrackaBredd, btnStrackaDocAdd, btnStrackaDocDel,
                                                    btnStrackaOk, btnStrackaAngra})
    w->setEnabled(bEdit);
  for (QWidget *w : Own) w->setEnabled(bEdit);
  memoStrackaBeskr->setReadOnly(!bEdit);
  panStrackaDocButtons->setVisible(!FbIsReadOnly);
}

bool TfrmPlanModule::stretchNameRead(QString &sName) {
  sName = edtStrackaName->text().trimmed();
  return !sName.isEmpty() || failed(QStringLiteral("Namn för delsträcka måste anges"), edtStrackaName);
}

// Text that is no whole number is set to 0 and then refused by the same test as a real 0: "12"
// passes, while "12,5", "abc", "0" and "-3" all give the message. iWidth is written in every case,
// so a caller must look at the result before using it.
bool TfrmPlanModule::stretchWidthRead(int &iWidth) {
  bool ok = false;
  iWidth = edtStrackaBredd->text().trimmed().toInt(&ok);
  if (!ok) iWidth = 0;
  return iWidth > 0 || failed(QStringLiteral("Bredd för delsträcka måste anges"), edtStrackaBredd);
}

// The first entry of Pages with bIs set wins, so the caller's order decides when several hold;
// with none the Default page is shown. The document lists are filled just for the page that comes
// up.
void TfrmPlanModule::nodePageShow(QTreeWidgetItem *Node, bool bExpand, QWidget *Default,
                                  std::initializer_list<TNodePage> Pages, std::initializer_list<TPageDocs> Docs) {
  QWidget *page = Default;
  QString sPart;
  for (const TNodePage &p : Pages)
    if (p.bIs) {
      page = p.Page;
      sPart = p.Caption;
      break;
    }
  if (bExpand && Node) nodeExpandAll(Node);
  pcPlan->setCurrentWidget(page);
  if (page == tsSameBy) sameByShow();
  for (const TPageDocs &d : Docs)
    if (page == d.Page) docsShow(d.Feature, d.List);
  // While a page is being edited its caption goes into the window title, whichever node the page
  // was chosen for.
  if (QWidget *edited = editPage())
    for (const TNodePage &p : Pages)
      if (p.Page == edited) sPart = p.Caption;
  setWindowTitle(caption() + sPart);
}

// FbInEdit has to be set before historyButtonsPrepare, which reads it. The tree is disabled during
// an edit, because the edit belongs to the selected node. The result is true when the window can
// edit and no edit is under way, which is when a caller may offer new edits.
bool TfrmPlanModule::controlsStart(QWidget *NewPanel) {
  const bool edit = !FbIsReadOnly;
  FbInEdit = edit && editModeActive();
  historyButtonsPrepare(edit);
  tree()->setEnabled(!FbInEdit);
  NewPanel->setVisible(edit);
  panSameByDocButtons->setVisible(edit);
  return edit && !FbInEdit;
}

// Without a chosen sameby the result is false and sExtId keeps the value it came with.
bool TfrmPlanModule::chosenSameBy(QString &sExtId) {
  const TzkSameBy *by = zkRBPDefs ? zkRBPDefs->SameBy() : nullptr;
  if (by) sExtId = by->ExtId();
  return by;
}

// An empty tree has no first item, so NodeShow must be able to take null here, as it must from
// selectionShow.
void TfrmPlanModule::rootShow() {
  QTreeWidget *tv = tree();
  tv->setCurrentItem(tv->topLevelItem(0));
  NodeShow(tv->topLevelItem(0));
}

bool TfrmPlanModule::measureDoneClicked() {
  calAtgUtfDen->setEnabled(cbAtgUtf->isChecked());
  return cbAtgUtf->isChecked();
}

void TfrmPlanModule::measurePageEnable(bool bEdit, bool bInstance) {
  for (QWidget *w : std::initializer_list<QWidget *>{cmbAtgAtgKod, cbAtgUtf, calAtgUtfDen, btnAtgDocAdd, btnAtgDocDel,
                                                    btnAtgOk, btnAtgAngra})
    w->setEnabled(bEdit);
  memoAtgBeskr->setReadOnly(!bEdit);
  panAtgDocButtons->setVisible(bInstance);
}

// Reads whether cbAtgUtf is enabled, so measurePageEnable must have run first. A measure not done
// shows just a text when the page is read, but the box and today's date when it is edited; the
// date opens once the box is ticked. A null Atg gives an empty page with "<>" as its length.
void TfrmPlanModule::measurePageFill(TzkFeature *Atg, int iKod, bool bDone, const QDateTime &Den) {
  cmbAtgAtgKod->setCurrentIndex(iKod);
  cbAtgUtf->setChecked(bDone);
  calAtgUtfDen->setEnabled(bDone && cbAtgUtf->isEnabled());
  const bool showDate = bDone || cbAtgUtf->isEnabled();
  calAtgUtfDen->setDate(Atg && Den.isValid() ? Den.date() : QDate::currentDate());
  hdrAtgUtf->setText(showDate ? QStringLiteral("Åtgärden utförd den") : QStringLiteral("Åtgärden är ej utförd"));
  cbAtgUtf->setVisible(showDate);
  calAtgUtfDen->setVisible(showDate);
  lblAtgLangdKM->setText(Atg ? Atg->LengthText() : QStringLiteral("<>"));
  memoAtgBeskr->setPlainText(Atg ? Atg->Beskr() : QString());
  docsShow(Atg, lvAtgDocs);
}

bool TfrmPlanModule::measureDone() const { return cbAtgUtf->isChecked(); }

// A measure not done gives an invalid date, the same form measurePageFill takes as no date. A done
// one gives midnight of the chosen day, since the control holds no time.
QDateTime TfrmPlanModule::measureDate() const {
  return cbAtgUtf->isChecked() ? QDateTime(calAtgUtfDen->date(), QTime(0, 0)) : QDateTime();
}

void TfrmPlanModule::planPageLayout(QWidget *Split) {
  auto *col = new QVBoxLayout(tsPlan);
  col->setContentsMargins(0, 0, 0, 0);
  col->addWidget(Split, 1);
  col->addWidget(panButtons);
  col->addWidget(barInfo);
}

QHBoxLayout *TfrmPlanModule::topRow() const {
  auto *top = new QHBoxLayout;
  top->addWidget(btnBlink);
  top->addWidget(btnZoomToSelected);
  top->addWidget(cbShowHint);
  return top;
}

// Returns the layout so that a caller can put more controls below the tree; pagesMake gets back to
// the widget around it through the layout's parentWidget().
QVBoxLayout *TfrmPlanModule::treeColumn(QSplitter *Split, QTreeWidget *&Tree, const QString &sTree) {
  auto *left = new QWidget(Split);
  left->setMinimumWidth(194);
  auto *col = new QVBoxLayout(left);
  col->setContentsMargins(2, 2, 2, 2);
  col->addLayout(topRow());
  Tree = made<QTreeWidget>(left, sTree);
  Tree->setHeaderHidden(true);
  Tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Tree->setSelectionMode(QAbstractItemView::SingleSelection);
  col->addWidget(Tree, 1);
  return col;
}

// The pages are created before any is added, through the addresses of the caller's members. The
// addWidget calls fix the splitter's order as tree first and pages second, and index 1, the pages,
// takes the extra width. Pages must include tsSameBy, because sameByPageBuild puts its grid on it
// at the end.
void TfrmPlanModule::pagesMake(QSplitter *Split, QVBoxLayout *TreeColumn,
                               std::initializer_list<std::pair<QWidget **, const char *>> Pages) {
  pcPlan = made<QStackedWidget>(Split, QStringLiteral("pcPlan"));
  for (const auto &[page, name] : Pages) *page = made<QWidget>(pcPlan, QString::fromLatin1(name));
  for (const auto &[page, name] : Pages) pcPlan->addWidget(*page);
  Split->addWidget(TreeColumn->parentWidget());
  Split->addWidget(pcPlan);
  Split->setStretchFactor(1, 1);
  sameByPageBuild();
}

// The stretch is added last, so controls a caller adds to the returned column, as modulePageBuild
// does with its buttons, end up at the bottom of the page.
QVBoxLayout *TfrmPlanModule::headersPage(
    QWidget *Page, std::initializer_list<std::tuple<QLabel **, const char *, QLabel **, const char *>> Headers) {
  auto *col = new QVBoxLayout(Page);
  for (const auto &[hdr, sHdr, lbl, sLbl] : Headers) {
    *hdr = made<QLabel>(Page, QString::fromLatin1(sHdr));
    QFont f = (*hdr)->font();
    f.setBold(true);
    (*hdr)->setFont(f);
    *lbl = made<QLabel>(Page, QString::fromLatin1(sLbl));
    (*lbl)->setWordWrap(true);
    col->addWidget(*hdr);
    col->addWidget(*lbl);
  }
  col->addStretch();
  return col;
}

void TfrmPlanModule::modulePageBuild(
    QWidget *Page, std::initializer_list<std::tuple<QLabel **, const char *, QLabel **, const char *>> Headers) {
  QVBoxLayout *col = headersPage(Page, Headers);
  btnImport1 = made<QPushButton>(Page, QStringLiteral("btnImport1"));
  btnUtfAtgMall = made<QPushButton>(Page, QStringLiteral("btnUtfAtgMall"),
                                    QStringLiteral("Visa dokumentmall för uppföljnnig utförd åtgärd"));
  btnShowManual = made<QPushButton>(Page, QStringLiteral("btnShowManual"), QStringLiteral("Visa manual"));
  btnCheckDB = made<QPushButton>(Page, QStringLiteral("btnCheckDB"), QStringLiteral("Kontrollera aktuell databas"));
  for (QWidget *w : std::initializer_list<QWidget *>{btnImport1, btnUtfAtgMall, btnShowManual, btnCheckDB}) col->addWidget(w);
  connect(btnImport1, &QPushButton::clicked, this, [this] { btnImportClick(); });
  connect(btnUtfAtgMall, &QPushButton::clicked, this, &TfrmPlanModule::btnUtfAtgMallClick);
  connect(btnShowManual, &QPushButton::clicked, this, &TfrmPlanModule::btnShowManualClick);
  connect(btnCheckDB, &QPushButton::clicked, this, &TfrmPlanModule::btnCheckDBClick);
}

void TfrmPlanModule::sameByPageBuild() {
  auto *grid = new QGridLayout(tsSameBy);
  lblSameByLastChange = made<QLabel>(tsSameBy, QStringLiteral("lblSameByLastChange"));
  lblSameByLastChangeBy = made<QLabel>(tsSameBy, QStringLiteral("lblSameByLastChangeBy"));
  grid->addWidget(label(tsSameBy, QStringLiteral("Senast ändrad:")), 0, 0);
  grid->addWidget(lblSameByLastChange, 0, 1);
  grid->addWidget(label(tsSameBy, QStringLiteral("Senast ändrad av:")), 1, 0);
  grid->addWidget(lblSameByLastChangeBy, 1, 1);
  docsPanel(tsSameBy, grid, 2, lvSameByDocs, QStringLiteral("lvSameByDocs"), panSameByDocButtons,
            QStringLiteral("panSameByDocButtons"), btnSameByDocAdd, QStringLiteral("btnSameByDocAdd"), btnSameByDocDel,
            QStringLiteral("btnSameByDocDel"));
  btnExport = made<QPushButton>(tsSameBy, QStringLiteral("btnExport"), FInfo.Export);
  btnImport2 = made<QPushButton>(tsSameBy, QStringLiteral("btnImport2"));
  btnSameByDelete = made<QPushButton>(tsSameBy, QStringLiteral("btnSameByDelete"), QStringLiteral("Ta bort ..."));
  btnReport = made<QPushButton>(tsSameBy, QStringLiteral("btnReport"), FInfo.Report);
  int row = 3;
  for (QPushButton *b : {btnExport, btnImport2, btnSameByDelete, btnReport}) grid->addWidget(b, row++, 0, 1, 3);
  connect(btnExport, &QPushButton::clicked, this, [this] { btnExportClick(); });
  connect(btnImport2, &QPushButton::clicked, this, [this] { btnImportClick(); });
  connect(btnReport, &QPushButton::clicked, this, [this] { btnReportClick(); });
  connect(btnSameByDelete, &QPushButton::clicked, this, [this] { btnSameByDeleteClick(); });
}

// Writes to controls on both the module page and the sameby page, so both must be built before the
// first call. The database check is shown for reading alone, which matches the test in
// btnCheckDBClick.
void TfrmPlanModule::SetIsReadOnly(bool Value) {
  FbIsReadOnly = Value;
  const QString text = Value ? FInfo.ImportOther : FInfo.ImportMine;
  btnImport1->setText(text);
  btnImport2->setText(text);
  btnCheckDB->setVisible(Value);
}

// Call this once the window has its full designed size: that size becomes the minimum, and its
// width is kept for the low frame digitPageShown uses while a sketch is drawn.
void TfrmPlanModule::designedSizeSet() {
  setMinimumSize(size());
  FiMapEditWidth = width();
  FiMapEditHeight = 180;
}

// The window starts out read-only; Prepare4Edit lifts that when its plan and tree are in place.
void TfrmPlanModule::windowFinish(QWidget *First) {
  setWindowTitle(caption());
  designedSizeSet();
  SetIsReadOnly(true);
  pcPlan->setCurrentWidget(First);
}

// Show runs after the edit mode is left, so the page is filled for reading and not for the edit
// just dropped. The slot keeps its own copy of Show, so whatever that refers to must live as long
// as the window.
void TfrmPlanModule::pageAngraConnect(QPushButton *Angra, const std::function<void()> &Show) {
  connect(Angra, &QPushButton::clicked, this, [this, Show] {
    btnPageAngraClick();
    Show();
  });
}

// Must run after all pages are built, since findChildren sees only widgets that exist, and a later
// one would miss the handling of Enter and hints. The tree's viewport is also among the children
// found; Qt does not call a filter twice for being installed twice.
void TfrmPlanModule::filtersInstall() {
  FTree = tree();
  FTree->viewport()->installEventFilter(this);
  for (QWidget *w : findChildren<QWidget *>()) w->installEventFilter(this);
}

// The tool is handed back first; when hideEvent has already done it, the flag in digitToolHandOver
// makes this call do nothing. FDocs goes while the lists it shows documents in still exist.
TfrmPlanModule::~TfrmPlanModule() {
  digitToolHandOver(false);
  FDocs.reset();
  if (FFormShape && FFormShape->Save(FInfo.RegistryKey())) {
    if (TRegistry *reg = FFormShape->Reg()) zkPlanModuleSettingsWrite(*reg, FzkEdit->Digit(), cbShowHint);
    FFormShape->Close();
  }
}

// ---- the tree and the layers

int TfrmPlanModule::legendNodeCount() const { return zkPlanModuleLegendNodeCount(); }

void TfrmPlanModule::legendRefresh() const { zkPlanModuleLegendRefresh(); }

// A key of one part names a root and is compared with roots(); a longer key is looked up below the
// roots with the plan's layers. A node without a key, or with a one-part key that fits no root,
// gives null. Callers must therefore expect null for headings and for objects that have gone.
TzkFeature *TfrmPlanModule::nodeObject(const QTreeWidgetItem *Node) const {
  const QStringList key = Node ? Node->data(0, Qt::UserRole).toStringList() : QStringList();
  if (key.isEmpty()) return nullptr;
  std::vector<TzkFeature *> objs;
  for (const auto &[sKey, obj] : roots()) {
    if (key.size() == 1 && sKey == key.front()) return obj;
    objs.push_back(obj);
  }
  return key.size() == 1 ? nullptr : zkPlanModuleObjectFind(objs, planLayers(), key);
}

// The reverse of nodeObject: the roots are tried first and get a one-part key, everything else the
// key made from its layer. Null gives an empty list, which callers read as "no node".
QStringList TfrmPlanModule::nodeKey(const TzkFeature *Obj) const {
  if (!Obj) return {};
  for (const auto &[sKey, obj] : roots())
    if (obj == Obj) return {sKey};
  return zkPlanModuleObjectKey(Obj, planLayers());
}

// A given text wins over the object's own name. Without a key no data is stored on the node, so
// nodeObject answers null for it.
QTreeWidgetItem *TfrmPlanModule::nodeAdd(QTreeWidgetItem *Parent, TzkFeature *Obj, const QString &sText) const {
  auto *n = new QTreeWidgetItem(Parent, {sText.isEmpty() && Obj ? Obj->DisplayName() : sText});
  if (const QStringList key = nodeKey(Obj); !key.isEmpty()) n->setData(0, Qt::UserRole, key);
  return n;
}

void TfrmPlanModule::nodeExpandAll(QTreeWidgetItem *Node) {
  Node->setExpanded(true);
  for (int i = 0; i < Node->childCount(); ++i) nodeExpandAll(Node->child(i));
}

// Finds the node by key, so Feature may be a new object standing for the same row as the one the
// tree was built from. Show must not rebuild the tree, because the found item is used again
// afterwards. False means that there was no key or no such node, and then nothing is changed.
bool TfrmPlanModule::featureNodeSelect(TzkFeature *Feature, const std::function<void(QTreeWidgetItem *)> &Show) {
  const QStringList key = nodeKey(Feature);
  if (key.isEmpty()) return false;
  QTreeWidget *tv = tree();
  for (QTreeWidgetItemIterator it(tv); *it; ++it) {
    if ((*it)->data(0, Qt::UserRole).toStringList() != key) continue;
    tv->setCurrentItem(*it);
    Show(*it);
    // Chosen a second time in case Show moved the selection; the text is renewed too, as an edit
    // may have given the object another name.
    tv->setCurrentItem(*it);
    (*it)->setText(0, Feature->DisplayName());
    return true;
  }
  return false;
}

// An object with a negative uid or without a layer has no shape to fetch; callers must check for
// null. The shape is looked up anew at each call and not kept, so it follows the layer's present
// content.
TGIS_Shape *TfrmPlanModule::shapeOf(const TzkFeature *Feature) const {
  if (!Feature || Feature->UId() < 0 || !Feature->Layer()) return nullptr;
  return Feature->Layer()->GetShape(Feature->UId());
}

void TfrmPlanModule::docsShow(TzkFeature *Feature, QListWidget *ListView) {
  FDocs->Build(Feature ? Feature->DocsFolder() : QString(), ListView);
}

void TfrmPlanModule::docsConnect(QListWidget *ListView, QToolButton *Add, QToolButton *Del) {
  connect(ListView, &QListWidget::itemDoubleClicked, this, [this, ListView] { FDocs->MyListViewDblClick(ListView); });
  connect(Add, &QToolButton::clicked, this, [this] { FDocs->MyAddDocClick(); });
  connect(Del, &QToolButton::clicked, this, [this] { FDocs->MyDelDocClick(); });
}

// ---- messages

void TfrmPlanModule::ShowMsg(const QString &sMsg) { zkPlanMsgShow(FbIsReadOnly, lblMsg, barInfo, sMsg); }

void TfrmPlanModule::ShowInfo(const QString &sMsg) { barInfo->showMessage(sMsg); }

QString TfrmPlanModule::StatusText() const { return barInfo->currentMessage(); }

void TfrmPlanModule::notBuilt(const QPushButton *Button) const { MessageNotBuilt(Button->text()); }

// ---- zooming

TGIS_Extent TfrmPlanModule::viewerExtent(const TGIS_Shape *Shape) const {
  TGIS_Extent ext = Shape->Extent();
  TGIS_ViewerWnd *viewer = zkMainViewer();
  const TGIS_CSCoordinateSystem *csLay = Shape->Layer() ? Shape->Layer()->CS().get() : nullptr;
  const TGIS_CSCoordinateSystem *csMap = viewer ? viewer->CS().get() : nullptr;
  // The result is in the map's coordinate system. When one of the systems is unknown, or both are
  // the same, the layer's own numbers are used as they are.
  if (csLay && csMap && !GisIsSameCS(csLay, csMap)) ext = csLay->ExtentToCS(*csMap, ext);
  return ext;
}

// Extent must already be in the map's system, as viewerExtent gives it. An inactive layer is
// switched on first, since zooming to something that is not drawn would show nothing, and the
// legend is refreshed to match.
void TfrmPlanModule::ZoomToExtent(TGIS_LayerVector *Layer, const TGIS_Extent &Extent) {
  TGIS_ViewerWnd *viewer = zkMainViewer();
  if (!viewer || Extent.IsEmpty()) return;
  if (Layer && !Layer->Active()) {
    Layer->SetActive(true);
    legendRefresh();
  }
  TGIS_Extent ext = TzkDefs::ExtentExpand(Extent, 0.05);
  // A measure drawn as one point has no size to zoom to.
  if (ext.Width() <= 0 && ext.Height() <= 0) ext = GisWidenExtent(ext, 100);
  viewer->SetVisibleExtent(ext);
}

// A selected object blinks alone, and one without a shape does nothing. With no object below the
// sameby selected, all stretches of its routes blink instead, one level below the routes
// themselves.
void TfrmPlanModule::btnBlinkClick() {
  ControlsPrepare();
  if (tree()->selectedItems().isEmpty() || !zkDefs) return;
  TzkDefsWindows &w = zkDefsWindows(zkDefs);
  if (TzkFeature *obj = deepestSelected()) {
    if (TGIS_Shape *shp = shapeOf(obj)) w.ShapeBlink(shp);
    return;
  }
  for (const TzkFeature *route : sameByRoutes())
    for (int s = 0; s < route->Count(); ++s)
      if (TGIS_Shape *shp = shapeOf(route->FeaturesGet(s))) w.ShapeBlink(shp);
}

void TfrmPlanModule::btnZoomToSelectedClick() {
  ControlsPrepare();
  if (tree()->selectedItems().isEmpty()) return;
  if (TzkFeature *obj = deepestSelected()) {
    TGIS_Shape *shp = shapeOf(obj);
    // With FbZoomPointKeepsScale set a point is centred at the present scale; otherwise it goes
    // through ZoomToExtent, which widens an extent without size.
    if (shp && FbZoomPointKeepsScale)
      zoomToShape(shp);
    else if (shp)
      ZoomToExtent(shp->Layer(), viewerExtent(shp));
    return;
  }
  // An inverted extent counts as empty, so the first route's extent replaces it. Merging with it
  // instead would pull the corner at 1, 1 into the view.
  TGIS_Extent ext{1, 1, -1, -1};
  for (const TzkFeature *route : sameByRoutes()) {
    const TGIS_Shape *shp = shapeOf(route);
    if (!shp) continue;
    const TGIS_Extent e = viewerExtent(shp);
    ext = ext.IsEmpty() ? e : GisMaxExtent(ext, e);
  }
  ZoomToExtent(stretchLayer(), ext);
}

void TfrmPlanModule::zoomToShape(TGIS_Shape *Shape) {
  TGIS_ViewerWnd *viewer = zkMainViewer();
  if (!Shape || !viewer) return;
  const TGIS_Extent ext = viewerExtent(Shape);
  // A vertical or horizontal line has one side of zero length and is still framed like any other
  // shape; just an extent with both sides zero is treated as a point.
  if (ext.Width() > 0 || ext.Height() > 0) return ZoomToExtent(Shape->Layer(), ext);
  // A point: centred, and the margin ZoomToExtent adds taken off first, so the scale stays.
  viewer->SetCenter(ext.Center());
  ZoomToExtent(Shape->Layer(), TzkDefs::ExtentExpand(viewer->VisibleExtent(), -0.05));
}

// ---- editing

void TfrmPlanModule::SetButtonDigit(QAbstractButton *Value) {
  FbtnDigit = Value;
  FzkEdit->Digit()->SetButtonDigit(Value);
  FzkEdit->Digit()->SetButtonEditFunctions(FbtnEditFunctions);
}

void TfrmPlanModule::SetButtonEditFunctions(QAbstractButton *Value) {
  FbtnEditFunctions = Value;
  FzkEdit->Digit()->SetButtonEditFunctions(Value);
}

// The edit functions' button is set first, because SetButtonDigit passes the stored
// FbtnEditFunctions on to the digitising tool as well.
void TfrmPlanModule::EditStartButtonsSet(const TzkEditStartButtons &Buttons) {
  SetButtonEditFunctions(Buttons.EditFunctions);
  SetButtonDigit(Buttons.Digit);
  SetButton2Restore(Buttons.Button2Restore);
}

// ---- preparing

QString TfrmPlanModule::docsRoot() const {
  const TzkPlanModuleDB *db = planDB();
  return db ? QFileInfo(db->Path()).absolutePath() : QString();
}

// SetOf answers, for one map layer, the set of layers that belongs with it, or an empty vector
// when the layer is not the module's. The first set found ends the search: its front layer is
// returned and the others are switched on. Entries after the front may be null.
TGIS_LayerVector *TfrmPlanModule::layerSetFind(
    const std::function<std::vector<TGIS_LayerVector *>(TGIS_Layer *)> &SetOf) const {
  TGIS_ViewerWnd *viewer = zkMainViewer();
  if (!viewer) return nullptr;
  for (TGIS_Layer *lay : viewer->Layers()) {
    const std::vector<TGIS_LayerVector *> set = SetOf(lay);
    if (set.empty()) continue;
    for (size_t i = 1; i < set.size(); ++i)
      if (set[i]) set[i]->SetActive(true);
    return set.front();
  }
  return nullptr;
}

// Layers already in the map are used as they are; the database is opened for reading just when
// none are found, and the search is then made once more. A database that is inactive or being
// edited builds nothing. The window ends up read-only either way, and true means that plan and
// tree were built.
bool TfrmPlanModule::Prepare4Read() {
  bool ok = false;
  TzkPlanModuleDB *db = planDB();
  db->Open(progress());
  if (db->Active() && !db->InEdit()) {
    // Counted before and after, so that the legend is refreshed only when opening changed the
    // number of its nodes.
    const int nodes = legendNodeCount();
    TGIS_LayerVector *lay = layersFind();
    if (!lay) {
      dbOpen4Read();
      lay = layersFind();
    }
    if (legendNodeCount() != nodes) legendRefresh();
    if (lay) {
      planBuild(lay);
      TreeBuild();
      firstSelection();
      ok = true;
    }
  }
  SetIsReadOnly(true);
  return ok;
}

bool TfrmPlanModule::Prepare4Edit() {
  lblEditLayer->clear();
  FzkEdit->EditLayers()->SetLabelEditLayer(lblEditLayer);
  FzkEdit->EditLayers()->SetComboSnapLayer(cmbSnapLayer);
  if (!FzkEdit->Prepare(this, false)) return false;
  const int nodes = legendNodeCount();
  dbOpen4Edit();
  if (legendNodeCount() != nodes) legendRefresh();
  TGIS_LayerVector *lay = layersFind();
  if (!lay) return true;
  planBuild(lay);
  // The order editLayersOf gives is the order in which MapMouseUp looks for a shape under the
  // pointer, so layers that lie on top of others belong first.
  for (TGIS_LayerVector *l : editLayersOf(lay))
    if (l) FzkEdit->EditLayers()->Add(l);
  TreeBuild();
  firstSelection();
  // Comes last, so that editing opens once the plan, the edit layers and the tree are all in
  // place.
  SetIsReadOnly(false);
  return true;
}

// The selection is saved while the old objects still exist and restored through the tree built
// from the new ones. The layers must be opened before ReBuild, which makes the plan's objects from
// them.
void TfrmPlanModule::LayersReload() {
  SelectionSave();
  dbOpenLayers();
  plan()->ReBuild();
  TreeBuild();
  SelectionRestore();
}

void TfrmPlanModule::btnCheckDBClick() {
  if (!FbIsReadOnly) return;
  // The check empties the map: the plan's layers go, so the plan is built again from the new ones.
  planClear();
  // Built from the emptied plan, which leaves no node that refers to the layers about to go; the
  // selection is dropped for the same reason.
  TreeBuild();
  selectionClear();
  FzkEdit->Prepare(this, true);
  Prepare4Read();
}

// The plan is cleared before dbOpen4Read replaces the layers its objects point to, and the edit
// layers are emptied in between. No new plan is built here: the caller, editCloseQuery, hides the
// window afterwards.
void TfrmPlanModule::planReopen() {
  planClear();
  TreeBuild();
  FzkEdit->EditLayers()->Clear();
  dbOpen4Read();
}

void TfrmPlanModule::importShowAgain() {
  // The selected objects went with the old plan; the tree's keys find them in the new one.
  ControlsPrepare();
  // A reading window opens its layers again to show what was imported. An editing one leaves its
  // layers and plan alone and just builds the tree again.
  if (FbIsReadOnly) return LayersReload();
  SelectionSave();
  TreeBuild();
  SelectionRestore();
}

// ---- selection

void TfrmPlanModule::FeatureSelect(TzkFeature *Feature) {
  featureNodeSelect(Feature, [this](QTreeWidgetItem *n) { NodeShow(n); });
}

void TfrmPlanModule::selectionShow(TzkFeature *Found) {
  // A deleted object has no node: it is not found either.
  QTreeWidget *tv = tree();
  bool shown = false;
  const QStringList key = nodeKey(Found);
  // An empty key skips the loop altogether, so a null Found goes straight to the clearing below.
  for (QTreeWidgetItemIterator it(tv); !key.isEmpty() && *it && !shown; ++it)
    shown = (*it)->data(0, Qt::UserRole).toStringList() == key;
  if (shown) return FeatureSelect(Found);
  // Gone meanwhile: nothing is selected, and the module page shows no stale object.
  tv->clearSelection();
  tv->setCurrentItem(nullptr);
  NodeShow(nullptr);
}

// True means that a node was shown. A running edit has to be given up first, and answering no
// leaves both the edit and the selection as they were.
bool TfrmPlanModule::treePress(const QPoint &Pos) {
  if (editModeActive()) {
    if (Questions().MessageBox({mtConfirmation, QString(), QStringLiteral("Avbryt pågående redigering?"), {mbYes, mbNo}, {}, {}}) !=
        mrYes)
      return false;
    editModeCancel();
  }
  ShowMsg(QString());
  QTreeWidget *tv = tree();
  QTreeWidgetItem *node = tv->itemAt(Pos);
  if (!node) return false;
  // Only the text itself counts: beside it, or on the expand button, nothing new is shown.
  const QRect cell = tv->visualItemRect(node);
  const int textWidth = tv->fontMetrics().horizontalAdvance(node->text(0));
  const int margin = tv->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tv) + 1;
  // With the cell starting at 40, a text 100 pixels wide and a margin of 3, presses from 40 to 150
  // count: 40 + 100 + 6 + 4.
  if (Pos.x() < cell.left() || Pos.x() > cell.left() + textWidth + 2 * margin + 4) return false;
  tv->setCurrentItem(node);
  NodeShow(node);
  return true;
}

// Reading has nothing to save, so closing is not refused here. From the selected node the search
// climbs to the nearest sameby node; with none above it the selection ends up empty.
void TfrmPlanModule::readCloseQuery(bool &CanClose, const std::function<bool(const QTreeWidgetItem *)> &IsSameBy) {
  CanClose = true;
  QTreeWidget *tv = tree();
  const QList<QTreeWidgetItem *> sel = tv->selectedItems();
  // The sameby stays selected; the objects below it do not.
  QTreeWidgetItem *n = sel.isEmpty() ? nullptr : sel.first();
  while (n && !IsSameBy(n)) n = n->parent();
  {
    // Blocked so that changing the selection does not set off the tree's handlers while the window
    // is closing.
    const QSignalBlocker quiet(tv);
    tv->clearSelection();
    if (n) tv->setCurrentItem(n);
  }
  if (zkDefs) zkDefs->SetShapeSelected(nullptr);
  if (TGIS_ViewerWnd *viewer = zkMainViewer()) viewer->Invalidate();
}

// All three buttons are off while an object is being edited, and also when there is no history.
// FbInEdit must be up to date, which controlsStart sees to.
void TfrmPlanModule::historyButtonsPrepare(bool bEdit) {
  TzkEditHistory *history = EditHistory();
  panButtons->setVisible(bEdit);
  btnSave->setEnabled(!FbInEdit && history && history->SavePossible());
  btnUnDo->setEnabled(!FbInEdit && history && history->UnDoPossible());
  btnReDo->setEnabled(!FbInEdit && history && history->ReDoPossible());
}

void TfrmPlanModule::highlightShow(TzkFeature *Deepest, const QString &sKind, const QString &sOtherwise) {
  if (!Deepest) return ShowInfo(sOtherwise);
  TGIS_Shape *shp = shapeOf(Deepest);
  if (!shp) return;
  // MakeEditable returns the shape to mark, which need not be the one passed in, so the selection
  // is set on the result.
  if (TGIS_Shape *ed = shp->MakeEditable()) ed->SetSelected(true);
  if (TGIS_ViewerWnd *viewer = zkMainViewer()) viewer->Invalidate();
  ShowInfo(sKind + Deepest->DisplayName() + QStringLiteral(", ") + Deepest->ChangeString());
}

void TfrmPlanModule::sameByPageFill(bool bAny, const QString &sExtId, bool bBuiltIn, const QString &sLastChange,
                                    const QString &sUser) {
  // Without a sameby the fields are blanked and the buttons switched off, so that nothing can be
  // done to the one shown before.
  if (!bAny) {
    FDocs->Build(QString(), lvSameByDocs);
    lblSameByLastChange->setText(QStringLiteral("<>"));
    lblSameByLastChangeBy->setText(QStringLiteral("<>"));
    btnSameByDelete->setEnabled(false);
    btnSameByDocAdd->setEnabled(false);
    btnSameByDocDel->setEnabled(false);
    return;
  }
  // Only a sameby of the built-in list has a documents folder, named by its external id.
  const QString folder = TzkPlanModuleDB::SameByDocsFolder(docsRoot(), sExtId);
  if (!folder.isEmpty()) FDocs->SetDirValidated(folder);
  FDocs->Build(folder, lvSameByDocs);
  // Adding and removing documents takes both an editing window and a folder; an empty folder name
  // leaves just the empty list.
  const bool docs = !FbIsReadOnly && !folder.isEmpty();
  btnSameByDocAdd->setEnabled(docs);
  btnSameByDocDel->setEnabled(docs);
  lblSameByLastChange->setText(sLastChange);
  lblSameByLastChangeBy->setText(sUser);
  // The user's own sameby is the one that cannot be deleted from here.
  btnSameByDelete->setEnabled(!zkPlanModuleOwnSameBy(sExtId, bBuiltIn));
}

// Deletes the rows through the database and not through the plan, so no undo step is made; that is
// why the question comes first. Afterwards the database is opened for reading again and the plan
// rebuilt, since the old plan still holds the deleted objects.
void TfrmPlanModule::sameByDelete(const QString &sExtId, const QString &sName) {
  const QString &sModule = FInfo.Name;
  if (Questions().MessageBox({mtConfirmation, QString(), QStringLiteral("Ta bort %1 för ").arg(sModule) + sName, {mbYes, mbNo}, {}, {}}) !=
      mrYes)
    return;
  bool ok = false;
  {
    // The inner block ends the progress display before the outcome is told.
    const TzkSplashScope splash(zkProgress(zkDefs), QStringLiteral("Tar bort nuvarande version för ") + sName);
    // The rows' own id: a sameby outside the built-in list has no other.
    ok = planDB()->SameByDelete(sExtId, docsRoot());
  }
  if (!ok) {
    ShowInfo(QStringLiteral("Fel vid borttag av %1 för ").arg(sModule) + sName);
    return;
  }
  dbOpen4Read();
  LayersReload();
  // After the reload, which shows the new selection's text otherwise.
  ShowInfo(sName + QStringLiteral(" borttagen ok"));
}

// ---- editing

void TfrmPlanModule::digitToolHandOver(bool bSet) {
  // The flag keeps handing over and taking back in pairs: showEvent, hideEvent and the destructor
  // can each call this, and a repeated call with the same value does nothing.
  if (!zkDefs || bSet == FbDigitToolHandedOver) return;
  FbDigitToolHandedOver = bSet;
  zkPlanModuleDigitToolHandOver(this, bSet);
}

void TfrmPlanModule::buttonDigitClick() const {
  if (FbtnDigit) FbtnDigit->click();
}

// The radius is read when the circle is shown, so a new snap distance takes effect through another
// call, as edtSnapDistChange makes by way of cbSnapClick.
void TfrmPlanModule::circleShow(bool bShow) const {
  if (!zkMainViewer() || !zkGISCursor(zkDefs)) return;
  TzkGISCursor *cursor = zkGISCursor(zkDefs);
  if (bShow) {
    cursor->Prepare();
    cursor->SetMovingCircleRadius(FzkEdit->Digit()->SnapDistanceMap.XMax);
  }
  cursor->SetMovingCircleActive(bShow);
}

// Runs at each page change of pcMain, so a plain setCurrentWidget is enough to start or end the
// digitising look. Coming in shows and presses the digitising button and fixes the window to the
// low frame; going out releases the frame, prepares the controls and takes the circle away.
void TfrmPlanModule::digitPageShown(bool bShown) {
  if (bShown) {
    if (FbtnDigit) FbtnDigit->show();
    if (FbtnEditFunctions) FbtnEditFunctions->hide();
    buttonDigitClick();
    // A fixed frame as long as the page shows.
    FDigitFrame.Fix(this, FiMapEditWidth, FiMapEditHeight);
    circleShow(FzkEdit->Digit()->SnapActive());
    return;
  }
  FDigitFrame.Release(this);
  ControlsPrepare();
  circleShow(false);
}

// The digitising tool draws into the sketch it is given here, so this must come before any part or
// shape is started on the layer. A null layer gives null, and callers then start no sketch.
TzkEditLayer *TfrmPlanModule::editLayerStart(TGIS_LayerVector *Layer) {
  if (!Layer) return nullptr;
  TzkEditLayer *E = FzkEdit->EditLayers()->Add(Layer);
  FzkEdit->Digit()->SetSketch(E->Sketch());
  return E;
}

// The shape type is set before AddPart, so that the first part is begun with the right type.
void TfrmPlanModule::newShapeStart(TzkEditLayer *E, TGIS_ShapeType Type) {
  E->SetShape(E->CreateShape());
  E->Sketch()->SetShapeType(Type);
  FzkEdit->Digit()->AddPart(this);
}

void TfrmPlanModule::digitNew(TGIS_LayerVector *Layer, TGIS_ShapeType Type) {
  if (TzkEditLayer *E = editLayerStart(Layer)) newShapeStart(E, Type);
  pcMain->setCurrentWidget(tsDigit);
}

// The sketch gets the shape MakeEditable returns, not the one passed in; a null Shape leaves the
// edit layer without a shape.
void TfrmPlanModule::digitEdit(TGIS_LayerVector *Layer, TGIS_Shape *Shape) {
  if (TzkEditLayer *E = editLayerStart(Layer)) E->SetShape(Shape ? Shape->MakeEditable() : nullptr);
  pcMain->setCurrentWidget(tsDigit);
}

// Master is the line the new or changed shape has to follow, and it is set before the shape. For a
// new shape the master is also marked and the whole map redrawn, so that the user sees which line
// to click along; an existing shape is opened for editing instead.
void TfrmPlanModule::digitAlong(TGIS_LayerVector *Layer, TGIS_Shape *Master, TGIS_Shape *Shape) {
  if (TzkEditLayer *E = editLayerStart(Layer)) {
    if (Master) Master = Master->MakeEditable();
    E->SetShapemaster(Master);
    if (!Shape) {
      if (Master) {
        Master->SetSelected(true);
        if (TGIS_ViewerWnd *viewer = zkMainViewer()) viewer->InvalidateWholeMap();
      }
      newShapeStart(E, TGIS_ShapeType::Arc);
    } else {
      E->SetShape(Shape->MakeEditable());
    }
  }
  pcMain->setCurrentWidget(tsDigit);
}

void TfrmPlanModule::SketchCancel(bool bDelete) { zkPlanModuleSketchCancel(FzkEdit->Digit(), FzkEdit->EditLayers(), bDelete); }

// The sketch is backed up before the check and put back when it fails, so the user goes on with
// what was drawn. It is redrawn in both cases. Without a sketch the answer is false and no message
// is shown.
bool TfrmPlanModule::SketchCheck() {
  TzkEditSketch *sketch = FzkEdit->Digit()->Sketch();
  if (!sketch) return false;
  sketch->ShapeBackUp();
  const bool ok = sketch->SketchOk();
  if (!ok) {
    ShowMsg(sketch->Msg());
    sketch->ShapeRestore();
  }
  sketch->SketchDraw();
  return ok;
}

bool TfrmPlanModule::sketchHasPoints() const { return zkPlanModuleSketchHasPoints(FzkEdit->Digit()); }

// Shows what the plan has logged, all lines in one dialog; an empty log shows nothing.
void TfrmPlanModule::planFailed() {
  const QString log = plan()->Log().join(QLatin1Char('\r'));
  if (!log.isEmpty()) MessageDlgLocalized(log, mtError, {mbOK});
}

// Returns false whatever happens, so that a check can report, move the focus and refuse in a
// single expression, as stretchNameRead and beskrCheck do.
bool TfrmPlanModule::failed(const QString &sMsg, QWidget *Focus) {
  ShowMsg(sMsg);
  if (Focus) Focus->setFocus();
  return false;
}

// An empty description is allowed, but asked about: yes returns false and puts the focus in the
// memo, no stores the empty text. The trimmed text is written back first, so that what is seen and
// what is stored are the same.
bool TfrmPlanModule::beskrCheck(QPlainTextEdit *Memo, TzkFeature *Copy) {
  const QString text = Memo->toPlainText().trimmed();
  Memo->setPlainText(text);
  if (text.isEmpty() &&
      Questions().MessageBox({mtConfirmation, QString(), QStringLiteral("Beskrivning bör anges. Vill du göra det nu?"),
                              {mbYes, mbNo}, {}, {}}) == mrYes)
    return failed(QStringLiteral("Ange en beskrivning"), Memo);
  Copy->SetBeskr(text);
  return true;
}

// iLevel tells what the uid belongs to: 0 a route, 1 a stretch, 2 a measure. It is needed because
// uids are counted per layer, so route 5 and stretch 5 can both exist. The first match is
// selected, and without one the selection stays as it is.
void TfrmPlanModule::routesSelectFromShape(const std::vector<TzkFeature *> &Routes, int iLevel, TGIS_Uid Uid) {
  for (TzkFeature *route : Routes) {
    if (iLevel == 0) {
      if (route->UId() == Uid) return FeatureSelect(route);
      continue;
    }
    for (int s = 0; s < route->Count(); ++s) {
      TzkFeature *st = route->FeaturesGet(s);
      if (iLevel == 1) {
        if (st->UId() == Uid) return FeatureSelect(st);
        continue;
      }
      for (int a = 0; iLevel == 2 && a < st->Count(); ++a)
        if (st->FeaturesGet(a)->UId() == Uid) return FeatureSelect(st->FeaturesGet(a));
    }
  }
}

void TfrmPlanModule::btnUtfAtgMallClick() const {
  const QString &sModule = FInfo.Key;
  const QString root = zkDefs && zkDefs->Env() ? zkDefs->Env()->DataRoot() : QString();
  if (root.isEmpty()) return;
  const QString file = zkPathIgnoringCase(root, sModule) +
                       QStringLiteral("/Uppföljning av genomförd åtgärd_dokument till %1.pdf").arg(sModule);
  if (QFileInfo(file).isFile())
    zkFeatureDocOpen(file);
  else  // said like the missing manual
    MessageDlgLocalized(QStringLiteral("Det finns ingen dokumentmall för %1 att visa").arg(FInfo.Name), mtError, {mbOK});
}

void TfrmPlanModule::btnShowManualClick() const {
  const QString root = zkDefs && zkDefs->Env() ? zkDefs->Env()->DataRoot() : QString();
  QString file;
  // Said only when the last folder has none either.
  for (qsizetype i = 0; i < FInfo.ManualFolders.size() && file.isEmpty(); ++i)
    file = zkDefs->FindLatestPath(zkPathIgnoringCase(root, FInfo.ManualFolders[i]) + FInfo.ManualMask,
                                  i + 1 == FInfo.ManualFolders.size() ? FInfo.NoManual : QString());
  if (!file.isEmpty()) zkFeatureDocOpen(file);
}

// The edit mode is left before the controls are prepared, since ControlsPrepare goes by whether an
// edit is active.
void TfrmPlanModule::btnPageAngraClick() {
  editModeCancel();
  ControlsPrepare();
}

// The mode is set before NodeShow, so that the current page comes up for a new object. The parent
// and whatever Fill sets come after Reset, so that they are not reset again.
void TfrmPlanModule::childNewStart(TzkFeature *Copy, TzkFeature *Parent, const std::function<void()> &ModeSet,
                                   const std::function<void()> &Fill) {
  ModeSet();
  NodeShow(tree()->currentItem());
  Copy->Reset();
  Copy->SetParent(Parent);
  if (Fill) Fill();
  ControlsPrepare();
}

void TfrmPlanModule::measureNewStart(TzkFeature *Copy, TzkFeature *Stretch, const std::function<void()> &ModeSet,
                                     const std::function<void()> &Show) {
  childNewStart(Copy, Stretch, ModeSet);
  Show();
  // Said after the page is filled, so that the instruction is the message left standing.
  ShowMsg(QStringLiteral("Ange start- och slut-punkt längs markerad delsträcka"));
  ShowInfo(QString());
}

void TfrmPlanModule::routeNewStart(TzkFeature *Copy, TzkFeature *Parent, QWidget *Page, const std::function<void()> &ModeSet,
                                   QWidget *Focus, const std::function<void()> &Show) {
  pcPlan->setCurrentWidget(Page);
  ModeSet();
  ControlsPrepare();
  // Follows ControlsPrepare, because Qt gives no focus to a disabled control.
  Focus->setFocus();
  Copy->Reset();
  Copy->SetParent(Parent);
  Show();
  ShowInfo(QString());
}

// Takes a route's form into the plan without a sketch. Add or Change runs inside the transaction
// opened here; when it fails the log is shown and the edit mode stays on, so the user can correct
// and try again. Found is a function because a new route is in the tree only after Add and
// TreeBuild.
void TfrmPlanModule::routeOk(bool bNew, TzkFeature *Selected, const std::function<bool()> &Add,
                             const std::function<bool()> &Change, const std::function<TzkFeature *()> &Found,
                             const std::function<void()> &Show, const QString &sNew, const QString &sChanged) {
  TzkEditHistoryItem *tr = EditHistory()->TransactionInitialize();
  bool ok = false;
  if (bNew) {
    ok = Add();
  } else {
    // The shape is recorded before Change touches it, so that undo has the earlier state to return
    // to.
    if (TGIS_Shape *poly = shapeOf(Selected)) tr->ShapesPrior()->Add(poly);
    ok = Change();
  }
  if (!ok) return planFailed();
  if (bNew) {
    TreeBuild();
    FeatureSelect(Found());
  } else {
    FeatureSelect(Selected);
  }
  editModeCancel();
  ControlsPrepare();
  Show();
  ShowMsg(bNew ? sNew : sChanged);
}

// Next must be an object that is still in the plan, such as a parent or neighbour of the deleted
// one. The tree is built first, as the selection is looked up among its nodes; with no Next just
// the controls are prepared.
void TfrmPlanModule::deletedShow(bool bOk, TzkFeature *Next) {
  if (!bOk) return planFailed();
  TreeBuild();
  if (Next)
    FeatureSelect(Next);
  else
    ControlsPrepare();
}

// The form edits Copy and not the selected object, so cancelling leaves the plan untouched. The
// parent is set on its own after Assign. Unlike in childNewStart, the mode is set when the copy is
// filled.
void TfrmPlanModule::childEditStart(TzkFeature *Copy, TzkFeature *Selected, const std::function<void()> &ModeSet) {
  NodeShow(tree()->currentItem());
  Copy->Assign(*Selected);
  Copy->SetParent(Selected->Parent());
  ModeSet();
  ControlsPrepare();
}

// Selected is a function and not an object, because a new object exists in the plan only once
// sketchCommit has added it. A failed commit returns at once, with the sketch and the edit mode
// still on.
void TfrmPlanModule::drawnOk(TzkFeature *Copy, bool bNew, TGIS_Shape *PriorPoly, const std::function<bool()> &Add,
                             const std::function<bool()> &Change, const std::function<TzkFeature *()> &Selected,
                             const std::function<void()> &Show, const QString &sNew, const QString &sChanged) {
  if (!sketchCommit(Copy, bNew, PriorPoly, Add, Change)) return;
  FeatureSelect(Selected());
  editModeCancel();
  ControlsPrepare();
  Show();
  ShowMsg(bNew ? sNew : sChanged);
}

// Puts the sketch into the plan as one undo step. The earlier shapes must be recorded before
// AssignTo overwrites the geometry, and a new shape gets the copy's values before Add. PriorPoly,
// when given, is a second shape whose earlier state belongs to the same step. On false the sketch
// is kept, so that the user can go on with it.
bool TfrmPlanModule::sketchCommit(TzkFeature *Copy, bool bNew, TGIS_Shape *PriorPoly, const std::function<bool()> &Add,
                                  const std::function<bool()> &Change) {
  TzkEditLayer *cur = FzkEdit->EditLayers()->LayCurrent();
  TzkEditSketch *sketch = FzkEdit->Digit()->Sketch();
  TGIS_Shape *shp = cur ? cur->Shape() : nullptr;
  TzkEditHistoryItem *tr = EditHistory()->TransactionInitialize();
  // A shape a paste changed was kept as it was before: undo goes back to that.
  if (!bNew && shp) tr->ShapesPrior()->Add(EditHistory()->ShpPrior1() ? EditHistory()->ShpPrior1() : shp);
  if (PriorPoly) tr->ShapesPrior()->Add(PriorPoly);
  if (sketch && shp) {
    sketch->SketchFinish();
    sketch->AssignTo(shp);
  }
  if (bNew && shp) Copy->AssignToShape(shp);
  if (!(bNew ? Add() : Change())) {
    planFailed();
    return false;
  }
  // False here and true in browseAgain: after a commit the shape belongs to the plan and must
  // stay, while a broken-off sketch is to be deleted.
  SketchCancel(false);
  if (bNew) TreeBuild();
  return true;
}

// ---- the digitising page

void TfrmPlanModule::browseAgain(const std::function<void()> &Show) {
  FzkEdit->Digit()->SetDigitMode(dmNone);
  SketchCancel(true);
  Show();
  // Changing the page runs digitPageShown(false), which releases the fixed frame and prepares the
  // controls.
  pcMain->setCurrentWidget(tsPlan);
}

// A new route is not drawn by hand, so it gets no drawing mode.
void TfrmPlanModule::routeDigit(bool bNew) { FzkEdit->Digit()->SetDigitMode(bNew ? dmNone : dmEdit); }

void TfrmPlanModule::pointDigit(TGIS_LayerVector *Layer, bool bNew, TzkFeature *Selected) {
  FzkEdit->Digit()->SetDigitMode(bNew ? dmNewPoint : dmEdit);
  if (bNew)
    digitNew(Layer, TGIS_ShapeType::Point);
  else
    digitEdit(Layer, shapeOf(Selected));
}

void TfrmPlanModule::stretchDigit(bool bNew, TzkFeature *Selected) {
  FzkEdit->Digit()->SetDigitMode(bNew ? dmNewArc : dmEdit);
  if (bNew)
    digitNew(stretchLayer(), TGIS_ShapeType::Arc);
  else
    digitEdit(stretchLayer(), shapeOf(Selected));
}

// A measure is drawn along its stretch, so the stretch's shape is passed as the master line. A
// null Measure starts a new one.
void TfrmPlanModule::measureDigit(TzkFeature *Stretch, TzkFeature *Measure) {
  FzkEdit->Digit()->SetDigitMode(dmLineOnArc);
  digitAlong(measureLayer(), shapeOf(Stretch), Measure ? shapeOf(Measure) : nullptr);
}

// A sketch that fails its check stays on the digitising page with its message. Switching pcMain
// runs digitPageShown, and with it ControlsPrepare, so the detail page is chosen after that, and
// the focus is set when the page is filled.
void TfrmPlanModule::sketchDone(QWidget *Page, const QString &sMsg, const std::function<void()> &Show, QWidget *Focus) {
  if (!SketchCheck()) return;
  ShowMsg(sMsg);
  pcMain->setCurrentWidget(tsPlan);
  pcPlan->setCurrentWidget(Page);
  Show();
  Focus->setFocus();
}

void TfrmPlanModule::panDeleteLastPointClick() { FzkEdit->Digit()->DeleteLastPoint(this); }

// Emptying the sketch leaves no part to draw in, so a new part is begun and the digitising button
// pressed, letting the user start over at once.
void TfrmPlanModule::panResetSketchClick() {
  TzkEditSketch *sketch = FzkEdit->Digit()->Sketch();
  if (!sketch) return;
  sketch->SketchReset();
  FzkEdit->Digit()->AddPart(this);
  buttonDigitClick();
  ShowMsg(QStringLiteral("Skiss borttagen"));
}

void TfrmPlanModule::btnPasteClick() {
  TzkEditSketch *sketch = FzkEdit->Digit()->Sketch();
  TzkEditLayer *cur = FzkEdit->EditLayers()->LayCurrent();
  if (!sketch || !cur) return;
  // The paste changes a stored object's shape at once: its copy is kept, so that "Avbryt" gives
  // it back and the change's undo step starts from it.
  TzkEditHistory *hist = EditHistory();
  // Kept at the first paste alone: with a copy already held, a second paste would otherwise
  // replace the stored shape with the result of the first. A new object has no earlier state to
  // keep, and an empty clipboard changes nothing.
  if (!modeNew() && cur->Shape() && !hist->ShpPrior1() && TzkClipBoardShape().HasData()) hist->SetShpPrior1(cur->Shape());
  ShowMsg(sketch->AssignFromClipboard(cur->Shape(), QStringLiteral("ID")));
}

void TfrmPlanModule::cbSnapClick() {
  FzkEdit->Digit()->SetSnapActive(cbSnap->isChecked());
  circleShow(cbSnap->isChecked());
}

// Runs at each keystroke. An empty field passes without a message, so that the user can clear it
// and type again; the old distance stays meanwhile. "2,5" and "2.5" both give 2.5, while "-1",
// "abc" and "inf" are refused.
void TfrmPlanModule::edtSnapDistChange() {
  ShowMsg(QString());
  try {
    QString text = edtSnapDist->text().trimmed();
    if (text.isEmpty()) return;
    // A comma and a point read alike, whatever the locale.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    // Text that is no distance is said, and the distance stays.
    if (!ok || !std::isfinite(value) || value < 0) {
      ShowMsg(QStringLiteral("Felaktigt värde för vidhäftningsavstånd"));
      return;
    }
    FzkEdit->Digit()->SnapDistanceMap.XMax = value;
    // Besides the switch itself this shows the circle again with the new radius.
    cbSnapClick();
  } catch (const std::exception &) {
    ShowMsg(QStringLiteral("Felaktigt värde för vidhäftningsavstånd"));
  }
}

void TfrmPlanModule::cbShowHintClick() {
  // The hints follow the box: the event filter holds them back while it is off.
  if (!cbShowHint->isChecked()) QToolTip::hideText();
}

// ---- undo, redo, save

void TfrmPlanModule::btnUnDoClick() {
  if (!EditHistory()->UnDoPossible()) return;
  // Saved before the step, since undo can take the selected object away.
  SelectionSave();
  QString msg;
  zkPlanModuleUnDoReDo(FzkEdit->Digit(), FzkEdit->EditLayers(), false, msg);
  planShowAgain(msg);
}

void TfrmPlanModule::btnReDoClick() {
  QString msg;
  // A redo that could not be done leaves the plan, the tree and the selection as they are.
  if (!zkPlanModuleUnDoReDo(FzkEdit->Digit(), FzkEdit->EditLayers(), true, msg)) return;
  SelectionSave();
  planShowAgain(msg);
}

// A sketch in progress holds the save back until it is finished. A successful save clears the
// history, so undo cannot go past it; a failed one keeps the steps. The plan is shown again in
// each of the three cases, with the message that tells which it was.
void TfrmPlanModule::btnSaveClick() {
  ShowMsg(QString());
  TzkEditHistory *hist = EditHistory();
  if (!hist->SavePossible()) return;
  SelectionSave();
  QString msg;
  if (sketchHasPoints()) {
    msg = QStringLiteral("Avsluta pågående först");
  } else if (planSave()) {
    msg = QStringLiteral("Redigeringar sparade");
    hist->Clear();
    SketchCancel(false);
  } else {
    msg = QStringLiteral("Fel! Redigeringar sparade?");
  }
  planShowAgain(msg);
}

// The last step of undo, redo and save: the plan's objects are made again from the layers, so the
// saved selection is restored through the new tree.
void TfrmPlanModule::planShowAgain(const QString &sMsg) {
  plan()->ReBuild();
  TreeBuild();
  SelectionRestore();
  // After the restored selection, whose page would clear it.
  ShowMsg(sMsg);
}

// ---- the map's events

void TfrmPlanModule::MapKeyUp(int &Key, Qt::KeyboardModifiers Shift) {
  // The map's events reach the digitising tool just while its page is up; on the plan page keys
  // and moves do nothing here.
  if (pcMain->currentWidget() == tsDigit) FzkEdit->Digit()->MapKeyUp(Key, Shift);
}

void TfrmPlanModule::MapMouseDown(const TzkMapMouse &M) {
  if (pcMain->currentWidget() == tsDigit) FzkEdit->Digit()->MapMouseDown(M);
}

void TfrmPlanModule::MapMouseMove(const TzkMapMouse &M) {
  if (pcMain->currentWidget() == tsDigit) FzkEdit->Digit()->MapMouseMove(M);
}

void TfrmPlanModule::MapMouseUp(const TzkMapMouse &M) {
  // On the digitising page a click belongs to the sketch; on the plan page it selects the object
  // found within the snap distance. A reading window ignores it.
  if (FbIsReadOnly) return;
  if (pcMain->currentWidget() == tsDigit) return FzkEdit->Digit()->MapMouseUp(M);
  if (!zkMainViewer()) return;
  const TGIS_Point ptg = M.Point;
  // In the edit layers' order: a measure lying on its stretch wins.
  if (TGIS_Shape *shp = zkPlanModuleLocate(FzkEdit->EditLayers(), ptg, FzkEdit->Digit()->SnapDistanceMap.XMax)) SelectFromShape(shp);
}

// ---- events

bool TfrmPlanModule::eventFilter(QObject *Watched, QEvent *Event) {
  // Sees the events of every widget filtersInstall found before they do, and returning true keeps
  // an event from them. A press in the tree is held back even when treePress refuses it, so the
  // tree cannot change its own selection after the user chose to go on editing.
  if (Event->type() == QEvent::KeyPress) {
    const auto *key = static_cast<QKeyEvent *>(Event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // Enter moves on to the next control, also in the description memos.
      focusNextChild();
      return true;
    }
  } else if (Event->type() == QEvent::ToolTip && !cbShowHint->isChecked()) {
    return true;
  } else if (FTree && Watched == FTree->viewport() && Event->type() == QEvent::MouseButtonPress) {
    treePress(static_cast<QMouseEvent *>(Event)->position().toPoint());
    return true;
  }
  return QWidget::eventFilter(Watched, Event);
}

// A spontaneous event comes from the window system, for instance when a minimised window is
// restored; the history must survive that, so just a show made by the program goes on. Then the
// tool is handed over, the history gets this window's buttons and starts empty.
void TfrmPlanModule::showEvent(QShowEvent *Event) {
  QWidget::showEvent(Event);
  ControlsPrepare();
  pcMain->setCurrentWidget(tsPlan);
  if (FbIsReadOnly || Event->spontaneous()) return;
  if (zkMainViewer()) FzkEdit->Digit()->Prepare();
  digitToolHandOver(true);
  TzkEditHistory *hist = EditHistory();
  hist->SetSaveButton(btnSave);
  hist->SetUnDoButton(btnUnDo);
  hist->SetReDoButton(btnReDo);
  hist->Clear();
}

// Undoes what showEvent and digitPageShown set up on the map, for an editing window the program
// hides. Minimising is spontaneous and leaves everything as it is.
void TfrmPlanModule::hideEvent(QHideEvent *Event) {
  QWidget::hideEvent(Event);
  if (FbIsReadOnly || Event->spontaneous()) return;
  if (FbtnDigit) FbtnDigit->hide();
  if (FbtnEditFunctions) FbtnEditFunctions->show();
  circleShow(false);
  if (FbtnButton2Restore) FbtnButton2Restore->click();
  digitToolHandOver(false);
}

void TfrmPlanModule::closeEvent(QCloseEvent *Event) {
  if (!zkAskCloseQuery(this)) {
    Event->ignore();
    return;
  }
  QWidget::closeEvent(Event);
}

// ---- closing

void TfrmPlanModule::FormCloseQuery(bool &CanClose) {
  // An editing window has its own way to close, with a question about unsaved edits. For a reading
  // one everything below the sameby is dropped first, as readCloseQuery leaves the sameby
  // selected.
  if (!FbIsReadOnly) return editCloseQuery(CanClose);
  belowSameByClear();
  readCloseQuery(CanClose, [this](const QTreeWidgetItem *n) { return isSameByNode(n); });
}

// Asks just when something is unsaved; yes throws the edits away. The sketch is cancelled and the
// mode left while the edit layers still exist, since planReopen empties them and opens the
// database for reading. The history is cleared before that, because its steps belong to the plan
// being dropped.
void TfrmPlanModule::editCloseQuery(bool &CanClose) {
  if (!CanClose) return;
  if (planMustSave()) {
    if (Questions().MessageBox({mtConfirmation, QString(),
                                QStringLiteral("Det finns redigeringar som ej är sparade. Vill du stänga redigeringen i alla fall?"),
                                {mbYes, mbNo}, {}, {}}) != mrYes) {
      CanClose = false;
      return;
    }
    ShowMsg(caption() + QStringLiteral(": Samtliga redigeringar ångrade"));
  }
  tree()->clearSelection();
  tree()->setCurrentItem(nullptr);
  selectionClear();
  SketchCancel(true);
  editModeCancel();
  if (FbtnDigit) FbtnDigit->hide();
  if (FbtnEditFunctions) FbtnEditFunctions->show();
  EditHistory()->Clear();
  planReopen();
  if (zkDefs) zkDefs->SetShapeSelected(nullptr);
  if (TGIS_ViewerWnd *viewer = zkMainViewer()) viewer->InvalidateWholeMap();
  hide();
}

// Edit and Show are functions, so that just the window that is wanted gets asked for. The shape is
// fetched by its uid after the window has been obtained, not before, in case opening it changed
// the layer. A null or a window of another class is passed over.
void zkPlanModuleSelectFromShape(bool bEditVisible, const std::function<QWidget *()> &Edit,
                                 const std::function<QWidget *()> &Show, TGIS_LayerVector *Lay, TGIS_Uid Uid) {
  if (bEditVisible) {
    if (auto *frm = qobject_cast<TfrmPlanModule *>(Edit())) frm->SelectFromShape(Lay->GetShape(Uid));
  } else if (auto *frm = qobject_cast<TfrmPlanModule *>(Show())) {
    frm->show();
    frm->raise();
    frm->SelectFromShape(Lay->GetShape(Uid));
  }
}

// The ids are compared ignoring case, and a sameby outside the built-in list does not count as the
// own one even with the same id. With no sameby chosen the answer is false.
bool zkPlanModuleOwnSameBy(const QString &sExtId, bool bBuiltIn) {
  const TzkSameBy *own = zkRBPDefs ? zkRBPDefs->SameBy() : nullptr;
  return own && bBuiltIn && sExtId.compare(own->ExtId(), Qt::CaseInsensitive) == 0;
}
