/*
 * Stores a vector layer in a SQLite database: a feature table with WKB geometry, an R-tree of the
 * row extents, and two master tables describing layers and fields. The path or a definition text
 * names the database and the layer; doOpen loads rows into memory shapes, and doSaveAll writes the
 * changes back in one transaction. ForEachRow and Query read the database itself, so they need an
 * open connection and do not see unsaved edits. Opening or building sets the connection and the
 * stored name, and closing or a failure there drops both.
 */
#include "kit/GisLayerSQLite.h"

#include "kit/GisCS.h"
#include "kit/GisException.h"
#include "kit/GisOGRGeometry.h"
#include "kit/GisValue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

namespace {

QString tr(const char *text) { return QCoreApplication::translate("GisLayerSQLite", text); }

const QString kUid = QStringLiteral("GIS_UID");
const QString kGeometry = QStringLiteral("GIS_GEOMETRY");
// The order matters: doSaveAll binds these six columns as parameters 1 to 6, with the extent as
// xmin, ymin, xmax, ymax.
const QStringList kOwnColumns{QStringLiteral("GIS_UID"), QStringLiteral("GIS_GEOMETRY"), QStringLiteral("GIS_XMIN"),
                              QStringLiteral("GIS_YMIN"), QStringLiteral("GIS_XMAX"), QStringLiteral("GIS_YMAX")};
const QString kDefinitionEnd = QStringLiteral(".ttkls");

QString errorOf(sqlite3 *db) { return db ? QString::fromUtf8(sqlite3_errmsg(db)) : tr("no database"); }

// Runs one or more statements separated by semicolons and stops at the first that fails. The
// message belongs to SQLite's allocator, so it is copied into a QString before it is freed.
void exec(sqlite3 *db, const QString &sql) {
  char *err = nullptr;
  if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
    const QString msg = QString::fromUtf8(err ? err : "");
    sqlite3_free(err);
    throw EGIS_Exception(tr("SQLite: %1").arg(msg));
  }
}

int shapeCode(TGIS_ShapeType t) { return int(t); }
int dimCode(TGIS_DimensionType d) { return int(d); }

QString rtreeOf(const QString &table) { return table + QStringLiteral("_RTREE"); }

// SQLite types the value, not the column, so the stored type is looked at first and the field type
// only steers dates and booleans. A date may be stored as a day number or as text; a boolean
// stored as anything but an integer falls through and comes back as it is.
QVariant columnValue(sqlite3_stmt *st, int i, TGIS_FieldType type) {
  const int t = sqlite3_column_type(st, i);
  if (t == SQLITE_NULL) return {};
  switch (type) {
  case TGIS_FieldType::Date:
    if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) return GisDayNumberToDateTime(sqlite3_column_double(st, i));
    return GisTextToDateTime(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)),
                                               sqlite3_column_bytes(st, i)));
  case TGIS_FieldType::Boolean:
    if (t == SQLITE_INTEGER) return sqlite3_column_int64(st, i) != 0;
    break;
  default: break;
  }
  if (t == SQLITE_INTEGER) return QVariant(qlonglong(sqlite3_column_int64(st, i)));
  if (t == SQLITE_FLOAT) return QVariant(sqlite3_column_double(st, i));
  return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
}

} // namespace

// ---- query

TGIS_SQLiteQuery::TGIS_SQLiteQuery(sqlite3 *db, const QString &sql, const QVariantList &binds) : db_(db) {
  if (!db) throw EGIS_Exception(tr("The SQLite layer is not open"));
  const QByteArray text = sql.toUtf8();
  if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt_, nullptr) != SQLITE_OK)
    throw EGIS_Exception(tr("SQLite: %1").arg(errorOf(db)));
  // Checked before binding so that a missing or extra value is an error rather than a parameter
  // left NULL without notice.
  const int wanted = sqlite3_bind_parameter_count(stmt_);
  if (wanted != binds.size()) {
    // The destructor does not run for an object whose constructor throws, so the statement is
    // finalized here by hand.
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    throw EGIS_Exception(tr("SQLite: the statement takes %1 values, %2 given").arg(wanted).arg(binds.size()));
  }
  GisBindValues(stmt_, binds);
}

TGIS_SQLiteQuery::~TGIS_SQLiteQuery() {
  if (stmt_) sqlite3_finalize(stmt_);
}

// The source gives up its statement, so that just one of the two objects finalizes it.
TGIS_SQLiteQuery::TGIS_SQLiteQuery(TGIS_SQLiteQuery &&o) noexcept : db_(o.db_), stmt_(o.stmt_) { o.stmt_ = nullptr; }

// True means a row is ready to read and false means the statement has finished. Any other result,
// a busy database or a broken constraint among them, throws with the connection's message.
bool TGIS_SQLiteQuery::Step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw EGIS_Exception(tr("SQLite: %1").arg(errorOf(db_)));
}

// Steps to the end and drops any rows. A write takes effect by being stepped, so preparing a
// statement without Exec changes nothing.
void TGIS_SQLiteQuery::Exec() {
  while (Step()) {
  }
}

int TGIS_SQLiteQuery::ColumnCount() const { return sqlite3_column_count(stmt_); }
QString TGIS_SQLiteQuery::ColumnName(int i) const { return QString::fromUtf8(sqlite3_column_name(stmt_, i)); }
bool TGIS_SQLiteQuery::IsNull(int i) const { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }
QString TGIS_SQLiteQuery::Text(int i) const {
  return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt_, i)), sqlite3_column_bytes(stmt_, i));
}

