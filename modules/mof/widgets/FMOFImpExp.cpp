/*
 * Adapts a shared package exchange window to categories: the constructor hands the base its texts,
 * the plan and the plan's definitions callback, and the overrides supply names, rows and the
 * export call. A chosen sameby or category is stored and then goes through exportChanged, which
 * gives the base a fresh default package name. The show function ties this together: it picks
 * export or import from its arguments, runs the window modally and reports whether the plan must
 * be rebuilt.
 */
#include "modules/mof/widgets/FMOFImpExp.h"

#include "modules/mof/zkMOFDefs.h"

namespace {

QString nameMOF(TzkMOFPlan *p) {
  // The first call fetches the callback and the second pair of parentheses runs it. A null plan,
  // an unset callback or definitions of another class end in an empty name.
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
    : TfrmPlanModuleImpExpOver(Owner, mofTexts(p), p, p ? p->OnMyDefsGet() : TzkOnMyDefsGet()) {
  setObjectName(QStringLiteral("frmMOFImpExp"));
  // The base is constructed by now, so virtual calls made from here reach this class's overrides.
  init();
}

TfrmMOFImpExp::~TfrmMOFImpExp() { unloadPackage(); }

void TfrmMOFImpExp::SetExportSameBy(TzkMOFSameBy *Value) {
  FExportSameBy = Value;
  // A category is exported as part of its sameby, so clearing the sameby clears it too.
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
    // Fills user by reference, so it must run before the row is built; a sameby without categories
    // gets blank cells after its name.
    const QString when = first ? first->LastChange(user) : QString();
    rows.push_back({by->ExtId(), {by->DisplayName(), first ? first->DisplayName() : QString(), when, user}});
  }
  return rows;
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
