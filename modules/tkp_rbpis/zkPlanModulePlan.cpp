/*
 * Reads a tree of routes, stretches and measures from three display layers, edits tree and layers
 * together, and stores the result in the database tables. Reading joins the rows by their Parent
 * GUID. An edit writes the object and its display shape, records the shape before and after in the
 * current undo transaction, and then finalizes or drops that transaction. What remains for saving
 * is the edit action on each object: saveAll walks the tree by it and copies display shapes into
 * rows. Operations that fail leave their reason in FLog, which the callers clear at the start.
 */
#include "modules/tkp_rbpis/zkPlanModulePlan.h"

#include "core/zkDateTime.h"
#include "core/zkDefs.h"
#include "core/zkHooks.h"
#include "core/zkMessages.h"
#include "plan/zkRBPDefs.h"
#include "core/zkSplash.h"
#include "editing/zkEditHistory.h"
#include "editing/zkFeatureDocs.h"
#include "editing/zkLayerSQLite.h"
#include "kit/GisCS.h"
#include "kit/GisFilter.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/GisTopology.h"
#include "kit/formats/GisLayerSQLite.h"
#include "modules/tkp_rbpis/zkPlanModuleDB.h"
#include "modules/tkp_rbpis/zkTKPLayer.h"
#include "plan/zkSameByar.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

const QString kPlanSamebyId = QStringLiteral("SamebyId");
// 2 marks a deleted row, which is kept and hidden rather than removed; a live row gets 1 when it
// is saved.
const QString kPlanBorttag = QStringLiteral("Borttag");
// Carries the object's edit action as a number, in layers that have the field.
const QString kPlanOrigId = QStringLiteral("Orig_Id");
const QString kPlanUtfordDen = QStringLiteral("UtfordDen");

// Distance from p to the nearest point of segment a-b: the foot of the perpendicular when it
// falls within the segment, else the nearer end.
double planSegmentDistance(const TGIS_Point &p, const TGIS_Point &a, const TGIS_Point &b) {
  const double dx = b.X - a.X, dy = b.Y - a.Y, len2 = dx * dx + dy * dy;
  // The share of the way from a to b, held within 0 to 1. With a (0,0) and b (10,0), p (3,4) gives
  // 0.3 and distance 4; p (13,4) gives 1.3, cut to 1, and distance 5. A segment of no length uses
  // 0, which avoids dividing by zero and measures to a.
  const double t = len2 > 0 ? std::clamp(((p.X - a.X) * dx + (p.Y - a.Y) * dy) / len2, 0.0, 1.0) : 0.0;
  return std::hypot(a.X + t * dx - p.X, a.Y + t * dy - p.Y);
}

// A segment of a line: vertex Seg to Seg + 1 of part Part.
struct PlanSegment {
  // Stays -1 when the line has no segment, which MeasureAlongStretch tests for.
  int Part = -1;
  int Seg = -1;
};

// The line's segment nearest to p; of equally near ones the first.
PlanSegment planNearestSegment(const TGIS_Shape &line, const TGIS_Point &p) {
  PlanSegment best;
  double dBest = GIS_MAX_DOUBLE;
  for (int i = 0; i < line.GetNumParts(); ++i)
    for (int j = 0; j + 1 < line.GetPartSize(i); ++j) {
      const double d = planSegmentDistance(p, line.GetPoint(i, j), line.GetPoint(i, j + 1));
      // A point on a vertex is equally near two segments and gets the earlier: with vertices at 0,
      // 10 and 20, the point 10 belongs to segment 0.
      if (d < dBest) {
        dBest = d;
        best = {i, j};
      }
    }
  return best;
}

QString planNowText() { return TzkDefs::TimeAsString(zkDateTime::FromQt(QDateTime::currentDateTime())); }

