#pragma once
// Collar vendors' export files (text exports, workbooks, shapefiles) read into one list of fixes,
// the text formats recognised by their header line, and the fixes of one collar written as a
// point shapefile with the position record, optionally added to the position database.
#include "kit/GisTypes.h"
#include "platform/Property.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

// One fix as read from a file.
class TzkFITPos {
public:
  QString DateStamp;
  QString TimeStamp;
  QString FsDateTimeString;
  double Lat = 0;
  double Long = 0;
  int Alt = 0;
  int Sat = 0;
  int HDOP = 0;
  int Temp = 0;
  QString Id;
  QString RenID;
  TGIS_Point Point{0, 0};
  QString Kommentar;

  // "yyyy-MM-dd hh:mm:ss", worked out once. Empty when the date or the time does not read: such a
  // fix has no time and is never stamped with the day it was read.
  const QString &DateTimeString();
  // Reads the texts with a copy of the user's locale (QLocale()), never the process's C locale.
  QString DateTimeCalc();

private:
  bool FbCalculated = false;
};

// What the list needs of the windows: importing a saved collar shapefile into the current
// position database (through the hidden position-database window). Set by the collar windows.
struct TzkFITPosHooks {
  std::function<void(const QString &sShapeFile)> Add2DB;
  QStringList Missing() const;
};
TzkFITPosHooks &zkFITPosHooks();

// Reads at most the first 8,192 bytes of a file: recognising a large export costs one small read.
class TzkStringList {
public:
  static constexpr qint64 MaxBytes = 8192;
  // The lines of the first MaxBytes bytes (the last one may be cut).
  static QStringList LoadFromFile(const QString &sPath, bool bUtf8);
};

// The lines of a text as views: into a list of lines, which must outlive them (the readers take a
// list where they take lines), or into a text of their own, split as zkFITPosText::Lines splits it.
class TzkTextLines {
public:
  TzkTextLines(const QStringList &lst);  // implicit: a reader takes a list as it stands
  explicit TzkTextLines(const QString &sText);
  qsizetype size() const { return qsizetype(FLines.size()); }
  QStringView operator[](qsizetype i) const { return FLines[size_t(i)]; }

private:
  QString FText;
  std::vector<QStringView> FLines;
};

// The fixes of one file.
class TzkFITPosM {
public:
  TzkFITPosM();
  ~TzkFITPosM();
  Q_DISABLE_COPY(TzkFITPosM)

  int Count() const { return int(FItems.size()); }
  // A fix that may be changed: the list no longer counts as sorted.
  TzkFITPos &Items(int i) const {
    FbSorted = false;
    return *FItems[size_t(i)];
  }

  QString Name() const { return FsName; }
  // Selects the collar: DateMin and DateMax become those of its fixes (ids compared exactly).
  void SetName(const QString &Value);
  // Sets the collar without touching DateMin and DateMax (several-shapefiles mode).
  void SetNameOnly(const QString &Value) { FsName = Value; }
  QString DateMin() const { return FsDateMin; }
  QString DateMax() const { return FsDateMax; }
  int EPSG() const { return FiEPSG; }
  // The collar ids as written, each once, sorted ignoring case.
  const QStringList &Names() const { return FlstNames; }
  MIRVALO_PROPERTY(bool, AssumeSwedish, FbAssumeSwedish)
  QString Source() const { return FsSource; }
  MIRVALO_PROPERTY(bool, CheckOnly, FbCheckOnly)
  MIRVALO_PROPERTY(bool, Add2DB, FbAdd2DB)
  // Lines about the last read: the fixes left out because their time or position did not read,
  // and the lines of a text export that gave no fix at all.
  const QStringList &Log() const { return FlstLog; }
  int SkippedNoTime() const { return FiSkippedNoTime; }
  int SkippedNoPosition() const { return FiSkippedNoPosition; }
  int SkippedRows() const { return FiSkippedRows; }

