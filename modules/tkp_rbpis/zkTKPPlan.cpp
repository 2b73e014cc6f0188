#include "modules/tkp_rbpis/zkTKPPlan.h"

#include "core/zkDefs.h"
#include "core/zkHooks.h"
#include "core/zkRBPDefs.h"
#include "editing/zkFeature.h"
#include "kit/GisCS.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/GisTopology.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Distance from p to the nearest point of segment a-b: the foot of the perpendicular when it
// falls within the segment, else the nearer end.
double tkpPlanSegmentDistance(const TGIS_Point &p, const TGIS_Point &a, const TGIS_Point &b) {
  const double dx = b.X - a.X, dy = b.Y - a.Y, len2 = dx * dx + dy * dy;
  const double t = len2 > 0 ? std::clamp(((p.X - a.X) * dx + (p.Y - a.Y) * dy) / len2, 0.0, 1.0) : 0.0;
  return std::hypot(a.X + t * dx - p.X, a.Y + t * dy - p.Y);
}

// A segment of a line: vertex Seg to Seg + 1 of part Part.
struct TKPPlanSegment {
  int Part = -1;
  int Seg = -1;
};

// The line's segment nearest to p; of equally near ones the first.
TKPPlanSegment tkpPlanNearestSegment(const TGIS_Shape &line, const TGIS_Point &p) {
  TKPPlanSegment best;
  double dBest = GIS_MAX_DOUBLE;
  for (int i = 0; i < line.GetNumParts(); ++i)
    for (int j = 0; j + 1 < line.GetPartSize(i); ++j) {
      const double d = tkpPlanSegmentDistance(p, line.GetPoint(i, j), line.GetPoint(i, j + 1));
      if (d < dBest) {
        dBest = d;
        best = {i, j};
      }
    }
  return best;
}

}  // namespace

TzkTKPPlan::TzkTKPPlan(TGIS_LayerVector *layBasLed, TGIS_LayerVector *layStracka, TGIS_LayerVector *layAtgard)
    : FlayBasLed(layBasLed), FlayStracka(layStracka), FlayAtgard(layAtgard) {}

TGIS_Shape *TzkTKPPlan::BuildBasLedFromStrackor(TzkFeature *BasLed) {
  if (!BasLed) return nullptr;
  TGIS_Shape *target = nullptr;
  if (BasLed->UId() >= 1) {
    target = FlayBasLed->GetShape(BasLed->UId());
    if (!target) {
      FLog << QStringLiteral("Hittar inte basledens yta (%1)").arg(BasLed->UId());
      return nullptr;
    }
  }

  TGIS_Topology topo;
  double dLangd = 0;
  std::vector<std::unique_ptr<TGIS_Shape>> buffers;
  for (int i = 0; i < BasLed->Count(); ++i) {
    const TzkFeature *stracka = BasLed->Features(i);
    if (stracka->Deleted()) continue;
    const TGIS_Shape *shp = FlayStracka->GetShape(stracka->UId());
    if (!shp) continue;
    const double len = shp->Length();
    if (len <= 0) continue;
    dLangd += len;
    const double bredd = shp->GetFieldAsFloat(QStringLiteral("BreddM"));
    if (bredd <= 0) continue;
    std::unique_ptr<TGIS_Shape> buffer = topo.Buffer(*shp, bredd / 2);
    if (buffer && buffer->Area() > 0) buffers.push_back(std::move(buffer));
  }
  std::unique_ptr<TGIS_Shape> corridor;
  if (!buffers.empty()) {
    std::vector<const TGIS_Shape *> parts;
    for (const auto &b : buffers) parts.push_back(b.get());
    corridor = topo.UnionOnList(parts);
  }

  // Without a corridor the route still needs an area to be found and edited by: a square on the
  // sameby's boundary polygon. Everything it needs is looked up before anything changes.
  TGIS_Point centre{0, 0};
  if (!corridor) {
    TzkSameBy *by = zkRBPDefs ? zkRBPDefs->SameBy() : nullptr;
    if (!by) {
      FLog << QStringLiteral("Ingen aktuell sameby är vald");
      return nullptr;
    }
    const TGIS_Shape *poly = zkHook(zkRBPDefsHooks().SameByPolygon, "SameByPolygon")(zkDefs->SameByar(), by);
    if (!poly) {
      FLog << QStringLiteral("Hittar inte samebyns gränspolygon");
      return nullptr;
    }
    centre = poly->PointOnShape();
    const auto csFrom = poly->Layer() ? poly->Layer()->CS() : nullptr;
    const auto csTo = FlayBasLed->CS();
    if (csFrom && csTo) centre = csFrom->ToCS(*csTo, centre);
  }

  const bool bNew = !target;
  target = bNew ? FlayBasLed->CreateShape(TGIS_ShapeType::Polygon) : target->MakeEditable();
  if (corridor) {
    try {
      zkDefs->CopyGeometry(corridor.get(), target);
    } catch (...) {
      // The existing shape is left as it was; a new one goes again.
      if (bNew) target->Delete();
      throw;
    }
  } else {
    target->Reset();
    target->AddPart();
    for (const auto &[dx, dy] : {std::pair{-100, -100}, {-100, 100}, {100, 100}, {100, -100}, {-100, -100}})
      target->AddPoint(TGIS_Point{centre.X + dx, centre.Y + dy});
  }
  target->SetField(QStringLiteral("LangdKM"), dLangd / 1000);
  return target;
}

TGIS_Shape *TzkTKPPlan::BuildAtgFromStracka(TGIS_Shape *ShapeAtg, TGIS_Shape *ShapeStracka) {
  if (!ShapeAtg || !ShapeStracka || ShapeAtg->IsEmpty()) return nullptr;
  const int iLast = ShapeAtg->GetNumParts() - 1;
  const TGIS_Point atgLast = ShapeAtg->GetPoint(iLast, ShapeAtg->GetPartSize(iLast) - 1);
  double dist = 0;
  const TGIS_Point S = TzkDefs::SnapPoint(ShapeStracka, ShapeAtg->GetPoint(0, 0), 99999, dist);
  const TGIS_Point E = TzkDefs::SnapPoint(ShapeStracka, atgLast, 99999, dist);
  const TKPPlanSegment start = tkpPlanNearestSegment(*ShapeStracka, S);
  const TKPPlanSegment end = tkpPlanNearestSegment(*ShapeStracka, E);
  if (start.Part < 0 || start.Part != end.Part) return nullptr;

  // The stretch's vertices between the two ends, in the stretch's own direction.
  const bool bForward = start.Seg < end.Seg;
  const TGIS_Point &first = bForward ? S : E;
  const TGIS_Point &last = bForward ? E : S;
  const int iFrom = (bForward ? start.Seg : end.Seg) + 1;
  const int iTo = bForward ? end.Seg : start.Seg;
  std::vector<TGIS_Point> line{first};
  for (int i = iFrom; i <= iTo; ++i) line.push_back(ShapeStracka->GetPoint(start.Part, i));
  line.push_back(last);

  ShapeAtg->Reset();
  ShapeAtg->AddPart();
  for (const TGIS_Point &p : line) ShapeAtg->AddPoint(p);
  return ShapeAtg;
}
