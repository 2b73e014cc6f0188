#pragma once
// Gives the plan's model its windows (plan/zkPlanHooks.h: TzkPlanHooks). The program calls it once
// at start, beside zkPlanHooksInstall.
void zkPlanWidgetsHooksInstall();
