/*
 * Keeps vector layers inside an SQLite database: two master tables describe the layers and their
 * fields, and a layer's rows lie in a feature table with an R*Tree index beside it. Layers on one
 * file share a connection, so running loops over rows are parked before that connection writes,
 * and resume by uid afterwards. Opening reads the description only; rows come later through
 * fetches, streams or the ForEachRow methods. Saving runs inside one transaction, or as a
 * savepoint when a file transaction commits several layers together. Row readers rely on fixed
 * column positions set by the code that builds the SELECT.
 */
#include "kit/formats/GisLayerSQLite.h"

#include "kit/GisCS.h"
#include "kit/GisException.h"
#include "kit/formats/GisOGRGeometry.h"
#include "kit/GisValue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

namespace {

QString trSQLite(const char *text) { return QCoreApplication::translate("GisLayerSQLite", text); }

const QString kUid = QStringLiteral("GIS_UID");
// Holds the shape as WKB; NULL stands for a shape without geometry.
const QString kGeometry = QStringLiteral("GIS_GEOMETRY");
// The order matters: createFeatureTable declares the columns this way, and doSaveAll binds them as
// parameters 1 to 6 with the fields from 7 on. The box here runs xmin, ymin, xmax, ymax, while the
// R*Tree takes xmin, xmax, ymin, ymax.
const QStringList kOwnColumns{QStringLiteral("GIS_UID"), QStringLiteral("GIS_GEOMETRY"), QStringLiteral("GIS_XMIN"),
                              QStringLiteral("GIS_YMIN"), QStringLiteral("GIS_XMAX"), QStringLiteral("GIS_YMAX")};
// A text counts as a definition when it ends with this and also holds "=", see IsDefinition.
const QString kDefinitionEnd = QStringLiteral(".ttkls");

// A failed open may leave no handle at all, hence the test for null.
QString errorOf(sqlite3 *db) { return db ? QString::fromUtf8(sqlite3_errmsg(db)) : trSQLite("no database"); }

// Runs one or several statements separated by ";" and stops at the first that fails. It takes no
// bound values, so names put into the text must go through GisQuoteIdentifier first.
void exec(sqlite3 *db, const QString &sql) {
  char *err = nullptr;
  if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
    const QString msg = QString::fromUtf8(err ? err : "");
    // The message belongs to SQLite and is copied into msg above, so it is freed before the throw.
    sqlite3_free(err);
    throw EGIS_Exception(trSQLite("SQLite: %1").arg(msg));
  }
}

// The enum's number itself is stored in GIS_LAYERS and cast back in doOpen, so renumbering the
// enum would change the meaning of existing databases.
int shapeCode(TGIS_ShapeType t) { return int(t); }
int dimCode(TGIS_DimensionType d) { return int(d); }

// Layer "Roads" has the feature table "Roads_FEA" and so the index "Roads_FEA_RTREE"; the R*Tree
// module keeps its own tables under that name with "_node", "_parent" and "_rowid" added.
QString rtreeOf(const QString &table) { return table + QStringLiteral("_RTREE"); }

// SQLite types values, not columns, so the stored type is looked at for the value in hand and the
// field's type only steers dates and Booleans. A Date held as a number is read as a day number,
// held as text it is parsed; an integer in a Boolean field gives true for anything but 0. What
// comes out may still not fit the field: the callers pass it through GisValueForField or SetField.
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
  // db is borrowed, not owned: whoever makes the query keeps the connection open while it is
  // stepped.
  if (!db) throw EGIS_Exception(trSQLite("The SQLite layer is not open"));
  const QByteArray text = sql.toUtf8();
  // Only the first statement of the text is compiled; several at once need exec.
  if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt_, nullptr) != SQLITE_OK)
    throw EGIS_Exception(trSQLite("SQLite: %1").arg(errorOf(db)));
  // A count that differs would leave parameters unbound, which SQLite reads as NULL, so it is
  // refused. Statements that are bound again later in a loop are therefore made with placeholder
  // values of the right number.
  const int wanted = sqlite3_bind_parameter_count(stmt_);
  if (wanted != binds.size()) {
    // A constructor that throws gets no destructor call, so the statement is released here.
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    throw EGIS_Exception(trSQLite("SQLite: the statement takes %1 values, %2 given").arg(wanted).arg(binds.size()));
  }
  GisBindValues(stmt_, binds);
}

TGIS_SQLiteQuery::~TGIS_SQLiteQuery() {
  if (stmt_) sqlite3_finalize(stmt_);
}

// The source gives up its statement, so that it is finalized once only; the moved-from query must
// not be stepped.
TGIS_SQLiteQuery::TGIS_SQLiteQuery(TGIS_SQLiteQuery &&o) noexcept : db_(o.db_), stmt_(o.stmt_) { o.stmt_ = nullptr; }

// True means that a row is ready to be read, false that the statement has finished. Any other
// result, such as a database still busy after the timeout, becomes an exception.
bool TGIS_SQLiteQuery::Step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw EGIS_Exception(trSQLite("SQLite: %1").arg(errorOf(db_)));
}

// Steps to the end and drops any rows, since a statement has done all its work only when SQLite
// reports it done.
void TGIS_SQLiteQuery::Exec() {
  while (Step()) {
  }
}

int TGIS_SQLiteQuery::ColumnCount() const { return sqlite3_column_count(stmt_); }
QString TGIS_SQLiteQuery::ColumnName(int i) const { return QString::fromUtf8(sqlite3_column_name(stmt_, i)); }
// Ask this before Text on the same column: SQLite leaves the column type undefined once a value
// has been converted.
bool TGIS_SQLiteQuery::IsNull(int i) const { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }
QString TGIS_SQLiteQuery::Text(int i) const {
  return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt_, i)), sqlite3_column_bytes(stmt_, i));
}

// Texts and blobs are copied out of SQLite's buffers, so the result stays valid after the next
// Step. Integers come back as 64-bit values, which uids need.
QVariant TGIS_SQLiteQuery::Value(int i) const {
  switch (sqlite3_column_type(stmt_, i)) {
  case SQLITE_NULL: return {};
  case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(stmt_, i)));
  case SQLITE_FLOAT: return QVariant(sqlite3_column_double(stmt_, i));
  case SQLITE_BLOB:
    return QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt_, i)), sqlite3_column_bytes(stmt_, i));
  default: return Text(i);
  }
}

QVariant TGIS_LayerSQLiteRow::FilterFieldValue(const QString &name) const {
  // A name without a field gives a null value rather than an error, as does a row with fewer
  // values than fields.
  const int i = Fields ? Fields->Find(name) : -1;
  return i < 0 ? QVariant() : Values.value(i);
}

// ---- layer

namespace {

// Which file a path names now, to tell a file replaced or removed under an open connection.
struct SQLiteFileId {
  // Device and inode together identify a file on one machine, whatever path leads to it.
  dev_t Dev = 0;
  ino_t Ino = 0;
  bool operator==(const SQLiteFileId &) const = default;
};

SQLiteFileId sqliteFileId(const QString &file) {
  struct stat st{};
  // A file that cannot be looked up gets the zero id, so a connection made while the file existed
  // no longer matches once the file is removed.
  if (::stat(QFile::encodeName(file).constData(), &st) != 0) return {};
  return {st.st_dev, st.st_ino};
}

// The key of a file among the shared connections.
QString sqliteFileKey(const QString &file) {
  const QFileInfo info(file);
  // The canonical path resolves links and "..", so that two spellings of one file meet in one
  // connection.
  if (info.exists()) return info.canonicalFilePath();
  // A database about to be created has no canonical path yet. Its directory's path is resolved
  // instead and the file name appended, which gives the same key that an ordinary file has once it
  // exists.
  const QString dir = QFileInfo(info.absolutePath()).canonicalFilePath();
  return (dir.isEmpty() ? info.absolutePath() : dir) + u'/' + info.fileName();
}

} // namespace

// One file's connection, shared by its open layers and a transaction on it.
struct TGIS_LayerSQLite::Conn {
  // Owned: closed when the last layer or transaction holding this Conn lets go.
  sqlite3 *db = nullptr;
  // The file's key in the map of shared connections, also named in the message about a second
  // transaction.
  QString Key;
  // The file as it was when opened; sharedConnection compares it with what the path names now.
  SQLiteFileId File;
  std::vector<TGIS_LayerSQLite *> Layers;   // open on it: their loops let go before it writes
  // Not owned. Set by the transaction's begin and cleared by its end; while it is set, deferSave
  // puts a layer's save off until Commit.
  TGIS_SQLiteTransaction *Transaction = nullptr;
  bool Committing = false;   // inside the transaction's BEGIN .. COMMIT: saves are savepoints
  ~Conn() {
    // The v2 close waits for statements still alive, such as a query handed to the program by
    // Query, and frees the connection after the last of them is finalized.
    if (db) sqlite3_close_v2(db);
  }
};

// Gives the open connection of the file or makes one. The map holds weak pointers, so it keeps no
// database open by itself. If the path now names another file than the one opened, a new
// connection takes its place in the map, while layers already open keep the old one. Without
// create, a missing file is an error and not an empty new database.
std::shared_ptr<TGIS_LayerSQLite::Conn> TGIS_LayerSQLite::sharedConnection(const QString &file, bool create) {
  if (!create && !QFileInfo::exists(file)) throw EGIS_Exception(trSQLite("The database %1 does not exist").arg(file));
  if (create) QDir().mkpath(QFileInfo(file).absolutePath());
  const QString key = sqliteFileKey(file);
  struct Connections {
    std::mutex Mutex;
    std::map<QString, std::weak_ptr<Conn>> ByFile;
  };
  static auto *connections = new Connections;   // never destroyed: a layer may outlive the statics
  Connections &all = *connections;
  std::shared_ptr<Conn> found;   // let go after the lock
  std::lock_guard lock(all.Mutex);
  // Entries whose connection is gone are swept here, on the next request, since nothing removes
  // them at closing time.
  std::erase_if(all.ByFile, [](const auto &entry) { return entry.second.expired(); });   // closed ones
  const auto it = all.ByFile.find(key);
  if (it != all.ByFile.end()) found = it->second.lock();
  if (found && found->File == sqliteFileId(file)) return found;
  sqlite3 *db = nullptr;
  // NOMUTEX leaves out SQLite's own locking of the connection, so two threads must not use it at
  // the same time; readers on another thread open their own, see doDetachedRows.
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, flags, nullptr) != SQLITE_OK) {
    const QString msg = errorOf(db);
    // SQLite may hand out a handle even when opening fails; it carries the message read above and
    // has to be closed as well.
    sqlite3_close_v2(db);
    throw EGIS_Exception(trSQLite("Cannot open the database %1: %2").arg(file, msg));
  }
  // Waits up to 5000 ms, that is 5 seconds, for a lock held by another connection before a
  // statement fails as busy.
  sqlite3_busy_timeout(db, 5000);
  // Functions are registered per connection, and the SQL made from filters can call them, so every
  // connection that runs such SQL needs this; doDetachedRows does the same for its own.
  GisRegisterFilterFunctions(db);
  auto c = std::make_shared<Conn>();
  c->db = db;
  c->Key = key;
  c->File = sqliteFileId(file);
  all.ByFile[key] = c;
  return c;
}

