#pragma once
// The plan modules' feature tables in SQLite, each a native SQL layer of the kit.
//
// TzkLayerSQLite binds one module table by file and table name and creates the table (and the
// file and its folder) from the module's field table on first use. TzkSQLiteLayer binds a layer by
// its file and name, lists the file's layers and drops and rebuilds a layer; the collar positions
// and the SQLite theme window build on it.
#include "core/zkException.h"
#include "kit/formats/GisLayerSQLite.h"

#include <QString>
#include <QStringList>

#include <functional>

class TzkSplash;

class TzkLayerSQLiteException : public Exception {
public:
  using Exception::Exception;
};

class TzkSQLiteLayerException : public Exception {
public:
  using Exception::Exception;
};

class TzkLayerSQLite : public TGIS_LayerSQLite {
public:
  TzkLayerSQLite();

  QString Dialect() const { return FsDialect; }
  void SetDialect(const QString &Value);
  QString LayerName() const { return FsLayerName; }
  void SetLayerName(const QString &Value);
  // Fired when a new table needs its fields (the module loads its field table).
  std::function<void()> OnAddFields;
  // Answers whether an existing table's fields are right (the module checks, else fixes).
  std::function<bool()> OnCheckFields;

  // When the layer is not open and its file exists: opens the table, creating it when the file
  // does not hold it. A missing file leaves the layer closed. An existing table that cannot be
  // opened raises TzkLayerSQLiteException. A table being created is shown in Progress.
  void Open(TzkSplash &Progress);
  // As Open, but a missing file (and its folder) is created with the table. A table that cannot
  // be created leaves the layer closed, without an exception.
  void CreateTable(TzkSplash &Progress);
  void AddFields();
  // The module's answer; true without a handler. Opening does not call it.
  bool Check();
  QStringList GetAvailableLayers();
  static QString LocalDefaultDialect() { return QStringLiteral("SQLITE"); }

protected:
  void doOpen() override;

private:
  void ApplyConnection();
  void OpenOrCreate(TzkSplash &Progress);

  QString FsDialect;
  QString FsLayerName;
};

// The scope of a module table to one sameby: "[SamebyId] = 'id'", the id quoted by the kit.
QString zkSamebyScope(const QString &sSamebyId);

class TzkSQLiteLayer : public TGIS_LayerSQLite {
public:
  TzkSQLiteLayer() = default;

  QString ConnectionString() const { return FsConnectionString; }
  void SetConnectionString(const QString &Value);
  QString LayerName() const { return FsLayerName; }
  // Also names the kit layer.
  void SetLayerName(const QString &Value);

  // The layer names the file holds (empty for a missing file).
  QStringList GetAvailableLayers();
  // False for a missing file; else whether the file holds LayerName, ignoring case.
  bool Exists();
  void Open();
  // Drops the layer when the file holds it and builds it anew, empty and without fields, for the
  // caller to define; raises TzkSQLiteLayerException when it cannot.
  void Build(TGIS_ShapeType ShpType);

private:
  void ApplyConnection();

  QString FsConnectionString;
  QString FsLayerName;
};
