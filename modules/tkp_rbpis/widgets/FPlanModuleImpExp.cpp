/*
 * A dialog that writes plan data to an exchange file or reads it back, in one of two modes set by
 * whether an export path is given. Setting an import path drives the reading: the old package is
 * dropped, the new one loaded, its layers are lent to the main map as a preview, and the list is
 * filled from it. That list either holds tickable objects of the current sameby or selectable rows
 * for other samebyar, and the import button acts on what is marked. Rows carry keys instead of
 * pointers, so a key that no longer resolves leads to a refilled list and a request to choose
 * again. The constructor only builds the widgets; init must run before the dialog is used.
 */
#include "modules/tkp_rbpis/widgets/FPlanModuleImpExp.h"

#include "core/widgets/zkCoreWidgets.h"
#include "core/widgets/zkDefsWindows.h"
#include "core/widgets/zkShapeForm.h"
#include "core/zkDefs.h"
#include "plan/zkRBPDefs.h"
#include "core/zkZip.h"
#include "editing/zkSplashScope.h"
#include "kit/GisCS.h"
#include "kit/formats/GisLayerPixel.h"
#include "kit/GisShape.h"
#include "kit/GisViewerBase.h"
#include "modules/tkp_rbpis/widgets/zkPlanModuleForm.h"
#include "plan/zkSameByar.h"
#include "platform/Questions.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

// Background of whichever panel is in use, set in SetMode.
const QColor kShown(204, 249, 191);
// Item data under this role differs by list: column 0 holds an object key as a string list for own
// objects, column 1 holds the ExtId for other samebyar.
constexpr int kObjectRole = Qt::UserRole + 1;

// Empty when there is no zkRBPDefs or no current sameby, so callers can put it in texts unchecked.
QString currentName() {
  TzkSameBy *by = zkRBPDefs ? zkRBPDefs->SameBy() : nullptr;
  return by ? by->Namn() : QString();
}

