#pragma once
// The kit's filter language (its SQL-where dialect), parsed once into a tree and evaluated in C++
// for memory layers; the SQLite layer compiles the same tree to SQL with bound values.
//
// The dialect: field names bare (Namn, db.Namn) or in brackets ([Maxi091], ]] for a ] of the
// name), matched without regard to case; numbers (12, -1, 1.00, 1e-6); texts in single quotes
// with '' for a quote; bare dates yyyy-MM-dd (read as that text); null;
// = <> != < > <= >=; [not] like; [not] in (a, b, ...); and, or, not; parentheses; Upper(x).
// Keywords ignore case. GisFilterTree.h states how values compare.
#include "kit/GisFilterTree.h"
#include "kit/GisTypes.h"
#include "platform/Exception.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

// A value as a filter reads it, without a QVariant: empty, a number, a date (its day number) or a
// text (pointing into the record, valid while it is).
struct TGIS_FilterCell {
  enum class Kinds { Empty, Number, Date, Text };
  Kinds Kind = Kinds::Empty;
  double Number = 0;
  QStringView Text;
};

// What a filter reads while it is evaluated: field values of one record by name.
class TGIS_FilterRecord {
public:
  virtual ~TGIS_FilterRecord() = default;
  // The value of a field, found without regard to letter case; an invalid QVariant when the
  // record has no such field. A filter reads a missing field as an empty value.
  virtual QVariant FilterFieldValue(const QString &name) const = 0;

  // Optional fast path for loops over many records of one layout (see TGIS_Filter::Bind): the
  // position of a field in this record's layout, NoField when there is none, or ByName (the
  // default) to keep reading by name.
  static constexpr int ByName = -2;
  static constexpr int NoField = -1;
  virtual int FilterFieldIndex(const QString &name) const {
    (void)name;
    return ByName;
  }
  // The value at a position that FilterFieldIndex gave.
  virtual QVariant FilterFieldValueAt(int index) const {
    (void)index;
    return {};
  }
  // Optional faster form of FilterFieldValueAt for records that hold typed values: the value as
  // a cell, read as FilterFieldValueAt's value would be; false when the record gives none.
  virtual bool FilterFieldCellAt(int index, TGIS_FilterCell &cell) const {
    (void)index;
    (void)cell;
    return false;
  }
};

// A filter text that cannot be parsed; Position() is the 0-based character where it went wrong.
class EGIS_FilterException : public Exception {
public:
  EGIS_FilterException(const QString &message, int position)
      : Exception(message), position_(position) {}
  int Position() const { return position_; }

private:
  int position_;
};

// Field positions of one record layout, resolved once for one filter (TGIS_Filter::Bind).
class TGIS_FilterBinding {
public:
  bool IsEmpty() const { return indexes_.empty(); }

private:
  friend class TGIS_Filter;
  std::vector<int> indexes_;  // per field slot
};

class TGIS_Filter {
public:
  // Parses a filter text; throws EGIS_FilterException. An empty or blank text gives a filter that
  // lets every record through.
  static std::shared_ptr<const TGIS_Filter> Parse(const QString &text);

  // Evaluation keeps no state: one parsed filter may be shared and evaluated on several threads.
  bool Evaluate(const TGIS_FilterRecord &record) const;
  // The same through positions resolved once by Bind on a record of the same layout; a binding
  // made for another filter falls back to reading by name.
  bool Evaluate(const TGIS_FilterRecord &record, const TGIS_FilterBinding &binding) const;
  TGIS_FilterBinding Bind(const TGIS_FilterRecord &layout) const;
  // One condition of this filter's tree (the root or a node below it) on a record, for stores
  // that work out parts of a filter their own way.
  bool EvaluateNode(const TGIS_FilterNode &node, const TGIS_FilterRecord &record,
                    const TGIS_FilterBinding &binding) const;

  const QString &Text() const { return text_; }
  bool IsEmpty() const { return root_ == nullptr; }
  // The parsed tree, for compilers to other dialects; nullptr for an empty filter.
  const TGIS_FilterNode *Root() const { return root_.get(); }
  // The distinct field names the filter reads, as first written, in slot order.
  const QStringList &FieldNames() const { return fieldNames_; }

  // Throws EGIS_FilterException at the first reference to a field that `known` does not know;
  // for layers that refuse unknown names where a filter is set (evaluation reads them as empty).
  void CheckFields(const std::function<bool(const QString &)> &known) const;

  // Building filter texts from outside names and values: Quote gives a text literal with its
  // quotes doubled; Condition gives "[field] op value" with a "]" of the name doubled and the
  // value as a literal of its kind (texts and dates quoted, numbers with ".", empty as null), so
  // no name or value can change the shape of the filter. Throws for an empty name or one with
  // blanks at either end, which brackets cannot carry.
  static QString Quote(const QString &text);
  static QString Condition(const QString &field, TGIS_FilterCompare op, const QVariant &value);

  // The rules of the dialect, shared with compilers that register them as SQL functions.
  static bool Compare(const QVariant &left, TGIS_FilterCompare op, const QVariant &right);
  static bool Like(QStringView text, QStringView pattern);
  static QString Upper(const QString &text);
  // The text of a value as like and Upper() read it: numbers in shortest form with "." ("7101",
  // "1.5"), dates "yyyy-MM-dd" with " hh:mm:ss" when not midnight, booleans 1/0, empty for null.
  static QString ValueText(const QVariant &value);

  // Date-times as days since 1899-12-30, the time of day as the fraction.
  static double DateTimeToDays(const QDateTime &value);
  static double DateToDays(const QDate &value);

  ~TGIS_Filter();
  Q_DISABLE_COPY(TGIS_Filter)

private:
  TGIS_Filter() = default;
  QString text_;
  std::unique_ptr<TGIS_FilterNode> root_;
  QStringList fieldNames_;
};
