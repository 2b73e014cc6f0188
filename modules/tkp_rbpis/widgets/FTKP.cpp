/*
 * Builds the plan window's pages and keeps tree, pages and commands in step with each other.
 * ControlsPrepare turns the tree's selection into pointers, one per level, and NodeShow and the
 * commands work from those pointers, so it has to run after the selection changes. Editing goes
 * through working copies: a command sets the edit mode, the page's check method writes the
 * validated fields into the copy, and confirming passes the copy on to the shared base class. The
 * edit mode also decides which page accepts input.
 */
#include "modules/tkp_rbpis/widgets/FTKP.h"

#include "core/widgets/zkDefsWindows.h"
#include "core/widgets/zkShapeForm.h"
#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "core/zkMessages.h"
#include "plan/zkRBPDefs.h"
#include "editing/widgets/zkDigit.h"
#include "editing/widgets/zkFeatureDocsView.h"
#include "editing/widgets/zkGISCursor.h"
#include "editing/zkEditHistory.h"
#include "editing/zkFeatureDocs.h"
#include "editing/zkSplashScope.h"
#include "kit/GisCS.h"
#include "kit/formats/GisLayerPixel.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"
#include "modules/tkp_rbpis/widgets/zkPlanModuleForm.h"
#include "modules/tkp_rbpis/widgets/FTKPImpExp.h"
#include "modules/tkp_rbpis/widgets/zkTKP.h"
#include "modules/tkp_rbpis/zkTKPCodes.h"
#include "modules/tkp_rbpis/zkTKPDB.h"
#include "modules/tkp_rbpis/zkTKPDefs.h"
#include "modules/tkp_rbpis/zkTKPLayer.h"
#include "modules/tkp_rbpis/zkTKPPlan.h"
#include "modules/tkp_rbpis/zkTKPReport.h"
#include "plan/widgets/FEdit.h"
#include "plan/zkSameByar.h"
#include "platform/Questions.h"
#include "platform/Registry.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHideEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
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

namespace {

// A balloon hint "title|text|image" as the tool tip shows it.
QString hintText(const QString &sHint) {
  // A text without a bar is returned as it is. "Low|Few tracks|1" becomes a bold "Low" with "Few
  // tracks" on the line below, and the third part is dropped. Both parts are escaped because the
  // result is rich text, where a "<" would otherwise start a tag.
  const QStringList parts = sHint.split(QLatin1Char('|'));
  if (parts.size() < 2) return sHint;
  return QStringLiteral("<b>%1</b><br>%2").arg(parts[0].toHtmlEscaped(), parts[1].toHtmlEscaped());
}

}  // namespace

// ---- creation

bool TzkTKPModule::ImpExpShow(QWidget *Owner, TzkTKPPlan *Plan, TzkTKPSameBy *ExportBy, bool bMine) {
  return zkTKPImpExpShow(Owner, Plan, ExportBy, bMine ? imImportMyTKP : imImportOtherTKP);
}

bool TzkTKPModule::ReportShow(TzkTKPSameBy *By) { return TfrmTKPReport::ShowReport(By); }

TGIS_LayerVector *TzkTKPModule::Stretches(TzkTKPLayer *Set) { return Set->layStracka(); }

std::vector<TGIS_LayerVector *> TzkTKPModule::EditLayers(TzkTKPLayer *Set) { return {Set->layAtgard(), Set->layStracka()}; }

TzkTKPBasLed *TzkTKPModule::RouteFound(const TzkTKPBasLed *BasLed) {
  // The copy is another object than the plan's route, so the route is looked up by uid below the
  // copy's parent. The copy must therefore have its parent set; without one, or with a parent of
  // another type, the cast gives null and so does the method.
  auto *sb = dynamic_cast<TzkTKPSameBy *>(BasLed->Parent());
  return sb ? sb->FindBasLed(BasLed->UId()) : nullptr;
}

const TzkTKPAtgDefs *TzkTKPModule::AtgDefs() { return GetTKPDefs()->AtgDefs(); }

