#include "editing/zkMKM.h"

#include "editing/zkFormatFloat.h"

#include <QLocale>

#include <cfenv>
#include <climits>
#include <cmath>

int zkRoundHalfEven(double d) {
  if (!std::isfinite(d)) return 0;
  // nearbyint follows the rounding mode, which is to nearest, ties to even, unless changed.
  const int mode = std::fegetround();
  if (mode != FE_TONEAREST) std::fesetround(FE_TONEAREST);
  const double r = std::nearbyint(d);
  if (mode != FE_TONEAREST) std::fesetround(mode);
  if (r >= double(INT_MAX)) return INT_MAX;
  if (r <= double(INT_MIN)) return INT_MIN;
  return int(r);
}

namespace {

// printf formatting with the decimal mark of numbers shown to the user.
QString fmt(const char *format, double d) {
  QString s = QString::asprintf(format, d);
  const QString point = zkShownDecimalPoint();
  if (point != QLatin1String(".")) s.replace(QLatin1Char('.'), point);
  return s;
}

} // namespace

TzkMKM::TzkMKM(QObject *Owner, int iCountUnKnown, int iCountObs) : QObject(Owner) {
  Alloc(iCountUnKnown, iCountObs);
}

TzkMKM::~TzkMKM() = default;

void TzkMKM::Alloc(int iCountUnKnown, int iCountObs) {
  N = std::max(0, iCountUnKnown);
  M = std::max(0, iCountObs);
  const auto n = size_t(N), m = size_t(M);
  X.assign(n, 0);
  XN.assign(n, 0);
  SX.assign(n, 0);
  P.assign(m, 1);
  L.assign(m, 0);
  V.assign(m, 0);
  SV.assign(m, 0);
  A.assign(m, Tpc1DArray(n, 0));
  T.assign(n, Tpc1DArray(n, 0));
  SSE = S0 = R2 = R2Adj = 0;
}

bool TzkMKM::Execute() {
  // 1. Without redundancy there is nothing to adjust.
  if (N >= M) return false;
  // 2. Normal matrix, upper triangle.
  for (int i = 0; i < N; ++i)
    for (int j = i; j < N; ++j) {
      double s = 0;
      for (int k = 0; k < M; ++k) s += A[k][j] * P[k] * A[k][i];
      T[i][j] = s;
    }
  // 3.
  for (int i = 0; i < N; ++i)
    if (!(T[i][i] > 0)) return false;
  // 4. Cholesky factor R (upper), Rᵀ·R = Aᵀ·P·A.
  for (int i = 0; i < N; ++i) {
    double d = T[i][i];
    for (int k = 0; k < i; ++k) d -= T[k][i] * T[k][i];
    if (!(d > 0)) return false;
    T[i][i] = std::sqrt(d);
    for (int j = i + 1; j < N; ++j) {
      double s = T[i][j];
      for (int k = 0; k < i; ++k) s -= T[k][i] * T[k][j];
      T[i][j] = s / T[i][i];
    }
  }
  // 5. W = R⁻ᵀ into the lower triangle; a later column never needs an earlier diagonal of R.
  for (int i = 0; i < N; ++i)
    for (int j = i; j < N; ++j) {
      double s = i == j ? 1 : 0;
      for (int k = i; k < j; ++k) s -= T[k][j] * T[k][i];
      T[j][i] = s / T[j][j];
    }
  // 6. Qxx = Wᵀ·W, through a copy since W is read while Q is built.
  Tpc2DArray Q(size_t(N), Tpc1DArray(size_t(N), 0));
  for (int i = 0; i < N; ++i)
    for (int j = i; j < N; ++j) {
      double s = 0;
      for (int k = j; k < N; ++k) s += T[k][i] * T[k][j];
      Q[i][j] = Q[j][i] = s;
    }
  T = std::move(Q);
  // 7. Redundancy numbers.
  Tpc1DArray r(size_t(M), 0);
  for (int i = 0; i < M; ++i) {
    double q = 0;
    for (int j = 0; j < N; ++j)
      for (int k = 0; k < N; ++k) q += A[i][j] * T[j][k] * A[i][k];
    r[i] = 1 - P[i] * q;
  }
  // 8. Solution.
  for (int i = 0; i < N; ++i) {
    double s = 0;
    for (int j = 0; j < M; ++j) {
      double t = 0;
      for (int k = 0; k < N; ++k) t += T[i][k] * A[j][k];
      s += t * L[j] * P[j];
    }
    X[i] = s;
  }
  // 9. Residuals.
  SSE = 0;
  for (int i = 0; i < M; ++i) {
    double s = 0;
    for (int j = 0; j < N; ++j) s += A[i][j] * X[j];
    V[i] = s - L[i];
    SSE += V[i] * V[i] * P[i];
  }
  // 10.-12. With all observations equal there is no spread to explain: the fit is perfect when
  // nothing is left over and explains nothing otherwise.
  double sumL = 0, sumL2 = 0;
  bool allEqual = true;
  for (int i = 0; i < M; ++i) {
    sumL += L[i];
    sumL2 += L[i] * L[i];
    allEqual = allEqual && L[i] == L[0];
  }
  const double SST = sumL2 - sumL * sumL / M;
  const double S02 = SSE / (M - N);
  if (allEqual || !(SST > 0)) {
    // Residuals within rounding of the observations (relative 1e-10) count as none.
    R2 = R2Adj = SSE <= sumL2 * 1e-20 ? 1 : 0;
  } else {
    R2 = 1 - SSE / SST;
    R2Adj = 1 - S02 / (SST / (M - 1));
  }
  S0 = std::sqrt(S02);
  // 13.
  for (int i = 0; i < N; ++i) SX[i] = std::sqrt(T[i][i]) * S0;
  // 14.
  for (int i = 0; i < M; ++i) SV[i] = r[i] > 0 ? std::sqrt(P[i] / r[i]) * std::fabs(V[i]) : -1;
  // 15.
  if (Log) Log->append(ShowString().replace(QLatin1Char('\r'), QStringLiteral("\r\n")));
  return true;
}

