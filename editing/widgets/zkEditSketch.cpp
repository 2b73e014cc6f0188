#include "editing/widgets/zkEditSketch.h"

#include "core/zkDefs.h"
#include "core/zkException.h"
#include "core/zkHooks.h"
#include "core/zkMessages.h"
#include "editing/zkClipBoardShape.h"
#include "editing/zkEditingHooks.h"
#include "kit/GisCS.h"
#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"

#include <algorithm>
#include <cmath>

#include <QtGlobal>

namespace {

// Numbers the sketch layers of the program so that their names stay unique in a viewer.
int g_iSketchCounter = 0;

// Distance from p to segment a-b: to the foot of the perpendicular inside it, else the nearer end.
double segmentDistance(const TGIS_Point &p, const TGIS_Point &a, const TGIS_Point &b) {
  const double dx = b.X - a.X, dy = b.Y - a.Y;
  const double len2 = dx * dx + dy * dy;
  const double t = len2 > 0 ? std::clamp(((p.X - a.X) * dx + (p.Y - a.Y) * dy) / len2, 0.0, 1.0) : 0;
  return zkDistance(p, GisPoint(a.X + t * dx, a.Y + t * dy));
}

// A free polygon of the non-empty parts [from, to) of a work line.
std::unique_ptr<TGIS_Shape> polygonOf(const std::vector<std::vector<TGIS_Point>> &parts, size_t from, size_t to) {
  auto shp = std::make_unique<TGIS_Shape>(TGIS_ShapeType::Polygon);
  for (size_t i = from; i < to; ++i) {
    if (parts[i].empty()) continue;
    shp->AddPart();
    for (const TGIS_Point &p : parts[i]) shp->AddPoint(p);
  }
  return shp;
}

std::vector<std::vector<TGIS_Point>> partsOf(const TGIS_Shape &shp) {
  std::vector<std::vector<TGIS_Point>> parts(size_t(shp.GetNumParts()));
  for (int p = 0; p < shp.GetNumParts(); ++p)
    for (int i = 0; i < shp.GetPartSize(p); ++i) parts[size_t(p)].push_back(shp.GetPoint(p, i));
  return parts;
}

std::unique_ptr<TGIS_LayerVector> sketchLayer(TGIS_ShapeType Type, int iEPSG) {
  auto lay = std::make_unique<TGIS_LayerVector>();
  lay->Build({}, GisNoWorld(), Type);
  lay->SetCachedPaint(false);
  lay->SetCSByEPSG(iEPSG);
  return lay;
}

// Holds a viewer's repaints for a scope.
class ViewerLock {
public:
  explicit ViewerLock(TGIS_ViewerWnd *v) : v_(v) {
    if (v_) v_->Lock();
  }
  ~ViewerLock() {
    if (v_) v_->Unlock();
  }
  Q_DISABLE_COPY(ViewerLock)

private:
  TGIS_ViewerWnd *v_;
};

} // namespace

TzkEditSketch::TzkEditSketch(QObject *Owner)
    : QObject(Owner), FshpArcWrk1(std::make_unique<TGIS_Shape>(TGIS_ShapeType::Arc)),
      FshpArcWrk2(std::make_unique<TGIS_Shape>(TGIS_ShapeType::Arc)),
      FshpBackUpRestore(std::make_unique<TGIS_Shape>(TGIS_ShapeType::Arc)) {
  makeLayers();
  FViewerWnd = zkDefs->ViewerWnd();
  FTopo.SetTolerance(1);
}

void TzkEditSketch::makeLayers() {
  if (!zkDefs) throw Exception(QStringLiteral("Internt fel: skissen behöver programmets definitioner."));
  const int iEPSG = zkDefs->RefSysEPSG();
  FlayPointOwn = sketchLayer(TGIS_ShapeType::Point, iEPSG);
  FlayPoint = TGIS_LayerHandle(FlayPointOwn.get());
  FlayPointOwn->AddField(QStringLiteral("ID"), TGIS_FieldType::Number, 6);
  FlayPointOwn->AddField(QStringLiteral("Part"), TGIS_FieldType::Number, 6);
  FlayPointOwn->AddField(QStringLiteral("Point"), TGIS_FieldType::Number, 6);
  FlayPointOwn->AddField(QStringLiteral("Label"), TGIS_FieldType::String, 12);
  FlayPointOwn->Params()->Labels.Visible = true;
  FlayPointOwn->Params()->Labels.Field = QStringLiteral("Label");
  FlayArcOwn = sketchLayer(TGIS_ShapeType::Arc, iEPSG);
  FlayArc = TGIS_LayerHandle(FlayArcOwn.get());
  FshpArc = FlayArcOwn->CreateShape(TGIS_ShapeType::Arc);
}

