/*
 * Reads category rows and their objects into a tree of samebys, categories and object containers,
 * and carries edits of that tree over to the map shapes as undoable steps. Both ways of building
 * end in buildFrom, which empties the tree and fills it from a category layer. An edit looks up
 * the tree's own counterpart of what the caller passes, changes it and its shape, and copies the
 * outcome back. finish closes the history step and fail drops it, unless a long transaction leaves
 * that to the caller. A successful save of changes rebuilds the tree, so pointers into it must be
 * fetched again.
 */
#include "modules/mof/zkMOFPlan.h"

#include "core/zkDefs.h"
#include "plan/zkRBPDefs.h"
#include "core/zkSplash.h"
#include "editing/zkEditHistory.h"
#include "editing/zkLayerSQLite.h"
#include "kit/GisCS.h"
#include "kit/GisFilter.h"
#include "modules/mof/zkMOFDefs.h"
#include "modules/mof/zkMOFLayer.h"
#include "plan/zkSameByar.h"

#include <algorithm>

namespace {

// Indexed by the kind number: 0 points, 1 lines, 2 polygons. container, layer, CreateObject,
// kindOf and the table list in Save use the same numbers, so the order must be changed in all of
// them or not at all.
const char *const kKind[] = {"punkt", "linje", "yta"};

QString mofNoShape(const char *sWhat, int iKind) {
  return QStringLiteral("Hittar ej shape för %1 att %2").arg(QLatin1String(kKind[iKind]), QLatin1String(sWhat));
}

}  // namespace

// ---- the samebys

TzkMOFSameBy::TzkMOFSameBy(TBuild b, TzkMOFPlan *p, TzkSameBy *By, const QString &sExtId)
    : TzkFeature(b), FPlan(p), FSameBy(By), FsExtId(sExtId) {}

// Empty for an unknown sameby, although FsExtId still holds the id its row was stored with.
QString TzkMOFSameBy::ExtId() const { return FSameBy ? FSameBy->ExtId() : QString(); }

QString TzkMOFSameBy::DisplayName() const {
  return FSameBy ? FSameBy->Namn() : QStringLiteral("<Ingen sameby angiven>");
}

// Takes ownership and returns the pointer that now lives in the tree. The layers are none for a
// deleted category, the trio of the given category layer if it has one, and otherwise the
// database's trio for this sameby and name.
TzkMOFKategori *TzkMOFSameBy::Add(std::unique_ptr<TzkMOFKategori> k, TzkMOFLayerKategorier *layKategori) {
  TzkMOFKategori *kat = k.get();
  kat->SetParent(this);
  TzkFeature::Add(std::move(k));
  if (kat->Deleted()) {
    // A deleted category stays in the tree without layers, where KategoriAdd can find it by name
    // and revive it.
    kat->SetLayers(nullptr, nullptr, nullptr);
    return kat;
  }
  if (layKategori && (layKategori->layPunkter() || layKategori->layLinjer() || layKategori->layYtor())) {
    kat->SetLayers(layKategori->layPunkter(), layKategori->layLinjer(), layKategori->layYtor());
    return kat;
  }
  // The layers are named by the id as stored, which an unknown sameby still has.
  TzkMOFDB *db = FPlan ? FPlan->DB() : nullptr;
  TzkMOFLayer *trio = db ? db->LayerMOF(FsExtId, kat->Name(), true) : nullptr;
  kat->SetLayers(trio ? trio->layPunkter() : nullptr, trio ? trio->layLinjer() : nullptr, trio ? trio->layYtor() : nullptr);
  return kat;
}

// Deleted categories are found too.
TzkMOFKategori *TzkMOFSameBy::FindKategori(const QString &sName) const {
  for (int i = 0; i < Count(); ++i)
    if (KategorierGet(i)->Name().compare(sName, Qt::CaseInsensitive) == 0) return KategorierGet(i);
  return nullptr;
}

// ---- the plan

TzkMOFPlan::TzkMOFPlan(TzkSplash &Progress, TzkOnMyDefsGet dg)
    : TzkPlanModulePlan(Progress, nullptr, nullptr, nullptr, QString()), FOnMyDefsGet(std::move(dg)), FRoot(TzkFeature::Create()) {}

TzkMOFPlan::~TzkMOFPlan() = default;

