/*
 * Checks extent arithmetic, including empty and merely touching extents, and the order of colour
 * channels.
 */
#include <gtest/gtest.h>

#include "kit/GisTypes.h"

TEST(GisExtent, EmptyUnionTouchContain) {
  const TGIS_Extent empty = GisNoWorld();
  EXPECT_TRUE(empty.IsEmpty());
  const TGIS_Extent a = GisExtent(0, 0, 10, 10);
  const TGIS_Extent b = GisExtent(10, 0, 20, 5);
  // Joining an empty extent changes nothing, so a running union can start from one.
  EXPECT_EQ(GisMaxExtent(empty, a), a);
  EXPECT_EQ(GisMaxExtent(a, b), GisExtent(0, 0, 20, 10));
  EXPECT_TRUE(GisIsCommonExtent(a, b));        // shared edge touches
  EXPECT_FALSE(GisIsCommonExtent(a, empty));   // an inverted extent never touches
  EXPECT_TRUE(GisIsContainExtent(GisExtent(1, 1, 2, 2), a));
  EXPECT_FALSE(GisIsContainExtent(b, a));
  EXPECT_TRUE(GisIsWholeWorld(GisWholeWorld()));
  EXPECT_EQ(GisWidenExtent(a, 1), GisExtent(-1, -1, 11, 11));
  EXPECT_TRUE(GisCommonExtent(a, GisExtent(20, 20, 30, 30)).IsEmpty());
}

TEST(GisColor, Channels) {
  // The value reads as 0xAARRGGBB, alpha in the top byte and blue in the lowest.
  const TGIS_Color c(0x80FF0010u);
  EXPECT_EQ(c.A(), 0x80);
  EXPECT_EQ(c.R(), 0xFF);
  EXPECT_EQ(c.G(), 0x00);
  EXPECT_EQ(c.B(), 0x10);
  EXPECT_EQ(TGIS_Color::FromARGB(0x80, 0xFF, 0, 0x10), c);
}
