#pragma once
// Spreadsheet sheets (.xls, .xlsx) read as attribute tables: every row a shape without geometry,
// the first row giving the field names. Read only.
//
// Headerless, the first sheet reads cell by cell: every row from the first is a shape and every
// column a text field "Field1", "Field2", ..., holding the cell's value as text, so that a row's
// values stand at their column.
#include "kit/formats/GisLayerOGR.h"
#include "platform/Property.h"

#include <functional>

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

// The first sheet of a workbook row by row, headerless as above, through its own driver only
// ("XLSX" or "XLS"): each row's cells as text (an empty cell a null text), at most maxCols from
// the first column, go to onRow, which returns false to stop. Only the caller keeps rows; the
// drivers themselves hold the sheets while the file is open (the XLSX driver every sheet of the
// workbook, read whole as it opens), so bound what a file may unpack to before. Throws
// EGIS_Exception when the file does not open as a workbook.
void GisReadSheetRows(const QString &path, int maxCols, const std::function<bool(const QStringList &cells)> &onRow);
