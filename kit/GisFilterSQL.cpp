/*
 * Walks a parsed filter tree recursively and writes an SQLite condition as text, while number and
 * text literals go into a list of values and leave a "?" behind. Values are matched to "?" by
 * position, so operands have to be compiled in the order in which their SQL will stand. Operands
 * that SQLite compares by the dialect's rules get ordinary operators; the others become calls to
 * gis_cmp, gis_like or gis_upper, which hand the values back to TGIS_Filter. A connection must
 * therefore have these functions registered before it prepares such a condition; the values are
 * bound to the prepared statement afterwards.
 */
#include "kit/GisFilterSQL.h"

#include "kit/GisValue.h"

#include <sqlite3.h>

namespace {

// Type codes the SQL functions read values by.
enum Code : int { cString = 0, cNumber = 1, cFloat = 2, cBoolean = 3, cDate = 4, cValue = 9 };

int codeOf(TGIS_FieldType t) {
  switch (t) {
  case TGIS_FieldType::String: return cString;
  case TGIS_FieldType::Number: return cNumber;
  case TGIS_FieldType::Float: return cFloat;
  case TGIS_FieldType::Boolean: return cBoolean;
  case TGIS_FieldType::Date: return cDate;
  }
  // Any other field type is read by what SQLite has stored, the same way as a literal.
  return cValue;
}

// The SQL of one operand, with what compare() must know of it to choose between a plain operator
// and gis_cmp. The flags stay false for a missing field, for null and for a gis_upper result,
// which sends all of these to gis_cmp.
struct Expr {
  QString sql;
  int code = cValue;
  bool isColumn = false;   // a plain column of a field
  bool isText = false;     // a text literal
  bool isNumber = false;   // a number literal
  bool upperOfStringColumn = false;
};

// The SQL is put together by concatenation only, never by QString::arg() over it: column names
// come from files, and arg() would take a "%1" in one of them for a place of its next argument.
QString call(QLatin1String fn, const QStringList &args) {
  return fn + QStringLiteral("(") + args.join(QStringLiteral(", ")) + QStringLiteral(")");
}
// Brackets keep a piece whole inside a larger one: (a OR b) AND c would otherwise group as a OR (b
// AND c).
QString paren(const QString &sql) { return QStringLiteral("(") + sql + QStringLiteral(")"); }
QString negated(const QString &sql) { return QStringLiteral("(NOT ") + sql + QStringLiteral(")"); }
// Codes and operators go into the SQL as digits and take no "?", so the list of values holds
// literals only.
QString number(int n) { return QString::number(n); }

class Compiler {
public:
  Compiler(const TGIS_SQLColumnResolver &r, QVariantList &binds) : resolve_(r), binds_(binds) {}

