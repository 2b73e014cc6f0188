// The object side of the own-themes window: new, changed and deleted points, lines and polygons,
// the object editor with its checks, and colour, symbol and size given to many objects by a drop.
#include "modules/mof/widgets/FMOF.h"

#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "editing/widgets/zkDigit.h"
#include "editing/widgets/zkEditLayers.h"
#include "editing/widgets/zkEditSketch.h"
#include "editing/widgets/zkFeatureDocsView.h"
#include "editing/zkEditHistory.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisSymbolCombos.h"
#include "kit/widgets/GisViewer.h"
#include "modules/mof/widgets/zkMOF.h"
#include "modules/mof/zkMOFDefs.h"
#include "modules/mof/zkMOFKategori.h"
#include "modules/mof/zkMOFLayer.h"
#include "modules/mof/zkMOFPlan.h"
#include "modules/tkp_rbpis/widgets/zkPlanModuleForm.h"
#include "platform/Questions.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The text is for display; the item carries empty data, and FeatureCollect stores an empty label
// for it.
const QString kNoLabel = QStringLiteral("<Ingen etikett>");
// Indexed by object kind: 0 point, 1 line, 2 polygon. The mode, action and message tables below
// keep the same order.
const char *const kKindNames[3] = {"punkt", "linje", "yta"};

// A size input: the text is what is checked, the up-down control only steps it.
void upDownBind(QLineEdit *Edit, QSpinBox *UpDown) {
  // The control is cut down to its arrows and its digits made transparent, because the number is
  // shown in Edit. The link runs from the control to the text, so code that sets a size has to set
  // both, as the two functions below do.
  UpDown->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  UpDown->setFixedWidth(18);
  UpDown->setStyleSheet(QStringLiteral("QSpinBox { color: transparent; }"));
  QObject::connect(UpDown, &QSpinBox::valueChanged, Edit, [Edit](int v) { Edit->setText(QString::number(v)); });
}

void upDownSet(QSpinBox *UpDown, QLineEdit *Edit, int iMin, int iMax, int iPos, int iStep) {
  // Blocked because a new range can move the old value and would send that interim number to Edit.
  const QSignalBlocker block(UpDown);
  UpDown->setRange(iMin, iMax);
  UpDown->setSingleStep(iStep);
  UpDown->setValue(iPos);
  // Read back from the control, so a position outside the range shows as the nearest limit: 2 in
  // the range 5 to 20239 gives 5.
  Edit->setText(QString::number(UpDown->value()));
}

// Keeps the current range and so also limits the position. A caller that wants the unlimited
// number in the input must write it afterwards.
void upDownPosition(QSpinBox *UpDown, QLineEdit *Edit, int iPos) {
  const QSignalBlocker block(UpDown);
  UpDown->setValue(iPos);
  Edit->setText(QString::number(UpDown->value()));
}

// Spaces and no-break spaces dropped, also in the input.
QString numberText(QLineEdit *Edit) {
  // A grouped number such as "1 500" becomes "1500", which integerOr can read; with the space left
  // in, the conversion would fail.
  QString text = Edit->text();
  text.remove(QLatin1Char(' '));
  text.remove(QChar(0x00A0));
  Edit->setText(text);
  return text;
}

// Empty, malformed and overflowing text gives the default. Callers pass one that their own check
// refuses: 0 where a size must be positive, -1 where 0 is a valid width.
int integerOr(const QString &sText, int iDefault) {
  bool ok = false;
  const int v = sText.toInt(&ok);
  return ok ? v : iDefault;
}

// The symbol sets read once, when first offered.
TzkSymbolCollection &setsRead(TzkSymbolCollection &Sets) {
  // An empty first set is taken as the sign that nothing has been read yet. A collection without
  // sets is returned as it is.
  if (Sets.Count() > 0 && Sets.ItemsGet(0)->Count() == 0) Sets.Read();
  return Sets;
}

}  // namespace

// ---- building

