/*
 * Finds the season a date falls in, from calendars kept per sameby and stored as XML. A collection
 * owns calendars, a calendar its years, a year its seasons, and a season one period of two dates.
 * Year -1 marks the normal year, whose dates carry relative years such as -1 and 0 and which
 * answers for dates no specific year covers. UpDate derives start dates and years from the stop
 * dates, so it must run after loading, copying or changing dates and before a check or lookup.
 * Pointers handed out stay owned by their container and die with it.
 */
#include "plan/zkMinaAr.h"

#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "core/zkHooks.h"
#include "core/zkLanguage.h"
#include "core/zkROI.h"
#include "plan/zkPlanHooks.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkSameByar.h"
#include "platform/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <climits>
#include <optional>

// The parts of a calendar file the reader keeps: elements with their own text.
struct TzkXmlElement {
  QString Name;
  // The element's own text in one string; the text of child elements stays with them.
  QString Text;
  std::vector<std::unique_ptr<TzkXmlElement>> Children;

  // The first child of this name, A to Z folded; null when none.
  const TzkXmlElement *Child(const QString &sName) const {
    for (const auto &c : Children)
      if (zkSameTextAscii(c->Name, sName)) return c.get();
    return nullptr;
  }
  QString ChildText(const QString &sName) const {
    const TzkXmlElement *c = Child(sName);
    return c ? c->Text : QString();
  }
  // A missing child and a non-numeric one both give iDefault, so callers pass a value outside the
  // valid range to tell them apart: -2 for a year, where -1 is valid.
  int ChildInt(const QString &sName, int iDefault) const {
    bool ok = false;
    const int v = ChildText(sName).trimmed().toInt(&ok);
    return ok ? v : iDefault;
  }
};

namespace {

// Not a whole tag: the caller's suffix completes it, as in TzkMittDatumStart.
const QString kTagMittDatum = QStringLiteral("TzkMittDatum");

// The season names; the table's rows never change.
const TzkArstider &seasonTable() {
  static const TzkArstider table;
  return table;
}

// Gregorian rule on the low 16 bits of the year, as the stored calendars were computed with.
bool isLeapYear(int iAr) {
  // The mask makes -1 into 65535, no leap year. Year 0 counts as one, which gives February 29 days
  // in a normal year's relative year 0.
  const unsigned y = unsigned(iAr) & 0xFFFFu;
  return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}

// Compares addresses, not contents; -1 when the item is not in the list or is null.
template <typename T>
int indexOf(const std::vector<std::unique_ptr<T>> &items, const T *item) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].get() == item) return int(i);
  return -1;
}

void writeInt(QXmlStreamWriter &w, const QString &sName, int iValue) { w.writeTextElement(sName, QString::number(iValue)); }

// A calendar file read whole, so that a malformed file changes nothing. Documents that declare a
// DTD or refer to entities are refused: the file may come from a backup or another machine.
struct TzkXmlDocument {
  // The names of the top-level nodes in order ("xml" for the declaration).
  QStringList TopLevel;
  std::unique_ptr<TzkXmlElement> Root;
  // Position of the root in TopLevel. Load accepts 1 alone, which means the root directly follows
  // the declaration.
  int RootIndex = -1;
};

constexpr size_t kMaxXmlDepth = 64;

// Builds the element tree with a stack of open elements. Throws when the file can't be opened, is
// malformed or is refused, so a caller never sees half a document.
TzkXmlDocument readDocument(const QString &sPath) {
  QFile f(sPath);
  if (!f.open(QIODevice::ReadOnly))
    throw Exception(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(sPath), f.errorString()));
  QXmlStreamReader reader(&f);
  TzkXmlDocument doc;
  // Plain pointers into the tree. They stay valid while the child lists grow, because each element
  // is held by its own unique_ptr.
  std::vector<TzkXmlElement *> stack;
  // Throws on every call, so the code after a call is not reached.
  auto refuse = [&](const QString &sWhy) {
    throw Exception(QStringLiteral("%1 (line %2): %3").arg(QDir::toNativeSeparators(sPath), QString::number(reader.lineNumber()), sWhy));
  };
  while (!reader.atEnd()) {
    switch (reader.readNext()) {
    case QXmlStreamReader::StartDocument:
      // The reader reports a start of document even for a file without a declaration; the version
      // is empty then and the root gets index 0.
      if (!reader.documentVersion().isEmpty()) doc.TopLevel << QStringLiteral("xml");
      break;
    case QXmlStreamReader::DTD:
      refuse(QStringLiteral("DTD is not allowed in a season calendar"));
      break;
    case QXmlStreamReader::EntityReference:
      refuse(QStringLiteral("entity references are not allowed in a season calendar"));
      break;
    case QXmlStreamReader::Comment:
      // Counted because it shifts the root: a comment between declaration and root gives RootIndex
      // 2, and Load ignores such a file.
      if (stack.empty()) doc.TopLevel << QStringLiteral("#comment");
      break;
    case QXmlStreamReader::ProcessingInstruction:
      if (stack.empty()) doc.TopLevel << reader.processingInstructionTarget().toString();
      break;
    case QXmlStreamReader::StartElement: {
      // A calendar is six levels deep; a deeper file is not one, and its tree could not even be
      // freed without running out of stack.
      if (stack.size() >= kMaxXmlDepth) refuse(QStringLiteral("elements nested too deeply for a season calendar"));
      auto el = std::make_unique<TzkXmlElement>();
      el->Name = reader.name().toString();
      // Taken before el is moved into the tree, where it would be null.
      TzkXmlElement *p = el.get();
      if (stack.empty()) {
        // The index must be read before the name is appended.
        doc.RootIndex = int(doc.TopLevel.size());
        doc.TopLevel << el->Name;
        doc.Root = std::move(el);
      } else {
        stack.back()->Children.push_back(std::move(el));
      }
      stack.push_back(p);
      break;
    }
    case QXmlStreamReader::EndElement:
      stack.pop_back();
      break;
    case QXmlStreamReader::Characters:
      // Appended, since the reader may deliver one text in several pieces. Whitespace alone, such
      // as the indentation Save writes, is dropped.
      if (!stack.empty() && !reader.isWhitespace()) stack.back()->Text += reader.text();
      break;
    default:
      break;
    }
  }
  // The loop also ends on a parse error, so the error has to be asked for here before the tree is
  // handed out.
  if (reader.hasError()) refuse(reader.errorString());
  return doc;
}

}  // namespace

