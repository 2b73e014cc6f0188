// The map program's definitions object and its window registry.
#include "core/widgets/zkMirvaloForms.h"
#include "core/zkHooks.h"
#include "plan/zkRBPDefs.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

TEST(RBPDefs, TheMapProgramsWindowRegistryIsMadeOnFirstUseAndGoesWithItsDefinitions) {
  int deleted = 0;
  {
    mirvalo::test::ScopedRestore keep(zkDefsHooks());
    zkDefsHooks().FormsCreate = [&deleted](TzkDefs *) {
      return std::shared_ptr<TzkForms>(new TzkMirvaloForms(), [&deleted](TzkForms *f) {
        ++deleted;
        delete f;
      });
    };
    TzkRBPDefs defs(nullptr);
    TzkForms *forms = defs.Forms();
    ASSERT_NE(dynamic_cast<TzkMirvaloForms *>(forms), nullptr);
    EXPECT_EQ(defs.Forms(), forms);
    EXPECT_EQ(deleted, 0);
  }
  EXPECT_EQ(deleted, 1);
}