QWidget *TfrmMOF::featureEditorBuild(QWidget *Parent) {
  sbFeatureData = zkMade<QScrollArea>(Parent, QStringLiteral("sbFeatureData"));
  sbFeatureData->setWidgetResizable(true);
  auto *data = new QWidget(sbFeatureData);
  auto *grid = new QGridLayout(data);
  int row = 0;
  for (int i = 0; i < 5; ++i) {
    FhdrFld[i] = zkMade<QLabel>(data, QStringLiteral("hdrFld%1").arg(i + 1));
    FedtFld[i] = zkMade<QComboBox>(data, QStringLiteral("edtFld%1").arg(i + 1));
    // Free text is allowed, but NoInsert keeps it out of the list, so the rows go on matching the
    // value list that fldComboChange indexes.
    FedtFld[i]->setEditable(true);
    FedtFld[i]->setInsertPolicy(QComboBox::NoInsert);
    // Reacts to the user's choice from the list and not to the refills made in
    // featureControlsPrepare.
    connect(FedtFld[i], &QComboBox::activated, this, [this, i](int) { fldComboChange(i); });
    grid->addWidget(FhdrFld[i], row, 0);
    grid->addWidget(FedtFld[i], row++, 1, 1, 3);
  }
  hdrLabel = zkMade<QLabel>(data, QStringLiteral("hdrLabel"), QStringLiteral("Etikett:"));
  cmbLabel = zkMade<QComboBox>(data, QStringLiteral("cmbLabel"));
  hdrLabelSize = zkMade<QLabel>(data, QStringLiteral("hdrLabelSize"), QStringLiteral("Storlek:"));
  edtLabelSize = zkMade<QLineEdit>(data, QStringLiteral("edtLabelSize"));
  edtLabelSize->setToolTip(QStringLiteral("Fontstorlek etiketter"));
  udLabelSize = zkMade<QSpinBox>(data, QStringLiteral("udLabelSize"));
  upDownBind(edtLabelSize, udLabelSize);
  upDownSet(udLabelSize, edtLabelSize, 4, 128, 8, 2);
  grid->addWidget(hdrLabel, row, 0);
  grid->addWidget(cmbLabel, row, 1);
  grid->addWidget(hdrLabelSize, row, 2);
  auto *labelSize = new QHBoxLayout;
  labelSize->addWidget(edtLabelSize);
  labelSize->addWidget(udLabelSize);
  grid->addLayout(labelSize, row++, 3);
  cbLabelPos = zkMade<QCheckBox>(data, QStringLiteral("cbLabelPos"), QStringLiteral("Anpassad etikettplacering (klicka i kartan)"),
                                 QStringLiteral("Klicka i kartan för att definiera en anpassad placering av etiketten."));
  grid->addWidget(cbLabelPos, row++, 0, 1, 4);
  panAssignColor = zkMade<QPushButton>(data, QStringLiteral("panAssignColor"), QStringLiteral("Färg"), QStringLiteral("Tilldelar färg"));
  panAssignColor->setAcceptDrops(true);
  imgFeatureSymbol = zkMade<QLabel>(data, QStringLiteral("imgFeatureSymbol"));
  imgFeatureSymbol->installEventFilter(this);
  cmbFeatureFont = zkMade<QComboBox>(data, QStringLiteral("cmbFeatureFont"));
  cmbFeatureSymbol = zkMade<QComboBox>(data, QStringLiteral("cmbFeatureSymbol"));
  grid->addWidget(panAssignColor, row, 0);
  grid->addWidget(imgFeatureSymbol, row, 1);
  grid->addWidget(cmbFeatureFont, row, 2);
  grid->addWidget(cmbFeatureSymbol, row++, 3);
  cmbFeatureSize = zkMade<QComboBox>(data, QStringLiteral("cmbFeatureSize"));
  edtFeatureSize = zkMade<QLineEdit>(data, QStringLiteral("edtFeatureSize"));
  udFeatureSize = zkMade<QSpinBox>(data, QStringLiteral("udFeatureSize"));
  upDownBind(edtFeatureSize, udFeatureSize);
  connect(cmbFeatureSize, &QComboBox::activated, this, [this](int) { cmbFeatureSizeChange(); });
  grid->addWidget(cmbFeatureSize, row, 0);
  auto *size = new QHBoxLayout;
  size->addWidget(edtFeatureSize);
  size->addWidget(udFeatureSize);
  grid->addLayout(size, row++, 1);
  memoFeatureBeskr = zkMade<QPlainTextEdit>(data, QStringLiteral("memoFeatureBeskr"));
  grid->addWidget(memoFeatureBeskr, row++, 0, 1, 4);
  lvFeatureDocs = zkMade<QListWidget>(data, QStringLiteral("lvFeatureDocs"));
  lvFeatureDocs->setToolTip(QStringLiteral("Visar kopplade dokument för aktuell objekt. Dubbelklicka för att öppna ..."));
  btnFeatureAddDoc = zkMade<QPushButton>(data, QStringLiteral("btnFeatureAddDoc"), QStringLiteral("Lägg till"),
                                         QStringLiteral("Koppla dokument till aktuell objekt"));
  btnFeatureDelDoc = zkMade<QPushButton>(data, QStringLiteral("btnFeatureDelDoc"), QStringLiteral("Ta bort"),
                                         QStringLiteral("Ta bort koppling till aktuellt dokument"));
  grid->addWidget(new QLabel(QStringLiteral("Dokument"), data), row++, 0);
  grid->addWidget(lvFeatureDocs, row, 0, 2, 3);
  grid->addWidget(btnFeatureAddDoc, row++, 3);
  grid->addWidget(btnFeatureDelDoc, row++, 3);
  btnFeatureOk = zkMade<QPushButton>(data, QStringLiteral("btnFeatureOk"), QStringLiteral("Ok"));
  btnFeatureAngra = zkMade<QPushButton>(data, QStringLiteral("btnFeatureAngra"), QStringLiteral("Avbryt"));
  grid->addWidget(btnFeatureOk, row, 2);
  grid->addWidget(btnFeatureAngra, row++, 3);
  // The empty row below the last one takes the spare height, so the controls stay together at the
  // top.
  grid->setRowStretch(row, 1);
  sbFeatureData->setWidget(data);
  // Tree objects dropped onto the editor's controls.
  for (QWidget *w : data->findChildren<QWidget *>()) {
    w->setAcceptDrops(true);
    w->installEventFilter(this);
  }
  FDocs = std::make_unique<TzkFeatureDocsView>();
  return sbFeatureData;
}

void TfrmMOF::featureActionsConnect() {
  actPunktNy->setToolTip(QStringLiteral("Skapar en ny punkt"));
  actLinjeNy->setToolTip(QStringLiteral("Skapar en ny linje"));
  actYtaNy->setToolTip(QStringLiteral("Skapar en ny yta"));
  actFeatureAndra->setToolTip(QStringLiteral("Ändrar en befintlig punkt/linje/yta"));
  actFeatureTaBort->setToolTip(QStringLiteral("Raderar en befintlig punkt/linje/yta"));
  connect(actPunktNy, &QAction::triggered, this, &TfrmMOF::actPunktNyExecute);
  connect(actLinjeNy, &QAction::triggered, this, &TfrmMOF::actLinjeNyExecute);
  connect(actYtaNy, &QAction::triggered, this, &TfrmMOF::actYtaNyExecute);
  connect(actFeatureAndra, &QAction::triggered, this, &TfrmMOF::actFeatureAndraExecute);
  connect(actFeatureTaBort, &QAction::triggered, this, &TfrmMOF::actFeatureTaBortExecute);
  connect(btnFeatureOk, &QPushButton::clicked, this, &TfrmMOF::btnFeatureOkClick);
  connect(btnFeatureAngra, &QPushButton::clicked, this, &TfrmMOF::btnFeatureAngraClick);
  connect(panAssignColor, &QPushButton::clicked, this, &TfrmMOF::panAssignColorClick);
  // The clicked signal is not sent by setChecked, so LabelPosSet can set the tick without coming
  // back here. Unticking passes 0, 0, which LabelPosSet takes as no position.
  connect(cbLabelPos, &QCheckBox::clicked, this, [this](bool bChecked) {
    // Ticking by hand does nothing: only a map click sets the position.
    if (!bChecked) LabelPosSet(GisPoint(0, 0));
    else cbLabelPos->setChecked(false);
  });
  // The document view is looked up when the button is pressed, not when the connection is made.
  connect(btnFeatureAddDoc, &QPushButton::clicked, this, [this] { FDocs->MyAddDocClick(); });
  connect(btnFeatureDelDoc, &QPushButton::clicked, this, [this] { FDocs->MyDelDocClick(); });
  connect(lvFeatureDocs, &QListWidget::itemDoubleClicked, this, [this] { FDocs->MyListViewDblClick(lvFeatureDocs); });
}

// ---- the edit copies

int TfrmMOF::modeKind() const {
  // The new and change modes of a kind share its index. Category modes and no mode give -1, which
  // must be tested before the result is used as an array index.
  switch (FEditMode) {
    case emPunktNy:
    case emPunktAndra: return 0;
    case emLinjeNy:
    case emLinjeAndra: return 1;
    case emYtaNy:
    case emYtaAndra: return 2;
    default: return -1;
  }
}

// The window keeps ownership; the pointer is lent. A kind outside 0 to 2, such as the -1 from
// modeKind, gives null.
TzkMOFFeature *TfrmMOF::editCopy(int iKind) const {
  switch (iKind) {
    case 0: return FPunktEdit.get();
    case 1: return FLinjeEdit.get();
    case 2: return FYtaEdit.get();
    default: return nullptr;
  }
}

TzkMOFFeature *TfrmMOF::editCopy() const { return editCopy(modeKind()); }

// ---- the actions

