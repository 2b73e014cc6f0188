#pragma once
// The position database: an SQLite file of the kit's native storage whose layer "Positions" holds
// the collar positions. Recognising the file, making its store layer and holding it open are here.
#include "core/zkDateTime.h"
#include "kit/formats/GisLayerSQLite.h"

#include <QObject>
#include <QString>

#include <memory>

// The store layer of a position database.
class TzkPOSDBLayerSQLite : public TGIS_LayerSQLite {};

// A position time text as a date-time; throws zkDateTime::EConvertError when it does not read.
using zkDateTime::PosDBStringToDateTime;

class TzkPosDB : public QObject {
  Q_OBJECT
public:
  // The text with a to z upper-cased, as the database's Upper does for its conditions.
  static QString UTFDecode(const QString &sValue) { return zkDateTime::UTFDecode(sValue); }

  explicit TzkPosDB(QObject *Owner = nullptr) : QObject(Owner) {}
  ~TzkPosDB() override;

  // The default database file: the data root + "/Positioner/Positions.sqlite".
  static QString LocalDefaultPath();
  static QString LocalDefaultDialect() { return QStringLiteral("SQLITE"); }

  QString Dialect;
  QString Path;
  bool CreateTablesIfMissing = true;
  bool Active() const { return FbActive; }

  // Makes the database active once: the file must hold the layer "Positions"; when it does not
  // (or is no database) it is created with CreateTablesIfMissing, otherwise Active stays false
  // and nothing is raised. While active the store layer is open as LayerPosServer.
  void Open();
  // Not active; the store layer is freed.
  void Close();
  // The open store layer (a point layer of position records); null while closed.
  TGIS_LayerVector *LayerPosServer() const { return FLayerPosServer.get(); }
  // A new store layer on the file (the caller owns it); null unless the dialect is "SQLITE".
  std::unique_ptr<TzkPOSDBLayerSQLite> CreateLayerPos() const;

private:
  bool FbActive = false;
  std::unique_ptr<TzkPOSDBLayerSQLite> FLayerPosServer;
};