// The rows whose field holds the value, the value bound as a literal so that no text of a
// package can change the condition.
QString planEquals(const QString &sField, const QString &sValue) {
  return TGIS_Filter::Condition(sField, TGIS_FilterCompare::Equal, sValue);
}

// A stored row's values and geometry from its display shape, with the given Borttag.
void planCopyToRow(const TGIS_Shape *Src, TGIS_Shape *Dst, bool bGeometry, int iBorttag) {
  TGIS_LayerVector *laySrc = Src->Layer();
  TGIS_LayerVector *layDst = Dst->Layer();
  if (bGeometry) zkDefs->CopyGeometry(Src, Dst);
  // Goes by the row's own fields: one that the display layer lacks keeps the value it has in the
  // row.
  for (int i = 0; i < layDst->FieldCount(); ++i) {
    const QString name = layDst->FieldInfo(i).Name;
    if (laySrc->FindField(name) >= 0) Dst->SetField(name, Src->GetField(name));
  }
  // Must follow the loop, which may just have copied the display shape's own Borttag.
  Dst->SetField(kPlanBorttag, iBorttag);
}

}  // namespace

// The layers and the progress window are used but not owned, so they must outlive the plan.
TzkPlanModulePlan::TzkPlanModulePlan(TzkSplash &Progress, TGIS_LayerVector *layRoute, TGIS_LayerVector *layStretch,
                                     TGIS_LayerVector *layMeasure, const QString &sNoRouteShape)
    : FlayRoute(layRoute), FlayStretch(layStretch), FlayMeasure(layMeasure), FsNoRouteShape(sNoRouteShape),
      FProgress(Progress) {}

TzkPlanModulePlan::~TzkPlanModulePlan() = default;

bool TzkPlanModulePlan::RevertShapes() {
  // A rebuild through rebuildWith destroys the old tree objects, so no pointer to one may be kept
  // across this call.
  ReBuild();
  return true;
}

// ---- helpers of the modules

QString TzkPlanModulePlan::currentExtId() {
  TzkSameBy *by = zkRBPDefs ? zkRBPDefs->SameBy() : nullptr;
  return by ? by->ExtId() : QString();
}

TzkSameBy *TzkPlanModulePlan::builtInSameBy(const QString &sExtId) {
  if (sExtId.isEmpty() || !zkRBPDefs || !zkRBPDefs->SameByar()) return nullptr;
  TzkSameBy *by = zkRBPDefs->SameByar()->Find(sExtId);
  // A hit counts only when its external id is the one asked for, whatever else Find may match on.
  return by && by->ExtId().compare(sExtId, Qt::CaseInsensitive) == 0 ? by : nullptr;
}

void TzkPlanModulePlan::showProgress(const QString &sMsg, bool bShow) {
  FProgress.ShowMsg(sMsg);
  if (bShow) FProgress.show();
}

void TzkPlanModulePlan::hideProgress() { FProgress.hide(); }

bool TzkPlanModulePlan::saveTree(bool bMustSave, TzkPlanModuleDB *DB, const std::vector<TSaveLevel> &Order,
                                 const std::vector<TSaveBranch> &Branches) {
  FLog.clear();
  if (!bMustSave) return true;
  // A failed save returns before the rebuild, so the tree keeps its edit actions and the save can
  // be tried again. After a successful one the display layers may have been filled anew, and the
  // tree has to follow them.
  if (!saveAll(DB, Order, Branches)) return false;
  ReBuild();
  return true;
}

QString TzkPlanModulePlan::parentIs(const QString &sGUID) { return planEquals(QStringLiteral("Parent"), sGUID); }

void TzkPlanModulePlan::readFromShape(TzkFeature &F, TGIS_Shape *Shp) {
  Shp->SetHidden(Shp->GetFieldAsInteger(kPlanBorttag) == 2);
  F.AssignFromShape(Shp);
}