void TfrmMOF::objectNew(int iKind) {
  // Indexed with iKind unchecked here and in the tables below, so callers must pass 0, 1 or 2.
  QAction *acts[3] = {actPunktNy, actLinjeNy, actYtaNy};
  ControlsPrepare();
  if (!acts[iKind]->isEnabled()) {
    ShowMsg(QStringLiteral("Välj en kategori i trädet"));
    return;
  }
  static const TzkMOFEditMode modes[3] = {emPunktNy, emLinjeNy, emYtaNy};
  // Held before the mode changes, so the new object belongs to the category that was selected at
  // the command.
  TzkMOFKategori *kat = FKategoriSelected;
  SetEditMode(modes[iKind]);
  TzkMOFFeature *copy = editCopy(iKind);
  // The reset comes first; done later it would undo the colour and parent set below.
  copy->Reset();
  if (FKatStd->Count() == 0) FKatStd->Read();
  // A template with the category's name lends the new object its colour. Without one the copy
  // keeps the colour it has after the reset.
  if (const TzkMOFKategori *std = FKatStd->Find(kat->Name())) copy->SetColor(std->Color());
  copy->SetParent(TzkMOFPlan::container(kat, iKind));
  // A photograph left from an earlier, unfinished object must not end up among this one's
  // documents.
  FsGeoTagPhoto.clear();
  // The mode is set by now, so this fills the editor from the copy and not from the selected
  // object.
  featureShowSelected();
  ControlsPrepare();
  static const char *const msgs[3] = {"Klicka för position. Drag för definiera rotation och storlek", "Rita en linje", "Rita en yta"};
  ShowMsg(QString::fromUtf8(msgs[iKind]));
  ShowInfo(QString());
}

void TfrmMOF::actFeatureAndraExecute() {
  ControlsPrepare();
  if (!actFeatureAndra->isEnabled()) {
    ShowMsg(QStringLiteral("Välj en punkt/linje/yta i trädet"));
    return;
  }
  // An enabled action has to mean that one of the three is selected, since the polygon is taken as
  // the last choice without a test.
  TzkMOFFeature *sel = FPunktSelected   ? static_cast<TzkMOFFeature *>(FPunktSelected)
                       : FLinjeSelected ? static_cast<TzkMOFFeature *>(FLinjeSelected)
                                        : static_cast<TzkMOFFeature *>(FYtaSelected);
  const int iKind = TzkMOFPlan::kindOf(sel);
  static const TzkMOFEditMode modes[3] = {emPunktAndra, emLinjeAndra, emYtaAndra};
  static const char *const msgs[3] = {"Klicka för position. Drag för definiera rotation och storlek", "Rita om aktuell linje",
                                      "Rita om aktuell yta"};
  FsGeoTagPhoto.clear();
  SetEditMode(modes[iKind]);
  NodeShow();
  // NodeShow leaves the digitising page: the mode's page comes back.
  pcMain->setCurrentWidget(tsDigit);
  ControlsPrepare();
  TzkMOFFeature *copy = editCopy(iKind);
  // The parent is set separately after the values. From here on the editor changes the copy, and
  // the selected object waits for Ok.
  copy->Assign(*sel);
  copy->SetParent(sel->Parent());
  ShowMsg(QString::fromUtf8(msgs[iKind]));
  // Comes after Assign, because in a change mode the editor is filled from the copy.
  featureShowSelected();
}

void TfrmMOF::actFeatureTaBortExecute() {
  ControlsPrepare();
  if (!actFeatureTaBort->isEnabled()) return;
  TzkMOFFeature *sel = FPunktSelected   ? static_cast<TzkMOFFeature *>(FPunktSelected)
                       : FLinjeSelected ? static_cast<TzkMOFFeature *>(FLinjeSelected)
                                        : static_cast<TzkMOFFeature *>(FYtaSelected);
  // The kind, category and layer are worked out before the deletion, as the steps after it still
  // need them.
  const int iKind = TzkMOFPlan::kindOf(sel);
  TzkMOFKategori *kat = FKategoriSelected;
  TzkMOFLayer *lay = TzkMOFPlan::layer(kat, iKind);
  // The group's choice after a deletion: the earlier live sibling, else the later one, else the category.
  TzkFeature *next = sel->Parent() ? sel->Parent()->SelectedPostDeletion(sel) : nullptr;
  // The GUID is carried over the deletion instead of the pointer, and the object is looked up
  // again once the tree is rebuilt.
  const QString sNext = next ? next->GUIDStored() : QString();
  // The document view goes along to the plan together with the object.
  const bool ok = iKind == 0   ? FPlan->PunktRadera(FPunktSelected, FDocs.get())
                  : iKind == 1 ? FPlan->LinjeRadera(FLinjeSelected, FDocs.get())
                               : FPlan->YtaRadera(FYtaSelected, FDocs.get());
  if (ok) {
    TreeBuild();
    TzkFeature *found = sNext.isEmpty() ? nullptr : FPlan->FindGUID(sNext);
    // Falls back to the category when there was no neighbour, or it is not found or cannot be
    // selected.
    if (!(found && NodeSelect(found))) NodeSelect(kat);
    NodeShow();
  } else {
    const QString log = FPlan->Log().join(QLatin1Char('\r'));
    // A failure with an empty log shows no dialog.
    if (!log.isEmpty()) MessageDlgLocalized(log, mtError, {mbOK});
  }
  if (lay && zkMainViewer()) zkMainViewer()->InvalidateWholeMap();
}

// ---- filling the editor

void TfrmMOF::featureShowSelected() {
  // An object mode wins over the selection: while it runs, the editor shows that kind's copy.
  // Otherwise the selected point, line or polygon is shown, in that order.
  switch (modeKind()) {
    case 0: return PunktShow(FPunktEdit.get());
    case 1: return LinjeShow(FLinjeEdit.get());
    case 2: return YtaShow(FYtaEdit.get());
    default: break;
  }
  if (FPunktSelected) return PunktShow(FPunktSelected);
  if (FLinjeSelected) return LinjeShow(FLinjeSelected);
  if (FYtaSelected) return YtaShow(FYtaSelected);
  // With no object selected this empties the fields, the label list, the description and the
  // documents.
  featureDataShow(FKategoriSelected, nullptr);
}

