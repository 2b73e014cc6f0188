#pragma once
// Season calendars of samebyar, as far as the definitions object reaches them: one calendar per
// sameby in a collection. The calendar's years, seasons and file come with the season calendar.
#include <QString>

#include <memory>
#include <vector>

class TzkSameBy;
class TzkSameByarAr;

class TzkMinaAr {
public:
  TzkMinaAr() = default;
  TzkSameBy *SameBy() const { return FSameBy; }
  void SetSameBy(TzkSameBy *Value) { FSameBy = Value; }
  TzkSameByarAr *SameByarAr() const { return FSameByarAr; }

private:
  friend class TzkSameByarAr;
  TzkSameBy *FSameBy = nullptr;
  TzkSameByarAr *FSameByarAr = nullptr;
};

class TzkSameByarAr {
public:
  TzkSameByarAr() = default;
  int Count() const { return int(FItems.size()); }
  TzkMinaAr *ItemsGet(int iInd) const { return FItems.at(size_t(iInd)).get(); }
  // Appends a calendar (no sorting) and gives it.
  TzkMinaAr *Add(std::unique_ptr<TzkMinaAr> ar);
  // The first calendar whose sameby has this external id, ignoring case; null when none.
  TzkMinaAr *Find(const QString &sExtId) const;
  // The last calendar whose sameby has this external id, else the first calendar; null when
  // the collection is empty.
  TzkMinaAr *FindSameBy(const QString &sExtId) const;

private:
  std::vector<std::unique_ptr<TzkMinaAr>> FItems;
};
