#pragma once
// The answer of a map service to an information click, read: ESRI's feature information or a GML
// feature collection as field lines, anything else as plain text. Answers come from outside.
#include <QString>

#include <optional>
#include <utility>
#include <vector>

enum class TzkFeatureInfoKind {
  Unreadable,  // XML that cannot be read: the answer shows nothing
  Fields,      // the fields of the feature, in the answer's order
  Text,        // plain text, shown line by line
};

struct TzkFeatureInfoAnswer {
  TzkFeatureInfoKind Kind = TzkFeatureInfoKind::Text;
  // The layer name ESRI's answer gives, when it gives one.
  std::optional<QString> LayerName;
  // Name and value of each field, both trimmed; an empty ESRI field value reads "<>".
  std::vector<std::pair<QString, QString>> Fields;
};

// Reads a trimmed answer.
TzkFeatureInfoAnswer zkFeatureInfoRead(const QString &text);
