#include "modules/tkp_rbpis/zkTKPPlan.h"

#include "core/zkDateTime.h"
#include "core/zkDefs.h"
#include "core/zkHooks.h"
#include "core/zkMessages.h"
#include "core/zkRBPDefs.h"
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
#include "modules/tkp_rbpis/zkTKPCodes.h"
#include "modules/tkp_rbpis/zkTKPDB.h"
#include "modules/tkp_rbpis/zkTKPDefs.h"
#include "modules/tkp_rbpis/zkTKPLayer.h"
#include "plan/zkSameByar.h"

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

namespace {

const QString kSamebyId = QStringLiteral("SamebyId");
const QString kParent = QStringLiteral("Parent");
const QString kBorttag = QStringLiteral("Borttag");
const QString kOrigId = QStringLiteral("Orig_Id");
const QString kUtfordDen = QStringLiteral("UtfordDen");

QString tkpNowText() { return TzkDefs::TimeAsString(zkDateTime::FromQt(QDateTime::currentDateTime())); }

QString tkpCurrentExtId() {
  TzkSameBy *by = zkRBPDefs ? zkRBPDefs->SameBy() : nullptr;
  return by ? by->ExtId() : QString();
}

// The built-in sameby whose external id this is; an internal id or the empty text names none.
TzkSameBy *tkpBuiltInSameBy(const QString &sExtId) {
  if (sExtId.isEmpty() || !zkDefs || !zkDefs->SameByar()) return nullptr;
  TzkSameBy *by = zkDefs->SameByar()->Find(sExtId);
  return by && by->ExtId().compare(sExtId, Qt::CaseInsensitive) == 0 ? by : nullptr;
}

TzkSplash *tkpSplash() { return zkDefs ? zkDefs->SplashForm() : nullptr; }

// The rows whose field holds the value, the value bound as a literal so that no text of a
// package can change the condition.
QString tkpEquals(const QString &sField, const QString &sValue) {
  return TGIS_Filter::Condition(sField, TGIS_FilterCompare::Equal, sValue);
}

template <class T>
int tkpCode(const T *Item) {
  return Item ? Item->Kod() : 0;
}

// A route's code fields.
void tkpWriteCodes(const TzkTKPBasLed &BasLed, TGIS_Shape *Poly) {
  Poly->SetField(QStringLiteral("Syfte"), tkpCode(BasLed.Syfte()));
  Poly->SetField(QStringLiteral("Sasong"), tkpCode(BasLed.Sasong()));
  Poly->SetField(QStringLiteral("Prio1"), tkpCode(BasLed.Prio1()));
  Poly->SetField(QStringLiteral("Prio2"), tkpCode(BasLed.Prio2()));
  Poly->SetField(QStringLiteral("Prio3"), tkpCode(BasLed.Prio3()));
}

QString tkpUtfordText(const TzkTKPAtg &Atg) {
  return Atg.Utford() ? TzkDefs::TimeAsString(zkDateTime::FromQt(Atg.UtfordDen())) : QString();
}

// The recording transaction the window opened; one is opened when it did not.
TzkEditHistoryItem *tkpTransaction() {
  TzkEditHistory *h = EditHistory();
  return h->Current() ? h->Current() : h->TransactionInitialize();
}

// A stored row's values and geometry from its display shape, with the given Borttag.
void tkpCopyToRow(const TGIS_Shape *Src, TGIS_Shape *Dst, bool bGeometry, int iBorttag) {
  TGIS_LayerVector *laySrc = Src->Layer();
  TGIS_LayerVector *layDst = Dst->Layer();
  if (bGeometry) zkDefs->CopyGeometry(Src, Dst);
  for (int i = 0; i < layDst->FieldCount(); ++i) {
    const QString name = layDst->FieldInfo(i).Name;
    if (laySrc->FindField(name) >= 0) Dst->SetField(name, Src->GetField(name));
  }
  Dst->SetField(kBorttag, iBorttag);
}

}  // namespace

// ---- the objects

