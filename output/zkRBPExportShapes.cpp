#include "output/zkRBPExportShapes.h"

#include "core/zkDefs.h"
#include "kit/GisCS.h"
#include "kit/GisViewerBase.h"
#include "plan/zkArstider.h"
#include "plan/zkRBPDefsPlan.h"

#include <algorithm>
#include <unordered_map>

namespace {

// The working reference system's EPSG code; none without a definitions object (tools).
int workingEPSG() { return zkDefs ? zkDefs->RefSysEPSG() : 0; }

int epsgOf(const TGIS_CSCoordinateSystem *cs) { return cs ? cs->EPSG() : 0; }

// Every value of src's fields that dst's layer also has.
void copyValues(const TGIS_Shape &src, TGIS_Shape &dst) {
  const TGIS_FieldList &flds = dst.Fields();
  for (int i = 0; i < flds.Count(); ++i) {
    const QString &name = flds.At(i).Name;
    if (src.FindField(name) >= 0) dst.SetField(name, src.GetField(name));
  }
}

// A field the layer must have, by position.
int fieldOrThrow(const TGIS_LayerVector &lay, const QString &name) {
  const int i = lay.FindField(name);
  if (i < 0) throw EGIS_Exception(QStringLiteral("The field %1 does not exist in layer %2").arg(name, lay.Name()));
  return i;
}

const QString kParent = QStringLiteral("Parent");
const QString kGUID = QStringLiteral("GUID");

}  // namespace

// --- TzkRBPExportShape ---------------------------------------------------------------------------

TzkRBPExportShape::TzkRBPExportShape(QObject *Owner, TGIS_Shape *shp, const TzkArstid *at, const TzkBetesLandsTyp *blt)
    : QObject(Owner), FShape(shp), FBeteslandsTyp(blt), FArstid(at), FShapes(std::make_unique<TzkRBPExportShapes>()) {}

TzkRBPExportShape::~TzkRBPExportShape() = default;

// --- TzkRBPExportShapes --------------------------------------------------------------------------

TzkRBPExportShapes::TzkRBPExportShapes(QObject *Owner) : QObject(Owner), FLayer(std::make_unique<TGIS_LayerVector>()) {
  FLayer->SetSupportedShapes({TGIS_ShapeType::Point, TGIS_ShapeType::Arc, TGIS_ShapeType::Polygon});
  FLayer->Build(QString(), GisNoWorld(), TGIS_ShapeType::Polygon, TGIS_DimensionType::XY);
  FLayer->SetDefaultShapeType(TGIS_ShapeType::Polygon);
  FLayer->SetCSByEPSG(workingEPSG());
  FLayer->SetUseRTree(true);
}

TzkRBPExportShapes::~TzkRBPExportShapes() {
  // The items point into the layer: they go first.
  FItems.clear();
}

TzkRBPExportShape *TzkRBPExportShapes::Add(const TGIS_Shape *shp, const TzkArstid *Arstid,
                                           const TzkBetesLandsTyp *BeteslandsTyp) {
  if (!shp) return nullptr;
  std::unique_ptr<TGIS_Shape> fixed;
  try {
    fixed = FTopo.FixShapeEx(*shp);
  } catch (const EGIS_Exception &) {
    return nullptr;  // cannot be repaired: left out
  }
  if (!fixed || fixed->Area() <= kRBPExportAreaMin) return nullptr;
  if (FLayer->FieldCount() == 0 && shp->Layer()) FLayer->ImportStructure(*shp->Layer());
  // The repaired copy remembers the source layer, so it converts from that layer's system.
  std::unique_ptr<TGIS_Shape> inLayerCS =
      (shp->Layer() && epsgOf(shp->Layer()->CS().get()) != epsgOf(FLayer->CS().get())) ? fixed->CreateCopyCS(*FLayer)
                                                                                         : std::move(fixed);
  TGIS_Shape *dst = FLayer->AddShape(*inLayerCS, false);
  copyValues(*shp, *dst);
  FItems.push_back(std::make_unique<TzkRBPExportShape>(nullptr, dst, Arstid, BeteslandsTyp));
  return FItems.back().get();
}

