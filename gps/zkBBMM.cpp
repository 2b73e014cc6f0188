/*
 * Turns a track of timed positions into a density on a grid and measures the area of its contours.
 * Sigma1Estimate maximises Sigma1LogLikelihood; Utilisation spreads the time of each gap over the
 * cells; VolumeThreshold picks the density for a volume level, and ContourArea measures what lies
 * inside it. The functions keep no state between calls, so the caller must pass ContourArea the
 * same grid that Utilisation filled.
 */
#include "gps/zkBBMM.h"

#include "platform/Exception.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace zkBBMM {

// The first term is the uncertainty of the movement, zero at both fixes and largest midway; the
// second is the position error of the two fixes. With T = 60, Alpha = 0.5, Sigma1 = 2 and Sigma2 =
// 10 it gives 60 + 50 = 110.
double BridgeVariance(double T, double Alpha, double Sigma1, double Sigma2) {
  return T * Alpha * (1 - Alpha) * Sigma1 * Sigma1 + ((1 - Alpha) * (1 - Alpha) + Alpha * Alpha) * Sigma2 * Sigma2;
}

double Sigma1LogLikelihood(const std::vector<TBBMMFix> &Fixes, double Sigma1, double Sigma2) {
  double sum = 0;
  // Steps by two, so a predicted fix never serves as a neighbour: five fixes give the triples
  // 0-1-2 and 2-3-4. With an even number the last fix is not used.
  for (size_t i = 1; i + 1 < Fixes.size(); i += 2) {
    const TBBMMFix &a = Fixes[i - 1], &z = Fixes[i], &b = Fixes[i + 1];
    const double T = b.Minutes - a.Minutes;
    // Strictly increasing times keep T above zero and alpha between 0 and 1.
    const double alpha = (z.Minutes - a.Minutes) / T;
    const double mx = a.X + alpha * (b.X - a.X), my = a.Y + alpha * (b.Y - a.Y);
    const double s2 = BridgeVariance(T, alpha, Sigma1, Sigma2);
    // The logarithm of a two-dimensional normal density with the same variance on both axes.
    sum += -std::log(2 * std::numbers::pi * s2) - ((z.X - mx) * (z.X - mx) + (z.Y - my) * (z.Y - my)) / (2 * s2);
  }
  return sum;
}

double Sigma1Estimate(const std::vector<TBBMMFix> &Fixes, double Sigma2) {
  if (Fixes.size() < 3) throw Exception(QStringLiteral("Sigma1 kräver minst tre positioner"));
  // Golden-section search on log(sigma1), as R's optimize brackets it.
  const auto f = [&](double u) { return Sigma1LogLikelihood(Fixes, std::exp(u), Sigma2); };
  // With this ratio one inner point of the old bracket is also an inner point of the new one, so a
  // round costs one new likelihood. About 54 rounds shrink the bracket from 16.1 to 1e-10. The
  // search relies on a single peak.
  const double g = (std::sqrt(5.0) - 1) / 2;
  double lo = std::log(1e-3), hi = std::log(1e4);
  double c = hi - g * (hi - lo), d = lo + g * (hi - lo);
  double fc = f(c), fd = f(d);
  while (hi - lo > 1e-10) {
    if (fc > fd) {
      hi = d;
      d = c;
      fd = fc;
      c = hi - g * (hi - lo);
      fc = f(c);
    } else {
      lo = c;
      c = d;
      fc = fd;
      d = lo + g * (hi - lo);
      fd = f(d);
    }
  }
  return std::exp((lo + hi) / 2);
}

