#include "plan/zkPlanHooks.h"

#include "core/zkDefs.h"
#include "core/zkHooks.h"
#include "core/zkRBPDefs.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "plan/zkArstider.h"
#include "plan/zkCodeTables.h"
#include "plan/zkMinaAr.h"
#include "plan/zkLayersCheck.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkSameByar.h"

#include <initializer_list>
#include <memory>

void zkPlanHooksInstall() {
  TzkDefsHooks &h = zkDefsHooks();
  h.SameByarCreate = [] { return std::make_shared<TzkSameByar>(); };
  h.SameByarArCreate = [] { return TzkSameByarAr::Create(); };
  h.SameByarArFind = [](TzkSameByarAr *ar, const QString &extId) { return ar->Find(extId); };
  h.MinaArCreate = [] { return std::make_shared<TzkMinaAr>(); };

  TzkRBPDefsHooks &r = zkRBPDefsHooks();
  r.SameByarFind = [](TzkSameByar *byar, const QString &id) { return byar->Find(id); };
  r.SameByExtId = [](TzkSameBy *by) { return by->ExtId(); };
  r.ArstiderCreate = [] { return std::make_shared<TzkArstider>(); };
  r.BetesLandsTyperCreate = [] { return std::make_shared<TzkBetesLandsTyper>(); };
  r.AtgarderSkogCreate = [] { return std::make_shared<TzkAtgarderSkog>(); };
  r.AtgTidPunkterCreate = [] { return std::make_shared<TzkAtgTidpunkter>(); };
  r.BeteForHMCreate = [] { return std::make_shared<TzkBeteForHM>(); };
  r.BetesTyperCreate = [] { return std::make_shared<TzkBetesTyper>(); };
  r.BuskBladLavarCreate = [] { return std::make_shared<TzkTradLavar>(std::initializer_list<TzkTradLavTyp>{tltBuskBlad}); };
  r.HangLavarCreate = [] { return std::make_shared<TzkTradLavar>(std::initializer_list<TzkTradLavTyp>{tltHang}); };
  r.HangLavAndelarCreate = [] { return std::make_shared<TzkHangLavAndelar>(); };
  r.HKLerCreate = [] { return std::make_shared<TzkHKLer>(); };
  r.MarkLavarCreate = [] { return std::make_shared<TzkMarkLavar>(); };
  r.StorningarCreate = [] { return std::make_shared<TzkStorningar>(); };
  r.OrterCreate = [] { return std::make_shared<TzkOrter>(); };
  r.OvrArterCreate = [] { return std::make_shared<TzkOvrArter>(); };
  r.RisTyperCreate = [] { return std::make_shared<TzkRisTyper>(); };
  r.TradslagMCreate = [] { return std::make_shared<TzkTradslagM>(); };
  r.TypOrsakerCreate = [] { return std::make_shared<TzkTypOrsaker>(); };
  r.BetesLandsTypRefs = [] {
    std::vector<TzkBetesLandsTypRef> refs;
    for (const auto &t : TzkRBPDefsPlan::BetesLandsTyper().Items()) refs.push_back({t.get(), t->DirNamn(), t->Namn()});
    return refs;
  };
  r.LayerIsBetesland = [](const TGIS_Layer *lay) { return TzkBetesLandsTyper::LayerIsBetesland(lay); };
  r.AssignBetesLandProp = [](TGIS_LayerVector *lay, const TzkBetesLandsTyp &typ) {
    TzkRBPDefsPlan::AssignBetesLandProp(lay, typ);
  };
  r.ArstiderFind = [](TzkArstider *ar, const TGIS_Layer *lay) { return ar->Find(lay); };
  r.SameByPolygon = [](TzkSameByar *byar, TzkSameBy *by) -> TGIS_Shape * {
    TGIS_LayerVector *poly = byar ? byar->LayerPoly() : nullptr;
    if (!poly || !by || by->UId() <= 0) return nullptr;
    TGIS_Shape *shp = poly->GetShape(TGIS_Uid(by->UId()));
    return shp && !shp->IsDeleted() && shp->ShapeType() == TGIS_ShapeType::Polygon ? shp : nullptr;
  };
  r.LayersCheckCreate = [](TzkSameBy *) -> std::unique_ptr<TzkLayersCheckIntf> {
    return std::make_unique<TzkLayersCheck>();
  };
}

ZK_HOOK_SET(TzkPlanHooks, zkPlanHooks);

QStringList TzkPlanHooks::Missing() const {
  static_assert(zkHooksCount<TzkPlanHooks>(1), "name every hook below");
  return zkHooksMissing({ZK_HOOK(*this, MinaArEdit)});
}

ZK_HOOK_SET(TzkInvPktHooks, zkInvPktHooks);

QStringList TzkInvPktHooks::Missing() const {
  static_assert(zkHooksCount<TzkInvPktHooks>(1), "name every hook below");
  return zkHooksMissing({ZK_HOOK(*this, ArcGISAttachmentsCreate)});
}
