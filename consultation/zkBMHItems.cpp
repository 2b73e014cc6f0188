/*
 * Turns grazing-history records into list items that carry a caption, a colour and a filter for
 * their year group, and keeps track of the selected item. Build reads the layer in its own order,
 * so Sort must follow before First, Last, Prev and Next step by date. The stepping methods all end
 * in selectAt, which moves the selection and returns the uid.
 */
#include "consultation/zkBMHItems.h"

#include "kit/GisFilter.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"

#include <algorithm>

namespace {

const QString kStart = QStringLiteral("StartDat");
const QString kArsTid = QStringLiteral("ArsTid");

// A date as the whole day number the filters compare date fields by.
qlonglong dayNumber(const QDate &d) { return qlonglong(TGIS_Filter::DateToDays(d)); }

QString term(const QString &field, TGIS_FilterCompare op, qlonglong value) {
  return QStringLiteral("(") + TGIS_Filter::Condition(field, op, value) + QStringLiteral(")");
}

}  // namespace

TBMHItem TBMHItems::ItemFor(const QDateTime &DateFrom, int iArsTid) {
  TBMHItem item;
  item.DateFrom = DateFrom;
  int y = DateFrom.date().year();
  QDate lower, upper;
  TGIS_FilterCompare seasonOp = TGIS_FilterCompare::Greater;
  int seasonBound = 40;
  // These four codes are bare ground; any other code, also 0, falls to snow.
  if (iArsTid == 50 || iArsTid == 60 || iArsTid == 70 || iArsTid == 80) {
    item.Caption = QString::number(y) + QStringLiteral(", barmark");
    lower = QDate(y - 1, 12, 31);
    upper = QDate(y + 1, 1, 1);
    item.Color = TGIS_Color(0xFFB9E3C0u);
  } else {
    // The snow year runs from July; its filter ends with the day the caption's year ends, so
    // that a record starting in June is still found under its own caption.
    if (DateFrom.date().month() > 6) ++y;
    item.Caption = QString::number(y) + QStringLiteral(", snö");
    // The filter compares strictly, so both bounds lie one day outside the year. A start on
    // 2012-10-05 with code 10 gives y = 2013, the caption "2013, snö" and the days 2012-07-01 to
    // 2013-06-30.
    lower = QDate(y - 1, 6, 30);
    upper = QDate(y, 7, 1);
    seasonOp = TGIS_FilterCompare::Less;
    seasonBound = 50;
    item.Color = TGIS_Color(0xFFB4DDE9u);
  }
  item.Query = term(kStart, TGIS_FilterCompare::Greater, dayNumber(lower)) + QStringLiteral(" and ") +
               term(kStart, TGIS_FilterCompare::Less, dayNumber(upper)) + QStringLiteral(" and ") +
               term(kArsTid, seasonOp, seasonBound);
  return item;
}

void TBMHItems::Build(TGIS_LayerVector *lay, TGIS_Uid iCurrentUId) {
  // Emptied before the null test, so a missing layer leaves an empty list and not the items of the
  // last one.
  Clear();
  if (!lay) return;
  if (!lay->IsOpened()) lay->Open();
  for (TGIS_Shape *shp : lay->Loop()) {
    auto item = std::make_unique<TBMHItem>(ItemFor(shp->GetFieldAsDateTime(kStart), shp->GetFieldAsInteger(kArsTid)));
    item->DateTo = shp->GetFieldAsDateTime(QStringLiteral("SlutDat"));
    item->UId = shp->Uid();
    item->Selected = item->UId == iCurrentUId;
    FItems.push_back(std::move(item));
  }
}

void TBMHItems::Sort() {
  std::stable_sort(FItems.begin(), FItems.end(),
                   [](const auto &a, const auto &b) { return a->DateFrom < b->DateFrom; });
}

void TBMHItems::SelectUId(TGIS_Uid iUId) {
  for (const auto &item : FItems) item->Selected = item->UId == iUId;
}

TGIS_Uid TBMHItems::selectAt(int iInd) {
  // An index outside the list leaves the selection untouched. Last relies on this: on an empty
  // list it passes -1.
  if (iInd < 0 || iInd >= Count()) return -1;
  TBMHItem *item = ItemsGet(iInd);
  SelectUId(item->UId);
  return item->UId;
}

TGIS_Uid TBMHItems::First() { return selectAt(0); }
TGIS_Uid TBMHItems::Last() { return selectAt(Count() - 1); }

TGIS_Uid TBMHItems::Prev() {
  for (int i = Count() - 1; i >= 0; --i)
    if (ItemsGet(i)->Selected) return selectAt(std::max(0, i - 1));
  return -1;
}

TGIS_Uid TBMHItems::Next() {
  for (int i = 0; i < Count(); ++i)
    if (ItemsGet(i)->Selected) return selectAt(std::min(Count() - 1, i + 1));
  return -1;
}