std::unique_ptr<TzkFeature> TzkPlanModulePlan::readObject(TzkFeature *Parent, TGIS_Shape *Shp, const TReadKind &Kind) {
  std::unique_ptr<TzkFeature> f = Kind.Make();
  f->SetParent(Parent);
  readFromShape(*f, Shp);
  // The object's own fields come last so that Fill finds the common ones in place; the readUtford
  // template, for one, names the measure by its stored GUID in the log.
  Kind.Fill(*f, Shp);
  return f;
}

void TzkPlanModulePlan::readRoutes(const std::function<TzkFeature *(TGIS_Shape *)> &ContainerOf, const TReadKind &Route,
                                   const TReadKind &Stretch, const TReadKind &Measure) {
  for (TGIS_Shape *shpLed : FlayRoute->Loop()) {
    // ContainerOf must give a container for each route, deleted ones included, since the route is
    // added to it below.
    TzkFeature *container = ContainerOf(shpLed);
    std::unique_ptr<TzkFeature> led = readObject(container, shpLed, Route);
    for (TGIS_Shape *shpStr : FlayStretch->Loop(GisWholeWorld(), parentIs(led->GUID()))) {
      std::unique_ptr<TzkFeature> stracka = readObject(led.get(), shpStr, Stretch);
      for (TGIS_Shape *shpAtg : FlayMeasure->Loop(GisWholeWorld(), parentIs(stracka->GUID())))
        stracka->Add(readObject(stracka.get(), shpAtg, Measure));
      led->Add(std::move(stracka));
    }
    container->Add(std::move(led));
  }
}

void TzkPlanModulePlan::readUtford(TGIS_Shape *Shp, const QString &sGUID, bool &bUtford, QDateTime &Den) {
  const QString sUtford = Shp->GetFieldAsString(kPlanUtfordDen);
  bUtford = false;
  if (sUtford.isEmpty()) return;
  try {
    // When the text cannot be converted the assignment is not reached: Den keeps what the caller
    // passed in and bUtford stays false.
    Den = zkDateTime::ToQt(zkDateTime::PosDBStringToDateTime(sUtford));
    bUtford = true;
  } catch (const zkDateTime::EConvertError &) {
    FLog << QStringLiteral("Åtgärden %1 har ett ogiltigt utförandedatum: %2").arg(sGUID, sUtford);
  }
}

// The empty text is what readUtford takes as not done, so the date of a measure that is not done
// is not stored.
QString TzkPlanModulePlan::utfordText(bool bUtford, const QDateTime &Den) {
  return bUtford ? TzkDefs::TimeAsString(zkDateTime::FromQt(Den)) : QString();
}

TzkEditHistoryItem *TzkPlanModulePlan::transaction() {
  TzkEditHistory *h = EditHistory();
  // The helpers of one edit each ask for the transaction here and so record into the same item
  // until it is finalized or dropped.
  return h->Current() ? h->Current() : h->TransactionInitialize();
}

QString TzkPlanModulePlan::LastChangeOf(const TzkFeature *Container, QString &sLastUser) {
  QString sDen;
  sLastUser.clear();
  std::function<void(const TzkFeature *)> visit = [&](const TzkFeature *parent) {
    for (int i = 0; i < parent->Count(); ++i) {
      const TzkFeature *f = parent->Features(i);
      // Compares texts, so it relies on AndradDen sorting in order of time. An object is compared
      // before its descendants, so on a tie a route wins over its own stretches.
      if (sDen.isEmpty() || f->AndradDen().compare(sDen, Qt::CaseInsensitive) > 0) {
        sDen = f->AndradDen();
        sLastUser = f->AndradAv();
      }
      visit(f);
    }
  };
  visit(Container);
  return sDen;
}

// Looks below Container only; the container's own edit action does not count. The search ends at
// the first edit found.
bool TzkPlanModulePlan::AnyEdit(const TzkFeature *Container) {
  for (int i = 0; i < Container->Count(); ++i) {
    const TzkFeature *f = Container->Features(i);
    if (f->EditAction() != eaNone || AnyEdit(f)) return true;
  }
  return false;
}

