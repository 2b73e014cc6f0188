/*
 * Adds one new sheet to an .xlsx workbook, or creates the workbook when the target does not exist.
 * The constructor reads the names of the sheets already there, AddSheet starts a one-sheet
 * workbook beside the target with libxlsxwriter, and WriteText and WriteNumber fill it. Save
 * closes that workbook and, for an existing target, has merge() copy the sheet into a duplicate of
 * the target with libzip. The finished file is then renamed over the target, which stays untouched
 * until that step. The calls must come in the order AddSheet, writes, Save, and may then start
 * over with another AddSheet.
 */
#include "platform/XLSFile.h"

#include "platform/DiskSync.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <xlsxwriter.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>

namespace {

// The constructor requires these four parts in an existing workbook, because merge() reads and
// rewrites each of them.
const char *kWorkbook = "xl/workbook.xml";
const char *kWorkbookRels = "xl/_rels/workbook.xml.rels";
const char *kStyles = "xl/styles.xml";
const char *kContentTypes = "[Content_Types].xml";

[[noreturn]] void fail(const QString &sPath, const QString &sWhat) {
  throw Exception(QStringLiteral("Arbetsboken %1 kan inte skrivas: %2").arg(QDir::toNativeSeparators(sPath), sWhat));
}

// An archive opened with libzip, closed (changes dropped) unless Commit ran.
class TZip {
public:
  TZip(const QString &sPath, int flags) : FsPath(sPath) {
    int err = 0;
    // A failed open leaves FZip null and gives just a code, which needs a zip_error_t to become
    // readable text.
    FZip = zip_open(QFile::encodeName(sPath).constData(), flags, &err);
    if (!FZip) {
      zip_error_t ze;
      zip_error_init_with_code(&ze, err);
      const QString why = QString::fromUtf8(zip_error_strerror(&ze));
      zip_error_fini(&ze);
      throw Exception(QStringLiteral("%1 är ingen arbetsbok (%2)").arg(QDir::toNativeSeparators(sPath), why));
    }
  }
  ~TZip() {
    if (FZip) zip_discard(FZip);
  }
  Q_DISABLE_COPY(TZip)

