#pragma once
// Spreadsheet sheets (.xls, .xlsx) read as attribute tables: every row a shape without geometry,
// the first row giving the field names. Read only.
#include "kit/formats/GisLayerOGR.h"

class TGIS_LayerXLS : public TGIS_LayerOGR {
public:
  bool CanWrite() const override { return false; }

protected:
  QString driverName() const override;
  QStringList fileExtensions() const override;
  QStringList openOptions() const override;
};
