/*
 * Hands out a function-local static history, which callers must not delete.
 */
#include "consultation/zkSamradHistory.h"

TzkSamradHistory *SamradHistory() {
  static TzkSamradHistory history(TzkSelectionRelease::Always);
  return &history;
}
