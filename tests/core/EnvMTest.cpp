/*
 * Checks how the product's stored settings become named folder values, how stored paths that begin
 * with such a name are expanded, and how project paths are coded and decoded. Settings are stored
 * before the object that reads them is built, so the order of the steps within a test matters.
 * Temporary folders take the place of the data and program folders, and the path helpers are
 * called as free functions with their roots passed in.
 */
#include "core/zkEnvM.h"
#include "core/zkVersionInfo.h"
#include "PathsTestSupport.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

using mirvalo::test::TempDir;
using mirvalo::test::storeSetting;

// Gives a folder in the form with backslashes, so /tmp/a becomes \tmp\a. The path is taken by
// value, so the caller's text is unchanged.
QString backslashed(QString path) { return path.replace(QLatin1Char('/'), QLatin1Char('\\')); }

TEST(EnvM, BuildTakesNamedValuesOnly) {
  TzkEnvM env(QStringLiteral("Mirvalo"));
  // A new object already holds the three product names, so the list is emptied to make the counts
  // below start from zero.
  env.Clear();
  // Of the six pieces only a and b count: c has no equals sign, =3 has no name and d= has no
  // value.
  EXPECT_EQ(env.Build(QStringLiteral("a=1; b = 2 ;c;=3;d=")), 2);
  ASSERT_EQ(env.Count(), 2);
  EXPECT_EQ(env.Items(0)->Name(), "a");
  EXPECT_EQ(env.Items(0)->Value(), "1");
  EXPECT_EQ(env.Items(1)->Name(), "b");
  EXPECT_EQ(env.Items(1)->Value(), "2");
  EXPECT_EQ(env.Items(2), nullptr);

  // Both texts start filled to show that a failed parse empties them.
  QString name = QStringLiteral("x"), value = QStringLiteral("y");
  EXPECT_FALSE(TzkEnvM::IsEnv(QStringLiteral("no equals"), name, value));
  EXPECT_TRUE(name.isEmpty() && value.isEmpty());
  // Only the first equals sign splits, so the value keeps its own: v=w.
  EXPECT_TRUE(TzkEnvM::IsEnv(QStringLiteral(" k = v=w "), name, value));
  EXPECT_EQ(name, "k");
  EXPECT_EQ(value, "v=w");
}

TEST(EnvM, VariablesStandForTheDataFolderInEitherSeparator) {
  TempDir data;
  storeSetting(QStringLiteral("\\Software\\Mirvalo"), QStringLiteral("DataRoot"), backslashed(data.path()));
  TzkEnvM env(QStringLiteral("Mirvalo"));
  ASSERT_EQ(env.DataRoot(), data.path());
  ASSERT_EQ(env.Count(), 3);
  EXPECT_EQ(env.Items(0)->Name(), "Mirvalo");
  EXPECT_EQ(env.Items(1)->Name(), "Quenlo");
  EXPECT_EQ(env.Items(2)->Name(), "Drumlo");
  // The value ends with a slash that DataRoot() lacks, yet $drumlo alone must expand without one.
  EXPECT_EQ(env.Items(2)->Value(), data.path() + "/");

  const struct {
    const char *stored;
    QString expanded;
  } cases[] = {
      {"$mirvalo\\Kartor\\x.shp", data.path() + "/Kartor/x.shp"},
      {"$MIRVALO/Kartor/x.shp", data.path() + "/Kartor/x.shp"},
      {"$Quenlo\\\\Kartor\\\\x.shp", data.path() + "/Kartor/x.shp"},
      {"$drumlo", data.path()},
      {"$Unknown\\x.shp", "$Unknown/x.shp"},
      {"/abs/path/x.shp", "/abs/path/x.shp"},
      {"https://host//a", "https://host/a"},
  };
  // Names match in any case and doubled separators collapse, even inside a web address. An unknown
  // name stays, but its backslash still becomes a slash.
  for (const auto &c : cases) EXPECT_EQ(env.Expand(QString::fromUtf8(c.stored)), c.expanded) << c.stored;
  EXPECT_EQ(env.DataRoot4RBRPlanMinBy(), data.path() + "/rennaring/proj_rbrplan/betesl_indeln");
  EXPECT_EQ(env.DataRoot4RBRPlanMinByParent(), data.path() + "/rennaring/proj_rbrplan");
}

