#pragma once
// Workbooks as an outside tool writes them, made at test time with libxlsxwriter: cells of text,
// numbers and Excel dates. A cell is given as text: "#66.5" is a number, "@2021-07-01",
// "@12:05:00" and "@2021-07-01 12:05:00" are date, time and date-time cells, "" leaves the cell
// out, anything else is a text.
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QTime>

#include <gtest/gtest.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace mirvalo::test {

using WorkbookRows = std::vector<std::vector<const char *>>;
struct WorkbookSheet {
  const char *Name;
  WorkbookRows Rows;
};

inline void writeWorkbook(const QString &sPath, const std::vector<WorkbookSheet> &sheets) {
  lxw_workbook *wb = workbook_new(sPath.toUtf8().constData());
  ASSERT_TRUE(wb);
  lxw_format *fDate = workbook_add_format(wb), *fTime = workbook_add_format(wb), *fStamp = workbook_add_format(wb);
  format_set_num_format(fDate, "yyyy-mm-dd");
  format_set_num_format(fTime, "hh:mm:ss");
  format_set_num_format(fStamp, "yyyy-mm-dd hh:mm:ss");
  for (const WorkbookSheet &sheet : sheets) {
    lxw_worksheet *ws = workbook_add_worksheet(wb, sheet.Name);
    for (size_t r = 0; r < sheet.Rows.size(); ++r)
      for (size_t c = 0; c < sheet.Rows[r].size(); ++c) {
        const QString cell = QString::fromUtf8(sheet.Rows[r][c]);
        const auto row = lxw_row_t(r);
        const auto col = lxw_col_t(c);
        if (cell.isEmpty()) continue;
        if (cell.startsWith(u'#')) {
          worksheet_write_number(ws, row, col, cell.mid(1).toDouble(), nullptr);
        } else if (cell.startsWith(u'@')) {
          const QString v = cell.mid(1);
          const QDateTime dt = QDateTime::fromString(v, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
          const QDate d = dt.isValid() ? dt.date() : QDate::fromString(v, QStringLiteral("yyyy-MM-dd"));
          const QTime t = dt.isValid() ? dt.time() : QTime::fromString(v, QStringLiteral("hh:mm:ss"));
          lxw_datetime x{d.isValid() ? d.year() : 0, d.isValid() ? d.month() : 0, d.isValid() ? d.day() : 0,
                         t.isValid() ? t.hour() : 0, t.isValid() ? t.minute() : 0, t.isValid() ? double(t.second()) : 0.0};
          worksheet_write_datetime(ws, row, col, &x, dt.isValid() ? fStamp : d.isValid() ? fDate : fTime);
        } else {
          worksheet_write_string(ws, row, col, sheet.Rows[r][c], nullptr);
        }
      }
  }
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
}

// Puts `padding` white space into a sheet of a workbook (the first one unless named), between its
// rows: the sheet reads as before and unpacks to that much more.
inline void padSheet(const QString &book, qint64 padding, const char *name = "xl/worksheets/sheet1.xml") {
  int error = 0;
  zip_t *za = zip_open(QFile::encodeName(book).constData(), 0, &error);
  ASSERT_NE(za, nullptr);
  zip_stat_t st;
  ASSERT_EQ(zip_stat(za, name, 0, &st), 0);
  QByteArray xml(qsizetype(st.size), '\0');
  zip_file_t *f = zip_fopen(za, name, 0);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(zip_fread(f, xml.data(), st.size), zip_int64_t(st.size));
  zip_fclose(f);
  const qsizetype at = xml.indexOf("<sheetData>");
  ASSERT_GE(at, 0);
  // Blanks with a line end or tab here and there: packed about as tight as a long sheet is.
  QByteArray blanks(padding, ' ');
  QRandomGenerator random(136);
  for (qint64 i = 0; i < padding; i += 4096) blanks[i] = "\t\n\r "[random.bounded(4)];
  xml.insert(at + 11, blanks);
  void *copy = malloc(size_t(xml.size()));
  memcpy(copy, xml.constData(), size_t(xml.size()));
  zip_source_t *src = zip_source_buffer(za, copy, zip_uint64_t(xml.size()), 1);
  const zip_int64_t index = zip_name_locate(za, name, 0);
  ASSERT_EQ(zip_file_replace(za, zip_uint64_t(index), src, 0), 0);
  zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_DEFLATE, 1);
  ASSERT_EQ(zip_close(za), 0);
}

// Adds a part of `size` bytes, packed loosely enough for the zip reader's ratio, to a workbook.
inline void addPart(const QString &book, const char *name, qint64 size) {
  int error = 0;
  zip_t *za = zip_open(QFile::encodeName(book).constData(), 0, &error);
  ASSERT_NE(za, nullptr);
  QRandomGenerator random(17);
  auto *bytes = static_cast<char *>(malloc(size_t(size)));
  memset(bytes, 'x', size_t(size));
  for (qint64 i = 0; i < size; i += 1024) bytes[i] = char(random.bounded(256));
  zip_source_t *src = zip_source_buffer(za, bytes, zip_uint64_t(size), 1);
  const zip_int64_t index = zip_file_add(za, name, src, 0);
  ASSERT_GE(index, 0);
  zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_DEFLATE, 1);
  ASSERT_EQ(zip_close(za), 0);
}

}  // namespace mirvalo::test
