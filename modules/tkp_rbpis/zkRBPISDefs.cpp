/*
 * Reads the four display layers into a tree of objects per sameby, applies edits to both tree and
 * shapes, and saves the changed branches. Build stores the layers and the database, and ReBuild
 * can then read the tree again from them. The windows edit working copies: an edit finds the shape
 * by UId, writes the fields, brings the tree's own object in line and finishes the transaction.
 * Steps that are alike for routes, stretches and measures go to the shared base templates, which
 * get this module's classes and field writers as arguments; facilities are added and changed by
 * code of their own.
 */
#include "modules/tkp_rbpis/zkRBPISDefs.h"

#include "core/zkSplash.h"
#include "editing/zkEditHistory.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "modules/tkp_rbpis/zkRBPISCodes.h"
#include "modules/tkp_rbpis/zkRBPISDB.h"
#include "modules/tkp_rbpis/zkTKPDefs.h"
#include "modules/tkp_rbpis/zkTKPLayer.h"
#include "plan/zkSameByar.h"

namespace {

const QString kRBPISSamebyId = QStringLiteral("SamebyId");
const QString kRBPISAktAr = QStringLiteral("AktAr");
const QString kRBPISAnlDiam = QStringLiteral("AnlDiam");
const QString kRBPISLangdKM = QStringLiteral("LangdKM");
const QString kRBPISProgress = QStringLiteral("Söker ut Mina anläggningar");

// The facility's own fields in its shape.
void rbpisWriteAnlaggning(const TzkRBPISAnlaggning &Anl, TGIS_Shape *Shp) {
  // The shape stores the code of the type, not its text or symbol; reading turns the code back
  // into a list item with Find.
  Shp->SetField(QStringLiteral("AnlTyp"), tkpCodeOf(Anl.Typ()));
  Shp->SetField(kRBPISAktAr, Anl.AktAr());
  Shp->SetField(kRBPISAnlDiam, Anl.Diam());
}

// LangdKM is left out on purpose of the route's own fields here: it is set when the polygon is
// made from the stretches.
void rbpisWriteFlyttLed(const TzkRBPISFlyttLed &Led, TGIS_Shape *Poly) {
  Poly->SetField(kRBPISAktAr, Led.AktAr());
  Poly->SetField(QStringLiteral("LedTyp"), tkpCodeOf(Led.Typ()));
}

void rbpisWriteFlyttStracka(const TzkRBPISFlyttStracka &Stracka, TGIS_Shape *Shp) {
  Shp->SetField(QStringLiteral("StrStatus"), tkpCodeOf(Stracka.Status()));
}

}  // namespace

// ---- the objects

TzkRBPISFlyttLed *TzkRBPISFlyttLeder::FlyttLederGet(int i) const { return child(i); }
TzkRBPISFlyttLed *TzkRBPISFlyttLeder::FindFlyttLed(TGIS_Uid iUId) const { return findChild(iUId); }
TzkRBPISAnlaggning *TzkRBPISAnlaggningar::AnlaggningarGet(int i) const { return child(i); }
TzkRBPISAnlaggning *TzkRBPISAnlaggningar::FindAnlaggning(TGIS_Uid iUId) const { return findChild(iUId); }

// The cast gives null both without a parent and with a parent of another class, so callers have to
// test the result.
TzkRBPISFlyttLeder *TzkRBPISFlyttLed::FlyttLeder() const { return dynamic_cast<TzkRBPISFlyttLeder *>(Parent()); }
TzkRBPISSameBy *TzkRBPISFlyttLed::SameBy() const { return FlyttLeder() ? FlyttLeder()->SameBy() : nullptr; }

void TzkRBPISFlyttLed::Reset() {
  TzkFeature::Reset();
  // Row 0 is the "not given" type. The pointer refers to an item of the module's list, which the
  // route does not own.
  FTyp = GetRBPISDefs()->FlyttLedTyper()->ItemsGet(0);
  FiAktAr = 0;
  FdLangdKM = 0;
}

void TzkRBPISFlyttLed::Assign(const TzkFeature &Src) {
  TzkFeature::Assign(Src);
  // A source of another class still passes on the base attributes; the route's own fields then
  // keep their values. The type is copied as a pointer, so both routes share the same list item.
  if (const auto *src = dynamic_cast<const TzkRBPISFlyttLed *>(&Src)) {
    FTyp = src->FTyp;
    FiAktAr = src->FiAktAr;
    FdLangdKM = src->FdLangdKM;
  }
}

