#pragma once
// What the map's model gives the program's definitions object. The table of contents and the
// home area are windows' work and hand theirs over in map/widgets (zkMapWidgetsHooksInstall).

// The collar states' table and the terrain model's heights for the output. The program calls it
// once at start.
void zkMapHooksInstall();