TzkTKPSameBy::TzkTKPSameBy(TBuild b, TzkTKPPlan *Plan, TzkSameBy *SameBy, const QString &sExtId)
    : TzkFeature(b), FPlan(Plan), FSameBy(SameBy), FsExtId(sExtId) {}

TzkTKPBasLed *TzkTKPSameBy::BaslederGet(int i) const { return static_cast<TzkTKPBasLed *>(FeaturesGet(i)); }
TzkTKPBasLed *TzkTKPSameBy::FindBasLed(TGIS_Uid iUId) const { return static_cast<TzkTKPBasLed *>(Find(iUId)); }

QString TzkTKPSameBy::DisplayName() const {
  return FSameBy ? FSameBy->Namn() : QStringLiteral("<Ingen sameby angiven>");
}

QString TzkTKPSameBy::LastChange(QString &sLastUser) const {
  QString sDen;
  sLastUser.clear();
  auto visit = [&](const TzkFeature *f) {
    if (sDen.isEmpty() || f->AndradDen().compare(sDen, Qt::CaseInsensitive) > 0) {
      sDen = f->AndradDen();
      sLastUser = f->AndradAv();
    }
  };
  for (int i = 0; i < Count(); ++i) {
    const TzkFeature *led = Features(i);
    visit(led);
    for (int j = 0; j < led->Count(); ++j) {
      const TzkFeature *stracka = led->Features(j);
      visit(stracka);
      for (int k = 0; k < stracka->Count(); ++k) visit(stracka->Features(k));
    }
  }
  return sDen;
}

TzkTKPSameBy *TzkTKPBasLed::SameBy() const { return dynamic_cast<TzkTKPSameBy *>(Parent()); }
TzkTKPStracka *TzkTKPBasLed::StrackorGet(int i) const { return static_cast<TzkTKPStracka *>(FeaturesGet(i)); }
TzkTKPStracka *TzkTKPBasLed::FindStracka(TGIS_Uid iUId) const { return static_cast<TzkTKPStracka *>(Find(iUId)); }

int TzkTKPBasLed::Prio() const { return tkpCode(FPrio1) + tkpCode(FPrio2) + tkpCode(FPrio3); }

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
TzkTKPAtg *TzkTKPStracka::AtgarderGet(int i) const { return static_cast<TzkTKPAtg *>(FeaturesGet(i)); }
TzkTKPAtg *TzkTKPStracka::FindAtg(TGIS_Uid iUId) const { return static_cast<TzkTKPAtg *>(Find(iUId)); }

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

QString TzkTKPAtg::DisplayName() const { return FAtgDef ? FAtgDef->Txt() : QString(); }

void TzkTKPAtg::Reset() {
  TzkFeature::Reset();
  FAtgDef = nullptr;
  FbUtford = false;
  FUtfordDen = QDateTime::currentDateTime();
}

void TzkTKPAtg::Assign(const TzkTKPAtg &Src) {
  TzkFeature::Assign(Src);
  FAtgDef = Src.FAtgDef;
  FbUtford = Src.FbUtford;
  FUtfordDen = Src.FUtfordDen;
}

// ---- the plan

TzkTKPPlan::TzkTKPPlan() = default;

TzkTKPPlan::TzkTKPPlan(TGIS_LayerVector *layBasLed, TGIS_LayerVector *layStracka, TGIS_LayerVector *layAtgard)
    : FlayBasLed(layBasLed), FlayStracka(layStracka), FlayAtgard(layAtgard) {}

TzkTKPPlan::~TzkTKPPlan() = default;

void TzkTKPPlan::Clear() { FlstSameByar.clear(); }

TzkTKPSameBy *TzkTKPPlan::SameByarGet(int iInd) const { return FlstSameByar.at(size_t(iInd)).get(); }

TzkTKPSameBy *TzkTKPPlan::Find(const QString &sExtId) const {
  for (const auto &by : FlstSameByar)
    if (by->ExtId().compare(sExtId, Qt::CaseInsensitive) == 0) return by.get();
  return nullptr;
}

