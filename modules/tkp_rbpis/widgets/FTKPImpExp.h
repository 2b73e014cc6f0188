#pragma once
// The off-road driving plan's exchange window: writes a sameby's package, or reads one and
// brings it into the own sameby object by object after a comparison, or replaces other samebyar
// whole. Shown modally by the module window, which rebuilds its tree when asked to.
#include "modules/tkp_rbpis/widgets/FPlanModuleImpExp.h"
#include "modules/tkp_rbpis/zkTKPExchange.h"

#include <memory>

class TfrmTKPImpExp : public TfrmPlanModuleImpExp {
public:
  explicit TfrmTKPImpExp(QWidget *Owner = nullptr);
  ~TfrmTKPImpExp() override;

  // Set in this order: Plan, then Mode and ImpMode for an import or ExportSameBy for an export.
  TzkTKPPlan *Plan() const { return FPlan; }
  void SetPlan(TzkTKPPlan *Value) { FPlan = Value; }
  TzkTKPSameBy *ExportSameBy() const { return FExportSameBy; }
  void SetExportSameBy(TzkTKPSameBy *Value);
  TzkTKPImpExpMode Mode() const { return FMode; }
  void SetMode(TzkTKPImpExpMode Value);
  TzkTKPImpMode ImpMode() const { return FImpMode; }
  void SetImpMode(TzkTKPImpMode Value);
  // Loads the package for preview and comparison; empty removes the preview.
  void SetImportPath(const QString &Value) override;
  bool RebuildRequired() const { return FbRebuildRequired; }

  // The actions of the buttons.
  void btnExportClick() override;
  void btnImportClick() override;

protected:
  bool ownImport() const override { return FImpMode == imImportMyTKP; }

private:
  void captionSet();
  bool inputCheck();
  void listFill();

  TzkTKPPlan *FPlan = nullptr;
  TzkTKPSameBy *FExportSameBy = nullptr;
  TzkTKPImpExpMode FMode = iemImport;
  TzkTKPImpMode FImpMode = imImportOtherTKP;
  bool FbRebuildRequired = false;
  std::unique_ptr<TzkTKPExchange> FExchange;
};

// Opens the window modally for an export of ExportBy (when given) or an import of the kind;
// true when the caller must rebuild its tree.
bool zkTKPImpExpShow(QWidget *Owner, TzkTKPPlan *Plan, TzkTKPSameBy *ExportBy, TzkTKPImpMode ImpMode);
