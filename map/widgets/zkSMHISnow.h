#pragma once
// The climate-scenario snow data: sorts the shapefiles of the installed folder by emission
// scenario and quantity and turns each attribute (one per month or threshold and 30-year period)
// into a classed theme of its own under groups of the table of contents. Short-lived: made, built,
// used and freed by the plan's table of contents, which owns the layers it makes.
#include "platform/widgets/QtWidgetsFwd.h"

#include <QHash>
#include <QString>
#include <QStringList>

class TzkLegend;

// A class of a classed theme: bounds (-1 = open) and its area colour (ARGB).
struct TzkSnowClass {
  int Lower;
  int Upper;
  unsigned Color;
};

class TzkSMHISnow {
public:
  explicit TzkSMHISnow(TzkLegend &Legend);

  // Empties the eight lists.
  void Clear();
  // Sorts the "*.shp" files of sDir itself (not its sub-folders) into the lists by their names;
  // returns how many were taken (0 for a missing folder).
  int Build(const QString &sDir);
  // The water-content groups and themes under nParent.
  void DoSnowAll(QTreeWidgetItem *nParent);
  // The snow-depth groups and themes under nParent.
  void DoDepthAll(QTreeWidgetItem *nParent);

  // The class texts of one class: the query over the attribute and the legend caption.
  static QString ClassQuery(const TzkSnowClass &c, const QString &sAttr);
  static QString ClassLegend(const TzkSnowClass &c);
  static const QList<TzkSnowClass> &DepthClasses();
  static const QList<TzkSnowClass> &DayClasses();

  // Files by scenario: Depth1 the mean, Depth2 the maximum, Depth3 the minimum of the monthly
  // snow depth; Snow the days with much water in the snow.
  QStringList FlstRCP45Depth1, FlstRCP45Depth2, FlstRCP45Depth3;
  QStringList FlstRCP85Depth1, FlstRCP85Depth2, FlstRCP85Depth3;
  QStringList FlstRCP45Snow, FlstRCP85Snow;

private:
  QTreeWidgetItem *group(QTreeWidgetItem *nParent, const QString &sText) const;
  void fillSnow(QTreeWidgetItem *nGroup, const QStringList &lst, const QString &sScenario);
  void fillDepth(QTreeWidgetItem *nGroup, const QStringList &lst, const QString &sScenario, const QString &sCaption,
                 const QString &sPrefix);
  // One classed theme; false when the file lacks the attribute or gives no layer.
  bool addClassed(QTreeWidgetItem *nGroup, const QString &sFile, const QString &sAttr, const QString &sCaption,
                  const QList<TzkSnowClass> &classes);

  TzkLegend &FLegend;
  // The field names of each file, read once however many attributes are asked for.
  QHash<QString, QStringList> FFields;
};
