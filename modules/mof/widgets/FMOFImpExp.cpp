#include "modules/mof/widgets/FMOFImpExp.h"

#include "core/zkDefs.h"
#include "core/zkRBPDefs.h"
#include "core/zkZip.h"
#include "editing/zkSplashScope.h"
#include "modules/mof/zkMOFDefs.h"
#include "plan/zkSameByar.h"
#include "platform/Questions.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTreeWidget>

namespace {

const QString kImpExpKey = QStringLiteral("\\Software\\Mirvalo\\Forms\\MOFImpExp");
const QString kZipFilter = QStringLiteral("Zip-filer (*.zip)|*.zip|Alla filer (*.*)|*.*");

}  // namespace

TfrmMOFImpExp::TfrmMOFImpExp(QWidget *Owner, TzkMOFPlan *p)
    : TfrmPlanModuleImpExp(Owner, kImpExpKey, kZipFilter), FPlan(p),
      FExchange(std::make_unique<TzkMOFExchange>(p ? p->OnMyDefsGet() : TzkOnMyDefsGet())) {
  setObjectName(QStringLiteral("frmMOFImpExp"));
  SetExportSameBy(nullptr);
  SetImportPath(QString());
}

TfrmMOFImpExp::~TfrmMOFImpExp() { FExchange->ClearPackage(); }

// ---- properties

void TfrmMOFImpExp::SetExportKategori(TzkMOFKategori *Value) {
  FExportKategori = Value;
  if (Value) {
    SetExportPath(FExchange->DefaultPackageName(FExportSameBy, Value));
    SetMode(iemExportKat);
  } else if (FExportSameBy) {
    SetExportPath(FExchange->DefaultPackageName(FExportSameBy, nullptr));
    SetMode(iemExportSameBy);
  } else {
    SetMode(iemImport);
  }
}

void TfrmMOFImpExp::SetExportSameBy(TzkMOFSameBy *Value) {
  FExportSameBy = Value;
  SetExportKategori(FExportKategori);
  if (!Value && !FExportKategori) {
    SetExportPath(QString());
    SetMode(iemImport);
  }
}

void TfrmMOFImpExp::SetMode(TzkMOFImpExpMode Value) {
  FMode = Value;
  panelsShow(Value != iemImport);
  captionSet();
}

void TfrmMOFImpExp::SetImpMode(TzkMOFImpMode Value) {
  FImpMode = Value;
  listFill();
  captionSet();
}

QString TfrmMOFImpExp::nameMOF() const {
  auto *defs = FPlan && FPlan->OnMyDefsGet() ? dynamic_cast<TzkMOFDefsAbstract *>(FPlan->OnMyDefsGet()()) : nullptr;
  return defs ? defs->NameMOF() : QString();
}

void TfrmMOFImpExp::captionSet() {
  const QString name = nameMOF();
  if (FMode == iemExportKat && FExportKategori)
    setWindowTitle(QStringLiteral("Export av ") + FExportKategori->Name() + QStringLiteral(" för ") +
                   (FExportSameBy ? FExportSameBy->DisplayName() : QString()));
  else if (FMode == iemExportSameBy && FExportSameBy)
    setWindowTitle(QStringLiteral("Export av ") + name + QStringLiteral(" för ") + FExportSameBy->DisplayName());
  else if (FMode != iemImport)
    setWindowTitle(QStringLiteral("Export av ") + name);
  else if (FImpMode == imImportMyMOF)
    setWindowTitle(QStringLiteral("Import av ") + name + QStringLiteral(" för ") + currentName());
  else
    setWindowTitle(QStringLiteral("Import av ") + name + QStringLiteral(" för annan sameby"));
}

void TfrmMOFImpExp::SetImportPath(const QString &Value) {
  FExchange->ClearPackage();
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
      TWaitCursor wait;
      FExchange->LoadPackage(Value);
    } catch (const std::exception &e) {
      const auto *own = dynamic_cast<const Exception *>(&e);
      Questions().MessageBox({mtError, QString(), own ? own->Message() : QString::fromLocal8Bit(e.what()), {mbOK}, {}, {}});
    }
    memoResult->setPlainText(FExchange->Log().join(QLatin1Char('\n')));
  }
  listFill();
}

// ---- the list

