/*
 * Keeps a tree of plan objects in step with three layers: routes, their sub-stretches and the
 * measures on those. Build takes the layers and the database from a display layer and ends in
 * ReBuild, whose readTree callback fills the tree through one creator and reader pair per level.
 * The add, change and delete methods supply the object types, the function that writes the code
 * fields and the messages, and leave the work to inherited templates. Save hands the layers over
 * parent level first. The code items are pointers into the lists of GetTKPDefs, so objects share
 * them.
 */
#include "modules/tkp_rbpis/zkTKPPlan.h"

#include "core/zkDefs.h"
#include "plan/zkRBPDefs.h"
#include "core/zkSplash.h"
#include "editing/zkEditHistory.h"
#include "editing/zkFeatureDocs.h"
#include "editing/zkLayerSQLite.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "modules/tkp_rbpis/zkTKPCodes.h"
#include "modules/tkp_rbpis/zkTKPDB.h"
#include "modules/tkp_rbpis/zkTKPDefs.h"
#include "modules/tkp_rbpis/zkTKPLayer.h"
#include "plan/zkSameByar.h"

#include <memory>
#include <vector>

namespace {

const QString kSamebyId = QStringLiteral("SamebyId");
const QString kTKPProgress = QStringLiteral("Söker ut TerrängKörningsPlan (TKP)");

// A route's code fields.
void tkpWriteCodes(const TzkTKPBasLed &BasLed, TGIS_Shape *Poly) {
  Poly->SetField(QStringLiteral("Syfte"), tkpCodeOf(BasLed.Syfte()));
  Poly->SetField(QStringLiteral("Sasong"), tkpCodeOf(BasLed.Sasong()));
  Poly->SetField(QStringLiteral("Prio1"), tkpCodeOf(BasLed.Prio1()));
  Poly->SetField(QStringLiteral("Prio2"), tkpCodeOf(BasLed.Prio2()));
  Poly->SetField(QStringLiteral("Prio3"), tkpCodeOf(BasLed.Prio3()));
}

// A sub-stretch's code fields.
void tkpWriteStrackaCodes(const TzkTKPStracka &Stracka, TGIS_Shape *Shp) {
  Shp->SetField(QStringLiteral("Sasong"), tkpCodeOf(Stracka.Sasong()));
  Shp->SetField(QStringLiteral("Hydrologi"), tkpCodeOf(Stracka.Hydrologi()));
}

}  // namespace

// ---- the objects

TzkTKPSameBy::TzkTKPSameBy(TBuild b, TzkTKPPlan *Plan, TzkSameBy *SameBy, const QString &sExtId)
    : TzkPlanModuleNode(b), FPlan(Plan), FSameBy(SameBy), FsExtId(sExtId) {}


TzkTKPBasLed *TzkTKPSameBy::BaslederGet(int i) const { return child(i); }
TzkTKPBasLed *TzkTKPSameBy::FindBasLed(TGIS_Uid iUId) const { return findChild(iUId); }

QString TzkTKPSameBy::DisplayName() const {
  return FSameBy ? FSameBy->Namn() : QStringLiteral("<Ingen sameby angiven>");
}

QString TzkTKPSameBy::LastChange(QString &sLastUser) const {
  return TzkPlanModulePlan::LastChangeOf(this, sLastUser);
}

// Null when the route has no parent or a parent of another type. AddNewBasLed uses this to
// recognise a route that has not yet been placed under a sameby.
TzkTKPSameBy *TzkTKPBasLed::SameBy() const { return dynamic_cast<TzkTKPSameBy *>(Parent()); }

// Adds the codes of the three items, not their positions in the lists: codes 2, 1 and 3 give 6.
int TzkTKPBasLed::Prio() const { return tkpCodeOf(FPrio1) + tkpCodeOf(FPrio2) + tkpCodeOf(FPrio3); }

// Item 0 of each list serves as the default, so the code pointers have a target even before
// readTree or an editor sets the real ones.
void TzkTKPBasLed::Reset() {
  TzkFeature::Reset();
  TzkTKPDefs *defs = GetTKPDefs();
  FSyfte = defs->Syften()->ItemsGet(0);
  FSasong = defs->Sasonger()->ItemsGet(0);
  FPrio1 = defs->Prio1s()->ItemsGet(0);
  FPrio2 = defs->Prio2s()->ItemsGet(0);
  FPrio3 = defs->Prio3s()->ItemsGet(0);
  FdLangdKM = 0;
}

// Copies the pointers to the shared list items, which neither object owns. A field added to the
// class must be added here as well, or a copy would silently keep its old value.
void TzkTKPBasLed::Assign(const TzkTKPBasLed &Src) {
  TzkFeature::Assign(Src);
  FSyfte = Src.FSyfte;
  FSasong = Src.FSasong;
  FPrio1 = Src.FPrio1;
  FPrio2 = Src.FPrio2;
  FPrio3 = Src.FPrio3;
  FdLangdKM = Src.FdLangdKM;
}

