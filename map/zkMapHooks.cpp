#include "map/zkMapHooks.h"

#include "collars/zkGPSCollarStatus.h"
#include "core/zkDefs.h"
#include "core/zkRBPDefs.h"
#include "map/zkDTM.h"
#include "map/zkOmvarld.h"
#include "map/zkROI.h"
#include "output/zkOutputHooks.h"
#include "plan/zkSameByar.h"

#include <memory>

TzkMapHooks &zkMapHooks() {
  static TzkMapHooks hooks;
  return hooks;
}

QStringList TzkMapHooks::Missing() const {
  static_assert(zkHooksCount<TzkMapHooks>(4), "name every hook below");
  return zkHooksMissing({ZK_HOOK(*this, LayerPropsShow), ZK_HOOK(*this, MapServicesChoose), ZK_HOOK(*this, VAZAVEZAAdd),
                         ZK_HOOK(*this, VAZAVEZAShowForm)});
}

void zkMapHooksInstall() {
  TzkDefsHooks &h = zkDefsHooks();
  h.HomeROICreate = [] { return std::make_shared<TzkROI>(); };
  h.HomeROIExtId = [](TzkROI *roi) { return roi->ExtId(); };

  TzkRBPDefsHooks &r = zkRBPDefsHooks();
  r.HomeROIAssign = [](TzkROI *roi, TzkSameBy *by) {
    roi->SetName(by->Namn());
    roi->SetExtId(by->ExtId());
  };
  r.GPSCollarStatusMCreate = [] { return std::make_shared<TzkGPSCollarStatusM>(); };
  zkOutputHooks().DTMHOH = [](const TGIS_Point &Pnt) { return DTMObject()->HOH(Pnt); };
  r.OmvarldCreate = [](QObject *owner) { return new TzkOmvarldsfaktorer(owner, qobject_cast<TzkDefs *>(owner)); };
}
