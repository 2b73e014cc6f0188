// Storage benchmarks of the kit's layers, each against the bare library below it in the same run:
//  1. open a 1,000,000-point shapefile (and a 1,000,000-polygon one) with TGIS_LayerSHP against a
//     bare OGR feature loop that reads the same geometry and fields, each side timed in a fresh
//     process of this program (argv: --open-side bare|kit FILE), by turns, the best of five; with
//     python3-qgis installed, the same through QGIS (bench/peer_qgis.py --open) as the peer figure;
//     and the same for forty small shapefiles of 250 polygons (10,000 in all) and forty of 25,000,
//     written without .cpg or .prj, as an older program leaves them;
//  2. the heap a point of the opened layer holds (two fields) against a bare vector of x, y and the
//     two fields read by the same OGR loop;
//  3. insert 1,000,000 points into the SQLite layer (CreateShape + SaveAll) against writing the same
//     points to a GeoPackage through the OGR API, and against bare prepared sqlite3 inserts of the
//     same rows (feature row and R*Tree entry per row) in one transaction;
//  4. loop over the SQLite layer of 1,000,000 points (whole world, a query) against a bare sqlite3
//     select of the same rows.
#include "kit/formats/GisFormats.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/formats/GisLayerSQLite.h"
#include "kit/formats/GisOGRGeometry.h"
#include "kit/GisVirtualPath.h"
#include "peer_qgis.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>
#include <sqlite3.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

namespace {

constexpr int kPoints = 1000000;

double seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double bestOf(int runs, const std::function<void()> &f) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, seconds(t0));
  }
  return best;
}