TzkRBPISFlyttLed *TzkRBPISFlyttStracka::FlyttLed() const { return dynamic_cast<TzkRBPISFlyttLed *>(Parent()); }

void TzkRBPISFlyttStracka::Reset() {
  TzkFeature::Reset();
  // Set after the base's Reset, so that the base cannot replace the default width.
  SetBredd(600);
  FStatus = GetRBPISDefs()->FlyttLedStatusar()->ItemsGet(0);
}

void TzkRBPISFlyttStracka::Assign(const TzkFeature &Src) {
  TzkFeature::Assign(Src);
  if (const auto *src = dynamic_cast<const TzkRBPISFlyttStracka *>(&Src)) FStatus = src->FStatus;
}

TzkRBPISFlyttStracka *TzkRBPISFlyttAtg::FlyttStracka() const { return dynamic_cast<TzkRBPISFlyttStracka *>(Parent()); }

void TzkRBPISFlyttAtg::Assign(const TzkFeature &Src) {
  // Unlike the other classes, a measure as source goes entirely through assignMeasure, and
  // TzkFeature::Assign is called here just for a source of another class.
  if (const auto *src = dynamic_cast<const TzkRBPISFlyttAtg *>(&Src)) assignMeasure(*src);
  else TzkFeature::Assign(Src);
}

TzkRBPISAnlaggningar *TzkRBPISAnlaggning::Anlaggningar() const {
  return dynamic_cast<TzkRBPISAnlaggningar *>(Parent());
}
TzkRBPISSameBy *TzkRBPISAnlaggning::SameBy() const { return Anlaggningar() ? Anlaggningar()->SameBy() : nullptr; }

void TzkRBPISAnlaggning::Reset() {
  TzkFeature::Reset();
  FTyp = GetRBPISDefs()->AnlaggningTyper()->ItemsGet(0);
  FiAktAr = 0;
  FiDiam = 0;
}

void TzkRBPISAnlaggning::Assign(const TzkFeature &Src) {
  TzkFeature::Assign(Src);
  if (const auto *src = dynamic_cast<const TzkRBPISAnlaggning *>(&Src)) {
    FTyp = src->FTyp;
    FiAktAr = src->FiAktAr;
    FiDiam = src->FiDiam;
  }
}

TzkRBPISSameBy::TzkRBPISSameBy(TzkRBPISPlan *Plan, TzkSameBy *SameBy, const QString &sExtId)
    : FPlan(Plan), FSameBy(SameBy), FsExtId(sExtId), FFlyttLeder(TzkFeature::Create<TzkRBPISFlyttLeder>()),
      FAnlaggningar(TzkFeature::Create<TzkRBPISAnlaggningar>()) {
  // The containers must know their sameby, because a route or facility finds it by going up
  // through its container.
  FFlyttLeder->SetSameBy(this);
  FAnlaggningar->SetSameBy(this);
  // The documents folder is taken over at construction, so the plan has to know it before it makes
  // its samebyar. Without a plan the containers get no folder.
  if (Plan) {
    FFlyttLeder->SetDocsDir(Plan->DocsDir());
    FAnlaggningar->SetDocsDir(Plan->DocsDir());
  }
}

TzkRBPISSameBy::~TzkRBPISSameBy() = default;

QString TzkRBPISSameBy::DisplayName() const {
  return FSameBy ? FSameBy->Namn() : QStringLiteral("<Ingen sameby angiven>");
}

// ---- the plan

TzkRBPISPlan::TzkRBPISPlan(TzkSplash &Progress)
    : TzkPlanModulePlanOf(Progress, nullptr, nullptr, nullptr, QStringLiteral("Hittar inte flyttledens yta (%1)")) {}

TzkRBPISPlan::~TzkRBPISPlan() = default;

// An unknown id gets its own object even when no built-in sameby matches, so its rows still have a
// place in the tree. The plan owns the object through a unique_ptr, so its address stays the same
// when the vector grows and the containers' pointers back to it remain valid.
TzkRBPISSameBy *TzkRBPISPlan::sameByOf(const QString &sExtId) {
  if (TzkRBPISSameBy *by = Find(sExtId)) return by;
  FlstSameByar.push_back(std::make_unique<TzkRBPISSameBy>(this, builtInSameBy(sExtId), sExtId));
  return FlstSameByar.back().get();
}