int TzkTKPPlan::Build(TGIS_LayerVector *layTKP, const QString &sDocsDir) {
  Clear();
  FsDocsDir = sDocsDir;
  auto *lay = dynamic_cast<TzkTKPLayer *>(layTKP);
  if (!lay || !lay->layBasLed() || !lay->layStracka() || !lay->layAtgard()) return 0;
  if (TzkSplash *splash = tkpSplash()) {
    splash->ShowMsg(QStringLiteral("Söker ut TerrängKörningsPlan (TKP)"));
    splash->show();
  }
  FlayBasLed = lay->layBasLed();
  FlayStracka = lay->layStracka();
  FlayAtgard = lay->layAtgard();
  FDB = lay->layBasLed()->DB();
  return ReBuild();
}

int TzkTKPPlan::ReBuild() {
  TzkSplash *splash = tkpSplash();
  if (splash) splash->ShowMsg(QStringLiteral("Söker ut TerrängKörningsPlan (TKP)"));
  Clear();
  if (!FlayBasLed || !FlayStracka || !FlayAtgard) {
    if (splash) splash->hide();
    return 0;
  }
  TzkTKPDefs *defs = GetTKPDefs();
  // Undo and redo give a shape its Borttag back but not its display state.
  auto read = [](TzkFeature &f, TGIS_Shape *shp) {
    shp->SetHidden(shp->GetFieldAsInteger(kBorttag) == 2);
    f.AssignFromShape(shp);
  };
  for (TGIS_Shape *shpLed : FlayBasLed->Loop()) {
    const QString sExtId = shpLed->GetFieldAsString(kSamebyId);
    TzkTKPSameBy *by = Find(sExtId);
    if (!by) {
      auto made = TzkFeature::Create<TzkTKPSameBy>(this, tkpBuiltInSameBy(sExtId), sExtId);
      made->SetDocsDir(FsDocsDir);
      by = made.get();
      FlstSameByar.push_back(std::move(made));
    }
    auto led = TzkFeature::Create<TzkTKPBasLed>();
    led->SetParent(by);
    read(*led, shpLed);
    led->SetSyfte(defs->Syften()->Find(shpLed));
    led->SetSasong(defs->Sasonger()->Find(shpLed));
    led->SetPrio1(defs->Prio1s()->Find(shpLed));
    led->SetPrio2(defs->Prio2s()->Find(shpLed));
    led->SetPrio3(defs->Prio3s()->Find(shpLed));
    led->SetLangdKM(shpLed->GetFieldAsFloat(QStringLiteral("LangdKM")));
    for (TGIS_Shape *shpStr : FlayStracka->Loop(GisWholeWorld(), tkpEquals(kParent, led->GUID()))) {
      auto stracka = TzkFeature::Create<TzkTKPStracka>();
      stracka->SetParent(led.get());
      read(*stracka, shpStr);
      stracka->SetSasong(defs->Sasonger()->Find(shpStr));
      stracka->SetHydrologi(defs->Hydrologier()->Find(shpStr));
      for (TGIS_Shape *shpAtg : FlayAtgard->Loop(GisWholeWorld(), tkpEquals(kParent, stracka->GUID()))) {
        auto atg = TzkFeature::Create<TzkTKPAtg>();
        atg->SetParent(stracka.get());
        read(*atg, shpAtg);
        atg->SetAtgDef(defs->AtgDefs()->Find(shpAtg));
        const QString sUtford = shpAtg->GetFieldAsString(kUtfordDen);
        atg->SetUtford(false);
        if (!sUtford.isEmpty()) {
          try {
            atg->SetUtfordDen(zkDateTime::ToQt(zkDateTime::PosDBStringToDateTime(sUtford)));
            atg->SetUtford(true);
          } catch (const zkDateTime::EConvertError &) {
            // Shown as not carried out; the stored text stays until the measure is changed.
            FLog << QStringLiteral("Åtgärden %1 har ett ogiltigt utförandedatum: %2").arg(atg->GUIDStored(), sUtford);
          }
        }
        stracka->Add(std::move(atg));
      }
      led->Add(std::move(stracka));
    }
    by->Add(std::move(led));
  }
  if (splash) splash->hide();
  return Count();
}