void TfrmMOF::featureDataShow(TzkMOFKategori *Kategori, TzkMOFFeature *Obj) {
  if (!Obj) {
    for (QComboBox *c : FedtFld) c->setEditText(QString());
    cmbLabel->clear();
    memoFeatureBeskr->clear();
    edtLabelSize->clear();
    FDocs->Build(QString(), lvFeatureDocs);
    return;
  }
  for (int i = 0; i < 5; ++i) FedtFld[i]->setEditText(Obj->Fld(i));
  const TGIS_Color c = Obj->Color();
  // Also the colour that the next colour dialog starts from, both for the button and for a drop.
  FColorDialog = QColor(c.R(), c.G(), c.B());
  panAssignColor->setStyleSheet(QStringLiteral("background-color: %1").arg(FColorDialog.name()));
  cmbLabel->clear();
  // The items show captions but carry what is stored: nothing, "Beskr" or a field's own name. The
  // object's label is therefore looked up by data, not by text.
  cmbLabel->addItem(kNoLabel, QString());
  cmbLabel->addItem(QStringLiteral("Beskr"), QStringLiteral("Beskr"));
  for (int i = 0; Kategori && i < 5; ++i)
    if (Kategori->Field(i)->Use()) cmbLabel->addItem(Kategori->Field(i)->Namn(), Kategori->Field(i)->FldName());
  // A label that points to a field no longer in use is not among the items: the search gives -1
  // and the list shows no label.
  const int idx = Obj->MapLabel().isEmpty() ? -1 : cmbLabel->findData(Obj->MapLabel());
  cmbLabel->setCurrentIndex(idx < 0 ? 0 : idx);
  upDownPosition(udLabelSize, edtLabelSize, Obj->MapLabelSize());
  // The call above limits the text to the control's range, so the stored size is written again:
  // 200 shows as 200 while the arrows stand at 128.
  edtLabelSize->setText(QString::number(Obj->MapLabelSize()));
  // The pair 0, 0 stands for no position of its own, so one coordinate other than 0 is enough for
  // a tick.
  cbLabelPos->setChecked(Obj->MapLabelPosX() != 0 || Obj->MapLabelPosY() != 0);
  memoFeatureBeskr->setPlainText(Obj->Beskr());
  // A new object has no GUID, and so no folder, until Ok.
  if (!Obj->GUIDStored().isEmpty())
    FDocs->Build(Obj->DocsFolder(), lvFeatureDocs);
  else
    FDocs->Build(QString(), lvFeatureDocs);
}

void TfrmMOF::PunktShow(TzkMOFPunkt *Punkt) {
  imgFeatureSymbol->hide();
  // The font and symbol boxes are shared by the three kinds, so they are bound anew to this kind's
  // symbol sets at each show.
  FSymbolCombos = std::make_unique<TzkSymbolCombos>(setsRead(*MyDefs()->SymbolFonts()), this);
  FSymbolCombos->SetComboFont(cmbFeatureFont);
  FSymbolCombos->SetComboSymbol(cmbFeatureSymbol);
  featureDataShow(FKategoriSelected, Punkt);
  if (!Punkt) return;
  cmbFeatureSize->clear();
  cmbFeatureSize->addItems({QStringLiteral("Meter:"), QStringLiteral("Pkter:")});
  cmbFeatureSize->setCurrentIndex(Punkt->SizeIsMeter() ? 0 : 1);
  // This sets the range and a default size for the unit, so it must come before the point's own
  // size is put in; the other way round the default would replace it.
  cmbFeatureSizeChange(Punkt);
  // The sign is dropped for display: a size of -12 shows as 12.
  upDownPosition(udFeatureSize, edtFeatureSize, std::abs(Punkt->Size()));
  // While the flag is set, the choice of font and symbol is left as it is.
  if (FbInCopyFrom) return;
  // A new point starts with the symbol remembered in the last-used fields, not with the one in the
  // copy.
  if (FEditMode == emPunktNy)
    symbolShow(FsLastPunktFont, FiLastPunktSym);
  else
    symbolShow(Punkt->Font(), Punkt->Sym());
}

void TfrmMOF::LinjeShow(TzkMOFLinje *Linje) {
  // Like a point, a new line starts from the remembered font and symbol, while an existing one
  // shows its own. Null clears the editor inside widthShow.
  widthShow(Linje, *MyDefs()->LinjeFonts(), true, QStringLiteral("Tjocklek:"), Linje ? Linje->Width() : 0,
            FEditMode == emLinjeNy ? FsLastLinjeFont : Linje ? Linje->Font() : QString(),
            FEditMode == emLinjeNy ? FiLastLinjeSym : Linje ? Linje->Sym() : 0);
}

void TfrmMOF::YtaShow(TzkMOFYta *Yta) {
  // The same path as for a line, but the width is the outline's and there is no symbol preview.
  widthShow(Yta, *MyDefs()->YtaFonts(), false, QStringLiteral("Kontur:"), Yta ? Yta->OutLineWidth() : 0,
            FEditMode == emYtaNy ? FsLastYtaFont : Yta ? Yta->Font() : QString(), FEditMode == emYtaNy ? FiLastYtaSym : Yta ? Yta->Sym() : 0);
}

void TfrmMOF::widthShow(TzkMOFFeature *Obj, TzkSymbolCollection &Sets, bool bImage, const QString &sKind, int iWidth,
                        const QString &sFont, int iSym) {
  imgFeatureSymbol->hide();
  FSymbolCombos = std::make_unique<TzkSymbolCombos>(setsRead(Sets), this);
  FSymbolCombos->SetComboFont(cmbFeatureFont);
  FSymbolCombos->SetComboSymbol(cmbFeatureSymbol);
  // Only a line's arrow has a preview.
  if (bImage) FSymbolCombos->SetImageSymbol(imgFeatureSymbol);
  featureDataShow(FKategoriSelected, Obj);
  if (!Obj) return;
  cmbFeatureSize->clear();
  cmbFeatureSize->addItem(sKind);
  // The control is limited to 0 to 10000, so the true width is written to the input on the next
  // line: 12000 shows in full.
  upDownSet(udFeatureSize, edtFeatureSize, 0, 10000, iWidth, 10);
  edtFeatureSize->setText(QString::number(iWidth));
  symbolShow(sFont, iSym);
}

void TfrmMOF::symbolShow(const QString &sFont, int iSym) {
  const TzkSymbolCollection &sets = FSymbolCombos->Collection();
  const TzkSymbolDefBase *def = sets.Find(sFont, iSym);
  // The first set and symbol when the object's is not known.
  if (!def && sets.Count() > 0 && sets.ItemsGet(0)->Count() > 0) def = sets.ItemsGet(0)->ItemsGet(0);
  // With no font chosen the symbol list has nothing to follow, so the first font is taken and its
  // symbols listed before the definition is selected.
  if (cmbFeatureFont->currentIndex() < 0 && cmbFeatureFont->count() > 0) {
    cmbFeatureFont->setCurrentIndex(0);
    FSymbolCombos->ComboSymbolPopulate(cmbFeatureSymbol);
  }
  FSymbolCombos->ComboItemsIndex(def);
}

// Stores the chosen unit and restarts the size in that unit's range: metres at 500 within 5 to
// 20239, points at 10 within 4 to 32. A size entered before is replaced, since the number means
// something else in the other unit. Without an argument the point's edit copy gets the unit.
void TfrmMOF::cmbFeatureSizeChange(TzkMOFPunkt *Punkt) {
  TzkMOFPunkt *p = Punkt ? Punkt : FPunktEdit.get();
  if (cmbFeatureSize->currentIndex() == 0) {
    p->SetSizeIsMeter(true);
    upDownSet(udFeatureSize, edtFeatureSize, 5, 20239, 500, 100);
  } else {
    p->SetSizeIsMeter(false);
    upDownSet(udFeatureSize, edtFeatureSize, 4, 32, 10, 2);
  }
}

// ---- enabling

