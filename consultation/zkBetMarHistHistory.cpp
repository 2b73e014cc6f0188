/*
 * Hands each caller the same undo history, made with TzkSelectionRelease::Always.
 */
#include "consultation/zkBetMarHistHistory.h"

TzkBetMarHistHistory *BetMarHistHistory() {
  static TzkBetMarHistHistory history(TzkSelectionRelease::Always);
  return &history;
}
