#pragma once
// Shapefile layers (.shp with .shx, .dbf, .prj and .cpg).
//
// Reading: texts are decoded by the .cpg, else by the DBF's code-page mark, else as
// Windows-1252. Field kinds, widths and decimals come from the DBF header (C text, N number with
// its decimals, F float, D date, L Boolean).
// Writing: the DBF is UTF-8 with a .cpg "UTF-8", the .prj holds the layer's system (none when the
// layer has none). A number or text wider than its field widens the field in the file rather than
// being cut (texts up to the DBF limit of 254 bytes).
#include "kit/formats/GisLayerOGR.h"

#include <optional>
#include <vector>

class TGIS_LayerSHP : public TGIS_LayerOGR {
public:
  TGIS_LayerSHP();

  // The files of a shapefile set, main file first.
  static QStringList CompanionExtensions();
  // The temporary and stale companion files the kit may leave beside a shapefile (".~shp",
  // ".~dbf", ".fld", ".tmp", spatial indexes of other programs), and their removal.
  static QStringList TemporaryExtensions();
  static void DeleteTemporaryFiles(const QString &shpPath);
  // Removes the shapefile's own files (CompanionExtensions) and nothing else of its base name,
  // such as a raster beside it.
  static void DeleteFiles(const QString &shpPath);
  // The field names of a shapefile from its DBF header alone, without reading any record;
  // empty when there is no readable DBF.
  static QStringList FieldNames(const QString &shpPath);
  // The texts of one field of a dBASE table (a shapefile's or one alone) in record order, decoded
  // as a shapefile's texts are; nothing when the table has no such field (names compared without
  // regard to case). Throws EGIS_Exception when the table cannot be read.
  static std::optional<QStringList> TableTexts(const QString &dbfPath, const QString &field);

  // The code page the DBF texts are read with ("UTF-8", "CP1252", ...), as found on open.
  QString CodePage() const { return codePage_; }

  // SetCS changes the layer in memory only: opening a file and giving it a system writes
  // nothing. SaveAll writes the .prj: with unsaved shapes in the set it replaces as a whole, so
  // that an interrupted save leaves the old coordinates with the old .prj or the new with the
  // new; with none, the .prj alone when it holds another system. RevertShapes leaves the
  // layer's system as it is, as it leaves its fields.

protected:
  void doSaveSystem() override;
  QString driverName() const override { return QStringLiteral("ESRI Shapefile"); }
  QStringList fileExtensions() const override;
  QStringList openOptions() const override;
  bool latin1IsWindows1252() const override { return windows1252_; }
  QStringList layerCreationOptions() const override;
  TGIS_FieldInfo fieldFromOGR(const OGRFieldDefn &defn, int index) const override;
  TGIS_FieldInfo fieldForWrite(const TGIS_FieldInfo &field, int index) const override;
  void afterWrite(const QString &tempBase) override;
  bool booleanAsLetter() const override { return true; }
  bool writesInMemory() const override { return true; }
  // A .shp that ends partway: opened short, a save would cut the rest.
  bool refusesReadErrors() const override { return true; }
  void readCS(GDALDataset &ds, OGRLayer &layer) override;
  // doOpen checks the files before it reads the table's header.
  void requireDataFiles() const override {}
  void doOpen() override;

private:
  struct DbfField {
    char Type = 'C';
    int Width = 0;
    int Decimals = 0;
  };
  std::vector<DbfField> dbf_;
  QString codePage_;
  bool windows1252_ = false;   // the open reads 1252 through GDAL's ISO-8859-1 decoding
  mutable std::vector<int> writeWidths_;
};
