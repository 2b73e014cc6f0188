// A collar vendor's text export of 1,000,000 fixes of 20 collars ("Followit geo", WGS 84) read,
// recognised, converted and saved as one SWEREF 99 TM point shapefile per collar with the position
// record, against a bare OGR CSV read, PROJ transformation and OGR shapefile write of the same
// record; prints the times and their ratio. Everything is built in a temporary folder.
#include "bench_load.h"
#include "bench_program.h"

#include "collars/zkFITPos.h"
#include "core/widgets/zkCoreWidgets.h"
#include "plan/zkRBPDefs.h"
#include "core/zkROI.h"
#include "plan/zkPlanHooks.h"

#include <QDir>
#include <QFile>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>
#include <proj.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>

namespace {

constexpr int kRows = 1000000;
constexpr int kCollars = 20;

template <typename F> double seconds(F &&f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void writeExport(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return;
  f.write("Name;Serial no;Event Date;Lat;Lng;TTF;Sats;Alt;HDOP;Battery;Temp\n");
  const QDateTime t0(QDate(2021, 1, 1), QTime(0, 0));
  QByteArray block;
  for (int i = 0; i < kRows; ++i) {
    const int c = i % kCollars, h = i / kCollars;
    block += QStringLiteral("Ren%1;S%1;%2;%3;%4;30;7;450;1.5;3.6;-5\n")
                 .arg(c)
                 .arg(t0.addSecs(qint64(h) * 600).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
                 .arg(65.0 + c * 0.05 + (h % 1000) * 1e-4, 0, 'f', 6)
                 .arg(17.0 + c * 0.05 + (h / 1000) * 1e-4, 0, 'f', 6)
                 .toLatin1();
    if (block.size() > (1 << 20)) {
      f.write(block);
      block.clear();
    }
  }
  f.write(block);
}

double kitRun(const QString &csv, const QString &outDir) {
  return seconds([&] {
    TzkFITPosM items;
    items.SetAssumeSwedish(true);
    if (items.BuildCSV(csv) != kRows) std::fprintf(stderr, "read %d fixes\n", items.Count());
    const QStringList names = items.Names();
    for (const QString &name : names) {
      items.SetName(name);
      if (!items.Save(QDir(outDir).filePath(items.OutputFileName()), false)) std::fprintf(stderr, "save failed\n");
    }
  });
}

// OGR reads the rows, PROJ transforms them, OGR writes one shapefile per collar.
double bareRun(const QString &csv, const QString &outDir) {
  return seconds([&] {
    const QByteArray name = csv.toUtf8();
    // The driver finds the semicolons itself; it has no open option for them.
    GDALDataset *src = static_cast<GDALDataset *>(GDALOpenEx(name.constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    if (!src) return;
    PJ_CONTEXT *ctx = proj_context_create();
    PJ *pj = proj_create_crs_to_crs(ctx, "EPSG:4326", "EPSG:3006", nullptr);
    PJ *norm = proj_normalize_for_visualization(ctx, pj);
    GDALDriver *drv = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
    OGRSpatialReference srs;
    srs.importFromEPSG(3006);
    std::map<std::string, std::pair<GDALDataset *, OGRLayer *>> outs;
    OGRLayer *in = src->GetLayer(0);
    for (auto &feat : *in) {
      const std::string collar = feat->GetFieldAsString(0);
      auto &o = outs[collar];
      if (!o.first) {
        const QByteArray path = QDir(outDir).filePath(QString::fromStdString(collar) + ".shp").toUtf8();
        o.first = drv->Create(path.constData(), 0, 0, 0, GDT_Unknown, nullptr);
        o.second = o.first->CreateLayer("pos", &srs, wkbPoint, nullptr);
        // The program's point record: names, kinds and widths as it declares them.
        const struct {
          const char *name;
          OGRFieldType type;
          int width;
        } fields[] = {{"Namn", OFTString, 24},      {"RenId", OFTString, 24},     {"TimeStamp", OFTString, 24},
                      {"SamebyId", OFTString, 12},  {"Arstid", OFTInteger, 4},    {"Status", OFTInteger, 6},
                      {"Bete", OFTInteger, 6},      {"Kommentar", OFTString, 240}, {"Altitud", OFTInteger, 6},
                      {"Satelliter", OFTInteger, 3}, {"HDOP", OFTInteger, 3},      {"TEMP", OFTInteger, 3},
                      {"CMPCreated", OFTString, 24}, {"SentTime", OFTString, 24}};
        for (const auto &f : fields) {
          OGRFieldDefn d(f.name, f.type);
          d.SetWidth(f.width);
          o.second->CreateField(&d);
        }
      }
      PJ_COORD c = proj_coord(feat->GetFieldAsDouble(4), feat->GetFieldAsDouble(3), 0, 0);
      c = proj_trans(norm, PJ_FWD, c);
      OGRFeature out(o.second->GetLayerDefn());
      // The same values as the program's: the serial number and the extra values in the comment,
      // the sameby's id, and 0 for what a vendor does not give.
      const int hdop = int(std::nearbyint(feat->GetFieldAsDouble(8)));
      std::string comment = feat->GetFieldAsString(1);
      if (hdop > 0) comment.append(" HDOP=").append(feat->GetFieldAsString(8));
      comment.append(" TTF=").append(feat->GetFieldAsString(5)).append(" Sats=").append(feat->GetFieldAsString(6));
      comment.append(" Battery=").append(feat->GetFieldAsString(9));
      out.SetField(0, collar.c_str());
      out.SetField(2, feat->GetFieldAsString(2));
      out.SetField(3, "2581");
      for (const int i : {4, 5, 6, 9}) out.SetField(i, 0);
      out.SetField(7, comment.c_str());
      out.SetField(8, feat->GetFieldAsInteger(7));
      out.SetField(10, hdop);
      out.SetField(11, feat->GetFieldAsInteger(10));
      OGRPoint pt(c.xy.x, c.xy.y);
      out.SetGeometry(&pt);
      if (o.second->CreateFeature(&out) != OGRERR_NONE) std::fprintf(stderr, "write failed\n");
    }
    for (auto &[k, o] : outs) GDALClose(o.first);
    proj_destroy(norm);
    proj_destroy(pj);
    proj_context_destroy(ctx);
    GDALClose(src);
  });
}

// FNV-1a over the bytes of every file of a folder, by name; the date of a DBF's last update
// (bytes 1 to 3) is left out, so that runs of different days agree.
quint64 folderHash(const QString &dir) {
  quint64 h = 1469598103934665603ull;
  const QStringList names = QDir(dir).entryList(QDir::Files, QDir::Name);
  for (const QString &name : names) {
    QFile f(QDir(dir).filePath(name));
    if (!f.open(QIODevice::ReadOnly)) continue;
    QByteArray bytes = f.readAll();
    if (name.endsWith(QLatin1String(".dbf")) && bytes.size() > 4) bytes[1] = bytes[2] = bytes[3] = 0;
    for (const char c : name.toUtf8() + bytes) h = (h ^ quint8(c)) * 1099511628211ull;
  }
  return h;
}

// The fixes of every shapefile of a folder by collar: every value of the record and the point, in
// file order.
using TFixes = std::map<std::string, std::vector<std::pair<std::string, OGRRawPoint>>>;
TFixes readFixes(const QString &dir) {
  TFixes out;
  for (const QString &name : QDir(dir).entryList({QStringLiteral("*.shp")}, QDir::Files, QDir::Name)) {
    GDALDataset *ds = static_cast<GDALDataset *>(
        GDALOpenEx(QDir(dir).filePath(name).toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    if (!ds) continue;
    for (auto &feat : *ds->GetLayer(0)) {
      const OGRPoint *pt = feat->GetGeometryRef() ? feat->GetGeometryRef()->toPoint() : nullptr;
      std::string record;
      for (int i = 0; i < feat->GetFieldCount(); ++i)
        record.append(feat->GetFieldDefnRef(i)->GetNameRef()).append("=").append(feat->GetFieldAsString(i)).append(";");
      out[feat->GetFieldAsString("Namn")].push_back({record, pt ? OGRRawPoint(pt->getX(), pt->getY()) : OGRRawPoint()});
    }
    GDALClose(ds);
  }
  return out;
}

// The program's fixes are the bare side's: the same collars, records and order, each point within a
// metre (the program converts through RT 90 with its own formulas, the bare side with PROJ); the
// largest distance goes to rMax.
bool sameFixes(const QString &kitDir, const QString &bareDir, double &rMax) {
  const TFixes kit = readFixes(kitDir), bare = readFixes(bareDir);
  rMax = 0;
  if (kit.size() != bare.size()) return false;
  for (auto k = kit.begin(), b = bare.begin(); k != kit.end(); ++k, ++b) {
    if (k->first != b->first || k->second.size() != b->second.size()) return false;
    for (size_t i = 0; i < k->second.size(); ++i) {
      const auto &p = k->second[i], &q = b->second[i];
      if (p.first != q.first) {
        std::fprintf(stderr, "fix %zu of %s differs:\n  %s\n  %s\n", i, k->first.c_str(), p.first.c_str(), q.first.c_str());
        return false;
      }
      rMax = std::max(rMax, std::hypot(p.second.x - q.second.x, p.second.y - q.second.y));
    }
  }
  return rMax <= 1.0;
}

}  // namespace

int main(int argc, char **argv) {
  TBenchProgram env(argc, argv);
  PrintBenchLoad("bench_vendor_csv");
  zkCoreWidgetsInstall();
  zkPlanHooksInstall();
  TzkRBPDefs defs(nullptr);
  defs.HomeROI()->SetExtId(QStringLiteral("2581"));
  defs.SetRefSysEPSG(3006);
  const QString csv = env.Data() + QStringLiteral("/export.csv");
  writeExport(csv);
  double kit = 1e300, bare = 1e300;
  for (int run = 0; run < 2; ++run) {
    const QString kitDir = env.Data() + QStringLiteral("/kit%1").arg(run), bareDir = env.Data() + QStringLiteral("/bare%1").arg(run);
    QDir().mkpath(kitDir);
    QDir().mkpath(bareDir);
    kit = std::min(kit, kitRun(csv, kitDir));
    bare = std::min(bare, bareRun(csv, bareDir));
  }
  std::printf("vendor export of %d fixes, %d collars: read, convert and save %.2f s; bare OGR + PROJ + OGR %.2f s; ratio %.2f\n",
              kRows, kCollars, kit, bare, kit / bare);
  const QString kit0 = env.Data() + QStringLiteral("/kit0"), kit1 = env.Data() + QStringLiteral("/kit1");
  const quint64 hash = folderHash(kit0);
  double dMax = 0;
  const bool same = hash == folderHash(kit1) && sameFixes(kit0, env.Data() + QStringLiteral("/bare0"), dMax);
  std::printf("output files %016llx; fixes as the bare side's: %s (points apart at most %.3f m)\n",
              static_cast<unsigned long long>(hash), same ? "yes" : "NO", dMax);
  return same ? 0 : 1;
}