bool TzkTKPPlan::RevertShapes() {
  ReBuild();
  return true;
}

void TzkTKPPlan::writeCommonFields(TzkFeature *Obj, int iAction, TGIS_Shape *Shp) {
  TGIS_Shape *s = Shp->MakeEditable();
  if (Obj->EditAction() == eaNone) Obj->SetEditAction(TzkFeatureEditAction(iAction));
  if (s->FindField(kSamebyId) >= 0) s->SetField(kSamebyId, tkpCurrentExtId());
  s->SetField(QStringLiteral("Beskr"), Obj->Beskr());
  const QString sUser = zkDefs ? zkDefs->UserName() : QString();
  const QString sNow = tkpNowText();
  if (iAction == eaNew) {
    s->SetField(QStringLiteral("SkapadAv"), sUser);
    s->SetField(QStringLiteral("SkapadDen"), sNow);
  } else if (iAction == eaDelete) {
    Obj->SetDeleted(true);
    Obj->SetEditAction(eaDelete);
    s->SetField(kBorttag, 2);
    s->SetHidden(true);
  }
  s->SetField(QStringLiteral("AndradAv"), sUser);
  s->SetField(QStringLiteral("AndradDen"), sNow);
  if (s->FindField(kOrigId) >= 0) s->SetField(kOrigId, int(Obj->EditAction()));
  Obj->SetAndradAv(s->GetFieldAsString(QStringLiteral("AndradAv")));
  Obj->SetAndradDen(s->GetFieldAsString(QStringLiteral("AndradDen")));
}

bool TzkTKPPlan::failEdit(const QString &sMsg) {
  if (!sMsg.isEmpty()) FLog << sMsg;
  if (FLog.isEmpty()) FLog << QStringLiteral("Redigeringen kunde inte utföras");
  EditHistory()->TransactionDrop();
  return false;
}

bool TzkTKPPlan::AddNewBasLed(TzkTKPBasLed *BasLed) {
  FLog.clear();
  TGIS_Shape *poly = nullptr;
  try {
    poly = BuildBasLedFromStrackor(BasLed);
  } catch (const Exception &e) {
    return failEdit(e.Message());
  }
  if (!poly) return failEdit(QString());
  tkpWriteCodes(*BasLed, poly);
  BasLed->SetLangdKM(poly->GetFieldAsFloat(QStringLiteral("LangdKM")));
  BasLed->AssignToShape(poly);
  writeCommonFields(BasLed, eaNew, poly);
  // The new route belongs to the sameby being edited.
  TzkTKPSameBy *by = BasLed->SameBy();
  if (!by) by = Find(tkpCurrentExtId());
  if (!by) {
    const QString sExtId = tkpCurrentExtId();
    auto made = TzkFeature::Create<TzkTKPSameBy>(this, tkpBuiltInSameBy(sExtId), sExtId);
    made->SetDocsDir(FsDocsDir);
    by = made.get();
    FlstSameByar.push_back(std::move(made));
  }
  BasLed->SetParent(by);
  auto copy = TzkFeature::Create<TzkTKPBasLed>();
  copy->Assign(*BasLed);
  by->Add(std::move(copy));
  tkpTransaction()->ShapesPost()->Add(poly);
  EditHistory()->TransactionFinalize();
  return true;
}

bool TzkTKPPlan::rebuildBasLed(TzkTKPBasLed *BasLed, bool bPrior) {
  TzkEditHistoryItem *tr = tkpTransaction();
  if (bPrior)
    if (TGIS_Shape *old = FlayBasLed->GetShape(BasLed->UId())) tr->ShapesPrior()->Add(old);
  TGIS_Shape *poly = nullptr;
  try {
    poly = BuildBasLedFromStrackor(BasLed);
  } catch (const Exception &e) {
    FLog << e.Message();
    return false;
  }
  if (!poly) return false;
  BasLed->SetLangdKM(poly->GetFieldAsFloat(QStringLiteral("LangdKM")));
  writeCommonFields(BasLed, eaEdit, poly);
  tr->ShapesPost()->Add(poly);
  return true;
}