  // The conditions are built to yield 1 or 0 and not NULL. That is what makes negated() an exact
  // complement: in SQL, NOT of NULL is NULL again, and the row would be lost both ways.
  QString predicate(const TGIS_FilterNode &n) {
    switch (n.Kind) {
    case TGIS_FilterNodeKind::And:
    case TGIS_FilterNodeKind::Or: {
      QStringList parts;
      for (const auto &c : n.Children) parts << predicate(*c);
      return paren(parts.join(n.Kind == TGIS_FilterNodeKind::And ? QStringLiteral(" AND ") : QStringLiteral(" OR ")));
    }
    case TGIS_FilterNodeKind::Not: return negated(predicate(*n.Children[0]));
    case TGIS_FilterNodeKind::Compare: return compare(*n.Children[0], n.Compare, *n.Children[1]);
    case TGIS_FilterNodeKind::Like: {
      // The value is compiled before the pattern because gis_like takes them in that order;
      // swapping the two lines would swap their binds.
      const Expr a = value(*n.Children[0]);
      const Expr p = value(*n.Children[1]);
      const QString m = call(QLatin1String("gis_like"), {a.sql, number(a.code), p.sql, number(p.code)});
      return n.Negated ? negated(m) : m;
    }
    case TGIS_FilterNodeKind::In: {
      const auto &items = n.Children;
      TGIS_SQLColumn col;
      // A missing field leaves isCol false and takes the chain of comparisons below, where it
      // reads as NULL.
      const bool isCol = items[0]->Kind == TGIS_FilterNodeKind::Field && resolve_(items[0]->Name, col);
      bool allText = true, allNumbers = true;
      for (size_t i = 1; i < items.size(); ++i) {
        allText = allText && items[i]->Kind == TGIS_FilterNodeKind::Text;
        allNumbers = allNumbers && items[i]->Kind == TGIS_FilterNodeKind::Number;
      }
      const QString c = isCol ? GisQuoteIdentifier(col.Name) : QString();
      QString r;
      if (isCol && col.Type == TGIS_FieldType::String && allText) {
        // A null counts as '' here, so it matches a list that holds ''. For a column n and the
        // list 'a', 'b' this gives (coalesce("n", '') IN (?, ?)) with a and b bound.
        r = QStringLiteral("(coalesce(") + c + QStringLiteral(", '') IN (") + placeholders(items) + QStringLiteral("))");
      } else if (isCol && isNumeric(codeOf(col.Type)) && allNumbers) {
        // For an empty field the first test gives 0, and 0 AND NULL is 0, so "not in" lets the row
        // through instead of losing it.
        r = QStringLiteral("(") + c + QStringLiteral(" IS NOT NULL AND ") + c + QStringLiteral(" IN (") +
            placeholders(items) + QStringLiteral("))");
      } else {
        // Dates, mixed lists and values that are no column are compared item by item. The value is
        // compiled anew for each item, so a literal value is also bound once per item, in step
        // with its repeated "?".
        QStringList ors;
        for (size_t i = 1; i < items.size(); ++i) ors << compare(*items[0], TGIS_FilterCompare::Equal, *items[i]);
        r = paren(ors.join(QStringLiteral(" OR ")));
      }
      return n.Negated ? negated(r) : r;
    }
    // A node that is no condition, such as a bare field, matches no row.
    default: return QStringLiteral("0");
    }
  }

private:
  // Dates are left out: their columns hold text, which plain SQL would not compare with a number
  // as a day number.
  static bool isNumeric(int code) { return code == cNumber || code == cFloat || code == cBoolean; }

  // Binds the items from index 1 on, since index 0 is the value being looked for. The caller has
  // checked that they are all texts or all numbers; a node of another kind would be bound by its
  // Text.
  QString placeholders(const std::vector<std::unique_ptr<TGIS_FilterNode>> &items) {
    QStringList q;
    for (size_t i = 1; i < items.size(); ++i) {
      const auto &it = *items[i];
      binds_ << (it.Kind == TGIS_FilterNodeKind::Number ? QVariant(it.Number) : QVariant(it.Text));
      q << QStringLiteral("?");
    }
    return q.join(QStringLiteral(", "));
  }

  // Compiles one operand and appends its literals to the binds as a side effect, so it must be
  // called once for each time its SQL is used.
  Expr value(const TGIS_FilterNode &n) {
    Expr e;
    switch (n.Kind) {
    case TGIS_FilterNodeKind::Field: {
      TGIS_SQLColumn c;
      if (resolve_(n.Name, c)) {
        e.sql = GisQuoteIdentifier(c.Name);
        e.code = codeOf(c.Type);
        e.isColumn = true;
      } else {
        e.sql = QStringLiteral("NULL");   // a field the table lacks reads as empty
      }
      return e;
    }
    case TGIS_FilterNodeKind::Number:
      binds_ << QVariant(n.Number);
      e.sql = QStringLiteral("?");
      e.isNumber = true;
      return e;
    case TGIS_FilterNodeKind::Text:
      binds_ << QVariant(n.Text);
      e.sql = QStringLiteral("?");
      e.isText = true;
      return e;
    case TGIS_FilterNodeKind::Function: {
      // Upper of a text column stays plain SQL, so that compare() can set it against a text
      // literal without gis_cmp.
      const Expr a = value(*n.Children[0]);
      if (a.isColumn && a.code == cString) {
        // SQLite's upper() changes ASCII letters only, as the dialect's Upper does.
        e.sql = QStringLiteral("upper(coalesce(") + a.sql + QStringLiteral(", ''))");
        e.upperOfStringColumn = true;
      } else {
        // The argument's own code is passed on, so that a date or number is turned into text by
        // the evaluator's rules before its letters are changed.
        e.sql = call(QLatin1String("gis_upper"), {a.sql, number(a.code)});
      }
      return e;
    }
    default:
      e.sql = QStringLiteral("NULL");
      return e;
    }
  }

