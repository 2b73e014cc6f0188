#pragma once
// The demonstration plan for a test of the main window: written to a folder that the settings make
// the data folder, and a definitions object on its sameby. The settings are the test's own.
#include "plan/zkRBPDefs.h"
#include "plan/zkPlanFields.h"
#include "platform/Registry.h"
#include "tools/demodata/zkDemoData.h"

#include <gtest/gtest.h>

#include <memory>

namespace mirvalo::test {

inline ::testing::AssertionResult demoPlanWrite(const QString &dataRoot) {
  TzkDemoData demo;
  if (!demo.Write(dataRoot)) return ::testing::AssertionFailure() << demo.ErrorText().toStdString();
  TRegistry reg;
  if (!reg.OpenKey(QStringLiteral("\\Software\\Mirvalo"), true)) return ::testing::AssertionFailure() << "no settings";
  reg.WriteString(QStringLiteral("DataRoot"), dataRoot);
  return ::testing::AssertionSuccess();
}

inline std::unique_ptr<TzkRBPDefs> demoPlanDefs() {
  auto defs = std::make_unique<TzkRBPDefs>(nullptr);
  defs->SetRefSysEPSG(3006);
  defs->ValueSet(defs->KeyAppSettings(), QStringLiteral("SameBy"), TzkDemoData::ExtId());
  defs->SetBetesLandDBVersion(zkPlanDBVersion);
  defs->SetUserName(QStringLiteral("Áilu"));
  return defs;
}

}  // namespace mirvalo::test
