#pragma once
// Personal geodatabases (Access ".mdb" files with feature classes), read only.
//
// A layer is named by a definition text
//   "Storage=PersonalGdb\nLAYER=<feature class>\nDIALECT=MSJET\nADO=...;Data Source=<file>\n.ttkls"
// (each \n the two characters backslash and n). Only the feature class and the file are taken
// from it: no connection text or query is ever built from it, so nothing in a file name or a
// layer name can change what the database driver is asked.
//
// The file is read through a source (TGIS_PersonalGdbSource); the program's source is GDAL's PGeo
// driver over unixODBC and the mdbtools ODBC driver. Tests put their own source behind
// GisPersonalGdbOpener().
#include "kit/formats/GisLayerOGR.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class GDALDataset;
class OGRFeature;
class OGRLayer;

class TGIS_PersonalGdbSource {
public:
  virtual ~TGIS_PersonalGdbSource() = default;
  // Every table of the file, the geodatabase's own tables ("GDB_Items", ...) included.
  virtual QStringList TableNames() const = 0;
  // The rows of a table in stored order, as field name -> value; throws EGIS_Exception when the
  // table cannot be read.
  virtual std::vector<QVariantMap> Rows(const QString &table) const = 0;
  // The feature classes the driver finds in the file.
  virtual QStringList LayerNames() const = 0;
  // How OGR opens the file to read a feature class's features (GDALOpenEx name, allowed drivers
  // and open options); each feature class is an OGR layer of that name.
  virtual QString OgrName() const = 0;
  virtual QStringList OgrDrivers() const = 0;
  virtual QStringList OgrOpenOptions() const { return {}; }
};

// Opens a source for a file; throws EGIS_Exception when the file cannot be read.
using TGIS_PersonalGdbOpenerFn = std::function<std::unique_ptr<TGIS_PersonalGdbSource>(const QString &path)>;
// The opener in use (GDAL's PGeo driver unless replaced).
TGIS_PersonalGdbOpenerFn &GisPersonalGdbOpener();
// The GDAL/ODBC source itself; refuses file names that the ODBC connection text cannot carry
// unchanged (";", quotes or braces).
std::unique_ptr<TGIS_PersonalGdbSource> GisOpenPersonalGdbOGR(const QString &path);

// An Access file opened read-only with one of GDAL's ODBC-based drivers ("PGeo", "ODBC"). The file
// name goes into the ODBC connection text as it stands, so a name that could end or quote that
// text (";", quotes or braces) is refused; throws EGIS_Exception, with fallback as the reason
// when GDAL gives none.
std::shared_ptr<GDALDataset> GisOpenAccessDataset(const QString &path, const char *driver, const QStringList &options,
                                                  const QString &fallback);

// The rows of a table of such a file in stored order, as field name -> value: null where the field
// holds none, else what value gives for the feature and the field's index.
std::vector<QVariantMap> GisAccessRows(OGRLayer &table, const std::function<QVariant(OGRFeature &, int)> &value);

// A row's value by field name, the letter case of the file aside; null when the row has none.
QVariant GisRowValue(const QVariantMap &row, const QString &name);

// The feature classes by the geodatabase's own tables, in row order: with "GDB_Items" the rows
// whose "DataSetSubType1" is 1 (the newer layout), else with "GDB_ObjectClasses" the object
// classes whose "ID" is the "ObjectClassId" of a row of "GDB_FeatureClasses" (the older layout),
// named by "Name". Nothing when the file has neither table: it is no geodatabase.
std::optional<QStringList> GisPersonalGdbFeatureClasses(const TGIS_PersonalGdbSource &source);

// The definition text of a feature class of a file.
QString GisPersonalGdbDefinition(const QString &layer, const QString &file);
// The feature class and the file a definition names; false when the text is not a personal
// geodatabase definition.
bool GisParsePersonalGdbDefinition(const QString &text, QString &layer, QString &file);

class TGIS_LayerPersonalGdb : public TGIS_LayerOGR {
public:
  TGIS_LayerPersonalGdb();
  ~TGIS_LayerPersonalGdb() override;

  bool CanWrite() const override { return false; }
  // The feature class and the file of the definition (the path).
  QString LayerName() const;
  QString DatabasePath() const;
  // The names of the feature classes of the layer's file, as the source lists them; throws
  // EGIS_Exception when the file cannot be read.
  QStringList LayerNames() const;

protected:
  QString driverName() const override { return QStringLiteral("PGeo"); }
  QStringList fileExtensions() const override { return {QStringLiteral(".mdb")}; }
  QString openName() const override;
  QStringList allowedDrivers() const override;
  // The source checks the database file (GisOpenAccessDataset).
  void requireDataFiles() const override {}
  QStringList openOptions() const override;
  bool readLayer(const QString &ogrLayerName) const override;
  void doOpen() override;

private:
  std::unique_ptr<TGIS_PersonalGdbSource> source_;
};