// ---- editing

void TzkPlanModulePlan::writeCommonFields(TzkFeature *Obj, int iAction, TGIS_Shape *Shp) {
  TGIS_Shape *s = Shp->MakeEditable();
  // The first action stays: a new object that is then changed remains eaNew, so that saving
  // inserts a row instead of looking for one to update. Only deletion, below, replaces an earlier
  // action.
  if (Obj->EditAction() == eaNone) Obj->SetEditAction(TzkFeatureEditAction(iAction));
  if (s->FindField(kPlanSamebyId) >= 0) s->SetField(kPlanSamebyId, currentExtId());
  s->SetField(QStringLiteral("Beskr"), Obj->Beskr());
  const QString sUser = zkDefs ? zkDefs->UserName() : QString();
  // Taken once, so that a new object's SkapadDen and AndradDen are the same.
  const QString sNow = planNowText();
  if (iAction == eaNew) {
    s->SetField(QStringLiteral("SkapadAv"), sUser);
    s->SetField(QStringLiteral("SkapadDen"), sNow);
  } else if (iAction == eaDelete) {
    Obj->SetDeleted(true);
    Obj->SetEditAction(eaDelete);
    s->SetField(kPlanBorttag, 2);
    s->SetHidden(true);
  }
  s->SetField(QStringLiteral("AndradAv"), sUser);
  s->SetField(QStringLiteral("AndradDen"), sNow);
  // Has to come after the action is settled above, since it stores the resulting action and not
  // iAction.
  if (s->FindField(kPlanOrigId) >= 0) s->SetField(kPlanOrigId, int(Obj->EditAction()));
  // Read back from the shape, so that the object holds the texts as the layer stored them.
  Obj->SetAndradAv(s->GetFieldAsString(QStringLiteral("AndradAv")));
  Obj->SetAndradDen(s->GetFieldAsString(QStringLiteral("AndradDen")));
}

bool TzkPlanModulePlan::failEdit(const QString &sMsg) {
  if (!sMsg.isEmpty()) FLog << sMsg;
  // Gives the caller a reason to show even when neither sMsg nor an earlier step left one.
  if (FLog.isEmpty()) FLog << QStringLiteral("Redigeringen kunde inte utföras");
  EditHistory()->TransactionDrop();
  return false;
}

void TzkPlanModulePlan::writeMeasureFields(TGIS_Shape *Shp, const QString &sParent, int iAtgKod, bool bUtford,
                                           const QDateTime &UtfordDen) {
  Shp->SetField(QStringLiteral("Parent"), sParent);
  // The callers pass 0 for a measure without a chosen code.
  Shp->SetField(QStringLiteral("AtgKod"), iAtgKod);
  Shp->SetField(kPlanUtfordDen, utfordText(bUtford, UtfordDen));
}

bool TzkPlanModulePlan::finishEdit(TGIS_Shape *Shp) {
  transaction()->ShapesPost()->Add(Shp);
  EditHistory()->TransactionFinalize();
  return true;
}

bool TzkPlanModulePlan::addStretch(TzkFeature *Route, std::unique_ptr<TzkFeature> Copy, TGIS_Shape *Shp,
                                   const std::function<void(double)> &SetLangdKM) {
  // Kept because Copy is empty after the move, and a failure needs the pointer to take the stretch
  // out again.
  TzkFeature *added = Copy.get();
  // The stretch must be in the tree, and its shape in the layer, before the rebuild, which makes
  // the polygon from the route's children.
  Route->Add(std::move(Copy));
  transaction()->ShapesPost()->Add(Shp);
  if (!rebuildRoute(Route, false, SetLangdKM)) {
    Route->Extract(added);
    return failEdit(QString());
  }
  EditHistory()->TransactionFinalize();
  return true;
}

