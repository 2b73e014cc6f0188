#include "modules/tkp_rbpis/widgets/FPlanModuleImpExp.h"

#include "core/widgets/zkShapeForm.h"
#include "core/zkDefs.h"
#include "core/zkRBPDefs.h"
#include "editing/zkFeature.h"
#include "plan/zkSameByar.h"
#include "platform/Questions.h"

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
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>

namespace {

const QColor kShown(204, 249, 191);

}  // namespace

TfrmPlanModuleImpExp::TfrmPlanModuleImpExp(QWidget *Owner, const QString &sKey, const QString &sFilter)
    : QDialog(Owner), FsKey(sKey), FsFilter(sFilter) {
  build();
  status(QString());
  FFormShape = new TzkShapeForm(this);
  FFormShape->Open(FsKey);
  FFormShape->Close();
  // The receiver, and the reference system the program works in.
  rbInternal->setChecked(true);
  cmbRefSys->setCurrentIndex(zkDefs && zkDefs->RefSysEPSG() == TzkPlanModuleExchange::EPSGRT90 ? 1 : 0);
}

TfrmPlanModuleImpExp::~TfrmPlanModuleImpExp() {
  if (FFormShape && FFormShape->Save(FsKey)) FFormShape->Close();
}

void TfrmPlanModuleImpExp::build() {
  auto *top = new QVBoxLayout(this);
  // A panel, and its file label with the button beside it; the label works as the button.
  auto panel = [this](const QString &name) {
    auto *pan = new QFrame(this);
    pan->setObjectName(name);
    pan->setAutoFillBackground(true);
    return pan;
  };
  auto pathRow = [this](QFrame *pan, QVBoxLayout *lay, const QString &name, const std::function<void()> &choose) {
    auto *row = new QHBoxLayout;
    auto *lbl = new QLabel(pan);
    lbl->setObjectName(name);
    lbl->setCursor(Qt::PointingHandCursor);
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
  lvImport->setSelectionMode(QAbstractItemView::ExtendedSelection);
  connect(lvImport, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *i) { rowClicked(i); });
  lblNoChanges = new QLabel(QStringLiteral("Aktuell fil innehåller inga ändringar"), panImport);
  lblNoChanges->setAlignment(Qt::AlignCenter);
  im->addWidget(lvImport, 1);
  im->addWidget(lblNoChanges, 1);
  panImportButtons = new QWidget(panImport);
  auto *sel = new QHBoxLayout(panImportButtons);
  sel->setContentsMargins(0, 0, 0, 0);
  const std::vector<std::pair<QString, int>> buttons{{QStringLiteral("Välj externt ändrade"), 2},
                                                     {QStringLiteral("Välj ändrade på denna dator"), 3},
                                                     {QStringLiteral("Välj inga"), 0},
                                                     {QStringLiteral("Välj alla"), 1}};
  for (const auto &[text, which] : buttons) {
    auto *b = new QPushButton(text, panImportButtons);
    connect(b, &QPushButton::clicked, this, [this, w = which] { SelectRows(w); });
    sel->addWidget(b);
  }
  im->addWidget(panImportButtons);
  btnImport = new QPushButton(QStringLiteral("Importera"), panImport);
  btnImport->setObjectName(QStringLiteral("btnImport"));
  connect(btnImport, &QPushButton::clicked, this, [this] { btnImportClick(); });
  im->addWidget(btnImport);
  top->addWidget(panImport, 1);

  memoResult = new QPlainTextEdit(this);
  memoResult->setObjectName(QStringLiteral("memoResult"));
  memoResult->setReadOnly(true);
  top->addWidget(memoResult, 1);
  barStat = new QStatusBar(this);
  top->addWidget(barStat);
  resize(720, 640);
}

TzkImpExpReceiver TfrmPlanModuleImpExp::Receiver() const { return rbExternal->isChecked() ? iemExternal : iemInternal; }

void TfrmPlanModuleImpExp::SetReceiver(TzkImpExpReceiver Value) {
  (Value == iemExternal ? rbExternal : rbInternal)->setChecked(true);
}

