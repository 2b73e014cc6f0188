/*
 * Computes statistics for the polygon and point shapefile pairs of a folder and writes them into
 * the polygon files. Execute finds the pairs through FindRIVOLayers and takes them one at a time:
 * FieldsPrepare sets up the columns, PolygonsCompute fills them and SaveAll stores the result.
 * FPoints is a working list for one polygon at a time, emptied and refilled before CalcRenTim
 * reads it. An exception while a pair is opened or computed ends that pair only, and the loop goes
 * on to the next.
 */
#include "gps/zkRIVOStat.h"

#include "core/zkDateTime.h"
#include "core/zkDefs.h"
#include "gps/zkBrownianBridges.h"
#include "gps/zkLandUse.h"
#include "kit/GisLayerFactory.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/formats/GisLayerSHP.h"
#include "platform/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

struct TRivoField {
  const char *Name;
  TGIS_FieldType Type;
  int Width, Decimals;
};

// "ArelHA" is 12 wide: a home range above 9,999.9 ha must not overflow its column.
const TRivoField kRivoFields[] = {
    {"ArelHA", TGIS_FieldType::Float, 12, 1},  {"ArelKM2", TGIS_FieldType::Float, 6, 1},
    {"StartTid", TGIS_FieldType::String, 24, 0}, {"StoppTid", TGIS_FieldType::String, 24, 0},
    {"AntPos", TGIS_FieldType::Number, 8, 0},  {"AntPosKM2", TGIS_FieldType::Float, 8, 2},
    {"RenTimKM2", TGIS_FieldType::Float, 8, 2},
};

QString rivoFixed2(double v) { return QString::asprintf("%.2f", v); }

}  // namespace

double TzkRIVOPoints::CalcRenTim() {
  if (FItems.empty()) return 0;
  if (FItems.size() == 1) return 2;
  // Runs are found by comparing neighbours, so the ids must ascend; the points arrive in the order
  // they were added.
  std::sort(FItems.begin(), FItems.end(), [](const auto &a, const auto &b) { return a->UId < b->UId; });
  double sum = 2;
  for (size_t i = 1; i < FItems.size(); ++i) {
    const TzkRIVOPoint &prev = *FItems[i - 1], &cur = *FItems[i];
    // Rounding to milliseconds first keeps a gap of exactly one hour, stored as a fraction of a
    // day, from falling just short; the integer division then drops part hours at every step. Ids
    // 4, 5 and 9 with 3 h 50 min between the first two give 2 + 3 + 2 = 7.
    if (cur.UId == prev.UId + 1) sum += double(std::llround(std::abs(cur.TS - prev.TS) * 86400000.0) / 3600000);
    else sum += 2;
  }
  return sum;
}

void TzkRIVOStat::logAdd(const QString &s) const {
  if (Log) Log->Add(s);
}

int TzkRIVOStat::FindRIVOLayers() {
  PathRIVOs.clear();
  PathPoints.clear();
  const QDir dir(Dir);
  for (const QFileInfo &fi : dir.entryInfoList({QStringLiteral("*_p.shp")}, QDir::Files, QDir::Name | QDir::IgnoreCase)) {
    QString poly = fi.absoluteFilePath();
    // Drops the six characters of "_p.shp". QDir's name filter ignores case by default, so
    // "Area_P.shp" is found too and leads to "Area.shp".
    poly.chop(6);
    poly += QStringLiteral(".shp");
    if (!QFileInfo::exists(poly)) continue;
    // Both lists grow together, after the polygon file is known to exist, because Execute pairs
    // them by index.
    PathRIVOs << poly;
    PathPoints << fi.absoluteFilePath();
  }
  return int(PathRIVOs.size());
}

void TzkRIVOStat::FieldsPrepare(TGIS_LayerVector &Polygons) {
  for (const char *old : {"StartTS", "StopTS", "AntPosHa", "RenTimHa"})
    if (Polygons.FindField(QLatin1String(old)) >= 0) Polygons.DeleteField(QLatin1String(old));
  for (const TRivoField &f : kRivoFields) {
    const QString name = QLatin1String(f.Name);
    const int ix = Polygons.FindField(name);
    // A column of another type is deleted and made anew, losing its values; one of the right type
    // only gets its width and decimals reset.
    if (ix >= 0 && Polygons.FieldInfo(ix).FieldType != f.Type) Polygons.DeleteField(name);
    if (Polygons.FindField(name) < 0) Polygons.AddField(name, f.Type, f.Width, f.Decimals);
    else Polygons.RenameField(name, name, f.Width, f.Decimals);
  }
}

