#pragma once
// Spreadsheet sheets (.xls, .xlsx) read as attribute tables: every row a shape without geometry,
// the first row giving the field names. Read only.
//
// Headerless, the first sheet reads cell by cell: every row from the first is a shape and every
// column a text field "Field1", "Field2", ..., holding the cell's value as text, so that a row's
// values stand at their column.
#include "kit/formats/GisLayerOGR.h"
#include "platform/Property.h"

class TGIS_LayerXLS : public TGIS_LayerOGR {
public:
  bool CanWrite() const override { return false; }

  // Set before Open.
  MIRVALO_PROPERTY(bool, Headerless, headerless_)

protected:
  QString driverName() const override;
  QStringList allowedDrivers() const override;
  QStringList fileExtensions() const override;
  QStringList openOptions() const override;
  bool readLayer(const QString &ogrLayerName) const override;
  void doOpen() override;

private:
  bool headerless_ = false;
  mutable QString firstSheet_;
};
