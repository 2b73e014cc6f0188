/*
 * Runs the window in which a sameby's migration routes, their stretches and measures, and its
 * fixed facilities are browsed and edited. The tree's selected node is the source of the
 * selection: ControlsPrepare derives the selected objects and the enabling of the controls from
 * it, and NodeShow chooses the page to show. An edit works on a copy: SetEditMode starts the mode,
 * panFinishSketchClick opens the fields of a drawn object, and the checks write the fields into
 * the copy before the plan takes it over. TreeBuild makes the nodes anew, so the selection is kept
 * as ids by SelectionSave and found again by SelectionRestore.
 */
#include "modules/tkp_rbpis/widgets/FRBPIS.h"

#include "core/widgets/zkDefsWindows.h"
#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "core/zkMessages.h"
#include "plan/zkRBPDefs.h"
#include "editing/widgets/zkDigit.h"
#include "editing/widgets/zkFeatureDocsView.h"
#include "editing/zkEditHistory.h"
#include "editing/zkFeatureDocs.h"
#include "editing/zkSplashScope.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"
#include "modules/tkp_rbpis/widgets/FRBPISImpExp.h"
#include "modules/tkp_rbpis/widgets/zkTKP.h"
#include "modules/tkp_rbpis/zkRBPISCodes.h"
#include "modules/tkp_rbpis/zkRBPISDB.h"
#include "modules/tkp_rbpis/zkRBPISDefs.h"
#include "modules/tkp_rbpis/zkRBPISReport.h"
#include "modules/tkp_rbpis/zkTKPDefs.h"
#include "modules/tkp_rbpis/zkTKPLayer.h"
#include "plan/zkSameByar.h"
#include "platform/Questions.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace {

// A sameby node carries its sameby's external id here; the samebyar of this plan are no features.
constexpr int kRbSameByRole = Qt::UserRole + 1;

// These three texts go to commandReady with the commands that work on a selected route, stretch or
// facility.
const QString kRbNoFlyttLed = QStringLiteral("Välj en flyttled i trädet");
const QString kRbNoStracka = QStringLiteral("Välj en delsträcka i trädet");
const QString kRbNoAnlaggning = QStringLiteral("Välj en fast anläggning i trädet");

// The sameby of a sameby node, looked up in the plan; null for another node or a sameby gone.
TzkRBPISSameBy *rbNodeSameBy(const TzkRBPISPlan &Plan, const QTreeWidgetItem *Node) {
  // A node without this role gives an invalid QVariant, which tells a sameby node from the others.
  // The node holds the id and not a pointer, so a sameby taken out of the plan leaves nothing
  // dangling in the tree.
  const QVariant id = Node ? Node->data(0, kRbSameByRole) : QVariant();
  return id.isValid() ? Plan.Find(id.toString()) : nullptr;
}

// A whole number 0 or more shown, empty for 0 or less.
QString rbPositiveText(int i) { return i > 0 ? QString::number(i) : QString(); }

// "Aktualitetsår": empty is 0, else four characters reading as a whole number of 0 or more.
bool rbYearRead(const QString &sText, int &iYear) {
  // " 1998 " gives 1998, and "98" fails on its length. "-123" has four characters and reads as a
  // number, so the sign needs its own test. iYear stays 0 on failure, so the caller must go by the
  // result and not by the value.
  const QString text = sText.trimmed();
  iYear = 0;
  if (text.isEmpty()) return true;
  bool ok = false;
  const int year = text.toInt(&ok);
  if (text.size() != 4 || !ok || year < 0) return false;
  iYear = year;
  return true;
}

}  // namespace

// ---- creation

bool TzkRBPISModule::ImpExpShow(QWidget *Owner, TzkRBPISPlan *Plan, TzkRBPISSameBy *ExportBy, bool bMine) {
  // bMine picks the import kind: the own sameby or the others.
  return zkRBPISImpExpShow(Owner, Plan, ExportBy, bMine ? imImportMyRBPIS : imImportOtherRBPIS);
}

bool TzkRBPISModule::ReportShow(TzkRBPISSameBy *By) { return TfrmRBPISReport::ShowReport(By); }

TGIS_LayerVector *TzkRBPISModule::Stretches(TzkRBPISLayer *Set) { return Set->layFlyttStracka(); }

TzkFeature *TzkRBPISModule::AfterMeasure(TzkRBPISFlyttStracka *Stracka, TzkRBPISFlyttAtg *Atg) {
  // The stretch chooses which object follows the deleted measure; when it has none, the stretch
  // itself is next. A null stretch gives null.
  TzkFeature *next = Stracka ? Stracka->SelectedPostDeletion(Atg) : nullptr;
  return next ? next : Stracka;
}

TzkRBPISFlyttLed *TzkRBPISModule::RouteFound(const TzkRBPISFlyttLed *FlyttLed) {
  // The route is looked up by its id in its parent's list, so an edit copy leads to the object
  // that the list holds. A parent of another kind, or none, gives null; FlyttLed itself must not
  // be null.
  auto *leder = dynamic_cast<TzkRBPISFlyttLeder *>(FlyttLed->Parent());
  return leder ? leder->FindFlyttLed(FlyttLed->UId()) : nullptr;
}

const TzkRBPISFlyttAtgDefs *TzkRBPISModule::AtgDefs() { return GetRBPISDefs()->AtgDefs(); }

std::vector<TGIS_LayerVector *> TzkRBPISModule::EditLayers(TzkRBPISLayer *Set) {
  return {Set->layAnlaggning(), Set->layAtgard(), Set->layFlyttStracka()};
}

