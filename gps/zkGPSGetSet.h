#pragma once
// What the two GPS transfer back-ends share: waypoints and tracks in memory, the waypoint and track
// shapefiles they are written to, and the base of the back-ends with its paths, export selection
// and coordinate converters.
#include "core/zkCoords.h"
#include "core/zkCoordsMath.h"
#include "kit/GisTypes.h"
#include "kit/formats/GisLayerSHP.h"
#include "platform/Property.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

class TGIS_LayerVector;
class TGIS_Shape;
class TRT90SW99;

// One waypoint or track point.
class TWP {
public:
  TGPSPoint &Pnt() { return FPnt; }
  const TGPSPoint &Pnt() const { return FPnt; }

private:
  TGPSPoint FPnt;
};

class TTrack {
public:
  // Appends WP (now owned) and returns it; an unnamed track takes the name of its first point
  // not named "*".
  TWP *AddWP(std::unique_ptr<TWP> WP);
  void Clear();
  TWP *Items(int i) const { return FList[size_t(i)].get(); }
  int Count() const { return int(FList.size()); }
  MIRVALO_PROPERTY(QString, Name, FstrName)

private:
  std::vector<std::unique_ptr<TWP>> FList;
  QString FstrName;
};

class TTracks {
public:
  TTrack *AddTrack();
  void Clear() { FList.clear(); }
  TTrack *Items(int i) const { return FList[size_t(i)].get(); }
  int Count() const { return int(FList.size()); }

private:
  std::vector<std::unique_ptr<TTrack>> FList;
};

// A shapefile of a GPS transfer, made anew on its path: its old files are deleted first.
class TShapeGPS : public TGIS_LayerSHP {
public:
  // Settles the extent (the empty one for a layer without shapes) and writes the layer.
  void Commit();
  // The files of sPath's base name that a new GPS shapefile replaces.
  static void DeleteOldFiles(const QString &sPath);

protected:
  void Prepare(const QString &sPath, TGIS_ShapeType eType);
};

class TShapeWP : public TShapeGPS {
public:
  explicit TShapeWP(const QString &sPath);
  // One point per waypoint of Track; returns the number made.
  int Add(const TTrack &Track);
};

class TShapeTracks : public TShapeGPS {
public:
  explicit TShapeTracks(const QString &sPath);
  // One line per track of at least two points and a length above 0; returns the number kept.
  int Add(const TTracks &Tracks);
};

// Base of the GPS transfer back-ends.
class TzkGPSGetSet : public QObject {
  Q_OBJECT
public:
  explicit TzkGPSGetSet(QObject *Owner = nullptr);
  ~TzkGPSGetSet() override;

  MIRVALO_PROPERTY(QString, DirPgm, FstrDirPgm)
  MIRVALO_PROPERTY(QString, PathWP, FstrPathWP)
  MIRVALO_PROPERTY(QString, PathT, FstrPathT)
  MIRVALO_PROPERTY(TGIS_LayerVector *, ExportLayer, FlayExport)
  MIRVALO_PROPERTY(QString, ExportFld, FsExportFld)
  // The uids to send; the list belongs to the caller.
  MIRVALO_PROPERTY(const std::vector<TGIS_Uid> *, ExportUId, FlstExportUId)
  MIRVALO_PROPERTY(int, RefSys, FRefSys)
  QStringList &Lines() { return FlstLines; }
  QStringList &Flds() { return FlstFlds; }

  // Splits one record at every Separator; empty pieces are kept, a separator at the end adds none.
  static void SplitText(const QString &Text, QStringList &List, QChar Separator);

  // From the unit to the map: the point's WGS 84 position gives its grid point (RT90, or
  // SWEREF 99 TM when RefSys is 3006, or any other RefSys through the kit); the height passes
  // unchanged.
  void ToMap(TGPSPoint &Pnt);
  // From the map to the unit: the first point of the shape with the terrain height there, in
  // WGS 84; false for a shape without points. A point of an export layer in a system other than
  // RT90 or SWEREF 99 TM goes through the kit.
  bool FromMap(const TGIS_Shape &Shp, TLongLat &WGS);
  // Throws, naming the layer, when the export layer's system cannot be used.
  void ExportCSCheck() const;

  // The grid point of a map point in whole metres above sea, 0 where the terrain model has none.
  static int TerrainHeight(const TGIS_Point &Pnt);
  // A position in degrees that a unit gives as a fix: latitude -90..90, longitude -180..180, and
  // neither 0, which is what a unit writes without one.
  static bool IsFix(double Lat, double Long);

  // The writer's closing steps: reference system, commit, free, temporary files away.
  void Close(std::unique_ptr<TShapeGPS> lay);
  // The shapefiles the last import wrote.
  const QStringList &FilesWritten() const { return FlstWritten; }

protected:
  QString FstrDirPgm;
  QString FstrPathWP;
  QString FstrPathT;
  TGIS_LayerVector *FlayExport = nullptr;
  QString FsExportFld;
  const std::vector<TGIS_Uid> *FlstExportUId = nullptr;
  QStringList FlstLines;
  QStringList FlstFlds;
  QStringList FlstWritten;
  TLongLat FWGS84;
  TEN FRT90;
  std::unique_ptr<TWGS2RT90> FWGS2RT90;
  int FRefSys = 0;
  TRT90SW99 *FRT90SW99 = nullptr;
};
