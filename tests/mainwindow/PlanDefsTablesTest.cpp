// What the program ties to the plan definitions: the shared code tables, made once on first use,
// and the module layers that core tells apart without knowing the modules.
#include "collars/zkGPSCollarStatus.h"
#include "plan/zkRBPDefs.h"
#include "mainwindow/zkProgram.h"
#include "map/widgets/zkOmvarld.h"
#include "modules/mof/zkMOFDefs.h"
#include "modules/mof/zkMOFLayer.h"
#include "modules/tkp_rbpis/zkTKPLayer.h"
#include "plan/zkCodeTables.h"
#include "ProgramHooksTestSupport.h"

#include <gtest/gtest.h>

// Checks two things that the plan definitions offer the program: the code tables, each of which
// must come back as the same object on a second call, and the module layer tests, which must
// recognise a layer by the module its database names. The first test compares pointers and a few
// looked-up names; the second runs a table of layers through the four LayerIs functions.
TEST(PlanDefsTables, EachTableIsMadeOnceAndShared) {
  mirvalo::test::ScopedProgramHooks hooks;
  TzkRBPDefs defs(nullptr);
  // A generic lambda is used because the tables are of different classes. Both arguments call the
  // accessor, so a table made anew on each call would give two addresses and fail.
  auto same = [](auto *first, auto *second) {
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(first, second);
  };
  same(defs.AtgarderSkog(), defs.AtgarderSkog());
  same(defs.AtgTidPunkter(), defs.AtgTidPunkter());
  same(defs.BeteForHM(), defs.BeteForHM());
  same(defs.BetesTyper(), defs.BetesTyper());
  same(defs.GPSCollarStatusM(), defs.GPSCollarStatusM());
  same(defs.HangLavAndelar(), defs.HangLavAndelar());
  same(defs.HKLer(), defs.HKLer());
  same(defs.MarkLavar(), defs.MarkLavar());
  same(defs.Storningar(), defs.Storningar());
  same(defs.Orter(), defs.Orter());
  same(defs.OvrArter(), defs.OvrArter());
  same(defs.RisTyper(), defs.RisTyper());
  same(defs.TradslagM(), defs.TradslagM());
  same(defs.TypOrsaker(), defs.TypOrsaker());
  same(defs.Arstider(), defs.Arstider());
  same(defs.BetesLandsTyper(), defs.BetesLandsTyper());
  same(defs.Omvarld(), defs.Omvarld());
  ASSERT_NE(defs.Omvarld(), nullptr);
  EXPECT_EQ(defs.Omvarld()->parent(), &defs);
  // The two lichen tables are of one class with different kinds.
  same(defs.HangLavar(), defs.HangLavar());
  same(defs.BuskBladLavar(), defs.BuskBladLavar());
  EXPECT_NE(defs.HangLavar(), defs.BuskBladLavar());
  ASSERT_NE(defs.HangLavar(), nullptr);
  ASSERT_NE(defs.BuskBladLavar(), nullptr);
  ASSERT_NE(defs.GPSCollarStatusM(), nullptr);
  // The kinds are told apart by content: each table finds its own lichen name, and the hanging one
  // does not find a bush lichen.
  EXPECT_NE(defs.HangLavar()->Find(QStringLiteral("Skägglav")), nullptr);
  EXPECT_EQ(defs.HangLavar()->Find(QStringLiteral("Busklavar")), nullptr);
  EXPECT_NE(defs.BuskBladLavar()->Find(QStringLiteral("Busklavar")), nullptr);
  EXPECT_EQ(defs.GPSCollarStatusM()->StatusNamn(110), QStringLiteral("Transport"));
  // A code without a name gives a text with the number in it, not an empty string.
  EXPECT_EQ(defs.GPSCollarStatusM()->StatusNamn(40), QStringLiteral("Ogiltigt status: 40"));

  TzkRBPDefs other(nullptr);
  EXPECT_NE(other.BetesTyper(), defs.BetesTyper()) << "each definitions object owns its tables";
}

TEST(PlanDefsTables, ModuleLayersAreToldApartByTheirModule) {
  TzkRBPDefs defs(nullptr);  // its module registry holds the module objects
  // The database gets a function that returns its module, not the module itself; with nullptr in
  // its place, as in none, the layer counts as neither MOF nor MIR.
  TzkMOFDB mof([] { return static_cast<TzkProjectMyClass *>(GetMOFDefs()); });
  TzkMOFDB mir([] { return static_cast<TzkProjectMyClass *>(GetMIRDefs()); });
  TzkMOFDB none(nullptr);
  TzkMOFLayer layMOF(&mof), layMIR(&mir), layNone(&none);
  TzkTKPLayer tkp;
  TzkRBPISLayer rbpis;
  struct {
    const char *label;
    const TGIS_Layer *lay;
    bool mof, mir, tkp, rbpis;
  } cases[] = {
      {"surrounding factors", &layMOF, true, false, false, false},
      {"own land use", &layMIR, false, true, false, false},
      {"a database without its module", &layNone, false, false, false, false},
      {"driving plan", &tkp, false, false, true, false},
      {"facilities", &rbpis, false, false, false, true},
  };
  // Each layer goes through all four tests, so a layer claimed by a second module fails as surely
  // as one missed by its own.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(LayerIsMOF(c.lay), c.mof);
    EXPECT_EQ(LayerIsMIR(c.lay), c.mir);
    EXPECT_EQ(LayerIsTKP(c.lay), c.tkp);
    EXPECT_EQ(LayerIsRBPIS(c.lay), c.rbpis);
  }
}
