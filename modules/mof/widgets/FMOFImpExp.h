#pragma once
// The own themes' exchange window: writes a sameby's categories, or one category, as a package,
// or reads one and brings it into the own sameby object by object after a comparison, or brings
// other samebyar's categories in whole. Shown modally by the theme window, which rebuilds its
// plan and tree when asked to.
#include "modules/mof/zkMOFExchange.h"
#include "modules/tkp_rbpis/widgets/FPlanModuleImpExp.h"

#include <memory>

class TfrmMOFImpExp : public TfrmPlanModuleImpExpOver<TzkMOFExchange, TzkMOFPlan, TzkMOFSameBy> {
public:
  enum TzkMOFImpMode { imImportMyMOF, imImportOtherMOF };

  TfrmMOFImpExp(QWidget *Owner, TzkMOFPlan *p);
  ~TfrmMOFImpExp() override;

  TzkMOFPlan *Plan() const { return FPlan; }
  // Set the sameby first, then the category for the export of one category.
  TzkMOFSameBy *ExportSameBy() const { return FExportSameBy; }
  void SetExportSameBy(TzkMOFSameBy *Value);
  TzkMOFKategori *ExportKategori() const { return FExportKategori; }
  void SetExportKategori(TzkMOFKategori *Value);
  TzkMOFImpMode ImpMode() const { return FImpMode; }
  void SetImpMode(TzkMOFImpMode Value);
  TzkMOFExchange *Exchange() const { return FExchange.get(); }

protected:
  QString exportName() const override;
  QString exportWhat() const override;
  void exportPackage(TzkImpExpReceiver Receiver, int iEPSG, const QString &sZip) override;
  std::vector<TSameByRow> otherRows() override;

private:
  void exportChanged();

  TzkMOFSameBy *FExportSameBy = nullptr;
  TzkMOFKategori *FExportKategori = nullptr;
  TzkMOFImpMode FImpMode = imImportOtherMOF;
};

// Opens the window modally for an export of ExportBy (with ExportKat, of that category) or, with
// null, an import (of other samebyar when bReadOnly); true when the caller must rebuild its plan.
bool zkMOFImpExpShow(QWidget *Owner, TzkMOFPlan *Plan, TzkMOFSameBy *ExportBy, TzkMOFKategori *ExportKat, bool bReadOnly);
