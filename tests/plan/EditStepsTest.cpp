#include "plan/zkEditSteps.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each path walked with Next from the function page: the pages it passes, and where Next goes
// from its last page (the next object, line, area or point).
struct TWalk {
  TzkEditPath Path;
  std::vector<TzkEditStep> Pages;
  TzkEditStep AfterLast;
};

const TWalk kWalks[] = {
    {epNone, {esFunction}, esFunction},
    {epNewLand, {esFunction, esArstid, esBLTyp, esSketch}, esSketch},
    {epSketch, {esFunction, esSketch}, esSketch},
    {epTypeSeason, {esFunction, esObject, esArstid, esBLTyp, esMoveCopy}, esObject},
    {epObjectSketch, {esFunction, esObject, esSketch}, esObject},
    {epObjectDescribe, {esFunction, esObject}, esObject},
    {epObjectDelete, {esFunction, esObject, esConfirmDelete}, esObject},
};

}  // namespace

TEST(EditSteps, EveryPathWalksItsPagesAndComesBackForTheNextObject) {
  for (const TWalk &w : kWalks) {
    SCOPED_TRACE(int(w.Path));
    TzkEditSteps steps;
    steps.SetPath(w.Path);
    EXPECT_EQ(steps.Steps(), w.Pages);
    EXPECT_EQ(steps.PageCount(), int(w.Pages.size()));
    for (size_t i = 0; i < w.Pages.size(); ++i) {
      EXPECT_EQ(steps.Current(), w.Pages[i]);
      EXPECT_EQ(steps.PageNo(), int(i) + 1);
      if (i + 1 < w.Pages.size()) {
        EXPECT_EQ(steps.Next(true), w.Pages[i + 1]);
      }
    }
    EXPECT_EQ(steps.Next(true), w.AfterLast);
  }
}

TEST(EditSteps, PreviousGoesBackAlongThePathAndCancelsOnTheMapPages) {
  for (const bool confirmCancels : {true, false}) {
    for (const TWalk &w : kWalks) {
      SCOPED_TRACE(int(w.Path));
      for (size_t i = 0; i < w.Pages.size(); ++i) {
        TzkEditSteps steps(confirmCancels);
        steps.SetPath(w.Path);
        ASSERT_TRUE(steps.Enter(w.Pages[i]));
        const TzkEditStep page = w.Pages[i];
        const bool cancels = page == esObject || page == esSketch || (page == esConfirmDelete && confirmCancels);
        EXPECT_EQ(steps.PrevCancels(), cancels);
        EXPECT_EQ(steps.Prev(), i == 0 ? esFunction : w.Pages[i - 1]);
      }
    }
  }
}

TEST(EditSteps, ARefusedStepStaysAndTheFirstPageButtonAlwaysGoesHome) {
  TzkEditSteps steps;
  steps.SetPath(epNewLand);
  steps.Next(true);
  EXPECT_EQ(steps.Next(false), esArstid);
  EXPECT_EQ(steps.Current(), esArstid);
  steps.Next(true);
  steps.Next(true);
  ASSERT_EQ(steps.Current(), esSketch);
  // Cancel mid-way: back to the function page, and the walk starts over.
  EXPECT_EQ(steps.First(), esFunction);
  EXPECT_EQ(steps.PageNo(), 1);
  EXPECT_EQ(steps.Next(true), esArstid);
}

TEST(EditSteps, APageThePathDoesNotHoldCannotBeEntered) {
  TzkEditSteps steps;
  steps.SetPath(epObjectDescribe);
  EXPECT_FALSE(steps.Enter(esSketch));
  EXPECT_FALSE(steps.Enter(esConfirmDelete));
  EXPECT_EQ(steps.Current(), esFunction);
  steps.SetPath(epObjectDelete);
  EXPECT_TRUE(steps.Enter(esObject));
  EXPECT_EQ(steps.Next(true), esConfirmDelete);
  EXPECT_EQ(steps.PageNo(), 3);
}

TEST(EditSteps, AnotherFunctionLeavesThePageThatItsPathLacksOnlyBackwards) {
  TzkEditSteps steps;
  steps.SetPath(epNewLand);
  steps.Next(true);
  ASSERT_EQ(steps.Current(), esArstid);
  steps.SetPath(epObjectDelete);
  EXPECT_EQ(steps.PageNo(), 1);
  EXPECT_EQ(steps.PageCount(), 3);
  // Next finds no page after one the path lacks; Previous goes home.
  EXPECT_EQ(steps.Next(true), esArstid);
  EXPECT_EQ(steps.Prev(), esFunction);
}
