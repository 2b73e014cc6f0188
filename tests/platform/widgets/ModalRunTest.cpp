/*
 * Checks that a live TzkModalScript answers zkRunModal in place of the window's own loop, that
 * scripts nest and unwind by scope, and that a script of another result type throws before the
 * loop runs.
 */
#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "platform/widgets/ModalRun.h"

namespace {
struct Window {
  int OwnRuns = 0;
};
// Gives 101, 102, 103 on successive runs, so a result shows both that the own loop ran and how
// often.
int ownRun(Window &w) { return 100 + ++w.OwnRuns; }
}  // namespace

TEST(ModalRun, AScriptAnswersInPlaceOfTheWindowWhileItLivesAndTheOneBeforeComesBack) {
  Window w;
  EXPECT_EQ(zkRunModal(w, ownRun), 101);
  {
    TzkModalScript<Window> outer([](Window &) { return 1; });
    EXPECT_EQ(zkRunModal(w, ownRun), 1);
    {
      TzkModalScript<Window> inner([](Window &) { return 2; });
      EXPECT_EQ(zkRunModal(w, ownRun), 2);
      inner.Set({});  // the window's own loop again
      EXPECT_EQ(zkRunModal(w, ownRun), 102);
    }
    EXPECT_EQ(zkRunModal(w, ownRun), 1);
  }
  EXPECT_EQ(zkRunModal(w, ownRun), 103);
  EXPECT_EQ(w.OwnRuns, 3);
}

TEST(ModalRun, AScriptOfAnotherResultTypeIsALoudError) {
  Window w;
  TzkModalScript<Window, bool> wrong([](Window &) { return true; });
  EXPECT_THROW(zkRunModal(w, ownRun), Exception);
  EXPECT_EQ(w.OwnRuns, 0);
}