TzkMOFDB *TzkMOFPlan::DB() const {
  // Asked for on every call rather than kept, so the answer follows the definitions as they are
  // now. Null when there is no callback or the definitions are of another type.
  auto *defs = FOnMyDefsGet ? dynamic_cast<TzkMOFDefsAbstract *>(FOnMyDefsGet()) : nullptr;
  return defs ? defs->DB() : nullptr;
}

int TzkMOFPlan::Build(bool bIsReadOnly) {
  FbIsReadOnly = bIsReadOnly;
  TzkMOFDB *db = DB();
  FsDocsDir = db ? QFileInfo(db->Path()).absolutePath() : QString();
  // Makes ReBuild go to the database again, even after a build from a layer that was handed in.
  FlayKategorier = nullptr;
  return ReBuild();
}

int TzkMOFPlan::Build(TzkMOFLayerKategorier *layKategori, const QString &sDocsDir, bool bIsReadOnly) {
  FbIsReadOnly = bIsReadOnly;
  FsDocsDir = sDocsDir;
  // Remembered for ReBuild, so the layer must still exist when that runs.
  FlayKategorier = layKategori;
  return buildFrom(layKategori);
}

int TzkMOFPlan::ReBuild() {
  if (FlayKategorier) return buildFrom(FlayKategorier);
  TzkMOFDB *db = DB();
  return buildFrom(db ? db->LayerKategorier() : nullptr);
}

// Goes row by row: finds or makes the sameby, adds the category, then reads the objects of its
// three layers. Returns the number of samebys, not of categories; a null layer gives an empty tree
// and 0.
int TzkMOFPlan::buildFrom(TzkMOFLayerKategorier *lay) {
  auto *defs = FOnMyDefsGet ? dynamic_cast<TzkMOFDefsAbstract *>(FOnMyDefsGet()) : nullptr;
  splash().ShowMsg(QStringLiteral("Söker ut ") + (defs ? defs->NameMOF() : QString()));
  splash().show();
  FRoot->Clear();
  FLog.clear();
  TzkMOFDB *db = DB();
  if (lay) {
    for (TGIS_Shape *shp : lay->Loop(GisWholeWorld())) {
      TzkMOFSameBy *node = SameByGet(shp->GetFieldAsString(QStringLiteral("SamebyId")));
      // SameByGet refuses rows of other samebys when the plan can be edited, and these are left
      // out of the tree.
      if (!node) continue;
      auto k = TzkFeature::Create<TzkMOFKategori>(FOnMyDefsGet);
      readFromShape(*k, shp);
      // The layer is passed on only if it was handed in, since its trio then holds the objects;
      // otherwise Add asks the database.
      TzkMOFKategori *kat = node->Add(std::move(k), FlayKategorier ? lay : nullptr);
      // Keeps the category itself but reads none of its objects.
      if (kat->Deleted()) continue;
      if (!FlayKategorier && db) {
        // The trio of a category the layers were read without is made and hung now.
        TzkMOFLayer *trio = db->LayerMOF(shp->GetFieldAsString(QStringLiteral("SamebyId")), kat->Name(), true);
        if (trio) kat->SetLayers(trio->layPunkter(), trio->layLinjer(), trio->layYtor());
      }
      // Objects belong to a category by its name alone, which is why Save must rewrite them after
      // a rename.
      const QString query = QStringLiteral("%1 = %2").arg(QStringLiteral("Kategori"), TGIS_Filter::Quote(kat->Name()));
      for (int iKind = 0; iKind < 3; ++iKind) {
        TzkMOFLayer *l = layer(kat, iKind);
        if (!l) continue;
        TzkMOFFeaturesAbstract *c = container(kat, iKind);
        for (TGIS_Shape *o : l->Loop(GisWholeWorld(), query)) {
          std::unique_ptr<TzkMOFFeature> f = TzkMOFPlan::CreateObject(iKind);
          f->SetParent(c);
          readFromShape(*f, o);
          c->Add(std::move(f));
        }
        // Called once per layer, when all of its objects are in the container.
        c->NivaerParams(l);
      }
    }
  }
  for (int i = 0; i < Count(); ++i) SameByarGet(i)->SortOnName();
  splash().hide();
  return Count();
}

