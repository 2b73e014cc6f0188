// NILS plots completed with the grazing-land type per season: 100,000 plots over three grazing-land
// files, through the command's whole run (read, index, classify, write the output) and through a
// bare OGR + GEOS program doing the same (OGR reads, an STR tree per file, prepared point tests,
// OGR writes). Prints both times and their ratio; fails when the two disagree.
#include "plan/zkRBPDefs.h"
#include "editing/widgets/zkEditingHooksInstall.h"
#include "kit/formats/GisFormats.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisShape.h"
#include "map/NILS.h"
#include "map/zkMapHooks.h"
#include "plan/zkPlanHooks.h"
#include "platform/Questions.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <geos_c.h>
#include <ogrsf_frmts.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <strings.h>
#include <vector>

namespace {

constexpr int kPlots = 100000;
constexpr int kSide = 60;           // 60 x 60 cells of 1 km per grazing-land type
constexpr double kCell = 1000;
// kSeasons and kFields run in parallel: the index of a season's name in ArstidsL is also the index
// of its output field, so "Vårvinter" at 2 lands in varvinter. Both must keep the same order and
// the same eight entries, the number the loops in bareRun and writeGrazing use.
const char *const kSeasons[] = {"Förvinter", "Vinter", "Vårvinter", "Vår", "Försommar", "Sommar", "Sensommar", "Höst"};
const char *const kFields[] = {"forvinter", "vinter", "varvinter", "var", "forsommar", "sommar", "sensommar", "host"};
// The index doubles as the type's number in both the file names and the output values.
const char *const kTypes[] = {"bete", "karn", "nyckel"};  // weakest first: a later type wins

template <typename F> double seconds(F &&f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Squares of one type: per cell one of a size that shrinks with the type, of a random season.
void writeGrazing(const QString &path, int typ, std::mt19937 &rng) {
  TGIS_LayerSHP lay;
  lay.Build(path, GisNoWorld(), TGIS_ShapeType::Polygon);
  lay.SetCSByEPSG(3006);
  lay.AddField(QStringLiteral("ArstidsL"), TGIS_FieldType::String, 20);
  std::uniform_int_distribution<int> season(0, 7);
  // Sides of 900, 650 and 400 m for types 0, 1 and 2.
  const double size = 900 - typ * 250;
  for (int i = 0; i < kSide; ++i)
    for (int j = 0; j < kSide; ++j) {
      // Centred in its cell, so the squares of the three types nest: in the first cell, type 2
      // runs from 400300 to 400700 inside type 0's 400050 to 400950. A plot in the innermost
      // square thus meets all three types, and one near a cell's edge meets none.
      const double x = 400000 + i * kCell + (kCell - size) / 2, y = 7000000 + j * kCell + (kCell - size) / 2;
      TGIS_Shape *s = lay.CreateShape(TGIS_ShapeType::Polygon);
      s->AddPart();
      // The ring is clockwise, as shapefile outer rings are, and repeats its first corner to
      // close.
      for (const TGIS_Point &p : {TGIS_Point{x, y}, TGIS_Point{x, y + size}, TGIS_Point{x + size, y + size},
                                  TGIS_Point{x + size, y}, TGIS_Point{x, y}})
        s->AddPoint(p);
      s->SetField(QStringLiteral("ArstidsL"), QString::fromUtf8(kSeasons[season(rng)]));
    }
  lay.SaveAll();
}

void writePlots(const QString &path, std::mt19937 &rng) {
  TGIS_LayerSHP lay;
  lay.Build(path, GisNoWorld(), TGIS_ShapeType::Point);
  lay.SetCSByEPSG(3006);
  lay.AddField(QStringLiteral("Ruta"), TGIS_FieldType::Number, 10);
  // The same origin and span as the grid of cells, so plots fall inside the grid, some of them in
  // the gaps between squares.
  std::uniform_real_distribution<double> at(0, kSide * kCell);
  for (int k = 0; k < kPlots; ++k) {
    TGIS_Shape *s = lay.CreateShape(TGIS_ShapeType::Point);
    s->AddPart();
    // The braces fix the order of the two draws, x before y; the same seed then gives the same
    // plots.
    s->AddPoint(TGIS_Point{400000 + at(rng), 7000000 + at(rng)});
    s->SetField(QStringLiteral("Ruta"), k);
  }
  lay.SaveAll();
}

// How many season values of the output name a grazing-land type.
long countClassified(const QString &path) {
  // Counts the values that differ from "-", the mark of a season without a type. Only the total is
  // compared with bareRun's, not the values plot by plot.
  auto lay = std::make_unique<TGIS_LayerSHP>();
  lay->SetPath(path);
  lay->Open();
  long n = 0;
  for (TGIS_Shape *s : lay->Loop())
    for (const char *f : kFields)
      if (s->GetFieldAsString(QString::fromLatin1(f)) != QLatin1String("-")) ++n;
  return n;
}

// Owns both handles. Prepared refers to Geom, so it is destroyed first. Season is an index into
// kSeasons, or -1 for a name not found there.
struct Poly {
  GEOSGeometry *Geom;
  const GEOSPreparedGeometry *Prepared;
  int Season;
};

// The bare program: OGR in, GEOS STR trees and prepared tests, OGR out. Returns the classified count.
long bareRun(const std::string &plotsPath, const std::array<std::string, 3> &grazing, const std::string &outPath) {
  GEOSContextHandle_t h = GEOS_init_r();
  std::array<std::vector<Poly>, 3> polys;
  std::array<GEOSSTRtree *, 3> trees{};
  for (int t = 0; t < 3; ++t) {
    GDALDataset *ds = GDALDataset::Open(grazing[size_t(t)].c_str(), GDAL_OF_VECTOR);
    OGRLayer *l = ds->GetLayer(0);
    const int field = l->GetLayerDefn()->GetFieldIndex("ArstidsL");
    trees[size_t(t)] = GEOSSTRtree_create_r(h, 10);
    for (auto &f : *l) {
      // WKB carries the geometry from OGR to GEOS.
      std::vector<unsigned char> wkb(size_t(f->GetGeometryRef()->WkbSize()));
      f->GetGeometryRef()->exportToWkb(wkbNDR, wkb.data());
      GEOSGeometry *g = GEOSGeomFromWKB_buf_r(h, wkb.data(), wkb.size());
      int season = -1;
      const std::string name = f->GetFieldAsString(field);
      for (int s = 0; s < 8; ++s)
        if (strcasecmp(name.c_str(), kSeasons[s]) == 0) season = s;
      polys[size_t(t)].push_back({g, GEOSPrepare_r(h, g), season});
    }
    // Inserted only once the vector is full: the tree keeps pointers to its elements, and a later
    // push_back could move them.
    for (size_t i = 0; i < polys[size_t(t)].size(); ++i)
      GEOSSTRtree_insert_r(h, trees[size_t(t)], polys[size_t(t)][i].Geom, &polys[size_t(t)][i]);
    GDALClose(ds);
  }
  GDALDataset *in = GDALDataset::Open(plotsPath.c_str(), GDAL_OF_VECTOR);
  OGRLayer *plots = in->GetLayer(0);
  GDALDataset *out = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile")->Create(outPath.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
  OGRLayer *ol = out->CreateLayer("out", plots->GetSpatialRef(), wkbPoint, nullptr);
  for (int i = 0; i < plots->GetLayerDefn()->GetFieldCount(); ++i) ol->CreateField(plots->GetLayerDefn()->GetFieldDefn(i));
  for (const char *f : kFields) {
    OGRFieldDefn d(f, OFTString);
    d.SetWidth(16);
    ol->CreateField(&d);
  }
  // The plots' own fields were copied first, then the eight seasons, so season s sits at first +
  // s: with one plot field, the seasons are fields 1 to 8.
  const int first = plots->GetLayerDefn()->GetFieldCount();
  long classified = 0;
  // What the tree's callback needs, handed over through its void pointer, since a lambda passed as
  // a C function pointer cannot capture.
  struct Query {
    GEOSContextHandle_t H;
    const GEOSGeometry *Point;
    int Type;
    std::array<int, 8> *Values;
  };
  for (auto &f : *plots) {
    const OGRPoint *p = f->GetGeometryRef()->toPoint();
    // Per season the index of the type found, -1 for none.
    std::array<int, 8> values;
    values.fill(-1);
    GEOSGeometry *pt = GEOSGeom_createPointFromXY_r(h, p->getX(), p->getY());
    // The box only picks candidates by their envelopes; the prepared test on the point itself
    // decides, so the box's size does not change the result.
    GEOSGeometry *box = GEOSGeom_createRectangle_r(h, p->getX() - 10, p->getY() - 10, p->getX() + 10, p->getY() + 10);
    // Rising type order lets a stronger type overwrite a weaker one in the same season. A plot in
    // bete and karn squares of Vår and a nyckel square of Vinter gets karn for Vår and nyckel for
    // Vinter: two values counted.
    for (int t = 0; t < 3; ++t) {
      Query q{h, pt, t, &values};
      GEOSSTRtree_query_r(
          h, trees[size_t(t)], box,
          [](void *item, void *data) {
            auto *q = static_cast<Query *>(data);
            const auto *poly = static_cast<const Poly *>(item);
            // Compared with 1 because GEOS returns 2 on an error, which would otherwise pass as
            // true.
            if (poly->Season >= 0 && GEOSPreparedIntersects_r(q->H, poly->Prepared, q->Point) == 1)
              (*q->Values)[size_t(poly->Season)] = q->Type;
          },
          &q);
    }
    GEOSGeom_destroy_r(h, box);
    GEOSGeom_destroy_r(h, pt);
    OGRFeature *o = OGRFeature::CreateFeature(ol->GetLayerDefn());
    o->SetFrom(f.get());
    for (int s = 0; s < 8; ++s) {
      o->SetField(first + s, values[size_t(s)] < 0 ? "-" : kTypes[values[size_t(s)]]);
      if (values[size_t(s)] >= 0) ++classified;
    }
    // A failed write spoils the count for good: the plots left can add at most 800,000, so it
    // stays negative and cannot equal the command's.
    if (ol->CreateFeature(o) != OGRERR_NONE) classified = -1000000;
    OGRFeature::DestroyFeature(o);
  }
  // Closing flushes the output, so the writing falls within the measured time.
  GDALClose(out);
  GDALClose(in);
  for (int t = 0; t < 3; ++t) {
    // The tree goes before the polygons it points to, and the context last, as each destroy call
    // uses it.
    GEOSSTRtree_destroy_r(h, trees[size_t(t)]);
    for (const Poly &p : polys[size_t(t)]) {
      GEOSPreparedGeom_destroy_r(h, p.Prepared);
      GEOSGeom_destroy_r(h, p.Geom);
    }
  }
  GEOS_finish_r(h);
  return classified;
}

}  // namespace

int main(int argc, char **argv) {
  GisRegisterKitFormats();
  // Set before QApplication, which reads it when built; a platform already chosen is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir tmp;
  // The run's settings and temporary files stay in the benchmark's own folder.
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(tmp.filePath(QStringLiteral("config"))));
  qputenv("XDG_CACHE_HOME", QFile::encodeName(tmp.filePath(QStringLiteral("cache"))));
  QApplication app(argc, argv);
  GDALAllRegister();
  zkEditingHooksInstall();
  zkPlanHooksInstall();
  zkMapHooksInstall();
  auto defs = std::make_unique<TzkRBPDefs>(nullptr);

