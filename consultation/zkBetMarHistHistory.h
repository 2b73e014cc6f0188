#pragma once
// The grazing history's undo history: the editing core's history as a second program-wide
// instance, apart from the plan's and the consultation areas'.
#include "editing/zkEditHistory.h"

using TzkBetMarHistHistory = TzkEditHistory;

// The program-wide grazing-history history, made on first use.
TzkBetMarHistHistory *BetMarHistHistory();
