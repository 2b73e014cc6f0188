// Export from the position database: groups, their files and the table of contents' steps.
#include "PosDBTestSupport.h"

#include "collars/zkPosDBExport.h"
#include "core/zkLegendSteps.h"
#include "kit/GisFilter.h"
#include "kit/formats/GisLayerSHP.h"

#include <gtest/gtest.h>

#include <QFileInfo>

using namespace mirvalo::test;

namespace {

// A table of contents that only records its steps; nodes are opaque tokens.
class RecordingLegend : public TzkLegendSteps {
public:
  // The group counts as missing until AddGroup has run. A first export therefore records a find
  // and then a group, while a second run with the same legend records the find alone.
  QTreeWidgetItem *FindNode(const QString &sText) override {
    Steps << QStringLiteral("find ") + sText;
    return HasGroup ? token(1) : nullptr;
  }
  QTreeWidgetItem *AddGroup(const QString &sText) override {
    // The group is remembered apart from Steps, so clearing the recorded steps does not make the
    // next export create it again.
    Steps << QStringLiteral("group ") + sText;
    HasGroup = true;
    return token(1);
  }
  // The node passed in is written as its number, which makes the order in the tree visible in the
  // steps: the group is 1, the first file's node 2, the second's 3. "after 1" thus means right
  // after the group, "after 2" after the first file. Just the file name is recorded, so expected
  // steps need not hold the test's folder.
  QTreeWidgetItem *AddThemeSingle(const QString &sPath, QTreeWidgetItem *ParentNode, const QString &sCaption) override {
    Steps << QStringLiteral("add %1 after %2 as %3").arg(QFileInfo(sPath).fileName()).arg(quintptr(ParentNode)).arg(sCaption);
    return token(++Added + 1);
  }
  // The layer is taken over by value and destroyed on return. No step is recorded, so a call would
  // show up only as a null node.
  QTreeWidgetItem *AddLayer(std::unique_ptr<TGIS_Layer>, QTreeWidgetItem *) override { return nullptr; }
  void DeleteFromLegend(const QString &sPath) override { Steps << QStringLiteral("delete ") + QFileInfo(sPath).fileName(); }
  void Refresh() override { Steps << QStringLiteral("refresh"); }

  // Turns a small number into a pointer that can be compared and printed but must not be
  // dereferenced, as no tree item lies behind it.
  static QTreeWidgetItem *token(quintptr n) { return reinterpret_cast<QTreeWidgetItem *>(n); }
  QStringList Steps;
  bool HasGroup = false;
  int Added = 0;
};

// An export by collar into the folder.
struct Export {
  // Sets the two options these tests share; a test changes further ones on Options before it calls
  // Run.
  explicit Export(const QString &sDir) {
    Options.GroupBy = QStringLiteral("Namn");
    Options.SaveToDir = sDir;
  }
  TzkPosDBExportOptions Options;
  RecordingHost Host;
  RecordingLegend Legend;
  QStringList Written;
  // Left empty unless a test sets it, and handed on as it is. An empty function together with
  // Options.Sorted makes the run fail.
  std::function<void(const QStringList &)> SortedAdd;
  // Calls Execute directly instead of starting a thread, so the export has finished when this
  // returns and its results can be read without waiting. Each call makes a new worker, but Host
  // and Legend live on in the struct: log lines and steps from several runs add up, while Written
  // holds the last run's files.
  bool Run(TGIS_LayerSQLite &lay) {
    TzkPosDBLayerExportThread worker;
    worker.MasterForm = &Host;
    worker.laySrc = &lay;
    worker.Options = &Options;
    worker.Legend = &Legend;
    worker.SortedAdd = SortedAdd;
    worker.Execute();
    Written = worker.Written;
    return worker.TerminatedOk;
  }
};

// The returned pointer owns the layer. Let it go before the same file is written again.
std::unique_ptr<TGIS_LayerSHP> openFile(const QString &path) {
  auto lay = std::make_unique<TGIS_LayerSHP>();
  lay->SetPath(path);
  lay->Open();
  return lay;
}

}  // namespace