void TfrmMOF::featureControlsPrepare() {
  // Relies on the six object modes standing together in the enumeration. A mode placed between the
  // first and the last would open this editor too.
  const bool bEditing = !FbIsReadOnly && FEditMode >= emPunktNy && FEditMode <= emYtaAndra;
  for (QWidget *w : std::initializer_list<QWidget *>{btnFeatureOk, btnFeatureAngra, panAssignColor, cmbFeatureFont, cmbFeatureSymbol,
                                                      cmbLabel, edtFeatureSize, udFeatureSize, edtLabelSize, udLabelSize})
    w->setEnabled(bEditing);
  cmbFeatureSize->setEnabled(FEditMode == emPunktNy || FEditMode == emPunktAndra);
  // The box can take a position away but not give one, so it is open for use while it is ticked.
  cbLabelPos->setEnabled(bEditing && cbLabelPos->isChecked());
  memoFeatureBeskr->setReadOnly(!bEditing);
  QPalette pal = memoFeatureBeskr->palette();
  // A read-only memo keeps its normal text colour, so grey is set to make it look like the
  // disabled controls.
  pal.setColor(QPalette::Text, bEditing ? Qt::black : Qt::gray);
  memoFeatureBeskr->setPalette(pal);
  btnFeatureAddDoc->setEnabled(bEditing);
  btnFeatureDelDoc->setEnabled(bEditing);
  FFirstFeatureControl = memoFeatureBeskr;
  // Runs backwards so that the last assignment leaves the first used field as the focus target.
  // With indexes 1 and 3 in use, FedtFld[3] is set and then replaced by FedtFld[1]; with none in
  // use the description stays.
  for (int i = 4; i >= 0; --i) {
    const TzkMOFField *fld = FKategoriSelected ? FKategoriSelected->Field(i) : nullptr;
    const bool bUse = fld && fld->Use();
    FedtFld[i]->setVisible(bUse);
    FhdrFld[i]->setVisible(bUse);
    FedtFld[i]->setEnabled(bUse && bEditing);
    FhdrFld[i]->setEnabled(bUse && bEditing);
    if (!bUse) continue;
    FhdrFld[i]->setText(fld->Namn() + QStringLiteral(":"));
    FFirstFeatureControl = FedtFld[i];
    if (i != 0) continue;
    // Only the first field offers its value list, and only while editing.
    const QString text = FedtFld[0]->currentText();
    const TzkMOFValues *vals = bEditing ? FPlan->Values()->Find(fld->ValuesNameFld()) : nullptr;
    const QSignalBlocker block(FedtFld[0]);
    FedtFld[0]->clear();
    // The list's own spelling of the value is chosen (the last one of equal spellings); a value
    // not in the list stays as typed.
    int iValue = -1;
    for (int v = 0; vals && v < vals->Count(); ++v) {
      FedtFld[0]->addItem(vals->ItemsGet(v)->Value());
      // Without a break the last match stands: for the text "gran" and the values "Gran" and
      // "GRAN" the index ends as 1.
      if (vals->ItemsGet(v)->Value().compare(text, Qt::CaseInsensitive) == 0) iValue = v;
    }
    // An index of -1 empties the text of an editable box, so the typed value has to be put back
    // after this and not before.
    FedtFld[0]->setCurrentIndex(iValue);
    if (iValue < 0) FedtFld[0]->setEditText(text);
  }
}

// Choosing a listed value also picks the symbol that the value defines for the kind being edited.
// The row is used as the index in the value list, which holds because the rows were added in that
// order; a row beyond the list ends the call.
void TfrmMOF::fldComboChange(int iFld) {
  QComboBox *c = FedtFld[iFld];
  const TzkMOFField *fld = FKategoriSelected ? FKategoriSelected->Field(iFld) : nullptr;
  const TzkMOFValues *vals = fld ? FPlan->Values()->Find(fld->ValuesNameFld()) : nullptr;
  if (c->count() == 0 || c->currentIndex() < 0 || !vals || c->currentIndex() >= vals->Count()) return;
  const TzkMOFValue *v = vals->ItemsGet(c->currentIndex());
  switch (modeKind()) {
    case 0: SymbolComboSelect(v->PunktFont(), v->PunktSymbol()); break;
    case 1: SymbolComboSelect(v->LinjeFont(), v->LinjeSymbol()); break;
    case 2: SymbolComboSelect(v->YtaFont(), v->YtaSymbol()); break;
    default: break;
  }
}

void TfrmMOF::SymbolComboSelect(const QString &sFont, int iCode) {
  // A value without a font or with no positive code leaves the chosen symbol alone.
  if (sFont.isEmpty() || iCode <= 0) return;
  for (int i = 0; i < cmbFeatureFont->count(); ++i)
    if (cmbFeatureFont->itemText(i).compare(sFont, Qt::CaseInsensitive) == 0) {
      cmbFeatureFont->setCurrentIndex(i);
      // As the font list's own handler does on a choice.
      if (FSymbolCombos) FSymbolCombos->ComboSymbolPopulate(cmbFeatureSymbol);
      break;
    }
  for (int i = 0; i < cmbFeatureSymbol->count(); ++i) {
    const TzkSymbolDefBase *def = FSymbolCombos ? FSymbolCombos->DefinitionAt(cmbFeatureSymbol, i) : nullptr;
    // The row is found by the symbol's code, as its position in the list need not match the code.
    if (def && def->FiCode == iCode) {
      cmbFeatureSymbol->setCurrentIndex(i);
      return;
    }
  }
}

// ---- colour and label position

QColor TfrmMOF::colorAsk() const {
  // Gives an invalid colour on cancel, which callers test with isValid before changing anything.
  const TColorAnswer a = Questions().ChooseColor(QStringLiteral("Färg"), FColorDialog);
  if (!a.Accepted || !a.Color.isValid()) return {};
  // Opaque whatever the dialog gives.
  return QColor(a.Color.red(), a.Color.green(), a.Color.blue());
}

void TfrmMOF::panAssignColorClick() {
  const QColor c = colorAsk();
  if (!c.isValid()) return;
  FColorDialog = c;
  panAssignColor->setStyleSheet(QStringLiteral("background-color: %1").arg(c.name()));
  // The colour goes to the edit copy and reaches the stored object with Ok. Outside the object
  // modes there is no copy and this is skipped.
  if (TzkMOFFeature *copy = editCopy()) copy->SetColor(TGIS_Color::FromRGB(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())));
}