// --- TzkMittDatum ------------------------------------------------------------------------------------

TzkMittDatum &TzkMittDatum::Assign(const TzkMittDatum &Src) {
  FiAr = Src.FiAr;
  FiManad = Src.FiManad;
  FiDag = Src.FiDag;
  return *this;
}

// -1 means not set for month and day; as a year it is also the mark of the normal year.
void TzkMittDatum::ReSet() { FiAr = FiManad = FiDag = -1; }

// An unset or invalid month counts as 30 days. February has 28 when the year is -1, else the leap
// rule decides: 29 for 2024, 28 for 2023.
int TzkMittDatum::ManadsDagar() const {
  switch (FiManad) {
  case 1: case 3: case 5: case 7: case 8: case 10: case 12:
    return 31;
  case 2:
    return FiAr != -1 && isLeapYear(FiAr) ? 29 : 28;
  default:
    return 30;
  }
}

// Lowers a day past the month's end, 31 April to 30 April. A day below 1 stays as it is.
void TzkMittDatum::FixDate() { FiDag = std::min(FiDag, ManadsDagar()); }

// Changes the object: the day is clamped before the conversion. The result is 0 for no date, which
// covers relative years -1 and 0 as well as an unset month or day.
TDateTime TzkMittDatum::AsDate() {
  FixDate();
  if (FiAr < 1 || FiAr > 9999) return 0;
  const QDate d(FiAr, FiManad, FiDag);
  return d.isValid() ? zkDateTime::FromQt(d, QTime(0, 0)) : 0;
}

// The month must be stored first, as ManadsDagar reads it. The year is left alone even from 31
// December to 1 January; TzkMittAr::UpDate moves it. With year 2024, 28 February gives 29
// February; with 2023, 1 March.
void TzkMittDatum::SetDayAfter(int iMan, int iDag) {
  FiManad = iMan;
  FiDag = iDag + 1;
  if (FiDag > ManadsDagar()) {
    FiManad = FiManad >= 12 ? 1 : FiManad + 1;
    FiDag = 1;
  }
}

// The mirror of SetDayAfter: 1 March becomes the last of February by the year held, and 1 January
// becomes 31 December with the year unchanged.
void TzkMittDatum::SetDayBefore(int iMan, int iDag) {
  FiManad = iMan;
  FiDag = iDag - 1;
  if (FiDag < 1) {
    FiManad = FiManad <= 1 ? 12 : FiManad - 1;
    FiDag = ManadsDagar();
  }
}

// Returns the text for the user, empty when month and day are valid. The month goes first because
// the day's limit depends on it; the year is not judged.
QString TzkMittDatum::Check(const QString &sName) const {
  if (FiManad < 1 || FiManad > 12) return QStringLiteral("Ogiltig ") + sName + QStringLiteral(" månad");
  if (FiDag < 1 || FiDag > ManadsDagar()) return QStringLiteral("Ogiltig ") + sName + QStringLiteral(" dag");
  return {};
}

void TzkMittDatum::XMLSaveTo(QXmlStreamWriter &w, const QString &sTag) const {
  w.writeStartElement(kTagMittDatum + sTag);
  writeInt(w, QStringLiteral("Ar"), FiAr);
  writeInt(w, QStringLiteral("Manad"), FiManad);
  writeInt(w, QStringLiteral("Dag"), FiDag);
  w.writeEndElement();
}

void TzkMittDatum::XMLLoadFrom(const TzkXmlElement &node, const QString &sTag) {
  // A missing element or value thus leaves -1 instead of an old date.
  ReSet();
  const TzkXmlElement *el = node.Child(kTagMittDatum + sTag);
  if (!el) return;
  // Accepts -1 and the relative year 0 besides real years. Month and day below have no upper limit
  // here; Check reports those out of range.
  if (const int a = el->ChildInt(QStringLiteral("Ar"), -2); a >= -1) FiAr = a;
  if (const int m = el->ChildInt(QStringLiteral("Manad"), 0); m > 0) FiManad = m;
  if (const int d = el->ChildInt(QStringLiteral("Dag"), 0); d > 0) FiDag = d;
}

