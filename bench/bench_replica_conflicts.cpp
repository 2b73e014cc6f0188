// The plan replication's change list: opening both plans and Build over forty grazing-land files of
// 5,000 polygons on each side (one record in fifty changed on the client, one in a hundred moved),
// against a bare OGR read of the same eighty files (every feature with its geometry and fields).
#include "consultation/zkRBPReplicaConflicts.h"
#include "consultation/zkRBPReplicaShp.h"
#include "core/widgets/zkCoreWidgets.h"
#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "plan/zkRBPDefs.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisShape.h"
#include "kit/GisValue.h"
#include "plan/zkPlanFields.h"
#include "plan/zkPlanHooks.h"
#include "plan/zkRBPDefsPlan.h"
#include "platform/Registry.h"

#include "bench_load.h"
#include "bench_program.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

constexpr int kPolygons = 5000;

double seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Squares on a grid, ids from 1; on the client some get another name or move by a metre.
void writeLands(const QString &path, int season, bool client) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  TGIS_LayerSHP lay;
  lay.Build(path, GisNoWorld(), TGIS_ShapeType::Polygon);
  zkAddFlds(lay, FldsBetesLand);
  lay.SetCSByEPSG(3006);
  for (int i = 0; i < kPolygons; ++i) {
    const double dx = client && i % 100 == 7 ? 1 : 0;
    const double x = 500000 + (i % 50) * 50.0 + dx, y = 7000000 + (i / 50) * 50.0;
    TGIS_Shape *s = lay.CreateShape(TGIS_ShapeType::Polygon);
    s->AddPart();
    for (const TGIS_Point &p : {TGIS_Point{x, y}, TGIS_Point{x, y + 40}, TGIS_Point{x + 40, y + 40}, TGIS_Point{x + 40, y},
                                TGIS_Point{x, y}})
      s->AddPoint(p);
    s->SetField(QStringLiteral("ID"), i + 1);
    s->SetField(QStringLiteral("Namn"), client && i % 50 == 3 ? QStringLiteral("Ändrat %1").arg(i) : QStringLiteral("Land %1").arg(i));
    s->SetField(QStringLiteral("Beskr_Fri"), QStringLiteral("Beskrivning av land %1 i säsong %2").arg(i).arg(season));
    s->SetField(QStringLiteral("Datum"), QDate(2025, 6, 1));
    s->SetField(QStringLiteral("GUID"), QStringLiteral("{%1-0000-0000-0000-%2}")
                                            .arg(season, 8, 10, QLatin1Char('0'))
                                            .arg(i, 12, 10, QLatin1Char('0')));
  }
  lay.SaveAll();
}

double bareRead(const std::vector<QString> &files) {
  const auto t0 = std::chrono::steady_clock::now();
  double sum = 0;
  for (const QString &file : files) {
    GDALDataset *src = static_cast<GDALDataset *>(
        GDALOpenEx(file.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    for (auto &f : *src->GetLayer(0)) {
      for (int i = 0; i < f->GetFieldCount(); ++i) sum += f->GetFieldAsString(i)[0];
      if (const OGRGeometry *g = f->GetGeometryRef()) sum += g->toPolygon()->getExteriorRing()->getX(0);
    }
    GDALClose(src);
  }
  if (sum == 42) std::puts("");
  return seconds(t0);
}

// FNV-1a over the change list and every value the open read (a date with its instant and zone
// kind), so that a faster open or Build that changes any of them shows.
class TDigest {
public:
  void Add(const QString &s) {
    for (const QChar c : s) step(c.unicode());
    step(0xffff);
  }
  void Add(qint64 v) { Add(QString::number(v)); }
  void Add(const QVariant &v) {
    Add(qint64(v.typeId()));
    Add(GisValueAsString(v));
    if (v.typeId() == QMetaType::QDateTime) {
      Add(v.toDateTime().toMSecsSinceEpoch());
      Add(qint64(v.toDateTime().timeSpec()));
    }
  }
  void Add(TzkReplicaLayers &layers) {
    for (const auto &lay : layers)
      for (TGIS_Shape *shp : lay->Loop()) {
        Add(qint64(shp->Uid()));
        for (int i = 0; i < shp->Fields().Count(); ++i) Add(shp->GetFieldAt(i));
        Add(qint64(shp->GetNumPoints()));
      }
  }
  quint64 Value() const { return FHash; }

private:
  void step(quint16 c) { FHash = (FHash ^ c) * 0x100000001b3ull; }
  quint64 FHash = 0xcbf29ce484222325ull;
};

// The digest of this fixture's list and layers, as the program made them before the open and
// Build were made faster.
constexpr quint64 kExpectedDigest = 0x86331bd4ec2e396full;

}  // namespace

int main(int argc, char **argv) {
  TBenchProgram env(argc, argv, QStringLiteral("/server"));
  PrintBenchLoad("bench_replica_conflicts");
  zkCoreWidgetsInstall();
  zkPlanHooksInstall();
  TzkRBPDefs defs(nullptr);
  const QString home = defs.Env()->DataRoot4RBRPlanMinBy();
  const QString client = env.Data() + QStringLiteral("/klient/betesl_indeln");
  std::vector<QString> files;
  for (const auto &typ : TzkRBPDefsPlan::BetesLandsTyper().Items())
    for (const auto &at : TzkRBPDefsPlan::Arstider().Items())
      for (const QString &root : {home, client}) {
        files.push_back(TzkRBPDefsPlan::BetesLandPath(root, *typ, *at));
        writeLands(files.back(), at->Code(), root == client);
      }

  double build = 1e300, bare = 1e300;
  int n = 0;
  quint64 digest = 0;
  for (int run = 0; run < 3; ++run) {
    TzkReplicaConflicts list(home);
    TzkRBPReplicaShp log(client);
    const auto t0 = std::chrono::steady_clock::now();
    TzkReplicaConflicts::BuildLayers(client, list.LayersSrc());
    TzkReplicaConflicts::BuildLayers(home, list.LayersDst());
    n = list.Build(client, &log, zkProgress(zkDefs));
    build = std::min(build, seconds(t0));
    bare = std::min(bare, bareRead(files));
    TDigest d;
    for (int i = 0; i < list.Count(); ++i) {
      const TzkReplicaConflict *c = list.ItemsGet(i);
      d.Add(qint64(c->ConflictType()));
      d.Add(c->Layer());
      d.Add(c->Comment());
      d.Add(c->Date());
    }
    d.Add(list.LayersSrc());
    d.Add(list.LayersDst());
    digest = d.Value();
  }
  std::printf("change list of 40 files of %d polygons a side (%d changes): open + Build %.3f s, bare OGR read "
              "%.3f s, ratio %.2f; digest %016llx\n",
              kPolygons, n, build, bare, build / bare, static_cast<unsigned long long>(digest));
  if (digest != kExpectedDigest) {
    std::printf("FAIL: the change list or the values read differ from before (digest %016llx expected)\n",
                static_cast<unsigned long long>(kExpectedDigest));
    return 1;
  }
  return 0;
}
