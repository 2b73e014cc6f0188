/*
 * Checks a history of map extents that a cursor steps through. Add puts an extent after the cursor
 * and moves the cursor to it, while Prev and Next only move the cursor and stop at the ends. The
 * tests build extents with ext, which gives a different square for each number, so that an entry
 * can be recognised after others have been dropped.
 */
#include "map/zkExtents.h"

#include <gtest/gtest.h>

namespace {

TGIS_Extent ext(double i) { return TGIS_Extent{i, i, i + 10, i + 10}; }

// The empty extent is marked by bounds turned inside out, with each minimum above its maximum.
void expectEmpty(const TGIS_Extent &e) {
  EXPECT_EQ(e.XMin, 1);
  EXPECT_EQ(e.YMin, 1);
  EXPECT_EQ(e.XMax, -1);
  EXPECT_EQ(e.YMax, -1);
}

}  // namespace

TEST(Extents, NewHistoryIsEmptyAndOutOfRangeReadsEmpty) {
  TzkExtents h;
  EXPECT_EQ(h.Count(), 0);
  EXPECT_EQ(h.Current(), 0);
  expectEmpty(h.ItemsGet(0));
  h.Add(ext(1));
  expectEmpty(h.ItemsGet(-1));
  expectEmpty(h.ItemsGet(h.Count()));
  EXPECT_EQ(h.ItemsGet(0), ext(1));
  h.Clear();
  EXPECT_EQ(h.Count(), 0);
  EXPECT_EQ(h.Current(), -1);
}

TEST(Extents, SameExtentWithinTwelveDigitsIsNotAddedAgain) {
  TzkExtents h;
  TGIS_Extent a{1500000.0, 7000000.0, 1600000.0, 7100000.0};
  TzkExtent *first = h.Add(a);
  TGIS_Extent near = a;
  near.XMin += 1500000.0 * 1e-13;  // differs in the 13th significant digit
  EXPECT_EQ(h.Add(near), first);
  EXPECT_EQ(h.Add(a), first);
  EXPECT_EQ(h.Count(), 1);
  TGIS_Extent far = a;
  // A shift of 0.00015 lies in the eleventh significant digit, so this one counts as a new extent.
  far.XMin += 1500000.0 * 1e-10;
  EXPECT_NE(h.Add(far), first);
  EXPECT_EQ(h.Count(), 2);
  // Near zero the absolute floor decides.
  TzkExtents z;
  z.Add(TGIS_Extent{0, 0, 1, 1});
  z.Add(TGIS_Extent{5e-13, 0, 1, 1});
  EXPECT_EQ(z.Count(), 1);
}

TEST(Extents, AddAfterSteppingBackDropsForwardHistory) {
  TzkExtents h;
  h.Add(ext(1));
  h.Add(ext(2));
  h.Add(ext(3));
  h.Prev();
  h.Prev();
  EXPECT_EQ(h.Current(), 0);
  h.Prev();  // clamped at the first
  EXPECT_EQ(h.Current(), 0);
  h.Add(ext(4));
  ASSERT_EQ(h.Count(), 2);
  EXPECT_EQ(h.ItemsGet(0), ext(1));
  EXPECT_EQ(h.ItemsGet(1), ext(4));
  EXPECT_EQ(h.Current(), 1);
  h.Next();  // clamped at the last
  EXPECT_EQ(h.Current(), 1);
}

TEST(Extents, HistoryIsBoundedByDroppingTheSixteenOldest) {
  TzkExtents h;
  for (int i = 0; i < 33; ++i) h.Add(ext(i));
  EXPECT_EQ(h.Count(), 33);
  EXPECT_EQ(h.Current(), 32);
  // The 34th extent pushes out ext(0) to ext(15): 33 - 16 + 1 leaves 18, with ext(16) first.
  h.Add(ext(33));
  EXPECT_EQ(h.Count(), 18);
  EXPECT_EQ(h.Current(), 17);
  EXPECT_EQ(h.ItemsGet(0), ext(16));
  EXPECT_EQ(h.ItemsGet(17), ext(33));
}
