// Storage benchmarks of the kit's layers, each against the bare library below it:
//  1. open a 1,000,000-point shapefile with TGIS_LayerSHP against a bare OGR feature loop that
//     reads the same geometry and fields;
//  2. insert 1,000,000 points into the SQLite layer (CreateShape + SaveAll) against bare prepared
//     sqlite3 inserts of the same rows (feature row and R*Tree entry) in one transaction.
#include "kit/GisLayerSHP.h"
#include "kit/GisLayerSQLite.h"
#include "kit/GisOGRGeometry.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

constexpr int kPoints = 1000000;

double seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void writeShapefile(const QString &path) {
  GDALDataset *ds = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile")
                        ->Create(path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
  const char *opts[] = {"ENCODING=UTF-8", nullptr};
  OGRLayer *l = ds->CreateLayer("p", nullptr, wkbPoint, const_cast<char **>(opts));
  OGRFieldDefn nr("Nr", OFTInteger), namn("Namn", OFTString);
  nr.SetWidth(9);
  namn.SetWidth(20);
  if (l->CreateField(&nr) != OGRERR_NONE || l->CreateField(&namn) != OGRERR_NONE) std::abort();
  OGRFeature f(l->GetLayerDefn());
  for (int i = 0; i < kPoints; ++i) {
    f.SetFID(OGRNullFID);
    f.SetField(0, i);
    f.SetField(1, QStringLiteral("p%1").arg(i % 97).toUtf8().constData());
    f.SetGeometryDirectly(new OGRPoint(600000 + (i % 1000) * 10.0, 7000000 + (i / 1000) * 10.0));
    if (l->CreateFeature(&f) != OGRERR_NONE) std::abort();
  }
  GDALClose(ds);
}

double bareOgrLoop(const QString &path, long &count) {
  const auto t0 = std::chrono::steady_clock::now();
  GDALDataset *ds = static_cast<GDALDataset *>(GDALOpenEx(path.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
  double sum = 0;
  count = 0;
  for (auto &f : *ds->GetLayer(0)) {
    const OGRPoint *p = f->GetGeometryRef()->toPoint();
    sum += p->getX() + p->getY() + f->GetFieldAsInteger(0);
    const QString name = QString::fromUtf8(f->GetFieldAsString(1));
    count += name.isEmpty() ? 0 : 1;
  }
  GDALClose(ds);
  const double t = seconds(t0);
  if (sum < 0) std::puts("");
  return t;
}

double bareSqliteInsert(const QString &file) {
  sqlite3 *db = nullptr;
  sqlite3_open(QFile::encodeName(file).constData(), &db);
  sqlite3_exec(db,
               "CREATE TABLE p_FEA (GIS_UID INTEGER PRIMARY KEY, GIS_GEOMETRY BLOB, GIS_XMIN REAL, GIS_YMIN REAL, "
               "GIS_XMAX REAL, GIS_YMAX REAL, Nr INTEGER(9), Namn VARCHAR(20));"
               "CREATE VIRTUAL TABLE p_FEA_RTREE USING rtree(id, xmin, xmax, ymin, ymax);",
               nullptr, nullptr, nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt *ins = nullptr, *idx = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO p_FEA VALUES (?, ?, ?, ?, ?, ?, ?, ?)", -1, &ins, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO p_FEA_RTREE VALUES (?, ?, ?, ?, ?)", -1, &idx, nullptr);
  TGIS_Shape s(TGIS_ShapeType::Point);
  for (int i = 0; i < kPoints; ++i) {
    const double x = 600000 + (i % 1000) * 10.0, y = 7000000 + (i / 1000) * 10.0;
    s.Reset();
    s.AddPoint(TGIS_Point{x, y});
    const QByteArray wkb = GisShapeToWKB(s);
    const QByteArray name = QStringLiteral("p%1").arg(i % 97).toUtf8();
    sqlite3_reset(ins);
    sqlite3_bind_int64(ins, 1, i + 1);
    sqlite3_bind_blob(ins, 2, wkb.constData(), int(wkb.size()), SQLITE_TRANSIENT);
    for (int k = 0; k < 4; ++k) sqlite3_bind_double(ins, 3 + k, k % 2 ? y : x);
    sqlite3_bind_int(ins, 7, i);
    sqlite3_bind_text(ins, 8, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    sqlite3_step(ins);
    sqlite3_reset(idx);
    sqlite3_bind_int64(idx, 1, i + 1);
    sqlite3_bind_double(idx, 2, x);
    sqlite3_bind_double(idx, 3, x);
    sqlite3_bind_double(idx, 4, y);
    sqlite3_bind_double(idx, 5, y);
    sqlite3_step(idx);
  }
  sqlite3_finalize(ins);
  sqlite3_finalize(idx);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  const double t = seconds(t0);
  sqlite3_close(db);
  return t;
}

double layerSqliteInsert(const QString &file) {
  TGIS_LayerSQLite lay;
  lay.SetSQLParameter("Layer", "p");
  lay.SetSQLParameter("Sqlite", file);
  lay.Build(file, GisNoWorld(), TGIS_ShapeType::Point);
  lay.AddField("Nr", TGIS_FieldType::Number, 9);
  lay.AddField("Namn", TGIS_FieldType::String, 20);
  lay.SaveAll();
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kPoints; ++i) {
    TGIS_Shape *s = lay.CreateShape();
    s->AddPoint(TGIS_Point{600000 + (i % 1000) * 10.0, 7000000 + (i / 1000) * 10.0});
    s->SetField("Nr", i);
    s->SetField("Namn", QStringLiteral("p%1").arg(i % 97));
  }
  lay.SaveAll();
  return seconds(t0);
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  GDALAllRegister();
  QTemporaryDir dir;
  const QString shp = dir.filePath("p.shp");
  writeShapefile(shp);

  // Best of three: the first run also pays for the process growing its heap.
  long bareCount = 0;
  long long kitCount = 0;
  double bare = 1e300, kit = 1e300;
  for (int run = 0; run < 3; ++run) {
    bare = std::min(bare, bareOgrLoop(shp, bareCount));
    const auto t0 = std::chrono::steady_clock::now();
    TGIS_LayerSHP lay;
    lay.SetPath(shp);
    lay.Open();
    kit = std::min(kit, seconds(t0));
    kitCount = lay.GetLastUid();
  }
  std::printf("open shapefile of %d points: TGIS_LayerSHP %.3f s, bare OGR loop %.3f s, ratio %.2f (%ld / %lld shapes)\n",
              kPoints, kit, bare, kit / bare, bareCount, kitCount);

  const double bareIns = bareSqliteInsert(dir.filePath("bare.sqlite"));
  const double kitIns = layerSqliteInsert(dir.filePath("kit.sqlite"));
  std::printf("insert %d points into SQLite: TGIS_LayerSQLite %.3f s, bare prepared inserts %.3f s, ratio %.2f\n",
              kPoints, kitIns, bareIns, kitIns / bareIns);
  return 0;
}