TfrmRBPIS::TfrmRBPIS(QWidget *Owner) : TfrmPlanModuleOf(Owner, new TzkRBPIS) {
  setObjectName(QStringLiteral("frmRBPIS"));
  FbZoomPointKeepsScale = true;
  resize(560, 394);
  // The pages and controls are created here through the member pointers, so this must come before
  // the texts, combo fills and connections below, which use those pointers.
  buildPlanPage();
  windowFinish(tsFlyttLed);
  hdrRBPIS->setText(caption());
  lblRBPIS->setText(QStringLiteral("Mina anläggningar är samebyns egen dokumentation av den infrastruktur som används för "
                                   "renskötseln - i dagsläget flyttleder och fasta anläggningar. Motsvarande teman finns med "
                                   "i Rezuzudovad publika Vazaveza."));
  hdrAnlaggningar->setText(QStringLiteral("Fasta anläggningar"));
  lblAnlaggningar->setText(QStringLiteral(
      "Rennäringens fasta anläggningar är till exempel renvaktarstugor, kåtor och hagar. Anläggningarna behövs för att "
      "renskötselarbete skall vara praktiskt genomförbart. Deras typ och placering är delvis beroende av vilket årstidsland "
      "de är belägna i."));
  hdrFlyttleder->setText(QStringLiteral("Flyttleder"));
  lblFlyttleder->setText(QStringLiteral(
      "Via flyttleder sker förflyttningar av hjordarna mellan olika årstidsland. Flyttlederna kan vara röjda eller särskilt "
      "iordningställda. I flertalet fall är de dock helt omarkerade och utgörs av naturligt avgränsade stråk i topografin, ex "
      "myrstråk, isbelagda sjöar och vattendrag osv. Någon generell minsta bredd på leden anges inte, den är säkrare ju "
      "bredare den är. Leden bör vara flera hundra meter bred och skogspartier med begränsad sikt måste avlösas av öppna "
      "avsnitt, myrar, isbelagda sjöar osv. Där hjorden återigen kan tryckas in från sidorna. Vissa leder används "
      "regelbundet och andra mer sällan. De flyttleder som används ofta är viktigast men även en tillfälligt nyttjad led kan "
      "vara viktig och kanske oumbärlig ett år då förhållandena är sådana att alternativa flyttvägar saknas. På en karta får "
      "en led en representation av symbolsättningen, det är då viktigt att tänka på att leden har en diffus utbredning och "
      "inte är exakt avgränsad. Bredden på leden varierar enligt ovan."));

  // The combos are filled from the same lists that zkComboIndex and zkComboItem are given later.
  // Filling one from another list would pair its rows with the wrong entries when a page is shown
  // or read.
  TzkRBPISDefs *defs = GetRBPISDefs();
  zkComboFill(cmbAnlaggTyp, defs->AnlaggningTyper());
  zkComboFill(cmbFlyttLedTyp, defs->FlyttLedTyper());
  zkComboFill(cmbFlyttStrackaStatus, defs->FlyttLedStatusar());
  zkComboFill(cmbAtgAtgKod, defs->AtgDefs());

  moduleStart(defs->DB());
  docsConnect(lvFlyttLedDocs, btnFlyttLedDocAdd, btnFlyttLedDocDel);
  docsConnect(lvAnlaggDocs, btnAnlaggDocAdd, btnAnlaggDocDel);

  connect(actFlyttLedNy, &QAction::triggered, this, &TfrmRBPIS::actFlyttLedNyExecute);
  connect(actFlyttStrackaNy, &QAction::triggered, this, &TfrmRBPIS::actFlyttStrackaNyExecute);
  connect(actFlyttAtgNy, &QAction::triggered, this, &TfrmRBPIS::actFlyttAtgNyExecute);
  connect(actAnlaggningNy, &QAction::triggered, this, &TfrmRBPIS::actAnlaggningNyExecute);
  connect(btnFlyttLedAndra, &QPushButton::clicked, this, &TfrmRBPIS::btnFlyttLedAndraClick);
  connect(btnFlyttLedOk, &QPushButton::clicked, this, &TfrmRBPIS::btnFlyttLedOkClick);
  connect(btnFlyttLedTabort, &QPushButton::clicked, this, &TfrmRBPIS::btnFlyttLedTabortClick);
  connect(btnAnlaggAndra, &QPushButton::clicked, this, &TfrmRBPIS::btnAnlaggAndraClick);
  connect(btnAnlaggOk, &QPushButton::clicked, this, &TfrmRBPIS::btnAnlaggOkClick);
  connect(btnAnlaggTaBort, &QPushButton::clicked, this, &TfrmRBPIS::btnAnlaggTaBortClick);
  // Cancel fills the page again from the selected object, which the checks never write to. The
  // lambda reads the member when the button is clicked, so it gets the selection of that moment.
  pageAngraConnect(btnFlyttLedAngra, [this] { pageFlyttLedShow(FFlyttLedSelected); });
  pageAngraConnect(btnAnlaggAngra, [this] { pageAnlaggningShow(FAnlaggningSelected); });
  // Any change of the tree's selection shows the node, the keyboard's too.
  connect(tvFlyttLed, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *Node) {
    // The node is null when the tree loses its current item. During an edit a move in the tree
    // must not replace the page being filled in, so nodes are shown in browse mode only.
    if (Node && FEditMode == emNone) NodeShow(Node);
  });
  // One copy for routes and one for facilities, made once and used again by later edits. What an
  // earlier edit left in them must therefore be replaced when a new one starts, as
  // actAnlaggningNyExecute does with Reset.
  FFlyttLedEdit = TzkFeature::Create<TzkRBPISFlyttLed>();
  FAnlaggningEdit = TzkFeature::Create<TzkRBPISAnlaggning>();

  filtersInstall();
}

