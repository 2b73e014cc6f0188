#pragma once
// The facilities' report of one sameby (unit zkRBPISReport): its migration routes, the routes'
// stretches with their measures, and its fixed facilities, three reports in one PDF file in the
// export folder, each stretch, measure and facility with a map picture; only live objects print.
#include "modules/tkp_rbpis/zkPlanModuleReport.h"

#include <memory>
#include <vector>

class TzkRBPISAnlaggning;
class TzkRBPISFlyttAtg;
class TzkRBPISFlyttLed;
class TzkRBPISFlyttStracka;
class TzkRBPISSameBy;

// One object of the report, in tree order: a route alone, a stretch with its route, a measure with
// both, or a facility.
struct TzkRBPISReportRow {
  TzkRBPISFlyttLed *Led = nullptr;
  TzkRBPISFlyttStracka *Stracka = nullptr;
  TzkRBPISFlyttAtg *Atg = nullptr;
  TzkRBPISAnlaggning *Anlagg = nullptr;
};

// Its files are named "RBPIS ...".
class TfrmRBPISReport : public TzkPlanModuleReportOf<TfrmRBPISReport, TzkRBPISSameBy, TzkRBPISReportRow> {
public:
  static constexpr const char *kPrefix = "RBPIS";

  TfrmRBPISReport();
  ~TfrmRBPISReport() override;

  // Fills the rows with the live objects; true.
  bool Prepare(TzkRBPISSameBy *sb);
  // Renders the report into a PDF file; false, after the error box, when that fails.
  bool SaveAsPDF(const QString &sPath);

  // A facility's view is the square reaching 6 times its diameter from its point each way
  // (empty at diameter 0); any other object's as the base's.
  TGIS_Extent PictureView(TzkFeature *f) const override;

private:
  struct Sections;
  void design();
  void bandFlyttLedBeforePrint(TzkRepBand &b, const QString &item, bool &print);
  void bandStrackaBeforePrint(TzkRepBand &b, const QString &item, bool &print);
  void bandAnlaggBeforePrint(TzkRepBand &b, const QString &item, bool &print);
  const TRow *row(const QString &item) const;

  std::unique_ptr<Sections> FSections;
};