void TzkRBPExportShapes::Clear() {
  FItems.clear();
  std::vector<TGIS_Uid> uids;
  for (TGIS_Shape *shp : FLayer->Loop()) uids.push_back(shp->Uid());
  for (TGIS_Uid uid : uids) FLayer->Delete(uid);
  FLayer->SaveAll();
}

bool TzkRBPExportShapes::Clip(TzkRBPExportShapes *Master) {
  if (!Master) return false;
  try {
    const bool byParent = FLayer->FindField(kParent) >= 0 && Master->Layer()->FindField(kGUID) >= 0;
    std::unordered_map<TGIS_Uid, const TzkRBPExportShape *> byUid;
    byUid.reserve(FItems.size());
    for (const auto &cand : FItems) byUid.emplace(cand->Shape()->Uid(), cand.get());
    for (int m = 0; m < Master->Count(); ++m) {
      TzkRBPExportShape *master = Master->ShapeGet(m);
      master->Shapes()->Clear();
      const TGIS_TopologyPrepared prepared(*master->Shape());
      const QString sGUID = byParent ? master->Shape()->GetFieldAsString(kGUID) : QString();
      // The layer's index gives the candidates whose extents meet the master's, in layer order.
      for (TGIS_Shape *shp : FLayer->Loop(master->Shape()->Extent())) {
        const auto found = byUid.find(shp->Uid());
        if (found == byUid.end()) continue;
        const TzkRBPExportShape *cand = found->second;
        if (cand->Arstid() != master->Arstid()) continue;
        if (byParent && cand->Shape()->GetFieldAsString(kParent) != sGUID) continue;
        std::unique_ptr<TGIS_Shape> piece = prepared.Intersection(*cand->Shape());
        if (!piece || piece->Area() <= kRBPExportAreaMin || !FTopo.IsValid(*piece)) continue;
        // The piece is the candidate's: the children take its fields, not the master's.
        std::unique_ptr<TGIS_Shape> own = cand->Shape()->CreateCopy();
        own->Assign(*piece);
        if (TzkRBPExportShape *child = master->Shapes()->Add(own.get(), cand->Arstid(), cand->BeteslandsTyp()))
          copyValues(*cand->Shape(), *child->Shape());
      }
    }
  } catch (const Exception &e) {
    FLog << e.Message();
    return false;
  }
  return true;
}

// --- TzkRBPExportShapeGPS ------------------------------------------------------------------------

TzkRBPExportShapeGPS::TzkRBPExportShapeGPS() {
  Build(QString(), GisNoWorld(), TGIS_ShapeType::Point, TGIS_DimensionType::XY);
  SetDefaultShapeType(TGIS_ShapeType::Point);
  for (int i = 0; i < 8; ++i) AddField(QStringLiteral("at%1").arg(i), TGIS_FieldType::Number, 4, 0);
  for (int i = 0; i < 4; ++i) AddField(QStringLiteral("inside%1").arg(i), TGIS_FieldType::Number, 4, 0);
  SetCSByEPSG(workingEPSG());
  SetUseRTree(true);
}

