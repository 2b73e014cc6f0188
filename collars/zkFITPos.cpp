#include "collars/zkFITPos.h"

#include "collars/zkGPSCollarLayerFunction.h"
#include "core/zkCoordsMath.h"
#include "core/zkDateTime.h"
#include "core/zkDefs.h"
#include "core/zkHooks.h"
#include "core/zkMessages.h"
#include "core/zkROI.h"
#include "core/zkRT90SweRef99.h"
#include "core/zkWindows1252.h"
#include "kit/GisCS.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/formats/GisLayerSHP.h"
#include "platform/Exception.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QTime>

#include <algorithm>
#include <array>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <exception>
#include <limits>
#include <optional>

namespace {

const QChar kBlankHolder(0x2663);

bool allDigits(QStringView s) {
  return std::all_of(s.begin(), s.end(), [](QChar c) { return c.isDigit(); });
}

int firstNonDigit(QStringView s) {
  for (int i = 0; i < s.size(); ++i)
    if (!s[i].isDigit()) return i;
  return -1;
}

// s split at sep as QString::split does, into at most N parts; false when there are more. The
// parts are views into s: a fix's date and time are read without a list of new strings.
template <size_t N> bool splitView(QStringView s, QChar sep, std::array<QStringView, N> &parts, int &count) {
  count = 0;
  for (qsizetype from = 0;;) {
    const qsizetype at = s.indexOf(sep, from);
    if (count == int(N)) return false;
    parts[size_t(count++)] = at < 0 ? s.mid(from) : s.mid(from, at - from);
    if (at < 0) return true;
    from = at + 1;
  }
}

// Where year, month and day stand in the locale's short date format (-1: not there). Asked of
// the locale once while it stays the same: a large export asks for every fix.
struct TDateOrder {
  int Y = -1, M = -1, D = -1;
};
TDateOrder localeDateOrder(const QLocale &loc) {
  thread_local std::optional<std::pair<QLocale, TDateOrder>> cached;
  if (!cached || !(cached->first == loc)) {
    const QString fmt = loc.dateFormat(QLocale::ShortFormat);
    cached.emplace(loc, TDateOrder{int(fmt.indexOf(QLatin1Char('y'))), int(fmt.indexOf(QLatin1Char('M'))),
                                   int(fmt.indexOf(QLatin1Char('d')))});
  }
  return cached->second;
}

// The date of sDate by the order of day, month and year in the working date format.
bool readDate(QStringView sDate, const QLocale &loc, QDate &out) {
  const int p = firstNonDigit(sDate);
  if (p < 0) return false;  // digits only (or nothing): not a date we can place
  const QChar sep = sDate[p];
  const TDateOrder fmt = sep == QLatin1Char('/') ? TDateOrder{4, 0, 2} /* M/d/yyyy */ : localeDateOrder(loc);
  std::array<QStringView, 3> parts;
  int n = 0;
  if (!splitView(sDate, sep, parts, n) || n != 3) return false;
  for (QStringView part : parts)
    if (part.isEmpty() || part.size() > 4 || !allDigits(part)) return false;
  if (fmt.Y < 0 || fmt.M < 0 || fmt.D < 0) return false;
  // The parts in the order of the format's fields.
  std::array<std::pair<int, char>, 3> order{{{fmt.Y, 'y'}, {fmt.M, 'M'}, {fmt.D, 'd'}}};
  std::sort(order.begin(), order.end());
  // A date that begins with a full year is year, month, day whatever the locale's order.
  if (parts[0].size() > 2) order = {{{0, 'y'}, {1, 'M'}, {2, 'd'}}};
  int y = 0, m = 0, d = 0;
  for (int i = 0; i < 3; ++i) {
    const int v = parts[size_t(i)].toInt();
    if (order[size_t(i)].second == 'y') {
      y = v;
      if (parts[size_t(i)].size() <= 2) {
        // A two-digit year lies within 50 years of today.
        const int now = QDate::currentDate().year();
        y += now - now % 100;
        if (y > now + 50) y -= 100;
      }
    } else if (order[size_t(i)].second == 'M') {
      m = v;
    } else {
      d = v;
    }
  }
  out = QDate(y, m, d);
  return out.isValid();
}

bool readTime(QStringView sTime, QTime &out) {
  sTime = sTime.trimmed();
  int add12 = -1;  // -1: 24-hour clock; 0: AM; 12: PM
  if (sTime.endsWith(QLatin1String("AM"), Qt::CaseInsensitive) || sTime.endsWith(QLatin1String("PM"), Qt::CaseInsensitive)) {
    add12 = sTime.endsWith(QLatin1String("PM"), Qt::CaseInsensitive) ? 12 : 0;
    sTime = sTime.left(sTime.size() - 2).trimmed();
  }
  const int p = firstNonDigit(sTime);
  if (p < 0) return false;
  const QChar sep = sTime[p];
  std::array<QStringView, 3> parts;
  int n = 0;
  if (!splitView(sTime, sep, parts, n) || n < 2) return false;
  // Fractions of a second are dropped.
  if (n == 3 && sep != QLatin1Char('.')) {
    const int dot = int(parts[2].indexOf(QLatin1Char('.')));
    if (dot > 0) parts[2] = parts[2].left(dot);
  }
  for (int i = 0; i < n; ++i)
    if (parts[size_t(i)].isEmpty() || parts[size_t(i)].size() > 2 || !allDigits(parts[size_t(i)])) return false;
  int h = parts[0].toInt();
  const int m = parts[1].toInt(), s = n > 2 ? parts[2].toInt() : 0;
  if (add12 >= 0) {
    if (h < 1 || h > 12) return false;
    h = h % 12 + add12;
  }
  out = QTime(h, m, s);
  return out.isValid();
}

// "yyyy-MM-dd hh:mm:ss" of a date and a time of whole seconds, as zkDateTime::TimeAsString writes
// it, without the round trip through a day number and a formatted print.
QString dateTimeText(const QDate &d, const QTime &t) {
  if (d.year() < 1 || d.year() > 9999) return zkDateTime::TimeAsString(zkDateTime::FromQt(d, t));
  char16_t c[19];
  const auto put = [&c](int at, int v, int digits) {
    for (int k = digits - 1; k >= 0; --k, v /= 10) c[at + k] = char16_t(u'0' + v % 10);
  };
  put(0, d.year(), 4);
  put(5, d.month(), 2);
  put(8, d.day(), 2);
  put(11, t.hour(), 2);
  put(14, t.minute(), 2);
  put(17, t.second(), 2);
  c[4] = c[7] = u'-';
  c[10] = u' ';
  c[13] = c[16] = u':';
  return QString(reinterpret_cast<const QChar *>(c), 19);
}

QStringList loadLines(const QString &sPath, bool bUtf8, bool bCheckOnly) {
  if (bCheckOnly) return TzkStringList::LoadFromFile(sPath, bUtf8);
  QFile f(sPath);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return zkFITPosText::Lines(zkFITPosText::Decode(f.readAll(), bUtf8));
}

// The file name with every sFrom replaced by sTo (case-sensitive), in the same folder; empty when
// the name holds no sFrom.
QString siblingCandidate(const QString &sFile, const QString &sFrom, const QString &sTo) {
  const QFileInfo fi(sFile);
  QString name = fi.fileName();
  if (!name.contains(sFrom)) return {};
  name.replace(sFrom, sTo);
  return QDir(fi.path()).filePath(name);
}

QString field(const QStringList &f, int i) { return i >= 0 && i < f.size() ? f[i] : QString(); }
bool has(const QStringList &f, int i) { return i >= 0 && i < f.size(); }

// A date-time column: characters 1 to 10 are the date, 12 to 19 the time.
void setDateTime(TzkFITPos &pos, const QString &s) {
  pos.DateStamp = s.mid(0, 10);
  pos.TimeStamp = s.mid(11, 8);
}

// "2021-03-14 06:05" is taken with seconds 00; true when the text then has the full length.
bool fullDateTime(QString &s) {
  if (s.size() == 16) s += QStringLiteral(":00");
  return s.size() == 19;
}

}  // namespace

