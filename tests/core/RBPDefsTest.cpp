// The plan definitions: run and start modes from the settings, the server flag, new server ids,
// the commands of each run mode and the start-up file check.
#include "PathsTestSupport.h"
#include "TestSupport.h"
#include "core/zkRBPDefs.h"

#include <gtest/gtest.h>

#include <optional>

using mirvalo::test::ScopedScriptedQuestions;
using mirvalo::test::storeSetting;

namespace {

const QString kSettings = QStringLiteral("\\Software\\Mirvalo\\Settings");

void storeInt(const QString &name, int value) {
  TRegistry reg(TRegistryHive::CurrentUser);
  ASSERT_TRUE(reg.OpenKey(kSettings, true));
  reg.WriteInteger(name, value);
}

struct ModeCase {
  const char *label;
  std::optional<int> runMode, startMode;
  const char *sameBy;  // null: none stored
  TzkRunMode wantRun;
  TzkStartMode wantStart;
};

} // namespace

TEST(RBPDefs, RunAndStartModesFromTheSettings) {
  // Without a stored run mode the sameby's name decides: none gives rmExtended, "XX" gives
  // rmStandardWithSameBy. The unknown 17 ends in rmExtended too, while the start mode beside it is
  // still used. smMinBy needs a sameby that can be found, so "NoSuchBy" ends in smBlank.
  const ModeCase cases[] = {
      {"nothing stored", {}, {}, nullptr, rmExtended, smQuery},
      {"a sameby without a run mode", {}, {}, "XX", rmStandardWithSameBy, smQuery},
      {"a stored run mode wins over the sameby", rmExtendedWithSameBy, {}, "XX", rmExtendedWithSameBy, smQuery},
      {"standard", rmStandard, smLastProject, nullptr, rmStandard, smLastProject},
      {"my sameby without a matching sameby", {}, smMinBy, "NoSuchBy", rmStandardWithSameBy, smBlank},
      {"an unknown run mode", 17, smPublicData, nullptr, rmExtended, smPublicData},
  };
  for (const ModeCase &c : cases) {
    SCOPED_TRACE(c.label);
    {
      // Values from the row before must go: the run mode stored for "standard" would otherwise
      // answer for the next row, which stores none. The block ends the registry object before the
      // new values are written.
      TRegistry reg(TRegistryHive::CurrentUser);
      reg.DeleteKey(kSettings);
    }
    if (c.runMode) storeInt(QStringLiteral("RunMode"), *c.runMode);
    if (c.startMode) storeInt(QStringLiteral("StartMode"), *c.startMode);
    if (c.sameBy) storeSetting(kSettings, QStringLiteral("SameBy"), QString::fromUtf8(c.sameBy));
    TzkRBPDefs defs(nullptr);
    EXPECT_EQ(defs.RunMode(), c.wantRun);
    EXPECT_EQ(defs.StartMode(), c.wantStart);
    EXPECT_EQ(defs.SameBy(), nullptr);
  }
}

TEST(RBPDefs, ServerFlagIsCachedAndStored) {
  {
    TzkRBPDefs defs(nullptr);
    EXPECT_FALSE(defs.IsServer());
    storeInt(QStringLiteral("IsServer"), 1);
    EXPECT_FALSE(defs.IsServer()) << "the first read is kept";
    // Must write although the object already holds false: the store has 1 by now, and the next
    // object would read that as true.
    defs.SetIsServer(false);
  }
  TzkRBPDefs defs(nullptr);
  EXPECT_FALSE(defs.IsServer());
  defs.SetIsServer(true);
  TzkRBPDefs again(nullptr);
  EXPECT_TRUE(again.IsServer());
}

// The ids need not be sorted, and the answer is at least 1 even when only -999 or 0 is there. In
// {-999, 0, 1, 2, 5} the gap after 2 gives 3. When the lowest id is above 1, the answer is the one
// just below it: {4, 7} gives 3, not 1.
TEST(RBPDefs, ServerIdNewTakesTheFirstFreeId) {
  struct {
    std::vector<int> ids;
    int want;
  } cases[] = {
      {{-999, 0, 1, 2, 5}, 3}, {{4, 7}, 3}, {{0}, 1}, {{}, 1}, {{-999}, 1}, {{5, 1, 3, 2}, 4}, {{1, 2, 3}, 4}, {{2}, 1},
  };
  for (const auto &c : cases) EXPECT_EQ(TzkRBPDefs::ServerIdNew(c.ids), c.want) << ::testing::PrintToString(c.ids);

  TzkRBPDefs defs(nullptr);
  defs.SetIsServer(false);
  // Off the server a null list gives -999; on it the null counts as a list without ids and gives
  // 1.
  EXPECT_EQ(defs.ServerIdNew(nullptr), -999);
  defs.SetIsServer(true);
  EXPECT_EQ(defs.ServerIdNew(nullptr), 1);
}