// --- TzkMinPeriod ------------------------------------------------------------------------------------

TzkMinPeriod &TzkMinPeriod::Assign(const TzkMinPeriod &Src) {
  FiAr = Src.FiAr;
  FStart.Assign(Src.FStart);
  FStopp.Assign(Src.FStopp);
  return *this;
}

void TzkMinPeriod::ReSet() {
  FiAr = -1;
  FStart.ReSet();
  FStopp.ReSet();
}

// Reports the start's fault before the stop's, one at a time.
QString TzkMinPeriod::Check() const {
  const QString s = FStart.Check(QStringLiteral("Fr o m"));
  return s.isEmpty() ? FStopp.Check(QStringLiteral("T o m")) : s;
}

TDateTime TzkMinPeriod::StartAsDate() { return FStart.AsDate(); }

TDateTime TzkMinPeriod::StoppAsDate() {
  // Has to come before the fields are read below, as it clamps the stop day to the month.
  const TDateTime d = FStopp.AsDate();
  if (d == 0) return 0;
  // The last millisecond of the day, so that the whole stop day belongs to the period.
  return zkDateTime::FromQt(QDate(FStopp.Ar(), FStopp.Manad(), FStopp.Dag()), QTime(23, 59, 59, 999));
}

// Compares month * 100 + day. When the stop month is less than the start month, months past the
// new year count from 13: for 11 December to 28 February, 5 January becomes 1305 and lies between
// 1211 and 1428, while 1 March becomes 1501 and lies outside.
bool TzkMinPeriod::Within(int iMonth, int iDay) const {
  const int s = FStart.Manad();
  int e = FStopp.Manad();
  if (e < s) {
    e += 12;
    if (iMonth < s) iMonth += 12;
  }
  const int v = iMonth * 100 + iDay;
  return s * 100 + FStart.Dag() <= v && v <= e * 100 + FStopp.Dag();
}

bool TzkMinPeriod::Within(int iYear, int iMonth, int iDay) const {
  // Years up to 2 are relative or unset and can't be compared with a calendar year; then month and
  // day decide. Real years compare as numbers, 5 January 2024 as 20240105.
  if (iYear > 2 && FStart.Ar() > 2 && FStopp.Ar() > 2) {
    const qint64 v = qint64(iYear) * 10000 + iMonth * 100 + iDay;
    return qint64(FStart.Ar()) * 10000 + FStart.Manad() * 100 + FStart.Dag() <= v &&
           v <= qint64(FStopp.Ar()) * 10000 + FStopp.Manad() * 100 + FStopp.Dag();
  }
  return Within(iMonth, iDay);
}

void TzkMinPeriod::XMLSaveTo(QXmlStreamWriter &w) const {
  writeInt(w, QStringLiteral("Ar"), FiAr);
  FStart.XMLSaveTo(w, QStringLiteral("Start"));
  FStopp.XMLSaveTo(w, QStringLiteral("Stopp"));
}

void TzkMinPeriod::XMLLoadFrom(const TzkXmlElement &node) {
  ReSet();
  if (const int a = node.ChildInt(QStringLiteral("Ar"), -2); a >= -1) FiAr = a;
  FStart.XMLLoadFrom(node, QStringLiteral("Start"));
  FStopp.XMLLoadFrom(node, QStringLiteral("Stopp"));
}

// --- TzkMinArstid ------------------------------------------------------------------------------------

TzkMinArstid &TzkMinArstid::Assign(const TzkMinArstid &Src) {
  // The link to the owning year is not copied: the target stays a season of its own year.
  FbActive = Src.FbActive;
  FArsTid = Src.FArsTid;
  FsArsTidNamn = Src.FsArsTidNamn;
  FPeriod.Assign(Src.FPeriod);
  return *this;
}

// An inactive season passes whatever its dates are, since UpDate leaves its days alone and lookups
// skip it.
QString TzkMinArstid::Check() const { return FbActive ? FPeriod.Check() : QString(); }

// Gives the start alone, as the stop follows from the next season. A month outside 1 to 12 is
// shown as its number, because the locale has no name for it.
QString TzkMinArstid::Format4Cell() const {
  if (!FbActive) return QStringLiteral("Används ej");
  const int m = FPeriod.Start().Manad();
  const QString month = (m >= 1 && m <= 12) ? zkLanguageLocale().monthName(m, QLocale::ShortFormat) : QString::number(m);
  return QStringLiteral("%1 %2 ->").arg(month).arg(FPeriod.Start().Dag());
}

void TzkMinArstid::XMLSaveTo(QXmlStreamWriter &w) const {
  w.writeStartElement(QStringLiteral("TzkMinArstid"));
  w.writeTextElement(QStringLiteral("Aktiv"), FbActive ? QStringLiteral("True") : QStringLiteral("False"));
  writeInt(w, QStringLiteral("Arstid"), int(FArsTid));
  // Written for readers of the file; loading takes the name from the season table.
  w.writeTextElement(QStringLiteral("ArstidNamn"), FsArsTidNamn);
  FPeriod.XMLSaveTo(w);
  w.writeEndElement();
}

