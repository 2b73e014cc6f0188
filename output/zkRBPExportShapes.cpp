#include "output/zkRBPExportShapes.h"

#include "core/zkDefs.h"
#include "kit/GisCS.h"
#include "kit/GisViewerBase.h"
#include "plan/zkArstider.h"
#include "plan/zkRBPDefsPlan.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace {

// The working reference system's EPSG code; none without a definitions object (tools).
int workingEPSG() { return zkDefs ? zkDefs->RefSysEPSG() : 0; }

int epsgOf(const TGIS_CSCoordinateSystem *cs) { return cs ? cs->EPSG() : 0; }

// Every value of src's fields that dst's layer also has.
void copyValues(const TGIS_Shape &src, TGIS_Shape &dst) {
  const TGIS_FieldList &flds = dst.Fields();
  for (int i = 0; i < flds.Count(); ++i) {
    const int j = src.FindField(flds.At(i).Name);
    if (j >= 0) dst.SetFieldAt(i, src.GetFieldAt(j));
  }
}

// A field the layer must have, by position.
int fieldOrThrow(const TGIS_LayerVector &lay, const QString &name) {
  const int i = lay.FindField(name);
  if (i < 0) throw EGIS_Exception(QStringLiteral("The field %1 does not exist in layer %2").arg(name, lay.Name()));
  return i;
}

// A whole-number field of a position (its season flags and marks), read as a filter reads it,
// which makes no QVariant; other kinds of values as GetFieldAsIntegerAt reads them.
int wholeAt(const TGIS_Shape &pos, int field) {
  TGIS_FilterCell cell;
  if (pos.FilterFieldCellAt(field, cell)) {
    if (cell.Kind == TGIS_FilterCell::Kinds::Empty) return 0;
    if (cell.Kind == TGIS_FilterCell::Kinds::Number && std::trunc(cell.Number) == cell.Number &&
        std::abs(cell.Number) <= double(std::numeric_limits<int>::max()))
      return int(cell.Number);
  }
  return pos.GetFieldAsIntegerAt(field);
}

const QString kParent = QStringLiteral("Parent");
const QString kGUID = QStringLiteral("GUID");

}  // namespace

// --- TzkRBPExportShape ---------------------------------------------------------------------------

TzkRBPExportShape::TzkRBPExportShape(QObject *Owner, TGIS_Shape *shp, const TzkArstid *at, const TzkBetesLandsTyp *blt)
    : QObject(Owner), FShape(shp), FBeteslandsTyp(blt), FArstid(at) {}

TzkRBPExportShape::~TzkRBPExportShape() = default;

TzkRBPExportShapes *TzkRBPExportShape::Shapes() const {
  if (!FShapes) FShapes = std::make_unique<TzkRBPExportShapes>();
  return FShapes.get();
}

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
  // Most polygons are valid as they stand: only the others are copied into a repaired shape.
  std::unique_ptr<TGIS_Shape> fixed;
  try {
    if (!FTopo.IsValid(*shp)) {
      fixed = FTopo.FixShapeEx(*shp);
      if (!fixed) return nullptr;
    }
  } catch (const EGIS_Exception &) {
    return nullptr;  // cannot be repaired: left out
  }
  const TGIS_Shape &valid = fixed ? *fixed : *shp;
  if (valid.Area() <= kRBPExportAreaMin) return nullptr;
  return addRepaired(valid, *shp, Arstid, BeteslandsTyp);
}

