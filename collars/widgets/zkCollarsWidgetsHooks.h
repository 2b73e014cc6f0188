#pragma once
// Gives the collar model what the collar windows make for it: importing a converted collar file
// into the current position database through the hidden position-database window. The program
// calls it once at start.
#include <QString>

void zkCollarsWidgetsHooksInstall();

// The import of one saved collar shapefile into the position database of the registry's
// position-database window, kept hidden; nothing when that window has no database path.
void zkFITPosAdd2DB(const QString &sShapeFile);
