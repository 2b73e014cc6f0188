#pragma once
// A collar vendor's Access database (one table of collars, one of their positions), read only:
// its collars, a preview of chosen collars' positions, and point and line shapefiles of them per
// collar, per year or both, optionally also imported into an SQLite collar layer.
//
// The file is read through a source (TzkCollarDBSource); the program's source is GDAL's ODBC
// driver over unixODBC and the mdbtools ODBC driver. Keys are matched and rows sorted here, never
// handed to the driver as SQL, so nothing in the file or in a key list can change a query.
#include "collars/zkPosDB.h"

#include "kit/GisTypes.h"
#include "platform/Property.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <set>
#include <vector>

class TGIS_LayerVector;
class TGIS_Shape;
class TGIS_ViewerBase;
class TWGS2RT90;

struct TzkCollarDBColumn {
  QString Name;
  // LongLong for integer columns, QString for texts, QDateTime/QDate for dates, Double for reals.
  QMetaType::Type Type = QMetaType::QString;
};

class TzkCollarDBSource {
public:
  virtual ~TzkCollarDBSource() = default;
  // The user tables of the file.
  virtual QStringList TableNames() const = 0;
  // A table's columns in stored order with their types; throws Exception when it cannot be read.
  virtual std::vector<TzkCollarDBColumn> Columns(const QString &table) const = 0;
  // Every row in stored order, column name -> value of the column's type (null when empty);
  // throws Exception when the table cannot be read.
  virtual std::vector<QVariantMap> Rows(const QString &table) const = 0;
};

// Opens a source; throws Exception when the file cannot be read.
using TzkCollarDBOpenerFn = std::function<std::unique_ptr<TzkCollarDBSource>(const QString &path)>;
// The opener in use (the ODBC source unless replaced).
TzkCollarDBOpenerFn &zkCollarDBOpener();
// GDAL's ODBC driver; refuses file names that the ODBC connection text cannot carry unchanged.
std::unique_ptr<TzkCollarDBSource> zkOpenCollarDBODBC(const QString &path);

// Why reading stopped: nothing yet, end of the positions, a new year, a new collar.
enum TSave2LayerResult { s2lNone, s2lEOF, s2lYear, s2lRD };
// The breaks that start a new output file (s2lYear, s2lRD).
using TS2LReasons = std::set<TSave2LayerResult>;

class TGPSCollarsDB : public QObject {
  Q_OBJECT
public:
  // One row of the collar table.
  struct TCollar {
    QVariant Key;  // CMP_PK as stored: an integer or a text
    QString Name;
    QString Description;
  };

  explicit TGPSCollarsDB(QObject *Owner = nullptr);
  ~TGPSCollarsDB() override;

  MIRVALO_PROPERTY(QString, DBPath, FsDBPath)
  // Writing true opens the file (it stays closed without both tables, or when it cannot be
  // read); false closes it.
  bool Active() const { return bool(FSource); }
  void SetActive(bool Value);
  // Why the last opening failed (empty when it did not, or when the tables were missing).
  QString OpenError() const { return FsOpenError; }

  // The collar rows ordered by key.
  const std::vector<TCollar> &Collars() const { return FCollars; }
  // Whether the collar table's CMP_PK is an integer column.
  bool CollarKeyIsInteger() const { return FbCollarKeyInteger; }
  // The keys as an "in" list: integers bare, texts in single quotes (quotes inside doubled).
  static QString IdsText(const QVariantList &Keys, bool bInteger);

  // The preview: only the first assignment counts; the viewer takes both preview layers.
  TGIS_ViewerBase *ViewerWnd() const { return FViewerWnd; }
  void SetViewerWnd(TGIS_ViewerBase *Viewer);
  TGIS_LayerVector *CoordLayer() const { return FlayCoord; }
  TGIS_LayerVector *LineLayer() const { return FlayLine; }

  TzkSQLiteLayerGPSPos &SQLiteLayer() const { return *FSQLiteLayer; }
  MIRVALO_PROPERTY(bool, SaveAsSQLite, FbSaveAsSQLite)

  // Setting the breaks also begins a new write run: files built before are rebuilt if met again.
  TS2LReasons Reasons() const { return Fs2lReasons; }
  void SetReasons(const TS2LReasons &Value);
  MIRVALO_PROPERTY(bool, DoPoints, FbDoPoints)
  MIRVALO_PROPERTY(bool, DoLines, FbDoLines)
  MIRVALO_PROPERTY(QString, PointsDir, FsPointsDir)
  MIRVALO_PROPERTY(QString, LinesDir, FsLinesDir)
  MIRVALO_PROPERTY(QString, FileName, FsFileName)
  MIRVALO_PROPERTY(int, EPSG, FiEPSG)

  // Fills the preview layers with the positions of the collars listed in sIds ("in"-list form);
  // ends the write run.
  void Show(const QString &sIds);
  // Writes the positions of the collars listed in sIds as files; returns the number of files
  // built (reopened files of the run do not count). Throws Exception for a file that cannot be
  // replaced; files closed before stay written.
  int SaveAsShapes(const QString &sIds);

  // Remarks of the reads since the database was opened (heights that did not read, one a line).
  const QStringList &Log() const { return FlstLog; }

private:
  bool KeyIsInteger() const;
  std::vector<const QVariantMap *> Query(const QString &sIds);
  const TCollar *CollarOf(const QVariant &Key) const;
  QString RowYear() const;
  TGIS_Point RowPoint(const QVariantMap &row, double &dAltitude, const QString &sName);
  TSave2LayerResult FillUntilBreak(TGIS_LayerVector *layPoint, TGIS_LayerVector *layLine,
                                   TGIS_LayerVector *layPending);
  void CloseFile(std::unique_ptr<TGIS_LayerVector> &lay, TGIS_LayerVector *layPending);
  std::unique_ptr<TGIS_LayerVector> OpenFile(const QString &sPath, bool bPoints, int &iBuilt);

  QString FsDBPath;
  QString FsOpenError;
  std::unique_ptr<TzkCollarDBSource> FSource;
  QString FsTab4Collars, FsTab4Positions;
  std::vector<TCollar> FCollars;
  bool FbCollarKeyInteger = true;
  bool FbPositionKeyInteger = true;
  bool FbPositionsRead = false;
  std::vector<QVariantMap> FPositions;

  // The rows of the last query and the current one.
  std::vector<const QVariantMap *> FRows;
  size_t FiRow = 0;

  TGIS_ViewerBase *FViewerWnd = nullptr;
  std::unique_ptr<TGIS_LayerVector> FlayCoordOwn, FlayLineOwn;
  TGIS_LayerVector *FlayCoord = nullptr;
  TGIS_LayerVector *FlayLine = nullptr;
  std::unique_ptr<TzkSQLiteLayerGPSPos> FSQLiteLayer;
  std::unique_ptr<TWGS2RT90> FWGS2RT90;
  bool FbSaveAsSQLite = false;

  int FiEPSG = 3006;
  QString FsYear, FsRD;
  TS2LReasons Fs2lReasons;
  // The files built since the breaks were last set.
  std::set<QString> FRunPaths;
  bool FbDoPoints = true;
  bool FbDoLines = true;
  QString FsPointsDir, FsLinesDir;
  QString FsFileName = QStringLiteral("GPSHalsband");
  QStringList FlstLog;
};
