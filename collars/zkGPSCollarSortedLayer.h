#pragma once
// Collar positions split by season: each fix of a time-stamped point layer goes into a point
// shapefile of its year, season, sameby and collar under one output folder, with the season
// calendars of the samebyar.
#include "core/zkDateTime.h"

#include <QString>

#include <memory>

class TGIS_LayerVector;
class TzkMinArstid;
class TzkSameByarAr;

class TzkGPSCollarSortedLayer {
public:
  // Splits the layer at sPathIn into files under sRootOut. Nothing happens unless it is a vector
  // layer with "TimeStamp"; any error ends the split and leaves that run's files unsaved.
  void Build(const QString &sPathIn, const QString &sRootOut);
  // A new point shapefile with the position record at sPath in the user's reference system;
  // an error is swallowed and the layer is returned as far as it got.
  static std::unique_ptr<TGIS_LayerVector> CreateLayer(const QString &sPath);

  // The season of the fix in the sameby's calendar (null without one) and the year it is filed
  // under: the winter of the normal year that starts in October to December counts to the next.
  static TzkMinArstid *Season(const TzkSameByarAr &Calendars, const QString &sSameBy, TDateTime dt, int &iYear);
  // "<root>/<year>/<year> <n> <season>/<year> <n> <season> <sameby> <collar>.shp".
  static QString SeasonFileName(const QString &sRootOut, int iYear, const TzkMinArstid &Season,
                                const QString &sSameBy, const QString &sCollar);
};