// The order of the steps matters: the pages must exist before texts and lists are put into them,
// and the working copy must exist before the signals that write to it are connected.
TfrmTKP::TfrmTKP(QWidget *Owner) : TfrmPlanModuleOf(Owner, new TzkTKP) {
  setObjectName(QStringLiteral("frmTKP"));
  resize(560, 438);
  buildPlanPage();
  windowFinish(tsBasLed);
  hdrTKP->setText(caption());
  lblTKP->setText(QStringLiteral("Planen avser den körning som är undantagen från terrängkörningsförbudet på barmark enligt "
                                 "Terrängkörningsförordningens 1 § punkt 4.") +
                  // Two line breaks: the label shows a carriage return as a space.
                  QStringLiteral("\n\n") +
                  QStringLiteral("Samebyn äger och ansvarar för de anläggningar som tas fram med statliga medel och som "
                                 "redovisas i denna plan."));
  hdrBasleder->setText(QStringLiteral("Basleder"));
  lblBasleder->setText(QStringLiteral("Planen beskriver i stora drag samebyns färd inom åretruntmarkerna. Dessa färdstråk är "
                                      "inte markerade i terrängen och kommer fortsättningsvis att benämnas ”basled” i "
                                      "samebyns terrängkörningsplan."));

  // 6.
  TzkTKPDefs *defs = GetTKPDefs();
  // The lists are filled before the priority combos are connected further down, so the index
  // changes caused by filling do not reach prioChanged.
  zkComboFill(cmbSyfte, defs->Syften());
  zkComboFill(cmbBasLedSasong, defs->Sasonger());
  zkComboFill(cmbStrackaSasong, defs->Sasonger());
  zkComboFill(cmbPrio1, defs->Prio1s());
  zkComboFill(cmbPrio2, defs->Prio2s());
  zkComboFill(cmbPrio3, defs->Prio3s());
  zkComboFill(cmbHydrologi, defs->Hydrologier());
  zkComboFill(cmbAtgAtgKod, defs->AtgDefs());
  // Item 0 of a priority list has no button: button 1 takes its hint from item 1 and button 3 from
  // item 3. The bound guards shorter lists, so with three items, 0 to 2, the third button gets no
  // hint.
  const TzkTKPBasLedPrios *prios[3] = {defs->Prio1s(), defs->Prio2s(), defs->Prio3s()};
  for (int n = 0; n < 3; ++n)
    for (int m = 0; m < 3; ++m)
      if (prios[n] && m + 1 < prios[n]->Count()) btnPrio[n][m]->setToolTip(hintText(prios[n]->ItemsGet(m + 1)->TxtHint()));

  // 7.
  moduleStart(defs->DB());
  docsConnect(lvBasLedDocs, btnBasLedDocAdd, btnBasLedDocDel);
  connect(btnBasLedNy, &QPushButton::clicked, this, &TfrmTKP::btnBasLedNyClick);
  connect(btnBasLedAndra, &QPushButton::clicked, this, &TfrmTKP::btnBasLedAndraClick);
  connect(btnBasLedOk, &QPushButton::clicked, this, &TfrmTKP::btnBasLedOkClick);
  connect(btnBasLedTabort, &QPushButton::clicked, this, &TfrmTKP::btnBasLedTabortClick);
  // Cancelling fills the page from the selected route again. What was typed or chosen went into
  // FBasLedEdit at most, so the selected route still has its stored values.
  pageAngraConnect(btnBasLedAngra, [this] { pageBasLedShow(FBasLedSelected); });
  connect(btnStrackaNy, &QPushButton::clicked, this, &TfrmTKP::btnStrackaNyClick);
  connect(btnAtgNy, &QPushButton::clicked, this, &TfrmTKP::btnAtgNyClick);
  // One working copy serves every route edit of this window. prioChanged and BasLedCheck use it
  // without a null test, so it must be created before an edit can begin.
  FBasLedEdit = TzkFeature::Create<TzkTKPBasLed>();
  QComboBox *prioCombos[3] = {cmbPrio1, cmbPrio2, cmbPrio3};
  for (int n = 0; n < 3; ++n) {
    // The number n is captured by value because the loop variable is gone when the signal fires;
    // it tells prioChanged which of the three priorities moved.
    connect(prioCombos[n], qOverload<int>(&QComboBox::currentIndexChanged), this, [this, n] { prioChanged(n); });
    for (int m = 0; m < 3; ++m)
      connect(btnPrio[n][m], &QToolButton::clicked, this, [this, cmb = prioCombos[n], n, m] {
        // Setting the index fires prioChanged, which stores the level in the copy. Pressing the
        // button of the level already chosen changes no index and fires nothing, so the buttons
        // have to be set again below in either case.
        if (FbInEdit) cmb->setCurrentIndex(m + 1);
        // A press toggles the button: the combo's level is shown again, outside an edit the
        // stored one.
        prioButtonsShow(n, FbInEdit || FBasLedSelected ? cmb->currentIndex() : 0);
      });
  }

  filtersInstall();
}

