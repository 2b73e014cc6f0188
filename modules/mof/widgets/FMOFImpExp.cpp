#include "modules/mof/widgets/FMOFImpExp.h"

#include "modules/mof/zkMOFDefs.h"

namespace {

QString nameMOF(TzkMOFPlan *p) {
  auto *defs = p && p->OnMyDefsGet() ? dynamic_cast<TzkMOFDefsAbstract *>(p->OnMyDefsGet()()) : nullptr;
  return defs ? defs->NameMOF() : QString();
}

TzkImpExpTexts mofTexts(TzkMOFPlan *p) {
  return {QStringLiteral("\\Software\\Mirvalo\\Forms\\MOFImpExp"),
          QStringLiteral("Zip-filer (*.zip)|*.zip|Alla filer (*.*)|*.*"),
          nameMOF(p),
          {QStringLiteral("Kategori"), QStringLiteral("Punkt"), QStringLiteral("Linje"), QStringLiteral("Yta"),
           QStringLiteral("Status")},
          {QStringLiteral("Sameby"), QStringLiteral("Kategori"), QStringLiteral("Senast ändrad"),
           QStringLiteral("Senast ändrad av")}};
}

}  // namespace

TfrmMOFImpExp::TfrmMOFImpExp(QWidget *Owner, TzkMOFPlan *p)
    : TfrmPlanModuleImpExp(Owner, mofTexts(p)), FPlan(p),
      FExchange(std::make_unique<TzkMOFExchange>(p ? p->OnMyDefsGet() : TzkOnMyDefsGet())) {
  setObjectName(QStringLiteral("frmMOFImpExp"));
  init();
}

TfrmMOFImpExp::~TfrmMOFImpExp() { unloadPackage(); }

void TfrmMOFImpExp::SetExportSameBy(TzkMOFSameBy *Value) {
  FExportSameBy = Value;
  if (!Value) FExportKategori = nullptr;
  exportChanged();
}

void TfrmMOFImpExp::SetExportKategori(TzkMOFKategori *Value) {
  FExportKategori = Value;
  exportChanged();
}

void TfrmMOFImpExp::exportChanged() {
  exportSameByChanged(FExportSameBy ? FExchange->DefaultPackageName(FExportSameBy, FExportKategori) : QString());
}

void TfrmMOFImpExp::SetImpMode(TzkMOFImpMode Value) {
  FImpMode = Value;
  impModeChanged(Value == imImportMyMOF);
}

QString TfrmMOFImpExp::exportName() const { return FExportSameBy ? FExportSameBy->DisplayName() : QString(); }

QString TfrmMOFImpExp::exportWhat() const {
  return FExportKategori ? FExportKategori->Name() : TfrmPlanModuleImpExp::exportWhat();
}

void TfrmMOFImpExp::exportPackage(TzkImpExpReceiver Receiver, int iEPSG, const QString &sZip) {
  FExchange->ExportKategorier(FPlan, FExportSameBy, FExportKategori, Receiver, iEPSG, sZip);
}

// A sameby's row shows its first category and that one's last change.
std::vector<TfrmPlanModuleImpExp::TSameByRow> TfrmMOFImpExp::otherRows() {
  std::vector<TSameByRow> rows;
  TzkMOFPlan *imp = FExchange->ImpPlan();
  for (int i = 0; i < imp->Count(); ++i) {
    TzkMOFSameBy *by = imp->SameByarGet(i);
    TzkMOFKategori *first = by->Count() > 0 ? by->KategorierGet(0) : nullptr;
    QString user;
    const QString when = first ? first->LastChange(user) : QString();
    rows.push_back({by->ExtId(), {by->DisplayName(), first ? first->DisplayName() : QString(), when, user}});
  }
  return rows;
}

std::vector<TzkExchangeRow> TfrmMOFImpExp::ownRows(const QString &sExtId, QString &Status) {
  return FExchange->CompareOwn(FPlan, sExtId, Status);
}

void TfrmMOFImpExp::importOwn(const QString &sExtId, const std::vector<TzkFeature *> &Objects) {
  FExchange->ImportOwnObjects(FPlan, sExtId, Objects);
}

bool TfrmMOFImpExp::replaceOther(const QStringList &ExtIds) {
  std::vector<TzkMOFSameBy *> byar;
  for (const QString &id : ExtIds) {
    TzkMOFSameBy *by = FExchange->ImpPlan()->Find(id);
    if (!by) return false;
    byar.push_back(by);
  }
  FExchange->ReplaceOther(FPlan, byar);
  return true;
}

std::vector<TzkFeature *> TfrmMOFImpExp::ownRoots(const QString &sExtId) {
  TzkMOFSameBy *by = FExchange->ImpPlan()->Find(sExtId);
  return by ? std::vector<TzkFeature *>{by} : std::vector<TzkFeature *>{};
}

bool zkMOFImpExpShow(QWidget *Owner, TzkMOFPlan *Plan, TzkMOFSameBy *ExportBy, TzkMOFKategori *ExportKat, bool bReadOnly) {
  TfrmMOFImpExp frm(Owner, Plan);
  if (ExportBy) {
    frm.SetExportSameBy(ExportBy);
    frm.SetExportKategori(ExportKat);
  } else {
    frm.SetMode(iemImport);
    frm.SetImpMode(bReadOnly ? TfrmMOFImpExp::imImportOtherMOF : TfrmMOFImpExp::imImportMyMOF);
  }
  frm.exec();
  return frm.RebuildRequired();
}