QString TzkMKM::ShowString() const {
  QStringList lines;
  lines << QStringLiteral("A:");
  for (int i = 0; i < M; ++i) {
    QString row;
    for (int j = 0; j < N; ++j) row += fmt("%12.3f", A[i][j]);
    lines << row;
  }
  lines << QString() << QString::asprintf("# unknowns: %d  # observations: %d", N, M);
  lines << QString() << fmt("S0: %.5f", S0) + fmt("  R2: %.5f", R2) + fmt("  R2(adj): %.5f", R2Adj);
  lines << QString() << QStringLiteral("L + V:");
  for (int i = 0; i < M; ++i)
    lines << fmt("%24.6f", L[i]) + (V[i] >= 0 ? QStringLiteral(" + ") : QStringLiteral(" - ")) +
                 fmt("%8.5f", std::fabs(V[i])) + fmt(" = %24.5f", L[i] + V[i]) + fmt(" TestKvot: %.5f", SV[i]);
  lines << QString() << QStringLiteral("X:");
  for (int i = 0; i < N; ++i) lines << fmt("%24.5f", X[i]);
  return lines.join(QLatin1Char('\r'));
}

// ---- TzkTransform

bool TzkTransform::Transform(const QPoint &P1Img, const QPoint &P1Scr, const QPoint &P2Img, const QPoint &P2Scr) {
  const double x1 = P1Img.x(), y1 = P1Img.y(), x2 = P2Img.x(), y2 = P2Img.y();
  // 0 − y, not −y: no negative zero in the report.
  const Tpc2DArray rows{{1, 0, x1, 0 - y1}, {0, 1, y1, x1}, {1, 0, x2, 0 - y2}, {0, 1, y2, x2}};
  const Tpc1DArray obs{double(P1Scr.x()), double(P1Scr.y()), double(P2Scr.x()), double(P2Scr.y())};
  for (int i = 0; i < 8; ++i) {
    A[i] = rows[size_t(i % 4)];
    L[i] = obs[size_t(i % 4)];
    P[i] = 1;
  }
  return Execute();
}

bool TzkTransform::Execute() {
  const bool ok = TzkMKM::Execute();
  FdX0 = X[0];
  FdY0 = X[1];
  FdA = X[2];
  FdB = X[3];
  return ok;
}

void TzkTransform::Image2Screen(double XI, double YI, QPoint &pntScr) const {
  pntScr = QPoint(zkRoundHalfEven(XI * FdA + FdX0 - YI * FdB), zkRoundHalfEven(YI * FdA + FdY0 + XI * FdB));
}

void TzkTransform::Screen2Image(double XS, double YS, QPoint &pntImg) const {
  // The inverse of the similarity, also for a quarter turn (A = 0), where solving the first
  // equation for x would divide by zero.
  const double d = FdA * FdA + FdB * FdB;
  if (!(d > 0)) return;
  const double dx = XS - FdX0, dy = YS - FdY0;
  const double y = (dy * FdA - dx * FdB) / d;
  const double x = (dx * FdA + dy * FdB) / d;
  pntImg = QPoint(zkRoundHalfEven(x), zkRoundHalfEven(y));
}