TzkRBPExportShape *TzkRBPExportShapes::addRepaired(const TGIS_Shape &geometry, const TGIS_Shape &values,
                                                   const TzkArstid *Arstid, const TzkBetesLandsTyp *BeteslandsTyp) {
  const TGIS_LayerVector *from = values.Layer();
  if (FLayer->FieldCount() == 0 && from) FLayer->ImportStructure(*from);
  // The geometry remembers its layer, so it converts from that layer's system.
  std::unique_ptr<TGIS_Shape> converted;
  if (from && epsgOf(from->CS().get()) != epsgOf(FLayer->CS().get())) converted = geometry.CreateCopyCS(*FLayer);
  TGIS_Shape *dst = FLayer->AddShape(converted ? *converted : geometry, false);
  copyValues(values, *dst);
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
    std::unordered_map<TGIS_Uid, size_t> byUid;
    byUid.reserve(FItems.size());
    for (size_t i = 0; i < FItems.size(); ++i) byUid.emplace(FItems[i]->Shape()->Uid(), i);
    // Each candidate converted once, on its first master: a candidate meets several.
    std::vector<std::unique_ptr<TGIS_TopologyPrepared>> converted(FItems.size());
    for (int m = 0; m < Master->Count(); ++m) {
      TzkRBPExportShape *master = Master->ShapeGet(m);
      master->Shapes()->Clear();
      const TGIS_TopologyPrepared prepared(*master->Shape());
      const QString sGUID = byParent ? master->Shape()->GetFieldAsString(kGUID) : QString();
      // The layer's index gives the candidates whose extents meet the master's, in layer order.
      for (TGIS_Shape *shp : FLayer->Loop(master->Shape()->Extent())) {
        const auto found = byUid.find(shp->Uid());
        if (found == byUid.end()) continue;
        const TzkRBPExportShape *cand = FItems[found->second].get();
        if (cand->Arstid() != master->Arstid()) continue;
        if (byParent && cand->Shape()->GetFieldAsString(kParent) != sGUID) continue;
        std::unique_ptr<TGIS_TopologyPrepared> &other = converted[found->second];
        if (!other) other = std::make_unique<TGIS_TopologyPrepared>(*cand->Shape());
        // The layer's index has found the candidates whose extents meet the master's: most meet
        // the master itself, so the overlay comes without a test first.
        std::unique_ptr<TGIS_Shape> piece = prepared.Intersection(*other);
        if (!piece || piece->Area() <= kRBPExportAreaMin || !FTopo.IsValid(*piece)) continue;
        // Valid and large enough already; the piece is the candidate's: the children take its
        // values, not the master's.
        master->Shapes()->addRepaired(*piece, *cand->Shape(), cand->Arstid(), cand->BeteslandsTyp());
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
  // No spatial index: marking passes over all positions.
}

int TzkRBPExportShapeGPS::InsideSet(const TGIS_Shape *Poly, int at, int iLevel, int &iHit1, int &iHit2, int &iHit3) {
  std::vector<TzkRBPGPSInsideTest> tests(1);
  tests[0].Poly = Poly;
  tests[0].At = at;
  tests[0].Level = iLevel;
  InsideSet(tests);
  iHit1 = tests[0].Hit1;
  iHit2 = tests[0].Hit2;
  iHit3 = tests[0].Hit3;
  return tests[0].Claimed;
}

namespace {

// The tests whose polygons' extents a position may lie in: a grid over all of them, each cell
// listing the tests whose extents meet it, in the order of the tests.
class GpsTestGrid {
public:
  explicit GpsTestGrid(const std::vector<TGIS_Extent> &extents) {
    for (const TGIS_Extent &e : extents)
      if (!e.IsEmpty()) all_ = all_.IsEmpty() ? e : GisMaxExtent(all_, e);
    if (all_.IsEmpty()) return;
    const int side = std::clamp(int(std::ceil(std::sqrt(4.0 * double(extents.size())))), 1, 256);
    nx_ = all_.XMax > all_.XMin ? side : 1;
    ny_ = all_.YMax > all_.YMin ? side : 1;
    std::vector<std::vector<uint32_t>> cells(size_t(nx_) * size_t(ny_));
    for (uint32_t t = 0; t < extents.size(); ++t) {
      const TGIS_Extent &e = extents[t];
      if (e.IsEmpty()) continue;
      for (int y = cellY(e.YMin); y <= cellY(e.YMax); ++y)
        for (int x = cellX(e.XMin); x <= cellX(e.XMax); ++x) cells[size_t(y) * size_t(nx_) + size_t(x)].push_back(t);
    }
    start_.push_back(0);
    for (const auto &c : cells) {
      items_.insert(items_.end(), c.begin(), c.end());
      start_.push_back(uint32_t(items_.size()));
    }
  }
  // The tests of the cell of p: [first, last).
  std::pair<const uint32_t *, const uint32_t *> At(const TGIS_Point &p) const {
    if (start_.empty() || p.X < all_.XMin || p.X > all_.XMax || p.Y < all_.YMin || p.Y > all_.YMax) return {};
    const size_t c = size_t(cellY(p.Y)) * size_t(nx_) + size_t(cellX(p.X));
    return {items_.data() + start_[c], items_.data() + start_[c + 1]};
  }

private:
  // Monotone in the coordinate, so a point in an extent falls in a cell the extent covers.
  int cellX(double x) const { return cellOf(x, all_.XMin, all_.XMax, nx_); }
  int cellY(double y) const { return cellOf(y, all_.YMin, all_.YMax, ny_); }
  static int cellOf(double v, double lo, double hi, int n) {
    if (n == 1) return 0;
    return std::clamp(int(std::floor((v - lo) / (hi - lo) * n)), 0, n - 1);
  }
  TGIS_Extent all_ = GisNoWorld();
  int nx_ = 1, ny_ = 1;
  std::vector<uint32_t> start_;
  std::vector<uint32_t> items_;
};

} // namespace

void TzkRBPExportShapeGPS::InsideSet(std::vector<TzkRBPGPSInsideTest> &tests) {
  // The marks of a position hang on nothing but the tests it meets, in their order: one pass over
  // the positions, in the layer's order, takes each through its tests in turn.
  std::vector<std::unique_ptr<TGIS_TopologyPrepared>> prepared(tests.size());
  std::vector<TGIS_Extent> extents(tests.size(), GisNoWorld());
  bool any = false;
  for (size_t t = 0; t < tests.size(); ++t) {
    TzkRBPGPSInsideTest &test = tests[t];
    test.Hit1 = test.Hit2 = test.Hit3 = test.Claimed = 0;
    if (!test.Poly || test.At < 0 || test.At > 7) continue;
    prepared[t] = std::make_unique<TGIS_TopologyPrepared>(*test.Poly);
    extents[t] = test.Poly->Extent();
    any = true;
  }
  if (!any) return;
  // The fields by position, looked up once for all positions.
  int inside[4];
  for (int i = 0; i < 4; ++i) inside[i] = fieldOrThrow(*this, QStringLiteral("inside%1").arg(i));
  std::vector<int> atField(tests.size(), -1);
  for (size_t t = 0; t < tests.size(); ++t)
    if (prepared[t]) atField[t] = fieldOrThrow(*this, QStringLiteral("at%1").arg(tests[t].At));
  // Loops keep to the layer's scope; so does this pass.
  const std::shared_ptr<const TGIS_Filter> scope = Scope().trimmed().isEmpty() ? nullptr : TGIS_Filter::Parse(Scope());
  const GpsTestGrid grid(extents);
  ForEachShape([&](const TGIS_Shape &view) {
    const TGIS_GeometryView v = view.GeometryView();
    if (v.NumPoints == 0) return true;
    const TGIS_Point p = v.Points[0];
    const auto [first, last] = grid.At(p);
    if (first == last || (scope && !scope->Evaluate(view))) return true;
    TGIS_Shape *pos = nullptr;   // the layer's own shape, for the marks
    for (const uint32_t *t = first; t != last; ++t) {
      const TGIS_Extent &e = extents[*t];
      if (p.X < e.XMin || p.X > e.XMax || p.Y < e.YMin || p.Y > e.YMax || !prepared[*t]->InteriorsMeet(p)) continue;
      if (!pos) pos = GetShape(view.Uid());
      if (wholeAt(*pos, inside[0]) != 1) pos->SetFieldAt(inside[0], 1);
      TzkRBPGPSInsideTest &test = tests[*t];
      const int level = test.Level;
      if (wholeAt(*pos, atField[*t]) != 1) continue;
      if (level < 1 || level > 3 || wholeAt(*pos, inside[level]) != 0) continue;
      for (int l = 1; l <= level; ++l)
        if (wholeAt(*pos, inside[l]) != test.At + 1) pos->SetFieldAt(inside[l], test.At + 1);
      ++test.Hit1;
      if (level >= 2) ++test.Hit2;
      if (level >= 3) ++test.Hit3;
      ++test.Claimed;
    }
    return true;
  });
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
  // Into the layer's columns: marking reads the positions there and writes its marks into them.
  alla.SaveAll();
  return added;
}

int TzkRBPExportShapesGPS::CountInside() const {
  const int inside0 = fieldOrThrow(*FLayerAlla, QStringLiteral("inside0"));
  int n = 0;
  for (TGIS_Shape *pos : FLayerAlla->Loop())
    if (wholeAt(*pos, inside0) > 0) ++n;
  return n;
}

void TzkRBPExportShapesGPS::Clear() {
  std::vector<TGIS_Uid> uids;
  for (TGIS_Shape *pos : FLayerAlla->Loop()) uids.push_back(pos->Uid());
  for (TGIS_Uid uid : uids) FLayerAlla->Delete(uid);
  FLayerAlla->SaveAll();
}
