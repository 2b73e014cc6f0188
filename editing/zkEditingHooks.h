#pragma once
// Gives the program's definitions object what the editing core makes for it: the map cursor. The
// program calls it once at start.
void zkEditingHooksInstall();