TzkMOFSameBy *TzkMOFPlan::Add(std::unique_ptr<TzkMOFSameBy> s) {
  TzkMOFSameBy *node = s.get();
  node->SetParent(FRoot.get());
  node->SetDocsDir(FsDocsDir);
  FRoot->Add(std::move(s));
  // Ordinal order of the external ids, an unknown sameby's read as empty.
  std::vector<std::unique_ptr<TzkFeature>> all;
  while (FRoot->Count() > 0) all.push_back(FRoot->Extract(FRoot->Features(0)));
  // Every child is taken out, sorted and put back; only ownership moves, so node stays valid. The
  // ids are compared as text, which puts "10" before "9".
  std::stable_sort(all.begin(), all.end(), [](const auto &a, const auto &b) {
    return static_cast<TzkMOFSameBy *>(a.get())->ExtId() < static_cast<TzkMOFSameBy *>(b.get())->ExtId();
  });
  for (auto &f : all) FRoot->Add(std::move(f));
  return node;
}

// Ignores case. An empty id finds the unknown sameby, whose ExtId is empty.
TzkMOFSameBy *TzkMOFPlan::Find(const QString &sExtId) const {
  for (int i = 0; i < Count(); ++i)
    if (SameByarGet(i)->ExtId().compare(sExtId, Qt::CaseInsensitive) == 0) return SameByarGet(i);
  return nullptr;
}

TzkMOFSameBy *TzkMOFPlan::FindMySameBy() const {
  const QString own = currentExtId();
  // Without this test an empty id would match the unknown sameby. Unlike Find, the comparison
  // below heeds case.
  if (own.isEmpty()) return nullptr;
  for (int i = 0; i < Count(); ++i)
    if (SameByarGet(i)->ExtId() == own) return SameByarGet(i);
  return nullptr;
}

// Finds the node of a stored id or makes one. All ids without a known sameby share a single node,
// the one whose SameBy is null.
TzkMOFSameBy *TzkMOFPlan::SameByGet(const QString &sExtId) {
  TzkSameBy *by = builtInSameBy(sExtId);
  if (by) {
    if (TzkMOFSameBy *node = Find(by->ExtId())) return node;
  } else {
    for (int i = 0; i < Count(); ++i)
      if (!SameByarGet(i)->SameBy()) return SameByarGet(i);
  }
  // An editable plan makes nodes for the current sameby only: with "A" as current, a row of "B"
  // gives null, while a read-only plan would get a node for it.
  if (!FbIsReadOnly && sExtId.compare(currentExtId(), Qt::CaseInsensitive) != 0) return nullptr;
  return Add(TzkFeature::Create<TzkMOFSameBy>(this, by, sExtId));
}

// Searches objects, not categories. An empty GUID finds nothing, as it would otherwise match the
// first object that has none stored.
TzkFeature *TzkMOFPlan::FindGUID(const QString &sGUID) const {
  TzkFeature *found = nullptr;
  if (sGUID.isEmpty()) return found;
  eachContainer([&](TzkMOFKategori *kat, int iKind) {
    TzkMOFFeaturesAbstract *c = container(kat, iKind);
    for (int i = 0; i < c->Count() && !found; ++i)
      if (c->Features(i)->GUIDStored() == sGUID) found = c->Features(i);
    return !found;
  });
  return found;
}

// Goes through samebys, their categories and the three kinds in that order. Visit returns false to
// stop, and the result is true only if no visit did so.
bool TzkMOFPlan::eachContainer(const std::function<bool(TzkMOFKategori *, int)> &Visit) const {
  for (int s = 0; s < Count(); ++s) {
    TzkMOFSameBy *node = SameByarGet(s);
    for (int k = 0; k < node->Count(); ++k)
      for (int iKind = 0; iKind < 3; ++iKind)
        if (!Visit(node->KategorierGet(k), iKind)) return false;
  }
  return true;
}

// Any number other than 0 and 1 gives the polygons, so the -1 from kindOf must be dealt with
// before calling this.
TzkMOFFeaturesAbstract *TzkMOFPlan::container(TzkMOFKategori *k, int iKind) {
  if (iKind == 0) return k->Punkter();
  if (iKind == 1) return k->Linjer();
  return k->Ytor();
}