int TzkRBPISPlan::Build(TGIS_LayerVector *layRBPIS, const QString &sDocsDir) {
  // Any layer of the set will do, since the other three are reached through its links. For a layer
  // of another class the cast gives null and the check below stops before the links are used.
  auto *lay = dynamic_cast<TzkRBPISLayer *>(layRBPIS);
  if (!buildStart(sDocsDir,
                  lay && lay->layAnlaggning() && lay->layFlyttLed() && lay->layFlyttStracka() && lay->layAtgard(),
                  kRBPISProgress))
    return 0;
  // The members are set once the whole set is known to be there; ReBuild works from them alone.
  FlayAnlaggning = lay->layAnlaggning();
  FlayRoute = lay->layFlyttLed();
  FlayStretch = lay->layFlyttStracka();
  FlayMeasure = lay->layAtgard();
  FDB = lay->layFlyttLed()->DB();
  return ReBuild();
}

int TzkRBPISPlan::ReBuild() {
  // The reading is passed as a callback, along with whether the four layers are present, so
  // rebuildWith decides if and when it runs.
  return rebuildWith(kRBPISProgress, FlayAnlaggning && FlayRoute && FlayStretch && FlayMeasure, [this] { readTree(); });
}

void TzkRBPISPlan::readTree() {
  TzkRBPISDefs *defs = GetRBPISDefs();
  // A TReadKind pairs a function that creates the object with one that fills it from the shape.
  // The static_cast in the second holds because it receives what the first created, so the two
  // must name the same class.
  const TReadKind anlaggning{[] { return TzkFeature::Create<TzkRBPISAnlaggning>(); },
                             [defs](TzkFeature &f, TGIS_Shape *shp) {
                               auto &anl = static_cast<TzkRBPISAnlaggning &>(f);
                               anl.SetTyp(defs->AnlaggningTyper()->Find(shp));
                               anl.SetAktAr(shp->GetFieldAsInteger(kRBPISAktAr));
                               anl.SetDiam(shp->GetFieldAsInteger(kRBPISAnlDiam));
                             }};
  // Facilities are read before routes, and samebyar are appended when first met. Facility rows of
  // A and B followed by route rows of C and A give the order A, B, C.
  for (TGIS_Shape *shp : FlayAnlaggning->Loop()) {
    TzkRBPISAnlaggningar *anlaggningar = sameByOf(shp->GetFieldAsString(kRBPISSamebyId))->Anlaggningar();
    anlaggningar->Add(readObject(anlaggningar, shp, anlaggning));
  }
  const TReadKind route{[] { return TzkFeature::Create<TzkRBPISFlyttLed>(); },
                        [defs](TzkFeature &f, TGIS_Shape *shp) {
                          auto &led = static_cast<TzkRBPISFlyttLed &>(f);
                          led.SetTyp(defs->FlyttLedTyper()->Find(shp));
                          led.SetAktAr(shp->GetFieldAsInteger(kRBPISAktAr));
                          led.SetLangdKM(shp->GetFieldAsFloat(kRBPISLangdKM));
                        }};
  const TReadKind stretch{[] { return TzkFeature::Create<TzkRBPISFlyttStracka>(); },
                          [defs](TzkFeature &f, TGIS_Shape *shp) {
                            static_cast<TzkRBPISFlyttStracka &>(f).SetStatus(defs->FlyttLedStatusar()->Find(shp));
                          }};
  const TReadKind measure{[] { return TzkFeature::Create<TzkRBPISFlyttAtg>(); },
                          [this, defs](TzkFeature &f, TGIS_Shape *shp) {
                            auto &atg = static_cast<TzkRBPISFlyttAtg &>(f);
                            atg.SetAtgDef(defs->AtgDefs()->Find(shp));
                            readUtford(atg, shp);
                          }};
  // The function picks the container for a route's shape by its SamebyId. The three kinds follow
  // from the top down: route, stretch, measure.
  readRoutes([this](TGIS_Shape *shp) -> TzkFeature * {
    return sameByOf(shp->GetFieldAsString(kRBPISSamebyId))->FlyttLeder();
  }, route, stretch, measure);
}