void TzkMinArstid::XMLLoadFrom(const TzkXmlElement &node) {
  // A number outside the range is drawn to its nearer end, so the cast below gives a season
  // between atForVinter and atHost.
  const int a = std::clamp(node.ChildInt(QStringLiteral("Arstid"), -1), int(atForVinter), int(atHost));
  FArsTid = TArsTid(a);
  FsArsTidNamn = seasonTable().ArstidNamn(FArsTid);
  FbActive = zkSameTextAscii(node.ChildText(QStringLiteral("Aktiv")), QStringLiteral("True"));
  FPeriod.XMLLoadFrom(node);
}

// --- TzkMittAr ---------------------------------------------------------------------------------------

TzkMittAr::TzkMittAr(int iAr) { SetAr(iAr); }

// Puts one and the same year on every date, also where a season crosses the new year. Call UpDate
// afterwards to get the real or relative years back.
void TzkMittAr::SetAr(int Value) {
  auto setPeriod = [Value](TzkMinPeriod &p) {
    p.SetAr(Value);
    p.Start().SetAr(Value);
    p.Stopp().SetAr(Value);
  };
  setPeriod(FPeriod);
  for (auto &at : FItems) setPeriod(at->FPeriod);
}

int TzkMittAr::IndexOf(const TzkMinArstid *at) const { return indexOf(FItems, at); }

// Takes ownership and sets the back link that MenuItems follows from a season to its year. The
// pointer stays valid when the list grows.
TzkMinArstid *TzkMittAr::Add(std::unique_ptr<TzkMinArstid> at) {
  at->FMittAr = this;
  FItems.push_back(std::move(at));
  return FItems.back().get();
}

// Src must be another object, since the own seasons are dropped before the copy. SetAr at the end
// levels all years, so UpDate has to follow.
void TzkMittAr::Assign(const TzkMittAr &Src, bool bKeepAr) {
  // Read first, because copying the period below overwrites the year.
  const int iOwn = Ar();
  FItems.clear();
  FPeriod.Assign(Src.FPeriod);
  for (const auto &at : Src.FItems) Add(std::make_unique<TzkMinArstid>())->Assign(*at);
  SetAr(bKeepAr ? iOwn : Src.Ar());
}

int TzkMittAr::CountActive() const {
  return int(std::count_if(FItems.begin(), FItems.end(), [](const auto &at) { return at->Active(); }));
}

// First in list order, which UpDate takes as the order in time; null when no season is active.
TzkMinArstid *TzkMittAr::FirstActive() const {
  for (const auto &at : FItems)
    if (at->Active()) return at.get();
  return nullptr;
}

TzkMinArstid *TzkMittAr::LastActive() const {
  for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
    if ((*it)->Active()) return it->get();
  return nullptr;
}

TzkMinArstid *TzkMittAr::Next(const TzkMinArstid *at) const {
  const int i = IndexOf(at);
  // Without this an unknown season would start the search at index 0 and get the first active one.
  if (i < 0) return nullptr;
  for (int j = i + 1; j < Count(); ++j)
    if (FItems[size_t(j)]->Active()) return FItems[size_t(j)].get();
  return nullptr;
}

TzkMinArstid *TzkMittAr::Prev(const TzkMinArstid *at) const {
  // An unknown season starts at -2, so the loop does not run and the result is null.
  for (int j = IndexOf(at) - 1; j >= 0; --j)
    if (FItems[size_t(j)]->Active()) return FItems[size_t(j)].get();
  return nullptr;
}

TzkMinArstid *TzkMittAr::DateTime2Arstid(TDateTime dt) const {
  const QDate d = zkDateTime::ToQt(dt).date();
  for (const auto &at : FItems)
    // By the whole date: in a specific year a season's days of the month may recur in another
    // season a year apart (Vinter from December before, Förvinter to the year's end). The normal
    // year's relative years make this the test by month and day.
    if (at->Active() && at->Period().Within(d.year(), d.month(), d.day())) return at.get();
  return nullptr;
}