TGIS_LayerSQLite::TGIS_LayerSQLite() {
  // These two defaults are also the only values connect accepts, apart from an empty one.
  params_[QStringLiteral("STORAGE")] = QStringLiteral("Native");
  params_[QStringLiteral("DIALECT")] = QStringLiteral("SQLITE");
}

// Keys are trimmed and put in upper case here, in ParseDefinition and in SQLParameter alike, so
// "Layer" and " LAYER " name the same parameter.
void TGIS_LayerSQLite::SetSQLParameter(const QString &name, const QString &value) { params_[name.trimmed().toUpper()] = value; }

// A definition in the layer's path goes before the values given by SetSQLParameter. It is parsed
// again at each call, so a changed path takes effect without further steps.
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
  // The "=" keeps an ordinary path apart: "roads.ttkls" alone is a file name,
  // "Layer=roads\n.ttkls" is a definition.
  return t.endsWith(kDefinitionEnd, Qt::CaseInsensitive) && t.contains(u'=');
}

namespace {

// Finds the two characters "\n" where they end a part: before a section's "[" or a "key=", with
// further "\n" or blanks between allowed, or at the end of the text. In
// "Layer=a\nSqlite=C:\nya\x.db\n" the first separates, since "Sqlite=" follows, the second belongs
// to the path, since "ya\x.db" has no "=" after a plain name, and the last one ends the text.
const QRegularExpression &definitionSeparator() {
  static const QRegularExpression separator(
      QStringLiteral(R"(\\n(?=(?:\\n|\s)*(?:\[|[A-Za-z_][A-Za-z0-9_ ]*=))|\\n\s*$)"));
  return separator;
}

} // namespace

// Gives the position where the part that contains from ends, that is the start of the next
// separator, or -1 when none follows.
qsizetype TGIS_LayerSQLite::DefinitionPartEnd(const QString &text, qsizetype from) {
  const QRegularExpressionMatch m = definitionSeparator().match(text, from);
  return m.hasMatch() ? m.capturedStart() : -1;
}

// Adds the pairs to params and leaves other keys there as they are; a key given twice keeps its
// last value. Returns false and touches nothing when the text is not a definition.
bool TGIS_LayerSQLite::ParseDefinition(const QString &text, QMap<QString, QString> &params) {
  if (!IsDefinition(text)) return false;
  QString t = text.trimmed();
  t.chop(kDefinitionEnd.size());
  t.replace(QStringLiteral("\r"), QString());
  // The writers join "Key=value" parts with the two characters "\n" and put values in as they
  // stand, so a value may hold a "\n" of its own ("C:\nya\x.mdb"): only a "\n" that comes before
  // the next key or a section name, and the last one, separate.
  QStringList lines;
  for (const QString &real : t.split(u'\n')) lines << real.split(definitionSeparator());
  for (const QString &line : std::as_const(lines)) {
    const int eq = line.indexOf(u'=');
    // Skips section names and blank lines, which have no "=", and lines that have no key before
    // it. Only the first "=" divides, so a value may hold more of them.
    if (eq <= 0) continue;
    params[line.left(eq).trimmed().toUpper()] = line.mid(eq + 1).trimmed();
  }
  return true;
}

// The "Sqlite" parameter names the file; without it the path itself does, unless the path is a
// definition, which is no file name. An empty result means that no database is given: connect
// refuses it, and doBuild takes the layer for one in memory.
QString TGIS_LayerSQLite::DatabasePath() const {
  const QString p = SQLParameter(QStringLiteral("Sqlite"));
  if (!p.isEmpty()) return p;
  return IsDefinition(Path()) ? QString() : Path();
}

// The name asked for. The spelling found in GIS_LAYERS may differ in case and is kept in
// storedName_.
QString TGIS_LayerSQLite::LayerName() const {
  const QString l = SQLParameter(QStringLiteral("Layer"));
  return l.isEmpty() ? Name() : l;
}

QString TGIS_LayerSQLite::FeatureTable() const {
  // Once the layer is open or built, the stored spelling counts, so the table name does not follow
  // a later change of Name or of the "Layer" parameter.
  return (storedName_.isEmpty() ? LayerName() : storedName_) + QStringLiteral("_FEA");
}

// Does nothing when connected already. Storage and dialect are checked before the file is touched,
// so an unsupported definition creates no database.
void TGIS_LayerSQLite::connect(bool create) {
  if (conn_) return;
  const QString storage = SQLParameter(QStringLiteral("Storage"));
  if (!storage.isEmpty() && storage.compare(QLatin1String("Native"), Qt::CaseInsensitive) != 0)
    throw EGIS_Exception(trSQLite("The SQL storage %1 is not supported").arg(storage));
  const QString dialect = SQLParameter(QStringLiteral("Dialect"));
  if (!dialect.isEmpty() && dialect.compare(QLatin1String("SQLITE"), Qt::CaseInsensitive) != 0)
    throw EGIS_Exception(trSQLite("The SQL dialect %1 is not supported").arg(dialect));
  const QString file = DatabasePath();
  if (file.isEmpty()) throw EGIS_Exception(trSQLite("The SQLite layer %1 has no database file").arg(LayerName()));
  conn_ = sharedConnection(file, create);
  // Being listed here lets parkStreams reach this layer's loops when another layer on the file
  // writes; disconnect takes it off again.
  conn_->Layers.push_back(this);
}

// Leaves the list and the transaction before letting go of the connection, because both hold plain
// pointers to this layer and the connection may close with the last reference.
void TGIS_LayerSQLite::disconnect() {
  if (!conn_) return;
  auto &v = conn_->Layers;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
  if (conn_->Transaction) conn_->Transaction->drop(this);
  committing_.reset();
  conn_.reset();
}

// Both tables compare layer names without regard to case, so "Roads" and "ROADS" cannot be two
// layers. The key of GIS_FIELDS likewise refuses two fields of a layer that differ only in case.
// Existing tables are left alone.
void TGIS_LayerSQLite::ensureMaster() {
  exec(conn_->db,
       QStringLiteral("CREATE TABLE IF NOT EXISTS GIS_LAYERS (LAYER_NAME TEXT PRIMARY KEY COLLATE NOCASE, "
                      "SHAPE_TYPE INTEGER, DIMENSION INTEGER, EPSG INTEGER, WKT TEXT, "
                      "XMIN REAL, YMIN REAL, XMAX REAL, YMAX REAL);"
                      "CREATE TABLE IF NOT EXISTS GIS_FIELDS (LAYER_NAME TEXT COLLATE NOCASE, POSITION INTEGER, "
                      "FIELD_NAME TEXT COLLATE NOCASE, FIELD_TYPE INTEGER, WIDTH INTEGER, DECIMALS INTEGER, "
                      "PRIMARY KEY (LAYER_NAME, FIELD_NAME));"));
}

