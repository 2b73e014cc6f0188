// Copying what touches a sameby's area: the clip window's copy of 100,000 points (read, tested
// against the sameby's polygon, written with their fields) against a bare OGR read with a spatial
// filter, GEOS prepared intersects and an OGR write of the same hits.
#include "core/widgets/zkCoreWidgets.h"
#include "plan/zkRBPDefs.h"
#include "kit/GisGeos.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisShape.h"
#include "plan/widgets/FClipBySameBy.h"
#include "plan/zkPlanHooks.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkSameByar.h"
#include "platform/Registry.h"

#include "bench_program.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QTemporaryDir>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

// The points span about 40 × 25 km, so the area below, at most 11 km from its centre, lies wholly
// inside them.
constexpr int kCols = 400, kRows = 250;  // 100,000 points, 100 m apart
constexpr double kX0 = 480000, kY0 = 6990000, kStep = 100;
constexpr int kVertices = 2000;

double seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A wavy area of about 10 km radius in the middle of the points.
std::vector<TGIS_Point> blob() {
  std::vector<TGIS_Point> pts;
  const double cx = kX0 + kCols * kStep / 2, cy = kY0 + kRows * kStep / 2;
  // The loop runs one step past the last vertex, and the modulo brings it back to angle 0, so the
  // ring closes on exactly the same coordinates: 2,001 points for 2,000 vertices. The negative
  // angle makes the ring clockwise, the order shapefiles use for outer rings. The radius swings
  // between 9 and 11 km.
  for (int k = 0; k <= kVertices; ++k) {
    const double a = -2 * M_PI * (k % kVertices) / kVertices;
    const double r = 10000 * (1 + 0.1 * std::sin(17 * a));
    pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return pts;
}

void writeBoundary(const QString &path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  TGIS_LayerSHP lay;
  lay.Build(path, GisNoWorld(), TGIS_ShapeType::Polygon);
  lay.SetCSByEPSG(3006);
  lay.AddField(QStringLiteral("Sameby_Id"), TGIS_FieldType::Number, 6);
  lay.AddField(QStringLiteral("Namn"), TGIS_FieldType::String, 60);
  TGIS_Shape *s = lay.CreateShape(TGIS_ShapeType::Polygon);
  s->AddPart();
  for (const TGIS_Point &p : blob()) s->AddPoint(p);
  s->SetField(QStringLiteral("Sameby_Id"), 105);
  s->SetField(QStringLiteral("Namn"), QStringLiteral("Gabna"));
  lay.SaveAll();
}

void writePoints(const QString &path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  TGIS_LayerSHP lay;
  lay.Build(path, GisNoWorld(), TGIS_ShapeType::Point);
  lay.SetCSByEPSG(3006);
  lay.AddField(QStringLiteral("Nr"), TGIS_FieldType::Number, 8);
  lay.AddField(QStringLiteral("Namn"), TGIS_FieldType::String, 20);
  for (int i = 0; i < kCols * kRows; ++i) {
    TGIS_Shape *s = lay.CreateShape(TGIS_ShapeType::Point);
    s->AddPart();
    // Points are laid row by row, and the integer division picks the row: i = 401 gives column 1,
    // row 1, at (480100, 6990100).
    s->AddPoint(TGIS_Point{kX0 + (i % kCols) * kStep, kY0 + (i / kCols) * kStep});
    s->SetField(QStringLiteral("Nr"), i);
    s->SetField(QStringLiteral("Namn"), QStringLiteral("p%1").arg(i));
  }
  lay.SaveAll();
}

// The same copy with the bare libraries: OGR's spatial filter on the area's envelope, GEOS prepared
// intersects, every hit written whole with its fields.
int bareCopy(const QString &src, const QString &dst, const TGIS_Shape &area) {
  using namespace gisgeos;
  GEOSContextHandle_t h = Handle();
  Geom g = ToGeos(area);
  // The prepared geometry refers to g without copying it, so g must live until prep is destroyed
  // at the end of the function.
  const GEOSPreparedGeometry *prep = GEOSPrepare_r(h, g.get());
  const TGIS_Extent e = area.Extent();
  GDALDataset *in = static_cast<GDALDataset *>(GDALOpenEx(src.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
  GDALDriver *drv = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
  // Zero width, height and bands with an unknown type is how GDAL creates a dataset that holds
  // only vector layers.
  GDALDataset *out = drv->Create(dst.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
  OGRLayer *li = in->GetLayer(0);
  const char *opts[] = {"ENCODING=UTF-8", nullptr};
  OGRLayer *lo = out->CreateLayer("out", li->GetSpatialRef(), wkbPoint, const_cast<char **>(opts));
  OGRFeatureDefn *defn = li->GetLayerDefn();
  // The fields must exist before the first feature is written, because SetFrom fills the copy by
  // matching the source's fields to them. A failure aborts, so an incomplete copy is never timed.
  for (int i = 0; i < defn->GetFieldCount(); ++i)
    if (lo->CreateField(defn->GetFieldDefn(i)) != OGRERR_NONE) std::abort();
  // The rectangle leaves roughly half of the points, those in the area's envelope of about 22 × 22
  // km. The prepared test below settles which of them really touch the area.
  li->SetSpatialFilterRect(e.XMin, e.YMin, e.XMax, e.YMax);
  int copied = 0;
  for (auto &f : *li) {
    // The geometry is used without a null check: this relies on writePoints giving every row a
    // point.
    const OGRPoint *p = f->GetGeometryRef()->toPoint();
    GEOSGeometry *pt = GEOSGeom_createPointFromXY_r(h, p->getX(), p->getY());
    // GEOS answers 1 for a hit, 0 for a miss and 2 for an error, so the comparison with 1 keeps an
    // error from passing as a hit.
    if (GEOSPreparedIntersects_r(h, prep, pt) == 1) {
      OGRFeature copy(lo->GetLayerDefn());
      copy.SetFrom(f.get());
      if (lo->CreateFeature(&copy) != OGRERR_NONE) std::abort();
      ++copied;
    }
    GEOSGeom_destroy_r(h, pt);
  }
  // Closing the output flushes what is still buffered, so the whole write falls within the time
  // main measures.
  GDALClose(out);
  GDALClose(in);
  GEOSPreparedGeom_destroy_r(h, prep);
  return copied;
}

}  // namespace

int main(int argc, char **argv) {
  TBenchProgram env(argc, argv);
  // The boundary has to be on disk before the sameby is looked up below, since the run stops when
  // no polygon is found for it.
  writeBoundary(env.Data() + QStringLiteral("/vAzaVeza/LstGIS.1/sameby.shp"));
  const QString src = env.Data() + QStringLiteral("/src/points.shp");
  writePoints(src);
  zkCoreWidgetsInstall();
  zkPlanHooksInstall();
  TzkRBPDefs defs(nullptr);
  defs.SetRefSysEPSG(3006);
  const TzkSameBy *by = TzkRBPDefsPlan::SameByar().Find("PE");
  if (!by || !by->UId()) {
    std::fprintf(stderr, "no sameby polygon\n");
    return 1;
  }
  // The bare copy tests against the polygon the plan itself holds for this sameby, so both sides
  // are given the same area.
  const TGIS_Shape *area = TzkRBPDefsPlan::SameByar().LayerPoly()->GetShape(by->UId());

  double kit = 1e300, bare = 1e300;
  int kitCopied = 0, bareCopied = 0;
  // The best of three runs counts for each side, which damps disturbance from other processes and
  // a cold file cache.
  for (int run = 0; run < 3; ++run) {
    // A fresh folder for each run means no copy meets an earlier output. It is declared before the
    // window and the layer, so it is removed after both are gone.
    QTemporaryDir out;
    TfrmClipBySameBy frm;
    frm.lbSrc->addItem(src);
    frm.SetDstPath(out.path() + QStringLiteral("/ut.shp"));
    for (int i = 0; i < frm.lbSameByar->count(); ++i)
      if (frm.lbSameByar->item(i)->text().endsWith(QStringLiteral("(PE)"))) frm.lbSameByar->item(i)->setSelected(true);
    // Setting up the window and checking its input happen before the clock starts, so only the
    // copy itself is timed.
    if (!frm.InputCheck()) return 1;
    auto t0 = std::chrono::steady_clock::now();
    if (!frm.CopyBySameBy(*by)) return 1;
    kit = std::min(kit, seconds(t0));
    TGIS_LayerSHP copied;
    // The window was given "ut.shp", but its copy is read back with the sameby's code in front.
    // The count is made after the kit's time is taken.
    copied.SetPath(out.path() + QStringLiteral("/PE ut.shp"));
    copied.Open();
    kitCopied = 0;
    for (TGIS_Shape *s : copied.Loop()) kitCopied += s ? 1 : 0;
    t0 = std::chrono::steady_clock::now();
    bareCopied = bareCopy(src, out.path() + QStringLiteral("/bare.shp"), *area);
    bare = std::min(bare, seconds(t0));
  }
  std::printf("clip copy of %d points: kit %.3f s (%d copied), bare OGR + GEOS prepared intersects %.3f s (%d copied), ratio %.2f\n",
              kCols * kRows, kit, kitCopied, bare, bareCopied, kit / bare);
  // The exit code depends only on both sides copying the same number of points, not on the speed.
  return kitCopied == bareCopied ? 0 : 1;
}
