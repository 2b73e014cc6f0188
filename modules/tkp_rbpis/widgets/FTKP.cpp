#include "modules/tkp_rbpis/widgets/FTKP.h"

#include "core/widgets/zkDefsWindows.h"
#include "core/widgets/zkShapeForm.h"
#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "core/zkMessages.h"
#include "core/zkRBPDefs.h"
#include "editing/widgets/zkDigit.h"
#include "editing/widgets/zkFeatureDocsView.h"
#include "editing/widgets/zkGISCursor.h"
#include "editing/zkEditHistory.h"
#include "editing/zkFeatureDocs.h"
#include "editing/zkSplashScope.h"
#include "kit/GisCS.h"
#include "kit/GisLayerPixel.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"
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

const QString kCaption = QStringLiteral("TerrängKörningsPlan (TKP)");
const QString kKey = QStringLiteral("\\Software\\Mirvalo\\Forms\\TKP");

template <class T>
T *made(QWidget *Parent, const QString &sName) {
  auto *w = new T(Parent);
  w->setObjectName(sName);
  return w;
}

template <class T>
T *made(QWidget *Parent, const QString &sName, const QString &sText, const QString &sHint = {}) {
  T *w = made<T>(Parent, sName);
  w->setText(sText);
  if (!sHint.isEmpty()) w->setToolTip(sHint);
  return w;
}

QLabel *caption(QWidget *Parent, const QString &sText) {
  auto *l = new QLabel(sText, Parent);
  return l;
}

// The position of a code item in its list (and so in its combo box); 0 for none.
template <class List, class Item>
int comboIndex(const List *lst, const Item *item) {
  for (int i = 0; lst && item && i < lst->Count(); ++i)
    if (lst->ItemsGet(i) == item) return i;
  return 0;
}

template <class List>
void comboFill(QComboBox *cmb, const List *lst) {
  cmb->clear();
  if (lst) cmb->addItems(lst->ComboItems());
}

QListWidget *docsList(QWidget *Parent, const QString &sName) {
  auto *lv = made<QListWidget>(Parent, sName);
  lv->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lv->setToolTip(QStringLiteral("Dokument"));
  return lv;
}

QPlainTextEdit *memo(QWidget *Parent, const QString &sName) {
  auto *m = made<QPlainTextEdit>(Parent, sName);
  m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  return m;
}

// A balloon hint "title|text|image" as the tool tip shows it.
QString hintText(const QString &sHint) {
  const QStringList parts = sHint.split(QLatin1Char('|'));
  if (parts.size() < 2) return sHint;
  return QStringLiteral("<b>%1</b><br>%2").arg(parts[0].toHtmlEscaped(), parts[1].toHtmlEscaped());
}

}  // namespace

// ---- creation

TfrmTKP::TfrmTKP(QWidget *Owner) : QWidget(Owner, Qt::Window | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("frmTKP"));
  resize(560, 438);

  pcMain = made<QStackedWidget>(this, QStringLiteral("pcMain"));
  tsPlan = made<QWidget>(pcMain, QStringLiteral("tsPlan"));
  tsDigit = made<QWidget>(pcMain, QStringLiteral("tsDigit"));
  pcMain->addWidget(tsPlan);
  pcMain->addWidget(tsDigit);
  buildPlanPage();
  buildDigitPage();
  auto *main = new QVBoxLayout(this);
  main->setContentsMargins(0, 0, 0, 0);
  main->addWidget(pcMain);

  // 1.
  setWindowTitle(kCaption);
  setMinimumSize(size());
  FiMapEditWidth = width();
  FiMapEditHeight = 180;

  // 2.
  FzkTKP = new TzkTKP(this);
  TzkDigit *digit = FzkTKP->Digit();
  digit->SetComboSnapLayer(cmbSnapLayer);
  digit->OnShowMsg = [this](const QString &s) { ShowMsg(s); };
  digit->SetSnapActive(true);
  digit->SnapDistanceMap = GisExtent(0, 0, 10, 0);

  // 3.
  SetIsReadOnly(true);

  // 4.
  cbShowHint->setChecked(true);
  FFormShape = new TzkShapeForm(this);
  if (FFormShape->Open(kKey)) {
    if (TRegistry *reg = FFormShape->Reg()) {
      auto read = [reg](const QString &sName, auto reader) {
        if (!reg->ValueExists(sName)) return;
        try {
          reader();
        } catch (const std::exception &) {
          // A value of another kind keeps the default.
        }
      };
      read(QStringLiteral("SnapActive"), [&] { digit->SetSnapActive(reg->ReadBool(QStringLiteral("SnapActive"))); });
      read(QStringLiteral("SnapDist"), [&] { digit->SnapDistanceMap.XMax = reg->ReadFloat(QStringLiteral("SnapDist")); });
      read(QStringLiteral("ShowHint"), [&] { cbShowHint->setChecked(reg->ReadBool(QStringLiteral("ShowHint"))); });
    }
  }
  cbSnap->setChecked(digit->SnapActive());
  edtSnapDist->setText(QString::asprintf("%.1f", digit->SnapDistanceMap.XMax));
  cbShowHintClick();
  FFormShape->Close();

  // 5.
  pcMain->setCurrentWidget(tsPlan);
  pcPlan->setCurrentWidget(tsBasLed);
  hdrTKP->setText(kCaption);
  lblTKP->setText(QStringLiteral("Planen avser den körning som är undantagen från terrängkörningsförbudet på barmark enligt "
                                 "Terrängkörningsförordningens 1 § punkt 4.") +
                  QStringLiteral("\r\r") +
                  QStringLiteral("Samebyn äger och ansvarar för de anläggningar som tas fram med statliga medel och som "
                                 "redovisas i denna plan."));
  hdrBasleder->setText(QStringLiteral("Basleder"));
  lblBasleder->setText(QStringLiteral("Planen beskriver i stora drag samebyns färd inom åretruntmarkerna. Dessa färdstråk är "
                                      "inte markerade i terrängen och kommer fortsättningsvis att benämnas ”basled” i "
                                      "samebyns terrängkörningsplan."));

  // 6.
  TzkTKPDefs *defs = GetTKPDefs();
  comboFill(cmbSyfte, defs->Syften());
  comboFill(cmbBasLedSasong, defs->Sasonger());
  comboFill(cmbStrackaSasong, defs->Sasonger());
  comboFill(cmbPrio1, defs->Prio1s());
  comboFill(cmbPrio2, defs->Prio2s());
  comboFill(cmbPrio3, defs->Prio3s());
  comboFill(cmbHydrologi, defs->Hydrologier());
  comboFill(cmbAtgAtgKod, defs->AtgDefs());
  const TzkTKPBasLedPrios *prios[3] = {defs->Prio1s(), defs->Prio2s(), defs->Prio3s()};
  for (int n = 0; n < 3; ++n)
    for (int m = 0; m < 3; ++m)
      if (prios[n] && m + 1 < prios[n]->Count()) btnPrio[n][m]->setToolTip(hintText(prios[n]->ItemsGet(m + 1)->TxtHint()));

  // 7.
  FDB = defs->DB();
  FPlan = std::make_unique<TzkTKPPlan>();
  // The map cursor belongs to the main map; without one there is no circle to switch off.
  if (zkMainViewer()) zkDefs->GISCursor()->SetMovingCircleActive(false);
  FDocs = std::make_unique<TzkFeatureDocsView>();
  const std::pair<QListWidget *, std::pair<QToolButton *, QToolButton *>> docViews[] = {
      {lvSameByDocs, {btnSameByDocAdd, btnSameByDocDel}},
      {lvBasLedDocs, {btnBasLedDocAdd, btnBasLedDocDel}},
      {lvStrackaDocs, {btnStrackaDocAdd, btnStrackaDocDel}},
      {lvAtgDocs, {btnAtgDocAdd, btnAtgDocDel}}};
  for (const auto &[lv, buttons] : docViews) {
    connect(lv, &QListWidget::itemDoubleClicked, this, [this, lv = lv] { FDocs->MyListViewDblClick(lv); });
    connect(buttons.first, &QToolButton::clicked, this, [this] { FDocs->MyAddDocClick(); });
    connect(buttons.second, &QToolButton::clicked, this, [this] { FDocs->MyDelDocClick(); });
  }

  connect(btnBlink, &QPushButton::clicked, this, &TfrmTKP::btnBlinkClick);
  connect(btnZoomToSelected, &QPushButton::clicked, this, &TfrmTKP::btnZoomToSelectedClick);
  connect(cbShowHint, &QCheckBox::clicked, this, &TfrmTKP::cbShowHintClick);
  connect(btnExport, &QPushButton::clicked, this, &TfrmTKP::btnExportClick);
  connect(btnImport1, &QPushButton::clicked, this, &TfrmTKP::btnImportClick);
  connect(btnImport2, &QPushButton::clicked, this, &TfrmTKP::btnImportClick);
  connect(btnReport, &QPushButton::clicked, this, &TfrmTKP::btnReportClick);
  connect(btnSameByDelete, &QPushButton::clicked, this, &TfrmTKP::btnSameByDeleteClick);
  connect(btnUtfAtgMall, &QPushButton::clicked, this, &TfrmTKP::btnUtfAtgMallClick);
  connect(btnShowManual, &QPushButton::clicked, this, &TfrmTKP::btnShowManualClick);
  connect(btnCheckDB, &QPushButton::clicked, this, &TfrmTKP::btnCheckDBClick);
  connect(btnBasLedNy, &QPushButton::clicked, this, &TfrmTKP::btnBasLedNyClick);
  connect(btnBasLedAndra, &QPushButton::clicked, this, &TfrmTKP::btnBasLedAndraClick);
  connect(btnBasLedOk, &QPushButton::clicked, this, &TfrmTKP::btnBasLedOkClick);
  connect(btnBasLedTabort, &QPushButton::clicked, this, &TfrmTKP::btnBasLedTabortClick);
  connect(btnBasLedAngra, &QPushButton::clicked, this, [this] {
    btnPageAngraClick();
    pageBasLedShow(FBasLedSelected);
  });
  connect(btnStrackaNy, &QPushButton::clicked, this, &TfrmTKP::btnStrackaNyClick);
  connect(btnStrackaAndra, &QPushButton::clicked, this, &TfrmTKP::btnStrackaAndraClick);
  connect(btnStrackaOk, &QPushButton::clicked, this, &TfrmTKP::btnStrackaOkClick);
  connect(btnStrackaTabort, &QPushButton::clicked, this, &TfrmTKP::btnStrackaTabortClick);
  connect(btnAtgNy, &QPushButton::clicked, this, &TfrmTKP::btnAtgNyClick);
  connect(btnAtgAndra, &QPushButton::clicked, this, &TfrmTKP::btnAtgAndraClick);
  connect(btnAtgOk, &QPushButton::clicked, this, &TfrmTKP::btnAtgOkClick);
  connect(btnAtgTabort, &QPushButton::clicked, this, &TfrmTKP::btnAtgTabortClick);
  for (QPushButton *b : {btnStrackaAngra, btnAtgAngra}) connect(b, &QPushButton::clicked, this, &TfrmTKP::btnPageAngraClick);
  connect(btnSave, &QPushButton::clicked, this, &TfrmTKP::btnSaveClick);
  connect(btnUnDo, &QToolButton::clicked, this, &TfrmTKP::btnUnDoClick);
  connect(btnReDo, &QToolButton::clicked, this, &TfrmTKP::btnReDoClick);
  connect(panDeleteLastPoint, &QPushButton::clicked, this, &TfrmTKP::panDeleteLastPointClick);
  connect(panFinishSketch, &QPushButton::clicked, this, &TfrmTKP::panFinishSketchClick);
  connect(panResetSketch, &QPushButton::clicked, this, &TfrmTKP::panResetSketchClick);
  connect(btnPaste, &QToolButton::clicked, this, &TfrmTKP::btnPasteClick);
  connect(btnMapEditCancel, &QPushButton::clicked, this, [this] { SetEditMode(emNone); });
  connect(cbSnap, &QCheckBox::clicked, this, &TfrmTKP::cbSnapClick);
  connect(edtSnapDist, &QLineEdit::textEdited, this, &TfrmTKP::edtSnapDistChange);
  connect(cbAtgUtf, &QCheckBox::clicked, this, [this] {
    FAtgEdit->SetUtford(cbAtgUtf->isChecked());
    calAtgUtfDen->setEnabled(cbAtgUtf->isChecked());
  });
  connect(pcMain, &QStackedWidget::currentChanged, this, [this](int) { digitPageShown(pcMain->currentWidget() == tsDigit); });
  digit->OnFinishSketch = [this](QObject *) { panFinishSketchClick(); };
  FBasLedEdit = TzkFeature::Create<TzkTKPBasLed>();
  FStrackaEdit = TzkFeature::Create<TzkTKPStracka>();
  FAtgEdit = TzkFeature::Create<TzkTKPAtg>();
  QComboBox *prioCombos[3] = {cmbPrio1, cmbPrio2, cmbPrio3};
  for (int n = 0; n < 3; ++n) {
    connect(prioCombos[n], qOverload<int>(&QComboBox::currentIndexChanged), this, [this, n] { prioChanged(n); });
    for (int m = 0; m < 3; ++m)
      connect(btnPrio[n][m], &QToolButton::clicked, this, [this, cmb = prioCombos[n], n, m] {
        // Outside an edit the buttons show the stored priority again.
        if (FbInEdit)
          cmb->setCurrentIndex(m + 1);
        else
          prioButtonsShow(n, FBasLedSelected ? cmb->currentIndex() : 0);
      });
  }

  // The window sees every key first, the tree's presses too.
  tvBasLed->viewport()->installEventFilter(this);
  for (QWidget *w : findChildren<QWidget *>()) w->installEventFilter(this);
}