// Restores the arrow whatever leaves the scope.
struct TWaitCursor {
  TWaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

TzkSplash &TfrmPlanModuleImpExp::progress() { return zkProgress(zkDefs); }

TfrmPlanModuleImpExp::TfrmPlanModuleImpExp(QWidget *Owner, TzkImpExpTexts Texts) : QDialog(Owner), FTexts(std::move(Texts)) {
  // The widgets must exist first: status writes to the status bar, and the loop below installs the
  // filter on the children made here.
  build();
  status(QString());
  FFormShape = new TzkShapeForm(this);
  FFormShape->Open(FTexts.Key);
  if (TRegistry *reg = FFormShape->Reg(); reg && reg->ValueExists(QStringLiteral("ShowHint"))) {
    try {
      FbShowHint = reg->ReadBool(QStringLiteral("ShowHint"));
    } catch (const std::exception &) {
      // A value of another kind keeps the hints on.
    }
  }
  FFormShape->Close();
  // The hints follow the stored setting: the event filter holds them back while it is off.
  for (QWidget *w : findChildren<QWidget *>()) w->installEventFilter(this);
  // The receiver, and the reference system the program works in.
  rbInternal->setChecked(true);
  // Index 1 is RT90 and index 0 SweRef 99 TM, matching the order in which build adds them; without
  // zkDefs it falls back to 0. btnExportClick maps the index back to a code.
  cmbRefSys->setCurrentIndex(zkDefs && zkDefs->RefSysEPSG() == TzkPlanModuleExchange::EPSGRT90 ? 1 : 0);
}

// Starts in import mode for other samebyar with no file. The module's exchange is first touched
// here, not in the constructor.
void TfrmPlanModuleImpExp::init() {
  impModeChanged(false);
  exportSameByChanged(QString());
  SetImportPath(QString());
}

TfrmPlanModuleImpExp::~TfrmPlanModuleImpExp() {
  // The hint setting is written while the key is still open after a successful Save, and Close
  // comes last; if Save fails, neither is done.
  if (FFormShape && FFormShape->Save(FTexts.Key)) {
    if (TRegistry *reg = FFormShape->Reg()) reg->WriteBool(QStringLiteral("ShowHint"), FbShowHint);
    FFormShape->Close();
  }
}

void TfrmPlanModuleImpExp::build() {
  auto *top = new QVBoxLayout(this);
  // A panel, and its file label with the button beside it; the label works as the button.
  auto panel = [this](const QString &name) {
    auto *pan = new QFrame(this);
    pan->setObjectName(name);
    // Without this the palette colour that SetMode assigns would not be painted.
    pan->setAutoFillBackground(true);
    return pan;
  };
  auto pathRow = [this](QFrame *pan, QVBoxLayout *lay, const QString &name, const std::function<void()> &choose) {
    auto *row = new QHBoxLayout;
    auto *lbl = new QLabel(pan);
    lbl->setObjectName(name);
    lbl->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal, so eventFilter turns a mouse release on it into the file
    // dialog. The constructor installs the same filter again on all children, but Qt keeps one
    // installation per filter object, so a click is handled once.
    lbl->installEventFilter(this);
    auto *btn = new QPushButton(QStringLiteral("..."), pan);
    connect(btn, &QPushButton::clicked, this, choose);
    row->addWidget(lbl, 1);
    row->addWidget(btn);
    lay->addLayout(row);
    return lbl;
  };

  panExport = panel(QStringLiteral("panExport"));
  auto *ex = new QVBoxLayout(panExport);
  lblExportPath = pathRow(panExport, ex, QStringLiteral("lblExportPath"), [this] { chooseExportPath(); });
  cmbRefSys = new QComboBox(panExport);
  cmbRefSys->setObjectName(QStringLiteral("cmbRefSys"));
  cmbRefSys->addItems({QStringLiteral("SweRef 99 TM"), QStringLiteral("RT90")});
  ex->addWidget(cmbRefSys);
  auto *grp = new QGroupBox(QStringLiteral(" Typ av mottagare "), panExport);
  rgReceiver = grp;
  auto *gl = new QVBoxLayout(grp);
  rbInternal = new QRadioButton(QStringLiteral("Intern mottagare"), grp);
  rbExternal = new QRadioButton(QStringLiteral("Extern mottagare"), grp);
  gl->addWidget(rbInternal);
  gl->addWidget(rbExternal);
  ex->addWidget(grp);
  btnExport = new QPushButton(QStringLiteral("Exportera"), panExport);
  btnExport->setObjectName(QStringLiteral("btnExport"));
  connect(btnExport, &QPushButton::clicked, this, [this] { btnExportClick(); });
  ex->addWidget(btnExport);
  top->addWidget(panExport);

  panImport = panel(QStringLiteral("panImport"));
  auto *im = new QVBoxLayout(panImport);
  lblImportPath = pathRow(panImport, im, QStringLiteral("lblImportPath"), [this] { chooseImportPath(); });
  lvImport = new QTreeWidget(panImport);
  lvImport->setObjectName(QStringLiteral("lvImport"));
  lvImport->setRootIsDecorated(false);
  // Extended selection serves the list of other samebyar; the list of own objects uses check boxes
  // instead.
  lvImport->setSelectionMode(QAbstractItemView::ExtendedSelection);
  connect(lvImport, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *i) { rowClicked(i); });
  lblNoChanges = new QLabel(QStringLiteral("Aktuell fil innehåller inga ändringar"), panImport);
  lblNoChanges->setAlignment(Qt::AlignCenter);
  // The list and the label take the same place in the layout; listFill shows at most one of them.
  im->addWidget(lvImport, 1);
  im->addWidget(lblNoChanges, 1);
  panSelect = new QWidget(panImport);
  auto *sel = new QHBoxLayout(panSelect);
  sel->setContentsMargins(0, 0, 0, 0);
  // Each number is the code that SelectRows expects: 0 none, 1 all, 2 changed externally, 3
  // changed locally.
  const std::vector<std::pair<QString, int>> buttons{{QStringLiteral("Välj externt ändrade"), 2},
                                                     {QStringLiteral("Välj ändrade på denna dator"), 3},
                                                     {QStringLiteral("Välj inga"), 0},
                                                     {QStringLiteral("Välj alla"), 1}};
  for (const auto &[text, which] : buttons) {
    auto *b = new QPushButton(text, panSelect);
    // The code is copied into the lambda, since the loop variable is gone by the time a button is
    // clicked.
    connect(b, &QPushButton::clicked, this, [this, w = which] { SelectRows(w); });
    sel->addWidget(b);
  }
  im->addWidget(panSelect);
  btnImport = new QPushButton(QStringLiteral("Importera"), panImport);
  btnImport->setObjectName(QStringLiteral("btnImport"));
  connect(btnImport, &QPushButton::clicked, this, [this] { btnImportClick(); });
  im->addWidget(btnImport);
  top->addWidget(panImport, 1);

