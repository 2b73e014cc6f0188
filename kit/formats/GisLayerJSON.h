#pragma once
// JSON layers: GeoJSON files (read and written) and ESRI JSON (read), from a file or from the JSON
// text itself given as the path (as a feature server answers).
#include "kit/formats/GisLayerOGR.h"

class TGIS_LayerJSON : public TGIS_LayerOGR {
public:
  // Whether the path is JSON text rather than a file name.
  static bool IsJSONText(const QString &path);
  // ESRI JSON and JSON texts are read only.
  bool CanWrite() const override;

protected:
  QString driverName() const override { return QStringLiteral("GeoJSON"); }
  QStringList fileExtensions() const override { return {QStringLiteral(".geojson")}; }
  QString openName() const override;
  QStringList allowedDrivers() const override;
  void requireDataFiles() const override;
  QStringList layerCreationOptions() const override { return {QStringLiteral("RFC7946=NO")}; }
  void doOpen() override;

private:
  bool esri_ = false;
};