void TfrmTKP::buildPlanPage() {
  auto *split = new QSplitter(Qt::Horizontal, tsPlan);
  // Left: the tree between its two button panels.
  auto *left = new QWidget(split);
  left->setMinimumWidth(194);
  auto *colLeft = new QVBoxLayout(left);
  colLeft->setContentsMargins(2, 2, 2, 2);
  auto *top = new QHBoxLayout;
  btnBlink = made<QPushButton>(left, QStringLiteral("btnBlink"), QStringLiteral("Blinka"),
                               QStringLiteral("Blinka aktuell markering i kartan"));
  btnZoomToSelected = made<QPushButton>(left, QStringLiteral("btnZoomToSelected"), QStringLiteral("Zooma"),
                                        QStringLiteral("Zooma till aktuell markering i kartan"));
  cbShowHint = made<QCheckBox>(left, QStringLiteral("cbShowHint"), QStringLiteral("Tips"),
                               QStringLiteral("Visa informationstexter för formulärets kontroller"));
  top->addWidget(btnBlink);
  top->addWidget(btnZoomToSelected);
  top->addWidget(cbShowHint);
  colLeft->addLayout(top);
  tvBasLed = made<QTreeWidget>(left, QStringLiteral("tvBasLed"));
  tvBasLed->setHeaderHidden(true);
  tvBasLed->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tvBasLed->setSelectionMode(QAbstractItemView::SingleSelection);
  colLeft->addWidget(tvBasLed, 1);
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
  pcPlan = made<QStackedWidget>(split, QStringLiteral("pcPlan"));
  tsTKP = made<QWidget>(pcPlan, QStringLiteral("tsTKP"));
  tsSameBy = made<QWidget>(pcPlan, QStringLiteral("tsSameBy"));
  tsBasLed = made<QWidget>(pcPlan, QStringLiteral("tsBasLed"));
  tsStracka = made<QWidget>(pcPlan, QStringLiteral("tsStracka"));
  tsAtgard = made<QWidget>(pcPlan, QStringLiteral("tsAtgard"));
  for (QWidget *p : {tsTKP, tsSameBy, tsBasLed, tsStracka, tsAtgard}) pcPlan->addWidget(p);
  split->addWidget(left);
  split->addWidget(pcPlan);
  split->setStretchFactor(1, 1);

  // A list view of documents with its add and remove buttons.
  auto docsPanel = [](QWidget *page, QGridLayout *grid, int row, QListWidget *&lv, const QString &sLv, QWidget *&pan,
                      const QString &sPan, QToolButton *&add, const QString &sAdd, QToolButton *&del, const QString &sDel) {
    lv = docsList(page, sLv);
    pan = made<QWidget>(page, sPan);
    auto *col = new QVBoxLayout(pan);
    col->setContentsMargins(0, 0, 0, 0);
    add = made<QToolButton>(pan, sAdd, QStringLiteral("+"), QStringLiteral("Lägg till dokument"));
    del = made<QToolButton>(pan, sDel, QStringLiteral("-"), QStringLiteral("Ta bort markerade dokument"));
    col->addWidget(add);
    col->addWidget(del);
    col->addStretch();
    grid->addWidget(caption(page, QStringLiteral("Dokument")), row, 0);
    grid->addWidget(lv, row, 1);
    grid->addWidget(pan, row, 2);
  };
  // Ändra, Ta bort, Ok and Avbryt of an object page.
  auto editButtons = [](QWidget *page, QGridLayout *grid, int row, const QString &sPrefix, QPushButton *&andra,
                        QPushButton *&tabort, QPushButton *&ok, QPushButton *&angra) {
    auto *rowButtons = new QHBoxLayout;
    andra = made<QPushButton>(page, QStringLiteral("btn%1Andra").arg(sPrefix), QStringLiteral("Ändra"));
    tabort = made<QPushButton>(page, QStringLiteral("btn%1Tabort").arg(sPrefix), QStringLiteral("Ta bort"));
    ok = made<QPushButton>(page, QStringLiteral("btn%1Ok").arg(sPrefix), QStringLiteral("Ok"));
    angra = made<QPushButton>(page, QStringLiteral("btn%1Angra").arg(sPrefix), QStringLiteral("Avbryt"));
    ok->setDefault(true);
    for (QPushButton *b : {andra, tabort, ok, angra}) rowButtons->addWidget(b);
    grid->addLayout(rowButtons, row, 0, 1, 3);
  };

  {  // the module
    auto *col = new QVBoxLayout(tsTKP);
    hdrTKP = made<QLabel>(tsTKP, QStringLiteral("hdrTKP"));
    lblTKP = made<QLabel>(tsTKP, QStringLiteral("lblTKP"));
    hdrBasleder = made<QLabel>(tsTKP, QStringLiteral("hdrBasleder"));
    lblBasleder = made<QLabel>(tsTKP, QStringLiteral("lblBasleder"));
    for (QLabel *h : {hdrTKP, hdrBasleder}) {
      QFont f = h->font();
      f.setBold(true);
      h->setFont(f);
    }
    for (QLabel *l : {lblTKP, lblBasleder}) l->setWordWrap(true);
    btnImport1 = made<QPushButton>(tsTKP, QStringLiteral("btnImport1"));
    btnUtfAtgMall = made<QPushButton>(tsTKP, QStringLiteral("btnUtfAtgMall"),
                                      QStringLiteral("Visa dokumentmall för uppföljnnig utförd åtgärd"));
    btnShowManual = made<QPushButton>(tsTKP, QStringLiteral("btnShowManual"), QStringLiteral("Visa manual"));
    btnCheckDB = made<QPushButton>(tsTKP, QStringLiteral("btnCheckDB"), QStringLiteral("Kontrollera aktuell databas"));
    for (QWidget *w : std::initializer_list<QWidget *>{hdrTKP, lblTKP, hdrBasleder, lblBasleder}) col->addWidget(w);
    col->addStretch();
    for (QWidget *w : std::initializer_list<QWidget *>{btnImport1, btnUtfAtgMall, btnShowManual, btnCheckDB}) col->addWidget(w);
  }
  {  // a sameby
    auto *grid = new QGridLayout(tsSameBy);
    lblSameByLastChange = made<QLabel>(tsSameBy, QStringLiteral("lblSameByLastChange"));
    lblSameByLastChangeBy = made<QLabel>(tsSameBy, QStringLiteral("lblSameByLastChangeBy"));
    grid->addWidget(caption(tsSameBy, QStringLiteral("Senast ändrad:")), 0, 0);
    grid->addWidget(lblSameByLastChange, 0, 1);
    grid->addWidget(caption(tsSameBy, QStringLiteral("Senast ändrad av:")), 1, 0);
    grid->addWidget(lblSameByLastChangeBy, 1, 1);
    docsPanel(tsSameBy, grid, 2, lvSameByDocs, QStringLiteral("lvSameByDocs"), panSameByDocButtons,
              QStringLiteral("panSameByDocButtons"), btnSameByDocAdd, QStringLiteral("btnSameByDocAdd"), btnSameByDocDel,
              QStringLiteral("btnSameByDocDel"));
    btnExport = made<QPushButton>(tsSameBy, QStringLiteral("btnExport"), QStringLiteral("Export av TKP för aktuell sameby ..."));
    btnImport2 = made<QPushButton>(tsSameBy, QStringLiteral("btnImport2"));
    btnSameByDelete = made<QPushButton>(tsSameBy, QStringLiteral("btnSameByDelete"), QStringLiteral("Ta bort ..."));
    btnReport = made<QPushButton>(tsSameBy, QStringLiteral("btnReport"), QStringLiteral("Skapa TKP-rapport för aktuell sameby ..."));
    int row = 3;
    for (QPushButton *b : {btnExport, btnImport2, btnSameByDelete, btnReport}) grid->addWidget(b, row++, 0, 1, 3);
  }
  {  // a base route
    auto *grid = new QGridLayout(tsBasLed);
    edtBasLedName = made<QLineEdit>(tsBasLed, QStringLiteral("edtBasLedName"));
    cmbSyfte = made<QComboBox>(tsBasLed, QStringLiteral("cmbSyfte"));
    cmbBasLedSasong = made<QComboBox>(tsBasLed, QStringLiteral("cmbBasLedSasong"));
    grid->addWidget(caption(tsBasLed, QStringLiteral("Namn:")), 0, 0);
    grid->addWidget(edtBasLedName, 0, 1, 1, 2);
    grid->addWidget(caption(tsBasLed, QStringLiteral("Syfte:")), 1, 0);
    grid->addWidget(cmbSyfte, 1, 1, 1, 2);
    grid->addWidget(caption(tsBasLed, QStringLiteral("Säsong:")), 2, 0);
    grid->addWidget(cmbBasLedSasong, 2, 1, 1, 2);
    const QString prioTexts[3] = {QStringLiteral("Användning / belastning:"), QStringLiteral("Känslighet, natur och miljö:"),
                                  QStringLiteral("Förekomst av skador:")};
    QComboBox **prioCombos[3] = {&cmbPrio1, &cmbPrio2, &cmbPrio3};
    for (int n = 0; n < 3; ++n) {
      *prioCombos[n] = made<QComboBox>(tsBasLed, QStringLiteral("cmbPrio%1").arg(n + 1));
      auto *rowPrio = new QHBoxLayout;
      rowPrio->addWidget(*prioCombos[n], 1);
      for (int m = 0; m < 3; ++m) {
        btnPrio[n][m] = made<QToolButton>(tsBasLed, QStringLiteral("btnPrio%1%2").arg(n + 1).arg(m + 1), QString::number(m + 1));
        btnPrio[n][m]->setCheckable(true);
        rowPrio->addWidget(btnPrio[n][m]);
      }
      grid->addWidget(caption(tsBasLed, prioTexts[n]), 3 + n, 0);
      grid->addLayout(rowPrio, 3 + n, 1, 1, 2);
    }
    lblPrio = made<QLabel>(tsBasLed, QStringLiteral("lblPrio"));
    lblPrio->setAutoFillBackground(true);
    lblPrio->setAlignment(Qt::AlignCenter);
    lblBasLedLangdKM = made<QLabel>(tsBasLed, QStringLiteral("lblBasLedLangdKM"));
    grid->addWidget(caption(tsBasLed, QStringLiteral("Prioritet:")), 6, 0);
    grid->addWidget(lblPrio, 6, 1);
    grid->addWidget(lblBasLedLangdKM, 6, 2);
    memoBasLedBeskr = memo(tsBasLed, QStringLiteral("memoBasLedBeskr"));
    grid->addWidget(memoBasLedBeskr, 7, 0, 1, 3);
    docsPanel(tsBasLed, grid, 8, lvBasLedDocs, QStringLiteral("lvBasLedDocs"), panBasLedDocButtons,
              QStringLiteral("panBasLedDocButtons"), btnBasLedDocAdd, QStringLiteral("btnBasLedDocAdd"), btnBasLedDocDel,
              QStringLiteral("btnBasLedDocDel"));
    editButtons(tsBasLed, grid, 9, QStringLiteral("BasLed"), btnBasLedAndra, btnBasLedTabort, btnBasLedOk, btnBasLedAngra);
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
    for (const auto &[text, w] : fields) {
      grid->addWidget(caption(tsStracka, text), row, 0);
      grid->addWidget(w, row++, 1, 1, 2);
    }
    grid->addWidget(lblStrackaLangdKM, row++, 1, 1, 2);
    memoStrackaBeskr = memo(tsStracka, QStringLiteral("memoStrackaBeskr"));
    grid->addWidget(memoStrackaBeskr, row++, 0, 1, 3);
    docsPanel(tsStracka, grid, row++, lvStrackaDocs, QStringLiteral("lvStrackaDocs"), panStrackaDocButtons,
              QStringLiteral("panStrackaDocButtons"), btnStrackaDocAdd, QStringLiteral("btnStrackaDocAdd"), btnStrackaDocDel,
              QStringLiteral("btnStrackaDocDel"));
    editButtons(tsStracka, grid, row, QStringLiteral("Stracka"), btnStrackaAndra, btnStrackaTabort, btnStrackaOk,
                btnStrackaAngra);
  }
  {  // a measure
    auto *grid = new QGridLayout(tsAtgard);
    cmbAtgAtgKod = made<QComboBox>(tsAtgard, QStringLiteral("cmbAtgAtgKod"));
    hdrAtgUtf = made<QLabel>(tsAtgard, QStringLiteral("hdrAtgUtf"));
    cbAtgUtf = made<QCheckBox>(tsAtgard, QStringLiteral("cbAtgUtf"), QString(), QStringLiteral("Anger om åtgärden är utförd"));
    calAtgUtfDen = made<QDateEdit>(tsAtgard, QStringLiteral("calAtgUtfDen"));
    calAtgUtfDen->setToolTip(QStringLiteral("Anger det datum när aktuell åtgärd ansågs utförd klart"));
    calAtgUtfDen->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    calAtgUtfDen->setCalendarPopup(true);
    lblAtgLangdKM = made<QLabel>(tsAtgard, QStringLiteral("lblAtgLangdKM"));
    grid->addWidget(caption(tsAtgard, QStringLiteral("Åtgärd:")), 0, 0);
    grid->addWidget(cmbAtgAtgKod, 0, 1, 1, 2);
    grid->addWidget(hdrAtgUtf, 1, 0, 1, 3);
    grid->addWidget(cbAtgUtf, 2, 0);
    grid->addWidget(calAtgUtfDen, 2, 1);
    grid->addWidget(lblAtgLangdKM, 3, 1, 1, 2);
    memoAtgBeskr = memo(tsAtgard, QStringLiteral("memoAtgBeskr"));
    grid->addWidget(memoAtgBeskr, 4, 0, 1, 3);
    docsPanel(tsAtgard, grid, 5, lvAtgDocs, QStringLiteral("lvAtgDocs"), panAtgDocButtons, QStringLiteral("panAtgDocButtons"),
              btnAtgDocAdd, QStringLiteral("btnAtgDocAdd"), btnAtgDocDel, QStringLiteral("btnAtgDocDel"));
    editButtons(tsAtgard, grid, 6, QStringLiteral("Atg"), btnAtgAndra, btnAtgTabort, btnAtgOk, btnAtgAngra);
  }

  // Bottom: messages and the history's buttons, then the status bar.
  panButtons = made<QWidget>(tsPlan, QStringLiteral("panButtons"));
  auto *rowButtons = new QHBoxLayout(panButtons);
  rowButtons->setContentsMargins(2, 0, 2, 0);
  lblMsg = made<QLabel>(panButtons, QStringLiteral("lblMsg"));
  btnUnDo = made<QToolButton>(panButtons, QStringLiteral("btnUnDo"), QStringLiteral("Ångra"), QStringLiteral("Ångrar redigering"));
  btnReDo = made<QToolButton>(panButtons, QStringLiteral("btnReDo"), QStringLiteral("Gör om"),
                              QStringLiteral("Återskapar ångrad redigering"));
  btnSave = made<QPushButton>(panButtons, QStringLiteral("btnSave"), QStringLiteral("Spara"),
                              QStringLiteral("Sparar gjorda redigeringar"));
  rowButtons->addWidget(lblMsg, 1);
  rowButtons->addWidget(btnUnDo);
  rowButtons->addWidget(btnReDo);
  rowButtons->addWidget(btnSave);
  barInfo = made<QStatusBar>(tsPlan, QStringLiteral("barInfo"));
  barInfo->setSizeGripEnabled(false);
  auto *col = new QVBoxLayout(tsPlan);
  col->setContentsMargins(0, 0, 0, 0);
  col->addWidget(split, 1);
  col->addWidget(panButtons);
  col->addWidget(barInfo);
}