  static QString op(TGIS_FilterCompare c) {
    switch (c) {
    case TGIS_FilterCompare::Equal: return QStringLiteral(" = ");
    case TGIS_FilterCompare::NotEqual: return QStringLiteral(" <> ");
    case TGIS_FilterCompare::Less: return QStringLiteral(" < ");
    case TGIS_FilterCompare::LessEqual: return QStringLiteral(" <= ");
    case TGIS_FilterCompare::Greater: return QStringLiteral(" > ");
    case TGIS_FilterCompare::GreaterEqual: return QStringLiteral(" >= ");
    }
    return QStringLiteral(" = ");
  }
  // Mirrors the operator for swapped operands and does not negate it: 5 < n becomes n > 5, while =
  // and <> stay as they are.
  static TGIS_FilterCompare flipped(TGIS_FilterCompare c) {
    switch (c) {
    case TGIS_FilterCompare::Less: return TGIS_FilterCompare::Greater;
    case TGIS_FilterCompare::LessEqual: return TGIS_FilterCompare::GreaterEqual;
    case TGIS_FilterCompare::Greater: return TGIS_FilterCompare::Less;
    case TGIS_FilterCompare::GreaterEqual: return TGIS_FilterCompare::LessEqual;
    default: return c;
    }
  }

  // Tries the plain forms first and falls back to gis_cmp. For 5 < n with a number column n, the
  // operands are swapped and the result is ("n" IS NOT NULL AND "n" > ?) with 5 bound.
  QString compare(const TGIS_FilterNode &ln, TGIS_FilterCompare c, const TGIS_FilterNode &rn) {
    Expr a = value(ln);
    Expr b = value(rn);
    // Literal on the left: swap so the column leads (the bind order follows the SQL order).
    // Columns bind nothing, so the one literal's bind stays the only one.
    if (!a.isColumn && !a.upperOfStringColumn && (b.isColumn || b.upperOfStringColumn)) {
      std::swap(a, b);
      c = flipped(c);
    }
    const bool textColumn = (a.isColumn && a.code == cString) || a.upperOfStringColumn;
    if (textColumn && b.isText) {
      // The upper() form already has its coalesce inside; a bare column gets one here so that a
      // null compares as ''.
      const QString lhs = a.upperOfStringColumn ? a.sql : QStringLiteral("coalesce(") + a.sql + QStringLiteral(", '')");
      return paren(lhs + op(c) + b.sql);
    }
    if (a.isColumn && isNumeric(a.code) && b.isNumber) {
      // An empty value is neither equal to, smaller nor greater than a number.
      if (c == TGIS_FilterCompare::NotEqual)
        return paren(a.sql + QStringLiteral(" IS NULL OR ") + a.sql + op(c) + b.sql);
      return paren(a.sql + QStringLiteral(" IS NOT NULL AND ") + a.sql + op(c) + b.sql);
    }
    // The operator travels as its enum value and fnCmp casts it back, so both sides depend on the
    // order of TGIS_FilterCompare.
    return paren(call(QLatin1String("gis_cmp"), {a.sql, number(a.code), number(int(c)), b.sql, number(b.code)}) +
                 QStringLiteral(" = 1"));
  }

  const TGIS_SQLColumnResolver &resolve_;
  QVariantList &binds_;
};

// ---- SQL functions

QVariant valueOf(sqlite3_value *v, int code) {
  // SQLite types each value and not the column, so the stored type is looked at first and the code
  // only steers how it is read.
  const int t = sqlite3_value_type(v);
  if (t == SQLITE_NULL) return {};
  switch (code) {
  case cDate: {
    if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) {
      const QDateTime dt = GisDayNumberToDateTime(sqlite3_value_double(v));
      return dt.isValid() ? QVariant(dt) : QVariant();
    }
    // A text that does not read as a date is kept as text, so that it still compares as one.
    const QString s = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
    const QDateTime dt = GisTextToDateTime(s);
    return dt.isValid() ? QVariant(dt) : QVariant(s);
  }
  default:
    if (t == SQLITE_INTEGER) return QVariant(qlonglong(sqlite3_value_int64(v)));
    if (t == SQLITE_FLOAT) return QVariant(sqlite3_value_double(v));
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
  }
}

