#pragma once
// A small weighted least-squares adjustment by observation equations, and the four-parameter
// similarity transformation from image pixels to screen pixels that it fits through two control
// points (the image georeferencing window places, stretches and turns its picture with it).
//
// TzkMKM: fill A (M rows of N coefficients), L and, for unequal weights, P; Execute solves the
// normal equations through a Cholesky factor and gives X, the residuals V = A·X − L, the a
// posteriori standard deviation S0, R2 and its adjusted form, the standard errors SX and a test
// ratio per observation SV (not divided by S0; −1 without redundancy), and T becomes the cofactor
// matrix Qxx. A failed Execute (no redundancy, a singular system) returns false and changes
// nothing but T.
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <vector>

using Tpc1DArray = std::vector<double>;
using Tpc2DArray = std::vector<Tpc1DArray>;

// Rounds to the nearest integer, a half to the even neighbour.
int zkRoundHalfEven(double d);

class TzkMKM : public QObject {
  Q_OBJECT
public:
  TzkMKM(QObject *Owner, int iCountUnKnown, int iCountObs);
  ~TzkMKM() override;

  // Sizes every array for N unknowns and M observations and resets them: weights 1, all else 0.
  void Alloc(int iCountUnKnown, int iCountObs);
  virtual bool Execute();
  // The report of the last successful Execute, lines separated by a carriage return, numbers in
  // the user's decimal separator.
  QString ShowString() const;

  int N = 0;
  int M = 0;
  Tpc2DArray A;
  Tpc1DArray XN;
  Tpc1DArray X;
  Tpc1DArray P;
  Tpc1DArray L;
  Tpc1DArray V;
  Tpc1DArray SX;
  Tpc1DArray SV;
  double SSE = 0;
  double S0 = 0;
  double R2 = 0;
  double R2Adj = 0;
  Tpc2DArray T;
  // When set (not owned), each successful Execute appends its report, line breaks as CR LF.
  QStringList *Log = nullptr;
};

// Image pixel (x, y) to screen pixel: X = X0 + A·x − B·y, Y = Y0 + B·x + A·y (both axes right
// and down). Fitted from two control points, each pair of equations entered twice so that the
// system is redundant; two distinct points then fit exactly.
class TzkTransform : public TzkMKM {
  Q_OBJECT
public:
  explicit TzkTransform(QObject *Owner = nullptr) : TzkMKM(Owner, 4, 8) {}

  // Fits the transformation that takes P1Img to P1Scr and P2Img to P2Scr; false when the points
  // coincide (the previous transformation is kept then).
  bool Transform(const QPoint &P1Img, const QPoint &P1Scr, const QPoint &P2Img, const QPoint &P2Scr);
  bool Execute() override;
  void Image2Screen(double XI, double YI, QPoint &pntScr) const;
  void Screen2Image(double XS, double YS, QPoint &pntImg) const;

  double FdX0 = 0;
  double FdY0 = 0;
  double FdA = 0;
  double FdB = 0;
};
