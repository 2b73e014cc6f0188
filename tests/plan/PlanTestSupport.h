#pragma once
// The plan tied to a plan definitions object over a data folder of the test's own, as the program
// ties them, and small shapefiles written by the tests.
#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "core/zkRBPDefs.h"
#include "kit/GisLayerSHP.h"
#include "kit/GisShape.h"
#include "plan/zkCodeTables.h"
#include "plan/zkPlanFields.h"
#include "plan/zkPlanHooks.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkSameByar.h"
#include "platform/Registry.h"

#include <QDir>
#include <QFileInfo>

#include <functional>
#include <memory>
#include <vector>

namespace mirvalo::test {

// For a scope: the data folder, the working system, optionally a chosen sameby and the server
// flag; the plan's hooks and the code tables the definitions make. Everything comes back after.
class PlanDefs {
public:
  explicit PlanDefs(const QString &dataRoot, int refSys = 3006, const QString &sameBy = {}, bool server = false)
      : defsHooks_(zkDefsHooks()), rbpHooks_(zkRBPDefsHooks()), context_(zkPlanContext()),
        source_(TzkSameByar::DefaultSourceFolder()) {
    {
      TRegistry reg;
      reg.OpenKey(QStringLiteral("\\Software\\Mirvalo"), true);
      reg.WriteString(QStringLiteral("DataRoot"), dataRoot);
    }
    zkPlanHooksInstall();
    zkDefsHooks().SameByarCreate = [] { return new TzkSameByar(); };
    zkDefsHooks().SameByarFree = [](TzkSameByar *byar) { delete byar; };
    TzkRBPDefsHooks &r = zkRBPDefsHooks();
    r.SameByarFind = [](TzkSameByar *byar, const QString &id) { return byar->Find(id); };
    r.AtgarderSkogCreate = [] { return std::make_shared<TzkAtgarderSkog>(); };
    r.AtgTidPunkterCreate = [] { return std::make_shared<TzkAtgTidpunkter>(); };
    r.TradslagMCreate = [] { return std::make_shared<TzkTradslagM>(); };
    defs_ = std::make_unique<TzkRBPDefs>(nullptr);
    defs_->SetRefSysEPSG(refSys);
    if (!sameBy.isEmpty()) defs_->ValueSet(defs_->KeyAppSettings(), QStringLiteral("SameBy"), sameBy);
    defs_->SetIsServer(server);
  }
  ~PlanDefs() {
    defs_.reset();
    zkDefsHooks() = defsHooks_;
    zkRBPDefsHooks() = rbpHooks_;
    zkPlanContext() = context_;
    TzkSameByar::DefaultSourceFolder() = source_;
  }
  PlanDefs(const PlanDefs &) = delete;
  PlanDefs &operator=(const PlanDefs &) = delete;

  TzkRBPDefs *operator->() const { return defs_.get(); }
  TzkRBPDefs &operator*() const { return *defs_; }
  QString Home() const { return defs_->Env()->DataRoot4RBRPlanMinBy(); }

private:
  TzkDefsHooks defsHooks_;
  TzkRBPDefsHooks rbpHooks_;
  TzkPlanContext context_;
  std::function<QString()> source_;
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

}  // namespace mirvalo::test
