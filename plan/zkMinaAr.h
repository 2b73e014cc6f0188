#pragma once
// Season calendars of samebyar: a normal year ("Normalår") with the usual from–to dates of the
// eight seasons and any number of specific years whose dates differ, stored per sameby in
// "<ExtId>.arstider" beside the plan. Any moment maps to a season of the calendar; menus offer the
// season periods between two dates.
#include "core/zkDateTime.h"
#include "plan/zkArstider.h"
#include "platform/Property.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QXmlStreamWriter;
class TzkMinaAr;
class TzkMittAr;
class TzkSameBy;
class TzkSameByarAr;
struct TzkXmlElement;

// A date of the calendar; -1 is "not set". In the normal year the year is relative: -1 the year
// before, 0 the year itself, 1 the year after.
class TzkMittDatum {
public:
  TzkMittDatum() { ReSet(); }
  TzkMittDatum(int iAr, int iManad, int iDag) : FiAr(iAr), FiManad(iManad), FiDag(iDag) {}

  MIRVALO_PROPERTY(int, Ar, FiAr)
  MIRVALO_PROPERTY(int, Manad, FiManad)
  MIRVALO_PROPERTY(int, Dag, FiDag)

  TzkMittDatum &Assign(const TzkMittDatum &Src);
  void ReSet();
  // Days of the month; February has 29 in a leap year by the low 16 bits of the year (so the
  // relative year 0 is one), never in the year -1; months out of range count 30.
  int ManadsDagar() const;
  // Brings the day back into its month.
  void FixDate();
  // The date at midnight after FixDate; 0 when year, month and day make no date.
  TDateTime AsDate();
  // The day after (iMan, iDag), or after its own date; the year never changes.
  void SetDayAfter(int iMan, int iDag);
  void SetDayAfter() { SetDayAfter(FiManad, FiDag); }
  // The day before (iMan, iDag), or before its own date; the year never changes.
  void SetDayBefore(int iMan, int iDag);
  void SetDayBefore() { SetDayBefore(FiManad, FiDag); }
  // Empty when month and day are valid, else "Ogiltig <sName> månad" or "... dag".
  QString Check(const QString &sName) const;

  bool operator==(const TzkMittDatum &) const = default;

  void XMLSaveTo(QXmlStreamWriter &w, const QString &sTag) const;
  void XMLLoadFrom(const TzkXmlElement &node, const QString &sTag);

private:
  int FiAr, FiManad, FiDag;
};

// A from–to period, both days inclusive; the year -1 is the normal year.
class TzkMinPeriod {
public:
  TzkMinPeriod() = default;
  TzkMinPeriod(const TzkMinPeriod &Src) { Assign(Src); }
  TzkMinPeriod &operator=(const TzkMinPeriod &Src) { return Assign(Src); }

  MIRVALO_PROPERTY(int, Ar, FiAr)
  TzkMittDatum &Start() { return FStart; }
  const TzkMittDatum &Start() const { return FStart; }
  TzkMittDatum &Stopp() { return FStopp; }
  const TzkMittDatum &Stopp() const { return FStopp; }

  TzkMinPeriod &Assign(const TzkMinPeriod &Src);
  void ReSet();
  QString Check() const;
  // The first instant of the start day and the last of the stop day; 0 for an impossible date.
  TDateTime StartAsDate();
  TDateTime StoppAsDate();
  // By month and day only; a period whose stop month is before its start month crosses the new year.
  bool Within(int iMonth, int iDay) const;
  // By full dates when all three years are real years, else by month and day.
  bool Within(int iYear, int iMonth, int iDay) const;

  void XMLSaveTo(QXmlStreamWriter &w) const;
  void XMLLoadFrom(const TzkXmlElement &node);

private:
  int FiAr = -1;
  TzkMittDatum FStart;
  TzkMittDatum FStopp;
};

// Periods offered in a season menu; the menu items point into it.
using TzkMinaPerioder = std::vector<std::unique_ptr<TzkMinPeriod>>;

// One season of a calendar year. An inactive season takes no part in any date mapping and keeps
// its dates.
class TzkMinArstid {
public:
  TzkMinArstid() = default;
  TzkMinArstid(TArsTid ArsTid, const QString &ArsTidNamn) : FArsTid(ArsTid), FsArsTidNamn(ArsTidNamn) {}

  TzkMittAr *MittAr() const { return FMittAr; }
  MIRVALO_PROPERTY(TArsTid, ArsTid, FArsTid)
  MIRVALO_PROPERTY(QString, ArsTidNamn, FsArsTidNamn)
  TzkMinPeriod &Period() { return FPeriod; }
  const TzkMinPeriod &Period() const { return FPeriod; }
  MIRVALO_PROPERTY(bool, Active, FbActive)

  // Activity, season, name and period (not the year that holds it).
  TzkMinArstid &Assign(const TzkMinArstid &Src);
  // Empty when inactive, else the period's check.
  QString Check() const;
  // "<short month> <day> ->" of the start, or "Används ej".
  QString Format4Cell() const;

  void XMLSaveTo(QXmlStreamWriter &w) const;
  void XMLLoadFrom(const TzkXmlElement &node);

private:
  friend class TzkMittAr;
  TzkMittAr *FMittAr = nullptr;  // not owned
  TArsTid FArsTid = atVinter;
  QString FsArsTidNamn;
  TzkMinPeriod FPeriod;
  bool FbActive = true;
};

// One calendar year: its seasons in list order and the period from the first active season's start
// to the last one's stop. The year -1 is the normal year.
class TzkMittAr {
public:
  explicit TzkMittAr(int iAr);

