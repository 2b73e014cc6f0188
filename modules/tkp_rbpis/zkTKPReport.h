#pragma once
// The off-road driving plan's report of one sameby: a summary of the plan's purpose, the
// priority criteria and every base route, then every sub-stretch with its measures, each with a
// map picture of the object; painted into a PDF file in the export folder and opened.
#include "modules/tkp_rbpis/zkPlanModuleReport.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TzkFeature;
class TzkTKPAtg;
class TzkTKPBasLed;
class TzkTKPSameBy;
class TzkTKPStracka;

// One object of the report, in tree order: a base route alone, a sub-stretch with its base route,
// or a measure with both.
struct TzkTKPReportRow {
  TzkTKPBasLed *Led = nullptr;
  TzkTKPStracka *Stracka = nullptr;
  TzkTKPAtg *Atg = nullptr;
};

// Its files are named "TKP ...".
class TfrmTKPReport : public TzkPlanModuleReportOf<TfrmTKPReport, TzkTKPSameBy, TzkTKPReportRow> {
public:
  static constexpr const char *kPrefix = "TKP";

  TfrmTKPReport();
  ~TfrmTKPReport() override;

  // Fills the texts and the rows (every object, deleted ones included); true.
  bool Prepare(TzkTKPSameBy *sb);
  // Renders the report into a PDF file; false, after the error box "Fel vid export till PDF: ",
  // when that fails (an earlier file of the name is left as it was).
  bool SaveAsPDF(const QString &sPath);


private:
  struct Sections;
  void design();
  void bandBasLedBeforePrint(TzkRepBand &b, const QString &item, bool &print);
  void bandStrackaBeforePrint(TzkRepBand &b, const QString &item, bool &print);

  std::unique_ptr<Sections> FSections;
};