// Takes a position for the label, or 0, 0 to remove it, and stores it in the edit copy. In a
// change mode it also previews the label by lending the stored shape the new place for one
// drawing.
void TfrmMOF::LabelPosSet(const TGIS_Point &Ptg) {
  const bool bSet = !(Ptg.X == 0 && Ptg.Y == 0);
  TzkMOFFeature *copy = editCopy();
  if (copy) {
    copy->SetMapLabelPos(Ptg.X, Ptg.Y);
    // A new object has no stored shape to preview, so the layer is looked up in the change modes
    // with a valid identity.
    TzkMOFLayer *lay = FKategoriSelected && copy->UId() >= 0 && FEditMode != emPunktNy && FEditMode != emLinjeNy && FEditMode != emYtaNy
                           ? TzkMOFPlan::layer(FKategoriSelected, modeKind())
                           : nullptr;
    if (TGIS_Shape *shp = lay ? lay->GetShape(copy->UId()) : nullptr) {
      // Shown at once; the stored shape changes only when the object is saved.
      shp = shp->MakeEditable();
      // Both old values are read before the first write, since they are put back after the
      // drawing.
      const QVariant x = shp->GetField(QStringLiteral("LabelX")), y = shp->GetField(QStringLiteral("LabelY"));
      shp->SetField(QStringLiteral("LabelX"), Ptg.X);
      shp->SetField(QStringLiteral("LabelY"), Ptg.Y);
      // Drawn now, while the fields hold the new place: a later frame would draw the old one.
      if (TGIS_ViewerWnd *v = zkMainViewer()) {
        v->InvalidateShape(*shp);
        v->FlushPaint();
      }
      shp->SetField(QStringLiteral("LabelX"), x);
      shp->SetField(QStringLiteral("LabelY"), y);
    }
    ShowMsg(QStringLiteral("Etikettplacering uppdaterad"));
  }
  cbLabelPos->setChecked(bSet);
  // Without a copy there is nothing to remove a position from, so the box is closed even when
  // ticked.
  cbLabelPos->setEnabled(copy && bSet);
}

// ---- checks and Ok

bool TfrmMOF::sizeCheck(const TzkMOFFeature *Obj, int &iValue) {
  const auto fail = [this](const QString &sMsg) {
    ShowMsg(sMsg);
    edtFeatureSize->setFocus();
    return false;
  };
  const QString text = numberText(edtFeatureSize);
  // Taken from the object and not from the edit mode, because DropSize calls this for a selected
  // object.
  const int iKind = TzkMOFPlan::kindOf(Obj);
  if (iKind == 0) {
    // Empty or unreadable text becomes 0 and is refused. The upper limit follows the unit: 33 is
    // too much in points and passes in metres.
    iValue = integerOr(text, 0);
    if (iValue < 1) return fail(QStringLiteral("Felaktig storlek angiven"));
    if (cmbFeatureSize->currentIndex() == 1 && iValue > 32)
      return fail(QStringLiteral("Symboler får högst vara ") + QString::number(32) + QStringLiteral(" punkter"));
    if (cmbFeatureSize->currentIndex() == 0 && iValue > 20239)
      return fail(QStringLiteral("Symboler får högst vara ") + QString::number(20239) + QStringLiteral(" meter"));
    return true;
  }
  // Zero is a valid width here, so unreadable text becomes -1 instead: "0" passes and an empty
  // input is refused.
  iValue = integerOr(text, -1);
  if (iValue < 0) return fail(iKind == 1 ? QStringLiteral("Felaktig linjetjocklek angiven") : QStringLiteral("Felaktig konturtjocklek angiven"));
  return true;
}

const TzkSymbolDefBase *TfrmMOF::selectedSymbol() const {
  return FSymbolCombos ? FSymbolCombos->DefinitionAt(cmbFeatureSymbol, cmbFeatureSymbol->currentIndex()) : nullptr;
}

// Serves both Ok and DropSymbol. The font and code are written once both choices are found good,
// so a refusal leaves the caller's values alone.
bool TfrmMOF::symbolCheck(QString &sFont, int &iSym) {
  const auto fail = [this](const QString &sMsg) {
    ShowMsg(sMsg);
    cmbFeatureFont->setFocus();
    return false;
  };
  if (cmbFeatureFont->currentIndex() < 0) return fail(QStringLiteral("Font måste väljas"));
  const TzkSymbolDefBase *def = selectedSymbol();
  if (!def) return fail(QStringLiteral("Symbol måste väljas"));
  // The name comes from the set the symbol belongs to, not from the font box; a symbol without a
  // set gives an empty name.
  sFont = def->SymbolFont() ? def->SymbolFont()->FontName() : QString();
  iSym = def->FiCode;
  return true;
}

bool TfrmMOF::labelSizeCheck(int &iValue) {
  // Unreadable text becomes 0, which the next line refuses together with negative numbers.
  iValue = integerOr(numberText(edtLabelSize), 0);
  if (iValue > 0) return true;
  ShowMsg(QStringLiteral("Felaktig etikettstorlek angiven"));
  edtLabelSize->setFocus();
  return false;
}

// Moves the inputs into the edit copy. Size, symbol and label size are checked in that order and
// the first refusal skips the later checks, which keeps its message and focus. The field values
// and the description are written even then, but the result is false and the caller stops.
bool TfrmMOF::FeatureCollect() {
  // Outside the point and line modes the polygon's copy, as the editor was last filled.
  TzkMOFFeature *copy = editCopy(modeKind() < 0 ? 2 : modeKind());
  ShowMsg(QString());
  bool ok = true;
  int iSize = 0;
  if ((ok = sizeCheck(copy, iSize))) {
    // The one number means size, width or outline width, depending on the class of the copy.
    if (auto *p = dynamic_cast<TzkMOFPunkt *>(copy)) p->SetSize(iSize);
    else if (auto *l = dynamic_cast<TzkMOFLinje *>(copy)) l->SetWidth(iSize);
    else if (auto *y = dynamic_cast<TzkMOFYta *>(copy)) y->SetOutLineWidth(iSize);
  }
  QString sFont;
  int iSym = 0;
  if (ok && (ok = symbolCheck(sFont, iSym))) {
    copy->SetFont(sFont);
    copy->SetSym(iSym);
  }
  if (ok) {
    // Row 0 is the entry for no label, so it and an empty choice both store an empty label.
    copy->SetMapLabel(cmbLabel->count() == 0 || cmbLabel->currentIndex() <= 0 ? QString() : cmbLabel->currentData().toString());
    // The default stays when there is no label or its size is refused. The size input is read when
    // a label is chosen, so bad text there does not stop an object without one.
    copy->SetMapLabelSize(8);
    int iLabel = 0;
    if (!copy->MapLabel().isEmpty() && (ok = labelSizeCheck(iLabel))) copy->SetMapLabelSize(iLabel);
  }
  for (int i = 0; FKategoriSelected && i < 5; ++i)
    if (FKategoriSelected->Field(i)->Use()) copy->SetFld(i, FedtFld[i]->currentText().trimmed());
  memoFeatureBeskr->setPlainText(memoFeatureBeskr->toPlainText().trimmed());
  copy->SetBeskr(memoFeatureBeskr->toPlainText());
  return ok;
}

