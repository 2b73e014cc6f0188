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
