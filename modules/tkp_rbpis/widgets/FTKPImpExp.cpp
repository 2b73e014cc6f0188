/*
 * Drives one modal window that either writes a sameby's package or reads one for import. The
 * setters hold the state: they store a value and bring title, list or panels into line with it,
 * and a loaded path goes through FExchange, whose package then feeds the list. The list items
 * carry bare pointers to objects of the exchange, so the list is filled again when the package
 * changes. Both buttons pass inputCheck first and show the exchange's log in the memo. A finished
 * import sets a flag that zkTKPImpExpShow hands back to its caller.
 */
#include "modules/tkp_rbpis/widgets/FTKPImpExp.h"

#include "core/widgets/zkShapeForm.h"
#include "core/zkDefs.h"
#include "core/zkRBPDefs.h"
#include "core/zkZip.h"
#include "editing/zkSplashScope.h"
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

#include <functional>

namespace {

const QString kImpExpKey = QStringLiteral("\\Software\\Mirvalo\\Forms\\TKPImpExp");
const QString kZipFilter = QStringLiteral("Zip-filer (TKP*.zip)|TKP*.zip|Alla filer (*.*)|*.*");

}  // namespace

// FExchange is made in the initialiser list because the setters below already use it: SetImpMode
// fills the list from it and SetImportPath clears its package.
TfrmTKPImpExp::TfrmTKPImpExp(QWidget *Owner)
    : TfrmPlanModuleImpExp(Owner, kImpExpKey, kZipFilter), FExchange(std::make_unique<TzkTKPExchange>()) {
  setObjectName(QStringLiteral("frmTKPImpExp"));
  SetImpMode(imImportOtherTKP);
  SetExportSameBy(nullptr);
  SetImportPath(QString());
}

TfrmTKPImpExp::~TfrmTKPImpExp() { FExchange->ClearPackage(); }

// ---- properties

void TfrmTKPImpExp::SetExportSameBy(TzkTKPSameBy *Value) {
  // Stored before SetMode runs, because captionSet takes the name in the export title from here.
  // The mode follows the argument: null turns the window to import and empties the export path.
  FExportSameBy = Value;
  if (!Value) {
    SetExportPath(QString());
    SetMode(iemImport);
  } else {
    SetExportPath(FExchange->DefaultPackageName(Value));
    SetMode(iemExport);
  }
}

void TfrmTKPImpExp::SetMode(TzkTKPImpExpMode Value) {
  FMode = Value;
  panelsShow(Value == iemExport);
  captionSet();
}

void TfrmTKPImpExp::SetImpMode(TzkTKPImpMode Value) {
  FImpMode = Value;
  listFill();
  captionSet();
}

// Both mode setters end here, since the title depends on FMode first and on FImpMode only for an
// import.
void TfrmTKPImpExp::captionSet() {
  if (FMode == iemExport)
    setWindowTitle(FExportSameBy ? QStringLiteral("Export av TerrängKörningsPlan (TKP) för ") + FExportSameBy->DisplayName()
                                 : QStringLiteral("Export av TerrängKörningsPlan (TKP)"));
  else if (FImpMode == imImportMyTKP)
    setWindowTitle(QStringLiteral("Import av TerrängKörningsPlan (TKP) för ") + currentName());
  else
    setWindowTitle(QStringLiteral("Import av TerrängKörningsPlan (TKP) för annan sameby"));
}

void TfrmTKPImpExp::SetImportPath(const QString &Value) {
  // The old package goes first, so a load that fails cannot leave the previous preview behind. The
  // items still in the list must not be used from here until listFill, which both ways out reach.
  FExchange->ClearPackage();
  FsImportPath = Value;
  memoResult->clear();
  if (Value.isEmpty()) {
    lblImportPath->setText(QStringLiteral("<Klicka här för att ange filnamn för importen>"));
    listFill();
    return;
  }
  lblImportPath->setText(QDir::toNativeSeparators(Value));
  // A path that does not exist is kept without a message: no package is loaded, the list stays
  // empty and inputCheck later stops at the missing choice.
  if (QFileInfo::exists(Value)) {
    try {
      // The wait cursor ends with the try block, so it is gone before the handler's error box
      // opens.
      TWaitCursor wait;
      FExchange->LoadPackage(Value);
    } catch (const std::exception &e) {
      const auto *own = dynamic_cast<const Exception *>(&e);
      Questions().MessageBox({mtError, QString(), own ? own->Message() : QString::fromLocal8Bit(e.what()), {mbOK}, {}, {}});
    }
    // Reached after a failed load as well, so the log collected until then is still shown.
    memoResult->setPlainText(FExchange->Log().join(QLatin1Char('\n')));
  }
  listFill();
}

// ---- the list

void TfrmTKPImpExp::listFill() {
  status(QString());
  lvImport->clear();
  const bool own = FImpMode == imImportMyTKP;
  TzkTKPPlan *imp = FExchange->ImpPlan();
  // The preview layers tell whether a package is loaded; imp is used only when there are some.
  const bool loaded = !FExchange->PreviewLayers().empty();
  if (!own) {
    lvImport->setHeaderLabels({QStringLiteral("Sameby"), QStringLiteral("Senast ändrad"), QStringLiteral("Senast ändrad av")});
    for (int i = 0; loaded && i < imp->Count(); ++i) {
      TzkTKPSameBy *by = imp->SameByar(i);
      QString user;
      const QString when = by->LastChange(user);
      auto *item = new QTreeWidgetItem(lvImport, {by->DisplayName(), when, user});
      // The pointer loses its type here: readers must cast back to TzkTKPSameBy for these rows,
      // but to TzkFeature for the rows of the own comparison below.
      item->setData(0, kObjectRole, QVariant::fromValue(static_cast<void *>(by)));
    }
    if (loaded) status(QStringLiteral("Välj en eller flera samebyar att importera"));
  } else if (loaded) {
    lvImport->setHeaderLabels(
        {QStringLiteral("Basled"), QStringLiteral("Delsträcka"), QStringLiteral("Åtgärd"), QStringLiteral("Status")});
    QString msg;
    for (const TzkExchangeRow &row : FExchange->CompareOwn(FPlan, ownExtId(), msg)) {
      auto *item = new QTreeWidgetItem(lvImport, row.Cells);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(0, Qt::Unchecked);
      item->setData(0, kObjectRole, QVariant::fromValue(static_cast<void *>(row.Imported)));
    }
    if (!msg.isEmpty()) status(msg);
  }
  listShown(loaded);
}

