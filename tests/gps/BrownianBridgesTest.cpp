/*
 * Takes collar fixes through the whole home range calculation and checks what each stage leaves
 * behind. A track goes into a point shapefile, BridgesRun loads it and sets the period,
 * WriteInData splits it into part files, and Execute runs the program in Path2Exe and turns its
 * ring file into polygons. The stages share the folder in TempDir, where shell scripts standing in
 * for Rscript write their result, and a log that tells how each part ended. R's own figures are
 * also held against the C++ estimator; the tests that need the real Rscript skip themselves when
 * it is not installed.
 */
#include "TestSupport.h"
#include "TimeSerieSupport.h"
#include "gps/zkBBMM.h"
#include "gps/zkBrownianBridges.h"
#include "gps/zkLandUse.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/formats/GisLayerSHP.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// One position: east and north in metres, and the time as the text that goes into the TimeStamp
// field.
struct BBFix {
  double X, Y;
  QString Time;
};

// A TDateTime counts days, so hours are divided by 24: hoursAfter(40) is 2021-01-02 22:00:00,
// forty hours after the start at 06:00.
QString hoursAfter(double hours) {
  return zkDateTime::TimeAsString(timeserie_test::at("2021-01-01 06:00:00") + hours / 24);
}

// A collar shapefile of the fixes in a folder of its own.
QString collarFile(const QString &dir, const QString &name, const std::vector<BBFix> &fixes) {
  QDir().mkpath(dir);
  const QString path = QDir(dir).filePath(name + QStringLiteral(".shp"));
  TGIS_LayerSHP lay;
  lay.Build(path, GisNoWorld(), TGIS_ShapeType::Point);
  // Room for the 19 characters of a time such as "2021-01-01 06:00:00".
  lay.AddField(QStringLiteral("TimeStamp"), TGIS_FieldType::String, 24);
  for (const BBFix &f : fixes) timeserie_test::point(lay, f.X, f.Y, QStringLiteral("TimeStamp"), f.Time);
  // The component opens the layer by its path, so the fixes must be on disk before the path is
  // handed on.
  lay.SaveAll();
  return path;
}