void TfrmTKP::buildDigitPage() {
  auto *grid = new QGridLayout(tsDigit);
  panDeleteLastPoint = made<QPushButton>(tsDigit, QStringLiteral("panDeleteLastPoint"), QStringLiteral("Radera sista punkt"),
                                         QStringLiteral("Raderar skissens sista punkt"));
  panFinishSketch = made<QPushButton>(tsDigit, QStringLiteral("panFinishSketch"), QStringLiteral("Skiss klar (F2)"),
                                      QStringLiteral("Avslutar skissen och visar formulär för beskrivning"));
  panResetSketch = made<QPushButton>(tsDigit, QStringLiteral("panResetSketch"), QStringLiteral("Ta bort skiss"),
                                     QStringLiteral("Tar bort hela skissen - alla delar"));
  btnPaste = made<QToolButton>(tsDigit, QStringLiteral("btnPaste"), QStringLiteral("Klistra in"),
                               QStringLiteral("Klistrar in shape som kopierats till klippbordet"));
  lblEditLayer = made<QLabel>(tsDigit, QStringLiteral("lblEditLayer"));
  lblEditLayer->setToolTip(QStringLiteral("Visar aktuellt tema för redigering"));
  cmbSnapLayer = made<QComboBox>(tsDigit, QStringLiteral("cmbSnapLayer"));
  cbSnap = made<QCheckBox>(tsDigit, QStringLiteral("cbSnap"), QStringLiteral("Vidhäftning"));
  edtSnapDist = made<QLineEdit>(tsDigit, QStringLiteral("edtSnapDist"));
  btnMapEditCancel = made<QPushButton>(tsDigit, QStringLiteral("btnMapEditCancel"), QStringLiteral("Avbryt"));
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

TfrmTKP::~TfrmTKP() {
  digitHooksSet(false);
  FDocs.reset();
  FPlan.reset();
  if (FFormShape && FFormShape->Save(kKey)) {
    if (TRegistry *reg = FFormShape->Reg()) {
      const TzkDigit *digit = FzkTKP->Digit();
      reg->WriteBool(QStringLiteral("SnapActive"), digit->SnapActive());
      reg->WriteFloat(QStringLiteral("SnapDist"), digit->SnapDistanceMap.XMax);
      reg->WriteBool(QStringLiteral("ShowHint"), cbShowHint->isChecked());
    }
    FFormShape->Close();
  }
}

// ---- preparing

int TfrmTKP::legendNodeCount() const {
  QTreeWidget *tree = zkDefs ? zkDefsWindows(zkDefs).Tree() : nullptr;
  if (!tree) return 0;
  int n = 0;
  for (QTreeWidgetItemIterator it(tree); *it; ++it) ++n;
  return n;
}

void TfrmTKP::legendRefresh() const {
  if (zkDefs && zkDefs->OnLegendRefresh) zkDefs->OnLegendRefresh();
}

QString TfrmTKP::docsRoot() const { return FDB ? QFileInfo(FDB->Path()).absolutePath() : QString(); }

TzkTKPLayer *TfrmTKP::LayersFind() const {
  TGIS_ViewerWnd *viewer = zkMainViewer();
  if (!viewer) return nullptr;
  for (TGIS_Layer *lay : viewer->Layers()) {
    auto *tkp = dynamic_cast<TzkTKPLayer *>(lay);
    if (!tkp) continue;
    if (tkp->layStracka()) tkp->layStracka()->SetActive(true);
    if (tkp->layAtgard()) tkp->layAtgard()->SetActive(true);
    return tkp;
  }
  return nullptr;
}

void TfrmTKP::planBuild(TzkTKPLayer *Layer) {
  FPlan->Build(Layer, docsRoot());
  TreeBuild();
  firstSelection();
}

bool TfrmTKP::Prepare4Read() {
  bool ok = false;
  FDB->Open();
  if (FDB->Active() && !FDB->InEdit()) {
    const int nodes = legendNodeCount();
    TzkTKPLayer *lay = LayersFind();
    if (!lay) {
      FDB->Open4Read(nullptr);
      lay = LayersFind();
    }
    if (legendNodeCount() != nodes) legendRefresh();
    if (lay) {
      planBuild(lay);
      ok = true;
    }
  }
  SetIsReadOnly(true);
  return ok;
}

bool TfrmTKP::Prepare4Edit() {
  lblEditLayer->clear();
  FzkTKP->EditLayers()->SetLabelEditLayer(lblEditLayer);
  FzkTKP->EditLayers()->SetComboSnapLayer(cmbSnapLayer);
  if (!FzkTKP->Prepare(this, false)) return false;
  const int nodes = legendNodeCount();
  FDB->Open4Edit(nullptr);
  if (legendNodeCount() != nodes) legendRefresh();
  TzkTKPLayer *lay = LayersFind();
  if (!lay) return true;
  FPlan->Build(lay, docsRoot());
  if (lay->layAtgard()) FzkTKP->EditLayers()->Add(lay->layAtgard());
  if (lay->layStracka()) FzkTKP->EditLayers()->Add(lay->layStracka());
  TreeBuild();
  firstSelection();
  SetIsReadOnly(false);
  return true;
}

void TfrmTKP::firstSelection() {
  TzkSameBy *by = zkRBPDefs ? zkRBPDefs->SameBy() : nullptr;
  TzkTKPSameBy *sb = by ? FPlan->Find(by->ExtId()) : nullptr;
  if (!sb) {
    tvBasLed->setCurrentItem(tvBasLed->topLevelItem(0));
    NodeShow(tvBasLed->topLevelItem(0));
  } else if (TzkFeature *first = sb->FirstExistant()) {
    FeatureSelect(first);
  } else {
    FeatureSelect(sb);
  }
}

void TfrmTKP::SetIsReadOnly(bool Value) {
  FbIsReadOnly = Value;
  const QString text = Value ? QStringLiteral("Import av annan samebys TKP ...") : QStringLiteral("Import av min TKP ...");
  btnImport1->setText(text);
  btnImport2->setText(text);
  btnCheckDB->setVisible(Value);
}

// ---- the tree

TzkFeature *TfrmTKP::nodeObject(const QTreeWidgetItem *Node) const {
  return Node ? reinterpret_cast<TzkFeature *>(Node->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

void TfrmTKP::TreeBuild() {
  tvBasLed->clear();
  auto node = [](QTreeWidgetItem *parent, TzkFeature *obj) {
    auto *n = new QTreeWidgetItem(parent, {obj->DisplayName()});
    n->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(obj)));
    return n;
  };
  auto *root = new QTreeWidgetItem(tvBasLed, {kCaption});
  for (int i = 0; i < FPlan->Count(); ++i) {
    TzkTKPSameBy *sb = FPlan->SameByarGet(i);
    QTreeWidgetItem *nBy = node(root, sb);
    for (int b = 0; b < sb->BasLedCount(); ++b) {
      TzkTKPBasLed *bl = sb->BaslederGet(b);
      if (bl->Deleted()) continue;
      QTreeWidgetItem *nBl = node(nBy, bl);
      for (int s = 0; s < bl->StrackaCount(); ++s) {
        TzkTKPStracka *st = bl->StrackorGet(s);
        if (st->Deleted()) continue;
        QTreeWidgetItem *nSt = node(nBl, st);
        for (int a = 0; a < st->AtgCount(); ++a)
          if (!st->AtgarderGet(a)->Deleted()) node(nSt, st->AtgarderGet(a));
      }
    }
  }
  root->setExpanded(true);
}

void TfrmTKP::selectionClear() {
  FSameBySelected = nullptr;
  FBasLedSelected = nullptr;
  FStrackaSelected = nullptr;
  FAtgSelected = nullptr;
}

void TfrmTKP::ControlsPrepare() {
  // 1.
  selectionClear();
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
  FbInEdit = edit && FEditMode != emNone;

  // 3.
  TzkEditHistory *history = EditHistory();
  panButtons->setVisible(edit);
  btnSave->setEnabled(!FbInEdit && history && history->SavePossible());
  btnUnDo->setEnabled(!FbInEdit && history && history->UnDoPossible());
  btnReDo->setEnabled(!FbInEdit && history && history->ReDoPossible());
  tvBasLed->setEnabled(!FbInEdit);
  panButtonsNew->setVisible(edit);
  panSameByDocButtons->setVisible(edit);
  const bool bNy = edit && !FbInEdit;
  btnBasLedNy->setEnabled(bNy);
  for (QWidget *w : std::initializer_list<QWidget *>{btnBasLedAndra, btnBasLedTabort, btnStrackaNy})
    w->setEnabled(bNy && FBasLedSelected);
  for (QWidget *w : std::initializer_list<QWidget *>{btnStrackaAndra, btnStrackaTabort, btnAtgNy})
    w->setEnabled(bNy && FStrackaSelected);
  for (QWidget *w : std::initializer_list<QWidget *>{btnAtgAndra, btnAtgTabort}) w->setEnabled(bNy && FAtgSelected);

  const bool bBasLed = FEditMode == emBasLedNy || FEditMode == emBasLedEdit;
  for (QWidget *w : std::initializer_list<QWidget *>{edtBasLedName, cmbSyfte, cmbBasLedSasong, cmbPrio1, cmbPrio2, cmbPrio3,
                                                    btnBasLedDocAdd, btnBasLedDocDel, btnBasLedOk, btnBasLedAngra})
    w->setEnabled(bBasLed);
  for (auto &row : btnPrio)
    for (QToolButton *b : row) b->setEnabled(bBasLed);
  edtBasLedName->setReadOnly(!bBasLed);
  memoBasLedBeskr->setReadOnly(!bBasLed);
  panBasLedDocButtons->setVisible(edit);

  const bool bStracka = FEditMode == emStrackaNy || FEditMode == emStrackaEdit;
  for (QWidget *w : std::initializer_list<QWidget *>{edtStrackaName, cmbStrackaSasong, cmbHydrologi, edtStrackaBredd,
                                                    btnStrackaDocAdd, btnStrackaDocDel, btnStrackaOk, btnStrackaAngra})
    w->setEnabled(bStracka);
  edtStrackaName->setReadOnly(!bStracka);
  memoStrackaBeskr->setReadOnly(!bStracka);
  panStrackaDocButtons->setVisible(edit);

  const bool bAtg = FEditMode == emAtgNy || FEditMode == emAtgEdit;
  for (QWidget *w : std::initializer_list<QWidget *>{cmbAtgAtgKod, cbAtgUtf, calAtgUtfDen, btnAtgDocAdd, btnAtgDocDel,
                                                    btnAtgOk, btnAtgAngra})
    w->setEnabled(bAtg);
  memoAtgBeskr->setReadOnly(!bAtg);
  panAtgDocButtons->setVisible(edit);
}

// ---- pages

void TfrmTKP::docsShow(TzkFeature *Feature, QListWidget *ListView) {
  FDocs->Build(Feature ? Feature->DocsFolder() : QString(), ListView);
}

void TfrmTKP::pageSameByShow(TzkTKPSameBy *SameBy) {
  if (!SameBy) {
    FDocs->Build(QString(), lvSameByDocs);
    lblSameByLastChange->setText(QStringLiteral("<>"));
    lblSameByLastChangeBy->setText(QStringLiteral("<>"));
    btnSameByDelete->setEnabled(false);
    btnSameByDocAdd->setEnabled(false);
    btnSameByDocDel->setEnabled(false);
    return;
  }
  // Only a sameby of the built-in list has a documents folder, named by its external id.
  const QString folder = TzkTKPDB::SameByDocsFolder(docsRoot(), SameBy->ExtId());
  if (!folder.isEmpty()) FDocs->SetDirValidated(folder);
  FDocs->Build(folder, lvSameByDocs);
  const bool docs = !FbIsReadOnly && !folder.isEmpty();
  btnSameByDocAdd->setEnabled(docs);
  btnSameByDocDel->setEnabled(docs);
  QString sUser;
  lblSameByLastChange->setText(SameBy->LastChange(sUser));
  lblSameByLastChangeBy->setText(sUser);
  btnSameByDelete->setEnabled(!isOwnSameBy(SameBy));
}

void TfrmTKP::pageBasLedShow(TzkTKPBasLed *BasLed) {
  TzkTKPDefs *defs = GetTKPDefs();
  if (!BasLed) {
    edtBasLedName->setText(QStringLiteral("<Namn ej angivet>"));
    for (QComboBox *c : {cmbSyfte, cmbBasLedSasong, cmbPrio1, cmbPrio2, cmbPrio3}) c->setCurrentIndex(0);
    memoBasLedBeskr->clear();
    lblBasLedLangdKM->setText(QStringLiteral("<>"));
  } else {
    edtBasLedName->setText(BasLed->Name());
    cmbSyfte->setCurrentIndex(comboIndex(defs->Syften(), BasLed->Syfte()));
    cmbBasLedSasong->setCurrentIndex(comboIndex(defs->Sasonger(), BasLed->Sasong()));
    cmbPrio1->setCurrentIndex(comboIndex(defs->Prio1s(), BasLed->Prio1()));
    cmbPrio2->setCurrentIndex(comboIndex(defs->Prio2s(), BasLed->Prio2()));
    cmbPrio3->setCurrentIndex(comboIndex(defs->Prio3s(), BasLed->Prio3()));
    memoBasLedBeskr->setPlainText(BasLed->Beskr());
    lblBasLedLangdKM->setText(BasLed->LengthText());
  }
  const TzkTKPBasLedPrio *items[3] = {BasLed ? BasLed->Prio1() : nullptr, BasLed ? BasLed->Prio2() : nullptr,
                                      BasLed ? BasLed->Prio3() : nullptr};
  for (int n = 0; n < 3; ++n)
    for (int m = 0; m < 3; ++m) btnPrio[n][m]->setChecked(items[n] && items[n]->Kod() == m + 1);
  prioShow();
  docsShow(BasLed, lvBasLedDocs);
}

void TfrmTKP::prioShow() {
  const int levels[3] = {cmbPrio1->currentIndex(), cmbPrio2->currentIndex(), cmbPrio3->currentIndex()};
  QPalette pal = lblPrio->palette();
  if (levels[0] <= 0 || levels[1] <= 0 || levels[2] <= 0) {
    lblPrio->clear();
    pal.setColor(QPalette::Window, palette().color(QPalette::Window));
  } else {
    const int sum = levels[0] + levels[1] + levels[2];
    lblPrio->setText(QString::number(sum));
    pal.setColor(QPalette::Window, sum <= 4 ? QColor(Qt::green) : sum <= 7 ? QColor(Qt::yellow) : QColor(Qt::red));
  }
  lblPrio->setPalette(pal);
}

void TfrmTKP::pageStrackaShow(TzkTKPStracka *Stracka) {
  TzkTKPDefs *defs = GetTKPDefs();
  edtStrackaName->setText(Stracka ? Stracka->Name() : QString());
  cmbStrackaSasong->setCurrentIndex(Stracka ? comboIndex(defs->Sasonger(), Stracka->Sasong()) : 0);
  cmbHydrologi->setCurrentIndex(Stracka ? comboIndex(defs->Hydrologier(), Stracka->Hydrologi()) : 0);
  edtStrackaBredd->setText(Stracka ? QString::number(Stracka->Bredd()) : QString());
  memoStrackaBeskr->setPlainText(Stracka ? Stracka->Beskr() : QString());
  lblStrackaLangdKM->setText(Stracka ? Stracka->LengthText() : QStringLiteral("<>"));
  docsShow(Stracka, lvStrackaDocs);
}

void TfrmTKP::pageAtgShow(TzkTKPAtg *Atg) {
  cmbAtgAtgKod->setCurrentIndex(Atg ? comboIndex(GetTKPDefs()->AtgDefs(), Atg->AtgDef()) : 0);
  const bool done = Atg && Atg->Utford();
  cbAtgUtf->setChecked(done);
  calAtgUtfDen->setEnabled(done && cbAtgUtf->isEnabled());
  const bool showDate = done || cbAtgUtf->isEnabled();
  calAtgUtfDen->setDate(Atg && Atg->UtfordDen().isValid() ? Atg->UtfordDen().date() : QDate::currentDate());
  hdrAtgUtf->setText(showDate ? QStringLiteral("Åtgärden utförd den") : QStringLiteral("Åtgärden är ej utförd"));
  cbAtgUtf->setVisible(showDate);
  calAtgUtfDen->setVisible(showDate);
  lblAtgLangdKM->setText(Atg ? Atg->LengthText() : QStringLiteral("<>"));
  memoAtgBeskr->setPlainText(Atg ? Atg->Beskr() : QString());
  docsShow(Atg, lvAtgDocs);
}

TGIS_Shape *TfrmTKP::shapeOf(const TzkFeature *Feature) const {
  if (!Feature || Feature->UId() < 0 || !Feature->Layer()) return nullptr;
  return Feature->Layer()->GetShape(Feature->UId());
}

void TfrmTKP::NodeShow(QTreeWidgetItem *Node) {
  // 1.
  ShowMsg(QString());
  ControlsPrepare();
  pageSameByShow(FSameBySelected);
  pageBasLedShow(FBasLedSelected);
  pageStrackaShow(FStrackaSelected);
  pageAtgShow(FAtgSelected);

  // 2.
  TzkFeature *obj = nodeObject(Node);
  QWidget *page = tsTKP;
  QString sCaption = kCaption;
  if (auto *by = dynamic_cast<TzkTKPSameBy *>(obj)) {
    page = tsSameBy;
    sCaption = kCaption + QStringLiteral(": ") + by->DisplayName();
  } else if (dynamic_cast<TzkTKPBasLed *>(obj)) {
    page = tsBasLed;
    sCaption = kCaption + QStringLiteral(": Basled");
  } else if (dynamic_cast<TzkTKPStracka *>(obj)) {
    page = tsStracka;
    sCaption = kCaption + QStringLiteral(": Delsträcka");
  } else if (dynamic_cast<TzkTKPAtg *>(obj)) {
    page = tsAtgard;
    sCaption = kCaption + QStringLiteral(": Åtgärd");
  }
  if (obj && Node) {
    std::function<void(QTreeWidgetItem *)> expand = [&expand](QTreeWidgetItem *n) {
      n->setExpanded(true);
      for (int i = 0; i < n->childCount(); ++i) expand(n->child(i));
    };
    expand(Node);
  }
  pcPlan->setCurrentWidget(page);
  // The one documents list acts on the list built last: that of the page on view.
  if (page == tsSameBy)
    pageSameByShow(FSameBySelected);
  else if (page == tsBasLed)
    docsShow(FBasLedSelected, lvBasLedDocs);
  else if (page == tsStracka)
    docsShow(FStrackaSelected, lvStrackaDocs);

  // 3.
  switch (FEditMode) {
    case emBasLedNy:
    case emBasLedEdit: sCaption = kCaption + QStringLiteral(": Basled"); break;
    case emStrackaNy:
    case emStrackaEdit: sCaption = kCaption + QStringLiteral(": Delsträcka"); break;
    case emAtgNy:
    case emAtgEdit: sCaption = kCaption + QStringLiteral(": Åtgärd"); break;
    case emNone: break;
  }
  setWindowTitle(sCaption);

  // 4.
  for (TGIS_LayerVector *lay : {FPlan->LayerBasLed(), FPlan->LayerStracka(), FPlan->LayerAtgard()})
    if (lay) lay->DeselectAll();
  TzkFeature *deepest = FAtgSelected   ? static_cast<TzkFeature *>(FAtgSelected)
                        : FStrackaSelected ? static_cast<TzkFeature *>(FStrackaSelected)
                                           : static_cast<TzkFeature *>(FBasLedSelected);
  if (deepest) {
    if (TGIS_Shape *shp = shapeOf(deepest)) {
      if (TGIS_Shape *ed = shp->MakeEditable()) ed->SetSelected(true);
      if (TGIS_ViewerWnd *viewer = zkMainViewer()) viewer->Invalidate();
      const QString kind = FAtgSelected ? QStringLiteral("Åtgärd: ")
                           : FStrackaSelected ? QStringLiteral("Delsträcka: ")
                                              : QStringLiteral("Basled: ");
      ShowInfo(kind + deepest->DisplayName() + QStringLiteral(", ") + deepest->ChangeString());
    }
  } else {
    ShowInfo(FSameBySelected ? FSameBySelected->DisplayName() : QString());
  }
}

void TfrmTKP::FeatureSelect(TzkFeature *Feature) {
  if (!Feature) return;
  for (QTreeWidgetItemIterator it(tvBasLed); *it; ++it) {
    if (nodeObject(*it) != Feature) continue;
    tvBasLed->setCurrentItem(*it);
    NodeShow(*it);
    tvBasLed->setCurrentItem(*it);
    (*it)->setText(0, Feature->DisplayName());
    return;
  }
}

void TfrmTKP::SelectFromShape(TGIS_Shape *Shape) {
  const TGIS_LayerVector *lay = Shape ? Shape->Layer() : nullptr;
  if (!lay) return;
  const TGIS_Uid uid = Shape->Uid();
  const bool bBasLed = dynamic_cast<const TzkTKPLayerBasLed *>(lay);
  const bool bStracka = dynamic_cast<const TzkTKPLayerStracka *>(lay);
  const bool bAtg = dynamic_cast<const TzkTKPLayerAtgard *>(lay);
  for (int i = 0; i < FPlan->Count(); ++i) {
    TzkTKPSameBy *sb = FPlan->SameByarGet(i);
    for (int b = 0; b < sb->BasLedCount(); ++b) {
      TzkTKPBasLed *bl = sb->BaslederGet(b);
      if (bBasLed) {
        if (bl->UId() == uid) return FeatureSelect(bl);
        continue;
      }
      for (int s = 0; s < bl->StrackaCount(); ++s) {
        TzkTKPStracka *st = bl->StrackorGet(s);
        if (bStracka) {
          if (st->UId() == uid) return FeatureSelect(st);
          continue;
        }
        for (int a = 0; bAtg && a < st->AtgCount(); ++a)
          if (st->AtgarderGet(a)->UId() == uid) return FeatureSelect(st->AtgarderGet(a));
      }
    }
  }
}

bool TfrmTKP::tvBasLedMouseDown(const QPoint &Pos) {
  if (FEditMode != emNone) {
    if (Questions().MessageBox({mtConfirmation, QString(), QStringLiteral("Avbryt pågående redigering?"), {mbYes, mbNo}, {}, {}}) !=
        mrYes)
      return false;
    FEditMode = emNone;
  }
  ShowMsg(QString());
  QTreeWidgetItem *node = tvBasLed->itemAt(Pos);
  if (!node) return false;
  // Only the text itself counts: beside it, or on the expand button, nothing new is shown.
  const QRect cell = tvBasLed->visualItemRect(node);
  const int textWidth = tvBasLed->fontMetrics().horizontalAdvance(node->text(0));
  const int margin = tvBasLed->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tvBasLed) + 1;
  if (Pos.x() < cell.left() || Pos.x() > cell.left() + textWidth + 2 * margin + 4) return false;
  tvBasLed->setCurrentItem(node);
  NodeShow(node);
  return true;
}