  void Clear();
  // A text export: recognised by its first non-empty line and read by the matching reader.
  int BuildCSV(const QString &sPath);
  // Workbooks (first sheet) and point shapefiles of earlier conversions.
  int BuildFIT(const QString &sPath);
  int BuildFindMyFromXLS(const QString &sPath);
  int BuildShape(const QString &sPath);

  // The text readers; lstRow holds the file's lines, the header first.
  int BuildCSVFIT(const TzkTextLines &lstObjects, const TzkTextLines &lstPositions);
  int BuildCSVFITGEO(const TzkTextLines &lstRow);
  int BuildCSVFITGEOComma(const TzkTextLines &lstRow);
  int BuildCSVFITGEOComma1(const TzkTextLines &lstRow);
  int BuildCSVTracker(const TzkTextLines &lstRow, const QString &sId);
  int BuildCSVFin(const TzkTextLines &lstRow);
  int BuildCSVTelespor(const TzkTextLines &lstRow);
  int BuildCSVVarneli(const TzkTextLines &lstRow);
  int BuildCSVVarneli1(const TzkTextLines &lstRow);
  int BuildTannak(const TzkTextLines &lstRow);
  int BuildFindMy(const TzkTextLines &lstRow);
  int BuildGeneric(const TzkTextLines &lstRow, const QString &sId);

  // By collar id (ignoring case), then by time.
  void Sort();
  // Writes the fixes of collar Name as a point shapefile; true on success. Failures after the
  // layer is made are shown as a warning, or given in psError instead when it is set. With
  // psError, a written file that the position database refused is true, with psError saying so.
  bool Save(const QString &sPath, bool bLocal2GMT, QString *psError = nullptr);
  // The other file of an objects/positions export pair; empty when it does not exist.
  static QString SiblingFileName(const QString &sFile);
  // "%s %s %s.shp" of the collar, its first and last date, made fit for a file name.
  QString OutputFileName() const;

  // "Okänt ursprung"
  static QString SourceUnknown();

  // The data rows of a workbook's sheet that are read (rows after the header up to this row).
  static constexpr int MaxWorkbookRow = 65536;
  // What the parts of a workbook that the sheet driver loads (every sheet, the shared texts, the
  // styles and indexes) may unpack to together: a sheet of MaxWorkbookRow rows of a vendor's
  // columns takes a fraction of it. The driver holds every sheet whole once it has opened the
  // workbook, so this bounds the memory of a read.
  static constexpr quint64 MaxWorkbookBytes = quint64(128) << 20;
  // Refuses (Exception, with the file and the reason) a workbook (".xlsx") whose loaded parts
  // unpack beyond MaxWorkbookBytes, counted as they unpack whatever the archive declares, or that
  // the zip reader would refuse as an archive; other files pass.
  static void CheckWorkbook(const QString &sPath);
  // The last workbook reader could not read its file (refused by CheckWorkbook, or a sheet the
  // driver cannot open) and said so: a reader chained after it on the same file need not try (and
  // tell) again.
  bool WorkbookRefused() const { return FbWorkbookRefused; }
  // The largest text export read: the whole text is held, decoded, while it is read.
  static constexpr qint64 MaxTextBytes = qint64(256) << 20;
  // A collar's name taken from a file, in UTF-8 bytes: the output file name adds the two dates
  // and ".shp" (26), the save's temporary names up to 18 more, and a file name holds 255.
  static constexpr int MaxNameBytes = 200;

private:
  // The texts a read's fixes share; a collar's id with what its earlier fixes left.
  struct TRow;
  struct TCollar;
  // Takes a read fix: one without a readable time or position is counted and dropped. bRangeByTime: the
  // dates' range takes the date of the computed time rather than DateStamp. pCollar: the fix's
  // collar as the text readers know it, so that its name and its dates are looked up once a
  // collar and date.
  bool add(std::unique_ptr<TzkFITPos> pos, bool bRangeByTime = false, TCollar *pCollar = nullptr);
  void widen(const QString &sDate);
  // The fixes of a collar id by the order of Sort (ids ignoring case): all of them while the list
  // is not known to be sorted.
  std::pair<size_t, size_t> rangeOf(const QString &sId) const;
  int finish(const QString &sSource);
  // CheckWorkbook, its refusal shown as a warning and noted in FbWorkbookRefused.
  bool passWorkbook(const QString &sPath);
  // The geo readers share one row layout with their own columns.
  struct TGeoCols;
  int buildGeo(const TzkTextLines &lstRow, QChar cSep, int iMinFields, const TGeoCols &c);
  // The text readers' one loop: every line after the header split at cSep (Split) into the
  // fields of row (trimmed with rowTrim), and given to fill with a new fix, which is taken when
  // fill says the line is one; ends with finish(sSource). rowQuotedLines: the vendor may quote a
  // line whole, which is split within its quotes, and a line whose double quotes do not pair is
  // split without them.
  enum TRowOptions { rowPlain = 0, rowTrim = 1, rowQuotedLines = 2 };
  using TRowReader = std::function<bool(TRow &row, TzkFITPos &pos)>;
  int readRows(const TzkTextLines &lstRow, QChar cSep, int iOptions, const QString &sSource, const TRowReader &fill);
  // The readers with one fix a line in fixed columns (-1: the file has no such value); a line
  // without its id, its full time or its position is left out. GridRT90: the position is an
  // RT90 grid point, northing in Lat's column and easting in Long's.
  struct TFixCols;
  int buildFixed(const TzkTextLines &lstRow, QChar cSep, const TFixCols &c, const QString &sSource);