std::vector<double> Utilisation(const std::vector<TBBMMFix> &Fixes, double Sigma1, double Sigma2,
                                const TBBMMGrid &Grid) {
  const int nx = Grid.DimE, ny = Grid.DimN;
  const double cell = Grid.CellSize;
  std::vector<double> ud(size_t(std::max(0, nx)) * size_t(std::max(0, ny)), 0.0);
  if (Fixes.size() < 2 || nx < 1 || ny < 1 || cell <= 0) return ud;
  std::vector<double> wx, wy;
  for (size_t s = 0; s + 1 < Fixes.size(); ++s) {
    const TBBMMFix &a = Fixes[s], &b = Fixes[s + 1];
    const double T = b.Minutes - a.Minutes, dx = b.X - a.X, dy = b.Y - a.Y;
    // Steps are at most half a cell long, and at least ten: a 400 m move over 50 m cells takes 16
    // steps, a 100 m move takes 10 instead of 4.
    const int steps = std::max(10, int(std::ceil(2 * std::hypot(dx, dy) / cell)));
    const double w = T / steps;
    for (int k = 1; k <= steps; ++k) {
      // The middle of the step; with ten steps alpha runs from 0.05 to 0.95.
      const double alpha = (k - 0.5) / steps;
      const double mx = a.X + alpha * dx, my = a.Y + alpha * dy;
      const double s2 = BridgeVariance(T, alpha, Sigma1, Sigma2);
      const double r = 4 * std::sqrt(s2), r2 = r * r;
      // Indices from 0: the cells whose centres lie within r of the mean, per axis.
      const int i1 = std::max(0, int(std::ceil((mx - r - Grid.OrigoE) / cell - 0.5)));
      // With origin 0, cell 50, mean 100 and r = 60 the reach is 40 to 160, which gives indices 1
      // and 2 with centres 75 and 125.
      const int i2 = std::min(nx - 1, int(std::floor((mx + r - Grid.OrigoE) / cell - 0.5)));
      const int j1 = std::max(0, int(std::ceil((my - r - Grid.OrigoN) / cell - 0.5)));
      const int j2 = std::min(ny - 1, int(std::floor((my + r - Grid.OrigoN) / cell - 0.5)));
      double sum = 0;
      if (i1 <= i2 && j1 <= j2) {
        wx.assign(size_t(i2 - i1 + 1), 0);
        wy.assign(size_t(j2 - j1 + 1), 0);
        for (int i = i1; i <= i2; ++i) wx[size_t(i - i1)] = (Grid.CentreE(i) - mx) * (Grid.CentreE(i) - mx);
        for (int j = j1; j <= j2; ++j) wy[size_t(j - j1)] = (Grid.CentreN(j) - my) * (Grid.CentreN(j) - my);
        for (double ey : wy)
          for (double ex : wx)
            if (ex + ey <= r2) sum += std::exp(-(ex + ey) / (2 * s2));
      }
      if (sum > 0) {
        // Scaled by the sum over the cells reached, so the step adds its w minutes in full even
        // where the grid's edge cuts the bell.
        const double f = w / sum;
        for (int j = j1; j <= j2; ++j) {
          const double ey = wy[size_t(j - j1)];
          double *row = ud.data() + size_t(j) * size_t(nx);
          for (int i = i1; i <= i2; ++i) {
            const double ex = wx[size_t(i - i1)];
            if (ex + ey <= r2) row[i] += f * std::exp(-(ex + ey) / (2 * s2));
          }
        }
      } else {
        // No centre is within reach, because the bell is narrow compared with the cell or lies off
        // the grid. The time goes to the cell holding the mean, or the nearest edge cell, so none
        // is lost.
        const int i = std::clamp(int(std::floor((mx - Grid.OrigoE) / cell)), 0, nx - 1);
        const int j = std::clamp(int(std::floor((my - Grid.OrigoN) / cell)), 0, ny - 1);
        ud[size_t(i) + size_t(j) * size_t(nx)] += w;
      }
    }
  }
  // From minutes to shares of the whole track, which makes the grid sum to 1.
  const double total = Fixes.back().Minutes - Fixes.front().Minutes;
  for (double &v : ud) v /= total;
  return ud;
}

double VolumeThreshold(const std::vector<double> &UD, int Level) {
  if (UD.empty()) return 0;
  std::vector<double> v(UD);
  std::sort(v.begin(), v.end(), std::greater<>());
  double total = 0;
  for (double x : v) total += x;
  // For densities 0.5, 0.3, 0.15 and 0.05 and Level 90 the running sum passes 0.9 at the third, so
  // the threshold is 0.15.
  const double goal = Level / 100.0 * total;
  double cum = 0;
  double thr = v.back();
  for (double x : v) {
    cum += x;
    if (cum >= goal) {
      thr = x;
      break;
    }
  }
  // At a threshold of 0 the empty cells would count as inside. Half the smallest positive density
  // separates them; a grid of zeros still gives 0.
  if (thr <= 0) {
    double smallest = 0;
    for (double x : v)
      if (x > 0) smallest = x;
    thr = smallest / 2;
  }
  return thr;
}

double ContourArea(const std::vector<double> &UD, const TBBMMGrid &Grid, double Threshold) {
  // Marching squares between cell centres: in every square the polygon of its corners at or
  // above the threshold and the crossings on its edges.
  const int nx = Grid.DimE, ny = Grid.DimN;
  const double cell = Grid.CellSize;
  double area = 0;
  for (int j = 0; j + 1 < ny; ++j)
    for (int i = 0; i + 1 < nx; ++i) {
      // Corners in order round the square, so the points collected below form a closed outline.
      const int ci[4] = {i, i + 1, i + 1, i}, cj[4] = {j, j, j + 1, j + 1};
      double z[4];
      bool any = false;
      for (int k = 0; k < 4; ++k) {
        z[k] = UD[size_t(ci[k]) + size_t(cj[k]) * size_t(nx)];
        any = any || z[k] >= Threshold;
      }
      if (!any) continue;
      double px[8], py[8];
      int n = 0;
      for (int k = 0; k < 4; ++k) {
        const int m = (k + 1) % 4;
        // Measured from the first cell's centre; the grid's origin would not change an area.
        const double x0 = ci[k] * cell, y0 = cj[k] * cell, x1 = ci[m] * cell, y1 = cj[m] * cell;
        if (z[k] >= Threshold) {
          px[n] = x0;
          py[n++] = y0;
        }
        if ((z[k] >= Threshold) != (z[m] >= Threshold)) {
          // One end is at or above the threshold and the other below, so the divisor is not zero.
          // Values 2 and 6 with threshold 3 cross at t = 0.25.
          const double t = (Threshold - z[k]) / (z[m] - z[k]);
          px[n] = x0 + t * (x1 - x0);
          py[n++] = y0 + t * (y1 - y0);
        }
      }
      // The shoelace sum, twice the polygon's area. When two opposite corners are inside, the
      // points form one six-sided polygon joining them.
      double twice = 0;
      for (int k = 0; k < n; ++k) twice += px[k] * py[(k + 1) % n] - px[(k + 1) % n] * py[k];
      area += std::abs(twice) / 2;
    }
  return area;
}

}  // namespace zkBBMM