  const QString exportDir = tmp.filePath(QStringLiteral("Export"));
  QDir().mkpath(exportDir);
  QDir().mkpath(tmp.filePath(QStringLiteral("NILS")));
  defs->SetExportDir(exportDir);
  // A fixed seed, with one generator passed through all four files, so the order of the write
  // calls is part of the data.
  std::mt19937 rng(7);
  std::array<std::string, 3> grazing;
  for (int t = 0; t < 3; ++t) {
    const QString path = exportDir + QStringLiteral("/Alla %1.shp").arg(QLatin1String(kTypes[t]));
    writeGrazing(path, t, rng);
    grazing[size_t(t)] = QFile::encodeName(path).toStdString();
  }
  const QString plots = tmp.filePath(QStringLiteral("NILS/plots.shp"));
  writePlots(plots, rng);

  auto front = std::make_unique<TScriptedQuestionFront>();
  // The command gets the plots' path only as the scripted answer to its open-file question, so it
  // runs without a user.
  front->ExpectOpenFile({plots});
  SetQuestionFront(std::move(front));
  bool ok = false;
  QString out;
  // Building and destroying the command object is timed too; the output path is copied out before
  // it goes.
  const double kit = seconds([&] {
    TzkNILS nils(nullptr);
    ok = nils.Execute();
    out = nils.NILSShapeOut();
  });
  // Counted outside the timing, while bareRun counts as it writes.
  const long kitClassified = ok ? countClassified(out) : -1;

  long bareClassified = 0;
  const std::string bareOut = QFile::encodeName(tmp.filePath(QStringLiteral("bare.shp"))).toStdString();
  // Runs second, over inputs the command has just read.
  const double bare = seconds([&] { bareClassified = bareRun(QFile::encodeName(plots).toStdString(), grazing, bareOut); });

  std::printf("NILS plots: %d plots over 3 x %d grazing-land polygons\n", kPlots, kSide * kSide);
  std::printf("  command run        %8.3f s  (%ld season values set)\n", kit, kitClassified);
  std::printf("  bare OGR + GEOS    %8.3f s  (%ld season values set)\n", bare, bareClassified);
  std::printf("  ratio kit/bare     %8.2f\n", bare > 0 ? kit / bare : 0.0);
  // Released while the application and the temporary folder still exist.
  defs.reset();
  return ok && kitClassified == bareClassified ? 0 : 1;
}