void TfrmTKP::buildPlanPage() {
  // Only creates and places the widgets. The constructor fills the combos and texts afterwards, so
  // nothing here may depend on their contents.
  auto *split = new QSplitter(Qt::Horizontal, tsPlan);
  // Left: the tree between its two button panels.
  QVBoxLayout *colLeft = treeColumn(split, tvBasLed, QStringLiteral("tvBasLed"));
  QWidget *left = colLeft->parentWidget();
  panButtonsNew = made<QWidget>(left, QStringLiteral("panButtonsNew"));
  auto *rowNew = new QHBoxLayout(panButtonsNew);
  rowNew->setContentsMargins(0, 0, 0, 0);
  btnBasLedNy = made<QPushButton>(panButtonsNew, QStringLiteral("btnBasLedNy"), QStringLiteral("Basled"),
                                  QStringLiteral("Skapa en ny basled"));
  btnStrackaNy = made<QPushButton>(panButtonsNew, QStringLiteral("btnStrackaNy"), QStringLiteral("Del str"),
                                   QStringLiteral("Skapa en ny delsträcka"));
  btnAtgNy = made<QPushButton>(panButtonsNew, QStringLiteral("btnAtgNy"), QStringLiteral("Åtgärd"),
                               QStringLiteral("Skapa en ny åtgärdssträcka"));
  for (QPushButton *b : {btnBasLedNy, btnStrackaNy, btnAtgNy}) rowNew->addWidget(b);
  colLeft->addWidget(panButtonsNew);

  // Right: one page per kind of object.
  pagesMake(split, colLeft,
            {{&tsTKP, "tsTKP"}, {&tsSameBy, "tsSameBy"}, {&tsBasLed, "tsBasLed"}, {&tsStracka, "tsStracka"}, {&tsAtgard, "tsAtgard"}});
  modulePageBuild(tsTKP, {{&hdrTKP, "hdrTKP", &lblTKP, "lblTKP"}, {&hdrBasleder, "hdrBasleder", &lblBasleder, "lblBasleder"}});
  {  // a base route
    auto *grid = new QGridLayout(tsBasLed);
    edtBasLedName = made<QLineEdit>(tsBasLed, QStringLiteral("edtBasLedName"));
    cmbSyfte = made<QComboBox>(tsBasLed, QStringLiteral("cmbSyfte"));
    cmbBasLedSasong = made<QComboBox>(tsBasLed, QStringLiteral("cmbBasLedSasong"));
    grid->addWidget(label(tsBasLed, QStringLiteral("Namn:")), 0, 0);
    grid->addWidget(edtBasLedName, 0, 1, 1, 2);
    grid->addWidget(label(tsBasLed, QStringLiteral("Syfte:")), 1, 0);
    grid->addWidget(cmbSyfte, 1, 1, 1, 2);
    grid->addWidget(label(tsBasLed, QStringLiteral("Säsong:")), 2, 0);
    grid->addWidget(cmbBasLedSasong, 2, 1, 1, 2);
    const QString prioTexts[3] = {QStringLiteral("Användning / belastning:"), QStringLiteral("Känslighet, natur och miljö:"),
                                  QStringLiteral("Förekomst av skador:")};
    // These are the addresses of the members, not their values: the combos do not exist yet and
    // are stored through the pointers inside the loop.
    QComboBox **prioCombos[3] = {&cmbPrio1, &cmbPrio2, &cmbPrio3};
    for (int n = 0; n < 3; ++n) {
      *prioCombos[n] = made<QComboBox>(tsBasLed, QStringLiteral("cmbPrio%1").arg(n + 1));
      auto *rowPrio = new QHBoxLayout;
      rowPrio->addWidget(*prioCombos[n], 1);
      for (int m = 0; m < 3; ++m) {
        // Name and text count from 1 while the array counts from 0: btnPrio[0][2] is named
        // "btnPrio13" and shows "3".
        btnPrio[n][m] = made<QToolButton>(tsBasLed, QStringLiteral("btnPrio%1%2").arg(n + 1).arg(m + 1), QString::number(m + 1));
        // The buttons are checkable so that the chosen level can stay pressed. They are in no
        // exclusive group, so prioButtonsShow and pageBasLedShow have to release the other two.
        btnPrio[n][m]->setCheckable(true);
        rowPrio->addWidget(btnPrio[n][m]);
      }
      // Rows 0 to 2 hold name, purpose and season, so the three priorities land on rows 3, 4 and 5
      // and the sum on row 6.
      grid->addWidget(label(tsBasLed, prioTexts[n]), 3 + n, 0);
      grid->addLayout(rowPrio, 3 + n, 1, 1, 2);
    }
    lblPrio = made<QLabel>(tsBasLed, QStringLiteral("lblPrio"));
    // A label does not paint its own background by default; without this the colour that prioShow
    // puts in the palette would not be seen.
    lblPrio->setAutoFillBackground(true);
    lblPrio->setAlignment(Qt::AlignCenter);
    lblBasLedLangdKM = made<QLabel>(tsBasLed, QStringLiteral("lblBasLedLangdKM"));
    grid->addWidget(label(tsBasLed, QStringLiteral("Prioritet:")), 6, 0);
    grid->addWidget(lblPrio, 6, 1);
    grid->addWidget(lblBasLedLangdKM, 6, 2);
    // Row 7 is the first one free after the rows above. A field added to this page moves this
    // number as well.
    pageFoot(tsBasLed, grid, 7, QStringLiteral("BasLed"), memoBasLedBeskr, lvBasLedDocs, panBasLedDocButtons, btnBasLedDocAdd,
             btnBasLedDocDel, btnBasLedAndra, btnBasLedTabort, btnBasLedOk, btnBasLedAngra);
  }
  {  // a sub-stretch
    auto *grid = new QGridLayout(tsStracka);
    edtStrackaName = made<QLineEdit>(tsStracka, QStringLiteral("edtStrackaName"));
    cmbStrackaSasong = made<QComboBox>(tsStracka, QStringLiteral("cmbStrackaSasong"));
    edtStrackaBredd = made<QLineEdit>(tsStracka, QStringLiteral("edtStrackaBredd"));
    cmbHydrologi = made<QComboBox>(tsStracka, QStringLiteral("cmbHydrologi"));
    lblStrackaLangdKM = made<QLabel>(tsStracka, QStringLiteral("lblStrackaLangdKM"));
    int row = 0;
    const std::pair<QString, QWidget *> fields[] = {{QStringLiteral("Namn:"), edtStrackaName},
                                                    {QStringLiteral("Säsong:"), cmbStrackaSasong},
                                                    {QStringLiteral("Bredd (m):"), edtStrackaBredd},
                                                    {QStringLiteral("Hydrologi:"), cmbHydrologi}};
    // The row is advanced only by the second call, so a label and its field share a row. After the
    // four fields row is 4, the length label takes that row, and the page's tail starts at 5.
    for (const auto &[text, w] : fields) {
      grid->addWidget(label(tsStracka, text), row, 0);
      grid->addWidget(w, row++, 1, 1, 2);
    }
    grid->addWidget(lblStrackaLangdKM, row++, 1, 1, 2);
    stretchPageTail(tsStracka, grid, row);
  }
  measurePageBuild(tsAtgard);

  planPageLayout(split);
}

