#pragma once
// The plan tied to a plan definitions object over a data folder of the test's own, as the program
// ties them, and small shapefiles written by the tests.
#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "plan/zkRBPDefs.h"
#include "core/zkROI.h"
#include "editing/zkEditingHooks.h"
#include "kit/GisLayerVector.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisShape.h"
#include "plan/zkCodeTables.h"
#include "plan/zkPlanFields.h"
#include "plan/zkPlanHooks.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkSameByar.h"
#include "platform/Registry.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <memory>
#include <vector>

namespace mirvalo::test {

// For a scope, the plan tied to a plan definitions object as the program's start ties them: the
// plan's hooks and, where given, a list of samebyar of the test's own, or a data folder with the
// working system, a chosen sameby and the server flag. Everything comes back after.
class PlanDefs {
public:
  explicit PlanDefs(TzkSameByar *byar = nullptr) {
    install();
    defs_ = std::make_unique<TzkRBPDefs>(nullptr);
    if (byar) defs_->SetSameByar(std::shared_ptr<TzkSameByar>(byar, [](TzkSameByar *) {}));
  }
  explicit PlanDefs(const QString &dataRoot, int refSys = 3006, const QString &sameBy = {}, bool server = false) {
    {
      TRegistry reg;
      reg.OpenKey(QStringLiteral("\\Software\\Mirvalo"), true);
      reg.WriteString(QStringLiteral("DataRoot"), dataRoot);
    }
    install();
    defs_ = std::make_unique<TzkRBPDefs>(nullptr);
    defs_->SetRefSysEPSG(refSys);
    if (!sameBy.isEmpty()) defs_->ValueSet(defs_->KeyAppSettings(), QStringLiteral("SameBy"), sameBy);
    defs_->SetIsServer(server);
  }
  PlanDefs(const PlanDefs &) = delete;
  PlanDefs &operator=(const PlanDefs &) = delete;

  TzkRBPDefs *operator->() const { return defs_.get(); }
  TzkRBPDefs &operator*() const { return *defs_; }
  QString Home() const { return defs_->Env()->DataRoot4RBRPlanMinBy(); }

private:
  static void install() {
    zkPlanHooksInstall();
  }

  ScopedRestore<TzkDefsHooks> keepDefsHooks_{zkDefsHooks()};
  ScopedRestore<TzkRBPDefsHooks> keepHooks_{zkRBPDefsHooks()};
  ScopedRestore<TzkEditLayersHooks> keepEditLayersHooks_{zkEditLayersHooks()};
  std::unique_ptr<TzkRBPDefs> defs_;
};

// One record of a test shapefile: its points (one part) and its values.
struct Rec {
  std::vector<TGIS_Point> Points;
  std::vector<std::pair<QString, QVariant>> Values;
};

// A rectangle as a closed ring.
inline std::vector<TGIS_Point> rect(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
}

// Writes a shapefile (its folder made) with these fields and records; epsg 0 writes no .prj.
inline void writeShapes(const QString &path, TGIS_ShapeType type, const std::vector<TFld> &flds, int epsg,
                        const std::vector<Rec> &recs) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  TGIS_LayerSHP lay;
  lay.Build(path, GisNoWorld(), type);
  zkAddFlds(lay, flds);
  if (epsg) lay.SetCSByEPSG(epsg);
  for (const Rec &r : recs) {
    TGIS_Shape *shp = lay.CreateShape(type);
    shp->AddPart();
    for (const TGIS_Point &p : r.Points) shp->AddPoint(p);
    for (const auto &[name, value] : r.Values) shp->SetField(name, value);
  }
  lay.SaveAll();
}

inline std::unique_ptr<TGIS_LayerSHP> openShapes(const QString &path) {
  auto lay = std::make_unique<TGIS_LayerSHP>();
  lay->SetPath(path);
  lay->Open();
  return lay;
}

// One polygon shape of an in-memory layer with these text fields.
struct CodeTableShape {
  explicit CodeTableShape(const std::vector<std::pair<QString, QString>> &fields) {
    lay.Build(QString(), GisNoWorld(), TGIS_ShapeType::Polygon);
    for (const auto &[name, value] : fields) lay.AddField(name, TGIS_FieldType::String, 60);
    shp = lay.CreateShape();
    for (const auto &[name, value] : fields) shp->SetField(name, value);
  }
  TGIS_LayerVector lay;
  TGIS_Shape *shp = nullptr;
};

}  // namespace mirvalo::test