  memoResult = new QPlainTextEdit(this);
  memoResult->setObjectName(QStringLiteral("memoResult"));
  memoResult->setReadOnly(true);
  top->addWidget(memoResult, 1);
  barStatus = new QStatusBar(this);
  top->addWidget(barStatus);
  resize(720, 640);
}

// ---- properties

void TfrmPlanModuleImpExp::exportSameByChanged(const QString &sDefaultPath) {
  SetExportPath(sDefaultPath);
  // The path alone decides the mode: a non-empty one switches to export, an empty one to import.
  SetMode(sDefaultPath.isEmpty() ? iemImport : iemExport);
}

void TfrmPlanModuleImpExp::SetExportPath(const QString &Value) {
  FsExportPath = Value;
  // Only the label gets native separators; FsExportPath keeps the value as it was given.
  lblExportPath->setText(Value.isEmpty() ? QStringLiteral("<>") : QDir::toNativeSeparators(Value));
}

void TfrmPlanModuleImpExp::SetMode(TzkImpExpMode Value) {
  FMode = Value;
  const bool exp = Value == iemExport;
  panExport->setEnabled(exp);
  panImport->setEnabled(!exp);
  panExport->setVisible(exp);
  panImport->setVisible(!exp);
  QFrame *shown = exp ? panExport : panImport;
  QPalette pal = shown->palette();
  pal.setColor(QPalette::Window, kShown);
  shown->setPalette(pal);
  captionSet();
}

// Switches between own objects and other samebyar. The list is refilled because the two kinds
// differ in columns, stored keys and way of marking, so earlier marks are lost.
void TfrmPlanModuleImpExp::impModeChanged(bool bOwn) {
  FbImportOwn = bOwn;
  listFill();
  captionSet();
}

// Reads as internal when neither button is checked; inputCheck stops an export in that state
// before this is asked.
TzkImpExpReceiver TfrmPlanModuleImpExp::Receiver() const { return rbExternal->isChecked() ? iemExternal : iemInternal; }

void TfrmPlanModuleImpExp::captionSet() {
  const QString name = exportName();
  if (FMode == iemExport)
    setWindowTitle(QStringLiteral("Export av ") + exportWhat() + (name.isEmpty() ? QString() : QStringLiteral(" för ") + name));
  else if (FbImportOwn)
    setWindowTitle(QStringLiteral("Import av ") + FTexts.Module + QStringLiteral(" för ") + currentName());
  else
    setWindowTitle(QStringLiteral("Import av ") + FTexts.Module + QStringLiteral(" för annan sameby"));
}

void TfrmPlanModuleImpExp::unloadPackage() {
  // The map only borrows the package's layers, so they must leave it before the package is
  // cleared.
  previewHide();
  clearPackage();
}

void TfrmPlanModuleImpExp::previewShow() {
  TGIS_ViewerBase *viewer = zkMainViewerBase();
  if (!viewer) return;
  for (TGIS_LayerVector *lay : exchange().PreviewLayers()) {
    if (!lay) continue;
    // Beside the module's own layers of the same names.
    const QString name = lay->Name();
    // Renames until the map has no layer of that name. If "A" is taken it becomes "A (import)",
    // and if that is taken too, "A (import 2)". Building on the saved name keeps the suffixes from
    // piling up.
    for (int i = 1; viewer->Get(lay->Name()); ++i)
      lay->SetName(i == 1 ? name + QStringLiteral(" (import)") : QStringLiteral("%1 (import %2)").arg(name, QString::number(i)));
    lay->SetActive(true);
    try {
      viewer->AddBorrowed(*lay);  // the exchange's
      // Recorded only after the map has accepted the layer, so previewHide does not try to remove
      // a refused one. A handle is kept because the layer may be freed in the meantime.
      FPreviewShown.push_back(lay->Handle());
    } catch (const std::exception &) {
      // A layer the map refuses is only not previewed.
    }
  }
}

void TfrmPlanModuleImpExp::previewHide() {
  TGIS_ViewerBase *viewer = zkMainViewerBase();
  // The exchange may have freed its layers since they were shown.
  for (const TGIS_LayerHandle &shown : FPreviewShown)
    if (TGIS_Layer *lay = shown.Layer(); lay && viewer && viewer->IndexOf(lay) >= 0) (void)viewer->Remove(lay);
  FPreviewShown.clear();
}

