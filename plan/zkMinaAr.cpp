#include "plan/zkMinaAr.h"

#include "plan/zkArstider.h"
#include "plan/zkSameByar.h"

namespace {
bool sameExtId(const TzkMinaAr &ar, const QString &sExtId) {
  return ar.SameBy() && zkSameTextAscii(ar.SameBy()->ExtId(), sExtId);
}
}  // namespace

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

TzkMinaAr *TzkSameByarAr::FindSameBy(const QString &sExtId) const {
  TzkMinaAr *found = nullptr;
  for (const auto &ar : FItems)
    if (sameExtId(*ar, sExtId)) found = ar.get();
  if (!found && !FItems.empty()) found = FItems.front().get();
  return found;
}
