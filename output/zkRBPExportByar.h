#pragma once
// The export set of one sameby: its plan's layers (by land type and season) read into collections
// of tracts, cores, keys, measure areas and low-use areas, and the owning list of the sets of one
// export.
#include "output/zkRBPExportShapes.h"
#include "plan/zkSameByLayers.h"
#include "platform/Property.h"

#include <QString>

#include <memory>
#include <vector>

// The season byte with every season chosen (bit n: the season of ordinal n).
constexpr int kArstiderAlla = 0xFF;
// What an export makes (the engine's modes).
enum TRBPExportMode { emNone, emExternal, emInternal, emKML, emReport, emBetesSyn, emLavInv };

// The kinds of export shapefile.
enum TRBPExportShapeFile { esTrakt, esKarn, esNyckel, esAtgard, esLagUtn, esInvPkt, esBetesSyn, esLavInv };

class TzkRBPExportSameBy : public TzkSameByLayers {
public:
  explicit TzkRBPExportSameBy(QObject *Owner = nullptr);
  ~TzkRBPExportSameBy() override;

  // Cores and keys have been clipped into the tracts' children.
  MIRVALO_PROPERTY(bool, Clipped, FbClipped)
  // The latest change date found in the layers read (a TDateTime).
  MIRVALO_PROPERTY(double, DateLatest, FdtLatest)

  // Kept for the callers that mark where positions come from; the export itself does not use them.
  MIRVALO_PROPERTY(bool, GPS, FbGPS)
  MIRVALO_PROPERTY(bool, GPSFromLegend, FbGPSFromLegend)
  MIRVALO_PROPERTY(bool, GPSFromDB, FbGPSFromDB)

  // The set's output (folder or file). Setting it remembers its folder, or else the folder it
  // lies in, as the export folder for the next export.
  QString OutDirName() const { return FsOutDirName; }
  void SetOutDirName(const QString &Value);
  // The default output of a mode under the export folder; empty without a sameby.
  QString DefaultOutDirName(TRBPExportMode Mode, const QString &sTimeStamp) const;
  // The style sidecar (".avl") of the first plan file of the kind that has one; empty when none.
  QString GetAVL(TRBPExportShapeFile es) const;

  TzkRBPExportShapes *ShapesBete() const { return FShapesBete.get(); }
  TzkRBPExportShapes *ShapesKarn() const { return FShapesKarn.get(); }
  TzkRBPExportShapes *ShapesNyckel() const { return FShapesNyckel.get(); }
  TzkRBPExportShapes *ShapesAtgard() const { return FShapesAtgard.get(); }
  TzkRBPExportShapes *ShapesLagUtn() const { return FShapesLagUtn.get(); }

  // Reads every present grazing-land layer whose season's ordinal bit is set in Arstider into the
  // collection of its land type. A layer that fails adds its message to Log; false when no season
  // is chosen (Arstider 0, which reads nothing) or something else fails.
  bool Build(int Arstider);
  // What an export without a chosen season says.
  static QString TxtNoArstid() { return QStringLiteral("Välj minst en årstid"); }

private:
  bool FbClipped = false;
  bool FbGPS = false, FbGPSFromLegend = false, FbGPSFromDB = false;
  double FdtLatest = 0;
  QString FsOutDirName;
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