// ---- adding

bool TzkRBPISPlan::AddNewAnlaggning(TzkRBPISAnlaggning *Anlaggning) {
  FLog.clear();
  // The display shape must exist already, with the sketch in it. The lookup comes before any
  // change, so a missing shape leaves the tree as it was.
  TGIS_Shape *shp = FlayAnlaggning ? FlayAnlaggning->GetShape(Anlaggning->UId()) : nullptr;
  if (!shp) return failEdit(QStringLiteral("Hittar ej shape för ny fast anläggning"));
  // The result replaces shp, so that the writes below and finishEdit work on the editable shape.
  shp = shp->MakeEditable();
  rbpisWriteAnlaggning(*Anlaggning, shp);
  Anlaggning->AssignToShape(shp);
  writeCommonFields(Anlaggning, eaNew, shp);
  TzkRBPISAnlaggningar *container = Anlaggning->Anlaggningar();
  // A facility without a container joins the current sameby, which is made now if the plan has
  // none.
  if (!container) container = sameByOf(currentExtId())->Anlaggningar();
  Anlaggning->SetParent(container);
  // The tree gets its own copy, and the caller keeps its working object. The copy is made after
  // the writes above, so it includes whatever they changed in that object.
  auto copy = TzkFeature::Create<TzkRBPISAnlaggning>();
  copy->Assign(*Anlaggning);
  container->Add(std::move(copy));
  return finishEdit(shp);
}

bool TzkRBPISPlan::AddNewFlyttLed(TzkRBPISFlyttLed *FlyttLed) {
  // The function calls sameByOf only for a route without a container; otherwise a sameby could be
  // added to the plan needlessly.
  return addRoute<TzkRBPISFlyttLed>(FlyttLed, rbpisWriteFlyttLed, [this, FlyttLed]() -> TzkFeature * {
    TzkRBPISFlyttLeder *container = FlyttLed->FlyttLeder();
    return container ? container : sameByOf(currentExtId())->FlyttLeder();
  });
}

bool TzkRBPISPlan::AddNewFlyttStracka(TzkRBPISFlyttStracka *FlyttStracka) {
  // The second class is the parent's: a stretch belongs to a route, as a measure below belongs to
  // a stretch.
  return addStretchOf<TzkRBPISFlyttStracka, TzkRBPISFlyttLed>(FlyttStracka, rbpisWriteFlyttStracka);
}

bool TzkRBPISPlan::AddNewAtg(TzkRBPISFlyttAtg *Atg) { return addMeasure<TzkRBPISFlyttAtg, TzkRBPISFlyttStracka>(Atg); }

// ---- changing

bool TzkRBPISPlan::ChangeAnlaggning(TzkRBPISAnlaggning *Anlaggning) {
  FLog.clear();
  TzkRBPISAnlaggningar *container = Anlaggning->Anlaggningar();
  // The argument is a working copy, so the tree's own object is looked up by UId in the copy's
  // container. No container, no such object or no layer all end in the same message, before
  // anything is changed.
  TzkRBPISAnlaggning *tree = container ? container->FindAnlaggning(Anlaggning->UId()) : nullptr;
  TGIS_Shape *shp = tree && FlayAnlaggning ? FlayAnlaggning->GetShape(tree->UId()) : nullptr;
  if (!shp) return failEdit(QStringLiteral("Hittar ej shape för fast anläggning att uppdatera"));
  // The tree's object takes the new values first, and the shape is then written from it, so tree
  // and shape agree.
  tree->Assign(*Anlaggning);
  shp = shp->MakeEditable();
  shp->SetField(kRBPISSamebyId, currentExtId());
  rbpisWriteAnlaggning(*tree, shp);
  tree->AssignToShape(shp);
  writeCommonFields(tree, eaEdit, shp);
  // Copied back so that the caller's object also has what writing the fields changed in the tree's
  // object.
  Anlaggning->Assign(*tree);
  return finishEdit(shp);
}

bool TzkRBPISPlan::ChangeFlyttLed(TzkRBPISFlyttLed *FlyttLed) {
  return changeRoute<TzkRBPISFlyttLed, TzkRBPISFlyttLeder>(
      FlyttLed, QStringLiteral("Hittar ej shape för flyttled att uppdatera"), rbpisWriteFlyttLed);
}