void TfrmRBPIS::buildPlanPage() {
  auto *split = new QSplitter(Qt::Horizontal, tsPlan);
  QVBoxLayout *colLeft = treeColumn(split, tvFlyttLed, QStringLiteral("tvFlyttLed"));
  {  // the selection is hidden while the tree has no focus
    // Painting the inactive highlight in the base colour makes the selected row look like the
    // others. The selection itself remains, which matters because ControlsPrepare reads it also
    // when the focus is in another control.
    QPalette pal = tvFlyttLed->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Inactive, QPalette::Base));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Inactive, QPalette::Text));
    tvFlyttLed->setPalette(pal);
  }
  QWidget *left = colLeft->parentWidget();

  // The new-object buttons, bound to the actions that carry the enabling.
  sbButtonsNew = made<QScrollArea>(left, QStringLiteral("sbButtonsNew"));
  sbButtonsNew->setWidgetResizable(true);
  sbButtonsNew->setFrameShape(QFrame::NoFrame);
  auto *inner = new QWidget(sbButtonsNew);
  auto *gridNew = new QGridLayout(inner);
  gridNew->setContentsMargins(0, 0, 0, 0);
  // The window is the parent and deletes the actions. Without a hint no tooltip is set, and Qt
  // then shows the action's text instead.
  auto action = [this](const QString &sName, const QString &sText, const QString &sHint) {
    auto *a = new QAction(sText, this);
    a->setObjectName(sName);
    if (!sHint.isEmpty()) a->setToolTip(sHint);
    return a;
  };
  actFlyttLedNy = action(QStringLiteral("actFlyttLedNy"), QStringLiteral("Ny flyttled"), QStringLiteral("Skapar en ny flyttled"));
  actFlyttStrackaNy = action(QStringLiteral("actFlyttStrackaNy"), QStringLiteral("Ny delsträcka"), {});
  actFlyttAtgNy = action(QStringLiteral("actFlyttAtgNy"), QStringLiteral("Ny åtgärd"), {});
  actAnlaggningNy = action(QStringLiteral("actAnlaggningNy"), QStringLiteral("Ny fast anläggning"), {});
  int row = 0;
  // The tuples hold the addresses of the member pointers, so the loop can fill them. A button with
  // a default action follows its text, tooltip and enabling, which is why ControlsPrepare enables
  // the actions and leaves these buttons alone.
  for (auto [btn, name, act] : {std::tuple{&btnFlyttLedNy, "btnFlyttLedNy", actFlyttLedNy},
                                std::tuple{&btnFlyttStrackaNy, "btnFlyttStrackaNy", actFlyttStrackaNy},
                                std::tuple{&btnFlyttAtgNy, "btnFlyttAtgNy", actFlyttAtgNy},
                                std::tuple{&btnAnlaggningNy, "btnAnlaggningNy", actAnlaggningNy}}) {
    *btn = made<QToolButton>(inner, QString::fromLatin1(name));
    (*btn)->setDefaultAction(act);
    (*btn)->setToolButtonStyle(Qt::ToolButtonTextOnly);
    (*btn)->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Two buttons to a row: indexes 0 to 3 land in the cells (0,0), (0,1), (1,0) and (1,1).
    gridNew->addWidget(*btn, row / 2, row % 2);
    ++row;
  }
  sbButtonsNew->setWidget(inner);
  sbButtonsNew->setMaximumHeight(64);
  colLeft->addWidget(sbButtonsNew);

  pagesMake(split, colLeft,
            {{&tsRBPIS, "tsRBPIS"},
             {&tsSameBy, "tsSameBy"},
             {&tsFlyttleder, "tsFlyttleder"},
             {&tsFlyttLed, "tsFlyttLed"},
             {&tsFlyttStracka, "tsFlyttStracka"},
             {&tsFlyttAtgard, "tsFlyttAtgard"},
             {&tsAnlaggningar, "tsAnlaggningar"},
             {&tsAnlaggning, "tsAnlaggning"}});
  // Needs the page pointers that pagesMake has just filled, since the controls are created as
  // children of those pages.
  buildPages();
  measurePageBuild(tsFlyttAtgard);
  planPageLayout(split);
}

void TfrmRBPIS::buildPages() {
  modulePageBuild(tsRBPIS, {{&hdrRBPIS, "hdrRBPIS", &lblRBPIS, "lblRBPIS"}});
  headersPage(tsFlyttleder, {{&hdrFlyttleder, "hdrFlyttleder", &lblFlyttleder, "lblFlyttleder"}});
  headersPage(tsAnlaggningar, {{&hdrAnlaggningar, "hdrAnlaggningar", &lblAnlaggningar, "lblAnlaggningar"}});
  // The pattern also accepts an empty field and sets no limit on the length, so the checks still
  // have to test for presence, length and range. The validator is a child of its field and goes
  // with it.
  auto digits = [this](QLineEdit *edt) {
    edt->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), edt));
  };
  // Caption and control pairs, one row each.
  auto rows = [](QWidget *page, QGridLayout *grid, std::initializer_list<std::pair<QString, QWidget *>> fields) {
    // Gives back the first free row, where the caller goes on with the rest of the page. The
    // route's four fields take rows 0 to 3, so it gets 4. An empty caption leaves column 0 blank,
    // and the control spans columns 1 and 2.
    int row = 0;
    for (const auto &[text, w] : fields) {
      if (!text.isEmpty()) grid->addWidget(label(page, text), row, 0);
      grid->addWidget(w, row++, 1, 1, 2);
    }
    return row;
  };
  {  // a route
    auto *grid = new QGridLayout(tsFlyttLed);
    edtFlyttLedName = made<QLineEdit>(tsFlyttLed, QStringLiteral("edtFlyttLedName"));
    cmbFlyttLedTyp = made<QComboBox>(tsFlyttLed, QStringLiteral("cmbFlyttLedTyp"));
    edtFlyttledAkt = made<QLineEdit>(tsFlyttLed, QStringLiteral("edtFlyttledAkt"));
    digits(edtFlyttledAkt);
    lblFlyttLedLangdKM = made<QLabel>(tsFlyttLed, QStringLiteral("lblFlyttLedLangdKM"));
    int row = rows(tsFlyttLed, grid,
                   {{QStringLiteral("Namn:"), edtFlyttLedName},
                    {QStringLiteral("Typ:"), cmbFlyttLedTyp},
                    {QStringLiteral("Aktualitetsår:"), edtFlyttledAkt},
                    {QString(), lblFlyttLedLangdKM}});
    // The controls of the foot are created in this call and handed back through the pointers
    // passed in; the constructor's docsConnect and button connections depend on them.
    pageFoot(tsFlyttLed, grid, row, QStringLiteral("FlyttLed"), memoFlyttLedBeskr, lvFlyttLedDocs, panFlyttLedDocButtons,
             btnFlyttLedDocAdd, btnFlyttLedDocDel, btnFlyttLedAndra, btnFlyttLedTabort, btnFlyttLedOk, btnFlyttLedAngra);
  }
  {  // a stretch
    auto *grid = new QGridLayout(tsFlyttStracka);
    edtStrackaName = made<QLineEdit>(tsFlyttStracka, QStringLiteral("edtStrackaName"));
    edtStrackaBredd = made<QLineEdit>(tsFlyttStracka, QStringLiteral("edtStrackaBredd"));
    cmbFlyttStrackaStatus = made<QComboBox>(tsFlyttStracka, QStringLiteral("cmbFlyttStrackaStatus"));
    lblFlyttStrackaLangd = made<QLabel>(tsFlyttStracka, QStringLiteral("lblFlyttStrackaLangd"));
    int row = rows(tsFlyttStracka, grid,
                   {{QStringLiteral("Namn:"), edtStrackaName},
                    {QStringLiteral("Bredd (m):"), edtStrackaBredd},
                    {QStringLiteral("Status:"), cmbFlyttStrackaStatus},
                    {QString(), lblFlyttStrackaLangd}});
    stretchPageTail(tsFlyttStracka, grid, row);
  }
  {  // a facility
    auto *grid = new QGridLayout(tsAnlaggning);
    edtAnlaggningName = made<QLineEdit>(tsAnlaggning, QStringLiteral("edtAnlaggningName"));
    cmbAnlaggTyp = made<QComboBox>(tsAnlaggning, QStringLiteral("cmbAnlaggTyp"));
    edtAnlaggAkt = made<QLineEdit>(tsAnlaggning, QStringLiteral("edtAnlaggAkt"));
    edtAnlaggDiam = made<QLineEdit>(tsAnlaggning, QStringLiteral("edtAnlaggDiam"));
    // The year and the diameter take digits only, so a minus sign cannot be typed; zero and
    // numbers too large are left for AnlaggningCheck.
    digits(edtAnlaggAkt);
    digits(edtAnlaggDiam);
    int row = rows(tsAnlaggning, grid,
                   {{QStringLiteral("Namn:"), edtAnlaggningName},
                    {QStringLiteral("Typ av anläggning:"), cmbAnlaggTyp},
                    {QStringLiteral("Aktualitetsår:"), edtAnlaggAkt},
                    {QStringLiteral("Diameter (m):"), edtAnlaggDiam}});
    pageFoot(tsAnlaggning, grid, row, QStringLiteral("Anlagg"), memoAnlaggBeskr, lvAnlaggDocs, panAnlaggDocButtons, btnAnlaggDocAdd,
             btnAnlaggDocDel, btnAnlaggAndra, btnAnlaggTaBort, btnAnlaggOk, btnAnlaggAngra);
    // Set by hand after pageFoot so that the object name has the member's spelling, with a capital
    // B where the route's button has "Tabort".
    btnAnlaggTaBort->setObjectName(QStringLiteral("btnAnlaggTaBort"));
  }
}

