#pragma once
// A small dense matrix, row-major; element Arr[i][j] is row i, column j.
#include <QString>

#include <vector>

class TMatrix {
public:
  // Allocates and fills with zeros.
  TMatrix(int iRows, int iCols);

  int Rows() const { return FiRows; }
  int Cols() const { return FiCols; }

  // Sets the size and fills with zeros; returns self.
  TMatrix &Alloc(int iRows, int iCols);
  // Frees the elements; the sizes stay.
  void Clear();
  // Res := self x M; for square matrices of equal size, Res allocated by the caller.
  TMatrix &Mult(const TMatrix &M, TMatrix &Res) const;
  // All elements row by row, "%.8f " each and a carriage return after each row.
  QString List() const;

  std::vector<std::vector<double>> Arr;

private:
  int FiRows = 0;
  int FiCols = 0;
};
