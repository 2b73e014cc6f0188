// The filter language: a text parsed, evaluated on a record and compiled to SQL that runs on a
// small SQLite table, as the memory and SQLite layers use it.
#include "FuzzSupport.h"

#include "kit/GisFilter.h"
#include "kit/GisFilterSQL.h"

#include <QDate>
#include <QMap>
#include <QVariant>

#include <sqlite3.h>

#include <cstdlib>

namespace {

sqlite3 *db = nullptr;

class Record : public TGIS_FilterRecord {
public:
  QVariant FilterFieldValue(const QString &name) const override {
    const QString key = name.toUpper();
    if (key == QLatin1String("NAMN")) return QStringLiteral("Åre fjäll");
    if (key == QLatin1String("TAL")) return 7101.5;
    if (key == QLatin1String("DATUM")) return QDate(2021, 3, 14);
    if (key == QLatin1String("TOM")) return QVariant(QMetaType(QMetaType::QString));
    return {};
  }
};

bool column(const QString &name, TGIS_SQLColumn &out) {
  static const QMap<QString, TGIS_FieldType> columns{
      {"NAMN", TGIS_FieldType::String}, {"TAL", TGIS_FieldType::Float},
      {"DATUM", TGIS_FieldType::Date}, {"TOM", TGIS_FieldType::String}};
  const auto it = columns.find(name.toUpper());
  if (it == columns.end()) return false;
  out.Name = it.key();
  out.Type = it.value();
  return true;
}

}  // namespace

void FuzzTargetInit() {
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) std::abort();
  GisRegisterFilterFunctions(db);
  sqlite3_exec(db,
               "CREATE TABLE t(NAMN TEXT, TAL REAL, DATUM TEXT, TOM TEXT);"
               "INSERT INTO t VALUES('Åre fjäll', 7101.5, '2021-03-14 00:00:00', NULL);"
               "INSERT INTO t VALUES('', -1, NULL, 'x');",
               nullptr, nullptr, nullptr);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString text = QString::fromUtf8(mirvalo::fuzz::Bytes(data, size));
  std::shared_ptr<const TGIS_Filter> filter;
  try {
    filter = TGIS_Filter::Parse(text);
  } catch (const EGIS_FilterException &e) {
    if (e.Position() < 0 || e.Position() > text.size()) std::abort();
    return 0;
  }
  const Record record;
  filter->Evaluate(record);
  filter->Evaluate(record, filter->Bind(record));
  const TGIS_FilterSQL sql = GisFilterToSQL(*filter, column);
  if (sql.IsEmpty()) return 0;
  sqlite3_stmt *stmt = nullptr;
  const QByteArray query = "SELECT count(*) FROM t WHERE " + sql.Sql.toUtf8();
  if (sqlite3_prepare_v2(db, query.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
    // The compiler must always give SQL that SQLite takes, within SQLite's own bounds on the
    // size of a statement (a thousand conditions deep, 32766 values), past which the SQLite
    // layer reports SQLite's error.
    const QByteArray error = sqlite3_errmsg(db);
    if (error.contains("too large") || error.contains("too many")) return 0;
    std::fprintf(stderr, "not taken by SQLite: %s\n%s\n", query.constData(), sqlite3_errmsg(db));
    std::abort();
  }
  GisBindValues(stmt, sql.Binds);
  while (sqlite3_step(stmt) == SQLITE_ROW) {
  }
  sqlite3_finalize(stmt);
  return 0;
}
