/*
 * Holds the plan editor's edit functions; several only carry a kind and a title, while three do
 * geometry from the user's sketch. Search4Polys splits the one visible land that the line crosses
 * twice and records the result in the edit history. Search4Poly closes a line against existing
 * lands to form a new ring, and Search4Point picks up a nearby inventory point or starts a new
 * one. The splitting leaves its reason for a refusal in FsFailReason, while the others answer
 * through their return value or message.
 */
#include "plan/widgets/zkEditFunctions.h"

#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "plan/zkRBPDefs.h"
#include "editing/zkEditHistory.h"
#include "editing/widgets/zkEditSketch.h"
#include "kit/GisCS.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/GisTopology.h"
#include "kit/GisViewerBase.h"
#include "plan/zkSameByLayers.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const QString kID = QStringLiteral("ID");

// A part number past the last one gives an empty list.
std::vector<TGIS_Point> partPoints(const TGIS_Shape &shp, int part) {
  std::vector<TGIS_Point> pts;
  if (part >= shp.GetNumParts()) return pts;
  for (int i = 0; i < shp.GetPartSize(part); ++i) pts.push_back(shp.GetPoint(part, i));
  return pts;
}

std::unique_ptr<TGIS_Shape> polygonOf(const std::vector<TGIS_Point> &ring) {
  auto shp = std::make_unique<TGIS_Shape>(TGIS_ShapeType::Polygon);
  shp->AddPart();
  for (const TGIS_Point &p : ring) shp->AddPoint(p);
  return shp;
}

// The first match counts, so the start of a closed ring is found at 0 and not at its repeat at the
// end.
int indexOf(const std::vector<TGIS_Point> &pts, const TGIS_Point &p) {
  const auto it = std::find(pts.begin(), pts.end(), p);
  return it == pts.end() ? -1 : int(it - pts.begin());
}

// A crossing taken into a sketch: a vertex there is moved onto it, else it is inserted into the
// segment it lies on.
bool snapInto(TzkEditSketch &Sketch, const TGIS_Point &p) {
  switch (Sketch.VertexSearch(p)) {
  case svtExistant: Sketch.VertexMove(p); return true;
  case svtNew: Sketch.VertexInsert(p); return true;
  default: return false;
  }
}

// Area, date, user: the values a grazing land's geometry change stamps.
void stampArea(TGIS_Shape &shp) {
  // Square metres to hectares: 25000 is stored as 2.5.
  shp.SetField(QStringLiteral("Area"), shp.Area() / 10000.0);
  shp.SetField(QStringLiteral("Datum"), QDateTime::currentDateTime());
  shp.SetField(QStringLiteral("Digg_Av"), zkDefs->UserName());
}

// No layer and no coordinate system both give 0, so two layers without a system count as equal.
int epsgOf(const TGIS_Layer *lay) { return lay && lay->CS() ? lay->CS()->EPSG() : 0; }

}  // namespace

// ---- the common base

TzkEditFunction::TzkEditFunction(TEditFunction Func, const QString &sName, TzkEditLayers *EditLayers, QObject *Owner)
    : QObject(Owner), FFunc(Func), FsName(sName), FEditLayers(EditLayers) {}

TGIS_LayerVector *TzkEditFunctionBetesLandBase::Search4Layer(const TzkSameByLayers &Layers) const {
  return Layers.Layer(FBLandTyp, FArstid);
}

TzkEditFunctionNewBetesLand::TzkEditFunctionNewBetesLand(TzkEditLayers *EditLayers, QObject *Owner)
    : TzkEditFunctionBetesLandBase(efNewBetesLand, QStringLiteral("Skapa nytt betesland"), EditLayers, Owner) {}

TzkEditFunctionBLTypArstid::TzkEditFunctionBLTypArstid(TzkEditLayers *EditLayers, QObject *Owner)
    : TzkEditFunction(efBLTypArstid, QStringLiteral("Ändra beteslandstyp och/eller årstid"), EditLayers, Owner) {}

