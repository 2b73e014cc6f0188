#pragma once
// The grazing-history records as year groups: one item per record with its date span, the name of
// its year group (bare ground by calendar year, snow by the year that starts in July), a filter
// that selects the group and the group's colour. The table of contents makes one map layer per
// group from them; the attribute window steps through the records with them.
#include "kit/GisTypes.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <vector>

class TGIS_LayerVector;

class TBMHItem {
public:
  QDateTime DateFrom;
  QDateTime DateTo;
  TGIS_Uid UId = -1;
  bool Selected = false;
  QString Query;
  QString Caption;
  TGIS_Color Color;
};

class TBMHItems {
public:
  // Empties the list and adds one item per record of lay (opened first when it is not open).
  void Build(TGIS_LayerVector *lay, TGIS_Uid iCurrentUId);
  // By DateFrom, ascending; records of the same start keep their layer order.
  void Sort();
  void Clear() { FItems.clear(); }
  int Count() const { return int(FItems.size()); }
  TBMHItem *ItemsGet(int iInd) const { return FItems.at(size_t(iInd)).get(); }

  // Select the first or last item and give its uid; -1 on an empty list.
  TGIS_Uid First();
  TGIS_Uid Last();
  // From the selected item one step back or on, staying at the ends; -1 when none is selected.
  TGIS_Uid Prev();
  TGIS_Uid Next();
  // Only the item of that uid is selected.
  void SelectUId(TGIS_Uid iUId);

  // The item of one record, for a start date and a season code (10 to 80).
  static TBMHItem ItemFor(const QDateTime &DateFrom, int iArsTid);

private:
  TGIS_Uid selectAt(int iInd);

  std::vector<std::unique_ptr<TBMHItem>> FItems;
};
