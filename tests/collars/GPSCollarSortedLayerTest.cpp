// Collar positions split by season: the season and year of a fix, the files of a split, and what
// is left alone.
#include "CollarFilesTestSupport.h"
#include "PosDBTestSupport.h"

#include "collars/zkGPSCollarSortedLayer.h"
#include "core/zkDefs.h"

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

// Checks how collar fixes are sorted into seasons and written out as one shapefile per group. The
// fixture registers a calendar list that holds a 2021 calendar beside the normal year. Season and
// SeasonFileName are first tried directly on single times, then Build applies the same rules to
// whole shapefiles on disk. Build takes no calendar argument, so the fixture must register the
// list before a split is run.
TDateTime at(const QString &s) { return zkDateTime::StringToDateTime(s); }

class SortedLayer : public ::testing::Test {
protected:
  SortedLayer() {
    TzkSameByarAr *cal = calendars.get();
    cal->Add(calendarWith2021());
    // The deleter does nothing because the calendars member already owns the list; an ordinary
    // shared_ptr would delete it a second time.
    defs->SetSameByarAr(std::shared_ptr<TzkSameByarAr>(cal, [](TzkSameByarAr *) {}));
  }
  TempDir dir;
  PlanDefs defs{dir.path()};
  std::unique_ptr<TzkSameByarAr> calendars = std::make_unique<TzkSameByarAr>();
};

}  // namespace

TEST_F(SortedLayer, TheNormalYearsWinterFromOctoberOnCountsToTheNextYearAYearOfItsOwnKeepsItsYear) {
  // December 2019 moves on to 2020 and so shares a winter with January 2020. December 2020 stays
  // at 2020, because there the calendar of 2021 applies instead of the normal year.
  const struct {
    const char *Time;
    int Year;
    const char *Season;
  } cases[] = {
      {"2019-12-15 12:00:00", 2020, "1 Vinter"},     // normal year's winter in December
      {"2020-01-10 12:00:00", 2020, "1 Vinter"},     // the same winter after new year
      {"2020-12-15 12:00:00", 2020, "1 Vinter"},     // the winter of the year 2021 of its own
      {"2019-11-15 12:00:00", 2019, "8 Förvinter"},  // not winter
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Time);
    int year = 0;
    // The season is the return value and its year comes back through the last argument. A null
    // result means no season, so it is checked before the file name dereferences it.
    const TzkMinArstid *season = TzkGPSCollarSortedLayer::Season(*calendars, QStringLiteral("SB"), at(c.Time), year);
    ASSERT_NE(season, nullptr);
    EXPECT_EQ(year, c.Year);
    const QString name = TzkGPSCollarSortedLayer::SeasonFileName(QStringLiteral("/r"), year, *season, "SB", "Ren A");
    EXPECT_EQ(name, QStringLiteral("/r/%1/%1 %2/%1 %2 SB Ren A.shp").arg(c.Year).arg(QString::fromUtf8(c.Season)));
  }
  // Without a sameby the name has no leading blank.
  int year = 0;
  const TzkMinArstid *season = TzkGPSCollarSortedLayer::Season(*calendars, QString(), at("2020-01-10 12:00:00"), year);
  ASSERT_NE(season, nullptr);
  // A slash in the collar name becomes an underscore; left as it is, it would add a folder level
  // to the path.
  EXPECT_EQ(TzkGPSCollarSortedLayer::SeasonFileName("/r", year, *season, QString(), "Ren/A"),
            QStringLiteral("/r/2020/2020 1 Vinter/2020 1 Vinter Ren_A.shp"));
}

TEST_F(SortedLayer, ASplitWritesOneFilePerYearSeasonSamebyAndCollarWithTheFieldsCopied) {
  const QString in = writeCollarShape(dir.file("in/collar.shp"), {
                                                                     {"Ren A", "SB", "2019-12-15 12:00:00"},
                                                                     {"Ren A", "SB", "2020-01-10 08:00:00"},
                                                                     {"Ren B", "SB", "2020-01-10 09:00:00"},
                                                                     {"Ren A", "SB", "2020-06-20 10:00:00"},
                                                                     {"Ren A", "SB", "inte en tid"},
                                                                 });
  const QString root = dir.file("out");
  TzkGPSCollarSortedLayer().Build(in, root);
  const QStringList files = shapeFilesUnder(root);
  // A fix whose time does not read has no season and is left out.
  ASSERT_EQ(files.size(), 3) << files.join(", ").toStdString();
  EXPECT_EQ(files[0], QStringLiteral("2020/2020 1 Vinter/2020 1 Vinter SB Ren A.shp"));
  EXPECT_EQ(files[1], QStringLiteral("2020/2020 1 Vinter/2020 1 Vinter SB Ren B.shp"));
  EXPECT_EQ(files[2], QStringLiteral("2020/2020 5 Sommar/2020 5 Sommar SB Ren A.shp"));
  // The December 2019 and January 2020 fixes of Ren A meet in this file, since both count to
  // winter 2020.
  EXPECT_EQ(shapeCount(root + "/" + files[0]), 2);

  TGIS_LayerSHP lay;
  lay.SetPath(root + "/" + files[1]);
  lay.Open();
  EXPECT_GE(lay.FindField("RenId"), 0) << "the position record";
  for (TGIS_Shape *shp : lay.Loop()) {
    EXPECT_EQ(shp->GetField("Namn").toString(), "Ren B");
    EXPECT_EQ(shp->GetField("TimeStamp").toString(), "2020-01-10 09:00:00");
  }
}

TEST_F(SortedLayer, ALayerWithoutTimeStampOrThatDoesNotOpenWritesNothing) {
  const QString in = writeCollarShape(dir.file("in/plain.shp"), {{"Ren A", "SB", ""}}, false);
  TzkGPSCollarSortedLayer().Build(in, dir.file("out"));
  TzkGPSCollarSortedLayer().Build(dir.write("in/broken.shp", "not a shapefile"), dir.file("out"));
  // Not even the output folder may appear. Both calls use the same folder, so one check covers
  // them.
  EXPECT_FALSE(QFileInfo::exists(dir.file("out")));
}