TzkMOFLayer *TzkMOFPlan::layer(TzkMOFKategori *k, int iKind) {
  if (iKind == 0) return k->LayerPunkter();
  if (iKind == 1) return k->LayerLinjer();
  return k->LayerYtor();
}

std::unique_ptr<TzkMOFFeature> TzkMOFPlan::CreateObject(int iKind) {
  switch (iKind) {
    case 0: return TzkFeature::Create<TzkMOFPunkt>();
    case 1: return TzkFeature::Create<TzkMOFLinje>();
    default: return TzkFeature::Create<TzkMOFYta>();
  }
}

int TzkMOFPlan::kindOf(const TzkFeature *f) {
  if (dynamic_cast<const TzkMOFPunkt *>(f)) return 0;
  if (dynamic_cast<const TzkMOFLinje *>(f)) return 1;
  if (dynamic_cast<const TzkMOFYta *>(f)) return 2;
  return -1;
}

// ---- editing

TzkEditHistory *TzkMOFPlan::History() const { return FHistory ? FHistory : EditHistory(); }

// Opens a step when none is open, so an edit can record shapes without checking first.
TzkEditHistoryItem *TzkMOFPlan::current() {
  TzkEditHistory *h = History();
  return h->Current() ? h->Current() : h->TransactionInitialize();
}

// Called last in an edit, when the shape has its final fields and geometry. The result is true so
// that callers can return it directly.
bool TzkMOFPlan::finish(TGIS_Shape *Shp) {
  current()->ShapesPost()->Add(Shp);
  if (!FbLongTransaction) History()->TransactionFinalize();
  return true;
}

bool TzkMOFPlan::fail(const QString &sMsg) {
  FLog << sMsg;
  // Inside a long transaction the caller decides what becomes of the whole step.
  if (!FbLongTransaction) History()->TransactionDrop();
  return false;
}

// Gives the point geometry of a category row: a point on the current sameby's polygon, else the
// centre of the boundary layer, else the centre of the category layer itself. The first two are
// converted to the category layer's coordinate system when both systems are known, and otherwise
// used as they are.
TGIS_Point TzkMOFPlan::carrierPoint(TGIS_LayerVector *layKategori) const {
  TzkSameBy *by = zkRBPDefs ? zkRBPDefs->SameBy() : nullptr;
  TzkSameByar *byar = zkRBPDefs ? zkRBPDefs->SameByar() : nullptr;
  const TGIS_Shape *poly = by && byar ? byar->Polygon(by) : nullptr;
  TGIS_LayerVector *layGrans = poly ? poly->Layer() : byar ? byar->LayerPoly() : nullptr;
  const auto toKategori = [&](TGIS_Point p) {
    const auto csFrom = layGrans ? layGrans->CS() : nullptr;
    const auto csTo = layKategori->CS();
    if (csFrom && csTo) p = csFrom->ToCS(*csTo, p);
    return p;
  };
  if (poly) return toKategori(poly->PointOnShape());
  // Without the sameby's polygon the centre of the boundary layer's extent carries the row.
  if (layGrans && !layGrans->Extent().IsEmpty()) return toKategori(layGrans->Extent().Center());
  return layKategori->Extent().Center();
}

// The caller may hold a copy, so the tree's own category is looked up by uid under the copy's
// parent. Null when that parent is not a sameby.
TzkMOFKategori *TzkMOFPlan::treeKategori(TzkMOFKategori *Kategori) const {
  auto *node = Kategori ? dynamic_cast<TzkMOFSameBy *>(Kategori->Parent()) : nullptr;
  if (!node) return nullptr;
  for (int i = 0; i < node->Count(); ++i)
    if (node->KategorierGet(i)->UId() == Kategori->UId()) return node->KategorierGet(i);
  return nullptr;
}

