// The least-squares adjustment against textbook figures, its refusals, and the two-point
// similarity transformation with its report.
#include "editing/zkMKM.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// y = a + b·x through (1, 1), (2, 2), (3, 2).
void fillLine(TzkMKM &mkm) {
  // Fills three rows, each holding 1 for the intercept and x for the slope. Further rows are left
  // to the caller.
  const double xs[] = {1, 2, 3}, ys[] = {1, 2, 2};
  for (int i = 0; i < 3; ++i) {
    mkm.A[i] = {1, xs[i]};
    mkm.L[i] = ys[i];
  }
}

} // namespace

TEST(MKM, RoundsHalvesToEven) {
  // A tie goes to the even neighbour, so 2.5 gives 2 while 1.5 also gives 2. Values off the tie
  // round to the nearest: 2.4999 gives 2 and -2.6 gives -3.
  const std::pair<double, int> cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {2.4999, 2}, {-2.6, -3}};
  for (auto [d, r] : cases) EXPECT_EQ(zkRoundHalfEven(d), r) << d;
}

TEST(MKM, LineThroughThreePointsGivesTheOrdinaryLeastSquaresLine) {
  TzkMKM mkm(nullptr, 2, 3);
  fillLine(mkm);
  QStringList log;
  mkm.Log = &log;
  ASSERT_TRUE(mkm.Execute());
  // The means are x = 2 and y = 5/3, with Sxx = 2 and Sxy = 1. The slope is thus 1/2 and the
  // intercept 5/3 - 2 · 1/2 = 2/3.
  EXPECT_NEAR(mkm.X[0], 2.0 / 3, 1e-12);
  EXPECT_NEAR(mkm.X[1], 0.5, 1e-12);
  // Residuals V = A·X − L and their sum of squares.
  EXPECT_NEAR(mkm.V[0], 1.0 / 6, 1e-12);
  // At x = 2 the line gives 5/3 against the observed 2. The squares 1/36, 4/36 and 1/36 add up to
  // 1/6, and with one redundant observation S0 is the root of just that.
  EXPECT_NEAR(mkm.V[1], -1.0 / 3, 1e-12);
  EXPECT_NEAR(mkm.V[2], 1.0 / 6, 1e-12);
  EXPECT_NEAR(mkm.SSE, 1.0 / 6, 1e-12);
  EXPECT_NEAR(mkm.S0, std::sqrt(1.0 / 6), 1e-12);
  // Textbook standard errors: intercept √(s²(1/n + x̄²/Sxx)), slope √(s²/Sxx).
  EXPECT_NEAR(mkm.SX[0], std::sqrt(7.0 / 18), 1e-12);
  EXPECT_NEAR(mkm.SX[1], std::sqrt(1.0 / 12), 1e-12);
  // The observations vary by 2/3 in squares about their mean, so R2 is 1 - (1/6)/(2/3) = 0.75.
  // Adjusted for 2 degrees of freedom against 1 it is 1 - 0.25 · 2 = 0.5.
  EXPECT_NEAR(mkm.R2, 0.75, 1e-12);
  EXPECT_NEAR(mkm.R2Adj, 0.5, 1e-12);
  // T is Qxx = (AᵀA)⁻¹, in both triangles.
  EXPECT_NEAR(mkm.T[0][0], 14.0 / 6, 1e-12);
  EXPECT_NEAR(mkm.T[0][1], -1, 1e-12);
  EXPECT_NEAR(mkm.T[1][0], -1, 1e-12);
  EXPECT_NEAR(mkm.T[1][1], 0.5, 1e-12);
  // Test ratio √(P / r)·|V| with the redundancy numbers 1/6, 2/3, 1/6.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(mkm.SV[i], std::sqrt(1.0 / 6), 1e-12) << i;
  // One run adds one entry, whose lines are parted by CR LF inside the string.
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].contains("\r\n# unknowns: 2  # observations: 3\r\n"));
}

TEST(MKM, WeightsCountAsRepeatedObservations) {
  // Weight 2 on one observation gives the fit of that observation entered twice.
  TzkMKM weighted(nullptr, 2, 3), repeated(nullptr, 2, 4);
  fillLine(weighted);
  // The other weights keep the 1 that Alloc gives them.
  weighted.P[2] = 2;
  fillLine(repeated);
  repeated.A[3] = repeated.A[2];
  repeated.L[3] = repeated.L[2];
  ASSERT_TRUE(weighted.Execute());
  ASSERT_TRUE(repeated.Execute());
  // The estimates and the weighted sum of squares must agree. The redundancy does not: it is 1
  // with three observations and 2 with four.
  for (int i = 0; i < 2; ++i) EXPECT_NEAR(weighted.X[i], repeated.X[i], 1e-12);
  EXPECT_NEAR(weighted.SSE, repeated.SSE, 1e-12);
}

