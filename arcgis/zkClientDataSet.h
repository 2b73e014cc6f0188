#pragma once
// A small in-memory table of typed columns with at most one index, for records read from the
// server.
#include <QString>
#include <QVariant>

#include <map>
#include <vector>

enum class TzkCDSType { Integer, LargeInt, Float, String, Memo, DateTime };

struct TzkCDSColumn {
  QString Name;
  TzkCDSType Type = TzkCDSType::String;
  int Size = 0;  // characters of a String column
};

class TzkClientDataSet {
public:
  void AddColumn(const QString &sName, TzkCDSType Type, int iSize = 0);
  int ColumnCount() const { return int(FColumns.size()); }
  const TzkCDSColumn &Column(int i) const { return FColumns.at(size_t(i)); }
  // The column of that name (letters A to Z without regard to case); -1 when none.
  int FindColumn(const QString &sName) const;

  int RecordCount() const { return int(FRows.size()); }
  // A new empty record at the end; its index.
  int Append();
  // Sets a value converted to the column's type (a String column keeps its first Size
  // characters); a null QVariant empties it.
  void SetValue(int iRow, int iCol, const QVariant &Value);
  // Null when the column is not there or the value is empty. A DateTime column holds TDateTime.
  QVariant Value(int iRow, const QString &sColumn) const;
  QVariant Value(int iRow, int iCol) const;
  void Clear();

  // Orders the records by one column (text of the values) for Find; -1 takes the index away.
  void IndexOn(int iCol);
  int IndexColumn() const { return FiIndexCol; }
  // The first record whose indexed value equals sKey; -1 when none or without an index.
  int Find(const QString &sKey) const;

private:
  void reindex();
  std::vector<TzkCDSColumn> FColumns;
  std::vector<std::vector<QVariant>> FRows;
  int FiIndexCol = -1;
  std::multimap<QString, int> FIndex;
};