void fnCmp(sqlite3_context *ctx, int, sqlite3_value **argv) {
  const QVariant a = valueOf(argv[0], sqlite3_value_int(argv[1]));
  // The arguments come as value, code, operator, value, code, in the order compare() writes them.
  const auto op = TGIS_FilterCompare(sqlite3_value_int(argv[2]));
  const QVariant b = valueOf(argv[3], sqlite3_value_int(argv[4]));
  sqlite3_result_int(ctx, TGIS_Filter::Compare(a, op, b) ? 1 : 0);
}

void fnLike(sqlite3_context *ctx, int, sqlite3_value **argv) {
  const QString a = TGIS_Filter::ValueText(valueOf(argv[0], sqlite3_value_int(argv[1])));
  const QString p = TGIS_Filter::ValueText(valueOf(argv[2], sqlite3_value_int(argv[3])));
  sqlite3_result_int(ctx, TGIS_Filter::Like(a, p) ? 1 : 0);
}

void fnUpper(sqlite3_context *ctx, int, sqlite3_value **argv) {
  const QByteArray u = TGIS_Filter::Upper(TGIS_Filter::ValueText(valueOf(argv[0], sqlite3_value_int(argv[1])))).toUtf8();
  // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because u is gone on return.
  sqlite3_result_text(ctx, u.constData(), int(u.size()), SQLITE_TRANSIENT);
}

} // namespace

TGIS_FilterSQL GisFilterToSQL(const TGIS_Filter &filter, const TGIS_SQLColumnResolver &columns) {
  TGIS_FilterSQL out;
  // Without a root the SQL stays empty, which callers must take as "no condition" and not put
  // after a WHERE.
  if (!filter.Root()) return out;
  Compiler c(columns, out.Binds);
  out.Sql = c.predicate(*filter.Root());
  return out;
}

void GisRegisterFilterFunctions(sqlite3 *db) {
  // Deterministic tells SQLite that equal arguments give equal results, so it may reuse a result;
  // a function that read outside state would break this.
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  sqlite3_create_function(db, "gis_cmp", 5, flags, nullptr, fnCmp, nullptr, nullptr);
  sqlite3_create_function(db, "gis_like", 4, flags, nullptr, fnLike, nullptr, nullptr);
  sqlite3_create_function(db, "gis_upper", 2, flags, nullptr, fnUpper, nullptr, nullptr);
}

QString GisQuoteIdentifier(const QString &name) {
  QString n = name;
  // A quote inside the name would end the identifier early; a"b becomes "a""b".
  n.replace(u'"', QStringLiteral("\"\""));
  return QStringLiteral("\"") + n + QStringLiteral("\"");
}

void GisBindValues(sqlite3_stmt *stmt, const QVariantList &values, int first) {
  int i = first;
  for (const QVariant &v : values) {
    if (!v.isValid() || v.isNull()) {
      sqlite3_bind_null(stmt, i);
    } else {
      switch (v.typeId()) {
      case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
      case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
        sqlite3_bind_int64(stmt, i, v.toLongLong());
        break;
      case QMetaType::Bool: sqlite3_bind_int(stmt, i, v.toBool() ? 1 : 0); break;
      case QMetaType::Double: case QMetaType::Float: sqlite3_bind_double(stmt, i, v.toDouble()); break;
      case QMetaType::QDateTime: case QMetaType::QDate: {
        // Dates are bound in the text form that date columns hold, so that the two can be compared
        // as they are.
        const QByteArray t = GisValueAsDateTime(v).toString(GIS_DATETIME_FORMAT).toUtf8();
        sqlite3_bind_text(stmt, i, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        break;
      }
      case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        sqlite3_bind_blob(stmt, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
      }
      default: {
        const QByteArray t = v.toString().toUtf8();
        sqlite3_bind_text(stmt, i, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        break;
      }
      }
    }
    // Moves on for a null too, so that later values keep their places.
    ++i;
  }
}