// The nodes and the line leave the map with the sketch; a map emptied meanwhile took them.
TzkEditSketch::~TzkEditSketch() { leaveViewer(); }

void TzkEditSketch::leaveViewer() {
  if (!FViewerWnd) return;
  for (const QString &name : {FsLayerPointName, FsLayerArcName}) {
    TGIS_Layer *lay = name.isEmpty() ? nullptr : FViewerWnd->Get(name);
    if (lay && (lay == LayerPoint() || lay == LayerArc())) FViewerWnd->Delete(name);
  }
}

void TzkEditSketch::ensureLayers() {
  if (renewLayers() && FViewerWnd) SetViewerWnd(FViewerWnd);
}

bool TzkEditSketch::renewLayers() {
  if (!layersGone()) return false;
  // The drawn line went with the map: nothing of the sketch is kept, and a layer that is left
  // goes too, so that the viewer holds one pair of sketch layers.
  const bool attached = !FsLayerPointName.isEmpty() || !FsLayerArcName.isEmpty();
  leaveViewer();
  FsLayerPointName.clear();
  FsLayerArcName.clear();
  FNodes.clear();
  FshpPoint = nullptr;
  FshpArc = nullptr;
  FParts.clear();
  FiPart = -1;
  FiPoint = -1;
  makeLayers();
  return attached;
}

// ---- viewer and layer

void TzkEditSketch::SetViewerWnd(TGIS_ViewerWnd *Value) {
  if (!Value) throw Exception(QStringLiteral("Internt fel: skissen behöver ett kartfönster."));
  // The new layers go into the viewer given here, not back into the one that lost them.
  (void)renewLayers();
  ViewerLock lock(Value);
  // Adding layers may move the view or take another system; the user's view is kept.
  const auto cs = Value->CS();
  const TGIS_Extent ext = Value->VisibleExtent();
  FViewerWnd = Value;
  auto attach = [&](std::unique_ptr<TGIS_LayerVector> &own, const QString &name, QString &attached) {
    if (own) {
      own->SetName(name + QString::number(g_iSketchCounter++));
      attached = own->Name();
      own->SetHideFromLegend(true);
      Value->Add(std::move(own));
    }
  };
  attach(FlayPointOwn, QStringLiteral("$SketchNodes"), FsLayerPointName);
  LayerPoint()->SetActive(true);
  attach(FlayArcOwn, QStringLiteral("$SketchArc"), FsLayerArcName);
  LayerArc()->SetActive(true);
  Value->SetCS(cs);
  Value->SetVisibleExtent(ext);
}

void TzkEditSketch::SetLayer(TGIS_LayerVector *Value) {
  ensureLayers();
  FLayer = TGIS_LayerHandle(Value);
  if (!Value || !Value->Viewer()) return;
  SetViewerWnd(zkDefs->ViewerWnd());
  LayerPoint()->SetCS(Value->CS());
  LayerArc()->SetCS(Value->CS());
}

TGIS_ViewerWnd *TzkEditSketch::drawViewer() const {
  const TGIS_LayerVector *arc = LayerArc();
  return arc ? dynamic_cast<TGIS_ViewerWnd *>(arc->Viewer()) : nullptr;
}

// ---- building blocks

void TzkEditSketch::partOpen() {
  FParts.emplace_back();
  ++FiPart;
  FiPoint = -1;
}

void TzkEditSketch::pointAppend(const TGIS_Point &Ptg) {
  if (FParts.empty()) partOpen();
  std::vector<TGIS_Point> &part = FParts.back();
  if (part.empty()) FshpArc->AddPart();
  part.push_back(Ptg);
  ++FiPoint;
  FshpArc->AddPoint(Ptg);
  TGIS_Shape *node = LayerPoint()->CreateShape(TGIS_ShapeType::Point);
  node->AddPoint(Ptg);
  node->SetField(QStringLiteral("ID"), qint64(node->Uid()));
  node->SetField(QStringLiteral("Part"), FiPart);
  node->SetField(QStringLiteral("Point"), FiPoint);
  node->SetField(QStringLiteral("Label"), QStringLiteral("%1:%2").arg(FiPart + 1).arg(FiPoint + 1));
  FshpPoint = node;
  FNodes.push_back(node);
}

// A part re-made as it is: the closed-ring rule of VertexAddLast is for the user's new vertices,
// and would cut a line whose vertex was moved onto its start.
void TzkEditSketch::partReAdd(const std::vector<TGIS_Point> &Part) {
  partOpen();
  if (!Part.empty()) FsMsg.clear();
  for (const TGIS_Point &p : Part) pointAppend(p);
}