TzkTKPBasLed *TzkTKPStracka::BasLed() const { return dynamic_cast<TzkTKPBasLed *>(Parent()); }

void TzkTKPStracka::Reset() {
  TzkFeature::Reset();
  FSasong = GetTKPDefs()->Sasonger()->ItemsGet(0);
  FHydrologi = GetTKPDefs()->Hydrologier()->ItemsGet(0);
  SetBredd(3);
}

void TzkTKPStracka::Assign(const TzkTKPStracka &Src) {
  TzkFeature::Assign(Src);
  FSasong = Src.FSasong;
  FHydrologi = Src.FHydrologi;
}

TzkTKPStracka *TzkTKPAtg::Stracka() const { return dynamic_cast<TzkTKPStracka *>(Parent()); }

// ---- the plan

TzkTKPPlan::TzkTKPPlan(TzkSplash &Progress) : TzkTKPPlan(Progress, nullptr, nullptr, nullptr) {}

// The one-argument constructor comes here with three null layers. Until Build has set them,
// ReBuild passes a false condition to rebuildWith.
TzkTKPPlan::TzkTKPPlan(TzkSplash &Progress, TGIS_LayerVector *layBasLed, TGIS_LayerVector *layStracka,
                       TGIS_LayerVector *layAtgard)
    : TzkPlanModulePlanOf(Progress, layBasLed, layStracka, layAtgard, QStringLiteral("Hittar inte basledens yta (%1)")) {}

TzkTKPPlan::~TzkTKPPlan() = default;

// Looks the id up before making anything, so each external id has one object and the samebyar
// stand in the order in which the rows first name them. The plan owns the object through
// FlstSameByar. The returned pointer stays valid when the list grows, because growth moves the
// owning pointers and not the objects.
TzkTKPSameBy *TzkTKPPlan::sameByOf(const QString &sExtId) {
  if (TzkTKPSameBy *by = Find(sExtId)) return by;
  auto made = TzkFeature::Create<TzkTKPSameBy>(this, builtInSameBy(sExtId), sExtId);
  made->SetDocsDir(FsDocsDir);
  FlstSameByar.push_back(std::move(made));
  // The local pointer was emptied by the move, so the object has to be fetched from the list.
  return FlstSameByar.back().get();
}

int TzkTKPPlan::Build(TGIS_LayerVector *layTKP, const QString &sDocsDir) {
  auto *lay = dynamic_cast<TzkTKPLayer *>(layTKP);
  // The cast gives null for a null layer and for a layer of another kind, and the condition then
  // becomes false before any of the three layers is touched.
  if (!buildStart(sDocsDir, lay && lay->layBasLed() && lay->layStracka() && lay->layAtgard(), kTKPProgress)) return 0;
  // ReBuild tests these three fields, so they must be set before the call below. FDB is what Save
  // later takes the database layers from.
  FlayRoute = lay->layBasLed();
  FlayStretch = lay->layStracka();
  FlayMeasure = lay->layAtgard();
  FDB = lay->layBasLed()->DB();
  return ReBuild();
}

int TzkTKPPlan::ReBuild() {
  // The tree is read through a callback, so that rebuildWith decides whether and when it runs; the
  // condition tells it whether all three layers are there.
  return rebuildWith(kTKPProgress, FlayRoute && FlayStretch && FlayMeasure, [this] { readTree(); });
}

void TzkTKPPlan::readTree() {
  // Each kind pairs a function that creates the object with one that reads a shape into it. The
  // static_cast in the reader is valid only because the creator beside it makes that same type, so
  // the two must be changed together. The code readers find the list item that matches the shape.
  TzkTKPDefs *defs = GetTKPDefs();
  const TReadKind route{[] { return TzkFeature::Create<TzkTKPBasLed>(); },
                        [defs](TzkFeature &f, TGIS_Shape *shp) {
                          auto &led = static_cast<TzkTKPBasLed &>(f);
                          led.SetSyfte(defs->Syften()->Find(shp));
                          led.SetSasong(defs->Sasonger()->Find(shp));
                          led.SetPrio1(defs->Prio1s()->Find(shp));
                          led.SetPrio2(defs->Prio2s()->Find(shp));
                          led.SetPrio3(defs->Prio3s()->Find(shp));
                          led.SetLangdKM(shp->GetFieldAsFloat(QStringLiteral("LangdKM")));
                        }};
  const TReadKind stretch{[] { return TzkFeature::Create<TzkTKPStracka>(); },
                          [defs](TzkFeature &f, TGIS_Shape *shp) {
                            auto &stracka = static_cast<TzkTKPStracka &>(f);
                            stracka.SetSasong(defs->Sasonger()->Find(shp));
                            stracka.SetHydrologi(defs->Hydrologier()->Find(shp));
                          }};
  const TReadKind measure{[] { return TzkFeature::Create<TzkTKPAtg>(); },
                          [this, defs](TzkFeature &f, TGIS_Shape *shp) {
                            auto &atg = static_cast<TzkTKPAtg &>(f);
                            atg.SetAtgDef(defs->AtgDefs()->Find(shp));
                            readUtford(atg, shp);
                          }};
  // The parent of a route is found from its SamebyId field, and sameByOf makes the sameby at the
  // first row that names it. Samebyar without a route row therefore do not appear in the tree.
  readRoutes([this](TGIS_Shape *shpLed) -> TzkFeature * { return sameByOf(shpLed->GetFieldAsString(kSamebyId)); }, route,
             stretch, measure);
}

