// The model's tests run without windows: creating a database reports to a quiet progress window.
#include "QuietSplash.h"

namespace {
const auto *const quietSplashEnvironment =
    ::testing::AddGlobalTestEnvironment(new mirvalo::test::QuietSplashEnvironment);
} // namespace