int TzkRBPExportShapeGPS::InsideSet(const TGIS_Shape *Poly, int at, int iLevel, int &iHit1, int &iHit2, int &iHit3) {
  iHit1 = iHit2 = iHit3 = 0;
  if (!Poly || at < 0 || at > 7) return 0;
  // The fields by position, looked up once for all positions.
  int inside[4];
  for (int i = 0; i < 4; ++i) inside[i] = fieldOrThrow(*this, QStringLiteral("inside%1").arg(i));
  const int atField = fieldOrThrow(*this, QStringLiteral("at%1").arg(at));
  const int mark = at + 1;
  const TGIS_TopologyPrepared prepared(*Poly);
  int claimed = 0;
  for (TGIS_Shape *pos : Loop(Poly->Extent())) {
    const TGIS_GeometryView v = pos->GeometryView();
    if (v.NumPoints == 0 || !prepared.InteriorsMeet(v.Points[0])) continue;
    pos->SetFieldAt(inside[0], 1);
    if (pos->GetFieldAsIntegerAt(atField) != 1) continue;
    if (iLevel < 1 || iLevel > 3 || pos->GetFieldAsIntegerAt(inside[iLevel]) != 0) continue;
    for (int level = 1; level <= iLevel; ++level) pos->SetFieldAt(inside[level], mark);
    ++iHit1;
    if (iLevel >= 2) ++iHit2;
    if (iLevel >= 3) ++iHit3;
    ++claimed;
  }
  return claimed;
}

// --- TzkRBPExportShapesGPS -----------------------------------------------------------------------

TzkRBPExportShapesGPS::TzkRBPExportShapesGPS(QObject *Owner)
    : QObject(Owner), FLayerAlla(std::make_unique<TzkRBPExportShapeGPS>()) {}

TzkRBPExportShapesGPS::~TzkRBPExportShapesGPS() = default;

int TzkRBPExportShapesGPS::AddPoints(TGIS_LayerVector *lay) {
  if (!lay) return 0;
  const TzkArstider &arstider = TzkRBPDefsPlan::Arstider();
  TzkRBPExportShapeGPS &alla = *FLayerAlla;
  const std::shared_ptr<TGIS_CSCoordinateSystem> dstCS = alla.CS();
  // Positions of a layer in a viewer are in the viewer's system; else in the layer's own.
  std::shared_ptr<TGIS_CSCoordinateSystem> srcCS = lay->Viewer() ? lay->Viewer()->CS() : lay->CS();
  if (epsgOf(srcCS.get()) == epsgOf(dstCS.get()) || !dstCS) srcCS.reset();
  int atField[8];
  for (int i = 0; i < 8; ++i) atField[i] = fieldOrThrow(alla, QStringLiteral("at%1").arg(i));
  int added = 0;
  for (TGIS_Shape *shp : lay->Loop()) {
    try {
      if (shp->IsEmpty()) continue;
      TGIS_Point pt = shp->GetFirstPoint();
      if (srcCS) pt = srcCS->ToCS(*dstCS, pt);
      TGIS_Shape *pos = nullptr;
      for (int i = 0; i < arstider.Count(); ++i) {
        const TzkArstid *at = arstider.ItemsGet(i);
        if (!at->IsIt(*shp)) continue;
        if (!pos) {
          pos = alla.CreateShape(TGIS_ShapeType::Point);
          pos->AddPart();
          pos->AddPoint(pt);
          for (int f = 0; f < alla.FieldCount(); ++f) pos->SetFieldAt(f, 0);
          ++added;
        }
        pos->SetFieldAt(atField[int(at->Arstid())], 1);
      }
    } catch (const Exception &) {
      // A position that cannot be read or converted is left out.
    }
  }
  return added;
}

int TzkRBPExportShapesGPS::CountInside() const {
  const int inside0 = fieldOrThrow(*FLayerAlla, QStringLiteral("inside0"));
  int n = 0;
  for (TGIS_Shape *pos : FLayerAlla->Loop())
    if (pos->GetFieldAsIntegerAt(inside0) > 0) ++n;
  return n;
}

void TzkRBPExportShapesGPS::Clear() {
  std::vector<TGIS_Uid> uids;
  for (TGIS_Shape *pos : FLayerAlla->Loop()) uids.push_back(pos->Uid());
  for (TGIS_Uid uid : uids) FLayerAlla->Delete(uid);
  FLayerAlla->SaveAll();
}
