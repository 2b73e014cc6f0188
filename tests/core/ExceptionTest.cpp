/*
 * Throws a non-ASCII message and reads it back through what() as UTF-8.
 */
#include <gtest/gtest.h>

#include "core/zkException.h"

TEST(Exception, CarriesMessageAsUtf8) {
  try {
    throw Exception(QStringLiteral("Mappen måste finns."));
  } catch (const std::exception &e) {
    EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Mappen måste finns."));
  }
}
