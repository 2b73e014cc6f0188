#pragma once
// The Brownian-bridge movement model as the installed R script computes it (gps/RBP_rivo.R): the
// maximum-likelihood sigma1, the utilisation distribution on a grid and the area inside a volume
// contour. The program's home ranges come from R; this copy checks R's answers and measures it.
#include <vector>

struct TBBMMFix {
  double X = 0, Y = 0;
  double Minutes = 0;  // since any fixed moment; strictly increasing along the track
};

// Cells of CellSize metres from the south-west corner (OrigoE, OrigoN), DimE columns by DimN rows.
struct TBBMMGrid {
  double OrigoE = 0, OrigoN = 0, CellSize = 50;
  int DimE = 0, DimN = 0;
  double CentreE(int i) const { return OrigoE + (i + 0.5) * CellSize; }
  double CentreN(int j) const { return OrigoN + (j + 0.5) * CellSize; }
};

namespace zkBBMM {

// The variance of the bridge at fraction Alpha of a gap of T minutes.
double BridgeVariance(double T, double Alpha, double Sigma1, double Sigma2);
// The log-likelihood of Sigma1: every other fix predicted by the bridge of its two neighbours.
double Sigma1LogLikelihood(const std::vector<TBBMMFix> &Fixes, double Sigma1, double Sigma2);
// The Sigma1 of the largest likelihood between 0.001 and 10,000; the track needs three fixes.
double Sigma1Estimate(const std::vector<TBBMMFix> &Fixes, double Sigma2);
// The utilisation distribution, column index fastest (value of column i, row j at i + j * DimE),
// summing to 1 over the grid.
std::vector<double> Utilisation(const std::vector<TBBMMFix> &Fixes, double Sigma1, double Sigma2,
                                const TBBMMGrid &Grid);
// The density whose upper set holds Level percent of the volume.
double VolumeThreshold(const std::vector<double> &UD, int Level);
// The area in square metres inside the contour at Threshold, with the edges interpolated between
// cell centres as the contour lines are.
double ContourArea(const std::vector<double> &UD, const TBBMMGrid &Grid, double Threshold);

}  // namespace zkBBMM