void TfrmPlanModuleImpExp::SetExportPath(const QString &Value) {
  FsExportPath = Value;
  lblExportPath->setText(Value.isEmpty() ? QStringLiteral("<>") : QDir::toNativeSeparators(Value));
}

void TfrmPlanModuleImpExp::panelsShow(bool bExport) {
  panExport->setEnabled(bExport);
  panImport->setEnabled(!bExport);
  panExport->setVisible(bExport);
  panImport->setVisible(!bExport);
  QFrame *shown = bExport ? panExport : panImport;
  QPalette pal = shown->palette();
  pal.setColor(QPalette::Window, kShown);
  shown->setPalette(pal);
}

QString TfrmPlanModuleImpExp::Memo() const { return memoResult->toPlainText(); }
QString TfrmPlanModuleImpExp::Status() const { return barStat->currentMessage(); }

void TfrmPlanModuleImpExp::listShown(bool bLoaded) {
  const bool rows = lvImport->topLevelItemCount() > 0;
  lvImport->setVisible(rows);
  lblNoChanges->setVisible(!rows && bLoaded);
  btnImport->setEnabled(rows);
  panImportButtons->setVisible(ownImport() && rows);
}

void TfrmPlanModuleImpExp::SelectRows(int iWhich) {
  for (int i = 0; i < lvImport->topLevelItemCount(); ++i) {
    QTreeWidgetItem *item = lvImport->topLevelItem(i);
    const auto *f = static_cast<TzkFeature *>(item->data(0, kObjectRole).value<void *>());
    bool on = iWhich == 1;
    if (iWhich == 2) on = f && TzkPlanModuleExchange::ChangedExternally(f);
    if (iWhich == 3) on = f && TzkPlanModuleExchange::ChangedLocally(f);
    item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
  }
}

void TfrmPlanModuleImpExp::rowClicked(QTreeWidgetItem *Item) {
  if (!ownImport() || !Item) return;
  const auto *f = static_cast<TzkFeature *>(Item->data(0, kObjectRole).value<void *>());
  if (f) memoResult->setPlainText(f->ReplicaCompareText());
}

QString TfrmPlanModuleImpExp::currentName() {
  TzkSameBy *by = zkRBPDefs ? zkRBPDefs->SameBy() : nullptr;
  return by ? by->Namn() : QString();
}

QString TfrmPlanModuleImpExp::ownExtId() {
  TzkSameBy *by = zkRBPDefs ? zkRBPDefs->SameBy() : nullptr;
  return by ? by->ExtId() : QString();
}

TfrmPlanModuleImpExp::TWaitCursor::TWaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
TfrmPlanModuleImpExp::TWaitCursor::~TWaitCursor() { QApplication::restoreOverrideCursor(); }

void TfrmPlanModuleImpExp::status(const QString &s, QWidget *Focus) {
  barStat->showMessage(s);
  if (Focus) Focus->setFocus();
}

void TfrmPlanModuleImpExp::chooseExportPath() {
  TFileQuestion q;
  q.Caption = QStringLiteral("Ange filnamn för exporten");
  q.Folder = QFileInfo(FsExportPath).absolutePath();
  q.FileName = QFileInfo(FsExportPath).fileName();
  q.Filter = FsFilter;
  q.DefaultExt = QStringLiteral("zip");
  const TFileAnswer a = Questions().SaveFile(q);
  if (a.Accepted && !a.Files.isEmpty()) SetExportPath(a.Files.front());
}

void TfrmPlanModuleImpExp::chooseImportPath() {
  TFileQuestion q;
  q.Caption = QStringLiteral("Ange filnamn för importen");
  q.Folder = FsImportPath.isEmpty() ? (zkDefs ? zkDefs->MyDocuments() : QString()) : QFileInfo(FsImportPath).absolutePath();
  q.Filter = FsFilter;
  const TFileAnswer a = Questions().OpenFile(q);
  if (a.Accepted && !a.Files.isEmpty()) SetImportPath(a.Files.front());
}

bool TfrmPlanModuleImpExp::eventFilter(QObject *Watched, QEvent *Event) {
  auto *label = qobject_cast<QLabel *>(Watched);
  if (label && (label == lblExportPath || label == lblImportPath)) {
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
  SetImportPath(QString());
  QDialog::closeEvent(Event);
}