// Done in this body because the members and overrides of this class still exist here; once the
// base destructors run, neither can be reached.
TfrmRBPIS::~TfrmRBPIS() { digitToolHandOver(false); }

// The cast is unchecked and relies on the constructor having given the base a TzkRBPIS.
TzkRBPIS *TfrmRBPIS::zkRBPIS() const { return static_cast<TzkRBPIS *>(FzkEdit); }

// ---- preparing

std::vector<TzkFeature *> TfrmRBPIS::sameByRoutes() const {
  std::vector<TzkFeature *> out;
  // Without a selected sameby leder is null, and the loop condition tests that before the count,
  // so the result is empty.
  const TzkRBPISFlyttLeder *leder = FSameBySelected ? FSameBySelected->FlyttLeder() : nullptr;
  for (int l = 0; leder && l < leder->FlyttLedCount(); ++l) out.push_back(leder->FlyttLederGet(l));
  return out;
}

TGIS_LayerVector *TfrmRBPIS::stretchLayer() const { return FPlan->LayerFlyttStracka(); }

std::vector<TGIS_LayerVector *> TfrmRBPIS::planLayers() const {
  return {FPlan->LayerAnlaggning(), FPlan->LayerFlyttLed(), FPlan->LayerFlyttStracka(), FPlan->LayerAtgard()};
}

std::vector<std::pair<QString, TzkFeature *>> TfrmRBPIS::roots() const {
  std::vector<std::pair<QString, TzkFeature *>> list;
  for (int i = 0; i < FPlan->Count(); ++i) {
    TzkRBPISSameBy *sb = FPlan->SameByarGet(i);
    // The external id in front keeps the roots of different samebyar apart: a sameby with the id
    // 12 gives "12/Flyttleder" and "12/Fasta anläggningar".
    list.emplace_back(sb->ExtId() + QStringLiteral("/Flyttleder"), sb->FlyttLeder());
    list.emplace_back(sb->ExtId() + QStringLiteral("/Fasta anläggningar"), sb->Anlaggningar());
  }
  return list;
}

void TfrmRBPIS::firstSelection() {
  TzkRBPISSameBy *sb = ownSameByOrRoot();
  // The sameby's own node is selected when it has no existing route. Otherwise nothing is selected
  // here.
  if (sb && !sb->FlyttLeder()->FirstExistant()) SameBySelect(sb);
}

// ---- the tree

void TfrmRBPIS::TreeBuild() {
  // Clearing and filling the tree would otherwise fire currentItemChanged and run NodeShow on a
  // half-built tree. The blocker lasts to the end of the method. The old nodes are gone
  // afterwards, so a selection must be saved before this call and restored after it.
  const QSignalBlocker quiet(tvFlyttLed);
  tvFlyttLed->clear();
  auto *root = new QTreeWidgetItem(tvFlyttLed, {caption()});
  for (int i = 0; i < FPlan->Count(); ++i) {
    TzkRBPISSameBy *sb = FPlan->SameByarGet(i);
    auto *nBy = new QTreeWidgetItem(root, {sb->DisplayName()});
    // The root above gets neither an object nor this id, which is how NodeShow tells it from a
    // sameby node.
    nBy->setData(0, kRbSameByRole, sb->ExtId());
    QTreeWidgetItem *nLeder = nodeAdd(nBy, sb->FlyttLeder(), QStringLiteral("Flyttleder"));
    TzkRBPISAnlaggningar *anls = sb->Anlaggningar();
    QTreeWidgetItem *nAnls = nodeAdd(nBy, anls, QStringLiteral("Fasta anläggningar"));
    for (int a = 0; a < anls->AnlaggningCount(); ++a) {
      TzkRBPISAnlaggning *anl = anls->AnlaggningarGet(a);
      // A deleted facility can still be in the list, so it is passed over here.
      if (anl->Deleted()) continue;
      // A node needs a text; facilities without a type share the blank one.
      const QString typ = anl->Typ() && !anl->Typ()->Txt().isEmpty() ? anl->Typ()->Txt() : QStringLiteral(" ");
      QTreeWidgetItem *nTyp = nullptr;
      // The type node is found by its text among the nodes made so far, and the search stops at
      // the first hit. Facilities of the types A, B, A give a node A with two children and a node
      // B with one, in order of first appearance. Types with the same text share a node.
      for (int t = 0; t < nAnls->childCount() && !nTyp; ++t)
        if (nAnls->child(t)->text(0) == typ) nTyp = nAnls->child(t);
      // The type node gets the same object as the node above it, so selecting it shows the page of
      // the facilities as a whole.
      if (!nTyp) nTyp = nodeAdd(nAnls, anls, typ);
      nodeAdd(nTyp, anl);
    }
    TzkRBPISFlyttLeder *leder = sb->FlyttLeder();
    for (int l = 0; l < leder->FlyttLedCount(); ++l) routeNodeAdd(nLeder, leder->FlyttLederGet(l));
    nLeder->setExpanded(false);
    nAnls->setExpanded(false);
    nBy->setExpanded(true);
  }
  root->setExpanded(true);
}

void TfrmRBPIS::selectionClear() {
  selectionDrop();
  FFlyttLedSelected = nullptr;
  FAnlaggningSelected = nullptr;
}

