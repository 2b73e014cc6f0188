#pragma once
// The consultation and grazing-history windows in the window registry; the program calls the
// install once at start.
#include "core/widgets/zkMirvaloForms.h"

// The consultation area and the consultation editor.
inline constexpr TzkMirvaloForm mfSamrad{"FormSamrad"};
inline constexpr TzkMirvaloForm mfSamradEdit{"FormSamradEdit"};
// The grazing history and its editor.
inline constexpr TzkMirvaloForm mfBetMarHist{"FormBetMarHist"};
inline constexpr TzkMirvaloForm mfBetMarHistEdit{"FormBetMarHistEdit"};

void zkConsultationWidgetsInstall();