size_t heapInUse() {
  malloc_trim(0);
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

TGIS_Point pointOf(int i) { return {600000 + (i % 1000) * 10.0, 7000000 + (i / 1000) * 10.0}; }

// count shapes from the first'th on; without a code page, neither .cpg nor a mark in the table.
void writeShapefile(const QString &path, bool polygons, int count = kPoints, int first = 0, bool codePage = true) {
  GDALDataset *ds = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile")
                        ->Create(path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
  const char *opts[] = {codePage ? "ENCODING=UTF-8" : "ENCODING=", nullptr};
  OGRLayer *l = ds->CreateLayer("p", nullptr, polygons ? wkbPolygon : wkbPoint, const_cast<char **>(opts));
  OGRFieldDefn nr("Nr", OFTInteger), namn("Namn", OFTString);
  nr.SetWidth(9);
  namn.SetWidth(20);
  if (l->CreateField(&nr) != OGRERR_NONE || l->CreateField(&namn) != OGRERR_NONE) std::abort();
  OGRFeature f(l->GetLayerDefn());
  for (int i = first; i < first + count; ++i) {
    f.SetFID(OGRNullFID);
    f.SetField(0, i);
    f.SetField(1, QStringLiteral("p%1").arg(i % 97).toUtf8().constData());
    const TGIS_Point p = pointOf(i);
    if (polygons) {
      auto *ring = new OGRLinearRing;
      for (const auto &[dx, dy] : {std::pair{0, 0}, {0, 8}, {8, 8}, {8, 0}, {0, 0}}) ring->addPoint(p.X + dx, p.Y + dy);
      auto *poly = new OGRPolygon;
      poly->addRingDirectly(ring);
      f.SetGeometryDirectly(poly);
    } else {
      f.SetGeometryDirectly(new OGRPoint(p.X, p.Y));
    }
    if (l->CreateFeature(&f) != OGRERR_NONE) std::abort();
  }
  GDALClose(ds);
}

struct BareRow {
  double x, y;
  int nr;
  QString name;
};

// The bare loop: every feature's geometry (its first point, or the sum of a ring's points) and
// both fields, the text decoded; with rows, the values are kept.
long bareOgrLoop(const QString &path, std::vector<BareRow> *rows) {
  GDALDataset *ds = static_cast<GDALDataset *>(GDALOpenEx(path.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
  double sum = 0;
  long count = 0;
  for (auto &f : *ds->GetLayer(0)) {
    const OGRGeometry *g = f->GetGeometryRef();
    double x = 0, y = 0;
    if (wkbFlatten(g->getGeometryType()) == wkbPoint) {
      x = g->toPoint()->getX();
      y = g->toPoint()->getY();
    } else {
      for (const OGRPoint &p : *g->toPolygon()->getExteriorRing()) {
        x += p.getX();
        y += p.getY();
      }
    }
    const int nr = f->GetFieldAsInteger(0);
    QString name = QString::fromUtf8(f->GetFieldAsString(1));
    sum += x + y + nr;
    count += name.isEmpty() ? 0 : 1;
    if (rows) rows->push_back({x, y, nr, std::move(name)});
  }
  GDALClose(ds);
  if (sum < 0) std::puts("");
  return count;
}

// One side of the open figure, once, in this process: prints the seconds and the shape count. A
// folder's shapefiles are opened one after the other, each layer kept open, as a project does.
int openSide(const QString &side, const QString &path) {
  if (side != QLatin1String("bare") && side != QLatin1String("kit")) {
    std::fprintf(stderr, "unknown side %s\n", side.toUtf8().constData());
    return 2;
  }
  QStringList files{path};
  if (QFileInfo(path).isDir()) {
    files.clear();
    for (const QString &n : QDir(path).entryList({QStringLiteral("*.shp")}, QDir::Files, QDir::Name)) files << QDir(path).filePath(n);
  }
  long long count = 0;
  std::vector<std::unique_ptr<TGIS_LayerSHP>> layers;
  const auto t0 = std::chrono::steady_clock::now();
  for (const QString &file : files) {
    if (side == QLatin1String("bare")) {
      count += bareOgrLoop(file, nullptr);
    } else {
      auto &lay = *layers.emplace_back(std::make_unique<TGIS_LayerSHP>());
      lay.SetPath(file);
      lay.Open();
      count += lay.GetLastUid();
    }
  }
  std::printf("%.6f %lld\n", seconds(t0), count);
  return 0;
}

// A side run in a fresh process of this program, so that neither meets the other's warm heap,
// caches or loaded code: its seconds and shape count.
double openInChild(const char *side, const QString &path, long long &count, const QString &python = {}) {
  QProcess child;
  if (python.isEmpty()) {
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--open-side"), QString::fromLatin1(side), path});
  } else {
    child.start(python, {QStringLiteral(PEER_QGIS_SCRIPT), QStringLiteral("--open"), path});
  }
  if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
    std::fprintf(stderr, "the %s side of the open figure failed%s\n", side, child.readAllStandardError().constData());
    std::exit(1);
  }
  const QList<QByteArray> out = child.readAllStandardOutput().trimmed().split(' ');
  count = out.size() == 2 ? out[1].toLongLong() : -1;
  return out.value(0).toDouble();
}

void openFigure(const char *what, const QString &path, const QString &python, int shapes = kPoints) {
  long long bareCount = 0, kitCount = 0, peerCount = 0;
  // By turns, each starting every other run, the best of each: both meet the same machine.
  double bare = 1e300, kit = 1e300, peer = 1e300;
  const char *const order[2][2] = {{"bare", "kit"}, {"kit", "bare"}};
  for (int run = 0; run < 5; ++run) {
    for (const char *side : order[run % 2]) {
      const bool isBare = qstrcmp(side, "bare") == 0;
      double &best = isBare ? bare : kit;
      best = std::min(best, openInChild(side, path, isBare ? bareCount : kitCount));
    }
    if (!python.isEmpty()) peer = std::min(peer, openInChild("peer", path, peerCount, python));
  }
  std::printf("open %d %s, each side in a fresh process: TGIS_LayerSHP %.4f s, bare OGR loop %.4f s, "
              "ratio %.2f (%lld / %lld shapes)\n",
              shapes, what, kit, bare, kit / bare, bareCount, kitCount);
  if (!python.isEmpty())
    std::printf("open %d %s, peer: QGIS (python3-qgis) layer and feature loop %.4f s; TGIS_LayerSHP/peer "
                "%.2f, bare/peer %.2f (%lld features)\n",
                shapes, what, peer, kit / peer, bare / peer, peerCount);
}

void heapFigure(const QString &path) {
  size_t before = heapInUse();
  double bareBytes = 0, kitBytes = 0;
  {
    std::vector<BareRow> rows;
    rows.reserve(kPoints);
    bareOgrLoop(path, &rows);
    bareBytes = double(heapInUse() - before) / kPoints;
  }
  before = heapInUse();
  double loopedBytes = 0;
  {
    TGIS_LayerSHP lay;
    lay.SetPath(path);
    lay.Open();
    kitBytes = double(heapInUse() - before) / kPoints;
    // A loop over every shape gives each its shape object, which the layer keeps.
    long n = 0;
    for (TGIS_Shape *s : lay.Loop()) n += s->Uid() > 0;
    loopedBytes = double(heapInUse() - before) / kPoints;
    if (n != kPoints) std::abort();
  }
  std::printf("heap held per point with two fields: TGIS_LayerSHP %.0f bytes (%.0f once a loop has visited every "
              "shape), bare vector of x, y and the fields %.0f bytes, ratio %.2f\n",
              kitBytes, loopedBytes, bareBytes, kitBytes / bareBytes);
}

QByteArray nameOf(int i) { return QStringLiteral("p%1").arg(i % 97).toUtf8(); }

double bareSqliteInsert(const QString &file) {
  sqlite3 *db = nullptr;
  sqlite3_open(QFile::encodeName(file).constData(), &db);
  const auto t0 = std::chrono::steady_clock::now();
  sqlite3_exec(db,
               "CREATE TABLE p_FEA (GIS_UID INTEGER PRIMARY KEY, GIS_GEOMETRY BLOB, GIS_XMIN REAL, GIS_YMIN REAL, "
               "GIS_XMAX REAL, GIS_YMAX REAL, Nr INTEGER(9), Namn VARCHAR(20));"
               "CREATE VIRTUAL TABLE p_FEA_RTREE USING rtree(id, xmin, xmax, ymin, ymax);",
               nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt *ins = nullptr, *idx = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO p_FEA VALUES (?, ?, ?, ?, ?, ?, ?, ?)", -1, &ins, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO p_FEA_RTREE VALUES (?, ?, ?, ?, ?)", -1, &idx, nullptr);
  TGIS_Shape s(TGIS_ShapeType::Point);
  for (int i = 0; i < kPoints; ++i) {
    const TGIS_Point p = pointOf(i);
    s.Reset();
    s.AddPoint(p);
    const QByteArray wkb = GisShapeToWKB(s);
    const QByteArray name = nameOf(i);
    sqlite3_reset(ins);
    sqlite3_bind_int64(ins, 1, i + 1);
    sqlite3_bind_blob(ins, 2, wkb.constData(), int(wkb.size()), SQLITE_TRANSIENT);
    for (int k = 0; k < 4; ++k) sqlite3_bind_double(ins, 3 + k, k % 2 ? p.Y : p.X);
    sqlite3_bind_int(ins, 7, i);
    sqlite3_bind_text(ins, 8, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    sqlite3_step(ins);
    sqlite3_reset(idx);
    sqlite3_bind_int64(idx, 1, i + 1);
    sqlite3_bind_double(idx, 2, p.X);
    sqlite3_bind_double(idx, 3, p.X);
    sqlite3_bind_double(idx, 4, p.Y);
    sqlite3_bind_double(idx, 5, p.Y);
    sqlite3_step(idx);
  }
  sqlite3_finalize(ins);
  sqlite3_finalize(idx);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return seconds(t0);
}

double gpkgInsert(const QString &file) {
  const auto t0 = std::chrono::steady_clock::now();
  GDALDataset *ds = GetGDALDriverManager()->GetDriverByName("GPKG")
                        ->Create(file.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
  OGRLayer *l = ds->CreateLayer("p", nullptr, wkbPoint, nullptr);
  OGRFieldDefn nr("Nr", OFTInteger), namn("Namn", OFTString);
  nr.SetWidth(9);
  namn.SetWidth(20);
  if (l->CreateField(&nr) != OGRERR_NONE || l->CreateField(&namn) != OGRERR_NONE) std::abort();
  if (ds->StartTransaction() != OGRERR_NONE) std::abort();
  OGRFeature f(l->GetLayerDefn());
  for (int i = 0; i < kPoints; ++i) {
    const TGIS_Point p = pointOf(i);
    f.SetFID(OGRNullFID);
    f.SetField(0, i);
    f.SetField(1, nameOf(i).constData());
    f.SetGeometryDirectly(new OGRPoint(p.X, p.Y));
    if (l->CreateFeature(&f) != OGRERR_NONE) std::abort();
  }
  if (ds->CommitTransaction() != OGRERR_NONE) std::abort();
  GDALClose(ds);
  return seconds(t0);
}

double layerSqliteInsert(const QString &file) {
  const auto t0 = std::chrono::steady_clock::now();
  TGIS_LayerSQLite lay;
  lay.SetSQLParameter("Layer", "p");
  lay.SetSQLParameter("Sqlite", file);
  lay.Build(file, GisNoWorld(), TGIS_ShapeType::Point);
  lay.AddField("Nr", TGIS_FieldType::Number, 9);
  lay.AddField("Namn", TGIS_FieldType::String, 20);
  lay.SaveAll();
  for (int i = 0; i < kPoints; ++i) {
    TGIS_Shape *s = lay.CreateShape();
    s->AddPoint(pointOf(i));
    s->SetField("Nr", i);
    s->SetField("Namn", QString::fromUtf8(nameOf(i)));
  }
  lay.SaveAll();
  return seconds(t0);
}

const char *kQuery = "Nr >= 250000 and Nr < 750000";

long layerSqliteLoop(const QString &file) {
  TGIS_LayerSQLite lay;
  lay.SetSQLParameter("Layer", "p");
  lay.SetSQLParameter("Sqlite", file);
  lay.Open();
  long n = 0;
  double sum = 0;
  for (TGIS_Shape *s : lay.Loop(GisWholeWorld(), kQuery)) {
    sum += s->GetFirstPoint().X;
    ++n;
  }
  if (sum < 0) std::puts("");
  return n;
}

long bareSqliteLoop(const QString &file) {
  sqlite3 *db = nullptr;
  sqlite3_open(QFile::encodeName(file).constData(), &db);
  sqlite3_stmt *st = nullptr;
  sqlite3_prepare_v2(db, "SELECT GIS_UID, GIS_GEOMETRY, Nr, Namn FROM p_FEA WHERE Nr >= 250000 AND Nr < 750000 ORDER BY GIS_UID",
                     -1, &st, nullptr);
  long n = 0;
  double sum = 0;
  TGIS_Shape s(TGIS_ShapeType::Point);
  while (sqlite3_step(st) == SQLITE_ROW) {
    s.Reset();
    GisWKBToShape(QByteArray::fromRawData(static_cast<const char *>(sqlite3_column_blob(st, 1)), sqlite3_column_bytes(st, 1)), s);
    const QString name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 3)), sqlite3_column_bytes(st, 3));
    sum += s.GetFirstPoint().X + sqlite3_column_int64(st, 2) + double(name.size());
    ++n;
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  if (sum < 0) std::puts("");
  return n;
}

} // namespace

int main(int argc, char **argv) {
  GisRegisterKitFormats();
  QCoreApplication app(argc, argv);
  // Each side's one-time registration of GDAL's drivers before any timing: the kit's is made on
  // its first layer otherwise.
  GDALAllRegister();
  GisGdalRegister();
  if (argc == 4 && qstrcmp(argv[1], "--open-side") == 0) return openSide(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
  QTemporaryDir dir;
  const QString points = dir.filePath("p.shp"), polygons = dir.filePath("a.shp");
  writeShapefile(points, false);
  writeShapefile(polygons, true);

  const QString python = peerPython();
  if (python.isEmpty()) std::printf("peer figure (QGIS) skipped: python3-qgis is not installed\n");
  openFigure("points in one shapefile", points, python);
  openFigure("polygons in one shapefile", polygons, python);
  QStringList smallFolders;
  for (const int each : {250, 25000}) {
    smallFolders << dir.filePath(QStringLiteral("small%1").arg(each));
    QDir().mkpath(smallFolders.back());
    for (int k = 0; k < 40; ++k)
      writeShapefile(QDir(smallFolders.back()).filePath(QStringLiteral("layer%1.shp").arg(k, 2, 10, QChar(u'0'))), true, each,
                     k * each, false);
  }
  // A folder changed a moment ago is read again for each layer (the kit cannot yet tell a later
  // change from it); a user's data folders have long settled.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  for (const QString &folder : smallFolders)   // the peer opens one file only
    openFigure("polygons in 40 shapefiles without .cpg or .prj", folder, {}, folder.endsWith(QLatin1String("250")) ? 10000 : 1000000);
  heapFigure(points);

  const double gpkg = gpkgInsert(dir.filePath("ogr.gpkg"));
  const double bareIns = bareSqliteInsert(dir.filePath("bare.sqlite"));
  const QString kitFile = dir.filePath("kit.sqlite");
  const double kitIns = layerSqliteInsert(kitFile);
  std::printf("insert %d points into SQLite: TGIS_LayerSQLite %.3f s, GeoPackage through the OGR API %.3f s, ratio %.2f; "
              "bare prepared inserts with an R*Tree entry per row %.3f s\n",
              kPoints, kitIns, gpkg, kitIns / gpkg, bareIns);

  long kitRows = 0, bareRows = 0;
  const double bareLoop = bestOf(3, [&] { bareRows = bareSqliteLoop(kitFile); });
  const double kitLoop = bestOf(3, [&] { kitRows = layerSqliteLoop(kitFile); });
  std::printf("open and loop the SQLite layer of %d points with \"%s\": TGIS_LayerSQLite %.3f s, bare sqlite3 select "
              "%.3f s, ratio %.2f (%ld / %ld rows)\n",
              kPoints, kQuery, kitLoop, bareLoop, kitLoop / bareLoop, kitRows, bareRows);
  return 0;
}