TzkEditFunctionShapeEdit::TzkEditFunctionShapeEdit(TzkEditLayers *EditLayers, QObject *Owner)
    : TzkEditFunction(efShapeEdit, QStringLiteral("Ändra objekt: geometri och beskrivning"), EditLayers, Owner) {}

TzkEditFunctionShapeEditAttr::TzkEditFunctionShapeEditAttr(TzkEditLayers *EditLayers, QObject *Owner)
    : TzkEditFunction(efShapeEditAttr, QStringLiteral("Ändra objekt: beskrivning"), EditLayers, Owner) {}

TzkEditFunctionShapeDelete::TzkEditFunctionShapeDelete(QObject *Owner)
    : TzkEditFunction(efShapeDelete, QStringLiteral("Radera objekt"), nullptr, Owner) {}

// ---- splitting a land

TzkEditFunctionShapeSplit::TzkEditFunctionShapeSplit(QObject *Owner)
    : TzkEditFunction(efShapeSplit, QStringLiteral("Dela objekt"), nullptr, Owner) {
  // The rule for grazing lands: only layers with KeyField are searched, and both halves get the
  // same stamp. While FRule.History is unset, the split goes to EditHistory().
  FRule.KeyField = QStringLiteral("Typ_Orsak");
  FRule.Stamp = [](TGIS_Shape &shp, bool) { stampArea(shp); };
  FRule.NewGUID = true;
  FRule.NoAreaReason = QStringLiteral("Linjen korsar ingen yta i något synligt lager med betesland.");
}

TzkEditFunctionShapeSplit::~TzkEditFunctionShapeSplit() {
  // The cutting line is this function's own: a map that shows it only borrows it and lets go of
  // it before it is freed.
  if (TGIS_ViewerBase *v = FLayArc ? FLayArc->Viewer() : nullptr) (void)v->Remove(FLayArc.get());
}

// Created at the first call and kept; the function owns the layer, so callers must not free it.
TGIS_LayerVector *TzkEditFunctionShapeSplit::LayArc() {
  if (!FLayArc) {
    FLayArc = std::make_unique<TGIS_LayerVector>();
    FLayArc->Build({}, GisNoWorld(), TGIS_ShapeType::Arc);
  }
  return FLayArc.get();
}