void TfrmRBPIS::ControlsPrepare() {
  // The objects come from the selected node and from their own parents.
  selectionClear();
  // Read from the selection and not from the current item; with nothing selected the node is null
  // and no object is found.
  const QList<QTreeWidgetItem *> sel = tvFlyttLed->selectedItems();
  QTreeWidgetItem *node = sel.isEmpty() ? nullptr : sel.first();
  TzkFeature *obj = nodeObject(node);
  // The tests run from the deepest kind upwards, each passing its parent on to the next. A measure
  // therefore sets the measure, its stretch, its route and the sameby, while a route sets just the
  // route and the sameby. Another order would leave the parents unset.
  if (auto *a = dynamic_cast<TzkRBPISFlyttAtg *>(obj)) {
    FAtgSelected = a;
    obj = a->FlyttStracka();
  }
  if (auto *s = dynamic_cast<TzkRBPISFlyttStracka *>(obj)) {
    FStrackaSelected = s;
    obj = s->FlyttLed();
  }
  if (auto *l = dynamic_cast<TzkRBPISFlyttLed *>(obj)) {
    FFlyttLedSelected = l;
    FSameBySelected = l->SameBy();
  } else if (auto *f = dynamic_cast<TzkRBPISAnlaggning *>(obj)) {
    FAnlaggningSelected = f;
    FSameBySelected = f->SameBy();
  } else if (!obj) {
    // A node without an object is a sameby or the root; for the root this gives null.
    FSameBySelected = rbNodeSameBy(*FPlan, node);
  }

  const bool edit = !FbIsReadOnly;
  // bNy is the condition shared by the commands below. Those that work on an object also need that
  // object: a new stretch needs a route, a new measure a stretch. As a selected measure also sets
  // its stretch and route, the commands of those levels stay available with it.
  const bool bNy = controlsStart(sbButtonsNew);
  actFlyttLedNy->setEnabled(bNy);
  actAnlaggningNy->setEnabled(bNy);
  for (QWidget *w : std::initializer_list<QWidget *>{btnFlyttLedAndra, btnFlyttLedTabort}) w->setEnabled(bNy && FFlyttLedSelected);
  actFlyttStrackaNy->setEnabled(bNy && FFlyttLedSelected);
  for (QWidget *w : std::initializer_list<QWidget *>{btnStrackaAndra, btnStrackaTabort}) w->setEnabled(bNy && FStrackaSelected);
  actFlyttAtgNy->setEnabled(bNy && FStrackaSelected);
  for (QWidget *w : std::initializer_list<QWidget *>{btnAtgAndra, btnAtgTabort}) w->setEnabled(bNy && FAtgSelected);
  for (QWidget *w : std::initializer_list<QWidget *>{btnAnlaggAndra, btnAnlaggTaBort}) w->setEnabled(bNy && FAnlaggningSelected);

  const bool bLed = FEditMode == emFlyttLedNy || FEditMode == emFlyttLedEdit;
  // The element type is written out because the controls are of different classes, and a bare
  // braced list would have no common type to deduce.
  for (QWidget *w : std::initializer_list<QWidget *>{edtFlyttLedName, cmbFlyttLedTyp, edtFlyttledAkt, btnFlyttLedDocAdd,
                                                    btnFlyttLedDocDel, btnFlyttLedOk, btnFlyttLedAngra})
    w->setEnabled(bLed);
  // Read-only instead of disabled, so that a long description can still be scrolled and copied
  // while browsing.
  memoFlyttLedBeskr->setReadOnly(!bLed);
  panFlyttLedDocButtons->setVisible(edit);

  stretchPageEnable(FEditMode == emStrackaNy || FEditMode == emStrackaEdit, {cmbFlyttStrackaStatus});

  measurePageEnable(FEditMode == emAtgNy || FEditMode == emAtgEdit, edit);

  // Both facility modes open the same fields. The document buttons are enabled with them, but
  // their panel is hidden altogether in a read-only window.
  const bool bAnl = FEditMode == emAnlaggningNy || FEditMode == emAnlaggningEdit;
  for (QWidget *w : std::initializer_list<QWidget *>{edtAnlaggningName, edtAnlaggAkt, edtAnlaggDiam, cmbAnlaggTyp,
                                                    btnAnlaggDocAdd, btnAnlaggDocDel, btnAnlaggOk, btnAnlaggAngra})
    w->setEnabled(bAnl);
  memoAnlaggBeskr->setReadOnly(!bAnl);
  panAnlaggDocButtons->setVisible(edit);
}

// ---- pages

void TfrmRBPIS::pageAnlaggningShow(TzkRBPISAnlaggning *Anlaggning) {
  // Called with the selected object when browsing and with the edit copy during an edit. Null
  // gives the placeholder name, the first type and empty fields.
  edtAnlaggningName->setText(Anlaggning ? Anlaggning->Name() : QStringLiteral("<Namn ej angivet>"));
  cmbAnlaggTyp->setCurrentIndex(Anlaggning ? zkComboIndex(GetRBPISDefs()->AnlaggningTyper(), Anlaggning->Typ()) : 0);
  // A year of 0 is shown as an empty field, which rbYearRead turns back into 0, so an unset year
  // passes through an edit unchanged. A diameter of 0 is also shown empty, but AnlaggningCheck
  // then demands a value.
  edtAnlaggAkt->setText(Anlaggning ? rbPositiveText(Anlaggning->AktAr()) : QString());
  edtAnlaggDiam->setText(Anlaggning ? rbPositiveText(Anlaggning->Diam()) : QString());
  memoAnlaggBeskr->setPlainText(Anlaggning ? Anlaggning->Beskr() : QString());
  docsShow(Anlaggning, lvAnlaggDocs);
}

void TfrmRBPIS::pageFlyttLedShow(TzkRBPISFlyttLed *FlyttLed) {
  edtFlyttLedName->setText(FlyttLed ? FlyttLed->Name() : QStringLiteral("<Namn ej angivet>"));
  cmbFlyttLedTyp->setCurrentIndex(FlyttLed ? zkComboIndex(GetRBPISDefs()->FlyttLedTyper(), FlyttLed->Typ()) : 0);
  edtFlyttledAkt->setText(FlyttLed ? rbPositiveText(FlyttLed->AktAr()) : QString());
  memoFlyttLedBeskr->setPlainText(FlyttLed ? FlyttLed->Beskr() : QString());
  // The length is shown in a label and is never read back into the route.
  lblFlyttLedLangdKM->setText(FlyttLed ? FlyttLed->LengthText() : QStringLiteral("<>"));
  docsShow(FlyttLed, lvFlyttLedDocs);
}

void TfrmRBPIS::pageStrackaShow(TzkRBPISFlyttStracka *Stracka) {
  edtStrackaName->setText(Stracka ? Stracka->Name() : QString());
  // A width of 0 is shown as 0, unlike the year and the diameter, which go blank.
  edtStrackaBredd->setText(Stracka ? QString::number(Stracka->Bredd()) : QString());
  cmbFlyttStrackaStatus->setCurrentIndex(Stracka ? zkComboIndex(GetRBPISDefs()->FlyttLedStatusar(), Stracka->Status()) : 0);
  memoStrackaBeskr->setPlainText(Stracka ? Stracka->Beskr() : QString());
  lblFlyttStrackaLangd->setText(Stracka ? Stracka->LengthText() : QStringLiteral("<>"));
  docsShow(Stracka, lvStrackaDocs);
}