bool TzkTKPPlan::AddNewStracka(TzkTKPStracka *Stracka) {
  FLog.clear();
  TzkTKPBasLed *led = Stracka->BasLed();
  TGIS_Shape *shp = FlayStracka->GetShape(Stracka->UId());
  if (!shp || !led) return failEdit(QStringLiteral("Hittar ej shape för ny delsträcka"));
  shp = shp->MakeEditable();
  shp->SetField(kParent, led->GUID());
  shp->SetField(QStringLiteral("Sasong"), tkpCode(Stracka->Sasong()));
  shp->SetField(QStringLiteral("Hydrologi"), tkpCode(Stracka->Hydrologi()));
  Stracka->AssignToShape(shp);
  writeCommonFields(Stracka, eaNew, shp);
  auto copy = TzkFeature::Create<TzkTKPStracka>();
  copy->Assign(*Stracka);
  TzkFeature *added = copy.get();
  led->Add(std::move(copy));
  tkpTransaction()->ShapesPost()->Add(shp);
  if (!rebuildBasLed(led, false)) {
    led->Extract(added);
    return failEdit(QString());
  }
  EditHistory()->TransactionFinalize();
  return true;
}

bool TzkTKPPlan::AddNewAtg(TzkTKPAtg *Atg) {
  FLog.clear();
  TzkTKPStracka *stracka = Atg->Stracka();
  TGIS_Shape *shp = FlayAtgard->GetShape(Atg->UId());
  if (!shp || !stracka) return failEdit(QStringLiteral("Hittar ej shape för ny åtgärd"));
  shp = shp->MakeEditable();
  shp->SetField(kParent, stracka->GUID());
  shp->SetField(QStringLiteral("AtgKod"), tkpCode(Atg->AtgDef()));
  shp->SetField(kUtfordDen, tkpUtfordText(*Atg));
  Atg->SetBredd(stracka->Bredd());
  Atg->AssignToShape(shp);
  writeCommonFields(Atg, eaNew, shp);
  auto copy = TzkFeature::Create<TzkTKPAtg>();
  copy->Assign(*Atg);
  stracka->Add(std::move(copy));
  tkpTransaction()->ShapesPost()->Add(shp);
  EditHistory()->TransactionFinalize();
  return true;
}

bool TzkTKPPlan::ChangeBasLed(TzkTKPBasLed *BasLed) {
  FLog.clear();
  TzkTKPSameBy *by = BasLed->SameBy();
  TzkTKPBasLed *tree = by ? by->FindBasLed(BasLed->UId()) : nullptr;
  if (!tree || !FlayBasLed->GetShape(tree->UId()))
    return failEdit(QStringLiteral("Hittar ej shape för basled att uppdatera"));
  auto before = TzkFeature::Create<TzkTKPBasLed>();
  before->Assign(*tree);
  tree->Assign(*BasLed);
  TGIS_Shape *poly = nullptr;
  try {
    poly = BuildBasLedFromStrackor(tree);
  } catch (const Exception &e) {
    FLog << e.Message();
  }
  if (!poly) {
    tree->Assign(*before);
    return failEdit(QString());
  }
  tree->SetLangdKM(poly->GetFieldAsFloat(QStringLiteral("LangdKM")));
  poly->SetField(kSamebyId, tkpCurrentExtId());
  tkpWriteCodes(*tree, poly);
  tree->AssignToShape(poly);
  writeCommonFields(tree, eaEdit, poly);
  BasLed->Assign(*tree);
  tkpTransaction()->ShapesPost()->Add(poly);
  EditHistory()->TransactionFinalize();
  return true;
}

