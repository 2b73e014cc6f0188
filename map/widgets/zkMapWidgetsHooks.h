#pragma once
// Hands the map's windows to the map's hooks (map/zkMapHooks.h). The program calls it once at
// start.
void zkMapWidgetsHooksInstall();