// Four positions give two groups: "A12" and "a12" fall together, "B1" stands alone and the
// position with an empty id is left out.
TEST(PosDBExportLayers, GroupsIgnoreCaseKeepTheirFirstNameAndSortByTime) {
  TestPosDB t;
  t.Add({{"A12", 1, 1, "2021-03-14 06:00:00", "R1"},
         {"a12", 2, 2, "2021-03-13 00:00:00"},
         {"B1", 3, 3, "2021-03-15 00:00:00", "R1"},
         {"", 4, 4, "2021-03-15 00:00:00"}});
  TzkPosDBExportOptions options;
  options.GroupBy = QStringLiteral("Namn");
  TzkPosDBExportLayers groups;
  ASSERT_EQ(groups.Build(t.Layer(), options), 2);
  TzkPosDBExportLayer *a = groups.Find(QStringLiteral("A12"));
  ASSERT_EQ(a, groups.Items(0));
  // The group is named by the position added first, although sorting by time then puts the second
  // one, "a12" from the day before, at the front.
  EXPECT_EQ(a->Namn, QStringLiteral("A12"));
  ASSERT_EQ(a->Positions.size(), 2u);
  EXPECT_EQ(a->Positions[0].UId, 2);
  // A time at midnight is shown as the date alone, so the start reads 2021-03-13 while the end
  // keeps its 06:00:00.
  EXPECT_EQ(a->Caption(), QStringLiteral("A12, 2021-03-13 - 2021-03-14 06:00:00"));
  EXPECT_EQ(groups.Items(1)->Caption(), QStringLiteral("B1, 2021-03-15 - 2021-03-15"));
  options.SaveToDir = QStringLiteral("/x");
  // The file name is the caption with each colon turned into an underscore, as a colon is not
  // allowed in file names on Windows.
  EXPECT_EQ(a->Path(options), QStringLiteral("/x/A12, 2021-03-13 - 2021-03-14 06_00_00.shp"));

  // Building again starts over, so the pointer a from the first call must not be used from here
  // on. R1 is set on one position of A12 and one of B1, which makes one group of two positions
  // across collars.
  options.GroupBy = QStringLiteral("RenId");
  ASSERT_EQ(groups.Build(t.Layer(), options), 1) << "positions without a reindeer are left out";
  EXPECT_EQ(groups.Items(0)->Positions.size(), 2u);
}

// Collar ids that differ only in the case of a letter with diacritics are two groups, as the
// database's Upper tells them apart: each file holds its positions and none is lost.
TEST(PosDBExport, IdsDifferingInTheCaseOfADiacriticLoseNoPosition) {
  TestPosDB t;
  t.Add({{QStringLiteral("älg"), 10, 10, "2021-03-14 06:00:00"}, {QStringLiteral("Älg"), 20, 10, "2021-03-14 07:00:00"}});
  Export ex(t.dir.path());
  ASSERT_TRUE(ex.Run(t.Layer()));
  int n = 0;
  // The positions are counted in the files themselves, so one that was grouped but never written
  // would be missed here even if the log claimed it.
  for (const QString &path : ex.Written) {
    auto file = openFile(path);
    for (TGIS_Shape *shp : file->Loop()) {
      (void)shp;
      ++n;
    }
  }
  EXPECT_EQ(n, 2) << ex.Host.Lines.join(QLatin1Char('|')).toStdString();
}

// Ids that become the same file name each get a file of their own; the log names each as written.
TEST(PosDBExport, GroupsWithTheSameFileNameAreNumberedAndNoneIsLost) {
  TestPosDB t;
  t.Add({{QStringLiteral("Ä1"), 10, 10, "2021-03-14 06:00:00"},
         {"A1", 20, 10, "2021-03-14 06:00:00"},
         {"A/1", 30, 10, "2021-03-14 06:00:00"}});
  Export ex(t.dir.path());
  ex.Options.DeleteExistant = true;
  ASSERT_TRUE(ex.Run(t.Layer()));
  const QString base = t.dir.path() + QStringLiteral("/A1, 2021-03-14 06_00_00 - 2021-03-14 06_00_00");
  // "Ä1" and "A1" both give A1 as file name and cover the same time, so the second group gets "
  // (2)". The slash in "A/1" becomes an underscore, and A_1 clashes with neither.
  EXPECT_EQ(ex.Written, (QStringList{base + ".shp", base + " (2).shp", t.dir.path() + "/A_1, 2021-03-14 06_00_00 - 2021-03-14 06_00_00.shp"}));
  QStringList namn;
  for (const QString &path : ex.Written) {
    auto file = openFile(path);
    for (TGIS_Shape *shp : file->Loop()) namn << shp->GetFieldAsString(QStringLiteral("Namn"));
  }
  // Only the file names are simplified; the ids stored inside keep their diacritic and their
  // slash.
  EXPECT_EQ(namn, (QStringList{QStringLiteral("Ä1"), "A1", "A/1"}));
  const QString span = QStringLiteral(", 2021-03-14 06:00:00 - 2021-03-14 06:00:00");
  EXPECT_TRUE(ex.Host.Lines.contains(QStringLiteral("1 position hämtad till Ä1") + span));
  EXPECT_TRUE(ex.Host.Lines.contains(QStringLiteral("1 position hämtad till A1") + span + " (2)"))
      << ex.Host.Lines.join(QLatin1Char('|')).toStdString();
}