bool TzkTKPPlan::ChangeStracka(TzkTKPStracka *Stracka) {
  FLog.clear();
  TzkTKPBasLed *led = Stracka->BasLed();
  TzkTKPStracka *tree = led ? led->FindStracka(Stracka->UId()) : nullptr;
  TGIS_Shape *shp = tree ? FlayStracka->GetShape(tree->UId()) : nullptr;
  if (!shp) return failEdit(QStringLiteral("Hittar ej shape för delsträcka att uppdatera"));
  // The tree's objects go back with the shapes when the change fails.
  auto beforeStracka = TzkFeature::Create<TzkTKPStracka>();
  beforeStracka->Assign(*tree);
  auto beforeLed = TzkFeature::Create<TzkTKPBasLed>();
  beforeLed->Assign(*led);
  tree->Assign(*Stracka);
  shp = shp->MakeEditable();
  shp->SetField(kParent, led->GUID());
  shp->SetField(QStringLiteral("Sasong"), tkpCode(tree->Sasong()));
  shp->SetField(QStringLiteral("Hydrologi"), tkpCode(tree->Hydrologi()));
  writeCommonFields(tree, eaEdit, shp);
  tree->AssignToShape(shp);
  Stracka->Assign(*tree);
  TzkEditHistoryItem *tr = tkpTransaction();
  tr->ShapesPost()->Add(shp);
  if (!rebuildBasLed(led, true)) {
    tree->Assign(*beforeStracka);
    led->Assign(*beforeLed);
    return failEdit(QString());
  }
  // The measures follow the changed stretch; deleted ones stay as they were stored.
  for (int i = 0; i < tree->AtgCount(); ++i) {
    TzkTKPAtg *atg = tree->AtgarderGet(i);
    TGIS_Shape *shpAtg = atg->Deleted() ? nullptr : FlayAtgard->GetShape(atg->UId());
    if (!shpAtg) continue;
    tr->ShapesPrior()->Add(shpAtg);
    if (!BuildAtgFromStracka(shpAtg->MakeEditable(), shp)) continue;
    atg->SetBredd(tree->Bredd());
    shpAtg->MakeEditable()->SetField(QStringLiteral("BreddM"), tree->Bredd());
    writeCommonFields(atg, eaEdit, shpAtg);
    tr->ShapesPost()->Add(shpAtg);
  }
  EditHistory()->TransactionFinalize();
  return true;
}

bool TzkTKPPlan::ChangeAtg(TzkTKPAtg *Atg) {
  FLog.clear();
  TzkTKPStracka *stracka = Atg->Stracka();
  TzkTKPAtg *tree = stracka ? stracka->FindAtg(Atg->UId()) : nullptr;
  TGIS_Shape *shp = tree ? FlayAtgard->GetShape(tree->UId()) : nullptr;
  if (!shp) return failEdit(QStringLiteral("Hittar ej shape för åtgärd att uppdatera"));
  tree->Assign(*Atg);
  shp = shp->MakeEditable();
  shp->SetField(kSamebyId, tkpCurrentExtId());
  shp->SetField(kParent, stracka->GUID());
  shp->SetField(QStringLiteral("AtgKod"), tkpCode(tree->AtgDef()));
  shp->SetField(kUtfordDen, tkpUtfordText(*tree));
  tree->AssignToShape(shp);
  writeCommonFields(tree, eaEdit, shp);
  Atg->Assign(*tree);
  tkpTransaction()->ShapesPost()->Add(shp);
  EditHistory()->TransactionFinalize();
  return true;
}

