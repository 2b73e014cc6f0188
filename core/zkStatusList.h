#pragma once
// A fixed list of states, each with a name and the number that files store for it; the collar
// states and the grazing conditions are such lists.
#include <QString>

#include <memory>
#include <vector>

template <typename E>
class TzkStatusRow {
public:
  TzkStatusRow(E Status, const QString &Namn, int Code) : FStatus(Status), FsNamn(Namn), FiCode(Code) {}
  E Status() const { return FStatus; }
  QString Namn() const { return FsNamn; }
  int Code() const { return FiCode; }

private:
  E FStatus;
  QString FsNamn;
  int FiCode;
};

template <typename E>
class TzkStatusList {
public:
  int Count() const { return int(FItems.size()); }
  TzkStatusRow<E> *ItemsGet(int iInd) const { return FItems.at(size_t(iInd)).get(); }
  // The first row, in list order, with this code; null when none has it.
  TzkStatusRow<E> *Find(int iCode) const {
    for (const auto &r : FItems)
      if (r->Code() == iCode) return r.get();
    return nullptr;
  }
  void Clear() { FItems.clear(); }

protected:
  void Add(E Status, const char *Namn, int Code) {
    FItems.push_back(std::make_unique<TzkStatusRow<E>>(Status, QString::fromUtf8(Namn), Code));
  }
  // The code's name, else sInvalid followed by the code.
  QString NamnOf(int iCode, const QString &sInvalid) const {
    const TzkStatusRow<E> *r = Find(iCode);
    return r ? r->Namn() : sInvalid + QString::number(iCode);
  }

private:
  std::vector<std::unique_ptr<TzkStatusRow<E>>> FItems;
};