// The land is overwritten only after every check has passed and exactly two pieces exist. A
// refusal returns null in both Poly1 and Poly2, with FsFailReason set.
bool TzkEditFunctionShapeSplit::Search4Polys(TzkEditSketch &Sketch, TGIS_Shape *&Poly1, TGIS_Shape *&Poly2) {
  Poly1 = Poly2 = nullptr;
  FsFailReason.clear();
  const TGIS_Shape *line = Sketch.AsArc();
  // The sketch draws in the main map (zkEditLayers, the plan editor): its viewer is the main one.
  TGIS_ViewerBase *viewer = zkMainViewerBase();
  if (!line || line->IsEmpty() || !viewer) {
    FsFailReason = QStringLiteral("Ingen delningslinje är ritad.");
    return false;
  }
  const TGIS_LayerVector *layLine = Sketch.LayerArc();
  TGIS_Topology topo;

  TGIS_LayerVector *layFound = nullptr;
  TGIS_Uid uidFound = -1;
  int candidates = 0;
  // For the reason of a refusal: the layers with a land crossed twice, and those whose land the
  // line meets but crosses another number of times (the largest such number).
  QStringList candidateLayers;
  QString layOtherCount;
  size_t otherCount = 0;
  for (TGIS_Layer *l : viewer->Layers()) {
    auto *lay = dynamic_cast<TGIS_LayerVector *>(l);
    if (!lay || !lay->Active() || lay->FindField(FRule.KeyField) < 0) continue;
    if (lay->DefaultShapeType() != TGIS_ShapeType::Arc && lay->DefaultShapeType() != TGIS_ShapeType::Polygon) continue;
    // The line is looked at in the layer's system, so that a land in another system is still
    // found and the user is told why it cannot be split.
    std::unique_ptr<TGIS_Shape> lineHere = line->CreateCopyCS(*lay);
    const TGIS_Extent ext = lineHere->Extent();
    // The pattern asks that the interiors of line and land meet, so a land that the line only
    // touches along its border is passed over.
    for (TGIS_Shape *shp : lay->Loop(ext, {}, lineHere.get(), QStringLiteral("T********"))) {
      // Two crossings mean that the line enters once and leaves once. One means that it ends
      // inside the land, and four that it passes through twice, which would make more than two
      // pieces.
      const size_t crossings = topo.CrossingPoints(*lineHere, *shp).size();
      if (crossings != 2) {
        if (crossings > otherCount) {
          otherCount = crossings;
          layOtherCount = lay->Caption();
        }
        continue;
      }
      // Holds the latest hit, so it is only meaningful when candidates ends at 1.
      layFound = lay;
      uidFound = shp->Uid();
      ++candidates;
      if (!candidateLayers.contains(lay->Caption())) candidateLayers << lay->Caption();
    }
  }
  // The widest cause is named first. Two lands hit in one layer and one in another give the
  // message about several layers; a single layer with three hits gives the one about several
  // lands; a wrong number of crossings is told only when no land was crossed twice.
  if (candidates != 1) {
    if (candidateLayers.size() > 1)
      FsFailReason = QStringLiteral("Linjen korsar ytor i flera lager: %1. Dölj alla lager utom det som ska delas.")
                         .arg(candidateLayers.join(QStringLiteral(", ")));
    else if (candidates > 1)
      FsFailReason = QStringLiteral("Linjen korsar %1 ytor i lagret %2; den får bara korsa en.")
                         .arg(QString::number(candidates), candidateLayers.value(0));
    else if (otherCount > 0)
      FsFailReason = QStringLiteral("Linjen korsar gränsen till en yta i lagret %1 %2 gånger; den ska korsa den "
                                    "exakt två gånger.")
                         .arg(layOtherCount, QString::number(otherCount));
    else
      FsFailReason = FRule.NoAreaReason;
    return false;
  }

  TGIS_Shape *shp = layFound->GetShape(uidFound);
  shp = shp ? shp->MakeEditable() : nullptr;
  if (!shp) {
    FsFailReason = QStringLiteral("Ytan i lagret %1 kan inte ändras.").arg(layFound->Caption());
    return false;
  }
  // The search compared a converted copy of the line, but the split below uses the line as drawn,
  // so both must be in the same system.
  if (epsgOf(layFound) != epsgOf(layLine)) {
    FsFailReason = QStringLiteral("Lagret %1 har ett annat referenssystem än linjen.").arg(layFound->Caption());
    MessageDlgLocalized(QStringLiteral("Prova att byta referenssystem via Mirvalo inställningar samt starta om Mirvalo"),
                        mtError, {mbOK});
    return false;
  }
  topo.SetForceShapeFixing(true);
  std::vector<std::unique_ptr<TGIS_Shape>> pieces = topo.SplitByArc(*shp, *line, true);
  // Tested even after two crossings, because the steps below use exactly pieces[0] and pieces[1].
  if (pieces.size() != 2) {
    FsFailReason = QStringLiteral("Ytan i lagret %1 blev %2 delar, inte två.").arg(layFound->Caption(), QString::number(pieces.size()));
    return false;
  }

  TzkEditHistory *history = FRule.History ? FRule.History : EditHistory();
  // Must come before Assign below, which replaces the undivided outline.
  history->SetShpPrior1(shp);
  const bool hasId = layFound->FindField(kID) >= 0;
  // The new piece's id is taken before it joins the layer, as for any new area.
  const int idNew = hasId ? zkRBPDefs->ServerIdNew(layFound) : 0;
  // The existing land lives on as the first piece, and the second becomes a new shape. Stamping
  // follows Assign because the area must be that of the piece.
  shp->Assign(*pieces[0]);
  if (hasId && FRule.Stamp) FRule.Stamp(*shp, false);
  TGIS_Shape *shpNew = layFound->CreateShape(layFound->DefaultShapeType());
  shpNew->Assign(*pieces[1]);
  if (hasId) {
    shpNew->SetField(kID, idNew);
    if (FRule.Stamp) FRule.Stamp(*shpNew, true);
  }
  // Two areas with one identity would be one object to replication.
  if (FRule.NewGUID && shpNew->FindField(QStringLiteral("GUID")) >= 0)
    shpNew->SetField(QStringLiteral("GUID"), TzkDefs::GUIDGetNew());

  // Both halves go into one history item between Initialize and Finalize, so the split is a single
  // step.
  TzkEditHistoryItem *item = history->TransactionInitialize();
  item->ShapesPost()->Add(shp);
  item->ShapesPost()->Add(shpNew);
  history->TransactionFinalize();
  Poly1 = shp;
  Poly2 = shpNew;
  return true;
}