// In this body virtual calls still reach the overrides of this class and its working copy still
// exists. Once the base destructor runs, neither is true any more.
TfrmTKP::~TfrmTKP() { digitToolHandOver(false); }

// The unchecked cast relies on the constructor, which hands the base a new TzkTKP; another type
// passed there would make this cast invalid.
TzkTKP *TfrmTKP::zkTKP() const { return static_cast<TzkTKP *>(FzkEdit); }

// ---- preparing

TzkFeature *TfrmTKP::deepestSelected() const {
  // Tested from the bottom up because ControlsPrepare also fills in the ancestors: with a measure
  // selected, its stretch and route are set too, and testing the route first would return the
  // wrong object. With just a sameby or the root selected the result is null.
  if (FAtgSelected) return FAtgSelected;
  if (FStrackaSelected) return FStrackaSelected;
  return FBasLedSelected;
}

std::vector<TzkFeature *> TfrmTKP::sameByRoutes() const {
  // With no sameby selected the loop condition fails at once and the list is empty.
  std::vector<TzkFeature *> out;
  for (int b = 0; FSameBySelected && b < FSameBySelected->BasLedCount(); ++b) out.push_back(FSameBySelected->BaslederGet(b));
  return out;
}

TGIS_LayerVector *TfrmTKP::stretchLayer() const { return FPlan->LayerStracka(); }

std::vector<TGIS_LayerVector *> TfrmTKP::planLayers() const {
  return {FPlan->LayerBasLed(), FPlan->LayerStracka(), FPlan->LayerAtgard()};
}

std::vector<std::pair<QString, TzkFeature *>> TfrmTKP::roots() const {
  std::vector<std::pair<QString, TzkFeature *>> list;
  for (int i = 0; i < FPlan->Count(); ++i) list.emplace_back(FPlan->SameByarGet(i)->ExtId(), FPlan->SameByarGet(i));
  return list;
}

void TfrmTKP::firstSelection() {
  // Without a sameby the selection is left alone. A sameby that has no first object to offer is
  // selected itself.
  TzkTKPSameBy *sb = ownSameByOrRoot();
  if (!sb) return;
  TzkFeature *first = sb->FirstExistant();
  FeatureSelect(first ? first : sb);
}

// ---- the tree

void TfrmTKP::TreeBuild() {
  // Clearing the tree deletes its items, so no pointer to a node may be used after this. To carry
  // the selection over, SelectionSave has to run before the rebuild and SelectionRestore after it.
  tvBasLed->clear();
  auto *root = new QTreeWidgetItem(tvBasLed, {caption()});
  for (int i = 0; i < FPlan->Count(); ++i) {
    TzkTKPSameBy *sb = FPlan->SameByarGet(i);
    QTreeWidgetItem *nBy = nodeAdd(root, sb);
    for (int b = 0; b < sb->BasLedCount(); ++b) routeNodeAdd(nBy, sb->BaslederGet(b));
  }
  root->setExpanded(true);
}

void TfrmTKP::selectionClear() {
  // The base drops the selection it keeps; the route pointer is a member of this class and is
  // cleared beside it, so that no level is left pointing at an earlier selection.
  selectionDrop();
  FBasLedSelected = nullptr;
}

