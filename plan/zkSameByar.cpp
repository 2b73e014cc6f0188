#include "zkSameByar.h"

TzkSameBy *TzkSameByar::Find(const QString &sId) const {
  for (const auto &by : FItems)
    if (by->ExtId().compare(sId, Qt::CaseInsensitive) == 0) return by.get();
  for (const auto &by : FItems)
    if (QString::number(by->IntId()) == sId) return by.get();
  return nullptr;
}

TzkMinaAr *TzkSameByarAr::Find(const QString &sExtId) const {
  for (const auto &ar : FItems)
    if (ar->SameBy() && ar->SameBy()->ExtId().compare(sExtId, Qt::CaseInsensitive) == 0) return ar.get();
  return nullptr;
}
