#pragma once
// Small collar position files and season calendars that the collar-file tests make themselves.
#include "core/zkDateTime.h"
#include "kit/GisShape.h"
#include "kit/formats/GisLayerSHP.h"
#include "plan/zkMinaAr.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <memory>
#include <vector>

namespace mirvalo::test {

struct CollarFix {
  QString Namn;
  QString SamebyId;
  QString TimeStamp;
};

// A point shapefile with "Namn", "SamebyId" and, unless bTimeStamp is false, "TimeStamp".
inline QString writeCollarShape(const QString &sPath, const std::vector<CollarFix> &fixes, bool bTimeStamp = true) {
  QDir().mkpath(QFileInfo(sPath).absolutePath());
  TGIS_LayerSHP lay;
  lay.Build(sPath, GisNoWorld(), TGIS_ShapeType::Point, TGIS_DimensionType::XY);
  lay.AddField(QStringLiteral("Namn"), TGIS_FieldType::String, 40);
  lay.AddField(QStringLiteral("SamebyId"), TGIS_FieldType::String, 20);
  if (bTimeStamp) lay.AddField(QStringLiteral("TimeStamp"), TGIS_FieldType::String, 20);
  double x = 600000;
  for (const CollarFix &f : fixes) {
    TGIS_Shape *shp = lay.CreateShape(TGIS_ShapeType::Point);
    shp->AddPart();
    shp->AddPoint(GisPoint(x += 10, 7300000));
    shp->SetField(QStringLiteral("Namn"), f.Namn);
    shp->SetField(QStringLiteral("SamebyId"), f.SamebyId);
    if (bTimeStamp) shp->SetField(QStringLiteral("TimeStamp"), f.TimeStamp);
  }
  lay.SaveAll();
  return sPath;
}

// The number of shapes of a shapefile; -1 when it does not open.
inline int shapeCount(const QString &sPath) {
  try {
    TGIS_LayerSHP lay;
    lay.SetPath(sPath);
    lay.Open();
    int n = 0;
    for (TGIS_Shape *shp : lay.Loop()) n += shp ? 1 : 0;
    return n;
  } catch (const std::exception &) {
    return -1;
  }
}

// The default calendar (a normal year of eight seasons, winter from 11 December) and the year 2021
// of its own with the same seasons, which begins on 11 December 2020.
inline std::unique_ptr<TzkMinaAr> calendarWith2021() {
  auto cal = std::make_unique<TzkMinaAr>();
  auto y2021 = std::make_unique<TzkMittAr>(2021);
  y2021->Assign(*cal->NormalAr(), true);
  cal->Add(std::move(y2021));
  cal->UpDate();
  return cal;
}

// The shapefiles under a folder, relative to it, sorted.
inline QStringList shapeFilesUnder(const QString &sDir) {
  QStringList out;
  const std::function<void(const QString &)> walk = [&](const QString &d) {
    for (const QFileInfo &fi : QDir(d).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name)) {
      if (fi.isDir()) walk(fi.filePath());
      else if (fi.suffix().compare(QLatin1String("shp"), Qt::CaseInsensitive) == 0) out << QDir(sDir).relativeFilePath(fi.filePath());
    }
  };
  walk(sDir);
  out.sort();
  return out;
}

}  // namespace mirvalo::test
