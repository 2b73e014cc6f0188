#pragma once
// KML layers. Always in WGS 84 (EPSG 4326); the written document holds a plain <Document>
// element. Field values travel as extended data; the placemark name comes from NameField.
#include "kit/formats/GisLayerOGR.h"
#include "platform/Property.h"

class TGIS_LayerKML : public TGIS_LayerOGR {
public:
  // The field whose text becomes each placemark's <name> (empty: a field called "Name", if any).
  MIRVALO_PROPERTY(QString, NameField, nameField_)
  // The name of the document's folder (and field schema) that holds the shapes, made fit for XML
  // by OGR; empty: the file's name.
  MIRVALO_PROPERTY(QString, FolderName, folderName_)

protected:
  QString driverName() const override { return QStringLiteral("KML"); }
  // Read by libkml's driver where GDAL has it, else by the plain one.
  QStringList allowedDrivers() const override { return {QStringLiteral("LIBKML"), QStringLiteral("KML")}; }
  QStringList fileExtensions() const override { return {QStringLiteral(".kml")}; }
  int fixedEPSG() const override { return 4326; }
  QStringList datasetCreationOptions() const override;
  void afterWrite(const QString &tempBase) override;
  QString ogrLayerName() const override {
    return folderName_.isEmpty() ? TGIS_LayerOGR::ogrLayerName() : folderName_;
  }

private:
  QString nameField_;
  QString folderName_;
};
