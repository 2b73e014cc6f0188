#pragma once
// Gives the collar model what the collar windows make for it: importing a converted collar file
// into the current position database through the hidden position-database window; and registers
// the position-database window in the window registry. The program calls it once at start.
#include "core/widgets/zkMirvaloForms.h"

#include <QString>

// The position-database window.
inline constexpr TzkMirvaloForm mfPosDB{"FormPosDB"};

void zkCollarsWidgetsHooksInstall();

// The import of one saved collar shapefile into the position database of the registry's
// position-database window, kept hidden; nothing when that window has no database path.
void zkFITPosAdd2DB(const QString &sShapeFile);
