#pragma once
// The kit's "native" SQLite vector storage, on the sqlite3 C API.
//
// A file holds any number of layers. Per layer, the feature table "<Layer>_FEA" has the columns
// GIS_UID (the shape's uid), GIS_GEOMETRY (WKB), GIS_XMIN/GIS_YMIN/GIS_XMAX/GIS_YMAX (its extent)
// and one column per field, declared with its width ("Namn" VARCHAR(60)); "<Layer>_FEA_RTREE"
// is its R*Tree index. The master tables GIS_LAYERS (shape type, dimension, EPSG, WKT, extent)
// and GIS_FIELDS (kind, width, decimals, order) describe the layers. Layer and table names match
// without regard to letter case.
//
// The layer is addressed by its connection parameters (Storage=Native, Layer, ENGINEOPTIONS=16,
// Dialect=SQLITE, Sqlite=<file>), set one by one or given as the one-line definition
// "Storage=Native\nLayer=...\nSQLite=...\n.ttkls" as the path, where each \n is the two
// characters backslash and n.
//
// The layer's part of the table is the rows that match the layer's Scope when it is opened
// (compiled to SQL with bound values) and the row of the highest uid, so new shapes never take a
// stored uid. Open reads none of them: GetShape reads a row when asked, and loops stream the rows
// from the table, so a table larger than memory loops as well as a small one. The layer holds
// in memory only the rows changed since the last save and those whose shapes the program has
// asked for (GetShape, or a loop's shape that was changed); a loop's shape of any other row is
// the loop's own and valid until the loop moves on. ForEachRow streams rows without the layer.
// SaveAll writes the changes in one transaction; a save of many new rows fills the spatial
// index after the rows, packed, instead of one entry per row.
//
// The layers of one file (one canonical path) share one connection, closed with the last of
// them; use them on one thread. A TGIS_SQLiteTransaction on the file saves them together.
#include "kit/GisFilterSQL.h"
#include "kit/GisLayerVector.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;
class TGIS_SQLiteTransaction;

// A prepared statement on a layer's connection. Step() moves to the next row (false at the end,
// throws EGIS_Exception on an error).
class TGIS_SQLiteQuery {
public:
  TGIS_SQLiteQuery(sqlite3 *db, const QString &sql, const QVariantList &binds = {});
  ~TGIS_SQLiteQuery();
  TGIS_SQLiteQuery(TGIS_SQLiteQuery &&other) noexcept;
  Q_DISABLE_COPY(TGIS_SQLiteQuery)

  bool Step();
  // Runs to the end (for statements without rows).
  void Exec();
  int ColumnCount() const;
  QString ColumnName(int i) const;
  // Null, integer (qlonglong), real (double), text (QString) or blob (QByteArray).
  QVariant Value(int i) const;
  QString Text(int i) const;
  bool IsNull(int i) const;
  sqlite3_stmt *Handle() const { return stmt_; }

private:
  sqlite3 *db_;
  sqlite3_stmt *stmt_ = nullptr;
};

// One streamed row: uid, geometry in a free shape, field values by position or name.
class TGIS_LayerSQLiteRow : public TGIS_FilterRecord {
public:
  TGIS_Uid Uid = 0;
  const TGIS_Shape *Geometry = nullptr;
  const TGIS_FieldList *Fields = nullptr;
  QVariantList Values;
  QVariant FilterFieldValue(const QString &name) const override;
  QVariant Value(const QString &name) const { return FilterFieldValue(name); }
};

class TGIS_LayerSQLite : public TGIS_LayerVector {
public:
  TGIS_LayerSQLite();
  ~TGIS_LayerSQLite() override;

