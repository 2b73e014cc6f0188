#pragma once
// Plans and position databases that the output tests write themselves, the clipping that the
// export does before its statistics, and stand-ins for the report and the desktop.
#include "../plan/PlanTestSupport.h"
#include "collars/zkCollarsHooks.h"
#include "kit/formats/GisLayerSQLite.h"
#include "output/zkOutputHooks.h"
#include "output/zkRBPExportByar.h"
#include "output/zkRBPStat.h"
#include "platform/DesktopOpen.h"

#include <QFile>

#include <memory>
#include <vector>

namespace mirvalo::test {

// Cores into tracts, then each tract's keys into its cores, as the export does for the report.
inline void clipLikeTheExport(TzkRBPExportSameBy &set) {
  set.ShapesKarn()->Clip(set.ShapesBete());
  for (int t = 0; t < set.ShapesBete()->Count(); ++t) set.ShapesNyckel()->Clip(set.ShapesBete()->ShapeGet(t)->Shapes());
  set.SetClipped(true);
}

// One position: where and when ("yyyy-MM-dd hh:mm:ss").
struct Pos {
  TGIS_Point At;
  QString TimeStamp;
};

// A position database of the kit's native SQLite storage, as the collars write it.
inline void writePosDB(const QString &path, int epsg, const std::vector<Pos> &positions) {
  TGIS_LayerSQLite lay;
  lay.SetSQLParameter(QStringLiteral("Storage"), QStringLiteral("Native"));
  lay.SetSQLParameter(QStringLiteral("Layer"), QStringLiteral("Positions"));
  lay.SetSQLParameter(QStringLiteral("ENGINEOPTIONS"), QStringLiteral("16"));
  lay.SetSQLParameter(QStringLiteral("Dialect"), QStringLiteral("SQLITE"));
  lay.SetSQLParameter(QStringLiteral("Sqlite"), path);
  lay.Build(path, GisNoWorld(), TGIS_ShapeType::Point);
  lay.SetCSByEPSG(epsg);
  lay.AddField(QStringLiteral("Namn"), TGIS_FieldType::String, 24);
  lay.AddField(QStringLiteral("TimeStamp"), TGIS_FieldType::String, 24);
  for (const Pos &p : positions) {
    TGIS_Shape *shp = lay.CreateShape(TGIS_ShapeType::Point);
    shp->AddPart();
    shp->AddPoint(p.At);
    shp->SetField(QStringLiteral("Namn"), QStringLiteral("Halsband 1"));
    shp->SetField(QStringLiteral("TimeStamp"), p.TimeStamp);
  }
  lay.SaveAll();
}

// A report that writes a small file for each document and remembers what it was asked.
class FakeReport : public TzkRBPReportIntf {
public:
  explicit FakeReport(std::vector<QString> *saved) : saved_(saved) {}
  bool Prepare(TzkRBPStatBetesTrakt &) override { return true; }
  bool SaveLandscape(const QString &sPath) override { return save(sPath); }
  bool SavePortrait(const QString &sPath) override { return save(sPath); }

private:
  bool save(const QString &sPath) {
    QFile f(sPath);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write("%PDF-1.4\n");
    saved_->push_back(sPath);
    return true;
  }
  std::vector<QString> *saved_;
};

// For a scope: the collars' position database, a fake report and a desktop that only records
// what it is asked to open; all given back afterwards.
class ReportStandIns {
public:
  ReportStandIns() {
    zkCollarsHooksInstall();
    zkRBPReportCreate() = [this](QObject *) { ++reports; return std::make_unique<FakeReport>(&saved); };
    DesktopOpenFunction() = [this](const QString &p) {
      opened.push_back(p);
      return true;
    };
  }
  std::vector<QString> saved;
  std::vector<QString> opened;
  int reports = 0;

private:
  ScopedRestore<TzkOutputHooks, TzkRBPReportCreate, TDesktopOpenFunction> keep_{zkOutputHooks(), zkRBPReportCreate(),
                                                                                DesktopOpenFunction()};
};

}  // namespace mirvalo::test