void TzkEditSketch::rebuild(const Parts &From) {
  SketchReset();
  for (const auto &part : From) partReAdd(part);
}

bool TzkEditSketch::crosses(const TGIS_Point &Ptg) {
  FshpArcWrk1->Reset();
  FshpArcWrk1->AddPoint(FParts.back().back());
  FshpArcWrk1->AddPoint(Ptg);
  std::vector<TGIS_Point> pts;
  if (FiPart <= 0) {
    pts = FTopo.CrossingPoints(*FshpArcWrk1, *FshpArc);
  } else {
    FshpArcWrk2->Reset();
    for (const TGIS_Point &p : FParts.back()) FshpArcWrk2->AddPoint(p);
    pts = FTopo.CrossingPoints(*FshpArcWrk1, *FshpArcWrk2);
  }
  FshpArcWrk1->Reset();
  FshpArcWrk2->Reset();
  // The new segment always meets the line at its start; a second point is a crossing.
  return pts.size() >= 2;
}

int TzkEditSketch::PartPointCount(int Part) const {
  // PartCount reads a sketch whose layers went as empty.
  return Part >= 0 && Part < PartCount() ? int(FParts[size_t(Part)].size()) : 0;
}

// ---- parts

void TzkEditSketch::PartAdd() {
  PartFinish();
  partOpen();
}

void TzkEditSketch::PartFinish() {
  ensureLayers();
  partFinish();
}

// Gives false when the last part breaks its kind's rules (then the sketch stays as it was).
bool TzkEditSketch::partFinish() {
  if (FShapeType == TGIS_ShapeType::Point || FParts.empty()) return true;
  Parts c = FParts;
  size_t k = c.size() - 1;
  bool ok = true;
  if (FShapeType == TGIS_ShapeType::Arc) ok = c[k].size() > 1;
  if (FShapeType == TGIS_ShapeType::Polygon) {
    if (c[k].size() < 3) {
      ok = false;
    } else {
      const double d = zkDistance(c[k].front(), c[k].back());
      if (!(d <= 1)) c[k].push_back(c[k].front());
      ok = c[k].size() > 3;
    }
    if (ok && k > 0) {
      const auto a = polygonOf(c, 0, k);
      const auto b = polygonOf(c, k, k + 1);
      if (!FTopo.Contains(*a, *b) && FTopo.Intersect(*a, *b)) {
        TGIS_Shape p(TGIS_ShapeType::Point);
        p.AddPoint(c[k].front());
        // A part begun outside the area cuts its overlap away; one begun inside extends it.
        const auto r = FTopo.Relate(*a, p, QStringLiteral("FF*FF")) ? FTopo.Difference(*a, *b) : FTopo.Union(*a, *b);
        if (r) {
          c = partsOf(*r);
          k = c.size() - 1;
        }
      }
    }
  }
  if (ok) rebuild(c);
  return ok;
}

bool TzkEditSketch::PartOk() {
  ensureLayers();
  FsMsg.clear();
  const auto before = [&](size_t more) {
    return FiPart >= 1 && FParts[size_t(FiPart - 1)].size() > more;
  };
  switch (FShapeType) {
  case TGIS_ShapeType::Point:
    if (FiPoint == 0) return true;
    FsMsg = QStringLiteral("Ingen punkt skapad");
    return false;
  case TGIS_ShapeType::Arc: {
    bool ok = FiPoint < 0 ? before(1) : FiPart >= 0 && FiPoint > 0;
    ok = ok && SketchLength() > 0;
    if (!ok) FsMsg = QStringLiteral("Linje kräver minst två punkter");
    return ok;
  }
  case TGIS_ShapeType::Polygon: {
    const bool ok = FiPoint < 0 ? before(3) : FiPart >= 0 && FiPoint > 1;
    if (!ok) FsMsg = QStringLiteral("Yta kräver minst fyra punkter");
    return ok;
  }
  default:
    return false;
  }
}

bool TzkEditSketch::SketchOk() {
  if (!PartOk()) return false;   // PartOk makes sure of the layers
  // A part the rules refuse (an area whose ends already meet with only three vertices) is not
  // a finished sketch, whatever the vertex count said.
  const bool open = !FParts.empty() && !FParts.back().empty();
  if (!partFinish() && open) {
    FsMsg = FShapeType == TGIS_ShapeType::Polygon ? QStringLiteral("Yta kräver minst fyra punkter")
                                                  : QStringLiteral("Linje kräver minst två punkter");
    return false;
  }
  return true;
}

