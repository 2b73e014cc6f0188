#pragma once
// Gives the program's definitions object and the editing core what the editing windows make for
// them: the map cursor, the reference-system chooser and the progress window. The program calls
// it once at start.
void zkEditingHooksInstall();