TzkFeature *TfrmRBPIS::deepestSelected() const {
  // The order matters: with a measure selected its stretch and route are set too, so the deepest
  // must be tested first. The result is null when nothing below the sameby is selected.
  if (FAtgSelected) return FAtgSelected;
  if (FStrackaSelected) return FStrackaSelected;
  if (FFlyttLedSelected) return FFlyttLedSelected;
  return FAnlaggningSelected;
}

void TfrmRBPIS::NodeShow(QTreeWidgetItem *Node) {
  pagesShow([this] {
    pageAnlaggningShow(FAnlaggningSelected);
    pageFlyttLedShow(FFlyttLedSelected);
  });
  // The sameby is looked up only for a node without an object, so the sameby's row in the table
  // below and the rows for objects can never both hold.
  TzkFeature *obj = nodeObject(Node);
  TzkRBPISSameBy *sb = obj ? nullptr : rbNodeSameBy(*FPlan, Node);
  // Each row has its test, the page and what the caption gets after the module's name. The second
  // argument is false for the root, which has neither object nor sameby.
  nodePageShow(Node, obj || rbNodeSameBy(*FPlan, Node), tsRBPIS,
               {{sb != nullptr, tsSameBy, sb ? QStringLiteral(": ") + sb->DisplayName() : QString()},
                {dynamic_cast<TzkRBPISAnlaggningar *>(obj) != nullptr, tsAnlaggningar, QStringLiteral(": Fasta anläggningar")},
                {dynamic_cast<TzkRBPISAnlaggning *>(obj) != nullptr, tsAnlaggning, QStringLiteral(": Fast anläggning")},
                {dynamic_cast<TzkRBPISFlyttLeder *>(obj) != nullptr, tsFlyttleder, QStringLiteral(": Flyttleder")},
                {dynamic_cast<TzkRBPISFlyttLed *>(obj) != nullptr, tsFlyttLed, QStringLiteral(": Flyttled")},
                {dynamic_cast<TzkRBPISFlyttStracka *>(obj) != nullptr, tsFlyttStracka, QStringLiteral(": Delsträcka")},
                {dynamic_cast<TzkRBPISFlyttAtg *>(obj) != nullptr, tsFlyttAtgard, QStringLiteral(": Åtgärd")}},
               {{tsAnlaggning, FAnlaggningSelected, lvAnlaggDocs},
                {tsFlyttLed, FFlyttLedSelected, lvFlyttLedDocs},
                {tsFlyttStracka, FStrackaSelected, lvStrackaDocs}});
  // The old marks are cleared before selectionHighlight below, which would otherwise have its new
  // mark removed. The facility layer is treated apart: it is cleared here only when a facility
  // with a shape is selected.
  for (TGIS_LayerVector *lay : {FPlan->LayerFlyttLed(), FPlan->LayerFlyttStracka(), FPlan->LayerAtgard()})
    if (lay) lay->DeselectAll();
  if (FAnlaggningSelected && shapeOf(FAnlaggningSelected) && FPlan->LayerAnlaggning()) FPlan->LayerAnlaggning()->DeselectAll();
  selectionHighlight(FFlyttLedSelected ? QStringLiteral("Flyttled: ") : QStringLiteral("Fast anläggning: "));
}

QWidget *TfrmRBPIS::editPage() const {
  // Editing a facility keeps the node's caption.
  if (FEditMode == emFlyttLedNy || FEditMode == emFlyttLedEdit) return tsFlyttLed;
  if (FEditMode == emStrackaNy || FEditMode == emStrackaEdit) return tsFlyttStracka;
  // Null for browsing and for the two facility modes.
  return FEditMode == emAtgNy || FEditMode == emAtgEdit ? tsFlyttAtgard : nullptr;
}

void TfrmRBPIS::SameBySelect(TzkRBPISSameBy *SameBy) {
  // The test of SameBy is needed: rbNodeSameBy gives null for nodes of other kinds, so a null
  // SameBy would match the root at once.
  for (QTreeWidgetItemIterator it(tvFlyttLed); SameBy && *it; ++it) {
    if (rbNodeSameBy(*FPlan, *it) != SameBy) continue;
    tvFlyttLed->setCurrentItem(*it);
    // Called directly because setCurrentItem sends no signal when the node is already the current
    // one, and the handler ignores it during an edit. When the signal does come, the node is
    // merely shown twice.
    NodeShow(*it);
    return;
  }
}

void TfrmRBPIS::SelectFromShape(TGIS_Shape *Shape) {
  const TGIS_LayerVector *lay = Shape ? Shape->Layer() : nullptr;
  if (!lay) return;
  const TGIS_Uid uid = Shape->Uid();
  // The id alone does not say which kind of object was hit, so the layer's class decides where to
  // look for it.
  const bool bAnl = dynamic_cast<const TzkRBPISLayerAnlaggning *>(lay);
  const bool bLed = dynamic_cast<const TzkRBPISLayerFlyttLed *>(lay);
  const bool bStracka = dynamic_cast<const TzkRBPISLayerFlyttStracka *>(lay);
  const bool bAtg = dynamic_cast<const TzkRBPISLayerFlyttAtgard *>(lay);
  std::vector<TzkFeature *> routes;
  for (int i = 0; i < FPlan->Count(); ++i) {
    TzkRBPISSameBy *sb = FPlan->SameByarGet(i);
    // For shapes of other layers bAnl ends this loop at once. A facility found is selected and the
    // search ends there.
    for (int a = 0; bAnl && a < sb->Anlaggningar()->AnlaggningCount(); ++a)
      if (sb->Anlaggningar()->AnlaggningarGet(a)->UId() == uid) return FeatureSelect(sb->Anlaggningar()->AnlaggningarGet(a));
    for (int l = 0; l < sb->FlyttLeder()->FlyttLedCount(); ++l) routes.push_back(sb->FlyttLeder()->FlyttLederGet(l));
  }
  // The number is the level to search below the collected routes: 0 the routes themselves, 1 their
  // stretches, 2 their measures. It is -1 for a facility that was not found and for a layer of
  // another kind.
  routesSelectFromShape(routes, bLed ? 0 : bStracka ? 1 : bAtg ? 2 : -1, uid);
}

// ---- selection kept over a rebuild