// ---- selection kept over a rebuild

TzkTKPSameBy *TfrmTKP::sameByFind(const QString &sExtId) const {
  // By the rows' own id, so that a sameby outside the built-in list is found again too.
  for (int i = 0; i < FPlan->Count(); ++i)
    if (FPlan->SameByarGet(i)->ExtId().compare(sExtId, Qt::CaseInsensitive) == 0) return FPlan->SameByarGet(i);
  return nullptr;
}

bool TfrmTKP::isOwnSameBy(const TzkTKPSameBy *SameBy) const {
  const TzkSameBy *own = zkRBPDefs ? zkRBPDefs->SameBy() : nullptr;
  return SameBy && own && SameBy->SameBy() && SameBy->ExtId().compare(own->ExtId(), Qt::CaseInsensitive) == 0;
}

void TfrmTKP::SelectionSave() {
  FsSelectedSameBy = FSameBySelected ? FSameBySelected->ExtId() : QString();
  FiSelectedBasLed = FBasLedSelected ? FBasLedSelected->UId() : -1;
  FiSelectedStracka = FStrackaSelected ? FStrackaSelected->UId() : -1;
  FiSelectedAtgard = FAtgSelected ? FAtgSelected->UId() : -1;
}

void TfrmTKP::SelectionRestore() {
  selectionClear();
  if (FsSelectedSameBy.isEmpty()) return;
  TzkFeature *found = nullptr;
  if (TzkTKPSameBy *sb = sameByFind(FsSelectedSameBy)) {
    if (FiSelectedBasLed < 0) {
      found = sb;
    } else if (TzkTKPBasLed *bl = sb->FindBasLed(FiSelectedBasLed)) {
      if (FiSelectedStracka < 0) {
        found = bl;
      } else if (TzkTKPStracka *st = bl->FindStracka(FiSelectedStracka)) {
        found = FiSelectedAtgard < 0 ? static_cast<TzkFeature *>(st) : st->FindAtg(FiSelectedAtgard);
      }
    }
  }
  // A deleted object has no node: it is not found either.
  bool shown = false;
  for (QTreeWidgetItemIterator it(tvBasLed); found && *it && !shown; ++it) shown = nodeObject(*it) == found;
  if (shown) {
    FeatureSelect(found);
    return;
  }
  // Gone meanwhile: nothing is selected, and the module page shows no stale object.
  tvBasLed->clearSelection();
  tvBasLed->setCurrentItem(nullptr);
  NodeShow(nullptr);
}