// Adds to the current sameby only. If it already has a category of that name, ignoring case, that
// one is taken over instead of a second being made: its shape and GUID stay, and the given
// definition replaces the old.
bool TzkMOFPlan::KategoriAdd(TzkMOFKategori *Kategori) {
  FLog.clear();
  TzkMOFDB *db = DB();
  TzkMOFLayerKategorier *lay = db ? db->LayerKategorier() : nullptr;
  TzkMOFSameBy *node = SameByGet(currentExtId());
  if (!Kategori || !lay || !node) return fail(QStringLiteral("Kan ej lägga till kategori: ingen egen sameby eller databas"));
  TzkMOFKategori *kat = node->FindKategori(Kategori->Name());
  TGIS_Shape *shp = nullptr;
  const bool bRevive = kat != nullptr;
  if (bRevive) {
    shp = lay->GetShape(kat->UId());
    if (!shp) return fail(QStringLiteral("Hittar ej shape för kategori att återskapa"));
    // Recorded before the shape is made editable, while it still holds the state that undo must
    // bring back.
    current()->ShapesPrior()->Add(shp);
    shp = shp->MakeEditable();
    shp->SetHidden(false);
    // Kept across Assign, because the stored row is looked up by this GUID further down.
    const QString guid = kat->GUIDStored();
    kat->Assign(*Kategori);
    kat->SetGUID(guid);
    kat->SetDeleted(false);
    kat->SetParent(node);
    // A deleted category was left without layers by the build, so its trio is fetched again.
    TzkMOFLayer *trio = db->LayerMOF(node->ExtId(), kat->Name(), true);
    if (trio) kat->SetLayers(trio->layPunkter(), trio->layLinjer(), trio->layYtor());
  } else {
    shp = lay->CreateShape(TGIS_ShapeType::Point);
    auto owned = TzkFeature::Create<TzkMOFKategori>(FOnMyDefsGet);
    kat = owned.get();
    kat->Assign(*Kategori);
    // Cleared so that the new category does not share the GUID of the one it is copied from.
    kat->SetGUID(QString());
    kat->SetEditAction(eaNone);
    kat->SetDeleted(false);
    kat->SetParent(node);
    shp->Reset();
    // The kit stores points in parts, so a part must be opened before the point is added.
    shp->AddPart();
    shp->AddPoint(carrierPoint(lay));
    kat->AssignToShape(shp);
    writeCommonFields(kat, eaNew, shp);
    // Comes after the name is set, since the trio is looked up by sameby and name.
    node->Add(std::move(owned), nullptr);
    Kategori->Assign(*kat);
    return finish(shp);
  }
  shp->Reset();
  shp->AddPart();
  shp->AddPoint(carrierPoint(lay));
  kat->AssignToShape(shp);
  // A category deleted before it was ever saved has no row to update: it is new again.
  bool bStored = false;
  if (TzkLayerSQLite *table = db->LayerDBKategorier())
    for ([[maybe_unused]] TGIS_Shape *row :
         table->Loop(GisWholeWorld(), TGIS_Filter::Condition(QStringLiteral("GUID"), TGIS_FilterCompare::Equal, kat->GUIDStored()))) {
      bStored = true;
      break;
    }
  kat->SetEditAction(bStored ? eaEdit : eaNew);
  shp->SetField(QStringLiteral("Borttag"), 1);
  writeCommonFields(kat, bStored ? eaEdit : eaNew, shp);
  Kategori->Assign(*kat);
  return finish(shp);
}

bool TzkMOFPlan::KategoriAndra(TzkMOFKategori *Kategori) {
  FLog.clear();
  // Found by uid, not by name, so the name itself may be what has changed. The objects keep the
  // old name until Save.
  TzkMOFKategori *kat = treeKategori(Kategori);
  TzkMOFDB *db = DB();
  TGIS_Shape *shp = kat && db && db->LayerKategorier() ? db->LayerKategorier()->GetShape(kat->UId()) : nullptr;
  if (!shp) return fail(QStringLiteral("Hittar ej kategori att uppdatera"));
  kat->Assign(*Kategori);
  shp = shp->MakeEditable();
  shp->SetField(QStringLiteral("SamebyId"), static_cast<TzkMOFSameBy *>(kat->Parent())->ExtId());
  kat->AssignToShape(shp);
  writeCommonFields(kat, eaEdit, shp);
  Kategori->Assign(*kat);
  return finish(shp);
}