  // Connection parameters (names without regard to case).
  void SetSQLParameter(const QString &name, const QString &value);
  QString SQLParameter(const QString &name) const;
  // Parses a one-line definition ("Key=Value\n...\n.ttkls", literal backslash-n) or a definition
  // in real lines; false when the text is not one. A "\n" inside a value (a Windows path such as
  // "C:\nya\x.mdb") stays in the value.
  static bool ParseDefinition(const QString &text, QMap<QString, QString> &params);
  static bool IsDefinition(const QString &text);
  // Where the "\n" that ends the part beginning at from lies in a one-line definition, or -1.
  static qsizetype DefinitionPartEnd(const QString &text, qsizetype from = 0);
  // The SQLite file and the layer name the parameters (or the path) give.
  QString DatabasePath() const;
  QString LayerName() const;
  // "<Layer>_FEA" as stored (the layer's own letter case).
  QString FeatureTable() const;

  // The layer names in the file (empty when the file does not exist or holds none).
  QStringList GetAvailableLayers() const;
  // Whether the file holds this layer (case-insensitive).
  bool Exists() const;
  // Drops the layer's tables and master entries from the file (the layer is closed first).
  void DropLayer();

  // In memory only: the master table takes the new system with the layer's next save (SaveAll,
  // also with no shape changed, or a file transaction's Commit).
  void SetCS(std::shared_ptr<TGIS_CSCoordinateSystem> cs) override;

  // The open layer's connection (the file's, shared with its other layers), for SQL the program
  // runs itself. Throws when not open.
  sqlite3 *Connection() const;
  // A query on the connection with bound values.
  TGIS_SQLiteQuery Query(const QString &sql, const QVariantList &binds = {}) const;
  // A filter text compiled for this layer's table: append " where " + Sql and bind Binds.
  TGIS_FilterSQL CompileFilter(const QString &filterText) const;
  // The column of a field (quoted), or empty when the layer has no such field; for SQL that names
  // a field given at run time.
  QString FieldColumn(const QString &fieldName) const;

  // Streams the stored rows within an extent that match the scope and a query, in uid order,
  // without loading them into the layer; fn returns false to stop. Unsaved edits are not seen.
  void ForEachRow(const TGIS_Extent &extent, const QString &query,
                  const std::function<bool(const TGIS_LayerSQLiteRow &row)> &fn) const;
  // The same rows with only their stored extent (empty for a row without geometry) and the
  // values of the named fields, in that order (empty for a name the layer lacks): for scans that
  // need a few columns of many rows, without reading geometries or other fields.
  void ForEachRowValues(const TGIS_Extent &extent, const QString &query, const QStringList &fields,
                        const std::function<bool(TGIS_Uid uid, const TGIS_Extent &rowExtent, const QVariantList &values)> &fn) const;

  // The extent of the layer's part of the table and of its unsaved shapes.
  void RecalcExtent() override;

protected:
  void doOpen() override;
  void doClose() override;
  void doBuild(const QString &path, const TGIS_Extent &extent, TGIS_ShapeType shapeType,
               TGIS_DimensionType dim) override;
  void doSaveAll(const TGIS_LayerChanges &changes) override;
  bool deferSave() override;
  void doSaveSystem() override;
  TGIS_Shape *doFetch(TGIS_Uid uid) override;
  std::unique_ptr<TGIS_LayerVectorEnumerator::Source> doStream(const TGIS_StreamRequest &request) override;
  bool holdsAllRows() const override { return conn_ == nullptr; }
  TGIS_DetachedRows doDetachedRows(const TGIS_StreamRequest &request) const override;

private:
  struct Conn;
  class Stream;
  friend class Stream;
  friend class TGIS_SQLiteTransaction;
  // The file's connection, opened when no layer holds it (or the path now names another file).
  static std::shared_ptr<Conn> sharedConnection(const QString &file, bool create);
  void connect(bool create);
  void disconnect();
  void ensureMaster();
  // Runs body in one transaction: committed when it returns, rolled back when it throws.
  void transaction(const std::function<void()> &body, const char *begin = "BEGIN");
  // Drops the tables and master entries of a stored layer (inside a transaction).
  void dropTables(const QString &storedName);
  bool findLayer(QString &storedName) const;
  void createFeatureTable(const QString &table, const std::vector<TGIS_FieldInfo> &fields);
  void writeFieldMaster();
  // Writes the layer's master entry and gives the extent of its stored rows.
  TGIS_Extent writeLayerMaster();
  QString selectSql(const TGIS_Extent &extent, const TGIS_FilterSQL &where, QVariantList &binds,
                    const QString &columns = {}) const;
  TGIS_FilterSQL scopeAndQuery(const QString &query) const;
  void readRow(sqlite3_stmt *stmt, TGIS_Shape &shape, QVariantList *values) const;
  // The current fields as stored columns ("NULL" for a field not stored yet), after GIS_UID and
  // GIS_GEOMETRY.
  QString selectColumns() const;
  TGIS_ShapeData rowData(sqlite3_stmt *stmt) const;
  void readRowInto(sqlite3_stmt *stmt, TGIS_ShapeData &data) const;
  TGIS_FilterSQL compiled(const TGIS_Filter &filter) const;
  // The condition of the layer's part of the table (empty when it is the whole table).
  TGIS_FilterSQL heldPart() const;
  // Ends the statements of running loops before the connection writes; they resume after the
  // last row they gave.
  void parkStreams();
  QString streamSql(const TGIS_StreamRequest &request, TGIS_Uid after, QVariantList &binds) const;
  // Fills the spatial index anew from the rows' stored extents.
  void rebuildIndex();