QVariant TGIS_SQLiteQuery::Value(int i) const {
  switch (sqlite3_column_type(stmt_, i)) {
  case SQLITE_NULL: return {};
  case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(stmt_, i)));
  case SQLITE_FLOAT: return QVariant(sqlite3_column_double(stmt_, i));
  case SQLITE_BLOB:
    // This constructor copies the bytes. SQLite's own pointer is good only until the next step,
    // reset or finalize, and the returned value may outlive that.
    return QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt_, i)), sqlite3_column_bytes(stmt_, i));
  default: return Text(i);
  }
}

QVariant TGIS_LayerSQLiteRow::FilterFieldValue(const QString &name) const {
  const int i = Fields ? Fields->Find(name) : -1;
  // Values are held in field order, so the field's index is also the index of its value. An
  // unknown name gives an invalid QVariant.
  return i < 0 ? QVariant() : Values.value(i);
}

// ---- layer

struct TGIS_LayerSQLite::Conn {
  sqlite3 *db = nullptr;
  ~Conn() {
    // sqlite3_close_v2 accepts a connection that still has open statements and frees it when the
    // last one is finalized, so a query that outlives the layer does not leave the close refused.
    if (db) sqlite3_close_v2(db);
  }
};

TGIS_LayerSQLite::TGIS_LayerSQLite() {
  params_[QStringLiteral("STORAGE")] = QStringLiteral("Native");
  params_[QStringLiteral("DIALECT")] = QStringLiteral("SQLITE");
}

TGIS_LayerSQLite::~TGIS_LayerSQLite() = default;

void TGIS_LayerSQLite::SetSQLParameter(const QString &name, const QString &value) { params_[name.trimmed().toUpper()] = value; }

// A definition text in the path wins over values given through SetSQLParameter. It is parsed again
// on each call, so a changed path takes effect at once.
QString TGIS_LayerSQLite::SQLParameter(const QString &name) const {
  QMap<QString, QString> fromPath;
  if (ParseDefinition(Path(), fromPath)) {
    const auto it = fromPath.constFind(name.trimmed().toUpper());
    if (it != fromPath.constEnd()) return it.value();
  }
  return params_.value(name.trimmed().toUpper());
}

bool TGIS_LayerSQLite::IsDefinition(const QString &text) {
  const QString t = text.trimmed();
  return t.endsWith(kDefinitionEnd, Qt::CaseInsensitive) && t.contains(u'=');
}

// Adds to params without clearing it, and leaves it alone when the text is no definition. For
// "Layer=roads\nSqlite=a.db\n.ttkls" the result is LAYER = "roads" and SQLITE = "a.db".
bool TGIS_LayerSQLite::ParseDefinition(const QString &text, QMap<QString, QString> &params) {
  if (!IsDefinition(text)) return false;
  QString t = text.trimmed();
  t.chop(kDefinitionEnd.size());
  // The line break may be written as a backslash and an n, as in the one-line form, so both
  // spellings are brought to a real break before the split.
  t.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
  t.replace(QStringLiteral("\r"), QString());
  for (const QString &line : t.split(u'\n', Qt::SkipEmptyParts)) {
    // Only the first equals sign splits the line, so a value may contain more of them. A line
    // without one, or with nothing before it, is skipped, and a repeated name keeps its last
    // value.
    const int eq = line.indexOf(u'=');
    if (eq <= 0) continue;
    params[line.left(eq).trimmed().toUpper()] = line.mid(eq + 1).trimmed();
  }
  return true;
}

QString TGIS_LayerSQLite::DatabasePath() const {
  const QString p = SQLParameter(QStringLiteral("Sqlite"));
  if (!p.isEmpty()) return p;
  // A definition that names no Sqlite file gives an empty path, since its own text must not be
  // opened as a file name.
  return IsDefinition(Path()) ? QString() : Path();
}

QString TGIS_LayerSQLite::LayerName() const {
  const QString l = SQLParameter(QStringLiteral("Layer"));
  return l.isEmpty() ? Name() : l;
}

QString TGIS_LayerSQLite::FeatureTable() const {
  // While the layer is open the name comes from the database with its stored spelling, so changing
  // Name or the Layer parameter does not redirect an open layer to another table.
  return (storedName_.isEmpty() ? LayerName() : storedName_) + QStringLiteral("_FEA");
}

void TGIS_LayerSQLite::connect(bool create) {
  // A second call keeps the existing connection, whatever create says.
  if (conn_) return;
  const QString storage = SQLParameter(QStringLiteral("Storage"));
  if (!storage.isEmpty() && storage.compare(QLatin1String("Native"), Qt::CaseInsensitive) != 0)
    throw EGIS_Exception(tr("The SQL storage %1 is not supported").arg(storage));
  const QString dialect = SQLParameter(QStringLiteral("Dialect"));
  if (!dialect.isEmpty() && dialect.compare(QLatin1String("SQLITE"), Qt::CaseInsensitive) != 0)
    throw EGIS_Exception(tr("The SQL dialect %1 is not supported").arg(dialect));
  const QString file = DatabasePath();
  if (file.isEmpty()) throw EGIS_Exception(tr("The SQLite layer %1 has no database file").arg(LayerName()));
  if (!create && !QFileInfo::exists(file)) throw EGIS_Exception(tr("The database %1 does not exist").arg(file));
  if (create) QDir().mkpath(QFileInfo(file).absolutePath());
  // The new connection stays in a local until it is fully set up, so a throw leaves conn_ empty.
  // SQLite usually hands back a handle even when opening fails; Conn closes it after the message
  // has been read.
  auto c = std::make_unique<Conn>();
  // Without SQLITE_OPEN_CREATE a wrong path fails instead of making an empty database. NOMUTEX
  // turns off SQLite's locking of the connection, so two threads must not use this layer's
  // connection at the same time.
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(QFile::encodeName(file).constData(), &c->db, flags, nullptr) != SQLITE_OK)
    throw EGIS_Exception(tr("Cannot open the database %1: %2").arg(file, errorOf(c->db)));
  // A lock held by another connection is waited for up to 5000 ms before a statement fails as
  // busy.
  sqlite3_busy_timeout(c->db, 5000);
  // SQLite keeps added functions per connection, so they are registered here, before any filter
  // SQL is prepared on it.
  GisRegisterFilterFunctions(c->db);
  conn_ = std::move(c);
}