bool TzkEditSketch::PartSelect(const TGIS_Point &Ptg) {
  FsMsg.clear();
  if (!PartOk() || VertexSearch(Ptg) != svtExistant) return false;
  if (FiPoint == -1) {
    if (FiVertexCurPart == FiPart - 1) return false;
  } else {
    if (FiVertexCurPart == FiPart) return false;
    PartAdd();
    // Finishing may have merged parts: the vertex is looked up again.
    if (VertexSearch(Ptg) != svtExistant) return false;
  }
  const int found = FiVertexCurPart;
  const Parts c = FParts;
  SketchReset();
  for (size_t i = 0; i + 1 < c.size(); ++i)
    if (int(i) != found) partReAdd(c[i]);
  partReAdd(c[size_t(found)]);
  SketchDraw();
  FsMsg = QStringLiteral("Ny del vald");
  return true;
}

void TzkEditSketch::PartReSet() {
  ensureLayers();
  const int n = PartCount();
  if (n == 0) return;
  const int m = FParts.back().empty() ? n - 3 : n - 2;
  if (n == 1 || m < 0) {
    SketchReset();
    return;
  }
  rebuild(Parts(FParts.begin(), FParts.begin() + m + 1));
}

// ---- vertices

void TzkEditSketch::VertexAddLast(const TGIS_Point &Ptg, bool Check) {
  ensureLayers();
  // A refusal of the sketch as it was does not hold for the sketch with this point.
  FsMsg.clear();
  if (FParts.empty()) partOpen();
  // A closed ring is done: the point begins the next part.
  if (FiPoint > 2 && zkSamePoint(FParts.back().back(), FParts.back().front())) PartAdd();
  if (Check && FiPoint >= 2 && crosses(Ptg)) return;
  pointAppend(Ptg);
}

void TzkEditSketch::VertexDeleteLast() {
  ensureLayers();
  const int n = PartCount();
  if (n == 0) return;
  int k = n - 1;
  if (FParts[size_t(k)].empty()) --k;
  if (k >= 0 && SketchLength() > 0) {
    Parts c(FParts.begin(), FParts.begin() + k + 1);
    if (!c[size_t(k)].empty()) c[size_t(k)].pop_back();
    rebuild(c);
  } else {
    SketchReset();
    partOpen();
  }
}

TzkSearchVertexType TzkEditSketch::VertexSearch(const TGIS_Point &Ptg) {
  ensureLayers();
  for (size_t p = 0; p < FParts.size(); ++p)
    for (size_t i = 0; i < FParts[p].size(); ++i)
      if (zkDistance(FParts[p][i], Ptg) < FdSelectDistance) {
        FiVertexCurPart = int(p);
        FiVertexCurPoint = int(i);
        FVertexCur1 = FVertexCur2 = FParts[p][i];
        return svtExistant;
      }
  for (size_t p = 0; p < FParts.size(); ++p)
    for (size_t i = 0; i + 1 < FParts[p].size(); ++i)
      if (segmentDistance(Ptg, FParts[p][i], FParts[p][i + 1]) < FdSelectDistance) {
        FiVertexCurPart = int(p);
        FiVertexCurPoint = int(i);
        FVertexCur1 = FParts[p][i];
        FVertexCur2 = FParts[p][i + 1];
        return svtNew;
      }
  return svtNone;
}

// The current vertex's part in a copy of the work line; null when there is no such vertex.
std::vector<TGIS_Point> *TzkEditSketch::curPart(Parts &Copy) const {
  if (FiVertexCurPart < 0 || FiVertexCurPart >= int(Copy.size())) return nullptr;
  auto &part = Copy[size_t(FiVertexCurPart)];
  return FiVertexCurPoint >= 0 && FiVertexCurPoint < int(part.size()) ? &part : nullptr;
}

// An area's ring whose last vertex repeats its first: the two are one corner.
bool TzkEditSketch::closedRing(const std::vector<TGIS_Point> &Part) const {
  return FShapeType == TGIS_ShapeType::Polygon && Part.size() > 3 && zkSamePoint(Part.front(), Part.back());
}

void TzkEditSketch::VertexDelete() {
  ensureLayers();
  Parts c = FParts;
  if (auto *part = curPart(c)) {
    const size_t i = size_t(FiVertexCurPoint);
    if (closedRing(*part) && (i == 0 || i + 1 == part->size())) {
      // The corner goes with both its copies; the ring closes again on its new first vertex
      // when enough of it is left to be an area.
      part->pop_back();
      part->erase(part->begin());
      if (part->size() >= 3) part->push_back(part->front());
    } else {
      part->erase(part->begin() + FiVertexCurPoint);
    }
    rebuild(c);
  }
}

