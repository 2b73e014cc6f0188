#pragma once
// Gives the output's model what only the table of contents' tree knows: the nodes an export starts
// from. The program calls it once at start.
void zkOutputWidgetsHooksInstall();