void TfrmTKP::ControlsPrepare() {
  // 1.
  selectionClear();
  // Walks from the first selected node up to the root, each ancestor filling the pointer of its
  // level. From a measure this sets measure, stretch, route and sameby; from a route, only route
  // and sameby. The guards accept an object only while no higher level is set. A node without an
  // object fails all the casts and sets nothing.
  const QList<QTreeWidgetItem *> sel = tvBasLed->selectedItems();
  for (QTreeWidgetItem *n = sel.isEmpty() ? nullptr : sel.first(); n; n = n->parent()) {
    TzkFeature *obj = nodeObject(n);
    if (auto *a = dynamic_cast<TzkTKPAtg *>(obj); a && !FStrackaSelected && !FBasLedSelected && !FSameBySelected)
      FAtgSelected = a;
    else if (auto *s = dynamic_cast<TzkTKPStracka *>(obj); s && !FBasLedSelected && !FSameBySelected)
      FStrackaSelected = s;
    else if (auto *b = dynamic_cast<TzkTKPBasLed *>(obj); b && !FSameBySelected)
      FBasLedSelected = b;
    else if (auto *by = dynamic_cast<TzkTKPSameBy *>(obj))
      FSameBySelected = by;
  }

  // 2.
  const bool edit = !FbIsReadOnly;
  // The result gates all the commands that start an edit or delete something; the tests below add
  // the object each command needs.
  const bool bNy = controlsStart(panButtonsNew);

  // 3.
  btnBasLedNy->setEnabled(bNy);
  // A command for a new child belongs with its parent's level: a new stretch needs a selected
  // route and a new measure needs a selected stretch. Since ancestors are selected too, these
  // commands stay available while a measure is selected.
  for (QWidget *w : std::initializer_list<QWidget *>{btnBasLedAndra, btnBasLedTabort, btnStrackaNy})
    w->setEnabled(bNy && FBasLedSelected);
  for (QWidget *w : std::initializer_list<QWidget *>{btnStrackaAndra, btnStrackaTabort, btnAtgNy})
    w->setEnabled(bNy && FStrackaSelected);
  for (QWidget *w : std::initializer_list<QWidget *>{btnAtgAndra, btnAtgTabort}) w->setEnabled(bNy && FAtgSelected);

  // Each page opens for its own two modes only, so while a stretch or measure is edited the
  // route's fields stay locked.
  const bool bBasLed = FEditMode == emBasLedNy || FEditMode == emBasLedEdit;
  for (QWidget *w : std::initializer_list<QWidget *>{edtBasLedName, cmbSyfte, cmbBasLedSasong, cmbPrio1, cmbPrio2, cmbPrio3,
                                                    btnBasLedDocAdd, btnBasLedDocDel, btnBasLedOk, btnBasLedAngra})
    w->setEnabled(bBasLed);
  for (auto &row : btnPrio)
    for (QToolButton *b : row) b->setEnabled(bBasLed);
  edtBasLedName->setReadOnly(!bBasLed);
  // The description is only made read-only, not disabled, so a long text can still be scrolled and
  // copied while browsing.
  memoBasLedBeskr->setReadOnly(!bBasLed);
  // These buttons are hidden in a read-only window, while in an edit window they stay visible and
  // are merely disabled between edits.
  panBasLedDocButtons->setVisible(edit);

  const bool bStracka = FEditMode == emStrackaNy || FEditMode == emStrackaEdit;
  stretchPageEnable(bStracka, {cmbStrackaSasong, cmbHydrologi});
  edtStrackaName->setReadOnly(!bStracka);

  measurePageEnable(FEditMode == emAtgNy || FEditMode == emAtgEdit, edit);
}

// ---- pages

void TfrmTKP::pageBasLedShow(TzkTKPBasLed *BasLed) {
  TzkTKPDefs *defs = GetTKPDefs();
  // Called with the selected route while browsing and with FBasLedEdit during an edit; null gives
  // placeholder values. Changing a priority combo here calls prioChanged, which during a route
  // edit writes the level shown into the copy.
  if (!BasLed) {
    edtBasLedName->setText(QStringLiteral("<Namn ej angivet>"));
    for (QComboBox *c : {cmbSyfte, cmbBasLedSasong, cmbPrio1, cmbPrio2, cmbPrio3}) c->setCurrentIndex(0);
    memoBasLedBeskr->clear();
    lblBasLedLangdKM->setText(QStringLiteral("<>"));
  } else {
    edtBasLedName->setText(BasLed->Name());
    cmbSyfte->setCurrentIndex(zkComboIndex(defs->Syften(), BasLed->Syfte()));
    cmbBasLedSasong->setCurrentIndex(zkComboIndex(defs->Sasonger(), BasLed->Sasong()));
    cmbPrio1->setCurrentIndex(zkComboIndex(defs->Prio1s(), BasLed->Prio1()));
    cmbPrio2->setCurrentIndex(zkComboIndex(defs->Prio2s(), BasLed->Prio2()));
    cmbPrio3->setCurrentIndex(zkComboIndex(defs->Prio3s(), BasLed->Prio3()));
    memoBasLedBeskr->setPlainText(BasLed->Beskr());
    lblBasLedLangdKM->setText(BasLed->LengthText());
  }
  // The buttons are set from the stored codes, a code of 2 pressing the second button. This cannot
  // be left to prioChanged, because a combo whose index stays the same sends no signal.
  const TzkTKPBasLedPrio *items[3] = {BasLed ? BasLed->Prio1() : nullptr, BasLed ? BasLed->Prio2() : nullptr,
                                      BasLed ? BasLed->Prio3() : nullptr};
  for (int n = 0; n < 3; ++n)
    for (int m = 0; m < 3; ++m) btnPrio[n][m]->setChecked(items[n] && items[n]->Kod() == m + 1);
  prioShow();
  docsShow(BasLed, lvBasLedDocs);
}

