#include "output/zkRBPExportByar.h"

#include "core/zkDateTime.h"
#include "core/zkDefs.h"
#include "plan/zkRBPDefsPlan.h"

#include <QDate>

namespace {
// 1 January of the year 100, the smallest date-time.
double dateTimeMin() { return zkDateTime::FromQt(QDateTime(QDate(100, 1, 1), QTime(0, 0))); }
}  // namespace

TzkRBPExportSameBy::TzkRBPExportSameBy(QObject *Owner)
    : TzkSameByLayers(Owner),
      FShapesBete(std::make_unique<TzkRBPExportShapes>()),
      FShapesKarn(std::make_unique<TzkRBPExportShapes>()),
      FShapesNyckel(std::make_unique<TzkRBPExportShapes>()),
      FShapesAtgard(std::make_unique<TzkRBPExportShapes>()),
      FShapesLagUtn(std::make_unique<TzkRBPExportShapes>()) {}

TzkRBPExportSameBy::~TzkRBPExportSameBy() = default;

bool TzkRBPExportSameBy::Build(int Arstider) {
  try {
    FdtLatest = dateTimeMin();
    for (TzkRBPExportShapes *shapes : {FShapesBete.get(), FShapesKarn.get(), FShapesNyckel.get(), FShapesAtgard.get(),
                                       FShapesLagUtn.get()})
      shapes->Clear();
    const TzkArstider &arstider = TzkRBPDefsPlan::Arstider();
    const TzkBetesLandsTyper &typer = TzkRBPDefsPlan::BetesLandsTyper();
    for (const auto &row : arrLay()) {
      for (TGIS_LayerVector *lay : row) {
        if (!lay) continue;
        try {
          const TzkArstid *at = arstider.Find(lay);
          if (Arstider != 0 && (!at || (Arstider & (1 << int(at->Arstid()))) == 0)) continue;
          const TzkBetesLandsTyp *typ = typer.Find(lay);
          if (!typ) continue;
          TzkRBPExportShapes *target = nullptr;
          switch (typ->Typ()) {
            case bltNyckel: target = FShapesNyckel.get(); break;
            case bltKarn: target = FShapesKarn.get(); break;
            case bltBete: target = FShapesBete.get(); break;
            case bltAtgard: target = FShapesAtgard.get(); break;
            case bltLagUt: target = FShapesLagUtn.get(); break;
          }
          FdtLatest = TzkDefs::FindLatestDate(lay, FdtLatest);
          for (TGIS_Shape *shp : lay->Loop()) target->Add(shp, at, typ);
        } catch (const Exception &e) {
          Log() << e.Message();
        }
      }
    }
  } catch (const Exception &) {
    return false;
  }
  return true;
}

TzkRBPExportSameBy *TzkRBPExportSameByar::Add(std::unique_ptr<TzkRBPExportSameBy> by) {
  FItems.push_back(std::move(by));
  return FItems.back().get();
}