TEST(PosDBExport, FilesPerCollarEqualTheStoredPositionsFieldByField) {
  TestPosDB t;
  // A1's later position is added first, so the time order checked further down has to come from
  // the export.
  t.Add({{"A1", 10, 10, "2021-03-14 07:00:00", "R1"},
         {"A1", 20, 10, "2021-03-14 06:00:00", "R1"},
         {"B2", 30, 10, "2021-03-14 06:00:00"}});
  Export ex(t.dir.path());
  ASSERT_TRUE(ex.Run(t.Layer()));
  ASSERT_EQ(ex.Written.size(), 2);
  const QString a1 = QStringLiteral("A1, 2021-03-14 06_00_00 - 2021-03-14 07_00_00.shp");
  const QString b2 = QStringLiteral("B2, 2021-03-14 06_00_00 - 2021-03-14 06_00_00.shp");
  // The group is made once, before the first file. Every file is then deleted from the legend,
  // added after the node before it and followed by a refresh; the delete comes even when the layer
  // was never there.
  EXPECT_EQ(ex.Legend.Steps,
            (QStringList{"find Positioner från DB", "group Positioner från DB", "delete " + a1,
                         "add " + a1 + " after 1 as A1, 2021-03-14 06:00:00 - 2021-03-14 07:00:00", "refresh",
                         "delete " + b2, "add " + b2 + " after 2 as B2, 2021-03-14 06:00:00 - 2021-03-14 06:00:00",
                         "refresh"}));
  EXPECT_EQ(ex.Host.Lines.last(), QStringLiteral("Hämtning klar ..."));
  EXPECT_TRUE(ex.Host.Lines.contains(QStringLiteral("2 positioner hämtade till A1, 2021-03-14 06:00:00 - 2021-03-14 07:00:00")));
  EXPECT_TRUE(ex.Host.Lines.contains(QStringLiteral("1 position hämtad till B2, 2021-03-14 06:00:00 - 2021-03-14 06:00:00")))
      << ex.Host.Lines.join(QLatin1Char('|')).toStdString();

  auto file = openFile(ex.Written[0]);
  EXPECT_EQ(file->FieldCount(), 16);
  EXPECT_EQ(file->CS()->EPSG(), 3006);
  QStringList times;
  for (TGIS_Shape *shp : file->Loop()) {
    times << shp->GetFieldAsString(QStringLiteral("TimeStamp"));
    // Time and collar together pick out one stored position. With the time alone, 06:00:00 would
    // also find B2's and found would become 2.
    const QString query = TGIS_Filter::Condition(QStringLiteral("TimeStamp"), TGIS_FilterCompare::Equal,
                                                 shp->GetFieldAsString(QStringLiteral("TimeStamp"))) +
                          QStringLiteral(" and [Namn] = 'A1'");
    int found = 0;
    for (TGIS_Shape *stored : t.Layer().Loop(GisWholeWorld(), query)) {
      ++found;
      // Compared without tolerance: the coordinates must come through the file unrounded.
      EXPECT_EQ(shp->GetFirstPoint().X, stored->GetFirstPoint().X);
      for (int i = 0; i < file->FieldCount(); ++i) {
        const QString name = file->FieldInfo(i).Name;
        EXPECT_EQ(shp->GetFieldAsString(name), stored->GetFieldAsString(name)) << name.toStdString();
      }
    }
    EXPECT_EQ(found, 1);
  }
  EXPECT_EQ(times, (QStringList{"2021-03-14 06:00:00", "2021-03-14 07:00:00"})) << "in time order";
  // Closes the first export's file before the second export replaces it, since a file held open
  // can block that on some platforms.
  file.reset();

  // The second export finds its group and removes each layer before its file is replaced.
  ex.Legend.Steps.clear();
  ASSERT_TRUE(ex.Run(t.Layer()));
  EXPECT_EQ(ex.Legend.Steps.value(0), QStringLiteral("find Positioner från DB"));
  EXPECT_EQ(ex.Legend.Steps.value(1), "delete " + a1);
  // The export narrows the database layer to one group at a time, and that filter must be gone
  // afterwards or later readers would see a part of the positions.
  EXPECT_TRUE(t.Layer().Scope().isEmpty());
}