// Stops at the first thing missing and names it in the status text. An import's choice is read as
// ticks for the own sameby and as selected rows otherwise, the same way btnImportClick gathers it.
bool TfrmTKPImpExp::inputCheck() {
  if (!FPlan) {
    status(QStringLiteral("Plan att exportera måste anges"));
    return false;
  }
  if (FMode == iemExport) {
    if (!FExportSameBy) status(QStringLiteral("Sameby att exportera måste anges"));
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
    if (FImpMode == imImportMyTKP ? item->checkState(0) == Qt::Checked : item->isSelected()) any = true;
  }
  if (!any) {
    status(QStringLiteral("Välj något att importera i listan"), lvImport);
    return false;
  }
  // Ids are compared without regard to case, so "ab1" is refused when the own id is "AB1". An
  // empty own id matches nobody, and the test is skipped.
  if (FImpMode == imImportOtherTKP && !ownExtId().isEmpty())
    for (QTreeWidgetItem *item : lvImport->selectedItems()) {
      const auto *by = static_cast<TzkTKPSameBy *>(item->data(0, kObjectRole).value<void *>());
      if (by && by->ExtId().compare(ownExtId(), Qt::CaseInsensitive) == 0) {
        status(QStringLiteral("Import till den egna samebyn måste göras i redigeringsläge"), lvImport);
        return false;
      }
    }
  return true;
}

void TfrmTKPImpExp::btnExportClick() {
  if (!inputCheck()) return;
  memoResult->clear();
  memoResult->appendPlainText(QStringLiteral("Export av ") + FExportSameBy->DisplayName());
  memoResult->appendPlainText(QStringLiteral("Export sparas i  ") + QDir::toNativeSeparators(FsExportPath));
  memoResult->appendPlainText(QStringLiteral("Export startad ..."));
  try {
    TWaitCursor wait;
    // Index 1 picks RT90 and the rest SWEREF; an index of -1 does not get this far, as inputCheck
    // refuses it.
    FExchange->ExportSameBy(FPlan, FExportSameBy, Receiver(),
                            cmbRefSys->currentIndex() == 1 ? TzkPlanModuleExchange::EPSGRT90
                                                           : TzkPlanModuleExchange::EPSGSweref,
                            FsExportPath);
  } catch (const std::exception &e) {
    const auto *own = dynamic_cast<const Exception *>(&e);
    // The log comes before the error text, and the return keeps the closing "klar" line from being
    // written.
    for (const QString &l : FExchange->Log()) memoResult->appendPlainText(l);
    memoResult->appendPlainText(own ? own->Message() : QString::fromLocal8Bit(e.what()));
    return;
  }
  for (const QString &l : FExchange->Log()) memoResult->appendPlainText(l);
  memoResult->appendPlainText(QStringLiteral("Export klar ..."));
}

void TfrmTKPImpExp::btnImportClick() {
  if (!inputCheck()) return;
  memoResult->clear();
  if (FImpMode == imImportMyTKP) {
    std::vector<TzkFeature *> objs;
    for (int i = 0; i < lvImport->topLevelItemCount(); ++i)
      if (QTreeWidgetItem *item = lvImport->topLevelItem(i); item->checkState(0) == Qt::Checked)
        objs.push_back(static_cast<TzkFeature *>(item->data(0, kObjectRole).value<void *>()));
    {
      // The inner block takes the splash down before the results are shown.
      const TzkSplashScope splash(QStringLiteral("Importerar från extern fil för ") + currentName());
      FExchange->ImportOwnObjects(FPlan, ownExtId(), objs);
    }
    memoResult->setPlainText(FExchange->Log().join(QLatin1Char('\n')));
    // Compares the package with the changed plan anew, which also leaves every row unticked.
    listFill();
  } else {
    std::vector<TzkTKPSameBy *> byar;
    for (QTreeWidgetItem *item : lvImport->selectedItems())
      byar.push_back(static_cast<TzkTKPSameBy *>(item->data(0, kObjectRole).value<void *>()));
    {
      const TzkSplashScope splash(QStringLiteral("Importerar TerrängKörningsPlan (TKP)"));
      FExchange->ReplaceOther(FPlan, byar);
    }
    memoResult->setPlainText(FExchange->Log().join(QLatin1Char('\n')));
  }
  FbRebuildRequired = true;
}

bool zkTKPImpExpShow(QWidget *Owner, TzkTKPPlan *Plan, TzkTKPSameBy *ExportBy, TzkTKPImpMode ImpMode) {
  TfrmTKPImpExp frm(Owner);
  frm.SetPlan(Plan);
  // ExportBy decides alone: when it is given, ImpMode is not looked at.
  if (ExportBy) {
    frm.SetExportSameBy(ExportBy);
  } else {
    frm.SetMode(iemImport);
    frm.SetImpMode(ImpMode);
  }
  frm.exec();
  return frm.RebuildRequired();
}