// An equal path is not short-cut, so choosing the same file again reads it afresh. A path to a
// file that does not exist is kept and shown, but nothing is loaded and the list stays empty.
void TfrmPlanModuleImpExp::SetImportPath(const QString &Value) {
  unloadPackage();
  FsImportPath = Value;
  memoResult->clear();
  if (Value.isEmpty()) {
    lblImportPath->setText(QStringLiteral("<Klicka här för att ange filnamn för importen>"));
    listFill();
    return;
  }
  lblImportPath->setText(QDir::toNativeSeparators(Value));
  if (QFileInfo::exists(Value)) {
    try {
      // Declared inside the try block so that the cursor is restored before the catch shows its
      // message box.
      TWaitCursor wait;
      loadPackage(Value);
    } catch (const std::exception &e) {
      Questions().MessageBox({mtError, QString(), ExceptionMessage(e), {mbOK}, {}, {}});
    }
    // Also reached after a failed load, so the log up to the failure can be read.
    memoResult->setPlainText(exchange().Log().join(QLatin1Char('\n')));
    previewShow();
  }
  listFill();
}

QString TfrmPlanModuleImpExp::Memo() const { return memoResult->toPlainText(); }
QString TfrmPlanModuleImpExp::Status() const { return barStatus->currentMessage(); }

QString TfrmPlanModuleImpExp::ownExtId() {
  TzkSameBy *by = zkRBPDefs ? zkRBPDefs->SameBy() : nullptr;
  return by ? by->ExtId() : QString();
}

// ---- the list

void TfrmPlanModuleImpExp::listFill() {
  // Cleared first, so that a message set further down survives; callers with a message of their
  // own must set it after this call.
  status(QString());
  lvImport->clear();
  const bool own = FbImportOwn;
  // A package counts as loaded when the exchange has preview layers.
  const bool loaded = !exchange().PreviewLayers().empty();
  if (!own) {
    lvImport->setHeaderLabels(FTexts.OtherColumns.isEmpty() ? QStringList{QStringLiteral("Sameby"), QStringLiteral("Senast ändrad"),
                                                                          QStringLiteral("Senast ändrad av")}
                                                            : FTexts.OtherColumns);
    if (loaded) {
      for (const TSameByRow &by : otherRows()) {
        auto *item = new QTreeWidgetItem(lvImport, by.Cells);
        // This ExtId is what btnImportClick passes to replaceOther and what inputCheck compares
        // with the own one.
        item->setData(1, kObjectRole, by.ExtId);
      }
      status(QStringLiteral("Välj en eller flera samebyar att importera"));
    }
  } else if (loaded) {
    lvImport->setHeaderLabels(FTexts.OwnColumns);
    QString msg;
    for (const TzkExchangeRow &row : ownRows(ownExtId(), msg)) {
      auto *item = new QTreeWidgetItem(lvImport, row.Cells);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(0, Qt::Unchecked);
      // A key is stored, not the feature pointer, so that rowObject can look the object up again
      // at each use and notice if it is gone.
      item->setData(0, kObjectRole, zkPlanModuleObjectKey(row.Imported, exchange().PreviewLayers()));
    }
    if (!msg.isEmpty()) status(msg);
  }
  const bool rows = lvImport->topLevelItemCount() > 0;
  lvImport->setVisible(rows);
  // With no package loaded neither the list nor this label shows, as there is no file to say
  // anything about.
  lblNoChanges->setVisible(!rows && loaded);
  btnImport->setEnabled(rows);
  panSelect->setVisible(own && rows);
}

// Null means the key no longer leads to an object under the current roots. Callers that need the
// object then go through listStale.
TzkFeature *TfrmPlanModuleImpExp::rowObject(const QTreeWidgetItem *Item) {
  if (!Item) return nullptr;
  return zkPlanModuleObjectFind(ownRoots(ownExtId()), exchange().PreviewLayers(), Item->data(0, kObjectRole).toStringList());
}

void TfrmPlanModuleImpExp::listStale() {
  listFill();
  // Must follow listFill, which clears the status line.
  status(QStringLiteral("Listan stämde inte längre med filen och har lästs om, välj på nytt"), lvImport);
}

// Sets every row, so each choice replaces the ticks made before. The object is looked up only for
// codes 2 and 3, and a row whose object is not found is left unticked.
void TfrmPlanModuleImpExp::SelectRows(int iWhich) {
  for (int i = 0; i < lvImport->topLevelItemCount(); ++i) {
    QTreeWidgetItem *item = lvImport->topLevelItem(i);
    const TzkFeature *f = iWhich == 2 || iWhich == 3 ? rowObject(item) : nullptr;
    bool on = iWhich == 1;
    if (iWhich == 2) on = f && TzkPlanModuleExchange::ChangedExternally(f);
    if (iWhich == 3) on = f && TzkPlanModuleExchange::ChangedLocally(f);
    item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
  }
}