void TfrmTKP::prioShow() {
  // The combo indexes themselves serve as levels: index 0, or -1 for no choice, means that the
  // level is missing, so the order of the lists' items matters.
  const int levels[3] = {cmbPrio1->currentIndex(), cmbPrio2->currentIndex(), cmbPrio3->currentIndex()};
  QPalette pal = lblPrio->palette();
  // A sum is shown only when all three levels are chosen; otherwise the label is emptied and gets
  // the window's own colour back, so that no earlier colour remains.
  if (levels[0] <= 0 || levels[1] <= 0 || levels[2] <= 0) {
    lblPrio->clear();
    pal.setColor(QPalette::Window, palette().color(QPalette::Window));
  } else {
    const int sum = levels[0] + levels[1] + levels[2];
    lblPrio->setText(QString::number(sum));
    // Levels 1, 1 and 2 give 4 and green, 2, 2 and 3 give 7 and yellow, and 2, 3 and 3 give 8 and
    // red.
    pal.setColor(QPalette::Window, sum <= 4 ? QColor(Qt::green) : sum <= 7 ? QColor(Qt::yellow) : QColor(Qt::red));
  }
  lblPrio->setPalette(pal);
}

void TfrmTKP::pageStrackaShow(TzkTKPStracka *Stracka) {
  TzkTKPDefs *defs = GetTKPDefs();
  // Takes the selected stretch or, after sketching, the working copy. Null empties the fields and
  // sets both combos to their first item.
  edtStrackaName->setText(Stracka ? Stracka->Name() : QString());
  cmbStrackaSasong->setCurrentIndex(Stracka ? zkComboIndex(defs->Sasonger(), Stracka->Sasong()) : 0);
  cmbHydrologi->setCurrentIndex(Stracka ? zkComboIndex(defs->Hydrologier(), Stracka->Hydrologi()) : 0);
  edtStrackaBredd->setText(Stracka ? QString::number(Stracka->Bredd()) : QString());
  memoStrackaBeskr->setPlainText(Stracka ? Stracka->Beskr() : QString());
  lblStrackaLangdKM->setText(Stracka ? Stracka->LengthText() : QStringLiteral("<>"));
  docsShow(Stracka, lvStrackaDocs);
}

void TfrmTKP::NodeShow(QTreeWidgetItem *Node) {
  // The pages read the selection pointers, not Node, so ControlsPrepare must already have run for
  // this node.
  pagesShow([this] { pageBasLedShow(FBasLedSelected); });
  TzkFeature *obj = nodeObject(Node);
  auto *by = dynamic_cast<TzkTKPSameBy *>(obj);
  // All rows of the table are built before the call, whatever the node is, which is why the
  // sameby's name is fetched only after a test of by.
  nodePageShow(Node, obj, tsTKP,
               {{by != nullptr, tsSameBy, by ? QStringLiteral(": ") + by->DisplayName() : QString()},
                {dynamic_cast<TzkTKPBasLed *>(obj) != nullptr, tsBasLed, QStringLiteral(": Basled")},
                {dynamic_cast<TzkTKPStracka *>(obj) != nullptr, tsStracka, QStringLiteral(": Delsträcka")},
                {dynamic_cast<TzkTKPAtg *>(obj) != nullptr, tsAtgard, QStringLiteral(": Åtgärd")}},
               {{tsBasLed, FBasLedSelected, lvBasLedDocs}, {tsStracka, FStrackaSelected, lvStrackaDocs}});
  // The marks of the previous node are removed from all three layers before the new object is
  // highlighted; otherwise both would show as selected. A layer may be missing, hence the test.
  for (TGIS_LayerVector *lay : {FPlan->LayerBasLed(), FPlan->LayerStracka(), FPlan->LayerAtgard()})
    if (lay) lay->DeselectAll();
  selectionHighlight(QStringLiteral("Basled: "));
}

QWidget *TfrmTKP::editPage() const {
  // Null while browsing, as emNone matches none of the six modes.
  if (FEditMode == emBasLedNy || FEditMode == emBasLedEdit) return tsBasLed;
  if (FEditMode == emStrackaNy || FEditMode == emStrackaEdit) return tsStracka;
  return FEditMode == emAtgNy || FEditMode == emAtgEdit ? tsAtgard : nullptr;
}

void TfrmTKP::SelectFromShape(TGIS_Shape *Shape) {
  const TGIS_LayerVector *lay = Shape ? Shape->Layer() : nullptr;
  if (!lay) return;
  // The uid alone does not tell what kind of object was hit, so the layer's type supplies the
  // level: 0 for a route, 1 for a stretch, 2 for a measure and -1 for other layers.
  const int level = dynamic_cast<const TzkTKPLayerBasLed *>(lay)    ? 0
                    : dynamic_cast<const TzkTKPLayerStracka *>(lay) ? 1
                    : dynamic_cast<const TzkTKPLayerAtgard *>(lay)  ? 2
                                                                     : -1;
  // Routes of all the plan's samebyar are collected, not just those of the selected one, so a
  // shape of another sameby can be found as well.
  std::vector<TzkFeature *> routes;
  for (int i = 0; i < FPlan->Count(); ++i)
    for (int b = 0; b < FPlan->SameByarGet(i)->BasLedCount(); ++b) routes.push_back(FPlan->SameByarGet(i)->BaslederGet(b));
  routesSelectFromShape(routes, level, Shape->Uid());
}

// ---- selection kept over a rebuild

void TfrmTKP::SelectionSave() {
  selectionKeep();
  // The uid is kept instead of the pointer, which may no longer be valid after a rebuild; -1
  // records that no route was selected.
  FiSelectedBasLed = FBasLedSelected ? FBasLedSelected->UId() : -1;
}