// Marks the category and its remaining objects as deleted in one history step, so that a single
// undo covers them all.
bool TzkMOFPlan::KategoriRadera(TzkMOFKategori *Kategori) {
  FLog.clear();
  auto *node = Kategori ? dynamic_cast<TzkMOFSameBy *>(Kategori->Parent()) : nullptr;
  TzkMOFKategori *kat = node ? node->FindKategori(Kategori->Name()) : nullptr;
  TzkMOFDB *db = DB();
  TGIS_Shape *shp = kat && db && db->LayerKategorier() ? db->LayerKategorier()->GetShape(kat->UId()) : nullptr;
  if (!shp) {
    FLog << QStringLiteral("Hittar ej shape för kategori att ta bort");
    // Returns without calling fail, since this method has not opened a step that would need
    // dropping.
    return false;
  }
  if (!FbLongTransaction) History()->TransactionInitialize();
  TzkEditHistoryItem *tr = current();
  tr->ShapesPrior()->Add(shp);
  for (int iKind = 0; iKind < 3; ++iKind) {
    TzkMOFLayer *l = layer(kat, iKind);
    TzkMOFFeaturesAbstract *c = container(kat, iKind);
    for (int i = 0; l && i < c->Count(); ++i) {
      TzkFeature *o = c->Features(i);
      // Objects deleted earlier are passed over and do not become part of this step.
      TGIS_Shape *os = o->Deleted() ? nullptr : l->GetShape(o->UId());
      if (!os) continue;
      tr->ShapesPrior()->Add(os);
      writeCommonFields(o, eaDelete, os);
      tr->ShapesPost()->Add(os);
    }
  }
  writeCommonFields(kat, eaDelete, shp);
  Kategori->Assign(*kat);
  return finish(shp);
}

TzkMOFFeature *TzkMOFPlan::treeObject(TzkMOFFeature *Obj, int iKind) const {
  TzkFeature *parent = Obj ? Obj->Parent() : nullptr;
  // The caller's copy has the container or its category as parent.
  auto *kat = dynamic_cast<TzkMOFKategori *>(parent);
  if (!kat && parent) kat = dynamic_cast<TzkMOFKategori *>(parent->Parent());
  if (!kat) return nullptr;
  // Looks by uid in the container of the given kind, so a wrong iKind gives null.
  return dynamic_cast<TzkMOFFeature *>(container(kat, iKind)->Find(Obj->UId()));
}

// Expects the shape to be on the category's layer already, under the object's uid; only its fields
// are filled in here. The tree gets a copy of its own, and Obj remains the caller's.
bool TzkMOFPlan::objectAdd(TzkMOFKategori *Kategori, TzkMOFFeature *Obj, int iKind) {
  FLog.clear();
  TzkMOFKategori *kat = Kategori ? treeKategori(Kategori) : nullptr;
  // A category that is not found in the tree is used directly.
  if (!kat) kat = Kategori;
  TzkMOFLayer *l = kat && Obj ? layer(kat, iKind) : nullptr;
  TGIS_Shape *shp = l ? l->GetShape(Obj->UId()) : nullptr;
  if (!shp)
    return fail(QStringLiteral("Hittar ej shape för ny %1 (%2)").arg(QLatin1String(kKind[iKind]), kat ? kat->Name() : QString()));
  shp = shp->MakeEditable();
  Obj->SetKategori(kat->Name());
  Obj->AssignToShape(shp);
  writeCommonFields(Obj, eaNew, shp);
  std::unique_ptr<TzkMOFFeature> copy = TzkMOFPlan::CreateObject(iKind);
  copy->Assign(*Obj);
  copy->SetKategori(Obj->Kategori());
  container(kat, iKind)->Add(std::move(copy));
  return finish(shp);
}

bool TzkMOFPlan::objectAndra(TzkMOFFeature *Obj, int iKind, const TGIS_Shape *Geometry) {
  FLog.clear();
  TzkMOFFeature *tree = treeObject(Obj, iKind);
  auto *kat = tree ? dynamic_cast<TzkMOFKategori *>(tree->Parent()->Parent()) : nullptr;
  TzkMOFLayer *l = kat ? layer(kat, iKind) : nullptr;
  TGIS_Shape *shp = l ? l->GetShape(tree->UId()) : nullptr;
  if (!shp) return fail(mofNoShape("uppdatera", iKind));
  // The object stays in its category whatever the caller's copy says, so the name is put back
  // after Assign.
  const QString kategori = tree->Kategori();
  tree->Assign(*Obj);
  tree->SetKategori(kategori);
  current()->ShapesPrior()->Add(shp);
  shp = shp->MakeEditable();
  // Without Geometry only the fields change and the shape keeps its form.
  if (Geometry && zkDefs) zkDefs->CopyGeometry(Geometry, shp);
  writeCommonFields(tree, eaEdit, shp);
  tree->AssignToShape(shp);
  Obj->Assign(*tree);
  return finish(shp);
}