void TzkEditSketch::VertexInsert(const TGIS_Point &Ptg) {
  ensureLayers();
  Parts c = FParts;
  if (auto *part = curPart(c)) {
    part->insert(part->begin() + FiVertexCurPoint + 1, Ptg);
    rebuild(c);
  }
}

void TzkEditSketch::VertexDrop(const TGIS_Point &Ptg, TzkSearchVertexType Hit, int iPart, int iPoint) {
  ensureLayers();
  TGIS_Point to = Ptg;
  if (Hit == svtExistant)
    to = FVertexCur1;
  else if (Hit == svtNew && FiVertexCurPart != iPart)
    VertexInsert(Ptg);
  FiVertexCurPart = iPart;
  FiVertexCurPoint = iPoint;
  VertexMove(to);
}

void TzkEditSketch::VertexMove(const TGIS_Point &Ptg) {
  ensureLayers();
  Parts c = FParts;
  if (auto *part = curPart(c)) {
    const size_t i = size_t(FiVertexCurPoint);
    if (closedRing(*part) && (i == 0 || i + 1 == part->size()))
      part->front() = part->back() = Ptg;
    else
      (*part)[i] = Ptg;
    rebuild(c);
  }
}

TGIS_Point TzkEditSketch::VertexSnap(const TGIS_Point &Ptg) {
  // A snapping layer that has gone snaps to nothing rather than to the edited layer.
  TGIS_LayerVector *lay = FSnapLayer.IsEmpty() ? Layer() : SnapLayer();
  if (!lay) return Ptg;
  TGIS_Shape *shp = lay->LocateEx(Ptg, FdSnapDistance, false);
  return shp ? VertexSnap2Shape(Ptg, shp) : Ptg;
}

TGIS_Point TzkEditSketch::VertexSnap2Shape(const TGIS_Point &Ptg, const TGIS_Shape *Shp) const {
  if (!Shp) return Ptg;
  double dist = 0;
  const TGIS_Point near = TzkDefs::SnapPoint(Shp, Ptg, FdSnapDistance, dist);
  return Shp->SnapPoint(near, FdSnapDistance, dist);
}

TGIS_Point TzkEditSketch::Point(int i) const {
  // The nodes of layers that went are gone with them.
  if (i < 0 || i >= int(FNodes.size()) || layersGone())
    throw Exception(QStringLiteral("Internt fel: skissen har ingen punkt %1.").arg(i));
  return FNodes[size_t(i)]->GetFirstPoint();
}

TGIS_Point TzkEditSketch::PointFirst() const { return Point(0); }
TGIS_Point TzkEditSketch::PointLast() const { return Point(int(FNodes.size()) - 1); }
TGIS_Shape *TzkEditSketch::PointFirstAsShape() const { return FNodes.empty() || layersGone() ? nullptr : FNodes.front(); }
TGIS_Shape *TzkEditSketch::PointLastAsShape() const { return FNodes.empty() || layersGone() ? nullptr : FNodes.back(); }

// ---- whole sketch

void TzkEditSketch::SketchReset() {
  ensureLayers();
  LayerPoint()->RevertShapes();
  FNodes.clear();
  FshpPoint = nullptr;
  FshpArc->Reset();
  FParts.clear();
  if (TGIS_ViewerWnd *v = drawViewer()) v->InvalidateTopmost();
  FiPart = -1;
  FiPoint = -1;
}

void TzkEditSketch::SketchDraw() {
  ensureLayers();
  TGIS_ViewerWnd *v = drawViewer();
  if (!v) v = zkDefs->ViewerWnd();
  if (v) v->InvalidateTopmost();
}

void TzkEditSketch::AssignFrom(const TGIS_Shape *Shp) {
  SketchReset();
  if (!Shp) return;
  Parts parts = partsOf(*Shp);
  // Shapes of layers that no viewer shows come into the viewer's system; all points are
  // converted before the sketch changes.
  const TGIS_LayerVector *src = Shp->Layer();
  TGIS_ViewerWnd *v = drawViewer() ? drawViewer() : FViewerWnd.data();
  if (src && !src->Viewer() && src->CS() && v && v->CS())
    for (auto &part : parts)
      for (TGIS_Point &p : part) p = src->CS()->ToCS(*v->CS(), p);
  ViewerLock lock(drawViewer());
  for (const auto &part : parts) {
    partOpen();
    for (const TGIS_Point &p : part) pointAppend(p);
  }
}