void TfrmTKP::LayersReload() {
  SelectionSave();
  (void)FDB->OpenLayers();
  FPlan->ReBuild();
  TreeBuild();
  SelectionRestore();
}

// ---- messages

void TfrmTKP::ShowMsg(const QString &sMsg) {
  if (!FbIsReadOnly)
    lblMsg->setText(sMsg);
  else
    ShowInfo(sMsg);
}

void TfrmTKP::ShowInfo(const QString &sMsg) { barInfo->showMessage(sMsg); }

QString TfrmTKP::StatusText() const { return barInfo->currentMessage(); }

// ---- commands

void TfrmTKP::btnBlinkClick() {
  ControlsPrepare();
  if (tvBasLed->selectedItems().isEmpty() || !zkDefs) return;
  TzkDefsWindows &w = zkDefsWindows(zkDefs);
  if (FBasLedSelected || FStrackaSelected || FAtgSelected) {
    TzkFeature *obj = FAtgSelected     ? static_cast<TzkFeature *>(FAtgSelected)
                      : FStrackaSelected ? static_cast<TzkFeature *>(FStrackaSelected)
                                         : static_cast<TzkFeature *>(FBasLedSelected);
    if (TGIS_Shape *shp = shapeOf(obj)) w.ShapeBlink(shp);
  } else if (FSameBySelected) {
    for (int b = 0; b < FSameBySelected->BasLedCount(); ++b) {
      const TzkTKPBasLed *bl = FSameBySelected->BaslederGet(b);
      for (int s = 0; s < bl->StrackaCount(); ++s)
        if (TGIS_Shape *shp = shapeOf(bl->StrackorGet(s))) w.ShapeBlink(shp);
    }
  }
}

TGIS_Extent TfrmTKP::viewerExtent(const TGIS_Shape *Shape) const {
  TGIS_Extent ext = Shape->Extent();
  TGIS_ViewerWnd *viewer = zkMainViewer();
  const TGIS_CSCoordinateSystem *csLay = Shape->Layer() ? Shape->Layer()->CS().get() : nullptr;
  const TGIS_CSCoordinateSystem *csMap = viewer ? viewer->CS().get() : nullptr;
  if (csLay && csMap && !GisIsSameCS(csLay, csMap)) ext = csLay->ExtentToCS(*csMap, ext);
  return ext;
}