// Saves the edited object: the inputs go to the copy, the sketch to the shape, and the plan then
// adds or changes the object. After that the tree is rebuilt, the stored object is found again and
// the editor returns to showing it. A refusal by the plan leaves the mode and the copy for another
// try.
void TfrmMOF::btnFeatureOkClick() {
  ControlsPrepare();
  if (!btnFeatureOk->isEnabled() || !FeatureCollect()) return;
  const int iKind = modeKind();
  const bool bNew = FEditMode == emPunktNy || FEditMode == emLinjeNy || FEditMode == emYtaNy;
  TzkMOFFeature *copy = editCopy(iKind);
  TzkEditLayer *cur = FzkMOF->EditLayers()->LayCurrent();
  TzkEditSketch *sketch = FzkMOF->Digit()->Sketch();
  TGIS_Shape *shp = cur ? cur->Shape() : nullptr;
  TzkEditHistoryItem *tr = History()->TransactionInitialize();
  // The old shape must be handed over before the sketch is assigned to it below. A new object has
  // no earlier state to keep.
  if (!bNew && shp) tr->ShapesPrior()->Add(shp);
  if (sketch && shp) {
    // The sketch is finished before its geometry is taken over into the shape.
    sketch->SketchFinish();
    sketch->AssignTo(shp);
  }
  // A new object's values are written to its shape before the plan is asked to add it.
  if (bNew && shp) {
    copy->AssignToShape(shp);
  }
  bool ok = false;
  if (bNew)
    ok = iKind == 0   ? FPlan->PunktAdd(FKategoriSelected, FPunktEdit.get())
         : iKind == 1 ? FPlan->LinjeAdd(FKategoriSelected, FLinjeEdit.get())
                      : FPlan->YtaAdd(FKategoriSelected, FYtaEdit.get());
  else
    ok = iKind == 0   ? FPlan->PunktAndra(FPunktEdit.get())
         : iKind == 1 ? FPlan->LinjeAndra(FLinjeEdit.get())
                      : FPlan->YtaAndra(FYtaEdit.get());
  if (!ok) {
    const QString log = FPlan->Log().join(QLatin1Char('\r'));
    MessageDlgLocalized(log, mtError, {mbOK});
    return;
  }
  SketchCancel(false);
  // The copy is not the object that the tree shows, so its identity is used to find the stored one
  // in the category's container after the rebuild.
  const TGIS_Uid uid = copy->UId();
  TzkMOFKategori *kat = FKategoriSelected;
  TreeBuild();
  TzkMOFFeaturesAbstract *c = TzkMOFPlan::container(kat, iKind);
  TzkFeature *made = nullptr;
  for (int i = 0; i < c->Count(); ++i)
    if (c->Features(i)->UId() == uid) made = c->Features(i);
  // A photograph chosen for a new point joins its documents.
  if (made && !FsGeoTagPhoto.isEmpty()) {
    const QString folder = made->DocsFolder();
    // mkpath also succeeds when the folder exists. QFile::copy does not overwrite, so a document
    // that already has the photograph's name stays as it is.
    if (!folder.isEmpty() && QDir().mkpath(folder))
      QFile::copy(FsGeoTagPhoto, QDir(folder).filePath(QFileInfo(FsGeoTagPhoto).fileName()));
  }
  // Cleared whether or not it was copied, so it cannot follow the next object.
  FsGeoTagPhoto.clear();
  if (made) NodeSelect(made);
  // Ended before the editor is filled, so that the stored object is shown and not the copy.
  SetEditMode(emNone);
  pageShow(tsFeature);
  featureShowSelected();
  const QString kind = QString::fromLatin1(kKindNames[iKind]);
  ShowMsg(bNew ? QStringLiteral("Ny %1 skapad").arg(kind) : QStringLiteral("Aktuell %1 ändrad").arg(kind));
}

// The plan has not been given the copy yet, so ending the mode is enough and no stored values need
// restoring.
void TfrmMOF::btnFeatureAngraClick() {
  ControlsPrepare();
  if (!btnFeatureAngra->isEnabled()) return;
  FsGeoTagPhoto.clear();
  SetEditMode(emNone);
  ControlsPrepare();
}

// ---- drops onto the editor

bool TfrmMOF::featureEvent(QObject *Watched, QEvent *Event) {
  // As in a Qt event filter, true means the event is used up and false lets the control handle it
  // as usual.
  if (Watched == panDigit && Event->type() == QEvent::MouseButtonRelease) {
    panDigitClick();
    return true;
  }
  // A label has no click signal, so the release of the mouse button stands in for one.
  if (Watched == imgFeatureSymbol && Event->type() == QEvent::MouseButtonRelease) {
    panAssignColorClick();
    return true;
  }
  const QEvent::Type t = Event->type();
  if (t != QEvent::DragEnter && t != QEvent::DragMove && t != QEvent::Drop) return false;
  // The enter and move events derive from QDropEvent, so one cast serves the three types.
  auto *e = static_cast<QDropEvent *>(Event);
  QTreeWidgetItem *n = nodeSelected();
  // Also tells whether the control takes drops: it stays empty for the others, and the drag is
  // then refused.
  std::function<void()> operation;
  if (Watched == panAssignColor) operation = [this] { DropColor(); };
  else if (Watched == cmbFeatureFont || Watched == cmbFeatureSymbol) operation = [this] { DropSymbol(); };
  else if (Watched == edtFeatureSize || Watched == udFeatureSize) operation = [this] { DropSize(); };
  else if (Watched == edtLabelSize || Watched == udLabelSize) operation = [this] { DropLabelSize(); };
  // Accepts drags that start in this window's own tree. Both the tree and its viewport are tested,
  // as either may be named as the source.
  if (FbIsReadOnly || (e->source() != tvMOF->viewport() && e->source() != tvMOF) || !n || !nodeData(n) || !operation) {
    e->ignore();
    return true;
  }
  // Enter and move must be accepted too, or Qt would not deliver the drop. The operation itself
  // waits for the drop.
  e->acceptProposedAction();
  if (t == QEvent::Drop) operation();
  return true;
}

void TfrmMOF::dropApply(const std::function<void(TzkMOFFeature *)> &Change) {
  // The plan's long transaction encloses the history's, and the two are closed in reverse order
  // after the loop.
  FPlan->SetLongTransaction(true);
  History()->TransactionInitialize();
  for (QTreeWidgetItem *n : tvMOF->selectedItems()) {
    // A selected node that is no object, such as a category, casts to null. The loop relies on
    // kindOf giving a negative kind for it, since the object is used without a further test.
    auto *obj = dynamic_cast<TzkMOFFeature *>(nodeData(n));
    const int iKind = TzkMOFPlan::kindOf(obj);
    if (iKind < 0) continue;
    // The change is made on a copy that lives for one round, and the plan gets it through the same
    // calls as the editor uses.
    std::unique_ptr<TzkMOFFeature> copy = TzkMOFPlan::CreateObject(iKind);
    copy->Assign(*obj);
    copy->SetParent(obj->Parent());
    Change(copy.get());
    if (iKind == 0) FPlan->PunktAndra(static_cast<TzkMOFPunkt *>(copy.get()));
    else if (iKind == 1) FPlan->LinjeAndra(static_cast<TzkMOFLinje *>(copy.get()));
    else FPlan->YtaAndra(static_cast<TzkMOFYta *>(copy.get()));
  }
  History()->TransactionFinalize();
  FPlan->SetLongTransaction(false);
  // Waits until the loop is done, because rebuilding the tree would pull away the nodes being
  // walked.
  TreeBuild();
  NodeShow();
}

void TfrmMOF::DropColor() {
  // Asked once and before dropApply opens its transactions, so a cancel leaves no trace.
  const QColor c = colorAsk();
  if (!c.isValid()) return;
  const TGIS_Color color = TGIS_Color::FromRGB(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue()));
  dropApply([color](TzkMOFFeature *o) { o->SetColor(color); });
}