void TzkEditSketch::AssignTo(TGIS_Shape *Shp) {
  if (!Shp) return;
  PartFinish();   // makes sure of the layers
  TGIS_Shape *target = Shp;
  if (Shp->IsLayerShape())
    if (TGIS_Shape *editable = Shp->MakeEditable()) target = editable;
  target->Reset();
  for (const auto &part : FParts) {
    if (part.empty()) continue;
    target->AddPart();
    for (const TGIS_Point &p : part) target->AddPoint(p);
  }
}

void TzkEditSketch::ShapeBackUp() { AssignTo(FshpBackUpRestore.get()); }

void TzkEditSketch::ShapeRestore() {
  AssignFrom(FshpBackUpRestore.get());
  FshpBackUpRestore->Reset();
}

double TzkEditSketch::SketchLength() const { return layersGone() ? 0 : FshpArc->Length(); }

double TzkEditSketch::SketchLengthCS() const { return layersGone() ? 0 : FshpArc->LengthCS(); }

// ---- geometry operations

std::unique_ptr<TGIS_Shape> TzkEditSketch::workPolygon() const { return polygonOf(FParts, 0, FParts.size()); }

namespace {

// The "GUID" of an area of a layer, or "True" when there is no such field to name it by.
QString guidText(const TGIS_Shape &shp) {
  const TGIS_LayerVector *lay = shp.Layer();
  if (!lay || lay->FindField(QStringLiteral("GUID")) < 0) return QStringLiteral("True");
  return shp.GetFieldAsString(QStringLiteral("GUID"));
}

bool extentWithin(const TGIS_Extent &inner, const TGIS_Extent &outer) {
  return inner.XMin >= outer.XMin && inner.XMax <= outer.XMax && inner.YMin >= outer.YMin && inner.YMax <= outer.YMax &&
         inner.XMin <= inner.XMax && inner.YMin <= inner.YMax;
}

void errorBox(const QString &sMsg) {
  // A caller with nothing to say gets no empty box.
  if (!sMsg.isEmpty()) MessageDlgLocalized(sMsg, mtError, {mbOK});
}

} // namespace

QString TzkEditSketch::AssignFromClipboard(TGIS_Shape *Shp, const QString &sFldsToSkip) {
  TzkClipBoardShape clip;
  if (!Shp || !clip.HasData() || !clip.AssignTo(Shp, sFldsToSkip))
    return QStringLiteral("Ingen skiss på klippbord att kopiera ifrån");
  TGIS_Shape *target = Shp->IsLayerShape() ? Shp->MakeEditable() : Shp;
  AssignFrom(target);
  // The closing vertex the ring got comes off, so that the area is drawn on from the line's end.
  if (clip.AssignedFromShapeType() == TGIS_ShapeType::Arc && target->ShapeType() == TGIS_ShapeType::Polygon)
    VertexDeleteLast();
  SketchDraw();
  target->Reset();
  return QStringLiteral("Skiss kopierad från klippbord");
}

QString TzkEditSketch::ArcFromLine(const TGIS_Point &PntStart, const TGIS_Point &PntEnd, const TGIS_Shape *ShapeMaster) {
  struct Nearest {
    double Dist = 1.7e308;
    int Part = -1;
    int Segment = -1;
  } a, b;
  const auto consider = [](Nearest &best, const TGIS_Point &p, int part, int seg, const TGIS_Point &v0,
                           const TGIS_Point &v1) {
    const double d = segmentDistance(p, v0, v1);
    // Only a nearer segment wins, so the first of equally near ones stays.
    if (d < best.Dist) best = {d, part, seg};
  };
  const Parts master = ShapeMaster ? partsOf(*ShapeMaster) : Parts();
  for (size_t p = 0; p < master.size(); ++p)
    for (size_t j = 0; j + 1 < master[p].size(); ++j) {
      consider(a, PntStart, int(p), int(j), master[p][j], master[p][j + 1]);
      consider(b, PntEnd, int(p), int(j), master[p][j], master[p][j + 1]);
    }
  // A master without a segment to follow counts as no common part.
  if (a.Part < 0 || a.Part != b.Part) return QStringLiteral("Start-och slut-punkt måste ligga på samma del");
  const std::vector<TGIS_Point> &part = master[size_t(a.Part)];
  SketchReset();
  PartAdd();
  const bool forward = a.Segment < b.Segment;
  const Nearest &from = forward ? a : b;
  const Nearest &to = forward ? b : a;
  VertexAddLast(forward ? PntStart : PntEnd);
  for (int j = from.Segment + 1; j <= to.Segment; ++j) VertexAddLast(part[size_t(j)]);
  VertexAddLast(forward ? PntEnd : PntStart);
  return {};
}

