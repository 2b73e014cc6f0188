#pragma once
// Gives the program's definitions object what the map makes for it: the home area, the public
// surrounding-factor themes and the collar states' table. The program calls it once at start.
void zkMapHooksInstall();