// ---- a new land adjoining an existing one

TzkEditFunctionNewBetesLandFromArc::TzkEditFunctionNewBetesLandFromArc(TzkEditLayers *EditLayers, QObject *Owner)
    : TzkEditFunctionBetesLandBase(efNewBetesLandFromArc,
                                   QStringLiteral("Skapa nytt betesland i anslutning till befintligt"), EditLayers,
                                   Owner) {}

TzkEditFunctionNewBetesLandFromArc::~TzkEditFunctionNewBetesLandFromArc() = default;

// Joins the crossed lands to one target, trims the line to the stretch outside it and closes that
// stretch along the target's outline. The line must be in one part, with both ends inside the
// target and exactly two crossings. On false, Poly is as it was, but the sketch may already have
// gained vertices at the crossings.
bool TzkEditFunctionNewBetesLandFromArc::Search4Poly(TzkEditSketch &Sketch, TGIS_Shape &Poly) {
  // Its destructor redraws the sketch on every way out, refusals included, since the steps below
  // change the sketch.
  struct Repaint {
    TzkEditSketch &s;
    ~Repaint() { s.SketchDraw(); }
  } repaint{Sketch};
  TGIS_LayerVector *lay = Sketch.Layer();
  const TGIS_Shape *line = Sketch.AsArc();
  if (!lay || !line || line->GetNumParts() != 1 || line->GetNumPoints() < 2) return false;
  TGIS_Topology topo;
  topo.SetForceShapeFixing(true);

  // Lands that hold the whole line pass the interior test but have no crossing, and so are left
  // out.
  std::vector<TGIS_Uid> uids;
  for (TGIS_Shape *shp : lay->Loop(line->Extent(), {}, line, QStringLiteral("T********")))
    if (!topo.CrossingPoints(*line, *shp).empty()) uids.push_back(shp->Uid());
  if (uids.empty()) return false;

  std::unique_ptr<TGIS_Shape> target;
  if (uids.size() == 1) {
    target = lay->GetShape(uids.front())->CreateCopy();
  } else {
    // The lands that touch the crossed ones, and those that touch them, form one target.
    for (size_t i = 0; i < uids.size(); ++i) {
      // The list grows while it is walked, hence an index, as push_back would invalidate an
      // iterator. With lands 4 and 9 crossed, 12 touching 9 and 15 touching 12, it becomes 4, 9,
      // 12, 15; listing each land once is what ends the walk.
      TGIS_Shape *listed = lay->GetShape(uids[i]);
      for (TGIS_Shape *shp : lay->Loop(listed->Extent())) {
        if (std::find(uids.begin(), uids.end(), shp->Uid()) != uids.end()) continue;
        if (topo.Intersect(*shp, *listed)) uids.push_back(shp->Uid());
      }
    }
    // copies owns the shapes and list only points to them, so copies must live until the union is
    // made.
    std::vector<std::unique_ptr<TGIS_Shape>> copies;
    std::vector<const TGIS_Shape *> list;
    for (TGIS_Uid uid : uids) {
      copies.push_back(lay->GetShape(uid)->CreateCopy());
      list.push_back(copies.back().get());
    }
    target = topo.UnionOnList(list, true);
  }
  if (!target) return false;

  const TGIS_Point first = line->GetPoint(0, 0);
  const TGIS_Point last = line->GetPoint(0, line->GetPartSize(0) - 1);
  // Crossed lands that do not touch leave a union in several parts; the part holding both ends of
  // the line becomes the target.
  if (target->GetNumParts() > 1) {
    for (auto &part : topo.SplitToSingleParts(*target))
      if (part->IsPointInside(first) && part->IsPointInside(last)) {
        target = std::move(part);
        break;
      }
  }
  if (target->GetNumParts() != 1 || !target->IsPointInside(first) || !target->IsPointInside(last)) return false;
  // Counted anew against the target, since borders between the joined lands are gone from its
  // outline.
  const std::vector<TGIS_Point> crossings = topo.CrossingPoints(*line, *target);
  if (crossings.size() != 2) return false;

  // A second sketch, kept between calls, that treats the outline as a line so the same vertex
  // search and insertion work on it.
  if (!FSketchPoly) {
    FSketchPoly = std::make_unique<TzkEditSketch>();
    FSketchPoly->SetShapeType(TGIS_ShapeType::Arc);
  }
  TzkEditSketch &work = *FSketchPoly;
  work.SketchReset();
  for (const TGIS_Point &p : partPoints(*target, 0)) work.VertexAddLast(p, false);
  // Each crossing becomes a vertex of both the line and the outline, which lets indexOf find the
  // same point in both further down.
  for (const TGIS_Point &c : crossings)
    if (!snapInto(Sketch, c) || !snapInto(work, c)) {
      work.SketchReset();
      return false;
    }

  // The sketch keeps only the stretch between the crossings.
  std::vector<TGIS_Point> pts = partPoints(*Sketch.AsArc(), 0);
  // The crossings may come in either order along the line, so the lower and the higher index are
  // sorted out first.
  const int i = indexOf(pts, crossings[0]), j = indexOf(pts, crossings[1]);
  if (i < 0 || j < 0 || i == j) return false;
  const int lo = std::min(i, j), hi = std::max(i, j);
  // Vertex 0 is deleted each time, as the rest move down. With 7 points and crossings at 2 and 5,
  // two go from the front and one from the end, leaving four.
  for (int k = 0; k < lo; ++k) {
    Sketch.SetVertexCurPart(0);
    Sketch.SetVertexCurPoint(0);
    Sketch.VertexDelete();
  }
  for (int k = int(pts.size()) - 1; k > hi; --k) Sketch.VertexDeleteLast();
  // pts was read before the deletions, so its indexes still hold; the + 1 takes in the second
  // crossing.
  const std::vector<TGIS_Point> arc(pts.begin() + lo, pts.begin() + hi + 1);

  const std::vector<TGIS_Point> ring = partPoints(*work.AsArc(), 0);
  work.SketchReset();
  const int n = int(ring.size());
  const int p = indexOf(ring, arc.front()), q = indexOf(ring, arc.back());
  // A closed ring repeats its first point, so even a triangle has 4.
  if (n < 4 || p < 0 || q < 0 || p == q) return false;

  // Both rings run along the line and back along the outline: A past ring index 0, B the
  // direct way.
  std::vector<TGIS_Point> ringA = arc, ringB = arc;
  if (q < p) {
    // With n = 9, p = 6 and q = 2, ring A goes on through 1, 0, 7, 6 and ring B through 3, 4, 5,
    // 6. Both end at p, where the line began, and so are closed.
    for (int k = q - 1; k >= 0; --k) ringA.push_back(ring[size_t(k)]);
    // Starts at n - 2 because n - 1 repeats index 0, which has just been added.
    for (int k = n - 2; k >= p; --k) ringA.push_back(ring[size_t(k)]);
    for (int k = q + 1; k <= p; ++k) ringB.push_back(ring[size_t(k)]);
  } else {
    // The mirrored case: with n = 9, p = 2 and q = 6, ring A takes 7, 0, 1, 2 and ring B takes 5,
    // 4, 3, 2.
    for (int k = q + 1; k <= n - 2; ++k) ringA.push_back(ring[size_t(k)]);
    for (int k = 0; k <= p; ++k) ringA.push_back(ring[size_t(k)]);
    for (int k = q - 1; k >= p; --k) ringB.push_back(ring[size_t(k)]);
  }
  const auto shpA = polygonOf(ringA), shpB = polygonOf(ringB);
  // One ring is the new land, the other that land with the existing one: the smaller wins.
  const TGIS_Shape &won = shpA->Area() < shpB->Area() ? *shpA : *shpB;
  // Poly is emptied only now that a ring has been chosen.
  Poly.Reset();
  Poly.AddPart();
  for (int k = 0; k < won.GetPartSize(0); ++k) Poly.AddPoint(won.GetPoint(0, k));
  return true;
}

