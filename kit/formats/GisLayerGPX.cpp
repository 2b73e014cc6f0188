#include "kit/formats/GisLayerGPX.h"

TGIS_FieldInfo TGIS_LayerGPX::fieldFromOGR(const OGRFieldDefn &defn, int index) const {
  TGIS_FieldInfo f = TGIS_LayerOGR::fieldFromOGR(defn, index);
  // Our own fields come back from the extensions with OGR's prefix.
  if (f.Name.startsWith(QLatin1String("ogr_"))) f.Name = f.Name.mid(4);
  return f;
}

QString TGIS_LayerGPX::ogrLayerName() const {
  switch (DefaultShapeType()) {
  case TGIS_ShapeType::Arc: return QStringLiteral("routes");
  default: return QStringLiteral("waypoints");
  }
}