bool TzkPlanModulePlan::stretchChanged(TzkFeature *Stretch, TGIS_Shape *Shp, const std::function<bool()> &RebuildRoute) {
  TzkEditHistoryItem *tr = transaction();
  tr->ShapesPost()->Add(Shp);
  if (!RebuildRoute()) return false;
  // The measures follow the changed stretch; deleted ones stay as they were stored.
  for (int i = 0; i < Stretch->Count(); ++i) {
    TzkFeature *atg = Stretch->Features(i);
    TGIS_Shape *shpAtg = atg->Deleted() ? nullptr : FlayMeasure->GetShape(atg->UId());
    if (!shpAtg) continue;
    // Recorded before the measure is laid out again, since that changes the shape in place.
    tr->ShapesPrior()->Add(shpAtg);
    // A measure that cannot be laid onto the stretch keeps its line, its width and its change
    // stamp.
    if (!MeasureAlongStretch(shpAtg->MakeEditable(), Shp)) continue;
    atg->SetBredd(Stretch->Bredd());
    shpAtg->MakeEditable()->SetField(QStringLiteral("BreddM"), Stretch->Bredd());
    writeCommonFields(atg, eaEdit, shpAtg);
    tr->ShapesPost()->Add(shpAtg);
  }
  EditHistory()->TransactionFinalize();
  return true;
}

bool TzkPlanModulePlan::rebuildRoute(TzkFeature *Route, bool bPrior, const std::function<void(double)> &SetLangdKM) {
  TzkEditHistoryItem *tr = transaction();
  // The old polygon has to be recorded first, because routeFromStretches edits an existing one in
  // place.
  if (bPrior)
    if (TGIS_Shape *old = FlayRoute->GetShape(Route->UId())) tr->ShapesPrior()->Add(old);
  TGIS_Shape *poly = nullptr;
  try {
    poly = routeFromStretches(Route);
  } catch (const Exception &e) {
    FLog << e.Message();
    return false;
  }
  if (!poly) return false;
  // The length is taken from the polygon's field, so that object and shape carry the same figure.
  SetLangdKM(poly->GetFieldAsFloat(QStringLiteral("LangdKM")));
  writeCommonFields(Route, eaEdit, poly);
  tr->ShapesPost()->Add(poly);
  return true;
}

bool TzkPlanModulePlan::delObject(TzkFeature *Tree, TzkFeatureDocs *Docs, const QString &sLive,
                                  const QString &sMissing, const std::function<bool()> &RebuildRoute) {
  FLog.clear();
  if (!Tree) {
    FLog << sMissing;
    return false;
  }
  if (Tree->CountExistant() > 0) {
    // The user is told directly and FLog stays empty, unlike the refusals around it.
    MessageDlgLocalized(sLive, mtInformation, {mbOK});
    return false;
  }
  TGIS_Shape *shp = Tree->Layer() ? Tree->Layer()->GetShape(Tree->UId()) : nullptr;
  if (!shp) {
    FLog << sMissing;
    return false;
  }
  // A plain TzkFeature holds only the common attributes. That is enough to go back to, as
  // writeCommonFields changes nothing else on the object.
  auto before = TzkFeature::Create();
  before->Assign(*Tree);
  TzkEditHistory *h = EditHistory();
  TzkEditHistoryItem *tr = h->TransactionInitialize();
  tr->ShapesPrior()->Add(shp);
  // Comes before the rebuild, since routeFromStretches leaves a stretch out only once it is marked
  // deleted.
  writeCommonFields(Tree, eaDelete, shp);
  tr->ShapesPost()->Add(shp);
  if (RebuildRoute && !RebuildRoute()) {
    // Nothing of the deletion stays: the shapes and the tree go back.
    h->TransactionDrop();
    // The qualified call runs the base's Assign, because the saved copy has none of the derived
    // fields.
    Tree->TzkFeature::Assign(*before);
    if (FLog.isEmpty()) FLog << sMissing;
    return false;
  }
  h->TransactionFinalize();
  // The documents stay on disc until the deletion is saved, so that undo brings them back too;
  // the list of a deleted object is no longer shown.
  if (Docs) Docs->Clear();
  return true;
}

