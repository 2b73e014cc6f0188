/*
 * Keeps visited extents in a list with FiCur as the position in it. Add cuts off what lies after
 * that position, trims the oldest entries and moves to the new end; stepping back and forth goes
 * through SetCurrent, which holds the position within the list.
 */
#include "map/zkExtents.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMaxBeforeTrim = 32;  // more than this before an append drops the oldest
constexpr int kTrimCount = 16;

// Equal within twelve significant digits, so rounding in the viewer's zoom doesn't add
// near-copies of the same view.
bool sameValue(double a, double b) {
  const double tol = std::max(std::min(std::fabs(a), std::fabs(b)) * 1e-12, 1e-12);
  return std::fabs(a - b) <= tol;
}

}  // namespace

void TzkExtent::Assign(const TGIS_Extent &e) {
  FdEWMin = e.XMin;
  FdEWMax = e.XMax;
  FdNSMin = e.YMin;
  FdNSMax = e.YMax;
}

TzkExtents::TzkExtents(QObject *owner) : QObject(owner) {}

TzkExtents::~TzkExtents() { Clear(); }

bool TzkExtents::IsEmptyExtent(const TGIS_Extent &e) { return e == EmptyExtent(); }

bool TzkExtents::SameExtent(const TGIS_Extent &a, const TGIS_Extent &b) {
  return sameValue(a.XMin, b.XMin) && sameValue(a.YMin, b.YMin) && sameValue(a.XMax, b.XMax) &&
         sameValue(a.YMax, b.YMax);
}

TzkExtent *TzkExtents::Add(const TGIS_Extent &e) {
  if (!FlstExt.empty()) {
    const TGIS_Extent cur = ItemsGet(FiCur);
    // Returning here also keeps the forward history, so showing a stored extent again after a step
    // back does not cut it off.
    if (SameExtent(e, cur)) return FlstExt[size_t(FiCur)].get();
  }
  auto item = std::make_unique<TzkExtent>();
  item->Assign(e);
  if (FiCur < Count() - 1) FlstExt.erase(FlstExt.begin() + (FiCur + 1), FlstExt.end());
  // With 33 entries the oldest 16 go, leaving 17 and then 18 with the new one.
  if (Count() > kMaxBeforeTrim) FlstExt.erase(FlstExt.begin(), FlstExt.begin() + kTrimCount);
  FlstExt.push_back(std::move(item));
  Last();
  return FlstExt.back().get();
}

void TzkExtents::Clear() {
  FlstExt.clear();
  First();
}

TGIS_Extent TzkExtents::ItemsGet(int iInd) const {
  if (iInd < 0 || iInd >= Count()) return EmptyExtent();
  const TzkExtent &x = *FlstExt[size_t(iInd)];
  return TGIS_Extent{x.EWMin(), x.NSMin(), x.EWMax(), x.NSMax()};
}

void TzkExtents::SetCurrent(int value) {
  if (value < 0) value = 0;
  // On an empty list this gives -1, for which ItemsGet returns the empty extent.
  if (value > Count() - 1) value = Count() - 1;
  FiCur = value;
}

TzkExtents *zkExtents() {
  static TzkExtents history;
  return &history;
}
