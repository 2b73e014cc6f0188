#pragma once
// Gives the program's definitions object what the plan makes for it: the samebyar and season
// calendars, the code tables, the file check and the grazing-land styling. The program calls it
// once at start, before the definitions object is used.
void zkPlanHooksInstall();
