// The program's start gives every hook that the definitions object, its window registry and the
// table of contents rely on.
#include "collars/widgets/FGPSCollar.h"
#include "collars/zkFITPos.h"
#include "core/zkDefs.h"
#include "core/zkHooks.h"
#include "core/widgets/zkMirvaloForms.h"
#include "plan/zkRBPDefs.h"
#include "editing/widgets/zkGISCursor.h"
#include "editing/zkEditingHooks.h"
#include "mainwindow/zkProgram.h"
#include "output/zkOutputHooks.h"
#include "plan/widgets/FEdit.h"
#include "plan/zkPlanHooks.h"
#include "output/zkRBPStat.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using mirvalo::test::ScopedRestore;

namespace {

// A set that only this file knows: the start check must cover it although no list names it.
struct TzkStartCheckProbeHooks {
  std::function<void()> Probe = [] {};  // set, so that only the test that empties it sees it missing
  QStringList Missing() const { return zkHooksMissing({ZK_HOOK(*this, Probe)}); }
};
ZK_HOOK_SET(TzkStartCheckProbeHooks, zkStartCheckProbeHooks);

}  // namespace

TEST(ProgramStart, EveryHookIsSet) {
  ScopedRestore keepDefs(zkDefsHooks());
  ScopedRestore keepRBPDefs(zkRBPDefsHooks());
  ScopedRestore keepForms(zkMirvaloFormsHooks());
  ScopedRestore keepOutput(zkOutputHooks(), zkRBPReportCreate());
  zkOutputHooks() = {};
  zkRBPReportCreate() = nullptr;
  ScopedRestore keepEditLayers(zkEditLayersHooks());
  ScopedRestore keepEditing(zkEditingHooks());
  ScopedRestore keepEdit(zkEditHooks());
  zkEditHooks() = {};
  ScopedRestore keepPlan(zkPlanHooks());
  zkPlanHooks() = {};
  ScopedRestore keepFITPos(zkFITPosHooks());
  zkFITPosHooks() = {};
  ScopedRestore keepGPSCollar(zkGPSCollarHooks());
  zkGPSCollarHooks() = {};
  zkDefsHooks() = {};
  zkEditLayersHooks() = {};
  zkEditingHooks() = {};
  zkRBPDefsHooks() = {};
  zkMirvaloFormsHooks() = {};
  EXPECT_FALSE(zkProgramHooksMissing().isEmpty()) << "the list names what nobody set";

  zkProgramHooksInstall();
  EXPECT_EQ(zkProgramHooksMissing().join(QStringLiteral(", ")).toStdString(), "");

  // What they make is there at first use, through the hooks alone.
  TzkRBPDefs defs(nullptr);
  EXPECT_NE(defs.HomeROI(), nullptr);
  EXPECT_NE(zkGISCursor(&defs), nullptr);
  EXPECT_NE(defs.SameByar(), nullptr);
  EXPECT_NE(defs.MinaAr(), nullptr);
  EXPECT_NE(defs.Arstider(), nullptr);
  EXPECT_NE(defs.BetesLandsTyper(), nullptr);
  EXPECT_NE(defs.TypOrsaker(), nullptr);
  EXPECT_NE(defs.Omvarld(), nullptr);
  EXPECT_NE(zkRBPReportCreate()(nullptr), nullptr);
}

TEST(ProgramStart, AHookNobodySetIsNamedAtFirstUse) {
  ScopedRestore keepDefs(zkDefsHooks());
  ScopedRestore keepRBPDefs(zkRBPDefsHooks());
  zkProgramHooksInstall();
  zkRBPDefsHooks().GPSCollarStatusMCreate = nullptr;
  TzkRBPDefs defs(nullptr);
  try {
    defs.GPSCollarStatusM();
    ADD_FAILURE() << "no error";
  } catch (const EzkHookMissing &e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("GPSCollarStatusMCreate"))) << e.Message().toStdString();
  }
}

TEST(ProgramStart, EverySetIsCheckedWithoutBeingListedOrUsedFirst) {
  // Registered while the program loaded, before anything asked for the set.
  EXPECT_TRUE(zkHookSetNames().contains(QStringLiteral("TzkStartCheckProbeHooks")))
      << zkHookSetNames().join(u' ').toStdString();
  ScopedRestore keep(zkStartCheckProbeHooks());
  zkProgramHooksInstall();
  zkStartCheckProbeHooks().Probe = nullptr;
  EXPECT_EQ(zkProgramHooksMissing(), QStringList{QStringLiteral("TzkStartCheckProbeHooks.Probe")});
}

TEST(ProgramStart, TheCheckNamesTheMissingHooksOfEachSetAndTheReportMaker) {
  ScopedRestore keepPlan(zkPlanHooks());
  ScopedRestore keepReport(zkRBPReportCreate());
  zkProgramHooksInstall();
  zkPlanHooks() = {};
  zkRBPReportCreate() = nullptr;
  EXPECT_EQ(zkProgramHooksMissing(),
            (QStringList{QStringLiteral("RBPReportCreate"), QStringLiteral("TzkPlanHooks.MinaArEdit")}));
}
