#pragma once
// The parsed form of a filter text. Memory layers evaluate it (TGIS_Filter::Evaluate); the SQLite
// layer walks it to build SQL whose literals are bound parameters, so nothing of the filter text is
// ever pasted into SQL.
//
// Semantics a compiler to another dialect must keep (the evaluator is the reference):
// - Logic is two-valued; NOT of a predicate is its exact complement.
// - An empty value (a null field value of any kind, the literal null, a missing field) behaves as
//   the empty text ''. An empty number field is '' too, never 0: it equals '' and no number.
// - Comparison of two values:
//   * text with text: exact (case-sensitive) comparison of the characters;
//   * number or date with number or date: numeric; a date is its day number (days since
//     1899-12-30, the time as the fraction);
//   * number or date with text: an empty (or blank) text is neither equal to, smaller nor greater
//     than any number, so only <> holds; a numeric text compares as its number; a date text
//     ("yyyy-MM-dd", "yyyy-MM-dd hh:mm[:ss]") compared with a date compares as that date; any other
//     text compares as text with the number's or date's text (TGIS_Filter::ValueText).
// - like: the value's text against a pattern with % (any run) and _ (one character), ignoring
//   letter case (TGIS_Filter::Like); no escape character.
// - in: true when the value equals (as '=' above) any item of the list.
// - Upper(): the text with ASCII letters a-z in capitals, every other character unchanged.
#include <QString>

#include <memory>
#include <vector>

enum class TGIS_FilterNodeKind {
  Field,     // Name, Slot
  Number,    // Number
  Text,      // Text
  Null,      // the literal null
  Compare,   // Compare; Children: left, right
  Like,      // Negated; Children: value, pattern
  In,        // Negated; Children: value, item, item, ...
  And,       // Children: two or more operands
  Or,        // Children: two or more operands
  Not,       // Children: the operand
  Function,  // Function; Children: the arguments
};

enum class TGIS_FilterCompare { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };

enum class TGIS_FilterFunction { Upper };

struct TGIS_FilterNode {
  TGIS_FilterNodeKind Kind = TGIS_FilterNodeKind::Null;
  int Position = 0;  // 0-based character of the filter text where the node begins

  QString Name;   // Field: as written, without brackets, "]]" undone ("Maxi091", "db.Namn")
  int Slot = -1;  // Field: index into TGIS_Filter::FieldNames() (one per distinct name, any case)
  double Number = 0;
  QString Text;   // Text: the value with doubled quotes undone
  TGIS_FilterCompare Compare = TGIS_FilterCompare::Equal;
  bool Negated = false;  // Like, In: "not like", "not in"
  TGIS_FilterFunction Function = TGIS_FilterFunction::Upper;
  std::vector<std::unique_ptr<TGIS_FilterNode>> Children;

  // Text literals: what the text reads as, worked out once at parse time for comparisons with
  // numbers and dates. Not part of the filter's meaning.
  bool TextIsNumber = false;
  double TextNumber = 0;
  bool TextIsDate = false;
  double TextDate = 0;  // day number
};