TEST(RBPDefs, RunModeCommands) {
  // Looks a command up by name. A name that is not in the list is a failure of its own, as the
  // false returned with it would otherwise satisfy an EXPECT_FALSE.
  auto visible = [](TzkRunMode mode, bool byar, const QString &name) {
    for (const auto &[n, v] : TzkRBPDefs::RunModeCommands(mode, byar, false))
      if (n == name) return v;
    ADD_FAILURE() << name.toStdString();
    return false;
  };
  EXPECT_FALSE(visible(rmStandard, false, QStringLiteral("mnuAddMinBy")));
  EXPECT_TRUE(visible(rmStandardWithSameBy, false, QStringLiteral("mnuAddMinBy")));
  EXPECT_FALSE(visible(rmStandardWithSameBy, false, QStringLiteral("mnuAddThemeWMS")));
  EXPECT_TRUE(visible(rmExtended, false, QStringLiteral("mnuAddThemeWMS")));
  EXPECT_FALSE(visible(rmExtended, false, QStringLiteral("mnuSpecial")));
  EXPECT_TRUE(visible(rmExtendedWithSameBy, false, QStringLiteral("mnuSpecial")));
  EXPECT_FALSE(visible(rmExtended, false, QStringLiteral("mnuExport")));
  EXPECT_TRUE(visible(rmExtended, true, QStringLiteral("mnuExport")));
  EXPECT_TRUE(visible(rmStandard, true, QStringLiteral("mnuAddByar")));
}

namespace {
class FakeCheck : public TzkLayersCheckIntf {
public:
  bool required = true, prepare = true, execute = true;
  bool Required() override { return required; }
  bool Prepare() override { return prepare; }
  bool Execute() override { return execute; }
  QStringList Log() const override { return {QStringLiteral("Kärn saknas")}; }
};

// Ties a fake sameby list and check to the definitions for the scope.
class CheckHooks {
public:
  explicit CheckHooks(FakeCheck proto) {
    savedDefs_ = zkDefsHooks();
    // The list and the sameby are opaque to the definitions: tokens stand in for them.
    zkDefsHooks().SameByarCreate = [] { return reinterpret_cast<TzkSameByar *>(&gToken); };
    // Cleared, so that no freeing function is given the token, which is the address of a static
    // int and not a real list.
    zkDefsHooks().SameByarFree = nullptr;
    TzkRBPDefsHooks &h = zkRBPDefsHooks();
    saved_ = h;
    h.SameByarFind = [](TzkSameByar *, const QString &) { return reinterpret_cast<TzkSameBy *>(&gToken); };
    h.HomeROIAssign = nullptr;
    h.LayersCheckCreate = [proto](TzkSameBy *) { return std::make_unique<FakeCheck>(proto); };
  }
  ~CheckHooks() {
    // The tests declare their definitions objects after the hooks, so those objects go first,
    // while the fakes are still in place.
    zkRBPDefsHooks() = saved_;
    zkDefsHooks() = savedDefs_;
  }

private:
  static inline int gToken = 0;
  TzkRBPDefsHooks saved_;
  TzkDefsHooks savedDefs_;
};
} // namespace

TEST(RBPDefs, CheckRBPFilesShowsTheLogOnlyWhenTheRunFails) {
  storeSetting(kSettings, QStringLiteral("SameBy"), QStringLiteral("XX"));
  {
    TzkRBPDefs defs(nullptr);
    EXPECT_TRUE(defs.CheckRBPFiles()) << "no check tied: nothing to check";
  }
  FakeCheck ok;
  FakeCheck refused;
  refused.prepare = false;
  FakeCheck failed;
  failed.execute = false;
  FakeCheck notNeeded;
  notNeeded.required = false;
  notNeeded.prepare = false;
  // A refusal in Prepare gives false without a message. In the last row Prepare would refuse too,
  // but as the check is not required this does not count and the answer is true.
  for (const auto &[check, want] : {std::pair{ok, true}, {refused, false}, {notNeeded, true}}) {
    CheckHooks hooks(check);
    TzkRBPDefs defs(nullptr);
    // Without a sameby, the true expected in two of the rows could come from there being no check
    // at all.
    ASSERT_NE(defs.SameBy(), nullptr);
    ScopedScriptedQuestions questions;
    EXPECT_EQ(defs.CheckRBPFiles(), want);
    EXPECT_TRUE(questions->Asked().empty());
  }
  CheckHooks hooks(failed);
  TzkRBPDefs defs(nullptr);
  ScopedScriptedQuestions questions;
  // Scripted before the call that shows it: the heading, then the line from Log(). A PendingCount
  // of 0 afterwards shows that the message did come up.
  questions->ExpectMessage(mrOk, QStringLiteral("Fel vid kontroll av betesland (shapefiler):\nKärn saknas"));
  EXPECT_FALSE(defs.CheckRBPFiles());
  EXPECT_EQ(questions->PendingCount(), 0);
}
