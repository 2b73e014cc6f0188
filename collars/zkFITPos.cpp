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
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <exception>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace {

const QChar kBlankHolder(0x2663);

// The text of the double-quoted field that opens at i (a doubled quote is one); i ends past its
// closing quote, or at the end of a line that never closes it.
QString quotedText(const QString &s, qsizetype &i) {
  QString text;
  const qsizetype n = s.size();
  for (++i; i < n; ++i) {
    if (s[i] != QLatin1Char('"')) text += s[i];
    else if (i + 1 < n && s[i + 1] == QLatin1Char('"')) text += s[++i];
    else {
      ++i;
      return text;
    }
  }
  return text;
}

bool allDigits(QStringView s) {
  return std::all_of(s.begin(), s.end(), [](QChar c) { return c.isDigit(); });
}

// A short run of digits as toInt reads it; ASCII digits without the locale's conversion.
int digitsValue(QStringView s) {
  int v = 0;
  for (QChar c : s) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return s.toInt();
    v = v * 10 + (c.unicode() - u'0');
  }
  return v;
}

// s has the pattern's length, an ASCII digit where it has 'd' and its other characters elsewhere.
bool asciiDigitsAt(QStringView s, std::u16string_view pattern) {
  if (size_t(s.size()) != pattern.size()) return false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char16_t c = s[qsizetype(i)].unicode();
    if (pattern[i] == u'd' ? c < u'0' || c > u'9' : c != pattern[i]) return false;
  }
  return true;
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

struct TYMD {
  int Y = 0, M = 0, D = 0;
};

// The date of sDate by the order of day, month and year in the working date format (the user's
// formats, a copy of QLocale(); the process's own locale is never changed or read).
bool readDate(QStringView sDate, TYMD &out) {
  if (asciiDigitsAt(sDate, u"dddd-dd-dd")) {
    // The usual "yyyy-MM-dd", read at once; the working format must still name all three.
    const TDateOrder fmt = localeDateOrder(QLocale());
    if (fmt.Y < 0 || fmt.M < 0 || fmt.D < 0) return false;
    out = {digitsValue(sDate.mid(0, 4)), digitsValue(sDate.mid(5, 2)), digitsValue(sDate.mid(8, 2))};
    return QDate::isValid(out.Y, out.M, out.D);
  }
  const int p = firstNonDigit(sDate);
  if (p < 0) return false;  // digits only (or nothing): not a date we can place
  const QChar sep = sDate[p];
  const TDateOrder fmt = sep == QLatin1Char('/') ? TDateOrder{4, 0, 2} /* M/d/yyyy */ : localeDateOrder(QLocale());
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
    const int v = digitsValue(parts[size_t(i)]);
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
  out = {y, m, d};
  return QDate::isValid(y, m, d);
}

struct THMS {
  int H = 0, M = 0, S = 0;
};

bool readTime(QStringView sTime, THMS &out) {
  if (asciiDigitsAt(sTime, u"dd:dd:dd")) {
    // The usual "hh:mm:ss", read at once.
    out = {digitsValue(sTime.mid(0, 2)), digitsValue(sTime.mid(3, 2)), digitsValue(sTime.mid(6, 2))};
    return QTime::isValid(out.H, out.M, out.S);
  }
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
  int h = digitsValue(parts[0]);
  const int m = digitsValue(parts[1]), s = n > 2 ? digitsValue(parts[2]) : 0;
  if (add12 >= 0) {
    if (h < 1 || h > 12) return false;
    h = h % 12 + add12;
  }
  out = {h, m, s};
  return QTime::isValid(h, m, s);
}

// "yyyy-MM-dd hh:mm:ss" of a valid date and a time of whole seconds, as zkDateTime::TimeAsString
// writes it, without the round trip through a day number and a formatted print.
QString dateTimeText(const TYMD &d, const THMS &t) {
  if (d.Y < 1 || d.Y > 9999) return zkDateTime::TimeAsString(zkDateTime::FromQt(QDate(d.Y, d.M, d.D), QTime(t.H, t.M, t.S)));
  char16_t c[19];
  const auto put = [&c](int at, int v, int digits) {
    for (int k = digits - 1; k >= 0; --k, v /= 10) c[at + k] = char16_t(u'0' + v % 10);
  };
  put(0, d.Y, 4);
  put(5, d.M, 2);
  put(8, d.D, 2);
  put(11, t.H, 2);
  put(14, t.M, 2);
  put(17, t.S, 2);
  c[4] = c[7] = u'-';
  c[10] = u' ';
  c[13] = c[16] = u':';
  return QString(reinterpret_cast<const QChar *>(c), 19);
}