// ---- saving

bool TzkPlanModulePlan::saveObject(TzkFeature *Obj, TGIS_LayerVector *layShow, TzkLayerSQLite *layDB, int iPass,
                                   QStringList &Docs) {
  // Looked up before the action is examined, so a missing display shape fails the save even for an
  // unchanged object.
  TGIS_Shape *shp = layShow->GetShape(Obj->UId());
  if (!shp) {
    FLog << QStringLiteral("Hittar ej shape för %1 att spara").arg(Obj->DisplayName());
    return false;
  }
  const TzkFeatureEditAction action = Obj->EditAction();
  // Pass 1 takes changed and deleted objects and pass 2 new ones; an object without an edit action
  // is written in neither.
  if (iPass == 1 && (action == eaEdit || action == eaDelete)) {
    // A loop's row lives only while the loop does: the first match is taken by its uid.
    TGIS_Uid uid = -1;
    for (TGIS_Shape *s : layDB->Loop(GisWholeWorld(), planEquals(QStringLiteral("GUID"), Obj->GUID()))) {
      uid = s->Uid();
      break;
    }
    TGIS_Shape *row = uid >= 0 ? layDB->GetShape(uid) : nullptr;
    if (action == eaDelete) {
      // Only collected here; saveAll deletes the folders after the commit. The row's geometry is
      // left as stored, only its fields are copied.
      Docs << Obj->DocsFolder();
      // A deleted object that was never saved has no row, which is as it should be.
      if (row) planCopyToRow(shp, row->MakeEditable(), false, 2);
      return true;
    }
    if (!row) {
      FLog << QStringLiteral("Hittar ej raden för %1 i databasen").arg(Obj->DisplayName());
      return false;
    }
    planCopyToRow(shp, row->MakeEditable(), true, 1);
  } else if (iPass == 2 && action == eaNew) {
    planCopyToRow(shp, layDB->CreateShape(shp->ShapeType()), true, 1);
  }
  return true;
}

bool TzkPlanModulePlan::saveChildren(TzkFeature *Parent, const std::vector<TSaveLevel> &Order,
                                     const std::vector<size_t> &Levels, size_t iDepth, int iPass, QStringList &Docs) {
  // The recursion ends where the branch names no further level. With Levels {0, 1, 2} a
  // container's children use Order[0], their children Order[1] and theirs Order[2].
  if (iDepth >= Levels.size()) return true;
  const TSaveLevel &level = Order.at(Levels[iDepth]);
  // A failure does not end the loop: the siblings are still tried, so FLog names every object of
  // this level that cannot be written.
  bool ok = true;
  for (int i = 0; i < Parent->Count(); ++i) {
    TzkFeature *obj = Parent->Features(i);
    // The children of an object that could not be written wait with it.
    if (!saveObject(obj, level.Show, level.Table, iPass, Docs) ||
        !saveChildren(obj, Order, Levels, iDepth + 1, iPass, Docs))
      ok = false;
  }
  return ok;
}