// Runs body so that its writes are kept as a whole or not at all, and passes its exception on
// after undoing them. Loops are parked first, since SQLite refuses to drop a table that a running
// statement still reads.
void TGIS_LayerSQLite::transaction(const std::function<void()> &body, const char *begin) {
  parkStreams();
  // Within a file transaction's commit, one part of it that fails on its own.
  const bool part = conn_->Committing;
  // SQLite does not nest BEGIN; a savepoint does the same for a part inside the transaction that
  // Commit has opened.
  exec(conn_->db, part ? QStringLiteral("SAVEPOINT gis_layer_save") : QString::fromLatin1(begin));
  try {
    body();
    exec(conn_->db, part ? QStringLiteral("RELEASE gis_layer_save") : QStringLiteral("COMMIT"));
  } catch (...) {
    // ROLLBACK TO undoes the work but leaves the savepoint in place, so RELEASE must follow. The
    // result is ignored on purpose: an error here must not hide the one being thrown.
    sqlite3_exec(conn_->db, part ? "ROLLBACK TO gis_layer_save; RELEASE gis_layer_save" : "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

// Takes the name as stored and expects the master tables to exist. It has no transaction of its
// own; the callers run it inside one, so that tables and master rows go together.
void TGIS_LayerSQLite::dropTables(const QString &stored) {
  const QString table = stored + QStringLiteral("_FEA");
  exec(conn_->db, QStringLiteral("DROP TABLE IF EXISTS %1; DROP TABLE IF EXISTS %2;")
                      .arg(GisQuoteIdentifier(table), GisQuoteIdentifier(rtreeOf(table))));
  TGIS_SQLiteQuery(conn_->db, QStringLiteral("DELETE FROM GIS_FIELDS WHERE LAYER_NAME = ? COLLATE NOCASE"), {stored}).Exec();
  TGIS_SQLiteQuery(conn_->db, QStringLiteral("DELETE FROM GIS_LAYERS WHERE LAYER_NAME = ? COLLATE NOCASE"), {stored}).Exec();
}

// Looks for LayerName() without regard to case and gives back the spelling in the table. stored is
// left unchanged when the result is false.
bool TGIS_LayerSQLite::findLayer(QString &stored) const {
  // A database without GIS_LAYERS is looked at first, since a SELECT from a missing table would
  // throw; here it simply means that no such layer exists.
  TGIS_SQLiteQuery master(conn_->db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'GIS_LAYERS'"));
  if (!master.Step() || master.Value(0).toInt() == 0) return false;
  TGIS_SQLiteQuery q(conn_->db, QStringLiteral("SELECT LAYER_NAME FROM GIS_LAYERS WHERE LAYER_NAME = ? COLLATE NOCASE"),
                     {LayerName()});
  if (!q.Step()) return false;
  stored = q.Text(0);
  return true;
}

// Works on a layer that is not open: it uses a short-lived read-only connection of its own, so
// listing neither creates a file nor joins the shared connection. A missing file or one without
// GIS_LAYERS gives an empty list.
QStringList TGIS_LayerSQLite::GetAvailableLayers() const {
  QStringList out;
  const QString file = DatabasePath();
  if (file.isEmpty() || !QFileInfo::exists(file)) return out;
  sqlite3 *db = nullptr;
  if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    const QString msg = errorOf(db);
    sqlite3_close_v2(db);
    throw EGIS_Exception(trSQLite("Cannot open the database %1: %2").arg(file, msg));
  }
  try {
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
  // Closing clears the stored name and lets the connection go; connect then takes it up afresh for
  // the drop alone.
  if (IsOpened()) Close();
  connect(false);
  try {
    QString stored;
    // A layer that is not there is no error, but a missing database file is, since connect does
    // not create one here.
    if (findLayer(stored)) transaction([&] { dropTables(stored); });
  } catch (...) {
    disconnect();
    throw;
  }
  disconnect();
}

sqlite3 *TGIS_LayerSQLite::Connection() const {
  if (!conn_) throw EGIS_Exception(trSQLite("The SQLite layer %1 is not open").arg(LayerName()));
  return conn_->db;
}

// The query runs on the connection the layer shares, so it sees the stored rows and not the shapes
// changed in memory.
TGIS_SQLiteQuery TGIS_LayerSQLite::Query(const QString &sql, const QVariantList &binds) const {
  sqlite3 *db = Connection();
  // The program's SQL may write: running loops let go of the table first.
  const_cast<TGIS_LayerSQLite *>(this)->parkStreams();
  return TGIS_SQLiteQuery(db, sql, binds);
}

// Gives the quoted column for use in the program's own SQL; empty when the field is unknown or was
// added since the last save and so has no column yet.
QString TGIS_LayerSQLite::FieldColumn(const QString &fieldName) const {
  const int i = FindField(fieldName);
  if (i < 0 || FieldInfo(i).StoredName.isEmpty()) return {};
  return GisQuoteIdentifier(FieldInfo(i).StoredName);
}

TGIS_FilterSQL TGIS_LayerSQLite::CompileFilter(const QString &filterText) const {
  const auto filter = TGIS_Filter::Parse(filterText);
  return GisFilterToSQL(*filter, [this](const QString &name, TGIS_SQLColumn &out) {
    const int i = FindField(name);
    // False tells the compiler that the name has no column. A renamed field is still looked up by
    // its new name and compiled to the old column, which the table keeps until the save.
    if (i < 0 || FieldInfo(i).StoredName.isEmpty()) return false;
    out.Name = FieldInfo(i).StoredName;
    out.Type = FieldInfo(i).FieldType;
    return true;
  });
}

// Joins both conditions so that the values stay in the order of their question marks: a scope with
// the value 1 and a query with the value 5 bind as 1, 5. When one side is empty, the other stands
// alone, without an "AND".
TGIS_FilterSQL TGIS_LayerSQLite::scopeAndQuery(const QString &query) const {
  TGIS_FilterSQL a = CompileFilter(Scope());
  const TGIS_FilterSQL b = CompileFilter(query);
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  // Both texts go into one arg call, which replaces the marks in a single pass; a "%2" inside the
  // first condition is therefore not taken for a mark.
  a.Sql = QStringLiteral("(%1 AND %2)").arg(a.Sql, b.Sql);
  a.Binds += b.Binds;
  return a;
}

// Sets the positions the row readers count on: uid 0, geometry 1, field i at i + 2. A field not
// stored yet is selected as NULL, so that the fields after it do not move; with three fields of
// which the second is new, the third is still found at column 4.
QString TGIS_LayerSQLite::selectColumns() const {
  QStringList cols{kUid, kGeometry};
  for (int i = 0; i < FieldCount(); ++i)
    cols << (FieldInfo(i).StoredName.isEmpty() ? QStringLiteral("NULL") : GisQuoteIdentifier(FieldInfo(i).StoredName));
  return cols.join(QStringLiteral(", "));
}

// Builds the SELECT and appends its values to binds, the extent's first and the condition's after
// them, just as their question marks follow one another. An empty columns means the layer's own
// list.
QString TGIS_LayerSQLite::selectSql(const TGIS_Extent &extent, const TGIS_FilterSQL &where, QVariantList &binds,
                                    const QString &columns) const {
  QString sql = QStringLiteral("SELECT %1 FROM %2")
                    .arg(columns.isEmpty() ? selectColumns() : columns, GisQuoteIdentifier(FeatureTable()));
  QStringList conds;
  // The index lists only rows that have a box, so a world-wide extent leaves the test out and rows
  // without geometry are returned too.
  if (!GisIsWholeWorld(extent)) {
    conds << QStringLiteral("%1 IN (SELECT id FROM %2 WHERE xmin <= ? AND xmax >= ? AND ymin <= ? AND ymax >= ?)")
                 .arg(kUid, GisQuoteIdentifier(rtreeOf(FeatureTable())));
    // Two boxes overlap when each begins before the other ends, hence the maximum is bound to xmin
    // and the minimum to xmax. An extent of x 0 to 10 meets a box of 8 to 12, since 8 <= 10 and 12
    // >= 0.
    binds << extent.XMax << extent.XMin << extent.YMax << extent.YMin;
  }
  if (!where.IsEmpty()) {
    conds << where.Sql;
    binds += where.Binds;
  }
  if (!conds.isEmpty()) sql += QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
  return sql + QStringLiteral(" ORDER BY ") + kUid;
}

// Reads a row selected with selectColumns. With values given, a value is appended for each field,
// null where it does not fit, so the list stays in step with the fields; the caller empties it
// first. Without values, the non-null ones are set on the shape.
void TGIS_LayerSQLite::readRow(sqlite3_stmt *st, TGIS_Shape &shape, QVariantList *values) const {
  if (sqlite3_column_type(st, 1) == SQLITE_BLOB) {
    // The bytes are not copied: they belong to SQLite and last until the statement moves on, so
    // they are decoded at once.
    const QByteArray wkb = QByteArray::fromRawData(static_cast<const char *>(sqlite3_column_blob(st, 1)),
                                                   sqlite3_column_bytes(st, 1));
    if (!GisWKBToShape(wkb, shape))
      throw EGIS_Exception(trSQLite("The geometry of row %1 in %2 cannot be read").arg(sqlite3_column_int64(st, 0)).arg(FeatureTable()));
  }
  for (int i = 0; i < FieldCount(); ++i) {
    const TGIS_FieldInfo &f = FieldInfo(i);
    // The first two columns are uid and geometry, so the fields begin at 2.
    QVariant v = columnValue(st, i + 2, f.FieldType);
    if (values) {
      try {
        values->push_back(GisValueForField(v, f.FieldType, f.Decimals, f.Name));
      } catch (const EGIS_Exception &) {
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
  if (!conn_ || opening_ || storedName_.isEmpty()) {
    // While doOpen sets the system read from the file, it becomes the one to compare later changes
    // with, and nothing is marked unsaved.
    if (opening_) storedCS_ = CS();
    return;
  }
  // In memory only: the next save writes it (writeLayerMaster, or doSaveSystem alone).
  const auto same = [](const TGIS_CSCoordinateSystemPtr &a, const TGIS_CSCoordinateSystemPtr &b) {
    const bool noneA = !a || a->IsNone(), noneB = !b || b->IsNone();
    if (noneA || noneB) return noneA == noneB;
    return a == b || a->IsSame(*b);
  };
  // Compared with the stored system rather than just set to true, so changing the system and then
  // setting the old one again leaves nothing to save.
  systemUnsaved_ = !same(CS(), storedCS_);
}

// Writes the coordinate system alone, without touching a row; a save of shapes writes it through
// writeLayerMaster instead.
void TGIS_LayerSQLite::doSaveSystem() {
  if (!systemUnsaved_ || !conn_ || storedName_.isEmpty()) return;
  if (CS() && CS()->Error()) return;   // a system that did not read is not written over the stored one
  parkStreams();
  const bool hasCS = CS() && !CS()->IsNone() && !CS()->Error();
  // A system with a code is stored as the code and an empty WKT, such as 4326 and "", one without
  // as 0 and its full WKT, and no system as 0 and "". doOpen tests in the same order.
  TGIS_SQLiteQuery(conn_->db, QStringLiteral("UPDATE GIS_LAYERS SET EPSG = ?, WKT = ? WHERE LAYER_NAME = ? COLLATE NOCASE"),
                   {hasCS ? CS()->EPSG() : 0, hasCS && CS()->EPSG() == 0 ? CS()->FullWKT() : QString(), storedName_})
      .Exec();
  storedCS_ = CS();
  systemUnsaved_ = false;
}

void TGIS_LayerSQLite::doOpen() {
  connect(false);
  opening_ = true;
  // Clears opening_ on every way out, exceptions included; otherwise later calls of SetCS would be
  // taken for part of the opening.
  struct Done {
    bool &flag;
    ~Done() { flag = false; }
  } done{opening_};
  try {
    QString stored;
    if (!findLayer(stored))
      throw EGIS_Exception(trSQLite("The layer %1 does not exist in %2").arg(LayerName(), DatabasePath()));
    // Set before the queries below, because FeatureTable builds the table's name from it.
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
    // A NULL box is stored for a layer in which no row has an extent.
    SetExtent(lq.IsNull(4) ? GisNoWorld()
                           : GisExtent(lq.Value(4).toDouble(), lq.Value(5).toDouble(), lq.Value(6).toDouble(),
                                       lq.Value(7).toDouble()));

    TGIS_SQLiteQuery fq(conn_->db,
                        QStringLiteral("SELECT FIELD_NAME, FIELD_TYPE, WIDTH, DECIMALS FROM GIS_FIELDS "
                                       "WHERE LAYER_NAME = ? COLLATE NOCASE ORDER BY POSITION"),
                        {stored});
    while (fq.Step()) AddField(fq.Text(0), TGIS_FieldType(fq.Value(1).toInt()), fq.Value(2).toInt(), fq.Value(3).toInt());
    // The layer's part of the table: the rows the scope takes now (its fields as stored now),
    // and the row of the highest uid. No row is read until it is asked for.
    heldColumns_.clear();
    // The scope as it is at opening decides which rows belong to this layer. It is kept parsed,
    // with the columns it names, because Scope and the fields may change while the layer is open;
    // heldPart turns it into SQL.
    heldScope_.reset();
    if (!Scope().trimmed().isEmpty()) {
      heldScope_ = TGIS_Filter::Parse(Scope());
      for (const QString &name : heldScope_->FieldNames()) {
        const int i = FindField(name);
        // Keyed by the upper-case name, as heldPart looks it up; the columns are corrected after a
        // save that renames fields.
        if (i >= 0) heldColumns_.insert(name.toUpper(), {FieldInfo(i).Name, FieldInfo(i).FieldType});
      }
    }
    TGIS_SQLiteQuery mq(conn_->db, QStringLiteral("SELECT max(%1) FROM %2").arg(kUid, GisQuoteIdentifier(FeatureTable())));
    // The highest uid in the whole table, not just in the scope, and 0 for an empty table.
    // setStoredLastUid is told of it as well.
    heldMaxUid_ = mq.Step() && !mq.IsNull(0) ? mq.Value(0).toLongLong() : 0;
    setStoredLastUid(heldMaxUid_);
  } catch (...) {
    // A failed opening leaves no connection and no stored name behind, so the layer can be opened
    // again.
    disconnect();
    storedName_.clear();
    throw;
  }
}

void TGIS_LayerSQLite::doClose() {
  // Statements of running loops are ended before the connection is let go, and the state tied to
  // the stored table is cleared before the base class closes.
  parkStreams();
  disconnect();
  storedName_.clear();
  storedCS_.reset();
  systemUnsaved_ = false;
  heldScope_.reset();
  heldColumns_.clear();
  heldMaxUid_ = 0;
  TGIS_LayerVector::doClose();
}

// The declared type sets SQLite's affinity for the column, while width and decimals in it are not
// enforced; the widths that count are those in GIS_FIELDS.
QString GisSQLiteDeclaration(const TGIS_FieldInfo &f) {
  switch (f.FieldType) {
  case TGIS_FieldType::String: return f.Width > 0 ? QStringLiteral("VARCHAR(%1)").arg(f.Width) : QStringLiteral("TEXT");
  case TGIS_FieldType::Number:
    // The width is raised where it cannot hold the decimals: width 3 with 4 decimals becomes
    // NUMERIC(5,4).
    if (f.Decimals > 0) return QStringLiteral("NUMERIC(%1,%2)").arg(std::max(f.Width, f.Decimals + 1)).arg(f.Decimals);
    return f.Width > 0 ? QStringLiteral("INTEGER(%1)").arg(f.Width) : QStringLiteral("INTEGER");
  case TGIS_FieldType::Float:
    return f.Width > 0 ? QStringLiteral("FLOAT(%1,%2)").arg(f.Width).arg(f.Decimals) : QStringLiteral("FLOAT");
  case TGIS_FieldType::Boolean: return QStringLiteral("BOOLEAN");
  case TGIS_FieldType::Date: return QStringLiteral("DATETIME");
  }
  return QStringLiteral("TEXT");
}

// Makes the table without its index. The caller names the table, because a change of structure
// first builds it under a temporary name.
void TGIS_LayerSQLite::createFeatureTable(const QString &table, const std::vector<TGIS_FieldInfo> &fields) {
  // INTEGER PRIMARY KEY makes the uid SQLite's own row id, so finding a row, the highest uid and
  // reading in uid order need no further index.
  QStringList cols{kUid + QStringLiteral(" INTEGER PRIMARY KEY"), kGeometry + QStringLiteral(" BLOB"),
                   QStringLiteral("GIS_XMIN REAL"), QStringLiteral("GIS_YMIN REAL"), QStringLiteral("GIS_XMAX REAL"),
                   QStringLiteral("GIS_YMAX REAL")};
  for (const TGIS_FieldInfo &f : fields) {
    // SQLite compares column names without regard to case, so a field "gis_uid" would clash as
    // well and is refused with a clear message.
    if (kOwnColumns.contains(f.Name, Qt::CaseInsensitive))
      throw EGIS_Exception(trSQLite("The field name %1 is reserved in SQLite layers").arg(f.Name));
    cols << GisQuoteIdentifier(f.Name) + u' ' + GisSQLiteDeclaration(f);
  }
  exec(conn_->db, QStringLiteral("CREATE TABLE %1 (%2)").arg(GisQuoteIdentifier(table), cols.join(QStringLiteral(", "))));
}

// Writes the whole list anew, so removed, renamed and moved fields need no separate handling. The
// position is the index in the field list, and doOpen reads the fields back in that order.
void TGIS_LayerSQLite::writeFieldMaster() {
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

// Must run after the rows are written: the extent is taken from their box columns, not from the
// shapes in memory, and so covers rows that were never loaded. It is returned so that the caller
// sets it when the save stands.
TGIS_Extent TGIS_LayerSQLite::writeLayerMaster() {
  TGIS_SQLiteQuery ext(conn_->db, QStringLiteral("SELECT min(GIS_XMIN), min(GIS_YMIN), max(GIS_XMAX), max(GIS_YMAX) FROM %1")
                                      .arg(GisQuoteIdentifier(FeatureTable())));
  TGIS_Extent e = GisNoWorld();
  // The aggregates skip NULL and give NULL when no row has a box; the extent then stays empty and
  // is stored as NULL.
  if (ext.Step() && !ext.IsNull(0))
    e = GisExtent(ext.Value(0).toDouble(), ext.Value(1).toDouble(), ext.Value(2).toDouble(), ext.Value(3).toDouble());
  const bool hasCS = CS() && !CS()->IsNone() && !CS()->Error();
  QVariant epsg = hasCS ? CS()->EPSG() : 0;
  QVariant wkt = hasCS && CS()->EPSG() == 0 ? CS()->FullWKT() : QString();
  const bool keepStored = CS() && CS()->Error();
  if (keepStored) {
    // A system that did not read is not written over the stored one.
    TGIS_SQLiteQuery held(conn_->db, QStringLiteral("SELECT EPSG, WKT FROM GIS_LAYERS WHERE LAYER_NAME = ? COLLATE NOCASE"),
                          {storedName_});
    if (held.Step()) {
      epsg = held.Value(0);
      wkt = held.Value(1);
    }
  }
  const QVariant xmin = e.IsEmpty() ? QVariant() : QVariant(e.XMin), ymin = e.IsEmpty() ? QVariant() : QVariant(e.YMin);
  const QVariant xmax = e.IsEmpty() ? QVariant() : QVariant(e.XMax), ymax = e.IsEmpty() ? QVariant() : QVariant(e.YMax);
  TGIS_SQLiteQuery(conn_->db,
                   QStringLiteral("INSERT OR REPLACE INTO GIS_LAYERS (LAYER_NAME, SHAPE_TYPE, DIMENSION, EPSG, WKT, XMIN, YMIN, "
                                  "XMAX, YMAX) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {storedName_, shapeCode(DefaultShapeType()), dimCode(DefaultDimension()), epsg, wkt, xmin, ymin,
                    xmax, ymax})
      .Exec();
  if (!keepStored) storedCS_ = CS();
  systemUnsaved_ = false;
  return e;
}

void TGIS_LayerSQLite::doBuild(const QString &path, const TGIS_Extent &, TGIS_ShapeType, TGIS_DimensionType) {
  // Without any database the layer lives in memory only, has no connection, and the other methods
  // test conn_ for that.
  if (path.isEmpty() && DatabasePath().isEmpty()) return;   // a memory layer
  connect(true);
  try {
    // Comes first because dropTables and the writers below expect the master tables.
    ensureMaster();
    transaction([&] {
      QString stored;
      // Building replaces a layer of the same name, its rows included. As this happens inside the
      // transaction, a failure further on brings the old one back.
      if (findLayer(stored)) dropTables(stored);
      // Set only after the old tables are gone, so that the new ones take the spelling asked for
      // now.
      storedName_ = LayerName();
      createFeatureTable(FeatureTable(), {});
      exec(conn_->db, QStringLiteral("CREATE VIRTUAL TABLE %1 USING rtree(id, xmin, xmax, ymin, ymax)")
                          .arg(GisQuoteIdentifier(rtreeOf(FeatureTable()))));
      SetExtent(writeLayerMaster());
      writeFieldMaster();
    });
  } catch (...) {
    disconnect();
    storedName_.clear();
    throw;
  }
}

namespace {

// The spatial index's nodes as the R*Tree module stores them: a big-endian count (and, in the
// root, the tree's depth), then cells of a 64-bit id and the box as four 32-bit floats rounded
// outwards, as the module rounds what it is given.
constexpr double kRoundTowards = 1.0 - 1.0 / 8388608.0;
// The step is 2^-23, the relative spacing of 32-bit floats, so one multiplication moves a value
// past the rounding error of its conversion.
constexpr double kRoundAway = 1.0 + 1.0 / 8388608.0;

// The largest change allowed is downwards: 0.1 as a float is about 0.1000000015, which lies above,
// so about 0.09999999 is stored. For a negative number down means away from zero, hence the other
// factor. A box rounded inwards could miss shapes on its edge.
float floatDown(double d) {
  float f = float(d);
  if (double(f) > d) f = float(d * (d < 0 ? kRoundAway : kRoundTowards));
  return f;
}

// The mirror of floatDown, for the upper sides of a box.
float floatUp(double d) {
  float f = float(d);
  if (double(f) < d) f = float(d * (d < 0 ? kRoundTowards : kRoundAway));
  return f;
}

struct IndexCell {
  int64_t Id;
  float Box[4];   // xmin, xmax, ymin, ymax
  // Twice the centre, which sorts just as the centre does, so the halving is left out.
  float cx() const { return Box[0] + Box[1]; }
  float cy() const { return Box[2] + Box[3]; }
};

// Writes the lowest byte last: 258 in two bytes becomes 1, 2.
void putBig(unsigned char *p, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) {
    p[i] = static_cast<unsigned char>(v & 0xFF);
    v >>= 8;
  }
}

// Makes one node of exactly size bytes: 2 bytes of depth, 2 of count, then 24 bytes for each cell,
// 8 of id and 4 for each of the four floats. The unused rest stays zero. The caller makes sure
// that count cells fit.
QByteArray nodeBlob(int size, int depth, const std::vector<IndexCell> &cells, size_t first, size_t count) {
  QByteArray b(size, '\0');
  auto *p = reinterpret_cast<unsigned char *>(b.data());
  putBig(p, uint64_t(depth), 2);
  putBig(p + 2, count, 2);
  unsigned char *c = p + 4;
  for (size_t k = 0; k < count; ++k, c += 24) {
    const IndexCell &cell = cells[first + k];
    putBig(c, uint64_t(cell.Id), 8);
    for (int j = 0; j < 4; ++j) {
      uint32_t u;
      // Copies the float's bits unchanged, so that they can be written in big-endian order like an
      // integer.
      std::memcpy(&u, &cell.Box[j], 4);
      putBig(c + 8 + 4 * j, u, 4);
    }
  }
  return b;
}

// Groups of at most max items, as even as can be.
std::vector<size_t> evenGroups(size_t n, size_t max) {
  // Rounds up, then spreads the items: 103 items with at most 51 each make 3 groups with the
  // bounds 0, 34, 68, 103, instead of two full nodes and one with a single item. The result has
  // one bound more than there are groups.
  const size_t groups = (n + max - 1) / max;
  std::vector<size_t> bounds{0};
  for (size_t g = 1; g <= groups; ++g) bounds.push_back(n * g / groups);
  return bounds;
}

// Sort-tile-recursive order: slices by x, runs by y within each.
void tileOrder(std::vector<IndexCell> &cells, size_t perNode) {
  // For 1000 cells at 51 per node: 20 leaves, 5 slices (the root of 20 rounded up), 255 cells per
  // slice. Neighbours in both directions thus end up in the same leaf, which keeps the boxes small
  // and searches short.
  const size_t leaves = (cells.size() + perNode - 1) / perNode;
  const size_t slices = size_t(std::ceil(std::sqrt(double(leaves))));
  const size_t perSlice = std::max<size_t>(1, slices * perNode);
  std::sort(cells.begin(), cells.end(), [](const IndexCell &a, const IndexCell &b) { return a.cx() < b.cx(); });
  for (size_t s = 0; s < cells.size(); s += perSlice)
    std::sort(cells.begin() + long(s), cells.begin() + long(std::min(cells.size(), s + perSlice)),
              [](const IndexCell &a, const IndexCell &b) { return a.cy() < b.cy(); });
}

// Writes a packed index of the cells into an empty R*Tree; false when the module's own check
// finds it wrong (the caller then fills it the ordinary way).
bool packIndex(sqlite3 *db, const QString &rtree, std::vector<IndexCell> cells) {
  // A new R*Tree is already right for no cells, so nothing is written.
  if (cells.empty()) return true;
  // The module creates the root, node 1, together with the table; its length tells the node size
  // used for this database.
  TGIS_SQLiteQuery size(db, QStringLiteral("SELECT length(data) FROM %1 WHERE nodeno = 1").arg(GisQuoteIdentifier(rtree + QStringLiteral("_node"))));
  if (!size.Step()) return false;
  const int nodeSize = size.Value(0).toInt();
  // Four bytes are the header and a cell takes 24, so a node of 1228 bytes holds 51 cells.
  const size_t perNode = size_t(nodeSize - 4) / 24;
  if (perNode < 4) return false;
  // REPLACE, because node 1 exists already and its number is used again for the new root. The
  // values given here and in the next two statements are placeholders that run binds over.
  TGIS_SQLiteQuery node(db, QStringLiteral("INSERT OR REPLACE INTO %1 (nodeno, data) VALUES (?, ?)")
                                .arg(GisQuoteIdentifier(rtree + QStringLiteral("_node"))),
                        {QVariant(0), QVariant(QByteArray())});
  TGIS_SQLiteQuery parent(db, QStringLiteral("INSERT INTO %1 (nodeno, parentnode) VALUES (?, ?)")
                                  .arg(GisQuoteIdentifier(rtree + QStringLiteral("_parent"))),
                          {QVariant(0), QVariant(0)});
  TGIS_SQLiteQuery rowid(db, QStringLiteral("INSERT INTO %1 (rowid, nodeno) VALUES (?, ?)")
                                 .arg(GisQuoteIdentifier(rtree + QStringLiteral("_rowid"))),
                         {QVariant(0), QVariant(0)});
  // Binds and runs one of the three statements again. The blob is not copied by SQLite, so it must
  // live until Exec returns, which it does in the caller.
  auto run = [](TGIS_SQLiteQuery &q, int64_t a, const QByteArray *blob, int64_t b) {
    sqlite3_stmt *st = q.Handle();
    sqlite3_reset(st);
    sqlite3_bind_int64(st, 1, a);
    if (blob) sqlite3_bind_blob(st, 2, blob->constData(), int(blob->size()), SQLITE_STATIC);
    else sqlite3_bind_int64(st, 2, b);
    q.Exec();
  };
  // Levels bottom up; nodes get their numbers as they are made, the root takes 1 at the end.
  std::vector<std::vector<IndexCell>> levels;
  std::vector<std::vector<size_t>> groups;
  tileOrder(cells, perNode);
  levels.push_back(std::move(cells));
  for (;;) {
    // Two bounds mean one group: the level fits into one node, which is the root. Otherwise each
    // group becomes a cell of the level above, with a box around all of its members, and the loop
    // goes on with those.
    groups.push_back(evenGroups(levels.back().size(), perNode));
    if (groups.back().size() == 2) break;   // one node: the root
    std::vector<IndexCell> up;
    const std::vector<size_t> &g = groups.back();
    for (size_t k = 0; k + 1 < g.size(); ++k) {
      // Starts from the first member's box, so that the minima and maxima need no artificial start
      // values. The id 0 is filled in once the nodes have numbers.
      IndexCell c{0, {levels.back()[g[k]].Box[0], levels.back()[g[k]].Box[1], levels.back()[g[k]].Box[2], levels.back()[g[k]].Box[3]}};
      for (size_t i = g[k]; i < g[k + 1]; ++i) {
        const float *b = levels.back()[i].Box;
        c.Box[0] = std::min(c.Box[0], b[0]);
        c.Box[1] = std::max(c.Box[1], b[1]);
        c.Box[2] = std::min(c.Box[2], b[2]);
        c.Box[3] = std::max(c.Box[3], b[3]);
      }
      up.push_back(c);
    }
    levels.push_back(std::move(up));
  }
  // Number the nodes: level by level from the top, the root 1.
  const int depth = int(levels.size()) - 1;
  std::vector<std::vector<int64_t>> numbers(levels.size());
  int64_t next = 1;
  for (int l = depth; l >= 0; --l)
    for (size_t k = 0; k + 1 < groups[size_t(l)].size(); ++k) numbers[size_t(l)].push_back(next++);
  std::vector<std::pair<int64_t, int64_t>> leafOf;   // row id, leaf node
  leafOf.reserve(levels[0].size());
  for (int l = depth; l >= 0; --l) {
    const std::vector<size_t> &g = groups[size_t(l)];
    std::vector<IndexCell> &items = levels[size_t(l)];
    // The cells of an inner node name its children, the nodes of the level below.
    if (l > 0)
      for (size_t i = 0; i < items.size(); ++i) items[i].Id = numbers[size_t(l - 1)][i];
    for (size_t k = 0; k + 1 < g.size(); ++k) {
      const int64_t no = numbers[size_t(l)][k];
      // Only the root carries the depth; the other nodes have 0 there.
      const QByteArray blob = nodeBlob(nodeSize, no == 1 ? depth : 0, items, g[k], g[k + 1] - g[k]);
      run(node, no, &blob, 0);
      for (size_t i = g[k]; i < g[k + 1]; ++i) {
        // Inner cells are recorded as child and parent node, leaf cells as row id and leaf. The
        // module needs both ways upwards when it later changes or deletes an entry.
        if (l > 0) run(parent, items[i].Id, nullptr, no);
        else leafOf.emplace_back(items[i].Id, no);
      }
    }
  }
  // In row id order, so that the table grows at its end.
  std::sort(leafOf.begin(), leafOf.end());
  for (const auto &[id, no] : leafOf) run(rowid, id, nullptr, no);
  // The tables were written past the module, so its own check decides whether the index is used;
  // any answer but "ok" makes rebuildIndex fill it through the module.
  TGIS_SQLiteQuery check(db, QStringLiteral("SELECT rtreecheck(?)"), {rtree});
  return check.Step() && check.Text(0) == QLatin1String("ok");
}

} // namespace

// Replaces the index by one made from the box columns of the table, so the rows must be written
// before. Rows without a box get no entry.
void TGIS_LayerSQLite::rebuildIndex() {
  sqlite3 *db = conn_->db;
  const QString table = FeatureTable(), rtree = rtreeOf(table);
  exec(db, QStringLiteral("DROP TABLE IF EXISTS %1; CREATE VIRTUAL TABLE %1 USING rtree(id, xmin, xmax, ymin, ymax);")
               .arg(GisQuoteIdentifier(rtree)));
  std::vector<IndexCell> cells;
  {
    // The inner block ends this query before the index is written.
    TGIS_SQLiteQuery q(db, QStringLiteral("SELECT GIS_UID, GIS_XMIN, GIS_XMAX, GIS_YMIN, GIS_YMAX FROM %1 WHERE GIS_XMIN IS NOT NULL")
                               .arg(GisQuoteIdentifier(table)));
    while (q.Step()) {
      sqlite3_stmt *st = q.Handle();
      // Takes the boxes in the index's order, xmin, xmax, ymin, ymax, with lower sides rounded
      // down and upper sides up.
      cells.push_back({sqlite3_column_int64(st, 0),
                       {floatDown(sqlite3_column_double(st, 1)), floatUp(sqlite3_column_double(st, 2)),
                        floatDown(sqlite3_column_double(st, 3)), floatUp(sqlite3_column_double(st, 4))}});
    }
  }
  bool packed = false;
  try {
    packed = packIndex(db, rtree, std::move(cells));
  } catch (const EGIS_Exception &) {
    packed = false;   // e.g. an SQLite without rtreecheck: the index is filled the ordinary way
  }
  if (packed) return;
  // The attempt may have left some of its nodes behind, so the index is dropped and made anew
  // before the module fills it row by row.
  exec(db, QStringLiteral("DROP TABLE %1; CREATE VIRTUAL TABLE %1 USING rtree(id, xmin, xmax, ymin, ymax);"
                          "INSERT INTO %1 SELECT GIS_UID, GIS_XMIN, GIS_XMAX, GIS_YMIN, GIS_YMAX FROM %2 "
                          "WHERE GIS_XMIN IS NOT NULL ORDER BY GIS_UID;")
               .arg(GisQuoteIdentifier(rtree), GisQuoteIdentifier(table)));
}

// The order inside matters: first the structure, so that the rows meet the new columns, then
// deletions, changed and new rows, then the index if it was put off, and the layer's master row
// last, since its extent is read from the table.
void TGIS_LayerSQLite::doSaveAll(const TGIS_LayerChanges &changes) {
  if (!conn_) return;   // a memory layer
  sqlite3 *db = conn_->db;
  Saved saved;
  // Begun as IMMEDIATE, which takes the write lock at the start: if another connection is writing,
  // the save fails before any work instead of partway.
  transaction([&] {
    const QString table = FeatureTable();
    if (changes.StructureChanged) {
      // Rebuilt with the new columns; values move by their stored names.
      std::vector<TGIS_FieldInfo> fields;
      QStringList from{kOwnColumns}, to{kOwnColumns};
      for (int i = 0; i < FieldCount(); ++i) {
        fields.push_back(FieldInfo(i));
        // After renaming NAME to TITLE, from holds "NAME" and to holds "TITLE" at the same place,
        // so the values move over. A new field is in neither list and starts as NULL; a removed
        // one is not in the field list and so is left behind with the old table.
        if (!FieldInfo(i).StoredName.isEmpty()) {
          from << GisQuoteIdentifier(FieldInfo(i).StoredName);
          to << GisQuoteIdentifier(FieldInfo(i).Name);
        }
      }
      const QString tmp = table + QStringLiteral("_NEW");
      exec(db, QStringLiteral("DROP TABLE IF EXISTS %1").arg(GisQuoteIdentifier(tmp)));
      createFeatureTable(tmp, fields);
      // The new table takes over the old name once filled. The index is a table of its own, keyed
      // by uid, and stays valid because the uids are copied unchanged.
      exec(db, QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4; DROP TABLE %4; ALTER TABLE %1 RENAME TO %4;")
                   .arg(GisQuoteIdentifier(tmp), to.join(QStringLiteral(", ")), from.join(QStringLiteral(", ")),
                        GisQuoteIdentifier(table)));
      writeFieldMaster();
    }
    {
      TGIS_SQLiteQuery del(db, QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(GisQuoteIdentifier(table), kUid), {QVariant(0)});
      TGIS_SQLiteQuery delIdx(db, QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(GisQuoteIdentifier(rtreeOf(table))), {QVariant(0)});
      for (TGIS_Uid uid : changes.Deleted) {
        // The index entry goes with the row, since the R*Tree does not follow the feature table by
        // itself.
        for (auto *q : {&del, &delIdx}) {
          sqlite3_reset(q->Handle());
          sqlite3_bind_int64(q->Handle(), 1, uid);
          q->Exec();
        }
      }
    }
    // Many new rows: their index entries come after the rows, packed, rather than one by one.
    bool bulk = false;
    // Rebuilding costs work for all rows, so it is chosen only for at least 20000 new ones, and
    // only when the index holds fewer than four times as many entries. With 25000 new rows, 90000
    // existing entries lead to a rebuild, 120000 do not.
    if (changes.Added.size() >= 20000) {
      TGIS_SQLiteQuery count(db, QStringLiteral("SELECT count(*) FROM %1").arg(GisQuoteIdentifier(rtreeOf(table))));
      bulk = count.Step() && uint64_t(count.Value(0).toLongLong()) < 4 * changes.Added.size();
    }
    if (!changes.Added.empty() || !changes.Modified.empty()) {
      QStringList cols{kOwnColumns}, marks;
      for (int i = 0; i < FieldCount(); ++i) cols << GisQuoteIdentifier(FieldInfo(i).Name);
      for (int i = 0; i < cols.size(); ++i) marks << QStringLiteral("?");
      const QString values = QStringLiteral("(%1) VALUES (%2)").arg(cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
      const QString ins = QStringLiteral("INSERT INTO %1 ").arg(GisQuoteIdentifier(table)) + values;
      const QString rep = QStringLiteral("INSERT OR REPLACE INTO %1 ").arg(GisQuoteIdentifier(table)) + values;
      QVariantList none;
      for (int i = 0; i < cols.size(); ++i) none << QVariant();
      // A new row must not exist yet, so a uid already in the table fails the save instead of
      // overwriting a row; a changed row replaces its old version. Both take their parameters in
      // the same order.
      TGIS_SQLiteQuery insert(db, ins, none), replace(db, rep, none);
      TGIS_SQLiteQuery idx(db, QStringLiteral("INSERT OR REPLACE INTO %1 VALUES (?, ?, ?, ?, ?)").arg(GisQuoteIdentifier(rtreeOf(table))),
                           {QVariant(0), QVariant(0), QVariant(0), QVariant(0), QVariant(0)});
      TGIS_SQLiteQuery unidx(db, QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(GisQuoteIdentifier(rtreeOf(table))), {QVariant(0)});
      const int n = FieldCount();
      QVariantList vals;
      // Writes one shape as a row and, unless the index is rebuilt later, its index entry too. A
      // uid for which there is no shape to view is passed over.
      auto write = [&](TGIS_Uid uid, TGIS_SQLiteQuery &q, bool index) {
        const TGIS_Shape *s = ShapeView(uid);
        if (!s) return;
        sqlite3_stmt *st = q.Handle();
        sqlite3_reset(st);
        sqlite3_bind_int64(st, 1, uid);
        const TGIS_Extent e = s->IsEmpty() ? GisNoWorld() : s->Extent();
        const QByteArray wkb = GisShapeToWKB(*s);
        if (wkb.isEmpty()) sqlite3_bind_null(st, 2);
        else sqlite3_bind_blob(st, 2, wkb.constData(), int(wkb.size()), SQLITE_STATIC);
        if (e.IsEmpty()) {
          // Parameters 3 to 6 are the box; NULL keeps the row out of the extent and of the index.
          for (int k = 3; k <= 6; ++k) sqlite3_bind_null(st, k);
        } else {
          sqlite3_bind_double(st, 3, e.XMin);
          sqlite3_bind_double(st, 4, e.YMin);
          sqlite3_bind_double(st, 5, e.XMax);
          sqlite3_bind_double(st, 6, e.YMax);
        }
        vals.clear();
        for (int i = 0; i < n; ++i) vals << s->GetFieldAt(i);
        // Parameters 1 to 6 are the layer's own columns, so the fields start at 7.
        GisBindValues(st, vals, 7);
        q.Exec();
        if (!index) return;
        // A changed shape may have lost its geometry; its old entry would still be found at the
        // former place, so it is removed.
        if (e.IsEmpty()) {
          sqlite3_reset(unidx.Handle());
          sqlite3_bind_int64(unidx.Handle(), 1, uid);
          unidx.Exec();
        } else {
          sqlite3_stmt *ix = idx.Handle();
          sqlite3_reset(ix);
          sqlite3_bind_int64(ix, 1, uid);
          // The index takes both x values before the y values, unlike the table's columns above.
          sqlite3_bind_double(ix, 2, e.XMin);
          sqlite3_bind_double(ix, 3, e.XMax);
          sqlite3_bind_double(ix, 4, e.YMin);
          sqlite3_bind_double(ix, 5, e.YMax);
          idx.Exec();
        }
      };
      // In a bulk save changed rows leave out the index as well, since the rebuild reads all rows
      // of the table.
      for (TGIS_Uid uid : changes.Modified) write(uid, replace, !bulk);
      for (TGIS_Uid uid : changes.Added) write(uid, insert, !bulk);
    }
    if (bulk) rebuildIndex();
    saved.Extent = writeLayerMaster();
    if (changes.StructureChanged) {
      // The scope that makes the layer's part names fields as they were stored: follow renames,
      // and a field dropped from the table reads as empty from now on.
      saved.Structure = true;
      saved.HeldColumns = heldColumns_;
      // StoredName still holds the old column name here, which is how a held column finds its
      // field. If NAME became TITLE, the entry now points to TITLE; an entry without a field is
      // erased, and heldPart then reports that name as having no column.
      for (auto it = saved.HeldColumns.begin(); it != saved.HeldColumns.end();) {
        int found = -1;
        for (int i = 0; i < FieldCount() && found < 0; ++i)
          if (FieldInfo(i).StoredName == it->Column) found = i;
        if (found < 0) {
          it = saved.HeldColumns.erase(it);
        } else {
          it->Column = FieldInfo(found).Name;
          ++it;
        }
      }
    }
  }, "BEGIN IMMEDIATE");
  // In a file transaction the layer stays as it was until the whole is committed.
  if (conn_->Committing) committing_ = std::make_unique<Saved>(std::move(saved));
  else takeSaved(saved);
}

// Applies what a save changed in the layer's own state: right after its own transaction, or after
// the COMMIT when a file transaction covers several layers.
void TGIS_LayerSQLite::takeSaved(const Saved &saved) {
  SetExtent(saved.Extent);
  if (saved.Structure) heldColumns_ = saved.HeldColumns;
}

// True means that the save is taken over by the open file transaction, which writes it in Commit;
// false that the layer has to save now.
bool TGIS_LayerSQLite::deferSave() {
  if (!conn_ || !conn_->Transaction) return false;
  conn_->Transaction->enlist(this);
  return true;
}

// ---- rows on demand

TGIS_FilterSQL TGIS_LayerSQLite::compiled(const TGIS_Filter &filter) const {
  return GisFilterToSQL(filter, [this](const QString &name, TGIS_SQLColumn &out) {
    const int i = FindField(name);
    if (i < 0 || FieldInfo(i).StoredName.isEmpty()) return false;
    out.Name = FieldInfo(i).StoredName;
    out.Type = FieldInfo(i).FieldType;
    return true;
  });
}

// The condition for the rows that belong to this layer since it was opened: those the scope takes,
// and the row of the highest uid. If the scope takes 3 and 7 and the highest uid is 120, the rows
// are 3, 7 and 120. Empty when there is no scope, which means every row.
TGIS_FilterSQL TGIS_LayerSQLite::heldPart() const {
  TGIS_FilterSQL out;
  if (!heldScope_ || heldScope_->IsEmpty()) return out;
  const TGIS_FilterSQL scope = GisFilterToSQL(*heldScope_, [this](const QString &name, TGIS_SQLColumn &col) {
    // Looks in the columns noted at opening, not in the current field list, so renaming a field in
    // memory does not change which rows are the layer's.
    const auto it = heldColumns_.constFind(name.toUpper());
    if (it == heldColumns_.constEnd()) return false;
    col.Name = it->Column;
    col.Type = it->Type;
    return true;
  });
  if (scope.IsEmpty()) return out;
  out.Sql = QStringLiteral("(%1 OR %2 = ?)").arg(scope.Sql, kUid);
  out.Binds = scope.Binds;
  out.Binds << QVariant(qlonglong(heldMaxUid_));
  return out;
}

TGIS_ShapeData TGIS_LayerSQLite::rowData(sqlite3_stmt *st) const {
  TGIS_ShapeData d;
  readRowInto(st, d);
  return d;
}

namespace {

// What reading a row of a feature table needs of its layer.
struct SQLiteRowFormat {
  QString Table;
  TGIS_DimensionType Dim = TGIS_DimensionType::XY;
  TGIS_ShapeType Type = TGIS_ShapeType::Unknown;
  // Borrowed: the list must live as long as rows are read with this format, which is why
  // doDetachedRows keeps its copy in a shared pointer.
  const TGIS_FieldList *Fields = nullptr;
};

// A row selected with the layer's select columns (uid, geometry, then the fields) into data.
void readSQLiteRow(sqlite3_stmt *st, const SQLiteRowFormat &format, TGIS_ShapeData &d) {
  // Empties the vectors but not the object, so that a loop reading many rows into the same data
  // can use their memory again.
  d.Points.clear();
  d.ZM.clear();
  d.Starts.clear();
  d.Bounds = GisNoWorld();
  d.Uid = sqlite3_column_int64(st, 0);
  d.Dim = format.Dim;
  const char *blob = sqlite3_column_type(st, 1) == SQLITE_BLOB ? static_cast<const char *>(sqlite3_column_blob(st, 1)) : nullptr;
  const size_t size = blob ? size_t(sqlite3_column_bytes(st, 1)) : 0;
  d.Type = blob ? GisShapeTypeOfWKB(blob, size) : TGIS_ShapeType::Unknown;
  // The type comes from the geometry itself; for a row without one it is the layer's type, or
  // Point if the layer has none.
  if (d.Type == TGIS_ShapeType::Unknown) d.Type = format.Type == TGIS_ShapeType::Unknown ? TGIS_ShapeType::Point : format.Type;
  if (blob && !GisWKBToData(blob, size, d))
    throw EGIS_Exception(trSQLite("The geometry of row %1 in %2 cannot be read").arg(d.Uid).arg(format.Table));
  const int n = format.Fields->Count();
  // Sized to the field list, so values are found by field index even where the stored one is null.
  d.Values.resize(size_t(n));
  for (int i = 0; i < n; ++i) {
    const TGIS_FieldInfo &f = format.Fields->At(i);
    try {
      d.Values[size_t(i)] = GisValueForField(columnValue(st, i + 2, f.FieldType), f.FieldType, f.Decimals, f.Name);
    } catch (const EGIS_Exception &) {
      d.Values[size_t(i)] = QVariant();   // a stored value that does not read as the field's kind stays empty
    }
  }
}

} // namespace

void TGIS_LayerSQLite::readRowInto(sqlite3_stmt *st, TGIS_ShapeData &d) const {
  readSQLiteRow(st, {FeatureTable(), DefaultDimension(), DefaultShapeType(), &Fields()}, d);
}

TGIS_Shape *TGIS_LayerSQLite::doFetch(TGIS_Uid uid) {
  // Stored uids handled here start at 1, so 0 and negative ones are answered without a query.
  if (!conn_ || uid <= 0) return nullptr;
  parkStreams();
  // Restricts the fetch to the layer's part, so a uid that exists in the table but lies outside
  // the scope held since opening gives null.
  const TGIS_FilterSQL part = heldPart();
  QVariantList binds{QVariant(qlonglong(uid))};
  binds += part.Binds;
  TGIS_SQLiteQuery q(conn_->db,
                     QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(selectColumns(), GisQuoteIdentifier(FeatureTable()), kUid) +
                         (part.IsEmpty() ? QString() : QStringLiteral(" AND ") + part.Sql),
                     binds);
  if (!q.Step()) return nullptr;
  return holdRow(std::make_shared<TGIS_ShapeData>(rowData(q.Handle())));
}

// A loop's stream of stored rows: one statement, ended before the connection writes and taken
// up again after the last row it gave.
class TGIS_LayerSQLite::Stream : public TGIS_LayerVectorEnumerator::Source {
public:
  Stream(TGIS_LayerSQLite &layer, const TGIS_StreamRequest &request) : layer_(layer), request_(request) {
    // Registers itself so that parkStreams can end its statement; the destructor takes it off the
    // list.
    layer_.streams_.push_back(this);
  }
  ~Stream() override {
    // A loop may outlive its layer; the reference must not be used then.
    if (!LayerAlive()) return;
    auto &v = layer_.streams_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    layer_.releaseStreamed(cursor_);
  }
  // Opens the statement on the first call, or again after it was parked, and gives one row. After
  // the last row, done_ keeps a further call from starting anew.
  TGIS_Shape *Next() override {
    if (done_ || !LayerAlive() || !layer_.conn_) return nullptr;
    if (!q_) {
      // Made anew each time: a save in between may have renamed the columns.
      QVariantList binds;
      // last_ is 0 at the start and then the uid given last, so a stream parked after row 57 goes
      // on with the first row above 57.
      const QString sql = layer_.streamSql(request_, last_, binds);
      q_ = std::make_unique<TGIS_SQLiteQuery>(layer_.conn_->db, sql, binds);
    }
    if (!q_->Step()) {
      done_ = true;
      q_.reset();
      return nullptr;
    }
    TGIS_ShapeData &d = layer_.streamedShape(cursor_);
    layer_.readRowInto(q_->Handle(), d);
    last_ = d.Uid;
    return cursor_;
  }
  // Finalizes the statement but keeps last_, which is all that Next needs to go on.
  void Park() { q_.reset(); }

private:
  TGIS_LayerSQLite &layer_;
  TGIS_StreamRequest request_;
  std::unique_ptr<TGIS_SQLiteQuery> q_;
  TGIS_Uid last_ = 0;
  TGIS_Shape *cursor_ = nullptr;
  bool done_ = false;
};

TGIS_LayerSQLite::~TGIS_LayerSQLite() {
  // Ends the statements of loops still running before the connection is let go.
  for (Stream *s : streams_) s->Park();
  disconnect();
}

void TGIS_LayerSQLite::parkStreams() {
  // The connection is the file's: the loops of all its layers, since a table may be dropped.
  if (!conn_) {
    for (Stream *s : streams_) s->Park();
    return;
  }
  for (TGIS_LayerSQLite *layer : conn_->Layers)
    for (Stream *s : layer->streams_) s->Park();
}

std::unique_ptr<TGIS_LayerVectorEnumerator::Source> TGIS_LayerSQLite::doStream(const TGIS_StreamRequest &request) {
  if (!conn_) return nullptr;
  return std::make_unique<Stream>(*this, request);
}

// Gives a function that can read the rows without the layer: file, SQL, values and field list are
// fixed now. It sees what is committed in the file when it runs, not the shapes changed in memory.
TGIS_LayerVector::TGIS_DetachedRows TGIS_LayerSQLite::doDetachedRows(const TGIS_StreamRequest &request) const {
  if (!conn_) return {};
  QVariantList binds;
  const QString sql = streamSql(request, 0, binds);
  // The reader keeps copies: the layer may change its fields while it reads.
  auto fields = std::make_shared<const TGIS_FieldList>(Fields());
  return [file = DatabasePath(), sql, binds, table = FeatureTable(), dim = DefaultDimension(), type = DefaultShapeType(),
          fields](const std::function<bool(TGIS_ShapeData &)> &fn) {
    // Never the layer's connection, which belongs to the layer's thread: one of the reader's
    // own, read-only.
    sqlite3 *db = nullptr;
    const int opened = sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    // Declared before the query, so it is destroyed after it and the statement is gone when the
    // connection closes. It also closes the handle of a failed open.
    struct Closer {
      sqlite3 *db;
      ~Closer() { sqlite3_close_v2(db); }
    } closer{db};
    if (opened != SQLITE_OK) throw EGIS_Exception(trSQLite("Cannot open the database %1: %2").arg(file, errorOf(db)));
    sqlite3_busy_timeout(db, 5000);
    GisRegisterFilterFunctions(db);
    TGIS_SQLiteQuery q(db, sql, binds);
    const SQLiteRowFormat format{table, dim, type, fields.get()};
    TGIS_ShapeData row;
    while (q.Step()) {
      readSQLiteRow(q.Handle(), format, row);
      // The caller ends the reading by returning false. row is filled again for the next one, so
      // what is to be kept must be copied or moved out.
      if (!fn(row)) return;
    }
  };
}

// Conditions and values are added in step, in one order, because the question marks are matched by
// position. The scope held since opening comes first, then the request's own scope, its query and
// its extent.
QString TGIS_LayerSQLite::streamSql(const TGIS_StreamRequest &request, TGIS_Uid after, QVariantList &binds) const {
  QStringList conds;
  auto add = [&](const TGIS_FilterSQL &f) {
    if (f.IsEmpty()) return;
    conds << f.Sql;
    binds += f.Binds;
  };
  add(heldPart());
  if (request.Scope) add(compiled(*request.Scope));
  if (request.Query) add(compiled(*request.Query));
  if (!request.WholeWorld) {
    conds << QStringLiteral("%1 IN (SELECT id FROM %2 WHERE xmin <= ? AND xmax >= ? AND ymin <= ? AND ymax >= ?)")
                 .arg(kUid, GisQuoteIdentifier(rtreeOf(FeatureTable())));
    binds << request.Extent.XMax << request.Extent.XMin << request.Extent.YMax << request.Extent.YMin;
  }
  // Rows saved after the loop started are not its rows; a stream taken up again goes on after
  // the last row it gave.
  conds << QStringLiteral("%1 <= ?").arg(kUid) << QStringLiteral("%1 > ?").arg(kUid);
  // With a highest uid of 100 and the last row 57, the stream gives rows 58 to 100. This depends
  // on the ORDER BY uid below; in any other order, going on after a uid would skip or repeat rows.
  binds << QVariant(qlonglong(request.MaxUid)) << QVariant(qlonglong(after));
  return QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4")
      .arg(selectColumns(), GisQuoteIdentifier(FeatureTable()), conds.join(QStringLiteral(" AND ")), kUid);
}

void TGIS_LayerSQLite::RecalcExtent() {
  TGIS_LayerVector::RecalcExtent();   // the shapes held in memory
  if (!conn_) return;
  TGIS_Extent e = Extent();
  const TGIS_FilterSQL part = heldPart();
  TGIS_SQLiteQuery q(conn_->db,
                     QStringLiteral("SELECT GIS_UID, GIS_XMIN, GIS_YMIN, GIS_XMAX, GIS_YMAX FROM %1 WHERE GIS_XMIN IS NOT NULL")
                             .arg(GisQuoteIdentifier(FeatureTable())) +
                         (part.IsEmpty() ? QString() : QStringLiteral(" AND ") + part.Sql),
                     part.Binds);
  while (q.Step()) {
    sqlite3_stmt *st = q.Handle();
    // A shape held in memory was counted above with its present extent; its stored box may be out
    // of date.
    if (holdsUid(sqlite3_column_int64(st, 0))) continue;
    e = GisMaxExtent(e, GisExtent(sqlite3_column_double(st, 1), sqlite3_column_double(st, 2), sqlite3_column_double(st, 3),
                                  sqlite3_column_double(st, 4)));
  }
  SetExtent(e);
}

// Calls fn for the stored rows that meet the extent, the scope and the query, in uid order, until
// it returns false. Changes not saved yet are not seen. The row and its geometry are valid only
// during the call, since both are filled again for the next row.
void TGIS_LayerSQLite::ForEachRow(const TGIS_Extent &extent, const QString &query,
                                  const std::function<bool(const TGIS_LayerSQLiteRow &)> &fn) const {
  if (!conn_) throw EGIS_Exception(trSQLite("The SQLite layer %1 is not open").arg(LayerName()));
  // An empty extent meets nothing, so there are no rows; the whole world is tested first because
  // it stands for no limit at all.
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
    // Rows without a readable geometry type still need a shape to be made: of the layer's type, or
    // Point if it has none.
    if (t == TGIS_ShapeType::Unknown) t = DefaultShapeType() == TGIS_ShapeType::Unknown ? TGIS_ShapeType::Point : DefaultShapeType();
    TGIS_Shape geometry(t, DefaultDimension());
    row.Uid = sqlite3_column_int64(st, 0);
    row.Values.clear();
    readRow(st, geometry, &row.Values);
    row.Geometry = &geometry;
    if (!fn(row)) return;
  }
}

// Like ForEachRow, but reads only the fields asked for and the stored box, and decodes no
// geometry. The values come in the order of fields, null for a name that is unknown or has no
// column yet.
void TGIS_LayerSQLite::ForEachRowValues(
    const TGIS_Extent &extent, const QString &query, const QStringList &fields,
    const std::function<bool(TGIS_Uid, const TGIS_Extent &, const QVariantList &)> &fn) const {
  if (!conn_) throw EGIS_Exception(trSQLite("The SQLite layer %1 is not open").arg(LayerName()));
  if (!GisIsWholeWorld(extent) && extent.IsEmpty()) return;
  QStringList cols{kUid, QStringLiteral("GIS_XMIN"), QStringLiteral("GIS_YMIN"), QStringLiteral("GIS_XMAX"),
                   QStringLiteral("GIS_YMAX")};
  std::vector<int> index;
  for (const QString &name : fields) {
    const int i = FindField(name);
    const bool stored = i >= 0 && !FieldInfo(i).StoredName.isEmpty();
    // Keeps the places of unknown names with -1, matching the NULL selected for them, so value k
    // belongs to name k.
    index.push_back(stored ? i : -1);
    cols << (stored ? GisQuoteIdentifier(FieldInfo(i).StoredName) : QStringLiteral("NULL"));
  }
  QVariantList binds;
  const QString sql = selectSql(extent, scopeAndQuery(query), binds, cols.join(QStringLiteral(", ")));
  TGIS_SQLiteQuery q(conn_->db, sql, binds);
  QVariantList values;
  while (q.Step()) {
    sqlite3_stmt *st = q.Handle();
    const TGIS_Extent e = sqlite3_column_type(st, 1) == SQLITE_NULL
                              ? GisNoWorld()
                              : GisExtent(sqlite3_column_double(st, 1), sqlite3_column_double(st, 2),
                                          sqlite3_column_double(st, 3), sqlite3_column_double(st, 4));
    values.clear();
    for (size_t k = 0; k < index.size(); ++k) {
      if (index[k] < 0) {
        values.push_back(QVariant());
        continue;
      }
      const TGIS_FieldInfo &f = FieldInfo(index[k]);
      try {
        // Column 0 is the uid and 1 to 4 are the box, so the k-th field asked for is at k + 5.
        values.push_back(GisValueForField(columnValue(st, int(k) + 5, f.FieldType), f.FieldType, f.Decimals, f.Name));
      } catch (const EGIS_Exception &) {
        values.push_back(QVariant());   // as ForEachRow: a value that does not read as the field's kind
      }
    }
    if (!fn(sqlite3_column_int64(st, 0), e, values)) return;
  }
}

// ---- file transaction

TGIS_SQLiteTransaction::TGIS_SQLiteTransaction(const QString &databasePath) {
  if (databasePath.isEmpty()) throw EGIS_Exception(trSQLite("A transaction needs a database file"));
  // Takes the same connection as the layers open on this file, which is how their saves find the
  // transaction. The file must exist.
  begin(TGIS_LayerSQLite::sharedConnection(databasePath, false));
}

TGIS_SQLiteTransaction::TGIS_SQLiteTransaction(const TGIS_LayerSQLite &layer) {
  if (!layer.conn_) throw EGIS_Exception(trSQLite("The SQLite layer %1 is not open").arg(layer.LayerName()));
  begin(layer.conn_);
}

TGIS_SQLiteTransaction::~TGIS_SQLiteTransaction() { end(); }

// Only registers the transaction; no lock is taken and no SQL runs before Commit, so others can
// use the database in the meantime. A connection carries one transaction at a time.
void TGIS_SQLiteTransaction::begin(std::shared_ptr<TGIS_LayerSQLite::Conn> conn) {
  if (conn->Transaction)
    throw EGIS_Exception(trSQLite("A transaction is open on the database %1 already").arg(conn->Key));
  conn_ = std::move(conn);
  conn_->Transaction = this;
}

// Does nothing the second time. Without a Commit the saves put off are simply not written, and the
// layers save by themselves again afterwards.
void TGIS_SQLiteTransaction::end() {
  if (!conn_) return;
  conn_->Transaction = nullptr;
  layers_.clear();
  conn_.reset();
}

void TGIS_SQLiteTransaction::enlist(TGIS_LayerSQLite *layer) {
  // Entered once, however often the layer asks to save; what it has to write is collected at
  // Commit and not here.
  if (std::find(layers_.begin(), layers_.end(), layer) == layers_.end()) layers_.push_back(layer);
}

// Called when a layer disconnects, so that Commit does not meet a pointer to a layer that is
// closed or gone.
void TGIS_SQLiteTransaction::drop(TGIS_LayerSQLite *layer) {
  layers_.erase(std::remove(layers_.begin(), layers_.end(), layer), layers_.end());
}

void TGIS_SQLiteTransaction::Commit() {
  if (!conn_) throw EGIS_Exception(trSQLite("The transaction has ended"));
  // The transaction ends on every way out of here, also after an error, so a second Commit throws.
  struct Ends {
    TGIS_SQLiteTransaction &t;
    ~Ends() { t.end(); }
  } ends{*this};
  // Collected before anything is written. Layers without changes are left out, but one with only a
  // new coordinate system is taken, since doSaveAll writes that with the layer's master row.
  std::vector<std::pair<TGIS_LayerSQLite *, TGIS_LayerChanges>> saves;
  for (TGIS_LayerSQLite *layer : layers_)
    if (layer->MustSave() || layer->systemUnsaved_) saves.emplace_back(layer, layer->pendingChanges());
  if (saves.empty()) return;
  sqlite3 *db = conn_->db;
  // One call is enough: it parks the loops of all layers on the shared connection.
  saves.front().first->parkStreams();
  exec(db, QStringLiteral("BEGIN IMMEDIATE"));
  // From here on the layers' own transactions become savepoints, and doSaveAll keeps its result in
  // committing_ instead of applying it.
  conn_->Committing = true;
  try {
    for (auto &[layer, changes] : saves) layer->doSaveAll(changes);
    exec(db, QStringLiteral("COMMIT"));
  } catch (...) {
    conn_->Committing = false;
    // After some errors, such as a full disk, SQLite may have rolled back by itself; a ROLLBACK is
    // sent only if the transaction is still open.
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    // The results of layers that were written before the error are dropped with their rows, and
    // none of the layers is marked as saved.
    for (auto &save : saves) save.first->committing_.reset();
    throw;
  }
  conn_->Committing = false;
  for (auto &save : saves) {
    TGIS_LayerSQLite *layer = save.first;
    // Only now do the layers take over extents and columns, as the file holds all of them.
    if (layer->committing_) layer->takeSaved(*layer->committing_);
    layer->committing_.reset();
    layer->markSaved();
  }
}
