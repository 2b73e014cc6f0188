/*
 * Runs Execute on the thread, then sets Ended; destruction requests termination and waits.
 */
#include "collars/zkPosDBWorker.h"

TzkPosDBWorker::~TzkPosDBWorker() {
  Terminate();
  wait();
}

void TzkPosDBWorker::run() {
  Execute();
  Ended = true;
}