// Chains the active seasons in list order: each starts the day after the one before stops.
// ArstidPrevInitial is the last season of the preceding year, already updated, or null. Without it
// the first active season keeps its own start day and month.
void TzkMittAr::UpDate(const TzkMinArstid *ArstidPrevInitial) {
  // Must be read before ReSet, which sets the year to -1.
  const int Y = Ar();
  FPeriod.ReSet();
  SetAr(Y);
  const TzkMinArstid *prev = ArstidPrevInitial;
  // The year reached so far while walking the seasons; a normal year counts from 0.
  int a = Y == -1 ? 0 : Y;
  for (const auto &S : FItems) {
    if (!S->Active()) continue;
    TzkMittDatum &start = S->Period().Start();
    TzkMittDatum &stop = S->Period().Stopp();
    // The season that continues the preceding year. Its start may lie in that year while its stop
    // keeps year Y from SetAr: in 2024 after a stop on 10 December 2023, it runs from 11 December
    // 2023 to 28 February 2024. Counting its crossing would put the stop in 2025.
    const bool firstAfterInitial = ArstidPrevInitial && prev == ArstidPrevInitial;
    if (prev) {
      start.Assign(prev->Period().Stopp());
      start.SetDayAfter();
      // A stop on 31 December is followed by 1 January of the next year.
      if (start.Manad() < prev->Period().Stopp().Manad()) {
        start.SetAr(start.Ar() + 1);
        if (!firstAfterInitial) a = start.Ar();
      }
    } else {
      // A first season starting in October or later begins the year before: with 11 December the
      // normal year's start gets -1, and for 2024 it gets 2023.
      if (start.Manad() > 9) --a;
      start.SetAr(a);
    }
    if (!firstAfterInitial) {
      // A stop month before the start month means the new year is crossed. An unset stop, -1, is
      // no crossing.
      if (stop.Manad() < start.Manad() && stop.Manad() != -1) ++a;
      stop.SetAr(a);
    }
    prev = S.get();
  }
  TzkMinArstid *first = FirstActive();
  TzkMinArstid *last = LastActive();
  if (!first || !last) return;
  // A normal year is a closed circle: with a first start on 11 December the last season stops on
  // 10 December. Needed before the period is taken from that stop below.
  if (IsNormalAr()) last->Period().Stopp().SetDayBefore(first->Period().Start().Manad(), first->Period().Start().Dag());
  FPeriod.Start().Assign(first->Period().Start());
  FPeriod.Stopp().Assign(last->Period().Stopp());
}

void TzkMittAr::XMLSaveTo(QXmlStreamWriter &w) const {
  w.writeStartElement(QStringLiteral("TzkMittAr"));
  FPeriod.XMLSaveTo(w);
  for (const auto &at : FItems) at->XMLSaveTo(w);
  w.writeEndElement();
}

// Adds to the seasons present and derives nothing; meant for a newly made year, with UpDate to
// follow.
void TzkMittAr::XMLLoadFrom(const TzkXmlElement &node) {
  FPeriod.XMLLoadFrom(node);
  for (const auto &c : node.Children)
    if (zkSameTextAscii(c->Name, QStringLiteral("TzkMinArstid"))) Add(std::make_unique<TzkMinArstid>())->XMLLoadFrom(*c);
}

// --- TzkMinaAr ---------------------------------------------------------------------------------------

TzkMinaAr::TzkMinaAr() {
  // A new calendar is usable at once: it gets a normal year with eight active seasons, which
  // loading a file may replace.
  auto ar = std::make_unique<TzkMittAr>(-1);
  ar->Period().Start() = TzkMittDatum(-1, 12, 11);
  ar->Period().Stopp() = TzkMittDatum(0, 12, 10);
  struct Row {
    TArsTid At;
    int StopMonth, StopDay;
  };
  // Stop dates alone, in order from the first season. The starts and the last season's stop, here
  // -1, come from UpDate.
  static const Row rows[] = {{atVinter, 2, 28},     {atVarVinter, 4, 15}, {atVar, 5, 15},       {atForSommar, 6, 15},
                             {atSommar, 7, 15},     {atSenSommar, 9, 15}, {atHost, 10, 31},     {atForVinter, -1, -1}};
  for (const Row &r : rows) {
    TzkMinArstid *at = ar->Add(std::make_unique<TzkMinArstid>(r.At, seasonTable().ArstidNamn(r.At)));
    at->Period().Stopp().SetManad(r.StopMonth);
    at->Period().Stopp().SetDag(r.StopDay);
  }
  // The first season has none before it to derive a start from, so it is given one.
  ar->ItemsGet(0)->Period().Start().SetManad(12);
  ar->ItemsGet(0)->Period().Start().SetDag(11);
  Add(std::move(ar));
  UpDate();
}

int TzkMinaAr::IndexOf(const TzkMittAr *ar) const { return indexOf(FItems, ar); }

// Sorts at once, since NormalAr and UpDate rely on the order. Sorting moves the owners and not the
// years, so the pointer returned stays valid.
TzkMittAr *TzkMinaAr::Add(std::unique_ptr<TzkMittAr> ar) {
  ar->FMinaAr = this;
  TzkMittAr *p = ar.get();
  FItems.push_back(std::move(ar));
  Sort();
  return p;
}

// Destroys the year with its seasons. A following year that took its start from it is not
// recomputed before the next UpDate.
bool TzkMinaAr::Delete(const TzkMittAr *ar) {
  const int i = IndexOf(ar);
  if (i < 0) return false;
  FItems.erase(FItems.begin() + i);
  return true;
}

void TzkMinaAr::Sort() {
  // The normal year first, then the newest down to the oldest, as in -1, 2025, 2024. Equal years
  // keep the order they were added in.
  std::stable_sort(FItems.begin(), FItems.end(), [](const auto &L, const auto &R) {
    if (L->Ar() == R->Ar()) return false;
    if (L->Ar() == -1) return true;
    if (R->Ar() == -1) return false;
    return L->Ar() > R->Ar();
  });
}