TEST(PosDBExport, AConditionNothingSatisfiesWritesNoFile) {
  TestPosDB t;
  t.Add({{"A1", 10, 10, "2021-03-14 07:00:00"}});
  Export ex(t.dir.path());
  // Doubled quotes belong to the value, so Namn is compared with the whole text x' or 'a'='a. Read
  // as the end of the value, they would make the condition true for A1 and a file would be
  // written.
  ex.Options.SQLWhere = QStringLiteral("[Namn] = 'x'' or ''a''=''a'");
  ASSERT_TRUE(ex.Run(t.Layer()));
  EXPECT_TRUE(ex.Written.isEmpty());
  // With no group to write, the legend is not even asked for its group node. The run still counts
  // as successful.
  EXPECT_TRUE(ex.Legend.Steps.isEmpty());
  EXPECT_EQ(ex.Host.Lines, QStringList{"Hämtning klar ..."});
}

TEST(PosDBExport, ACancelKeepsTheFilesAlreadyWritten) {
  TestPosDB t;
  t.Add({{"A1", 10, 10, "2021-03-14 07:00:00"}, {"B1", 10, 10, "2021-03-14 07:00:00"}, {"C1", 10, 10, "2021-03-14 07:00:00"}});
  Export ex(t.dir.path());
  // Built by hand rather than through Run, because the progress callback needs the worker in order
  // to cancel it.
  TzkPosDBLayerExportThread worker;
  ex.Host.OnProgress = [&](int iPos) {
    if (iPos == 2) worker.Terminate();  // while the second file is written
  };
  worker.MasterForm = &ex.Host;
  worker.laySrc = &t.Layer();
  worker.Options = &ex.Options;
  worker.Legend = &ex.Legend;
  worker.Execute();
  EXPECT_FALSE(worker.TerminatedOk);
  // A1 was complete before the cancel. B1 was under way and is not listed as written, and C1 was
  // never reached.
  ASSERT_EQ(worker.Written.size(), 1);
  EXPECT_TRUE(QFileInfo::exists(worker.Written[0]));
  auto first = openFile(worker.Written[0]);
  int n = 0;
  for (TGIS_Shape *shp : first->Loop()) n += shp ? 1 : 0;
  EXPECT_EQ(n, 1);
  EXPECT_FALSE(ex.Host.Lines.contains(QStringLiteral("Hämtning klar ...")));
  EXPECT_EQ(ex.Legend.Added, 1) << "the cancelled group's file does not enter the map";
}

TEST(PosDBExport, SortingBySeasonHandsTheWrittenFilesToTheSeasonSplitInsteadOfTheMap) {
  TestPosDB t;
  t.Add({{"A1", 10, 10, "2021-03-14 07:00:00"}, {"B2", 10, 10, "2021-03-14 08:00:00"}});
  Export ex(t.dir.path());
  ex.Options.Sorted = true;
  QStringList handed;
  // Appends rather than assigns, so the check holds whether the files are handed over one by one
  // or all together, and a file handed over twice would show.
  ex.SortedAdd = [&handed](const QStringList &paths) { handed += paths; };
  ASSERT_TRUE(ex.Run(t.Layer()));
  EXPECT_EQ(ex.Written.size(), 2);
  EXPECT_EQ(handed, ex.Written);
  EXPECT_EQ(ex.Legend.Added, 0);
  EXPECT_EQ(ex.Host.Lines.last(), QStringLiteral("Hämtning klar ..."));

  // Without the split the export says so rather than leaving the files out of the map unseen.
  Export bare(t.dir.path());
  bare.Options.Sorted = true;
  // The split function is empty here, so the run ends as failed with a message in the log instead
  // of finishing with files that nobody was given.
  EXPECT_FALSE(bare.Run(t.Layer()));
  EXPECT_EQ(bare.Host.Lines.last(), QStringLiteral("The export's season split is not set"));
}
