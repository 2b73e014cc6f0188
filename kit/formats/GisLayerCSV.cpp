#include "kit/formats/GisLayerCSV.h"

#include <QFileInfo>

QString TGIS_LayerCSV::openName() const {
  // The driver takes other extensions than .csv only with its prefix.
  if (QFileInfo(Path()).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0) return Path();
  return QStringLiteral("CSV:") + Path();
}

QStringList TGIS_LayerCSV::openOptions() const {
  return {QStringLiteral("X_POSSIBLE_NAMES=X,Lon*,East*,Easting"), QStringLiteral("Y_POSSIBLE_NAMES=Y,Lat*,North*,Northing"),
          QStringLiteral("GEOM_POSSIBLE_NAMES=WKT"), QStringLiteral("KEEP_GEOM_COLUMNS=NO")};
}

QStringList TGIS_LayerCSV::layerCreationOptions() const {
  QStringList o{QStringLiteral("CREATE_CSVT=YES"), QStringLiteral("SEPARATOR=COMMA")};
  o << (DefaultShapeType() == TGIS_ShapeType::Point ? QStringLiteral("GEOMETRY=AS_XY") : QStringLiteral("GEOMETRY=AS_WKT"));
  return o;
}