TzkMittAr *TzkMinaAr::NormalAr() const {
  // Looks at the front alone, which is enough because of the sort order.
  return !FItems.empty() && FItems.front()->IsNormalAr() ? FItems.front().get() : nullptr;
}

TzkMittAr *TzkMinaAr::FindAr(int iAr) const {
  for (const auto &ar : FItems)
    if (ar->Ar() == iAr) return ar.get();
  // A year without its own entry is served by the normal year; null when there is none.
  return NormalAr();
}

void TzkMinaAr::UpDate() {
  std::optional<int> prevAr;
  const TzkMinArstid *prevLast = nullptr;
  // Backwards is oldest first, so a preceding year's last stop is final before the next year
  // starts from it.
  for (auto it = FItems.rbegin(); it != FItems.rend(); ++it) {
    TzkMittAr &ar = **it;
    if (ar.IsNormalAr()) {
      ar.UpDate();
      continue;
    }
    // Years are linked when they adjoin: 2024 continues 2023, but after 2022 it starts on its own.
    // INT_MIN is excluded because subtracting 1 would overflow.
    if (prevAr && ar.Ar() != INT_MIN && *prevAr == ar.Ar() - 1)
      ar.UpDate(prevLast);
    else
      ar.UpDate();
    prevAr = ar.Ar();
    prevLast = ar.LastActive();
  }
}

// Judges the derived dates, so UpDate must have run. Returns the first fault as text for the user,
// empty when there is none; single days and months are checked by the seasons.
QString TzkMinaAr::Check() const {
  for (const auto &ar : FItems) {
    if (ar->IsNormalAr()) {
      if (ar->CountActive() < 4) return QStringLiteral("Normalåret ska minst ha fyra aktiva årstider");
      // Active seasons that cross a new year. A normal year covers twelve months, so it can cross
      // at most once.
      int crossing = 0;
      for (int i = 0; i < ar->Count(); ++i) {
        const TzkMinArstid *at = ar->ItemsGet(i);
        if (at->Active() && at->Period().Stopp().Manad() < at->Period().Start().Manad()) ++crossing;
      }
      if (crossing > 1) return QStringLiteral("Normalåret spänner över för lång tid");
    } else {
      // Also guards the lines below, which use the first and last active season without a null
      // test.
      if (ar->CountActive() < 1) return QString::number(ar->Ar()) + QStringLiteral(" ska åtminstone ha en aktiv årstid");
      const TzkMittDatum &start = ar->FirstActive()->Period().Start();
      const TzkMittDatum &stop = ar->LastActive()->Period().Stopp();
      // Distance in months, which must be 1 to 18: December 2023 to December 2024 gives 12.
      const qint64 span = (qint64(stop.Ar()) * 12 + stop.Manad()) - (qint64(start.Ar()) * 12 + start.Manad());
      if (span < 1 || span > 18) return QString::number(ar->Ar()) + QStringLiteral(" spänner över för lång tid");
    }
  }
  return {};
}

TzkMinArstid *TzkMinaAr::DateTime2Arstid(TDateTime dt) const {
  const QDate d = zkDateTime::ToQt(dt).date();
  for (const auto &ar : FItems) {
    if (ar->IsNormalAr() || !ar->Period().Within(d.year(), d.month(), d.day())) continue;
    if (TzkMinArstid *at = ar->DateTime2Arstid(dt)) return at;
    // The first year covering the date decides. If the date lies in none of its active seasons,
    // the normal year answers instead of an older year.
    break;
  }
  const TzkMittAr *normal = NormalAr();
  return normal ? normal->DateTime2Arstid(dt) : nullptr;
}

namespace {

// The season year a date in a normal-year season belongs to: the year the season starts in, less
// its relative start year. Only a date before the start month of a season that crosses the new
// year lies in the calendar year after the start.
int seasonYearOf(const TzkMinArstid &at, const QDate &d) {
  const TzkMinPeriod &p = at.Period();
  const bool crossesNewYear = p.Stopp().Manad() < p.Start().Manad();
  // For a winter from 11 December to 28 February with relative start year -1, both 20 December
  // 2023 and 5 January 2024 start in 2023, and 2023 - (-1) gives season year 2024.
  const int startYear = crossesNewYear && d.month() < p.Start().Manad() ? d.year() - 1 : d.year();
  return startYear - p.Start().Ar();
}

}  // namespace

