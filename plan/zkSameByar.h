#pragma once
// The samebyar of the built-in list and their season calendars.
#include <QString>

#include <memory>
#include <vector>

class TGIS_LayerVector;

class TzkSameBy {
public:
  TzkSameBy(const QString &Namn, const QString &ExtId, int IntId) : FsNamn(Namn), FsExtId(ExtId), FiIntId(IntId) {}

  QString Namn() const { return FsNamn; }
  QString ExtId() const { return FsExtId; }
  int IntId() const { return FiIntId; }
  bool Selected() const { return FbSelected; }
  void SetSelected(bool Value) { FbSelected = Value; }

private:
  QString FsNamn;
  QString FsExtId;
  int FiIntId;
  bool FbSelected = false;
};

class TzkSameByar {
public:
  TzkSameByar() = default;

  int Count() const { return int(FItems.size()); }
  TzkSameBy *ItemsGet(int iInd) const { return FItems.at(size_t(iInd)).get(); }
  void Add(std::unique_ptr<TzkSameBy> by) { FItems.push_back(std::move(by)); }
  // By external id ignoring case, else by internal id written as text; null when none.
  TzkSameBy *Find(const QString &sId) const;

  TzkSameBy *CurrentBy() const { return FCurrentBy; }
  void SetCurrentBy(TzkSameBy *Value) { FCurrentBy = Value; }
  // The samebyar polygon layer; null while its file is missing.
  TGIS_LayerVector *LayerPoly() const { return nullptr; }

private:
  std::vector<std::unique_ptr<TzkSameBy>> FItems;
  TzkSameBy *FCurrentBy = nullptr;
};

// A season calendar: one year of the eight seasons in their default periods.
class TzkMinaAr {
public:
  TzkMinaAr() = default;
  TzkSameBy *SameBy() const { return FSameBy; }
  void SetSameBy(TzkSameBy *Value) { FSameBy = Value; }

private:
  TzkSameBy *FSameBy = nullptr;
};

// The season calendars; owns its entries.
class TzkSameByarAr {
public:
  TzkSameByarAr() = default;
  int Count() const { return int(FItems.size()); }
  TzkMinaAr *ItemsGet(int iInd) const { return FItems.at(size_t(iInd)).get(); }
  void Add(std::unique_ptr<TzkMinaAr> ar) { FItems.push_back(std::move(ar)); }
  // The first calendar whose sameby has this external id, ignoring case; null when none.
  TzkMinaAr *Find(const QString &sExtId) const;

private:
  std::vector<std::unique_ptr<TzkMinaAr>> FItems;
};