bool TzkTKPPlan::delObject(TzkFeature *Tree, TzkFeature *Caller, TzkFeatureDocs *Docs, const QString &sLive,
                           const QString &sMissing) {
  FLog.clear();
  if (!Tree) {
    FLog << sMissing;
    return false;
  }
  if (Tree->CountExistant() > 0) {
    MessageDlgLocalized(sLive, mtInformation, {mbOK});
    return false;
  }
  TGIS_Shape *shp = Tree->Layer() ? Tree->Layer()->GetShape(Tree->UId()) : nullptr;
  if (!shp) {
    FLog << sMissing;
    return false;
  }
  auto before = TzkFeature::Create();
  before->Assign(*Tree);
  TzkEditHistory *h = EditHistory();
  TzkEditHistoryItem *tr = h->TransactionInitialize();
  tr->ShapesPrior()->Add(shp);
  writeCommonFields(Tree, eaDelete, shp);
  tr->ShapesPost()->Add(shp);
  if (auto *stracka = dynamic_cast<TzkTKPStracka *>(Tree)) {
    TzkTKPBasLed *led = stracka->BasLed();
    auto beforeLed = TzkFeature::Create<TzkTKPBasLed>();
    if (led) beforeLed->Assign(*led);
    if (!led || !rebuildBasLed(led, true)) {
      // Nothing of the deletion stays: the shapes and the tree go back.
      h->TransactionDrop();
      Tree->TzkFeature::Assign(*before);
      if (led) led->Assign(*beforeLed);
      if (FLog.isEmpty()) FLog << sMissing;
      return false;
    }
  }
  h->TransactionFinalize();
  if (Caller && Caller != Tree) {
    if (auto *t = dynamic_cast<TzkTKPBasLed *>(Tree)) static_cast<TzkTKPBasLed *>(Caller)->Assign(*t);
    else if (auto *t = dynamic_cast<TzkTKPStracka *>(Tree)) static_cast<TzkTKPStracka *>(Caller)->Assign(*t);
    else if (auto *t = dynamic_cast<TzkTKPAtg *>(Tree)) static_cast<TzkTKPAtg *>(Caller)->Assign(*t);
  }
  // The documents stay on disc until the deletion is saved, so that undo brings them back too;
  // the list of a deleted object is no longer shown.
  if (Docs) Docs->Clear();
  return true;
}

bool TzkTKPPlan::DelBasLed(TzkTKPBasLed *BasLed, TzkFeatureDocs *Docs) {
  TzkTKPSameBy *by = BasLed ? BasLed->SameBy() : nullptr;
  TzkTKPBasLed *tree = by ? by->FindBasLed(BasLed->UId()) : nullptr;
  const bool ok = delObject(tree, BasLed, Docs, QStringLiteral("Alla tillhörande delsträckor måste raderas först"),
                            QStringLiteral("Hittar ej shape för basled att ta bort"));
  if (ok) ReBuild();
  return ok;
}

bool TzkTKPPlan::DelStracka(TzkTKPStracka *Stracka, TzkFeatureDocs *Docs) {
  TzkTKPBasLed *led = Stracka ? Stracka->BasLed() : nullptr;
  return delObject(led ? led->FindStracka(Stracka->UId()) : nullptr, Stracka, Docs,
                   QStringLiteral("Alla tillhörande åtgärder måste raderas först"),
                   QStringLiteral("Hittar ej shape för delsträcka att ta bort"));
}

bool TzkTKPPlan::DelAtg(TzkTKPAtg *Atg, TzkFeatureDocs *Docs) {
  TzkTKPStracka *stracka = Atg ? Atg->Stracka() : nullptr;
  return delObject(stracka ? stracka->FindAtg(Atg->UId()) : nullptr, Atg, Docs, QString(),
                   QStringLiteral("Hittar ej shape för åtgärd att ta bort"));
}

bool TzkTKPPlan::MustSave() const {
  for (const auto &by : FlstSameByar)
    for (int i = 0; i < by->Count(); ++i) {
      const TzkFeature *led = by->Features(i);
      if (led->EditAction() != eaNone) return true;
      for (int j = 0; j < led->Count(); ++j) {
        const TzkFeature *stracka = led->Features(j);
        if (stracka->EditAction() != eaNone) return true;
        for (int k = 0; k < stracka->Count(); ++k)
          if (stracka->Features(k)->EditAction() != eaNone) return true;
      }
    }
  return false;
}

