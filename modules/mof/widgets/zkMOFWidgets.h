#pragma once
// The theme windows of the own land-use themes (MIR) and of the surrounding factors (MOF) in the
// window registry, each as a read-only show window and as an editor; the program calls the install
// once at start.
#include "core/widgets/zkMirvaloForms.h"

inline constexpr TzkMirvaloForm mfMIRShow{"FormMIRShow"};
inline constexpr TzkMirvaloForm mfMIREdit{"FormMIREdit"};
inline constexpr TzkMirvaloForm mfMOFShow{"FormMOFShow"};
inline constexpr TzkMirvaloForm mfMOFEdit{"FormMOFEdit"};

void zkMOFWidgetsInstall();