  bool Has(const char *name) const { return zip_name_locate(FZip, name, 0) >= 0; }
  // The buffer is sized from the archive's directory entry, so an entry without a known size is
  // refused. A read that gives fewer bytes than that size is an error, which is why the buffer can
  // start uninitialized.
  QByteArray Read(const char *name) const {
    zip_stat_t st;
    if (zip_stat(FZip, name, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
      throw Exception(QStringLiteral("%1 saknar delen %2").arg(QDir::toNativeSeparators(FsPath), QString::fromUtf8(name)));
    // Workbook parts beyond this are not ours to rewrite in memory.
    if (st.size > quint64(512) << 20) throw Exception(QStringLiteral("%1: delen %2 är för stor").arg(FsPath, QString::fromUtf8(name)));
    zip_file_t *f = zip_fopen(FZip, name, 0);
    if (!f) throw Exception(QStringLiteral("%1: delen %2 kan inte läsas").arg(FsPath, QString::fromUtf8(name)));
    QByteArray data(qsizetype(st.size), Qt::Uninitialized);
    const zip_int64_t n = zip_fread(f, data.data(), st.size);
    zip_fclose(f);
    if (n != zip_int64_t(st.size)) throw Exception(QStringLiteral("%1: delen %2 kan inte läsas").arg(FsPath, QString::fromUtf8(name)));
    return data;
  }
  // libzip reads the data when the archive is closed, not here, so it gets its own heap copy and
  // frees it (the last argument 1). Until the source exists the copy is ours to free; after that,
  // zip_source_free releases both.
  void Put(const QString &name, const QByteArray &data) {
    // malloc(0) may return null, which would look like lack of memory for an empty part.
    void *copy = std::malloc(size_t(std::max<qsizetype>(1, data.size())));
    if (!copy) throw Exception(QStringLiteral("Minnet räcker inte"));
    std::memcpy(copy, data.constData(), size_t(data.size()));
    zip_source_t *src = zip_source_buffer(FZip, copy, zip_uint64_t(data.size()), 1);
    if (!src) {
      std::free(copy);
      fail(FsPath, QString::fromUtf8(zip_strerror(FZip)));
    }
    // ZIP_FL_OVERWRITE replaces an entry of the same name and adds the part when there is none, so
    // Put serves both the rewritten parts and the new sheet.
    const zip_int64_t idx = zip_file_add(FZip, name.toUtf8().constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (idx < 0) {
      zip_source_free(src);
      fail(FsPath, QString::fromUtf8(zip_strerror(FZip)));
    }
    // The level the workbook's own parts are packed with; libzip's default, the tightest, costs
    // several times as long on a large sheet.
    zip_set_file_compression(FZip, zip_uint64_t(idx), ZIP_CM_DEFLATE, 6);
  }
  void Commit() {
    // A failed zip_close leaves the archive open, so FZip is kept for the destructor to discard.
    // After success the handle is gone and must be cleared.
    if (zip_close(FZip) != 0) fail(FsPath, QString::fromUtf8(zip_strerror(FZip)));
    FZip = nullptr;
  }

private:
  QString FsPath;
  zip_t *FZip = nullptr;
};

// Gives the names in the workbook's order, with XML escapes resolved: "A &amp; B" comes back as "A
// & B", ready to compare with a plain caption.
QStringList sheetNamesOf(const QByteArray &workbookXml) {
  QStringList names;
  QXmlStreamReader xml(workbookXml);
  while (!xml.atEnd()) {
    if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("sheet"))
      names << xml.attributes().value(QLatin1String("name")).toString();
  }
  if (xml.hasError()) throw Exception(QStringLiteral("Arbetsbokens lista över blad kan inte läsas: ") + xml.errorString());
  return names;
}

// Escapes the quotation mark as well as &, < and >, as a value inside a double-quoted attribute
// needs.
QString xmlAttr(const QString &s) { return s.toHtmlEscaped(); }

// Inserts text before the closing tag of the list element and raises its count attribute;
// returns the count before (the index the new item gets).
int appendToList(QByteArray &xml, const char *element, const QByteArray &item) {
  const QString el = QString::fromLatin1(element);
  QString text = QString::fromUtf8(xml);
  // The list must have a count attribute and a separate closing tag; otherwise the end is not
  // found and the call throws. With count="3" the new item gets index 3 and the count becomes 4.
  const QRegularExpression open(QStringLiteral("<%1\\b([^>]*?)\\bcount=\"(\\d+)\"([^>]*)>").arg(el));
  const QRegularExpressionMatch m = open.match(text);
  const QString close = QStringLiteral("</%1>").arg(el);
  const qsizetype end = m.hasMatch() ? text.indexOf(close, m.capturedEnd()) : -1;
  if (end < 0) throw Exception(QStringLiteral("Arbetsbokens formatlista %1 kan inte läsas").arg(el));
  const int count = m.captured(2).toInt();
  // The item goes in before the count is changed: going from 9 to 10 makes the text one character
  // longer, which would shift the position held in end.
  text.insert(end, QString::fromUtf8(item));
  text.replace(m.capturedStart(2), m.capturedLength(2), QString::number(count + 1));
  xml = text.toUtf8();
  return count;
}

void insertBefore(QByteArray &xml, const char *closing, const QByteArray &item, const char *what) {
  const qsizetype at = xml.lastIndexOf(closing);
  if (at < 0) throw Exception(QStringLiteral("Arbetsbokens %1 kan inte läsas").arg(QString::fromLatin1(what)));
  xml.insert(at, item);
}

// The sheet with its cells of style 1 given style xf. Only cell markup is read: a "<" inside a
// text is escaped, so "<c r=" cannot start within cell contents.
QByteArray restyled(const QByteArray &sheet, int xf) {
  // Matches the form libxlsxwriter writes, where s follows r directly: with xf 7, <c r="A1" s="1"
  // becomes <c r="A1" s="7".
  static const QByteArray cell = QByteArrayLiteral("<c r=\"");
  static const QByteArray bold = QByteArrayLiteral(" s=\"1\"");
  const QByteArray to = QStringLiteral(" s=\"%1\"").arg(xf).toUtf8();
  QByteArray out;
  out.reserve(sheet.size() + sheet.size() / 50);
  qsizetype from = 0;
  // from marks the first byte not yet copied. Cells of another style are skipped over and copied
  // later in one run, together with the next match or the tail after the loop.
  for (qsizetype at = sheet.indexOf(cell); at >= 0; at = sheet.indexOf(cell, at)) {
    const qsizetype ref = sheet.indexOf('"', at + cell.size());
    if (ref < 0) break;
    at = ref + 1;
    if (QByteArrayView(sheet).sliced(at).startsWith(bold)) {
      out.append(QByteArrayView(sheet).sliced(from, at - from));
      out.append(to);
      from = at + bold.size();
    }
  }
  out.append(QByteArrayView(sheet).sliced(from));
  return out;
}

}  // namespace

// Owns the unfinished workbook and its file. An abandoned book is closed before its file is
// removed, because workbook_close is what writes that file.
struct TXLSFile::TBook {
  QString sPath;  // the one-sheet workbook being written, beside the target
  lxw_workbook *wb = nullptr;
  lxw_worksheet *ws = nullptr;
  lxw_format *bold = nullptr;
  ~TBook() {
    if (wb) workbook_close(wb);
    if (!sPath.isEmpty()) QFile::remove(sPath);
  }
};

TXLSFile::TXLSFile(const QString &sPath) : FsPath(sPath) {
  // A missing target is accepted and becomes a new workbook in Save. An existing one is checked
  // here, before rows are written for it.
  FbExists = QFileInfo(sPath).isFile();
  if (!FbExists) return;
  TZip zip(sPath, ZIP_RDONLY);
  if (!zip.Has(kWorkbook) || !zip.Has(kWorkbookRels) || !zip.Has(kContentTypes) || !zip.Has(kStyles))
    throw Exception(QStringLiteral("%1 är ingen arbetsbok som ett blad kan läggas till i").arg(QDir::toNativeSeparators(sPath)));
  FlstSheets = sheetNamesOf(zip.Read(kWorkbook));
}

TXLSFile::~TXLSFile() = default;

QString TXLSFile::UniqueSheetName(const QString &sCaption) const {
  QString base = sCaption;
  // Characters that Excel refuses in a sheet name, and control characters, become "_": "Q1/Q2"
  // gives "Q1_Q2". Apostrophes are refused at either end of a name, so they are stripped there.
  static const QRegularExpression bad(QStringLiteral("[\\[\\]:*?/\\\\\\x00-\\x1f]"));
  base.replace(bad, QStringLiteral("_"));
  while (base.startsWith(u'\'')) base.remove(0, 1);
  while (base.endsWith(u'\'')) base.chop(1);
  if (base.trimmed().isEmpty()) base = QStringLiteral("Blad");
  auto taken = [this](const QString &s) { return FlstSheets.contains(s, Qt::CaseInsensitive); };
  // Excel allows 31 characters, so the base is cut to leave room for the suffix: with " (1)" at
  // most 27 characters of it remain. Names are compared without case, as Excel does.
  auto fit = [](const QString &b, const QString &suffix) { return b.left(31 - suffix.size()).trimmed() + suffix; };
  QString name = fit(base, {});
  for (int i = 1; taken(name); ++i) name = fit(base, QStringLiteral(" (%1)").arg(i));
  return name;
}

void TXLSFile::AddSheet(const QString &sName) {
  if (FBook) throw Exception(QStringLiteral("Arbetsboken har redan ett nytt blad"));
  // Held locally until the last line. If a step below throws, its destructor closes and removes
  // the temporary workbook, and FBook stays empty.
  auto book = std::make_unique<TBook>();
  const QFileInfo fi(FsPath);
  // The file lies in the target's folder so that the later rename stays within one file system:
  // "rapport.xlsx" gives ".rapport.xlsx.new.xlsx". A leftover of that name is removed first.
  book->sPath = fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".new.xlsx");
  QFile::remove(book->sPath);
  lxw_workbook_options opt{};
  // In this mode libxlsxwriter holds just the current row, so cells must be written row by row
  // from the top. The inline texts let merge() move the sheet without a shared string table.
  opt.constant_memory = LXW_TRUE;  // rows go to disc as they come; texts are written inline
  const QByteArray tmpPath = QFile::encodeName(book->sPath);
  book->wb = workbook_new_opt(tmpPath.constData(), &opt);
  if (!book->wb) fail(FsPath, QStringLiteral("en ny arbetsbok kan inte skapas"));
  const QByteArray name = sName.toUtf8();
  // This checks the name against the new one-sheet workbook, not against FlstSheets; a name free
  // in the target comes from UniqueSheetName.
  if (const lxw_error e = workbook_validate_sheet_name(book->wb, name.constData()); e != LXW_NO_ERROR)
    fail(FsPath, QString::fromUtf8(lxw_strerror(e)));
  book->ws = workbook_add_worksheet(book->wb, name.constData());
  // This is the one format added, so bold cells get style index 1, the index that restyled() looks
  // for.
  book->bold = workbook_add_format(book->wb);
  if (!book->ws || !book->bold) fail(FsPath, QStringLiteral("bladet kan inte skapas"));
  format_set_bold(book->bold);
  FsSheet = sName;
  FBook = std::move(book);
}

void TXLSFile::checkCell(int iRow, int iCol) const {
  if (!FBook) throw Exception(QStringLiteral("Arbetsboken har inget nytt blad"));
  // The row limit is inclusive and the column limit is not: rows run from 0 to MaxDataRows,
  // columns from 0 to MaxCols - 1.
  if (iRow < 0 || iRow > MaxDataRows || iCol < 0 || iCol >= MaxCols)
    throw Exception(QStringLiteral("Cellen (%1, %2) ryms inte i ett blad (högst %3 rader och %4 kolumner)")
                        .arg(iRow)
                        .arg(iCol)
                        .arg(MaxDataRows + 1)
                        .arg(MaxCols));
}

void TXLSFile::WriteText(int iRow, int iCol, const QString &sText, bool bBold) {
  checkCell(iRow, iCol);
  const QByteArray t = sText.toUtf8();
  // Without a format the cell gets no style attribute, so restyled() leaves it alone and it takes
  // the target workbook's default style.
  const lxw_error e = worksheet_write_string(FBook->ws, lxw_row_t(iRow), lxw_col_t(iCol), t.constData(), bBold ? FBook->bold : nullptr);
  if (e != LXW_NO_ERROR) fail(FsPath, QString::fromUtf8(lxw_strerror(e)));
}

void TXLSFile::WriteNumber(int iRow, int iCol, double dValue, bool bBold) {
  checkCell(iRow, iCol);
  const lxw_error e = worksheet_write_number(FBook->ws, lxw_row_t(iRow), lxw_col_t(iCol), dValue, bBold ? FBook->bold : nullptr);
  if (e != LXW_NO_ERROR) fail(FsPath, QString::fromUtf8(lxw_strerror(e)));
}

void TXLSFile::Save() {
  if (!FBook) throw Exception(QStringLiteral("Arbetsboken har inget nytt blad"));
  const lxw_error e = workbook_close(FBook->wb);
  // workbook_close frees the workbook even when it fails, so the pointer is cleared before the
  // error check to keep ~TBook from closing it twice.
  FBook->wb = nullptr;
  if (e != LXW_NO_ERROR) fail(FsPath, QString::fromUtf8(lxw_strerror(e)));
  QString ready = FBook->sPath;
  QString merged;
  if (FbExists) {
    const QFileInfo fi(FsPath);
    merged = fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".merged.xlsx");
    // QFile::copy does not overwrite, so a leftover copy would make it fail.
    QFile::remove(merged);
    if (!QFile::copy(FsPath, merged)) fail(FsPath, QStringLiteral("en kopia kan inte skrivas bredvid den"));
    try {
      merge(FBook->sPath, merged);
    } catch (...) {
      QFile::remove(merged);
      throw;
    }
    ready = merged;
  }
  // rename(2) replaces the target in one step.
  if (QString why; !RenameDurably(ready, FsPath, why)) {
    // Just the merged copy needs removing here; the one-sheet file belongs to FBook.
    if (!merged.isEmpty()) QFile::remove(merged);
    fail(FsPath, why);
  }
  // Removes the one-sheet file after a merge; for a new workbook it has already been renamed to
  // the target. The two lines below make a further AddSheet and Save merge into this file, with
  // the new name counted as taken.
  FBook.reset();
  FbExists = true;
  FlstSheets << FsSheet;
}