void TfrmTKP::SelectionRestore() {
  selectionClear();
  // No saved sameby means that nothing was selected, and the cleared selection stands. If route 12
  // was saved but can no longer be found, found stays null; the sameby is chosen only when the
  // saved uid is negative.
  if (FsSelectedSameBy.isEmpty()) return;
  TzkFeature *found = nullptr;
  if (TzkTKPSameBy *sb = sameByFind(FsSelectedSameBy)) {
    if (FiSelectedBasLed < 0)
      found = sb;
    else if (TzkTKPBasLed *bl = sb->FindBasLed(FiSelectedBasLed))
      found = keptBelow(bl);
  }
  selectionShow(found);
}

// ---- closing

void TfrmTKP::belowSameByClear() {
  // The mode is reset directly instead of through SetEditMode, so browseAgain does not run and no
  // page is redrawn from here.
  FBasLedSelected = nullptr;
  belowRouteDrop();
  FEditMode = emNone;
}

bool TfrmTKP::isSameByNode(const QTreeWidgetItem *Node) const { return dynamic_cast<TzkTKPSameBy *>(nodeObject(Node)); }

// ---- editing

namespace {

const QString kNoBasLed = QStringLiteral("Välj en basled i trädet");
const QString kNoStracka = QStringLiteral("Välj en delsträcka i trädet");

}  // namespace

void TfrmTKP::SetEditMode(TzkTKPEditMode Value) {
  // The mode is stored first because editPage, modeNew and editModeActive answer from it while the
  // steps below run. The two flags of drawnDigit say whether it is a stretch and whether it is
  // new: emAtgNy gives false and true, emStrackaEdit true and false.
  FEditMode = Value;
  if (Value == emNone)
    browseAgain([this] {
      pageBasLedShow(FBasLedSelected);
      stretchMeasurePagesShow();
    });
  else if (Value == emBasLedNy || Value == emBasLedEdit)
    routeDigit(Value == emBasLedNy);
  else
    drawnDigit(Value == emStrackaNy || Value == emStrackaEdit, Value == emStrackaNy || Value == emAtgNy);
}

// ---- the commands of the pages

void TfrmTKP::btnStrackaNyClick() {
  if (!commandReady(btnStrackaNy, kNoBasLed)) return;
  // The route is held in a local, so both the call and the second callback use the same route even
  // if the selection is derived anew meanwhile.
  TzkTKPBasLed *bl = FBasLedSelected;
  // The new stretch starts with its route's season, set on the copy as a proposal that
  // StrackaCheck later replaces with the choice on the page.
  childNewStart(FStrackaEdit.get(), bl, [this] { SetEditMode(emStrackaNy); }, [=, this] { FStrackaEdit->SetSasong(bl->Sasong()); });
  ShowInfo(QString());
}

void TfrmTKP::btnAtgNyClick() {
  if (!commandReady(btnAtgNy, kNoStracka)) return;
  measureNew();
}

bool TfrmTKP::StrackaCheck() {
  TzkTKPDefs *defs = GetTKPDefs();
  // Fields go into the working copy one by one, and the first one that fails ends the check. Those
  // before it are then already in the copy, which does no harm to the plan's stretch and is
  // overwritten at the next attempt.
  TzkTKPStracka *copy = FStrackaEdit.get();
  QString name;
  if (!stretchNameRead(name)) return false;
  copy->SetName(name);
  auto *sasong = zkComboItem(defs->Sasonger(), cmbStrackaSasong);
  if (!sasong) return failed(QStringLiteral("Säsong för delsträcka måste anges"), cmbStrackaSasong);
  copy->SetSasong(sasong);
  int bredd = 0;
  if (!stretchWidthRead(bredd)) return false;
  copy->SetBredd(bredd);
  auto *hydrologi = zkComboItem(defs->Hydrologier(), cmbHydrologi);
  if (!hydrologi) return failed(QStringLiteral("Hydrologi för delsträcka måste anges"), cmbHydrologi);
  copy->SetHydrologi(hydrologi);
  return beskrCheck(memoStrackaBeskr, copy);
}

// ---- the digitising page

void TfrmTKP::panFinishSketchClick() {
  // Only stretches and measures are handled here; in a route mode or while browsing neither branch
  // applies and the press has no effect.
  if (FEditMode == emStrackaNy || FEditMode == emStrackaEdit)
    sketchDone(tsStracka, QStringLiteral("Ange uppgifter för aktuell delsträcka"), [this] { pageStrackaShow(FStrackaEdit.get()); },
               edtStrackaName);
  else if (FEditMode == emAtgNy || FEditMode == emAtgEdit)
    sketchDone(tsAtgard, QStringLiteral("Ange uppgifter för aktuell åtgärd"), [this] { pageAtgShow(FAtgEdit.get()); },
               cmbAtgAtgKod);
}

// ---- base routes

void TfrmTKP::prioButtonsShow(int N, int Level) {
  // Level 2 presses the second button and releases the others; 0 or -1 releases all three.
  for (int m = 0; m < 3; ++m) btnPrio[N][m]->setChecked(Level == m + 1);
}

