#pragma once
// The off-road driving plan and facilities windows in the window registry, each as a read-only
// show window and as an editor; the program calls the install once at start.
#include "core/widgets/zkMirvaloForms.h"

inline constexpr TzkMirvaloForm mfTKPShow{"FormTKPShow"};
inline constexpr TzkMirvaloForm mfTKPEdit{"FormTKPEdit"};
inline constexpr TzkMirvaloForm mfRBPISShow{"FormRBPISShow"};
inline constexpr TzkMirvaloForm mfRBPISEdit{"FormRBPISEdit"};

void zkTKPRBPISWidgetsInstall();