QString TzkEditSketch::CheckOverLap2Master(TGIS_LayerVector *layMaster, const QString &sMsg) {
  ensureLayers();
  QString R;
  if (layMaster) {
    const std::unique_ptr<TGIS_Shape> P = workPolygon();
    const TGIS_Extent extSketch = FshpArc->Extent();
    std::unique_ptr<TGIS_Shape> kept;
    QString keptGUID;
    for (TGIS_Shape *M : layMaster->Loop(GisWholeWorld())) {
      if (M->GetNumParts() == 1 && FTopo.Contains(*M, *P)) {
        R = guidText(*M);
        break;
      }
      if (!FTopo.Intersect(*M, *P) && !extentWithin(M->Extent(), extSketch)) continue;
      std::unique_ptr<TGIS_Shape> I = FTopo.Intersection(*M, *P);
      // The larger piece wins; the earlier one a tie.
      if (I && (!kept || I->Area() > kept->Area())) {
        kept = std::move(I);
        keptGUID = guidText(*M);
      }
    }
    // A sketch wholly inside one area stays as it is, even where it also overlaps another.
    if (R.isEmpty() && kept) {
      R = keptGUID;
      AssignFrom(kept.get());
    }
  }
  if (R.isEmpty()) errorBox(sMsg);
  return R;
}

QString TzkEditSketch::CheckOverLap2Master(const TGIS_Shape *shpMaster, const QString &sMsg) {
  ensureLayers();
  QString R;
  if (shpMaster) {
    // A master of a layer no viewer shows (the sameby border in its own file's system) is compared
    // in the viewer's system.
    std::unique_ptr<TGIS_Shape> copy;
    const TGIS_Shape *A = shpMaster;
    const TGIS_LayerVector *src = shpMaster->Layer();
    TGIS_ViewerWnd *v = drawViewer() ? drawViewer() : FViewerWnd.data();
    if (src && !src->Viewer() && src->CS() && v && v->CS()) {
      copy = std::make_unique<TGIS_Shape>(TGIS_ShapeType::Polygon);
      for (const auto &part : partsOf(*shpMaster)) {
        copy->AddPart();
        for (const TGIS_Point &p : part) copy->AddPoint(src->CS()->ToCS(*v->CS(), p));
      }
      A = copy.get();
    }
    const std::unique_ptr<TGIS_Shape> P = workPolygon();
    if (A->GetNumParts() == 1 && FTopo.Contains(*A, *P)) {
      R = guidText(*shpMaster);
    } else if (FTopo.Intersect(*A, *P) || extentWithin(A->Extent(), FshpArc->Extent())) {
      if (std::unique_ptr<TGIS_Shape> I = FTopo.Intersection(*A, *P)) {
        R = guidText(*shpMaster);
        AssignFrom(I.get());
      }
    }
  }
  if (R.isEmpty()) errorBox(sMsg);
  return R;
}

bool TzkEditSketch::CheckOverLap2Sibling(const TGIS_Shape *shpSibling) {
  if (!shpSibling) return true;
  ensureLayers();
  const std::unique_ptr<TGIS_Shape> P = workPolygon();
  if (shpSibling->GetNumParts() == 1 && FTopo.Contains(*shpSibling, *P)) return true;
  if (FTopo.Intersection(*P, *shpSibling))
    if (std::unique_ptr<TGIS_Shape> D = FTopo.Difference(*P, *shpSibling)) AssignFrom(D.get());
  return true;
}

bool TzkEditSketch::CheckOverLap2Siblings(TGIS_LayerVector *laySiblings, TGIS_Uid iUId) {
  if (!laySiblings) return true;
  ensureLayers();
  const bool bNamn = laySiblings->FindField(QStringLiteral("Namn")) >= 0;
  for (TGIS_Shape *N : laySiblings->Loop(GisWholeWorld())) {
    // Each neighbour is tested against the sketch as the earlier ones left it.
    const std::unique_ptr<TGIS_Shape> P = workPolygon();
    if (N->GetNumParts() == 1 && FTopo.Contains(*N, *P)) break;
    if (N->Uid() == iUId || !FTopo.Intersect(*N, *P)) continue;
    if (!FTopo.Intersection(*P, *N)) continue;
    const QString sNamn = bNamn ? N->GetFieldAsString(QStringLiteral("Namn")) : QString();
    const QString sAsk = FormatMessage(QStringLiteral("Aktuell skiss överlappar %s."), {sNamn}) + QStringLiteral("\r\r") +
                         QStringLiteral("Ska den aktuella skissen klippas så att överlappet försvinner?");
    if (MessageDlgLocalized(sAsk, mtConfirmation, {mbYes, mbNo}) != mrYes) continue;
    if (std::unique_ptr<TGIS_Shape> D = FTopo.Difference(*P, *N)) AssignFrom(D.get());
  }
  return true;
}

