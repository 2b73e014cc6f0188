#pragma once
// Grazing-land files for the checks of the plan's files.
#include "PlanTestSupport.h"
#include "TestSupport.h"
#include "plan/zkLayersCheck.h"
#include "plan/zkRBPDefsPlan.h"

namespace mirvalo::test {

inline QString path(const PlanDefs &defs, TBeteslandsTyp typ, TArsTid at) {
  return TzkRBPDefsPlan::BetesLandPath(defs.Home(), typ, at);
}

inline QString guidOf(int n) { return QStringLiteral("{00000000-0000-0000-0000-%1}").arg(n, 12, 10, QLatin1Char('0')); }

// The grazing-land table's fields with a GUID and a parent.
inline Rec land(const std::vector<TGIS_Point> &ring, const QString &sGuid, const QString &sParent = {}) {
  return {ring, {{QStringLiteral("GUID"), sGuid}, {QStringLiteral("Parent"), sParent}}};
}

inline void writeLands(const QString &file, const std::vector<Rec> &recs, int epsg = 3006) {
  writeShapes(file, TGIS_ShapeType::Polygon, FldsBetesLand, epsg, recs);
}

}  // namespace mirvalo::test
