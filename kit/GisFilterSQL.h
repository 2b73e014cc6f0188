#pragma once
// Compiles a parsed filter (GisFilterTree.h) to an SQLite condition whose literals are bound
// parameters: nothing of the filter text is ever pasted into the SQL. The condition keeps the
// dialect's semantics exactly; where plain SQL would differ (like ignoring the case of letters
// beyond ASCII, numbers against texts, dates against day numbers) it calls the functions that
// GisRegisterFilterFunctions adds to the connection, which run the evaluator's own rules.
#include "kit/GisFilter.h"
#include "kit/GisTypes.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>

struct sqlite3;
struct sqlite3_stmt;

// A field as the SQL sees it: its column's name (as stored, not quoted: the compiler quotes it)
// and its kind. Date columns hold the text "yyyy-MM-dd hh:mm:ss".
struct TGIS_SQLColumn {
  QString Name;
  TGIS_FieldType Type = TGIS_FieldType::String;
};
// Finds a field by its name in a filter (any letter case); false for a field the table lacks,
// which the filter reads as an empty value.
using TGIS_SQLColumnResolver = std::function<bool(const QString &name, TGIS_SQLColumn &out)>;

struct TGIS_FilterSQL {
  QString Sql;          // empty for a filter that lets everything through
  QVariantList Binds;   // one per "?" in Sql, in order
  bool IsEmpty() const { return Sql.isEmpty(); }
};

TGIS_FilterSQL GisFilterToSQL(const TGIS_Filter &filter, const TGIS_SQLColumnResolver &columns);

// Adds gis_cmp, gis_like and gis_upper to a connection (needed by compiled conditions).
void GisRegisterFilterFunctions(sqlite3 *db);

// "name" with inner quotes doubled.
QString GisQuoteIdentifier(const QString &name);
// Binds values to parameters from index first (1-based): null -> NULL, integers, doubles,
// Booleans as 0/1, date-times as "yyyy-MM-dd hh:mm:ss", everything else as text.
void GisBindValues(sqlite3_stmt *stmt, const QVariantList &values, int first = 1);
