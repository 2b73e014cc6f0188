#include "consultation/zkSamradHistory.h"

TzkSamradHistory *SamradHistory() {
  static TzkSamradHistory history;
  return &history;
}