// ---- text helpers

namespace zkFITPosText {

QStringList Split(const QString &sLine, QChar cSep) {
  if (sLine.isEmpty()) return {};
  // Without quotes or blank holders a row is its fields between the separators.
  if (!sLine.contains(QLatin1Char('"')) && !sLine.contains(QLatin1Char('\'')) && !sLine.contains(kBlankHolder))
    return sLine.split(cSep);
  QStringList out;
  QString cur;
  bool quoted = false;
  for (QChar c : sLine) {
    if (c == QLatin1Char('"')) quoted = !quoted;
    if (c == cSep && !quoted) {
      out << cur;
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (sLine.isEmpty()) return out;
  out << cur;
  for (QString &s : out) {
    s.remove(QLatin1Char('"'));
    s.remove(QLatin1Char('\''));
    s.replace(kBlankHolder, QLatin1Char(' '));
  }
  return out;
}

QStringList SplitCommaText(const QString &sLine) {
  QStringList out;
  int i = 0;
  const int n = int(sLine.size());
  auto blank = [&](int k) { return k < n && sLine[k] <= QLatin1Char(' '); };
  while (i < n && blank(i)) ++i;
  while (i < n) {
    QString cur;
    if (sLine[i] == QLatin1Char('"')) {
      ++i;
      while (i < n) {
        if (sLine[i] == QLatin1Char('"')) {
          if (i + 1 < n && sLine[i + 1] == QLatin1Char('"')) {
            cur += QLatin1Char('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        cur += sLine[i++];
      }
    } else {
      while (i < n && sLine[i] != QLatin1Char(',') && !blank(i)) cur += sLine[i++];
    }
    out << cur;
    while (i < n && blank(i)) ++i;
    if (i < n && sLine[i] == QLatin1Char(',')) {
      ++i;
      while (i < n && blank(i)) ++i;
      if (i >= n) out << QString();  // a trailing comma ends with an empty field
    }
  }
  return out;
}

double ToCoord(const QString &s) {
  // A plain decimal ("-65.123456", "17,5") is read by std::from_chars, correctly rounded as
  // QString::toDouble reads it; anything else (blanks, exponents, ...) goes the long way.
  char buf[32];
  if (s.size() < qsizetype(sizeof buf)) {
    int n = 0;
    for (QChar c : s) {
      const char16_t u = c.unicode();
      if (u >= u'0' && u <= u'9') buf[n++] = char(u);
      else if (u == u'.' || u == u',') buf[n++] = '.';
      else if (u == u'-' && n == 0) buf[n++] = '-';
      else {
        n = -1;
        break;
      }
    }
    double d = 0;
    if (n > 0) {
      const auto [end, ec] = std::from_chars(buf, buf + n, d);
      if (ec == std::errc() && end == buf + n) return std::isfinite(d) ? d : std::numeric_limits<double>::quiet_NaN();
    }
  }
  QString t = s.trimmed();
  t.replace(QLatin1Char(','), QLatin1Char('.'));
  bool ok = false;
  const double d = t.toDouble(&ok);
  return ok && std::isfinite(d) ? d : std::numeric_limits<double>::quiet_NaN();
}

double ToFloat(const QString &s) {
  const double d = ToCoord(s);
  return std::isnan(d) ? 0.0 : d;
}

int ToInt(const QString &s) {
  bool ok = false;
  const int i = s.trimmed().toInt(&ok);
  return ok ? i : 0;
}

int RoundHalfEven(double d) {
  if (!std::isfinite(d) || std::fabs(d) > 2.0e9) return 0;
  const int mode = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double r = std::nearbyint(d);
  std::fesetround(mode);
  return int(r);
}

QString Decode(const QByteArray &bytes, bool bUtf8, bool bCut) {
  if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
  if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
    auto decode = QStringDecoder(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
    return decode(bytes.mid(2));
  }
  if (bUtf8) return QString::fromUtf8(bytes);
  // A cut read may end inside a character: the decoder keeps such a tail without an error.
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  QStringDecoder partial(QStringConverter::Utf8);
  QString text = bCut ? QString(partial(bytes)) : QString(utf8(bytes));
  if (!(bCut ? partial.hasError() : utf8.hasError())) return text;
  return zkFromWindows1252(bytes);
}

QStringList Lines(const QString &sText) {
  QStringList out;
  int start = 0;
  const int n = int(sText.size());
  for (int i = 0; i < n; ++i) {
    const QChar c = sText[i];
    if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
      out << sText.mid(start, i - start);
      if (c == QLatin1Char('\r') && i + 1 < n && sText[i + 1] == QLatin1Char('\n')) ++i;
      start = i + 1;
    }
  }
  if (start < n) out << sText.mid(start);
  return out;
}

}  // namespace zkFITPosText

using namespace zkFITPosText;

// ---- TzkFITPos

const QString &TzkFITPos::DateTimeString() {
  if (!FbCalculated) DateTimeCalc();
  return FsDateTimeString;
}

QString TzkFITPos::DateTimeCalc() {
  FbCalculated = true;
  const int p = int(DateStamp.indexOf(QLatin1Char(' ')));
  if (p >= 0) {
    TimeStamp = DateStamp.mid(p + 1).trimmed();
    DateStamp = DateStamp.left(p).trimmed();
  }
  // A copy of the user's formats; the process's own locale is never changed or read.
  const QLocale loc;
  QDate d;
  QTime t;
  if (readDate(QStringView(DateStamp).trimmed(), loc, d) && readTime(TimeStamp, t))
    FsDateTimeString = dateTimeText(d, t);
  else
    FsDateTimeString.clear();  // no time: the caller leaves the fix out
  return FsDateTimeString;
}

ZK_HOOK_SET(TzkFITPosHooks, zkFITPosHooks);

QStringList TzkFITPosHooks::Missing() const {
  static_assert(zkHooksCount<TzkFITPosHooks>(1), "name every hook below");
  return zkHooksMissing({{"Add2DB", bool(Add2DB)}});
}

QStringList TzkStringList::LoadFromFile(const QString &sPath, bool bUtf8) {
  QFile f(sPath);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = f.read(MaxBytes);
  return Lines(Decode(bytes, bUtf8, bytes.size() == MaxBytes));
}

// ---- TzkFITPosM

TzkFITPosM::TzkFITPosM() { FsSource = SourceUnknown(); }
TzkFITPosM::~TzkFITPosM() = default;

QString TzkFITPosM::SourceUnknown() { return QStringLiteral("Okänt ursprung"); }

void TzkFITPosM::Clear() {
  FItems.clear();
  FbSorted = false;
  FsName.clear();
  FsDateMin.clear();
  FsDateMax.clear();
  FlstNames.clear();
  FiEPSG = -2;
  FsSource = SourceUnknown();
  FlstLog.clear();
  FiSkippedNoTime = 0;
  FiSkippedNoPosition = 0;
}

void TzkFITPosM::widen(const QString &sDate) {
  if (FsDateMin.isEmpty() || sDate.compare(FsDateMin, Qt::CaseInsensitive) < 0) FsDateMin = sDate;
  if (FsDateMax.isEmpty() || sDate.compare(FsDateMax, Qt::CaseInsensitive) > 0) FsDateMax = sDate;
}

std::pair<size_t, size_t> TzkFITPosM::rangeOf(const QString &sId) const {
  if (!FbSorted) return {0, FItems.size()};
  const auto from = std::partition_point(FItems.begin(), FItems.end(), [&sId](const std::unique_ptr<TzkFITPos> &p) {
    return p->Id != sId && p->Id.compare(sId, Qt::CaseInsensitive) < 0;
  });
  const auto to = std::partition_point(from, FItems.end(), [&sId](const std::unique_ptr<TzkFITPos> &p) {
    return p->Id == sId || p->Id.compare(sId, Qt::CaseInsensitive) == 0;
  });
  return {size_t(from - FItems.begin()), size_t(to - FItems.begin())};
}

void TzkFITPosM::SetName(const QString &Value) {
  FsName = Value;
  FsDateMin.clear();
  FsDateMax.clear();
  const auto [from, to] = rangeOf(Value);
  for (size_t i = from; i < to; ++i)
    if (FItems[i]->Id == Value) widen(FItems[i]->DateStamp);
}

bool TzkFITPosM::add(std::unique_ptr<TzkFITPos> pos, bool bRangeByTime) {
  if (pos->DateTimeString().isEmpty()) {
    ++FiSkippedNoTime;
    return false;
  }
  if (!std::isfinite(pos->Lat) || !std::isfinite(pos->Long) || !std::isfinite(pos->Point.X) ||
      !std::isfinite(pos->Point.Y)) {
    ++FiSkippedNoPosition;
    return false;
  }
  if (FsName.isEmpty()) FsName = pos->Id;
  const auto at = std::lower_bound(FlstNames.begin(), FlstNames.end(), pos->Id, [](const QString &a, const QString &b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
  });
  if (at == FlstNames.end() || at->compare(pos->Id, Qt::CaseInsensitive) != 0) FlstNames.insert(at, pos->Id);
  widen(bRangeByTime ? pos->DateTimeString().left(10) : pos->DateStamp);
  FItems.push_back(std::move(pos));
  FbSorted = false;
  return true;
}

int TzkFITPosM::finish(const QString &sSource) {
  if (!FItems.empty()) FsSource = sSource;
  if (FiSkippedNoTime > 0)
    FlstLog << QStringLiteral("%1 positioner utan läsbar tid lästes inte in").arg(FiSkippedNoTime);
  if (FiSkippedNoPosition > 0)
    FlstLog << QStringLiteral("%1 positioner utan läsbar position lästes inte in").arg(FiSkippedNoPosition);
  return Count();
}

int TzkFITPosM::BuildCSV(const QString &sPath) {
  Clear();
  QStringList lst = loadLines(sPath, false, FbCheckOnly);
  QString sHdr;
  for (const QString &line : lst)
    if (!line.trimmed().isEmpty()) {
      sHdr = line.trimmed();
      break;
    }
  const auto begins = [&sHdr](const char *h) { return sHdr.startsWith(QLatin1String(h), Qt::CaseInsensitive); };
  // The two files of a pair: the one given and its sibling, the objects read as UTF-8.
  const auto pair = [&](const QString &sFrom, const QString &sTo, bool bObjectsGiven) {
    const QString sSibling = siblingCandidate(sPath, sFrom, sTo);
    const QString sShown = sSibling.isEmpty() ? QDir(QFileInfo(sPath).path()).filePath(QFileInfo(sPath).fileName()) : sSibling;
    if (sSibling.isEmpty() || !QFileInfo(sSibling).isFile()) {
      MessageDlgLocalized(FormatMessage(QStringLiteral("Hittar ej filen %s"), {QDir::toNativeSeparators(sShown)}), mtError, {mbOK});
      return 0;
    }
    const QString sObjects = bObjectsGiven ? sPath : sSibling;
    const QString sPositions = bObjectsGiven ? sSibling : sPath;
    const QStringList lstPositions = loadLines(sPositions, false, FbCheckOnly);
    const QStringList lstObjects = loadLines(sObjects, true, FbCheckOnly);
    return BuildCSVFIT(lstObjects, lstPositions);
  };
  if (begins("ObjectID;Name;IMEI;MSISDN")) return pair(QStringLiteral("Objects"), QStringLiteral("Positions"), true);
  if (begins("ObjectID;Timestamp;Lat;Lng")) return pair(QStringLiteral("Positions"), QStringLiteral("Objects"), false);
  if (begins("Name;Serial no;Event Date;Lat;Lng")) return BuildCSVFITGEO(lst);
  if (begins("Name,Serial no,Event Date (GMT),TTF,Lat,Lng")) return BuildCSVFITGEOComma(lst);
  if (begins("Name,Serial no,Event Date (GMT),TTF,Latitude,Longitude")) return BuildCSVFITGEOComma1(lst);
  if (begins("date;time;lat;lon;additional")) return BuildCSVTracker(lst, QFileInfo(sPath).completeBaseName());
  if (begins("\"Device\"")) return BuildCSVFin(lst);
  if (sHdr.toUpper().contains(QLatin1String("TELESPORNR"))) return BuildCSVTelespor(loadLines(sPath, true, FbCheckOnly));
  if (begins("\"GPS_main_ID\";\"Collar_ID\";\"Object_ID\";")) return BuildCSVVarneli(lst);
  if (begins("Object_ID,Collar_ID,PubName")) return BuildCSVVarneli1(lst);
  if (begins("EventId") || sHdr.mid(1).startsWith(QLatin1String("EventId"), Qt::CaseInsensitive))
    return BuildTannak(loadLines(sPath, true, FbCheckOnly));
  if (sHdr.contains(QLatin1String("myData.Latitude"), Qt::CaseInsensitive) &&
      sHdr.contains(QLatin1String("myData.Longitude"), Qt::CaseInsensitive))
    return BuildFindMy(loadLines(sPath, true, FbCheckOnly));
  return BuildGeneric(lst, QFileInfo(sPath).completeBaseName());
}

int TzkFITPosM::BuildGeneric(const QStringList &lstRow, const QString &sId) {
  Clear();
  FsName = sId;
  FlstNames << sId;
  for (int i = 1; i < lstRow.size(); ++i) {
    const QStringList f = SplitCommaText(lstRow[i]);
    if (f.size() <= 6) continue;
    bool ok = false;
    const int v = f[4].trimmed().toInt(&ok);
    if (!ok || v == -1) continue;
    auto pos = std::make_unique<TzkFITPos>();
    pos->DateStamp = f[0] + QLatin1Char('-') + f[1] + QLatin1Char('-') + f[2];
    pos->TimeStamp = f[3];
    pos->Lat = ToCoord(f[5]);
    pos->Long = ToCoord(f[6]);
    pos->Id = sId;
    add(std::move(pos));
  }
  finish(SourceUnknown());
  return Count();
}

int TzkFITPosM::readRows(const QStringList &lstRow, QChar cSep, int iOptions, const QString &sSource,
                         const TRowReader &fill) {
  for (int i = 1; i < lstRow.size(); ++i) {
    QString line = lstRow[i];
    if (iOptions & rowUnquote) line.remove(QLatin1Char('"'));
    QStringList f = Split(line, cSep);
    if (iOptions & rowTrim)
      for (QString &s : f) s = s.trimmed();
    auto pos = std::make_unique<TzkFITPos>();
    if (fill(f, *pos)) add(std::move(pos));
  }
  return finish(sSource);
}

int TzkFITPosM::BuildCSVFIT(const QStringList &lstObjects, const QStringList &lstPositions) {
  Clear();
  QString sLastObject, sId;
  bool bFirst = true;
  return readRows(lstPositions, QLatin1Char(';'), rowTrim, QStringLiteral("Followit (Object Positions)"),
                  [&](const QStringList &f, TzkFITPos &pos) {
    if (f.size() <= 3) return false;
    QString sDateTime = f[1];
    if (!fullDateTime(sDateTime)) return false;
    if (bFirst || f[0] != sLastObject) {
      bFirst = false;
      sLastObject = f[0];
      sId = f[0];
      // The object's line: its id and then the separator, so that id 12 never takes 123's name.
      const QString sKey = f[0] + QLatin1Char(';');
      for (int k = 1; k < lstObjects.size(); ++k) {
        if (!lstObjects[k].startsWith(sKey)) continue;
        const QString rest = lstObjects[k].mid(sKey.size()).trimmed();
        const int p = int(rest.indexOf(QLatin1Char(';')));
        if (p >= 0 && !rest.left(p).trimmed().isEmpty()) sId = rest.left(p).trimmed();
        break;
      }
    }
    setDateTime(pos, sDateTime);
    pos.Lat = ToCoord(f[2]);
    pos.Long = ToCoord(f[3]);
    pos.Sat = ToInt(field(f, 4));
    pos.Temp = ToInt(field(f, 6));
    pos.Alt = ToInt(field(f, 7));
    pos.HDOP = ToInt(field(f, 10));
    pos.Id = sId;
    return true;
  });
}

struct TzkFITPosM::TGeoCols {
  int Lat, Long, Temp, Alt, HDOP, TTF, Sats, Battery, Speed, Bearing;
};

int TzkFITPosM::buildGeo(const QStringList &lstRow, QChar cSep, int iMinFields, const TGeoCols &c) {
  Clear();
  return readRows(lstRow, cSep, rowPlain, QStringLiteral("Followit geo"), [&](const QStringList &f, TzkFITPos &pos) {
    if (f.size() <= iMinFields) return false;
    if (f[0].isEmpty() && f[1].isEmpty()) return false;
    if (f[2].size() <= 15 || field(f, c.Lat).isEmpty() || field(f, c.Long).isEmpty()) return false;
    setDateTime(pos, f[2]);
    pos.Lat = ToCoord(f[c.Lat]);
    pos.Long = ToCoord(f[c.Long]);
    if (!f[0].isEmpty()) {
      pos.Id = f[0];
      pos.Kommentar = f[1];
    } else {
      pos.Id = f[1];
    }
    pos.Temp = has(f, c.Temp) ? ToInt(f[c.Temp]) : 0;
    pos.Alt = has(f, c.Alt) ? ToInt(f[c.Alt]) : 0;
    if (has(f, c.HDOP)) pos.HDOP = RoundHalfEven(ToFloat(f[c.HDOP]));
    // The comment gets " name=value" for each extra value, made in one piece of its final size.
    struct TExtra {
      int Col;
      QLatin1String Name;
      bool SkipZero;
    };
    const TExtra extras[] = {{pos.HDOP > 0 ? c.HDOP : -1, QLatin1String("HDOP"), false},
                             {c.TTF, QLatin1String("TTF"), false},
                             {c.Sats, QLatin1String("Sats"), false},
                             {c.Battery, QLatin1String("Battery"), false},
                             {c.Speed, QLatin1String("Speed"), true},
                             {c.Bearing, QLatin1String("Bearing"), true}};
    const auto given = [&f](const TExtra &e) {
      return has(f, e.Col) && !f[e.Col].isEmpty() && !(e.SkipZero && f[e.Col] == QLatin1String("0"));
    };
    qsizetype size = pos.Kommentar.size();
    for (const TExtra &e : extras)
      if (given(e)) size += 2 + e.Name.size() + f[e.Col].size();
    if (size == pos.Kommentar.size()) return true;
    pos.Kommentar.reserve(size);
    for (const TExtra &e : extras) {
      if (!given(e)) continue;
      pos.Kommentar += QLatin1Char(' ');
      pos.Kommentar += e.Name;
      pos.Kommentar += QLatin1Char('=');
      pos.Kommentar += f[e.Col];
    }
    return true;
  });
}

int TzkFITPosM::BuildCSVFITGEO(const QStringList &lstRow) {
  return buildGeo(lstRow, QLatin1Char(';'), 4, {3, 4, 10, 7, 8, 5, 6, 9, 11, 12});
}

int TzkFITPosM::BuildCSVFITGEOComma(const QStringList &lstRow) {
  return buildGeo(lstRow, QLatin1Char(','), 5, {4, 5, 11, 8, 9, 3, 7, 10, 12, 13});
}

int TzkFITPosM::BuildCSVFITGEOComma1(const QStringList &lstRow) {
  return buildGeo(lstRow, QLatin1Char(','), 5, {4, 5, 10, 6, 9, 3, 7, -1, -1, -1});
}

int TzkFITPosM::BuildCSVTracker(const QStringList &lstRow, const QString &sId) {
  Clear();
  return readRows(lstRow, QLatin1Char(';'), rowPlain, QStringLiteral("Tracker"), [&](const QStringList &f, TzkFITPos &pos) {
    if (f.size() <= 3 || f[2].isEmpty() || f[3].isEmpty()) return false;
    pos.DateStamp = f[0];
    pos.TimeStamp = f[1];
    pos.Lat = ToCoord(f[2]);
    pos.Long = ToCoord(f[3]);
    pos.Id = sId;
    return true;
  });
}

int TzkFITPosM::BuildCSVFin(const QStringList &lstRow) {
  Clear();
  return readRows(lstRow, QLatin1Char(';'), rowPlain, QStringLiteral("Ultrapoint"), [](const QStringList &f, TzkFITPos &pos) {
    if (f.size() <= 3) return false;
    QString sDateTime = f[1];
    if (!fullDateTime(sDateTime)) return false;
    setDateTime(pos, sDateTime);
    pos.Lat = ToCoord(f[2]);
    pos.Long = ToCoord(f[3]);
    pos.Id = f[0];
    return true;
  });
}

struct TzkFITPosM::TFixCols {
  int MinFields, Id, DateTime, Lat, Long;
  bool GridRT90;
  int Alt, HDOP, Sat, Temp;
};

int TzkFITPosM::buildFixed(const QStringList &lstRow, QChar cSep, const TFixCols &c, const QString &sSource) {
  Clear();
  if (c.GridRT90) FiEPSG = 2400;
  return readRows(lstRow, cSep, rowPlain, sSource, [&c](const QStringList &f, TzkFITPos &pos) {
    if (f.size() <= c.MinFields || f[c.Id].isEmpty() || f[c.DateTime].size() <= 15 || f[c.Lat].isEmpty() ||
        f[c.Long].isEmpty())
      return false;
    setDateTime(pos, f[c.DateTime]);
    if (c.GridRT90) {
      pos.Point = GisPoint(ToCoord(f[c.Long]), ToCoord(f[c.Lat]));
    } else {
      pos.Lat = ToCoord(f[c.Lat]);
      pos.Long = ToCoord(f[c.Long]);
    }
    for (const auto &[col, value] : {std::pair{c.Alt, &pos.Alt}, {c.HDOP, &pos.HDOP}, {c.Sat, &pos.Sat}, {c.Temp, &pos.Temp}})
      if (col >= 0) *value = ToInt(f[col]);
    pos.Id = f[c.Id];
    return true;
  });
}

int TzkFITPosM::BuildCSVTelespor(const QStringList &lstRow) {
  return buildFixed(lstRow, QLatin1Char(';'), {14, 3, 10, 9, 8, false, -1, -1, -1, 14}, QStringLiteral("Telespor"));
}

int TzkFITPosM::BuildCSVVarneli(const QStringList &lstRow) {
  // Grid coordinates: the northing in column 9, the easting in column 10.
  return buildFixed(lstRow, QLatin1Char(';'), {20, 3, 4, 9, 10, true, 11, 12, 13, 18}, QStringLiteral("Varneli"));
}

int TzkFITPosM::BuildCSVVarneli1(const QStringList &lstRow) {
  return buildFixed(lstRow, QLatin1Char(','), {9, 1, 3, 6, 5, false, -1, 7, 9, -1}, QStringLiteral("Varneli"));
}

int TzkFITPosM::BuildTannak(const QStringList &lstRow) {
  Clear();
  return readRows(lstRow, QLatin1Char(';'), rowUnquote, QStringLiteral("Tannak"), [](const QStringList &f, TzkFITPos &pos) {
    if (f.size() <= 4 || f[1].isEmpty()) return false;
    pos.DateStamp = f[4].mid(0, 11).trimmed();
    pos.TimeStamp = f[4].mid(11, 9).trimmed();
    pos.Lat = ToCoord(f[3]);
    pos.Long = ToCoord(f[2]);
    pos.Id = f[1].trimmed();
    pos.Kommentar = QStringLiteral("EventId=") + f[0].trimmed();
    return true;
  });
}

int TzkFITPosM::BuildFindMy(const QStringList &lstRow) {
  Clear();
  return readRows(lstRow, QLatin1Char(','), rowUnquote | rowTrim, QStringLiteral("FindMy"),
                  [](const QStringList &f, TzkFITPos &pos) {
    if (f.size() <= 4 || f[1].isEmpty()) return false;
    const QDateTime when = QDateTime::fromString(f[4], Qt::ISODateWithMs);
    if (!when.isValid())
      throw zkDateTime::EConvertError(QStringLiteral("'%1' är inte en giltig tidpunkt").arg(f[4]));
    const QDateTime utc = when.toUTC();
    const QString sWhen = zkDateTime::TimeAsString(zkDateTime::FromQt(utc.date(), utc.time()));
    pos.DateStamp = sWhen.mid(0, 10);
    pos.TimeStamp = sWhen.mid(11, 10);
    pos.Lat = ToCoord(f[2]);
    pos.Long = ToCoord(f[3]);
    pos.Id = f[0];
    pos.Kommentar = QStringLiteral("StxId=") + f[1];
    return true;
  });
}

int TzkFITPosM::BuildShape(const QString &sPath) {
  Clear();
  try {
    TGIS_LayerSHP lay;
    lay.SetPath(sPath);
    lay.Open();
    if (lay.FindField(QStringLiteral("Date_")) < 0) return finish(QStringLiteral("Okänd källa"));
    FiEPSG = lay.CS() ? lay.CS()->EPSG() : 0;
    const auto text = [&lay](TGIS_Shape *shp, std::initializer_list<const char *> names, const QString &sDefault) {
      for (const char *n : names)
        if (lay.FindField(QLatin1String(n)) >= 0) return shp->GetField(QLatin1String(n)).toString();
      return sDefault;
    };
    for (TGIS_Shape *shp : lay.Loop(GisWholeWorld())) {
      auto pos = std::make_unique<TzkFITPos>();
      pos->DateStamp = shp->GetField(QStringLiteral("Date_")).toString().replace(QLatin1Char('/'), QLatin1Char('-'));
      const QString sHour = text(shp, {"Hour", "H"}, QStringLiteral("00"));
      const QString sMin = text(shp, {"MM", "Min"}, QStringLiteral("00"));
      pos->TimeStamp = sHour + QLatin1Char(':') + sMin + QStringLiteral(":00");
      pos->Id = text(shp, {"Ren", "GPS"}, QStringLiteral("XXX"));
      pos->Point = shp->GetFirstPoint();
      add(std::move(pos));
    }
  } catch (const std::exception &e) {
    MessageDlgLocalized(ExceptionMessage(e), mtWarning, {mbOK});
  }
  return finish(QStringLiteral("Okänd källa"));
}

void TzkFITPosM::Sort() {
  // Every collar is saved in turn: the list sorted for the first stays sorted.
  if (FbSorted) return;
  const auto byTime = [](const std::unique_ptr<TzkFITPos> &a, const std::unique_ptr<TzkFITPos> &b) {
    // The times hold digits and separators only, where case does not count.
    return a->DateTimeString() < b->DateTimeString();
  };
  // The ids ignoring case are those of Names, in its order: the fixes go to their collar in one
  // stable pass, and only a collar whose times are out of order is sorted (an export is usually
  // in time order).
  QHash<QString, int> group;
  std::vector<int> of(FItems.size());
  std::vector<size_t> starts(size_t(FlstNames.size()) + 1, 0);
  bool known = true;
  for (size_t i = 0; i < FItems.size(); ++i) {
    const QString &id = FItems[i]->Id;
    auto it = group.constFind(id);
    if (it == group.constEnd()) {
      const auto at = std::lower_bound(FlstNames.begin(), FlstNames.end(), id, [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
      });
      known = at != FlstNames.end() && at->compare(id, Qt::CaseInsensitive) == 0;
      if (!known) break;
      it = group.insert(id, int(at - FlstNames.begin()));
    }
    of[i] = *it;
    ++starts[size_t(*it) + 1];
  }
  if (!known) {
    // A fix changed from outside carries an id the list does not name.
    std::stable_sort(FItems.begin(), FItems.end(), [&byTime](const auto &a, const auto &b) {
      const int c = a->Id == b->Id ? 0 : a->Id.compare(b->Id, Qt::CaseInsensitive);
      return c != 0 ? c < 0 : byTime(a, b);
    });
    FbSorted = true;
    return;
  }
  for (size_t g = 1; g < starts.size(); ++g) starts[g] += starts[g - 1];
  std::vector<std::unique_ptr<TzkFITPos>> sorted(FItems.size());
  std::vector<size_t> next(starts.begin(), starts.end() - 1);
  for (size_t i = 0; i < FItems.size(); ++i) sorted[next[size_t(of[i])]++] = std::move(FItems[i]);
  for (size_t g = 0; g + 1 < starts.size(); ++g) {
    const auto from = sorted.begin() + qsizetype(starts[g]), to = sorted.begin() + qsizetype(starts[g + 1]);
    if (!std::is_sorted(from, to, byTime)) std::stable_sort(from, to, byTime);
  }
  FItems = std::move(sorted);
  FbSorted = true;
}

QString TzkFITPosM::SiblingFileName(const QString &sFile) {
  if (QFileInfo(sFile).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) != 0) return {};
  QString cand = siblingCandidate(sFile, QStringLiteral("Objects"), QStringLiteral("Positions"));
  if (cand.isEmpty()) cand = siblingCandidate(sFile, QStringLiteral("Positions"), QStringLiteral("Objects"));
  return !cand.isEmpty() && QFileInfo(cand).isFile() ? cand : QString();
}

QString TzkFITPosM::OutputFileName() const {
  return TzkDefs::Name2FileName(QStringLiteral("%1 %2 %3.shp").arg(FsName, FsDateMin, FsDateMax));
}

bool TzkFITPosM::Save(const QString &sPath, bool bLocal2GMT) {
  // The temporary companions of the target go in every case.
  struct TTempFiles {
    QString Path;
    ~TTempFiles() { TzkDefs::LayerDeleteTempFiles(Path); }
  } tempFiles{sPath};

  TWGS2RT90 wgs2rt90;
  TLongLat ll;
  TEN en;
  const TRT90SW99 rt2sw;
  Sort();

  const QFileInfo fi(sPath);
  const QString sOut = QDir(fi.path()).filePath(TzkDefs::Name2FileName(fi.fileName()));
  QDir().mkpath(fi.path());
  const int iRefSys = zkDefs->RefSysEPSG();
  TGPSCollarLayerFunction fn;
  // Written once, with its fixes, by the save at the end.
  std::unique_ptr<TGIS_LayerVector> lay = fn.Create4Points(sOut, true, iRefSys, false);
  if (!lay) throw Exception(QStringLiteral("Kunde ej skapa punkttemat %1").arg(QDir::toNativeSeparators(sOut)));
  if (FiEPSG >= -1) lay->SetCSByEPSG(FiEPSG);

  try {
    const QString sSamebyId = [] {
      TzkROI *roi = zkDefs->HomeROI();
      return roi ? roi->ExtId() : QString();
    }();
    const auto rt90 = TGIS_CSFactory::ByEPSG(2400);
    const auto target = TGIS_CSFactory::ByEPSG(iRefSys);
    TGIS_Point last{0, 0};
    // The fields by their place, looked up once rather than by name for every fix.
    const auto at = [&lay](const char *sName) { return lay->FindField(QLatin1String(sName)); };
    const int iNamn = at("Namn"), iRenId = at("RenId"), iTime = at("TimeStamp"), iSameby = at("SamebyId"),
              iTemp = at("TEMP"), iHDOP = at("HDOP"), iSat = at("Satelliter"), iAlt = at("Altitud"),
              iKommentar = at("Kommentar");
    const int iZero[] = {at("Arstid"), at("Status"), at("Bete")};
    const auto [from, to] = rangeOf(FsName);
    TGIS_PointBatch points(*lay, uint32_t(to - from));
    for (size_t i = from; i < to; ++i) {
      TzkFITPos *pos = FItems[i].get();
      if (pos->Id != FsName) continue;
      TGIS_Point pt;
      const QString *time = &pos->DateTimeString();
      QString sGMT;
      if (FiEPSG == -2) {
        ll = TLongLat(pos->Long, pos->Lat, 0);
        wgs2rt90.ExecToRT90(ll, en);
        const double E = en.E(), N = en.N();
        if (FbAssumeSwedish && !(E > 1150000 && E < 1950000 && N > 6000000 && N < 7900000)) continue;
        if (std::hypot(E - last.X, N - last.Y) <= 0.01) continue;
        last = GisPoint(E, N);
        if (iRefSys == 2400)
          pt = last;
        else if (iRefSys == 3006)
          rt2sw.ConvertRT2SW(last, pt);
        else
          pt = rt90->ToCS(*target, last);
        if (bLocal2GMT) {
          sGMT = TzkDefs::TimeAsString(TzkDefs::TimeLocal2GMT(TzkDefs::StringToDateTime(*time)));
          time = &sGMT;
        }
      } else {
        pt = pos->Point;
      }
      points.Add(pt);
      points.SetText(iNamn, FsName);
      points.SetText(iRenId, pos->RenID);
      points.SetText(iTime, *time);
      points.SetText(iSameby, sSamebyId);
      points.SetInteger(iTemp, pos->Temp);
      points.SetInteger(iHDOP, pos->HDOP);
      points.SetInteger(iSat, pos->Sat);
      points.SetInteger(iAlt, pos->Alt);
      // Season, status and grazing are not given by a vendor: 0, never empty.
      for (const int iField : iZero) points.SetInteger(iField, 0);
      if (FiEPSG == -2) points.SetText(iKommentar, pos->Kommentar);
    }
    points.Commit();
    lay->SaveAllAndClose();
    lay.reset();
    if (FbAdd2DB) zkHook(zkFITPosHooks().Add2DB, "Add2DB")(sOut);
    return true;
  } catch (const std::exception &e) {
    MessageDlgLocalized(ExceptionMessage(e), mtWarning, {mbOK});
    return false;
  }
}