bool TzkTKPPlan::saveObject(TzkFeature *Obj, TGIS_LayerVector *layShow, TzkLayerSQLite *layDB, int iPass,
                            QStringList &Docs) {
  TGIS_Shape *shp = layShow->GetShape(Obj->UId());
  if (!shp) {
    FLog << QStringLiteral("Hittar ej shape för %1 att spara").arg(Obj->DisplayName());
    return false;
  }
  const TzkFeatureEditAction action = Obj->EditAction();
  if (iPass == 1 && (action == eaEdit || action == eaDelete)) {
    // A loop's row lives only while the loop does: the first match is taken by its uid.
    TGIS_Uid uid = -1;
    for (TGIS_Shape *s : layDB->Loop(GisWholeWorld(), tkpEquals(QStringLiteral("GUID"), Obj->GUID()))) {
      uid = s->Uid();
      break;
    }
    TGIS_Shape *row = uid >= 0 ? layDB->GetShape(uid) : nullptr;
    if (action == eaDelete) {
      Docs << Obj->DocsFolder();
      // A deleted object that was never saved has no row, which is as it should be.
      if (row) tkpCopyToRow(shp, row->MakeEditable(), false, 2);
      return true;
    }
    if (!row) {
      FLog << QStringLiteral("Hittar ej raden för %1 i databasen").arg(Obj->DisplayName());
      return false;
    }
    tkpCopyToRow(shp, row->MakeEditable(), true, 1);
  } else if (iPass == 2 && action == eaNew) {
    tkpCopyToRow(shp, layDB->CreateShape(shp->ShapeType()), true, 1);
  }
  return true;
}

bool TzkTKPPlan::Save() {
  FLog.clear();
  if (!MustSave()) return true;
  TzkLayerSQLite *tables[3] = {FDB ? FDB->LayerDBBasLed() : nullptr, FDB ? FDB->LayerDbStracka() : nullptr,
                               FDB ? FDB->LayerDBAtgard() : nullptr};
  if (!tables[0] || !tables[1] || !tables[2]) {
    FLog << QStringLiteral("Kunde ej spara: databasen är inte öppen");
    return false;
  }
  // A backup that fails does not stop the save.
  FDB->Backup();
  bool ok = true;
  QStringList docs;
  auto pass = [&](int iPass) {
    for (const auto &by : FlstSameByar)
      for (int i = 0; i < by->Count(); ++i) {
        TzkFeature *led = by->Features(i);
        if (!saveObject(led, FlayBasLed, tables[0], iPass, docs)) {
          ok = false;
          continue;
        }
        for (int j = 0; j < led->Count(); ++j) {
          TzkFeature *stracka = led->Features(j);
          if (!saveObject(stracka, FlayStracka, tables[1], iPass, docs)) {
            ok = false;
            continue;
          }
          for (int k = 0; k < stracka->Count(); ++k)
            if (!saveObject(stracka->Features(k), FlayAtgard, tables[2], iPass, docs)) ok = false;
        }
      }
    for (TzkLayerSQLite *lay : tables) lay->SaveAll();
  };
  auto revert = [&] {
    for (TzkLayerSQLite *lay : tables) lay->RevertShapes();
  };
  // Both passes reach the file together or not at all.
  try {
    TGIS_SQLiteTransaction tr(*tables[0]);
    pass(1);
    if (ok) pass(2);
    if (!ok) {
      revert();
      return false;
    }
    tr.Commit();
  } catch (const Exception &e) {
    FLog << QStringLiteral("Kunde ej spara: ") + e.Message();
    revert();
    return false;
  } catch (const std::exception &e) {
    FLog << QStringLiteral("Kunde ej spara: ") + QString::fromUtf8(e.what());
    revert();
    return false;
  }
  docs.removeAll(QString());
  TzkTKPDB::DocsDelete(docs);
  for (TGIS_LayerVector *lay : {FlayBasLed, FlayStracka, FlayAtgard})
    if (auto *tkp = dynamic_cast<TzkTKPLayer *>(lay)) tkp->BuildFromLayer(tkp == FlayBasLed ? tables[0] : tkp == FlayStracka ? tables[1] : tables[2]);
  ReBuild();
  return true;
}

// ---- the computed geometries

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
