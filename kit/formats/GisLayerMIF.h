#pragma once
// MapInfo layers: interchange files (.mif with .mid) and native tables (.tab with .dat, .map,
// .id, .ind). Field widths and decimals are kept by the format.
#include "kit/formats/GisLayerOGR.h"

class TGIS_LayerMIF : public TGIS_LayerOGR {
protected:
  QString driverName() const override { return QStringLiteral("MapInfo File"); }
  QStringList fileExtensions() const override { return {QStringLiteral(".mif"), QStringLiteral(".mid")}; }
  QStringList datasetCreationOptions() const override { return {QStringLiteral("FORMAT=MIF")}; }
  QStringList layerCreationOptions() const override;
  TGIS_FieldInfo fieldForWrite(const TGIS_FieldInfo &field, int index) const override;
  // MapInfo tables need at least one field.
  bool writeOnBuild() const override { return false; }
};

class TGIS_LayerTAB : public TGIS_LayerMIF {
protected:
  QStringList fileExtensions() const override {
    return {QStringLiteral(".tab"), QStringLiteral(".dat"), QStringLiteral(".map"), QStringLiteral(".id"),
            QStringLiteral(".ind")};
  }
  QStringList datasetCreationOptions() const override { return {}; }
  // A seamless table (an index of other tables, each read as part of it) is refused: its members
  // could be any table on the disk.
  void requireDataFiles() const override;
};