void TXLSFile::merge(const QString &sNewBook, const QString &sOut) const {
  QByteArray sheet;
  {
    // The block closes the new workbook before the output is opened. libxlsxwriter names its first
    // sheet's part sheet1.xml.
    const TZip fresh(sNewBook, ZIP_RDONLY);
    sheet = fresh.Read("xl/worksheets/sheet1.xml");
  }
  // Changes stay pending until Commit, so an exception before it drops them. Parts that are not
  // replaced carry over as they are.
  TZip out(sOut, 0);
  QByteArray workbook = out.Read(kWorkbook);
  QByteArray rels = out.Read(kWorkbookRels);
  QByteArray types = out.Read(kContentTypes);
  QByteArray styles = out.Read(kStyles);

  // The bold style joins the workbook's own list; the new sheet's cells are pointed at it.
  const int font = appendToList(styles, "fonts", QByteArrayLiteral("<font><b/><sz val=\"11\"/><name val=\"Calibri\"/></font>"));
  // The font has to be added first because the cell format refers to it by index. With 2 fonts and
  // 5 cell formats in the workbook, the new format has fontId 2 and the bold cells get s="5".
  const int xf = appendToList(
      styles, "cellXfs",
      QStringLiteral("<xf numFmtId=\"0\" fontId=\"%1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>").arg(font).toUtf8());
  sheet = restyled(sheet, xf);
  // The workbook's own selected sheet stays the one selected; two selected tabs would be grouped.
  sheet.replace(QByteArrayLiteral("<sheetView tabSelected=\"1\" "), QByteArrayLiteral("<sheetView "));

  // Takes the lowest free part number, which need not follow the tab order: with sheet1.xml and
  // sheet3.xml present it is 2.
  int n = 1;
  while (out.Has(QStringLiteral("xl/worksheets/sheet%1.xml").arg(n).toUtf8().constData())) ++n;
  const QString part = QStringLiteral("worksheets/sheet%1.xml").arg(n);
  // The closing quote belongs to the search text; without it, rId1 would seem taken when just
  // rId10 exists.
  int rid = 1;
  while (rels.contains(QStringLiteral("Id=\"rId%1\"").arg(rid).toUtf8())) ++rid;
  // One above the highest id in use, as ids must be unique but may have gaps: 1 and 4 give 5, and
  // an empty list gives 1.
  int sheetId = 1;
  {
    QXmlStreamReader xml(workbook);
    while (!xml.atEnd())
      if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("sheet"))
        sheetId = std::max(sheetId, xml.attributes().value(QLatin1String("sheetId")).toInt() + 1);
  }
  // Placed last, the sheet becomes the last tab, and its r:id must equal the Id of the
  // relationship added below. The three values go into one arg() call, so a sheet name that
  // contains "%2" is not taken for a placeholder.
  insertBefore(workbook, "</sheets>",
               QStringLiteral("<sheet name=\"%1\" sheetId=\"%2\" r:id=\"rId%3\"/>").arg(xmlAttr(FsSheet), QString::number(sheetId), QString::number(rid)).toUtf8(),
               "lista över blad");
  // Target is relative to the xl folder, while the content type below needs the full part name:
  // worksheets/sheet2.xml here is /xl/worksheets/sheet2.xml there.
  insertBefore(rels, "</Relationships>",
               QStringLiteral("<Relationship Id=\"rId%1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                              "relationships/worksheet\" Target=\"%2\"/>")
                   .arg(rid)
                   .arg(part)
                   .toUtf8(),
               "relationer");
  insertBefore(types, "</Types>",
               QStringLiteral("<Override PartName=\"/xl/%1\" ContentType=\"application/"
                              "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>")
                   .arg(part)
                   .toUtf8(),
               "innehållstyper");
  // The sheet and the four parts that refer to it are written by the same Commit; a sheet without
  // its relationship or content type would not open as part of the workbook.
  out.Put(QStringLiteral("xl/") + part, sheet);
  out.Put(QString::fromLatin1(kWorkbook), workbook);
  out.Put(QString::fromLatin1(kWorkbookRels), rels);
  out.Put(QString::fromLatin1(kContentTypes), types);
  out.Put(QString::fromLatin1(kStyles), styles);
  out.Commit();
}
