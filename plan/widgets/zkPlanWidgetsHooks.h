#pragma once
// Gives the plan's model its windows (plan/zkPlanHooks.h: TzkPlanHooks) and registers the plan
// editor in the window registry. The program calls it once at start, beside zkPlanHooksInstall.
#include "core/widgets/zkMirvaloForms.h"

// The plan editor.
inline constexpr TzkMirvaloForm mfEdit{"FormEdit"};

void zkPlanWidgetsHooksInstall();
