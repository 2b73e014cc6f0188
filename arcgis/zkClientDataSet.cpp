/*
 * Keeps records as rows of QVariant cells, one cell per column, and converts each value to its
 * column's type when it is set. An optional index maps the text of one column to row numbers; it
 * is rebuilt whenever that column changes, and Find reads nothing else.
 */
#include "arcgis/zkClientDataSet.h"

#include "arcgis/zkArcGISDataSet.h"

void TzkClientDataSet::AddColumn(const QString &sName, TzkCDSType Type, int iSize) {
  FColumns.push_back({sName, Type, iSize});
  // Rows that already exist get a null cell, so each row stays as long as the column list.
  for (auto &row : FRows) row.resize(FColumns.size());
}

int TzkClientDataSet::FindColumn(const QString &sName) const {
  for (size_t i = 0; i < FColumns.size(); ++i)
    if (zkArcGISSameName(FColumns[i].Name, sName)) return int(i);
  return -1;
}

int TzkClientDataSet::Append() {
  FRows.emplace_back(FColumns.size());
  return int(FRows.size()) - 1;
}

void TzkClientDataSet::SetValue(int iRow, int iCol, const QVariant &Value) {
  // A bad row or column throws here, while Value answers with null.
  QVariant &cell = FRows.at(size_t(iRow)).at(size_t(iCol));
  if (Value.isNull()) {
    cell = QVariant();
  } else {
    const TzkCDSColumn &c = FColumns[size_t(iCol)];
    switch (c.Type) {
      case TzkCDSType::Integer: cell = Value.toInt(); break;
      case TzkCDSType::LargeInt: cell = Value.toLongLong(); break;
      case TzkCDSType::Float:
      case TzkCDSType::DateTime: cell = Value.toDouble(); break;
      // A String column needs a Size: with the default 0 the text is cut to nothing.
      case TzkCDSType::String: cell = Value.toString().left(c.Size); break;
      case TzkCDSType::Memo: cell = Value.toString(); break;
    }
  }
  if (iCol == FiIndexCol) reindex();
}

QVariant TzkClientDataSet::Value(int iRow, const QString &sColumn) const {
  const int col = FindColumn(sColumn);
  return col < 0 ? QVariant() : Value(iRow, col);
}

QVariant TzkClientDataSet::Value(int iRow, int iCol) const {
  if (iRow < 0 || iRow >= RecordCount() || iCol < 0 || iCol >= ColumnCount()) return {};
  return FRows[size_t(iRow)][size_t(iCol)];
}

void TzkClientDataSet::Clear() {
  FRows.clear();
  FIndex.clear();
}

void TzkClientDataSet::IndexOn(int iCol) {
  FiIndexCol = iCol >= 0 && iCol < ColumnCount() ? iCol : -1;
  reindex();
}

void TzkClientDataSet::reindex() {
  FIndex.clear();
  if (FiIndexCol < 0) return;
  for (size_t r = 0; r < FRows.size(); ++r) FIndex.emplace(FRows[r][size_t(FiIndexCol)].toString(), int(r));
}

int TzkClientDataSet::Find(const QString &sKey) const {
  // Equal keys keep their order of insertion, so lower_bound gives the lowest row.
  const auto it = FIndex.lower_bound(sKey);
  return it == FIndex.end() || it->first != sKey ? -1 : it->second;
}