TEST(MKM, RefusedAdjustmentsLeaveTheResultsAndTheLogAlone) {
  struct Case {
    const char *name;
    int n, m;
    Tpc2DArray a;
  };
  // With N = M nothing is left to estimate the error from. A column of zeros, or two equal
  // columns, makes AᵀA singular; for the equal columns each element is 14 and the determinant 0.
  const Case cases[] = {
      {"no redundancy (N = M)", 2, 2, {{1, 1}, {1, 2}}},
      {"an unknown without coefficients", 2, 3, {{1, 0}, {1, 0}, {1, 0}}},
      {"two equal columns", 2, 3, {{1, 1}, {2, 2}, {3, 3}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TzkMKM mkm(nullptr, c.n, c.m);
    mkm.A = c.a;
    for (int i = 0; i < c.m; ++i) mkm.L[i] = i + 1;
    // The values 7, 8, 9 and 3 are neither zero nor likely results, so both a reset and a
    // half-finished calculation would show.
    mkm.X.assign(size_t(c.n), 7);
    mkm.V.assign(size_t(c.m), 8);
    mkm.SV.assign(size_t(c.m), 9);
    mkm.S0 = 3;
    QStringList log;
    mkm.Log = &log;
    EXPECT_FALSE(mkm.Execute());
    EXPECT_EQ(mkm.X, Tpc1DArray(size_t(c.n), 7));
    EXPECT_EQ(mkm.V, Tpc1DArray(size_t(c.m), 8));
    EXPECT_EQ(mkm.SV, Tpc1DArray(size_t(c.m), 9));
    EXPECT_EQ(mkm.S0, 3);
    EXPECT_TRUE(log.isEmpty());
  }
}

TEST(MKM, EqualObservationsGiveR2WithoutDividingByZero) {
  struct Case {
    const char *name;
    Tpc2DArray a;
    double r2;
  };
  // L = 5, 5, 5: a line with an intercept fits them exactly, one through the origin cannot.
  const Case cases[] = {
      {"fitted exactly", {{1, 1}, {1, 2}, {1, 3}}, 1},
      {"not fitted", {{1, 0.5}, {2, 1}, {3, 7}}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TzkMKM mkm(nullptr, 2, 3);
    mkm.A = c.a;
    mkm.L = {5, 5, 5};
    ASSERT_TRUE(mkm.Execute());
    EXPECT_EQ(mkm.R2, c.r2);
    EXPECT_EQ(mkm.R2Adj, c.r2);
    EXPECT_TRUE(std::isfinite(mkm.S0));
    for (double sx : mkm.SX) EXPECT_TRUE(std::isfinite(sx));
  }
}

TEST(MKM, AllocResizesAndResets) {
  TzkMKM mkm(nullptr, 2, 3);
  fillLine(mkm);
  ASSERT_TRUE(mkm.Execute());
  // Both sizes change: A becomes five rows of three and T three by three. The weights return to 1,
  // because zeros would take the observations out of the fit.
  mkm.Alloc(3, 5);
  EXPECT_EQ(mkm.N, 3);
  EXPECT_EQ(mkm.M, 5);
  EXPECT_EQ(mkm.A, Tpc2DArray(5, Tpc1DArray(3, 0)));
  EXPECT_EQ(mkm.T, Tpc2DArray(3, Tpc1DArray(3, 0)));
  EXPECT_EQ(mkm.P, Tpc1DArray(5, 1));
  EXPECT_EQ(mkm.X, Tpc1DArray(3, 0));
  EXPECT_EQ(mkm.SV, Tpc1DArray(5, 0));
  EXPECT_EQ(mkm.S0, 0);
  EXPECT_EQ(mkm.R2, 0);
}

TEST(Transform, TwoControlPointsFitExactlyBothWays) {
  struct Case {
    const char *name;
    QPoint img1, scr1, img2, scr2;
    double a, b, x0, y0;
  };
  // The expected figures follow screen x = X0 + a·x - b·y and screen y = Y0 + b·x + a·y. For
  // "turned and shifted", image point (14, 12) gives 28 + 14 - 12 = 30 and 34 + 14 + 12 = 60.
  const Case cases[] = {
      {"scale 2", {0, 0}, {100, 50}, {9, 0}, {118, 50}, 2, 0, 100, 50},
      // A horizontal image vector shown straight down: a quarter turn.
      {"quarter turn", {0, 0}, {100, 50}, {10, 0}, {100, 80}, 0, 3, 100, 50},
      {"half turn", {0, 0}, {100, 50}, {10, 0}, {80, 50}, -2, 0, 100, 50},
      {"turned and shifted", {4, 2}, {30, 40}, {14, 12}, {30, 60}, 1, 1, 28, 34},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TzkTransform t;
    ASSERT_TRUE(t.Transform(c.img1, c.scr1, c.img2, c.scr2));
    EXPECT_NEAR(t.FdA, c.a, 1e-9);
    EXPECT_NEAR(t.FdB, c.b, 1e-9);
    EXPECT_NEAR(t.FdX0, c.x0, 1e-9);
    EXPECT_NEAR(t.FdY0, c.y0, 1e-9);
    // Each control point must come back as the same whole pixel in both directions, although the
    // calculation is in floating point.
    for (auto [img, scr] : {std::pair{c.img1, c.scr1}, std::pair{c.img2, c.scr2}}) {
      QPoint s, i;
      t.Image2Screen(img.x(), img.y(), s);
      EXPECT_EQ(s, scr);
      t.Screen2Image(scr.x(), scr.y(), i);
      EXPECT_EQ(i, img);
    }
    for (double v : t.V) EXPECT_NEAR(v, 0, 1e-9);
  }
}

TEST(Transform, OneControlPointTwiceKeepsThePreviousFit) {
  TzkTransform t;
  ASSERT_TRUE(t.Transform({0, 0}, {100, 50}, {9, 0}, {118, 50}));
  // Equal image points define neither scale nor turn, whatever the screen points are.
  EXPECT_FALSE(t.Transform({5, 5}, {10, 10}, {5, 5}, {40, 40}));
  EXPECT_NEAR(t.FdA, 2, 1e-9);
  EXPECT_NEAR(t.FdX0, 100, 1e-9);
}

TEST(Transform, ReportOfAFit) {
  mirvalo::test::ScopedLocale swedish(QLocale(QLocale::Swedish, QLocale::Sweden));
  TzkTransform t;
  ASSERT_TRUE(t.Transform({0, 0}, {100, 50}, {9, 0}, {118, 50}));
  const QStringList lines = t.ShowString().split('\r');
  // In order: the heading "A:" and its 8 rows, then three pairs ending in the counts, the S0 line
  // and "L + V:", then 8 observations, a pair ending in "X:" and the 4 unknowns. That makes 29 and
  // fixes the indexes used below.
  ASSERT_EQ(lines.size(), 1 + 8 + 2 + 2 + 2 + 8 + 2 + 4);
  EXPECT_EQ(lines[0], "A:");
  EXPECT_EQ(lines[1], "       1,000       0,000       0,000       0,000");
  // The columns are X0, Y0, a and b, so the row for the second point's screen y reads 0, 1, y = 0
  // and x = 9.
  EXPECT_EQ(lines[4], "       0,000       1,000       0,000       9,000");
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(lines[i].size(), 4 * 12) << i;
  EXPECT_EQ(lines[10], "# unknowns: 4  # observations: 8");
  EXPECT_EQ(lines[12], "S0: 0,00000  R2: 1,00000  R2(adj): 1,00000");
  EXPECT_EQ(lines[14], "L + V:");
  // An exact fit leaves residuals of either sign at the last bit.
  EXPECT_EQ(QString(lines[15]).replace(" - ", " + "), QString("%1 + %2 = %3 TestKvot: 0,00000")
                           .arg("100,000000", 24)
                           .arg("0,00000", 8)
                           .arg("100,00000", 24));
  for (int i = 15; i < 23; ++i) {
    EXPECT_TRUE(lines[i].contains(" 0,00000 = ")) << lines[i].toStdString();
    EXPECT_TRUE(lines[i].endsWith("TestKvot: 0,00000")) << lines[i].toStdString();
  }
  EXPECT_EQ(lines[24], "X:");
  EXPECT_EQ(lines[25], QString("%1").arg("100,00000", 24));
  EXPECT_EQ(lines[27], QString("%1").arg("2,00000", 24));
  // The program's language sets the decimal mark, not the system's locale.
  mirvalo::test::ScopedLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_TRUE(t.ShowString().contains("S0: 0,00000  R2: 1,00000"));
}
