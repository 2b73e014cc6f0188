// The project file's parts of the model: the recently used list and theme descriptions.
#include "map/zkProjectFile.h"
#include "map/zkTheme.h"
#include "platform/Registry.h"
#include "TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

using mirvalo::test::TempDir;

namespace {

TEST(ProjectFile, TheRecentListKeepsTenWithoutDuplicatesOrTemporaryProjects) {
  TempDir tmp_;
  const QString key = QStringLiteral("\\Software\\Mirvalo\\Settings\\ProjectMRU");
  // The program's temporary folder and, inside it, the folder of this run.
  const QString tempDir = tmp_.file(QStringLiteral("tmp"));
  const QString runDir = tempDir + QStringLiteral("/run");
  QStringList files;
  for (int i = 1; i <= 11; ++i) files << tmp_.write(QStringLiteral("p%1.mvp").arg(i), "<Document>\r\n</Document>\r\n");
  {
    TzkProjectMRU mru(key, QString(), tempDir);
    for (const QString &f : files) mru.Add(f);
    EXPECT_EQ(mru.Count(), 10);
    EXPECT_EQ(mru.ItemsGet(0)->FullName(), files[10]);
    EXPECT_EQ(mru.Find(files[0]), nullptr);  // the oldest went
    // Another letter case is the same file: moved to the front, not listed twice.
    mru.Add(files[4].toUpper());
    EXPECT_EQ(mru.Count(), 10);
    EXPECT_EQ(mru.ItemsGet(0)->FullName(), files[4]);
    EXPECT_EQ(mru.ItemsGet(0)->FileNameOnly(), "p5");
    for (const char *temp : {"LastProj.mvp", "MVProj.mvp", "lastproj.MVP"})
      EXPECT_EQ(mru.Add(tempDir + QLatin1Char('/') + QString::fromLatin1(temp)), nullptr) << temp;
    // The editor's project in this run's own folder stays out too; one of that name elsewhere does not.
    EXPECT_EQ(mru.Add(runDir + QStringLiteral("/MVProj.mvp")), nullptr);
    EXPECT_FALSE(TzkProjectMRU::IsTemporary(tmp_.file(QStringLiteral("MVProj.mvp")), tempDir));
    EXPECT_EQ(mru.ItemsGet(0)->FullName(), files[4]);
  }
  // Written at the end: a file deleted meanwhile is left out and the values close up.
  QFile::remove(files[9]);
  {
    TzkProjectMRU mru(key, QString(), tempDir);
    EXPECT_EQ(mru.Count(), 9);
    EXPECT_EQ(mru.ItemsGet(0)->FullName(), files[4]);
    EXPECT_EQ(mru.Find(files[9]), nullptr);
  }
  TRegistry reg(TRegistryHive::CurrentUser);
  ASSERT_TRUE(reg.OpenKeyReadOnly(key));
  EXPECT_TRUE(reg.ValueExists(QStringLiteral("Item9")));
  EXPECT_FALSE(reg.ValueExists(QStringLiteral("Item10")));
  // Fewer than ten: the project folder fills the list, each file put in front.
  const QString dir = tmp_.file(QStringLiteral("Projekt"));
  tmp_.write(QStringLiteral("Projekt/a.mvp"), "x");
  tmp_.write(QStringLiteral("Projekt/b.mvp"), "x");
  tmp_.write(QStringLiteral("Projekt/c.txt"), "x");
  TzkProjectMRU filled(key, dir, tempDir);
  EXPECT_EQ(filled.Count(), 10);
  EXPECT_EQ(filled.ItemsGet(0)->FileName(), "a.mvp");
}

TEST(ProjectFile, AThemeDescriptionComparesAndWritesItself) {
  TzkTheme a;
  a.SetName(QStringLiteral("Vägar"));
  a.SetFN(QStringLiteral("/d/vag.shp"));
  a.SetSubName(QStringLiteral("norr"));
  TzkTheme b;
  b.SetName(QStringLiteral("VÄGAR"));
  b.SetFN(QStringLiteral("/d/vag.shp norr"));
  EXPECT_TRUE(a.IsSame(b));
  EXPECT_TRUE(b.IsSame(a));
  b.SetWhere(QStringLiteral("Typ = 1"));
  EXPECT_FALSE(a.IsSame(b));
  QStringList lines;
  EXPECT_FALSE(TzkTheme().Save(lines));
  EXPECT_TRUE(lines.isEmpty());
  a.SetScaleMax(50000.4);
  EXPECT_TRUE(a.Save(lines));
  EXPECT_EQ(lines, (QStringList{"[Vägar]", "  Path=/d/vag.shp", "  SubName=norr", "  Avl=", "  Visible=Remove", "  Where=",
                                "  ScaleMin=0", "  ScaleMax=50000", "  LabelFld=", "  Transparent=", "  ShowLeg=False"}));
}

}  // namespace
