#pragma once
// GPX layers in WGS 84 (EPSG 4326): waypoints, routes and tracks are read into one layer; a point
// layer is written as waypoints, a line layer as routes. Fields that GPX does not know travel as
// extensions.
#include "kit/formats/GisLayerOGR.h"

class TGIS_LayerGPX : public TGIS_LayerOGR {
protected:
  QString driverName() const override { return QStringLiteral("GPX"); }
  QStringList fileExtensions() const override { return {QStringLiteral(".gpx")}; }
  int fixedEPSG() const override { return 4326; }
  QStringList datasetCreationOptions() const override { return {QStringLiteral("GPX_USE_EXTENSIONS=YES")}; }
  bool readLayer(const QString &name) const override {
    return name == QLatin1String("waypoints") || name == QLatin1String("routes") || name == QLatin1String("tracks");
  }
  TGIS_FieldInfo fieldFromOGR(const OGRFieldDefn &defn, int index) const override;
  QString ogrLayerName() const override;
};
