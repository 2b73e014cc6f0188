#pragma once
// One demonstration data folder for the whole test program, written at first use.
#include "TestSupport.h"
#include "tools/demodata/zkDemoData.h"

#include <QString>

#include <gtest/gtest.h>

namespace mirvalo::test {

inline const QString &demoFolder() {
  static TempDir tmp;
  static const QString root = [] {
    TzkDemoData demo;
    EXPECT_TRUE(demo.Write(tmp.path())) << demo.ErrorText().toStdString();
    return tmp.path();
  }();
  return root;
}

}  // namespace mirvalo::test