void TfrmRBPIS::SelectionSave() {
  selectionKeep();
  // Ids are kept because a rebuild may replace the objects and leave pointers to them invalid. -1
  // stands for no selection, and SelectionRestore takes 0 and up as an id.
  FiSelectedFlyttLed = FFlyttLedSelected ? FFlyttLedSelected->UId() : -1;
  FiSelectedAnlaggning = FAnlaggningSelected ? FAnlaggningSelected->UId() : -1;
}

void TfrmRBPIS::SelectionRestore() {
  selectionClear();
  // Without a kept sameby there is nothing to look in, and the selection stays cleared.
  if (FsSelectedSameBy.isEmpty()) return;
  TzkRBPISSameBy *sb = sameByFind(FsSelectedSameBy);
  TzkFeature *found = nullptr;
  // ControlsPrepare never sets both a facility and a route, so at most one of the ids is valid.
  // With neither, the sameby's own node is selected. When the kept object is gone, found stays
  // null and there is no step up to the sameby.
  if (sb && FiSelectedAnlaggning >= 0) {
    found = sb->Anlaggningar()->FindAnlaggning(FiSelectedAnlaggning);
  } else if (sb && FiSelectedFlyttLed >= 0) {
    // The route is only the way in: keptBelow returns what is to be selected, starting from it.
    if (TzkRBPISFlyttLed *led = sb->FlyttLeder()->FindFlyttLed(FiSelectedFlyttLed)) found = keptBelow(led);
  } else if (sb) {
    return SameBySelect(sb);
  }
  selectionShow(found);
}

// ---- closing

void TfrmRBPIS::belowSameByClear() {
  FFlyttLedSelected = nullptr;
  FAnlaggningSelected = nullptr;
  belowRouteDrop();
  // Set directly and not through SetEditMode, which would run browseAgain and fill the pages again
  // in the middle of the clearing.
  FEditMode = emNone;
}

bool TfrmRBPIS::isSameByNode(const QTreeWidgetItem *Node) const { return rbNodeSameBy(*FPlan, Node) != nullptr; }

// ---- editing

void TfrmRBPIS::SetEditMode(TzkRBPISEditMode Value) {
  // Stored first, since ControlsPrepare and editPage go by it. Leaving an edit fills the pages
  // from the selected objects again. The last branch takes the stretch and measure modes and
  // passes whether it is a stretch and whether it is new: emStrackaEdit gives true and false,
  // emAtgNy false and true.
  FEditMode = Value;
  if (Value == emNone)
    browseAgain([this] {
      pageAnlaggningShow(FAnlaggningSelected);
      pageFlyttLedShow(FFlyttLedSelected);
      stretchMeasurePagesShow();
    });
  else if (Value == emFlyttLedNy || Value == emFlyttLedEdit)
    routeDigit(Value == emFlyttLedNy);
  else if (Value == emAnlaggningNy || Value == emAnlaggningEdit)
    pointDigit(FPlan->LayerAnlaggning(), Value == emAnlaggningNy, FAnlaggningSelected);
  else
    drawnDigit(Value == emStrackaNy || Value == emStrackaEdit, Value == emStrackaNy || Value == emAtgNy);
}

void TfrmRBPIS::actFlyttLedNyExecute() {
  if (!commandReady(actFlyttLedNy)) return;
  // The mode switch and the page fill are passed as functions, so routeNewStart sets their order.
  // The page shows the copy, not a selected route. Without a selected sameby the parent passed is
  // null.
  routeNewStart(FFlyttLedEdit.get(), FSameBySelected ? FSameBySelected->FlyttLeder() : nullptr, tsFlyttLed,
                [this] { SetEditMode(emFlyttLedNy); }, edtFlyttLedName, [this] { pageFlyttLedShow(FFlyttLedEdit.get()); });
}

void TfrmRBPIS::btnFlyttLedAndraClick() {
  if (!commandReady(btnFlyttLedAndra, kRbNoFlyttLed)) return;
  // The page is filled from the copy, so what the user changes leaves the selected route alone
  // until it is confirmed.
  routeEditStart(FFlyttLedEdit.get(), FFlyttLedSelected, [this] { SetEditMode(emFlyttLedEdit); },
                 edtFlyttLedName, [this] { pageFlyttLedShow(FFlyttLedEdit.get()); });
}

void TfrmRBPIS::btnFlyttLedTabortClick() {
  if (!commandReady(btnFlyttLedTabort)) return;
  // ControlsPrepare enables the button only with a route selected, which this call depends on. No
  // object is named to be shown next, unlike for a facility.
  deletedShow(FPlan->DelFlyttLed(FFlyttLedSelected, FDocs.get()), nullptr);
}

template <class T, class List>
bool TfrmRBPIS::namedCheck(T *Copy, QLineEdit *Name, const QString &sNoName, QLineEdit *Akt, const List *Typer, QComboBox *Typ,
                           const QString &sNoTyp) {
  // Shared by routes and facilities. The fields are tested in order and the first failure ends the
  // check with its message and control. Values already accepted are then in Copy, which does no
  // harm because Copy is not the plan's object: a good name with the year "98" leaves the name
  // set.
  const QString name = Name->text().trimmed();
  if (name.isEmpty()) return failed(sNoName, Name);
  Copy->SetName(name);
  int year = 0;
  if (!rbYearRead(Akt->text(), year)) return failed(QStringLiteral("Aktualitet anges som ett årtal med fyra siffror"), Akt);
  // An empty year arrives here as 0 and is accepted, while the name and the type are required.
  Copy->SetAktAr(year);
  // Typer must be the list that the combo was filled from, as the entry is found by the chosen
  // row.
  auto *typ = zkComboItem(Typer, Typ);
  if (!typ) return failed(sNoTyp, Typ);
  Copy->SetTyp(typ);
  return true;
}

bool TfrmRBPIS::FlyttLedCheck() {
  TzkRBPISFlyttLed *copy = FFlyttLedEdit.get();
  // The description is read only when the name, year and type have passed.
  return namedCheck(copy, edtFlyttLedName, QStringLiteral("Namn för flyttleden måste anges"), edtFlyttledAkt,
                    GetRBPISDefs()->FlyttLedTyper(), cmbFlyttLedTyp, QStringLiteral("Typ av flyttled måste anges")) &&
         beskrCheck(memoFlyttLedBeskr, copy);
}

void TfrmRBPIS::btnFlyttLedOkClick() {
  if (!commandReady(btnFlyttLedOk) || !FlyttLedCheck()) return;
  // The page function reads the selection when it runs, so it shows the route selected by then and
  // not the copy.
  routeConfirm(FFlyttLedEdit.get(), FFlyttLedSelected, [this] { pageFlyttLedShow(FFlyttLedSelected); },
               QStringLiteral("Ny flyttled skapad"), QStringLiteral("Aktuell flyttled ändrad"));
}