bool TzkRBPISPlan::ChangeFlyttStracka(TzkRBPISFlyttStracka *FlyttStracka) {
  return changeStretch<TzkRBPISFlyttStracka, TzkRBPISFlyttLed>(FlyttStracka, rbpisWriteFlyttStracka);
}

bool TzkRBPISPlan::ChangeAtg(TzkRBPISFlyttAtg *Atg) {
  return changeMeasure<TzkRBPISFlyttAtg, TzkRBPISFlyttStracka>(Atg);
}

// ---- deleting

bool TzkRBPISPlan::DelAnlaggning(TzkRBPISAnlaggning *Anlaggning, TzkFeatureDocs *Docs) {
  return delChild<TzkRBPISAnlaggning, TzkRBPISAnlaggningar>(Anlaggning, Docs, QString(),
                                                            QStringLiteral("Hittar ej shape för fast anläggning att ta bort"));
}

bool TzkRBPISPlan::DelFlyttLed(TzkRBPISFlyttLed *FlyttLed, TzkFeatureDocs *Docs) {
  return delRoute<TzkRBPISFlyttLed, TzkRBPISFlyttLeder>(FlyttLed, Docs,
                                                        QStringLiteral("Hittar ej shape för flyttled att ta bort"));
}

bool TzkRBPISPlan::DelFlyttStracka(TzkRBPISFlyttStracka *FlyttStracka, TzkFeatureDocs *Docs) {
  // The first message is for a stretch that still has live measures, the second for a missing
  // shape. Facilities and measures have nothing below them and pass an empty first message.
  return delChild<TzkRBPISFlyttStracka, TzkRBPISFlyttLed>(FlyttStracka, Docs,
                                                          QStringLiteral("Alla tillhörande åtgärder måste raderas först"),
                                                          QStringLiteral("Hittar ej shape för delsträcka att ta bort"));
}

bool TzkRBPISPlan::DelAtg(TzkRBPISFlyttAtg *Atg, TzkFeatureDocs *Docs) {
  return delChild<TzkRBPISFlyttAtg, TzkRBPISFlyttStracka>(Atg, Docs, QString(),
                                                          QStringLiteral("Hittar ej shape för åtgärd att ta bort"));
}

// ---- geometry and saving

TGIS_Shape *TzkRBPISPlan::BuildFlyttLedFromStrackor(TzkFeature *FlyttLed) { return routeFromStretches(FlyttLed); }

TGIS_Shape *TzkRBPISPlan::BuildAtgFromFlyttStracka(TGIS_Shape *ShapeAtg, TGIS_Shape *ShapeFlyttStracka) {
  return MeasureAlongStretch(ShapeAtg, ShapeFlyttStracka);
}

bool TzkRBPISPlan::MustSave() const {
  // Facilities and routes hang in separate containers, so both are asked; the first edit found
  // ends the search.
  for (const auto &by : FlstSameByar)
    if (AnyEdit(by->Anlaggningar()) || AnyEdit(by->FlyttLeder())) return true;
  return false;
}

bool TzkRBPISPlan::Save() {
  // The position in this list is the level number used in the branches below. Without a database
  // the table pointers are null instead of being read through a null FDB.
  const std::vector<TSaveLevel> order{{FlayAnlaggning, FDB ? FDB->LayerDBAnlaggning() : nullptr},
                                      {FlayRoute, FDB ? FDB->LayerDBFlyttLed() : nullptr},
                                      {FlayStretch, FDB ? FDB->LayerDBFlyttStracka() : nullptr},
                                      {FlayMeasure, FDB ? FDB->LayerDBFlyttAtgard() : nullptr}};
  std::vector<TSaveBranch> branches;
  for (const auto &by : FlstSameByar) {
    // The numbers name the level at each depth of a branch: facilities use level 0, while below
    // the routes container a route is level 1, its stretch 2 and its measure 3. A measure thus
    // goes from FlayMeasure to the FlyttAtgard table.
    branches.push_back({by->Anlaggningar(), {0}});
    branches.push_back({by->FlyttLeder(), {1, 2, 3}});
  }
  return saveTree(MustSave(), FDB, order, branches);
}
