// The plan's file check on a full home folder: Execute (reference systems, upgrade, common
// columns, packing, parents) over forty grazing-land files of 2,000 polygons each, against a bare
// OGR read and write of the same forty files (every feature read and written to a new file).
#include "core/widgets/zkCoreWidgets.h"
#include "core/zkEnvM.h"
#include "plan/zkRBPDefs.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisShape.h"
#include "plan/zkLayersCheck.h"
#include "plan/zkPlanFields.h"
#include "plan/zkPlanHooks.h"
#include "plan/zkRBPDefsPlan.h"
#include "platform/Registry.h"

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

constexpr int kPolygons = 2000;

double seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Squares of 40 m on a 50 m grid; the key areas lie inside the cores, so they get parents.
void writeLands(const QString &path, const TzkBetesLandsTyp &typ, int season) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  TGIS_LayerSHP lay;
  lay.Build(path, GisNoWorld(), TGIS_ShapeType::Polygon);
  zkAddFlds(lay, FldsBetesLand);
  lay.SetCSByEPSG(3006);
  const double inset = typ.Typ() == bltNyckel ? 10 : 0;
  for (int i = 0; i < kPolygons; ++i) {
    const double x = 500000 + (i % 50) * 50.0 + inset, y = 7000000 + (i / 50) * 50.0 + inset;
    const double d = 40 - 2 * inset;
    TGIS_Shape *s = lay.CreateShape(TGIS_ShapeType::Polygon);
    s->AddPart();
    for (const TGIS_Point &p : {TGIS_Point{x, y}, TGIS_Point{x, y + d}, TGIS_Point{x + d, y + d}, TGIS_Point{x + d, y},
                                TGIS_Point{x, y}})
      s->AddPoint(p);
    s->SetField(QStringLiteral("ID"), i + 1);
    s->SetField(QStringLiteral("Namn"), QStringLiteral("Land %1").arg(i));
    s->SetField(QStringLiteral("Beskr_Fri"), QStringLiteral("Beskrivning av land %1 i säsong %2").arg(i).arg(season));
    s->SetField(QStringLiteral("SkapadAv"), QStringLiteral("anna"));
    s->SetField(QStringLiteral("AndradAv"), QStringLiteral("anna"));
    s->SetField(QStringLiteral("GUID"), QStringLiteral("{%1-0000-0000-0000-%2}")
                                            .arg(int(typ.Typ()) * 100 + season, 8, 10, QLatin1Char('0'))
                                            .arg(i, 12, 10, QLatin1Char('0')));
  }
  lay.SaveAll();
}

// Every feature of every file read and written to a new file of its own.
double bareReadWrite(const std::vector<QString> &files, const QString &outDir) {
  const auto t0 = std::chrono::steady_clock::now();
  GDALDriver *drv = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
  int n = 0;
  for (const QString &file : files) {
    GDALDataset *src = static_cast<GDALDataset *>(
        GDALOpenEx(file.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    const QString out = QStringLiteral("%1/f%2.shp").arg(outDir).arg(n++);
    GDALDataset *dst = drv->Create(out.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
    OGRLayer *in = src->GetLayer(0);
    const char *opts[] = {"ENCODING=UTF-8", nullptr};
    OGRLayer *l = dst->CreateLayer("f", in->GetSpatialRef(), wkbPolygon, const_cast<char **>(opts));
    OGRFeatureDefn *defn = in->GetLayerDefn();
    for (int i = 0; i < defn->GetFieldCount(); ++i)
      if (l->CreateField(defn->GetFieldDefn(i)) != OGRERR_NONE) std::abort();
    for (auto &f : *in) {
      OGRFeature copy(l->GetLayerDefn());
      copy.SetFrom(f.get());
      if (l->CreateFeature(&copy) != OGRERR_NONE) std::abort();
    }
    GDALClose(dst);
    GDALClose(src);
  }
  return seconds(t0);
}

}  // namespace

int main(int argc, char **argv) {
  TBenchProgram env(argc, argv);
  zkCoreWidgetsInstall();
  zkPlanHooksInstall();
  TzkRBPDefs defs(nullptr);
  const QString home = defs.Env()->DataRoot4RBRPlanMinBy();
  std::vector<QString> files;
  for (const auto &typ : TzkRBPDefsPlan::BetesLandsTyper().Items())
    for (const auto &at : TzkRBPDefsPlan::Arstider().Items()) {
      files.push_back(TzkRBPDefsPlan::BetesLandPath(home, *typ, *at));
      writeLands(files.back(), *typ, at->Code());
    }

  // Best of three; the first check also sets the parents, the later ones find them set.
  double check = 1e300, bare = 1e300;
  for (int run = 0; run < 3; ++run) {
    TzkLayersCheck lc;
    const auto t0 = std::chrono::steady_clock::now();
    if (!lc.Execute(zkProgress(zkDefs))) {
      std::fprintf(stderr, "check failed: %s\n", lc.Log().join(QLatin1Char('\n')).toUtf8().constData());
      return 1;
    }
    check = std::min(check, seconds(t0));
    QTemporaryDir out;
    bare = std::min(bare, bareReadWrite(files, out.path()));
  }
  std::printf("layer check of 40 files of %d polygons: Execute %.3f s, bare OGR read+write %.3f s, ratio %.2f\n",
              kPolygons, check, bare, check / bare);
  return 0;
}
