#pragma once
// The export set of one sameby: its plan's layers (by land type and season) read into collections
// of tracts, cores, keys, measure areas and low-use areas, and the owning list of the sets of one
// export.
#include "output/zkRBPExportShapes.h"
#include "plan/zkSameByLayers.h"

#include <memory>
#include <vector>

class TzkRBPExportSameBy : public TzkSameByLayers {
public:
  explicit TzkRBPExportSameBy(QObject *Owner = nullptr);
  ~TzkRBPExportSameBy() override;

  // Cores and keys have been clipped into the tracts' children.
  bool Clipped() const { return FbClipped; }
  void SetClipped(bool Value) { FbClipped = Value; }
  // The latest change date found in the layers read (a TDateTime).
  double DateLatest() const { return FdtLatest; }
  void SetDateLatest(double Value) { FdtLatest = Value; }

  TzkRBPExportShapes *ShapesBete() const { return FShapesBete.get(); }
  TzkRBPExportShapes *ShapesKarn() const { return FShapesKarn.get(); }
  TzkRBPExportShapes *ShapesNyckel() const { return FShapesNyckel.get(); }
  TzkRBPExportShapes *ShapesAtgard() const { return FShapesAtgard.get(); }
  TzkRBPExportShapes *ShapesLagUtn() const { return FShapesLagUtn.get(); }

  // Reads every present grazing-land layer whose season's ordinal bit is set in Arstider (0: all)
  // into the collection of its land type. A layer that fails adds its message to Log; false only
  // when something else fails.
  bool Build(int Arstider);

private:
  bool FbClipped = false;
  double FdtLatest = 0;
  std::unique_ptr<TzkRBPExportShapes> FShapesBete, FShapesKarn, FShapesNyckel, FShapesAtgard, FShapesLagUtn;
};

// The sets of one export, owned.
class TzkRBPExportSameByar : public QObject {
public:
  explicit TzkRBPExportSameByar(QObject *Owner = nullptr) : QObject(Owner) {}

  TzkRBPExportSameBy *Add(std::unique_ptr<TzkRBPExportSameBy> by);
  void Clear() { FItems.clear(); }
  int Count() const { return int(FItems.size()); }
  TzkRBPExportSameBy *ByGet(int iInd) const { return FItems.at(size_t(iInd)).get(); }
  // Replaces the set at iInd, freeing the one it replaces.
  void BySet(int iInd, std::unique_ptr<TzkRBPExportSameBy> by) { FItems.at(size_t(iInd)) = std::move(by); }

private:
  std::vector<std::unique_ptr<TzkRBPExportSameBy>> FItems;
};