bool TzkPlanModulePlan::saveAll(TzkPlanModuleDB *DB, const std::vector<TSaveLevel> &Order,
                                const std::vector<TSaveBranch> &Branches, bool bRefill) {
  // The transaction below is opened on the first table, so Order must not be empty and its tables
  // must be open.
  if (!DB || Order.empty() ||
      std::any_of(Order.begin(), Order.end(), [](const TSaveLevel &l) { return !l.Table || !l.Show; })) {
    FLog << QStringLiteral("Kunde ej spara: databasen är inte öppen");
    return false;
  }
  // A backup that fails does not stop the save.
  DB->Backup();
  bool ok = true;
  QStringList docs;
  // Runs one pass over all branches and then has the tables write what it changed, still inside
  // the transaction.
  auto pass = [&](int iPass) {
    for (const TSaveBranch &b : Branches)
      if (b.Container && !saveChildren(b.Container, Order, b.Levels, 0, iPass, docs)) ok = false;
    for (const TSaveLevel &l : Order) l.Table->SaveAll();
  };
  auto revert = [&] {
    for (const TSaveLevel &l : Order) l.Table->RevertShapes();
  };
  // Both passes reach the file together or not at all.
  try {
    TGIS_SQLiteTransaction tr(*Order.front().Table);
    pass(1);
    // New rows are inserted only when every changed and deleted one could be written.
    if (ok) pass(2);
    if (!ok) {
      // Leaving without Commit keeps the file as it was, and revert takes back the edits the
      // tables still hold in memory.
      revert();
      return false;
    }
    tr.Commit();
  } catch (const Exception &e) {
    // The transaction object is already destroyed when a handler runs, so the tables are reverted
    // after it has ended.
    FLog << QStringLiteral("Kunde ej spara: ") + e.Message();
    revert();
    return false;
  } catch (const std::exception &e) {
    FLog << QStringLiteral("Kunde ej spara: ") + QString::fromUtf8(e.what());
    revert();
    return false;
  }
  // An object without a folder has contributed an empty text, which names nothing to delete.
  docs.removeAll(QString());
  TzkPlanModuleDB::DocsDelete(docs);
  // Only layers of the type TzkPlanModuleLayer are refilled; the others are left as they are.
  if (bRefill)
    for (const TSaveLevel &l : Order)
      if (auto *lay = dynamic_cast<TzkPlanModuleLayer *>(l.Show)) lay->BuildFromLayer(l.Table);
  return true;
}

// ---- the computed geometries

TGIS_Shape *TzkPlanModulePlan::routeFromStretches(TzkFeature *Route) {
  if (!Route) return nullptr;
  TGIS_Shape *target = nullptr;
  // A uid below 1 means that the route has no polygon yet, and one is created further down.
  if (Route->UId() >= 1) {
    target = FlayRoute->GetShape(Route->UId());
    if (!target) {
      FLog << FsNoRouteShape.arg(Route->UId());
      return nullptr;
    }
  }

  TGIS_Topology topo;
  double dLangd = 0;
  std::vector<std::unique_ptr<TGIS_Shape>> buffers;
  for (int i = 0; i < Route->Count(); ++i) {
    const TzkFeature *stracka = Route->Features(i);
    if (stracka->Deleted()) continue;
    const TGIS_Shape *shp = FlayStretch->GetShape(stracka->UId());
    if (!shp) continue;
    const double len = shp->Length();
    if (len <= 0) continue;
    // Counted before the width is checked: a stretch without a width adds to the route's length
    // but not to its corridor.
    dLangd += len;
    const double bredd = shp->GetFieldAsFloat(QStringLiteral("BreddM"));
    if (bredd <= 0) continue;
    // Half the width goes to each side of the line: a BreddM of 6 gives a radius of 3.
    std::unique_ptr<TGIS_Shape> buffer = topo.Buffer(*shp, bredd / 2);
    if (buffer && buffer->Area() > 0) buffers.push_back(std::move(buffer));
  }
  std::unique_ptr<TGIS_Shape> corridor;
  if (!buffers.empty()) {
    std::vector<const TGIS_Shape *> parts;
    // These pointers do not own the shapes, so buffers has to live until the union is made.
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
    const TGIS_Shape *poly = zkRBPDefs->SameByar()->Polygon(by);
    if (!poly) {
      FLog << QStringLiteral("Hittar inte samebyns gränspolygon");
      return nullptr;
    }
    centre = poly->PointOnShape();
    const auto csFrom = poly->Layer() ? poly->Layer()->CS() : nullptr;
    const auto csTo = FlayRoute->CS();
    // The boundary may be in another coordinate system than the route layer. When either layer has
    // none, the point is used unchanged.
    if (csFrom && csTo) centre = csFrom->ToCS(*csTo, centre);
  }

  const bool bNew = !target;
  target = bNew ? FlayRoute->CreateShape(TGIS_ShapeType::Polygon) : target->MakeEditable();
  if (corridor) {
    try {
      zkDefs->CopyGeometry(corridor.get(), target);
    } catch (...) {
      // The existing shape is left as it was; a new one goes again.
      if (bNew) target->Delete();
      // Passed on to addRoute, changeRoute or rebuildRoute, which turn the exception into a log
      // message.
      throw;
    }
  } else {
    target->Reset();
    target->AddPart();
    // The first corner is repeated to close the ring. Around the centre (1000, 2000) the corners
    // are (900, 1900), (900, 2100), (1100, 2100) and (1100, 1900).
    for (const auto &[dx, dy] : {std::pair{-100, -100}, {-100, 100}, {100, 100}, {100, -100}, {-100, -100}})
      target->AddPoint(TGIS_Point{centre.X + dx, centre.Y + dy});
  }
  // The sum covers the live stretches with a shape, and 2500 becomes 2.5.
  target->SetField(QStringLiteral("LangdKM"), dLangd / 1000);
  return target;
}