// Borrows controls from the editor for a modal dialog and puts them back. Place positions them by
// hand in an area of the size Client, and Check decides whether OK may close the dialog. The
// result is true when it was closed by an accepted OK.
bool TfrmMOF::smallDialogRun(const QString &sCaption, const std::vector<QWidget *> &Lifted, const std::function<void(QWidget *)> &Place,
                             QSize Client, const std::function<bool()> &Check) {
  QDialog dlg(this);
  dlg.setObjectName(QStringLiteral("dlgSmall"));
  dlg.setWindowTitle(sCaption);
  // Where each control sat, to put it back into its layout afterwards.
  struct TKeep {
    QWidget *W;
    QWidget *Parent;
    QLayout *Layout = nullptr;
    int Index = -1, Row = 0, Col = 0, RowSpan = 1, ColSpan = 1;
    bool Enabled = true;
  };
  // Searches nested layouts, since indexOf sees direct items alone: the size input sits in a row
  // layout inside the editor's grid. The function type is spelled out so the lambda can call
  // itself.
  const std::function<QLayout *(QLayout *, QWidget *)> holder = [&holder](QLayout *L, QWidget *W) -> QLayout * {
    if (!L) return nullptr;
    if (L->indexOf(W) >= 0) return L;
    for (int i = 0; i < L->count(); ++i)
      if (QLayout *found = holder(L->itemAt(i)->layout(), W)) return found;
    return nullptr;
  };
  std::vector<TKeep> keep;
  // The places are recorded before the first control moves. Two neighbours at 0 and 1 would
  // otherwise both be recorded at 0, as lifting the first shifts the second.
  for (QWidget *w : Lifted) {
    TKeep k{w, w->parentWidget()};
    k.Enabled = w->isEnabled();
    k.Layout = holder(w->parentWidget()->layout(), w);
    if (k.Layout) {
      k.Index = k.Layout->indexOf(w);
      if (auto *grid = qobject_cast<QGridLayout *>(k.Layout)) grid->getItemPosition(k.Index, &k.Row, &k.Col, &k.RowSpan, &k.ColSpan);
    }
    keep.push_back(k);
  }
  auto *area = new QWidget(&dlg);
  area->setFixedSize(Client);
  for (QWidget *w : Lifted) {
    // A change of parent takes the control out of its layout and hides it, so it has to be shown
    // again.
    w->setParent(area);
    w->setEnabled(true);
    w->show();
  }
  // Called after the move, because positions are counted from the new parent's corner.
  Place(area);
  auto *ok = new QPushButton(QStringLiteral("OK"), &dlg);
  ok->setObjectName(QStringLiteral("btnOk"));
  auto *lay = new QVBoxLayout(&dlg);
  lay->addWidget(area);
  lay->addWidget(ok);
  connect(ok, &QPushButton::clicked, &dlg, [&] {
    if (Check()) dlg.accept();
  });
  const bool accepted = dlg.exec() == QDialog::Accepted;
  // The controls go back where they came from, disabled.
  for (const TKeep &k : keep) {
    k.W->setParent(k.Parent);
    if (auto *grid = qobject_cast<QGridLayout *>(k.Layout))
      grid->addWidget(k.W, k.Row, k.Col, k.RowSpan, k.ColSpan);
    else if (auto *box = qobject_cast<QBoxLayout *>(k.Layout))
      box->insertWidget(k.Index, k.W);
    k.W->setEnabled(false);
    k.W->show();
  }
  return accepted;
}

void TfrmMOF::DropSymbol() {
  QString sFont;
  int iSym = 0;
  // Leaves a margin of 12 on either side. With boxes 24 high the area is 108 high, the font box
  // stands at 12 and the symbol box at 36.
  const QSize client(cmbFeatureSymbol->width() + 24, 3 * cmbFeatureSymbol->height() + 36);
  const bool ok = smallDialogRun(
      QStringLiteral("Ange symbol för valda objekt"), {cmbFeatureFont, cmbFeatureSymbol},
      [this](QWidget *) {
        cmbFeatureFont->move(12, 12);
        cmbFeatureSymbol->move(12, 12 + cmbFeatureFont->height());
      },
      client, [&] { return symbolCheck(sFont, iSym); });
  // The controls are back in the editor by now; the font and code were filled in by the check that
  // let the dialog close.
  if (!ok) return;
  dropApply([&](TzkMOFFeature *o) {
    o->SetFont(sFont);
    o->SetSym(iSym);
  });
}

void TfrmMOF::DropSize() {
  QTreeWidgetItem *first = tvMOF->selectedItems().isEmpty() ? nullptr : tvMOF->selectedItems().first();
  // The first selected node decides which limits apply to the size. When it is no object, nothing
  // is asked.
  const TzkMOFFeature *firstObj = dynamic_cast<TzkMOFFeature *>(nodeData(first));
  if (!firstObj) return;
  int iSize = 0;
  const QSize client(edtFeatureSize->width() + udFeatureSize->width() + 100, 2 * edtFeatureSize->height() + 36);
  const bool ok = smallDialogRun(
      QStringLiteral("Ange ") + cmbFeatureSize->currentText(), {edtFeatureSize, udFeatureSize},
      [this](QWidget *) {
        edtFeatureSize->move(50, 12);
        udFeatureSize->move(50 + edtFeatureSize->width(), 12);
      },
      client, [&] { return sizeCheck(firstObj, iSize); });
  if (!ok) return;
  // The unit box stays in the editor and is read there. For lines and polygons it holds another
  // caption, so this is false.
  const bool bMeter = cmbFeatureSize->currentText() == QStringLiteral("Meter:");
  dropApply([&](TzkMOFFeature *o) {
    if (auto *p = dynamic_cast<TzkMOFPunkt *>(o)) {
      // The number and its unit are set together for points, since one means nothing without the
      // other. Lines and polygons take the bare number as a width.
      p->SetSize(iSize);
      p->SetSizeIsMeter(bMeter);
    } else if (auto *l = dynamic_cast<TzkMOFLinje *>(o)) {
      l->SetWidth(iSize);
    } else if (auto *y = dynamic_cast<TzkMOFYta *>(o)) {
      y->SetOutLineWidth(iSize);
    }
  });
}

void TfrmMOF::DropLabelSize() {
  int iSize = 0;
  const QSize client(edtLabelSize->width() + udLabelSize->width() + 100, 2 * edtLabelSize->height() + 36);
  // The check needs no first object here, because the rule for a label's size is the same for the
  // three kinds.
  const bool ok = smallDialogRun(
      QStringLiteral("Ange ") + hdrLabelSize->text(), {edtLabelSize, udLabelSize},
      [this](QWidget *) {
        edtLabelSize->move(50, 12);
        udLabelSize->move(50 + edtLabelSize->width(), 12);
      },
      client, [&] { return labelSizeCheck(iSize); });
  if (!ok) return;
  // The size is set whether or not the object has a label chosen.
  dropApply([iSize](TzkMOFFeature *o) { o->SetMapLabelSize(iSize); });
}