void TfrmTKP::ZoomToExtent(TGIS_LayerVector *Layer, const TGIS_Extent &Extent) {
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

void TfrmTKP::btnZoomToSelectedClick() {
  ControlsPrepare();
  if (tvBasLed->selectedItems().isEmpty()) return;
  if (FBasLedSelected || FStrackaSelected || FAtgSelected) {
    TzkFeature *obj = FAtgSelected     ? static_cast<TzkFeature *>(FAtgSelected)
                      : FStrackaSelected ? static_cast<TzkFeature *>(FStrackaSelected)
                                         : static_cast<TzkFeature *>(FBasLedSelected);
    if (TGIS_Shape *shp = shapeOf(obj)) ZoomToExtent(shp->Layer(), viewerExtent(shp));
  } else if (FSameBySelected) {
    TGIS_Extent ext{1, 1, -1, -1};
    for (int b = 0; b < FSameBySelected->BasLedCount(); ++b) {
      const TGIS_Shape *shp = shapeOf(FSameBySelected->BaslederGet(b));
      if (!shp) continue;
      const TGIS_Extent e = viewerExtent(shp);
      ext = ext.IsEmpty() ? e : GisMaxExtent(ext, e);
    }
    ZoomToExtent(FPlan->LayerStracka(), ext);
  }
}

void TfrmTKP::notBuilt(const QPushButton *Button) const { MessageNotBuilt(Button->text()); }

void TfrmTKP::btnExportClick() {
  if (FSameBySelected) zkTKPImpExpShow(this, FPlan.get(), FSameBySelected, imImportOtherTKP);
}

void TfrmTKP::btnImportClick() {
  // Other samebyar are replaced in the file, the own sameby's objects come into the layers.
  if (!zkTKPImpExpShow(this, FPlan.get(), nullptr, FbIsReadOnly ? imImportOtherTKP : imImportMyTKP)) return;
  if (FbIsReadOnly) LayersReload();
  else TreeBuild();
}

void TfrmTKP::btnReportClick() { TfrmTKPReport::ShowReport(FSameBySelected); }

void TfrmTKP::btnSameByDeleteClick() {
  ControlsPrepare();
  TzkTKPSameBy *sb = FSameBySelected;
  if (!sb || isOwnSameBy(sb)) return;
  const QString name = sb->DisplayName();
  if (Questions().MessageBox({mtConfirmation, QString(), QStringLiteral("Ta bort TKP för ") + name, {mbYes, mbNo}, {}, {}}) != mrYes)
    return;
  bool ok = false;
  {
    const TzkSplashScope splash(QStringLiteral("Tar bort nuvarande version för ") + name);
    // The rows' own id: a sameby outside the built-in list has no other.
    ok = FDB->SameByDelete(sb->ExtId(), docsRoot());
  }
  if (!ok) {
    ShowInfo(QStringLiteral("Fel vid borttag av TKP för ") + name);
    return;
  }
  FDB->Open4Read(nullptr);
  LayersReload();
  // After the reload, which shows the new selection's text otherwise.
  ShowInfo(name + QStringLiteral(" borttagen ok"));
}

void TfrmTKP::btnUtfAtgMallClick() {
  const QString root = zkDefs && zkDefs->Env() ? zkDefs->Env()->DataRoot() : QString();
  if (root.isEmpty()) return;
  const QString file = zkPathIgnoringCase(root, QStringLiteral("TKP")) +
                       QStringLiteral("/Uppföljning av genomförd åtgärd_dokument till TKP.pdf");
  if (QFileInfo(file).isFile()) zkFeatureDocOpen(file);
}

void TfrmTKP::btnShowManualClick() {
  const QString root = zkDefs && zkDefs->Env() ? zkDefs->Env()->DataRoot() : QString();
  const QString mask = QStringLiteral("/*_Manual_TerrängKörning*.pdf");
  QString file = zkDefs->FindLatestPath(zkPathIgnoringCase(root, QStringLiteral("Manualer")) + mask, {});
  if (file.isEmpty())
    file = zkDefs->FindLatestPath(zkPathIgnoringCase(root, QStringLiteral("TKP")) + mask,
                                  QStringLiteral("Det finns ingen manual för TKP att visa"));
  if (!file.isEmpty()) zkFeatureDocOpen(file);
}

void TfrmTKP::btnCheckDBClick() {
  if (!FbIsReadOnly) return;
  // The check empties the map: the plan's layers go, so the plan is built again from the new ones.
  FPlan->Clear();
  TreeBuild();
  selectionClear();
  FzkTKP->Prepare(this, true);
  Prepare4Read();
}

void TfrmTKP::cbShowHintClick() {
  // The hints follow the box: the event filter holds them back while it is off.
  if (!cbShowHint->isChecked()) QToolTip::hideText();
}

// ---- events

bool TfrmTKP::eventFilter(QObject *Watched, QEvent *Event) {
  if (Event->type() == QEvent::KeyPress) {
    const auto *key = static_cast<QKeyEvent *>(Event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // Enter moves on to the next control, also in the description memos.
      focusNextChild();
      return true;
    }
  } else if (Event->type() == QEvent::ToolTip && !cbShowHint->isChecked()) {
    return true;
  } else if (Watched == tvBasLed->viewport() && Event->type() == QEvent::MouseButtonPress) {
    tvBasLedMouseDown(static_cast<QMouseEvent *>(Event)->position().toPoint());
    return true;
  }
  return QWidget::eventFilter(Watched, Event);
}

void TfrmTKP::showEvent(QShowEvent *Event) {
  QWidget::showEvent(Event);
  ControlsPrepare();
  pcMain->setCurrentWidget(tsPlan);
  if (FbIsReadOnly || Event->spontaneous()) return;
  if (zkMainViewer()) FzkTKP->Digit()->Prepare();
  digitHooksSet(true);
  TzkEditHistory *hist = EditHistory();
  hist->SetSaveButton(btnSave);
  hist->SetUnDoButton(btnUnDo);
  hist->SetReDoButton(btnReDo);
  hist->Clear();
}

void TfrmTKP::hideEvent(QHideEvent *Event) {
  QWidget::hideEvent(Event);
  if (FbIsReadOnly || Event->spontaneous()) return;
  if (FbtnDigit) FbtnDigit->hide();
  if (FbtnEditFunctions) FbtnEditFunctions->show();
  circleShow(false);
  if (FbtnButton2Restore) FbtnButton2Restore->click();
  digitHooksSet(false);
}

void TfrmTKP::FormCloseQuery(bool &CanClose) {
  if (!FbIsReadOnly) {
    editCloseQuery(CanClose);
    return;
  }
  CanClose = true;
  const QList<QTreeWidgetItem *> sel = tvBasLed->selectedItems();
  // The sameby stays selected; the objects below it do not.
  QTreeWidgetItem *n = sel.isEmpty() ? nullptr : sel.first();
  while (n && !dynamic_cast<TzkTKPSameBy *>(nodeObject(n))) n = n->parent();
  tvBasLed->clearSelection();
  if (n) tvBasLed->setCurrentItem(n);
  FBasLedSelected = nullptr;
  FStrackaSelected = nullptr;
  FAtgSelected = nullptr;
  FEditMode = emNone;
  if (zkDefs) zkDefs->SetShapeSelected(nullptr);
  if (TGIS_ViewerWnd *viewer = zkMainViewer()) viewer->Invalidate();
}

void TfrmTKP::closeEvent(QCloseEvent *Event) {
  if (!zkAskCloseQuery(this)) {
    Event->ignore();
    return;
  }
  QWidget::closeEvent(Event);
}

// ---- editing

namespace {

const QString kNoBasLed = QStringLiteral("Välj en basled i trädet");
const QString kNoStracka = QStringLiteral("Välj en delsträcka i trädet");
const QString kNoAtg = QStringLiteral("Välj en åtgärd i trädet");

// The code item at a combo's position; null at the first entry, which chooses none.
template <class List>
auto comboItem(const List *lst, const QComboBox *cmb) -> decltype(lst->ItemsGet(0)) {
  const int i = cmb->currentIndex();
  return lst && i > 0 && i < lst->Count() ? lst->ItemsGet(i) : nullptr;
}

bool failed(TfrmTKP *frm, const QString &sMsg, QWidget *Focus) {
  frm->ShowMsg(sMsg);
  if (Focus) Focus->setFocus();
  return false;
}

}  // namespace

void TfrmTKP::SetButtonDigit(QAbstractButton *Value) {
  FbtnDigit = Value;
  FzkTKP->Digit()->SetButtonDigit(Value);
  FzkTKP->Digit()->SetButtonEditFunctions(FbtnEditFunctions);
}

void TfrmTKP::SetButtonEditFunctions(QAbstractButton *Value) {
  FbtnEditFunctions = Value;
  FzkTKP->Digit()->SetButtonEditFunctions(Value);
}

void TfrmTKP::EditStartButtonsSet(const TzkEditStartButtons &Buttons) {
  SetButtonEditFunctions(Buttons.EditFunctions);
  SetButtonDigit(Buttons.Digit);
  SetButton2Restore(Buttons.Button2Restore);
}

void TfrmTKP::digitHooksSet(bool bSet) {
  if (!zkDefs || bSet == FbHooksSet) return;
  FbHooksSet = bSet;
  if (!bSet) {
    zkDefs->OnDigitKeyUp = nullptr;
    zkDefs->OnDigitMouseDown = nullptr;
    zkDefs->OnDigitMouseMove = nullptr;
    zkDefs->OnDigitMouseUp = nullptr;
    return;
  }
  zkDefs->OnDigitKeyUp = [this](QObject *s, int &k, Qt::KeyboardModifiers m) { DigitKeyUp(s, k, m); };
  zkDefs->OnDigitMouseDown = [this](QObject *s, Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
    DigitMouseDown(s, b, m, x, y);
  };
  zkDefs->OnDigitMouseMove = [this](QObject *s, Qt::KeyboardModifiers m, int x, int y) { DigitMouseMove(s, m, x, y); };
  zkDefs->OnDigitMouseUp = [this](QObject *s, Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
    DigitMouseUp(s, b, m, x, y);
  };
}

void TfrmTKP::buttonDigitClick() const {
  if (FbtnDigit) FbtnDigit->click();
}

void TfrmTKP::circleShow(bool bShow) const {
  if (!zkMainViewer() || !zkDefs->GISCursor()) return;
  TzkGISCursor *cursor = zkDefs->GISCursor();
  if (bShow) {
    cursor->Prepare();
    cursor->SetMovingCircleRadius(FzkTKP->Digit()->SnapDistanceMap.XMax);
  }
  cursor->SetMovingCircleActive(bShow);
}

void TfrmTKP::digitPageShown(bool bShown) {
  if (bShown) {
    if (FbtnDigit) FbtnDigit->show();
    if (FbtnEditFunctions) FbtnEditFunctions->hide();
    buttonDigitClick();
    if (!FbDigitSized) {
      FiPlanWidth = width();
      FiPlanHeight = height();
      FiPlanMinWidth = minimumWidth();
      FiPlanMinHeight = minimumHeight();
      FbDigitSized = true;
    }
    // A fixed frame as long as the page shows.
    setMinimumSize(0, FiMapEditHeight);
    setFixedSize(FiMapEditWidth, FiMapEditHeight);
    circleShow(FzkTKP->Digit()->SnapActive());
    return;
  }
  if (FbDigitSized) {
    FbDigitSized = false;
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setMinimumSize(FiPlanMinWidth, FiPlanMinHeight);
    resize(FiPlanWidth, FiPlanHeight);
  }
  ControlsPrepare();
  circleShow(false);
}

TzkEditLayer *TfrmTKP::editLayerStart(TGIS_LayerVector *Layer) {
  if (!Layer) return nullptr;
  TzkEditLayer *E = FzkTKP->EditLayers()->Add(Layer);
  FzkTKP->Digit()->SetSketch(E->Sketch());
  return E;
}

void TfrmTKP::newShapeStart(TzkEditLayer *E) {
  E->SetShape(E->CreateShape());
  E->Sketch()->SetShapeType(TGIS_ShapeType::Arc);
  FzkTKP->Digit()->AddPart(this);
}

void TfrmTKP::SetEditMode(TzkTKPEditMode Value) {
  FEditMode = Value;
  TzkDigit *digit = FzkTKP->Digit();
  switch (Value) {
    case emNone:
      digit->SetDigitMode(dmNone);
      SketchCancel(true);
      pageBasLedShow(FBasLedSelected);
      pageStrackaShow(FStrackaSelected);
      pageAtgShow(FAtgSelected);
      pcMain->setCurrentWidget(tsPlan);
      break;
    case emBasLedNy: digit->SetDigitMode(dmNone); break;
    case emBasLedEdit: digit->SetDigitMode(dmEdit); break;
    case emStrackaNy:
      digit->SetDigitMode(dmNewArc);
      if (TzkEditLayer *E = editLayerStart(FPlan->LayerStracka())) newShapeStart(E);
      pcMain->setCurrentWidget(tsDigit);
      break;
    case emStrackaEdit:
      digit->SetDigitMode(dmEdit);
      if (TzkEditLayer *E = editLayerStart(FPlan->LayerStracka())) {
        TGIS_Shape *shp = shapeOf(FStrackaSelected);
        E->SetShape(shp ? shp->MakeEditable() : nullptr);
      }
      pcMain->setCurrentWidget(tsDigit);
      break;
    case emAtgNy:
    case emAtgEdit: {
      digit->SetDigitMode(dmLineOnArc);
      TzkTKPStracka *st = Value == emAtgNy ? FStrackaSelected : FAtgSelected ? FAtgSelected->Stracka() : nullptr;
      if (TzkEditLayer *E = editLayerStart(FPlan->LayerAtgard())) {
        TGIS_Shape *master = shapeOf(st);
        if (master) master = master->MakeEditable();
        E->SetShapemaster(master);
        if (Value == emAtgNy) {
          if (master) {
            master->SetSelected(true);
            if (TGIS_ViewerWnd *viewer = zkMainViewer()) viewer->InvalidateWholeMap();
          }
          newShapeStart(E);
        } else {
          TGIS_Shape *shp = shapeOf(FAtgSelected);
          E->SetShape(shp ? shp->MakeEditable() : nullptr);
        }
      }
      pcMain->setCurrentWidget(tsDigit);
      break;
    }
  }
}

void TfrmTKP::SketchCancel(bool bDelete) {
  TzkDigit *digit = FzkTKP->Digit();
  TzkEditSketch *sketch = digit->Sketch();
  if (!sketch) return;
  sketch->SketchReset();
  sketch->SketchDraw();
  TzkEditHistory *hist = EditHistory();
  TzkEditLayers *layers = FzkTKP->EditLayers();
  TzkEditLayer *cur = layers->LayCurrent();
  if (hist->ShpPrior1())
    zkShapePriorRestore(hist->ShpPrior1());
  else if (bDelete && cur && cur->Shape() && cur->Shape()->IsEmpty())
    cur->Shape()->Delete();
  if (hist->ShpPrior2()) zkShapePriorRestore(hist->ShpPrior2());
  hist->SetShpPrior1(nullptr);
  hist->SetShpPrior2(nullptr);
  if (cur) {
    cur->SetShape(nullptr);
    cur->SetShapemaster(nullptr);
  }
  layers->SetLayCurrent(nullptr);
  digit->SetSketch(nullptr);
  if (TGIS_ViewerWnd *viewer = zkMainViewer()) viewer->InvalidateWholeMap();
}

bool TfrmTKP::SketchCheck() {
  TzkEditSketch *sketch = FzkTKP->Digit()->Sketch();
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

bool TfrmTKP::sketchHasPoints() const {
  const TzkEditSketch *sketch = FzkTKP->Digit()->Sketch();
  return sketch && sketch->PartCount() > 0 && sketch->PartPointCount(sketch->PartCount() - 1) > 0;
}

void TfrmTKP::planFailed() {
  const QString log = FPlan->Log().join(QLatin1Char('\r'));
  if (!log.isEmpty()) MessageDlgLocalized(log, mtError, {mbOK});
}

// ---- the commands of the pages

void TfrmTKP::btnStrackaNyClick() {
  ControlsPrepare();
  if (!btnStrackaNy->isEnabled()) return ShowMsg(kNoBasLed);
  TzkTKPBasLed *bl = FBasLedSelected;
  SetEditMode(emStrackaNy);
  NodeShow(tvBasLed->currentItem());
  FStrackaEdit->Reset();
  FStrackaEdit->SetParent(bl);
  FStrackaEdit->SetSasong(bl->Sasong());
  ControlsPrepare();
  ShowInfo(QString());
}

void TfrmTKP::btnStrackaAndraClick() {
  ControlsPrepare();
  if (!btnStrackaAndra->isEnabled()) return ShowMsg(kNoStracka);
  NodeShow(tvBasLed->currentItem());
  FStrackaEdit->Assign(*FStrackaSelected);
  FStrackaEdit->SetParent(FStrackaSelected->Parent());
  SetEditMode(emStrackaEdit);
  ControlsPrepare();
}

void TfrmTKP::btnAtgNyClick() {
  ControlsPrepare();
  if (!btnAtgNy->isEnabled()) return ShowMsg(kNoStracka);
  TzkTKPStracka *st = FStrackaSelected;
  SetEditMode(emAtgNy);
  NodeShow(tvBasLed->currentItem());
  FAtgEdit->Reset();
  FAtgEdit->SetParent(st);
  ControlsPrepare();
  pageAtgShow(FAtgEdit.get());
  ShowMsg(QStringLiteral("Ange start- och slut-punkt längs markerad delsträcka"));
  ShowInfo(QString());
}

void TfrmTKP::btnAtgAndraClick() {
  ControlsPrepare();
  if (!btnAtgAndra->isEnabled()) return ShowMsg(kNoAtg);
  NodeShow(tvBasLed->currentItem());
  FAtgEdit->Assign(*FAtgSelected);
  FAtgEdit->SetParent(FAtgSelected->Parent());
  SetEditMode(emAtgEdit);
  ControlsPrepare();
}

void TfrmTKP::btnPageAngraClick() {
  SetEditMode(emNone);
  ControlsPrepare();
}

void TfrmTKP::btnStrackaTabortClick() {
  ControlsPrepare();
  if (!btnStrackaTabort->isEnabled()) return;
  TzkTKPBasLed *bl = FStrackaSelected->BasLed();
  if (!FPlan->DelStracka(FStrackaSelected, FDocs.get())) return planFailed();
  TreeBuild();
  FeatureSelect(bl);
}

void TfrmTKP::btnAtgTabortClick() {
  ControlsPrepare();
  if (!btnAtgTabort->isEnabled()) return;
  TzkTKPStracka *st = FAtgSelected->Stracka();
  if (!FPlan->DelAtg(FAtgSelected, FDocs.get())) return planFailed();
  TreeBuild();
  FeatureSelect(st);
}

bool TfrmTKP::beskrCheck(QPlainTextEdit *Memo, TzkFeature *Copy) {
  const QString text = Memo->toPlainText().trimmed();
  Memo->setPlainText(text);
  if (text.isEmpty() &&
      Questions().MessageBox({mtConfirmation, QString(), QStringLiteral("Beskrivning bör anges. Vill du göra det nu?"),
                              {mbYes, mbNo}, {}, {}}) == mrYes)
    return failed(this, QStringLiteral("Ange en beskrivning"), Memo);
  Copy->SetBeskr(text);
  return true;
}

bool TfrmTKP::StrackaCheck() {
  TzkTKPDefs *defs = GetTKPDefs();
  TzkTKPStracka *copy = FStrackaEdit.get();
  const QString name = edtStrackaName->text().trimmed();
  if (name.isEmpty()) return failed(this, QStringLiteral("Namn för delsträcka måste anges"), edtStrackaName);
  copy->SetName(name);
  auto *sasong = comboItem(defs->Sasonger(), cmbStrackaSasong);
  if (!sasong) return failed(this, QStringLiteral("Säsong för delsträcka måste anges"), cmbStrackaSasong);
  copy->SetSasong(sasong);
  bool ok = false;
  int bredd = edtStrackaBredd->text().trimmed().toInt(&ok);
  if (!ok) bredd = 0;
  if (bredd <= 0) return failed(this, QStringLiteral("Bredd för delsträcka måste anges"), edtStrackaBredd);
  copy->SetBredd(bredd);
  auto *hydrologi = comboItem(defs->Hydrologier(), cmbHydrologi);
  if (!hydrologi) return failed(this, QStringLiteral("Hydrologi för delsträcka måste anges"), cmbHydrologi);
  copy->SetHydrologi(hydrologi);
  return beskrCheck(memoStrackaBeskr, copy);
}

bool TfrmTKP::AtgCheck() {
  TzkTKPAtg *copy = FAtgEdit.get();
  auto *def = comboItem(GetTKPDefs()->AtgDefs(), cmbAtgAtgKod);
  if (!def) return failed(this, QStringLiteral("Kod för åtgärd måste anges"), cmbAtgAtgKod);
  copy->SetAtgDef(def);
  copy->SetUtford(cbAtgUtf->isChecked());
  // The date stored is the one in the field when the measure is done, none otherwise.
  copy->SetUtfordDen(cbAtgUtf->isChecked() ? QDateTime(calAtgUtfDen->date(), QTime(0, 0)) : QDateTime());
  return beskrCheck(memoAtgBeskr, copy);
}

bool TfrmTKP::sketchCommit(TzkFeature *Copy, bool bNew, TzkFeature *Parent, const std::function<bool()> &Add,
                           const std::function<bool()> &Change) {
  TzkEditLayer *cur = FzkTKP->EditLayers()->LayCurrent();
  TzkEditSketch *sketch = FzkTKP->Digit()->Sketch();
  TGIS_Shape *shp = cur ? cur->Shape() : nullptr;
  TzkEditHistoryItem *tr = EditHistory()->TransactionInitialize();
  if (!bNew && shp) tr->ShapesPrior()->Add(shp);
  // A sub-stretch changes its base route's corridor too.
  if (TGIS_Shape *poly = dynamic_cast<TzkTKPBasLed *>(Parent) ? shapeOf(Parent) : nullptr) tr->ShapesPrior()->Add(poly);
  if (sketch && shp) {
    sketch->SketchFinish();
    sketch->AssignTo(shp);
  }
  if (bNew && shp) Copy->AssignToShape(shp);
  if (!(bNew ? Add() : Change())) {
    planFailed();
    return false;
  }
  SketchCancel(false);
  if (bNew) TreeBuild();
  return true;
}

void TfrmTKP::btnStrackaOkClick() {
  ControlsPrepare();
  if (!btnStrackaOk->isEnabled() || !StrackaCheck()) return;
  const bool bNew = FEditMode == emStrackaNy;
  auto *bl = dynamic_cast<TzkTKPBasLed *>(FStrackaEdit->Parent());
  TzkTKPStracka *copy = FStrackaEdit.get();
  if (!sketchCommit(copy, bNew, bl, [&] { return FPlan->AddNewStracka(copy); }, [&] { return FPlan->ChangeStracka(copy); }))
    return;
  FeatureSelect(bl ? bl->FindStracka(copy->UId()) : nullptr);
  SetEditMode(emNone);
  ControlsPrepare();
  pageStrackaShow(FStrackaSelected);
  ShowMsg(bNew ? QStringLiteral("Ny delsträcka skapad") : QStringLiteral("Aktuell delsträcka ändrad"));
}

void TfrmTKP::btnAtgOkClick() {
  ControlsPrepare();
  if (!btnAtgOk->isEnabled() || !AtgCheck()) return;
  const bool bNew = FEditMode == emAtgNy;
  auto *st = dynamic_cast<TzkTKPStracka *>(FAtgEdit->Parent());
  TzkTKPAtg *copy = FAtgEdit.get();
  if (!sketchCommit(copy, bNew, st, [&] { return FPlan->AddNewAtg(copy); }, [&] { return FPlan->ChangeAtg(copy); }))
    return;
  FeatureSelect(st ? st->FindAtg(copy->UId()) : nullptr);
  SetEditMode(emNone);
  ControlsPrepare();
  pageAtgShow(FAtgSelected);
  ShowMsg(bNew ? QStringLiteral("Ny åtgärd skapad") : QStringLiteral("Aktuell åtgärd ändrad"));
}

// ---- the digitising page

void TfrmTKP::panDeleteLastPointClick() { FzkTKP->Digit()->DeleteLastPoint(this); }

void TfrmTKP::panFinishSketchClick() {
  const bool bStracka = FEditMode == emStrackaNy || FEditMode == emStrackaEdit;
  const bool bAtg = FEditMode == emAtgNy || FEditMode == emAtgEdit;
  if ((!bStracka && !bAtg) || !SketchCheck()) return;
  pcMain->setCurrentWidget(tsPlan);
  ShowMsg(bStracka ? QStringLiteral("Ange uppgifter för aktuell delsträcka") : QStringLiteral("Ange uppgifter för aktuell åtgärd"));
  if (bStracka) {
    pcPlan->setCurrentWidget(tsStracka);
    pageStrackaShow(FStrackaEdit.get());
    edtStrackaName->setFocus();
  } else {
    pcPlan->setCurrentWidget(tsAtgard);
    pageAtgShow(FAtgEdit.get());
    cmbAtgAtgKod->setFocus();
  }
}

void TfrmTKP::panResetSketchClick() {
  TzkEditSketch *sketch = FzkTKP->Digit()->Sketch();
  if (!sketch) return;
  sketch->SketchReset();
  FzkTKP->Digit()->AddPart(this);
  buttonDigitClick();
  ShowMsg(QStringLiteral("Skiss borttagen"));
}

void TfrmTKP::btnPasteClick() {
  TzkEditSketch *sketch = FzkTKP->Digit()->Sketch();
  TzkEditLayer *cur = FzkTKP->EditLayers()->LayCurrent();
  if (sketch && cur) ShowMsg(sketch->AssignFromClipboard(cur->Shape(), QStringLiteral("ID")));
}

void TfrmTKP::cbSnapClick() {
  FzkTKP->Digit()->SetSnapActive(cbSnap->isChecked());
  circleShow(cbSnap->isChecked());
}

void TfrmTKP::edtSnapDistChange() {
  ShowMsg(QString());
  try {
    QString text = edtSnapDist->text().trimmed();
    if (text.isEmpty()) return;
    // A comma and a point read alike, whatever the locale.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    if (ok) FzkTKP->Digit()->SnapDistanceMap.XMax = value;
    cbSnapClick();
  } catch (const std::exception &) {
    ShowMsg(QStringLiteral("Felaktigt värde för vidhäftningsavstånd"));
  }
}

// ---- undo, redo, save

void TfrmTKP::btnUnDoClick() {
  TzkEditHistory *hist = EditHistory();
  if (!hist->UnDoPossible()) return;
  SelectionSave();
  if (zkDefs) zkDefs->SetShapeSelected(nullptr);
  QString msg;
  if (sketchHasPoints()) {
    SketchCancel(false);
  } else {
    hist->UnDoCurrent();
    msg = QStringLiteral("Redigering ångrad");
  }
  planShowAgain(msg);
}

void TfrmTKP::btnReDoClick() {
  TzkEditHistory *hist = EditHistory();
  if (!hist->ReDoPossible()) return;
  if (zkDefs) zkDefs->SetShapeSelected(nullptr);
  QString msg;
  if (sketchHasPoints()) {
    SketchCancel(false);
  } else {
    hist->ReDoCurrent();
    msg = QStringLiteral("Redigering återskapad");
  }
  SelectionSave();
  planShowAgain(msg);
}

void TfrmTKP::btnSaveClick() {
  ShowMsg(QString());
  TzkEditHistory *hist = EditHistory();
  if (!hist->SavePossible()) return;
  SelectionSave();
  QString msg;
  if (sketchHasPoints()) {
    msg = QStringLiteral("Avsluta pågående först");
  } else if (FPlan->Save()) {
    msg = QStringLiteral("Redigeringar sparade");
    hist->Clear();
    SketchCancel(false);
  } else {
    msg = QStringLiteral("Fel! Redigeringar sparade?");
  }
  planShowAgain(msg);
}

void TfrmTKP::planShowAgain(const QString &sMsg) {
  FPlan->ReBuild();
  TreeBuild();
  SelectionRestore();
  // After the restored selection, whose page would clear it.
  ShowMsg(sMsg);
}

// ---- the map's events

void TfrmTKP::DigitKeyUp(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift) {
  if (pcMain->currentWidget() == tsDigit) FzkTKP->Digit()->DigitKeyUp(Sender, Key, Shift);
}

void TfrmTKP::DigitMouseDown(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) {
  if (pcMain->currentWidget() == tsDigit) FzkTKP->Digit()->DigitMouseDown(Sender, Button, Shift, X, Y);
}

void TfrmTKP::DigitMouseMove(QObject *Sender, Qt::KeyboardModifiers Shift, int X, int Y) {
  if (pcMain->currentWidget() == tsDigit) FzkTKP->Digit()->DigitMouseMove(Sender, Shift, X, Y);
}

void TfrmTKP::DigitMouseUp(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) {
  if (FbIsReadOnly) return;
  if (pcMain->currentWidget() == tsDigit) return FzkTKP->Digit()->DigitMouseUp(Sender, Button, Shift, X, Y);
  TGIS_ViewerWnd *viewer = zkMainViewer();
  if (!viewer) return;
  const TGIS_Point ptg = viewer->ScreenToMap(QPoint(X, Y));
  // In the edit layers' order: a measure lying on its sub-stretch wins.
  TzkEditLayers *layers = FzkTKP->EditLayers();
  for (int i = 0; i < layers->Count(); ++i) {
    TGIS_LayerVector *lay = layers->ItemsGet(i)->Layer();
    if (!lay || !lay->Active()) continue;
    if (TGIS_Shape *shp = lay->LocateEx(ptg, FzkTKP->Digit()->SnapDistanceMap.XMax, true)) return SelectFromShape(shp);
  }
}

// ---- closing the edit instance

void TfrmTKP::editCloseQuery(bool &CanClose) {
  if (!CanClose) return;
  if (FPlan->MustSave()) {
    if (Questions().MessageBox({mtConfirmation, QString(),
                                QStringLiteral("Det finns redigeringar som ej är sparade. Vill du stänga redigeringen i alla fall?"),
                                {mbYes, mbNo}, {}, {}}) != mrYes) {
      CanClose = false;
      return;
    }
    ShowMsg(kCaption + QStringLiteral(": Samtliga redigeringar ångrade"));
  }
  tvBasLed->clearSelection();
  tvBasLed->setCurrentItem(nullptr);
  selectionClear();
  SketchCancel(true);
  SetEditMode(emNone);
  if (FbtnDigit) FbtnDigit->hide();
  if (FbtnEditFunctions) FbtnEditFunctions->show();
  EditHistory()->Clear();
  // The stored rows come back: the plan and the edit layers let go of the layers first.
  FPlan->Clear();
  TreeBuild();
  FzkTKP->EditLayers()->Clear();
  FDB->Open4Read(nullptr);
  if (zkDefs) zkDefs->SetShapeSelected(nullptr);
  if (TGIS_ViewerWnd *viewer = zkMainViewer()) viewer->InvalidateWholeMap();
  hide();
}

// ---- base routes

void TfrmTKP::prioButtonsShow(int N, int Level) {
  for (int m = 0; m < 3; ++m) btnPrio[N][m]->setChecked(Level == m + 1);
}

void TfrmTKP::prioChanged(int N) {
  QComboBox *cmb[3] = {cmbPrio1, cmbPrio2, cmbPrio3};
  if (FbInEdit && (FEditMode == emBasLedNy || FEditMode == emBasLedEdit)) {
    TzkTKPDefs *defs = GetTKPDefs();
    const TzkTKPBasLedPrios *lists[3] = {defs->Prio1s(), defs->Prio2s(), defs->Prio3s()};
    const int i = cmb[N]->currentIndex();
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
  ControlsPrepare();
  if (!btnBasLedNy->isEnabled()) return;
  TzkTKPSameBy *sb = FSameBySelected;
  pcPlan->setCurrentWidget(tsBasLed);
  SetEditMode(emBasLedNy);
  ControlsPrepare();
  edtBasLedName->setFocus();
  FBasLedEdit->Reset();
  FBasLedEdit->SetParent(sb);
  pageBasLedShow(FBasLedEdit.get());
  ShowInfo(QString());
}

void TfrmTKP::btnBasLedAndraClick() {
  ControlsPrepare();
  if (!btnBasLedAndra->isEnabled()) return ShowMsg(kNoBasLed);
  SetEditMode(emBasLedEdit);
  NodeShow(tvBasLed->currentItem());
  ControlsPrepare();
  FBasLedEdit->Assign(*FBasLedSelected);
  FBasLedEdit->SetParent(FBasLedSelected->Parent());
  pageBasLedShow(FBasLedEdit.get());
  edtBasLedName->setFocus();
}

void TfrmTKP::btnBasLedTabortClick() {
  ControlsPrepare();
  if (!btnBasLedTabort->isEnabled()) return;
  if (!FPlan->DelBasLed(FBasLedSelected, FDocs.get())) return planFailed();
  TreeBuild();
  ControlsPrepare();
}

bool TfrmTKP::BasLedCheck() {
  TzkTKPDefs *defs = GetTKPDefs();
  TzkTKPBasLed *copy = FBasLedEdit.get();
  const QString name = edtBasLedName->text().trimmed();
  if (name.isEmpty()) return failed(this, QStringLiteral("Namn för basleden måste anges"), edtBasLedName);
  copy->SetName(name);
  auto *syfte = comboItem(defs->Syften(), cmbSyfte);
  if (!syfte) return failed(this, QStringLiteral("Syfte för basleden måste anges"), cmbSyfte);
  copy->SetSyfte(syfte);
  auto *sasong = comboItem(defs->Sasonger(), cmbBasLedSasong);
  if (!sasong) return failed(this, QStringLiteral("Säsong för basleden måste anges"), cmbBasLedSasong);
  copy->SetSasong(sasong);
  const TzkTKPBasLedPrios *lists[3] = {defs->Prio1s(), defs->Prio2s(), defs->Prio3s()};
  const QComboBox *combos[3] = {cmbPrio1, cmbPrio2, cmbPrio3};
  const QString headers[3] = {QStringLiteral("Användning / belastning:"), QStringLiteral("Känslighet, natur och miljö:"),
                              QStringLiteral("Förekomst av skador:")};
  for (int n = 0; n < 3; ++n) {
    TzkTKPBasLedPrio *item = comboItem(lists[n], combos[n]);
    if (!item) return failed(this, headers[n] + QStringLiteral(" måste anges"), nullptr);
    if (n == 0) copy->SetPrio1(item);
    if (n == 1) copy->SetPrio2(item);
    if (n == 2) copy->SetPrio3(item);
  }
  return beskrCheck(memoBasLedBeskr, copy);
}

void TfrmTKP::btnBasLedOkClick() {
  ControlsPrepare();
  if (!btnBasLedOk->isEnabled() || !BasLedCheck()) return;
  const bool bNew = FEditMode == emBasLedNy;
  TzkEditHistoryItem *tr = EditHistory()->TransactionInitialize();
  bool ok = false;
  if (bNew) {
    ok = FPlan->AddNewBasLed(FBasLedEdit.get());
  } else {
    if (TGIS_Shape *poly = shapeOf(FBasLedSelected)) tr->ShapesPrior()->Add(poly);
    ok = FPlan->ChangeBasLed(FBasLedEdit.get());
  }
  if (!ok) return planFailed();
  if (bNew) {
    TreeBuild();
    auto *sb = dynamic_cast<TzkTKPSameBy *>(FBasLedEdit->Parent());
    FeatureSelect(sb ? sb->FindBasLed(FBasLedEdit->UId()) : nullptr);
  } else {
    FeatureSelect(FBasLedSelected);
  }
  SetEditMode(emNone);
  ControlsPrepare();
  pageBasLedShow(FBasLedSelected);
  ShowMsg(bNew ? QStringLiteral("Ny basled skapad") : QStringLiteral("Aktuell basled ändrad"));
}
