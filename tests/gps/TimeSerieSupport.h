#pragma once
// In-memory point layers with time columns for the time-series tests.
#include "core/zkDateTime.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"

#include <QString>

#include <memory>

namespace timeserie_test {

inline TDateTime at(const char *text) { return zkDateTime::PosDBStringToDateTime(QString::fromLatin1(text)); }

// A point layer with one text field of the name; every position is added by point().
inline std::unique_ptr<TGIS_LayerVector> pointLayer(const QString &name, const QString &field = QStringLiteral("TimeStamp"),
                                                   TGIS_FieldType type = TGIS_FieldType::String) {
  auto lay = std::make_unique<TGIS_LayerVector>();
  lay->SetName(name);
  lay->Build(QString(), GisNoWorld(), TGIS_ShapeType::Point);
  lay->AddField(field, type, 24);
  return lay;
}

inline TGIS_Shape *point(TGIS_LayerVector &lay, double x, double y) {
  TGIS_Shape *shp = lay.CreateShape(TGIS_ShapeType::Point);
  shp->AddPart();
  shp->AddPoint(GisPoint(x, y));
  return shp;
}

inline TGIS_Shape *point(TGIS_LayerVector &lay, double x, double y, const QString &field, const QVariant &value) {
  TGIS_Shape *shp = point(lay, x, y);
  shp->SetField(field, value);
  return shp;
}

}  // namespace timeserie_test