void TfrmPlanModuleImpExp::rowClicked(QTreeWidgetItem *Item) {
  if (!FbImportOwn || !Item) return;
  const TzkFeature *f = rowObject(Item);
  // Refilling the list deletes Item, so it must not be used after this.
  if (!f) return listStale();
  memoResult->setPlainText(f->ReplicaCompareText());
  TGIS_LayerVector *lay = f->Layer();
  TGIS_Shape *shp = lay ? lay->GetShape(f->UId()) : nullptr;
  TGIS_ViewerBase *viewer = zkMainViewerBase();
  if (!shp || !viewer) return;
  TGIS_Extent e = shp->Extent();
  const TGIS_CSCoordinateSystem *csLay = lay->CS().get();
  const TGIS_CSCoordinateSystem *csMap = viewer->CS().get();
  // The map expects the extent in its own reference system, so it is converted when the layer's
  // differs; if either system is missing, the coordinates are used as they are.
  if (csLay && csMap && !GisIsSameCS(csLay, csMap)) e = csLay->ExtentToCS(*csMap, e);
  // Grown by 5 % of its larger side; a point is only centred.
  const double grow = 0.05 * std::max(e.XMax - e.XMin, e.YMax - e.YMin);
  // An extent 200 wide and 100 high grows by 10 on each side, to 220 by 120. A point gives 0 and
  // no area to zoom to, hence the centring.
  if (grow > 0) viewer->SetVisibleExtent({e.XMin - grow, e.YMin - grow, e.XMax + grow, e.YMax + grow});
  else viewer->SetCenter(e.Center());
  if (zkDefs) zkDefsWindows(zkDefs).ShapeBlink(shp);
}

// ---- the actions

void TfrmPlanModuleImpExp::status(const QString &s, QWidget *Focus) {
  barStatus->showMessage(s);
  if (Focus) Focus->setFocus();
}

// Stops at the first thing missing and names it in the status line, moving the focus there where a
// widget is given. True means that the action for the current mode may run.
bool TfrmPlanModuleImpExp::inputCheck() {
  if (!hasPlan()) {
    status(QStringLiteral("Plan att exportera måste anges"));
    return false;
  }
  if (FMode == iemExport) {
    if (exportName().isEmpty()) status(QStringLiteral("Sameby att exportera måste anges"));
    else if (!rbInternal->isChecked() && !rbExternal->isChecked())
      status(QStringLiteral("Typ av mottagare för exporten måste anges"), rgReceiver);
    else if (FsExportPath.isEmpty()) status(QStringLiteral("Filnamn för exporten måste anges"));
    else if (cmbRefSys->currentIndex() < 0) status(QStringLiteral("Referenssystem för exporten måste anges"), cmbRefSys);
    else return true;
    return false;
  }
  if (FsImportPath.isEmpty()) {
    status(QStringLiteral("Filnamn för importen måste anges"));
    return false;
  }
  bool any = false;
  for (int i = 0; i < lvImport->topLevelItemCount(); ++i) {
    QTreeWidgetItem *item = lvImport->topLevelItem(i);
    // What counts as chosen depends on the list: ticks for own objects, selected rows for other
    // samebyar.
    if (FbImportOwn ? item->checkState(0) == Qt::Checked : item->isSelected()) any = true;
  }
  if (!any) {
    status(QStringLiteral("Välj något att importera i listan"), lvImport);
    return false;
  }
  // The own sameby may not be replaced through the list of others. Letter case is ignored, and the
  // check is skipped without an own id, since an empty one would match a row that has none.
  if (!FbImportOwn && !ownExtId().isEmpty())
    for (QTreeWidgetItem *item : lvImport->selectedItems()) {
      if (item->data(1, kObjectRole).toString().compare(ownExtId(), Qt::CaseInsensitive) == 0) {
        status(QStringLiteral("Import till den egna samebyn måste göras i redigeringsläge"), lvImport);
        return false;
      }
    }
  return true;
}

void TfrmPlanModuleImpExp::btnExportClick() {
  if (!inputCheck()) return;
  memoResult->clear();
  try {
    TWaitCursor wait;
    exportPackage(Receiver(),
                  cmbRefSys->currentIndex() == 1 ? TzkPlanModuleExchange::EPSGRT90 : TzkPlanModuleExchange::EPSGSweref,
                  FsExportPath);
  } catch (const std::exception &e) {
    // The log comes before the error text, so the memo reads in the order things happened.
    for (const QString &l : exchange().Log()) memoResult->appendPlainText(l);
    memoResult->appendPlainText(ExceptionMessage(e));
    return;
  }
  for (const QString &l : exchange().Log()) memoResult->appendPlainText(l);
}

