#pragma once
// Spreadsheet workbooks (".xlsx"): one new sheet written into a new workbook or added to an
// existing one. The sheet is built beside the target and the target replaced only once the whole
// workbook is written, so a failure leaves an existing file as it was. An existing workbook's own
// sheets, styles and other parts are carried over untouched; only the lists that name the sheets
// and one bold cell style are added to.
//
// Rows go in ascending order (cells of a row in any order); failures throw Exception.
#include "platform/Exception.h"

#include <QString>
#include <QStringList>

#include <memory>

class TXLSFile {
public:
  // Rows below the header row that one sheet holds.
  static constexpr int MaxDataRows = 1048575;
  static constexpr int MaxCols = 16384;

  // Reads the sheet names of an existing workbook at sPath (none when there is no file); throws
  // when the file is there but is no workbook that a sheet can be added to.
  explicit TXLSFile(const QString &sPath);
  ~TXLSFile();
  Q_DISABLE_COPY(TXLSFile)

  QString Path() const { return FsPath; }
  bool Exists() const { return FbExists; }
  QStringList SheetNames() const { return FlstSheets; }
  // A name a sheet may carry, made of sCaption: the characters a sheet name cannot hold become
  // "_", and "%s (%d)" with 1, 2, ... while the workbook has a sheet of that name (regardless of
  // case). At most 31 characters, the number kept.
  QString UniqueSheetName(const QString &sCaption) const;

  // Starts the new sheet; once only.
  void AddSheet(const QString &sName);
  void WriteText(int iRow, int iCol, const QString &sText, bool bBold = false);
  void WriteNumber(int iRow, int iCol, double dValue, bool bBold = false);
  // Writes the workbook and puts it in place of the target.
  void Save();

private:
  void merge(const QString &sNewBook, const QString &sOut) const;
  void checkCell(int iRow, int iCol) const;

  struct TBook;
  QString FsPath;
  bool FbExists = false;
  QStringList FlstSheets;
  QString FsSheet;
  std::unique_ptr<TBook> FBook;
};