// The text of a file; bCheckOnly: of its first TzkStringList::MaxBytes bytes.
QString loadText(const QString &sPath, bool bUtf8, bool bCheckOnly) {
  QFile f(sPath);
  if (!f.open(QIODevice::ReadOnly)) return {};
  if (!bCheckOnly) {
    // The whole text is decoded at once, so that the encoding is chosen on all of it.
    if (f.size() > TzkFITPosM::MaxTextBytes)
      throw Exception(QStringLiteral("Kan ej läsa filen %1: den är på %2 MB, mer än de %3 MB som en export får vara")
                          .arg(QDir::toNativeSeparators(sPath), QString::number((f.size() + (1 << 20) - 1) >> 20),
                               QString::number(TzkFITPosM::MaxTextBytes >> 20)));
    return zkFITPosText::Decode(f.readAll(), bUtf8);
  }
  const QByteArray bytes = f.read(TzkStringList::MaxBytes);
  return zkFITPosText::Decode(bytes, bUtf8, bytes.size() == TzkStringList::MaxBytes);
}

TzkTextLines loadLines(const QString &sPath, bool bUtf8, bool bCheckOnly) {
  return TzkTextLines(loadText(sPath, bUtf8, bCheckOnly));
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

using TFields = std::vector<QStringView>;
QStringView field(const TFields &f, int i) { return i >= 0 && size_t(i) < f.size() ? f[size_t(i)] : QStringView(); }
bool has(const TFields &f, int i) { return i >= 0 && size_t(i) < f.size(); }

// last when it holds s (null as s is null), else s newly made into last: equal texts of a read
// share one QString.
const QString &shared(QString &last, QStringView s) {
  if (last.isNull() != s.isNull() || last != s) last = s.toString();
  return last;
}

// "2021-03-14 06:05" is taken with seconds 00 (made in buf); false when the text then has not the
// full length.
bool fullDateTime(QStringView &s, QString &buf) {
  if (s.size() == 16) {
    buf.resize(0);
    buf += s;
    buf += QLatin1String(":00");
    s = buf;
  }
  return s.size() == 19;
}

// A date-time column: characters 1 to 10 are the date (shared with lastDate, the date of the
// collar's last fix), 12 to 19 the time (shared with lastTime, the time of the last fix read:
// collars of one export often report at the same times).
void setDateTime(TzkFITPos &pos, QString &lastDate, QString &lastTime, QStringView s) {
  pos.DateStamp = shared(lastDate, s.mid(0, 10));
  pos.TimeStamp = shared(lastTime, s.mid(11, 8));
}

}  // namespace

// A collar as the text readers know it: its id, and the date and the comment of its last fix,
// which the next fix shares when equal; Named: Names holds it; Widened: the date the dates' range
// was last widened with.
struct TzkFITPosM::TCollar {
  QString Id, Date, Comment, Widened;
  bool Named = false;
};

// One line's fields as views (into the line, or into Parts when quotes had to go), with scratch
// space, and the collars met so far: each id one QString for all its fixes.
struct TzkFITPosM::TRow {
  TFields F;
  QStringList Parts;
  // A line read again: its text within the quotes that wrapped it, or without its quotes.
  QString Line;
  QString Text;
  // The time and the computed time of the last fix read.
  QString Time, DateTime;
  // The collar of the fix being filled; null until a reader names one.
  TCollar *Current = nullptr;
  TCollar &Collar(QStringView sId);

private:
  struct THash {
    size_t operator()(std::u16string_view s) const { return qHash(QStringView(s.data(), qsizetype(s.size()))); }
  };
  std::unordered_map<std::u16string_view, std::unique_ptr<TCollar>, THash> FCollars;
  TCollar FNull;
  TCollar *FLast = nullptr;
};

TzkFITPosM::TCollar &TzkFITPosM::TRow::Collar(QStringView sId) {
  if (sId.isNull()) return *(Current = &FNull);
  if (FLast && QStringView(FLast->Id) == sId) return *(Current = FLast);
  const std::u16string_view key(sId.utf16(), size_t(sId.size()));
  auto it = FCollars.find(key);
  if (it == FCollars.end()) {
    auto c = std::make_unique<TCollar>();
    c->Id = sId.toString();
    // The key views the collar's own id, which never changes.
    const std::u16string_view own(QStringView(c->Id).utf16(), size_t(c->Id.size()));
    it = FCollars.emplace(own, std::move(c)).first;
  }
  return *(Current = FLast = it->second.get());
}

// ---- text helpers

