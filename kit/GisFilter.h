#pragma once
// The kit's filter language (its SQL-where dialect), parsed once into a tree and evaluated in C++
// for memory layers; the SQLite layer compiles the same tree to SQL with bound values.
#include "GisTypes.h"
#include "platform/Exception.h"

#include <QString>
#include <QVariant>

#include <memory>

// What a filter reads while it is evaluated: field values of one record by name.
class TGIS_FilterRecord {
public:
  virtual ~TGIS_FilterRecord() = default;
  // The value of a field, found without regard to letter case; an invalid QVariant when the
  // record has no such field.
  virtual QVariant FilterFieldValue(const QString &name) const = 0;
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

struct TGIS_FilterNode;

class TGIS_Filter {
public:
  // Parses a filter text; throws EGIS_FilterException. An empty or blank text gives a filter that
  // lets every record through.
  static std::shared_ptr<const TGIS_Filter> Parse(const QString &text);

  bool Evaluate(const TGIS_FilterRecord &record) const;
  const QString &Text() const { return text_; }
  bool IsEmpty() const { return root_ == nullptr; }
  // The parsed tree, for compilers to other dialects; nullptr for an empty filter.
  const TGIS_FilterNode *Root() const { return root_.get(); }

  ~TGIS_Filter();
  TGIS_Filter(const TGIS_Filter &) = delete;
  TGIS_Filter &operator=(const TGIS_Filter &) = delete;

private:
  TGIS_Filter() = default;
  QString text_;
  std::unique_ptr<TGIS_FilterNode> root_;
};