QString TzkEditSketch::ClipToSameBy() {
  const TGIS_Shape *poly = zkHook(zkEditLayersHooks().SameByPolygon, "SameByPolygon")();
  if (!poly) return QStringLiteral("Ingen sameby definierad");
  const QString R = CheckOverLap2Master(poly, FsMsg);
  SketchDraw();
  return R.isEmpty() ? QStringLiteral("Ingen del av skissen är inom samebygränsen")
                     : QStringLiteral("Skiss klippt mot samebygräns");
}

void TzkEditSketch::SketchBufferAsPoint(const TGIS_Point &Ptg, double Width) {
  PartAdd();
  // The 41st vertex lies on the first: a ring of 40 sides.
  for (int k = 0; k <= 40; ++k) {
    const double a = k * M_PI / 20;
    VertexAddLast(GisPoint(Ptg.X + Width * std::cos(a), Ptg.Y + Width * std::sin(a)), false);
  }
}

void TzkEditSketch::SketchBufferAsPoint(double Width) {
  ensureLayers();
  if (FshpArc->GetNumParts() == 0) return;
  const TGIS_Point first = FshpArc->GetPoint(0, 0);
  SketchReset();
  SketchBufferAsPoint(first, Width);
}

namespace {

// The kit's buffer, or null when it made none (a negative width around a line).
std::unique_ptr<TGIS_Shape> bufferMade(TGIS_Topology &Topo, const TGIS_Shape &Shp, double Width) {
  std::unique_ptr<TGIS_Shape> B = Topo.Buffer(Shp, Width);
  return B && B->GetNumPoints() > 0 ? std::move(B) : nullptr;
}

} // namespace

bool TzkEditSketch::SketchBufferAsArc(double Width) {
  ensureLayers();
  std::vector<size_t> filled;
  for (size_t i = 0; i < FParts.size(); ++i)
    if (!FParts[i].empty()) filled.push_back(i);
  if (filled.empty()) return false;
  if (filled.size() == 1) {
    const std::unique_ptr<TGIS_Shape> B = bufferMade(FTopo, *FshpArc, Width);
    if (B) AssignFrom(B.get());
    return bool(B);
  }
  // The earlier parts stay as they are; only the last one is buffered.
  TGIS_Shape L(TGIS_ShapeType::Arc);
  for (const TGIS_Point &p : FParts[filled.back()]) L.AddPoint(p);
  const std::unique_ptr<TGIS_Shape> B = bufferMade(FTopo, L, Width);
  if (!B) return false;
  const std::unique_ptr<TGIS_Shape> G = polygonOf(FParts, 0, filled.back());
  AssignFrom(G.get());
  for (const auto &part : partsOf(*B)) {
    PartAdd();
    for (const TGIS_Point &p : part) VertexAddLast(p, true);
  }
  return true;
}

bool TzkEditSketch::SketchBufferAsPoly(double Width) {
  ensureLayers();
  if (FshpArc->GetNumParts() == 0) return false;
  TGIS_Shape S(TGIS_ShapeType::Polygon);
  AssignTo(&S);
  const std::unique_ptr<TGIS_Shape> B = bufferMade(FTopo, S, Width);
  if (B) AssignFrom(B.get());
  return bool(B);
}

void TzkEditSketch::SketchAddArrowHead() {
  if (!PartOk()) return;
  const std::vector<TGIS_Point> *last = nullptr;
  for (const auto &part : FParts)
    if (!part.empty()) last = &part;
  if (!last || last->size() < 2) return;
  const TGIS_Point E = last->back();
  const TGIS_Point D = (*last)[last->size() - 2];
  const double theta = std::atan2(D.Y - E.Y, D.X - E.X);
  const double h = zkDistance(E, D) / 3;
  const TGIS_Point left = GisPoint(E.X - h * std::cos(theta + 3 * M_PI / 4), E.Y - h * std::sin(theta + 3 * M_PI / 4));
  const TGIS_Point right = GisPoint(E.X - h * std::cos(theta - 3 * M_PI / 4), E.Y - h * std::sin(theta - 3 * M_PI / 4));
  PartAdd();
  VertexAddLast(left, false);
  VertexAddLast(E, false);
  VertexAddLast(right, false);
  SketchDraw();
}

void TzkEditSketch::SketchSwap() {
  ensureLayers();
  Parts c = FParts;
  for (auto &part : c) std::reverse(part.begin(), part.end());
  rebuild(c);
}