TEST(EnvM, FoldersFromSettingsThenSiblingThenProgramFolder) {
  TempDir pgm, data;
  {
    // Nothing stored: the program folder is the running program's; no data folder beside it.
    TzkEnvM env(QStringLiteral("Mirvalo"));
    EXPECT_EQ(env.AppPath(), QFileInfo(QCoreApplication::applicationFilePath()).absolutePath());
    EXPECT_EQ(env.DataRoot(), "");
    ASSERT_NE(env.Items(0), nullptr);
    // With an empty data root only the added slash is left.
    EXPECT_EQ(env.Items(0)->Value(), "/");
    EXPECT_EQ(env.ExeVersion(), TzkVersionInfo::BuildFileVersion());
  }
  // The sibling product's settings serve when the product has none.
  storeSetting(QStringLiteral("\\Software\\Quenlo"), QStringLiteral("AppPath"), pgm.path() + "/");
  storeSetting(QStringLiteral("\\Software\\Quenlo"), QStringLiteral("DataRoot"), backslashed(data.path()));
  {
    TzkEnvM env(QStringLiteral("Mirvalo"));
    // The folder was stored with a trailing slash and comes back without it.
    EXPECT_EQ(env.AppPath(), pgm.path());
    EXPECT_EQ(env.DataRoot(), data.path());
  }
  // The product's own settings win; the sibling of any other product is Mirvalo.
  storeSetting(QStringLiteral("\\Software\\Mirvalo"), QStringLiteral("AppPath"), data.path());
  EXPECT_EQ(TzkEnvM(QStringLiteral("mirvalo")).AppPath(), data.path());
  // Quenlo's settings still hold the other folder, so this result can only come from Mirvalo's.
  EXPECT_EQ(TzkEnvM(QStringLiteral("Drumlo")).AppPath(), data.path());
}

TEST(EnvM, PathsMatchStoredNamesIgnoringCase) {
  TempDir dir;
  QDir().mkpath(dir.file("KartData/HojdKurv"));
  // The folders exist and take their spelling from the disk; Hojd.tif does not exist and keeps the
  // spelling asked for.
  EXPECT_EQ(zkPathIgnoringCase(dir.path(), "kartdata\\hojdkurv\\Hojd.tif"), dir.path() + "/KartData/HojdKurv/Hojd.tif");
  EXPECT_EQ(zkNativePath("\\a\\\\b\\"), "/a/b");
  EXPECT_EQ(zkNativePath("/"), "/");
}

}  // namespace

namespace {

TEST(EnvM, ProjectPathCodingRoundTripsAndReadsTheOlderPrefixes) {
  const QString root = "/srv/Data", own = "/home/u/Mina Mirvalo-filer";
  // A root matches only as a whole folder and in exact case, so /srv/Database and /srv/data stay
  // as they are.
  EXPECT_EQ(zkPathDeCode("/srv/Data/Kartor/x.shp|/home/u/Mina Mirvalo-filer/Projekt/a.shp|/srv/Database/y|"
                         "/srv/data/z",
                         root, own, "Mirvalo"),
            "$DataRoot\\Kartor/x.shp|$MyMirvaloFiles\\Projekt/a.shp|/srv/Database/y|/srv/data/z");
  const struct {
    const char *stored;
    const char *read;
  } cases[] = {
      {"$DataRoot\\Kartor\\x.shp", "/srv/Data/Kartor\\x.shp"},
      {"$dataroot/Kartor/x.shp", "/srv/Data/Kartor/x.shp"},
      {"$MyMirvaloFiles\\a.shp", "/home/u/Mina Mirvalo-filer/a.shp"},
      {"$MyQuenloFiles\\a.shp", "/home/u/Mina Mirvalo-filer/a.shp"},
      {"$MyDrumloFiles/a.shp", "/home/u/Mina Mirvalo-filer/a.shp"},
      {"$DataRootX\\a.shp", "$DataRootX\\a.shp"},
  };
  // The prefix is read in any case and with either separator after it, but $DataRootX is another
  // name. Backslashes further on are kept, which is why zkNativePath follows below.
  for (const auto &c : cases) EXPECT_EQ(zkPathReCode(c.stored, root, own), c.read) << c.stored;
  EXPECT_EQ(zkNativePath(zkPathReCode("$DataRoot\\Kartor\\x.shp", root, own)), "/srv/Data/Kartor/x.shp");
}

}  // namespace
