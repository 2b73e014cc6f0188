#pragma once
// Gives the editing core what the editing windows make for it: the reference-system chooser and
// the progress window. The program calls it once at start.
void zkEditingHooksInstall();
