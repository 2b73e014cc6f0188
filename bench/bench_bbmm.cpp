// Brownian-bridge home range of one reindeer over a year of hourly fixes (8,760) on a 500 × 500
// grid: the program's R script run by Rscript, against the C++ copy of the same estimator
// (sigma1 by maximum likelihood, the utilisation distribution, the 95 % contour's area). Prints
// both times, both sigma1 values, the C++ area and the ratio R / C++. Without Rscript only the C++
// time is printed and the bench says so.
#include "bench_program.h"

#include "gps/zkBBMM.h"
#include "gps/zkBrownianBridges.h"
#include "platform/Processes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int kFixes = 8760;
constexpr int kGrid = 500;

// An unopened file and a short write both give false, so main can stop before it starts R. QFile's
// destructor flushes and closes the file on return.
bool writeFile(const QString &path, const QByteArray &data) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

}  // namespace

int main(int argc, char **argv) {
  TBenchProgram program(argc, argv);

  // A walk that keeps to a 20 km square, drawn back towards its middle.
  std::mt19937 rng(7);
  std::normal_distribution<double> step(0, 150);
  std::vector<TBBMMFix> fixes;
  double x = 510000, y = 7010000;
  for (int i = 0; i < kFixes; ++i) {
    // The third value is minutes from the start: fix 24 has 1440, one day.
    fixes.push_back({x, y, i * 60.0});
    // Each step is pulled back by 1 % of the distance to the middle: at x = 515000 that is 50 m
    // westwards. The clamp then holds the fix within 10 km of the middle on this axis.
    x = std::clamp(x + step(rng) + (510000 - x) * 0.01, 500000.0, 520000.0);
    y = std::clamp(y + step(rng) + (7010000 - y) * 0.01, 7000000.0, 7020000.0);
  }
  double xmin = 1e300, ymin = 1e300, xmax = -1e300, ymax = -1e300;
  for (const TBBMMFix &f : fixes) {
    xmin = std::min(xmin, f.X), xmax = std::max(xmax, f.X);
    ymin = std::min(ymin, f.Y), ymax = std::max(ymax, f.Y);
  }
  TBBMMGrid grid;
  grid.OrigoE = std::floor(xmin - 1000);
  grid.OrigoN = std::floor(ymin - 1000);
  // One cell size serves both axes, so the wider span decides, with the 1000 m margin on each
  // side. Rounding up keeps the grid from falling short: a span of 19,300 m gives 21,300 / 500 =
  // 42.6, so 43 m cells covering 21,500 m.
  grid.CellSize = std::ceil(std::max(xmax - xmin + 2000, ymax - ymin + 2000) / kGrid);
  grid.DimE = grid.DimN = kGrid;

  QElapsedTimer timer;
  timer.start();
  // Each step feeds the next: sigma1 shapes the distribution, and the distribution gives the
  // threshold its contour is cut at. The 10 and the 95 must stay equal to sig2 and UDContourLevel
  // in R's argument file, or the two sides compute different things.
  const double sigma1 = zkBBMM::Sigma1Estimate(fixes, 10);
  const std::vector<double> ud = zkBBMM::Utilisation(fixes, sigma1, 10, grid);
  const double area = zkBBMM::ContourArea(ud, grid, zkBBMM::VolumeThreshold(ud, 95));
  const double cppSeconds = double(timer.nsecsElapsed()) / 1e9;
  std::printf("C++:     %8.3f s  sigma1 %.4f  area %.1f ha\n", cppSeconds, sigma1, area / 10000);

  const QString rscript = QStandardPaths::findExecutable(QStringLiteral("Rscript"));
  if (rscript.isEmpty()) {
    std::printf("Rscript is not installed: no R time and no ratio\n");
    return 0;
  }
  QTemporaryDir dir;
  const QDir d(dir.path());
  QByteArray in = "\"NAMN\" \"TIMESTAMP\" \"Easting\" \"Northing\"\n";
  // UTC has no daylight saving, so the hourly stamps neither skip nor repeat an hour.
  const QDateTime t0(QDate(2021, 1, 1), QTime(0, 0), Qt::UTC);
  for (const TBBMMFix &f : fixes)
    in += QStringLiteral("\"Ren 1\" \"%1\" %2 %3\n")
              .arg(t0.addSecs(qint64(f.Minutes * 60)).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                   QString::asprintf("%.5f", f.X), QString::asprintf("%.5f", f.Y))
              .toUtf8();
  // The first call fills %1 to %4 together, and the later ones take the lowest marker left. That
  // is why %5 stands twice: one kGrid fills both dimensions. The origin and cell size are whole
  // metres already, so printing them loses nothing.
  const QString arg = QStringLiteral(
                          "sig1\t4.500\nsig2\t10.000\ncalculateSig1\t1\ndataFilename\t%1\nresultFilename\t%2\n"
                          "gridOrigoE\t%3\ngridOrigoN\t%4\ngridDimE\t%5\ngridDimN\t%5\ngridCellSize\t%6\nUDContourLevel\t95\n")
                          .arg(d.filePath(QStringLiteral("R_RIVO_InData.txt")), d.filePath(QStringLiteral("R_RIVO_OutData.txt")),
                               QString::asprintf("%.0f", grid.OrigoE), QString::asprintf("%.0f", grid.OrigoN))
                          .arg(kGrid)
                          .arg(QString::asprintf("%.1f", grid.CellSize));
  const QString script = d.filePath(QStringLiteral("RBP_rivo.R"));
  if (!writeFile(d.filePath(QStringLiteral("R_RIVO_InData.txt")), in) ||
      !writeFile(d.filePath(QStringLiteral("R_RIVO_Arg.txt")), arg.toUtf8()) ||
      !writeFile(script, TBrownianBridges::ScriptText().toUtf8())) {
    std::printf("cannot write the exchange files\n");
    return 1;
  }
  TProcessOptions options;
  options.WorkingFolder = dir.path();
  timer.restart();
  // This time includes starting Rscript and its reading and writing of files, while the C++ time
  // covers only the calculation in memory.
  const TProcessResult r = RunProcess(rscript, {QStringLiteral("--vanilla"), script}, -1, options);
  const double rSeconds = double(timer.nsecsElapsed()) / 1e9;
  QFile out(d.filePath(QStringLiteral("R_RIVO_OutData.txt")));
  // A run that ends well but leaves no result file also counts as failed.
  if (!r.Succeeded() || !out.open(QIODevice::ReadOnly)) {
    std::printf("R failed: %s\n", r.StdErr.constData());
    return 1;
  }
  // Only the first line of R's result is shown, as text. Nothing compares it with the C++ sigma1,
  // so a difference must be spotted by eye.
  const QString first = QString::fromUtf8(out.readLine()).trimmed();
  std::printf("R:       %8.3f s  %s\n", rSeconds, first.toUtf8().constData());
  std::printf("ratio R / C++: %.2f\n", rSeconds / cppSeconds);
  return 0;
}
