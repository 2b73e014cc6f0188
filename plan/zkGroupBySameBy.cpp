#include "plan/zkGroupBySameBy.h"

#include "core/zkDefs.h"
#include "kit/GisCS.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkSameByar.h"

#include <QDir>
#include <QFileInfo>

#include <map>
#include <memory>
#include <vector>

namespace {

// A file counts up to this many points that lie in a sameby, and stops after the next one.
constexpr int kMaxCounted = 1000;

int epsgOf(const TGIS_Layer &lay) { return lay.CS() ? lay.CS()->EPSG() : 0; }

// A sameby's name as one folder name: separators and the dot folders could lead elsewhere.
QString folderName(QString name) {
  name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
  if (name.trimmed().isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..")) return {};
  return name;
}

}  // namespace

TzkGroupBySameBy::TzkGroupBySameBy(QObject *Owner) : QObject(Owner) {}

void TzkGroupBySameBy::Execute(const QString &sSourceDir) {
  FsSourceDir = sSourceDir;
  if (sSourceDir.isEmpty() || !QFileInfo(sSourceDir).isDir()) return;
  TGIS_LayerVector *poly = TzkRBPDefsPlan::SameByar().LayerPoly();
  if (!poly) return;
  if (!poly->IsOpened()) poly->Open();
  std::vector<TGIS_Shape *> polygons;
  for (TGIS_Shape *shp : poly->Loop())
    if (shp->ShapeType() == TGIS_ShapeType::Polygon) polygons.push_back(shp);
  const int polyEPSG = epsgOf(*poly);

  const QDir dir(sSourceDir);
  for (const QString &name : dir.entryList({QStringLiteral("*.shp")}, QDir::Files, QDir::Unsorted)) {
    const QString path = dir.absoluteFilePath(name);
    std::unique_ptr<TGIS_LayerVector> lay = TzkRBPDefsPlan::OpenVectorLayer(path);
    if (!lay) continue;
    // Keyed by uid: the polygon layer may hold any number of samebyar.
    std::map<TGIS_Uid, int> counts;
    int counted = 0;
    TGIS_Shape *held = nullptr;
    const bool convert = lay->CS() && poly->CS() && epsgOf(*lay) != polyEPSG;
    try {
      for (TGIS_Shape *shp : lay->Loop(GisWholeWorld())) {
        if (counted > kMaxCounted) break;
        if (shp->IsEmpty()) continue;
        TGIS_Point p = shp->GetFirstPoint();
        if (convert) p = lay->CS()->ToCS(*poly->CS(), p);
        if (held) {
          if (held->IsPointInside(p)) {
            ++counts[held->Uid()];
            ++counted;
            continue;
          }
          held = nullptr;
        }
        for (TGIS_Shape *candidate : polygons) {
          const TGIS_Extent e = candidate->Extent();
          if (p.X < e.XMin || p.X > e.XMax || p.Y < e.YMin || p.Y > e.YMax) continue;
          if (!candidate->IsPointInside(p)) continue;
          held = candidate;
          ++counts[held->Uid()];
          ++counted;
          break;
        }
      }
    } catch (...) {
      // A point that cannot be brought over ends the count of this file; what was counted holds.
    }
    TGIS_Uid winner = 0;
    int best = 0;
    for (const auto &[uid, count] : counts)
      if (count > best) {
        winner = uid;
        best = count;
      }
    if (best <= 0) continue;
    const TGIS_Shape *won = poly->GetShape(winner);
    const QString folder = won && won->FindField(QStringLiteral("Namn")) >= 0
                               ? folderName(won->GetFieldAsString(QStringLiteral("Namn")))
                               : QString();
    if (folder.isEmpty()) continue;
    const QString dst = dir.absoluteFilePath(folder);
    if (!QDir().mkpath(dst)) continue;
    for (const QString &file : TzkDefs::LayerFileSet(path)) {
      if (QFileInfo(file).isDir()) continue;
      TzkDefs::CopyFile(file, dst + QLatin1Char('/') + QFileInfo(file).fileName());
    }
  }
}