// ---- inventory points

TzkEditFunctionNewInvPkt::TzkEditFunctionNewInvPkt(TzkEditLayers *EditLayers, QObject *Owner)
    : TzkEditFunction(efNewInvPkt, QStringLiteral("Skapa/ändra inventeringspunkt"), EditLayers, Owner) {}

TzkEditFunctionNewInvPkt::~TzkEditFunctionNewInvPkt() = default;

TGIS_LayerVector *TzkEditFunctionNewInvPkt::Search4Layer(const TzkSameByLayers &Layers) const {
  return Layers.layInvPkt();
}

// Keeps a copy because Search4Point goes on to empty and refill the shape itself; null drops the
// earlier copy.
void TzkEditFunctionNewInvPkt::SetShpSaved(const TGIS_Shape *Value) {
  FShpSaved = Value ? Value->CreateCopy() : nullptr;
}

double TzkEditFunctionNewInvPkt::SearchDistance(double dZoom) {
  // Written as a negation so that a zoom that is not a number also gets the plain distance.
  if (!(dZoom > 0)) return kSearchDistance;
  // Rounds the distance to whole steps at this zoom. If kSearchDistance were 5 and the zoom 0.5,
  // 2.5 would round to 3 and the result would be 6.
  return std::round(kSearchDistance * dZoom) / dZoom;
}

