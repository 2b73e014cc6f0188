#pragma once
// KML layers. Always in WGS 84 (EPSG 4326); the written document holds a plain <Document>
// element. Field values travel as extended data; the placemark name comes from NameField.
#include "kit/GisLayerOGR.h"

class TGIS_LayerKML : public TGIS_LayerOGR {
public:
  // The field whose text becomes each placemark's <name> (empty: a field called "Name", if any).
  QString NameField() const { return nameField_; }
  void SetNameField(const QString &field) { nameField_ = field; }

protected:
  QString driverName() const override { return QStringLiteral("KML"); }
  QStringList fileExtensions() const override { return {QStringLiteral(".kml")}; }
  int fixedEPSG() const override { return 4326; }
  QStringList datasetCreationOptions() const override;
  void afterWrite(const QString &tempBase) override;

private:
  QString nameField_;
};