  struct HeldColumn {
    QString Column;
    TGIS_FieldType Type = TGIS_FieldType::String;
  };
  // What a written save changes in the layer, taken on when the save is committed.
  struct Saved {
    TGIS_Extent Extent;
    bool Structure = false;
    QHash<QString, HeldColumn> HeldColumns;
  };
  void takeSaved(const Saved &saved);
  std::unique_ptr<Saved> committing_;   // written in a file transaction not committed yet
  std::shared_ptr<const TGIS_Filter> heldScope_;
  QHash<QString, HeldColumn> heldColumns_;   // the scope's fields (upper-cased) as stored
  TGIS_Uid heldMaxUid_ = 0;
  std::vector<Stream *> streams_;
  bool opening_ = false;
  std::shared_ptr<TGIS_CSCoordinateSystem> storedCS_;   // the system the master table holds
  bool systemUnsaved_ = false;
  QMap<QString, QString> params_;   // keys upper-cased
  std::shared_ptr<Conn> conn_;
  QString storedName_;               // the layer name as the file spells it
};

// Saves of the layers of one file kept together, all or nothing: e.g. a sameby's rows of
// several tables replaced at once. While it is open, SaveAll of the file's layers writes nothing
// and only enlists the layer (loops, GetShape and drawing show its unsaved changes as ever).
// Commit writes every enlisted layer's changes in one SQLite transaction, and only after the
// COMMIT are they marked saved. When anything fails, nothing is written, every layer keeps
// exactly its unsaved changes (to save again or revert), and Commit throws. Destroyed without
// Commit it writes nothing and leaves the changes to the caller. Commit, failed or not, ends it;
// a layer closed or destroyed meanwhile drops out. Writes other than saves (Build, DropLayer,
// Query) go to the file at once.
class TGIS_SQLiteTransaction {
public:
  // On a file, or on an open layer's file. Throws EGIS_Exception when the file cannot be opened
  // or a transaction is open on it.
  explicit TGIS_SQLiteTransaction(const QString &databasePath);
  explicit TGIS_SQLiteTransaction(const TGIS_LayerSQLite &layer);
  ~TGIS_SQLiteTransaction();
  Q_DISABLE_COPY(TGIS_SQLiteTransaction)

  // Throws EGIS_Exception when the transaction has ended; when a save fails, what it threw.
  void Commit();

private:
  friend class TGIS_LayerSQLite;
  void begin(std::shared_ptr<TGIS_LayerSQLite::Conn> conn);
  void end();
  void enlist(TGIS_LayerSQLite *layer);
  void drop(TGIS_LayerSQLite *layer);

  std::shared_ptr<TGIS_LayerSQLite::Conn> conn_;
  std::vector<TGIS_LayerSQLite *> layers_;   // in the order they enlisted
};

// Column declaration of a field ("VARCHAR(60)", "NUMERIC(10,2)", ...).
QString GisSQLiteDeclaration(const TGIS_FieldInfo &field);
