#pragma once
// Gives the program's definitions object what the table of contents makes for it: the home area's
// name and id from the chosen sameby, and the public surrounding-factor themes. The program calls it once at start.
void zkMapWidgetsHooksInstall();
