/*
 * Installs two callbacks through which other parts reach the collar status table and the terrain
 * heights without including these headers.
 */
#include "map/zkMapHooks.h"

#include "collars/zkGPSCollarStatus.h"
#include "plan/zkRBPDefs.h"
#include "map/zkDTM.h"
#include "output/zkOutputHooks.h"

#include <memory>

void zkMapHooksInstall() {
  zkRBPDefsHooks().GPSCollarStatusMCreate = [] { return std::make_shared<TzkGPSCollarStatusM>(); };
  zkOutputHooks().DTMHOH = [](const TGIS_Point &Pnt) { return DTMObject()->HOH(Pnt); };
}