void TzkEditFunctionNewInvPkt::Search4Point(TzkEditSketch &Sketch, const TGIS_Point &Pnt, QString &Msg) {
  FShapeEdit = nullptr;
  TGIS_LayerVector *lay = Sketch.Layer();
  if (!lay) return;
  // A sketch without a viewer gives zoom 0 and so the unrounded search distance.
  TGIS_ViewerBase *viewer = Sketch.ViewerWnd() ? zkMainViewerBase() : nullptr;
  const double dist = SearchDistance(viewer ? viewer->Zoom() : 0);
  // Only a point the user sees is moved.
  TGIS_Shape *found = lay->LocateEx(Pnt, dist, true);
  // A point that cannot be made editable is treated as not found, and a new one is started.
  if (found && (found = found->MakeEditable())) {
    // Saved before Reset, while the shape still has its old position.
    SetShpSaved(found);
    found->Reset();
    found->AddPart();
    found->AddPoint(Pnt);
    FShapeEdit = found;
    Sketch.AssignFrom(found);
    Msg = QStringLiteral("Befintlig inventeringspunkt");
    return;
  }
  // An empty saved shape goes with a new point, since there is no earlier position to keep.
  SetShpSaved(nullptr);
  FShapeEdit = lay->CreateShape(lay->DefaultShapeType());
  Sketch.SketchReset();
  // Only the sketch gets the position here; the new shape has no point yet.
  Sketch.VertexAddLast(Pnt, false);
  Msg = QStringLiteral("Ny inventeringspunkt");
}
