#pragma once
// The photographs of an inventory point: image files in the plan's image folder named after the
// point's name and plot ("Backfjall3_1.jpg"), found also under the older ways of naming them,
// stored under the lowest free numbers when the point is saved, and placed on the map by the GPS
// position of the photo.
#include "kit/GisTypes.h"

#include <QString>

#include <memory>
#include <vector>

class TExif;
class TGIS_CSCoordinateSystem;
class TGIS_LayerVector;
class TGIS_Shape;

class TzkRBPInvImg {
public:
  explicit TzkRBPInvImg(const QString &sPath) : FsPath(sPath) {}
  QString Path() const { return FsPath; }

private:
  QString FsPath;
};

// One image of the inventory-point window's panel, as the store takes it.
struct TzkRBPInvImgEntry {
  QString Path;
  bool Deleted = false;
};

class TzkRBPInvImgs {
public:
  void Clear() { FItems.clear(); }
  int Count() const { return int(FItems.size()); }
  TzkRBPInvImg *ItemsGet(int iInd) const { return FItems.at(size_t(iInd)).get(); }
  // The entry of a path (file names compared without case), or null.
  TzkRBPInvImg *Find(const QString &sPath) const;
  // The images of the point sNamn, plot sYta, of the point layer in folder sRoot; empty when any
  // of the three is empty. Names are matched as they are, never as wildcards, and only entries of
  // the image folder itself are listed.
  void SearchFromNamnYta(const QString &sRoot, const QString &sNamn, const QString &sYta);
  // The same for an inventory point of a layer file; no point leaves the list as it was.
  void SearchFromShape(const TGIS_Shape *Shp);

  // The name part of a point's image files: name and plot trimmed, run together and made usable
  // in a file name.
  static QString NamePart(const QString &sNamn, const QString &sYta);
  // Another point of the layer (Self left out) whose images have the same name part, else null.
  static TGIS_Shape *NamePartOwner(TGIS_LayerVector &layInvPkt, const QString &sNamePart, const TGIS_Shape *Self);
  // Stores the images of the panel for the point Self (may be null for a point not yet in the
  // layer) shown with sNamn and sYta: deleted entries in the image folder go to the trash with
  // their sidecars; the others keep their place when they sit at their number, else are moved
  // (within the image folder) or copied (from elsewhere) to the lowest free number, sidecar with
  // them (one a gone photo left there goes to the trash; a number whose sidecar another image
  // of the folder would share is not free; a photo whose sidecar cannot be placed stays where it
  // was with it). Gives the text for the window's status bar, empty when all went through,
  // naming also the photos that stayed for their direction. Nothing is
  // stored when name or plot is missing, or when another point of the layer has the same name
  // part, since the two would share, rename and delete each other's photographs.
  static QString Store(const QString &sNamn, const QString &sYta, TGIS_LayerVector &layInvPkt,
                       const std::vector<TzkRBPInvImgEntry> &Entries, const TGIS_Shape *Self = nullptr);

private:
  // bRaw: a prefix made of the point's name as typed, which must not name another folder.
  void searchPrefix(const QString &sDir, const QString &sPrefix, bool bRaw);

  std::vector<std::unique_ptr<TzkRBPInvImg>> FItems;
};

// The program's one list, holding the images of the point searched last.
TzkRBPInvImgs &RBPInvImgs();

// The map position of a geotagged photo in the system of the map view (x easting, y northing, z
// the altitude); false without a position or when the system cannot take it.
bool zkExifMapPoint(const TExif &Exif, const TGIS_CSCoordinateSystem &CS, TGIS_Point3D &Pnt);
