#pragma once
// What the position database's window tests share: the export window's runner and the test's own
// data root.
#include "TestSupport.h"
#include "collars/widgets/FPosDBProgress.h"
#include "platform/Registry.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace mirvalo::test {

// The export window stays open with its log: the runner waits for the worker, carrying out its
// hand-overs, and then closes the window as the user would.
inline int runUntilWorkerEnds(TzkPosDBProgressForm &frm) {
  QElapsedTimer timer;
  timer.start();
  while (frm.Worker() && !frm.Worker()->Ended && timer.elapsed() < kHungTestMs) QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  return frm.FormCloseQuery() ? 0 : -1;
}

// The data root is the test's own folder before the definitions object reads it.
struct DataRootOf {
  explicit DataRootOf(const TempDir &dir) {
    TRegistry reg;
    reg.OpenKey(QStringLiteral("\\Software\\Mirvalo"), true);
    reg.WriteString(QStringLiteral("DataRoot"), dir.path());
  }
};

}  // namespace mirvalo::test