void TfrmMOFImpExp::listFill() {
  status(QString());
  lvImport->clear();
  const bool own = FImpMode == imImportMyMOF;
  TzkMOFPlan *imp = FExchange->ImpPlan();
  const bool loaded = !FExchange->PreviewLayers().empty();
  if (!own) {
    lvImport->setHeaderLabels({QStringLiteral("Sameby"), QStringLiteral("Kategori"), QStringLiteral("Senast ändrad"),
                               QStringLiteral("Senast ändrad av")});
    for (int i = 0; loaded && i < imp->Count(); ++i) {
      TzkMOFSameBy *by = imp->SameByarGet(i);
      TzkMOFKategori *first = by->Count() > 0 ? by->KategorierGet(0) : nullptr;
      QString user;
      const QString when = first ? first->LastChange(user) : QString();
      auto *item = new QTreeWidgetItem(lvImport, {by->DisplayName(), first ? first->DisplayName() : QString(), when, user});
      item->setData(0, kObjectRole, QVariant::fromValue(static_cast<void *>(by)));
    }
    if (loaded) status(QStringLiteral("Välj en eller flera samebyar att importera"));
  } else if (loaded) {
    lvImport->setHeaderLabels({QStringLiteral("Kategori"), QStringLiteral("Punkt"), QStringLiteral("Linje"),
                               QStringLiteral("Yta"), QStringLiteral("Status")});
    QString msg;
    for (const TzkExchangeRow &row : FExchange->CompareOwn(FPlan, ownExtId(), msg)) {
      auto *item = new QTreeWidgetItem(lvImport, row.Cells);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(0, Qt::Unchecked);
      item->setData(0, kObjectRole, QVariant::fromValue(static_cast<void *>(row.Imported)));
    }
    if (!msg.isEmpty()) status(msg);
  }
  for (int c = 0; c < lvImport->columnCount(); ++c) lvImport->resizeColumnToContents(c);
  listShown(loaded);
}

bool TfrmMOFImpExp::inputCheck() {
  if (!FPlan) {
    status(QStringLiteral("Plan att exportera måste anges"));
    return false;
  }
  if (FMode != iemImport) {
    if (!FExportSameBy) status(QStringLiteral("Sameby att exportera måste anges"));
    else if (FMode == iemExportKat && !FExportKategori) status(QStringLiteral("Kategori att exportera måste anges"));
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
    if (FImpMode == imImportMyMOF ? item->checkState(0) == Qt::Checked : item->isSelected()) any = true;
  }
  if (!any) {
    status(QStringLiteral("Välj något att importera i listan"), lvImport);
    return false;
  }
  if (FImpMode == imImportOtherMOF && !ownExtId().isEmpty())
    for (QTreeWidgetItem *item : lvImport->selectedItems()) {
      const auto *by = static_cast<TzkMOFSameBy *>(item->data(0, kObjectRole).value<void *>());
      if (by && by->ExtId().compare(ownExtId(), Qt::CaseInsensitive) == 0) {
        status(QStringLiteral("Import till den egna samebyn måste göras i redigeringsläge"), lvImport);
        return false;
      }
    }
  return true;
}

void TfrmMOFImpExp::btnExportClick() {
  if (FMode == iemImport || !inputCheck()) return;
  memoResult->clear();
  try {
    TWaitCursor wait;
    FExchange->ExportKategorier(FPlan, FExportSameBy, FMode == iemExportKat ? FExportKategori : nullptr, Receiver(),
                                cmbRefSys->currentIndex() == 1 ? TzkPlanModuleExchange::EPSGRT90
                                                               : TzkPlanModuleExchange::EPSGSweref,
                                FsExportPath);
  } catch (const std::exception &e) {
    const auto *own = dynamic_cast<const Exception *>(&e);
    for (const QString &l : FExchange->Log()) memoResult->appendPlainText(l);
    memoResult->appendPlainText(own ? own->Message() : QString::fromLocal8Bit(e.what()));
    return;
  }
  for (const QString &l : FExchange->Log()) memoResult->appendPlainText(l);
}

void TfrmMOFImpExp::btnImportClick() {
  if (FMode != iemImport || !inputCheck()) return;
  memoResult->clear();
  if (FImpMode == imImportMyMOF) {
    std::vector<TzkFeature *> objs;
    for (int i = 0; i < lvImport->topLevelItemCount(); ++i)
      if (QTreeWidgetItem *item = lvImport->topLevelItem(i); item->checkState(0) == Qt::Checked)
        objs.push_back(static_cast<TzkFeature *>(item->data(0, kObjectRole).value<void *>()));
    {
      const TzkSplashScope splash(QStringLiteral("Importerar från extern fil för ") + currentName());
      FExchange->ImportOwnObjects(FPlan, ownExtId(), objs);
    }
    memoResult->setPlainText(FExchange->Log().join(QLatin1Char('\n')));
    listFill();
  } else {
    std::vector<TzkMOFSameBy *> byar;
    for (QTreeWidgetItem *item : lvImport->selectedItems())
      byar.push_back(static_cast<TzkMOFSameBy *>(item->data(0, kObjectRole).value<void *>()));
    {
      const TzkSplashScope splash(QStringLiteral("Importerar ") + nameMOF());
      FExchange->ReplaceOther(FPlan, byar);
    }
    memoResult->setPlainText(FExchange->Log().join(QLatin1Char('\n')));
  }
  FbRebuildRequired = true;
}

bool zkMOFImpExpShow(QWidget *Owner, TzkMOFPlan *Plan, TzkMOFSameBy *ExportBy, TzkMOFKategori *ExportKat, bool bReadOnly) {
  TfrmMOFImpExp frm(Owner, Plan);
  if (ExportBy) {
    frm.SetExportSameBy(ExportBy);
    frm.SetExportKategori(ExportKat);
  } else {
    frm.SetMode(TfrmMOFImpExp::iemImport);
    frm.SetImpMode(bReadOnly ? TfrmMOFImpExp::imImportOtherMOF : TfrmMOFImpExp::imImportMyMOF);
  }
  frm.exec();
  return frm.RebuildRequired();
}
