#pragma once
// The own themes' exchange window: writes a sameby's categories, or one category, as a package,
// or reads one and brings it into the own sameby object by object after a comparison, or brings
// other samebyar's categories in whole. Shown modally by the theme window, which rebuilds its
// plan and tree when asked to.
#include "modules/mof/zkMOFExchange.h"
#include "modules/tkp_rbpis/widgets/FPlanModuleImpExp.h"

#include <memory>

class TfrmMOFImpExp : public TfrmPlanModuleImpExp {
public:
  // In the class: the driving plan's window uses the same names.
  enum TzkMOFImpExpMode { iemImport, iemExportSameBy, iemExportKat };
  enum TzkMOFImpMode { imImportMyMOF, imImportOtherMOF };

  TfrmMOFImpExp(QWidget *Owner, TzkMOFPlan *p);
  ~TfrmMOFImpExp() override;

  TzkMOFPlan *Plan() const { return FPlan; }
  TzkMOFSameBy *ExportSameBy() const { return FExportSameBy; }
  void SetExportSameBy(TzkMOFSameBy *Value);
  TzkMOFKategori *ExportKategori() const { return FExportKategori; }
  void SetExportKategori(TzkMOFKategori *Value);
  TzkMOFImpExpMode Mode() const { return FMode; }
  void SetMode(TzkMOFImpExpMode Value);
  TzkMOFImpMode ImpMode() const { return FImpMode; }
  void SetImpMode(TzkMOFImpMode Value);
  void SetImportPath(const QString &Value) override;
  bool RebuildRequired() const { return FbRebuildRequired; }
  TzkMOFExchange *Exchange() const { return FExchange.get(); }

  void btnExportClick() override;
  void btnImportClick() override;

protected:
  bool ownImport() const override { return FImpMode == imImportMyMOF; }

private:
  void captionSet();
  bool inputCheck();
  void listFill();
  QString nameMOF() const;

  TzkMOFPlan *FPlan;
  TzkMOFSameBy *FExportSameBy = nullptr;
  TzkMOFKategori *FExportKategori = nullptr;
  TzkMOFImpExpMode FMode = iemImport;
  TzkMOFImpMode FImpMode = imImportMyMOF;
  bool FbRebuildRequired = false;
  std::unique_ptr<TzkMOFExchange> FExchange;
};

// Opens the window modally for an export of ExportBy (with ExportKat, of that category) or, with
// null, an import (of other samebyar when bReadOnly); true when the caller must rebuild its plan.
bool zkMOFImpExpShow(QWidget *Owner, TzkMOFPlan *Plan, TzkMOFSameBy *ExportBy, TzkMOFKategori *ExportKat, bool bReadOnly);
