// The map's windows reach the table of contents through its hooks, installed once for the program
// as the program's start does and emptied again at its end.
#include "map/widgets/zkMapWidgetsHooks.h"
#include "map/zkMapHooks.h"

#include <gtest/gtest.h>

namespace {

class MapWindowsEnvironment : public ::testing::Environment {
public:
  void SetUp() override { zkMapWidgetsHooksInstall(); }
  void TearDown() override { zkMapHooks() = {}; }
};

const ::testing::Environment *const kMapWindowsEnvironment = ::testing::AddGlobalTestEnvironment(new MapWindowsEnvironment);

}  // namespace