void TfrmRBPIS::actFlyttStrackaNyExecute() {
  if (!commandReady(actFlyttStrackaNy, kRbNoFlyttLed)) return;
  childNewStart(FStrackaEdit.get(), FFlyttLedSelected, [this] { SetEditMode(emStrackaNy); });
  ShowInfo(QString());
}

bool TfrmRBPIS::StrackaCheck() {
  TzkRBPISFlyttStracka *copy = FStrackaEdit.get();
  QString name;
  // This and the width below end the check without a message from here, unlike the status, which
  // reports its own.
  if (!stretchNameRead(name)) return false;
  copy->SetName(name);
  int bredd = 0;
  if (!stretchWidthRead(bredd)) return false;
  copy->SetBredd(bredd);
  auto *status = zkComboItem(GetRBPISDefs()->FlyttLedStatusar(), cmbFlyttStrackaStatus);
  if (!status) return failed(QStringLiteral("Flyttsträcka status måste anges"), cmbFlyttStrackaStatus);
  copy->SetStatus(status);
  return beskrCheck(memoStrackaBeskr, copy);
}

void TfrmRBPIS::actFlyttAtgNyExecute() {
  if (!commandReady(actFlyttAtgNy, kRbNoStracka)) return;
  measureNew();
}

void TfrmRBPIS::actAnlaggningNyExecute() {
  if (!commandReady(actAnlaggningNy)) return;
  // Taken before the mode switch, so the facility goes to the sameby selected at the click even if
  // the switch changes the selection.
  TzkRBPISSameBy *sb = FSameBySelected;
  SetEditMode(emAnlaggningNy);
  // The copy may still hold the values of an earlier edit. The parent is set after the reset so
  // that the reset cannot undo it.
  FAnlaggningEdit->Reset();
  FAnlaggningEdit->SetParent(sb ? sb->Anlaggningar() : nullptr);
  // Comes after the switch because the enabling of the fields depends on FEditMode.
  ControlsPrepare();
  ShowInfo(QString());
}

void TfrmRBPIS::btnAnlaggAndraClick() {
  if (!commandReady(btnAnlaggAndra, kRbNoAnlaggning)) return;
  childEditStart(FAnlaggningEdit.get(), FAnlaggningSelected, [this] { SetEditMode(emAnlaggningEdit); });
}

void TfrmRBPIS::btnAnlaggTaBortClick() {
  if (!commandReady(btnAnlaggTaBort)) return;
  TzkRBPISAnlaggningar *anls = FAnlaggningSelected->Anlaggningar();
  // Found before the deletion, while the facility still has its place in the list.
  TzkFeature *next = anls ? anls->SelectedPostDeletion(FAnlaggningSelected) : nullptr;
  deletedShow(FPlan->DelAnlaggning(FAnlaggningSelected, FDocs.get()), next);
}

bool TfrmRBPIS::AnlaggningCheck() {
  TzkRBPISAnlaggning *copy = FAnlaggningEdit.get();
  if (!namedCheck(copy, edtAnlaggningName, QStringLiteral("Namn för fast anläggning måste anges"), edtAnlaggAkt,
                  GetRBPISDefs()->AnlaggningTyper(), cmbAnlaggTyp, QStringLiteral("Typ av fast anläggning måste anges")))
    return false;
  const QString diamText = edtAnlaggDiam->text().trimmed();
  if (diamText.isEmpty()) return failed(QStringLiteral("Anläggningens ungefärliga diameter måste anges"), edtAnlaggDiam);
  bool ok = false;
  // Digits alone are not enough: 99999999999 gets past the field's validator but does not fit an
  // int, so ok is false. 0 is refused as well, since the page shows it as an empty field.
  const int diam = diamText.toInt(&ok);
  if (!ok || diam <= 0) return failed(QStringLiteral("Felaktig ungefärlig diameter för anläggningen angiven"), edtAnlaggDiam);
  copy->SetDiam(diam);
  return beskrCheck(memoAnlaggBeskr, copy);
}

void TfrmRBPIS::btnAnlaggOkClick() {
  if (!commandReady(btnAnlaggOk) || !AnlaggningCheck()) return;
  // The mode and the selection are read before drawnOk, as confirming may change both. The
  // functions below capture these locals by value and so keep what held at the click.
  const bool bNew = FEditMode == emAnlaggningNy;
  TzkRBPISAnlaggning *copy = FAnlaggningEdit.get();
  TzkRBPISAnlaggning *changed = FAnlaggningSelected;
  // A new facility is shown as the tree has it, a changed one from the copy.
  drawnOk(copy, bNew, nullptr, [=, this] { return FPlan->AddNewAnlaggning(copy); },
          [=, this] { return FPlan->ChangeAnlaggning(copy); },
          [=]() -> TzkFeature * {
            // A changed facility is the object selected at the click. A new one is looked up by
            // the copy's id in the copy's parent list, so this is right only after
            // AddNewAnlaggning has run. A copy without a parent gives null.
            if (!bNew) return changed;
            TzkRBPISAnlaggningar *anls = copy->Anlaggningar();
            return anls ? anls->FindAnlaggning(copy->UId()) : nullptr;
          },
          [=, this] { pageAnlaggningShow(bNew ? FAnlaggningSelected : copy); }, QStringLiteral("Ny fast anläggning skapad"),
          QStringLiteral("Aktuell fast anläggning ändrad"));
}

// ---- the digitising page

void TfrmRBPIS::panFinishSketchClick() {
  // The drawing is done and the fields come next: a new and a changed object share the page,
  // filled from the edit copy, with the first field to be given focus. The route modes and emNone
  // have no sketch to finish here and fall through to the default, which does nothing.
  switch (FEditMode) {
    case emStrackaNy:
    case emStrackaEdit:
      return sketchDone(tsFlyttStracka, QStringLiteral("Ange uppgifter för aktuell delsträcka"),
                        [this] { pageStrackaShow(FStrackaEdit.get()); }, edtStrackaName);
    case emAtgNy:
    case emAtgEdit:
      return sketchDone(tsFlyttAtgard, QStringLiteral("Ange uppgifter för aktuell åtgärd"), [this] { pageAtgShow(FAtgEdit.get()); },
                        cmbAtgAtgKod);
    case emAnlaggningNy:
    case emAnlaggningEdit:
      return sketchDone(tsAnlaggning, QStringLiteral("Ange uppgifter för aktuell fast anläggning"),
                        [this] { pageAnlaggningShow(FAnlaggningEdit.get()); }, edtAnlaggningName);
    default: return;
  }
}
