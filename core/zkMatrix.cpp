/*
 * Sizes, multiplies and prints a dense matrix of doubles stored as a vector of rows.
 */
#include "core/zkMatrix.h"

TMatrix::TMatrix(int iRows, int iCols) { Alloc(iRows, iCols); }

TMatrix &TMatrix::Alloc(int iRows, int iCols) {
  // A negative size counts as 0.
  FiRows = iRows < 0 ? 0 : iRows;
  FiCols = iCols < 0 ? 0 : iCols;
  Arr.assign(size_t(FiRows), std::vector<double>(size_t(FiCols), 0.0));
  return *this;
}

// Call Alloc before using Mult again, since the kept sizes would index freed rows.
void TMatrix::Clear() { Arr.clear(); }

// Res must be neither operand, because its elements are written while later sums still read both.
TMatrix &TMatrix::Mult(const TMatrix &M, TMatrix &Res) const {
  for (int i = 0; i < FiRows; ++i)
    for (int j = 0; j < FiCols; ++j) {
      double sum = 0;
      for (int k = 0; k < FiCols; ++k) sum += Arr[i][k] * M.Arr[k][j];
      Res.Arr[i][j] = sum;
    }
  return Res;
}

QString TMatrix::List() const {
  QString s;
  for (const auto &row : Arr) {
    for (double v : row) s += QString::asprintf("%.8f ", v);
    s += QLatin1Char('\r');
  }
  return s;
}