// Text ending in a line break splits into one empty string too many, and just that one is removed,
// so that sizes count real lines. A file that cannot be opened gives an empty list; callers read
// with value() or check the size first.
QStringList lines(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QStringList out = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
  if (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
  return out;
}

QString text(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// ASSERT_TRUE needs a void function and returns from that function alone: when the file cannot be
// opened the test is marked as failed but runs on. WriteOnly empties an existing file, so a second
// call replaces the earlier text.
void writeText(const QString &path, const QByteArray &text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
}

// A component over one collar file, its exchange files in the test's folder.
class BridgesRun {
public:
  // TempDir must be set before Prepare, which puts the R script there. The period starts as the
  // layer's own first and last time; tests that need another one change Start and Stop afterwards.
  BridgesRun(const mirvalo::test::TempDir &tmp, const QString &name, const std::vector<BBFix> &fixes, bool prepare = true) {
    path = collarFile(tmp.file(QStringLiteral("data")), name, fixes);
    bb.Log = &log;
    bb.TempDir = tmp.file(QStringLiteral("tmp"));
    if (prepare) bb.Prepare();
    // Build returns the number of layers it made. With any other number than one the component is
    // given no layer and no period, and the test's own checks fail further on.
    if (bb.Layers().Build(QStringList{path}) == 1) {
      TTimeSerieLayer *layer = bb.Layers().ItemsGet(0);
      bb.Start = layer->DateFrom;
      bb.Stop = layer->DateTo;
      bb.SetLayer(layer);
    }
  }
  // Compares whole lines, so the two leading spaces of a part's line, as in "  1/2: ", belong to
  // the text to look for.
  bool logHas(const QString &line) const { return log.Lines.contains(line); }

  QString path;
  // Declared before bb, which holds a pointer to it: members are destroyed in reverse order, so
  // the log outlives the component.
  TzkMemoLines log;
  TBrownianBridges bb;
};

// One fix for each given hour, 100 m further east each time. The step is added before the fix is
// stored, so the first one lies at 500100 and not at 500000.
std::vector<BBFix> track(std::initializer_list<double> hours) {
  std::vector<BBFix> out;
  double x = 500000;
  for (double h : hours) out.push_back({x += 100, 7000000, hoursAfter(h)});
  return out;
}

// A program standing in for Rscript: a shell script in the folder.
QString fakeRscript(const mirvalo::test::TempDir &tmp, const QByteArray &body) {
  const QString path = tmp.file(QStringLiteral("fake-rscript"));
  // The body can use bare file names, as the program runs with TempDir as its working folder.
  writeText(path, "#!/bin/sh\n" + body);
  // Without the execute right the system refuses to start the script as a program.
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return path;
}

}  // namespace

// A step that is too long in time or in space starts a new part, and each part file has its own
// header. Hours 0, 1, 2, 32, 33 break at the 30 hour gap into three and two fixes, which makes 4
// and 3 lines. In the last case the fixes are an hour apart, and only the 10,001 m from 500100 to
// 510101 splits them. Of two fixes with the same time one is written: four fixes give three lines
// below the header.
TEST(BrownianBridges, LargeGapsInTimeOrSpaceSplitTheRunIntoParts) {
  struct Case {
    const char *What;
    std::vector<BBFix> Fixes;
    int Parts;
    std::vector<int> Lines;  // header included
  };
  const Case cases[] = {
      {"30 hours apart", track({0, 1, 2, 32, 33}), 2, {4, 3}},
      {"24 h 59 min is 24 whole hours", track({0, 1, 25.0 - 1.0 / 60}), 1, {4}},
      {"25 hours", track({0, 1, 26}), 2, {3, 2}},
      {"the same time twice", track({0, 1, 1, 2}), 1, {4}},
      {"10,001 m apart",
       {{500000, 7000000, hoursAfter(0)}, {500100, 7000000, hoursAfter(1)}, {510101, 7000000, hoursAfter(2)},
        {510200, 7000000, hoursAfter(3)}},
       2,
       {3, 3}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.What);
    mirvalo::test::TempDir tmp;
    BridgesRun run(tmp, QStringLiteral("Ren 1"), c.Fixes);
    // The loop below indexes PartFiles by the expected number, so another number has to end the
    // test here.
    ASSERT_EQ(run.bb.WriteInData(), c.Parts);
    for (int i = 0; i < c.Parts; ++i) {
      EXPECT_EQ(QFileInfo(run.bb.PartFiles()[i]).fileName(), QStringLiteral("R_RIVO_InData%1.txt").arg(i + 1));
      const QStringList l = lines(run.bb.PartFiles()[i]);
      EXPECT_EQ(l.size(), c.Lines[size_t(i)]);
      EXPECT_EQ(l.value(0), QStringLiteral("\"NAMN\" \"TIMESTAMP\" \"Easting\" \"Northing\""));
    }
  }
}

TEST(BrownianBridges, InputLinesArgumentFileAndGridFollowThePositions) {
  mirvalo::test::TempDir tmp;
  BridgesRun run(tmp, QStringLiteral("Ren 7"),
                 {{500000.25, 7000000, QStringLiteral("2021-01-01 00:00:00")},
                  {502000, 7001000, QStringLiteral("2021-01-01 01:30:00")}});
  EXPECT_EQ(run.bb.Name, QStringLiteral("Ren 7"));
  // Positions' 10 m squares widened by 5,000 m: 12,020 × 11,020 m in 50 m cells.
  EXPECT_EQ(run.bb.GridSizeX(), 240);
  // The grid has whole cells only: 11,020 / 50 is 220.4 and gives 220. With 100 m cells the width
  // of 12,020 m gives 120.
  EXPECT_EQ(run.bb.GridSizeY(), 220);
  run.bb.SetCellSize(100);
  EXPECT_EQ(run.bb.GridSizeX(), 120);

  ASSERT_EQ(run.bb.WriteInData(), 1);
  EXPECT_EQ(lines(run.bb.PartFiles()[0]).value(1), QStringLiteral("\"Ren 7\" \"2021-01-01 00:00:00\" 500000.25000 7000000.00000"));
  // The argument file names PathInData and not the numbered part file, so the part is copied there
  // before the arguments are written.
  QFile::copy(run.bb.PartFiles()[0], run.bb.PathInData());
  run.bb.WriteArgFile();
  const QStringList arg = lines(run.bb.PathArg());
  // The origin is the lowest position less 5,000 m, rounded to whole metres: 500000.25 gives
  // 495000. The decimals have a point here, while the result's file name has a comma.
  const QStringList expected = {
      "sig1\t4.500", "sig2\t10.000", "calculateSig1\t1", "dataFilename\t" + run.bb.PathInData(),
      "resultFilename\t" + run.bb.PathOutData(), "gridOrigoE\t495000", "gridOrigoN\t6995000", "gridDimE\t120",
      "gridDimN\t110", "gridCellSize\t100.0", "UDContourLevel\t95"};
  EXPECT_EQ(arg, expected);
}

// A period is cut out of the name when it has clock times; one of dates alone stays. The space
// that stood before the name's rest is kept at the front, so " Ren 12" begins with a space, and so
// does the result's file name below.
TEST(BrownianBridges, TheRunNameLeavesOutAPeriodInTheLayersName) {
  const std::pair<const char *, const char *> cases[] = {
      {"Ren 12 2021-01-01 06_00_00 - 2021-02-01 06_00_00", " Ren 12"},
      {"Ren 12 2021-01-01 - 2021-02-01", "Ren 12 2021-01-01 - 2021-02-01"},
      {"Ren 12", "Ren 12"},
  };
  for (const auto &[name, runName] : cases)
    EXPECT_EQ(TBrownianBridges::NameWithoutPeriod(QString::fromUtf8(name)), QString::fromUtf8(runName)) << name;

  mirvalo::test::TempDir tmp;
  BridgesRun run(tmp, QStringLiteral("Ren 12 2021-01-01 06_00_00 - 2021-02-01 06_00_00"), track({0, 1}));
  run.bb.Start = timeserie_test::at("2021-01-01");
  run.bb.Stop = timeserie_test::at("2021-01-02 06:30:00");
  // The name is put together from the current Start and Stop, not from the layer's times. Midnight
  // leaves the clock time out, so Start is "2021-01-01" alone, while Stop keeps its time as
  // "06_30_00".
  EXPECT_EQ(QFileInfo(run.bb.ResultShpPath()).fileName(),
            QStringLiteral(" Ren 12 2021-01-01 2021-01-02 06_30_00 Sigma(4,50 10,00) Level(95) Cell(50,0).shp"));
  // The home range is placed beside the collar file, not in TempDir with the exchange files.
  EXPECT_EQ(QFileInfo(run.bb.ResultShpPath()).absolutePath(), QFileInfo(run.path).absolutePath());
}

// A blank line ends a ring, and a ring inside another becomes its hole. The three rings here give
// two polygons: 1,000,000 - 40,000 = 960,000 m² for the square with its hole, and 5,000 m² for the
// triangle.
TEST(BrownianBridges, ResultRingsBecomePolygonsWithHolesAndSig1SetsSigma1) {
  mirvalo::test::TempDir tmp;
  BridgesRun run(tmp, QStringLiteral("Ren 3"), track({0, 1, 2}));
  writeText(run.bb.PathOutData(), "Sig1=3.25\n\"Easting\" \"Northing\"\n"
                                  "0 0\n0 1000\n1000 1000\n1000 0\n0 0\n\n"
                                  "200 200\n200 400\n400 400\n400 200\n200 200\n\n"
                                  "5000 5000\n5000 5100\n5100 5100\n5000 5000\n\n");
  ASSERT_TRUE(run.bb.ReadContours());
  EXPECT_DOUBLE_EQ(run.bb.Sigma1, 3.25);
  TGIS_LayerSHP lay;
  lay.SetPath(run.bb.PathShpResult());
  lay.Open();
  std::vector<double> areas;
  for (TGIS_Shape *s : lay.Loop()) {
    areas.push_back(s->Area());
    EXPECT_EQ(s->GetFieldAsString(QStringLiteral("Namn")), QStringLiteral("Ren 3"));
  }
  ASSERT_EQ(areas.size(), 2u);
  EXPECT_DOUBLE_EQ(areas[0], 1000.0 * 1000 - 200 * 200);
  EXPECT_DOUBLE_EQ(areas[1], 100.0 * 100 / 2);

  // Without "Sig1=" the second line is the header and Sigma1 stays.
  writeText(run.bb.PathOutData(), "\"Easting\" \"Northing\"\n0 0\n0 10\n10 10\n0 0\n");
  // The first read left 3.25 here, so the value is set again to show that a file without "Sig1="
  // does not touch it. This file's ring also has no blank line after it: the end of the file
  // closes it.
  run.bb.Sigma1 = 4.5;
  ASSERT_TRUE(run.bb.ReadContours());
  EXPECT_DOUBLE_EQ(run.bb.Sigma1, 4.5);
  // A sigma1 with no ring after it counts as no data.
  writeText(run.bb.PathOutData(), "Sig1=2\n");
  EXPECT_FALSE(run.bb.ReadContours());
  EXPECT_TRUE(run.logHas(QStringLiteral("Resultatfilen från R innehåller inga data")));
}

// The 38 hours between the third and fourth fix make two parts, and the program runs once for
// each. Both runs use the same result file name, so a file left by the first would pass for the
// second's result if it were not cleared in between.
TEST(BrownianBridges, APartWithoutResultNeverTakesThePreviousPartsFile) {
  mirvalo::test::TempDir tmp;
  BridgesRun run(tmp, QStringLiteral("Ren 4"), track({0, 1, 2, 40, 41, 42}));
  // The first call writes a ring, every later one nothing.
  run.bb.Path2Exe = fakeRscript(tmp, "[ -e once ] && exit 0\ntouch once\n"
                                     "printf 'Sig1=4.5\\n\"E\" \"N\"\\n0 0\\n0 100\\n100 100\\n0 0\\n' > R_RIVO_OutData.txt\n");
  ASSERT_FALSE(run.bb.FsPathScript.isEmpty());
  // One part with rings is enough for a home range, so Execute succeeds although the second part
  // gave nothing.
  EXPECT_TRUE(run.bb.Execute());
  EXPECT_TRUE(run.logHas(QStringLiteral("Körningen uppdelad i 2 delsteg (maximalt avstånd)")));
  EXPECT_TRUE(run.logHas(QStringLiteral("  1/2: R avslutat på ett korrekt sätt")));
  EXPECT_TRUE(run.logHas(QStringLiteral("  2/2: R avslutat utan att skapat några data")));
  // The points of both parts, in track order.
  TGIS_LayerSHP points;
  points.SetPath(run.bb.PathShpResultPoint());
  points.Open();
  QStringList times;
  for (TGIS_Shape *s : points.Loop()) times << s->GetFieldAsString(QStringLiteral("TimeStamp"));
  // The points come from the track and not from R's result, so the part without rings is here too;
  // index 3 is its first fix.
  EXPECT_EQ(times.size(), 6);
  EXPECT_EQ(times.value(3), hoursAfter(40));
  EXPECT_TRUE(run.bb.PathShpResultPoint().endsWith(QLatin1String("Cell(50,0)_P.shp")));

  // R that writes nothing at all gives no home range.
  run.log.Clear();
  // The folder has already seen a successful run, and nothing left from it may count as a result
  // now.
  run.bb.Path2Exe = fakeRscript(tmp, "exit 0\n");
  EXPECT_FALSE(run.bb.Execute());
  EXPECT_TRUE(run.logHas(QStringLiteral("  1/2: R avslutat utan att skapat några data")));
  EXPECT_TRUE(run.logHas(QStringLiteral("Resultatfilen från R innehåller inga data")));
}

// A program that is stopped, by the time limit or by Cancel, leaves no result, so Execute returns
// false and the log tells of both the stop and the missing data.
TEST(BrownianBridges, RThatDoesNotEndIsStoppedAtTheLimitOrOnCancel) {
  mirvalo::test::TempDir tmp;
  BridgesRun run(tmp, QStringLiteral("Ren 5"), track({0, 1, 2}));
  // With exec the shell becomes the sleep itself, so stopping the started process stops the sleep
  // and leaves no child running.
  run.bb.Path2Exe = fakeRscript(tmp, "exec sleep 60\n");
  run.bb.TimeLimitMs = 100;
  EXPECT_FALSE(run.bb.Execute());
  EXPECT_TRUE(run.logHas(QStringLiteral("  1/1: R kunde ej avslutas på ett korrekt sätt")));
  EXPECT_TRUE(run.logHas(QStringLiteral("Resultatfilen från R innehåller inga data")));

  run.log.Clear();
  // No time limit this time: Cancel alone has to end the 60 second sleep.
  run.bb.TimeLimitMs = -1;
  run.bb.Cancel = [] { return true; };
  EXPECT_FALSE(run.bb.Execute());
  EXPECT_TRUE(run.logHas(QStringLiteral("  1/1: R kunde ej avslutas på ett korrekt sätt")));
}

// Prepare writes the program's own script text into TempDir and leaves the file without write
// permission for anyone. A script with other content found there is written over, so what R runs
// does not depend on what the folder held before.
TEST(BrownianBridges, TheProgramsOwnScriptRunsAndNoScriptOfTheDataFolder) {
  mirvalo::test::TempDir tmp;
  BridgesRun run(tmp, QStringLiteral("Ren 6"), track({0, 1}));
  ASSERT_FALSE(run.bb.FsPathScript.isEmpty());
  EXPECT_EQ(QFileInfo(run.bb.FsPathScript).absolutePath(), QFileInfo(run.bb.TempDir).absoluteFilePath());
  EXPECT_EQ(text(run.bb.FsPathScript), TBrownianBridges::ScriptText());
  EXPECT_FALSE(QFileInfo(run.bb.FsPathScript).permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
  // A planted script is replaced at the next start.
  QFile::setPermissions(run.bb.FsPathScript, QFile::ReadOwner | QFile::WriteOwner);
  writeText(run.bb.FsPathScript, "system('touch planted')\n");
  // A second component on the same folder plays the next start of the program.
  TBrownianBridges again;
  again.TempDir = run.bb.TempDir;
  again.Prepare();
  EXPECT_EQ(text(again.FsPathScript), TBrownianBridges::ScriptText());
}

namespace {

// Two clusters 3 km apart, visited in turn: 6 hours in each, 72 hourly fixes.
std::vector<BBFix> twoClusters() {
  std::vector<BBFix> out;
  for (int i = 0; i < 72; ++i) {
    // Fixes 0 to 5 lie around 500000, 6 to 11 around 503000, 12 to 17 around 500000 again. The
    // hops of about 3 km in an hour are too short to split the run, which therefore stays one
    // part.
    const double cx = (i / 6) % 2 ? 503000 : 500000;
    // A fixed wobble instead of random numbers, so that both estimators see the same track.
    const double dx = 300 * std::sin(i * 1.7), dy = 300 * std::cos(i * 2.3);
    out.push_back({cx + dx, 7000000 + dy, hoursAfter(i)});
  }
  return out;
}

}  // namespace

// The same fixes go through R and through zkBBMM with the same cell size, sigma2 and level, and
// the two must agree within 0.1 % on sigma1 and within 1 % on the area. The comparison holds only
// while both sides use the same grid, so a change to how the component lays out its grid has to be
// followed here.
TEST(BrownianBridges, RAndTheCppEstimatorAgreeOnSigma1AndTheArea) {
  if (QStandardPaths::findExecutable(QStringLiteral("Rscript")).isEmpty()) GTEST_SKIP() << "Rscript is not installed";
  mirvalo::test::TempDir tmp;
  const std::vector<BBFix> fixes = twoClusters();
  BridgesRun run(tmp, QStringLiteral("Ren 8"), fixes);
  ASSERT_FALSE(run.bb.Path2Exe.isEmpty());
  run.bb.SetCellSize(100);
  ASSERT_TRUE(run.bb.Execute()) << run.log.Lines.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(run.logHas(QStringLiteral("  1/1: R avslutat på ett korrekt sätt")));

  double rArea = 0;
  {
    TGIS_LayerSHP lay;
    lay.SetPath(run.bb.PathShpResult());
    lay.Open();
    for (TGIS_Shape *s : lay.Loop()) rArea += s->Area();
  }

  std::vector<TBBMMFix> cpp;
  // The estimator takes minutes from the first fix: a difference of days times 1440, so hourly
  // fixes come out as 0, 60, 120 and so on.
  for (const BBFix &f : fixes) cpp.push_back({f.X, f.Y, (timeserie_test::at(f.Time.toLatin1().constData()) - timeserie_test::at("2021-01-01 06:00:00")) * 1440});
  // The extent is read from the part file that R was given, and origin and cell counts are rounded
  // as in the argument file.
  const TGIS_Extent ext = TBrownianBridges::DataExtent(run.bb.PartFiles()[0]);
  TBBMMGrid grid;
  grid.OrigoE = std::round(ext.XMin);
  grid.OrigoN = std::round(ext.YMin);
  grid.CellSize = 100;
  grid.DimE = int(std::nearbyint(ext.Width() / 100));
  grid.DimN = int(std::nearbyint(ext.Height() / 100));
  // The 10 is the sigma2 that the component writes to the argument file as "sig2" unless it is
  // changed.
  const double sigma1 = zkBBMM::Sigma1Estimate(cpp, 10);
  EXPECT_NEAR(run.bb.Sigma1, sigma1, sigma1 * 1e-3);
  const std::vector<double> ud = zkBBMM::Utilisation(cpp, sigma1, 10, grid);
  double sum = 0;
  for (double v : ud) sum += v;
  // Each cell holds its share of the whole use, so the shares add up to one; the 95 % threshold
  // below builds on that.
  EXPECT_NEAR(sum, 1.0, 1e-9);
  const double cppArea = zkBBMM::ContourArea(ud, grid, zkBBMM::VolumeThreshold(ud, 95));
  // Keeps two almost empty results from passing as agreement: the range must be larger than 1 km².
  EXPECT_GT(rArea, 1e6);
  EXPECT_NEAR(rArea, cppArea, cppArea * 0.01);
}

// The estimate is tried against values 5 % above and below it, and both must be less likely. This
// needs no known answer and would show a search that stopped short or ran into an end of its
// interval.
TEST(BrownianBridges, TheCppSigma1IsTheLikelihoodsMaximum) {
  std::vector<TBBMMFix> fixes;
  for (int i = 0; i < 41; ++i) fixes.push_back({100.0 * std::sin(i * 0.9) + i * 30, 80.0 * std::cos(i * 1.3), i * 60.0});
  const double s = zkBBMM::Sigma1Estimate(fixes, 10);
  const double best = zkBBMM::Sigma1LogLikelihood(fixes, s, 10);
  EXPECT_GT(best, zkBBMM::Sigma1LogLikelihood(fixes, s * 1.05, 10));
  EXPECT_GT(best, zkBBMM::Sigma1LogLikelihood(fixes, s / 1.05, 10));
}

// The 40 hours after the first fix leave it alone in part one. The reason the script gives for
// refusing it has to arrive in the log under that part's number, while part two still gives the
// home range.
TEST(BrownianBridges, RsReasonForNoResultReachesTheLog) {
  if (QStandardPaths::findExecutable(QStringLiteral("Rscript")).isEmpty()) GTEST_SKIP() << "Rscript is not installed";
  mirvalo::test::TempDir tmp;
  // The first part holds one position, which no bridge can be made of.
  BridgesRun run(tmp, QStringLiteral("Ren 10"), track({0, 40, 41, 42, 43}));
  EXPECT_TRUE(run.bb.Execute()) << run.log.Lines.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(run.logHas(QStringLiteral("  1/2: R avslutat utan att skapat några data")));
  EXPECT_TRUE(run.logHas(QStringLiteral("  1/2: För få positioner")));
  EXPECT_TRUE(run.logHas(QStringLiteral("  2/2: R avslutat på ett korrekt sätt")));
}

namespace {

// A program standing in for Rscript whose n-th call gives out<n>.txt of its working folder as the
// result, and no result when there is none.
QString fakeRscriptByCall(const mirvalo::test::TempDir &tmp) {
  // Each call is a new process, so the count is kept in a file: the first call finds none, counts
  // 0 + 1 and takes out1.txt. The final exit 0 matters when there is no such file, as the failed
  // test would otherwise become the exit code.
  return fakeRscript(tmp, "n=$(($(cat calls 2>/dev/null || echo 0) + 1))\necho $n > calls\n"
                          "[ -e out$n.txt ] && cp out$n.txt R_RIVO_OutData.txt\nexit 0\n");
}

// Sorted, so that the expected areas do not depend on the order in which the polygons were
// written.
std::vector<double> resultAreas(const QString &path) {
  TGIS_LayerSHP lay;
  lay.SetPath(path);
  lay.Open();
  std::vector<double> areas;
  for (TGIS_Shape *s : lay.Loop()) areas.push_back(s->Area());
  std::sort(areas.begin(), areas.end());
  return areas;
}

// A closed square ring and the blank line after it.
QByteArray square(int x0, int y0, int side) {
  return QString::asprintf("%d %d\n%d %d\n%d %d\n%d %d\n%d %d\n\n", x0, y0, x0, y0 + side, x0 + side, y0 + side,
                           x0 + side, y0, x0, y0)
      .toLatin1();
}

// The "Sig1=" line is needed: sigma1 is to be estimated by default, and a part without an estimate
// is dropped.
const QByteArray kResultHead = "Sig1=4.5\n\"Easting\" \"Northing\"\n";

}  // namespace

// Holes are worked out within each part before the parts are put together. A 200 m square inside
// another part's 1,000 m square stays a range of its own, 40,000 beside 1,000,000 m², while in the
// same part it is cut out and leaves 960,000 m². A ring given twice must not become its own hole,
// which would leave an area of zero, and the 20 m square with its 400 m² falls below the limit of
// 625 m².
TEST(BrownianBridges, OnlyRingsOfOnePartCutHolesInThatPart) {
  struct Case {
    const char *What;
    QByteArray Part1, Part2;
    std::vector<double> Areas;  // ascending
  };
  const Case cases[] = {
      {"a later part back inside the earlier range", square(0, 0, 1000), square(200, 200, 200), {200.0 * 200, 1e6}},
      {"nested rings of one part", square(0, 0, 1000) + square(200, 200, 200), square(5000, 5000, 100),
       {100.0 * 100, 1e6 - 200 * 200}},
      {"each part its own hole", square(0, 0, 1000) + square(200, 200, 200), square(100, 100, 800) + square(450, 450, 100),
       {800.0 * 800 - 100 * 100, 1e6 - 200 * 200}},
      // 50 m cells: nothing below a quarter cell (625 m²) stands as a range.
      {"a ring twice in one part is one range, no empty area", square(0, 0, 1000) + square(0, 0, 1000),
       square(5000, 5000, 100), {100.0 * 100, 1e6}},
      {"a ring below a quarter cell is left out", square(0, 0, 1000), square(5000, 5000, 100) + square(9000, 9000, 20),
       {100.0 * 100, 1e6}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.What);
    mirvalo::test::TempDir tmp;
    // 38 hours between the third and the fourth fix: two parts.
    BridgesRun run(tmp, QStringLiteral("Ren 11"), track({0, 1, 2, 40, 41, 42}));
    run.bb.Path2Exe = fakeRscriptByCall(tmp);
    writeText(QDir(run.bb.TempDir).filePath(QStringLiteral("out1.txt")), kResultHead + c.Part1);
    writeText(QDir(run.bb.TempDir).filePath(QStringLiteral("out2.txt")), kResultHead + c.Part2);
    ASSERT_TRUE(run.bb.Execute()) << run.log.Lines.join(QLatin1Char('\n')).toStdString();
    const std::vector<double> areas = resultAreas(run.bb.PathShpResult());
    ASSERT_EQ(areas.size(), c.Areas.size());
    for (size_t i = 0; i < areas.size(); ++i) EXPECT_DOUBLE_EQ(areas[i], c.Areas[i]) << i;
  }
}

// When sigma1 is to be estimated, rings without a readable "Sig1=" are refused, since nobody could
// tell which sigma1 they were drawn with. With a fixed sigma1 the line is not needed. Each case
// has a folder of its own, so the file looked for at the end cannot come from an earlier case.
TEST(BrownianBridges, APartWithoutAnEstimatedSigma1GivesNoHomeRange) {
  struct Case {
    const char *What;
    bool Auto;
    QByteArray Result;
    bool Ok;
  };
  const Case cases[] = {
      {"estimated", true, "Sig1=3.25\n\"Easting\" \"Northing\"\n" + square(0, 0, 100), true},
      {"to be estimated, not given", true, "\"Easting\" \"Northing\"\n" + square(0, 0, 100), false},
      {"to be estimated, not a number", true, "Sig1=NA\n\"Easting\" \"Northing\"\n" + square(0, 0, 100), false},
      {"fixed", false, "\"Easting\" \"Northing\"\n" + square(0, 0, 100), true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.What);
    mirvalo::test::TempDir tmp;
    BridgesRun run(tmp, QStringLiteral("Ren 13"), track({0, 1, 2}));
    run.bb.SigmaAuto = c.Auto;
    run.bb.Path2Exe = fakeRscriptByCall(tmp);
    writeText(QDir(run.bb.TempDir).filePath(QStringLiteral("out1.txt")), c.Result);
    EXPECT_EQ(run.bb.Execute(), c.Ok) << run.log.Lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(run.logHas(QStringLiteral("  1/1: Sigma1 kunde inte beräknas, delsteget ger inget resultat")), !c.Ok);
    EXPECT_EQ(QFile::exists(run.bb.ResultShpPath()), c.Ok);
    if (c.Ok && c.Auto) {
      EXPECT_DOUBLE_EQ(run.bb.Sigma1, 3.25);
    }
  }
}

// Two fixes are enough to draw a bridge but not to estimate sigma1, which needs three. The same
// track therefore fails in automatic mode and succeeds with a fixed sigma1.
TEST(BrownianBridges, RMakesNoHomeRangeOfTwoFixesWhenSigma1IsToBeEstimated) {
  if (QStandardPaths::findExecutable(QStringLiteral("Rscript")).isEmpty()) GTEST_SKIP() << "Rscript is not installed";
  const std::pair<bool, bool> cases[] = {{true, false}, {false, true}};  // automatic sigma1, home range
  for (const auto &[automatic, ok] : cases) {
    SCOPED_TRACE(automatic ? "automatic" : "fixed");
    mirvalo::test::TempDir tmp;
    BridgesRun run(tmp, QStringLiteral("Ren 14"), track({0, 1}));
    run.bb.SigmaAuto = automatic;
    run.bb.SetCellSize(200);
    EXPECT_EQ(run.bb.Execute(), ok) << run.log.Lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(run.logHas(QStringLiteral("  1/1: För få positioner för att beräkna sigma1 (minst tre)")), !ok);
    EXPECT_EQ(run.logHas(QStringLiteral("  1/1: R avslutat på ett korrekt sätt")), ok);
    EXPECT_EQ(QFile::exists(run.bb.ResultShpPath()), ok);
  }
}

// The name stands in quotes in R's input, so quotes, backslashes, line breaks and comment signs in
// it could end the field early or shift the columns. The check is made on the written file with
// Tokens and, where Rscript is installed, by R itself.
TEST(BrownianBridges, NoCharacterOfTheNameEndsItsFieldInRsInput) {
  const bool haveR = !QStandardPaths::findExecutable(QStringLiteral("Rscript")).isEmpty();
  const char *const names[] = {"Ren \"12\"", "Ren 12\\", "a\\\"b c", "x\" ; system(\"touch ran\") ; \"",
                               "rad\nbrytning\r", "Ren 'x' #y,z\t1"};
  for (const char *name : names) {
    SCOPED_TRACE(name);
    mirvalo::test::TempDir tmp;
    BridgesRun run(tmp, QStringLiteral("Ren 15"), track({0, 1, 2}));
    // Set after the layer was chosen, since choosing it gives Name the layer's name.
    run.bb.Name = QString::fromUtf8(name);
    ASSERT_EQ(run.bb.WriteInData(), 1);
    const QStringList data = lines(run.bb.PartFiles()[0]);
    // The header and three fixes: a line break in the name must not add a line.
    ASSERT_EQ(data.size(), 4);
    const QStringList t = TBrownianBridges::Tokens(data[1]);
    ASSERT_EQ(t.size(), 4) << data[1].toStdString();
    EXPECT_EQ(t[1], hoursAfter(0));
    EXPECT_EQ(t[2], QStringLiteral("500100.00000"));
    if (!haveR) continue;
    run.bb.SetCellSize(200);
    // R read every position and drew its rings (the name also names the result's file, which a
    // backslash cannot do: not R's part).
    run.bb.Execute();
    EXPECT_TRUE(run.logHas(QStringLiteral("  1/1: R avslutat på ett korrekt sätt")))
        << run.log.Lines.join(QLatin1Char('\n')).toStdString();
    // Two heading lines and a closed ring of at least four points make six lines or more.
    EXPECT_GT(lines(run.bb.PathOutData()).size(), 5);
    // The fourth name would leave this file behind if R ran its text as code.
    EXPECT_FALSE(QFile::exists(QDir(run.bb.TempDir).filePath(QStringLiteral("ran"))));
  }
}

// The points are stored under a name that carries the period, sigmas, level and cell size. A later
// run that ends without contours must neither empty nor replace the file of an earlier one.
TEST(BrownianBridges, ARunWithoutContoursLeavesTheEarlierRunsPointsAlone) {
  mirvalo::test::TempDir tmp;
  BridgesRun run(tmp, QStringLiteral("Ren 6"), track({0, 1, 2}));
  run.bb.Path2Exe = fakeRscript(tmp, "printf 'Sig1=4.5\\n\"E\" \"N\"\\n0 0\\n0 100\\n100 100\\n0 0\\n' > R_RIVO_OutData.txt\n");
  ASSERT_TRUE(run.bb.Execute());
  const QString earlier = run.bb.PathShpResultPoint();
  const auto count = [](const QString &path) {
    TGIS_LayerSHP lay;
    lay.SetPath(path);
    lay.Open();
    int n = 0;
    for ([[maybe_unused]] TGIS_Shape *s : lay.Loop()) ++n;
    return n;
  };
  ASSERT_EQ(count(earlier), 3);

  // Another period, and R gives its sigma1 but no contour.
  run.bb.Stop = timeserie_test::at(hoursAfter(1).toLatin1().constData());
  run.bb.Path2Exe = fakeRscript(tmp, "printf 'Sig1=4.5\\n' > R_RIVO_OutData.txt\n");
  EXPECT_FALSE(run.bb.Execute());
  EXPECT_TRUE(run.logHas(QStringLiteral("Resultatfilen från R innehåller inga data")));
  EXPECT_EQ(count(earlier), 3);
  EXPECT_NE(run.bb.PathShpResultPoint().toStdString(), earlier.toStdString());
}