TGIS_Shape *TzkPlanModulePlan::MeasureAlongStretch(TGIS_Shape *ShapeAtg, TGIS_Shape *ShapeStracka) {
  if (!ShapeAtg || !ShapeStracka || ShapeAtg->IsEmpty()) return nullptr;
  const int iLast = ShapeAtg->GetNumParts() - 1;
  // The end is the last vertex of the last part, so a measure in several parts is treated as one
  // run and becomes a single part.
  const TGIS_Point atgLast = ShapeAtg->GetPoint(iLast, ShapeAtg->GetPartSize(iLast) - 1);
  double dist = 0;
  // Both ends are snapped before the segments are sought, so that each lies on the stretch itself.
  // The distance returned in dist is not used.
  const TGIS_Point S = TzkDefs::SnapPoint(ShapeStracka, ShapeAtg->GetPoint(0, 0), 99999, dist);
  const TGIS_Point E = TzkDefs::SnapPoint(ShapeStracka, atgLast, 99999, dist);
  const PlanSegment start = planNearestSegment(*ShapeStracka, S);
  const PlanSegment end = planNearestSegment(*ShapeStracka, E);
  // Part is -1 when the stretch has no segment. Two different parts have no run of vertices
  // between them to follow.
  if (start.Part < 0 || start.Part != end.Part) return nullptr;

  // The stretch's vertices between the two ends, in the stretch's own direction.
  const bool bForward = start.Seg < end.Seg;
  const TGIS_Point &first = bForward ? S : E;
  const TGIS_Point &last = bForward ? E : S;
  // With stretch vertices at 0, 10, 20 and 30, a measure drawn from 25 to 5 has its ends on
  // segments 2 and 0. Vertices 1 to 2 are taken over, and the line becomes 5, 10, 20, 25.
  const int iFrom = (bForward ? start.Seg : end.Seg) + 1;
  const int iTo = bForward ? end.Seg : start.Seg;
  std::vector<TGIS_Point> line{first};
  // When both ends lie on one segment iFrom is greater than iTo, and the line is just the two
  // snapped ends.
  for (int i = iFrom; i <= iTo; ++i) line.push_back(ShapeStracka->GetPoint(start.Part, i));
  line.push_back(last);

  // The old line is cleared only now, when the new one is complete, so each refusal above leaves
  // the measure as it was.
  ShapeAtg->Reset();
  ShapeAtg->AddPart();
  for (const TGIS_Point &p : line) ShapeAtg->AddPoint(p);
  return ShapeAtg;
}