void TGIS_LayerSQLite::disconnect() { conn_.reset(); }

// Harmless on an existing database, as both tables are made only when missing. Layer names compare
// with NOCASE, so "Roads" and "ROADS" are one layer and cannot both have a row.
void TGIS_LayerSQLite::ensureMaster() {
  exec(conn_->db,
       QStringLiteral("CREATE TABLE IF NOT EXISTS GIS_LAYERS (LAYER_NAME TEXT PRIMARY KEY COLLATE NOCASE, "
                      "SHAPE_TYPE INTEGER, DIMENSION INTEGER, EPSG INTEGER, WKT TEXT, "
                      "XMIN REAL, YMIN REAL, XMAX REAL, YMAX REAL);"
                      "CREATE TABLE IF NOT EXISTS GIS_FIELDS (LAYER_NAME TEXT COLLATE NOCASE, POSITION INTEGER, "
                      "FIELD_NAME TEXT COLLATE NOCASE, FIELD_TYPE INTEGER, WIDTH INTEGER, DECIMALS INTEGER, "
                      "PRIMARY KEY (LAYER_NAME, FIELD_NAME));"));
}

void TGIS_LayerSQLite::transaction(const std::function<void()> &body, const char *begin) {
  // Outside the try block: if BEGIN itself fails there is nothing to roll back. SQLite does not
  // nest BEGIN, so body must not call transaction again.
  exec(conn_->db, QString::fromLatin1(begin));
  try {
    body();
    exec(conn_->db, QStringLiteral("COMMIT"));
  } catch (...) {
    // The result is ignored on purpose, so that the caller gets the exception that caused the
    // rollback and not one from the rollback.
    sqlite3_exec(conn_->db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

// Removes the tables of a layer and its rows in both master tables. Callers run it inside a
// transaction, so a failure half way leaves the layer whole. It expects the stored spelling that
// findLayer gives.
void TGIS_LayerSQLite::dropTables(const QString &stored) {
  const QString table = stored + QStringLiteral("_FEA");
  exec(conn_->db, QStringLiteral("DROP TABLE IF EXISTS %1; DROP TABLE IF EXISTS %2;")
                      .arg(GisQuoteIdentifier(table), GisQuoteIdentifier(rtreeOf(table))));
  TGIS_SQLiteQuery(conn_->db, QStringLiteral("DELETE FROM GIS_FIELDS WHERE LAYER_NAME = ? COLLATE NOCASE"), {stored}).Exec();
  TGIS_SQLiteQuery(conn_->db, QStringLiteral("DELETE FROM GIS_LAYERS WHERE LAYER_NAME = ? COLLATE NOCASE"), {stored}).Exec();
}

bool TGIS_LayerSQLite::findLayer(QString &stored) const {
  // A SELECT from a missing table already fails when prepared, so a database without the master
  // table is recognised here and reads as having no such layer.
  TGIS_SQLiteQuery master(conn_->db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'GIS_LAYERS'"));
  if (!master.Step() || master.Value(0).toInt() == 0) return false;
  TGIS_SQLiteQuery q(conn_->db, QStringLiteral("SELECT LAYER_NAME FROM GIS_LAYERS WHERE LAYER_NAME = ? COLLATE NOCASE"),
                     {LayerName()});
  if (!q.Step()) return false;
  // The spelling kept in the database is returned, as the feature table was named with it. When
  // nothing is found, stored keeps its old value.
  stored = q.Text(0);
  return true;
}

QStringList TGIS_LayerSQLite::GetAvailableLayers() const {
  QStringList out;
  const QString file = DatabasePath();
  if (file.isEmpty() || !QFileInfo::exists(file)) return out;
  // Works on a read-only connection of its own, so it can be asked on a closed layer and leaves
  // conn_ as it is. A missing file gives an empty list, while one that cannot be opened throws.
  sqlite3 *db = nullptr;
  if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    const QString msg = errorOf(db);
    sqlite3_close_v2(db);
    throw EGIS_Exception(tr("Cannot open the database %1: %2").arg(file, msg));
  }
  try {
    // The queries live inside the try block, so their statements are finalized before the
    // connection is closed on either way out.
    TGIS_SQLiteQuery master(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'GIS_LAYERS'"));
    if (master.Step() && master.Value(0).toInt() > 0) {
      TGIS_SQLiteQuery q(db, QStringLiteral("SELECT LAYER_NAME FROM GIS_LAYERS ORDER BY LAYER_NAME"));
      while (q.Step()) out << q.Text(0);
    }
  } catch (...) {
    sqlite3_close_v2(db);
    throw;
  }
  sqlite3_close_v2(db);
  return out;
}

bool TGIS_LayerSQLite::Exists() const {
  const QString name = LayerName();
  for (const QString &l : GetAvailableLayers())
    if (l.compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

void TGIS_LayerSQLite::DropLayer() {
  // An open layer is closed first, so its shapes do not stay in memory over tables that are gone.
  // The connection made next is only for the drop and is let go on success and on failure.
  if (IsOpened()) Close();
  connect(false);
  try {
    QString stored;
    if (findLayer(stored)) transaction([&] { dropTables(stored); });
  } catch (...) {
    disconnect();
    throw;
  }
  disconnect();
}

sqlite3 *TGIS_LayerSQLite::Connection() const {
  if (!conn_) throw EGIS_Exception(tr("The SQLite layer %1 is not open").arg(LayerName()));
  return conn_->db;
}

TGIS_SQLiteQuery TGIS_LayerSQLite::Query(const QString &sql, const QVariantList &binds) const {
  return TGIS_SQLiteQuery(Connection(), sql, binds);
}

QString TGIS_LayerSQLite::FieldColumn(const QString &fieldName) const {
  const int i = FindField(fieldName);
  // StoredName is the column as it stands in the table now. A field not saved yet has none and
  // gives an empty string, since there is no column to query.
  if (i < 0 || FieldInfo(i).StoredName.isEmpty()) return {};
  return GisQuoteIdentifier(FieldInfo(i).StoredName);
}

TGIS_FilterSQL TGIS_LayerSQLite::CompileFilter(const QString &filterText) const {
  const auto filter = TGIS_Filter::Parse(filterText);
  // The callback maps field names to stored columns and reports false for an unknown field or one
  // without a column yet. A renamed field is therefore still found under its old column until it
  // is saved.
  return GisFilterToSQL(*filter, [this](const QString &name, TGIS_SQLColumn &out) {
    const int i = FindField(name);
    if (i < 0 || FieldInfo(i).StoredName.isEmpty()) return false;
    out.Name = FieldInfo(i).StoredName;
    out.Type = FieldInfo(i).FieldType;
    return true;
  });
}

TGIS_FilterSQL TGIS_LayerSQLite::scopeAndQuery(const QString &query) const {
  TGIS_FilterSQL a = CompileFilter(Scope());
  const TGIS_FilterSQL b = CompileFilter(query);
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  // The values must follow the order of the question marks, so the scope's come first in both the
  // text and the list. "A > ?" with 5 and "B = ?" with 7 join to "(A > ? AND B = ?)" with 5, 7.
  // The two-argument arg fills both places in one pass, so a "%2" inside the first filter is not
  // replaced.
  a.Sql = QStringLiteral("(%1 AND %2)").arg(a.Sql, b.Sql);
  a.Binds += b.Binds;
  return a;
}

QString TGIS_LayerSQLite::selectSql(const TGIS_Extent &extent, const TGIS_FilterSQL &where, QVariantList &binds) const {
  // readRow and the callers rely on this order: uid in column 0, geometry in column 1, field i in
  // column i + 2.
  QStringList cols{kUid, kGeometry};
  for (int i = 0; i < FieldCount(); ++i) cols << GisQuoteIdentifier(FieldInfo(i).StoredName);
  QString sql = QStringLiteral("SELECT %1 FROM %2").arg(cols.join(QStringLiteral(", ")), GisQuoteIdentifier(FeatureTable()));
  QStringList conds;
  if (!GisIsWholeWorld(extent)) {
    // Two boxes overlap when each starts before the other ends. With an extent of X 10 to 20, a
    // row spanning 15 to 30 passes, as 15 <= 20 and 30 >= 10. The R-tree keeps 32-bit floats
    // rounded outwards, so a row just outside may pass too. Rows without an extent have no index
    // entry and are left out here.
    conds << QStringLiteral("%1 IN (SELECT id FROM %2 WHERE xmin <= ? AND xmax >= ? AND ymin <= ? AND ymax >= ?)")
                 .arg(kUid, GisQuoteIdentifier(rtreeOf(FeatureTable())));
    binds << extent.XMax << extent.XMin << extent.YMax << extent.YMin;
  }
  if (!where.IsEmpty()) {
    conds << where.Sql;
    binds += where.Binds;
  }
  if (!conds.isEmpty()) sql += QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
  return sql + QStringLiteral(" ORDER BY ") + kUid;
}

// Fills the shape's geometry from the current row, then passes the fields on in one of two ways:
// into values when it is given, otherwise into the shape. A geometry that cannot be read throws
// and names the row, while a NULL geometry leaves the shape as it was made.
void TGIS_LayerSQLite::readRow(sqlite3_stmt *st, TGIS_Shape &shape, QVariantList *values) const {
  if (sqlite3_column_type(st, 1) == SQLITE_BLOB) {
    // fromRawData does not copy, so this array is good only while the statement stays on this row.
    const QByteArray wkb = QByteArray::fromRawData(static_cast<const char *>(sqlite3_column_blob(st, 1)),
                                                   sqlite3_column_bytes(st, 1));
    if (!GisWKBToShape(wkb, shape))
      throw EGIS_Exception(tr("The geometry of row %1 in %2 cannot be read").arg(sqlite3_column_int64(st, 0)).arg(FeatureTable()));
  }
  for (int i = 0; i < FieldCount(); ++i) {
    const TGIS_FieldInfo &f = FieldInfo(i);
    QVariant v = columnValue(st, i + 2, f.FieldType);
    if (values) {
      try {
        values->push_back(GisValueForField(v, f.FieldType, f.Decimals, f.Name));
      } catch (const EGIS_Exception &) {
        // A null is still pushed for a value that does not convert, because FilterFieldValue finds
        // values by the field's index and a gap would shift the later ones.
        values->push_back(QVariant());
      }
    } else if (!v.isNull()) {
      try {
        shape.SetField(f.Name, v);
      } catch (const EGIS_Exception &) {
        // a stored value that does not read as the field's kind stays empty
      }
    }
  }
}

void TGIS_LayerSQLite::SetCS(std::shared_ptr<TGIS_CSCoordinateSystem> cs) {
  TGIS_LayerVector::SetCS(std::move(cs));
  // A new coordinate system is written to the database at once, without waiting for a save. While
  // doOpen runs, opening_ holds this back, as the value being set has just been read from the same
  // row.
  if (!conn_ || opening_ || storedName_.isEmpty()) return;
  const bool hasCS = CS() && !CS()->IsNone() && !CS()->Error();
  TGIS_SQLiteQuery(conn_->db, QStringLiteral("UPDATE GIS_LAYERS SET EPSG = ?, WKT = ? WHERE LAYER_NAME = ? COLLATE NOCASE"),
                   {hasCS ? CS()->EPSG() : 0, hasCS && CS()->EPSG() == 0 ? CS()->FullWKT() : QString(), storedName_})
      .Exec();
}

void TGIS_LayerSQLite::doOpen() {
  connect(false);
  opening_ = true;
  // Clears opening_ on every way out, a throw included; otherwise later SetCS calls would stay in
  // memory only.
  struct Done {
    bool &flag;
    ~Done() { flag = false; }
  } done{opening_};
  try {
    QString stored;
    if (!findLayer(stored))
      throw EGIS_Exception(tr("The layer %1 does not exist in %2").arg(LayerName(), DatabasePath()));
    storedName_ = stored;
    TGIS_SQLiteQuery lq(conn_->db,
                        QStringLiteral("SELECT SHAPE_TYPE, DIMENSION, EPSG, WKT, XMIN, YMIN, XMAX, YMAX FROM GIS_LAYERS "
                                       "WHERE LAYER_NAME = ? COLLATE NOCASE"),
                        {stored});
    lq.Step();
    SetDefaultShapeType(TGIS_ShapeType(lq.Value(0).toInt()));
    const auto dim = TGIS_DimensionType(lq.Value(1).toInt());
    SetDefaultDimension(dim == TGIS_DimensionType::Unknown ? TGIS_DimensionType::XY : dim);
    const int epsg = lq.Value(2).toInt();
    if (epsg > 0) SetCS(TGIS_CSFactory::ByEPSG(epsg));
    else if (!lq.Text(3).isEmpty()) SetCS(TGIS_CSFactory::ByWKT(lq.Text(3)));
    else SetCS(nullptr);
    // A NULL XMIN is how writeLayerMaster marks a layer without any extent.
    SetExtent(lq.IsNull(4) ? GisNoWorld()
                           : GisExtent(lq.Value(4).toDouble(), lq.Value(5).toDouble(), lq.Value(6).toDouble(),
                                       lq.Value(7).toDouble()));

    TGIS_SQLiteQuery fq(conn_->db,
                        QStringLiteral("SELECT FIELD_NAME, FIELD_TYPE, WIDTH, DECIMALS FROM GIS_FIELDS "
                                       "WHERE LAYER_NAME = ? COLLATE NOCASE ORDER BY POSITION"),
                        {stored});
    while (fq.Step()) AddField(fq.Text(0), TGIS_FieldType(fq.Value(1).toInt()), fq.Value(2).toInt(), fq.Value(3).toInt());
    // Until the base marks them saved, the stored names are the names.
    auto resolveStored = [this](const QString &name, TGIS_SQLColumn &out) {
      const int i = FindField(name);
      if (i < 0) return false;
      out.Name = FieldInfo(i).Name;
      out.Type = FieldInfo(i).FieldType;
      return true;
    };
    TGIS_FilterSQL where;
    // The scope limits which rows are loaded, so it has to be compiled after the fields are added;
    // the resolver finds nothing before that.
    if (!Scope().trimmed().isEmpty()) where = GisFilterToSQL(*TGIS_Filter::Parse(Scope()), resolveStored);

    QStringList cols{kUid, kGeometry};
    for (int i = 0; i < FieldCount(); ++i) cols << GisQuoteIdentifier(FieldInfo(i).Name);
    const QString base = QStringLiteral("SELECT %1 FROM %2").arg(cols.join(QStringLiteral(", ")), GisQuoteIdentifier(FeatureTable()));
    auto load = [&](TGIS_SQLiteQuery &q) {
      while (q.Step()) {
        sqlite3_stmt *st = q.Handle();
        const TGIS_Uid uid = sqlite3_column_int64(st, 0);
        // The two loads below can meet the same row, and a uid that already has a shape must not
        // be loaded twice.
        if (GetShape(uid)) continue;
        TGIS_ShapeType t = TGIS_ShapeType::Unknown;
        if (sqlite3_column_type(st, 1) == SQLITE_BLOB)
          t = GisShapeTypeOfWKB(QByteArray::fromRawData(static_cast<const char *>(sqlite3_column_blob(st, 1)),
                                                        sqlite3_column_bytes(st, 1)));
        // A row without a usable geometry still needs a shape to carry its fields, so it takes the
        // layer's default type, or Point when the layer has none.
        if (t == TGIS_ShapeType::Unknown) t = DefaultShapeType() == TGIS_ShapeType::Unknown ? TGIS_ShapeType::Point : DefaultShapeType();
        TGIS_Shape *s = loadShape(t, uid);
        readRow(st, *s, nullptr);
      }
    };
    {
      TGIS_SQLiteQuery q(conn_->db, base + (where.IsEmpty() ? QString() : QStringLiteral(" WHERE ") + where.Sql) +
                                        QStringLiteral(" ORDER BY ") + kUid,
                         where.Binds);
      load(q);
    }
    // The row of the highest uid keeps new shapes from taking a stored uid.
    TGIS_SQLiteQuery mq(conn_->db, base + QStringLiteral(" WHERE %1 = (SELECT max(%1) FROM %2)").arg(kUid, GisQuoteIdentifier(FeatureTable())));
    // This row may lie outside the scope and is loaded all the same. With scoped uids up to 7 and
    // a stored 12, the shape 12 is brought in. In an empty table max gives NULL, which equals
    // nothing, so no row comes.
    load(mq);
  } catch (...) {
    disconnect();
    storedName_.clear();
    throw;
  }
}

void TGIS_LayerSQLite::doClose() {
  disconnect();
  storedName_.clear();
  // The database is let go before the base class clears its side, so nothing the base does while
  // closing can reach the stored row through SetCS.
  TGIS_LayerVector::doClose();
}

// SQLite does not enforce these widths; the declared type only sets the column's affinity, and
// GIS_FIELDS holds the real width and decimals.
QString GisSQLiteDeclaration(const TGIS_FieldInfo &f) {
  switch (f.FieldType) {
  case TGIS_FieldType::String: return f.Width > 0 ? QStringLiteral("VARCHAR(%1)").arg(f.Width) : QStringLiteral("TEXT");
  case TGIS_FieldType::Number:
    // The precision has to leave room for a digit before the point: width 2 with 2 decimals gives
    // NUMERIC(3,2), while width 8 with 2 decimals stays NUMERIC(8,2).
    if (f.Decimals > 0) return QStringLiteral("NUMERIC(%1,%2)").arg(std::max(f.Width, f.Decimals + 1)).arg(f.Decimals);
    return f.Width > 0 ? QStringLiteral("INTEGER(%1)").arg(f.Width) : QStringLiteral("INTEGER");
  case TGIS_FieldType::Float:
    return f.Width > 0 ? QStringLiteral("FLOAT(%1,%2)").arg(f.Width).arg(f.Decimals) : QStringLiteral("FLOAT");
  case TGIS_FieldType::Boolean: return QStringLiteral("BOOLEAN");
  case TGIS_FieldType::Date: return QStringLiteral("DATETIME");
  }
  return QStringLiteral("TEXT");
}

void TGIS_LayerSQLite::createFeatureTable(const QString &table, const std::vector<TGIS_FieldInfo> &fields) {
  // INTEGER PRIMARY KEY makes GIS_UID the table's rowid, so finding a row by uid needs no further
  // index.
  QStringList cols{kUid + QStringLiteral(" INTEGER PRIMARY KEY"), kGeometry + QStringLiteral(" BLOB"),
                   QStringLiteral("GIS_XMIN REAL"), QStringLiteral("GIS_YMIN REAL"), QStringLiteral("GIS_XMAX REAL"),
                   QStringLiteral("GIS_YMAX REAL")};
  for (const TGIS_FieldInfo &f : fields) {
    // SQLite compares column names without case, so a field called "gis_uid" would clash with the
    // layer's own column.
    if (kOwnColumns.contains(f.Name, Qt::CaseInsensitive))
      throw EGIS_Exception(tr("The field name %1 is reserved in SQLite layers").arg(f.Name));
    cols << GisQuoteIdentifier(f.Name) + u' ' + GisSQLiteDeclaration(f);
  }
  exec(conn_->db, QStringLiteral("CREATE TABLE %1 (%2)").arg(GisQuoteIdentifier(table), cols.join(QStringLiteral(", "))));
}

void TGIS_LayerSQLite::writeFieldMaster() {
  // Deleting and inserting again also removes fields that are gone and renumbers POSITION, which
  // gives the field order on the next open.
  TGIS_SQLiteQuery(conn_->db, QStringLiteral("DELETE FROM GIS_FIELDS WHERE LAYER_NAME = ? COLLATE NOCASE"), {storedName_}).Exec();
  for (int i = 0; i < FieldCount(); ++i) {
    const TGIS_FieldInfo &f = FieldInfo(i);
    TGIS_SQLiteQuery(conn_->db,
                     QStringLiteral("INSERT INTO GIS_FIELDS (LAYER_NAME, POSITION, FIELD_NAME, FIELD_TYPE, WIDTH, DECIMALS) "
                                    "VALUES (?, ?, ?, ?, ?, ?)"),
                     {storedName_, i, f.Name, int(f.FieldType), f.Width, f.Decimals})
        .Exec();
  }
}

void TGIS_LayerSQLite::writeLayerMaster() {
  // The extent is computed from the stored rows, those not loaded because of a scope included. min
  // and max skip NULL, so rows without an extent do not count, and when no row has one the result
  // is NULL and the layer gets no extent.
  TGIS_SQLiteQuery ext(conn_->db, QStringLiteral("SELECT min(GIS_XMIN), min(GIS_YMIN), max(GIS_XMAX), max(GIS_YMAX) FROM %1")
                                      .arg(GisQuoteIdentifier(FeatureTable())));
  TGIS_Extent e = GisNoWorld();
  if (ext.Step() && !ext.IsNull(0))
    e = GisExtent(ext.Value(0).toDouble(), ext.Value(1).toDouble(), ext.Value(2).toDouble(), ext.Value(3).toDouble());
  SetExtent(e);
  const bool hasCS = CS() && !CS()->IsNone() && !CS()->Error();
  const QVariant xmin = e.IsEmpty() ? QVariant() : QVariant(e.XMin), ymin = e.IsEmpty() ? QVariant() : QVariant(e.YMin);
  const QVariant xmax = e.IsEmpty() ? QVariant() : QVariant(e.XMax), ymax = e.IsEmpty() ? QVariant() : QVariant(e.YMax);
  TGIS_SQLiteQuery(conn_->db,
                   QStringLiteral("INSERT OR REPLACE INTO GIS_LAYERS (LAYER_NAME, SHAPE_TYPE, DIMENSION, EPSG, WKT, XMIN, YMIN, "
                                  "XMAX, YMAX) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {storedName_, shapeCode(DefaultShapeType()), dimCode(DefaultDimension()), hasCS ? CS()->EPSG() : 0,
                    hasCS && CS()->EPSG() == 0 ? CS()->FullWKT() : QString(), xmin, ymin, xmax, ymax})
      .Exec();
}

void TGIS_LayerSQLite::doBuild(const QString &path, const TGIS_Extent &, TGIS_ShapeType, TGIS_DimensionType) {
  if (path.isEmpty() && DatabasePath().isEmpty()) return;   // a memory layer
  connect(true);
  try {
    ensureMaster();
    // SQLite rolls back table changes as well, so if building fails an older layer of the same
    // name is still there.
    transaction([&] {
      QString stored;
      if (findLayer(stored)) dropTables(stored);
      // Set before the tables are made, because FeatureTable takes its name from it and the new
      // layer may be spelled differently from the one just dropped.
      storedName_ = LayerName();
      // Starts with the layer's own columns only; columns for fields come from the rebuild in
      // doSaveAll.
      createFeatureTable(FeatureTable(), {});
      exec(conn_->db, QStringLiteral("CREATE VIRTUAL TABLE %1 USING rtree(id, xmin, xmax, ymin, ymax)")
                          .arg(GisQuoteIdentifier(rtreeOf(FeatureTable()))));
      writeLayerMaster();
      writeFieldMaster();
    });
  } catch (...) {
    disconnect();
    storedName_.clear();
    throw;
  }
}

void TGIS_LayerSQLite::doSaveAll(const TGIS_LayerChanges &changes) {
  if (!conn_) return;   // a memory layer
  sqlite3 *db = conn_->db;
  // BEGIN IMMEDIATE takes the write lock at the start, so a competing writer is met before any
  // work is done. A throw in here undoes the whole save.
  transaction([&] {
    const QString table = FeatureTable();
    if (changes.StructureChanged) {
      // Rebuilt with the new columns; values move by their stored names.
      std::vector<TGIS_FieldInfo> fields;
      // The two lists run in parallel. A field A renamed to B puts A in from and B in to; a new
      // field is in neither and starts as NULL, and a deleted one is simply not copied.
      QStringList from{kOwnColumns}, to{kOwnColumns};
      for (int i = 0; i < FieldCount(); ++i) {
        fields.push_back(FieldInfo(i));
        if (!FieldInfo(i).StoredName.isEmpty()) {
          from << GisQuoteIdentifier(FieldInfo(i).StoredName);
          to << GisQuoteIdentifier(FieldInfo(i).Name);
        }
      }
      const QString tmp = table + QStringLiteral("_NEW");
      exec(db, QStringLiteral("DROP TABLE IF EXISTS %1").arg(GisQuoteIdentifier(tmp)));
      createFeatureTable(tmp, fields);
      // The new table is filled before the old one is dropped and takes its name last. Uids are
      // copied unchanged, so the entries in the separate R-tree table still fit.
      exec(db, QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4; DROP TABLE %4; ALTER TABLE %1 RENAME TO %4;")
                   .arg(GisQuoteIdentifier(tmp), to.join(QStringLiteral(", ")), from.join(QStringLiteral(", ")),
                        GisQuoteIdentifier(table)));
      writeFieldMaster();
    }
    {
      // The 0 only satisfies the constructor's count check; the real uid is bound in the loop. A
      // statement that has been stepped refuses new values until it is reset, so the reset comes
      // first.
      TGIS_SQLiteQuery del(db, QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(GisQuoteIdentifier(table), kUid), {QVariant(0)});
      TGIS_SQLiteQuery delIdx(db, QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(GisQuoteIdentifier(rtreeOf(table))), {QVariant(0)});
      for (TGIS_Uid uid : changes.Deleted) {
        for (auto *q : {&del, &delIdx}) {
          sqlite3_reset(q->Handle());
          sqlite3_bind_int64(q->Handle(), 1, uid);
          q->Exec();
        }
      }
    }
    if (!changes.Added.empty() || !changes.Modified.empty()) {
      QStringList cols{kOwnColumns}, marks;
      // The current names are right here, as a changed structure has been rebuilt with them just
      // above.
      for (int i = 0; i < FieldCount(); ++i) cols << GisQuoteIdentifier(FieldInfo(i).Name);
      for (int i = 0; i < cols.size(); ++i) marks << QStringLiteral("?");
      const QString values = QStringLiteral("(%1) VALUES (%2)").arg(cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
      // An added shape uses a plain INSERT, so a uid already in the table fails the save instead
      // of overwriting that row. A modified shape replaces its row, or makes it again if it is
      // gone.
      const QString ins = QStringLiteral("INSERT INTO %1 ").arg(GisQuoteIdentifier(table)) + values;
      const QString rep = QStringLiteral("INSERT OR REPLACE INTO %1 ").arg(GisQuoteIdentifier(table)) + values;
      QVariantList none;
      for (int i = 0; i < cols.size(); ++i) none << QVariant();
      TGIS_SQLiteQuery insert(db, ins, none), replace(db, rep, none);
      TGIS_SQLiteQuery idx(db, QStringLiteral("INSERT OR REPLACE INTO %1 VALUES (?, ?, ?, ?, ?)").arg(GisQuoteIdentifier(rtreeOf(table))),
                           {QVariant(0), QVariant(0), QVariant(0), QVariant(0), QVariant(0)});
      TGIS_SQLiteQuery unidx(db, QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(GisQuoteIdentifier(rtreeOf(table))), {QVariant(0)});
      const int n = FieldCount();
      std::vector<TGIS_FieldInfo> fields;
      for (int i = 0; i < n; ++i) fields.push_back(FieldInfo(i));
      QVariantList vals;
      auto write = [&](TGIS_Uid uid, TGIS_SQLiteQuery &q) {
        const TGIS_Shape *s = GetShape(uid);
        // A uid listed as changed but no longer having a shape is skipped.
        if (!s) return;
        sqlite3_stmt *st = q.Handle();
        sqlite3_reset(st);
        sqlite3_bind_int64(st, 1, uid);
        const TGIS_Extent e = s->IsEmpty() ? GisNoWorld() : s->Extent();
        const QByteArray wkb = GisShapeToWKB(*s);
        if (wkb.isEmpty()) sqlite3_bind_null(st, 2);
        else sqlite3_bind_blob(st, 2, wkb.constData(), int(wkb.size()), SQLITE_TRANSIENT);
        if (e.IsEmpty()) {
          for (int k = 3; k <= 6; ++k) sqlite3_bind_null(st, k);
        } else {
          sqlite3_bind_double(st, 3, e.XMin);
          sqlite3_bind_double(st, 4, e.YMin);
          sqlite3_bind_double(st, 5, e.XMax);
          sqlite3_bind_double(st, 6, e.YMax);
        }
        vals.clear();
        for (int i = 0; i < n; ++i) vals << s->GetField(fields[size_t(i)].Name);
        // The layer's own columns fill parameters 1 to 6, so field values start at 7. With two
        // fields the statement has eight parameters.
        GisBindValues(st, vals, 7);
        q.Exec();
        if (e.IsEmpty()) {
          // A shape that has become empty must lose its old index entry, or searches by extent
          // would still find it at its former place.
          sqlite3_reset(unidx.Handle());
          sqlite3_bind_int64(unidx.Handle(), 1, uid);
          unidx.Exec();
        } else {
          sqlite3_stmt *ix = idx.Handle();
          sqlite3_reset(ix);
          sqlite3_bind_int64(ix, 1, uid);
          // The R-tree wants each axis as a pair, xmin, xmax, ymin, ymax, unlike the feature
          // table's xmin, ymin, xmax, ymax.
          sqlite3_bind_double(ix, 2, e.XMin);
          sqlite3_bind_double(ix, 3, e.XMax);
          sqlite3_bind_double(ix, 4, e.YMin);
          sqlite3_bind_double(ix, 5, e.YMax);
          idx.Exec();
        }
      };
      for (TGIS_Uid uid : changes.Modified) write(uid, replace);
      for (TGIS_Uid uid : changes.Added) write(uid, insert);
    }
    // Comes last, so that the extent is taken from the rows as they stand after the deletes and
    // writes.
    writeLayerMaster();
  }, "BEGIN IMMEDIATE");
}

// Streams the matching rows in uid order without adding shapes to the layer, so memory use does
// not grow with the table. The query is joined with the layer's scope, and fn returns false to
// stop early.
void TGIS_LayerSQLite::ForEachRow(const TGIS_Extent &extent, const QString &query,
                                  const std::function<bool(const TGIS_LayerSQLiteRow &)> &fn) const {
  if (!conn_) throw EGIS_Exception(tr("The SQLite layer %1 is not open").arg(LayerName()));
  // An empty extent can match nothing, so no query is run. The whole world is tested first because
  // it means no limit at all.
  if (!GisIsWholeWorld(extent) && extent.IsEmpty()) return;
  QVariantList binds;
  const QString sql = selectSql(extent, scopeAndQuery(query), binds);
  TGIS_SQLiteQuery q(conn_->db, sql, binds);
  TGIS_LayerSQLiteRow row;
  row.Fields = &Fields();
  while (q.Step()) {
    sqlite3_stmt *st = q.Handle();
    TGIS_ShapeType t = TGIS_ShapeType::Unknown;
    if (sqlite3_column_type(st, 1) == SQLITE_BLOB)
      t = GisShapeTypeOfWKB(QByteArray::fromRawData(static_cast<const char *>(sqlite3_column_blob(st, 1)), sqlite3_column_bytes(st, 1)));
    if (t == TGIS_ShapeType::Unknown) t = DefaultShapeType() == TGIS_ShapeType::Unknown ? TGIS_ShapeType::Point : DefaultShapeType();
    // Made anew for each row and gone at the end of the pass, so fn must copy what it wants to
    // keep and not hold on to row.Geometry.
    TGIS_Shape geometry(t, DefaultDimension());
    row.Uid = sqlite3_column_int64(st, 0);
    row.Values.clear();
    readRow(st, geometry, &row.Values);
    row.Geometry = &geometry;
    if (!fn(row)) return;
  }
}
