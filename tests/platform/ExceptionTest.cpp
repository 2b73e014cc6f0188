#include <gtest/gtest.h>

#include "platform/Exception.h"

#include <stdexcept>

namespace {

// Derived from our own exception, as the kit's and the folders' exceptions are.
class DerivedException : public Exception {
public:
  using Exception::Exception;
};

}  // namespace

TEST(ExceptionMessageTest, OwnMessageElseWhat) {
  const Exception own(QStringLiteral("Filen kunde inte öppnas"));
  const DerivedException derived(QStringLiteral("Skiktet saknas: ä"));
  const std::runtime_error other("disk full: å");
  EXPECT_EQ(ExceptionMessage(own), QStringLiteral("Filen kunde inte öppnas"));
  EXPECT_EQ(ExceptionMessage(derived), QStringLiteral("Skiktet saknas: ä"));
  EXPECT_EQ(ExceptionMessage(other), QStringLiteral("disk full: å"));
}