  int Ar() const { return FPeriod.Ar(); }
  // The year of its period and of every season's period and dates.
  void SetAr(int Value);
  TzkMinaAr *MinaAr() const { return FMinaAr; }
  TzkMinPeriod &Period() { return FPeriod; }
  const TzkMinPeriod &Period() const { return FPeriod; }

  int Count() const { return int(FItems.size()); }
  TzkMinArstid *ItemsGet(int iInd) const { return FItems.at(size_t(iInd)).get(); }
  int IndexOf(const TzkMinArstid *at) const;
  TzkMinArstid *Add(std::unique_ptr<TzkMinArstid> at);
  // Takes over Src's period and copies of its seasons; the year stays its own when bKeepAr.
  void Assign(const TzkMittAr &Src, bool bKeepAr);

  int CountActive() const;
  TzkMinArstid *FirstActive() const;
  TzkMinArstid *LastActive() const;
  // The next and the previous active season in list order from at; null at the end.
  TzkMinArstid *Next(const TzkMinArstid *at) const;
  TzkMinArstid *Prev(const TzkMinArstid *at) const;
  bool IsNormalAr() const { return Ar() == -1; }
  // The first active season whose period holds dt (by month and day in the normal year); null
  // when none does.
  TzkMinArstid *DateTime2Arstid(TDateTime dt) const;
  // Derives the years of the seasons and every start after the first from the stop before it;
  // with ArstidPrevInitial (the last season of the year before) the first start follows it too.
  void UpDate(const TzkMinArstid *ArstidPrevInitial = nullptr);

  void XMLSaveTo(QXmlStreamWriter &w) const;
  void XMLLoadFrom(const TzkXmlElement &node);

private:
  friend class TzkMinaAr;
  TzkMinaAr *FMinaAr = nullptr;  // not owned
  TzkMinPeriod FPeriod;
  std::vector<std::unique_ptr<TzkMinArstid>> FItems;
};

// One sameby's calendar; the years are kept sorted: the normal year first, then the newest first.
class TzkMinaAr {
public:
  // The default calendar: a normal year of the eight seasons, without a sameby.
  TzkMinaAr();

  TzkSameByarAr *SameByarAr() const { return FSameByarAr; }
  MIRVALO_PROPERTY(TzkSameBy *, SameBy, FSameBy)

  int Count() const { return int(FItems.size()); }
  TzkMittAr *ItemsGet(int iInd) const { return FItems.at(size_t(iInd)).get(); }
  int IndexOf(const TzkMittAr *ar) const;
  TzkMittAr *Add(std::unique_ptr<TzkMittAr> ar);
  // Removes and frees the year; false when it is not in the calendar.
  bool Delete(const TzkMittAr *ar);
  void Clear() { FItems.clear(); }
  void Sort();

  // The normal year, which sorts first; null when the calendar has none.
  TzkMittAr *NormalAr() const;
  // The year iAr, else the normal year; null when neither exists.
  TzkMittAr *FindAr(int iAr) const;
  void UpDate();
  // Empty when the calendar is valid, else the first fault's message.
  QString Check() const;
  TzkMinArstid *DateTime2Arstid(TDateTime dt) const;
  // One item of the season menu: the season year whose submenu holds it, its text and the
  // period it carries (owned by the Perioder of MenuItems).
  struct TzkMenuItem {
    int Ar;
    QString Text;
    TzkMinPeriod *Period;
  };
  // Every active season period from the season of dtFirst to that of dtLast, in menu order; Perioder
  // is emptied first and then owns the periods (plan/widgets/zkMinaArMenu.h makes the menu).
  std::vector<TzkMenuItem> MenuItems(TzkMinaPerioder &Perioder, TDateTime dtLast, TDateTime dtFirst) const;
  // Opens "Mina årstider" on this calendar modally (zkPlanHooks().MinaArEdit); true when the user
  // closed it with Ok.
  bool Edit();

  void XMLSaveTo(QXmlStreamWriter &w) const;
  void XMLLoadFrom(const TzkXmlElement &node, const QString &sExtId);

private:
  friend class TzkSameByarAr;
  TzkSameBy *FSameBy = nullptr;            // not owned
  TzkSameByarAr *FSameByarAr = nullptr;    // not owned
  std::vector<std::unique_ptr<TzkMittAr>> FItems;
};

// The calendars of the samebyar, one per sameby.
class TzkSameByarAr {
public:
  // Empty.
  TzkSameByarAr() = default;
  // As the program makes it: for the home area's sameby a default calendar, then its file read.
  // A file that is not well-formed XML throws the parser's error.
  static std::shared_ptr<TzkSameByarAr> Create();

  int Count() const { return int(FItems.size()); }
  TzkMinaAr *ItemsGet(int iInd) const { return FItems.at(size_t(iInd)).get(); }
  // Appends a calendar (no sorting) and gives it.
  TzkMinaAr *Add(std::unique_ptr<TzkMinaAr> ar);
  // The first calendar whose sameby has this external id, ignoring case; null when none.
  TzkMinaAr *Find(const QString &sExtId) const;
  // The last calendar whose sameby has this external id, else the first calendar; null when
  // the collection is empty.
  TzkMinaAr *FindSameBy(const QString &sExtId) const;
  TzkMinArstid *DateTime2Arstid(const QString &sExtId, TDateTime dt) const;

  // The home area's calendar file in the plan folder; empty without a home sameby.
  static QString FileName4MinBy();
  // Reads the calendar of sExtId from the file; a missing file or one of another kind changes
  // nothing. A file that is not well-formed XML, or that declares a DTD, throws and changes nothing.
  void Load(const QString &sPath, const QString &sExtId);
  // Writes every calendar beside sPath and then puts the file in its place; throws when it cannot.
  void Save(const QString &sPath) const;

private:
  std::vector<std::unique_ptr<TzkMinaAr>> FItems;
};
