#pragma once
// The consultation areas' undo history: the editing core's history, as a program-wide instance
// of its own, so that the consultation editor's undo never touches the plan's.
#include "editing/zkEditHistory.h"

using TzkSamradHistory = TzkEditHistory;

// The program-wide consultation-area history, made on first use.
TzkSamradHistory *SamradHistory();
