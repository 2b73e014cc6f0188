#include "consultation/zkBetMarHistHistory.h"

TzkBetMarHistHistory *BetMarHistHistory() {
  static TzkBetMarHistHistory history;
  return &history;
}