namespace zkFITPosText {

QStringList Split(const QString &sLine, QChar cSep) {
  if (sLine.isEmpty()) return {};
  // Without quotes or blank holders a row is its fields between the separators.
  if (!sLine.contains(QLatin1Char('"')) && !sLine.contains(QLatin1Char('\'')) && !sLine.contains(kBlankHolder))
    return sLine.split(cSep);
  const QChar dq(QLatin1Char('"')), sq(QLatin1Char('\''));
  const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
  QStringList out;
  const qsizetype n = sLine.size();
  qsizetype i = 0;
  for (;;) {
    QString cur;
    qsizetype k = i;
    while (k < n && blank(sLine[k])) ++k;
    if (k < n && sLine[k] == dq) {
      // A field in double quotes: the separator and a doubled quote inside it are its own; what
      // follows the closing quote up to the separator is kept, blanks aside.
      i = k;
      cur = quotedText(sLine, i);
      QString tail;
      while (i < n && sLine[i] != cSep) tail += sLine[i++];
      cur += tail.trimmed();
    } else {
      while (i < n && sLine[i] != cSep) cur += sLine[i++];
      // Single quotes count only when they enclose the whole field.
      if (cur.size() >= 2 && cur.front() == sq && cur.back() == sq) cur = cur.mid(1, cur.size() - 2);
    }
    cur.replace(kBlankHolder, QLatin1Char(' '));
    out << cur;
    if (i >= n) break;
    ++i;  // the separator; one at the end leaves an empty last field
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
      qsizetype at = i;
      cur = quotedText(sLine, at);
      i = int(at);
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

double ToCoord(QStringView s) {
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
  QString t = s.trimmed().toString();
  t.replace(QLatin1Char(','), QLatin1Char('.'));
  bool ok = false;
  const double d = t.toDouble(&ok);
  return ok && std::isfinite(d) ? d : std::numeric_limits<double>::quiet_NaN();
}

double ToFloat(QStringView s) {
  const double d = ToCoord(s);
  return std::isnan(d) ? 0.0 : d;
}

int ToInt(QStringView s) {
  // Up to nine ASCII digits after an optional minus are read here, anything else by toInt.
  const qsizetype from = !s.isEmpty() && s[0] == QLatin1Char('-') ? 1 : 0;
  if (s.size() > from && s.size() - from <= 9) {
    int v = 0;
    qsizetype i = from;
    for (; i < s.size() && s[i] >= QLatin1Char('0') && s[i] <= QLatin1Char('9'); ++i) v = v * 10 + (s[i].unicode() - u'0');
    if (i == s.size()) return from ? -v : v;
  }
  bool ok = false;
  const int i = s.trimmed().toInt(&ok);
  return ok ? i : 0;
}

int RoundHalfEven(double d) {
  if (!std::isfinite(d) || std::fabs(d) > 2.0e9) return 0;
  // Rounding to nearest is the usual mode: switched only when another one is set.
  const int mode = std::fegetround();
  if (mode == FE_TONEAREST) return int(std::nearbyint(d));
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
  const TzkTextLines lines(sText);
  QStringList out;
  out.reserve(lines.size());
  for (qsizetype i = 0; i < lines.size(); ++i) out << lines[i].toString();
  return out;
}

QString CapName(const QString &sName) {
  // A character takes at most 3 UTF-8 bytes per UTF-16 unit: most names need no count.
  if (3 * sName.size() <= TzkFITPosM::MaxNameBytes) return sName;
  qsizetype bytes = 0, i = 0;
  while (i < sName.size()) {
    const char32_t c = sName[i].unicode();
    const bool pair = QChar::isHighSurrogate(c) && i + 1 < sName.size() && sName[i + 1].isLowSurrogate();
    const qsizetype n = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    if (bytes + n > TzkFITPosM::MaxNameBytes) return sName.left(i);
    bytes += n;
    i += pair ? 2 : 1;
  }
  return sName;
}

}  // namespace zkFITPosText

TzkTextLines::TzkTextLines(const QStringList &lst) {
  FLines.reserve(size_t(lst.size()));
  for (const QString &s : lst) FLines.emplace_back(s);
}

TzkTextLines::TzkTextLines(const QString &sText) : FText(sText) {
  // Lines end at LF, CR LF or CR; a last line without an end is a line. The next LF is searched
  // for once, and a CR only within the line it ends.
  const QStringView text(FText);
  const qsizetype n = text.size();
  qsizetype start = 0, lf = -1;
  while (start < n) {
    if (lf >= 0 && lf < start) lf = -1;
    if (lf < 0) {
      lf = text.indexOf(u'\n', start);
      if (lf < 0) lf = n;
    }
    const qsizetype cr = text.mid(start, lf - start).indexOf(u'\r');
    if (cr >= 0) {
      FLines.push_back(text.mid(start, cr));
      start += cr + 1;
      if (start == lf) ++start;  // CR LF
      continue;
    }
    FLines.push_back(text.mid(start, lf - start));
    start = lf + 1;
  }
}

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
  TYMD d;
  THMS t;
  if (readDate(QStringView(DateStamp).trimmed(), d) && readTime(TimeStamp, t))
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
  return Lines(loadText(sPath, bUtf8, true));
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
  FiSkippedRows = 0;
  FbWorkbookRefused = false;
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

bool TzkFITPosM::add(std::unique_ptr<TzkFITPos> pos, bool bRangeByTime, TCollar *pCollar) {
  if (pos->DateTimeString().isEmpty()) {
    ++FiSkippedNoTime;
    return false;
  }
  if (!std::isfinite(pos->Lat) || !std::isfinite(pos->Long) || !std::isfinite(pos->Point.X) ||
      !std::isfinite(pos->Point.Y)) {
    ++FiSkippedNoPosition;
    return false;
  }
  if (3 * pos->Id.size() > MaxNameBytes) pos->Id = CapName(pos->Id);
  if (FsName.isEmpty()) FsName = pos->Id;
  // A collar's id and a date it has already brought leave the names and the range as they are.
  if (!pCollar || !pCollar->Named || pCollar->Id != pos->Id) {
    // Ids are told apart as written ("abc" and "ABC" are two collars), sorted ignoring case.
    const auto at = std::lower_bound(FlstNames.begin(), FlstNames.end(), pos->Id, [](const QString &a, const QString &b) {
      const int c = a.compare(b, Qt::CaseInsensitive);
      return c != 0 ? c < 0 : a < b;
    });
    if (at == FlstNames.end() || *at != pos->Id) FlstNames.insert(at, pos->Id);
    if (pCollar) pCollar->Named = pCollar->Id == pos->Id;
  }
  const QString sDate = bRangeByTime ? pos->DateTimeString().left(10) : pos->DateStamp;
  if (!pCollar || sDate.isEmpty() || pCollar->Widened != sDate) {
    widen(sDate);
    if (pCollar) pCollar->Widened = sDate;
  }
  FItems.push_back(std::move(pos));
  FbSorted = false;
  return true;
}

int TzkFITPosM::finish(const QString &sSource) {
  if (!FItems.empty()) FsSource = sSource;
  if (FiSkippedNoTime > 0)
    FlstLog << CountText(FiSkippedNoTime, QStringLiteral("position"), QStringLiteral("positioner")) + QStringLiteral(" utan läsbar tid lästes inte in");
  if (FiSkippedNoPosition > 0)
    FlstLog << CountText(FiSkippedNoPosition, QStringLiteral("position"), QStringLiteral("positioner")) +
                 QStringLiteral(" utan läsbar position lästes inte in");
  if (FiSkippedRows > 0)
    FlstLog << CountText(FiSkippedRows, QStringLiteral("rad"), QStringLiteral("rader")) + QStringLiteral(" kunde inte läsas");
  return Count();
}

int TzkFITPosM::BuildCSV(const QString &sPath) {
  Clear();
  TzkTextLines lst = loadLines(sPath, false, FbCheckOnly);
  // A reader that reads the file again as UTF-8 gets it after the first text has gone (sHdr with it).
  const auto reload = [&](bool bUtf8) {
    lst = TzkTextLines(QString());
    return loadLines(sPath, bUtf8, FbCheckOnly);
  };
  QStringView sHdr;
  for (qsizetype i = 0; i < lst.size(); ++i)
    if (!lst[i].trimmed().isEmpty()) {
      sHdr = lst[i].trimmed();
      break;
    }
  const auto begins = [&sHdr](const char *h) { return sHdr.startsWith(QLatin1String(h), Qt::CaseInsensitive); };
  // The two files of a pair: the one given and its sibling, the objects read as UTF-8.
  const auto pair = [&](const QString &sFrom, const QString &sTo, bool bObjectsGiven) {
    const QString sSibling = siblingCandidate(sPath, sFrom, sTo);
    if (sSibling.isEmpty()) {
      // Without the word in its name the partner cannot be named: say which file is missing and why.
      const QString sWhich = bObjectsGiven ? QStringLiteral("positionsfilen") : QStringLiteral("objektfilen");
      MessageDlgLocalized(QStringLiteral("Hittar ej %1 till %2: filnamnet saknar \"%3\"")
                              .arg(sWhich, QDir::toNativeSeparators(sPath), sFrom),
                          mtError, {mbOK});
      return 0;
    }
    if (!QFileInfo(sSibling).isFile()) {
      MessageDlgLocalized(FormatMessage(QStringLiteral("Hittar ej filen %s"), {QDir::toNativeSeparators(sSibling)}), mtError, {mbOK});
      return 0;
    }
    const QString sObjects = bObjectsGiven ? sPath : sSibling;
    const QString sPositions = bObjectsGiven ? sSibling : sPath;
    lst = TzkTextLines(QString());
    const TzkTextLines lstPositions = loadLines(sPositions, false, FbCheckOnly);
    const TzkTextLines lstObjects = loadLines(sObjects, true, FbCheckOnly);
    return BuildCSVFIT(lstObjects, lstPositions);
  };
  if (begins("ObjectID;Name;IMEI;MSISDN")) return pair(QStringLiteral("Objects"), QStringLiteral("Positions"), true);
  if (begins("ObjectID;Timestamp;Lat;Lng")) return pair(QStringLiteral("Positions"), QStringLiteral("Objects"), false);
  if (begins("Name;Serial no;Event Date;Lat;Lng")) return BuildCSVFITGEO(lst);
  if (begins("Name,Serial no,Event Date (GMT),TTF,Lat,Lng")) return BuildCSVFITGEOComma(lst);
  if (begins("Name,Serial no,Event Date (GMT),TTF,Latitude,Longitude")) return BuildCSVFITGEOComma1(lst);
  if (begins("date;time;lat;lon;additional")) return BuildCSVTracker(lst, QFileInfo(sPath).completeBaseName());
  if (begins("\"Device\"")) return BuildCSVFin(lst);
  if (sHdr.toString().toUpper().contains(QLatin1String("TELESPORNR"))) return BuildCSVTelespor(reload(true));
  if (begins("\"GPS_main_ID\";\"Collar_ID\";\"Object_ID\";")) return BuildCSVVarneli(lst);
  if (begins("Object_ID,Collar_ID,PubName")) return BuildCSVVarneli1(lst);
  if (begins("EventId") || sHdr.mid(1).startsWith(QLatin1String("EventId"), Qt::CaseInsensitive))
    return BuildTannak(reload(true));
  if (sHdr.contains(QLatin1String("myData.Latitude"), Qt::CaseInsensitive) &&
      sHdr.contains(QLatin1String("myData.Longitude"), Qt::CaseInsensitive))
    return BuildFindMy(reload(true));
  return BuildGeneric(lst, QFileInfo(sPath).completeBaseName());
}

int TzkFITPosM::BuildGeneric(const TzkTextLines &lstRow, const QString &sId) {
  Clear();
  FsName = sId;
  FlstNames << sId;
  for (qsizetype i = 1; i < lstRow.size(); ++i) {
    const QStringList f = SplitCommaText(lstRow[i].toString());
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

namespace {

// The fields of a line as Split makes them: views into the line, or into parts when quotes or
// blank holders must go.
void splitFields(QStringView line, char16_t cSep, std::vector<QStringView> &out, QStringList &parts) {
  out.clear();
  if (line.isEmpty()) return;
  const char16_t *p = line.utf16();
  const qsizetype n = line.size();
  qsizetype from = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = p[i];
    if (c == cSep) {
      out.emplace_back(p + from, i - from);
      from = i + 1;
    } else if (c == u'"' || c == u'\'' || c == kBlankHolder.unicode()) {
      parts = Split(line.toString(), QChar(cSep));
      out.assign(parts.cbegin(), parts.cend());
      return;
    }
  }
  out.emplace_back(p + from, n - from);
}

}  // namespace

int TzkFITPosM::readRows(const TzkTextLines &lstRow, QChar cSep, int iOptions, const QString &sSource,
                         const TRowReader &fill) {
  TRow row;
  FItems.reserve(FItems.size() + size_t(std::max<qsizetype>(lstRow.size() - 1, 0)));
  for (qsizetype i = 1; i < lstRow.size(); ++i) {
    QStringView line = lstRow[i];
    splitFields(line, cSep.unicode(), row.F, row.Parts);
    if ((iOptions & rowQuotedLines) && line.contains(QLatin1Char('"'))) {
      if (line.count(QLatin1Char('"')) % 2 != 0) {
        // Quotes that do not pair enclose nothing: the line is read without them.
        row.Line = line.toString();
        row.Line.remove(QLatin1Char('"'));
        splitFields(row.Line, cSep.unicode(), row.F, row.Parts);
      } else if (row.F.size() == 1 && row.F[0].contains(cSep)) {
        // The whole line in quotes: its fields are those within them.
        row.Line = row.F[0].toString();
        splitFields(row.Line, cSep.unicode(), row.F, row.Parts);
      }
    }
    if (iOptions & rowTrim)
      for (QStringView &s : row.F) s = s.trimmed();
    row.Current = nullptr;
    auto pos = std::make_unique<TzkFITPos>();
    if (!fill(row, *pos)) {
      // A line of only blanks, separators and quotes is no row; any other is told.
      if (!std::all_of(line.begin(), line.end(), [cSep](QChar c) { return c.isSpace() || c == cSep || c == QLatin1Char('"'); }))
        ++FiSkippedRows;
      continue;
    }
    // Fixes of one time (collars that report together) share its text.
    const QString &sTime = pos->DateTimeString();
    if (!sTime.isEmpty() && sTime == row.DateTime)
      pos->FsDateTimeString = row.DateTime;
    else
      row.DateTime = sTime;
    add(std::move(pos), false, row.Current);
  }
  return finish(sSource);
}

int TzkFITPosM::BuildCSVFIT(const TzkTextLines &lstObjects, const TzkTextLines &lstPositions) {
  Clear();
  QString sLastObject;
  TCollar *object = nullptr;
  return readRows(lstPositions, QLatin1Char(';'), rowTrim, QStringLiteral("Followit (Object Positions)"),
                  [&](TRow &r, TzkFITPos &pos) {
    const TFields &f = r.F;
    if (f.size() <= 3) return false;
    QStringView sDateTime = f[1];
    if (!fullDateTime(sDateTime, r.Text)) return false;
    if (!object || f[0] != sLastObject) {
      sLastObject = f[0].toString();
      QStringView sId = f[0];
      // The object's line: its id and then the separator, so that id 12 never takes 123's name.
      const QString sKey = sLastObject + QLatin1Char(';');
      for (qsizetype k = 1; k < lstObjects.size(); ++k) {
        if (!lstObjects[k].startsWith(sKey)) continue;
        const QStringView rest = lstObjects[k].mid(sKey.size()).trimmed();
        const qsizetype p = rest.indexOf(QLatin1Char(';'));
        if (p >= 0 && !rest.left(p).trimmed().isEmpty()) sId = rest.left(p).trimmed();
        break;
      }
      object = &r.Collar(sId);
    }
    r.Current = object;
    setDateTime(pos, object->Date, r.Time, sDateTime);
    pos.Lat = ToCoord(f[2]);
    pos.Long = ToCoord(f[3]);
    pos.Sat = ToInt(field(f, 4));
    pos.Temp = ToInt(field(f, 6));
    pos.Alt = ToInt(field(f, 7));
    pos.HDOP = ToInt(field(f, 10));
    pos.Id = object->Id;
    return true;
  });
}

struct TzkFITPosM::TGeoCols {
  int Lat, Long, Temp, Alt, HDOP, TTF, Sats, Battery, Speed, Bearing;
};

int TzkFITPosM::buildGeo(const TzkTextLines &lstRow, QChar cSep, int iMinFields, const TGeoCols &c) {
  Clear();
  return readRows(lstRow, cSep, rowPlain, QStringLiteral("Followit geo"), [&](TRow &r, TzkFITPos &pos) {
    const TFields &f = r.F;
    if (f.size() <= size_t(iMinFields)) return false;
    if (f[0].isEmpty() && f[1].isEmpty()) return false;
    if (f[2].size() <= 15 || field(f, c.Lat).isEmpty() || field(f, c.Long).isEmpty()) return false;
    // A named collar has its serial number at the head of the comment; else the serial number is its id.
    const bool bNamed = !f[0].isEmpty();
    TCollar &col = r.Collar(bNamed ? f[0] : f[1]);
    setDateTime(pos, col.Date, r.Time, f[2]);
    pos.Lat = ToCoord(f[size_t(c.Lat)]);
    pos.Long = ToCoord(f[size_t(c.Long)]);
    pos.Id = col.Id;
    pos.Temp = has(f, c.Temp) ? ToInt(f[size_t(c.Temp)]) : 0;
    pos.Alt = has(f, c.Alt) ? ToInt(f[size_t(c.Alt)]) : 0;
    if (has(f, c.HDOP)) pos.HDOP = RoundHalfEven(ToFloat(f[size_t(c.HDOP)]));
    // The comment gets " name=value" for each extra value; a collar's fixes share equal comments.
    struct TExtra {
      int Col;
      std::u16string_view Name;
      bool SkipZero;
    };
    const TExtra extras[] = {{pos.HDOP > 0 ? c.HDOP : -1, u"HDOP", false}, {c.TTF, u"TTF", false},
                             {c.Sats, u"Sats", false},  {c.Battery, u"Battery", false},
                             {c.Speed, u"Speed", true}, {c.Bearing, u"Bearing", true}};
    QVarLengthArray<char16_t, 256> text;
    if (bNamed) text.append(f[1].utf16(), f[1].size());
    for (const TExtra &e : extras) {
      if (!has(f, e.Col)) continue;
      const QStringView v = f[size_t(e.Col)];
      if (v.isEmpty() || (e.SkipZero && v == QLatin1String("0"))) continue;
      text.append(u' ');
      text.append(e.Name.data(), qsizetype(e.Name.size()));
      text.append(u'=');
      text.append(v.utf16(), v.size());
    }
    if (!text.isEmpty())
      pos.Kommentar = shared(col.Comment, QStringView(text.constData(), text.size()));
    else if (bNamed)
      pos.Kommentar = f[1].toString();
    return true;
  });
}

int TzkFITPosM::BuildCSVFITGEO(const TzkTextLines &lstRow) {
  return buildGeo(lstRow, QLatin1Char(';'), 4, {3, 4, 10, 7, 8, 5, 6, 9, 11, 12});
}

int TzkFITPosM::BuildCSVFITGEOComma(const TzkTextLines &lstRow) {
  return buildGeo(lstRow, QLatin1Char(','), 5, {4, 5, 11, 8, 9, 3, 7, 10, 12, 13});
}

int TzkFITPosM::BuildCSVFITGEOComma1(const TzkTextLines &lstRow) {
  return buildGeo(lstRow, QLatin1Char(','), 5, {4, 5, 10, 6, 9, 3, 7, -1, -1, -1});
}

int TzkFITPosM::BuildCSVTracker(const TzkTextLines &lstRow, const QString &sId) {
  Clear();
  return readRows(lstRow, QLatin1Char(';'), rowPlain, QStringLiteral("Tracker"), [&](TRow &r, TzkFITPos &pos) {
    const TFields &f = r.F;
    if (f.size() <= 3 || f[2].isEmpty() || f[3].isEmpty()) return false;
    TCollar &col = r.Collar(sId);
    pos.DateStamp = shared(col.Date, f[0]);
    pos.TimeStamp = shared(r.Time, f[1]);
    pos.Lat = ToCoord(f[2]);
    pos.Long = ToCoord(f[3]);
    pos.Id = sId;
    return true;
  });
}

int TzkFITPosM::BuildCSVFin(const TzkTextLines &lstRow) {
  Clear();
  return readRows(lstRow, QLatin1Char(';'), rowPlain, QStringLiteral("Ultrapoint"), [](TRow &r, TzkFITPos &pos) {
    const TFields &f = r.F;
    if (f.size() <= 3) return false;
    QStringView sDateTime = f[1];
    if (!fullDateTime(sDateTime, r.Text)) return false;
    TCollar &col = r.Collar(f[0]);
    setDateTime(pos, col.Date, r.Time, sDateTime);
    pos.Lat = ToCoord(f[2]);
    pos.Long = ToCoord(f[3]);
    pos.Id = col.Id;
    return true;
  });
}

struct TzkFITPosM::TFixCols {
  int MinFields, Id, DateTime, Lat, Long;
  bool GridRT90;
  int Alt, HDOP, Sat, Temp;
};

int TzkFITPosM::buildFixed(const TzkTextLines &lstRow, QChar cSep, const TFixCols &c, const QString &sSource) {
  Clear();
  if (c.GridRT90) FiEPSG = 2400;
  return readRows(lstRow, cSep, rowPlain, sSource, [&c](TRow &r, TzkFITPos &pos) {
    const TFields &f = r.F;
    const auto at = [&f](int i) { return f[size_t(i)]; };
    if (f.size() <= size_t(c.MinFields) || at(c.Id).isEmpty() || at(c.DateTime).size() <= 15 || at(c.Lat).isEmpty() ||
        at(c.Long).isEmpty())
      return false;
    TCollar &col = r.Collar(at(c.Id));
    setDateTime(pos, col.Date, r.Time, at(c.DateTime));
    if (c.GridRT90) {
      pos.Point = GisPoint(ToCoord(at(c.Long)), ToCoord(at(c.Lat)));
    } else {
      pos.Lat = ToCoord(at(c.Lat));
      pos.Long = ToCoord(at(c.Long));
    }
    for (const auto &[col, value] : {std::pair{c.Alt, &pos.Alt}, {c.HDOP, &pos.HDOP}, {c.Sat, &pos.Sat}, {c.Temp, &pos.Temp}})
      if (col >= 0) *value = ToInt(at(col));
    pos.Id = col.Id;
    return true;
  });
}

int TzkFITPosM::BuildCSVTelespor(const TzkTextLines &lstRow) {
  return buildFixed(lstRow, QLatin1Char(';'), {14, 3, 10, 9, 8, false, -1, -1, -1, 14}, QStringLiteral("Telespor"));
}

int TzkFITPosM::BuildCSVVarneli(const TzkTextLines &lstRow) {
  // Grid coordinates: the northing in column 9, the easting in column 10.
  return buildFixed(lstRow, QLatin1Char(';'), {20, 3, 4, 9, 10, true, 11, 12, 13, 18}, QStringLiteral("Varneli"));
}

int TzkFITPosM::BuildCSVVarneli1(const TzkTextLines &lstRow) {
  return buildFixed(lstRow, QLatin1Char(','), {9, 1, 3, 6, 5, false, -1, 7, 9, -1}, QStringLiteral("Varneli"));
}

int TzkFITPosM::BuildTannak(const TzkTextLines &lstRow) {
  Clear();
  return readRows(lstRow, QLatin1Char(';'), rowQuotedLines, QStringLiteral("Tannak"), [](TRow &r, TzkFITPos &pos) {
    const TFields &f = r.F;
    if (f.size() <= 4 || f[1].isEmpty()) return false;
    TCollar &col = r.Collar(f[1].trimmed());
    pos.DateStamp = shared(col.Date, f[4].mid(0, 11).trimmed());
    pos.TimeStamp = shared(r.Time, f[4].mid(11, 9).trimmed());
    pos.Lat = ToCoord(f[3]);
    pos.Long = ToCoord(f[2]);
    pos.Id = col.Id;
    pos.Kommentar = QStringLiteral("EventId=") + f[0].trimmed().toString();
    return true;
  });
}

int TzkFITPosM::BuildFindMy(const TzkTextLines &lstRow) {
  Clear();
  return readRows(lstRow, QLatin1Char(','), rowQuotedLines | rowTrim, QStringLiteral("FindMy"), [](TRow &r, TzkFITPos &pos) {
    const TFields &f = r.F;
    if (f.size() <= 4 || f[1].isEmpty()) return false;
    const QDateTime when = QDateTime::fromString(f[4].toString(), Qt::ISODateWithMs);
    if (!when.isValid())
      throw zkDateTime::EConvertError(QStringLiteral("'%1' är inte en giltig tidpunkt").arg(f[4]));
    const QDateTime utc = when.toUTC();
    const QString sWhen = zkDateTime::TimeAsString(zkDateTime::FromQt(utc.date(), utc.time()));
    pos.DateStamp = sWhen.mid(0, 10);
    pos.TimeStamp = sWhen.mid(11, 10);
    pos.Lat = ToCoord(f[2]);
    pos.Long = ToCoord(f[3]);
    pos.Id = r.Collar(f[0]).Id;
    pos.Kommentar = QStringLiteral("StxId=") + f[1].toString();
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
      // A dBase date field gives the date itself, a text field its text.
      const QVariant date = shp->GetField(QStringLiteral("Date_"));
      pos->DateStamp = date.typeId() == QMetaType::QDate || date.typeId() == QMetaType::QDateTime
                           ? date.toDate().toString(QStringLiteral("yyyy-MM-dd"))
                           : date.toString().replace(QLatin1Char('/'), QLatin1Char('-'));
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

bool TzkFITPosM::Save(const QString &sPath, bool bLocal2GMT, QString *psError) {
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
  if (!QDir().mkpath(fi.path())) {
    const QString sWhy = QStringLiteral("Kunde ej skapa mappen %1").arg(QDir::toNativeSeparators(fi.path()));
    if (psError) *psError = sWhy;
    else MessageDlgLocalized(sWhy, mtWarning, {mbOK});
    return false;
  }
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
  } catch (const std::exception &e) {
    if (psError) *psError = ExceptionMessage(e);
    else MessageDlgLocalized(ExceptionMessage(e), mtWarning, {mbOK});
    return false;
  }
  if (FbAdd2DB) {
    try {
      zkHook(zkFITPosHooks().Add2DB, "Add2DB")(sOut);
    } catch (const std::exception &e) {
      // The file is on disk whatever the position database says: a caller that takes the reason
      // is told that the file was written.
      if (!psError) {
        MessageDlgLocalized(ExceptionMessage(e), mtWarning, {mbOK});
        return false;
      }
      *psError = QStringLiteral("%1 sparad men kunde ej läggas i positionsdatabasen: %2")
                     .arg(QDir::toNativeSeparators(sOut), ExceptionMessage(e));
    }
  }
  return true;
}