void TfrmPlanModuleImpExp::btnImportClick() {
  if (!inputCheck()) return;
  memoResult->clear();
  if (FbImportOwn) {
    std::vector<TzkFeature *> objs;
    for (int i = 0; i < lvImport->topLevelItemCount(); ++i)
      if (QTreeWidgetItem *item = lvImport->topLevelItem(i); item->checkState(0) == Qt::Checked) {
        // Every ticked row is resolved before anything is imported, so one stale row stops the
        // whole import instead of leaving it half done.
        TzkFeature *f = rowObject(item);
        if (!f) return listStale();
        objs.push_back(f);
      }
    {
      // The inner block ends the splash before the memo and the list are updated.
      const TzkSplashScope splash(zkProgress(zkDefs), QStringLiteral("Importerar från extern fil för ") + currentName());
      importOwn(ownExtId(), objs);
    }
    memoResult->setPlainText(exchange().Log().join(QLatin1Char('\n')));
    // Reads the rows anew, so the list reflects the state after the import.
    listFill();
  } else {
    QStringList byar;
    for (QTreeWidgetItem *item : lvImport->selectedItems()) byar << item->data(1, kObjectRole).toString();
    {
      const TzkSplashScope splash(zkProgress(zkDefs), QStringLiteral("Importerar ") + FTexts.Module);
      // A false result is treated as a list that no longer fits the file: it is refilled and the
      // user has to choose again.
      if (!replaceOther(byar)) return listStale();
    }
    memoResult->setPlainText(exchange().Log().join(QLatin1Char('\n')));
  }
  // Not reached when the input check fails or the list was stale, so the flag is set only after an
  // import call has gone through.
  FbRebuildRequired = true;
}

void TfrmPlanModuleImpExp::chooseExportPath() {
  TFileQuestion q;
  q.Caption = QStringLiteral("Ange filnamn för exporten");
  q.Folder = QFileInfo(FsExportPath).absolutePath();
  q.FileName = QFileInfo(FsExportPath).fileName();
  q.Filter = FTexts.Filter;
  q.DefaultExt = QStringLiteral("zip");
  const TFileAnswer a = Questions().SaveFile(q);
  // Cancelling leaves the earlier path as it was.
  if (a.Accepted && !a.Files.isEmpty()) SetExportPath(a.Files.front());
}

void TfrmPlanModuleImpExp::chooseImportPath() {
  TFileQuestion q;
  q.Caption = QStringLiteral("Ange filnamn för importen");
  // Starts in the folder of the current file, or in the documents folder when no file has been
  // chosen.
  q.Folder = FsImportPath.isEmpty() ? (zkDefs ? zkDefs->MyDocuments() : QString()) : QFileInfo(FsImportPath).absolutePath();
  q.Filter = FTexts.Filter;
  const TFileAnswer a = Questions().OpenFile(q);
  if (a.Accepted && !a.Files.isEmpty()) SetImportPath(a.Files.front());
}

bool TfrmPlanModuleImpExp::eventFilter(QObject *Watched, QEvent *Event) {
  // Returning true swallows the tooltip event, so no hint appears for any child widget while hints
  // are off.
  if (Event->type() == QEvent::ToolTip && !FbShowHint) return true;
  auto *label = qobject_cast<QLabel *>(Watched);
  if (label && (label == lblExportPath || label == lblImportPath)) {
    // The label turns bold under the pointer to look clickable. The event still goes on to the
    // base class, unlike the mouse release below, which ends here.
    if (Event->type() == QEvent::Enter || Event->type() == QEvent::Leave) {
      QFont f = label->font();
      f.setBold(Event->type() == QEvent::Enter);
      label->setFont(f);
    } else if (Event->type() == QEvent::MouseButtonRelease) {
      if (label == lblExportPath) chooseExportPath();
      else chooseImportPath();
      return true;
    }
  }
  return QDialog::eventFilter(Watched, Event);
}

void TfrmPlanModuleImpExp::closeEvent(QCloseEvent *Event) {
  // Takes the preview layers off the map and clears the package, so neither outlasts the open
  // dialog.
  SetImportPath(QString());
  QDialog::closeEvent(Event);
}