// Lists the active seasons from that of dtFirst to that of dtLast, oldest first. The items point
// into Perioder, which must live as long as they are used and is emptied at the next call. The
// list is empty when either date has no season.
std::vector<TzkMinaAr::TzkMenuItem> TzkMinaAr::MenuItems(TzkMinaPerioder &Perioder, TDateTime dtLast,
                                                         TDateTime dtFirst) const {
  Perioder.clear();
  std::vector<TzkMenuItem> items;

  const QDate dFirst = zkDateTime::ToQt(dtFirst).date();
  const QDate dLast = zkDateTime::ToQt(dtLast).date();
  TzkMinArstid *F = nullptr, *L = nullptr;
  // Specific years go first, by whole date; the normal year below fills in by month and day for a
  // date still without a season.
  for (auto it = FItems.rbegin(); it != FItems.rend(); ++it) {
    const TzkMittAr &ar = **it;
    if (ar.IsNormalAr()) continue;
    for (int i = 0; i < ar.Count(); ++i) {
      TzkMinArstid *at = ar.ItemsGet(i);
      if (!at->Active()) continue;
      if (!F && at->Period().Within(dFirst.year(), dFirst.month(), dFirst.day())) F = at;
      if (!L && at->Period().Within(dLast.year(), dLast.month(), dLast.day())) L = at;
    }
  }
  if (const TzkMittAr *normal = NormalAr()) {
    for (int i = 0; i < normal->Count(); ++i) {
      TzkMinArstid *at = normal->ItemsGet(i);
      if (!at->Active()) continue;
      if (!F && at->Period().Within(dFirst.month(), dFirst.day())) F = at;
      if (!L && at->Period().Within(dLast.month(), dLast.day())) L = at;
    }
  }
  if (!F || !L) return items;
  auto seasonYear = [](const TzkMinArstid &at, const QDate &d) {
    return at.MittAr()->IsNormalAr() ? seasonYearOf(at, d) : at.MittAr()->Ar();
  };
  const int yF = seasonYear(*F, dFirst);
  const int yL = seasonYear(*L, dLast);
  for (int y = yF; y <= yL; ++y) {
    std::vector<TzkMinArstid *> seasons;
    auto range = [&seasons](const TzkMittAr &ar, int iFrom, int iTo) {
      // Both ends are included. A negative iFrom, an unknown season, adds nothing.
      for (int i = iFrom; i >= 0 && i <= iTo && i < ar.Count(); ++i) seasons.push_back(ar.ItemsGet(i));
    };
    if (y == yF) {
      const TzkMittAr &ar = *F->MittAr();
      if (y == yL) {
        // L is sought in the year that holds F; when it belongs to another year object, this year
        // adds nothing.
        if (ar.IndexOf(L) >= 0) range(ar, ar.IndexOf(F), ar.IndexOf(L));
      } else {
        range(ar, ar.IndexOf(F), ar.Count() - 1);
      }
    } else if (y == yL) {
      // The first and last year use the objects the dates were found in, so the list begins and
      // ends exactly at F and L.
      range(*L->MittAr(), 0, L->MittAr()->IndexOf(L));
    } else if (const TzkMittAr *ar = FindAr(y)) {
      range(*ar, 0, ar->Count() - 1);
    }
    for (TzkMinArstid *at : seasons) {
      if (!at->Active()) continue;
      const bool normal = at->MittAr()->IsNormalAr();
      // A copy, because the same normal-year season may appear under several years with different
      // dates.
      auto period = std::make_unique<TzkMinPeriod>(at->Period());
      if (normal) {
        period->SetAr(y);
        // Relative years become real ones: start year -1 under 2024 gives 2023. A specific year's
        // dates are real already.
        period->Start().SetAr(period->Start().Ar() + y);
        period->Stopp().SetAr(period->Stopp().Ar() + y);
      }
      QString text = QStringLiteral("%1 - %2").arg(y).arg(at->ArsTidNamn());
      if (normal) text += QStringLiteral(" (n)");
      // The pointer is taken before the move on the next line, which passes on ownership and
      // leaves the period where it is.
      items.push_back({y, text, period.get()});
      Perioder.push_back(std::move(period));
    }
  }
  return items;
}

bool TzkMinaAr::Edit() { return zkHook(zkPlanHooks().MinaArEdit, "MinaArEdit")(*this); }

void TzkMinaAr::XMLSaveTo(QXmlStreamWriter &w) const {
  w.writeStartElement(QStringLiteral("TzkMinaAr"));
  // The id Load matches against; the name beside it is not read back.
  w.writeTextElement(QStringLiteral("SameBy"), FSameBy ? FSameBy->ExtId() : QString());
  w.writeTextElement(QStringLiteral("SameByNamn"), FSameBy ? FSameBy->Namn() : QString());
  for (const auto &ar : FItems) ar->XMLSaveTo(w);
  w.writeEndElement();
}

// Doesn't derive dates: the caller runs UpDate when all years are in.
void TzkMinaAr::XMLLoadFrom(const TzkXmlElement &node, const QString &sExtId) {
  const QString sSameBy = node.ChildText(QStringLiteral("SameBy"));
  TzkSameBy *by = sSameBy.isEmpty() ? nullptr : TzkRBPDefsPlan::SameByar().Find(sSameBy);
  // The element of the calendar asked for replaces its years even when the sameby is not a listed
  // one; else each load would add another normal year beside the one there.
  if (by || sExtId.isEmpty() || zkSameTextAscii(sSameBy, sExtId)) FItems.clear();
  FSameBy = by;
  for (const auto &c : node.Children) {
    if (!zkSameTextAscii(c->Name, QStringLiteral("TzkMittAr"))) continue;
    const int iAr = c->ChildInt(QStringLiteral("Ar"), -2);
    // Skips a year whose number is missing, unreadable (both -2) or below -1.
    if (iAr < -1) continue;
    auto ar = std::make_unique<TzkMittAr>(iAr);
    ar->XMLLoadFrom(*c);
    Add(std::move(ar));
  }
}

