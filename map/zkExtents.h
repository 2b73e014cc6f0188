#pragma once

// The program-wide history of visible map extents behind the main window's back and forward
// buttons, like a browser's history.

#include "kit/GisTypes.h"

#include <QObject>

#include <memory>
#include <vector>

class TzkExtent {
public:
  TzkExtent() = default;  // the empty extent
  void Assign(const TGIS_Extent &e);

  double EWMin() const { return FdEWMin; }
  double EWMax() const { return FdEWMax; }
  double NSMin() const { return FdNSMin; }
  double NSMax() const { return FdNSMax; }
  void SetEWMin(double v) { FdEWMin = v; }
  void SetEWMax(double v) { FdEWMax = v; }
  void SetNSMin(double v) { FdNSMin = v; }
  void SetNSMax(double v) { FdNSMax = v; }

private:
  double FdEWMin = 1;
  double FdEWMax = -1;
  double FdNSMin = 1;
  double FdNSMax = -1;
};

class TzkExtents : public QObject {
public:
  explicit TzkExtents(QObject *owner = nullptr);
  ~TzkExtents() override;

  // Appends e and makes it current, dropping the forward history; an extent equal to the
  // current one changes nothing. Returns the current item.
  TzkExtent *Add(const TGIS_Extent &e);
  void Clear();
  int Count() const { return int(FlstExt.size()); }
  // The stored extent; the empty extent (1, 1, -1, -1) out of range.
  TGIS_Extent ItemsGet(int iInd) const;

  int Current() const { return FiCur; }
  void SetCurrent(int value);  // clamped to 0 .. Count - 1
  void First() { SetCurrent(0); }
  void Last() { SetCurrent(Count() - 1); }
  void Next() { SetCurrent(FiCur + 1); }
  void Prev() { SetCurrent(FiCur - 1); }

  static TGIS_Extent EmptyExtent() { return TGIS_Extent{1, 1, -1, -1}; }
  static bool IsEmptyExtent(const TGIS_Extent &e);
  // Equal in every coordinate within twelve significant digits.
  static bool SameExtent(const TGIS_Extent &a, const TGIS_Extent &b);

private:
  std::vector<std::unique_ptr<TzkExtent>> FlstExt;
  int FiCur = 0;
};

// The one history of the program.
TzkExtents *zkExtents();
