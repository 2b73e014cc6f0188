#pragma once
// Ties the plan to the program's definitions object: where the samebyar's boundary sources lie,
// the data folder, the viewer's layers, the reference-system rule and the plan's file check. The
// program calls it once, before the definitions object makes its samebyar.
void zkPlanHooksInstall();