void TzkRIVOStat::PolygonsCompute(TGIS_LayerVector &Polygons, TGIS_LayerVector &Points) {
  Points.SetUseRTree(true);
  std::vector<TGIS_Uid> uids;
  // The ids are collected before any polygon is made editable, so the walk over the layer is
  // finished when the changes begin.
  for (TGIS_Shape *s : Polygons.Loop()) uids.push_back(s->Uid());
  // Runs on both the normal and the failing way out, so the index file made beside the point file
  // does not stay behind.
  const auto indexOff = [&Points] {
    Points.SetUseRTree(false);
    if (!Points.Path().isEmpty()) QFile::remove(Points.Path() + QStringLiteral(".rtree"));
  };
  try {
    for (const TGIS_Uid uid : uids) {
      TGIS_Shape *poly = Polygons.GetShape(uid);
      FPoints.Clear();
      int count = 0;
      TDateTime first = DBL_MAX, last = DBL_MIN;
      // The extent narrows the search and the DE-9IM mask then asks for interiors that meet, so a
      // point exactly on the polygon's border is not counted.
      for (TGIS_Shape *pt : Points.Loop(poly->Extent(), QString(), poly, QStringLiteral("T********"))) {
        const QString text = pt->GetFieldAsString(QStringLiteral("TimeStamp"));
        if (text.isEmpty()) continue;
        const TDateTime ts = zkDateTime::PosDBStringToDateTime(text);
        first = std::min(first, ts);
        last = std::max(last, ts);
        ++count;
        FPoints.Add(pt->Uid(), ts);
      }
      // Takes the layer's units as metres: 25,000,000 m² is 2,500 ha or 25 km², and 50 positions
      // there give a density of 2.00.
      const double ha = poly->Area() / 10000, km2 = ha / 100;
      // Written as a negation so that NaN is refused along with zero, before anything is divided
      // by it.
      if (!(km2 > 0)) throw Exception(QStringLiteral("Ytan %1 har ingen area").arg(uid));
      TGIS_Shape *e = poly->MakeEditable();
      e->SetField(QStringLiteral("ArelHA"), rivoFixed2(ha));
      e->SetField(QStringLiteral("ArelKM2"), rivoFixed2(km2));
      e->SetField(QStringLiteral("AntPos"), count);
      e->SetField(QStringLiteral("AntPosKM2"), rivoFixed2(count / km2));
      if (count > 0) {
        // Always with the time of day: a first fix at midnight is no whole day.
        e->SetField(QStringLiteral("StartTid"), zkDateTime::TimeAsString(first));
        e->SetField(QStringLiteral("StoppTid"), zkDateTime::TimeAsString(last));
      }
      e->SetField(QStringLiteral("RenTimKM2"), rivoFixed2(FPoints.CalcRenTim() / km2));
    }
  } catch (...) {
    indexOff();
    throw;
  }
  indexOff();
}

bool TzkRIVOStat::Execute() {
  bool result = false;
  try {
    const int n = FindRIVOLayers();
    // Finding pairs is enough for true: a pair that fails below is logged or passed over without
    // changing the result.
    result = n > 0;
    if (n > 0) {
      logAdd(QString());
      logAdd(QString::asprintf("Beräknar statistik för %d RIVO-tema(n)", n));
    }
    for (int i = 0; i < n; ++i) {
      const QString polyPath = PathRIVOs[i], pointPath = PathPoints[i];
      // No open map layer may hold the file while it is rewritten.
      if (zkDefs) zkDefs->DeleteFromLegend(polyPath);
      std::unique_ptr<TGIS_Layer> polyLayer, pointLayer;
      try {
        polyLayer = GisCreateLayer(QFileInfo(polyPath).completeBaseName(), polyPath);
        pointLayer = GisCreateLayer(QFileInfo(pointPath).completeBaseName(), pointPath);
        auto *polys = dynamic_cast<TGIS_LayerVector *>(polyLayer.get());
        auto *points = dynamic_cast<TGIS_LayerVector *>(pointLayer.get());
        if (polys && points) {
          polys->Open();
          points->Open();
        }
        if (polys && points) {
          try {
            FieldsPrepare(*polys);
            PolygonsCompute(*polys, *points);
            polys->SaveAll();
            polys->SetTransparency(20);
            polys->Params()->Area.Color = TGIS_Color::FromRGB(255, 0, 0);
            if (zkDefs) zkDefs->ParamsSave(polys);
            logAdd(QStringLiteral("Statistik ok: %1").arg(QDir::toNativeSeparators(polyPath)));
          } catch (const std::exception &e) {
            // Drops the edits of the polygons handled before the failure, so a half-computed layer
            // is not saved.
            polys->RevertShapes();
            logAdd(QStringLiteral("Fel: %1").arg(QDir::toNativeSeparators(polyPath)));
            logAdd(QStringLiteral("  %1").arg(QString::fromUtf8(e.what())));
          }
        }
      } catch (const std::exception &) {
        // A pair whose files cannot both be opened is passed over.
      }
      // The polygon layer is closed before the temporary files belonging to its path are deleted.
      polyLayer.reset();
      TGIS_LayerSHP::DeleteTemporaryFiles(polyPath);
      pointLayer.reset();
    }
  } catch (const std::exception &e) {
    logAdd(QStringLiteral("Fel: ") + QString::fromUtf8(e.what()));
    result = false;
  }
  logAdd(QStringLiteral("Statistik klar"));
  return result;
}