bool TzkTKPPlan::AddNewBasLed(TzkTKPBasLed *BasLed) {
  // The parent is passed as a function because sameByOf may append a sameby to the plan, which
  // should happen only when addRoute asks for the parent.
  return addRoute<TzkTKPBasLed>(BasLed, tkpWriteCodes, [this, BasLed]() -> TzkFeature * {
    // The new route belongs to the sameby being edited.
    TzkTKPSameBy *by = BasLed->SameBy();
    return by ? by : sameByOf(currentExtId());
  });
}


bool TzkTKPPlan::AddNewStracka(TzkTKPStracka *Stracka) {
  return addStretchOf<TzkTKPStracka, TzkTKPBasLed>(Stracka, tkpWriteStrackaCodes);
}

bool TzkTKPPlan::AddNewAtg(TzkTKPAtg *Atg) { return addMeasure<TzkTKPAtg, TzkTKPStracka>(Atg); }

bool TzkTKPPlan::ChangeBasLed(TzkTKPBasLed *BasLed) {
  return changeRoute<TzkTKPBasLed, TzkTKPSameBy>(BasLed, QStringLiteral("Hittar ej shape för basled att uppdatera"),
                                                 tkpWriteCodes);
}

bool TzkTKPPlan::ChangeStracka(TzkTKPStracka *Stracka) {
  return changeStretch<TzkTKPStracka, TzkTKPBasLed>(Stracka, tkpWriteStrackaCodes);
}

bool TzkTKPPlan::ChangeAtg(TzkTKPAtg *Atg) { return changeMeasure<TzkTKPAtg, TzkTKPStracka>(Atg); }

bool TzkTKPPlan::DelBasLed(TzkTKPBasLed *BasLed, TzkFeatureDocs *Docs) {
  return delRoute<TzkTKPBasLed, TzkTKPSameBy>(BasLed, Docs, QStringLiteral("Hittar ej shape för basled att ta bort"));
}

bool TzkTKPPlan::DelStracka(TzkTKPStracka *Stracka, TzkFeatureDocs *Docs) {
  return delChild<TzkTKPStracka, TzkTKPBasLed>(Stracka, Docs, QStringLiteral("Alla tillhörande åtgärder måste raderas först"),
                                               QStringLiteral("Hittar ej shape för delsträcka att ta bort"));
}

bool TzkTKPPlan::DelAtg(TzkTKPAtg *Atg, TzkFeatureDocs *Docs) {
  return delChild<TzkTKPAtg, TzkTKPStracka>(Atg, Docs, QString(), QStringLiteral("Hittar ej shape för åtgärd att ta bort"));
}

// Stops at the first branch with an edit; a plan without samebyar has nothing to save.
bool TzkTKPPlan::MustSave() const {
  for (const auto &by : FlstSameByar)
    if (AnyEdit(by.get())) return true;
  return false;
}

bool TzkTKPPlan::Save() {
  // Pairs each display layer with its database layer, parents before children. The checks on FDB
  // keep this table from dereferencing a null database; FDB itself goes to saveTree as well.
  const std::vector<TSaveLevel> order{{FlayRoute, FDB ? FDB->LayerDBBasLed() : nullptr},
                                      {FlayStretch, FDB ? FDB->LayerDbStracka() : nullptr},
                                      {FlayMeasure, FDB ? FDB->LayerDBAtgard() : nullptr}};
  std::vector<TSaveBranch> branches;
  // The numbers 0, 1 and 2 are positions in the order table above: routes, sub-stretches and
  // measures. Reordering that table means changing them too.
  for (const auto &by : FlstSameByar) branches.push_back({by.get(), {0, 1, 2}});
  return saveTree(MustSave(), FDB, order, branches);
}

// ---- the computed geometries

TGIS_Shape *TzkTKPPlan::BuildBasLedFromStrackor(TzkFeature *BasLed) { return routeFromStretches(BasLed); }

TGIS_Shape *TzkTKPPlan::BuildAtgFromStracka(TGIS_Shape *ShapeAtg, TGIS_Shape *ShapeStracka) {
  return MeasureAlongStretch(ShapeAtg, ShapeStracka);
}