void TfrmTKP::prioChanged(int N) {
  QComboBox *cmb[3] = {cmbPrio1, cmbPrio2, cmbPrio3};
  // The combos also change when a page is merely shown, so the copy is written only during a route
  // edit. FbInEdit alone would not do, since it does not tell a route edit from the others.
  if (FbInEdit && (FEditMode == emBasLedNy || FEditMode == emBasLedEdit)) {
    TzkTKPDefs *defs = GetTKPDefs();
    const TzkTKPBasLedPrios *lists[3] = {defs->Prio1s(), defs->Prio2s(), defs->Prio3s()};
    const int i = cmb[N]->currentIndex();
    // An index outside the list, such as -1 for no choice, gives null. The copy then keeps its
    // former level and only the sum is refreshed.
    TzkTKPBasLedPrio *item = lists[N] && i >= 0 && i < lists[N]->Count() ? lists[N]->ItemsGet(i) : nullptr;
    if (!item) return prioShow();
    if (N == 0) FBasLedEdit->SetPrio1(item);
    if (N == 1) FBasLedEdit->SetPrio2(item);
    if (N == 2) FBasLedEdit->SetPrio3(item);
  }
  prioButtonsShow(N, cmb[N]->currentIndex());
  prioShow();
}

void TfrmTKP::btnBasLedNyClick() {
  if (!commandReady(btnBasLedNy)) return;
  // The new route is placed under the selected sameby. The page is filled from the copy through
  // the callback, not from the selected route.
  routeNewStart(FBasLedEdit.get(), FSameBySelected, tsBasLed, [this] { SetEditMode(emBasLedNy); }, edtBasLedName,
                [this] { pageBasLedShow(FBasLedEdit.get()); });
}

void TfrmTKP::btnBasLedAndraClick() {
  if (!commandReady(btnBasLedAndra, kNoBasLed)) return;
  // The copy and the selected route are passed together, and the page then shows the copy, so the
  // edit can be cancelled without undoing anything in the plan's route.
  routeEditStart(FBasLedEdit.get(), FBasLedSelected, [this] { SetEditMode(emBasLedEdit); }, edtBasLedName,
                 [this] { pageBasLedShow(FBasLedEdit.get()); });
}

void TfrmTKP::btnBasLedTabortClick() {
  if (!commandReady(btnBasLedTabort)) return;
  // ControlsPrepare enables this button only while a route is selected, and that route is what is
  // deleted here.
  deletedShow(FPlan->DelBasLed(FBasLedSelected, FDocs.get()), nullptr);
}

bool TfrmTKP::BasLedCheck() {
  TzkTKPDefs *defs = GetTKPDefs();
  TzkTKPBasLed *copy = FBasLedEdit.get();
  // Surrounding blanks are removed before the test, so a name of blanks only is refused and "
  // Norra " is stored as "Norra".
  const QString name = edtBasLedName->text().trimmed();
  if (name.isEmpty()) return failed(QStringLiteral("Namn för basleden måste anges"), edtBasLedName);
  copy->SetName(name);
  auto *syfte = zkComboItem(defs->Syften(), cmbSyfte);
  if (!syfte) return failed(QStringLiteral("Syfte för basleden måste anges"), cmbSyfte);
  copy->SetSyfte(syfte);
  auto *sasong = zkComboItem(defs->Sasonger(), cmbBasLedSasong);
  if (!sasong) return failed(QStringLiteral("Säsong för basleden måste anges"), cmbBasLedSasong);
  copy->SetSasong(sasong);
  const TzkTKPBasLedPrios *lists[3] = {defs->Prio1s(), defs->Prio2s(), defs->Prio3s()};
  const QComboBox *combos[3] = {cmbPrio1, cmbPrio2, cmbPrio3};
  const QString headers[3] = {QStringLiteral("Användning / belastning:"), QStringLiteral("Känslighet, natur och miljö:"),
                              QStringLiteral("Förekomst av skador:")};
  for (int n = 0; n < 3; ++n) {
    // prioChanged stores a level only when a combo changes, so all three are read again here; a
    // combo left untouched is thereby checked and stored too.
    TzkTKPBasLedPrio *item = zkComboItem(lists[n], combos[n]);
    // No widget is passed along for a priority; the heading in the message tells which of the
    // three is missing.
    if (!item) return failed(headers[n] + QStringLiteral(" måste anges"), nullptr);
    if (n == 0) copy->SetPrio1(item);
    if (n == 1) copy->SetPrio2(item);
    if (n == 2) copy->SetPrio3(item);
  }
  return beskrCheck(memoBasLedBeskr, copy);
}

void TfrmTKP::btnBasLedOkClick() {
  // The order counts: the check runs only if the command is allowed, and it must succeed before
  // routeConfirm because it is what brings the page's values into the copy.
  if (!commandReady(btnBasLedOk) || !BasLedCheck()) return;
  // The callback reads FBasLedSelected when it is run, not when it is passed, so it shows the
  // route that is selected by then.
  routeConfirm(FBasLedEdit.get(), FBasLedSelected, [this] { pageBasLedShow(FBasLedSelected); }, QStringLiteral("Ny basled skapad"),
               QStringLiteral("Aktuell basled ändrad"));
}
