#pragma once
// The position database: an SQLite file of the kit's native storage whose layer "Positions" holds
// the collar positions with the position record. Naming the file, making its store layer, holding
// it open and the few reads of the position-database window are here.
#include "core/zkDateTime.h"
#include "editing/zkLayerSQLite.h"
#include "kit/formats/GisLayerSQLite.h"
#include "platform/Exception.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

// The store layer of a position database.
class TzkSplash;

class TzkPOSDBLayerSQLite : public TGIS_LayerSQLite {};

// Opening or creating the store layer failed; the message is the cause's.
class TzkPosDBException : public Exception {
public:
  using Exception::Exception;
};

// A position time text as a date-time; throws zkDateTime::EConvertError when it does not read.
using zkDateTime::PosDBStringToDateTime;
using zkDateTime::PosDBStringToTime;

class TzkPosDB : public QObject {
  Q_OBJECT
public:
  // The text with a to z upper-cased, as the database's Upper does for its conditions.
  static QString UTFDecode(const QString &sValue) { return zkDateTime::UTFDecode(sValue); }

  explicit TzkPosDB(QObject *Owner = nullptr) : QObject(Owner) {}
  ~TzkPosDB() override;

  // The default database file: the data root + "/Positioner/Positions.sqlite"; empty without a
  // data root.
  static QString LocalDefaultPath();
  static QString LocalDefaultDialect() { return QStringLiteral("SQLITE"); }

  // Drops every field of layPos and adds the sixteen fields of the position record in order.
  static void AddPosFields(TGIS_LayerVector &layPos);
  // The first fourteen fields only (Namn to SentTime): vendor files and the collar database.
  static void AddPosFields14(TGIS_LayerVector &layPos);

  QString Dialect;
  QString Path;
  bool CreateTablesIfMissing = true;
  bool Active() const { return FbActive; }
  // Writing true opens, false closes.
  void SetActive(bool Value, TzkSplash &Progress);

  // Does nothing while active. Opens the store layer; a file, folder or table that is missing is
  // created when CreateTablesIfMissing, otherwise the database stays closed without an error.
  // Throws TzkPosDBException when opening or creating fails, and for an empty Path. Progress
  // shows the creation.
  void Open(TzkSplash &Progress);
  // Not active; the store layer is freed.
  void Close();
  // The open store layer (a point layer of position records); null while closed.
  TzkPOSDBLayerSQLite *LayerPosServer() const { return FLayerPosServer.get(); }
  // A new, unopened store layer on the file (the caller owns it); null unless the dialect is
  // "SQLITE".
  std::unique_ptr<TzkPOSDBLayerSQLite> CreateLayerPos() const;

  // Earliest and latest position time among the positions that satisfy the kit filter sScope
  // (all when empty). Without positions both keep their start values: DateMin the largest double,
  // DateMax the smallest positive normal double. A stored time that does not read throws.
  void SQLMinMaxDate(TDateTime &DateMin, TDateTime &DateMax, const QString &sScope = {}) const;
  // The distinct values of the record field sFld among the positions that satisfy sScope, into
  // lst: "Status" and "Bete" bare (an empty one as 0), the others as SQL text literals. Throws for
  // a field the record lacks.
  void SQLValuesList(const QString &sFld, const QString &sScope, QStringList &lst) const;
  // Compacts the file; an error is shown in the message box, nothing is raised.
  void Vacuum();

private:
  TzkPOSDBLayerSQLite &openLayer() const;

  bool FbActive = false;
  std::unique_ptr<TzkPOSDBLayerSQLite> FLayerPosServer;
};

// The SQLite point layer "Positioner" of the collar-database import, with fields 1 to 14 of the
// position record. The caller sets ConnectionString.
class TzkSQLiteLayerGPSPos : public TzkSQLiteLayer {
public:
  TzkSQLiteLayerGPSPos();
  // Builds the layer with reference system iEPSG when the file does not hold it; returns "".
  QString Prepare(int iEPSG);
  // An empty point layer with the fourteen fields; throws TzkSQLiteLayerException.
  void Build();
  // Merges every point of laySrc into this layer, fields matched by name.
  void Import(const TGIS_LayerVector &laySrc);
};
