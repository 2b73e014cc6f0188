// Duplicate rows of a grazing-land file of 20,000 polygons, found by hashing values and geometry
// (the file opened through the kit and searched), against a bare OGR pass over the same rows
// (every feature read with its values and geometry).
#include "kit/formats/GisFormats.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisShape.h"
#include "plan/zkLayersCheck.h"
#include "plan/zkPlanFields.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

constexpr int kRows = 20000;

double seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Of every ten rows, the ninth has the values of the eighth in another place (no duplicate) and
// the tenth repeats the ninth but for ID and GUID.
void writeLands(const QString &path) {
  TGIS_LayerSHP lay;
  lay.Build(path, GisNoWorld(), TGIS_ShapeType::Polygon);
  zkAddFlds(lay, FldsBetesLand);
  lay.SetCSByEPSG(3006);
  for (int i = 0; i < kRows; ++i) {
    const int like = i % 10 == 8 ? i - 1 : i % 10 == 9 ? i - 2 : i;
    const int at = i % 10 == 9 ? i - 1 : i;
    const double x = 500000 + (at % 100) * 50.0, y = 7000000 + (at / 100) * 50.0;
    TGIS_Shape *s = lay.CreateShape(TGIS_ShapeType::Polygon);
    s->AddPart();
    for (const TGIS_Point &p : {TGIS_Point{x, y}, TGIS_Point{x, y + 40}, TGIS_Point{x + 30, y + 45},
                                TGIS_Point{x + 40, y + 40}, TGIS_Point{x + 40, y}, TGIS_Point{x, y}})
      s->AddPoint(p);
    s->SetField(QStringLiteral("ID"), i + 1);
    s->SetField(QStringLiteral("Namn"), QStringLiteral("Land %1").arg(like));
    s->SetField(QStringLiteral("Typ_Orsak"), QStringLiteral("11 12"));
    s->SetField(QStringLiteral("Beskr_Fri"), QStringLiteral("Beskrivning av land %1").arg(like));
    s->SetField(QStringLiteral("Area"), 0.16);
    s->SetField(QStringLiteral("GUID"), QStringLiteral("{00000000-0000-0000-0000-%1}").arg(i, 12, 10, QLatin1Char('0')));
  }
  lay.SaveAll();
}

double bareOgrPass(const QString &path, size_t &sink) {
  const auto t0 = std::chrono::steady_clock::now();
  GDALDataset *ds =
      static_cast<GDALDataset *>(GDALOpenEx(path.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
  if (!ds) std::abort();
  OGRLayer *l = ds->GetLayer(0);
  for (auto &f : *l) {
    for (int i = 0; i < f->GetFieldCount(); ++i) sink += std::char_traits<char>::length(f->GetFieldAsString(i));
    if (const OGRGeometry *g = f->GetGeometryRef()) sink += size_t(g->getDimension() + 1);
  }
  GDALClose(ds);
  return seconds(t0);
}

}  // namespace

int main(int argc, char **argv) {
  GisRegisterKitFormats();
  QCoreApplication app(argc, argv);
  GDALAllRegister();
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("bete_vinter.shp"));
  writeLands(path);
  double ours = 1e300, find = 1e300, bare = 1e300;
  size_t found = 0, sink = 0;
  for (int run = 0; run < 3; ++run) {
    const auto t0 = std::chrono::steady_clock::now();
    TGIS_LayerSHP lay;
    lay.SetPath(path);
    lay.Open();
    const auto t1 = std::chrono::steady_clock::now();
    found = TzkLayersCheck::Duplicates(lay).size();
    find = std::min(find, seconds(t1));
    ours = std::min(ours, seconds(t0));
    bare = std::min(bare, bareOgrPass(path, sink));
  }
  std::printf("duplicates in %d rows (%zu found): open+find %.3f s (find %.3f s), bare OGR pass %.3f s, ratio %.2f\n",
              kRows, found, ours, find, bare, ours / bare);
  return sink == 0;
}