bool TzkMOFPlan::objectRadera(TzkMOFFeature *Obj, int iKind, TzkFeatureDocs *) {
  FLog.clear();
  TzkMOFFeature *tree = treeObject(Obj, iKind);
  auto *kat = tree ? dynamic_cast<TzkMOFKategori *>(tree->Parent()->Parent()) : nullptr;
  TzkMOFLayer *l = kat ? layer(kat, iKind) : nullptr;
  TGIS_Shape *shp = l ? l->GetShape(tree->UId()) : nullptr;
  if (!shp) {
    FLog << mofNoShape("ta bort", iKind);
    return false;
  }
  // Outside a long transaction the deletion gets a step of its own; inside one it joins the step
  // already open.
  if (!FbLongTransaction) History()->TransactionInitialize();
  current()->ShapesPrior()->Add(shp);
  writeCommonFields(tree, eaDelete, shp);
  // Obj may be the tree's own object, which then needs no copying.
  if (Obj != tree) Obj->Assign(*tree);
  return finish(shp);
}

// ---- saving

bool TzkMOFPlan::Save() {
  FLog.clear();
  // With nothing to save this counts as success, and the tree and its pointers are left alone.
  if (!MustSave()) return true;
  TzkMOFDB *db = DB();
  TzkMOFLayerKategorier *lay = db ? db->LayerKategorier() : nullptr;
  if (!db || !lay) {
    FLog << QStringLiteral("Kunde ej spara: databasen är inte öppen");
    return false;
  }
  // A renamed category's objects take its new name, as changed objects.
  eachContainer([this](TzkMOFKategori *kat, int iKind) {
    TzkMOFLayer *l = layer(kat, iKind);
    TzkMOFFeaturesAbstract *c = container(kat, iKind);
    for (int i = 0; l && i < c->Count(); ++i) {
      auto *o = static_cast<TzkMOFFeature *>(c->Features(i));
      // Only objects whose stored name differs are touched: after "Stig" becomes "Led", those with
      // "Stig" are rewritten and marked as edited. The comparison heeds case, so "stig" to "Stig"
      // counts as a rename too.
      TGIS_Shape *os = o->Kategori() == kat->Name() ? nullptr : l->GetShape(o->UId());
      if (!os) continue;
      o->SetKategori(kat->Name());
      os = os->MakeEditable();
      o->AssignToShape(os);
      writeCommonFields(o, eaEdit, os);
    }
    return true;
  });
  // Pairs each layer with its table. The branches refer to these pairs by index: 0 is the category
  // layer, used by the samebys, and each container that has objects uses the pair added just
  // before it, the first one getting 1.
  std::vector<TSaveLevel> order = {{lay, db->LayerDBKategorier()}};
  std::vector<TSaveBranch> branches;
  for (int s = 0; s < Count(); ++s) branches.push_back({SameByarGet(s), {0}});
  TzkLayerSQLite *tables[] = {db->LayerDBPunkter(), db->LayerDbLinjer(), db->LayerDBYtor()};
  const bool layered = eachContainer([&](TzkMOFKategori *kat, int iKind) {
    TzkMOFFeaturesAbstract *c = container(kat, iKind);
    // Also lets a deleted category through, which has no layers but was read without objects.
    if (c->Count() == 0) return true;
    TzkMOFLayer *l = layer(kat, iKind);
    if (!l) {
      // Objects without a layer stop the save before any table is written.
      FLog << QStringLiteral("Kunde ej spara: kategorin %1 saknar lager").arg(kat->Name());
      return false;
    }
    order.push_back({l, tables[iKind]});
    branches.push_back({c, {order.size() - 1}});
    return true;
  });
  if (!layered) return false;
  // Appended last, so that the indexes already held by the branches still fit.
  for (TzkLayerSQLite *t : tables) order.push_back({lay, t});
  if (!saveAll(db, order, branches, false)) return false;
  // The layers are opened again before the rebuild because the rebuild reads from them. If saving
  // fails, neither happens and the tree keeps its changes.
  db->OpenLayers();
  ReBuild();
  return true;
}