// --- TzkSameByarAr -----------------------------------------------------------------------------------

namespace {

// False for a calendar without a sameby, even when the id asked for is empty.
bool sameExtId(const TzkMinaAr &ar, const QString &sExtId) {
  return ar.SameBy() && zkSameTextAscii(ar.SameBy()->ExtId(), sExtId);
}

QString homeExtId() {
  if (!zkDefs) return {};
  return zkDefs->HomeROI()->ExtId();
}

// An external id names a file in the plan folder: it must not lead out of it.
bool isFileSafeId(const QString &sId) {
  // Letters and digits alone, so dots and path separators are refused, and so is an empty id.
  return !sId.isEmpty() && std::all_of(sId.begin(), sId.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

}  // namespace

std::shared_ptr<TzkSameByarAr> TzkSameByarAr::Create() {
  auto result = std::make_shared<TzkSameByarAr>();
  const QString id = homeExtId();
  if (!id.isEmpty()) {
    auto ar = std::make_unique<TzkMinaAr>();
    ar->SetSameBy(TzkRBPDefsPlan::SameByar().Find(id));
    // Added before loading, so that Load fills this calendar, and a missing file leaves its
    // default normal year in place.
    result->Add(std::move(ar));
    const QString path = FileName4MinBy();
    if (!path.isEmpty()) result->Load(path, id);
  }
  return result;
}

TzkMinaAr *TzkSameByarAr::Add(std::unique_ptr<TzkMinaAr> ar) {
  ar->FSameByarAr = this;
  FItems.push_back(std::move(ar));
  return FItems.back().get();
}

TzkMinaAr *TzkSameByarAr::Find(const QString &sExtId) const {
  for (const auto &ar : FItems)
    if (sameExtId(*ar, sExtId)) return ar.get();
  return nullptr;
}

// Unlike Find it takes the last match and falls back to the first calendar, whoever's it is; null
// when the collection is empty.
TzkMinaAr *TzkSameByarAr::FindSameBy(const QString &sExtId) const {
  TzkMinaAr *found = nullptr;
  for (const auto &ar : FItems)
    if (sameExtId(*ar, sExtId)) found = ar.get();
  if (!found && !FItems.empty()) found = FItems.front().get();
  return found;
}

TzkMinArstid *TzkSameByarAr::DateTime2Arstid(const QString &sExtId, TDateTime dt) const {
  const TzkMinaAr *ar = FindSameBy(sExtId);
  return ar ? ar->DateTime2Arstid(dt) : nullptr;
}

QString TzkSameByarAr::FileName4MinBy() {
  const QString id = homeExtId();
  // An empty path means there is no file to use; Create then skips loading.
  if (!isFileSafeId(id) || !zkDefs->Env()) return {};
  return zkDefs->Env()->DataRoot4RBRPlanMinBy() + u'/' + id + QStringLiteral(".arstider");
}

// A missing file, or one of another structure, changes nothing. A malformed one throws before any
// calendar is touched, as it is read whole first.
void TzkSameByarAr::Load(const QString &sPath, const QString &sExtId) {
  if (!QFileInfo::exists(sPath)) return;
  const TzkXmlDocument doc = readDocument(sPath);
  if (doc.TopLevel.size() <= 1 || !doc.Root) return;
  // The node after the XML declaration must be the calendar collection.
  if (doc.RootIndex != 1 || !zkSameTextAscii(doc.Root->Name, QStringLiteral("TzkSameByarAr"))) return;
  for (const auto &c : doc.Root->Children) {
    if (!zkSameTextAscii(c->Name, QStringLiteral("TzkMinaAr"))) continue;
    if (!zkSameTextAscii(c->ChildText(QStringLiteral("SameBy")), sExtId)) continue;
    TzkMinaAr *ar = FindSameBy(sExtId);
    // Holds a new calendar until its element is read; it is needed when the collection is empty,
    // as FindSameBy otherwise returns one.
    std::unique_ptr<TzkMinaAr> made;
    if (!ar) {
      made = std::make_unique<TzkMinaAr>();
      ar = made.get();
    }
    ar->XMLLoadFrom(*c, sExtId);
    if (made) Add(std::move(made));
    ar->UpDate();
  }
}

void TzkSameByarAr::Save(const QString &sPath) const {
  // Writes beside the target and replaces it on commit, so a failure that throws leaves the
  // earlier file intact.
  QSaveFile f(sPath);
  if (!f.open(QIODevice::WriteOnly))
    throw Exception(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(sPath), f.errorString()));
  QXmlStreamWriter w(&f);
  w.setAutoFormatting(true);
  // Load depends on this declaration: without it the root would have index 0 and the file would be
  // ignored.
  w.writeStartDocument(QStringLiteral("1.0"), true);
  w.writeStartElement(QStringLiteral("TzkSameByarAr"));
  for (const auto &ar : FItems) ar->XMLSaveTo(w);
  w.writeEndElement();
  w.writeEndDocument();
  // The writer's error is tested first, so that incomplete XML is not committed.
  if (w.hasError() || !f.commit())
    throw Exception(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(sPath), f.errorString()));
}
