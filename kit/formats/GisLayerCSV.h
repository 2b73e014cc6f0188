#pragma once
// Delimited text layers (.csv, .txt): points as X and Y columns, other shapes as a WKT column.
// A .csvt beside the file keeps the field kinds, widths and decimals.
#include "kit/formats/GisLayerOGR.h"

class TGIS_LayerCSV : public TGIS_LayerOGR {
protected:
  QString driverName() const override { return QStringLiteral("CSV"); }
  QStringList fileExtensions() const override {
    return {QStringLiteral(".csv"), QStringLiteral(".csvt"), QStringLiteral(".prj")};
  }
  QString openName() const override;
  QStringList openOptions() const override;
  QStringList layerCreationOptions() const override;
  void requireDataFiles() const override;
};
