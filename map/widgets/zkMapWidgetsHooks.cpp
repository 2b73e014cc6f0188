#include "map/widgets/zkMapWidgetsHooks.h"

#include "core/zkDefs.h"
#include "core/zkRBPDefs.h"
#include "map/widgets/zkOmvarld.h"
#include "map/widgets/zkROI.h"
#include "plan/zkSameByar.h"

#include <memory>

void zkMapWidgetsHooksInstall() {
  TzkDefsHooks &h = zkDefsHooks();
  h.HomeROICreate = [] { return std::make_shared<TzkROI>(); };
  h.HomeROIExtId = [](TzkROI *roi) { return roi->ExtId(); };

  TzkRBPDefsHooks &r = zkRBPDefsHooks();
  r.HomeROIAssign = [](TzkROI *roi, TzkSameBy *by) {
    roi->SetName(by->Namn());
    roi->SetExtId(by->ExtId());
  };
  r.OmvarldCreate = [](QObject *owner) { return new TzkOmvarldsfaktorer(owner, qobject_cast<TzkDefs *>(owner)); };
}