  std::vector<std::unique_ptr<TzkFITPos>> FItems;
  // Sort has ordered FItems, and nothing has been added or handed out for change since.
  mutable bool FbSorted = false;
  QString FsName;
  QString FsDateMin;
  QString FsDateMax;
  int FiEPSG = -2;
  QStringList FlstNames;
  bool FbAssumeSwedish = true;
  QString FsSource;
  bool FbCheckOnly = false;
  bool FbAdd2DB = false;
  QStringList FlstLog;
  int FiSkippedNoTime = 0;
  int FiSkippedNoPosition = 0;
  int FiSkippedRows = 0;
  bool FbWorkbookRefused = false;
};

// Text helpers of the readers, exposed for their tests.
namespace zkFITPosText {
// Splits a row at cSep only. A field in double quotes may hold cSep and a doubled quote, which
// is one; the quotes that enclose a field go (single ones too), those inside it stay; U+2663
// becomes a blank.
QStringList Split(const QString &sLine, QChar cSep);
// Splits at commas and runs of blanks; double quotes group a field.
QStringList SplitCommaText(const QString &sLine);
// "." and "," both mark decimals; empty or unreadable gives 0.
double ToFloat(QStringView s);
int ToInt(QStringView s);
// A coordinate: read as ToFloat, but NaN when empty or unreadable, so that such a fix is left out
// rather than placed at 0.
double ToCoord(QStringView s);
inline double ToFloat(const QString &s) { return ToFloat(QStringView(s)); }
inline int ToInt(const QString &s) { return ToInt(QStringView(s)); }
inline double ToCoord(const QString &s) { return ToCoord(QStringView(s)); }
// Rounded to the nearest integer, halves to even.
int RoundHalfEven(double d);
// Bytes of a vendor file as text: a byte-order mark wins, then UTF-8 when asked or valid, else
// Windows-1252. bCut: the bytes may end inside a character.
QString Decode(const QByteArray &bytes, bool bUtf8, bool bCut = false);
QStringList Lines(const QString &sText);
// A collar's name as read, cut to TzkFITPosM::MaxNameBytes UTF-8 bytes (never inside a character).
QString CapName(const QString &sName);
}  // namespace zkFITPosText
